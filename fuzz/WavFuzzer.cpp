// WAVE files: any bytes parse or are refused, and what parses holds no more
// samples than the bytes could carry, every one finite.
#include <cmath>

#include "audio/input/WavFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    WavFile wav;
    if (!wav.Parse(data, size)) {
        FUZZ_CHECK(wav.GetSampleCount() == 0 && wav.GetSamples() == nullptr);
        return 0;
    }
    FUZZ_CHECK(wav.GetSampleCount() <= size);
    FUZZ_CHECK(wav.GetSampleRate() > 0 && wav.GetSourceChannels() > 0);
    for (size_t i = 0; i < wav.GetSampleCount(); ++i)
        FUZZ_CHECK(std::isfinite(wav.GetSamples()[i]));
    return 0;
}
