// The state manager: state groups and their members, state-change and
// trigger listeners, and the record of prepared game-sync values.
//
// [SECTION] Groups        groups, times, members
// [SECTION] Changes       applying a state, listeners, triggers
// [SECTION] Preparation   prepared values and their listeners
// [SECTION] Commands      the handlers of the game's messages
#include "audio/engine/core/StateMgr.h"

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/CommandMessages.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"

// Holds the current state of each state group and, when it changes, moves every member's values
// from the old state's offsets to the new ones. Game messages reach it through the handlers at the
// end, which act on this pointer and do nothing while it is null. A change first tells the state
// listeners, then offers itself to the music hook, and only then touches the members and the
// stored state. Triggers are matched against their own listener list. Prepared switch and state
// values are a separate record under its own lock, and a listener's refusal rolls a new value
// back.
CAuStateMgr* g_pStateMgr = nullptr;

// The record behind one group id. It points at its members without owning them, and currentState
// stays 0 until a first change is applied.
struct CAuStateMgr::StateGroup {
    int32_t defaultTimeMs = 0;
    AuUniqueID currentState = 0;
    AuArray<IAuStateMember*> members;
    AuArray<CustomTransition> customTransitions;

    StateGroup() {
        members.SetPool(g_DefaultPoolId);
        customTransitions.SetPool(g_DefaultPoolId);
    }
};

// The prepared values of one switch or state group and the objects to tell about them. Once made,
// a record stays until Term, even with both lists empty.
struct CAuStateMgr::PreparedGroup {
    AuUniqueID group = 0;
    AuArray<AuUniqueID> values;
    AuArray<IAuPrepareListener*> listeners;

    PreparedGroup() {
        values.SetPool(g_DefaultPoolId);
        listeners.SetPool(g_DefaultPoolId);
    }
};

AURESULT CAuStateMgr::Init() {
    m_groups.SetPool(g_DefaultPoolId);
    m_stateListeners.SetPool(g_DefaultPoolId);
    m_triggerListeners.SetPool(g_DefaultPoolId);
    m_preparedStates.SetPool(g_DefaultPoolId);
    m_preparedSwitches.SetPool(g_DefaultPoolId);
    // The handlers are installed only after both reservations succeed, so a failed Init leaves no
    // new command handler behind.
    if (!m_stateListeners.Reserve(8) || !m_triggerListeners.Reserve(8)) {
        Term();
        return AU_InsufficientMemory;
    }
    AuRegisterStateCommands();
    return AU_Success;
}

// Runs from the destructor and after a failed Init too, so it has to cope with lists that were
// never filled. Members and listeners are not told and not deleted; only the manager's own records
// go.
void CAuStateMgr::Term() {
    while (m_groups.Length() != 0) FreeGroupAt(m_groups.Length() - 1);
    m_groups.Term();
    m_stateListeners.Term();
    m_triggerListeners.Term();
    tov::ScopedLock guard(m_prepareLock);
    for (AuArray<PreparedGroup*>* list : {&m_preparedStates, &m_preparedSwitches}) {
        for (PreparedGroup* prepared : *list) AuDelete(g_DefaultPoolId, prepared);
        list->Term();
    }
}

// ---------------------------------------------------------------- [SECTION] Groups

CAuStateMgr::StateGroup* CAuStateMgr::FindGroup(AuUniqueID group) const {
    for (const GroupPair& pair : m_groups) {
        if (pair.id == group) return pair.group;
    }
    return nullptr;
}

// The group's record goes first, as its address is lost with the list entry. A StateGroup pointer
// obtained earlier from FindGroup is invalid afterwards.
void CAuStateMgr::FreeGroupAt(uint32_t index) {
    AuDelete(g_DefaultPoolId, m_groups[index].group);
    m_groups.RemoveAt(index);
}

AURESULT CAuStateMgr::AddStateGroup(AuUniqueID group) {
    // A repeated definition changes nothing: the group keeps its state, times and members.
    if (FindGroup(group) != nullptr) return AU_Success;
    auto* made = AuNew<StateGroup>(g_DefaultPoolId);
    if (made == nullptr) return AU_Fail;
    // Members come and go while sounds load; room for a dozen saves regrowing.
    GroupPair* pair = made->members.Reserve(12) ? m_groups.AddLast(4) : nullptr;
    // Reached when either the member reservation or the list entry failed. The new group is in no
    // list yet, so it is deleted here.
    if (pair == nullptr) {
        AuDelete(g_DefaultPoolId, made);
        return AU_Fail;
    }
    *pair = GroupPair{group, made};
    return AU_Success;
}

AURESULT CAuStateMgr::SetDefaultTransitionTime(AuUniqueID group, int32_t timeMs) {
    StateGroup* found = FindGroup(group);
    if (found == nullptr) return AU_UnknownStateGroup;
    found->defaultTimeMs = timeMs;
    return AU_Success;
}

AURESULT CAuStateMgr::AddCustomTransition(AuUniqueID group, AuUniqueID from, AuUniqueID to,
                                          int32_t timeMs, bool bothWays) {
    StateGroup* found = FindGroup(group);
    if (found == nullptr) return AU_UnknownStateGroup;
    // Overwrites the time of a pair that is already known, so there is at most one entry per
    // ordered pair and the search in ApplyStateChange can stop at the first match.
    auto set = [found](AuUniqueID a, AuUniqueID b, int32_t time) {
        for (CustomTransition& existing : found->customTransitions) {
            if (existing.from == a && existing.to == b) {
                existing.timeMs = time;
                return true;
            }
        }
        CustomTransition* added = found->customTransitions.AddLast(4);
        if (added == nullptr) return false;
        *added = CustomTransition{a, b, time};
        return true;
    };
    if (!set(from, to, timeMs)) return AU_Fail;
    // If the reverse entry cannot be added, the forward one stays in place although the call
    // answers AU_Fail.
    if (bothWays && !set(to, from, timeMs)) return AU_Fail;
    return AU_Success;
}

void CAuStateMgr::RemoveStateGroups(bool keepUsed) {
    // Walks backwards so that a removal does not disturb the indices still to visit. The test
    // comes before the decrement, which ends the unsigned loop after index 0.
    for (uint32_t i = m_groups.Length(); i-- > 0;) {
        if (!keepUsed || m_groups[i].group->members.Length() == 0) FreeGroupAt(i);
    }
}

// Duplicates are not filtered: a member added twice is moved twice per change and needs two
// removals. The member is not brought to the group's current state here, and it must be removed
// before it is destroyed.
AURESULT CAuStateMgr::AddMember(AuUniqueID group, IAuStateMember* member) {
    StateGroup* found = FindGroup(group);
    if (found == nullptr) return AU_UnknownStateGroup;
    IAuStateMember** slot = found->members.AddLast(4);
    if (slot == nullptr) return AU_InsufficientMemory;
    *slot = member;
    return AU_Success;
}

void CAuStateMgr::RemoveMember(AuUniqueID group, IAuStateMember* member) {
    StateGroup* found = FindGroup(group);
    // The group may already be gone, since RemoveStateGroups(false) frees groups that still have
    // members.
    if (found == nullptr) return;
    for (uint32_t i = 0; i < found->members.Length(); ++i) {
        if (found->members[i] == member) {
            found->members.RemoveAt(i);
            return;
        }
    }
}

uint32_t CAuStateMgr::NumMembers(AuUniqueID group) const {
    const StateGroup* found = FindGroup(group);
    return found != nullptr ? found->members.Length() : 0;
}

// ---------------------------------------------------------------- [SECTION] Changes

AuUniqueID CAuStateMgr::GetState(AuUniqueID group) const {
    const StateGroup* found = FindGroup(group);
    return found != nullptr ? found->currentState : 0;
}

void CAuStateMgr::ApplyStateChange(AuUniqueID group, AuUniqueID state, bool immediate,
                                   bool silent) {
    StateGroup* found = FindGroup(group);
    if (found == nullptr) return;
    if (!silent) {
        // Setting the same state again tells no listener, but the hook and the members below still
        // see it.
        if (state != found->currentState) {
            // The length is read again on each round, so the index stays in range if a listener
            // changes the list while it is told.
            for (uint32_t i = 0; i < m_stateListeners.Length(); ++i) {
                if (m_stateListeners[i].group == group)
                    m_stateListeners[i].listener->OnSwitchChange(state, AU_INVALID_GAME_OBJECT);
            }
        }
        if (!immediate) {
            // The music engine may hold the change for a musical moment.
            AU::SoundEngine::AuStateChangeHook hook = AU::SoundEngine::GetStateChangeHook();
            if (hook != nullptr && hook(group, state)) return;
        }
    }

    // Read after the hook had its chance. When the hook takes the change, nothing below runs and
    // GetState keeps answering the old state until the change is applied by a later call.
    const AuUniqueID previous = found->currentState;
    // An immediate change passes 0 to the members. A silent one that is not immediate still uses
    // the group's time or a custom one.
    int32_t timeMs = 0;
    if (!immediate) {
        timeMs = found->defaultTimeMs;
        // Custom times are one way: (A, B) says nothing of (B, A).
        for (const CustomTransition& custom : found->customTransitions) {
            if (custom.from == previous && custom.to == state) {
                timeMs = custom.timeMs;
                break;
            }
        }
    }

    for (uint32_t m = 0; m < found->members.Length(); ++m) {
        IAuStateMember* member = found->members[m];
        float from[AuNumStateProperties];
        float to[AuNumStateProperties];
        member->GetStateValues(group, previous, from);
        member->GetStateValues(group, state, to);
        member->SetMemberState(group, state);
        // One value set at once or newly started is enough to require the recalculation. With
        // volume retargeted and pitch set at once, the member recalculates; with all values
        // retargeted, it does not.
        bool onlyRetargeted = true;
        for (uint32_t p = 0; p < AuNumStateProperties; ++p) {
            const AuStateMove move = member->MoveStateValue(
                group, static_cast<AuStateProperty>(p), from[p], to[p], timeMs);
            if (move != AuStateMove_Retargeted) onlyRetargeted = false;
        }
        // Running transitions deliver the values themselves.
        if (!onlyRetargeted) member->RecalcStateValues();
    }
    // Stored last, so GetState still answers the previous state while listeners, hook and members
    // are being called. They get the new state as an argument instead.
    found->currentState = state;
}

// One listener may register for several groups, with one entry each; UnregisterStateListener
// removes them all in one call.
AURESULT CAuStateMgr::RegisterStateListener(IAuSwitchSubscriber* listener, AuUniqueID group) {
    if (listener == nullptr) return AU_InvalidParameter;
    StateListener* slot = m_stateListeners.AddLast(4);
    if (slot == nullptr) return AU_Fail;
    *slot = StateListener{listener, group};
    return AU_Success;
}

void CAuStateMgr::UnregisterStateListener(IAuSwitchSubscriber* listener) {
    // The index advances only when nothing was removed, because another entry may have moved into
    // the freed place.
    for (uint32_t i = 0; i < m_stateListeners.Length();) {
        if (m_stateListeners[i].listener == listener)
            m_stateListeners.RemoveAt(i);
        else
            ++i;
    }
}

// A listener registered under several ids gets one call per matching entry, so ids 0 and 7
// together mean two calls for trigger 7.
AURESULT CAuStateMgr::RegisterTriggerListener(IAuTriggerListener* listener,
                                              AuUniqueID triggerId) {
    if (listener == nullptr) return AU_InvalidParameter;
    TriggerListener* slot = m_triggerListeners.AddLast(4);
    if (slot == nullptr) return AU_Fail;
    *slot = TriggerListener{listener, AU_INVALID_GAME_OBJECT, triggerId};
    return AU_Success;
}

void CAuStateMgr::UnregisterTriggerListener(IAuTriggerListener* listener) {
    for (uint32_t i = 0; i < m_triggerListeners.Length();) {
        if (m_triggerListeners[i].listener == listener)
            m_triggerListeners.RemoveAt(i);
        else
            ++i;
    }
}

void CAuStateMgr::Trigger(AuGameObjectID gameObject, AuUniqueID triggerId) {
    // By index: a stinger may stop its music, and leave, while it is told.
    for (uint32_t i = 0; i < m_triggerListeners.Length(); ++i) {
        // This reference points into the list, which the listener may change, so it must not be
        // used after OnTrigger returns.
        const TriggerListener& entry = m_triggerListeners[i];
        const bool objectMatches =
            entry.gameObject == AU_INVALID_GAME_OBJECT || entry.gameObject == gameObject;
        // Zero on either side matches. An entry with id 7 hears triggers 7 and 0 but not 9, while
        // an entry with id 0 hears them all.
        const bool idMatches =
            triggerId == 0 || entry.triggerId == 0 || entry.triggerId == triggerId;
        if (objectMatches && idMatches) entry.listener->OnTrigger(gameObject, triggerId);
    }
}

// ---------------------------------------------------------------- [SECTION] Preparation

CAuStateMgr::PreparedGroup* CAuStateMgr::FindPrepared(AuGroupType type,
                                                      AuUniqueID group) const {
    // States and switches have separate lists, so the same group id can exist in both without
    // mixing. Any type other than state is looked up among the switches.
    const AuArray<PreparedGroup*>& list =
        type == AuGroupType_State ? m_preparedStates : m_preparedSwitches;
    for (PreparedGroup* prepared : list) {
        if (prepared->group == group) return prepared;
    }
    return nullptr;
}

CAuStateMgr::PreparedGroup* CAuStateMgr::FindOrCreatePrepared(AuGroupType type,
                                                              AuUniqueID group) {
    if (PreparedGroup* found = FindPrepared(type, group)) return found;
    AuArray<PreparedGroup*>& list =
        type == AuGroupType_State ? m_preparedStates : m_preparedSwitches;
    auto* made = AuNew<PreparedGroup>(g_DefaultPoolId);
    if (made == nullptr) return nullptr;
    PreparedGroup** slot = list.AddLast(4);
    // The record is not linked yet, so it is freed here rather than left for Term.
    if (slot == nullptr) {
        AuDelete(g_DefaultPoolId, made);
        return nullptr;
    }
    made->group = group;
    *slot = made;
    return made;
}

AURESULT CAuStateMgr::PrepareGameSync(AuGroupType type, AuUniqueID group, AuUniqueID value,
                                      bool prepare) {
    // The listeners prepare sound objects, which are the audio thread's too;
    // the values and listener lists are changed under this manager's lock,
    // so that no reader on another thread sees them half-changed.
    tov::ScopedLock global(AuGlobalLock());
    tov::ScopedLock guard(m_prepareLock);
    PreparedGroup* prepared = FindOrCreatePrepared(type, group);
    // Without a record nothing can have been prepared for the group, so an unprepare has nothing
    // to do and succeeds.
    if (prepared == nullptr) return prepare ? AU_InsufficientMemory : AU_Success;

    uint32_t index = 0;
    while (index < prepared->values.Length() && prepared->values[index] != value) ++index;
    const bool present = index < prepared->values.Length();
    // Listeners are told only of real changes: after two prepares of a value, the first unprepare
    // reaches them and a second one stops here.
    if (present == prepare) return AU_Success;
    if (prepare) {
        AuUniqueID* slot = prepared->values.AddLast(4);
        if (slot == nullptr) return AU_InsufficientMemory;
        *slot = value;
        index = prepared->values.Length() - 1;
    } else {
        // The last value fills the gap, as the order carries no meaning: removing 5 from 5, 7, 9
        // leaves 9, 7.
        const uint32_t last = prepared->values.Length() - 1;
        prepared->values[index] = prepared->values[last];
        prepared->values.RemoveAt(last);
    }

    // Listeners are called with both locks held, after the value list has changed.
    for (uint32_t i = 0; i < prepared->listeners.Length(); ++i) {
        const AURESULT result = prepared->listeners[i]->PrepareGameSyncValue(value, prepare);
        // Only a failed prepare is rolled back. If the third listener fails, the first two are
        // told to unprepare and the value is removed; the failing listener gets no such call.
        // Failures while unpreparing are ignored.
        if (result == AU_Success || !prepare) continue;
        for (uint32_t undo = 0; undo < i; ++undo)
            (void)prepared->listeners[undo]->PrepareGameSyncValue(value, false);
        // The value was appended last and nothing has moved it since.
        prepared->values.RemoveAt(index);
        return result;
    }
    return AU_Success;
}

// Takes only the manager's own lock, not the global one, and makes no record for an unknown group.
bool CAuStateMgr::IsGameSyncPrepared(AuGroupType type, AuUniqueID group, AuUniqueID value) {
    tov::ScopedLock guard(m_prepareLock);
    const PreparedGroup* prepared = FindPrepared(type, group);
    if (prepared == nullptr) return false;
    for (AuUniqueID known : prepared->values) {
        if (known == value) return true;
    }
    return false;
}

// The new listener is not told of values that are already prepared; it hears only later changes.
AURESULT CAuStateMgr::RegisterPrepareListener(AuGroupType type, AuUniqueID group,
                                              IAuPrepareListener* listener) {
    if (listener == nullptr) return AU_InvalidParameter;
    tov::ScopedLock guard(m_prepareLock);
    PreparedGroup* prepared = FindOrCreatePrepared(type, group);
    IAuPrepareListener** slot = prepared != nullptr ? prepared->listeners.AddLast(4) : nullptr;
    if (slot == nullptr) return AU_InsufficientMemory;
    *slot = listener;
    return AU_Success;
}

// Removes one entry, so type and group must be those used at registration. The group's prepared
// values stay.
void CAuStateMgr::UnregisterPrepareListener(AuGroupType type, AuUniqueID group,
                                            IAuPrepareListener* listener) {
    tov::ScopedLock guard(m_prepareLock);
    PreparedGroup* prepared = FindPrepared(type, group);
    if (prepared == nullptr) return;
    for (uint32_t i = 0; i < prepared->listeners.Length(); ++i) {
        if (prepared->listeners[i] == listener) {
            prepared->listeners.RemoveAt(i);
            return;
        }
    }
}

// ---------------------------------------------------------------- [SECTION] Commands

namespace {

void ExecuteSetState(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgSetState>(message);
    // Flag A skips the transition, flag B the listeners and the music hook.
    if (g_pStateMgr != nullptr)
        g_pStateMgr->ApplyStateChange(copy.group, copy.state, copy.flagA != 0, copy.flagB != 0);
}

void ExecuteTrigger(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgObjectValue>(message);
    if (g_pStateMgr == nullptr) return;
    // A trigger for any object has no registry entry to look up and goes straight to the
    // listeners.
    if (copy.object == AU_INVALID_GAME_OBJECT) {
        g_pStateMgr->Trigger(copy.object, copy.value);
        return;
    }
    // A trigger for an object that is not registered is dropped.
    CAuRegisteredObj* object =
        g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObjAndAddref(copy.object) : nullptr;
    if (object == nullptr) return;
    // The reference taken above is held while the listeners run and is given back right after.
    g_pStateMgr->Trigger(copy.object, copy.value);
    CAuRegistryMgr::ReleaseObject(object);
}

}  // namespace

// The handlers are plain functions that look up g_pStateMgr on each message. Term does not take
// them out, so their null check has to stay.
void AuRegisterStateCommands() {
    CAuAudioMgr::SetCommandHandler(AuCmd_SetState, ExecuteSetState, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_Trigger, ExecuteTrigger, nullptr);
}
