// What the property nodes need of the managers around them: the game-parameter
// subscriptions that drive a property and the state groups a node is a member
// of. Each manager installs itself here at start-up and removes itself at
// shutdown; a node without a manager subscribes nothing and sees no state.
// (Transitions come from the transition manager itself; without one a value
// is applied at once.)
//
// Thread safety: the pointers change only while the audio thread is stopped;
// every call runs on the audio or bank thread under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/TransitionMgr.h"

class CAuPropertyNode;
// How a subscriber takes its values: nodes choose 1 (global values only) or 2.
enum AuRtpcSubscriberKind : uint32_t {
    AuRtpcSubscriberPlugin = 0,
    AuRtpcSubscriberGlobalNode = 1,
    AuRtpcSubscriberNode = 2,
    AuRtpcSubscriberLayer = 3,
    AuRtpcSubscriberInstance = 4,
};

class IAuRtpcSubscriptions {
public:
    // The points are copied.
    virtual AURESULT SubscribeRTPC(void* subscriber, AuUniqueID rtpcId, uint32_t paramId,
                                   uint32_t curveId, uint32_t scaling, const AuCurvePoint* points,
                                   uint32_t count, AuGameObjectID gameObject,
                                   AuRtpcSubscriberKind kind) = 0;
    // Removes one curve; true while another curve still drives the parameter.
    virtual bool UnsubscribeRTPC(void* subscriber, uint32_t paramId, uint32_t curveId) = 0;
    // Removes the whole subscription of that parameter.
    virtual void UnsubscribeRTPC(void* subscriber, uint32_t paramId) = 0;
    // The subscriber's current value of the parameter; 0 when not subscribed.
    virtual float GetRTPCConvertedValue(void* subscriber, uint32_t paramId,
                                        AuGameObjectID gameObject) = 0;

protected:
    ~IAuRtpcSubscriptions() = default;
};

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

extern IAuRtpcSubscriptions* g_pNodeRtpcs;
extern IAuAttenuations* g_pNodeAttenuations;
extern IAuStateMembership* g_pNodeStates;
