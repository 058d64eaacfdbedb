// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The recording kit renderer.
#include "platform/uikit/standin/RecordingRenderer.h"

#include <cstdio>

#include "platform/gpu/D3D9Device.h"

namespace uikit::standin {

// Logs renderer calls as text lines in call order, with arguments spelled out so that they can be
// compared as strings. SetDependentVideoMode stores the device that BeginDisplay later changes
// states on, and ResetVideoMode forgets it. Between those two, BeginDisplay touches the device;
// otherwise it only logs.
bool RecordingRenderer::SetDependentVideoMode(gpu::IDirect3DDevice9* device,
                                              const gpu::D3DPRESENT_PARAMETERS* presentation, uint32_t flags,
                                              void* window) {
    m_calls.push_back("SetDependentVideoMode(" + std::to_string(flags) + ")");
    // The call is logged even when refused, and a refusal leaves any earlier device in place.
    if (device == nullptr || presentation == nullptr) return false;
    m_device = device;
    return true;
}

bool RecordingRenderer::ResetVideoMode() {
    m_calls.push_back("ResetVideoMode");
    // The pointer is only dropped, with no Release, because no reference was taken when it was
    // stored.
    m_device = nullptr;
    return true;
}

void RecordingRenderer::SetDisplayRenderTarget(gpu::IDirect3DSurface9* target, gpu::IDirect3DSurface9* depthStencil) {
    m_calls.push_back(std::string("SetDisplayRenderTarget(") + (target != nullptr ? "target" : "null") + ", " +
                      (depthStencil != nullptr ? "depth" : "null") + ")");
}

void RecordingRenderer::SetDisplaySize(uint32_t width, uint32_t height) {
    m_calls.push_back("SetDisplaySize(" + std::to_string(width) + ", " + std::to_string(height) + ")");
}

void RecordingRenderer::BeginDisplay() {
    m_calls.push_back("BeginDisplay");
    // Without a video mode the call stays in the log but no state changes.
    if (m_device == nullptr) return;
    // What a kit renderer sets for its 2D drawing.
    m_device->SetRenderState(gpu::D3DRS_ZENABLE, 0);
    m_device->SetRenderState(gpu::D3DRS_CULLMODE, gpu::D3DCULL_NONE);
    m_device->SetRenderState(gpu::D3DRS_ALPHABLENDENABLE, 1);
}

void RecordingRenderer::EndDisplay() { m_calls.push_back("EndDisplay"); }

void RecordingRenderer::DrawMovie(const char* name, uint32_t frame, const Viewport& viewport) {
    char line[256];
    // snprintf cuts a long name to fit the 256 bytes and still ends the string, so such a line may
    // lose its frame and size.
    std::snprintf(line, sizeof(line), "DrawMovie(%s, frame %u, %dx%d)", name, frame, viewport.width,
                  viewport.height);
    m_calls.push_back(line);
}

void RecordingRenderer::DrawPrePass(const char* name) { m_calls.push_back(std::string("DrawPrePass(") + name + ")"); }

RecordingRenderer* AsRecording(D3D9Renderer* renderer) { return dynamic_cast<RecordingRenderer*>(renderer); }

}  // namespace uikit::standin
