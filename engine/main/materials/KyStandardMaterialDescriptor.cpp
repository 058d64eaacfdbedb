// The standard material descriptor's field table.
#include "engine/main/materials/KyStandardMaterialDescriptor.h"

#include <cstdio>

namespace {

struct DescriptorField {
    const char* name;
    uint32_t width;
};

// In packing order from bit 0 of word 0; no field crosses a word, and the
// free bits (three of word 3, the rest of word 4) are skipped by `kGaps`.
constexpr DescriptorField kFields[] = {
    {"TRANSFORM", 2}, {"NORMAL", 2}, {"SPECULAR", 1}, {"VERTEXCOLORS", 1},
    {"AMBDIFFEMISSIVE", 2}, {"LIGHTINGMODE", 1}, {"APPLYMODE", 1}, {"FOGTYPE", 2},
    {"UVSETCOUNT", 3}, {"PARALLAXMAPCOUNT", 1}, {"BASEMAPCOUNT", 1}, {"NORMALMAPCOUNT", 1},
    {"NORMALMAPTYPE", 2}, {"DARKMAPCOUNT", 1}, {"DETAILMAPCOUNT", 1}, {"BUMPMAPCOUNT", 1},
    {"GLOSSMAPCOUNT", 1}, {"GLOWMAPCOUNT", 1}, {"ENVMAPTYPE", 3}, {"CUSTOMMAP00COUNT", 1},
    {"CUSTOMMAP01COUNT", 1}, {"CUSTOMMAP02COUNT", 1}, {"CUSTOMMAP03COUNT", 1},
    {"CUSTOMMAP04COUNT", 1}, {"DECALMAPCOUNT", 2}, {"PERVERTEXLIGHTING", 1},
    {"POINTLIGHTCOUNT", 4}, {"SPOTLIGHTCOUNT", 4}, {"DIRLIGHTCOUNT", 4},
    {"SHADOWMAPFORLIGHT", 8}, {"PROJLIGHTMAPCOUNT", 2}, {"PROJLIGHTMAPTYPES", 3},
    {"PROJLIGHTMAPCLIPPED", 3}, {"PROJSHADOWMAPCOUNT", 2}, {"PROJSHADOWMAPTYPES", 3},
    {"PROJSHADOWMAPCLIPPED", 3}, {"MAP00", 4}, {"MAP01", 4}, {"MAP02", 4}, {"MAP03", 4},
    {"MAP04", 4}, {"MAP05", 4}, {"MAP06", 4}, {"MAP07", 4}, {"MAP08", 4}, {"MAP09", 4},
    {"MAP10", 4}, {"MAP11", 4}, {"HORFADE", 1}, {"SHADOWTECHNIQUESLOT", 2}, {"ALPHATEST", 1},
    {"PSSMSLICETRANSITIONSENABLED", 1}, {"PSSMSLICECOUNT", 3}, {"PSSMWHICHLIGHT", 4},
    {"CLIPFADE", 1},
};
static_assert(sizeof(kFields) / sizeof(kFields[0]) == KyStandardMaterialDescriptor::kFieldCount);

struct Place {
    uint32_t word;
    uint32_t bit;
    uint32_t width;
};

// Every field's word and bit, worked out once.
struct Layout {
    Place places[KyStandardMaterialDescriptor::kFieldCount];
    constexpr Layout() : places() {
        uint32_t bit = 0;
        for (uint32_t i = 0; i < KyStandardMaterialDescriptor::kFieldCount; ++i) {
            // Three free bits follow HORFADE.
            if (i == KyStandardMaterialDescriptor::SHADOWTECHNIQUESLOT) bit += 3;
            if (bit % 32 + kFields[i].width > 32) bit = (bit / 32 + 1) * 32;
            places[i] = {bit / 32, bit % 32, kFields[i].width};
            bit += kFields[i].width;
        }
    }
};
constexpr Layout kLayout;
static_assert(kLayout.places[KyStandardMaterialDescriptor::CUSTOMMAP04COUNT].word == 1 &&
              kLayout.places[KyStandardMaterialDescriptor::CUSTOMMAP04COUNT].bit == 0);
static_assert(kLayout.places[KyStandardMaterialDescriptor::MAP00].word == 2 &&
              kLayout.places[KyStandardMaterialDescriptor::MAP00].bit == 8);
static_assert(kLayout.places[KyStandardMaterialDescriptor::PSSMSLICETRANSITIONSENABLED].bit == 31);
static_assert(kLayout.places[KyStandardMaterialDescriptor::PSSMSLICECOUNT].word == 4 &&
              kLayout.places[KyStandardMaterialDescriptor::CLIPFADE].bit == 7);

uint32_t Mask(uint32_t width) {
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

}  // namespace

uint32_t KyStandardMaterialDescriptor::GetField(Field field) const {
    if (field >= kFieldCount) return 0;
    const Place& place = kLayout.places[field];
    if (place.word >= m_uiWordCount) return 0;
    return (m_puiWords[place.word] >> place.bit) & Mask(place.width);
}

void KyStandardMaterialDescriptor::SetField(Field field, uint32_t value) {
    if (field >= kFieldCount) return;
    const Place& place = kLayout.places[field];
    if (place.word >= m_uiWordCount) return;
    const uint32_t mask = Mask(place.width) << place.bit;
    m_puiWords[place.word] = (m_puiWords[place.word] & ~mask) | ((value << place.bit) & mask);
}

uint32_t KyStandardMaterialDescriptor::GetMapCount() const {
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
        std::snprintf(line, sizeof(line), "%s%s = %u", i == 0 ? "" : "\n", kFields[i].name,
                      GetField(Field(i)));
        text.Concatenate(line);
    }
    return text;
}
