// KySequenceData: evaluator order, clip time, text-key queries, the file
// forms old and new, equality and cloning.
#include "engine/animation/sequences/KySequenceData.h"

#include "engine/animation/sequences/KyControllerManager.h"
#include "engine/animation/sequences/KyControllerSequence.h"

#include <cmath>
#include <cstring>

#include "engine/animation/conversion/KyInterpolatorConversion.h"
#include "engine/animation/curves/KyInterpolator.h"
#include "engine/animation/curves/KyScratchPadSegments.h"
#include "engine/main/object/KyDebugStrings.h"
#include "engine/main/stream/KyStream.h"

namespace {

// Keeps the data of one animation clip: evaluators, timing, text keys and the accumulation root's
// name. Loading runs in three steps whose order matters: LoadBinary reads the fields and queues
// links, ResolveLinks takes the links in the same order, and FinishLinks turns the items of older
// files into sorted evaluators. ComputeScaledTime turns outside time into clip time, and
// MorphFrame finds the matching moment in another clip. The evaluator array may be longer than
// m_uiEvaluatorCount; slots past the count are spare.
constexpr uint32_t kVersion10300 = 0x0A030001;    // 10.3.0.1
// Each version part takes one byte, 113 being 0x71, so plain integer comparison puts versions in
// order.
constexpr uint32_t kVersion10113 = 0x0A010071;    // 10.1.0.113
constexpr uint32_t kVersion20100 = 0x14010000;    // 20.1.0.0
constexpr uint32_t kVersion20307 = 0x14030007;    // 20.3.0.7
constexpr uint32_t kVersion20500 = 0x14050000;    // 20.5.0.0
constexpr uint32_t kVersion20501 = 0x14050001;    // 20.5.0.1
constexpr uint32_t kNoOffset = 0xFFFFFFFF;

bool StringRefs(uint32_t version) {
    return version > kVersion20100;
}

void LoadName(KyStream& stream, uint32_t version, KyFixedString& name) {
    if (StringRefs(version)) stream.LoadFixedString(name);
    else stream.LoadCStringToFixedString(name);
}

// The bucket of an evaluator in the sorted order (0 to 7).
uint32_t SortBucket(const KyEvaluator& evaluator) {
    const uint32_t type0 = evaluator.GetEvalChannelType(0);
    if (evaluator.IsTransformEvaluator()) {
        if (evaluator.IsReferencedEvaluator()) return 6;
        const bool anyChannel = type0 != 0 || evaluator.GetEvalChannelType(1) != 0 ||
                                evaluator.GetEvalChannelType(2) != 0;
        return anyChannel ? 5 : 7;
    }
    // Type 0 is caught here, since type0 - 1 below would wrap to a huge bucket, match none of the
    // eight sorting passes and lose the evaluator.
    if (evaluator.IsReferencedEvaluator() || type0 == 0) return 6;
    if (type0 >= KyEvaluator::CHANNEL_ROTATION) return 4;
    return type0 - 1;  // colour 0, bool 1, float 2, point3 3
}

}  // namespace

KY_IMPLEMENT_RTTI(KySequenceData, KyObject)
KY_IMPLEMENT_CLONING(KySequenceData)

// ---- Evaluators ----------------------------------------------------------

void KySequenceData::SetEvaluatorArraySize(uint32_t capacity) {
    m_evaluators.resize(capacity);
    if (m_uiEvaluatorCount > capacity) m_uiEvaluatorCount = capacity;
}

bool KySequenceData::AddEvaluator(KyEvaluator* evaluator) {
    if (evaluator == nullptr) return false;
    // The vector's size serves as the capacity and grows 0, 4, 12, 28; the added 4 lets an empty
    // array grow. New evaluators go at the end, out of bucket order until SortEvaluators runs.
    if (m_uiEvaluatorCount == m_evaluators.size()) m_evaluators.resize(m_evaluators.size() * 2 + 4);
    m_evaluators[m_uiEvaluatorCount++] = evaluator;
    return true;
}

void KySequenceData::SortEvaluators() {
    constexpr uint32_t kBuckets = 8;
    std::vector<KyPointer<KyEvaluator>> sorted;
    sorted.reserve(m_uiEvaluatorCount);
    // One pass per bucket keeps evaluators of the same bucket in their former order. Null slots
    // are dropped, and the sorted list holds its own pointers while the array is overwritten. The
    // array keeps its size.
    for (uint32_t bucket = 0; bucket < kBuckets; ++bucket)
        for (uint32_t i = 0; i < m_uiEvaluatorCount; ++i)
            if (m_evaluators[i] && SortBucket(*m_evaluators[i]) == bucket) sorted.push_back(m_evaluators[i]);
    m_uiEvaluatorCount = static_cast<uint32_t>(sorted.size());
    for (uint32_t i = 0; i < m_evaluators.size(); ++i)
        m_evaluators[i] = i < m_uiEvaluatorCount ? sorted[i] : KyPointer<KyEvaluator>();
}

// ---- Text keys -------------------------------------------------------------

float KySequenceData::GetKeyTimeAt(KyTextKeyMatch& match) const {
    // -FLT_MAX stands for no such key, since 0 is a valid key time.
    if (!m_spTextKeys) return -FLT_MAX;
    const KyTextKey* keys = m_spTextKeys->GetKeys();
    for (uint32_t i = 0; i < m_spTextKeys->GetNumKeys(); ++i)
        if (match.IsKeyMatch(keys[i].m_kText)) return keys[i].m_fTime;
    return -FLT_MAX;
}

float KySequenceData::GetKeyTimeAt(const KyFixedString& text) const {
    if (!text.Exists() || text.GetText()[0] == '\0') return -FLT_MAX;
    KyTextKeyMatch match(text);
    return GetKeyTimeAt(match);
}

// Two clips can sync when their morph keys carry the same names, whatever the times and whatever
// other keys they have. Names a and b on both sides match; a further c on either side refuses.
// Clips without morph keys do not sync.
bool KySequenceData::CanSyncTo(const KyTextKeyExtraData* otherKeys) const {
    const KyTextKeyExtraData* own = m_spTextKeys.Get();
    if (own == nullptr || otherKeys == nullptr) return false;
    uint32_t otherMorphKeys = 0;
    for (uint32_t i = 0; i < otherKeys->GetNumKeys(); ++i) {
        const KyFixedString& text = otherKeys->GetKeys()[i].m_kText;
        if (!KyTextKeyExtraData::IsMorphKey(text)) continue;
        ++otherMorphKeys;
        if (own->FindKey(text) == nullptr) return false;
    }
    if (otherMorphKeys == 0) return false;
    for (uint32_t i = 0; i < own->GetNumKeys(); ++i) {
        const KyFixedString& text = own->GetKeys()[i].m_kText;
        if (KyTextKeyExtraData::IsMorphKey(text) && otherKeys->FindKey(text) == nullptr) return false;
    }
    return own->CountMorphKeys() > 0;
}

// The given time is the source's outside time, so the source's frequency and cycle type are
// applied first. The result is in this clip's time.
float KySequenceData::FindCorrespondingMorphFrame(const KySequenceData& source, float time) const {
    return MorphFrame(source.m_spTextKeys.Get(), source.m_fDuration, source.ComputeScaledTime(time),
                      m_spTextKeys.Get(), m_fDuration);
}

bool KySequenceData::CanSyncTo(const KyControllerSequence* other) const {
    return other != nullptr && CanSyncTo(other->GetTextKeys());
}

// Finds the morph keys around time a in the source and returns the point at the same share of the
// way between the own keys of those names. Take source keys L at 0.2 and R at 0.7 in a length of
// 1, and own keys at 0.4 and 1.4 in a length of 2: a = 0.45 is halfway, so the result is 0.9.
float KySequenceData::MorphFrame(const KyTextKeyExtraData* sourceKeys, float sourceDuration, float a,
                                 const KyTextKeyExtraData* ownKeys, float ownDuration) {
    if (sourceKeys == nullptr) return 0.0f;
    const KyTextKey* first = nullptr;
    const KyTextKey* last = nullptr;
    const KyTextKey* prev = nullptr;
    const KyTextKey* next = nullptr;
    for (uint32_t i = 0; i < sourceKeys->GetNumKeys(); ++i) {
        const KyTextKey& key = sourceKeys->GetKeys()[i];
        if (!KyTextKeyExtraData::IsMorphKey(key.m_kText)) continue;
        if (first == nullptr) first = &key;
        last = &key;
        // A key exactly at a counts as next, which gives a share of 1. First and last are taken by
        // position, so the keys have to be in time order.
        if (key.m_fTime < a) prev = &key;
        if (next == nullptr && key.m_fTime >= a) next = &key;
    }
    if (first == nullptr) return 0.0f;

    float base = 0.0f;
    float span = 0.0f;
    bool wrapped = false;
    if (next != nullptr) {
        if (prev != nullptr) {
            base = prev->m_fTime;
        } else {
            // Before the first key the span begins at the last key of the cycle before. In the
            // example, a = 0.1 gives base 0.7 - 1 = -0.3 and share 0.4 / 0.5 = 0.8; 1.4 + 0.8 =
            // 2.2 is then folded back to 0.2.
            prev = last;
            base = last->m_fTime - sourceDuration;  // the previous cycle
        }
        span = next->m_fTime - base;
    } else {
        // No next key means that the morph keys all lie before a, so prev is set here. The span
        // runs over the clip's end: for a = 0.9 it is 1 + 0.2 - 0.7 = 0.5.
        base = prev->m_fTime;
        next = first;
        span = (sourceDuration + first->m_fTime) - base;
        wrapped = true;
    }
    const float d = a - base;

    const KyTextKey* m = ownKeys ? ownKeys->FindKey(prev->m_kText) : nullptr;
    const KyTextKey* l = ownKeys ? ownKeys->FindKey(next->m_kText) : nullptr;
    float o = 0.0f;
    float e = 0.0f;
    // With one morph key both ends are the same key and the span is a full cycle, so one end moves
    // by the own length: the end when the source has passed the key, the start when it has not.
    // Otherwise the result would stand still on the key.
    if (l != nullptr && l == m) {
        o = m->m_fTime;
        e = l->m_fTime;
        if (wrapped) e += ownDuration;
        else o -= ownDuration;
    } else {
        // A name missing from the own keys counts as time 0. When the step crosses the own clip's
        // end, the end key lies before the start key and is moved to the next cycle.
        e = l != nullptr ? l->m_fTime : 0.0f;
        o = m != nullptr ? m->m_fTime : 0.0f;
        if (e < o) e += ownDuration;
    }
    // A clip of one morph key and no length has no span: the key itself
    // is the matching time.
    const float share = span != 0.0f ? d / span : 0.0f;
    float r = o + (e - o) * share;
    if (r < 0.0f) r += ownDuration;
    else if (r > ownDuration) r -= ownDuration;
    return r;
}

// ---- Timing ----------------------------------------------------------------

bool KySequenceData::SetDuration(float duration) {
    // A refused value leaves the old duration in place. Zero is allowed, and ComputeScaledTime
    // deals with it.
    if (!std::isfinite(duration) || duration < 0.0f) return false;
    m_fDuration = duration;
    return true;
}

bool KySequenceData::SetFrequency(float frequency) {
    if (!std::isfinite(frequency)) return false;
    m_fFrequency = frequency;
    return true;
}

float KySequenceData::ComputeScaledTime(float time) const {
    float s = time * m_fFrequency;
    if (m_uiCycleType == LOOP) {
        // fmod by zero gives NaN, so a looping clip without length stays at 0.
        if (m_fDuration == 0.0f) {
            s = 0.0f;
        } else if (s != m_fDuration) {
            // With a length of 2, a scaled time of 5 becomes 1, and -0.5 becomes 1.5. The exact
            // end skips the wrap, so 2 stays 2 and the last frame can be reached, while 4 becomes
            // 0.
            s = std::fmod(s, m_fDuration);
            if (s < 0.0f) s += m_fDuration;
        }
    }
    // Cycle types other than LOOP get no wrap; their time is held at the nearer end.
    if (s > m_fDuration) return m_fDuration;
    if (s < 0.0f) return 0.0f;
    return s;
}

// ---- Files -----------------------------------------------------------------

bool KySequenceData::LoadSequenceDataFromFile(const char* path, std::vector<KyPointer<KySequenceData>>& datas) {
    // Emptied before loading, so a failed load leaves no old entries. The pointers collected here
    // have to hold the objects after the local stream is gone.
    datas.clear();
    KyStream stream;
    if (!stream.Load(path)) return false;
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i)
        if (KySequenceData* data = KyDynamicCast<KySequenceData>(stream.GetObjectAt(i))) datas.emplace_back(data);
    return true;
}

KySequenceData* KySequenceData::FindSequenceData(const KyStream& stream, const KyFixedString& name) {
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i) {
        KySequenceData* data = KyDynamicCast<KySequenceData>(stream.GetObjectAt(i));
        if (data != nullptr && data->m_kName == name) return data;
    }
    return nullptr;
}

KySequenceData* KySequenceData::GetSequenceData(const KyStream& stream, uint32_t index) {
    // The index counts all objects of the stream, not just sequence data, so an object of another
    // class gives null.
    if (index >= stream.GetObjectCount()) return nullptr;
    return KyDynamicCast<KySequenceData>(stream.GetObjectAt(index));
}

void KySequenceData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    // Kept until FinishLinks, which decides by it whether to convert and then sets it back to 0.
    m_uiLoadVersion = stream.GetFileVersion();
    m_evaluators.clear();
    m_uiEvaluatorCount = 0;
    m_legacyItems.clear();
    m_bEvaluatorLinks = m_bManagerLink = m_bPaletteLink = false;
    if (m_uiLoadVersion >= kVersion20501) LoadNewest(stream, m_uiLoadVersion);
    else LoadOlder(stream, m_uiLoadVersion);
    // A negative length would make every wrap run backwards.
    if (!(m_fDuration >= 0.0f)) m_fDuration = 0.0f;
}

void KySequenceData::LoadNewest(KyStream& stream, uint32_t version) {
    stream.LoadFixedString(m_kName);
    if (version > kVersion20501) {
        stream.ReadLinkIDList();
        m_bEvaluatorLinks = true;
    } else {
        // Link and five string refs an item.
        const uint32_t count = stream.ReadCount(24);
        uint32_t ignored = 0;
        stream.Read(ignored);
        m_legacyItems.resize(count);
        for (LegacyItem& item : m_legacyItems) {
            stream.ReadLinkID();
            for (KyFixedString& name : item.names) stream.LoadFixedString(name);
        }
    }
    stream.ReadLinkID();  // text keys
    stream.Read(m_fDuration);
    stream.Read(m_uiCycleType);
    stream.Read(m_fFrequency);
    stream.LoadFixedString(m_kAccumRootName);
    stream.Read(m_uiFlags);
    if (version == kVersion20501) m_uiFlags &= ~FLAG_CLEARED_AT_20501;
}

// An item takes 28 bytes with string references, seven fields of four, and 32 with the palette
// link as the eighth.
void KySequenceData::LoadOlder(KyStream& stream, uint32_t version) {
    LoadName(stream, version, m_kName);
    // Interpolator and controller links, then the names: five string refs,
    // or a palette link and five offsets.
    const uint32_t count = stream.ReadCount(StringRefs(version) ? 28 : 32);
    uint32_t ignored = 0;
    stream.Read(ignored);
    m_legacyItems.resize(count);
    for (LegacyItem& item : m_legacyItems) {
        stream.ReadLinkID();
        // Read as a plain number and not queued as a link; a queued one would shift the links that
        // ResolveLinks takes after it.
        stream.Read(ignored);  // the controller's link, unused
        if (StringRefs(version)) {
            for (KyFixedString& name : item.names) stream.LoadFixedString(name);
        } else {
            stream.Read(ignored);  // the palette's link, given once more below
            // Offsets cannot become names yet, since the palette is known after ResolveLinks;
            // FinishLinks looks them up.
            for (uint32_t& offset : item.offsets) stream.Read(offset);
        }
    }
    float unused = 0.0f;
    stream.Read(unused);
    stream.ReadLinkID();  // text keys
    stream.Read(m_uiCycleType);
    stream.Read(m_fFrequency);
    if (version < kVersion10300) stream.Read(unused);
    float begin = 0.0f;
    float end = 0.0f;
    stream.Read(begin);
    stream.Read(end);
    // Older files give a begin and an end time: 0.5 and 2.5 make a length of 2. A negative
    // difference is set to 0 by LoadBinary.
    m_fDuration = end - begin;
    if (!std::isfinite(m_fDuration)) m_fDuration = 0.0f;
    stream.ReadLinkID();  // the owning manager, dropped
    m_bManagerLink = true;
    LoadName(stream, version, m_kAccumRootName);
    if (version > kVersion20307) stream.Read(m_uiFlags);
    if (version >= kVersion10113 && version <= kVersion20100) {
        stream.ReadLinkID();
        m_bPaletteLink = true;
    }
}

void KySequenceData::ResolveLinks(KyStream& stream) {
    KyObject::ResolveLinks(stream);
    if (m_bEvaluatorLinks) {
        const uint32_t count = stream.GetLinkIDCount();
        m_evaluators.assign(count, KyPointer<KyEvaluator>());
        m_uiEvaluatorCount = 0;
        // A link of another class is no evaluator; the list closes up.
        for (uint32_t i = 0; i < count; ++i)
            if (KyEvaluator* evaluator = KyDynamicCast<KyEvaluator>(stream.ResolveLinkID()))
                m_evaluators[m_uiEvaluatorCount++] = evaluator;
    }
    for (LegacyItem& item : m_legacyItems)
        item.interpolator = KyDynamicCast<KyInterpolator>(stream.ResolveLinkID());
    m_spTextKeys = KyDynamicCast<KyTextKeyExtraData>(stream.ResolveLinkID());
    // The result is dropped, but the link was queued and has to be taken, or the palette below
    // would receive the manager's link.
    if (m_bManagerLink) stream.ResolveLinkID();
    if (m_bPaletteLink) m_spPalette = KyDynamicCast<KyStringPalette>(stream.ResolveLinkID());
}

void KySequenceData::FinishLinks(KyStream& stream) {
    KyObject::FinishLinks(stream);
    if (m_bPaletteLink) {
        for (LegacyItem& item : m_legacyItems)
            for (uint32_t n = 0; n < 5; ++n)
                item.names[n] = item.offsets[n] == kNoOffset || !m_spPalette ? KyFixedString()
                                                                            : m_spPalette->GetString(item.offsets[n]);
        m_spPalette = nullptr;
    }
    // Version 0 means that this step has already run or that nothing was loaded. Converting twice
    // would size the array from an empty item list and lose the evaluators.
    if (m_uiLoadVersion <= kVersion20501 && m_uiLoadVersion != 0) ConvertLegacyItems();
    m_legacyItems.clear();
    m_legacyItems.shrink_to_fit();
    m_bEvaluatorLinks = m_bManagerLink = m_bPaletteLink = false;
    // Done: a manager that links first may have run this already.
    m_uiLoadVersion = 0;
}

void KySequenceData::ConvertLegacyItems() {
    // One slot per item is the most that can be filled, so the writes below stay inside the array.
    SetEvaluatorArraySize(static_cast<uint32_t>(m_legacyItems.size()));
    m_uiEvaluatorCount = 0;
    // Items without an interpolator, or of a kind that does not convert,
    // leave no gap.
    for (LegacyItem& item : m_legacyItems) {
        if (!item.interpolator) continue;
        KyLegacyItemNames record;
        for (uint32_t n = 0; n < 5; ++n) record.names[n] = item.names[n];
        KyPointer<KyEvaluator> evaluator = ConvertInterpolatorToEvaluator(item.interpolator, record, true);
        if (evaluator) m_evaluators[m_uiEvaluatorCount++] = evaluator;
    }
    SortEvaluators();
}

bool KySequenceData::RegisterForSave(KyStream& stream) {
    // When the base class declines, nothing below is registered either. Both names are registered
    // because SaveBinary writes them as fixed strings.
    if (!KyObject::RegisterForSave(stream)) return false;
    for (uint32_t i = 0; i < m_uiEvaluatorCount; ++i)
        if (m_evaluators[i]) m_evaluators[i]->RegisterForSave(stream);
    if (m_spTextKeys) m_spTextKeys->RegisterForSave(stream);
    stream.RegisterFixedString(m_kName);
    stream.RegisterFixedString(m_kAccumRootName);
    return true;
}

void KySequenceData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.SaveFixedString(m_kName);
    stream.Write(m_uiEvaluatorCount);
    for (uint32_t i = 0; i < m_uiEvaluatorCount; ++i) stream.SaveLinkID(m_evaluators[i]);
    stream.SaveLinkID(m_spTextKeys);
    stream.Write(m_fDuration);
    stream.Write(m_uiCycleType);
    stream.Write(m_fFrequency);
    stream.SaveFixedString(m_kAccumRootName);
    stream.Write(m_uiFlags);
}

bool KySequenceData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* data = static_cast<const KySequenceData*>(other);
    if (!(data->m_kName == m_kName) || data->m_uiEvaluatorCount != m_uiEvaluatorCount) return false;
    for (uint32_t i = 0; i < m_uiEvaluatorCount; ++i) {
        // Evaluators are compared by position, so the same set in another order is unequal. A null
        // slot equals just another null slot.
        const KyEvaluator* a = m_evaluators[i];
        const KyEvaluator* b = data->m_evaluators[i];
        if (a == nullptr || b == nullptr) {
            if (a != b) return false;
        } else if (!a->IsEqual(b)) {
            return false;
        }
    }
    if (!m_spTextKeys || !data->m_spTextKeys) {
        if (m_spTextKeys || data->m_spTextKeys) return false;
    } else if (!m_spTextKeys->IsEqual(data->m_spTextKeys)) {
        return false;
    }
    return data->m_fDuration == m_fDuration && data->m_uiCycleType == m_uiCycleType &&
           data->m_fFrequency == m_fFrequency && data->m_kAccumRootName == m_kAccumRootName &&
           data->m_uiFlags == m_uiFlags;
}

void KySequenceData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KySequenceData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringText("m_kName", m_kName.GetText()));
    strings.Add(KyGetDebugStringUInt("m_uiNumEvaluators", m_uiEvaluatorCount));
    strings.Add(KyGetDebugStringFloat("m_fDuration", m_fDuration));
    strings.Add(KyGetDebugStringUInt("m_eCycleType", m_uiCycleType));
    strings.Add(KyGetDebugStringFloat("m_fFrequency", m_fFrequency));
    strings.Add(KyGetDebugStringText("m_kAccumRootName", m_kAccumRootName.GetText()));
    strings.Add(KyGetDebugStringUInt("m_uFlags", m_uiFlags));
}

void KySequenceData::CopyMembers(KySequenceData* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    clone->m_kName = m_kName;
    // Evaluators are cloned one by one into an array of the same capacity, with nulls kept in
    // place. Default callbacks are not copied here.
    clone->m_evaluators.assign(m_evaluators.size(), KyPointer<KyEvaluator>());
    clone->m_uiEvaluatorCount = m_uiEvaluatorCount;
    for (uint32_t i = 0; i < m_uiEvaluatorCount; ++i)
        if (m_evaluators[i])
            clone->m_evaluators[i] = static_cast<KyEvaluator*>(m_evaluators[i]->Clone(context));
    // Text keys never change while playing: the clone shares them.
    clone->m_spTextKeys = m_spTextKeys;
    clone->m_fDuration = m_fDuration;
    clone->m_uiCycleType = m_uiCycleType;
    clone->m_fFrequency = m_fFrequency;
    clone->m_kAccumRootName = m_kAccumRootName;
    clone->m_uiFlags = m_uiFlags;
}

void KySequenceData::FixUpClone(KyCloneContext& context) {
    KyObject::FixUpClone(context);
    for (uint32_t i = 0; i < m_uiEvaluatorCount; ++i)
        if (m_evaluators[i]) m_evaluators[i]->FixUpClone(context);
}

uint32_t KySequenceData::GetScratchPadBufferSize(bool cumulative, KyAVObjectPalette* palette,
                                                 uint32_t& uniqueBasisCount) const {
    constexpr uint32_t kMaxBases = 16;
    uniqueBasisCount = 0;
    const KyBSplineBasisData* bases[kMaxBases] = {};
    uint32_t counts[KyScratchPad::SP_NUM_SEGMENT_TYPES] = {};
    const bool hasRoot = m_kAccumRootName.Exists() && m_kAccumRootName.GetLength() != 0;
    for (uint32_t e = 0; e < m_uiEvaluatorCount; ++e) {
        const KyEvaluator* evaluator = m_evaluators[e].Get();
        if (evaluator == nullptr) continue;
        const bool force = cumulative && evaluator->IsTransformEvaluator() && hasRoot &&
                           evaluator->GetIDTag().GetAVObjectName() == m_kAccumRootName;
        // Fill data shared between an evaluator's channels is counted once for that evaluator, not
        // once per channel.
        bool sharedCounted = false;
        for (uint32_t c = 0; c < evaluator->GetMaxEvalChannels(); ++c) {
            uint32_t fillSize = 0;
            bool shared = false;
            KyScratchPad::SegmentType type = KyScratchPad::SP_FILL_DATA;
            KyBSplineBasisData* basis = nullptr;
            if (!evaluator->GetChannelScratchPadInfo(c, force, palette, fillSize, shared, type, basis) ||
                type < KyScratchPad::SP_COLOR_LINEAR || type >= KyScratchPad::SP_NUM_SEGMENT_TYPES) {
                continue;
            }
            // An accepted channel takes a header and a segment of its type. Its fill size is
            // rounded up to 16 below: 20 counts as 32, and 32 stays 32.
            ++counts[KyScratchPad::SP_SEGMENT_HEADER];
            ++counts[type];
            // Fill blocks start on the pad's alignment.
            if (!(shared && sharedCounted) && fillSize != 0)
                counts[KyScratchPad::SP_FILL_DATA] += (fillSize + 15u) & ~15u;
            if (shared) sharedCounted = true;
            if (basis == nullptr) continue;
            bool seen = false;
            for (uint32_t b = 0; b < uniqueBasisCount && b < kMaxBases; ++b) seen = seen || bases[b] == basis;
            if (seen) continue;
            // Past 16 different bases, new ones are counted but not remembered, so one that comes
            // up again is counted again. The count can then be too high, not too low.
            if (uniqueBasisCount < kMaxBases) bases[uniqueBasisCount] = basis;
            ++uniqueBasisCount;
        }
    }
    counts[KyScratchPad::SP_BSPLINE_BASIS] = uniqueBasisCount;
    return KyScratchPad::BlockSize(counts);
}

void KySequenceData::AddDefaultActivationCallback(KyActivationCallback* callback, KyControllerManager* manager) {
    if (callback != nullptr) m_defaultCallbacks.push_back({callback, manager});
}

// A null callback removes all entries of the given manager; otherwise both parts of the pair must
// match, and duplicates go too.
void KySequenceData::RemoveDefaultActivationCallback(KyActivationCallback* callback, KyControllerManager* manager) {
    for (size_t i = 0; i < m_defaultCallbacks.size();) {
        const DefaultCallback pair = m_defaultCallbacks[i];
        if (pair.m_pkManager != manager || (callback != nullptr && pair.m_pkCallback != callback)) {
            ++i;
            continue;
        }
        // The last entry fills the gap, so the index stays put to test it next. The order of the
        // callbacks is not kept.
        m_defaultCallbacks[i] = m_defaultCallbacks.back();
        m_defaultCallbacks.pop_back();
        // Removal by null callback changes this list alone. A named callback is also taken off the
        // manager's sequence for this data, unless that sequence is inactive.
        if (callback == nullptr || manager == nullptr) continue;
        KyControllerSequence* sequence = manager->GetSequenceByData(this);
        if (sequence != nullptr && sequence->GetState() != KyControllerSequence::INACTIVE)
            sequence->RemoveActivationCallback(callback);
    }
}
