// fv_tonerender: runs a WAV file, or a synthesised pluck, through the tone
// effect with a parameter preset in JSON and writes the result.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "data/json/JSONLibrary.h"
#include "tools/common/ToolCli.h"
#include "tools/guitarsynth/SignalFile.h"
#include "tools/tonerender/TonePreset.h"
#include "tools/tonerender/ToneRender.h"

namespace {

// Parses the command line, prepares a block of tone parameters and lays the JSON preset over it if
// one is named. The signal then comes from the input WAV file or the built-in pluck, is rendered
// in place and is written out at the rate it came with. Each stage ends the program through a
// toolcli call when it fails, so the output is not touched until parsing, preset, input and
// rendering have succeeded.
constexpr toolcli::Tool kTool = {
    "fv_tonerender",
                 "usage: fv_tonerender [--preset <preset.json>] [--input <input.wav>] "
                 "[--float] <output.wav>\n"
                 "       fv_tonerender --settings\n"
                 "       fv_tonerender --help | --version\n"
                 "Without --input a synthesised riff and chord are played; without --preset\n"
                 "the tone is bypassed. tools/tonerender/presets holds examples.\n"};

// Walks the kTonePresetSettings table, so the listing follows that table; a kind that is neither
// kEnable nor kInt is shown as a number.
void PrintSettings() {
    for (size_t i = 0; i < kTonePresetSettingCount; ++i) {
        const TonePresetSetting& setting = kTonePresetSettings[i];
        const char* kind = setting.kind == TonePresetSetting::kEnable ? "true/false"
                           : setting.kind == TonePresetSetting::kInt  ? "integer"
                                                                      : "number";
        std::printf("%-7s %-18s id %2u  %s\n", setting.group, setting.name, setting.id, kind);
    }
}

// False means the file did not open. An empty file gives empty text and true, which leaves the
// refusal to the preset parser.
bool ReadText(const char* path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    text = buffer.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* presetPath = nullptr;
    const char* inputPath = nullptr;
    const char* outputPath = nullptr;
    bool floatSamples = false;
    int code = 0;
    // This runs before the loop, so help and version work without an output name.
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    for (int i = 1; i < argc; ++i) {
        const bool preset = std::strcmp(argv[i], "--preset") == 0;
        // Takes effect as soon as the loop reaches it: a mistake before it is still reported, and
        // arguments after it are not looked at.
        if (std::strcmp(argv[i], "--settings") == 0) {
            PrintSettings();
            return 0;
        } else if (preset || std::strcmp(argv[i], "--input") == 0) {
            // The bound is tested first, so argv is not read past its end. A following option
            // counts as a missing value: "--input --float out.wav" is refused instead of opening a
            // file called "--float".
            if (i + 1 >= argc || toolcli::LooksLikeOption(argv[i + 1]))
                return toolcli::BadValue(kTool, argv[i], nullptr, preset ? "a preset file" : "a WAV file");
            (preset ? presetPath : inputPath) = argv[++i];
        } else if (std::strcmp(argv[i], "--float") == 0) {
            floatSamples = true;
        } else if (toolcli::LooksLikeOption(argv[i])) {
            return toolcli::UsageError(kTool, std::string("unknown option ") + argv[i]);
        } else if (outputPath == nullptr) {
            outputPath = argv[i];
        } else {
            return toolcli::UsageError(kTool, std::string("one output only (got ") + argv[i] + ")");
        }
    }
    if (outputPath == nullptr) return toolcli::UsageError(kTool, "name the WAV file to write");

    ToneDesignerFXParams preset;
    if (preset.Init(nullptr, nullptr, 0) != AU_Success)
        return toolcli::Failed(kTool, "the tone effect", "cannot start");
    if (presetPath != nullptr) {
        std::string text;
        std::string error;
        if (!ReadText(presetPath, text)) return toolcli::Failed(kTool, presetPath, "cannot be read");
        // The library is needed just for the parse. It is shut down before the result is tested,
        // so a refused preset releases it too.
        JSONLibraryStartup();
        const bool applied = ApplyTonePreset(text.c_str(), preset, error);
        JSONLibraryShutdown();
        if (!applied) return toolcli::Failed(kTool, presetPath, error);
    }

    Signal signal;
    int32_t sampleRate = GuitarSynth::kDefaultRate;
    if (inputPath != nullptr) {
        std::string reason;
        if (!ReadSignal(inputPath, signal, sampleRate, &reason))
            return toolcli::Failed(kTool, inputPath, reason);
    } else {
        MakeDefaultPluck(signal);
    }
    if (!RenderTone(preset, sampleRate, signal))
        return toolcli::Failed(kTool, "the tone effect", "could not start");
    std::string reason;
    if (!WriteSignal(outputPath, signal, sampleRate, floatSamples, &reason))
        return toolcli::Failed(kTool, outputPath, reason);
    // The cast makes the division floating point: 72000 samples at 48000 Hz print as 1.50 s.
    std::printf("%s: %.2f s at %d Hz\n", outputPath, double(signal.size()) / sampleRate,
                sampleRate);
    return 0;
}
