// The headless render driver's error shader: meshes whose material has no
// shader of its own (the standard material does not yet build one for every
// mesh) are drawn with their vertex colours, lit by one fixed light, so the
// run's pictures show what the scene holds. Main thread (the renderer's
// device thread).
#pragma once

#include <map>
#include <vector>

#include "engine/dx9/shaders/KyD3DShader.h"
#include "engine/dx9/shaders/KyDX9MeshMaterialBinding.h"
#include "engine/mesh/mesh/KyMesh.h"

class HeadlessMeshShader : public KyD3DShader {
public:
    // Compiles the two programs; false (nothing usable) when they do not.
    bool Build();
    // The objects drawn come with another material's data: their bindings
    // are made here, one per mesh, and kept while the shader lives.
    KyDX9MeshMaterialBinding* GetFallbackBinding(KyRenderObject* object, KyMesh* mesh) override;

private:
    std::map<const KyMesh*, KyPointer<KyDX9MeshMaterialBinding>> m_kBindings;
    std::vector<KyPointer<KyMesh>> m_kMeshes;  // held, so no address is reused
};
