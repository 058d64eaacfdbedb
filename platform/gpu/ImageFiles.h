// Image files in memory: DDS (DXT1/3/5, cube and volume maps, mip chains,
// the uncompressed and float layouts), TGA and BMP are read; DDS, TGA, BMP,
// PNG and JPEG are written. The D3DX texture calls below load files into
// textures and save surfaces; the readers and writers are offered on their
// own too, so our tools write the fixtures the tests read.
//
// Every file is outside input: a truncated file, one whose sizes do not add
// up or one of an unknown layout is refused with a log line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/D3D9Device.h"
#include "platform/gpu/D3DX.h"

namespace gpu {

enum D3DXIMAGE_FILEFORMAT : uint32_t {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO {
    UINT Width = 0, Height = 0, Depth = 1;
    UINT MipLevels = 1;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE ResourceType = D3DRTYPE_TEXTURE;
    D3DXIMAGE_FILEFORMAT ImageFileFormat = D3DXIFF_BMP;
};

// Texels of an image: faces x levels, face-major, each level top row first
// in the format's own layout (rows of 4 x 4 blocks when compressed).
struct ImageData {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;  // TEXTURE, CUBETEXTURE or VOLUMETEXTURE
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t levels = 1, faces = 1;
    std::vector<std::vector<uint8_t>> images;  // [face * levels + level]
};

// Largest side the readers accept.
inline constexpr uint32_t kMaxImageSide = 16384;

// Reads a DDS, TGA or BMP file (told apart by their contents); false with
// `why` for anything it refuses.
bool DecodeImageFile(const void* data, size_t size, ImageData* image,
                     D3DXIMAGE_FILEFORMAT* fileFormat, std::string* why);
// Writers. DDS keeps the image as it is; TGA, BMP, PNG and JPEG take level 0
// of face 0 of a format DecodeTexel reads (or DXT1/3/5) and write 8-bit
// colour (TGA, BMP, PNG with alpha; JPEG without, at quality 90).
bool EncodeImageFile(const ImageData& image, D3DXIMAGE_FILEFORMAT fileFormat,
                     std::vector<uint8_t>* out);
// Expands DXT1/3/5 blocks into A8R8G8B8 texels (rows top first).
bool DecompressBlocks(D3DFORMAT format, uint32_t width, uint32_t height, const uint8_t* blocks,
                      size_t size, std::vector<uint8_t>* texels);

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);
// A managed texture of the file's size and levels (the whole chain, filtered,
// for files with one level) in its format, or in A8R8G8B8 when the device
// lacks it.
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture);
HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, const void* data,
                                              UINT size, IDirect3DCubeTexture9** texture);
HRESULT D3DXCreateVolumeTextureFromFileInMemory(IDirect3DDevice9* device, const void* data,
                                                UINT size, IDirect3DVolumeTexture9** texture);
// The Ex forms the effect library calls. They take what the plain forms
// make: sizes 0 or D3DX_DEFAULT (the file's own), a format of
// D3DFMT_UNKNOWN or D3DX_DEFAULT (the file's), the managed pool, default
// filters and no colour key; anything else is refused (D3DERR_INVALIDCALL,
// with a log line) rather than made otherwise than asked. The level count
// is the plain form's (the file's, or the whole chain for one level).
inline constexpr UINT D3DX_DEFAULT = 0xFFFFFFFF;
inline constexpr DWORD D3DX_FILTER_DEFAULT = 0xFFFFFFFF;
// The file is read whole from the path as given.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* path, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                     PALETTEENTRY* palette, IDirect3DTexture9** texture);
HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size,
                                                  UINT width, UINT height, UINT depth, UINT mipLevels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                  D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                                  IDirect3DVolumeTexture9** texture);
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT edge,
                                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                                IDirect3DCubeTexture9** texture);

// A surface (or a rectangle of it) as a file; formats BMP, TGA, PNG, JPG, DDS.
// A render target is read back first.
HRESULT D3DXSaveSurfaceToFileInMemory(ID3DXBuffer** buffer, D3DXIMAGE_FILEFORMAT format,
                                      IDirect3DSurface9* surface, const PALETTEENTRY* palette,
                                      const RECT* rect);

}  // namespace gpu
