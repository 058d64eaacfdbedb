// The minigames the game registry creates by type name: "MinigameGeese",
// "MinigameBombDefuser", "MinigameChordTapper", "MinigameSuperSlider", "MinigameTrackField".
// Each game's type joins here with its game. Start-up work of the program
// (main thread, before the first game is made); registering twice is
// harmless.
#pragma once

void TQRegisterMinigameTypes();
