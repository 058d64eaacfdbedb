// The simulating device, for tests of the renderer: adapters, modes, caps
// and format answers come from the test; every resource owns its memory (a
// lock gives real bytes, a cleared or copied render target reads back);
// calls can be logged, failed on purpose, and the device lost and reset on a
// script. It draws nothing: draws are counted and described.
//
//   gpu::SimulatedAdapter adapter = gpu::TypicalSimulatedAdapter();
//   adapter.caps.NumSimultaneousRTs = 2;
//   gpu::Ref<gpu::IDirect3D9> d3d = gpu::Ref<gpu::IDirect3D9>::Adopt(
//       gpu::OpenSimulatedDirect3D({adapter}));
//   ... CreateDevice ...
//   gpu::SimulatedDevice* sim = gpu::AsSimulated(device.Get());
//   sim->SetCallLogging(true);
//   sim->InjectFailure("CreateTexture", gpu::D3DERR_OUTOFVIDEOMEMORY);
//   sim->SetCooperativeLevel(gpu::D3DERR_DEVICELOST);
#pragma once

#include <vector>

#include "platform/gpu/D3D9.h"
#include "platform/gpu/common/DeviceBase.h"
#include "platform/gpu/common/Direct3DImpl.h"

namespace gpu {

using SimulatedAdapter = detail::AdapterDescription;
using detail::CallRecord;
using detail::DrawCall;

// One HAL adapter of a shader-model-3 card: the five display formats,
// the usual texture, target and depth formats, no multisampling.
SimulatedAdapter TypicalSimulatedAdapter();

IDirect3D9* OpenSimulatedDirect3D(std::vector<SimulatedAdapter> adapters);

class SimulatedDevice final : public detail::DeviceBase {
public:
    using DeviceBase::DeviceBase;
    // Draws made (while not lost), and the last one.
    uint32_t drawCount = 0;
    DrawCall lastDraw;
    uint32_t clearCount = 0;

protected:
    // Revisions the device hands out are its own and only grow (from 2^31,
    // above any count of a level's unlocks), so a level's revision is never
    // again one it had before a write.
    void MemoryWritten(detail::ImageLevel& image) override;
    HRESULT DoClear(const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color, float z,
                    DWORD stencil) override;
    HRESULT DoDraw(const DrawCall& draw, const void* userVertices, UINT userStride,
                   const void* userIndices, D3DFORMAT userIndexFormat) override;
    HRESULT DoStretchRect(detail::SurfaceImpl& source, const RECT& sourceRect,
                          detail::SurfaceImpl& destination, const RECT& destRect,
                          D3DTEXTUREFILTERTYPE filter) override;
    HRESULT DoColorFill(detail::SurfaceImpl& surface, const RECT& rect, D3DCOLOR color) override;
    HRESULT DoPresent(detail::SwapChainImpl& chain, HWND overrideWindow) override;
    HRESULT DoCheckProgram(const std::vector<uint8_t>& code, bool vertex,
                           std::unique_ptr<detail::BackendObject>* backend) override;

private:
    // What the device knows of a level: every texel of it holds `texel`
    // while its revision is still `revision` (the device wrote it so; any
    // write since, a lock's included, moves the revision). A clear to the
    // value a level holds, or a copy of a level of one value onto a level
    // of that value, then has no byte to write; it still counts as a write.
    struct UniformLevel {
        const detail::ImageLevel* image = nullptr;
        uint32_t revision = 0;
        uint32_t texelBytes = 0;
        uint8_t texel[16] = {};
    };
    // The record of a level while it stands (not locked, no write since),
    // else null.
    const UniformLevel* FindUniform(const detail::ImageLevel& image) const;
    bool HoldsTexel(const detail::ImageLevel& image, const uint8_t* texel, uint32_t texelBytes) const;
    // After the write's MemoryWritten: the level holds `texel` everywhere
    // (null: nothing is known of it any more).
    void SetUniform(const detail::ImageLevel& image, const uint8_t* texel, uint32_t texelBytes);

    std::vector<UniformLevel> uniform_;
    uint32_t nextRevision_ = 0x80000000u;
};

// The simulating device behind an interface pointer, or null.
SimulatedDevice* AsSimulated(IDirect3DDevice9* device);

// Writes a depth/stencil texel (clears of depth surfaces); false for
// formats without a known layout.
bool EncodeDepthStencil(D3DFORMAT format, float depth, DWORD stencil, uint8_t* texel);
// Reads the depth of a texel as a value in [0, 1].
bool DecodeDepth(D3DFORMAT format, const uint8_t* texel, float* depth);

}  // namespace gpu
