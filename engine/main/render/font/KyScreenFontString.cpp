// Screen font strings: glyph quads from the layout, one batch per texture.
#include "engine/main/render/font/KyScreenFontString.h"

#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/KySourceTexture.h"

namespace {

// Turns the layout of a font string into textured quads on a render target and draws them. Draw
// makes the batches on first use, calls Rebuild when the string was modified, then draws each
// batch. Rebuild walks the text with a pen position and inserts a quad per glyph into the batch
// that the glyph's texture index selects. Position, scale and centring go into the quads
// themselves, which is why SetPosition marks the string modified. The batches share one material,
// so SetColor reaches them all through it.
KyScreenFontString::BatchFactory s_batchFactory = nullptr;  // main thread

// Blending on, source alpha over inverse source alpha, no alpha test.
constexpr uint16_t kAlphaFlags = 0x00ED;
// Emissive light only; vertex colours ignored.
constexpr uint16_t kVertexColorFlags = 0x0000;
// No depth test, no depth write, less-or-equal.
constexpr uint16_t kZBufferFlags = 0x000C;

}  // namespace

KyScreenFontString::KyScreenFontString(KyFont* font, uint32_t flags, uint32_t capacity, const char* text,
                                       const KyColorA& color, int16_t x, int16_t y, uint8_t direction,
                                       uint16_t pointSize, Ky2DBuffer* renderTarget, bool isStatic)
    : KyFontString(font, flags, capacity, text, color, direction, isStatic),
      m_usPointSize(pointSize),
      m_sX(x),
      m_sY(y),
      m_spRenderTarget(renderTarget) {}

KyScreenFontString::~KyScreenFontString() = default;

// Affects only batches made from now on; a string that already has its batches keeps them.
void KyScreenFontString::SetBatchFactory(BatchFactory factory) {
    s_batchFactory = factory;
}

// Static strings move too: only their text and colour are fixed.
void KyScreenFontString::SetPosition(int16_t x, int16_t y) {
    if (x == m_sX && y == m_sY) return;
    m_sX = x;
    m_sY = y;
    MarkModified();
}

void KyScreenFontString::SetColor(const KyColorA& color) {
    KyFontString::SetColor(color);
    // Before the first MakeBatches there is no material to change; MakeBatches reads the stored
    // colour itself, so a colour set early is not lost.
    if (IsStatic() || !m_spMaterial || (GetFlags() & COLORED) == 0) return;
    m_spMaterial->SetEmittance(KyColor{color.r, color.g, color.b});
    m_spMaterial->SetAlpha(color.a);
}

// Ratio of the wanted point size to the font's height: size 32 with a font of height 16 gives 2.
// The zero-height test also guards the division.
float KyScreenFontString::Scale() const {
    const KyFont* font = GetFont();
    if (m_usPointSize == 0 || font == nullptr || font->GetHeight() == 0) return 1.0f;
    return static_cast<float>(m_usPointSize) / static_cast<float>(font->GetHeight());
}

void KyScreenFontString::MakeBatches() {
    const KyFont* font = GetFont();
    // One batch at least, even without a font, so that m_batches does not look unmade to Draw on
    // the next call.
    const uint32_t count = font != nullptr ? std::max<uint32_t>(font->GetTextureCount(), 1) : 1;
    KyPointer<KyAlphaProperty> alpha = new KyAlphaProperty();
    alpha->SetFlags(kAlphaFlags);
    KyPointer<KyVertexColorProperty> vertexColor = new KyVertexColorProperty();
    vertexColor->SetFlags(kVertexColorFlags);
    KyPointer<KyZBufferProperty> zBuffer = new KyZBufferProperty();
    zBuffer->SetFlags(kZBufferFlags);
    m_spMaterial = new KyMaterialProperty();
    const bool colored = (GetFlags() & COLORED) != 0;
    const KyColorA& color = GetColor();
    // An uncoloured string is drawn in opaque white, which leaves the glyph texture's own colours
    // as they are.
    m_spMaterial->SetEmittance(colored ? KyColor{color.r, color.g, color.b} : KyColor{1, 1, 1});
    m_spMaterial->SetAlpha(colored ? color.a : 1.0f);
    const uint32_t quads = std::max<uint32_t>(GetCapacity(), 1);
    m_batches.clear();
    for (uint32_t i = 0; i < count; ++i) {
        KyPointer<KyScreenQuadBatch> batch =
            s_batchFactory != nullptr ? s_batchFactory(quads) : new (std::nothrow) KyScreenQuadBatch(quads);
        if (!batch) continue;
        // Texturing is the one property made per batch, since each batch has its own font texture;
        // the others are shared.
        KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
        if (font != nullptr) texturing->SetBaseTexture(font->GetTexture(i));
        batch->SetProperty(texturing);
        batch->SetProperty(alpha);
        batch->SetProperty(vertexColor);
        batch->SetProperty(m_spMaterial);
        batch->SetProperty(zBuffer);
        m_batches.push_back(batch);
    }
}

void KyScreenFontString::Draw(KyRenderer& renderer) {
    // Length 1 is the terminator alone, so two is the least that has something to draw.
    if (GetLength() < 2) return;
    if (m_batches.empty()) MakeBatches();
    if (IsModified() || m_bUpdateMeshes) {
        uint32_t width = 0, height = 0;
        if (m_spRenderTarget) {
            width = m_spRenderTarget->GetWidth();
            height = m_spRenderTarget->GetHeight();
        } else if (KyRenderTargetGroup* group = renderer.GetDefaultRenderTargetGroup()) {
            width = group->GetWidth(0);
            height = group->GetHeight(0);
        }
        // With neither a render target nor a default group the size stays 0 x 0, and Rebuild then
        // leaves the batches empty.
        Rebuild(width, height);
    }
    for (const KyPointer<KyScreenQuadBatch>& batch : m_batches) batch->Draw(renderer);
}

void KyScreenFontString::Rebuild(uint32_t targetWidth, uint32_t targetHeight) {
    if (m_batches.empty()) MakeBatches();
    const KyFont* font = GetFont();
    const uint32_t characters = GetLength() > 0 ? GetLength() - 1 : 0;
    for (const KyPointer<KyScreenQuadBatch>& batch : m_batches) {
        batch->RemoveAll();
        // Room for the worst case in each batch, as all glyphs may share one texture: 10
        // characters reserve 40 vertices and 60 indices.
        batch->SetCapacity(characters * KyScreenQuadBatch::kVerticesPerQuad,
                           characters * KyScreenQuadBatch::kIndicesPerQuad);
    }
    if (font == nullptr || targetWidth == 0 || targetHeight == 0 || characters == 0) {
        // The emptied batches still need Update, so that a subclass can take over the removal of
        // the old quads.
        for (const KyPointer<KyScreenQuadBatch>& batch : m_batches) batch->Update();
        ClearModified();
        m_bUpdateMeshes = false;
        return;
    }
    const float W = static_cast<float>(targetWidth);
    const float H = static_cast<float>(targetHeight);
    const float scale = Scale();
    const uint8_t direction = GetDirection();
    const bool horizontal = direction <= KyFont::RIGHT_TO_LEFT;
    // The pen moves by this sign along the writing direction: left for right-to-left text, up for
    // bottom-to-top text.
    const float sign = (direction == KyFont::RIGHT_TO_LEFT || direction == KyFont::BOTTOM_TO_TOP) ? -1.0f : 1.0f;
    const bool centered = (GetFlags() & CENTERED) != 0;
    const float lineHeight = scale * static_cast<float>(font->GetCharHeight());
    const float columnAdvance = scale * static_cast<float>(font->GetColumnAdvance());
    const float lineSpacing = scale * GetLineSpacing();
    const float charSpacing = scale * GetCharSpacing();
    const float lines = static_cast<float>(GetLineCount());
    // The extent along the writing direction of one line (or column).
    auto lineExtent = [&](uint32_t line) {
        if (horizontal) return scale * GetLineWidth(line);
        const float count = static_cast<float>(GetLineCharCount(line));
        // A column stacks cells of one line height: 3 characters of height 16 at spacing 2 take
        // 52. The test keeps an empty column from getting a negative extent.
        return count * lineHeight + (count > 0 ? charSpacing * (count - 1) : 0.0f);
    };
    const float startX = m_sX;
    const float startY = m_sY;
    float x = startX;
    float y = startY;
    if (centered) {
        if (horizontal) {
            x -= sign * lineExtent(0) / 2;
            // Half of the whole block: 2 lines of height 16 at spacing 4 are 36 high, so y moves
            // up by 18.
            y -= lines * lineHeight / 2 + lineSpacing * (lines - 1) / 2;
        } else {
            x -= lines * columnAdvance / 2 + lineSpacing * (lines - 1) / 2;
            y -= sign * lineExtent(0) / 2;
        }
    }
    const uint16_t* text = GetWideText();
    uint32_t line = 0;
    bool lineStart = true;
    for (uint32_t i = 0; i < characters; ++i) {
        const uint16_t code = text[i];
        if (code == KyFont::kReturn) continue;
        if (code == KyFont::kNewline) {
            // Layout counts the same newlines, so this index stays within its line arrays.
            ++line;
            lineStart = true;
            if (horizontal) {
                x = centered ? startX - sign * lineExtent(line) / 2 : startX;
                y += lineSpacing + lineHeight;
            } else {
                // Columns advance to the right for both vertical directions.
                x += columnAdvance + lineSpacing;
                y = centered ? startY - sign * lineExtent(line) / 2 : startY;
            }
            continue;
        }
        float glyphWidth = 0, glyphHeight = 0;
        font->GetCharExtent(code, glyphWidth, glyphHeight);
        glyphWidth *= scale;
        glyphHeight *= scale;
        const float leading = scale * font->GetLeadingSpacing(code);
        const float trailing = scale * font->GetTrailingSpacing(code);
        // A quad is placed by its top left corner, so the backward directions step over the glyph
        // before placing it. Right-to-left from 100, with width 10, leading 1, trailing 2 and
        // spacing 3, the first quad lands at 90 and the pen goes to 89; the next lands at 74. The
        // first glyph of a line skips the spacing, so its edge meets the line start.
        if (horizontal && sign > 0) {
            x += leading;
        } else if (horizontal) {
            x -= glyphWidth;
            if (!lineStart) x -= charSpacing + trailing;
        } else if (sign < 0) {
            y -= glyphHeight;
            if (!lineStart) y -= charSpacing;
        }
        KyScreenQuadBatch* batch = GetBatch(font->GetGlyphTexture(code));
        const int32_t quad = batch != nullptr ? batch->Insert() : -1;
        // A glyph without a batch or without room is not drawn, but the pen still advances, so
        // later glyphs keep their places.
        if (quad >= 0) {
            KyRect uv;
            font->GetTextureCoordinates(code, uv);
            // Pixels become fractions of the target: x 320 on a width of 640 is 0.5.
            batch->SetRectangle(quad, x / W, y / H, glyphWidth / W, glyphHeight / H);
            batch->SetTextureRectangle(quad, uv.m_left, uv.m_top, uv.m_right - uv.m_left, uv.m_bottom - uv.m_top);
        }
        if (horizontal && sign > 0) x += glyphWidth + charSpacing + trailing;
        else if (horizontal) x -= leading;
        else if (sign > 0) y += glyphHeight + charSpacing;
        lineStart = false;
    }
    // Only after the last insert, since one line may spread its glyphs over several batches.
    for (const KyPointer<KyScreenQuadBatch>& batch : m_batches) batch->Update();
    ClearModified();
    m_bUpdateMeshes = false;
}
