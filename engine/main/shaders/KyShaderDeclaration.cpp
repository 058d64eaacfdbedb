// Shader declarations: entries and the kind-to-semantic tables.
#include "engine/main/shaders/KyShaderDeclaration.h"

#include "engine/main/object/KyStandardSemantics.h"

// Keeps shader inputs as a fixed grid of slots, streams by entries, and translates parameter kinds
// into two naming schemes. Create sizes the grid once, and SetEntry is the one place that fills a
// slot; SetEntryByKind works out a usage name and index and hands over to it. The usage names live
// in a file-wide table that InitUsageNames must fill before SetEntryByKind is used, or entries get
// empty usage names. GetSemantic goes the other way, from a kind to the stream data that feeds it,
// and reads the standard semantics directly.
KY_IMPLEMENT_RTTI(KyShaderDeclaration, KyObject)

namespace {

// The Direct3D usage order, as indices into the engine's semantic names.
constexpr uint32_t kUsageSemantics[KyShaderDeclaration::kUsageCount] = {1, 6, 7, 2, 9, 5, 4, 3, 10, 13, 8, 12, 11, 14};
// Positions in kUsageSemantics, not semantic indices. The two numberings differ: kTangent is 6
// here, and kUsageSemantics[6] is 4, which is kSemTangent.
enum Usage : uint32_t {
    kPosition = 0,
    kBlendWeight = 1,
    kBlendIndices = 2,
    kNormal = 3,
    kTexCoord = 5,
    kTangent = 6,
    kBinormal = 7,
    kColor = 10,
};
// Empty strings until InitUsageNames runs and again after ShutdownUsageNames.
KyFixedString s_usageNames[KyShaderDeclaration::kUsageCount];

// Indexed by data type, 0 to 16. kUnusedType is 17, one past the end, so GetComponentCount answers
// 0 for it through the bounds check alone.
constexpr uint32_t kComponentCounts[] = {1, 2, 3, 4, 4, 4, 2, 4, 4, 2, 4, 2, 4, 3, 3, 2, 4};

// Semantic-name indices of the stream semantics kinds read.
enum Semantic : uint32_t {
    kSemPosition = 1,
    kSemNormal = 2,
    kSemBinormal = 3,
    kSemTangent = 4,
    kSemTexCoord = 5,
    kSemBlendWeight = 6,
    kSemBlendIndices = 7,
    kSemColor = 8,
    kSemDataStream = 15,
    kSemPositionBindPose = 20,
    kSemNormalBindPose = 21,
    kSemBinormalBindPose = 22,
    kSemTangentBindPose = 23,
    kSemInstanceTransforms = 28,
};

// Compares the fields that SetEntry writes; m_uiReserved is left out because no setter here
// touches it.
bool SameEntry(const KyShaderDeclaration::Entry& entry, int32_t kind, uint32_t dataType,
               const KyFixedString& usage, uint32_t usageIndex, uint32_t extra) {
    return entry.m_iKind == kind && entry.m_uiDataType == dataType && entry.m_kUsage == usage &&
           entry.m_uiUsageIndex == usageIndex && entry.m_uiExtra == extra;
}

}  // namespace

// The standard semantics must already be set up, since their names are copied from there.
void KyShaderDeclaration::InitUsageNames() {
    for (uint32_t i = 0; i < kUsageCount; ++i) s_usageNames[i] = KyStandardSemantics::Get(kUsageSemantics[i]);
}

// Drops the names at shutdown rather than leaving them to static destruction, which runs after the
// program's main function has ended.
void KyShaderDeclaration::ShutdownUsageNames() {
    for (KyFixedString& name : s_usageNames) name = KyFixedString();
}

const KyFixedString& KyShaderDeclaration::GetUsageName(uint32_t usage) {
    // A static, because the function returns a reference and a local string would be gone by then.
    static const KyFixedString kNone;
    return usage < kUsageCount ? s_usageNames[usage] : kNone;
}

uint32_t KyShaderDeclaration::GetComponentCount(uint32_t dataType) {
    return dataType < sizeof(kComponentCounts) / sizeof(kComponentCounts[0]) ? kComponentCounts[dataType] : 0;
}

KyShaderDeclaration* KyShaderDeclaration::Create(uint32_t maxEntries, uint32_t streamCount) {
    auto* declaration = new (std::nothrow) KyShaderDeclaration();
    if (declaration == nullptr) return nullptr;
    declaration->m_kStreams.resize(streamCount);
    // Each slot starts with kUnusedKind and kUnusedType. The vectors are not resized after this,
    // so pointers from GetEntry hold for the declaration's life.
    for (Stream& stream : declaration->m_kStreams) stream.entries.resize(maxEntries);
    declaration->m_uiMaxEntries = maxEntries;
    return declaration;
}

uint32_t KyShaderDeclaration::GetEntryCount(uint32_t stream) const {
    return stream < GetStreamCount() ? m_kStreams[stream].entryCount : 0;
}

const KyShaderDeclaration::Entry* KyShaderDeclaration::GetEntry(uint32_t stream, uint32_t entry) const {
    // The bound is the slot capacity, not the stream's entry count, so a slot that was never set
    // is returned too; callers tell it by kUnusedKind.
    if (stream >= GetStreamCount() || entry >= m_uiMaxEntries) return nullptr;
    return &m_kStreams[stream].entries[entry];
}

bool KyShaderDeclaration::SetEntry(uint32_t stream, uint32_t entry, int32_t kind, uint32_t dataType,
                                   const KyFixedString& usage, uint32_t usageIndex, uint32_t extra) {
    if (stream >= GetStreamCount() || entry >= m_uiMaxEntries) return false;
    // Done before the comparison below, so that setting the same blend weights again with another
    // data type still counts as no change.
    if (kind == 8) dataType = 2;
    Entry& slot = m_kStreams[stream].entries[entry];
    if (SameEntry(slot, kind, dataType, usage, usageIndex, extra)) return true;
    slot.m_iKind = kind;
    slot.m_uiDataType = dataType;
    slot.m_kUsage = usage;
    slot.m_uiUsageIndex = usageIndex;
    slot.m_uiExtra = extra;
    // The count only grows. Setting entry 3 of an empty stream makes it 4, and slots 0 to 2 stay
    // marked unused, so loops over the count must skip unused kinds.
    if (m_kStreams[stream].entryCount < entry + 1) m_kStreams[stream].entryCount = entry + 1;
    MarkAsModified();
    return true;
}

// Negative kinds, the data streams, have no usage here and give false; they have to go through
// SetEntry with an explicit usage.
bool KyShaderDeclaration::SetEntryByKind(uint32_t entry, int32_t kind, uint32_t dataType, uint32_t stream) {
    uint32_t usage = 0;
    uint32_t index = 0;
    if (kind >= 0 && kind <= 7) {
        usage = kPosition;
        index = static_cast<uint32_t>(kind);
    } else if (kind >= 12 && kind <= 19) {
        usage = kTexCoord;
        index = static_cast<uint32_t>(kind - 12);
    } else if (kind >= 24 && kind <= 26) {
        // Transform rows travel as texture coordinates: kind 25 gets usage index 1, the same as
        // kind 13. The stored kind is what keeps the two apart.
        usage = kTexCoord;
        index = static_cast<uint32_t>(kind - 24);
    } else {
        switch (kind) {
            case 8: usage = kBlendWeight; break;
            case 9: usage = kBlendIndices; break;
            case 10: usage = kNormal; break;
            case 11: usage = kColor; break;
            case 20: usage = kTangent; break;
            case 21: usage = kBinormal; break;
            default: return false;
        }
    }
    return SetEntry(stream, entry, kind, dataType, GetUsageName(usage), index, 0);
}

bool KyShaderDeclaration::RemoveEntry(uint32_t entry, uint32_t stream) {
    if (stream >= GetStreamCount() || entry >= m_uiMaxEntries) return false;
    // The slot is marked unused in place. Later entries keep their positions and the stream's
    // entry count stays as it was.
    Entry& slot = m_kStreams[stream].entries[entry];
    slot.m_iKind = kUnusedKind;
    slot.m_uiDataType = kUnusedType;
    MarkAsModified();
    return true;
}

void KyShaderDeclaration::GetSemantic(int32_t kind, bool bindPose, KyFixedString& name, uint32_t& index) {
    uint32_t semantic = 0;
    index = 0;
    if (kind < 0) {
        semantic = kSemDataStream;
        // Clears the sign bit to get the stream number: kind 0x80000002 gives index 2.
        index = static_cast<uint32_t>(kind) & 0x7FFFFFFF;
    } else if (kind <= 7) {
        // Only positions, normals, tangents and binormals have a bind-pose form; for the other
        // kinds the flag makes no difference.
        semantic = bindPose ? kSemPositionBindPose : kSemPosition;
        index = static_cast<uint32_t>(kind);
    } else if (kind >= 12 && kind <= 19) {
        semantic = kSemTexCoord;
        index = static_cast<uint32_t>(kind - 12);
    } else if (kind >= 24 && kind <= 26) {
        // Unlike SetEntryByKind, the rows get a semantic of their own here, so kind 24 is not
        // confused with texture coordinate 0.
        semantic = kSemInstanceTransforms;
        index = static_cast<uint32_t>(kind - 24);
    } else {
        switch (kind) {
            case 8: semantic = kSemBlendWeight; break;
            case 9: semantic = kSemBlendIndices; break;
            case 10: semantic = bindPose ? kSemNormalBindPose : kSemNormal; break;
            case 11: semantic = kSemColor; break;
            case 20: semantic = bindPose ? kSemTangentBindPose : kSemTangent; break;
            case 21: semantic = bindPose ? kSemBinormalBindPose : kSemBinormal; break;
            default: break;
        }
    }
    name = KyStandardSemantics::Get(semantic);
}
