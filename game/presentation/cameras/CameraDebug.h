// TQCameraDebug: the free camera a developer flies around while the game
// runs. The camera service spawns it and switches a player to it; scripts
// (or the headless program's fixed view) write its placement. The component
// only decides which picture it replaces: the main (or player 1) camera, or
// the camera background.
//
// Main thread only.
#pragma once

#include "game/presentation/cameras/Camera.h"

class TQCameraDebug : public ITQCameraImpl {
    TOV_DECLARE_CLASS(TQCameraDebug, 0x07011005)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x643F69BC;
    static constexpr tun::BehaviorID kToggleDebugView = 0x1CF83825;
    // The game entity's Boolean: the game films through player views.
    static constexpr tun::PropertyID kPlayerViewsProperty = 0x237130B1;
    // View modes.
    static constexpr uint32_t kSceneView = 0;
    static constexpr uint32_t kBackgroundView = 2;

    static tun::IBuiltinModel* Create() { return new TQCameraDebug(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;

    void OnLifecycleStep(int32_t step) override;
    bool InvokeBehavior(tun::BehaviorID id, tov::DataStream* arguments) override;
    void Update() override;
    void BindToRenderFrame() override;
    void UnbindFromRenderFrame() override;

    void MarkReady() { m_ready = true; }
    void ApplyViewMode();
    void OnToggleDebugView(tov::DataStream*);
    void OnIgnored(tov::DataStream*) {}
    uint32_t GetViewMode() const { return m_viewMode; }

private:
    bool m_ready = false;        // the entity set is finished; not read
    uint32_t m_viewMode = kSceneView;
};
