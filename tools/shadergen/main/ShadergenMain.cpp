// fv_shadergen: the standard program descriptors and the generated programs
// of fragment materials.
//   fv_shadergen --vertex <key>   the 46 lines of a vertex program key
//   fv_shadergen --pixel <key>    the 56 lines of a pixel program key
//   fv_shadergen --demo <folder>  writes the demo material's programs into
//                                 the folder, compiles them headless on the
//                                 GL device, prints each uniform with its
//                                 constant-table register and draws a quad
//                                 with them into <folder>/demo.png
// A key is the words of a descriptor as "%.8X" joined by "-".
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/main/system/KyMain.h"
#include "tools/shadergen/ShadergenDemo.h"
#include "tov/Strings/InternedString.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: fv_shadergen --vertex <key> | --pixel <key> | --demo <folder>\n"
                 "  a key is groups of eight hexadecimal digits joined by '-'\n");
    return 2;
}

// The interned strings and the scene-graph library for the run.
struct EngineScope {
    EngineScope() {
        tov::InternedStringTable::Init();
        KyMainInit();
    }
    ~EngineScope() {
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Usage();
    const std::string option = argv[1];
    const std::string argument = argv[2];
    if (option != "--vertex" && option != "--pixel" && option != "--demo") return Usage();
    EngineScope engine;
    std::string error;
    if (option == "--demo") {
        if (!shadergen::RunDemo(argument, stdout, &error)) {
            std::fprintf(stderr, "fv_shadergen: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    std::vector<uint32_t> words;
    std::string text;
    if (!shadergen::ParseKey(argument, &words, &error) ||
        !shadergen::DescribeKey(option == "--pixel", words, &text, &error)) {
        std::fprintf(stderr, "fv_shadergen: %s: %s\n", argument.c_str(), error.c_str());
        return 2;
    }
    std::printf("%s\n", text.c_str());
    return 0;
}
