// The GL device headless: its pixels against the colours Direct3D 9 gives.
#include <gtest/gtest.h>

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

}  // namespace
