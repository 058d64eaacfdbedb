// The neighbours of the progression, save and online built-ins: the profile
// save slots, the career's play-next list and statistics, the online service
// and the online platform. Every body here is the null object.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

class ITQScriptProgression {
public:
    virtual ~ITQScriptProgression() = default;
};
