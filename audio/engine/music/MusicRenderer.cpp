// The music renderer: top-level contexts, action routing, the frame step,
// clip voices, delayed state changes and the segment-info repository.
//
// Index
//   life            Create, Destroy and the bounded wait for the contexts
//   top level       AddTopLevel, RemoveTopLevel
//   actions         Stop, Pause, Resume, SeekByTime, SeekByPercent
//   frame           FrameStep
//   voices          PlayTrackSource
//   state changes   OnStateChange, ApplyPendingStateChange, Reschedule...
//   repository      the playing positions the game reads
#include "audio/engine/music/MusicRenderer.h"

#include <chrono>
#include <cmath>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AuThread.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/music/MusicTrack.h"
#include "audio/engine/music/MusicVoice.h"
#include "audio/engine/music/SegmentContext.h"
#include "audio/engine/objects/AudioNode.h"
#include "audio/engine/objects/EventMgrThread.h"
#include "tov/Log/Log.h"
#include "tov/Threads/CriticalSection.h"

namespace {

// Keeps the list of top-level music contexts, routes actions to those that match, steps them per
// frame, starts clip voices and holds state changes back until the music is ready for them. The
// contexts are linked through nextTopLevel; one may drop out during a call on it, so walks that
// can cause this read the next link first. Held state changes form a second list, newest first.
// FrameStep stores playing positions in a repository with its own lock, from which
// GetPlayingSegmentInfo answers. Create must run before Get returns a renderer, and Destroy
// empties the list before deleting it.
CAuMusicRenderer* g_pRenderer = nullptr;

// A steady clock does not jump when the system time is set, so the difference of two stamps is a
// true elapsed time.
int64_t MusicTimeStamp() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

}  // namespace

// The last position stored for a playing id. Its age lets GetPlayingSegmentInfo estimate how far
// the music has moved since.
struct CAuMusicRenderer::RepositoryEntry {
    AuPlayingID playingId;
    AuSegmentInfo info;
    int64_t timeStamp;  // steady-clock ticks when `info` was stored
};

// The repository has a lock of its own, so a position query does not take the global lock here.
struct CAuMusicRenderer::Impl {
    tov::CriticalSection repositoryLock;
    AuArray<RepositoryEntry> repository;  // guarded by repositoryLock
    AuEvent contextRemoved{false};        // set each time a top-level context leaves
};

//===-- life ---------------------------------------------------------------===//

CAuMusicRenderer::CAuMusicRenderer() = default;

CAuMusicRenderer::~CAuMusicRenderer() {
    // Also covers a renderer whose Init failed, as Term copes with a null m_pImpl.
    Term();
}

CAuMusicRenderer* CAuMusicRenderer::Get() {
    return g_pRenderer;
}

bool CAuMusicRenderer::Init(float lookAheadRatio) {
    m_lookAheadRatio = lookAheadRatio;
    m_pHead = m_pTail = nullptr;
    m_count = 0;
    m_pImpl = AuNew<Impl>(g_DefaultPoolId);
    if (m_pImpl == nullptr) return false;
    m_pImpl->repository.SetPool(g_DefaultPoolId);
    return true;
}

void CAuMusicRenderer::Term() {
    // Held changes are freed without being applied.
    while (m_pPending != nullptr) {
        AuPendingStateChange* next = m_pPending->next;
        AuDelete(g_DefaultPoolId, m_pPending);
        m_pPending = next;
    }
    if (m_pImpl != nullptr) {
        m_pImpl->repository.Term();
        AuDelete(g_DefaultPoolId, m_pImpl);
        m_pImpl = nullptr;
    }
    // Merely forgets the contexts. Their instances and counts are given back in RemoveTopLevel, so
    // the list must have been emptied before this point.
    m_pHead = m_pTail = nullptr;
    m_count = 0;
}

AURESULT CAuMusicRenderer::Create(float lookAheadRatio) {
    // A second call keeps the existing renderer, and the ratio passed to it has no effect.
    if (g_pRenderer != nullptr) return AU_Success;
    auto* renderer = AuNew<CAuMusicRenderer>(g_DefaultPoolId);
    if (renderer == nullptr) return AU_Fail;
    // Runs before the pointer is published below, so no other thread can see a renderer without
    // its m_pImpl.
    if (!renderer->Init(lookAheadRatio)) {
        AuDelete(g_DefaultPoolId, renderer);
        return AU_Fail;
    }
    // The audio thread's frame step reads the renderer under the global lock.
    tov::ScopedLock guard(AuGlobalLock());
    g_pRenderer = renderer;
    return AU_Success;
}

void CAuMusicRenderer::Destroy() {
    CAuMusicRenderer* renderer = g_pRenderer;
    if (renderer == nullptr) return;
    // Has to come before the wait: without a stop request the loop below would see just those
    // contexts leave that end by themselves.
    AU::SoundEngine::StopAll();
    AU::SoundEngine::RenderAudio();

    // The audio thread releases the contexts as their stop reaches them.
    // Waiting in slices lets this notice an audio thread that stopped (or
    // is this thread) instead of waiting for a signal that cannot come.
    // An audio thread that renders no buffer (its output is gone) removes
    // nothing: after a while without progress the wait ends too.
    constexpr uint32_t kSliceMs = 20;
    constexpr uint32_t kSlicesWithoutProgress = 100;
    uint32_t idleSlices = 0;
    uint32_t lastCount = renderer->m_count.load();
    // 100 slices of 20 ms bound the wait to about 2 s without progress. A context that leaves
    // starts the count again, so a long list may take longer in all.
    while (renderer->m_count.load() != 0 && idleSlices < kSlicesWithoutProgress) {
        CAuAudioMgr* manager = g_pAudioMgr;
        if (manager == nullptr || !manager->Thread().IsRunning() ||
            CAuEventMgrThread::GetAudioThreadId() == AuGetCurrentThreadId()) {
            break;
        }
        (void)renderer->m_pImpl->contextRemoved.WaitFor(kSliceMs);
        const uint32_t count = renderer->m_count.load();
        // Progress means a falling count, not a signalled event. A slice in which the count stays
        // level or rises counts as idle.
        idleSlices = count < lastCount ? 0 : idleSlices + 1;
        lastCount = count;
    }
    {
        // Once the renderer is gone from under the global lock, no frame step
        // of the audio thread can still be using it.
        tov::ScopedLock guard(AuGlobalLock());
        // Looked at again under the lock, since the loop may have ended on a timeout or a stopped
        // thread with contexts still in the list.
        if (renderer->m_count != 0) {
            TOV_LOG(tov::kLogErr2,
                    "music engine: %u music contexts released without the audio thread",
                    renderer->m_count.load());
            renderer->ReleaseAllDirectly();
        }
        g_pRenderer = nullptr;
    }
    // Deleted after the lock is released; by then Get already returns null.
    AuDelete(g_DefaultPoolId, renderer);
}

void CAuMusicRenderer::DestroyAtEngineEnd() {
    CAuMusicRenderer* renderer = g_pRenderer;
    if (renderer == nullptr) return;
    TOV_LOG(tov::kLogErr2, "music engine: the sound engine ends first; the music ends with it");
    {
        tov::ScopedLock guard(AuGlobalLock());
        // Unlike Destroy, this neither asks for a stop nor waits: the contexts are released on the
        // calling thread.
        renderer->ReleaseAllDirectly();
    }
    g_pRenderer = nullptr;
    AuDelete(g_DefaultPoolId, renderer);
}

void CAuMusicRenderer::ReleaseAllDirectly() {
    // Starts again from the head each round, because stopping a context may change the list. A
    // round takes a context out either through its own stop or through RemoveTopLevel, so the loop
    // comes to an end.
    while (m_pHead != nullptr) {
        CAuMusicCtx* ctx = m_pHead;
        const uint32_t before = m_count.load();
        // Keeps the context alive through OnStopped, which may drop the other references to it.
        ctx->AddRef();
        ctx->OnStopped(-1);
        ctx->Release();
        // A lower count means that the context has left the list and may be deleted, so it is not
        // touched again.
        if (m_count.load() < before) continue;
        // Something still holds it: it leaves the list (and its instance
        // ends) so that nothing reaches a renderer that is gone.
        RemoveTopLevel(ctx);
    }
}

//===-- top level ----------------------------------------------------------===//

AURESULT CAuMusicRenderer::AddTopLevel(CAuMusicCtx* ctx, const AuMusicUserParams& params,
                                       CAuRegisteredObj* gameObject) {
    // The instance is created and initialised before the context is linked, so each failure path
    // leaves the list and the count as they were.
    IAuMusicInstance* instance = ctx->CreateInstance();
    if (instance == nullptr) return AU_InsufficientMemory;
    const AURESULT initialised = instance->Init(params, gameObject);
    if (initialised != AU_Success) {
        instance->Destroy();
        return initialised;
    }
    CAuAudioNode* node = ctx->GetNode();
    // The argument has to match the one in RemoveTopLevel, which takes this activity back when the
    // context leaves.
    if (node != nullptr && node->IncrementActivityCount(3) != AU_Success) {
        node->DecrementActivityCount(3);
        instance->Term();
        instance->Destroy();
        return AU_InsufficientMemory;
    }
    // Added at the head, so a walk that is already under way does not meet the new context.
    ctx->nextTopLevel = m_pHead;
    m_pHead = ctx;
    if (m_pTail == nullptr) m_pTail = ctx;
    m_count.fetch_add(1);
    ctx->SetInstance(instance);

    const AuPlayingID playingId = instance->PlayingID();
    if (playingId != 0 && g_pPlayingMgr != nullptr) {
        uint32_t flags = g_pPlayingMgr->IncrementActiveCount(playingId);
        // When no repository entry can be made the music still plays, but the flag is dropped, so
        // FrameStep does not gather positions that have nowhere to go.
        if ((flags & kCallbackPlayPosition) != 0 && AddRepositoryEntry(playingId) != AU_Success) {
            flags &= ~kCallbackPlayPosition;
        }
        ctx->SetCallbackFlags(flags);
        g_pPlayingMgr->NotifyMusicPlayStarted(playingId);
    }
    return AU_Success;
}

// Can be called for a context that is not in the list: the search then finds nothing and the count
// stays, but an instance it still has is ended all the same.
void CAuMusicRenderer::RemoveTopLevel(CAuMusicCtx* ctx) {
    CAuMusicCtx* previous = nullptr;
    for (CAuMusicCtx* each = m_pHead; each != nullptr; each = each->nextTopLevel) {
        if (each != ctx) {
            previous = each;
            continue;
        }
        (previous != nullptr ? previous->nextTopLevel : m_pHead) = each->nextTopLevel;
        // With the list A, B, removing B makes A the tail. Removing a sole context leaves head and
        // tail null.
        if (m_pTail == each) m_pTail = previous;
        each->nextTopLevel = nullptr;
        m_count.fetch_sub(1);
        break;
    }
    // A second call for the same context finds no instance, so the active count and the activity
    // count are given back once.
    if (IAuMusicInstance* instance = ctx->Instance(); instance != nullptr) {
        const AuPlayingID playingId = instance->PlayingID();
        if (playingId != 0) {
            // Matches AddTopLevel, which leaves this flag set when the entry was made.
            if ((ctx->CallbackFlags() & kCallbackPlayPosition) != 0) {
                RemoveRepositoryEntry(playingId);
            }
            if (g_pPlayingMgr != nullptr) g_pPlayingMgr->DecrementActiveCount(playingId);
        }
        if (CAuAudioNode* node = ctx->GetNode(); node != nullptr) node->DecrementActivityCount(3);
        // Detached before it is ended, so that code reaching the context during Term does not find
        // a half-ended instance.
        ctx->SetInstance(nullptr);
        instance->Term();
        instance->Destroy();
    }
    // Signalled last, so that Destroy wakes up to a count that has already dropped.
    if (m_pImpl != nullptr) m_pImpl->contextRemoved.Set();
}

//===-- actions ------------------------------------------------------------===//

namespace {

// The node must be the context's own, not an ancestor of it. A null game object and a playing id
// of 0 match anything. A context without an instance is not picked, so the actions can count on
// one when they start.
bool Picks(CAuMusicCtx& ctx, const CAuAudioNode* node, CAuRegisteredObj* gameObject,
           AuPlayingID playingId) {
    if (ctx.GetNode() != node) return false;
    IAuMusicInstance* instance = ctx.Instance();
    if (instance == nullptr) return false;
    if (gameObject != nullptr && instance->GameObject() != gameObject) return false;
    return playingId == 0 || instance->PlayingID() == playingId;
}

// Calls `act` on each top-level context that Picks; the next one is read
// first because `act` may take the context out of the list.
template <typename Act>
void ForEachPicked(CAuMusicCtx* head, const CAuAudioNode* node, CAuRegisteredObj* gameObject,
                   AuPlayingID playingId, Act act) {
    for (CAuMusicCtx* ctx = head; ctx != nullptr;) {
        // This is enough as long as `act` removes no other context than the one it was given; if
        // the next one were deleted too, the walk would follow a dead pointer.
        CAuMusicCtx* next = ctx->nextTopLevel;
        if (Picks(*ctx, node, gameObject, playingId)) act(*ctx);
        ctx = next;
    }
}

}  // namespace

AURESULT CAuMusicRenderer::Stop(const CAuAudioNode* node, CAuRegisteredObj* gameObject,
                                const AuMusicFade& transition, AuPlayingID playingId) {
    AURESULT result = AU_Success;
    // Goes on after a failure, so one context that cannot stop does not keep the others playing.
    // The caller gets AU_Fail if any failed, and AU_Success if none matched.
    ForEachPicked(m_pHead, node, gameObject, playingId, [&](CAuMusicCtx& ctx) {
        if (ctx.Stop(transition, -1) != AU_Success) result = AU_Fail;
    });
    return result;
}

AURESULT CAuMusicRenderer::Pause(const CAuAudioNode* node, CAuRegisteredObj* gameObject,
                                 const AuMusicFade& transition) {
    AURESULT result = AU_Success;
    // The playing id of 0 pauses all instances of the node on this object, whichever play request
    // started them.
    ForEachPicked(m_pHead, node, gameObject, 0, [&](CAuMusicCtx& ctx) {
        if (ctx.Pause(transition) != AU_Success) result = AU_Fail;
    });
    return result;
}

AURESULT CAuMusicRenderer::Resume(const CAuAudioNode* node, CAuRegisteredObj* gameObject,
                                  const AuMusicFade& transition, bool isMasterResume) {
    AURESULT result = AU_Success;
    ForEachPicked(m_pHead, node, gameObject, 0, [&](CAuMusicCtx& ctx) {
        if (ctx.Resume(transition, isMasterResume) != AU_Success) result = AU_Fail;
    });
    return result;
}

void CAuMusicRenderer::SeekByTime(const CAuAudioNode* node, CAuRegisteredObj* gameObject,
                                  int32_t milliseconds, bool snapToMarker) {
    ForEachPicked(m_pHead, node, gameObject, 0, [&](CAuMusicCtx& ctx) {
        // A copy for each context, so that whatever a seek does to its argument does not reach the
        // next one.
        int32_t value = milliseconds;
        if (ctx.SeekByTime(value, snapToMarker) == AU_Success && g_pPlayingMgr != nullptr) {
            // A seek that worked is announced like a fresh start of the music; one that failed
            // announces nothing.
            g_pPlayingMgr->NotifyMusicPlayStarted(ctx.Instance()->PlayingID());
        }
    });
}

void CAuMusicRenderer::SeekByPercent(const CAuAudioNode* node, CAuRegisteredObj* gameObject,
                                     float fraction, bool snapToMarker) {
    ForEachPicked(m_pHead, node, gameObject, 0, [&](CAuMusicCtx& ctx) {
        // The fraction is passed on as it comes. The clamp to 0..1 happens earlier, in the node's
        // RouteToRenderer.
        float value = fraction;
        if (ctx.SeekByPercent(value, snapToMarker) == AU_Success && g_pPlayingMgr != nullptr) {
            g_pPlayingMgr->NotifyMusicPlayStarted(ctx.Instance()->PlayingID());
        }
    });
}

//===-- frame --------------------------------------------------------------===//

void CAuMusicRenderer::FrameStep() {
    for (CAuMusicCtx* ctx = m_pHead; ctx != nullptr;) {
        // The context may leave the list during its own step.
        CAuMusicCtx* next = ctx->nextTopLevel;
        IAuMusicInstance* instance = ctx->Instance();
        // The position is stored before the instance takes its step, because that step may end the
        // context and its repository entry with it.
        if ((ctx->CallbackFlags() & kCallbackPlayPosition) != 0 && instance != nullptr) {
            AuSegmentInfo info;
            if (ctx->GetSegmentInfo(info) == AU_Success) {
                StoreSegmentInfo(instance->PlayingID(), info);
            }
        }
        if (instance != nullptr) instance->FrameStep();
        ctx = next;
    }
}

//===-- voices -------------------------------------------------------------===//

AURESULT CAuMusicRenderer::PlayTrackSource(CAuSegmentCtx& segmentCtx, CAuMusicTrack& track,
                                           CAuMusicSource* source, const AuTrackClip& clip,
                                           int32_t sourcePosition, uint32_t frameOffset,
                                           CAuMusicPBI** outVoice) {
    // Cleared first, so the caller sees null on each path that does not end with a started voice.
    if (outVoice != nullptr) *outVoice = nullptr;
    if (source == nullptr) return AU_InvalidParameter;
    IAuMusicInstance* instance = segmentCtx.Instance();
    CAuRegisteredObj* gameObject = instance != nullptr ? instance->GameObject() : nullptr;

    AuPriorityRecord priority;
    // Admit gets at `priority` through this pointer, so the record is copied into `info` after the
    // call and not before.
    CAuUpperEngine::Admission admission{&priority};
    const AURESULT admitted = CAuUpperEngine::Admit(track, gameObject, admission);
    // A refusal is not an error. Partial success lets the caller tell it from AU_Fail, and no
    // voice was made that would need to be ended.
    if (admitted != AU_Success) return AU_PartialSuccess;

    AuInstanceCreateInfo info;
    info.node = &track;
    info.gameObject = gameObject;
    info.priority = priority;
    info.nodeList = admission.nodeList;
    info.busList = admission.busList;
    // Without an instance the voice is made with the defaults for playing id, user data and
    // external sources.
    if (instance != nullptr) {
        const AuMusicUserParams& params = instance->UserParams();
        info.playingID = params.playingID;
        for (uint32_t i = 0; i < 3; ++i) info.userData[i] = params.playParams[i];
        info.externalSources = params.externalSources;
    }
    auto* voice = AuNew<CAuMusicPBI>(g_DefaultPoolId, info, segmentCtx, clip, sourcePosition);
    if (voice == nullptr) {
        // The admission is counted but no voice owns it yet, so it is given back by hand. Once the
        // voice exists its Term does this; doing both would give the count back twice.
        CAuUpperEngine::GiveBackAdmission(track, gameObject);
        return AU_Fail;
    }
    voice->SetSourceDescriptor(source);
    if (voice->Init() != AU_Success) {
        // Term gives the count back.
        voice->Term();
        AuDelete(g_DefaultPoolId, voice);
        return AU_Fail;
    }
    voice->SetRadius(admission.radius);
    // Set before StartVoice, so the delay is in place when the voice begins.
    voice->SetStartDelay(frameOffset);
    CAuUpperEngine::AddInstanceToList(voice);
    voice->StartVoice();
    // The contexts above give the fades.
    voice->PlayWithFade(0, AuCurveInterpolation_Linear, false, false);
    if (outVoice != nullptr) *outVoice = voice;
    return AU_Success;
}

//===-- state changes ------------------------------------------------------===//

CAuMusicCtx* CAuMusicRenderer::FindStateChangeContext(AuUniqueID stateGroup, int32_t& delay,
                                                      uint32_t& itemsAhead, int32_t& position) {
    CAuMusicCtx* best = nullptr;
    delay = 0;
    for (CAuMusicCtx* ctx = m_pHead; ctx != nullptr; ctx = ctx->nextTopLevel) {
        // Contexts that are not playing cannot hold a change, and GetStateChangeDelay needs an
        // instance.
        if (!ctx->IsPlaying() || ctx->Instance() == nullptr) continue;
        uint32_t ahead = 0;
        int32_t at = 0;
        const int32_t candidate = ctx->Instance()->GetStateChangeDelay(stateGroup, ahead, at);
        // The shortest delay wins and a tie keeps the context nearer the head: of 4800, 2400 and
        // 2400 the second is chosen. The two other outputs are written together with it, so they
        // describe the same context. With no candidate they stay untouched, which is why callers
        // start them at 0.
        if (best == nullptr || candidate < delay) {
            best = ctx;
            delay = candidate;
            itemsAhead = ahead;
            position = at;
        }
    }
    return best;
}

bool CAuMusicRenderer::OnStateChange(AuUniqueID stateGroup, AuUniqueID state) {
    int32_t delay = 0;
    uint32_t itemsAhead = 0;
    int32_t position = 0;
    CAuMusicCtx* ctx = FindStateChangeContext(stateGroup, delay, itemsAhead, position);
    // A change is held only if its delay is longer than one frame: a delay of exactly
    // kFrameSamples gives 0 here and is applied at once. Returning false leaves applying it to the
    // caller, while true means that the renderer keeps it.
    if (ctx == nullptr || delay - static_cast<int32_t>(kFrameSamples) <= 0) {
        // Applied now, so every change of the group still held is older: none
        // of them may fire later and take the state back.
        MarkGroupApplied(stateGroup);
        return false;
    }

    auto* record = AuNew<AuPendingStateChange>(g_DefaultPoolId);
    if (record == nullptr) {
        // Without memory for a record the change takes effect early instead of being lost.
        MarkGroupApplied(stateGroup);
        return false;
    }
    record->stateGroup = stateGroup;
    record->state = state;
    // New records go in at the head, so whatever follows a record is older. SupersedeOlder depends
    // on this order.
    record->next = m_pPending;
    m_pPending = record;
    if (ctx->Instance()->ScheduleStateChange(record, itemsAhead, position) == AU_Success) {
        // Means that a context still holds a pointer to the record. FreeSettledRecords leaves it
        // alone until the flag is cleared.
        record->flags = AuPendingStateChange::kPending;
        return true;
    }
    // The record is still the head of the list, so it can be unlinked without a search.
    m_pPending = record->next;
    AuDelete(g_DefaultPoolId, record);
    MarkGroupApplied(stateGroup);
    return false;
}

void CAuMusicRenderer::PostStateChange(const AuPendingStateChange& record) {
    // Applied here, on the audio thread, rather than through the command
    // queue: the audio thread is the queue's only reader and would wait for
    // ever on a full queue. The silent form skips the listeners (told when
    // the change was asked) and this hook.
    if (g_pStateMgr != nullptr) {
        g_pStateMgr->ApplyStateChange(record.stateGroup, record.state, false, true);
    }
}

void CAuMusicRenderer::SupersedeOlder(AuPendingStateChange* record) {
    // Starts behind the record, so newer changes of the group stay due. If A, B and C of one group
    // were held in that order, the list is C, B, A; applying B marks A as overtaken and leaves C
    // to fire later.
    for (AuPendingStateChange* older = record->next; older != nullptr; older = older->next) {
        if (older->stateGroup == record->stateGroup) older->flags |= AuPendingStateChange::kApplied;
    }
}

// Marks the records but frees none, as a context may still point at them. They go when it reports
// back through ApplyPendingStateChange or ReschedulePendingStateChange.
void CAuMusicRenderer::MarkGroupApplied(AuUniqueID stateGroup) {
    for (AuPendingStateChange* each = m_pPending; each != nullptr; each = each->next) {
        if (each->stateGroup == stateGroup) each->flags |= AuPendingStateChange::kApplied;
    }
}

void CAuMusicRenderer::FreeSettledRecords() {
    // Walks by the address of the link, so the head and an inner record are unlinked in the same
    // way. After a removal `link` stays where it is, because it already leads to the next record.
    for (AuPendingStateChange** link = &m_pPending; *link != nullptr;) {
        AuPendingStateChange* each = *link;
        if ((each->flags & AuPendingStateChange::kPending) != 0) {
            link = &each->next;
            continue;
        }
        *link = each->next;
        AuDelete(g_DefaultPoolId, each);
    }
}

uint32_t CAuMusicRenderer::PendingStateChangeCount() const {
    uint32_t count = 0;
    for (const AuPendingStateChange* each = m_pPending; each != nullptr; each = each->next) ++count;
    return count;
}

void CAuMusicRenderer::ApplyPendingStateChange(AuPendingStateChange* record) {
    // Compares addresses before reading the record, since it may have been freed already and must
    // not be followed then.
    bool found = false;
    for (AuPendingStateChange* each = m_pPending; each != nullptr; each = each->next) {
        found = found || each == record;
    }
    if (!found) return;
    // The context is done with the record, so the call at the end can free it. For a change
    // already marked as applied nothing else happens, and the newer state stays in force.
    record->flags &= static_cast<uint8_t>(~AuPendingStateChange::kPending);
    if ((record->flags & AuPendingStateChange::kApplied) == 0) {
        record->flags |= AuPendingStateChange::kApplied;
        PostStateChange(*record);
        SupersedeOlder(record);
    }
    // Frees `record` as well, so the caller must not use it after this.
    FreeSettledRecords();
}

// The flags are read without a search, so the record must still be in the list, unlike in
// ApplyPendingStateChange.
void CAuMusicRenderer::ReschedulePendingStateChange(AuPendingStateChange* record) {
    // A newer change of the group has already taken effect, so this one is dropped and not given a
    // new place in the music.
    if ((record->flags & AuPendingStateChange::kApplied) != 0) {
        record->flags &= static_cast<uint8_t>(~AuPendingStateChange::kPending);
        FreeSettledRecords();
        return;
    }
    int32_t delay = 0;
    uint32_t itemsAhead = 0;
    int32_t position = 0;
    CAuMusicCtx* ctx = FindStateChangeContext(record->stateGroup, delay, itemsAhead, position);
    if (ctx != nullptr && delay - static_cast<int32_t>(kFrameSamples) > 0 &&
        ctx->Instance()->ScheduleStateChange(record, itemsAhead, position) == AU_Success) {
        // The record keeps its flag and its place in the list, so its age relative to the other
        // changes of its group is unchanged.
        return;
    }
    PostStateChange(*record);
    // The plain assignment clears kPending and sets kApplied in one step, which lets
    // FreeSettledRecords delete the record below.
    record->flags = AuPendingStateChange::kApplied;
    SupersedeOlder(record);
    FreeSettledRecords();
}

//===-- repository ---------------------------------------------------------===//

AURESULT CAuMusicRenderer::AddRepositoryEntry(AuPlayingID playingId) {
    tov::ScopedLock guard(m_pImpl->repositoryLock);
    AuArray<RepositoryEntry>& entries = m_pImpl->repository;
    // Grows one entry at a time: few playing ids ask for the position.
    if (entries.Length() == entries.Reserved() && !entries.Reserve(entries.Length() + 1)) {
        return AU_InsufficientMemory;
    }
    RepositoryEntry* entry = entries.AddLast();
    entry->playingId = playingId;
    // Until FrameStep stores a first position, a query for this id succeeds and returns this
    // initial info.
    entry->info = AuSegmentInfo{};
    entry->timeStamp = MusicTimeStamp();
    return AU_Success;
}

void CAuMusicRenderer::RemoveRepositoryEntry(AuPlayingID playingId) {
    tov::ScopedLock guard(m_pImpl->repositoryLock);
    AuArray<RepositoryEntry>& entries = m_pImpl->repository;
    for (uint32_t i = 0; i < entries.Length(); ++i) {
        if (entries[i].playingId != playingId) continue;
        // Takes out one entry per call. AddRepositoryEntry does not look for duplicates, so two
        // contexts with the same playing id have an entry each and remove one each.
        entries.RemoveAt(i);
        return;
    }
}

// An id without an entry is skipped silently, and when an id has several entries the first one is
// updated.
void CAuMusicRenderer::StoreSegmentInfo(AuPlayingID playingId, const AuSegmentInfo& info) {
    tov::ScopedLock guard(m_pImpl->repositoryLock);
    for (RepositoryEntry& entry : m_pImpl->repository) {
        if (entry.playingId != playingId) continue;
        entry.info = info;
        entry.timeStamp = MusicTimeStamp();
        return;
    }
}

AURESULT CAuMusicRenderer::GetPlayingSegmentInfo(AuPlayingID playingId, AuSegmentInfo& out,
                                                 bool extrapolate) {
    tov::ScopedLock guard(m_pImpl->repositoryLock);
    for (const RepositoryEntry& entry : m_pImpl->repository) {
        if (entry.playingId != playingId) continue;
        out = entry.info;
        // Without any positive duration there is no stretch of music to move through, so the
        // position is returned as stored.
        if (extrapolate && (out.preEntryDuration > 0 || out.activeDuration > 0 ||
                            out.postExitDuration > 0)) {
            const float ticksPerMs = AU::SoundEngine::GetTicksPerMillisecond();
            // Guards the division below against a rate of 0.
            if (ticksPerMs > 0.0f) {
                const double elapsed = static_cast<double>(MusicTimeStamp() - entry.timeStamp);
                // At 1000000 ticks per millisecond, 16500000 elapsed ticks are 16.5 ms, and the
                // cast adds 16. Only the caller's copy moves on; the entry keeps the position of
                // its last frame, so repeated queries do not add up.
                out.currentPosition += static_cast<int32_t>(elapsed / ticksPerMs);
            }
        }
        return AU_Success;
    }
    // No entry for this id: `out` has not been written.
    return AU_Fail;
}
