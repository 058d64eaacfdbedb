// The minigames' type names.
#include "game/minigames/MinigameTypes.h"

#include "game/minigames/baseball/BaseballGame.h"
#include "game/minigames/bomb/BombDefuserGame.h"
#include "game/minigames/chordshooter/ChordTapperGame.h"
#include "game/minigames/climber/ScaleClimberGame.h"
#include "game/minigames/geese/GeeseGame.h"
#include "game/minigames/lanedash/TrackFieldGame.h"
#include "game/minigames/slider/SuperSliderGame.h"
#include "game/minigames/supergeese/SuperGeeseGame.h"
#include "game/play/GameRegistry.h"

namespace {

// Binds type names to maker functions, so that the registry can create a minigame from its name
// alone. Each maker allocates a new object per call and keeps no reference to it;
// TQRegisterMinigameTypes hands the makers' addresses to TQRegisterGameType.
TQGame* MakeGeese() {
    return new TQMinigame_Geese();
}

TQGame* MakeSuperGeese() {
    return new TQMinigame_SuperGeeseEXP();
}

TQGame* MakeBombDefuser() {
    return new TQMinigame_BombDefuser();
}

TQGame* MakeBaseball() {
    return new TQMinigame_Baseball();
}

TQGame* MakeChordTapper() {
    return new TQMinigame_ChordTapper();
}

TQGame* MakeScaleClimber() {
    return new ScaleClimber();
}

TQGame* MakeTrackField() {
    return new TQMinigame_TrackField();
}

TQGame* MakeSuperSlider() {
    return new TQMinigame_SuperSlider();
}

}  // namespace

// Must run before a game is looked up by one of these names. A new minigame needs a maker above
// and a line here.
void TQRegisterMinigameTypes() {
    // A name already listed answers false: the first registration stands.
    TQRegisterGameType("MinigameGeese", &MakeGeese);
    TQRegisterGameType("MinigameBombDefuser", &MakeBombDefuser);
    TQRegisterGameType("MinigameChordTapper", &MakeChordTapper);
    TQRegisterGameType("MinigameSuperSlider", &MakeSuperSlider);
    TQRegisterGameType("MinigameBaseball", &MakeBaseball);
    // The registered name differs from the class name here: "MinigameNinja" creates a
    // ScaleClimber.
    TQRegisterGameType("MinigameNinja", &MakeScaleClimber);
    // The game's own type name is the same game.
    TQRegisterGameType("MinigameSuperGeeseEXP", &MakeSuperGeese);
    // Both spellings share one maker, so either name gives the same type of game.
    TQRegisterGameType("Minigame_SuperGeeseEXP", &MakeSuperGeese);
    TQRegisterGameType("MinigameTrackField", &MakeTrackField);
}
