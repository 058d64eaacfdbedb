// Textures and buffers of a recording renderer on a device.
#include "engine/testsupport/DeviceTextureMaker.h"

#include <algorithm>
#include <cstring>

namespace kytest {

using namespace gpu;

namespace {

// Copies one level into locked rows: whole block rows for DXT.
void CopyLevel(const KyPixelData& texels, uint32_t level, uint32_t face, const D3DLOCKED_RECT& locked) {
    const KyPixelFormat& format = texels.GetPixelFormat();
    const uint32_t width = texels.GetWidth(level), height = texels.GetHeight(level);
    // Four bytes per texel holds because MakeTexture has already turned away uncompressed formats
    // other than 32-bit BGRA.
    uint32_t rowBytes = width * 4, rows = height;
    if (format.IsCompressed()) {
        // DXT stores 4 x 4 blocks, rounded up: a level 10 texels wide has 3 blocks in a row, 24
        // bytes for DXT1 and 48 otherwise, and a 1 x 1 level still fills one block.
        rowBytes = (width + 3) / 4 * (format.m_kind == KyPixelFormat::KIND_DXT1 ? 8 : 16);
        rows = (height + 3) / 4;
    }
    const uint8_t* in = texels.GetPixels(level, face);
    auto* out = static_cast<uint8_t*>(locked.pBits);
    // Goes row by row because the device's Pitch may be larger than the packed source row.
    for (uint32_t row = 0; row < rows; ++row)
        std::memcpy(out + size_t{row} * locked.Pitch, in + size_t{row} * rowBytes, rowBytes);
}

}  // namespace

D3DFORMAT DeviceTextureMaker::DeviceFormat(const KyPixelFormat& format) {
    // Direct3D names channels from the high byte of a little-endian word, so A8R8G8B8 lies in
    // memory as B, G, R, A. This format must match as a whole, while the DXT formats are
    // recognised by kind alone.
    if (format == KyPixelFormat::FMT_B8G8R8A8) return D3DFMT_A8R8G8B8;
    if (format.m_kind == KyPixelFormat::KIND_DXT1) return D3DFMT_DXT1;
    if (format.m_kind == KyPixelFormat::KIND_DXT3) return D3DFMT_DXT3;
    if (format.m_kind == KyPixelFormat::KIND_DXT5) return D3DFMT_DXT5;
    return D3DFMT_UNKNOWN;
}

KyTextureRendererData* DeviceTextureMaker::MakeTexture(KyTexture*, KyPixelData& texels, bool cube) {
    const D3DFORMAT format = DeviceFormat(texels.GetPixelFormat());
    const UINT levels = texels.GetNumMipmapLevels();
    // Direct3D takes a level count of 0 as a request for the full mip chain, which the loops below
    // would leave unfilled, so it is refused here.
    if (format == D3DFMT_UNKNOWN || levels == 0) return nullptr;
    if (cube) {
        Ref<IDirect3DCubeTexture9> texture;
        // The managed pool allows the plain LockRect calls below. A cube has a single edge length,
        // so the height is not passed.
        if (FAILED(m_device->CreateCubeTexture(texels.GetWidth(0), levels, 0, format, D3DPOOL_MANAGED, texture.Out())))
            return nullptr;
        for (uint32_t face = 0; face < texels.GetFaces(); ++face) {
            for (UINT level = 0; level < levels; ++level) {
                D3DLOCKED_RECT locked;
                const auto side = static_cast<D3DCUBEMAP_FACES>(face);
                if (FAILED(texture->LockRect(side, level, &locked, nullptr, 0))) return nullptr;
                CopyLevel(texels, level, face, locked);
                texture->UnlockRect(side, level);
            }
        }
        return new DeviceTextureData(texture.Get());
    }
    Ref<IDirect3DTexture9> texture;
    if (FAILED(m_device->CreateTexture(texels.GetWidth(0), texels.GetHeight(0), levels, 0, format, D3DPOOL_MANAGED,
                                       texture.Out())))
        return nullptr;
    for (UINT level = 0; level < levels; ++level) {
        D3DLOCKED_RECT locked;
        if (FAILED(texture->LockRect(level, &locked, nullptr, 0))) return nullptr;
        CopyLevel(texels, level, 0, locked);
        texture->UnlockRect(level);
    }
    return new DeviceTextureData(texture.Get());
}

KyTextureRendererData* DeviceTextureMaker::MakeRenderedTexture(KyTexture*, uint32_t width, uint32_t height,
                                                               const KyPixelFormat* format, uint32_t multisample,
                                                               Ky2DBuffer* const* buffers, uint32_t faces) {
    const D3DFORMAT deviceFormat = DeviceFormat(*format);
    if (deviceFormat == D3DFMT_UNKNOWN) return nullptr;
    Ref<IDirect3DSurface9> surfaces[6];
    Ref<IDirect3DBaseTexture9> base;
    // Any count but 6 takes the 2D branch, which fills surfaces[0] alone, so faces must be 1
    // there. Render targets have to live in the default pool.
    if (faces == 6) {
        Ref<IDirect3DCubeTexture9> cube;
        if (FAILED(m_device->CreateCubeTexture(width, 1, D3DUSAGE_RENDERTARGET, deviceFormat, D3DPOOL_DEFAULT,
                                               cube.Out())))
            return nullptr;
        for (uint32_t f = 0; f < 6; ++f)
            if (FAILED(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(f), 0, surfaces[f].Out()))) return nullptr;
        base = Ref<IDirect3DBaseTexture9>::Share(cube.Get());
    } else {
        Ref<IDirect3DTexture9> texture;
        if (FAILED(m_device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, deviceFormat, D3DPOOL_DEFAULT,
                                           texture.Out())) ||
            FAILED(texture->GetSurfaceLevel(0, surfaces[0].Out())))
            return nullptr;
        base = Ref<IDirect3DBaseTexture9>::Share(texture.Get());
    }
    // The buffers are touched last, after the device calls have succeeded, so a failure above
    // leaves them with the data they had.
    for (uint32_t f = 0; f < faces; ++f)
        buffers[f]->SetRendererData(new DeviceSurfaceData(surfaces[f].Get(), format, multisample));
    return new DeviceTextureData(base.Get());
}

Ky2DBuffer::RendererData* DeviceTextureMaker::MakeDepthStencil(uint32_t width, uint32_t height,
                                                               const KyPixelFormat* format, uint32_t multisample) {
    // The surface is D24S8 without multisampling whatever was asked for; format and multisample
    // are just passed on to the returned data.
    Ref<IDirect3DSurface9> surface;
    if (FAILED(m_device->CreateDepthStencilSurface(width, height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                   surface.Out())))
        return nullptr;
    return new DeviceSurfaceData(surface.Get(), format, multisample);
}

}  // namespace kytest
