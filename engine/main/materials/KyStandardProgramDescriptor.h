// The standard material's program descriptors: the bit layouts of its vertex
// (4 words) and pixel (5 words) program descriptors, their text forms and
// their small accessors. The words are the program's cache key, they choose
// the fragments of its graph, and the text form heads the generated program
// as its description.
//
// A descriptor either keeps its own words (all 0 at first) or works on
// words its owner keeps (a fragment material's pass). Fields are unsigned;
// a value wider than its field is cut to the field, so it never spills into
// its neighbours. A field whose word lies past the word count reads 0 and
// is not written.
#pragma once

#include <cstdint>

#include "engine/main/shaders/KyBitfieldDescriptor.h"
#include "engine/main/system/KyString.h"

class KyStandardVertexProgramDescriptor : public KyBitfieldDescriptor {
public:
    static constexpr uint32_t kWordCount = 4;
    // In word and bit order; the text form writes them in this order up to
    // APPLYMODE.
    enum Field : uint32_t {
        TRANSFORM,  // 0 plain world transform, 1 skinned, 3 instanced
        OUTPUTWORLDPOS,
        OUTPUTWORLDNBT,
        OUTPUTWORLDVIEW,
        OUTPUTTANGENTVIEW,
        NORMAL,  // 0 none, 1 normal, 2 normal, binormal and tangent
        SPECULAR,
        FOGTYPE,
        ENVMAPTYPE,
        PROJLIGHTMAPCOUNT,  // 0-3
        PROJLIGHTMAPTYPES,  // bit n: projected light map n is perspective
        PROJSHADOWMAPCOUNT,
        PROJSHADOWMAPTYPES,
        OUTPUTUVCOUNT,
        UVSET00,
        UVSET00TEXOUTPUT,
        UVSET01,
        UVSET01TEXOUTPUT,
        UVSET02,
        UVSET02TEXOUTPUT,
        UVSET03,
        UVSET03TEXOUTPUT,
        UVSET04,
        UVSET04TEXOUTPUT,
        UVSET05,
        UVSET05TEXOUTPUT,
        UVSET06,
        UVSET06TEXOUTPUT,
        UVSET07,
        UVSET07TEXOUTPUT,
        UVSET08,
        UVSET08TEXOUTPUT,
        UVSET09,
        UVSET09TEXOUTPUT,
        UVSET10,
        UVSET10TEXOUTPUT,
        UVSET11,
        UVSET11TEXOUTPUT,
        POINTLIGHTCOUNT,
        SPOTLIGHTCOUNT,
        DIRLIGHTCOUNT,
        VERTEXCOLORS,
        VERTEXLIGHTSONLY,
        AMBDIFFEMISSIVE,  // 0 nothing, 1 emissive, 2 ambient and diffuse
        LIGHTINGMODE,
        APPLYMODE,
        OUTPUTPROJPOSTEX,
        OUTPUTPLANARTEX,
        kFieldCount
    };

    // Four words of its own, all 0.
    KyStandardVertexProgramDescriptor();
    // The caller's words, which must outlive the descriptor.
    KyStandardVertexProgramDescriptor(uint32_t* words, uint32_t wordCount);

    uint32_t GetField(Field field) const;
    void SetField(Field field, uint32_t value);

    // Output n (0 to 11) takes texture-coordinate set `uvSet`, through a
    // texture transform when `throughTransform` is 1; other n change nothing.
    void SetUVSet(uint32_t output, uint32_t uvSet, uint32_t throughTransform);
    // The same fields read back; the outputs are left as they were past 11.
    void GetTexCoordEntry(uint32_t output, uint32_t& uvSet, uint32_t& throughTransform) const;
    // "NAME = value" lines for TRANSFORM to APPLYMODE (46 lines, no final
    // line end).
    KyString ToString() const;
};

class KyStandardPixelProgramDescriptor : public KyBitfieldDescriptor {
public:
    static constexpr uint32_t kWordCount = 5;
    // In word and bit order.
    enum Field : uint32_t {
        APPLYMODE,
        WORLDPOSITION,
        WORLDNORMAL,
        WORLDNBT,
        WORLDVIEW,
        NORMALMAPTYPE,
        PARALLAXMAPCOUNT,
        BASEMAPCOUNT,
        NORMALMAPCOUNT,
        DARKMAPCOUNT,
        DETAILMAPCOUNT,
        BUMPMAPCOUNT,
        GLOSSMAPCOUNT,
        GLOWMAPCOUNT,
        CUSTOMMAP00COUNT,
        CUSTOMMAP01COUNT,
        CUSTOMMAP02COUNT,
        CUSTOMMAP03COUNT,
        CUSTOMMAP04COUNT,
        DECALMAPCOUNT,  // 0-3
        FOGENABLED,
        ENVMAPTYPE,
        PROJLIGHTMAPCOUNT,
        PROJLIGHTMAPTYPES,
        PROJLIGHTMAPCLIPPED,
        PROJSHADOWMAPCOUNT,
        PROJSHADOWMAPTYPES,
        PROJSHADOWMAPCLIPPED,
        PERVERTEXLIGHTING,
        UVSETFORMAP00,
        UVSETFORMAP01,
        UVSETFORMAP02,
        UVSETFORMAP03,
        UVSETFORMAP04,
        UVSETFORMAP05,
        UVSETFORMAP06,
        UVSETFORMAP07,
        UVSETFORMAP08,
        UVSETFORMAP09,
        UVSETFORMAP10,
        UVSETFORMAP11,
        POINTLIGHTCOUNT,
        SPOTLIGHTCOUNT,
        DIRLIGHTCOUNT,
        SHADOWMAPFORLIGHT,  // bit n: light n (point, directional, spot order) is shadowed
        SPECULAR,
        AMBDIFFEMISSIVE,
        LIGHTINGMODE,
        APPLYAMBIENT,
        BASEMAPALPHAONLY,
        APPLYEMISSIVE,
        SHADOWTECHNIQUE,  // 0 none
        PSSMWHICHLIGHT,
        ALPHATEST,
        CLIPFADE,
        HORFADE,
        PSSMSLICETRANSITIONSENABLED,
        PSSMSLICECOUNT,  // the slice code; see SetPSSMSliceCount
        kFieldCount
    };

    // Five words of its own, all 0.
    KyStandardPixelProgramDescriptor();
    // The caller's words, which must outlive the descriptor.
    KyStandardPixelProgramDescriptor(uint32_t* words, uint32_t wordCount);

    uint32_t GetField(Field field) const;
    void SetField(Field field, uint32_t value);

    // UVSETFORMAPnn of texture slot n (0 to 11), -1 for another n.
    int32_t GetUVSetForMap(uint32_t slot) const;
    void SetMapTexCoordSet(uint32_t slot, uint32_t uvSet);
    // The same as GetUVSetForMap, 0 past slot 11.
    uint32_t GetMapTexCoordSet(uint32_t slot) const;
    // DECALMAPCOUNT plus the one-bit maps PARALLAXMAPCOUNT to
    // CUSTOMMAP04COUNT that are set.
    uint32_t GetTextureCount() const;
    // 1 + the highest UV set of the slots 0 to GetTextureCount() - 1; 0
    // without texture maps.
    uint32_t GetInputUVCount() const;
    // Split shadow slices: s >= 2 slices are stored as ((s - 1) >> 2) + 1
    // (at most 7), fewer as 0; read back as code x 4, a code of 0 as 1.
    void SetPSSMSliceCount(uint32_t slices);
    uint32_t GetPSSMSliceCount() const;
    // "NAME = value" lines: word 0 to word 3, then the slice fields, then
    // PSSMWHICHLIGHT and ALPHATEST (56 lines, no final line end).
    KyString ToString() const;
};
