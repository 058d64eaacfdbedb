// The Direct3D 9 library's start-up and shutdown ("KyDX9Renderer", after
// KyMesh, KySluiceway and KyMain) and the shader system the renderer binds
// to itself through its seam: the pools, the shader factory, the program
// creators and their registry, the attribute-cache name, the program
// factory per renderer, and the fragment shaders and program caches the
// renderer makes.
//
// Main thread, while nothing draws.
#pragma once

#include <cstdint>

#include "engine/dx9/renderer/KyDX9Seams.h"

class KyD3DAsmProgramCreator;
class KyD3DBinaryProgramCreator;
class KyD3DHLSLProgramCreator;

namespace KyDX9Library {
// A second Init, or a Shutdown without one, does nothing.
void Init();
void Shutdown();
bool IsInitialised();
}  // namespace KyDX9Library

class KyDX9ShaderSystem : public KyDX9ShaderSystemSeam {
public:
    // Binds the pools' users, programs and creators to the renderer, gives
    // the shader factory the renderer and makes the program factory (kept
    // when it exists).
    bool BindShaderSystem(KyDX9Renderer& renderer) override;
    void UnbindShaderSystem(KyDX9Renderer& renderer) override;
    void InstallShaderFactory(KyDX9Renderer& renderer) override;
    KyShader* CreateFragmentShader(KyDX9Renderer& renderer, KyShaderDesc* description) override;
    KyShader* CreateShadowWriteShader(KyDX9Renderer& renderer, KyShaderDesc* description) override;
    // A vertex and a pixel cache for a fragment material, of the device's
    // highest profiles ("vs_2_a" for vertex programs when a "vs_3_0" device
    // lacks "ps_3_0"), in the folder given or the default one.
    bool CreateGPUProgramCache(KyDX9Renderer& renderer, KyMaterial* material, bool autoSave, bool writeProgramText,
                               bool loadOnCreate, bool lock, const char* directory) override;

    // The vertex profile a cache is made with for a device's profiles.
    static const char* ChooseVertexProfile(const char* vertex, const char* pixel);
};
