// The baseball music's marker clock.
#include "game/minigames/baseball/BaseballMarkers.h"

#include <atomic>

#include "game/minigames/baseball/BaseballGame.h"

namespace {

// Written by the sound engine's thread (armed) and the main thread (all).
std::atomic<bool> s_listening{false};
std::atomic<bool> s_beatArmed{false};
std::atomic<float> s_beatTimer{0.0f};

constexpr int32_t kMarkerCallback = 4;

}  // namespace

void TQBaseballMusicMarkerCallback(int32_t kind) {
    if (!s_listening.load()) return;
    // Only kMarkerCallback can arm a beat; a callback of another kind clears one that is still
    // waiting.
    if (kind != kMarkerCallback) {
        s_beatArmed.store(false);
        return;
    }
    // A marker counts only once the timer has gone below zero; at 0.5, or at the 0.0 that
    // StartListening sets, it passes without effect.
    if (s_beatTimer.load() < 0.0f) s_beatArmed.store(true);
}

namespace baseball_markers {

void StartListening() {
    s_beatArmed.store(false);
    s_beatTimer.store(0.0f);
    // Raised last, so a callback that gets through finds the flag and the timer already reset.
    s_listening.store(true);
}

void StopListening() {
    s_listening.store(false);
    s_beatArmed.store(false);
}

void SetBeatTimer(float seconds) {
    s_beatTimer.store(seconds);
}
float GetBeatTimer() {
    return s_beatTimer.load();
}
bool IsArmed() {
    return s_beatArmed.load();
}
void Disarm() {
    s_beatArmed.store(false);
}

}  // namespace baseball_markers
