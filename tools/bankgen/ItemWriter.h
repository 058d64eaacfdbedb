// Bodies of the hierarchy items the engine reads, from plain descriptions:
// events, actions of every kind, effects and environments, dialogue events
// and sounds. Each returns the whole item, ready for BankDescription::items.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/bankgen/BankDescription.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/NodeBlocks.h"

namespace bankgen {

// Type 4: the actions run in the order given.
Item EventItem(uint32_t id, const std::vector<uint32_t>& actionIds);

// Type 3. Which fields are written follows the kind in bits 12..19 of the
// type word, as the engine reads them; the others are ignored.
struct ActionDescription {
    uint32_t id = 0;
    uint32_t typeWord = 0x4011;  // play the target for the posting object
    uint32_t target = 0;
    uint32_t delayMs = 0;
    uint32_t delayMinMs = 0;
    uint32_t delayMaxMs = 0;
    bool hasParams = true;  // false ends the item after its delays
    // Stop, pause, resume, play and value kinds.
    uint32_t fadeMs = 0;
    uint32_t fadeMinMs = 0;
    uint32_t fadeMaxMs = 0;
    uint8_t curve = 4;  // linear
    uint32_t flag = 1;  // pause: include pending actions; resume: master resume
    // Pitch, volume, LFE, low-pass and game-parameter kinds.
    uint32_t valueMeaning = 2;  // offset
    float value = 0.0f;
    float valueMin = 0.0f;
    float valueMax = 0.0f;
    // Set state, set switch.
    uint32_t groupId = 0;
    uint32_t valueId = 0;
    // Effect bypass.
    uint8_t bypass = 1;
    uint8_t effectMask = 0xFF;
    // Seek.
    uint8_t seekRelative = 1;
    float seek = 0.0f;
    float seekMin = 0.0f;
    float seekMax = 0.0f;
    uint8_t snapToMarker = 0;
    std::vector<uint32_t> exceptions;  // node ids; play writes them and the engine skips them
    uint32_t bankId = 0xFFFFFFFF;      // play: the bank that holds the target
};
Item ActionItem(const ActionDescription& action);
// Adds the event `event` to `bank` with its one action of `typeWord` on
// `target`: the action "<event>_Action", which names the bank as the one
// that holds the target.
void AddOneActionEvent(BankDescription& bank, const std::string& event, uint32_t typeWord,
                       uint32_t target);
// The same with `action` as the one action, whose id and bank are set as
// above: for an action with more than a kind and a target.
void AddOneActionEvent(BankDescription& bank, const std::string& event, ActionDescription action);

// Types 19 (effect) and 18 (environment).
struct EffectCurve {
    uint32_t rtpcId = 0;
    uint32_t paramId = 0;
    uint32_t curveId = 0;
    uint8_t scaling = 0;
    std::vector<CurvePoint> points;
};
struct EffectDescription {
    uint32_t id = 0;
    uint32_t pluginKey = 0xFFFFFFFF;                  // none
    std::vector<uint8_t> params;                      // handed to the plug-in's parameter object
    std::vector<std::pair<uint8_t, uint32_t>> media;  // (index, media id)
    std::vector<EffectCurve> curves;
};
Item EffectItem(const EffectDescription& effect, bool environment = false);

// Type 15. The tree is 12-byte nodes, root first.
struct DialogueEventDescription {
    uint32_t id = 0;
    std::vector<uint32_t> arguments;  // state or switch group ids
    uint8_t probability = 100;
    uint8_t mode = 0;  // 0 best match, else weighted
    std::vector<uint8_t> tree;
};
Item DialogueEventItem(const DialogueEventDescription& event);

// Type 2: the source, the node block as its writer made it, the loop.
struct SoundDescription {
    uint32_t id = 0;
    SourceDescription source;
    std::vector<uint8_t> nodeBlock;
    int16_t loopCount = 1;  // 0 loops forever
    uint16_t loopMin = 0;
    uint16_t loopMax = 0;
};
Item SoundItem(const SoundDescription& sound);

// Type 8. A duck lowers `targetBusId` while sounds play under the bus.
struct Duck {
    uint32_t targetBusId = 0;
    float volume = -6.0f;  // dB
    int32_t fadeOutMs = 0;
    int32_t fadeInMs = 0;
    uint8_t curve = 4;  // linear
};
struct BusDescription {
    uint32_t id = 0;
    uint32_t parentBusId = 0;               // 0: none (the first bus a bank loads is the master)
    BusParams params{.channelMask = 0x3F};  // a bus mixes no more channels than its mask
    uint32_t recoveryMs = 0;
    float maxDuckVolume = -96.3f;  // dB
    std::vector<Duck> ducks;
    FxBlock fx;  // slots 0-3; the override flag is not written for buses
    std::vector<NodeRtpc> rtpcs;
    std::vector<NodeStateGroup> stateGroups;
    Feedback feedback;  // written only into banks that declare motion data
};
Item BusItem(const BusDescription& bus, bool motionData);

// Type 14: the distance curves and cone that 3-D positioning names.
struct AttenuationCurve {
    uint8_t scaling = 0;
    std::vector<CurvePoint> points;
};
struct AttenuationEntry {
    uint32_t effectId = 0;
    uint32_t rtpcId = 0;
    uint32_t paramId = 0;
    uint8_t scaling = 0;
    std::vector<CurvePoint> points;
};
struct AttenuationDescription {
    uint32_t id = 0;
    bool coneEnabled = false;
    float coneInsideDegrees = 90.0f;
    float coneOutsideDegrees = 180.0f;
    float coneOutsideVolume = -6.0f;  // dB
    float coneOutsideLowPass = 0.0f;
    uint8_t curveUse[5] = {255, 255, 255, 255, 255};  // index into `curves`, 255: none
    std::vector<AttenuationCurve> curves;             // at most 5 are read
    std::vector<AttenuationEntry> entries;
};
Item AttenuationItem(const AttenuationDescription& attenuation);

// An attenuation whose volume (its first curve) falls linearly from 0 dB at
// the emitter to -96.3 dB at `maxDistance`.
AttenuationDescription LinearAttenuation(uint32_t id, float maxDistance);

// A bank of the items above: one action of every kind a bank holds, events
// naming them (one with no action), an effect, an environment and a
// dialogue event. Its items load with the engine's own readers.
BankDescription MakeEventBank(const std::string& name);

}  // namespace bankgen
