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
#include "tools/common/ToolCli.h"
#include "tools/shadergen/ShadergenDemo.h"
#include "tov/Strings/InternedString.h"

namespace {

constexpr toolcli::Tool kTool = {
    "fv_shadergen",
    "usage: fv_shadergen --vertex <key> | --pixel <key> | --demo <folder>\n"
    "  --vertex, --pixel  print the text form of a standard program key\n"
    "                     (groups of eight hexadecimal digits joined by '-')\n"
    "  --demo             write, compile and draw the demo material's programs\n"};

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
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    if (argc != 3) return toolcli::UsageError(kTool, "one option and its argument are needed");
    const std::string option = argv[1];
    const std::string argument = argv[2];
    if (option != "--vertex" && option != "--pixel" && option != "--demo")
        return toolcli::UsageError(kTool, "unknown option " + option);
    if (toolcli::LooksLikeOption(argv[2]))
        return toolcli::UsageError(kTool, "an argument starts with '-': " + argument);
    EngineScope engine;
    std::string error;
    if (option == "--demo") {
        if (!shadergen::RunDemo(argument, stdout, &error))
            return toolcli::Failed(kTool, argument, error);
        return toolcli::kExitDone;
    }
    std::vector<uint32_t> words;
    std::string text;
    if (!shadergen::ParseKey(argument, &words, &error) ||
        !shadergen::DescribeKey(option == "--pixel", words, &text, &error)) {
        return toolcli::UsageError(kTool, argument + ": " + error);
    }
    std::printf("%s\n", text.c_str());
    return toolcli::kExitDone;
}
