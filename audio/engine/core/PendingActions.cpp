// Pending and paused actions of the audio manager.
#include "audio/engine/core/PendingActions.h"

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/ExternalSources.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/AudioNode.h"

// Holds an event's actions until the buffer tick they are due in, and lets callers stop, pause or
// resume them by node, object, action or playing ID. ScheduleAction takes over a record and either
// runs it at once or queues it in m_pending by launch tick; RunDueActions later takes due records
// off the front. A pause moves records to m_paused, and a resume puts them back with the delay
// they had left. The selecting methods hand a predicate to DropWhere, PauseWhere or ResumeWhere,
// which do the list surgery. A record sits on one list at most, and Drop ends its life by giving
// back what ScheduleAction took.
CAuPendingActions* g_pPendingActions = nullptr;

namespace {

AuActionRunObserver g_actionRunObserver = nullptr;

// The invalid ID acts as a wildcard here. A record that itself has no object matches only that
// wildcard.
bool MatchesObject(const AuPendingAction& record, AuGameObjectID object) {
    return object == AU_INVALID_GAME_OBJECT || object == record.gameObject;
}

bool IsDuckingRelease(const AuPendingAction& record) {
    return record.TypeWord() == AuPendingDuckingReleaseType;
}

// The kind a pause passes over unless told to take every kind.
bool PauseSkips(const AuPendingAction& record, bool allKinds) {
    // Tests bits 12 to 19 of the type word: 0x3011 gives 3 and is passed over, while 0x4011 gives
    // 4 and is paused.
    return !allKinds && ((record.TypeWord() >> 12) & 0xFF) == 3;
}

// Calls `visit` with the node and each ancestor, then with the buses of
// the output-bus chain of the nearest one that has an output bus; stops
// when `visit` answers true.
template <typename Visit>
bool WalkTargetChain(AuUniqueID target, Visit&& visit) {
    // The target is tested by ID alone before any lookup, so a direct match works even without an
    // index or when the target no longer resolves.
    if (visit(target)) return true;
    if (g_pIndex == nullptr) return false;
    auto* node = static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, target));
    if (node == nullptr) return false;
    bool found = false;
    CAuAudioNode* withBus = nullptr;
    for (CAuAudioNode* walk = node; walk != nullptr && !found; walk = walk->Parent()) {
        if (walk != node && visit(walk->ID())) found = true;
        // Keeps the first bus owner met on the way up, so a node's own output bus wins over one
        // set on its parent. The buses are walked only after all ancestors have failed to match.
        if (withBus == nullptr && walk->OutputBus() != nullptr) withBus = walk;
    }
    if (!found && withBus != nullptr) {
        for (CAuAudioNode* bus = withBus->OutputBus(); bus != nullptr && !found;
             bus = bus->Parent()) {
            found = visit(bus->ID());
        }
    }
    // Gives back the reference GetPtrAndAddRef took. Both walks must end before this, and no path
    // may return between the lookup and here.
    node->Release();
    return found;
}

}  // namespace

void AuSetActionRunObserver(AuActionRunObserver observer) {
    g_actionRunObserver = observer;
}

// ---------------------------------------------------------------- [SECTION] Records

AuPendingAction* AuPendingAction::Create(CAuAction* action, AuGameObjectID gameObject,
                                         AuPlayingID playingId, const uint32_t playParams[3],
                                         AuExternalSourceArray* sources) {
    // The constructor of AuPendingAction is protected, so AuNew is given a local derived type that
    // it can construct.
    struct Made : AuPendingAction {};
    AuPendingAction* record = AuNew<Made>(g_DefaultPoolId);
    if (record == nullptr) return nullptr;
    // No reference is taken yet: ScheduleAction adds it and Drop releases it. A record destroyed
    // without being scheduled therefore leaves the action's count alone.
    record->action = action;
    record->gameObject = gameObject;
    record->playingId = playingId;
    if (playParams != nullptr) {
        for (uint32_t i = 0; i < 3; ++i) record->playParams[i] = playParams[i];
    }
    if (sources != nullptr) {
        sources->AddRef();
        record->externalSources = sources;
    }
    if (gameObject != AU_INVALID_GAME_OBJECT && g_pRegistryMgr != nullptr) {
        record->registeredObject = g_pRegistryMgr->GetObjAndAddref(gameObject);
    }
    return record;
}

void AuPendingAction::Destroy(AuPendingAction* record) {
    AuDelete(g_DefaultPoolId, record);
}

AuPendingAction::~AuPendingAction() {
    if (registeredObject != nullptr) registeredObject->Release();
    if (externalSources != nullptr) externalSources->Release();
}

uint32_t AuPendingAction::TypeWord() const {
    // Drops the top byte so the result compares directly with the AuPending...Type constants:
    // 0x01004011 becomes 0x4011.
    return action->TypeWord() & 0x00FFFFFF;
}

AuUniqueID AuPendingAction::TargetID() const {
    return action->TargetID();
}

IAuPlayAndContinue* AuPendingAction::PlayAndContinue() const {
    // The type word decides first, so callers can use a null result as the test for "not a
    // play-and-continue action".
    return TypeWord() == AuPendingPlayAndContinueType ? action->AsPlayAndContinue() : nullptr;
}

void AuPendingAction::PlaybackNotification(uint32_t code, bool flag) {
    IAuPlayAndContinue* continuation = PlayAndContinue();
    // A notification with a false flag changes nothing, nor does one for another action type or
    // one that arrives while no manager exists.
    if (continuation == nullptr || !flag || g_pPendingActions == nullptr) return;
    switch (code) {
        case AuPendingNotify_PlayDone:
        case AuPendingNotify_StopDone:
            continuation->ClearFlag(0);
            // Must stay the last step of this case: StopOnePending may destroy this very record
            // and release its action, so the flag is cleared before it.
            if (code == AuPendingNotify_StopDone) g_pPendingActions->StopOnePending(this);
            break;
        case AuPendingNotify_PauseDone:
        case AuPendingNotify_ResumeDone:
            continuation->ClearFlag(1);
            if (code == AuPendingNotify_PauseDone) g_pPendingActions->PauseOnePending(this);
            // PauseOnePending reads this count, so it is reset only afterwards. Its branch for an
            // already paused record adds the count without clearing it and relies on this line. A
            // resume just discards the count.
            continuation->PendingPauseCount() = 0;
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- [SECTION] Lists

CAuPendingActionList::~CAuPendingActionList() {
    Term();
}

AURESULT CAuPendingActionList::Init() {
    auto* reserve = static_cast<Node*>(
        AU::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(Node) * kReserved));
    if (reserve == nullptr) return AU_InsufficientMemory;
    m_reserve = reserve;
    m_free = nullptr;
    // Pushing from the last node down leaves reserve[0] at the head of the free list, so nodes are
    // handed out in address order.
    for (uint32_t i = kReserved; i-- > 0;) {
        reserve[i].next = m_free;
        m_free = &reserve[i];
    }
    return AU_Success;
}

// Every node is removed before the reserve block is freed, because Remove needs m_reserve to tell
// reserve nodes from pool nodes and writes into the former. Records are not touched. A second call
// finds nothing to do.
void CAuPendingActionList::Term() {
    while (m_first != nullptr) Remove(nullptr, m_first);
    if (m_reserve != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, m_reserve);
    m_reserve = nullptr;
    m_free = nullptr;
}

bool CAuPendingActionList::IsReserved(const Node* node) const {
    // Membership is decided by address alone, over the half-open range of kReserved nodes.
    return m_reserve != nullptr && node >= m_reserve && node < m_reserve + kReserved;
}

bool CAuPendingActionList::Insert(uint32_t key, AuPendingAction* record) {
    Node* node = m_free;
    if (node != nullptr) {
        m_free = node->next;
    } else {
        node = static_cast<Node*>(AU::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(Node)));
        // Nothing has been linked at this point, so on failure the list is unchanged and the
        // record still belongs to the caller.
        if (node == nullptr) return false;
        ++m_poolNodes;
    }
    node->key = key;
    node->record = record;
    Node* previous = nullptr;
    Node* walk = m_first;
    // Past every equal key, so records of one tick keep their order; the
    // common case (a later tick) is the list's end.
    if (m_last != nullptr && m_last->key <= key) {
        previous = m_last;
        walk = nullptr;
    } else {
        // With keys 5, 7, 7, 9, a new 7 stops at the 9 and lands after both older 7s; a new 4
        // stops at once with no predecessor and becomes the first node.
        while (walk != nullptr && walk->key <= key) {
            previous = walk;
            walk = walk->next;
        }
    }
    node->next = walk;
    if (previous == nullptr) {
        m_first = node;
    } else {
        previous->next = node;
    }
    // Covers both an append and the first insert into an empty list.
    if (walk == nullptr) m_last = node;
    ++m_count;
    return true;
}

// `previous` must be the true predecessor, since it is not checked. The node's `next` is
// overwritten or its memory freed here, so a caller walking the list has to save `next`
// beforehand.
void CAuPendingActionList::Remove(Node* previous, Node* node) {
    if (previous == nullptr) {
        m_first = node->next;
    } else {
        previous->next = node->next;
    }
    // Removing the only node passes a null `previous`, which leaves m_last null as Insert expects
    // for an empty list.
    if (m_last == node) m_last = previous;
    --m_count;
    if (IsReserved(node)) {
        node->next = m_free;
        m_free = node;
    } else {
        AU::MemoryMgr::Free(g_DefaultPoolId, node);
        --m_poolNodes;
    }
}

// ---------------------------------------------------------------- [SECTION] Manager

CAuPendingActions::~CAuPendingActions() {
    Term();
}

AURESULT CAuPendingActions::Init() {
    AURESULT result = m_pending.Init();
    if (result == AU_Success) result = m_paused.Init();
    // Either both lists are ready or neither is. Term also copes with a list whose Init failed or
    // never ran.
    if (result != AU_Success) {
        m_pending.Term();
        m_paused.Term();
    }
    return result;
}

void CAuPendingActions::Term() {
    // The records go before the lists do: the list's own Term frees nodes only, and would leave
    // action references and pending counts behind.
    DropWhere(m_paused, [](const AuPendingAction&) { return true; });
    DropWhere(m_pending, [](const AuPendingAction&) { return true; });
    m_paused.Term();
    m_pending.Term();
}

// The record may already be destroyed when this returns, either because it ran at once or because
// no node could be had, so callers must not use it afterwards.
void CAuPendingActions::ScheduleAction(AuPendingAction* record) {
    if (record->playingId != 0 && g_pPlayingMgr != nullptr) {
        // Counted before the immediate-run branch too, because Run ends in Drop, which takes the
        // count back on every path.
        g_pPlayingMgr->IncrementPendingCount(record->playingId);
    }
    record->action->AddRef();
    // Negative bank offsets can draw a delay below 0: it runs at once.
    int32_t drawn = record->action->GetDelay();
    uint32_t delay = drawn > 0 ? static_cast<uint32_t>(drawn) : 0u;
    // A buffer is 256 samples. At tick 50 a delay of 1000 gives 3 buffers and offset 232, so
    // launch tick 53; a delay of 255 gives 0 buffers and runs now at offset 255.
    uint32_t buffers = delay / 256;
    record->launchTick = m_bufferTick + buffers;
    record->sampleOffset = delay % 256;
    if (buffers == 0) {
        Run(record, false);
        return;
    }
    // Without a node the action is dropped and never runs.
    if (!m_pending.Insert(record->launchTick, record)) Drop(record);
}

// Starts again from First() each round, because an executed action may itself add, stop or pause
// pending records and so invalidate a saved node. The sorted order lets the loop end at the first
// key past the current tick, and overdue records still run.
void CAuPendingActions::RunDueActions() {
    for (CAuPendingActionList::Node* first = m_pending.First();
         first != nullptr && first->key <= m_bufferTick; first = m_pending.First()) {
        AuPendingAction* record = first->record;
        // Unlinked before it runs, so a stop issued by the action itself cannot find this record
        // and drop it a second time.
        m_pending.Remove(nullptr, first);
        Run(record, true);
    }
}

// Consumes the record, which must be on neither list. The context borrows the record's pointers
// without taking references, so they hold only until Drop below. The result of Execute is ignored,
// and a failed action is dropped like any other.
void CAuPendingActions::Run(AuPendingAction* record, bool fromList) {
    AuActionContext context;
    context.gameObject = record->gameObject;
    context.playingID = record->playingId;
    for (uint32_t i = 0; i < 3; ++i) context.playParams[i] = record->playParams[i];
    context.sampleOffset = record->sampleOffset;
    context.externalSources = record->externalSources;
    context.record = record;
    if (g_actionRunObserver != nullptr) g_actionRunObserver(*record, m_bufferTick);
    (void)record->action->Execute(context);
    // Only actions that waited in the list advance the sequence; one run straight from
    // ScheduleAction does not.
    if (fromList) ++g_commandSequence;
    Drop(record);
}

// Undoes ScheduleAction's count and action reference, then destroys the record, which releases its
// object and sources. The record must be unlinked first, or a list would keep a dangling pointer.
void CAuPendingActions::Drop(AuPendingAction* record) {
    if (record->playingId != 0 && g_pPlayingMgr != nullptr) {
        g_pPlayingMgr->DecrementPendingCount(record->playingId);
    }
    record->action->Release();
    AuPendingAction::Destroy(record);
}

// Saves `next` before removal and moves `previous` only past kept nodes, so it stays the true
// predecessor. Calls `select` once for each record, which matters for predicates that have
// effects.
template <typename Select>
void CAuPendingActions::DropWhere(CAuPendingActionList& list, Select&& select) {
    CAuPendingActionList::Node* previous = nullptr;
    CAuPendingActionList::Node* node = list.First();
    while (node != nullptr) {
        CAuPendingActionList::Node* next = node->next;
        AuPendingAction* record = node->record;
        if (select(*record)) {
            list.Remove(previous, node);
            Drop(record);
        } else {
            previous = node;
        }
        node = next;
    }
}

// Searches by pointer, since Remove needs the predecessor. The record stays alive and passes to
// the caller; false means it is not on this list.
bool CAuPendingActions::Unlink(CAuPendingActionList& list, AuPendingAction* record) {
    CAuPendingActionList::Node* previous = nullptr;
    for (CAuPendingActionList::Node* node = list.First(); node != nullptr; node = node->next) {
        if (node->record == record) {
            list.Remove(previous, node);
            return true;
        }
        previous = node;
    }
    return false;
}

// launchTick is left as it was, because MoveToPending needs it together with pauseTick to work out
// the remaining delay. If no node can be had, the record is destroyed.
void CAuPendingActions::MoveToPaused(AuPendingAction* record, uint32_t pauseCount) {
    record->pauseTick = m_bufferTick;
    record->pauseCount = pauseCount;
    if (!m_paused.Insert(record->TargetID(), record)) Drop(record);
}

void CAuPendingActions::MoveToPending(AuPendingAction* record) {
    // Shifts the launch by the time spent paused: due at 120, paused at 100 and resumed at 500
    // gives 520. The sample offset is unchanged.
    record->launchTick = m_bufferTick + (record->launchTick - record->pauseTick);
    if (!m_pending.Insert(record->launchTick, record)) Drop(record);
}

template <typename Select>
void CAuPendingActions::PauseWhere(Select&& select) {
    // Records already paused are counted before new ones arrive. In the other order a record moved
    // by this same call would count as paused twice and need two resumes.
    for (CAuPendingActionList::Node* node = m_paused.First(); node != nullptr; node = node->next) {
        if (select(*node->record)) ++node->record->pauseCount;
    }
    // Moved records go to the other list, so the walk collects them first
    // by unlinking as it goes.
    CAuPendingActionList::Node* previous = nullptr;
    CAuPendingActionList::Node* node = m_pending.First();
    while (node != nullptr) {
        CAuPendingActionList::Node* next = node->next;
        AuPendingAction* record = node->record;
        if (select(*record)) {
            m_pending.Remove(previous, node);
            MoveToPaused(record, 0);
        } else {
            previous = node;
        }
        node = next;
    }
}

// A resume normally takes back one pause. A record paused three times has a count of 2, so two
// resumes lower it to 0 and the third moves it back to pending. `force` moves it at once whatever
// the count.
template <typename Select>
void CAuPendingActions::ResumeWhere(bool force, Select&& select) {
    CAuPendingActionList::Node* previous = nullptr;
    CAuPendingActionList::Node* node = m_paused.First();
    while (node != nullptr) {
        CAuPendingActionList::Node* next = node->next;
        AuPendingAction* record = node->record;
        if (!select(*record)) {
            previous = node;
        } else if (force || record->pauseCount == 0) {
            m_paused.Remove(previous, node);
            MoveToPending(record);
        } else {
            --record->pauseCount;
            previous = node;
        }
        node = next;
    }
}

// Ducking releases are kept, so a stop does not cancel them. The cheap tests come first because
// IsNodeOrAncestor may look up and walk the node tree.
void CAuPendingActions::StopPendingActions(AuUniqueID node, AuGameObjectID object) {
    auto select = [&](const AuPendingAction& record) {
        return !IsDuckingRelease(record) && MatchesObject(record, object) &&
               IsNodeOrAncestor(node, record.TargetID());
    };
    DropWhere(m_pending, select);
    DropWhere(m_paused, select);
}

void CAuPendingActions::StopPendingPlayActions(AuUniqueID node, AuGameObjectID object) {
    // BelongsTo is more than a test: the action may move on to another child and answer false to
    // stay. Ask it once per record.
    auto continuing = [&](const AuPendingAction& record) {
        IAuPlayAndContinue* continuation = record.PlayAndContinue();
        return continuation != nullptr && continuation->BelongsTo(node, object);
    };
    DropWhere(m_pending, [&](const AuPendingAction& record) {
        if (record.TypeWord() == AuPendingPlayType) {
            return MatchesObject(record, object) && IsNodeOrAncestor(node, record.TargetID());
        }
        return continuing(record);
    });
    // Among paused records only play-and-continue ones are considered here; a paused plain play
    // action stays.
    DropWhere(m_paused, continuing);
}

// Also raises the count of matching records that are already paused, so each pause needs its own
// resume unless that resume is forced.
void CAuPendingActions::PausePendingActions(AuUniqueID node, AuGameObjectID object,
                                            bool allKinds) {
    PauseWhere([&](const AuPendingAction& record) {
        return !IsDuckingRelease(record) && !PauseSkips(record, allKinds) &&
               MatchesObject(record, object) && IsNodeOrAncestor(node, record.TargetID());
    });
}

void CAuPendingActions::ResumePausedActions(AuUniqueID node, AuGameObjectID object, bool force) {
    ResumeWhere(force, [&](const AuPendingAction& record) {
        return MatchesObject(record, object) && IsNodeOrAncestor(node, record.TargetID());
    });
    // Must follow ResumeWhere: records it has just moved back are in m_pending by now, so their
    // continuations are told as well. Those still held by a pause count are not.
    ResumePlayAndContinue(node, object);
}

// The loop reads `walk->next` after the call, so ResumeContinuation must not take this record off
// the pending list.
void CAuPendingActions::ResumePlayAndContinue(AuUniqueID node, AuGameObjectID object) {
    for (CAuPendingActionList::Node* walk = m_pending.First(); walk != nullptr;
         walk = walk->next) {
        AuPendingAction& record = *walk->record;
        IAuPlayAndContinue* continuation = record.PlayAndContinue();
        if (continuation != nullptr && MatchesObject(record, object) &&
            IsNodeOrAncestor(node, record.TargetID())) {
            continuation->ResumeContinuation();
        }
    }
}

// Matches the action's own ID, not its target, and makes no exception for ducking releases.
void CAuPendingActions::StopPendingActionsOfAction(AuUniqueID action) {
    auto select = [&](const AuPendingAction& record) { return record.action->ID() == action; };
    DropWhere(m_pending, select);
    DropWhere(m_paused, select);
}

void CAuPendingActions::PausePendingActionsOfAction(AuUniqueID action) {
    PauseWhere([&](const AuPendingAction& record) { return record.action->ID() == action; });
}

void CAuPendingActions::ResumePendingActionsOfAction(AuUniqueID action) {
    ResumeWhere(false,
                [&](const AuPendingAction& record) { return record.action->ID() == action; });
}

// Ducking releases of this playing ID go too, although the matching pause leaves them running. An
// ID of 0 would select the engine's own records.
void CAuPendingActions::StopPendingActionsOfPlayingId(AuPlayingID playingId) {
    auto select = [&](const AuPendingAction& record) { return record.playingId == playingId; };
    DropWhere(m_pending, select);
    DropWhere(m_paused, select);
}

void CAuPendingActions::PausePendingActionsOfPlayingId(AuPlayingID playingId) {
    PauseWhere([&](const AuPendingAction& record) {
        return record.playingId == playingId && !IsDuckingRelease(record);
    });
}

void CAuPendingActions::ResumePausedActionsOfPlayingId(AuPlayingID playingId) {
    ResumeWhere(false,
                [&](const AuPendingAction& record) { return record.playingId == playingId; });
}

// Works on the pending list alone and for any object; node 0 drops everything there but ducking
// releases.
void CAuPendingActions::StopPendingActionsOfNode(AuUniqueID node) {
    DropWhere(m_pending, [&](const AuPendingAction& record) {
        return !IsDuckingRelease(record) && IsNodeOrAncestor(node, record.TargetID());
    });
}

// The counterpart for the paused list. It has no ducking exception, so a release paused through
// its action's ID is dropped here.
void CAuPendingActions::StopPausedActionsOfNode(AuUniqueID node) {
    DropWhere(m_paused, [&](const AuPendingAction& record) {
        return IsNodeOrAncestor(node, record.TargetID());
    });
}

// An exception covers everything below it: listing a parent node or a bus also spares the targets
// that reach it. With an empty list nothing is spared.
void CAuPendingActions::PausePendingActionsExcept(AuGameObjectID object, const AuUniqueID* list,
                                                  uint32_t count, bool allKinds) {
    PauseWhere([&](const AuPendingAction& record) {
        return !IsDuckingRelease(record) && !PauseSkips(record, allKinds) &&
               MatchesObject(record, object) && !IsExcepted(record.TargetID(), list, count);
    });
}

void CAuPendingActions::StopPendingActionsExcept(AuGameObjectID object, const AuUniqueID* list,
                                                 uint32_t count) {
    auto select = [&](const AuPendingAction& record) {
        return !IsDuckingRelease(record) && MatchesObject(record, object) &&
               !IsExcepted(record.TargetID(), list, count);
    };
    DropWhere(m_pending, select);
    DropWhere(m_paused, select);
}

// Follows the order of ResumePausedActions: records return to pending first, then the
// continuations found there are told.
void CAuPendingActions::ResumePausedActionsExcept(AuGameObjectID object, const AuUniqueID* list,
                                                  uint32_t count, bool force) {
    ResumeWhere(force, [&](const AuPendingAction& record) {
        return MatchesObject(record, object) && !IsExcepted(record.TargetID(), list, count);
    });
    ResumePlayAndContinueExcept(object, list, count);
}

void CAuPendingActions::ResumePlayAndContinueExcept(AuGameObjectID object, const AuUniqueID* list,
                                                    uint32_t count) {
    for (CAuPendingActionList::Node* walk = m_pending.First(); walk != nullptr;
         walk = walk->next) {
        AuPendingAction& record = *walk->record;
        IAuPlayAndContinue* continuation = record.PlayAndContinue();
        if (continuation != nullptr && MatchesObject(record, object) &&
            !IsExcepted(record.TargetID(), list, count)) {
            continuation->ResumeContinuation();
        }
    }
}

// Pauses a single record on behalf of its continuation. A record on neither list, such as one
// being run, is left alone.
void CAuPendingActions::PauseOnePending(AuPendingAction* record) {
    IAuPlayAndContinue* continuation = record->PlayAndContinue();
    if (Unlink(m_pending, record)) {
        uint32_t count = 0;
        if (continuation != nullptr) {
            uint32_t& pending = continuation->PendingPauseCount();
            // The move itself stands for one pause, so only the rest are extra: 3 received pauses
            // give a count of 2, while 0 or 1 give 0.
            count = pending > 0 ? pending - 1 : 0;
            pending = 0;
        }
        MoveToPaused(record, count);
        return;
    }
    for (CAuPendingActionList::Node* node = m_paused.First(); node != nullptr; node = node->next) {
        if (node->record != record) continue;
        // Already paused, so no move absorbs a pause and the full number is added. A record
        // without a continuation counts as one more pause.
        record->pauseCount += continuation != nullptr ? continuation->PendingPauseCount() : 1;
        return;
    }
}

// The second list is searched only if the first had no match. A record that is running is on
// neither, so nothing happens and Run drops it itself.
void CAuPendingActions::StopOnePending(AuPendingAction* record) {
    if (Unlink(m_pending, record) || Unlink(m_paused, record)) Drop(record);
}

// Paused records are told as well as pending ones, since their continuations live on and may
// resume later.
void CAuPendingActions::ForgetPlaybackInstance(CAuPlaybackInstance* instance) {
    for (const CAuPendingActionList* list : {&m_pending, &m_paused}) {
        for (CAuPendingActionList::Node* node = list->First(); node != nullptr;
             node = node->next) {
            IAuPlayAndContinue* continuation = node->record->PlayAndContinue();
            if (continuation != nullptr) continuation->ForgetPlaybackInstance(instance);
        }
    }
}

// Node 0 matches any target without a lookup, even one that is not in the index.
bool CAuPendingActions::IsNodeOrAncestor(AuUniqueID node, AuUniqueID target) {
    if (node == 0) return true;
    return WalkTargetChain(target, [node](AuUniqueID id) { return id == node; });
}

bool CAuPendingActions::IsExcepted(AuUniqueID target, const AuUniqueID* list, uint32_t count) {
    // No exceptions means nothing is spared, so the "Except" methods then act on every target.
    if (list == nullptr || count == 0) return false;
    return WalkTargetChain(target, [list, count](AuUniqueID id) {
        for (uint32_t i = 0; i < count; ++i) {
            if (list[i] == id) return true;
        }
        return false;
    });
}
