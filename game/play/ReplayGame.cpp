/*
 * Plays a recorded performance back through the song flow by overriding its steps. IsStartAllowed
 * takes a counted reference to the session's record, and later steps look up hits, scores and
 * levels in it by song time. The song time is therefore the one input that drives judging, score
 * display and level changes. Each recorded timeline is checked for time order before use, and one
 * out of order counts as holding nothing. UnloadSong, the destructor or a new start check gives
 * the reference back.
 */
#include "game/play/ReplayGame.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/play/ArrangementProgress.h"
#include "game/play/GamePresentation.h"
#include "game/play/NoteBook.h"
#include "game/play/PhraseLevels.h"
#include "game/play/PlaySession.h"
#include "game/play/Replay.h"
#include "game/play/SongData.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Math/ID128.h"

namespace {

// Stands in whenever no sound is set, so m_sound is never null and is called without a test.
ITQReplaySound g_nullSound;

// The member pointer lets one check serve hits, score samples and level samples, which name their
// time field differently.
template <typename Sample>
bool InTimeOrder(const std::vector<Sample>& samples, float Sample::*time) {
    for (size_t i = 1; i < samples.size(); ++i) {
        // Written as a negated <= so that a NaN time beside another sample fails the check; equal
        // times pass.
        if (!(samples[i - 1].*time <= samples[i].*time)) return false;
    }
    return true;
}

}  // namespace

TQGame_PlaySong_Replay::TQGame_PlaySong_Replay(uint16_t playerNumber)
    : TQGame_PlaySong_Flow(playerNumber), m_sound(&g_nullSound) {}

TQGame_PlaySong_Replay::~TQGame_PlaySong_Replay() {
    ReleaseRecord();
}

void TQGame_PlaySong_Replay::SetReplaySound(ITQReplaySound* sound) {
    m_sound = sound != nullptr ? sound : &g_nullSound;
}

// Clearing the pointer makes a second call harmless, which matters because three paths come
// through here.
void TQGame_PlaySong_Replay::ReleaseRecord() {
    if (m_record != nullptr) m_record->DecRefCount();
    m_record = nullptr;
}

bool TQGame_PlaySong_Replay::Init() {
    // An outro step set beforehand is kept; the default goes in before the base Init runs.
    if (GetPresentation(TQPresentation::kOutro) == nullptr)
        SetOutroStep(std::make_unique<TQGamePresentationReplayOutro>());
    TQGame_PlaySong_Flow::Init();
    OnShowHudMenu();
    return true;
}

void TQGame_PlaySong_Replay::ResetSessionFlags() {
    Scripts().WriteBool(TQScriptEntity::kGame, replayprops::kGameReplayFlag, false);
    Scripts().WriteBool(TQScriptEntity::kSecond, replayprops::kSessionReplayFlag, false);
    SetUnplugged(false);
    SetForcedLevel(-1);
}

// Not a pure query: each call drops the held record, takes the session's current one and publishes
// its arrangement id.
bool TQGame_PlaySong_Replay::IsStartAllowed() {
    // The record of this player: slot 0 for the first, 1 for the second.
    ReleaseRecord();
    const uint16_t player = GetPlayerNumber();
    IPlaySession* session = GetPlaySession();
    if (session != nullptr && (player == 1 || player == 2)) {
        // Song data of another kind in the slot casts to null, and the start is then refused.
        m_record = dynamic_cast<TQReplay*>(session->FindSongData(player - 1));
        if (m_record != nullptr) m_record->IncRefCount();
    }
    if (m_record == nullptr) return false;
    tov::ID128 id;
    // A record whose name is no GUID still plays; just the property stays unwritten.
    if (id.FromGUIDString(m_record->GetName()))
        Scripts().WriteText(TQScriptEntity::kMusicManager, songprops::kArrangementIdOthers,
                            id.ToString().c_str());
    return true;
}

bool TQGame_PlaySong_Replay::RefreshArrangement() {
    if (!IsStartAllowed()) return false;
    return TQGame_PlaySong_Flow::RefreshArrangement();
}

void TQGame_PlaySong_Replay::LoadSongData() {
    TQGame_PlaySong_Flow::LoadSongData();
    // Comes after the base load, since nothing is applied while chart, levels or progress is null.
    ApplyRecordedLevels();
}

bool TQGame_PlaySong_Replay::Tick() {
    if (!TQGame_PlaySong_Flow::Tick()) return false;
    UpdateInputState();
    m_scoreDisplay = m_record != nullptr ? ScoreAt(*m_record, GetSongTime()) : 0.0;
    // A zero score is not written, so the property keeps its former value until the recording has
    // scored.
    if (m_scoreDisplay != 0.0)
        Scripts().WriteDouble(TQScriptEntity::kGame, replayprops::kScoreDisplay, m_scoreDisplay);
    return true;
}

double TQGame_PlaySong_Replay::GetResultScore() const {
    return m_record != nullptr ? ScoreAt(*m_record, GetSongTime()) : 0.0;
}

int32_t TQGame_PlaySong_Replay::UnloadSong() {
    m_sound->ClearRecording();
    // From here on GetResultScore gives 0, so the result has to be read before the unload.
    ReleaseRecord();
    if (IPlaySession* session = GetPlaySession()) {
        session->SetSongDataSlot(0, nullptr);
        session->SetSongDataSlot(1, nullptr);
    }
    return TQGame_PlaySong_Flow::UnloadSong();
}

void TQGame_PlaySong_Replay::OnSongStart() {
    TQGame_PlaySong_Flow::OnSongStart();
    StartRecordedSound();
    m_sound->SendDatabaseMessage("Replay", "OnGameStart");
}

void TQGame_PlaySong_Replay::StartRecordedSound() {
    if (IsSecondHalf() || m_record == nullptr) return;
    // The countdown is armed only when the event was posted; without recorded sound there is
    // nothing to realign to.
    if (m_sound->PostEventWithExternalFile("Play_ReplayExternal", "ReplayExternal", "Recorder.wav", 1))
        m_audioSync = replayprops::kAudioSyncFrames;
}

int32_t TQGame_PlaySong_Replay::UpdateSong() {
    // Armed with 3, it syncs on the third call, ahead of that call's base update. The test for > 0
    // keeps the unsigned counter from wrapping.
    if (m_audioSync > 0 && --m_audioSync == 0) SyncSongTime();
    return TQGame_PlaySong_Flow::UpdateSong();
}

void TQGame_PlaySong_Replay::OnSongEnd() {
    m_sound->PostEvent("Stop_ReplayExternal");
    TQGame_PlaySong_Flow::OnSongEnd();
}

void TQGame_PlaySong_Replay::OnPresentOutroEnd() {
    SendEvent("OnPresentOutroEnd");
    TQGame_PlaySong_Flow::OnPresentOutroEnd();
}

bool TQGame_PlaySong_Replay::IsSongFinished() {
    if (IsSongEndReached() || m_record == nullptr) return true;
    bool stop = false;
    if (Scripts().ReadBool(TQScriptEntity::kSecond, replayprops::kStopReplay, stop) && stop)
        return true;
    // Negated so that a NaN end time finishes the song instead of letting it run on.
    return !(m_record->GetEndTime() > GetSongTime());
}

void TQGame_PlaySong_Replay::UpdatePhraseLevels(int32_t) {
    // The levels are the recorded ones, never the player's.
    ApplyRecordedLevels();
}

int32_t TQGame_PlaySong_Replay::DetectRecordedNote(const TQGem& gem) {
    if (gem.noteRecord == nullptr || m_record == nullptr) return 0;
    return MatchesHit(*m_record, *gem.noteRecord, gem.noteTime) ? 1 : 0;
}

bool TQGame_PlaySong_Replay::MatchesHit(const TQReplay& replay, const TQChartNote& note,
                                        float noteTime) {
    const std::vector<TQChartNote>& hits = replay.GetNoteRecords();
    if (hits.empty() || !InTimeOrder(hits, &TQChartNote::time)) return false;
    // Skips the hits before the window; for a note at 10.0 the window runs from 9.9999 to 10.0001.
    // The search relies on the order checked above.
    auto hit = std::partition_point(hits.begin(), hits.end(), [noteTime](const TQChartNote& h) {
        return h.time < noteTime - replayprops::kHitTolerance;
    });
    for (; hit != hits.end() && hit->time <= noteTime + replayprops::kHitTolerance; ++hit) {
        // -1 means no chord; without this test two single notes would match each other as chords.
        if (hit->chordTemplate != -1 && hit->chordTemplate == note.chordTemplate) return true;
        if (hit->string != -1 && hit->fret != -1 && hit->string == note.string &&
            hit->fret == note.fret)
            return true;
    }
    return false;
}

double TQGame_PlaySong_Replay::ScoreAt(const TQReplay& replay, float songTime) {
    const std::vector<TQReplayScoreSample>& samples = replay.GetScoreSamples();
    if (samples.empty() || !InTimeOrder(samples, &TQReplayScoreSample::songTime)) return 0.0;
    // Finds the first sample after the song time, so the one before it is in force. With 100 at
    // 1.0 and 250 at 2.0, time 1.5 gives 100 and time 2.0 gives 250.
    auto after = std::partition_point(samples.begin(), samples.end(), [songTime](const auto& s) {
        return s.songTime <= songTime;
    });
    return after == samples.begin() ? 0.0 : static_cast<double>((after - 1)->totalScore);
}

void TQGame_PlaySong_Replay::ApplyRecordedLevels() {
    TQPhraseLevels* levels = GetLevels();
    TQArrangementProgress* progress = GetProgress();
    const TQSongData* chart = GetChart();
    if (m_record == nullptr || levels == nullptr || progress == nullptr || chart == nullptr) return;
    const std::vector<TQReplayLevelSample>& timeline = m_record->GetLevelSamples();
    if (!InTimeOrder(timeline, &TQReplayLevelSample::songTime)) return;
    // The snapshot in force: the last one (flag 0) opened by the song time.
    int64_t start = -1;
    for (size_t i = 0; i < timeline.size(); ++i) {
        // Entries numbered 0, 1, 2, 0, 1, 2 hold two snapshots, which start at indexes 0 and 3.
        if (timeline[i].phraseIteration != 0) continue;
        if (timeline[i].songTime > GetSongTime()) break;
        start = static_cast<int64_t>(i);
    }
    if (start < 0) return;
    const TQNoteBook* book = GetBook();
    const int32_t reached = book != nullptr ? book->currentIteration : -1;
    const size_t iterations = chart->phraseIterations.size();
    std::vector<bool> phraseSeen(chart->phrases.size(), false);
    // Entries are matched by position: start + i belongs to iteration i, which relies on a
    // snapshot listing the iterations in order and without gaps.
    for (size_t i = 0; i < iterations && static_cast<size_t>(start) + i < timeline.size(); ++i) {
        const float level = timeline[static_cast<size_t>(start) + i].level;
        // Skipping here leaves the phrase unseen, so its next iteration can still count as the
        // first.
        if (!std::isfinite(level)) continue;
        levels->SetPhraseIterationLevel(static_cast<int32_t>(i), level);
        // Read back so that the phrase state takes the whole level actually held, not the recorded
        // fraction.
        const int32_t held = levels->GetPhraseIterationLevel(static_cast<int32_t>(i));
        const int32_t phrase = chart->phraseIterations[i].phrase;
        if (phrase < 0 || static_cast<size_t>(phrase) >= progress->phraseStates.size()) continue;
        const bool firstOfPhrase = static_cast<size_t>(phrase) < phraseSeen.size() && !phraseSeen[phrase];
        if (static_cast<size_t>(phrase) < phraseSeen.size()) phraseSeen[phrase] = true;
        // Phrase states follow the iterations reached so far. The opening snapshot also seeds each
        // phrase from its first iteration: with 2 reached, iteration 5 sets its phrase's state if
        // it is that phrase's first.
        if (static_cast<int32_t>(i) > reached && !(start == 0 && firstOfPhrase)) continue;
        TQPhraseState& state = progress->phraseStates[static_cast<size_t>(phrase)];
        state.currentLevel = held;
        state.lowestLevel = std::min(state.lowestLevel, held);
        state.highestLevel = std::max(state.highestLevel, held);
    }
}
