// Lights: dynamic effects that light the subtrees of the nodes that list
// them. Every light has a dimmer and ambient, diffuse and specular colours;
// ambient lights nothing more, directional lights a world direction (the
// first column of their world rotation), point lights attenuation terms,
// spot lights a direction, cone angles (degrees) and an exponent. World
// updates and loads raise the revision, so that renderers see a change.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyDynamicEffect.h"

class KyLight : public KyDynamicEffect {
    KY_DECLARE_RTTI
public:
    KyLight() = default;
    // Lets the current renderer drop what it made for the light.
    ~KyLight() override;

    float GetDimmer() const { return m_fDimmer; }
    void SetDimmer(float dimmer) { m_fDimmer = dimmer; }
    const KyColor& GetAmbientColor() const { return m_kAmb; }
    void SetAmbientColor(const KyColor& color) { m_kAmb = color; }
    const KyColor& GetDiffuseColor() const { return m_kDiff; }
    void SetDiffuseColor(const KyColor& color) { m_kDiff = color; }
    const KyColor& GetSpecularColor() const { return m_kSpec; }
    void SetSpecularColor(const KyColor& color) { m_kSpec = color; }

    // The renderer's bookkeeping: neither stored, compared nor cloned.
    uint8_t m_ucRendererByte = 0;
    uint32_t m_uiRendererValue = 0;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    void CopyMembers(KyLight* clone, KyCloneContext& context);

private:
    float m_fDimmer = 1.0f;
    KyColor m_kAmb{1.0f, 1.0f, 1.0f};
    KyColor m_kDiff{1.0f, 1.0f, 1.0f};
    KyColor m_kSpec{1.0f, 1.0f, 1.0f};
};

class KyAmbientLight : public KyLight {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyAmbientLight)
    KyAmbientLight();
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyDirectionalLight : public KyLight {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyDirectionalLight)
    KyDirectionalLight();
    const KyPoint3& GetWorldDirection() const { return m_kWorldDir; }
    void UpdateWorldData() override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPoint3 m_kWorldDir{1.0f, 0.0f, 0.0f};
};

class KyPointLight : public KyLight {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPointLight)
    KyPointLight();

    float GetConstantAttenuation() const { return m_fAtten0; }
    void SetConstantAttenuation(float value) { m_fAtten0 = value; }
    float GetLinearAttenuation() const { return m_fAtten1; }
    void SetLinearAttenuation(float value) { m_fAtten1 = value; }
    float GetQuadraticAttenuation() const { return m_fAtten2; }
    void SetQuadraticAttenuation(float value) { m_fAtten2 = value; }

    void UpdateWorldData() override;
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    float m_fAtten0 = 0.0f;
    float m_fAtten1 = 1.0f;
    float m_fAtten2 = 0.0f;
};

class KySpotLight : public KyPointLight {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KySpotLight)
    KySpotLight();

    const KyPoint3& GetWorldDirection() const { return m_kWorldDir; }
    // Degrees; the cosines follow.
    float GetSpotAngle() const { return m_fOuterSpotAngle; }
    void SetSpotAngle(float degrees);
    float GetInnerSpotAngle() const { return m_fInnerSpotAngle; }
    void SetInnerSpotAngle(float degrees);
    float GetSpotExponent() const { return m_fSpotExponent; }
    void SetSpotExponent(float exponent) { m_fSpotExponent = exponent; }
    float GetSpotAngleCos() const { return m_fOuterCos; }
    float GetInnerSpotAngleCos() const { return m_fInnerCos; }

    void UpdateWorldData() override;
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    void UpdateCosines();

    KyPoint3 m_kWorldDir{1.0f, 0.0f, 0.0f};
    float m_fOuterSpotAngle = 0.0f;
    float m_fInnerSpotAngle = 0.0f;
    float m_fSpotExponent = 1.0f;
    float m_fOuterCos = 1.0f;
    float m_fInnerCos = 1.0f;
};
