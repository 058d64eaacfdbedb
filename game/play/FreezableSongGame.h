// What the calibration play and the technique lessons share: a song on the
// mode's own clock that stands while any of three freezes holds (the pause,
// the scripts' "FreezeSong", and the waiting judge of a challenge), the
// scripts' commands that reach it ("FreezeSong", "UnFreezeSong",
// "RequestGameExit", "ChangeGameMode"), and the song state that ends once
// the song is over or the exit was asked for. Each freeze or unfreeze raises
// "OnFreeze" or "OnUnfreeze" only when it changes whether the song stands.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/SongGame.h"

class TQFreezableSongGame : public TQGame_PlaySong {
public:
    // The most clock time one step of the song clock takes, seconds.
    static constexpr float kMaxClockStep = 0.03f;

    explicit TQFreezableSongGame(uint16_t playerNumber = 1) : TQGame_PlaySong(playerNumber) {}

    // ---- TQGame
    void HandleCommand(tov::DataStream* arguments, int32_t player) override;
    // The song stands at the time: song, smoothed and start times, no end.
    void SetSongPosition(float songTime) override;
    // The song game's tick, the input state, then a deferred unfreeze.
    bool Tick() override;

    // ---- TQGame_PlaySong
    bool IsFrozen() const override { return m_pauseFreeze || m_commandFreeze || m_judgeFreeze; }
    // The judge's request applied; the events only on a change.
    void FreezeSongAudio(bool post) override;
    void UnfreezeSongAudio(bool post) override;
    bool IsStartAllowed() override { return LoadArrangement(); }
    void OnSongStart() override;
    void OnPresentOutroEnd() override;
    void SyncSongTime() override;
    void UpdateRichPresence() override {}
    // A lesson, the calibration and the first song keep no note score.
    void UpdateNoteState(bool /*hit*/, const TQGem& /*gem*/) override {}
    // The mode's own clock runs the song: no count-in is prepared and no
    // song audio is started with the song state.
    void UpdateCountIn(bool /*shortCountIn*/, bool /*alignToMeasure*/) override {}
    void SyncAudioPosition() override {}
    bool IsDynamicDifficultyEnabled() override { return false; }
    // The waiting judge holds the song through the judge freeze and leaves
    // its unfreeze for the next tick.
    void JudgeNotes(float t, bool& waiting, int32_t& unfreeze) override;

    const tov::utf8string& GetModeText() const { return m_modeText; }
    bool IsExitRequested() const { return m_exitRequested; }
    bool IsCommandFrozen() const { return m_commandFreeze; }

protected:
    double Clock() { return Scripts().GetFrameTime(); }
    // "RequestGameExit" arrived; the base asks for the end of the song state.
    virtual void OnExitRequested() { m_exitRequested = true; }
    // The sound a judge freeze (or unfreeze) posts; null: none.
    virtual const char* FreezeSound(bool /*freeze*/) const { return nullptr; }
    // Clears the mode text, the exit request and the deferred unfreeze.
    void ClearRequests();

    bool m_pauseFreeze = false;
    bool m_commandFreeze = false;
    bool m_judgeFreezeRequest = false;  // written by the waiting judge
    bool m_judgeFreeze = false;         // the request as last applied
    bool m_unfreezePending = false;     // the judge let go; applied at the next tick
    int32_t m_unfreezeWord = 0;         // the waiting judge's deferred word
    tov::utf8string m_modeText;         // "ChangeGameMode"; a challenge is on while set
    bool m_exitRequested = false;
    double m_lastClock = 0.0;  // session clock at the last song-time step
};
