// The replay object: recording and looking up its samples, and handing it
// to the session.
#include "game/play/Replay.h"

#include <cmath>

#include "game/play/PlaySession.h"
#include "tov/Math/ID128.h"

namespace {

// Two note times this close belong to the same note.
constexpr float kSameNoteTolerance = 0.001f;
// A technique sample of the same note closer than this to the last one adds
// nothing worth keeping.
constexpr float kTechniqueSampleSpacing = 0.1f;

bool SameNote(float a, float b) {
    return std::fabs(a - b) <= kSameNoteTolerance;
}

}  // namespace

void TQReplay::BeginRecording() {
    m_recording = true;
    m_noteRecords.clear();
}

void TQReplay::AddTechniqueSample(const TQReplayTechniqueSample& sample, float songTime) {
    if (!m_techniqueSamples.empty()) {
        const TQReplayTechniqueSample& last = m_techniqueSamples.back();
        if (SameNote(last.noteTime, sample.noteTime) &&
            songTime - last.songTime < kTechniqueSampleSpacing) {
            return;
        }
    }
    TQReplayTechniqueSample stamped = sample;
    stamped.songTime = songTime;
    m_techniqueSamples.push_back(stamped);
}

const TQReplayTechniqueSample* TQReplay::FindTechniqueSample(float songTime, float noteTime) const {
    const TQReplayTechniqueSample* answer = nullptr;
    for (const TQReplayTechniqueSample& sample : m_techniqueSamples) {
        if (SameNote(sample.noteTime, noteTime)) {
            if (sample.songTime < songTime) answer = &sample;
        } else if (answer != nullptr) {
            // The samples of one note are recorded together; past them
            // nothing later of that note follows.
            break;
        }
    }
    return answer;
}

void TQReplay::Submit(TQReplay* replay, int32_t playerSlot, const tov::ID128& persistentId) {
    if (replay == nullptr) return;
    replay->m_name = persistentId.ToString();
    if (IPlaySession* session = GetPlaySession()) session->SetSongDataSlot(playerSlot, replay);
}
