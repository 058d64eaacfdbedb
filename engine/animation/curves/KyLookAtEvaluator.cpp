/*
 * Computes position, rotation and scale channels that keep one object turned towards another,
 * working inside a memory block the caller supplies. GetChannelScratchPadInfo reports the block's
 * size, InitChannelScratchPadData lays out the shared data and the nested records in it, and
 * UpdateChannel reads a channel's value from its record, calling Fill first when the time lies
 * outside the header's window. The sizes reported and the layout written come from separate code
 * and must agree step by step. All channels use one fill block, so it is set up by the call that
 * has initSharedData set and released by the first shutdown call.
 */
#include "engine/animation/curves/KyLookAtEvaluator.h"

#include <cstring>
#include <new>

#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/nodes/KyAVObjectPalette.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyLookAtEvaluator, KyEvaluator)
KY_IMPLEMENT_CLONING(KyLookAtEvaluator)

namespace {

constexpr uint32_t kAlign = 16;
// Rounds up to the next multiple of kAlign, which must be a power of two for the mask to work: 20
// becomes 35 & ~15 = 32, while 32 stays 32 and 0 stays 0.
uint32_t Aligned(uint32_t bytes) {
    return (bytes + kAlign - 1) & ~(kAlign - 1);
}

// The nested area starts after the block, on the pad's alignment.
unsigned char* NestedArea(KyLookAtFillData* fill) {
    return reinterpret_cast<unsigned char*>(fill) + Aligned(sizeof(KyLookAtFillData));
}

// The pose-buffer data types of the nested records (float, point3).
constexpr uint16_t kPoseFloat = 4;
constexpr uint16_t kPosePoint3 = 8;

}  // namespace

KyLookAtEvaluator::KyLookAtEvaluator() {
    // The flags are or'ed in so that whatever the base put in this entry survives.
    m_aiEvalChannelTypes[EVALFLAGINDEX] |=
        EVAL_FLAG_TRANSFORM | EVAL_FLAG_ALWAYS_UPDATE | EVAL_FLAG_SHUTDOWN;
    SetEvalChannelTypes();
}

void KyLookAtEvaluator::CopyMembers(KyLookAtEvaluator* clone, KyCloneContext& context) {
    KyEvaluator::CopyMembers(clone, context);
    clone->m_usFlags = m_usFlags;
    clone->m_kLookAtObjectName = m_kLookAtObjectName;
    clone->m_kDrivenObjectName = m_kDrivenObjectName;
    // The sub-evaluators are cloned rather than shared, so collapsing or extending the keys of the
    // copy leaves this evaluator alone.
    for (int i = 0; i < 3; ++i)
        if (m_aspEvaluators[i])
            clone->m_aspEvaluators[i] = static_cast<KyEvaluator*>(m_aspEvaluators[i]->Clone());
}

// Derives the channel bytes from the sub-evaluators. An absent sub-evaluator, or one whose own
// channel 0 has no type, gives 0, which the other methods treat as a channel without output. Roll
// has no byte of its own since it only feeds the rotation.
void KyLookAtEvaluator::SetEvalChannelTypes() {
    auto byteOf = [](const KyEvaluator* evaluator, uint8_t type) -> uint8_t {
        if (evaluator == nullptr || evaluator->GetRawEvalChannelType(0) == 0) return 0;
        return static_cast<uint8_t>(type |
                                    (evaluator->IsEvalChannelPosed(0) ? CHANNEL_POSED_FLAG : 0));
    };
    m_aiEvalChannelTypes[0] = byteOf(m_aspEvaluators[kTranslate], CHANNEL_POINT3);
    // The rotation is present even without sub-evaluators and is never marked posed, because it
    // depends on where the two objects are at the time.
    m_aiEvalChannelTypes[1] = CHANNEL_ROTATION;
    m_aiEvalChannelTypes[2] = byteOf(m_aspEvaluators[kScale], CHANNEL_FLOAT);
}

void KyLookAtEvaluator::SetTranslateEvaluator(KyEvaluator* evaluator) {
    m_aspEvaluators[kTranslate] = evaluator;
    SetEvalChannelTypes();
}

void KyLookAtEvaluator::SetScaleEvaluator(KyEvaluator* evaluator) {
    m_aspEvaluators[kScale] = evaluator;
    SetEvalChannelTypes();
}

void KyLookAtEvaluator::Collapse() {
    for (auto& evaluator : m_aspEvaluators)
        if (evaluator) evaluator->Collapse();
    // Collapsing can turn an animated sub-evaluator into a posed one, so bytes computed earlier
    // may be out of date.
    SetEvalChannelTypes();
}

bool KyLookAtEvaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    if (!IsEvalChannelPosed(channel)) return false;
    // The rotation never carries the posed flag, which leaves scale as the only channel other than
    // 0 to expect here. The value is asked from channel 0 because each sub-evaluator has a single
    // channel of interest.
    const KyEvaluator* evaluator =
        channel == 0 ? m_aspEvaluators[kTranslate] : m_aspEvaluators[kScale];
    return evaluator != nullptr && evaluator->GetChannelPosedValue(0, value);
}

// Succeeds only when both names are set and both objects are in the palette. After a failure the
// outputs must not be used: they may be untouched, or only one of them may be found.
bool KyLookAtEvaluator::FindObjects(KyAVObjectPalette* palette, KyAVObject*& lookAt,
                                    KyAVObject*& driven) const {
    if (palette == nullptr || !m_kLookAtObjectName.Exists() || !m_kDrivenObjectName.Exists() ||
        m_kLookAtObjectName.GetText()[0] == '\0' || m_kDrivenObjectName.GetText()[0] == '\0')
        return false;
    lookAt = palette->GetAVObject(m_kLookAtObjectName.GetText());
    driven = palette->GetAVObject(m_kDrivenObjectName.GetText());
    return lookAt != nullptr && driven != nullptr;
}

// Must add up the same pieces, with the same rounding, as the loop in InitChannelScratchPadData
// advances over: fill data, record, then basis. If the two drift apart, the nested records run
// past the end of the block.
uint32_t KyLookAtEvaluator::NestedSize(uint32_t slot, KyAVObjectPalette* palette) const {
    const KyEvaluator* evaluator = m_aspEvaluators[slot];
    if (evaluator == nullptr) return 0;
    uint32_t fillSize = 0;
    bool shared = false;
    KyScratchPad::SegmentType type = KyScratchPad::SP_FILL_DATA;
    KyBSplineBasisData* basis = nullptr;
    if (!evaluator->GetChannelScratchPadInfo(0, false, palette, fillSize, shared, type, basis))
        return 0;
    // Translation is the one point3 slot; roll and scale are both floats.
    const bool point3 = slot == kTranslate;
    const KyScratchPad::SegmentType cubic =
        point3 ? KyScratchPad::SP_POINT3_CUBIC : KyScratchPad::SP_FLOAT_CUBIC;
    const KyScratchPad::SegmentType bspline =
        point3 ? KyScratchPad::SP_POINT3_BSPLINE : KyScratchPad::SP_FLOAT_BSPLINE;
    uint32_t size = Aligned(fillSize);
    // Every type other than the cubic one is given B-spline room, including space for a basis even
    // if the sub-evaluator reported none. A fill size of 20 therefore counts as 32, plus the
    // rounded record and the rounded basis data.
    if (type == cubic)
        size += Aligned(KyScratchPad::RecordSize(cubic));
    else
        size += Aligned(KyScratchPad::RecordSize(bspline)) + Aligned(sizeof(KyBSplineBasisData));
    return size;
}

bool KyLookAtEvaluator::GetChannelScratchPadInfo(uint32_t channel, bool, KyAVObjectPalette* palette,
                                                 uint32_t& fillSize, bool& sharedFillData,
                                                 KyScratchPad::SegmentType& segmentType,
                                                 KyBSplineBasisData*& basisData) const {
    if (GetRawEvalChannelType(channel) == 0) return false;
    KyAVObject* lookAt = nullptr;
    KyAVObject* driven = nullptr;
    if (!FindObjects(palette, lookAt, driven)) return false;
    // The size does not depend on the channel, as whichever channel is set up first has to provide
    // the block for all of them.
    fillSize = Aligned(sizeof(KyLookAtFillData));
    for (uint32_t slot = 0; slot < 3; ++slot) fillSize += NestedSize(slot, palette);
    // The record types serve only as containers for a constant: Fill stores the finished value in
    // them, and no curve is described.
    segmentType = channel == 0   ? KyScratchPad::SP_POINT3_CUBIC
                  : channel == 1 ? KyScratchPad::SP_ROTATION_SLERP
                                 : KyScratchPad::SP_FLOAT_CUBIC;
    sharedFillData = true;
    // Any basis belongs to a nested sub-evaluator and is kept inside the block, so the outer
    // channel asks for none.
    basisData = nullptr;
    return true;
}

bool KyLookAtEvaluator::InitChannelScratchPadData(uint32_t channel,
                                                  KyScratchPad::SegmentHeader* header,
                                                  KyBSplineBasisData*, bool initSharedData,
                                                  KyAVObjectPalette* palette,
                                                  KyPoseBufferHandle handle) const {
    // The segment record must already be assigned to the header; this method fills in records but
    // does not allocate them.
    if (header == nullptr || header->m_pvSegmentData == nullptr || channel > 2) return false;
    KyAVObject* lookAt = nullptr;
    KyAVObject* driven = nullptr;
    if (!FindObjects(palette, lookAt, driven)) return false;
    header->m_pfnFill = &KyLookAtEvaluator::Fill;
    auto* fill = static_cast<KyLookAtFillData*>(header->m_pvFillData);
    if (fill == nullptr) return false;
    // Runs once per block. Repeating it for a second channel would construct over live pointers
    // and lose the references they hold.
    if (initSharedData) {
        uint32_t size = 0;
        bool shared = false;
        KyScratchPad::SegmentType type = KyScratchPad::SP_FILL_DATA;
        KyBSplineBasisData* unused = nullptr;
        // The size is computed again because clearing has to cover the nested area too, not just
        // KyLookAtFillData.
        GetChannelScratchPadInfo(channel, true, palette, size, shared, type, unused);
        // Clearing comes before the construction below. The other way round it would wipe the
        // defaults, such as the -FLT_MAX that stands for no roll.
        std::memset(static_cast<void*>(fill), 0, size);
        ::new (fill) KyLookAtFillData();
        fill->m_usFlags = m_usFlags;
        fill->m_spLookAt = lookAt;
        fill->m_spDriven = driven;
        // This cursor walks through the nested area; each step is rounded up, so every piece
        // starts at a multiple of 16 from the area's start.
        unsigned char* next = NestedArea(fill);
        for (uint32_t slot = 0; slot < 3; ++slot) {
            KyScratchPad::SegmentHeader& nested = fill->m_akHeaders[slot];
            nested.m_sLOD = header->m_sLOD;
            nested.m_pkEvaluator = m_aspEvaluators[slot];
            KyEvaluator* evaluator = m_aspEvaluators[slot];
            if (evaluator == nullptr) continue;
            uint32_t fillSize = 0;
            KyScratchPad::SegmentType subType = KyScratchPad::SP_FILL_DATA;
            KyBSplineBasisData* basis = nullptr;
            // A sub-evaluator that reports nothing takes no room, matching the 0 that NestedSize
            // returns for it.
            if (!evaluator->GetChannelScratchPadInfo(0, false, palette, fillSize, shared, subType,
                                                     basis))
                continue;
            const bool point3 = slot == kTranslate;
            if (fillSize != 0) {
                nested.m_pvFillData = next;
                next += Aligned(fillSize);
            }
            const KyScratchPad::SegmentType cubic =
                point3 ? KyScratchPad::SP_POINT3_CUBIC : KyScratchPad::SP_FLOAT_CUBIC;
            const KyScratchPad::SegmentType recordType =
                subType == cubic
                    ? cubic
                    : (point3 ? KyScratchPad::SP_POINT3_BSPLINE : KyScratchPad::SP_FLOAT_BSPLINE);
            nested.m_pvSegmentData = next;
            next += Aligned(KyScratchPad::RecordSize(recordType));
            KyBSplineBasisData* copy = nullptr;
            if (recordType == KyScratchPad::SP_POINT3_BSPLINE ||
                recordType == KyScratchPad::SP_FLOAT_BSPLINE) {
                if (basis != nullptr) {
                    // The copy is built in the block, so its memory goes away with the block. The
                    // extra reference keeps the count above zero when m_aspBases lets go, and
                    // ShutdownChannelScratchPadData then calls the destructor itself.
                    copy = ::new (next) KyBSplineBasisData();
                    copy->IncRefCount();  // never freed through its count
                    copy->SetBasis(basis->GetBasis());
                    fill->m_aspBases[slot] = copy;
                }
                // The cursor moves on even when no basis was copied, because NestedSize reserved
                // the room either way.
                next += Aligned(sizeof(KyBSplineBasisData));
            }
            const uint16_t dataType = point3 ? kPosePoint3 : kPoseFloat;
            // Each sub-evaluator has its own fill area here, so its shared data is always
            // initialised, whatever channel the outer call is for.
            evaluator->InitChannelScratchPadData(0, &nested, copy, true, palette,
                                                 KyPoseBufferHandle(dataType, 0xFFFF));
        }
        // Fill skips posed sub-evaluators, so their constants have to be in the block from the
        // start. Without a roll evaluator, m_fRoll keeps its -FLT_MAX and the rotation gets no
        // roll.
        if (const KyEvaluator* translate = m_aspEvaluators[kTranslate])
            translate->GetChannelPosedValue(0, &fill->m_kTranslate);
        if (const KyEvaluator* roll = m_aspEvaluators[kRoll])
            roll->GetChannelPosedValue(0, &fill->m_fRoll);
        if (const KyEvaluator* scale = m_aspEvaluators[kScale])
            scale->GetChannelPosedValue(0, &fill->m_fScale);
    }
    // Reached for every channel, whether or not the shared data was set up by this call: each one
    // has its own record and output index.
    auto* head = static_cast<KyScratchPad::SegmentHead*>(header->m_pvSegmentData);
    head->m_sLOD = header->m_sLOD;
    head->m_usOutputIndex = OutputIndex(handle);
    if (channel == 0) {
        auto* segment = static_cast<KyScratchPad::Point3CubicSegment*>(header->m_pvSegmentData);
        // With the slope terms at zero the record stands for a constant, and m_kValue0 alone
        // carries the position.
        segment->m_fStartTime = segment->m_fInvDeltaTime = 0.0f;
        segment->m_kOutTangent0 = segment->m_kA0 = segment->m_kB0 = KyPoint3();
        if (IsEvalChannelPosed(0)) {
            segment->m_kValue0 = fill->m_kTranslate;
            // A posed value does not change, so the window is opened from 0 to FLT_MAX and
            // UpdateChannel does not call Fill for any time in it. An animated position gets no
            // such window here.
            header->m_fWindowStart = 0.0f;
            header->m_fWindowEnd = FLT_MAX;
        }
    } else if (channel == 1) {
        auto* segment = static_cast<KyScratchPad::RotationSlerpSegment*>(header->m_pvSegmentData);
        // No window is opened for the rotation, even if all sub-evaluators are posed, since either
        // object may still move.
        segment->m_fStartTime = segment->m_fInvDeltaTime = 0.0f;
    } else {
        auto* segment = static_cast<KyScratchPad::FloatCubicSegment*>(header->m_pvSegmentData);
        segment->m_fStartTime = segment->m_fInvDeltaTime = 0.0f;
        segment->m_fOutTangent0 = segment->m_fA0 = segment->m_fB0 = 0.0f;
        if (IsEvalChannelPosed(2)) {
            segment->m_fValue0 = fill->m_fScale;
            header->m_fWindowStart = 0.0f;
            header->m_fWindowEnd = FLT_MAX;
        }
    }
    return true;
}

// Brings the shared values up to the given time, then writes the one record that belongs to this
// header's channel. It fails without touching the record once the block is shut down or an object
// is gone.
bool KyLookAtEvaluator::Fill(float time, KyScratchPad::SegmentHeader* header) {
    auto* fill = static_cast<KyLookAtFillData*>(header->m_pvFillData);
    if (fill == nullptr || (fill->m_usFlags & KyLookAtFillData::kShutDown) != 0 ||
        !fill->m_spLookAt || !fill->m_spDriven)
        return false;
    void* targets[3] = {&fill->m_kTranslate, &fill->m_fRoll, &fill->m_fScale};
    for (uint32_t slot = 0; slot < 3; ++slot) {
        KyScratchPad::SegmentHeader& nested = fill->m_akHeaders[slot];
        const KyEvaluator* evaluator = nested.m_pkEvaluator;
        // The channels share these values, so the first Fill at a time samples the sub-evaluators
        // and the others reuse the result. If the position is filled at 1.5, the rotation's Fill
        // at 1.5 samples nothing again. m_fLastTime starts at -FLT_MAX, so the first ordinary time
        // does sample.
        if (evaluator != nullptr && (evaluator->IsEvalChannelPosed(0) || time == fill->m_fLastTime))
            continue;
        // Without a sub-evaluator the driven object's own translation or scale is used. It is read
        // on every Fill, even at an unchanged time, because the object can be moved by something
        // else.
        if (evaluator == nullptr) {
            if (slot == kTranslate) fill->m_kTranslate = fill->m_spDriven->GetTranslate();
            if (slot == kScale) fill->m_fScale = fill->m_spDriven->GetScale();
            continue;
        }
        evaluator->UpdateChannel(time, 0, &nested, targets[slot]);
    }
    switch (header->m_ucChannel) {
        case 0:
            static_cast<KyScratchPad::Point3CubicSegment*>(header->m_pvSegmentData)->m_kValue0 =
                fill->m_kTranslate;
            break;
        case 1: {
            auto* segment =
                static_cast<KyScratchPad::RotationSlerpSegment*>(header->m_pvSegmentData);
            // m_kTranslate is relative to the driven object's parent while the look-at position is
            // in world space, so the parent is passed along. The slots were updated above, so
            // translation and roll belong to the same time.
            segment->m_akQuat[0] =
                KyLookAtRotation(fill->m_spDriven->GetParent(), fill->m_kTranslate,
                                 fill->m_spLookAt->GetWorldTransform().translate, fill->m_usFlags,
                                 fill->m_fRoll != -FLT_MAX, fill->m_fRoll);
            // Both ends of the slerp are the same, so any blend between them gives this rotation.
            segment->m_akQuat[1] = segment->m_akQuat[0];
            break;
        }
        default:
            static_cast<KyScratchPad::FloatCubicSegment*>(header->m_pvSegmentData)->m_fValue0 =
                fill->m_fScale;
            break;
    }
    // Stored only after the loop has compared against it; set earlier, it would make every
    // animated slot look already sampled.
    fill->m_fLastTime = time;
    return true;
}

bool KyLookAtEvaluator::UpdateChannel(float time, uint32_t channel,
                                      KyScratchPad::SegmentHeader* header, void* value) const {
    if (channel > 2 || GetRawEvalChannelType(channel) == 0 || header == nullptr ||
        header->m_pvSegmentData == nullptr || value == nullptr)
        return false;
    // Only a time outside the window causes a refill. For a posed position with the window 0 to
    // FLT_MAX, time 2 reads the record directly, while a negative time goes through Fill and gets
    // the same constant.
    if (time < header->m_fWindowStart || time > header->m_fWindowEnd) {
        if (header->m_pfnFill == nullptr || !header->m_pfnFill(time, header)) return false;
    }
    if (channel == 1) {
        *static_cast<tov::Quaternion*>(value) =
            static_cast<const KyScratchPad::RotationSlerpSegment*>(header->m_pvSegmentData)
                ->m_akQuat[0];
    } else if (channel == 0) {
        *static_cast<KyPoint3*>(value) =
            static_cast<const KyScratchPad::Point3CubicSegment*>(header->m_pvSegmentData)
                ->m_kValue0;
    } else {
        *static_cast<float*>(value) =
            static_cast<const KyScratchPad::FloatCubicSegment*>(header->m_pvSegmentData)->m_fValue0;
    }
    return true;
}

void KyLookAtEvaluator::ShutdownChannelScratchPadData(uint32_t,
                                                      KyScratchPad::SegmentHeader* header) const {
    if (header == nullptr) return;
    auto* fill = static_cast<KyLookAtFillData*>(header->m_pvFillData);
    // The other channels' headers point to the same block, so the flag set below turns their calls
    // into no-ops. The block must therefore stay readable until the last channel has been shut
    // down. Fill checks the flag as well.
    if (fill == nullptr || (fill->m_usFlags & KyLookAtFillData::kShutDown) != 0) return;
    fill->m_usFlags |= KyLookAtFillData::kShutDown;
    // Clearing the pointers gives up the references to the scene objects, which the block would
    // otherwise keep.
    fill->m_spLookAt = nullptr;
    fill->m_spDriven = nullptr;
    for (uint32_t slot = 0; slot < 3; ++slot) {
        KyScratchPad::SegmentHeader& nested = fill->m_akHeaders[slot];
        // The sub-evaluator goes first, while its nested header and basis still exist; both are
        // destroyed just after.
        if (nested.m_pkEvaluator != nullptr && nested.m_pkEvaluator->IsShutdownRequired())
            nested.m_pkEvaluator->ShutdownChannelScratchPadData(0, &nested);
        nested.~SegmentHeader();
        // The basis lives in the block: dropped, then destroyed in place.
        KyBSplineBasisData* basis = fill->m_aspBases[slot];
        fill->m_aspBases[slot] = nullptr;
        if (basis != nullptr) basis->~KyBSplineBasisData();
    }
}

void KyLookAtEvaluator::GetActiveTimeRange(float& begin, float& end) const {
    begin = FLT_MAX;
    end = -FLT_MAX;
    for (const auto& evaluator : m_aspEvaluators) {
        if (!evaluator) continue;
        float b = 0.0f;
        float e = 0.0f;
        evaluator->GetActiveTimeRange(b, e);
        // A range without length, such as the (0, 0) of a source without keys, is left out.
        // Translation keys from 2 to 5 beside a posed roll give 2 to 5, not 0 to 5. A single key
        // at 3 is left out too.
        if (b == e) continue;
        if (b < begin) begin = b;
        if (e > end) end = e;
    }
    // No sub-evaluator had a range with length, so the answer is (0, 0) rather than the inverted
    // start values.
    if (begin == FLT_MAX) begin = end = 0.0f;
}

void KyLookAtEvaluator::GuaranteeTimeRange(float start, float end) {
    for (auto& evaluator : m_aspEvaluators)
        if (evaluator) evaluator->GuaranteeTimeRange(start, end);
}

KyEvaluator* KyLookAtEvaluator::GetSequenceEvaluator(float start, float end) {
    auto* clone = static_cast<KyLookAtEvaluator*>(Clone());
    if (clone == nullptr) return nullptr;
    // The clone already holds full copies of the sub-evaluators; they are replaced by versions cut
    // to the range. A null answer leaves that slot empty.
    for (int i = 0; i < 3; ++i)
        if (m_aspEvaluators[i])
            clone->m_aspEvaluators[i] = m_aspEvaluators[i]->GetSequenceEvaluator(start, end);
    // The cut versions can differ from the full ones in being absent or posed, so the bytes are
    // derived again.
    clone->SetEvalChannelTypes();
    return clone;
}

void KyLookAtEvaluator::LoadBinary(KyStream& stream) {
    KyEvaluator::LoadBinary(stream);
    uint16_t flags = 0;
    stream.Read(flags);
    // Goes through the setter so that file data obeys its rules: an axis value of 3 becomes 2, and
    // bits outside the flip and axis flags are dropped.
    SetFlags(flags);
    stream.LoadFixedString(m_kLookAtObjectName);
    stream.LoadFixedString(m_kDrivenObjectName);
    // The three links are read in slot order: translation, roll, scale. ResolveLinks takes them in
    // the same order, so both loops must change together with SaveBinary.
    for (int i = 0; i < 3; ++i) stream.ReadLinkID();
}

void KyLookAtEvaluator::ResolveLinks(KyStream& stream) {
    KyEvaluator::ResolveLinks(stream);
    // A link to an object of another type ends up as an empty slot.
    for (auto& evaluator : m_aspEvaluators)
        evaluator = KyDynamicCast<KyEvaluator>(stream.ResolveLinkID());
}

bool KyLookAtEvaluator::RegisterForSave(KyStream& stream) {
    // If the base declines, neither the names nor the sub-evaluators are registered from here.
    if (!KyEvaluator::RegisterForSave(stream)) return false;
    stream.RegisterFixedString(m_kLookAtObjectName);
    stream.RegisterFixedString(m_kDrivenObjectName);
    for (auto& evaluator : m_aspEvaluators)
        if (evaluator) evaluator->RegisterForSave(stream);
    return true;
}

void KyLookAtEvaluator::SaveBinary(KyStream& stream) {
    KyEvaluator::SaveBinary(stream);
    stream.Write(m_usFlags);
    stream.SaveFixedString(m_kLookAtObjectName);
    stream.SaveFixedString(m_kDrivenObjectName);
    // Empty slots are written as well, because LoadBinary expects three links regardless.
    for (auto& evaluator : m_aspEvaluators) stream.SaveLinkID(evaluator);
}

bool KyLookAtEvaluator::IsEqual(const KyObject* other) const {
    if (!KyEvaluator::IsEqual(other)) return false;
    const auto* lookAt = KyDynamicCast<KyLookAtEvaluator>(other);
    if (lookAt == nullptr || lookAt->m_usFlags != m_usFlags ||
        !(lookAt->m_kLookAtObjectName == m_kLookAtObjectName) ||
        !(lookAt->m_kDrivenObjectName == m_kDrivenObjectName))
        return false;
    for (int i = 0; i < 3; ++i) {
        const KyEvaluator* a = m_aspEvaluators[i];
        const KyEvaluator* b = lookAt->m_aspEvaluators[i];
        // Two empty slots count as equal and one empty slot does not; only when both are filled
        // are the sub-evaluators compared by content.
        if (a == nullptr || b == nullptr) {
            if (a != b) return false;
        } else if (!a->IsEqual(b)) {
            return false;
        }
    }
    return true;
}

void KyLookAtEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyLookAtEvaluator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringText("m_kLookAtObjectName", m_kLookAtObjectName.GetText()));
    strings.Add(KyGetDebugStringText("m_kDrivenObjectName", m_kDrivenObjectName.GetText()));
    // The sub-evaluators' lines follow in slot order without a slot label, and empty slots leave
    // no trace.
    for (const auto& evaluator : m_aspEvaluators)
        if (evaluator) evaluator->GetDebugStrings(strings);
}
