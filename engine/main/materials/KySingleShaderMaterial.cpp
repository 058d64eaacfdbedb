// The single-shader material.
#include "engine/main/materials/KySingleShaderMaterial.h"

#include "engine/main/shaders/KyShader.h"
#include "engine/main/shaders/KyShaderFactory.h"

// Ties a material to one shader through a shared name: the material is registered under the
// shader's name, and the same name retrieves the shader from the factory. Both Create methods
// return the registered material if there is one. At draw time GetShaderForObject prefers the held
// shader and otherwise asks the factory, so a material made from a name alone works without
// holding a shader.
const KyRTTI KySingleShaderMaterial::ms_RTTI("KySingleShaderMaterial", &KyMaterial::ms_RTTI);

KySingleShaderMaterial::KySingleShaderMaterial(const KyFixedString& name, KyShader* shader, bool keepShader)
    : KyMaterial(name), m_kShaderName(name), m_spShader(shader), m_bKeepShader(keepShader) {}

KySingleShaderMaterial::~KySingleShaderMaterial() = default;

KyPointer<KyMaterial> KySingleShaderMaterial::Create(KyShader* shader, bool keepShader) {
    if (shader == nullptr) return nullptr;
    // The look-up and the making are one step, so two threads with the same
    // shader share one material.
    LockRegistryForWrite();
    KyPointer<KyMaterial> material = GetMaterial(shader->GetName());
    // An existing material comes back as it is: its held shader and keep flag stay, and the
    // arguments of this call are not applied.
    if (material) {
        UnlockRegistryForWrite();
        return material;
    }
    material = new (std::nothrow) KySingleShaderMaterial(shader->GetName(), shader, keepShader);
    UnlockRegistryForWrite();
    // Runs after the unlock, so the registry is not blocked while the shader initializes.
    if (material && !shader->IsInitialized()) shader->Initialize();
    return material;
}

KyPointer<KyMaterial> KySingleShaderMaterial::Create(const KyFixedString& shaderName, bool loadNow) {
    if (!shaderName.Exists() || shaderName.GetLength() == 0) return nullptr;
    LockRegistryForWrite();
    KyPointer<KyMaterial> material = GetMaterial(shaderName);
    if (!material) material = new (std::nothrow) KySingleShaderMaterial(shaderName, nullptr, false);
    UnlockRegistryForWrite();
    if (loadNow) {
        if (KyShaderFactory* factory = KyShaderFactory::GetInstance()) {
            // The result is dropped at the end of the block; the call only makes the factory load
            // the shader now. GetShaderForObject retrieves it again by name.
            KyPointer<KyShader> loaded = factory->RetrieveShader(shaderName, kAnyImplementation);
        }
    }
    return material;
}

bool KySingleShaderMaterial::IsShaderUpToDate(const KyShader* shader, const KyRenderObject*,
                                              const KyPropertyState*, const KyDynamicEffectState*,
                                              uint32_t) const {
    // Only the name counts, so a shader of any implementation passes.
    return shader != nullptr && shader->GetName() == m_kShaderName;
}

KyShader* KySingleShaderMaterial::GetShaderForObject(const KyRenderObject*, const KyPropertyState*,
                                                     const KyDynamicEffectState*,
                                                     uint32_t implementation) {
    KyShaderFactory* factory = KyShaderFactory::GetInstance();
    if (m_spShader) {
        // The held shader serves a request for its own implementation, or for any implementation
        // if the factory calls it the default. Other requests go to the factory.
        if (m_spShader->GetImplementation() == implementation) return m_spShader;
        if (implementation == kAnyImplementation && factory != nullptr && factory->IsDefaultImplementation(m_spShader))
            return m_spShader;
    }
    if (factory == nullptr) return nullptr;
    KyShader* shader = factory->RetrieveShader(m_kShaderName, implementation);
    if (shader == nullptr) return nullptr;
    // Initializes on first use; a shader that fails to initialize is answered as null.
    return shader->IsInitialized() || shader->Initialize() ? shader : nullptr;
}

void KySingleShaderMaterial::ReleaseShaders() {
    // After the release, GetShaderForObject falls back to the factory and the name.
    if (!m_bKeepShader) m_spShader = nullptr;
}
