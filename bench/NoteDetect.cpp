// links: notedetect audioinput guitarsynth
// Analysis time of one block (detector and matcher) for guitar and bass,
// against the real-time budget of one hop: realtime_ratio is the share of
// one core a host needs (times_realtime its inverse), five_hosts the share
// all five need. The precision
// tuner's 8192-sample analysis against the 171 ms of input it covers. With
// a log recording, the block time should not change: the recording thread
// writes, the detection thread only fills a ring. A passage of sixteenths
// over ringing strings with the attacks of rising pitches against the same
// frames stamped by the onset distance alone (the rule runs every hop for
// every input; goal: at most 1.1 times the time, a rate ratio of 0.91).
// The passage's two rows run in 21 alternating rounds of 0.05 s with a
// paired ratio: run once each, one after the other, they meet the shared
// machine at different moments.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "RatioReporter.h"
#include "audio/input/BufferCapture.h"
#include "audio/input/SoundInputMgr.h"
#include "game/notedetect/ChordTests.h"
#include "game/notedetect/DetectionEnvironment.h"
#include "game/notedetect/DetectionRecorder.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMapping.h"
#include "game/notedetect/PrecisionTuner.h"
#include "audio/input/synth/Presets.h"

namespace {

// The session's part: a calibrated noise floor for input 0.
// Recordings go to a temporary folder that goes with the environment.
class BenchEnvironment : public StandaloneDetectionEnvironment {
public:
    BenchEnvironment() {
        char pattern[] = "/tmp/fv_bench_XXXXXX";
        if (mkdtemp(pattern) != nullptr) m_folder = pattern;
    }
    ~BenchEnvironment() override {
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    int32_t GetInputId(int32_t hostIndex) override { return hostIndex == 0 ? 0 : 5; }
    bool GetGlobalRTPC(const char*, float& value) override {
        value = -60.0f;
        return true;
    }
    void GetSongName(char* out, size_t capacity) override {
        std::snprintf(out, capacity, "Bench");
    }
    void GetBenchmarkBaseFolder(char* out, size_t capacity) override {
        std::snprintf(out, capacity, "%s/", m_folder.c_str());
    }

private:
    std::string m_folder;
};

// Sixteenths at 120 bpm over the strings, each ringing on until its string
// is struck again.
Signal RingingSixteenths() {
    GuitarSynth synth;
    Signal signal;
    const int32_t strings[] = {0, 3, 1, 4, 2, 5, 1, 3, 0, 4, 2, 5, 3, 1, 4, 0};
    const int32_t frets[] = {3, 2, 7, 1, 5, 3, 2, 4, 7, 3, 0, 1, 5, 3, 2, 5};
    for (int32_t i = 0; i < 16; ++i) {
        int32_t next = i + 1;
        while (next < 16 && strings[next] != strings[i]) ++next;
        PluckOptions options;
        options.duration = 0.125f * float(next - i);
        synth.Pluck(signal, 0.25 + 0.125 * i, float(GuitarSynth::kGuitarOpen[strings[i]] + frets[i]),
                    options);
    }
    synth.EnsureLength(signal, 2.5);
    return signal;
}

void AnalyseBlocks(benchmark::State& state, int32_t mode, const char* preset,
                   bool recording = false, bool risingPitchAttacks = true) {
    BenchEnvironment environment;
    SetDetectionEnvironment(&environment);
    // A capture object in the slot, so the peak step runs as it does live.
    SoundInputMgr::GetInstance().SetSlotCapture(0, new BufferCapture());
    Signal signal;
    bool bass = false;
    if (preset != nullptr)
        MakePreset(preset, signal, bass);
    else
        signal = RingingSixteenths();
    {
        TQNoteDetectionHost host(0);
        host.Init();
        host.Start(mode);
        host.Stop();
        host.GetDetector()->SetRisingPitchAttacks(risingPitchAttacks);
        if (recording) {
            host.SetRecordingAllowed(true);
            host.EnsureRecorder();
            host.StartLog();
        }
        const int32_t hop = host.GetHop();
        const size_t blocks = signal.size() / size_t(hop);
        size_t block = 0;
        double inputTime = 0.0;
        const auto begin = std::chrono::steady_clock::now();
        for (auto _ : state) {
            inputTime += double(hop) / host.GetSampleRate();
            host.SetInputTime(inputTime);
            host.ProcessBlock(signal.data() + block * size_t(hop), hop);
            block = (block + 1) % blocks;
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const double audio = double(state.iterations()) * hop / host.GetSampleRate();
        const double ratio = audio > 0.0 ? elapsed / audio : 0.0;
        state.counters["realtime_ratio"] = ratio;
        state.counters["five_hosts"] = 5.0 * ratio;
        // How many times faster than the input arrives: the figure the
        // one-host goal is stated in.
        state.counters["times_realtime"] = ratio > 0.0 ? 1.0 / ratio : 0.0;
        state.SetItemsProcessed(state.iterations());
        if (recording) {
            state.counters["dropped"] = double(host.GetRecorder()->GetDroppedFrames());
            host.StopLog();
        }
    }
    SoundInputMgr::GetInstance().SetSlotCapture(0, nullptr);
    SetDetectionEnvironment(nullptr);
}

void GuitarBlock(benchmark::State& state) {
    AnalyseBlocks(state, kInstrumentGuitar, "riff");
}
void GuitarRingingBlock(benchmark::State& state) {
    AnalyseBlocks(state, kInstrumentGuitar, nullptr);
}
void GuitarRingingBlockToday(benchmark::State& state) {
    AnalyseBlocks(state, kInstrumentGuitar, nullptr, false, false);
}
void GuitarChordBlock(benchmark::State& state) {
    AnalyseBlocks(state, kInstrumentGuitar, "chord-e");
}
// The same blocks with a log recording: the recording thread writes to the
// benchmark folder (below the working folder) while the blocks run.
void GuitarBlockRecording(benchmark::State& state) {
    AnalyseBlocks(state, kInstrumentGuitar, "riff", true);
}
void BassBlock(benchmark::State& state) {
    AnalyseBlocks(state, kInstrumentBass, "bass-riff");
}

void TunerAnalysis(benchmark::State& state) {
    BenchEnvironment environment;
    SetDetectionEnvironment(&environment);
    Signal signal;
    bool bass = false;
    MakePreset("sustain", signal, bass);
    {
        TQNoteDetectionHost host(0);
        host.Init();
        host.SetTunerFeed(true);
        TQPrecisionTuner& tuner = *host.GetTuner();
        const size_t size = size_t(TQPrecisionTuner::kFedSize);
        const size_t pieces = signal.size() / size;
        size_t piece = 0;
        const auto begin = std::chrono::steady_clock::now();
        for (auto _ : state) {
            tov::ScopedLock guard(tuner.GetLock());
            std::copy(signal.data() + piece * size, signal.data() + (piece + 1) * size,
                      tuner.GetInput());
            tuner.Analyse();
            benchmark::DoNotOptimize(tuner.GetPitch());
            piece = (piece + 1) % pieces;
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const double audio = double(state.iterations()) * double(size) / host.GetSampleRate();
        state.counters["realtime_ratio"] = audio > 0.0 ? elapsed / audio : 0.0;
    }
    SetDetectionEnvironment(nullptr);
}

// The judge's chord query, asked every frame for every chord in the window:
// a G chord over the strings of the chord before still ringing (the frame's
// chord peaks full), today's walk against the walk that also knows the
// notes played before (three chords' worth, 18 notes).
void ChordQuery(benchmark::State& state, bool withRinging) {
    BenchEnvironment environment;
    SetDetectionEnvironment(&environment);
    SoundInputMgr::GetInstance().SetSlotCapture(0, new BufferCapture());
    Signal signal;
    bool bass = false;
    MakePreset("chord-e", signal, bass);
    {
        TQNoteDetectionHost host(0);
        host.Init();
        host.Start(kInstrumentGuitar);
        host.Stop();
        const int32_t hop = host.GetHop();
        double inputTime = 0.0;
        // Up to the middle of the strum, where its peaks stand.
        for (size_t block = 0; block < 12; ++block) {
            inputTime += double(hop) / host.GetSampleRate();
            host.SetInputTime(inputTime);
            host.ProcessBlock(signal.data() + block * size_t(hop), hop);
        }
        TQNoteDetector& detector = *host.GetDetector();
        const int32_t chord[6] = {40, 47, 52, 56, 59, 64};
        TQRingingNotes ringing;
        for (int32_t note : {43, 47, 50, 55, 59, 67, 45, 52, 57, 60, 64, 41, 48, 53, 62, 65, 69, 71})
            ringing.Add(note);
        int32_t passed = 0;
        for (auto _ : state) {
            bool anyNote = false;
            passed += TQNoteDetector::MatchChord(detector, chord, 6, kChordPeakEnergy, anyNote,
                                                 withRinging ? &ringing : nullptr)
                          ? 1
                          : 0;
            benchmark::DoNotOptimize(passed);
        }
        state.counters["chord_peaks"] = detector.CopyCurrentFrame().chordPeakCount;
        state.SetItemsProcessed(state.iterations());
    }
    SoundInputMgr::GetInstance().SetSlotCapture(0, nullptr);
    SetDetectionEnvironment(nullptr);
}
void ChordQueryToday(benchmark::State& state) {
    ChordQuery(state, false);
}
void ChordQueryWithRingingNotes(benchmark::State& state) {
    ChordQuery(state, true);
}

BENCHMARK(GuitarBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChordQueryToday)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChordQueryWithRingingNotes)->Unit(benchmark::kMicrosecond);
BENCHMARK(GuitarBlockRecording)->Unit(benchmark::kMicrosecond);
BENCHMARK(GuitarChordBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BassBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(TunerAnalysis)->Unit(benchmark::kMicrosecond);

}  // namespace

// Each round's least time a row (see the top).
constexpr double kRoundTime = 0.05;

int main(int argc, char** argv) {
    // The passage's two rows in alternating short rounds (see the top).
    return bench::RunWithRatios(
        argc, argv,
        {bench::PairedRounds({"GuitarRingingBlock", GuitarRingingBlock},
                             {"GuitarRingingBlockToday", GuitarRingingBlockToday}, 0.91, 21,
                             kRoundTime, benchmark::kMicrosecond)});
}
