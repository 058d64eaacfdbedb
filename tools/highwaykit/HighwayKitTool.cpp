// fv_highwaykit: writes the note highway's content into a program folder
// (flat models, scenes, actors, textures, the "Guitars" record and the
// asset-web metadata), or prints one written file.
//
//   fv_highwaykit FOLDER
//   fv_highwaykit dump FILE
//   fv_highwaykit shot PICTURE.png [top | bottom | rows FIRST-LAST [columns FIRST-LAST]]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <stb/stb_image.h>

#include "engine/mesh/system/KyMeshLibrary.h"
#include "tools/common/ToolCli.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tools/highwaykit/KitWriter.h"
#include "tov/System/StaticDataManager.h"

namespace {

constexpr toolcli::Tool kTool = {"fv_highwaykit",
                                 "usage: fv_highwaykit FOLDER\n"
                                 "       fv_highwaykit dump FILE\n"
                                 "       fv_highwaykit shot PICTURE.png [top | bottom | rows FIRST-LAST [columns FIRST-LAST]]\n"
                                 "       fv_highwaykit --help | --version\n"};

int Write(const char* folder) {
    std::string reason;
    if (!highwaykit::WriteKit(folder, reason)) return toolcli::Failed(kTool, folder, reason);
    for (const highwaykit::KitFile& file : highwaykit::KitFiles()) {
        std::printf("%s/%s\n", folder, file.path.c_str());
    }
    return 0;
}

int Dump(const char* path) {
    std::string text, reason;
    if (!highwaykit::DumpFile(path, text, reason)) return toolcli::Failed(kTool, path, reason);
    std::fputs(text.c_str(), stdout);
    return 0;
}

// The instrument's two ends in a picture: how many pixels show the
// headstock's and the body's colours, and where across the picture (0 at
// the left edge, 100 at the right) they lie on average; then how many
// pixels are grey (the venue's stage) and how many show another colour
// (the highway and its gems, for one), and how much colour those show in
// all ("spread": the sum of each one's brightest channel less its darkest,
// which falls as a shape fades into the grey behind it). A shape's pixels
// keep its colour's proportions under any light (each channel over the
// brightest one, within a few hundredths); dark pixels say nothing. With
// "top" or "bottom" only that half of the picture's rows is counted (a split
// screen's player 1 or player 2), with "rows FIRST-LAST" that band of rows
// (0 the top one; a band past the picture's end stops there), and with
// "columns FIRST-LAST" after it only those columns of the band (0 the left
// one).
struct Rows {
    size_t first = 0;
    size_t last = SIZE_MAX;  // inclusive
    size_t firstColumn = 0;
    size_t lastColumn = SIZE_MAX;  // inclusive
    bool top = false, bottom = false;
};
int Shot(const char* path, Rows rows) {
    std::string bytes;
    if (!toolcli::ReadWholeFile(path, &bytes) || bytes.empty()) return toolcli::Failed(kTool, path, "cannot read the file");
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()),
                                            &width, &height, &channels, 3);
    if (pixels == nullptr) return toolcli::Failed(kTool, path, "is no picture");
    const float colours[2][3] = {{highwaykit::kHeadstockColour[0], highwaykit::kHeadstockColour[1],
                                  highwaykit::kHeadstockColour[2]},
                                 {highwaykit::kBodyColour[0], highwaykit::kBodyColour[1], highwaykit::kBodyColour[2]}};
    size_t counts[2] = {0, 0};
    double across[2] = {0.0, 0.0};
    size_t grey = 0, coloured = 0, spread = 0;
    const size_t half = size_t(height) / 2;
    size_t firstRow = rows.bottom ? half : std::min(rows.first, size_t(height));
    size_t endRow = rows.top ? half : std::min(rows.last == SIZE_MAX ? size_t(height) : rows.last + 1, size_t(height));
    if (endRow < firstRow) endRow = firstRow;
    const size_t first = firstRow * size_t(width);
    const size_t end = endRow * size_t(width);
    for (size_t at = first; at < end; ++at) {
        const size_t column = at % size_t(width);
        if (column < rows.firstColumn || column > rows.lastColumn) continue;
        const stbi_uc* p = pixels + at * 3;
        const float brightest = float(std::max({p[0], p[1], p[2]}));
        if (brightest < 40.0f) continue;
        const float darkest = float(std::min({p[0], p[1], p[2]}));
        if (brightest - darkest <= 3.0f) {
            ++grey;
        } else {
            ++coloured;
            spread += size_t(brightest - darkest);
        }
        for (int kind = 0; kind < 2; ++kind) {
            const float* c = colours[kind];
            const float top = std::max({c[0], c[1], c[2]});
            bool near = true;
            for (int k = 0; k < 3; ++k) near = near && std::fabs(float(p[k]) / brightest - c[k] / top) < 0.06f;
            if (!near) continue;
            ++counts[kind];
            across[kind] += double(at % size_t(width));
        }
    }
    stbi_image_free(pixels);
    for (int kind = 0; kind < 2; ++kind) {
        const int percent = counts[kind] > 0 ? int(100.0 * across[kind] / double(counts[kind]) / double(width)) : -1;
        std::printf("%s%s %zu at %d", kind == 0 ? "" : ", ", kind == 0 ? "headstock" : "body", counts[kind], percent);
    }
    std::printf(", grey %zu, coloured %zu, spread %zu\n", grey, coloured, spread);
    return 0;
}

// "FIRST-LAST" of two counts, the first not above the last.
bool Range(const char* text, size_t& first, size_t& last) {
    unsigned long a = 0, b = 0;
    char tail = 0;
    if (text[0] < '0' || text[0] > '9' || std::sscanf(text, "%lu-%lu%c", &a, &b, &tail) != 2 || a > b) return false;
    first = a;
    last = b;
    return true;
}

int Run(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "shot") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return Shot(argv[2], Rows{});
    if (argc == 4 && std::strcmp(argv[1], "shot") == 0 && !toolcli::LooksLikeOption(argv[2]) &&
        (std::strcmp(argv[3], "top") == 0 || std::strcmp(argv[3], "bottom") == 0)) {
        Rows rows;
        (std::strcmp(argv[3], "top") == 0 ? rows.top : rows.bottom) = true;
        return Shot(argv[2], rows);
    }
    if ((argc == 5 || (argc == 7 && std::strcmp(argv[5], "columns") == 0)) && std::strcmp(argv[1], "shot") == 0 &&
        !toolcli::LooksLikeOption(argv[2]) && std::strcmp(argv[3], "rows") == 0) {
        Rows rows;
        if (!Range(argv[4], rows.first, rows.last))
            return toolcli::UsageError(kTool, std::string("rows ") + argv[4] + " is not FIRST-LAST");
        if (argc == 7 && !Range(argv[6], rows.firstColumn, rows.lastColumn))
            return toolcli::UsageError(kTool, std::string("columns ") + argv[6] + " is not FIRST-LAST");
        return Shot(argv[2], rows);
    }
    if (argc >= 2 && toolcli::LooksLikeOption(argv[1]))
        return toolcli::UsageError(kTool, std::string("unknown option ") + argv[1]);
    if (argc == 2 && std::strcmp(argv[1], "dump") != 0 && std::strcmp(argv[1], "shot") != 0) return Write(argv[1]);
    return toolcli::UsageError(kTool,
                               "name the folder to write, dump FILE or shot PICTURE.png [top | bottom | rows FIRST-LAST [columns FIRST-LAST]]");
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    tov::StaticDataManager::InitLibraries(nullptr);
    int result = 2;
    if (KyMeshLibrary::IsInitialised()) result = Run(argc, argv);
    else std::fprintf(stderr, "fv_highwaykit: the mesh library did not start\n");
    tov::StaticDataManager::ShutdownLibraries();
    return result;
}
