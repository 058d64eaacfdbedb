/*
 * Clones a named bank effect into a node's slot and remembers clone id, slot index and node id, so
 * that parameters and the final emptying reach the same place. The index tells that a slot is
 * held, the clone id that the clone was made.
 */
#include "audio/tone/TQToneEffect.h"

#include "audio/tone/PlayerAudioNodes.h"
#include "audio/tone/TQToneServices.h"

TQToneEffect& TQToneEffect::operator=(const TQToneEffect& other) {
    if (this != &other) {
        m_name = other.m_name;
        m_params = other.m_params;
        // The clone stays with the source; two owners of one placement would both empty the same
        // slot.
        ResetPlacement();
    }
    return *this;
}

void TQToneEffect::Place(ITQToneEngine* engine, const TQPedalSlot& slot) {
    if (engine == nullptr) return;
    // An effect lives in one slot: moving it must not leave its old clone
    // playing where another tone's effect may go next.
    if (m_effectIndex >= 0) {
        engine->SetEffect(m_nodeId, static_cast<uint32_t>(m_effectIndex), 0);
        ResetPlacement();
    }
    m_nodeId = slot.nodeId;
    m_effectIndex = static_cast<int32_t>(slot.effectIndex);
    m_placedEffectId =
        engine->CloneEffect(slot.nodeId, slot.effectIndex, engine->GetIDFromString(m_name.c_str()));
    // A failed clone leaves id 0 but keeps the index, so IsPlaced is false while Clear still
    // empties the slot.
    if (m_placedEffectId != 0) ApplyParameters(engine);
}

void TQToneEffect::ApplyParameters(ITQToneEngine* engine) const {
    if (engine == nullptr || m_placedEffectId == 0) return;
    for (const TQToneEffectParam& param : m_params) {
        engine->SetEffectParam(m_placedEffectId, param.id, param.value);
    }
}

void TQToneEffect::Clear(ITQToneEngine* engine) {
    if (m_effectIndex >= 0 && engine != nullptr) {
        engine->SetEffect(m_nodeId, static_cast<uint32_t>(m_effectIndex), 0);
    }
    ResetPlacement();
}

void TQToneEffect::SetParam(uint16_t id, float value) {
    for (TQToneEffectParam& param : m_params) {
        if (param.id == id) {
            param.value = value;
            return;
        }
    }
    m_params.push_back({id, value});
}

void TQToneEffect::ResetPlacement() {
    m_placedEffectId = 0;
    m_effectIndex = -1;
    m_nodeId = 0;
}
