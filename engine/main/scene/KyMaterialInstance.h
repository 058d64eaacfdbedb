// KyMaterialInstance: one material applied to a render object, with the
// shader the material last chose for that object. The instance decides when
// to ask the material again (its needs-update state) and keeps what the
// shader set up for the object (the shader's data and adapter table).
// Render objects hold their instances by value; one thread at a time.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/shaders/KySemanticAdapterTable.h"

class KyDynamicEffectState;
class KyPropertyState;
class KyRenderObject;
class KyShader;

class KyMaterialInstance {
public:
    // When GetCurrentShader asks the material again.
    enum NeedsUpdate : int32_t {
        kKeepShader = 0,        // never: the cached shader stays
        kReevaluate = 1,        // at the next query
        kFollowObject = 2,      // when the object's default flag says so
    };
    // The extra data of an instance nobody gave any.
    static constexpr uint32_t kNoExtraData = 0xFFFFFFFF;

    KyMaterialInstance() = default;
    KyMaterialInstance(KyMaterial* material, uint32_t materialExtraData);
    // Shares the shader's data: the shader is told of the new holder.
    KyMaterialInstance(const KyMaterialInstance& other);
    KyMaterialInstance& operator=(const KyMaterialInstance& other);
    // Clears the cached shader, then releases the material.
    ~KyMaterialInstance();

    // The shader to draw the object with (see the algorithm in the .cpp);
    // afterwards the state is kFollowObject whenever there is a material.
    KyShader* GetCurrentShader(KyRenderObject* object, const KyPropertyState* properties,
                               const KyDynamicEffectState* effects);
    // Tells the shader to drop its data for the object, releases it and
    // empties the adapter table.
    void ClearCachedShader();

    KyShader* GetCachedShader() const { return m_spCachedShader; }
    KyMaterial* GetMaterial() const { return m_spMaterial; }
    uint32_t GetMaterialExtraData() const { return m_uiMaterialExtraData; }
    void* GetShaderData() const { return m_pvShaderData; }
    // For the shader, in its PrepareGeometry.
    void SetShaderData(void* data) { m_pvShaderData = data; }
    KySemanticAdapterTable& GetSemanticAdapterTable() { return m_kAdapterTable; }
    int32_t GetMaterialNeedsUpdate() const { return m_iNeedsUpdate; }
    void SetMaterialNeedsUpdate(int32_t state) { m_iNeedsUpdate = state; }

private:
    KyPointer<KyShader> m_spCachedShader;
    KyPointer<KyMaterial> m_spMaterial;
    uint32_t m_uiMaterialExtraData = kNoExtraData;
    void* m_pvShaderData = nullptr;  // the cached shader's
    KySemanticAdapterTable m_kAdapterTable{0};
    int32_t m_iNeedsUpdate = kReevaluate;
};
