// Effect parameters bound at draw time: the frame's matrices (inverse and
// transposed), maps' texture transforms, time from the object's
// "ZQL_UpdateTime", globals and extra data widened to the parameter,
// texture sizes, and the alpha test.
#include <cmath>
#include <cstring>
#include <string>

#include "engine/dx9/effects/KyD3DXEffectParameter.h"
#include "engine/dx9/shaders/KyTimeSyncController.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "platform/gpu/D3DXMath.h"

namespace {

using dx9test::ShaderTest;
using gpu::D3DMATRIX;

// The source of the effect under test: declarations alone, without a technique, since the tests
// set and read parameters but never draw with them. A semantic or an annotation says where each
// value comes from. LightA and LightB are declared alike and name no light index, so which light
// each one gets depends on the order in which they are parsed.
const char* const kParameters =
    "float4x4 WVP : WORLDVIEWPROJECTION;\n"
    "float4x4 WVPIT : InvWorldViewProjTranspose;\n"
    "float Time : time;\n"
    "float3 Light : GLOBAL;\n"
    "float3x3 Basis < string VarType = \"ATTRIBUTE\"; >;\n"
    "float4 ShaderSize : TexSizeShader < int NTMIndex = 1; >;\n"
    "float AlphaRef : AlphaTestRef;\n"
    "float4 Bump : BumpMatrix;\n"
    "float4 Luma : BumpLumaAndScale;\n"
    "float Parallax : ParallaxOffset;\n"
    "int AlphaFunction : AlphaTestFunction;\n"
    "float4 LightA < string Object = \"PointLight\"; string ObjectProperty = \"WorldPosition\"; "
    "string Space = \"Model\"; >;\n"
    "float4 LightB < string Object = \"PointLight\"; string ObjectProperty = \"WorldPosition\"; "
    "string Space = \"Model\"; >;\n"
    "float4 LightColour < string Object = \"PointLight\"; string ObjectProperty = \"Diffuse\"; int LightRef = 0; >;\n"
    "float4x4 BaseUV : TexTransformBase;\n"
    "float4x4 InvBaseUV : InvTexTransformBase;\n"
    "float4x4 BaseUVT : TexTransformBaseTranspose;\n"
    "float4x4 InvNormalUVT : InvTexTransformNormalTranspose;\n"
    "float4x4 ParallaxUV : TexTransformParallax;\n"
    "float4x4 GlowUV : TexTransformGlow;\n"
    "float4x4 DecalUV : TexTransformDecal < int NTMIndex = 1; >;\n"
    "float4x4 ShaderUV : TexTransformShader < int NTMIndex = 1; >;\n";

// Tests the binding of single parameters without drawing. SetUp compiles the declarations and
// gives the renderer a world transform and a camera. A test then makes a binding with Parameter,
// supplies its source through the property state, the mesh or the effects, calls SetParameter, and
// reads the value back from the effect.
class EffectBindingTest : public ShaderTest {
protected:
    void SetUp() override {
        ShaderTest::SetUp();
        const std::string text = kParameters;
        gpu::Ref<gpu::ID3DXBuffer> errors;
        ASSERT_EQ(gpu::D3DXCreateEffect(nullptr, text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0,
                                        nullptr, effect.Out(), errors.Out()),
                  gpu::D3D_OK);
        mesh = TriangleMesh(3, 0);
        call.m_pkObject = mesh;
        // The context points at the fixture's own property state, so properties a test adds later
        // with SetAt are seen without touching `call` again.
        call.m_pkProperties = properties;
        KyTransform world;
        // An offset and a scale other than 1 keep the world matrix from being the identity, so a
        // binding that left it out of the product would show.
        world.translate = KyPoint3{1.0f, 2.0f, 3.0f};
        world.scale = 2.0f;
        renderer->SetModelTransform(world, false);
        KyFrustum frustum;
        frustum.Set(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f, false);
        // The camera stands at z = -4 and looks along +z. The object's origin at z = 3 is thus 7
        // units ahead, between the near plane at 1 and the far plane at 100.
        renderer->SetCameraData({0.0f, 0.0f, -4.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                frustum, KyRect{0.0f, 1.0f, 1.0f, 0.0f});
    }
    void TearDown() override {
        // Torn down in the reverse order of SetUp: first the bindings, which hold handles into the
        // effect, then the effect, and the base fixture last.
        parameters.clear();
        effect = {};
        ShaderTest::TearDown();
    }
    // The parameter made from the effect's declaration of that name.
    KyD3DXEffectParameter& Parameter(const char* name) {
        gpu::D3DXEFFECT_DESC desc;
        effect->GetDesc(&desc);
        for (uint32_t i = 0; i < desc.Parameters; ++i) {
            gpu::D3DXPARAMETER_DESC p;
            effect->GetParameterDesc(effect->GetParameter(nullptr, i), &p);
            if (std::strcmp(p.Name, name) != 0) continue;
            const KyD3DXEffectParameterDesc* parsed = parser.ParseParameter(effect.Get(), i);
            // EXPECT is used because the ASSERT macros return without a value, which a function
            // returning a reference can't do. The null result is therefore tested again before it
            // is used.
            EXPECT_NE(parsed, nullptr) << name;
            parameters.push_back(std::make_unique<KyD3DXEffectParameter>());
            if (parsed) {
                EXPECT_TRUE(parameters.back()->InitFromDesc(*parsed, attributes)) << name;
            }
            // The handle is filled in here by name; SetParameter writes through it, and the light
            // test reads back through it.
            parameters.back()->m_hParameter = effect->GetParameterByName(nullptr, name);
            return *parameters.back();
        }
        // An unknown name fails the test, but the caller still gets an empty binding, so that the
        // reference it holds is valid.
        ADD_FAILURE() << name;
        parameters.push_back(std::make_unique<KyD3DXEffectParameter>());
        return *parameters.back();
    }
    // Vectors are rows here, so the matrices multiply in the order in which they apply: world,
    // then view, then projection.
    D3DMATRIX WorldViewProjection() const {
        D3DMATRIX wv, wvp;
        gpu::D3DXMatrixMultiply(&wv, &renderer->GetWorldMatrix(), &renderer->GetViewMatrix());
        gpu::D3DXMatrixMultiply(&wvp, &wv, &renderer->GetProjectionMatrix());
        return wvp;
    }

    gpu::Ref<gpu::ID3DXEffect> effect;
    KyPointer<KyMesh> mesh;
    KyPointer<KyPropertyState> properties = new KyPropertyState();
    KyShaderCallContext call;
    // Shared by all bindings of a test, which lets the lights be numbered across separate calls of
    // Parameter.
    KyD3DXEffectParser parser;
    KyD3DXEffectAttributeList attributes;
    // Held by pointer so that a reference returned by Parameter stays good when a later call makes
    // the vector grow.
    std::vector<std::unique_ptr<KyD3DXEffectParameter>> parameters;
};

TEST_F(EffectBindingTest, LightValuesAreTheRenderersForTheDrawnObject) {
    // Parsed in declaration order: LightA takes point light 0, LightB 1.
    KyD3DXEffectParameter& a = Parameter("LightA");
    KyD3DXEffectParameter& b = Parameter("LightB");
    KyD3DXEffectParameter& colour = Parameter("LightColour");
    KyPointer<KyPointLight> light = new KyPointLight();
    light->SetTranslate({5.0f, 2.0f, 3.0f});
    light->SetDiffuseColor({0.25f, 0.5f, 1.0f});
    light->SetDimmer(1.0f);
    light->Update(0.0f);
    KyPointer<KyDynamicEffectState> effects = new KyDynamicEffectState();
    effects->AddEffect(light);
    call.m_pkEffects = effects;
    // The context carries the drawn object's transform itself. It is given the same values as the
    // renderer's model transform in SetUp, and the light's position is brought into this frame.
    call.m_kWorld.translate = KyPoint3{1.0f, 2.0f, 3.0f};
    call.m_kWorld.scale = 2.0f;

    ASSERT_EQ(a.SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kSet);
    float value[4] = {};
    ASSERT_EQ(effect->GetVector(a.m_hParameter, value), gpu::D3D_OK);
    // (5, 2, 3) in the object's frame: (5 - 1) / 2, 0, 0.
    EXPECT_FLOAT_EQ(value[0], 2.0f);
    EXPECT_FLOAT_EQ(value[1], 0.0f);
    EXPECT_FLOAT_EQ(value[2], 0.0f);
    EXPECT_FLOAT_EQ(value[3], 1.0f);

    // The second point light is missing: its defaults, and the code that says so.
    EXPECT_EQ(b.SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kMissingEffect);
    ASSERT_EQ(effect->GetVector(b.m_hParameter, value), gpu::D3D_OK);
    // `value` still held (2, 0, 0, 1) from the first light, so the zeros show that the defaults
    // were really written even though the result isn't kSet.
    EXPECT_EQ(std::vector<float>(value, value + 4), (std::vector<float>{0, 0, 0, 1}));

    // This parameter names its light with LightRef = 0, so it reads the light that exists,
    // although LightA and LightB were parsed before it. The three colour components are completed
    // with a fourth of 1.
    ASSERT_EQ(colour.SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kSet);
    ASSERT_EQ(effect->GetVector(colour.m_hParameter, value), gpu::D3D_OK);
    EXPECT_EQ(std::vector<float>(value, value + 4), (std::vector<float>{0.25f, 0.5f, 1.0f, 1.0f}));
}

TEST_F(EffectBindingTest, FrameMatricesAndTheirInverseTranspose) {
    ASSERT_EQ(Parameter("WVP").SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kSet);
    ASSERT_EQ(Parameter("WVPIT").SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kSet);
    // The expected product is built from the renderer's own matrices, so the test follows any
    // change to the transform or the camera in SetUp.
    const D3DMATRIX wvp = WorldViewProjection();
    D3DMATRIX inverse;
    gpu::D3DXMatrixInverse(&inverse, nullptr, &wvp);
    D3DMATRIX read, readIT;
    ASSERT_EQ(effect->GetMatrix("WVP", &read), gpu::D3D_OK);
    ASSERT_EQ(effect->GetMatrix("WVPIT", &readIT), gpu::D3D_OK);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            EXPECT_NEAR(read.m[r][c], wvp.m[r][c], 1e-5f);
            // The indices are swapped on one side to compare with the transpose. The tolerance is
            // ten times wider than for the plain matrix, since inverting adds rounding error.
            EXPECT_NEAR(readIT.m[r][c], inverse.m[c][r], 1e-4f) << "the transpose of the inverse";
        }
}

// A map's texture transform (rows applying to (u, v, 1)) as the 4 x 4
// matrix on row vectors the pass multiplies: the translation in the fourth
// row when the pass has a vertex program, in the third for the stage.
D3DMATRIX ExpectedTransform(const KyTextureTransform& transform, bool vertexProgram) {
    const float(&m)[3][3] = transform.GetMatrix();
    D3DMATRIX out{};
    for (int i = 0; i < 4; ++i) out.m[i][i] = 1.0f;
    // A vertex program multiplies (u, v, 0, 1), so its offset must be in the row that meets the 1,
    // the fourth. The fixed-function stage extends a pair of coordinates to (u, v, 1), which puts
    // it in the third.
    const int row = vertexProgram ? 3 : 2;
    out.m[0][0] = m[0][0];
    // The off-diagonal terms change places because the source matrix multiplies columns and the
    // result multiplies rows. In both forms u' = m[0][0] * u + m[0][1] * v + m[0][2].
    out.m[0][1] = m[1][0];
    out.m[1][0] = m[0][1];
    out.m[1][1] = m[1][1];
    out.m[row][0] = m[0][2];
    out.m[row][1] = m[1][2];
    return out;
}

D3DMATRIX Transposed(const D3DMATRIX& m) {
    D3DMATRIX t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.m[r][c] = m.m[c][r];
    return t;
}

D3DMATRIX Multiplied(const D3DMATRIX& a, const D3DMATRIX& b) {
    // Must start at zero, as the loop adds the four products of each element onto it.
    D3DMATRIX p{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) p.m[r][c] += a.m[r][k] * b.m[k][c];
    return p;
}

TEST_F(EffectBindingTest, TextureTransformsComeFromTheirMapsInThePassesForm) {
    const float translate[2] = {0.25f, -0.5f}, scale[2] = {2.0f, 4.0f}, centre[2] = {0.5f, 0.5f};
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    // Gives a map its own transform and returns it with its type unchanged, so the same helper
    // serves plain, parallax and shader maps. The maps differ in their rotation alone, 0.5 to 3.0
    // in steps of 0.5, so a value taken from the wrong map doesn't match.
    const auto withTransform = [&](auto* map, float rotate) {
        map->SetTextureTransform(
            new KyTextureTransform(translate, rotate, scale, centre, KyTextureTransform::kRotateAboutCenter));
        return map;
    };
    ASSERT_TRUE(texturing->SetMap(KyTexturingProperty::kBase, withTransform(new KyTexturingProperty::Map(), 0.5f)));
    ASSERT_TRUE(texturing->SetMap(KyTexturingProperty::kNormal, withTransform(new KyTexturingProperty::Map(), 1.0f)));
    ASSERT_TRUE(texturing->SetMap(KyTexturingProperty::kParallax,
                                  withTransform(new KyTexturingProperty::ParallaxMap(), 1.5f)));
    ASSERT_TRUE(texturing->SetMap(KyTexturingProperty::kGlow, new KyTexturingProperty::Map()));  // no transform
    ASSERT_TRUE(texturing->SetDecalMap(0, withTransform(new KyTexturingProperty::Map(), 2.0f)));
    // DecalUV is declared with NTMIndex = 1 and so must read this second decal map. The first has
    // a rotation of 2.0 instead of 2.5, which would give a different matrix.
    ASSERT_TRUE(texturing->SetDecalMap(1, withTransform(new KyTexturingProperty::Map(), 2.5f)));
    ASSERT_TRUE(texturing->SetShaderMap(0, withTransform(new KyTexturingProperty::ShaderMap(), 3.0f)));
    // The parallax map's transform changed after its matrix was cached: the
    // pass gets the new one.
    texturing->GetMap(KyTexturingProperty::kParallax)->GetTextureTransform()->SetTranslate(0.75f, 0.125f);
    const float movedTranslate[2] = {0.75f, 0.125f};
    // Built afresh with the new translation and the parallax map's rotation of 1.5, so the
    // expected matrix can't come from anything the map had stored.
    const KyTextureTransform moved(movedTranslate, 1.5f, scale, centre, KyTextureTransform::kRotateAboutCenter);
    properties->SetAt(KyProperty::kTexturing, texturing);

    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    const KyTextureTransform& base = *texturing->GetMap(KyTexturingProperty::kBase)->GetTextureTransform();
    const KyTextureTransform& normal = *texturing->GetMap(KyTexturingProperty::kNormal)->GetTextureTransform();
    const KyTextureTransform& decal = *texturing->GetDecalMap(1)->GetTextureTransform();
    enum Form { kPlain, kInverse, kTransposed, kInverseTransposed };
    // Each row names a parameter, the kind of pass, the transform it should reflect and the form
    // in which it is stored. The base map's plain and inverse forms run for both kinds of pass, as
    // the row of the translation differs between them.
    const struct {
        const char* parameter;
        bool vertexProgram;
        const KyTextureTransform* transform;  // null: no transform, the identity
        Form form;
    } cases[] = {{"BaseUV", true, &base, kPlain},
                 {"BaseUV", false, &base, kPlain},
                 {"InvBaseUV", true, &base, kInverse},
                 {"InvBaseUV", false, &base, kInverse},
                 {"BaseUVT", true, &base, kTransposed},
                 {"InvNormalUVT", true, &normal, kInverseTransposed},
                 {"ParallaxUV", true, &moved, kPlain},
                 {"GlowUV", true, nullptr, kPlain},
                 {"DecalUV", true, &decal, kPlain},
                 {"ShaderUV", true, nullptr, kPlain}};  // one shader map: index 1 is missing
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + (c.vertexProgram ? " with a vertex program" : " fixed-function"));
        // Filled with nines beforehand so that a binding that writes nothing fails, also in the
        // rows where the identity is expected.
        const float seeded[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        effect->SetMatrix(c.parameter, reinterpret_cast<const D3DMATRIX*>(seeded));
        ASSERT_EQ(Parameter(c.parameter).SetParameter(call, effect.Get(), c.vertexProgram),
                  KyD3DXEffectParameter::kSet);
        D3DMATRIX read;
        ASSERT_EQ(effect->GetMatrix(c.parameter, &read), gpu::D3D_OK);
        const D3DMATRIX forward = c.transform != nullptr ? ExpectedTransform(*c.transform, c.vertexProgram) : identity;
        // The inverse forms undo the forward one; the transposed are set
        // transposed.
        const D3DMATRIX value = c.form == kTransposed || c.form == kInverseTransposed ? Transposed(read) : read;
        // An inverse is checked by multiplying rather than by computing a second one. For the
        // inverse transposed form, `read` is the transpose of the inverse, `value` turns it back,
        // and forward * value must give the identity.
        const D3DMATRIX check = c.form == kInverse || c.form == kInverseTransposed ? Multiplied(forward, value) : value;
        const D3DMATRIX& expected = c.form == kInverse || c.form == kInverseTransposed ? identity : forward;
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_NEAR(check.m[r][col], expected.m[r][col], 1e-5f) << r << "," << col;
        if (c.form == kInverse) {
            // Not the identity by accident: the inverse differs from the forward matrix.
            float difference = 0.0f;
            for (int r = 0; r < 4; ++r)
                for (int col = 0; col < 4; ++col) difference += std::fabs(read.m[r][col] - forward.m[r][col]);
            EXPECT_GT(difference, 0.1f);
        }
    }
}

TEST_F(EffectBindingTest, TimeComesFromTheObjectsUpdateTimeOrFails) {
    // One binding serves both halves of the test, so the time is looked up at each SetParameter
    // and not when the binding is made.
    KyD3DXEffectParameter& time = Parameter("Time");
    EXPECT_EQ(time.SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kNotSet)
        << "no \"ZQL_UpdateTime\" on the object";
    KyPointer<KyTimeSyncController> controller = new KyTimeSyncController();
    controller->SetTarget(mesh);
    // The target must be set before this, as the update leaves the time 1.25 on the mesh, where
    // the binding finds it.
    controller->Update(1.25f);
    ASSERT_EQ(time.SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kSet);
    float value = 0;
    effect->GetFloat("Time", &value);
    EXPECT_FLOAT_EQ(value, 1.25f);
}

TEST_F(EffectBindingTest, GlobalsAndExtraDataAreWidenedToTheParameter) {
    KyD3DXEffectParameter& light = Parameter("Light");
    ASSERT_TRUE(light.m_bGlobal);
    // The game's value of the global: 12 bytes, set as (x, y, z, 1).
    float value[3] = {0.5f, 1.5f, 2.5f};
    ASSERT_TRUE(KyShaderFactory::SetShaderInfo(KyFixedString("Light"), 12, value));
    EXPECT_EQ(light.SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kSet);
    // Four floats, although the parameter has three, because GetVector always writes a full
    // vector.
    float global[4] = {};
    effect->GetVector("Light", global);
    EXPECT_EQ(global[0], 0.5f);
    EXPECT_EQ(global[1], 1.5f);
    EXPECT_EQ(global[2], 2.5f);

    KyD3DXEffectParameter& basis = Parameter("Basis");
    EXPECT_EQ(basis.SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kNoValue)
        << "no extra data of its name yet";
    // Twelve floats for a parameter of nine: the values are taken three to a row, so the second
    // row starts with 4 and not with 5, and the last three are left over.
    const float twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    KyPointer<KyFloatsExtraData> extra = new KyFloatsExtraData(12, twelve);
    // The name links the data to the parameter: the binding looks on the object for extra data
    // called "Basis".
    extra->SetName(KyFixedString("Basis"));
    ASSERT_TRUE(mesh->AddExtraData(extra));
    ASSERT_EQ(basis.SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kSet);
    D3DMATRIX read;
    effect->GetMatrix("Basis", &read);
    const float expected[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(read.m[r][c], expected[r][c]) << r << "," << c;
}

// The bump map's matrix and luma and the parallax map's offset, and the
// values of a texturing without those maps.
TEST_F(EffectBindingTest, BumpAndParallaxValuesComeFromTheirMaps) {
    KyD3DXEffectParameter& bump = Parameter("Bump");
    KyD3DXEffectParameter& luma = Parameter("Luma");
    KyD3DXEffectParameter& parallax = Parameter("Parallax");
    // The order of the cases matters. The first needs a property state without texturing, and
    // nothing takes the texturing out again once the second has put it in.
    const struct {
        const char* name;
        bool maps;
        std::vector<float> bump, luma;
        float parallax;
    } cases[] = {{"no texturing", false, {1, 1, 1, 1}, {0, 1, 0, 0}, 0.0f},
                 {"both maps", true, {0.25f, -0.5f, 0.75f, 2.0f}, {0.125f, 3.0f, 0, 0}, 0.0625f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.maps) {
            KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
            auto* bumpMap = new KyTexturingProperty::BumpMap();
            bumpMap->SetBumpMat(0.25f, -0.5f, 0.75f, 2.0f);
            // The luma parameter is (offset, scale, 0, 0): 0.125 and 3 become {0.125, 3, 0, 0}.
            // Without a bump map it is {0, 1, 0, 0}, that is, no offset and a scale of one.
            bumpMap->SetLumaOffset(0.125f);
            bumpMap->SetLumaScale(3.0f);
            ASSERT_TRUE(texturing->SetMap(5, bumpMap));
            auto* parallaxMap = new KyTexturingProperty::ParallaxMap();
            parallaxMap->SetOffset(0.0625f);
            ASSERT_TRUE(texturing->SetMap(7, parallaxMap));
            properties->SetAt(KyProperty::kTexturing, texturing);
        }
        float value[4] = {};
        ASSERT_EQ(bump.SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kSet);
        effect->GetVector("Bump", value);
        EXPECT_EQ(std::vector<float>(value, value + 4), c.bump);
        ASSERT_EQ(luma.SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kSet);
        effect->GetVector("Luma", value);
        EXPECT_EQ(std::vector<float>(value, value + 4), c.luma);
        ASSERT_EQ(parallax.SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kSet);
        // Starts at -1, which neither case expects, so that the 0 of the first case has to come
        // from the effect.
        float offset = -1.0f;
        effect->GetFloat("Parallax", &offset);
        EXPECT_EQ(offset, c.parallax);
    }
}

TEST_F(EffectBindingTest, AShaderMapSizeOfAMissingMapIsZeros) {
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    // Only index 0 is filled, while ShaderSize asks for NTMIndex = 1. The absent map still counts
    // as kSet, with zeros for the size.
    ASSERT_TRUE(texturing->SetShaderMap(0, new KyTexturingProperty::ShaderMap()));
    properties->SetAt(KyProperty::kTexturing, texturing);
    const float seeded[4] = {5, 5, 5, 5};
    effect->SetVector("ShaderSize", seeded);
    ASSERT_EQ(Parameter("ShaderSize").SetParameter(call, effect.Get(), true), KyD3DXEffectParameter::kSet);
    // The two fills guard different steps: the fives would remain if the binding wrote nothing,
    // and the -1s if the read failed.
    float read[4] = {-1, -1, -1, -1};
    effect->GetVector("ShaderSize", read);
    for (float value : read) EXPECT_EQ(value, 0.0f);
}

TEST_F(EffectBindingTest, TheAlphaTestReferenceIsThePropertysReference) {
    KyPointer<KyAlphaProperty> alpha = new KyAlphaProperty();
    alpha->SetTestMode(KyAlphaProperty::kTestGreater);
    // The property stores the reference as a byte value and the shader gets it as a fraction: 128
    // / 255 is about 0.502.
    alpha->SetTestRef(128);
    properties->SetAt(KyProperty::kAlpha, alpha);
    ASSERT_EQ(Parameter("AlphaRef").SetParameter(call, effect.Get(), false), KyD3DXEffectParameter::kSet);
    ASSERT_EQ(Parameter("AlphaFunction").SetParameter(call, effect.Get(), false), KyD3DXEffectParameter::kSet);
    float reference = 0;
    // Starts at -1, so the comparison with kTestGreater can't pass unless the function was read
    // from the effect. Unlike the reference, it is passed on as a plain integer and not scaled.
    int32_t function = -1;
    effect->GetFloat("AlphaRef", &reference);
    effect->GetInt("AlphaFunction", &function);
    EXPECT_FLOAT_EQ(reference, 128.0f / 255.0f) << "not the test function's 4 / 255";
    EXPECT_EQ(function, static_cast<int32_t>(KyAlphaProperty::kTestGreater));
}

}  // namespace
