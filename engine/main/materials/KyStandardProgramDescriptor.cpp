// The standard program descriptors' field tables, accessors and text forms.
#include "engine/main/materials/KyStandardProgramDescriptor.h"

#include <bit>
#include <cstdio>

namespace {

// Where a field sits: its word, its lowest bit and its width.
struct StandardField {
    // The text form prints this name as it stands, so renaming a field here changes the
    // description built from the descriptor.
    const char* name;
    uint32_t word;
    uint32_t bit;
    uint32_t width;
};

// In the order of the Field enumerations.
constexpr StandardField kVertexFields[] = {
    {"TRANSFORM", 0, 0, 2},
    {"OUTPUTWORLDPOS", 0, 2, 1},
    {"OUTPUTWORLDNBT", 0, 3, 1},
    {"OUTPUTWORLDVIEW", 0, 4, 1},
    {"OUTPUTTANGENTVIEW", 0, 5, 1},
    {"NORMAL", 0, 6, 2},
    {"SPECULAR", 0, 8, 1},
    {"FOGTYPE", 0, 9, 2},
    {"ENVMAPTYPE", 0, 11, 3},
    {"PROJLIGHTMAPCOUNT", 0, 14, 2},
    {"PROJLIGHTMAPTYPES", 0, 16, 3},
    {"PROJSHADOWMAPCOUNT", 0, 19, 2},
    {"PROJSHADOWMAPTYPES", 0, 21, 3},
    {"OUTPUTUVCOUNT", 0, 24, 4},
    {"UVSET00", 0, 28, 3},
    {"UVSET00TEXOUTPUT", 0, 31, 1},
    {"UVSET01", 1, 0, 3},
    {"UVSET01TEXOUTPUT", 1, 3, 1},
    {"UVSET02", 1, 4, 3},
    {"UVSET02TEXOUTPUT", 1, 7, 1},
    {"UVSET03", 1, 8, 3},
    {"UVSET03TEXOUTPUT", 1, 11, 1},
    {"UVSET04", 1, 12, 3},
    {"UVSET04TEXOUTPUT", 1, 15, 1},
    {"UVSET05", 1, 16, 3},
    {"UVSET05TEXOUTPUT", 1, 19, 1},
    {"UVSET06", 1, 20, 3},
    {"UVSET06TEXOUTPUT", 1, 23, 1},
    {"UVSET07", 1, 24, 3},
    {"UVSET07TEXOUTPUT", 1, 27, 1},
    {"UVSET08", 1, 28, 3},
    {"UVSET08TEXOUTPUT", 1, 31, 1},
    {"UVSET09", 2, 0, 3},
    {"UVSET09TEXOUTPUT", 2, 3, 1},
    {"UVSET10", 2, 4, 3},
    {"UVSET10TEXOUTPUT", 2, 7, 1},
    {"UVSET11", 2, 8, 3},
    {"UVSET11TEXOUTPUT", 2, 11, 1},
    {"POINTLIGHTCOUNT", 2, 12, 4},
    {"SPOTLIGHTCOUNT", 2, 16, 4},
    {"DIRLIGHTCOUNT", 2, 20, 4},
    {"VERTEXCOLORS", 2, 24, 1},
    {"VERTEXLIGHTSONLY", 2, 25, 1},
    {"AMBDIFFEMISSIVE", 2, 26, 2},
    {"LIGHTINGMODE", 2, 28, 2},
    {"APPLYMODE", 2, 30, 1},
    {"OUTPUTPROJPOSTEX", 2, 31, 1},
    {"OUTPUTPLANARTEX", 3, 0, 1},
};
// GetTextureCount reads the thirteen rows PARALLAXMAPCOUNT to CUSTOMMAP04COUNT with a fixed shift
// and mask, so moving any of them to other bits means changing that method too. Bits 7 to 27 of
// word 4 belong to no field.
constexpr StandardField kPixelFields[] = {
    {"APPLYMODE", 0, 0, 1},
    {"WORLDPOSITION", 0, 1, 1},
    {"WORLDNORMAL", 0, 2, 1},
    {"WORLDNBT", 0, 3, 1},
    {"WORLDVIEW", 0, 4, 1},
    {"NORMALMAPTYPE", 0, 5, 2},
    {"PARALLAXMAPCOUNT", 0, 7, 1},
    {"BASEMAPCOUNT", 0, 8, 1},
    {"NORMALMAPCOUNT", 0, 9, 1},
    {"DARKMAPCOUNT", 0, 10, 1},
    {"DETAILMAPCOUNT", 0, 11, 1},
    {"BUMPMAPCOUNT", 0, 12, 1},
    {"GLOSSMAPCOUNT", 0, 13, 1},
    {"GLOWMAPCOUNT", 0, 14, 1},
    {"CUSTOMMAP00COUNT", 0, 15, 1},
    {"CUSTOMMAP01COUNT", 0, 16, 1},
    {"CUSTOMMAP02COUNT", 0, 17, 1},
    {"CUSTOMMAP03COUNT", 0, 18, 1},
    {"CUSTOMMAP04COUNT", 0, 19, 1},
    {"DECALMAPCOUNT", 0, 20, 3},
    {"FOGENABLED", 0, 23, 1},
    {"ENVMAPTYPE", 0, 24, 3},
    {"PROJLIGHTMAPCOUNT", 0, 27, 2},
    {"PROJLIGHTMAPTYPES", 0, 29, 3},
    {"PROJLIGHTMAPCLIPPED", 1, 0, 3},
    {"PROJSHADOWMAPCOUNT", 1, 3, 2},
    {"PROJSHADOWMAPTYPES", 1, 5, 3},
    {"PROJSHADOWMAPCLIPPED", 1, 8, 3},
    {"PERVERTEXLIGHTING", 1, 11, 1},
    {"UVSETFORMAP00", 1, 12, 4},
    {"UVSETFORMAP01", 1, 16, 4},
    {"UVSETFORMAP02", 1, 20, 4},
    {"UVSETFORMAP03", 1, 24, 4},
    {"UVSETFORMAP04", 1, 28, 4},
    {"UVSETFORMAP05", 2, 0, 4},
    {"UVSETFORMAP06", 2, 4, 4},
    {"UVSETFORMAP07", 2, 8, 4},
    {"UVSETFORMAP08", 2, 12, 4},
    {"UVSETFORMAP09", 2, 16, 4},
    {"UVSETFORMAP10", 2, 20, 4},
    {"UVSETFORMAP11", 2, 24, 4},
    {"POINTLIGHTCOUNT", 2, 28, 4},
    {"SPOTLIGHTCOUNT", 3, 0, 4},
    {"DIRLIGHTCOUNT", 3, 4, 4},
    {"SHADOWMAPFORLIGHT", 3, 8, 8},
    {"SPECULAR", 3, 16, 1},
    {"AMBDIFFEMISSIVE", 3, 17, 2},
    {"LIGHTINGMODE", 3, 19, 2},
    {"APPLYAMBIENT", 3, 21, 1},
    {"BASEMAPALPHAONLY", 3, 22, 1},
    {"APPLYEMISSIVE", 3, 23, 1},
    {"SHADOWTECHNIQUE", 3, 24, 4},
    {"PSSMWHICHLIGHT", 4, 0, 4},
    {"ALPHATEST", 4, 4, 1},
    {"CLIPFADE", 4, 5, 1},
    {"HORFADE", 4, 6, 1},
    {"PSSMSLICETRANSITIONSENABLED", 4, 28, 1},
    {"PSSMSLICECOUNT", 4, 29, 3},
};
// This catches a missing or extra row only. Two swapped rows still compile, and GetField would
// then read the wrong bits, because the enumerator is the row index.
static_assert(sizeof(kVertexFields) / sizeof(kVertexFields[0]) ==
              KyStandardVertexProgramDescriptor::kFieldCount);
static_assert(sizeof(kPixelFields) / sizeof(kPixelFields[0]) ==
              KyStandardPixelProgramDescriptor::kFieldCount);

uint32_t FieldMask(const StandardField& field) {
    // Shifting a 32-bit value by 32 is undefined in C++, so a full-word width takes its mask
    // directly. A width of 3 gives (1 << 3) - 1 = 7.
    return field.width >= 32 ? 0xFFFFFFFFu : (1u << field.width) - 1;
}

uint32_t ReadField(const KyBitfieldDescriptor& descriptor, const StandardField& field) {
    if (field.word >= descriptor.GetWordCount()) return 0;
    // Example: NORMALMAPTYPE sits at bit 5 with width 2, so a word of 0x60 gives (0x60 >> 5) & 3 =
    // 3.
    return (descriptor.GetWords()[field.word] >> field.bit) & FieldMask(field);
}

void WriteField(KyBitfieldDescriptor& descriptor, const StandardField& field, uint32_t value) {
    if (field.word >= descriptor.GetWordCount()) return;
    uint32_t& word = descriptor.GetWords()[field.word];
    // The old bits must be cleared first, since the OR below can only set bits: writing 1 over 2
    // would otherwise leave 3.
    word &= ~(FieldMask(field) << field.bit);
    // The value is masked before the shift, so a 5 written to a two-bit field is stored as 5 & 3 =
    // 1.
    word |= (value & FieldMask(field)) << field.bit;
}

// "NAME = value" lines joined by line ends.
void AppendFieldLines(KyString& text, const KyBitfieldDescriptor& descriptor,
                      const StandardField* fields, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end; ++i) {
        char line[64];
        // The line end goes in front of every line but the first, judged by whether the text is
        // still empty, so several calls on one string join without gaps. The longest name has 27
        // characters and the widest field 8 bits, which fits the buffer.
        std::snprintf(line, sizeof(line), "%s%s = %d", text.IsEmpty() ? "" : "\n", fields[i].name,
                      static_cast<int32_t>(ReadField(descriptor, fields[i])));
        text.Concatenate(line);
    }
}

using Vertex = KyStandardVertexProgramDescriptor;
using Pixel = KyStandardPixelProgramDescriptor;

}  // namespace

// ---- Vertex programs

Vertex::KyStandardVertexProgramDescriptor()
    : KyBitfieldDescriptor(KyFixedString("KyStandardVertexProgramDescriptor"), kWordCount) {}

// The word count is passed on without being compared with kWordCount. With three words,
// OUTPUTPLANARTEX, the only field in word 3, reads 0 and ignores writes.
Vertex::KyStandardVertexProgramDescriptor(uint32_t* words, uint32_t wordCount)
    : KyBitfieldDescriptor(KyFixedString("KyStandardVertexProgramDescriptor"), words, wordCount) {}

uint32_t Vertex::GetField(Field field) const {
    // The check keeps the table index in range, as an enumeration value made by a cast can lie
    // past the last field.
    return field < kFieldCount ? ReadField(*this, kVertexFields[field]) : 0;
}

void Vertex::SetField(Field field, uint32_t value) {
    if (field < kFieldCount) WriteField(*this, kVertexFields[field], value);
}

void Vertex::SetUVSet(uint32_t output, uint32_t uvSet, uint32_t throughTransform) {
    if (output >= kTexCoordEntries) return;
    // Set and transform fields alternate in the enumeration, so an output's pair is two steps from
    // the previous one: output 3 gives UVSET00 + 6 = UVSET03. The set field has three bits and
    // holds 0 to 7.
    SetField(static_cast<Field>(UVSET00 + 2 * output), uvSet);
    SetField(static_cast<Field>(UVSET00TEXOUTPUT + 2 * output), throughTransform);
}

void Vertex::GetTexCoordEntry(uint32_t output, uint32_t& uvSet, uint32_t& throughTransform) const {
    // Both fields of an output share one word, so testing the set field's word covers the pair. If
    // that word is absent the caller's variables stay untouched, whereas GetField would give 0.
    if (output >= kTexCoordEntries || kVertexFields[UVSET00 + 2 * output].word >= GetWordCount())
        return;
    uvSet = GetField(static_cast<Field>(UVSET00 + 2 * output));
    throughTransform = GetField(static_cast<Field>(UVSET00TEXOUTPUT + 2 * output));
}

KyString Vertex::ToString() const {
    KyString text(256u);
    // The end index is exclusive, hence the + 1. OUTPUTPROJPOSTEX and OUTPUTPLANARTEX come later,
    // so descriptors differing only in those give the same text.
    AppendFieldLines(text, *this, kVertexFields, TRANSFORM, APPLYMODE + 1);
    return text;
}

// ---- Pixel programs

Pixel::KyStandardPixelProgramDescriptor()
    : KyBitfieldDescriptor(KyFixedString("KyStandardPixelProgramDescriptor"), kWordCount) {}

Pixel::KyStandardPixelProgramDescriptor(uint32_t* words, uint32_t wordCount)
    : KyBitfieldDescriptor(KyFixedString("KyStandardPixelProgramDescriptor"), words, wordCount) {}

uint32_t Pixel::GetField(Field field) const {
    return field < kFieldCount ? ReadField(*this, kPixelFields[field]) : 0;
}

void Pixel::SetField(Field field, uint32_t value) {
    if (field < kFieldCount) WriteField(*this, kPixelFields[field], value);
}

int32_t Pixel::GetUVSetForMap(uint32_t slot) const {
    // Without this check slot 12 would read POINTLIGHTCOUNT, the field after UVSETFORMAP11.
    if (slot >= kTexCoordEntries) return -1;
    return static_cast<int32_t>(GetField(static_cast<Field>(UVSETFORMAP00 + slot)));
}

void Pixel::SetMapTexCoordSet(uint32_t slot, uint32_t uvSet) {
    if (slot < kTexCoordEntries) SetField(static_cast<Field>(UVSETFORMAP00 + slot), uvSet);
}

// A result of 0 can mean set 0 or a slot out of range; GetUVSetForMap tells the two apart.
uint32_t Pixel::GetMapTexCoordSet(uint32_t slot) const {
    const int32_t set = GetUVSetForMap(slot);
    return set < 0 ? 0 : static_cast<uint32_t>(set);
}

uint32_t Pixel::GetTextureCount() const {
    // The one-bit map fields PARALLAXMAPCOUNT to CUSTOMMAP04COUNT are bits
    // 7 to 19 of word 0.
    const uint32_t maps = GetWordCount() > 0 ? (GetWords()[0] >> 7) & 0x1FFF : 0;
    // DECALMAPCOUNT starts at bit 20, just above the masked bits, so nothing is counted twice.
    // Word 0 = 0x100280 has bits 7 and 9 set and a decal count of 1, giving 3.
    return GetField(DECALMAPCOUNT) + static_cast<uint32_t>(std::popcount(maps));
}

uint32_t Pixel::GetInputUVCount() const {
    const uint32_t textures = GetTextureCount();
    if (textures == 0) return 0;
    int32_t highest = -1;
    for (uint32_t slot = 0; slot < textures; ++slot) {
        // The texture count can exceed the 12 slots; the slots beyond return -1 and never raise
        // the maximum. Two textures using sets 0 and 2 give 3, though set 1 is unused.
        const int32_t set = GetUVSetForMap(slot);
        if (set > highest) highest = set;
    }
    return static_cast<uint32_t>(highest + 1);
}

void Pixel::SetPSSMSliceCount(uint32_t slices) {
    // Counts are rounded up to a multiple of four: 2 to 4 slices give code 1, 5 to 8 give code 2.
    uint32_t code = slices >= 2 ? ((slices - 1) >> 2) + 1 : 0;
    // Without the cap, 29 slices would give code 8, which the three-bit field cuts to 0 and which
    // reads back as 1. Larger counts read back as 28 instead.
    if (code > 7) code = 7;
    SetField(PSSMSLICECOUNT, code);
}

uint32_t Pixel::GetPSSMSliceCount() const {
    const uint32_t code = GetField(PSSMSLICECOUNT);
    return code == 0 ? 1 : code * 4;
}

KyString Pixel::ToString() const {
    KyString text(256u);
    AppendFieldLines(text, *this, kPixelFields, APPLYMODE, SHADOWTECHNIQUE + 1);
    AppendFieldLines(text, *this, kPixelFields, PSSMSLICETRANSITIONSENABLED, PSSMSLICECOUNT + 1);
    // This range goes back to the start of word 4 and stops before CLIPFADE and HORFADE, which
    // therefore never show in the text.
    AppendFieldLines(text, *this, kPixelFields, PSSMWHICHLIGHT, ALPHATEST + 1);
    return text;
}
