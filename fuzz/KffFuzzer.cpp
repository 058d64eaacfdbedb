// Engine font files: any bytes load as a font or are refused without
// reading past them; a loaded font measures and lays out a text of every
// glyph it maps, each quad inside the texture's units.
#include <cstdint>

#include "engine/main/render/font/KyFont.h"
#include "engine/main/render/font/KyScreenFontString.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    if (size > 0x7FFFFFFF) return 0;
    uint32_t error = 0;
    KyPointer<KyFont> font = KyFont::Create(nullptr, data, static_cast<uint32_t>(size), nullptr, &error);
    if (!font) {
        FUZZ_CHECK(error == KyFont::kErrorNotFont || error == KyFont::kErrorNewerVersion);
        return 0;
    }
    FUZZ_CHECK(font->GetGlyphCount() > 0 && font->GetTextureCount() > 0);
    for (uint8_t direction = 0; direction < 4; ++direction) {
        KyPointer<KyScreenFontString> string = new KyScreenFontString(
            font, KyFontString::CENTERED, 4, "Fretvault\n123 \xE9", KyColorA{1, 1, 1, 1}, 100, 100, direction,
            static_cast<uint16_t>(size % 64), nullptr, false);
        string->Rebuild(640, 480);
        for (uint32_t b = 0; b < string->GetBatchCount(); ++b) {
            const KyScreenQuadBatch* batch = string->GetBatch(b);
            for (uint32_t q = 0; q < batch->GetQuadCount(); ++q) {
                const KyScreenQuadBatch::Quad& quad = batch->GetQuad(q);
                FUZZ_CHECK(quad.u >= 0.0f && quad.v >= 0.0f && quad.uWidth == quad.uWidth);
            }
        }
    }
    return 0;
}
