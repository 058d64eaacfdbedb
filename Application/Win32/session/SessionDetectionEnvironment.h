// Note detection's view of a running session: each host's input id comes
// from the players' input-code table, so a player's code finds the host of
// the slot that holds it; the game time and whether a game exists are what
// the session published for its frame. The rest answers as stand-alone
// until the audio, tone and profile services exist.
//
// One process-wide instance (Get), installed by the music service for its
// lifetime. Threads: the detection threads read the game time and the game
// flag (atomics); input ids are asked by the main thread (host lookups by
// code and host starts), which alone changes the table.
#pragma once

#include <atomic>

#include "game/notedetect/DetectionEnvironment.h"

class TQSessionDetectionEnvironment : public StandaloneDetectionEnvironment {
public:
    static TQSessionDetectionEnvironment& Get();

    // Main thread, once per frame of the session.
    void PublishFrame(float gameTime, bool hasCurrentGame);

    float GetGameTime() override { return m_gameTime.load(std::memory_order_relaxed); }
    bool HasCurrentGame() override { return m_hasCurrentGame.load(std::memory_order_relaxed); }
    // The code of capture slot hostIndex (5 without a session's inputs).
    int32_t GetInputId(int32_t hostIndex) override;

private:
    std::atomic<float> m_gameTime{0.0f};
    std::atomic<bool> m_hasCurrentGame{false};
};
