// TQCameraBGBehavior_Debug: holds the background camera still while player
// 1 flies the debug camera. It offers itself only then and does nothing
// when chosen, so no other behaviour of its mode moves the backdrop under
// the developer's eyes.
//
// Main thread only.
#pragma once

#include "game/presentation/cameras/CameraBGBehavior.h"

class TQCameraService;

class TQCameraBGBehavior_Debug : public TQCameraBGBehavior {
    TOV_DECLARE_CLASS(TQCameraBGBehavior_Debug, 0x07E1A002)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x6A1B2C32;

    static tun::IBuiltinModel* Create() { return new TQCameraBGBehavior_Debug(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    void OnLifecycleEnd(int32_t step) override;
    void DetachOwner() override;

    bool IsReady() const override { return GetCameraEntity() != nullptr; }
    bool IsAvailable() const override;
    bool IsRunning() const override { return m_enabled && IsActive(); }
    uint32_t ReadState(bool withRunning) const override { return StateOf(*this, withRunning); }

    // The service whose debug camera it watches (found at lifecycle step 2;
    // tests set it).
    void SetCameraService(TQCameraService* service) { m_cameraService = service; }

private:
    TQCameraService* m_cameraService = nullptr;  // not owned
};
