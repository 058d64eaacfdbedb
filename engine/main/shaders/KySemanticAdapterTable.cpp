// Semantic adapter tables: entries, file form, and the per-program renumbering.
#include "engine/main/shaders/KySemanticAdapterTable.h"

#include <vector>

#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/main/shaders/KyShaderFileReader.h"

namespace {

// Indexed by Requirement; filled by InitNames and emptied by ShutdownNames.
KyFixedString s_requirementNames[KySemanticAdapterTable::kRequirementCount];

// The smallest stored entry: two empty texts and four bytes.
constexpr uint32_t kSmallestEntry = 12;

}  // namespace

void KySemanticAdapterTable::InitNames() {
    s_requirementNames[kRequirementNone] = KyFixedString("");
    s_requirementNames[kTransformSkinned] = KyFixedString("TRANSFORM_SKINNED");
    s_requirementNames[kTransformInstanced] = KyFixedString("TRANSFORM_INSTANCED");
    s_requirementNames[kMorphing] = KyFixedString("MORPHING");
}

void KySemanticAdapterTable::ShutdownNames() {
    // Releases the handles at shutdown, so none is left for static destruction.
    for (KyFixedString& name : s_requirementNames) name = KyFixedString();
}

KySemanticAdapterTable::KySemanticAdapterTable(uint16_t entryCount) : m_kEntries(entryCount, 1) {}

bool KySemanticAdapterTable::SetNumEntries(uint32_t count) {
    m_kEntries.RemoveAll();
    // The filled count is reset with the entries; the callers that refill the table count up from
    // 0.
    m_uiFilledCount = 0;
    return m_kEntries.SetSize(count);
}

template <typename Change>
bool KySemanticAdapterTable::ChangeEntry(uint32_t entry, Change&& change) {
    // The limit is the allocated size, so a slot that is sized but not yet used can be set.
    if (entry >= m_kEntries.GetAllocatedSize()) return false;
    Entry value = m_kEntries.GetAt(entry);
    change(value);
    // Edits a copy and stores it through SetAt, so the array itself handles every change to a
    // slot.
    return m_kEntries.SetAt(entry, value);
}

bool KySemanticAdapterTable::SetStreamSemantic(uint32_t entry, const KyFixedString& name, uint8_t index) {
    return ChangeEntry(entry, [&](Entry& value) {
        // Only a step from empty to named raises the count; renumbering a named entry, as
        // ResolveForProgram does, leaves it alone.
        if (!value.m_kStreamSemantic.Exists() && name.Exists()) ++m_uiFilledCount;
        value.m_kStreamSemantic = name;
        value.m_uiStreamSemanticIndex = index;
    });
}

bool KySemanticAdapterTable::SetShaderSemantic(uint32_t entry, const KyFixedString& name, uint8_t index) {
    return ChangeEntry(entry, [&](Entry& value) {
        value.m_kShaderSemantic = name;
        value.m_uiShaderSemanticIndex = index;
    });
}

bool KySemanticAdapterTable::SetComponentCount(uint32_t entry, uint8_t count) {
    return ChangeEntry(entry, [&](Entry& value) { value.m_uiComponentCount = count; });
}

bool KySemanticAdapterTable::SetSharedPosition(uint32_t entry, uint8_t position) {
    return ChangeEntry(entry, [&](Entry& value) { value.m_uiSharedPosition = position; });
}

uint32_t KySemanticAdapterTable::GetFreeEntry() {
    const uint32_t used = m_kEntries.GetSize();
    // With 4 used and entries 0 and 2 filled, the answer is 3: the gap at 1 is not offered. If the
    // last used entry is filled, control falls through to the append.
    if (m_uiFilledCount > 0 && m_uiFilledCount < used) {
        uint32_t last = 0;
        for (uint32_t i = 0; i < used; ++i)
            if (m_kEntries.GetAt(i).m_kStreamSemantic.Exists()) last = i;
        if (last + 1 < used) return last + 1;
    } else if (m_uiFilledCount == 0 && used > 0) {
        return 0;
    }
    // The size was read before the append, so it is the new entry's index.
    return m_kEntries.Append(Entry()) ? used : kNoEntry;
}

bool KySemanticAdapterTable::Copy(const KySemanticAdapterTable& other) {
    if (&other == this) return true;
    if (!m_kEntries.CopyFrom(other.m_kEntries)) return false;
    // Taken over only once the entries have been copied, so a failed copy does not change the
    // count.
    m_uiFilledCount = other.m_uiFilledCount;
    return true;
}

bool KySemanticAdapterTable::LoadBinary(tov::File& file) {
    KyShaderFileReader reader(file);
    uint32_t count = 0;
    // The count is bounded by the bytes left as well as by the table's limit: 24 bytes can hold at
    // most two entries of 12.
    reader.ReadCount(count, kSmallestEntry, KyTSlotArray<Entry>::kMaxSize);
    // Entries gather here first, so a text that fails halfway leaves the table untouched.
    std::vector<Entry, tov::StdAllocator<Entry>> entries;
    for (uint32_t i = 0; reader.IsGood() && i < count; ++i) {
        Entry entry;
        uint8_t bytes[4] = {};
        reader.ReadText(entry.m_kStreamSemantic);
        reader.ReadText(entry.m_kShaderSemantic);
        reader.ReadBytes(bytes, 4);
        // The byte order is part of the file form: stream index, shader index, component count,
        // shared position.
        entry.m_uiStreamSemanticIndex = bytes[0];
        entry.m_uiShaderSemanticIndex = bytes[1];
        entry.m_uiComponentCount = bytes[2];
        entry.m_uiSharedPosition = bytes[3];
        entries.push_back(entry);
    }
    if (!reader.IsGood() || !SetNumEntries(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        m_kEntries.SetAt(i, entries[i]);
        // SetAt bypasses SetStreamSemantic, so the filled count is kept by hand.
        if (entries[i].m_kStreamSemantic.Exists()) ++m_uiFilledCount;
    }
    return true;
}

bool KySemanticAdapterTable::CreateFromShaderInputs(const ShaderInput* inputs, uint32_t count, bool bindPose) {
    uint32_t used = 0;
    while (used < count && inputs[used].m_iRegister != -1) ++used;
    // The inputs are counted first so that the table is sized once; a list that starts with its
    // end mark gives an empty table.
    if (!SetNumEntries(used)) return false;
    for (uint32_t i = 0; i < used; ++i) {
        const ShaderInput& input = inputs[i];
        KyFixedString stream;
        uint32_t streamIndex = 0;
        // Fills the stream name and index from the parameter kind; the usage name below comes from
        // the input itself.
        KyShaderDeclaration::GetSemantic(input.m_iKind, bindPose, stream, streamIndex);
        SetStreamSemantic(i, stream, static_cast<uint8_t>(streamIndex));
        SetShaderSemantic(i, input.m_kUsage, static_cast<uint8_t>(input.m_uiUsageIndex));
        SetComponentCount(i, static_cast<uint8_t>(KyShaderDeclaration::GetComponentCount(input.m_uiDataType)));
        SetSharedPosition(i, 0);
    }
    return true;
}

void KySemanticAdapterTable::ResolveForProgram(const KySemanticAdapterTable* shaderTable,
                                               KySemanticAdapterTable& passTable, const KyProgramSemantics& program) {
    // When the copy fails, no renumbering is tried.
    if (shaderTable == nullptr || !passTable.Copy(*shaderTable)) return;
    const uint32_t n = passTable.GetNumEntries();
    // counter[i] >= 1: i leads a group of entries of one stream semantic
    // (its size, later the next index to try); counter[i] <= 0: i belongs
    // to the group led by -counter[i].
    std::vector<int32_t, tov::StdAllocator<int32_t>> counter(n, 0);
    bool retry = false;
    for (uint32_t i = 0; i < n; ++i) {
        const Entry& entry = passTable.GetEntry(i);
        // A provisional value of 0 or less, so an unused entry never passes for a leader.
        counter[i] = -static_cast<int32_t>(i);
        if (!entry.m_kStreamSemantic.Exists()) continue;
        // One refusal is enough to renumber, but the loop goes on because the group sizes are
        // needed below.
        if (!program.AcceptsSemantic(entry.m_kStreamSemantic, entry.m_uiStreamSemanticIndex)) retry = true;
        uint32_t leader = i;
        // The first entry of a name leads its group. Streams TEXCOORD 0, POSITION 0, TEXCOORD 1
        // end with counters 2, 1, 0: entry 2 belongs to the group led by entry 0.
        for (uint32_t j = 0; j < i && leader == i; ++j)
            if (counter[j] >= 1 && passTable.GetEntry(j).m_kStreamSemantic == entry.m_kStreamSemantic) leader = j;
        if (leader != i) {
            ++counter[leader];
            counter[i] = -static_cast<int32_t>(leader);
        } else {
            counter[i] = 1;
        }
    }
    // Every index was accepted, so the plain copy stands.
    if (!retry) return;
    for (uint32_t j = 0; j < n; ++j) {
        if (counter[j] < 1) continue;
        // All groups are checked before any entry changes, so a name with too few inputs leaves
        // the whole copy as it was.
        if (program.GetSemanticCapacity(passTable.GetEntry(j).m_kStreamSemantic) < static_cast<uint32_t>(counter[j]))
            return;
    }
    // Every named entry is renumbered, including those the program accepted, in table order and
    // without regard to its old index. If the program takes only TEXCOORD 1 and 2 in the example
    // above, entry 0 tries 0, takes 1 and sets its counter to 2; entry 2 then starts at 2 and
    // takes it.
    for (uint32_t k = 0; k < n; ++k) {
        const Entry& entry = passTable.GetEntry(k);
        // Empty entries belong to no group.
        if (!entry.m_kStreamSemantic.Exists()) continue;
        const bool leads = counter[k] >= 1;
        const uint32_t group = leads ? k : static_cast<uint32_t>(-counter[k]);
        // A leader's counter still holds the group size, so it starts from 0. It comes before its
        // members, which find the next index to try there.
        uint32_t index = leads ? 0 : static_cast<uint32_t>(counter[group]);
        // Indices are bytes: a program that takes none of them keeps the copy.
        while (index <= 0xFF && !program.AcceptsSemantic(entry.m_kStreamSemantic, index)) ++index;
        if (index > 0xFF) continue;
        passTable.SetStreamSemantic(k, entry.m_kStreamSemantic, static_cast<uint8_t>(index));
        // Moving past the index just taken keeps two entries of a group from sharing it.
        counter[group] = static_cast<int32_t>(index + 1);
    }
}
