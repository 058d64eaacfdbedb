// Source textures: textures whose texels come from an image file, from
// pixel data in memory, or from stored platform-ready data. They are file
// objects ("KySourceTexture", "KySourceCubeMap",
// "KyPersistentSrcTextureRendererData"). A texture that names an external
// image file is shared through the stream's texture table: a second file
// naming the same image links to the first texture.
#pragma once

#include <cstdint>

#include "engine/main/image/KyPalette.h"
#include "engine/main/image/KyPixelData.h"
#include "engine/main/render/KyTexture.h"
#include "tov/Strings/InternedString.h"

class KySearchPath;

// Texels stored ready for one platform: every level of every face in one
// block, as pixel data keeps them, with the platform they were made for.
class KyPersistentSrcTextureRendererData : public KyTextureRendererData {
    KY_DECLARE_RTTI
public:
    enum TargetPlatform : uint32_t {
        kXbox360 = 0,
        kPS3 = 1,
        kDX9 = 2,
        kD3D10 = 3,
        kWii = 4,
        kGeneric = 5,
        kD3D11 = 6,
    };
    static constexpr uint32_t kMaxLevels = KyPixelData::kMaxLevels;

    KyPersistentSrcTextureRendererData();
    ~KyPersistentSrcTextureRendererData() override;

    // Frees any old block, then one block of faces x (face size rounded up to
    // 4) texel bytes followed by the per-level widths, heights and offsets.
    // False when memory is out (or the sizes are past the pixel data limit).
    virtual bool AllocateData(uint32_t levels, uint32_t faces, uint32_t faceSize);
    virtual void FreeData();

    uint32_t GetNumMipmapLevels() const { return m_uiLevels; }
    uint32_t GetFaces() const { return m_uiFaces; }
    uint32_t GetPixelStride() const { return m_uiPixelStride; }
    uint32_t GetFaceSize() const { return m_puiOffsets ? m_puiOffsets[m_uiLevels] : 0; }
    uint32_t GetTargetPlatform() const { return m_eTargetPlatform; }
    void SetTargetPlatform(uint32_t platform) { m_eTargetPlatform = platform; }
    static const char* GetPlatformName(uint32_t platform);
    uint32_t GetLevelWidth(uint32_t level) const { return level < m_uiLevels ? m_puiWidths[level] : 0; }
    uint32_t GetLevelHeight(uint32_t level) const { return level < m_uiLevels ? m_puiHeights[level] : 0; }
    uint32_t GetOffset(uint32_t level) const { return level <= m_uiLevels && m_puiOffsets ? m_puiOffsets[level] : 0; }
    uint8_t* GetPixels() const { return m_pucPixels; }
    KyPalette* GetPalette() const { return m_spPalette; }
    void SetPalette(KyPalette* palette) { m_spPalette = palette; }
    // Stored copy of pixel data (its format, levels, faces and texels).
    bool CopyFrom(const KyPixelData& data, uint32_t platform);

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // Registers this class's create function again (a renderer that put its
    // own class under this name calls it when it goes).
    static void RestoreDefaultLoader();

private:
    uint8_t* m_pucPixels = nullptr;
    uint32_t* m_puiWidths = nullptr;
    uint32_t* m_puiHeights = nullptr;
    uint32_t* m_puiOffsets = nullptr;  // levels + 1 entries
    uint32_t m_uiSecondSize = 0;
    uint32_t m_uiLevels = 0;
    uint32_t m_uiPixelStride = 0;
    uint32_t m_uiFaces = 0;
    uint32_t m_eTargetPlatform = kGeneric;
    KyPointer<KyPalette> m_spPalette;
};

class KySourceTexture : public KyTexture {
    KY_DECLARE_RTTI
public:
    KySourceTexture();
    ~KySourceTexture() override;

    // A texture of an image file. With preload on, its renderer data is
    // made at once, and a failure there gives null.
    static KySourceTexture* Create(const KyFixedString& fileName, const FormatRequest& request,
                                   bool directLoadHint = false, bool persistent = false, bool isStatic = true);
    // A texture of pixel data (held), without a file name.
    static KySourceTexture* Create(KyPixelData* pixelData, const FormatRequest& request, bool isStatic = true);
    // An edge x edge texture of one 8-bit intensity channel of noise: the C
    // runtime's generator seeded with `seed`, each texel its value >> 7.
    static KySourceTexture* CreateNoiseTexture(uint32_t edge, uint32_t seed);

    // Level 0, from the renderer data when it exists.
    uint32_t GetWidth() const override;
    uint32_t GetHeight() const override;

    const KyFixedString& GetFileName() const { return m_kFilename; }
    // Standardised, with its platform form.
    void SetFileName(const KyFixedString& fileName) { SetFileNames(fileName); }
    const KyFixedString& GetPlatformSpecificFilename() const { return m_kPlatformFilename; }
    KyPixelData* GetSourcePixelData() const { return m_spSrcPixelData; }
    void SetSourcePixelData(KyPixelData* data) { m_spSrcPixelData = data; }
    KyPersistentSrcTextureRendererData* GetPersistentSourceRendererData() const { return m_spPersistentSrcRendererData; }
    void SetPersistentSourceRendererData(KyPersistentSrcTextureRendererData* data) {
        m_spPersistentSrcRendererData = data;
    }
    bool GetStatic() const { return m_bStatic; }
    void SetStatic(bool isStatic) { m_bStatic = isStatic; }
    bool GetLoadDirectToRendererHint() const { return m_bLoadDirectToRendererHint; }
    bool GetPersistentSourceRendererDataFlag() const { return m_bSrcRendererDataIsPersistent; }

    // Reads the file into pixel data (once; nothing when texels or stored
    // data exist, or without a file name).
    virtual void ReadTexelsFromFile();
    // Drops the pixel data (the renderer data stays).
    virtual void ReleaseTexels();
    // Through the current renderer (true without one); then drops the
    // texels of a static texture when release-after-upload is on.
    virtual bool CreateRendererData();

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FinishLinks(KyStream& stream) override;

    // '/' becomes '\', repeated backslashes collapse.
    static KyFixedString StandardizeFileName(const KyFixedString& name);
    // The first live source texture other than `skip` whose file name
    // equals `name` ignoring case; the texture tables' search of all.
    static KyObject* FindByFileName(const char* name, KyObject* skip);

    // ---- Process-wide settings (set by the main thread; code that changes
    // one for a while restores it).
    static bool GetPreload();
    static void SetPreload(bool preload);
    static bool GetReleaseAfterUpload();
    static void SetReleaseAfterUpload(bool release);
    static bool GetDefaultMipmapping();
    static void SetDefaultMipmapping(bool mipmap);

protected:
    // The file names: standardised, then the platform form.
    void SetFileNames(const KyFixedString& fileName);
    // The fields up to the link id (external flag and file name).
    void LoadNamesAndLink(KyStream& stream);
    // Finds the file along the stream's search path and shares the texture
    // through the stream's table (external or embedded).
    void ShareThroughTable(KyStream& stream, bool external);
    void LoadPreferences(KyStream& stream, bool withPersistentFlag);

    KyFixedString m_kFilename;
    KyFixedString m_kPlatformFilename;
    KyPointer<KyPersistentSrcTextureRendererData> m_spPersistentSrcRendererData;
    KyPointer<KyPixelData> m_spSrcPixelData;
    bool m_bStatic = true;
    bool m_bLoadDirectToRendererHint = false;
    bool m_bSrcRendererDataIsPersistent = false;
};

class KySourceCubeMap : public KySourceTexture {
    KY_DECLARE_RTTI
public:
    static constexpr uint32_t kFaces = 6;

    KySourceCubeMap();
    ~KySourceCubeMap() override;

    // A cube of a cube-map image file; with preload on, made at once (a
    // failure there gives null).
    static KySourceCubeMap* Create(const KyFixedString& fileName, const FormatRequest& request, bool isStatic = true);

    void ReadTexelsFromFile() override;
    bool CreateRendererData() override;

    // Reads six single-face images along the search path and assembles
    // them; false (nothing kept) unless all six read.
    bool LoadFaceFiles(const char* const faceNames[kFaces], KySearchPath& searchPath);
    // One six-face pixel data of face 0's size, format and levels.
    bool AssembleFaces(KyPixelData* const faces[kFaces]);

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FinishLinks(KyStream& stream) override;

private:
    [[maybe_unused]] uint32_t m_uiUnused = 0;  // the record's layout has it
    // Older records link six single-face pixel data.
    bool m_bOldFaceLinks = false;
};
