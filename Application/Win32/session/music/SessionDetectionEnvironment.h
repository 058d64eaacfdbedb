// Note detection's view of a running session: each host's input id comes
// from the players' input-code table, so a player's code finds the host of
// the slot that holds it; the game time and whether a game exists are what
// the session published for its frame. The rest answers as stand-alone
// until the audio, tone and profile services exist.
//
// Clock anchors place each host's input on the game's time line, so a frame
// carries the time its sound was played. A live capture is anchored every
// frame: the samples that have arrived were played the input latency ago,
// by a player who heard the song the output latency after it was mixed,
// and the machine's own offset (what the reports miss) comes off too.
// A feeder that knows which game time its samples belong to (a file fed on
// the song's grid) anchors its host itself, and the frame leaves that host
// alone.
//
// One process-wide instance (Get), installed by the music service for its
// lifetime. Threads: the detection threads read the game time, the game
// flag and the anchors (atomics); input ids are asked by the main thread
// (host lookups by code and host starts), which alone changes the table.
#pragma once

#include <atomic>

#include "game/notedetect/DetectionEnvironment.h"

class TQSessionDetectionEnvironment : public StandaloneDetectionEnvironment {
public:
    static constexpr int32_t kAnchoredHosts = 4;

    static TQSessionDetectionEnvironment& Get();
    TQSessionDetectionEnvironment();

    // Main thread, once per frame of the session: the game time, and the
    // anchors of the running live hosts.
    void PublishFrame(float gameTime, bool hasCurrentGame);
    // Main thread: the sound engine's output latency now (seconds), set
    // before each PublishFrame, and the machine's offset from the settings
    // (seconds, positive when the player's signal comes later still).
    void SetOutputLatency(double seconds) { m_outputLatency = seconds; }
    void SetLatencyOffset(double seconds) { m_latencyOffset = seconds; }
    double GetOutputLatency() const { return m_outputLatency; }
    double GetLatencyOffset() const { return m_latencyOffset; }
    // Main thread: the host's input heard at inputTime was played at
    // gameTime, and stays so; a fed host keeps its anchor until released.
    void AnchorFedHost(int32_t hostIndex, double inputTime, double gameTime);
    void ReleaseHost(int32_t hostIndex);

    float GetGameTime() override { return m_gameTime.load(std::memory_order_relaxed); }
    double GetSoundTime(int32_t hostIndex, double inputTime) override;
    bool HasCurrentGame() override { return m_hasCurrentGame.load(std::memory_order_relaxed); }
    // The code of capture slot hostIndex (5 without a session's inputs).
    int32_t GetInputId(int32_t hostIndex) override;
    // Main thread (a host's start): the session's audio service's global
    // value (the players' calibrated noise floors), and the tone manager's
    // multiplayer mode (1 on).
    bool GetGlobalRTPC(const char* name, float& value) override;
    int32_t GetToneMultiplayerSetting() override;

private:
    std::atomic<float> m_gameTime{0.0f};
    std::atomic<bool> m_hasCurrentGame{false};
    // Game time minus input time, per host; NaN without an anchor.
    std::atomic<double> m_offsets[kAnchoredHosts];
    bool m_fed[kAnchoredHosts] = {};  // main thread
    double m_outputLatency = 0.0;     // main thread
    double m_latencyOffset = 0.0;     // main thread
    // The latency last logged per host (main thread).
    double m_loggedLatency[kAnchoredHosts] = {-1.0, -1.0, -1.0, -1.0};
};
