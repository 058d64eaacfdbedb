// Source textures on the device. Index:
//
//   [SECTION] Sizes          what the device takes, skipped top levels
//   [SECTION] Creation       where the image comes from, the replacement path
//   [SECTION] Uploads        CreateSurf, CopyDataToSurface and the stored form
//   [SECTION] Direct loads   .bmp, .tga and .dds files through the device layer
//   [SECTION] Update         re-uploads of changed pixel data or palettes
//   [SECTION] Cube maps
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/device/KyDX9Formats.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/textures/KyDX9TextureData.h"
#include "engine/main/image/KyImageConverter.h"
#include "engine/main/render/KySourceTexture.h"
#include "platform/gpu/ImageFiles.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Memory/Memory.h"
#include "tov/System/TextHelpers.h"

using namespace gpu;

KY_IMPLEMENT_RTTI(KyDX9SourceTextureData, KyDX9TextureData)
KY_IMPLEMENT_RTTI(KyDX9SourceCubeMapData, KyDX9SourceTextureData)

namespace {

constexpr uint32_t kMaxDirectPath = 260;
constexpr uint32_t kFileMemoryHint = 0x40020000;

// The renderer's format table as an array of its 22 slots.
struct FormatTable {
    const KyPixelFormat* slots[KyDX9Formats::kTextureSlotCount] = {};
    FormatTable(const KyDX9Renderer& renderer, uint32_t table) {
        for (uint32_t slot = 0; slot < KyDX9Formats::kTextureSlotCount; ++slot)
            slots[slot] = renderer.GetTextureFormat(table, slot);
    }
    bool Empty() const {
        return std::all_of(std::begin(slots), std::end(slots),
                           [](const KyPixelFormat* f) { return f == nullptr; });
    }
};

// The table's default format with its slot.
KyPixelFormat DefaultFormat(const KyDX9Renderer& renderer, uint32_t table) {
    const int32_t slot = renderer.GetDefaultTextureSlot(table);
    if (slot < 0) return KyTexture::GetErrorTextureFormat();
    KyPixelFormat format = *renderer.GetTextureFormat(table, static_cast<uint32_t>(slot));
    format.m_extraData = static_cast<uint32_t>(slot);
    return format;
}

KyPixelFormat WithSlot(const KyPixelFormat& format, const KyPixelFormat* const* table) {
    KyPixelFormat copy = format;
    copy.m_extraData = KyDX9TextureData::kNoFormatSlot;
    for (uint32_t slot = 0; slot < KyDX9Formats::kTextureSlotCount; ++slot)
        if (table[slot] == &format) copy.m_extraData = slot;
    return copy;
}

bool IsCompressedKind(const KyPixelFormat& format) {
    return format.IsCompressed();
}

// Bytes of one pixel row (a quarter block row when compressed).
uint32_t RowBytes(const KyPixelFormat& format, uint32_t width) {
    if (format.m_kind == KyPixelFormat::KIND_DXT1) return ((width + 3) / 2) & ~1u;
    if (IsCompressedKind(format)) return (width + 3) & ~3u;
    return width * (format.m_bitsPerPixel / 8);
}

// One level into a locked surface: rows of the level's width, at most the
// surface's rows and the lock's pitch; never more than the source holds.
void CopyLevel(const KyPixelFormat& format, uint32_t width, uint32_t height, const uint8_t* source,
               uint64_t sourceBytes, const D3DLOCKED_RECT& locked, uint32_t surfaceHeight) {
    uint32_t rows = std::min(height, surfaceHeight);
    uint32_t pitch = static_cast<uint32_t>(locked.Pitch);
    const uint32_t rowBytes = RowBytes(format, width);
    if (IsCompressedKind(format)) {
        rows = (rows + 3) & ~3u;
        pitch /= 4;
    }
    auto* destination = static_cast<uint8_t*>(locked.pBits);
    if (rowBytes == 0 || destination == nullptr) return;
    rows = static_cast<uint32_t>(std::min<uint64_t>(rows, sourceBytes / rowBytes));
    if (pitch == rowBytes) {
        std::memcpy(destination, source, size_t{rows} * rowBytes);
        return;
    }
    const uint32_t copied = std::min(pitch, rowBytes);
    for (uint32_t row = 0; row < rows; ++row) {
        std::memcpy(destination, source, copied);
        destination += pitch;
        source += rowBytes;
    }
}

// One level of a source: its size and bytes.
struct SourceLevel {
    uint32_t width, height;
    const uint8_t* pixels;
    uint64_t bytes;
};
// The callers' names in the messages.
struct LevelCopyTexts {
    const char* whole;
    const char* level;
};

// Device level i of the texture receives source level i (of `levels`):
// each surface described, locked whole, filled, unlocked and let go.
template <typename Source>
bool CopyLevels(IDirect3DTexture9* texture, const KyPixelFormat& format, uint32_t levels,
                const LevelCopyTexts& texts, Source source) {
    if (texture == nullptr || texture->GetType() != D3DRTYPE_TEXTURE) return true;
    for (uint32_t i = 0; i < texture->GetLevelCount() && i < levels; ++i) {
        IDirect3DSurface9* surface = nullptr;
        HRESULT result = texture->GetSurfaceLevel(i, &surface);
        if (FAILED(result) || surface == nullptr) {
            KyRenderer::Error("%s> Failed GetSurfaceLevel (%d)- %s", texts.whole,
                              static_cast<int>(i), KyDX9Renderer::GetResultName(result));
            return false;
        }
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        bool ok = true;
        if (FAILED(result = surface->GetDesc(&desc))) {
            KyRenderer::Error("%s> Failed GetDesc - %s", texts.level,
                              KyDX9Renderer::GetResultName(result));
            ok = false;
        } else if (FAILED(result = surface->LockRect(&locked, nullptr, 0))) {
            KyRenderer::Error("%s> Failed GetSurfaceLevel - %s", texts.level,
                              KyDX9Renderer::GetResultName(result));
            ok = false;
        } else {
            const SourceLevel level = source(i);
            CopyLevel(format, level.width, level.height, level.pixels, level.bytes, locked,
                      desc.Height);
            surface->UnlockRect();
        }
        KyDX9Renderer::ReleaseResource(surface, KyDX9Direct3D::kReleaseSurface);
        if (!ok) return false;
    }
    return true;
}

// Stored texels go to the device as they are, never converted: only a
// slot of their own device format can take them. Null when the table has
// none, or the device refuses that format for textures.
const KyPixelFormat* StoredFormatSlot(const KyDX9Renderer& renderer, const FormatTable& table,
                                      const KyPixelFormat& stored) {
    const D3DFORMAT own = KyDX9Formats::ToDevice(stored);
    IDirect3D9* d3d = KyDX9Direct3D::GetDirect3D();
    if (own == D3DFMT_UNKNOWN || d3d == nullptr ||
        FAILED(d3d->CheckDeviceFormat(renderer.GetAdapter(), renderer.GetDeviceType(),
                                      renderer.GetAdapterFormat(), 0, D3DRTYPE_TEXTURE, own)))
        return nullptr;
    for (const KyPixelFormat* slot : table.slots)
        if (slot != nullptr && KyDX9Formats::ToDevice(*slot) == own) return slot;
    return nullptr;
}

// Level `level` of face `face` of stored data.
SourceLevel StoredLevel(const KyPersistentSrcTextureRendererData& data, uint32_t face,
                        uint32_t level) {
    return SourceLevel{data.GetLevelWidth(level), data.GetLevelHeight(level),
                       data.GetPixels() + uint64_t{face} * data.GetFaceSize() + data.GetOffset(level),
                       uint64_t{data.GetOffset(level + 1)} - data.GetOffset(level)};
}

// Every level of the six faces from the source, each surface released at
// once after its copy.
template <typename Source>
bool CopyCubeFaces(IDirect3DCubeTexture9* cube, const KyPixelFormat& format, uint32_t levels,
                   Source source) {
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < levels; ++level) {
            IDirect3DSurface9* surface = nullptr;
            const HRESULT result =
                cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), level, &surface);
            if (FAILED(result) || surface == nullptr) {
                KyRenderer::Error(
                    "KyDX9SourceCubeMapData::CopyDataToSurface> Failed GetSurfaceLevel (%d)- %s",
                    static_cast<int>(level), KyDX9Renderer::GetResultName(result));
                return false;
            }
            D3DSURFACE_DESC desc;
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(surface->GetDesc(&desc)) &&
                SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
                const SourceLevel from = source(face, level);
                CopyLevel(format, from.width, from.height, from.pixels, from.bytes, locked,
                          desc.Height);
                surface->UnlockRect();
            }
            surface->Release();
        }
    }
    return true;
}

}  // namespace

// =====================================================================
// [SECTION] Sizes
// =====================================================================

KyDX9SourceTextureData::KyDX9SourceTextureData(KyTexture* texture, KyDX9Renderer* renderer)
    : KyDX9TextureData(texture, renderer, kKindSource) {}

KyDX9SourceTextureData::~KyDX9SourceTextureData() = default;

bool KyDX9SourceTextureData::IsSizeSupported(const KyDX9Renderer& renderer, uint32_t width,
                                             uint32_t height, bool conditionalIsEnough) {
    if (width == 0 || height == 0) return false;
    if (KyDX9IsPowerOfTwo(width) && KyDX9IsPowerOfTwo(height)) return true;
    const uint32_t flags = renderer.GetFlags();
    if ((flags & KyDX9Renderer::kCapNonPow2) != 0) return true;
    return conditionalIsEnough && (flags & KyDX9Renderer::kCapNonPow2Conditional) != 0;
}

bool KyDX9SourceTextureData::WithinDeviceLimits(const KyDX9Renderer& renderer, uint32_t width,
                                                uint32_t height) {
    const D3DCAPS9& caps = renderer.GetDeviceCaps();
    if (width > caps.MaxTextureWidth || height > caps.MaxTextureHeight) return false;
    if (caps.MaxTextureAspectRatio != 0 && width != 0 && height != 0) {
        const uint32_t ratio = width > height ? width / height : height / width;
        if (ratio > caps.MaxTextureAspectRatio) return false;
    }
    return true;
}

uint32_t KyDX9SourceTextureData::SkipSize(uint32_t size, uint32_t skip) {
    for (uint32_t i = 0; i < skip; ++i) size = (size + size % 2) / 2;
    return size;
}

void KyDX9SourceTextureData::ComputeSkip(uint32_t levels, uint32_t globalSkip, uint32_t& skip) {
    skip = levels == 0 ? 0 : std::min(levels - 1, globalSkip);
}

// =====================================================================
// [SECTION] Creation
// =====================================================================

KyPointer<KyPixelData> KyDX9SourceTextureData::Replacement(uint32_t code) {
    m_bFailed = true;
    m_uiErrorCode = code;
    return KyTexture::GetErrorTexturePixelData(m_pkTexture, code);
}

KyDX9SourceTextureData* KyDX9SourceTextureData::Create(KySourceTexture* texture,
                                                       KyDX9Renderer* renderer) {
    if (texture == nullptr || renderer == nullptr || renderer->GetD3DDevice() == nullptr)
        return nullptr;
    // 1.
    if (KyIsKindOf(&KySourceCubeMap::ms_RTTI, texture))
        return KyDX9SourceCubeMapData::Create(texture, renderer);
    KyPointer<KyDX9SourceTextureData> data =
        new (std::nothrow) KyDX9SourceTextureData(texture, renderer);
    if (!data) return nullptr;
    const FormatTable table(*renderer, KyDX9Renderer::kTableTexture);
    const KyTexture::FormatRequest& request = texture->GetFormatRequest();
    const char* name = texture->GetFileName().Exists() ? texture->GetFileName().GetText() : "";
    KyImageConverter* converter = KyImageConverter::GetImageConverter();

    // 2. The image: stored data, pixel data, or the file.
    KyPersistentSrcTextureRendererData* persistent = texture->GetPersistentSourceRendererData();
    KyPointer<KyPixelData> pixels = texture->GetSourcePixelData();
    bool fileExists = false, fileReadable = false;
    if (persistent == nullptr && !pixels && name[0] != '\0') {
        if (texture->GetLoadDirectToRendererHint() && data->LoadDirect(name, false)) {
            texture->SetRendererData(data);
            return data;
        }
        if (converter != nullptr)
            pixels = converter->ReadImageFile(texture->GetPlatformSpecificFilename(), nullptr);
        if (!pixels) {
            tov::File* file = tov::File::GetFile(name, 0, 0x8000, false);
            fileExists = file != nullptr && file->IsGood();
            delete file;
            fileReadable = fileExists && converter != nullptr && converter->CanReadFile(name);
        }
    }

    const KyPixelFormat* chosen = nullptr;
    KyPointer<KyPixelData> replacement;
    const bool anySize = (renderer->GetFlags() & KyDX9Renderer::kCapNonPow2) != 0;
    if (persistent != nullptr) {
        // 3.
        const uint32_t width = persistent->GetLevelWidth(0), height = persistent->GetLevelHeight(0);
        if (persistent->GetTargetPlatform() != KyPersistentSrcTextureRendererData::kDX9 ||
            persistent->GetPixels() == nullptr || persistent->GetNumMipmapLevels() == 0) {
            KyRenderer::Error(
                "Texture %s contains persistent source texture data for a platform other than DX9; "
                "cannot convert.\n",
                name);
            replacement = data->Replacement(kErrorPersistentData);
        } else if (!PersistentDataFits(*persistent)) {
            KyRenderer::Error(
                "Texture %s contains persistent source texture data whose levels lie outside its "
                "texels; cannot use it.\n",
                name);
            replacement = data->Replacement(kErrorPersistentData);
        } else if (!IsSizeSupported(*renderer, width, height, true)) {
            replacement = data->Replacement(kErrorSize);
        } else {
            chosen = StoredFormatSlot(*renderer, table, persistent->GetPixelFormat());
            if (chosen == nullptr) {
                replacement = data->Replacement(kErrorPersistentData);
            } else if (!WithinDeviceLimits(*renderer, width, height)) {
                chosen = nullptr;
                replacement = data->Replacement(kErrorSize);
            }
        }
    } else if (pixels) {
        // 4.
        const uint32_t width = pixels->GetWidth(0), height = pixels->GetHeight(0);
        KyTexture::FormatRequest choice = request;
        const bool pow2 = KyDX9IsPowerOfTwo(width) && KyDX9IsPowerOfTwo(height);
        if (!pow2 && !anySize && IsSizeSupported(*renderer, width, height, true) &&
            choice.m_ePixelLayout == KyTexture::LAYOUT_COMPRESSED)
            choice.m_ePixelLayout = KyTexture::LAYOUT_COLOR_32;
        if (!IsSizeSupported(*renderer, width, height, true)) {
            replacement = data->Replacement(kErrorSize);
        } else {
            chosen = KyDX9ChooseTextureFormat(pixels->GetPixelFormat(), choice, table.slots);
            if (chosen == nullptr)
                replacement = data->Replacement(kErrorPersistentData);
            else if (!WithinDeviceLimits(*renderer, width, height)) {
                chosen = nullptr;
                replacement = data->Replacement(kErrorSize);
            }
        }
    } else {
        // 5.
        if (!fileExists) {
            KyRenderer::Error("Failed to find texture %s\n", name);
            replacement = data->Replacement(kErrorFileMissing);
        } else if (fileReadable) {
            KyRenderer::Error("Texture file %s found and supported, but could not be loaded\n",
                              name);
            replacement = data->Replacement(kErrorFileUnreadable);
        } else {
            KyRenderer::Error("Texture file %s found, but format is not supported\n", name);
            replacement = data->Replacement(kErrorFileFormat);
        }
    }

    // 7.
    const uint32_t mipmapMode = request.m_eMipMapped;
    data->m_bMipmapped =
        !data->m_bFailed &&
        (mipmapMode == KyTexture::MIPMAP_ON ||
         (mipmapMode == KyTexture::MIPMAP_AUTO && KySourceTexture::GetDefaultMipmapping()));
    // 8.
    bool filled = false;
    if (data->m_bFailed) {
        // 6. The replacement stands in, in the table's default format.
        if (replacement)
            filled = data->FillFromPixelData(*replacement, DefaultFormat(*renderer, 0), true);
    } else if (persistent != nullptr) {
        data->SetPixelFormat(WithSlot(*chosen, table.slots));
        filled = data->FillFromPersistentData(*persistent);
    } else {
        filled = data->FillFromPixelData(*pixels, WithSlot(*chosen, table.slots), anySize);
    }
    if (!filled && !data->m_bFailed) {
        // The device refused the texture itself: its replacement stands in.
        replacement = data->Replacement(kErrorPersistentData);
        data->m_bMipmapped = false;
        if (replacement) data->FillFromPixelData(*replacement, DefaultFormat(*renderer, 0), true);
    }
    // 9.
    texture->SetRendererData(data);
    if (KySourceTexture::GetReleaseAfterUpload() && texture->GetStatic()) texture->ReleaseTexels();
    return data;
}

// =====================================================================
// [SECTION] Uploads
// =====================================================================

bool KyDX9SourceTextureData::FillFromPixelData(KyPixelData& source, const KyPixelFormat& format,
                                               bool anySize) {
    KyPointer<KyPixelData> converted = &source;
    if (!m_bFailed) {
        KyImageConverter* converter = KyImageConverter::GetImageConverter();
        if (converter == nullptr) return false;
        converted = converter->ConvertPixelData(source, format, nullptr, m_bMipmapped);
        if (!converted) return false;
        m_uiPixelRevision = source.GetRevisionID();
    }
    SetPixelFormat(format);
    if (!CreateSurf(*converted, anySize)) return false;
    auto* texture = static_cast<IDirect3DTexture9*>(m_pkD3DTexture);
    if (!CopyDataToSurface(texture, *converted, m_uiSkippedLevels)) return false;
    m_spPalette = converted->GetPalette();
    m_uiPaletteRevision = m_spPalette ? m_spPalette->GetRevisionID() : 0;
    m_uiByteSize =
        static_cast<uint32_t>(std::min<uint64_t>(converted->GetTotalSizeInBytes(), UINT32_MAX));
    return true;
}

bool KyDX9SourceTextureData::CreateSurf(const KyPixelData& data, bool anySize) {
    if (m_pkD3DTexture != nullptr) return true;
    const uint32_t width = data.GetWidth(0), height = data.GetHeight(0);
    const bool pow2 = KyDX9IsPowerOfTwo(width) && KyDX9IsPowerOfTwo(height);
    const uint32_t levels = pow2 || anySize ? data.GetNumMipmapLevels() : 1;
    ComputeSkip(levels, m_pkRenderer->GetMipmapSkipLevel(), m_uiSkippedLevels);
    const uint32_t skipped = m_uiSkippedLevels;
    IDirect3DTexture9* texture = nullptr;
    const HRESULT result = m_pkRenderer->GetD3DDevice()->CreateTexture(
        SkipSize(width, skipped), SkipSize(height, skipped), levels - skipped, 0,
        KyDX9Formats::ToDevice(m_kPixelFormat), D3DPOOL_MANAGED, &texture);
    if (FAILED(result) || texture == nullptr) {
        KyRenderer::Warning("KyDX9SourceTextureData::CreateSurf> Failed CreateImageSurface - %s\n",
                            KyDX9Renderer::GetResultName(result));
        return false;
    }
    m_pkD3DTexture = texture;
    m_usLevels = static_cast<uint16_t>(levels - skipped);
    SetSize(SkipSize(width, skipped), SkipSize(height, skipped));
    return true;
}

bool KyDX9SourceTextureData::CopyDataToSurface(IDirect3DTexture9* texture, const KyPixelData& data,
                                               uint32_t skip) {
    static const LevelCopyTexts kTexts = {"KyDX9SourceTextureData::CopyDataToSurface",
                                          "KyDX9SourceTextureData::CopyDataToSurfaceLevel"};
    const uint32_t levels = data.GetNumMipmapLevels() > skip ? data.GetNumMipmapLevels() - skip : 0;
    return CopyLevels(texture, data.GetPixelFormat(), levels, kTexts, [&](uint32_t i) {
        const uint32_t j = i + skip;
        return SourceLevel{data.GetWidth(j), data.GetHeight(j), data.GetPixels(j, 0),
                           uint64_t{data.GetOffset(j + 1)} - data.GetOffset(j)};
    });
}

bool KyDX9SourceTextureData::PersistentDataFits(const KyPersistentSrcTextureRendererData& data) {
    const KyPixelFormat& format = data.GetPixelFormat();
    const uint32_t levels = data.GetNumMipmapLevels();
    if (data.GetPixels() == nullptr || levels == 0) return false;
    for (uint32_t l = 0; l < levels; ++l) {
        const uint64_t begin = data.GetOffset(l);
        const uint64_t size =
            KyPixelData::GetLevelSize(format, data.GetLevelWidth(l), data.GetLevelHeight(l));
        if (begin + size > data.GetOffset(l + 1) || data.GetOffset(l + 1) > data.GetFaceSize())
            return false;
    }
    return true;
}

bool KyDX9SourceTextureData::FillFromPersistentData(
    const KyPersistentSrcTextureRendererData& data) {
    const uint32_t levels = data.GetNumMipmapLevels();
    const uint32_t width = data.GetLevelWidth(0), height = data.GetLevelHeight(0);
    m_bMipmapped = levels > 1;
    IDirect3DTexture9* texture = nullptr;
    const D3DFORMAT d3dFormat = KyDX9Formats::ToDevice(m_kPixelFormat);
    const HRESULT result = m_pkRenderer->GetD3DDevice()->CreateTexture(
        width, height, levels, 0, d3dFormat, D3DPOOL_MANAGED, &texture);
    if (FAILED(result) || texture == nullptr) {
        KyRenderer::Warning(
            "KyDX9SourceTextureData::CreateSurfFromRendererData> FAILED to create texture of "
            "format: 0x%x, D3D error: %s",
            static_cast<unsigned>(d3dFormat), KyDX9Renderer::GetResultName(result));
        return false;
    }
    m_pkD3DTexture = texture;
    m_usLevels = static_cast<uint16_t>(levels);
    SetSize(width, height);
    m_spPalette = data.GetPalette();
    m_uiByteSize = data.GetFaceSize() * data.GetFaces();
    return CopyRendererDataToSurface(texture, data);
}

bool KyDX9SourceTextureData::CopyRendererDataToSurface(
    IDirect3DTexture9* texture, const KyPersistentSrcTextureRendererData& data) {
    static const LevelCopyTexts kTexts = {"KyDX9SourceTextureData::CopyRendererDataToSurface",
                                          "KyDX9SourceTextureData::CopyRendererDataToSurfaceLevel"};
    return CopyLevels(texture, data.GetPixelFormat(), data.GetNumMipmapLevels(), kTexts,
                      [&](uint32_t i) { return StoredLevel(data, 0, i); });
}

bool KyDX9SourceTextureData::InitializeFromD3DTexture(IDirect3DBaseTexture9* texture) {
    if (!KyDX9TextureData::InitializeFromD3DTexture(texture)) return false;
    m_bMipmapped = m_usLevels != 1;
    const int32_t bits = FormatBitsPerPixel(KyDX9Formats::ToDevice(m_kPixelFormat));
    uint64_t bytes = 0;
    for (uint32_t level = 0; level < m_usLevels; ++level) {
        uint32_t width = 0, height = 0, depth = 1;
        if (texture->GetType() == D3DRTYPE_VOLUMETEXTURE) {
            D3DVOLUME_DESC desc;
            if (FAILED(static_cast<IDirect3DVolumeTexture9*>(texture)->GetLevelDesc(level, &desc)))
                break;
            width = desc.Width, height = desc.Height, depth = desc.Depth;
        } else {
            D3DSURFACE_DESC desc;
            const HRESULT result =
                texture->GetType() == D3DRTYPE_CUBETEXTURE
                    ? static_cast<IDirect3DCubeTexture9*>(texture)->GetLevelDesc(level, &desc)
                    : static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(level, &desc);
            if (FAILED(result)) break;
            width = desc.Width, height = desc.Height;
        }
        bytes += uint64_t(std::max(bits, 0)) * width * height * depth / 8;
    }
    if (texture->GetType() == D3DRTYPE_CUBETEXTURE) bytes *= 6;
    m_uiByteSize = static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
    return true;
}

// =====================================================================
// [SECTION] Direct loads
// =====================================================================

bool KyDX9SourceTextureData::LoadDirect(const char* path, bool cube) {
    IDirect3DDevice9* device = m_pkRenderer->GetD3DDevice();
    if (device == nullptr || path == nullptr || std::strlen(path) >= kMaxDirectPath) return false;
    char standard[kMaxDirectPath];
    std::snprintf(standard, sizeof(standard), "%s", path);
    tov::FilePath::Standardize(standard);
    const char* dot = std::strrchr(standard, '.');
    if (dot == nullptr || (tov::Stricmp(dot, ".bmp") != 0 && tov::Stricmp(dot, ".tga") != 0 &&
                           tov::Stricmp(dot, ".dds") != 0))
        return false;
    tov::File* file = tov::File::GetFile(standard, 0, 0x8000, false);
    if (file == nullptr || !file->IsGood()) {
        delete file;
        return false;
    }
    const uint32_t size = file->GetSize();
    void* bytes = size != 0 ? tov::Malloc(size, kFileMemoryHint) : nullptr;
    const bool read = bytes != nullptr && file->Read(bytes, size) == size;
    delete file;
    IDirect3DBaseTexture9* texture = nullptr;
    D3DXIMAGE_INFO info;
    if (read && SUCCEEDED(D3DXGetImageInfoFromFileInMemory(bytes, size, &info))) {
        bool accepted = true;
        if (m_pkTexture->GetFormatRequest().m_ePixelLayout == KyTexture::LAYOUT_BUMP) {
            static constexpr D3DFORMAT kBumpFormats[] = {
                D3DFMT_V8U8,   D3DFMT_L6V5U5,      D3DFMT_X8L8V8U8,     D3DFMT_Q8W8V8U8,
                D3DFMT_V16U16, D3DFMT_A2W10V10U10, D3DFMT_Q16W16V16U16, D3DFMT_CxV8U8};
            accepted = std::find(std::begin(kBumpFormats), std::end(kBumpFormats), info.Format) !=
                       std::end(kBumpFormats);
        }
        HRESULT result = E_FAIL;
        if (accepted && info.ResourceType == D3DRTYPE_TEXTURE && !cube) {
            IDirect3DTexture9* made = nullptr;
            result = D3DXCreateTextureFromFileInMemory(device, bytes, size, &made);
            texture = made;
        } else if (accepted && info.ResourceType == D3DRTYPE_CUBETEXTURE) {
            IDirect3DCubeTexture9* made = nullptr;
            result = D3DXCreateCubeTextureFromFileInMemory(device, bytes, size, &made);
            texture = made;
        } else if (accepted && info.ResourceType == D3DRTYPE_VOLUMETEXTURE && !cube) {
            IDirect3DVolumeTexture9* made = nullptr;
            result = D3DXCreateVolumeTextureFromFileInMemory(device, bytes, size, &made);
            texture = made;
        }
        if (FAILED(result)) texture = nullptr;
    }
    tov::Free(bytes);
    if (texture == nullptr) return false;
    if (!InitializeFromD3DTexture(texture)) {
        KyDX9Renderer::ReleaseResource(texture, KyDX9Direct3D::kReleaseTexture);
        return false;
    }
    return true;
}

// =====================================================================
// [SECTION] Update
// =====================================================================

void KyDX9SourceTextureData::Update() {
    auto* texture = KyDynamicCast<KySourceTexture>(m_pkTexture);
    KyPixelData* pixels = texture != nullptr ? texture->GetSourcePixelData() : nullptr;
    if (m_bFailed || pixels == nullptr || m_pkD3DTexture == nullptr) return;
    KyPalette* palette = pixels->GetPalette();
    const uint32_t paletteRevision = palette != nullptr ? palette->GetRevisionID() : 0;
    const bool paletteChanged = palette != m_spPalette || paletteRevision != m_uiPaletteRevision;
    m_spPalette = palette;
    m_uiPaletteRevision = paletteRevision;
    if (!paletteChanged && pixels->GetRevisionID() == m_uiPixelRevision) return;
    KyImageConverter* converter = KyImageConverter::GetImageConverter();
    if (converter == nullptr) return;
    KyPointer<KyPixelData> converted =
        converter->ConvertPixelData(*pixels, m_kPixelFormat, nullptr, m_bMipmapped);
    if (!converted) return;
    m_uiPixelRevision = pixels->GetRevisionID();
    if (m_pkD3DTexture->GetType() == D3DRTYPE_TEXTURE)
        CopyDataToSurface(static_cast<IDirect3DTexture9*>(m_pkD3DTexture), *converted,
                          m_uiSkippedLevels);
}

// =====================================================================
// [SECTION] Cube maps
// =====================================================================

KyDX9SourceCubeMapData::KyDX9SourceCubeMapData(KyTexture* texture, KyDX9Renderer* renderer)
    : KyDX9SourceTextureData(texture, renderer) {}

void KyDX9SourceCubeMapData::Update() {}

KyDX9SourceCubeMapData* KyDX9SourceCubeMapData::Create(KySourceTexture* texture,
                                                       KyDX9Renderer* renderer) {
    if (texture == nullptr || renderer == nullptr || renderer->GetD3DDevice() == nullptr)
        return nullptr;
    // 1.
    const FormatTable table(*renderer, KyDX9Renderer::kTableCube);
    if (table.Empty()) {
        KyRenderer::Warning(
            "KyDX9SourceCubeMapData::Create> No Cube Map texture formats supported\n");
        return nullptr;
    }
    KyPointer<KyDX9SourceCubeMapData> data =
        new (std::nothrow) KyDX9SourceCubeMapData(texture, renderer);
    if (!data) return nullptr;
    const KyTexture::FormatRequest& request = texture->GetFormatRequest();
    const char* name = texture->GetFileName().Exists() ? texture->GetFileName().GetText() : "";
    KyImageConverter* converter = KyImageConverter::GetImageConverter();
    // 2.
    KyPersistentSrcTextureRendererData* persistent = texture->GetPersistentSourceRendererData();
    KyPointer<KyPixelData> pixels = texture->GetSourcePixelData();
    bool fileExists = false, fileReadable = false;
    if (persistent == nullptr && !pixels && name[0] != '\0') {
        if (texture->GetLoadDirectToRendererHint() && data->LoadDirect(name, true)) {
            texture->SetRendererData(data);
            return data;
        }
        texture->ReadTexelsFromFile();
        pixels = texture->GetSourcePixelData();
        if (!pixels) {
            tov::File* file = tov::File::GetFile(name, 0, 0x8000, false);
            fileExists = file != nullptr && file->IsGood();
            delete file;
            fileReadable = fileExists && converter != nullptr && converter->CanReadFile(name);
        }
    }
    // 3.
    KyPointer<KyPixelData> replacement;
    const KyPixelFormat* chosen = nullptr;
    const D3DCAPS9& caps = renderer->GetDeviceCaps();
    if (persistent != nullptr) {
        const uint32_t edge = persistent->GetLevelWidth(0);
        if (persistent->GetTargetPlatform() != KyPersistentSrcTextureRendererData::kDX9 ||
            persistent->GetPixels() == nullptr || persistent->GetNumMipmapLevels() == 0) {
            KyRenderer::Error(
                "Texture %s contains persistent source texture data for a platform other than DX9; "
                "cannot convert.\n",
                name);
            replacement = data->Replacement(kErrorCubeFormat);
        } else if (!PersistentDataFits(*persistent) || persistent->GetFaces() != 6) {
            KyRenderer::Error(
                "Texture %s contains persistent cube-map data whose levels or faces lie outside "
                "its texels; cannot use it.\n",
                name);
            replacement = data->Replacement(kErrorCubeFormat);
        } else if (edge != persistent->GetLevelHeight(0) || !KyDX9IsPowerOfTwo(edge)) {
            replacement = data->Replacement(kErrorCubeSize);
        } else if ((chosen = StoredFormatSlot(*renderer, table, persistent->GetPixelFormat())) ==
                   nullptr) {
            replacement = data->Replacement(kErrorCubeFormat);
        } else if (edge > caps.MaxTextureWidth || edge > caps.MaxTextureHeight) {
            chosen = nullptr;
            replacement = data->Replacement(kErrorCubeSize);
        }
    } else if (pixels) {
        const uint32_t edge = pixels->GetWidth(0);
        const uint32_t kind = pixels->GetPixelFormat().m_kind;
        if (edge != pixels->GetHeight(0) || !KyDX9IsPowerOfTwo(edge) || pixels->GetFaces() != 6) {
            replacement = data->Replacement(kErrorCubeSize);
        } else if (kind == KyPixelFormat::KIND_PALETTE ||
                   kind == KyPixelFormat::KIND_PALETTE_ALPHA ||
                   (chosen = KyDX9ChooseTextureFormat(pixels->GetPixelFormat(), request,
                                                      table.slots)) == nullptr) {
            chosen = nullptr;
            replacement = data->Replacement(kErrorCubeFormat);
        } else if (edge > caps.MaxTextureWidth || edge > caps.MaxTextureHeight) {
            chosen = nullptr;
            replacement = data->Replacement(kErrorSize);
        }
    } else if (!fileExists) {
        KyRenderer::Error("Failed to find texture %s\n", name);
        replacement = data->Replacement(kErrorCubeFileMissing);
    } else if (fileReadable) {
        KyRenderer::Error("Texture file %s found and supported, but could not be loaded\n", name);
        replacement = data->Replacement(kErrorCubeFileUnreadable);
    } else {
        KyRenderer::Error("Texture file %s found, but format is not supported\n", name);
        replacement = data->Replacement(kErrorCubeFileFormat);
    }
    // 4.
    const bool mipCubes = renderer->GetMipmappedCubeMaps();
    data->m_bMipmapped = (!data->m_bFailed && request.m_eMipMapped == KyTexture::MIPMAP_ON) ||
                         (request.m_eMipMapped == KyTexture::MIPMAP_AUTO &&
                          KySourceTexture::GetDefaultMipmapping() && mipCubes);
    if (data->m_bFailed) data->m_bMipmapped = false;
    // 5.
    bool made = false;
    if (chosen != nullptr && persistent != nullptr) {
        made = data->CreateCubeMapFromRendererData(*persistent, WithSlot(*chosen, table.slots));
    } else if (chosen != nullptr) {
        made = data->CreateCubeMap(*pixels, WithSlot(*chosen, table.slots),
                                   data->m_bMipmapped && mipCubes);
    } else if (replacement) {
        // A replacement image has one face: it goes on all six.
        KyPointer<KyPixelData> faces =
            KyPixelData::Create(replacement->GetWidth(0), replacement->GetHeight(0),
                                replacement->GetPixelFormat(), 1, 6);
        if (faces) {
            for (uint32_t face = 0; face < 6; ++face)
                std::memcpy(faces->GetPixels(0, face), replacement->GetPixels(0, 0),
                            replacement->GetSizeInBytes(0));
            made = data->CreateCubeMap(*faces, DefaultFormat(*renderer, KyDX9Renderer::kTableCube),
                                       false);
        }
    }
    if (!made) return nullptr;
    texture->SetRendererData(data);
    if (KySourceTexture::GetReleaseAfterUpload() && texture->GetStatic()) texture->ReleaseTexels();
    return data;
}

bool KyDX9SourceCubeMapData::CreateCubeMap(KyPixelData& source, const KyPixelFormat& format,
                                           bool mipmapped) {
    KyPointer<KyPixelData> converted = &source;
    if (!m_bFailed) {
        KyImageConverter* converter = KyImageConverter::GetImageConverter();
        converted = converter != nullptr
                        ? converter->ConvertPixelData(source, format, nullptr, mipmapped)
                        : nullptr;
        if (!converted) return false;
        m_uiPixelRevision = source.GetRevisionID();
    }
    SetPixelFormat(format);
    const uint32_t edge = converted->GetWidth(0);
    const uint32_t levels =
        m_pkRenderer->GetMipmappedCubeMaps() ? converted->GetNumMipmapLevels() : 1;
    IDirect3DCubeTexture9* cube = nullptr;
    HRESULT result = m_pkRenderer->GetD3DDevice()->CreateCubeTexture(
        edge, levels, 0, KyDX9Formats::ToDevice(format), D3DPOOL_MANAGED, &cube);
    if (FAILED(result) || cube == nullptr) {
        KyRenderer::Warning(
            "KyDX9SourceCubeMapData::CreateCubeMap> Failed CreateCubeTexture - %s\n",
            KyDX9Renderer::GetResultName(result));
        return false;
    }
    m_pkD3DTexture = cube;
    m_usLevels = static_cast<uint16_t>(levels);
    SetSize(edge, edge);
    if (converted->GetFaces() < 6) return false;
    const uint32_t copied = std::min(levels, converted->GetNumMipmapLevels());
    if (!CopyCubeFaces(cube, converted->GetPixelFormat(), copied, [&](uint32_t face, uint32_t level) {
            return SourceLevel{converted->GetWidth(level), converted->GetHeight(level),
                               converted->GetPixels(level, face),
                               uint64_t{converted->GetOffset(level + 1)} - converted->GetOffset(level)};
        }))
        return false;
    m_uiByteSize =
        static_cast<uint32_t>(std::min<uint64_t>(converted->GetTotalSizeInBytes(), UINT32_MAX));
    return true;
}

bool KyDX9SourceCubeMapData::CreateCubeMapFromRendererData(
    const KyPersistentSrcTextureRendererData& stored, const KyPixelFormat& format) {
    SetPixelFormat(format);
    const uint32_t edge = stored.GetLevelWidth(0);
    const uint32_t levels = m_pkRenderer->GetMipmappedCubeMaps() ? stored.GetNumMipmapLevels() : 1;
    m_bMipmapped = levels > 1;
    const D3DFORMAT d3dFormat = KyDX9Formats::ToDevice(format);
    IDirect3DCubeTexture9* cube = nullptr;
    const HRESULT result = m_pkRenderer->GetD3DDevice()->CreateCubeTexture(
        edge, levels, 0, d3dFormat, D3DPOOL_MANAGED, &cube);
    if (FAILED(result) || cube == nullptr) {
        KyRenderer::Warning(
            "KyDX9SourceCubeMapData::CreateCubeMap> Failed CreateCubeTexture - %s\n",
            KyDX9Renderer::GetResultName(result));
        return false;
    }
    m_pkD3DTexture = cube;
    m_usLevels = static_cast<uint16_t>(levels);
    SetSize(edge, edge);
    m_spPalette = stored.GetPalette();
    m_uiByteSize = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{stored.GetFaceSize()} * stored.GetFaces(), UINT32_MAX));
    return CopyCubeFaces(cube, stored.GetPixelFormat(), levels,
                         [&](uint32_t face, uint32_t level) { return StoredLevel(stored, face, level); });
}
