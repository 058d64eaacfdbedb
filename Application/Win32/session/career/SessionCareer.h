// The session's side of the career: the world the career reaches the game
// through (the content database, the players' guitar classes, the wall
// clock), and the career port that the data modules use, installed while
// the music service lives.
//
// Main thread only.
#pragma once

#include "game/career/TQCareerWorld.h"

class TQSessionCareerWorld final : public ITQCareerWorld {
public:
    DatabaseService* GetDatabase() override;
    int32_t GetPlayerGuitarClass(int32_t player) override;
    double NowSeconds() override;
};

// Sets the career port of the data modules to the session's career, and
// back to the default.
void TQInstallSessionCareer();
void TQRemoveSessionCareer();
ITQCareerWorld& TQGetSessionCareerWorld();
// A player's profile became ready: both guitar classes get their first rank
// and both timelines a running session.
void TQSessionCareerProfileReady(int32_t player);
// The points award of that key ("FVPAwards.Entries"), paid once per profile
// or every time; keys from scripts over 256 bytes or with control
// characters are refused.
void TQSessionAddAwardPoints(int32_t player, const char* key, bool once);
