// DeviceRenderer: the recording renderer that also draws, on a device of
// the device layer (the simulating one, whose call log tests compare, or
// the GL one, whose pixels they read). Frames are scenes; a stand-in group
// 0 is the back buffer and the others 64 x 64 targets of its own; real
// groups draw into their first buffer's surface (made by a
// DeviceTextureMaker). Cameras become view and projection transforms and a
// viewport; clears clear their rectangle in the background colour.
//
// Boxes (FVBox) draw as twelve triangles with fixed-function state: the
// material property's diffuse colour and alpha, the alpha property's
// blending, the z-buffer property's test and writes, and the texturing
// property's base map when its texture lives on this device. Other render
// objects are logged and not drawn.
#pragma once

#include <cstdint>

#include "engine/testsupport/DeviceTextureMaker.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "platform/gpu/D3D9.h"

namespace kytest {

class DeviceRenderer : public RecordingRenderer {
public:
    // The device's back buffer is the default group's target.
    explicit DeviceRenderer(gpu::IDirect3DDevice9* device);
    ~DeviceRenderer() override;

    gpu::IDirect3DDevice9* GetDevice() const { return m_device.Get(); }
    // Off: the boxes reach the renderer but make no device call.
    void SetDrawing(bool draw) { m_draw = draw; }
    // The surface a group draws into (null for one it cannot use).
    gpu::IDirect3DSurface9* TargetOf(const KyRenderTargetGroup* group);

    void RenderBatch(const KyShader* shader, KyRenderObject* const* objects, uint32_t count) override;

protected:
    bool BeginFrameImpl() override;
    bool EndFrameImpl() override;
    bool DisplayFrameImpl() override;
    void ClearBufferImpl(const KyRect* rect, uint32_t clearMode) override;
    void SetCameraDataImpl(const KyPoint3& location, const KyPoint3& direction, const KyPoint3& up,
                           const KyPoint3& right, const KyFrustum& frustum, const KyRect& viewport) override;
    void SetScreenSpaceCameraDataImpl(const KyRect* viewport) override;
    bool BeginUsingRenderTargetGroupImpl(KyRenderTargetGroup* group, uint32_t clearMode) override;
    void RenderMeshImpl(KyRenderObject* renderObject) override;

private:
    void DrawBox(KyRenderObject* object);
    void SetViewport(const KyRect& viewport);

    gpu::Ref<gpu::IDirect3DDevice9> m_device;
    DeviceTextureMaker m_maker;
    gpu::Ref<gpu::IDirect3DSurface9> m_targets[kGroupCount];
    gpu::IDirect3DSurface9* m_pkTarget = nullptr;
    bool m_draw = true;
};

}  // namespace kytest
