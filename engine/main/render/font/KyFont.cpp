// Bitmap fonts: the KFF reader, glyph lookups and text extents.
#include "engine/main/render/font/KyFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/main/image/KyPixelData.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/KySourceTexture.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"

// Reads a bitmap font into parallel per-glyph tables and measures text from them. Create by file
// name loads the bytes and passes them to the Create that takes bytes, which makes an empty font
// and lets Load fill it or refuse it. Load reads the glyph tables first, then the textures, then
// holds the rectangles inside the texture sizes and last fills the map from codes to glyphs. The
// lookups go from a code through GetGlyphIndex into those tables, and the text extents are summed
// from the per-character results.
KY_IMPLEMENT_RTTI(KyFont, KyObject)

namespace {

constexpr uint8_t kMagic[4] = {'K', 'F', 'F', 0};
// Old files keep texture coordinates; newer ones keep rectangles.
constexpr uint32_t kFirstRectangleVersion = 3;
constexpr uint32_t kFirstExternalVersion = 4;
constexpr uint32_t kFirstSpacingVersion = 5;
// Embedded textures are 32-bit RGBA texels.
constexpr uint32_t kTexelBits = 32;
// Per glyph of the new layout: code, texture index, rectangle.
constexpr uint32_t kGlyphBytes = 2 + 1 + 8;

// Little-endian fields of a font file, each checked against the bytes left.
class FontBytes {
public:
    FontBytes(const uint8_t* bytes, uint32_t size) : m_bytes(bytes), m_left(size) {}
    // The 64-bit count lets callers pass products of file counts without first cutting them to 32
    // bits.
    bool Fits(uint64_t count) const { return m_good && count <= m_left; }
    uint32_t Left() const { return m_left; }
    bool IsGood() const { return m_good; }
    const uint8_t* Take(uint32_t count) {
        if (!Fits(count)) {
            // Failure sticks: Fits then refuses everything and the value readers return 0, so Load
            // can read a run of fields and test IsGood once.
            m_good = false;
            return nullptr;
        }
        const uint8_t* taken = m_bytes;
        m_bytes += count;
        m_left -= count;
        return taken;
    }
    uint32_t U32() { return Value(4); }
    uint16_t U16() { return static_cast<uint16_t>(Value(2)); }
    uint8_t U8() { return static_cast<uint8_t>(Value(1)); }
    // A texture coordinate of an old file: finite, in 0..1 of the texture.
    float Coordinate() {
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        // NaN would pass through clamp unchanged and its later conversion to an integer is
        // undefined, so it becomes 0 here.
        return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    }

private:
    uint32_t Value(uint32_t width) {
        const uint8_t* bytes = Take(width);
        uint32_t value = 0;
        // Assembled by shifts, so the host's byte order does not matter: bytes 2C 01 give 0x2C +
        // 0x100 = 300.
        for (uint32_t i = 0; bytes != nullptr && i < width; ++i) value |= uint32_t{bytes[i]} << (8 * i);
        return value;
    }
    const uint8_t* m_bytes;
    uint32_t m_left;
    bool m_good = true;
};

// A u32 length and the text with its terminator: the first 127 characters
// are kept.
bool ReadName(FontBytes& in, char* name, uint32_t size) {
    const uint32_t length = in.U32();
    // A length that leaves no room for the terminator asks for one byte more than is left, which
    // Take refuses; with 6 left, length 5 passes and 6 fails. This also keeps length + 1 from
    // wrapping at the largest value.
    const uint8_t* text = in.Take(length < in.Left() ? length + 1 : in.Left() + 1);
    if (text == nullptr) return false;
    // Only the copy is cut: a 200-character name in a 128-byte buffer keeps 127, but all 201 bytes
    // were consumed, so the next field is read from its right place.
    const uint32_t kept = std::min(length, size - 1);
    std::memcpy(name, text, kept);
    name[kept] = '\0';
    return true;
}

KyPointer<KySourceTexture> ReadEmbeddedTexture(FontBytes& in, uint32_t& width, uint32_t& height) {
    width = in.U32();
    height = in.U32();
    const uint32_t bits = in.U32();
    if (!in.IsGood() || width == 0 || height == 0 || bits != kTexelBits || !in.Fits(uint64_t{width} * height * 4)) {
        TOV_LOG(tov::kLogErr1, "font: a texture of %u x %u at %u bits does not fit the file", width, height, bits);
        return nullptr;
    }
    const uint8_t* texels = in.Take(width * height * 4);
    KyPointer<KyPixelData> pixels = KyPixelData::Create(width, height, KyPixelFormat::FMT_R8G8B8A8, 1, 1);
    if (!pixels || pixels->GetPixels() == nullptr || pixels->GetSizeInBytes() < width * height * 4) return nullptr;
    std::memcpy(pixels->GetPixels(), texels, size_t{width} * height * 4);
    // Not static: the texels stay after the upload, for the UI kit draws
    // its texts from them through its own device textures.
    return KySourceTexture::Create(pixels, KyTexture::FormatRequest(), false);
}

KyPointer<KySourceTexture> ReadExternalTexture(FontBytes& in, const char* folder) {
    char name[KyFont::kMaxPath];
    if (!ReadName(in, name, sizeof(name)) || name[0] == '\0') return nullptr;
    // A folder from the file-name Create and a name hold at most 259 characters each, 518
    // together, which fits 520; a longer folder passed with raw bytes is cut by snprintf.
    char path[KyFont::kMaxPath * 2];
    std::snprintf(path, sizeof(path), "%s%s", folder != nullptr ? folder : "", name);
    KyPointer<KySourceTexture> texture = KySourceTexture::Create(KyFixedString(path), KyTexture::FormatRequest());
    // Texture coordinates need the image's size before any renderer has it.
    if (texture && texture->GetWidth() == 0) texture->ReadTexelsFromFile();
    return texture;
}

}  // namespace

KyFont::~KyFont() = default;

KyPointer<KyFont> KyFont::Create(KyRenderer* renderer, const char* fileName, uint32_t* error) {
    // Set first so that the early returns below report it; the Create that takes bytes replaces it
    // once it has a result.
    if (error != nullptr) *error = kErrorNotFont;
    if (fileName == nullptr) return nullptr;
    char path[kMaxPath];
    std::snprintf(path, sizeof(path), "%s", fileName);
    tov::FilePath::Standardize(path);
    tov::File* file = tov::File::GetFile(path, tov::kFileReadBinary, 32768, false);
    if (file == nullptr || !file->IsGood()) {
        delete file;
        TOV_LOG(tov::kLogErr1, "font: %s cannot be opened", path);
        return nullptr;
    }
    std::vector<uint8_t> bytes(file->GetSize());
    // data() of an empty vector may be null, so an empty file is not read and goes on with size 0,
    // to be refused there.
    const uint32_t read = bytes.empty() ? 0 : file->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    delete file;
    // External textures lie beside the font file.
    char folder[kMaxPath];
    std::snprintf(folder, sizeof(folder), "%s", path);
    char* slash = std::max(std::strrchr(folder, '/'), std::strrchr(folder, '\\'));
    // "fonts/a.kff" leaves "fonts/", and a bare file name leaves an empty folder.
    if (slash != nullptr) slash[1] = '\0';
    else folder[0] = '\0';
    return Create(renderer, bytes.data(), read, folder, error);
}

KyPointer<KyFont> KyFont::Create(KyRenderer* renderer, const uint8_t* bytes, uint32_t size, const char* folder,
                                 uint32_t* error) {
    KyPointer<KyFont> font = new (std::nothrow) KyFont();
    if (!font) return nullptr;
    font->m_spRenderer = renderer;
    const bool loaded = bytes != nullptr && font->Load(bytes, size, folder);
    // The refused font goes away with its pointer, so its reason is copied out here; with null
    // bytes Load never ran, the stored error is still 0 and kErrorNotFont stands in.
    if (error != nullptr) *error = loaded ? kErrorNone : font->m_uiLastError != 0 ? font->m_uiLastError : kErrorNotFont;
    return loaded ? font : nullptr;
}

bool KyFont::Load(const uint8_t* bytes, uint32_t size, const char* folder) {
    // Assumed until the end, so a plain return false already carries a reason; only the version
    // check and the success path change it.
    m_uiLastError = kErrorNotFont;
    FontBytes in(bytes, size);
    const uint8_t* magic = in.Take(4);
    if (magic == nullptr || std::memcmp(magic, kMagic, 4) != 0) return false;
    const uint32_t version = in.U32();
    if (!in.IsGood()) return false;
    if (version > kNewestVersion) {
        m_uiLastError = kErrorNewerVersion;
        return false;
    }
    uint32_t textureCount = 1;
    std::vector<uint16_t> codes;
    if (version < kFirstRectangleVersion) {
        // Only version 0 carries a name here, a fixed 128 bytes that may lack a terminator;
        // versions 1 and 2 leave it empty.
        if (version == 0) {
            const uint8_t* name = in.Take(kNameSize);
            if (name != nullptr) std::memcpy(m_acName, name, kNameSize);
            m_acName[kNameSize - 1] = '\0';
        }
        m_uiHeight = in.U32();
        m_uiCharHeight = in.U32();
        m_uiFlags = in.U32();
        m_uiGlyphCount = in.U32();
        // Codes, the texture size and 4 unused bytes, coordinates.
        if (!in.Fits(uint64_t{m_uiGlyphCount} * (1 + 16) + 12)) return false;
        // Sized only after the check above: 100 glyphs need 100 x 17 + 12 = 1712 bytes, so a
        // damaged count is refused before it can cause a huge allocation.
        codes.resize(m_uiGlyphCount);
        for (uint16_t& code : codes) code = in.U8();
        const uint32_t width = in.U32();
        const uint32_t height = in.U32();
        in.U32();
        m_glyphTextures.assign(m_uiGlyphCount, 0);
        m_glyphRects.resize(m_uiGlyphCount);
        // Turns a fraction of the side into whole pixels, dropping the rest: 0.25 of 256 is 64.
        // The cap keeps the result in 16 bits.
        auto pixel = [](float coordinate, uint32_t side) {
            return static_cast<uint16_t>(std::min(coordinate * static_cast<float>(side), 65535.0f));
        };
        for (GlyphRect& rect : m_glyphRects) {
            rect.left = pixel(in.Coordinate(), width);
            rect.top = pixel(in.Coordinate(), height);
            rect.right = pixel(in.Coordinate(), width);
            rect.bottom = pixel(in.Coordinate(), height);
        }
        if (version < 2) in.Take(16);
        m_usColumnAdvance = static_cast<uint16_t>(m_uiCharHeight);
        m_usSecondCellSize = static_cast<uint16_t>(m_uiCharHeight);
    } else {
        if (!ReadName(in, m_acName, kNameSize)) return false;
        m_uiHeight = in.U32();
        m_uiCharHeight = in.U32();
        m_usColumnAdvance = in.U16();
        m_usSecondCellSize = in.U16();
        m_uiFlags = in.U32();
        m_uiGlyphCount = in.U32();
        const uint64_t spacing = version >= kFirstSpacingVersion ? 16 + uint64_t{m_uiGlyphCount} * 8 : 0;
        // For 100 glyphs version 5 needs 1100 + 816 + 4 = 1920 bytes and version 3 only 1104. The
        // version 4 flag byte is not counted; IsGood catches its absence.
        if (!in.Fits(uint64_t{m_uiGlyphCount} * kGlyphBytes + spacing + 4)) return false;
        codes.resize(m_uiGlyphCount);
        // The file holds all codes, then all texture indices, then all rectangles, so these loops
        // must run in this order.
        for (uint16_t& code : codes) code = in.U16();
        m_glyphTextures.resize(m_uiGlyphCount);
        for (uint8_t& texture : m_glyphTextures) texture = in.U8();
        m_glyphRects.resize(m_uiGlyphCount);
        for (GlyphRect& rect : m_glyphRects) {
            rect.left = in.U16();
            rect.top = in.U16();
            rect.right = in.U16();
            rect.bottom = in.U16();
        }
        if (version >= kFirstSpacingVersion) {
            for (uint32_t& value : m_auiValues) value = in.U32();
            m_trailingSpacing.resize(m_uiGlyphCount);
            // The spacings are signed: a stored 0xFFFFFFFF becomes -1.
            for (int32_t& value : m_trailingSpacing) value = static_cast<int32_t>(in.U32());
            m_leadingSpacing.resize(m_uiGlyphCount);
            for (int32_t& value : m_leadingSpacing) value = static_cast<int32_t>(in.U32());
        }
        textureCount = in.U32();
        if (version >= kFirstExternalVersion) m_bExternalTextures = in.U8() != 0;
    }
    // Without glyphs every character would draw a glyph that is not there.
    if (!in.IsGood() || m_uiGlyphCount == 0) {
        TOV_LOG(tov::kLogErr1, "font: a font of no glyphs, or cut short");
        return false;
    }
    // Each texture needs at least its size fields (or a name's length).
    if (textureCount == 0 || !in.Fits(uint64_t{textureCount} * 4)) return false;
    for (uint8_t texture : m_glyphTextures) {
        // Tested once here so that later lookups by this index, such as the one into
        // m_textureSizes below, stay within range.
        if (texture >= textureCount) {
            TOV_LOG(tov::kLogErr1, "font: a glyph names texture %u of %u", texture, textureCount);
            return false;
        }
    }
    for (uint32_t t = 0; t < textureCount; ++t) {
        uint32_t width = 0, height = 0;
        KyPointer<KySourceTexture> texture =
            m_bExternalTextures ? ReadExternalTexture(in, folder) : ReadEmbeddedTexture(in, width, height);
        if (!texture) return false;
        if (m_bExternalTextures) ImageSize(texture, width, height);
        // Both vectors grow together, so one texture index serves either.
        m_textures.push_back(texture);
        m_textureSizes.push_back({width, height});
    }
    // Rectangles are outside input: each is held inside its texture (when
    // the texture's size is known now) and kept in order, so no glyph
    // samples past its texture or measures a negative size.
    uint32_t held = 0;
    for (uint32_t i = 0; i < m_uiGlyphCount; ++i) {
        const TextureSize& size = m_textureSizes[m_glyphTextures[i]];
        if (HoldInside(m_glyphRects[i], size.width, size.height)) ++held;
    }
    if (held > 0) TOV_LOG(tov::kLogErr1, "font: %u glyph rectangles reach past their texture", held);
    // A glyph's index is its place in the file, shared by the rectangle, texture and spacing
    // tables.
    for (uint32_t i = 0; i < m_uiGlyphCount; ++i) m_kGlyphMap.SetAt(codes[i], static_cast<uint16_t>(i));
    m_uiLastError = kErrorNone;
    return true;
}

void KyFont::ImageSize(const KySourceTexture* texture, uint32_t& width, uint32_t& height) {
    width = height = 0;
    if (texture == nullptr) return;
    // The rectangles are pixels of the image the file holds: its size, not
    // the device texture's (smaller with skipped mipmap levels, or an error
    // texture standing in for one the device could not make).
    if (const KyPixelData* pixels = texture->GetSourcePixelData()) {
        width = pixels->GetWidth(0);
        height = pixels->GetHeight(0);
        return;
    }
    // Without source pixels the texture's own size is used; it may still be 0, which HoldInside
    // takes as unknown.
    width = texture->GetWidth();
    height = texture->GetHeight();
}

bool KyFont::HoldInside(GlyphRect& rect, uint32_t width, uint32_t height) {
    const GlyphRect read = rect;
    if (width > 0) {
        // Capped before the cast, since a side of 65536 would wrap to 0 and empty every rectangle.
        const uint16_t side = static_cast<uint16_t>(std::min<uint32_t>(width, 0xFFFF));
        // In a texture 256 wide, 250..300 becomes 250..256 and 300..310 becomes 256..256, an empty
        // glyph.
        rect.left = std::min(rect.left, side);
        rect.right = std::min(rect.right, side);
    }
    if (height > 0) {
        const uint16_t side = static_cast<uint16_t>(std::min<uint32_t>(height, 0xFFFF));
        rect.top = std::min(rect.top, side);
        rect.bottom = std::min(rect.bottom, side);
    }
    // Comes after the clamping: left is already inside, so raising right to it cannot leave the
    // texture. A reversed 40..30 becomes 40..40.
    rect.right = std::max(rect.right, rect.left);
    rect.bottom = std::max(rect.bottom, rect.top);
    return rect.left != read.left || rect.top != read.top || rect.right != read.right ||
           rect.bottom != read.bottom;
}

KySourceTexture* KyFont::GetTexture(uint32_t index) const {
    return index < m_textures.size() ? m_textures[index].Get() : nullptr;
}

uint16_t KyFont::GetGlyphIndex(uint16_t code) const {
    uint16_t glyph = 0;
    return m_kGlyphMap.GetAt(code, glyph) ? glyph : 0;
}

uint8_t KyFont::GetGlyphTexture(uint16_t code) const {
    const uint16_t glyph = GetGlyphIndex(code);
    return glyph < m_glyphTextures.size() ? m_glyphTextures[glyph] : 0;
}

void KyFont::GetCharExtent(uint16_t code, float& width, float& height) const {
    width = 0.0f;
    height = 0.0f;
    const uint16_t glyph = GetGlyphIndex(code);
    if (glyph >= m_glyphRects.size()) return;
    const GlyphRect& rect = m_glyphRects[glyph];
    width = static_cast<float>(rect.right) - static_cast<float>(rect.left);
    height = static_cast<float>(rect.bottom) - static_cast<float>(rect.top);
}

void KyFont::GetTextureCoordinates(uint16_t code, KyRect& rectangle) const {
    rectangle = KyRect{0.0f, 0.0f, 0.0f, 0.0f};
    const uint16_t glyph = GetGlyphIndex(code);
    if (glyph >= m_glyphRects.size()) return;
    // The size read with the font; a texture of its own file whose size was
    // not known then, its image's size now.
    const uint8_t index = m_glyphTextures[glyph];
    uint32_t imageWidth = index < m_textureSizes.size() ? m_textureSizes[index].width : 0;
    uint32_t imageHeight = index < m_textureSizes.size() ? m_textureSizes[index].height : 0;
    // The size found here is not stored, so a font whose texture was unread at loading asks again
    // at each call.
    if (imageWidth == 0 || imageHeight == 0) ImageSize(GetTexture(index), imageWidth, imageHeight);
    const float width = static_cast<float>(imageWidth);
    const float height = static_cast<float>(imageHeight);
    if (width == 0.0f || height == 0.0f) return;
    // A texture read from its own file after the font may be smaller than
    // the rectangles: the coordinates stay inside it.
    const GlyphRect& rect = m_glyphRects[glyph];
    rectangle.m_left = std::min(rect.left / width, 1.0f);
    rectangle.m_right = std::min(rect.right / width, 1.0f);
    rectangle.m_top = std::min(rect.top / height, 1.0f);
    rectangle.m_bottom = std::min(rect.bottom / height, 1.0f);
}

float KyFont::GetLeadingSpacing(uint16_t code) const {
    const uint16_t glyph = GetGlyphIndex(code);
    const int32_t value = glyph < m_leadingSpacing.size() ? m_leadingSpacing[glyph] : 0;
    // Converted before subtracting, because a signed value less an unsigned bias would wrap below
    // zero: -2 less 1 has to give -3.
    return static_cast<float>(value) - static_cast<float>(m_auiValues[2]);
}

float KyFont::GetTrailingSpacing(uint16_t code) const {
    const uint16_t glyph = GetGlyphIndex(code);
    const int32_t value = glyph < m_trailingSpacing.size() ? m_trailingSpacing[glyph] : 0;
    return static_cast<float>(value) - static_cast<float>(m_auiValues[3]);
}

void KyFont::GetTextExtent(const uint16_t* text, uint32_t count, float& width, float& height,
                           uint8_t direction) const {
    width = 0.0f;
    height = 0.0f;
    if (direction > BOTTOM_TO_TOP) return;
    const float line = static_cast<float>(m_uiCharHeight);
    const bool horizontal = direction <= RIGHT_TO_LEFT;
    // One line (or column) to start with.
    if (horizontal) height = line;
    else width = line;
    float run = 0.0f;
    // Null text skips the loop and keeps the extent of one empty line.
    for (uint32_t i = 0; i < count && text != nullptr; ++i) {
        const uint16_t code = text[i];
        if (code == kNewline) {
            run = 0.0f;
            if (horizontal) height += line;
            else width += line;
            continue;
        }
        if (horizontal) {
            float glyphWidth = 0.0f;
            float glyphHeight = 0.0f;
            GetCharExtent(code, glyphWidth, glyphHeight);
            run += glyphWidth;
            // Widths 8 and 8, leading 1 and trailing 2 without bias: the first glyph adds 8 + 2,
            // the second 8 + 1, so the line is 19 wide. i counts through the whole text, so a line
            // after a newline does begin with leading spacing.
            if (i > 0) run += GetLeadingSpacing(code);
            if (i + 1 < count) run += GetTrailingSpacing(code);
            // Taken after each glyph, since a negative spacing can make the run shrink again.
            width = std::max(width, run);
        } else {
            // Three characters at a line height of 20 give 60; glyph sizes play no part.
            run += line;
            height = std::max(height, run);
        }
    }
}

void KyFont::GetFirstLineExtent(const uint16_t* text, uint32_t count, float& width, float& height,
                                uint8_t direction) const {
    uint32_t first = 0;
    while (first < count && text != nullptr && text[first] != kNewline) ++first;
    // The line's last character is now the last of the count and loses its trailing spacing, so
    // this can differ from that line's share in the full text.
    GetTextExtent(text, first, width, height, direction);
}

void KyFont::GetDebugStrings(KyDebugStringArray& strings) const {
    strings.Add(KyGetDebugStringHeader(KyFont::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringText("m_acName", m_acName));
    strings.Add(KyGetDebugStringUInt("m_uiHeight", m_uiHeight));
    strings.Add(KyGetDebugStringUInt("m_uiCharHeight", m_uiCharHeight));
    strings.Add(KyGetDebugStringUInt("m_uiFlags", m_uiFlags));
    strings.Add(KyGetDebugStringUInt("m_uiGlyphCount", m_uiGlyphCount));
    strings.Add(KyGetDebugStringUInt("Num Textures", GetTextureCount()));
}
