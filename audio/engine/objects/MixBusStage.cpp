// The mix-bus stage and its view of the bus node.
//
// [SECTION] Node reference
// [SECTION] Life of a stage
// [SECTION] Effect slots
// [SECTION] A frame
// [SECTION] Factory and node traits
#include "audio/engine/objects/MixBusStage.h"

#include <algorithm>

#include "audio/engine/core/AuMath.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/MixVoice.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/Bus.h"
#include "audio/engine/objects/PluginHosts.h"
#include "audio/engine/objects/PropertyNode.h"
#include "audio/engine/plugin/PluginRegistry.h"

// ---------------------------------------------------------------- [SECTION] Node reference

void CAuMixBusNodeRef::GetFx(uint32_t slot, AuUniqueID environmentId, AuFxAnswer& answer) const {
    // Without a node the answer is still emptied: the effect it held from an earlier query is
    // released first, since overwriting the pointer would leak that reference.
    if (m_node == nullptr) {
        if (answer.fx != nullptr) answer.fx->Release();
        answer = AuFxAnswer{};
        return;
    }
    // An ordinary bus answers from its own slots, while an environment bus takes its effect from
    // the environment id, so the same bus node can serve a different effect for each id.
    if (!m_node->IsEnvironmentBus()) {
        m_node->GetFx(slot, answer, 0);
        return;
    }
    if (answer.fx != nullptr) answer.fx->Release();
    answer = AuFxAnswer{};
    // An environment has a single effect, so slots above 0 stay empty. The index hands the effect
    // out with a reference added, which the caller must release; an unknown id leaves answer.fx
    // without an effect.
    if (slot != 0 || g_pIndex == nullptr) return;
    answer.fx = static_cast<CAuFxBase*>(g_pIndex->GetPtrAndAddRef(AuIdxEffect, environmentId));
}

uint32_t CAuMixBusNodeRef::GetFxMediaId(uint32_t slot, uint32_t key, AuUniqueID& mediaId) const {
    if (m_node == nullptr) {
        mediaId = 0xFFFFFFFF;
        return 0;
    }
    return m_node->GetFxMediaId(slot, key, mediaId);
}

bool CAuMixBusNodeRef::GetBypassAllFx() const {
    return m_node != nullptr && m_node->GetBypassAllFx(0);
}

bool CAuMixBusNodeRef::HasEffects() const {
    if (m_node == nullptr) return false;
    // Counts as having effects without looking at the slots, because GetFx takes this bus's effect
    // from the environment id and not from the node's block.
    if (m_node->IsEnvironmentBus()) return true;
    const AuFxBlock* block = m_node->FxBlock();
    if (block == nullptr) return false;
    return std::any_of(std::begin(block->slots), std::end(block->slots),
                       [](const AuFxSlot& slot) { return slot.id != 0; });
}

bool CAuMixBusNodeRef::IsEnvironmentBus() const {
    return m_node != nullptr && m_node->IsEnvironmentBus();
}

bool CAuMixBusNodeRef::IsMasterBus() const {
    if (m_node == nullptr) return false;
    CAuBus* bus = m_node->AsBus();
    return bus != nullptr && bus->IsMasterBus();
}

AuChannelMask CAuMixBusNodeRef::GetChannelMask() const {
    // 0x3F has six bits set, a 5.1 layout. It stands in both for a missing node and for a node
    // that is not a bus.
    if (m_node == nullptr) return 0x3F;
    CAuBus* bus = m_node->AsBus();
    return bus != nullptr ? bus->GetChannelMask() : 0x3F;
}

float CAuMixBusNodeRef::GetBusVolume() const {
    CAuBus* bus = m_node != nullptr ? m_node->AsBus() : nullptr;
    // The fallback of 0 is in decibels and so means unity gain, not silence: BeginFrame turns it
    // into a linear 1.
    return bus != nullptr ? bus->GetVolume(0) : 0.0f;
}

float CAuMixBusNodeRef::GetBusLFE() const {
    CAuBus* bus = m_node != nullptr ? m_node->AsBus() : nullptr;
    return bus != nullptr ? bus->GetLFE(0) : 0.0f;
}

AuUniqueID CAuMixBusNodeRef::GetID() const {
    return m_node != nullptr ? m_node->ID() : 0;
}

CAuAudioNode* CAuMixBusNodeRef::GetOutputMixingBus() const {
    // Follows the output bus only. AuMixBusNodeTraits differs in falling back to the parent when
    // there is no output bus.
    if (m_node == nullptr || m_node->OutputBus() == nullptr) return nullptr;
    return m_node->OutputBus()->GetMixingBus();
}

// ---------------------------------------------------------------- [SECTION] Life of a stage

namespace {

// Init raises the activity count with this mask and Term lowers it with the same one; the two must
// stay equal or the node's counts drift.
constexpr uint16_t kCountOnBothBuses = AuCountOutputBus | AuCountFeedbackBus;

}  // namespace

AURESULT CAuMixBusStage::Init(AuChannelMask mask, uint16_t maxFrames, CAuAudioNode* busNode) {
    m_mixer.Init(maxFrames);
    CAuPropertyNode* node = busNode != nullptr ? busNode->AsPropertyNode() : nullptr;
    if (node != nullptr) {
        // The reference and the activity count are both taken before m_node is set. When the count
        // is refused, the reference goes back here and m_node is left alone, so Term does not give
        // back something that was never obtained.
        node->AddRef();
        if (node->IncrementActivityCount(kCountOnBothBuses) != AU_Success) {
            node->Release();
            return AU_Fail;
        }
        m_node = CAuMixBusNodeRef(node);
    }
    for (EffectSlot& slot : m_slots) slot = EffectSlot{};
    m_bypassAll = 0;
    m_state = Idle;
    m_currentVolume = m_previousVolume = 1.0f;
    m_currentLFE = m_previousLFE = 1.0f;
    m_volumeDb = m_lfeDb = 0.0f;
    m_environmentVolumes = AuSpeakerVolumes{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    m_environmentId = 0;
    m_voiceCount = 0;
    m_currentGains = AuSpeakerVector{};
    m_previousGains = AuSpeakerVector{};

    // On failure m_node already holds its reference and activity count; Term is what gives them
    // back.
    if (m_buffer.Allocate(maxFrames, mask) != AU_Success) return AU_InsufficientMemory;
    // Size of the planar samples, one float per channel and frame: six channels of 1024 frames
    // make 6 * 1024 * 4 = 24576 bytes.
    m_bufferBytes = m_buffer.NumChannels() * maxFrames * static_cast<uint32_t>(sizeof(float));
    m_buffer.ZeroPlanar(maxFrames);
    // ResetBuffer reads this state to decide whether the stage goes idle, so a new stage must
    // start as having received nothing.
    m_buffer.state = AU_NoMoreData;
    return AU_Success;
}

void CAuMixBusStage::Term() {
    if (CAuPropertyNode* node = m_node.Node()) {
        node->DecrementActivityCount(kCountOnBothBuses);
        node->Release();
        // Clearing the view makes a second Term skip this block, so the count and the reference
        // are given back once.
        m_node = CAuMixBusNodeRef();
    }
    ReleaseEffects();
    m_buffer.FreeMarkers();
    m_buffer.Release();
    m_bufferBytes = 0;
}

// ---------------------------------------------------------------- [SECTION] Effect slots

AURESULT CAuMixBusStage::SetupEffects(AuUniqueID environmentId) {
    // Must be stored before the loop: SetupEffect passes it to GetFx and to the effect's host.
    m_environmentId = environmentId;
    // A slot that cannot run stays empty; the bus still mixes.
    for (uint32_t slot = 0; slot < kNumFxSlots; ++slot) (void)SetupEffect(slot);
    SetBypassAll(m_node.GetBypassAllFx());
    return AU_Success;
}

AURESULT CAuMixBusStage::SetupEffect(uint32_t slot) {
    // Empties the slot first, so every early exit below leaves it clean and a repeated setup does
    // not leak the former plugin. From here each step runs only if the one before it left its
    // pointer in the entry; result stays AU_Fail until the plugin's Init and Reset have both
    // succeeded.
    ReleaseEffect(slot);
    AuFxAnswer answer;
    m_node.GetFx(slot, m_environmentId, answer);
    // An empty slot is a normal outcome, not a failure.
    if (answer.fx == nullptr) return AU_Success;

    AU::IAuPluginMemAlloc* allocator = &CAuPluginAllocator::LowerEngine();
    EffectSlot& entry = m_slots[slot];
    AURESULT result = AU_Fail;
    AU::IAuPlugin* created = nullptr;
    AU::AuPluginInfo info;
    if (CAuPluginRegistry::Get().CreatePlugin(allocator, answer.fx->PluginKey(), created) ==
            AU_Success &&
        created != nullptr) {
        // The cast below is only valid for in-place plugins, so the info is asked for first. A
        // rejected plugin is terminated at once and entry.plugin stays null, which makes the
        // remaining steps fall through to AU_Fail.
        if (created->GetPluginInfo(info) == AU_Success && info.isInPlace) {
            entry.plugin = static_cast<AU::IAuInPlaceEffectPlugin*>(created);
        } else {
            // Out-of-place effects need an input and an output buffer; a bus
            // has one.
            created->Term(allocator);
        }
    }
    // The slot gets its own copy of the parameters, so game parameters can move them without
    // touching the shared effect object.
    if (entry.plugin != nullptr && answer.fx->Params() != nullptr)
        entry.params = answer.fx->Params()->Clone(allocator);
    if (entry.params != nullptr) {
        entry.effectId = answer.fx->ID();
        // Subscribed without a game object, since a bus mixes voices of many objects.
        // ReleaseEffect ends the subscription through the same parameter pointer.
        answer.fx->SubscribeRTPCs(*entry.params, AU_INVALID_GAME_OBJECT);
        entry.context = AuNew<CAuBusEffectHost>(g_LEngineDefaultPoolId, this, slot, m_node.Node(),
                                                m_node.IsEnvironmentBus() ? m_environmentId : 0);
    }
    if (entry.context != nullptr) {
        entry.flags = answer.bypassed ? kBypassedNow : 0;
        AuAudioFormat format;
        const AuChannelMask mask = m_buffer.channelMask;
        // The format describes the stage's own buffer: 32-bit float planes, with a block size of
        // channels times four, so 8 bytes for stereo and 24 for 5.1.
        AuSampleFormat(format, CAuLowerEngine::GetSampleRate(), mask, 32,
                       AuChannelCount(mask) * static_cast<uint32_t>(sizeof(float)), AU_FLOAT,
                       AU_NONINTERLEAVED);
        result = entry.plugin->Init(allocator, entry.context, entry.params, format);
        if (result == AU_Success) result = entry.plugin->Reset();
    }
    // Gives back the reference from GetFx on success and on failure alike. The slot keeps only the
    // effect's id, which HoldsEffect and ForEachEffect compare.
    answer.fx->Release();
    if (result != AU_Success) ReleaseEffect(slot);
    return result;
}

void CAuMixBusStage::ReleaseEffect(uint32_t slot) {
    AU::IAuPluginMemAlloc* allocator = &CAuPluginAllocator::LowerEngine();
    EffectSlot& entry = m_slots[slot];
    // The plugin goes first because Init handed it the context and the parameters; freeing those
    // earlier would leave it with dangling pointers.
    if (entry.plugin != nullptr) entry.plugin->Term(allocator);
    AuDelete(g_LEngineDefaultPoolId, entry.context);
    if (entry.params != nullptr) {
        // Must precede the parameters' Term, or the game-parameter manager would keep a
        // subscription to a freed object. The manager may already be gone at shutdown.
        if (g_pRTPCMgr != nullptr) g_pRTPCMgr->UnsubscribeRTPC(entry.params);
        entry.params->Term(allocator);
    }
    entry = EffectSlot{};
}

void CAuMixBusStage::ReleaseEffects() {
    for (uint32_t slot = 0; slot < kNumFxSlots; ++slot) ReleaseEffect(slot);
}

void CAuMixBusStage::SetBypass(uint32_t bits, uint32_t mask) {
    for (uint32_t slot = 0; slot < kNumFxSlots; ++slot) {
        // A slot whose mask bit is clear keeps its setting. With bits 0b00010 and mask 0b00011,
        // slot 0 is switched on, slot 1 is bypassed and the others stay as they were.
        if ((mask & (1u << slot)) == 0) continue;
        uint8_t& flags = m_slots[slot].flags;
        // Only the current bit is replaced. kBypassedBefore must survive so that ProcessEffects
        // can still see the change from running to bypassed.
        flags = static_cast<uint8_t>((flags & ~kBypassedNow) |
                                     ((bits >> slot) & 1u ? kBypassedNow : 0));
    }
    // Bit 4 stands for the bypass of the whole bus and is kept apart from the slots' own bits, so
    // lifting it brings each slot's own setting back.
    if ((mask & (1u << 4)) != 0) SetBypassAll(((bits >> 4) & 1u) != 0);
}

void CAuMixBusStage::SetBypassAll(bool bypass) {
    m_bypassAll = static_cast<uint8_t>((m_bypassAll & ~kBypassedNow) | (bypass ? kBypassedNow : 0));
}

// ---------------------------------------------------------------- [SECTION] A frame

AuSpeakerVolumes CAuMixBusStage::ReadEnvironmentVolumes() const {
    // Id 0 means no environment and gives unity for every speaker, so the products in GetOutput
    // reduce to the bus volume.
    if (m_environmentId == 0) return AuSpeakerVolumes{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    return CAuEnvironmentsMgr::Get().GetEnvironmentVolumes(m_environmentId);
}

void CAuMixBusStage::BeginFrame() {
    // A stage that is not mixing reads its levels afresh and sets previous equal to current, so
    // the first buffer starts at the right level instead of ramping from a stale one. While it is
    // mixing, levels change only through the setters, and rereading here would wipe out the ramp.
    if (m_state != Mixing) {
        m_volumeDb = m_node.GetBusVolume();
        m_lfeDb = m_node.GetBusLFE();
        m_currentVolume = m_previousVolume = AuMath::DbToLinear(m_volumeDb);
        m_currentLFE = m_previousLFE = AuMath::DbToLinear(m_lfeDb);
        m_environmentVolumes = ReadEnvironmentVolumes();
    }
    ++m_voiceCount;
}

void CAuMixBusStage::VoiceDone() {
    // The count is unsigned, so a surplus call must not wrap it around.
    if (m_voiceCount > 0) --m_voiceCount;
}

// The kernels mix whole buffers: frames past the valid ones must be silence,
// not what the buffer held before.
void CAuMixBusStage::PrepareBuffer(AuMixBuffer& buffer) {
    // Marks the buffer as fed; ResetBuffer later tells from this whether the stage has to stay
    // awake.
    m_buffer.state = AU_DataReady;
    if (m_state == Idle) m_state = Mixing;
    // With 1024 frames at most and 600 valid, the last 424 frames of each plane are cleared.
    const uint32_t tail = buffer.maxFrames - buffer.validFrames;
    if (tail != 0) {
        for (uint32_t channel = 0; channel < buffer.NumChannels(); ++channel)
            std::fill_n(buffer.Plane(channel) + buffer.validFrames, tail, 0.0f);
    }
    // This changes the voice's own buffer: after mixing, it reports its full length as valid.
    buffer.validFrames = buffer.maxFrames;
}

// Voices of every layout come through MixIn, so it takes what the mixer can
// put on the stage's own layout, as MixInByOutput does: limited to stereo
// and 5.1 buffers, it would drop every mono voice.
void CAuMixBusStage::MixIn(AuMixBuffer& buffer, const AuVoiceGains& gains) {
    MixInByOutput(buffer, gains);
}

void CAuMixBusStage::MixInByOutput(AuMixBuffer& buffer, const AuVoiceGains& gains) {
    if (buffer.validFrames == 0) return;
    // The gains cover six channels; a wider buffer has none for the rest.
    if (buffer.NumChannels() > AuVoiceGains::kMaxChannels) return;
    // Comes after both rejections, so a voice that adds nothing cannot wake an idle stage and set
    // its effects running.
    PrepareBuffer(buffer);
    // The kernel follows the stage's layout, so a 5.1 buffer folds into a
    // stereo stage instead of being written past its two planes.
    m_mixer.MixToBus(buffer, gains.next, gains.previous, m_buffer);
}

void CAuMixBusStage::ProcessEffects() {
    if (m_state != Mixing) return;
    for (EffectSlot& slot : m_slots) {
        if (slot.plugin == nullptr) continue;
        // A slot is skipped when either its own bit or the bus-wide one is set. Both also count
        // for the previous state, so a bypass that passes from the slot to the whole bus causes no
        // second reset.
        const bool bypassed = ((slot.flags | m_bypassAll) & kBypassedNow) != 0;
        const bool wasBypassed = ((slot.flags | m_bypassAll) & kBypassedBefore) != 0;
        if (!bypassed) {
            slot.plugin->Execute(&m_buffer);
        } else if (!wasBypassed) {
            // Runs once, on the first bypassed frame, so that a delay or reverb does not resume
            // later with its old tail.
            slot.plugin->Reset();
        }
        // Ages the slot's bit for the next frame. The bus-wide bit is left to GetOutput, because
        // the remaining slots in this loop still need its old value.
        slot.flags = static_cast<uint8_t>((slot.flags & kBypassedNow) |
                                          ((slot.flags & kBypassedNow) ? kBypassedBefore : 0));
    }
}

AuMixBuffer* CAuMixBusStage::GetOutput(float* nextGains, float* previousGains) {
    // Ages the bus-wide bypass under the same condition as ProcessEffects, which must already have
    // run this frame; otherwise the change would look old and the effects would miss their reset.
    if (m_state == Mixing) {
        m_bypassAll = static_cast<uint8_t>((m_bypassAll & kBypassedNow) |
                                           ((m_bypassAll & kBypassedNow) ? kBypassedBefore : 0));
    }
    const AuSpeakerVolumes now = ReadEnvironmentVolumes();
    const float environment[5] = {now.frontLeft, now.frontRight, now.center, now.rearLeft,
                                  now.rearRight};
    for (uint32_t speaker = 0; speaker < 5; ++speaker) {
        // Gains are capped at unity: a volume of 2.0 with an environment level of 0.8 gives 1.6
        // and is held at 1.
        m_currentGains.values[speaker] = std::min(m_currentVolume * environment[speaker], 1.0f);
        m_previousGains.values[speaker] = std::min(m_previousVolume * environment[speaker], 1.0f);
    }
    m_currentGains.values[AuSpeaker_Lfe] = std::min(m_currentLFE * now.lfe, 1.0f);
    m_previousGains.values[AuSpeaker_Lfe] =
        std::min(m_previousLFE * m_environmentVolumes.lfe, 1.0f);
    m_environmentVolumes = now;
    // Must follow the products above. The difference between previous and current volume is what
    // lets the mixer ramp, and from here on both are equal until a setter moves the current one.
    m_previousVolume = m_currentVolume;
    m_previousLFE = m_currentLFE;

    std::copy(std::begin(m_currentGains.values), std::end(m_currentGains.values), nextGains);
    std::copy(std::begin(m_previousGains.values), std::end(m_previousGains.values), previousGains);
    return &m_buffer;
}

bool CAuMixBusStage::HoldsEffect(AuUniqueID fxId) const {
    return std::any_of(std::begin(m_slots), std::end(m_slots), [fxId](const EffectSlot& slot) {
        return slot.plugin != nullptr && slot.effectId == fxId;
    });
}

void CAuMixBusStage::ForEachEffect(AuUniqueID fxId, IAuFxInstances::Visit visit, void* data) {
    // The same effect may sit in several slots, and each has its own parameter copy, so the loop
    // does not stop at the first match.
    for (EffectSlot& slot : m_slots) {
        if (slot.plugin != nullptr && slot.effectId == fxId && slot.params != nullptr)
            visit(*slot.params, AU_INVALID_GAME_OBJECT, data);
    }
}

void CAuMixBusStage::ResetBuffer() {
    if (m_buffer.data == nullptr) return;
    // The stage stays awake for one more frame after its last input. A frame with a voice left
    // AU_DataReady, so the state remains Mixing; if the next frame leaves AU_NoMoreData untouched,
    // the following reset makes it Idle. The test must come before the buffer's state is
    // overwritten.
    m_state = m_buffer.state == AU_NoMoreData ? Idle : Mixing;
    m_buffer.state = AU_NoMoreData;
    m_buffer.validFrames = 0;
    m_buffer.ZeroPlanar(m_buffer.maxFrames);
}

void CAuMixBusStage::SetVolume(float decibels) {
    m_volumeDb = decibels;
    // Only the current gain moves; the previous one keeps its value until GetOutput, so the change
    // is spread over a buffer instead of clicking.
    m_currentVolume = AuMath::DbToLinear(decibels);
}

void CAuMixBusStage::AddVolume(float decibels) {
    // Adds in decibels to the stored value, not to the linear gain: -6 and then -3 give -9 dB.
    SetVolume(m_volumeDb + decibels);
}

void CAuMixBusStage::SetLFE(float decibels) {
    m_lfeDb = decibels;
    m_currentLFE = AuMath::DbToLinear(decibels);
}

void CAuMixBusStage::AddLFE(float decibels) {
    SetLFE(m_lfeDb + decibels);
}

// ---------------------------------------------------------------- [SECTION] Factory and node
// traits

namespace {

IAuBusStage* CreateMixBusStage() {
    return AuNew<CAuMixBusStage>(g_LEngineDefaultPoolId);
}

void DestroyMixBusStage(IAuBusStage* stage) {
    // The stage must come from CreateMixBusStage: the cast assumes that type, and the memory
    // returns to the pool it was taken from.
    AuDelete(g_LEngineDefaultPoolId, static_cast<CAuMixBusStage*>(stage));
}

void WriteMasterOutput(const AuMixBuffer& planar, const float* nextGains,
                       const float* previousGains, AuMixBuffer& interleaved) {
    AuSpeakerVector next;
    AuSpeakerVector previous;
    // Both arrays must hold AuNumSpeakerLanes values, as GetOutput fills them.
    std::copy_n(nextGains, AuNumSpeakerLanes, next.values);
    std::copy_n(previousGains, AuNumSpeakerLanes, previous.values);
    CAuMixer mixer;
    mixer.Init(planar.maxFrames);
    // Both sides must have the same layout, stereo or 5.1; there is no folding at this point.
    if (planar.channelMask == 0x3 && interleaved.channelMask == 0x3) {
        mixer.WriteStereoOutput(planar, next, previous, interleaved);
    } else if (planar.channelMask == 0x3F && interleaved.channelMask == 0x3F) {
        mixer.Write51Output(planar, next, previous, interleaved);
    } else {
        // Nothing mixes into other layouts; the sink must not play what the
        // output held before.
        interleaved.ZeroInterleaved(planar.maxFrames);
        // Reported as a full buffer, so the sink plays silence for this frame rather than
        // receiving no frames.
        interleaved.validFrames = planar.maxFrames;
    }
}

}  // namespace

AuBusStageFactory AuMixBusStages() {
    AuBusStageFactory factory;
    factory.create = CreateMixBusStage;
    factory.destroy = DestroyMixBusStage;
    factory.writeOutput = WriteMasterOutput;
    return factory;
}

AuBusNodeTraits AuMixBusNodeTraits(CAuAudioNode* node) {
    AuBusNodeTraits traits;
    if (node == nullptr) return traits;
    // The view answers for a null pointer as well, so a node that is not a property node gets the
    // defaults: 5.1, 0 dB and neither master nor environment bus.
    const CAuMixBusNodeRef ref(node->AsPropertyNode());
    traits.environmentBus = ref.IsEnvironmentBus();
    traits.masterBus = ref.IsMasterBus();
    traits.channelMask = ref.GetChannelMask();
    traits.volumeDb = ref.GetBusVolume();
    traits.lfeDb = ref.GetBusLFE();
    // A node's own output bus takes precedence over its parent; with neither, there is no bus
    // above to mix into.
    CAuAudioNode* above = node->OutputBus() != nullptr ? node->OutputBus() : node->Parent();
    traits.parentMixingBus = above != nullptr ? above->GetMixingBus() : nullptr;
    return traits;
}
