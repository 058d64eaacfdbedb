// fv_menukit: writes the menus into a program folder (the movies, fonts,
// models, the block urn:Menus and Input/play.script), or a key script of
// menu steps; each prints the frames at which its script shows each
// screen.
//
//   fv_menukit FOLDER
//   fv_menukit keys FOLDER NAME STEP...
//   fv_menukit shot PICTURE.png   (the menus' colours in a shot)
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/ToolCli.h"
#include "tools/menukit/MenuKit.h"

namespace {

constexpr toolcli::Tool kTool = {
    "fv_menukit",
    "usage: fv_menukit FOLDER\n"
    "       fv_menukit keys FOLDER NAME STEP...\n"
    "       fv_menukit shot PICTURE.png\n"
    "       fv_menukit --help | --version\n"
    "steps: songs, play <n>, options, back, answer, profiles, sign-in <name>, wait, quit\n"};

bool PlainScriptName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    }
    return true;
}

int Run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (toolcli::LooksLikeOption(argv[i]))
            return toolcli::UsageError(kTool, std::string("unknown option ") + argv[i]);
    }
    menukit::KeyScript script;
    std::string error;
    if (argc == 3 && std::strcmp(argv[1], "shot") == 0) {
        std::string counts;
        if (!menukit::CountMenuColours(argv[2], counts, error)) return toolcli::Failed(kTool, argv[2], error);
        std::printf("%s\n", counts.c_str());
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "keys") == 0) {
        if (argc < 5) return toolcli::UsageError(kTool, "keys takes a folder, a name and steps");
        const std::string name = argv[3];
        if (!PlainScriptName(name))
            return toolcli::UsageError(kTool, "the script name \"" + name + "\" is not letters, digits, - and _");
        const std::vector<std::string> steps(argv + 4, argv + argc);
        if (!menukit::BuildKeyScript(steps, menukit::kDefaultSongSeconds, script, error))
            return toolcli::UsageError(kTool, error);
        if (!menukit::WriteKeyScript(argv[2], name, steps, script, error))
            return toolcli::Failed(kTool, argv[2], error);
    } else if (argc == 2) {
        if (!menukit::WriteMenus(argv[1], script, error)) return toolcli::Failed(kTool, argv[1], error);
    } else {
        return toolcli::UsageError(kTool, "name the folder to write, keys FOLDER NAME STEP... or shot PICTURE.png");
    }
    std::printf("%s\n", menukit::ShotsLine(script).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    return Run(argc, argv);
}
