// The guided first song of a new player: a fixed song for the player's
// instrument on the mode's own song clock, which the scripts freeze and
// unfreeze to talk the player through it ("FreezeSong", "UnFreezeSong"),
// and which "ChangeGameMode" switches to the judge that waits for the
// player's notes. A pause freezes it too; the song stands while any of the
// three freezes holds. "RequestGameExit" ends the song.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/GameActionControl.h"
#include "game/play/SongGame.h"

// The first experience's action: its report books nothing.
class TQFirstExperienceAction : public TQGameAction {
public:
    void SetGameEntity(tun::Entity*) override {}
    void SetSongData(const TQSongData*, TQArrangementProgress*) override {}
    void SetProfileEntity(tun::Entity*) override {}
    void SetArrangementRecord(tun::Entity*) override {}
    void SetSongId(const tov::ID128&) override {}
    void Begin() override {}
    void End() override {}
    void OnPhrase(int32_t, const TQChartPhrase&, TQPhraseState&, tun::Entity*) override {}
};

class TQGame_PlaySong_FirstExperience : public TQGame_PlaySong {
public:
    // The songs of the guided first play, per instrument.
    static constexpr const char* kGuitarSong = "0FD1A74A18DF4E6391BD4A05CF2DCE32";
    static constexpr const char* kBassSong = "B0F0B19B9F6C4F9C8FAF9C5700A4B4AD";
    // The most clock time one step of the song clock takes, seconds.
    static constexpr float kMaxClockStep = 0.03f;

    TQGame_PlaySong_FirstExperience();

    // ---- TQGame
    bool DoGameSupportInGameMenu() override { return GetCurrentState() == kPlayStateSong; }
    void Pause() override;
    void Resume() override;
    void HandleCommand(tov::DataStream* arguments, int32_t player) override;
    void SongSeek(float songTime) override;
    bool Init() override;
    bool Tick() override;

    // ---- TQGame_PlaySong
    void FreezeSongAudio(bool post) override;
    void UnfreezeSongAudio(bool post) override;
    bool IsFrozen() const override { return m_pausedFreeze || m_scriptFreeze || m_waitFreeze; }
    void UpdateRichPresence() override {}
    // The song's arrangement record resolves, and its chart is asked for.
    bool IsStartAllowed() override { return LoadArrangement(); }
    void OnSongStart() override;
    int32_t UpdateSong() override;
    void OnPresentOutroEnd() override;
    void SyncSongTime() override;
    bool IsDynamicDifficultyEnabled() override { return false; }
    void JudgeNotes(float t, bool& waiting, int32_t& unfreeze) override;

    const tov::utf8string& GetGameMode() const { return m_gameMode; }
    bool IsExitRequested() const { return m_exitRequested; }
    TQFirstExperienceAction& GetAction() { return m_action; }

private:
    double Clock() { return Scripts().GetFrameTime(); }

    bool m_pausedFreeze = false;
    bool m_scriptFreeze = false;
    bool m_waitFreezeRequest = false;
    bool m_waitFreeze = false;
    bool m_unfreezePending = false;
    int32_t m_unfreezeWord = 0;  // the waiting judge's deferred word
    tov::utf8string m_gameMode;
    bool m_exitRequested = false;
    double m_lastClock = 0.0;
    TQFirstExperienceAction m_action;
};
