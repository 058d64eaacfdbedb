// links: audioengine
// The pitch stage's resampler on a 20 Hz - 20 kHz sine sweep at 44.1 kHz
// played at 48 kHz, at 0, +1200 and -1200 cents, beside libsamplerate's
// linear converter (the same method) and its fastest sinc converter when the
// library is present. items_per_second counts output frames; snr_db compares
// the output with the sweep evaluated at the output's exact instants.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "RatioReporter.h"
#include "audio/engine/core/PitchResampler.h"

#if defined(FV_HAVE_SAMPLERATE)
#include <samplerate.h>
#endif

namespace {

constexpr double kSourceRate = 44100.0;
constexpr double kOutputRate = 48000.0;
constexpr double kSeconds = 2.0;
// The benchmarks' range argument indexes this table, and it ends up in the names that main pairs
// up ("/1" is +1200 cents), so reordering it changes what each name measures.
constexpr float kCents[] = {0.0f, 1200.0f, -1200.0f};

// Logarithmic sweep: its phase at t seconds.
double SweepAt(double t) {
    const double f0 = 20.0, f1 = 20000.0;
    const double k = std::log(f1 / f0) / kSeconds;
    // The frequency at t is f0 * exp(k * t), and its integral from 0 gives this phase. At t = 2 s
    // the exponential reaches 1000, so the sweep ends at 20 kHz.
    return 0.5 * std::sin(2.0 * M_PI * f0 * (std::exp(k * t) - 1.0) / k);
}

const std::vector<float>& Sweep() {
    // Built on the first call and then shared by every run: 88200 samples.
    static const std::vector<float> sweep = [] {
        std::vector<float> samples(static_cast<size_t>(kSourceRate * kSeconds));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(SweepAt(i / kSourceRate));
        return samples;
    }();
    return sweep;
}

// Best SNR over small alignments, so that each converter's own delay does
// not count as noise; the ends are left out.
double SnrDb(const std::vector<float>& output, double inputFramesPerOutput) {
    double best = -1000.0;
    // The delay is in input frames: nine tries from -2 to 2 in half-frame steps, of which the
    // highest SNR counts.
    for (double delay = -2.0; delay <= 2.0; delay += 0.5) {
        double signal = 0.0, noise = 0.0;
        // Written as n + 64 because size() - 64 would wrap around for an output shorter than 64
        // frames.
        for (size_t n = 64; n + 64 < output.size(); ++n) {
            // Output frame n lies n * inputFramesPerOutput input frames into the sweep. With
            // 0.91875 (44100 / 48000), frame 480 falls on input frame 441, which is 0.01 s.
            const double t = (n * inputFramesPerOutput + delay) / kSourceRate;
            if (t < 0.01 || t > kSeconds - 0.01) continue;
            const double reference = SweepAt(t);
            signal += reference * reference;
            noise += (output[n] - reference) * (output[n] - reference);
        }
        // Guards the division. If no frame was compared, the result stays at -1000.
        if (noise > 0.0) best = std::max(best, 10.0 * std::log10(signal / noise));
    }
    return best;
}

std::vector<float> RunOurs(float cents, double& inputPerOutput) {
    CAuPitchResampler resampler;
    AuAudioFormat format;
    AuSampleFormat(format, 44100, 0x4, 32, 4, AU_FLOAT, AU_NONINTERLEAVED);
    (void)resampler.Init(format, 48000);
    resampler.SetPitch(cents);
    // Read after SetPitch so that it includes the pitch; 65536 stands for one input frame per
    // output frame. Taking the resampler's own step keeps SnrDb's reference on the positions
    // really stepped through.
    inputPerOutput = resampler.currentStep / 65536.0;
    resampler.framesWanted = 256;
    const std::vector<float>& sweep = Sweep();
    std::vector<float> output;
    output.reserve(static_cast<size_t>(sweep.size() / inputPerOutput) + 512);
    std::vector<float> outStorage(256);
    AuMixBuffer out;
    out.data = outStorage.data();
    out.channelMask = 0x4;
    out.maxFrames = 256;
    for (size_t first = 0; first < sweep.size(); first += 1024) {
        AuMixBuffer in;
        // The sweep is lent without a copy and later runs read it again, so it must not be written
        // through this pointer.
        in.data = const_cast<float*>(sweep.data() + first);
        in.channelMask = 0x4;
        in.maxFrames = 1024;
        // The last block is short: 86 full blocks cover 88064 samples, leaving 136.
        in.validFrames = static_cast<uint16_t>(std::min<size_t>(1024, sweep.size() - first));
        // Ends only when Execute has brought validFrames down to 0. One input block can fill
        // several output blocks: at -1200 cents, 1024 frames give about 2229, or more than eight
        // blocks of 256.
        while (in.validFrames > 0) {
            if (resampler.Execute(in, out) == AU_DataReady) {
                output.insert(output.end(), outStorage.begin(),
                              outStorage.begin() + out.validFrames);
                // Reset only after a full block has been copied out, so a partly filled one
                // carries over into the next input block.
                resampler.outputOffset = 0;
            }
        }
    }
    return output;
}

void BM_PitchResampler(benchmark::State& state) {
    const float cents = kCents[state.range(0)];
    double inputPerOutput = 1.0;
    size_t frames = 0;
    for (auto _ : state) {
        std::vector<float> output = RunOurs(cents, inputPerOutput);
        frames += output.size();
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    // A separate run after the timed loop, so the SNR work does not count towards the time.
    state.counters["snr_db"] = SnrDb(RunOurs(cents, inputPerOutput), inputPerOutput);
}
BENCHMARK(BM_PitchResampler)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#if defined(FV_HAVE_SAMPLERATE)
std::vector<float> RunSrc(int converter, float cents) {
    // Output frames per input frame, the inverse of RunOurs' step: about 1.088 at 0 cents, and
    // half that at +1200, since raising the pitch an octave halves the length.
    const double ratio = kOutputRate / kSourceRate / std::exp2(cents / 1200.0);
    const std::vector<float>& sweep = Sweep();
    std::vector<float> output(static_cast<size_t>(sweep.size() * ratio) + 512);
    int error = 0;
    SRC_STATE* src = src_new(converter, 1, &error);
    SRC_DATA data{};
    data.src_ratio = ratio;
    size_t produced = 0;
    for (size_t first = 0; first < sweep.size(); first += 1024) {
        data.data_in = sweep.data() + first;
        data.input_frames = static_cast<long>(std::min<size_t>(1024, sweep.size() - first));
        data.data_out = output.data() + produced;
        data.output_frames = static_cast<long>(output.size() - produced);
        // True only for the block starting at 88064, telling the library that no more input
        // follows.
        data.end_of_input = first + 1024 >= sweep.size();
        src_process(src, &data);
        produced += static_cast<size_t>(data.output_frames_gen);
    }
    src_delete(src);
    output.resize(produced);
    return output;
}

void RunSrcBenchmark(benchmark::State& state, int converter) {
    const float cents = kCents[state.range(0)];
    size_t frames = 0;
    for (auto _ : state) {
        std::vector<float> output = RunSrc(converter, cents);
        frames += output.size();
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    // The reciprocal of RunSrc's ratio, as SnrDb expects input frames per output frame.
    const double inputPerOutput = kSourceRate / kOutputRate * std::exp2(cents / 1200.0);
    state.counters["snr_db"] = SnrDb(RunSrc(converter, cents), inputPerOutput);
}

void BM_SrcLinear(benchmark::State& state) {
    RunSrcBenchmark(state, SRC_LINEAR);
}
void BM_SrcSincFastest(benchmark::State& state) {
    RunSrcBenchmark(state, SRC_SINC_FASTEST);
}
BENCHMARK(BM_SrcLinear)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrcSincFastest)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    // Each pitch setting is paired with the linear converter at the same setting; the sinc
    // converter is reported but not held to a ratio.
    return bench::RunWithRatios(argc, argv,
                                {{"BM_PitchResampler/0", "BM_SrcLinear/0", 1.0},
                                 {"BM_PitchResampler/1", "BM_SrcLinear/1", 1.0},
                                 {"BM_PitchResampler/2", "BM_SrcLinear/2", 1.0}});
}
