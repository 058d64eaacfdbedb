// The score-attack face's dispatchers.
#include "game/minigames/framework/ScoreAttackMinigame.h"

// Routes the minigame machine's states to the score-attack screens' virtual handlers, with one
// switch each for update, enter and exit, so a game overrides a screen's handler and not the
// dispatch. An update handler's result goes back unchanged, and a state without one, such as
// kMinigameGameStart, yields 0.
uint16_t TQScoreAttackMinigame::UpdateState(uint16_t state, float frameTime) {
    switch (state) {
        case kMinigameScene: return UpdatePrepare(frameTime);
        case kMinigameTitle: return UpdateTitle(frameTime);
        case kMinigameIntro: return UpdateIntro(frameTime);
        case kMinigamePlay: return UpdateSong(frameTime);
        case kMinigameResults: return UpdateGameOver(frameTime);
        case kMinigameLeaderboards: return UpdateResults(frameTime);
        case kMinigameNoisePause: return UpdateNoisePause(frameTime);
        default: return 0;
    }
}

// EnterState is final and only forwards here, so a state without a case is entered with no handler
// run.
void TQScoreAttackMinigame::DispatchStateEvent(uint16_t previous, uint16_t state) {
    switch (state) {
        case kMinigameLoadingGame: EnterLoadingGame(); break;
        case kMinigameGameStart: EnterGameStart(); break;
        case kMinigameScene: EnterPrepare(); break;
        case kMinigameTitle: EnterTitle(); break;
        case kMinigameIntro: EnterIntro(); break;
        case kMinigamePlay: EnterSong(); break;
        case kMinigameResults: EnterGameOver(); break;
        case kMinigameLeaderboards: EnterResults(); break;
        case kMinigameNoisePause: EnterNoisePause(); break;
        default: break;
    }
}

// Leaving kMinigameGameStart or kMinigameIntro runs nothing here, so what their enter handlers set
// up has to be undone elsewhere, for example when the next state is entered.
void TQScoreAttackMinigame::DispatchStateExit(uint16_t state) {
    switch (state) {
        case kMinigameLoadingGame: ExitLoadingGame(); break;
        case kMinigameScene: ExitPrepare(); break;
        case kMinigameTitle: ExitTitle(); break;  // the title hide (HideTitleScreen)
        case kMinigamePlay: ExitSong(); break;
        case kMinigameResults: ExitGameOver(); break;
        case kMinigameLeaderboards: ExitResults(); break;
        case kMinigameNoisePause: ExitNoisePause(); break;
        default: break;
    }
}
