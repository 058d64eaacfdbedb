// KyTexture: the engine's texture objects. A texture carries the caller's
// format preferences and, once the renderer has made it, the renderer's
// data (device texture, size and device format). Every texture is on one
// process-wide list (its own recursive lock), so that a renderer can drop
// the data of all of them and the texture tables can search them by file.
//
// Also here: the substitute pixel data renderers show for a texture they
// cannot make (the error checkerboards), built once per kind and cached.
#pragma once

#include <cstdint>

#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/image/KyPixelData.h"
#include "engine/main/object/KyObjectNET.h"
#include "tov/Threads/CriticalSection.h"

class KyTexture;

// What the renderer made for a texture. The texture owns it.
class KyTextureRendererData : public KyObject {
    KY_DECLARE_RTTI
public:
    explicit KyTextureRendererData(KyTexture* texture = nullptr) : m_pkTexture(texture) {}

    KyTexture* GetTexture() const { return m_pkTexture; }
    void SetTexture(KyTexture* texture) { m_pkTexture = texture; }
    uint32_t GetWidth() const { return m_uiWidth; }
    uint32_t GetHeight() const { return m_uiHeight; }
    void SetSize(uint32_t width, uint32_t height) {
        m_uiWidth = width;
        m_uiHeight = height;
    }
    const KyPixelFormat& GetPixelFormat() const { return m_kPixelFormat; }
    void SetPixelFormat(const KyPixelFormat& format) { m_kPixelFormat = format; }

protected:
    KyTexture* m_pkTexture;  // back pointer, set by the renderer
    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
    KyPixelFormat m_kPixelFormat;
};

class KyTexture : public KyObjectNET {
    KY_DECLARE_RTTI
public:
    // The renderer maps each layout to the closest device format it has.
    enum TexelLayout : uint32_t {
        LAYOUT_PALETTE_8 = 0,
        LAYOUT_COLOR_16 = 1,
        LAYOUT_COLOR_32 = 2,
        LAYOUT_COMPRESSED = 3,
        LAYOUT_BUMP = 4,
        LAYOUT_PALETTE_4 = 5,
        LAYOUT_AUTO = 6,
        LAYOUT_SINGLE_8 = 7,
        LAYOUT_R16 = 8,
        LAYOUT_R32 = 9,
        LAYOUT_RG32 = 10,
        LAYOUT_RG64 = 11,
        LAYOUT_FLOAT_RGBA32 = 12,
        LAYOUT_FLOAT_RGBA64 = 13,
        LAYOUT_FLOAT_RGBA128 = 14,
        LAYOUT_SINGLE_4 = 15,
    };
    enum AlphaUse : uint32_t { ALPHA_NONE = 0, ALPHA_ONE_BIT = 1, ALPHA_FULL = 2, ALPHA_AUTO = 3 };
    enum MipmapMode : uint32_t { MIPMAP_OFF = 0, MIPMAP_ON = 1, MIPMAP_AUTO = 2 };

    // The caller's preferences, in their order in memory.
    struct FormatRequest {
        uint32_t m_ePixelLayout = LAYOUT_AUTO;
        uint32_t m_eAlphaFormat = ALPHA_AUTO;
        uint32_t m_eMipMapped = MIPMAP_AUTO;
        bool operator==(const FormatRequest&) const = default;
    };

    // Error checkerboards: kinds are 0x80000000 + k, k = 0..13.
    static constexpr uint32_t kErrorKindBase = 0x80000000;
    static constexpr uint32_t kErrorKindCount = 14;
    static constexpr uint32_t kErrorTextureSize = 32;

    ~KyTexture() override;

    // Width and height of level 0.
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;

    const FormatRequest& GetFormatRequest() const { return m_kFormatRequest; }
    void SetFormatRequest(const FormatRequest& request) { m_kFormatRequest = request; }
    KyTextureRendererData* GetRendererData() const { return m_spRendererData; }
    // Replaces (and so drops) the old data. Renderers only.
    void SetRendererData(KyTextureRendererData* data) { m_spRendererData = data; }

    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // ---- The list of every texture. Walk it under the lock.
    static KyTexture* GetFirstTexture();
    KyTexture* GetNextTexture() const { return m_pkNext; }
    static tov::CriticalSection& GetListLock();

    // ---- Error textures (any thread; the table has its own lock).
    // Null for a code without the high bit, or k past 13. The table keeps
    // the data; the texture is not consulted.
    static KyPixelData* GetErrorTexturePixelData(const KyTexture* texture, uint32_t kind);
    // The renderer's format for them; drops the cached ones.
    static void SetErrorTextureFormat(const KyPixelFormat& format);
    static const KyPixelFormat& GetErrorTextureFormat();
    static void ReleaseErrorTextures();
    // An edge x edge checkerboard of four squares: colour A top-left and
    // bottom-right. RGBA colours in 0..1, one level, `faces` faces.
    static KyPixelData* CreateCheckerPixelData(uint32_t edge, const float colorA[4], const float colorB[4],
                                               uint32_t faces, const KyPixelFormat& format);

protected:
    // Appends itself to the list.
    KyTexture();

    FormatRequest m_kFormatRequest;
    KyPointer<KyTextureRendererData> m_spRendererData;

private:
    void AddToList();
    void RemoveFromList();

    KyTexture* m_pkPrev = nullptr;
    KyTexture* m_pkNext = nullptr;
};
