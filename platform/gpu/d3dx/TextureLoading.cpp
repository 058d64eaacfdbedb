// D3DX texture loading from image files in memory, and saving surfaces.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/gpu/D3D9.h"
#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/ImageFiles.h"
#include "platform/gpu/d3dx/D3DXInternal.h"

namespace gpu {
namespace {

// The format the texture gets: the image's when the device takes it for
// that kind of texture, else A8R8G8B8.
D3DFORMAT ChooseFormat(IDirect3DDevice9* device, D3DFORMAT wanted, D3DRESOURCETYPE type) {
    Ref<IDirect3D9> direct3d;
    D3DDEVICE_CREATION_PARAMETERS creation;
    D3DDISPLAYMODE mode;
    // CheckDeviceFormat judges a format against an adapter, a device type and the display mode's
    // format, so all three are fetched first. If one cannot be had, the wanted format goes back
    // unchecked and the create call that follows decides.
    if (FAILED(device->GetDirect3D(direct3d.Out())) || FAILED(device->GetCreationParameters(&creation)) ||
        FAILED(device->GetDisplayMode(0, &mode))) {
        return wanted;
    }
    return direct3d->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType, mode.Format, 0, type,
                                       wanted) == D3D_OK
               ? wanted
               : D3DFMT_A8R8G8B8;
}

// One level in another format (DXT blocks are expanded first).
bool Convert(D3DFORMAT from, D3DFORMAT to, uint32_t width, uint32_t height, uint32_t depth,
             const std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
    // Equal formats skip decoding altogether, so DXT blocks the device accepts reach the texture
    // bit for bit.
    if (from == to) {
        *out = in;
        return true;
    }
    std::vector<uint8_t> expanded;
    const uint8_t* source = in.data();
    if (GetFormatLayout(from).compressed) {
        // Blocks are expanded for a single slice only. A volume level deeper than one slice, in a
        // compressed format the device refused, therefore fails here and its load with it.
        if (depth != 1 || !DecompressBlocks(from, width, height, in.data(), in.size(), &expanded)) return false;
        // From here the texels are the expanded ones. The format and the source pointer must
        // change together, or the loop below would read blocks as if they were single texels.
        from = D3DFMT_A8R8G8B8;
        source = expanded.data();
        if (to == from) {
            *out = std::move(expanded);
            return true;
        }
    }
    const uint32_t inBytes = GetFormatLayout(from).texelBytes, outBytes = GetFormatLayout(to).texelBytes;
    // A format without a size per texel cannot be stepped through texel by texel, so it is refused
    // before any offset is worked out.
    if (!inBytes || !outBytes) return false;
    // The cast comes first so that the whole product is worked out in size_t. A 4 by 2 by 1 level
    // is 8 texels, which makes 32 bytes of output at 4 bytes a texel.
    const size_t count = static_cast<size_t>(width) * height * depth;
    out->assign(count * outBytes, 0);
    float texel[4];
    for (size_t i = 0; i < count; ++i) {
        // Each texel passes through four floats, so any format that decodes can be paired with any
        // that encodes. On failure the output is left partly filled and callers must drop it, as
        // the loaders here do by giving up.
        if (!DecodeTexel(from, source + i * inBytes, texel) || !EncodeTexel(to, texel, out->data() + i * outBytes)) {
            return false;
        }
    }
    return true;
}

// Copies a level's texels into a lock, row by row.
void CopyRows(const std::vector<uint8_t>& texels, D3DFORMAT format, uint32_t width, uint32_t height,
              uint8_t* destination, int32_t pitch) {
    // Sizes come from the format because storage rows need not be texel rows: DXT keeps rows of 4
    // by 4 blocks, so an 8 by 8 DXT1 level is two rows of 16 bytes.
    const uint32_t rowBytes = RowPitch(format, width), rows = RowCount(format, height);
    for (uint32_t row = 0; row < rows; ++row) {
        // The source is packed while the lock may pad its rows, so each side steps by its own
        // stride. With 12 bytes a row and a pitch of 16, row 2 goes from offset 24 to offset 32,
        // and the padding is left untouched.
        std::memcpy(destination + static_cast<size_t>(row) * pitch, texels.data() + static_cast<size_t>(row) * rowBytes,
                    rowBytes);
    }
}

// Decodes for the texture loaders, which need neither the file kind nor the reason for a failure;
// both are dropped here.
bool Load(const void* data, UINT size, ImageData* image) {
    std::string why;
    return DecodeImageFile(data, size, image, nullptr, &why);
}

}  // namespace

// Decodes the whole image to learn its description, so a file with a good header but undecodable
// contents fails too. The caller's structure is written only after the decode succeeded.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
    ImageData image;
    D3DXIMAGE_FILEFORMAT kind;
    std::string why;
    if (!info || !DecodeImageFile(data, size, &image, &kind, &why)) return D3DERR_INVALIDCALL;
    info->Width = image.width;
    info->Height = image.height;
    info->Depth = image.depth;
    info->MipLevels = image.levels;
    info->Format = image.format;
    info->ResourceType = image.type;
    info->ImageFileFormat = kind;
    return D3D_OK;
}

// Decodes the file, picks a format the device takes, then fills the managed texture level by
// level. The caller's pointer is set only at the very end, so a failure after the argument check
// leaves it null.
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    ImageData image;
    if (!Load(data, size, &image)) return D3DERR_INVALIDCALL;
    if (image.type != D3DRTYPE_TEXTURE) {
        Log(LogLevel::Warning, "image file refused: a cube or volume map where a 2D texture was asked for");
        return D3DERR_INVALIDCALL;
    }
    const D3DFORMAT format = ChooseFormat(device, image.format, D3DRTYPE_TEXTURE);
    // A file of one level gets the whole chain, filtered down.
    const bool generate = image.levels == 1 && !GetFormatLayout(format).compressed;
    // Holds the texture while it is filled, so each early return below releases it.
    Ref<IDirect3DTexture9> made;
    // Zero levels asks Direct3D for the full chain down to 1 by 1: a 256 by 64 image gets 9
    // levels. Otherwise the texture has just the levels the file brings.
    HRESULT result = device->CreateTexture(image.width, image.height, generate ? 0 : image.levels, 0, format,
                                           D3DPOOL_MANAGED, made.Out());
    if (FAILED(result)) return result;
    for (uint32_t level = 0; level < image.levels; ++level) {
        // Each side halves per level but never drops below one: an 8 by 2 image is 2 by 1 at level
        // 2, where the shift alone would give a height of 0.
        const uint32_t w = std::max(1u, image.width >> level), h = std::max(1u, image.height >> level);
        std::vector<uint8_t> texels;
        if (!Convert(image.format, format, w, h, 1, image.images[level], &texels)) return D3DERR_INVALIDCALL;
        D3DLOCKED_RECT locked;
        if (FAILED(result = made->LockRect(level, &locked, nullptr, 0))) return result;
        CopyRows(texels, format, w, h, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
        made->UnlockRect(level);
    }
    // The lower levels are filtered from level 0, so this has to come after that level is written
    // and unlocked.
    if (generate) made->GenerateMipSubLevels();
    *texture = made.Get();
    // The local reference is released on return; this one belongs to the caller, who must release
    // it.
    made->AddRef();
    return D3D_OK;
}

// Works like the 2D loader, but a cube keeps exactly the file's levels; no chain is generated for
// a file with one.
HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                              IDirect3DCubeTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    ImageData image;
    if (!Load(data, size, &image)) return D3DERR_INVALIDCALL;
    if (image.type != D3DRTYPE_CUBETEXTURE) {
        Log(LogLevel::Warning, "image file refused: not a cube map");
        return D3DERR_INVALIDCALL;
    }
    const D3DFORMAT format = ChooseFormat(device, image.format, D3DRTYPE_CUBETEXTURE);
    Ref<IDirect3DCubeTexture9> made;
    HRESULT result = device->CreateCubeTexture(image.width, image.levels, 0, format, D3DPOOL_MANAGED, made.Out());
    if (FAILED(result)) return result;
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < image.levels; ++level) {
            const uint32_t side = std::max(1u, image.width >> level);
            std::vector<uint8_t> texels;
            // Images lie face by face, each face with its whole chain. With 4 levels, level 1 of
            // face 2 is image 2 * 4 + 1 = 9.
            if (!Convert(image.format, format, side, side, 1, image.images[face * image.levels + level], &texels)) {
                return D3DERR_INVALIDCALL;
            }
            D3DLOCKED_RECT locked;
            const auto cubeFace = static_cast<D3DCUBEMAP_FACES>(face);
            if (FAILED(result = made->LockRect(cubeFace, level, &locked, nullptr, 0))) return result;
            CopyRows(texels, format, side, side, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
            made->UnlockRect(cubeFace, level);
        }
    }
    *texture = made.Get();
    made->AddRef();
    return D3D_OK;
}

// Works like the cube loader, with depth as a third side: it halves along with width and height,
// and each level is written slice by slice.
HRESULT D3DXCreateVolumeTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                                IDirect3DVolumeTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    ImageData image;
    if (!Load(data, size, &image)) return D3DERR_INVALIDCALL;
    if (image.type != D3DRTYPE_VOLUMETEXTURE) {
        Log(LogLevel::Warning, "image file refused: not a volume map");
        return D3DERR_INVALIDCALL;
    }
    const D3DFORMAT format = ChooseFormat(device, image.format, D3DRTYPE_VOLUMETEXTURE);
    Ref<IDirect3DVolumeTexture9> made;
    HRESULT result = device->CreateVolumeTexture(image.width, image.height, image.depth, image.levels, 0, format,
                                                 D3DPOOL_MANAGED, made.Out());
    if (FAILED(result)) return result;
    for (uint32_t level = 0; level < image.levels; ++level) {
        const uint32_t w = std::max(1u, image.width >> level), h = std::max(1u, image.height >> level),
                       d = std::max(1u, image.depth >> level);
        std::vector<uint8_t> texels;
        if (!Convert(image.format, format, w, h, d, image.images[level], &texels)) return D3DERR_INVALIDCALL;
        D3DLOCKED_BOX locked;
        if (FAILED(result = made->LockBox(level, &locked, nullptr, 0))) return result;
        const size_t slice = SurfaceBytes(format, w, h);
        for (uint32_t z = 0; z < d; ++z) {
            // CopyRows reads from the start of its vector, so each slice is cut out first. This
            // relies on the converted level holding d packed slices of this size, one after
            // another.
            std::vector<uint8_t> sliceTexels(texels.begin() + z * slice, texels.begin() + (z + 1) * slice);
            // Slices in the lock are SlicePitch apart, which may be more than the packed slice
            // size, so the destination offset cannot be taken from the source's.
            CopyRows(sliceTexels, format, w, h, static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(z) * locked.SlicePitch,
                     locked.RowPitch);
        }
        made->UnlockBox(level);
    }
    *texture = made.Get();
    made->AddRef();
    return D3D_OK;
}

namespace {

// What the plain forms make; false (logged) for anything else asked.
bool PlainRequest(const char* call, std::initializer_list<UINT> sizes, UINT mipLevels, DWORD usage,
                  D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                  PALETTEENTRY* palette) {
    // Zero and D3DX_DEFAULT both count as leaving a choice to the file. D3DX_DEFAULT is an
    // unsigned value and not a named format, hence the cast before the comparison. A color key of
    // 0 means no keying.
    bool plain = usage == 0 && pool == D3DPOOL_MANAGED && colorKey == 0 && palette == nullptr &&
                 (format == D3DFMT_UNKNOWN || static_cast<UINT>(format) == D3DX_DEFAULT) &&
                 (filter == D3DX_FILTER_DEFAULT || filter == 0) && (mipFilter == D3DX_FILTER_DEFAULT || mipFilter == 0) &&
                 (mipLevels == 0 || mipLevels == D3DX_DEFAULT || mipLevels == 1);
    for (UINT size : sizes) plain = plain && (size == 0 || size == D3DX_DEFAULT);
    if (!plain) Log(LogLevel::Warning, std::string(call) + " refused: only the file's own size, format and levels in the managed pool are made");
    return plain;
}

}  // namespace

// Reads the whole file into memory and hands it to the in-memory loader. The request is checked
// before the file is opened, so a refused one never touches the disk.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* path, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                     PALETTEENTRY* palette, IDirect3DTexture9** texture) {
    if (texture) *texture = nullptr;
    if (!device || !path || !texture) return D3DERR_INVALIDCALL;
    if (!PlainRequest("D3DXCreateTextureFromFileExA", {width, height}, mipLevels, usage, format, pool, filter,
                      mipFilter, colorKey, palette))
        return D3DERR_INVALIDCALL;
    FILE* file = std::fopen(path, "rb");
    // A file that cannot be opened has its own result, which lets a caller tell it from one that
    // was read but refused.
    if (!file) return D3DERR_NOTFOUND;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t read;
    while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + read);
    std::fclose(file);
    // The in-memory calls take a 32-bit size, so a larger file is refused before the cast could
    // cut its length short.
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) return D3DERR_INVALIDCALL;
    const UINT size = static_cast<UINT>(bytes.size());
    // The description is filled before the texture is made, so it may be set even when the call
    // then fails. Asking for it decodes the file a second time.
    if (info && FAILED(D3DXGetImageInfoFromFileInMemory(bytes.data(), size, info))) return D3DERR_INVALIDCALL;
    return D3DXCreateTextureFromFileInMemory(device, bytes.data(), size, texture);
}

// Only the checks and the optional description happen here; the device and texture pointers are
// tested by the plain loader it ends in.
HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size,
                                                  UINT width, UINT height, UINT depth, UINT mipLevels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                  D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                                  IDirect3DVolumeTexture9** texture) {
    if (texture) *texture = nullptr;
    if (!PlainRequest("D3DXCreateVolumeTextureFromFileInMemoryEx", {width, height, depth}, mipLevels, usage, format,
                      pool, filter, mipFilter, colorKey, palette))
        return D3DERR_INVALIDCALL;
    if (info && FAILED(D3DXGetImageInfoFromFileInMemory(data, size, info))) return D3DERR_INVALIDCALL;
    return D3DXCreateVolumeTextureFromFileInMemory(device, data, size, texture);
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT edge,
                                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                                IDirect3DCubeTexture9** texture) {
    if (texture) *texture = nullptr;
    if (!PlainRequest("D3DXCreateCubeTextureFromFileInMemoryEx", {edge}, mipLevels, usage, format, pool, filter,
                      mipFilter, colorKey, palette))
        return D3DERR_INVALIDCALL;
    if (info && FAILED(D3DXGetImageInfoFromFileInMemory(data, size, info))) return D3DERR_INVALIDCALL;
    return D3DXCreateCubeTextureFromFileInMemory(device, data, size, texture);
}

// Copies the chosen area into a packed image and encodes that. The palette argument is ignored,
// and the buffer stays null when the surface cannot be read or the image cannot be encoded.
HRESULT D3DXSaveSurfaceToFileInMemory(ID3DXBuffer** buffer, D3DXIMAGE_FILEFORMAT format,
                                      IDirect3DSurface9* surface, const PALETTEENTRY*, const RECT* rect) {
    if (!buffer || !surface) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    RECT area = rect ? *rect : RECT{0, 0, static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height)};
    // Render targets that cannot be locked are read through a system-memory copy.
    Ref<IDirect3DSurface9> readable = Ref<IDirect3DSurface9>::Share(surface);
    D3DLOCKED_RECT locked;
    // Locking just the area makes pBits point at its first texel, so the copy below needs no
    // offset for left and top.
    if (FAILED(surface->LockRect(&locked, &area, D3DLOCK_READONLY))) {
        Ref<IDirect3DDevice9> device;
        Ref<IDirect3DSurface9> copy;
        // GetRenderTargetData needs a system-memory target of the same size and format, so the
        // whole surface is copied and the area is applied only when the copy is locked.
        if (FAILED(surface->GetDevice(device.Out())) ||
            FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                        copy.Out())) ||
            FAILED(device->GetRenderTargetData(surface, copy.Get())) ||
            FAILED(copy->LockRect(&locked, &area, D3DLOCK_READONLY))) {
            return D3DERR_INVALIDCALL;
        }
        // The lock is now on the copy, and the unlock below must go to the surface that was
        // locked.
        readable = copy;
    }
    ImageData image;
    image.format = desc.Format;
    // The image is the size of the area, not of the surface: left 16 and right 48 give a width of
    // 32.
    image.width = static_cast<uint32_t>(area.right - area.left);
    image.height = static_cast<uint32_t>(area.bottom - area.top);
    const uint32_t rowBytes = RowPitch(desc.Format, image.width), rows = RowCount(desc.Format, image.height);
    std::vector<uint8_t> texels(static_cast<size_t>(rowBytes) * rows);
    for (uint32_t row = 0; row < rows; ++row) {
        std::memcpy(texels.data() + static_cast<size_t>(row) * rowBytes,
                    static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch, rowBytes);
    }
    // The texels are in our own memory by now, so the lock ends before encoding and a failed
    // encode leaves nothing locked.
    readable->UnlockRect();
    image.images.push_back(std::move(texels));
    std::vector<uint8_t> file;
    if (!EncodeImageFile(image, format, &file)) return D3DERR_INVALIDCALL;
    *buffer = detail::MakeBuffer(file.data(), file.size());
    return D3D_OK;
}

}  // namespace gpu
