// KySingleShaderMaterial: a material that always chooses one named shader,
// whatever it draws. Older geometry files name their shader instead of a
// material; their loader makes one of these per shader name. The material
// finds its shader through the shader factory when it has none of its own.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyMaterial.h"

class KySingleShaderMaterial : public KyMaterial {
public:
    static const KyRTTI ms_RTTI;
    // The implementation request that takes whichever the factory calls its
    // default.
    static constexpr uint32_t kAnyImplementation = 0xFFFFFFFF;

    ~KySingleShaderMaterial() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // Null for a null shader; the material registered under the shader's
    // name when there is one; else a new material holding the shader (asked
    // to initialise itself when it is not yet).
    static KyPointer<KyMaterial> Create(KyShader* shader, bool keepShader);
    // Under the registry's lock: the material registered under the name, or
    // a new one holding only the name. With loadNow the factory is asked for
    // the shader once, so that it is loaded; the answer is not kept.
    static KyPointer<KyMaterial> Create(const KyFixedString& shaderName, bool loadNow);

    // Its shader name: the shader may stay.
    bool IsShaderUpToDate(const KyShader* shader, const KyRenderObject* geometry,
                          const KyPropertyState* properties, const KyDynamicEffectState* effects,
                          uint32_t implementation) const override;
    // The held shader when it is of the implementation asked for (or the
    // default one for kAnyImplementation); else the factory's shader of that
    // name and implementation, initialised. Null without a factory or shader.
    KyShader* GetShaderForObject(const KyRenderObject* geometry, const KyPropertyState* properties,
                                 const KyDynamicEffectState* effects,
                                 uint32_t implementation) override;
    // Releases the held shader unless it is to be kept.
    void ReleaseShaders() override;

    KyShader* GetShader() const { return m_spShader; }

private:
    KySingleShaderMaterial(const KyFixedString& name, KyShader* shader, bool keepShader);

    KyFixedString m_kShaderName;
    KyPointer<KyShader> m_spShader;
    bool m_bKeepShader;
};
