// Effect parameters: the parser that decides, from a parameter's type,
// semantic and annotations, where its value comes from at draw time (an
// engine-computed predefined value, a property of a light or texture effect
// on the geometry, a texture of the geometry's texturing or a file, a shared
// global value, or a per-material attribute), and the parameter the effect
// file keeps. Main thread (effects load where the renderer draws).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/shaders/KyShaderAttributeDesc.h"
#include "platform/gpu/D3DXEffect.h"
#include "tov/Strings/InternedString.h"

// What the parser found for one parameter. The parser refills one record
// and answers it; the caller copies what it needs at once.
struct KyD3DXEffectParameterDesc {
    enum Kind : uint32_t {
        kMatrix = 1,
        kVector = 2,
        kFloat = 3,
        kBool = 4,
        kUnsignedInt = 5,
        kTexture = 6,
        kPredefined = 7,
        kObject = 8,
        kFloatArray = 9,
    };
    static constexpr uint32_t kMaxArrayElements = 256;
    static constexpr uint32_t kMaxArrayValues = 1024;

    Kind kind = kFloat;
    bool global = false;
    KyFixedString name;          // the effect's name of the parameter
    KyFixedString description;   // from annotations; kept for tools only
    bool hidden = false;
    bool colour = false;         // vectors and arrays shown as colours
    uint32_t rows = 1, columns = 1, elements = 0;
    float matrix[16] = {};       // kMatrix, row by row
    float vector[4] = {}, vectorMin[4] = {}, vectorMax[4] = {};
    float value = 0.0f, minimum = 0.0f, maximum = 0.0f;  // kFloat
    bool boolean = false;
    uint32_t unsignedValue = 0, unsignedMin = 0, unsignedMax = 0;
    // kTexture.
    gpu::IDirect3DBaseTexture9* defaultTexture = nullptr;  // a reference held while in the record
    uint32_t dimension = 1;      // 1 2D, 2 volume, 3 cube, 0 unrecognised
    KyFixedString fileName, functionName, target, mapName;
    int32_t width = -1, height = -1, depth = -1;
    int32_t mapIndex = -1;
    uint32_t objectKind = 0;
    int32_t objectIndex = -1;
    // kPredefined and kObject.
    KyFixedString semantic;
    uint32_t mappingCode = 0;
    uint32_t registerCount = 1;
    uint32_t extraIndex = 0;
    uint32_t elementCount = 1;
    // kFloatArray.
    std::vector<float> values, valuesMin, valuesMax;

    void Reset();
};

// The attribute records of one effect file, one per name.
class KyD3DXEffectAttributeList {
public:
    // False (and the record deleted) for a name already listed.
    bool Add(KyShaderAttributeDesc* attribute);
    uint32_t GetCount() const { return static_cast<uint32_t>(m_kAttributes.size()); }
    KyShaderAttributeDesc* GetAt(uint32_t index) const { return m_kAttributes[index]; }
    const KyShaderAttributeDesc* Find(const char* name) const;

private:
    std::vector<KyPointer<KyShaderAttributeDesc>> m_kAttributes;
};

// The parser of one effect file's parameters (its counters start again
// with each file).
class KyD3DXEffectParser {
public:
    // Object kinds of object parameters and object textures.
    enum ObjectKind : uint32_t {
        kNoObject = 0,
        kGeneralLight = 1,
        kPointLight = 2,
        kDirectionalLight = 3,
        kSpotLight = 4,
        kShadowPointLight = 5,
        kShadowDirectionalLight = 6,
        kShadowSpotLight = 7,
        kEnvironmentMap = 8,
        kProjectedShadowMap = 9,
        kProjectedLightMap = 10,
        kFogMap = 11,
    };

    void ResetCounters();
    // The parameter's record, or null when the parameter is skipped
    // (strings, samplers, "StandardsGlobal", arrays past 256 elements...).
    const KyD3DXEffectParameterDesc* ParseParameter(gpu::ID3DXEffect* effect, uint32_t index);

    // The first annotation named so (case ignored) holding a string.
    static const char* FindAnnotationString(gpu::ID3DXEffect* effect, gpu::D3DXHANDLE parameter,
                                            uint32_t annotationCount, const char* name);
    // The kind of an object text; without a given index the kind's counter
    // gives it. kNoObject for an unknown text.
    ObjectKind ParseObjectKind(const char* text, int32_t& index, bool indexGiven);

private:
    bool ParseTexture(gpu::ID3DXEffect* effect, gpu::D3DXHANDLE handle, const gpu::D3DXPARAMETER_DESC& desc);
    bool ParseObject(gpu::ID3DXEffect* effect, gpu::D3DXHANDLE handle, const gpu::D3DXPARAMETER_DESC& desc,
                     const char* mapping);
    bool ParsePredefined(const char* mapping, uint32_t elements);
    void ReadUiAnnotations(gpu::ID3DXEffect* effect, gpu::D3DXHANDLE handle, const gpu::D3DXPARAMETER_DESC& desc);
    // A float read from the effect; a non-finite one reads 0 with a warning.
    float Finite(float value);

    KyD3DXEffectParameterDesc m_kDesc;
    uint32_t m_uiNextShaderMap = 0;
    uint32_t m_auiObjectCounters[12] = {};
};

struct KyShaderCallContext;

class KyD3DXEffectParameter {
public:
    // Texture map codes of the named maps; decals and shader maps add
    // their index.
    static constexpr uint32_t kMapBase = 0x200000;
    static constexpr uint32_t kMapDark = 0x300000;
    static constexpr uint32_t kMapDetail = 0x400000;
    static constexpr uint32_t kMapGloss = 0x500000;
    static constexpr uint32_t kMapGlow = 0x600000;
    static constexpr uint32_t kMapBump = 0x700000;
    static constexpr uint32_t kMapNormal = 0x800000;
    static constexpr uint32_t kMapParallax = 0x900000;
    static constexpr uint32_t kMapDecal = 0x1000000;
    static constexpr uint32_t kMapShader = 0x2000000;

    KyD3DXEffectParameter() = default;
    ~KyD3DXEffectParameter();
    KyD3DXEffectParameter(const KyD3DXEffectParameter&) = delete;
    KyD3DXEffectParameter& operator=(const KyD3DXEffectParameter&) = delete;

    // Takes the record's kind, name and source; registers a global value
    // with the shader factory or adds an attribute. False for a texture
    // with no source at all and for unknown kinds.
    bool InitFromDesc(const KyD3DXEffectParameterDesc& desc, KyD3DXEffectAttributeList& attributes);

    // Result codes of SetParameter.
    static constexpr uint32_t kSet = 0;
    static constexpr uint32_t kNoValue = 16;          // nothing set
    static constexpr uint32_t kNotSet = 80;           // an unsupported kind or a failed call
    static constexpr uint32_t kMissingEffect = 96;    // the referenced light or texture effect is absent

    // Puts the parameter's current value for the drawn object into the
    // effect (KyD3DXEffectBinding.cpp). Render thread, inside the frame.
    uint32_t SetParameter(KyShaderCallContext& call, gpu::ID3DXEffect* effect, bool passHasVertexShader);
    // The effect's device is going: a texture loaded for the parameter goes
    // with it (it is loaded again on the next device). A global keeps its
    // texture, which the shader factory's record points at.
    void ReleaseTexture();

    gpu::D3DXHANDLE m_hParameter = nullptr;  // bound by name when the file links
    KyFixedString m_kName;
    bool m_bGlobal = false;
    uint32_t m_uiPredefinedMapping = 0;
    uint32_t m_uiObjectMapping = 0;
    uint32_t m_uiKind = 0;
    uint32_t m_uiDimension = 1;
    uint32_t m_uiComponentCount = 1;
    uint32_t m_uiRegisterCount = 1;
    uint32_t m_uiExtraIndex = 0;
    KyFixedString m_kFileName;  // also a procedural function's name
    KyFixedString m_kTarget;
    uint32_t m_uiMapCode = 0;
    gpu::IDirect3DBaseTexture9* m_pkTexture = nullptr;  // loaded for it (a reference held)
    uint32_t m_uiMatrixColumns = 0, m_uiMatrixRows = 0;
    uint32_t m_uiObjectKind = 0;
    bool m_bUsed = false;
    // A global's default value, which the shader factory's record points
    // at while this parameter registered it.
    std::vector<uint8_t> m_kGlobalDefault;
    bool m_bPaletteReported = false;  // a palette longer than the array, said once

private:
    void ReleaseGlobal();
    bool SetPredefined(KyShaderCallContext& call, gpu::ID3DXEffect* effect, bool passHasVertexShader);
    uint32_t SetSceneTexture(KyShaderCallContext& call, gpu::ID3DXEffect* effect);
    // A light's or texture effect's value (kMissingEffect when the drawn
    // object has no such effect: its defaults are set).
    uint32_t SetObjectValue(KyShaderCallContext& call, gpu::ID3DXEffect* effect);
    uint32_t SetFileTexture(gpu::ID3DXEffect* effect);
    uint32_t SetValue(KyShaderCallContext& call, gpu::ID3DXEffect* effect);
    gpu::D3DXHANDLE Handle() const { return m_hParameter != nullptr ? m_hParameter : m_kName.GetText(); }
};
