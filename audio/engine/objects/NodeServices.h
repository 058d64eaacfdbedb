// What the property nodes need of the attenuations: the attenuation objects
// (Attenuation.cpp) install their lookup here at start-up and remove it at
// shutdown; without it (in tests that leave it out) positioning sees no
// attenuation. (Transitions, game
// parameters and states come from their managers, `g_pTransitionMgr`,
// `g_pRTPCMgr` and `g_pStateMgr`; without them values apply at once, nothing
// is subscribed and no state is seen.)
//
// Thread safety: the pointers change only while the audio thread is stopped;
// every call runs on the audio or bank thread under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/Curves.h"

// What positioning needs of an attenuation.
struct AuAttenuationSummary {
    bool coneEnabled = false;
    float coneInsideAngle = 0.0f;
    float coneOutsideAngle = 0.0f;
    float coneOutsideVolume = 0.0f;
    float coneLowPass = 0.0f;
    bool hasDistanceCurve = false;  // the first curve: distance to level
    float maxDistance = 0.0f;       // x of its last point
    float volumeAtMaxDistance = 0.0f;
    bool hasAuxCurve = false;
    float auxAtMaxDistance = 0.0f;
    bool hasLowPassCurve = false;
    float lowPassAtMaxDistance = 0.0f;
};

// What the voice volumes read of an attenuation: its curves by use, and its
// cone. The attenuation owns the curves.
struct AuAttenuationCurves {
    enum Use : uint32_t { DryVolume, WetVolume, LFE, LowPass, Spread, NumUses };
    static constexpr uint8_t kNoCurve = 255;

    const AuCurve* curves = nullptr;  // the attenuation's curve records
    uint32_t curveCount = 0;
    uint8_t curveIndex[NumUses] = {kNoCurve, kNoCurve, kNoCurve, kNoCurve, kNoCurve};
    bool coneEnabled = false;
    float coneInsideAngle = 0.0f;  // radians
    float coneOutsideAngle = 0.0f;

    // Null when the use names no curve (or one past the records).
    const AuCurve* CurveFor(Use use) const {
        const uint8_t index = curveIndex[use];
        return index != kNoCurve && index < curveCount ? &curves[index] : nullptr;
    }
};

// A game parameter that drives one of an attenuation's values.
struct AuAttenuationRtpc {
    AuUniqueID effectId;  // 0 for the attenuation's own values
    AuUniqueID rtpcId;
    uint32_t paramId;
    AuCurve curve;  // its points are owned by the attenuation (default pool)
};

class IAuAttenuations {
public:
    // False when the attenuation is not loaded.
    virtual bool GetSummary(AuUniqueID attenuationId, AuAttenuationSummary& summary) = 0;
    // Null when the attenuation is not loaded; valid while the caller holds
    // the engine's global lock.
    virtual const AuAttenuationCurves* GetCurves(AuUniqueID /*attenuationId*/) { return nullptr; }
    // The game parameters the attenuation follows, `count` of them; null
    // when it has none or is not loaded. Valid as the curves are.
    virtual const AuAttenuationRtpc* GetRtpcs(AuUniqueID /*attenuationId*/, uint32_t& count) {
        count = 0;
        return nullptr;
    }

protected:
    ~IAuAttenuations() = default;
};

extern IAuAttenuations* g_pNodeAttenuations;
