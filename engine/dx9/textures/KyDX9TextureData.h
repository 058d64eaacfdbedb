// What an engine texture is on this renderer: the device texture and what
// describes it (size, levels, format, bytes). The family, one class per
// texture kind:
//
//   KyDX9TextureData                 the base: owns the device texture
//     KyDX9SourceTextureData         a source texture (pixel data, stored
//                                    data or an image file)
//       KyDX9SourceCubeMapData       a source cube map
//     KyDX9RenderedTextureData       a render-target texture
//       KyDX9RenderedCubeMapData     a render-target cube map
//     KyDX9DynamicTextureData        a texture the CPU rewrites
//
// The texture holds its data (KyTexture::SetRendererData); the data points
// back without a reference. A texture that cannot be used gets the
// replacement image of its error code and is marked failed.
//
// Threads: creation under the renderer's source-texture lock (loading
// threads may ask); device objects go through the deferred release, so data
// may be destroyed anywhere.
#pragma once

#include <cstdint>

#include "engine/main/render/KyTexture.h"
#include "platform/gpu/D3D9.h"

class KyDX9Renderer;
class KyPalette;

inline bool KyDX9IsPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}
class KyPersistentSrcTextureRendererData;
class KyPixelData;
class KySourceTexture;

class KyDX9TextureData : public KyTextureRendererData {
    KY_DECLARE_RTTI
public:
    // Kind flags.
    static constexpr uint32_t kKindSource = 0x1;
    static constexpr uint32_t kKindRenderTarget = 0x2;
    static constexpr uint32_t kKindDynamic = 0x4;
    // The replacement images' codes (KyTexture's error kinds).
    static constexpr uint32_t kErrorPersistentData = 0x80000004;  // stored data or format unusable
    static constexpr uint32_t kErrorFileMissing = 0x80000005;
    static constexpr uint32_t kErrorSize = 0x80000006;
    static constexpr uint32_t kErrorFileFormat = 0x80000007;
    static constexpr uint32_t kErrorFileUnreadable = 0x80000008;
    static constexpr uint32_t kErrorCubeFormat = 0x80000009;
    static constexpr uint32_t kErrorCubeFileMissing = 0x8000000A;
    static constexpr uint32_t kErrorCubeSize = 0x8000000B;
    static constexpr uint32_t kErrorCubeFileFormat = 0x8000000C;
    static constexpr uint32_t kErrorCubeFileUnreadable = 0x8000000D;
    // GetTextureFormatSlot's answer for no slot.
    static constexpr uint32_t kNoFormatSlot = 22;

    ~KyDX9TextureData() override;

    KyDX9Renderer* GetRenderer() const { return m_pkRenderer; }
    gpu::IDirect3DBaseTexture9* GetD3DTexture() const { return m_pkD3DTexture; }
    uint16_t GetLevels() const { return m_usLevels; }
    bool IsSource() const { return (m_uiKindFlags & kKindSource) != 0; }
    bool IsRenderTarget() const { return (m_uiKindFlags & kKindRenderTarget) != 0; }
    bool IsDynamic() const { return (m_uiKindFlags & kKindDynamic) != 0; }
    bool IsFailed() const { return m_bFailed; }
    uint32_t GetSkippedLevels() const { return m_uiSkippedLevels; }
    // The error code whose replacement stands in (0 when none).
    uint32_t GetErrorCode() const { return m_uiErrorCode; }
    // The format-table slot of the data's format; kNoFormatSlot for none.
    uint32_t GetFormatSlot() const;

    // Takes the texture (one reference moves in): levels, size and format
    // from its top level. False for palette formats and unknown types.
    virtual bool InitializeFromD3DTexture(gpu::IDirect3DBaseTexture9* texture);

    // Every texture of the texture list drops its renderer data.
    static void PurgeAll();

protected:
    KyDX9TextureData(KyTexture* texture, KyDX9Renderer* renderer, uint32_t kindFlags);
    // Lets the device texture go (render state forgets it; deferred release).
    void ReleaseD3DTexture();

    KyDX9Renderer* m_pkRenderer;
    gpu::IDirect3DBaseTexture9* m_pkD3DTexture = nullptr;  // one reference
    uint16_t m_usLevels = 0;
    uint32_t m_uiKindFlags;
    bool m_bFailed = false;
    bool m_bMipmapped = false;
    uint32_t m_uiByteSize = 0;
    uint32_t m_uiSkippedLevels = 0;
    uint32_t m_uiErrorCode = 0;
};

class KyDX9SourceTextureData : public KyDX9TextureData {
    KY_DECLARE_RTTI
public:
    // The data of a source texture (a cube map goes to the cube's Create);
    // set as the texture's renderer data. Never null for a source texture
    // on a device: what cannot be used becomes its replacement image.
    static KyDX9SourceTextureData* Create(KySourceTexture* texture, KyDX9Renderer* renderer);
    ~KyDX9SourceTextureData() override;

    bool InitializeFromD3DTexture(gpu::IDirect3DBaseTexture9* texture) override;
    // Uploads again what changed of the texture's pixel data or palette.
    virtual void Update();
    virtual KyPalette* GetPalette() const { return m_spPalette; }

    // Sizes the device may take (powers of two, or what its flags allow;
    // within its largest size and side ratio).
    static bool IsSizeSupported(const KyDX9Renderer& renderer, uint32_t width, uint32_t height,
                                bool conditionalIsEnough);
    static bool WithinDeviceLimits(const KyDX9Renderer& renderer, uint32_t width, uint32_t height);
    // Level sizes after `skip` halvings ((n + n mod 2) / 2 each).
    static uint32_t SkipSize(uint32_t size, uint32_t skip);
    // The device level count and skip for a chain of `levels` levels.
    static void ComputeSkip(uint32_t levels, uint32_t globalSkip, uint32_t& skip);

    // Fills the device texture's levels from pixel data: device level i
    // gets level i + skip (of face `face`). False with the error reported.
    static bool CopyDataToSurface(gpu::IDirect3DTexture9* texture, const KyPixelData& data,
                                  uint32_t skip);
    static bool CopyRendererDataToSurface(gpu::IDirect3DTexture9* texture,
                                          const KyPersistentSrcTextureRendererData& data);
    // Whether stored data's levels lie inside its texel bytes.
    static bool PersistentDataFits(const KyPersistentSrcTextureRendererData& data);

protected:
    KyDX9SourceTextureData(KyTexture* texture, KyDX9Renderer* renderer);
    // The replacement image of a code, with the failed flag.
    KyPointer<KyPixelData> Replacement(uint32_t code);
    bool CreateSurf(const KyPixelData& data, bool anySize);
    bool FillFromPixelData(KyPixelData& source, const KyPixelFormat& format, bool anySize);
    bool FillFromPersistentData(const KyPersistentSrcTextureRendererData& data);
    // The direct load of an image file (.bmp, .tga, .dds); false leaves
    // the data as it was.
    bool LoadDirect(const char* path, bool cube);

    KyPointer<KyPalette> m_spPalette;
    uint32_t m_uiPaletteRevision = 0;
    uint32_t m_uiPixelRevision = 0;
};

class KyDX9SourceCubeMapData : public KyDX9SourceTextureData {
    KY_DECLARE_RTTI
public:
    // Null with a warning when the device has no cube format.
    static KyDX9SourceCubeMapData* Create(KySourceTexture* texture, KyDX9Renderer* renderer);
    void Update() override;

private:
    KyDX9SourceCubeMapData(KyTexture* texture, KyDX9Renderer* renderer);
    bool CreateCubeMap(KyPixelData& data, const KyPixelFormat& format, bool mipmapped);
    // The six faces of stored data, copied as they are in their own format.
    bool CreateCubeMapFromRendererData(const KyPersistentSrcTextureRendererData& stored,
                                       const KyPixelFormat& format);
};

class KyDX9RenderedTextureData : public KyDX9TextureData {
    KY_DECLARE_RTTI
public:
    // The texture's 2D buffer gets its buffer data from level 0. Null (with
    // a warning) when the device refuses.
    static KyDX9RenderedTextureData* Create(KyTexture* texture, KyDX9Renderer* renderer);
    ~KyDX9RenderedTextureData() override;

protected:
    KyDX9RenderedTextureData(KyTexture* texture, KyDX9Renderer* renderer);
};

class KyDX9RenderedCubeMapData : public KyDX9RenderedTextureData {
    KY_DECLARE_RTTI
public:
    static KyDX9RenderedCubeMapData* Create(KyTexture* texture, KyDX9Renderer* renderer);
    ~KyDX9RenderedCubeMapData() override;

private:
    KyDX9RenderedCubeMapData(KyTexture* texture, KyDX9Renderer* renderer);
};

class KyDX9DynamicTextureData : public KyDX9TextureData {
    KY_DECLARE_RTTI
public:
    static KyDX9DynamicTextureData* Create(KyTexture* texture, KyDX9Renderer* renderer);
    ~KyDX9DynamicTextureData() override;

    // The system-memory copy the CPU writes when the device has no dynamic
    // textures (null otherwise).
    gpu::IDirect3DTexture9* GetStagingTexture() const { return m_pkStaging; }
    bool IsLocked() const { return m_bLocked; }
    void SetLocked(bool locked) { m_bLocked = locked; }

private:
    KyDX9DynamicTextureData(KyTexture* texture, KyDX9Renderer* renderer);
    gpu::IDirect3DTexture9* m_pkStaging = nullptr;  // one reference
    bool m_bLocked = false;
};

// The format of a texture-format table closest to a source format and the
// texture's preferences; null for none. `table` holds 22 slots (null where
// the device lacks the format); a slot counts when the image converter can
// convert the source into it.
const KyPixelFormat* KyDX9ChooseTextureFormat(const KyPixelFormat& source,
                                              const KyTexture::FormatRequest& request,
                                              const KyPixelFormat* const* table);
