// The blocks every node item of a bank is made of, written the way the
// engine's node readers take them: effects, output bus and parent, priority,
// parameters, positioning, advanced settings, states, game parameters and
// motion feedback. Node kinds write their own fields and then this tail.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/BankDescription.h"

namespace bankgen {

struct FxSlotEntry {
    uint8_t slot = 0;
    uint32_t fxId = 0;
    bool shared = false;
    bool rendered = false;
};
struct FxBlock {
    bool overrideParent = false;  // actor nodes only
    uint8_t bypass = 0;           // bits 0-3 slots, bit 4 every effect
    std::vector<FxSlotEntry> entries;
};

// Value and randomizer range of one parameter.
struct RangedValue {
    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
};
struct ActorParams {
    RangedValue volume;  // dB
    RangedValue lfe;     // dB
    RangedValue pitch;   // cents
    RangedValue lowPass;
};
struct BusParams {
    float volume = 0.0f;
    float lfe = 0.0f;
    float pitch = 0.0f;
    float lowPass = 0.0f;
    bool killNewest = false;
    bool useVirtual = false;
    uint16_t maxInstances = 0;
    bool limitHeldHere = false;
    uint16_t channelMask = 0;
    bool environmentBus = false;
};

struct PathVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    int32_t durationMs = 0;
};
struct PathItem {
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t rangeX = 0;
    uint32_t rangeY = 0;
};
struct Positioning {
    bool overrideParent = false;  // false: the block is this one byte
    uint32_t centerPercent = 0;
    float panX = 0.0f;
    float panY = 0.0f;
    bool threeD = false;
    bool pannerEnabled = false;  // 2-D only
    uint32_t kind = 3;           // 2 path, 3 game-defined
    uint32_t attenuationId = 0;
    bool spatialized = false;
    bool updateEachFrame = false;  // kind 3
    uint32_t pathMode = 0;         // kind 2 from here on
    bool loop = false;
    uint32_t transitionTimeMs = 0;
    bool pathFlag = false;
    std::vector<PathVertex> vertices;
    std::vector<PathItem> items;
};
struct AdvancedSettings {
    uint8_t virtualBehaviour = 0;
    bool killNewest = false;
    bool useVirtual = false;
    uint16_t maxInstances = 0;
    bool allObjects = true;
    uint8_t behaviourOnReturn = 0;
    bool limitHeldHere = false;
    bool overrideVirtual = false;
};

struct StateMapping {
    uint32_t stateId = 0;
    uint32_t stateObjectId = 0;
};
struct NodeStateGroup {
    uint32_t groupId = 0;
    uint8_t syncKind = 0;
    std::vector<StateMapping> states;
};
struct NodeRtpc {
    uint32_t rtpcId = 0;
    uint32_t paramId = 0;
    uint32_t curveId = 0;
    uint8_t scaling = 0;
    std::vector<CurvePoint> points;
};
struct Feedback {
    uint32_t busId = 0;  // 0: the block is these four bytes
    RangedValue volume;
    RangedValue lowPass;
};

// The tail of an actor node's item.
struct ActorNodeBase {
    FxBlock fx;
    uint32_t outputBusId = 0;
    uint32_t parentId = 0;
    int8_t priority = 50;
    bool overridePriority = false;
    bool applyDistanceOffset = false;
    int8_t distanceOffset = 0;
    ActorParams params;
    Positioning positioning;
    AdvancedSettings advanced;
    std::vector<NodeStateGroup> stateGroups;
    std::vector<NodeRtpc> rtpcs;
    Feedback feedback;  // written only into banks that declare motion data
};

void AppendActorFx(BankBytes& out, const FxBlock& fx);
void AppendBusFx(BankBytes& out, const FxBlock& fx, bool environmentBus);
void AppendActorParams(BankBytes& out, const ActorParams& params);
void AppendBusParams(BankBytes& out, const BusParams& params);
void AppendPositioning(BankBytes& out, const Positioning& positioning);
void AppendAdvancedSettings(BankBytes& out, const AdvancedSettings& settings);
void AppendStateGroups(BankBytes& out, const std::vector<NodeStateGroup>& groups);
void AppendRtpcs(BankBytes& out, const std::vector<NodeRtpc>& rtpcs);
void AppendFeedback(BankBytes& out, const Feedback& feedback);
void AppendActorNodeBase(BankBytes& out, const ActorNodeBase& base, bool motionData);

// The node block of `base` on its own, without motion data.
std::vector<uint8_t> ActorNodeBlock(const ActorNodeBase& base);

// The node block of a node panned in 2-D and sent to `busId` (0: its parent's
// bus). Without `ownPositioning` a child follows its container's positioning.
std::vector<uint8_t> PlainNodeBlock(uint32_t busId, bool ownPositioning = true);

}  // namespace bankgen
