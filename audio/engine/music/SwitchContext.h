// The music switch context: plays the child of a music switch that the
// switch or state group selects, and moves to a new child when the value
// changes, through a transition placed on the musical grid by the switch's
// rules (fades, sync points, entry points, transition segments). Each move
// is a transition record (MusicTransition.h); the records are kept in the
// order they were scheduled, and the last one that started is the current
// one. The empty context stands for "no child": silence with a time line.
//
// A switch below another one defers its value changes while the enclosing
// switch is between a scheduled and a started transition.
//
// Thread safety: the audio thread under the engine's global lock (value
// changes come from the game-parameter and state managers inside it).
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/music/ChainContext.h"
#include "audio/engine/music/MusicTransition.h"

class CAuMusicSwitch;

// The context of no child: a chain with one empty item. It keeps one
// reference on itself until it is stopped.
class CAuEmptyMusicCtx final : public CAuChainCtx {
public:
    // Joined to `parent`, with its item current; null without memory.
    static CAuEmptyMusicCtx* Create(CAuMusicCtx* parent);
    CAuEmptyMusicCtx() : m_chain(this) {}
    ~CAuEmptyMusicCtx() override;

    CAuMusicChain* GetChain() override { return &m_chain; }
    bool IsEmptyCtx() const override { return true; }
    void OnStopped(int32_t frameOffset) override;

private:
    CAuMusicChain m_chain;
    bool m_holdsItself = false;
};

class CAuMusicSwitchCtx final : public CAuChainCtx, public IAuSwitchSubscriber {
public:
    // Null without memory. Takes a reference on the node.
    static CAuMusicSwitchCtx* Create(CAuMusicSwitch& node);
    explicit CAuMusicSwitchCtx(CAuMusicSwitch& node);
    ~CAuMusicSwitchCtx() override;

    // Joins `parent` or becomes top-level music, follows the group and
    // enters the child of its current value: at the top from silence,
    // through a transition; below another context at once. `firstItem` is
    // the first item the music plays (an empty item without a child).
    // AU_Fail when a step fails.
    [[nodiscard]] AURESULT Init(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                                const AuMusicUserParams& params, CAuChainItem*& firstItem);

    // The group's value changed (for `gameObject`, or for every object:
    // AU_INVALID_GAME_OBJECT).
    void OnSwitchChange(AuUniqueID value, AuGameObjectID gameObject) override;

    // --- chain-driven context ---
    void CommitPlanning() override;
    // The records' events of the window, then their destinations.
    void Process(uint32_t frameLength) override;
    CAuMusicChain* GetChain() override;
    AURESULT GetSegmentInfo(AuSegmentInfo& out) override;
    CAuAudioNode* GetNode() const override;
    void ApplyPendingChange() override;
    bool CanStartTransition(CAuSwitchTransition* record) override;
    void OnTransitionDone(CAuSwitchTransition* record) override;
    // Plays the child entered at once (below another context).
    void OnPlayed(int32_t frameOffset) override;
    // Everything below stops; the records go, the group is no longer
    // followed.
    void OnStopped(int32_t frameOffset) override;

    // --- for tests and the records ---
    uint32_t TransitionCount() const { return m_transitions.Length(); }
    CAuSwitchTransition* Transition(uint32_t index) const { return m_transitions[index]; }
    CAuSwitchTransition* CurrentTransition() const { return m_pCurrent; }
    AuUniqueID CurrentValue() const { return m_value; }
    AuUniqueID PendingSwitch() const { return m_pendingSwitch; }
    // A scheduled transition has not started yet.
    bool HasWaitingTransition() const;

private:
    // Where a transition may leave: an item of some context's chain, with
    // the time from now to its anchor.
    struct SourceCandidate {
        CAuChainCtx* ctx = nullptr;  // owns the chain
        CAuMusicChain* chain = nullptr;
        CAuChainItem* item = nullptr;
        int32_t anchorNow = 0;  // negative once the anchor has passed
    };

    bool Subscribe();
    void Unsubscribe();
    AuUniqueID ReadValue() const;
    bool EnclosingSwitchWaits() const;
    // The child context of `value`, or the empty context; `first` its first
    // item. Null without memory.
    CAuChainCtx* CreateChildContext(AuUniqueID value, CAuChainItem*& first);
    // A new record at the end of the list; null without memory.
    CAuSwitchTransition* ListNewRecord();
    // The record that starts (or has started) `dest` at once.
    CAuSwitchTransition* AddStartedRecord(CAuChainCtx* dest);

    // Moves the music to the child of `value`; its first item, or null when
    // nothing was scheduled.
    CAuChainItem* SwitchChange(AuUniqueID value);
    void ApplyChildrenPendingChanges();
    [[nodiscard]] bool ScheduleTransition(CAuChainCtx* dest, CAuChainItem*& destFirst);
    bool TryCandidate(const SourceCandidate& source, const AuTransitionRule& rule,
                      CAuChainCtx* dest, CAuChainItem* destFirst);
    bool FindTransitionPoint(const SourceCandidate& source, const AuTransitionRule& rule,
                             CAuChainCtx* dest, CAuChainItem* destFirst, int32_t limit,
                             int32_t& point, int32_t& lead);
    CAuSwitchTransition* CreateRecord(const AuTransitionRule& rule, const SourceCandidate& source,
                                      CAuChainCtx* dest, CAuChainItem* destFirst, int32_t point,
                                      int32_t lead);
    void CancelWithRestoration(CAuSwitchTransition* record);
    void DropRecord(CAuSwitchTransition* record);
    void BecomeCurrent(CAuSwitchTransition* record);
    // The current child has played to its end and no move is waiting.
    bool ChildMusicEnded() const;
    void RemoveFromList(uint32_t index);

    CAuMusicSwitch* m_pNode;  // one reference
    AuGroupType m_groupType;
    AuUniqueID m_groupId;
    AuUniqueID m_value = 0;
    AuUniqueID m_pendingSwitch = 0;  // a change held while an enclosing switch waits; 0 none
    AuGameObjectID m_gameObject = AU_INVALID_GAME_OBJECT;
    CAuRegisteredObj* m_pGameObject = nullptr;  // the instance's; for the children made later
    AuMusicUserParams m_params;
    AuArray<CAuSwitchTransition*> m_transitions;  // in scheduling order; one reference each
    CAuSwitchTransition* m_pCurrent = nullptr;    // the last that started
    bool m_initialised = false;                   // holds one reference on itself
    bool m_subscribed = false;
    bool m_inProcess = false;
};
