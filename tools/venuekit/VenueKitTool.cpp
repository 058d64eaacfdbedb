// fv_venuekit: writes the venue's content into a program folder (effect
// sources, loading textures, the clip-fade settings and the block
// urn:Venue), beside the highway kit's, and measures the black bars of a
// shot.
//
//   fv_venuekit FOLDER [--no-behaviours]
//   fv_venuekit bars PICTURE.png
//   fv_venuekit fans PICTURE.png  (how many pixels show the crowd's fans)
//   fv_venuekit lyrics PICTURE.png  (how many show lit and unlit glyphs)
//   fv_venuekit dump TABLE      (a localization table: id, language, text)
//   fv_venuekit anims [--sets N] [--damaged truncated|frames|names|counts] FILE
//   fv_venuekit dump FILE.bin   (a crowd animation file: its sets and clips)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <stb/stb_image.h>

#include "engine/mesh/system/KyMeshLibrary.h"
#include "tools/common/ToolCli.h"
#include "tools/venuekit/VenueCrowd.h"
#include "tools/venuekit/VenueKit.h"
#include "tools/venuekit/VenueTexts.h"
#include "tov/System/StaticDataManager.h"

namespace {

constexpr toolcli::Tool kTool = {"fv_venuekit",
                                 "usage: fv_venuekit FOLDER [--no-behaviours]\n"
                                 "       fv_venuekit bars PICTURE.png\n"
                                 "       fv_venuekit fans PICTURE.png\n"
                                 "       fv_venuekit lyrics PICTURE.png\n"
                                 "       fv_venuekit dump TABLE\n"
                                 "       fv_venuekit anims [--sets N] [--damaged truncated|frames|names|counts] FILE\n"
                                 "       fv_venuekit dump FILE.bin\n"
                                 "       fv_venuekit --help | --version\n"};

// A shot's pixels as RGB, freed with it; Load answers 0 or the tool's
// failure (a file that does not read, or is no picture).
struct Shot {
    stbi_uc* pixels = nullptr;
    int width = 0, height = 0;
    ~Shot() { stbi_image_free(pixels); }
    int Load(const char* path) {
        std::string bytes;
        if (!toolcli::ReadWholeFile(path, &bytes) || bytes.empty() || bytes.size() > size_t(INT32_MAX))
            return toolcli::Failed(kTool, path, "cannot read the file");
        int channels = 0;
        pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &width,
                                       &height, &channels, 3);
        return pixels == nullptr ? toolcli::Failed(kTool, path, "is no picture") : 0;
    }
};

// The pixels of a shot that show the kit's fans, in all and by set colour,
// and their clapping hands.
int Fans(const char* path) {
    Shot shot;
    if (const int failed = shot.Load(path)) return failed;
    const stbi_uc* pixels = shot.pixels;
    const int width = shot.width, height = shot.height;
    const venuekit::CrowdFanPixels counts = venuekit::CountCrowdFanPixels(pixels, size_t(width), size_t(height));
    std::printf("fans %zu (set 0 %zu, set 1 %zu, set 2 %zu), clapping %zu\n", counts.Total(),
                counts.bySet[0], counts.bySet[1], counts.bySet[2], counts.clapping);
    return 0;
}

// The lyrics line's glyphs in the bottom quarter of a shot: how many
// pixels show the line's amber at full light (a syllable being sung) and
// how many at the 0.55 of the others (the lyrics shader's two lights; the
// sustain bar and the glyph strokes are yellower, grey is done).
int Lyrics(const char* path) {
    Shot shot;
    if (const int failed = shot.Load(path)) return failed;
    const stbi_uc* pixels = shot.pixels;
    const int width = shot.width, height = shot.height;
    size_t lit = 0, unlit = 0;
    for (size_t at = size_t(height) * 3 / 4 * size_t(width); at < size_t(width) * size_t(height); ++at) {
        const stbi_uc* p = pixels + at * 3;
        const float r = float(p[0]);
        if (r < 100.0f || std::abs(float(p[1]) / r - 0.68f) > 0.04f || float(p[2]) / r > 0.2f) continue;
        if (r >= 230.0f) ++lit;
        else if (r >= 125.0f && r <= 155.0f) ++unlit;
    }
    std::printf("lyrics lit %zu, unlit %zu\n", lit, unlit);
    return 0;
}

// The picture's size and how many whole rows at its top and bottom, and
// whole columns at its left and right, are black (no channel above 2):
// the bars a squeeze into 16:9 leaves.
int Bars(const char* path) {
    Shot shot;
    if (const int failed = shot.Load(path)) return failed;
    const stbi_uc* pixels = shot.pixels;
    const int width = shot.width, height = shot.height;
    auto black = [&](int x, int y) {
        const stbi_uc* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 3;
        return std::max({p[0], p[1], p[2]}) <= 2;
    };
    auto blackRow = [&](int y) {
        for (int x = 0; x < width; ++x)
            if (!black(x, y)) return false;
        return true;
    };
    auto blackColumn = [&](int x) {
        for (int y = 0; y < height; ++y)
            if (!black(x, y)) return false;
        return true;
    };
    int top = 0, bottom = 0, left = 0, right = 0;
    while (top < height && blackRow(top)) ++top;
    while (bottom < height - top && blackRow(height - 1 - bottom)) ++bottom;
    while (left < width && blackColumn(left)) ++left;
    while (right < width - left && blackColumn(width - 1 - right)) ++right;
    std::printf("%d x %d, black rows top %d bottom %d, black columns left %d right %d\n", width, height, top, bottom,
                left, right);
    return 0;
}

bool EndsWith(const std::string& text, const char* end) {
    const size_t length = std::strlen(end);
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

// Every id and language column of a localization table file, or every set
// and clip of a crowd animation file (".bin"); a refused animation file
// prints the game's reason and fails.
int Dump(const char* path) {
    std::string text;
    if (!toolcli::ReadWholeFile(path, &text)) return toolcli::Failed(kTool, path, "cannot read the file");
    if (EndsWith(path, ".bin")) {
        bool refused = false;
        std::fputs(venuekit::DumpCrowdAnimations(text, refused).c_str(), stdout);
        return refused ? 1 : 0;
    }
    std::fputs(venuekit::DumpTable(text).c_str(), stdout);
    return 0;
}

// The crowd animation file: the kit's sets, or one of its damaged forms.
int Anims(int argc, char** argv) {
    int32_t sets = 3;
    venuekit::CrowdDamage damage = venuekit::CrowdDamage::kNone;
    const char* file = nullptr;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sets" && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || value < 0 || value > 64)
                return toolcli::UsageError(kTool, "--sets takes 0 to 64");
            sets = static_cast<int32_t>(value);
        } else if (arg == "--damaged" && i + 1 < argc) {
            if (!venuekit::ParseCrowdDamage(argv[++i], damage))
                return toolcli::UsageError(kTool, std::string("unknown damage ") + argv[i]);
        } else if (toolcli::LooksLikeOption(argv[i]) || file != nullptr) {
            return toolcli::UsageError(kTool, "unknown option " + arg);
        } else {
            file = argv[i];
        }
    }
    if (file == nullptr) return toolcli::UsageError(kTool, "name the animation file to write");
    std::string reason;
    if (!venuekit::WriteCrowdAnimations(file, sets, damage, reason)) return toolcli::Failed(kTool, file, reason);
    std::printf("%s\n", file);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    if (argc == 3 && std::strcmp(argv[1], "bars") == 0 && !toolcli::LooksLikeOption(argv[2])) return Bars(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "lyrics") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return Lyrics(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "fans") == 0 && !toolcli::LooksLikeOption(argv[2])) return Fans(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "anims") == 0) return Anims(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0 && !toolcli::LooksLikeOption(argv[2])) return Dump(argv[2]);
    if (argc >= 2 && toolcli::LooksLikeOption(argv[1]))
        return toolcli::UsageError(kTool, std::string("unknown option ") + argv[1]);
    // Without behaviours the background camera stands still.
    const bool behaviours = argc != 3 || std::strcmp(argv[2], "--no-behaviours") != 0;
    if (argc == 3 && behaviours) return toolcli::UsageError(kTool, std::string("unknown option ") + argv[2]);
    if (argc != 2 && argc != 3) return toolcli::UsageError(kTool, "name the folder to write");
    // The stage's scene goes through the scene-graph writer.
    tov::StaticDataManager::InitLibraries(nullptr);
    int result = 2;
    std::string reason;
    if (!KyMeshLibrary::IsInitialised()) {
        std::fprintf(stderr, "fv_venuekit: the mesh library did not start\n");
    } else if (!venuekit::WriteVenue(argv[1], reason, behaviours)) {
        result = toolcli::Failed(kTool, argv[1], reason);
    } else {
        for (const std::string& file : venuekit::VenueFiles()) std::printf("%s/%s\n", argv[1], file.c_str());
        result = 0;
    }
    tov::StaticDataManager::ShutdownLibraries();
    return result;
}
