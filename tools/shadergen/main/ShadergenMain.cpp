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

constexpr const char* kUsage =
    "usage: fv_shadergen --vertex <key> | --pixel <key> | --demo <folder>\n"
    "  --vertex, --pixel  print the text form of a standard program key\n"
    "                     (groups of eight hexadecimal digits joined by '-')\n"
    "  --demo             write, compile and draw the demo material's programs\n";

int Usage(const char* reason) {
    std::fprintf(stderr, "fv_shadergen: %s\n%s", reason, kUsage);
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
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s", kUsage);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("fv_shadergen %s\n", FV_VERSION);
        return 0;
    }
    if (argc != 3) return Usage("one option and its argument are needed");
    const std::string option = argv[1];
    const std::string argument = argv[2];
    if (option != "--vertex" && option != "--pixel" && option != "--demo")
        return Usage("unknown option");
    if (!argument.empty() && argument[0] == '-') return Usage("an argument starts with '-'");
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
        return Usage((argument + ": " + error).c_str());
    }
    std::printf("%s\n", text.c_str());
    return 0;
}
