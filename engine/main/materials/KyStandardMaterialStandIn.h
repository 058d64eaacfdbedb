// A stand-in for the standard material until the fragment-material system
// exists: a registered material named "KyStandardMaterial" that chooses no
// shader, so objects that use it draw with the renderer's error shader. The
// renderer makes one as its initial default material.
#pragma once

#include "engine/main/materials/KyMaterial.h"

class KyStandardMaterial : public KyMaterial {
public:
    KyStandardMaterial() : KyMaterial(KyFixedString("KyStandardMaterial")) {}

    // It chooses none, so only "no shader" is current.
    bool IsShaderCurrent(const KyShader* shader, const KyRenderObject*, const KyPropertyState*,
                         const KyDynamicEffectState*, uint32_t) const override {
        return shader == nullptr;
    }
    KyShader* GetCurrentShader(const KyRenderObject*, const KyPropertyState*, const KyDynamicEffectState*,
                               uint32_t) override {
        return nullptr;
    }
    void UnloadShaders() override {}
    // The standard material's fallbacks simplify passes whose programs are
    // missing; without programs there is nothing to simplify.
    void AddDefaultFallbacks() {}
};
