// What the property nodes need of the managers around them that are not
// built yet or live apart: the state groups a node is a member of, and the
// attenuations positioning reads. Each installs itself here at start-up and
// removes itself at shutdown; without one a node sees no state and no
// attenuation. (Transitions and game parameters come from their managers,
// `g_pTransitionMgr` and `g_pRTPCMgr`; without them values apply at once and
// nothing is subscribed.)
//
// Thread safety: the pointers change only while the audio thread is stopped;
// every call runs on the audio or bank thread under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

class CAuPropertyNode;
class IAuStateMembership {
public:
    // AU_UnknownStateGroup or AU_InsufficientMemory when the node cannot join.
    virtual AURESULT AddMember(AuUniqueID group, CAuPropertyNode* node) = 0;
    virtual void RemoveMember(AuUniqueID group, CAuPropertyNode* node) = 0;
    // 0 while the group has no current state or is unknown.
    virtual AuUniqueID GetState(AuUniqueID group) = 0;

protected:
    ~IAuStateMembership() = default;
};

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

class IAuAttenuations {
public:
    // False when the attenuation is not loaded.
    virtual bool GetSummary(AuUniqueID attenuationId, AuAttenuationSummary& summary) = 0;

protected:
    ~IAuAttenuations() = default;
};

extern IAuAttenuations* g_pNodeAttenuations;
extern IAuStateMembership* g_pNodeStates;
