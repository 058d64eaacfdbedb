// KyShadowManager: the one process-wide owner of what shadows share beyond
// one light: the techniques (by active slot and known id), the pools of
// shadow maps with their texture-memory budget, the click generators and
// the active one, the registered and the active shadow generators, and the
// objects the creator hooks make (the shadow visitor, the click validator,
// the culling process of shadow views). It exists between Initialize and
// Shutdown (the render service calls both); every caller copes with its
// absence.
//
// Maps are pooled: a click generator first asks for an unassigned map of
// the closest size and matching format, and creates one only when none
// fits; creation beyond the budget first reclaims unassigned cube maps, then
// unassigned two-dimensional maps.
//
// Main thread, except that the lock keeps generator registration and the
// per-frame click generation apart.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyPointerList.h"
#include "engine/main/containers/KyTArray.h"
#include "engine/main/containers/KyTCountedList.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/render/frame/KyRenderClick.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/render/processors/KyRenderListProcessor.h"
#include "engine/main/shadows/KyShadowClickGenerator.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "tov/Threads/CriticalSection.h"

class Ky2DBuffer;
class KyDepthStencilBuffer;
class KyMaterial;
class KyPixelFormat;
class KyShadowCubeMap;
class KyShadowMap;
class KyShadowVisitor;

class KyShadowManager {
public:
    static constexpr uint32_t kActiveTechniqueSlots = 4;
    static constexpr uint32_t kKnownTechniqueIDs = 16;
    // A requested side of this or more becomes this.
    static constexpr uint32_t kMaxShadowMapSide = 2048;
    static constexpr uint32_t kDefaultMaxActiveGenerators = 8;
    static constexpr uint32_t kDefaultMaxTextureMemory = 64u << 20;
    // Diagnostics are cut to this many characters with the terminator.
    static constexpr uint32_t kDiagnosticCapacity = 260;

    using GeneratorList = KyTCountedList<KyShadowGenerator>;
    using MapList = KyPointerList<KyShadowMap*>;
    using CubeMapList = KyPointerList<KyShadowCubeMap*>;

    // ---- Life. Initialize makes the manager (false when it exists or
    // cannot be made), the standard techniques and the loader of generator
    // records; Shutdown undoes it.
    static bool Initialize();
    static void Shutdown();
    // Null outside Initialize .. Shutdown.
    static KyShadowManager* Get();

    // ---- Creator hooks, installable before or after Initialize; with a
    // manager that holds an object of that kind, a new one replaces it at
    // once (clicks made before keep the validator they were given).
    using ShadowVisitorCreator = KyShadowVisitor* (*)();
    using ClickValidatorCreator = KyRenderClickValidator* (*)();
    using CullingProcessCreator = KyCullingProcess* (*)();
    static void SetShadowVisitorCreator(ShadowVisitorCreator creator);
    static void SetClickValidatorCreator(ClickValidatorCreator creator);
    static void SetCullingProcessCreator(CullingProcessCreator creator);

    // Where diagnostics go; null: the engine log. Any thread that may issue
    // one must see the same sink (set it before shadows run).
    using DiagnosticSink = void (*)(const char* text);
    static void SetDiagnosticSink(DiagnosticSink sink);

    // The camera shadows are fitted to and levels of detail chosen with.
    void SetSceneCamera(KyCamera* camera);
    KyCamera* GetSceneCamera() const { return m_spSceneCamera; }

    // ---- Techniques. The caller passes a slot below 4 and an id below 16;
    // a taken slot or id refuses the technique with a diagnostic and changes
    // nothing.
    bool RegisterTechnique(KyShadowTechnique* technique, uint16_t activeSlot, uint16_t knownID);
    KyShadowTechnique* GetActiveTechnique(uint16_t slot) const;
    // The first slot (or id) whose technique has that name, else null.
    KyShadowTechnique* GetActiveTechnique(const KyFixedString& name) const;
    KyShadowTechnique* GetKnownTechnique(const KyFixedString& name) const;
    KyShadowTechnique* GetKnownTechniqueAt(uint16_t id) const;
    // The active technique of that name, else the known technique of id 0.
    KyShadowTechnique* FindTechnique(const char* name) const;

    // ---- Click generators, by name.
    // False when one of that name is registered.
    bool AddClickGenerator(KyShadowClickGenerator* generator);
    // Unknown names change nothing (false). Otherwise every generator hands
    // its maps back, the two-dimensional maps go, the new click generator
    // prepares every generator and their node lists count as changed.
    bool SetActiveClickGenerator(const char* name);
    KyShadowClickGenerator* GetClickGenerator(const char* name) const;
    KyShadowClickGenerator* GetActiveShadowClickGenerator() const;

    // ---- Shadow generators.
    // Attaches it to its light and lists it; an ACTIVE one joins the active
    // list while that holds fewer than the maximum and its light is on,
    // otherwise it is deactivated. False for null or without a light.
    bool AddShadowGenerator(KyShadowGenerator* generator);
    bool RegisterShadowGenerator(KyShadowGenerator* generator) { return AddShadowGenerator(generator); }
    // Hands its maps back, takes it off both lists, detaches it from its
    // light (which returns to its plain form) and from the click generators.
    void DeleteShadowGenerator(KyShadowGenerator* generator);
    bool UnregisterShadowGenerator(KyShadowGenerator* generator) {
        DeleteShadowGenerator(generator);
        return true;
    }
    // Activation fails while the active list is full (even for a listed
    // generator); deactivation always succeeds.
    bool ActivateShadowGenerator(KyShadowGenerator* generator, bool active);
    // The active click generator orders the active list.
    void ReorganizeActiveGenerators();
    // The visitor empties the list and fills it with the generator's
    // casters; without a visitor the list stays as it was.
    void GetShadowCasters(KyShadowGenerator* generator, KyPointerList<KyAVObject*>& casters);
    const GeneratorList& GetShadowGenerators() const { return m_kGenerators; }
    const GeneratorList& GetActiveShadowGenerators() const { return m_kActiveGenerators; }
    GeneratorList& GetActiveShadowGenerators() { return m_kActiveGenerators; }
    uint32_t GetGeneratorCount() const { return m_kGenerators.GetCount(); }
    KyShadowGenerator* GetGeneratorAt(uint32_t index) const { return m_kGenerators.GetAt(index); }
    uint32_t GetMaxActiveGenerators() const { return m_uiMaxActiveGenerators; }

    // Unchanged states are ignored, and enabling while shadows are not
    // supported; otherwise every generator follows (SetActive with refresh,
    // keepMaps) and its receivers update their materials.
    void SetShadowsEnabled(bool enabled, bool keepMaps);
    bool GetShadowsEnabled() const { return m_bShadowsEnabled; }
    bool GetShadowsSupported() const { return m_bShadowsSupported; }
    // From the renderer's device: shadows need vertex and pixel shader major
    // versions of 2 or more; otherwise they are switched off (false).
    bool CheckShaderSupport(uint32_t vertexMajor, uint32_t vertexMinor, uint32_t unused0, uint32_t unused1,
                            uint32_t pixelMajor, uint32_t pixelMinor);
    // After the renderer re-made its device: every ACTIVE generator's maps
    // render again.
    void MarkActiveShadowMapsDirty();

    // ---- Per frame: emptied, then (with shadows enabled) filled by the
    // active click generator under the lock.
    KyRenderClickList& CollectShadowRenderClicks();
    void AddRenderClick(KyRenderClick* click);
    KyRenderClickList& GetRenderClicks() { return m_kRenderClicks; }

    // ---- Shadow maps. Sides are clamped to 2048; a side of 0 is refused.
    // Null past the budget after one reclaim, or when the renderer cannot
    // make the texture. A new map is unassigned.
    KyShadowMap* CreateShadowMap(uint32_t width, uint32_t height, const KyTexture::FormatRequest& format,
                                 const KyPixelFormat* depthStencilFormat, uint32_t clampMode, uint32_t filterMode);
    KyShadowCubeMap* CreateShadowCubeMap(uint32_t size, const KyTexture::FormatRequest& format,
                                         const KyPixelFormat* depthStencilFormat, uint32_t clampMode,
                                         uint32_t filterMode);
    // The unassigned map of that format whose texel count is closest (the
    // first of equals), or only an exact one; the list entry (to hand to
    // AssignShadowMap) and the map, both null when none.
    MapList::Node* FindUnassignedShadowMap(uint32_t width, uint32_t height, const KyTexture::FormatRequest& format,
                                           KyShadowMap*& map, bool exactOnly);
    CubeMapList::Node* FindUnassignedShadowCubeMap(uint32_t size, const KyTexture::FormatRequest& format,
                                                   KyShadowCubeMap*& map, bool exactOnly);
    // A generator takes the map: off the unassigned list (by the entry when
    // given). False when it was not there.
    bool TakeUnassignedShadowMap(KyShadowMap* map, MapList::Node* entry);
    bool TakeUnassignedShadowCubeMap(KyShadowCubeMap* map, CubeMapList::Node* entry);
    void ReturnShadowMap(KyShadowMap* map) { DestroyShadowMap(map); }
    void ReturnShadowCubeMap(KyShadowCubeMap* map) { DestroyShadowCubeMap(map); }
    void DestroyShadowMap(KyShadowMap* map);
    void DestroyShadowCubeMap(KyShadowCubeMap* map);
    void DestroyAllShadowMaps();
    void DestroyAllShadowCubeMaps();
    // A depth/stencil buffer another map's target holds when it suits the
    // buffer and format; else the renderer's default (no format asked) or a
    // new one of the buffer's size.
    KyDepthStencilBuffer* FindDepthStencilBuffer(Ky2DBuffer* buffer, const KyPixelFormat* format);
    const MapList& GetShadowMaps() const { return m_kMaps; }
    const MapList& GetUnassignedShadowMaps() const { return m_kUnassignedMaps; }
    const CubeMapList& GetShadowCubeMaps() const { return m_kCubeMaps; }
    const CubeMapList& GetUnassignedShadowCubeMaps() const { return m_kUnassignedCubeMaps; }

    // ---- Texture memory.
    // Bytes of a map of that size and format (faces 6 for a cube map).
    static uint32_t ComputeTextureMemory(uint32_t width, uint32_t height, uint32_t faces,
                                         const KyTexture::FormatRequest& format);
    uint32_t GetTextureMemoryInUse() const { return m_uiTextureMemory; }
    uint32_t GetMaxTextureMemory() const { return m_uiMaxTextureMemory; }
    void SetMaxTextureMemory(uint32_t bytes) { m_uiMaxTextureMemory = bytes; }
    // Frees unassigned cube maps, then unassigned maps, then (when allowed)
    // deactivates active generators, until memory in use is within the
    // budget and has dropped by `needed` since the call began.
    using ReclaimFunction = void (*)(uint32_t needed, GeneratorList& active, MapList& unassignedMaps,
                                     CubeMapList& unassignedCubeMaps, bool allowDeactivation);
    static void ReclaimShadowMapMemory(uint32_t needed, GeneratorList& active, MapList& unassignedMaps,
                                       CubeMapList& unassignedCubeMaps, bool allowDeactivation);

    // The processor the clicks of a light kind draw their casters through:
    // a shadow sort processor on that kind's write material.
    KyRenderListProcessor* GetSortProcessor(uint32_t lightKind) const {
        return lightKind < KyShadowTechnique::kLightKinds ? m_aspSortProcessors[lightKind].Get() : nullptr;
    }
    // The write material of a light kind (a registered one of its name, else
    // the manager's own); null only when memory ran out.
    KyMaterial* GetShadowWriteMaterial(uint32_t lightKind) const {
        return lightKind < KyShadowTechnique::kLightKinds ? m_apkWriteMaterials[lightKind] : nullptr;
    }

    // ---- What the creator hooks made (not for keeping).
    KyShadowVisitor* GetShadowVisitor() const { return m_pkVisitor; }
    KyRenderClickValidator* GetClickValidator() const { return m_spValidator; }
    KyCullingProcess* GetCullingProcess() const { return m_spCullingProcess; }

    TOV_DECLARE_ALLOCATION
    // Through Initialize and Shutdown only.
    KyShadowManager();
    ~KyShadowManager();
    KyShadowManager(const KyShadowManager&) = delete;
    KyShadowManager& operator=(const KyShadowManager&) = delete;

private:
    void Diagnose(const char* format, ...) const;
    // Within the budget for `bytes` more, after one reclaim when needed.
    bool MakeRoomFor(uint32_t bytes);

    KyPointer<KyShadowTechnique> m_aspActive[kActiveTechniqueSlots];
    KyPointer<KyShadowTechnique> m_aspKnown[kKnownTechniqueIDs];
    MapList m_kMaps;               // owns every two-dimensional map
    MapList m_kUnassignedMaps;     // those no generator holds
    CubeMapList m_kCubeMaps;       // owns every cube map
    CubeMapList m_kUnassignedCubeMaps;
    KyTArray<KyPointer<KyShadowClickGenerator>> m_kClickGenerators{0, 2};
    int32_t m_iActiveClickGenerator = -1;
    uint32_t m_uiTextureMemory = 0;
    ReclaimFunction m_pfnReclaim = &ReclaimShadowMapMemory;
    uint32_t m_uiMaxActiveGenerators = kDefaultMaxActiveGenerators;
    uint32_t m_uiMaxTextureMemory = kDefaultMaxTextureMemory;
    KyPointer<KyCamera> m_spSceneCamera;
    KyPointer<KyCullingProcess> m_spCullingProcess;
    KyPointer<KyRenderClickValidator> m_spValidator;
    KyPointer<KyRenderListProcessor> m_aspSortProcessors[KyShadowTechnique::kLightKinds];
    KyMaterial* m_apkWriteMaterials[KyShadowTechnique::kLightKinds] = {};  // the processors hold them
    // The write materials this manager made (none where one was registered).
    KyPointer<KyMaterial> m_aspOwnWriteMaterials[KyShadowTechnique::kLightKinds];
    GeneratorList m_kGenerators;        // guarded by m_kLock
    GeneratorList m_kActiveGenerators;  // guarded by m_kLock
    KyRenderClickList m_kRenderClicks;
    mutable tov::CriticalSection m_kLock;
    KyShadowVisitor* m_pkVisitor = nullptr;  // owned
    bool m_bShadowsEnabled = true;
    bool m_bShadowsSupported = false;
    bool m_bMemoryWarningIssued = false;
};
