// KyShadowManager: the one process-wide shadow manager, as the scene graph
// and the render framework use it. None exists unless the shadow system
// makes one (Create); every caller copes with its absence. It keeps the
// shadow generators of lights, the visitor that lists a light's casters and
// receivers, the validator of shadow clicks, the culling process of shadow
// views, the camera that shadow passes choose levels of detail with, and
// its active techniques by slot and id. Main thread.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/frame/KyRenderClick.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/shadows/KyShadowClickGenerator.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowTechnique.h"

class KyShadowVisitor;

class KyShadowManager {
public:
    static constexpr uint32_t kMaxActiveTechniques = 16;

    // Makes the manager (once), with a culling process from the creator
    // when one is installed; Destroy releases it and its generators.
    static KyShadowManager* Create();
    // How the manager makes its culling process (the mesh library installs
    // its own); null makes none.
    using CullingProcessCreator = KyCullingProcess* (*)();
    static void SetCullingProcessCreator(CullingProcessCreator creator);
    static void Destroy();
    // Null when shadows are not set up.
    static KyShadowManager* Get();

    // Registers a generator and attaches it to its light; false when it is
    // null or has no light.
    bool AddShadowGenerator(KyShadowGenerator* generator);
    // Removes and releases a generator: its light returns to its plain form
    // and loses it, and no click generator keeps anything of it.
    void DeleteShadowGenerator(KyShadowGenerator* generator);
    uint32_t GetGeneratorCount() const { return m_kGenerators.GetEffectiveSize(); }
    // The generator slots, some of them empty (null), for walks over all.
    uint32_t GetGeneratorSlotCount() const { return m_kGenerators.GetSize(); }
    KyShadowGenerator* GetGeneratorAt(uint32_t slot) const {
        return slot < m_kGenerators.GetSize() ? m_kGenerators.GetAt(slot).Get() : nullptr;
    }

    // ---- Click generators, by name.
    bool AddShadowClickGenerator(KyShadowClickGenerator* generator);
    // False when none of that name is registered (the active one stays).
    bool SetActiveShadowClickGenerator(const char* name);
    KyShadowClickGenerator* GetActiveShadowClickGenerator() const { return m_spActiveClickGenerator; }
    // This frame's shadow clicks: emptied, then filled by the active click
    // generator.
    KyRenderClickList& GenerateRenderClicks();

    // Stores the technique under both numbers when neither is taken, and
    // tells it its slot; false otherwise.
    bool RegisterTechnique(KyShadowTechnique* technique, uint16_t activeSlot, uint16_t knownID);
    KyShadowTechnique* GetActiveTechnique(uint16_t slot) const;
    // The active technique of that name, else the known technique of id 0
    // (the default), else null.
    KyShadowTechnique* FindTechnique(const char* name) const;

    // Not owned: the shadow system keeps the visitor.
    KyShadowVisitor* GetShadowVisitor() const { return m_pkVisitor; }
    KyCullingProcess* GetCullingProcess() const { return m_spCullingProcess; }
    void SetCullingProcess(KyCullingProcess* process) { m_spCullingProcess = process; }
    KyCamera* GetLODCamera() const { return m_spLODCamera; }
    void SetLODCamera(KyCamera* camera) { m_spLODCamera = camera; }

    TOV_DECLARE_ALLOCATION
    // Through Create and Destroy only.
    KyShadowManager() = default;
    ~KyShadowManager() = default;
    KyShadowManager(const KyShadowManager&) = delete;
    KyShadowManager& operator=(const KyShadowManager&) = delete;

private:

    KyTArray<KyPointer<KyShadowGenerator>> m_kGenerators{0, 8};
    KyPointer<KyShadowTechnique> m_aspActive[kMaxActiveTechniques];
    KyTArray<KyPointer<KyShadowTechnique>> m_kKnown{0, 8};
    KyShadowVisitor* m_pkVisitor = nullptr;
    KyPointer<KyRenderClickValidator> m_spValidator;
    KyPointer<KyCullingProcess> m_spCullingProcess;
    KyPointer<KyCamera> m_spLODCamera;
    KyTArray<KyPointer<KyShadowClickGenerator>> m_kClickGenerators{0, 2};
    KyPointer<KyShadowClickGenerator> m_spActiveClickGenerator;
    KyRenderClickList m_kRenderClicks;
};
