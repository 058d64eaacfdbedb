// KyScratchPad: block layout, channel set-up, windowed refill, segment
// evaluation and the accumulated root motion.
#include <cstring>
#include <new>

#include "engine/animation/curves/KyBSplineBasisData.h"
#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/curves/KyScratchPadSegments.h"
#include "engine/animation/pose/KyPoseBinding.h"
#include "engine/animation/pose/KyPoseBuffer.h"
#include "tov/Memory/Memory.h"

namespace {

// Alignment in bytes of the block and of each array inside it. It has to stay a power of two,
// because Aligned() builds its mask from it.
constexpr uint32_t kAlign = 16;
// One past the last group index (0 to 4). HeaderItem() turns it into a null item.
constexpr uint32_t kNoGroup = 5;
// Group indices of the pose buffer.
constexpr uint32_t kFloatGroup = 2;
constexpr uint32_t kPoint3Group = 3;
constexpr uint32_t kRotationGroup = 4;
// Distinct bases a pad copies at most; a clip's size count stops at 16.
constexpr uint32_t kMaxBases = 17;

// Rounds up to the next multiple of 16: 20 gives 35 with the low four bits cleared, which is 32.
// 32 stays 32 and 0 stays 0, so an empty array takes no room.
uint32_t Aligned(uint32_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); }

tov::Quaternion Identity() { return tov::Quaternion{}; }

// The channel's value in its own form, for the three parts of a root.
struct RootRead {
    KyPoint3 translate;
    tov::Quaternion rotate;
    float scale = 1.0f;
};

}  // namespace

KY_IMPLEMENT_RTTI(KyScratchPad, KyObject)

uint32_t KyScratchPad::RecordSize(SegmentType type) {
    switch (type) {
        // Fill data is counted in bytes rather than records, so its count already is its size.
        case SP_FILL_DATA: return 1;
        case SP_SEGMENT_HEADER: return sizeof(SegmentHeader);
        case SP_BSPLINE_BASIS: return sizeof(KyBSplineBasisData);
        case SP_COLOR_LINEAR: return sizeof(ColorLinearSegment);
        case SP_COLOR_BSPLINE: return sizeof(ColorBSplineSegment);
        case SP_BOOL: return sizeof(BoolSegment);
        case SP_FLOAT_CUBIC: return sizeof(FloatCubicSegment);
        case SP_FLOAT_BSPLINE: return sizeof(FloatBSplineSegment);
        case SP_POINT3_CUBIC: return sizeof(Point3CubicSegment);
        case SP_POINT3_BSPLINE: return sizeof(Point3BSplineSegment);
        case SP_ROTATION_SLERP: return sizeof(RotationSlerpSegment);
        case SP_ROTATION_SQUAD: return sizeof(RotationSquadSegment);
        case SP_ROTATION_BSPLINE: return sizeof(RotationBSplineSegment);
        default: return 0;
    }
}

// Pads each array on its own, exactly as the offset walk in Init() does. The two must stay in
// step, or the last arrays would run past the block.
uint32_t KyScratchPad::BlockSize(const uint32_t counts[SP_NUM_SEGMENT_TYPES]) {
    uint32_t size = 0;
    for (uint32_t t = 0; t < SP_NUM_SEGMENT_TYPES; ++t)
        size += Aligned(counts[t] * RecordSize(static_cast<SegmentType>(t)));
    return size;
}

// Several interpolation kinds share a group because they write the same kind of item. Fill data,
// headers and bases produce no output and give kNoGroup.
uint32_t KyScratchPad::OutputGroup(SegmentType type) {
    switch (type) {
        case SP_COLOR_LINEAR:
        case SP_COLOR_BSPLINE: return 0;
        case SP_BOOL: return 1;
        case SP_FLOAT_CUBIC:
        case SP_FLOAT_BSPLINE: return kFloatGroup;
        case SP_POINT3_CUBIC:
        case SP_POINT3_BSPLINE: return kPoint3Group;
        case SP_ROTATION_SLERP:
        case SP_ROTATION_SQUAD:
        case SP_ROTATION_BSPLINE: return kRotationGroup;
        default: return kNoGroup;
    }
}

// Init() begins with Shutdown(), which walks the headers and bases by count, so those counts must
// already be zero when this body runs.
KyScratchPad::KyScratchPad(Owner* owner) : m_pkOwner(owner) { Init(); }

KyScratchPad::~KyScratchPad() {
    // Headers and basis copies live inside the block, so they are destroyed before it is freed.
    Shutdown();
    tov::AlignedFree(m_pucBlock);
}

// Drops the time history as well as the records. The next Update() then takes the full path, and
// UpdateAccumulation() builds a new reference, since it recognises a first update by -FLT_MAX.
// Init() alone leaves the stored times and the last value as they were.
void KyScratchPad::Reinit() {
    m_sLastLOD = -2;
    m_fLastUpdateTime = -FLT_MAX;
    m_fLastAccumTime = -FLT_MAX;
    m_pkAccumEvaluator = nullptr;
    for (SegmentHeader*& header : m_apkAccumHeaders) header = nullptr;
    m_kLastValue.MakeInvalid();
    Init();
}

// Destroys what was placed in the block but keeps the block itself for the next Init(). The counts
// end at zero, so a second call finds nothing to walk.
void KyScratchPad::Shutdown() {
    auto* headers = GetHeaders();
    for (uint32_t i = 0; i < m_ausCounts[SP_SEGMENT_HEADER]; ++i) {
        SegmentHeader& header = headers[i];
        // The evaluator is handed the header, so it has to let go of its channel data before the
        // header is destroyed.
        if (header.m_pkEvaluator != nullptr && header.m_pkEvaluator->IsShutdownRequired())
            header.m_pkEvaluator->ShutdownChannelScratchPadData(header.m_ucChannel, &header);
        header.~SegmentHeader();
    }
    // Only headers and basis copies are made with placement new and need a destructor call; the
    // segment records are used as plain zeroed memory.
    auto* bases = static_cast<KyBSplineBasisData*>(m_apvArrays[SP_BSPLINE_BASIS]);
    for (uint32_t i = 0; i < m_ausCounts[SP_BSPLINE_BASIS]; ++i) bases[i].~KyBSplineBasisData();
    std::memset(m_apvArrays, 0, sizeof(m_apvArrays));
    std::memset(m_ausCounts, 0, sizeof(m_ausCounts));
    // The accumulation headers point into the header array, which no longer holds live objects.
    m_pkAccumEvaluator = nullptr;
    for (SegmentHeader*& header : m_apkAccumHeaders) header = nullptr;
}

// Works in two passes over the same evaluators. The first asks each channel what it needs and adds
// up the counts; the block is then laid out; the second hands out headers, fill data and records
// and writes the fixed values into the pose buffer. With no owner, binding or pose buffer the pad
// stays empty, and Update() then walks no headers.
void KyScratchPad::Init() {
    Shutdown();
    if (m_pkOwner == nullptr) return;
    KyPoseBinding* binding = m_pkOwner->GetPoseBinding();
    KyPoseBuffer* poseBuffer = m_pkOwner->GetPoseBuffer();
    if (binding == nullptr || poseBuffer == nullptr) return;
    KyAVObjectPalette* palette = m_pkOwner->GetPalette();
    const KyFixedString& accumRoot = m_pkOwner->GetAccumRootName();
    const uint32_t evaluatorCount = m_pkOwner->GetEvaluatorCount();

    // Sizing pass.
    uint32_t counts[SP_NUM_SEGMENT_TYPES] = {};
    // Distinct bases in the order found. The copy of bases[b] is basisCopies[b], and the set-up
    // pass relies on that shared index.
    const KyBSplineBasisData* bases[kMaxBases] = {};
    // One more than the owner's count, held to the array's length: a count of 3 allows 4 bases, a
    // count of 16 allows 17.
    uint32_t basisCapacity = m_pkOwner->GetLargestUniqueBasisCount() + 1;
    if (basisCapacity > kMaxBases) basisCapacity = kMaxBases;
    uint32_t basisCount = 0;
    for (uint32_t e = 0; e < evaluatorCount; ++e) {
        const KyEvaluator* evaluator = m_pkOwner->GetEvaluatorAt(e);
        if (evaluator == nullptr) continue;
        const bool accum = evaluator->IsTransformEvaluator() && accumRoot.Exists() && accumRoot.GetLength() != 0 &&
                           evaluator->GetIDTag().GetAVObjectName() == accumRoot;
        // The first transform evaluator with the root's name wins. A later one with the same name
        // is handled as an ordinary evaluator.
        if (accum && m_pkAccumEvaluator == nullptr) m_pkAccumEvaluator = evaluator;
        const bool force = accum && m_pkAccumEvaluator == evaluator;
        // Channels of one evaluator that share fill data use a single piece, so it is counted
        // once. Three channels of 20 bytes add 32 bytes when shared and 96 when not.
        bool sharedCounted = false;
        for (uint32_t c = 0; c < evaluator->GetMaxEvalChannels(); ++c) {
            if (KyPoseBinding::GetDataType(*evaluator, c) == KyPoseBuffer::PB_INVALID) continue;
            uint32_t fillSize = 0;
            bool shared = false;
            SegmentType type = SP_FILL_DATA;
            KyBSplineBasisData* basis = nullptr;
            // The force argument can change the answer, so the set-up pass passes the same value
            // for the same evaluator. Types below the first colour type are not segment records
            // and are turned away.
            if (!evaluator->GetChannelScratchPadInfo(c, force, palette, fillSize, shared, type,
                                                     basis) ||
                type < SP_COLOR_LINEAR || type >= SP_NUM_SEGMENT_TYPES) {
                continue;
            }
            if (!(shared && sharedCounted) && fillSize != 0) counts[SP_FILL_DATA] += Aligned(fillSize);
            if (shared) sharedCounted = true;
            ++counts[SP_SEGMENT_HEADER];
            ++counts[type];
            if (basis != nullptr) {
                bool seen = false;
                for (uint32_t b = 0; b < basisCount; ++b) seen = seen || bases[b] == basis;
                // A basis beyond the capacity is not recorded, and its channels are then set up
                // with a null copy.
                if (!seen && basisCount < basisCapacity) bases[basisCount++] = basis;
            }
        }
    }
    counts[SP_BSPLINE_BASIS] = basisCount;

    // Layout: the block is kept while large enough.
    uint32_t needed = BlockSize(counts);
    // Reserving the owner's largest size up front means that a small set-up followed by a larger
    // one does not have to allocate again.
    if (needed < m_pkOwner->GetLargestScratchPadSize()) needed = m_pkOwner->GetLargestScratchPadSize();
    // A clip of posed values only needs no block at all.
    if (m_uiBlockCapacity < needed) {
        // Nothing is carried over from the old block: Shutdown() has already destroyed its records
        // and both passes rebuild everything.
        tov::AlignedFree(m_pucBlock);
        m_pucBlock = static_cast<uint8_t*>(tov::AlignedMalloc(needed, kAlign));
        // A capacity of zero after a failed allocation makes the next Init() try again.
        m_uiBlockCapacity = m_pucBlock != nullptr ? needed : 0;
        if (m_pucBlock == nullptr) {
            // The counts are still zero here, so the walks do nothing; clearing the evaluator also
            // keeps Update() from accumulating without headers.
            m_pkAccumEvaluator = nullptr;
            return;
        }
    }
    uint32_t offset = 0;
    for (uint32_t t = 0; t < SP_NUM_SEGMENT_TYPES; ++t) {
        const uint32_t bytes = counts[t] * RecordSize(static_cast<SegmentType>(t));
        // An empty type gets a null array, which RecordType() skips.
        m_apvArrays[t] = counts[t] != 0 ? m_pucBlock + offset : nullptr;
        offset += Aligned(bytes);
    }
    // Clears only the part in use. The segment records have no constructor call and start out as
    // these zero bytes.
    if (offset != 0) std::memset(m_pucBlock, 0, offset);
    auto* headers = static_cast<SegmentHeader*>(m_apvArrays[SP_SEGMENT_HEADER]);
    for (uint32_t i = 0; i < counts[SP_SEGMENT_HEADER]; ++i) ::new (&headers[i]) SegmentHeader();
    m_ausCounts[SP_SEGMENT_HEADER] = static_cast<uint16_t>(counts[SP_SEGMENT_HEADER]);
    auto* basisCopies = static_cast<KyBSplineBasisData*>(m_apvArrays[SP_BSPLINE_BASIS]);
    for (uint32_t b = 0; b < basisCount; ++b) {
        ::new (&basisCopies[b]) KyBSplineBasisData();
        basisCopies[b].IncRefCount();  // never freed through its count
        basisCopies[b].SetBasis(bases[b]->GetBasis());
    }
    m_ausCounts[SP_BSPLINE_BASIS] = static_cast<uint16_t>(basisCount);

    // Setup pass.
    uint32_t nextHeader = 0;
    uint8_t* nextFill = static_cast<uint8_t*>(m_apvArrays[SP_FILL_DATA]);
    // Records handed out so far per type, which is also the index of the next free one.
    uint32_t used[SP_NUM_SEGMENT_TYPES] = {};
    KyControllerSequence* sequence = m_pkOwner->GetSequence();
    for (uint32_t e = 0; e < evaluatorCount; ++e) {
        KyEvaluator* evaluator = m_pkOwner->GetEvaluatorAt(e);
        if (evaluator == nullptr) continue;
        const KyPoseBinding::BindingEntry* entry = binding->GetEntry(evaluator->GetIDTag());
        // An evaluator the binding does not know keeps its sized room unused; the final counts
        // leave it out.
        if (entry == nullptr) continue;
        const bool accum = evaluator == m_pkAccumEvaluator;
        // The accumulation root has to be evaluated again even when the manager time is unchanged.
        // UpdateAccumulation() overwrites channel 0 with the accumulated value and reads that same
        // channel as its input, so a skipped evaluation would feed the result back in.
        const bool alwaysUpdate = accum || evaluator->AlwaysUpdate();
        void* sharedFill = nullptr;
        for (uint32_t c = 0; c < evaluator->GetMaxEvalChannels(); ++c) {
            const uint16_t dataType = KyPoseBinding::GetDataType(*evaluator, c);
            if (dataType == KyPoseBuffer::PB_INVALID) continue;
            const KyPoseBufferHandle handle = entry->GetHandle(dataType);
            if (!handle.IsValid()) continue;
            // Set even for a channel without scratch data, because its fixed value may be all it
            // ever has.
            poseBuffer->SetValid(handle, true);
            // A posed value does not change with time, so it is written once here rather than at
            // each update. Evaluators that always update are left to the update path.
            const bool posed = !alwaysUpdate && (evaluator->IsEvalChannelPosed(c) ||
                                                 evaluator->IsReferencedEvaluator());
            uint32_t fillSize = 0;
            bool shared = false;
            SegmentType type = SP_FILL_DATA;
            KyBSplineBasisData* basis = nullptr;
            // The last two tests keep the hand-out inside the sized arrays even if an evaluator
            // answers differently from the sizing pass.
            const bool hasScratch =
                evaluator->GetChannelScratchPadInfo(c, accum, palette, fillSize, shared, type, basis) &&
                type >= SP_COLOR_LINEAR && type < SP_NUM_SEGMENT_TYPES &&
                nextHeader < counts[SP_SEGMENT_HEADER] && used[type] < counts[type];
            SegmentHeader* header = hasScratch ? &headers[nextHeader] : nullptr;
            if (dataType == KyPoseBuffer::PB_REFERENCED) {
                auto* item = static_cast<KyPoseBuffer::ReferencedItem*>(poseBuffer->GetValue(handle));
                if (item != nullptr) {
                    item->m_pkSequence = sequence;
                    item->m_pkEvaluator = evaluator;
                    // Null where the channel has no scratch data, which is how a reader of the
                    // item tells the two cases apart.
                    item->m_apkHeaders[c] = header;
                }
            } else if (posed) {
                void* item = poseBuffer->GetValue(handle);
                if (item != nullptr) evaluator->GetChannelPosedValue(c, item);
            }
            if (header == nullptr) continue;
            ++nextHeader;
            header->m_pkEvaluator = evaluator;
            // At -2, a referenced channel's header falls below any requested LOD of -1 or more, so
            // Update() neither refills nor evaluates it. Such channels are evaluated through the
            // item filled in above.
            header->m_sLOD = dataType == KyPoseBuffer::PB_REFERENCED ? int16_t{-2} : entry->m_sLOD;
            header->m_ucChannel = static_cast<uint8_t>(c);
            header->m_ucFlags = alwaysUpdate ? kFlagAlwaysUpdate : 0;
            bool initShared = true;
            // The first sharing channel takes the fill data and initialises it. Later ones get the
            // same pointer with initShared false, so that they do not initialise it a second time.
            if (shared && sharedFill != nullptr) {
                header->m_pvFillData = sharedFill;
                initShared = false;
            } else if (fillSize != 0) {
                header->m_pvFillData = nextFill;
                nextFill += Aligned(fillSize);
                if (shared) sharedFill = header->m_pvFillData;
            }
            // The third record of a type, for example, starts two record sizes into that type's
            // array.
            header->m_pvSegmentData =
                static_cast<uint8_t*>(m_apvArrays[type]) + used[type] * RecordSize(type);
            ++used[type];
            // Channels 0, 1 and 2 of the root are translation, rotation and scale;
            // ComputeLoopDelta() and UpdateAccumulation() depend on this order.
            if (accum && c < 3) m_apkAccumHeaders[c] = header;
            KyBSplineBasisData* copy = nullptr;
            for (uint32_t b = 0; b < basisCount && basis != nullptr; ++b)
                if (bases[b] == basis) copy = &basisCopies[b];
            evaluator->InitChannelScratchPadData(c, header, copy, initShared, palette, handle);
        }
    }
    // Records that did not get a channel stay out of the walks.
    for (uint32_t t = SP_COLOR_LINEAR; t < SP_NUM_SEGMENT_TYPES; ++t)
        m_ausCounts[t] = static_cast<uint16_t>(used[t]);
    m_ausCounts[SP_SEGMENT_HEADER] = static_cast<uint16_t>(nextHeader);
    // These headers were constructed but never handed out. Shutdown() will walk only the lowered
    // count, so they are destroyed here.
    for (uint32_t i = nextHeader; i < counts[SP_SEGMENT_HEADER]; ++i) headers[i].~SegmentHeader();
    // The byte count can exceed 16 bits, so the stored figure stops at 65535: 70000 bytes are
    // recorded as 65535, while the array keeps its full size.
    m_ausCounts[SP_FILL_DATA] = static_cast<uint16_t>(counts[SP_FILL_DATA] < 0xFFFF ? counts[SP_FILL_DATA] : 0xFFFF);

    // Comes last because it evaluates the root through headers that must be fully set up.
    if (m_pkAccumEvaluator != nullptr) ComputeLoopDelta(*poseBuffer);
}

// Finds the motion that carries the root from its pose at time 0 to its pose at the end of the
// clip. UpdateAccumulation() adds it to the reference each time the clip wraps. Without rotation,
// a root going from x = 1 to x = 5 gives a translation of 4, and a scale going from 2 to 3 gives
// 1.5.
void KyScratchPad::ComputeLoopDelta(KyPoseBuffer& poseBuffer) {
    poseBuffer.ValidateAccumulationPairs();
    RootRead start;
    RootRead end;
    bool valid[3] = {false, false, false};
    const float duration = m_pkOwner->GetDuration();
    void* startValues[3] = {&start.translate, &start.rotate, &start.scale};
    void* endValues[3] = {&end.translate, &end.rotate, &end.scale};
    for (uint32_t c = 0; c < 3; ++c) {
        SegmentHeader* header = m_apkAccumHeaders[c];
        if (header == nullptr) continue;
        // Time 0 is read after the end of the clip, so whatever the header keeps from its last
        // read belongs to the start, where playback normally begins. If the first read fails, the
        // second is not made.
        valid[c] = m_pkAccumEvaluator->UpdateChannel(duration, c, header, endValues[c]) &&
                   m_pkAccumEvaluator->UpdateChannel(0.0f, c, header, startValues[c]);
    }
    // A part the root does not animate (or cannot invert) moves nothing.
    if (!valid[0] || start.translate.x == KyQuatTransform::kInvalid ||
        end.translate.x == KyQuatTransform::kInvalid) {
        start.translate = end.translate = KyPoint3();
    }
    if (!valid[1] || start.rotate.x == KyQuatTransform::kInvalid ||
        end.rotate.x == KyQuatTransform::kInvalid) {
        start.rotate = end.rotate = Identity();
    }
    // A start scale of zero is treated as not animated, since the delta divides by it.
    if (!valid[2] || start.scale == KyQuatTransform::kInvalid ||
        end.scale == KyQuatTransform::kInvalid || start.scale == 0.0f) {
        start.scale = end.scale = 1.0f;
    }
    const KyMatrix3 endRotation = KyRotationFromQuaternion(end.rotate);
    const KyMatrix3 startInverse = KyRotationFromQuaternion(start.rotate.Conjugate());
    // The start translation is negated, turned back by the start rotation and then turned by the
    // end rotation. Adding the end translation gives the offset that maps the start pose onto the
    // end pose.
    const KyPoint3 carried = endRotation * (startInverse * (start.translate * -1.0f));
    tov::Quaternion rotate = end.rotate * start.rotate.Conjugate();
    // Keeps rounding in the product from building up when the delta is combined loop after loop.
    rotate.Normalize();
    m_kLoopDelta = KyQuatTransform(KyAdd(end.translate, carried), rotate, end.scale / start.scale);
}

// Runs in one of two ways. With the manager time and LOD of the last call, the buffer still holds
// good values and just the always-update channels are evaluated. Otherwise each window the time
// has left is refilled first and then all records are evaluated in bulk. Accumulation follows in
// both cases, because it needs a fresh channel 0.
void KyScratchPad::Update(float managerTime, float sequenceTime, int16_t lod,
                          KyPoseBuffer* poseBuffer) {
    if (poseBuffer == nullptr) return;
    SegmentHeader* headers = GetHeaders();
    const uint32_t headerCount = m_ausCounts[SP_SEGMENT_HEADER];
    // An exact comparison is enough, since it only asks whether the same number was passed in
    // again.
    if (managerTime == m_fLastUpdateTime && lod == m_sLastLOD) {
        // Once the pose has been applied at this time, the call ends before accumulation and
        // leaves the stored root step alone.
        if (m_pkOwner != nullptr && m_pkOwner->HasPoseBeenApplied(managerTime)) return;
        for (uint32_t i = 0; i < headerCount; ++i) {
            SegmentHeader& header = headers[i];
            // A channel takes part when its LOD is not below the requested one: at LOD 2, a header
            // with LOD 1 is skipped and one with LOD 3 is evaluated.
            if (header.m_sLOD < lod || (header.m_ucFlags & kFlagAlwaysUpdate) == 0) continue;
            void* item = HeaderItem(header, *poseBuffer);
            // HeaderItem() returns null for a header without an evaluator, so the call needs no
            // test of its own.
            if (item != nullptr)
                header.m_pkEvaluator->UpdateChannel(sequenceTime, header.m_ucChannel, &header, item);
        }
    } else {
        for (uint32_t i = 0; i < headerCount; ++i) {
            SegmentHeader& header = headers[i];
            if (header.m_sLOD < lod) continue;
            // The window includes both ends unless the flag says otherwise. With a window from 1
            // to 2, time 2 keeps the segment, but is refilled if the flag is set; time 2.1 or 0.9
            // is always outside.
            const bool left = sequenceTime > header.m_fWindowEnd ||
                              (sequenceTime == header.m_fWindowEnd &&
                               (header.m_ucFlags & kFlagRefillAtWindowEnd) != 0) ||
                              sequenceTime < header.m_fWindowStart;
            // A header without a fill function keeps the segment it was set up with.
            if (left && header.m_pfnFill != nullptr) header.m_pfnFill(sequenceTime, &header);
        }
        EvaluateSegments(sequenceTime, lod, *poseBuffer);
    }
    // Must run before the manager time is stored below: it compares the two to learn whether this
    // is a further update within one frame.
    if (m_pkAccumEvaluator != nullptr) UpdateAccumulation(managerTime, sequenceTime, lod, *poseBuffer);
    m_sLastLOD = lod;
    m_fLastUpdateTime = managerTime;
}

// The header does not store its record's type, so it is found by seeing which array the address
// lies in. The ranges use the final counts, so during the set-up pass of Init(), while those are
// still zero, no record is recognised.
KyScratchPad::SegmentType KyScratchPad::RecordType(const void* record) const {
    const auto* bytes = static_cast<const uint8_t*>(record);
    for (uint32_t t = SP_COLOR_LINEAR; t < SP_NUM_SEGMENT_TYPES; ++t) {
        const auto* start = static_cast<const uint8_t*>(m_apvArrays[t]);
        if (start == nullptr) continue;
        const uint32_t bytesOfArray = m_ausCounts[t] * RecordSize(static_cast<SegmentType>(t));
        if (bytes >= start && bytes < start + bytesOfArray) return static_cast<SegmentType>(t);
    }
    // Not a segment type, so OutputGroup() answers kNoGroup and HeaderItem() gives null.
    return SP_FILL_DATA;
}

void* KyScratchPad::HeaderItem(const SegmentHeader& header, KyPoseBuffer& poseBuffer) const {
    if (header.m_pvSegmentData == nullptr || header.m_pkEvaluator == nullptr) return nullptr;
    const uint32_t group = OutputGroup(RecordType(header.m_pvSegmentData));
    if (group == kNoGroup) return nullptr;
    // This cast needs the SegmentHead to be the first member of every record type.
    const uint16_t index = static_cast<const SegmentHead*>(header.m_pvSegmentData)->m_usOutputIndex;
    // The index counts within the group, not across the whole buffer, and is checked against the
    // group's present size.
    if (index >= poseBuffer.GetCount(group)) return nullptr;
    return static_cast<uint8_t*>(poseBuffer.GetItems(group)) + index * KyPoseBuffer::ItemSize(group);
}

namespace {

// The records of one kind with their items: calls `evaluate(record, item)`
// for every record with a LOD not below `lod` whose output is in the group.
template <typename Record, typename Item, typename Evaluate>
void WalkRecords(const void* array, uint16_t count, int16_t lod, KyPoseBuffer& poseBuffer,
                 uint32_t group, Evaluate evaluate) {
    // An array may be null only together with a count of zero, in which case the loop does not
    // run.
    const auto* records = static_cast<const Record*>(array);
    // Fetched anew for each walk, since growing the buffer may move its items.
    auto* items = static_cast<Item*>(poseBuffer.GetItems(group));
    const uint16_t itemCount = poseBuffer.GetCount(group);
    for (uint16_t i = 0; i < count; ++i) {
        const Record& record = records[i];
        if (record.m_kHead.m_sLOD < lod || record.m_kHead.m_usOutputIndex >= itemCount) continue;
        evaluate(record, items[record.m_kHead.m_usOutputIndex]);
    }
}

// Position within the segment, 0 at its start. A segment from 2 to 6 has an inverse duration of
// 0.25, so time 3 gives 0.25. An inverse duration of 0 gives 0 for any finite time, which holds
// the first value.
float Param(float time, float start, float inverseDuration) { return (time - start) * inverseDuration; }

// Horner form of a + bu + cu^2 + du^3. For 1, 2, 3, 4 at u = 0.5: 3 + 2 = 5, then 2 + 2.5 = 4.5,
// then 1 + 2.25 = 3.25. At u = 0 the result is exactly a.
float Cubic(float a, float b, float c, float d, float u) { return a + u * (b + u * (c + u * d)); }
KyPoint3 Cubic(const KyPoint3& a, const KyPoint3& b, const KyPoint3& c, const KyPoint3& d, float u) {
    return {Cubic(a.x, b.x, c.x, d.x, u), Cubic(a.y, b.y, c.y, d.y, u), Cubic(a.z, b.z, c.z, d.z, u)};
}

// These overloads let the one BSplineSum() template serve floats, points and quaternions.
float Weighted(float a, float w) { return a * w; }
float Plus(float a, float b) { return a + b; }
KyPoint3 Weighted(const KyPoint3& a, float w) { return a * w; }
KyPoint3 Plus(const KyPoint3& a, const KyPoint3& b) { return KyAdd(a, b); }
tov::Quaternion Weighted(const tov::Quaternion& a, float w) { return a * w; }
tov::Quaternion Plus(const tov::Quaternion& a, const tov::Quaternion& b) { return a + b; }

// w0 P0 + w1 P1 + w2 P2 + w3 P3 with the basis values of the current time.
template <typename T>
T BSplineSum(const KyBSplineBasisData* basisData, const T (&control)[4]) {
    // Without a basis there are no weights, so the first control value is held.
    if (basisData == nullptr) return control[0];
    // The weights are read as they stand and not computed here, so any refill for the current time
    // has to come before the evaluation.
    const float* w = basisData->GetBasis().m_afValues;
    return Plus(Plus(Weighted(control[0], w[0]), Weighted(control[1], w[1])),
                Plus(Weighted(control[2], w[2]), Weighted(control[3], w[3])));
}

KyColorA Scaled(const KyColorA& c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
KyColorA Sum(const KyColorA& a, const KyColorA& b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }

}  // namespace

// Writes the value of each record that takes part straight into its pose buffer item, one record
// type at a time. It changes nothing in the pad, so the segments must already cover the given
// time.
void KyScratchPad::EvaluateSegments(float time, int16_t lod, KyPoseBuffer& poseBuffer) const {
    // The binding may have gained channels since the last call. Growing comes first because the
    // items may move; the output indices still hold, as they count from the start of a group.
    poseBuffer.Grow(true, true);
    WalkRecords<ColorLinearSegment, KyColorA>(
        m_apvArrays[SP_COLOR_LINEAR], m_ausCounts[SP_COLOR_LINEAR], lod, poseBuffer, 0,
        [time](const ColorLinearSegment& r, KyColorA& out) {
            const float u = Param(time, r.m_fStartTime, r.m_fInvDeltaTime);
            // The tangent is the change over the whole segment, not per second: a red of 0.2 with
            // a tangent of 0.4 gives 0.4 at u = 0.5.
            out = Sum(r.m_kValue0, Scaled(r.m_kOutTangent, u));
        });
    WalkRecords<ColorBSplineSegment, KyColorA>(
        m_apvArrays[SP_COLOR_BSPLINE], m_ausCounts[SP_COLOR_BSPLINE], lod, poseBuffer, 0,
        [](const ColorBSplineSegment& r, KyColorA& out) {
            const float* w = r.m_pkBasisData != nullptr ? r.m_pkBasisData->GetBasis().m_afValues : nullptr;
            if (w == nullptr) { out = r.m_akControl[0]; return; }
            out = Sum(Sum(Scaled(r.m_akControl[0], w[0]), Scaled(r.m_akControl[1], w[1])),
                      Sum(Scaled(r.m_akControl[2], w[2]), Scaled(r.m_akControl[3], w[3])));
        });
    // A bool is held as a float and does not depend on the time: it keeps its value until a refill
    // replaces the record.
    WalkRecords<BoolSegment, float>(m_apvArrays[SP_BOOL], m_ausCounts[SP_BOOL], lod, poseBuffer, 1,
                                    [](const BoolSegment& r, float& out) { out = r.m_fValue0; });
    WalkRecords<FloatCubicSegment, float>(
        m_apvArrays[SP_FLOAT_CUBIC], m_ausCounts[SP_FLOAT_CUBIC], lod, poseBuffer, kFloatGroup,
        [time](const FloatCubicSegment& r, float& out) {
            const float u = Param(time, r.m_fStartTime, r.m_fInvDeltaTime);
            out = Cubic(r.m_fValue0, r.m_fOutTangent0, r.m_fA0, r.m_fB0, u);
        });
    WalkRecords<FloatBSplineSegment, float>(
        m_apvArrays[SP_FLOAT_BSPLINE], m_ausCounts[SP_FLOAT_BSPLINE], lod, poseBuffer, kFloatGroup,
        [](const FloatBSplineSegment& r, float& out) { out = BSplineSum(r.m_pkBasisData, r.m_afControl); });
    WalkRecords<Point3CubicSegment, KyPoint3>(
        m_apvArrays[SP_POINT3_CUBIC], m_ausCounts[SP_POINT3_CUBIC], lod, poseBuffer, kPoint3Group,
        [time](const Point3CubicSegment& r, KyPoint3& out) {
            const float u = Param(time, r.m_fStartTime, r.m_fInvDeltaTime);
            out = Cubic(r.m_kValue0, r.m_kOutTangent0, r.m_kA0, r.m_kB0, u);
        });
    WalkRecords<Point3BSplineSegment, KyPoint3>(
        m_apvArrays[SP_POINT3_BSPLINE], m_ausCounts[SP_POINT3_BSPLINE], lod, poseBuffer, kPoint3Group,
        [](const Point3BSplineSegment& r, KyPoint3& out) { out = BSplineSum(r.m_pkBasisData, r.m_akControl); });
    WalkRecords<RotationSlerpSegment, tov::Quaternion>(
        m_apvArrays[SP_ROTATION_SLERP], m_ausCounts[SP_ROTATION_SLERP], lod, poseBuffer, kRotationGroup,
        [time](const RotationSlerpSegment& r, tov::Quaternion& out) {
            const float u = Param(time, r.m_fStartTime, r.m_fInvDeltaTime);
            // At 0 the key is copied, so a held key comes back unchanged and the interpolation is
            // not run.
            out = u == 0.0f ? r.m_akQuat[0] : tov::Quaternion::Slerp(u, r.m_akQuat[0], r.m_akQuat[1]);
        });
    WalkRecords<RotationSquadSegment, tov::Quaternion>(
        m_apvArrays[SP_ROTATION_SQUAD], m_ausCounts[SP_ROTATION_SQUAD], lod, poseBuffer, kRotationGroup,
        [time](const RotationSquadSegment& r, tov::Quaternion& out) {
            const float u = Param(time, r.m_fStartTime, r.m_fInvDeltaTime);
            // Squad's blend is approximate even at 0: a held key (a lone
            // one, or before the first) must come back as it was.
            if (u == 0.0f) out = r.m_kQuat0;
            else tov::Quaternion::Squad(out, u, r.m_kQuat0, r.m_kOutQuat0, r.m_kInQuat1, r.m_kQuat1);
        });
    WalkRecords<RotationBSplineSegment, tov::Quaternion>(
        m_apvArrays[SP_ROTATION_BSPLINE], m_ausCounts[SP_ROTATION_BSPLINE], lod, poseBuffer, kRotationGroup,
        [](const RotationBSplineSegment& r, tov::Quaternion& out) {
            out = BSplineSum(r.m_pkBasisData, r.m_akControl);
            // A weighted sum of four unit quaternions is in general shorter than unit length, so
            // it has to be scaled back to be a rotation.
            out.FastNormalize();
        });
}

// Turns the root's raw value into motion that carries on across loops. Take a root moving in x
// from 1 to 5, without rotation: the first update sets the reference to -1, and at x = 4 the
// accumulated value is 3. After the wrap the reference is -1 + 4 = 3, so x = 2 gives 5 and a step
// of 2: one unit to the clip's end and one from its start.
void KyScratchPad::UpdateAccumulation(float managerTime, float sequenceTime, int16_t lod,
                                      KyPoseBuffer& poseBuffer) {
    static constexpr uint32_t kGroups[3] = {kPoint3Group, kRotationGroup, kFloatGroup};
    static constexpr uint16_t kTypes[3] = {KyPoseBuffer::PB_POINT3, KyPoseBuffer::PB_ROTATION,
                                           KyPoseBuffer::PB_FLOAT};
    bool part[3] = {false, false, false};
    for (uint32_t c = 0; c < 3; ++c) {
        const SegmentHeader* header = m_apkAccumHeaders[c];
        // A part needs two channels in its group, one for the accumulated value and one for the
        // step, as well as a header that takes part at this LOD.
        part[c] = header != nullptr && header->m_sLOD >= lod && poseBuffer.GetCount(kGroups[c]) >= 2 &&
                  poseBuffer.IsValid(KyPoseBufferHandle(kTypes[c], 0));
    }
    auto* translates = static_cast<KyPoint3*>(poseBuffer.GetItems(kPoint3Group));
    auto* rotates = static_cast<tov::Quaternion*>(poseBuffer.GetItems(kRotationGroup));
    auto* scales = static_cast<float*>(poseBuffer.GetItems(kFloatGroup));

    // 1. The current value; a part not taking part is neutral.
    const KyQuatTransform current(part[0] ? translates[0] : KyPoint3(),
                                  part[1] ? rotates[0] : Identity(), part[2] ? scales[0] : 1.0f);
    // 2. The first update since Init: the reference cancels the start.
    if (m_fLastAccumTime == -FLT_MAX) {
        KyQuatTransform inverse;
        current.InvertComponents(inverse);
        // Translations are rotated by hand before each combine, here and below, because the
        // combine works part by part. m_kReferenceRotation is the matrix form of the reference's
        // rotation and has to be renewed whenever that changes.
        m_kReferenceRotation = KyRotationFromQuaternion(inverse.m_kRotate);
        m_kReference = KyQuatTransform(m_kReferenceRotation * inverse.m_kTranslate, inverse.m_kRotate,
                                       inverse.m_fScale);
    }
    // 3. The clip wrapped: the reference moves on by one loop.
    if (m_fLastAccumTime > sequenceTime) {
        // Built with the reference rotation from before the wrap, so it must come ahead of the two
        // assignments below.
        const KyQuatTransform loop(m_kReferenceRotation * m_kLoopDelta.m_kTranslate, m_kLoopDelta.m_kRotate,
                                   m_kLoopDelta.m_fScale);
        m_kReference = KyQuatTransform::CombineComponents(m_kReference, loop);
        if (m_kReference.IsRotateValid())
            m_kReferenceRotation = KyRotationFromQuaternion(m_kReference.m_kRotate);
    }
    // 4. The accumulated value.
    const KyQuatTransform accumulated = KyQuatTransform::CombineComponents(
        m_kReference,
        KyQuatTransform(m_kReferenceRotation * current.m_kTranslate, current.m_kRotate, current.m_fScale));
    // 5. The first delta is zero.
    if (m_kLastValue.IsInvalid()) m_kLastValue = accumulated;
    // 6. The delta since the last value, in the last value's frame.
    KyQuatTransform lastInverse;
    m_kLastValue.InvertComponents(lastInverse);
    KyQuatTransform delta = KyQuatTransform::CombineComponents(lastInverse, accumulated);
    // Undoing the last rotation gives the step as the root itself sees it: after a quarter turn
    // about z that takes x to y, a move of 1 along y becomes a move of 1 along x.
    if (m_kLastValue.IsRotateValid() && delta.IsTranslateValid())
        delta.m_kTranslate = KyRotationFromQuaternion(m_kLastValue.m_kRotate.Conjugate()) * delta.m_kTranslate;
    // 7. Channel 0 the accumulated part, channel 1 the delta (added to within a frame).
    const bool sameFrame = managerTime == m_fLastUpdateTime;
    // A part that is absent or cannot be inverted leaves both of its channels untouched.
    if (part[0] && accumulated.IsTranslateValid() && delta.IsTranslateValid()) {
        translates[0] = accumulated.m_kTranslate;
        translates[1] = sameFrame ? KyAdd(translates[1], delta.m_kTranslate) : delta.m_kTranslate;
    }
    if (part[1] && accumulated.IsRotateValid() && delta.IsRotateValid()) {
        rotates[0] = accumulated.m_kRotate;
        // Rotations do not commute: the later step goes on the right, because it is expressed in
        // the frame the earlier one ended in.
        rotates[1] = sameFrame ? rotates[1] * delta.m_kRotate : delta.m_kRotate;
    }
    if (part[2] && accumulated.IsScaleValid() && delta.IsScaleValid()) {
        scales[0] = accumulated.m_fScale;
        // Scale steps are ratios, so they multiply: 1.5 followed by 2 gives 3.
        scales[1] = sameFrame ? scales[1] * delta.m_fScale : delta.m_fScale;
    }
    // 8.
    m_kLastValue = accumulated;
    // Read by the next call's wrap test, and from here on the update no longer counts as the
    // first.
    m_fLastAccumTime = sequenceTime;
}
