// KyDX9ErrorShader: draws objects whose own shader cannot be found so that
// they stand out: a flat colour of random channels 128-255 (opaque), new
// for every object each frame, and a jitter of the position by up to a
// tenth of the object's bound radius. It needs only positions.
//
// Device thread (inside the renderer's drawing). The colour and jitter use
// the program's rand-compatible generator (tov::Rand).
#pragma once

#include <vector>

#include "engine/dx9/shaders/KyD3DShader.h"
#include "engine/main/scene/KyRenderObject.h"

class KyDX9ErrorShader : public KyD3DShader {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // Name "KyDX9ErrorShader", implementation 1, its one pass made.
    KyDX9ErrorShader();
    ~KyDX9ErrorShader() override;

    bool Initialize() override;
    int32_t UpdateObjectPipeline(KyShaderCallContext& context) override;
    int32_t SetupObjectTransforms(KyShaderCallContext& context) override;
    void RenderMeshes(KyRenderObject* const* objects, uint32_t count) override;
    // Any mesh with positions is drawn: the binding asks for nothing else.
    KyDX9MeshMaterialBinding* GetFallbackBinding(KyRenderObject* object, KyMesh* mesh) override;

    // The colour the next object gets (three draws, red first).
    static uint32_t NextColor();
    // A frame begins: the bindings made for objects without one go.
    void BeginFrame();

private:
    // Bindings the error shader made itself, held for the frame (with the
    // object, so that its address names no other object meanwhile).
    struct OwnBinding {
        KyPointer<KyRenderObject> object;
        KyPointer<KyDX9MeshMaterialBinding> binding;
    };
    std::vector<OwnBinding> m_kOwnBindings;
};
