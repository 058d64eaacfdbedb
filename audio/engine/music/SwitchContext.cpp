// The music switch context, the empty context and transition scheduling.
//
// Index:
//   [SECTION] helpers
//   [SECTION] empty context
//   [SECTION] life: creation, initialisation, stop
//   [SECTION] value changes
//   [SECTION] scheduling: waiting records, candidates, rules, points
//   [SECTION] records: creation, cancelling
//   [SECTION] frame
//   [SECTION] the music switch's context
#include "audio/engine/music/SwitchContext.h"

#include <algorithm>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/music/MusicInstance.h"
#include "audio/engine/music/MusicMeter.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/MusicRenderer.h"
#include "audio/engine/music/PlaylistContext.h"
#include "audio/engine/music/SegmentContext.h"
#include "tov/Assert/Assert.h"

//===-- [SECTION] helpers --------------------------------------------------===//

namespace {

// Carries music from one child to another when a switch or state value changes. The list of
// transition records is kept in time order: the current one's destination is what plays, and those
// after it wait. A change creates a child context, looks along the source chain for a sync point
// that suits the transition rule, and enters a record in both the list and that chain. Process
// then counts down each record's delay, plays the destination, stops the source and makes the
// record current at its point. Contexts hold a reference to themselves until they stop, and calls
// that may stop one are bracketed by a further reference.
constexpr int64_t kSwitchFrame = CAuMusicRenderer::kFrameSamples;
// A started record's delay stops moving here, so it never wraps.
constexpr int32_t kSwitchDelayFloor = -2147483391;
// The same-time entry searches again at most this often for a later point.
constexpr uint32_t kMaxSameTimeSearches = 64;
// Source items a scheduling tries in all: a playlist that repeats forever
// offers endless items, and even the default rule finds no exit cue in one
// whose next segment always comes before it.
constexpr uint32_t kMaxSourceCandidates = 2 * kMaxTransitionRuleLookups;

// Null stands for silence as well as for a missing item, and the rule lookup is given that null as
// it is.
const CAuMusicNode* ItemSegment(const CAuChainItem* item) {
    if (item == nullptr || item->SegmentCtx() == nullptr) return nullptr;
    return &item->SegmentCtx()->Segment();
}

// Only switch contexts play switch nodes.
CAuMusicSwitchCtx* AsSwitchCtx(CAuMusicCtx* ctx) {
    const CAuAudioNode* node = ctx != nullptr ? ctx->GetNode() : nullptr;
    if (node == nullptr || node->NodeType() != AuNodeMusicSwitch) return nullptr;
    return static_cast<CAuMusicSwitchCtx*>(ctx);
}

// The item after `item` in its chain (records passed by), generating one
// past the end; its anchor from now follows the chain's timing: from the
// previous anchor until that one has come, from now after.
bool NextInChain(CAuMusicChain& chain, CAuChainItem*& item, int32_t& anchorNow) {
    // The caller's item and anchor change only when a next item is found, so a failed call leaves
    // them usable.
    CAuChainNode* node = item->Next();
    while (node != nullptr && !node->IsActive()) node = node->Next();
    CAuChainItem* next = nullptr;
    if (node != nullptr) {
        next = static_cast<CAuChainItem*>(node);
    } else {
        int32_t delay = 0;
        next = chain.GenerateNext(delay);
    }
    if (next == nullptr) return false;
    // With the item at delay 1000, also its anchor from now, and a next delay of 4800, the next
    // anchor is 5800. With the item at -200 the next delay already counts from now, so the anchor
    // is 4800.
    anchorNow =
        item->Delay() < 0 ? next->Delay() : AuMusicSaturate(int64_t{anchorNow} + next->Delay());
    item = next;
    return true;
}

}  // namespace

//===-- [SECTION] empty context --------------------------------------------===//

CAuEmptyMusicCtx* CAuEmptyMusicCtx::Create(CAuMusicCtx* parent) {
    auto* ctx = AuNew<CAuEmptyMusicCtx>(g_DefaultPoolId);
    if (ctx == nullptr) return nullptr;
    ctx->AddRef();  // the caller's
    CAuChainItem* item = nullptr;
    // On failure the caller's reference is the only one taken here, so a single Release undoes it.
    // The reference to itself is added after everything that can fail.
    if (ctx->CAuMusicCtx::Init(parent) != AU_Success ||
        (item = ctx->m_chain.AppendItem(0, nullptr)) == nullptr) {
        ctx->Release();
        return nullptr;
    }
    ctx->m_chain.SetCurrent(item);
    ctx->AddRef();  // its own, until it stops
    ctx->m_holdsItself = true;
    return ctx;
}

CAuEmptyMusicCtx::~CAuEmptyMusicCtx() {
    m_chain.Clear();
}

void CAuEmptyMusicCtx::OnStopped(int32_t frameOffset) {
    // Giving up the context's own reference may leave no other, so this one keeps the object alive
    // to the end of the function.
    AddRef();
    CAuMusicCtx::OnStopped(frameOffset);
    m_chain.Clear();
    // The flag lets the context's own reference go once, even if the context is told again that it
    // stopped.
    if (m_holdsItself) {
        m_holdsItself = false;
        Release();
    }
    Release();
}

//===-- [SECTION] life: creation, initialisation, stop ---------------------===//

CAuMusicSwitchCtx* CAuMusicSwitchCtx::Create(CAuMusicSwitch& node) {
    return AuNew<CAuMusicSwitchCtx>(g_DefaultPoolId, node);
}

CAuMusicSwitchCtx::CAuMusicSwitchCtx(CAuMusicSwitch& node)
    : m_pNode(&node), m_groupType(node.GroupType()), m_groupId(node.GroupId()) {
    m_pNode->AddRef();
    m_transitions.SetPool(g_DefaultPoolId);
}

CAuMusicSwitchCtx::~CAuMusicSwitchCtx() {
    Unsubscribe();
    for (CAuSwitchTransition* record : m_transitions) {
        // A source chain may hold a reference to the record too and so outlive this list; the
        // record must no longer count as listed.
        record->inList = false;
        record->Release();
    }
    m_transitions.Term();
    if (m_pGameObject != nullptr) m_pGameObject->Release();
    m_pNode->Release();
}

CAuAudioNode* CAuMusicSwitchCtx::GetNode() const {
    return m_pNode;
}

bool CAuMusicSwitchCtx::Subscribe() {
    // Group 0 has no value to follow. That is a success with m_subscribed left false, so
    // Unsubscribe has nothing to undo.
    if (m_groupId == 0) return true;
    if (m_groupType == AuGroupType_Switch) {
        m_subscribed =
            g_pRTPCMgr != nullptr && g_pRTPCMgr->SubscribeSwitch(this, m_groupId) == AU_Success;
    } else {
        m_subscribed = g_pStateMgr != nullptr &&
                       g_pStateMgr->RegisterStateListener(this, m_groupId) == AU_Success;
    }
    return m_subscribed;
}

void CAuMusicSwitchCtx::Unsubscribe() {
    // Both OnStopped and the destructor come here; the flag makes the second call do nothing.
    if (!m_subscribed) return;
    m_subscribed = false;
    if (m_groupType == AuGroupType_Switch) {
        if (g_pRTPCMgr != nullptr) g_pRTPCMgr->UnsubscribeSwitch(this);
    } else if (g_pStateMgr != nullptr) {
        g_pStateMgr->UnregisterStateListener(this);
    }
}

// A switch is read for this context's game object, so Init sets m_gameObject before calling this;
// a state is read by group alone.
AuUniqueID CAuMusicSwitchCtx::ReadValue() const {
    if (m_groupId == 0) return 0;
    if (m_groupType == AuGroupType_Switch) {
        return g_pRTPCMgr != nullptr ? g_pRTPCMgr->GetSwitch(m_groupId, m_gameObject) : 0;
    }
    return g_pStateMgr != nullptr ? g_pStateMgr->GetState(m_groupId) : 0;
}

AURESULT CAuMusicSwitchCtx::Init(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                                 const AuMusicUserParams& params, CAuChainItem*& firstItem) {
    firstItem = nullptr;
    if (CAuChainCtx::Init(parent, gameObject, params) != AU_Success) return AU_Fail;
    // The reference and m_initialised go together: OnStopped gives the reference back only while
    // the flag is set. Both are set ahead of the steps that can fail, so a stop after a failed
    // start still returns it.
    AddRef();  // released when the context stops
    m_initialised = true;
    m_params = params;
    m_pGameObject = gameObject;
    if (m_pGameObject != nullptr) {
        m_pGameObject->AddRef();
        m_gameObject = m_pGameObject->ID();
    }
    if (!Subscribe() || !m_transitions.Reserve(8)) return AU_Fail;
    m_value = ReadValue();

    if (IsTopLevel()) {
        // The first child comes in through a transition from silence.
        CAuEmptyMusicCtx* silence = CAuEmptyMusicCtx::Create(this);
        if (silence == nullptr) return AU_Fail;
        // Silence has to be the current record before SwitchChange runs, since ScheduleTransition
        // refuses to work without a current record to leave from.
        CAuSwitchTransition* record = AddStartedRecord(silence);
        CAuChainItem* silentItem = silence->GetChain()->Current();
        silence->Release();  // the record holds it, and it holds itself
        if (record == nullptr) return AU_Fail;
        firstItem = SwitchChange(m_value);
        // No new item means that silence goes on, either because the value has no child to change
        // to or because nothing could be scheduled.
        if (firstItem == nullptr) firstItem = silentItem;
        return AU_Success;
    }
    // A nested switch makes no transition of its own at the start: its first child's item is
    // handed up so that the parent can place it in time.
    CAuChainItem* first = nullptr;
    CAuChainCtx* child = CreateChildContext(m_value, first);
    if (child == nullptr) return AU_Fail;
    CAuSwitchTransition* record = AddStartedRecord(child);
    if (record != nullptr) record->playPending = true;  // OnPlayed plays it
    child->Release();
    if (record == nullptr) return AU_Fail;
    firstItem = first;
    return AU_Success;
}

// Either way out hands the caller one reference: it is added for a child here, while the silent
// context comes with one from Create. Null is returned only when even silence could not be made.
CAuChainCtx* CAuMusicSwitchCtx::CreateChildContext(AuUniqueID value, CAuChainItem*& first) {
    first = nullptr;
    AuUniqueID nodeId = 0;
    CAuMusicNode* node =
        m_pNode->GetSwitchNode(value, nodeId) == AU_Success ? AuFindMusicNode(nodeId) : nullptr;
    if (node != nullptr) {
        CAuChainCtx* ctx = node->CreateContext(this, m_pGameObject, m_params, first);
        node->Release();
        if (ctx != nullptr) {
            ctx->AddRef();  // the caller's
            return ctx;
        }
        // A child that cannot play leaves silence.
        first = nullptr;
    }
    CAuEmptyMusicCtx* silence = CAuEmptyMusicCtx::Create(this);
    if (silence == nullptr) return nullptr;
    first = silence->GetChain()->Current();
    return silence;  // the caller's reference
}

CAuSwitchTransition* CAuMusicSwitchCtx::ListNewRecord() {
    CAuSwitchTransition* record = CAuSwitchTransition::Create(*this);
    if (record == nullptr) return nullptr;
    // The list takes over the reference that came with the new record. If there is no room, the
    // record is marked unlisted before that reference is dropped.
    CAuSwitchTransition** slot = m_transitions.AddLast(8);
    if (slot == nullptr) {
        record->inList = false;
        record->Release();
        return nullptr;
    }
    *slot = record;
    return record;
}

CAuSwitchTransition* CAuMusicSwitchCtx::AddStartedRecord(CAuChainCtx* dest) {
    CAuSwitchTransition* record = ListNewRecord();
    if (record == nullptr) return nullptr;
    // A negative delay marks a transition whose point has passed, so Process gives this
    // destination whole frames from the start.
    record->delay = -1;
    dest->AddRef();
    record->destCtx = dest;
    m_pCurrent = record;
    return record;
}

void CAuMusicSwitchCtx::OnPlayed(int32_t frameOffset) {
    CAuMusicCtx::OnPlayed(frameOffset);
    // Applies to the first child of a nested switch, whose record has already started. Process
    // issues a pending play only for a delay of 0 or more, so that child would otherwise stay
    // unplayed.
    if (m_pCurrent == nullptr || !m_pCurrent->playPending || m_pCurrent->delay >= 0) return;
    m_pCurrent->playPending = false;
    if (CAuChainCtx* dest = m_pCurrent->destCtx; dest != nullptr) {
        dest->AddRef();
        (void)dest->Play(AuMusicFade{}, frameOffset);
        dest->Release();
    }
}

void CAuMusicSwitchCtx::OnStopped(int32_t frameOffset) {
    AddRef();
    // Unsubscribing comes first, so that no value change can schedule new records while the list
    // is being emptied.
    Unsubscribe();
    CAuMusicCtx::OnStopped(frameOffset);
    // The records go; a destination that never played is stopped with them.
    while (m_transitions.Length() != 0) {
        CAuSwitchTransition* record = m_transitions[m_transitions.Length() - 1];
        // The record leaves the list before its destination is dropped, so anything that call sets
        // off finds a consistent list. Length is read afresh on each turn.
        m_transitions.RemoveAt(m_transitions.Length() - 1);
        record->inList = false;
        record->DropDestination();
        record->Release();
    }
    m_pCurrent = nullptr;
    if (m_initialised) {
        m_initialised = false;
        Release();
    }
    Release();
}

void CAuMusicSwitchCtx::CommitPlanning() {
    for (CAuSwitchTransition* record : m_transitions) {
        if (record->destCtx != nullptr) record->destCtx->CommitPlanning();
    }
}

// Stands in for the playing child's chain, so an enclosing switch can search through this context
// as if it were that child. It is null when no record is current.
CAuMusicChain* CAuMusicSwitchCtx::GetChain() {
    if (m_pCurrent == nullptr || m_pCurrent->destCtx == nullptr) return nullptr;
    return m_pCurrent->destCtx->GetChain();
}

AURESULT CAuMusicSwitchCtx::GetSegmentInfo(AuSegmentInfo& out) {
    if (m_pCurrent == nullptr || m_pCurrent->destCtx == nullptr) return AU_Fail;
    return m_pCurrent->destCtx->GetSegmentInfo(out);
}

//===-- [SECTION] value changes --------------------------------------------===//

bool CAuMusicSwitchCtx::HasWaitingTransition() const {
    const uint32_t count = m_transitions.Length();
    // Waiting records stand behind the current one, so the last entry tells. If no record is
    // current, whatever is listed counts as waiting.
    return count != 0 && m_transitions[count - 1] != m_pCurrent;
}

// While an outer switch has a transition waiting, this context may be on its way out or not yet
// in. Changes are put off until that wait is over.
bool CAuMusicSwitchCtx::EnclosingSwitchWaits() const {
    for (CAuMusicCtx* up = ParentCtx(); up != nullptr; up = up->ParentCtx()) {
        if (CAuMusicSwitchCtx* enclosing = AsSwitchCtx(up);
            enclosing != nullptr && enclosing->HasWaitingTransition()) {
            return true;
        }
    }
    return false;
}

void CAuMusicSwitchCtx::OnSwitchChange(AuUniqueID value, AuGameObjectID gameObject) {
    if (value == m_value || !m_initialised) return;
    // Switch values belong to a game object, so those of others are ignored; a state applies to
    // all.
    if (m_groupType == AuGroupType_Switch && gameObject != m_gameObject) return;
    AddRef();
    if (EnclosingSwitchWaits()) {
        m_pendingSwitch = value;
    } else {
        (void)SwitchChange(value);
    }
    // Stored for a postponed change as well, so a repeated notice of the same value is ignored
    // while the first one waits.
    m_value = value;
    Release();
}

void CAuMusicSwitchCtx::ApplyPendingChange() {
    // Another enclosing switch may still be waiting; the pending value is then kept for a later
    // call.
    if (EnclosingSwitchWaits()) return;
    AddRef();
    if (m_pendingSwitch != 0) {
        (void)SwitchChange(m_pendingSwitch);
    } else {
        ApplyChildrenPendingChanges();
    }
    Release();
}

void CAuMusicSwitchCtx::ApplyChildrenPendingChanges() {
    // Children treat this context as an enclosing switch, so they could not act while it has a
    // transition waiting.
    if (HasWaitingTransition() || EnclosingSwitchWaits()) return;
    // Goes by index and reads the length each time, because applying a change can alter records
    // and contexts on the way.
    for (uint32_t i = 0; i < m_transitions.Length(); ++i) {
        CAuChainCtx* dest = m_transitions[i]->destCtx;
        if (dest != nullptr && dest->IsPlaying()) dest->ApplyPendingChange();
    }
}

// Gives the first item of the newly scheduled destination, or null when nothing new is coming. The
// pending value is cleared first, as this change replaces it.
CAuChainItem* CAuMusicSwitchCtx::SwitchChange(AuUniqueID value) {
    m_pendingSwitch = 0;
    CAuChainItem* first = nullptr;
    if (m_pNode->ContinuePlayback() && m_transitions.Length() != 0) {
        // The same child (or silence again) goes on untouched.
        AuUniqueID nodeId = 0;
        CAuMusicNode* node =
            m_pNode->GetSwitchNode(value, nodeId) == AU_Success ? AuFindMusicNode(nodeId) : nullptr;
        // Compares with the last record, which is where the music will end up, not with what plays
        // now. If A plays, B waits and the value leads to B again, the waiting transition is kept.
        CAuChainCtx* last = m_transitions[m_transitions.Length() - 1]->destCtx;
        const bool same = (last != nullptr ? last->GetNode() : nullptr) == node;
        if (node != nullptr) node->Release();
        if (same) {
            ApplyChildrenPendingChanges();
            return nullptr;
        }
    }
    CAuChainCtx* dest = CreateChildContext(value, first);
    if (dest == nullptr) return nullptr;
    // On success the record holds its own reference to the destination, so the one from
    // CreateChildContext can be released below in both cases.
    if (ScheduleTransition(dest, first)) {
        dest->CommitPlanning();
    } else {
        (void)dest->Stop(AuMusicFade{}, -1);
        // The item belongs to the context just stopped and must not reach the caller.
        first = nullptr;
    }
    dest->Release();
    ApplyChildrenPendingChanges();
    return first;
}

//===-- [SECTION] scheduling: waiting records, candidates, rules, points ---===//

bool CAuMusicSwitchCtx::ScheduleTransition(CAuChainCtx* dest, CAuChainItem*& destFirst) {
    // True means that a record now leads to `dest`. False leaves `dest` to the caller, who stops
    // it, although waiting transitions may have been taken back all the same.
    if (m_pCurrent == nullptr) return false;
    // Step 1: the music that plays now.
    SourceCandidate source;
    source.ctx = m_pCurrent->destCtx;
    source.chain = source.ctx != nullptr ? source.ctx->GetChain() : nullptr;
    source.item = source.chain != nullptr ? source.chain->Current() : nullptr;
    if (source.item == nullptr) return false;
    source.anchorNow = source.item->Delay();

    // Step 2: the transitions still waiting that may be taken back: the run
    // after the last one whose source no longer allows it.
    uint32_t currentIndex = 0;
    while (currentIndex < m_transitions.Length() && m_transitions[currentIndex] != m_pCurrent)
        ++currentIndex;
    // With the current record at 0 and others at 1, 2 and 3, a refusal for record 1 makes this 2:
    // records 2 and 3 may go. A refusal for 3 makes it 4, and none are taken, since each later
    // transition builds on the one before.
    uint32_t firstTaken = currentIndex + 1;
    for (uint32_t i = currentIndex + 1; i < m_transitions.Length(); ++i) {
        CAuSwitchTransition* record = m_transitions[i];
        const bool mayGo =
            record->sourceCtx == nullptr || record->sourceCtx->CanStartTransition(record);
        if (!mayGo) firstTaken = i + 1;
    }
    AuArray<CAuSwitchTransition*> setAside;
    setAside.SetPool(g_DefaultPoolId);
    // Room is made before any record moves, so a failure here leaves the list untouched and the
    // additions below cannot fail halfway.
    if (firstTaken < m_transitions.Length() &&
        !setAside.Reserve(m_transitions.Length() - firstTaken)) {
        return false;
    }
    while (firstTaken < m_transitions.Length()) {
        CAuSwitchTransition* record = m_transitions[firstTaken];
        // The list's reference moves along with the record. Removing at the same index each time
        // keeps the order, so setAside[0] is the earliest.
        m_transitions.RemoveAt(firstTaken);
        record->cancelled = true;
        record->inList = false;
        *setAside.AddLast() = record;
    }
    bool scheduled = false;
    bool handled = false;
    CAuSwitchTransition* last = m_transitions[m_transitions.Length() - 1];
    if (last != m_pCurrent) {
        // The music leaves from what is still to come.
        source.ctx = last->destCtx;
        source.chain = source.ctx != nullptr ? source.ctx->GetChain() : nullptr;
        source.item = source.chain != nullptr ? source.chain->Current() : nullptr;
        // The coming destination has no item to leave from, so the search is skipped and nothing
        // is scheduled.
        if (source.item == nullptr)
            handled = true;
        else
            source.anchorNow =
                AuMusicSaturate(int64_t{last->delay} + std::max(source.item->Delay(), 0));
    }
    if (!handled && setAside.Length() != 0) {
        const CAuAudioNode* comingNode =
            last->destCtx != nullptr ? last->destCtx->GetNode() : nullptr;
        // If A plays, a transition to B waited and the value returns to A, taking B's record back
        // is all that is needed. The new context for A goes unused.
        if (dest->GetNode() == comingNode) {
            // The music goes back to what is already coming.
            handled = true;
        }
    }

    // Step 3: the first source item that has a sync point for its rule.
    bool putBack = false;
    uint32_t lookups = 0;
    while (!handled && lookups < kMaxSourceCandidates) {
        // This item's start is put off while another transition holds it, so neither it nor what
        // follows can be given a time yet.
        if (source.item->HoldCount() > 0 && source.item->IsPlayDeferred()) break;
        const AuTransitionRule* rule = &AuDefaultTransitionRule();
        // The first lookups use the node's own rules; later candidates, up to twice that number in
        // all, are tried with the default rule.
        if (++lookups <= kMaxTransitionRuleLookups) {
            const AuTransitionRuleMatch match =
                AuFindTransitionRule(*m_pNode, ItemSegment(source.item), ItemSegment(destFirst));
            rule = match.rule;
            // A rule into a playlist may start it from one of its items.
            if (!AuJumpPlaylistForRule(match, destFirst)) break;
        }
        if (TryCandidate(source, *rule, dest, destFirst)) {
            scheduled = true;
            break;
        }
        // The second half of a transition through a transition segment that
        // was taken back comes back once, and its segment becomes the source.
        if (!putBack && setAside.Length() != 0 && setAside[0]->viaTransitionSegment &&
            setAside[0]->destCtx != nullptr) {
            putBack = true;
            CAuSwitchTransition* record = setAside[0];
            // Taken out of the set-aside records so that the clean-up in step 4 does not cancel
            // it.
            setAside.RemoveAt(0);
            record->cancelled = false;
            record->inList = true;
            CAuSwitchTransition** slot = m_transitions.AddLast(8);
            if (slot == nullptr) {
                record->cancelled = true;
                record->inList = false;
                DropRecord(record);
                break;
            }
            *slot = record;
            // The search resumes in the music that the restored transition leads into, timed from
            // that transition's point.
            source.ctx = record->destCtx;
            source.chain = source.ctx->GetChain();
            source.item = source.chain != nullptr ? source.chain->Current() : nullptr;
            if (source.item == nullptr) break;
            source.anchorNow =
                AuMusicSaturate(int64_t{record->delay} + std::max(source.item->Delay(), 0));
            continue;
        }
        // Moves on to the next source item, generating it if need be; the search ends when the
        // chain has no more.
        if (!NextInChain(*source.chain, source.item, source.anchorNow)) break;
    }

    // Step 4: what was taken back goes; the first of it restores its source.
    for (uint32_t i = 1; i < setAside.Length(); ++i) DropRecord(setAside[i]);
    if (setAside.Length() != 0) CancelWithRestoration(setAside[0]);
    setAside.Term();
    return scheduled;
}

bool CAuMusicSwitchCtx::FindTransitionPoint(const SourceCandidate& source,
                                            const AuTransitionRule& rule, CAuChainCtx* dest,
                                            CAuChainItem* destFirst, int32_t limit, int32_t& point,
                                            int32_t& lead) {
    // The point is counted from the source item's anchor, while the lead is what the destination
    // needs ahead of that point. For most entry types the destination is placed once and one
    // search is enough; for the same-time entry each depends on the other, so they are worked out
    // in turn.
    const bool sameTime = rule.entryType == AuMusicEntry_SameTime;
    const CAuSegmentCtx* destSegment = destFirst != nullptr ? destFirst->SegmentCtx() : nullptr;

    // Enters the destination at `sourcePosition` (for the same-time entry)
    // and gives the lead its events need before the transition point.
    auto placeDestination = [&](int32_t sourcePosition) {
        lead = 0;
        // Silence has no segment to enter, so it needs no placing and no lead.
        if (destSegment == nullptr) return true;
        int32_t entry = 0;
        uint32_t marker = 0;
        if (destSegment->Segment().Grid().GetEntryPoint(rule.entryType, sourcePosition, entry,
                                                        marker) != AU_Success) {
            return false;
        }
        // Measured from the earlier start, because placement may run several times. If the start
        // moves from 0 to 4800, a next item at 48000 must come at 43200 to keep its place in the
        // music.
        const int32_t moved = entry - destFirst->StartPosition();
        // A pre-entry can be heard only when the segment is entered exactly at its entry cue.
        const bool preEntry = rule.playPreEntry && !sameTime && entry == 0;
        destFirst->SetStart(entry, rule.destinationFade, preEntry);
        destFirst->SetDelay(0);  // anchored at the transition point
        if (moved != 0) {
            // What was planned after the entry moves with it.
            if (destFirst->IsStopPending()) {
                destFirst->SetStop(destFirst->FadeOut(),
                                   AuMusicSaturate(int64_t{destFirst->StopTime()} - moved));
            }
            for (CAuChainNode* node = destFirst->Next(); node != nullptr; node = node->Next()) {
                // Only the first active item is moved: the delays after it count from the item
                // before, so they shift along with it.
                if (!node->IsActive()) continue;
                node->SetDelay(std::max(0, AuMusicSaturate(int64_t{node->Delay()} - moved)));
                break;
            }
        }
        CAuMusicChain* chain = dest->GetChain();
        lead = chain != nullptr ? chain->ComputeLead() : 0;
        return true;
    };

    // A sync point of the source item at least `wanted` samples from now,
    // from the item's anchor.
    auto searchSource = [&](int32_t wanted, int32_t& found) {
        if (source.item->SegmentCtx() == nullptr) {
            // Silence has no grid: any point is one.
            const int64_t fromAnchor = std::max<int64_t>(int64_t{wanted} - source.anchorNow, 0);
            if (fromAnchor > limit) return false;
            found = static_cast<int32_t>(fromAnchor);
            return true;
        }
        // An anchor already passed counts as 0, so the distance is then from now. An anchor beyond
        // the wanted time gives a negative distance, raised to 0 in the call.
        const int32_t ahead = AuMusicSaturate(int64_t{wanted} - std::max(source.anchorNow, 0));
        return source.item->FindSyncPoint(std::max(ahead, 0), rule.syncType, sameTime, limit,
                                          found) == AU_Success;
    };

    // The fade-out has to fit in before the point. At 48000 Hz a 1000 ms fade takes 48000 samples;
    // a fade offset of 12000 lets it end later and lowers the need to 36000.
    const int32_t fadeLead = AuMusicSaturate(
        int64_t{AuMusicWholeMsToSamples(rule.sourceFade.time, AuMusicSampleRate())} -
        rule.sourceFade.offset);
    // For the same-time entry this placement is provisional and serves to obtain a first lead; the
    // loop below places the destination again.
    if (!placeDestination(source.item->SearchStart())) return false;
    if (!searchSource(std::max(fadeLead, lead), point)) return false;
    if (!sameTime) return true;
    // The destination enters where the source is at the point; that entry
    // may need a longer lead, which a later point must leave room for.
    for (uint32_t search = 0; search < kMaxSameTimeSearches; ++search) {
        const int32_t sourcePosition =
            AuMusicSaturate(int64_t{point} + source.item->StartPosition());
        if (!placeDestination(sourcePosition)) return false;
        // The time from now to the point must cover the lead. With the anchor at 0, a point at
        // 4800 and a lead of 6000, the search is repeated for at least 6000.
        if (int64_t{source.anchorNow} + point >= lead) return true;
        int32_t later = 0;
        // A search that does not get past the last point would repeat the same placement, so the
        // candidate is given up.
        if (!searchSource(std::max(fadeLead, lead), later) || later <= point) return false;
        point = later;
    }
    return false;
}

// Plans the whole way from one source item to the destination, with one record or, through a
// transition segment, two. False sends ScheduleTransition on to the next candidate.
bool CAuMusicSwitchCtx::TryCandidate(const SourceCandidate& source, const AuTransitionRule& rule,
                                     CAuChainCtx* dest, CAuChainItem* destFirst) {
    // The source item's stretch ends at the next item's anchor.
    int32_t limit = INT32_MAX;
    {
        // Looks ahead on copies, so the candidate itself stays where it is. Anchors at 2000 and
        // 50000 give a limit of 48000; without a next item there is no limit.
        CAuChainItem* next = source.item;
        int32_t nextAnchor = source.anchorNow;
        if (NextInChain(*source.chain, next, nextAnchor)) {
            limit = AuMusicSaturate(int64_t{nextAnchor} - source.anchorNow);
        }
    }

    CAuMusicSegment* bridge =
        rule.hasTransitionSegment ? AuFindMusicSegment(rule.transitionSegmentId) : nullptr;
    if (bridge == nullptr) {
        // Without (or with a missing) transition segment: straight across.
        int32_t point = 0;
        int32_t lead = 0;
        if (!FindTransitionPoint(source, rule, dest, destFirst, limit, point, lead)) return false;
        return CreateRecord(rule, source, dest, destFirst, point, lead) != nullptr;
    }

    CAuChainItem* bridgeFirst = nullptr;
    CAuChainCtx* bridgeCtx = bridge->CreateContext(this, m_pGameObject, m_params, bridgeFirst);
    bridge->Release();
    if (bridgeCtx == nullptr) return false;
    // Keeps the context through the planning. If it is used, the first record has its own
    // reference by the time this one is released; if not, the context is stopped below.
    bridgeCtx->AddRef();
    bool made = false;
    if (bridgeFirst != nullptr) {
        // Into the transition segment: the rule's source part, the segment's
        // fade-in at its entry cue.
        AuTransitionRule into = rule;
        into.destinationFade = rule.transitionFadeIn;
        into.entryType = AuMusicEntry_EntryCue;
        into.playPreEntry = rule.transitionPlayPreEntry;
        // Out of it: its fade-out at its exit cue, the rule's destination part.
        AuTransitionRule outOf = rule;
        outOf.sourceFade = rule.transitionFadeOut;
        outOf.syncType = AuMusicSync_ExitCue;
        outOf.playPostExit = rule.transitionPlayPostExit;
        // The source at this point is the transition segment, whose position says nothing about
        // the place in the music being left.
        if (outOf.entryType == AuMusicEntry_SameTime) outOf.entryType = AuMusicEntry_EntryCue;

        int32_t intoPoint = 0;
        int32_t intoLead = 0;
        // Both points are found before any record is made, so a candidate that fails on its second
        // half leaves the list and the source chain alone.
        if (FindTransitionPoint(source, into, bridgeCtx, bridgeFirst, limit, intoPoint, intoLead)) {
            SourceCandidate middle;
            middle.ctx = bridgeCtx;
            middle.chain = bridgeCtx->GetChain();
            middle.item = bridgeFirst;
            // The transition segment's anchor is the first transition's point, counted from now,
            // so the second record's delay comes out from now as well.
            middle.anchorNow = AuMusicSaturate(int64_t{source.anchorNow} + intoPoint);
            int32_t middleLimit = INT32_MAX;
            CAuChainItem* next = bridgeFirst;
            int32_t nextAnchor = middle.anchorNow;
            if (middle.chain != nullptr && NextInChain(*middle.chain, next, nextAnchor)) {
                middleLimit = AuMusicSaturate(int64_t{nextAnchor} - middle.anchorNow);
            }
            int32_t outPoint = 0;
            int32_t outLead = 0;
            if (middle.chain != nullptr && FindTransitionPoint(middle, outOf, dest, destFirst,
                                                               middleLimit, outPoint, outLead)) {
                CAuSwitchTransition* first =
                    CreateRecord(into, source, bridgeCtx, bridgeFirst, intoPoint, intoLead);
                if (first != nullptr) {
                    CAuSwitchTransition* second =
                        CreateRecord(outOf, middle, dest, destFirst, outPoint, outLead);
                    if (second != nullptr) {
                        // Lets ScheduleTransition recognise this record as a second half if it is
                        // taken back later.
                        second->viaTransitionSegment = true;
                        made = true;
                    } else {
                        // Half a transition is none: the first half goes again.
                        for (uint32_t i = 0; i < m_transitions.Length(); ++i) {
                            // Finds the record by search, because RemoveFromList works by index;
                            // the reference the list held is then dropped by DropRecord.
                            if (m_transitions[i] != first) continue;
                            RemoveFromList(i);
                            break;
                        }
                        first->cancelled = true;
                        DropRecord(first);
                    }
                }
            }
        }
    }
    if (!made) (void)bridgeCtx->Stop(AuMusicFade{}, -1);
    bridgeCtx->Release();
    return made;
}

//===-- [SECTION] records: creation, cancelling ----------------------------===//

CAuSwitchTransition* CAuMusicSwitchCtx::CreateRecord(const AuTransitionRule& rule,
                                                     const SourceCandidate& source,
                                                     CAuChainCtx* dest, CAuChainItem* destFirst,
                                                     int32_t point, int32_t lead) {
    CAuSwitchTransition* record = ListNewRecord();
    if (record == nullptr) return nullptr;
    // A record made while Process runs is passed over until that call ends. Otherwise its delay
    // would be counted down within the very frame in which it was planned.
    record->fresh = m_inProcess;
    record->delay = AuMusicSaturate(int64_t{source.anchorNow} + point);
    if (destFirst != nullptr) destFirst->SetDelay(0);

    // Into the source chain, right after the item it leaves.
    CAuChainItem* item = source.item;
    record->AddRef();  // the chain's
    record->chain = source.chain;
    // Chain delays count from the item before while that one is still to come, and from now once
    // it has begun. With an item at 1000 and a point of 4800, the record's own delay is 5800 and
    // its chain delay 4800; with an item at -200 both are 4600.
    record->SetDelay(item->Delay() < 0 ? record->delay : point);
    source.chain->InsertAfter(item, record);
    CAuChainItem* after = nullptr;
    for (CAuChainNode* node = record->Next(); node != nullptr; node = node->Next()) {
        // Other transition records may stand between; the next real item is the one wanted.
        if (node->IsActive()) {
            after = static_cast<CAuChainItem*>(node);
            break;
        }
    }
    if (CAuMusicInstance* instance = MusicInstance(); instance != nullptr) {
        instance->RescheduleCommands(item, after, point);
    }

    // The source's fade-out.
    const uint32_t rate = AuMusicSampleRate();
    const CAuSegmentCtx* sourceSegment = item->SegmentCtx();
    uint32_t fadeTime = rule.sourceFade.time;
    int32_t stopOffset = 0;
    if (fadeTime > 0) {
        // The stop is issued early enough for the fade to end at the point plus its offset: 1000
        // ms at 48000 Hz with offset 0 gives -48000.
        stopOffset = AuMusicSaturate(int64_t{rule.sourceFade.offset} -
                                     AuMusicWholeMsToSamples(fadeTime, rate));
        if (int64_t{record->delay} + stopOffset < 0) {
            // The fade cannot begin in the past: it begins now, shorter.
            const int64_t lost = -(int64_t{record->delay} + stopOffset);
            // With a delay of 24000 and an offset of -48000, 24000 samples are lost. The stop
            // moves to now (-24000), and a 1000 ms fade shrinks by 500 ms to 500.
            stopOffset = AuMusicSaturate(-int64_t{record->delay});
            const int32_t lostMs = AuMusicSamplesToMs(AuMusicSaturate(lost), rate);
            fadeTime = fadeTime > static_cast<uint32_t>(std::max(lostMs, 0))
                           ? fadeTime - static_cast<uint32_t>(std::max(lostMs, 0))
                           : 0;
        }
    } else if (rule.playPostExit && sourceSegment != nullptr &&
               int64_t{point} + item->StartPosition() ==
                   sourceSegment->Segment().Grid().GetActiveDuration()) {
        // The post-exit plays out; what was planned after it waits.
        stopOffset = sourceSegment->Segment().Grid().GetPostExitDuration();
        // The held items also keep this record from being taken back, since CanStartTransition
        // asks whether it holds any.
        record->HoldFollowingItems(source.anchorNow);
    }
    // The fade's offset is already contained in stopOffset, so it is 0 here and does not count
    // twice.
    record->sourceFade = AuMusicFade{fadeTime, rule.sourceFade.curve, 0};
    record->stopOffset = stopOffset;
    record->stopPending = true;
    if (source.ctx != nullptr) {
        source.ctx->AddRef();
        record->sourceCtx = source.ctx;
    }

    // The source item's own stop.
    if (sourceSegment != nullptr && item->FadeOut().time == 0) {
        const CAuSegmentGrid& grid = sourceSegment->Segment().Grid();
        const int64_t end = rule.playPostExit
                                ? int64_t{grid.GetActiveDuration()} + grid.GetPostExitDuration()
                                : grid.GetActiveDuration();
        item->SetStop(item->FadeOut(), AuMusicSaturate(end - item->StartPosition()));
    }

    // The destination: its play comes `lead` early, its fade-in at the point.
    record->destFade = rule.destinationFade;
    if (dest->IsEmptyCtx()) record->destFade.time = 0;
    if (record->destFade.time > 0) {
        // The play is issued `lead` samples before the point, so the fade-in is put back by as
        // much; otherwise it would begin ahead of the transition.
        record->destFade.offset = AuMusicSaturate(int64_t{record->destFade.offset} + lead);
    }
    // With a delay of 48000 and a lead of 4800, Process issues the play at 43200.
    record->playOffset = -lead;
    record->playPending = true;
    dest->AddRef();
    record->destCtx = dest;
    return record;
}

// For a record already out of the list: gives up its destination and the reference that the list
// once held.
void CAuMusicSwitchCtx::DropRecord(CAuSwitchTransition* record) {
    record->inList = false;
    record->DropDestination();
    record->Release();
}

void CAuMusicSwitchCtx::CancelWithRestoration(CAuSwitchTransition* record) {
    CAuChainCtx* source = record->sourceCtx;
    if (source != nullptr) {
        source->AddRef();
        if (record->stopIssued) {
            // The source comes back up over as long as it faded so far.
            const int64_t faded = -(int64_t{record->delay} + record->stopOffset);
            const int32_t fadedMs = AuMusicSamplesToMs(AuMusicSaturate(std::max<int64_t>(faded, 0)),
                                                       AuMusicSampleRate());
            AuMusicFade back{};
            back.time =
                std::min(static_cast<uint32_t>(std::max(fadedMs, 0)), record->sourceFade.time);
            back.curve = record->sourceFade.curve;
            (void)source->Play(back, 0);
        }
        // Lets the source release the items that the cancelled transition held back, so that its
        // chain can go on.
        source->OnTransitionDone(record);
        source->Release();
    }
    DropRecord(record);
}

// Once items are held for a post-exit the transition has to go through, and ScheduleTransition
// leaves it in the list.
bool CAuMusicSwitchCtx::CanStartTransition(CAuSwitchTransition* record) {
    return record == nullptr || !record->HoldsItems();
}

void CAuMusicSwitchCtx::OnTransitionDone(CAuSwitchTransition* record) {
    if (record != nullptr) record->ReleaseHolds();
}

// Does not release the record: the list's reference passes to the caller, who must drop it.
void CAuMusicSwitchCtx::RemoveFromList(uint32_t index) {
    CAuSwitchTransition* record = m_transitions[index];
    m_transitions.RemoveAt(index);
    record->inList = false;
    if (record == m_pCurrent) m_pCurrent = nullptr;
}

//===-- [SECTION] frame ----------------------------------------------------===//

void CAuMusicSwitchCtx::BecomeCurrent(CAuSwitchTransition* record) {
    m_pCurrent = record;
    // The callback flags are read from the outermost context, so a nested switch climbs to the top
    // before testing them.
    CAuMusicCtx* top = this;
    while (top->ParentCtx() != nullptr) top = top->ParentCtx();
    CAuMusicInstance* instance = MusicInstance();
    if ((top->CallbackFlags() & AU_MusicSyncPoint) != 0 && instance != nullptr &&
        g_pPlayingMgr != nullptr) {
        // The meter of the segment the music now plays.
        AuMusicMeter meter = m_pNode->EffectiveMeter();
        // GetChain already follows the new record, as it was made current above. For silence there
        // is no segment, and the switch node's own meter is reported.
        CAuMusicChain* chain = GetChain();
        if (const CAuMusicNode* segment =
                ItemSegment(chain != nullptr ? chain->Current() : nullptr);
            segment != nullptr) {
            meter = segment->EffectiveMeter();
        }
        AuSegmentTiming timing;
        timing.beatSamples = static_cast<uint32_t>(meter.beatDuration);
        timing.barSamples = static_cast<uint32_t>(meter.barDuration);
        timing.gridSamples = static_cast<uint32_t>(meter.gridPeriod);
        timing.gridOffsetSamples = static_cast<uint32_t>(meter.gridOffset);
        timing.sampleRate = AuMusicSampleRate();
        g_pPlayingMgr->NotifyMusicSync(instance->PlayingID(), AU_MusicSyncPoint, timing);
    }
    // Must follow the change of m_pCurrent: if this was the last waiting transition,
    // HasWaitingTransition is now false, and changes that were put off can be applied here or in
    // the children.
    ApplyPendingChange();
}

void CAuMusicSwitchCtx::Process(uint32_t frameLength) {
    const int64_t n = frameLength;
    // A shortened call covers the end of the frame, so event offsets begin after the part already
    // done: with n at a quarter of the frame they start at three quarters.
    const int64_t frameStart = kSwitchFrame - n;
    AddRef();
    // Only the outermost call clears the in-process mark and the fresh flags; a nested one would
    // let new records run too early.
    const bool outerProcess = !m_inProcess;
    m_inProcess = true;
    for (uint32_t i = 0; i < m_transitions.Length();) {
        CAuSwitchTransition* record = m_transitions[i];
        if (record->fresh) {
            ++i;
            continue;
        }
        const bool destPlaying = record->destCtx != nullptr && record->destCtx->IsPlaying();
        if (!(record->delay > 0 || record->stopPending || record->playPending || destPlaying)) {
            // A finished record is removed unless it is the current one, which is kept as the
            // source for the next transition.
            if (record != m_pCurrent) {
                RemoveFromList(i);
                record->Release();
                continue;
            }
            ++i;
            continue;
        }
        record->AddRef();  // the events below may take it out of the list
        if (record->playPending && record->delay >= 0) {
            const int64_t at = int64_t{record->delay} + record->playOffset;
            // Due within this stretch. An event that is already late gives a negative time and is
            // issued at the start of the stretch.
            if (at < n) {
                // Cleared before the call, so that anything reached from Play cannot issue it a
                // second time.
                record->playPending = false;
                if (CAuChainCtx* dest = record->destCtx; dest != nullptr) {
                    dest->AddRef();
                    (void)dest->Play(record->destFade,
                                     static_cast<int32_t>(frameStart + std::max<int64_t>(at, 0)));
                    dest->Release();
                }
            }
        }
        if (record->stopPending) {
            const int64_t at = int64_t{record->delay} + record->stopOffset;
            // The stop has its own time and may come after the point: when a post-exit of 4800
            // plays out and the delay has reached -4000, it is due at 800.
            if (at < n) {
                record->stopPending = false;
                record->stopIssued = true;
                if (CAuChainCtx* source = record->sourceCtx; source != nullptr) {
                    source->AddRef();
                    (void)source->Stop(record->sourceFade,
                                       static_cast<int32_t>(frameStart + std::max<int64_t>(at, 0)));
                    source->Release();
                }
            }
        }
        if (CAuChainCtx* dest = record->destCtx; dest != nullptr) {
            dest->AddRef();
            if (record->delay < 0) {
                dest->Process(frameLength);
            } else if (record->delay < n) {
                // The point falls inside this stretch. With a delay of 300 and n of 1000, only the
                // destination's chain advances over the first 300 samples; then the record becomes
                // current and the other 700 are processed in full.
                const int32_t startsAt = record->delay;
                dest->ProcessChainOnly(startsAt, static_cast<uint32_t>(startsAt));
                // The play and stop issued above may have taken the record out of the list, and an
                // unlisted record must not become current.
                if (record->inList) BecomeCurrent(record);
                dest->Process(static_cast<uint32_t>(n - startsAt));
            } else {
                // Still waiting: the chain runs ahead so that its planned items stay in step with
                // the countdown.
                dest->ProcessChainOnly(record->delay, frameLength);
            }
            dest->Release();
        }
        if (record->delay >= kSwitchDelayFloor) {
            record->delay = AuMusicSaturate(int64_t{record->delay} - n);
        }
        // Read before the release, which may free the record.
        const bool stillListed = record->inList;
        record->Release();
        // Moves on only if this slot still holds the same record. After a removal the next record
        // has slid into the slot and must not be skipped.
        if (stillListed && i < m_transitions.Length() && m_transitions[i] == record) ++i;
    }
    if (outerProcess) {
        m_inProcess = false;
        for (CAuSwitchTransition* record : m_transitions) record->fresh = false;
    }
    if (ChildMusicEnded()) {
        // Nothing is left to play and nothing is coming: the music (and the
        // play that started it) ends here rather than running on silent.
        (void)Stop(AuMusicFade{}, -1);
    }
    Release();
}

bool CAuMusicSwitchCtx::ChildMusicEnded() const {
    // A waiting transition still brings music, and without a current record there is no child to
    // judge.
    if (!m_initialised || !IsPlaying() || m_pCurrent == nullptr || HasWaitingTransition()) {
        return false;
    }
    const CAuChainCtx* dest = m_pCurrent->destCtx;
    // Silence (a value without a child) lasts until the value changes.
    return dest != nullptr && !dest->IsEmptyCtx() && dest->FirstChild() == nullptr &&
           !m_pCurrent->playPending && !m_pCurrent->stopPending && m_pCurrent->delay < 0;
}

//===-- [SECTION] the music switch's context -------------------------------===//

CAuChainCtx* CAuMusicSwitch::CreateContext(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                                           const AuMusicUserParams& params,
                                           CAuChainItem*& firstItem) {
    // A started switch context holds itself until it stops.
    return AuStartCreatedCtx(CAuMusicSwitchCtx::Create(*this), parent, gameObject, params,
                             firstItem);
}
