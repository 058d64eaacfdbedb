// KyTextureEffect: a texture projected onto the subtrees of the nodes that
// list it: a projected light or shadow, an environment map or a fog map.
// Its model projection (a matrix and a translation, in the effect's own
// frame) turns into a world projection at each world update, by the way
// texture coordinates are generated; an optional clipping plane follows the
// effect the same way.
#pragma once

#include <cstdint>

#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/scene/KyDynamicEffect.h"

class KyTextureEffect : public KyDynamicEffect {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyTextureEffect)
    enum CoordGenType : uint32_t {
        kWorldParallel = 0, kWorldPerspective = 1, kSphereMap = 2, kSpecularCubeMap = 3, kDiffuseCubeMap = 4
    };

    KyTextureEffect();
    // Lets the current renderer drop what it made for the effect.
    ~KyTextureEffect() override;

    int32_t GetTextureType() const override { return static_cast<int32_t>(m_uiTextureType); }
    // 0 projected light ... 3 fog map (KyDynamicEffect::TextureType).
    void SetTextureType(uint32_t type) { m_uiTextureType = type; }
    CoordGenType GetCoordinateGenerationType() const { return m_eCoordMode; }
    void SetCoordinateGenerationType(CoordGenType mode) { m_eCoordMode = mode; }
    KyTexture* GetEffectTexture() const { return m_spTexture; }
    void SetEffectTexture(KyTexture* texture) { m_spTexture = texture; }
    KyTexturingProperty::FilterMode GetTextureFilter() const { return m_eFilter; }
    void SetTextureFilter(KyTexturingProperty::FilterMode filter) { m_eFilter = filter; }
    KyTexturingProperty::ClampMode GetTextureClamp() const { return m_eClamp; }
    void SetTextureClamp(KyTexturingProperty::ClampMode clamp) { m_eClamp = clamp; }
    uint16_t GetMaxAnisotropy() const { return m_uMaxAnisotropy; }
    void SetMaxAnisotropy(uint16_t anisotropy) { m_uMaxAnisotropy = anisotropy; }

    const KyMatrix3& GetModelProjectionMatrix() const { return m_kModelProjMat; }
    void SetModelProjectionMatrix(const KyMatrix3& matrix) { m_kModelProjMat = matrix; }
    const KyPoint3& GetModelProjectionTranslation() const { return m_kModelProjTrans; }
    void SetModelProjectionTranslation(const KyPoint3& translation) { m_kModelProjTrans = translation; }
    const KyMatrix3& GetWorldProjectionMatrix() const { return m_kWorldProjMat; }
    const KyPoint3& GetWorldProjectionTranslation() const { return m_kWorldProjTrans; }
    bool GetClippingPlaneEnable() const { return m_bPlaneEnable; }
    void SetClippingPlaneEnable(bool enable) { m_bPlaneEnable = enable; }
    const KyPlane& GetModelClippingPlane() const { return m_kModelPlane; }
    void SetModelClippingPlane(const KyPlane& plane) { m_kModelPlane = plane; }
    const KyPlane& GetWorldClippingPlane() const { return m_kWorldPlane; }

    // The engine-wide names of the four texture types ("ProjectedLight",
    // "ProjectedShadow", "EnvironmentMap", "FogMap"), made at start-up.
    static const KyFixedString& GetTextureTypeName(uint32_t type);
    static void CreateTypeNames();
    static void ReleaseTypeNames();

    // The world update, then the world projection and clipping plane.
    void UpdateWorldData() override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyMatrix3 m_kModelProjMat;
    KyPoint3 m_kModelProjTrans;
    KyMatrix3 m_kWorldProjMat;
    KyPoint3 m_kWorldProjTrans;
    KyPointer<KyTexture> m_spTexture;
    KyTexturingProperty::FilterMode m_eFilter = KyTexturingProperty::kFilterNearest;
    KyTexturingProperty::ClampMode m_eClamp = KyTexturingProperty::kWrapSWrapT;
    uint16_t m_uMaxAnisotropy = 1;
    uint32_t m_uiTextureType = kProjectedLight;
    CoordGenType m_eCoordMode = kWorldParallel;
    bool m_bPlaneEnable = false;
    KyPlane m_kModelPlane{{1.0f, 0.0f, 0.0f}, 0.0f};
    KyPlane m_kWorldPlane{{1.0f, 0.0f, 0.0f}, 0.0f};
};
