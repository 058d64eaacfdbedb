// fv_wavcheck: measures the tone in a WAV file, so that a tool's output can
// be checked from the command line: where the sound starts, its pitch from
// rising zero crossings and its RMS level, over a window that leaves out the
// start (fades) and stops before the sound does.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/input/WavFile.h"

namespace {

void PrintUsage(FILE* out) {
    std::fputs(
        "usage: fv_wavcheck [--skip FRAMES] [--frames FRAMES] FILE\n"
        "\n"
        "Reads a WAV file (channels mixed to one) and prints the first frame that is\n"
        "not silent, then the frequency (rising zero crossings) and RMS level in dBFS\n"
        "of the window that starts SKIP frames after it (default 1024) and lasts\n"
        "FRAMES frames (default 16384, cut short at the end of the file).\n",
        out);
}

bool ParseCount(const char* text, size_t& value) {
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || text[0] == '-') return false;
    value = static_cast<size_t>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    size_t skip = 1024;
    size_t frames = 16384;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0) {
            PrintUsage(stdout);
            return 0;
        }
        const bool isSkip = std::strcmp(arg, "--skip") == 0;
        if (isSkip || std::strcmp(arg, "--frames") == 0) {
            if (i + 1 >= argc || !ParseCount(argv[++i], isSkip ? skip : frames)) {
                std::fprintf(stderr, "fv_wavcheck: %s needs a frame count\n", arg);
                return 2;
            }
        } else if (arg[0] == '-' || path != nullptr) {
            PrintUsage(stderr);
            return 2;
        } else {
            path = arg;
        }
    }
    if (path == nullptr) {
        PrintUsage(stderr);
        return 2;
    }
    WavFile wav;
    if (!wav.Load(path)) {
        std::fprintf(stderr, "fv_wavcheck: %s is not a WAV file it can read\n", path);
        return 1;
    }
    const float* samples = wav.GetSamples();
    const size_t count = wav.GetSampleCount();
    size_t start = 0;
    while (start < count && samples[start] == 0.0f) ++start;
    if (start == count) {
        std::printf("silent: %zu frames\n", count);
        return 1;
    }
    const size_t from = start + skip;
    const size_t to = from + frames < count ? from + frames : count;
    if (from + 2 > to) {
        std::fprintf(stderr, "fv_wavcheck: the sound ends before the window\n");
        return 1;
    }
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) {
        sum += double(samples[i]) * samples[i];
        if (i == from || !(samples[i - 1] < 0.0f && samples[i] >= 0.0f)) continue;
        // Placed between the two samples, so the count is not rounded to whole frames.
        const double at = static_cast<double>(i - 1) +
                          samples[i - 1] / static_cast<double>(samples[i - 1] - samples[i]);
        if (first < 0.0) first = at;
        last = at;
        ++crossings;
    }
    const double hertz =
        crossings < 2 ? 0.0 : (crossings - 1) * wav.GetSampleRate() / (last - first);
    std::printf("start: frame %zu\n", start);
    std::printf("frequency: %.2f Hz\n", hertz);
    std::printf("level: %.2f dBFS\n", 10.0 * std::log10(sum / static_cast<double>(to - from)));
    return 0;
}
