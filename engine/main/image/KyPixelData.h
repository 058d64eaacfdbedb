// KyPixelData: every mipmap level of every face of one image in one block,
// in one KyPixelFormat, with the palette of palettized formats. Level l of
// face f starts at pixels + f * face size + offset[l]. Readers build it on
// loader threads and hand it over by reference; it takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/main/image/KyPalette.h"
#include "engine/main/image/KyPixelFormat.h"
#include "engine/main/object/KyObject.h"

class KyStream;

// The level table of a pixel data record, which stored platform texels
// share: level count, stride, each level's width, height and offset, and
// the face size (offsets[levels]).
struct KyLevelTable {
    static constexpr uint32_t kMaxLevels = 15;
    uint32_t levels = 0;
    uint32_t stride = 0;
    uint32_t widths[kMaxLevels] = {};
    uint32_t heights[kMaxLevels] = {};
    uint32_t offsets[kMaxLevels + 1] = {};
    uint32_t FaceSize() const { return offsets[levels]; }
    // Marks the file damaged (and answers false) past 15 levels.
    bool Load(KyStream& stream);
    static void Save(KyStream& stream, uint32_t levels, uint32_t stride, const uint32_t* widths,
                     const uint32_t* heights, const uint32_t* offsets);
};

class KyPixelData : public KyObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPixelData)
public:
    // A record holds at most this many levels.
    static constexpr uint32_t kMaxLevels = KyLevelTable::kMaxLevels;
    // The largest block one pixel data takes: files claim sizes, and a claim
    // past this is refused before anything is allocated.
    static constexpr uint64_t kMaxTotalBytes = 0x40000000;  // 1 GiB

    // Empty: the default format, no levels, no storage.
    KyPixelData();
    // Levels 0 means the whole chain (0 levels when a side is 0). Check
    // IsValid: memory may be out.
    KyPixelData(uint32_t width, uint32_t height, const KyPixelFormat& format, uint32_t levels = 0, uint32_t faces = 1);
    // Format, a copy of the palette, levels, faces and bytes; revision 1.
    explicit KyPixelData(const KyPixelData& other);
    ~KyPixelData() override;

    // A new pixel data, or null when the sizes are out of range or memory
    // is out.
    static KyPixelData* Create(uint32_t width, uint32_t height, const KyPixelFormat& format, uint32_t levels = 0,
                               uint32_t faces = 1);

    // Bytes of one level of w x h texels in `format`: whole 4 x 4 blocks for
    // the compressed kinds, whole bytes per row below 8 bits per pixel.
    static uint64_t GetLevelSize(const KyPixelFormat& format, uint32_t width, uint32_t height);
    // The chain of a w x h image: max(log2 w, log2 h) + 1; 0 for a side of 0.
    static uint32_t GetFullChainLevels(uint32_t width, uint32_t height);

    bool IsValid() const { return m_levels == 0 || m_pixels != nullptr; }
    const KyPixelFormat& GetPixelFormat() const { return m_format; }
    KyPalette* GetPalette() const { return m_palette; }
    void SetPalette(KyPalette* palette) { m_palette = palette; }
    uint32_t GetNumMipmapLevels() const { return m_levels; }
    uint32_t GetFaces() const { return m_faces; }
    uint32_t GetPixelStride() const { return m_stride; }
    // Level 0 when the level does not exist (0 without levels).
    uint32_t GetWidth(uint32_t level = 0) const;
    uint32_t GetHeight(uint32_t level = 0) const;
    uint32_t GetOffset(uint32_t level) const { return level <= m_levels && m_offsets ? m_offsets[level] : 0; }
    // Bytes of the level in one face (its stored span).
    uint32_t GetSizeInBytes(uint32_t level = 0) const;
    uint32_t GetFaceSize() const { return m_offsets ? m_offsets[m_levels] : 0; }
    uint64_t GetTotalSizeInBytes() const { return uint64_t{GetFaceSize()} * m_faces; }
    // Null when the level or face does not exist.
    uint8_t* GetPixels(uint32_t level = 0, uint32_t face = 0);
    const uint8_t* GetPixels(uint32_t level = 0, uint32_t face = 0) const;
    uint32_t GetRevisionID() const { return m_revision; }
    // Renderers upload again after a change.
    void MarkAsChanged() { ++m_revision; }

    // Frees any old block; one block of texels (each face rounded up to 4
    // bytes, then `tailBytes` more, zeroed) and the per-level arrays. The
    // arrays are left for the caller to fill. False when memory is out.
    bool AllocateData(uint32_t levels, uint32_t faces, uint32_t faceSize, uint32_t tailBytes = 0);
    void FreeData();

    // Reverses the bytes of every texel unit and toggles the byte order
    // flag: 16-bit formats swap 16-bit units, others need channels of one
    // width of 16, 32 or 64 bits. False (unchanged) otherwise.
    bool SwapEndianness();

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // A copy of the other's format, palette, layout and bytes.
    bool CopyFrom(const KyPixelData& other);
    // Lays out the levels of a w x h chain in m_format and allocates.
    bool Build(uint32_t width, uint32_t height, uint32_t levels, uint32_t faces);

    KyPixelFormat m_format;
    KyPointer<KyPalette> m_palette;
    uint8_t* m_pixels = nullptr;  // the block; the arrays below point into it
    uint32_t* m_widths = nullptr;
    uint32_t* m_heights = nullptr;
    uint32_t* m_offsets = nullptr;  // levels + 1 entries
    uint32_t m_levels = 0;
    uint32_t m_stride = 0;  // bytes per texel; 0 for compressed and sub-byte formats
    uint32_t m_revision = 1;
    uint32_t m_faces = 1;
    uint32_t m_tailBytes = 0;  // zeroed bytes past the last face (older sub-byte records)
};
