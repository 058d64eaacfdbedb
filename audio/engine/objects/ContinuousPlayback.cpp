// Follow-on lists, the continuous instance kind and the container hooks.
#include "audio/engine/objects/ContinuousPlayback.h"

#include <cmath>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/DynamicSequence.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PendingActions.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/AudioNode.h"
#include "audio/engine/objects/Sound.h"

namespace {

std::atomic<uint32_t> g_continuousPlayNumber{1};

CAuAudioNode* FindContinuousNode(AuUniqueID id) {
    if (g_pIndex == nullptr) return nullptr;
    return static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, id));
}

constexpr uint32_t kBuffer = 256;
// A delay past the end that leaves the voice room to stop first.
constexpr uint32_t kAfterEndSamples = 2560;

}  // namespace

uint32_t AuContinuousMsToSamples(float ms) {
    if (!(ms > 0.0f)) return 0;
    const double samples = ms * static_cast<double>(CAuLowerEngine::GetSampleRate()) * 0.001;
    return static_cast<uint32_t>(std::lround(samples));
}

//===-- follow-on list -----------------------------------------------------===//

CAuFollowOnList::CAuFollowOnList() {
    m_items.SetPool(g_DefaultPoolId);
}

CAuFollowOnList::~CAuFollowOnList() {
    for (Item& item : m_items) ReleaseItem(item);
    m_items.Term();
}

CAuFollowOnList* CAuFollowOnList::Create() {
    return AuNew<CAuFollowOnList>(g_DefaultPoolId);
}

void CAuFollowOnList::Release() {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    AuDelete(g_DefaultPoolId, this);
}

void CAuFollowOnList::ReleaseItem(Item& item) {
    if (item.cursor != nullptr) item.cursor->Destroy();
    if (item.container != nullptr) item.container->Release();
    if (item.provider != nullptr) {
        // The branch ends without going back: its use of the list it split
        // from is given back without continuing that list.
        item.provider->EndBranches(item.argument);
        item.provider->Release();
    }
    if (item.argument != nullptr) item.argument->Release();
    item = Item{};
}

AURESULT CAuFollowOnList::PushContainer(CAuRandomSequenceContainer& container) {
    Item* item = m_items.AddLast(4);
    if (item == nullptr) return AU_InsufficientMemory;
    *item = Item{};
    container.AddRef();
    item->container = &container;
    item->loops = AuLoopRecord::FromLoopCount(container.LoopCount());
    return AU_Success;
}

AURESULT CAuFollowOnList::PushBranch(CAuMultiPlayContainer& provider, CAuFollowOnList& parent) {
    Item* item = m_items.AddLast(4);
    if (item == nullptr) return AU_InsufficientMemory;
    *item = Item{};
    provider.AddRef();
    parent.AddRef();
    item->provider = &provider;
    item->argument = &parent;
    item->loops = parent.NumItems() != 0 ? parent.m_items[0].loops : AuLoopRecord{};
    return AU_Success;
}

CAuFollowOnList* CAuFollowOnList::TakeBranch() {
    Item& top = Top();
    IAuFollowOnList* next = top.provider->TakeBranchList(top.argument);
    // The branch's use went with the take.
    top.provider->Release();
    top.provider = nullptr;
    PopItem();
    // Every list a continuous play carries is one of ours.
    return static_cast<CAuFollowOnList*>(next);
}

void CAuFollowOnList::PopItem() {
    if (m_items.Length() == 0) return;
    ReleaseItem(Top());
    m_items.RemoveAt(m_items.Length() - 1);
}

bool CAuFollowOnList::SelectContinuous(uint32_t index, AuGameObjectID object, AuUniqueID& child,
                                       uint16_t& position) {
    if (index >= m_items.Length()) return false;
    Item& item = m_items[index];
    if (item.container == nullptr) return false;
    AuUniqueID id = 0;
    CAuAudioNode* node =
        item.container->SelectContinuous(object, position, id, item.cursor, item.loops);
    if (node == nullptr) return false;
    node->Release();
    child = id;
    return true;
}

//===-- instance -----------------------------------------------------------===//

CAuContinuousPlaybackInstance::CAuContinuousPlaybackInstance(const AuInstanceCreateInfo& info)
    : CAuPlaybackInstance(info) {
    const AuActionPlayRequest& request = *info.continuation;
    // Every list a continuous play carries is one of ours.
    m_followOn = dynamic_cast<CAuFollowOnList*>(request.followOn);
    if (m_followOn != nullptr) m_followOn->AddRef();
    m_owner = request.continuousOwner;
    if (m_owner != nullptr) m_owner->AddRef();
    if (request.afterBreak) m_itemFlags |= kCreatorFlag;
    if (m_playNumber == 0) m_playNumber = g_continuousPlayNumber.fetch_add(1);
    m_pauseCount = request.pauseCount;
    m_takenPath = request.pathState;
    // The fades of the item before go on here; Init joins them.
    if (m_pPlayStopFade == nullptr && request.playStopFade != nullptr) {
        m_pPlayStopFade = request.playStopFade;
        if ((request.fadeOutFlags & 1) != 0) m_fadeFlags |= 1;
    }
    if (m_pPauseResumeFade == nullptr && request.pauseResumeFade != nullptr) {
        m_pPauseResumeFade = request.pauseResumeFade;
        if ((request.fadeOutFlags & 2) != 0) m_fadeFlags |= 2;
    }
    if (request.history != nullptr) m_history = *request.history;
    // Levels that chose once are done; the play goes on at the innermost
    // level that continues.
    while (m_history.depth > 0 && !m_history.IsContinuous(m_history.depth)) --m_history.depth;
}

CAuContinuousPlaybackInstance::~CAuContinuousPlaybackInstance() {
    ReleaseFollowOn();
    if (m_owner != nullptr) m_owner->Release();
}

AURESULT CAuContinuousPlaybackInstance::Init() {
    // Until joined, the taken fades are not this instance's: the base Init
    // must not see them.
    CAuTransition* playStop = m_pPlayStopFade;
    CAuTransition* pauseResume = m_pPauseResumeFade;
    m_pPlayStopFade = nullptr;
    m_pPauseResumeFade = nullptr;
    const AURESULT result = CAuPlaybackInstance::Init();
    m_pPlayStopFade = playStop;
    m_pPauseResumeFade = pauseResume;
    // An instance that cannot start still hands the fades on from its Term.
    if (result != AU_Success) return result;
    // The emitter goes on along the path of the item before, when it is
    // the same playlist.
    if (m_takenPath != nullptr && m_pPositioning != nullptr)
        (void)m_path.Adopt(m_takenPath, *m_pPositioning);
    m_takenPath = nullptr;
    JoinTakenFade(m_pPlayStopFade, 1, kPendingStop);
    JoinTakenFade(m_pPauseResumeFade, 2, kPendingPause);
    if ((m_stateBits & kPendingMask) == 0 && m_pauseCount > 0 && m_pPauseResumeFade == nullptr)
        m_stateBits = static_cast<uint8_t>((m_stateBits & ~kPendingMask) | kPendingPause);
    return AU_Success;
}

void CAuContinuousPlaybackInstance::JoinTakenFade(CAuTransition*& handle, uint8_t fadeOutBit,
                                                  uint8_t pending) {
    if (handle == nullptr) return;
    const bool fadeOut = (m_fadeFlags & fadeOutBit) != 0;
    const AURESULT joined =
        g_pTransitionMgr != nullptr ? g_pTransitionMgr->AddTransitionUser(handle, this) : AU_Fail;
    if (joined != AU_Success && joined != AU_TransitionUserAlreadyAttached) {
        handle = nullptr;
        m_fadeFlags &= static_cast<uint8_t>(~fadeOutBit);
        return;
    }
    const AuTransitionState state = handle->State();
    if (state == AuTransitionState_Finished || state == AuTransitionState_ToRemove) {
        if (joined == AU_Success) (void)g_pTransitionMgr->RemoveTransitionUser(handle, this);
        handle = nullptr;
        m_fadeFlags &= static_cast<uint8_t>(~fadeOutBit);
        // What the fade was leading to happens at the start.
        const bool nonePending = (m_stateBits & kPendingMask) == 0;
        if (fadeOut && (pending == kPendingStop || nonePending))
            m_stateBits = static_cast<uint8_t>((m_stateBits & ~kPendingMask) | pending);
        return;
    }
    // The level the fade has reached, not the start of a new one.
    const float ratio = std::max((handle->CurrentDecibels() + 96.3f) * 0.010384216f, 0.0f);
    if (pending == kPendingStop) {
        m_playStopRatio = ratio;
        // A stop under way ends this item too; nothing starts after it
        // before the stop is over.
        if (fadeOut) m_lifeB |= kStopRequested;
    } else {
        m_pauseResumeRatio = ratio;
    }
    NotifyFade(14, -1);
}

void CAuContinuousPlaybackInstance::ReleaseFollowOn() {
    if (m_followOn != nullptr) m_followOn->Release();
    m_followOn = nullptr;
}

void CAuContinuousPlaybackInstance::DropDepth() {
    if (m_history.depth > 0) --m_history.depth;
    while (m_history.depth > 0 && !m_history.IsContinuous(m_history.depth)) --m_history.depth;
}

void CAuContinuousPlaybackInstance::FetchNextItem(bool onlyIfTimed) {
    if ((m_itemFlags & kFetched) != 0 || m_followOn == nullptr) return;
    while (m_followOn->NumItems() != 0) {
        CAuFollowOnList::Item& top = m_followOn->Top();
        if (top.provider == nullptr) {
            AuUniqueID child = 0;
            uint16_t position = 0;
            if (m_followOn->SelectContinuous(m_followOn->NumItems() - 1, GameObjectID(), child,
                                             position)) {
                if (m_history.depth >= 1 && m_history.depth <= AuPlayHistory::kMaxLevels)
                    m_history.positions[m_history.depth - 1] = position;
                m_nextId = child;
                m_mode = static_cast<int8_t>(top.container->GetTransitionMode() & 0xF);
                const bool timed = m_mode == 1 || m_mode == 2 || m_mode == 3 || m_mode == 5;
                m_transitionMs = timed ? top.container->GetTransitionTime(GameObjectID()) : 0.0f;
                m_itemFlags |= kFetched;
                return;
            }
            DropDepth();
            m_followOn->PopItem();
            continue;
        }
        if (onlyIfTimed) {
            // A branch goes on at its end unless the play it rejoins is timed.
            CAuFollowOnList* inner = top.argument;
            while (inner != nullptr && inner->NumItems() != 0 && inner->Top().provider != nullptr)
                inner = inner->Top().argument;
            if (inner == nullptr || inner->NumItems() == 0 || inner->Top().container == nullptr ||
                inner->Top().container->GetTransitionMode() != 5) {
                return;
            }
        }
        // The branch is over: the last one of its siblings goes on with the
        // list they split from, the others end here.
        CAuFollowOnList* next = m_followOn->TakeBranch();
        ReleaseFollowOn();
        m_followOn = next;
        if (next == nullptr) break;
    }
    ReleaseFollowOn();
    m_itemFlags |= kFetched;
}

bool CAuContinuousPlaybackInstance::PostNext(const Launch& launch) {
    if (m_nextId == 0 || g_pPendingActions == nullptr) return false;
    CAuAudioNode* next = FindContinuousNode(m_nextId);
    if (next == nullptr) return false;
    AuPlayAndContinueParams params;
    params.container = m_owner;
    params.node = next;
    params.gameObject = GameObjectID();
    params.history = &m_history;
    params.followOn = m_followOn;
    params.instance = launch.crossfadeMs > 0 ? this : nullptr;
    if (launch.playStopFade) params.playStopFade = {m_pPlayStopFade, (m_fadeFlags & 1) != 0};
    if (launch.pauseResumeFade)
        params.pauseResumeFade = {m_pPauseResumeFade, (m_fadeFlags & 2) != 0};
    params.pauseCount = m_pauseCount;
    params.path = m_path.HandOver();
    params.afterBreak = launch.afterBreak;
    params.delaySamples = launch.delaySamples;
    params.playNumber = m_playNumber;
    params.chainId = launch.chainId;
    params.crossfadeMs = launch.crossfadeMs;
    params.crossfadeCurve = m_mode == 2 ? AuCurveInterpolation_Sine : AuCurveInterpolation_Linear;
    CAuActionPlayAndContinue* action = CAuActionPlayAndContinue::Create(params);
    next->Release();
    if (action == nullptr) return false;
    AuPendingAction* record =
        AuPendingAction::Create(action, params.gameObject, m_playingID, m_userData, nullptr);
    if (record == nullptr) {
        action->Release();
        return false;
    }
    // A record that waits is found in the pending list afterwards; one that
    // ran at once is gone.
    const bool waits = launch.delaySamples >= kBuffer;
    g_pPendingActions->ScheduleAction(record);
    action->Release();
    if (launch.startPaused && waits) {
        for (const CAuPendingActionList::Node* node = g_pPendingActions->Pending().First();
             node != nullptr; node = node->next) {
            if (node->record != record) continue;
            // Each pause not yet resumed holds it back once.
            g_pPendingActions->PauseOnePending(record);
            break;
        }
    }
    return true;
}

bool CAuContinuousPlaybackInstance::NextJoinsVoice() const {
    // A paused item leaves its voice to pause the next one properly, and
    // only a single sound (directly or through containers that pass the
    // play on) can wait in a voice.
    if (m_pauseCount > 0 || (m_lifeB & kPaused) != 0) return false;
    CAuAudioNode* next = FindContinuousNode(m_nextId);
    if (next == nullptr) return false;
    const AuNodeType type = next->NodeType();
    next->Release();
    return type == AuNodeSound || type == AuNodeRanSeqCntr;
}

uint32_t CAuContinuousPlaybackInstance::EndNoticeFrames() {
    FetchNextItem(true);
    if (m_nextId == 0) return 0;
    switch (m_mode) {
        case 0:
            // Time for the next item to wait in the voice before this one ends.
            return NextJoinsVoice() ? 2 * kBuffer : 0;
        case 1:
        case 2:
            return std::max(AuContinuousMsToSamples(2.0f * m_transitionMs),
                            AuContinuousMsToSamples(50.0f)) +
                   kBuffer;
        case 4:
            return kBuffer;
        case 5:
            return UINT32_MAX;
        default:
            return 0;
    }
}

void CAuContinuousPlaybackInstance::PrepareNextPlay(uint32_t msLeft) {
    if ((m_lifeA & kStopBegun) != 0 || (m_lifeB & kStopRequested) != 0) return;
    FetchNextItem(true);
    if (m_nextId == 0) return;
    Launch launch;
    launch.pauseResumeFade = true;
    switch (m_mode) {
        case 0:
            // The next item waits in this voice and follows its last sample;
            // this item hands over everything, as at its end.
            if (!NextJoinsVoice()) return;
            launch.chainId = m_chainId;
            launch.playStopFade = true;
            break;
        case 1:
        case 2: {
            if (msLeft < 50) return;
            const float overlap = std::min(m_transitionMs, static_cast<float>(msLeft) * 0.5f);
            launch.delaySamples = AuContinuousMsToSamples(static_cast<float>(msLeft) - overlap);
            launch.crossfadeMs = static_cast<int32_t>(std::lround(overlap));
            break;
        }
        case 5:
            launch.delaySamples =
                std::max(AuContinuousMsToSamples(m_transitionMs) + StartDelay(), kBuffer);
            launch.playStopFade = true;
            break;
        default:
            return;
    }
    launch.startPaused = m_pauseCount > 0;
    if (!PostNext(launch)) return;
    m_lifeA |= kNextLaunched;
    ReleaseFollowOn();
    m_nextId = 0;
}

void CAuContinuousPlaybackInstance::OnVoiceEnding() {
    FetchNextItem(true);
    if (m_mode != 4 || m_nextId == 0) return;
    Launch launch;
    launch.playStopFade = true;
    launch.pauseResumeFade = true;
    if (!PostNext(launch)) return;
    m_lifeA |= kNextLaunched;
    ReleaseFollowOn();
    m_nextId = 0;
}

void CAuContinuousPlaybackInstance::Term() {
    if (m_termed) return;
    if (g_pPendingActions != nullptr) g_pPendingActions->ForgetPlaybackInstance(this);
    if ((m_lifeA & kNextLaunched) == 0) {
        FetchNextItem(false);
        const bool stopped = (m_lifeA & kStopped) != 0;
        const bool cutShort = (m_lifeB & kStopRequested) != 0 && (m_mode == 1 || m_mode == 2);
        if (m_nextId != 0 && !stopped && !cutShort) {
            Launch launch;
            launch.playStopFade = true;
            launch.pauseResumeFade = true;
            const uint32_t time = AuContinuousMsToSamples(m_transitionMs);
            if ((m_lifeA & kPlayToEndAnnounced) != 0 || m_termForced) {
                // Broken off: the next item keeps a distance from this one.
                launch.afterBreak = true;
                launch.delaySamples =
                    m_mode == 3 && time > kAfterEndSamples - 1 ? time : kAfterEndSamples;
            } else if (m_mode == 3) {
                launch.delaySamples = time;
            } else if (m_mode == 0) {
                // The voice is gone; the next item starts one the chain goes
                // on in.
                launch.chainId = m_chainId;
            }
            launch.startPaused = time != 0 && m_pauseCount > 0 && m_pPauseResumeFade == nullptr;
            if (PostNext(launch) && (m_lifeA & kEndAnnounced) != 0) m_lifeA |= kNextLaunched;
        }
    }
    m_lifeA &= static_cast<uint8_t>(~kEndAnnounced);
    ReleaseFollowOn();
    m_nextId = 0;
    CAuPlaybackInstance::Term();
}

void CAuContinuousPlaybackInstance::StopNow(uint32_t reason, bool silent) {
    m_itemFlags |= kFetched;
    m_nextId = 0;
    ReleaseFollowOn();
    CAuPlaybackInstance::StopNow(reason, silent);
}

void CAuContinuousPlaybackInstance::PlayToEnd(CAuAudioNode* node) {
    const AuUniqueID target = node != nullptr ? node->ID() : 0;
    const bool fetched = (m_itemFlags & kFetched) != 0;
    if (!fetched || m_nextId == 0 || CAuPendingActions::IsNodeOrAncestor(target, m_nextId)) {
        m_itemFlags &= static_cast<uint8_t>(~kFetched);
        m_nextId = 0;
        while (m_followOn != nullptr && m_followOn->NumItems() != 0) {
            CAuFollowOnList::Item& top = m_followOn->Top();
            if (top.provider != nullptr) {
                while (m_followOn->NumItems() != 0) m_followOn->PopItem();
                break;
            }
            if (!CAuPendingActions::IsNodeOrAncestor(target, top.container->ID())) break;
            m_followOn->PopItem();
            DropDepth();
        }
        if (m_followOn != nullptr && m_followOn->NumItems() == 0) ReleaseFollowOn();
    }
    CAuPlaybackInstance::PlayToEnd(node);
}

bool CAuContinuousPlaybackInstance::SeekAllowed() const {
    for (CAuAudioNode* each = m_pNode != nullptr ? m_pNode->Parent() : nullptr; each != nullptr;
         each = each->Parent()) {
        if (each->NodeType() != AuNodeRanSeqCntr) continue;
        const uint8_t mode = static_cast<CAuRandomSequenceContainer*>(each)->GetTransitionMode();
        if (mode == 1 || mode == 2 || mode == 5) return false;
        if (mode == 4 && (m_itemFlags & kCreatorFlag) == 0) return false;
    }
    return true;
}

void CAuContinuousPlaybackInstance::SeekByTime(int32_t ms, bool snap) {
    if (SeekAllowed()) CAuPlaybackInstance::SeekByTime(ms, snap);
}

void CAuContinuousPlaybackInstance::SeekByPercent(float percent, bool snap) {
    if (SeekAllowed()) CAuPlaybackInstance::SeekByPercent(percent, snap);
}

CAuDynamicSequencePlaybackInstance::CAuDynamicSequencePlaybackInstance(
    const AuInstanceCreateInfo& info)
    : CAuContinuousPlaybackInstance(info),
      m_sequence(info.continuation->dynamicSequence),
      m_oneVoice(info.chainId != 0) {
    m_sequence->AddRef();
    const CAuDynamicSequence::PlaylistItem& item = m_sequence->CurrentItem();
    m_itemCustomInfo = item.pCustomInfo;
    m_itemNode = item.audioNodeID;
}

CAuDynamicSequencePlaybackInstance::~CAuDynamicSequencePlaybackInstance() {
    m_sequence->Release();
}

void CAuDynamicSequencePlaybackInstance::Term() {
    if (m_termed) return;
    if (!m_termForced && g_pPlayingMgr != nullptr)
        g_pPlayingMgr->NotifyEndOfDynamicSequenceItem(m_playingID, m_itemCustomInfo, m_itemNode);
    CAuContinuousPlaybackInstance::Term();
}

void CAuDynamicSequencePlaybackInstance::FetchNextItem(bool onlyIfTimed) {
    CAuContinuousPlaybackInstance::FetchNextItem(onlyIfTimed);
    // A branch that waits for its end to rejoin its play has fetched
    // nothing yet; an item without a list of its own has nothing to fetch.
    const bool fetched = (ItemFlags() & kFetched) != 0 || FollowOn() == nullptr;
    // An item whose voice could not go on (no source) has begun its stop
    // without being stopped: the sequence goes on after it.
    const bool stopping = (m_lifeA & kStopped) != 0 || (m_lifeB & kStopRequested) != 0;
    // An item cut off before it played leaves the next one to the sequence,
    // which hears the failure and goes on itself.
    if (!fetched || stopping || !m_moreItems || m_termForced) return;
    if (NextID() != 0) {
        // The container the item played goes on first.
        m_moreItems = false;
        return;
    }
    // An item the game gave callback data hears its end before the sequence
    // takes the next one, so the game may still change what follows: only
    // its Term moves the sequence on, not the notice of its voice's end.
    if (onlyIfTimed && WaitsForItsEnd()) return;
    m_moreItems = false;
    m_sequence->PlayNextItem();
}

uint32_t CAuDynamicSequencePlaybackInstance::EndNoticeFrames() {
    // Items of one voice wait in it for the end of the one before.
    return m_oneVoice && m_moreItems && !WaitsForItsEnd() ? 2 * kBuffer : 0;
}

CAuPlaybackInstance* AuCreateContinuousInstance(const AuInstanceCreateInfo& info) {
    if (info.continuation->dynamicSequence != nullptr)
        return AuNew<CAuDynamicSequencePlaybackInstance>(g_DefaultPoolId, info);
    return AuNew<CAuContinuousPlaybackInstance>(g_DefaultPoolId, info);
}

//===-- container hooks ----------------------------------------------------===//

namespace {

AURESULT PlayContinuous(CAuRandomSequenceContainer& container, const AuActionPlayRequest& request) {
    CAuFollowOnList* list = dynamic_cast<CAuFollowOnList*>(request.followOn);
    const bool newPlay = list == nullptr;
    if (newPlay) {
        list = CAuFollowOnList::Create();
        if (list == nullptr) return AU_InsufficientMemory;
    } else {
        list->AddRef();
    }
    AURESULT result = list->PushContainer(container);
    if (result != AU_Success) {
        list->Release();
        return result;
    }
    AuUniqueID child = 0;
    uint16_t position = 0;
    if (!list->SelectContinuous(list->NumItems() - 1, request.gameObject, child, position)) {
        list->PopItem();
        result = newPlay ? AU_Fail : AuPlayNextInFollowOnList(request);
        list->Release();
        return result;
    }
    CAuAudioNode* node = FindContinuousNode(child);
    AuPlayHistory history = request.history != nullptr ? *request.history : AuPlayHistory{};
    AuAppendPlayHistory(history, position, true);
    AuActionPlayRequest copy = request;
    copy.continuous = true;
    copy.history = &history;
    copy.followOn = list;
    copy.continuousOwner = &container;
    if (newPlay) {
        copy.playNumber = g_continuousPlayNumber.fetch_add(1);
        // Children that follow without a transition continue one voice.
        copy.chainId = container.GetTransitionMode() == 0 ? AuNewChainID() : 0;
    }
    result = node != nullptr ? AuPlayChildNode(*node, copy) : AU_Fail;
    if (node != nullptr) node->Release();
    list->Release();
    return result;
}

AURESULT PlayNextInFollowOnList(const AuActionPlayRequest& request) {
    CAuFollowOnList* list = dynamic_cast<CAuFollowOnList*>(request.followOn);
    if (list == nullptr) return AU_Fail;
    AuPlayHistory history = request.history != nullptr ? *request.history : AuPlayHistory{};
    while (history.depth > 0 && !history.IsContinuous(history.depth)) --history.depth;
    list->AddRef();
    AURESULT result = AU_Fail;
    while (list->NumItems() != 0) {
        CAuFollowOnList::Item& top = list->Top();
        if (top.provider != nullptr) {
            CAuFollowOnList* next = list->TakeBranch();
            list->Release();
            list = next;
            if (list == nullptr) return AU_PartialSuccess;
            continue;
        }
        AuUniqueID child = 0;
        uint16_t position = 0;
        if (list->SelectContinuous(list->NumItems() - 1, request.gameObject, child, position)) {
            if (history.depth >= 1 && history.depth <= AuPlayHistory::kMaxLevels)
                history.positions[history.depth - 1] = position;
            const uint8_t mode = top.container->GetTransitionMode();
            const uint32_t delay =
                mode == 3
                    ? AuContinuousMsToSamples(top.container->GetTransitionTime(request.gameObject))
                    : kAfterEndSamples;
            CAuAudioNode* node = FindContinuousNode(child);
            result = AU_Fail;
            if (node != nullptr && g_pPendingActions != nullptr) {
                AuPlayAndContinueParams params;
                params.container = top.container;
                params.node = node;
                params.gameObject = request.gameObject;
                params.history = &history;
                params.followOn = list;
                params.playStopFade = {request.playStopFade, (request.fadeOutFlags & 1) != 0};
                params.pauseResumeFade = {request.pauseResumeFade, (request.fadeOutFlags & 2) != 0};
                params.pauseCount = request.pauseCount;
                params.path = request.pathState;
                params.delaySamples = delay;
                params.playNumber = request.playNumber;
                if (CAuActionPlayAndContinue* action = CAuActionPlayAndContinue::Create(params)) {
                    AuPendingAction* record =
                        AuPendingAction::Create(action, request.gameObject, request.playingID,
                                                request.playParams, request.externalSources);
                    if (record != nullptr) {
                        g_pPendingActions->ScheduleAction(record);
                        result = AU_Success;
                    }
                    action->Release();
                }
            }
            if (node != nullptr) node->Release();
            break;
        }
        if (history.depth > 0) --history.depth;
        while (history.depth > 0 && !history.IsContinuous(history.depth)) --history.depth;
        list->PopItem();
    }
    list->Release();
    return result;
}

// A child of a multi-play container gets a list of its own that leads back
// to the play's; the container counts it as one more use of that list.
AURESULT Branch(CAuMultiPlayContainer& container, AuActionPlayRequest& copy,
                const AuActionPlayRequest& request) {
    auto* parent = dynamic_cast<CAuFollowOnList*>(request.followOn);
    if (parent == nullptr) return AU_InsufficientMemory;
    CAuFollowOnList* branch = CAuFollowOnList::Create();
    if (branch == nullptr) return AU_InsufficientMemory;
    AURESULT result = container.BeginBranches(request);
    if (result == AU_Success) {
        result = branch->PushBranch(container, *parent);
        if (result != AU_Success) container.EndBranches(parent);
    }
    if (result != AU_Success) {
        branch->Release();
        return result;
    }
    copy.followOn = branch;
    // Branches play side by side, each in a voice of its own.
    copy.chainId = 0;
    return AU_Success;
}

const AuContinuousPlayHooks kHooks = {PlayContinuous, PlayNextInFollowOnList, Branch};

}  // namespace

void AuInstallContinuousPlayback(bool install) {
    AuSetContinuousPlayHooks(install ? &kHooks : nullptr);
}
