// The master bus stage.
#include "audio/engine/core/MasterBusStage.h"

#include <algorithm>

#include "audio/engine/core/AuMath.h"
#include "audio/engine/core/MixVoice.h"

void AuBusOutputGains(AuChannelMask mask, const float* nextGains, const float* previousGains,
                      AuVoiceGains& gains) {
    // Planes run FL, FR, C, RL, RR, LFE whatever the mask's bit order.
    static constexpr AuChannelMask kPlaneBits[6] = {0x1, 0x2, 0x4, 0x10, 0x20, 0x8};
    gains = AuVoiceGains{};
    uint32_t channel = 0;
    for (uint32_t speaker = 0; speaker < 6; ++speaker) {
        if ((mask & kPlaneBits[speaker]) == 0) continue;
        gains.next[channel].values[speaker] = nextGains[speaker];
        gains.previous[channel].values[speaker] = previousGains[speaker];
        ++channel;
    }
}

void CAuMasterBusStage::Init(const AuBusStageFactory& stages, AuBusNodeQuery query,
                             AuMasterBusQuery master, AuChannelMask mask) {
    Term();
    m_factory = stages;
    m_query = query;
    m_master = master;
    m_mask = mask;
    m_state = kNothingMixed;
    m_volume = m_previousVolume = m_lfe = m_previousLfe = 1.0f;
    m_volumeDb = m_lfeDb = 0.0f;
}

void CAuMasterBusStage::Term() {
    if (m_stage == nullptr) return;
    m_stage->Term();
    m_factory.destroy(m_stage);
    m_stage = nullptr;
}

CAuAudioNode* CAuMasterBusStage::GetNode() const {
    return m_master != nullptr ? m_master() : nullptr;
}

// The planes are made with the first mix, once a master bus can lend them
// its effects.
bool CAuMasterBusStage::EnsureStage() {
    if (m_stage != nullptr) return true;
    if (m_factory.create == nullptr) return false;
    m_stage = m_factory.create();
    if (m_stage == nullptr) return false;
    if (m_stage->Init(m_mask, AU_NUM_SAMPLES_PER_FRAME, GetNode()) != AU_Success) {
        m_stage->Term();
        m_factory.destroy(m_stage);
        m_stage = nullptr;
        return false;
    }
    return true;
}

void CAuMasterBusStage::ReadVolumes() {
    if (m_state == kMixing) return;
    CAuAudioNode* node = GetNode();
    AuBusNodeTraits traits;
    if (node != nullptr && m_query != nullptr) traits = m_query(node);
    m_volumeDb = node != nullptr ? traits.volumeDb : 0.0f;
    m_lfeDb = node != nullptr ? traits.lfeDb : 0.0f;
    m_volume = m_previousVolume = AuMath::DbToLinear(m_volumeDb);
    m_lfe = m_previousLfe = AuMath::DbToLinear(m_lfeDb);
}

void CAuMasterBusStage::Accept(AuMixBuffer& buffer, const float* nextGains,
                               const float* previousGains) {
    if (buffer.validFrames == 0 || !EnsureStage()) return;
    buffer.state = AU_DataReady;
    if (m_state == kNothingMixed) (void)m_stage->SetupEffects(0);
    m_state = kMixing;
    AuVoiceGains gains;
    AuBusOutputGains(buffer.channelMask, nextGains, previousGains, gains);
    m_stage->MixIn(buffer, gains);
}

void CAuMasterBusStage::Output(AuMixBuffer& output) {
    output.validFrames = 0;
    if (m_state != kMixing || m_stage == nullptr || m_factory.writeOutput == nullptr) return;
    m_stage->ProcessEffects();
    float ignoredNext[8];
    float ignoredPrevious[8];
    AuMixBuffer* planes = m_stage->GetOutput(ignoredNext, ignoredPrevious);
    if (planes == nullptr || planes->validFrames == 0) return;
    float next[8];
    float previous[8];
    for (uint32_t speaker = 0; speaker < 5; ++speaker) {
        next[speaker] = m_volume;
        previous[speaker] = m_previousVolume;
    }
    // The LFE never goes above unity, whatever the master's LFE level.
    next[5] = std::min(m_lfe, 1.0f);
    previous[5] = std::min(m_previousLfe, 1.0f);
    next[6] = next[7] = previous[6] = previous[7] = 0.0f;
    output.validFrames = planes->validFrames;
    output.state = AU_DataReady;
    m_factory.writeOutput(*planes, next, previous, output);
    m_previousVolume = m_volume;
    m_previousLfe = m_lfe;
}

void CAuMasterBusStage::ResetBuffer() {
    if (m_stage == nullptr) {
        m_state = kNothingMixed;
        return;
    }
    // A stage that mixed this buffer stays mixing one more, for its tails.
    m_stage->ResetBuffer();
    m_state = m_stage->IsMixing() ? kMixing : kNothingMixed;
    // Idle, it lets go of its bus: the stage holds the bus, and a master
    // whose bank went must go with it so that the next bank's first bus can
    // take its place. The next mix sets the effects up again anyway.
    if (m_state == kNothingMixed) Term();
}

void CAuMasterBusStage::Unbind() {
    Term();
    m_state = kNothingMixed;
}

void CAuMasterBusStage::SetVolume(float dB) {
    m_volumeDb = dB;
    m_volume = AuMath::DbToLinear(dB);
}
void CAuMasterBusStage::AddVolume(float dB) {
    SetVolume(m_volumeDb + dB);
}
void CAuMasterBusStage::SetLFE(float dB) {
    m_lfeDb = dB;
    m_lfe = AuMath::DbToLinear(dB);
}
void CAuMasterBusStage::AddLFE(float dB) {
    SetLFE(m_lfeDb + dB);
}
void CAuMasterBusStage::SetBypass(uint32_t bits, uint32_t mask) {
    if (m_stage != nullptr) m_stage->SetBypass(bits, mask);
}
void CAuMasterBusStage::SetupEffect(uint32_t slot) {
    if (m_stage != nullptr) (void)m_stage->SetupEffect(slot);
}
void CAuMasterBusStage::ReleaseEffects() {
    if (m_stage != nullptr) m_stage->ReleaseEffects();
    m_state = kNothingMixed;
}
