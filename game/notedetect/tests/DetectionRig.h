// Test support: an environment double with a clock the test steps, and a rig
// that runs a signal through one host block by block on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio/input/BufferCapture.h"
#include "audio/input/SoundInputMgr.h"
#include "game/notedetect/DetectionEnvironment.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMatcher.h"
#include "audio/input/synth/GuitarSynth.h"

// One analysis hop of 2048 samples at 48 kHz.
inline constexpr double kHopSeconds = 2048.0 / 48000.0;

// The analysis block that holds the given time of the signal.
inline size_t BlockOf(double seconds) {
    return size_t(seconds / kHopSeconds);
}

// Waits for another thread to get somewhere; the limit only keeps a broken
// build from hanging.
template <typename Condition>
inline bool WaitUntil(Condition condition) {
    for (int i = 0; i < 60000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

class FakeEnvironment : public IDetectionEnvironment {
public:
    float GetGameTime() override { return gameTime.load(); }
    // With inputClock set, a host's input is on the game's time line as it
    // stands (an anchored session with no latency).
    double GetSoundTime(int32_t hostIndex, double inputTime) override {
        return inputClock.load() ? inputTime : IDetectionEnvironment::GetSoundTime(hostIndex, inputTime);
    }
    double GetMasterTime() override { return masterTime.load(); }
    // A wait on the master clock steps it: a calibration's 50 s take
    // milliseconds. The hook runs on the waiting thread after each step.
    void Sleep(int32_t milliseconds) override {
        masterTime.store(masterTime.load() + milliseconds / 1000.0);
        if (onSleep) onSleep();
        std::this_thread::yield();
    }
    bool HasCurrentGame() override { return hasGame; }
    bool IsCurrentGameMinigame() override { return minigame; }
    int32_t GetInputId(int32_t hostIndex) override {
        return hostIndex >= 0 && hostIndex < 4 ? inputIds[hostIndex] : 5;
    }
    bool GetGlobalRTPC(const char* name, float& value) override {
        auto found = parameters.find(name);
        if (found == parameters.end()) return false;
        value = found->second;
        return true;
    }
    int32_t GetToneMultiplayerSetting() override { return multiplayer; }
    int32_t GetPlayerArrangementKind(int32_t player) override {
        return player >= 0 && player < 4 ? playerKinds[player] : 1;
    }
    void GetSongName(char* out, size_t capacity) override {
        std::snprintf(out, capacity, "%s", songName.c_str());
    }
    void GetBenchmarkBaseFolder(char* out, size_t capacity) override {
        std::snprintf(out, capacity, "%s", benchmarkBase.c_str());
    }
    void GetLocalTime(std::tm& out) override { out = localTime; }
    void GetPlayerSetting(int32_t player, const char* name, bool& value) override {
        if (std::strcmp(name, "GuitarSimulated") == 0 && player >= 0 && player < 4 &&
            guitarSimulated[player] >= 0)
            value = guitarSimulated[player] != 0;
    }

    std::function<void()> onSleep;
    std::string songName;
    std::string benchmarkBase;
    std::tm localTime = [] {
        std::tm time{};
        time.tm_year = 124;  // 2024-03-05 06:07:08
        time.tm_mon = 2;
        time.tm_mday = 5;
        time.tm_hour = 6;
        time.tm_min = 7;
        time.tm_sec = 8;
        return time;
    }();
    // Stepped by the test while detection threads read them.
    std::atomic<float> gameTime{0.0f};
    std::atomic<double> masterTime{0.0};
    std::atomic<bool> inputClock{false};
    bool hasGame = false;
    bool minigame = false;
    int32_t inputIds[4] = {0, 1, 2, 3};
    std::map<std::string, float> parameters = {{"P1_NoiseFloor", -70.0f},
                                               {"P2_NoiseFloor", -65.0f},
                                               {"Multi_P1_NoiseFloor", -60.0f},
                                               {"Multi_P2_NoiseFloor", -62.0f}};
    int32_t multiplayer = 0;
    int32_t playerKinds[4] = {1, 1, 1, 1};
    int32_t guitarSimulated[4] = {-1, -1, -1, -1};
};

// Installs the environment and a capture object in slot 0 for the test's
// lifetime.
class EnvironmentScope {
public:
    EnvironmentScope() {
        SetDetectionEnvironment(&environment);
        capture = new BufferCapture();
        SoundInputMgr::GetInstance().SetSlotCapture(0, capture);
    }
    ~EnvironmentScope() {
        SoundInputMgr::GetInstance().SetSlotCapture(0, nullptr);
        SetDetectionEnvironment(nullptr);
    }
    FakeEnvironment environment;
    BufferCapture* capture;  // owned by the sound-input manager
};

// One host driven by the test: ProcessBlock per hop, with the input time and
// game time advanced by the hop.
class DetectionRig : public EnvironmentScope {
public:
    explicit DetectionRig(int32_t mode = 1) : host(0) {
        host.Init();
        // A start and stop builds the analysis for the mode and leaves no
        // thread behind; the analysis then runs on the test's thread.
        host.Start(mode);
        host.Stop();
        host.GetDetector()->ResetForStart();
    }

    TQNoteDetector& Detector() { return *host.GetDetector(); }
    TQNoteMatcher& Matcher() { return *host.GetMatcher(); }
    const TQNoteFrame& Frame() { return Detector().GetCurrentFrame(); }

    // Analyses one hop starting at `offset` (zeros past the end).
    void Step(const Signal& signal, size_t offset) {
        std::vector<float> block(TQNoteDetectionHost::kHop, 0.0f);
        for (size_t i = 0; i < block.size() && offset + i < signal.size(); ++i)
            block[i] = signal[offset + i];
        time += double(TQNoteDetectionHost::kHop) / 48000.0;
        host.SetInputTime(time);
        environment.gameTime = float(time);
        host.ProcessBlock(block.data(), TQNoteDetectionHost::kHop);
    }

    // Runs the whole signal, calling visit(blockIndex, frame) after each hop.
    template <typename Visit>
    void Run(const Signal& signal, Visit visit) {
        for (size_t offset = 0, index = 0; offset < signal.size();
             offset += TQNoteDetectionHost::kHop, ++index) {
            Step(signal, offset);
            visit(index, Frame());
        }
    }

    TQNoteDetectionHost host;
    double time = 0.0;
};
