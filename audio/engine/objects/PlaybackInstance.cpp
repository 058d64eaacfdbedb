// Playback instances: fades, computed values, notifications and the voice
// commands of one playing sound.
//
// Index
//   life        construction, Init, Term, StopNow
//   fades       play, stop, pause, resume, TransUpdate
//   values      ComputeParameters, modifiers, notifications, priority
//   limits      virtual behaviour, kills, virtual counting, list removal
//   voice       voice notifications and queries
#include "audio/engine/objects/PlaybackInstance.h"

#include <algorithm>
#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/BankValues.h"
#include "audio/engine/core/ExternalSources.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/Listener.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/MotionMgr.h"
#include "audio/engine/core/MotionRouting.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/core/VoiceVolumes.h"
#include "audio/engine/objects/InstanceList.h"
#include "audio/engine/objects/MotionNode.h"
#include "audio/engine/objects/NodeServices.h"
#include "audio/engine/objects/Sound.h"
#include "audio/engine/objects/SourceDescriptor.h"

// Turns play, stop, pause and seek requests for one sound into voice commands and a volume the
// voice can read. Requests either start a fade or act at once; fade steps come back through
// TransUpdate, which stores a ratio and calls RecomputeEffective, and a fade that ends in silence
// finishes the stop or pause. Values come from the node tree in ComputeParameters and are then
// kept current by change notifications. Init takes the list places, counts and copies that Term
// gives back, so the two must stay in step. Commands leave through this pointer, and while it is
// null they are dropped.
IAuVoiceCommands* g_pVoiceCommands = nullptr;

namespace {

// dB of a fade to its ratio: -96.3 is 0, 0 dB is 1.
constexpr float kDecibelsToRatio = 0.010384216f;

// Numbers instances in order of construction; wraps to 0 after the largest 32-bit value.
uint32_t g_instanceSequence = 0;
// Number of instances that carry the virtual bit in m_listBits; MarkVirtual and UnmarkVirtual keep
// the two in step.
uint32_t g_virtualInstances = 0;

// The level of a fade ratio in dB.
float FadeLevel(float ratio) {
    // The inverse of the conversion in TransUpdate, so a new fade can begin at the level the last
    // one reached: ratio 1 gives 0 dB, 0.5 gives -48.15 dB and 0 gives -96.3 dB.
    return ratio * 96.3f - 96.3f;
}

}  // namespace

// Optional hook that UnmarkVirtual calls after lowering the count, when its caller asks for the
// check. RemoveFromLists does not ask.
void (*g_pOnVirtualCountDecrement)(bool enforce) = nullptr;

uint32_t AuVirtualInstanceCount() {
    return g_virtualInstances;
}
// Clears only the total. Instances still marked keep their bit, which is why UnmarkVirtual tests
// for zero before it subtracts.
void AuResetVirtualInstanceCount() {
    g_virtualInstances = 0;
}
void AuResetInstanceSequence() {
    g_instanceSequence = 0;
}

//===-- life ---------------------------------------------------------------===//

CAuPlaybackInstance::CAuPlaybackInstance(const AuInstanceCreateInfo& info)
    : m_pNode(info.node),
      m_pGameObject(info.gameObject),
      m_pNodeList(info.nodeList),
      m_pBusList(info.busList),
      m_playingID(info.playingID),
      m_playNumber(info.playNumber),
      m_chainId(info.chainId),
      m_startPosition(info.startPosition),
      m_modeBits(static_cast<uint8_t>((info.feedback ? 1 : 0) << 2 |
                                      (info.startPosition != 0 ? 1 : 0) << 4)),
      m_priority(info.priority.priority),
      m_basePriority(info.priority.basePriority),
      m_distanceOffset(info.priority.distanceOffset) {
    // The arrays need their pool before the first item is added, and node notifications may add
    // modifiers once AddInstance has run below.
    m_modifiers.SetPool(g_DefaultPoolId);
    m_positions.SetPool(g_DefaultPoolId);
    std::copy(std::begin(info.userData), std::end(info.userData), m_userData);
    m_pExternalSources = info.externalSources;
    // The instance holds its own reference on the external sources, the game object and the node;
    // Term releases the three.
    if (m_pExternalSources != nullptr) m_pExternalSources->AddRef();
    m_sequence = g_instanceSequence++;
    if (m_pGameObject != nullptr) m_pGameObject->AddRef();
    if (m_pNode != nullptr) {
        m_pNode->AddRef();
        m_pNode->AddInstance(this);
    }
    // The centre speaker until the source tells its real layout.
    m_sourceFormat.packed = 1u << 2;
    // With the LFE bit the starting mask 4 becomes 0xC.
    if (info.lfeChannel) m_sourceFormat.packed |= 1u << 3;
}

CAuPlaybackInstance::~CAuPlaybackInstance() {
    Term();
}

AuGameObjectID CAuPlaybackInstance::GameObjectID() const {
    return m_pGameObject != nullptr ? m_pGameObject->ID() : AU_INVALID_GAME_OBJECT;
}

// Takes ownership of the descriptor and deletes the one owned before. Passing the same pointer
// again is harmless, since the delete is skipped. m_pSourceDescriptor then points to the same
// object, so Term has to clear both.
void CAuPlaybackInstance::AdoptSourceDescriptor(CAuSourceDescriptor* source) {
    if (m_pOwnSource != nullptr && m_pOwnSource != source) AuDelete(g_DefaultPoolId, m_pOwnSource);
    m_pOwnSource = source;
    m_pSourceDescriptor = source;
}

// Registers the instance first and copies positioning second. A failure in the copy returns with
// lists, counts and a possibly half-filled record in place; Term undoes them, so a failed instance
// still has to go through Term or the destructor.
AURESULT CAuPlaybackInstance::Init() {
    // The lists take the instance whatever their answer: a list that cannot
    // grow only loses the instance's share of its limit.
    if (m_pNodeList != nullptr) (void)m_pNodeList->Insert(this, AuInstanceListNode);
    if (m_pBusList != nullptr) (void)m_pBusList->Insert(this, AuInstanceListBus);
    if (g_pGlobalInstanceList != nullptr) {
        (void)g_pGlobalInstanceList->Insert(this, AuInstanceListGlobal);
    }

    // A zero id is replaced before it is counted, because Term takes zero to mean that nothing was
    // counted.
    if (m_playingID == 0) m_playingID = 2;
    if (g_pPlayingMgr != nullptr) m_callbackFlags = g_pPlayingMgr->IncrementActiveCount(m_playingID);

    // The bit is only ever raised here; ComputeParameters later sets or clears it from the node's
    // current answer.
    if (m_pNode != nullptr && m_pNode->GetBypassAllFx(GameObjectID())) m_modeBits |= 1 << 3;
    const AURESULT copied = CopyPositioning();
    // The path is attached only after a full copy, because it runs on the paths and playlist
    // inside that copy.
    if (copied != AU_Success) return copied;
    if (m_pPositioning != nullptr && m_pNode != nullptr)
        m_path.Attach(*m_pPositioning, SavedPathState(), m_pNode->ID(), m_playingID);
    return AU_Success;
}

// The saved path state lives in the record of the node that owns the positioning, not in this
// instance's copy. It therefore outlives the instance and is shared by the instances under the
// same owner. Null when there is no node, owner or record.
AuPathState* CAuPlaybackInstance::SavedPathState() {
    CAuActorNode* owner = m_pNode != nullptr ? m_pNode->PositioningOwner() : nullptr;
    CAuPositioningRecord* record = owner != nullptr ? owner->Positioning() : nullptr;
    return record != nullptr ? &record->savedPath : nullptr;
}

// Gives the instance its own positioning record, so that game parameters can change it for this
// object without touching the node's record. No node, no owner or no record is a success: the
// instance then plays with the pan values alone.
AURESULT CAuPlaybackInstance::CopyPositioning() {
    if (m_pNode == nullptr) return AU_Success;
    CAuActorNode* owner = m_pNode->PositioningOwner();
    if (owner == nullptr) return AU_Success;
    // The pans as the game's parameters move them for this object, and
    // whether the 2-D panner is on at all.
    const AuPanAnswer pan = owner->GetPan(GameObjectID());
    // The pans are read before the test for a record, since a sound without one is still panned.
    m_panX = pan.x;
    m_panY = pan.y;
    // Despite its name the field holds whether the 2-D panner is on; kind 33 in
    // PositioningNotification writes it too.
    m_spread = pan.pannerEnabled;
    m_percent = owner->CenterPercent();
    if (owner->Positioning() == nullptr) return AU_Success;
    m_pPositioning = AuNew<CAuPositioningRecord>(g_DefaultPoolId);
    if (m_pPositioning == nullptr) return AU_InsufficientMemory;
    // Both arrays must have a pool before CopyFrom fills them.
    m_pPositioning->vertices.SetPool(g_DefaultPoolId);
    m_pPositioning->playlist.SetPool(g_DefaultPoolId);
    const AURESULT copied = m_pPositioning->CopyFrom(*owner->Positioning());
    // On failure the partly filled record stays in m_pPositioning, where Term frees its paths and
    // the record itself.
    if (copied != AU_Success) return copied;
    if (m_pPositioning->attenuationId != 0) {
        AuAttenuationSummary summary;
        if (g_pNodeAttenuations == nullptr ||
            !g_pNodeAttenuations->GetSummary(m_pPositioning->attenuationId, summary)) {
            // A record that names an attenuation which cannot be found fails Init as a whole,
            // rather than playing without its distance curve.
            return AU_Fail;
        }
        // The cone values are copied from the attenuation so GetVoicePositioning can hand them out
        // without another lookup.
        m_pPositioning->coneOutsideVolume = summary.coneOutsideVolume;
        m_pPositioning->coneOutsideLowPass = summary.coneLowPass;
        return SubscribeAttenuationRtpcs();
    }
    return AU_Success;
}

// Subscribes the positioning copy to the game parameters that drive its attenuation. Expects
// m_pPositioning and g_pNodeAttenuations to be set, which CopyPositioning has checked. The first
// failing subscription ends the loop and is returned.
AURESULT CAuPlaybackInstance::SubscribeAttenuationRtpcs() {
    uint32_t count = 0;
    const AuAttenuationRtpc* entries =
        g_pNodeAttenuations->GetRtpcs(m_pPositioning->attenuationId, count);
    if (count == 0 || g_pRTPCMgr == nullptr) return AU_Success;
    for (uint32_t i = 0; i < count; ++i) {
        const AuAttenuationRtpc& entry = entries[i];
        // An entry read without points has no curve to follow.
        if (entry.curve.count == 0) continue;
        // Raised before the call, so that Term unsubscribes even when a later entry fails after
        // earlier ones succeeded.
        m_attenuationRtpcs.subscribed = true;
        // The attenuation keeps one entry per (game parameter, parameter):
        // the game parameter tells the curves of one parameter apart.
        const AURESULT result = g_pRTPCMgr->SubscribeRTPC(
            &m_attenuationRtpcs, AuRTPCSubscriber_Positioning, entry.rtpcId, entry.paramId,
            entry.rtpcId, entry.curve.scaling, entry.curve.points, entry.curve.count,
            GameObjectID());
        if (result != AU_Success) return result;
    }
    return AU_Success;
}

AURESULT CAuPlaybackInstance::AttenuationRtpcs::SetParamFromRtpc(const AuRTPCChange& change) {
    RefreshRtpc(change.paramId, change.value);
    return AU_Success;
}

// Parameters 13 and 14 land in drivenParams[0] and [1]. Other ids are ignored, which also keeps
// the index inside the two slots, and a change that comes without a positioning copy is dropped.
void CAuPlaybackInstance::AttenuationRtpcs::RefreshRtpc(uint32_t paramId, float value) {
    CAuPositioningRecord* copy = m_owner.m_pPositioning;
    if (copy == nullptr || (paramId != 13 && paramId != 14)) return;
    copy->drivenParams[paramId - 13] = value;
}

// May run more than once for an instance: the loop count is read again each time, but the path
// starts only on the first run, so a later one does not restart its movement.
void CAuPlaybackInstance::StartVoice() {
    if (m_pNode != nullptr) m_loopCount = m_pNode->EffectiveLoopCount();
    if ((m_lifeB & kVoiceStarted) == 0) {
        m_path.Start(SavedPathState());
        // A play that began paused holds its path from the first frame.
        if ((m_lifeB & kPaused) != 0) m_path.Pause();
    }
    m_lifeB |= kVoiceStarted;
}

// Runs once, guarded by m_termed, because the destructor calls it again after an explicit call.
// The order matters: leaving the lists needs the node and the game object for its counting
// records, the path must let go of the positioning copy before that is freed, and the node is
// released last.
void CAuPlaybackInstance::Term() {
    if (m_termed) return;
    m_termed = true;
    RemoveFromLists();
    RemoveFades();
    m_lifeA &= static_cast<uint8_t>(~kEndAnnounced);
    // Gives back the count taken in Init. An id still 0 means Init never ran, since Init replaces
    // zero.
    if (g_pPlayingMgr != nullptr && m_playingID != 0)
        g_pPlayingMgr->DecrementActiveCount(m_playingID);
    if (m_pGameObject != nullptr) {
        m_pGameObject->Release();
        m_pGameObject = nullptr;
    }
    m_path.Release();
    if (m_attenuationRtpcs.subscribed && g_pRTPCMgr != nullptr) {
        // Done before the positioning copy is deleted, as the subscriber writes into that copy.
        g_pRTPCMgr->UnsubscribeRTPC(&m_attenuationRtpcs);
        m_attenuationRtpcs.subscribed = false;
    }
    if (m_pPositioning != nullptr) {
        m_pPositioning->FreePaths();
        AuDelete(g_DefaultPoolId, m_pPositioning);
        m_pPositioning = nullptr;
    }
    ReleaseFeedbackData();
    m_modifiers.Term();
    m_positions.Term();
    if (m_pOwnSource != nullptr) {
        // Clears the alias only when it points to the owned descriptor; one set from elsewhere is
        // not ours to drop.
        if (m_pSourceDescriptor == m_pOwnSource) m_pSourceDescriptor = nullptr;
        AuDelete(g_DefaultPoolId, m_pOwnSource);
        m_pOwnSource = nullptr;
    }
    if (m_pExternalSources != nullptr) {
        m_pExternalSources->Release();
        m_pExternalSources = nullptr;
    }
    if (m_pNode != nullptr) {
        // The instance leaves the node's list before its reference goes, since the release may be
        // the last one.
        m_pNode->RemoveInstance(this);
        m_pNode->Release();
        m_pNode = nullptr;
    }
}

// Ends the instance at once; later calls do nothing because kStopBegun is already set. With silent
// no Stop command is queued. Reasons 0 and 2 also drop the fades and the path and set kStopped,
// while other reasons only mark the stop as begun and leave the fades and path alone.
void CAuPlaybackInstance::StopNow(uint32_t reason, bool silent) {
    if ((m_lifeA & kStopBegun) != 0) return;
    m_lifeA |= kStopBegun;
    if (!silent) Queue(AuVoiceCommand_Stop);
    if (reason != 0 && reason != 2) return;
    RemoveFades();
    m_path.Release();
    m_lifeA &= static_cast<uint8_t>(~kEndAnnounced);
    m_lifeA |= kStopped;
}

void CAuPlaybackInstance::Queue(AuVoiceCommand command) {
    if (g_pVoiceCommands != nullptr) g_pVoiceCommands->QueueVoiceCommand(this, command);
}

//===-- fades --------------------------------------------------------------===//

bool CAuPlaybackInstance::StartFade(CAuTransition*& handle, uint32_t target, float from, float to,
                                    int32_t timeMs, AuCurveInterpolation curve) {
    if (g_pTransitionMgr == nullptr) return false;
    AuTransitionParams params;
    params.user = this;
    params.kind = target;
    params.start = from;
    params.target = to;
    params.timeMs = timeMs;
    params.shape = curve;
    params.decibels = true;
    params.mirror = true;
    handle = g_pTransitionMgr->AddTransition(params, true);
    return handle != nullptr;
}

// Needs no test of the manager: a non-null handle can only have come from it through StartFade.
void CAuPlaybackInstance::RedirectFade(CAuTransition* handle, uint32_t target, float to,
                                       int32_t timeMs, AuCurveInterpolation curve) {
    (void)g_pTransitionMgr->ChangeTransitionTarget(handle, target, to, timeMs, curve,
                                                   AuValueMeaning_Independent);
}

void CAuPlaybackInstance::RemoveFades() {
    // Without a manager the transitions are gone too, so the handles are just forgotten.
    if (g_pTransitionMgr == nullptr) {
        m_pPlayStopFade = nullptr;
        m_pPauseResumeFade = nullptr;
        return;
    }
    if (m_pPlayStopFade != nullptr) {
        (void)g_pTransitionMgr->RemoveTransitionUser(m_pPlayStopFade, this);
        m_pPlayStopFade = nullptr;
    }
    if (m_pPauseResumeFade != nullptr) {
        (void)g_pTransitionMgr->RemoveTransitionUser(m_pPauseResumeFade, this);
        m_pPauseResumeFade = nullptr;
    }
}

// Sets up the fade before queuing the play command, so the voice starts from the faded level and
// not from full volume. With timeMs 0 or less the ratio is left as it is.
void CAuPlaybackInstance::PlayWithFade(int32_t timeMs, AuCurveInterpolation curve, bool paused,
                                       bool newFrame) {
    if (timeMs > 0) {
        m_playStopRatio = 0.0f;
        if (m_pPlayStopFade != nullptr) {
            RedirectFade(m_pPlayStopFade, kFadePlay, 0.0f, timeMs, curve);
        } else if (StartFade(m_pPlayStopFade, kFadePlay, kSilence, 0.0f, timeMs, curve)) {
            m_fadeFlags &= static_cast<uint8_t>(~1);
            NotifyFade(14, timeMs);
        } else {
            TransUpdate(kFadePlay, 0.0f, true);
        }
        RecomputeEffective();
    }
    if (paused || (m_stateBits & kPendingMask) == kPendingPause) {
        m_lifeB |= kPaused;
        Queue(AuVoiceCommand_PlayPaused);
        // A play that begins paused must not use up its fade-in while nothing is heard; Resume
        // lets the transition run on.
        if (m_pPlayStopFade != nullptr) (void)g_pTransitionMgr->PauseTransition(m_pPlayStopFade);
    } else {
        Queue(AuVoiceCommand_Play);
    }
    // A stop that was already pending is carried out after the play command is queued, so the
    // receiver gets Play and then Stop, in that order.
    if ((m_stateBits & kPendingMask) == kPendingStop) StopNow(0, false);
    if (newFrame && g_pVoiceCommands != nullptr) g_pVoiceCommands->AdvanceFrameStamp();
}

// Stops by the gentlest way the current state allows: at once when paused or pausing, by a fade
// when a time is given, by hurrying a running fade to silence when there is a voice, and at once
// when there is none. With a fade, the real stop happens in TransUpdate when the fade reports
// done.
void CAuPlaybackInstance::StopWithFade(int32_t timeMs, AuCurveInterpolation curve, bool force) {
    // Bit 1 of m_fadeFlags marks the pause/resume fade as heading for silence, bit 0 does the same
    // for the play/stop fade. A paused sound has no audible level to fade, and its play/stop fade
    // is held, so a fade would not finish.
    if ((m_lifeB & kPaused) != 0 || (m_pPauseResumeFade != nullptr && (m_fadeFlags & 2) != 0)) {
        StopNow(0, false);
        return;
    }
    m_lifeB |= kStopRequested;
    if (timeMs > 0) {
        if (m_pPlayStopFade != nullptr) {
            RedirectFade(m_pPlayStopFade, kFadeStop, kSilence, timeMs, curve);
            // Starts from the present ratio, so stopping halfway through a fade-in goes down from
            // there: ratio 0.5 starts at -48.15 dB.
            m_fadeFlags |= 1;
        } else if (StartFade(m_pPlayStopFade, kFadeStop, FadeLevel(m_playStopRatio), kSilence,
                             timeMs, curve)) {
            m_fadeFlags |= 1;
            NotifyFade(14, timeMs);
        } else {
            TransUpdate(kFadeStop, kSilence, true);
        }
        return;
    }
    if ((m_stateBits & kVoiceMask) != 0) {
        if (m_pPlayStopFade != nullptr) {
            // A time of 0 sends the running fade to silence, and its last update then stops the
            // instance.
            RedirectFade(m_pPlayStopFade, kFadeStop, kSilence, 0, AuCurveInterpolation_Linear);
            m_fadeFlags |= 1;
        } else if (force) {
            StopSilent();
        }
        return;
    }
    StopNow(0, false);
}

// Drops the level to silence itself and then stops without a Stop command. Feedback instances (bit
// 2 of m_modeBits) keep their levels.
void CAuPlaybackInstance::StopSilent() {
    if ((m_modeBits & (1 << 2)) == 0) {
        m_playStopRatio = 0.0f;
        m_effectiveVolume = kSilence;
        m_effectiveLFE = kSilence;
    }
    StopNow(0, true);
}

// Counts each pause so that ResumeWithFade can match them. The instance becomes paused only at the
// end of a fade, when TransUpdate calls Pause; until then kPaused is clear and a resume can turn
// the same fade around.
void CAuPlaybackInstance::PauseWithFade(int32_t timeMs, AuCurveInterpolation curve) {
    ++m_pauseCount;
    if (timeMs > 0) {
        if (m_pPauseResumeFade != nullptr) {
            RedirectFade(m_pPauseResumeFade, kFadePause, kSilence, timeMs, curve);
            m_fadeFlags |= 2;
        } else if (StartFade(m_pPauseResumeFade, kFadePause, FadeLevel(m_pauseResumeRatio),
                             kSilence, timeMs, curve)) {
            m_fadeFlags |= 2;
            NotifyFade(14, timeMs);
        } else {
            TransUpdate(kFadePause, kSilence, true);
        }
        return;
    }
    if ((m_stateBits & kVoiceMask) == 0) {
        Pause(false);
    } else if (m_pPauseResumeFade == nullptr) {
        // With a voice present the levels are set to silence and no Pause command is queued;
        // without one, the branch above queues the command.
        Pause(true);
    } else {
        RedirectFade(m_pPauseResumeFade, kFadePause, kSilence, 0, AuCurveInterpolation_Linear);
        m_fadeFlags |= 2;
    }
}

// Does nothing when the instance is already paused or is stopping, so a late pause fade cannot
// hold up a stop.
void CAuPlaybackInstance::Pause(bool silent) {
    if ((m_lifeB & (kStopRequested | kPaused)) != 0 || (m_lifeA & kStopBegun) != 0) return;
    m_lifeB |= kPaused;
    if ((m_modeBits & (1 << 2)) == 0) {
        // The ratio goes to 0 along with the levels, so that a later resume fade starts from
        // silence and a recomputation meanwhile does not bring the sound back.
        m_pauseResumeRatio = 0.0f;
        m_effectiveVolume = kSilence;
        m_effectiveLFE = kSilence;
    }
    if (!silent) Queue(AuVoiceCommand_Pause);
    // Holds the play/stop fade where it is; Resume continues it from the same point.
    if (m_pPlayStopFade != nullptr) (void)g_pTransitionMgr->PauseTransition(m_pPlayStopFade);
    m_path.Pause();
}

// Nested pauses need as many resumes: after two pauses the first call only lowers the count from 2
// to 1, and the second one resumes. With master the count is ignored and cleared.
void CAuPlaybackInstance::ResumeWithFade(int32_t timeMs, AuCurveInterpolation curve, bool master) {
    if (!master && m_pauseCount > 1) {
        --m_pauseCount;
        return;
    }
    m_pauseCount = 0;
    // Withdraws a pause that was still pending; otherwise PlayWithFade would start the sound
    // paused.
    if ((m_stateBits & kPendingMask) == kPendingPause) {
        m_stateBits &= static_cast<uint8_t>(~kPendingMask);
    }
    // The instance must be running before the fade-in starts. If only a pause fade was under way,
    // kPaused is clear, Resume returns early and the fade below is simply turned back.
    Resume();
    if (timeMs > 0) {
        if (m_pPauseResumeFade != nullptr) {
            RedirectFade(m_pPauseResumeFade, kFadeResume, 0.0f, timeMs, curve);
            m_fadeFlags &= static_cast<uint8_t>(~2);
        } else if (StartFade(m_pPauseResumeFade, kFadeResume, FadeLevel(m_pauseResumeRatio), 0.0f,
                             timeMs, curve)) {
            m_fadeFlags &= static_cast<uint8_t>(~2);
            NotifyFade(14, timeMs);
        } else {
            TransUpdate(kFadeResume, 0.0f, true);
        }
        return;
    }
    if (m_pPauseResumeFade == nullptr) {
        m_pauseResumeRatio = 1.0f;
        RecomputeEffective();
    } else {
        RedirectFade(m_pPauseResumeFade, kFadeResume, 0.0f, 0, AuCurveInterpolation_Linear);
        m_fadeFlags &= static_cast<uint8_t>(~2);
    }
}

// Reverses Pause for the path, the voice and the held play/stop fade. Has no effect unless the
// instance is paused, nor once a stop was requested or begun.
void CAuPlaybackInstance::Resume() {
    if ((m_lifeB & kStopRequested) != 0 || (m_lifeA & kStopBegun) != 0) return;
    if ((m_lifeB & kPaused) == 0) return;
    m_lifeB &= static_cast<uint8_t>(~kPaused);
    m_path.Resume();
    Queue(AuVoiceCommand_Resume);
    if (m_pPlayStopFade != nullptr) (void)g_pTransitionMgr->ResumeTransition(m_pPlayStopFade);
}

// Receives each step of a fade, and is also called directly with the end value when no fade could
// be made. The dB value becomes a ratio with a floor of 0: -48.15 gives 0.5. Play and stop share
// one ratio, pause and resume the other, so the two kinds of fade can overlap and multiply.
void CAuPlaybackInstance::TransUpdate(uint32_t kind, float value, bool done) {
    const float ratio = std::max((value - kSilence) * kDecibelsToRatio, 0.0f);
    switch (kind) {
        case kFadePlay:
        case kFadeStop:
            m_playStopRatio = ratio;
            RecomputeEffective();
            if (done) {
                // Cleared before StopNow, which calls RemoveFades and would otherwise try to
                // remove a transition that has just finished.
                m_pPlayStopFade = nullptr;
                if (kind == kFadeStop) StopNow(0, true);
            }
            return;
        case kFadePause:
        case kFadeResume:
            m_pauseResumeRatio = ratio;
            RecomputeEffective();
            if (done) {
                m_pPauseResumeFade = nullptr;
                if (kind == kFadePause) Pause(true);
            }
            return;
        default:
            RecomputeEffective();
    }
}

// One more pass is left to play, and the voice is told to leave its loop; the node is not needed
// for that.
void CAuPlaybackInstance::PlayToEnd(CAuAudioNode* /*node*/) {
    m_loopCount = 1;
    Queue(AuVoiceCommand_StopLooping);
}

// Stores the target in frames and marks it as such: bit 0x10 says a start position is set, 0x20
// stays clear for frames, and 0x40 asks for snapping. Negative times count as 0. At 48000 Hz, 500
// ms becomes 500 * 48 = 24000 frames.
void CAuPlaybackInstance::SeekByTime(int32_t ms, bool snap) {
    const uint32_t perMs = CAuLowerEngine::GetSampleRate() / 1000;
    m_startPosition = static_cast<uint32_t>(std::max(ms, 0)) * (perMs != 0 ? perMs : 48);
    m_modeBits = static_cast<uint8_t>((m_modeBits & ~(0x70)) | 0x10 | (snap ? 0x40 : 0));
    Queue(AuVoiceCommand_Seek);
}

// Keeps the bits of the float in the integer field, so 0.5 is stored as 0x3F000000. Bit 0x20 tells
// readers which form the field holds; reading it without that test would take the bits for a frame
// count.
void CAuPlaybackInstance::SeekByPercent(float percent, bool snap) {
    static_assert(sizeof(float) == sizeof(m_startPosition));
    std::memcpy(&m_startPosition, &percent, sizeof(float));
    m_modeBits = static_cast<uint8_t>((m_modeBits & ~(0x70)) | 0x30 | (snap ? 0x40 : 0));
    Queue(AuVoiceCommand_Seek);
}

//===-- values -------------------------------------------------------------===//

void CAuPlaybackInstance::RecomputeEffective() {
    float modifier = 1.0f;
    for (const AuModifierItem& item : m_modifiers) modifier *= item.ratio;
    const float r = std::max(m_playStopRatio * modifier * m_pauseResumeRatio, 0.0f);
    m_effectiveVolume = (std::min(m_volume + m_random.volume, 0.0f) - kSilence) * r + kSilence;
    m_effectiveLFE = (std::min(m_lfe + m_random.lfe, 0.0f) - kSilence) * r + kSilence;
}

void CAuPlaybackInstance::ComputeParameters() {
    // Only the persistent items outlive a computation: the others come back
    // from the tree.
    for (uint32_t i = m_modifiers.Length(); i-- > 0;) {
        if ((m_modifiers[i].flags & 2) == 0) {
            m_modifiers[i] = m_modifiers[m_modifiers.Length() - 1];
            m_modifiers.RemoveAt(m_modifiers.Length() - 1);
        }
    }
    if (m_pNode == nullptr) return;
    const AuGameObjectID object = GameObjectID();
    if (m_pNode->GetBypassAllFx(object)) {
        m_modeBits |= 1 << 3;
    } else {
        m_modeBits &= static_cast<uint8_t>(~(1 << 3));
    }
    AuAudioParams params;
    // Random offsets are drawn once per instance. A recomputation keeps them, so pitch and volume
    // do not jump during playback.
    const bool draw = (m_lifeA & kRandomDrawn) == 0;
    (void)m_pNode->GetAudioParameters(params, AuMaskAll, &m_modifiers, object, draw, &m_random,
                                      true);
    m_lifeA |= kRandomDrawn;
    // Pitch and low-pass take their random offset here, but volume and LFE do not:
    // RecomputeEffective adds theirs, because it must apply the 0 dB cap to the sum.
    m_pitch = m_random.pitch + params.pitch;
    m_lowPass = m_random.lowPass + params.lowPass;
    m_lfe = params.lfe;
    m_volume = params.volume;
    // Adds to m_volume and m_pitch, so it has to come after they were set afresh and before the
    // effective levels are derived.
    if (IsMotion()) AddMotionParameters(object);
    RecomputeEffective();

    const AuPriorityAnswer answer = m_pNode->GetPriority(object);
    // Only a changed answer resets the priority. An unchanged one leaves the distance share
    // already in m_priority alone.
    if (answer.priority != m_basePriority || answer.distanceOffset != m_distanceOffset) {
        m_basePriority = answer.priority;
        m_distanceOffset = answer.distanceOffset;
        SetPriority(answer.priority);
    }
    m_lifeA |= kParamsComputed;
}

// Computes on first use, or again after ReleaseFeedbackData has cleared kParamsComputed.
CAuPlaybackInstance::EffectiveParams CAuPlaybackInstance::GetEffectiveParams() {
    if ((m_lifeA & kParamsComputed) == 0) ComputeParameters();
    return {m_effectiveVolume, m_effectiveLFE, m_pitch, m_lowPass};
}

float CAuPlaybackInstance::GetEffectivePitch() {
    if ((m_lifeA & kParamsComputed) == 0) ComputeParameters();
    return m_pitch;
}

// An item is identified by its key and bit 0 of its flags, so one key can have a global and a
// per-object item side by side. The remaining flags are overwritten on a match. Fails only when
// the array cannot grow. The caller must recompute the effective volume.
AURESULT CAuPlaybackInstance::SetModifier(const void* key, uint8_t flags, float ratio) {
    for (AuModifierItem& item : m_modifiers) {
        if (item.key == key && ((item.flags ^ flags) & 1) == 0) {
            item.ratio = ratio;
            item.flags = flags;
            return AU_Success;
        }
    }
    AuModifierItem* item = m_modifiers.AddLast(5);
    if (item == nullptr) return AU_Fail;
    *item = AuModifierItem{key, flags, ratio};
    return AU_Success;
}

void CAuPlaybackInstance::RemoveModifier(const void* key, uint8_t flags) {
    for (uint32_t i = 0; i < m_modifiers.Length(); ++i) {
        if (m_modifiers[i].key == key && ((m_modifiers[i].flags ^ flags) & 1) == 0) {
            // Fills the gap with the last item; order does not matter because the ratios are
            // multiplied.
            m_modifiers[i] = m_modifiers[m_modifiers.Length() - 1];
            m_modifiers.RemoveAt(m_modifiers.Length() - 1);
            return;
        }
    }
}

// Applies a changed modifier ratio. Bit 0 of the flags is set for the global record and clear for
// the object's own one, and with perObject at most one of the two stays in effect: an incoming
// global change is ignored while the object has its own, and an incoming own record removes the
// global one.
void CAuPlaybackInstance::ModifierNotification(float ratio, const AuModifierKey& key,
                                               bool perObject) {
    if (perObject) {
        for (uint32_t i = 0; i < m_modifiers.Length(); ++i) {
            const AuModifierItem& other = m_modifiers[i];
            if (other.key != key.key || ((other.flags ^ key.flags) & 1) == 0) continue;
            // The object's own record outranks the global one it replaces.
            if ((key.flags & 1) != 0) return;
            RemoveModifier(other.key, other.flags);
            break;
        }
    }
    if (ratio == 1.0f) {
        // An object's own ratio of 1 is stored instead of removed, because its presence is what
        // keeps a later global change out. A global ratio of 1 changes nothing in the product, so
        // its item can go.
        if (perObject && (key.flags & 1) == 0) {
            (void)SetModifier(key.key, key.flags, 1.0f);
        } else {
            RemoveModifier(key.key, key.flags);
        }
    } else {
        (void)SetModifier(key.key, key.flags, ratio);
    }
    RecomputeEffective();
}

// Applies changes from the tree without a full computation. Volume, LFE, pitch and low-pass values
// are differences to add, while a priority value is the new base itself. Only volume and LFE feed
// the effective levels, so only they recompute.
void CAuPlaybackInstance::ParamNotification(const AuNotificationRecord& record) {
    const bool feedback = (m_modeBits & (1 << 2)) != 0;
    switch (record.kind) {
        case AuParamVolume:
            if (feedback && record.fromBus) return;
            m_volume += record.value;
            RecomputeEffective();
            return;
        case AuParamLFE:
            m_lfe += record.value;
            RecomputeEffective();
            return;
        case AuParamPitch:
            m_pitch += record.value;
            return;
        case AuParamLPF:
            m_lowPass += record.value;
            return;
        case AuParamPriority: {
            // The distance share of the current priority stays on top of the new
            // base.
            const float share = m_priority - m_basePriority;
            SetPriority(std::clamp(record.value + share, 0.0f, 100.0f));
            m_basePriority = record.value;
            return;
        }
        case AuParamFeedbackVolume:
            if (m_pFeedback != nullptr) m_pFeedback->feedbackVolume += record.value;
            return;
        case AuParamFeedbackLPF:
            if (m_pFeedback != nullptr) m_pFeedback->feedbackLowPass += record.value;
            return;
        case AuParamFeedbackPitch:
            if (feedback) m_pitch += record.value;
            return;
        default:
            return;
    }
}

namespace {

// A game parameter's value as a 32-bit record word; out of range it stops at
// the ends rather than wrapping.
uint32_t PositioningWord(float value) {
    // Written as a negated test so that NaN ends up here as well as zero and negative values.
    if (!(value > 0.0f)) return 0;
    // The bound is the largest float below 2^32. Converting anything of 2^32 or more to 32 bits
    // would be undefined in C++.
    if (value >= 4294967040.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}

}  // namespace

// Writes values driven by game parameters into this instance only. The kinds in the first switch
// work without a positioning record; those in the second are dropped when there is none.
void CAuPlaybackInstance::PositioningNotification(float value, uint32_t kind) {
    switch (kind) {
        case 11:
            m_percent = static_cast<uint16_t>(AuBankValue::Percent(value * 100.0f));
            return;
        case AuParamPanX:
            m_panX = value * DrivenPanScale();
            return;
        case AuParamPanY:
            m_panY = value * DrivenPanScale();
            return;
        case 33:
            m_spread = value > 0.0f;
            return;
        default:
            break;
    }
    if (m_pPositioning == nullptr) return;
    switch (kind) {
        case 32:
            m_pPositioning->kind = static_cast<uint32_t>(value);
            return;
        case 34:
            m_pPositioning->flags =
                static_cast<uint8_t>(value != 0.0f ? m_pPositioning->flags | (1 << 3)
                                                   : m_pPositioning->flags & ~(1 << 3));
            return;
        case 35:
            m_pPositioning->flags =
                static_cast<uint8_t>(value != 0.0f ? m_pPositioning->flags | (1 << 5)
                                                   : m_pPositioning->flags & ~(1 << 5));
            return;
        case 36:
            // Through the playlist: the copy's paths are the ones this
            // instance's path runs, so the next transition takes the time.
            m_pPositioning->SetTransitionTime(PositioningWord(value));
            return;
        case 37:
            m_pPositioning->pathMode = PositioningWord(value);
            return;
        default:
            return;
    }
}

// With a distance curve, driven pan values count as percent of its largest distance: a maximum of
// 200 gives a scale of 2, so a value of 50 becomes 100. Without a record, an attenuation or a
// curve they are used unscaled.
float CAuPlaybackInstance::DrivenPanScale() const {
    AuAttenuationSummary summary;
    if (m_pPositioning == nullptr || g_pNodeAttenuations == nullptr ||
        !g_pNodeAttenuations->GetSummary(m_pPositioning->attenuationId, summary) ||
        !summary.hasDistanceCurve) {
        return 1.0f;
    }
    return summary.maxDistance * 0.01f;
}

void CAuPlaybackInstance::SetPriority(float priority) {
    if (priority == m_priority) return;
    // The lists are told the new value while m_priority still holds the old one, so code reached
    // from Reorder sees the old priority on the instance.
    if (m_pNodeList != nullptr) m_pNodeList->Reorder(this, priority);
    if (m_pBusList != nullptr) m_pBusList->Reorder(this, priority);
    if (g_pGlobalInstanceList != nullptr) g_pGlobalInstanceList->Reorder(this, priority);
    m_priority = priority;
}

//===-- limits -------------------------------------------------------------===//

uint8_t CAuPlaybackInstance::GetVirtualBehavior() {
    if ((m_virtualSettings & 0x80) == 0 && m_pNode != nullptr) {
        CAuAudioNode* node = m_pNode;
        while ((node->LimitFlags() & AuLimitOverrideVirtual) == 0 && node->Parent() != nullptr) {
            node = node->Parent();
        }
        CAuPropertyNode* property = node->AsPropertyNode();
        CAuActorNode* actor = property != nullptr ? property->AsActorNode() : nullptr;
        const uint16_t behaviour = actor != nullptr ? actor->VirtualBehaviour() : 0;
        const uint16_t onReturn = actor != nullptr ? actor->BehaviourOnReturn() : 0;
        m_virtualSettings = static_cast<uint8_t>(0x80 | (behaviour & 0xF) << 3 | (onReturn & 7));
    }
    return static_cast<uint8_t>((m_virtualSettings >> 3) & 0xF);
}

void CAuPlaybackInstance::KillForLimit(uint32_t reason) {
    // The mask 0x8F clears bits 4 to 6, where the reason is kept: reason 2 is stored as 0x20. Only
    // its low three bits fit.
    m_lifeB = static_cast<uint8_t>((m_lifeB & 0x8F) | (reason & 7) << 4 | kKilledByLimit);
    // Time 0 with force set means that a voice without a running fade is silenced at once instead
    // of being left to go on.
    StopWithFade(0, AuCurveInterpolation_Linear, true);
}

// Behaviour 1 ends the instance, 2 only raises the top bit of m_modeBits, and other values let it
// play on despite the limit.
void CAuPlaybackInstance::ApplyLimitBehavior(uint32_t reason) {
    switch (GetVirtualBehavior()) {
        case 1:
            KillForLimit(reason);
            return;
        case 2:
            m_modeBits |= 0x80;
            return;
        default:
            return;
    }
}

// Counts the instance as virtual in the global total and along the node's output and feedback
// buses. The list bit makes repeated calls harmless and lets UnmarkVirtual match the counts one to
// one.
void CAuPlaybackInstance::MarkVirtual() {
    if ((m_listBits & 2) != 0) return;
    m_listBits |= 2;
    ++g_virtualInstances;
    if (m_pNode != nullptr) {
        AuCountingRecord record;
        record.priority = m_priority;
        record.gameObject = GameObjectID();
        record.instance = this;
        record.propagation = AuCountOutputBus | AuCountFeedbackBus;
        (void)m_pNode->IncrementVirtualCount(record);
    }
}

void CAuPlaybackInstance::UnmarkVirtual(bool check) {
    if ((m_listBits & 2) == 0) return;
    m_listBits &= static_cast<uint8_t>(~2);
    // The total may have been reset while this instance was marked, and subtracting from 0 would
    // wrap to a huge count.
    if (g_virtualInstances != 0) --g_virtualInstances;
    // Runs with the bit cleared and the total lowered, but before the node's own virtual count is
    // given back.
    if (check && g_pOnVirtualCountDecrement != nullptr) g_pOnVirtualCountDecrement(true);
    if (m_pNode != nullptr) {
        AuCountingRecord record;
        record.gameObject = GameObjectID();
        record.instance = this;
        record.propagation = AuCountOutputBus | AuCountFeedbackBus;
        m_pNode->DecrementVirtualCount(record);
    }
}

// Takes the instance out of the three lists and the play counts once; the flag stops Term from
// doing it a second time after an earlier removal. The virtual mark goes first and without the
// hook. Needs the node and game object still held.
void CAuPlaybackInstance::RemoveFromLists() {
    if ((m_lifeB & kRemovedFromLists) != 0) return;
    m_lifeB |= kRemovedFromLists;
    if ((m_listBits & 2) != 0) UnmarkVirtual(false);
    if (m_pNodeList != nullptr) m_pNodeList->Remove(this, AuInstanceListNode);
    if (m_pBusList != nullptr) m_pBusList->Remove(this, AuInstanceListBus);
    if (g_pGlobalInstanceList != nullptr) g_pGlobalInstanceList->Remove(this, AuInstanceListGlobal);
    if (m_pNode != nullptr) {
        AuCountingRecord record;
        record.gameObject = GameObjectID();
        record.instance = this;
        record.propagation = AuCountOutputBus | AuCountFeedbackBus;
        m_pNode->DecrementPlayCount(record);
    }
}

//===-- voice --------------------------------------------------------------===//

void CAuPlaybackInstance::OnVoiceNotification(uint32_t kind, uint32_t value1, uint32_t value2) {
    switch (kind) {
        case AuVoiceNotify_Destroyed:
            m_pVoice = nullptr;
            return;
        case AuVoiceNotify_Starting:
            SetVoiceProgress(kVoiceStarting);
            return;
        case AuVoiceNotify_Playing:
        case AuVoiceNotify_StartedAt:
            SetVoiceProgress(kVoicePlaying);
            return;
        case AuVoiceNotify_Ending:
            // Value 3 announces the real end and prepares the next play with value2; value 4 with
            // value2 equal to 1 only records that the sound will play to its end. Other pairs are
            // ignored.
            if (value1 == 3) {
                m_lifeA |= kEndAnnounced;
                OnVoiceEnding();
                PrepareNextPlay(value2);
            } else if (value1 == 4 && value2 == 1) {
                m_lifeA |= kPlayToEndAnnounced;
            }
            return;
        default:
            return;
    }
}

// Recalculates even without a voice; the voice itself is told only when the mask touches one of
// the four low slot bits.
void CAuPlaybackInstance::BypassFx(uint32_t bits, uint32_t mask) {
    Recalc();
    if (m_pVoice != nullptr && (mask & 0xF) != 0) m_pVoice->SetFxBypass(bits, mask & 0xF);
}

AURESULT CAuPlaybackInstance::UpdateFx(uint32_t slot) {
    if (m_pVoice == nullptr) return AU_NotImplemented;
    m_pVoice->RefreshFx(slot);
    return AU_Success;
}

bool CAuPlaybackInstance::UsesMediaOrEffect(const void* object) const {
    if (object != nullptr && object == m_pMediaBank) return true;
    return m_pVoice != nullptr && m_pVoice->FxUses(object);
}

CAuAudioNode* CAuPlaybackInstance::GetVoiceBus() {
    if (m_pNode == nullptr) return nullptr;
    // A feedback instance goes to the node's feedback bus, and falls back to the normal mixing bus
    // when the node has none.
    if ((m_modeBits & (1 << 2)) != 0 && m_pNode->FeedbackBus() != nullptr) {
        return m_pNode->FeedbackBus();
    }
    return m_pNode->GetMixingBus();
}

uint32_t CAuPlaybackInstance::GetPositioningKind() const {
    return m_pPositioning != nullptr ? m_pPositioning->kind : 1;
}

//===-- positioning ---------------------------------------------------------===//

bool CAuPlaybackInstance::HasEnvironmentSends() const {
    if (m_pGameObject == nullptr) return false;
    const AuEnvironmentValue* values = m_pGameObject->EnvironmentValues();
    for (uint32_t i = 0; i < AU_MAX_ENVIRONMENTS_PER_OBJECT && values[i].environmentId != 0; ++i) {
        if (!CAuEnvironmentsMgr::Get().IsBypassed(values[i].environmentId)) return true;
    }
    return false;
}

// Refreshes the listener mask and positions from the game object. It uses m_pGameObject without a
// test, and through UpdateDistancePriority m_pPositioning as well; GetVoicePositioning checks both
// before it calls.
void CAuPlaybackInstance::UpdateGameDefinedPositions() {
    m_listenerMask = m_pGameObject->ListenerMask();
    const int32_t listener = m_pGameObject->PositionListener();
    if (listener < 0) {
        m_positionFlags = static_cast<uint8_t>(m_pGameObject->PositionType() | (31u << 3));
        const uint32_t count = m_pGameObject->NumPositions();
        m_positions.RemoveAll();
        // Room is reserved first, so the AddLast calls below cannot return null. If it fails, the
        // list stays empty.
        if (count != 0 && m_positions.Reserve(count)) {
            for (uint32_t i = 0; i < count; ++i)
                *m_positions.AddLast() = m_pGameObject->Positions()[i];
        }
        UpdateDistancePriority();
        return;
    }
    // Positions meant for one listener sit just in front of it, facing it.
    const CAuListener::Record& record = CAuListener::Get(static_cast<uint32_t>(listener));
    // The small offset keeps the position from coinciding with the listener, where it would have
    // no direction. A listener at the origin with front (0, 0, 1) gives position (0, 0, 0.001) and
    // orientation (0, 0, -1).
    AuSoundPosition at{};
    at.position = AuVector{record.position.x + record.front.x * 0.001f,
                           record.position.y + record.front.y * 0.001f,
                           record.position.z + record.front.z * 0.001f};
    at.orientation = AuVector{-record.front.x, -record.front.y, -record.front.z};
    m_positions.RemoveAll();
    if (m_positions.Reserve(1)) *m_positions.AddLast() = at;
}

// Adds a share of the distance offset that grows with the distance to the nearest listener. With
// base 50, offset -20 and a reach of 100, a distance of 25 gives 45, and 100 or more gives the
// full 30. Attenuation scaling divides the distance, so a scaling of 2 halves it. The result is
// kept within 0 to 100.
void CAuPlaybackInstance::UpdateDistancePriority() {
    float priority = m_basePriority;
    AuAttenuationSummary summary;
    if (m_distanceOffset != 0.0f && g_pNodeAttenuations != nullptr &&
        g_pNodeAttenuations->GetSummary(m_pPositioning->attenuationId, summary) &&
        summary.hasDistanceCurve) {
        const float scaling = m_pGameObject->AttenuationScaling();
        const float distance = CAuUpperEngine::MinListenerDistance(*m_pGameObject) / scaling;
        const float reach = summary.maxDistance;
        priority = reach > distance && reach > 0.0f
                       ? m_basePriority + m_distanceOffset * distance / reach
                       : m_basePriority + m_distanceOffset;
    }
    SetPriority(std::clamp(priority, 0.0f, 100.0f));
}

// Fills the positioning the voice needs and brings the stored positions up to date on the way. The
// answer points into m_positions, so it holds only until that array changes, for instance in the
// next call.
void CAuPlaybackInstance::GetVoicePositioning(AuVoicePositioning& out) {
    out = AuVoicePositioning{};
    out.panX = m_panX;
    out.panY = m_panY;
    out.centerPercent = m_percent * 0.01f;
    if (m_pPositioning == nullptr) return;
    const uint8_t flags = m_pPositioning->flags;
    out.kind = m_pPositioning->kind;
    out.spatialized = (flags & CAuPositioningRecord::Spatialized) != 0;
    out.fixedMatrix = (flags & CAuPositioningRecord::PathFlag) != 0;
    out.attenuationId = m_pPositioning->attenuationId;
    out.coneOutsideVolume = m_pPositioning->coneOutsideVolume;
    out.coneLowPass = m_pPositioning->coneOutsideLowPass;

    if (out.kind == CAuPositioningRecord::Path) {
        // The loop flag is read again on each call, since game parameters can change it while the
        // path runs.
        m_path.FollowLoop((flags & CAuPositioningRecord::PathLoop) != 0, SavedPathState());
        AuSoundPosition at{};
        const float* emitter = m_pPositioning->emitter;
        // With the flag set the pans serve as ground coordinates at height 0: pans of 10 and 5
        // give (10, 0, 5).
        at.position = (flags & CAuPositioningRecord::PanRtpc) != 0
                          ? AuVector{m_panX, 0.0f, m_panY}
                          : AuVector{emitter[0], emitter[1], emitter[2]};
        at.orientation = AuVector{0.0f, 0.0f, -1.0f};
        // Stays 1 for a fixed matrix or without a game object; otherwise the object's own listener
        // mask replaces it below.
        m_listenerMask = 1;
        m_positions.RemoveAll();
        if (m_positions.Reserve(1)) *m_positions.AddLast() = at;
        if (!out.fixedMatrix && m_pGameObject != nullptr) {
            m_listenerMask = m_pGameObject->ListenerMask();
        }
    } else if (out.kind == CAuPositioningRecord::GameDefined && m_pGameObject != nullptr &&
               ((flags & CAuPositioningRecord::UpdateEachFrame) != 0 ||
                (m_lifeA & kPositionComputed) == 0)) {
        UpdateGameDefinedPositions();
        // Without UpdateEachFrame the positions are taken once and then kept, so the sound stays
        // where it began even if the object moves.
        m_lifeA |= kPositionComputed;
    }
    out.listenerMask = m_listenerMask;
    out.positionFlags = m_positionFlags;
    out.positions = m_positions.Length() != 0 ? m_positions.begin() : nullptr;
    out.positionCount = m_positions.Length();
}

//===-- motion -------------------------------------------------------------===//

void CAuPlaybackInstance::ReleaseFeedbackData() {
    CAuFeedbackMatrix::Destroy(m_pFeedback);
    m_pFeedback = nullptr;
    m_lifeA &= static_cast<uint8_t>(~kParamsComputed);
    m_modeBits &= static_cast<uint8_t>(~kFeedbackComputed);
}

void CAuPlaybackInstance::AddMotionParameters(AuGameObjectID object) {
    // Both reach a playing instance later only as changes: the source's
    // offset and the motion buses' pitch count from the start.
    if (m_pNode->NodeType() == AuNodeMotionFx) {
        const CAuMotionNode::Source* source =
            static_cast<const CAuMotionNode*>(m_pNode)->SourceOf(m_pSourceDescriptor);
        // The node type test above is what makes the cast to CAuMotionNode valid.
        if (source != nullptr) m_volume += source->volumeOffset;
    }
    AuFeedbackParams params;
    m_pNode->GetFeedbackParameters(params, object, true);
    m_pitch += params.pitch;
}

// Returns the feedback matrix, made on first use, or null when there is no motion device, no node
// or no feedback bus. The result is kept, and later parameter changes reach it through
// ParamNotification.
CAuFeedbackMatrix* CAuPlaybackInstance::GetFeedbackData() {
    const CAuMotionMgr* motion = CAuMotionMgr::Active();
    if (motion == nullptr || !motion->HasDevices() || m_pNode == nullptr) return nullptr;
    // The source tells its real channels once it read its media: a matrix
    // made for the centre speaker before that is made again.
    if (m_pFeedback != nullptr && m_pFeedback->ChannelMask() != (ChannelMask() & ~AuChannelMask{8}))
        ReleaseFeedbackData();
    if ((m_modeBits & kFeedbackComputed) != 0) {
        return m_pFeedback != nullptr && m_pFeedback->feedbackBus != nullptr ? m_pFeedback
                                                                              : nullptr;
    }
    // Set before the tests below, so a negative answer is remembered too and the bus search is not
    // repeated on each call.
    m_modeBits |= kFeedbackComputed;
    if (m_pFeedback == nullptr) {
        if (!IsMotion() && !m_pNode->HasFeedbackBusAbove()) return nullptr;
        m_pFeedback = CAuFeedbackMatrix::Create(motion->NumPlayers(), ChannelMask(),
                                                static_cast<uint8_t>(GetPositioningKind()));
        if (m_pFeedback == nullptr) return nullptr;
    }
    AuFeedbackParams params;
    m_pNode->GetFeedbackParameters(params, GameObjectID(), true);
    m_pFeedback->feedbackBus = params.feedbackBus;
    m_pFeedback->feedbackVolume = params.volume;
    m_pFeedback->busVolume = params.busVolume;
    m_pFeedback->feedbackLowPass = params.lowPass;
    if (IsMotion() && m_pNode->NodeType() == AuNodeMotionFx) {
        const CAuMotionNode::Source* source =
            static_cast<const CAuMotionNode*>(m_pNode)->SourceOf(m_pSourceDescriptor);
        if (source != nullptr) m_pFeedback->SetDeviceKey(source->companyId, source->deviceId);
    }
    // The matrix is kept even when there is no feedback bus; callers get null, here and on the
    // cached path above.
    return m_pFeedback->feedbackBus != nullptr ? m_pFeedback : nullptr;
}
