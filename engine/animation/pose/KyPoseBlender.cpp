// KyPoseBlender: weights per channel pattern, then the value pass.
#include "engine/animation/pose/KyPoseBlender.h"

#include <cmath>

// Merges several pose buffers into one in two passes over channels grouped by type. Blend gathers
// raw pointers into each input's buffer, then walks the channels and leaves a share in each valid
// flag word, calling ComputeWeights for a validity pattern it has not met and copying a stored row
// for one it has. BlendValues then reads those words and fills the result buffer. The passes
// communicate through the flag words and the item list, so the weights must be finished and idle
// items dropped before values are formed. Inputs must arrive ranked, additive ones first, then by
// falling priority.
KY_IMPLEMENT_RTTI(KyPoseBlender, KyObject)

namespace {

constexpr uint32_t kBlendTypeCount = KyPoseBinding::kTypeCount;
// The position in this table is the type index used for counts, starts and item groups, so it must
// follow the binding's group order. Otherwise BlendValues would write one group and mark a channel
// of another as valid.
constexpr uint16_t kBlendTypes[kBlendTypeCount] = {KyPoseBuffer::PB_COLOR,   KyPoseBuffer::PB_BOOL,
                                         KyPoseBuffer::PB_FLOAT,   KyPoseBuffer::PB_POINT3,
                                         KyPoseBuffer::PB_ROTATION, KyPoseBuffer::PB_REFERENCED};

// Bit 31 alone means taking part. Bits 31 and 30 together mean valid but left out, and a word of 0
// fails as well.
bool TakesPart(uint32_t word) { return (word & KyPoseBlender::kExcluded) == KyPoseBlender::kValid; }
float WeightOf(uint32_t word) {
    return static_cast<float>(word & KyPoseBlender::kWeightMask) * (1.0f / 16777216.0f);
}
// trunc(x · 2^24) for x in [0, 1]; larger weights count as 1.
uint32_t Fixed(float x) {
    // The negated test also catches NaN, which must not reach the integer conversion. As an
    // example of the normal case, 0.25 becomes 4194304.
    if (!(x > 0.0f)) return 0;
    if (x >= 1.0f) return KyPoseBlender::kOne;
    return static_cast<uint32_t>(x * 16777216.0f);
}

}  // namespace

KyPoseBlender::KyPoseBlender(KyPoseBinding* binding) { Init(binding); }

KyPoseBlender::~KyPoseBlender() { Shutdown(); }

void KyPoseBlender::Init(KyPoseBinding* binding) {
    m_spBinding = binding;
    m_spResult = binding != nullptr ? new KyPoseBuffer(binding) : nullptr;
    // A binding without channels gets no table here; Blend builds it once the binding has more
    // channels than the table.
    if (binding != nullptr && binding->GetChannelCount() != 0) RebuildLODTable();
}

void KyPoseBlender::Shutdown() {
    m_items.clear();
    m_items.shrink_to_fit();
    m_lods.clear();
    m_rows.clear();
    m_uiItemCount = 0;
    m_uiPatternCount = 0;
    m_spResult = nullptr;
    m_spBinding = nullptr;
}

// Flattens the path from channel to entry to LOD into one array, so the weight pass needs a single
// lookup per channel. The table is refilled whole because growth in one type group shifts the
// channel positions of the groups behind it.
void KyPoseBlender::RebuildLODTable() {
    const uint16_t count = m_spBinding->GetChannelCount();
    m_lods.resize(count);
    const uint16_t* channels = m_spBinding->GetChannelList();
    const KyPoseBinding::BindingEntry* entries = m_spBinding->GetEntries();
    for (uint16_t c = 0; c < count; ++c) {
        const uint16_t entry = channels != nullptr ? channels[c] : 0xFFFF;
        // A channel without an entry carries 0xFFFF, fails this test and gets LOD 0, so a
        // requested LOD above 0 drops it.
        m_lods[c] = entry < m_spBinding->GetEntryCount() ? entries[entry].m_sLOD : int16_t{0};
    }
}

bool KyPoseBlender::Blend(const Input* inputs, uint32_t count, int16_t lod, KyPoseBuffer*& pose,
                          KyControllerSequence*& single) {
    pose = nullptr;
    single = nullptr;
    if (m_spBinding == nullptr || m_spResult == nullptr || inputs == nullptr) return false;
    const uint32_t n = count < kMaxSequences ? count : kMaxSequences;
    // The rows are packed with a stride of n, which can differ from call to call. Stored rows
    // therefore mean something only within one call, and the pattern count restarts at 0 below.
    if (m_rows.size() < size_t{kMaxPatterns} * n) m_rows.resize(size_t{kMaxPatterns} * n);
    if (m_items.size() < n) m_items.resize(n);
    if (m_lods.size() < m_spBinding->GetChannelCount()) RebuildLODTable();
    m_uiItemCount = n;
    for (uint32_t i = 0; i < n; ++i) {
        Item& item = m_items[i];
        item.m_kInput = inputs[i];
        const KyPoseBuffer* buffer = inputs[i].m_pkPoseBuffer;
        uint32_t* flags = buffer != nullptr ? buffer->GetFlags() : nullptr;
        for (uint32_t t = 0; t < kBlendTypeCount; ++t) {
            // An input without a buffer or flags gets counts of 0, so the later index tests reject
            // it before its null pointers are used.
            item.m_ausCounts[t] = flags != nullptr ? buffer->GetCount(t) : 0;
            item.m_apuiFlags[t] = flags != nullptr ? flags + buffer->GetStart(t) : nullptr;
            item.m_apucItems[t] = flags != nullptr ? static_cast<uint8_t*>(buffer->GetItems(t)) : nullptr;
        }
        item.m_bContributes = false;
        // Additive is defined by having a snapshot, which is why BlendValues can dereference the
        // snapshot of an additive item without a null test.
        item.m_bAdditive = inputs[i].m_pkSnapshot != nullptr;
    }
    m_uiPatternCount = 0;

    // Weights, channel by channel in the binding's order. Each type's words
    // are reached through local arrays, and the items that take part are
    // gathered in a mask until the end: stores into the words must not make
    // every item's fields be read again.
    uint32_t channel = 0;
    uint32_t contributes = 0;  // bit i: item i takes part in some channel
    for (uint32_t t = 0; t < kBlendTypeCount; ++t) {
        uint32_t* words[kMaxSequences];
        uint32_t counts[kMaxSequences];
        for (uint32_t i = 0; i < n; ++i) {
            words[i] = m_items[i].m_apuiFlags[t];
            counts[i] = m_items[i].m_ausCounts[t];
        }
        const uint32_t channels = m_spBinding->GetCount(t);
        for (uint32_t k = 0; k < channels; ++k, ++channel) {
            const int16_t channelLOD = channel < m_lods.size() ? m_lods[channel] : int16_t{0};
            // With a requested LOD of 2, a channel of LOD 1 is dropped. Its words become
            // kExcluded, which keeps the valid bit, so a later call with a lower LOD considers
            // them again.
            const bool dropped = lod > channelLOD;
            // The first ranked item takes the highest of the n bits: with n = 3, item 0 is bit 2
            // and item 2 is bit 0. Lower-ranked items thus form the low end, which ComputeWeights
            // can cut off with one mask.
            uint32_t mask = 0;
            for (uint32_t i = 0; i < n; ++i) {
                if (k >= counts[i] || (words[i][k] & kValid) == 0) continue;
                if (dropped)
                    words[i][k] = kExcluded;
                else mask |= 1u << (n - 1 - i);
            }
            if (dropped || mask == 0) continue;
            bool hit = false;
            const uint32_t patterns = m_uiPatternCount;
            for (uint32_t p = 0; p < patterns && !hit; ++p) {
                // Items ranked behind a pattern's cut-off got no weight whatever their validity,
                // so they are masked out before comparing. Channels that differ only in such items
                // share one row.
                if ((m_auiConsidered[p] & mask) != m_auiContributors[p]) continue;
                hit = true;
                const uint32_t* row = &m_rows[size_t{p} * n];
                for (uint32_t i = 0; i < n; ++i) {
                    if (k >= counts[i] || (words[i][k] & kValid) == 0) continue;
                    words[i][k] = row[i];
                    if (TakesPart(row[i])) contributes |= 1u << i;
                }
            }
            if (!hit) ComputeWeights(t, k, mask);
        }
    }
    // ComputeWeights sets the flag itself for channels it handles; this adds the items that took
    // part through a stored row.
    for (uint32_t i = 0; i < n; ++i)
        if ((contributes & (1u << i)) != 0) m_items[i].m_bContributes = true;

    // The contributors move to the front (additive ones first, as ranked).
    uint32_t kept = 0;
    uint32_t additive = 0;
    // Compaction has to wait until all weights are written, because the mask bits and row columns
    // are tied to the original positions. An item only ever moves forward, onto a slot already
    // handled, and the order is kept.
    for (uint32_t i = 0; i < n; ++i) {
        if (!m_items[i].m_bContributes) continue;
        if (m_items[i].m_bAdditive) ++additive;
        if (kept != i) m_items[kept] = m_items[i];
        ++kept;
    }
    m_uiItemCount = kept;
    if (kept == 0 || kept == additive) return false;
    // The single contributor cannot be additive here, since that case has just returned. Its
    // buffer is handed out directly, and the value pass and the result buffer are left untouched.
    if (kept == 1) {
        pose = m_items[0].m_kInput.m_pkPoseBuffer;
        single = m_items[0].m_kInput.m_pkSequence;
        return true;
    }
    BlendValues();
    pose = m_spResult;
    return true;
}

// Shares one channel among the items valid on it. The first loop sorts them into a top and a
// second priority level, the next step derives a scale for each level, and the last loop turns the
// shares into fixed point. The outcome is stored as a pattern row for Blend to reuse.
void KyPoseBlender::ComputeWeights(uint32_t t, uint32_t k, uint32_t mask) {
    const uint32_t n = m_uiItemCount;
    bool haveTop = false;
    bool haveSecond = false;
    int32_t topPriority = 0;
    int32_t secondPriority = 0;
    float ease = 1.0f;
    float topSum = 0.0f;
    float secondSum = 0.0f;
    uint32_t topCount = 0;
    uint32_t secondCount = 0;
    uint32_t stoppedAt = n;
    uint8_t level[kMaxSequences] = {};  // 1 top, 2 second
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t* word = Word(m_items[i], t, k);
        if (word == nullptr || (*word & kValid) == 0) continue;
        // Resetting the word removes weight and exclusion bits left by an earlier blend. A bare
        // kValid then marks an item whose share is still to be decided, which the later loops test
        // for.
        const Input& input = m_items[i].m_kInput;
        *word = kValid;
        if (m_items[i].m_bAdditive) continue;
        if (!haveTop) {
            haveTop = true;
            topPriority = input.m_iPriority;
            // The ease of the first top item alone splits the channel between the two levels;
            // other top items add only their weight.
            ease = input.m_fEaseSpinner;
            topSum = input.m_fWeight;
            topCount = 1;
            level[i] = 1;
        } else if (input.m_iPriority == topPriority) {
            topSum += input.m_fWeight;
            ++topCount;
            level[i] = 1;
        } else if (ease < 1.0f && (!haveSecond || input.m_iPriority >= secondPriority)) {
            // A second level is opened only while the top level is still easing, with ease below
            // 1. Because the items are ranked, the priority test lets in just those equal to the
            // first one found.
            if (!haveSecond) secondPriority = input.m_iPriority;
            haveSecond = true;
            secondSum += input.m_fWeight;
            ++secondCount;
            level[i] = 2;
        } else {
            // Excluded, and so is everything ranked after it.
            for (uint32_t j = i; j < n; ++j) {
                uint32_t* later = Word(m_items[j], t, k);
                if (later != nullptr && (*later & kValid) != 0) *later = kExcluded;
            }
            stoppedAt = i;
            break;
        }
    }
    // Example: top weights 0.6 and 0.2 with ease 0.75, second weight 0.5. The top scale is 0.75 /
    // 0.8 = 0.9375, giving 0.5625 and 0.1875; the second scale is 0.25 / 0.5 = 0.5, giving 0.25. A
    // level whose weights sum to 0 splits its part evenly, and without a second level the top gets
    // everything.
    float secondScale = 0.0f;
    if (secondSum > 0.0f) secondScale = (1.0f - ease) / secondSum;
    else if (haveSecond) secondScale = (1.0f - ease) / static_cast<float>(secondCount);
    else ease = 1.0f;
    float topScale = 0.0f;
    if (topSum > 0.0f) topScale = ease / topSum;
    else if (topCount > 0) topScale = ease / static_cast<float>(topCount);

    // The last undecided item is found first, because it receives the remainder instead of its own
    // rounded share. Three equal weights become 5592405, 5592405 and 5592406, which add up to
    // exactly kOne, where truncation alone would lose a unit.
    uint32_t last = n;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t* word = Word(m_items[i], t, k);
        if (word != nullptr && *word == kValid) last = i;
    }
    uint32_t remaining = kOne;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t* word = Word(m_items[i], t, k);
        if (word == nullptr || *word != kValid) continue;
        Item& item = m_items[i];
        uint32_t value = 0;
        if (i == last) {
            value = remaining;
        } else if (item.m_bAdditive) {
            value = Fixed(item.m_kInput.m_fWeight);
        } else {
            const float sum = level[i] == 2 ? secondSum : topSum;
            const float scale = level[i] == 2 ? secondScale : topScale;
            // With a zero sum the scale is already the even share, so multiplying by the zero
            // weight would wipe it out.
            value = Fixed(sum != 0.0f ? item.m_kInput.m_fWeight * scale : scale);
            // The clamp keeps the unsigned remainder from wrapping below 0 when rounding pushes
            // the shares slightly over 1.
            if (value > remaining) value = remaining;
        }
        *word = value == 0 ? kExcluded : (value | kValid);
        if (value != 0) item.m_bContributes = true;
        // Additive weights come on top of the normalised ones and do not use up the remainder.
        if (!item.m_bAdditive) remaining -= value;
    }

    // When all 16 rows are taken, further patterns are simply computed again for each channel; the
    // weights are the same, only the reuse is lost.
    if (m_uiPatternCount < kMaxPatterns) {
        const uint32_t p = m_uiPatternCount++;
        uint32_t considered = ~0u;
        if (stoppedAt < n) {
            const uint32_t bit = 1u << (n - 1 - stoppedAt);
            // Clears the bit of the item that stopped the loop and all bits below it. With n = 4
            // and a stop at item 2, bit is 2 and the mask becomes ~3, which leaves items 0 and 1.
            considered = ~(2u * bit - 1u);
        }
        m_auiConsidered[p] = considered;
        m_auiContributors[p] = considered & mask;
        uint32_t* row = &m_rows[size_t{p} * n];
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t* word = Word(m_items[i], t, k);
            const bool inMask = (considered & (1u << (n - 1 - i))) != 0;
            row[i] = inMask && word != nullptr ? *word : kExcluded;
        }
    }
}

namespace {

KyColorA AddWeighted(const KyColorA& a, const KyColorA& b, float w) {
    return {a.r + b.r * w, a.g + b.g * w, a.b + b.b * w, a.a + b.a * w};
}
KyColorA Difference(const KyColorA& a, const KyColorA& b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
float AddWeighted(float a, float b, float w) { return a + b * w; }
float Difference(float a, float b) { return a - b; }
KyPoint3 AddWeighted(const KyPoint3& a, const KyPoint3& b, float w) { return KyAdd(a, b * w); }
KyPoint3 Difference(const KyPoint3& a, const KyPoint3& b) { return KySubtract(a, b); }
// Adds w times q to the running rotation sum, turned into the sum's
// hemisphere; the sum is kept in plain floats so the compiler keeps it in
// registers across the items.
inline void AddInHemisphere(float& sw, float& sx, float& sy, float& sz, const tov::Quaternion& q,
                            float w) {
    // q and -q are the same rotation, but added with opposite signs they would cancel. For a sum
    // of (1, 0, 0, 0) and q = (-1, 0, 0, 0) at weight 0.5, the dot product is negative and 0.5 is
    // added to sw. The first item meets a zero sum and keeps its sign.
    const float sign = q.w * sw + q.x * sx + q.y * sy + q.z * sz < 0.0f ? -w : w;
    sw += q.w * sign;
    sx += q.x * sign;
    sy += q.y * sign;
    sz += q.z * sign;
}

}  // namespace

void KyPoseBlender::BlendValues() {
    KyPoseBuffer& result = *m_spResult;
    // A buffer that has grown comes back with cleared flags; otherwise they are cleared here.
    // Growth also moves the storage, so the item pointers are fetched only afterwards.
    if (!result.Grow(false, false)) result.InvalidateAll();
    const uint32_t n = m_uiItemCount;

    // Colour, bool, float and point3: weighted sums, additive items adding
    // their difference from the snapshot.
    auto sumType = [&](auto zero, uint32_t t) {
        using Value = decltype(zero);
        auto* out = static_cast<Value*>(result.GetItems(t));
        for (uint32_t k = 0; k < result.GetCount(t); ++k) {
            Value sum = zero;
            bool any = false;
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t* word = Word(m_items[i], t, k);
                if (word == nullptr || !TakesPart(*word)) continue;
                const Item& item = m_items[i];
                const float w = WeightOf(*word);
                const Value* value = ValueOf<Value>(item, t, k);
                if (item.m_bAdditive) {
                    const KyPoseBufferHandle handle(kBlendTypes[t], static_cast<uint16_t>(k));
                    const KyPoseBuffer* snapshot = item.m_kInput.m_pkSnapshot;
                    const auto* reference =
                        k < snapshot->GetCount(t) ? static_cast<const Value*>(snapshot->GetValue(handle)) : nullptr;
                    sum = AddWeighted(sum, reference != nullptr ? Difference(*value, *reference) : *value, w);
                } else {
                    sum = AddWeighted(sum, *value, w);
                    any = true;
                }
            }
            // Additive items alone do not make a channel valid, as there is no base pose for them
            // to modify.
            if (!any) continue;
            const KyPoseBufferHandle handle(kBlendTypes[t], static_cast<uint16_t>(k));
            result.SetValid(handle, true);
            out[k] = sum;
        }
    };
    sumType(KyColorA{}, 0);
    // Bool channels are summed as floats, so 1 at weight 0.25 and 0 at weight 0.75 give 0.25.
    sumType(0.0f, 1);
    sumType(0.0f, 2);
    sumType(KyPoint3{}, 3);

    // Rotations: aligned weighted sum, additive differences multiplied on.
    // The sum is kept in plain floats: this loop runs for every channel of
    // every blend.
    auto* rotations = static_cast<tov::Quaternion*>(result.GetItems(4));
    bool anyAdditive = false;
    for (uint32_t i = 0; i < n; ++i) anyAdditive = anyAdditive || m_items[i].m_bAdditive;
    if (!anyAdditive) {
        // No additive item (the common case): each item's rotation words and
        // values are walked through plain arrays, channel by channel.
        const uint32_t* flags[kMaxSequences];
        const tov::Quaternion* values[kMaxSequences];
        uint32_t counts[kMaxSequences];
        for (uint32_t i = 0; i < n; ++i) {
            flags[i] = m_items[i].m_apuiFlags[4];
            values[i] = reinterpret_cast<const tov::Quaternion*>(m_items[i].m_apucItems[4]);
            counts[i] = m_items[i].m_ausCounts[4];
        }
        for (uint32_t k = 0; k < result.GetCount(4); ++k) {
            float sw = 0.0f, sx = 0.0f, sy = 0.0f, sz = 0.0f;
            bool any = false;
            for (uint32_t i = 0; i < n; ++i) {
                if (k >= counts[i] || !TakesPart(flags[i][k])) continue;
                const float w = WeightOf(flags[i][k]);
                const tov::Quaternion& q = values[i][k];
                AddInHemisphere(sw, sx, sy, sz, q, w);
                any = true;
            }
            if (!any) continue;
            result.SetValid(KyPoseBufferHandle(KyPoseBuffer::PB_ROTATION, static_cast<uint16_t>(k)),
                            true);
            rotations[k] = {sw, sx, sy, sz};
        }
    }
    for (uint32_t k = 0; anyAdditive && k < result.GetCount(4); ++k) {
        const KyPoseBufferHandle handle(KyPoseBuffer::PB_ROTATION, static_cast<uint16_t>(k));
        tov::Quaternion additivePart;  // identity
        bool additive = false;
        float sw = 0.0f, sx = 0.0f, sy = 0.0f, sz = 0.0f;
        bool any = false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t* word = Word(m_items[i], 4, k);
            if (word == nullptr || !TakesPart(*word)) continue;
            const Item& item = m_items[i];
            const float w = WeightOf(*word);
            const tov::Quaternion& q = *ValueOf<tov::Quaternion>(item, 4, k);
            if (item.m_bAdditive) {
                const KyPoseBuffer* snapshot = item.m_kInput.m_pkSnapshot;
                const auto* found = k < snapshot->GetCount(4)
                                        ? static_cast<const tov::Quaternion*>(snapshot->GetValue(handle))
                                        : nullptr;
                // Without a reference rotation the whole rotation is added.
                const tov::Quaternion r = found != nullptr ? *found : tov::Quaternion{};
                // For a unit r the left factor is its inverse with all signs flipped, which is the
                // same rotation. d is thus the step from the snapshot to q, up to sign.
                const tov::Quaternion d = tov::Quaternion{-r.w, r.x, r.y, r.z} * q;
                const float s = d.w < 0.0f ? -1.0f : 1.0f;
                // Blends from the identity, in d's hemisphere, towards d. For w = 0.5 and d =
                // (0.6, 0.8, 0, 0) this gives (0.8, 0.4, 0, 0), about (0.894, 0.447, 0, 0) once
                // normalised, which is half the angle.
                tov::Quaternion scaled{(1.0f - w) * s + w * d.w, w * d.x, w * d.y, w * d.z};
                scaled.Normalize();
                // Quaternion products depend on their order, so the item order decides how several
                // additive steps combine.
                additivePart = additivePart * scaled;
                additive = true;
            } else {
                AddInHemisphere(sw, sx, sy, sz, q, w);
                any = true;
            }
        }
        if (!any) continue;
        tov::Quaternion blended{sw, sx, sy, sz};
        // The sum is not of unit length yet. The additive part is, so the product keeps the sum's
        // length and the pass below can still normalise it.
        if (additive) blended = blended * additivePart;
        result.SetValid(handle, true);
        rotations[k] = blended;
    }
    // The normalisation in a pass of its own: no channel waits on another's
    // square root and division, where inside the sum loop each did.
    const uint32_t* rotationFlags =
        result.GetFlags() != nullptr ? result.GetFlags() + result.GetStart(4) : nullptr;
    for (uint32_t k = 0; rotationFlags != nullptr && k < result.GetCount(4); ++k) {
        // Channels without a contributor are skipped, since their storage may hold zeros and the
        // division would fail.
        if ((rotationFlags[k] & KyPoseBuffer::kValidFlag) == 0) continue;
        tov::Quaternion& blended = rotations[k];
        const float inverse = 1.0f / std::sqrt(blended.w * blended.w + blended.x * blended.x +
                                               blended.y * blended.y + blended.z * blended.z);
        blended = {blended.w * inverse, blended.x * inverse, blended.y * inverse,
                   blended.z * inverse};
    }

    // Referenced channels: the first of the largest weight wins.
    auto* referenced = static_cast<KyPoseBuffer::ReferencedItem*>(result.GetItems(5));
    for (uint32_t k = 0; k < result.GetCount(5); ++k) {
        const KyPoseBufferHandle handle(KyPoseBuffer::PB_REFERENCED, static_cast<uint16_t>(k));
        float best = 0.0f;
        const KyPoseBuffer::ReferencedItem* winner = nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t* word = Word(m_items[i], 5, k);
            if (word == nullptr || !TakesPart(*word)) continue;
            const float w = WeightOf(*word);
            // Records cannot be averaged, so one is taken whole. The comparison lets an equal
            // weight lose, which leaves ties with the earlier item.
            if (winner != nullptr && w <= best) continue;
            const auto* value = ValueOf<KyPoseBuffer::ReferencedItem>(m_items[i], 5, k);
            best = w;
            winner = value;
        }
        if (winner == nullptr || !(best > 0.0f)) continue;
        result.SetValid(handle, true);
        referenced[k] = *winner;
    }
}
