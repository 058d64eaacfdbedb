// The engine's own action kinds: ducking release and play-and-continue.
#include "audio/engine/objects/InternalActions.h"

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PathMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/AudioNode.h"
#include "audio/engine/objects/Bus.h"
#include "audio/engine/objects/PlaybackInstance.h"

namespace {

// Builds the engine's own actions, queues them with the pending actions and carries them out when
// they fall due. A ducking release takes a bus id and a ticket through the queue to an installed
// callback. A play-and-continue action holds what the next child of a continuous play needs,
// including nodes, fades, path, history and follow-on list, and passes it to the action host in
// one play request. While it waits it can be moved on to another child, be told that a fade has
// ended or lose one of its pauses. What it holds is counted by reference or user entry, except the
// ending instance, which has to be forgotten explicitly.
AuDuckRecoveryEnd g_duckRecoveryEnd = nullptr;

// The node comes back with a reference that the caller must release, or null when the index is
// down or the id is unknown.
CAuAudioNode* FindInternalTarget(AuUniqueID id) {
    if (g_pIndex == nullptr) return nullptr;
    return static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, id));
}

// Schedules `action` for the engine itself; the creating reference goes
// either way.
AURESULT ScheduleInternal(CAuAction* action, AuGameObjectID object) {
    AuPendingAction* record = g_pPendingActions != nullptr
                                  ? AuPendingAction::Create(action, object, 0, nullptr, nullptr)
                                  : nullptr;
    if (record != nullptr) g_pPendingActions->ScheduleAction(record);
    action->Release();
    return record != nullptr ? AU_Success : AU_Fail;
}

}  // namespace

// ---------------------------------------------------------------- ducking release

void AuSetDuckRecoveryEnd(AuDuckRecoveryEnd end) {
    g_duckRecoveryEnd = end;
}

CAuActionDuckingRelease* CAuActionDuckingRelease::Create(AuUniqueID bus, uint32_t recoverySamples,
                                                         uint32_t ticket) {
    auto* action = AuNew<CAuActionDuckingRelease>(g_DefaultPoolId);
    if (action == nullptr) return nullptr;
    // This is the creating reference, which `ScheduleInternal` gives back once the record has been
    // made or has failed.
    action->AddRef();
    action->SetTarget(bus);
    action->m_ticket = ticket;
    // The wait travels as the randomizer's delay, in samples. A delay of 0 needs no randomizer, so
    // that case cannot fail for lack of one.
    if (recoverySamples != 0) {
        AuActionRandomizer* random = action->EnsureRandomizer();
        if (random == nullptr) {
            action->Release();
            return nullptr;
        }
        random->delay = static_cast<int32_t>(recoverySamples);
    }
    return action;
}

// Looks the bus up by id only now, so one that went away during the delay yields `AU_IDNotFound`.
// An id of another node type yields `AU_Fail`; a bus yields success even with no callback
// installed.
AURESULT CAuActionDuckingRelease::Execute(const AuActionContext& /*context*/) {
    CAuAudioNode* bus = FindInternalTarget(m_targetId);
    if (bus == nullptr) return AU_IDNotFound;
    AURESULT result = AU_Fail;
    if (bus->NodeType() == AuNodeBus) {
        if (g_duckRecoveryEnd != nullptr) g_duckRecoveryEnd(*bus, m_ticket);
        result = AU_Success;
    }
    bus->Release();
    return result;
}

void AuInstallBusDuckRecovery(bool install) {
    // Only audio buses duck; another node of the bus type has no recovery.
    static const AuDuckRecoveryEnd endRecovery = [](CAuAudioNode& node, uint32_t ticket) {
        if (auto* bus = dynamic_cast<CAuBus*>(&node)) bus->EndRecovery(ticket);
    };
    // The posting side and the ending side are switched together, and the ticket given to the
    // first reaches `EndRecovery` unchanged.
    AuSetPostDuckRecovery(install ? AuPostDuckingRelease : nullptr);
    AuSetDuckRecoveryEnd(install ? endRecovery : nullptr);
}

AURESULT AuPostDuckingRelease(AuUniqueID bus, uint32_t recoverySamples, uint32_t ticket) {
    CAuActionDuckingRelease* action = CAuActionDuckingRelease::Create(bus, recoverySamples, ticket);
    if (action == nullptr) return AU_Fail;
    return ScheduleInternal(action, AU_INVALID_GAME_OBJECT);
}

// ---------------------------------------------------------------- play and continue

namespace {

// Makes the action a user of a handed-over fade; false when the fade is
// there but cannot take another user.
bool TakeContinueFade(CAuActionPlayAndContinue& action, const AuContinueFade& given,
                      AuContinueFade& held) {
    // `held` starts empty and is filled only after joining, so after a failure `ReleaseFades` does
    // not leave a fade that was never joined.
    held = AuContinueFade{};
    // No fade, or no transition manager, counts as success: the play goes on without one.
    if (given.transition == nullptr || g_pTransitionMgr == nullptr) return true;
    const AURESULT added = g_pTransitionMgr->AddTransitionUser(given.transition, &action);
    if (added != AU_Success && added != AU_TransitionUserAlreadyAttached) return false;
    held = given;
    return true;
}

}  // namespace

CAuActionPlayAndContinue* CAuActionPlayAndContinue::Create(const AuPlayAndContinueParams& params) {
    auto* action = AuNew<CAuActionPlayAndContinue>(g_DefaultPoolId);
    if (action == nullptr) return nullptr;
    action->AddRef();
    if (params.delaySamples != 0) {
        AuActionRandomizer* random = action->EnsureRandomizer();
        if (random == nullptr) {
            action->Release();
            return nullptr;
        }
        random->delay = static_cast<int32_t>(params.delaySamples);
    }
    // The fades are the last step that can fail and come before the nodes, object, list and path
    // are taken. If the second is refused, releasing the action also leaves the first.
    if (!TakeContinueFade(*action, params.playStopFade, action->m_playStopFade) ||
        !TakeContinueFade(*action, params.pauseResumeFade, action->m_pauseResumeFade)) {
        action->Release();
        return nullptr;
    }
    action->m_container = params.container;
    if (action->m_container != nullptr) action->m_container->AddRef();
    action->m_node = params.node;
    if (action->m_node != nullptr) {
        action->m_node->AddRef();
        action->SetTarget(action->m_node->ID());
    }
    action->m_gameObject = params.gameObject;
    if (params.gameObject != AU_INVALID_GAME_OBJECT && g_pRegistryMgr != nullptr) {
        action->m_object = g_pRegistryMgr->GetObjAndAddref(params.gameObject);
    }
    if (params.history != nullptr) action->m_history = *params.history;
    action->m_followOn = params.followOn;
    if (action->m_followOn != nullptr) action->m_followOn->AddRef();
    // Held without a reference; `ForgetPlaybackInstance` must clear it before the instance goes
    // away.
    action->m_instance = params.instance;
    // Tests the fades actually held, not the parameters, so a fade dropped for want of a manager
    // sets no flag. Bit 1 stands for the play or stop fade and bit 2 for the pause or resume fade.
    if (action->m_playStopFade.fadeOut) action->m_flags |= 1;
    if (action->m_pauseResumeFade.fadeOut) action->m_flags |= 2;
    action->m_pendingPauses = params.pauseCount;
    if (params.path != nullptr && g_pPathMgr != nullptr) {
        g_pPathMgr->AddPathRef(params.path);
        action->m_path = params.path;
    }
    action->m_afterBreak = params.afterBreak;
    action->m_saveFlags = params.saveFlags;
    action->m_playNumber = params.playNumber;
    action->m_chainId = params.chainId;
    action->m_crossfadeMs = params.crossfadeMs;
    action->m_crossfadeCurve = params.crossfadeCurve;
    return action;
}

// Safe to run after `Execute` has already let go of most of this, because each helper nulls what
// it releases.
CAuActionPlayAndContinue::~CAuActionPlayAndContinue() {
    ReleaseFades();
    ReleaseNodes();
    ReleaseFollowOn();
}

void CAuActionPlayAndContinue::ReleaseNodes() {
    if (m_node != nullptr) m_node->Release();
    m_node = nullptr;
    if (m_container != nullptr) m_container->Release();
    m_container = nullptr;
    if (m_object != nullptr) CAuRegistryMgr::ReleaseObject(m_object);
    m_object = nullptr;
}

void CAuActionPlayAndContinue::ReleaseFollowOn() {
    if (m_followOn != nullptr) m_followOn->Release();
    m_followOn = nullptr;
}

void CAuActionPlayAndContinue::ReleaseFades() {
    for (AuContinueFade* fade : {&m_playStopFade, &m_pauseResumeFade}) {
        if (fade->transition != nullptr && g_pTransitionMgr != nullptr)
            (void)g_pTransitionMgr->RemoveTransitionUser(fade->transition, this);
        *fade = AuContinueFade{};
    }
    // The path goes along with the fades because it too is handed from one item to the next. It is
    // held by a plain reference, not as a path user.
    if (m_path != nullptr && g_pPathMgr != nullptr) g_pPathMgr->ReleasePath(m_path);
    m_path = nullptr;
}

// Searches the waiting records first, then the paused ones; null when the action is in neither
// list.
AuPendingAction* CAuActionPlayAndContinue::FindRecord() const {
    if (g_pPendingActions == nullptr) return nullptr;
    for (const CAuPendingActionList* list :
         {&g_pPendingActions->Pending(), &g_pPendingActions->Paused()}) {
        for (const CAuPendingActionList::Node* node = list->First(); node != nullptr;
             node = node->next) {
            if (node->record->action == this) return node->record;
        }
    }
    return nullptr;
}

// Intermediate steps are ignored, as the action has no volume to change. When the fade is done,
// its slot is emptied and the queue record learns whether it was a fade-out.
void CAuActionPlayAndContinue::TransUpdate(uint32_t kind, float /*value*/, bool done) {
    if (!done) return;
    const bool playStop = (kind & (AuTransitionKind_FadePlay | AuTransitionKind_FadeStop)) != 0;
    AuContinueFade& fade = playStop ? m_playStopFade : m_pauseResumeFade;
    // Read before the slot is cleared, since the notification below still needs it.
    const bool fadeOut = fade.fadeOut;
    // The transition goes after this step: nobody may name it again.
    fade = AuContinueFade{};
    AuPendingAction* record = FindRecord();
    // The record may drop this action: nothing of it is touched after.
    if (record != nullptr) record->PlaybackNotification(kind, fadeOut);
}

AURESULT CAuActionPlayAndContinue::Execute(const AuActionContext& context) {
    if (m_node == nullptr) {
        ReleaseFades();
        return AU_IDNotFound;
    }
    IAuActionHost* host = AuGetActionHost();
    AURESULT result = AU_Fail;
    if (host != nullptr) {
        AuActionPlayRequest request;
        request.gameObject = m_gameObject;
        request.playingID = context.playingID;
        for (uint32_t i = 0; i < 3; ++i) request.playParams[i] = context.playParams[i];
        request.sampleOffset = context.sampleOffset;
        request.externalSources = context.externalSources;
        request.continuous = true;
        // The history, list, fades and path are lent to the host for the call; this action keeps
        // its own hold on them until `Play` has returned.
        request.history = &m_history;
        request.followOn = m_followOn;
        request.playStopFade = m_playStopFade.transition;
        request.pauseResumeFade = m_pauseResumeFade.transition;
        // Same bits as `m_flags`: a stop fade alone gives 1, a pause fade alone 2, both together
        // 3.
        request.fadeOutFlags = static_cast<uint8_t>((m_playStopFade.fadeOut ? 1 : 0) |
                                                    (m_pauseResumeFade.fadeOut ? 2 : 0));
        request.pauseCount = m_pendingPauses;
        request.pathState = m_path;
        request.afterBreak = m_afterBreak;
        request.playNumber = m_playNumber;
        request.chainId = m_chainId;
        request.continuousOwner = m_container;
        if (m_crossfadeMs > 0) {
            request.fadeInMs = m_crossfadeMs;
            request.fadeInCurve = m_crossfadeCurve;
        }
        result = host->Play(*m_node, request);
        // The child that ends makes room over the same time.
        if (m_instance != nullptr && m_crossfadeMs > 0) {
            m_instance->StopWithFade(m_crossfadeMs,
                                     static_cast<AuCurveInterpolation>(m_crossfadeCurve), false);
        }
        m_instance = nullptr;
    }
    // The new child's instances are the fades' users now (or nobody is, and
    // the fades end).
    ReleaseFades();
    ReleaseNodes();
    return result;
}

// Retargets the action to the next child that does not lie under `stopped`, searching the
// follow-on list from the innermost container outwards. Returns false, with the list released,
// when no container has one left.
bool CAuActionPlayAndContinue::MoveOn(AuUniqueID stopped) {
    if (m_followOn == nullptr) return false;
    while (m_followOn->NumItems() != 0) {
        const uint32_t index = m_followOn->NumItems() - 1;
        AuUniqueID child = 0;
        uint16_t position = 0;
        // Each container is asked once. If its child is missing or lies under the stopped node,
        // the whole container is popped instead of being asked again.
        if (m_followOn->SelectContinuous(index, m_gameObject, child, position)) {
            CAuAudioNode* next = FindInternalTarget(child);
            if (next != nullptr && !CAuPendingActions::IsNodeOrAncestor(stopped, child)) {
                if (m_node != nullptr) m_node->Release();
                // The reference from the lookup passes to `m_node`, so none is added. The target
                // id changes with it, because `BelongsTo` tests that id on the next stop.
                m_node = next;
                SetTarget(child);
                // Depth counts from 1 and the array from 0, so at depth 2 the new position goes
                // into `positions[1]`.
                if (m_history.depth >= 1 && m_history.depth <= AuPlayHistory::kMaxLevels) {
                    m_history.positions[m_history.depth - 1] = position;
                }
                return true;
            }
            if (next != nullptr) next->Release();
        }
        // The item is done: it goes with the levels it added to the history.
        m_followOn->PopItem();
        if (m_history.depth > 0) --m_history.depth;
        // Also drops the levels between two continuous containers. With levels 1 and 3 continuous
        // and 2 not, popping at depth 3 goes to 2 and then on to 1.
        while (m_history.depth > 0 && !m_history.IsContinuous(m_history.depth)) {
            --m_history.depth;
        }
    }
    ReleaseFollowOn();
    return false;
}

// More than a query: when the stopped node covers the current target but another child can follow,
// the action is moved to that child and the answer is false. The object and ancestry tests run
// first, so an action that does not match is left unchanged. `AU_INVALID_GAME_OBJECT` matches
// every object.
bool CAuActionPlayAndContinue::BelongsTo(AuUniqueID node, AuGameObjectID object) {
    if (object != AU_INVALID_GAME_OBJECT && object != m_gameObject) return false;
    if (!CAuPendingActions::IsNodeOrAncestor(node, m_targetId)) return false;
    return !MoveOn(node);
}

void CAuActionPlayAndContinue::ResumeContinuation() {
    // Without this test an extra resume would take the count below zero.
    if (m_pendingPauses == 0) return;
    --m_pendingPauses;
    // Resumed for good: a pause fade handed over would otherwise put the
    // next child aside after all.
    if (m_pendingPauses == 0 && m_pauseResumeFade.fadeOut) {
        if (g_pTransitionMgr != nullptr && m_pauseResumeFade.transition != nullptr)
            (void)g_pTransitionMgr->RemoveTransitionUser(m_pauseResumeFade.transition, this);
        m_pauseResumeFade = AuContinueFade{};
        m_flags &= ~2u;
    }
}

void CAuActionPlayAndContinue::ForgetPlaybackInstance(CAuPlaybackInstance* instance) {
    // Otherwise `Execute` would call `StopWithFade` through a pointer to an instance that is gone.
    if (m_instance == instance) m_instance = nullptr;
}

void CAuActionPlayAndContinue::ClearFlag(uint32_t bit) {
    // The mask keeps the index at 0 or 1, matching the two flag bits and their counters:
    // `ClearFlag(1)` clears flag value 2 and zeroes `m_counters[1]`.
    m_flags &= ~(1u << (bit & 1));
    m_counters[bit & 1] = 0;
}
