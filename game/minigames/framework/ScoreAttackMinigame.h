// The score-attack face of the minigame machine: the same states, fades and
// CanLeaveState as TQMinigame, with the screens under the score-attack names
// (3 Prepare, 6 Song, 7 GameOver, 8 Results). Each handler's default is the
// screen body TQMinigame's own handler runs; note that EnterResults and its
// pair are state 8's in this face (TQMinigame's state 7 is GameOver here).
#pragma once

#include "game/minigames/framework/Minigame.h"

class TQScoreAttackMinigame : public TQMinigame {
public:
    void EnterState(uint16_t previous, uint16_t state) final { DispatchStateEvent(previous, state); }
    void ExitState(uint16_t state) final { DispatchStateExit(state); }
    uint16_t UpdateState(uint16_t state, float frameTime) final;

    // The enter and exit dispatchers of this face.
    void DispatchStateEvent(uint16_t previous, uint16_t state);
    void DispatchStateExit(uint16_t state);

    virtual void EnterPrepare() { BodyEnterScene(); }
    virtual uint16_t UpdatePrepare(float frameTime) { return BodyUpdateScene(frameTime); }
    virtual void ExitPrepare() { BodyExitScene(); }
    virtual void EnterSong() { BodyEnterPlay(); }
    virtual uint16_t UpdateSong(float frameTime) { return BodyUpdatePlay(frameTime); }
    virtual void ExitSong() { BodyExitPlay(); }
    virtual void EnterGameOver() { BodyEnterResults(); }
    virtual uint16_t UpdateGameOver(float frameTime) { return 1; }
    virtual void ExitGameOver() {}
    // State 8: the score table and leaderboards.
    void EnterResults() override { BodyEnterLeaderboards(); }
    uint16_t UpdateResults(float frameTime) override { return BodyUpdateLeaderboards(frameTime); }
    void ExitResults() override {}
    virtual bool HideNoisePrompt() { return HideMakeSomeNoise(); }

    // The base's three clearing hooks under this face's names, for the
    // games to override: ClearPlayfield runs when a title starts (the
    // games also run it when play ends; empty here), DestroyEntities on a
    // restart of the board and when the title starts (here: the ten effect
    // entities go), ResetPresentation when a game ends or unloads (here:
    // the score bar is hidden).
    virtual void ClearPlayfield() {}
    virtual void DestroyEntities() { TQMinigame::Restart(); }
    virtual void ResetPresentation() { TQMinigame::ResetTitleScreen(); }
    void ResetPlayVisuals() override { ClearPlayfield(); }
    void Restart() override { DestroyEntities(); }
    void ResetTitleScreen() override { ResetPresentation(); }

    // The base operations under this face's names.
    void HideTitleScreen() { BodyExitTitle(); }
    void BeginResults() { BodyEnterLeaderboards(); }
    void FireEffectAt(float x, float y, float z) { ShowEffectAt(x, y, z); }
    void SetOverlayShown(bool shown) { SetScoreBarActive(shown); }
    void ResetScoreTable() { ResetNoiseCounters(); }
    static void AddScore(int32_t amount, int32_t& score) { SaturatingAdd(amount, score); }
};
