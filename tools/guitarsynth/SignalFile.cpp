// WAV reading and writing for the synthesiser's signals.
#include "tools/guitarsynth/SignalFile.h"

#include "audio/input/WavFile.h"
#include "tools/common/InputWav.h"
#include "tools/common/ToolCli.h"

// Moves mono float signals to and from WAV files, leaving whole-file writing and input checking to
// the shared tool helpers. Saving goes to the temporary path that WriteThrough hands in, never
// straight to the final one.
bool WriteSignal(const char* path, const Signal& signal, int32_t sampleRate, bool floatSamples,
                 std::string* reason) {
    return toolcli::WriteThrough(
        path,
        [&](const std::string& temporary) {
            return WavFile::Save(temporary.c_str(), signal.data(), signal.size(), sampleRate,
                                 floatSamples ? WavFile::kFloat32 : WavFile::kPcm16);
        },
        reason);
}

bool ReadSignal(const char* path, Signal& signal, int32_t& sampleRate, std::string* reason) {
    WavFile file;
    std::string problem;
    if (!toolcli::LoadInputWav(path, file, &problem)) {
        if (reason != nullptr) *reason = problem;
        return false;
    }
    // The samples are copied because the WavFile ends with this call. On failure neither signal
    // nor sampleRate has been touched.
    signal.assign(file.GetSamples(), file.GetSamples() + file.GetSampleCount());
    sampleRate = file.GetSampleRate();
    return true;
}
