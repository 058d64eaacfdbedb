// The standard material descriptor's field table.
#include "engine/main/materials/KyStandardMaterialDescriptor.h"

#include <cstdio>

namespace {

// In packing order from bit 0 of word 0 (the widths are the header's).
constexpr const char* kFieldNames[] = {
    "TRANSFORM", "NORMAL", "SPECULAR", "VERTEXCOLORS", "AMBDIFFEMISSIVE", "LIGHTINGMODE",
    "APPLYMODE", "FOGTYPE", "UVSETCOUNT", "PARALLAXMAPCOUNT", "BASEMAPCOUNT", "NORMALMAPCOUNT",
    "NORMALMAPTYPE", "DARKMAPCOUNT", "DETAILMAPCOUNT", "BUMPMAPCOUNT", "GLOSSMAPCOUNT",
    "GLOWMAPCOUNT", "ENVMAPTYPE", "CUSTOMMAP00COUNT", "CUSTOMMAP01COUNT", "CUSTOMMAP02COUNT",
    "CUSTOMMAP03COUNT", "CUSTOMMAP04COUNT", "DECALMAPCOUNT", "PERVERTEXLIGHTING",
    "POINTLIGHTCOUNT", "SPOTLIGHTCOUNT", "DIRLIGHTCOUNT", "SHADOWMAPFORLIGHT", "PROJLIGHTMAPCOUNT",
    "PROJLIGHTMAPTYPES", "PROJLIGHTMAPCLIPPED", "PROJSHADOWMAPCOUNT", "PROJSHADOWMAPTYPES",
    "PROJSHADOWMAPCLIPPED", "MAP00", "MAP01", "MAP02", "MAP03", "MAP04", "MAP05", "MAP06", "MAP07",
    "MAP08", "MAP09", "MAP10", "MAP11", "HORFADE", "SHADOWTECHNIQUESLOT", "ALPHATEST",
    "PSSMSLICETRANSITIONSENABLED", "PSSMSLICECOUNT", "PSSMWHICHLIGHT", "CLIPFADE",
};
// Names pair with the Field values by position alone, so a new field needs its name at the same
// index. This check catches a missing or extra name, not two swapped ones.
static_assert(sizeof(kFieldNames) / sizeof(kFieldNames[0]) == KyStandardMaterialDescriptor::kFieldCount);

using Layout = KyStandardMaterialDescriptor::Layout;
constexpr const Layout& kLayout = KyStandardMaterialDescriptor::kLayout;
// The 23 fields before this one take 12 + 11 + 9 = 32 bits, so they fill word 0 exactly and this
// one opens word 1.
static_assert(kLayout.places[KyStandardMaterialDescriptor::CUSTOMMAP04COUNT].word == 1 &&
              kLayout.places[KyStandardMaterialDescriptor::CUSTOMMAP04COUNT].bit == 0);
// Word 1 is full too, and the three projected shadow fields take 2 + 3 + 3 = 8 bits of word 2
// ahead of MAP00.
static_assert(kLayout.places[KyStandardMaterialDescriptor::MAP00].word == 2 &&
              kLayout.places[KyStandardMaterialDescriptor::MAP00].bit == 8);
// HORFADE sits at bit 24, bits 25 to 27 stay free, then two bits and one bit lead up to 31.
static_assert(kLayout.places[KyStandardMaterialDescriptor::PSSMSLICETRANSITIONSENABLED].bit == 31);
static_assert(kLayout.places[KyStandardMaterialDescriptor::PSSMSLICECOUNT].word == 4 &&
              kLayout.places[KyStandardMaterialDescriptor::CLIPFADE].bit == 7);

}  // namespace

uint32_t KyStandardMaterialDescriptor::GetMapCount() const {
    // The decal field is two bits wide and adds up to 3, the thirteen others at most 1, so the
    // result never exceeds 16. Environment and projected maps are not counted.
    uint32_t count = GetField(DECALMAPCOUNT);
    for (Field field : {PARALLAXMAPCOUNT, BASEMAPCOUNT, NORMALMAPCOUNT, DARKMAPCOUNT,
                        DETAILMAPCOUNT, BUMPMAPCOUNT, GLOSSMAPCOUNT, GLOWMAPCOUNT, CUSTOMMAP00COUNT,
                        CUSTOMMAP01COUNT, CUSTOMMAP02COUNT, CUSTOMMAP03COUNT, CUSTOMMAP04COUNT})
        count += GetField(field);
    return count;
}

KyString KyStandardMaterialDescriptor::ToString() const {
    KyString text(256u);
    char line[64];
    for (uint32_t i = 0; i < kFieldCount; ++i) {
        // The line break goes in front of all lines but the first, which leaves none at the end.
        // The longest name has 27 characters, so a line fits the buffer with room to spare.
        std::snprintf(line, sizeof(line), "%s%s = %u", i == 0 ? "" : "\n", kFieldNames[i],
                      GetField(Field(i)));
        text.Concatenate(line);
    }
    return text;
}
