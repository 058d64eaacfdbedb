// fv_fxcheck: the game's effects drawn headless into PNG files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/ToolCli.h"
#include "tools/fxcheck/FxCheck.h"

namespace {

// Holds the tool's name and help text, and runs the effect pictures from the command line. The
// arguments fill one Options value, Run draws from it, and its lines go to standard output; a bad
// argument ends the tool before Run is called.
const toolcli::Tool kTool = {
    "fv_fxcheck",
    "usage: fv_fxcheck [--window] <folder>\n"
    "  Draws the background board (sky, clouds, backdrop, fret lines fading at\n"
    "  0, 0.25, 0.5 and 1) and a one- and a three-ribbon trail tinted through\n"
    "  the colorize material, two world texts fading and the chord name F#m7\n"
    "  in 3D letters into <folder>/board_<fade>.png, trail_1.png, trail_3.png,\n"
    "  texts_<time>.png and chordname_shown.png, chordname_flying.png and\n"
    "  chordname_flash.png;\n"
    "  --window also shows each picture.\n"};

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    fxcheck::Options options;
    // --window may stand before or after the folder, since each argument is judged by itself. A
    // second folder is refused instead of replacing the first.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0) {
            options.window = true;
        } else if (toolcli::LooksLikeOption(argv[i])) {
            return toolcli::UsageError(kTool, std::string("unknown option ") + argv[i]);
        } else if (options.folder.empty()) {
            options.folder = argv[i];
        } else {
            return toolcli::UsageError(kTool, std::string("one folder only, not also ") + argv[i]);
        }
    }
    if (options.folder.empty()) return toolcli::UsageError(kTool, "no output folder given");
    std::vector<std::string> lines;
    std::string error;
    const bool drawn = fxcheck::Run(options, lines, &error);
    // The lines are printed before the result is looked at, so whatever Run had put there by the
    // time it failed still appears ahead of the error.
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    if (!drawn) return toolcli::Failed(kTool, options.folder, error);
    return toolcli::kExitDone;
}
