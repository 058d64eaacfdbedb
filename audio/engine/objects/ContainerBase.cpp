// The child list of containers and actor-mixers, the child rules of the
// containers that play, and the branch table of those that play several
// children at once.
#include "audio/engine/objects/ContainerBase.h"

#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/objects/InternalActions.h"

//===-- container node -----------------------------------------------------===//

AURESULT CAuContainerNode::ExecuteAction(AuActionRecord& record) {
    // Transitions are handled at this node before the base class runs the action. Pause passes
    // true; every other kind passes false, so an action that must not resume transitions has to
    // leave alsoStateTransitions unset.
    if (record.alsoStateTransitions) PauseTransitions(record.kind == AuActionPause);
    return CAuWithChildren<CAuActorNode>::ExecuteAction(record);
}

AURESULT CAuContainerNode::ExecuteActionExcept(AuActionRecord& record) {
    if (record.alsoStateTransitions) PauseTransitions(record.kind == AuActionPause);
    return CAuWithChildren<CAuActorNode>::ExecuteActionExcept(record);
}

void CAuContainerNode::ParamNotification(AuNotificationRecord& record) {
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        CAuAudioNode* child = ChildAt(i);
        // A child that is not busy is skipped together with everything below it.
        if (IsBusy(child)) child->ParamNotification(record);
    }
}

void CAuContainerNode::BusParamNotification(AuNotificationRecord& record) {
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        CAuAudioNode* child = ChildAt(i);
        // A child with an output bus of its own is routed there, so a change on the bus this
        // container inherits does not apply to it or its subtree.
        if (!IsBusy(child) || child->OutputBus() != nullptr) continue;
        // A child that sets its own priority keeps it, as it does below a bus.
        if (record.kind == AuParamPriority && (child->LimitFlags() & AuLimitOverridePriority) != 0)
            continue;
        child->BusParamNotification(record);
    }
}

AURESULT CAuContainerNode::PrepareData() {
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        // All or nothing: when child 2 fails, the loop below undoes children 1 and 0, but not
        // child 2 itself. Reusing i is fine because the function returns right after.
        const AURESULT result = ChildAt(i)->PrepareData();
        if (result == AU_Success) continue;
        while (i-- > 0) ChildAt(i)->UnPrepareData();
        return result;
    }
    return AU_Success;
}

void CAuContainerNode::UnPrepareData() {
    for (uint32_t i = 0; i < ChildCount(); ++i) ChildAt(i)->UnPrepareData();
}

// An id that matches no child is skipped and still counts as success. An id listed twice prepares
// its child twice, so undo it with the same list.
AURESULT CAuContainerNode::PrepareChildrenById(const AuUniqueID* ids, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t c = 0; c < ChildCount(); ++c) {
            if (ChildAt(c)->ID() != ids[i]) continue;
            const AURESULT result = ChildAt(c)->PrepareData();
            if (result != AU_Success) {
                // Passing i as the count undoes just the ids before the failing one: with ids 7,
                // 9, 4 and a failure on 4, i is 2 and the children 7 and 9 are unprepared.
                UnprepareChildrenById(ids, i);
                return result;
            }
            break;
        }
    }
    return AU_Success;
}

void CAuContainerNode::UnprepareChildrenById(const AuUniqueID* ids, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t c = 0; c < ChildCount(); ++c) {
            if (ChildAt(c)->ID() != ids[i]) continue;
            ChildAt(c)->UnPrepareData();
            break;
        }
    }
}

bool CAuContainerNode::IsGameSyncValuePrepared(uint32_t groupType, AuUniqueID group,
                                               AuUniqueID value) {
    // Without a state manager no value counts as prepared.
    return g_pStateMgr != nullptr &&
           g_pStateMgr->IsGameSyncPrepared(static_cast<AuGroupType>(groupType), group, value);
}

AURESULT CAuContainerNode::ReadChildren(AuItemCursor& cursor) {
    uint32_t count = 0;
    // The size is computed in 64 bits so that a huge count cannot wrap to a small one and pass the
    // check. A short item is refused here, before any child is added.
    if (!cursor.Read(count) || !cursor.Has(uint64_t{count} * sizeof(AuUniqueID))) {
        return AU_BankReadShort;
    }
    for (uint32_t i = 0; i < count; ++i) {
        AuUniqueID child = 0;
        (void)cursor.Read(child);  // the room was checked above
        const AURESULT result = AddChild(child);
        // The first refused child ends the read; the children added before it stay in the list.
        if (result != AU_Success) return result;
    }
    return AU_Success;
}

//===-- container ----------------------------------------------------------===//

AURESULT CAuContainer::CanAddChild(const CAuAudioNode& child) const {
    // The order of the checks decides which code the caller sees: a full container answers
    // AU_MaxReached whatever the child is.
    if (ChildCount() >= kMaxChildren) return AU_MaxReached;
    switch (child.NodeType()) {
        case AuNodeRanSeqCntr:
        case AuNodeSound:
        case AuNodeSwitchCntr:
        case AuNodeLayerCntr:
        case AuNodeMotionFx:
            break;
        default:
            return AU_NotCompatible;
    }
    if (child.Parent() != nullptr) return AU_ChildAlreadyHasAParent;
    // Reached only when this container has no parent; one that has a parent and is offered to
    // itself is refused by the check above.
    if (&child == this) return AU_CannotAddItselfAsAChild;
    return AU_Success;
}

// Sets only the parent link, and only once every rule has passed; putting the child into the list
// is left to the caller.
AURESULT CAuContainer::AcceptChild(CAuAudioNode* child) {
    const AURESULT result = CanAddChild(*child);
    if (result != AU_Success) return result;
    child->SetParent(this);
    return AU_Success;
}

//===-- playing children ---------------------------------------------------===//

AURESULT AuPlayChildNode(CAuAudioNode& child, const AuActionPlayRequest& request) {
    // An installed player takes over the whole start of the child; AuPlayNode is the fallback.
    const AuNodePlayer player = AuGetNodePlayer();
    return player != nullptr ? player(child, request) : AuPlayNode(child, request);
}

void AuAppendPlayHistory(AuPlayHistory& history, uint32_t position, bool continuous) {
    // The depth rises even past kMaxLevels, where nothing is recorded, so it can exceed the number
    // of valid positions.
    ++history.depth;
    if (history.depth > AuPlayHistory::kMaxLevels) return;
    // Level n uses index and bit n - 1: the third level writes positions[2] and bit value 4. The
    // bit is also cleared for a non-continuous level, since an earlier, deeper path may have left
    // it set.
    const uint32_t bit = 1u << (history.depth - 1);
    history.positions[history.depth - 1] = static_cast<uint16_t>(position);
    history.continuous = continuous ? (history.continuous | bit) : (history.continuous & ~bit);
}

namespace {
const AuContinuousPlayHooks* g_continuousHooks = nullptr;
}  // namespace

void AuSetContinuousPlayHooks(const AuContinuousPlayHooks* hooks) {
    // Only the pointer is kept, so the table must outlive its installation; null uninstalls it.
    g_continuousHooks = hooks;
}

const AuContinuousPlayHooks* AuGetContinuousPlayHooks() {
    return g_continuousHooks;
}

AURESULT AuPlayNextInFollowOnList(const AuActionPlayRequest& request) {
    if (g_continuousHooks == nullptr || g_continuousHooks->playNextInFollowOnList == nullptr) {
        return AU_Fail;
    }
    const AURESULT result = g_continuousHooks->playNextInFollowOnList(request);
    // Callers see a partial success as a plain one.
    return result == AU_PartialSuccess ? AU_Success : result;
}

//===-- multi-play container -----------------------------------------------===//

CAuMultiPlayContainer::CAuMultiPlayContainer(AuUniqueID id) : CAuContainer(id) {
    // The result of the reservation below is dropped because BeginBranches checks for itself
    // whether an entry could be added.
    m_branches.SetPool(g_DefaultPoolId);
    // Most continuous plays split into a few branches at a time.
    (void)m_branches.Reserve(16);
}

CAuMultiPlayContainer::~CAuMultiPlayContainer() {
    // An entry holds one reference to its list whatever its count, so one release each is enough.
    for (BranchEntry& entry : m_branches) entry.list->Release();
    m_branches.Term();
}

// Counts one more use of the request's list. The first call stores the list with count 1 and takes
// a reference; a second makes it 2 without another reference. Each successful call needs a
// matching EndBranches, direct or through the functions below.
AURESULT CAuMultiPlayContainer::BeginBranches(const AuActionPlayRequest& request) {
    if (request.followOn == nullptr) return AU_Success;
    for (BranchEntry& entry : m_branches) {
        if (entry.list != request.followOn) continue;
        ++entry.count;
        return AU_Success;
    }
    BranchEntry* entry = m_branches.AddLast(16);
    if (entry == nullptr) return AU_InsufficientMemory;
    request.followOn->AddRef();
    *entry = BranchEntry{request.followOn, 1};
    return AU_Success;
}

void CAuMultiPlayContainer::EndBranches(IAuFollowOnList* list) {
    for (uint32_t i = 0; i < m_branches.Length(); ++i) {
        BranchEntry& entry = m_branches[i];
        if (entry.list != list) continue;
        if (--entry.count == 0) {
            // Copied out first, because removing the element leaves the entry reference unusable.
            IAuFollowOnList* held = entry.list;
            m_branches.RemoveAt(i);
            held->Release();
        }
        return;
    }
}

uint32_t CAuMultiPlayContainer::BranchCount(const IAuFollowOnList* list) const {
    for (const BranchEntry& entry : m_branches) {
        if (entry.list == list) return entry.count;
    }
    return 0;
}

AURESULT CAuMultiPlayContainer::Branch(AuActionPlayRequest& copy,
                                       const AuActionPlayRequest& request) {
    const AuContinuousPlayHooks* hooks = AuGetContinuousPlayHooks();
    // Without a list to branch from there is nothing to split.
    if (request.followOn == nullptr || hooks == nullptr || hooks->branch == nullptr) {
        // Callers get this same code whether the list, the hooks or the branch hook is absent.
        return AU_InsufficientMemory;
    }
    return hooks->branch(*this, copy, request);
}

// Ends one use and hands the list over only to the last user, who then owns a reference and must
// release it. With a count of 3, two calls return null and the third returns the list.
IAuFollowOnList* CAuMultiPlayContainer::TakeBranchList(IAuFollowOnList* list) {
    const uint32_t uses = BranchCount(list);
    if (uses == 0) return nullptr;
    // Must come before EndBranches, which drops the table's reference and could otherwise destroy
    // the list being returned.
    if (uses == 1) list->AddRef();
    EndBranches(list);
    return uses == 1 ? list : nullptr;
}

AURESULT CAuMultiPlayContainer::ContinueWithoutChild(const AuActionPlayRequest& request) {
    if (request.followOn == nullptr) return AU_Success;
    // Read before EndBranches changes the count. A list that is not in the table counts 0 and is
    // treated as the last use too.
    const bool last = BranchCount(request.followOn) <= 1;
    EndBranches(request.followOn);
    // Only the last use moves on to the next item; earlier ones just give up their count, as other
    // branches still carry the list. The request must keep the list alive, since the table may
    // have let go of it.
    return last ? AuPlayNextInFollowOnList(request) : AU_Success;
}

// Gives back the use taken by BeginBranches once the children have been tried. If one started, or
// the play is continuous, the result passes through unchanged.
AURESULT CAuMultiPlayContainer::FinishBranches(const AuActionPlayRequest& request,
                                               bool childStarted, bool continuous,
                                               AURESULT result) {
    if (request.followOn == nullptr) return result;
    if (childStarted || continuous) {
        EndBranches(request.followOn);
        return result;
    }
    const AURESULT next = ContinueWithoutChild(request);
    // Nothing started: with a count of 2 the use is dropped and AU_Success replaces even a failed
    // result; with 1 the next item decides. If that fails as well, the caller gets the original
    // result, not the follow-on's error.
    return next == AU_Success ? AU_Success : result;
}
