// fv_tonekit: writes the tone bank, the player audio nodes and the tone
// records into a content folder (one fv_contentgen made), and with --pluck
// a dry instrument take to play through them.
#include <cstdio>
#include <cstring>
#include <string>

#include "data/json/JSONLibrary.h"
#include "tools/common/ToolCli.h"
#include "audio/input/synth/GuitarSynth.h"
#include "tools/guitarsynth/SignalFile.h"
#include "tools/tonerender/ToneKit.h"
#include "tools/tonerender/ToneRender.h"

namespace {

// The options described here are matched by hand in main and in the toolcli helpers, so a new one
// has to be added in both text and code.
constexpr toolcli::Tool kTool = {
    "fv_tonekit",
        "usage: fv_tonekit FOLDER [--pluck WAV]\n"
        "\n"
        "Writes into the content folder FOLDER what the program needs to play the\n"
        "instrument through a tone: Data\\Audio\\ToneDesigner.bnk (the input's sound, the\n"
        "chain's buses, the pedals' effects, the input events), Data\\TQ\\Media\\Effects\\\n"
        "PlayerAudioNodes.xml, and the preset and pedal manifests of Data\\Manifests\\\n"
        "(the presets \"Crunch\" and \"Clean\", added to those the folder has), listed in\n"
        "Data\\JSONLoadList.txt.\n"
        "\n"
        "  --pluck WAV  also write a dry take (riff, chord, quiet tail), 48 kHz mono\n"
        "  --help       this text\n"
        "  --version    the tool's version\n"};

}  // namespace

// Reads the whole command line before writing anything, so a usage error leaves the folder as it
// was.
int main(int argumentCount, char** arguments) {
    std::string folder;
    std::string pluck;
    int code = 0;
    // Runs before the folder is required, which lets --help work alone.
    if (toolcli::AnswerHelpOrVersion(kTool, argumentCount, arguments, &code)) return code;
    for (int i = 1; i < argumentCount; ++i) {
        const char* argument = arguments[i];
        if (std::strcmp(argument, "--pluck") == 0) {
            // Refuses a missing value and one that looks like an option, so a forgotten file name
            // does not swallow the next option.
            if (i + 1 >= argumentCount || toolcli::LooksLikeOption(arguments[i + 1]))
                return toolcli::BadValue(kTool, "--pluck", nullptr, "the WAV file to write");
            // Steps past the value, which would otherwise be read as the folder on the next round.
            pluck = arguments[++i];
        } else if (toolcli::LooksLikeOption(argument)) {
            return toolcli::UsageError(kTool, std::string("unknown option ") + argument);
        } else if (folder.empty()) {
            folder = argument;
        } else {
            return toolcli::UsageError(kTool, std::string("one folder only (got ") + argument + ")");
        }
    }
    if (folder.empty()) return toolcli::UsageError(kTool, "name the content folder");
    // The library is needed for the pedals' presets inside WriteToneKit. It is shut down before
    // the result is looked at, so success and failure both pass through the shutdown.
    JSONLibraryStartup();
    std::string error;
    const bool written = tonekit::WriteToneKit(folder, error);
    JSONLibraryShutdown();
    if (!written) return toolcli::Failed(kTool, "", error);
    // The take comes after the kit; if writing it fails, the tool reports failure but the kit's
    // files remain.
    if (!pluck.empty()) {
        Signal take;
        MakeDefaultPluck(take);
        std::string reason;
        if (!WriteSignal(pluck.c_str(), take, GuitarSynth::kDefaultRate, false, &reason))
            return toolcli::Failed(kTool, pluck, reason);
    }
    std::printf("fv_tonekit: tone kit written to %s\n", folder.c_str());
    return 0;
}
