// A font string drawn through the Direct3D 9 renderer: fv_font render. The
// string's quads (screen-elements meshes, one per font texture) are drawn
// by the renderer's fixed-function default shader with the screen-space
// camera over a dark background, and the picture is written as a PNG file.
#pragma once

#include <cstdint>
#include <string>

class KyDX9Renderer;
class KyFont;

namespace rendercheck {

struct TextOutcome {
    uint32_t batches = 0;    // font textures the string draws with
    uint32_t inkPixels = 0;  // pixels of the picture brighter than the background
};

// The text at the picture's centre, at the font's own size.
bool RenderText(KyDX9Renderer& renderer, KyFont* font, const char* text, const std::string& pngPath,
                TextOutcome& outcome, std::string* error);

}  // namespace rendercheck
