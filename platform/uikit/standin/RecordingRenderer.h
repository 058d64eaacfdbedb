// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The recording half of the stand-in kit renderer: it records every call
// and, once it has the host's device, changes the device states a kit
// renderer changes when it draws, so that the host's state protection is
// held by tests. KitRenderer (KitRenderer.h) draws on top of it.
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/Kit.h"

namespace uikit::standin {

class RecordingRenderer : public D3D9Renderer {
public:
    bool SetDependentVideoMode(gpu::IDirect3DDevice9* device, const gpu::D3DPRESENT_PARAMETERS* presentation,
                               uint32_t flags, void* window) override;
    bool ResetVideoMode() override;
    void SetDisplayRenderTarget(gpu::IDirect3DSurface9* target, gpu::IDirect3DSurface9* depthStencil) override;
    void SetDisplaySize(uint32_t width, uint32_t height) override;
    void BeginDisplay() override;
    void EndDisplay() override;
    void DrawMovie(const char* name, uint32_t frame, const Viewport& viewport) override;
    void DrawPrePass(const char* name) override;

    const std::vector<std::string>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    bool HasVideoMode() const { return m_device != nullptr; }

protected:
    gpu::IDirect3DDevice9* Device() const { return m_device; }

private:
    gpu::IDirect3DDevice9* m_device = nullptr;  // the host's; not counted
    std::vector<std::string> m_calls;
};

// The recording renderer behind a kit renderer, or null when it is another.
RecordingRenderer* AsRecording(D3D9Renderer* renderer);

}  // namespace uikit::standin
