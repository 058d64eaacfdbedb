// Constant maps: entries and their result codes, the constants each draw
// sends (predefined, object, attribute, operator), later submeshes that
// only reload bone matrices, and the messages of entries that fail.
#include <cmath>
#include <cstring>

#include "engine/dx9/shaders/KyD3DShaderConstantMap.h"
#include "engine/dx9/shaders/KyTimeSyncController.h"
#include "engine/dx9/state/KyD3DConstantRegisterCache.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyProperty.h"
#include "platform/gpu/D3DXMath.h"

namespace {

using dx9test::ShaderTest;
using Entry = KyShaderConstantMapEntry;

// Records what the map sends, by entry key.
class RecordingProgram : public KyD3DVertexShader {
public:
    // The recorder takes count as registers of four floats, and a count of zero still copies one
    // register, so data must hold at least 16 bytes. Returning true tells the map that the
    // constant was set, so failures seen with this program come from the map itself.
    bool SetShaderConstant(KyShaderConstantMapEntry* entry, const void* data, uint32_t count) override {
        const float* f = static_cast<const float*>(data);
        sent[entry->m_kKey.GetText()] = std::vector<float>(f, f + 4 * std::max<uint32_t>(count, 1));
        return true;
    }
    // Values stay here from draw to draw, and a new one replaces the old under its key. A test
    // that wants to show that a key was not sent must look before an earlier draw sent it, or
    // clear the map first.
    std::map<std::string, std::vector<float>> sent;
};

// Fixture for one draw's worth of inputs: a mesh, a property state and an effect state, tied
// together by a call context, with the recording program in place of a compiled one. Tests fill
// the states, add entries to a map of their own, and compare what the program recorded.
class ConstantMapTest : public ShaderTest {
protected:
    void SetUp() override {
        ShaderTest::SetUp();
        program = new RecordingProgram();
        object = TriangleMesh(3, 3);
        properties = new KyPropertyState();
        effects = new KyDynamicEffectState();
        context.m_pkObject = object;
        // One mesh serves as both the object and the mesh of the call, so extra data or a
        // controller put on it is found through the context.
        context.m_pkMesh = object;
        context.m_pkProperties = properties;
        context.m_pkEffects = effects;
        context.m_uiFlags = 7;
    }
    // The references are dropped before the base class tears down. Left to the fixture's
    // destructor, they would be released after ShaderTest::TearDown had already run.
    void TearDown() override {
        program = nullptr;
        object = nullptr;
        properties = nullptr;
        effects = nullptr;
        ShaderTest::TearDown();
    }
    // Runs a draw of the whole map, not just of the named entry, and drops its result code. The
    // count test keeps operator[] from inserting an empty value for an unsent key. A value
    // recorded by an earlier draw is returned too if this draw skips the key.
    std::vector<float> Send(KyD3DShaderConstantMap& map, const char* key) {
        map.SetShaderConstants(context, program, false);
        return program->sent.count(key) != 0 ? program->sent[key] : std::vector<float>();
    }
    static std::vector<float> Four(float a, float b, float c, float d) { return {a, b, c, d}; }
    // A shorter vector comes back as it is, so an unsent constant fails the comparison with Four
    // instead of being read past its end.
    static std::vector<float> First4(const std::vector<float>& v) {
        return v.size() >= 4 ? std::vector<float>(v.begin(), v.begin() + 4) : v;
    }

    KyPointer<RecordingProgram> program;
    KyPointer<KyMesh> object;
    KyPointer<KyPropertyState> properties;
    KyPointer<KyDynamicEffectState> effects;
    KyShaderCallContext context;
};

// Result codes of AddEntry as the tests use them: 0 for an entry added, 32 for one that the map
// already holds, 64 for a name or type that it does not know. The duplicate leaves the count at
// one.
TEST_F(ConstantMapTest, TheSameKeyAddedTwiceIsKeptOnce) {
    KyD3DShaderConstantMap map(0);
    EXPECT_EQ(map.AddEntry("WorldViewProj", Entry::kPredefined, 0, 0, 4, nullptr, 0, 0, nullptr, false), 0u);
    EXPECT_EQ(map.AddEntry("WorldViewProj", Entry::kPredefined, 0, 0, 4, nullptr, 0, 0, nullptr, false), 32u);
    EXPECT_EQ(map.GetEntryCount(), 1u);
    EXPECT_EQ(map.AddEntry("NoSuchConstant", Entry::kPredefined, 0, 0, 4, nullptr, 0, 0, nullptr, false), 64u);
    // Here the flags are at fault and not the name: a type that the map does not know gives the
    // same code as an unknown predefined name.
    EXPECT_EQ(map.AddEntry("Odd", 0x70000000, 0, 0, 4, nullptr, 0, 0, nullptr, false), 64u);
}

TEST_F(ConstantMapTest, AnEntryAddedTwiceWithTheCallersFlagsIsKeptOnceOfEveryKind) {
    // The map gives each entry a type byte of its own (by name or data
    // size); the caller's flags, given again, still name the same entry.
    const float value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    struct Case {
        const char* key;
        uint32_t flags;
        uint32_t extra;
        // Passed as both size arguments; zero also makes the test pass null data, for kinds whose
        // value comes from elsewhere.
        uint32_t size;
    };
    // One row for each way of finding a value: stored data, a scene object and a predefined name.
    // The object row carries its object type in the flags, shifted up by eight bits.
    const Case cases[] = {
        {"Tint", Entry::kConstant, 0, 16},
        {"WorldPosition", Entry::kObject | (KyShaderConstantMap::kDirectionalLight << 8), 0, 0},
        {"WorldViewProj", Entry::kPredefined, 0, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.key);
        // A fresh map for each row, so that the counts of one and then two hold for that row
        // alone.
        KyD3DShaderConstantMap map(0);
        EXPECT_EQ(map.AddEntry(row.key, row.flags, row.extra, 0, 1, nullptr, row.size, row.size,
                               row.size != 0 ? value : nullptr, true),
                  0u);
        EXPECT_EQ(map.AddEntry(row.key, row.flags, row.extra, 0, 1, nullptr, row.size, row.size,
                               row.size != 0 ? value : nullptr, true),
                  32u);
        EXPECT_EQ(map.GetEntryCount(), 1u);
        // Another extra is another entry.
        EXPECT_EQ(map.AddEntry(row.key, row.flags, row.extra + 1, 0, 1, nullptr, row.size, row.size,
                               row.size != 0 ? value : nullptr, true),
                  0u);
        EXPECT_EQ(map.GetEntryCount(), 2u);
    }
}

TEST_F(ConstantMapTest, BoolAndUnsignedConstantsReachTheDeviceWithoutAnEarlierValuesBytes) {
    // A plain program writes the converted register as it stands: an
    // earlier float value must leave nothing behind in it.
    KyPointer<KyD3DVertexShader> plain = new KyD3DVertexShader();
    KyD3DShaderConstantMap map(0);
    const float four[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    const bool off = false;
    const uint32_t seven = 7;
    // The three entries use separate registers, 0, 2 and 3, and the float4 is added ahead of the
    // others so that its four values are there to be left behind by a faulty conversion.
    ASSERT_EQ(map.AddConstantEntry("F", Entry::kPoint4, 0, 0, 1, nullptr, 16, 16, four, true), 0u);
    ASSERT_EQ(map.AddConstantEntry("B", Entry::kBool, 0, 2, 1, nullptr, 1, 1, &off, true), 0u);
    ASSERT_EQ(map.AddConstantEntry("U", Entry::kUnsigned, 0, 3, 1, nullptr, 4, 4, &seven, true),
              0u);
    EXPECT_EQ(map.SetShaderConstants(context, plain, false), 0u);
    // Constants wait in the register cache until it is flushed; without this call the reads below
    // would not see what the draw set.
    renderer->GetRenderState()->GetConstantRegisterCache()->Flush();
    gpu::IDirect3DDevice9* device = renderer->GetD3DDevice();
    // Starts at a value that is neither true nor false, so a read that writes nothing cannot pass
    // for a false bool.
    gpu::BOOL flag = 12345;
    ASSERT_EQ(device->GetVertexShaderConstantB(2, &flag, 1), gpu::D3D_OK);
    EXPECT_EQ(flag, 0) << "a false bool set after a float";
    int32_t integers[4] = {};
    ASSERT_EQ(device->GetVertexShaderConstantI(3, integers, 1), gpu::D3D_OK);
    // A single unsigned value fills all four components of its integer register: 7 is read back as
    // (7, 7, 7, 7).
    for (int c = 0; c < 4; ++c) EXPECT_EQ(integers[c], 7) << "component " << c;
}

// A compiled program's one-register float4 and colour constants go
// straight into the register cache once the program placed them: every
// draw sends what their sources hold then, the first (placing) draw and the
// later (direct) ones alike.
TEST_F(ConstantMapTest, Float4AndColourConstantsOfACompiledProgramFollowTheirSourcesOnEveryDraw) {
    // The shader multiplies by Tint and adds Glow, so both affect the result and the compiler
    // keeps both in the constant table, where the map must find them by name.
    KyD3DVertexShader* compiled = VertexProgram(
        "direct", "float4 Tint; float4 Glow;\nfloat4 main(float4 p : POSITION) : POSITION { return p * Tint + Glow; }\n");
    ASSERT_NE(compiled, nullptr);
    ASSERT_NE(compiled->GetConstantTable(), nullptr);
    KyD3DShaderConstantMap map(0);
    float tint[4] = {}, glow[4] = {};
    // The last argument is false here, unlike in the tests with fixed values: the entry goes on
    // reading the caller's array, which must outlive the map's draws. With kNoRegister the place
    // comes from the program's variable of the given name.
    ASSERT_EQ(map.AddConstantEntry("Tint", Entry::kPoint4, 0, Entry::kNoRegister, 1, "Tint", 16, 16, tint, false), 0u);
    ASSERT_EQ(map.AddConstantEntry("Glow", Entry::kColor, 0, Entry::kNoRegister, 1, "Glow", 16, 16, glow, false), 0u);
    gpu::IDirect3DDevice9* device = renderer->GetD3DDevice();
    // In each row the first four floats go to Tint and the last four to Glow. The second row
    // repeats the first, to cover a draw with unchanged values; the later ones change both
    // constants, down to an all-zero Tint.
    const float rows[][8] = {{1, 2, 3, 4, 0.5f, 0.25f, 0, 1}, {1, 2, 3, 4, 0.5f, 0.25f, 0, 1}, {-1, 0, 9, 2, 1, 1, 1, 0},
                             {0, 0, 0, 0, 0.125f, 0, 0.75f, 1}};
    for (uint32_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(r);
        // The arrays are overwritten in place and the entries are left alone, so a new value can
        // reach the device only if the draw reads the source again.
        std::memcpy(tint, rows[r], sizeof tint);
        std::memcpy(glow, rows[r] + 4, sizeof glow);
        EXPECT_EQ(map.SetShaderConstants(context, compiled, false), 0u);
        renderer->GetRenderState()->GetConstantRegisterCache()->Flush();
        for (const char* key : {"Tint", "Glow"}) {
            SCOPED_TRACE(key);
            const Entry* entry = map.GetEntry(key);
            ASSERT_NE(entry, nullptr);
            // Asserted before m_uiRegister is used, because the entry was added without a register
            // and has none to read back until the program has placed it.
            ASSERT_TRUE(entry->m_bResolved) << "placed by the first draw";
            // No row contains -7, so a register that was not read back shows up as a mismatch.
            float registers[4] = {-7, -7, -7, -7};
            ASSERT_EQ(device->GetVertexShaderConstantF(entry->m_uiRegister, registers, 1), gpu::D3D_OK);
            const float* expected = std::strcmp(key, "Tint") == 0 ? tint : glow;
            for (int c = 0; c < 4; ++c) EXPECT_EQ(registers[c], expected[c]) << "component " << c;
        }
    }
}

TEST_F(ConstantMapTest, SkinBoneMatricesTakeThreeRegistersABoneAndAloneReloadOnLaterSubmeshes) {
    KyD3DShaderConstantMap map(0);
    // The bone count sits in the upper 16 bits of the extra value: 20 bones at three registers
    // each make the 60 checked below. They fill registers 0 to 59, clear of WorldViewProj at 80.
    ASSERT_EQ(map.AddPredefinedEntry("SkinBoneMatrix3", 20u << 16, 0u, nullptr), 0u);
    ASSERT_EQ(map.AddPredefinedEntry("WorldViewProj", 0, 80u, nullptr), 0u);
    EXPECT_EQ(map.GetEntry("SkinBoneMatrix3")->m_uiRegisterCount, 60u);
    // The later submesh is drawn first, while the recorder is still empty; after a draw of submesh
    // 0 the check that WorldViewProj was not sent would fail on the old value.
    context.m_uiSubmesh = 1;
    reports.lines.clear();
    map.SetShaderConstants(context, program, false);
    EXPECT_EQ(program->sent.count("WorldViewProj"), 0u) << "a later submesh sends only its bones";
    // Without a skinning modifier the bones cannot be sent.
    EXPECT_TRUE(reports.Has("Constant SkinBoneMatrix3 failed to be set"));
    // The same map with submesh 0 sends the matrix again, so the skip depends on the context of
    // each draw and is not remembered in the entry.
    context.m_uiSubmesh = 0;
    map.SetShaderConstants(context, program, false);
    EXPECT_EQ(program->sent.count("WorldViewProj"), 1u);
}

// The products are made once for each change of the matrices: every change
// of world, view or projection must reach the next draw's constants.
TEST_F(ConstantMapTest, WorldViewProductsFollowEveryChangeOfTheirMatrices) {
    KyD3DShaderConstantMap map(0);
    ASSERT_EQ(map.AddPredefinedEntry("WorldViewProj", 0, 0u, nullptr), 0u);
    ASSERT_EQ(map.AddPredefinedEntry("WorldView", 0, 4u, nullptr), 0u);
    // The sent rows as the renderer's matrices give them now, in either layout.
    auto matches = [](const std::vector<float>& sent, const gpu::D3DMATRIX& m) {
        // A key that was not sent reads as an empty vector through operator[], and this turns it
        // into a failed match instead of an access past the end.
        if (sent.size() != 16) return false;
        // Both layouts are followed through all sixteen values, so a matrix that fits partly by
        // rows and partly by columns matches neither.
        bool rows = true, columns = true;
        for (int i = 0; i < 16; ++i) {
            rows = rows && sent[i] == m.m[i / 4][i % 4];
            columns = columns && sent[i] == m.m[i % 4][i / 4];
        }
        return rows || columns;
    };
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        gpu::D3DMATRIX wv, wvp;
        // The values are compared with ==, so the grouping matters: world times view first, then
        // projection. Another grouping can differ in the last bits of a float.
        gpu::D3DXMatrixMultiply(&wv, &renderer->GetWorldMatrix(), &renderer->GetViewMatrix());
        gpu::D3DXMatrixMultiply(&wvp, &wv, &renderer->GetProjectionMatrix());
        // Cleared at each step, so that an entry the draw fails to send shows up as missing and
        // not as the last step's matrix.
        program->sent.clear();
        map.SetShaderConstants(context, program, false);
        EXPECT_TRUE(matches(program->sent["WorldViewProj"], wvp));
        EXPECT_TRUE(matches(program->sent["WorldView"], wv));
    };
    KyFrustum frustum;
    frustum.Set(-1, 1, 1, -1, 1, 101, false);
    renderer->SetCameraData(KyPoint3{1, 2, 3}, KyPoint3{1, 0, 0}, KyPoint3{0, 1, 0}, KyPoint3{0, 0, 1}, frustum,
                            KyRect{0.0f, 1.0f, 1.0f, 0.0f});
    KyTransform world;
    world.translate = KyPoint3{4.0f, -2.0f, 7.0f};
    renderer->SetModelTransform(world, false);
    check("first object");
    // Just the scale changes here; the translation, view and projection stay, so the products must
    // be made again for a change of the world matrix alone.
    world.scale = 3.0f;
    renderer->SetModelTransform(world, false);
    check("another object");
    // The reverse case: the world matrix stays as it was while the camera and its frustum change.
    frustum.Set(-2, 2, 1, -1, 2, 50, false);
    renderer->SetCameraData(KyPoint3{0, 5, 0}, KyPoint3{0, 0, 1}, KyPoint3{0, 1, 0}, KyPoint3{-1, 0, 0}, frustum,
                            KyRect{0.0f, 1.0f, 1.0f, 0.0f});
    check("another camera");
    renderer->SetScreenSpaceCameraData(nullptr);
    check("screen space");
}

TEST_F(ConstantMapTest, AMatrixDividedByAScalarWithBothBitsIsTheTransposedInverse) {
    KyD3DShaderConstantMap map(0);
    gpu::D3DMATRIX matrix = gpu::IdentityMatrix();
    matrix.m[0][0] = 2.0f;
    matrix.m[3][1] = 4.0f;  // a translation
    const float half = 0.5f;
    ASSERT_EQ(map.AddConstantEntry("M", Entry::kMatrix4, 0, 0, 4, nullptr, 64, 64, &matrix, true), 0u);
    ASSERT_EQ(map.AddConstantEntry("S", Entry::kFloat, 0, 4, 1, nullptr, 4, 4, &half, true), 0u);
    // The operator word packs its operands by their order in the map, not by register: entry 0 (M)
    // in the low bits and entry 1 (S, though in register 4) from bit 12. Bits 24 and 25 ask for
    // the inverse and the transpose, and the value 2 from bit 28 selects division.
    const uint32_t word = 0u | (1u << 12) | (1u << 24) | (1u << 25) | (2u << 28);
    ASSERT_EQ(map.AddOperatorEntry("Result", 0, word, 8, 4, nullptr), 0u);
    const std::vector<float> sent = Send(map, "Result");
    ASSERT_EQ(sent.size(), 16u);
    // (M / 0.5) = 2M; its inverse, transposed.
    gpu::D3DMATRIX doubled = matrix, inverse, expected;
    for (auto& row : doubled.m)
        for (float& v : row) v *= 2.0f;
    // With these numbers the doubled matrix has the diagonal (4, 2, 2, 2) and 8 at [3][1]. Its
    // inverse has (0.25, 0.5, 0.5, 0.5) and -2 at [3][1], which the transpose moves to [1][3]; a
    // missing inverse or transpose therefore shows.
    gpu::D3DXMatrixInverse(&inverse, nullptr, &doubled);
    gpu::D3DXMatrixTranspose(&expected, &inverse);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(sent[i], expected.m[i / 4][i % 4]) << i;
}

TEST_F(ConstantMapTest, AnOperatorNamingAMissingEntryReportsInvalidEntries) {
    KyD3DShaderConstantMap map(0);
    const float one = 1.0f;
    ASSERT_EQ(map.AddConstantEntry("S", Entry::kFloat, 0, 0, 1, nullptr, 4, 4, &one, true), 0u);
    // The second operand is entry 7, while the map holds one constant and this operator. Adding
    // still returns 0, because operands are looked up when the constants are sent; the error
    // appears at the draw.
    ASSERT_EQ(map.AddOperatorEntry("Bad", 0, (7u << 12) | (3u << 28), 1, 1, nullptr), 0u);
    map.SetShaderConstants(context, program, false);
    EXPECT_TRUE(reports.Has("Invalid entries in OperatorConstant"));
    EXPECT_EQ(program->sent.count("Bad"), 0u);
}

TEST_F(ConstantMapTest, PredefinedValuesOfTheAlphaPropertyAndTime) {
    KyPointer<KyAlphaProperty> alpha = new KyAlphaProperty();
    // Stores function 4 in the flag bits from 10 up; the draw is expected to turn it into the
    // vector (0, 1, 1, 0).
    alpha->SetFlags(static_cast<uint16_t>(4u << 10));
    // The reference is a byte and is sent as a fraction of 255: 51 / 255 = 0.2, repeated across
    // the register.
    alpha->SetTestRef(51);
    properties->SetAt(KyProperty::kAlpha, alpha);
    // The time the object's time controller keeps.
    KyPointer<KyTimeSyncController> clock = new KyTimeSyncController();
    // The controller needs its target before the update, since the time is kept with the object
    // and the draw looks for it there. Without this the entry fails, as
    // TimeWithoutItsExtraDataIsAnUnknownEntry shows.
    clock->SetTarget(object);
    clock->Update(2.5f);
    KyD3DShaderConstantMap map(0);
    ASSERT_EQ(map.AddPredefinedEntry("AlphaTestFunction", 0, 0u, nullptr), 0u);
    ASSERT_EQ(map.AddPredefinedEntry("AlphaTestRef", 0, 1u, nullptr), 0u);
    ASSERT_EQ(map.AddPredefinedEntry("time", 0, 2u, nullptr), 0u);
    map.SetShaderConstants(context, program, false);
    EXPECT_EQ(First4(program->sent["AlphaTestFunction"]), Four(0, 1, 1, 0));
    EXPECT_FLOAT_EQ(program->sent["AlphaTestRef"][0], 0.2f);
    EXPECT_FLOAT_EQ(program->sent["AlphaTestRef"][3], 0.2f);
    EXPECT_EQ(First4(program->sent["time"]), Four(2.5f, 2.5f, 2.5f, 2.5f));
}

TEST_F(ConstantMapTest, AnInverseTextureTransformUndoesTheTransform) {
    const float translate[2] = {0.25f, -0.5f}, scale[2] = {2.0f, 4.0f}, centre[2] = {0.5f, 0.5f};
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    auto* map = new KyTexturingProperty::Map();
    map->SetTextureTransform(
        new KyTextureTransform(translate, 0.5f, scale, centre, KyTextureTransform::kRotateAboutCenter));
    ASSERT_TRUE(texturing->SetMap(KyTexturingProperty::kBase, map));
    properties->SetAt(KyProperty::kTexturing, texturing);
    KyD3DShaderConstantMap constants(0);
    ASSERT_EQ(constants.AddPredefinedEntry("TexTransformBase", 0, 0u, nullptr), 0u);
    ASSERT_EQ(constants.AddPredefinedEntry("InvTexTransformBase", 0, 4u, nullptr), 0u);
    EXPECT_EQ(constants.SetShaderConstants(context, program, false), 0u);
    // References into the recorder's map stay valid when the next operator[] inserts a key, since
    // std::map does not move its elements; another draw would change the vectors behind them.
    const std::vector<float>& forward = program->sent["TexTransformBase"];
    const std::vector<float>& inverse = program->sent["InvTexTransformBase"];
    ASSERT_EQ(forward.size(), 16u);
    ASSERT_EQ(inverse.size(), 16u);
    // Both go out in the same register layout, so their product is the
    // identity either way round; the transform itself is not.
    float offIdentity = 0.0f;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float product = 0.0f;
            // Element (r, c) of the product: row r of the forward matrix with column c of the
            // inverse, both stored as four rows of four.
            for (int k = 0; k < 4; ++k) product += forward[size_t(4 * r + k)] * inverse[size_t(4 * k + c)];
            EXPECT_NEAR(product, r == c ? 1.0f : 0.0f, 1e-5f) << r << "," << c;
            offIdentity += std::fabs(forward[size_t(4 * r + c)] - (r == c ? 1.0f : 0.0f));
        }
    // Guards against an empty pass: if both constants were sent as the identity, every product
    // check above would succeed.
    EXPECT_GT(offIdentity, 0.1f);
}

TEST_F(ConstantMapTest, TimeWithoutItsExtraDataIsAnUnknownEntry) {
    KyD3DShaderConstantMap map(0);
    ASSERT_EQ(map.AddPredefinedEntry("time", 0, 2u, nullptr), 0u);
    // The name is valid, so adding it succeeds; the failure comes at the draw, as a nonzero
    // result, a message and nothing sent, because no time controller was set on this object.
    EXPECT_EQ(map.SetShaderConstants(context, program, false), 1u);
    EXPECT_TRUE(reports.Has("Constant time has unknown entry"));
    EXPECT_EQ(program->sent.count("time"), 0u);
}

TEST_F(ConstantMapTest, ObjectValuesOfADirectionalLightAndATextureEffect) {
    KyPointer<KyDirectionalLight> light = new KyDirectionalLight();
    KyMatrix3 rotation;
    // The first column is the direction: (0, 0, 1).
    rotation.SetCols({0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
    light->SetRotate(rotation);
    light->Update(0.0f);
    KyPointer<KyTextureEffect> effect = new KyTextureEffect();
    effect->SetTextureType(KyDynamicEffect::kProjectedLight);
    effect->SetCoordinateGenerationType(KyTextureEffect::kSphereMap);
    effects->AddEffect(light);
    effects->AddEffect(effect);
    KyD3DShaderConstantMap map(0);
    ASSERT_EQ(map.AddObjectEntry("WorldPosition", 0u, nullptr, 0, KyShaderConstantMap::kDirectionalLight, 1), 0u);
    ASSERT_EQ(map.AddObjectEntry("Attenuation", 1u, nullptr, 0, KyShaderConstantMap::kDirectionalLight, 1), 0u);
    ASSERT_EQ(map.AddObjectEntry("TexCoordGen", 2u, nullptr, 0, KyShaderConstantMap::kProjectedLightMap, 1), 0u);
    map.SetShaderConstants(context, program, false);
    // A directional light has no place of its own, so a point far back along its direction is
    // sent: (0, 0, 1) times -1048576 gives z = -1048576, with w = 1.
    EXPECT_EQ(First4(program->sent["WorldPosition"]), Four(0, 0, -1048576.0f, 1));
    // The constant term is one and the others are zero, so the light does not fade with distance.
    EXPECT_EQ(First4(program->sent["Attenuation"]), Four(1, 0, 0, 0));
    // The generation type is sent as a float in the first component, with zeros after it.
    EXPECT_EQ(First4(program->sent["TexCoordGen"]), Four(3.0f, 0, 0, 0));
}

TEST_F(ConstantMapTest, AMissingLightSendsTheDefaults) {
    KyD3DShaderConstantMap map(0);
    // The effect state is left empty, so the entry has no light to read; the draw still succeeds
    // and sends the default (1, 0, 0, 1).
    ASSERT_EQ(map.AddObjectEntry("WorldDirection", 0u, nullptr, 3, KyShaderConstantMap::kDirectionalLight, 1), 0u);
    EXPECT_EQ(map.SetShaderConstants(context, program, false), 0u);
    EXPECT_EQ(First4(program->sent["WorldDirection"]), Four(1, 0, 0, 1));
    EXPECT_FALSE(reports.Has("nonexistent KyDynamicEffect")) << "reported only when asked for";
    // Asked for through the renderer's switch: a warning, and still no
    // failed draw.
    renderer->SetWarnMissingDynamicEffects(true);
    EXPECT_EQ(map.SetShaderConstants(context, program, false), 0u);
    renderer->SetWarnMissingDynamicEffects(false);
    EXPECT_TRUE(reports.Has(
        "KyD3DShaderConstantMap::SetShaderConstants - Constant WorldDirection references a "
        "nonexistent KyDynamicEffect object. Default values used."));
}

TEST_F(ConstantMapTest, AttributeValuesComeFromTheObjectsExtraDataThroughItsCache) {
    KyPointer<KyColorExtraData> color = new KyColorExtraData(KyColorA{0.1f, 0.2f, 0.3f, 0.4f});
    color->SetName(KyFixedString("Glow"));
    object->AddExtraData(color);
    KyD3DShaderConstantMap map(0);
    ASSERT_EQ(map.AddAttributeEntry("Glow", Entry::kPoint4, 0, 5u, 1, nullptr, 0, 0, nullptr, false), 0u);
    KyPointer<KySCMExtraData> cache = new KySCMExtraData(KySCMExtraData::GetExtraDataName(), 1, 0, 0);
    object->AddExtraData(cache);
    // Two draws cover both paths: the first has to find the extra data and fill the cache pair,
    // the second runs with the pair already filled and must send the same colour.
    for (int draw = 0; draw < 2; ++draw) {
        SCOPED_TRACE(draw);
        // Starts each draw at the first pair again; the cache was made with room for one, which
        // both draws are expected to use.
        cache->ResetCursors();
        EXPECT_EQ(First4(Send(map, "Glow")), Four(0.1f, 0.2f, 0.3f, 0.4f));
        // The pair refers to the colour object itself, not to a copy, and the key checked after it
        // is the 5 given when the entry was added.
        ASSERT_EQ(cache->GetPairs(0)[0].extra.Get(), color.Get());
        EXPECT_EQ(cache->GetPairs(0)[0].key, 5u);
    }
}

}  // namespace
