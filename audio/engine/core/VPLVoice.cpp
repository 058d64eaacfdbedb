// The voice pipeline of a playing instance.
//
// Index
//   life       Maker, Init, sources, Term
//   commands   Start, Execute, Play, Pause, Resume, Stop
//   buffer     PrepareBuffer, ComputeMixVolumes, Process, matrices, sends
//   chain      BuildChain, effects, links
#include "audio/engine/core/VPLVoice.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "audio/engine/core/AuMath.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/BankValues.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/GlobalLimits.h"
#include "audio/engine/core/MotionMgr.h"
#include "audio/engine/core/MotionRouting.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/core/VoiceVolumes.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/Sound.h"
#include "audio/engine/objects/VPLEffectStage.h"
#include "audio/engine/objects/VPLSrcNode.h"

namespace {

// Hand-overs, effect tails and out-of-place effects ask for input a few
// times per buffer; more than this is a stage that never fills.
constexpr uint32_t kMaxPullsPerBuffer = 64;

// Exact comparison is wanted: the question is whether an input changed since the last buffer, not
// whether two levels sound alike.
bool SameTwoD(float a, float b) {
    return a == b;
}

}  // namespace

//===-- life ---------------------------------------------------------------===//

CAuVPLVoice::CAuVPLVoice() = default;

CAuVPLVoice::~CAuVPLVoice() {
    TermAll();
}

// Bundles creation, the chain id and destruction as plain functions, so that the code using them
// sees just IAuMixVoice. Voices come from the lower engine's pool and must go back to the same
// one.
AuVoiceMaker CAuVPLVoice::Maker() {
    AuVoiceMaker maker;
    maker.create = [](CAuPlaybackInstance* instance, uint32_t sampleRate,
                      AURESULT& result) -> IAuMixVoice* {
        auto* voice = AuNew<CAuVPLVoice>(g_LEngineDefaultPoolId);
        if (voice == nullptr) {
            result = AU_InsufficientMemory;
            return nullptr;
        }
        const bool motion = instance->IsMotion();
        // Motion devices run at their own slow rate.
        (void)voice->Init(0, motion ? 375 : sampleRate);
        // The instance takes its node's loop count first: the source reads
        // it when it opens its media.
        instance->StartVoice();
        result = voice->CreateSource(instance, true);
        // AU_FormatNotReady is kept, since TryStart asks the source again later.
        // AU_PartialSuccess, a sound too quiet from the outset with virtual behaviour 1, is not:
        // the voice is deleted and `result` carries the reason.
        if (result != AU_Success && result != AU_NoDataReady && result != AU_FormatNotReady) {
            AuDelete(g_LEngineDefaultPoolId, voice);
            return nullptr;
        }
        // Attached last, so an instance whose voice could not be made holds no pointer to a
        // deleted one.
        instance->AttachVoice(voice);
        return voice;
    };
    maker.chainOf = [](const CAuPlaybackInstance* instance) { return instance->ChainID(); };
    maker.destroy = [](IAuMixVoice* voice) {
        auto* vpl = static_cast<CAuVPLVoice*>(voice);
        // The instance may have been given another voice since; its pointer is cleared only if it
        // still leads here.
        if (vpl->m_instance != nullptr && vpl->m_instance->Voice() == vpl)
            vpl->m_instance->AttachVoice(nullptr);
        AuDelete(g_LEngineDefaultPoolId, vpl);
    };
    return maker;
}

AURESULT CAuVPLVoice::Init(uint32_t outputId, uint32_t outputRate) {
    m_outputId = outputId;
    m_outputRate = outputRate;
    m_state = AuVoiceState_Created;
    m_nextSource = nullptr;
    for (uint32_t c = 0; c < AuVoiceGains::kMaxChannels; ++c) {
        m_previous[c] = m_current[c] = m_previousWet[c] = m_currentWet[c] = AuSpeakerVector{};
    }
    // Makes the first ComputeMixVolumes copy the current gains into the previous ones, so there is
    // no glide from the zeros set above.
    m_firstBuffer = true;
    m_lastLowPass = 0.0f;
    m_volumeLowPass = 0.0f;
    m_active = true;
    // Rendering stops when two buffers in a row are below the threshold. Starting with true lets a
    // voice that is quiet from the beginning be treated as silent at its first buffer.
    m_belowLast = true;
    for (AuEnvironmentValue& send : m_sends) send = AuEnvironmentValue{0, 0.0f};
    return AU_Success;
}

AURESULT CAuVPLVoice::CreateSource(CAuPlaybackInstance* instance, bool first) {
    // From here AddSource is responsible for the source: it either keeps it in the voice or
    // destroys it.
    CAuVPLSrcNode* source = CAuVPLSrcNode::Create(instance);
    if (source == nullptr) return AU_Fail;
    if (first) m_instance = instance;
    return AddSource(source, first);
}

// The first source also fixes the voice's motion and virtual settings. A later one waits in
// m_nextSource while another is playing.
AURESULT CAuVPLVoice::AddSource(CAuVPLSrcNode* source, bool first) {
    CAuPlaybackInstance* instance = source->Instance();
    if (first) {
        m_instance = instance;
        m_motion = instance->IsMotion();
        m_virtualBehavior = instance->GetVirtualBehavior();
        m_queueBehavior = instance->GetVirtualQueueBehavior();
        AuBaseVolumes base;
        if (m_virtualBehavior != 0 && CAuVoiceVolumes::IsBelowThreshold(*instance, base)) {
            // With behaviour 1 a sound that cannot be heard is not started at all, and its source
            // is destroyed at once.
            if (m_virtualBehavior == 1) {
                CAuVPLSrcNode::Destroy(source);
                return AU_PartialSuccess;
            }
            if (m_queueBehavior == AuVirtualQueue_FromBeginning) {
                // Starts virtual: nothing is read until it can be heard.
                m_source = source;
                m_active = false;
                instance->MarkVirtual();
                return AU_Success;
            }
        }
    }
    const AURESULT ready = source->EnsureStarted();
    // A source that merely lacks its format is kept and asked again; after any other failure it is
    // destroyed here and the voice does not refer to it.
    if (ready != AU_Success && ready != AU_FormatNotReady) {
        CAuVPLSrcNode::Destroy(source);
        return ready;
    }
    if (!first && m_source != nullptr) {
        // One source can wait at a time, so a newer one replaces it and the older has its stream
        // stopped before it is destroyed.
        if (m_nextSource != nullptr) {
            m_nextSource->StopStream();
            CAuVPLSrcNode::Destroy(m_nextSource);
        }
        m_nextSource = source;
        // The pitch stage learns of the next source through the context. Before the chain exists
        // this is left to BuildChain.
        if (m_chainBuilt) m_context.nextSource = source;
        return ready;
    }
    m_source = source;
    // The chain needs the source's format, so it is built now only if the source is ready;
    // otherwise TryStart or PrepareBuffer does it. If building fails, m_source keeps the source
    // and Term frees it.
    if (ready == AU_Success && m_active && !m_chainBuilt) {
        const AURESULT built = BuildChain();
        if (built != AU_Success) return built;
    }
    return ready;
}

AURESULT CAuVPLVoice::TryStart() {
    if (m_source == nullptr) return AU_Fail;
    // A voice that starts virtual leaves its source alone; PrepareBuffer opens it when the sound
    // can be heard.
    if (m_active) {
        const AURESULT ready = m_source->EnsureStarted();
        if (ready != AU_Success) return ready;
    }
    // A delay of a whole buffer or more is answered like a source that is not ready, so the start
    // has to be tried again. With buffers of 256 frames a delay of 300 waits and one of 200
    // starts.
    if (m_instance->StartDelay() >= BufferFrames()) return AU_FormatNotReady;
    if (m_active && !m_chainBuilt) return BuildChain();
    return AU_Success;
}

void CAuVPLVoice::FreeFinishedSource() {
    CAuVPLSrcNode* finished = m_context.finishedSource;
    if (finished == nullptr) return;
    // Cleared first, so a second call finds nothing and the source is not destroyed twice.
    m_context.finishedSource = nullptr;
    finished->StopStream();
    CAuVPLSrcNode::Destroy(finished);
    // The pitch stage has already moved on, so the voice follows what it reads now. `finished` is
    // used here for its address alone.
    if (finished == m_source) m_source = m_pitch.Source();
    // The waiting source has become the current one. Leaving it in both places would make TermAll
    // destroy it a second time.
    if (m_source == m_nextSource) m_nextSource = nullptr;
    if (m_source != nullptr) TakeInstance(m_source->Instance());
}

// Moves the voice from one instance to the next without rebuilding the chain. With null the voice
// is left without an instance, and PrepareBuffer then gives it nothing to do.
void CAuVPLVoice::TakeInstance(CAuPlaybackInstance* next) {
    if (next == m_instance) return;
    if (m_instance != nullptr && m_instance->Voice() == this) m_instance->AttachVoice(nullptr);
    m_instance = next;
    // The notice before the end is sent once per instance, so the new one may send its own.
    m_endAnnounced = false;
    if (next == nullptr) return;
    next->AttachVoice(this);
    // The chain's stages go on reading the instance that plays.
    m_lowPass.SetInstance(next);
    for (CAuVPLEffectStage* stage : m_fx) {
        if (stage != nullptr) stage->FollowInstance(next);
    }
    // The effects stay in place, but the next instance may belong to another node with other
    // bypass settings.
    RefreshFxBypass();
}

AURESULT CAuVPLVoice::ChainNext(CAuPlaybackInstance* instance) {
    // One instance waits at a time; a voice that is not reading its source
    // has no end to continue from.
    if (m_source == nullptr || m_nextSource != nullptr || !m_active) return AU_Fail;
    // Called before the source is created, as in Maker, because the source reads the loop count
    // when it opens its media.
    instance->StartVoice();
    (void)CreateSource(instance, false);
    // Judged by the waiting source rather than by the result, so a source still without its format
    // counts as chained.
    if (m_nextSource == nullptr) return AU_Fail;
    instance->SetChained();
    return AU_Success;
}

CAuPlaybackInstance* CAuVPLVoice::NextInstance() const {
    return m_nextSource != nullptr ? m_nextSource->Instance() : nullptr;
}

// Takes down the chain and the current source. A source still waiting and the obstruction filter
// are left for TermAll.
void CAuVPLVoice::Term() {
    // Buffers held by the stages are handed back first, while the stages and the source they came
    // from still exist. Without a chain nothing is held.
    if (m_chainBuilt) {
        m_lowPass.ReleaseBuffer();
        m_pitch.ReleaseInput();
    }
    for (CAuVPLEffectStage*& stage : m_fx) {
        CAuVPLEffectStage::Destroy(stage);
        stage = nullptr;
    }
    m_pitch.Term();
    m_lowPass.Term();
    FreeFinishedSource();
    if (m_source != nullptr) {
        m_source->StopStream();
        CAuVPLSrcNode::Destroy(m_source);
        m_source = nullptr;
    }
    m_chainBuilt = false;
}

void CAuVPLVoice::TermAll() {
    Term();
    if (m_nextSource != nullptr) {
        m_nextSource->StopStream();
        CAuVPLSrcNode::Destroy(m_nextSource);
        m_nextSource = nullptr;
    }
    // The context must not keep pointing at the source destroyed above.
    m_context.nextSource = nullptr;
    m_obstruction.Term();
}

//===-- commands -----------------------------------------------------------===//

AURESULT CAuVPLVoice::Start() {
    return TryStart();
}

void CAuVPLVoice::Execute(AuVoiceCommand command) {
    switch (command) {
        case AuVoiceCommand_Play:
            (void)Play();
            return;
        case AuVoiceCommand_PlayPaused:
            (void)Play();
            // If Play failed, the voice is already stopped; Pause then calls Stop, which returns
            // at once.
            Pause();
            return;
        case AuVoiceCommand_Stop:
            Stop();
            return;
        case AuVoiceCommand_Pause:
            Pause();
            return;
        case AuVoiceCommand_Resume:
            (void)Resume();
            return;
        case AuVoiceCommand_Seek:
            // The source moves where the instance asks; a voice not yet
            // reading does so when it starts.
            if (m_chainBuilt && m_lowPass.Restart() != AU_Success) Stop();
            return;
        case AuVoiceCommand_StopLooping:
            if (m_source != nullptr) (void)m_source->StopLooping();
            return;
    }
}

AURESULT CAuVPLVoice::Play() {
    // Play is valid once, from the created state. The source is opened here only if the voice is
    // active; a virtual one goes to playing with nothing read.
    if (m_state == AuVoiceState_Created) {
        if (m_active && m_source != nullptr) {
            const AURESULT started = m_source->EnsureStarted();
            // Here a source that is not ready also ends the voice, unlike in PrepareBuffer, so
            // Start should have succeeded first.
            if (started != AU_Success) {
                Stop();
                return started;
            }
            m_source->NotifyPlayStarted();
        }
        m_state = AuVoiceState_Playing;
        return AU_Success;
    }
    // A command that does not fit the state ends the voice: a second Play on a playing or paused
    // voice stops it.
    if (m_state != AuVoiceState_Stopped) Stop();
    return AU_Success;
}

// Valid from the playing state alone; in any other the voice is stopped. Resume is milder and lets
// a voice that is already playing be.
void CAuVPLVoice::Pause() {
    if (m_state == AuVoiceState_Playing) {
        m_state = AuVoiceState_Paused;
    } else {
        Stop();
    }
}

AURESULT CAuVPLVoice::Resume() {
    if (m_state == AuVoiceState_Playing) return static_cast<AURESULT>(0);
    if (m_state == AuVoiceState_Paused) {
        m_state = AuVoiceState_Playing;
        return AU_Success;
    }
    Stop();
    return AU_Success;
}

void CAuVPLVoice::Stop() {
    // Makes repeated stops harmless, so error paths can call this without checking, and the source
    // is told once.
    if (m_state == AuVoiceState_Stopped) return;
    m_state = AuVoiceState_Stopped;
    if (m_source != nullptr) m_source->Stop(0);
}

void CAuVPLVoice::RunOut() {
    if (m_state == AuVoiceState_Stopped) return;
    m_state = AuVoiceState_Stopped;
    // The instance hears of it when the voice is gone: no stop of its own.
    if (m_source != nullptr) m_source->StopStream();
}

//===-- buffer -------------------------------------------------------------===//

uint32_t CAuVPLVoice::BufferFrames() const {
    // Motion buffers are sized by their rate: at 375 per second 96000 / 375 gives 256 frames. The
    // lower bound of 1 avoids a division by zero before a rate is set.
    return m_motion ? 96000 / std::max<uint32_t>(m_outputRate, 1) : AU_NUM_SAMPLES_PER_FRAME;
}

CAuAudioNode* CAuVPLVoice::GetMixingBus() const {
    return m_instance != nullptr ? m_instance->GetVoiceBus() : nullptr;
}

void CAuVPLVoice::CountDownStartDelay(uint32_t frames) {
    const uint32_t delay = m_instance->StartDelay();
    // Stops at 0 instead of wrapping: with 256 frames, 300 becomes 44 and then 0.
    m_instance->SetStartDelay(delay > frames ? delay - frames : 0);
}

// Decides whether the voice is pulled for this buffer. True means the chain exists and the record
// holds its gains; on false the voice was stopped, is virtual, or still waits for its delay or its
// format.
bool CAuVPLVoice::PrepareBuffer(AuVoiceMixRecord& record) {
    if (m_state != AuVoiceState_Playing || m_instance == nullptr) return false;
    const CAuPlaybackInstance::PendingEnd end = m_instance->GetPendingEnd();
    if (end == CAuPlaybackInstance::PendingEnd::Now) {
        Stop();
        return false;
    }
    // An end due after this buffer still lets the buffer be rendered; the record carries the
    // request on.
    record.stopRequested = end == CAuPlaybackInstance::PendingEnd::AfterThisBuffer;
    // A pause without a fade sends no command: the voice stops pulling after
    // this buffer, and the resume command takes it up again.
    record.pauseRequested = (m_instance->LifeB() & CAuPlaybackInstance::kPaused) != 0;
    record.buffer.channelMask = m_instance->ChannelMask();
    bool below = false;
    ComputeMixVolumes(m_firstBuffer, record, below);
    m_firstBuffer = false;
    // One buffer below the threshold is still rendered, so the gains can glide down to it; the
    // second in a row is not.
    bool render = !(below && m_belowLast);
    const uint32_t frames = BufferFrames();

    // The voice can be heard again, or for the first time. A source that was opened before resumes
    // through the chain as its queue behaviour asks; one that was not is opened now.
    if (render && m_virtualBehavior == 2 && (!m_active || !m_source->IsStarted())) {
        if (m_source->IsStarted()) {
            if (m_chainBuilt &&
                m_lowPass.ResumeFromVirtual(static_cast<AuVirtualQueueBehavior>(m_queueBehavior),
                                            false) != AU_Success) {
                Stop();
                return false;
            }
        } else {
            const AURESULT started = m_source->EnsureStarted();
            // Not a failure: the voice stays virtual, keeps m_belowLast as it was and tries again
            // at the next buffer.
            if (started == AU_FormatNotReady) return false;
            if (started != AU_Success) {
                Stop();
                return false;
            }
        }
        m_active = true;
        m_instance->UnmarkVirtual(true);
    } else if (!render) {
        switch (m_virtualBehavior) {
            case 2: {
                const auto queue = static_cast<AuVirtualQueueBehavior>(m_queueBehavior);
                // Suspends and marks the instance once, on the way into the virtual state; later
                // silent buffers skip this.
                if (m_active) {
                    if (m_chainBuilt) m_lowPass.SuspendForVirtual(queue);
                    m_active = false;
                    m_instance->MarkVirtual();
                }
                // A voice that resumes where it left off needs the buffer it holds; for the other
                // queue behaviours that data will not be played, so it is handed back.
                if (queue != AuVirtualQueue_Resume && m_chainBuilt) m_lowPass.ReleaseBuffer();
                // Time goes on for this behaviour even though nothing is heard: whole buffers come
                // off the start delay first, and after that the chain skips ahead.
                if (queue == AuVirtualQueue_FromElapsedTime) {
                    const uint32_t delay = m_instance->StartDelay();
                    if (delay >= frames) {
                        m_instance->SetStartDelay(delay - frames);
                    } else if (m_chainBuilt) {
                        uint32_t skip = frames;
                        // The method returns false either way, so whether the sound ran out while
                        // skipping is left in the record's state.
                        record.buffer.state = m_lowPass.TimeSkip(skip);
                    }
                }
                m_belowLast = below;
                return false;
            }
            // Behaviour 1 ends a voice that has become inaudible instead of keeping it virtual.
            case 1:
                Stop();
                return false;
            default:
                // Without a virtual behaviour the voice goes on being rendered; record.audible
                // below then says that it cannot be heard.
                render = true;
                break;
        }
    }
    record.audible = !(below && m_belowLast);
    m_belowLast = below;

    const uint32_t delay = m_instance->StartDelay();
    // With 256 frames, a delay of 300 drops to 44 and the buffer is skipped; at the next one 44 is
    // less than a buffer and the voice is pulled. A chain that has already produced sound is not
    // held back.
    if (delay >= frames) {
        m_instance->SetStartDelay(delay - frames);
        if (m_pitch.IsFirstBuffer()) return false;
    }
    if (!m_chainBuilt) {
        if (BuildChain() != AU_Success) {
            Stop();
            return false;
        }
        // The instance's mask is read again now that the chain is built, and the gains are
        // computed anew for it. `ignored` leaves the decision about audibility made above as it
        // is.
        m_twoD.valid = false;
        record.buffer.channelMask = m_instance->ChannelMask();
        bool ignored = false;
        ComputeMixVolumes(false, record, ignored);
    }
    // Stands after every early return, so buffers spent virtual or waiting do not use up the rise
    // from silence. The record alone is changed, not the voice's own gains.
    if (!m_fadedIn) {
        // The first buffer heard rises from silence.
        for (AuSpeakerVector& gains : record.dry.previous) gains = AuSpeakerVector{};
        for (AuSpeakerVector& gains : record.wet.previous) gains = AuSpeakerVector{};
        m_fadedIn = true;
    }
    return true;
}

// Fills the record with the gains at the start and the end of the buffer, so the level can glide
// between them, and says whether the voice lies below the volume threshold.
void CAuVPLVoice::ComputeMixVolumes(bool first, AuVoiceMixRecord& record, bool& below) {
    // Normally the last target becomes the new starting point. After SetMatrices the old start is
    // kept for one more buffer.
    if (!m_keepPrevious) {
        std::copy(std::begin(m_current), std::end(m_current), m_previous);
        std::copy(std::begin(m_currentWet), std::end(m_currentWet), m_previousWet);
    }
    m_keepPrevious = false;

    const CAuPlaybackInstance::EffectiveParams params = m_instance->GetEffectiveParams();
    AuVoicePositioning positioning;
    m_instance->GetVoicePositioning(positioning);
    const AuChannelMask mask = record.buffer.channelMask;
    const uint32_t channels = std::min<uint32_t>(std::popcount(mask), AuVoiceGains::kMaxChannels);
    // The code treats this bit of the mask as the LFE: it is taken out of the panning below and
    // its row feeds AuSpeaker_Lfe alone.
    const bool hasLfe = (mask & 8) != 0;
    const bool sends = record.environmentBus || m_instance->HasEnvironmentSends();
    const CAuRegisteredObj* object = m_instance->GameObject();
    const float dryLevel = object != nullptr ? object->DryLevel() : 1.0f;

    if (positioning.kind == 1) {
        // A snapshot of the inputs to the two-dimensional pan. While it equals the last one, the
        // gains in m_current and m_currentWet are still right and the trigonometry and decibel
        // conversions are skipped.
        const TwoD now{positioning.panX,
                       positioning.panY,
                       positioning.centerPercent,
                       m_instance->IsPanningEnabled(),
                       params.volume,
                       params.lfe,
                       dryLevel,
                       mask,
                       true};
        const bool unchanged =
            m_twoD.valid && SameTwoD(now.panX, m_twoD.panX) && SameTwoD(now.panY, m_twoD.panY) &&
            SameTwoD(now.center, m_twoD.center) && now.panning == m_twoD.panning &&
            SameTwoD(now.volume, m_twoD.volume) && SameTwoD(now.lfe, m_twoD.lfe) &&
            SameTwoD(now.dryLevel, m_twoD.dryLevel) && now.mask == m_twoD.mask;
        if (!unchanged) {
            m_twoD = now;
            const float gain = AuMath::DbToLinear(params.volume);
            const float lfeGain = AuMath::DbToLinear(params.lfe);
            AuSpeakerVector rows[AuVoiceGains::kMaxChannels] = {};
            // Pans -100..100 become the law's 0..1; a game parameter may
            // have driven them anywhere.
            CAuSpeakerPan::Pan2DMatrix(AuBankValue::Unit((positioning.panX + 100.0f) * 0.005f),
                                       AuBankValue::Unit((positioning.panY + 100.0f) * 0.005f),
                                       positioning.centerPercent, now.panning, mask & ~8u, rows);
            // The LFE, when present, is the last channel. Of six channels, five are panned and
            // scaled by the voice volume.
            const uint32_t speakers = hasLfe ? channels - 1 : channels;
            for (uint32_t c = 0; c < speakers; ++c) {
                for (float& value : rows[c].values) value *= gain;
            }
            if (hasLfe && channels > 0) {
                // Any panning is wiped from the LFE row, which gets its own level in place of the
                // voice volume.
                rows[channels - 1] = AuSpeakerVector{};
                rows[channels - 1].values[AuSpeaker_Lfe] = lfeGain;
            }
            for (uint32_t c = 0; c < AuVoiceGains::kMaxChannels; ++c) {
                m_currentWet[c] = rows[c];
                m_current[c] = rows[c];
                // The dry level lowers the direct path just when environment sends take part of
                // the sound; the wet gains keep the full level.
                if (!sends) continue;
                for (float& value : m_current[c].values) value *= dryLevel;
            }
        }
        // Compared in decibels, since params.volume has not been converted. The voice is below
        // only if its LFE, where it has one, is below too.
        below = params.volume <= AU::SoundEngine::GetVolumeThreshold() &&
                (!hasLfe || params.lfe <= AU::SoundEngine::GetVolumeThreshold());
        record.obstructionLowPass = 0.0f;
        m_volumeLowPass = params.lowPass;
    } else {
        AuBaseVolumes base{params.volume, params.lfe, params.lowPass};
        CAuVoiceVolumes::Compute(*m_instance, base, positioning, mask, m_current, m_currentWet,
                                 record.obstructionLowPass, sends);
        // Compute may have changed the value in `base`, so the low-pass is read back after the
        // call and Process hands it to the filter.
        m_volumeLowPass = base.lowPass;
        const float threshold = AU::SoundEngine::GetVolumeThresholdLinear();
        below = true;
        // Ends at the first gain above the threshold. With sends, dry and wet both have to be
        // below it, and a voice without channels counts as below.
        for (uint32_t c = 0; c < channels && below; ++c) {
            for (uint32_t s = 0; s < AuNumSpeakerLanes && below; ++s) {
                below = m_current[c].values[s] <= threshold &&
                        (!sends || m_currentWet[c].values[s] <= threshold);
            }
        }
    }
    if ((m_instance->CallbackFlags() & AU_SpeakerVolumeMatrix) != 0) {
        (void)CAuVoiceVolumes::SendSpeakerMatrix(m_instance->PlayingID(), channels, mask, sends,
                                                 m_current, sends ? m_currentWet : nullptr);
    }
    // Start and end are equal for the first buffer, so a voice does not glide in from the zeros
    // Init left.
    if (first) {
        std::copy(std::begin(m_current), std::end(m_current), m_previous);
        std::copy(std::begin(m_currentWet), std::end(m_currentWet), m_previousWet);
    }
    for (uint32_t c = 0; c < AuVoiceGains::kMaxChannels; ++c) {
        record.dry.next[c] = m_current[c];
        record.dry.previous[c] = m_previous[c];
        record.wet.next[c] = m_currentWet[c];
        record.wet.previous[c] = m_previousWet[c];
    }
    // An instance marked virtual by a limit counts as below whatever its level, and so takes the
    // same path in PrepareBuffer as a quiet one.
    below = below || m_instance->IsMarkedVirtual();
    ComputeFeedback(record, params.volume);
}

void CAuVPLVoice::ComputeFeedback(AuVoiceMixRecord& record, float volumeDb) {
    // Set to null first, so each early return leaves a record without motion data.
    record.feedback = nullptr;
    CAuMotionMgr* motion = CAuMotionMgr::Active();
    if (motion == nullptr || !motion->HasDevices()) return;
    CAuFeedbackMatrix* matrix = m_instance->GetFeedbackData();
    if (matrix == nullptr) return;
    const CAuRegisteredObj* object = m_instance->GameObject();
    // A play without an object is given to the first listener.
    record.listenerMask = object != nullptr ? object->ListenerMask() : 1u;
    const uint32_t players = motion->PlayerSet(record.listenerMask);
    // Each player hears the voice at its own level; the speaker gains only
    // shape it, since the matrix normalises them.
    matrix->Reset();
    for (uint32_t player = 0; player < CAuFeedbackMatrix::kMaxPlayers; ++player) {
        if ((players & (1u << player)) == 0) continue;
        matrix->playerVolumes[player] = volumeDb;
        if (matrix->Positioning() == CAuFeedbackMatrix::kPositioning3D)
            matrix->SetGroupGains(player, record.dry);
    }
    matrix->ComputeVolumes(players, 0.0f, &record.dry, AU::SoundEngine::GetVolumeThresholdLinear());
    record.feedback = matrix;
}

bool CAuVPLVoice::PullChain(AuMixBuffer& buffer) {
    CAuVPLEffectStage* stages[kNumFxSlots];
    uint32_t count = 0;
    // Gathers the filled slots without gaps, so stage n always has stage n - 1 before it. Slots 0
    // and 2 become stages 1 and 2.
    for (CAuVPLEffectStage* stage : m_fx) {
        if (stage != nullptr) stages[count++] = stage;
    }
    // The output of stage `index` (0: the pitch stage, n: effect n - 1):
    // an effect with buffered output answers at once, else it is fed from
    // the stage before it until it has output.
    struct Puller {
        CAuVPLVoice& voice;
        CAuVPLEffectStage** stages;
        // One counter for all depths of the recursion, so the cap holds for the whole buffer and
        // not for each stage.
        uint32_t pulls = 0;
        void Pull(uint32_t index, AuMixBuffer& buffer) {
            if (index == 0) {
                // The pitch stage may still have input to turn into output. If not, the source is
                // read and its data handed over until the stage has filled a buffer, ended or
                // failed.
                voice.m_pitch.GetBuffer(buffer);
                while (buffer.state == AU_DataNeeded && ++pulls < kMaxPullsPerBuffer) {
                    CAuVPLSrcNode* source = voice.m_pitch.Source();
                    if (source == nullptr) {
                        buffer.state = AU_Fail;
                        return;
                    }
                    source->GetBuffer(buffer);
                    voice.m_pitch.ConsumeInput(buffer);
                }
                return;
            }
            CAuVPLEffectStage* stage = stages[index - 1];
            while (++pulls < kMaxPullsPerBuffer) {
                stage->GetBuffer(buffer);
                if (buffer.state != AU_DataNeeded) return;
                // Asks the stage before, using the same buffer. With two effects and nothing held
                // back, the request runs from the second to the first to the pitch stage, and the
                // data returns the same way.
                Pull(index - 1, buffer);
                if (buffer.state != AU_DataReady && buffer.state != AU_NoMoreData) return;
                stage->ProcessBuffer(buffer);
                // An effect that took the input but has no full output yet leaves the state at
                // AU_DataNeeded, and the loop feeds it again.
                if (buffer.state != AU_DataNeeded) return;
            }
            buffer.state = AU_Fail;
        }
    } puller{*this, stages};
    puller.Pull(count, buffer);
    // The last data of a sound still counts as output; any other state, including a cap reached
    // while data was still needed, fails the pull.
    return buffer.state == AU_DataReady || buffer.state == AU_NoMoreData;
}

void CAuVPLVoice::Process(AuVoiceMixRecord& record) {
    if (!m_chainBuilt || m_source == nullptr) {
        record.buffer.state = AU_Fail;
        return;
    }
    record.buffer.state = AU_DataNeeded;
    record.buffer.validFrames = 0;
    const bool pulled = PullChain(record.buffer);
    // Done even when the pull failed, and before the status is collected, so a hand-over inside
    // this buffer has already made the next instance the current one.
    FreeFinishedSource();
    if (!pulled) return;
    // Set for each buffer, as ComputeMixVolumes may have raised or lowered it.
    m_lowPass.SetValue(m_volumeLowPass);
    m_lowPass.Process(record.buffer);
    CollectStatus(record);
}

void CAuVPLVoice::CollectStatus(AuVoiceMixRecord& record) {
    const AuMixBuffer& buffer = record.buffer;
    if (AuHasPosition(buffer.position) && g_pPositionRepository != nullptr &&
        (m_instance->CallbackFlags() & AU_EnableGetSourcePlayPosition) != 0) {
        (void)g_pPositionRepository->SetPosition(m_instance->PlayingID(), buffer.position,
                                                 m_source);
    }
    if (g_pPlayingMgr != nullptr) {
        for (uint32_t i = 0; i < buffer.markerCount; ++i) {
            // A buffer can hold the end of one sound and the start of the next, so a marker is
            // reported under the playing id of its own source.
            const AuBufferMarker& marker = buffer.markers[i];
            if (marker.source != nullptr)
                g_pPlayingMgr->NotifyMarker(marker.source->PlayingID(), marker.marker);
        }
    }
    const int32_t stopOffset = m_instance->TakeStopOffset();
    // A negative offset means no stop is due. With 300 and 512 valid frames the buffer is cut to
    // 300; an offset past the valid frames cuts nothing, but the stop is requested all the same.
    if (stopOffset >= 0) {
        if (static_cast<uint32_t>(stopOffset) < record.buffer.validFrames)
            record.buffer.validFrames = static_cast<uint16_t>(stopOffset);
        record.stopRequested = true;
    }
    // Asking at each buffer lets the waiting source get ready before its turn. Only AU_Fail counts
    // as an error; one that is not ready yet does no harm.
    if (m_nextSource != nullptr && m_nextSource->EnsureStarted() == AU_Fail)
        record.buffer.state = AU_Fail;
    AnnounceEnd();
}

// Warns the instance shortly before its end. Nothing is sent while the source cannot tell how many
// frames are left, or if the instance asked for no notice.
void CAuVPLVoice::AnnounceEnd() {
    if (m_endAnnounced || m_source == nullptr || m_instance == nullptr) return;
    const uint32_t notice = m_instance->EndNoticeFrames();
    uint32_t frames = 0;
    if (notice == 0 || !m_source->FramesLeft(frames)) return;
    const uint32_t sourceRate = m_instance->SourceFormat().sampleRate;
    // Pitch is in cents: 1200 doubles the speed and halves the frames still to come.
    const double ratio = std::exp2(m_instance->GetEffectivePitch() / 1200.0);
    // Converts the source's frames to the output rate: 48000 frames at 48000, played at 24000 with
    // a pitch of 1200, leave 48000 * 24000 / 48000 / 2 = 12000, which is 500 ms. An unknown source
    // rate leaves the count unconverted.
    const double outputFrames =
        sourceRate != 0 ? frames * static_cast<double>(m_outputRate) / sourceRate / ratio : frames;
    if (outputFrames > notice) return;
    // Set before posting, because a post to a full ring runs the waiting handlers at once.
    m_endAnnounced = true;
    const auto msLeft = static_cast<uint32_t>(outputFrames * 1000.0 / std::max(m_outputRate, 1u));
    CAuUpperEngine::PostNotification(m_instance, AuVoiceNotify_Ending, 3, msLeft);
}

void CAuVPLVoice::SetMatrices(const AuVoiceMixRecord& record) {
    for (uint32_t c = 0; c < AuVoiceGains::kMaxChannels; ++c) {
        m_previous[c] = record.dry.previous[c];
        m_current[c] = record.dry.next[c];
        m_previousWet[c] = record.wet.previous[c];
        m_currentWet[c] = record.wet.next[c];
    }
    // Nothing was heard: the next buffer glides from where this one would
    // have started.
    m_keepPrevious = true;
    // m_current was just overwritten, so the pan snapshot no longer describes it and the gains
    // have to be computed again.
    m_twoD.valid = false;
}

void CAuVPLVoice::ReleasePitchOutput() {
    // The request goes to the last stage, whose input links lead back through the effects to the
    // pitch stage.
    if (m_chainBuilt) m_lowPass.ReleaseBuffer();
}

AURESULT CAuVPLVoice::SetLowPass(AuVoiceMixRecord& record) {
    // Skipped when the filter is open now and was open last time. Going from 40 to 0 it runs once
    // more with 0, so it can open without a jump, and is skipped from the next buffer on.
    if (record.obstructionLowPass == 0.0f && m_lastLowPass == 0.0f) return AU_Success;
    m_lastLowPass = record.obstructionLowPass;
    // BuildChain normally sets this up but ignores a failure there, so it is tried again when the
    // filter is first needed.
    if (!m_obstruction.IsInitialized()) {
        AuAudioFormat format;
        AuSampleFormat(format, m_outputRate, record.buffer.channelMask, 32,
                       4 * record.buffer.NumChannels(), AU_FLOAT, AU_NONINTERLEAVED);
        if (m_obstruction.Init(nullptr, format, m_motion) != AU_Success) return AU_Fail;
    }
    return m_obstruction.ProcessWith(record.buffer, m_lastLowPass);
}

AURESULT CAuVPLVoice::SwitchToNextSource() {
    if (m_nextSource == nullptr) return AU_Fail;
    // The pitch stage gives back the input it holds before the source that input came from is
    // destroyed.
    if (m_chainBuilt) m_pitch.ReleaseInput();
    if (m_source != nullptr) {
        m_source->StopStream();
        CAuVPLSrcNode::Destroy(m_source);
    }
    m_source = m_nextSource;
    m_nextSource = nullptr;
    // The context holds a second pointer to the waiting source; if it stayed, the source now
    // playing would also be offered as the next one.
    m_context.nextSource = nullptr;
    TakeInstance(m_source->Instance());
    const AURESULT started = m_source->EnsureStarted();
    // The new source is already the current one when this returns early, so the caller must not
    // switch again to retry.
    if (started != AU_Success) return started;
    if (m_chainBuilt) {
        // The next sound may have another rate or format, so the pitch stage is set up afresh. The
        // effects keep running, and their tails with them.
        m_pitch.Term();
        const AURESULT result = m_pitch.Init(m_instance->SourceFormat(), m_instance, m_outputRate);
        if (result != AU_Success) return result;
        m_pitch.SetSource(m_source);
        m_pitch.SetContext(&m_context);
        // Every stage after the pitch stage keeps pulling from it.
        LinkChain();
    }
    return AU_Success;
}

uint32_t CAuVPLVoice::GetInstanceEnvironmentValues(AuEnvironmentValue* values) {
    const CAuRegisteredObj* object = m_instance != nullptr ? m_instance->GameObject() : nullptr;
    if (object == nullptr) return 0;
    const AuEnvironmentValue* own = object->EnvironmentValues();
    uint32_t count = 0;
    // The object's sends end at the first id of 0. Bypassed ones are left out and the rest closed
    // up, so `values` needs room for kAuMaxEnvironmentSends entries, and those past the returned
    // count are not written.
    for (uint32_t i = 0; i < kAuMaxEnvironmentSends && own[i].environmentId != 0; ++i) {
        if (CAuEnvironmentsMgr::Get().IsBypassed(own[i].environmentId)) continue;
        values[count++] = own[i];
    }
    return count;
}

void CAuVPLVoice::SetEnvironmentSends(const AuEnvironmentValue* sends) {
    // Copies the full number of entries, unused ones included, so the caller must pass a complete
    // array.
    std::copy(sends, sends + kAuMaxEnvironmentSends, m_sends);
}

//===-- chain --------------------------------------------------------------===//

AURESULT CAuVPLVoice::BuildChain() {
    // Sets up the pitch stage, the effects and the low-pass, then links them. It needs a source
    // whose format is known.
    if (m_instance == nullptr || m_source == nullptr) return AU_Fail;
    AURESULT result = m_pitch.Init(m_instance->SourceFormat(), m_instance, m_outputRate);
    if (result != AU_Success) return result;
    m_pitch.SetSource(m_source);
    m_pitch.SetContext(&m_context);
    for (uint32_t slot = 0; slot < kNumFxSlots; ++slot) {
        if (MakeEffect(slot, m_fx[slot]) == AU_InsufficientMemory) return AU_Fail;
    }
    AuAudioFormat format;
    const AuChannelMask mask = m_instance->ChannelMask();
    AuSampleFormat(format, m_outputRate, mask, 32, 4 * static_cast<uint32_t>(std::popcount(mask)),
                   AU_FLOAT, AU_NONINTERLEAVED);
    // The stage follows the voice's low-pass, not the instance's: distance,
    // occlusion and the cone raise it.
    result = m_lowPass.Init(nullptr, format, m_motion);
    if (result != AU_Success) return result;
    // Its failure does not fail the chain, as SetLowPass tries again when an obstruction has to be
    // heard.
    if (!m_obstruction.IsInitialized()) (void)m_obstruction.Init(nullptr, format, m_motion);
    LinkChain();
    // A source queued before the chain existed could not be put in the context then, so it is done
    // here.
    if (m_nextSource != nullptr) m_context.nextSource = m_nextSource;
    // Set last, so after any failure above the chain still counts as missing and is not pulled.
    m_chainBuilt = true;
    return AU_Success;
}

void CAuVPLVoice::LinkChain() {
    // Each stage reads from the nearest filled one before it. With effects in slots 0 and 2 the
    // order is pitch, 0, 2, low-pass. It has to run again after any change in m_fx, or a stage
    // would keep an input that is gone.
    CAuVPLNode* before = &m_pitch;
    for (CAuVPLEffectStage* stage : m_fx) {
        if (stage == nullptr) continue;
        stage->SetInput(before);
        before = stage;
    }
    m_lowPass.SetInput(before);
}

AURESULT CAuVPLVoice::MakeEffect(uint32_t slot, CAuVPLEffectStage*& stage) {
    stage = nullptr;
    CAuLeafNode* leaf = m_instance->Node();
    CAuPropertyNode* node =
        leaf != nullptr ? static_cast<CAuAudioNode*>(leaf)->AsPropertyNode() : nullptr;
    // No node or no properties means no effects; that is success with an empty slot.
    if (node == nullptr) return AU_Success;
    AuFxAnswer answer;
    node->GetFx(slot, answer, m_instance->GameObjectID());
    if (answer.fx == nullptr) return AU_Success;
    AuAudioFormat format;
    const AuChannelMask mask = m_instance->ChannelMask();
    AuSampleFormat(format, m_outputRate, mask, 32, 4 * static_cast<uint32_t>(std::popcount(mask)),
                   AU_FLOAT, AU_NONINTERLEAVED);
    const AURESULT result = CAuVPLEffectStage::Create(*answer.fx, slot, m_instance, format, stage);
    // The reference that came with the answer is returned once the stage has been tried, whatever
    // the result.
    answer.fx->Release();
    if (result != AU_Success) {
        stage = nullptr;
        // A plug-in that cannot be made leaves its slot empty; only a stage
        // without memory fails the chain.
        return result == AU_InsufficientMemory ? result : AU_Success;
    }
    m_fxBypass[slot] = answer.bypassed;
    stage->SetBypass(answer.bypassed);
    return AU_Success;
}

void CAuVPLVoice::SetFxBypass(uint32_t bits, uint32_t mask) {
    for (uint32_t slot = 0; slot < kNumFxSlots; ++slot) {
        // Slots outside the mask keep their setting: bits 1 with mask 3 bypasses slot 0, switches
        // slot 1 back on and leaves the others alone.
        if ((mask & (1u << slot)) == 0) continue;
        m_fxBypass[slot] = (bits & (1u << slot)) != 0;
        if (m_fx[slot] != nullptr) m_fx[slot]->SetBypass(m_fxBypass[slot]);
    }
}

void CAuVPLVoice::RefreshFxBypass() {
    CAuLeafNode* leaf = m_instance != nullptr ? m_instance->Node() : nullptr;
    CAuPropertyNode* node =
        leaf != nullptr ? static_cast<CAuAudioNode*>(leaf)->AsPropertyNode() : nullptr;
    if (node == nullptr) return;
    for (uint32_t slot = 0; slot < kNumFxSlots; ++slot) {
        AuFxAnswer answer;
        node->GetFx(slot, answer, m_instance->GameObjectID());
        m_fxBypass[slot] = answer.bypassed;
        if (m_fx[slot] != nullptr) m_fx[slot]->SetBypass(answer.bypassed);
        // Only the bypass flag is wanted here, but the answer still carries a reference that must
        // be returned.
        if (answer.fx != nullptr) answer.fx->Release();
    }
}

void CAuVPLVoice::ReplaceFx(uint32_t slot) {
    // Before the chain exists there is nothing to replace: BuildChain asks the node for its
    // effects at that point and so finds the current ones.
    if (slot >= kNumFxSlots || !m_chainBuilt) return;
    // The stage after the slot lets go of the buffer it holds from it first.
    m_lowPass.ReleaseBuffer();
    CAuVPLEffectStage::Destroy(m_fx[slot]);
    m_fx[slot] = nullptr;
    (void)MakeEffect(slot, m_fx[slot]);
    // The stage behind the slot still points at the destroyed one, or passes over a slot that has
    // just been filled, so the links are made again.
    LinkChain();
}

void CAuVPLVoice::RefreshFx(uint32_t slot) {
    ReplaceFx(slot);
}

bool CAuVPLVoice::FxUses(const void* object) {
    for (CAuVPLEffectStage* stage : m_fx) {
        if (stage != nullptr && stage->UsesBank(static_cast<const CAuBankRecord*>(object)))
            return true;
    }
    return false;
}

void CAuVPLVoice::ForEachEffect(AuUniqueID fxId, IAuFxInstances::Visit visit, void* data) {
    for (CAuVPLEffectStage* stage : m_fx) {
        // Matches by effect id, so the same effect in two slots is visited twice; a stage without
        // parameters has nothing to hand over.
        if (stage == nullptr || stage->FxId() != fxId || stage->Params() == nullptr) continue;
        visit(*stage->Params(), m_instance->GameObjectID(), data);
    }
}
