// The neighbours of the presentation built-ins: the post-effect controller,
// the crowd, the show lights, the game camera service, the core camera
// service, the render frame and the animation service. None is built yet:
// every body here is the null object, doing nothing and answering the
// neutral value.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

class ITQScriptPresentation {
public:
    virtual ~ITQScriptPresentation() = default;
};
