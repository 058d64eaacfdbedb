// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The drawing kit renderer: placement of the stage, batches of quads by
// texture, images' textures, the error texture and the built-in glyphs.
#include "platform/uikit/standin/KitRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/main/image/KyPixelData.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/render/font/KyBuiltinGlyphs.h"
#include "engine/main/render/font/KyFont.h"
#include "platform/gpu/D3D9Device.h"
#include "platform/uikit/standin/StandinHeap.h"
#include "platform/uikit/standin/StandinMovie.h"
#include "tov/Log/Log.h"

namespace uikit::standin {
namespace {

// The glyph of a code point; null for one the set does not have.
const char* BuiltinGlyph(uint32_t code) {
    // Printable ASCII is indexed by its offset from the space, so 'A' (65) is entry 33 and '~'
    // (126) is entry 94; é sits right behind them as entry 95.
    if (code >= 32 && code <= 126) return kKyBuiltinGlyphs[code - 32];
    if (code == 0xE9) return kKyBuiltinGlyphs[95];
    return nullptr;
}

// Cells are stored row by row, three to a row, so column 1 of row 2 is character 7. A glyph string
// shorter than 15 characters is allowed: the length test makes its missing cells blank.
bool GlyphCell(const char* glyph, uint32_t column, uint32_t row) {
    const size_t at = row * 3 + column;
    return at < std::strlen(glyph) && glyph[at] == '#';
}

// The built-in set's texture: 16 glyphs a row, each glyph's 3 x 5 cells of
// 8 x 8 texels in a slot of 32 x 48.
constexpr uint32_t kAtlasSide = 512, kCellTexels = 8, kSlotWidth = 32, kSlotHeight = 48, kSlotsPerRow = 16;

// Has to give the same index as BuiltinGlyph, since the atlas is filled in table order. Ask only
// for codes BuiltinGlyph accepts: a code below 32 would wrap round to a huge slot number.
uint32_t GlyphSlot(uint32_t code) { return code == 0xE9 ? 95 : code - 32; }

// The code points of UTF-8 text into the caller's list (its block reused
// from text to text); a broken sequence gives U+FFFD.
void CodePoints(const std::string& text, std::vector<uint32_t>& codes) {
    codes.clear();
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        uint32_t code = lead;
        size_t length = 1;
        // The lead byte gives the sequence's length and the top bits of the code. For é, the bytes
        // C3 A9, the lead leaves 3, and the loop below makes (3 << 6) | 0x29 = 0xE9.
        if (lead >= 0xF0) {
            code = lead & 0x07;
            length = 4;
        } else if (lead >= 0xE0) {
            code = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xC0) {
            code = lead & 0x1F;
            length = 2;
        } else if (lead >= 0x80) {
            // A continuation byte with no lead before it: one replacement for this byte, and
            // decoding goes on at the next.
            codes.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The text ends inside a sequence. Fewer bytes are left than the lead announced, so one
        // replacement stands for all of them and the loop ends before it would read past the text.
        if (i + length > text.size()) {
            codes.push_back(0xFFFD);
            break;
        }
        for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
        codes.push_back(code);
        i += length;
    }
}

uint32_t Argb(uint32_t rgb, double alpha) {
    const auto a = static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0));
    return (a << 24) | (rgb & 0xFFFFFF);
}

}  // namespace

// A font file as the engine reads it, with a device texture for each of its glyph pages. The
// destructor gives back the textures' counts, so a copy would release them twice; m_fonts holds
// each one through a unique_ptr.
struct KitRenderer::LoadedFont {
    KyPointer<KyFont> font;
    std::vector<gpu::IDirect3DTexture9*> textures;  // counted; null where a texture has no texels
    ~LoadedFont() {
        for (gpu::IDirect3DTexture9* texture : textures)
            if (texture != nullptr) texture->Release();
    }
};

// Constructor and destructor are defined here, below LoadedFont, because the unique_ptrs in
// m_fonts need the complete type to destroy it.
KitRenderer::KitRenderer() = default;

KitRenderer::~KitRenderer() { ReleaseTextures(); }

// Drops everything made on the device. The pointers go back to null and the maps are emptied, so
// the next draw makes again what it needs; a font file that failed before is tried, and logged,
// once more.
void KitRenderer::ReleaseTextures() {
    if (m_white != nullptr) m_white->Release();
    if (m_error != nullptr) m_error->Release();
    if (m_glyphs != nullptr) m_glyphs->Release();
    m_white = m_error = m_glyphs = nullptr;
    for (auto& [serial, entry] : m_images)
        if (entry.texture != nullptr) entry.texture->Release();
    m_images.clear();
    m_fonts.clear();
    // Quads still waiting would draw with a texture just released, so the batch is thrown away,
    // not flushed.
    m_batchTexture = nullptr;
    m_vertices.clear();
}

bool KitRenderer::ResetVideoMode() {
    // The textures belong to the device that goes.
    ReleaseTextures();
    // The base class runs last, when no texture of this renderer is held any more.
    return RecordingRenderer::ResetVideoMode();
}

// Makes a one-level texture from tightly packed R, G, B, A rows and returns it with one count,
// which the caller must release. Null when the texture cannot be created or locked; Quad skips a
// null texture, so callers may pass the result straight on. `rgba` must hold width * height * 4
// bytes, which is not checked here.
gpu::IDirect3DTexture9* KitRenderer::MakeTexture(uint32_t width, uint32_t height, const uint8_t* rgba) {
    gpu::IDirect3DTexture9* texture = nullptr;
    if (Device()->CreateTexture(width, height, 1, 0, gpu::D3DFMT_A8R8G8B8, gpu::D3DPOOL_MANAGED, &texture) !=
            gpu::D3D_OK ||
        texture == nullptr)
        return nullptr;
    gpu::D3DLOCKED_RECT locked;
    if (texture->LockRect(0, &locked, nullptr, 0) != gpu::D3D_OK || locked.pBits == nullptr) {
        texture->Release();
        return nullptr;
    }
    for (uint32_t y = 0; y < height; ++y) {
        // The device's rows may be longer than width * 4, so each row starts from Pitch, while the
        // source advances by the plain width.
        auto* row = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* in = rgba + (static_cast<size_t>(y) * width + x) * 4;
            // A8R8G8B8 is B, G, R, A in memory.
            row[x * 4 + 0] = in[2];
            row[x * 4 + 1] = in[1];
            row[x * 4 + 2] = in[0];
            row[x * 4 + 3] = in[3];
        }
    }
    texture->UnlockRect(0);
    return texture;
}

// A single white texel lets filled shapes use the same textured path as images: white times the
// vertex colour is the vertex colour. Made on first use; if that fails the pointer stays null and
// the next call tries again.
gpu::IDirect3DTexture9* KitRenderer::White() {
    if (m_white == nullptr) {
        const uint8_t white[4] = {255, 255, 255, 255};
        m_white = MakeTexture(1, 1, white);
    }
    return m_white;
}

gpu::IDirect3DTexture9* KitRenderer::ErrorTexture() {
    if (m_error == nullptr) {
        // Magenta and black squares: plainly not the picture.
        std::vector<uint8_t> texels(8 * 8 * 4);
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                uint8_t* texel = &texels[(y * 8 + x) * 4];
                // Squares of 4 x 4 texels, two by two. Texel (5, 1) gives 1 + 0, odd, so black;
                // texel (5, 6) gives 1 + 1, even, so magenta.
                const bool on = ((x / 4) + (y / 4)) % 2 == 0;
                texel[0] = on ? 255 : 0;
                texel[1] = 0;
                texel[2] = on ? 255 : 0;
                texel[3] = 255;
            }
        }
        m_error = MakeTexture(8, 8, texels.data());
    }
    return m_error;
}

gpu::IDirect3DTexture9* KitRenderer::GlyphAtlas() {
    if (m_glyphs == nullptr) {
        // Starts fully transparent, so cells that are not set, and the 8 texels right of and below
        // each glyph in its slot, add nothing when blended.
        std::vector<uint8_t> texels(size_t{kAtlasSide} * kAtlasSide * 4, 0);
        for (uint32_t slot = 0; slot < 96; ++slot) {
            const char* glyph = kKyBuiltinGlyphs[slot];
            // Slot 33 ('A') lies in column 1 of row 2, at texel (32, 96). The 96 slots take six
            // rows, 288 of the 512 texels in height.
            const uint32_t left = (slot % kSlotsPerRow) * kSlotWidth, top = (slot / kSlotsPerRow) * kSlotHeight;
            for (uint32_t row = 0; row < 5; ++row) {
                for (uint32_t column = 0; column < 3; ++column) {
                    if (!GlyphCell(glyph, column, row)) continue;
                    for (uint32_t y = 0; y < kCellTexels; ++y) {
                        for (uint32_t x = 0; x < kCellTexels; ++x) {
                            const size_t at = (size_t{top + row * kCellTexels + y} * kAtlasSide + left +
                                               column * kCellTexels + x) * 4;
                            // Set cells are opaque white, so the text's colour and alpha come from
                            // the vertex colour alone.
                            texels[at] = texels[at + 1] = texels[at + 2] = texels[at + 3] = 255;
                        }
                    }
                }
            }
        }
        m_glyphs = MakeTexture(kAtlasSide, kAtlasSide, texels.data());
    }
    return m_glyphs;
}

gpu::IDirect3DTexture9* KitRenderer::ImageTexture(const std::shared_ptr<const ClipImage>& image) {
    if (image->failed || image->width == 0 || image->height == 0) return ErrorTexture();
    auto found = m_images.find(image->serial);
    // A null texture in the map means an earlier attempt failed. The entry is kept, so the error
    // texture is used without trying again for every frame.
    if (found != m_images.end()) return found->second.texture != nullptr ? found->second.texture : ErrorTexture();
    ImageEntry entry;
    // The entry only watches the image and does not keep it alive; DrawView relies on this to find
    // the textures nobody needs any more.
    entry.image = image;
    entry.texture = MakeTexture(image->width, image->height, image->rgba.data());
    m_images[image->serial] = entry;
    return entry.texture != nullptr ? entry.texture : ErrorTexture();
}

// Maps stage coordinates to render target pixels, centred in the viewport. A stage of 800 x 600 in
// a viewport of 1280 x 720: ShowAll scales by min(1.6, 1.2) = 1.2 and leaves bars of 160 at the
// left and right; NoBorder scales by 1.6 and starts at y = -120, the overhang being cut by
// DrawView's scissor; NoScale starts at (240, 60).
Placement KitRenderer::StagePlacement(const Viewport& viewport, ScaleMode mode, int32_t stageWidth,
                                      int32_t stageHeight) {
    const double width = viewport.width, height = viewport.height;
    // A movie with no stage size counts as being as large as the viewport, which gives a scale of
    // 1 in every mode and avoids a division by zero.
    const double stageW = stageWidth > 0 ? stageWidth : width;
    const double stageH = stageHeight > 0 ? stageHeight : height;
    Placement out;
    double sx = 1, sy = 1;
    switch (mode) {
        case kScaleExactFit:
            sx = width / stageW;
            sy = height / stageH;
            break;
        case kScaleShowAll: sx = sy = std::min(width / stageW, height / stageH); break;
        case kScaleNoBorder: sx = sy = std::max(width / stageW, height / stageH); break;
        default: break;  // NoScale
    }
    out.a = sx;
    out.d = sy;
    out.tx = viewport.left + (width - stageW * sx) / 2.0;
    out.ty = viewport.top + (height - stageH * sy) / 2.0;
    return out;
}

// Sets the device states that the batches depend on, since the host may have left others. DrawView
// calls it before the first quad of each view; nothing puts the former states back.
void KitRenderer::SetStates() {
    gpu::IDirect3DDevice9* device = Device();
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    // The vertices arrive already in target pixels (XYZRHW), so no transform of the device applies
    // and Quad has to do all the placement.
    device->SetFVF(gpu::D3DFVF_XYZRHW | gpu::D3DFVF_DIFFUSE | gpu::D3DFVF_TEX1);
    device->SetRenderState(gpu::D3DRS_ZENABLE, 0);
    device->SetRenderState(gpu::D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(gpu::D3DRS_CULLMODE, gpu::D3DCULL_NONE);
    device->SetRenderState(gpu::D3DRS_LIGHTING, 0);
    device->SetRenderState(gpu::D3DRS_FOGENABLE, 0);
    device->SetRenderState(gpu::D3DRS_STENCILENABLE, 0);
    device->SetRenderState(gpu::D3DRS_ALPHATESTENABLE, 0);
    device->SetRenderState(gpu::D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(gpu::D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(gpu::D3DRS_SRCBLEND, gpu::D3DBLEND_SRCALPHA);
    device->SetRenderState(gpu::D3DRS_DESTBLEND, gpu::D3DBLEND_INVSRCALPHA);
    // A render-to-texture movie keeps its coverage in the target's alpha.
    device->SetRenderState(gpu::D3DRS_SEPARATEALPHABLENDENABLE, 1);
    // Colour is weighted by the source alpha, but alpha itself is added whole: 0.5 over 0.5 gives
    // 0.5 + 0.5 * 0.5 = 0.75. With the colour's factors it would give 0.5, and the target would
    // come out too transparent.
    device->SetRenderState(gpu::D3DRS_SRCBLENDALPHA, gpu::D3DBLEND_ONE);
    device->SetRenderState(gpu::D3DRS_DESTBLENDALPHA, gpu::D3DBLEND_INVSRCALPHA);
    device->SetRenderState(gpu::D3DRS_SCISSORTESTENABLE, 1);
    device->SetTextureStageState(0, gpu::D3DTSS_COLOROP, gpu::D3DTOP_MODULATE);
    device->SetTextureStageState(0, gpu::D3DTSS_COLORARG1, gpu::D3DTA_TEXTURE);
    device->SetTextureStageState(0, gpu::D3DTSS_COLORARG2, gpu::D3DTA_DIFFUSE);
    device->SetTextureStageState(0, gpu::D3DTSS_ALPHAOP, gpu::D3DTOP_MODULATE);
    device->SetTextureStageState(0, gpu::D3DTSS_ALPHAARG1, gpu::D3DTA_TEXTURE);
    device->SetTextureStageState(0, gpu::D3DTSS_ALPHAARG2, gpu::D3DTA_DIFFUSE);
    device->SetTextureStageState(0, gpu::D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, gpu::D3DTSS_TEXTURETRANSFORMFLAGS, gpu::D3DTTFF_DISABLE);
    device->SetTextureStageState(1, gpu::D3DTSS_COLOROP, gpu::D3DTOP_DISABLE);
    device->SetTextureStageState(1, gpu::D3DTSS_ALPHAOP, gpu::D3DTOP_DISABLE);
    device->SetSamplerState(0, gpu::D3DSAMP_MINFILTER, gpu::D3DTEXF_LINEAR);
    device->SetSamplerState(0, gpu::D3DSAMP_MAGFILTER, gpu::D3DTEXF_LINEAR);
    // Must match the two linear filters just set, because Flush touches the sampler only when this
    // flag differs from what the batch needs.
    m_pointFilter = false;
    device->SetSamplerState(0, gpu::D3DSAMP_MIPFILTER, gpu::D3DTEXF_NONE);
    device->SetSamplerState(0, gpu::D3DSAMP_ADDRESSU, gpu::D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, gpu::D3DSAMP_ADDRESSV, gpu::D3DTADDRESS_CLAMP);
}

// Draws the waiting triangles in one call with the batch's texture. Quad calls it before changing
// texture, and DrawView at the end of the view; quads added after the last Flush would not appear.
void KitRenderer::Flush() {
    if (m_vertices.empty()) return;
    // The built-in glyphs' cells stay sharp at every size.
    const bool point = m_batchTexture != nullptr && m_batchTexture == m_glyphs;
    if (point != m_pointFilter) {
        const gpu::DWORD filter = point ? gpu::D3DTEXF_POINT : gpu::D3DTEXF_LINEAR;
        Device()->SetSamplerState(0, gpu::D3DSAMP_MINFILTER, filter);
        Device()->SetSamplerState(0, gpu::D3DSAMP_MAGFILTER, filter);
        m_pointFilter = point;
    }
    Device()->SetTexture(0, m_batchTexture);
    Device()->DrawPrimitiveUP(gpu::D3DPT_TRIANGLELIST, static_cast<gpu::UINT>(m_vertices.size() / 3), m_vertices.data(),
                              sizeof(Vertex));
    ++m_drawCalls;
    // The capture takes the vertices before they are cleared, along with the texture and filter
    // they were drawn with.
    if (m_capture != nullptr) m_capture->push_back({m_batchTexture, m_pointFilter, m_vertices});
    m_vertices.clear();
}

// Adds one rectangle, given in the placement's own coordinates, as two triangles. Nothing is added
// for a missing texture, an alpha of 0 or an empty or negative size, so callers need not test for
// these.
void KitRenderer::Quad(const Placement& placement, double x, double y, double width, double height,
                       uint32_t colour, gpu::IDirect3DTexture9* texture, float u0, float v0, float u1, float v1) {
    if (texture == nullptr || (colour >> 24) == 0 || width <= 0 || height <= 0) return;
    // Only neighbouring quads with the same texture share a batch. Quads are never reordered,
    // since later ones must blend over earlier ones.
    if (texture != m_batchTexture) {
        Flush();
        m_batchTexture = texture;
    }
    // The corners from the first and the two edges; pixel centres lie on
    // whole coordinates, so an edge at 0 covers pixel 0.
    const double ox = placement.a * x + placement.c * y + placement.tx - 0.5;
    const double oy = placement.b * x + placement.d * y + placement.ty - 0.5;
    // The edges are the width and height turned and scaled by the placement, without its
    // translation, so rotated and skewed clips work too. A 10 x 10 rectangle at the origin with no
    // transform runs from -0.5 to 9.5 and covers pixels 0 to 9.
    const double wx = placement.a * width, wy = placement.b * width;
    const double hx = placement.c * height, hy = placement.d * height;
    const Vertex topLeft{static_cast<float>(ox), static_cast<float>(oy), 0.0f, 1.0f, colour, u0, v0};
    const Vertex topRight{static_cast<float>(ox + wx), static_cast<float>(oy + wy), 0.0f, 1.0f, colour, u1, v0};
    const Vertex bottomRight{static_cast<float>(ox + wx + hx), static_cast<float>(oy + wy + hy), 0.0f, 1.0f,
                             colour, u1, v1};
    const Vertex bottomLeft{static_cast<float>(ox + hx), static_cast<float>(oy + hy), 0.0f, 1.0f, colour, u0, v1};
    // One append of the two triangles: no value-initialised slots written twice.
    const Vertex triangles[6] = {topLeft, topRight, bottomRight, topLeft, bottomRight, bottomLeft};
    m_vertices.insert(m_vertices.end(), triangles, triangles + 6);
    ++m_quads;
}

// Gives the loaded font for a file, reading it on first use, or null when it cannot be used. The
// result belongs to m_fonts and lasts until ReleaseTextures.
const KitRenderer::LoadedFont* KitRenderer::FindFont(const MovieViewImpl& view, const std::string& file) {
    auto found = m_fonts.find(file);
    if (found != m_fonts.end()) return found->second.get();
    // The empty entry is made before anything is read. If loading fails it stays null, so the file
    // is neither read nor logged again for each text drawn.
    std::unique_ptr<LoadedFont>& slot = m_fonts[file];
    std::string why = "does not open";
    std::vector<uint8_t> bytes;
    FileOpener* opener = view.GetFileOpener();
    // Adopt takes over the count that OpenFile returned, so the file is let go when this function
    // ends.
    Ptr<File> held = Ptr<File>::Adopt(opener != nullptr ? opener->OpenFile(file.c_str(), 0, 0) : nullptr);
    if (held && held->IsValid()) {
        // Font files are at most 64 MiB.
        constexpr size_t kLimit = 64u << 20;
        uint8_t chunk[16384];
        for (;;) {
            const int32_t got = held->Read(chunk, sizeof(chunk));
            // The size is tested before a chunk is added, so the list can pass the limit by up to
            // one chunk; that excess is how the code below knows the file is too long. A read
            // error ends the loop just like the end of the file.
            if (got <= 0 || bytes.size() > kLimit) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        why = bytes.size() > kLimit ? "is longer than 64 MiB" : "is not an engine font file";
        if (bytes.size() <= kLimit) {
            const size_t slash = file.find_last_of("/\\");
            // Keeps the trailing slash: "fonts/a.fnt" gives "fonts/", and a bare file name gives
            // an empty folder.
            const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
            KyPointer<KyFont> font =
                KyFont::Create(nullptr, bytes.data(), static_cast<uint32_t>(bytes.size()), folder.c_str());
            if (font && font->GetTextureCount() > 0) {
                auto loaded = std::make_unique<LoadedFont>();
                loaded->font = font;
                bool any = false;
                for (uint32_t i = 0; i < font->GetTextureCount(); ++i) {
                    const KySourceTexture* texture = font->GetTexture(i);
                    const KyPixelData* pixels = texture != nullptr ? texture->GetSourcePixelData() : nullptr;
                    gpu::IDirect3DTexture9* made = nullptr;
                    if (pixels != nullptr && pixels->GetPixelFormat() == KyPixelFormat::FMT_R8G8B8A8 &&
                        pixels->GetPixels() != nullptr)
                        made = MakeTexture(pixels->GetWidth(0), pixels->GetHeight(0), pixels->GetPixels());
                    any = any || made != nullptr;
                    // Pages without a usable texture are added as null, so that positions in the
                    // list still match the index GetGlyphTexture returns. One good page is enough
                    // to keep the font.
                    loaded->textures.push_back(made);
                }
                if (any) {
                    slot = std::move(loaded);
                    return slot.get();
                }
                why = "has no glyph texels";
            }
        }
    }
    TOV_LOG(tov::kLogErr1, "kit renderer: font %s %s; its texts use the built-in glyphs", file.c_str(), why.c_str());
    return nullptr;
}

// Finds the font in steps: the field's alias in the font map, the entry's target in the font
// library, then that font's file. If any step finds nothing, the text is drawn with the built-in
// glyphs.
void KitRenderer::DrawText(const MovieViewImpl& view, const DrawnClip& drawn, const Placement& stage) {
    const TextFieldData& field = drawn.data->textField;
    if (field.text.empty()) return;
    const Placement placement = stage.Then(drawn.placement);
    // The real font behind the alias, when the map names one the library has.
    const FontMap* map = view.GetFontMap();
    const FontLib* library = view.GetFontLib();
    const FontMap::Entry* entry = map != nullptr ? map->Find(field.font.c_str()) : nullptr;
    const FontLib::Font* font = entry != nullptr && library != nullptr ? library->FindFont(entry->target.c_str()) : nullptr;
    if (font != nullptr) {
        if (const LoadedFont* loaded = FindFont(view, font->file)) {
            // A scale from the map that is zero, negative or not finite counts as 1.
            const float scale = std::isfinite(entry->scale) && entry->scale > 0.0f ? entry->scale : 1.0f;
            DrawFontText(drawn, placement, *loaded, scale);
            return;
        }
    }
    DrawBuiltinText(drawn, placement);
}

// Lays out each line in two passes: the first measures it and notes where each glyph starts, the
// second places the quads, since centred and right-aligned text needs the full width first. Lines
// break only at '\n', and text wider or taller than the field is not cut.
void KitRenderer::DrawFontText(const DrawnClip& drawn, const Placement& placement, const LoadedFont& loaded,
                               float entryScale) {
    const TextFieldData& field = drawn.data->textField;
    KyFont& font = *loaded.font;
    const double charHeight = std::max<uint32_t>(1, font.GetCharHeight());
    const double scale = field.size * entryScale / charHeight;
    const uint32_t colour = Argb(field.color, drawn.alpha);
    // m_codes and m_starts are scratch lists shared by all texts, valid only until the next text
    // is drawn.
    CodePoints(field.text, m_codes);
    const std::vector<uint32_t>& codes = m_codes;
    std::vector<double>& starts = m_starts;
    size_t lineStart = 0;
    double top = 0;
    // The test is <= so that a last line without '\n' ends the loop properly: lineStart then
    // becomes size + 1. After a final '\n' one empty line is run, which draws nothing.
    while (lineStart <= codes.size()) {
        size_t lineEnd = lineStart;
        while (lineEnd < codes.size() && codes[lineEnd] != '\n') ++lineEnd;
        // The line's run as the engine lays it out: extents, with the
        // leading spacing of every glyph but the first and the trailing of
        // every glyph but the last.
        starts.clear();
        double run = 0;
        for (size_t i = lineStart; i < lineEnd; ++i) {
            // The engine's fonts take 16-bit codes, so anything above 0xFFFF is shown as U+FFFD.
            // The second pass has to make the same replacement, or its glyphs would not fit the
            // measured starts.
            const uint16_t code = codes[i] <= 0xFFFF ? static_cast<uint16_t>(codes[i]) : 0xFFFD;
            float width = 0, height = 0;
            font.GetCharExtent(code, width, height);
            if (i > lineStart) run += font.GetLeadingSpacing(code);
            starts.push_back(run);
            run += width;
            if (i + 1 < lineEnd) run += font.GetTrailingSpacing(code);
        }
        const double lineWidth = run * scale;
        double left = 0;
        if (field.align == TextAlign::kCenter) left = (field.width - lineWidth) / 2.0;
        if (field.align == TextAlign::kRight) left = field.width - lineWidth;
        for (size_t i = lineStart; i < lineEnd; ++i) {
            const uint16_t code = codes[i] <= 0xFFFF ? static_cast<uint16_t>(codes[i]) : 0xFFFD;
            float width = 0, height = 0;
            font.GetCharExtent(code, width, height);
            const uint8_t index = font.GetGlyphTexture(code);
            gpu::IDirect3DTexture9* texture = index < loaded.textures.size() ? loaded.textures[index] : nullptr;
            // A glyph that cannot be drawn leaves a gap of its width, as the starts are already
            // fixed.
            if (texture == nullptr || width <= 0 || height <= 0) continue;
            KyRect uv;
            font.GetTextureCoordinates(code, uv);
            Quad(placement, left + starts[i - lineStart] * scale, top, width * scale, height * scale, colour, texture,
                 uv.m_left, uv.m_top, uv.m_right, uv.m_bottom);
        }
        top += charHeight * scale;
        lineStart = lineEnd + 1;
    }
}

void KitRenderer::DrawBuiltinText(const DrawnClip& drawn, const Placement& placement) {
    const TextFieldData& field = drawn.data->textField;
    // At size 12 a cell is 2 pixels, a glyph 6 x 10, the advance 8 and the line step 12, the size
    // itself.
    const double unit = field.size / 6.0;  // a cell; a glyph is 3 x 5 cells and advances 4
    const uint32_t colour = Argb(field.color, drawn.alpha);
    CodePoints(field.text, m_codes);
    const std::vector<uint32_t>& codes = m_codes;
    gpu::IDirect3DTexture9* atlas = GlyphAtlas();
    size_t lineStart = 0;
    double top = 0;
    while (lineStart <= codes.size()) {
        size_t lineEnd = lineStart;
        while (lineEnd < codes.size() && codes[lineEnd] != '\n') ++lineEnd;
        // The last glyph has no gap after it: three characters take 3 * 4 - 1 = 11 cells, 22
        // pixels at size 12.
        const double lineWidth = lineEnd > lineStart ? (static_cast<double>(lineEnd - lineStart) * 4 - 1) * unit : 0;
        double left = 0;
        if (field.align == TextAlign::kCenter) left = (field.width - lineWidth) / 2.0;
        if (field.align == TextAlign::kRight) left = field.width - lineWidth;
        for (size_t i = lineStart; i < lineEnd; ++i) {
            if (BuiltinGlyph(codes[i]) != nullptr) {
                const uint32_t slot = GlyphSlot(codes[i]);
                const float u0 = static_cast<float>((slot % kSlotsPerRow) * kSlotWidth) / kAtlasSide;
                const float v0 = static_cast<float>((slot / kSlotsPerRow) * kSlotHeight) / kAtlasSide;
                Quad(placement, left, top, 3 * unit, 5 * unit, colour, atlas, u0, v0,
                     u0 + static_cast<float>(3 * kCellTexels) / kAtlasSide,
                     v0 + static_cast<float>(5 * kCellTexels) / kAtlasSide);
            }
            // Outside the test, so a character the set does not have still takes its place and the
            // line keeps its measured width.
            left += 4 * unit;
        }
        top += 6 * unit;
        lineStart = lineEnd + 1;
    }
}

// Draws one view into the render target now bound: background first, then the clips in the order
// Walk gives them, each with its rectangles, image and text. Returns without drawing when there is
// no device, no target or no part of the viewport inside the target.
void KitRenderer::DrawView(const MovieViewImpl& view) {
    gpu::IDirect3DDevice9* device = Device();
    if (device == nullptr) return;
    const Viewport viewport = view.GetViewport();
    if (viewport.width <= 0 || viewport.height <= 0) return;
    // The viewport, within the render target the host has bound.
    gpu::IDirect3DSurface9* target = nullptr;
    gpu::D3DSURFACE_DESC desc;
    if (device->GetRenderTarget(0, &target) != gpu::D3D_OK || target == nullptr) return;
    target->GetDesc(&desc);
    // GetRenderTarget added a count; only the description is needed from here on.
    target->Release();
    gpu::RECT clip;
    // The scissor is the part of the viewport inside the target. A viewport at left -20, 100 wide,
    // gives 0 to 80. StagePlacement still works from the whole viewport, so the picture is cut and
    // not squeezed.
    clip.left = std::clamp<int32_t>(viewport.left, 0, static_cast<int32_t>(desc.Width));
    clip.top = std::clamp<int32_t>(viewport.top, 0, static_cast<int32_t>(desc.Height));
    clip.right = std::clamp<int32_t>(viewport.left + viewport.width, 0, static_cast<int32_t>(desc.Width));
    clip.bottom = std::clamp<int32_t>(viewport.top + viewport.height, 0, static_cast<int32_t>(desc.Height));
    if (clip.right <= clip.left || clip.bottom <= clip.top) return;
    SetStates();
    device->SetScissorRect(&clip);

    const MovieInfo& info = view.GetInfo();
    const Placement stage = StagePlacement(viewport, view.GetViewScaleMode(), info.width, info.height);
    if (view.GetBackgroundAlpha() > 0.0f) {
        uint32_t background = 0;
        Value colour;
        // A script can set this variable to anything. Only a finite number from 0 to 0xFFFFFF is
        // taken, as converting a double outside the integer's range is undefined; otherwise the
        // background is black.
        if (view.GetVariable(&colour, "_root.backgroundColor") && colour.IsNumber() &&
            std::isfinite(colour.GetNumber()) && colour.GetNumber() >= 0 && colour.GetNumber() <= 0xFFFFFF)
            background = static_cast<uint32_t>(colour.GetNumber());
        // The viewport is already in target pixels, so this quad uses the identity placement and
        // not the stage's.
        Quad(Placement(), viewport.left, viewport.top, viewport.width, viewport.height,
             Argb(background, view.GetBackgroundAlpha()), White());
    }
    view.Clips().Walk([&](const DrawnClip& drawn) {
        // The clip's placement is applied first and the stage's after it, taking the clip's
        // coordinates to target pixels.
        const Placement placement = stage.Then(drawn.placement);
        for (const FilledRect& rect : drawn.data->rects)
            Quad(placement, rect.x, rect.y, rect.width, rect.height, Argb(rect.rgb, rect.alpha / 100.0 * drawn.alpha),
                 White());
        if (drawn.data->image) {
            const ClipImage& image = *drawn.data->image;
            // The box set for the clip comes first, then the image's own size; 32 is for a failed
            // image with neither, so that the error texture can be seen.
            const double width = drawn.data->imageWidth > 0 ? drawn.data->imageWidth
                                 : image.width > 0          ? image.width
                                                            : 32.0;
            const double height = drawn.data->imageHeight > 0 ? drawn.data->imageHeight
                                  : image.height > 0          ? image.height
                                                              : 32.0;
            Quad(placement, 0, 0, width, height, Argb(0xFFFFFF, drawn.alpha), ImageTexture(drawn.data->image));
        }
        if (drawn.data->kind == ClipKind::kTextField) DrawText(view, drawn, stage);
    });
    // Has to come before the textures below are released, since waiting quads may still use them.
    Flush();
    // Textures of images nothing shows any more go.
    for (auto it = m_images.begin(); it != m_images.end();) {
        if (it->second.image.expired()) {
            if (it->second.texture != nullptr) it->second.texture->Release();
            it = m_images.erase(it);
        } else {
            ++it;
        }
    }
    // Unbinds the last texture so the device does not hold on to it. Forgetting the batch texture
    // keeps the next view from comparing with a pointer that may have been released above.
    device->SetTexture(0, nullptr);
    m_batchTexture = nullptr;
}

}  // namespace uikit::standin
