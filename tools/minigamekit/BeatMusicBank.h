// A minigame's music bank: a quiet looping wave with a marker on every
// beat, played by one event, for the games whose steps follow the music's
// markers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace minigamekit {

struct BeatMusic {
    std::string bankName;   // the bank's own name, as the Lua loader names its file
    std::string soundName;  // the looping sound
    std::string playEvent;  // the event that plays it
    uint32_t beats = 4;     // markers in one loop, the first at its start
    float beatSeconds = 0.5f;
    float pitch = 220.0f;
};

// The bank's bytes; empty when the writer cannot place the wave.
std::vector<uint8_t> BeatMusicBankBytes(const BeatMusic& music);

// The Lua behaviour of a game entity that loads `bankFile` (a name such as
// "Baseball.bnk") as the game starts; `module` is the behaviour's module.
std::string BeatMusicLoaderScript(const std::string& module, const std::string& bankFile);

}  // namespace minigamekit
