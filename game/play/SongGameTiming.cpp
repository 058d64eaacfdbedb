// The song state of the song game: the count-in before the first beat or
// the resume point, the song audio and the song time that follows it, speed
// and slow motion, and the playback settings read every frame.
//
// [SECTION] song state
// [SECTION] count-in and beats
// [SECTION] song audio and time
// [SECTION] playback settings
#include <algorithm>
#include <cmath>

#include "game/play/GameplayHelpers.h"
#include "game/play/NoteDetectionView.h"
#include "game/play/SongData.h"
#include "game/play/SongGame.h"
#include "tov/Log/Log.h"

namespace {

constexpr uint32_t kCameraSongStart = 0xA0DA27AE;
// Chart texts published on the game entity at song start.
constexpr uint32_t kTextBProperty = 0x37032519;
constexpr uint32_t kTextAProperty = 0xC1BEABD7;
constexpr uint32_t kArrangementTypeProperty = 0x098EEE2D;
constexpr uint32_t kValueDProperty = 0x3A2A20AC;
// Music-manager settings of the judging road: the anchor lead and blend,
// whether dynamic difficulty runs and its three accuracies.
constexpr uint32_t kAnchorLeadSetting = 0xE0632F8B;
constexpr uint32_t kAnchorBlendSetting = 0xEC1544F0;
constexpr uint32_t kDynamicDifficultySetting = 0xEDF53E7A;
constexpr uint32_t kLevelUpAccuracySetting = 0x667F1257;
constexpr uint32_t kFailAccuracySetting = 0x44EE60C3;
constexpr uint32_t kHardFailAccuracySetting = 0xAD1DD6B6;
// Music manager: the game plays the arrangement's own input event and tone.
constexpr uint32_t kOwnInputEventSetting = 0xC94146B3;

constexpr int32_t kBeatsSearched = 5;
// Counts of a short and of a full count-in: where each starts and how many
// beats it lasts.
constexpr float kShortCountInFirst = 4.0f;
constexpr float kShortCountInBeats = 4.0f;
constexpr float kFullCountInFirst = 0.0f;
constexpr float kFullCountInBeats = 8.0f;
constexpr float kLastCount = 8.0f;
// How far before the count-in the song audio starts: at a resume it only
// has to settle, at the start the song's own lead-in plays.
constexpr float kResumeAudioLead = 0.5f;
constexpr float kStartAudioLead = 4.0f;

// One UTF-16 unit as UTF-8 (a lone surrogate is written as its own three
// bytes, as the unit stands).
tov::utf8string EncodeUnit(uint16_t unit) {
    char bytes[4] = {};
    if (unit < 0x80) {
        bytes[0] = static_cast<char>(unit);
    } else if (unit < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (unit >> 6));
        bytes[1] = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        bytes[0] = static_cast<char>(0xE0 | (unit >> 12));
        bytes[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (unit & 0x3F));
    }
    return tov::utf8string(bytes);
}

}  // namespace

//===--- [SECTION] song state -------------------------------------------===//

void TQGame_PlaySong::OnSongStart() {
    TQSongData* chart = GetChart();
    if (chart == nullptr) {
        for (uint32_t id : {kTextBProperty, kTextAProperty, kArrangementTypeProperty,
                            kValueDProperty})
            Scripts().RemoveProperty(TQScriptEntity::kGame, id);
        return;
    }
    UpdateLinkedObject();
    UpdateCountIn(true, true);
    Highway().StartNoteLayer();
    m_songStartClock = Scripts().GetMasterTime();
    // A new play: the notes of the last one stay readable until now.
    m_outcomes.clear();
    Scripts().WriteText(TQScriptEntity::kGame, kTextBProperty, chart->textB.c_str());
    Scripts().WriteText(TQScriptEntity::kGame, kTextAProperty, chart->textA.c_str());
    Scripts().WriteText(TQScriptEntity::kGame, kArrangementTypeProperty,
                        chart->arrangementType.c_str());
    Scripts().WriteText(TQScriptEntity::kGame, kValueDProperty,
                        EncodeUnit(chart->valueD).c_str());
    Companions().ClearHints();
    Companions().StartVocals();
    Companions().NotifyActions("OnGameSongStart");
    Companions().StartTracker();
    Camera().SendBehavior(kCameraSongStart);
    Scripts().SendEvent("OnSongStart");
}

int32_t TQGame_PlaySong::UpdateSong() {
    if (GetChart() == nullptr) return kStay;
    Highway().FollowSongTime(m_songTime);
    if (!m_audioStarted && HasSongAudio()) {
        m_audioStarted = true;
        SyncAudioPosition();
    }
    CountIn();
    UpdateLateNoteCheck();
    Companions().UpdateVocals(m_songTime);
    Companions().UpdateActions(m_startPosition, m_songTime);
    Companions().UpdateTracker(m_songTime);
    Companions().UpdateHints(m_frozen);
    DisplayScore();
    Scripts().SendGameEvent("OnSongUpdate");
    ApplyPlayerVolume(false);
    Highway().UpdateLayers(m_songTime);
    return kStay;
}

void TQGame_PlaySong::OnSongEnd() {
    // What is still on the highway when the song ends was not played.
    for (size_t slot = 0; slot < m_notes.SlotCount() && m_judge != nullptr; ++slot) {
        TQGem* gem = m_notes.At(slot);
        if (gem == nullptr || gem->isDone || !gem->IsJudgeable()) continue;
        gem->isDone = true;
        BookNoteResult(gem->isHit, *gem);
    }
    Highway().ResetStrings();
    DisplayScore();
    Scripts().SendGameEvent("OnSongEnd");
    Highway().ResetMarkers();
    Venue().StopClipFade();
    m_songEndReached = true;
    StopRecording();
    TakeResults();
}

bool TQGame_PlaySong::HasSongAudio() {
    if (m_secondHalf && m_linkedGame != nullptr) return m_linkedGame->HasSongAudio();
    return m_countInPrepared || m_songPlayingId != -1;
}

bool TQGame_PlaySong::IsSongFinished() {
    if (m_secondHalf && m_linkedGame != nullptr) return m_linkedGame->IsSongFinished();
    const TQSongData* chart = GetChart();
    return m_songEndReached || (chart != nullptr && chart->songLength < m_songTime);
}

//===--- [SECTION] count-in and beats -----------------------------------===//

void TQGame_PlaySong::FindBeats(float t) {
    const TQSongData* chart = GetChart();
    m_nextBeatIndex = -1;
    if (chart == nullptr) return;
    const auto& beats = chart->beats;
    const auto first = std::lower_bound(
        beats.begin(), beats.end(), t,
        [](const TQChartBeat& beat, float time) { return beat.time < time; });
    if (first == beats.end()) return;
    const int32_t index = static_cast<int32_t>(first - beats.begin());
    const int32_t count =
        std::min<int32_t>(kBeatsSearched, static_cast<int32_t>(beats.size()) - index);
    if (count >= 2) {
        const float span = beats[index + count - 1].time - beats[index].time;
        m_averageBeatLength = span / static_cast<float>(count - 1);
    }
    m_nextBeatIndex = index;
}

void TQGame_PlaySong::UpdateCountIn(bool shortCountIn, bool alignToMeasure) {
    m_audioStartPosition = m_seekTarget;
    m_countInStart = m_seekTarget;
    m_countInPrepared = true;
    const TQSongData* chart = GetChart();
    if (chart == nullptr || chart->beats.empty()) {
        // Nothing to count against: the song plays from where it stands.
        m_count = -1.0f;
        return;
    }
    const auto& beats = chart->beats;
    const bool resuming = m_songTime > 0.0f;
    float start = beats.front().time;
    if (resuming) {
        m_countInFadesMusic = true;
        SetMusicVolume(0.0f);
        FindBeats(m_songTime);
        const int32_t k = m_nextBeatIndex;
        if (alignToMeasure && k > 0) {
            const auto hundredths = [](float t) { return TQTimeToUnits(t, 100.0f); };
            int32_t beat = hundredths(beats[k].time) == hundredths(m_songTime) ? k : k - 1;
            beat = std::max(0, beat - static_cast<int32_t>(std::max<int16_t>(
                                          0, beats[beat].beatInMeasure)));
            start = beats[beat].time;
        }
    }
    FindBeats(start);
    m_count = shortCountIn ? kShortCountInFirst : kFullCountInFirst;
    const float counts = shortCountIn ? kShortCountInBeats : kFullCountInBeats;
    m_countInLength = counts * m_averageBeatLength;
    m_countInStart = start - m_countInLength;
    m_audioStartPosition = m_countInStart - (resuming ? kResumeAudioLead : kStartAudioLead);
    m_countInStart = std::max(0.0f, m_countInStart);
    m_audioStartPosition = std::max(0.0f, m_audioStartPosition);
    m_audioStarted = false;
    m_songPositionKnown = false;
    m_songEndReached = false;
    m_songPlayingId = -1;
    m_countInLastClick = m_countInStart - m_averageBeatLength;
    m_startPosition = m_audioStartPosition;
    m_songTime = m_audioStartPosition;
    TOV_LOG(tov::kLogLvl1, "song game: count-in of %g beats from %.2f s, the song's audio from %.2f s",
            double(counts), double(m_countInStart), double(m_audioStartPosition));
}

void TQGame_PlaySong::CountIn() {
    if (m_secondHalf) return;
    if (m_count == -1.0f || !(m_countInStart < m_songTime)) return;
    const float elapsed = (m_songTime - m_countInLastClick) * m_timeFactor;
    if (m_countInFadesMusic && m_countInLength > 0.0f)
        SetMusicVolume((m_songTime - m_countInStart) * 100.0f / m_countInLength);
    if (!(m_averageBeatLength < elapsed)) return;
    m_countInLastClick = m_songTime;
    if (m_count == kLastCount) {
        Scripts().SendGameEvent("OnCountDownEnd");
        m_count = -1.0f;
        SetMusicVolume(100.0f);
        return;
    }
    if (m_count > kLastCount) return;
    const int32_t count = static_cast<int32_t>(m_count);
    Scripts().SendEvent("OnCountDownMessage", &count);
    if (m_countInClicks) {
        if (count == 0 || count == 4)
            Audio().PostEvent("Play_Click_Accent", false);
        else if (count != 1 && count != 3)
            Audio().PostEvent("Play_Click", false);
    }
    m_count += 1.0f;
}

//===--- [SECTION] song audio and time ----------------------------------===//

void TQGame_PlaySong::SyncAudioPosition() {
    if (m_secondHalf) return;
    m_songPlayingId = Audio().PostEvent(m_songEventName.c_str(), true);
    Audio().SeekEvent(m_songEventName.c_str(), TQTimeToUnits(m_audioStartPosition, 1000.0f));
    StartRecording();
}

void TQGame_PlaySong::StartRecording() {
    const TQSongData* chart = GetChart();
    if (m_soundRecording || m_secondHalf || m_replay == nullptr || chart == nullptr) return;
    m_soundRecording = Audio().StartRecording(GetInputCode(), chart->songLength);
}

void TQGame_PlaySong::StopRecording() {
    if (!m_soundRecording) return;
    m_soundRecording = false;
    Audio().StopRecording();
}

void TQGame_PlaySong::RestartRecording() {
    if (m_replay == nullptr || m_secondHalf) return;
    if (m_soundRecording) Audio().RestartRecording();
    m_soundRecording = false;
}

void TQGame_PlaySong::SyncSongTime() {
    m_startPosition = m_songTime;
    if (m_secondHalf && m_linkedGame != nullptr) {
        m_songTime = m_linkedGame->m_songTime;
        m_smoothedSongTime = m_linkedGame->m_smoothedSongTime;
        m_songPositionKnown = m_linkedGame->m_songPositionKnown;
        return;
    }
    if (m_songPlayingId == -1) return;
    int32_t milliseconds = 0;
    if (!Audio().GetPlayPosition(m_songPlayingId, milliseconds)) return;
    m_songTime = static_cast<float>(milliseconds) / 1000.0f;
    if (!m_songPositionKnown) {
        m_songPositionKnown = true;
        m_songEndReached = false;
    }
    Scripts().SetSongTime(m_songTime);
    UpdateSmoothedTime();
}

void TQGame_PlaySong::UpdateSmoothedTime() {
    const float target = m_songTime;
    float s = m_smoothedSongTime + (target - m_smoothedSongTime) * 0.25f;
    if (s < target)
        s = std::min(target, s + 0.01f);
    else if (s > target)
        s = std::max(target, s - 0.01f);
    m_smoothedSongTime = s;
}

float TQGame_PlaySong::GetWindowEndTime(float noteWindow) const {
    const float end = m_songTime + noteWindow;
    if (m_endTime == -1.0f) return end;
    return m_endTime < end ? m_endTime : end;
}

void TQGame_PlaySong::SetSongPosition(float songTime) {
    // Scripts and commands name the time: one that is no number would
    // leave the song nowhere.
    if (!TQIsTime(songTime)) {
        TOV_LOG(tov::kLogErr2, "song game: a seek to %f refused", double(songTime));
        return;
    }
    if (m_endTime == -1.0f && GetChart() != nullptr) m_endTime = GetChart()->songLength;
    m_seekTarget = songTime;
    m_audioStartPosition = songTime;
    m_startPosition = songTime;
    m_songTime = songTime;
    m_pauseMark = songTime;
    // The notes between the old and the new place were never played, nor
    // are they to be: play goes on from the new one.
    RebuildNoteLists();
    Audio().SeekEvent(m_songEventName.c_str(), TQTimeToUnits(songTime, 1000.0f));
}

void TQGame_PlaySong::SetSpeedPercent(float percent) {
    // A speed of 0 or less would stop song time for good and divide by zero.
    if (!(percent > 0.0f)) {
        TOV_LOG(tov::kLogErr2, "song game: speed of %.2f %% refused", percent);
        return;
    }
    Audio().SetParameter("Time_Stretch", percent);
    m_timeFactor = 1.0f / (percent / 100.0f);
}

void TQGame_PlaySong::SetTimeScale(float scale) {
    if (!TQIsTime(scale)) {
        TOV_LOG(tov::kLogErr2, "song game: a time scale of %f refused", double(scale));
        return;
    }
    Audio().SetParameter("SloMo", scale);
    m_timeFactor = scale;
}

void TQGame_PlaySong::Refresh() {
    if (GetChart() != nullptr) {
        Scripts().SendGameEvent("OnRefreshScore");
        PublishDifficultySummary(true);
        ApplyPlayerVolume(true);
    }
    TQGame::Refresh();
}

void TQGame_PlaySong::ApplyPlayerVolume(bool refresh) {
    const char* volume = nullptr;
    if (m_playerNumber == 1) volume = "P1_Instrument_Volume";
    if (m_playerNumber == 2) volume = "P2_Instrument_Volume";
    INoteDetectionView* view = GetNoteDetectionView();
    if (volume == nullptr || view == nullptr) return;
    const float gain = view->GetInputGain(GetInputCode());
    // A detector that has no gain yet leaves the mix as it is.
    if (gain < 0.0f) return;
    if (refresh) Audio().ResetStoredParameter(volume);
    Audio().SetStoredParameter(volume, gain);
    Audio().SetStoredParameter("GateTime", gain);
}

//===--- [SECTION] playback settings ------------------------------------===//

void TQGame_PlaySong::ReadPlaybackSettings() {
    ITQSongScripts& scripts = Scripts();
    constexpr TQScriptEntity manager = TQScriptEntity::kMusicManager;
    scripts.ReadFloat(manager, kAnchorLeadSetting, m_anchorLead);
    scripts.ReadFloat(manager, kAnchorBlendSetting, m_anchorBlend);
    scripts.ReadBool(manager, kDynamicDifficultySetting, m_dynamicDifficultyActive);
    scripts.ReadFloat(manager, kLevelUpAccuracySetting, m_levelUpAccuracy);
    scripts.ReadFloat(manager, kFailAccuracySetting, m_failAccuracy);
    scripts.ReadFloat(manager, kHardFailAccuracySetting, m_hardFailAccuracy);
    float speed = 0.0f;
    if (m_speedFromSettings && scripts.ReadFloat(manager, songprops::kSpeedSetting, speed)) {
        // The slow-motion curve takes the logarithm of the speed: a speed
        // at or below 0 has none and is refused.
        if (speed > 0.0f) {
            m_speed = speed;
            Audio().SetParameter("SloMo", (1200.0f * std::log2(speed) + 4800.0f) / 9600.0f * 100.0f);
        } else {
            TOV_LOG(tov::kLogErr2, "song game: playback speed %.3f refused", speed);
        }
    }
    int32_t level = -1;
    if (scripts.ReadInt(manager, songprops::kRequestedLevelSetting, level) &&
        level != m_requestedLevel) {
        m_requestedLevel = level;
        m_currentLevel = level;
    }
    if (scripts.ReadInt(manager, songprops::kForcedLevelSetting, level) && level != m_forcedLevel)
        m_forcedLevel = level;
    scripts.ReadBool(manager, kOwnInputEventSetting, m_ownInputEvent);
    bool clicks = m_countInClicks;
    if (scripts.ReadBool(manager, songprops::kCountInClicksSetting, clicks)) m_countInClicks = clicks;

    scripts.WriteFloat(manager, songprops::kSongProgressOut, m_songTime / 200.0f * 100.0f);
    scripts.WriteFloat(manager, songprops::kSongTimeOut, m_songTime);
    scripts.WriteInt(TQScriptEntity::kGame, songprops::kCurrentLevelOut, m_currentLevel);
    if (GetChart() != nullptr)
        scripts.WriteDouble(TQScriptEntity::kGame, songprops::kChartDurationOut,
                            static_cast<double>(GetChart()->songLength));
}

int32_t TQGame_PlaySong::GetCurrentMarkerIndex() const {
    const TQSongData* chart = GetChart();
    if (chart == nullptr || chart->phraseIterations.empty()) return -1;
    const auto& iterations = chart->phraseIterations;
    const auto after = std::lower_bound(
        iterations.begin(), iterations.end(), m_songTime,
        [](const TQChartPhraseIteration& iteration, float time) { return iteration.startTime < time; });
    return after == iterations.begin() ? 0 : static_cast<int32_t>(after - iterations.begin()) - 1;
}
