// The walks up and down the node tree.
#include "audio/engine/objects/AudioNode.h"

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/Event.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/Action.h"

namespace {

// The result that tells a limit made room by making an instance virtual.
constexpr AURESULT kCountMadeVirtual = static_cast<AURESULT>(80);

// Neither bus pointer holds a reference. The functions at the end read and write both under the
// audio node table's lock, and the getters add a reference before they let go of it.
CAuAudioNode* g_pMasterBus = nullptr;
CAuAudioNode* g_pDefaultMotionBus = nullptr;

// A node that is found comes with a reference the caller must release. The index must exist before
// this is called.
CAuAudioNode* FindNodeAndAddRef(AuUniqueID id) {
    return static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, id));
}

}  // namespace

// Keeps the more serious of two results as a count walks the tree: success changes nothing, a
// virtual instance replaces only success, and any other result wins. AU_Fail followed by
// kCountMadeVirtual stays AU_Fail; the other way round it becomes AU_Fail.
AURESULT AuCombineCountResult(AURESULT current, AURESULT step) {
    if (step == AU_Success) return current;
    if (step == kCountMadeVirtual) return current == AU_Success ? kCountMadeVirtual : current;
    return step;
}

AURESULT(*g_pMakeRoomForNode)
(CAuAudioNode& node, AuCountingRecord& record, const AuInstanceLimit& limit,
 bool perObject) = nullptr;

AURESULT CAuAudioNode::MakeRoom(AuCountingRecord& record, const AuInstanceLimit& limit,
                                bool perObject) {
    // Without a hook no room is made. AU_PartialSuccess is neither of the two results that
    // CountAgainstLimit takes as room made, so it goes up to the caller as it is.
    if (g_pMakeRoomForNode == nullptr) return AU_PartialSuccess;
    return g_pMakeRoomForNode(*this, record, limit, perObject);
}

// A node can stand in the lists of both its parent and its output bus, so it has to leave both
// before it is gone. The activity record's own list is emptied before the record is deleted.
CAuAudioNode::~CAuAudioNode() {
    if (m_pParent != nullptr) m_pParent->RemoveChild(ID());
    if (m_pOutputBus != nullptr) m_pOutputBus->RemoveChild(ID());
    if (m_pActivity != nullptr) {
        m_pActivity->perObject.Term();
        AuDelete(g_DefaultPoolId, m_pActivity);
    }
}

// The answer of a node type that takes no children.
AURESULT CAuAudioNode::AddChild(AuUniqueID /*childId*/) {
    return AU_NotImplemented;
}

AURESULT CAuAudioNode::RemoveChild(AuUniqueID /*childId*/) {
    return AU_NotImplemented;
}

void CAuAudioNode::RemoveAllChildren() {
    // Takes the first child each time, as the rest move down. The return on failure matters: a
    // child that cannot be removed would keep the loop going for ever.
    while (ChildCount() != 0) {
        if (RemoveChild(ChildAt(0)->ID()) != AU_Success) return;
    }
}

// The output bus is preferred to the parent. Once a node has an output bus the answer comes from
// that side, even if it is null; the parent is asked only by a node without one.
CAuAudioNode* CAuAudioNode::GetMixingBus() {
    if (IsBusNode() && MixesItself()) return this;
    if (m_pOutputBus != nullptr) return m_pOutputBus->GetMixingBus();
    return m_pParent != nullptr ? m_pParent->GetMixingBus() : nullptr;
}

// Takes the same route as GetMixingBus. A node that holds a limit but is not a bus is passed over.
CAuAudioNode* CAuAudioNode::GetLimitingNode() {
    if (IsBusNode() && (m_limitFlags & AuLimitHeldHere) != 0) return this;
    if (m_pOutputBus != nullptr) return m_pOutputBus->GetLimitingNode();
    return m_pParent != nullptr ? m_pParent->GetLimitingNode() : nullptr;
}

// Starts at this node's output bus, so its own id is not compared. With stopAtLimit, a bus that
// holds its own limit is still compared, but the buses above it are not.
bool CAuAudioNode::BusChainHas(AuUniqueID id, bool stopAtLimit) const {
    for (const CAuAudioNode* bus = m_pOutputBus; bus != nullptr; bus = bus->m_pOutputBus) {
        if (bus->ID() == id) return true;
        if (stopAtLimit && (bus->m_limitFlags & AuLimitHeldHere) != 0) return false;
    }
    return false;
}

// Looks at this node and its parents, but not along the output buses.
bool CAuAudioNode::HasFeedbackBusAbove() const {
    for (const CAuAudioNode* node = this; node != nullptr; node = node->m_pParent) {
        if (node->FeedbackBus() != nullptr) return true;
    }
    return false;
}

// Id 0 matches every node. Otherwise the walk compares this node and its parents, and searches one
// bus chain, that of the nearest node with an output bus. Take a sound inside a container that
// holds its own limit: the container's id still matches, its parent's id does not, yet the
// parent's output bus is searched if neither of the two has one.
bool CAuAudioNode::IsUnder(AuUniqueID id) const {
    if (id == 0) return true;
    bool busDone = false;
    bool skipSelf = false;
    for (const CAuAudioNode* node = this; node != nullptr; node = node->m_pParent) {
        if (!skipSelf && node->ID() == id) return true;
        if (!busDone && node->m_pOutputBus != nullptr) {
            busDone = true;
            if (node->BusChainHas(id, true)) return true;
        }
        // A node holding its own limit hides its ancestors' ids, not their buses.
        if ((node->m_limitFlags & AuLimitHeldHere) != 0) skipSelf = true;
    }
    return false;
}

// The same walk as IsUnder, but limits hide nothing and id 0 has no special meaning.
bool CAuAudioNode::IsNodeOrAncestor(AuUniqueID id) const {
    bool busSearched = false;
    for (const CAuAudioNode* node = this; node != nullptr; node = node->m_pParent) {
        if (node->ID() == id) return true;
        if (!busSearched && node->m_pOutputBus != nullptr) {
            busSearched = true;
            if (node->BusChainHas(id, false)) return true;
        }
    }
    return false;
}

// Begins at the parent; the node's own id is left to the caller.
bool CAuAudioNode::AncestorIsExcepted(const AuUniqueID* ids, uint32_t count) const {
    for (const CAuAudioNode* node = m_pParent; node != nullptr; node = node->m_pParent) {
        for (uint32_t i = 0; i < count; ++i) {
            if (ids[i] == node->ID()) return true;
        }
    }
    return false;
}

AURESULT CAuAudioNode::Act(AuActionRecord& record, bool honourExceptions) {
    // On a bus, a pause holds the state transitions, and any other kind of action passes false.
    if (IsBusNode() && record.alsoStateTransitions) PauseTransitions(record.kind == AuActionPause);
    record.handled = true;
    ActOnInstances(record);
    AURESULT result = AU_Success;
    // Backwards, so that a child leaving the list during its own turn shifts only children already
    // visited.
    for (uint32_t i = ChildCount(); i-- != 0;) {
        CAuAudioNode* child = ChildAt(i);
        // Skipping an excepted child skips everything below it as well.
        if (honourExceptions && record.IsExcepted(child->ID())) continue;
        AURESULT step =
            honourExceptions ? child->ExecuteActionExcept(record) : child->ExecuteAction(record);
        // A failing child does not stop the others; the last failure is the one returned.
        if (step != AU_Success) result = step;
    }
    return result;
}

AURESULT CAuAudioNode::ExecuteAction(AuActionRecord& record) {
    return Act(record, false);
}

AURESULT CAuAudioNode::ExecuteActionExcept(AuActionRecord& record) {
    return Act(record, true);
}

AURESULT CAuAudioNode::ExecuteActionExceptChecked(AuActionRecord& record) {
    // Act compares only the children it meets on the way down, so an excepted node above the
    // starting point would go unnoticed without this test. A node below one is left alone, and
    // that counts as success. Buses are not tested.
    if (!IsBusNode() && AncestorIsExcepted(record.exceptions, record.exceptionCount))
        return AU_Success;
    return ExecuteActionExcept(record);
}

// Fills one record and leaves the other fields at their defaults. It goes through ExecuteAction,
// so exceptions are not looked at.
AURESULT CAuAudioNode::ActionShortcut(AuActionKind kind, AuGameObjectID gameObject, int32_t time,
                                      uint32_t curve, AuPlayingID playingID) {
    AuActionRecord record;
    record.kind = kind;
    record.gameObject = gameObject;
    record.transitionTime = time;
    record.transitionCurve = curve;
    record.playingID = playingID;
    return ExecuteAction(record);
}

AURESULT CAuAudioNode::StopNode(AuGameObjectID gameObject, int32_t time, uint32_t curve,
                                AuPlayingID playingID) {
    return ActionShortcut(AuActionStop, gameObject, time, curve, playingID);
}

AURESULT CAuAudioNode::PauseNode(AuGameObjectID gameObject, int32_t time, uint32_t curve,
                                 AuPlayingID playingID) {
    return ActionShortcut(AuActionPause, gameObject, time, curve, playingID);
}

AURESULT CAuAudioNode::ResumeNode(AuGameObjectID gameObject, int32_t time, uint32_t curve,
                                  AuPlayingID playingID) {
    return ActionShortcut(AuActionResume, gameObject, time, curve, playingID);
}

// A node that is not a bus tells its own instances and goes no further down from here. A bus has
// its children spread the record, and this first level is reached without the filter that
// BusParamNotification puts on the levels below.
void CAuAudioNode::ParamNotification(AuNotificationRecord& record) {
    if (!IsBusNode()) {
        NotifyInstances(record);
        return;
    }
    record.fromBus = true;
    for (uint32_t i = 0; i < ChildCount(); ++i) ChildAt(i)->BusParamNotification(record);
}

// Goes down through the buses until it meets a node that is not one, where ParamNotification
// reaches the instances.
void CAuAudioNode::BusParamNotification(AuNotificationRecord& record) {
    if (!IsBusNode()) {
        ParamNotification(record);
        return;
    }
    record.fromBus = true;
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        CAuAudioNode* child = ChildAt(i);
        // A child with its own priority is not touched by the bus, and one without an activity
        // record has nothing counted on it.
        if ((child->LimitFlags() & AuLimitOverridePriority) != 0 || child->Activity() == nullptr)
            continue;
        child->BusParamNotification(record);
    }
}

void CAuAudioNode::NotifyParamDelta(uint32_t kind, float delta, AuGameObjectID gameObject,
                                    const AuArray<AuGameObjectID>* exceptions) {
    AuNotificationRecord record;
    record.kind = kind;
    record.value = delta;
    record.gameObject = gameObject;
    record.exceptions = exceptions;
    ParamNotification(record);
}

// Enters through BusParamNotification, unlike NotifyParamDelta, so on a bus even the direct
// children are skipped when they override the priority.
void CAuAudioNode::NotifyPriority(float priority, AuGameObjectID gameObject,
                                  const AuArray<AuGameObjectID>* exceptions) {
    AuNotificationRecord record;
    record.kind = AuParamPriority;
    record.value = priority;
    record.gameObject = gameObject;
    record.exceptions = exceptions;
    BusParamNotification(record);
}

// The record is made on first use and gone again once empty, so idle nodes carry none. Null means
// out of memory, which the counting functions turn into AU_Fail.
AuActivityRecord* CAuAudioNode::EnsureActivity() {
    if (m_pActivity == nullptr) {
        m_pActivity = AuNew<AuActivityRecord>(g_DefaultPoolId);
        if (m_pActivity != nullptr) {
            m_pActivity->perObject.SetPool(g_DefaultPoolId);
            // The invalid object id asks for the limit that is not tied to one game object.
            // CountAgainstLimit looks up the limits of single objects when it adds their entries.
            m_pActivity->limit = CurrentInstanceLimit(AU_INVALID_GAME_OBJECT);
        }
    }
    return m_pActivity;
}

// After this call the record may be gone, so a caller must first copy whatever it still needs from
// it.
void CAuAudioNode::FreeActivityIfEmpty() {
    if (m_pActivity == nullptr || !m_pActivity->IsEmpty()) return;
    m_pActivity->perObject.Term();
    AuDelete(g_DefaultPoolId, m_pActivity);
    m_pActivity = nullptr;
}

namespace {

// The result points into the list, so it must not be kept across an addition or removal.
AuActivityRecord::PerObject* FindPerObject(AuActivityRecord& activity, AuGameObjectID gameObject) {
    for (AuActivityRecord::PerObject& each : activity.perObject) {
        if (each.gameObject == gameObject) return &each;
    }
    return nullptr;
}

// Over the limit once more instances count than the limit allows, leaving out
// those already made room for in this request and those gone virtual.
bool IsOverLimit(const AuInstanceLimit& limit, uint32_t counted, uint32_t removed,
                 uint32_t virtualCount) {
    // A limit of 0 means no limit.
    if (limit.limit == 0) return false;
    // Signed 64-bit arithmetic, because the subtractions may go below zero and would wrap if
    // unsigned. With a limit of 4, six counted, one removed and one virtual leave 4, which is not
    // over; with none removed, 5 is over.
    return static_cast<int64_t>(limit.limit) <
           static_cast<int64_t>(counted) - removed - virtualCount;
}

}  // namespace

// The new instance is counted before the comparison, so with a limit of 2 the third one asks for
// room. Depending on the node's flag, the count is for the whole node or for the record's game
// object.
AURESULT CAuAudioNode::CountAgainstLimit(AuActivityRecord& activity, AuCountingRecord& record) {
    const bool perObject = (m_limitFlags & AuLimitGlobal) == 0;
    const AuInstanceLimit* limit = &activity.limit;
    bool over = false;
    if (!perObject) {
        ++activity.limitedCount;
        over = IsOverLimit(activity.limit, activity.limitedCount, record.stoppedToMakeRoom,
                           activity.virtualCount);
    } else {
        AuActivityRecord::PerObject* entry = FindPerObject(activity, record.gameObject);
        if (entry == nullptr) {
            // The object's first instance here. Its limit is looked up once and kept in the entry,
            // which lasts until both of its counts are back at 0.
            entry = activity.perObject.AddLast(5);
            if (entry == nullptr) return AU_Fail;
            entry->gameObject = record.gameObject;
            entry->limit = CurrentInstanceLimit(record.gameObject);
        }
        ++entry->count;
        limit = &entry->limit;
        over =
            IsOverLimit(entry->limit, entry->count, record.stoppedToMakeRoom, entry->virtualCount);
    }
    if (!over) return AU_Success;
    // The limit may be copied: making room can change the per-object list.
    const AuInstanceLimit copy = *limit;
    AURESULT result = MakeRoom(record, copy, perObject);
    // The record travels on to the buses and parents, so their limits leave out the instance that
    // has just made room and do not ask for a second one on its account.
    if (result == AU_Success || result == kCountMadeVirtual) ++record.stoppedToMakeRoom;
    return result;
}

// Counts one instance on this node, then on its output bus, its feedback bus and its parent, all
// with the same record. `handled` makes the nearest limit holder the only one to count it against
// a limit on the way up the parents, while each bus side starts afresh. A limit's refusal does not
// cut the walk short: the counts still rise further up, and the combined result tells the caller.
AURESULT CAuAudioNode::IncrementCount(AuCountingRecord& record, CountKind kind) {
    AuActivityRecord* activity = EnsureActivity();
    if (activity == nullptr) return AU_Fail;
    // The total rises whether or not this node holds a limit.
    ++(kind == CountKind::Play ? activity->playCount : activity->virtualCount);

    AURESULT result = AU_Success;
    if (!record.handled && HoldsLimit()) {
        if (kind == CountKind::Play) {
            record.handled = true;
            result = CountAgainstLimit(*activity, record);
        } else {
            // Counted here as the decrement uncounts it, whatever the scope.
            record.handled = true;
            // With a global limit the count raised above is the one compared, so only the
            // per-object entry needs an update. Going virtual adds nothing to a limit, so no room
            // is sought.
            if ((m_limitFlags & AuLimitGlobal) == 0) {
                AuActivityRecord::PerObject* entry = FindPerObject(*activity, record.gameObject);
                if (entry != nullptr) ++entry->virtualCount;
            }
        }
    }

    // Saved because the bus calls below change `handled`, and the parent must see it as this node
    // left it.
    const bool handledBefore = record.handled;
    if ((record.propagation & AuCountOutputBus) != 0 && m_pOutputBus != nullptr) {
        // Cleared before the call because the bus and the parents share the record. The first
        // output bus met takes the count, and an ancestor's own output bus is then passed over.
        record.propagation &= static_cast<uint16_t>(~AuCountOutputBus);
        record.handled = false;
        result = AuCombineCountResult(result, m_pOutputBus->IncrementCount(record, kind));
    }
    CAuAudioNode* feedback = FeedbackBus();
    if ((record.propagation & AuCountFeedbackBus) != 0 && feedback != nullptr) {
        record.propagation &= static_cast<uint16_t>(~AuCountFeedbackBus);
        record.handled = false;
        result = AuCombineCountResult(result, feedback->IncrementCount(record, kind));
    }
    if (m_pParent != nullptr) {
        record.handled = handledBefore;
        result = AuCombineCountResult(result, m_pParent->IncrementCount(record, kind));
    }
    // Reported after the walk. The member is read again instead of the local pointer, since
    // FreeActivityIfEmpty may have cleared it in the meantime.
    if (kind == CountKind::Play && m_pActivity != nullptr)
        PlayCountChanged(m_pActivity->playCount, true);
    return result;
}

// Follows the route of IncrementCount and takes back what it added. Counters stop at 0 instead of
// wrapping, so a decrement whose increment never reached this node does no harm to the numbers.
void CAuAudioNode::DecrementCount(AuCountingRecord& record, CountKind kind) {
    uint32_t playCount = 0;
    bool dropped = false;
    if (m_pActivity != nullptr) {
        uint32_t& counter =
            kind == CountKind::Play ? m_pActivity->playCount : m_pActivity->virtualCount;
        // Remembers whether the counter really went down, as PlayCountChanged is told only of a
        // real change.
        dropped = counter != 0;
        if (dropped) --counter;
        if (!record.handled && HoldsLimit()) {
            record.handled = true;
            if ((m_limitFlags & AuLimitGlobal) != 0) {
                // A virtual instance needs nothing here: with a global limit its only counter was
                // lowered above.
                if (kind == CountKind::Play && m_pActivity->limitedCount != 0) {
                    --m_pActivity->limitedCount;
                }
            } else {
                AuArray<AuActivityRecord::PerObject>& list = m_pActivity->perObject;
                for (uint32_t i = 0; i < list.Length(); ++i) {
                    AuActivityRecord::PerObject& entry = list[i];
                    if (entry.gameObject != record.gameObject) continue;
                    uint32_t& counter = kind == CountKind::Play ? entry.count : entry.virtualCount;
                    if (counter != 0) --counter;
                    // The entry goes once neither count needs it. The loop must end here, since
                    // `entry` refers to a place in the list that the removal has changed.
                    if (entry.count == 0 && entry.virtualCount == 0) list.RemoveAt(i);
                    break;
                }
            }
        }
        // Copied out because the next call may delete the record, and the value is still needed at
        // the end.
        playCount = m_pActivity->playCount;
        FreeActivityIfEmpty();
    }
    const bool handledBefore = record.handled;
    if ((record.propagation & AuCountOutputBus) != 0 && m_pOutputBus != nullptr) {
        record.propagation &= static_cast<uint16_t>(~AuCountOutputBus);
        record.handled = false;
        m_pOutputBus->DecrementCount(record, kind);
    }
    CAuAudioNode* feedback = FeedbackBus();
    if ((record.propagation & AuCountFeedbackBus) != 0 && feedback != nullptr) {
        record.propagation &= static_cast<uint16_t>(~AuCountFeedbackBus);
        record.handled = false;
        feedback->DecrementCount(record, kind);
    }
    if (m_pParent != nullptr) {
        record.handled = handledBefore;
        m_pParent->DecrementCount(record, kind);
    }
    if (kind == CountKind::Play && dropped) PlayCountChanged(playCount, false);
}

AURESULT CAuAudioNode::IncrementPlayCount(AuCountingRecord& record) {
    return IncrementCount(record, CountKind::Play);
}

void CAuAudioNode::DecrementPlayCount(AuCountingRecord& record) {
    DecrementCount(record, CountKind::Play);
}

AURESULT CAuAudioNode::IncrementVirtualCount(AuCountingRecord& record) {
    return IncrementCount(record, CountKind::Virtual);
}

void CAuAudioNode::DecrementVirtualCount(AuCountingRecord& record) {
    DecrementCount(record, CountKind::Virtual);
}

// Flags are passed by value here, so each branch has its own set, unlike the shared record of
// IncrementCount. No limit is involved.
AURESULT CAuAudioNode::IncrementActivityCount(uint16_t flags) {
    AuActivityRecord* activity = EnsureActivity();
    if (activity == nullptr) return AU_Fail;
    ++activity->activityCount;
    // A bus always counts on its own output and feedback buses.
    if (IsBusNode()) flags = AuCountOutputBus | AuCountFeedbackBus;
    AURESULT result = AU_Success;
    if ((flags & AuCountOutputBus) != 0 && m_pOutputBus != nullptr) {
        result = AuCombineCountResult(
            result, m_pOutputBus->IncrementActivityCount(AuCountOutputBus | AuCountFeedbackBus));
    }
    CAuAudioNode* feedback = FeedbackBus();
    if ((flags & AuCountFeedbackBus) != 0 && feedback != nullptr) {
        result = AuCombineCountResult(
            result, feedback->IncrementActivityCount(AuCountOutputBus | AuCountFeedbackBus));
    }
    if (m_pParent != nullptr) {
        // A bus counted from this node must not be counted again from an ancestor. A node with an
        // output bus but no feedback bus passes on only the feedback bit, so a parent may still
        // supply that bus.
        uint16_t rest = flags;
        if (m_pOutputBus != nullptr) rest &= static_cast<uint16_t>(~AuCountOutputBus);
        if (feedback != nullptr) rest &= static_cast<uint16_t>(~AuCountFeedbackBus);
        result = AuCombineCountResult(result, m_pParent->IncrementActivityCount(rest));
    }
    return result;
}

// Must be called with the same flags as the increment; otherwise the two walks reach different
// buses and a count is left behind.
void CAuAudioNode::DecrementActivityCount(uint16_t flags) {
    // The record may be missing, for example when the increment could not allocate it.
    if (m_pActivity != nullptr && m_pActivity->activityCount != 0) --m_pActivity->activityCount;
    FreeActivityIfEmpty();
    if (IsBusNode()) flags = AuCountOutputBus | AuCountFeedbackBus;
    if ((flags & AuCountOutputBus) != 0 && m_pOutputBus != nullptr) {
        m_pOutputBus->DecrementActivityCount(AuCountOutputBus | AuCountFeedbackBus);
    }
    CAuAudioNode* feedback = FeedbackBus();
    if ((flags & AuCountFeedbackBus) != 0 && feedback != nullptr) {
        feedback->DecrementActivityCount(AuCountOutputBus | AuCountFeedbackBus);
    }
    if (m_pParent != nullptr) {
        uint16_t rest = flags;
        if (m_pOutputBus != nullptr) rest &= static_cast<uint16_t>(~AuCountOutputBus);
        if (feedback != nullptr) rest &= static_cast<uint16_t>(~AuCountFeedbackBus);
        m_pParent->DecrementActivityCount(rest);
    }
}

// Lists the subtree depth first, each child just ahead of its own children. `count` runs on
// through the recursion and is not reset here. With capacity 0 nothing is written and the count
// alone grows: two children with one child each add 4. With capacity 3 the same tree fills the
// list with the first child, its child and the second child, and a full list ends the walk without
// an error.
AURESULT CAuAudioNode::GetChildren(uint32_t capacity, AuObjectInfo* infos, uint32_t& count,
                                   int32_t depth) {
    AURESULT result = capacity == 0 ? AU_PartialSuccess : AU_Success;
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        if (capacity != 0 && count >= capacity) return result;
        CAuAudioNode* child = ChildAt(i);
        if (capacity != 0) infos[count] = AuObjectInfo{child->ID(), ID(), depth};
        ++count;
        result = child->GetChildren(capacity, infos, count, depth + 1);
    }
    return result;
}

// A child has one parent at a time; one that already has a parent is refused, not moved.
AURESULT CAuAudioNode::AcceptChild(CAuAudioNode* child) {
    if (child == this) return AU_CannotAddItselfAsAChild;
    if (child->Parent() != nullptr) return AU_ChildAlreadyHasAParent;
    child->SetParent(this);
    return AU_Success;
}

AuChildLinks::AuChildLinks() {
    m_children.SetPool(g_DefaultPoolId);
}

// Each child must drop its pointer to the owner, or its destructor would later call RemoveChild on
// an owner that no longer exists.
void AuChildLinks::UnlinkAll(CAuAudioNode& owner) {
    // The children outlive the owner only while something else holds them.
    for (CAuAudioNode* child : m_children) child->UnlinkFrom(&owner);
    m_children.Term();
}

AURESULT AuChildLinks::Add(CAuAudioNode& owner, AuUniqueID childId) {
    if (childId == 0) return AU_InvalidID;
    for (const CAuAudioNode* linked : m_children) {
        // Twice in the list would outlive the child's one unlinking.
        if (linked->ID() == childId) return AU_AlreadyConnected;
    }
    // This reference only keeps the child alive during the call. The list itself holds a plain
    // pointer, which the child's destructor takes out through RemoveChild.
    CAuAudioNode* child = FindNodeAndAddRef(childId);
    if (child == nullptr) return AU_IDNotFound;
    AURESULT result = owner.AcceptChild(child);
    if (result == AU_Success) {
        CAuAudioNode** slot = m_children.AddLast();
        if (slot != nullptr) {
            *slot = child;
        } else {
            // The link was made before the list had room for it, so it is undone; otherwise the
            // child would name a parent that does not list it.
            child->UnlinkFrom(&owner);
            result = AU_Fail;
        }
    }
    child->Release();
    return result;
}

AURESULT AuChildLinks::Remove(CAuAudioNode& owner, AuUniqueID childId) {
    for (uint32_t i = 0; i < m_children.Length(); ++i) {
        CAuAudioNode* child = m_children[i];
        if (child->ID() != childId) continue;
        // Unlinked on the child's side first, then dropped from the list, so that neither side
        // still names the other.
        child->UnlinkFrom(&owner);
        m_children.RemoveAt(i);
        return AU_Success;
    }
    return AU_IDNotFound;
}

// Play and activity counts also rise on the parents, so a child with neither has nothing counted
// below it, and the notifications can skip its whole subtree. Virtual counts alone do not make a
// node busy.
bool CAuAudioNode::IsBusy(const CAuAudioNode* node) {
    const AuActivityRecord* activity = node->m_pActivity;
    return activity != nullptr && (activity->playCount != 0 || activity->activityCount != 0);
}

AURESULT CAuAudioNode::PlayToEnd(AuGameObjectID gameObject, AuUniqueID nodeId,
                                 AuPlayingID playingID) {
    AURESULT result = PlayInstancesToEnd(gameObject, nodeId, playingID);
    // Unlike Act, this stops at the first failure and returns it, leaving the remaining children
    // untouched. Idle children are visited too.
    for (uint32_t i = 0; i < ChildCount() && result == AU_Success; ++i) {
        result = ChildAt(i)->PlayToEnd(gameObject, nodeId, playingID);
    }
    return result;
}

// The starting node tells its instances whether it is busy or not; only the children are filtered.
void CAuAudioNode::ObjectModifierNotification(float ratio, AuGameObjectID gameObject,
                                              const AuModifierKey& key, bool perObject) {
    ModifyInstances(ratio, gameObject, key, perObject);
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        CAuAudioNode* child = ChildAt(i);
        if (IsBusy(child)) child->ObjectModifierNotification(ratio, gameObject, key, perObject);
    }
}

void CAuAudioNode::GlobalModifierNotification(float ratio, const AuModifierKey& key) {
    ModifyInstances(ratio, AU_INVALID_GAME_OBJECT, key, false);
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        CAuAudioNode* child = ChildAt(i);
        if (IsBusy(child)) child->GlobalModifierNotification(ratio, key);
    }
}

void CAuAudioNode::PositioningNotification(float value, uint32_t kind, AuGameObjectID gameObject,
                                           const AuArray<AuGameObjectID>* exceptions) {
    PositionInstances(value, kind, gameObject, exceptions);
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        CAuAudioNode* child = ChildAt(i);
        // A child with its own positioning does not follow its parent's, so the walk stops there
        // for everything below it.
        if (IsBusy(child) && !child->HasPositioning()) {
            child->PositioningNotification(value, kind, gameObject, exceptions);
        }
    }
}

void CAuAudioNode::ForEachPlaybackInstance(AuInstanceFunction function, AuGameObjectID gameObject,
                                           void* userData) {
    VisitInstances(function, gameObject, userData);
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        CAuAudioNode* child = ChildAt(i);
        if (IsBusy(child)) child->ForEachPlaybackInstance(function, gameObject, userData);
    }
}

void CAuAudioNode::RecalcNotification() {
    RecalcInstances();
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        CAuAudioNode* child = ChildAt(i);
        if (IsBusy(child)) child->RecalcNotification();
    }
}

void CAuAudioNode::BypassFxNotification(uint32_t bits, uint32_t mask, AuGameObjectID gameObject,
                                        const AuArray<AuGameObjectID>* exceptions) {
    BypassInstances(bits, mask, gameObject, exceptions);
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        CAuAudioNode* child = ChildAt(i);
        // A child with its own effects does not take the parent's bypass, and neither does
        // anything below it.
        if (IsBusy(child) && !child->OverridesParentFx()) {
            child->BypassFxNotification(bits, mask, gameObject, exceptions);
        }
    }
}

void CAuAudioNode::UpdateFxNotification(uint32_t slot) {
    UpdateInstancesFx(slot);
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        CAuAudioNode* child = ChildAt(i);
        if (IsBusy(child)) child->UpdateFxNotification(slot);
    }
}

// Lists each target followed by its subtree. A capacity of 0 asks only for the number of entries,
// so a caller can count first and then call again with a list of that size.
AURESULT AuListTargetObjects(const AuUniqueID* targets, uint32_t targetCount, uint32_t capacity,
                             AuObjectInfo* infos, uint32_t& count) {
    count = 0;
    AURESULT result = capacity == 0 ? AU_PartialSuccess : AU_Success;
    int32_t depth = 0;
    for (uint32_t i = 0; i < targetCount; ++i) {
        if (capacity != 0 && count >= capacity) break;
        CAuAudioNode* node = FindNodeAndAddRef(targets[i]);
        // An id that is not in the index is passed over without an error.
        if (node == nullptr) continue;
        if (capacity != 0) {
            const CAuAudioNode* parent = node->Parent();
            infos[count] = AuObjectInfo{node->ID(), parent != nullptr ? parent->ID() : 0, depth};
        }
        ++count;
        result = node->GetChildren(capacity, infos, count, depth + 1);
        ++depth;
        // Released only after its children are listed, as the reference keeps the node alive
        // during that walk.
        node->Release();
    }
    return result;
}

AURESULT AuListEventObjects(const CAuEvent& event, uint32_t capacity, AuObjectInfo* infos,
                            uint32_t& count) {
    // Only the plain play form lists its target; the top byte is not looked at.
    constexpr uint32_t kPlayTypeWord = 0x4011;
    AuArray<AuUniqueID> targets;
    targets.SetPool(g_DefaultPoolId);
    for (uint32_t i = 0; i < event.NumActions(); ++i) {
        const CAuAction* action = event.ActionAt(i);
        // The mask drops the top byte, so 0x03004011 passes just as 0x00004011 does.
        if ((action->TypeWord() & 0x00FFFFFF) != kPlayTypeWord) continue;
        AuUniqueID* slot = targets.AddLast(4);
        if (slot == nullptr) {
            // Nothing has been listed, so the count must not tell the caller to read any entries.
            count = 0;
            return AU_InsufficientMemory;
        }
        *slot = action->TargetID();
    }
    // An event without plain play actions gives a count of 0.
    return AuListTargetObjects(targets.begin(), targets.Length(), capacity, infos, count);
}

// An index that is gone, a null object and an unknown node are accepted, and nothing happens.
void AuNodeForgetsGameObject(AuUniqueID nodeId, CAuRegisteredObj* object) {
    if (g_pIndex == nullptr || object == nullptr) return;
    CAuAudioNode* node = FindNodeAndAddRef(nodeId);
    if (node == nullptr) return;
    node->ForgetGameObject(object->ID());
    node->Release();
}

AURESULT AuPrepareNode(AuUniqueID id) {
    CAuAudioNode* node = FindNodeAndAddRef(id);
    if (node == nullptr) return AU_Fail;
    AURESULT result = node->PrepareData();
    // On success the reference from the lookup is kept on purpose, so the node cannot go away
    // while it is prepared. On failure it is given back.
    if (result != AU_Success) node->Release();
    return result;
}

// Call once for each successful AuPrepareNode, since each call gives back one kept reference. The
// node must not be touched after the second release.
AURESULT AuUnPrepareNode(AuUniqueID id) {
    CAuAudioNode* node = FindNodeAndAddRef(id);
    if (node == nullptr) return AU_Fail;
    node->UnPrepareData();
    node->Release();
    node->Release();  // the reference the preparation kept
    return AU_Success;
}

// No reference is taken, so the pointer must be replaced or cleared here before the bus goes away.
void AuSetMasterBus(CAuAudioNode* bus) {
    tov::ScopedLock guard(g_pIndex->Lock(AuIdxAudioNode));
    g_pMasterBus = bus;
}

void AuSetDefaultMotionBus(CAuAudioNode* bus) {
    tov::ScopedLock guard(g_pIndex->Lock(AuIdxAudioNode));
    g_pDefaultMotionBus = bus;
}

CAuAudioNode* AuGetDefaultMotionBusAndAddRef() {
    tov::ScopedLock guard(g_pIndex->Lock(AuIdxAudioNode));
    // Counted while the lock is held, so the pointer cannot be replaced between the read and the
    // AddRef. The caller releases a result that is not null.
    if (g_pDefaultMotionBus != nullptr) g_pDefaultMotionBus->AddRef();
    return g_pDefaultMotionBus;
}

// Reads and clears under one lock, so of two callers only one gets the bus. The reference added is
// the caller's to release.
CAuAudioNode* AuTakeDefaultMotionBus() {
    tov::ScopedLock guard(g_pIndex->Lock(AuIdxAudioNode));
    CAuAudioNode* bus = g_pDefaultMotionBus;
    if (bus != nullptr) bus->AddRef();
    g_pDefaultMotionBus = nullptr;
    return bus;
}

bool AuSetDefaultMotionBusIfEmpty(CAuAudioNode* bus) {
    tov::ScopedLock guard(g_pIndex->Lock(AuIdxAudioNode));
    // Test and store share one lock, so when two threads offer a bus only one is told true. The
    // stored bus gets no reference.
    if (g_pDefaultMotionBus != nullptr) return false;
    g_pDefaultMotionBus = bus;
    return true;
}

// Null when no master bus is set; otherwise the caller owes a release.
CAuAudioNode* AuGetMasterBusAndAddRef() {
    tov::ScopedLock guard(g_pIndex->Lock(AuIdxAudioNode));
    if (g_pMasterBus != nullptr) g_pMasterBus->AddRef();
    return g_pMasterBus;
}
