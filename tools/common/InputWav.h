// A WAV file a tool takes as its input, read whole or refused: a recording
// cut short (its data chunk promises more bytes than the file holds) or one
// without a single sample would be analysed or rendered as if it were the
// take it was meant to be, and the run would look sound.
#pragma once

#include <string>

#include "audio/input/WavFile.h"

namespace toolcli {

// False with the reason for the tool's failure line when the file cannot be
// read, is cut short or holds no samples.
inline bool LoadInputWav(const char* path, WavFile& wav, std::string* reason) {
    if (!wav.Load(path)) {
        *reason = "is not a WAV file it can read";
        return false;
    }
    if (wav.GetMissingDataBytes() > 0) {
        *reason = "is cut short: " + std::to_string(wav.GetMissingDataBytes()) +
                  " bytes of its samples are missing";
        wav.Clear();
        return false;
    }
    if (wav.GetSampleCount() == 0) {
        *reason = "holds no samples";
        return false;
    }
    return true;
}

}  // namespace toolcli
