// The texture base, the list of every texture and the error checkerboards.
#include "engine/main/render/KyTexture.h"

#include <cstring>

// Links textures into one doubly linked list and supplies cached two-colour checkerboards in place
// of textures that cannot be made. The constructor appends a texture and the destructor unlinks
// it, both under the list lock, and the list does not own its members. An error request turns the
// kind into an index, builds the image through CreateCheckerPixelData the first time and returns
// the cached one afterwards. That cache has a lock of its own, and changing its format empties it.
KY_IMPLEMENT_RTTI(KyTextureRendererData, KyObject)
KY_IMPLEMENT_RTTI(KyTexture, KyObjectNET)

namespace {

KyTexture* s_firstTexture = nullptr;
KyTexture* s_lastTexture = nullptr;

// The cached error textures and the format they are made in.
struct ErrorTextures {
    tov::CriticalSection lock;
    KyPixelFormat format = KyPixelFormat::FMT_R8G8B8A8;
    KyPointer<KyPixelData> entries[KyTexture::kErrorKindCount];
};

ErrorTextures& Errors() {
    static ErrorTextures errors;
    return errors;
}

constexpr float kMagenta[4] = {1, 0, 1, 1};
constexpr float kBlue[4] = {0, 0, 1, 1};
constexpr float kYellow[4] = {1, 1, 0, 1};
constexpr float kGreen[4] = {0, 1, 0, 1};
constexpr float kRed[4] = {1, 0, 0, 1};
constexpr float kCyan[4] = {0, 1, 1, 1};

struct ErrorLook {
    const float* a;
    const float* b;
    uint32_t faces;
};

// Cube kinds (6 faces) are those a renderer gives cube maps.
constexpr ErrorLook kErrorLooks[KyTexture::kErrorKindCount] = {
    {kMagenta, kMagenta, 1}, {kBlue, kYellow, 1},  {kGreen, kRed, 6},     {kCyan, kYellow, 1},
    {kRed, kYellow, 1},      {kMagenta, kMagenta, 1}, {kCyan, kCyan, 1},  {kRed, kBlue, 1},
    {kRed, kRed, 1},         {kGreen, kYellow, 6}, {kGreen, kMagenta, 6}, {kGreen, kCyan, 6},
    {kGreen, kBlue, 6},      {kGreen, kGreen, 6},
};

// value x 255 truncated, shifted and masked into the channel's place.
uint32_t PackChannel(const KyPixelFormat& format, uint32_t role, float value) {
    const uint32_t mask = format.GetMask(role);
    if (mask == 0) return 0;
    const uint32_t level = static_cast<uint32_t>(value * 255.0f);
    // A value of 1 gives 255; at shift 11 under mask 0xF800 that is 0x7F800, cut to 0xF800, so a
    // five-bit channel is filled.
    return (level << format.GetShift(role)) & mask;
}

}  // namespace

// ---- The list

KyTexture::KyTexture() {
    AddToList();
}

KyTexture::~KyTexture() {
    RemoveFromList();
}

tov::CriticalSection& KyTexture::GetListLock() {
    static tov::CriticalSection lock;
    return lock;
}

KyTexture* KyTexture::GetFirstTexture() {
    return s_firstTexture;
}

void KyTexture::AddToList() {
    tov::ScopedLock hold(GetListLock());
    // Has to read the old tail before it is overwritten below; appending keeps the list in order
    // of construction.
    m_pkPrev = s_lastTexture;
    m_pkNext = nullptr;
    if (s_lastTexture != nullptr) s_lastTexture->m_pkNext = this;
    else s_firstTexture = this;
    s_lastTexture = this;
}

void KyTexture::RemoveFromList() {
    tov::ScopedLock hold(GetListLock());
    // A node without a predecessor is taken for the head only if it really is, so a second call
    // after the links are cleared changes nothing.
    if (m_pkPrev != nullptr) m_pkPrev->m_pkNext = m_pkNext;
    else if (s_firstTexture == this) s_firstTexture = m_pkNext;
    if (m_pkNext != nullptr) m_pkNext->m_pkPrev = m_pkPrev;
    else if (s_lastTexture == this) s_lastTexture = m_pkPrev;
    m_pkPrev = m_pkNext = nullptr;
}

void KyTexture::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObjectNET::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(ms_RTTI.GetName()));
}

// ---- Error textures

KyPixelData* KyTexture::CreateCheckerPixelData(uint32_t edge, const float colorA[4], const float colorB[4],
                                               uint32_t faces, const KyPixelFormat& format) {
    const uint32_t bytes = format.m_bitsPerPixel / 8;
    // Each texel is copied out of one 32-bit word, so formats over 4 bytes are refused, as are
    // those under 8 bits, whose byte count comes out as 0.
    if (edge == 0 || bytes == 0 || bytes > 4 || format.IsCompressed()) return nullptr;
    KyPixelData* data = KyPixelData::Create(edge, edge, format, 1, faces);
    if (data == nullptr) return nullptr;
    uint32_t words[2];
    const float* colors[2] = {colorA, colorB};
    for (uint32_t c = 0; c < 2; ++c) {
        words[c] = PackChannel(format, KyPixelFormat::ROLE_RED, colors[c][0]) |
                   PackChannel(format, KyPixelFormat::ROLE_GREEN, colors[c][1]) |
                   PackChannel(format, KyPixelFormat::ROLE_BLUE, colors[c][2]) |
                   PackChannel(format, KyPixelFormat::ROLE_ALPHA, colors[c][3]);
    }
    const uint32_t half = edge / 2;
    for (uint32_t face = 0; face < faces; ++face) {
        uint8_t* out = data->GetPixels(0, face);
        for (uint32_t y = 0; y < edge; ++y) {
            for (uint32_t x = 0; x < edge; ++x, out += bytes) {
                // With an edge of 32, texel (0,0) compares true with true and (16,16) false with
                // false, both colour A, while (16,0) mixes them and takes B.
                const bool colourA = (x < half) == (y < half);
                // The word's own bytes, in memory order.
                std::memcpy(out, &words[colourA ? 0 : 1], bytes);
            }
        }
    }
    return data;
}

KyPixelData* KyTexture::GetErrorTexturePixelData(const KyTexture*, uint32_t kind) {
    // Kind 0x8000000D becomes index 13, the last entry; 0x8000000E is refused.
    if (kind < kErrorKindBase || kind - kErrorKindBase >= kErrorKindCount) return nullptr;
    const uint32_t k = kind - kErrorKindBase;
    ErrorTextures& errors = Errors();
    tov::ScopedLock hold(errors.lock);
    // Tested and filled under one lock, so a board is built once; a failed build leaves null and
    // the next request tries again.
    if (!errors.entries[k]) {
        const ErrorLook& look = kErrorLooks[k];
        errors.entries[k] = CreateCheckerPixelData(kErrorTextureSize, look.a, look.b, look.faces, errors.format);
    }
    return errors.entries[k];
}

void KyTexture::SetErrorTextureFormat(const KyPixelFormat& format) {
    ErrorTextures& errors = Errors();
    tov::ScopedLock hold(errors.lock);
    errors.format = format;
    // Dropped under the same lock as the format changes, so a board of the old format is not
    // served after it.
    for (KyPointer<KyPixelData>& entry : errors.entries) entry = nullptr;
}

const KyPixelFormat& KyTexture::GetErrorTextureFormat() {
    return Errors().format;
}

void KyTexture::ReleaseErrorTextures() {
    ErrorTextures& errors = Errors();
    tov::ScopedLock hold(errors.lock);
    for (KyPointer<KyPixelData>& entry : errors.entries) entry = nullptr;
}
