// The render state manager's device calls (defaults, the cache, the
// properties, fog, normalisation) and the constant register cache.
#include <cstring>
#include <functional>

#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/tests/KyDX9TestSupport.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"

namespace {

using namespace gpu;
using dx9test::DX9Test;
using dx9test::Starting;
using Strings = std::vector<std::string>;

// Holds the renderer's state manager for the tests. They look at it from two sides: the log of
// device calls, between StartLog and Calls, shows what was sent, and the getters show what the
// manager believes is set. The pointer is borrowed from the renderer and is not released here.
class RenderStateTest : public DX9Test {
protected:
    void SetUp() override {
        DX9Test::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use state
        // without a check.
        ASSERT_NE(Make(), nullptr);
        state = renderer->GetRenderState();
        ASSERT_NE(state, nullptr);
    }
    // Builds the text under which the log records the call, with both numbers in decimal. The
    // parameter hides the member of the same name.
    std::string RenderState(uint32_t state, uint32_t value) {
        return "SetRenderState(" + std::to_string(state) + ", " + std::to_string(value) + ")";
    }
    // A request after a change sends the calls that begin as `want`, in
    // order, and the same request again sends nothing.
    void ExpectSentThenSkipped(const std::function<void()>& request, const Strings& want) {
        // The log starts after the caller's change, so the calls that change made itself are not
        // counted.
        StartLog();
        request();
        const Strings calls = Calls();
        // Must be fatal: the loop below indexes want by the number of calls.
        ASSERT_EQ(calls.size(), want.size());
        // Finding the text at position 0 means "begins with". Whole calls can't be compared,
        // because a SetTexture entry goes on with a value the table leaves out.
        for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].rfind(want[i], 0), 0u) << calls[i];
        StartLog();
        request();
        EXPECT_TRUE(Calls().empty()) << "asked again with nothing changed";
    }
    KyDX9RenderState* state = nullptr;
};

TEST_F(RenderStateTest, ResetToDefaultsWritesEveryDefaultThenTheRenderersOwn) {
    StartLog();
    state->ResetToDefaults();
    const Strings calls = Calls();
    const Strings states = Starting(calls, "SetRenderState");
    uint32_t count = 0;
    const RenderStateDefault* defaults = RenderStateDefaults(&count);
    ASSERT_EQ(count, 103u);
    // Keeps both the loop and the split at begin() + count inside the list.
    ASSERT_GE(states.size(), count);
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        // Depth is the one state whose sent value need not be the table's: the check expects 1
        // whatever the table holds.
        const uint32_t value = defaults[i].state == D3DRS_ZENABLE ? 1 : defaults[i].value;
        EXPECT_EQ(states[i], RenderState(defaults[i].state, value));
    }
    // Then only the renderer's defaults that differ from the device's.
    const Strings own(states.begin() + count, states.end());
    const uint32_t fogTable = state->HasTableFog() ? D3DFOG_LINEAR : D3DFOG_NONE;
    Strings want = {RenderState(D3DRS_CULLMODE, D3DCULL_CW), RenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
                    RenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), RenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS),
                    RenderState(D3DRS_ZWRITEENABLE, 0)};
    // Without table fog the wanted mode is the device's default, so no call is expected. The lists
    // are compared whole, which makes the place of this entry, between depth writes and vertex
    // fog, part of the check.
    if (fogTable != D3DFOG_NONE) want.push_back(RenderState(D3DRS_FOGTABLEMODE, fogTable));
    want.push_back(RenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR));
    want.push_back(RenderState(D3DRS_NORMALIZENORMALS, 1));
    EXPECT_EQ(own, want);
    // Stage 0 modulates, every later stage is off; every sampler has its defaults.
    EXPECT_EQ(Starting(calls, "SetTextureStageState(0, 1, ")[0], "SetTextureStageState(0, 1, 4)");
    // In the logged numbers the second 1 is the colour operation; a value of 4 is D3DTOP_MODULATE
    // and 1 is D3DTOP_DISABLE.
    EXPECT_EQ(Starting(calls, "SetTextureStageState(1, 1, ")[0], "SetTextureStageState(1, 1, 1)");
    // Sixteen samplers with thirteen states each, 208 calls.
    EXPECT_EQ(Starting(calls, "SetSamplerState").size(), 16u * 13u);
    EXPECT_EQ(state->GetTextureStageState(3, D3DTSS_ALPHAOP), static_cast<uint32_t>(D3DTOP_DISABLE));
}

TEST_F(RenderStateTest, TheCacheSendsOnlyChangedValues) {
    // Fills the cache with known values; without it the first request below could be a real
    // change.
    state->ResetToDefaults();
    StartLog();
    // The reset has already set this cull mode, so nothing goes out.
    state->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    EXPECT_TRUE(Calls().empty());
    state->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    state->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    state->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    state->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    state->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Of the requests since the log began, only the first change of the cull mode and of the
    // filter are sent. The repeats are dropped, and stage 0 already modulates after the reset.
    EXPECT_EQ(Calls(), (Strings{RenderState(D3DRS_CULLMODE, D3DCULL_CCW), "SetSamplerState(2, 5, 2)"}));
    // Out of range: nothing, no out-of-range write.
    state->SetRenderState(static_cast<D3DRENDERSTATETYPE>(300), 1);
    // Samplers and stages run from 0 to 15, so 16 is the first index outside. The log was not
    // restarted, so a total of 2 means these three added nothing.
    state->SetSamplerState(16, D3DSAMP_MAGFILTER, 1);
    state->SetTextureStageState(16, D3DTSS_COLOROP, 1);
    EXPECT_EQ(Calls().size(), 2u);
}

// A pass of fewer stages disables the rest on every draw; the walk is
// skipped while nothing it set changed, so each change of a texture or a
// stage state, a reset, or another request must still reach the device on
// the next request.
TEST_F(RenderStateTest, DisablingTheStagesPastAPassSkipsOnlyWhileNothingChanged) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(renderer->GetD3DDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    state->ResetToDefaults();
    // The first request sets the baseline that later ones may skip. It covers stages 1 to 7 and
    // the textures up to sampler 15, which is why the cases below expect changes at stage 7 and at
    // sampler 12 to be undone.
    state->DisableStagesFrom(1, 8, 16);
    struct Case {
        const char* what;
        std::function<void()> change;
        uint32_t first;
        Strings want;  // the calls' beginnings, in order
    };
    // The cases run in order on one state, each starting from what the last one left. Only the
    // changed value is sent back: a modulate on stage 2 gives one call that sets operation 1,
    // disable. Asking from stage 0 also switches that stage off, and the reset turns it on again,
    // so the same two calls are due once more.
    const Case cases[] = {
        {"nothing", [] {}, 1, {}},
        {"a texture", [&] { state->SetTexture(3, texture); }, 1, {"SetTexture(3, "}},
        {"a colour op", [&] { state->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_MODULATE); }, 1,
         {"SetTextureStageState(2, 1, 1)"}},
        {"an alpha op", [&] { state->SetTextureStageState(7, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1); }, 1,
         {"SetTextureStageState(7, 4, 1)"}},
        {"texture transforms", [&] { state->SetTextureStageState(4, D3DTSS_TEXTURETRANSFORMFLAGS, 2); }, 1,
         {"SetTextureStageState(4, 24, 0)"}},
        {"a sampler past the stages", [&] { state->SetTexture(12, texture); }, 1, {"SetTexture(12, "}},
        {"another first stage", [] {}, 0, {"SetTextureStageState(0, 1, 1)", "SetTextureStageState(0, 4, 1)"}},
        {"a reset", [&] { state->ResetToDefaults(); }, 0,
         {"SetTextureStageState(0, 1, 1)", "SetTextureStageState(0, 4, 1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        ExpectSentThenSkipped([&] { state->DisableStagesFrom(c.first, 8, 16); }, c.want);
        // A fatal failure inside the helper only leaves the helper. The loop stops here because
        // later cases build on earlier ones, and it breaks rather than returns so that the texture
        // is still released.
        if (HasFatalFailure()) break;
    }
    texture->Release();
}

// A vertex program's pass without texture stages sets every stage's own
// coordinates, untransformed, on every draw; skipped while nothing it set
// changed, so each change of one of those states, or a request of more
// stages, must still reach the device on the next request.
TEST_F(RenderStateTest, PlainTexCoordStagesSkipOnlyWhileNothingChanged) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(renderer->GetD3DDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    state->ResetToDefaults();
    // Baseline: stages 0 to 3 each use the coordinate set of their own number, untransformed.
    state->SetPlainTexCoordStages(4);
    struct Case {
        const char* what;
        std::function<void()> change;
        uint32_t stages;
        Strings want;  // the calls' beginnings, in order
    };
    // State 11 is the coordinate index and 24 the transform flags. The last two cases belong
    // together: stage 5 gets index 0 while only four stages are asked for, so nothing is sent; a
    // request for six then corrects it to 5. Stage 4 needs no call, as it still has its default.
    const Case cases[] = {
        {"nothing", [] {}, 4, {}},
        {"a texture (nothing of the stages' own)", [&] { state->SetTexture(1, texture); }, 4, {}},
        {"a coordinate index", [&] { state->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 0); }, 4,
         {"SetTextureStageState(2, 11, 2)"}},
        {"texture transforms", [&] { state->SetTextureStageState(3, D3DTSS_TEXTURETRANSFORMFLAGS, 2); }, 4,
         {"SetTextureStageState(3, 24, 0)"}},
        {"both on one stage",
         [&] {
             // Changed together to show that one request repairs both, the index before the flags.
             state->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
             state->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
         },
         4, {"SetTextureStageState(0, 11, 0)", "SetTextureStageState(0, 24, 0)"}},
        {"a stage past those asked for", [&] { state->SetTextureStageState(5, D3DTSS_TEXCOORDINDEX, 0); }, 4, {}},
        {"more stages", [] {}, 6, {"SetTextureStageState(5, 11, 5)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        ExpectSentThenSkipped([&] { state->SetPlainTexCoordStages(c.stages); }, c.want);
        if (HasFatalFailure()) break;
        // An empty log alone could also mean a wrongly skipped request, so the values of every
        // stage asked for are checked too.
        for (uint32_t stage = 0; stage < c.stages; ++stage) {
            EXPECT_EQ(state->GetTextureStageState(stage, D3DTSS_TEXCOORDINDEX), stage);
            EXPECT_EQ(state->GetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS), 0u);
        }
    }
    texture->Release();
}

TEST_F(RenderStateTest, AlphaTurnsOffOnceAndThenCostsNothing) {
    KyPointer<KyAlphaProperty> on = new KyAlphaProperty();
    on->SetAlphaBlending(true);
    on->SetAlphaTesting(true);
    on->SetTestMode(KyAlphaProperty::kTestGreater);
    on->SetTestRef(128);
    KyPointer<KyAlphaProperty> off = new KyAlphaProperty();
    KyPointer<KyPropertyState> first = new KyPropertyState();
    first->SetAt(KyProperty::kAlpha, on);
    KyPointer<KyPropertyState> second = new KyPropertyState();
    second->SetAt(KyProperty::kAlpha, off);
    state->ApplyPropertyState(first);
    // The property's test mode arrives as the matching Direct3D comparison.
    EXPECT_EQ(state->GetRenderState(D3DRS_ALPHAFUNC), static_cast<uint32_t>(D3DCMP_GREATER));
    EXPECT_EQ(state->GetRenderState(D3DRS_ALPHAREF), 128u);
    StartLog();
    state->ApplyPropertyState(second);
    // Turning alpha off sends the two switches and nothing else. The comparison, the reference
    // value and the blend factors have no effect while they are off, so they are left as they
    // were.
    EXPECT_EQ(Starting(Calls(), "SetRenderState"),
              (Strings{RenderState(D3DRS_ALPHABLENDENABLE, 0), RenderState(D3DRS_ALPHATESTENABLE, 0)}));
    StartLog();
    state->ApplyPropertyState(second);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RenderStateTest, DepthWritesWithoutTestingStillEnableTheBuffer) {
    KyPointer<KyZBufferProperty> depth = new KyZBufferProperty();
    depth->SetZBufferTest(false);
    depth->SetZBufferWrite(true);
    KyPointer<KyPropertyState> properties = new KyPropertyState();
    properties->SetAt(KyProperty::kZBuffer, depth);
    state->ApplyPropertyState(properties);
    // Direct3D 9 writes no depth while the depth buffer is disabled. Writing without testing
    // therefore enables it with a comparison that passes every pixel.
    EXPECT_EQ(state->GetRenderState(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(state->GetRenderState(D3DRS_ZFUNC), static_cast<uint32_t>(D3DCMP_ALWAYS));
    EXPECT_EQ(state->GetRenderState(D3DRS_ZWRITEENABLE), 1u);
}

TEST_F(RenderStateTest, FogSpansTheFractionOfTheViewRange) {
    // Near 1, far 101 and a range of 100. With a fog depth of 0.5 the fog covers the last 50
    // units: it starts at 101 - 50 = 51, ends at 101, and its density is 1 / 50 = 0.02.
    state->SetCameraDepths(1.0f, 101.0f, 100.0f);
    state->SetMaxFogValue(1.0f);
    KyPointer<KyFogProperty> fog = new KyFogProperty();
    fog->SetFog(true);
    fog->SetDepth(0.5f);
    fog->SetFogColor(KyColor{1.0f, 0.5f, 0.0f});
    KyPointer<KyPropertyState> properties = new KyPropertyState();
    properties->SetAt(KyProperty::kFog, fog);
    state->ApplyPropertyState(properties);
    // Direct3D takes float states as the bits of a 32-bit integer; copying the bytes back gives
    // the number, where a cast would convert the bits' integer value.
    auto asFloat = [this](D3DRENDERSTATETYPE type) {
        const uint32_t bits = state->GetRenderState(type);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    EXPECT_EQ(state->GetRenderState(D3DRS_FOGENABLE), 1u);
    EXPECT_FLOAT_EQ(asFloat(D3DRS_FOGDENSITY), 0.02f);
    EXPECT_FLOAT_EQ(asFloat(D3DRS_FOGSTART), 51.0f);
    EXPECT_FLOAT_EQ(asFloat(D3DRS_FOGEND), 101.0f);
    // Alpha is full, then red, green and blue. Half green is 127.5 of 255 and is cut to 127, 0x7F,
    // not rounded up.
    EXPECT_EQ(state->GetRenderState(D3DRS_FOGCOLOR), 0xFFFF7F00u);
    // A depth of 0 from a file keeps the density finite.
    fog->SetDepth(0.0f);
    // The same property object is changed in place and applied again, so the new depth must be
    // noticed although the pointers are the same. A plain division by a depth of 0 would give
    // infinity here.
    state->ApplyPropertyState(properties);
    EXPECT_TRUE(std::isfinite(asFloat(D3DRS_FOGDENSITY)));
}

TEST_F(RenderStateTest, ScalesNearOneLeaveNormalisationOff) {
    struct Row {
        float scale;
        // The tolerance lies between 0.01 and 0.02: scales off by 0.005 and 0.01 count as one,
        // 1.02 does not. The wanted values alternate, so from the second row on each must really
        // change the state.
        uint32_t want;
    } rows[] = {{1.005f, 0}, {1.02f, 1}, {0.99f, 0}, {0.5f, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scale);
        KyTransform transform;
        transform.scale = row.scale;
        state->UpdateNormalization(transform);
        EXPECT_EQ(state->GetRenderState(D3DRS_NORMALIZENORMALS), row.want);
    }
}

// ---- The constant register cache.

class RegisterCacheTest : public DX9Test {
protected:
    // Takes the caps from the caller instead of the device, so a test can ask for the register
    // files of another shader version. Make() must have run, since the device comes from the
    // renderer.
    KyPointer<KyD3DConstantRegisterCache> Cache(const D3DCAPS9& caps) {
        return KyPointer<KyD3DConstantRegisterCache>(KyD3DConstantRegisterCache::Create(renderer->GetD3DDevice(), caps));
    }
};

TEST_F(RegisterCacheTest, AWritePastThePixelFileFailsUnwritten) {
    ASSERT_NE(Make(), nullptr);
    D3DCAPS9 caps = renderer->GetDeviceCaps();
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    KyPointer<KyD3DConstantRegisterCache> cache = Cache(caps);
    EXPECT_EQ(cache->GetFloatCount(KyD3DConstantRegisterCache::kPixel), 32u);
    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Registers 30 to 33 would pass the end of a file of 32. The write is refused whole: not even
    // 30 and 31, which would fit, are stored.
    EXPECT_FALSE(cache->WriteFloat(KyD3DConstantRegisterCache::kPixel, 30, values, 4));
    // In 32 bits 0xFFFFFFFF + 2 wraps round to 1, which a simple check of the sum against 32 would
    // let through.
    EXPECT_FALSE(cache->WriteFloat(KyD3DConstantRegisterCache::kPixel, 0xFFFFFFFF, values, 2)) << "no wrap";
    uint32_t first = 0, end = 0;
    cache->GetFloatRange(KyD3DConstantRegisterCache::kPixel, first, end);
    // A first register not below the end means an empty range: the refused writes left nothing to
    // flush.
    EXPECT_GE(first, end);
    EXPECT_EQ(cache->GetFloats(KyD3DConstantRegisterCache::kPixel)[30 * 4], 0.0f);
    // Registers 28 to 31 end exactly at the limit and are accepted. The flush then sends these
    // four alone.
    EXPECT_TRUE(cache->WriteFloat(KyD3DConstantRegisterCache::kPixel, 28, values, 4));
    StartLog();
    cache->Flush();
    EXPECT_EQ(Calls(), (Strings{"SetPixelShaderConstantF(28, 4)"}));
}

TEST_F(RegisterCacheTest, AFlushSendsEachWrittenFileOnceInItsOrder) {
    ASSERT_NE(Make(), nullptr);
    KyPointer<KyD3DConstantRegisterCache> cache = Cache(renderer->GetDeviceCaps());
    // The numbers written are all zeros and still have to be sent: a flush goes by what was
    // written, not by whether a value is new.
    const float floats[8] = {};
    const int32_t ints[8] = {};
    const BOOL bools[2] = {TRUE, FALSE};
    using C = KyD3DConstantRegisterCache;
    // Written in another order than the flush sends, so the expected list shows the cache's own
    // order: floats, booleans, then integers, with vertex before pixel in each.
    ASSERT_TRUE(cache->WriteInteger(C::kPixel, 1, ints, 1));
    ASSERT_TRUE(cache->WriteInteger(C::kVertex, 0, ints, 2));
    ASSERT_TRUE(cache->WriteBoolean(C::kPixel, 3, bools, 2));
    ASSERT_TRUE(cache->WriteBoolean(C::kVertex, 0, bools, 1));
    ASSERT_TRUE(cache->WriteFloat(C::kPixel, 2, floats, 1));
    ASSERT_TRUE(cache->WriteFloat(C::kVertex, 10, floats, 2));
    // The file keeps one range, not a list of writes. Registers 10 and 11 and then 5 make a range
    // from 5 up to 12, sent as one call of 7 registers that includes the untouched 6 to 9.
    ASSERT_TRUE(cache->WriteFloat(C::kVertex, 5, floats, 1));
    StartLog();
    cache->Flush();
    EXPECT_EQ(Calls(), (Strings{"SetVertexShaderConstantF(5, 7)", "SetPixelShaderConstantF(2, 1)",
                                "SetVertexShaderConstantB(0, 1)", "SetPixelShaderConstantB(3, 2)",
                                "SetVertexShaderConstantI(0, 2)", "SetPixelShaderConstantI(1, 1)"}));
    StartLog();
    cache->Flush();
    // The flush empties the ranges, so a second one has nothing to send.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RegisterCacheTest, RegisterFilesFollowTheShaderVersions) {
    ASSERT_NE(Make(), nullptr);
    using C = KyD3DConstantRegisterCache;
    D3DCAPS9 caps = renderer->GetDeviceCaps();
    caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps.VS20Caps.DynamicFlowControlDepth = 0;
    caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    caps.MaxVertexShaderConst = 256;
    KyPointer<C> cache = Cache(caps);
    EXPECT_EQ(cache->GetFloatCount(C::kVertex), 256u);
    // With a flow control depth of 0 the vertex file has no boolean registers, while its 16
    // integer ones do not depend on it; a depth of 24 below brings 16 booleans.
    EXPECT_EQ(cache->GetBooleanCount(C::kVertex), 0u);
    EXPECT_EQ(cache->GetIntegerCount(C::kVertex), 16u);
    EXPECT_EQ(cache->GetFloatCount(C::kPixel), 8u);
    EXPECT_EQ(cache->GetIntegerCount(C::kPixel), 0u);
    const BOOL value = TRUE;
    // A file of no registers refuses even register 0.
    EXPECT_FALSE(cache->WriteBoolean(C::kVertex, 0, &value, 1));
    caps.VS20Caps.DynamicFlowControlDepth = 24;
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    // The changed caps need a new cache, as the sizes follow the caps given to Create. The pixel
    // floats go from 8 for version 1.4 to 224 for 3.0, against the 32 of version 2.0 above.
    cache = Cache(caps);
    EXPECT_EQ(cache->GetBooleanCount(C::kVertex), 16u);
    EXPECT_EQ(cache->GetFloatCount(C::kPixel), 224u);
    EXPECT_EQ(cache->GetBooleanCount(C::kPixel), 16u);
}

}  // namespace
