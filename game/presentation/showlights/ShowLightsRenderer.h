// TQShowLightsRenderer: draws the full show lights. Each light's geometry
// is prepared once (the light material, depth test without depth write and
// four colour constants an object), then every frame the light's colour
// times intensity, its world position and axis and the camera position go
// into those constants; lights too dark to see and halos facing away from
// the camera are culled. The shaders ("ShowLights", "ShowLightsVC",
// "ShowLightsHalo") read the constants by name.
//
// Entries hold their light's record index, not a pointer into the records:
// a second Init without Clear grows the record list.
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "tov/Strings/InternedString.h"
#include "game/presentation/showlights/ShowLightsSystem.h"

class KyAVObject;
class KyCamera;
class KyMaterial;

// Where the renderer finds a light's scene and the background camera.
class ITQShowLightsScene {
public:
    virtual ~ITQShowLightsScene() = default;
    // Null while the entity has no scene graph yet.
    virtual KyAVObject* GetSceneRoot(tun::EntityID light) = 0;
    // The camera of the render frame's background view ("Back"); null when
    // a step, click, view or camera is missing.
    virtual KyCamera* GetBackgroundCamera() = 0;
};

class TQShowLightsRenderer : public ITQShowLightsPresenter {
public:
    // A light whose model contains this one takes the lit material.
    static constexpr uint32_t kLitLightModel = 0x8DA34824;
    static constexpr float kDarkSum = 0.01f;
    static constexpr float kHaloCosine = 0.8f;
    static constexpr float kHaloReach = 600.0f;

    TQShowLightsRenderer();
    ~TQShowLightsRenderer() override;

    void SetScene(ITQShowLightsScene* scene) { m_scene = scene; }
    void AddLight(tun::EntityID light, uint32_t record) override;
    void Clear() override;
    void Update() override;

    struct Geometry {
        KyPointer<KyAVObject> object;  // held
        bool halo = false;
    };
    struct LightEntry {
        tun::EntityID light = 0;
        uint32_t record = 0;           // index into the system's records
        bool prepared = false;
        std::vector<Geometry> geometries;
    };
    const std::vector<LightEntry>& GetEntries() const { return m_lights; }

private:
    void PrepareLight(LightEntry& entry, TQShowLightsSystem& system);

    KyPointer<KyMaterial> m_litMaterial;
    KyPointer<KyMaterial> m_vertexColorMaterial;
    KyPointer<KyMaterial> m_haloMaterial;
    std::vector<LightEntry> m_lights;
    ITQShowLightsScene* m_scene = nullptr;
    // Looked up on every object every frame; made once with the renderer.
    KyFixedString m_lightColor;
    KyFixedString m_worldLightPos;
    KyFixedString m_worldLightDir;
    KyFixedString m_cameraPos;
    KyFixedString m_lightDevice;
    KyFixedString m_cameraHalo;
};
