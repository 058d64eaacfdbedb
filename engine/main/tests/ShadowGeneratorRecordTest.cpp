// The shadow generator's file record (both byte orders, before and after
// the fitting values), its refusals and clamps, and its cloning.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/main/effects/KyLight.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace kytest {
namespace {

using kyf::FieldWriter;
using kyf::FileBytes;

// Holds the values that File() writes into a hand-built generator record; the tests change single
// fields, load the bytes through the stream and compare what the generator took over. The defaults
// form a valid record, so a test that alters one field knows what caused the result. The last
// three values reach the file only in versions that have them. Later tests build live objects
// instead and send them through saving or cloning.
struct RecordFields {
    uint16_t flags = 0x01D3;
    uint32_t casterCount = 0;
    uint32_t lightLink = 0;
    float bias = 0.25f;
    uint16_t size = 512;
    float nearPlane = 2.0f, farPlane = 30.0f, width = 7.0f;
};

// Needs the shadow manager but no renderer: loading looks up techniques and registers generators,
// and nothing is drawn.
class ShadowGeneratorRecordTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(KyShadowManager::Initialize());
    }
    void TearDown() override {
        KyShadowManager::Shutdown();
        EngineTest::TearDown();
    }
    // A test light (object 0) and a generator of it (object 1).
    static FileBytes File(uint32_t version, bool bigEndian, const RecordFields& fields) {
        FileBytes file;
        file.version = version;
        file.line = "Kestrion File Format, Version " + std::to_string(version >> 24) + "." +
                    std::to_string((version >> 16) & 0xFF) + "." + std::to_string((version >> 8) & 0xFF) + "." +
                    std::to_string(version & 0xFF);
        file.bigEndian = bigEndian;
        // Objects name their class by its place in this list and records name strings by theirs,
        // so the order matters: the generator's leading 1 selects the technique's name, not
        // "Lamp".
        file.classes = {"TestEffect", "KyShadowGenerator"};
        file.strings = {"Lamp", "KyPCFShadowTechnique"};
        FieldWriter light = file.Writer();
        kyf::PutObjectNET(light, 0, {}, 0xFFFFFFFF);
        kyf::PutAVObject(light, 0, 0.0f, {});
        light.U8(1).U32(0);
        FieldWriter generator = file.Writer();
        generator.U32(1).U16(fields.flags).U32(fields.casterCount);
        // The count is written as given, but at most two links follow. A count of 0x40000000
        // therefore claims far more than the record holds without the test having to build it.
        for (uint32_t i = 0; i < fields.casterCount && i < 2; ++i) generator.U32(0);
        generator.U32(0).U32(fields.lightLink).F32(fields.bias).U16(fields.size);
        // An older file ends its record before these values, so a reader that expected them there
        // would run past the end.
        if (version >= KyShadowGenerator::kVersionFittingValues)
            generator.F32(fields.nearPlane).F32(fields.farPlane).F32(fields.width);
        file.objects = {{0, light.Get()}, {1, generator.Get()}};
        // Both objects are top objects, so the generator can be found even when the light does not
        // end up pointing to it.
        file.topObjects = {0, 1};
        return file;
    }
    // Searches the top objects instead of going through the light, because a refused generator is
    // not attached to its light. Null when the file gave none.
    KyShadowGenerator* Loaded() {
        for (uint32_t i = 0; i < m_stream->GetObjectCount(); ++i)
            if (auto* generator = KyDynamicCast<KyShadowGenerator>(Top(i))) return generator;
        return nullptr;
    }
};

TEST_F(ShadowGeneratorRecordTest, TheRecordReadsTheSameInBothByteOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        ASSERT_TRUE(LoadBytes(File(0x1E010003, big, {}).Build())) << m_stream->GetLastErrorMessage();
        KyShadowGenerator* generator = Loaded();
        ASSERT_NE(generator, nullptr);
        auto* light = KyDynamicCast<KyDynamicEffect>(Top(0));
        ASSERT_NE(light, nullptr);
        // The file stores the link from the generator to the light. The way back from the light
        // has to be set up while loading.
        EXPECT_EQ(generator->GetDynamicEffect(), light);
        EXPECT_EQ(light->GetShadowGenerator(), generator);
        // The active bit is left out on both sides, because the manager switches it too and it
        // need not match the file.
        EXPECT_EQ(generator->GetFlags() & ~KyShadowGenerator::ACTIVE, 0x01D3 & ~KyShadowGenerator::ACTIVE);
        EXPECT_EQ(generator->GetShadowTechnique(), KyShadowManager::Get()->GetActiveTechnique(1));
        EXPECT_EQ(generator->GetDepthBias(), 0.25f);
        EXPECT_EQ(generator->GetSizeHint(), 512u);
        EXPECT_EQ(generator->GetNearClippingDistance(), 2.0f);
        EXPECT_EQ(generator->GetFarClippingDistance(), 30.0f);
        EXPECT_EQ(generator->GetDirectionalFrustumWidth(), 7.0f);
        // A lower bound only, as the loop loads twice and the count may include more than the
        // latest generator.
        EXPECT_GE(KyShadowManager::Get()->GetGeneratorCount(), 1u);
    }
}

TEST_F(ShadowGeneratorRecordTest, FilesBefore20307LeaveTheFittingValuesAtZero) {
    ASSERT_TRUE(LoadBytes(File(0x14030006, false, {}).Build())) << m_stream->GetLastErrorMessage();
    KyShadowGenerator* generator = Loaded();
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->GetSizeHint(), 512u);
    EXPECT_EQ(generator->GetNearClippingDistance(), 0.0f);
    EXPECT_EQ(generator->GetFarClippingDistance(), 0.0f);
    EXPECT_EQ(generator->GetDirectionalFrustumWidth(), 0.0f);
}

TEST_F(ShadowGeneratorRecordTest, OutsideValuesAreClampedWhereTheyEnter) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        float value;
        uint16_t size;
        float expectedValue;
        uint16_t expectedSize;
    };
    // Value and size are tested side by side but do not depend on each other. NaN, infinity and
    // negative numbers become 0, while 3.0e38 is finite and stays. A size of 0 becomes 1024, sizes
    // above 2048 become 2048, and both 2048 and 1 pass unchanged.
    const Row rows[] = {
        {"NaN", nan, 0, 0.0f, 1024},
        {"infinity", inf, 4096, 0.0f, 2048},
        {"negative", -3.0f, 2049, 0.0f, 2048},
        {"huge", 3.0e38f, 2048, 3.0e38f, 2048},
        {"plain", 5.5f, 1, 5.5f, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordFields fields;
        fields.nearPlane = fields.farPlane = fields.width = row.value;
        fields.size = row.size;
        ASSERT_TRUE(LoadBytes(File(0x1E010003, false, fields).Build())) << m_stream->GetLastErrorMessage();
        KyShadowGenerator* generator = Loaded();
        ASSERT_NE(generator, nullptr);
        EXPECT_EQ(generator->GetNearClippingDistance(), row.expectedValue);
        EXPECT_EQ(generator->GetFarClippingDistance(), row.expectedValue);
        EXPECT_EQ(generator->GetDirectionalFrustumWidth(), row.expectedValue);
        EXPECT_EQ(generator->GetSizeHint(), row.expectedSize);
    }
}

// A bad generator costs only itself: the light still loads.
TEST_F(ShadowGeneratorRecordTest, ABadGeneratorIsRefusedAndTheRestLoads) {
    struct Row {
        const char* name;
        uint32_t casterCount;
        uint32_t lightLink;
    };
    // The count of 0x40000000 is chosen with care: at four bytes a link it needs 2^32 bytes, which
    // wraps to 0 in 32 bits, so a length check done in 32 bits would let it pass. Link 1 is the
    // generator itself, an object that exists but is no light.
    const Row rows[] = {
        {"counts past the record", 0x40000000, 0},
        {"a light link that is no light", 0, 1},
        {"a light link to nothing", 0, 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordFields fields;
        fields.casterCount = row.casterCount;
        fields.lightLink = row.lightLink;
        // Taken anew for each row and compared after the load, to show that a refused generator is
        // never left registered.
        const uint32_t before = KyShadowManager::Get()->GetGeneratorCount();
        ASSERT_TRUE(LoadBytes(File(0x1E010003, false, fields).Build())) << m_stream->GetLastErrorMessage();
        // The refusal is not an error of the stream. The generator object still exists and carries
        // the mark itself, while the light has no generator.
        EXPECT_EQ(m_stream->GetLastError(), 0u);
        auto* light = KyDynamicCast<KyDynamicEffect>(Top(0));
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->GetShadowGenerator(), nullptr);
        KyShadowGenerator* generator = Loaded();
        ASSERT_NE(generator, nullptr);
        EXPECT_TRUE(generator->WasRecordRefused());
        EXPECT_EQ(KyShadowManager::Get()->GetGeneratorCount(), before);
    }
}

TEST_F(ShadowGeneratorRecordTest, ASavedGeneratorLoadsBackEqual) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> keepOut = new KyNode();
    KyPointer<KyNode> unlit = new KyNode();
    // The order of attaching fixes the indices used after loading: keepOut is 0, unlit is 1 and
    // the light is 2.
    root->AttachChild(keepOut);
    root->AttachChild(unlit);
    KyPointer<TestEffect> light = new TestEffect();
    root->AttachChild(light);
    root->AttachEffect(light);
    KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
    ASSERT_TRUE(KyShadowManager::Get()->RegisterShadowGenerator(generator));
    generator->SetShadowTechnique("KyVSMShadowTechnique", false);
    generator->AttachUnaffectedCasterNode(keepOut);
    generator->AttachUnaffectedReceiverNode(unlit);
    generator->SetDepthBias(0.5f);
    generator->SetSizeHint(256);
    generator->SetNearClippingDistance(1.5f);
    generator->SetFarClippingDistance(9.0f);
    generator->SetDirectionalFrustumWidth(4.0f);
    // Read after the setters, since attaching nodes and changing values may alter the flags. The
    // change flag is masked in the comparison because it tells of pending work, not of a stored
    // setting.
    const uint16_t flags = generator->GetFlags();
    // Only the root is passed in, so the generator gets into the file through its light, and the
    // two nodes are shared with the tree instead of being written as strangers.
    const std::vector<uint8_t> bytes = SaveToBytes({root});
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(LoadBytes(bytes)) << m_stream->GetLastErrorMessage();
    auto* loadedRoot = KyDynamicCast<KyNode>(Top(0));
    ASSERT_NE(loadedRoot, nullptr);
    auto* loadedLight = KyDynamicCast<TestEffect>(loadedRoot->GetAt(2));
    ASSERT_NE(loadedLight, nullptr);
    KyShadowGenerator* loaded = loadedLight->GetShadowGenerator();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetShadowTechnique(), KyShadowManager::Get()->GetActiveTechnique(2));
    EXPECT_EQ(loaded->GetFlags() & ~KyShadowGenerator::NODE_LISTS_CHANGED,
              flags & ~KyShadowGenerator::NODE_LISTS_CHANGED);
    EXPECT_EQ(loaded->GetDepthBias(), 0.5f);
    EXPECT_EQ(loaded->GetSizeHint(), 256u);
    EXPECT_EQ(loaded->GetNearClippingDistance(), 1.5f);
    EXPECT_EQ(loaded->GetFarClippingDistance(), 9.0f);
    EXPECT_EQ(loaded->GetDirectionalFrustumWidth(), 4.0f);
    ASSERT_EQ(loaded->GetUnaffectedCasterNodes().GetSize(), 1u);
    // Compared by identity with the loaded tree: the link must lead to the node read back with it,
    // not to the original or to a second copy.
    EXPECT_EQ(loaded->GetUnaffectedCasterNodes().GetHead()->item, loadedRoot->GetAt(0));
    ASSERT_EQ(loaded->GetUnaffectedReceiverNodes().GetSize(), 1u);
    EXPECT_EQ(loaded->GetUnaffectedReceiverNodes().GetHead()->item, loadedRoot->GetAt(1));
}

// Lights read back with their generators are in their shadowed forms, so
// that receivers' shaders and constants find them as shadow-casting lights.
TEST_F(ShadowGeneratorRecordTest, LoadedLightsWithActiveGeneratorsAreInTheirShadowedForms) {
    KyPointer<KyNode> root = new KyNode();
    // The order here is also the order of the children and of the expected types below, so the
    // three have to be changed together.
    const KyPointer<KyLight> lights[3] = {new KyDirectionalLight(), new KyPointLight(), new KySpotLight()};
    for (KyLight* light : lights) {
        root->AttachChild(light);
        root->AttachEffect(light);
        KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
        ASSERT_TRUE(KyShadowManager::Get()->RegisterShadowGenerator(generator));
    }
    const std::vector<uint8_t> bytes = SaveToBytes({root});
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(LoadBytes(bytes)) << m_stream->GetLastErrorMessage();
    auto* loadedRoot = KyDynamicCast<KyNode>(Top(0));
    ASSERT_NE(loadedRoot, nullptr);
    // The effect types expected for a directional, a point and a spot light with an active
    // generator, in the order of the lights above.
    const uint8_t shadowed[3] = {6, 5, 7};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* light = KyDynamicCast<KyLight>(loadedRoot->GetAt(i));
        ASSERT_NE(light, nullptr);
        ASSERT_NE(light->GetShadowGenerator(), nullptr);
        EXPECT_TRUE(light->GetShadowGenerator()->GetActive());
        EXPECT_EQ(light->GetEffectType(), shadowed[i]);
    }
}

// Copy mode 0 copies no node; mode 1 only nodes cloned with it; mode 2
// the clone where one exists, else the node itself.
TEST_F(ShadowGeneratorRecordTest, ClonesTakeTheNodesTheCopyModeAllows) {
    KyPointer<KyNode> outside = new KyNode();
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> inside = new KyNode();
    root->AttachChild(inside);
    KyPointer<TestEffect> light = new TestEffect();
    root->AttachChild(light);
    root->AttachEffect(light);
    KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
    ASSERT_TRUE(KyShadowManager::Get()->RegisterShadowGenerator(generator));
    // This node is outside the cloned tree and has no clone, while the next one is a child of the
    // root and gets one. That difference is what separates the modes: none gives 0 casters, cloned
    // gives 1 and all gives 2.
    generator->AttachUnaffectedCasterNode(outside);
    generator->AttachUnaffectedCasterNode(inside);
    generator->SetNearClippingDistance(3.0f);
    struct Row {
        int32_t mode;
        uint32_t casters;
    };
    for (const Row& row : {Row{KyCloneContext::kRelationNone, 0}, Row{KyCloneContext::kRelationCloned, 1},
                           Row{KyCloneContext::kRelationAll, 2}}) {
        SCOPED_TRACE("mode " + std::to_string(row.mode));
        KyCloneContext context(37);
        context.m_affectedNodeRelation = row.mode;
        KyPointer<KyNode> copy = static_cast<KyNode*>(root->CloneWithProcess(context));
        ASSERT_NE(copy, nullptr);
        // Index 1, because inside was attached to the root before the light.
        auto* copiedLight = KyDynamicCast<TestEffect>(copy->GetAt(1));
        ASSERT_NE(copiedLight, nullptr);
        KyShadowGenerator* clone = copiedLight->GetShadowGenerator();
        ASSERT_NE(clone, nullptr);
        // The copied light must have a generator of its own; sharing the original's would tie two
        // lights to one set of maps and settings.
        EXPECT_NE(clone, generator.Get());
        EXPECT_EQ(clone->GetNearClippingDistance(), 3.0f);
        EXPECT_EQ(clone->GetUnaffectedCasterNodes().GetSize(), row.casters);
        if (row.casters >= 1) {
            // In mode 2 the head is again the clone of inside, although outside was attached
            // first, and it is the clone rather than the original node.
            EXPECT_EQ(clone->GetUnaffectedCasterNodes().GetHead()->item, copy->GetAt(0));
        }
        // Removes the clone from the manager before the next mode makes another, so that
        // generators do not pile up over the loop.
        KyShadowManager::Get()->DeleteShadowGenerator(clone);
    }
}

}  // namespace
}  // namespace kytest
