/*
 * Runs a guided song on top of the freezable song game. Init chooses between two fixed songs by
 * the player's guitar class, then UpdateSong advances the clock and the judging until the song
 * finishes or an exit is requested. Pause and Resume switch one of the shared freeze flags and
 * tell the scripts only when IsFrozen changes, so a freeze held by a command or the judge outlasts
 * a resume.
 */
#include "game/play/FirstExperienceGame.h"

#include "runtime/tun/Entities/Entity.h"

TQGame_PlaySong_FirstExperience::TQGame_PlaySong_FirstExperience() : TQFreezableSongGame(1) {}

void TQGame_PlaySong_FirstExperience::Pause() {
    const bool wasFrozen = IsFrozen();
    // A repeated pause must not pause the audio twice, as Resume resumes it once.
    if (!m_pauseFreeze) PauseSongAudio();
    m_pauseFreeze = true;
    if (!wasFrozen) {
        Scripts().FreezeAnimations();
        Scripts().SendEvent("OnFreeze");
    }
}

void TQGame_PlaySong_FirstExperience::Resume() {
    if (!m_pauseFreeze) return;
    ResumeSongAudio();
    m_pauseFreeze = false;
    if (!IsFrozen()) {
        // UpdateSong skips SyncSongTime while frozen, so the old clock value would count paused
        // time as song time.
        m_lastClock = Clock();
        // The freeze ended here; the unfreeze below finds nothing frozen.
        Scripts().UnfreezeAnimations();
        Scripts().SendEvent("OnUnfreeze");
    }
}

bool TQGame_PlaySong_FirstExperience::Init() {
    Scripts().RemoveProperty(TQScriptEntity::kMusicManager, songprops::kArrangementIdOthers);
    Scripts().RemoveProperty(TQScriptEntity::kMusicManager, songprops::kArrangementKeyOthers);
    const bool bass = Input().GetPlayerGuitarClass(0) == 2;
    Scripts().WriteText(TQScriptEntity::kMusicManager, songprops::kArrangementIdOthers,
                        bass ? kBassSong : kGuitarSong);
    if (!TQGame_PlaySong::Init()) return false;
    OnShowHudMenu();
    // An empty mode text makes UpdateSong begin with the timed judge.
    ClearRequests();
    return true;
}

void TQGame_PlaySong_FirstExperience::OnSongStart() {
    TQFreezableSongGame::OnSongStart();
    Audio().PostEvent("Play_Crowd", false);
    Scripts().SendEvent("OnCountDownEnd");
}

int32_t TQGame_PlaySong_FirstExperience::UpdateSong() {
    if (!IsFrozen()) {
        SyncSongTime();
        FindBeats(m_songTime);
    }
    // Runs during a freeze too; only the clock and the beat search stand still.
    if (HasJudgingRoad())
        UpdateNoteRoad(GetModeText().empty() ? TQJudgeStyle::kTimed : TQJudgeStyle::kWaiting);
    if (IsSongFinished() || IsExitRequested()) return kDone;
    return kStay;
}
