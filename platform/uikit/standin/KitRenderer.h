// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The stand-in kit renderer that draws: a view's display list with the
// host's device, in the device's own calls (pre-transformed vertices, the
// fixed texture stages, alpha blending), into whatever render target the
// host has bound (the back buffer, or a texture of a render-to-texture
// movie). It records its calls as the recording renderer does.
//
// The stage is placed in the view's viewport by the view's scale mode
// (ShowAll and NoBorder keep the aspect and centre, the first showing all
// of it, the second filling the viewport; ExactFit stretches; NoScale keeps
// one pixel a pixel, centred) and clipped to the viewport. The background,
// the stage colour (black, or `_root.backgroundColor` 0xRRGGBB), is drawn
// over the viewport at the view's background alpha (nothing at 0).
// Rectangles are filled; an image is drawn from its texture, or the error
// texture when it did not read. A text whose font alias the loader's font
// map maps to a font of its font library is drawn with that font's glyphs
// (an engine font file, read through the loader's file opener, its size
// the field's size times the entry's scale); any other alias, and a font
// file that does not read (one log line), use the built-in glyph set (3 x 5
// cells, each cell a sixth of the text's size).
//
// It sets the device states it needs and restores none: the host's state
// block around kit drawing does.
//
// Thread: the main thread (the device's).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/standin/DisplayList.h"
#include "platform/uikit/standin/RecordingRenderer.h"

class KyFont;

namespace gpu {
class IDirect3DTexture9;
}

namespace uikit::standin {

class MovieViewImpl;

class KitRenderer final : public RecordingRenderer {
public:
    KitRenderer();
    ~KitRenderer() override;

    bool ResetVideoMode() override;
    // Draws the view's display list now (the view's Display calls it).
    void DrawView(const MovieViewImpl& view);

    // The stage-to-render-target placement of a view (pixels), for tests.
    static Placement StagePlacement(const Viewport& viewport, ScaleMode mode, int32_t stageWidth,
                                    int32_t stageHeight);
    // Quads drawn and device draw calls made since the last clear.
    uint32_t GetQuadCount() const { return m_quads; }
    uint32_t GetDrawCallCount() const { return m_drawCalls; }
    void ClearCounts() { m_quads = m_drawCalls = 0; }

    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;  // A8R8G8B8
        float u, v;
    };
    // The draw calls of the frames drawn while a list is given (null stops):
    // each call's texture (not counted) and triangles, so that a peer can
    // make the same calls without the kit.
    struct Batch {
        gpu::IDirect3DTexture9* texture;
        bool pointFilter;  // sampled by point (the built-in glyphs) or linearly
        std::vector<Vertex> vertices;
    };
    void CaptureBatches(std::vector<Batch>* into) { m_capture = into; }

private:
    struct Texture;
    gpu::IDirect3DTexture9* White();
    gpu::IDirect3DTexture9* ErrorTexture();
    gpu::IDirect3DTexture9* GlyphAtlas();
    gpu::IDirect3DTexture9* ImageTexture(const std::shared_ptr<const ClipImage>& image);
    gpu::IDirect3DTexture9* MakeTexture(uint32_t width, uint32_t height, const uint8_t* rgba);
    void SetStates();
    // Adds a quad of the clip's coordinates (x, y, w, h) with texture
    // coordinates (u0, v0)-(u1, v1), drawing what is pending first when the
    // texture changes.
    void Quad(const Placement& placement, double x, double y, double width, double height, uint32_t colour,
              gpu::IDirect3DTexture9* texture, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);
    void DrawText(const MovieViewImpl& view, const DrawnClip& drawn, const Placement& stage);
    // The engine font and its textures for a font file; null when it does
    // not read (logged once).
    struct LoadedFont;
    const LoadedFont* FindFont(const MovieViewImpl& view, const std::string& file);
    void DrawBuiltinText(const DrawnClip& drawn, const Placement& placement);
    void DrawFontText(const DrawnClip& drawn, const Placement& placement, const LoadedFont& font, float scale);
    void Flush();
    void ReleaseTextures();

    std::vector<Vertex> m_vertices;
    // A text's code points and a line's glyph starts, their blocks kept
    // from text to text.
    std::vector<uint32_t> m_codes;
    std::vector<double> m_starts;
    gpu::IDirect3DTexture9* m_batchTexture = nullptr;  // of m_vertices; not counted
    gpu::IDirect3DTexture9* m_white = nullptr;         // counted
    gpu::IDirect3DTexture9* m_error = nullptr;         // counted
    gpu::IDirect3DTexture9* m_glyphs = nullptr;        // counted; the built-in set, sampled by point
    bool m_pointFilter = false;                        // the sampler's filter now
    struct ImageEntry {
        std::weak_ptr<const ClipImage> image;
        gpu::IDirect3DTexture9* texture = nullptr;  // counted
    };
    std::map<uint64_t, ImageEntry> m_images;  // by the image's serial
    std::map<std::string, std::unique_ptr<LoadedFont>> m_fonts;  // by file; null entries did not read
    std::vector<Batch>* m_capture = nullptr;
    uint32_t m_quads = 0;
    uint32_t m_drawCalls = 0;
};

}  // namespace uikit::standin
