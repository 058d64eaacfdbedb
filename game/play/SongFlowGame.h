// The plain song mode: it plays the chosen arrangement from start to end at
// the level each phrase iteration plays (one fixed level, or the levels of
// dynamic difficulty) through the song game's judging road with the timed
// judge, and records a replay of the play. The song state ends when the
// song is finished.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/SongGame.h"

class TQGame_PlaySong_Flow : public TQGame_PlaySong {
public:
    explicit TQGame_PlaySong_Flow(uint16_t playerNumber = 1);
    ~TQGame_PlaySong_Flow() override;

    // Registers the mode under "TQGame_PlaySong_Flow"; false when taken.
    static bool Register();

    bool RefreshArrangement() override;
    void OnSongStart() override;
    int32_t UpdateSong() override;
};
