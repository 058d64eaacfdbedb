// The renderer's services: camera, screen-space and model matrices,
// viewports and scissors, format searches, clear values, anisotropy, fog,
// macros and primitive types.
#include <cmath>

#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/tests/KyDX9TestSupport.h"

namespace {

using namespace gpu;
using dx9test::DX9Test;

// Tests that need a bound target wrap their work in Bind and Unbind; those that just ask the
// renderer for formats or settings call Make alone.
class ServicesTest : public DX9Test {
protected:
    void SetUp() override { DX9Test::SetUp(); }
    // Makes the renderer and binds its default group inside a frame.
    void Bind() {
        // The ASSERT macros return from the function they stand in without a value, so this helper
        // has to be void.
        ASSERT_NE(Make(), nullptr);
        ASSERT_TRUE(renderer->BeginFrame());
        ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(0));
    }
    // Undoes Bind in reverse order: the render target group is ended while the frame is still
    // open.
    void Unbind() {
        renderer->EndUsingRenderTargetGroup();
        renderer->EndFrame();
    }
    // A fixed pose with a different number on each axis, so swapped components show. It looks
    // along +x, with +y up and +z to the right. KyRect is written left, right, top, bottom, with y
    // growing upwards, so the default viewport is the whole target.
    void Camera(const KyFrustum& frustum, const KyRect& viewport = KyRect{0.0f, 1.0f, 1.0f, 0.0f}) {
        renderer->SetCameraData(KyPoint3{1, 2, 3}, KyPoint3{1, 0, 0}, KyPoint3{0, 1, 0}, KyPoint3{0, 0, 1}, frustum,
                                viewport);
    }
};

// The camera's right (0,0,1), up (0,1,0) and direction (1,0,0) become columns 0, 1 and 2, so
// m[2][0] is right.z and m[0][2] is direction.x. Row 3 is minus the location projected on each:
// (1,2,3) gives -3 on right, -2 on up and -1 on direction.
TEST_F(ServicesTest, TheViewMatrixTakesTheCameraAxesAndItsInverseGivesThemBack) {
    Bind();
    KyFrustum frustum;
    // The arguments run left, right, top, bottom, near, far, orthographic. Near 1 and far 101 make
    // the depth range exactly 100.
    frustum.Set(-1, 1, 1, -1, 1, 101, false);
    Camera(frustum);
    const D3DMATRIX& view = renderer->GetViewMatrix();
    // Columns right, up, direction; row 3 minus the location on each.
    EXPECT_EQ(view.m[0][2], 1.0f);
    EXPECT_EQ(view.m[1][1], 1.0f);
    EXPECT_EQ(view.m[2][0], 1.0f);
    EXPECT_EQ(view.m[3][0], -3.0f);
    EXPECT_EQ(view.m[3][1], -2.0f);
    EXPECT_EQ(view.m[3][2], -1.0f);
    KyPoint3 location, direction, up, right;
    KyFrustum back;
    KyRect port;
    renderer->GetCameraData(location, direction, up, right, back, port);
    EXPECT_EQ(location.x, 1.0f);
    EXPECT_EQ(location.z, 3.0f);
    EXPECT_EQ(direction.x, 1.0f);
    EXPECT_EQ(right.z, 1.0f);
    EXPECT_EQ(back.m_fFar, 101.0f);
    EXPECT_EQ(renderer->GetNearDistance(), 1.0f);
    EXPECT_EQ(renderer->GetDepthRange(), 100.0f);
    Unbind();
}

TEST_F(ServicesTest, ProjectionsFollowTheFrustumTheSwapAndTheOffsets) {
    Bind();
    // The frustum is 4 wide and centred on x = 1, so m00 = 2/4 = 0.5 and the shift is -(3 - 1)/4 =
    // -0.5. In perspective the shift sits in row 2, to be scaled by depth, with m22 = 101/100 and
    // m32 = -101/100. In the orthographic case it sits in row 3, with 1/100 and -1/100. The swap
    // negates m00 and m20, which mirrors x, and the offset 0.25 is added to m20.
    struct Row {
        const char* name;
        bool ortho, swap;
        float offsetX;
        float m00, m20, m30, m22, m32, m23, m33;
    } rows[] = {
        // Left -1, right 3, top 1, bottom -1, near 1, far 101.
        {"perspective", false, false, 0.0f, 0.5f, -0.5f, 0.0f, 1.01f, -1.01f, 1.0f, 0.0f},
        {"perspective swapped", false, true, 0.0f, -0.5f, 0.5f, 0.0f, 1.01f, -1.01f, 1.0f, 0.0f},
        {"perspective with an offset", false, false, 0.25f, 0.5f, -0.25f, 0.0f, 1.01f, -1.01f, 1.0f, 0.0f},
        {"orthographic", true, false, 0.0f, 0.5f, 0.0f, -0.5f, 0.01f, -0.01f, 0.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the camera, so the projection that Camera brings about already takes the swap
        // into account.
        renderer->SetCullModeSwap(row.swap);
        KyFrustum frustum;
        frustum.Set(-1, 3, 1, -1, 1, 101, row.ortho, row.offsetX, 0.0f);
        Camera(frustum);
        const D3DMATRIX& p = renderer->GetProjectionMatrix();
        EXPECT_FLOAT_EQ(p.m[0][0], row.m00);
        EXPECT_FLOAT_EQ(p.m[1][1], 1.0f);
        EXPECT_FLOAT_EQ(p.m[2][0], row.m20);
        EXPECT_FLOAT_EQ(p.m[3][0], row.m30);
        EXPECT_FLOAT_EQ(p.m[2][2], row.m22);
        EXPECT_FLOAT_EQ(p.m[3][2], row.m32);
        EXPECT_FLOAT_EQ(p.m[2][3], row.m23);
        EXPECT_FLOAT_EQ(p.m[3][3], row.m33);
    }
    renderer->SetCullModeSwap(false);
    Unbind();
}

// The picture is squeezed into a part of the target by the projection alone. For the top half, the
// rectangle spans 0.5 to 1 in y: its centre 0.75 lands at 2 x 0.75 - 1 = 0.5 and its top at 1. The
// bottom half gives -0.5 and 0. A rectangle with no extent or a negative one counts as the whole,
// so a frustum that never had it set still draws normally.
TEST_F(ServicesTest, TheFrustumsSubRectangleHoldsTheWholePicture) {
    Bind();
    struct Row {
        const char* name;
        float sub[4];  // left, right, top, bottom
        // Where the view's centre and its top-right corner land (x, y).
        float centreX, centreY, cornerX, cornerY;
    } rows[] = {
        {"whole", {0.0f, 1.0f, 1.0f, 0.0f}, 0.0f, 0.0f, 1.0f, 1.0f},
        {"top half", {0.0f, 1.0f, 1.0f, 0.5f}, 0.0f, 0.5f, 1.0f, 1.0f},
        {"bottom half", {0.0f, 1.0f, 0.5f, 0.0f}, 0.0f, -0.5f, 1.0f, 0.0f},
        {"right half", {0.5f, 1.0f, 1.0f, 0.0f}, 0.5f, 0.0f, 1.0f, 1.0f},
        {"never set", {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 1.0f, 1.0f},
        {"inverted", {1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyFrustum frustum;
        frustum.Set(-1, 1, 1, -1, 1, 101, false);
        // Written straight into the frustum before Camera hands it over, in the order left, right,
        // top, bottom.
        for (int i = 0; i < 4; ++i) frustum.m_afFurther[i] = row.sub[i];
        Camera(frustum);
        const D3DMATRIX& p = renderer->GetProjectionMatrix();
        // A camera-space point (x, y, z) in the row-vector convention.
        auto project = [&p](float x, float y, float z, float& outX, float& outY) {
            // The division by w is the perspective step. In this projection w equals the point's
            // z, so a point at depth 10 is divided by 10.
            const float w = x * p.m[0][3] + y * p.m[1][3] + z * p.m[2][3] + p.m[3][3];
            outX = (x * p.m[0][0] + y * p.m[1][0] + z * p.m[2][0] + p.m[3][0]) / w;
            outY = (x * p.m[0][1] + y * p.m[1][1] + z * p.m[2][1] + p.m[3][1]) / w;
        };
        float x = 0.0f, y = 0.0f;
        project(0.0f, 0.0f, 10.0f, x, y);
        EXPECT_NEAR(x, row.centreX, 1e-5f);
        EXPECT_NEAR(y, row.centreY, 1e-5f);
        // The frustum reaches 1 to each side at distance 1, so at depth 10 its top-right edge is
        // at (10, 10).
        project(10.0f, 10.0f, 10.0f, x, y);
        EXPECT_NEAR(x, row.cornerX, 1e-5f);
        EXPECT_NEAR(y, row.cornerY, 1e-5f);
    }
    Unbind();
}

// Engine rectangles count y upwards and Direct3D counts it downwards. On the 64 x 64 target, left
// 0.25 and right 0.75 give X 16 and width 32; top 1 and bottom 0.5 give Y (1 - 1) x 64 = 0 and
// height 32.
TEST_F(ServicesTest, ViewportsAndScissorsAreFractionsOfTheTarget) {
    Bind();
    KyFrustum frustum;
    frustum.Set(-1, 1, 1, -1, 1, 2, false);
    Camera(frustum, KyRect{0.25f, 0.75f, 1.0f, 0.5f});
    D3DVIEWPORT9 viewport;
    renderer->GetD3DDevice()->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, 16u);
    EXPECT_EQ(viewport.Y, 0u);
    EXPECT_EQ(viewport.Width, 32u);
    EXPECT_EQ(viewport.Height, 32u);
    // A viewport from outside the target stays inside it.
    Camera(frustum, KyRect{-1.0f, 3.0f, 2.0f, -5.0f});
    // The fractions lie well outside 0 to 1. The check is on the far edges, since Direct3D 9
    // refuses a viewport that reaches beyond the render target.
    renderer->GetD3DDevice()->GetViewport(&viewport);
    EXPECT_LE(viewport.X + viewport.Width, 64u);
    EXPECT_LE(viewport.Y + viewport.Height, 64u);
    // The lower right quarter: top 0.5 becomes row 32 and bottom 0 becomes row 64.
    const KyRect scissor{0.5f, 1.0f, 0.5f, 0.0f};
    renderer->SetScissorRect(&scissor);
    RECT rect;
    renderer->GetD3DDevice()->GetScissorRect(&rect);
    EXPECT_EQ(rect.left, 32);
    EXPECT_EQ(rect.top, 32);
    EXPECT_EQ(rect.right, 64);
    EXPECT_EQ(rect.bottom, 64);
    // Setting the rectangle also switches the scissor test on; without that state the device would
    // ignore the rectangle.
    EXPECT_EQ(renderer->GetRenderState()->GetRenderState(D3DRS_SCISSORTESTENABLE), 1u);
    Unbind();
}

TEST_F(ServicesTest, ScreenSpaceMapsUnitCoordinatesToPixelCentres) {
    Bind();
    renderer->SetScreenSpaceCameraData(nullptr);
    const D3DMATRIX& view = renderer->GetViewMatrix();
    EXPECT_EQ(view.m[1][1], -1.0f);
    EXPECT_EQ(view.m[3][0], -0.5f);
    EXPECT_EQ(view.m[3][1], 0.5f);
    const D3DMATRIX& p = renderer->GetProjectionMatrix();
    EXPECT_EQ(p.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(p.m[3][0], -1.0f / 64.0f);
    EXPECT_FLOAT_EQ(p.m[3][1], 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(p.m[2][2], 1.0f / 9999.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -1.0f / 9999.0f);
    EXPECT_EQ(renderer->GetDepthRange(), 9999.0f);
    KyPoint3 location, direction, up, right;
    KyFrustum frustum;
    KyRect port;
    renderer->GetCameraData(location, direction, up, right, frustum, port);
    EXPECT_TRUE(frustum.m_bOrtho);
    // The same half pixel in unit coordinates: 0.5/64 = 1/128. It moves the frustum right and
    // down, which gives the projection its -1/64 and +1/64.
    EXPECT_FLOAT_EQ(frustum.m_fLeft, 1.0f / 128.0f - 0.5f);
    EXPECT_FLOAT_EQ(frustum.m_fBottom, -0.5f - 1.0f / 128.0f);
    EXPECT_EQ(frustum.m_fFar, 10000.0f);
    Unbind();
}

// The engine's rotation works on column vectors and a Direct3D matrix on rows, so the rotation has
// to be transposed: the image of the x axis is column 0 of R but row 0 of m. That is why m[0][1]
// is compared with R.m[1][0].
TEST_F(ServicesTest, AModelTransformIsRowsOfTheScaledRotation) {
    ASSERT_NE(Make(), nullptr);
    KyTransform transform;
    transform.rotate.MakeZRotation(static_cast<float>(M_PI / 2));
    transform.scale = 2.0f;
    transform.translate = KyPoint3{5, 6, 7};
    const D3DMATRIX m = KyDX9Renderer::MatrixFromTransform(transform);
    // A point (1, 0, 0) as a row lands where the transform puts it:
    // scale x (rotation x point) + translation.
    const KyMatrix3& R = transform.rotate;
    EXPECT_NEAR(m.m[0][0] + m.m[3][0], 2.0f * R.m[0][0] + 5.0f, 1e-5f);
    EXPECT_NEAR(m.m[0][1] + m.m[3][1], 2.0f * R.m[1][0] + 6.0f, 1e-5f);
    // The absolute value leaves the sense of the rotation open; 2 is the scale times the sine of a
    // quarter turn.
    EXPECT_NEAR(std::fabs(m.m[0][1]), 2.0f, 1e-5f) << "a quarter turn about z";
    EXPECT_EQ(m.m[3][3], 1.0f);
    renderer->SetModelTransform(transform, true);
    D3DMATRIX world;
    renderer->GetD3DDevice()->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(world.m[3][2], 7.0f);
    // The scale of 2 would also lengthen the normals and so change fixed-function lighting, unless
    // the device brings them back to unit length.
    EXPECT_EQ(renderer->GetRenderState()->GetRenderState(D3DRS_NORMALIZENORMALS), 1u);
}

// Engine format names list the channels in the opposite order to Direct3D's, so B8G8R8X8 here is
// D3DFMT_X8R8G8B8. An unknown layout yields a null pointer, which callers have to check before
// reading the format.
TEST_F(ServicesTest, TheClosestPixelFormatFollowsTheLayoutAndAlphaOrder) {
    ASSERT_NE(Make(), nullptr);
    KyTexture::FormatRequest trueColour{KyTexture::LAYOUT_COLOR_32, KyTexture::ALPHA_NONE, KyTexture::MIPMAP_AUTO};
    EXPECT_EQ(*renderer->FindClosestPixelFormat(trueColour), KyPixelFormat::FMT_B8G8R8X8);
    KyTexture::FormatRequest smooth{KyTexture::LAYOUT_COLOR_16, KyTexture::ALPHA_FULL, KyTexture::MIPMAP_AUTO};
    EXPECT_EQ(*renderer->FindClosestPixelFormat(smooth), KyPixelFormat::FMT_B4G4R4A4);
    KyTexture::FormatRequest compressed{KyTexture::LAYOUT_COMPRESSED, KyTexture::ALPHA_ONE_BIT, 0};
    EXPECT_EQ(*renderer->FindClosestPixelFormat(compressed), KyPixelFormat::FMT_DXT1);
    KyTexture::FormatRequest unknown{99, 0, 0};
    EXPECT_EQ(renderer->FindClosestPixelFormat(unknown), nullptr);
    // Without X8R8G8B8 textures true colour takes A8R8G8B8.
    renderer = nullptr;
    // Changed after the first renderer is let go and before the second is made, so the new one
    // finds the shorter list. The same request then falls back to the format with alpha.
    adapter.formats[{0, D3DRTYPE_TEXTURE}].erase(D3DFMT_X8R8G8B8);
    ASSERT_NE(Make(), nullptr);
    EXPECT_EQ(*renderer->FindClosestPixelFormat(trueColour), KyPixelFormat::FMT_B8G8R8A8);
}

TEST_F(ServicesTest, TheClosestDepthFormatIsCachedAsAnEngineFormat) {
    ASSERT_NE(Make(), nullptr);
    const KyPixelFormat* colour = renderer->GetDefaultBackBuffer()->GetPixelFormat();
    const KyPixelFormat* depth = renderer->FindDefaultDepthStencilFormat(colour);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->m_kind, static_cast<uint32_t>(KyPixelFormat::KIND_DEPTH_STENCIL));
    EXPECT_EQ(depth->m_rendererHint, static_cast<int32_t>(D3DFMT_D24S8));
    // Compared by address: asking for 24 depth and 8 stencil bits gives back the very object found
    // by default, not an equal copy. Since it is shared, the test below alters a copy of it.
    EXPECT_EQ(renderer->FindClosestDepthStencilFormat(colour, 24, 8), depth);
    // A depth buffer for a colour buffer: an additional surface of its size.
    KyPointer<KyDepthStencilBuffer> buffer = renderer->CreateDepthStencilBuffer(renderer->GetDefaultBackBuffer());
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetWidth(), 64u);
    EXPECT_TRUE(renderer->IsDepthBufferCompatible(renderer->GetDefaultBackBuffer(), buffer));
    // A depth format the device lacks gets no renderer data.
    KyPixelFormat lacking = *depth;
    lacking.m_rendererHint = static_cast<int32_t>(D3DFMT_D24X4S4);
    // A missing depth format comes out as a null buffer, so a caller never gets a buffer without
    // its renderer data.
    EXPECT_EQ(KyDepthStencilBuffer::Create(8, 8, renderer, &lacking, Ky2DBuffer::kNoMultisampleSetting), nullptr);
    EXPECT_TRUE(reports.Has("KyDX9AdditionalDepthStencilBufferData::Create> FAILED"));
}

// Out of range values are moved to the nearest limit and not refused: anisotropy 0 becomes 1 and
// 500 becomes the device's maximum.
TEST_F(ServicesTest, SettingsTakeTheirNearestAllowedValues) {
    ASSERT_NE(Make(), nullptr);
    renderer->SetMaxAnisotropy(0);
    EXPECT_EQ(renderer->GetMaxAnisotropy(), 1u);
    renderer->SetMaxAnisotropy(500);
    EXPECT_EQ(renderer->GetMaxAnisotropy(), renderer->GetDeviceMaxAnisotropy());
    renderer->SetMaxFogValue(-3.0f);
    EXPECT_FLOAT_EQ(renderer->GetMaxFogValue(), 0.00001f);
    // NaN compares false with everything, so a limit written as a plain comparison can let it
    // through; it has to end at the lower limit like -3 does.
    renderer->SetMaxFogValue(std::nanf(""));
    EXPECT_FLOAT_EQ(renderer->GetMaxFogValue(), 0.00001f);
    renderer->SetMaxFogValue(0.5f);
    EXPECT_FLOAT_EQ(renderer->GetRenderState()->GetFogEndScale(), 1.0f);
    renderer->SetBackgroundColor(KyColorA{1.0f, 0.0f, 0.25f, 0.5f});
    // The colour is kept as a packed 32-bit word, so 0.5 x 255 = 127.5 is cut to 127 and reads
    // back as 127/255, about 0.498.
    EXPECT_EQ(renderer->GetBackgroundColorWord() >> 24, 127u);
    KyColorA colour;
    renderer->GetBackgroundColor(colour);
    EXPECT_FLOAT_EQ(colour.a, 127.0f / 255.0f);
    // A colour without alpha is stored as opaque. Red 2 is held to FF and green -1 to 00, which
    // gives FFFF0000.
    renderer->SetBackgroundColor(KyColor{2.0f, -1.0f, 0.0f});
    EXPECT_EQ(renderer->GetBackgroundColorWord(), 0xFFFF0000u) << "held to 0 .. 1";
    EXPECT_TRUE(renderer->SetMipmapSkipLevel(2));
    EXPECT_EQ(renderer->GetMipmapSkipLevel(), 2u);
    renderer->SetMipmapSkipLevel(0);
}

// With no macros of its own the renderer hands back the caller's pointer and builds nothing.
// Otherwise it builds a joined list, in which the caller's value wins over the renderer's for the
// same name: LIGHTS stays 4 although 8 was added.
TEST_F(ServicesTest, MacrosMergeOnlyWhenTheRendererHasAny) {
    ASSERT_NE(Make(), nullptr);
    const char* given[] = {"LIGHTS", "4", nullptr, nullptr};
    EXPECT_EQ(renderer->GetShaderMacros("hlsl", given), given);
    renderer->AddShaderMacro(KyFixedString("QUALITY"), KyFixedString("2"), KyFixedString(""));
    renderer->AddShaderMacro(KyFixedString("LIGHTS"), KyFixedString("8"), KyFixedString("hlsl"));
    const char* const* merged = renderer->GetShaderMacros("hlsl", given);
    ASSERT_NE(merged, given);
    std::map<std::string, std::string> pairs;
    // The list is name and value in turn and ends at a null name, hence the step of 2.
    for (const char* const* pair = merged; pair[0] != nullptr; pair += 2) pairs[pair[0]] = pair[1];
    EXPECT_EQ(pairs, (std::map<std::string, std::string>{{"LIGHTS", "4"}, {"QUALITY", "2"}}));
}

// Direct3D 9 has no quad primitive. The function reports through its result whether a type can be
// drawn, so type is to be read after a true answer. It is static and needs no renderer.
TEST_F(ServicesTest, PrimitiveTypesWithoutQuads) {
    D3DPRIMITIVETYPE type{};
    EXPECT_TRUE(KyDX9Renderer::GetD3DPrimitiveType(1, type));
    EXPECT_EQ(type, D3DPT_TRIANGLESTRIP);
    EXPECT_TRUE(KyDX9Renderer::GetD3DPrimitiveType(5, type));
    EXPECT_EQ(type, D3DPT_POINTLIST);
    EXPECT_FALSE(KyDX9Renderer::GetD3DPrimitiveType(4, type));
    EXPECT_FALSE(KyDX9Renderer::GetD3DPrimitiveType(6, type));
}

}  // namespace
