// links: play notedetect audioinput guitarsynth
// The benchmarker game's job over a synthesised three-minute take (a note
// every half second, every fourth a strummed chord): loading the cues and
// the recording, the block-by-block analysis and the judging, all on the
// calling thread. audio_per_wall is the seconds of recording one core gets
// through per second; the job is meant to run at least a hundred times
// faster than the take lasts.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "audio/input/BufferCapture.h"
#include "audio/input/SoundInputMgr.h"
#include "game/notedetect/BenchmarkRecording.h"
#include "game/notedetect/DetectionEnvironment.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/play/Benchmarker.h"
#include "audio/input/synth/GuitarSynth.h"

namespace {

constexpr double kTakeSeconds = 180.0;

// The session's part: a calibrated noise floor for input 0.
class BenchEnvironment : public StandaloneDetectionEnvironment {
public:
    int32_t GetInputId(int32_t hostIndex) override { return hostIndex == 0 ? 0 : 5; }
    bool GetGlobalRTPC(const char*, float& value) override {
        value = -60.0f;
        return true;
    }
};

// The take's two files in a folder of its own, removed afterwards.
class TakeFolder {
public:
    TakeFolder() {
        char pattern[] = "/tmp/fv_bench_XXXXXX";
        if (mkdtemp(pattern) != nullptr) m_path = pattern;
        GuitarSynth synth;
        Signal signal;
        synth.EnsureLength(signal, kTakeSeconds);
        TQCuedNoteList cues;
        const int32_t chord[6] = {-1, 45, 52, 57, 61, 64};
        for (double t = 0.5; t + 1.0 < kTakeSeconds; t += 0.5) {
            const size_t index = cues.size();
            TQCuedNote cue;
            cue.note = 40 + int32_t(index * 7 % 24);
            if (index % 4 == 3) {
                cue.note = 45;
                PluckOptions pluck;
                pluck.duration = 0.45f;
                synth.Strum(signal, t, chord, 6, true, 0.012f, pluck);
            } else {
                PluckOptions pluck;
                pluck.duration = 0.45f;
                synth.Pluck(signal, t, float(cue.note), pluck);
            }
            cue.cueTime = cue.clockTime = cue.microphoneTime = t;
            cue.wasHit = 1;
            cues.push_back(cue);
        }
        WriteRecordedSongData(cues, "take", (m_path + "/take.xml").c_str());
        if (std::FILE* file = std::fopen((m_path + "/take.raw").c_str(), "wb")) {
            std::fwrite(signal.data(), sizeof(float), signal.size(), file);
            std::fclose(file);
        }
    }
    ~TakeFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

void BenchmarkTake(benchmark::State& state) {
    BenchEnvironment environment;
    SetDetectionEnvironment(&environment);
    // A capture object in the slot, so the peak step runs as it does live.
    SoundInputMgr::GetInstance().SetSlotCapture(0, new BufferCapture());
    const TakeFolder take;
    {
        TQNoteDetectionHost host(0);
        host.Init();
        host.Start(1);
        host.Stop();
        TQBenchmarker job;
        job.SetFolder((take.Path() + "/").c_str());
        job.SetHost(&host);
        double wall = 0.0;
        int64_t runs = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            job.Run("take");
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++runs;
        }
        if (job.GetStatus() != kBenchmarkDone) {
            state.SkipWithError(job.GetMessage().c_str());
        } else {
            state.counters["audio_per_wall"] = wall > 0.0 ? kTakeSeconds * double(runs) / wall : 0.0;
            state.counters["percent_played"] = job.GetPercentPlayed();
        }
    }
    SoundInputMgr::GetInstance().SetSlotCapture(0, nullptr);
    SetDetectionEnvironment(nullptr);
}

}  // namespace

BENCHMARK(BenchmarkTake)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
