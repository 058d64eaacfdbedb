// fv_rendercheck's checks of the Direct3D 9 renderer. "frame": the renderer
// made on the device the caller chose, its description (adapter, modes,
// chosen formats, driver text), a frame of clears (the background and four
// rectangles given as fractions of the target, y upward) and the default
// back buffer written as a PNG file; then each rectangle's pixels are
// checked against its fractions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/math/KyMath.h"
#include "engine/main/render/KyFrustum.h"
#include "platform/gpu/D3D9.h"
#include "platform/window/WindowTypes.h"

class KyDX9Renderer;

class KySemanticAdapterTable;

namespace rendercheck {

// printf into a line (512 characters at most).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The output folder of a check: the given path without trailing
// separators, made when missing; false with the reason when it cannot be.
bool PrepareOutputFolder(const std::string& given, std::string& folder, std::string* error);

// A shader's table: each (semantic, components) an input of index 0 that
// the mesh's stream of that semantic fills.
struct AdapterInput {
    const char* semantic;
    uint8_t components;
};
void FillAdapterTable(KySemanticAdapterTable& table, const std::vector<AdapterInput>& inputs);

// One rectangle of the frame: fractions (left, right, top, bottom; y up)
// and its colour, 0xRRGGBB.
struct Rectangle {
    KyRect fractions;
    uint32_t colour = 0;
    const char* name = "";
};

// 0xRRGGBB as a clear colour: the renderer truncates each channel times
// 255, so half a step up lands on the byte itself.
KyColorA ClearColour(uint32_t rgb);

// The checks' camera: at (0, 0, -4) looking along +z, a view one unit high
// at distance 1 with the back buffer's aspect, over the whole target.
void SetFrontCamera(KyDX9Renderer& renderer);

// The background and the rectangles, later ones over earlier ones.
inline constexpr uint32_t kBackground = 0x203040;
const std::vector<Rectangle>& FrameRectangles();

// Lines describing the renderer: adapter, its modes, the chosen formats
// and the driver text.
std::vector<std::string> Describe(const KyDX9Renderer& renderer);

// The default back buffer read back: 0xRRGGBB pixels, row by row, and the
// copy they came from.
struct BackBuffer {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
    gpu::Ref<gpu::IDirect3DSurface9> back;
    gpu::Ref<gpu::IDirect3DSurface9> copy;
    // 0xFFFFFFFF outside the picture.
    uint32_t At(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= static_cast<int32_t>(width) || y >= static_cast<int32_t>(height)) return 0xFFFFFFFF;
        return pixels[static_cast<size_t>(y) * width + x];
    }
};
bool ReadBackBuffer(KyDX9Renderer& renderer, BackBuffer& picture, std::string* error);
// The copy as a PNG file (its folder made).
bool WritePng(const BackBuffer& picture, const std::string& path, std::string* error);

// Draws the frame, writes `folder`/frame.png from the default back buffer,
// checks it and presents. False with `error` saying what failed; `report`
// gets a line per rectangle.
bool DrawFrame(KyDX9Renderer& renderer, const std::string& folder, std::vector<std::string>* report,
               std::string* error);

}  // namespace rendercheck
