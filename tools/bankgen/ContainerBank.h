// The container bank: tones under each kind of container, with events that
// play them, to hear the containers from the command line
// (`fv_bankgen containers`) and in the tools' tests.
//   Play_Strum     a random container of three tones (avoid-repeat 1)
//   Play_Steps     a sequence container of the three tones, one per play
//   Play_Arpeggio  a continuous sequence container of the three tones
//   Play_Footsteps a continuous switch container on the switch group
//                  "Surface": "Grass" (the default) a looping low tone,
//                  "Stone" a looping high tone, fading in and out
//   Play_Chord     a layer container of the three tones at once
//   Stop_Footsteps stops the switch container's play
#pragma once

#include <cstdint>
#include <string>

#include "tools/bankgen/BankDescription.h"

namespace bankgen {

struct ContainerBankOptions {
    std::string name = "Containers";  // the bank's name, which gives its id
    uint32_t toneMs = 300;            // each tone of the random and sequence containers
    uint16_t arpeggioLoops = 2;       // passes of the continuous sequence; 0 forever
    uint32_t switchFadeMs = 50;       // the switch container's fades
};

inline constexpr const char* kContainerSwitchGroup = "Surface";
inline constexpr const char* kContainerSwitchLow = "Grass";
inline constexpr const char* kContainerSwitchHigh = "Stone";

BankDescription MakeContainerBank(const ContainerBankOptions& options = {});

}  // namespace bankgen
