// fv_highwaykit: writes the note highway's content into a program folder
// (flat models, scenes, actors, textures, the "Guitars" record and the
// asset-web metadata), or prints one written file.
//
//   fv_highwaykit FOLDER
//   fv_highwaykit dump FILE
//   fv_highwaykit shot PICTURE.png [top | bottom | box X0,Y0,X1,Y1]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
                                 "       fv_highwaykit shot PICTURE.png [top | bottom | box X0,Y0,X1,Y1]\n"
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
// (the highway and its gems, for one). A shape's pixels
// keep its colour's proportions under any light (each channel over the
// brightest one, within a few hundredths); dark pixels say nothing. With
// "top" or "bottom" only that half of the picture's rows is counted (a split
// screen's player 1 or player 2); with "box X0,Y0,X1,Y1" only the pixels
// from column X0 and row Y0 up to, not including, X1 and Y1 (the neck in a
// venue's picture, apart from the stage and crowd behind it).
enum class Rows { kAll, kTop, kBottom };
struct Box {
    int x0 = 0, y0 = 0, x1 = 1 << 30, y1 = 1 << 30;
};
// "X0,Y0,X1,Y1" with 0 <= X0 < X1 and 0 <= Y0 < Y1; false otherwise.
bool ReadBox(const char* text, Box* box) {
    int values[4] = {0, 0, 0, 0};
    const char* at = text;
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        const long value = std::strtol(at, &end, 10);
        if (end == at || value < 0 || value > 1000000 || *end != (i < 3 ? ',' : '\0')) return false;
        values[i] = int(value);
        at = end + 1;
    }
    if (values[0] >= values[2] || values[1] >= values[3]) return false;
    *box = {values[0], values[1], values[2], values[3]};
    return true;
}
int Shot(const char* path, Rows rows, const Box& box = Box{}) {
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
    size_t grey = 0, coloured = 0;
    const size_t half = size_t(height) / 2;
    const size_t first = rows == Rows::kBottom ? half * size_t(width) : 0;
    const size_t end = rows == Rows::kTop ? half * size_t(width) : size_t(width) * size_t(height);
    for (size_t at = first; at < end; ++at) {
        const int x = int(at % size_t(width)), y = int(at / size_t(width));
        if (x < box.x0 || x >= box.x1 || y < box.y0 || y >= box.y1) continue;
        const stbi_uc* p = pixels + at * 3;
        const float brightest = float(std::max({p[0], p[1], p[2]}));
        if (brightest < 40.0f) continue;
        if (brightest - float(std::min({p[0], p[1], p[2]})) <= 3.0f) ++grey;
        else ++coloured;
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
    std::printf(", grey %zu, coloured %zu\n", grey, coloured);
    return 0;
}

int Run(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "shot") == 0 && !toolcli::LooksLikeOption(argv[2]))
        return Shot(argv[2], Rows::kAll);
    if (argc == 4 && std::strcmp(argv[1], "shot") == 0 && !toolcli::LooksLikeOption(argv[2]) &&
        (std::strcmp(argv[3], "top") == 0 || std::strcmp(argv[3], "bottom") == 0))
        return Shot(argv[2], std::strcmp(argv[3], "top") == 0 ? Rows::kTop : Rows::kBottom);
    if (argc == 5 && std::strcmp(argv[1], "shot") == 0 && !toolcli::LooksLikeOption(argv[2]) &&
        std::strcmp(argv[3], "box") == 0) {
        Box box;
        if (!ReadBox(argv[4], &box))
            return toolcli::UsageError(kTool, std::string("box takes X0,Y0,X1,Y1 with X0 < X1 and Y0 < Y1, not ") +
                                                  argv[4]);
        return Shot(argv[2], Rows::kAll, box);
    }
    if (argc >= 2 && toolcli::LooksLikeOption(argv[1]))
        return toolcli::UsageError(kTool, std::string("unknown option ") + argv[1]);
    if (argc == 2 && std::strcmp(argv[1], "dump") != 0 && std::strcmp(argv[1], "shot") != 0) return Write(argv[1]);
    return toolcli::UsageError(kTool, "name the folder to write, dump FILE or shot PICTURE.png [top | bottom | box X0,Y0,X1,Y1]");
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
