// Attenuations: the distance curves and cone that 3-D positioned nodes name
// by id, read from bank items of type 14, and the lookup the voice volumes
// and positioning use to find them (`g_pNodeAttenuations`).
//
// Thread safety: created and filled on the bank thread, read on the audio
// thread, both under the engine's global lock; references under the
// attenuation table's lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/objects/NodeServices.h"

class CAuAttenuation : public CAuIndexedObject {
public:
    static constexpr uint32_t kMaxCurves = AuAttenuationCurves::NumUses;

    // One reference (the caller's), in the attenuation table; null when out
    // of memory.
    static CAuAttenuation* Create(AuUniqueID id);
    ~CAuAttenuation() override;

    // The item body after its id. AU_InvalidFile for a body that ends inside
    // a field or declares more than five curves; AU_Fail when a curve or an
    // entry cannot be stored, and for an item with neither curves nor
    // entries. Reading stops at the first failure; what was read stays.
    AURESULT SetInitialValues(const uint8_t* item, uint32_t size);

    const AuAttenuationCurves& Curves() const { return m_curves; }
    void GetSummary(AuAttenuationSummary& summary) const;
    float ConeOutsideVolume() const { return m_coneOutsideVolume; }  // dB
    float ConeOutsideLowPass() const { return m_coneOutsideLowPass; }
    const AuArray<AuAttenuationRtpc>& Rtpcs() const { return m_rtpcs; }

    // Cone off, no curve for any use, no entries; not in the table (Create).
    explicit CAuAttenuation(AuUniqueID id);

private:
    AURESULT AddRtpc(AuUniqueID effectId, AuUniqueID rtpcId, uint32_t paramId, uint8_t scaling,
                     const uint8_t* points, uint16_t count);

    AuCurve m_curveSlots[kMaxCurves];  // filled in order; points owned
    AuAttenuationCurves m_curves;      // what the voice volumes read; points at m_curveSlots
    float m_coneOutsideVolume = 0.0f;
    float m_coneOutsideLowPass = 0.0f;
    AuArray<AuAttenuationRtpc> m_rtpcs;  // grows two at a time
};

// Installs the readers of bank items 14 (attenuations) and 1 (states), and
// the attenuation lookup in `g_pNodeAttenuations`. Call while the audio
// thread is stopped; Uninstall takes the lookup away again when it is ours.
void AuInstallAttenuationReaders();
void AuUninstallAttenuationLookup();
