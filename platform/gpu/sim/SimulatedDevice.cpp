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

// The rectangle inside the surface (clears cut by the viewport and scissor
// may still reach past a smaller target).
RECT ClampToImage(RECT rect, const ImageLevel& image) {
    rect.right = std::min<int32_t>(rect.right, static_cast<int32_t>(image.width));
    rect.bottom = std::min<int32_t>(rect.bottom, static_cast<int32_t>(image.height));
    return rect;
}

// Stores a texel of one machine word `count` times from `row` on, written
// only (a copy from the row's start would read as much as it writes).
template <typename Word>
void FillWords(uint8_t* row, size_t count, const uint8_t* texel) {
    Word word;
    std::memcpy(&word, texel, sizeof word);
    for (size_t i = 0; i < count; ++i) std::memcpy(row + i * sizeof word, &word, sizeof word);
}

// Writes one packed texel over a rectangle at the memory's speed:
// a memset when every byte of the texel is the same (zero, white, a depth
// of 1), word stores for texels of 2, 4 and 8 bytes, otherwise the first row
// by doubling copies and every other row copied from it; a rectangle as wide
// as the surface is one run of bytes.
void FillRect(ImageLevel& image, const RECT& rect, const uint8_t* texel, uint32_t texelBytes) {
    if (texelBytes == 0 || rect.right <= rect.left || rect.bottom <= rect.top) return;
    size_t width = static_cast<size_t>(rect.right - rect.left);
    size_t rows = static_cast<size_t>(rect.bottom - rect.top);
    if (width == image.width && image.rowPitch == width * texelBytes) {
        width *= rows;
        rows = 1;
    }
    const size_t rowBytes = width * texelBytes;
    uint8_t* first = image.bytes.data() + static_cast<size_t>(rect.top) * image.rowPitch +
                     static_cast<size_t>(rect.left) * texelBytes;
    const bool uniform = std::all_of(texel, texel + texelBytes, [&](uint8_t b) { return b == texel[0]; });
    if (uniform) {
        for (size_t row = 0; row < rows; ++row) std::memset(first + row * image.rowPitch, texel[0], rowBytes);
        return;
    }
    switch (texelBytes) {
        case 2:
            for (size_t row = 0; row < rows; ++row) FillWords<uint16_t>(first + row * image.rowPitch, width, texel);
            return;
        case 4:
            for (size_t row = 0; row < rows; ++row) FillWords<uint32_t>(first + row * image.rowPitch, width, texel);
            return;
        case 8:
            for (size_t row = 0; row < rows; ++row) FillWords<uint64_t>(first + row * image.rowPitch, width, texel);
            return;
        default:
            break;
    }
    std::memcpy(first, texel, texelBytes);
    for (size_t done = texelBytes; done < rowBytes; done *= 2)
        std::memcpy(first + done, first, std::min(done, rowBytes - done));
    for (size_t row = 1; row < rows; ++row) std::memcpy(first + row * image.rowPitch, first, rowBytes);
}

// A clear of one part of 32-bit depth/stencil texels (the depth without
// the stencil or the stencil without the depth): the bits outside `keep`
// take `value`'s, the others stay exactly as they were.
void MergeRect(ImageLevel& image, const RECT& rect, uint32_t value, uint32_t keep) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    const size_t width = static_cast<size_t>(rect.right - rect.left);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* row = image.bytes.data() + static_cast<size_t>(y) * image.rowPitch + static_cast<size_t>(rect.left) * 4;
        for (size_t x = 0; x < width; ++x) {
            uint32_t texel;
            std::memcpy(&texel, row + x * 4, 4);
            texel = (texel & keep) | (value & ~keep);
            std::memcpy(row + x * 4, &texel, 4);
        }
    }
}

void ColourTexel(D3DFORMAT format, D3DCOLOR color, uint8_t* texel) {
    const float rgba[4] = {((color >> 16) & 255) / 255.0f, ((color >> 8) & 255) / 255.0f,
                           (color & 255) / 255.0f, (color >> 24) / 255.0f};
    EncodeTexel(format, rgba, texel);
}

// The bits of a depth/stencil texel a clear with `flags` leaves alone: the
// 24-bit depth formats keep their low byte (stencil, or the unused bits)
// unless the stencil is cleared, and their depth unless the depth is.
// Formats of one part are written whole by a depth clear (a stencil clear
// of them is refused before it gets here).
uint32_t KeptDepthStencilBits(D3DFORMAT format, DWORD flags) {
    switch (format) {
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24X4S4:
            return (flags & D3DCLEAR_ZBUFFER ? 0u : 0xFFFFFF00u) | (flags & D3DCLEAR_STENCIL ? 0u : 0xFFu);
        default:
            return 0;
    }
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
            for (const RECT& rect : rects) FillRect(surface->Image(), ClampToImage(rect, surface->Image()), texel, bytes);
            MemoryWritten(surface->Image());
        }
    }
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
        SurfaceImpl* surface = detail::AsSurface(state_.depthStencil.Get());
        const D3DFORMAT format = surface->Desc().Format;
        const uint32_t bytes = GetFormatLayout(format).texelBytes;
        uint8_t texel[4] = {};
        // A format without a known layout keeps its bytes.
        if (bytes <= sizeof(texel) && EncodeDepthStencil(format, z, stencil, texel)) {
            const uint32_t keep = KeptDepthStencilBits(format, flags);
            for (const RECT& rect : rects) {
                const RECT inside = ClampToImage(rect, surface->Image());
                if (keep == 0) {
                    FillRect(surface->Image(), inside, texel, bytes);
                } else {
                    uint32_t value;
                    std::memcpy(&value, texel, 4);
                    MergeRect(surface->Image(), inside, value, keep);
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
