// fv_wavcheck: measures the tone in a WAV file, so that a tool's output can
// be checked from the command line: where the sound starts, its pitch from
// rising zero crossings and its RMS level, over a window that leaves out the
// start (fades) and stops before the sound does.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "audio/input/WavFile.h"
#include "tools/common/InputWav.h"
#include "tools/common/ToolCli.h"
#include "tools/soundplay/main/MixCheck.h"

namespace {

constexpr toolcli::Tool kTool = {
    "fv_wavcheck",
        "usage: fv_wavcheck [--skip FRAMES] [--frames FRAMES] [--against DRY] FILE\n"
        "\n"
        "Reads a WAV file (channels mixed to one) and prints the first frame that is\n"
        "not silent, then the frequency (rising zero crossings) and RMS level in dBFS\n"
        "of the window that starts SKIP frames after it (default 1024) and lasts\n"
        "FRAMES frames (default 16384, cut short at the end of the file).\n"
        "\n"
        "       fv_wavcheck [--skip FRAMES] --song SONG [--take TAKE] MIX\n"
        "\n"
        "With --song, MIX is a recording of the game's mix: the check finds the song's\n"
        "own audio SONG in it (its place, and how well it matches window by window)\n"
        "and, with --take, the instrument played from the take TAKE: what the song\n"
        "leaves of the mix must rise and fall with the take, more than with the song.\n"
        "With --skip, only MIX from that frame on is checked (a later song of a run).\n"
        "\n"
        "With --against, FILE is a processed copy of the WAV file DRY: the same window\n"
        "of each (each from its own first sound) is compared, and the check fails when\n"
        "FILE is only DRY again, delayed by at most 256 frames and at any level (the\n"
        "best correlation of the two windows reaches 0.9). The crest factors (peak to\n"
        "RMS, dB) of both windows are printed.\n"
        "\n"
        "FRAMES and SKIP are counts from 0 to 4294967295. Exit 0 when the check\n"
        "passes, 1 when it fails or a file does not read, 2 for a bad command line.\n"};

// The upper limit is that of 32 bits, so with a 64-bit size_t the sums of a start, SKIP and FRAMES
// made later cannot wrap. On failure the value keeps what it had.
bool ParseCount(const char* text, size_t& value) {
    uint64_t parsed = 0;
    if (!toolcli::ReadCount(text, 0, UINT32_MAX, &parsed)) return false;
    value = static_cast<size_t>(parsed);
    return true;
}

// Silence is a sample of exactly zero, so even the faintest noise counts as the start. Returns
// count when no sample differs from zero, which callers take as "silent".
size_t FirstSound(const float* samples, size_t count) {
    size_t start = 0;
    while (start < count && samples[start] == 0.0f) ++start;
    return start;
}

// The peak over the RMS, in decibels. The samples 1, 0, 0, 0 have a peak of 1 and an RMS of 0.5,
// which gives 6.02 dB; a square wave gives 0. Silence and an empty window also give 0, without a
// division by zero.
double CrestFactor(const float* samples, size_t count) {
    double peak = 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        peak = std::fmax(peak, std::fabs(double(samples[i])));
        sum += double(samples[i]) * samples[i];
    }
    return sum > 0.0 ? 20.0 * std::log10(peak / std::sqrt(sum / double(count))) : 0.0;
}

// The largest normalised correlation of `wet` against `dry` over lags of
// -256 to 256 frames; both windows hold `count` frames with room for the lag
// in `wet`.
double BestCorrelation(const float* dry, const float* wet, size_t count, size_t wetRoom) {
    // Has to agree with the 256 frames named in the usage text. The loop tries 513 lags over the
    // whole window, so the time taken grows with FRAMES.
    constexpr long kMaxLag = 256;
    double dryEnergy = 0.0;
    for (size_t i = 0; i < count; ++i) dryEnergy += double(dry[i]) * dry[i];
    double best = 0.0;
    for (long lag = -kMaxLag; lag <= kMaxLag; ++lag) {
        double product = 0.0;
        double wetEnergy = 0.0;
        for (size_t i = 0; i < count; ++i) {
            const long at = long(i) + lag;
            // Frames that fall outside the processed file's window add nothing. The dry energy is
            // still that of the whole window, so a partial overlap can lower the score but not
            // raise it above 1.
            if (at < 0 || size_t(at) >= wetRoom) continue;
            product += double(dry[i]) * wet[at];
            wetEnergy += double(wet[at]) * wet[at];
        }
        // Dividing by both energies takes the level out: a copy at half level has a product of 0.5
        // E and an energy of 0.25 E, and 0.5 / sqrt(0.25) is 1. The absolute value lets an
        // inverted copy match as well.
        if (dryEnergy > 0.0 && wetEnergy > 0.0)
            best = std::fmax(best, std::fabs(product) / std::sqrt(dryEnergy * wetEnergy));
    }
    return best;
}

// Returns the exit code: 1 when the processed file matches the dry one too closely or a window
// does not fit, 0 when they differ.
int CompareWithDry(const WavFile& wet, const char* dryPath, size_t skip, size_t frames) {
    WavFile dry;
    std::string reason;
    if (!toolcli::LoadInputWav(dryPath, dry, &reason)) return toolcli::Failed(kTool, dryPath, reason);
    // Each file is measured from its own first sound, so a longer silence at the start of one does
    // not use up the lags that BestCorrelation tries.
    const size_t dryFrom = FirstSound(dry.GetSamples(), dry.GetSampleCount()) + skip;
    const size_t wetFrom = FirstSound(wet.GetSamples(), wet.GetSampleCount()) + skip;
    // The window is not cut short here, unlike the one for the tone. With the defaults, each file
    // needs 1024 + 16384 = 17408 frames from its first sound on.
    if (dryFrom + frames > dry.GetSampleCount() || wetFrom + frames > wet.GetSampleCount()) {
        std::fprintf(stderr, "fv_wavcheck: a file ends before the compared window\n");
        return 1;
    }
    const float* dryWindow = dry.GetSamples() + dryFrom;
    const float* wetWindow = wet.GetSamples() + wetFrom;
    const double correlation =
        BestCorrelation(dryWindow, wetWindow, frames, wet.GetSampleCount() - wetFrom);
    std::printf("crest factor: %.2f dB (dry: %.2f dB)\n", CrestFactor(wetWindow, frames),
                CrestFactor(dryWindow, frames));
    std::printf("correlation with the dry file: %.3f\n", correlation);
    if (correlation >= 0.9) {
        std::printf("the file is the dry file again\n");
        return 1;
    }
    std::printf("processed: differs from the dry file\n");
    return 0;
}

}  // namespace

int CheckMix(const char* mixPath, const char* songPath, const char* takePath, size_t skip) {
    WavFile mix;
    WavFile song;
    WavFile take;
    // Loads the three files in one loop. Without --take its path is null, so that file is passed
    // over and stays empty.
    for (const auto& [file, path] :
         {std::pair<WavFile*, const char*>{&mix, mixPath}, {&song, songPath}, {&take, takePath}}) {
        std::string reason;
        if (path != nullptr && !toolcli::LoadInputWav(path, *file, &reason))
            return toolcli::Failed(kTool, path, reason);
    }
    // Lags are counted in samples, so they fit together only at one common rate. Nothing is
    // resampled.
    if (song.GetSampleRate() != mix.GetSampleRate() ||
        (takePath != nullptr && take.GetSampleRate() != mix.GetSampleRate())) {
        std::fprintf(stderr, "fv_wavcheck: the files have different rates\n");
        return 1;
    }
    // Keeps the subtraction below from wrapping round, since the counts are unsigned, and makes
    // sure at least one sample is left to search.
    if (skip >= mix.GetSampleCount()) {
        std::fprintf(stderr, "fv_wavcheck: the mix ends before frame %zu\n", skip);
        return 1;
    }
    const MixParts parts =
        FindMixParts(mix.GetSamples() + skip, mix.GetSampleCount() - skip, song.GetSamples(),
                     song.GetSampleCount(), takePath != nullptr ? take.GetSamples() : nullptr,
                     take.GetSampleCount(), mix.GetSampleRate());
    // The time counts from the skipped frame and not from the start of the file. With a skip of
    // 48000 at 48000 Hz, a song at 0.500 s lies 1.5 s into the recording.
    std::printf("song: %s at %.3f s, match %.2f\n", parts.songFound ? "found" : "not found",
                parts.songLagSeconds, parts.songMatch);
    // Without a take the song alone decides the exit code; with one, both have to be found.
    if (takePath == nullptr) return parts.songFound ? 0 : 1;
    std::printf("instrument: %s %.3f s behind, match %.2f (with the song %.2f), level %.1f dBFS\n",
                parts.takeFound ? "found" : "not found", parts.takeLagSeconds, parts.takeMatch,
                parts.songEnvelopeMatch, parts.restLevelDb);
    return parts.songFound && parts.takeFound ? 0 : 1;
}

int main(int argc, char** argv) {
    size_t skip = 1024;
    size_t frames = 16384;
    const char* path = nullptr;
    const char* dryPath = nullptr;
    const char* songPath = nullptr;
    const char* takePath = nullptr;
    // Tells a given --skip from the default of 1024. That default suits the tone window, while a
    // mix is searched from its first frame unless the user says otherwise.
    bool skipGiven = false;
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool isSkip = std::strcmp(arg, "--skip") == 0;
        // Null when the arguments end here or the next one looks like an option, so "--song --take
        // x" is refused instead of taking "--take" as a file name.
        const char* next = i + 1 < argc && !toolcli::LooksLikeOption(argv[i + 1]) ? argv[i + 1] : nullptr;
        if (isSkip || std::strcmp(arg, "--frames") == 0) {
            if (!ParseCount(next, isSkip ? skip : frames))
                return toolcli::BadValue(kTool, arg, next, "a frame count from 0 to 4294967295");
            skipGiven = skipGiven || isSkip;
            ++i;
        } else if (std::strcmp(arg, "--against") == 0 || std::strcmp(arg, "--song") == 0 ||
                   std::strcmp(arg, "--take") == 0) {
            // The three options differ in their third character, 'a', 's' or 't', and the line
            // below picks the variable by it. Another option in this branch would need a letter of
            // its own.
            if (next == nullptr) return toolcli::BadValue(kTool, arg, nullptr, "a WAV file");
            (arg[2] == 'a' ? dryPath : arg[2] == 's' ? songPath : takePath) = next;
            ++i;
        } else if (toolcli::LooksLikeOption(arg)) {
            return toolcli::UsageError(kTool, std::string("unknown option ") + arg);
        } else if (path != nullptr) {
            return toolcli::UsageError(kTool, std::string("one file only (got ") + arg + ")");
        } else {
            path = arg;
        }
    }
    if (path == nullptr) return toolcli::UsageError(kTool, "name the WAV file to check");
    if (takePath != nullptr && songPath == nullptr)
        return toolcli::UsageError(kTool, "--take needs --song");
    if (songPath != nullptr) return CheckMix(path, songPath, takePath, skipGiven ? skip : 0);
    WavFile wav;
    std::string reason;
    if (!toolcli::LoadInputWav(path, wav, &reason)) return toolcli::Failed(kTool, path, reason);
    const float* samples = wav.GetSamples();
    const size_t count = wav.GetSampleCount();
    const size_t start = FirstSound(samples, count);
    // Covers a file without frames too, where both are 0. Silence counts as a failed check.
    if (start == count) {
        std::printf("silent: %zu frames\n", count);
        return 1;
    }
    const size_t from = start + skip;
    const size_t to = from + frames < count ? from + frames : count;
    // A crossing needs two neighbouring samples, so a shorter window is refused. The test also
    // catches a start past the end of the file, where the window's end is smaller than its start.
    if (from + 2 > to) {
        std::fprintf(stderr, "fv_wavcheck: the sound ends before the window\n");
        return 1;
    }
    // A negative value means that no crossing has been seen yet; real positions are never below 0.
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) {
        sum += double(samples[i]) * samples[i];
        // The first sample is passed over because the one before it lies outside the window. With
        // -1, 0, 1 the step from -1 to 0 counts and the step from 0 to 1 does not, so a zero on
        // the way up is counted once.
        if (i == from || !(samples[i - 1] < 0.0f && samples[i] >= 0.0f)) continue;
        // Placed between the two samples, so the count is not rounded to whole frames.
        const double at = static_cast<double>(i - 1) +
                          samples[i - 1] / static_cast<double>(samples[i - 1] - samples[i]);
        // With -0.25 at frame 99 and 0.75 at frame 100, the crossing lies at 99 + 0.25 = 99.25.
        if (first < 0.0) first = at;
        last = at;
        ++crossings;
    }
    // Crossings enclose one period fewer than their number. At 48000 Hz, 101 of them over 10909.09
    // frames make 100 periods, or 440 Hz. Fewer than two enclose none and give 0.
    const double hertz =
        crossings < 2 ? 0.0 : (crossings - 1) * wav.GetSampleRate() / (last - first);
    std::printf("start: frame %zu\n", start);
    std::printf("frequency: %.2f Hz\n", hertz);
    // The mean square goes straight into 10 log10, which equals 20 log10 of the RMS, so no root is
    // taken. A mean square of 0.01 is an RMS of 0.1, or -20 dBFS.
    std::printf("level: %.2f dBFS\n", 10.0 * std::log10(sum / static_cast<double>(to - from)));
    // The figures above are printed in either case, but without --against they decide nothing: a
    // file with enough sound exits with 0 whatever its pitch or level.
    return dryPath != nullptr ? CompareWithDry(wav, dryPath, skip, frames) : 0;
}
