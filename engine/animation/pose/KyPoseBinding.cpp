// KyPoseBinding: entries by hashed ID, channels by type, growth, the
// accumulation root's channels, and the stream record.
#include "engine/animation/pose/KyPoseBinding.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/animation/pose/KyPoseBuffer.h"
#include "engine/main/object/KyDebugStrings.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Log/Log.h"

namespace {

constexpr uint16_t kNone = KyPoseBinding::kNone;
constexpr uint32_t kLargestPrime = 1031;
const char kTransformController[] = "KyTransformController";

// The smallest prime at least n, 1031 at most (the engine's prime table).
uint32_t NextPrime(uint32_t n) {
    // The next prime after 1021 is 1031, so this shortcut is exact up to 1031 and a cap beyond it.
    // The search below therefore starts at 1021 or less and ends by 1021.
    if (n > 1021) return kLargestPrime;
    for (uint32_t candidate = n < 2 ? 2 : n;; ++candidate) {
        bool prime = true;
        for (uint32_t d = 2; d * d <= candidate; ++d)
            if (candidate % d == 0) {
                prime = false;
                break;
            }
        if (prime) return candidate;
    }
}

// Decides where an entry keeps its indices: a transform entry puts position and scale in fields of
// their own and leaves m_kHandle to the rotation.
bool IsTransformController(const KyFixedString& ctlrType) {
    return ctlrType.Exists() && std::strcmp(ctlrType.GetText(), kTransformController) == 0;
}

// Rebuilds the tag an entry was made from, so that Bucket hashes a stored entry just as FindEntry
// hashes an evaluator's tag. The five names must stay in this order.
KyEvaluator::IDTag TagOf(const KyPoseBinding::BindingEntry& entry) {
    return KyEvaluator::IDTag(entry.m_kAVObjectName, entry.m_kPropertyType, entry.m_kCtlrType, entry.m_kCtlrID,
                              entry.m_kEvaluatorID);
}

bool SameNames(const KyPoseBinding::BindingEntry& a, const KyPoseBinding::BindingEntry& b) {
    return a.m_kAVObjectName == b.m_kAVObjectName && a.m_kPropertyType == b.m_kPropertyType &&
           a.m_kCtlrType == b.m_kCtlrType && a.m_kCtlrID == b.m_kCtlrID && a.m_kEvaluatorID == b.m_kEvaluatorID;
}

// The order of the groups in the channel list and of the counts in the stream. m_ausCounts and
// m_ausStarts are indexed by position here, as are kFloat, kPoint3 and kRotation below, so a
// reorder must change those three and would misread saved bindings.
constexpr uint16_t kTypes[KyPoseBinding::kTypeCount] = {
    KyPoseBuffer::PB_COLOR, KyPoseBuffer::PB_BOOL,     KyPoseBuffer::PB_FLOAT,
    KyPoseBuffer::PB_POINT3, KyPoseBuffer::PB_ROTATION, KyPoseBuffer::PB_REFERENCED,
};
constexpr uint32_t kFloat = 2;
constexpr uint32_t kPoint3 = 3;
constexpr uint32_t kRotation = 4;

}  // namespace

KY_IMPLEMENT_RTTI(KyPoseBinding, KyObject)
KY_IMPLEMENT_CLONING(KyPoseBinding)

// ---- Entries -----------------------------------------------------------------

KyPoseBufferHandle KyPoseBinding::BindingEntry::GetHandle(uint16_t dataType) const {
    // m_kHandle holds one type only, so a transform entry answers for its rotation here and for
    // position and scale from the two indices below. A type the entry lacks gets a default handle,
    // which callers test with IsValid.
    if (m_kHandle.GetDataType() == dataType) return m_kHandle;
    if (dataType == KyPoseBuffer::PB_POINT3 && m_usPosIndex != kNone)
        return KyPoseBufferHandle(KyPoseBuffer::PB_POINT3, m_usPosIndex);
    if (dataType == KyPoseBuffer::PB_FLOAT && m_usScaleIndex != kNone)
        return KyPoseBufferHandle(KyPoseBuffer::PB_FLOAT, m_usScaleIndex);
    return KyPoseBufferHandle();
}

bool KyPoseBinding::BindingEntry::HasFloatHandle() const {
    return m_kHandle.GetDataType() == KyPoseBuffer::PB_FLOAT || m_usScaleIndex != kNone;
}

uint32_t KyPoseBinding::TypeIndex(uint16_t dataType) {
    for (uint32_t t = 0; t < kTypeCount; ++t)
        if (kTypes[t] == dataType) return t;
    return kTypeCount;
}

uint16_t KyPoseBinding::GetDataType(const KyEvaluator& evaluator, uint32_t channel) {
    if (evaluator.IsReferencedEvaluator()) return KyPoseBuffer::PB_REFERENCED;
    const uint32_t type = evaluator.GetEvalChannelType(channel);
    // Channel types count from 1 and become single bits: type 1 gives 1, type 3 gives 1 << 2 = 4.
    // Type 0 is refused first because type - 1 would wrap to a huge shift.
    if (type == 0 || type > KyEvaluator::CHANNEL_ROTATION) return KyPoseBuffer::PB_INVALID;
    return static_cast<uint16_t>(1u << (type - 1));
}

// ---- Construction ----------------------------------------------------------

KyPoseBinding::KyPoseBinding(const LODSource* lod, const KyFixedString& accumRoot, bool cumulative) {
    // The LOD count and the root's name must be set before AddAccumulationBindings, which reads
    // both: the name makes the tag, and the count gives the level of a root that lod does not
    // know. A null source or one without levels keeps the count's initial value.
    if (lod != nullptr && lod->GetLODCount() > 0) m_sLODCount = lod->GetLODCount();
    if (accumRoot.Exists() && accumRoot.GetText()[0] != '\0') {
        m_usAccumChannels = cumulative ? 2 : 0;
        m_kAccumRootName = accumRoot;
        AddAccumulationBindings(lod);
    }
}

KyPoseBinding::~KyPoseBinding() {
    Clear();
}

// Leaves the root name, m_usAccumChannels and the LOD count as they are. The group counts must go
// to zero with the arrays, because Grow copies as many old channels as m_ausCounts says and would
// read through the null list.
void KyPoseBinding::Clear() {
    delete[] m_pusChannels;
    delete[] m_pkEntries;
    delete[] m_pusHashTable;
    m_pusChannels = nullptr;
    m_pkEntries = nullptr;
    m_pusHashTable = nullptr;
    m_usChannelCount = m_usEntryCount = m_usHashSize = 0;
    std::memset(m_ausCounts, 0, sizeof(m_ausCounts));
    std::memset(m_ausStarts, 0, sizeof(m_ausStarts));
}

void KyPoseBinding::AddAccumulationBindings(const LODSource* lod) {
    // The binding is new: the root's channels are 0 and 1 of their groups.
    EnsureHashTableSize(31);
    const KyFixedString transform(kTransformController);
    const KyEvaluator::IDTag tag(m_kAccumRootName, KyFixedString(), transform, KyFixedString(), KyFixedString());
    uint16_t index = FindEntry(tag);
    uint32_t counts[kTypeCount];
    for (uint32_t t = 0; t < kTypeCount; ++t) counts[t] = m_ausCounts[t];
    const BindingEntry* found = index != kNone ? &m_pkEntries[index] : nullptr;
    const bool needFloat = found == nullptr || !found->HasFloatHandle();
    const bool needPoint3 = found == nullptr || !found->GetHandle(KyPoseBuffer::PB_POINT3).IsValid();
    const bool needRotation = found == nullptr || found->m_kHandle.GetDataType() != KyPoseBuffer::PB_ROTATION;
    // Each group gets two channels, both naming the root's entry, while the entry's own index or
    // handle points at the first. On an empty binding the three counts become 2, so Grow starts
    // the floats at 0, the points at 2 and the rotations at 4.
    if (needFloat) counts[kFloat] += 2;
    if (needPoint3) counts[kPoint3] += 2;
    if (needRotation) counts[kRotation] += 2;
    const uint32_t entries = m_usEntryCount + (found == nullptr ? 1 : 0);
    if (!Grow(counts, entries)) return;
    if (index == kNone) {
        index = static_cast<uint16_t>(entries - 1);
        BindingEntry& entry = m_pkEntries[index];
        entry.m_kAVObjectName = m_kAccumRootName;
        entry.m_kCtlrType = transform;
        int16_t level = 0;
        entry.m_sLOD = lod != nullptr && lod->GetNodeLOD(m_kAccumRootName, level) ? level
                                                                                  : static_cast<int16_t>(m_sLODCount - 1);
        Link(index);
    }
    BindingEntry& entry = m_pkEntries[index];
    const bool transformEntry = IsTransformController(entry.m_kCtlrType);
    if (needFloat) {
        m_pusChannels[m_ausStarts[kFloat]] = m_pusChannels[m_ausStarts[kFloat] + 1] = index;
        if (transformEntry) entry.m_usScaleIndex = 0;
        else entry.m_kHandle = KyPoseBufferHandle(KyPoseBuffer::PB_FLOAT, 0);
    }
    if (needPoint3) {
        m_pusChannels[m_ausStarts[kPoint3]] = m_pusChannels[m_ausStarts[kPoint3] + 1] = index;
        if (transformEntry) entry.m_usPosIndex = 0;
        else entry.m_kHandle = KyPoseBufferHandle(KyPoseBuffer::PB_POINT3, 0);
    }
    if (needRotation) {
        m_pusChannels[m_ausStarts[kRotation]] = m_pusChannels[m_ausStarts[kRotation] + 1] = index;
        entry.m_kHandle = KyPoseBufferHandle(KyPoseBuffer::PB_ROTATION, 0);
    }
}

// ---- Hashing ---------------------------------------------------------------

uint16_t KyPoseBinding::Bucket(const BindingEntry& entry) const {
    return static_cast<uint16_t>(KyEvaluator::IDTag::GetHashCode(TagOf(entry)) % m_usHashSize);
}

// Pushes the entry at the head of its bucket's chain: with entries 0 and then 1 in one bucket, the
// bucket holds 1, whose next is 0, whose next is kNone. The names must be final and a table must
// exist, as the bucket is the names' hash modulo its size. Linking an entry that is already the
// head would make it its own successor.
void KyPoseBinding::Link(uint16_t entryIndex) {
    BindingEntry& entry = m_pkEntries[entryIndex];
    const uint16_t bucket = Bucket(entry);
    entry.m_usNext = m_pusHashTable[bucket];
    m_pusHashTable[bucket] = entryIndex;
}

void KyPoseBinding::EnsureHashTableSize(uint32_t size) {
    if (m_usHashSize >= size) return;
    const uint32_t prime = NextPrime(size);
    auto* table = new (std::nothrow) uint16_t[prime];
    if (table == nullptr) return;
    for (uint32_t i = 0; i < prime; ++i) table[i] = kNone;
    delete[] m_pusHashTable;
    m_pusHashTable = table;
    m_usHashSize = static_cast<uint16_t>(prime);
    // The bucket depends on the size, so every entry is linked again: hash code 130 falls in
    // bucket 6 of 31 but 3 of 127. Callers do this before Grow, since new entries would otherwise
    // be linked here without names and then a second time once named.
    for (uint16_t i = 0; i < m_usEntryCount; ++i) {
        m_pkEntries[i].m_usNext = kNone;
        Link(i);
    }
}

uint16_t KyPoseBinding::FindEntry(const KyEvaluator::IDTag& tag) const {
    if (m_pusHashTable == nullptr || m_usEntryCount == 0) return kNone;
    // Must agree with Bucket, or an entry linked in one bucket is sought in another: the tag's 31
    // and 127 values have to equal its hash code modulo those sizes. AddBindings asks for these
    // two sizes; a loaded table may have another.
    const uint16_t bucket = m_usHashSize == 31    ? tag.GetHashValue31()
                            : m_usHashSize == 127 ? tag.GetHashValue127()
                                                  : static_cast<uint16_t>(KyEvaluator::IDTag::GetHashCode(tag) % m_usHashSize);
    // A chain is at most every entry long (a loaded table is checked).
    uint32_t steps = 0;
    for (uint16_t i = m_pusHashTable[bucket]; i != kNone && i < m_usEntryCount && steps <= m_usEntryCount;
         i = m_pkEntries[i].m_usNext, ++steps) {
        const BindingEntry& entry = m_pkEntries[i];
        if (entry.m_kAVObjectName == tag.GetAVObjectName() && entry.m_kPropertyType == tag.GetPropertyType() &&
            entry.m_kCtlrType == tag.GetCtlrType() && entry.m_kCtlrID == tag.GetCtlrID() &&
            entry.m_kEvaluatorID == tag.GetEvaluatorID())
            return i;
    }
    return kNone;
}

// The pointer is into the entry array, which Grow replaces when entries are added, so it must not
// be held across AddBindings.
const KyPoseBinding::BindingEntry* KyPoseBinding::GetEntry(const KyEvaluator::IDTag& tag) const {
    const uint16_t index = FindEntry(tag);
    return index == kNone ? nullptr : &m_pkEntries[index];
}

const KyPoseBinding::BindingEntry* KyPoseBinding::GetEntry(const KyFixedString& avObjectName,
                                                           const KyFixedString& propertyType,
                                                           const KyFixedString& ctlrType, const KyFixedString& ctlrID,
                                                           const KyFixedString& evaluatorID) const {
    return GetEntry(KyEvaluator::IDTag(avObjectName, propertyType, ctlrType, ctlrID, evaluatorID));
}

// ---- Growth ----------------------------------------------------------------

bool KyPoseBinding::Grow(const uint32_t counts[kTypeCount], uint32_t entryCount) {
    // Both arguments are new totals, not additions. Both arrays are allocated before any member
    // changes, so a false return leaves the binding as it was. After success the caller must fill
    // the new channels, and name and link the new entries.
    uint32_t total = 0;
    for (uint32_t t = 0; t < kTypeCount; ++t) total += counts[t];
    if (total > kMaxCount || entryCount > kMaxCount) return false;
    auto* channels = total > 0 ? new (std::nothrow) uint16_t[total] : nullptr;
    if (total > 0 && channels == nullptr) return false;
    BindingEntry* entries = m_pkEntries;
    if (entryCount > m_usEntryCount) {
        entries = new (std::nothrow) BindingEntry[entryCount];
        if (entries == nullptr) {
            delete[] channels;
            return false;
        }
        for (uint16_t i = 0; i < m_usEntryCount; ++i) entries[i] = m_pkEntries[i];
    }
    uint32_t start = 0;
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        // Old channels keep their places in the group and new slots follow as kNone. Growing the
        // floats from 2 to 3 moves the points' start from 2 to 3, yet handles stay valid because
        // their index counts from the group's start. The old start and count are read here before
        // the next lines replace them.
        for (uint32_t i = 0; i < counts[t]; ++i)
            channels[start + i] = i < m_ausCounts[t] ? m_pusChannels[m_ausStarts[t] + i] : kNone;
        m_ausStarts[t] = static_cast<uint16_t>(start);
        m_ausCounts[t] = static_cast<uint16_t>(counts[t]);
        start += counts[t];
    }
    delete[] m_pusChannels;
    m_pusChannels = channels;
    m_usChannelCount = static_cast<uint16_t>(total);
    if (entries != m_pkEntries) {
        delete[] m_pkEntries;
        m_pkEntries = entries;
        m_usEntryCount = static_cast<uint16_t>(entryCount);
    }
    return true;
}

bool KyPoseBinding::AddBindings(KyEvaluator* const* evaluators, uint32_t count, const LODSource* lod) {
    if (evaluators == nullptr || count == 0) return true;
    // Done before the search, so the tags are looked up in the final table. The larger of the
    // present entry count and the batch decides, not their sum: 37 gives 127 buckets, 36 gives 31.
    // A table above 31 is left as it is.
    if (m_usHashSize <= 31) EnsureHashTableSize((m_usEntryCount > count ? m_usEntryCount : count) > 36 ? 127 : 31);

    // What each evaluator needs: bit 0 its channel 0, bit 1 the rotation,
    // bit 2 the scale, bit 3 a new entry.
    std::vector<uint8_t> needs(count, 0);
    std::vector<uint16_t> found(count, kNone);
    uint32_t counts[kTypeCount];
    for (uint32_t t = 0; t < kTypeCount; ++t) counts[t] = m_ausCounts[t];
    uint32_t entryCount = m_usEntryCount;
    bool any = false;
    for (uint32_t e = 0; e < count; ++e) {
        const KyEvaluator* evaluator = evaluators[e];
        if (evaluator == nullptr) continue;
        found[e] = FindEntry(evaluator->GetIDTag());
        const BindingEntry* entry = found[e] != kNone ? &m_pkEntries[found[e]] : nullptr;
        const uint16_t type0 = GetDataType(*evaluator, 0);
        // An entry that already has this type keeps its channel, so evaluators with the same tag
        // from different calls share it. Each bit set here is matched by one count, the slot that
        // the second loop fills.
        if (type0 != KyPoseBuffer::PB_INVALID && (entry == nullptr || !entry->GetHandle(type0).IsValid())) {
            needs[e] |= 1;
            ++counts[TypeIndex(type0)];
        }
        if (evaluator->IsTransformEvaluator()) {
            if (GetDataType(*evaluator, 1) != KyPoseBuffer::PB_INVALID &&
                (entry == nullptr || entry->m_kHandle.GetDataType() != KyPoseBuffer::PB_ROTATION)) {
                needs[e] |= 2;
                ++counts[kRotation];
            }
            if (GetDataType(*evaluator, 2) != KyPoseBuffer::PB_INVALID &&
                (entry == nullptr || !entry->HasFloatHandle())) {
                needs[e] |= 4;
                ++counts[kFloat];
            }
        }
        if (needs[e] != 0 && entry == nullptr) {
            needs[e] |= 8;
            ++entryCount;
        }
        any = any || needs[e] != 0;
    }
    if (!any) return true;
    uint32_t total = 0;
    for (uint32_t t = 0; t < kTypeCount; ++t) total += counts[t];
    // Grow refuses the same totals but silently; testing here lets the log give the numbers.
    if (total > kMaxCount || entryCount > kMaxCount) {
        TOV_LOG(tov::kLogErr2, "KyPoseBinding: %u channels and %u entries would pass 65,535; nothing is bound", total,
                entryCount);
        return false;
    }
    // Taken before Grow, which replaces the counts with the new totals. These are the first free
    // slots: with 2 floats bound and one to add, the group grows to 3 and the new float gets index
    // 2.
    uint16_t next[kTypeCount];
    for (uint32_t t = 0; t < kTypeCount; ++t) next[t] = m_ausCounts[t];
    uint16_t nextEntry = m_usEntryCount;
    if (!Grow(counts, entryCount)) return false;

    for (uint32_t e = 0; e < count; ++e) {
        if (needs[e] == 0) continue;
        const KyEvaluator& evaluator = *evaluators[e];
        // An index rather than a pointer is carried over from the first loop, because Grow may
        // have replaced the entry array.
        uint16_t index = found[e];
        if (needs[e] & 8) {
            index = nextEntry++;
            BindingEntry& entry = m_pkEntries[index];
            const KyEvaluator::IDTag& tag = evaluator.GetIDTag();
            entry.m_kAVObjectName = tag.GetAVObjectName();
            entry.m_kPropertyType = tag.GetPropertyType();
            entry.m_kCtlrType = tag.GetCtlrType();
            entry.m_kCtlrID = tag.GetCtlrID();
            entry.m_kEvaluatorID = tag.GetEvaluatorID();
            // Only a transform evaluator's object is looked up in lod. Other evaluators, and
            // objects that lod does not know, get the last level, m_sLODCount - 1.
            int16_t level = 0;
            if (lod != nullptr && evaluator.IsTransformEvaluator() && lod->GetNodeLOD(tag.GetAVObjectName(), level))
                entry.m_sLOD = level;
            else entry.m_sLOD = static_cast<int16_t>(m_sLODCount - 1);
            Link(index);
        }
        BindingEntry& entry = m_pkEntries[index];
        const bool transformEntry = IsTransformController(entry.m_kCtlrType);
        if (needs[e] & 1) {
            const uint16_t type = GetDataType(evaluator, 0);
            const uint32_t t = TypeIndex(type);
            const uint16_t i = next[t]++;
            m_pusChannels[m_ausStarts[t] + i] = index;
            // In a transform entry a point becomes the position index and a float the scale index,
            // so m_kHandle stays free for the rotation stored below. Other entries keep channel 0
            // in m_kHandle itself.
            if (transformEntry && type != KyPoseBuffer::PB_ROTATION) {
                if (type == KyPoseBuffer::PB_POINT3) entry.m_usPosIndex = i;
                else entry.m_usScaleIndex = i;
            } else {
                entry.m_kHandle = KyPoseBufferHandle(type, i);
            }
        }
        if (needs[e] & 2) {
            // The channel slot names the entry and the entry's handle names the slot, counted from
            // the group's start: with rotations starting at 4, index 2 is slot 6.
            const uint16_t i = next[kRotation]++;
            m_pusChannels[m_ausStarts[kRotation] + i] = index;
            entry.m_kHandle = KyPoseBufferHandle(KyPoseBuffer::PB_ROTATION, i);
        }
        if (needs[e] & 4) {
            const uint16_t i = next[kFloat]++;
            m_pusChannels[m_ausStarts[kFloat] + i] = index;
            if (transformEntry) entry.m_usScaleIndex = i;
            else entry.m_kHandle = KyPoseBufferHandle(KyPoseBuffer::PB_FLOAT, i);
        }
    }
    return true;
}

// ---- Stream ----------------------------------------------------------------

void KyPoseBinding::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    // Zeroes the group counts, so that Grow below copies nothing from the previous contents.
    Clear();
    stream.LoadFixedString(m_kAccumRootName);
    stream.Read(m_usAccumChannels);
    uint16_t stored[kTypeCount];
    uint32_t counts[kTypeCount];
    // Kept in 32 bits: six groups can add up to 393,210, which a 16-bit sum would wrap, perhaps
    // onto a small channel count that then seems to match.
    uint32_t sum = 0;
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        stream.Read(stored[t]);
        counts[t] = stored[t];
        sum += stored[t];
    }
    uint16_t entryCount = 0;
    uint16_t channelCount = 0;
    stream.Read(entryCount);
    stream.Read(channelCount);
    // Every count is checked before it sizes or indexes anything: the
    // channel list must be the six groups, and entries take 32 bytes each.
    if (sum != channelCount || sum > kMaxCount || entryCount > kMaxCount) {
        stream.MarkDamaged("a pose binding's channel count is not the sum of its groups");
        return;
    }
    // An entry's 32 bytes are six 16-bit fields, 12 bytes, and 20 for its five names. The test
    // keeps a short stream from asking for large arrays: 65,535 entries would need 2,097,120
    // bytes.
    if (uint64_t{channelCount} * 2 + uint64_t{entryCount} * 32 > stream.BytesLeft()) {
        stream.MarkDamaged("a pose binding's counts are larger than the bytes left");
        return;
    }
    if (!Grow(counts, entryCount)) {
        stream.MarkDamaged("a pose binding cannot be held");
        return;
    }
    m_usEntryCount = entryCount;
    for (uint16_t c = 0; c < channelCount; ++c) {
        stream.Read(m_pusChannels[c]);
        if (m_pusChannels[c] >= entryCount) {
            stream.MarkDamaged("a pose binding's channel names no entry");
            return;
        }
    }
    for (uint16_t e = 0; e < entryCount; ++e) {
        BindingEntry& entry = m_pkEntries[e];
        stream.LoadFixedString(entry.m_kAVObjectName);
        stream.LoadFixedString(entry.m_kPropertyType);
        stream.LoadFixedString(entry.m_kCtlrType);
        stream.LoadFixedString(entry.m_kCtlrID);
        stream.LoadFixedString(entry.m_kEvaluatorID);
        stream.Read(entry.m_sLOD);
        stream.Read(entry.m_usNext);
        uint16_t type = 0;
        uint16_t index = 0;
        stream.Read(type);
        stream.Read(index);
        stream.Read(entry.m_usPosIndex);
        stream.Read(entry.m_usScaleIndex);
        const uint32_t t = TypeIndex(type);
        // An entry may have no handle, so PB_INVALID passes with any index. Otherwise the index
        // must lie inside its type's group; TypeIndex gives kTypeCount for an unknown type, which
        // is tested before it can index m_ausCounts.
        const bool handleOk = type == KyPoseBuffer::PB_INVALID || (t < kTypeCount && index < m_ausCounts[t]);
        if (!handleOk || (entry.m_usNext != kNone && entry.m_usNext >= entryCount) ||
            (entry.m_usPosIndex != kNone && entry.m_usPosIndex >= m_ausCounts[kPoint3]) ||
            (entry.m_usScaleIndex != kNone && entry.m_usScaleIndex >= m_ausCounts[kFloat])) {
            stream.MarkDamaged("a pose binding's entry names a channel or entry it does not have");
            return;
        }
        entry.m_kHandle = KyPoseBufferHandle(type, index);
    }
    uint16_t hashSize = 0;
    stream.Read(hashSize);
    // A size of 0 is accepted: FindEntry then finds nothing until AddBindings makes a table and
    // links every entry again.
    if (hashSize > kLargestPrime || uint64_t{hashSize} * 2 > stream.BytesLeft()) {
        stream.MarkDamaged("a pose binding's hash table is larger than the bytes left");
        return;
    }
    if (hashSize > 0) {
        m_pusHashTable = new (std::nothrow) uint16_t[hashSize];
        if (m_pusHashTable == nullptr) {
            stream.MarkDamaged("a pose binding cannot be held");
            return;
        }
        m_usHashSize = hashSize;
        for (uint16_t b = 0; b < hashSize; ++b) {
            stream.Read(m_pusHashTable[b]);
            if (m_pusHashTable[b] != kNone && m_pusHashTable[b] >= entryCount) {
                stream.MarkDamaged("a pose binding's hash table names no entry");
                return;
            }
        }
        // Every chain must end: no entry is visited twice.
        std::vector<uint8_t> seen(entryCount, 0);
        for (uint16_t b = 0; b < hashSize; ++b)
            for (uint16_t i = m_pusHashTable[b]; i != kNone; i = m_pkEntries[i].m_usNext) {
                // Two chains that meet in one entry are refused as well as a loop, since Link puts
                // an entry in one bucket. A second visit ends the load, so the walk makes at most
                // entryCount + 1 visits. Indexing with m_usNext relies on the range check made as
                // each entry was read.
                if (seen[i]) {
                    stream.MarkDamaged("a pose binding's hash chains loop");
                    return;
                }
                seen[i] = 1;
            }
    }
}

bool KyPoseBinding::RegisterForSave(KyStream& stream) {
    if (!KyObject::RegisterForSave(stream)) return false;
    // The same strings that SaveBinary writes, the root's name and five for each entry; a string
    // added there belongs here too.
    stream.RegisterFixedString(m_kAccumRootName);
    for (uint16_t e = 0; e < m_usEntryCount; ++e) {
        const BindingEntry& entry = m_pkEntries[e];
        stream.RegisterFixedString(entry.m_kAVObjectName);
        stream.RegisterFixedString(entry.m_kPropertyType);
        stream.RegisterFixedString(entry.m_kCtlrType);
        stream.RegisterFixedString(entry.m_kCtlrID);
        stream.RegisterFixedString(entry.m_kEvaluatorID);
    }
    return true;
}

void KyPoseBinding::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.SaveFixedString(m_kAccumRootName);
    stream.Write(m_usAccumChannels);
    // The starts are not written, because Grow finds them again as running sums: counts of 2, 1
    // and 3 give starts of 0, 2 and 3. The order of all fields must match LoadBinary's.
    for (uint32_t t = 0; t < kTypeCount; ++t) stream.Write(m_ausCounts[t]);
    stream.Write(m_usEntryCount);
    stream.Write(m_usChannelCount);
    for (uint16_t c = 0; c < m_usChannelCount; ++c) stream.Write(m_pusChannels[c]);
    for (uint16_t e = 0; e < m_usEntryCount; ++e) {
        const BindingEntry& entry = m_pkEntries[e];
        stream.SaveFixedString(entry.m_kAVObjectName);
        stream.SaveFixedString(entry.m_kPropertyType);
        stream.SaveFixedString(entry.m_kCtlrType);
        stream.SaveFixedString(entry.m_kCtlrID);
        stream.SaveFixedString(entry.m_kEvaluatorID);
        stream.Write(entry.m_sLOD);
        stream.Write(entry.m_usNext);
        stream.Write(entry.m_kHandle.GetDataType());
        stream.Write(entry.m_kHandle.GetIndex());
        stream.Write(entry.m_usPosIndex);
        stream.Write(entry.m_usScaleIndex);
    }
    stream.Write(m_usHashSize);
    for (uint16_t b = 0; b < m_usHashSize; ++b) stream.Write(m_pusHashTable[b]);
}

bool KyPoseBinding::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* binding = static_cast<const KyPoseBinding*>(other);
    // Equal entry counts let the loop below index both arrays with one e. The hash table is not
    // compared, as it only serves the search by name.
    if (binding->m_usChannelCount != m_usChannelCount || binding->m_usEntryCount != m_usEntryCount ||
        std::memcmp(binding->m_ausCounts, m_ausCounts, sizeof(m_ausCounts)) != 0 ||
        !(binding->m_kAccumRootName == m_kAccumRootName) || binding->m_usAccumChannels != m_usAccumChannels)
        return false;
    for (uint16_t e = 0; e < m_usEntryCount; ++e) {
        const BindingEntry& a = m_pkEntries[e];
        const BindingEntry& b = binding->m_pkEntries[e];
        const bool sameNames = SameNames(a, b) && a.m_sLOD == b.m_sLOD;
        const bool sameChannels = a.m_kHandle.m_value == b.m_kHandle.m_value && a.m_usPosIndex == b.m_usPosIndex &&
                                  a.m_usScaleIndex == b.m_usScaleIndex;
        if (!sameNames && !sameChannels) return false;
    }
    return true;
}

void KyPoseBinding::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyPoseBinding::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringText("m_kAccumRootName", m_kAccumRootName.GetText()));
    strings.Add(KyGetDebugStringUInt("m_usNumChannels", m_usChannelCount));
    strings.Add(KyGetDebugStringUInt("m_usNumBindings", m_usEntryCount));
}

void KyPoseBinding::CopyMembers(KyPoseBinding* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    clone->m_kAccumRootName = m_kAccumRootName;
    clone->m_usAccumChannels = m_usAccumChannels;
    clone->m_sLODCount = m_sLODCount;
    uint32_t counts[kTypeCount];
    for (uint32_t t = 0; t < kTypeCount; ++t) counts[t] = m_ausCounts[t];
    // Sets the clone's starts and counts and makes its arrays, whose contents are then copied
    // over. On failure the clone keeps the root's name but has no channels or entries to search.
    if (!clone->Grow(counts, m_usEntryCount)) return;
    if (m_usChannelCount > 0) std::memcpy(clone->m_pusChannels, m_pusChannels, sizeof(uint16_t) * m_usChannelCount);
    for (uint16_t e = 0; e < m_usEntryCount; ++e) clone->m_pkEntries[e] = m_pkEntries[e];
    // The copied entries carry m_usNext, so the same table at the same size keeps its chains
    // without hashing again. If it cannot be allocated, the clone's size stays 0 and the next
    // AddBindings with evaluators builds a table.
    if (m_usHashSize > 0) {
        clone->m_pusHashTable = new (std::nothrow) uint16_t[m_usHashSize];
        if (clone->m_pusHashTable != nullptr) {
            std::memcpy(clone->m_pusHashTable, m_pusHashTable, sizeof(uint16_t) * m_usHashSize);
            clone->m_usHashSize = m_usHashSize;
        }
    }
}
