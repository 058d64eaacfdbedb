// fv_font render: a font string through the renderer.
#include "tools/rendercheck/RenderFont.h"

#include "engine/dx9/defaults/KyDX9Defaults.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/render/font/KyFont.h"
#include "engine/main/render/font/KyScreenFontString.h"
#include "engine/mesh/screen/KyMeshQuadBatch.h"
#include "tools/rendercheck/RenderCheck.h"

namespace rendercheck {

namespace {

// Draws one centred string over a plain background, saves the picture and proves that text arrived
// by counting bright pixels. The string's batches borrow the default fixed-function material for
// the draw and give it up again before the result is judged. The back buffer has to be read
// between EndFrame and DisplayFrame.
constexpr uint32_t kTextBackground = 0x102030;

}  // namespace

bool RenderText(KyDX9Renderer& renderer, KyFont* font, const char* text, const std::string& pngPath,
                TextOutcome& outcome, std::string* error) {
    KyMaterial* fixed = KyDX9Defaults::GetDefaultMaterial(renderer);
    if (font == nullptr || text == nullptr || fixed == nullptr) {
        *error = "no font, text or fixed-function material";
        return false;
    }
    const uint32_t width = renderer.GetPresentParameters().BackBufferWidth;
    const uint32_t height = renderer.GetPresentParameters().BackBufferHeight;
    KyPointer<KyScreenFontString> string = new KyScreenFontString(
        font, KyFontString::CENTERED, 64, text, KyColorA{1.0f, 0.95f, 0.6f, 1.0f},
        static_cast<int16_t>(width / 2), static_cast<int16_t>(height / 2), 0, 0, nullptr, false);
    // The batches are counted and given materials only after this, as Rebuild lays the string out
    // for the back buffer's size.
    string->Rebuild(width, height);
    // inkPixels is summed up below, so counts from an earlier call must not remain.
    outcome = TextOutcome();
    outcome.batches = string->GetBatchCount();
    // Each font texture's mesh takes the fixed-function material.
    for (uint32_t i = 0; i < string->GetBatchCount(); ++i) {
        auto* batch = dynamic_cast<KyMeshQuadBatch*>(string->GetBatch(i));
        if (batch == nullptr || batch->GetMesh() == nullptr) {
            *error = "the font string's quads are no screen-elements mesh";
            return false;
        }
        batch->GetMesh()->ApplyMaterialAndActivate(fixed);
    }
    KyColorA background;
    // The half step keeps a truncating conversion on the intended byte: 0x10 is 16, and 16.5 / 255
    // scaled by 255 truncates to 16, not 15.
    background.r = (static_cast<float>((kTextBackground >> 16) & 0xFF) + 0.5f) / 255.0f;
    background.g = (static_cast<float>((kTextBackground >> 8) & 0xFF) + 0.5f) / 255.0f;
    background.b = (static_cast<float>(kTextBackground & 0xFF) + 0.5f) / 255.0f;
    background.a = 1.0f;
    renderer.SetBackgroundColor(background);
    if (!renderer.BeginFrame() ||
        !renderer.BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll)) {
        renderer.EndFrame();
        *error = "the frame could not begin";
        return false;
    }
    renderer.SetScreenSpaceCameraData();
    string->Draw(renderer);
    renderer.EndUsingRenderTargetGroup();
    renderer.EndFrame();
    BackBuffer picture;
    const bool written =
        ReadBackBuffer(renderer, picture, error) && WritePng(picture, pngPath, error);
    renderer.DisplayFrame();
    // Runs even when the picture could not be written, so the return for that waits until the
    // meshes have dropped the material.
    for (uint32_t i = 0; i < string->GetBatchCount(); ++i)
        if (auto* batch = dynamic_cast<KyMeshQuadBatch*>(string->GetBatch(i)))
            if (batch->GetMesh() != nullptr) batch->GetMesh()->ApplyMaterialAndActivate(nullptr);
    if (!written) return false;
    for (uint32_t pixel : picture.pixels) {
        // The limit is 288, well above the background's 16 + 32 + 48 = 96 and below the text
        // colour's sum of about 650. Alpha is left out.
        const uint32_t sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
        outcome.inkPixels += sum > 3 * 0x60 ? 1 : 0;
    }
    // Text without visible glyphs ends here as a failure, with the PNG already written.
    if (outcome.inkPixels == 0) {
        *error = "no glyph reached the picture";
        return false;
    }
    return true;
}

}  // namespace rendercheck
