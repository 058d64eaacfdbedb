// KyMaterialProperty: the lighting colours of a subtree (ambient, diffuse,
// specular, emissive), its shininess and alpha. Each instance has its own
// index from a process-wide counter, and a revision that every change raises
// so that the renderer can refresh what it made from the values (its
// renderer data, which it owns and purges).
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/scene/KyProperty.h"

class KyMaterialProperty : public KyProperty {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyMaterialProperty)
    // Any thread: the index is drawn with an interlocked increment.
    KyMaterialProperty();
    // Lets the current renderer purge its data first.
    ~KyMaterialProperty() override;
    int32_t Type() const override { return kMaterial; }

    uint32_t GetIndex() const { return m_uiIndex; }
    uint32_t GetRevisionID() const { return m_uiRevID; }
    const KyColor& GetAmbientColor() const { return m_kAmb; }
    void SetAmbientColor(const KyColor& color) { Change(m_kAmb, color); }
    const KyColor& GetDiffuseColor() const { return m_kDiff; }
    void SetDiffuseColor(const KyColor& color) { Change(m_kDiff, color); }
    const KyColor& GetSpecularColor() const { return m_kSpec; }
    void SetSpecularColor(const KyColor& color) { Change(m_kSpec, color); }
    const KyColor& GetEmittance() const { return m_kEmit; }
    void SetEmittance(const KyColor& color) { Change(m_kEmit, color); }
    float GetShineness() const { return m_fShine; }
    void SetShineness(float shine) { Change(m_fShine, shine); }
    float GetAlpha() const { return m_fAlpha; }
    void SetAlpha(float alpha) { Change(m_fAlpha, alpha); }

    // Owned by the renderer.
    void* GetRendererData() const { return m_pvRendererData; }
    void SetRendererData(void* data) { m_pvRendererData = data; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    template <typename T>
    void Change(T& field, const T& value) {
        field = value;
        ++m_uiRevID;
    }

    uint32_t m_uiIndex;
    KyColor m_kAmb{0.5f, 0.5f, 0.5f};
    KyColor m_kDiff{0.5f, 0.5f, 0.5f};
    KyColor m_kSpec;
    KyColor m_kEmit;
    float m_fShine = 4.0f;
    float m_fAlpha = 1.0f;
    uint32_t m_uiRevID = 1;
    void* m_pvRendererData = nullptr;
};
