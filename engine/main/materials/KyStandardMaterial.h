// KyStandardMaterial: the engine's general-purpose fragment material. For a
// geometry it condenses the render state (streams and modifiers, properties,
// lights and texture effects, the shadow system's state) into a
// KyStandardMaterialDescriptor, derives one pass of a vertex and a pixel
// program descriptor from it, builds the fragment graphs of those programs
// from the standard fragment library, and simplifies passes whose programs
// are missing through thirteen fallbacks. The game's materials and the
// shadow-write materials derive from it and replace single steps, so every
// step is virtual.
//
// Files: KyStandardMaterial.cpp (descriptors, passes, declaration,
// constants, precaching), KyStandardMaterialVertexGraph.cpp (the vertex
// graph and the arithmetic insertions), KyStandardMaterialPixelGraph.cpp,
// KyStandardMaterialFallbacks.cpp.
//
// One thread builds graphs at a time (the thread that prepares shaders);
// nothing here locks beyond the registry's name lock.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyFragmentMaterial.h"
#include "engine/main/materials/KyStandardMaterialDescriptor.h"
#include "engine/main/materials/KyStandardProgramDescriptor.h"

class KyShaderDeclaration;

class KyStandardMaterial : public KyFragmentMaterial {
public:
    static const KyRTTI ms_RTTI;
    // Map kinds: texture maps 0-15 in slot order, shadow maps from 23.
    enum MapKind : uint32_t {
        kParallaxMap = 0, kBaseMap = 1, kNormalMap = 2, kDarkMap = 3, kDetailMap = 4,
        kBumpMap = 5, kGlossMap = 6, kGlowMap = 7, kFirstShaderMap = 8, kFirstDecalMap = 13,
        kTextureMapKinds = 16, kFirstDirShadow = 23, kFirstPointShadow = 31,
        kFirstSpotShadow = 39, kTransitionNoise = 47, kMapKindCount = 48
    };
    // Object types of object constants.
    enum ObjectType : uint32_t {
        kPointLight = 2, kDirectionalLight = 3, kSpotLight = 4, kShadowPointLight = 5,
        kShadowDirectionalLight = 6, kShadowSpotLight = 7, kEnvironmentMap = 8,
        kProjectedShadowMap = 9, kProjectedLightMap = 10
    };
    // Program failure bits.
    static constexpr uint32_t kPixelFailed = 1;
    static constexpr uint32_t kVertexFailed = 4;
    // The common programs PrecacheCommonPrograms builds.
    static constexpr uint32_t kPrecacheCount = 32;

    // The default form: name "KyStandardMaterial", versions 28, 0 and 35,
    // a library of its own.
    explicit KyStandardMaterial(bool setUpCaches = false);
    KyStandardMaterial(KyMaterialNodeLibrary* library, bool setUpCaches);
    KyStandardMaterial(KyMaterialNodeLibrary* library, const KyFixedString& name,
                       uint16_t vertexVersion, uint16_t geometryVersion, uint16_t pixelVersion,
                       bool setUpCaches);
    ~KyStandardMaterial() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    uint32_t GetMaterialDescriptorSize() const override { return 5; }
    uint32_t GetVertexDescriptorSize() const override { return 4; }
    uint32_t GetGeometryDescriptorSize() const override { return 0; }
    uint32_t GetPixelDescriptorSize() const override { return 5; }

    // ---- Descriptors and passes.
    // False without a property state, and for a geometry without positions
    // (its bind-pose positions when skinned): no program could draw it, so
    // it keeps the renderer's error shader.
    bool GenerateDescriptor(const KyRenderObject* geometry, const KyPropertyState* properties,
                            const KyDynamicEffectState* effects,
                            KyMaterialDescriptor& descriptor) const override;
    // 0 with one pass filled; 8 for a descriptor of another class.
    uint32_t GeneratePassDescriptors(KyMaterialDescriptor* descriptor,
                                     KyFragmentMaterialPassArray& passes, uint32_t maxPasses,
                                     uint32_t& passCount) override;
    // 4 when the vertex program is missing, plus 1 for the pixel program.
    uint32_t GetProgramFailureMask(const KyGPUProgram* vertex, const KyGPUProgram* geometry,
                                   const KyGPUProgram* pixel) override;
    // The current renderer's fragment shader; null without a renderer.
    KyShader* CreateShader(KyMaterialDescriptor* descriptor) override;
    bool CreateShaderDeclaration(KyShader* shader, KyMaterialDescriptor* descriptor,
                                 const KyFragmentMaterialPassArray& passes,
                                 uint32_t passCount) override;
    // The vertex input declaration of a descriptor (counted, the caller
    // takes it); null when it cannot be made or does not fit.
    KyShaderDeclaration* BuildShaderDeclaration(KyMaterialDescriptor& descriptor) const;
    bool AddResourceToConstantMap(KyShader* shader, KyShaderConstantMap* map,
                                  const KyMaterialResource& resource,
                                  const KyFragmentMaterialPass& pass, uint32_t passIndex,
                                  uint32_t programType) override;
    void AddDefaultFallbacks() override;
    void PrecacheCommonPrograms() override;
    // The 32 material descriptors of the common programs.
    static void BuildPrecacheDescriptor(uint32_t index, KyMaterialDescriptor& descriptor);
    // Renumbers the texture coordinates of a pass's present maps: untransformed
    // slots of one set share an output, transformed ones get their own.
    static void CompactTexCoordSets(KyStandardVertexProgramDescriptor& vertex,
                                    KyStandardPixelProgramDescriptor& pixel,
                                    const uint32_t (&slotSets)[12], const bool (&slotTransforms)[12],
                                    uint32_t slotCount);

    // ---- The fallbacks (KyStandardMaterialFallbacks.cpp), in the form of
    // KyFragmentMaterial::Fallback. AddDefaultFallbacks registers them and
    // six combinations in their order.
    static bool FallbackDropShadows(KyMaterialDescriptor* descriptor, uint32_t error, uint32_t passIndex,
        KyFragmentMaterialPassArray& passes, uint32_t capacity, uint32_t& passCount, uint32_t& state);
    static bool FallbackDropPSSMShadow(KyMaterialDescriptor* descriptor, uint32_t error, uint32_t passIndex,
        KyFragmentMaterialPassArray& passes, uint32_t capacity, uint32_t& passCount, uint32_t& state);
    static bool FallbackSplitPerPixelLights(KyMaterialDescriptor* descriptor, uint32_t error, uint32_t passIndex,
        KyFragmentMaterialPassArray& passes, uint32_t capacity, uint32_t& passCount, uint32_t& state);
    static bool FallbackSplitVertexLights(KyMaterialDescriptor* descriptor, uint32_t error, uint32_t passIndex,
        KyFragmentMaterialPassArray& passes, uint32_t capacity, uint32_t& passCount, uint32_t& state);
    static bool FallbackSplitTextures(KyMaterialDescriptor* descriptor, uint32_t error, uint32_t passIndex,
        KyFragmentMaterialPassArray& passes, uint32_t capacity, uint32_t& passCount, uint32_t& state);
    static bool FallbackDropParallax(KyMaterialDescriptor* descriptor, uint32_t error, uint32_t passIndex,
        KyFragmentMaterialPassArray& passes, uint32_t capacity, uint32_t& passCount, uint32_t& state);
    static bool FallbackMinimalDescriptor(KyMaterialDescriptor* descriptor, uint32_t error, uint32_t passIndex,
        KyFragmentMaterialPassArray& passes, uint32_t capacity, uint32_t& passCount, uint32_t& state);

    // ---- Map kinds.
    // The texture slot of a present map kind in a pixel descriptor, -1 when
    // none is present before it or for kinds 16 and above.
    static int32_t GetMapTextureSlot(uint32_t mapKind, const KyStandardPixelProgramDescriptor& pixel);
    static int32_t GetMapUVSet(uint32_t mapKind, const KyStandardPixelProgramDescriptor& pixel);
    // Sampler base name and index of a kind; false for kinds without one.
    static bool GetMapSamplerName(uint32_t mapKind, KyFixedString& name, uint32_t& index);
    // The predefined texture-transform constant and its extra index; false
    // for kinds 16 and above.
    static bool GetMapTexTransformMapping(uint32_t mapKind, const char*& mapping, uint32_t& extra);
    // Whether the pixel descriptor has the map kind.
    static bool IsMapPresent(uint32_t mapKind, const KyStandardPixelProgramDescriptor& pixel);
    KyMaterialResource* GetTexCoordResourceForMap(uint32_t mapKind,
                                                  const KyStandardPixelProgramDescriptor& pixel,
                                                  KyMaterialResource* const* uvInputs,
                                                  uint32_t uvCount) const;

    // ---- Switches a derived material may turn on (nothing here does).

    // ---- Graphs (KyStandardMaterialVertexGraph.cpp, ...PixelGraph.cpp).
    bool GenerateVertexGraph(KyFragmentMaterialContext& context,
                             KyBitfieldDescriptor& descriptor) override;
    bool GenerateGeometryGraph(KyFragmentMaterialContext&, KyBitfieldDescriptor&) override {
        return true;
    }
    bool GeneratePixelGraph(KyFragmentMaterialContext& context,
                            KyBitfieldDescriptor& descriptor) override;

    // What travels between the steps of one vertex graph.
    struct VertexValues {
        KyMaterialResource* worldPosition = nullptr;
        KyMaterialResource* worldMatrix = nullptr;
        KyMaterialResource* worldNormal = nullptr;
        KyMaterialResource* worldBinormal = nullptr;
        KyMaterialResource* worldTangent = nullptr;
        KyMaterialResource* viewVector = nullptr;
        KyMaterialResource* tangentView = nullptr;
        KyMaterialResource* viewPosition = nullptr;
        KyMaterialResource* projected = nullptr;
        KyMaterialResource* projectedTexture = nullptr;
        KyMaterialResource* reflection = nullptr;
    };
    // The material colours of a program.
    struct MaterialColors {
        KyMaterialResource* diffuse = nullptr;
        KyMaterialResource* specular = nullptr;
        KyMaterialResource* power = nullptr;
        KyMaterialResource* ambient = nullptr;
        KyMaterialResource* emissive = nullptr;
        KyMaterialResource* opacity = nullptr;
    };
    // Ambient, diffuse and specular light sums.
    struct LightSums {
        KyMaterialResource* ambient = nullptr;
        KyMaterialResource* diffuse = nullptr;
        KyMaterialResource* specular = nullptr;
    };
    // What travels between the steps of one pixel graph.
    struct PixelValues {
        KyMaterialResource* worldPosition = nullptr;
        KyMaterialResource* worldNormal = nullptr;
        KyMaterialResource* worldBinormal = nullptr;
        KyMaterialResource* worldTangent = nullptr;
        KyMaterialResource* worldView = nullptr;
        KyMaterialResource* tangentView = nullptr;
        KyMaterialResource* clipWorldPosition = nullptr;
        KyMaterialResource* clipProjected = nullptr;
        MaterialColors colors;
        LightSums sums;
        KyMaterialResource* textureColor = nullptr;
        KyMaterialResource* darkSum = nullptr;
        KyMaterialResource* gloss = nullptr;
        KyMaterialResource* bumpOffset = nullptr;
        KyMaterialResource* texCoords[12] = {};
        uint32_t uvSetCount = 0;
        uint32_t projectedCount = 0;
        KyMaterialResource* litColor = nullptr;
        KyMaterialResource* specularResult = nullptr;
        KyMaterialResource* diffuseShaded = nullptr;
        KyMaterialResource* specularShaded = nullptr;
        uint32_t mapsHandled = 0;
    };

    // ---- Vertex steps.
    virtual bool AddPositionTransform(KyFragmentMaterialContext& context, uint32_t kind,
                                      VertexValues& values);
    virtual bool AddNormalTransform(KyFragmentMaterialContext& context, uint32_t kind,
                                    VertexValues& values);
    virtual bool PostTransformHook(KyStandardVertexProgramDescriptor& descriptor,
                                   VertexValues& values) {
        return true;
    }
    virtual bool AddViewProjection(KyFragmentMaterialContext& context, bool viewPositionWanted,
                                   bool projectedTextureWanted, VertexValues& values);
    virtual bool AddViewVector(KyFragmentMaterialContext& context, bool tangentSpaceWanted,
                               VertexValues& values);
    virtual bool AddReflectionVector(KyFragmentMaterialContext& context, KyMaterialResource* normal,
                                     KyMaterialResource* viewVector, bool normalize,
                                     KyMaterialResource*& reflection);
    virtual bool BuildVertexTransforms(KyFragmentMaterialContext& context,
                                       KyStandardVertexProgramDescriptor& descriptor,
                                       bool viewVectorNeeded, bool fogOn, VertexValues& values);
    virtual bool AddMaterialColorInputs(KyFragmentMaterialContext& context, bool specular,
                                        uint32_t vertexColorUse, uint32_t lightingMode,
                                        MaterialColors& colors);
    virtual bool AddVertexFog(KyFragmentMaterialContext& context, KyMaterialResource* viewPosition,
                              uint32_t fogKind);
    virtual bool BuildVertexTexCoords(KyFragmentMaterialContext& context,
                                      KyStandardVertexProgramDescriptor& descriptor,
                                      VertexValues& values);
    virtual bool BuildVertexOutputs(KyFragmentMaterialContext& context,
                                    KyStandardVertexProgramDescriptor& descriptor,
                                    VertexValues& values);
    virtual bool AddPassThroughTexCoords(KyFragmentMaterialContext& context,
                                         KyStandardVertexProgramDescriptor& descriptor,
                                         KyMaterialResource* (&results)[12], uint32_t& count);
    virtual bool AddGeneratedTexCoords(KyFragmentMaterialContext& context,
                                       KyStandardVertexProgramDescriptor& descriptor,
                                       VertexValues& values, KyMaterialResource* (&results)[12],
                                       uint32_t& count);
    virtual bool AddTextureTransform(KyFragmentMaterialContext& context,
                                     KyMaterialResource* texCoord, const KyFixedString& setName,
                                     uint32_t transformIndex, bool transformed,
                                     KyMaterialResource*& result);
    virtual bool AddProjectedTexCoords(KyFragmentMaterialContext& context, VertexValues& values,
                                       uint32_t objectType, uint32_t kind, uint32_t index,
                                       KyMaterialResource*& result);
    virtual bool BuildVertexLighting(KyFragmentMaterialContext& context,
                                     KyStandardVertexProgramDescriptor& descriptor,
                                     VertexValues& values);

    // ---- Pixel steps.
    virtual bool AddPixelGeometryInputs(KyFragmentMaterialContext& context,
                                        KyStandardPixelProgramDescriptor& descriptor,
                                        PixelValues& values);
    virtual bool AddPixelLightingInputs(KyFragmentMaterialContext& context,
                                        KyStandardPixelProgramDescriptor& descriptor,
                                        PixelValues& values);
    virtual bool AddPixelTexCoordInputs(KyFragmentMaterialContext& context,
                                        KyStandardPixelProgramDescriptor& descriptor,
                                        PixelValues& values);
    virtual bool AddTextureMaps(KyFragmentMaterialContext& context,
                                KyStandardPixelProgramDescriptor& descriptor, PixelValues& values);
    virtual bool AddDarkMapStep(KyFragmentMaterialContext& context,
                                KyStandardPixelProgramDescriptor& descriptor, PixelValues& values);
    virtual bool AddShadingCoefficients(KyFragmentMaterialContext& context,
                                        const MaterialColors& colors, const LightSums& sums,
                                        bool withDiffuseAndAmbient, PixelValues& values);
    virtual bool AddLateTextureMaps(KyFragmentMaterialContext& context,
                                    KyStandardPixelProgramDescriptor& descriptor,
                                    PixelValues& values);
    virtual bool AddParallaxMap(KyFragmentMaterialContext& context,
                                KyStandardPixelProgramDescriptor& descriptor, PixelValues& values);
    virtual bool AddBaseMap(KyFragmentMaterialContext& context,
                            KyStandardPixelProgramDescriptor& descriptor, PixelValues& values);
    virtual bool AddNormalMap(KyFragmentMaterialContext& context,
                              KyStandardPixelProgramDescriptor& descriptor, PixelValues& values);
    virtual bool AddDarkMap(KyFragmentMaterialContext& context,
                            KyStandardPixelProgramDescriptor& descriptor, PixelValues& values);
    virtual bool AddDetailMap(KyFragmentMaterialContext& context,
                              KyStandardPixelProgramDescriptor& descriptor, PixelValues& values);
    virtual bool AddGlossMap(KyFragmentMaterialContext& context,
                             KyStandardPixelProgramDescriptor& descriptor, PixelValues& values);
    virtual bool AddBumpMap(KyFragmentMaterialContext& context,
                            KyStandardPixelProgramDescriptor& descriptor, PixelValues& values);
    virtual bool AddGlowMap(KyFragmentMaterialContext& context,
                            KyStandardPixelProgramDescriptor& descriptor, PixelValues& values);
    virtual bool AddHorizontalFade(KyFragmentMaterialContext& context,
                                   KyStandardPixelProgramDescriptor& descriptor, PixelValues& values);
    virtual bool AddEnvironmentMap(KyFragmentMaterialContext& context,
                                   KyStandardPixelProgramDescriptor& descriptor,
                                   KyMaterialResource* texCoord, PixelValues& values);
    virtual bool AddDecalMap(KyFragmentMaterialContext& context,
                             KyStandardPixelProgramDescriptor& descriptor, uint32_t decal,
                             PixelValues& values);
    virtual bool AddProjectedLightMap(KyFragmentMaterialContext& context,
                                      KyStandardPixelProgramDescriptor& descriptor, uint32_t map,
                                      PixelValues& values);
    virtual bool AddProjectedShadowMap(KyFragmentMaterialContext& context,
                                       KyStandardPixelProgramDescriptor& descriptor, uint32_t map,
                                       PixelValues& values);
    // Per vertex (no shadows) or per pixel: every light of the counts.
    struct LightSet {
        uint32_t pointCount = 0;
        uint32_t directionalCount = 0;
        uint32_t spotCount = 0;
        uint32_t shadowBits = 0;
        uint32_t techniqueID = 0;
        uint32_t sliceCount = 1;
        uint32_t pssmLight = 0;
        bool transitions = false;
        bool specular = false;
    };
    virtual bool AddLights(KyFragmentMaterialContext& context, const LightSet& lights,
                           KyMaterialResource* worldPosition, KyMaterialResource* worldNormal,
                           KyMaterialResource* viewVector, KyMaterialResource* specularPower,
                           LightSums& sums);
    virtual bool AddLightShadow(KyFragmentMaterialContext& context, uint32_t sliceCount,
                                bool transitions, uint32_t kind, uint32_t shadowIndex,
                                KyMaterialResource* worldPosition, uint32_t techniqueID,
                                KyMaterialResource*& shadow);
    virtual bool AddLight(KyFragmentMaterialContext& context, uint32_t kind, uint32_t objectIndex,
                          KyMaterialResource* shadow, bool specular,
                          KyMaterialResource* worldPosition, KyMaterialResource* worldNormal,
                          KyMaterialResource* viewVector, KyMaterialResource* specularPower,
                          LightSums& sums);
    virtual bool AddFog(KyFragmentMaterialContext& context,
                        KyStandardPixelProgramDescriptor& descriptor, KyMaterialResource*& color);
    virtual bool AddAlphaTest(KyFragmentMaterialContext& context,
                              KyStandardPixelProgramDescriptor& descriptor,
                              KyMaterialResource* opacity);
    virtual bool CombineTexturesAndLighting(KyFragmentMaterialContext& context,
                                            KyStandardPixelProgramDescriptor& descriptor,
                                            PixelValues& values);
    virtual bool AddFinalColor(KyFragmentMaterialContext& context,
                               KyStandardPixelProgramDescriptor& descriptor, PixelValues& values);
    virtual bool AddClipFade(KyFragmentMaterialContext& context,
                             KyStandardPixelProgramDescriptor& descriptor, PixelValues& values);

    // ---- Insertions shared by both graphs; each adds at most one fragment.
    virtual bool InsertNormalize(KyFragmentMaterialContext& context, KyMaterialResource*& resource);
    virtual bool InsertAdd(KyFragmentMaterialContext& context, KyMaterialResource* a,
                           KyMaterialResource* b, KyMaterialResource*& out);
    virtual bool InsertMultiply(KyFragmentMaterialContext& context, KyMaterialResource* a,
                                KyMaterialResource* b, KyMaterialResource*& out);
    virtual bool InsertMultiplyAdd(KyFragmentMaterialContext& context, KyMaterialResource* a,
                                   KyMaterialResource* b, KyMaterialResource* c,
                                   KyMaterialResource*& out);
    virtual bool InsertLerp(KyFragmentMaterialContext& context, KyMaterialResource* a,
                            KyMaterialResource* b, KyMaterialResource* amount,
                            KyMaterialResource*& out);
    virtual bool InsertScale(KyFragmentMaterialContext& context, KyMaterialResource* v,
                             KyMaterialResource* s, KyMaterialResource*& out);
    virtual bool InsertSaturate(KyFragmentMaterialContext& context, KyMaterialResource* v,
                                KyMaterialResource*& out);
    virtual bool InsertMultiplyScalarSatAdd(KyFragmentMaterialContext& context,
                                            KyMaterialResource* a, KyMaterialResource* b,
                                            KyMaterialResource* scalar, KyMaterialResource*& out);
    // Sample kinds: 0 RGBA, 1 RGB, 2 projected, 3 cube, 4 alpha only.
    // Combine: 0 multiply, 1 add, 2 lerp by the opacity.
    virtual bool AddTextureSample(KyFragmentMaterialContext& context, const KyFixedString& sampler,
                                  uint32_t index, uint32_t combine, uint32_t sampleKind,
                                  KyMaterialResource* texCoord, KyMaterialResource* accumulator,
                                  KyMaterialResource* scale, KyMaterialResource*& result,
                                  KyMaterialResource*& opacity, uint32_t objectType = 0);
    virtual bool AddTextureMap(KyFragmentMaterialContext& context, uint32_t mapKind,
                               uint32_t combine, uint32_t sampleKind, KyMaterialResource* texCoord,
                               KyMaterialResource* accumulator, KyMaterialResource* scale,
                               KyMaterialResource*& result, KyMaterialResource*& opacity);
    virtual bool InsertSplitColorAndOpacity(KyFragmentMaterialContext& context,
                                            KyMaterialResource* value, KyMaterialResource*& color,
                                            KyMaterialResource*& opacity);
    virtual bool InsertSplitRGBA(KyFragmentMaterialContext& context, KyMaterialResource* value,
                                 KyMaterialResource* (&channels)[4]);
    virtual bool InsertTypeConversion(KyFragmentMaterialContext& context,
                                      KyMaterialResource* source, KyMaterialNode* destinationNode,
                                      KyMaterialResource* destination);

protected:
    // A library fragment added to the configurator; null when missing.
    KyMaterialNode* AddFragment(KyFragmentMaterialContext& context, const char* name);
    // Binds `source` to the fragment's input of that variable (nothing for
    // a null source, true); false when the binding is refused.
    bool Bind(KyFragmentMaterialContext& context, KyMaterialResource* source, KyMaterialNode* node,
              const char* input);
    KyMaterialResource* Output(KyMaterialNode* node, const char* variable) const;
    KyMaterialResource* Predefined(KyFragmentMaterialContext& context, const char* mapping,
                                   uint32_t count = 1, uint32_t registers = 0);
    KyMaterialResource* ObjectConstant(KyFragmentMaterialContext& context, const char* mapping,
                                       uint32_t objectType, uint32_t index, const char* modifier,
                                       uint32_t count = 1);
    KyMaterialResource* Constant(KyFragmentMaterialContext& context, const char* type,
                                 const char* literal);
    // A program input (the input node's output) and a program output.
    KyMaterialResource* ProgramInput(KyFragmentMaterialContext& context, const char* variable,
                                     const char* type, const char* semantic, const char* label = "");
    bool WriteOutput(KyFragmentMaterialContext& context, KyMaterialResource* source,
                     const char* variable, const char* semantic, const char* label = "");

private:
    // Written into every descriptor; interned once, not per object.
    KyFixedString m_kDescriptorClassName{KyStandardMaterialDescriptor::kClassName};
    // The stream semantics the descriptor asks the geometry about.
    struct Semantics {
        KyFixedString normal{"NORMAL"}, binormal{"BINORMAL"}, tangent{"TANGENT"};
        KyFixedString normalBP{"NORMAL_BP"}, binormalBP{"BINORMAL_BP"}, tangentBP{"TANGENT_BP"};
        KyFixedString color{"COLOR"}, texCoord{"TEXCOORD"};
        KyFixedString position{"POSITION"}, positionBP{"POSITION_BP"};
    } m_kSemantics;
    bool m_bForcePerPixelLighting = false;
    bool m_bSaturateShading = false;
    bool m_bSaturateTextures = false;
};
