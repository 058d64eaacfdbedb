// The frame of fv_rendercheck: description, clears, picture, check.
#include "tools/rendercheck/RenderCheck.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/shaders/KySemanticAdapterTable.h"
#include "platform/gpu/ImageFiles.h"

namespace rendercheck {

// Clears a background and four rectangles into the default back buffer, saves the result as a PNG
// and compares single pixels with the fractions the rectangles were given in. DrawFrame runs that
// path: it draws from FrameRectangles, then ReadBackBuffer fills a BackBuffer whose pixels feed
// the comparison and whose system-memory surface feeds WritePng, so reading has to come before
// writing. Drawing and checking share the one rectangle list. Format builds the text lines and
// cuts them at 511 characters. SetFrontCamera and PrepareOutputFolder stand apart from that path
// and serve the effects check.
std::string Format(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    return line;
}

void FillAdapterTable(KySemanticAdapterTable& table, const std::vector<AdapterInput>& inputs) {
    // The table gets its size before the loop writes entries by index; entry i of the table is
    // input i of the list.
    table.SetNumEntries(static_cast<uint32_t>(inputs.size()));
    for (uint32_t i = 0; i < inputs.size(); ++i) {
        table.SetStreamSemantic(i, KyFixedString(inputs[i].semantic), 0);
        table.SetShaderSemantic(i, KyFixedString(inputs[i].semantic), 0);
        table.SetComponentCount(i, inputs[i].components);
    }
}

KyColorA ClearColour(uint32_t rgb) {
    // For 0x80 this gives 128.5 / 255, which times 255 is 128.5 and truncates to 128; without the
    // half, rounding in the division could leave 127.99 and lose a step. 0xFF gives slightly more
    // than 1, so the result is not confined to 0..1.
    auto channel = [rgb](int shift) { return (static_cast<float>((rgb >> shift) & 0xFF) + 0.5f) / 255.0f; };
    return KyColorA{channel(16), channel(8), channel(0), 1.0f};
}

void SetFrontCamera(KyDX9Renderer& renderer) {
    const float aspect = static_cast<float>(renderer.GetPresentParameters().BackBufferWidth) /
                         static_cast<float>(renderer.GetPresentParameters().BackBufferHeight);
    KyFrustum frustum;
    // The window is one unit high at the near distance of 1, so it grows with distance: on the
    // plane z = 0, four units from the camera, the view is 4 units high and 4 * aspect wide.
    // DrawEffects relies on exactly these numbers to find its pixels, so a change here needs the
    // same change there.
    frustum.Set(-0.5f * aspect, 0.5f * aspect, 0.5f, -0.5f, 1.0f, 100.0f, false);
    renderer.SetCameraData({0.0f, 0.0f, -4.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, frustum,
                           KyRect{0.0f, 1.0f, 1.0f, 0.0f});
}

namespace {

using namespace gpu;

// The pixel rectangle of fractions, as the renderer's clear computes it.
void Pixels(const KyRect& r, uint32_t width, uint32_t height, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    // Fractions count y upward and pixels count it downward, hence the 1 - y. The right and bottom
    // results are exclusive. On 800x600 the red rectangle (0.05, 0.45, 0.95, 0.55) becomes x 40 to
    // 360 and y 30 to 270, so its last pixel is (359, 269). Rounding instead of truncating could
    // shift the checked corners by one pixel.
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    x1 = static_cast<int32_t>(r.m_left * w);
    x2 = static_cast<int32_t>(r.m_right * w);
    y1 = static_cast<int32_t>((1.0f - r.m_top) * h);
    y2 = static_cast<int32_t>((1.0f - r.m_bottom) * h);
}

}  // namespace

const std::vector<Rectangle>& FrameRectangles() {
    // Built on the first call and kept, so the returned reference stays valid. The rectangles
    // neither overlap nor touch the border: DrawFrame expects each corner to show its own
    // rectangle's colour and looks one pixel beyond each edge, so new entries should keep both
    // properties.
    static const std::vector<Rectangle> kRectangles = {
        {{0.05f, 0.45f, 0.95f, 0.55f}, 0xE04030, "red, top left"},
        {{0.55f, 0.95f, 0.95f, 0.55f}, 0x30C050, "green, top right"},
        {{0.05f, 0.45f, 0.45f, 0.05f}, 0x3060E0, "blue, bottom left"},
        {{0.60f, 0.90f, 0.40f, 0.10f}, 0xE0C030, "yellow, bottom right"},
    };
    return kRectangles;
}

std::vector<std::string> Describe(const KyDX9Renderer& renderer) {
    std::vector<std::string> lines;
    const KyDX9AdapterList* list = KyDX9Direct3D::GetAdapterList();
    // Without a list or an adapter the adapter and mode lines are left out and the description
    // starts at the back buffer.
    const KyDX9AdapterDesc* adapter = list != nullptr ? list->GetAdapter(renderer.GetAdapter()) : nullptr;
    if (adapter != nullptr) {
        lines.push_back(Format("adapter %u: %s (driver %s)", adapter->m_uiOrdinal, adapter->m_kIdentifier.Description,
                               adapter->m_kIdentifier.Driver));
        for (const KyDX9ModeDesc& mode : adapter->m_kModes) {
            std::string rates;
            for (uint32_t rate : mode.m_kRefreshRates) rates += (rates.empty() ? "" : ",") + std::to_string(rate);
            lines.push_back(Format("  mode %ux%u %s @ %s Hz", mode.m_uiWidth, mode.m_uiHeight, FormatName(mode.m_eFormat),
                                   rates.c_str()));
        }
    }
    const D3DPRESENT_PARAMETERS& p = renderer.GetPresentParameters();
    lines.push_back(Format("back buffer: %ux%u %s, display format %s, %u back buffer(s), %s", p.BackBufferWidth,
                           p.BackBufferHeight, FormatName(p.BackBufferFormat), FormatName(renderer.GetAdapterFormat()),
                           p.BackBufferCount, p.Windowed ? "windowed" : "full screen"));
    lines.push_back(Format("depth/stencil: %s", p.EnableAutoDepthStencil ? FormatName(p.AutoDepthStencilFormat) : "none"));
    lines.push_back(Format("multisample: type %u, quality %u", static_cast<uint32_t>(p.MultiSampleType),
                           static_cast<uint32_t>(p.MultiSampleQuality)));
    lines.push_back(Format("driver: %s", renderer.GetDriverInfo()));
    return lines;
}

bool ReadBackBuffer(KyDX9Renderer& renderer, BackBuffer& picture, std::string* error) {
    IDirect3DDevice9* device = renderer.GetD3DDevice();
    D3DSURFACE_DESC desc;
    // Each call needs the result of the one before, and the || chain stops at the first failure.
    // GetRenderTargetData copies only into a system-memory surface of the same size and format,
    // which is why the copy is created from the back buffer's own description; it also refuses a
    // multisampled source.
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, picture.back.Out())) ||
        FAILED(picture.back->GetDesc(&desc)) ||
        FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                  picture.copy.Out())) ||
        FAILED(device->GetRenderTargetData(picture.back.Get(), picture.copy.Get()))) {
        *error = "the back buffer could not be read";
        return false;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(picture.copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        *error = "the copy could not be locked";
        return false;
    }
    picture.width = desc.Width;
    picture.height = desc.Height;
    picture.pixels.resize(static_cast<size_t>(desc.Width) * desc.Height);
    // Rows are found through Pitch, which may be larger than width * 4. Pixels are read as 4 bytes
    // each, and the mask drops the top byte so that they compare directly with 0xRRGGBB values and
    // can't equal the 0xFFFFFFFF that At returns outside the picture.
    for (uint32_t y = 0; y < desc.Height; ++y)
        for (uint32_t x = 0; x < desc.Width; ++x)
            picture.pixels[static_cast<size_t>(y) * desc.Width + x] =
                *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch +
                                                   x * 4) &
                0xFFFFFF;
    picture.copy->UnlockRect();
    return true;
}

bool PrepareOutputFolder(const std::string& given, std::string& folder, std::string* error) {
    // Separators are cut from the end, so "out//" becomes "out", but a lone "/" stays because one
    // character is always kept.
    folder = given;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // The error code decides, not the return value: create_directories also returns false when the
    // folder already exists, which is fine here.
    if (made) {
        *error = "cannot make " + folder + ": " + made.message();
        return false;
    }
    return true;
}

bool WritePng(const BackBuffer& picture, const std::string& path, std::string* error) {
    Ref<ID3DXBuffer> png;
    // Encodes the surface kept in picture.copy, not the pixels vector, so the picture must have
    // been filled by ReadBackBuffer and the copy must be unlocked by now.
    if (FAILED(D3DXSaveSurfaceToFileInMemory(png.Out(), D3DXIFF_PNG, picture.copy.Get(), nullptr, nullptr))) {
        *error = "the back buffer could not be written as PNG";
        return false;
    }
    std::error_code code;
    // The code is not looked at: a folder that can't be made shows up as a stream that did not
    // open, which the test after the write reports.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), code);
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(png->GetBufferPointer()), png->GetBufferSize());
    if (!out) {
        *error = "could not write " + path;
        return false;
    }
    return true;
}

bool DrawFrame(KyDX9Renderer& renderer, const std::string& folder, std::vector<std::string>* report,
               std::string* error) {
    if (!renderer.BeginFrame()) {
        *error = "BeginFrame failed";
        return false;
    }
    // The background has to be set before the group is bound, because kClearAll clears with the
    // current colour during the binding.
    renderer.SetBackgroundColor(ClearColour(kBackground));
    if (!renderer.BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll)) {
        *error = "the default render-target group could not be bound";
        // BeginFrame succeeded, so the frame is closed on this way out too.
        renderer.EndFrame();
        return false;
    }
    for (const Rectangle& rectangle : FrameRectangles()) {
        // A clear limited to the rectangle is the whole drawing; no geometry or shader is
        // involved.
        renderer.SetBackgroundColor(ClearColour(rectangle.colour));
        renderer.ClearBuffer(&rectangle.fractions, KyRenderer::kClearBackBuffer);
    }
    renderer.EndUsingRenderTargetGroup();
    if (!renderer.EndFrame()) {
        *error = "EndFrame failed";
        return false;
    }

    BackBuffer picture;
    // The picture is read before DisplayFrame, since presenting may leave the back buffer's
    // contents undefined.
    if (!ReadBackBuffer(renderer, picture, error) || !WritePng(picture, folder + "/frame.png", error)) return false;
    auto pixel = [&](int32_t x, int32_t y) { return picture.At(x, y); };

    // Each rectangle: its corners inside have its colour unless a later
    // rectangle covers them; just outside its left and top edges they do not.
    bool allRight = true;
    for (const Rectangle& rectangle : FrameRectangles()) {
        int32_t x1, y1, x2, y2;
        Pixels(rectangle.fractions, picture.width, picture.height, x1, y1, x2, y2);
        // x2 and y2 are exclusive, so the far corners are at x2 - 1 and y2 - 1. All four must
        // match the colour exactly, which depends on the half step in ClearColour.
        const bool inside = pixel(x1, y1) == rectangle.colour && pixel(x2 - 1, y1) == rectangle.colour &&
                            pixel(x1, y2 - 1) == rectangle.colour && pixel(x2 - 1, y2 - 1) == rectangle.colour;
        // One pixel past the left, top, right and bottom edges must have some other colour;
        // together with the corners this catches a rectangle that is a pixel too large as well as
        // one too small.
        const bool outside = pixel(x1 - 1, y1) != rectangle.colour && pixel(x1, y1 - 1) != rectangle.colour &&
                             pixel(x2, y2 - 1) != rectangle.colour && pixel(x2 - 1, y2) != rectangle.colour;
        // The loop goes on after a mismatch so that the report has a line for every rectangle.
        allRight = allRight && inside && outside;
        if (report != nullptr)
            report->push_back(Format("rectangle %s: (L=%g,R=%g,T=%g,B=%g) -> pixels x %d..%d, y %d..%d: %s",
                                     rectangle.name, rectangle.fractions.m_left, rectangle.fractions.m_right,
                                     rectangle.fractions.m_top, rectangle.fractions.m_bottom, x1, x2 - 1, y1, y2 - 1,
                                     inside && outside ? "where the fractions say" : "WRONG"));
    }
    renderer.DisplayFrame();
    if (!allRight) *error = "a rectangle is not where its fractions say";
    return allRight;
}

}  // namespace rendercheck
