// fv_guitarsynth: writes one of the synthesiser's preset signals to a WAV
// file, or a performance of a chart (a WAV, or a benchmark recording: the
// ".raw" samples and the ".xml" cues).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/play/SongData.h"
#include "tools/guitarsynth/Presets.h"
#include "tools/guitarsynth/SignalFile.h"
#include "tools/songgen/ChartPerformance.h"

namespace {

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: fv_guitarsynth [--float] <preset> <output.wav>\n"
                 "       fv_guitarsynth chart [--detune <cents>] [--shift <ms>] [--silence] "
                 "[--benchmark] <chart> <output.wav>\n"
                 "         --shift plays every note that many milliseconds late (early when "
                 "negative)\n"
                 "         --benchmark writes <output>.raw and <output>.xml instead of the WAV\n"
                 "presets:");
    for (const char* const* name = kPresetNames; *name != nullptr; ++name)
        std::fprintf(stderr, " %s", *name);
    std::fprintf(stderr, "\n");
}

bool WriteRaw(const std::string& path, const Signal& signal) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = signal.empty() || std::fwrite(signal.data(), sizeof(float), signal.size(),
                                                       file) == signal.size();
    return std::fclose(file) == 0 && written;
}

int PerformChartCommand(int argc, char** argv) {
    ChartPerformanceOptions options;
    bool benchmark = false;
    int i = 2;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        if (std::strcmp(argv[i], "--silence") == 0) {
            options.silence = true;
        } else if (std::strcmp(argv[i], "--benchmark") == 0) {
            benchmark = true;
        } else if (std::strcmp(argv[i], "--shift") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const double milliseconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !std::isfinite(milliseconds) ||
                std::fabs(milliseconds) > 10000.0) {
                std::fprintf(stderr, "--shift takes milliseconds up to 10000, not \"%s\"\n",
                             argv[i]);
                return 2;
            }
            options.shiftSeconds = float(milliseconds / 1000.0);
        } else if (std::strcmp(argv[i], "--detune") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options.detuneCents = std::strtof(argv[++i], &end);
            if (end == argv[i] || *end != '\0') {
                std::fprintf(stderr, "--detune takes cents, not \"%s\"\n", argv[i]);
                return 2;
            }
        } else {
            PrintUsage();
            return 2;
        }
    }
    if (argc - i != 2) {
        PrintUsage();
        return 2;
    }
    TQSongDataPtr chart(new TQSongData());
    if (!chart->ReadFromFile(argv[i])) {
        std::fprintf(stderr, "%s is not a chart the game reads\n", argv[i]);
        return 1;
    }
    Signal signal;
    TQCuedNoteList cues;
    const size_t count = PerformChart(*chart, options, signal, cues);
    std::string out = argv[i + 1];
    if (benchmark) {
        const size_t dot = out.find_last_of('.');
        const size_t slash = out.find_last_of('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.resize(dot);
        const std::string stem = slash == std::string::npos ? out : out.substr(slash + 1);
        if (!WriteRaw(out + ".raw", signal) ||
            !WriteRecordedSongData(cues, stem.c_str(), (out + ".xml").c_str())) {
            std::fprintf(stderr, "cannot write %s.raw and %s.xml\n", out.c_str(), out.c_str());
            return 1;
        }
        out += ".raw";
    } else if (!WriteSignal(out.c_str(), signal, GuitarSynth::kDefaultRate, false)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %zu notes in %.2f s%s\n", out.c_str(), count,
                double(signal.size()) / GuitarSynth::kDefaultRate, options.silence ? ", silent" : "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "chart") == 0) return PerformChartCommand(argc, argv);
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
