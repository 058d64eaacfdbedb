// fv_tonerender: runs a WAV file, or a synthesised pluck, through the tone
// effect with a parameter preset in JSON and writes the result.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "data/json/JSONLibrary.h"
#include "tools/guitarsynth/SignalFile.h"
#include "tools/tonerender/TonePreset.h"
#include "tools/tonerender/ToneRender.h"

namespace {

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: fv_tonerender [--preset <preset.json>] [--input <input.wav>] "
                 "[--float] <output.wav>\n"
                 "       fv_tonerender --settings\n"
                 "Without --input a synthesised riff and chord are played; without --preset\n"
                 "the tone is bypassed. tools/tonerender/presets holds examples.\n");
}

void PrintSettings() {
    for (size_t i = 0; i < kTonePresetSettingCount; ++i) {
        const TonePresetSetting& setting = kTonePresetSettings[i];
        const char* kind = setting.kind == TonePresetSetting::kEnable ? "true/false"
                           : setting.kind == TonePresetSetting::kInt  ? "integer"
                                                                      : "number";
        std::printf("%-7s %-18s id %2u  %s\n", setting.group, setting.name, setting.id, kind);
    }
}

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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--settings") == 0) {
            PrintSettings();
            return 0;
        } else if (std::strcmp(argv[i], "--preset") == 0 && i + 1 < argc) {
            presetPath = argv[++i];
        } else if (std::strcmp(argv[i], "--input") == 0 && i + 1 < argc) {
            inputPath = argv[++i];
        } else if (std::strcmp(argv[i], "--float") == 0) {
            floatSamples = true;
        } else if (argv[i][0] != '-' && outputPath == nullptr) {
            outputPath = argv[i];
        } else {
            PrintUsage();
            return 2;
        }
    }
    if (outputPath == nullptr) {
        PrintUsage();
        return 2;
    }

    ToneDesignerFXParams preset;
    if (preset.Init(nullptr, nullptr, 0) != AU_Success) return 1;
    if (presetPath != nullptr) {
        std::string text;
        std::string error;
        if (!ReadText(presetPath, text)) {
            std::fprintf(stderr, "cannot read %s\n", presetPath);
            return 1;
        }
        JSONLibraryStartup();
        const bool applied = ApplyTonePreset(text.c_str(), preset, error);
        JSONLibraryShutdown();
        if (!applied) {
            std::fprintf(stderr, "%s: %s\n", presetPath, error.c_str());
            return 1;
        }
    }

    Signal signal;
    int32_t sampleRate = GuitarSynth::kDefaultRate;
    if (inputPath != nullptr) {
        if (!ReadSignal(inputPath, signal, sampleRate)) {
            std::fprintf(stderr, "cannot read %s as a WAV file\n", inputPath);
            return 1;
        }
    } else {
        MakeDefaultPluck(signal);
    }
    if (!RenderTone(preset, sampleRate, signal)) {
        std::fprintf(stderr, "the tone effect could not start\n");
        return 1;
    }
    if (!WriteSignal(outputPath, signal, sampleRate, floatSamples)) {
        std::fprintf(stderr, "cannot write %s\n", outputPath);
        return 1;
    }
    std::printf("%s: %.2f s at %d Hz\n", outputPath, double(signal.size()) / sampleRate,
                sampleRate);
    return 0;
}
