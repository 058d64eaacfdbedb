// The shared layer of the sound objects that have children: the child list
// and how actions, parameter changes and preparation reach the children
// (`CAuContainerNode`); the child rules of the containers that play
// (`CAuContainer`); and the branch table of the containers that start
// several children at once (`CAuMultiPlayContainer`).
//
// Thread safety: the audio thread and the bank thread under the engine's
// global lock.
#pragma once

#include <cstdint>

#include "audio/engine/objects/ActorNode.h"

class AuItemCursor;
class IAuFollowOnList;
struct AuActionPlayRequest;
struct AuPlayHistory;

class CAuContainerNode : public CAuWithChildren<CAuActorNode> {
public:
    using CAuWithChildren<CAuActorNode>::CAuWithChildren;

    // The record goes to every child, the last first; the except form skips
    // the listed children. Running state transitions pause with a pause.
    AURESULT ExecuteAction(AuActionRecord& record) override;
    AURESULT ExecuteActionExcept(AuActionRecord& record) override;
    // A container has no instances of its own: its active children hear it.
    void ParamNotification(AuNotificationRecord& record) override;
    // A change of a bus above: children mixed by a bus of their own keep it.
    void BusParamNotification(AuNotificationRecord& record) override;
    // Every child in order; a failure unprepares those before it and is
    // answered.
    AURESULT PrepareData() override;
    void UnPrepareData() override;

    // The children of an item: u32 count, then the ids, each added with
    // AddChild. AU_BankReadShort when the list runs past the item; else the
    // first refusal.
    AURESULT ReadChildren(AuItemCursor& cursor);

protected:
    // Game-sync preparation of the containers that choose a child by a
    // switch or state value: the children named, in order (an id that names
    // no child is passed over); a failure unprepares those done and is
    // answered.
    AURESULT PrepareChildrenById(const AuUniqueID* ids, uint32_t count);
    void UnprepareChildrenById(const AuUniqueID* ids, uint32_t count);
    // Whether `value` of the switch (0) or state (1) group is prepared now.
    static bool IsGameSyncValuePrepared(uint32_t groupType, AuUniqueID group, AuUniqueID value);
};

// Random, sequence, switch and layer containers.
class CAuContainer : public CAuContainerNode {
public:
    static constexpr uint32_t kMaxChildren = 65535;
    using CAuContainerNode::CAuContainerNode;

    // AU_MaxReached at kMaxChildren children; AU_NotCompatible unless the
    // child is a container that plays, a sound or a motion node;
    // AU_ChildAlreadyHasAParent; AU_CannotAddItselfAsAChild; else AU_Success.
    // (A child already in the list is refused with AU_AlreadyConnected
    // before this is asked.)
    AURESULT CanAddChild(const CAuAudioNode& child) const;

protected:
    AURESULT AcceptChild(CAuAudioNode* child) override;
};

// Plays a child with a request through the installed node player (the
// engine's, or a test's).
AURESULT AuPlayChildNode(CAuAudioNode& child, const AuActionPlayRequest& request);

// The level a container adds to a play's history: the child's position, and
// whether the level plays continuously. Levels past the 32 recorded only
// count.
void AuAppendPlayHistory(AuPlayHistory& history, uint32_t position, bool continuous);

class CAuMultiPlayContainer;
class CAuRandomSequenceContainer;

// What continuous playback offers the containers; it installs them. Without
// them a continuous container plays nothing (AU_Fail) and a container inside
// a continuous play that starts no child ends the play there.
struct AuContinuousPlayHooks {
    // The continuous play of a random or sequence container: a new play
    // (request.followOn null) or a level of an existing one.
    AURESULT(*playContinuous)
    (CAuRandomSequenceContainer& container, const AuActionPlayRequest& request) = nullptr;
    // The follow-on list of the request goes on with its next item;
    // AU_PartialSuccess counts as success.
    AURESULT (*playNextInFollowOnList)(const AuActionPlayRequest& request) = nullptr;
    // Gives one child of a multi-play container its own follow-on list in
    // `copy` (one reference, the caller's), pointing back to the request's;
    // AU_InsufficientMemory when it cannot.
    AURESULT(*branch)
    (CAuMultiPlayContainer& container, AuActionPlayRequest& copy,
     const AuActionPlayRequest& request) = nullptr;
};
void AuSetContinuousPlayHooks(const AuContinuousPlayHooks* hooks);
const AuContinuousPlayHooks* AuGetContinuousPlayHooks();
// The follow-on list continues, or AU_Fail without continuous playback.
AURESULT AuPlayNextInFollowOnList(const AuActionPlayRequest& request);

// Switch and layer containers: several children at once, each with a branch
// of the play's follow-on list while a continuous play runs through them.
class CAuMultiPlayContainer : public CAuContainer {
public:
    explicit CAuMultiPlayContainer(AuUniqueID id);
    ~CAuMultiPlayContainer() override;

    // A continuous play passes through: its follow-on list is held and
    // counted (a new entry starts at 1). AU_InsufficientMemory when the
    // table cannot grow.
    AURESULT BeginBranches(const AuActionPlayRequest& request);
    // One use fewer; the entry (and its hold on the list) goes at the last.
    void EndBranches(IAuFollowOnList* list);
    // A child's own branch of the play (through continuous playback): the
    // copy's list is new and holds one reference, which the caller gives
    // back once the child played. Each branch counts one use of the
    // request's list.
    AURESULT Branch(AuActionPlayRequest& copy, const AuActionPlayRequest& request);
    // A branch came to its end: one use fewer, and the last one gets the
    // list it rejoins (with a reference, the caller's); else null.
    IAuFollowOnList* TakeBranchList(IAuFollowOnList* list);
    // Nothing started: one use fewer, and at the last the list goes on with
    // its next item.
    AURESULT ContinueWithoutChild(const AuActionPlayRequest& request);
    // The uses counted for a list; 0 when it has no entry.
    uint32_t BranchCount(const IAuFollowOnList* list) const;

protected:
    // The end of a play that reached the children: the branch bookkeeping
    // of an enclosing continuous play.
    AURESULT FinishBranches(const AuActionPlayRequest& request, bool childStarted, bool continuous,
                            AURESULT result);

private:
    struct BranchEntry {
        IAuFollowOnList* list;  // one reference
        uint32_t count;
    };
    AuArray<BranchEntry> m_branches;
};
