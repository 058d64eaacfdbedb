// The display-ratio adjuster's device part on the Direct3D 9 renderer: its
// reset notifications, the device window's client area, the desktop's
// shape (a full-screen window covers the desktop: the whole window's
// shape), the back buffer and the intermediate surface the squeeze goes
// through. The session installs it before it makes the render frame. Main
// thread.
#pragma once

#include "game/presentation/render/DisplayRatioAdjuster.h"
#include "platform/gpu/D3D9Device.h"

class TQSessionDisplayRatioDevice : public ITQDisplayRatioDevice {
public:
    void AddResetNotification(ResetNotification notification, void* data) override;
    void RemoveResetNotification(ResetNotification notification) override;
    bool GetClientSize(uint32_t& width, uint32_t& height) override;
    float GetDesktopAspect() override;
    bool IsFullscreen() override;
    bool GetBackBufferSize(uint32_t& width, uint32_t& height) override;
    bool CreateSurface() override;
    void ReleaseSurface() override;
    bool HasSurface() override;
    bool FillSurfaceBlack() override;
    void Squeeze(const TQDisplayRatioRect& picture) override;

    // The one the session installs.
    static TQSessionDisplayRatioDevice& Get();

private:
    gpu::Ref<gpu::IDirect3DSurface9> m_spSurface;
};
