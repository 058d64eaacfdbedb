// Game parameters (RTPCs) and switches: named float values the game sets
// globally or per game object, moved over time by transitions and turned by
// curves into the values of sound-object properties and plug-in parameters;
// and the switch value of each switch group per game object, read directly
// or through a curve of a game parameter.
//
// Thread safety: audio thread (commands) and the bank thread (items and
// game-sync definitions), always under the engine's global lock; queries
// take the same lock. The manager has no lock of its own.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/TransitionMgr.h"

namespace AU {
class IAuRTPCSubscriber;
}

// Who is driven by a subscription, and how a value reaches it.
enum AuRTPCSubscriberKind : uint32_t {
    AuRTPCSubscriber_Plugin = 0,        // a plug-in parameter object: SetParam
    AuRTPCSubscriber_GlobalNode = 1,    // a sound object with global values only
    AuRTPCSubscriber_ObjectNode = 2,    // a sound object with per-object values
    AuRTPCSubscriber_Layer = 3,         // a layer of a layer container
    AuRTPCSubscriber_Positioning = 4,   // a playback instance's attenuation curves
};

// One change of a driven parameter, as the subscriber receives it.
struct AuRTPCChange {
    uint32_t paramId = 0;
    AuUniqueID rtpcId = 0;
    AuGameObjectID gameObject = AU_INVALID_GAME_OBJECT;  // AU_INVALID_GAME_OBJECT: global
    float value = 0.0f;                  // the curves of this RTPC at the new value
    float previousValue = 0.0f;          // the same at the value before the change
    // A global change for per-object subscribers: the objects that keep their
    // own value and so do not move. Null otherwise.
    const AuArray<AuGameObjectID>* exceptions = nullptr;
};

// The sound objects, layers and playback instances a game parameter drives.
// Calls come on the audio or bank thread under the global lock.
class IAuRTPCTarget {
public:
    virtual AURESULT SetParamFromRtpc(const AuRTPCChange& change) = 0;
    // Sound objects: an instance plays; layers: the layer is active. Inactive
    // targets are not told (their values are read when they start).
    virtual bool IsRtpcActive() const = 0;
    // After a subscription of this target changed: `value` is the parameter's
    // whole converted value for the subscription's object.
    virtual void RefreshRtpc(uint32_t paramId, float value) = 0;

protected:
    ~IAuRTPCTarget() = default;
};

// Sound objects that follow one game parameter as a whole.
class IAuRTPCListener {
public:
    virtual void OnRTPCChange(AuUniqueID rtpcId, AuGameObjectID gameObject, float value) = 0;

protected:
    ~IAuRTPCListener() = default;
};

// Switch containers: the new switch of their group for an object.
class IAuSwitchSubscriber {
public:
    virtual void OnSwitchChange(AuUniqueID switchId, AuGameObjectID gameObject) = 0;

protected:
    ~IAuSwitchSubscriber() = default;
};

class CAuRTPCMgr {
public:
    static constexpr uint32_t kBuckets = 193;

    CAuRTPCMgr() = default;
    ~CAuRTPCMgr() { Term(); }
    CAuRTPCMgr(const CAuRTPCMgr&) = delete;
    CAuRTPCMgr& operator=(const CAuRTPCMgr&) = delete;

    // AU_InsufficientMemory when the lists cannot be reserved.
    AURESULT Init();
    // Frees every value, transition, subscription and switch.
    void Term();

    // Values ------------------------------------------------------------
    // Game objects are registered ids; AU_INVALID_GAME_OBJECT stands for the
    // global value (and, for subscriptions, for every object). AuValueMeaning_Offset adds to the current
    // value; any other meaning is absolute. AU_Fail when the value cannot be
    // kept.
    AURESULT SetRTPCInternal(AuUniqueID rtpcId, float value, AuGameObjectID gameObject,
                             const TransParams& transition,
                             AuValueMeaning meaning = AuValueMeaning_Independent);
    // An object goes back to the global value (the default without one), the
    // global value to the default; the object's own value is then gone.
    void ResetRTPCValue(AuUniqueID rtpcId, AuGameObjectID gameObject,
                        const TransParams& transition);
    // The object's own value, else the global one; false when neither exists.
    bool GetRTPCValue(AuUniqueID rtpcId, AuGameObjectID gameObject, float& value,
                      bool& objectSpecific) const;
    float GetDefaultValue(AuUniqueID rtpcId, bool& found) const;
    // From the banks' game-sync definitions. AU_Fail when no entry can be made.
    AURESULT SetDefaultValue(AuUniqueID rtpcId, float value);
    // What a subscriber sees: a running transition, the object's value, the
    // global value, the default.
    float GetCurrentValue(AuUniqueID rtpcId, AuGameObjectID gameObject) const;

    // Subscriptions -----------------------------------------------------
    // Adds (or replaces) the curve `curveId` of (subscriber, parameter). The
    // points are copied. AU_InvalidParameter for a null subscriber, and for no
    // points: the call then only removed the curve of that id.
    AURESULT SubscribeRTPC(AU::IAuRTPCSubscriber* plugin, AuUniqueID rtpcId, uint32_t paramId,
                           uint32_t curveId, uint32_t scaling, const AuCurvePoint* points,
                           uint32_t count, AuGameObjectID gameObject);
    AURESULT SubscribeRTPC(IAuRTPCTarget* target, AuRTPCSubscriberKind kind, AuUniqueID rtpcId,
                           uint32_t paramId, uint32_t curveId, uint32_t scaling,
                           const AuCurvePoint* points, uint32_t count,
                           AuGameObjectID gameObject);
    // Removes one curve; `stillSubscribed` tells whether the parameter keeps
    // any curve.
    void UnsubscribeRTPC(const void* subscriber, uint32_t paramId, uint32_t curveId,
                         bool& stillSubscribed);
    void UnsubscribeRTPC(const void* subscriber, uint32_t paramId);
    void UnsubscribeRTPC(const void* subscriber);
    // The sum of the parameter's curves at their RTPCs' values for the
    // object; 0 when not subscribed.
    float GetRTPCConvertedValue(const void* subscriber, uint32_t paramId,
                                AuGameObjectID gameObject) const;

    AURESULT AddRTPCListener(AuUniqueID rtpcId, IAuRTPCListener* listener);
    void RemoveRTPCListener(AuUniqueID rtpcId, IAuRTPCListener* listener);

    // The object's values, transitions, switches and own subscriptions go.
    void RemoveGameObject(AuGameObjectID gameObject);

    // Switches ----------------------------------------------------------
    // From the banks' game-sync definitions: the group follows the RTPC
    // through a curve of switch ids (copied). AU_Fail when it cannot be kept.
    AURESULT AddSwitchRTPC(AuUniqueID switchGroup, AuUniqueID rtpcId, const AuCurvePoint* points,
                           uint32_t count);
    void RemoveSwitchRTPC(AuUniqueID switchGroup);
    // A subscriber follows one group; subscribing again moves it.
    // AU_InvalidParameter for null, AU_Fail when the list cannot grow.
    AURESULT SubscribeSwitch(IAuSwitchSubscriber* subscriber, AuUniqueID switchGroup);
    void UnsubscribeSwitch(IAuSwitchSubscriber* subscriber);
    // AU_Fail when the value cannot be kept.
    AURESULT SetSwitchInternal(AuUniqueID switchGroup, AuUniqueID switchId,
                               AuGameObjectID gameObject);
    // The object's switch, else the global one, else 0; a group driven by an
    // RTPC reads its curve at the RTPC's current value.
    AuUniqueID GetSwitch(AuUniqueID switchGroup, AuGameObjectID gameObject) const;

    // Counts, for tests and queries.
    uint32_t NumValues(AuUniqueID rtpcId) const;
    uint32_t NumSubscriptions() const;
    uint32_t NumTransitions() const;

private:
    struct ValueEntry;
    struct Subscription;
    struct TransitionNode;
    struct SwitchEntry;
    struct DrivenSwitchGroup;
    struct SwitchSubscriberLink {
        IAuSwitchSubscriber* subscriber;
        AuUniqueID group;
    };
    struct ListenerLink {
        AuUniqueID rtpcId;
        IAuRTPCListener* listener;
    };
    friend struct TransitionNode;

    ValueEntry* FindEntry(AuUniqueID rtpcId) const;
    ValueEntry* FindOrCreateEntry(AuUniqueID rtpcId);
    // The stored value for the object, else the global, else the default.
    static float StoredValue(const ValueEntry& entry, AuGameObjectID gameObject);
    static float CurrentValue(const ValueEntry& entry, AuGameObjectID gameObject);
    static bool HasOwnValue(const ValueEntry& entry, AuGameObjectID gameObject);
    bool Store(ValueEntry& entry, AuGameObjectID gameObject, float value);
    void RemovePair(ValueEntry& entry, AuGameObjectID gameObject);
    void Notify(ValueEntry& entry, AuGameObjectID gameObject, float value);
    // Starts or retargets the object's transition; true when one runs after.
    bool StartTransition(ValueEntry& entry, AuGameObjectID gameObject, float start, float target,
                         const TransParams& transition, bool removeWhenDone);
    void CancelTransition(ValueEntry& entry, AuGameObjectID gameObject);
    void FreeTransitionNode(ValueEntry& entry, TransitionNode* node);
    void OnTransitionStep(TransitionNode& node, float value, bool done);
    AURESULT ApplyValue(ValueEntry& entry, AuGameObjectID gameObject, float target,
                        const TransParams& transition, bool removeWhenDone);

    AURESULT Subscribe(const void* key, void* subscriber, uint32_t kind, AuUniqueID rtpcId,
                       uint32_t paramId, uint32_t curveId, uint32_t scaling,
                       const AuCurvePoint* points, uint32_t count, AuGameObjectID gameObject);
    Subscription* FindSubscription(const void* key, uint32_t paramId) const;
    void RemoveCurveAt(Subscription& subscription, uint32_t index);
    void DestroySubscription(Subscription* subscription);
    float ConvertedValue(const Subscription& subscription, AuGameObjectID gameObject) const;
    void Reapply(const void* key);
    void Deliver(Subscription& subscription, ValueEntry& entry, AuGameObjectID gameObject,
                 float value);

    SwitchEntry* FindSwitch(AuUniqueID group, AuGameObjectID gameObject) const;
    DrivenSwitchGroup* FindDrivenGroup(AuUniqueID group) const;
    void RemoveSwitchSubscriber(IAuSwitchSubscriber* subscriber);
    void FreeDrivenGroup(DrivenSwitchGroup* group);

    ValueEntry* m_values[kBuckets] = {};
    SwitchEntry* m_switches[kBuckets] = {};
    Subscription* m_subscriptions[kBuckets] = {};
    DrivenSwitchGroup* m_drivenGroups = nullptr;
    AuArray<SwitchSubscriberLink> m_switchSubscribers;  // plain groups
    AuArray<ListenerLink> m_listeners;                  // sorted by RTPC id
    AuArray<AuGameObjectID> m_exceptions;               // scratch of Notify
    uint32_t m_numSubscriptions = 0;
    uint32_t m_numTransitions = 0;
};

// The engine's game-parameter manager; null outside Init and Term.
extern CAuRTPCMgr* g_pRTPCMgr;

namespace AU::SoundEngine::Query {
// A game parameter's value as the engine holds it now: the object's own (or,
// without one, the global value), or the global value for
// AU_INVALID_GAME_OBJECT. False when there is none or no engine runs. Takes
// the engine's global lock, so any thread may ask.
bool GetRTPCValue(const char* name, AuGameObjectID object, float& value);
}  // namespace AU::SoundEngine::Query

// Installs the handlers of the set-RTPC, reset-RTPC and set-switch messages
// (they act on g_pRTPCMgr); CAuRTPCMgr::Init calls it.
void AuRegisterRTPCCommands();
