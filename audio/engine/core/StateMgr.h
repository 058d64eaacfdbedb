// States, triggers and game-sync preparation: the current state of each state
// group and the move of its members' volume, LFE, pitch and low-pass offsets
// when it changes (over the group's time or a custom one per pair of
// states), the listeners of state changes and of triggers, and which switch
// and state values are prepared.
//
// Thread safety: state changes, triggers and membership run on the audio
// thread under the engine's global lock; the banks' definitions arrive on the
// bank thread under the same lock. The manager's own lock guards the lists of
// prepared values and their listeners; it is taken after the global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"
#include "tov/Threads/CriticalSection.h"

class IAuSwitchSubscriber;

// The four offsets a state object gives a sound object, in the order a state
// change moves them.
enum AuStateProperty : uint32_t {
    AuStateProperty_Volume = 0,   // dB
    AuStateProperty_LFE = 1,      // dB
    AuStateProperty_Pitch = 2,    // cents
    AuStateProperty_LowPass = 3,  // 0..100
    AuNumStateProperties = 4,
};

// What a member did with one value of a state change.
enum AuStateMove : uint32_t {
    AuStateMove_SetAtOnce = 0,
    AuStateMove_Started = 1,     // a new transition, from the old state's value
    AuStateMove_Retargeted = 2,  // a running transition goes to the new value
};

// A sound object whose properties depend on a state group. Called on the
// audio thread under the global lock.
class IAuStateMember {
public:
    // The offsets of the member's state object for `state`; all 0 when the
    // member has none for it.
    virtual void GetStateValues(AuUniqueID group, AuUniqueID state,
                                float values[AuNumStateProperties]) = 0;
    virtual void SetMemberState(AuUniqueID group, AuUniqueID state) = 0;
    // Moves one value from `from` to `to`: through a transition (linear;
    // decibels for volume and LFE) when they differ or one already runs, at
    // once otherwise.
    virtual AuStateMove MoveStateValue(AuUniqueID group, AuStateProperty property, float from,
                                       float to, int32_t timeMs) = 0;
    // The member recomputes its effective parameters.
    virtual void RecalcStateValues() = 0;

protected:
    ~IAuStateMember() = default;
};

// Music stingers: a posted trigger for an object (AU_INVALID_GAME_OBJECT: any).
class IAuTriggerListener {
public:
    virtual void OnTrigger(AuGameObjectID gameObject, AuUniqueID triggerId) = 0;

protected:
    ~IAuTriggerListener() = default;
};

// Switch containers and music objects that prepare their children by switch
// or state value. Called on the bank thread under the global lock.
class IAuPrepareListener {
public:
    virtual AURESULT PrepareGameSyncValue(AuUniqueID value, bool prepare) = 0;

protected:
    ~IAuPrepareListener() = default;
};

class CAuStateMgr {
public:
    CAuStateMgr() = default;
    ~CAuStateMgr() { Term(); }
    CAuStateMgr(const CAuStateMgr&) = delete;
    CAuStateMgr& operator=(const CAuStateMgr&) = delete;

    // AU_InsufficientMemory when the listener lists cannot be reserved.
    AURESULT Init();
    void Term();

    // Groups (from the banks' game-sync definitions) ---------------------
    // AU_Fail when the group cannot be made; an existing group stays.
    AURESULT AddStateGroup(AuUniqueID group);
    // AU_UnknownStateGroup.
    AURESULT SetDefaultTransitionTime(AuUniqueID group, int32_t timeMs);
    // One way, (to, from) too when asked. AU_UnknownStateGroup, AU_Fail.
    AURESULT AddCustomTransition(AuUniqueID group, AuUniqueID from, AuUniqueID to,
                                 int32_t timeMs, bool bothWays = false);
    // Every group, or only those without members.
    void RemoveStateGroups(bool keepUsed);
    uint32_t NumStateGroups() const { return m_groups.Length(); }

    // Members -------------------------------------------------------------
    // AU_UnknownStateGroup, AU_InsufficientMemory.
    AURESULT AddMember(AuUniqueID group, IAuStateMember* member);
    void RemoveMember(AuUniqueID group, IAuStateMember* member);
    uint32_t NumMembers(AuUniqueID group) const;

    // State changes -------------------------------------------------------
    // Immediate: no transition and no hook; silent: no listener and no hook.
    // Otherwise the engine's state-change hook (the music engine's) may take
    // the change over and apply it later, silently.
    void ApplyStateChange(AuUniqueID group, AuUniqueID state, bool immediate, bool silent);
    // 0 for an unknown group or none set.
    AuUniqueID GetState(AuUniqueID group) const;

    // The listener receives (new state, AU_INVALID_GAME_OBJECT) as a switch
    // change. AU_InvalidParameter for null, AU_Fail when the list cannot grow.
    AURESULT RegisterStateListener(IAuSwitchSubscriber* listener, AuUniqueID group);
    void UnregisterStateListener(IAuSwitchSubscriber* listener);

    // Triggers -----------------------------------------------------------
    // The game object is always "any" in this program. A listener of trigger
    // id 0 hears every trigger (music instances keep those of their object).
    AURESULT RegisterTriggerListener(IAuTriggerListener* listener, AuUniqueID triggerId);
    void UnregisterTriggerListener(IAuTriggerListener* listener);
    // Trigger id 0 reaches every listener.
    void Trigger(AuGameObjectID gameObject, AuUniqueID triggerId);

    // Game-sync preparation (bank thread) -------------------------------
    // Values are not counted: one unprepare undoes any number of prepares. A
    // listener's failure undoes the value and is answered.
    AURESULT PrepareGameSync(AuGroupType type, AuUniqueID group, AuUniqueID value, bool prepare);
    bool IsGameSyncPrepared(AuGroupType type, AuUniqueID group, AuUniqueID value);
    AURESULT RegisterPrepareListener(AuGroupType type, AuUniqueID group,
                                     IAuPrepareListener* listener);
    void UnregisterPrepareListener(AuGroupType type, AuUniqueID group,
                                   IAuPrepareListener* listener);

private:
    struct CustomTransition {
        AuUniqueID from;
        AuUniqueID to;
        int32_t timeMs;
    };
    struct StateGroup;
    struct GroupPair {
        AuUniqueID id;
        StateGroup* group;  // default pool
    };
    struct StateListener {
        IAuSwitchSubscriber* listener;
        AuUniqueID group;
    };
    struct TriggerListener {
        IAuTriggerListener* listener;
        AuGameObjectID gameObject;  // AU_INVALID_GAME_OBJECT: any
        AuUniqueID triggerId;
    };
    struct PreparedGroup;

    StateGroup* FindGroup(AuUniqueID group) const;
    void FreeGroupAt(uint32_t index);
    // Under m_prepareLock.
    PreparedGroup* FindPrepared(AuGroupType type, AuUniqueID group) const;
    PreparedGroup* FindOrCreatePrepared(AuGroupType type, AuUniqueID group);

    AuArray<GroupPair> m_groups;
    AuArray<StateListener> m_stateListeners;
    AuArray<TriggerListener> m_triggerListeners;

    tov::CriticalSection m_prepareLock;  // guards the two lists below and what they hold
    AuArray<PreparedGroup*> m_preparedStates;
    AuArray<PreparedGroup*> m_preparedSwitches;
};

// The engine's state manager; null outside Init and Term.
extern CAuStateMgr* g_pStateMgr;

// Installs the handlers of the set-state and trigger messages (they act on
// g_pStateMgr); CAuStateMgr::Init calls it.
void AuRegisterStateCommands();
