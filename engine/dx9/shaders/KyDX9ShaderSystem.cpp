// The library's registration, start-up and shutdown, and the shader
// system's binding to a renderer.
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"

#include <cstring>

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "engine/dx9/programs/KyDX9GPUProgramCache.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyD3DShaderBinding.h"
#include "engine/dx9/shaders/KyD3DShaderConstantMap.h"
#include "engine/dx9/shaders/KyD3DShaderFactory.h"
#include "engine/dx9/shaders/KyTimeSyncController.h"
#include "engine/dx9/shaders/KyDX9FragmentShader.h"
#include "engine/main/materials/KyFragmentMaterial.h"
#include "engine/main/shaders/KyBitfieldDescriptor.h"
#include "engine/main/shaders/KyShaderAttributeDesc.h"
#include "engine/main/shaders/KyShaderDesc.h"
#include "tov/System/StaticDataManager.h"

namespace {

// Two states drive the library: Init builds the shared services and then publishes s_shaderSystem
// through the seam, and Shutdown withdraws it before taking those services down. Between the two,
// a renderer is bound and unbound through the shader system, which attaches it to the shader
// factory and makes or destroys the program factory. This flag makes repeated Init or Shutdown
// calls harmless and allows a new Init after a Shutdown.
bool s_initialised = false;
// Static storage owns this object; the seam is only handed its address, so Shutdown clears the
// seam and deletes nothing.
KyDX9ShaderSystem s_shaderSystem;
KyD3DHLSLProgramCreator* s_hlsl = nullptr;
KyD3DBinaryProgramCreator* s_binary = nullptr;
KyD3DAsmProgramCreator* s_asm = nullptr;

uint32_t s_registrations = 0;
const tov::LibraryRegistration s_library(s_registrations, "KyDX9Renderer", &KyDX9Library::Init,
                                         &KyDX9Library::Shutdown, nullptr, nullptr, "KyMesh KySluiceway KyMain");

// Takes the pointer by reference so that the file-level variable itself becomes null. The creator
// is unregistered before deletion, while its address still identifies a live object.
template <typename Creator>
void DestroyCreator(Creator*& creator) {
    if (creator == nullptr) return;
    KyD3DShaderProgramFactory::UnregisterCreator(creator);
    delete creator;
    creator = nullptr;
}

}  // namespace

namespace KyDX9Library {

void Init() {
    if (s_initialised) return;
    s_initialised = true;
    KyDX9Direct3D::Init();
    KyD3DShaderBinding::CreatePools();
    KyD3DShaderFactory::CreateShaderFactory();
    // One creator can serve several keys: s_asm is registered for both "vsh" and "psh", s_binary
    // for "vso" and "pso". Ownership stays with the three file-level pointers.
    s_asm = new (std::nothrow) KyD3DAsmProgramCreator();
    s_binary = new (std::nothrow) KyD3DBinaryProgramCreator();
    s_hlsl = new (std::nothrow) KyD3DHLSLProgramCreator();
    KyD3DShaderProgramFactory::RegisterCreator("vsh", s_asm);
    KyD3DShaderProgramFactory::RegisterCreator("psh", s_asm);
    KyD3DShaderProgramFactory::RegisterCreator("vso", s_binary);
    KyD3DShaderProgramFactory::RegisterCreator("pso", s_binary);
    KyD3DShaderProgramFactory::RegisterCreator("hlsl", s_hlsl);
    KySCMExtraData::InitName();
    KyTimeSyncController::InitName();
    // Comes last, so the shader system is reachable through the seam only once the pools, factory
    // and creators have been set up.
    KyDX9Seams::SetShaderSystem(&s_shaderSystem);
}

void Shutdown() {
    if (!s_initialised) return;
    s_initialised = false;
    KyDX9Seams::SetShaderSystem(nullptr);
    KySCMExtraData::ShutdownName();
    KyTimeSyncController::ShutdownName();
    // The creators go while the registry still exists, because DestroyCreator has to unregister
    // each one; DestroyCreatorRegistry follows.
    DestroyCreator(s_hlsl);
    DestroyCreator(s_binary);
    DestroyCreator(s_asm);
    KyD3DShaderProgramCreator::ClearCompileFlags();
    KyD3DShaderProgramFactory::DestroyCreatorRegistry();
    KyD3DShaderFactory::DestroyShaderFactory();
    KyD3DShaderBinding::DestroyPools();
    KyDX9Direct3D::Shutdown();
}

bool IsInitialised() { return s_initialised; }

}  // namespace KyDX9Library

bool KyDX9ShaderSystem::BindShaderSystem(KyDX9Renderer& renderer) {
    KyD3DShaderInterface::BindShaderSystem(&renderer);
    if (KyD3DShaderFactory* factory = KyD3DShaderFactory::Get()) factory->SetRenderer(&renderer);
    // Generated programs choose Direct3D's forms by this macro.
    renderer.AddShaderMacro(KyFixedString("DIRECT3D"), KyFixedString("1"), KyFixedString("hlsl"));
    if (KyD3DShaderProgramFactory::GetInstance() == nullptr && !KyD3DShaderProgramFactory::CreateInstance())
        KyRenderer::Error("Failed to create shader program factory!");
    return true;
}

// The cache is emptied while the factory still has its renderer; only then is the renderer
// detached and the program factory destroyed.
void KyDX9ShaderSystem::UnbindShaderSystem(KyDX9Renderer&) {
    if (KyD3DShaderFactory* factory = KyD3DShaderFactory::Get()) {
        factory->EmptyShaderCache();
        factory->SetRenderer(nullptr);
    }
    KyD3DShaderInterface::UnbindShaderSystem();
    KyD3DShaderProgramFactory::DestroyInstance();
}

void KyDX9ShaderSystem::InstallShaderFactory(KyDX9Renderer& renderer) {
    if (KyD3DShaderFactory* factory = KyD3DShaderFactory::Get()) factory->SetRenderer(&renderer);
}

namespace {

// The material descriptor a fragment material builds the shader for rides
// as the description's first description.
KyMaterialDescriptor* DescriptorOf(KyShaderDesc* description) {
    // A null description, or a first entry of another type, gives null, which the callers pass on
    // to the shader's constructor.
    return description != nullptr ? dynamic_cast<KyMaterialDescriptor*>(description->GetDescriptionAt(0)) : nullptr;
}

}  // namespace

KyShader* KyDX9ShaderSystem::CreateFragmentShader(KyDX9Renderer&, KyShaderDesc* description) {
    return new (std::nothrow) KyDX9FragmentShader(DescriptorOf(description), description);
}

KyShader* KyDX9ShaderSystem::CreateShadowWriteShader(KyDX9Renderer&, KyShaderDesc* description) {
    return new (std::nothrow) KyDX9ShadowWriteShader(DescriptorOf(description), description);
}

// Direct3D 9 requires shader model 3 vertex and pixel shaders to be used together. So "vs_3_0"
// with "ps_2_0" gives "vs_2_a", while "vs_3_0" with "ps_3_0", or "vs_2_0" with anything, comes
// back unchanged. A null vertex profile stays null.
const char* KyDX9ShaderSystem::ChooseVertexProfile(const char* vertex, const char* pixel) {
    if (vertex != nullptr && std::strcmp(vertex, "vs_3_0") == 0 && (pixel == nullptr || std::strcmp(pixel, "ps_3_0") != 0))
        return "vs_2_a";
    return vertex;
}

bool KyDX9ShaderSystem::CreateGPUProgramCache(KyDX9Renderer& renderer, KyMaterial* material, bool autoSave,
                                              bool writeProgramText, bool loadOnCreate, bool lock,
                                              const char* directory) {
    // The run-time type check is what makes the static_cast below valid; materials derived from
    // KyFragmentMaterial pass too.
    if (material == nullptr || !material->GetRTTI()->IsKindOf(&KyFragmentMaterial::ms_RTTI)) return false;
    auto* fragment = static_cast<KyFragmentMaterial*>(material);
    gpu::IDirect3DDevice9* device = renderer.GetD3DDevice();
    // Without a device both profiles stay null, so the call fails before any cache is made.
    const char* vertexProfile = device != nullptr ? gpu::D3DXGetVertexShaderProfile(device) : nullptr;
    const char* pixelProfile = device != nullptr ? gpu::D3DXGetPixelShaderProfile(device) : nullptr;
    if (vertexProfile == nullptr || pixelProfile == nullptr) return false;
    vertexProfile = ChooseVertexProfile(vertexProfile, pixelProfile);
    if (directory == nullptr) directory = KyGPUProgramCache::GetDefaultDirectory();
    const char* name = material->GetName().GetText() != nullptr ? material->GetName().GetText() : "";
    const char* profiles[2] = {vertexProfile, pixelProfile};
    // The index selects both the profile and the material's slot: 0 is vertex, 1 is pixel.
    for (uint32_t type = 0; type < 2; ++type) {
        KyPointer<KyDX9GPUProgramCache> cache = new (std::nothrow) KyDX9GPUProgramCache(
            fragment->GetProgramVersion(type), directory, type, profiles[type], name, autoSave, lock, autoSave,
            writeProgramText, loadOnCreate);
        if (!cache) return false;
        fragment->SetProgramCache(cache, type);
        renderer.RegisterGPUProgramCache(KyFixedString(cache->GetFileName()), cache);
    }
    // Waits until both caches are attached to the material.
    if (KyGPUProgramCache::GetPrecacheOnSetUp()) fragment->PrecacheCommonPrograms();
    return true;
}
