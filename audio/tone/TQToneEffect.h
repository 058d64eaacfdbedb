// One effect of a pedal: a bank effect that a tone clones into an effect
// slot of a player audio node, with the parameters it sends once placed.
//
// Main thread, under the tone manager's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Strings/utf8string.h"

class ITQToneEngine;
struct TQPedalSlot;

struct TQToneEffectParam {
    uint16_t id = 0;     // the effect's parameter number
    float value = 0.0f;  // sent as is
};

class TQToneEffect {
public:
    TQToneEffect() = default;
    explicit TQToneEffect(tov::utf8string name) : m_name(std::move(name)) {}
    // A copy is the same effect not yet placed anywhere.
    TQToneEffect(const TQToneEffect& other) : m_name(other.m_name), m_params(other.m_params) {}
    TQToneEffect& operator=(const TQToneEffect& other);

    // Empties the slot it held, then clones the named bank effect into `slot`;
    // the parameters follow only when the clone was made.
    void Place(ITQToneEngine* engine, const TQPedalSlot& slot);
    void ApplyParameters(ITQToneEngine* engine) const;
    // Empties its slot when placed; forgets the placement either way.
    void Clear(ITQToneEngine* engine);

    // Replaces the value of a parameter id or appends it.
    void SetParam(uint16_t id, float value);

    const tov::utf8string& GetName() const { return m_name; }
    bool IsPlaced() const { return m_placedEffectId != 0; }
    uint32_t GetPlacedEffectId() const { return m_placedEffectId; }
    int32_t GetEffectIndex() const { return m_effectIndex; }
    uint32_t GetNodeId() const { return m_nodeId; }

private:
    void ResetPlacement();

    tov::utf8string m_name;                   // a bank effect's name
    uint32_t m_placedEffectId = 0;            // the clone in its slot; 0 while not placed
    int32_t m_effectIndex = -1;               // the slot (0-3) of the node; -1 while not placed
    uint32_t m_nodeId = 0;                    // the node occupied; 0 while not placed
    std::vector<TQToneEffectParam> m_params;  // sent in order after each placing
};
