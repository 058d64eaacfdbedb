#include "game/play/FirstExperienceGame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/tun/Entities/Entity.h"
#include "tov/Streams/DataStream.h"

TQGame_PlaySong_FirstExperience::TQGame_PlaySong_FirstExperience() : TQGame_PlaySong(1) {}

void TQGame_PlaySong_FirstExperience::Pause() {
    const bool wasFrozen = IsFrozen();
    if (!m_pausedFreeze) TQGame_PlaySong::Pause();
    m_pausedFreeze = true;
    if (!wasFrozen) {
        Scripts().FreezeAnimations();
        Scripts().SendEvent("OnFreeze");
    }
}

void TQGame_PlaySong_FirstExperience::Resume() {
    if (!m_pausedFreeze) return;
    TQGame_PlaySong::Resume();
    m_pausedFreeze = false;
    if (!IsFrozen()) {
        m_lastClock = Clock();
        // The freeze ended here; the unfreeze below finds nothing frozen.
        Scripts().UnfreezeAnimations();
        Scripts().SendEvent("OnUnfreeze");
    }
}

void TQGame_PlaySong_FirstExperience::HandleCommand(tov::DataStream* arguments, int32_t player) {
    if (arguments == nullptr) return;
    const uint32_t start = arguments->GetPosition();
    tov::utf8string name;
    if (!arguments->ReadString(name)) return;
    if (name == "FreezeSong") {
        const bool wasFrozen = IsFrozen();
        m_scriptFreeze = true;
        if (!wasFrozen) {
            Scripts().SendEvent("OnFreeze");
            Scripts().FreezeAnimations();
        }
    } else if (name == "UnFreezeSong") {
        const bool wasFrozen = IsFrozen();
        m_scriptFreeze = false;
        if (wasFrozen && !IsFrozen()) {
            Scripts().SendEvent("OnUnfreeze");
            m_lastClock = Clock();
            Scripts().UnfreezeAnimations();
        }
    } else if (name == "RequestGameExit") {
        m_exitRequested = true;
    } else if (name == "ChangeGameMode") {
        tov::utf8string mode;
        if (arguments->ReadString(mode) && !(mode == m_gameMode)) m_gameMode = mode;
    } else {
        arguments->Seek(start);
        TQGame_PlaySong::HandleCommand(arguments, player);
    }
}

void TQGame_PlaySong_FirstExperience::SongSeek(float songTime) {
    if (!std::isfinite(songTime) || songTime < 0.0f) return;
    m_songTime = songTime;
    m_smoothedSongTime = songTime;
    m_startPosition = songTime;
    m_endTime = std::numeric_limits<float>::max();
    m_lastClock = Clock();
}

bool TQGame_PlaySong_FirstExperience::Init() {
    Scripts().RemoveProperty(TQScriptEntity::kMusicManager, songprops::kArrangementIdOthers);
    Scripts().RemoveProperty(TQScriptEntity::kMusicManager, songprops::kArrangementKeyOthers);
    const bool bass = Input().GetPlayerGuitarClass(0) == 2;
    Scripts().WriteText(TQScriptEntity::kMusicManager, songprops::kArrangementIdOthers,
                        bass ? kBassSong : kGuitarSong);
    if (!TQGame_PlaySong::Init()) return false;
    OnShowHudMenu();
    m_gameMode.clear();
    m_exitRequested = false;
    m_unfreezePending = false;
    return true;
}

bool TQGame_PlaySong_FirstExperience::Tick() {
    if (!TQGame_PlaySong::Tick()) return false;
    UpdateInputState();
    if (m_unfreezePending) {
        m_unfreezePending = false;
        UnfreezeSongAudio(true);
    }
    return true;
}

void TQGame_PlaySong_FirstExperience::FreezeSongAudio(bool post) {
    const bool wasFrozen = IsFrozen();
    m_waitFreeze = m_waitFreezeRequest;
    if (wasFrozen || !IsFrozen()) return;
    Scripts().FreezeAnimations();
    if (post) Audio().PostEvent("Freeze_FirstExperience", false);
    Scripts().SendEvent("OnFreeze");
}

void TQGame_PlaySong_FirstExperience::UnfreezeSongAudio(bool post) {
    const bool wasFrozen = IsFrozen();
    m_waitFreeze = m_waitFreezeRequest;
    if (!wasFrozen || IsFrozen()) return;
    m_lastClock = Clock();
    Scripts().UnfreezeAnimations();
    if (post) Audio().PostEvent("UnFreeze_FirstExperience", false);
    Scripts().SendEvent("OnUnfreeze");
}

void TQGame_PlaySong_FirstExperience::OnSongStart() {
    m_lastClock = Clock();
    m_songTime = m_startPosition;
    TQGame_PlaySong::OnSongStart();
    Audio().PostEvent("Play_Crowd", false);
    Scripts().SendEvent("OnCountDownEnd");
}

void TQGame_PlaySong_FirstExperience::SyncSongTime() {
    const double now = Clock();
    double dt = now - m_lastClock;
    if (!(dt > 0.0)) dt = 0.0;
    m_songTime += m_timeFactor * static_cast<float>(std::min(dt, double(kMaxClockStep)));
    UpdateSmoothedTime();
    m_lastClock = now;
}

int32_t TQGame_PlaySong_FirstExperience::UpdateSong() {
    if (!IsFrozen()) {
        SyncSongTime();
        FindBeats(m_songTime);
    }
    if (HasJudgingRoad())
        UpdateNoteRoad(m_gameMode.empty() ? TQJudgeStyle::kTimed : TQJudgeStyle::kWaiting);
    if (IsSongFinished() || m_exitRequested) return kDone;
    return kStay;
}

void TQGame_PlaySong_FirstExperience::JudgeNotes(float t, bool&, int32_t&) {
    // The waiting judge holds the song through the mode's own freeze and
    // leaves the unfreeze for the next tick.
    TQGame_PlaySong::JudgeNotes(t, m_waitFreezeRequest, m_unfreezeWord);
    if (m_unfreezeWord != 0) {
        m_unfreezeWord = 0;
        m_waitFreezeRequest = false;
        m_unfreezePending = true;
    }
}

void TQGame_PlaySong_FirstExperience::OnPresentOutroEnd() {
    Scripts().SendEvent("OnEndOfSong");
    TQGame_PlaySong::OnPresentOutroEnd();
}
