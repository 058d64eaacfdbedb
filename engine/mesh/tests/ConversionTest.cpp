// Older geometry loads as meshes: joined strips, lines, skin weights and
// the skinning modifier, a skinned bound clamped as a reload clamps it,
// shared data, refused arrays, top-level geometry,
// the default material under a renderer, the version switch, and the
// library's registrations.
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "engine/main/geometry/KyGeometry.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/conversion/KyLegacyGeometryConversion.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/mesh/tests/MeshTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tools/kyf/KyfLegacy.h"

namespace meshtest {
namespace {

using E = KyDataStreamElement;
using S = KyDataStream;
constexpr uint32_t kNull = 0xFFFFFFFF;
constexpr uint32_t kOld = 0x14030009;  // 20.3.0.9

// An older file built record by record: a root node over its geometries.
struct OldFile {
    kyf::FileBytes file;
    std::vector<uint32_t> children;

    explicit OldFile(uint32_t version = kOld) {
        file.version = version;
        char line[64];
        snprintf(line, sizeof(line), "Kestrion File Format, Version %u.%u.%u.%u", version >> 24,
                 (version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF);
        file.line = line;
        file.classes = {"KyNode",      "KyTriStrips",    "KyTriStripsData", "KyLines",
                        "KyLinesData", "KySkinInstance", "KySkinData"};
        file.strings = {"Root"};
        file.objects.push_back({0, {}});  // the root, written by Build
        file.topObjects = {0};
    }
    uint32_t Add(uint16_t classIndex, const kyf::FieldWriter& record) {
        file.objects.push_back({classIndex, record.Get()});
        return static_cast<uint32_t>(file.objects.size() - 1);
    }
    // A strip geometry over a data object of `vertices` vertices; the data
    // is shared when given.
    uint32_t Strips(uint16_t vertices, const std::vector<uint16_t>& lengths,
                    const std::vector<uint16_t>& points, uint32_t skin = kNull,
                    uint32_t data = kNull) {
        kyf::GeometryFields fields;
        fields.skin = skin;
        const uint32_t geometry = Add(1, kyf::FieldWriter());
        if (data == kNull) {
            kyf::FieldWriter record = file.Writer();
            kyf::GeometryDataFields dataFields;
            dataFields.vertices = vertices;
            dataFields.hasNormals = true;
            kyf::PutGeometryData(record, file.version, dataFields);
            uint16_t triangles = 0;
            for (uint16_t length : lengths)
                triangles = static_cast<uint16_t>(triangles + length - 2);
            record.U16(triangles);
            kyf::PutTriStripsData(record, lengths, points);
            data = Add(2, record);
        }
        fields.model = data;
        kyf::FieldWriter record = file.Writer();
        kyf::PutGeometry(record, file.version, kNull, "", fields);
        file.objects[geometry].record = record.Get();
        children.push_back(geometry);
        return data;
    }
    void Lines(uint16_t vertices, const std::vector<uint8_t>& flags) {
        kyf::FieldWriter data = file.Writer();
        kyf::GeometryDataFields dataFields;
        dataFields.vertices = vertices;
        kyf::PutGeometryData(data, file.version, dataFields);
        for (uint8_t flag : flags) data.U8(flag);
        const uint32_t dataIndex = Add(4, data);
        kyf::GeometryFields fields;
        fields.model = dataIndex;
        kyf::FieldWriter record = file.Writer();
        kyf::PutGeometry(record, file.version, kNull, "", fields);
        children.push_back(Add(3, record));
    }
    // A skin of `weights.size()` bones under the root; bone b weighs the
    // listed (vertex, weight) pairs. The skin transform scales by
    // `skinScale`; every bone's bound is `boneBound`. Its index, to pass to
    // Strips.
    uint32_t Skin(const std::vector<std::vector<std::pair<uint16_t, float>>>& weights,
                  float skinScale = 1.0f, const KyBound& boneBound = {{0, 0, 0}, 1.0f}) {
        const uint32_t skin = Add(5, kyf::FieldWriter());
        kyf::FieldWriter data = file.Writer();
        auto transform = [](kyf::FieldWriter& out, float scale) {
            for (int i = 0; i < 9; ++i) out.F32(i % 4 == 0 ? 1.0f : 0.0f);
            out.F32(0).F32(0).F32(0).F32(scale);
        };
        transform(data, skinScale);
        data.U32(static_cast<uint32_t>(weights.size())).U8(1);
        for (const auto& bone : weights) {
            transform(data, 1.0f);
            data.F32(boneBound.center.x).F32(boneBound.center.y).F32(boneBound.center.z);
            data.F32(boneBound.radius).U16(static_cast<uint16_t>(bone.size()));
            for (const auto& [vertex, weight] : bone) data.U16(vertex).F32(weight);
        }
        const uint32_t skinData = Add(6, data);
        kyf::FieldWriter instance = file.Writer();
        instance.U32(skinData).U32(kNull).U32(0).U32(static_cast<uint32_t>(weights.size()));
        for (size_t b = 0; b < weights.size(); ++b) {
            kyf::FieldWriter bone = file.Writer();
            kyf::PutObjectNET(bone, kNull, {}, kNull);
            kyf::PutAVObject(bone, 0x10, float(b), {});
            kyf::PutNode(bone, {}, {});
            const uint32_t index = Add(0, bone);
            instance.U32(index);
            children.push_back(index);
        }
        file.objects[skin].record = instance.Get();
        return skin;
    }
    std::vector<uint8_t> Build() {
        kyf::FieldWriter root = file.Writer();
        kyf::PutObjectNET(root, 0, {}, kNull);
        kyf::PutAVObject(root, 0x10, 0.0f, {});
        kyf::PutNode(root, children, {});
        file.objects[0].record = root.Get();
        return file.Build();
    }
};

class ConversionTest : public MeshTest {
protected:
    KyNode* LoadRoot(const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(LoadBytes(bytes)) << m_stream->GetLastErrorMessage();
        return KyDynamicCast<KyNode>(Top(0));
    }
};

TEST_F(ConversionTest, StripsJoinIntoOneWithTheirWindingKept) {
    OldFile old;
    old.Strips(7, {4, 3}, {0, 1, 2, 3, 4, 5, 6});
    KyNode* root = LoadRoot(old.Build());
    ASSERT_NE(root, nullptr);
    auto* mesh = KyDynamicCast<KyMesh>(root->GetAt(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPrimitiveType(), KyMesh::PRIMITIVE_TRISTRIPS);
    // 4, the join (3, 4), 3 more; the count before the second strip is even,
    // so no extra index; one filler fills the room of 7 + 3.
    EXPECT_EQ(ReadIndices(mesh), (std::vector<uint32_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 6}));
    KyDataStreamLock positions(mesh, KySemantic::Position(), 0, E::F_FLOAT32_3, S::LOCK_READ);
    ASSERT_TRUE(positions.IsLocked());
    float p[3];
    std::memcpy(p, positions.GetElementRange(0).m_pointer + 12 * 5, 12);
    EXPECT_EQ(p[1], 10.0f) << "vertex 5 at (5, 10, 0)";
    EXPECT_TRUE(mesh->ContainsData(KySemantic::Normal(), 0));
}

TEST_F(ConversionTest, LinesCloseTheirLoopAtTheLastVertex) {
    OldFile old;
    old.Lines(3, {1, 1, 1});
    KyNode* root = LoadRoot(old.Build());
    ASSERT_NE(root, nullptr);
    auto* mesh = KyDynamicCast<KyMesh>(root->GetAt(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPrimitiveType(), KyMesh::PRIMITIVE_LINES);
    EXPECT_EQ(ReadIndices(mesh), (std::vector<uint32_t>{0, 1, 1, 2, 2, 0}));
}

TEST_F(ConversionTest, SoftwareSkinsKeepTheirFourLargestWeightsNormalised) {
    OldFile old;
    // Vertex 0 weighs 0.1 ... 0.5 on five bones; vertex 1 nothing positive.
    const uint32_t skin = old.Skin(
        {{{0, 0.1f}, {1, -0.5f}}, {{0, 0.5f}}, {{0, 0.2f}}, {{0, 0.3f}}, {{0, 0.4f}, {1, 0.0f}}});
    old.Strips(3, {3}, {0, 1, 2}, skin);
    KyNode* root = LoadRoot(old.Build());
    ASSERT_NE(root, nullptr);
    auto* mesh = KyDynamicCast<KyMesh>(root->GetAt(5));
    ASSERT_NE(mesh, nullptr);
    KyDataStreamLock weights(mesh, KySemantic::BlendWeight(), 0, E::F_FLOAT32_4, S::LOCK_READ);
    KyDataStreamLock indices(mesh, KySemantic::BlendIndices(), 0, E::F_INT16_4, S::LOCK_READ);
    ASSERT_TRUE(weights.IsLocked() && indices.IsLocked());
    float w[8];
    int16_t b[8];
    std::memcpy(w, weights.GetElementRange(0).m_pointer, sizeof(w));
    std::memcpy(b, indices.GetElementRange(0).m_pointer, sizeof(b));
    const float expected[4] = {0.5f / 1.4f, 0.4f / 1.4f, 0.3f / 1.4f, 0.2f / 1.4f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(w[k], expected[k], 1e-6) << k;
    EXPECT_EQ(std::vector<int16_t>(b, b + 4), (std::vector<int16_t>{1, 4, 3, 2}));
    EXPECT_EQ(w[4], 1.0f) << "no positive weight: all on bone 0";
    EXPECT_EQ(b[4], 0);
    auto* modifier = KyDynamicCast<KySkinningMeshModifier>(mesh->GetModifierAt(0));
    ASSERT_NE(modifier, nullptr);
    EXPECT_TRUE(modifier->GetSoftwareSkinned());
    EXPECT_EQ(modifier->GetBoneCount(), 5u);
    EXPECT_EQ(modifier->GetBone(2), root->GetAt(2));
    EXPECT_NE(modifier->GetBoneBounds(), nullptr);
    EXPECT_TRUE(mesh->IsModifierActive(0)) << "attached as it was made";
    EXPECT_TRUE(mesh->ContainsData(KySemantic::PositionBP(), 0));
}

// A skinned mesh's bound is the skin's, carried by the skin transform: with
// fields each within the float range it can pass that range, which a save
// would store and its load clamp. The converted mesh holds the clamped bound
// already, so the saved file reads back the tree that was converted.
TEST_F(ConversionTest, ASkinnedMeshsBoundPastTheFloatRangeIsClampedAsItsReloadIs) {
    struct Row {
        const char* name;
        KyBound boneBound;
        KyBound expected;
    };
    const Row rows[] = {
        {"radius", {{0, 0, 0}, 2.0f}, {{0, 0, 0}, FLT_MAX}},
        {"centre", {{0, -2.0f, 0}, 1.0f}, {{0, -FLT_MAX, 0}, FLT_MAX}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OldFile old;
        old.Strips(3, {3}, {0, 1, 2},
                   old.Skin({{{0, 1.0f}, {1, 1.0f}, {2, 1.0f}}}, FLT_MAX, row.boneBound));
        KyPointer<KyNode> root(LoadRoot(old.Build()));
        ASSERT_NE(root, nullptr);
        const auto* mesh = KyDynamicCast<KyMesh>(root->GetAt(1));
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(KyDynamicCast<KySkinningMeshModifier>(mesh->GetModifierAt(0)), nullptr);
        const KyBound& bound = mesh->GetModelBound();
        EXPECT_EQ(bound.radius, row.expected.radius);
        EXPECT_EQ(bound.center.x, row.expected.center.x);
        EXPECT_EQ(bound.center.y, row.expected.center.y);
        EXPECT_EQ(bound.center.z, row.expected.center.z);

        ASSERT_TRUE(LoadBytes(SaveToBytes({root}))) << m_stream->GetLastErrorMessage();
        EXPECT_TRUE(root->IsEqual(Top(0))) << "the saved file reads back the converted tree";
    }
}

TEST_F(ConversionTest, SharedDataGivesSharedStreams) {
    OldFile old;
    const uint32_t data = old.Strips(4, {4}, {0, 1, 2, 3});
    old.Strips(4, {}, {}, kNull, data);
    KyNode* root = LoadRoot(old.Build());
    ASSERT_NE(root, nullptr);
    auto* first = KyDynamicCast<KyMesh>(root->GetAt(0));
    auto* second = KyDynamicCast<KyMesh>(root->GetAt(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->FindStreamRef(KySemantic::Position(), 0)->GetDataStream(),
              second->FindStreamRef(KySemantic::Position(), 0)->GetDataStream());
}

// What a later post-load function sees: each converted geometry with the
// mesh that took its place, the older object still alive; after the load
// the map is empty.
struct ReplacementSeen {
    uint32_t count = 0;
    uint32_t meshesInPlace = 0;
    bool oldAlive = false;
};
ReplacementSeen s_seen;

void LookAtReplacements(KyStream& stream, std::vector<KyPointer<KyObject>>&) {
    s_seen.count = stream.GetReplacementCount();
    for (uint32_t i = 0; i < stream.GetLoadedObjectCount(); ++i) {
        auto* old = KyDynamicCast<KyGeometry>(stream.GetLoadedObject(i));
        if (old == nullptr) continue;
        auto* mesh = KyDynamicCast<KyMesh>(stream.Replacement(old));
        if (mesh == nullptr) continue;
        s_seen.oldAlive = old->GetRefCount() > 0;
        if (mesh->GetParent() != nullptr) ++s_seen.meshesInPlace;
    }
}

TEST_F(ConversionTest, TheReplacementMapHoldsEachOldGeometryWithItsMeshUntilTheLoadEnds) {
    OldFile old;
    old.Strips(4, {4}, {0, 1, 2, 3});
    old.Strips(4, {4}, {0, 1, 2, 3});
    s_seen = {};
    m_stream->SetKeepObjectTable(true);
    KyStream::RegisterPostProcessFunction(&LookAtReplacements);
    KyNode* root = LoadRoot(old.Build());
    KyStream::UnregisterPostProcessFunction(&LookAtReplacements);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(s_seen.count, 2u);
    EXPECT_EQ(s_seen.meshesInPlace, 2u);
    EXPECT_TRUE(s_seen.oldAlive);
    EXPECT_EQ(m_stream->GetReplacementCount(), 0u);
    // Not an older object: its own pointer back.
    EXPECT_EQ(m_stream->Replacement(root), root);
}

TEST_F(ConversionTest, ArraysPointingOutsideTheirDataAreNotConvertedAndGo) {
    OldFile old;
    old.Strips(4, {4}, {0, 1, 2, 9});  // point 9 of 4 vertices
    old.Strips(4, {4}, {0, 1, 2, 3});
    KyNode* root = LoadRoot(old.Build());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetAt(0), nullptr) << "detached by the cleanup";
    EXPECT_NE(KyDynamicCast<KyMesh>(root->GetAt(1)), nullptr);

    OldFile skinned;
    const uint32_t skin = skinned.Skin({{{0, 1.0f}, {7, 0.5f}}});  // vertex 7 of 3
    skinned.Strips(3, {3}, {0, 1, 2}, skin);
    KyNode* second = LoadRoot(skinned.Build());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetAt(1), nullptr);
}

TEST_F(ConversionTest, AnAdditionalStreamReachingPastItsBytesIsLeftOut) {
    kyf::FileBytes file = kyf::MakeLegacyFile(kOld);
    ASSERT_EQ(file.classes[file.objects[21].classIndex], "KyAdditionalGeometryData");
    KyNode* good = LoadRoot(file.Build());
    ASSERT_NE(good, nullptr);
    auto* whole = KyDynamicCast<KyMesh>(good->GetAt(0));
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(whole->ContainsData(KySemantic::DataStream(), 0));
    // Stream 0's stride 30: its third vertex would end at byte 72 of 42.
    file.objects[21].record[18] = 30;
    KyNode* root = LoadRoot(file.Build());
    ASSERT_NE(root, nullptr);
    auto* shape = KyDynamicCast<KyMesh>(root->GetAt(0));
    ASSERT_NE(shape, nullptr);
    EXPECT_FALSE(shape->ContainsData(KySemantic::DataStream(), 0));
    EXPECT_TRUE(shape->ContainsData(KySemantic::DataStream(), 1));
}

// Bones are pointed at, not held: a skin whose bone hangs in none of the
// file's top-level trees is not converted (the bone goes with the file's
// objects).
TEST_F(ConversionTest, ASkinWhoseBoneIsOutsideTheGeometrysTreeIsNotConverted) {
    OldFile old;
    const uint32_t skin = old.Skin({{{0, 1.0f}, {1, 1.0f}, {2, 1.0f}}});
    old.children.pop_back();  // the bone: no child of the root
    old.Strips(3, {3}, {0, 1, 2}, skin);
    KyNode* root = LoadRoot(old.Build());
    ASSERT_NE(root, nullptr);
    for (uint32_t i = 0; i < root->GetArrayCount(); ++i) EXPECT_EQ(root->GetAt(i), nullptr);

    OldFile kept;
    const uint32_t held = kept.Skin({{{0, 1.0f}, {1, 1.0f}, {2, 1.0f}}});
    kept.Strips(3, {3}, {0, 1, 2}, held);
    KyNode* whole = LoadRoot(kept.Build());
    ASSERT_NE(whole, nullptr);
    EXPECT_NE(KyDynamicCast<KyMesh>(whole->GetAt(1)), nullptr);
}

// The cleanup detaches the older geometry no conversion took, after the
// skins were checked: a skin whose root parent or bone is such a geometry
// would point at it once the load's table lets it go.
TEST_F(ConversionTest, ASkinNamingGeometryTheCleanupDetachesIsRefused) {
    struct Row {
        const char* name;
        size_t linkOffset;  // in the skin instance's record
    };
    const Row rows[] = {{"root parent", 8}, {"bone", 16}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OldFile old;
        old.Strips(4, {4}, {0, 1, 2, 9});  // point 9 of 4 vertices: not converted
        const uint32_t unconverted = old.children.back();
        const uint32_t skin = old.Skin({{{0, 1.0f}, {1, 1.0f}, {2, 1.0f}}});
        std::memcpy(&old.file.objects[skin].record[row.linkOffset], &unconverted,
                    sizeof(unconverted));
        old.Strips(3, {3}, {0, 1, 2}, skin);
        KyNode* root = LoadRoot(old.Build());
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->GetArrayCount(), 3u);
        EXPECT_EQ(root->GetAt(0), nullptr) << "detached by the cleanup";
        auto* mesh = KyDynamicCast<KyMesh>(root->GetAt(2));
        ASSERT_NE(mesh, nullptr);
        for (uint32_t m = 0; m < mesh->GetModifierCount(); ++m)
            EXPECT_EQ(KyDynamicCast<KySkinningMeshModifier>(mesh->GetModifierAt(m)), nullptr);
    }
}

TEST_F(ConversionTest, FilesOfMeshesAreLeftAlone) {
    OldFile current(kKyFirstMeshFileVersion);
    current.Strips(4, {4}, {0, 1, 2, 3});
    KyNode* root = LoadRoot(current.Build());
    ASSERT_NE(root, nullptr);
    EXPECT_NE(KyDynamicCast<KyGeometry>(root->GetAt(0)), nullptr) << "not converted, not detached";

    KySetLegacyConversionEnabled(false);
    OldFile old;
    old.Strips(4, {4}, {0, 1, 2, 3});
    KyNode* off = LoadRoot(old.Build());
    KySetLegacyConversionEnabled(true);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->GetAt(0), nullptr) << "switched off: the cleanup still detaches it";
}

TEST_F(ConversionTest, TheLegacyFileOfEveryClassBecomesMeshes) {
    KyNode* root = LoadRoot(kyf::MakeLegacyFile(kOld).Build());
    ASSERT_NE(root, nullptr);
    uint32_t meshes = 0, legacy = 0;
    for (uint32_t i = 0; i < root->GetArrayCount(); ++i) {
        if (KyDynamicCast<KyMesh>(root->GetAt(i)) != nullptr) ++meshes;
        if (KyDynamicCast<KyGeometry>(root->GetAt(i)) != nullptr) ++legacy;
    }
    EXPECT_EQ(legacy, 0u) << "particles and screen geometry are detached";
    EXPECT_GE(meshes, 4u);
    // The strips are skinned through a partition: hardware skinning.
    auto* strips = KyDynamicCast<KyMesh>(root->GetAt(1));
    ASSERT_NE(strips, nullptr);
    auto* skin = KyDynamicCast<KySkinningMeshModifier>(strips->GetModifierAt(0));
    ASSERT_NE(skin, nullptr);
    EXPECT_FALSE(skin->GetSoftwareSkinned());
    EXPECT_TRUE(strips->ContainsData(KySemantic::BonePalette(), 0));
    EXPECT_FALSE(strips->ContainsData(KySemantic::Position(), 0))
        << "the device skins the bind pose";
}

// What a conversion makes must save a file that reads back; older screen
// elements whose sizes cannot hold their polygons are not converted and go.
TEST_F(ConversionTest, ConvertedScreenElementsSaveAFileThatReadsBackAndInconsistentOnesGo) {
    KyNode* converted = LoadRoot(kyf::MakeLegacyFile(kOld).Build());
    ASSERT_NE(converted, nullptr);
    const KyMeshScreenElements* elements = nullptr;
    for (uint32_t i = 0; i < converted->GetArrayCount() && elements == nullptr; ++i)
        elements = KyDynamicCast<KyMeshScreenElements>(converted->GetAt(i));
    ASSERT_NE(elements, nullptr);
    // The file's sizes: polygons 2 (grow 1), vertices 4 (grow 4), indices 6 (grow 3).
    EXPECT_EQ(elements->GetPolygonGrowth(), 1u);
    EXPECT_EQ(elements->GetVertexGrowth(), 4u);
    EXPECT_EQ(elements->GetIndexCapacity(), 6u);
    EXPECT_EQ(elements->GetIndexGrowth(), 3u);
    KyPointer<KyObject> first(Top(0));
    const std::vector<uint8_t> saved = SaveToBytes({first.Get()});
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(LoadBytes(saved)) << m_stream->GetLastErrorMessage();
    EXPECT_TRUE(first->IsEqual(Top(0))) << "the saved file reads back the same";

    kyf::FileBytes bad = kyf::MakeLegacyFile(kOld);
    ASSERT_EQ(bad.classes[bad.objects[16].classIndex], "KyScreenElementsData");
    std::vector<uint8_t>& record = bad.objects[16].record;
    record[record.size() - 10] = 3;  // three polygons in the room of two
    // A second elements geometry over the same data: nothing is left for
    // it to share.
    bad.objects.push_back(bad.objects[4]);
    kyf::FieldWriter top = bad.Writer();
    kyf::PutObjectNET(top, 0, {}, kNull);
    kyf::PutAVObject(top, 0x10, 0.0f, {});
    kyf::PutNode(top, {1, 2, 3, 4, 5, 6, 7, 8, 9, 22, uint32_t(bad.objects.size() - 1)}, {});
    bad.objects[0].record = top.Get();
    KyNode* root = LoadRoot(bad.Build());
    ASSERT_NE(root, nullptr);
    for (uint32_t i = 0; i < root->GetArrayCount(); ++i)
        EXPECT_EQ(KyDynamicCast<KyMeshScreenElements>(root->GetAt(i)), nullptr);
}

// Older geometry that is itself a top-level object: converted, the mesh
// takes its entry; refused, it leaves the list with the cleanup (its entry
// becomes null, the others keep their places).
TEST_F(ConversionTest, ATopLevelGeometryIsReplacedByItsMeshOrLeavesTheList) {
    struct Row {
        const char* name;
        std::vector<uint16_t> points;
        bool converted;
    };
    const Row rows[] = {
        {"convertible strips", {0, 1, 2, 3}, true},
        {"strips pointing past their vertices", {0, 1, 2, 9}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OldFile old;
        old.Strips(4, {4}, row.points);
        const uint32_t strips = old.children.back();
        old.children.pop_back();
        old.file.topObjects = {0, strips};
        KyNode* root = LoadRoot(old.Build());
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(m_stream->GetObjectCount(), 2u);
        EXPECT_EQ(Top(0), root);
        EXPECT_EQ(KyDynamicCast<KyGeometry>(Top(1)), nullptr)
            << "no older geometry reaches the caller";
        EXPECT_EQ(KyDynamicCast<KyMesh>(Top(1)) != nullptr, row.converted);
        if (!row.converted) {
            EXPECT_EQ(Top(1), nullptr);
        }
    }
}

// With a renderer, a converted mesh that had no material gets the
// renderer's default one, as the same mesh saved and loaded again does.
TEST_F(ConversionTest, AConvertedMeshWithoutMaterialGetsTheDefaultAsAReloadedOneDoes) {
    KyPointer<kytest::RecordingRenderer> renderer = new kytest::RecordingRenderer();
    OldFile old;
    old.Strips(4, {4}, {0, 1, 2, 3});
    KyNode* root = LoadRoot(old.Build());
    ASSERT_NE(root, nullptr);
    KyPointer<KyMesh> converted(KyDynamicCast<KyMesh>(root->GetAt(0)));
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->GetMaterialCount(), 1u);
    ASSERT_NE(converted->GetActiveMaterialInstance(), nullptr);
    EXPECT_EQ(converted->GetActiveMaterialInstance()->GetMaterial(), renderer->GetMaterial());

    ASSERT_TRUE(LoadBytes(SaveToBytes({converted}))) << m_stream->GetLastErrorMessage();
    auto* reloaded = KyDynamicCast<KyMesh>(Top(0));
    ASSERT_NE(reloaded, nullptr);
    ASSERT_NE(reloaded->GetActiveMaterialInstance(), nullptr);
    EXPECT_EQ(reloaded->GetActiveMaterialInstance()->GetMaterial(), renderer->GetMaterial());
    EXPECT_TRUE(converted->IsEqual(reloaded)) << "converted and reloaded content draw alike";
}

TEST_F(ConversionTest, AfterShutdownNoModifierHasALoader) {
    EXPECT_NE(KyStream::GetLoader("KySkinningMeshModifier"), nullptr);
    KyMeshLibrary::Shutdown();
    for (const char* name : {"KySkinningMeshModifier", "KyMorphMeshModifier",
                             "KyInstancingMeshModifier", "KyMeshHWInstance", "KyMesh"})
        EXPECT_EQ(KyStream::GetLoader(name), nullptr) << name;
    KyMeshLibrary::Shutdown();  // a second shutdown does nothing
    KyMeshLibrary::Init();
    EXPECT_NE(KyStream::GetLoader("KyMeshHWInstance"), nullptr);
}

}  // namespace
}  // namespace meshtest
