// Pixel data: level layout, the block, byte order and the scene-graph record.
#include "engine/main/image/KyPixelData.h"

#include <algorithm>
#include <cstring>

#include "engine/main/stream/KyStream.h"
#include "tov/Memory/Memory.h"

// Holds the texels of all faces and levels, and the per-level width, height and offset arrays, in
// one allocation. New images go through Build, which computes the layout; copies and files bring a
// finished layout and go straight to AllocateData. Once there is a block, offsets[levels] is the
// face size, and the size and address getters depend on it. Loading takes two passes: LoadBinary
// reads the texels and the palette's link, and ResolveLinks later turns the link into a pointer.
KY_IMPLEMENT_RTTI(KyPixelData, KyObject)

namespace {

constexpr uint32_t kVersionFaces = 0x0A030006;  // 10.3.0.6

// A 24-bit format gives 3. Compressed and sub-byte texels have no whole-byte step, so they give 0.
uint32_t StrideOf(const KyPixelFormat& format) {
    if (format.IsCompressed() || format.m_bitsPerPixel < 8) return 0;
    return format.m_bitsPerPixel / 8u;
}

// 5 becomes 8 and 8 stays 8; the sum is done in 64 bits so that adding 3 cannot wrap.
uint32_t RoundUp4(uint64_t value) { return static_cast<uint32_t>((value + 3) & ~uint64_t{3}); }

}  // namespace

// ---- Shapes

uint64_t KyPixelData::GetLevelSize(const KyPixelFormat& format, uint32_t width, uint32_t height) {
    // Widened first: 65536 x 65536 texels of 4 bytes are 2^34 bytes, which 32 bits cannot hold.
    const uint64_t w = width, h = height;
    // Sides are rounded up to whole blocks: 5 x 5 in DXT1 counts as 8 x 8, or 4 blocks of 8 bytes,
    // 32 in all. Even a 1 x 1 level takes a full block.
    if (format.IsCompressed())
        return ((h + 3) & ~uint64_t{3}) * ((w + 3) & ~uint64_t{3}) / 16 * (format.m_kind == KyPixelFormat::KIND_DXT1 ? 8 : 16);
    // A row of sub-byte texels ends on a whole byte: a 4-bit row of 3 texels
    // takes 2 bytes.
    if (format.m_bitsPerPixel < 8) return (w * format.m_bitsPerPixel + 7) / 8 * h;
    // Rows are packed without padding: 3 x 2 texels of 24 bits take 18 bytes.
    return format.m_bitsPerPixel / 8u * w * h;
}

// Counts the halvings of the longer side down to 1: 256 x 64 gives 9 levels, and 5 x 3 gives 3 (5,
// 2, 1).
uint32_t KyPixelData::GetFullChainLevels(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return 0;
    uint32_t largest = std::max(width, height), levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

KyPixelData::KyPixelData() = default;

KyPixelData::KyPixelData(uint32_t width, uint32_t height, const KyPixelFormat& format, uint32_t levels,
                         uint32_t faces)
    : m_format(format) {
    Build(width, height, levels, faces);
}

KyPixelData::KyPixelData(const KyPixelData& other) : KyObject() {
    CopyFrom(other);
}

KyPixelData::~KyPixelData() {
    FreeData();
}

KyPixelData* KyPixelData::Create(uint32_t width, uint32_t height, const KyPixelFormat& format, uint32_t levels,
                                 uint32_t faces) {
    KyPixelData* data = new (std::nothrow) KyPixelData();
    if (data == nullptr) return nullptr;
    // The format must be in place before Build, which takes stride and level sizes from it. A side
    // of 0 is no failure: Build then succeeds with no levels.
    data->m_format = format;
    if (!data->Build(width, height, levels, faces)) {
        delete data;
        return nullptr;
    }
    return data;
}

bool KyPixelData::Build(uint32_t width, uint32_t height, uint32_t levels, uint32_t faces) {
    FreeData();
    m_stride = StrideOf(m_format);
    m_faces = faces;
    m_revision = 1;
    const uint32_t chain = GetFullChainLevels(width, height);
    // Asking for too many levels is cut to the chain, not refused. A side of 65536 has a chain of
    // 17, which the next line cuts to 15.
    if (levels == 0 || levels > chain) levels = chain;
    levels = std::min(levels, kMaxLevels);
    if (levels == 0) return true;
    uint64_t faceSize = 0;
    for (uint32_t l = 0; l < levels; ++l)
        faceSize += GetLevelSize(m_format, std::max(width >> l, 1u), std::max(height >> l, 1u));
    // Tested in 64 bits before anything is allocated; the cast to 32 bits below relies on this
    // limit.
    if (faces == 0 || faceSize * faces > kMaxTotalBytes) return false;
    if (!AllocateData(levels, faces, static_cast<uint32_t>(faceSize))) return false;
    uint32_t offset = 0;
    // Offsets are running sums within one face. A 4 x 4 image of 32-bit texels has levels of 64,
    // 16 and 4 bytes, so the offsets are 0, 64, 80 and the closing 84.
    for (uint32_t l = 0; l < levels; ++l) {
        m_widths[l] = std::max(width >> l, 1u);
        m_heights[l] = std::max(height >> l, 1u);
        m_offsets[l] = offset;
        offset += static_cast<uint32_t>(GetLevelSize(m_format, m_widths[l], m_heights[l]));
    }
    m_offsets[levels] = offset;
    return true;
}

bool KyPixelData::AllocateData(uint32_t levels, uint32_t faces, uint32_t faceSize, uint32_t tailBytes) {
    FreeData();
    // Rounding keeps the uint32_t arrays behind the texels aligned to 4 bytes. GetPixels steps by
    // the unrounded face size, so the spare bytes gather after the last face: two faces of 6 bytes
    // fill 12 of 16.
    const uint64_t texels = uint64_t{faces} * RoundUp4(faceSize) + RoundUp4(tailBytes);
    // Three arrays of 4 bytes per level, plus one more offset for the end of the face.
    const uint64_t total = texels + 12ull * levels + 4;
    if (levels > kMaxLevels) return false;
    // The extra 4096 leaves room for the arrays, at most 184 bytes for 15 levels, and for the
    // rounding.
    if (total > kMaxTotalBytes + 4096) return false;
    m_pixels = static_cast<uint8_t*>(tov::Malloc(static_cast<size_t>(total)));
    if (m_pixels == nullptr) return false;
    std::memset(m_pixels, 0, static_cast<size_t>(total));
    // The offsets come last in the block; CopyFrom finds the block's end from them.
    m_widths = reinterpret_cast<uint32_t*>(m_pixels + texels);
    m_heights = m_widths + levels;
    m_offsets = m_heights + levels;
    // Set only after the allocation succeeded, so a failure leaves an object with no levels.
    m_levels = levels;
    m_faces = faces;
    m_tailBytes = tailBytes;
    m_offsets[levels] = faceSize;
    return true;
}

void KyPixelData::FreeData() {
    tov::Free(m_pixels);
    m_pixels = nullptr;
    // These point into the block just freed, so they are cleared and not freed themselves. Format,
    // stride, faces and palette stay as they were.
    m_widths = m_heights = m_offsets = nullptr;
    m_levels = 0;
}

uint32_t KyPixelData::GetWidth(uint32_t level) const {
    if (m_levels == 0) return 0;
    return m_widths[level < m_levels ? level : 0];
}

uint32_t KyPixelData::GetHeight(uint32_t level) const {
    if (m_levels == 0) return 0;
    return m_heights[level < m_levels ? level : 0];
}

uint32_t KyPixelData::GetSizeInBytes(uint32_t level) const {
    if (level >= m_levels) return 0;
    // The closing offset makes this work for the last level too: 84 - 80 = 4 bytes in the 4 x 4
    // example of Build.
    return m_offsets[level + 1] - m_offsets[level];
}

uint8_t* KyPixelData::GetPixels(uint32_t level, uint32_t face) {
    if (level >= m_levels || face >= m_faces || m_pixels == nullptr) return nullptr;
    // With faces of 84 bytes, level 1 of face 1 starts at 84 + 64 = 148.
    return m_pixels + static_cast<size_t>(face) * GetFaceSize() + m_offsets[level];
}

const uint8_t* KyPixelData::GetPixels(uint32_t level, uint32_t face) const {
    return const_cast<KyPixelData*>(this)->GetPixels(level, face);
}

// ---- Byte order

bool KyPixelData::SwapEndianness() {
    uint32_t unit = 0;
    // A 16-bit texel is swapped as one word whatever its channels, so 5-5-5-1 formats qualify.
    if (m_format.m_bitsPerPixel == 16) {
        unit = 16;
    } else {
        const uint32_t count = m_format.GetNumChannels();
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t bits = m_format.m_channels[i].bits;
            // Unit 0 marks mixed widths and is refused below. Four 16-bit halves give 16;
            // 10-10-10-2 ends at 0, and 8-bit channels give 8, also refused.
            if (i == 0) unit = bits;
            else if (bits != unit) unit = 0;
        }
        if (unit != 16 && unit != 32 && unit != 64) return false;
    }
    const uint32_t bytes = unit / 8;
    for (uint32_t face = 0; face < m_faces; ++face) {
        for (uint32_t level = 0; level < m_levels; ++level) {
            uint8_t* texels = GetPixels(level, face);
            // Rounded down to whole units, so a leftover part of a unit at the end of a level
            // stays as it is.
            const uint32_t size = GetSizeInBytes(level) / bytes * bytes;
            for (uint32_t at = 0; at < size; at += bytes) std::reverse(texels + at, texels + at + bytes);
        }
    }
    // The flag turns with the bytes, so GetShift and GetMask go on describing the stored texels. A
    // second call restores both.
    m_format.SetLittleEndian(!m_format.IsLittleEndian());
    MarkAsChanged();
    return true;
}

// ---- Copies

bool KyPixelData::CopyFrom(const KyPixelData& other) {
    m_format = other.m_format;
    // The palette is duplicated, not shared, so later edits to one image's colours do not reach
    // the other.
    m_palette = other.m_palette ? new (std::nothrow) KyPalette(*other.m_palette) : nullptr;
    m_stride = other.m_stride;
    m_faces = other.m_faces;
    m_revision = 1;
    FreeData();
    if (other.m_levels == 0 || other.m_pixels == nullptr) return true;
    // Passing the same four sizes gives the same layout, which the single copy below needs.
    if (!AllocateData(other.m_levels, other.m_faces, other.GetFaceSize(), other.m_tailBytes)) return false;
    // Texels and the per-level arrays lie in one block of the same layout.
    const size_t total = reinterpret_cast<const uint8_t*>(other.m_offsets + other.m_levels + 1) - other.m_pixels;
    // The arrays hold byte offsets, not addresses, so they stay right in the new block.
    std::memcpy(m_pixels, other.m_pixels, total);
    return true;
}

KY_IMPLEMENT_CLONING(KyPixelData)

void KyPixelData::CopyMembers(KyPixelData* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    clone->CopyFrom(*this);
}

// ---- File record

bool KyLevelTable::Load(KyStream& stream) {
    stream.Read(levels);
    stream.Read(stride);
    // Checked before the loop, as the arrays have 15 slots. Resetting levels to 0 keeps FaceSize
    // inside its array.
    if (levels > kMaxLevels) {
        stream.MarkDamaged("texels with more than 15 levels");
        levels = 0;
        return false;
    }
    for (uint32_t l = 0; l < levels; ++l) {
        stream.Read(widths[l]);
        stream.Read(heights[l]);
        stream.Read(offsets[l]);
    }
    stream.Read(offsets[levels]);
    return !stream.IsDamaged();
}

void KyLevelTable::Save(KyStream& stream, uint32_t levels, uint32_t stride, const uint32_t* widths,
                        const uint32_t* heights, const uint32_t* offsets) {
    stream.Write(levels);
    stream.Write(stride);
    for (uint32_t l = 0; l < levels; ++l) {
        stream.Write(widths[l]);
        stream.Write(heights[l]);
        stream.Write(offsets[l]);
    }
    // Pixel data without a block has null arrays and writes a face size of 0.
    stream.Write(offsets != nullptr ? offsets[levels] : 0u);
}

void KyPixelData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    FreeData();
    m_format.LoadBinary(stream);
    // The palette's link; ResolveLinks looks it up once it can be resolved.
    stream.ReadLinkID();
    KyLevelTable table;
    if (!table.Load(stream)) return;
    const uint32_t levels = table.levels, stride = table.stride, faceSize = table.FaceSize();
    const uint32_t *widths = table.widths, *heights = table.heights, *offsets = table.offsets;
    uint32_t faces = 1;
    if (stream.GetFileVersion() >= kVersionFaces) stream.Read(faces);
    if (stream.IsDamaged()) return;
    // Compared with what the stream still holds, so a false size is refused before memory is taken
    // for it.
    if (faces == 0 || faces > 6 || uint64_t{faceSize} * faces > stream.BytesLeft()) {
        stream.MarkDamaged("pixel data larger than its record");
        return;
    }
    // Every level must lie inside its face. Records of sub-byte formats from
    // older writers sized a level as w * h * bits / 8, rounded down, which
    // falls short of whole-byte rows: those keep their offsets, and the
    // block grows by the shortfall so a last row never reads past it.
    uint32_t tail = 0;
    for (uint32_t l = 0; l < levels; ++l) {
        const uint64_t need = GetLevelSize(m_format, widths[l], heights[l]);
        // Offsets may not fall from one level to the next, or GetSizeInBytes would wrap below
        // zero. For the last level the next offset is the face size.
        if (offsets[l] > faceSize || offsets[l] > offsets[l + 1]) {
            stream.MarkDamaged("pixel data level outside its face");
            return;
        }
        if (offsets[l] + need <= faceSize) continue;
        // The older rounding: 3 x 3 texels of 4 bits are stored in 4 bytes, while whole-byte rows
        // need 6. With a face of 4 bytes the record is accepted and the tail becomes 2.
        const uint64_t stored = uint64_t{widths[l]} * heights[l] * m_format.m_bitsPerPixel / 8;
        if (m_format.IsCompressed() || m_format.m_bitsPerPixel >= 8 || offsets[l] + stored > faceSize) {
            stream.MarkDamaged("pixel data level outside its face");
            return;
        }
        tail = std::max(tail, static_cast<uint32_t>(offsets[l] + need - faceSize));
    }
    // An empty record may still claim texel bytes; they are skipped so that the next read starts
    // behind them.
    if (levels == 0) {
        m_stride = stride;
        m_faces = faces;
        stream.Skip(faceSize * faces);
        return;
    }
    if (!AllocateData(levels, faces, faceSize, tail)) {
        stream.MarkDamaged("pixel data too large");
        return;
    }
    m_stride = stride;
    std::memcpy(m_widths, widths, sizeof(uint32_t) * levels);
    std::memcpy(m_heights, heights, sizeof(uint32_t) * levels);
    std::memcpy(m_offsets, offsets, sizeof(uint32_t) * (levels + 1));
    // Faces lie back to back in the file as they do in the block, so one read fills them all.
    stream.ReadBytes(m_pixels, faceSize * faces);
    m_revision = 1;
}

void KyPixelData::ResolveLinks(KyStream& stream) {
    KyObject::ResolveLinks(stream);
    m_palette = KyDynamicCast<KyPalette>(stream.ResolveLinkID());
}

bool KyPixelData::RegisterForSave(KyStream& stream) {
    if (!KyObject::RegisterForSave(stream)) return false;
    // The palette is registered along with its owner, for SaveBinary writes only a link to it.
    if (m_palette) m_palette->RegisterForSave(stream);
    return true;
}

void KyPixelData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    m_format.SaveBinary(stream);
    stream.SaveLinkID(m_palette);
    KyLevelTable::Save(stream, m_levels, m_stride, m_widths, m_heights, m_offsets);
    stream.Write(m_faces);
    // Tail and rounding bytes are not written; LoadBinary works out the tail again.
    if (m_levels != 0) stream.WriteBytes(m_pixels, GetFaceSize() * m_faces);
}

bool KyPixelData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* data = static_cast<const KyPixelData*>(other);
    if (data->m_format != m_format) return false;
    if (m_palette && !m_palette->IsEqual(data->m_palette)) return false;
    // Equal levels, faces and face sizes must come first: they keep the memcmp calls below within
    // both blocks.
    if (data->m_levels != m_levels || data->m_stride != m_stride || data->m_faces != m_faces ||
        data->GetFaceSize() != GetFaceSize())
        return false;
    if (m_levels == 0) return true;
    const size_t arrays = sizeof(uint32_t) * m_levels;
    return std::memcmp(data->m_widths, m_widths, arrays) == 0 && std::memcmp(data->m_heights, m_heights, arrays) == 0 &&
           std::memcmp(data->m_offsets, m_offsets, arrays + sizeof(uint32_t)) == 0 &&
           std::memcmp(data->m_pixels, m_pixels, static_cast<size_t>(GetTotalSizeInBytes())) == 0;
}

void KyPixelData::GetDebugStrings(KyDebugStringArray& strings) const {
    strings.Add(KyGetDebugStringHeader(ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("Width", GetWidth(0)));
    strings.Add(KyGetDebugStringUInt("Height", GetHeight(0)));
    strings.Add(KyGetDebugStringUInt("m_uiMipmapLevels", m_levels));
    strings.Add(KyGetDebugStringUInt("m_uiFaces", m_faces));
    strings.Add(KyGetDebugStringUInt("TotalSizeInBytes", static_cast<uint32_t>(GetTotalSizeInBytes())));
    strings.Add(KyGetDebugStringUInt("FaceSizeInBytes", GetFaceSize()));
}
