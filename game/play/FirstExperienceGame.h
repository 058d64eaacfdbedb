// The guided first song of a new player: a fixed song for the player's
// instrument on the mode's own song clock (the freezable song game), which
// the scripts freeze and unfreeze to talk the player through it
// ("FreezeSong", "UnFreezeSong"), and which "ChangeGameMode" switches to the
// judge that waits for the player's notes. A pause freezes it too; the song
// stands while any of the three freezes holds. "RequestGameExit" ends the
// song.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/FreezableSongGame.h"
#include "game/play/GameActionControl.h"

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

class TQGame_PlaySong_FirstExperience : public TQFreezableSongGame {
public:
    // The songs of the guided first play, per instrument.
    static constexpr const char* kGuitarSong = "0FD1A74A18DF4E6391BD4A05CF2DCE32";
    static constexpr const char* kBassSong = "B0F0B19B9F6C4F9C8FAF9C5700A4B4AD";
    // The crowd's state through the guided play, whatever the arrangement's.
    static constexpr int32_t kFirstSongCrowdState = 3;

    TQGame_PlaySong_FirstExperience();

    // ---- TQGame
    bool DoGameSupportInGameMenu() override { return GetCurrentState() == kPlayStateSong; }
    void Pause() override;
    void Resume() override;
    bool Init() override;

    // ---- TQGame_PlaySong
    void OnSongStart() override;
    // The crowd goes to the guided play's state at once.
    void UpdateLinkedObject() override { SetCrowdStateAtOnce(kFirstSongCrowdState); }
    int32_t UpdateSong() override;
    // The note display of the highway's instrument shows the object.
    void OnExtraTick(ITQNoteDisplayObject* object) override { ForwardToNoteDisplay(object); }

    // The mode "ChangeGameMode" set; empty: the timed judge.
    const tov::utf8string& GetGameMode() const { return GetModeText(); }
    TQFirstExperienceAction& GetAction() { return m_action; }

protected:
    const char* FreezeSound(bool freeze) const override {
        return freeze ? "Freeze_FirstExperience" : "UnFreeze_FirstExperience";
    }

private:
    TQFirstExperienceAction m_action;
};
