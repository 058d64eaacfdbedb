// fv_guitarsynth: writes one of the synthesiser's preset signals to a WAV
// file, or a performance of a chart (a WAV, or a benchmark recording: the
// ".raw" samples and the ".xml" cues).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/play/SongData.h"
#include "tools/common/ToolCli.h"
#include "audio/input/synth/Presets.h"
#include "tools/guitarsynth/SignalFile.h"
#include "tools/songgen/ChartPerformance.h"

namespace {

// The usage with every preset's name.
std::string UsageText() {
    std::string text =
        "usage: fv_guitarsynth [--float] <preset> <output.wav>\n"
        "       fv_guitarsynth chart [--detune <cents>] [--shift <ms>] [--silence] [--dead-stop] "
        "[--benchmark] <chart> <output.wav>\n"
        "         --detune takes -2400 to 2400 cents, --shift -10000 to 10000 ms: every note\n"
        "         that many milliseconds late (early when negative)\n"
        "         every string rings on into the next notes until it is struck again, with\n"
        "         the pick's click, the low companions of the ringing strings and a strum's\n"
        "         spread; --dead-stop stops each note at the next instead (--ring, the\n"
        "         default, is still taken)\n"
        "         --benchmark writes <output>.raw and <output>.xml instead of the WAV\n"
        "       fv_guitarsynth --help | --version\n"
        "presets:";
    // The name list ends with a null pointer instead of carrying a count, so a new preset shows up
    // in the usage by itself.
    for (const char* const* name = kPresetNames; *name != nullptr; ++name) text += std::string(" ") + *name;
    return text + "\n";
}

// Must stay above kTool, which keeps a pointer into this string: globals of one source file are
// initialised in the order they are defined.
const std::string g_usage = UsageText();
const toolcli::Tool kTool = {"fv_guitarsynth", g_usage.c_str()};

// Writes the bare floats in memory order, without a header, so neither the sample rate nor the
// length is recorded in the file.
bool WriteRaw(const std::string& path, const Signal& signal, std::string* reason) {
    return toolcli::WriteFile(path, signal.data(), signal.size() * sizeof(float), reason);
}

// 0, or the failure said and its exit code.
int WriteWav(const std::string& path, const Signal& signal, bool floatSamples) {
    std::string reason;
    if (WriteSignal(path.c_str(), signal, GuitarSynth::kDefaultRate, floatSamples, &reason)) return 0;
    return toolcli::Failed(kTool, path, reason);
}

// Handles everything after the word "chart" and returns the exit code: options first, then the
// chart is read, performed into samples and cues, and written as one WAV or as a pair of benchmark
// files.
int PerformChartCommand(int argc, char** argv) {
    ChartPerformanceOptions options;
    // A player's strings ring on under the next notes: takes do too unless
    // asked otherwise.
    options.ring = true;
    bool benchmark = false;
    int i = 2;
    // Parsing stops at the first argument that is not an option, so options must come before the
    // chart. One that takes a value steps over it with an extra ++i; that is how "--shift -50"
    // works without -50 being taken for an option.
    for (; i < argc && toolcli::LooksLikeOption(argv[i]); ++i) {
        const char* option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        double number = 0.0;
        if (std::strcmp(option, "--silence") == 0) {
            options.silence = true;
        } else if (std::strcmp(option, "--ring") == 0) {
            // Ringing is already the default, but --ring still matters after --dead-stop, since
            // the later of the two wins.
            options.ring = true;
        } else if (std::strcmp(option, "--dead-stop") == 0) {
            options.ring = false;
        } else if (std::strcmp(option, "--benchmark") == 0) {
            benchmark = true;
        } else if (std::strcmp(option, "--shift") == 0) {
            if (!toolcli::ReadNumber(value, -10000.0, 10000.0, &number))
                return toolcli::BadValue(kTool, option, value, "milliseconds from -10000 to 10000");
            // The performance counts in seconds: 250 ms becomes 0.25, and -10000 ms becomes -10.
            options.shiftSeconds = float(number / 1000.0);
            ++i;
        } else if (std::strcmp(option, "--detune") == 0) {
            if (!toolcli::ReadNumber(value, -2400.0, 2400.0, &number))
                return toolcli::BadValue(kTool, option, value, "cents from -2400 to 2400");
            options.detuneCents = float(number);
            ++i;
        } else {
            return toolcli::UsageError(kTool, std::string("unknown option ") + option);
        }
    }
    // The count is tested first, so argv[i + 1] exists when it is read. The second test catches an
    // option placed too late: "chart song --silence" leaves two arguments, but the last is no
    // output name.
    if (argc - i != 2 || toolcli::LooksLikeOption(argv[i + 1]))
        return toolcli::UsageError(kTool, "chart takes the chart and the output after its options");
    TQSongDataPtr chart(new TQSongData());
    if (!chart->ReadFromFile(argv[i])) {
        return toolcli::Failed(kTool, argv[i], "is not a chart the game reads");
    }
    Signal signal;
    TQCuedNoteList cues;
    const size_t count = PerformChart(*chart, options, signal, cues);
    std::string out = argv[i + 1];
    if (benchmark) {
        const size_t dot = out.find_last_of('.');
        const size_t slash = out.find_last_of('/');
        // Only a dot after the last slash starts an extension: "out/take.wav" becomes "out/take"
        // with the stem "take", while "v1.2/take" keeps its folder whole. Cutting there leaves the
        // slash position valid for the stem.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.resize(dot);
        const std::string stem = slash == std::string::npos ? out : out.substr(slash + 1);
        std::string reason;
        if (!WriteRaw(out + ".raw", signal, &reason)) return toolcli::Failed(kTool, out + ".raw", reason);
        if (!toolcli::WriteThrough(out + ".xml",
                                   [&](const std::string& path) {
                                       // The cues carry the stem of the final name, whereas path
                                       // is just where WriteThrough wants the text put for now.
                                       return WriteRecordedSongData(cues, stem.c_str(), path.c_str());
                                   },
                                   &reason))
            return toolcli::Failed(kTool, out + ".xml", reason);
        // The summary below prints out, so it gets back the name of a file that was really
        // written.
        out += ".raw";
    } else if (int failed = WriteWav(out, signal, false); failed != 0) {
        return failed;
    }
    // Silence takes precedence in the summary: ringing is mentioned only if there is sound to
    // ring. The cast to double keeps the fraction of a second.
    std::printf("%s: %zu notes in %.2f s%s%s\n", out.c_str(), count,
                double(signal.size()) / GuitarSynth::kDefaultRate, options.silence ? ", silent" : "",
                options.ring && !options.silence ? ", strings ringing on" : "");
    return 0;
}

}  // namespace

// The word "chart" is looked for only as the first argument; otherwise the line is read as an
// optional --float, a preset and an output file.
int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    if (argc > 1 && std::strcmp(argv[1], "chart") == 0) return PerformChartCommand(argc, argv);
    bool floatSamples = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--float") == 0) {
        floatSamples = true;
        first = 2;
    }
    // --float counts in first place only, so here every remaining option, a later --float
    // included, is refused before the arguments are counted.
    for (int i = first; i < argc; ++i) {
        if (toolcli::LooksLikeOption(argv[i]))
            return toolcli::UsageError(kTool, std::string("unknown option ") + argv[i]);
    }
    if (argc - first != 2) return toolcli::UsageError(kTool, "name a preset and the output");
    Signal signal;
    bool bass = false;
    // An unknown preset ends the run before the output path is used, so an existing file of that
    // name is left alone.
    if (!MakePreset(argv[first], signal, bass))
        return toolcli::UsageError(kTool, std::string("unknown preset \"") + argv[first] + "\"");
    if (int failed = WriteWav(argv[first + 1], signal, floatSamples); failed != 0) return failed;
    std::printf("%s: %.2f s of %s at %d Hz\n", argv[first + 1],
                double(signal.size()) / GuitarSynth::kDefaultRate, bass ? "bass" : "guitar",
                GuitarSynth::kDefaultRate);
    return 0;
}
