// The tone effect plug-in: storage at Init, settings and processing per
// buffer, and its registration with the sound engine.
#include "audio/tone/ToneDesignerFX.h"

#include <algorithm>
#include <bit>
#include <type_traits>

#include "audio/engine/core/SoundEngine.h"

namespace {

// Scales frames [first, first + count) of a buffer ramping from `start` at
// frame 0 to just short of `end` at frame `valid`.
void ApplyGainRamp(float* samples, int32_t first, int32_t count, int32_t valid, float start,
                   float end) {
    // With equal ends the ramp is a plain gain, and at exactly 1 the samples are left as they are.
    if (start == end) {
        if (start == 1.0f) return;
        for (int32_t i = 0; i < count; ++i) samples[i] *= start;
        return;
    }
    // From 0 to 1 over 4 frames the step is 0.25 and the gains are 0, 0.25, 0.5 and 0.75; the next
    // buffer then starts at 1. `samples` already points at frame `first`, so `first` only shifts
    // the gain, which lets a later pass pick up the ramp where the last one stopped.
    const float step = (end - start) / float(valid);
    for (int32_t i = 0; i < count; ++i) samples[i] *= start + float(first + i) * step;
}

}  // namespace

ToneDesignerFX::~ToneDesignerFX() {
    DetachStages();
}

// Keep this list in step with the stages attached in `Init`, since both the destructor and
// `ReleaseStorage` rely on it.
void ToneDesignerFX::DetachStages() {
    m_cut.Detach();
    m_drive.Detach();
    m_eq.Detach();
    m_noiseStage.Detach();
    m_gate.Detach();
    m_model.Detach();
    m_lofi.Detach();
}

AURESULT ToneDesignerFX::Term(AU::IAuPluginMemAlloc* allocator) {
    // Storage goes back first because the arenas are members and the delete below ends their life.
    // Nothing may touch the object after that delete.
    ReleaseStorage();
    AU::AuPluginDelete(allocator, this);
    return AU_Success;
}

AURESULT ToneDesignerFX::Reset() {
    return AU_Success;
}

AURESULT ToneDesignerFX::GetPluginInfo(AU::AuPluginInfo& info) {
    info.type = AU::AuPluginTypeEffect;
    info.isInPlace = true;
    info.isAsynchronous = false;
    return AU_Success;
}

void ToneDesignerFX::ReleaseStorage() {
    // Cleared first and set again only at the end of a successful `Init`, so `Execute` does
    // nothing in between.
    m_ready = false;
    // The allocator is null until the first `Init`, and until then no arena has reserved anything.
    if (m_allocator != nullptr) {
        for (ToneStageArena& arena : m_arenas) arena.Release(m_allocator);
        m_scratchArena.Release(m_allocator);
    }
    m_dry = nullptr;
    m_noiseBuffer = nullptr;
    DetachStages();
}

AURESULT ToneDesignerFX::Init(AU::IAuPluginMemAlloc* allocator, AU::IAuEffectPluginContext*,
                              AU::IAuPluginParam* params, AuAudioFormat& format) {
    if (allocator == nullptr || params == nullptr) return AU_InvalidParameter;
    // A repeated `Init` must release before `m_allocator` is replaced, because the old arenas have
    // to go back to the allocator they came from.
    ReleaseStorage();
    m_allocator = allocator;
    // The engine creates the block with this plug-in's own factory.
    m_params = static_cast<ToneDesignerFXParams*>(params);
    m_sampleRate = format.sampleRate;
    // One channel per set bit of the mask: 0x3 gives 2.
    m_channelCount = int32_t(std::popcount(format.GetChannelMask()));
    const size_t n = size_t(m_channelCount);
    const int32_t rate = int32_t(m_sampleRate);

    // Every stage gets its storage now, enabled or not, so a stage switched
    // on later has state to work on and nothing allocates on the audio path.
    auto reserve = [&](auto& stage, ToneStageArena& arena) {
        using State = typename std::remove_reference_t<decltype(stage)>::ChannelState;
        if (!arena.Reserve(allocator, ToneStageArena::SizeFor<State>(n))) return false;
        stage.Attach(arena.Take<State>(n), m_channelCount, rate);
        return true;
    };
    // The chain stops at the first arena that fails. `m_ready` is still false then, so a
    // half-prepared effect never processes audio.
    if (!reserve(m_cut, m_arenas[kCut]) || !reserve(m_drive, m_arenas[kDrive]) ||
        !reserve(m_eq, m_arenas[kEq]) || !reserve(m_noiseStage, m_arenas[kNoise]) ||
        !reserve(m_gate, m_arenas[kGate]) || !reserve(m_model, m_arenas[kModel]) ||
        !reserve(m_lofi, m_arenas[kLofi]) ||
        !m_scratchArena.Reserve(allocator, ToneStageArena::SizeFor<float>(2 * kScratchFrames))) {
        // Arenas already reserved stay until Term.
        return AU_InsufficientMemory;
    }
    // The scratch arena holds twice `kScratchFrames` floats, and these two takes split it into the
    // dry copy and the noise samples.
    m_dry = m_scratchArena.Take<float>(kScratchFrames);
    m_noiseBuffer = m_scratchArena.Take<float>(kScratchFrames);

    // No ramp on the first buffer. Coefficients wait for the first Execute:
    // the block's changed flags are set.
    m_previousLevels = m_params->Values().levels;
    m_ready = true;
    return AU_Success;
}

// Coefficients are recomputed at most once per buffer, however many parameters were set since the
// last one.
void ToneDesignerFX::ApplyChangedSettings(const ToneParamValues& values) {
    if (values.cut.enabled && values.cut.changed) m_cut.Update(values.cut.settings);
    if (values.drive.enabled && values.drive.changed) m_drive.Update(values.drive.settings);
    if (values.eq.enabled && values.eq.changed) m_eq.Update(values.eq.settings);
    if (values.noise.enabled && values.noise.changed) m_noiseStage.Update(values.noise.settings);
    if (values.model.enabled && values.model.changed) m_model.Update(values.model.settings);
    if (values.gate.enabled && values.gate.changed) m_gate.Update(values.gate.settings);
    if (values.lofi.enabled && values.lofi.changed) m_lofi.Update(values.lofi.settings);
}

void ToneDesignerFX::Execute(AuMixBuffer* buffer) {
    // An empty buffer returns before the changed flags are cleared and the previous levels
    // replaced, so pending changes wait for the next buffer that has frames.
    if (buffer == nullptr || buffer->validFrames == 0 || !m_ready) return;

    // One consistent view of the block for the whole buffer.
    const ToneParamValues values = m_params->Values();
    ApplyChangedSettings(values);
    // The flags are cleared in the block itself, as `values` is a copy. This has to come after the
    // copy is taken, or the changes would be lost.
    m_params->Values().ClearChanged();

    // The stages hold state for the channels counted at Init only.
    const uint32_t channels =
        std::min(buffer->NumChannels(), static_cast<uint32_t>(m_channelCount));
    const int32_t valid = std::min<int32_t>(buffer->validFrames, buffer->maxFrames);

    // The mix is a percentage, and the output level scales only the wet part. A mix of 25 with an
    // output level of 0.8 gives 0.2 wet and 0.75 dry.
    const float wet = values.levels.outputLevel * values.levels.mix / 100.0f;
    const float dry = 1.0f - values.levels.mix / 100.0f;
    const float previousWet = m_previousLevels.outputLevel * m_previousLevels.mix / 100.0f;
    const float previousDry = 1.0f - m_previousLevels.mix / 100.0f;

    for (uint32_t c = 0; c < channels; ++c) {
        float* plane = buffer->Plane(c);
        // 2500 valid frames are taken as passes of 1024, 1024 and 452, so no pass overruns the
        // scratch buffers.
        for (int32_t first = 0; first < valid; first += kScratchFrames) {
            const int32_t count = std::min(kScratchFrames, valid - first);
            float* samples = plane + first;
            ApplyGainRamp(samples, first, count, valid, m_previousLevels.inputGain,
                          values.levels.inputGain);
            // The copy is taken after the input gain, so that gain acts on the dry part too, and
            // before the stages, which overwrite `samples`.
            std::copy(samples, samples + count, m_dry);
            RunStages(values, c, samples, count);
            if (wet == previousWet && dry == previousDry) {
                for (int32_t i = 0; i < count; ++i) samples[i] = samples[i] * wet + m_dry[i] * dry;
            } else {
                const float wetStep = (wet - previousWet) / float(valid);
                const float dryStep = (dry - previousDry) / float(valid);
                for (int32_t i = 0; i < count; ++i) {
                    // Counted from the start of the buffer, not of the pass, so the ramp has no
                    // jump between passes. From 0 to 1 over 2000 frames, the second pass starts at
                    // 1024 / 2000 = 0.512.
                    const float k = float(first + i);
                    samples[i] = samples[i] * (previousWet + k * wetStep) +
                                 m_dry[i] * (previousDry + k * dryStep);
                }
            }
        }
    }
    // Stored only after the last channel, since each channel has to ramp from the same starting
    // levels.
    m_previousLevels = values.levels;
}

void ToneDesignerFX::RunStages(const ToneParamValues& values, uint32_t channel, float* plane,
                               int32_t frames) {
    const int32_t c = int32_t(channel);
    // Each stage works on the output of the one before, so changing the order changes the sound.
    // The gate runs after the model here, although `StageSlot` lists them the other way round;
    // that enum only picks the arenas.
    if (values.cut.enabled) m_cut.Process(c, plane, frames);
    if (values.drive.enabled) m_drive.Process(c, plane, frames);
    if (values.eq.enabled) m_eq.Process(c, plane, frames);
    if (values.noise.enabled) {
        // Fresh noise for every channel and every buffer, from one generator.
        m_noise.Fill(m_noiseBuffer, frames);
        m_noiseStage.Process(c, plane, m_noiseBuffer, frames);
    }
    if (values.model.enabled) m_model.Process(c, plane, frames);
    if (values.gate.enabled) m_gate.Process(c, plane, frames);
    if (values.lofi.enabled) m_lofi.Process(c, plane, frames);
}

AU::IAuPlugin* CreateToneDesignerFX(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<ToneDesignerFX>(allocator);
}

AURESULT RegisterToneDesignerFX() {
    // The two factories belong together: `Init` casts the engine's parameter block to
    // `ToneDesignerFXParams` without a check, so the parameter factory registered here must create
    // that type.
    return AU::SoundEngine::RegisterPlugin(AU::AuPluginTypeEffect, ToneDesignerFX::kCompanyId,
                                           ToneDesignerFX::kPluginId, CreateToneDesignerFX,
                                           CreateToneDesignerFXParams);
}
