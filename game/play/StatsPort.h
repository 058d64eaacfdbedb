// Stand-in: the career's points port; until career fills it, its default awards nothing.
//
// The one call song records make into the player's progression: points
// added with a header text for the UI's notice. Main thread only.
#pragma once

#include <cstdint>

class TQStats {
public:
    virtual ~TQStats() = default;
    // Adds `points` to the player's progression points. The default is the
    // stand-in: nothing is awarded and it answers false.
    virtual bool AddPoints(int32_t /*playerIndex*/, uint64_t /*points*/, const char* /*header*/) {
        return false;
    }
};
