// State and packing conversions of binary shaders.
#include "engine/dx9/binary/KyBinaryShaderConversion.h"

#include <algorithm>
#include <cstring>

#include "engine/dx9/shaders/KyD3DRenderStateGroup.h"
#include "engine/main/shaders/KyShaderDeclaration.h"

namespace {

// The Direct3D 9 render states in ascending order; engine state n is entry n.
constexpr uint32_t kRenderStates[] = {
    7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,  35,  36,  37,  38,
    48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139,
    140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 165,
    166, 167, 168, 170, 171, 172, 173, 174, 175, 176, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188,
    189, 190, 191, 192, 193, 194, 195, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209};
// The switch in ConvertRenderValue names states by their position in this table, so an entry added
// or removed in the middle would shift every later case. The count holds engine states to 0 to
// 102.
static_assert(sizeof(kRenderStates) / sizeof(kRenderStates[0]) == 103);

// Engine texture-stage state to D3DTSS_*.
constexpr uint32_t kStageStates[] = {1, 26, 2, 3, 4, 27, 5, 6, 28, 7, 8, 9, 10, 22, 23, 11, 24};
// Serves ConvertSamplerStates twice: as the stored value of an entry whose value comes from the
// texture map, and as a state number that is skipped.
constexpr uint32_t kNoState = 0x7FFFFFFF;

bool InRange(uint32_t value, uint32_t low, uint32_t high) { return value >= low && value <= high; }

// The cases are engine indices, not Direct3D numbers: index 50 is table entry 151. The result is
// written before the range is judged, so after false the output must not be used.
bool ConvertRenderValue(uint32_t index, uint32_t v, uint32_t& out) {
    out = v;
    switch (index) {
        case 0: case 46: case 47: case 48: case 49: return v <= 2;
        // The engine counts these from 0 and Direct3D from 1, so 0 to 2 become 1 to 3. The range
        // test looks at v and not at the sum, so a v of 0xFFFFFFFF that wraps to 0 is still
        // refused.
        case 1: case 2: case 8: out = v + 1; return v <= 2;
        case 6: case 7: out = v + 1; return v <= 14;
        case 9: case 11: case 23: case 24: case 25: case 26: case 81: case 82: case 83: case 84:
            out = v + 1;
            return v <= 7;
        case 17: case 42: return v <= 3;
        case 50:
            // 0 to 3 pass unchanged; only the last two engine values jump, 4 to 255 and 5 to 256.
            if (v == 4) out = 255;
            if (v == 5) out = 256;
            return v <= 5;
        case 61: case 62: return v <= 1;
        case 67: out = v + 1; return v <= 4;
        // 4 is refused although 5 is accepted, so this has to stay a list and not become a range.
        case 68: case 69: return v == 1 || v == 2 || v == 3 || v == 5;
        case 108: return false;
        default:
            if (InRange(index, 31, 38) || InRange(index, 91, 98)) {
                // 3 and 4 change places while 0 to 2 and 5 to 7 stay. Both tests read v, not out,
                // so the first swap can't be undone by the second.
                if (v == 3) out = 4;
                if (v == 4) out = 3;
                return v <= 7;
            }
            return true;
    }
}

}  // namespace

// =====================================================================
// [SECTION] States
// =====================================================================

bool ConvertRenderState(uint32_t engineState, uint32_t engineValue, uint32_t& state, uint32_t& value) {
    // The bound must be tested before the table is read. The state is written even when the value
    // is then refused, so callers go by the result alone.
    if (engineState >= sizeof(kRenderStates) / sizeof(kRenderStates[0])) return false;
    state = kRenderStates[engineState];
    return ConvertRenderValue(engineState, engineValue, value);
}

bool ConvertTextureStageState(uint32_t engineState, uint32_t v, uint32_t& state, uint32_t& value) {
    if (engineState >= sizeof(kStageStates) / sizeof(kStageStates[0])) return false;
    state = kStageStates[engineState];
    value = v;
    switch (engineState) {
        case 0: case 4: value = v + 1; return v <= 25;
        case 1: case 2: case 3: case 5: case 6: case 7: case 8: {
            if (v == 0x7FFFFFFF) return false;
            static constexpr uint32_t kArguments[] = {1, 0, 0x0F, 4, 5, 2, 3};
            // The low 28 bits pick the argument and the two top bits add modifiers. 0x40000003
            // picks entry 3, which is 4, and gives 0x24; 0xC0000001 gives 0 + 0x20 + 0x10 = 0x30.
            const uint32_t argument = v & 0x0FFFFFFF;
            if (argument >= sizeof(kArguments) / sizeof(kArguments[0])) return false;
            value = kArguments[argument];
            if ((v & 0x40000000u) != 0) value += 0x20;
            if ((v & 0x80000000u) != 0) value += 0x10;
            return true;
        }
        case 15: {
            // The top four bits move down to bit 16 when they hold 1 to 4: 0x20000003 becomes
            // 0x20003. Any other top value is dropped and the low 28 bits go through alone.
            const uint32_t generation = v >> 28;
            value = v & 0x0FFFFFFF;
            if (generation >= 1 && generation <= 4) value += generation * 0x10000;
            return true;
        }
        // Bit 8 is masked out for the test only, so 0 to 4 and 0x100 to 0x104 pass and keep the
        // bit in the value.
        case 16: return (v & ~0x100u) <= 4;
        default: return true;  // the bump-map matrix, scale and offset
    }
}

// Translates the value alone. States 3 and 7 to 12 pass any value through, and a state above 12 is
// refused.
bool ConvertSamplerValue(uint32_t engineState, uint32_t v, uint32_t& value) {
    value = v;
    if (engineState <= 2) {
        value = v + 1;
        return v <= 4;
    }
    // Here 0 to 3 stay as they are and the last two values skip ahead: 4 becomes 6 and 5 becomes
    // 7.
    if (engineState >= 4 && engineState <= 6) {
        if (v == 4) value = 6;
        if (v == 5) value = 7;
        return v <= 5;
    }
    return engineState <= 12;
}

// True means only that the group had entries. If each of them is skipped, the target is left
// untouched and the result is still true.
bool ConvertRenderStates(const KSBStateGroup& group, KyD3DRenderStateGroup& target) {
    if (group.m_kEntries.empty()) return false;
    for (const KSBStateEntry& entry : group.m_kEntries) {
        if ((entry.m_uiFlags & KSBStateEntry::kNamedByMap) != 0) continue;
        uint32_t state = 0, value = 0;
        if (!ConvertRenderState(entry.m_uiState, entry.m_uiValue, state, value)) continue;
        target.SetRenderState(state, value, (entry.m_uiFlags & KSBStateEntry::kSave) != 0);
    }
    return true;
}

bool ConvertTextureStageStates(const KSBStateGroup& group, KyD3DStageStateGroup& target) {
    if (group.m_kEntries.empty()) return false;
    for (const KSBStateEntry& entry : group.m_kEntries) {
        if ((entry.m_uiFlags & KSBStateEntry::kNamedByMap) != 0) continue;
        uint32_t state = 0, value = 0;
        if (!ConvertTextureStageState(entry.m_uiState, entry.m_uiValue, state, value)) continue;
        target.SetStageState(state, value, (entry.m_uiFlags & KSBStateEntry::kSave) != 0);
    }
    return true;
}

bool ConvertSamplerStates(const KSBStateGroup& group, KyD3DStageStateGroup& target) {
    if (group.m_kEntries.empty()) return false;
    for (const KSBStateEntry& entry : group.m_kEntries) {
        if ((entry.m_uiFlags & KSBStateEntry::kNamedByMap) != 0) continue;
        const bool fromMap = (entry.m_uiFlags & KSBStateEntry::kFromTextureMap) != 0;
        // An entry fed by the texture map never reaches ConvertSamplerValue, so this initial value
        // is what gets stored for it.
        uint32_t value = kNoState;
        if (!fromMap && !ConvertSamplerValue(entry.m_uiState, entry.m_uiValue, value)) continue;
        // Matters for map-fed entries, whose state number has not been through the range test of
        // ConvertSamplerValue.
        if (entry.m_uiState == kNoState) continue;
        target.SetSamplerState(entry.m_uiState, value, (entry.m_uiFlags & KSBStateEntry::kSave) != 0, fromMap);
    }
    return true;
}

// =====================================================================
// [SECTION] Packing definitions
// =====================================================================

uint32_t ConvertPackingType(uint32_t type) {
    // 0 to 5 keep their number, five single types are renumbered below, and 21 to 26 move down by
    // ten to 11 to 16. Types such as 6, 8 or 14 have no counterpart.
    if (type <= 5) return type;
    switch (type) {
        case 7: return 6;
        case 9: return 7;
        case 20: return 8;
        case 11: return 9;
        case 13: return 10;
        default: break;
    }
    if (type >= 21 && type <= 26) return type - 10;
    return 0xFFFFFFFF;
}

// Works in two passes because Create needs the sizes before an entry can be set. Entries on
// streams 2, 5, 2 give counts of 2 and 1, so stream 2 becomes 0, stream 5 becomes 1, Create gets
// (2, 2), and the entries are numbered 0, 0, 1.
KyShaderDeclaration* ConvertPackingDefinition(const KSBPackingDef& definition) {
    constexpr uint32_t kMaxStreams = 64;
    constexpr uint32_t kNoUsage = 14;
    uint32_t counts[kMaxStreams] = {};
    for (const KSBPackingEntry& entry : definition.m_kEntries) {
        // Both limits are tested before anything is allocated, and the stream test also guards the
        // index into the arrays of 64.
        if (entry.m_uiStream >= kMaxStreams || entry.m_uiUsage > kNoUsage) return nullptr;
        ++counts[entry.m_uiStream];
    }
    // Stream numbers need not be 0 .. n - 1: each used number gets the next
    // stream of the declaration.
    uint32_t dense[kMaxStreams] = {};
    uint32_t streams = 0, maximum = 0;
    for (uint32_t stream = 0; stream < kMaxStreams; ++stream) {
        if (counts[stream] == 0) continue;
        dense[stream] = streams++;
        maximum = std::max(maximum, counts[stream]);
    }
    KyShaderDeclaration* declaration = KyShaderDeclaration::Create(maximum, streams);
    if (declaration == nullptr) return nullptr;
    uint32_t next[kMaxStreams] = {};
    for (const KSBPackingEntry& entry : definition.m_kEntries) {
        const uint32_t stream = dense[entry.m_uiStream];
        // Counted per file stream, so entries of different streams may be interleaved in the list
        // without disturbing each other's numbers.
        const uint32_t number = next[entry.m_uiStream]++;
        const uint32_t type = ConvertPackingType(entry.m_uiType);
        const auto input = static_cast<int32_t>(entry.m_uiInput);
        if (entry.m_uiUsage == kNoUsage)
            declaration->SetEntryByKind(number, input, type, stream);
        else
            declaration->SetEntry(stream, number, input, type, KyShaderDeclaration::GetUsageName(entry.m_uiUsage),
                                  entry.m_uiUsageIndex, entry.m_uiTesselator);
    }
    return declaration;
}

bool DeclarationHasColorBlendIndices(const KyShaderDeclaration& declaration) {
    for (uint32_t stream = 0; stream < declaration.GetStreamCount(); ++stream)
        for (uint32_t i = 0; i < declaration.GetEntryCount(stream); ++i) {
            // Slots without an entry or without a usage name are passed over; the first match ends
            // the search.
            const KyShaderDeclaration::Entry* entry = declaration.GetEntry(stream, i);
            if (entry != nullptr && entry->m_uiDataType == 4 && entry->m_kUsage.Exists() &&
                std::strcmp(entry->m_kUsage.GetText(), "BLENDINDICES") == 0)
                return true;
        }
    return false;
}
