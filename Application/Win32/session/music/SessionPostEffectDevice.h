// The post-effect targets' device part on the Direct3D 9 renderer: its
// reset notifications, multisampled render-target surfaces for the scene
// and depth targets, and the depth pass's less-or-equal test. The session
// installs it before it makes the render frame. Main thread.
#pragma once

#include "game/presentation/render/PostEffectTargets.h"

class TQSessionPostEffectDevice : public ITQPostEffectDevice {
public:
    void AddResetNotification(ResetNotification notification, void* data) override;
    void RemoveResetNotification(ResetNotification notification) override;
    KyPointer<Ky2DBuffer> CreateMultisampledBuffer(KyTexture* texture, uint32_t multisample) override;
    void SetDepthLessEqual() override;

    // The one the session installs.
    static TQSessionPostEffectDevice& Get();
};
