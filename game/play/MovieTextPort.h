// How a game puts a text into one of its Flash movies ("SetMainText"). The
// UI installs its implementation; without one (headless runs, tests) the
// text goes to the log, so a run without a screen still shows it.
//
// Main thread only.
#pragma once

#include "runtime/tun/Ids.h"

class ITQMovieTextPort {
public:
    virtual ~ITQMovieTextPort() = default;
    virtual void SetMainText(tun::EntityID movie, const char* text) = 0;
};

// Null uninstalls; the port must outlive its installation.
void SetMovieTextPort(ITQMovieTextPort* port);
// Through the port, or logged as "movie text: ..." without one.
void TQSetMovieMainText(tun::EntityID movie, const char* text);
