// Actor nodes: base values with their randomizer ranges, per-object records,
// layers, panning and positioning.
#include "audio/engine/objects/ActorNode.h"

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"
#include "tov/Math/Random.h"

namespace {

// Keeps a node's base values, random ranges and attached layers, and combines them when parameters
// are gathered. The volume, LFE, pitch and low-pass setters announce a change through
// NotifyParamDelta, store the value, then keep its range in one shared record that RangesFor makes
// on first need. AddActorParameters later applies the object's records, draws from those ranges
// and lets each layer add its part. The positioning record is also made on demand, by
// EnsurePositioning; until it exists, the pan flag and pan notifications are skipped.
constexpr float kRandScale = 1.0f / tov::kRandMax;

}  // namespace

float AuDrawRange(float minimum, float maximum) {
    // Equal bounds return without taking a number from the generator, so a fixed range does not
    // shift the sequence other draws see.
    if (minimum == maximum) return minimum;
    return minimum + static_cast<float>(tov::Rand()) * kRandScale * (maximum - minimum);
}

int16_t AuDrawRange(int16_t minimum, int16_t maximum) {
    if (minimum == maximum) return minimum;
    // The subtraction is done in int, so even the widest range, -32768 to 32767, does not
    // overflow.
    const float span = static_cast<float>(maximum - minimum);
    // Adding 0.5 before the cast rounds the non-negative offset to the nearest whole number. For
    // -2 to 3 the span is 5: a draw of 0 gives -2, a scaled draw of 0.5 gives 2.5 + 0.5 = 3 and so
    // 1, and the highest draw gives 5.5, cut to 5, and so 3.
    return static_cast<int16_t>(
        minimum + static_cast<int>(static_cast<float>(tov::Rand()) * kRandScale * span + 0.5f));
}

CAuActorNode::CAuActorNode(AuUniqueID id) : CAuPropertyNode(id) {
    m_perObjectRecords = true;
    // The list needs its pool before AttachLayer first grows it.
    m_layers.SetPool(g_DefaultPoolId);
}

CAuActorNode::~CAuActorNode() {
    if (m_pPositioning != nullptr) {
        m_pPositioning->FreePaths();
        AuDelete(g_DefaultPoolId, m_pPositioning);
    }
    AuDelete(g_DefaultPoolId, m_pRanges);
    // The parent's removal of this node comes later, from the node base,
    // when this part is already gone.
    for (IAuAttachedLayer* layer : m_layers) layer->ForgetChild(*this);
    m_layers.Term();
}

CAuRandomRanges* CAuActorNode::RangesFor(float minimum, float maximum) {
    // Nodes without randomization carry no record. Once one exists, a 0, 0 pair still gets it
    // back, so that a setter can overwrite an earlier range with zeros.
    if (m_pRanges == nullptr && minimum == 0.0f && maximum == 0.0f) return nullptr;
    if (m_pRanges == nullptr) {
        m_pRanges = AuNew<CAuRandomRanges>(g_DefaultPoolId);
        // Clears every range, since the setter that asked for the record fills in only its own and
        // the others must draw 0.
        if (m_pRanges != nullptr) *m_pRanges = CAuRandomRanges{};
    }
    return m_pRanges;
}

void CAuActorNode::SetVolumeAndRange(float value, float minimum, float maximum) {
    const int16_t rounded = ToTenths(value);
    // Sent before m_volume changes, because the delta is taken against the old value. Both sides
    // are in stored tenths: going from 0 to -3.26 dB stores -33 and announces -3.3, so the
    // announced deltas add up to what the node holds.
    NotifyParamDelta(AuParamVolume, rounded * 0.1f - m_volume * 0.1f, AU_INVALID_GAME_OBJECT,
                     nullptr);
    m_volume = rounded;
    if (CAuRandomRanges* ranges = RangesFor(minimum, maximum)) {
        ranges->volume = {minimum, maximum};
    }
}

void CAuActorNode::SetLFEAndRange(float value, float minimum, float maximum) {
    const int16_t rounded = ToTenths(value);
    NotifyParamDelta(AuParamLFE, rounded * 0.1f - m_lfe * 0.1f, AU_INVALID_GAME_OBJECT, nullptr);
    m_lfe = rounded;
    if (CAuRandomRanges* ranges = RangesFor(minimum, maximum)) ranges->lfe = {minimum, maximum};
}

void CAuActorNode::SetPitchAndRange(float value, float minimum, float maximum) {
    // The old m_pitch is needed for the delta, so the store has to follow.
    NotifyParamDelta(AuParamPitch, value - m_pitch, AU_INVALID_GAME_OBJECT, nullptr);
    m_pitch = SaturateS16(value);
    if (CAuRandomRanges* ranges = RangesFor(minimum, maximum)) {
        ranges->pitch = {minimum, maximum};
    }
}

void CAuActorNode::SetLPFAndRange(float value, float minimum, float maximum) {
    NotifyParamDelta(AuParamLPF, value - m_lowPass, AU_INVALID_GAME_OBJECT, nullptr);
    m_lowPass = SaturateU8(value);
    if (CAuRandomRanges* ranges = RangesFor(minimum, maximum)) {
        ranges->lowPass = {minimum, maximum};
    }
}

void CAuActorNode::SetLoopRange(int16_t minimum, int16_t maximum) {
    // The bounds become floats only for the zero test in RangesFor; an int16_t converts exactly,
    // and the record keeps the whole numbers.
    if (CAuRandomRanges* ranges = RangesFor(minimum, maximum)) {
        ranges->loopMinimum = minimum;
        ranges->loopMaximum = maximum;
    }
}

int16_t CAuActorNode::DrawLoopOffset() const {
    if (m_pRanges == nullptr) return 0;
    return AuDrawRange(m_pRanges->loopMinimum, m_pRanges->loopMaximum);
}

void CAuActorNode::UnmuteAllObjects(AuCurveInterpolation curve, int32_t timeMs) {
    for (ObjectRecord& each : m_objectRecords) {
        // A ratio of 1 means not muted, so such records are left alone and start no transition.
        if (each.record->MuteRatio() != 1.0f) SetRecordMute(*each.record, 1.0f, curve, timeMs);
    }
}

void CAuActorNode::UnmuteAll(AuCurveInterpolation curve, int32_t timeMs) {
    // The invalid object id addresses the node-wide mute; the records of single objects are
    // handled separately by the next call.
    Unmute(AU_INVALID_GAME_OBJECT, curve, timeMs);
    UnmuteAllObjects(curve, timeMs);
}

void CAuActorNode::ResetFeedbackVolume(AuCurveInterpolation curve, int32_t timeMs) {
    for (ObjectRecord& each : m_objectRecords) {
        // Objects already at offset 0 are skipped, whereas the global record below is set whenever
        // it exists.
        if (each.record->Offset(CAuModifierRecord::FeedbackVolume) == 0.0f) continue;
        SetRecordValue(*each.record, CAuModifierRecord::FeedbackVolume, 0.0f,
                       AuValueMeaning_Default, curve, timeMs);
    }
    if (CAuModifierRecord* global = GlobalRecord()) {
        SetRecordValue(*global, CAuModifierRecord::FeedbackVolume, 0.0f, AuValueMeaning_Default,
                       curve, timeMs);
    }
}

void CAuActorNode::SetFeedbackVolumeAndRange(float value, float minimum, float maximum) {
    CAuPropertyNode::SetFeedbackVolumeAndRange(value, minimum, maximum);
    if (CAuRandomRanges* ranges = RangesFor(minimum, maximum)) {
        ranges->feedbackVolume = {minimum, maximum};
    }
}

void CAuActorNode::SetFeedbackLPFAndRange(float value, float minimum, float maximum) {
    CAuPropertyNode::SetFeedbackLPFAndRange(value, minimum, maximum);
    if (CAuRandomRanges* ranges = RangesFor(minimum, maximum)) {
        ranges->feedbackLowPass = {minimum, maximum};
    }
}

float CAuActorNode::GetFeedbackVolume(AuGameObjectID gameObject) {
    float volume = CAuPropertyNode::GetFeedbackVolume(gameObject);
    if (m_pRanges != nullptr) {
        // Drawn anew on each call, so two calls for the same object can differ. A caller that
        // needs one value for an instance has to keep the answer.
        volume += AuDrawRange(m_pRanges->feedbackVolume.minimum, m_pRanges->feedbackVolume.maximum);
    }
    return volume;
}

void CAuActorNode::GetFeedbackParameters(AuFeedbackParams& params, AuGameObjectID gameObject,
                                         bool first) {
    CAuPropertyNode::GetFeedbackParameters(params, gameObject, first);
    if (const CAuModifierRecord* global = GlobalRecord()) {
        params.volume += global->Offset(CAuModifierRecord::FeedbackVolume);
    }
    // Without a game object only the base and global parts apply.
    if (gameObject == AU_INVALID_GAME_OBJECT) return;
    for (const ObjectRecord& each : m_objectRecords) {
        if (each.gameObject == gameObject) {
            params.volume += each.record->Offset(CAuModifierRecord::FeedbackVolume);
        }
    }
}

float CAuActorNode::GetFeedbackLPF(AuGameObjectID gameObject) {
    float lowPass = CAuPropertyNode::GetFeedbackLPF(gameObject);
    if (m_pRanges != nullptr) {
        lowPass +=
            AuDrawRange(m_pRanges->feedbackLowPass.minimum, m_pRanges->feedbackLowPass.maximum);
    }
    return lowPass;
}

void CAuActorNode::AddActorParameters(AuAudioParams& params, uint32_t mask,
                                      AuArray<AuModifierItem>* modifiers, AuGameObjectID gameObject,
                                      bool drawRandom, AuAudioParams* randomOffsets) {
    if (gameObject != AU_INVALID_GAME_OBJECT) {
        for (const ObjectRecord& each : m_objectRecords) {
            if (each.gameObject == gameObject) AddRecord(*each.record, params, modifiers);
        }
    }
    // The draws go into randomOffsets, not params, so the caller can hold them apart from the
    // values that are gathered again. Loop and feedback ranges are not drawn here; DrawLoopOffset
    // and the feedback getters do that.
    if (drawRandom && m_pRanges != nullptr && randomOffsets != nullptr) {
        randomOffsets->volume += AuDrawRange(m_pRanges->volume.minimum, m_pRanges->volume.maximum);
        randomOffsets->lfe += AuDrawRange(m_pRanges->lfe.minimum, m_pRanges->lfe.maximum);
        randomOffsets->pitch += AuDrawRange(m_pRanges->pitch.minimum, m_pRanges->pitch.maximum);
        randomOffsets->lowPass +=
            AuDrawRange(m_pRanges->lowPass.minimum, m_pRanges->lowPass.maximum);
    }
    for (IAuAttachedLayer* layer : m_layers) layer->AddLayerParameters(*this, params, mask, modifiers, gameObject);
}

AURESULT CAuActorNode::AttachLayer(IAuAttachedLayer* layer) {
    // Duplicates are not checked: a layer attached twice contributes twice and needs two
    // DetachLayer calls.
    IAuAttachedLayer** slot = m_layers.AddLast(8);
    if (slot == nullptr) {
        // An empty list is released again after a failed growth, so DetachLayer still sees nothing
        // reserved and answers AU_Fail.
        if (m_layers.Length() == 0) m_layers.Term();
        return AU_InsufficientMemory;
    }
    *slot = layer;
    // Run after each change to the list, here and in DetachLayer, once the new set of layers is in
    // place.
    RecalcNotification();
    return AU_Success;
}

AURESULT CAuActorNode::DetachLayer(IAuAttachedLayer* layer) {
    // Tests the storage, not the length. When storage exists, a layer that is not in the list
    // still gets AU_Success and nothing changes.
    if (m_layers.Reserved() == 0) return AU_Fail;
    for (uint32_t i = 0; i < m_layers.Length(); ++i) {
        if (m_layers[i] != layer) continue;
        m_layers.RemoveAt(i);
        RecalcNotification();
        break;
    }
    return AU_Success;
}

void CAuActorNode::UnsetRtpc(uint32_t paramId, uint32_t curveId) {
    // The curve goes first; the node's own pan value is announced afterwards, as the one that
    // holds without it.
    CAuPropertyNode::UnsetRtpc(paramId, curveId);
    if (m_pPositioning == nullptr) return;
    if (paramId == AuParamPanX) {
        PositioningNotification(m_panX, paramId, AU_INVALID_GAME_OBJECT, nullptr);
    } else if (paramId == AuParamPanY) {
        PositioningNotification(m_panY, paramId, AU_INVALID_GAME_OBJECT, nullptr);
    }
}

void CAuActorNode::UpdatePanRtpcFlag() {
    if (m_pPositioning == nullptr) return;
    const bool driven = HasRtpc(AuParamPanX) || HasRtpc(AuParamPanY);
    // Only the PanRtpc bit changes. With the default flags 8 | 16 = 24, a driven pan gives 28, and
    // clearing it returns to 24.
    m_pPositioning->flags = driven ? (m_pPositioning->flags | CAuPositioningRecord::PanRtpc)
                                   : (m_pPositioning->flags & ~CAuPositioningRecord::PanRtpc);
}

CAuPositioningRecord* CAuActorNode::EnsurePositioning() {
    if (m_pPositioning == nullptr) {
        m_pPositioning = AuNew<CAuPositioningRecord>(g_DefaultPoolId);
        // On failure the override flag is not yet touched, so the node does not claim a
        // positioning of its own without a record.
        if (m_pPositioning == nullptr) return nullptr;
        m_pPositioning->nodeId = ID();
        m_pPositioning->vertices.SetPool(g_DefaultPoolId);
        m_pPositioning->playlist.SetPool(g_DefaultPoolId);
        SetOverrideFlag(kOverridePositioning, true);
        // Pan curves may have been set before the record existed, when this call returned early,
        // so the flag is brought up to date now.
        UpdatePanRtpcFlag();
    }
    return m_pPositioning;
}
