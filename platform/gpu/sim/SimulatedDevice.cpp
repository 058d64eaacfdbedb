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

bool CoversImage(const RECT& rect, const ImageLevel& image) {
    return rect.left <= 0 && rect.top <= 0 && rect.right >= static_cast<int32_t>(image.width) &&
           rect.bottom >= static_cast<int32_t>(image.height);
}

// Records kept at most: a frame's targets, with room for levels let go
// (whose records only ever fall out).
constexpr size_t kMaxUniformLevels = 64;

}  // namespace

void SimulatedDevice::MemoryWritten(ImageLevel& image) {
    if (nextRevision_ < 0x80000000u) {
        // After 2^31 writes the count starts again and no record stands.
        uniform_.clear();
        nextRevision_ = 0x80000000u;
    }
    image.revision = std::max(image.revision + 1, nextRevision_);
    nextRevision_ = image.revision + 1;
    // A new revision, counted as every level's is.
    detail::CountImageChange();
}

const SimulatedDevice::UniformLevel* SimulatedDevice::FindUniform(const ImageLevel& image) const {
    if (image.locked) return nullptr;
    for (const UniformLevel& level : uniform_)
        if (level.image == &image) return level.revision == image.revision ? &level : nullptr;
    return nullptr;
}

bool SimulatedDevice::HoldsTexel(const ImageLevel& image, const uint8_t* texel, uint32_t texelBytes) const {
    const UniformLevel* level = FindUniform(image);
    return level != nullptr && texelBytes != 0 && level->texelBytes == texelBytes &&
           std::memcmp(level->texel, texel, texelBytes) == 0;
}

void SimulatedDevice::SetUniform(const ImageLevel& image, const uint8_t* texel, uint32_t texelBytes) {
    auto found = std::find_if(uniform_.begin(), uniform_.end(),
                              [&image](const UniformLevel& level) { return level.image == &image; });
    if (texel == nullptr || texelBytes == 0 || texelBytes > sizeof(UniformLevel::texel)) {
        if (found != uniform_.end()) uniform_.erase(found);
        return;
    }
    if (found == uniform_.end()) {
        if (uniform_.size() >= kMaxUniformLevels) uniform_.erase(uniform_.begin());
        found = uniform_.insert(uniform_.end(), UniformLevel());
    }
    found->image = &image;
    found->revision = image.revision;
    found->texelBytes = texelBytes;
    std::memcpy(found->texel, texel, texelBytes);
}

HRESULT SimulatedDevice::DoClear(const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color,
                                 float z, DWORD stencil) {
    ++clearCount;
    // A level the device knows to hold the cleared texel already has no
    // byte to write (the frames clear every target each frame, and nothing
    // but clears and copies writes a target's memory here).
    if (flags & D3DCLEAR_TARGET) {
        for (const auto& target : state_.renderTargets) {
            SurfaceImpl* surface = detail::AsSurface(target.Get());
            if (!surface) continue;
            ImageLevel& image = surface->Image();
            uint8_t texel[16] = {};
            ColourTexel(surface->Desc().Format, color, texel);
            const uint32_t bytes = GetFormatLayout(surface->Desc().Format).texelBytes;
            const bool holds = HoldsTexel(image, texel, bytes);
            bool whole = false;
            for (const RECT& rect : rects) {
                const RECT inside = ClampToImage(rect, image);
                whole = whole || CoversImage(inside, image);
                if (!holds) FillRect(image, inside, texel, bytes);
            }
            MemoryWritten(image);
            SetUniform(image, holds || whole ? texel : nullptr, bytes);
        }
    }
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
        SurfaceImpl* surface = detail::AsSurface(state_.depthStencil.Get());
        ImageLevel& image = surface->Image();
        const D3DFORMAT format = surface->Desc().Format;
        const uint32_t bytes = GetFormatLayout(format).texelBytes;
        uint8_t texel[4] = {};
        bool uniform = false;
        // A format without a known layout keeps its bytes.
        if (bytes <= sizeof(texel) && EncodeDepthStencil(format, z, stencil, texel)) {
            const uint32_t keep = KeptDepthStencilBits(format, flags);
            // A clear of one part of a level of one texel leaves a level of
            // one texel, the kept bits the old texel's: every cleared texel
            // then ends as `texel` (exact), as it does when nothing is kept.
            const UniformLevel* known = FindUniform(image);
            const bool knownWord = known != nullptr && bytes == 4 && known->texelBytes == 4;
            if (keep != 0 && knownWord) {
                uint32_t value, old;
                std::memcpy(&value, texel, 4);
                std::memcpy(&old, known->texel, 4);
                value = (old & keep) | (value & ~keep);
                std::memcpy(texel, &value, 4);
            }
            const bool exact = keep == 0 || knownWord;
            const bool holds = exact && HoldsTexel(image, texel, bytes);
            bool whole = false;
            for (const RECT& rect : rects) {
                const RECT inside = ClampToImage(rect, image);
                whole = whole || CoversImage(inside, image);
                if (holds) continue;
                if (exact) {
                    FillRect(image, inside, texel, bytes);
                } else {
                    uint32_t value;
                    std::memcpy(&value, texel, 4);
                    MergeRect(image, inside, value, keep);
                }
            }
            uniform = holds || (whole && exact);
        }
        MemoryWritten(image);
        SetUniform(image, uniform ? texel : nullptr, bytes);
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
    ImageLevel& from = source.Image();
    ImageLevel& to = destination.Image();
    // A whole level onto a whole level of its format and size (the post
    // effects' copies back) is one run of bytes, rows without padding: the
    // bytes a copy row by row writes, without a texel's address worked out
    // twice a row.
    const FormatLayout layout = GetFormatLayout(from.format);
    const bool whole = sourceRect.left == 0 && sourceRect.top == 0 && destRect.left == 0 && destRect.top == 0 &&
                       static_cast<uint32_t>(sourceRect.right) == from.width &&
                       static_cast<uint32_t>(sourceRect.bottom) == from.height &&
                       static_cast<uint32_t>(destRect.right) == to.width &&
                       static_cast<uint32_t>(destRect.bottom) == to.height;
    const bool sameShape = from.format == to.format && from.width == to.width && from.height == to.height &&
                           from.depth == 1 && to.depth == 1 && from.rowPitch == to.rowPitch;
    const bool packed = !layout.compressed && from.rowPitch == from.width * layout.texelBytes &&
                        from.bytes.size() == static_cast<size_t>(from.rowPitch) * from.height &&
                        to.bytes.size() == from.bytes.size();
    if (whole && sameShape && packed) {
        // A level of one texel onto a level of that texel writes no byte.
        UniformLevel value;
        const UniformLevel* known = FindUniform(from);
        if (known != nullptr) value = *known;
        const bool holds = known != nullptr && HoldsTexel(to, value.texel, value.texelBytes);
        if (!holds && !from.bytes.empty()) std::memcpy(to.bytes.data(), from.bytes.data(), from.bytes.size());
        MemoryWritten(to);
        SetUniform(to, known != nullptr ? value.texel : nullptr, value.texelBytes);
        return D3D_OK;
    }
    if (!CopyTexels(from, sourceRect, to, destRect)) {
        return D3DERR_INVALIDCALL;
    }
    MemoryWritten(to);
    SetUniform(to, nullptr, 0);
    return D3D_OK;
}

HRESULT SimulatedDevice::DoColorFill(SurfaceImpl& surface, const RECT& rect, D3DCOLOR color) {
    uint8_t texel[16] = {};
    ColourTexel(surface.Desc().Format, color, texel);
    const uint32_t bytes = GetFormatLayout(surface.Desc().Format).texelBytes;
    FillRect(surface.Image(), rect, texel, bytes);
    MemoryWritten(surface.Image());
    SetUniform(surface.Image(), CoversImage(rect, surface.Image()) ? texel : nullptr, bytes);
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
