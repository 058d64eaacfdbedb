// The stand-in kit renderer drawing display lists on the GL device,
// headless: rectangles, alpha and visibility, the built-in glyphs, images
// and the error texture, scale modes at another aspect, a render-to-texture
// movie on a scene quad, and the device's state kept by a state block.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gpu/D3D9Device.h"
#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/ImageFiles.h"
#include "platform/uikit/Kit.h"
#include "platform/uikit/standin/KitRenderer.h"
#include "tools/font/FontWriter.h"
#include "tools/movie/MovieWriter.h"

namespace {

using gpu::Ref;
using uikit::Ptr;

constexpr uint32_t kBlack = 0xFF000000;
// Draw clears to this colour, so a pixel that reads exactly blue was not touched by the movie.
constexpr uint32_t kBlue = 0xFF0000FF;

// Channels of two colours differ by at most `tolerance`.
testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 2) {
    // Compares byte by byte, alpha included, as a difference of the whole numbers would weigh the
    // channels unequally: 0xFF7F007F is within 1 of 0xFF800080 although the two values lie far
    // apart.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = (actual >> shift) & 255, e = (expected >> shift) & 255;
        if (std::abs(a - e) > tolerance) {
            char text[96];
            std::snprintf(text, sizeof text, "0x%08X is not 0x%08X within %d", actual, expected, tolerance);
            return testing::AssertionFailure() << text;
        }
    }
    return testing::AssertionSuccess();
}

class KitDrawing : public testing::Test {
protected:
    static constexpr gpu::UINT kWidth = 128, kHeight = 64;

    void SetUp() override {
        gpu::DeviceChoice choice;
        choice.kind = gpu::DeviceKind::GL;
        std::string error;
        d3d = Ref<gpu::IDirect3D9>::Adopt(gpu::OpenDirect3D(choice, &error));
        // The skip leaves SetUp at once, and gtest then passes over the test's body but still runs
        // TearDown. Everything below this line may therefore be unset there.
        if (!d3d) GTEST_SKIP() << "skipped: no GL device: " << error;
        parameters.BackBufferWidth = kWidth;
        parameters.BackBufferHeight = kHeight;
        parameters.BackBufferFormat = gpu::D3DFMT_A8R8G8B8;
        parameters.EnableAutoDepthStencil = 1;
        parameters.AutoDepthStencilFormat = gpu::D3DFMT_D24S8;
        // Pixel locks the back buffer to read it, which Direct3D 9 allows only for a swap chain
        // created with this flag.
        parameters.Flags = gpu::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        ASSERT_EQ(d3d->CreateDevice(0, gpu::D3DDEVTYPE_HAL, 0, gpu::D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                    device.Out()),
                  gpu::D3D_OK);
        renderer = Ptr<uikit::standin::KitRenderer>::Adopt(new uikit::standin::KitRenderer());
        // The renderer is tied to the device before it is handed to the loader, and the loader's
        // states are set before any movie is created, as a definition keeps the renderer the
        // loader held when it was made.
        ASSERT_TRUE(renderer->SetDependentVideoMode(device.Get(), &parameters, 1, nullptr));
        config = Ptr<uikit::RenderConfig>::Adopt(new uikit::RenderConfig(renderer.Get(), 0));
        loader.SetState(uikit::kStateRenderConfig, config.Get());
        Ptr<uikit::SupportState> png =
            Ptr<uikit::SupportState>::Adopt(uikit::CreateSupportState(uikit::kStatePngSupport));
        loader.SetState(uikit::kStatePngSupport, png.Get());
        folder = std::filesystem::path(testing::TempDir()) /
                 ("kitdraw_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // Undoes the video mode while the device is still alive. The renderer is null when SetUp
        // skipped the test.
        if (renderer) renderer->ResetVideoMode();
        std::filesystem::remove_all(folder);
    }

    // A movie of the stage size with the script, its viewport the whole
    // back buffer unless given.
    Ptr<uikit::MovieView> Open(const std::string& script, uint32_t width = kWidth, uint32_t height = kHeight) {
        moviegen::MovieDescription movie;
        movie.width = width;
        movie.height = height;
        const std::string path = (folder / "movie.swf").string();
        std::string reason;
        EXPECT_TRUE(moviegen::WriteMovieFiles(path, movie, script, &reason)) << reason;
        Ptr<uikit::MovieDef> definition = Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(path.c_str()));
        if (!definition) return {};
        Ptr<uikit::MovieView> view = Ptr<uikit::MovieView>::Adopt(definition->CreateInstance(uikit::MemoryParams(), true));
        uikit::Viewport viewport;
        // The viewport covers the back buffer whatever the stage size, so with the default size
        // one stage unit is one pixel. A smaller stage leaves the placement to the view's scale
        // mode.
        viewport.bufferWidth = viewport.width = kWidth;
        viewport.bufferHeight = viewport.height = kHeight;
        view->SetViewport(viewport);
        // With no background the blue of the clear stays visible wherever the movie draws nothing.
        view->SetBackgroundAlpha(0.0f);
        return view;
    }
    // Clears to blue and draws the view as the host does.
    void Draw(uikit::MovieView* view) {
        // The order matters: the clear comes before the kit's drawing, and Display runs between
        // BeginDisplay and EndDisplay, all inside the device's scene.
        device->Clear(0, nullptr, gpu::D3DCLEAR_TARGET, kBlue, 1.0f, 0);
        device->BeginScene();
        renderer->BeginDisplay();
        view->Display();
        renderer->EndDisplay();
        device->EndScene();
    }
    // Reads one pixel as 0xAARRGGBB. The position is not checked, so it must lie within 128 x 64.
    // If the lock gives no bits the result is 0, which differs from every opaque colour the tests
    // expect.
    uint32_t Pixel(int x, int y) {
        Ref<gpu::IDirect3DSurface9> back;
        EXPECT_EQ(device->GetBackBuffer(0, 0, gpu::D3DBACKBUFFER_TYPE_MONO, back.Out()), gpu::D3D_OK);
        gpu::D3DLOCKED_RECT locked;
        EXPECT_EQ(back->LockRect(&locked, nullptr, gpu::D3DLOCK_READONLY), gpu::D3D_OK);
        uint32_t texel = 0;
        if (locked.pBits != nullptr) {
            // Rows are Pitch bytes apart, which may be more than width x 4. The copy avoids
            // reading the byte buffer through a uint32_t pointer.
            std::memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            back->UnlockRect();
        }
        return texel;
    }
    // Takes the texels row by row from the top, width x height of them; the buffer is sized by the
    // list, so a list of another length would not fit the size given to the encoder. On a
    // little-endian machine a uint32_t 0xAARRGGBB already lies in memory as B, G, R, A, so a plain
    // copy will do.
    void WritePng(const std::string& name, uint32_t width, uint32_t height, const std::vector<uint32_t>& argb) {
        gpu::ImageData image;
        image.format = gpu::D3DFMT_A8R8G8B8;
        image.width = width;
        image.height = height;
        image.images.emplace_back(argb.size() * 4);
        std::memcpy(image.images[0].data(), argb.data(), argb.size() * 4);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(gpu::EncodeImageFile(image, gpu::D3DXIFF_PNG, &bytes));
        std::ofstream out((folder / name).string(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Members are destroyed from the last to the first, so the loader, the config and the renderer
    // go before the device and the device before the interface that made it. Keep this order when
    // adding members.
    Ref<gpu::IDirect3D9> d3d;
    Ref<gpu::IDirect3DDevice9> device;
    gpu::D3DPRESENT_PARAMETERS parameters;
    Ptr<uikit::standin::KitRenderer> renderer;
    Ptr<uikit::RenderConfig> config;
    uikit::Loader loader;
    std::filesystem::path folder;
};

TEST_F(KitDrawing, ARectangleFillsItsAreaAndNothingElse) {
    Ptr<uikit::MovieView> view = Open(
        "local box = _root.createEmptyMovieClip('box', 1)\n"
        "box._x = 20; box._y = 10\n"
        "box.drawRect(0, 0, 40, 20, 0xFF8000)\n");
    ASSERT_TRUE(view);
    Draw(view.Get());
    // The box covers x 20 to 59 and y 10 to 29: 20 + 40 and 10 + 20 are the first pixels outside.
    // The probes on both sides of those edges would catch a rectangle shifted by half a pixel.
    EXPECT_TRUE(Near(Pixel(40, 20), 0xFFFF8000));
    EXPECT_TRUE(Near(Pixel(20, 10), 0xFFFF8000)) << "its first pixel";
    EXPECT_TRUE(Near(Pixel(59, 29), 0xFFFF8000)) << "its last pixel";
    EXPECT_EQ(Pixel(19, 20), kBlue);
    EXPECT_EQ(Pixel(60, 20), kBlue);
    EXPECT_EQ(Pixel(40, 30), kBlue);
    EXPECT_EQ(Pixel(100, 50), kBlue);
}

TEST_F(KitDrawing, AlphaAndVisibilityFoldDownTheTree) {
    // Half red over blue gives 255 x 0.5 = 128 in both channels, 0xFF800080. With parent and clip
    // at half the factors multiply: a quarter of red is 0x40 and three quarters of blue 0xBF. The
    // row for the rectangle clears first, since the opaque rectangle drawn before would otherwise
    // lie under it.
    const struct {
        const char* name;
        const char* setup;
        uint32_t expected;
    } rows[] = {
        {"opaque", "", 0xFFFF0000},
        {"the clip at half", "inner._alpha = 50", 0xFF800080},
        {"the parent at half", "outer._alpha = 50", 0xFF800080},
        {"both at half", "outer._alpha = 50; inner._alpha = 50", 0xFF4000BF},
        {"the rectangle at half", "inner.clear(); inner.drawRect(0, 0, 10, 10, 0xFF0000, 50)", 0xFF800080},
        {"the clip hidden", "inner._visible = false", kBlue},
        {"the parent hidden", "outer._visible = false", kBlue},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's setup is added to the end of the script, where the locals outer and inner are
        // still in scope.
        Ptr<uikit::MovieView> view = Open(std::string("local outer = _root.createEmptyMovieClip('outer', 1)\n"
                                                      "local inner = outer.createEmptyMovieClip('inner', 1)\n"
                                                      "inner.drawRect(0, 0, 10, 10, 0xFF0000)\n") +
                                          row.setup + "\n");
        ASSERT_TRUE(view);
        Draw(view.Get());
        EXPECT_TRUE(Near(Pixel(5, 5), row.expected));
    }
}

TEST_F(KitDrawing, TextsOfAnUnmappedAliasUseTheBuiltInGlyphs) {
    // Size 30: cells of 5 pixels. "T" is a bar of 3 cells over a stem in the
    // middle column; "L" is the left column and a bar at the foot.
    Ptr<uikit::MovieView> view = Open(
        "local t = _root.createTextField('t', 1, 10, 10, 100, 40)\n"
        "t.text = 'TL'; t.size = 30; t.textColor = 0xFFFFFF; t.font = '$NotMapped'\n");
    ASSERT_TRUE(view);
    Draw(view.Get());
    // A cell is size / 6, here 5 pixels, and the text starts at (10, 10). T takes x 10 to 24, one
    // empty column follows to 29, and L starts at 30. The probes sit near the middle of their
    // cells: (17, 27) is column 1, row 3 of T.
    const struct {
        const char* name;
        int x, y;
        bool lit;
    } cells[] = {
        {"T's bar, left", 12, 12, true},      {"T's bar, right", 22, 12, true},
        {"T's stem", 17, 27, true},           {"beside T's stem", 12, 27, false},
        {"the gap after T", 27, 20, false},   {"L's column", 32, 22, true},
        {"L's foot, right", 42, 32, true},    {"inside L", 42, 22, false},
        {"past the text", 60, 20, false},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.name);
        // Comparing with the expected flag checks both ways: an unlit cell that came out white
        // fails as well.
        EXPECT_EQ(Near(Pixel(cell.x, cell.y), 0xFFFFFFFF), cell.lit) << std::hex << Pixel(cell.x, cell.y);
    }
}

TEST_F(KitDrawing, EveryBuiltInLetterHasItsFiveRows) {
    // Size 30: cells of 5 pixels. Each letter's cells at the foot and in
    // the middle, from the left column: "A" stands on two legs with a hole
    // above the bar, "E" has a foot, "N" stands on both sides.
    const struct {
        const char* text;
        bool cells[2][3];  // row 4 (the foot) and row 1
    } rows[] = {
        {"A", {{true, false, true}, {true, false, true}}},
        {"E", {{true, true, true}, {true, false, false}}},
        {"F", {{true, false, false}, {true, false, false}}},
        {"H", {{true, false, true}, {true, false, true}}},
        {"N", {{true, false, true}, {true, false, true}}},
        {"n", {{true, false, true}, {true, false, true}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Ptr<uikit::MovieView> view = Open(std::string("local t = _root.createTextField('t', 1, 0, 0, 100, 40)\n"
                                                      "t.text = '") +
                                          row.text + "'; t.size = 30; t.textColor = 0xFFFFFF\n");
        ASSERT_TRUE(view);
        Draw(view.Get());
        // Column x 5 + 2 is the middle of a cell. In the same way y 22 lies in row 4 (20 to 24)
        // and y 7 in row 1 (5 to 9). The row for "n" expects the cells of "N", so small letters
        // show as capitals.
        for (int column = 0; column < 3; ++column) {
            SCOPED_TRACE(column);
            EXPECT_EQ(Near(Pixel(column * 5 + 2, 22), 0xFFFFFFFF), row.cells[0][column]) << "the foot";
            EXPECT_EQ(Near(Pixel(column * 5 + 2, 7), 0xFFFFFFFF), row.cells[1][column]) << "row 1";
        }
    }
}

TEST_F(KitDrawing, CenteredAndRightTextsMoveTheirLines) {
    // One "I" (3 cells wide, 2 pixels a cell) in a field 60 wide.
    const struct {
        const char* align;
        int left;  // the glyph's first pixel
    } rows[] = {{"left", 0}, {"center", 27}, {"right", 54}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.align);
        Ptr<uikit::MovieView> view = Open(std::string("local t = _root.createTextField('t', 1, 0, 0, 60, 20)\n"
                                                      "t.text = 'I'; t.size = 12; t.textColor = 0xFFFFFF; t.align = '") +
                                          row.align + "'\n");
        ASSERT_TRUE(view);
        Draw(view.Get());
        EXPECT_TRUE(Near(Pixel(row.left, 0), 0xFFFFFFFF));
        // The pixel left of the glyph must be untouched. At x 0 there is none, so x 100, which
        // lies outside the field, is read instead.
        EXPECT_EQ(Pixel(row.left - 1 < 0 ? 100 : row.left - 1, 0), kBlue);
    }
}

TEST_F(KitDrawing, AnImageShowsItsTexelsAndOneThatDoesNotReadTheErrorTexture) {
    // 4 x 2: red, green, blue, white over four halves of grey.
    WritePng("art.png", 4, 2,
             {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF808080, 0xFF808080, 0xFF808080, 0x80808080});
    // The file exists but does not decode, which is the case that puts the error texture on the
    // clip.
    std::ofstream((folder / "broken.png").string()) << "no picture";
    Ptr<uikit::MovieView> view = Open(
        "local art = _root.createEmptyMovieClip('art', 1)\n"
        "art.loadImage('art.png')\n"
        "local big = _root.createEmptyMovieClip('big', 3)\n"
        "big._y = 20\n"
        "big.loadImage('art.png', 40, 20)\n"
        "local bad = _root.createEmptyMovieClip('bad', 2)\n"
        "bad._x = 64\n"
        "bad.loadImage('broken.png', 16, 16)\n");
    ASSERT_TRUE(view);
    // The three clips lie apart on the stage, so one drawing serves all the probes: art at the
    // origin, big from y 20 down and bad from x 64.
    Draw(view.Get());
    // At its own size a pixel is a texel (within the filter's rounding).
    EXPECT_TRUE(Near(Pixel(0, 0), 0xFFFF0000, 4));
    EXPECT_TRUE(Near(Pixel(1, 0), 0xFF00FF00, 4));
    EXPECT_TRUE(Near(Pixel(2, 0), 0xFF0000FF, 4));
    EXPECT_TRUE(Near(Pixel(3, 0), 0xFFFFFFFF, 4));
    EXPECT_TRUE(Near(Pixel(0, 1), 0xFF808080, 4));
    // Alpha 0x80 is about half: grey gives 128 x 0.5 = 64 (0x40) in each channel, and the blue
    // below adds about 127 to its own, which makes 0xBF.
    EXPECT_TRUE(Near(Pixel(3, 1), 0xFF4040BF, 3)) << "half-transparent grey over blue";
    // Without a box the image takes its own 4 x 2 pixels, so column 4 and row 2 are the first ones
    // outside.
    EXPECT_EQ(Pixel(4, 0), kBlue);
    EXPECT_EQ(Pixel(0, 2), kBlue);
    // In a box of 40 x 20 it is stretched: red towards its top-left corner.
    EXPECT_TRUE(Near(Pixel(1, 21), 0xFFFF0000, 8));
    // Each texel covers 10 x 10 pixels in the box, so the grey row lies at y 30 to 39. The probes
    // stay near the outer edges, away from where filtering mixes neighbouring texels.
    EXPECT_TRUE(Near(Pixel(1, 38), 0xFF808080, 8));
    EXPECT_EQ(Pixel(41, 30), kBlue) << "outside its box";
    // The error texture: magenta and black squares of a quarter of its side.
    EXPECT_TRUE(Near(Pixel(65, 1), 0xFFFF00FF, 24));
    EXPECT_TRUE(Near(Pixel(73, 1), kBlack, 24));
}

TEST_F(KitDrawing, ScaleModesPlaceASquareStageInAWideViewport) {
    // A 64 x 64 stage: red, its top-left quarter green; the viewport is
    // 128 x 64.
    const char* script =
        "local s = _root.createEmptyMovieClip('s', 1)\n"
        "s.drawRect(0, 0, 64, 64, 0xFF0000)\n"
        "s.drawRect(0, 0, 32, 32, 0x00FF00)\n";
    const uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00;
    // The two possible scales are 128 / 64 = 2 and 64 / 64 = 1. ShowAll takes the smaller,
    // NoBorder the larger and ExactFit one for each axis; NoScale equals ShowAll here because 1 is
    // also the smaller scale. In NoBorder the pixel (10, 40) is stage (5, 36), just below the
    // green quarter, so it must be red.
    const struct {
        const char* name;
        uikit::ScaleMode mode;
        struct {
            int x, y;
            uint32_t colour;
        } probes[4];
    } rows[] = {
        // Scale 1, centred: the stage spans x 32..95.
        {"ShowAll", uikit::kScaleShowAll, {{10, 10, kBlue}, {40, 10, kGreen}, {80, 50, kRed}, {100, 10, kBlue}}},
        // Scale 2, centred: x 0..127, y -32..95.
        {"NoBorder", uikit::kScaleNoBorder, {{10, 5, kGreen}, {10, 40, kRed}, {70, 5, kRed}, {120, 60, kRed}}},
        {"ExactFit", uikit::kScaleExactFit, {{10, 10, kGreen}, {60, 10, kGreen}, {70, 10, kRed}, {10, 40, kRed}}},
        {"NoScale", uikit::kScaleNoScale, {{10, 10, kBlue}, {40, 10, kGreen}, {80, 50, kRed}, {100, 10, kBlue}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the stage is 64 x 64; Open still sets the whole 128 x 64 back buffer as the
        // viewport, and that difference is what the modes have to solve.
        Ptr<uikit::MovieView> view = Open(script, 64, 64);
        ASSERT_TRUE(view);
        view->SetViewScaleMode(row.mode);
        Draw(view.Get());
        for (const auto& probe : row.probes) {
            SCOPED_TRACE(std::to_string(probe.x) + ", " + std::to_string(probe.y));
            EXPECT_TRUE(Near(Pixel(probe.x, probe.y), probe.colour));
        }
    }
}

TEST_F(KitDrawing, TheViewportClipsAndTheBackgroundAlphaFillsIt) {
    Ptr<uikit::MovieView> view = Open(
        "_root.backgroundColor = 0xFFFFFF\n"
        "local s = _root.createEmptyMovieClip('s', 1)\n"
        "s.drawRect(0, 0, 200, 200, 0xFF0000, 50)\n",
        32, 32);
    ASSERT_TRUE(view);
    uikit::Viewport viewport;
    viewport.bufferWidth = kWidth;
    viewport.bufferHeight = kHeight;
    // The viewport covers x 64 to 95 and y 16 to 47 of the back buffer. The script's rectangle is
    // 200 units wide and high at scale 1, so nothing but the clipping keeps it inside.
    viewport.left = 64;
    viewport.top = 16;
    viewport.width = viewport.height = 32;
    view->SetViewport(viewport);
    view->SetViewScaleMode(uikit::kScaleExactFit);
    view->SetBackgroundAlpha(0.5f);
    Draw(view.Get());
    // Blue under half white, under half red.
    EXPECT_TRUE(Near(Pixel(70, 20), 0xFFBF4080, 3));
    EXPECT_EQ(Pixel(60, 20), kBlue) << "left of the viewport";
    EXPECT_EQ(Pixel(100, 20), kBlue) << "right of the viewport";
    EXPECT_EQ(Pixel(70, 50), kBlue) << "below the viewport";
}

TEST_F(KitDrawing, ARenderToTextureMovieShowsOnASceneQuad) {
    Ptr<uikit::MovieView> view = Open(
        "local s = _root.createEmptyMovieClip('s', 1)\n"
        "s.drawRect(0, 0, 16, 32, 0x00FF00)\n",
        32, 32);
    ASSERT_TRUE(view);
    uikit::Viewport viewport;
    // The buffer size is that of the texture and not of the back buffer, since the movie is drawn
    // into the texture.
    viewport.bufferWidth = viewport.width = 32;
    viewport.bufferHeight = viewport.height = 32;
    viewport.flags = uikit::Viewport::kRenderTextureAlpha;
    view->SetViewport(viewport);
    Ref<gpu::IDirect3DTexture9> texture;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, gpu::D3DUSAGE_RENDERTARGET, gpu::D3DFMT_A8R8G8B8, gpu::D3DPOOL_DEFAULT,
                                    texture.Out()),
              gpu::D3D_OK);
    Ref<gpu::IDirect3DSurface9> surface, back;
    texture->GetSurfaceLevel(0, surface.Out());
    // The back buffer is kept before the target changes, as it has to be bound again for the
    // scene.
    device->GetRenderTarget(0, back.Out());
    // The host binds the movie's texture, clears it clear and draws.
    device->SetRenderTarget(0, surface.Get());
    // The clear has zero alpha as well as zero colour. The movie covers only its left half, so the
    // right half must stay transparent for the scene to show through.
    device->Clear(0, nullptr, gpu::D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    device->BeginScene();
    renderer->BeginDisplay();
    view->Display();
    renderer->EndDisplay();
    device->EndScene();
    // The target goes back before the texture is set for sampling: in Direct3D 9 a texture must
    // not be read while it is the bound render target.
    device->SetRenderTarget(0, back.Get());
    // A scissor rectangle left over from the 32 x 32 movie would cut the quad, so the test is
    // switched off before the scene.
    device->SetRenderState(gpu::D3DRS_SCISSORTESTENABLE, 0);
    // The scene: a quad over the whole back buffer with the texture, blended.
    device->Clear(0, nullptr, gpu::D3DCLEAR_TARGET, kBlue, 1.0f, 0);
    device->BeginScene();
    device->SetTexture(0, texture.Get());
    // Corners are half a pixel up and left because Direct3D 9 puts pixel centres at whole
    // coordinates. From -0.5 to 127.5 the quad covers exactly the 128 pixels of a row. The white
    // vertex colour leaves the texture's own colours unchanged.
    const uikit::standin::KitRenderer::Vertex quad[6] = {
        {-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},  {127.5f, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
        {127.5f, 63.5f, 0, 1, 0xFFFFFFFF, 1, 1}, {-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
        {127.5f, 63.5f, 0, 1, 0xFFFFFFFF, 1, 1}, {-0.5f, 63.5f, 0, 1, 0xFFFFFFFF, 0, 1}};
    // The test sets neither a vertex format nor blending for this draw, so it uses what the kit's
    // drawing left on the device. A renderer that put those back would need them set here.
    ASSERT_EQ(device->DrawPrimitiveUP(gpu::D3DPT_TRIANGLELIST, 2, quad, sizeof(quad[0])), gpu::D3D_OK);
    device->EndScene();
    // The texture is stretched by 4 across and 2 down. Pixel x 20 is texel 5, inside the movie's
    // green 16 columns, and x 100 is texel 25, where it drew nothing.
    EXPECT_TRUE(Near(Pixel(20, 30), 0xFF00FF00)) << "the movie's left half";
    EXPECT_EQ(Pixel(100, 30), kBlue) << "the movie's clear right half lets the scene through";
}

TEST_F(KitDrawing, AStateBlockAroundKitDrawingKeepsTheEnginesState) {
    Ptr<uikit::MovieView> view = Open("_root.createEmptyMovieClip('s', 1).drawRect(0, 0, 10, 10, 0xFFFFFF)\n");
    ASSERT_TRUE(view);
    // The engine's own states before the kit draws.
    device->SetRenderState(gpu::D3DRS_ZENABLE, 1);
    device->SetRenderState(gpu::D3DRS_CULLMODE, gpu::D3DCULL_CW);
    device->SetRenderState(gpu::D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(gpu::D3DRS_SCISSORTESTENABLE, 0);
    device->SetTextureStageState(0, gpu::D3DTSS_COLOROP, gpu::D3DTOP_SELECTARG2);
    device->SetSamplerState(0, gpu::D3DSAMP_ADDRESSU, gpu::D3DTADDRESS_WRAP);
    device->SetFVF(gpu::D3DFVF_XYZ);
    Ref<gpu::IDirect3DStateBlock9> block;
    ASSERT_EQ(device->CreateStateBlock(gpu::D3DSBT_ALL, block.Out()), gpu::D3D_OK);
    // Takes the device's present state again, right before the kit draws; Apply below writes it
    // back.
    block->Capture();
    Draw(view.Get());
    gpu::DWORD value = 0;
    device->GetRenderState(gpu::D3DRS_ALPHABLENDENABLE, &value);
    // Guards the test itself: had the kit changed nothing, all the checks after Apply would pass
    // without the block doing any work.
    EXPECT_EQ(value, 1u) << "the kit did change the state";
    ASSERT_EQ(block->Apply(), gpu::D3D_OK);
    const struct {
        gpu::D3DRENDERSTATETYPE state;
        gpu::DWORD expected;
    } states[] = {{gpu::D3DRS_ZENABLE, 1},
                  {gpu::D3DRS_CULLMODE, gpu::D3DCULL_CW},
                  {gpu::D3DRS_ALPHABLENDENABLE, 0},
                  {gpu::D3DRS_SCISSORTESTENABLE, 0}};
    for (const auto& row : states) {
        SCOPED_TRACE(row.state);
        device->GetRenderState(row.state, &value);
        EXPECT_EQ(value, row.expected);
    }
    device->GetTextureStageState(0, gpu::D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, gpu::DWORD{gpu::D3DTOP_SELECTARG2});
    device->GetSamplerState(0, gpu::D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, gpu::DWORD{gpu::D3DTADDRESS_WRAP});
    device->GetFVF(&value);
    EXPECT_EQ(value, gpu::D3DFVF_XYZ);
}

// A plain test without the fixture: the placement is only arithmetic, so it also runs on a machine
// where the drawing tests are skipped for want of a GL device.
TEST(KitPlacement, ScaleModesKeepOrStretchTheAspect) {
    uikit::Viewport viewport;
    viewport.left = 10;
    viewport.top = 20;
    viewport.width = 200;
    viewport.height = 100;
    // a and d are the scales across and down, tx and ty the shift in pixels. The stage of 100 x
    // 100 in 200 x 100 has the scales 2 and 1. ShowAll takes 1 and centres: 10 + (200 - 100) / 2 =
    // 60. NoBorder takes 2, is 200 high and overhangs: 20 + (100 - 200) / 2 = -30.
    const struct {
        uikit::ScaleMode mode;
        double a, d, tx, ty;
    } rows[] = {
        {uikit::kScaleShowAll, 1.0, 1.0, 60, 20},
        {uikit::kScaleNoBorder, 2.0, 2.0, 10, -30},
        {uikit::kScaleExactFit, 2.0, 1.0, 10, 20},
        {uikit::kScaleNoScale, 1.0, 1.0, 60, 20},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        const uikit::standin::Placement placement =
            uikit::standin::KitRenderer::StagePlacement(viewport, row.mode, 100, 100);
        EXPECT_DOUBLE_EQ(placement.a, row.a);
        EXPECT_DOUBLE_EQ(placement.d, row.d);
        EXPECT_DOUBLE_EQ(placement.tx, row.tx);
        EXPECT_DOUBLE_EQ(placement.ty, row.ty);
    }
}

}  // namespace

namespace {

// The lit pixels' box of a colour in the back buffer.
struct LitBox {
    // Starts inside out, so the first lit pixel sets all four sides through min and max. A box
    // that saw none keeps right below left and reports 0 for its size. The value 1 << 20 only has
    // to be larger than any coordinate in the back buffer.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    // Both sides are lit pixels, hence the + 1: from 4 to 9 is 6 wide.
    int Width() const { return right < left ? 0 : right - left + 1; }
    int Height() const { return bottom < top ? 0 : bottom - top + 1; }
};

class KitFonts : public KitDrawing {
protected:
    // A font movie declaring "Body" (an engine font file of our writer)
    // and "Broken" (a file that is no font), mapped from "$Body" (three
    // times its size) and "$Broken".
    void AddFonts() {
        fontgen::FontFiles files;
        std::string error;
        // Assertions in this helper end the helper only, so a test that calls it runs on with
        // fonts partly set up and already marked as failed.
        ASSERT_TRUE(fontgen::BuildFont(fontgen::FontOptions(), files, error)) << error;
        std::ofstream((folder / "body.kff").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(files.font.data()), static_cast<std::streamsize>(files.font.size()));
        std::ofstream((folder / "broken.kff").string()) << "not a font";
        moviegen::MovieDescription movie;
        const std::string path = (folder / "fonts.swf").string();
        ASSERT_TRUE(moviegen::WriteMovieFiles(path, movie,
                                              "declareFont('Body', 'body.kff')\n"
                                              "declareFont('Broken', 'broken.kff')\n",
                                              &error))
            << error;
        // As the font configuration does: the states first, then the movies.
        library = Ptr<uikit::FontLib>::Adopt(new uikit::FontLib());
        map = Ptr<uikit::FontMap>::Adopt(new uikit::FontMap());
        // The alias leads to the name the movie declares, not to a file. The factor 3 makes a
        // field of size 12 draw at 36, which is how the tests tell the mapped font from the
        // built-in glyphs.
        map->MapFont("$Body", "Body", uikit::FontMap::kNoStyle, 3.0f);
        map->MapFont("$Broken", "Broken");
        loader.SetState(uikit::kStateFontLib, library.Get());
        loader.SetState(uikit::kStateFontMap, map.Get());
        Ptr<uikit::MovieDef> fontMovie = Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(path.c_str()));
        ASSERT_TRUE(fontMovie);
        library->AddFontsFrom(fontMovie.Get());
        // The broken font counts too: declaring a font needs a name and a file name, and what the
        // file holds does not matter yet.
        ASSERT_EQ(library->GetFontCount(), 2u);
        // Held by us and the loader only: its font movie holds it not back.
        EXPECT_EQ(library->GetRefCount(), 2);
    }
    // Draws a single "T" at size 12 from (4, 4) and measures what it lit. An empty box comes back
    // when the movie did not open, so the size checks then fail with 0.
    LitBox DrawText(const char* alias) {
        Ptr<uikit::MovieView> view = Open(std::string("local t = _root.createTextField('t', 1, 4, 4, 100, 50)\n"
                                                      "t.text = 'T'; t.size = 12; t.textColor = 0xFFFFFF; t.font = '") +
                                          alias + "'\n");
        LitBox box;
        if (!view) return box;
        Draw(view.Get());
        for (int y = 0; y < static_cast<int>(kHeight); ++y) {
            for (int x = 0; x < static_cast<int>(kWidth); ++x) {
                // The wide tolerance lets in glyph edges that filtering has dimmed a little. The
                // blue of the clear stays far out of reach, as its red and green are 0.
                if (!Near(Pixel(x, y), 0xFFFFFFFF, 60)) continue;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
        return box;
    }

    Ptr<uikit::FontLib> library;
    Ptr<uikit::FontMap> map;
};

TEST_F(KitFonts, AMappedAliasDrawsTheFontsGlyphsAndOthersTheBuiltInSet) {
    AddFonts();
    // The built-in "T" at 12: cells of 2 pixels, 3 x 5 of them.
    const LitBox builtin = DrawText("$NotMapped");
    EXPECT_EQ(builtin.left, 4);
    EXPECT_EQ(builtin.top, 4);
    // A cell is 12 / 6 = 2 pixels, so the 3 x 5 cells make 6 x 10, starting exactly at the field's
    // corner.
    EXPECT_EQ(builtin.Width(), 6);
    EXPECT_EQ(builtin.Height(), 10);
    // The font's "T" (its cells drawn twice as large in a 12-pixel font) at
    // three times 12: cells of 6 pixels.
    const LitBox mapped = DrawText("$Body");
    // Size 36 with cells of 6 pixels gives 3 x 6 = 18 and 5 x 6 = 30, three times the built-in
    // glyph. The margin of 2 is for the soft edges of a filtered font texture; the position is
    // checked only as not being left of or above the field.
    EXPECT_NEAR(mapped.Width(), 18, 2);
    EXPECT_NEAR(mapped.Height(), 30, 2);
    EXPECT_GE(mapped.left, 4);
    EXPECT_GE(mapped.top, 4);
}

TEST_F(KitFonts, AFontFileThatDoesNotReadLeavesTheBuiltInSetWithOneLine) {
    // Done before the capture starts, so the log below holds only what the two drawings print.
    AddFonts();
    testing::internal::CaptureStdout();
    const LitBox first = DrawText("$Broken");
    // The second drawing opens a movie of its own but uses the same library, so the single line in
    // the log shows that the failure is remembered beyond one view.
    const LitBox second = DrawText("$Broken");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first.Width(), 6);
    EXPECT_EQ(first.Height(), 10);
    EXPECT_EQ(second.Width(), 6);
    size_t lines = 0;
    // Counts how often the file's name occurs, so the message has to name the file exactly once.
    for (size_t at = log.find("broken.kff"); at != std::string::npos; at = log.find("broken.kff", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log;
}

}  // namespace
