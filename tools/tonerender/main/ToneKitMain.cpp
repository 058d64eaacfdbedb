// fv_tonekit: writes the tone bank, the player audio nodes and the tone
// records into a content folder (one fv_contentgen made), and with --pluck
// a dry instrument take to play through them.
#include <cstdio>
#include <cstring>
#include <string>

#include "data/json/JSONLibrary.h"
#include "tools/guitarsynth/GuitarSynth.h"
#include "tools/guitarsynth/SignalFile.h"
#include "tools/tonerender/ToneKit.h"
#include "tools/tonerender/ToneRender.h"

namespace {

void PrintUsage(FILE* out) {
    std::fputs(
        "usage: fv_tonekit FOLDER [--pluck WAV]\n"
        "\n"
        "Writes into the content folder FOLDER what the program needs to play the\n"
        "instrument through a tone: Data\\Audio\\ToneDesigner.bnk (the input's sound, the\n"
        "chain's buses, the pedals' effects, the input events), Data\\TQ\\Media\\Effects\\\n"
        "PlayerAudioNodes.xml, and the preset and pedal manifests of Data\\Manifests\\\n"
        "(the presets \"Crunch\" and \"Clean\"), listed in Data\\JSONLoadList.txt.\n"
        "\n"
        "  --pluck WAV  also write a dry take (riff, chord, quiet tail), 48 kHz mono\n"
        "  --help       this text\n",
        out);
}

}  // namespace

int main(int argumentCount, char** arguments) {
    std::string folder;
    std::string pluck;
    for (int i = 1; i < argumentCount; ++i) {
        const char* argument = arguments[i];
        if (std::strcmp(argument, "--help") == 0) {
            PrintUsage(stdout);
            return 0;
        }
        if (std::strcmp(argument, "--pluck") == 0 && i + 1 < argumentCount) {
            pluck = arguments[++i];
        } else if (argument[0] != '-' && folder.empty()) {
            folder = argument;
        } else {
            std::fprintf(stderr, "fv_tonekit: unexpected argument: %s\n", argument);
            PrintUsage(stderr);
            return 2;
        }
    }
    if (folder.empty()) {
        PrintUsage(stderr);
        return 2;
    }
    JSONLibraryStartup();
    std::string error;
    const bool written = tonekit::WriteToneKit(folder, error);
    JSONLibraryShutdown();
    if (!written) {
        std::fprintf(stderr, "fv_tonekit: %s\n", error.c_str());
        return 1;
    }
    if (!pluck.empty()) {
        Signal take;
        MakeDefaultPluck(take);
        if (!WriteSignal(pluck.c_str(), take, GuitarSynth::kDefaultRate)) {
            std::fprintf(stderr, "fv_tonekit: cannot write %s\n", pluck.c_str());
            return 1;
        }
    }
    std::printf("fv_tonekit: tone kit written to %s\n", folder.c_str());
    return 0;
}
