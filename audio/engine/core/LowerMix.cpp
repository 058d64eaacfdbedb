// The lower engine's bus contexts, environment stages and mix pass.
//
// Index
//   set-up     Init, Term, the stages and contexts
//   voices     the voice stage the commands drive
//   mix        Mix, the voices of a context, EndFrame
//   parameters setters, effect unloading and visits
#include "audio/engine/core/LowerMix.h"

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/MotionMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UpperEngine.h"
#include "tov/Assert/Assert.h"

namespace {

// Bus hierarchies are shallow; a deeper chain is a loop in bad bank data.
constexpr uint32_t kMaxBusDepth = 32;
// The number of contexts Init reserves, and the step by which the context list grows after that.
constexpr uint32_t kContextGrowth = 8;

}  // namespace

//===-- set-up -------------------------------------------------------------===//

AURESULT CAuLowerMix::Init(const Services& services) {
    // Term comes first so that a second Init starts empty. It must run before the services are
    // replaced, because it frees the old voices and stages through the old destroy functions.
    Term();
    m_services = services;
    m_contexts.SetPool(g_LEngineDefaultPoolId);
    m_environments.SetPool(g_LEngineDefaultPoolId);
    m_pending.SetPool(g_LEngineDefaultPoolId);
    if (!m_contexts.Reserve(kContextGrowth) || !m_environments.Reserve(4) || !m_pending.Reserve(8))
        return AU_InsufficientMemory;
    AURESULT result = m_commands.Init(this);
    if (result != AU_Success) return result;
    m_master.Init(m_services.stages, m_services.busQuery, m_services.masterBus,
                  m_services.outputMask);
    // Set last, because Term does its work only once this flag is true.
    m_initialised = true;
    return AU_Success;
}

void CAuLowerMix::Term() {
    if (!m_initialised) return;
    m_initialised = false;
    // This has to come before the contexts go, since DestroyContext asserts that its context has
    // no voices left.
    m_commands.Term();  // every voice goes through DestroyVoice
    for (IAuMixVoice* voice : m_pending) m_services.voices.destroy(voice);
    m_pending.Term();
    for (EnvironmentStage& environment : m_environments) FreeStage(environment.stage);
    m_environments.Term();
    // Backwards, so children go before the parents they feed and each can still report VoiceDone
    // to its parent's stage.
    for (uint32_t i = m_contexts.Length(); i-- > 0;) DestroyContext(i);
    m_contexts.Term();
    m_master.Term();
}

// Voices are destroyed through whichever maker is installed at that moment, so swap makers only
// while no voice exists, or make sure the new destroy accepts the old voices.
void CAuLowerMix::SetVoiceMaker(const AuVoiceMaker& maker) {
    m_services.voices = maker;
}

// FreeStage uses the factory installed here, so stages already alive must be acceptable to the new
// destroy. A null query keeps the earlier one. The master stage is initialised again, which drops
// its planes and puts its volume and LFE back to 0 dB.
void CAuLowerMix::SetStages(const AuBusStageFactory& stages, AuBusNodeQuery query) {
    m_services.stages = stages;
    if (query != nullptr) m_services.busQuery = query;
    m_master.Init(m_services.stages, m_services.busQuery, m_services.masterBus,
                  m_services.outputMask);
}

// The root context has a null node and so gets default traits, as does every bus while no query is
// installed.
AuBusNodeTraits CAuLowerMix::Traits(CAuAudioNode* node) const {
    if (node == nullptr || m_services.busQuery == nullptr) return AuBusNodeTraits{};
    return m_services.busQuery(node);
}

IAuBusStage* CAuLowerMix::MakeStage(AuChannelMask mask, uint16_t frames, CAuAudioNode* node) {
    if (m_services.stages.create == nullptr) return nullptr;
    IAuBusStage* stage = m_services.stages.create();
    if (stage == nullptr) return nullptr;
    if (stage->Init(mask, frames, node) != AU_Success) {
        // The failed stage still gets Term before destroy, so a stage has to tolerate Term after
        // an Init that did not succeed.
        FreeStage(stage);
        return nullptr;
    }
    return stage;
}

void CAuLowerMix::FreeStage(IAuBusStage* stage) {
    stage->Term();
    m_services.stages.destroy(stage);
}

// A bus can own two contexts, one for audio and one for motion, told apart by the motion flag. The
// motion one has no parent, and Mix runs its voices but never passes its stage's output on.
CAuBusContext* CAuLowerMix::MotionContextForBus(CAuAudioNode* bus) {
    for (CAuBusContext* context : m_contexts) {
        if (context->node == bus && context->motion) return context;
    }
    // Room is secured before anything is allocated, so the unchecked AddLast below has a slot to
    // return.
    if (!m_contexts.Reserve(m_contexts.Length() + 1) &&
        !m_contexts.Reserve(m_contexts.Length() + kContextGrowth))
        return nullptr;
    auto* context = AuNew<CAuBusContext>(g_LEngineDefaultPoolId);
    if (context == nullptr) return nullptr;
    // Motion voices never reach the speakers: the context only keeps them;
    // what they make goes to the motion devices. The stage's mixer still
    // wants a whole step of frames, though nothing is mixed into it.
    context->stage = MakeStage(4, 8, bus);
    if (context->stage == nullptr) {
        AuDelete(g_LEngineDefaultPoolId, context);
        return nullptr;
    }
    context->node = bus;
    context->motion = true;
    context->voices.SetPool(g_LEngineDefaultPoolId);
    *m_contexts.AddLast(kContextGrowth) = context;
    return context;
}

// Finds the audio context of a bus or builds it, parents first. The recursion appends a parent
// before its child, and Mix depends on that order. Null means some link of the chain could not be
// made, and the voice is then refused.
CAuBusContext* CAuLowerMix::ContextForBus(CAuAudioNode* bus, uint32_t depth) {
    for (CAuBusContext* context : m_contexts) {
        if (context->node == bus && !context->motion) return context;
    }
    // No context is listed until the recursion unwinds, so two buses that name each other as
    // parent would recurse forever. Depth starts at 0, so 33 linked buses pass and the next one
    // fails the whole chain.
    if (depth > kMaxBusDepth) return nullptr;
    const AuBusNodeTraits traits = Traits(bus);
    CAuBusContext* parent = nullptr;
    // A bus naming itself as parent is treated as having none and feeds the master stage.
    if (bus != nullptr && traits.parentMixingBus != nullptr && traits.parentMixingBus != bus) {
        parent = ContextForBus(traits.parentMixingBus, depth + 1);
        // A missing parent fails the child too, rather than sending it straight to the master past
        // the parent's volume and effects.
        if (parent == nullptr) return nullptr;
    }
    // The width can only narrow on the way down from the output. With an output mask of 0x3, a bus
    // mask of 0x7 gives 0x3, while a bus mask of 0x4 gives 0 and takes the fallback below.
    AuChannelMask mask = m_services.outputMask & traits.channelMask;
    if (parent != nullptr) mask &= parent->stage->GetChannelMask();
    // A bus whose own mask shares nothing with what it feeds mixes at the
    // width of what it feeds rather than not at all.
    if (mask == 0)
        mask = parent != nullptr ? parent->stage->GetChannelMask() : m_services.outputMask;

    // Checked after the recursion, which may have used up slots for the parents.
    if (!m_contexts.Reserve(m_contexts.Length() + 1) &&
        !m_contexts.Reserve(m_contexts.Length() + kContextGrowth))
        return nullptr;
    auto* context = AuNew<CAuBusContext>(g_LEngineDefaultPoolId);
    if (context == nullptr) return nullptr;
    context->stage = MakeStage(mask, AU_NUM_SAMPLES_PER_FRAME, bus);
    if (context->stage == nullptr) {
        AuDelete(g_LEngineDefaultPoolId, context);
        return nullptr;
    }
    context->node = bus;
    context->parent = parent;
    context->environmentBus = traits.environmentBus;
    context->voices.SetPool(g_LEngineDefaultPoolId);
    *m_contexts.AddLast(kContextGrowth) = context;
    // The parent's stage is told of the child as it would be of a voice; DestroyContext gives the
    // matching VoiceDone. A context without a parent makes the master read its levels afresh,
    // which ReadVolumes skips while the master is already mixing.
    if (parent != nullptr) {
        parent->stage->BeginFrame();
    } else {
        m_master.ReadVolumes();
    }
    // An environment bus takes its effects per environment in EnvironmentStageFor, and the master
    // bus's effects are set up by the master stage in Accept. Setting them up here as well would
    // run them on the wrong signal or twice.
    if (!traits.environmentBus && !traits.masterBus) (void)context->stage->SetupEffects(0);
    return context;
}

void CAuLowerMix::DestroyContext(uint32_t index) {
    CAuBusContext* context = m_contexts[index];
    TOV_ASSERT(context->voices.Length() == 0 && "a context's voices go before the context");
    if (context->parent != nullptr) context->parent->stage->VoiceDone();
    // Any child still alive must not keep a pointer to the deleted context. With a null parent it
    // feeds the master stage from then on.
    for (CAuBusContext* other : m_contexts) {
        if (other->parent == context) other->parent = nullptr;
    }
    FreeStage(context->stage);
    context->voices.Term();
    AuDelete(g_LEngineDefaultPoolId, context);
    m_contexts.RemoveAt(index);
}

// Stages are shared by environment id, so all voices sending to one environment meet in one stage.
// The bus matters only when the stage is first made.
IAuBusStage* CAuLowerMix::EnvironmentStageFor(AuUniqueID environmentId, CAuAudioNode* bus) {
    for (EnvironmentStage& environment : m_environments) {
        if (environment.environmentId == environmentId) return environment.stage;
    }
    IAuBusStage* stage = MakeStage(m_services.outputMask, AU_NUM_SAMPLES_PER_FRAME, bus);
    if (stage == nullptr) return nullptr;
    EnvironmentStage* entry = nullptr;
    // The stage is listed only once its effects are set up. If either step fails it is freed, and
    // the next buffer that sends to this environment tries again.
    if (stage->SetupEffects(environmentId) == AU_Success) entry = m_environments.AddLast(4);
    if (entry == nullptr) {
        FreeStage(stage);
        return nullptr;
    }
    *entry = EnvironmentStage{environmentId, stage};
    return stage;
}

//===-- voices -------------------------------------------------------------===//

bool CAuLowerMix::PutIntoContext(IAuMixVoice* voice) {
    // A voice whose buses have no effects has no bus that mixes it on its
    // own: it joins the root context, which feeds the master stage.
    CAuBusContext* context = voice->IsMotion() ? MotionContextForBus(voice->GetMixingBus())
                                               : ContextForBus(voice->GetMixingBus(), 0);
    if (context == nullptr) return false;
    IAuMixVoice** slot = context->voices.AddLast(8);
    // A context made just now may stay behind empty; EndFrame removes it.
    if (slot == nullptr) return false;
    *slot = voice;
    // Matched by the VoiceDone in Unlink. The two must stay in balance, because EndFrame keeps a
    // context while its stage reports voices.
    context->stage->BeginFrame();
    return true;
}

// Takes a voice out of whichever list holds it. A pending voice was never announced to a stage, so
// only the context branch calls VoiceDone. False means the voice was in neither list.
bool CAuLowerMix::Unlink(IAuMixVoice* voice) {
    for (uint32_t i = 0; i < m_pending.Length(); ++i) {
        if (m_pending[i] != voice) continue;
        m_pending.RemoveAt(i);
        return true;
    }
    for (CAuBusContext* context : m_contexts) {
        for (uint32_t i = 0; i < context->voices.Length(); ++i) {
            if (context->voices[i] != voice) continue;
            context->voices.RemoveAt(i);
            context->stage->VoiceDone();
            return true;
        }
    }
    return false;
}

IAuVoice* CAuLowerMix::CreateVoice(CAuPlaybackInstance* instance) {
    if (m_services.voices.create == nullptr) return nullptr;
    // Starts as a failure, so a maker that returns a voice without setting the result gets that
    // voice destroyed below.
    AURESULT result = AU_Fail;
    IAuMixVoice* voice = m_services.voices.create(instance, m_services.sampleRate, result);
    if (voice == nullptr) return nullptr;
    bool kept = false;
    // A voice without data yet still joins its context and is asked again each buffer. Only
    // AuVoiceNotReady parks it in the pending list, where StartVoice picks it up.
    if (result == AU_Success || result == AU_NoDataReady) {
        kept = PutIntoContext(voice);
    } else if (result == AuVoiceNotReady) {
        IAuMixVoice** slot = m_pending.AddLast(8);
        if (slot != nullptr) *slot = voice;
        kept = slot != nullptr;
    }
    if (!kept) {
        m_services.voices.destroy(voice);
        return nullptr;
    }
    return voice;
}

AURESULT CAuLowerMix::StartVoice(CAuPlaybackInstance* /*instance*/, IAuVoice* voice) {
    auto* mixVoice = static_cast<IAuMixVoice*>(voice);
    bool pending = false;
    for (IAuMixVoice* each : m_pending) pending = pending || each == mixVoice;
    // A voice that is not pending was placed in its context by CreateVoice and needs nothing more.
    if (!pending) return AU_Success;
    const AURESULT result = mixVoice->Start();
    // On failure the voice stays pending, so a later StartVoice can try again.
    if (result != AU_Success) return result;
    (void)Unlink(mixVoice);
    return PutIntoContext(mixVoice) ? AU_Success : AU_Fail;
}

// Hands the instance to a playing voice of the same chain, to follow its current source. Chain 0
// means not chained. The first live match decides: if it refuses, no other voice is tried. Pending
// voices are not searched.
bool CAuLowerMix::ChainVoice(CAuPlaybackInstance* instance) {
    const auto chainOf = m_services.voices.chainOf;
    if (chainOf == nullptr) return false;
    const uint32_t chain = chainOf(instance);
    if (chain == 0) return false;
    for (CAuBusContext* context : m_contexts) {
        for (IAuMixVoice* voice : context->voices) {
            const CAuPlaybackInstance* current = voice->Instance();
            if (current == nullptr || voice->IsStopped() || chainOf(current) != chain) continue;
            return voice->ChainNext(instance) == AU_Success;
        }
    }
    return false;
}

// The voice is unlinked before it is destroyed so that no list keeps a dangling pointer. It may be
// in neither list, for instance after StartVoice failed to place it, hence the ignored result.
void CAuLowerMix::DestroyVoice(IAuVoice* voice) {
    auto* mixVoice = static_cast<IAuMixVoice*>(voice);
    (void)Unlink(mixVoice);
    mixVoice->Stop();
    m_services.voices.destroy(mixVoice);
}

void CAuLowerMix::VoiceEnded(CAuPlaybackInstance* instance, bool /*failed*/) {
    // A voice that failed ends its instance the same way as one that ran out.
    CAuUpperEngine::PostNotification(instance, AuVoiceNotify_Destroyed, 0, 0);
}

//===-- mix ----------------------------------------------------------------===//

void CAuLowerMix::MergeSends(IAuMixVoice& voice, AuVoiceMixRecord& record) {
    AuEnvironmentValue now[kAuMaxEnvironmentSends];
    // Builds the send list from this buffer's values and the last buffer's. With A at 0.5 now, and
    // A at 0.3 and B at 0.8 before, the record gets A going 0.3 to 0.5 and B going 0.8 to 0. Only
    // A is stored, so B is gone in the next buffer. A new send keeps previous at 0 and fades in.
    uint32_t count = voice.GetInstanceEnvironmentValues(now);
    if (count > kAuMaxEnvironmentSends) count = kAuMaxEnvironmentSends;
    for (uint32_t i = 0; i < count; ++i)
        record.sends[i] = AuEnvironmentSend{now[i].environmentId, now[i].controlValue, 0.0f};
    // A send the instance no longer asks for is mixed once more, gliding
    // from its last value to silence.
    uint32_t merged = count;
    // The last values have to be read before SetEnvironmentSends replaces them at the end.
    const AuEnvironmentValue* last = voice.GetEnvironmentSends();
    for (uint32_t j = 0; j < kAuMaxEnvironmentSends && last[j].environmentId != 0; ++j) {
        bool found = false;
        for (uint32_t i = 0; i < count && !found; ++i) {
            if (record.sends[i].environmentId != last[j].environmentId) continue;
            record.sends[i].previous = last[j].controlValue;
            found = true;
        }
        // A fading send needs a free slot; current sends take precedence when the table is full.
        if (!found && merged < kAuMaxEnvironmentSends)
            record.sends[merged++] =
                AuEnvironmentSend{last[j].environmentId, 0.0f, last[j].controlValue};
    }
    // Id 0 ends the list for ProcessVoice. A full table has no end mark and is bounded by its
    // size.
    if (merged < kAuMaxEnvironmentSends) record.sends[merged].environmentId = 0;
    for (uint32_t i = count; i < kAuMaxEnvironmentSends; ++i) now[i] = AuEnvironmentValue{0, 0.0f};
    voice.SetEnvironmentSends(now);
}

void CAuLowerMix::ProcessVoice(AuVoiceMixRecord& record) {
    record.voice->Process(record);
    // The last buffer of a source arrives as AU_NoMoreData and still has to be heard. Other states
    // carry nothing to mix.
    if (record.buffer.state != AU_DataReady && record.buffer.state != AU_NoMoreData) return;
    // Motion devices are fed before the audible test, so a voice that is silent in the speakers
    // can still drive them.
    CAuMotionMgr* motion = CAuMotionMgr::Active();
    if (motion != nullptr && motion->HasDevices()) {
        if (motion->PrepareVoice(record)) {
            motion->FilterVoice(record);
            motion->MixVoice(record);
            motion->FreeVoiceBuffer(record);
        } else {
            motion->MixVoice(record);
        }
    }
    if (!record.audible) return;
    if (record.environmentBus) {
        for (const AuEnvironmentSend& send : record.sends) {
            if (send.environmentId == 0) break;
            IAuBusStage* stage = EnvironmentStageFor(send.environmentId, record.context->node);
            if (stage == nullptr) continue;
            AuVoiceGains gains;
            // The send level scales both ends of the wet ramp. A wet gain of 0.5 in both, with a
            // send going from 0.2 to 0.4, ramps from 0.1 to 0.2.
            for (uint32_t c = 0; c < AuVoiceGains::kMaxChannels; ++c) {
                for (uint32_t s = 0; s < 8; ++s) {
                    gains.next[c].values[s] = record.wet.next[c].values[s] * send.current;
                    gains.previous[c].values[s] = record.wet.previous[c].values[s] * send.previous;
                }
            }
            stage->MixInByOutput(record.buffer, gains);
        }
        (void)record.voice->SetLowPass(record);
    }
    // The dry part goes to the voice's own bus, also when it was sent to environments above.
    if (!record.motion) record.context->stage->MixInByOutput(record.buffer, record.dry);
}

void CAuLowerMix::MixContextVoices(CAuBusContext& context) {
    for (IAuMixVoice* voice : context.voices) {
        AuVoiceMixRecord record;
        record.voice = voice;
        record.context = &context;
        record.motion = voice->IsMotion();
        // Motion voices run at a much lower rate: at a sample rate of 48000 they take 96000 /
        // 48000 = 2 frames a buffer. The sample rate must not be 0.
        record.buffer.maxFrames = static_cast<uint16_t>(
            record.motion ? 96000 / m_services.sampleRate : AU_NUM_SAMPLES_PER_FRAME);
        record.environmentBus = context.environmentBus;
        if (voice->PrepareBuffer(record)) {
            if (context.environmentBus) MergeSends(*voice, record);
            ProcessVoice(record);
            if (record.buffer.state == AU_NoDataReady) {
                voice->SetMatrices(record);
            } else {
                voice->ReleasePitchOutput();
            }
        }
        const AURESULT state = record.buffer.state;
        // A requested stop wins over a chained source and over a pause: with stopRequested set,
        // even a finished source goes to the Stop branch.
        if (state == AU_NoMoreData && !record.stopRequested) {
            // The chained source takes over in the next buffer, without a gap.
            if (!voice->HasNextSource() || voice->SwitchToNextSource() != AU_Success)
                voice->RunOut();
        } else if (state == AU_Fail || record.stopRequested) {
            voice->Stop();
        } else if (record.pauseRequested) {
            voice->Pause();
        }
    }
}

// Passes a stage's finished buffer to the parent's stage, or to the master when there is no
// parent. Mix also uses the result to tell when an environment stage has run dry.
bool CAuLowerMix::MixOutputUp(IAuBusStage& stage, CAuBusContext* parent) {
    // GetOutput hands the volume ramp over and moves it on: one call a buffer,
    // or the next buffer's ramp would start from the new value.
    float next[8] = {};
    float previous[8] = {};
    AuMixBuffer* output = stage.GetOutput(next, previous);
    if (output == nullptr || output->validFrames == 0) return false;
    if (parent == nullptr) {
        m_master.Accept(*output, next, previous);
        return true;
    }
    AuVoiceGains gains;
    // Gains come by speaker while the buffer holds only the channels in its mask. For mask 0xC,
    // channel 0 takes the gains of speaker 2 and channel 1 those of speaker 5.
    AuBusOutputGains(output->channelMask, next, previous, gains);
    parent->stage->MixIn(*output, gains);
    return true;
}

void CAuLowerMix::Mix(AuMixBuffer& output) {
    const uint32_t frames = AU_NUM_SAMPLES_PER_FRAME;
    for (IAuMixVoice* voice : m_pending) {
        // A start delay runs on while the source is still being readied, in the voice's own frame
        // count, so waiting for data does not lengthen it.
        if (voice->State() != AuVoiceState_Stopped)
            voice->CountDownStartDelay(voice->IsMotion() ? 96000 / m_services.sampleRate : frames);
    }
    // Backwards through creation order, so every child has mixed into its parent before the parent
    // runs its effects and passes its own output on.
    for (uint32_t i = m_contexts.Length(); i-- > 0;) {
        CAuBusContext& context = *m_contexts[i];
        MixContextVoices(context);
        if (context.motion) continue;
        context.stage->ProcessEffects();
        (void)MixOutputUp(*context.stage, context.parent);
        // Only after the output was mixed up, since that output belongs to the stage.
        context.stage->ResetBuffer();
        if (!context.environmentBus) continue;
        // The environment stages were filled by the voices of this context just above, so they are
        // processed here and feed the same parent. Going backwards keeps the index valid when a
        // stage is removed.
        for (uint32_t e = m_environments.Length(); e-- > 0;) {
            IAuBusStage& stage = *m_environments[e].stage;
            stage.ProcessEffects();
            const bool used = MixOutputUp(stage, context.parent);
            stage.ResetBuffer();
            // A stage that gave nothing is finished, tails included, and is freed. A later send
            // makes it again.
            if (used) continue;
            FreeStage(&stage);
            m_environments.RemoveAt(e);
        }
    }
    m_master.Output(output);
}

void CAuLowerMix::EndFrame() {
    // The master is reset only now because its output had to reach the sink first.
    m_master.ResetBuffer();
    // Stopped voices go before the contexts are checked, so a context that just lost its last
    // voice can go in the same pass.
    m_commands.RemoveStoppedVoices();
    // Children come first, so a child's VoiceDone has reached its parent's stage before the parent
    // is tested.
    for (uint32_t i = m_contexts.Length(); i-- > 0;) {
        CAuBusContext& context = *m_contexts[i];
        if (context.stage->IsMixing() || context.stage->NumVoices() != 0 ||
            context.voices.Length() != 0)
            continue;
        // Mix processes environment stages only from within an environment bus context. Without it
        // their tails would never play out and they would never be freed.
        if (context.environmentBus && m_environments.Length() != 0) continue;
        DestroyContext(i);
    }
}

//===-- parameters ---------------------------------------------------------===//

namespace {

template <typename Apply>
void ForBusStages(AuArray<CAuBusContext*>& contexts, CAuAudioNode* bus, Apply apply) {
    // Does not stop at the first match, since the bus may have both an audio and a motion context.
    for (CAuBusContext* context : contexts) {
        if (context->node == bus) apply(*context->stage);
    }
}

}  // namespace

void CAuLowerMix::SetBusVolume(CAuAudioNode* bus, float dB) {
    const AuBusNodeTraits traits = Traits(bus);
    // The master bus's level is applied once, in the master stage, even when that bus also has a
    // context of its own.
    if (traits.masterBus) {
        m_master.SetVolume(dB);
        return;
    }
    ForBusStages(m_contexts, bus, [dB](IAuBusStage& stage) { stage.SetVolume(dB); });
    // Environment stages are not listed as contexts, so the environment bus's settings have to be
    // passed to each of them separately.
    if (traits.environmentBus) {
        for (EnvironmentStage& environment : m_environments) environment.stage->SetVolume(dB);
    }
}

// The change is added in decibels, not as a linear gain: a master at -6 dB given +2 ends at -4 dB.
void CAuLowerMix::AddBusVolume(CAuAudioNode* bus, float dB) {
    const AuBusNodeTraits traits = Traits(bus);
    if (traits.masterBus) {
        m_master.AddVolume(dB);
        return;
    }
    ForBusStages(m_contexts, bus, [dB](IAuBusStage& stage) { stage.AddVolume(dB); });
    if (traits.environmentBus) {
        for (EnvironmentStage& environment : m_environments) environment.stage->AddVolume(dB);
    }
}

// The master keeps the level as given and limits it to unity only on output, so +6 followed by
// AddBusLFE of -6 returns to 0 dB.
void CAuLowerMix::SetBusLFE(CAuAudioNode* bus, float dB) {
    const AuBusNodeTraits traits = Traits(bus);
    if (traits.masterBus) {
        m_master.SetLFE(dB);
        return;
    }
    ForBusStages(m_contexts, bus, [dB](IAuBusStage& stage) { stage.SetLFE(dB); });
    if (traits.environmentBus) {
        for (EnvironmentStage& environment : m_environments) environment.stage->SetLFE(dB);
    }
}

void CAuLowerMix::AddBusLFE(CAuAudioNode* bus, float dB) {
    const AuBusNodeTraits traits = Traits(bus);
    if (traits.masterBus) {
        m_master.AddLFE(dB);
        return;
    }
    ForBusStages(m_contexts, bus, [dB](IAuBusStage& stage) { stage.AddLFE(dB); });
    if (traits.environmentBus) {
        for (EnvironmentStage& environment : m_environments) environment.stage->AddLFE(dB);
    }
}

void CAuLowerMix::SetBusEffectBypass(CAuAudioNode* bus, uint32_t bits, uint32_t mask) {
    const AuBusNodeTraits traits = Traits(bus);
    if (traits.masterBus) {
        m_master.SetBypass(bits, mask);
        return;
    }
    ForBusStages(m_contexts, bus,
                 [bits, mask](IAuBusStage& stage) { stage.SetBypass(bits, mask); });
    if (traits.environmentBus) {
        for (EnvironmentStage& environment : m_environments)
            environment.stage->SetBypass(bits, mask);
    }
}

// A master without a stage ignores the call and loses nothing, since Accept sets the effects up
// again with the next first mix.
void CAuLowerMix::SetBusEffect(CAuAudioNode* bus, uint32_t slot) {
    const AuBusNodeTraits traits = Traits(bus);
    if (traits.masterBus) {
        m_master.SetupEffect(slot);
        return;
    }
    ForBusStages(m_contexts, bus, [slot](IAuBusStage& stage) { (void)stage.SetupEffect(slot); });
    if (traits.environmentBus) {
        for (EnvironmentStage& environment : m_environments)
            (void)environment.stage->SetupEffect(slot);
    }
}

void CAuLowerMix::UnloadEffect(AuUniqueID fxId) {
    for (CAuBusContext* context : m_contexts) {
        // ReleaseEffects takes no id, so the release is for the stage as a whole and not just for
        // the effect being unloaded.
        if (context->stage->HoldsEffect(fxId)) context->stage->ReleaseEffects();
    }
    IAuBusStage* master = m_master.GetStage();
    // Going through m_master rather than its stage also resets its state, so the next mix sets the
    // effects up again.
    if (master != nullptr && master->HoldsEffect(fxId)) m_master.ReleaseEffects();
}

void CAuLowerMix::ForEachInstance(AuUniqueID fxId, Visit visit, void* data) {
    // The master has no stage until something is mixed, and gives it up when idle.
    if (m_master.GetStage() != nullptr) m_master.GetStage()->ForEachEffect(fxId, visit, data);
    for (CAuBusContext* context : m_contexts) context->stage->ForEachEffect(fxId, visit, data);
    for (CAuBusContext* context : m_contexts) {
        for (IAuMixVoice* voice : context->voices) voice->ForEachEffect(fxId, visit, data);
    }
    // Environment stages are looked up by environment id, the same id their effects were set up
    // with.
    for (EnvironmentStage& environment : m_environments) {
        if (environment.environmentId == fxId) environment.stage->ForEachEffect(fxId, visit, data);
    }
}

// Reaches only the stage of this one environment, unlike SetBusEffectBypass, which passes its bits
// to all of them. The mask is 0x10 either way, so the other bypass bits are not addressed.
void CAuLowerMix::SetEnvironmentBypass(AuUniqueID environmentId, bool bypass) {
    for (EnvironmentStage& environment : m_environments) {
        if (environment.environmentId == environmentId)
            environment.stage->SetBypass(bypass ? 0x10u : 0u, 0x10u);
    }
}
