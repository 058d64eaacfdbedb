// Constant maps: entries and their lists, setting a pass's constants, value
// conversion, attribute lookups through "__ZUR_SCMData", and operators.
// The predefined and object values are in KyD3DShaderConstants.cpp.
//
// [SECTION] Attribute cache extra data
// [SECTION] Entries
// [SECTION] Setting constants
// [SECTION] Conversion
// [SECTION] Operators
#include "engine/dx9/shaders/KyD3DShaderConstantMap.h"

#include <cstring>

#include "engine/dx9/programs/KyD3DShaderProgram.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyD3DShader.h"
#include "engine/dx9/state/KyD3DConstantRegisterCache.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "platform/gpu/D3DXMath.h"

using namespace gpu;
using Entry = KyShaderConstantMapEntry;

// =====================================================================
// [SECTION] Attribute cache extra data
// =====================================================================

KY_IMPLEMENT_RTTI(KySCMExtraData, KyExtraData)

namespace {

// Created by InitName and deleted by ShutdownName, so the name's lifetime follows those two calls
// and not the order of static destruction. GetExtraDataName copes with it being null.
KyFixedString* s_scmName = nullptr;

// Scratch registers of one value: at most 4 x 4 matrices of an array.
float s_scratch[2][256 * 4];

}  // namespace

// The parameters are not in table order: the second capacity goes to table 2 and the third to
// table 1. With arguments (8, 2, 4), table 0 holds 8 pairs, table 1 holds 4 and table 2 holds 2.
KySCMExtraData::KySCMExtraData(const KyFixedString& name, uint32_t capacityA, uint32_t capacityC, uint32_t capacityB) {
    SetName(name);
    const uint32_t capacities[3] = {capacityA, capacityB, capacityC};
    for (uint32_t t = 0; t < 3; ++t) {
        if (capacities[t] == 0) continue;
        m_apkPairs[t] = static_cast<Pair*>(tov::Malloc(sizeof(Pair) * capacities[t]));
        // A failed allocation leaves this table's capacity unset, so Append refuses the table and
        // never writes through a null pointer. The other tables are still made.
        if (m_apkPairs[t] == nullptr) continue;
        // The block is raw memory, so each pair is constructed in place before Append or the
        // attribute cache assigns to its members.
        for (uint32_t i = 0; i < capacities[t]; ++i) ::new (static_cast<void*>(m_apkPairs[t] + i)) Pair();
        m_auiCapacity[t] = capacities[t];
    }
}

KySCMExtraData::~KySCMExtraData() {
    // Destruction runs over the capacity and not the count, because the constructor built a pair
    // in every slot, used or not. The pairs were placed by hand, so their destructors must run
    // before the block is freed.
    for (uint32_t t = 0; t < 3; ++t) {
        if (m_apkPairs[t] == nullptr) continue;
        for (uint32_t i = 0; i < m_auiCapacity[t]; ++i) m_apkPairs[t][i].~Pair();
        tov::Free(m_apkPairs[t]);
    }
}

bool KySCMExtraData::Append(uint32_t table, uint32_t key, KyExtraData* extra) {
    // Tables never grow: once the count reaches the capacity the pair is dropped and the caller is
    // told with false. A table of zero capacity refuses its first pair through the same test.
    if (table >= 3 || m_auiCount[table] >= m_auiCapacity[table]) return false;
    Pair& pair = m_apkPairs[table][m_auiCount[table]++];
    pair.key = key;
    pair.extra = extra;
    return true;
}

// Before InitName, after ShutdownName or when the name's allocation failed, callers get a
// reference to an empty name, so the result can be used without a test. A reference to the real
// name must not be kept past ShutdownName, which deletes it.
const KyFixedString& KySCMExtraData::GetExtraDataName() {
    static const KyFixedString kEmpty;
    return s_scmName != nullptr ? *s_scmName : kEmpty;
}

void KySCMExtraData::InitName() {
    // Repeated calls keep the first name, so references already handed out stay good.
    if (s_scmName == nullptr) s_scmName = new (std::nothrow) KyFixedString("__ZUR_SCMData");
}

void KySCMExtraData::ShutdownName() {
    delete s_scmName;
    // Clearing the pointer sends GetExtraDataName back to its empty name and lets a later InitName
    // make a new one.
    s_scmName = nullptr;
}

// =====================================================================
// [SECTION] Entries
// =====================================================================

KyD3DShaderConstantMap::KyD3DShaderConstantMap(uint32_t programKind) : m_uiProgramKind(programKind) {}

KyD3DShaderConstantMap::~KyD3DShaderConstantMap() {
    for (auto& list : m_akLists)
        for (uint32_t e = 0; e < list.GetSize(); ++e) {
            Entry* entry = list.GetAt(e);
            // Global entries are the ones AddGlobalEntry registered with the factory, so they
            // alone are handed back here. The entry is still held by its list at this point, so
            // its key can be read.
            if (entry != nullptr && entry->GetMapping() == Entry::kGlobal)
                KyShaderFactory::ReleaseShader(entry->m_kKey);
        }
}

uint32_t KyD3DShaderConstantMap::InsertEntry(Entry* entry) {
    // The group is worked out from the code as well as the flags, so predefined and object entries
    // must be resolved before they come here. Inserted with a code still at zero, an entry could
    // land in the wrong list and be sent under the wrong mask.
    const uint32_t group = GetEntryUpdateGroup(entry->m_uiFlags, entry->m_uiCode);
    const uint32_t list = group == 1 ? 0 : group == 2 ? 1 : 2;
    // The array reports a failed add by returning its maximum size. The caller's own pointer then
    // lets the entry go when it leaves scope.
    if (m_akLists[list].Add(entry) == KyTArray<KyPointer<Entry>>::kMaxSize) return kNotPlaced;
    return kSuccess;
}

namespace {

KyPointer<Entry> NewEntry(const char* key, uint32_t flags, uint32_t extra, uint32_t shaderRegister,
                          uint32_t registerCount, const char* variableName) {
    // Allocation does not throw, so a null pointer comes back when memory runs out. The add
    // methods test for it and answer kNotPlaced.
    KyPointer<Entry> entry = new (std::nothrow) Entry();
    if (!entry) return entry;
    entry->m_kKey = KyFixedString(key);
    entry->m_uiFlags = flags;
    entry->m_uiExtra = extra;
    entry->m_uiRegister = shaderRegister;
    entry->m_uiRegisterCount = registerCount;
    // An empty name is treated like no name. SetShaderConstants takes an entry with neither a name
    // nor a register as an operand only and does not send it, so the distinction decides whether
    // the constant reaches the program.
    if (variableName != nullptr && variableName[0] != '\0') entry->m_kVariableName = KyFixedString(variableName);
    return entry;
}

uint32_t RegistersOfType(uint32_t type) { return type == Entry::kMatrix4 ? 4 : type == Entry::kMatrix3 ? 3 : 1; }

// The type a constant entry takes from its data size (0: the caller's).
uint32_t ConstantTypeOfSize(uint32_t dataSize) {
    // The data size overrides the type byte the caller gave: 12 bytes make a kPoint3 and 36 a
    // kMatrix3. A size with no case, such as 4, gives 0 and keeps the caller's type.
    // AddConstantEntry and SameCallerFlags both use this function and must agree, or repeated adds
    // would not be seen as duplicates.
    switch (dataSize) {
        case 8:
            return Entry::kPoint2;
        case 12:
            return Entry::kPoint3;
        case 16:
            return Entry::kPoint4;
        case 32:
        case 48:
        case 64:
            return Entry::kMatrix4;
        case 36:
            return Entry::kMatrix3;
        default:
            return 0;
    }
}

// Whether a stored entry is the one an add with the caller's flags would
// make. The stored flags differ from the caller's where the map fills them
// in: predefined entries take everything but their kind from the name
// table, object entries their type byte, constant entries the type of their
// data size.
bool SameCallerFlags(const Entry& stored, uint32_t flags, uint32_t dataSize) {
    const uint32_t mapping = flags & Entry::kMappingMask;
    if (stored.GetMapping() != mapping) return false;
    switch (mapping) {
        case Entry::kPredefined:
            return true;
        case Entry::kObject:
            return stored.GetObjectType() == ((flags >> 8) & 0xFF);
        case Entry::kConstant: {
            // The flags are rebuilt the way AddConstantEntry stores them. A caller that passes 16
            // bytes with a type byte of 0 is stored as kPoint4, and comparing the raw flags would
            // miss that match on the second add.
            uint32_t expected = flags;
            if (const uint32_t type = ConstantTypeOfSize(dataSize))
                expected = (expected & ~0xFFu) | type;
            return stored.m_uiFlags == expected;
        }
        default:
            return stored.m_uiFlags == flags;
    }
}

}  // namespace

uint32_t KyD3DShaderConstantMap::AddEntry(const char* key, uint32_t flags, uint32_t extra, uint32_t shaderRegister,
                                          uint32_t registerCount, const char* variableName, uint32_t dataSize,
                                          uint32_t dataStride, const void* source, bool copy) {
    if (key == nullptr || key[0] == '\0') return m_uiLastResult = kInvalidMapping;
    // An add counts as a duplicate when key, extra word and flags all agree. The same key with
    // another extra word goes on to make a second entry, and lookups by key then return whichever
    // comes first in list order. The register and the data are not compared.
    if (const Entry* existing = GetEntry(key))
        if (existing->m_uiExtra == extra && SameCallerFlags(*existing, flags, dataSize))
            return m_uiLastResult = kDuplicate;
    // The top bits of the flags choose the kind of entry, and each helper records its outcome in
    // m_uiLastResult as well as returning it.
    switch (flags & Entry::kMappingMask) {
        case Entry::kConstant:
            return AddConstantEntry(key, flags, extra, shaderRegister, registerCount, variableName, dataSize,
                                    dataStride, source, copy);
        case Entry::kPredefined:
            return AddPredefinedEntry(key, extra, shaderRegister, variableName);
        case Entry::kAttribute:
            return AddAttributeEntry(key, flags, extra, shaderRegister, registerCount, variableName, dataSize,
                                     dataStride, source, copy);
        case Entry::kGlobal:
            return AddGlobalEntry(key, flags, extra, shaderRegister, registerCount, variableName, dataSize, dataStride,
                                  source, copy);
        case Entry::kOperator:
            return AddOperatorEntry(key, flags, extra, shaderRegister, registerCount, variableName);
        case Entry::kObject:
            // For objects, the extra word carries the object's index and the second byte of the
            // flags its type: flags ending in 0x0300 ask for object type 3. This route asks for a
            // count of one.
            return AddObjectEntry(key, shaderRegister, variableName, extra, (flags >> 8) & 0xFF, 1);
        default:
            return m_uiLastResult = kInvalidMapping;
    }
}

uint32_t KyD3DShaderConstantMap::ResolvePredefinedEntry(Entry* entry) {
    uint32_t code = 0, index = 0;
    // A code of 0 is treated as no mapping even if the lookup succeeds, so an entry that passes
    // here has a usable code.
    if (!LookUpPredefinedMapping(entry->m_kKey.GetText(), code, index) || code == 0) return kInvalidMapping;
    entry->m_uiCode = code;
    const uint32_t type = GetPredefinedMappingType(code, index);
    entry->SetAttributeType(type);
    // Register counts are derived for codes below 69. Other codes keep the count the entry was
    // made with, which is 0 from AddPredefinedEntry.
    if (code < 69) {
        // The high half of the extra word is a number of bones, and each takes three registers: an
        // extra word of 0x00140000 means 20 bones and so 60 registers.
        if (code == kSkinBoneMatrix3)
            entry->m_uiRegisterCount = (entry->m_uiExtra >> 16) * 3;
        else
            entry->m_uiRegisterCount = RegistersOfType(type);
    }
    static const float kTaylorSin[4] = {1.0f, -0.16161616f, 0.0083333f, -0.00019841f};
    static const float kTaylorCos[4] = {-0.5f, -0.041666664f, -0.0013888889f, 0.000024801588f};
    // These two codes bring their own 16 bytes of data. The tables are static, so a pointer to
    // them stays valid after this method returns.
    if (code == 80) entry->SetData(16, 16, kTaylorSin, false);
    if (code == 81) entry->SetData(16, 16, kTaylorCos, false);
    return kSuccess;
}

uint32_t KyD3DShaderConstantMap::AddPredefinedEntry(const char* key, uint32_t extra, uint32_t shaderRegister,
                                                    const char* variableName) {
    if (key == nullptr || key[0] == '\0') return m_uiLastResult = kInvalidMapping;
    // The duplicate test is repeated here because the overload without a register reaches this
    // method without passing through AddEntry.
    if (const Entry* existing = GetEntry(key))
        if (existing->GetMapping() == Entry::kPredefined && existing->m_uiExtra == extra)
            return m_uiLastResult = kDuplicate;
    KyPointer<Entry> entry = NewEntry(key, Entry::kPredefined, extra, shaderRegister, 0, variableName);
    if (!entry) return m_uiLastResult = kNotPlaced;
    // Resolving comes before inserting, as it fills in the code InsertEntry uses to pick the list.
    // A key the name table does not know ends here and leaves the map unchanged.
    if (const uint32_t result = ResolvePredefinedEntry(entry)) return m_uiLastResult = result;
    return m_uiLastResult = InsertEntry(entry);
}

uint32_t KyD3DShaderConstantMap::AddAttributeEntry(const char* key, uint32_t flags, uint32_t extra,
                                                   uint32_t shaderRegister, uint32_t registerCount,
                                                   const char* variableName, uint32_t dataSize, uint32_t dataStride,
                                                   const void* source, bool copy) {
    // Masking with 0x0FFFFFFF clears the top four bits, so mapping bits in the caller's flags
    // cannot mix with the kind set here. No duplicate test is made in this method; AddEntry does
    // it for its own callers.
    KyPointer<Entry> entry =
        NewEntry(key, Entry::kAttribute | (flags & 0x0FFFFFFF), extra, shaderRegister, registerCount, variableName);
    // The null test must come first, as SetData is called through the pointer. If either step
    // fails the entry is dropped and no list has seen it.
    if (!entry || !entry->SetData(dataSize, dataStride, source, copy)) return m_uiLastResult = kNotPlaced;
    return m_uiLastResult = InsertEntry(entry);
}

uint32_t KyD3DShaderConstantMap::AddConstantEntry(const char* key, uint32_t flags, uint32_t extra,
                                                  uint32_t shaderRegister, uint32_t registerCount,
                                                  const char* variableName, uint32_t dataSize, uint32_t dataStride,
                                                  const void* source, bool copy) {
    uint32_t low = flags & 0x0FFFFFFF;
    // Only the low byte is replaced, so the other flags from the caller survive: low flags of
    // 0x0102 with 12 bytes of data become 0x0100 combined with kPoint3.
    if (const uint32_t type = ConstantTypeOfSize(dataSize)) low = (low & ~0xFFu) | type;
    KyPointer<Entry> entry = NewEntry(key, Entry::kConstant | low, extra, shaderRegister, registerCount, variableName);
    if (!entry || !entry->SetData(dataSize, dataStride, source, copy)) return m_uiLastResult = kNotPlaced;
    return m_uiLastResult = InsertEntry(entry);
}

uint32_t KyD3DShaderConstantMap::AddGlobalEntry(const char* key, uint32_t flags, uint32_t extra,
                                                uint32_t shaderRegister, uint32_t registerCount,
                                                const char* variableName, uint32_t dataSize, uint32_t dataStride,
                                                const void* source, bool copy) {
    KyPointer<Entry> entry =
        NewEntry(key, Entry::kGlobal | (flags & 0x0FFFFFFF), extra, shaderRegister, registerCount, variableName);
    if (!entry || !entry->SetData(dataSize, dataStride, source, copy)) return m_uiLastResult = kNotPlaced;
    // Inserting comes before registering. If the list refuses the entry nothing has been
    // registered, so the factory is not left with a record that no entry would release.
    if (const uint32_t result = InsertEntry(entry)) return m_uiLastResult = result;
    // The value is known by name to the shader factory while the entry lives.
    KyShaderFactory::RegisterShader(entry->m_kKey, entry->GetAttributeType(), dataSize,
                                    const_cast<void*>(entry->m_pvDataSource));
    return m_uiLastResult = kSuccess;
}

uint32_t KyD3DShaderConstantMap::AddOperatorEntry(const char* key, uint32_t flags, uint32_t extra,
                                                  uint32_t shaderRegister, uint32_t registerCount,
                                                  const char* variableName) {
    KyPointer<Entry> entry =
        NewEntry(key, Entry::kOperator | (flags & 0x0FFFFFFF), extra, shaderRegister, registerCount, variableName);
    if (!entry) return m_uiLastResult = kNotPlaced;
    // The operands are not looked up here. OperatorConstant finds them by index at draw time, so
    // an operator entry can be added before its operands as long as the indices in its extra word
    // are right when it is sent.
    return m_uiLastResult = InsertEntry(entry);
}

uint32_t KyD3DShaderConstantMap::ResolveObjectEntry(Entry* entry) {
    uint32_t code = 0;
    if (!LookUpObjectMapping(entry->m_kKey.GetText(), code) || code == 0) return kInvalidMapping;
    const Layout layout = GetObjectMappingLayout(code);
    entry->SetAttributeType(layout.attributeType == 13 ? Entry::kMatrix4 : layout.attributeType);
    // The element count waits in the high half of the code, where AddObjectEntry put it, and is
    // kept while the low half takes the looked-up code. Count 4 with code 0x21 gives 0x00040021.
    const uint32_t count = entry->m_uiCode >> 16;
    entry->m_uiCode = (count << 16) | (code & 0xFFFF);
    // A count of 0 is taken as one element. With a layout of 4 registers, counts 0 and 1 give 4
    // registers and a count of 3 gives 12.
    entry->m_uiRegisterCount = layout.registerCount * (count != 0 ? count : 1);
    return kSuccess;
}

uint32_t KyD3DShaderConstantMap::AddObjectEntry(const char* key, uint32_t shaderRegister, const char* variableName,
                                                uint32_t objectIndex, uint32_t objectType, uint32_t count) {
    if (key == nullptr || key[0] == '\0') return m_uiLastResult = kInvalidMapping;
    KyPointer<Entry> entry = NewEntry(key, Entry::kObject | ((objectType & 0xFF) << 8), objectIndex, shaderRegister,
                                      0, variableName);
    if (!entry) return m_uiLastResult = kNotPlaced;
    // The count must be in place before ResolveObjectEntry runs, since that reads it to size the
    // registers. It is cut to 16 bits to fit the high half.
    entry->m_uiCode = (count & 0xFFFF) << 16;
    if (const uint32_t result = ResolveObjectEntry(entry)) return m_uiLastResult = result;
    return m_uiLastResult = InsertEntry(entry);
}

uint32_t KyD3DShaderConstantMap::AddPredefinedEntry(const char* key, uint32_t extra, const char* variableName) {
    // With no register given, the variable name is what makes this entry reach a program. Passing
    // null makes it an operand for operator entries and nothing more.
    return AddPredefinedEntry(key, extra, Entry::kNoRegister, variableName);
}

uint32_t KyD3DShaderConstantMap::AddAttributeEntry(const char* key, uint32_t attributeType, uint32_t extra,
                                                   uint32_t dataSize, uint32_t elementSize) {
    // The key doubles as the variable name, so the entry can be sent without a register. It has no
    // default data: an object that lacks extra data under this key makes SetAttributeConstant
    // return kUnknownEntry.
    return AddAttributeEntry(key, attributeType & 0xFF, extra, Entry::kNoRegister, 0, key, dataSize, elementSize,
                             nullptr, false);
}

uint32_t KyD3DShaderConstantMap::AddGlobalEntry(const char* key, uint32_t attributeType, uint32_t extra,
                                                uint32_t dataSize, uint32_t elementSize, const void* globalData) {
    // The register count of 0 makes SendValue use the number of registers the conversion produced,
    // except for matrix types, which have fixed counts.
    return AddGlobalEntry(key, attributeType & 0xFF, extra, Entry::kNoRegister, 0, key, dataSize, elementSize,
                          globalData, false);
}

uint32_t KyD3DShaderConstantMap::AddObjectEntry(const char* key, const char* variableName, uint32_t extra,
                                                uint32_t objectType, uint32_t count) {
    return AddObjectEntry(key, Entry::kNoRegister, variableName, extra, objectType, count);
}

uint32_t KyD3DShaderConstantMap::RemoveEntry(const char* key) {
    // The first entry with the key is removed and the search stops, so an entry with the same key
    // and another extra word stays in the map.
    for (auto& list : m_akLists)
        for (uint32_t e = 0; e < list.GetSize(); ++e) {
            Entry* entry = list.GetAt(e);
            if (entry == nullptr || !entry->m_kKey.Equals(key)) continue;
            // The factory is told first, because clearing the slot may destroy the entry and the
            // key being passed with it.
            if (entry->GetMapping() == Entry::kGlobal) KyShaderFactory::ReleaseShader(entry->m_kKey);
            // The slot is emptied and not closed up, so later entries in this list keep their
            // positions. Operator entries refer to operands by position, and walks over the lists
            // have to expect null slots.
            list.SetAt(e, nullptr);
            return kSuccess;
        }
    return kUnknownEntry;
}

// Lists are searched in order 0, 1, 2 by comparing keys, so this is a linear search and better
// suited to setup than to drawing. The pointer is borrowed: the list keeps the entry alive.
Entry* KyD3DShaderConstantMap::GetEntry(const char* key) const {
    if (key == nullptr) return nullptr;
    for (const auto& list : m_akLists)
        for (uint32_t e = 0; e < list.GetSize(); ++e) {
            Entry* entry = list.GetAt(e);
            if (entry != nullptr && entry->m_kKey.Equals(key)) return entry;
        }
    return nullptr;
}

// Treats the three lists as one sequence. With sizes 3, 2 and 4, index 6 becomes 3 after the first
// list and 1 after the second, which is the second slot of the third list. The result is null for
// an emptied slot as well as for an index past the end.
Entry* KyD3DShaderConstantMap::GetEntryAtIndex(uint32_t index) const {
    for (const auto& list : m_akLists) {
        if (index < list.GetSize()) return list.GetAt(index);
        index -= list.GetSize();
    }
    return nullptr;
}

// The inverse of GetEntryAtIndex: with list sizes 3, 2 and 4, a match in the second slot of the
// third list gives 5 + 1 = 6. Growth of an earlier list shifts the indices of the lists after it,
// so an index stored in an operator entry holds only while those sizes stay put.
int32_t KyD3DShaderConstantMap::GetEntryIndex(const char* key) const {
    int32_t base = 0;
    for (const auto& list : m_akLists) {
        for (uint32_t e = 0; e < list.GetSize(); ++e) {
            const Entry* entry = list.GetAt(e);
            if (entry != nullptr && entry->m_kKey.Equals(key)) return base + static_cast<int32_t>(e);
        }
        base += list.GetSize();
    }
    return -1;
}

// Adds up the list sizes without looking for emptied slots, so it suits as a bound for
// GetEntryAtIndex and is not a count of live entries. CountMapping does skip null slots.
uint32_t KyD3DShaderConstantMap::GetEntryCount() const {
    return m_akLists[0].GetSize() + m_akLists[1].GetSize() + m_akLists[2].GetSize();
}

uint32_t KyD3DShaderConstantMap::CountMapping(uint32_t mapping) const {
    uint32_t count = 0;
    for (const auto& list : m_akLists)
        for (uint32_t e = 0; e < list.GetSize(); ++e)
            if (list.GetAt(e) != nullptr && list.GetAt(e)->GetMapping() == mapping) ++count;
    return count;
}

// =====================================================================
// [SECTION] Setting constants
// =====================================================================

void KyD3DShaderConstantMap::ReportResult(uint32_t code, const Entry* entry) const {
    const char* key = entry->m_kKey.GetText();
    switch (code) {
        case kUnknownEntry:
            KyRenderer::Error("KyD3DShaderConstantMap::SetShaderConstants - Constant %s has unknown entry 0x%8x\n", key,
                              entry->m_uiCode);
            break;
        case kInvalidMapping:
            KyRenderer::Error("KyD3DShaderConstantMap::SetShaderConstants - Constant %s has invalid mapping 0x%8x\n",
                              key, entry->m_uiFlags & Entry::kMappingMask);
            break;
        case kProgramRefused:
            KyRenderer::Error("KyD3DShaderConstantMap::SetShaderConstants - Constant %s failed to be set\n", key);
            break;
        case kMissingEffect: {
            const KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
            // Missing effects are reported only if the renderer asks for it, since default values
            // were sent and the draw can go on.
            if (renderer == nullptr || !renderer->GetWarnMissingDynamicEffects()) break;
            KyRenderer::Warning(
                "KyD3DShaderConstantMap::SetShaderConstants - Constant %s references a nonexistent KyDynamicEffect "
                "object. Default values used.\n",
                key);
            break;
        }
        default:
            KyRenderer::Error("KyD3DShaderConstantMap::SetShaderConstants - Constant %s failed to be set with unknown "
                              "error\n",
                              key);
            break;
    }
}

namespace {

// What SendValue would make of a constant entry of one float4 or colour
// whose register the program resolved: the same four floats in one
// register, written without the conversion (for a program that allows it).
bool DirectFloat4(const Entry* entry, KyD3DConstantRegisterCache::File file, KyD3DConstantRegisterCache* registers) {
    const uint32_t type = entry->GetAttributeType();
    if ((type != Entry::kPoint4 && type != Entry::kColor) || entry->m_pvDataSource == nullptr) return false;
    // The product is taken in 64 bits so that a large stride cannot wrap. Size 16 with stride 16
    // is one element, as 16 is below 32, and passes. Size 16 with stride 4 is four elements and is
    // left to SendValue.
    const uint32_t stride = entry->m_uiDataStride;
    // More than one element; compared without a division, which this loop
    // runs for every constant of every draw.
    if (stride != 0 && entry->m_uiDataSize >= uint64_t{stride} * 2) return false;
    // SendValue would send as many registers as the entry states, so the short cut matches it only
    // for a count of exactly one. Returning false is not an error: the caller then takes the usual
    // path.
    if (!entry->m_bResolved || entry->m_uiRegisterCount != 1 || registers == nullptr) return false;
    return registers->WriteFloat(file, entry->m_uiRegister, static_cast<const float*>(entry->m_pvDataSource), 1);
}

}  // namespace

uint32_t KyD3DShaderConstantMap::SetShaderConstants(KyShaderCallContext& context, KyD3DShaderProgram* program,
                                                    bool global) {
    m_pkProgram = program;
    if (program == nullptr) return 1;
    // The cache is optional. Without it SetAttributeConstant looks each attribute up on the object
    // by name.
    KySCMExtraData* cache = nullptr;
    if (context.m_pkObject != nullptr) {
        KyExtraData* extra = context.m_pkObject->GetExtraData(KySCMExtraData::GetExtraDataName());
        // The type is checked before the cast because extra data is found by name, and a name
        // alone does not prove the type.
        if (extra != nullptr && extra->GetRTTI()->IsKindOf(&KySCMExtraData::ms_RTTI))
            cache = static_cast<KySCMExtraData*>(extra);
    }
    bool failed = false;
    KyDynamicEffect* effect = nullptr;
    // This start value cannot equal a real key: the index is cut to 16 bits, so bits 16 to 23 of a
    // key are zero. The first object entry therefore does look its effect up.
    uint32_t effectKey = 0xFFFFFFFF;
    // The current renderer and its registers, looked up once for all entries.
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    KyD3DConstantRegisterCache* registers = KyD3DShaderProgram::RegistersOf(renderer);
    // It has to be a named local: it lasts until this method returns and so covers every entry
    // sent below, while an unnamed temporary would be gone at the end of the statement.
    const KyD3DShaderProgram::RegistersInHand inHand(registers);
    const bool direct = program->WritesKnownFloat4();
    // The cast relies on the register files and the program types having the same numeric values.
    // A change to one enumeration needs the same change in the other.
    const auto file = static_cast<KyD3DConstantRegisterCache::File>(program->GetProgramType());
    for (uint32_t list = 0; list < 3; ++list) {
        // Each list holds one update group, so the caller's flags choose which groups are sent in
        // this call and the others are passed over whole.
        if ((context.m_uiFlags & kListMasks[list]) == 0) continue;
        // Through the base: GetAt hands out a counted copy, two atomic
        // counts an entry on the per-draw path.
        const KyPointer<Entry>* entries = m_akLists[list].GetBase();
        const uint32_t count = m_akLists[list].GetSize();
        for (uint32_t e = 0; e < count; ++e) {
            Entry* entry = entries[e].Get();
            if (entry == nullptr) continue;
            // Neither a register nor a name: an operand only.
            if (entry->m_uiRegister == Entry::kNoRegister &&
                (!entry->m_kVariableName.Exists() || entry->m_kVariableName.GetLength() == 0))
                continue;
            // Later submeshes only load their bone matrices.
            if (context.m_uiSubmesh != 0 && entry->m_uiCode != kSkinBoneMatrix3) continue;
            uint32_t result = kSuccess;
            switch (entry->GetMapping()) {
                case Entry::kConstant:
                    // A float4 or colour of one element whose register the
                    // program knows goes straight into the register cache.
                    if (direct && DirectFloat4(entry, file, registers)) break;
                    result = SetConstantConstant(context, program, entry);
                    break;
                case Entry::kPredefined:
                    // Predefined values are computed from the renderer. With none current they are
                    // skipped and counted as success, so the draw is not reported as failed.
                    result = renderer != nullptr ? SetPredefinedConstant(context, program, entry, *renderer) : kSuccess;
                    break;
                case Entry::kAttribute: result = SetAttributeConstant(context, program, entry, global, cache); break;
                case Entry::kGlobal: result = SetGlobalConstant(context, program, entry); break;
                case Entry::kOperator: result = OperatorConstant(context, program, entry); break;
                case Entry::kObject: {
                    // The object's index is the low half of the extra word: an
                    // array's count rides in the high half as the fragment
                    // materials hand it over.
                    const uint32_t index = entry->m_uiExtra & 0xFFFF;
                    // Type and index together identify the effect: type 2 with index 5 gives
                    // 0x02000005. Neighbouring entries for the same object reuse the effect found
                    // last, and that includes a null one.
                    const uint32_t key = (entry->GetObjectType() << 24) | index;
                    if (key != effectKey) {
                        effectKey = key;
                        effect = GetDynamicEffect(context.m_pkEffects, entry->GetObjectType(), index);
                    }
                    result = SetObjectConstant(context, program, entry, effect);
                    break;
                }
                default: result = kInvalidMapping; break;
            }
            if (result == kSuccess) continue;
            // Defaults were sent for a missing effect: not a failed draw.
            if (result != kMissingEffect) failed = true;
            ReportResult(result, entry);
        }
    }
    // One failed constant does not stop the loop, so the remaining ones have been sent by now. The
    // result is a plain 0 or 1; the detailed codes go to ReportResult.
    return failed ? 1 : 0;
}

uint32_t KyD3DShaderConstantMap::SetConstantConstant(KyShaderCallContext&, KyD3DShaderProgram* program, Entry* entry) {
    return SendValue(program, entry, entry->m_pvDataSource, entry->m_uiDataSize, entry->m_uiDataStride, true);
}

uint32_t KyD3DShaderConstantMap::SetGlobalConstant(KyShaderCallContext&, KyD3DShaderProgram* program, Entry* entry) {
    const void* data = entry->m_pvDataSource;
    // The factory's record may have been given a value since.
    uint32_t value = 0;
    void* pointer = nullptr;
    if (KyShaderFactory::GetShaderInfo(entry->m_kKey, value, pointer) && pointer != nullptr) data = pointer;
    // With no value from either the factory or the entry, nothing is sent and the register keeps
    // what it had.
    if (data == nullptr) return kSuccess;
    const uint32_t result = SendValue(program, entry, data, entry->m_uiDataSize, entry->m_uiDataStride, false);
    // A type without a conversion is skipped.
    return result == 1 ? kSuccess : result;
}

uint32_t KyD3DShaderConstantMap::SetAttributeConstant(KyShaderCallContext& context, KyD3DShaderProgram* program,
                                                      Entry* entry, bool global, KySCMExtraData* cache) {
    KyExtraData* extra = nullptr;
    KyRenderObject* object = context.m_pkObject;
    if (cache != nullptr && object != nullptr) {
        // Program kind 0 reads table 0 and other kinds read table 1, each with its own cursor, so
        // the two sequences of attributes do not disturb one another.
        const uint32_t table = m_uiProgramKind == 0 ? 0 : 1;
        // The key joins the low 16 bits of the register with the pass in bits 16 to 23. Register 5
        // in pass 2 gives 0x00020005, and a global map uses 0xFF as its pass, giving 0x00FF0005.
        const uint32_t key = (entry->m_uiRegister & 0xFFFF) | ((global ? 0xFFu : (context.m_uiPass & 0xFF)) << 16);
        uint32_t& cursor = cache->m_auiCursor[table];
        KySCMExtraData::Pair* pairs = cache->GetPairs(table);
        // Only the pair under the cursor is tried, so a hit depends on attributes being asked for
        // in the order the pairs were stored. The name is compared too, because the key alone is
        // not unique: entries without a register all share the same low 16 bits.
        if (cursor < cache->GetCount(table) && pairs[cursor].key == key && pairs[cursor].extra &&
            pairs[cursor].extra->GetName() == entry->m_kKey) {
            extra = pairs[cursor].extra;
            ++cursor;
        } else {
            extra = object->GetExtraData(entry->m_kKey);
            if (extra != nullptr && cursor < cache->GetCapacity(table)) {
                pairs[cursor].key = key;
                pairs[cursor].extra = extra;
                ++cursor;
            }
        }
    } else if (object != nullptr) {
        extra = object->GetExtraData(entry->m_kKey);
    }

    // The entry's own data is the default and is used when the object has no extra data under this
    // key.
    const void* data = entry->m_pvDataSource;
    uint32_t size = entry->m_uiDataSize;
    uint32_t stride = entry->m_uiDataStride;
    // Sixteen zeroed floats, although at most four are filled, because ConvertValue reads as many
    // floats as the entry's type needs. A single float sent as a matrix then reads zeros and not
    // memory past the value.
    float values[16] = {};
    if (extra != nullptr) {
        const KyRTTI* rtti = extra->GetRTTI();
        if (rtti->IsKindOf(&KyFloatsExtraData::ms_RTTI)) {
            auto* floats = static_cast<KyFloatsExtraData*>(extra);
            data = floats->GetArray();
            size = floats->GetSize() * 4;
            // Types other than arrays use no more than one 4 x 4 matrix, so 20 floats, or 80
            // bytes, are cut to 64. Arrays keep their full size, which sets their element count.
            if (entry->GetAttributeType() != Entry::kArray) size = std::min<uint32_t>(size, 64);
        } else if (rtti->IsKindOf(&KyFloatExtraData::ms_RTTI)) {
            values[0] = static_cast<KyFloatExtraData*>(extra)->GetValue();
            data = values;
            size = 4;
        } else if (rtti->IsKindOf(&KyColorExtraData::ms_RTTI)) {
            const KyColorA& color = static_cast<KyColorExtraData*>(extra)->GetValue();
            values[0] = color.r;
            values[1] = color.g;
            values[2] = color.b;
            values[3] = color.a;
            data = values;
            size = 16;
        } else {
            // Extra data of another type is an error even if the entry has default data, so a
            // mismatch on the object is reported and not hidden behind the default.
            return kInvalidMapping;
        }
    }
    if (data == nullptr) return kUnknownEntry;
    const uint32_t result = SendValue(program, entry, data, size, stride, false);
    return result == 1 ? kInvalidMapping : result;
}

// =====================================================================
// [SECTION] Conversion
// =====================================================================

bool KyD3DShaderConstantMap::ConvertValue(const Entry* entry, const void* data, uint32_t size, uint32_t stride,
                                          float* out, uint32_t& registers, bool& array, uint32_t& perElement,
                                          uint32_t& elements) const {
    // Only the array type looks at the size and stride. For the others the type alone decides how
    // much is read, up to 64 bytes for kMatrix4, so the data must be at least that long.
    const float* f = static_cast<const float*>(data);
    array = false;
    auto fill4 = [&](uint32_t r, float a, float b, float c, float d) {
        out[r * 4 + 0] = a;
        out[r * 4 + 1] = b;
        out[r * 4 + 2] = c;
        out[r * 4 + 3] = d;
    };
    switch (entry->GetAttributeType()) {
        case Entry::kBool:
        case Entry::kUnsigned: {
            // Bool and integer registers take the raw value (the programs
            // convert for float registers). The whole register is written,
            // as the scratch still holds the last value sent: a bool is the
            // byte as a 32-bit word, the rest zero; an unsigned value fills
            // all four components.
            uint32_t words[4] = {};
            if (entry->GetAttributeType() == Entry::kBool) {
                words[0] = *static_cast<const uint8_t*>(data);
            } else {
                std::memcpy(&words[0], data, 4);
                words[1] = words[2] = words[3] = words[0];
            }
            std::memcpy(out, words, sizeof(words));
            registers = 1;
            return true;
        }
        case Entry::kFloat:
            fill4(0, f[0], f[0], f[0], f[0]);
            registers = 1;
            return true;
        case Entry::kPoint2:
            // The pair is repeated in the last two components: (3, 7) becomes (3, 7, 3, 7).
            fill4(0, f[0], f[1], f[0], f[1]);
            registers = 1;
            return true;
        case Entry::kPoint3:
            // The fourth component becomes 1, so the value works as a position when multiplied by
            // a 4 x 4 matrix.
            fill4(0, f[0], f[1], f[2], 1.0f);
            registers = 1;
            return true;
        case Entry::kPoint4:
        case Entry::kColor:
            fill4(0, f[0], f[1], f[2], f[3]);
            registers = 1;
            return true;
        case Entry::kMatrix3:
            // Nine packed floats are spread over three registers with a zero at the end of each
            // row, as a register holds four floats.
            fill4(0, f[0], f[1], f[2], 0.0f);
            fill4(1, f[3], f[4], f[5], 0.0f);
            fill4(2, f[6], f[7], f[8], 0.0f);
            registers = 3;
            return true;
        case Entry::kMatrix4:
            std::memcpy(out, f, 64);
            registers = 4;
            return true;
        case Entry::kArray: {
            array = true;
            // The stride tells how an element is laid out. Stride 36 is three rows of three
            // floats, so an element takes three registers. Stride 12 is three floats in one
            // register. A stride with no case is read as single floats.
            uint32_t components = 1;
            perElement = 1;
            switch (stride) {
                case 4: components = 1; break;
                case 8: components = 2; break;
                case 12: components = 3; break;
                case 16: components = 4; break;
                case 32: components = 4; perElement = 2; break;
                case 36: components = 3; perElement = 3; break;
                case 48: components = 4; perElement = 3; break;
                case 64: components = 4; perElement = 4; break;
                default: stride = 4; components = 1; break;
            }
            elements = stride != 0 ? size / stride : 0;
            // The scratch holds 256 registers. Longer arrays are cut to whole elements: at 4
            // registers each 64 elements fit, and at 3 each 85 fit, using 255 registers.
            const uint32_t limit = sizeof(s_scratch[0]) / 16;
            if (elements * perElement > limit) elements = limit / perElement;
            const uint32_t total = elements * perElement;
            // The scratch still holds the last value sent, and elements of fewer than four floats
            // do not write every component. Clearing first makes the unused ones zero.
            std::memset(out, 0, static_cast<size_t>(total) * 16);
            for (uint32_t r = 0; r < total; ++r)
                for (uint32_t c = 0; c < components; ++c) out[r * 4 + c] = f[r * components + c];
            registers = total;
            return true;
        }
        default:
            return false;
    }
}

// Converts into the shared scratch and hands that to the program. A return of 1 means that no
// conversion fits, which SetGlobalConstant ignores and SetAttributeConstant turns into
// kInvalidMapping.
uint32_t KyD3DShaderConstantMap::SendValue(KyD3DShaderProgram* program, Entry* entry, const void* data, uint32_t size,
                                           uint32_t stride, bool constantEntry) {
    if (data == nullptr) return kUnknownEntry;
    // The scratch is shared by every map in the process, so two threads must not send values at
    // the same time.
    float* scratch = s_scratch[0];
    uint32_t registers = 0, perElement = 1, elements = 0;
    bool array = false;
    const float* f = static_cast<const float*>(data);
    bool converted = false;
    // Only constant entries take this path, where the shape comes from the element count and not
    // from the type. Size 36 with stride 4 gives 9, a 3 x 3 matrix in three registers. Global and
    // attribute values go by their type instead.
    if (constantEntry && stride != 0 && size / stride > 1 && entry->GetAttributeType() != Entry::kArray) {
        // Multi-element constants by their float count.
        const uint32_t count = size / stride;
        converted = true;
        switch (count) {
            case 2: scratch[0] = f[0]; scratch[1] = f[1]; scratch[2] = f[0]; scratch[3] = f[1]; registers = 1; break;
            case 3: scratch[0] = f[0]; scratch[1] = f[1]; scratch[2] = f[2]; scratch[3] = 1.0f; registers = 1; break;
            case 4: std::memcpy(scratch, f, 16); registers = 1; break;
            case 9:
                for (int r = 0; r < 3; ++r) {
                    scratch[r * 4] = f[r * 3];
                    scratch[r * 4 + 1] = f[r * 3 + 1];
                    scratch[r * 4 + 2] = f[r * 3 + 2];
                    scratch[r * 4 + 3] = 0.0f;
                }
                registers = 3;
                break;
            case 12: std::memcpy(scratch, f, 48); registers = 3; break;
            case 16: std::memcpy(scratch, f, 64); registers = 4; break;
            default: converted = false; break;
        }
        // Another count is refused here. Falling through to ConvertValue could read by type and
        // not by the size that was given.
        if (!converted) return 1;
    }
    if (!converted && !ConvertValue(entry, data, size, stride, scratch, registers, array, perElement, elements))
        return 1;
    bool ok = false;
    // Arrays are sent with their element count and registers per element. Otherwise matrix types
    // fix the number of registers, then the entry's own count is used, and the count from the
    // conversion serves when the entry has none.
    if (array)
        ok = program->SetShaderConstantArray(entry, scratch, elements, perElement, nullptr);
    else
        ok = program->SetShaderConstant(entry, scratch, entry->GetAttributeType() == Entry::kMatrix3   ? 3
                                                        : entry->GetAttributeType() == Entry::kMatrix4 ? 4
                                                        : entry->m_uiRegisterCount != 0 ? entry->m_uiRegisterCount
                                                                                        : registers);
    return ok ? kSuccess : kProgramRefused;
}

// =====================================================================
// [SECTION] Operators
// =====================================================================

namespace {

enum OperandKind { kScalar, kVector, kMatrix, kNone };

// Sorts types by how the operators treat them. Types outside these cases, such as kPoint3,
// kMatrix3 and kArray, give kNone and so cannot be operands.
OperandKind KindOf(uint32_t type) {
    switch (type) {
        case Entry::kUnsigned:
        case Entry::kFloat: return kScalar;
        case Entry::kPoint4:
        case Entry::kColor: return kVector;
        case Entry::kMatrix4: return kMatrix;
        default: return kNone;
    }
}

// Treats the vector as a row and the matrix as stored row by row, so floats 12 to 14 act as a
// translation. For v = (1, 2, 3, 1) and an identity matrix with m[12] = 5, out[0] is 1 + 5 = 6.
// The output must not overlap the inputs, as v and m are read again for each column.
void RowTimesMatrix(const float* v, const float* m, float* out) {
    for (int c = 0; c < 4; ++c) out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
}

}  // namespace

// Fills up to 16 floats and reports the type the operand turned out to have. The buffer is cleared
// first, because it is shared scratch and a scalar or vector writes only four floats.
bool KyD3DShaderConstantMap::EvaluateOperand(KyShaderCallContext& context, Entry* entry, float* out, uint32_t& type) {
    std::memset(out, 0, 64);
    type = entry->GetAttributeType();
    switch (entry->GetMapping()) {
        case Entry::kPredefined:
            // The type is passed by reference so that the predefined code can change it.
            // OperatorConstant judges the operand by the type after this call.
            return ComputePredefinedOperand(context, entry, out, type);
        case Entry::kConstant:
        case Entry::kGlobal:
        case Entry::kAttribute: {
            const void* data = entry->m_pvDataSource;
            float value[16] = {};
            if (entry->GetMapping() == Entry::kAttribute && context.m_pkObject != nullptr)
                if (KyExtraData* extra = context.m_pkObject->GetExtraData(entry->m_kKey)) {
                    if (extra->GetRTTI()->IsKindOf(&KyFloatExtraData::ms_RTTI)) {
                        value[0] = static_cast<KyFloatExtraData*>(extra)->GetValue();
                        data = value;
                    } else if (extra->GetRTTI()->IsKindOf(&KyFloatsExtraData::ms_RTTI)) {
                        auto* floats = static_cast<KyFloatsExtraData*>(extra);
                        // The copy stops at 16 floats, the size of the local buffer. Shorter
                        // arrays leave the rest at zero, so a matrix operand never reads past the
                        // object's data.
                        std::memcpy(value, floats->GetArray(), std::min<uint32_t>(floats->GetSize(), 16) * 4);
                        data = value;
                    }
                }
            if (data == nullptr) return false;
            const OperandKind kind = KindOf(type);
            const float* f = static_cast<const float*>(data);
            if (kind == kScalar) {
                const float s = type == Entry::kUnsigned ? static_cast<float>(*static_cast<const uint32_t*>(data)) : f[0];
                // The scalar is repeated in all four components, which lets the operators combine
                // it with a vector component by component without a case of its own.
                out[0] = out[1] = out[2] = out[3] = s;
            } else if (kind == kVector) {
                std::memcpy(out, f, 16);
            } else if (kind == kMatrix) {
                std::memcpy(out, f, 64);
            } else {
                return false;
            }
            return true;
        }
        default:
            // Object and operator entries cannot be operands, so operators do not nest and an
            // entry cannot end up evaluating itself.
            return false;
    }
}

uint32_t KyD3DShaderConstantMap::OperatorConstant(KyShaderCallContext& context, KyD3DShaderProgram* program,
                                                  Entry* entry) {
    // The extra word packs the whole operation: bits 0 to 11 hold the first operand's index, 12 to
    // 23 the second's, bit 24 asks for the inverse, bit 25 for the transpose, and bits 28 to 31
    // hold the operator. 0x10005003 multiplies entry 3 by entry 5. Indices above 4095 cannot be
    // expressed.
    const uint32_t word = entry->m_uiExtra;
    Entry* first = GetEntryAtIndex(word & 0xFFF);
    Entry* second = GetEntryAtIndex((word >> 12) & 0xFFF);
    // An index past the end and a slot emptied by RemoveEntry both give null, so removing an
    // operand makes its operators fail here with a message.
    if (first == nullptr || second == nullptr) {
        KyShaderFactory::ReportError(1, 0, "Invalid entries in OperatorConstant\n");
        KyRenderer::Error("Invalid entries in OperatorConstant\n");
        return 1;
    }
    float* a = s_scratch[0];
    float* b = s_scratch[1];
    uint32_t typeA = 0, typeB = 0;
    const bool okA = EvaluateOperand(context, first, a, typeA);
    const bool okB = EvaluateOperand(context, second, b, typeB);
    // A failed evaluation counts as kNone, so a missing value and an unsuitable type end in the
    // same error below.
    const OperandKind ka = okA ? KindOf(typeA) : kNone;
    const OperandKind kb = okB ? KindOf(typeB) : kNone;
    if (ka == kNone || kb == kNone) {
        KyShaderFactory::ReportError(1, 0, "Invalid operands in OperatorConstant\n");
        KyRenderer::Error("Invalid operands in OperatorConstant\n");
        return 1;
    }
    const uint32_t op = word >> 28;
    float result[16] = {};
    bool matrix = false;
    bool have = true;
    if (ka == kMatrix && kb == kMatrix && op == 1) {
        D3DXMatrixMultiply(reinterpret_cast<D3DMATRIX*>(result), reinterpret_cast<const D3DMATRIX*>(a),
                           reinterpret_cast<const D3DMATRIX*>(b));
        matrix = true;
    } else if (ka == kMatrix && kb == kScalar && (op == 1 || op == 2)) {
        // Division is done by multiplying with the reciprocal: a scalar of 4 scales each matrix
        // element by 0.25.
        const float s = op == 1 ? b[0] : 1.0f / b[0];
        for (int i = 0; i < 16; ++i) result[i] = a[i] * s;
        matrix = true;
    } else if (ka == kMatrix && kb == kVector && op == 1) {
        // The vector is used as a row here too, so matrix times vector and vector times matrix
        // give the same result.
        RowTimesMatrix(b, a, result);
    } else if (ka == kVector && kb == kMatrix && op == 1) {
        RowTimesMatrix(a, b, result);
    } else if (ka != kMatrix && kb != kMatrix) {
        // A scalar on the left is accepted only for adding and subtracting: 2 minus (1, 2, 3, 4)
        // gives (1, 0, -1, -2). To scale a vector, the vector must be the first operand.
        if (ka == kScalar && kb == kScalar && (op == 1 || op == 2)) have = false;
        if (ka == kScalar && kb == kVector && (op == 1 || op == 2)) have = false;
        for (int i = 0; i < 4 && have; ++i) {
            switch (op) {
                case 1: result[i] = a[i] * b[i]; break;
                case 2: result[i] = a[i] / b[i]; break;
                case 3: result[i] = a[i] + b[i]; break;
                case 4: result[i] = a[i] - b[i]; break;
                default: have = false; break;
            }
        }
    } else {
        // The remaining pairs have no result: a scalar times a matrix in that order, for example,
        // or matrices being added or subtracted.
        have = false;
    }
    if (!have) return 1;
    // The inverse and transpose bits have an effect only on matrix results. With both set the
    // inverse is taken first and then transposed.
    if (matrix) {
        if ((word & (1u << 24)) != 0) {
            D3DMATRIX inverse;
            D3DXMatrixInverse(&inverse, nullptr, reinterpret_cast<const D3DMATRIX*>(result));
            std::memcpy(result, inverse.m, 64);
        }
        if ((word & (1u << 25)) != 0) {
            D3DMATRIX transposed;
            D3DXMatrixTranspose(&transposed, reinterpret_cast<const D3DMATRIX*>(result));
            std::memcpy(result, transposed.m, 64);
        }
    }
    // The entry takes on the type of the result for the call and gets its flags back afterwards.
    // If the change stayed, SameCallerFlags would compare against altered flags and AddEntry would
    // no longer recognise a repeated add of this operator.
    const uint32_t savedFlags = entry->m_uiFlags;
    entry->SetAttributeType(matrix ? Entry::kMatrix4 : Entry::kPoint4);
    const bool ok = program->SetShaderConstant(entry, result, matrix ? 4 : 1);
    entry->m_uiFlags = savedFlags;
    return ok ? kSuccess : kProgramRefused;
}
