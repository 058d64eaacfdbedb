// Reading binary shader files of every version, and writing constant maps,
// their entries, user data and attribute values in the current layout.
#include "engine/dx9/binary/ksb/KSBShader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>

#include "engine/main/shaders/KyShaderFactory.h"
#include "tov/Files/NativePath.h"

namespace {

// Lower bounds of records, in bytes, that hold a count to the bytes left.
constexpr size_t kAttributeBytes = 16;
// A string counts here as kStringBytes, its length field alone, and a bool as four bytes. A
// packing definition is then at least name, flag and entry count: 4 + 4 + 4 = 12. A bound set
// above a record's real minimum would refuse valid files.
constexpr size_t kPackingDefBytes = 12;
constexpr size_t kPackingEntryBytes = 28;
constexpr size_t kStateEntryBytes = 16;
constexpr size_t kOptionalMapBytes = 4;
// Key, flags, extra, register, register count, size, stride and the block's count make eight
// fields of four bytes. The variable name is left out because files before 0x00010002 have none.
constexpr size_t kMapEntryBytes = 32;
constexpr size_t kBlockBytes = 12;
constexpr size_t kImplementationBytes = 24;
constexpr size_t kPassBytes = 16;
constexpr size_t kStageBytes = 96;
// Three four-byte fields and one 16-bit value: 4 + 4 + 4 + 2 = 14.
constexpr size_t kTextureBytes = 14;
constexpr size_t kStringBytes = 4;
constexpr size_t kAdapterEntryBytes = 12;
constexpr size_t kOutputStreamBytes = 16;
constexpr size_t kOutputElementBytes = 16;

// The component size a constant-map entry's data is swapped in.
uint32_t EntryComponent(uint32_t flags) {
    // Loading uses this answer to read the block and to decide on swapping, and saving uses it to
    // write the block, so both sides must get the same answer for the same flags.
    const uint32_t type = flags & 0xFF;
    const uint32_t mapping = flags & KyShaderConstantMapEntry::kMappingMask;
    // Type 11 falls between the two ranges and is handled as bytes, like types from 15 up.
    if ((type >= 3 && type <= 10) || (type >= 12 && type <= 14)) return 4;
    // Type 0 alone says nothing about the data. Only with the constant mapping is it taken as
    // 4-byte words.
    if (type == 0 && mapping == KyShaderConstantMapEntry::kConstant) return 4;
    return 1;
}

// Stores the bit pattern of each float in a word, so that one array can serve integer and float
// attributes and WriteWords can put the same bits back. The caller provides room for `count`
// words. After a failure the words already read stay written.
bool ReadFloats(KSBReader& reader, uint32_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        float value = 0.0f;
        if (!reader.ReadFloat(value)) return false;
        std::memcpy(&out[i], &value, 4);
    }
    return true;
}

void WriteWords(KSBWriter& writer, const uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i) writer.WriteUInt32(words[i]);
}

// An absent group is a success that leaves the pointer as it was, so callers must treat null as
// "no states". If the group's own load fails, the pointer already holds the partly read group and
// the caller has to give up the load.
bool ReadOptionalGroup(KSBReader& reader, std::unique_ptr<KSBStateGroup>& group) {
    bool present = false;
    if (!reader.ReadBool(present)) return false;
    if (!present) return true;
    group = std::make_unique<KSBStateGroup>();
    return group->LoadBinary(reader);
}

// Same contract as ReadOptionalGroup: true with the pointer untouched when the file has no set,
// false only when reading fails.
bool ReadOptionalUserData(KSBReader& reader, KyPointer<KSBUserDefinedDataSet>& set) {
    bool present = false;
    if (!reader.ReadBool(present)) return false;
    if (!present) return true;
    set = new KSBUserDefinedDataSet;
    return set->LoadBinary(reader);
}

// One bool32 and, when set, a map, appended to the list.
bool ReadOptionalMap(KSBReader& reader, KSBMapList& list) {
    bool present = false;
    if (!reader.ReadBool(present)) return false;
    if (!present) return true;
    // The map joins the list only after it has loaded whole, so a failure never leaves a half-read
    // map there.
    KyPointer<KSBConstantMap> map = new KSBConstantMap;
    if (!map->LoadBinary(reader)) return false;
    list.push_back(map);
    return true;
}

// Each of the `count` places has its own presence flag, so the list may end up shorter than the
// count: three places with flags 1, 0, 1 add two maps. A map's index in the list is therefore not
// its place in the file.
bool ReadMapList(KSBReader& reader, KSBMapList& list) {
    uint32_t count = 0;
    if (!reader.ReadCount(count, kOptionalMapBytes)) return false;
    list.reserve(list.size() + count);
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadOptionalMap(reader, list)) return false;
    return true;
}

// The texts a file's constant maps name, interned once a file: its
// implementations repeat the same keys and variables, and every interning
// takes the table's lock. A shader's load holds one for its length; the
// handles it keeps go when the load ends.
struct FileTexts {
    // Bounds the linear search in InternView. A file with more distinct texts still loads
    // correctly; the 33rd and later ones are simply interned at each use.
    static constexpr uint32_t kCapacity = 32;
    uint32_t count = 0;
    // These views own nothing. They are valid only while the buffer under the reader lives, which
    // is why the table is a local of KSBShader::LoadBinary and never outlasts it.
    std::string_view texts[kCapacity];  // as stored in the file's buffer
    tov::InternedString handles[kCapacity];
};
// Null outside a load, which InternView handles. One pointer per thread keeps loads on different
// threads from sharing a table.
thread_local FileTexts* t_pkFileTexts = nullptr;

// Installs a table for the length of a scope and puts the former one back on every way out,
// including the early returns of a failed load. A nested load would thus return to the outer
// table. Copying is forbidden because a copy would restore the pointer a second time.
class FileTextsScope {
public:
    explicit FileTextsScope(FileTexts& texts) : m_pkPrevious(t_pkFileTexts) {
        t_pkFileTexts = &texts;
    }
    ~FileTextsScope() { t_pkFileTexts = m_pkPrevious; }
    FileTextsScope(const FileTextsScope&) = delete;
    FileTextsScope& operator=(const FileTextsScope&) = delete;

private:
    FileTexts* m_pkPrevious;
};

// The text as an interned handle; the text ends at its first zero byte, as
// a C string of it would.
tov::InternedString InternText(std::string_view text) {
    char local[256];
    // Strictly less, to leave room for the terminator: 255 bytes still fit the stack buffer, 256
    // take the heap path below.
    if (text.size() < sizeof(local)) {
        std::memcpy(local, text.data(), text.size());
        local[text.size()] = '\0';
        return tov::InternedString(local);
    }
    const std::string copy(text);
    return tov::InternedString(copy.c_str());
}

// The same, through the load's texts when there are some (equal bytes make
// the same handle).
tov::InternedString InternView(std::string_view text) {
    FileTexts* texts = t_pkFileTexts;
    if (texts == nullptr) return InternText(text);
    // Sizes are compared first, so memcmp never reads past the shorter text.
    for (uint32_t i = 0; i < texts->count; ++i)
        if (texts->texts[i].size() == text.size() &&
            std::memcmp(texts->texts[i].data(), text.data(), text.size()) == 0)
            return texts->handles[i];
    tov::InternedString handle = InternText(text);
    // A full table keeps its first 32 texts and replaces none; the handle is returned all the
    // same.
    if (texts->count < FileTexts::kCapacity) {
        texts->texts[texts->count] = text;
        texts->handles[texts->count] = handle;
        ++texts->count;
    }
    return handle;
}

// Turns each 4-byte component of a block read in the other byte order.
void SwapWords(uint8_t* bytes, size_t size) {
    // Works byte by byte and so needs no alignment. A tail shorter than four bytes is left as it
    // is: with size 10, bytes 0 to 7 are turned and bytes 8 and 9 stay.
    for (size_t i = 0; i + 4 <= size; i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
}

// The maps of an implementation or a pass in the version's layout.
bool ReadMapsOfKind(KSBReader& reader, KSBMapList& list) {
    // Before 0x00010013 the file has a single optional map without a count. Reading it as a list
    // would take the presence flag for a count.
    if (reader.GetVersion() < 0x00010013) return ReadOptionalMap(reader, list);
    return ReadMapList(reader, list);
}

}  // namespace

// =====================================================================
// [SECTION] Attributes
// =====================================================================

uint32_t KSBAttributeDesc::GetFloatCount(uint32_t type) {
    switch (type) {
        case kKSBFloat: return 1;
        case kKSBPoint2: return 2;
        case kKSBPoint3: return 3;
        case kKSBPoint4: return 4;
        case kKSBMatrix3: return 9;
        case kKSBMatrix4: return 16;
        case kKSBColor: return 4;
        // Zero marks types whose value is not a fixed run of floats. Arrays are among them and
        // carry their own element size.
        default: return 0;
    }
}

// The header of name, description, flags and type is the same for each attribute; the type then
// decides what follows. Nothing in the file gives the value's length, so an unknown type ends the
// load, as the reader could not find the next attribute.
bool KSBAttributeDesc::LoadBinary(KSBReader& reader) {
    if (!reader.ReadString(m_kName) || !reader.ReadString(m_kDescription) || !reader.ReadUInt32(m_uiFlags) ||
        !reader.ReadUInt32(m_uiType))
        return false;
    // Asked only after flags and type are in, so that it answers for this attribute and not for
    // the defaults.
    const bool ranged = HasRange();
    switch (m_uiType) {
        case kKSBNone:
        case 12:
        case 13: return true;
        // No range is read for a bool, even when the attribute says it has one; the same holds for
        // matrices and textures.
        case kKSBBool: {
            bool value = false;
            if (!reader.ReadBool(value)) return false;
            m_auiValue[0] = value ? 1 : 0;
            return true;
        }
        case kKSBString:
            if (!reader.ReadString(m_kString)) return false;
            // A ranged string carries one extra word, not two. It is kept in the first high word,
            // and SaveValue writes it back from there.
            return !ranged || reader.ReadUInt32(m_auiHigh[0]);
        case kKSBUnsigned:
            if (!reader.ReadUInt32(m_auiValue[0])) return false;
            return !ranged || (reader.ReadUInt32(m_auiLow[0]) && reader.ReadUInt32(m_auiHigh[0]));
        case kKSBFloat:
        case kKSBPoint2:
        case kKSBPoint3:
        case kKSBPoint4:
        case kKSBColor: {
            const uint32_t floats = GetFloatCount(m_uiType);
            if (!ReadFloats(reader, m_auiValue, floats)) return false;
            // Value, low, high, in that order. A ranged kKSBPoint3 takes 3 × 3 floats, 36 bytes.
            return !ranged || (ReadFloats(reader, m_auiLow, floats) && ReadFloats(reader, m_auiHigh, floats));
        }
        case kKSBMatrix3:
        case kKSBMatrix4: return ReadFloats(reader, m_auiValue, GetFloatCount(m_uiType));
        case kKSBTexture: return reader.ReadUInt32(m_uiTextureSlot) && reader.ReadString(m_kMapName);
        case kKSBArray: {
            if (!reader.ReadUInt32(m_uiElementCount) || !reader.ReadUInt32(m_uiElementType) ||
                !reader.ReadUInt32(m_uiElementSize))
                return false;
            if (m_uiElementType < kKSBFloat || m_uiElementType > kKSBPoint4) return false;
            // The element size is in bytes and is divided by four below, so it has to be a whole,
            // non-zero number of words.
            if (m_uiElementSize == 0 || m_uiElementSize % 4 != 0) return false;
            // Ten elements of 12 bytes make 30 words: 120 bytes in the file, or 360 with both
            // range arrays.
            const uint64_t words = uint64_t{m_uiElementCount} * (m_uiElementSize / 4);
            // The value and both range arrays must fit in what is left.
            if (words * 4 * (ranged ? 3 : 1) > reader.GetRemaining()) return false;
            m_kArray.assign(words, 0);
            if (!ReadFloats(reader, m_kArray.data(), static_cast<uint32_t>(words))) return false;
            if (!ranged) return true;
            // Arrays store the high bounds before the low ones, the reverse of the float and
            // unsigned types. SaveValue keeps the same order, so a change here has to be made
            // there too.
            m_kArrayHigh.assign(words, 0);
            m_kArrayLow.assign(words, 0);
            return ReadFloats(reader, m_kArrayHigh.data(), static_cast<uint32_t>(words)) &&
                   ReadFloats(reader, m_kArrayLow.data(), static_cast<uint32_t>(words));
        }
        default: return false;  // no layout to read it by
    }
}

// Writes exactly what LoadBinary reads after the type, case by case; the two switches must change
// together. False means an unknown type or an array whose size does not match. SaveBinary has by
// then written the header, so the writer's content is incomplete and should be dropped.
bool KSBAttributeDesc::SaveValue(KSBWriter& writer) const {
    const bool ranged = HasRange();
    switch (m_uiType) {
        case kKSBNone:
        case 12:
        case 13: return true;
        case kKSBBool: writer.WriteBool(m_auiValue[0] != 0); return true;
        case kKSBString:
            writer.WriteString(m_kString);
            if (ranged) writer.WriteUInt32(m_auiHigh[0]);
            return true;
        case kKSBUnsigned:
            writer.WriteUInt32(m_auiValue[0]);
            if (ranged) {
                writer.WriteUInt32(m_auiLow[0]);
                writer.WriteUInt32(m_auiHigh[0]);
            }
            return true;
        case kKSBFloat:
        case kKSBPoint2:
        case kKSBPoint3:
        case kKSBPoint4:
        case kKSBColor: {
            const uint32_t floats = GetFloatCount(m_uiType);
            WriteWords(writer, m_auiValue, floats);
            if (ranged) {
                WriteWords(writer, m_auiLow, floats);
                WriteWords(writer, m_auiHigh, floats);
            }
            return true;
        }
        case kKSBMatrix3:
        case kKSBMatrix4: WriteWords(writer, m_auiValue, GetFloatCount(m_uiType)); return true;
        case kKSBTexture:
            writer.WriteUInt32(m_uiTextureSlot);
            writer.WriteString(m_kMapName);
            return true;
        case kKSBArray: {
            const size_t words = size_t{m_uiElementCount} * (m_uiElementSize / 4);
            // Checked before anything of the array is written. The reader works out the length
            // from count and element size alone, so vectors of another length would shift
            // everything after them.
            if (m_kArray.size() != words || (ranged && (m_kArrayLow.size() != words || m_kArrayHigh.size() != words)))
                return false;
            writer.WriteUInt32(m_uiElementCount);
            writer.WriteUInt32(m_uiElementType);
            writer.WriteUInt32(m_uiElementSize);
            WriteWords(writer, m_kArray.data(), words);
            if (ranged) {
                WriteWords(writer, m_kArrayHigh.data(), words);
                WriteWords(writer, m_kArrayLow.data(), words);
            }
            return true;
        }
        default: return false;
    }
}

bool KSBAttributeDesc::SaveBinary(KSBWriter& writer) const {
    writer.WriteString(m_kName);
    writer.WriteString(m_kDescription);
    writer.WriteUInt32(m_uiFlags);
    writer.WriteUInt32(m_uiType);
    return SaveValue(writer);
}

// =====================================================================
// [SECTION] Packing definitions, state groups
// =====================================================================

bool KSBPackingDef::LoadBinary(KSBReader& reader) {
    uint32_t count = 0;
    if (!reader.ReadString(m_kName) || !reader.ReadBool(m_bFlag) || !reader.ReadCount(count, kPackingEntryBytes))
        return false;
    // Resizing is bounded because ReadCount has held the count to the bytes left, at 28 bytes an
    // entry: the seven words read below.
    m_kEntries.resize(count);
    for (KSBPackingEntry& entry : m_kEntries) {
        if (!reader.ReadUInt32(entry.m_uiStream) || !reader.ReadUInt32(entry.m_uiIgnored) ||
            !reader.ReadUInt32(entry.m_uiInput) || !reader.ReadUInt32(entry.m_uiType) ||
            !reader.ReadUInt32(entry.m_uiTesselator) || !reader.ReadUInt32(entry.m_uiUsage) ||
            !reader.ReadUInt32(entry.m_uiUsageIndex))
            return false;
    }
    return true;
}

// One layout serves render states, texture stage states and sampler states; the caller decides
// which pointer the group goes to. Three words and a name give the 16 bytes used as the lower
// bound.
bool KSBStateGroup::LoadBinary(KSBReader& reader) {
    uint32_t count = 0;
    if (!reader.ReadCount(count, kStateEntryBytes)) return false;
    m_kEntries.resize(count);
    for (KSBStateEntry& entry : m_kEntries) {
        if (!reader.ReadUInt32(entry.m_uiFlags) || !reader.ReadUInt32(entry.m_uiState) ||
            !reader.ReadUInt32(entry.m_uiValue) || !reader.ReadString(entry.m_kMapName))
            return false;
    }
    return true;
}

// =====================================================================
// [SECTION] Constant maps and user data
// =====================================================================

bool KSBLoadConstantMapEntry(KSBReader& reader, KyPointer<KyShaderConstantMapEntry>& entry) {
    // Texts and data are taken where they lie in the file's buffer: a map
    // holds many small entries, and each temporary copy costs an allocation.
    std::string_view key, variable;
    // Fields are gathered in locals and the entry is made only once the block has been read, so a
    // truncated file leaves the caller's pointer unchanged.
    uint32_t flags = 0, extra = 0, shaderRegister = 0, registerCount = 0, size = 0, stride = 0;
    if (!reader.ReadStringView(key) || !reader.ReadUInt32(flags) || !reader.ReadUInt32(extra) ||
        !reader.ReadUInt32(shaderRegister) || !reader.ReadUInt32(registerCount))
        return false;
    // Files before 0x00010002 go from the register count straight to the size. The view then stays
    // empty and the entry keeps its default variable name.
    if (reader.GetVersion() >= 0x00010002 && !reader.ReadStringView(variable)) return false;
    // This size is read to keep the position but not used afterwards; the length that counts is
    // the one ReadBlockView returns.
    if (!reader.ReadUInt32(size) || !reader.ReadUInt32(stride)) return false;
    // Must be known before the block is read, and it depends on the flags, which is why they come
    // earlier in the record.
    const uint32_t component = EntryComponent(flags);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!reader.ReadBlockView(component, data, length)) return false;
    entry = new KyShaderConstantMapEntry;
    entry->m_kKey = KyFixedString(InternView(key));
    entry->m_uiFlags = flags;
    entry->m_uiExtra = extra;
    entry->m_uiRegister = shaderRegister;
    entry->m_uiRegisterCount = registerCount;
    if (!variable.empty()) entry->m_kVariableName = KyFixedString(InternView(variable));
    // The block's own count is the data's size.
    if (!entry->SetData(length, stride, length == 0 ? nullptr : data, true)) return false;
    // The view still has the file's byte order, so the words are turned in the entry's data after
    // SetData. In a big-endian file 1.0 is stored as 3F 80 00 00 and becomes 00 00 80 3F. Data of
    // component size 1 is not touched.
    if (component == 4 && length != 0 && reader.Swaps())
        SwapWords(static_cast<uint8_t*>(const_cast<void*>(entry->m_pvDataSource)), length);
    return true;
}

// Counterpart of KSBLoadConstantMapEntry for the current layout: the variable name is written even
// when empty, because the reader expects it in every version from 0x00010002 on.
bool KSBSaveConstantMapEntry(KSBWriter& writer, const KyShaderConstantMapEntry& entry) {
    writer.WriteString(entry.m_kKey.GetText());
    writer.WriteUInt32(entry.m_uiFlags);
    writer.WriteUInt32(entry.m_uiExtra);
    writer.WriteUInt32(entry.m_uiRegister);
    writer.WriteUInt32(entry.m_uiRegisterCount);
    writer.WriteString(entry.m_kVariableName.GetText());
    writer.WriteUInt32(entry.m_uiDataSize);
    writer.WriteUInt32(entry.m_uiDataStride);
    return writer.WriteBlock(EntryComponent(entry.m_uiFlags), entry.m_pvDataSource, entry.m_uiDataSize);
}

// With no platform flags the entry goes to list 0; otherwise it goes to each list whose platform
// bit is set, and those lists share the one entry. A later change to it therefore shows in all of
// them.
bool KSBConstantMap::AddEntry(KyShaderConstantMapEntry* entry, uint32_t platformFlags) {
    if (entry == nullptr) return false;
    if (platformFlags == 0) {
        for (const auto& listed : m_akLists[0]) {
            // In list 0 a duplicate needs equal key, flags and extra, so one key may appear
            // several times with different flags. The platform lists below compare the key alone.
            if (listed->m_kKey == entry->m_kKey && listed->m_uiFlags == entry->m_uiFlags &&
                listed->m_uiExtra == entry->m_uiExtra) {
                KyShaderFactory::ReportError(1, 1, "* ERROR: KSBConstantMap::AddEntry\n    Failed to add entry %s\n"
                                                   "    It already exists!\n",
                                             entry->m_kKey.GetText());
                return false;
            }
        }
        m_akLists[0].push_back(KyPointer<KyShaderConstantMapEntry>(entry));
        return true;
    }
    // A refused list does not stop the others. With bits for lists 1 and 3 and the key already in
    // list 3, the entry is added to list 1, an error is reported and the result is false. False
    // thus does not mean that nothing changed.
    bool added = true;
    for (uint32_t list = 1; list < kListCount; ++list) {
        // List 0 has no platform bit, so the bit table is shifted by one: list 1 uses
        // kPlatformBits[0].
        if ((platformFlags & kPlatformBits[list - 1]) == 0) continue;
        bool present = false;
        for (const auto& listed : m_akLists[list]) present = present || listed->m_kKey == entry->m_kKey;
        if (present) {
            KyShaderFactory::ReportError(1, 1, "* ERROR: KSBConstantMap::AddEntry\n    Failed to add entry %s\n"
                                               "    It already exists!\n",
                                         entry->m_kKey.GetText());
            added = false;
            continue;
        }
        m_akLists[list].push_back(KyPointer<KyShaderConstantMapEntry>(entry));
    }
    return added;
}

// Looks at entries only; a map with a name and a program type but no entries counts as empty.
bool KSBConstantMap::IsEmpty() const {
    for (const KSBEntryList& list : m_akLists)
        if (!list.empty()) return false;
    return true;
}

// Lists are told apart by their place in the file alone, so the version tests must follow the
// file's order exactly. Version 0x00010005 holds four lists: list 0, one dropped, list 1, one
// dropped. Version 0x00010008 holds lists 0, 1 and 2. Lists a version lacks stay as they were.
bool KSBConstantMap::LoadEntries(KSBReader& reader) {
    const uint32_t version = reader.GetVersion();
    // With a null list the entries are read in full and then released. They have no fixed size, so
    // reading them is the way to reach what follows.
    auto readList = [&reader](KSBEntryList* list) {
        uint32_t count = 0;
        if (!reader.ReadCount(count, kMapEntryBytes)) return false;
        // The count is held to the bytes left, so reserving it is bounded.
        if (list != nullptr) list->reserve(list->size() + count);
        for (uint32_t i = 0; i < count; ++i) {
            KyPointer<KyShaderConstantMapEntry> entry;
            if (!KSBLoadConstantMapEntry(reader, entry)) return false;
            // Appended directly, without the duplicate checks of AddEntry: a file's repeated keys
            // are kept in their order.
            if (list != nullptr) list->push_back(entry);
        }
        return true;
    };
    if (!readList(&m_akLists[0])) return false;
    if (version < 0x00010004) return true;
    if (version < 0x00010008 && !readList(nullptr)) return false;  // an obsolete list
    if (!readList(&m_akLists[1])) return false;
    // The second platform list is in the file from 0x00010004 on but kept only from 0x00010008;
    // before that it is read and dropped.
    if (!readList(version >= 0x00010008 ? &m_akLists[2] : nullptr)) return false;
    if (version >= 0x00010012 && !readList(&m_akLists[3])) return false;
    if (version >= 0x00010013 && !readList(&m_akLists[4])) return false;
    if (version >= 0x00030000 && !readList(&m_akLists[5])) return false;
    if (version >= 0x00030012 && !readList(&m_akLists[6])) return false;
    return true;
}

bool KSBConstantMap::LoadBinary(KSBReader& reader) {
    // Only files from 0x00030001 on name their maps; in older ones the program type comes first.
    if (reader.GetVersion() >= 0x00030001 && !reader.ReadString(m_kName)) return false;
    return reader.ReadUInt32(m_uiProgramType) && LoadEntries(reader);
}

// Writes every list in index order, an empty one as a count of zero, since LoadEntries finds a
// list by its place. The name is written without a version test, so the result can be read only as
// the current layout.
bool KSBConstantMap::SaveBinary(KSBWriter& writer) const {
    writer.WriteString(m_kName);
    writer.WriteUInt32(m_uiProgramType);
    for (const KSBEntryList& list : m_akLists) {
        writer.WriteUInt32(static_cast<uint32_t>(list.size()));
        for (const auto& entry : list)
            if (!KSBSaveConstantMapEntry(writer, *entry)) return false;
    }
    return true;
}

// Stricter than the base: the key alone must be new in list 0, whatever the flags and extra. Two
// entries with one key and different flags fit in a plain constant map but not in a block. The
// check also runs for an entry meant for platform lists, before the base applies its own.
bool KSBUserDefinedDataBlock::AddEntry(KyShaderConstantMapEntry* entry, uint32_t platformFlags) {
    if (entry == nullptr) return false;
    for (const auto& listed : m_akLists[0]) {
        if (listed->m_kKey == entry->m_kKey) {
            KyShaderFactory::ReportError(1, 1, "* ERROR: KSBUserDefinedDataBlock::AddEntry\n    Failed to add entry %s\n"
                                               "    It already exists!\n",
                                         entry->m_kKey.GetText());
            return false;
        }
    }
    return KSBConstantMap::AddEntry(entry, platformFlags);
}

bool KSBUserDefinedDataBlock::AddEntry(const char* key, uint32_t flags, uint32_t dataSize, uint32_t dataStride,
                                       const void* data) {
    KyPointer<KyShaderConstantMapEntry> entry = new KyShaderConstantMapEntry;
    entry->m_kKey = KyFixedString(tov::InternedString(key));
    entry->m_uiFlags = flags;
    entry->m_uiExtra = 0;
    // User data is not bound to a shader register, so the entry gets the "none" value and a
    // nominal count of one.
    entry->m_uiRegister = KyShaderConstantMapEntry::kNoRegister;
    entry->m_uiRegisterCount = 1;
    if (key == nullptr || key[0] == '\0' || !entry->SetData(dataSize, dataStride, data, true)) {
        KyShaderFactory::ReportError(1, 1, "* ERROR: KSBUserDefinedDataBlock::AddEntry\n    Failed to create entry %s\n",
                                     key != nullptr ? key : "");
        return false;
    }
    // Platform flags 0 put the entry in list 0, where the duplicate check can still refuse it; the
    // local pointer then releases it.
    return AddEntry(entry, 0);
}

bool KSBUserDefinedDataBlock::SaveBinary(KSBWriter& writer) const {
    // The block name comes before the map because KSBUserDefinedDataSet::LoadBinary reads it
    // itself and only then hands the reader to the map's load.
    writer.WriteString(m_kBlockName);
    return KSBConstantMap::SaveBinary(writer);
}

// Blocks are added one at a time, so after a failure those read before the bad one remain in the
// set. The caller must go by the result, not by whether the set has blocks.
bool KSBUserDefinedDataSet::LoadBinary(KSBReader& reader) {
    uint32_t count = 0;
    if (!reader.ReadCount(count, kBlockBytes)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        KyPointer<KSBUserDefinedDataBlock> block = new KSBUserDefinedDataBlock;
        if (!reader.ReadString(block->m_kBlockName) || !block->LoadBinary(reader)) {
            KyShaderFactory::ReportError(1, 0, "* ERROR: KSBUserDefinedDataSet::LoadBinary\n"
                                               "    Failed to read block %2d of %2d\n",
                                         static_cast<int>(i), static_cast<int>(count));
            return false;
        }
        m_kBlocks.push_back(block);
    }
    return true;
}

bool KSBUserDefinedDataSet::SaveBinary(KSBWriter& writer) const {
    writer.WriteUInt32(static_cast<uint32_t>(m_kBlocks.size()));
    for (const auto& block : m_kBlocks) {
        if (!block->SaveBinary(writer)) {
            KyShaderFactory::ReportError(1, 0, "* ERROR: KSBUserDefinedDataSet::SaveBinary\n"
                                               "    Failed to write block %s!\n",
                                         block->m_kBlockName.c_str());
            return false;
        }
    }
    return true;
}

// =====================================================================
// [SECTION] Requirements, stages, textures, passes
// =====================================================================

bool KSBRequirements::LoadBinary(KSBReader& reader) {
    // Fields the file's version lacks keep their defaults, and KSBShader::Summarize takes those
    // defaults into its ranges like values that were read.
    const uint32_t version = reader.GetVersion();
    if (!reader.ReadUInt32(m_uiPixelVersion) || !reader.ReadUInt32(m_uiVertexVersion)) return false;
    if (version >= 0x00010013 && !reader.ReadUInt32(m_uiGeometryVersion)) return false;
    if (version >= 0x00030001 && (!reader.ReadUInt32(m_uiVersionA) || !reader.ReadUInt32(m_uiVersionB)))
        return false;
    if (!reader.ReadUInt32(m_uiUserVersion) || !reader.ReadUInt32(m_uiPlatformFlags) ||
        !reader.ReadBool(m_bUsesEngineRenderState) || !reader.ReadBool(m_bUsesEngineLightState) ||
        !reader.ReadUInt32(m_uiBonesPerPartition) || !reader.ReadUInt32(m_uiBinormalTangentMethod) ||
        !reader.ReadUInt32(m_uiValueC) || !reader.ReadUInt32(m_uiValueD))
        return false;
    // The order is that of the file, not of the versions: this field came with 0x00010011 yet
    // stands before the two flags of 0x00010007. Sorting the tests by version would break reading.
    if (version >= 0x00010011 && !reader.ReadUInt32(m_uiBinormalTangentUVSource)) return false;
    if (version >= 0x00010007 && (!reader.ReadBool(m_bSoftwareVPAcceptable) || !reader.ReadBool(m_bSoftwareVPRequired)))
        return false;
    return true;
}

bool KSBTextureStage::LoadBinary(KSBReader& reader) {
    bool useTransform = false;
    if (!reader.ReadString(m_kName) || !reader.ReadUInt32(m_uiStage) || !reader.ReadUInt32(m_uiTextureFlags) ||
        !ReadOptionalGroup(reader, m_pkStageStates) || !ReadOptionalGroup(reader, m_pkSamplerStates) ||
        !reader.ReadBool(useTransform))
        return false;
    m_bUseTransform = useTransform;
    // The matrix is in the file whether or not the transform is used, so it is read without asking
    // the flag.
    for (float& value : m_afTransform)
        if (!reader.ReadFloat(value)) return false;
    if (!reader.ReadUInt32(m_uiTransformFlags) || !reader.ReadString(m_kGlobalTransformName)) return false;
    if (reader.GetVersion() >= 0x00010009) {
        uint32_t flags = 0;
        if (!reader.ReadUInt32(flags)) return false;
        // A stage stores these flags as a full word and only the low half is kept: 0x00012345
        // becomes 0x2345. KSBTexture stores the same field in 16 bits, so the two reads cannot be
        // shared.
        m_usObjectTextureFlags = static_cast<uint16_t>(flags & 0xFFFF);
    }
    return true;
}

bool KSBTexture::LoadBinary(KSBReader& reader) {
    return reader.ReadString(m_kName) && reader.ReadUInt32(m_uiStage) && reader.ReadUInt32(m_uiTextureFlags) &&
           reader.ReadUInt16(m_usObjectTextureFlags);
}

// Fills one kind's column of m_akPrograms, which is indexed by slot and then by kind. From
// 0x00020001 on each slot has its own file, entry point and target; older files give file names by
// slot and one entry point and target for the whole kind.
bool KSBPass::LoadNames(KSBReader& reader, uint32_t kind) {
    const uint32_t version = reader.GetVersion();
    if (version >= 0x00020001) {
        // The file's order of slots, not the array's. Later versions append to the end: 0x00020001
        // reads slots 2, 0, 1 and 3, 0x00030000 adds 6, and 0x00030012 adds 7. Slots 4 and 5 are
        // never read here.
        static constexpr uint32_t kSlots[] = {2, 0, 1, 3, 6, 7};
        const uint32_t slots = version < 0x00030000 ? 4 : version < 0x00030012 ? 5 : 6;
        for (uint32_t i = 0; i < slots; ++i) {
            KSBProgramName& name = m_akPrograms[kSlots[i]][kind];
            if (!reader.ReadString(name.m_kFileName) || !reader.ReadString(name.m_kEntryPoint) ||
                !reader.ReadString(name.m_kShaderTarget))
                return false;
        }
        return true;
    }
    // Spreads the shared pair over every slot, including those without a file name. A set entry
    // point therefore does not prove that the slot has a program.
    auto setAll = [this, kind](const KyD3DString& entryPoint, const KyD3DString& target) {
        for (auto& slot : m_akPrograms) {
            slot[kind].m_kEntryPoint = entryPoint;
            slot[kind].m_kShaderTarget = target;
        }
    };
    KyD3DString entryPoint, target;
    if (kind == kKSBGeometry) {
        // Older files have no geometry names at all; succeeding without reading keeps the position
        // right.
        if (version < 0x00010013) return true;
        for (uint32_t slot : {2u, 0u, 1u, 3u, 6u, 7u})
            if (!reader.ReadString(m_akPrograms[slot][kind].m_kFileName)) return false;
        if (!reader.ReadString(entryPoint) || !reader.ReadString(target)) return false;
        setAll(entryPoint, target);
        return true;
    }
    // This version gives a single file name for the kind, which is copied to each slot the later
    // layouts can name.
    if (version == 0x00010001) {
        KyD3DString file;
        if (!reader.ReadString(file)) return false;
        for (uint32_t slot : {0u, 1u, 2u, 3u, 6u, 7u}) m_akPrograms[slot][kind].m_kFileName = file;
    } else {
        KyD3DString dropped;
        // Two names that are no longer kept stand first in these files and have to be read past.
        if (version < 0x00010008 && (!reader.ReadString(dropped) || !reader.ReadString(dropped))) return false;
        if (!reader.ReadString(m_akPrograms[2][kind].m_kFileName)) return false;
        // Slots were added one version at a time. A file of 0x00010012 has names for slots 2, 0
        // and 1, then the entry point and target; slot 3 follows only from 0x00010013.
        if (version >= 0x00010008 && !reader.ReadString(m_akPrograms[0][kind].m_kFileName)) return false;
        if (version >= 0x00010012 && !reader.ReadString(m_akPrograms[1][kind].m_kFileName)) return false;
        if (version >= 0x00010013 && !reader.ReadString(m_akPrograms[3][kind].m_kFileName)) return false;
    }
    // In version 0x00010001 only the vertex programs have an entry point and target. For pixel
    // programs the record ends with the file name, and reading on would take the next record's
    // bytes.
    if (kind == kKSBVertex || version > 0x00010001) {
        if (!reader.ReadString(entryPoint) || !reader.ReadString(target)) return false;
        setAll(entryPoint, target);
    }
    return true;
}

bool KSBPass::LoadBinary(KSBReader& reader) {
    const uint32_t version = reader.GetVersion();
    if (!reader.ReadString(m_kName)) return false;
    if (version >= 0x00010006 && !ReadOptionalUserData(reader, m_spUserData)) return false;
    if (!ReadOptionalGroup(reader, m_pkRenderStates)) return false;
    if (version < 0x00030001) {
        // Before 0x00030001 the kinds stand as pixel, vertex, geometry, so the order is spelled
        // out; later files follow the kinds' numeric order. Either way a kind's names are followed
        // at once by its maps, so the two reads must stay paired.
        const uint32_t kinds[] = {kKSBPixel, kKSBVertex, kKSBGeometry};
        // Geometry programs entered the file with 0x00010013, the version at which the single
        // optional map became a list.
        const uint32_t kindCount = version < 0x00010013 ? 2 : 3;
        for (uint32_t i = 0; i < kindCount; ++i)
            if (!LoadNames(reader, kinds[i]) || !ReadMapsOfKind(reader, m_akMaps[kinds[i]])) return false;
    } else {
        for (uint32_t kind = 0; kind < kKSBProgramKinds; ++kind)
            if (!LoadNames(reader, kind) || !ReadMapList(reader, m_akMaps[kind])) return false;
    }
    // Read for the pass here, but it also matters one level up: KSBImplementation::LoadBinary
    // turns it into a requirement.
    if (!reader.ReadBool(m_bSoftwareVP)) return false;
    if (version >= 0x00030001)
        for (uint32_t& value : m_auiFurther)
            if (!reader.ReadUInt32(value)) return false;
    uint32_t count = 0;
    if (!reader.ReadCount(count, kStageBytes)) return false;
    m_kStages.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<KSBTextureStage> stage(new KSBTextureStage);  // not zeroed first, as a pass
        if (!stage->LoadBinary(reader)) return false;
        m_kStages.push_back(std::move(stage));
    }
    if (version >= 0x00010014) {
        if (!reader.ReadCount(count, kTextureBytes)) return false;
        m_kTextures.resize(count);
        for (KSBTexture& texture : m_kTextures)
            if (!texture.LoadBinary(reader)) return false;
    }
    if (version >= 0x00020002) {
        if (!reader.ReadCount(count, kStringBytes)) return false;
        m_kOutputStreams.resize(count);
        for (KyD3DString& name : m_kOutputStreams)
            if (!reader.ReadString(name)) return false;
        // A single byte after the names, not a four-byte bool; reading it as a bool would shift
        // the next pass.
        if (!reader.ReadByte(m_ucStreamOutputFlag)) return false;
    }
    return true;
}

// =====================================================================
// [SECTION] Implementations
// =====================================================================

bool KSBImplementation::LoadBinary(KSBReader& reader) {
    const uint32_t version = reader.GetVersion();
    if (!reader.ReadString(m_kName) || !reader.ReadString(m_kDescription)) return false;
    if (version >= 0x00010005 && !reader.ReadString(m_kClassName)) return false;
    uint32_t hasRequirements = 0;
    if (!reader.ReadUInt32(m_uiIndex) || !reader.ReadUInt32(hasRequirements)) return false;
    // Exactly 1 announces a requirements record; any other value is treated as none. A null
    // pointer means the file gave no requirements, and KSBShader::LoadBinary then uses a default
    // record.
    if (hasRequirements == 1) {
        m_pkRequirements = std::make_unique<KSBRequirements>();
        if (!m_pkRequirements->LoadBinary(reader)) return false;
    }
    if (version >= 0x00010006 && !ReadOptionalUserData(reader, m_spUserData)) return false;
    if (!reader.ReadString(m_kPackingDefName) || !ReadOptionalGroup(reader, m_pkRenderStates)) return false;
    if (version < 0x00030001) {
        // The same old order of kinds as in a pass, but without program names between the maps.
        const uint32_t kinds[] = {kKSBPixel, kKSBVertex, kKSBGeometry};
        const uint32_t kindCount = version < 0x00010013 ? 2 : 3;
        for (uint32_t i = 0; i < kindCount; ++i)
            if (!ReadMapsOfKind(reader, m_akMaps[kinds[i]])) return false;
    } else {
        for (KSBMapList& list : m_akMaps)
            if (!ReadMapList(reader, list)) return false;
    }
    uint32_t count = 0;
    if (!reader.ReadCount(count, kPassBytes)) return false;
    m_kPasses.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Default-initialised: a value-initialised pass is zeroed whole (its
        // 48 program names) before its constructor writes every field again.
        std::unique_ptr<KSBPass> pass(new KSBPass);
        if (!pass->LoadBinary(reader)) return false;
        // One pass on software vertex processing makes the whole implementation require it. If the
        // file gave no requirements, a default record is made to hold the flag. This must happen
        // before KSBShader::LoadBinary summarises the implementation.
        if (pass->m_bSoftwareVP) {
            if (!m_pkRequirements) m_pkRequirements = std::make_unique<KSBRequirements>();
            m_pkRequirements->m_bSoftwareVPRequired = true;
        }
        m_kPasses.push_back(std::move(pass));
    }
    if (version >= 0x00010007 && !reader.ReadBool(m_bSoftwareVP)) return false;
    if (version >= 0x00020000) {
        if (!reader.ReadCount(count, kAdapterEntryBytes)) return false;
        m_kAdapterTable.resize(count);
        for (KSBAdapterEntry& entry : m_kAdapterTable) {
            if (!reader.ReadString(entry.m_kGeneric) || !reader.ReadString(entry.m_kRenderer)) return false;
            for (uint8_t& value : entry.m_aucValues)
                if (!reader.ReadByte(value)) return false;
        }
    }
    return true;
}

// =====================================================================
// [SECTION] Shader
// =====================================================================

KSBShader::KSBShader() {
    // The ranges start inverted, so the first call of Summarize sets both ends. A minimum above
    // its maximum means that no implementation has been summarised yet.
    for (uint32_t i = 0; i < kRequirementCount; ++i) {
        m_auiMinimum[i] = 0xFFFFFFFF;
        m_auiMaximum[i] = 0;
    }
}

KSBShader::~KSBShader() = default;

void KSBShader::Summarize(const KSBRequirements& requirements) {
    // This order fixes the meaning of the indices in m_auiMinimum and m_auiMaximum: vertex,
    // geometry, pixel, A, B, user. Code reading those arrays depends on it.
    const uint32_t values[kRequirementCount] = {requirements.m_uiVertexVersion, requirements.m_uiGeometryVersion,
                                                requirements.m_uiPixelVersion,  requirements.m_uiVersionA,
                                                requirements.m_uiVersionB,      requirements.m_uiUserVersion};
    // Both tests run for each value, without an else: the first value must lower the minimum and
    // raise the maximum at once. Pixel versions 0xFFFF0300 and then 0xFFFF0200 give the range
    // 0xFFFF0200 to 0xFFFF0300.
    for (uint32_t i = 0; i < kRequirementCount; ++i) {
        if (values[i] < m_auiMinimum[i]) m_auiMinimum[i] = values[i];
        if (values[i] > m_auiMaximum[i]) m_auiMaximum[i] = values[i];
    }
    // The union over the implementations: a set bit says that at least one of them has it, not
    // that they all do.
    m_uiPlatformFlags |= requirements.m_uiPlatformFlags;
}

// Reads the whole file in one forward pass. Implementations, version ranges and platform flags add
// to what the object holds, so it should be called on a fresh shader. After false the object may
// be partly filled and is to be discarded.
bool KSBShader::LoadBinary(KSBReader& reader) {
    FileTexts texts;
    // Declared after the table, so it is destroyed first and the thread's pointer never refers to
    // a dead table.
    const FileTextsScope scope(texts);
    uint8_t magic[4] = {};
    for (uint8_t& byte : magic)
        if (!reader.ReadByte(byte)) return false;
    if (magic[0] != 'k' || magic[1] != 's' || magic[2] != 'b' || magic[3] != 0) return false;
    uint32_t version = 0;
    // The byte order is not known yet, as its marker depends on the version; the version is
    // therefore stored little-endian in every file.
    if (!reader.ReadRawUInt32LE(version)) return false;
    // A version above the current one is refused rather than tried, since the records carry no
    // lengths by which unknown fields could be skipped.
    if (version < kKSBOldestVersion || version > kKSBCurrentVersion) return false;
    // Has to come before any record is read: their loaders ask the reader for the version to
    // choose a layout.
    reader.SetVersion(version);
    m_uiVersion = version;
    bool little = true;
    if (version >= 0x00010010) {
        uint8_t order = 0;
        if (!reader.ReadByte(order)) return false;
        // The marker exists from 0x00010010 on, and older files count as little-endian. A 1 means
        // little-endian, any other value big-endian.
        little = order == 1;
    }
    // Set before the first string, whose length is already a multi-byte value.
    reader.SetLittleEndian(little);
    m_bLittleEndian = little;

    if (!reader.ReadString(m_kName) || !reader.ReadString(m_kDescription)) return false;
    if (version >= 0x00010006 && !ReadOptionalUserData(reader, m_spUserData)) return false;
    uint32_t count = 0;
    // The two lists have the same layout and follow each other, the global attributes first.
    for (auto* list : {&m_kGlobalAttributes, &m_kAttributes}) {
        if (!reader.ReadCount(count, kAttributeBytes)) return false;
        list->resize(count);
        for (KSBAttributeDesc& attribute : *list)
            if (!attribute.LoadBinary(reader)) return false;
    }
    if (!reader.ReadCount(count, kPackingDefBytes)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        KSBPackingDef definition;
        if (!definition.LoadBinary(reader)) return false;
        // The key is a copy of its own, because the definition holding the name is moved from in
        // the next statement.
        KyD3DString name = definition.m_kName;
        // A later definition of the same name replaces the earlier one without a report.
        m_kPackingDefs[name] = std::move(definition);
    }
    if (!reader.ReadCount(count, kImplementationBytes)) return false;
    m_kImplementations.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        KyPointer<KSBImplementation> implementation = new KSBImplementation;
        if (!implementation->LoadBinary(reader)) return false;
        // An implementation without requirements counts with the default values, so these can set
        // an end of the ranges.
        Summarize(implementation->m_pkRequirements ? *implementation->m_pkRequirements : KSBRequirements());
        m_kImplementations.push_back(implementation);
    }
    // The stream descriptions come last, after the passes that list stream names, so those names
    // cannot be looked up while a pass is being read.
    if (version >= 0x00020002) {
        if (!reader.ReadCount(count, kOutputStreamBytes)) return false;
        m_kOutputStreams.resize(count);
        for (KSBOutputStream& stream : m_kOutputStreams) {
            uint32_t elements = 0;
            if (!reader.ReadString(stream.m_kName) || !reader.ReadUInt32(stream.m_auiValues[0]) ||
                !reader.ReadUInt32(stream.m_auiValues[1]) || !reader.ReadCount(elements, kOutputElementBytes))
                return false;
            stream.m_kElements.resize(elements);
            for (KSBOutputStream::Element& element : stream.m_kElements) {
                if (!reader.ReadString(element.m_kName)) return false;
                for (uint32_t& value : element.m_auiValues)
                    if (!reader.ReadUInt32(value)) return false;
            }
        }
    }
    return true;
}

// Opens, reads and parses a file; each failure to open, read or parse is reported here, while an
// empty or null path just gives false. The parser works on views into the buffers below, so these
// must live until LoadBinary has returned.
bool KSBShader::Load(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    // A path that opens as it stands (backslashes turned) is what the native
    // lookup would answer; only a miss pays for its walk of the folders.
    const size_t length = std::strlen(path);
    char local[512];
    std::string heap;
    char* direct = local;
    // Paths of up to 511 characters fit the stack buffer with their terminator; longer ones go to
    // the heap string, and `direct` points at whichever is used.
    if (length >= sizeof(local)) {
        heap.assign(path, length);
        direct = heap.data();
    } else {
        std::memcpy(local, path, length + 1);
    }
    for (char* c = direct; *c != '\0'; ++c)
        if (*c == '\\') *c = '/';
    int file = ::open(direct, O_RDONLY | O_CLOEXEC);
    // The lookup gets the caller's path as it was given, not the copy with its slashes turned.
    if (file < 0) file = ::open(tov::ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        KyShaderFactory::ReportError(1, 0, "* ERROR: KSBShader::Load\n    Cannot open %s\n", path);
        return false;
    }
    // The file is read straight into one 32768-byte buffer, without a stream
    // (its block, its lock): a shader file is a few kilobytes, so it is
    // parsed where it was read, and only a larger one gathers its chunks on
    // the heap. (Asking a regular file's size to spare the read that finds
    // its end costs that read's time again.)
    uint8_t buffer[32768];
    bool failed = false;
    // Returns 0 both at the end of the file and on an error; only `failed` tells them apart, so it
    // must be checked before the bytes are used. A read interrupted by a signal is tried again.
    auto readInto = [&](uint8_t* into, size_t room) -> size_t {
        for (;;) {
            const ssize_t got = ::read(file, into, room);
            if (got >= 0) return static_cast<size_t>(got);
            if (errno != EINTR) {
                failed = true;
                return 0;
            }
        }
    };
    size_t read = 0;
    bool ended = false;
    // A read may return less than was asked for, so only a read of 0 bytes ends the file. A file
    // of exactly 32768 bytes leaves the loop with `ended` false and finds its end in the loop
    // below.
    while (!ended && read < sizeof(buffer)) {
        const size_t got = readInto(buffer + read, sizeof(buffer) - read);
        read += got;
        ended = got == 0;
    }
    KSBBytes bytes;
    if (!ended) {
        // The first chunk is copied out before the buffer is used again. A file of 40000 bytes
        // puts 32768 bytes here and then adds the other 7232.
        bytes.assign(buffer, buffer + read);
        while (const size_t got = readInto(buffer, sizeof(buffer))) bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(file);
    // An empty vector means that the whole file is still in the stack buffer, with `read` as its
    // length.
    KSBReader reader(bytes.empty() ? buffer : bytes.data(), bytes.empty() ? read : bytes.size());
    // A read error stops before parsing, so a file cut short by one is never taken for a complete
    // shader.
    if (failed || !LoadBinary(reader)) {
        KyShaderFactory::ReportError(1, 0, "* ERROR: KSBShader::Load\n    %s is no readable binary shader (at byte %zu)\n",
                                     path, reader.GetPosition());
        return false;
    }
    return true;
}

// Case-sensitive, unlike FindGlobalAttribute. The result points into the shader's own map and must
// not be used after the shader is gone.
const KSBPackingDef* KSBShader::FindPackingDef(const char* name) const {
    if (name == nullptr) return nullptr;
    const auto found = m_kPackingDefs.find(std::string_view(name));
    return found != m_kPackingDefs.end() ? &found->second : nullptr;
}

// Ignores case and returns the first match in file order, so of two names differing only in case
// the later one cannot be reached here. The pointer refers to an element of the shader's vector
// and lasts no longer than that.
const KSBAttributeDesc* KSBShader::FindGlobalAttribute(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const KSBAttributeDesc& attribute : m_kGlobalAttributes)
        if (strcasecmp(attribute.m_kName.c_str(), name) == 0) return &attribute;
    return nullptr;
}
