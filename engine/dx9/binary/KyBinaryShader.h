// KyBinaryShader: the renderer shader built from one implementation of a
// binary shader file. The base draws; this shader brings what the file
// says: passes whose programs are named by file, constant maps built from
// the file's entries, texture stages whose textures come from the drawn
// object's texturing property (or a texture effect of the object), an
// alpha property for objects of a blending shader and a time controller for
// objects of a shader that reads the time.
//
// Program files: a name without extension is looked for as ".vsh"/".psh";
// the folder of a name is dropped (the program factory searches its
// folders); a program that cannot be made leaves its pass without it.
//
// Built and drawn on the device thread; made by the binary shader library.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/dx9/binary/ksb/KSBShader.h"
#include "engine/dx9/shaders/KyD3DShader.h"
#include "engine/main/properties/KyTexturingProperty.h"

class KyD3DShaderConstantMap;
class KyD3DTextureStage;

class KyBinaryShader : public KyD3DShader {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    KyBinaryShader();
    ~KyBinaryShader() override;

    // ---- The draw steps.
    // The base's, then each pass's vertex and pixel programs.
    bool Initialize() override;
    // An alpha property for a blending or testing shader, a time controller
    // for one that reads the time, then the base's preparation.
    bool PrepareGeometry(KyRenderObject* object, KyMaterialInstance* instance) override;
    // Binds every stage's texture of every pass, then the base's answer.
    int32_t UpdateObjectPipeline(KyShaderCallContext& context) override;
    // With a vertex program the world matrices are made for the constants
    // only; without one the base sets the fixed-function transform.
    int32_t SetupObjectTransforms(KyShaderCallContext& context) override;

    // ---- Building (the library calls these).
    // Every pass keeps the data it was given.
    void SetPassUserData(uint32_t pass, KSBUserDefinedDataSet* set);
    KSBUserDefinedDataSet* GetPassUserData(uint32_t pass) const;
    void SetShaderUserData(KSBUserDefinedDataSet* set) { m_spShaderUserData = set; }
    void SetImplementationUserData(KSBUserDefinedDataSet* set) { m_spImplementationUserData = set; }
    KSBUserDefinedDataSet* GetShaderUserData() const { return m_spShaderUserData; }
    KSBUserDefinedDataSet* GetImplementationUserData() const { return m_spImplementationUserData; }
    // Stores the pass at the index (the count grows for an empty slot).
    bool InsertPass(uint32_t index, KyD3DRenderPass* pass);

    // A renderer map of the file's map, null for an empty one. Entries that
    // cannot be made are reported and left out; `shader` gives attribute
    // values.
    static KyPointer<KyD3DShaderConstantMap> ConstructConstantMap(const KSBConstantMap& map, const KSBShader& shader);
    // Fills the renderer pass: states, the first vertex and pixel maps,
    // the Direct3D 9 slot's program names, the stages; false on failure.
    bool SetupPass(const KSBPass& source, KyD3DRenderPass& pass, uint32_t passIndex, const KSBShader& shader);
    static bool SetupTextureStage(const KSBTextureStage& source, KyD3DTextureStage& stage);
    // The global attributes the implementation's stages take their texture
    // transforms from (transform flags with 1 in bits 28-31), registered by
    // name with the shader factory while the stages are built; false when
    // one is missing. The stages hold their own references.
    static bool RegisterGlobalTextureStageVariables(const KSBShader& shader, const KSBImplementation& implementation);
    static bool ReleaseGlobalTextureStageVariables(const KSBShader& shader, const KSBImplementation& implementation);
    // How many stages a pass may have on the renderer.
    static uint32_t GetStageLimit(const KyDX9Renderer* renderer);

    // The program names a pass was given (the Direct3D 9 slot's).
    struct PassPrograms {
        KSBProgramName vertex;
        KSBProgramName pixel;
    };
    const PassPrograms* GetPassPrograms(uint32_t pass) const {
        return pass < m_kPrograms.size() ? &m_kPrograms[pass] : nullptr;
    }
    // The program file and name a pass's program is made from.
    static void ProgramFileAndName(const KSBProgramName& program, bool vertex, KyD3DString& file, KyD3DString& name);

    void SetBonesPerPartition(uint32_t bones) { m_uiBonesPerPartition = bones; }
    uint32_t GetBonesPerPartition() const { return m_uiBonesPerPartition; }
    void SetBinormalTangent(uint32_t method, uint32_t uvSource) {
        m_uiBinormalTangentMethod = method;
        m_uiBinormalTangentUVSource = uvSource;
    }
    void SetRequirementValues(uint32_t c, uint32_t d) {
        m_uiValueC = c;
        m_uiValueD = d;
    }
    void SetUsesLightState(bool uses) { m_bUsesLightState = uses; }
    bool GetUsesRenderState() const { return m_bUsesRenderState; }
    bool GetConvertBlendIndices() const { return m_bConvertBlendIndices; }
    // Shader-wide maps (the implementation's).
    void SetVertexConstantMap(KyD3DShaderConstantMap* map) { m_spVertexMap = map; }
    void SetPixelConstantMap(KyD3DShaderConstantMap* map) { m_spPixelMap = map; }
    KyD3DShaderConstantMap* GetVertexConstantMap() const { return m_spVertexMap; }
    KyD3DShaderConstantMap* GetPixelConstantMap() const { return m_spPixelMap; }

private:
    bool ReadsTime() const;
    bool WantsAlpha(bool& test) const;
    // A draw's last texturing-map choice: selector bits 0-27, the map and
    // what a stage takes from it (read once a choice: passes mostly bind the
    // same maps again).
    struct MapChoice {
        uint32_t key = 0xFFFFFFFFu;
        const KyTexturingProperty::Map* map = nullptr;
        KyTexture* texture = nullptr;
        uint32_t coordinates = 0;  // the map's flags' low byte
        uint32_t values[5] = {};   // the states the map may fill, in kFromMap's order
    };
    // The sampler states a stage may leave to its map: addressing, then
    // filters.
    static constexpr uint32_t kFromMap[5] = {
        KyD3DStageStateGroup::kAddressU, KyD3DStageStateGroup::kAddressV,
        KyD3DStageStateGroup::kMagFilter, KyD3DStageStateGroup::kMinFilter,
        KyD3DStageStateGroup::kMipFilter};
    static void MapStateValues(uint32_t clamp, uint32_t filter, uint32_t (&values)[5]);
    static void FillMapStates(KyD3DStageStateGroup& states, const uint32_t (&values)[5]);
    void BindStage(const KyTexturingProperty* texturing, MapChoice& choice,
                   KyD3DTextureStage& stage);
    void BindEffectStage(KyShaderCallContext& context, KyD3DTextureStage& stage);

    uint32_t m_uiBonesPerPartition = 0;
    uint32_t m_uiBinormalTangentMethod = 0;
    uint32_t m_uiValueC = 0;
    uint32_t m_uiValueD = 0;
    uint32_t m_uiBinormalTangentUVSource = 0xFFFF;
    bool m_bUsesLightState = false;
    KyPointer<KSBUserDefinedDataSet> m_spShaderUserData;
    KyPointer<KSBUserDefinedDataSet> m_spImplementationUserData;
    std::vector<KyPointer<KSBUserDefinedDataSet>, tov::StdAllocator<KyPointer<KSBUserDefinedDataSet>>> m_kPassUserData;
    std::vector<PassPrograms, tov::StdAllocator<PassPrograms>> m_kPrograms;
};
