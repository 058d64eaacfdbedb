// The simulating device: memory-only clears and copies, counted draws.
#include "platform/gpu/SimulatedDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/common/ProgramCode.h"

namespace gpu {

using detail::ImageLevel;
using detail::SurfaceImpl;

SimulatedAdapter TypicalSimulatedAdapter() { return detail::TypicalAdapter(); }

namespace {

HRESULT MakeSimulatedDevice(detail::Direct3DImpl* owner, const D3DDEVICE_CREATION_PARAMETERS& creation,
                            const detail::AdapterDescription& adapter, D3DPRESENT_PARAMETERS* parameters,
                            IDirect3DDevice9** device) {
    D3DCAPS9 caps = adapter.caps;
    caps.DeviceType = creation.DeviceType;
    caps.AdapterOrdinal = creation.AdapterOrdinal;
    auto* made = new SimulatedDevice(owner, creation, caps);
    const HRESULT result = made->Initialize(parameters);
    if (FAILED(result)) {
        made->Release();
        return result;
    }
    *device = made;
    return D3D_OK;
}

// Null-reference devices of every backend are simulating ones: they take
// every call (effects compile against them before a renderer exists) and
// draw nothing.
[[maybe_unused]] const bool s_nullReferenceMaker = (detail::Direct3DImpl::SetNullReferenceMaker(&MakeSimulatedDevice), true);

}  // namespace

IDirect3D9* OpenSimulatedDirect3D(std::vector<SimulatedAdapter> adapters) {
    return new detail::Direct3DImpl(std::move(adapters), &MakeSimulatedDevice);
}

bool EncodeDepthStencil(D3DFORMAT format, float depth, DWORD stencil, uint8_t* texel) {
    const double d = std::clamp(static_cast<double>(depth), 0.0, 1.0);
    uint32_t value = 0;
    switch (format) {
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
            value = static_cast<uint32_t>(std::lround(d * 65535.0));
            std::memcpy(texel, &value, 2);
            return true;
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24X4S4:
            value = (static_cast<uint32_t>(std::lround(d * 16777215.0)) << 8) | (stencil & 0xFF);
            std::memcpy(texel, &value, 4);
            return true;
        case D3DFMT_D32:
            value = static_cast<uint32_t>(std::llround(d * 4294967295.0));
            std::memcpy(texel, &value, 4);
            return true;
        case D3DFMT_D32F_LOCKABLE: {
            const float f = static_cast<float>(d);
            std::memcpy(texel, &f, 4);
            return true;
        }
        default:
            return false;
    }
}

bool DecodeDepth(D3DFORMAT format, const uint8_t* texel, float* depth) {
    uint32_t value = 0;
    switch (format) {
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
            std::memcpy(&value, texel, 2);
            *depth = static_cast<float>(value / 65535.0);
            return true;
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24X4S4:
            std::memcpy(&value, texel, 4);
            *depth = static_cast<float>((value >> 8) / 16777215.0);
            return true;
        case D3DFMT_D32:
            std::memcpy(&value, texel, 4);
            *depth = static_cast<float>(value / 4294967295.0);
            return true;
        case D3DFMT_D32F_LOCKABLE:
            std::memcpy(depth, texel, 4);
            return true;
        default:
            return false;
    }
}

namespace {

void FillRect(ImageLevel& image, const RECT& rect, const uint8_t* texel, uint32_t texelBytes) {
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            std::memcpy(image.Texel(x, y), texel, texelBytes);
        }
    }
}

void ColourTexel(D3DFORMAT format, D3DCOLOR color, uint8_t* texel) {
    const float rgba[4] = {((color >> 16) & 255) / 255.0f, ((color >> 8) & 255) / 255.0f,
                           (color & 255) / 255.0f, (color >> 24) / 255.0f};
    EncodeTexel(format, rgba, texel);
}

}  // namespace

HRESULT SimulatedDevice::DoClear(const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color,
                                 float z, DWORD stencil) {
    ++clearCount;
    if (flags & D3DCLEAR_TARGET) {
        for (const auto& target : state_.renderTargets) {
            SurfaceImpl* surface = detail::AsSurface(target.Get());
            if (!surface) continue;
            uint8_t texel[16] = {};
            ColourTexel(surface->Desc().Format, color, texel);
            const uint32_t bytes = GetFormatLayout(surface->Desc().Format).texelBytes;
            for (RECT rect : rects) {
                rect.right = std::min<int32_t>(rect.right, surface->Desc().Width);
                rect.bottom = std::min<int32_t>(rect.bottom, surface->Desc().Height);
                FillRect(surface->Image(), rect, texel, bytes);
            }
            MemoryWritten(surface->Image());
        }
    }
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
        SurfaceImpl* surface = detail::AsSurface(state_.depthStencil.Get());
        const D3DFORMAT format = surface->Desc().Format;
        const uint32_t bytes = GetFormatLayout(format).texelBytes;
        for (RECT rect : rects) {
            rect.right = std::min<int32_t>(rect.right, surface->Desc().Width);
            rect.bottom = std::min<int32_t>(rect.bottom, surface->Desc().Height);
            for (int32_t y = rect.top; y < rect.bottom; ++y) {
                for (int32_t x = rect.left; x < rect.right; ++x) {
                    uint8_t* texel = surface->Image().Texel(x, y);
                    float oldDepth = 0;
                    DecodeDepth(format, texel, &oldDepth);
                    uint32_t oldStencil = 0;
                    if (bytes == 4) {
                        std::memcpy(&oldStencil, texel, 4);
                        oldStencil &= 0xFF;
                    }
                    EncodeDepthStencil(format, flags & D3DCLEAR_ZBUFFER ? z : oldDepth,
                                       flags & D3DCLEAR_STENCIL ? stencil : oldStencil, texel);
                }
            }
        }
        MemoryWritten(surface->Image());
    }
    return D3D_OK;
}

HRESULT SimulatedDevice::DoDraw(const DrawCall& draw, const void*, UINT, const void*, D3DFORMAT) {
    ++drawCount;
    lastDraw = draw;
    return D3D_OK;
}

HRESULT SimulatedDevice::DoStretchRect(SurfaceImpl& source, const RECT& sourceRect,
                                       SurfaceImpl& destination, const RECT& destRect,
                                       D3DTEXTUREFILTERTYPE) {
    if (&source.Image() == &destination.Image()) return D3DERR_INVALIDCALL;
    if (!CopyTexels(source.Image(), sourceRect, destination.Image(), destRect)) {
        return D3DERR_INVALIDCALL;
    }
    MemoryWritten(destination.Image());
    return D3D_OK;
}

HRESULT SimulatedDevice::DoColorFill(SurfaceImpl& surface, const RECT& rect, D3DCOLOR color) {
    uint8_t texel[16] = {};
    ColourTexel(surface.Desc().Format, color, texel);
    FillRect(surface.Image(), rect, texel, GetFormatLayout(surface.Desc().Format).texelBytes);
    MemoryWritten(surface.Image());
    return D3D_OK;
}

HRESULT SimulatedDevice::DoPresent(detail::SwapChainImpl&, HWND) { return D3D_OK; }

HRESULT SimulatedDevice::DoCheckProgram(const std::vector<uint8_t>& code, bool vertex,
                                        std::unique_ptr<detail::BackendObject>*) {
    detail::ProgramInfo info;
    if (!detail::ReadProgramCode(code.data(), code.size(), &info) || info.vertex != vertex) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

SimulatedDevice* AsSimulated(IDirect3DDevice9* device) {
    return dynamic_cast<SimulatedDevice*>(device);
}

}  // namespace gpu
