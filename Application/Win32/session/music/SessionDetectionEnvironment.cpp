// The session's answers to note detection.
#include "Application/Win32/session/music/SessionDetectionEnvironment.h"

#include <cmath>
#include <limits>

#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/audio/ToneSystem.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/music/MusicService.h"
#include "audio/input/SoundCapture.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/tone/TQToneManager.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "tov/Log/Log.h"

// Keeps, for each note detection host, the offset that turns its input clock into game time, and
// answers detection's questions with it. PublishFrame renews the offsets of running live hosts
// every frame, while AnchorFedHost pins one until ReleaseHost gives it back. GetSoundTime then
// only adds the stored offset to an input time. Values crossing threads are atomics; the fed flags
// and latencies are plain members for the main thread.
TQSessionDetectionEnvironment& TQSessionDetectionEnvironment::Get() {
    // Lives to the end of the process: detection threads may outlive the
    // session that installed it.
    static TQSessionDetectionEnvironment environment;
    return environment;
}

namespace {

// NaN marks a missing anchor because every finite offset, zero included, is a real one. It never
// compares equal to itself, so readers must test it with std::isnan.
constexpr double kNoAnchor = std::numeric_limits<double>::quiet_NaN();

bool IsHostIndex(int32_t index) {
    return index >= 0 && index < TQSessionDetectionEnvironment::kAnchoredHosts;
}

}  // namespace

TQSessionDetectionEnvironment::TQSessionDetectionEnvironment() {
    // Set before any reader can come, since a zero here would pass for a valid anchor.
    for (std::atomic<double>& offset : m_offsets) offset.store(kNoAnchor);
}

void TQSessionDetectionEnvironment::PublishFrame(float gameTime, bool hasCurrentGame) {
    // Relaxed order is enough for single values, but it ties none of them together: a reader may
    // see the new game time with the previous frame's offset.
    m_gameTime.store(gameTime, std::memory_order_relaxed);
    m_hasCurrentGame.store(hasCurrentGame, std::memory_order_relaxed);
    for (int32_t index = 0; index < kAnchoredHosts; ++index) {
        // Tested before the host is looked up, so a fed host keeps its anchor even while it is not
        // running.
        if (m_fed[index]) continue;
        TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(unsigned(index));
        if (host == nullptr || !host->IsRunning()) {
            // Dropping the anchor of a stopped host keeps its old offset from being applied to a
            // later run's input clock.
            m_offsets[index].store(kNoAnchor, std::memory_order_relaxed);
            continue;
        }
        const SoundCapture* capture = SoundInputMgr::GetInstance().GetSlotDevice(index);
        // The player played to what they heard: the song the output latency
        // behind its mix, their sound the input latency behind its delivery.
        const double inputLatency = capture != nullptr ? capture->GetInputLatency() : 0.0;
        const double latency = inputLatency + m_outputLatency + m_latencyOffset;
        // Logs only when the latency has moved by more than half a millisecond, not every frame.
        // The starting value of -1 lets the first ordinary latency through.
        if (std::fabs(latency - m_loggedLatency[index]) > 0.0005) {
            m_loggedLatency[index] = latency;
            TOV_LOG(tov::kLogLvl0,
                    "audio input: slot %d's sound is placed %.1f ms back on the song's time "
                    "(input %.1f ms, output %.1f ms, LatencyOffsetMs %.1f)",
                    int(index), latency * 1000.0, inputLatency * 1000.0, m_outputLatency * 1000.0,
                    m_latencyOffset * 1000.0);
        }
        // With game time 30.0, input time 12.0 and 0.05 s of latency the offset is 17.95, so
        // GetSoundTime places input time 12.0 at 29.95.
        m_offsets[index].store(double(gameTime) - host->GetInputTime() - latency,
                               std::memory_order_relaxed);
    }
}

void TQSessionDetectionEnvironment::AnchorFedHost(int32_t hostIndex, double inputTime,
                                                  double gameTime) {
    if (!IsHostIndex(hostIndex)) return;
    m_fed[hostIndex] = true;
    m_offsets[hostIndex].store(gameTime - inputTime, std::memory_order_relaxed);
}

void TQSessionDetectionEnvironment::ReleaseHost(int32_t hostIndex) {
    if (!IsHostIndex(hostIndex)) return;
    // The next PublishFrame anchors the host again if it is running; until then it has no anchor.
    m_fed[hostIndex] = false;
    m_offsets[hostIndex].store(kNoAnchor, std::memory_order_relaxed);
}

double TQSessionDetectionEnvironment::GetSoundTime(int32_t hostIndex, double inputTime) {
    const double offset =
        IsHostIndex(hostIndex) ? m_offsets[hostIndex].load(std::memory_order_relaxed) : kNoAnchor;
    // A host without an anchor, or an index out of range, gets the published game time, with no
    // latency taken off.
    return std::isnan(offset) ? double(GetGameTime()) : inputTime + offset;
}

int32_t TQSessionDetectionEnvironment::GetInputId(int32_t hostIndex) {
    return TQGetInputCode(hostIndex);
}

bool TQSessionDetectionEnvironment::GetGlobalRTPC(const char* name, float& value) {
    AudioService* audio = TQMusicService::GetAudioService();
    // When the service or the name is missing, value is left as the caller set it.
    return audio != nullptr && name != nullptr && audio->GetGlobalRTPC(name, value);
}

int32_t TQSessionDetectionEnvironment::GetToneMultiplayerSetting() {
    const TQToneManager* manager = TQToneSystem::FindManager();
    return manager != nullptr && manager->IsMultiplayerMode() ? 1 : 0;
}
