// The blend base: slots, priorities, the normalisation of weights, and the
// base's file form.
#include "engine/animation/blends/KyBlendInterpolator.h"

#include "engine/main/stream/KyStream.h"

// Keeps a list of weighted interpolators in slots and turns their weights, eases and priorities
// into normalised weights, worked out on demand. Adding, removing or editing a slot updates the
// bookkeeping (count, two highest priorities, the single slot) and marks the weights dirty;
// ComputeNormalizedWeights later clears that mark and picks a rule by the number of filled slots.
// A lone interpolator gets a shortcut through the single index, pointer and time, which must stay
// in step with its slot. Loading takes two steps: LoadBinary reads the values, then ResolveLinks
// fills the slots and rebuilds the bookkeeping from them. A manager controlled blend streams and
// clones its slot count but not the slots' contents.
KY_IMPLEMENT_RTTI(KyBlendInterpolator, KyInterpolator)

uint8_t KyBlendInterpolator::ms_ucArrayGrowBy = 2;

namespace {
// Files after 10.1.0.111 store the flags byte.
constexpr uint32_t kVersionWithFlags = 0x0A01006F;
}  // namespace

// A requested size of 255 is cut to 254, so that no real slot can have the index that means
// "none". The slots start empty, and the weights need no dirty mark until AddInterpInfo fills one.
KyBlendInterpolator::KyBlendInterpolator(bool managerControlled, float weightThreshold,
                                         uint8_t arraySize)
    : m_uFlags(managerControlled ? kManagerControlled : 0),
      m_kInterpArray(arraySize > kMaxArraySize ? kMaxArraySize : arraySize),
      m_fWeightThreshold(weightThreshold) {}

// ---- Slots

KyInterpolator* KyBlendInterpolator::GetInterpolator(uint8_t index) const {
    // An index past the array, kInvalidIndex included, gives a neutral answer here and in the
    // other getters, so the result of a failed AddInterpInfo can be passed in without a check.
    return index < m_kInterpArray.size() ? m_kInterpArray[index].m_spInterpolator.Get() : nullptr;
}
float KyBlendInterpolator::GetWeight(uint8_t index) const {
    return index < m_kInterpArray.size() ? m_kInterpArray[index].m_fWeight : 0.0f;
}
void KyBlendInterpolator::SetWeight(float weight, uint8_t index) {
    // Writing the value already held leaves the weights clean, so a caller may set the same weight
    // at each update without forcing a new normalisation.
    if (index >= m_kInterpArray.size() || m_kInterpArray[index].m_fWeight == weight) return;
    m_kInterpArray[index].m_fWeight = weight;
    MarkDirty();
}
float KyBlendInterpolator::GetNormalizedWeight(uint8_t index) const {
    return index < m_kInterpArray.size() ? m_kInterpArray[index].m_fNormalizedWeight : 0.0f;
}
int8_t KyBlendInterpolator::GetPriority(uint8_t index) const {
    return index < m_kInterpArray.size() ? m_kInterpArray[index].m_cPriority : 0;
}
void KyBlendInterpolator::SetPriority(int8_t priority, uint8_t index) {
    if (index >= m_kInterpArray.size() || m_kInterpArray[index].m_cPriority == priority) return;
    m_kInterpArray[index].m_cPriority = priority;
    // The old priority may have been one of the two highest, and AddPriority can only raise the
    // levels, so both are rebuilt from the filled slots.
    RecomputePriorities();
    MarkDirty();
}
float KyBlendInterpolator::GetEaseSpinner(uint8_t index) const {
    return index < m_kInterpArray.size() ? m_kInterpArray[index].m_fEaseSpinner : 0.0f;
}
void KyBlendInterpolator::SetEaseSpinner(float ease, uint8_t index) {
    if (index >= m_kInterpArray.size() || m_kInterpArray[index].m_fEaseSpinner == ease) return;
    m_kInterpArray[index].m_fEaseSpinner = ease;
    MarkDirty();
}
float KyBlendInterpolator::GetTime(uint8_t index) const {
    return index < m_kInterpArray.size() ? m_kInterpArray[index].m_fUpdateTime : kInvalidTime;
}
void KyBlendInterpolator::SetTime(float time, uint8_t index) {
    if (index >= m_kInterpArray.size()) return;
    m_kInterpArray[index].m_fUpdateTime = time;
    // The single time is a copy of the slot's time, and SingleTime reads the copy while manager
    // controlled. Times play no part in the weights, so nothing is marked dirty.
    if (index == m_ucSingleIdx) m_fSingleTime = time;
}
void KyBlendInterpolator::SetOnlyUseHighestWeight(bool only) {
    m_uFlags = static_cast<uint8_t>(only ? (m_uFlags | kOnlyUseHighestWeight)
                                         : (m_uFlags & ~kOnlyUseHighestWeight));
    // Choosing the highest overwrites the normalised shares with 1 and 0, so turning the mode off
    // needs a full computation to get the shares back.
    MarkDirty();
}
void KyBlendInterpolator::SetWeightThreshold(float threshold) {
    m_fWeightThreshold = threshold;
    // Shares dropped under the old threshold were set to 0 and can only come back by computing
    // again from the slots' own weights.
    MarkDirty();
}

// Works one priority into the two highest distinct levels. With levels 5 and 2, adding 3 gives 5
// and 3, adding 7 gives 7 and 5, and adding another 5 changes nothing. It cannot lower a level;
// that takes RecomputePriorities.
void KyBlendInterpolator::AddPriority(int8_t priority) {
    if (priority <= m_cNextHighPriority) return;
    if (priority > m_cHighPriority) {
        m_cNextHighPriority = m_cHighPriority;
        m_cHighPriority = priority;
    } else if (priority != m_cHighPriority) {
        m_cNextHighPriority = priority;
    }
}

void KyBlendInterpolator::RecomputePriorities() {
    m_cHighPriority = m_cNextHighPriority = kNoPriority;
    for (const InterpArrayItem& item : m_kInterpArray)
        if (item.m_spInterpolator) AddPriority(item.m_cPriority);
}

// Points the single index, pointer and time at one slot, or clears all three for kInvalidIndex.
// Any other index must lie inside the array, as it is not checked here. The slot has to be filled
// first, because its interpolator and time are copied at this moment.
void KyBlendInterpolator::SetSingle(uint8_t index) {
    if (index == kInvalidIndex) {
        m_ucSingleIdx = kInvalidIndex;
        m_pkSingleInterpolator = nullptr;
        m_fSingleTime = kInvalidTime;
        return;
    }
    m_ucSingleIdx = index;
    m_pkSingleInterpolator = m_kInterpArray[index].m_spInterpolator;
    m_fSingleTime = m_kInterpArray[index].m_fUpdateTime;
}

bool KyBlendInterpolator::ReallocateArrays() {
    // A growth step of 0 fixes the array at its present size; AddInterpInfo then reports
    // kInvalidIndex once the slots are full.
    if (ms_ucArrayGrowBy == 0 || m_kInterpArray.size() >= kMaxArraySize) return false;
    size_t size = m_kInterpArray.size() + ms_ucArrayGrowBy;
    // The sum is made in size_t, so it cannot wrap at 8 bits: 253 slots growing by 2 give 255,
    // which is cut to 254.
    if (size > kMaxArraySize) size = kMaxArraySize;
    // Resizing may move the items, so references and pointers to slots taken before this call must
    // not be used after it.
    m_kInterpArray.resize(size);
    SlotsChanged();
    // The single interpolator is held by its slot, which moved.
    if (m_ucSingleIdx != kInvalidIndex) m_pkSingleInterpolator = m_kInterpArray[m_ucSingleIdx].m_spInterpolator;
    return true;
}

uint8_t KyBlendInterpolator::AddInterpInfo(KyInterpolator* interpolator, float weight, int8_t priority,
                                           float easeSpinner) {
    size_t slot = 0;
    while (slot < m_kInterpArray.size() && m_kInterpArray[slot].m_spInterpolator) ++slot;
    // The first free slot is reused before the array grows. On failure this returns before any
    // member has changed.
    if (slot == m_kInterpArray.size() && !ReallocateArrays()) return kInvalidIndex;
    // The reference is taken after the possible growth, which would have invalidated an earlier
    // one.
    InterpArrayItem& item = m_kInterpArray[slot];
    item.m_spInterpolator = interpolator;
    SlotsChanged();
    item.m_fWeight = weight;
    item.m_cPriority = priority;
    item.m_fEaseSpinner = easeSpinner;
    AddPriority(priority);
    const uint8_t index = static_cast<uint8_t>(slot);
    // The single slot exists only while the count is 1: the first interpolator sets it and the
    // second clears it. A newly filled slot has no time yet, so the single time is kInvalidTime
    // until SetTime is called.
    if (m_ucInterpCount++ == 0) SetSingle(index);
    else SetSingle(kInvalidIndex);
    MarkDirty();
    return index;
}

KyPointer<KyInterpolator> KyBlendInterpolator::RemoveInterpInfo(uint8_t index) {
    if (index >= m_kInterpArray.size() || !m_kInterpArray[index].m_spInterpolator) return nullptr;
    InterpArrayItem& item = m_kInterpArray[index];
    // This counted pointer keeps the interpolator alive after its slot is cleared, both for the
    // caller and while m_pkSingleInterpolator, which holds no count, may still point to it.
    KyPointer<KyInterpolator> removed = item.m_spInterpolator;
    // Clear resets the priority to 0, so the old one is saved for the test below.
    const int8_t priority = item.m_cPriority;
    item.Clear();
    SlotsChanged();
    // Losing an item of a lower level cannot change the two highest. The rebuild comes after Clear
    // so that the removed item is not counted.
    if (priority == m_cHighPriority || priority == m_cNextHighPriority) RecomputePriorities();
    --m_ucInterpCount;
    if (m_ucInterpCount == 1) {
        uint8_t single = kInvalidIndex;
        // With two slots and one interpolator left, the survivor must be in the other slot, so no
        // search is needed.
        if (m_kInterpArray.size() == 2) {
            single = index == 0 ? 1 : 0;
        } else {
            for (size_t slot = 0; slot < m_kInterpArray.size(); ++slot)
                if (m_kInterpArray[slot].m_spInterpolator) single = static_cast<uint8_t>(slot);
        }
        SetSingle(single);
    } else if (m_ucInterpCount == 0) {
        SetSingle(kInvalidIndex);
    }
    MarkDirty();
    return removed;
}

void KyBlendInterpolator::Collapse() {
    // With one interpolator the call goes straight to it; otherwise each filled slot is visited
    // and free ones are passed over.
    if (m_ucInterpCount == 1 && m_pkSingleInterpolator != nullptr) {
        m_pkSingleInterpolator->Collapse();
        return;
    }
    for (InterpArrayItem& item : m_kInterpArray)
        if (item.m_spInterpolator) item.m_spInterpolator->Collapse();
}

void KyBlendInterpolator::GuaranteeTimeRange(float start, float end) {
    if (m_ucInterpCount == 1 && m_pkSingleInterpolator != nullptr) {
        m_pkSingleInterpolator->GuaranteeTimeRange(start, end);
        return;
    }
    for (InterpArrayItem& item : m_kInterpArray)
        if (item.m_spInterpolator) item.m_spInterpolator->GuaranteeTimeRange(start, end);
}

// ---- Normalisation

void KyBlendInterpolator::ComputeNormalizedWeights() {
    // Returns at once while nothing has changed, so it can be called before each use of the
    // normalised weights.
    if ((m_uFlags & kWeightsDirty) == 0) return;
    m_uFlags = static_cast<uint8_t>(m_uFlags & ~kWeightsDirty);
    // What a subclass learnt of the slots may hold their weights too.
    SlotsChanged();
    if (m_ucInterpCount == 1) {
        // A lone interpolator gets the full share whatever its weight, its ease and the threshold
        // are.
        if (m_ucSingleIdx < m_kInterpArray.size()) m_kInterpArray[m_ucSingleIdx].m_fNormalizedWeight = 1.0f;
        return;
    }
    if (m_ucInterpCount == 2) ComputeTwo();
    else if (m_ucInterpCount > 2) ComputeMany();
}

// Handles exactly two filled slots, which may lie anywhere in the array; a is the one in the lower
// slot. Equal priorities share in proportion to weight times ease: 3 and 1 give 0.75 and 0.25.
void KyBlendInterpolator::ComputeTwo() {
    InterpArrayItem* a = nullptr;
    InterpArrayItem* b = nullptr;
    for (InterpArrayItem& item : m_kInterpArray) {
        if (!item.m_spInterpolator) continue;
        if (a == nullptr) a = &item;
        else if (b == nullptr) b = &item;
    }
    if (a == nullptr || b == nullptr) return;
    const float wA = a->m_fWeight * a->m_fEaseSpinner;
    const float wB = b->m_fWeight * b->m_fEaseSpinner;
    // Without this test the divisions below would be 0/0 and put NaN into the weights.
    if (wA == 0.0f && wB == 0.0f) {
        a->m_fNormalizedWeight = b->m_fNormalizedWeight = 0.0f;
        return;
    }
    // The higher level's ease decides how much the lower one keeps.
    auto share = [](InterpArrayItem& high, float wHigh, InterpArrayItem& low, float wLow) {
        // The higher item's ease counts twice, once inside wHigh and once here. With weights of 1,
        // a high ease of 0.5 and a low ease of 1, the parts are 0.5 * 0.5 = 0.25 and 1 * 0.5 =
        // 0.5, so the shares are 1/3 and 2/3.
        const float ease = high.m_fEaseSpinner;
        // At full ease the lower item gets nothing. The case stands apart because a high weight of
        // 0 would make both parts 0 and the division 0/0.
        if (ease == 1.0f) {
            high.m_fNormalizedWeight = 1.0f;
            low.m_fNormalizedWeight = 0.0f;
            return;
        }
        const float highPart = wHigh * ease;
        const float lowPart = wLow * (1.0f - ease);
        const float sum = highPart + lowPart;
        high.m_fNormalizedWeight = highPart / sum;
        low.m_fNormalizedWeight = lowPart / sum;
    };
    if (a->m_cPriority > b->m_cPriority) {
        share(*a, wA, *b, wB);
    } else if (b->m_cPriority > a->m_cPriority) {
        share(*b, wB, *a, wA);
    } else {
        const float sum = wA + wB;
        a->m_fNormalizedWeight = wA / sum;
        b->m_fNormalizedWeight = wB / sum;
    }
    if (GetOnlyUseHighestWeight()) {
        // On equal shares the item in the lower slot wins, as in GetHighestWeightedIndex.
        const bool aWins = a->m_fNormalizedWeight >= b->m_fNormalizedWeight;
        a->m_fNormalizedWeight = aWins ? 1.0f : 0.0f;
        b->m_fNormalizedWeight = aWins ? 0.0f : 1.0f;
    } else if (m_fWeightThreshold > 0.0f) {
        ApplyThreshold();
    }
}

// Handles three or more filled slots. Items below the two highest levels get 0; the high level is
// scaled by its largest ease and the next level by the rest. The sums are kept until MarkDirty
// resets them to kUncomputed.
void KyBlendInterpolator::ComputeMany() {
    if (m_fHighSumOfWeights == kUncomputed) {
        m_fHighSumOfWeights = 0.0f;
        m_fNextHighSumOfWeights = 0.0f;
        m_fHighEaseSpinner = 0.0f;
        for (const InterpArrayItem& item : m_kInterpArray) {
            if (!item.m_spInterpolator) continue;
            const float weighted = item.m_fWeight * item.m_fEaseSpinner;
            if (item.m_cPriority == m_cHighPriority) {
                m_fHighSumOfWeights += weighted;
                if (item.m_fEaseSpinner > m_fHighEaseSpinner) m_fHighEaseSpinner = item.m_fEaseSpinner;
            } else if (item.m_cPriority == m_cNextHighPriority) {
                m_fNextHighSumOfWeights += weighted;
            }
        }
    }
    const float rest = 1.0f - m_fHighEaseSpinner;
    const float total = rest * m_fNextHighSumOfWeights + m_fHighEaseSpinner * m_fHighSumOfWeights;
    // Take one high item of weight 1 and ease 0.5, and two next items of weight 1 and ease 1. The
    // total is 0.5 * 2 + 0.5 * 0.5 = 1.25 and the scale 0.8, so the shares are 0.2, 0.4 and 0.4. A
    // total of 0 gives every item 0 instead of dividing by it.
    const float scale = total > 0.0f ? 1.0f / total : 0.0f;
    for (InterpArrayItem& item : m_kInterpArray) {
        if (!item.m_spInterpolator) continue;
        if (item.m_cPriority == m_cHighPriority)
            item.m_fNormalizedWeight = item.m_fWeight * m_fHighEaseSpinner * item.m_fEaseSpinner * scale;
        else if (item.m_cPriority == m_cNextHighPriority)
            item.m_fNormalizedWeight = item.m_fWeight * rest * item.m_fEaseSpinner * scale;
        else
            item.m_fNormalizedWeight = 0.0f;
    }
    // The threshold goes first, so the highest is chosen among the shares that survive it. If none
    // survives, all weights stay 0.
    if (m_fWeightThreshold > 0.0f) ApplyThreshold();
    if (GetOnlyUseHighestWeight()) KeepOnlyHighest();
}

// Drops shares below the threshold and scales the others back to a sum of 1. With a threshold of
// 0.1, shares of 0.05, 0.35 and 0.6 become 0, about 0.37 and about 0.63. When every share is
// dropped, the scale is 0 and all stay 0.
void KyBlendInterpolator::ApplyThreshold() {
    float sum = 0.0f;
    for (InterpArrayItem& item : m_kInterpArray) {
        if (!item.m_spInterpolator) continue;
        if (item.m_fNormalizedWeight != 0.0f && item.m_fNormalizedWeight < m_fWeightThreshold)
            item.m_fNormalizedWeight = 0.0f;
        sum += item.m_fNormalizedWeight;
    }
    if (sum == 1.0f) return;
    const float scale = sum != 0.0f ? 1.0f / sum : 0.0f;
    for (InterpArrayItem& item : m_kInterpArray)
        if (item.m_spInterpolator) item.m_fNormalizedWeight *= scale;
}

void KyBlendInterpolator::KeepOnlyHighest() {
    // When no weight is above 0 this is kInvalidIndex, which matches no slot, so every weight
    // becomes 0.
    const uint8_t highest = GetHighestWeightedIndex();
    for (size_t slot = 0; slot < m_kInterpArray.size(); ++slot)
        m_kInterpArray[slot].m_fNormalizedWeight = slot == highest ? 1.0f : 0.0f;
}

// Reads the normalised weights as they stand, so ComputeNormalizedWeights has to run first unless
// there is a single slot. The strict comparison keeps the first of equal weights and passes over
// weights of 0.
uint8_t KyBlendInterpolator::GetHighestWeightedIndex() const {
    if (m_ucInterpCount == 1) return m_ucSingleIdx;
    uint8_t best = kInvalidIndex;
    float bestWeight = 0.0f;
    for (size_t slot = 0; slot < m_kInterpArray.size(); ++slot) {
        const InterpArrayItem& item = m_kInterpArray[slot];
        if (item.m_spInterpolator && item.m_fNormalizedWeight > bestWeight) {
            best = static_cast<uint8_t>(slot);
            bestWeight = item.m_fNormalizedWeight;
        }
    }
    return best;
}

// ---- Record

void KyBlendInterpolator::LoadBinary(KyStream& stream) {
    KyInterpolator::LoadBinary(stream);
    if (stream.GetFileVersion() > kVersionWithFlags) stream.Read(m_uFlags);
    // Bits other than these two are dropped from the file's byte. This comes before the manager
    // controlled test below, which decides how much more is read.
    m_uFlags = static_cast<uint8_t>(m_uFlags & (kManagerControlled | kOnlyUseHighestWeight));
    uint8_t arraySize = 0;
    stream.Read(arraySize);
    stream.Read(m_fWeightThreshold);
    // A size of 255 would make kInvalidIndex a real slot, so the stream is marked damaged before
    // any slot is made.
    if (arraySize > kMaxArraySize) {
        stream.MarkDamaged("blend interpolator with more than 254 slots");
        return;
    }
    m_kInterpArray.assign(arraySize, InterpArrayItem());
    SlotsChanged();
    // Needed here as well as at the end, because a manager controlled blend returns on the next
    // line.
    MarkDirty();
    if (GetManagerControlled()) return;
    // ResolveLinks replaces the count, the single index and both priorities with values found from
    // the slots. The single time is kept if exactly one slot resolves.
    stream.Read(m_ucInterpCount);
    stream.Read(m_ucSingleIdx);
    stream.Read(m_cHighPriority);
    stream.Read(m_cNextHighPriority);
    stream.Read(m_fSingleTime);
    stream.Read(m_fHighSumOfWeights);
    stream.Read(m_fNextHighSumOfWeights);
    stream.Read(m_fHighEaseSpinner);
    for (InterpArrayItem& item : m_kInterpArray) {
        stream.ReadLinkID();
        stream.Read(item.m_fWeight);
        stream.Read(item.m_fNormalizedWeight);
        stream.Read(item.m_cPriority);
        stream.Read(item.m_fEaseSpinner);
    }
    // The single interpolator's link comes after those of the slots; ResolveLinks takes them in
    // the same order.
    stream.ReadLinkID();
    // The cached sums are recomputed from the slots rather than trusted.
    MarkDirty();
}

void KyBlendInterpolator::ResolveLinks(KyStream& stream) {
    KyInterpolator::ResolveLinks(stream);
    // Manager controlled blends read no link ids in LoadBinary, so there are none to resolve here.
    if (GetManagerControlled() || stream.IsDamaged()) return;
    for (InterpArrayItem& item : m_kInterpArray)
        item.m_spInterpolator = KyDynamicCast<KyInterpolator>(stream.ResolveLinkID());
    SlotsChanged();
    // The result is not used, since SetSingle takes the pointer from the slot, but the call
    // matches the last ReadLinkID of LoadBinary.
    stream.ResolveLinkID();
    // Count, priorities and the single slot follow from the slots that
    // resolved; the single pointer always names a slot that holds it.
    uint8_t count = 0;
    uint8_t last = kInvalidIndex;
    for (size_t slot = 0; slot < m_kInterpArray.size(); ++slot) {
        if (!m_kInterpArray[slot].m_spInterpolator) {
            // A slot whose link gave no interpolator also loses its weight, priority and ease, so
            // that it is like any other free slot.
            m_kInterpArray[slot].Clear();
            continue;
        }
        ++count;
        last = static_cast<uint8_t>(slot);
    }
    m_ucInterpCount = count;
    RecomputePriorities();
    // SetSingle copies the slot's update time, which is not in the file, so the loaded single time
    // is set aside and put back afterwards.
    const float singleTime = m_fSingleTime;
    if (count == 1) {
        SetSingle(last);
        m_fSingleTime = singleTime;
    } else {
        SetSingle(kInvalidIndex);
    }
}

bool KyBlendInterpolator::RegisterForSave(KyStream& stream) {
    if (!KyInterpolator::RegisterForSave(stream)) return false;
    // SaveBinary writes no links for a manager controlled blend, so its interpolators are not
    // registered through it. The single interpolator needs no call of its own, being one of the
    // slots'.
    if (GetManagerControlled()) return true;
    for (InterpArrayItem& item : m_kInterpArray)
        if (item.m_spInterpolator) item.m_spInterpolator->RegisterForSave(stream);
    return true;
}

// The order and types of the writes must match the reads in LoadBinary, including the early end
// for a manager controlled blend. Cached sums may be written as kUncomputed, which does no harm
// because loading resets them.
void KyBlendInterpolator::SaveBinary(KyStream& stream) {
    KyInterpolator::SaveBinary(stream);
    stream.Write(static_cast<uint8_t>(m_uFlags & ~kWeightsDirty));
    stream.Write(GetArraySize());
    stream.Write(m_fWeightThreshold);
    if (GetManagerControlled()) return;
    stream.Write(m_ucInterpCount);
    stream.Write(m_ucSingleIdx);
    stream.Write(m_cHighPriority);
    stream.Write(m_cNextHighPriority);
    stream.Write(m_fSingleTime);
    stream.Write(m_fHighSumOfWeights);
    stream.Write(m_fNextHighSumOfWeights);
    stream.Write(m_fHighEaseSpinner);
    for (const InterpArrayItem& item : m_kInterpArray) {
        stream.SaveLinkID(item.m_spInterpolator);
        stream.Write(item.m_fWeight);
        stream.Write(item.m_fNormalizedWeight);
        stream.Write(item.m_cPriority);
        stream.Write(item.m_fEaseSpinner);
    }
    stream.SaveLinkID(m_pkSingleInterpolator);
}

// Interpolators are compared by content, slot by slot, so the same ones in another order are not
// equal. Normalised weights are compared as they stand, without being computed first; the slots'
// update times and the cached sums are left out.
bool KyBlendInterpolator::IsEqual(const KyObject* other) const {
    if (!KyInterpolator::IsEqual(other)) return false;
    const auto* blend = KyDynamicCast<KyBlendInterpolator>(other);
    if (blend == nullptr || blend->m_kInterpArray.size() != m_kInterpArray.size()) return false;
    for (size_t slot = 0; slot < m_kInterpArray.size(); ++slot) {
        const InterpArrayItem& mine = m_kInterpArray[slot];
        const InterpArrayItem& theirs = blend->m_kInterpArray[slot];
        // Both slots must be filled or both free, which also ensures that the next line has an
        // interpolator on each side.
        if (!mine.m_spInterpolator != !theirs.m_spInterpolator) return false;
        if (mine.m_spInterpolator && !mine.m_spInterpolator->IsEqual(theirs.m_spInterpolator)) return false;
        if (mine.m_fWeight != theirs.m_fWeight || mine.m_fNormalizedWeight != theirs.m_fNormalizedWeight ||
            mine.m_cPriority != theirs.m_cPriority || mine.m_fEaseSpinner != theirs.m_fEaseSpinner)
            return false;
    }
    // The dirty bit tells whether work is pending, not what the blend is, so it is masked out on
    // both sides.
    const uint8_t mask = static_cast<uint8_t>(~kWeightsDirty);
    if ((m_uFlags & mask) != (blend->m_uFlags & mask) || m_fWeightThreshold != blend->m_fWeightThreshold ||
        m_ucInterpCount != blend->m_ucInterpCount || m_ucSingleIdx != blend->m_ucSingleIdx ||
        m_fSingleTime != blend->m_fSingleTime || m_cHighPriority != blend->m_cHighPriority ||
        m_cNextHighPriority != blend->m_cNextHighPriority)
        return false;
    if ((m_pkSingleInterpolator == nullptr) != (blend->m_pkSingleInterpolator == nullptr)) return false;
    return m_pkSingleInterpolator == nullptr || m_pkSingleInterpolator->IsEqual(blend->m_pkSingleInterpolator);
}

void KyBlendInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBlendInterpolator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_ucArraySize", GetArraySize()));
    strings.Add(KyGetDebugStringUInt("ms_ucArrayGrowBy", ms_ucArrayGrowBy));
    strings.Add(KyGetDebugStringBool("ManagerControlled", GetManagerControlled()));
    strings.Add(KyGetDebugStringFloat("m_fWeightThreshold", m_fWeightThreshold));
    strings.Add(KyGetDebugStringBool("m_bOnlyUseHighestWeight", GetOnlyUseHighestWeight()));
    strings.Add(KyGetDebugStringUInt("m_ucInterpCount", m_ucInterpCount));
    strings.Add(KyGetDebugStringUInt("m_ucSingleIdx", m_ucSingleIdx));
}

// ---- Cloning

void KyBlendInterpolator::CopyMembers(KyBlendInterpolator* clone, KyCloneContext& context) {
    KyInterpolator::CopyMembers(clone, context);
    // The cached sums are not copied, so the clone is marked dirty and works out its own at the
    // next computation.
    clone->m_uFlags = static_cast<uint8_t>(m_uFlags | kWeightsDirty);
    clone->m_kInterpArray.assign(m_kInterpArray.size(), InterpArrayItem());
    clone->SlotsChanged();
    clone->m_fWeightThreshold = m_fWeightThreshold;
    // A manager controlled clone keeps the number of slots but leaves them all empty, with a count
    // of 0 and no single slot.
    if (GetManagerControlled()) return;
    for (size_t slot = 0; slot < m_kInterpArray.size(); ++slot) {
        const InterpArrayItem& item = m_kInterpArray[slot];
        InterpArrayItem& copy = clone->m_kInterpArray[slot];
        if (item.m_spInterpolator)
            copy.m_spInterpolator = static_cast<KyInterpolator*>(item.m_spInterpolator->CreateClone(context));
        copy.m_fWeight = item.m_fWeight;
        copy.m_fNormalizedWeight = item.m_fNormalizedWeight;
        copy.m_cPriority = item.m_cPriority;
        copy.m_fEaseSpinner = item.m_fEaseSpinner;
        copy.m_fUpdateTime = item.m_fUpdateTime;
    }
    clone->m_ucInterpCount = m_ucInterpCount;
    clone->m_ucSingleIdx = m_ucSingleIdx;
    clone->m_fSingleTime = m_fSingleTime;
    clone->m_cHighPriority = m_cHighPriority;
    clone->m_cNextHighPriority = m_cNextHighPriority;
    // The pointer must come from the clone's own slot; copying the original's would tie the clone
    // to an object it does not hold. With no single slot, the index 255 fails this test and the
    // pointer is left alone.
    if (m_ucSingleIdx < clone->m_kInterpArray.size())
        clone->m_pkSingleInterpolator = clone->m_kInterpArray[m_ucSingleIdx].m_spInterpolator;
}

// Passes the call on to the cloned interpolators in the slots. The single pointer needs nothing
// here, as CopyMembers already took it from the clone's slot.
void KyBlendInterpolator::FixUpClone(KyCloneContext& context) {
    KyInterpolator::FixUpClone(context);
    for (InterpArrayItem& item : m_kInterpArray)
        if (item.m_spInterpolator) item.m_spInterpolator->FixUpClone(context);
}
