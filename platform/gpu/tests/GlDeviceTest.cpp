// The GL device headless: its pixels against the colours Direct3D 9 gives.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <functional>
#include <type_traits>
#include <vector>

#include "platform/gpu/D3DX.h"
#include "platform/gpu/ImageFiles.h"
#include "platform/gpu/gl/GlContext.h"
#include "platform/gpu/gl/GlDevice.h"

#include "platform/gpu/tests/GlTestSupport.h"

namespace {

using namespace gpu;
using gpu::testing_support::GlDeviceTest;
using gpu::testing_support::Near;

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};

class GlDevicePixels : public GlDeviceTest {};

TEST_F(GlDevicePixels, ClearColourIsExact) {
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF3366CC, 1.0f, 0), D3D_OK);
    EXPECT_EQ(BackPixel(0, 0), 0xFF3366CCu);
    EXPECT_EQ(BackPixel(63, 63), 0xFF3366CCu);
    D3DRECT corner{0, 0, 8, 4};
    ASSERT_EQ(device_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(BackPixel(7, 3), 0xFF000000u) << "a clear rectangle counts rows from the top";
    EXPECT_EQ(BackPixel(8, 3), 0xFF3366CCu);
    EXPECT_EQ(BackPixel(7, 4), 0xFF3366CCu);
}

TEST_F(GlDevicePixels, TheContextIsMadeCurrentOnlyWhenAnotherHeldTheThread) {
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    const uint64_t before = gpu::detail::GlContext::ContextSwitches();
    for (int k = 0; k < 20; ++k)
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030 + k, 1.0f, 0), D3D_OK);
    EXPECT_EQ(BackPixel(0, 0), 0xFF102030u + 19);
    EXPECT_EQ(gpu::detail::GlContext::ContextSwitches(), before) << "one device: never again";

    // A second device has a context of its own: each call after the other
    // device's switches back, and each draws where it should.
    Ref<IDirect3D9> other;
    Ref<IDirect3DDevice9> second;
    ASSERT_TRUE(OpenGlDevice(false, other, second));
    Ref<IDirect3DSurface9> secondBack;
    ASSERT_EQ(second->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, secondBack.Out()), D3D_OK);
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF + (k << 8), 1.0f, 0), D3D_OK);
        ASSERT_EQ(second->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000 + (k << 8), 1.0f, 0), D3D_OK);
        EXPECT_EQ(BackPixel(5, 5), 0xFF0000FFu + (k << 8));
        EXPECT_EQ(Pixel(secondBack.Get(), 5, 5), 0xFFFF0000u + (k << 8));
    }
    EXPECT_GT(gpu::detail::GlContext::ContextSwitches(), before + 3);
}

// A screen triangle in the corner square (x0, y0)-(x0 + 24, y0 + 24), clockwise.
// Writes `size` bytes of `data` through a lock of `lockSize` bytes at
// `offset` (0 locks the whole buffer) with `flags`.
template <typename Buffer>
::testing::AssertionResult Fill(Buffer* buffer, UINT offset, UINT lockSize, const void* data, size_t size,
                                DWORD flags) {
    void* bytes = nullptr;
    if (buffer->Lock(offset, lockSize, &bytes, flags) != D3D_OK)
        return ::testing::AssertionFailure() << "the lock was refused";
    std::memcpy(bytes, data, size);
    buffer->Unlock();
    return ::testing::AssertionSuccess();
}

// The declaration of `elements` made and set with the two programs, both
// faces drawn; `declaration` keeps it.
::testing::AssertionResult UseDeclaration(IDirect3DDevice9* device, const D3DVERTEXELEMENT9* elements,
                                          Ref<IDirect3DVertexDeclaration9>& declaration,
                                          IDirect3DVertexShader9* vertex, IDirect3DPixelShader9* pixel) {
    if (device->CreateVertexDeclaration(elements, declaration.Out()) != D3D_OK)
        return ::testing::AssertionFailure() << "the declaration was refused";
    device->SetVertexDeclaration(declaration.Get());
    device->SetVertexShader(vertex);
    device->SetPixelShader(pixel);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    return ::testing::AssertionSuccess();
}

void DrawCornerTriangle(IDirect3DDevice9* device, float x0, float y0, D3DCOLOR colour) {
    const ScreenVertex triangle[3] = {{x0, y0, 0.5f, 1, colour}, {x0 + 24, y0, 0.5f, 1, colour},
                                      {x0, y0 + 24, 0.5f, 1, colour}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex)), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

// The device knows which context its thread holds from what it last made
// current: draws of two devices in turn each land in their own target, and
// so do draws after the other context was destroyed while this one was
// current (which leaves the thread without any).
TEST_F(GlDevicePixels, DrawsAfterAnotherContextDrewOrWentLandInTheirOwnTarget) {
    Ref<IDirect3D9> other;
    Ref<IDirect3DDevice9> second;
    ASSERT_TRUE(OpenGlDevice(false, other, second));
    Ref<IDirect3DSurface9> secondBack;
    ASSERT_EQ(second->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, secondBack.Out()), D3D_OK);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    second->SetRenderState(D3DRS_ZENABLE, FALSE);

    // Nothing is read back in between (a read makes its own context current).
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(second->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    DrawCornerTriangle(device_.Get(), 0, 0, 0xFFFF0000);
    DrawCornerTriangle(second.Get(), 0, 0, 0xFF0000FF);
    DrawCornerTriangle(device_.Get(), 32, 32, 0xFF00FF00);
    DrawCornerTriangle(second.Get(), 32, 32, 0xFFFFFF00);
    EXPECT_EQ(BackPixel(4, 4), 0xFFFF0000u);
    EXPECT_EQ(BackPixel(36, 36), 0xFF00FF00u);
    EXPECT_EQ(Pixel(secondBack.Get(), 4, 4), 0xFF0000FFu);
    EXPECT_EQ(Pixel(secondBack.Get(), 36, 36), 0xFFFFFF00u);

    // The other device goes first, then its context while ours is current.
    secondBack = {};
    second = {};
    DrawCornerTriangle(device_.Get(), 32, 0, 0xFF00FFFF);
    other = {};
    DrawCornerTriangle(device_.Get(), 0, 32, 0xFFFF00FF);
    EXPECT_EQ(BackPixel(36, 4), 0xFF00FFFFu);
    EXPECT_EQ(BackPixel(4, 36), 0xFFFF00FFu) << "the thread held no context after the other went";
    EXPECT_EQ(BackPixel(4, 4), 0xFFFF0000u);
}

// System uniforms (the alpha test's reference, the viewport) upload only
// when they changed: every change between two draws reaches the program.
TEST_F(GlDevicePixels, EveryChangedSystemUniformReachesTheNextDraw) {
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    // The vertices' colour and alpha as they are.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    struct Case {
        DWORD reference;
        bool drawn;  // an alpha of 0x80 passes "greater than the reference"
    };
    const Case cases[] = {{0x40, true}, {0xC0, false}, {0x40, true}, {0x80, false}, {0x7F, true}, {0x7F, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        device_->SetRenderState(D3DRS_ALPHAREF, c.reference);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        DrawCornerTriangle(device_.Get(), 8, 8, 0x80FF0000);
        EXPECT_TRUE(Near(BackPixel(12, 12), c.drawn ? 0x80FF0000u : 0xFF000000u, 1));
    }
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);

    // Screen positions map to the target whatever the viewport; a stale
    // viewport uniform would put the triangle elsewhere.
    const D3DVIEWPORT9 viewports[] = {{0, 0, kSize, kSize, 0, 1}, {32, 32, 32, 32, 0, 1}, {16, 0, 48, 64, 0, 1}};
    for (const D3DVIEWPORT9& viewport : viewports) {
        SCOPED_TRACE(viewport.X);
        ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
        const D3DRECT all{0, 0, static_cast<int32_t>(kSize), static_cast<int32_t>(kSize)};
        ASSERT_EQ(device_->Clear(1, &all, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        DrawCornerTriangle(device_.Get(), 34, 34, 0xFF00FF00);
        EXPECT_EQ(BackPixel(34, 34), 0xFF00FF00u) << "the triangle's corner";
        EXPECT_EQ(BackPixel(50, 40), 0xFF00FF00u);
        EXPECT_EQ(BackPixel(33, 34), 0xFF000000u);
        EXPECT_EQ(BackPixel(58, 58), 0xFF000000u) << "beyond the long edge";
    }
}

// The fixed pixel program holds the fog and the alpha test only while they
// are on: turning either on or off between two draws reaches the second,
// in every order, the other one on or off.
TEST_F(GlDevicePixels, TurningFogOrTheAlphaTestOnOrOffReachesTheNextDraw) {
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // An alpha of 0x80 fails the test; linear fog halfway at depth 1 (a
    // transformed vertex's, of a w of 1).
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device_->SetRenderState(D3DRS_ALPHAREF, 0xC0);
    device_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device_->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
    device_->SetRenderState(D3DRS_FOGEND, FloatBits(2.0f));
    device_->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    constexpr uint32_t kRed = 0x80FF0000, kFogged = 0x80800080, kNone = 0xFF000000;
    struct Case {
        BOOL fog, alphaTest;
        uint32_t expected;
    };
    const Case cases[] = {{FALSE, FALSE, kRed},  {TRUE, FALSE, kFogged}, {FALSE, FALSE, kRed},
                          {FALSE, TRUE, kNone},  {FALSE, FALSE, kRed},   {TRUE, TRUE, kNone},
                          {TRUE, FALSE, kFogged}, {TRUE, TRUE, kNone},   {FALSE, TRUE, kNone},
                          {TRUE, FALSE, kFogged}, {FALSE, FALSE, kRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fog " << c.fog << ", alpha test " << c.alphaTest);
        device_->SetRenderState(D3DRS_FOGENABLE, c.fog);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaTest);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        DrawCornerTriangle(device_.Get(), 8, 8, 0x80FF0000);
        EXPECT_TRUE(Near(BackPixel(12, 12), c.expected, 2)) << std::hex << BackPixel(12, 12);
    }
    device_->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

// A draw attaches, uploads and marks its targets again only after a target
// was set or an image changed since the last one: each such change between
// two draws reaches the second (a first draw before each row has the
// device's record of its targets current, as a loop of draws has it).
TEST_F(GlDevicePixels, EveryChangeOfTheTargetsOrTheirImagesReachesTheNextDraw) {
    Ref<IDirect3DSurface9> back, depth, other, passingDepth;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out()), D3D_OK);
    ASSERT_EQ(device_->GetDepthStencilSurface(depth.Out()), D3D_OK);
    ASSERT_EQ(device_->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, other.Out()),
              D3D_OK);
    ASSERT_EQ(device_->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                 passingDepth.Out()),
              D3D_OK);
    // The fixture's depth buffer fails every draw, the other passes them.
    ASSERT_EQ(device_->SetDepthStencilSurface(passingDepth.Get()), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth.Get()), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.0f, 0), D3D_OK);
    // The first draw of each row, in a corner no row looks at.
    auto firstDraw = [&] { DrawCornerTriangle(device_.Get(), 40, 40, 0xFF808080); };

    // Depth: the other surface set.
    firstDraw();
    EXPECT_EQ(BackPixel(44, 44), 0xFF000000u) << "the fixture's depth fails the draw";
    firstDraw();
    ASSERT_EQ(device_->SetDepthStencilSurface(passingDepth.Get()), D3D_OK);
    DrawCornerTriangle(device_.Get(), 0, 0, 0xFFFF0000);
    EXPECT_EQ(BackPixel(4, 4), 0xFFFF0000u) << "another depth surface set";

    // Colour: another target set, then the back buffer again.
    firstDraw();
    ASSERT_EQ(device_->SetRenderTarget(0, other.Get()), D3D_OK);
    DrawCornerTriangle(device_.Get(), 0, 0, 0xFF00FF00);
    EXPECT_EQ(Pixel(other.Get(), 4, 4), 0xFF00FF00u) << "another render target set";
    EXPECT_EQ(BackPixel(4, 4), 0xFFFF0000u) << "the back buffer left as it was";
    DrawCornerTriangle(device_.Get(), 40, 40, 0xFF808080);
    ASSERT_EQ(device_->SetRenderTarget(0, back.Get()), D3D_OK);
    DrawCornerTriangle(device_.Get(), 32, 0, 0xFF00FF00);
    EXPECT_EQ(BackPixel(36, 4), 0xFF00FF00u) << "the back buffer set again";

    // The bound target written through a lock between two draws (one that
    // reads nothing back): uploaded before the second, which is then what a
    // read finds.
    firstDraw();
    D3DLOCKED_RECT locked;
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    for (UINT y = 0; y < kSize; ++y) {
        for (UINT x = 0; x < kSize; ++x) {
            const uint32_t blue = 0xFF0000FF;
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &blue, 4);
        }
    }
    ASSERT_EQ(back->UnlockRect(), D3D_OK);
    DrawCornerTriangle(device_.Get(), 0, 32, 0xFFFF0000);
    EXPECT_EQ(BackPixel(60, 2), 0xFF0000FFu) << "the lock's texels uploaded";
    EXPECT_EQ(BackPixel(4, 36), 0xFFFF0000u) << "the draw after them read back";

    // A read between two draws: the second draw is read back too.
    firstDraw();
    EXPECT_EQ(BackPixel(4, 36), 0xFFFF0000u);
    DrawCornerTriangle(device_.Get(), 32, 0, 0xFFFFFF00);
    EXPECT_EQ(BackPixel(36, 4), 0xFFFFFF00u) << "a draw after a read";

    // A GL object deleted between two draws (names are handed out again):
    // the targets are attached afresh.
    {
        Ref<IDirect3DTexture9> texture;
        ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out()), D3D_OK);
        device_->SetTexture(0, texture.Get());
        firstDraw();
        device_->SetTexture(0, nullptr);
    }
    DrawCornerTriangle(device_.Get(), 0, 32, 0xFFFF00FF);
    EXPECT_EQ(BackPixel(4, 36), 0xFFFF00FFu) << "a draw after a deletion";
}

TEST_F(GlDevicePixels, ScreenTriangleCoversItsPixelsWithClockwiseFrontFaces) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // Clockwise on screen (y runs down): a front face.
    const ScreenVertex clockwise[3] = {{8, 8, 0.5f, 1, 0xFFFF0000}, {56, 8, 0.5f, 1, 0xFFFF0000},
                                       {8, 56, 0.5f, 1, 0xFFFF0000}};
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ScreenVertex)), D3D_OK);
    device_->EndScene();
    EXPECT_EQ(BackPixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(BackPixel(8, 8), 0xFFFF0000u) << "the corner pixel's centre is on the edge";
    EXPECT_EQ(BackPixel(7, 8), 0xFF000000u);
    EXPECT_EQ(BackPixel(50, 50), 0xFF000000u);
    EXPECT_EQ(BackPixel(31, 24), 0xFFFF0000u);

    // Default culling (counter-clockwise) removes the same triangle turned around.
    const ScreenVertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->BeginScene();
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(ScreenVertex));
    device_->EndScene();
    EXPECT_EQ(BackPixel(10, 10), 0xFF000000u);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device_->BeginScene();
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(ScreenVertex));
    device_->EndScene();
    EXPECT_EQ(BackPixel(10, 10), 0xFFFF0000u);
}


class GlDeviceDrawing : public GlDeviceTest {
protected:
    // A 2 x 2 texture: red, green / blue, white (top row first).
    Ref<IDirect3DTexture9> Checker() {
        Ref<IDirect3DTexture9> texture;
        EXPECT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out()), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
        for (int y = 0; y < 2; ++y) {
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, texels + 2 * y, 8);
        }
        texture->UnlockRect(0);
        return texture;
    }

    template <typename Interface>
    Ref<Interface> Program(const char* source, const char* profile) {
        Ref<ID3DXBuffer> code, errors;
        const HRESULT result = D3DXCompileShader(source, 0, nullptr, nullptr, "main", profile, 0,
                                                 code.Out(), errors.Out(), nullptr);
        EXPECT_EQ(result, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        Ref<Interface> program;
        if (!code) return program;
        const auto* words = static_cast<const DWORD*>(code->GetBufferPointer());
        if constexpr (std::is_same_v<Interface, IDirect3DVertexShader9>) {
            EXPECT_EQ(device_->CreateVertexShader(words, program.Out()), D3D_OK);
        } else {
            EXPECT_EQ(device_->CreatePixelShader(words, program.Out()), D3D_OK);
        }
        return program;
    }
};

TEST_F(GlDeviceDrawing, HlslProgramsDrawATexturedTriangle) {
    Ref<IDirect3DVertexShader9> vertex = Program<IDirect3DVertexShader9>(
        "float4x4 Transform; float4 Offset;\n"
        "struct Out { float4 position : POSITION; float2 uv : TEXCOORD0; };\n"
        "Out main(float4 p : POSITION, float2 uv : TEXCOORD0) {\n"
        "  Out o; o.position = mul(p, Transform) + Offset; o.uv = uv; return o; }",
        "vs_2_0");
    Ref<IDirect3DPixelShader9> pixel = Program<IDirect3DPixelShader9>(
        "sampler2D Base : register(s1); float4 Tint;\n"
        "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(Base, uv) * Tint; }",
        "ps_2_0");
    ASSERT_TRUE(vertex && pixel);
    Ref<IDirect3DTexture9> texture = Checker();
    device_->SetTexture(1, texture.Get());
    device_->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device_->SetVertexShader(vertex.Get());
    device_->SetPixelShader(pixel.Get());
    // Transform: half size (columns of the matrix in registers c0-c3), offset in c4.
    const float transform[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float offset[4] = {0, 0, 0, 0};
    const float tint[4] = {1, 1, 1, 1};
    device_->SetVertexShaderConstantF(0, transform, 4);
    device_->SetVertexShaderConstantF(4, offset, 1);
    device_->SetPixelShaderConstantF(0, tint, 1);
    struct Vertex {
        float x, y, z, u, v;
    };
    // Clockwise on screen; uv (0,0) at the top left. With the half scale the
    // triangle spans the middle of the target: x and y from -0.5 to 0.5.
    const Vertex vertices[3] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}};
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(Vertex)), D3D_OK);
    device_->EndScene();
    EXPECT_EQ(BackPixel(16, 16), 0xFFFF0000u) << "top-left texel";
    EXPECT_EQ(BackPixel(40, 20), 0xFF00FF00u) << "top-right texel";
    EXPECT_EQ(BackPixel(20, 40), 0xFF0000FFu) << "bottom-left texel";
    EXPECT_EQ(BackPixel(15, 15), 0xFF000000u) << "outside the half-size triangle";
    EXPECT_EQ(BackPixel(45, 45), 0xFF000000u);

    // The alpha test holds for compiled pixel programs too: an alpha of a
    // quarter fails "greater than half".
    const float faint[4] = {1, 1, 1, 0.25f};
    device_->SetPixelShaderConstantF(0, faint, 1);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->BeginScene();
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(Vertex));
    device_->EndScene();
    EXPECT_EQ(BackPixel(16, 16), 0xFF000000u);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
    device_->BeginScene();
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(Vertex));
    device_->EndScene();
    EXPECT_TRUE(Near(BackPixel(16, 16), 0x40FF0000, 1));
}


struct ColouredVertex {
    float x, y, z;
    D3DCOLOR colour;
};

// A vertex program that passes position and colour on, and writes no FOG.
const char* const kColourThrough =
    "struct Out { float4 p : POSITION; float4 c : COLOR0; };\n"
    "Out main(float4 p : POSITION, float4 c : COLOR0) { Out o; o.p = p; o.c = c; return o; }";

// A quad over the whole target at depth 0.5, in the colour given.
void DrawColouredQuad(IDirect3DDevice9* device, D3DCOLOR colour) {
    const ColouredVertex quad[4] = {{-1, 1, 0.5f, colour}, {1, 1, 0.5f, colour}, {-1, -1, 0.5f, colour},
                                    {1, -1, 0.5f, colour}};
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColouredVertex)), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

// Below ps_3_0 the device fogs the pixel program's colour from the vertex
// program's FOG (or the depth, with table fog) and the fog states, which
// change without a new program; ps_3_0 programs fog themselves.
TEST_F(GlDeviceDrawing, FogBelowPs30BlendsTheProgramsColourTowardsTheFogColour) {
    const char* const kFoggy =
        "float4 Fog : register(c0);  // the FOG written, and a scale of the position\n"
        "struct Out { float4 p : POSITION; float4 c : COLOR0; float f : FOG; };\n"
        "Out main(float4 p : POSITION, float4 c : COLOR0) {\n"
        "  Out o; o.p = p * Fog.y; o.c = c; o.f = Fog.x; return o; }";
    const char* const kPassColour = "float4 main(float4 c : COLOR0) : COLOR { return c; }";
    Ref<IDirect3DVertexShader9> foggy2 = Program<IDirect3DVertexShader9>(kFoggy, "vs_2_0");
    Ref<IDirect3DVertexShader9> fogless2 = Program<IDirect3DVertexShader9>(kColourThrough, "vs_2_0");
    Ref<IDirect3DVertexShader9> foggy3 = Program<IDirect3DVertexShader9>(kFoggy, "vs_3_0");
    Ref<IDirect3DPixelShader9> pass2 = Program<IDirect3DPixelShader9>(kPassColour, "ps_2_0");
    Ref<IDirect3DPixelShader9> pass3 = Program<IDirect3DPixelShader9>(kPassColour, "ps_3_0");
    ASSERT_TRUE(foggy2 && fogless2 && foggy3 && pass2 && pass3);
    device_->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
    device_->SetRenderState(D3DRS_FOGEND, FloatBits(1.0f));
    struct Case {
        const char* what;
        IDirect3DVertexShader9* vertex;  // null: the fixed pipeline's
        IDirect3DPixelShader9* pixel;
        DWORD fogEnable, vertexMode, tableMode;
        D3DCOLOR fogColour;
        uint32_t expected;
        float scale = 1;  // of the program's position: w too, so the depth stays
    };
    const Case cases[] = {
        {"vertex fog from the program's FOG of a quarter", foggy2.Get(), pass2.Get(), TRUE, D3DFOG_LINEAR,
         D3DFOG_NONE, 0xFF0000FF, 0xFF4000BF},
        {"the fog colour is read at the draw", foggy2.Get(), pass2.Get(), TRUE, D3DFOG_LINEAR, D3DFOG_NONE,
         0xFF00FF00, 0xFF40BF00},
        {"the program's FOG counts whatever the vertex mode", foggy2.Get(), pass2.Get(), TRUE, D3DFOG_NONE,
         D3DFOG_NONE, 0xFF0000FF, 0xFF4000BF},
        {"fog off leaves the colour", foggy2.Get(), pass2.Get(), FALSE, D3DFOG_LINEAR, D3DFOG_NONE, 0xFF0000FF,
         0xFFFF0000},
        {"linear table fog halfway at depth 0.5", foggy2.Get(), pass2.Get(), TRUE, D3DFOG_NONE, D3DFOG_LINEAR,
         0xFF0000FF, 0xFF800080},
        {"table fog's depth is z / w", foggy2.Get(), pass2.Get(), TRUE, D3DFOG_NONE, D3DFOG_LINEAR, 0xFF0000FF,
         0xFF800080, 2},
        {"a program without FOG is fogged through", fogless2.Get(), pass2.Get(), TRUE, D3DFOG_LINEAR, D3DFOG_NONE,
         0xFF0000FF, 0xFF0000FF},
        {"the fixed vertex stage's linear fog at view depth 0.5", nullptr, pass2.Get(), TRUE, D3DFOG_LINEAR,
         D3DFOG_NONE, 0xFF0000FF, 0xFF800080},
        {"the fixed pixel stage takes the program's FOG", foggy2.Get(), nullptr, TRUE, D3DFOG_LINEAR, D3DFOG_NONE,
         0xFF0000FF, 0xFF4000BF},
        {"ps_3_0 is not fogged by the device", foggy3.Get(), pass3.Get(), TRUE, D3DFOG_LINEAR, D3DFOG_LINEAR,
         0xFF0000FF, 0xFFFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float fog[4] = {0.25f, c.scale, 0, 0};
        device_->SetVertexShaderConstantF(0, fog, 1);
        device_->SetVertexShader(c.vertex);
        device_->SetPixelShader(c.pixel);
        device_->SetRenderState(D3DRS_FOGENABLE, c.fogEnable);
        device_->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
        device_->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
        device_->SetRenderState(D3DRS_FOGCOLOR, c.fogColour);
        DrawColouredQuad(device_.Get(), 0xFFFF0000);
        EXPECT_TRUE(Near(BackPixel(32, 32), c.expected, 2));
    }
    device_->SetVertexShader(nullptr);
    device_->SetPixelShader(nullptr);
}

// A pixel program may write a float3 COLOR0: its alpha is 1, for the alpha
// test and in the target, whatever alpha the colour it came from had.
TEST_F(GlDeviceDrawing, AFloat3ColourHasAnAlphaOfOne) {
    Ref<IDirect3DVertexShader9> vertex = Program<IDirect3DVertexShader9>(kColourThrough, "vs_2_0");
    Ref<IDirect3DPixelShader9> pixel =
        Program<IDirect3DPixelShader9>("float3 main(float4 c : COLOR0) : COLOR { return c.rgb; }", "ps_2_0");
    ASSERT_TRUE(vertex && pixel);
    device_->SetVertexShader(vertex.Get());
    device_->SetPixelShader(pixel.Get());
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device_->SetRenderState(D3DRS_ALPHAREF, 0xFF);
    struct Case {
        DWORD function;
        uint32_t expected;
    } cases[] = {{D3DCMP_EQUAL, 0xFFFF0000u}, {D3DCMP_LESS, 0x00000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        device_->SetRenderState(D3DRS_ALPHAFUNC, c.function);
        DrawColouredQuad(device_.Get(), 0x20FF0000);
        EXPECT_EQ(BackPixel(32, 32), c.expected);
    }
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    DrawColouredQuad(device_.Get(), 0x20FF0000);
    EXPECT_EQ(BackPixel(32, 32), 0xFFFF0000u) << "written with an alpha of 1";
    device_->SetVertexShader(nullptr);
    device_->SetPixelShader(nullptr);
}

// Streams at offsets into their buffers: four quads side by side (one a
// column of 16 pixels), their corners in stream 0 and their colours in
// stream 1, each stream at an offset of its own, whole vertices or not, with
// the draw's first or base vertex on top. Each draw lights the column whose
// corners the offset and the first vertex reach, in the colour stream 1's
// offset and the first vertex reach.
TEST_F(GlDeviceDrawing, StreamOffsetsAndFirstVerticesReadTheVerticesTheyPointAt) {
    Ref<IDirect3DVertexShader9> vertex = Program<IDirect3DVertexShader9>(
        "struct Out { float4 p : POSITION; float4 c : COLOR0; };\n"
        "Out main(float2 p : POSITION, float4 c : COLOR0) { Out o; o.p = float4(p, 0.5, 1); o.c = c; return o; }",
        "vs_2_0");
    Ref<IDirect3DPixelShader9> pixel =
        Program<IDirect3DPixelShader9>("float4 main(float4 c : COLOR0) : COLOR { return c; }", "ps_2_0");
    ASSERT_TRUE(vertex && pixel);
    // Corners: quads 0-3 from byte 0, then 4 bytes of padding and quad 3
    // again (at 132, not a whole number of vertices in).
    std::vector<float> corners;
    for (int quad = 0; quad < 4; ++quad) {
        const float left = -1.0f + 0.5f * static_cast<float>(quad), right = left + 0.5f;
        for (float xy : {left, 1.0f, right, 1.0f, left, -1.0f, right, -1.0f}) corners.push_back(xy);
    }
    corners.push_back(0.0f);
    for (int i = 24; i < 32; ++i) corners.push_back(corners[static_cast<size_t>(i)]);
    const D3DCOLOR kColours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    std::vector<D3DCOLOR> colours;
    for (D3DCOLOR colour : kColours) colours.insert(colours.end(), 4, colour);
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    const UINT cornerBytes = static_cast<UINT>(corners.size() * sizeof(float));
    Ref<IDirect3DVertexBuffer9> position, colour;
    Ref<IDirect3DIndexBuffer9> order;
    ASSERT_EQ(device_->CreateVertexBuffer(cornerBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                          position.Out()),
              D3D_OK);
    ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, colour.Out()), D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, order.Out()), D3D_OK);
    ASSERT_TRUE(Fill(position.Get(), 0, 0, corners.data(), cornerBytes, D3DLOCK_DISCARD));
    ASSERT_TRUE(Fill(colour.Get(), 0, 0, colours.data(), 64, 0));
    ASSERT_TRUE(Fill(order.Get(), 0, 0, indices, sizeof indices, 0));
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    Ref<IDirect3DVertexDeclaration9> declaration;
    ASSERT_TRUE(UseDeclaration(device_.Get(), elements, declaration, vertex.Get(), pixel.Get()));
    device_->SetIndices(order.Get());
    struct Case {
        const char* name;
        UINT positionOffset, colourOffset;  // bytes
        bool indexed;
        int32_t first;  // the first vertex, or the base vertex of the indices
        int column;
        D3DCOLOR expected;
    } cases[] = {
        {"first vertex alone", 0, 0, false, 8, 2, kColours[2]},
        {"offsets of their own", 32, 32, false, 0, 1, kColours[2]},
        {"offsets and a first vertex", 32, 16, false, 4, 2, kColours[2]},
        {"indexed, base vertex and offset", 64, 0, true, 4, 3, kColours[1]},
        {"an offset of no whole vertices", 132, 48, false, 0, 3, kColours[3]},
        {"no whole vertices, the other stream none", 132, 0, false, 0, 3, kColours[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_->SetStreamSource(0, position.Get(), c.positionOffset, 8);
        device_->SetStreamSource(1, colour.Get(), c.colourOffset, 4);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        if (c.indexed) {
            EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.first, 0, 4, 0, 2), D3D_OK);
        } else {
            EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, static_cast<UINT>(c.first), 2), D3D_OK);
        }
        device_->EndScene();
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(BackPixel(column * 16 + 8, 32), column == c.column ? c.expected : 0xFF000000u)
                << "column " << column;
        }
    }
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetStreamSource(1, nullptr, 0, 0);
    device_->SetIndices(nullptr);
    device_->SetVertexShader(nullptr);
    device_->SetPixelShader(nullptr);
}

// A draw binds the streams up to the last one holding a buffer: a stream
// past the others, set, changed, or set again after the streams below it
// (or a draw from the caller's memory) came and went, reaches the draw.
TEST_F(GlDeviceDrawing, AStreamPastTheOthersReachesEveryDraw) {
    const float corners[16] = {0, 0, 0.5f, 1, 64, 0, 0.5f, 1, 0, 64, 0.5f, 1, 64, 64, 0.5f, 1};
    // Four red vertices, then four green; another buffer of four green.
    const D3DCOLOR colours[8] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000,
                                 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
    Ref<IDirect3DVertexBuffer9> position, twoColours, green;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof corners, 0, 0, D3DPOOL_MANAGED, position.Out()), D3D_OK);
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof colours, 0, 0, D3DPOOL_MANAGED, twoColours.Out()), D3D_OK);
    ASSERT_EQ(device_->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, green.Out()), D3D_OK);
    ASSERT_TRUE(Fill(position.Get(), 0, 0, corners, sizeof corners, 0));
    ASSERT_TRUE(Fill(twoColours.Get(), 0, 0, colours, sizeof colours, 0));
    ASSERT_TRUE(Fill(green.Get(), 0, 0, colours + 4, 16, 0));
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                          {5, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    Ref<IDirect3DVertexDeclaration9> declaration;
    ASSERT_TRUE(UseDeclaration(device_.Get(), elements, declaration, nullptr, nullptr));
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device_->SetStreamSource(0, position.Get(), 0, 16);
    auto belowSetAndDropped = [&] {
        device_->SetStreamSource(2, green.Get(), 0, 4);
        device_->SetStreamSource(2, nullptr, 0, 0);
    };
    struct Row {
        const char* what;
        std::function<void()> change;
        D3DCOLOR expected;
    };
    const Row rows[] = {
        {"the stream set", [&] { device_->SetStreamSource(5, twoColours.Get(), 0, 4); }, 0xFFFF0000},
        {"its buffer changed", [&] { device_->SetStreamSource(5, green.Get(), 0, 4); }, 0xFF00FF00},
        {"a stream below it set and dropped, then its buffer changed",
         [&] {
             belowSetAndDropped();
             device_->SetStreamSource(5, twoColours.Get(), 0, 4);
         },
         0xFFFF0000},
        {"a stream below it set and dropped, then its offset moved",
         [&] {
             belowSetAndDropped();
             device_->SetStreamSource(5, twoColours.Get(), 16, 4);
         },
         0xFF00FF00},
        {"every stream dropped, then set again",
         [&] {
             device_->SetStreamSource(5, nullptr, 0, 0);
             device_->SetStreamSource(0, nullptr, 0, 0);
             device_->SetStreamSource(0, position.Get(), 0, 16);
             device_->SetStreamSource(5, twoColours.Get(), 0, 4);
         },
         0xFFFF0000},
        {"a draw from memory, then its offset moved",
         [&] {
             DrawCornerTriangle(device_.Get(), 0, 0, 0xFF0000FF);
             device_->SetVertexDeclaration(declaration.Get());
             device_->SetStreamSource(0, position.Get(), 0, 16);
             device_->SetStreamSource(5, twoColours.Get(), 16, 4);
         },
         0xFF00FF00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        device_->EndScene();
        EXPECT_EQ(BackPixel(40, 40), row.expected);
    }
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetStreamSource(5, nullptr, 0, 0);
}

// Streams sharing a dynamic buffer: each draw reads a range of its own, a
// NOOVERWRITE lock's bytes further on. GL keeps the stream's binding from
// draw to draw (a binding changed after its buffer was written has the
// driver validate the draw's state again, a copy of its fragment state a
// draw on llvmpipe); the draws still read their own ranges.
TEST_F(GlDeviceDrawing, DrawsFromRangesOfOneBufferKeepTheStreamsBinding) {
    Ref<IDirect3DVertexBuffer9> shared;
    constexpr UINT kQuadBytes = 4 * sizeof(ScreenVertex);
    ASSERT_EQ(device_->CreateVertexBuffer(4 * kQuadBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                          shared.Out()),
              D3D_OK);
    device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    const D3DCOLOR kColours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    std::vector<GLint64> offsets;
    for (UINT quad = 0; quad < 4; ++quad) {
        const float left = 16.0f * static_cast<float>(quad), right = left + 16.0f;
        const ScreenVertex vertices[4] = {{left, 0, 0.5f, 1, kColours[quad]},
                                          {right, 0, 0.5f, 1, kColours[quad]},
                                          {left, 64, 0.5f, 1, kColours[quad]},
                                          {right, 64, 0.5f, 1, kColours[quad]}};
        ASSERT_TRUE(Fill(shared.Get(), quad * kQuadBytes, kQuadBytes, vertices, kQuadBytes,
                         quad == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE));
        device_->SetStreamSource(0, shared.Get(), quad * kQuadBytes, sizeof(ScreenVertex));
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        GLint array = 0;
        GLint64 offset = -1;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &array);
        glGetVertexArrayIndexed64iv(static_cast<GLuint>(array), 0, GL_VERTEX_BINDING_OFFSET, &offset);
        offsets.push_back(offset);
    }
    device_->EndScene();
    EXPECT_EQ(offsets, std::vector<GLint64>(4, offsets.front())) << "the binding moved with the stream's offset";
    for (int quad = 0; quad < 4; ++quad) EXPECT_EQ(BackPixel(quad * 16 + 8, 32), kColours[quad]) << "quad " << quad;
    device_->SetStreamSource(0, nullptr, 0, 0);
}

// Instancing: stream 0 holds one quad drawn twice, stream 1 an offset per
// instance; buffers filled through locks (a dynamic buffer rewritten with
// DISCARD, then a second instance appended with NOOVERWRITE).
TEST_F(GlDeviceDrawing, StreamFrequenciesDrawOneQuadPerInstance) {
    Ref<IDirect3DVertexShader9> vertex = Program<IDirect3DVertexShader9>(
        "float4 main(float2 p : POSITION, float2 offset : TEXCOORD1) : POSITION {\n"
        "  return float4(p + offset, 0.5, 1); }",
        "vs_3_0");
    Ref<IDirect3DPixelShader9> pixel =
        Program<IDirect3DPixelShader9>("float4 main() : COLOR { return float4(1, 1, 0, 1); }", "ps_3_0");
    ASSERT_TRUE(vertex && pixel);
    const float quad[8] = {-0.9f, 0.2f, -0.5f, 0.2f, -0.9f, -0.2f, -0.5f, -0.2f};
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    Ref<IDirect3DVertexBuffer9> corners, offsets;
    Ref<IDirect3DIndexBuffer9> order;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof quad, 0, 0, D3DPOOL_MANAGED, corners.Out()), D3D_OK);
    ASSERT_EQ(device_->CreateVertexBuffer(16, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                          offsets.Out()),
              D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, order.Out()), D3D_OK);
    ASSERT_TRUE(Fill(corners.Get(), 0, 0, quad, sizeof quad, 0));
    ASSERT_TRUE(Fill(order.Get(), 0, 0, indices, sizeof indices, 0));
    const float first[2] = {0, 0}, second[2] = {1.2f, 0};
    ASSERT_TRUE(Fill(offsets.Get(), 0, 8, first, 8, D3DLOCK_DISCARD));
    ASSERT_TRUE(Fill(offsets.Get(), 8, 8, second, 8, D3DLOCK_NOOVERWRITE));

    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                          D3DDECL_END()};
    Ref<IDirect3DVertexDeclaration9> declaration;
    ASSERT_TRUE(UseDeclaration(device_.Get(), elements, declaration, vertex.Get(), pixel.Get()));
    device_->SetStreamSource(0, corners.Get(), 0, 8);
    device_->SetStreamSource(1, offsets.Get(), 0, 8);
    device_->SetIndices(order.Get());
    struct Case {
        UINT instances;
        uint32_t right;  // where the second instance would be
    } cases[] = {{2, 0xFFFFFF00u}, {1, 0xFF000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instances);
        ASSERT_EQ(device_->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | c.instances), D3D_OK);
        ASSERT_EQ(device_->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3D_OK);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        device_->EndScene();
        EXPECT_EQ(BackPixel(10, 32), 0xFFFFFF00u) << "the first instance";
        EXPECT_EQ(BackPixel(48, 32), c.right) << "the second instance";
        EXPECT_EQ(BackPixel(32, 32), 0xFF000000u) << "between them";
    }
    // Ranges of one buffer locked inside each other, as streams sharing a
    // buffer lock theirs: both reach the next draw, after the outer discard.
    const float moved[2] = {0.6f, 0};
    void* bytes = nullptr;
    ASSERT_EQ(offsets->Lock(0, 8, &bytes, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(bytes, first, 8);
    void* inner = nullptr;
    ASSERT_EQ(offsets->Lock(8, 8, &inner, D3DLOCK_NOOVERWRITE), D3D_OK);
    std::memcpy(inner, moved, 8);
    EXPECT_EQ(offsets->Unlock(), D3D_OK);
    EXPECT_EQ(offsets->Unlock(), D3D_OK);
    EXPECT_EQ(offsets->Unlock(), D3DERR_INVALIDCALL) << "one unlock a lock";
    ASSERT_EQ(device_->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 2), D3D_OK);
    ASSERT_EQ(device_->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    device_->EndScene();
    EXPECT_EQ(BackPixel(10, 32), 0xFFFFFF00u) << "the outer lock's instance";
    EXPECT_EQ(BackPixel(28, 32), 0xFFFFFF00u) << "the inner lock's instance, moved";
    EXPECT_EQ(BackPixel(48, 32), 0xFF000000u) << "not where it was";
    device_->SetStreamSourceFreq(0, 1);
    device_->SetStreamSourceFreq(1, 1);
    device_->SetVertexShader(nullptr);
    device_->SetPixelShader(nullptr);
}

// A bone palette of float4x3 (three registers a bone, as Direct3D 9 packs
// the default column_major matrices) handed whole to a function, as the
// material fragments hand theirs: the program builds on the GL device and
// each vertex takes the bone its indices name.
TEST_F(GlDeviceDrawing, AFloat4x3BonePaletteHandedToAFunctionSkinsOnTheDevice) {
    Ref<IDirect3DVertexShader9> vertex = Program<IDirect3DVertexShader9>(
        "float4x3 Bones[30];\n"
        "float3 Skin(float3 p, int4 slots, float4x3 palette[30]) {\n"
        "  return mul(float4(p, 1.0), palette[slots.x]); }\n"
        "struct Out { float4 p : POSITION; float4 c : COLOR0; };\n"
        "Out main(float3 p : POSITION, int4 slots : BLENDINDICES, float4 c : COLOR0) {\n"
        "  Out o; o.p = float4(Skin(p, slots, Bones), 1.0); o.c = c; return o; }",
        "vs_3_0");
    Ref<IDirect3DPixelShader9> pixel = Program<IDirect3DPixelShader9>(
        "float4 main(float4 c : COLOR0) : COLOR { return c; }", "ps_3_0");
    ASSERT_TRUE(vertex && pixel);
    struct Vertex {
        float x, y, z;
        uint8_t slots[4];
        D3DCOLOR colour;
    };
    // A quad over the left half of the target, all of it on bone 7.
    const uint8_t bone = 7;
    const Vertex quad[4] = {{-1, 1, 0.5f, {bone, 0, 0, 0}, 0xFF00FF00},
                            {0, 1, 0.5f, {bone, 0, 0, 0}, 0xFF00FF00},
                            {-1, -1, 0.5f, {bone, 0, 0, 0}, 0xFF00FF00},
                            {0, -1, 0.5f, {bone, 0, 0, 0}, 0xFF00FF00}};
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
                                          {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    Ref<IDirect3DVertexDeclaration9> declaration;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, declaration.Out()), D3D_OK);
    // Every bone the identity but bone 7, which moves the quad right by 1:
    // its registers are the matrix's columns, the translation in .w.
    float palette[30 * 3 * 4] = {};
    for (int b = 0; b < 30; ++b)
        for (int r = 0; r < 3; ++r) palette[(b * 3 + r) * 4 + r] = 1.0f;
    palette[(bone * 3 + 0) * 4 + 3] = 1.0f;
    ASSERT_EQ(device_->SetVertexShaderConstantF(0, palette, 30 * 3), D3D_OK);
    device_->SetVertexDeclaration(declaration.Get());
    device_->SetVertexShader(vertex.Get());
    device_->SetPixelShader(pixel.Get());
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device_->EndScene();
    EXPECT_EQ(BackPixel(48, 32), 0xFF00FF00u) << "the quad where bone 7 took it";
    EXPECT_EQ(BackPixel(16, 32), 0xFF000000u) << "the bind pose left empty";
    device_->SetVertexShader(nullptr);
    device_->SetPixelShader(nullptr);
}

// A pixel program that hands a matrix array to a function and reads a
// lone matrix of the same type (both column-major, the default), as a
// split-shadow receiver does with its slice matrices and a spot light's:
// it builds on the GL device and reads both.
TEST_F(GlDeviceDrawing, AMatrixArrayAndALoneMatrixOfOneTypeBuildTogether) {
    Ref<IDirect3DVertexShader9> vertex = Program<IDirect3DVertexShader9>(
        "struct Out { float4 p : POSITION; float4 c : COLOR0; };\n"
        "Out main(float3 p : POSITION, float4 c : COLOR0) { Out o; o.p = float4(p, 1.0); o.c = c; return o; }",
        "vs_3_0");
    Ref<IDirect3DPixelShader9> pixel = Program<IDirect3DPixelShader9>(
        "float4x4 Slices[4];\n"
        "float4x4 Lone;\n"
        "float4 Pick(float4x4 slices[4], float4 v) { return mul(v, slices[1]); }\n"
        "float4 main(float4 c : COLOR0) : COLOR { return Pick(Slices, c) + mul(c, Lone); }",
        "ps_3_0");
    ASSERT_TRUE(vertex && pixel);
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    const Vertex quad[4] = {{-1, 1, 0.5f, 0xFF0000FF}, {1, 1, 0.5f, 0xFF0000FF}, {-1, -1, 0.5f, 0xFF0000FF},
                            {1, -1, 0.5f, 0xFF0000FF}};
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    Ref<IDirect3DVertexDeclaration9> declaration;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, declaration.Out()), D3D_OK);
    // Slice 1 keeps blue, the lone matrix moves blue into green: the
    // colour is cyan only when both are read. A register holds a column.
    float constants[5 * 16] = {};
    for (int r = 0; r < 4; ++r) constants[16 + r * 4 + r] = 1.0f;
    constants[4 * 16 + 1 * 4 + 2] = 1.0f;
    ASSERT_EQ(device_->SetPixelShaderConstantF(0, constants, 5 * 4), D3D_OK);
    device_->SetVertexDeclaration(declaration.Get());
    device_->SetVertexShader(vertex.Get());
    device_->SetPixelShader(pixel.Get());
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device_->EndScene();
    EXPECT_EQ(BackPixel(32, 32), 0xFF00FFFFu);
    device_->SetVertexShader(nullptr);
    device_->SetPixelShader(nullptr);
}

// A draw loop keeps what the device made for it; what a released
// declaration or program had goes at the next scene.
TEST_F(GlDeviceDrawing, VertexArraysAndPipelinesGoWithTheirDeclarationsAndPrograms) {
    auto* gl = static_cast<detail::GlDevice*>(device_.Get());
    const ScreenVertex triangle[3] = {{4, 4, 0.5f, 1, 0xFFFF0000}, {60, 4, 0.5f, 1, 0xFFFF0000},
                                      {4, 60, 0.5f, 1, 0xFFFF0000}};
    auto draw = [&] {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex)), D3D_OK);
        device_->EndScene();
    };
    for (int i = 0; i < 5; ++i) {
        device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        draw();
    }
    EXPECT_EQ(gl->VertexArrayCount(), 1u);
    const size_t pipelines = gl->PipelineCount();

    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                          {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    Ref<IDirect3DVertexDeclaration9> declaration;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, declaration.Out()), D3D_OK);
    device_->SetVertexDeclaration(declaration.Get());
    draw();
    EXPECT_EQ(gl->VertexArrayCount(), 2u);
    device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    declaration = {};
    draw();
    EXPECT_EQ(gl->VertexArrayCount(), 1u);

    Ref<IDirect3DPixelShader9> pixel =
        Program<IDirect3DPixelShader9>("float4 main(float4 c : COLOR0) : COLOR { return c.bgra; }", "ps_2_0");
    ASSERT_TRUE(pixel);
    device_->SetPixelShader(pixel.Get());
    draw();
    EXPECT_EQ(BackPixel(10, 10), 0xFF0000FFu);
    EXPECT_EQ(gl->PipelineCount(), pipelines + 1);
    device_->SetPixelShader(nullptr);
    pixel = {};
    draw();
    EXPECT_EQ(gl->PipelineCount(), pipelines);
    EXPECT_EQ(BackPixel(10, 10), 0xFFFF0000u);
}

// A draw uploads a program's constants and applies render states only
// when they changed since the last draw: values set again as they were
// leave the device's revisions where they are, and every real change
// reaches the next draw, including one set back before the draw and one a
// program switch hides. Nothing clears between the draws (a clear applies
// states of its own): each draws a small triangle into a cell of its own.
TEST_F(GlDeviceDrawing, ConstantsAndStatesSetAgainKeepTheirRevisionsAndEveryChangeReachesTheNextDraw) {
    Ref<IDirect3DPixelShader9> tinted =
        Program<IDirect3DPixelShader9>("float4 Tint; float4 main() : COLOR { return Tint; }", "ps_2_0");
    Ref<IDirect3DPixelShader9> swapped =
        Program<IDirect3DPixelShader9>("float4 Tint; float4 main() : COLOR { return Tint.bgra; }", "ps_2_0");
    ASSERT_TRUE(tinted && swapped);
    const auto& state = static_cast<detail::DeviceBase*>(device_.Get())->State();
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    const RECT elsewhere{0, 56, 8, 64};  // a scissor away from every cell drawn
    struct Step {
        const char* what;
        const float* tint;        // set before the draw (null: none)
        const float* tintBefore;  // set first, then `tint` (a change set back)
        IDirect3DPixelShader9* program;
        DWORD colourWrite;        // D3DRS_COLORWRITEENABLE
        bool scissorElsewhere;
        uint32_t drawn;           // the cell's pixel after the draw
    };
    const Step steps[] = {
        {"first draw", red, nullptr, tinted.Get(), 0xF, false, 0xFFFF0000},
        {"the same again", red, nullptr, tinted.Get(), 0xF, false, 0xFFFF0000},
        {"a new tint", green, nullptr, tinted.Get(), 0xF, false, 0xFF00FF00},
        {"changed and set back", green, red, tinted.Get(), 0xF, false, 0xFF00FF00},
        {"another program, same tint", green, nullptr, swapped.Get(), 0xF, false, 0xFF00FF00},
        {"a tint the first program saw last", red, nullptr, swapped.Get(), 0xF, false, 0xFF0000FF},
        {"back to the first program", nullptr, nullptr, tinted.Get(), 0xF, false, 0xFFFF0000},
        {"red channel masked", nullptr, nullptr, tinted.Get(), 0xE, false, 0xFF000000},
        {"mask lifted", nullptr, nullptr, tinted.Get(), 0xF, false, 0xFFFF0000},
        {"scissor elsewhere", nullptr, nullptr, tinted.Get(), 0xF, true, 0xFF000000},
        {"scissor off", nullptr, nullptr, tinted.Get(), 0xF, false, 0xFFFF0000},
    };
    for (uint32_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.what);
        device_->SetPixelShader(step.program);
        if (step.tintBefore) device_->SetPixelShaderConstantF(0, step.tintBefore, 1);
        if (step.tint) device_->SetPixelShaderConstantF(0, step.tint, 1);
        device_->SetRenderState(D3DRS_COLORWRITEENABLE, step.colourWrite);
        device_->SetScissorRect(&elsewhere);
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, step.scissorElsewhere ? TRUE : FALSE);
        // Everything once more as it is: neither revision moves.
        const uint32_t constants = state.pixelConstantRevision, states = state.renderStateRevision;
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetRenderState(D3DRS_COLORWRITEENABLE, step.colourWrite);
        if (step.tint) device_->SetPixelShaderConstantF(0, step.tint, 1);
        EXPECT_EQ(state.pixelConstantRevision, constants) << "the same registers again";
        EXPECT_EQ(state.renderStateRevision, states) << "the same render states again";

        const float x0 = static_cast<float>((i % 8) * 8), y0 = static_cast<float>((i / 8) * 8);
        const ScreenVertex triangle[3] = {{x0, y0, 0.5f, 1, 0xFFFFFFFF}, {x0 + 7, y0, 0.5f, 1, 0xFFFFFFFF},
                                          {x0, y0 + 7, 0.5f, 1, 0xFFFFFFFF}};
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex)), D3D_OK);
        device_->EndScene();
        EXPECT_EQ(BackPixel(static_cast<int>(x0) + 1, static_cast<int>(y0) + 1), step.drawn);
    }
    // A changed value moves its revision.
    const uint32_t constants = state.pixelConstantRevision, states = state.renderStateRevision;
    device_->SetPixelShaderConstantF(0, green, 1);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xE);
    EXPECT_NE(state.pixelConstantRevision, constants);
    EXPECT_NE(state.renderStateRevision, states);
}

struct TexturedScreenVertex {
    float x, y, z, rhw, u, v;
};

// A quad over the whole 64 x 64 target, corners on pixel corners.
void DrawScreenQuad(IDirect3DDevice9* device) {
    const TexturedScreenVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0}, {63.5f, -0.5f, 0.5f, 1, 1, 0},
                                          {-0.5f, 63.5f, 0.5f, 1, 0, 1}, {63.5f, 63.5f, 0.5f, 1, 1, 1}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex)), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

class GlDeviceScenes : public GlDeviceTest {};

TEST_F(GlDeviceScenes, LitQuadFadesIntoFogAtItsDepth) {
    // Orthographic: view z 0..2 becomes depth 0..1.
    D3DMATRIX projection = IdentityMatrix();
    projection.m[2][2] = 0.5f;
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    D3DLIGHT9 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};  // into the screen
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    D3DMATERIAL9 material;
    material.Diffuse = {1, 0, 0, 1};
    device_->SetMaterial(&material);
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    device_->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
    device_->SetRenderState(D3DRS_FOGEND, FloatBits(2.0f));
    device_->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    // Clockwise on screen, facing the camera, at view depth 1 (half the fog range).
    const Vertex quad[4] = {{-0.5f, 0.5f, 1, 0, 0, -1}, {0.5f, 0.5f, 1, 0, 0, -1},
                            {-0.5f, -0.5f, 1, 0, 0, -1}, {0.5f, -0.5f, 1, 0, 0, -1}};
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->BeginScene();
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device_->EndScene();
    EXPECT_TRUE(Near(BackPixel(32, 32), 0xFF800080, 2)) << "half lit red, half blue fog";
    EXPECT_EQ(BackPixel(4, 4), 0xFF000000u);

    // Without fog, and with the light turned away, only the material's
    // emissive colour and the ambient light remain.
    device_->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device_->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    material.Ambient = {0, 1, 0, 1};
    device_->SetMaterial(&material);
    light.Direction = {0, 0, -1};
    device_->SetLight(0, &light);
    device_->BeginScene();
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    device_->EndScene();
    EXPECT_TRUE(Near(BackPixel(32, 32), 0xFF004000, 2));
}

TEST_F(GlDeviceScenes, RenderedTextureCopiesAndReadsBackTopRowFirst) {
    Ref<IDirect3DTexture9> target;
    ASSERT_EQ(device_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                     target.Out()),
              D3D_OK);
    Ref<IDirect3DSurface9> surface, back;
    target->GetSurfaceLevel(0, surface.Out());
    device_->GetRenderTarget(0, back.Out());
    device_->SetRenderTarget(0, surface.Get());
    device_->SetDepthStencilSurface(nullptr);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    D3DRECT top{0, 0, 32, 8};
    device_->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);

    Ref<IDirect3DSurface9> copy;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out()), D3D_OK);
    ASSERT_EQ(device_->GetRenderTargetData(surface.Get(), copy.Get()), D3D_OK);
    EXPECT_EQ(Pixel(copy.Get(), 5, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(copy.Get(), 5, 31), 0xFF000000u);

    // Stretched twice as large onto the back buffer, still the right way up;
    // then drawn as a texture.
    device_->SetRenderTarget(0, back.Get());
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    ASSERT_EQ(device_->StretchRect(surface.Get(), nullptr, back.Get(), nullptr, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(BackPixel(10, 15), 0xFFFF0000u);
    EXPECT_EQ(BackPixel(10, 16), 0xFF000000u);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    device_->SetTexture(0, target.Get());
    DrawScreenQuad(device_.Get());
    EXPECT_EQ(BackPixel(40, 2), 0xFFFF0000u);
    EXPECT_EQ(BackPixel(40, 60), 0xFF000000u);
}

// A draw binds no texture while none was set since the last draw that bound
// none: each way of setting one reaches the next draw.
TEST_F(GlDeviceScenes, ATextureSetAfterDrawsWithoutAnyIsSampled) {
    Ref<IDirect3DTexture9> texture;
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out()), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t green[2] = {0xFF00FF00, 0xFF00FF00};
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, green, 8);
    texture->UnlockRect(0);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetTexture(0, texture.Get());
    Ref<IDirect3DStateBlock9> withTexture;
    ASSERT_EQ(device_->CreateStateBlock(D3DSBT_ALL, withTexture.Out()), D3D_OK);
    struct Row {
        const char* how;
        bool stateBlock;  // else SetTexture
    };
    for (const Row row : {Row{"set on the sampler", false}, Row{"a state block applied", true}}) {
        SCOPED_TRACE(row.how);
        device_->SetTexture(0, nullptr);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawScreenQuad(device_.Get());
        DrawScreenQuad(device_.Get());
        if (row.stateBlock)
            ASSERT_EQ(withTexture->Apply(), D3D_OK);
        else
            device_->SetTexture(0, texture.Get());
        DrawScreenQuad(device_.Get());
        EXPECT_EQ(BackPixel(40, 2), 0xFF00FF00u);
    }
}

TEST_F(GlDeviceScenes, CompressedTextureDrawsItsBlockColours) {
    // Texel column i of the block takes colour index i: red, blue, then the
    // two thirds between.
    ImageData image;
    image.format = D3DFMT_DXT1;
    image.width = image.height = 4;
    image.images.push_back({0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4});
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodeImageFile(image, D3DXIFF_DDS, &file));
    Ref<IDirect3DTexture9> texture;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(device_.Get(), file.data(), static_cast<UINT>(file.size()),
                                                texture.Out()),
              D3D_OK);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    device_->SetTexture(0, texture.Get());
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    DrawScreenQuad(device_.Get());
    EXPECT_TRUE(Near(BackPixel(8, 8), 0xFFFF0000, 1));
    EXPECT_TRUE(Near(BackPixel(24, 8), 0xFF0000FF, 1));
    EXPECT_TRUE(Near(BackPixel(40, 40), 0xFFAA0055, 3));
    EXPECT_TRUE(Near(BackPixel(56, 60), 0xFF5500AA, 3));
}

}  // namespace
