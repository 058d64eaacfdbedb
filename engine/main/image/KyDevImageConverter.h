// KyDevImageConverter: the full image converter the render service installs.
// It reads scene-graph, TGA, SGI, DDS and BMP files, converts between the
// formats of its row-converter table, decompresses DXT, makes box-filtered
// mipmaps and bump maps from height maps, and chooses formats for target
// platforms. Conversions may run on any thread; each reader serialises its
// own reads.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/image/KyImageConverter.h"

class KyDevImageConverter : public KyImageConverter {
public:
    static const KyRTTI ms_RTTI;

    // Values of KyPersistentSrcTextureRendererData's target platform.
    enum Platform : uint32_t {
        PLATFORM_XBOX360 = 0,
        PLATFORM_PS3 = 1,
        PLATFORM_DX9 = 2,
        PLATFORM_D3D10 = 3,
        PLATFORM_WII = 4,
        PLATFORM_GENERIC = 5,
        PLATFORM_D3D11 = 6,
    };
    // A texture's format preferences as the selectors read them (values of
    // KyTexture's layout and alpha use).
    struct FormatPreferences {
        uint32_t pixelLayout = 6;
        uint32_t alphaUse = 3;
        uint32_t mipmapMode = 2;
    };

    // Readers asked in the order scene-graph image, TGA, SGI, DDS, BMP.
    KyDevImageConverter();
    ~KyDevImageConverter() override;

    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    bool CanReadFile(const char* path) override;
    bool ReadImageHeader(const char* path, KyImageHeader& header) override;
    KyPointer<KyPixelData> ReadImageFile(const char* path, KyPixelData* existing) override;
    bool CanConvertPixelData(const KyPixelFormat& source, const KyPixelFormat& destination) override;
    KyPointer<KyPixelData> ConvertPixelData(KyPixelData& source, const KyPixelFormat& destination,
                                            KyPixelData* existing, bool mipmap) override;

    virtual bool IsStandardFormat(const KyPixelFormat& format) const;
    // P4A, P8A, R8G8B8A8, B8G8R8A8 and A8R8G8B8.
    virtual bool IsAlphaStandardFormat(const KyPixelFormat& format) const;
    // P4, P8, R8G8B8 and B8G8R8.
    virtual bool IsOpaqueStandardFormat(const KyPixelFormat& format) const;
    // The source's level 0 and a box-filtered chain, in R8G8B8 (opaque
    // standard sources) or R8G8B8A8 (alpha ones); null for other formats.
    virtual KyPointer<KyPixelData> GenerateMipmaps(KyPixelData& source, KyPixelData* existing);
    // One file per level (a null-terminated list of at least `levels`
    // names); level 0 may be given. Null when a file is missing or a level
    // is not the size its place needs.
    virtual KyPointer<KyPixelData> ReadMipmapFiles(const char* const* names, uint32_t levels, KyPixelData* level0);
    // Converts one level (or all the destination's, -1) of every face.
    virtual bool ConvertLevels(KyPixelData& destination, const KyPixelData& source, int32_t level);
    // A bump map of the heights in the first byte of each texel; null for
    // sources other than R8G8B8 and R8G8B8A8.
    virtual KyPointer<KyPixelData> ConvertToBumpMap(const KyPixelData& heights, const KyPixelFormat& destination);
    // Takes ownership; asked before the others.
    virtual void AddReader(KyImageReader* reader);
    // The standard format for a target platform; null for an unknown one.
    virtual const KyPixelFormat* FindPlatformFormat(uint32_t platform, const FormatPreferences& preferences,
                                                    const KyPixelFormat& source, const KyPixelFormat& hint);
    virtual KyPointer<KyPixelData> ConvertForPlatform(uint32_t platform, const FormatPreferences& preferences,
                                                      KyPixelData& source, const KyPixelFormat& hint);
    const std::vector<KyImageReader*>& GetReaderList() const { return m_readers; }

    // The per-platform selectors.
    virtual const KyPixelFormat* SelectD3D10Format(const FormatPreferences& preferences, const KyPixelFormat& source,
                                                   const KyPixelFormat& hint);
    virtual const KyPixelFormat* SelectDX9Format(const FormatPreferences& preferences, const KyPixelFormat& source,
                                                 const KyPixelFormat& hint);
    virtual const KyPixelFormat* SelectXbox360Format(const FormatPreferences& preferences,
                                                     const KyPixelFormat& source, const KyPixelFormat& hint);
    virtual const KyPixelFormat* SelectPS3Format(const FormatPreferences& preferences, const KyPixelFormat& source,
                                                 const KyPixelFormat& hint);
    virtual const KyPixelFormat* SelectWiiFormat(const FormatPreferences& preferences, const KyPixelFormat& source,
                                                 const KyPixelFormat& hint);

private:
    // Head first.
    std::vector<KyImageReader*> m_readers;
};
