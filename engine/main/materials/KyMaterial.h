// KyMaterial: the abstract base of all materials, and the process-wide
// registry in which every material is found by its name while it exists.
//
// The registry is guarded by a reader/writer lock: readers (GetMaterial,
// UnloadShadersForAllMaterials) run in parallel; a writer (a material being
// made or destroyed, or a caller between LockRegistryForWrite and
// UnlockRegistryForWrite) excludes readers and other writers. Readers that
// arrive while a writer waits wait for it. The lock is recursive for the
// writing thread, which may also read. A thread that reads must not ask to
// write: it would wait for itself. Any thread.
#pragma once

#include <cstdint>

#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"
#include "tov/Strings/InternedString.h"

class KyDynamicEffectState;
class KyPropertyState;
class KyRenderObject;
class KyShader;

class KyMaterial : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;

    // Registers the material under its name; a material registered under
    // the name before is no longer found by it.
    explicit KyMaterial(const KyFixedString& name);
    // Removes the name's entry when it still names this material.
    ~KyMaterial() override;

    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }
    // Whether the shader may stay cached for the object: it is the one this
    // material would choose now.
    virtual bool IsShaderUpToDate(const KyShader* shader, const KyRenderObject* geometry,
                                  const KyPropertyState* properties,
                                  const KyDynamicEffectState* effects,
                                  uint32_t materialExtraData) const = 0;
    // The shader for the object, or null. The material need not keep it.
    virtual KyShader* GetShaderForObject(const KyRenderObject* geometry,
                                         const KyPropertyState* properties,
                                         const KyDynamicEffectState* effects,
                                         uint32_t materialExtraData) = 0;
    // Drops every shader the material holds.
    virtual void ReleaseShaders() = 0;
    virtual void SetWorkingDirectory(const char* path) {}

    const KyFixedString& GetName() const { return m_kName; }

    // The material of that name, no reference added; null for a null or
    // empty name (without locking) and for an unknown one.
    static KyMaterial* GetMaterial(const KyFixedString& name);
    // Brackets a look-up and a creation into one step.
    static void LockRegistryForWrite();
    static void UnlockRegistryForWrite();
    // The registered material of that name; else the first material library
    // (in registration order) that lists the name makes it; else, unless the
    // fallback is skipped, a single-shader material of that name. Null when
    // none of them gives one.
    static KyPointer<KyMaterial> GetOrCreateMaterial(const KyFixedString& name);
    // ReleaseShaders on every registered material, bucket by bucket.
    static void UnloadShadersForAllMaterials();

    // The scene-graph library's start-up and shutdown. Creating the registry
    // also empties the program caches' folder.
    static bool CreateRegistry();
    static void DestroyRegistry();

private:
    KyFixedString m_kName;
};
