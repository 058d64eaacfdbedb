// What the standard fragments compute, read back from the GL device: each
// fragment alone in a pixel program with literal inputs, drawn into a float
// target.
#include <cmath>
#include <string>

#include "engine/main/materials/fragments/KyStandardMaterialNodeLibrary.h"
#include "engine/main/tests/KyTestSupport.h"
#include "platform/gpu/DeviceFactory.h"
#include "tools/shadergen/FragmentPrograms.h"

namespace {

using namespace gpu;
using Input = shadergen::FragmentProbe::Input;

// Runs standard fragments on a Direct3D 9 device backed by GL and compares the numbers they
// produce with values worked out by hand. SetUp opens the library, the interface and the device,
// in that order. Probe finds a fragment by name, feeds it literals or textures and returns one
// component of the value read back. Uniform and shadergen::FloatTexture make textures with known
// contents, from which the expected results follow.
class StandardFragmentReadBack : public kytest::EngineTest {
protected:
    void SetUp() override {
        kytest::EngineTest::SetUp();
        library = KyStandardMaterialNodeLibrary::CreateMaterialNodeLibrary();
        DeviceChoice choice;
        choice.kind = DeviceKind::GL;
        std::string error;
        d3d = Ref<IDirect3D9>::Adopt(OpenDirect3D(choice, &error));
        // Fatal, because the next step calls CreateDevice through this pointer.
        ASSERT_TRUE(d3d) << error;
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = 4;
        parameters.BackBufferHeight = 4;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &parameters, device.Out()),
                  D3D_OK);
    }
    void TearDown() override {
        // The device goes before the interface that created it, and both go, with the library,
        // while the engine is still up.
        device = {};
        d3d = {};
        library = nullptr;
        kytest::EngineTest::TearDown();
    }
    // The first component of the fragment's output.
    float Probe(const char* fragment, const std::vector<Input>& inputs, const char* output,
                uint32_t component = 0) {
        shadergen::FragmentProbe probe(device.Get());
        // NAN compares unequal to everything and fails EXPECT_NEAR as well, so a probe that writes
        // nothing cannot match an expected value by chance.
        float value[4] = {NAN, NAN, NAN, NAN};
        std::string error;
        KyMaterialNode* node = library->GetFragmentNode(fragment, false);
        EXPECT_NE(node, nullptr) << fragment;
        // EXPECT_NE lets the function run on, and ASSERT_NE cannot be used in a function that
        // returns a value, so this return is what keeps a null node from being dereferenced below.
        if (node == nullptr) return NAN;
        EXPECT_TRUE(probe.Probe(*node, inputs, output, value, &error))
            << error << "\n" << probe.GetLastProgram();
        return value[component];
    }
    // A texture of one colour.
    Ref<IDirect3DTexture9> Uniform(float r, float g, float b, float a, uint32_t size = 4) {
        // The callback captures nothing and gets the colour through its data pointer. The array
        // lives on this stack frame, so the texture has to be filled before FloatTexture returns.
        float rgba[4] = {r, g, b, a};
        return shadergen::FloatTexture(
            device.Get(), size, size,
            [](uint32_t, uint32_t, float out[4], void* data) {
                std::memcpy(out, data, sizeof(float) * 4);
            },
            rgba);
    }

    KyPointer<KyMaterialNodeLibrary> library;
    Ref<IDirect3D9> d3d;
    Ref<IDirect3DDevice9> device;
};

// An identity matrix, so the WorldPos written in a test is already the projected position: x and y
// give the place in the shadow map and z the depth compared.
constexpr const char* kIdentity =
    "(1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0)";

// The first spot's cosine 0.85 lies halfway between the cone limits 0.8 and 0.9: (0.85 - 0.8) /
// 0.1 = 0.5. A cosine of 0.75 is below 0.8 and gives 0. The point light at distance 10 gives 1 /
// 10 = 0.1; at 0.5 the same formula gives 2, which is capped at 1.
TEST_F(StandardFragmentReadBack, LightsAttenuateByConeAndDistance) {
    struct Case {
        const char* name;
        const char* type;
        const char* position;
        const char* direction;
        float expected;
    };
    // The surface at the origin faces +z; the light sits on +z, so only the
    // cone and the distance attenuate it (attenuation (1, 0, 0) for the spot).
    const Case cases[] = {
        {"spot at cos 0.85 inside (0.9, 0.8, 1)", "(2)", "(0.0, 0.0, 1.0, 1.0)",
         "(0.526783, 0.0, -0.85)", 0.5f},
        {"spot at cos 0.75 outside the cone", "(2)", "(0.0, 0.0, 1.0, 1.0)",
         "(0.661438, 0.0, -0.75)", 0.0f},
        {"point at distance 10", "(1)", "(0.0, 0.0, 10.0, 1.0)", "(1.0, 0.0, 0.0)", 0.1f},
        {"point at 0.5 is never brightened", "(1)", "(0.0, 0.0, 0.5, 1.0)", "(1.0, 0.0, 0.0)", 1.0f},
        {"directional facing the surface", "(0)", "(0.0, 0.0, 0.0, 0.0)", "(0.0, 0.0, -1.0)", 1.0f},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The spot gets constant attenuation, so its cone alone decides the result; the other
        // types get the linear term, which makes a point light fall off as 1 / distance.
        const bool spot = std::string(row.type) == "(2)";
        EXPECT_NEAR(Probe("Light",
                          {{"WorldPos", "(0.0, 0.0, 0.0, 1.0)"},
                           {"WorldNrm", "(0.0, 0.0, 1.0)"},
                           {"LightType", row.type},
                           {"LightPos", row.position},
                           {"LightDirection", row.direction},
                           {"LightSpotAttenuation", "(0.9, 0.8, 1.0)"},
                           {"LightAttenuation", spot ? "(1.0, 0.0, 0.0)" : "(0.0, 1.0, 0.0)"}},
                          "DiffuseAccumOut"),
                    row.expected, 1e-4);
    }
}

TEST_F(StandardFragmentReadBack, FogFollowsDepthOrRange) {
    // Linear fog on view depth z: (100 - 25) / (100 - 0) = 0.75.
    EXPECT_NEAR(Probe("CalculateFog",
                      {{"FogType", "(3)"}, {"ViewPosition", "(0.0, 0.0, 25.0, 1.0)"},
                       {"FogStartEnd", "(0.0, 100.0)"}},
                      "FogOut"),
                0.75f, 1e-5);
    // Range fog measures all four components: sqrt(9 + 16 + 1).
    EXPECT_NEAR(Probe("CalculateFog",
                      {{"FogType", "(3)"}, {"FogRange", "(true)"},
                       {"ViewPosition", "(3.0, 0.0, 4.0, 1.0)"}, {"FogStartEnd", "(0.0, 10.0)"}},
                      "FogOut"),
                (10.0f - std::sqrt(26.0f)) / 10.0f, 1e-5);
}

TEST_F(StandardFragmentReadBack, ShadowLookupsCompareFilterAndBound) {
    Ref<IDirect3DTexture9> half = Uniform(0.5f, 0.5f, 0.5f, 1.0f);
    auto plain = [&](const char* position) {
        return Probe("ShadowMap",
                     {{"WorldPos", position}, {"LightType", "(0)"}, {"ShadowMap", nullptr, half.Get()},
                      {"WorldToLightProjMat", kIdentity}},
                     "ShadowOut");
    };
    // The map holds 0.5 everywhere, so the place looked up does not matter. Depth 0.504 is still
    // lit and 0.506 is not, which puts the tolerance of the comparison between 0.004 and 0.006.
    EXPECT_EQ(plain("(0.0, 0.0, 0.504, 1.0)"), 1.0f);
    EXPECT_EQ(plain("(0.0, 0.0, 0.506, 1.0)"), 0.0f);

    // Mean depth 0.5 and mean square 0.26 give a variance of 0.26 - 0.25 = 0.01, and 0.001 is
    // added to it. The receiver at 0.6 is 0.1 behind the mean, 0.01 when squared, so the bound is
    // 0.011 / (0.011 + 0.01), raised to the tenth power: about 0.00156.
    Ref<IDirect3DTexture9> moments = Uniform(0.5f, 0.26f, 0.0f, 1.0f);
    EXPECT_NEAR(Probe("VSMShadowMap",
                      {{"WorldPos", "(0.0, 0.0, 0.6, 1.0)"}, {"LightType", "(0)"},
                       {"ShadowMap", nullptr, moments.Get()}, {"WorldToLightProjMat", kIdentity}},
                      "ShadowOut"),
                std::pow(0.011f / 0.021f, 10.0f), 2e-5);

    // Columns 0-3 of an 8 x 8 map are lit (1.0), 4-7 shadowed (0.0); the
    // filter starts on texel (2, 2) with no fraction, so its columns 0 and
    // 1 are lit: 2 x 3 / 9.
    Ref<IDirect3DTexture9> halves = shadergen::FloatTexture(
        device.Get(), 8, 8,
        [](uint32_t x, uint32_t, float out[4], void*) { out[0] = x < 4 ? 1.0f : 0.0f; }, nullptr);
    // x = -0.5 maps to u = 0.25, and 0.25 * 8 is texel 2. The three columns read are 2, 3 and 4,
    // of which 2 and 3 are lit. The map does not vary by row.
    EXPECT_NEAR(Probe("PCFShadowMap",
                      {{"WorldPos", "(-0.5, 0.5, 0.5, 1.0)"}, {"LightType", "(0)"},
                       {"ShadowMap", nullptr, halves.Get()}, {"ShadowMapSize", "(8.0, 8.0)"},
                       {"WorldToLightProjMat", kIdentity}},
                      "ShadowOut"),
                6.0f / 9.0f, 1e-5);
}

TEST_F(StandardFragmentReadBack, SplitShadowsCountTheDistancesBelow) {
    // 5 lies below all the distances and gives 0; 75 is past 10 and 50 and gives 2; 2000 is past
    // all four and gives 4, one more than the last slice index.
    const std::pair<const char*, float> cases[] = {{"(5.0)", 0.0f}, {"(75.0)", 2.0f}, {"(2000.0)", 4.0f}};
    for (const auto& [distance, slice] : cases) {
        SCOPED_TRACE(distance);
        EXPECT_EQ(Probe("PSSMChooseSlice",
                        {{"CamDistance", distance}, {"SplitDistances", "(10.0, 50.0, 200.0, 1000.0)"}},
                        "SliceToUse"),
                  slice);
    }
}

TEST_F(StandardFragmentReadBack, ClipFadeRampsInsideItsBand) {
    // A ramp whose red is its u, so the ramp texture answers the place asked.
    Ref<IDirect3DTexture9> ramp = shadergen::FloatTexture(
        device.Get(), 256, 1,
        [](uint32_t x, uint32_t, float out[4], void*) { out[0] = (static_cast<float>(x) + 0.5f) / 256.0f; },
        nullptr);
    // An all-zero mask for HorFadeSampler, the same in both calls, so the ramp control is the one
    // input that changes.
    Ref<IDirect3DTexture9> noMask = Uniform(0.0f, 0.0f, 0.0f, 0.0f);
    auto faded = [&](const char* rampValues) {
        return Probe("ClipFadeEffect",
                     {{"WorldPos", "(0.0, 0.0, 0.0, 1.0)"}, {"ProjPos", "(0.0, 0.0, 0.0, 1.0)"},
                      {"InColor", "(1.0, 1.0, 1.0)"}, {"InOpacity", "(1.0)"},
                      {"ClipFade", "(10.0, -10.0, -5.0, 5.0)"}, {"ClipFadeRamp", rampValues},
                      {"Sampler", nullptr, ramp.Get(), true}, {"HorFadeSampler", nullptr, noMask.Get()}},
                     "OutputColor");
    };
    // Deep inside the band both ramps are 1; the ramp control caps the fade
    // at 2r, and above 0.5 it reads the ramp texture at 2(r - 0.6).
    EXPECT_NEAR(faded("(0.25, 1.0, 0.0, 0.5)"), 0.5f, 1e-5);
    // 2 * (0.7 - 0.6) = 0.2 is the place read in the ramp, whose red equals its u. The tolerance
    // is wider here because the value comes through a texture lookup.
    EXPECT_NEAR(faded("(0.7, 1.0, 0.0, 0.5)"), 0.2f, 1e-3);
}

TEST_F(StandardFragmentReadBack, ArithmeticGlueComputesItsExpression) {
    // No blend weight is passed, so the fragment's default applies: 2 lies halfway between 0 and 4
    // in component 2.
    EXPECT_NEAR(Probe("LerpFloat3", {{"V1", "(0.0, 0.0, 0.0)"}, {"V2", "(1.0, 2.0, 4.0)"}}, "Output", 2),
                2.0f, 1e-6);
    // Component 1 is 0.5 * (0.5 + 0.2) = 0.35, well below the point where saturation would cut it.
    EXPECT_NEAR(Probe("MultiplyScalarSatAddFloat3",
                      {{"V1", "(0.5, 0.5, 0.5)"}, {"V2", "(0.8, 0.2, 1.0)"}, {"Scalar", "(0.5)"}},
                      "Output", 1),
                0.35f, 1e-6);
    // The vector (0, 0, 3, 4) has length 5, so its last component becomes 4 / 5.
    EXPECT_NEAR(Probe("NormalizeFloat4", {{"VectorIn", "(0.0, 0.0, 3.0, 4.0)"}}, "VectorOut", 3), 0.8f,
                1e-6);
    EXPECT_NEAR(Probe("MultiplyAlphaMask", {{"Color", "(0.25, 1.0, 1.0, 1.0)"}, {"Alpha", "(0.8)"}}, "Output"),
                0.2f, 1e-6);
}

}  // namespace
