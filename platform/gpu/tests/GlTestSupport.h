// A headless GL device of 64 x 64 for the GL tests, and reading its pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gpu/DeviceFactory.h"

namespace gpu::testing_support {

class GlDeviceTest : public ::testing::Test {
protected:
    static constexpr UINT kSize = 64;

    void SetUp() override { ASSERT_TRUE(OpenGlDevice(true, d3d_, device_)); }

    // A GL device of kSize x kSize on a Direct3D object of its own, and so a
    // context of its own; `depth` gives it the fixture's depth buffer.
    static ::testing::AssertionResult OpenGlDevice(bool depth, Ref<IDirect3D9>& direct3d,
                                                   Ref<IDirect3DDevice9>& device) {
        DeviceChoice choice;
        choice.kind = DeviceKind::GL;
        std::string error;
        direct3d = Ref<IDirect3D9>::Adopt(OpenDirect3D(choice, &error));
        if (!direct3d) return ::testing::AssertionFailure() << error;
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = kSize;
        parameters.BackBufferHeight = kSize;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        if (depth) {
            parameters.EnableAutoDepthStencil = TRUE;
            parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        }
        parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        const HRESULT made = direct3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                    &parameters, device.Out());
        if (made != D3D_OK) return ::testing::AssertionFailure() << "CreateDevice answered " << made;
        return ::testing::AssertionSuccess();
    }

    // The texel at (x, y) of a lockable A8R8G8B8 or X8R8G8B8 surface.
    static uint32_t Pixel(IDirect3DSurface9* surface, int x, int y) {
        D3DLOCKED_RECT locked;
        EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t texel = 0;
        if (locked.pBits) {
            std::memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            surface->UnlockRect();
        }
        return texel;
    }
    uint32_t BackPixel(int x, int y) {
        Ref<IDirect3DSurface9> back;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out()), D3D_OK);
        return Pixel(back.Get(), x, y);
    }

    Ref<IDirect3D9> d3d_;
    Ref<IDirect3DDevice9> device_;
};

// Channels of two colours differ by at most `tolerance`.
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = (actual >> shift) & 255, e = (expected >> shift) & 255;
        if (std::abs(a - e) > tolerance) {
            char text[96];
            std::snprintf(text, sizeof text, "0x%08X is not 0x%08X within %d", actual, expected, tolerance);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace gpu::testing_support
