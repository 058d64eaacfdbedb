// The recording renderer's textures and buffers on the device layer: made on
// the simulating device and checked byte by byte, and made on the GL device
// and read back from it.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/DeviceTextureMaker.h"
#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/SimulatedDevice.h"
#include "tools/image/ImageWriters.h"

namespace {

using namespace gpu;
using F = KyPixelFormat;
using kytest::DeviceSurfaceData;
using kytest::DeviceTextureData;

// Every test starts with `Start`, which puts a device, a texture maker and a recording renderer
// together. From then on, creating a texture or target also makes its device counterpart, which
// the tests reach through the renderer data. Tests differ only in which Direct3D object they hand
// in, so the same checks serve the simulating and the GL device.
class DeviceTextures : public kytest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The default mipmapping flag and the image converter are static state shared by all tests
        // in the process. The flag is saved here and put back in `TearDown`, so a change made
        // during one test cannot reach the next.
        m_mipmap = KySourceTexture::GetDefaultMipmapping();
        m_converter = new KyDevImageConverter();
        KyImageConverter::SetImageConverter(m_converter);
    }
    void TearDown() override {
        // Users go before what they use: the renderer was given the maker as a raw pointer, the
        // maker the device as a raw pointer, and the device came from the Direct3D object.
        // Releasing them in another order would leave a raw pointer dangling during teardown.
        m_renderer = nullptr;
        m_maker.reset();
        m_device.Reset();
        m_d3d.Reset();
        KySourceTexture::SetDefaultMipmapping(m_mipmap);
        KyImageConverter::InstallDefault();
        m_converter = nullptr;
        // The path stays empty unless `Write` ran, so tests without files remove nothing.
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
        EngineTest::TearDown();
    }
    // A renderer over the device; false when the device cannot be had.
    void Start(IDirect3D9* d3d) {
        m_d3d = Ref<IDirect3D9>::Adopt(d3d);
        // A failed ASSERT returns from this helper only, and the calling test goes on. A caller
        // that depends on the device therefore checks `m_device` itself afterwards, as the GL test
        // does.
        ASSERT_TRUE(m_d3d);
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = parameters.BackBufferHeight = 16;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                      m_device.Out()),
                  D3D_OK);
        // Both links made here are raw pointers: the maker does not extend the device's life
        // through `m_device.Get()`, nor the renderer the maker's through `m_maker.get()`. The
        // fixture's members keep them alive until `TearDown`.
        m_maker = std::make_unique<kytest::DeviceTextureMaker>(m_device.Get());
        m_renderer = new kytest::RecordingRenderer();
        m_renderer->SetTextureMaker(m_maker.get());
    }
    std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
        if (m_folder.empty()) {
            // The process id in the folder name keeps test processes that run at the same time out
            // of each other's files. The folder is made on the first write and reused for later
            // ones.
            m_folder = std::filesystem::temp_directory_path() / ("fv_device_textures_" + std::to_string(::getpid()));
            std::filesystem::create_directories(m_folder);
        }
        const std::string path = (m_folder / name).string();
        // EXPECT is used because an ASSERT cannot return from a function with a result. The path
        // is returned even after a failed write, so the test fails here first and again where the
        // file is loaded.
        EXPECT_TRUE(imagegen::WriteFile(path, bytes));
        return path;
    }
    static IDirect3DBaseTexture9* DeviceTexture(const KyTexture& texture) {
        // The cast gives null both for a texture without renderer data and for data of another
        // class, and the caller then gets null. The result is the base interface: callers cast it
        // to the 2D or cube type that fits the texture they created.
        auto* data = dynamic_cast<DeviceTextureData*>(texture.GetRendererData());
        return data != nullptr ? data->GetDeviceTexture() : nullptr;
    }
    static std::vector<uint8_t> Locked(IDirect3DTexture9* texture, UINT level, size_t bytes) {
        // Copies `bytes` bytes in one run from the start of the level without looking at the
        // pitch, so it suits levels whose rows are packed. A 4 by 2 level of 4-byte texels has
        // 16-byte rows and needs 32 bytes. A failed lock gives an empty vector, which no
        // comparison with expected texels accepts.
        D3DLOCKED_RECT locked;
        if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) return {};
        // The copy has to be finished before the unlock, because the locked pointer is only valid
        // until then.
        std::vector<uint8_t> out(static_cast<uint8_t*>(locked.pBits), static_cast<uint8_t*>(locked.pBits) + bytes);
        texture->UnlockRect(level);
        return out;
    }

    bool m_mipmap = false;
    KyPointer<KyDevImageConverter> m_converter;
    Ref<IDirect3D9> m_d3d;
    Ref<IDirect3DDevice9> m_device;
    std::unique_ptr<kytest::DeviceTextureMaker> m_maker;
    KyPointer<kytest::RecordingRenderer> m_renderer;
    std::filesystem::path m_folder;
};

TEST_F(DeviceTextures, SourceTexturesBecomeDeviceTexturesOfTheirTexels) {
    Start(OpenSimulatedDirect3D({TypicalSimulatedAdapter()}));
    // RGBA texels reach the device as BGRA, with the chain when asked.
    KyPointer<KyPixelData> rgba = KyPixelData::Create(4, 2, F::FMT_R8G8B8A8, 1);
    // The values run from 0 to 31 * 7 = 217, so none wraps and all 32 bytes differ. Any swapped
    // channel or misplaced texel therefore shows up in the comparison below.
    for (uint32_t i = 0; i < 32; ++i) rgba->GetPixels()[i] = static_cast<uint8_t>(i * 7);
    KyTexture::FormatRequest request;
    request.m_eMipMapped = KyTexture::MIPMAP_ON;
    KyPointer<KySourceTexture> texture = KySourceTexture::Create(rgba, request, false);
    ASSERT_TRUE(texture);
    auto* device = static_cast<IDirect3DTexture9*>(DeviceTexture(*texture));
    ASSERT_NE(device, nullptr);
    // A full chain for 4 by 2 has the levels 4x2, 2x1 and 1x1.
    EXPECT_EQ(device->GetLevelCount(), 3u);
    const std::vector<uint8_t> level0 = Locked(device, 0, 32);
    // The size is asserted before the loop indexes the vector, since a failed lock would have left
    // it empty.
    ASSERT_EQ(level0.size(), 32u);
    // Red and blue change places while green and alpha stay. Texel 0 goes in as 0, 7, 14, 21 and
    // must come out as 14, 7, 0, 21.
    for (uint32_t texel = 0; texel < 8; ++texel) {
        SCOPED_TRACE(texel);
        const uint8_t* in = rgba->GetPixels() + texel * 4;
        EXPECT_EQ(level0[texel * 4 + 0], in[2]);
        EXPECT_EQ(level0[texel * 4 + 1], in[1]);
        EXPECT_EQ(level0[texel * 4 + 2], in[0]);
        EXPECT_EQ(level0[texel * 4 + 3], in[3]);
    }
    // The renderer data reports the order the device holds, not the RGBA order of the source
    // pixels.
    EXPECT_EQ(texture->GetRendererData()->GetPixelFormat(), F::FMT_B8G8R8A8);

    // DXT blocks go up as they are; a DDS cube becomes a cube texture.
    const std::vector<uint8_t> gradient = imagegen::MakeGradient(8, 8);
    const std::string dxt = Write("blocks.dds", imagegen::WriteDds(gradient, 8, 8, imagegen::DdsLayout::Dxt1, 1, false));
    KyPointer<KySourceTexture> blocks = KySourceTexture::Create(KyFixedString(dxt.c_str()), {});
    ASSERT_TRUE(blocks);
    EXPECT_TRUE(m_renderer->errorKinds.empty());
    const std::vector<uint8_t> expected = imagegen::CompressDxt(gradient, 8, 8, 1);
    // An 8 by 8 DXT1 image is four blocks of 8 bytes, 32 in all. Comparing the compressed bytes
    // rather than decoded colours shows that the blocks were not unpacked or compressed again on
    // the way.
    EXPECT_EQ(Locked(static_cast<IDirect3DTexture9*>(DeviceTexture(*blocks)), 0, expected.size()), expected);

    const std::string cubeFile =
        Write("cube.dds", imagegen::WriteDds(imagegen::MakeGradient(8, 8), 8, 8, imagegen::DdsLayout::A8R8G8B8, 1, true));
    KyPointer<KySourceCubeMap> cube = KySourceCubeMap::Create(KyFixedString(cubeFile.c_str()), {});
    ASSERT_TRUE(cube);
    EXPECT_TRUE(m_renderer->errorKinds.empty());
    auto* deviceCube = static_cast<IDirect3DCubeTexture9*>(DeviceTexture(*cube));
    ASSERT_NE(deviceCube, nullptr);
    D3DSURFACE_DESC description;
    ASSERT_EQ(deviceCube->GetLevelDesc(0, &description), D3D_OK);
    EXPECT_EQ(description.Width, 8u);
    EXPECT_EQ(description.Format, D3DFMT_A8R8G8B8);
}

TEST_F(DeviceTextures, TargetsAndDepthBuffersAreDeviceSurfaces) {
    Start(OpenSimulatedDirect3D({TypicalSimulatedAdapter()}));
    // Width and height differ on purpose, so that swapping them anywhere would show in the size
    // checks of the depth buffer further down.
    KyPointer<KyRenderedTexture> target = KyRenderedTexture::Create(16, 8, m_renderer);
    ASSERT_TRUE(target);
    auto* surface = static_cast<DeviceSurfaceData*>(target->GetBuffer()->GetRendererData());
    ASSERT_NE(surface, nullptr);
    Ref<IDirect3DSurface9> level0;
    ASSERT_EQ(static_cast<IDirect3DTexture9*>(DeviceTexture(*target))->GetSurfaceLevel(0, level0.Out()), D3D_OK);
    // The same surface pointer is expected, not just equal contents: the target's buffer is level
    // 0 of its texture, so drawing into one is drawing into the other without a copy.
    EXPECT_EQ(level0.Get(), surface->GetSurface());
    // What is cleared into the buffer is what the texture holds.
    ASSERT_EQ(m_device->ColorFill(surface->GetSurface(), nullptr, 0xFF204060), D3D_OK);
    Ref<IDirect3DSurface9> copy;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(16, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out()), D3D_OK);
    // A render target in Direct3D 9 is not normally lockable, so its texels are fetched into a
    // system memory surface. That surface must have the target's size and format or the call
    // fails.
    ASSERT_EQ(m_device->GetRenderTargetData(surface->GetSurface(), copy.Get()), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t texel = 0;
    // Reads the last texel, row 7 and column 15, which a fill that covered only part of the
    // surface would miss. The row offset uses the pitch because rows may be padded; with packed
    // rows of 64 bytes it is 64 * 7 + 60 = 508.
    std::memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + locked.Pitch * 7 + 15 * 4, 4);
    copy->UnlockRect();
    EXPECT_EQ(texel, 0xFF204060u);

    KyPointer<KyDepthStencilBuffer> depth = m_renderer->CreateDepthStencilBuffer(target->GetBuffer());
    ASSERT_TRUE(depth);
    auto* depthSurface = static_cast<DeviceSurfaceData*>(depth->GetRendererData());
    D3DSURFACE_DESC description;
    ASSERT_EQ(depthSurface->GetSurface()->GetDesc(&description), D3D_OK);
    // The depth buffer is asked for with nothing but the colour buffer, so its 16 by 8 size has to
    // come from there.
    EXPECT_EQ(description.Format, D3DFMT_D24S8);
    EXPECT_EQ(description.Width, 16u);
    EXPECT_EQ(description.Height, 8u);

    KyPointer<KyRenderedCubeMap> cube = KyRenderedCubeMap::Create(8, m_renderer);
    ASSERT_TRUE(cube);
    // The loop index doubles as the Direct3D face number, which runs from 0 to 5, so this also
    // pins the order of the face buffers to the device's order.
    for (uint32_t f = 0; f < KyRenderedCubeMap::kFaces; ++f) {
        Ref<IDirect3DSurface9> face;
        ASSERT_EQ(static_cast<IDirect3DCubeTexture9*>(DeviceTexture(*cube))
                      ->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(f), 0, face.Out()),
                  D3D_OK);
        EXPECT_EQ(face.Get(), static_cast<DeviceSurfaceData*>(cube->GetFaceBuffer(f)->GetRendererData())->GetSurface());
    }
}

TEST_F(DeviceTextures, OnTheGLDeviceATargetReadsBackWhatWasClearedIntoIt) {
    DeviceChoice choice;
    choice.kind = DeviceKind::GL;
    std::string error;
    Start(OpenDirect3D(choice, &error));
    // Stops the test when `Start` returned early, and prints the reason the device factory gave.
    ASSERT_TRUE(m_device) << error;
    KyPointer<KyRenderedTexture> target = KyRenderedTexture::Create(8, 8, m_renderer);
    ASSERT_TRUE(target);
    IDirect3DSurface9* surface = static_cast<DeviceSurfaceData*>(target->GetBuffer()->GetRendererData())->GetSurface();
    // `Clear` works on the bound render target, so the surface has to be bound first. With no
    // rectangles given the whole target is cleared, and with only the target flag set the depth
    // and stencil arguments have no effect.
    ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0), D3D_OK);
    Ref<IDirect3DSurface9> copy;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out()), D3D_OK);
    ASSERT_EQ(m_device->GetRenderTargetData(surface, copy.Get()), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t texel = 0;
    std::memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + locked.Pitch * 4 + 4 * 4, 4);
    copy->UnlockRect();
    EXPECT_EQ(texel, 0xFF336699u);

    // A source texture's texels are on the GL device's texture.
    KyPointer<KyPixelData> rgba = KyPixelData::Create(2, 2, F::FMT_R8G8B8A8, 1);
    // Pure red, green and blue show where each channel lands. The fourth texel has four different
    // bytes, so 10, 20, 30, 40 must come back as 30, 20, 10, 40, which also proves that alpha
    // keeps its place.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40};
    std::memcpy(rgba->GetPixels(), texels, 16);
    KyPointer<KySourceTexture> texture = KySourceTexture::Create(rgba, {}, false);
    ASSERT_TRUE(texture);
    const std::vector<uint8_t> uploaded = Locked(static_cast<IDirect3DTexture9*>(DeviceTexture(*texture)), 0, 16);
    const std::vector<uint8_t> bgra = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 30, 20, 10, 40};
    EXPECT_EQ(uploaded, bgra);
}

}  // namespace
