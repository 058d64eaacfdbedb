// The game-parameter manager: values and their transitions, subscriptions and
// their notification, RTPC listeners, and switches (plain and RTPC-driven).
//
// [SECTION] Records        value entries, subscriptions, switch records
// [SECTION] Values         set, reset, read, transitions
// [SECTION] Notification   what a change tells whom
// [SECTION] Subscriptions  curves per (subscriber, parameter)
// [SECTION] Switches       values per object, driven groups, subscribers
// [SECTION] Commands       the handlers of the game's messages
#include "audio/engine/core/RTPCMgr.h"

#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/BankValues.h"
#include "audio/engine/core/CommandMessages.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/plugin/AuPlugin.h"

// Query calls and command handlers test this for null before use, so the engine may be without a
// manager while they run.
CAuRTPCMgr* g_pRTPCMgr = nullptr;

// ---------------------------------------------------------------- [SECTION] Records

namespace {

// One stored value. The global value is an ordinary pair under the invalid id, so a single sorted
// array and a single search serve both scopes.
struct ObjectValue {
    AuGameObjectID gameObject;  // AU_INVALID_GAME_OBJECT: the global value
    float value;
};

// One curve of a subscription. Copying the struct copies only the pointer to the points, so just
// one entry may ever free them.
struct CurveEntry {
    uint32_t curveId;
    AuUniqueID rtpcId;
    AuCurvePoint* points;  // default pool, owned
    uint32_t count;
    uint32_t scaling;
};

// Ordering unrelated pointers with < is unspecified in C++, so addresses are turned into integers
// before they are compared or hashed.
uintptr_t Address(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

// Parameter ids a sound object with global values hears even while nothing
// of it plays: volume, LFE and the effect bypasses, which its buses and
// effects read without an instance.
bool HeardWhileInactive(uint32_t paramId) {
    return paramId <= 1 || (paramId >= 24 && paramId <= 28);
}

void FreePoints(AuCurvePoint* points) {
    // Null is accepted, which lets the failure paths free a copy that was never made.
    if (points != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, points);
}

}  // namespace

// All that is known about one parameter. Entries are created on demand and deleted only in Term,
// which is why transition nodes can keep a plain pointer to theirs and why a reference to one
// outlives the subscriber calls made during a change.
struct CAuRTPCMgr::ValueEntry {
    ValueEntry* next = nullptr;
    AuUniqueID rtpcId = 0;
    // Holds for a parameter that was never given a default too, so an entry made by a subscription
    // alone reads as 0.
    float defaultValue = 0.0f;
    AuArray<ObjectValue> values;  // sorted by object; the global one last
    TransitionNode* transitions = nullptr;
    AuArray<Subscription*> subscriptions;  // sorted by address: each is told once

    ValueEntry() {
        values.SetPool(g_DefaultPoolId);
        subscriptions.SetPool(g_DefaultPoolId);
    }
};

// Links a running transition to the parameter and object it moves. The transition manager calls it
// back as its user, so a node must be taken off that manager before it is freed early.
struct CAuRTPCMgr::TransitionNode final : IAuTransitionUser {
    CAuRTPCMgr* manager = nullptr;
    ValueEntry* entry = nullptr;
    AuGameObjectID gameObject = AU_INVALID_GAME_OBJECT;
    CAuTransition* transition = nullptr;
    TransitionNode* next = nullptr;
    bool removeWhenDone = false;  // a reset: the object's own value goes at the end

    void TransUpdate(uint32_t /*kind*/, float value, bool done) override {
        // On the last step the manager deletes this node, so nothing here may be touched after the
        // call.
        manager->OnTransitionStep(*this, value, done);
    }
};

// Everything one subscriber wants for one of its parameters. The pair of key and paramId
// identifies it. Its curves may follow several game parameters, and each of those entries points
// back to it, so it has to leave all their lists before it is deleted.
struct CAuRTPCMgr::Subscription {
    Subscription* next = nullptr;
    const void* key = nullptr;  // the subscriber's address
    // The static type is lost here. A cast back must name the very interface pointer that was
    // stored, and `kind` is the only record of which one that was.
    void* subscriber = nullptr;  // AU::IAuRTPCSubscriber or IAuRTPCTarget, by kind
    uint32_t paramId = 0;
    AuGameObjectID gameObject = AU_INVALID_GAME_OBJECT;  // every object
    uint32_t kind = 0;
    AuArray<CurveEntry> curves;

    Subscription() { curves.SetPool(g_DefaultPoolId); }
};

// A switch set by hand for one object or globally. The fields have no initial values, so whoever
// creates an entry fills in all four.
struct CAuRTPCMgr::SwitchEntry {
    SwitchEntry* next;
    AuUniqueID group;
    AuGameObjectID gameObject;  // AU_INVALID_GAME_OBJECT: the global switch
    AuUniqueID value;
};

// A switch group whose value is worked out from a parameter through a curve. While it exists,
// GetSwitch ignores the values set by hand for that group.
struct CAuRTPCMgr::DrivenSwitchGroup {
    DrivenSwitchGroup* next = nullptr;
    AuUniqueID group = 0;
    AuUniqueID rtpcId = 0;
    AuCurvePoint* points = nullptr;  // y holds switch ids; owned
    uint32_t count = 0;
    // Kept apart from m_switchSubscribers: these are told by parameter changes, those by
    // SetSwitchInternal. SubscribeSwitch puts a subscriber on one of the two.
    AuArray<IAuSwitchSubscriber*> subscribers;

    DrivenSwitchGroup() { subscribers.SetPool(g_DefaultPoolId); }
    uint32_t SwitchAt(float x) const { return AuCurve{points, count, 0}.EvaluateSwitch(x); }
};

namespace {

uint32_t SubscriptionBucket(const void* key, uint32_t paramId) {
    // Both parts of the identity go into the bucket, so the key alone does not lead to a
    // subscriber's entries. Searches by key alone walk the whole table.
    return static_cast<uint32_t>((Address(key) + paramId) % CAuRTPCMgr::kBuckets);
}

uint32_t SwitchBucket(AuUniqueID group, const AuGameObjectID gameObject) {
    // Widened before the addition so that the sum is not cut to the width of the group id.
    // Different pairs can still meet, such as group 5 with object 10 and group 10 with object 5,
    // so lookups compare both fields.
    return static_cast<uint32_t>((uint64_t{group} + gameObject) % CAuRTPCMgr::kBuckets);
}

// The first index whose object is not below `object`.
uint32_t LowerBound(const AuArray<ObjectValue>& values, AuGameObjectID gameObject) {
    uint32_t low = 0;
    uint32_t high = values.Length();
    // With objects 3, 7 and the global pair, a search for 5 first looks at index 1 (7, not below)
    // and then at index 0 (3, below), and returns 1. That is where 5 is, or where it belongs. An
    // empty array gives 0.
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        if (values[middle].gameObject < gameObject)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

const ObjectValue* FindPair(const AuArray<ObjectValue>& values, const AuGameObjectID gameObject) {
    // The bound may be one past the end or point at a larger id, so both tests are needed. The
    // pointer returned is good only until the array next changes.
    const uint32_t index = LowerBound(values, gameObject);
    if (index < values.Length() && values[index].gameObject == gameObject) return &values[index];
    return nullptr;
}

}  // namespace

AURESULT CAuRTPCMgr::Init() {
    // The arrays need their pool before anything is added to them, so this comes before the first
    // allocation.
    m_switchSubscribers.SetPool(g_DefaultPoolId);
    m_listeners.SetPool(g_DefaultPoolId);
    m_exceptions.SetPool(g_DefaultPoolId);
    if (!m_switchSubscribers.Reserve(16)) return AU_InsufficientMemory;
    // Last on purpose: when the reservation fails, no command handler has been registered.
    AuRegisterRTPCCommands();
    return AU_Success;
}

// Frees everything without telling subscribers. Transitions go with their entries, while the
// entries still exist for them to point into.
void CAuRTPCMgr::Term() {
    for (ValueEntry*& bucket : m_values) {
        while (bucket != nullptr) {
            ValueEntry* entry = bucket;
            // Passing the head node's own object makes the head the first match, so each turn
            // frees exactly one node and the loop ends.
            while (entry->transitions != nullptr)
                CancelTransition(*entry, entry->transitions->gameObject);
            bucket = entry->next;
            AuDelete(g_DefaultPoolId, entry);
        }
    }
    for (Subscription*& bucket : m_subscriptions) {
        while (bucket != nullptr) {
            Subscription* subscription = bucket;
            bucket = subscription->next;
            // The value entries and their back pointers are gone by now, so the points are freed
            // directly and nothing has to be unregistered.
            for (CurveEntry& curve : subscription->curves) FreePoints(curve.points);
            AuDelete(g_DefaultPoolId, subscription);
        }
    }
    m_numSubscriptions = 0;
    for (SwitchEntry*& bucket : m_switches) {
        while (bucket != nullptr) {
            SwitchEntry* entry = bucket;
            bucket = entry->next;
            AuDelete(g_DefaultPoolId, entry);
        }
    }
    while (m_drivenGroups != nullptr) FreeDrivenGroup(m_drivenGroups);
    m_switchSubscribers.Term();
    m_listeners.Term();
    m_exceptions.Term();
}

// ---------------------------------------------------------------- [SECTION] Values

CAuRTPCMgr::ValueEntry* CAuRTPCMgr::FindEntry(AuUniqueID rtpcId) const {
    // The modulo must be the same here and in FindOrCreateEntry, or entries would be filed where
    // no search looks.
    for (ValueEntry* entry = m_values[rtpcId % kBuckets]; entry != nullptr; entry = entry->next) {
        if (entry->rtpcId == rtpcId) return entry;
    }
    return nullptr;
}

CAuRTPCMgr::ValueEntry* CAuRTPCMgr::FindOrCreateEntry(AuUniqueID rtpcId) {
    ValueEntry* entry = FindEntry(rtpcId);
    if (entry != nullptr) return entry;
    // Creating the entry also makes the parameter known: GetDefaultValue then reports it as found,
    // with 0 until a default is set.
    entry = AuNew<ValueEntry>(g_DefaultPoolId);
    if (entry == nullptr) return nullptr;
    entry->rtpcId = rtpcId;
    entry->next = m_values[rtpcId % kBuckets];
    m_values[rtpcId % kBuckets] = entry;
    return entry;
}

float CAuRTPCMgr::StoredValue(const ValueEntry& entry, AuGameObjectID gameObject) {
    if (gameObject != AU_INVALID_GAME_OBJECT) {
        // The narrowest value wins. With a default of 1, a global value of 5 and an own value of 8
        // for object 7, object 7 reads 8 and object 9 reads 5. Without the global pair object 9
        // would read 1.
        if (const ObjectValue* own = FindPair(entry.values, gameObject)) return own->value;
    }
    if (const ObjectValue* global = FindPair(entry.values, AU_INVALID_GAME_OBJECT))
        return global->value;
    return entry.defaultValue;
}

float CAuRTPCMgr::CurrentValue(const ValueEntry& entry, AuGameObjectID gameObject) {
    // A running transition of exactly this scope goes before the stored value. An object that
    // merely follows the global value reads the stored one, which OnTransitionStep refreshes on
    // every step.
    for (const TransitionNode* node = entry.transitions; node != nullptr; node = node->next) {
        if (node->gameObject == gameObject) return node->transition->CurrentValue();
    }
    return StoredValue(entry, gameObject);
}

bool CAuRTPCMgr::HasOwnValue(const ValueEntry& entry, AuGameObjectID gameObject) {
    return FindPair(entry.values, gameObject) != nullptr;
}

bool CAuRTPCMgr::Store(ValueEntry& entry, AuGameObjectID gameObject, float value) {
    // An index is kept instead of a pointer, because growing the array may move its contents.
    const uint32_t index = LowerBound(entry.values, gameObject);
    if (index < entry.values.Length() && entry.values[index].gameObject == gameObject) {
        entry.values[index].value = value;
        return true;
    }
    if (entry.values.AddLast(4) == nullptr) return false;
    // AddLast appended at the end; move it into its place.
    const uint32_t last = entry.values.Length() - 1;
    // Shifted from the back so that no pair is overwritten before it is copied. Putting 5 into 3,
    // 7, global moves global to index 3 and 7 to index 2, then writes 5 at index 1.
    for (uint32_t i = last; i > index; --i) entry.values[i] = entry.values[i - 1];
    entry.values[index] = ObjectValue{gameObject, value};
    return true;
}

void CAuRTPCMgr::RemovePair(ValueEntry& entry, AuGameObjectID gameObject) {
    // An object without a pair is left alone, so callers need not check first.
    const uint32_t index = LowerBound(entry.values, gameObject);
    if (index < entry.values.Length() && entry.values[index].gameObject == gameObject)
        entry.values.RemoveAt(index);
}

float CAuRTPCMgr::GetCurrentValue(AuUniqueID rtpcId, AuGameObjectID gameObject) const {
    const ValueEntry* entry = FindEntry(rtpcId);
    // An unknown parameter reads as 0, and no entry is created for it.
    return entry != nullptr ? CurrentValue(*entry, gameObject) : 0.0f;
}

AURESULT CAuRTPCMgr::SetRTPCInternal(AuUniqueID rtpcId, float value, AuGameObjectID gameObject,
                                     const TransParams& transition, AuValueMeaning meaning) {
    ValueEntry* entry = FindOrCreateEntry(rtpcId);
    if (entry == nullptr) return AU_Fail;
    // An offset counts from the value heard now, not from the target of a running transition.
    // Halfway from 0 to 10, at 4, an offset of 2 gives a target of 6.
    const float target =
        meaning == AuValueMeaning_Offset ? CurrentValue(*entry, gameObject) + value : value;
    return ApplyValue(*entry, gameObject, target, transition, false);
}

void CAuRTPCMgr::ResetRTPCValue(AuUniqueID rtpcId, AuGameObjectID gameObject,
                                const TransParams& transition) {
    ValueEntry* entry = FindEntry(rtpcId);
    if (entry == nullptr || !HasOwnValue(*entry, gameObject)) return;
    // The target is what the scope will follow once its own pair is gone: the global value for an
    // object when there is one, otherwise the default. The global scope itself goes back to the
    // default.
    float target = entry->defaultValue;
    if (gameObject != AU_INVALID_GAME_OBJECT) {
        if (const ObjectValue* global = FindPair(entry->values, AU_INVALID_GAME_OBJECT)) target = global->value;
    }
    (void)ApplyValue(*entry, gameObject, target, transition, true);
}

AURESULT CAuRTPCMgr::ApplyValue(ValueEntry& entry, AuGameObjectID gameObject, float target,
                                const TransParams& transition, bool removeWhenDone) {
    const float start = StoredValue(entry, gameObject);
    const ObjectValue* own = FindPair(entry.values, gameObject);
    // A scope without a pair counts as changed even if it already reads the target, because from
    // now on it must hold that value itself and stop following the wider one.
    const bool changed = own == nullptr || own->value != target;
    // With a default of 5 and no own value, setting 5 over 100 ms has nothing to move:
    // StartTransition declines and the code below stores the pair at once. The same fallback
    // serves when a transition cannot be made.
    if (transition.transitionTime > 0 && changed) {
        // The transition delivers the values from now on.
        if (StartTransition(entry, gameObject, start, target, transition, removeWhenDone))
            return AU_Success;
    } else {
        // An older transition has to stop here, or its next step would overwrite the value set
        // now.
        CancelTransition(entry, gameObject);
    }
    if (removeWhenDone) {
        // A reset always ends with the object following the wider value.
        Notify(entry, gameObject, target);
        // Removed only after Notify, which still needs the pair to know the old value.
        RemovePair(entry, gameObject);
        return AU_Success;
    }
    // The stored value was already delivered when it was stored, so there is nothing to tell.
    if (!changed) return AU_Success;
    // Told before it is stored: Deliver and the switch check read the previous value from the
    // entry. In the opposite order old and new would be equal and driven switches would never seem
    // to change.
    Notify(entry, gameObject, target);
    return Store(entry, gameObject, target) ? AU_Success : AU_Fail;
}

bool CAuRTPCMgr::StartTransition(ValueEntry& entry, AuGameObjectID gameObject, float start,
                                 float target, const TransParams& transition,
                                 bool removeWhenDone) {
    // An object has at most one transition per parameter. A second request redirects the running
    // one instead of adding another that would compete with it.
    for (TransitionNode* node = entry.transitions; node != nullptr; node = node->next) {
        if (node->gameObject != gameObject) continue;
        if (target == start) {
            // The target is the value reached so far, so the movement simply ends. Returning false
            // lets the caller finish the request as an immediate one.
            CancelTransition(entry, gameObject);
            return false;
        }
        g_pTransitionMgr->ChangeTransitionTarget(node->transition, AuTransitionKind_RTPC, target,
                                                 transition.transitionTime, transition.curve,
                                                 AuValueMeaning_Independent);
        // The latest request decides the ending: a set during a reset keeps the pair, and a reset
        // during a set removes it.
        node->removeWhenDone = removeWhenDone;
        return true;
    }
    // False is no error here. It tells ApplyValue to apply the target itself.
    if (start == target || g_pTransitionMgr == nullptr) return false;
    TransitionNode* node = AuNew<TransitionNode>(g_DefaultPoolId);
    if (node == nullptr) return false;
    AuTransitionParams params;
    // The node is the user the transition reports to, so it has to exist before the transition
    // does.
    params.user = node;
    params.kind = AuTransitionKind_RTPC;
    params.start = start;
    params.target = target;
    params.timeMs = transition.transitionTime;
    params.shape = transition.curve;
    node->transition = g_pTransitionMgr->AddTransition(params, true);
    if (node->transition == nullptr) {
        // No room: the caller applies the target at once.
        AuDelete(g_DefaultPoolId, node);
        return false;
    }
    // Filled in and linked only once the transition exists, so a failure above has nothing to
    // unlink or count back.
    node->manager = this;
    node->entry = &entry;
    node->gameObject = gameObject;
    node->removeWhenDone = removeWhenDone;
    node->next = entry.transitions;
    entry.transitions = node;
    ++m_numTransitions;
    return true;
}

void CAuRTPCMgr::FreeTransitionNode(ValueEntry& entry, TransitionNode* node) {
    // Walking the links instead of the nodes lets the head and a middle node be removed in the
    // same way.
    for (TransitionNode** link = &entry.transitions; *link != nullptr; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            break;
        }
    }
    // Frees only the node. The transition behind it must already be off the manager or at its last
    // step.
    AuDelete(g_DefaultPoolId, node);
    --m_numTransitions;
}

void CAuRTPCMgr::CancelTransition(ValueEntry& entry, AuGameObjectID gameObject) {
    for (TransitionNode* node = entry.transitions; node != nullptr; node = node->next) {
        if (node->gameObject != gameObject) continue;
        // The transition manager has to forget the node before it is freed, or its next step would
        // call into freed memory. The value stored by the last step stays, and nobody is told.
        if (g_pTransitionMgr != nullptr)
            (void)g_pTransitionMgr->RemoveTransitionUser(node->transition, node);
        FreeTransitionNode(entry, node);
        // The node is gone, so the loop must not go on to read its `next`; there is no second node
        // for the object either.
        return;
    }
}

void CAuRTPCMgr::OnTransitionStep(TransitionNode& node, float value, bool done) {
    ValueEntry& entry = *node.entry;
    AuGameObjectID gameObject = node.gameObject;
    // Same order as in ApplyValue: subscribers are told while the entry still holds the value of
    // the step before.
    Notify(entry, gameObject, value);
    // At the end of a reset the pair is dropped instead of stored, so the object follows the
    // global value or the default again. Until then each step is stored like any other.
    if (done && node.removeWhenDone)
        RemovePair(entry, gameObject);
    else
        (void)Store(entry, gameObject, value);
    // The manager frees the transition itself after its last step.
    if (done) FreeTransitionNode(entry, &node);
}

// Finds values that were set, for the object first and then globally. A default alone gives false
// and leaves `value` untouched, which is how the query call knows to ask GetDefaultValue next.
bool CAuRTPCMgr::GetRTPCValue(AuUniqueID rtpcId, AuGameObjectID gameObject, float& value,
                              bool& objectSpecific) const {
    objectSpecific = false;
    const ValueEntry* entry = FindEntry(rtpcId);
    if (entry == nullptr) return false;
    if (gameObject != AU_INVALID_GAME_OBJECT) {
        if (const ObjectValue* own = FindPair(entry->values, gameObject)) {
            value = own->value;
            // Set only for the object's own pair; a value taken from the global pair leaves it
            // false.
            objectSpecific = true;
            return true;
        }
    }
    if (const ObjectValue* global = FindPair(entry->values, AU_INVALID_GAME_OBJECT)) {
        value = global->value;
        return true;
    }
    return false;
}

float CAuRTPCMgr::GetDefaultValue(AuUniqueID rtpcId, bool& found) const {
    const ValueEntry* entry = FindEntry(rtpcId);
    // Found means that an entry exists, whether a default was ever set or a subscription or value
    // created it.
    found = entry != nullptr;
    return found ? entry->defaultValue : 0.0f;
}

AURESULT CAuRTPCMgr::SetDefaultValue(AuUniqueID rtpcId, float value) {
    ValueEntry* entry = FindOrCreateEntry(rtpcId);
    if (entry == nullptr) return AU_Fail;
    // Only the fallback changes, and no subscriber is told. Later reads by scopes without a stored
    // value pick it up.
    entry->defaultValue = AuBankValue::Finite(value);
    return AU_Success;
}

uint32_t CAuRTPCMgr::NumValues(AuUniqueID rtpcId) const {
    const ValueEntry* entry = FindEntry(rtpcId);
    // The global pair counts as one of the values.
    return entry != nullptr ? entry->values.Length() : 0;
}

uint32_t CAuRTPCMgr::NumSubscriptions() const {
    return m_numSubscriptions;
}

uint32_t CAuRTPCMgr::NumTransitions() const {
    return m_numTransitions;
}

void CAuRTPCMgr::RemoveGameObject(AuGameObjectID gameObject) {
    // The invalid id marks the global values, the global switches and the subscriptions to every
    // object. Without this test all of them would be wiped.
    if (gameObject == AU_INVALID_GAME_OBJECT) return;
    for (ValueEntry* bucket : m_values) {
        for (ValueEntry* entry = bucket; entry != nullptr; entry = entry->next) {
            // Cancelled before the pair is removed, because a later step of the transition would
            // store the pair again for an object that is gone.
            CancelTransition(*entry, gameObject);
            RemovePair(*entry, gameObject);
        }
    }
    for (SwitchEntry*& bucket : m_switches) {
        // `link` points at the pointer leading to the current entry. It advances only past entries
        // that are kept, so two matches in a row are both removed.
        for (SwitchEntry** link = &bucket; *link != nullptr;) {
            SwitchEntry* entry = *link;
            if (entry->gameObject == gameObject) {
                *link = entry->next;
                AuDelete(g_DefaultPoolId, entry);
            } else {
                link = &entry->next;
            }
        }
    }
    for (Subscription* bucket : m_subscriptions) {
        for (Subscription* subscription = bucket; subscription != nullptr;) {
            // Read ahead, because DestroySubscription frees the node.
            Subscription* next = subscription->next;
            if (subscription->gameObject == gameObject) DestroySubscription(subscription);
            subscription = next;
        }
    }
}

// ---------------------------------------------------------------- [SECTION] Notification

void CAuRTPCMgr::Notify(ValueEntry& entry, AuGameObjectID gameObject, float value) {
    // By index: a subscriber may leave while it is told.
    for (uint32_t i = 0; i < entry.subscriptions.Length(); ++i) {
        Subscription* subscription = entry.subscriptions[i];
        // Skips a subscription only when it follows one object and the change belongs to another.
        // For a change on object 5, a follower of 7 is skipped. A global change passes for all and
        // is narrowed down in Deliver.
        if (subscription->gameObject != gameObject && subscription->gameObject != AU_INVALID_GAME_OBJECT &&
            gameObject != AU_INVALID_GAME_OBJECT) {
            continue;
        }
        Deliver(*subscription, entry, gameObject, value);
    }

    if (gameObject != AU_INVALID_GAME_OBJECT) {
        // A global change moves no switch subscriber; GetSwitch reads it.
        // Copied: a subscriber told below may set values and move the array.
        const ObjectValue* own = FindPair(entry.values, gameObject);
        // An object that gets its first own value always has the switch announced, even if the id
        // comes out the same as under the global value.
        const bool hadValue = own != nullptr;
        const float previous = hadValue ? own->value : 0.0f;
        for (DrivenSwitchGroup* group = m_drivenGroups; group != nullptr; group = group->next) {
            if (group->rtpcId != entry.rtpcId) continue;
            const AuUniqueID switchId = group->SwitchAt(value);
            // Subscribers hear of a new switch, not of each new value. If 2 and 4 give the same
            // switch, a move from 2 to 4 tells nobody.
            if (hadValue && group->SwitchAt(previous) == switchId) continue;
            for (uint32_t i = 0; i < group->subscribers.Length(); ++i)
                group->subscribers[i]->OnSwitchChange(switchId, gameObject);
        }
    }

    // Listeners get the raw value, with no curve and no test for activity, for object and global
    // changes alike.
    for (uint32_t i = 0; i < m_listeners.Length(); ++i) {
        if (m_listeners[i].rtpcId == entry.rtpcId)
            m_listeners[i].listener->OnRTPCChange(entry.rtpcId, gameObject, value);
    }
}

void CAuRTPCMgr::Deliver(Subscription& subscription, ValueEntry& entry, AuGameObjectID gameObject,
                         float value) {
    // The kind decides who hears what. Plug-ins and positioning follow a single scope, global
    // nodes hear global changes only, and object nodes hear both but only while active.
    const uint32_t kind = subscription.kind;
    if (kind == AuRTPCSubscriber_Plugin || kind == AuRTPCSubscriber_Positioning) {
        // A global change leaves alone whoever follows an object with a value
        // of its own.
        const bool told = subscription.gameObject == gameObject ||
                          (gameObject == AU_INVALID_GAME_OBJECT && !HasOwnValue(entry, subscription.gameObject));
        // A follower of object 7 hears a global change only while 7 has no value of its own. A
        // follower of the global scope does not hear changes on single objects.
        if (!told) return;
    } else if (kind == AuRTPCSubscriber_GlobalNode) {
        // A value on one object does not concern a node that follows global values.
        if (gameObject != AU_INVALID_GAME_OBJECT) return;
        if (!HeardWhileInactive(subscription.paramId) &&
            !static_cast<IAuRTPCTarget*>(subscription.subscriber)->IsRtpcActive()) {
            return;
        }
    } else if (!static_cast<IAuRTPCTarget*>(subscription.subscriber)->IsRtpcActive()) {
        return;
    }

    // Still the old value, because callers store the new one only after Notify returns.
    const float previous = StoredValue(entry, gameObject);
    float sum = 0.0f;
    float previousSum = 0.0f;
    bool first = true;
    // Adds up only the curves that follow this parameter. If two of them give 3 and 4 now and gave
    // 1 and 2 before, the change carries 7 and 3. Curves on other parameters are left out, so this
    // is no full total such as ConvertedValue gives.
    for (const CurveEntry& curve : subscription.curves) {
        if (curve.rtpcId != entry.rtpcId) continue;
        const AuCurve evaluated{curve.points, curve.count, curve.scaling};
        if (kind == AuRTPCSubscriber_Plugin) {
            // A plug-in parameter takes one curve per game parameter.
            if (!first) continue;
            first = false;
        }
        sum += evaluated.Evaluate(value);
        previousSum += evaluated.Evaluate(previous);
    }

    if (kind == AuRTPCSubscriber_Plugin) {
        // The value goes over as raw bytes with a size, and its address is that of a local, valid
        // only during the call.
        static_cast<AU::IAuRTPCSubscriber*>(subscription.subscriber)
            ->SetParam(static_cast<uint16_t>(subscription.paramId), &sum, sizeof(sum));
        return;
    }
    AuRTPCChange change;
    change.paramId = subscription.paramId;
    change.rtpcId = entry.rtpcId;
    change.gameObject = gameObject;
    change.value = sum;
    change.previousValue = previousSum;
    // Objects with their own value do not follow a global change, so the target gets a list of
    // them. With values for 3, 7 and global, the list holds 3 and 7.
    if (kind == AuRTPCSubscriber_ObjectNode && gameObject == AU_INVALID_GAME_OBJECT) {
        // The array belongs to the manager and is refilled for each such delivery, so a target may
        // read it only during the call.
        m_exceptions.RemoveAll();
        for (const ObjectValue& own : entry.values) {
            if (own.gameObject == AU_INVALID_GAME_OBJECT) continue;
            AuGameObjectID* slot = m_exceptions.AddLast(8);
            if (slot != nullptr) *slot = own.gameObject;
        }
        change.exceptions = &m_exceptions;
    }
    static_cast<IAuRTPCTarget*>(subscription.subscriber)->SetParamFromRtpc(change);
}

AURESULT CAuRTPCMgr::AddRTPCListener(AuUniqueID rtpcId, IAuRTPCListener* listener) {
    if (listener == nullptr) return AU_InvalidParameter;
    if (m_listeners.AddLast(4) == nullptr) return AU_InsufficientMemory;
    // Keep the list sorted by id; a new listener goes after those of its id.
    uint32_t index = m_listeners.Length() - 1;
    // Adding id 3 to 2, 5, 5 moves both 5s up and lands at index 1. The strict comparison keeps
    // listeners of one id in the order they were added. The same listener added twice is kept
    // twice and told twice.
    while (index > 0 && m_listeners[index - 1].rtpcId > rtpcId) {
        m_listeners[index] = m_listeners[index - 1];
        --index;
    }
    m_listeners[index] = ListenerLink{rtpcId, listener};
    return AU_Success;
}

void CAuRTPCMgr::RemoveRTPCListener(AuUniqueID rtpcId, IAuRTPCListener* listener) {
    for (uint32_t i = 0; i < m_listeners.Length(); ++i) {
        if (m_listeners[i].rtpcId == rtpcId && m_listeners[i].listener == listener) {
            // Removes one link only, so a listener added twice for an id has to be removed twice.
            m_listeners.RemoveAt(i);
            return;
        }
    }
}

// ---------------------------------------------------------------- [SECTION] Subscriptions

CAuRTPCMgr::Subscription* CAuRTPCMgr::FindSubscription(const void* key, uint32_t paramId) const {
    // One bucket is enough, since key and paramId are both known.
    for (Subscription* subscription = m_subscriptions[SubscriptionBucket(key, paramId)];
         subscription != nullptr; subscription = subscription->next) {
        if (subscription->key == key && subscription->paramId == paramId) return subscription;
    }
    return nullptr;
}

void CAuRTPCMgr::RemoveCurveAt(Subscription& subscription, uint32_t index) {
    // Copied first, because the curve entry it comes from is removed two lines down.
    const AuUniqueID rtpcId = subscription.curves[index].rtpcId;
    FreePoints(subscription.curves[index].points);
    subscription.curves.RemoveAt(index);
    // The subscription stays registered with the RTPC while another of its
    // curves follows it.
    for (const CurveEntry& curve : subscription.curves) {
        if (curve.rtpcId == rtpcId) return;
    }
    ValueEntry* entry = FindEntry(rtpcId);
    if (entry == nullptr) return;
    for (uint32_t i = 0; i < entry->subscriptions.Length(); ++i) {
        if (entry->subscriptions[i] == &subscription) {
            // The entry must lose its pointer with the last curve, or it would go on notifying a
            // subscription that no longer follows it and may soon be deleted.
            entry->subscriptions.RemoveAt(i);
            return;
        }
    }
}

void CAuRTPCMgr::DestroySubscription(Subscription* subscription) {
    // Going through RemoveCurveAt frees the points and takes the subscription off each parameter
    // it follows. Removing from the end moves no other curve.
    while (subscription->curves.Length() != 0)
        RemoveCurveAt(*subscription, subscription->curves.Length() - 1);
    // The bucket is worked out again from key and paramId, so neither may change while the
    // subscription is in the table.
    Subscription** link = &m_subscriptions[SubscriptionBucket(subscription->key,
                                                              subscription->paramId)];
    for (; *link != nullptr; link = &(*link)->next) {
        if (*link == subscription) {
            *link = subscription->next;
            break;
        }
    }
    AuDelete(g_DefaultPoolId, subscription);
    --m_numSubscriptions;
}

AURESULT CAuRTPCMgr::SubscribeRTPC(AU::IAuRTPCSubscriber* plugin, AuUniqueID rtpcId,
                                   uint32_t paramId, uint32_t curveId, uint32_t scaling,
                                   const AuCurvePoint* points, uint32_t count,
                                   AuGameObjectID gameObject) {
    // The interface pointer is the key as well. Unsubscribing must pass the same pointer value, as
    // the address of a class with several bases can differ from that of one base.
    return Subscribe(plugin, plugin, AuRTPCSubscriber_Plugin, rtpcId, paramId, curveId, scaling,
                     points, count, gameObject);
}

AURESULT CAuRTPCMgr::SubscribeRTPC(IAuRTPCTarget* target, AuRTPCSubscriberKind kind,
                                   AuUniqueID rtpcId, uint32_t paramId, uint32_t curveId,
                                   uint32_t scaling, const AuCurvePoint* points, uint32_t count,
                                   AuGameObjectID gameObject) {
    // This overload stores an IAuRTPCTarget. Marked as a plug-in, it would later be cast to the
    // wrong interface.
    if (kind == AuRTPCSubscriber_Plugin) return AU_InvalidParameter;
    return Subscribe(target, target, kind, rtpcId, paramId, curveId, scaling, points, count,
                     gameObject);
}

AURESULT CAuRTPCMgr::Subscribe(const void* key, void* subscriber, uint32_t kind,
                               AuUniqueID rtpcId, uint32_t paramId, uint32_t curveId,
                               uint32_t scaling, const AuCurvePoint* points, uint32_t count,
                               AuGameObjectID gameObject) {
    if (subscriber == nullptr) return AU_InvalidParameter;
    Subscription* subscription = FindSubscription(key, paramId);
    if (subscription != nullptr) {
        for (uint32_t i = 0; i < subscription->curves.Length(); ++i) {
            // A curve id is unique within a subscription, so a second subscribe with the same id
            // replaces the curve, even when it now follows another parameter.
            if (subscription->curves[i].curveId == curveId) {
                RemoveCurveAt(*subscription, i);
                break;
            }
        }
    } else {
        subscription = AuNew<Subscription>(g_DefaultPoolId);
        if (subscription == nullptr) return AU_InsufficientMemory;
        // Set once, when the subscription is made. Later curves for the same key and paramId join
        // it under the kind and object given here.
        subscription->key = key;
        subscription->subscriber = subscriber;
        subscription->paramId = paramId;
        subscription->gameObject = gameObject;
        subscription->kind = kind;
        Subscription*& bucket = m_subscriptions[SubscriptionBucket(key, paramId)];
        subscription->next = bucket;
        bucket = subscription;
        ++m_numSubscriptions;
    }

    // Stays the answer when there are no points. A curve with the same id has been removed by
    // then, so such a call ends with that curve gone.
    AURESULT result = AU_InvalidParameter;
    if (points != nullptr && count != 0) {
        // The arguments are good from here on, so whatever fails below is reported as lack of
        // memory.
        result = AU_InsufficientMemory;
        ValueEntry* entry = FindOrCreateEntry(rtpcId);
        // The subscription keeps its own copy, so the caller's points need not outlive the call.
        // Ownership passes to the curve entry once there is a slot for it.
        AuCurvePoint* copy =
            entry != nullptr ? AuBankValue::CopyCurvePoints(points, count) : nullptr;
        CurveEntry* curve = copy != nullptr ? subscription->curves.AddLast(2) : nullptr;
        if (curve != nullptr) {
            *curve = CurveEntry{curveId, rtpcId, copy, count, scaling};
            // Registered once, in address order, whatever its curves.
            AuArray<Subscription*>& list = entry->subscriptions;
            uint32_t index = 0;
            while (index < list.Length() && Address(list[index]) < Address(subscription)) ++index;
            // Another curve of this subscription may already follow the parameter. Listing it
            // twice would deliver each change twice.
            bool registered = index < list.Length() && list[index] == subscription;
            if (!registered && list.AddLast(4) != nullptr) {
                for (uint32_t i = list.Length() - 1; i > index; --i) list[i] = list[i - 1];
                list[index] = subscription;
                registered = true;
            }
            if (registered) {
                // Brings the subscriber up to date at once instead of at the next change. It
                // covers all parameters under this key, not just the one subscribed here.
                Reapply(key);
                return AU_Success;
            }
            // Takes back the entry added above, which is still the last one. RemoveCurveAt would
            // free the points as well, and they are freed just below.
            subscription->curves.RemoveAt(subscription->curves.Length() - 1);
        }
        FreePoints(copy);
    }
    // Nothing half-made stays: a subscription without curves goes.
    if (subscription->curves.Length() == 0) DestroySubscription(subscription);
    return result;
}

float CAuRTPCMgr::ConvertedValue(const Subscription& subscription,
                                 AuGameObjectID gameObject) const {
    float sum = 0.0f;
    // Every curve counts here, each read at the current value of its own parameter. If one gives 3
    // and another, on a different parameter, gives 4, the result is 7.
    for (const CurveEntry& curve : subscription.curves) {
        const ValueEntry* entry = FindEntry(curve.rtpcId);
        const float x = entry != nullptr ? CurrentValue(*entry, gameObject) : 0.0f;
        sum += AuCurve{curve.points, curve.count, curve.scaling}.Evaluate(x);
    }
    return sum;
}

void CAuRTPCMgr::Reapply(const void* key) {
    // The bucket depends on paramId too, so one subscriber's entries are spread over the table and
    // all buckets are searched.
    for (Subscription* bucket : m_subscriptions) {
        for (Subscription* subscription = bucket; subscription != nullptr;
             subscription = subscription->next) {
            if (subscription->key != key) continue;
            float value = ConvertedValue(*subscription, subscription->gameObject);
            if (subscription->kind == AuRTPCSubscriber_Plugin) {
                static_cast<AU::IAuRTPCSubscriber*>(subscription->subscriber)
                    ->SetParam(static_cast<uint16_t>(subscription->paramId), &value,
                               sizeof(value));
            } else {
                // Targets get the complete total through RefreshRtpc, unlike SetParamFromRtpc,
                // which carries one parameter's share with old and new values.
                static_cast<IAuRTPCTarget*>(subscription->subscriber)
                    ->RefreshRtpc(subscription->paramId, value);
            }
        }
    }
}

void CAuRTPCMgr::UnsubscribeRTPC(const void* subscriber, uint32_t paramId, uint32_t curveId,
                                 bool& stillSubscribed) {
    stillSubscribed = false;
    Subscription* subscription = FindSubscription(subscriber, paramId);
    if (subscription == nullptr) return;
    for (uint32_t i = 0; i < subscription->curves.Length(); ++i) {
        if (subscription->curves[i].curveId == curveId) {
            RemoveCurveAt(*subscription, i);
            break;
        }
    }
    // The last curve takes the subscription with it, and `stillSubscribed` stays false. An unknown
    // curve id removes nothing, and the answer is then true because other curves remain.
    if (subscription->curves.Length() == 0) {
        DestroySubscription(subscription);
        return;
    }
    stillSubscribed = true;
}

void CAuRTPCMgr::UnsubscribeRTPC(const void* subscriber, uint32_t paramId) {
    if (Subscription* subscription = FindSubscription(subscriber, paramId))
        DestroySubscription(subscription);
}

void CAuRTPCMgr::UnsubscribeRTPC(const void* subscriber) {
    for (Subscription* bucket : m_subscriptions) {
        for (Subscription* subscription = bucket; subscription != nullptr;) {
            // Taken before the node can be freed.
            Subscription* next = subscription->next;
            if (subscription->key == subscriber) DestroySubscription(subscription);
            subscription = next;
        }
    }
}

float CAuRTPCMgr::GetRTPCConvertedValue(const void* subscriber, uint32_t paramId,
                                        AuGameObjectID gameObject) const {
    const Subscription* subscription = FindSubscription(subscriber, paramId);
    // Computed afresh on each call, for the object asked about and not for the one the
    // subscription follows.
    return subscription != nullptr ? ConvertedValue(*subscription, gameObject) : 0.0f;
}

// ---------------------------------------------------------------- [SECTION] Switches

CAuRTPCMgr::SwitchEntry* CAuRTPCMgr::FindSwitch(AuUniqueID group,
                                                AuGameObjectID gameObject) const {
    for (SwitchEntry* entry = m_switches[SwitchBucket(group, gameObject)]; entry != nullptr;
         entry = entry->next) {
        // An exact match only. Falling back from an object to the global switch is left to
        // GetSwitch.
        if (entry->group == group && entry->gameObject == gameObject) return entry;
    }
    return nullptr;
}

CAuRTPCMgr::DrivenSwitchGroup* CAuRTPCMgr::FindDrivenGroup(AuUniqueID group) const {
    for (DrivenSwitchGroup* driven = m_drivenGroups; driven != nullptr; driven = driven->next) {
        if (driven->group == group) return driven;
    }
    return nullptr;
}

AURESULT CAuRTPCMgr::SetSwitchInternal(AuUniqueID switchGroup, AuUniqueID switchId,
                                       AuGameObjectID gameObject) {
    SwitchEntry* entry = FindSwitch(switchGroup, gameObject);
    if (entry == nullptr) {
        entry = AuNew<SwitchEntry>(g_DefaultPoolId);
        if (entry == nullptr) return AU_Fail;
        SwitchEntry*& bucket = m_switches[SwitchBucket(switchGroup, gameObject)];
        *entry = SwitchEntry{bucket, switchGroup, gameObject, switchId};
        bucket = entry;
    }
    entry->value = switchId;
    // Told on every set, even when the switch stays the same. Subscribers of a driven group are on
    // that group's own list and do not hear this.
    for (uint32_t i = 0; i < m_switchSubscribers.Length(); ++i) {
        if (m_switchSubscribers[i].group == switchGroup)
            m_switchSubscribers[i].subscriber->OnSwitchChange(switchId, gameObject);
    }
    return AU_Success;
}

AuUniqueID CAuRTPCMgr::GetSwitch(AuUniqueID switchGroup, AuGameObjectID gameObject) const {
    // A driven group goes first and hides values set by hand, which stay stored and count again
    // once the curve is removed. Its parameter is read with the usual fallback from object to
    // global to default.
    if (const DrivenSwitchGroup* driven = FindDrivenGroup(switchGroup)) {
        const ValueEntry* entry = FindEntry(driven->rtpcId);
        return driven->SwitchAt(entry != nullptr ? CurrentValue(*entry, gameObject) : 0.0f);
    }
    // For plain groups the object's switch comes first, then the global one, then 0 for none set.
    if (const SwitchEntry* own = FindSwitch(switchGroup, gameObject)) return own->value;
    if (gameObject != AU_INVALID_GAME_OBJECT) {
        if (const SwitchEntry* global = FindSwitch(switchGroup, AU_INVALID_GAME_OBJECT)) return global->value;
    }
    return 0;
}

AURESULT CAuRTPCMgr::AddSwitchRTPC(AuUniqueID switchGroup, AuUniqueID rtpcId,
                                   const AuCurvePoint* points, uint32_t count) {
    if (points == nullptr || count == 0) return AU_InvalidParameter;
    // Copied before anything is changed, so a failure leaves an existing curve as it was.
    AuCurvePoint* copy = AuBankValue::CopyCurvePoints(points, count, true);
    if (copy == nullptr) return AU_Fail;
    DrivenSwitchGroup* driven = FindDrivenGroup(switchGroup);
    // The group is kept and only its curve replaced, so its subscribers stay. They hear of a new
    // switch at the next change of the parameter.
    if (driven != nullptr) {
        FreePoints(driven->points);
        driven->rtpcId = rtpcId;
        driven->points = copy;
        driven->count = count;
        return AU_Success;
    }
    driven = AuNew<DrivenSwitchGroup>(g_DefaultPoolId);
    if (driven == nullptr) {
        FreePoints(copy);
        return AU_Fail;
    }
    driven->group = switchGroup;
    driven->rtpcId = rtpcId;
    driven->points = copy;
    driven->count = count;
    driven->next = m_drivenGroups;
    m_drivenGroups = driven;
    // Subscribers already waiting for the group now follow the curve.
    for (uint32_t i = 0; i < m_switchSubscribers.Length();) {
        if (m_switchSubscribers[i].group == switchGroup) {
            IAuSwitchSubscriber** slot = driven->subscribers.AddLast(4);
            if (slot != nullptr) {
                *slot = m_switchSubscribers[i].subscriber;
                // The next link slides into index i, so `continue` skips the increment. When the
                // group's list cannot grow, the link stays where it is and the loop moves on.
                m_switchSubscribers.RemoveAt(i);
                continue;
            }
        }
        ++i;
    }
    return AU_Success;
}

void CAuRTPCMgr::FreeDrivenGroup(DrivenSwitchGroup* group) {
    for (DrivenSwitchGroup** link = &m_drivenGroups; *link != nullptr; link = &(*link)->next) {
        if (*link == group) {
            *link = group->next;
            break;
        }
    }
    // The subscriber pointers are not owned and go with the list. Whoever wants them kept moves
    // them first, as RemoveSwitchRTPC does.
    FreePoints(group->points);
    AuDelete(g_DefaultPoolId, group);
}

void CAuRTPCMgr::RemoveSwitchRTPC(AuUniqueID switchGroup) {
    DrivenSwitchGroup* driven = FindDrivenGroup(switchGroup);
    if (driven == nullptr) return;
    // Subscribers return to the plain list and hear SetSwitchInternal again. This has to come
    // before the group is freed, as the list being read is part of it.
    for (IAuSwitchSubscriber* subscriber : driven->subscribers) {
        SwitchSubscriberLink* link = m_switchSubscribers.AddLast(4);
        if (link != nullptr) *link = SwitchSubscriberLink{subscriber, switchGroup};
    }
    FreeDrivenGroup(driven);
}

void CAuRTPCMgr::RemoveSwitchSubscriber(IAuSwitchSubscriber* subscriber) {
    for (uint32_t i = 0; i < m_switchSubscribers.Length();) {
        if (m_switchSubscribers[i].subscriber == subscriber)
            m_switchSubscribers.RemoveAt(i);
        else
            ++i;
    }
    // The caller does not say which list the subscriber is on, so the plain one and those of all
    // driven groups are searched.
    for (DrivenSwitchGroup* driven = m_drivenGroups; driven != nullptr; driven = driven->next) {
        for (uint32_t i = 0; i < driven->subscribers.Length();) {
            if (driven->subscribers[i] == subscriber)
                driven->subscribers.RemoveAt(i);
            else
                ++i;
        }
    }
}

AURESULT CAuRTPCMgr::SubscribeSwitch(IAuSwitchSubscriber* subscriber, AuUniqueID switchGroup) {
    if (subscriber == nullptr) return AU_InvalidParameter;
    // A subscriber follows one group at a time, so the old link goes first. If the new one then
    // cannot be added, the subscriber is on no list.
    RemoveSwitchSubscriber(subscriber);
    if (DrivenSwitchGroup* driven = FindDrivenGroup(switchGroup)) {
        IAuSwitchSubscriber** slot = driven->subscribers.AddLast(4);
        if (slot == nullptr) return AU_Fail;
        *slot = subscriber;
        return AU_Success;
    }
    SwitchSubscriberLink* link = m_switchSubscribers.AddLast(4);
    if (link == nullptr) return AU_Fail;
    *link = SwitchSubscriberLink{subscriber, switchGroup};
    return AU_Success;
}

void CAuRTPCMgr::UnsubscribeSwitch(IAuSwitchSubscriber* subscriber) {
    RemoveSwitchSubscriber(subscriber);
}

// ---------------------------------------------------------------- [SECTION] Commands

namespace {

// A message for an object that is not registered is dropped; the object is
// held while its message runs.
class ResolvedObject {
public:
    ResolvedObject(AuGameObjectID id, bool globalAllowed) {
        // The global scope has no registered object, so it is valid without a reference. Handlers
        // that need a real object pass false and always go to the registry.
        if (globalAllowed && id == AU_INVALID_GAME_OBJECT) {
            m_valid = true;
        } else if (g_pRegistryMgr != nullptr) {
            m_object = g_pRegistryMgr->GetObjAndAddref(id);
            m_valid = m_object != nullptr;
        }
    }
    ~ResolvedObject() {
        // Null for the global scope and for an object that was not found; neither took a
        // reference.
        if (m_object != nullptr) CAuRegistryMgr::ReleaseObject(m_object);
    }
    // A copy would release the same reference a second time.
    ResolvedObject(const ResolvedObject&) = delete;
    ResolvedObject& operator=(const ResolvedObject&) = delete;
    // Covers the manager too, so handlers may use g_pRTPCMgr after this one test.
    bool Valid() const { return m_valid && g_pRTPCMgr != nullptr; }

private:
    CAuRegisteredObj* m_object = nullptr;
    bool m_valid = false;
};

TransParams ToTransParams(const AuTransitionMsg& message) {
    TransParams params;
    params.transitionTime = message.timeMs;
    params.curve = static_cast<AuCurveInterpolation>(message.curve);
    return params;
}

void ExecuteSetRTPC(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgSetRTPC>(message);
    ResolvedObject object(copy.object, true);
    if (!object.Valid()) return;
    TransParams transition;
    // The same handler serves both commands. The transition fields are read only for the type that
    // carries them, and a plain set keeps the parameters as constructed.
    if (copy.head.type == AuCmd_SetRTPCWithTransition) transition = ToTransParams(copy.transition);
    (void)g_pRTPCMgr->SetRTPCInternal(copy.rtpc, copy.value, copy.object, transition,
                                      AuValueMeaning_Independent);
}

void ExecuteResetRTPC(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgResetRTPC>(message);
    // The global scope is allowed here too, where it means putting the global value back to the
    // default.
    ResolvedObject object(copy.object, true);
    if (!object.Valid()) return;
    TransParams transition;
    if (copy.head.type == AuCmd_ResetRTPCWithTransition)
        transition = ToTransParams(copy.transition);
    g_pRTPCMgr->ResetRTPCValue(copy.rtpc, copy.object, transition);
}

void ExecuteSetSwitch(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgSetSwitch>(message);
    // False because a switch command must name a registered object; the global scope gets no
    // shortcut here.
    ResolvedObject object(copy.object, false);
    if (!object.Valid()) return;
    (void)g_pRTPCMgr->SetSwitchInternal(copy.group, copy.state, copy.object);
}

}  // namespace

void AuRegisterRTPCCommands() {
    CAuAudioMgr::SetCommandHandler(AuCmd_SetRTPC, ExecuteSetRTPC, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_SetRTPCWithTransition, ExecuteSetRTPC, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_ResetRTPC, ExecuteResetRTPC, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_ResetRTPCWithTransition, ExecuteResetRTPC, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_SetSwitch, ExecuteSetSwitch, nullptr);
}

// A short form of the typed query. False covers a null or zero-hash name, a missing manager and a
// parameter with nothing but a default, and `value` is then left as it was.
bool AU::SoundEngine::Query::GetRTPCValue(const char* name, AuGameObjectID object, float& value) {
    if (name == nullptr) return false;
    const AuUniqueID id = AU::SoundEngine::GetIDFromString(name);
    tov::ScopedLock guard(AuGlobalLock());
    if (g_pRTPCMgr == nullptr || id == 0) return false;
    bool objectSpecific = false;
    // The object is not looked up in the registry: an id without a value of its own simply reads
    // the global one.
    return g_pRTPCMgr->GetRTPCValue(id, object, value, objectSpecific);
}
