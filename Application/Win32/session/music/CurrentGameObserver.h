// Hears the session's current game come, whoever asked for it (the flow
// scripts through TourStage, or a headless run's own driver), so that what
// plays a game around the session (its ports, the song's bank, the result at
// its end) serves a game the scripts started as well as one it made itself.
// Main thread only: the session calls it from CreateGame and its tick.
#pragma once

class TQGame;

class ITQCurrentGameObserver {
public:
    virtual ~ITQCurrentGameObserver() = default;
    // The game the session just made of `typeName` is current; nobody has
    // set it up or started it yet. Called inside CreateGame, so from a
    // script's built-in too.
    virtual void OnCurrentGameCreated(TQGame& game, const char* typeName) = 0;
    // A start that is asked for waits, frame after frame, while this answers
    // false (what the game needs around it is still on its way).
    virtual bool IsCurrentGameStartAllowed(TQGame& /*game*/) { return true; }
};
