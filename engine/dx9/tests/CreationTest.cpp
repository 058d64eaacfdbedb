// Creating the renderer on the simulating device: the fall-back sequence,
// device kinds, presentation parameters from the settings, the formats it
// chooses, the caps it refuses, settings out of range, and the library's
// shutdown.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/dx9/defaults/KyDX9Defaults.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/device/KyDX9Formats.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/tests/KyDX9TestSupport.h"
#include "engine/dx9/textures/KyDX9TextureManager.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/materials/KyStandardMaterial.h"
#include "engine/mesh/data/KyDataStream.h"

namespace {

using namespace gpu;
using dx9test::DX9Test;

// What one CreateDevice call asked for, copied out of its arguments so that a test can still read
// it after the call has returned and the parameter structure is gone.
struct Attempt {
    D3DDEVTYPE type;
    DWORD behaviour;
    UINT width, height;
    bool windowed;
};

class CreationTest : public DX9Test {
protected:
    // Records every CreateDevice; refuses those `refuse` names.
    void Refuse(std::function<bool(const Attempt&)> refuse) {
        // The hook stands in the adapter's createCheck, so it sees each device request that the
        // renderer's creation makes. An attempt is recorded before it is judged, so refused ones
        // are in the list too, in call order. The predicate is copied into the closure, but the
        // fixture is held by pointer and has to outlive the adapter's use of the hook.
        adapter.createCheck = [this, refuse](D3DDEVTYPE type, DWORD behaviour, const D3DPRESENT_PARAMETERS& p) {
            const Attempt attempt{type, behaviour, p.BackBufferWidth, p.BackBufferHeight, p.Windowed != 0};
            attempts.push_back(attempt);
            return refuse(attempt) ? D3DERR_NOTAVAILABLE : D3D_OK;
        };
    }
    // Starts from the windowed settings and adds one flag with an OR, so the other flags Windowed
    // sets stay as they are and the two kinds of request differ in nothing else.
    static KyDX9CreationParameters Fullscreen(uint32_t width, uint32_t height) {
        KyDX9CreationParameters settings = Windowed(width, height);
        settings.m_uiFlags |= KyDX9Renderer::kFlagFullscreen;
        return settings;
    }
    // Filled only once Refuse has installed the hook; a test that skips Refuse finds it empty.
    std::vector<Attempt> attempts;
};

// Only width 1920 is refused, so the sequence stops at its first fall-back: 1920x1080 fails,
// 1280x720 succeeds, and 800x600 must not be mentioned at all. The mode stays fullscreen, because
// the size is given up before the mode is.
TEST_F(CreationTest, AFullscreenSizeThatFailsFallsBackTo1280x720) {
    Refuse([](const Attempt& a) { return a.width == 1920; });
    ASSERT_NE(Make(Fullscreen(1920, 1080)), nullptr);
    EXPECT_TRUE(reports.Has("KyDX9Renderer:Create - trying 1280x720"));
    EXPECT_FALSE(reports.Has("trying 800x600"));
    EXPECT_TRUE(reports.Has("KyDX9Renderer::Create() SUCCESS"));
    EXPECT_EQ(renderer->GetPresentParameters().BackBufferWidth, 1280u);
    EXPECT_EQ(renderer->GetPresentParameters().BackBufferHeight, 720u);
    EXPECT_EQ(renderer->GetPresentParameters().Windowed, FALSE);
    // The back buffer object has to report the size of the attempt that succeeded, not the 1920 of
    // the settings.
    EXPECT_EQ(renderer->GetDefaultBackBuffer()->GetWidth(), 1280u);
}

TEST_F(CreationTest, WindowedRequestsNeverTryTheWindowedFallBacks) {
    // Refusing everything drives the sequence to its very end, so a windowed step, if there were
    // one, would show in the reports.
    Refuse([](const Attempt&) { return true; });
    EXPECT_EQ(Make(Windowed(1920, 1080)), nullptr);
    EXPECT_TRUE(reports.Has("trying 1280x720"));
    EXPECT_TRUE(reports.Has("trying 800x600"));
    // The texts of the windowed fall-backs carry this word, as in "trying 800x600 windowed", so
    // its absence shows that a request already windowed does not go through the same sizes twice.
    EXPECT_FALSE(reports.Has("windowed"));
    EXPECT_TRUE(reports.Has("KyDX9Renderer::Create() FAILED"));
    // A failed creation must not leave a half-made renderer behind as the current one.
    EXPECT_EQ(KyRenderer::GetRenderer(), nullptr);
}

TEST_F(CreationTest, FullscreenRequestsEndWithTheWindowedFallBacks) {
    // Accepts only a windowed device 800 wide. The requested fullscreen size, a fullscreen 800x600
    // and a windowed 1280x720 are all turned down, so creation can succeed only on the smallest
    // windowed fall-back.
    Refuse([](const Attempt& a) { return !(a.windowed && a.width == 800); });
    ASSERT_NE(Make(Fullscreen(1920, 1080)), nullptr);
    EXPECT_TRUE(reports.Has("KyDX9Renderer:Create - trying 1280x720 windowed"));
    EXPECT_TRUE(reports.Has("KyDX9Renderer:Create - trying 800x600 windowed"));
    EXPECT_EQ(renderer->GetPresentParameters().Windowed, TRUE);
    EXPECT_EQ(renderer->GetPresentParameters().BackBufferWidth, 800u);
}

// With every attempt refused, the first two entries show the step down: kind 2 asks for mixed
// vertex processing, the next lower kind for software. After that the creation has to give up.
TEST_F(CreationTest, KindTwoFallsToKindThreeAndFailsWithoutTheReferenceDevice) {
    Refuse([](const Attempt&) { return true; });
    KyDX9CreationParameters settings = Windowed(64, 64);
    settings.m_uiDeviceKind = 2;
    EXPECT_EQ(Make(settings), nullptr);
    // An ASSERT, because the next lines index the first two entries and would read past the end of
    // a shorter list.
    ASSERT_GE(attempts.size(), 2u);
    // The mask 0xF0 keeps the vertex processing bits and the pure device bit, and drops the low
    // creation flags such as multithreading, which do not matter to this comparison.
    EXPECT_EQ(attempts[0].behaviour & 0xF0, D3DCREATE_MIXED_VERTEXPROCESSING);
    EXPECT_EQ(attempts[1].behaviour & 0xF0, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    // No attempt may ask for the reference device, even when the hardware refuses every kind.
    for (const Attempt& attempt : attempts) EXPECT_EQ(attempt.type, D3DDEVTYPE_HAL);
    EXPECT_TRUE(reports.Has("Could not create device of desired type - trying next-lower device type"));
    EXPECT_TRUE(reports.Has("Could not create hardware device of any type - FAILING"));
    EXPECT_STREQ(KyDX9Direct3D::GetLastFailure(), "Creation failed: Could not create hardware device");
}

TEST_F(CreationTest, SettingsBecomePresentationParameters) {
    // The key is a format with a sample type, the value the number of quality levels. Two levels
    // allow the qualities 0 and 1. The type is offered for the back buffer format and for the
    // depth format, since both surfaces are used together and need the same sampling.
    adapter.multiSample[{D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES}] = 2;
    adapter.multiSample[{D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES}] = 2;
    // One request and the presentation parameters it must turn into. Back buffer counts are held
    // to 1 through 3, so 5 and 9 give 3 and 0 gives 1. In a code such as 0x30005 the upper part
    // picks four samples and the low part asks for quality 5, which is held to 1, the highest of
    // the two levels. Types that are not offered and codes without meaning fall to no
    // multisampling instead of failing.
    struct Row {
        const char* name;
        uint32_t backBuffers, multisample;
        UINT wantBackBuffers;
        D3DMULTISAMPLE_TYPE wantType;
        DWORD wantQuality, wantFlags;
    } rows[] = {
        {"five back buffers", 5, 0, 3, D3DMULTISAMPLE_NONE, 0, 0},
        {"nine back buffers", 9, 0, 3, D3DMULTISAMPLE_NONE, 0, 0},
        {"no back buffers", 0, 0, 1, D3DMULTISAMPLE_NONE, 0, 0},
        {"code 1: lockable", 1, 1, 1, D3DMULTISAMPLE_NONE, 0, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER},
        {"0x30000: four samples", 1, 0x30000, 1, D3DMULTISAMPLE_4_SAMPLES, 0, 0},
        {"quality past the levels", 1, 0x30005, 1, D3DMULTISAMPLE_4_SAMPLES, 1, 0},
        {"unsupported type: none", 1, 0x10000, 1, D3DMULTISAMPLE_NONE, 0, 0},
        {"a code of no meaning: none", 1, 0x40000000, 1, D3DMULTISAMPLE_NONE, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyDX9CreationParameters settings = Windowed(64, 64);
        settings.m_uiBackBufferCount = row.backBuffers;
        settings.m_uiMultisample = row.multisample;
        // Lets the previous row's renderer go before the next one is made, so that each row starts
        // without a current renderer.
        renderer = nullptr;
        ASSERT_NE(Make(settings), nullptr);
        const D3DPRESENT_PARAMETERS& p = renderer->GetPresentParameters();
        EXPECT_EQ(p.BackBufferCount, row.wantBackBuffers);
        EXPECT_EQ(p.MultiSampleType, row.wantType);
        EXPECT_EQ(p.MultiSampleQuality, row.wantQuality);
        EXPECT_EQ(p.Flags, row.wantFlags);
        // Direct3D 9 permits multisampling only with the discard swap effect; any other would make
        // device creation fail on a real adapter.
        if (row.wantType != D3DMULTISAMPLE_NONE) {
            EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
        }
    }
}

TEST_F(CreationTest, AFullscreenRefreshRateTakesTheModesClosest) {
    // Adds a mode at 75 Hz. The request below is for 72, which is 3 away from it, and the chosen
    // rate must be one the adapter lists, because a fullscreen device accepts no other.
    adapter.modes.push_back(D3DDISPLAYMODE{1024, 768, 75, D3DFMT_X8R8G8B8});
    KyDX9CreationParameters settings = Fullscreen(1024, 768);
    settings.m_uiRefreshRate = 72;
    ASSERT_NE(Make(settings), nullptr);
    EXPECT_EQ(renderer->GetPresentParameters().FullScreen_RefreshRateInHz, 75u);
    EXPECT_TRUE(reports.Has("Could not match requested fullscreen refresh rate - using closest"));
    renderer = nullptr;
    // A rate of 0 asks for the default. It has to pass through as 0, without a search for a close
    // mode and without the warning.
    settings.m_uiRefreshRate = 0;
    // The first creation's warning is still in the list and would make the last check fail.
    reports.lines.clear();
    ASSERT_NE(Make(settings), nullptr);
    EXPECT_EQ(renderer->GetPresentParameters().FullScreen_RefreshRateInHz, 0u);
    EXPECT_FALSE(reports.Has("using closest"));
}

TEST_F(CreationTest, TheDepthFormatIsTheClosestUsableOne) {
    // The names give depth bits and stencil bits. A 32/0 request without D32 settles on D24X8
    // rather than D24S8: both have 24 depth bits, but only the first has the 0 stencil bits asked
    // for. Where the bits are equal, as for the two 16-bit formats, the plain one wins over the
    // lockable one, though the lockable one is listed first.
    struct Row {
        const char* name;
        uint32_t flags;
        std::vector<D3DFORMAT> depthFormats;
        D3DFORMAT want;
    } rows[] = {
        {"24/8 with stencil", KyDX9Renderer::kFlagStencil, {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32}, D3DFMT_D24S8},
        {"32/0: D32", 0, {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32}, D3DFMT_D32},
        {"32/0 without D32: D24X8", 0, {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8}, D3DFMT_D24X8},
        {"16/0: D16 over D16_LOCKABLE", KyDX9Renderer::kFlag16BitFrameBuffer, {D3DFMT_D16_LOCKABLE, D3DFMT_D16}, D3DFMT_D16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh adapter, so nothing an earlier row changed carries over;
        // the next line then replaces the whole set of depth formats.
        adapter = TypicalSimulatedAdapter();
        adapter.formats[{D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE}] = {row.depthFormats.begin(), row.depthFormats.end()};
        KyDX9CreationParameters settings = Windowed(64, 64);
        // Assigned rather than added, so the row's flags are the only ones in force.
        settings.m_uiFlags = row.flags;
        renderer = nullptr;
        ASSERT_NE(Make(settings), nullptr);
        EXPECT_EQ(renderer->GetPresentParameters().AutoDepthStencilFormat, row.want);
    }
}

TEST_F(CreationTest, CapsTooSmallForTwoTexturesFailWithTheirText) {
    // The only cap that differs from the typical adapter, so the failure can come from nothing
    // else. The report names the failing step, while the last failure holds a shorter text with
    // its own prefix.
    adapter.caps.MaxSimultaneousTextures = 1;
    EXPECT_EQ(Make(), nullptr);
    EXPECT_TRUE(reports.Has("KyDX9Renderer::Initialize> Device does not support single-pass multi-texture - FAILING"));
    EXPECT_TRUE(reports.Has("InitializeRendererFromDevice() - FAILED"));
    EXPECT_STREQ(KyDX9Direct3D::GetLastFailure(), "Creation failed: Device does not support single-pass multi-texture");
}

// Three settings are spoiled one at a time, each on a fresh copy of the windowed defaults. The
// reports pile up over the three attempts, but the last failure is overwritten, so the final check
// also shows that the first text did not stick.
TEST_F(CreationTest, SettingsOutOfRangeFailOrAreHeld) {
    KyDX9CreationParameters kind = Windowed(64, 64);
    kind.m_uiDeviceKind = 7;
    EXPECT_EQ(Make(kind), nullptr);
    EXPECT_TRUE(reports.Has("KyDX9Renderer::Initialize> Invalid device ID specified - FAILING"));
    EXPECT_STREQ(KyDX9Direct3D::GetLastFailure(), "Creation failed: Invalid 3D device type");

    KyDX9CreationParameters format = Windowed(64, 64);
    format.m_uiFrameBufferFormat = 40;
    EXPECT_EQ(Make(format), nullptr);
    EXPECT_TRUE(reports.Has("No matching framebuffer format available format 40"));

    KyDX9CreationParameters adapterPastTheList = Windowed(64, 64);
    adapterPastTheList.m_uiAdapter = 3;
    EXPECT_EQ(Make(adapterPastTheList), nullptr);
    EXPECT_STREQ(KyDX9Direct3D::GetLastFailure(), "Creation failed: Invalid Adapter");
}

TEST_F(CreationTest, ARendererKnowsItsDeviceAndDefaults) {
    KyDX9CreationParameters settings = Windowed(64, 48);
    settings.m_uiDeviceKind = 0;
    ASSERT_NE(Make(settings), nullptr);
    // Kind 0 is the pure hardware device with hardware vertex processing, and the driver text is
    // the adapter's name followed by that kind.
    EXPECT_STREQ(renderer->GetDriverInfo(), "Simulated shader model 3 adapter (HAL-PURE HWVP)");
    EXPECT_EQ(KyRenderer::GetRenderer(), renderer.Get());
    EXPECT_EQ(renderer->GetRendererID(), 2u);
    // Packed as alpha, red, green, blue: opaque, with 0x80 in each colour.
    EXPECT_EQ(renderer->GetBackgroundColorWord(), 0xFF808080u);
    EXPECT_EQ(renderer->GetDepthClear(), 1.0f);
    EXPECT_EQ(renderer->GetSamplerCount(), 16u);
    EXPECT_NE(renderer->GetRenderState(), nullptr);
    Ky2DBuffer* back = renderer->GetDefaultBackBuffer();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetWidth(), 64u);
    EXPECT_EQ(back->GetHeight(), 48u);
    EXPECT_NE(renderer->GetDefaultDepthStencilBuffer(), nullptr);
    EXPECT_EQ(renderer->GetAdapterFormat(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(renderer->GetDefaultTextureSlot(KyDX9Renderer::kTableTexture), 1) << "R5G6B5 first";
    EXPECT_NE(KyDataStream::GetFactory(), nullptr);
    EXPECT_TRUE(reports.Has("KyDX9Renderer::Create> Using D3DFMT_X8R8G8B8 backbuffer format"));
    // The adapter list outlives the renderer.
    renderer = nullptr;
    // The stream factory comes and goes with the renderer. If it stayed registered, streams made
    // afterwards would be built for a device that is gone.
    EXPECT_EQ(KyDataStream::GetFactory(), nullptr);
    EXPECT_NE(KyDX9Direct3D::GetAdapterList(), nullptr);
}

// The library's defaults, whose default textures fail the first attempts
// (after the attempt's device was made), and which record the shaders let
// go at destruction.
class RecordingDefaults : public KyDX9Defaults {
public:
    // Fails the first calls and counts down, then hands over to the library. With failures at 1,
    // the first attempt gets false and the second gets the real textures. The early return skips
    // the library's work entirely, so a failing attempt makes no default texture.
    bool CreateDefaultTextures(KyDX9Renderer& renderer) override {
        if (failures > 0) {
            --failures;
            return false;
        }
        return KyDX9Defaults::CreateDefaultTextures(renderer);
    }
    // Notes the event, then still does the library's release, so the shaders are really let go and
    // destruction runs its normal course.
    void ReleaseShader(KyShader* shader) override {
        events->push_back("release shader");
        KyDX9Defaults::ReleaseShader(shader);
    }
    int failures = 0;
    // Borrowed from the fixture and used without a null check, so it must be set before any
    // renderer is made.
    std::vector<std::string>* events = nullptr;
};

// Writes into the same list as the recording defaults. Only a shared list can show the order
// between calls made on two different objects.
class RecordingShaderSystem : public KyDX9ShaderSystem {
public:
    void UnbindShaderSystem(KyDX9Renderer& renderer) override {
        events->push_back("unbind");
        KyDX9ShaderSystem::UnbindShaderSystem(renderer);
    }
    std::vector<std::string>* events = nullptr;
};

// Puts both recorders in place of the library's defaults and shader system for the length of one
// test, and puts the former ones back afterwards, since the seams are static and other tests use
// them too.
class CreationSeamTest : public CreationTest {
protected:
    void SetUp() override {
        CreationTest::SetUp();
        defaults.events = &events;
        shaders.events = &events;
        former = KyDX9Seams::SetDefaults(&defaults);
        // This must be read before the next line replaces it, or the fixture would later restore
        // its own recorder.
        formerShaders = &KyDX9Seams::GetShaderSystem();
        KyDX9Seams::SetShaderSystem(&shaders);
    }
    void TearDown() override {
        // The renderer goes first, while the recorders are still installed, because its
        // destruction calls through both seams. Restoring them earlier would send those calls to
        // objects that took no part in the creation.
        DestroyRenderer();
        KyDX9Seams::SetDefaults(former);
        KyDX9Seams::SetShaderSystem(formerShaders);
        CreationTest::TearDown();
    }
    RecordingDefaults defaults;
    RecordingShaderSystem shaders;
    KyDX9DefaultsSeam* former = nullptr;
    KyDX9ShaderSystemSeam* formerShaders = nullptr;
    std::vector<std::string> events;
};

TEST_F(CreationSeamTest, AFailedAttemptLeavesNoTextureManagerOnItsDevice) {
    // The 64x48 attempt makes its device and then fails on the default textures, so the renderer
    // that results comes from the 1280x720 attempt and has a second device.
    defaults.failures = 1;
    ASSERT_NE(Make(Windowed(64, 48)), nullptr);
    EXPECT_TRUE(reports.Has("KyDX9Renderer:Create - trying 1280x720"));
    ASSERT_NE(renderer->GetTextureManager(), nullptr);
    // A texture manager left over from the first attempt would still be non-null, so only
    // comparing the devices can tell the two apart.
    EXPECT_EQ(renderer->GetTextureManager()->GetDevice(), renderer->GetD3DDevice())
        << "the manager of the attempt that failed kept that attempt's device";
}

TEST_F(CreationSeamTest, DestructionReleasesTheShadersBeforeUnbindingTheShaderSystem) {
    ASSERT_NE(Make(), nullptr);
    // Drops whatever the creation recorded; only the events of the destruction count from here on.
    events.clear();
    DestroyRenderer();
    ASSERT_FALSE(events.empty());
    const auto unbind = std::find(events.begin(), events.end(), "unbind");
    ASSERT_NE(unbind, events.end());
    // A search that finds nothing returns the end of its range, which here is unbind itself. So
    // this demands at least one release before the unbinding, and the next check demands none
    // after it. The list "release shader", "unbind" passes; the reverse order fails both.
    EXPECT_NE(std::find(events.begin(), unbind, "release shader"), unbind) << "shaders go first";
    EXPECT_EQ(std::find(unbind, events.end(), "release shader"), events.end())
        << "no shader is released after the shader system went";
}

TEST_F(CreationTest, DestructionLetsTheAdditionalDepthSurfacesGo) {
    ASSERT_NE(Make(), nullptr);
    // The test's own reference keeps the buffer, and the data read through it, past the renderer,
    // so the surface can be looked at after the destruction.
    KyPointer<KyDepthStencilBuffer> buffer =
        renderer->CreateDepthStencilBuffer(renderer->GetDefaultBackBuffer());
    ASSERT_TRUE(buffer);
    auto* data = dynamic_cast<KyDX92DBufferData*>(buffer->GetRendererData());
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->GetSurface(), nullptr);
    DestroyRenderer();
    // The renderer has to clear surfaces it made for buffers that others still hold, not just its
    // default ones.
    EXPECT_EQ(data->GetSurface(), nullptr) << "a surface of a device that is gone";
}

TEST_F(CreationTest, EveryFrameBufferCodeHasADeviceFormatTheEngineKnows) {
    // Codes count from 1 up to and including the last. Each is taken from code to device format,
    // to the engine's format and back. Ending at the same device format shows that no two of these
    // formats share one engine description.
    for (uint32_t code = 1; code <= KyDX9Formats::kFrameBufferCodeCount; ++code) {
        SCOPED_TRACE(code);
        const D3DFORMAT format = KyDX9Formats::FrameBufferFormat(code);
        const KyPixelFormat& engine = KyDX9Formats::FromDevice(format);
        EXPECT_NE(engine.m_kind, static_cast<uint32_t>(KyPixelFormat::KIND_UNKNOWN));
        EXPECT_EQ(KyDX9Formats::ToDevice(engine), format);
    }
    // A format with uneven channels: 3 + 3 + 2 bits make 8, and it must still count as RGB.
    const KyPixelFormat& eightBit = KyDX9Formats::FromDevice(D3DFMT_R3G3B2);
    EXPECT_EQ(eightBit.m_bitsPerPixel, 8u);
    EXPECT_EQ(eightBit.m_kind, static_cast<uint32_t>(KyPixelFormat::KIND_RGB));
}

TEST_F(CreationTest,
       ADeviceBelowTheShaderFactorysVersionsDrawsWithTheFixedFunctionDefaultMaterial) {
    // The shader versions an adapter reports, and whether the default material must then be the
    // fixed-function one. The two lower cases each reduce one version and leave the other at 3.0,
    // so either shortfall alone has to be enough.
    struct Case {
        const char* name;
        DWORD vertex, pixel;
        bool fixedFunction;
    };
    const Case cases[] = {
        {"shader model 3", D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), false},
        {"vertex 1.1", D3DVS_VERSION(1, 1), D3DPS_VERSION(3, 0), true},
        {"pixel 1.4", D3DVS_VERSION(3, 0), D3DPS_VERSION(1, 4), true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Caps are set before Make, since the default material is chosen for the device being
        // created.
        adapter.caps.VertexShaderVersion = row.vertex;
        adapter.caps.PixelShaderVersion = row.pixel;
        ASSERT_NE(Make(), nullptr);
        // This material exists in every case, so the test compares pointers to see which one the
        // renderer picked, not whether it was made.
        KyMaterial* fixedFunction = KyDX9Defaults::GetDefaultMaterial(*renderer);
        ASSERT_NE(fixedFunction, nullptr);
        if (row.fixedFunction) {
            EXPECT_EQ(renderer->GetDefaultMaterial(), fixedFunction);
        } else {
            EXPECT_NE(renderer->GetDefaultMaterial(), fixedFunction);
            EXPECT_NE(dynamic_cast<KyStandardMaterial*>(renderer->GetDefaultMaterial()), nullptr);
        }
        // The next row needs a new renderer, created under its own caps.
        DestroyRenderer();
    }
}

// A registered material that counts how often its shaders are dropped.
class CountingMaterial : public KyMaterial {
public:
    // Constructing the base with a name is what registers the material: the test finds it by that
    // name without any further call.
    explicit CountingMaterial(const char* name) : KyMaterial(KyFixedString(name)) {}
    bool IsShaderUpToDate(const KyShader*, const KyRenderObject*, const KyPropertyState*,
                          const KyDynamicEffectState*, uint32_t) const override {
        return false;
    }
    KyShader* GetShaderForObject(const KyRenderObject*, const KyPropertyState*,
                                 const KyDynamicEffectState*, uint32_t) override {
        return nullptr;
    }
    // Only counts. There are no shaders to drop, since GetShaderForObject returns null.
    void ReleaseShaders() override { ++unloads; }
    int unloads = 0;
};

TEST_F(CreationTest, DestructionPurgesEveryMaterialsShaders) {
    ASSERT_NE(Make(), nullptr);
    // The pointer held here keeps the material alive beyond the renderer, so its counter can be
    // read at the end. It must be exactly 1: purged, and not twice.
    KyPointer<CountingMaterial> material = new CountingMaterial("Counting");
    ASSERT_EQ(KyMaterial::GetMaterial(KyFixedString("Counting")), material.Get());
    DestroyRenderer();
    EXPECT_EQ(material->unloads, 1);
}

// A device object that counts its releases.
class Counted : public IUnknown {};

TEST_F(CreationTest, LibraryShutdownReleasesTheQueuedReleases) {
    // No renderer: every release is queued.
    auto* object = new Counted();
    // The second reference is the test's own. One is given to the queue and goes at shutdown, the
    // other stays, so the final Release can prove that the queue gave up exactly one.
    object->AddRef();
    KyDX9Renderer::ReleaseResource(object, KyDX9Direct3D::kReleaseTexture);
    // With no renderer there is no device to release through at once, so the object waits in the
    // queue of its kind.
    EXPECT_EQ(KyDX9Direct3D::GetQueuedReleaseCount(KyDX9Direct3D::kReleaseTexture), 1u);
    KyDX9Direct3D::Shutdown();
    EXPECT_EQ(KyDX9Direct3D::GetQueuedReleaseCount(KyDX9Direct3D::kReleaseTexture), 0u);
    // The queued reference went; ours is the last.
    EXPECT_EQ(object->Release(), 0u);
}

}  // namespace
