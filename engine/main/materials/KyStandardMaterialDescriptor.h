// The standard material's material descriptor: five words of packed fields
// (in this order from the lowest bit of word 0) that condense a geometry's
// render state: its transform, normals, colours and lighting switches, fog,
// the maps it samples with their texture-coordinate slots, the lights by
// kind with their shadows, projected maps, the split-shadow settings and
// the clip fade. It works on a KyMaterialDescriptor's words; a value wider
// than its field is cut to the field.
#pragma once

#include <cstdint>

#include "engine/main/shaders/KyBitfieldDescriptor.h"
#include "engine/main/system/KyString.h"

class KyStandardMaterialDescriptor {
public:
    static constexpr uint32_t kWordCount = 5;
    static constexpr const char* kClassName = "KyStandardMaterialDescriptor";
    static constexpr uint32_t kMaxLights = 8;
    static constexpr uint32_t kMaxSlots = 12;

    enum Field : uint32_t {
        TRANSFORM,  // 0 plain, 1 skinned, 3 instanced
        NORMAL,     // 0 none, 1 normals, 2 with binormals and tangents
        SPECULAR,
        VERTEXCOLORS,
        AMBDIFFEMISSIVE,  // 0 nothing, 1 emissive, 2 ambient and diffuse
        LIGHTINGMODE,
        APPLYMODE,
        FOGTYPE,     // 0 none, 1 depth fog, 2 range fog
        UVSETCOUNT,  // distinct texture-coordinate sets of the maps (at most 7)
        PARALLAXMAPCOUNT,
        BASEMAPCOUNT,
        NORMALMAPCOUNT,
        NORMALMAPTYPE,
        DARKMAPCOUNT,
        DETAILMAPCOUNT,
        BUMPMAPCOUNT,
        GLOSSMAPCOUNT,
        GLOWMAPCOUNT,
        ENVMAPTYPE,
        CUSTOMMAP00COUNT,
        CUSTOMMAP01COUNT,
        CUSTOMMAP02COUNT,
        CUSTOMMAP03COUNT,
        CUSTOMMAP04COUNT,
        DECALMAPCOUNT,
        PERVERTEXLIGHTING,
        POINTLIGHTCOUNT,
        SPOTLIGHTCOUNT,
        DIRLIGHTCOUNT,
        SHADOWMAPFORLIGHT,
        PROJLIGHTMAPCOUNT,
        PROJLIGHTMAPTYPES,
        PROJLIGHTMAPCLIPPED,
        PROJSHADOWMAPCOUNT,
        PROJSHADOWMAPTYPES,
        PROJSHADOWMAPCLIPPED,
        MAP00,  // MAP00 .. MAP11: the slot's UV set (3 bits) and TEXTRANSFORM above it
        MAP01,
        MAP02,
        MAP03,
        MAP04,
        MAP05,
        MAP06,
        MAP07,
        MAP08,
        MAP09,
        MAP10,
        MAP11,
        HORFADE,
        SHADOWTECHNIQUESLOT,
        ALPHATEST,
        PSSMSLICETRANSITIONSENABLED,
        PSSMSLICECOUNT,  // the slice code
        PSSMWHICHLIGHT,
        CLIPFADE,
        kFieldCount
    };

    // Each field's width in bits, in packing order from bit 0 of word 0; no
    // field crosses a word, and the free bits (three of word 3, the rest of
    // word 4) are skipped by the layout.
    static constexpr uint8_t kFieldWidths[kFieldCount] = {
        2, 2, 1, 1, 2, 1, 1, 2,  // TRANSFORM .. FOGTYPE
        3, 1, 1, 1, 2, 1, 1, 1,  // UVSETCOUNT .. BUMPMAPCOUNT
        1, 1, 3, 1, 1, 1, 1, 1,  // GLOSSMAPCOUNT .. CUSTOMMAP04COUNT
        2, 1, 4, 4, 4, 8, 2, 3,  // DECALMAPCOUNT .. PROJLIGHTMAPTYPES
        3, 2, 3, 3,              // PROJLIGHTMAPCLIPPED .. PROJSHADOWMAPCLIPPED
        4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  // MAP00 .. MAP11
        1, 2, 1, 1, 3, 4, 1,     // HORFADE .. CLIPFADE
    };

    struct Place {
        uint32_t word;
        uint32_t bit;
        uint32_t width;
    };
    // Every field's word and bit, worked out at compile time.
    struct Layout {
        Place places[kFieldCount];
        constexpr Layout() : places() {
            uint32_t bit = 0;
            for (uint32_t i = 0; i < kFieldCount; ++i) {
                // Three free bits follow HORFADE.
                if (i == SHADOWTECHNIQUESLOT) bit += 3;
                if (bit % 32 + kFieldWidths[i] > 32) bit = (bit / 32 + 1) * 32;
                places[i] = {bit / 32, bit % 32, kFieldWidths[i]};
                bit += kFieldWidths[i];
            }
        }
    };
    static const Layout kLayout;

    // Works on the descriptor's words (at least kWordCount of them).
    explicit KyStandardMaterialDescriptor(KyBitfieldDescriptor& descriptor)
        : m_puiWords(descriptor.GetWords()), m_uiWordCount(descriptor.GetWordCount()) {}

    // Inline, with the layout a constant table: the material fills some
    // sixty fields of a descriptor for every drawn object each frame, and
    // with a constant field each read or write folds to a shift and a mask.
    uint32_t GetField(Field field) const {
        if (field >= kFieldCount) return 0;
        const Place& place = kLayout.places[field];
        if (place.word >= m_uiWordCount) return 0;
        return (m_puiWords[place.word] >> place.bit) & Mask(place.width);
    }
    void SetField(Field field, uint32_t value) {
        if (field >= kFieldCount) return;
        const Place& place = kLayout.places[field];
        if (place.word >= m_uiWordCount) return;
        const uint32_t mask = Mask(place.width) << place.bit;
        m_puiWords[place.word] = (m_puiWords[place.word] & ~mask) | ((value << place.bit) & mask);
    }

    // Slot n's UV set and transform flag.
    uint32_t GetSlotUVSet(uint32_t slot) const { return slot < kMaxSlots ? GetField(Field(MAP00 + slot)) & 7 : 0; }
    bool GetSlotTransform(uint32_t slot) const {
        return slot < kMaxSlots && (GetField(Field(MAP00 + slot)) & 8) != 0;
    }
    void SetSlot(uint32_t slot, uint32_t uvSet, bool transform) {
        if (slot < kMaxSlots) SetField(Field(MAP00 + slot), (uvSet & 7) | (transform ? 8 : 0));
    }
    // The one-bit maps parallax .. shader map 4 that are set, plus the decals.
    uint32_t GetMapCount() const;
    // "NAME = value" lines of every field, for printing (no final line end).
    KyString ToString() const;

private:
    static constexpr uint32_t Mask(uint32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u; }

    uint32_t* m_puiWords;
    uint32_t m_uiWordCount;
};

inline constexpr KyStandardMaterialDescriptor::Layout KyStandardMaterialDescriptor::kLayout{};
