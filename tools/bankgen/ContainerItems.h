// Bodies of the container items the engine reads: random and sequence
// containers (type 5), switch containers (type 6), actor-mixers (type 7)
// and layer containers with their layers and crossfade curves (type 9).
// Children must come before their container in a bank: the container's
// child list links them when it is read.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/bankgen/BankDescription.h"
#include "tools/bankgen/BankWriter.h"

namespace bankgen {

// `nodeBlock` is every container's node base block, as AppendActorNodeBase
// writes it.
struct PlaylistEntry {
    uint32_t childId = 0;
    uint8_t weight = 50;  // 50 is the unweighted share
};
struct RanSeqDescription {
    uint32_t id = 0;
    std::vector<uint8_t> nodeBlock;
    uint16_t loopCount = 1;  // continuous mode; 0 loops forever
    float transitionTimeMs = 0.0f;
    float transitionOffsetMinMs = 0.0f;
    float transitionOffsetMaxMs = 0.0f;
    uint16_t avoidRepeatCount = 0;
    uint8_t transitionMode = 0;
    uint8_t randomMode = 0;  // 0 standard, 1 shuffle
    uint8_t mode = 0;        // 0 random, 1 sequence
    bool resetAtEachPlay = true;
    bool reverseAtEnd = false;
    bool continuous = false;
    bool globalState = true;
    std::vector<uint32_t> children;
    std::vector<PlaylistEntry> playlist;
};
Item RanSeqContainerItem(const RanSeqDescription& container);

struct SwitchValueList {
    uint32_t valueId = 0;
    std::vector<uint32_t> children;
};
struct SwitchChildSettings {
    uint32_t childId = 0;
    bool playFirstOnly = false;
    bool continueAcrossSwitch = false;
    uint32_t onSwitchAway = 1;  // 1 stop with the fade-out, else play to the end
    uint32_t fadeOutMs = 0;
    uint32_t fadeInMs = 0;
};
struct SwitchDescription {
    uint32_t id = 0;
    std::vector<uint8_t> nodeBlock;
    uint32_t groupType = 0;  // 0 switch group, 1 state group
    uint32_t groupId = 0;
    uint32_t defaultValue = 0;
    bool continuous = false;
    std::vector<uint32_t> children;
    std::vector<SwitchValueList> values;
    std::vector<SwitchChildSettings> settings;
};
Item SwitchContainerItem(const SwitchDescription& container);

struct ActorMixerDescription {
    uint32_t id = 0;
    std::vector<uint8_t> nodeBlock;
    std::vector<uint32_t> children;
};
Item ActorMixerItem(const ActorMixerDescription& mixer);

// A layer: children's parameters driven by game parameters, and a curve in
// dB per child along the crossfade game parameter.
struct LayerRtpc {
    uint32_t effectId = 0;
    uint32_t rtpcId = 0;
    uint32_t paramId = 0;  // 0 volume, 1 LFE, 2 pitch, 3 low-pass
    uint8_t scaling = 0;
    std::vector<CurvePoint> points;
};
struct LayerChild {
    uint32_t childId = 0;
    std::vector<CurvePoint> crossfade;  // empty: no curve
};
struct LayerDescription {
    uint32_t id = 0;
    std::vector<LayerRtpc> rtpcs;
    uint32_t crossfadeRtpcId = 0;
    float defaultCrossfade = 0.0f;
    std::vector<LayerChild> children;
};
struct LayerContainerDescription {
    uint32_t id = 0;
    std::vector<uint8_t> nodeBlock;
    std::vector<uint32_t> children;
    std::vector<LayerDescription> layers;
};
Item LayerContainerItem(const LayerContainerDescription& container);

}  // namespace bankgen
