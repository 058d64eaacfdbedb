// KyDX9FixedLightManager: the engine's lights on the fixed-function
// pipeline. Per mesh drawn without programs it switches lighting on or off,
// sets the material colour sources from the vertex-colour property, maps
// the mesh's lights (at most 8, in their effect state's order) to Direct3D
// light indices, and sets the ambient colour from the ambient lights. It
// keeps SetLight and LightEnable calls to what changed: a light's record is
// rebuilt only when its revision moved, and the same effect state with the
// same modes changes nothing.
//
// Threads: the device thread only (inside the renderer's drawing).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "platform/gpu/D3D9.h"

class KyDX9RenderState;
class KyDynamicEffect;
class KyDynamicEffectState;
class KyTexturingProperty;
class KyVertexColorProperty;

class KyDX9FixedLightManager : public KySharedObject {
public:
    static constexpr uint32_t kMaxLights = 8;
    static constexpr uint32_t kIndexCount = 4096;
    // Lights dimmer than this are left out.
    static constexpr float kMinimumDimmer = 0.01f;

    KyDX9FixedLightManager(KyDX9RenderState* renderState, gpu::IDirect3DDevice9* device);
    ~KyDX9FixedLightManager() override;

    // Before a mesh is drawn with the fixed-function pipeline. Any of the
    // three may be null.
    void SetState(const KyDynamicEffectState* effectState, const KyTexturingProperty* texturing,
                  const KyVertexColorProperty* vertexColor);
    // A frame begins: every enabled light is switched off on the device.
    void BeginFrame();
    // The light goes away: its index is freed.
    void RemoveLight(const KyDynamicEffect* light);
    // Before a device reset: every light leaves the device and its index.
    void ReleaseForReset();
    // After a reset (and at construction): the render states it set are
    // forgotten, so the next mesh sets them again.
    void ResetState();

    // ---- What tests and the reset look at.
    uint32_t GetMappedLightCount() const { return static_cast<uint32_t>(m_kSlots.size()); }
    uint32_t GetActiveLightCount() const { return static_cast<uint32_t>(m_kActive.size()); }
    uint32_t GetUsedIndexCount() const;
    // The light's Direct3D index, -1 when it has none.
    int32_t GetLightIndex(const KyDynamicEffect* light) const;

private:
    struct Slot {
        gpu::D3DLIGHT9 light;   // what the device was given
        uint32_t revision = 0;  // of the engine light it was built from (0: never)
        uint32_t index = 0;     // the Direct3D light index
        bool usedThisPass = false;
        bool enabled = false;  // enabled on the device
        bool active = false;   // in the active list
    };

    void UpdateLights(const KyDynamicEffectState* effectState);
    // Builds the record when the light's revision moved; answers whether it did.
    static bool BuildLight(const KyDynamicEffect& light, Slot& slot);
    bool TakeIndex(uint32_t& index);
    void FreeIndex(uint32_t index);
    void SetMaterialSources(uint32_t emissive, uint32_t ambient, uint32_t diffuse);
    void DisableSlot(Slot& slot);

    KyDX9RenderState* m_pkRenderState;
    gpu::IDirect3DDevice9* m_pkDevice =
        nullptr;  // one reference, let go through the deferred release
    std::map<const KyDynamicEffect*, Slot*> m_kSlots;
    std::vector<Slot*> m_kActive;  // enabled on the device, in the order enabled
    uint64_t m_auiIndexMap[kIndexCount / 64] = {};
    uint32_t m_uiSearchPosition = 0;
    const KyDynamicEffectState* m_pkLastEffectState = nullptr;  // identity only
    bool m_bHaveLastEffectState = false;
    uint32_t m_uiLastApplyMode = 0;
    uint32_t m_uiLastSourceMode = 0;
    bool m_bLightsUsed = false;
    bool m_bLightsUsedLast = false;
};
