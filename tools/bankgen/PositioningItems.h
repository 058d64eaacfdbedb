// Items of 3-D positioning and states: state objects (type 1), a sound that
// moves along position paths, and a bank where a looping sine plays in 3-D
// behind an attenuation the caller describes (what a test of distance
// levels, or a listener with fv_soundplay, loads).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bankgen/BankDescription.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"

namespace bankgen {

// Type 1: the offsets a node takes while the state is current.
struct StateDescription {
    uint32_t id = 0;
    float volume = 0.0f;  // dB
    float lfe = 0.0f;     // dB
    float pitch = 0.0f;   // cents
    float lowPass = 0.0f;
};
Item StateItem(const StateDescription& state);

// 3-D positioning along paths: `paths` lists each path's vertices; the
// vertices are written one after the other and each path names its run of
// them. Ranges are the largest random shift along x and z.
struct PathDescription {
    std::vector<PathVertex> vertices;
    uint32_t rangeX = 0;
    uint32_t rangeY = 0;
};
Positioning PathPositioning(const std::vector<PathDescription>& paths, uint32_t pathMode, bool loop,
                            uint32_t transitionTimeMs);

// Names of the attenuated bank's objects (ids are their hashes).
inline constexpr const char* kAttenuatedEvent = "Play_Sine_Attenuated";
inline constexpr const char* kAttenuatedSound = "Sine_Attenuated";

// The first-sound bank with its master bus and, beside it, `attenuation`
// and a sound that loops the PCM sine for ever, game-defined in 3-D behind
// it.
BankDescription MakeAttenuatedBank(const AttenuationDescription& attenuation,
                                   const std::string& name = "Attenuated");

// The attenuated bank behind "Falloff" (0 dB to half a metre, then -6 dB at
// 2 m, -18 at 20 and -42 at 100, linear between), with two more sines on
// paths behind it: "Sine_Near_Path" rests half a metre ahead,
// "Sine_Away_Path" travels from one metre ahead to fifty in two seconds and
// rests there. `fv_bankgen path-sine` writes it. `name` gives the bank's id.
inline constexpr const char* kFalloffAttenuation = "Falloff";
inline constexpr const char* kNearPathEvent = "Play_Sine_Near_Path";
inline constexpr const char* kAwayPathEvent = "Play_Sine_Away_Path";
AttenuationDescription FalloffAttenuation();
BankDescription MakePathSineBank(const std::string& name = "PathSine");

// A bank of only an attenuation with a cone, curves and a game-parameter
// entry, and a state: a seed for the fuzzing of their readers.
BankDescription MakePositioningItemsBank(const std::string& name);

// Adds to a bank holding the first-sound media a sound `name` that loops
// its PCM sine for ever with `positioning` (into the first-sound master bus
// when the bank has it), and the event "Play_" + name.
void AddPositionedSine(BankDescription& bank, const std::string& name,
                       const Positioning& positioning);

}  // namespace bankgen
