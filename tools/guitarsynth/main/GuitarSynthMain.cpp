// fv_guitarsynth: writes one of the synthesiser's preset signals to a WAV file.
#include <cstdio>
#include <cstring>

#include "tools/guitarsynth/Presets.h"
#include "tools/guitarsynth/SignalFile.h"

namespace {

void PrintUsage() {
    std::fprintf(stderr, "usage: fv_guitarsynth [--float] <preset> <output.wav>\npresets:");
    for (const char* const* name = kPresetNames; *name != nullptr; ++name)
        std::fprintf(stderr, " %s", *name);
    std::fprintf(stderr, "\n");
}

}  // namespace

int main(int argc, char** argv) {
    bool floatSamples = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--float") == 0) {
        floatSamples = true;
        first = 2;
    }
    if (argc - first != 2) {
        PrintUsage();
        return 2;
    }
    Signal signal;
    bool bass = false;
    if (!MakePreset(argv[first], signal, bass)) {
        std::fprintf(stderr, "unknown preset \"%s\"\n", argv[first]);
        PrintUsage();
        return 2;
    }
    if (!WriteSignal(argv[first + 1], signal, GuitarSynth::kDefaultRate, floatSamples)) {
        std::fprintf(stderr, "cannot write %s\n", argv[first + 1]);
        return 1;
    }
    std::printf("%s: %.2f s of %s at %d Hz\n", argv[first + 1],
                double(signal.size()) / GuitarSynth::kDefaultRate, bass ? "bass" : "guitar",
                GuitarSynth::kDefaultRate);
    return 0;
}
