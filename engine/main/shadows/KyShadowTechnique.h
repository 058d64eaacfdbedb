// KyShadowTechnique: how a family of shadow maps is made and read, as the
// render framework sees it: the default depth biases per light kind, and the
// slot in which the shadow manager holds it among its active techniques
// (materials record that number in their descriptors).
#pragma once

#include <cstdint>

#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"
#include "tov/Strings/InternedString.h"

class KyShadowTechnique : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    // Light kinds, the index within each triple of default biases.
    enum LightKind : int32_t { kDirectional = 0, kPoint = 1, kSpot = 2, kNoLightKind = -1 };

    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }

    // The light kind of an effect type (shadowed forms included).
    static int32_t GetLightKind(uint8_t effectType);

    // Index 0-2: generators with the shadow-write culling flag; 3-5 without.
    float GetDefaultDepthBias(uint32_t index) const { return index < 6 ? m_afDefaultDepthBias[index] : 0.0f; }
    void SetDefaultDepthBias(uint32_t index, float bias) {
        if (index < 6) m_afDefaultDepthBias[index] = bias;
    }
    // What shadow generators and scene-graph files name the technique by.
    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }
    uint16_t SetActiveSlot(uint16_t slot) { return m_uActiveSlot = slot; }
    uint16_t GetActiveSlot() const { return m_uActiveSlot; }
    void SetKnownID(uint16_t id) { m_uKnownID = id; }
    uint16_t GetKnownID() const { return m_uKnownID; }

private:
    KyFixedString m_kName;
    float m_afDefaultDepthBias[6] = {};
    uint16_t m_uActiveSlot = 0;
    uint16_t m_uKnownID = 0;
};
