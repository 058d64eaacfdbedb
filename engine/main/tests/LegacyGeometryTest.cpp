// Older geometry: records by version, arrays carved from groups, triangles
// of lists and strips, skins and their bounds, additional data runs, screen
// geometry, lines and particles; damaged records refused.
#include <gtest/gtest.h>

#include <functional>

#include "engine/main/geometry/KyAdditionalGeometryData.h"
#include "engine/main/geometry/KyLines.h"
#include "engine/main/geometry/KyParticles.h"
#include "engine/main/geometry/KyScreenElements.h"
#include "engine/main/geometry/KyScreenGeometry.h"
#include "engine/main/geometry/KyScreenSpaceCamera.h"
#include "engine/main/geometry/KySkinInstance.h"
#include "engine/main/geometry/KyTriStrips.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/kyf/KyfLegacy.h"

namespace {

using kyf::FieldWriter;
using kyf::FileBytes;
using kyf::GeometryDataFields;
using kyf::GeometryFields;

// The link id that stands for no object, -1 when read as a signed number. It is written as the
// missing data link of a geometry and expected in the empty property slots of a polygon.
constexpr uint32_t kNull = 0xFFFFFFFF;

// Adds to the engine fixture the means to build a file in memory, field by field, and load it.
// Tests write a record of a chosen version, or damage a ready-made file, and then look at the
// stream's objects or its error.
class LegacyGeometryTest : public kytest::EngineTest {
protected:
    bool Load(const FileBytes& file) { return LoadBytes(file.Build()); }
    // A file of one top-level object of `className` whose record `body` writes.
    static FileBytes OneObject(uint32_t version, const char* className,
                               const std::function<void(FieldWriter&)>& body, bool bigEndian = false) {
        // Version and byte order are set before the writer is taken from the file, and body puts
        // its fields through that writer. The string table holds one name, so a record that refers
        // to "Wood" by index must use 0.
        FileBytes file;
        file.version = version;
        file.bigEndian = bigEndian;
        file.classes = {className};
        file.strings = {"Wood"};
        FieldWriter record = file.Writer();
        body(record);
        // The 0 is the index into classes, and topObjects names this only object, so after a load
        // Top(0) is the object whose record body wrote.
        file.objects = {{0, record.Get()}};
        file.topObjects = {0};
        return file;
    }
    // A triangle list's data record: the geometry fields, one triangle.
    static std::function<void(FieldWriter&)> TriShapeData(uint32_t version, const GeometryDataFields& fields) {
        // Captures by value: the returned function runs after TriShapeData has returned, when a
        // reference to fields might no longer be valid.
        return [version, fields](FieldWriter& out) {
            kyf::PutGeometryData(out, version, fields);
            // The triangle count stands between the geometry fields and the list, and has to agree
            // with the one triangle, three indices, written next.
            out.U16(1);
            kyf::PutTriShapeData(out, {0, 1, 2}, {});
        };
    }
    // Saves the objects and loads them back into the fixture's stream.
    bool RoundTrip(const std::vector<KyObject*>& objects) { return LoadBytes(SaveToBytes(objects)); }
};

// ---- Geometry data

TEST_F(LegacyGeometryTest, TheAdditionalDataLinkIsReadFrom10307) {
    for (uint32_t version : {0x0A030006u, 0x0A030007u}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(Load(kyf::MakeLegacyFile(version)));
        auto* data = KyDynamicCast<KyTriShapeData>(m_stream->GetObjectAt(0) != nullptr
                                                        ? static_cast<KyTriShape*>(static_cast<KyNode*>(Top(0))->GetAt(0))
                                                              ->GetModelData()
                                                        : nullptr);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetAdditionalGeometryData() != nullptr, version >= 0x0A030007u);
    }
}

TEST_F(LegacyGeometryTest, TangentFlagsTripleTheNormalsAndSetsMultiplyTheCoordinates) {
    GeometryDataFields fields;
    fields.vertices = 3;
    // The low part, 2, is the number of coordinate sets and the bit 0x1000 asks for tangents. With
    // 3 vertices the record then holds 3 * 3 = 9 vectors in the normals' array and 2 * 3 = 6
    // coordinates.
    fields.dataFlags = 0x1002;
    fields.hasNormals = true;
    ASSERT_TRUE(Load(OneObject(0x14020007, "KyTriShapeData", TriShapeData(0x14020007, fields))));
    auto* data = KyDynamicCast<KyTriShapeData>(Top(0));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->HasTangents());
    EXPECT_EQ(data->GetTextureSetCount(), 2);
    // The record read exactly: the triangle after the arrays is intact.
    EXPECT_EQ(data->GetTriangleCount(), 1);
    // Started at 9, an index the triangle does not hold, so that a call that wrote nothing would
    // show.
    uint16_t i0 = 9, i1 = 9, i2 = 9;
    ASSERT_TRUE(data->GetTriangleIndices(0, i0, i1, i2));
    EXPECT_EQ(i2, 2);
    // Index 8 is the last of the nine vectors, so this reads the far end of the tripled array.
    EXPECT_EQ(data->GetNormals()[8].z, 1.0f);
    ASSERT_NE(data->GetTextureSet(1), nullptr);
    // The third vertex of the second set, which is the last of the six coordinates; a set index
    // equal to the count, 2, answers null.
    EXPECT_EQ(data->GetTextureSet(1)[2].x, 2.0f);
    EXPECT_EQ(data->GetTextureSet(1)[2].y, 1.0f);
    EXPECT_EQ(data->GetTextureSet(2), nullptr);
}

TEST_F(LegacyGeometryTest, SavingWithoutCoordinatesClearsTheSetCount) {
    KyPointer<KyTriShapeData> data = new KyTriShapeData();
    const KyPoint3 points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The flags claim two coordinate sets while no coordinates are passed, the mismatch that
    // saving has to settle.
    ASSERT_TRUE(data->SetData(3, points, nullptr, nullptr, nullptr, 0x0002));
    ASSERT_TRUE(RoundTrip({data}));
    // This looks at the source object, not the loaded one: Save itself changes the flags of the
    // data it writes. That is also why the comparison with the loaded copy can succeed at the end.
    EXPECT_EQ(data->GetTextureSetCount(), 0);
    auto* loaded = KyDynamicCast<KyTriShapeData>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetDataFlags(), 0);
    EXPECT_EQ(loaded->GetTextures(), nullptr);
    EXPECT_TRUE(loaded->IsEqual(data));
}

TEST_F(LegacyGeometryTest, ArraysAreCarvedFromTheGroupAndACarvePastItFailsTheLoad) {
    // Two shapes whose arrays come from one shared allocation group. The file is kept in a
    // variable because its group size is altered further down.
    FileBytes file = kyf::MakeTriShapeFile(2, 1, true);
    ASSERT_TRUE(Load(file));
    auto* root = static_cast<KyNode*>(Top(0));
    auto* first = static_cast<KyTriShape*>(root->GetAt(0))->GetModelData();
    auto* second = static_cast<KyTriShape*>(root->GetAt(1))->GetModelData();
    ASSERT_NE(first->GetAllocationGroup(), nullptr);
    EXPECT_EQ(first->GetAllocationGroup(), second->GetAllocationGroup());
    // Carved one after the other: positions, normals, coordinates.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(first->GetNormals()), reinterpret_cast<uint8_t*>(first->GetVertices()) + 36);
    // Three positions of 12 bytes make the 36 above, and three coordinates of 8 bytes make the 24
    // here. The second shape's positions begin right there, with no padding between the shapes.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(second->GetVertices()), reinterpret_cast<uint8_t*>(first->GetTextures()) + 24);
    // Saved again, the group is sized from the arrays and loads the same.
    KyPointer<KyObject> top = Top(0);
    // top holds on to the first load's graph while the same stream loads again; from here on
    // Top(0) is the new root, and the two can be compared.
    ASSERT_TRUE(RoundTrip({top}));
    EXPECT_TRUE(Top(0)->IsEqual(top));
    EXPECT_EQ(m_stream->GetGroupCount(), 1u);
    // A group one byte short of its arrays.
    file.groups[0] -= 1;
    // Everything but the group's size is as in the load that succeeded, so the failure comes from
    // the last carve alone, which now ends one byte past the group.
    EXPECT_FALSE(Load(file));
    EXPECT_EQ(m_stream->GetLastError(), uint32_t{KyStream::kErrorDamaged});
}

TEST_F(LegacyGeometryTest, CountsPastTheBytesLeftFailTheLoad) {
    GeometryDataFields fields;
    fields.vertices = 3;
    FileBytes file = OneObject(0x14020007, "KyTriShapeData", TriShapeData(0x14020007, fields));
    // Claim 1,000 vertices in a record that holds 3.
    file.objects[0].record[4] = 0xE8;
    // Bytes 4 and 5 hold the vertex count, low byte first: 0xE8 and 0x03 make 0x03E8, which is
    // 1,000. The rest of the record is untouched, so the arrays would need far more bytes than it
    // has.
    file.objects[0].record[5] = 0x03;
    EXPECT_FALSE(Load(file));
    EXPECT_EQ(m_stream->GetLastError(), uint32_t{KyStream::kErrorDamaged});
    EXPECT_STREQ(m_stream->GetLastErrorMessage(), "Damaged KYF file.");
}

// ---- Geometry

TEST_F(LegacyGeometryTest, ShadersAndMaterialsByVersion) {
    // Created before any load and held for the whole test, because each loaded shape is expected
    // to point at this very material and not at another one of the same name.
    KyPointer<KyMaterial> wood = KySingleShaderMaterial::Create(KyFixedString("Wood"), false);
    struct Row {
        uint32_t version;
        uint32_t extraData;
        bool defaultFlag;
    };
    // Inline name, string index, material list; the flag from 20.2.0.7.
    const Row rows[] = {{0x14010000, 7, true}, {0x14010001, 7, true}, {0x14020005, 3, true}, {0x14020007, 3, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        GeometryFields fields;
        fields.hasShader = true;
        fields.shaderName = "Wood";
        fields.shaderNameIndex = 0;
        fields.implementation = 7;
        fields.materials = {{0, 3}};
        fields.activeMaterial = 0;
        // Written as false, so that a true after the load can only be the default taken by
        // versions whose records have no such flag.
        fields.defaultNeedsUpdate = false;
        FileBytes file = OneObject(row.version, "KyTriShape", [&](FieldWriter& out) {
            kyf::PutGeometry(out, row.version, kNull, "Shape", fields);
        });
        if (row.version < 0x14010001) file.strings.clear();
        ASSERT_TRUE(Load(file));
        auto* shape = KyDynamicCast<KyTriShape>(Top(0));
        ASSERT_NE(shape, nullptr);
        // Whichever form the version uses, a single shader or a list, the result is one material
        // instance, and it is the active one.
        ASSERT_EQ(shape->GetMaterialCount(), 1u);
        EXPECT_EQ(shape->GetMaterialInstance(0)->GetMaterial(), wood.Get());
        EXPECT_EQ(shape->GetMaterialInstance(0)->GetMaterialExtraData(), row.extraData);
        EXPECT_EQ(shape->GetActiveMaterialIndex(), 0);
        EXPECT_EQ(shape->GetDefaultMaterialNeedsUpdateFlag(), row.defaultFlag);
    }
}

TEST_F(LegacyGeometryTest, TwoGeometriesSharingASkinShareItsOneClone) {
    ASSERT_TRUE(Load(kyf::MakeLegacyFile()));
    auto* root = static_cast<KyNode*>(Top(0));
    auto* strips = static_cast<KyGeometry*>(root->GetAt(1));
    auto* shape = static_cast<KyGeometry*>(root->GetAt(0));
    // In the loaded file the skin is the strips' own; this makes the shape at index 0 refer to the
    // same instance, so that cloning the root meets it twice.
    shape->SetSkinInstance(strips->GetSkinInstance());
    KyPointer<KyNode> clone = KyDynamicCast<KyNode>(root->Clone());
    ASSERT_TRUE(clone);
    auto* clonedStrips = static_cast<KyGeometry*>(clone->GetAt(1));
    auto* clonedShape = static_cast<KyGeometry*>(clone->GetAt(0));
    ASSERT_NE(clonedStrips->GetSkinInstance(), nullptr);
    EXPECT_NE(clonedStrips->GetSkinInstance(), strips->GetSkinInstance());
    // Both cloned geometries must end at one new skin. A clone made per reference would pass the
    // check above but fail here.
    EXPECT_EQ(clonedShape->GetSkinInstance(), clonedStrips->GetSkinInstance());
    // The cloned skin follows the cloned bone and shares the bind pose.
    EXPECT_EQ(clonedStrips->GetSkinInstance()->GetBone(0), clone->GetAt(9));
    // The skin instance is copied because it points at bones of its own tree, while skin data and
    // model data stay shared between source and clone.
    EXPECT_EQ(clonedStrips->GetSkinInstance()->GetSkinData(), strips->GetSkinInstance()->GetSkinData());
    EXPECT_EQ(clonedStrips->GetModelData(), strips->GetModelData());
}

TEST_F(LegacyGeometryTest, EveryOlderClassSurvivesASaveAndALoadInEveryVersionAndByteOrder) {
    struct Row {
        uint32_t version;
        bool bigEndian;
    };
    for (const Row& row : {Row{0x0A020004, false}, Row{0x14010001, true}, Row{0x14020007, false}}) {
        SCOPED_TRACE(row.version);
        ASSERT_TRUE(Load(kyf::MakeLegacyFile(row.version, row.bigEndian)));
        // Owning pointers, because the round trip loads into the same stream and Top() then
        // answers with the new objects. The raw list beside them exists only to suit the signature
        // of SaveToBytes.
        std::vector<KyPointer<KyObject>> loaded;
        for (uint32_t i = 0; i < m_stream->GetObjectCount(); ++i) loaded.emplace_back(Top(i));
        std::vector<KyObject*> objects;
        for (auto& object : loaded) objects.push_back(object);
        // SaveToBytes uses a new stream with its default settings, not the row's version or byte
        // order. The row decides how the first file is read; what is compared is that result
        // against its own save.
        ASSERT_TRUE(RoundTrip(objects));
        for (uint32_t i = 0; i < loaded.size(); ++i) EXPECT_TRUE(Top(i)->IsEqual(loaded[i])) << i;
    }
}

// ---- Triangles and strips

TEST_F(LegacyGeometryTest, StripTrianglesKeepTheFirstWinding) {
    KyPointer<KyTriStripsData> data = new KyTriStripsData();
    const uint16_t lengths[] = {4, 3};
    const uint16_t points[] = {10, 11, 12, 13, 14, 15, 16};
    // Seven points in two strips. A strip of n points holds n - 2 triangles, so 4 and 3 give 2 + 1
    // = 3.
    ASSERT_TRUE(data->SetStrips(2, lengths, points));
    EXPECT_EQ(data->GetTriangleCount(), 3);
    // The second triangle comes from points 11, 12 and 13, with the first two exchanged so that it
    // faces the same way as the first. The third starts afresh at 14: no triangle joins the end of
    // one strip to the start of the next.
    const uint16_t expected[3][3] = {{10, 11, 12}, {12, 11, 13}, {14, 15, 16}};
    for (uint16_t t = 0; t < 3; ++t) {
        uint16_t i0 = 0, i1 = 0, i2 = 0;
        ASSERT_TRUE(data->GetTriangleIndices(t, i0, i1, i2));
        EXPECT_EQ(i0, expected[t][0]);
        EXPECT_EQ(i1, expected[t][1]);
        EXPECT_EQ(i2, expected[t][2]);
    }
    uint16_t i0 = 0, i1 = 0, i2 = 0;
    // Valid indices are 0 to 2; one equal to the count is refused.
    EXPECT_FALSE(data->GetTriangleIndices(3, i0, i1, i2));
}

TEST_F(LegacyGeometryTest, StripRecordsByLengths) {
    struct Row {
        const char* name;
        uint16_t triangles;
        std::vector<uint16_t> lengths;
        bool loads;
    };
    // For t triangles in s strips the lengths must add up to t + 2s. 4 + 3 = 7 fits 3 + 2 * 2, but
    // with 4 triangles the sum would have to be 8, and the load fails as damaged.
    const Row rows[] = {
        {"no strips: only the zero count", 0, {}, true},
        {"lengths 4 and 3 hold 3 triangles", 3, {4, 3}, true},
        {"lengths that do not sum to t + 2s", 4, {4, 3}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Sized by t + 2s and not by the sum of the lengths, so the last row writes 8 points where
        // its lengths account for 7. All are index 0, which is inside the 7 vertices.
        std::vector<uint16_t> points(row.triangles + 2 * row.lengths.size(), 0);
        GeometryDataFields fields;
        fields.vertices = 7;
        FileBytes file = OneObject(0x14020007, "KyTriStripsData", [&](FieldWriter& out) {
            kyf::PutGeometryData(out, 0x14020007, fields);
            out.U16(row.triangles);
            kyf::PutTriStripsData(out, row.lengths, points);
        });
        ASSERT_EQ(Load(file), row.loads);
        if (!row.loads) {
            EXPECT_EQ(m_stream->GetLastError(), uint32_t{KyStream::kErrorDamaged});
            continue;
        }
        auto* data = KyDynamicCast<KyTriStripsData>(Top(0));
        EXPECT_EQ(data->GetStripCount(), row.lengths.size());
        // Without strips both arrays are null, so callers must look at the count before they read
        // either.
        EXPECT_EQ(data->GetStripLengths() == nullptr, row.lengths.empty());
        EXPECT_EQ(data->GetStripPoints() == nullptr, row.lengths.empty());
    }
}

TEST_F(LegacyGeometryTest, TriangleListsAndIndexListChunks) {
    GeometryDataFields fields;
    // A present list of length 0, and index lists of 3, 0 and 2.
    FileBytes file = OneObject(0x14020007, "KyTriShapeData", [&](FieldWriter& out) {
        kyf::PutGeometryData(out, 0x14020007, fields);
        // No triangles, a list length of 0, then a present byte of 1 all the same, and 3 as the
        // number of index lists.
        out.U16(0).U32(0).U8(1).U16(3);
        // Each list is its length followed by its indices: 3 with 1, 2, 3, then 0 with nothing,
        // then 2 with 4, 5.
        out.U16(3).U16(1).U16(2).U16(3).U16(0).U16(2).U16(4).U16(5);
    });
    ASSERT_TRUE(Load(file));
    auto* data = KyDynamicCast<KyTriShapeData>(Top(0));
    // A list marked present but of length 0 comes back as null, just as an index list of length 0
    // has null indices.
    EXPECT_EQ(data->GetTriList(), nullptr);
    EXPECT_EQ(data->GetTriListLength(), 0u);
    ASSERT_EQ(data->GetIndexListCount(), 3);
    EXPECT_EQ(data->GetIndexList(0)->m_usCount, 3);
    EXPECT_EQ(data->GetIndexList(1)->m_pusIndices, nullptr);
    EXPECT_EQ(data->GetIndexList(2)->m_pusIndices[1], 5);
    EXPECT_EQ(data->GetPoolChunkCapacities(), (std::vector<uint32_t>{6, 3}));
}

TEST_F(LegacyGeometryTest, DynamicDataKeepsItsActiveCounts) {
    ASSERT_TRUE(Load(kyf::MakeLegacyFile()));
    auto* shape = static_cast<KyTriShape*>(static_cast<KyNode*>(Top(0))->GetAt(8));
    KyPointer<KyTriShapeDynamicData> data = KyDynamicCast<KyTriShapeDynamicData>(shape->GetModelData());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetActiveVertexCount(), 2);
    // Setting the full vertex count must leave the active count at 2: the two are separate values,
    // and both have to come through the save.
    data->SetVertexCount(3);
    EXPECT_EQ(data->GetActiveVertexCount(), 2);
    ASSERT_TRUE(RoundTrip({data}));
    auto* loaded = KyDynamicCast<KyTriShapeDynamicData>(Top(0));
    EXPECT_EQ(loaded->GetActiveVertexCount(), 2);
    EXPECT_EQ(loaded->GetActiveTriangleCount(), 1);
    EXPECT_EQ(loaded->GetVertexCount(), 3);
}

TEST_F(LegacyGeometryTest, TrianglesOfAShapeOutsideItsVerticesReadNothing) {
    KyPointer<KyTriShapeData> data = new KyTriShapeData();
    const KyPoint3 points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The first triangle is sound; the second names vertex 7, though there are only three.
    const uint16_t list[] = {0, 1, 2, 0, 1, 7};
    data->SetData(3, points, nullptr, nullptr, nullptr, 0);
    // The 6 counts indices, not triangles, so the shape has triangles 0 and 1.
    data->SetTriList(list, 6);
    KyPointer<KyTriShape> shape = new KyTriShape();
    shape->SetModelData(data);
    KyPoint3 *a, *b, *c;
    // The three pointers start out unset and may be read only after GetTriangle has answered true.
    // It refuses triangle 1 for its vertex 7 and triangle 2 for being past the list.
    ASSERT_TRUE(shape->GetTriangle(0, a, b, c));
    EXPECT_EQ(c->y, 1.0f);
    EXPECT_FALSE(shape->GetTriangle(1, a, b, c));
    EXPECT_FALSE(shape->GetTriangle(2, a, b, c));
}

// ---- Skins

TEST_F(LegacyGeometryTest, SkinDataWithoutWeightsKeepsItsBones) {
    FileBytes file = kyf::MakeLegacyFile();
    // The skin data's weights-present byte (after 13 floats and the count).
    FieldWriter skinData = file.Writer();
    // Object 13 is the skin data. 13 floats and a 4-byte count take 56 bytes, so the byte at
    // offset 56 says whether weights follow.
    file.objects[13].record[13 * 4 + 4] = 0;
    // Cuts the weights off the end: 56 bytes of header, the present byte, the bone's 13 floats
    // (52), its bound (16) and its vertex count (2) leave 127 bytes.
    file.objects[13].record.resize(13 * 4 + 4 + 1 + 13 * 4 + 16 + 2);
    ASSERT_TRUE(Load(file));
    auto* strips = static_cast<KyGeometry*>(static_cast<KyNode*>(Top(0))->GetAt(1));
    const KySkinData* data = strips->GetSkinInstance()->GetSkinData();
    ASSERT_EQ(data->GetBoneCount(), 1u);
    EXPECT_TRUE(data->GetBoneData(0)->m_weights.empty());
    // The count read from the file stays at 2 though no weights are held, so m_usVerts must not be
    // taken as the size of m_weights.
    EXPECT_EQ(data->GetBoneData(0)->m_usVerts, 2);
    EXPECT_EQ(data->GetBoneData(0)->m_kBound.radius, 2.0f);
}

TEST_F(LegacyGeometryTest, PartitionTriangleIndicesFollowTheStrips) {
    struct Row {
        uint16_t triangles;
        std::vector<uint16_t> lengths;
        uint32_t indices;
    };
    // Without strips each triangle has three indices of its own, 10 * 3 = 30. With strips of 5 and
    // 4 the indices are the strips' points, 5 + 4 = 9, for 3 + 2 = 5 triangles.
    for (const Row& row : {Row{10, {}, 30}, Row{5, {5, 4}, 9}}) {
        SCOPED_TRACE(row.indices);
        FileBytes file = OneObject(0x14020007, "KySkinPartition", [&](FieldWriter& out) {
            // One partition of 4 vertices, with the triangle count ahead of the strip count. The
            // strip lengths must be written before the indices, since they decide how many indices
            // there are.
            out.U32(1).U16(4).U16(row.triangles).U16(0).U16(static_cast<uint16_t>(row.lengths.size())).U16(0);
            out.U8(0).U8(0);
            for (uint16_t length : row.lengths) out.U16(length);
            out.U8(1);
            for (uint32_t i = 0; i < row.indices; ++i) out.U16(static_cast<uint16_t>(i));
            out.U8(0);
        });
        ASSERT_TRUE(Load(file));
        const KySkinPartition::Partition* partition = KyDynamicCast<KySkinPartition>(Top(0))->GetPartition(0);
        ASSERT_EQ(partition->m_triangles.size(), row.indices);
        // The indices were written as 0, 1, 2 and so on, so the last one being the size less one
        // shows that the whole array was read.
        EXPECT_EQ(partition->m_triangles.back(), row.indices - 1);
    }
}

TEST_F(LegacyGeometryTest, TheSkinnedBoundIsBoneZeroAndTheAnimatedBonesMovedIntoModelSpace) {
    KyPointer<KySkinData> data = new KySkinData();
    data->SetBoneCount(2);
    data->GetBoneData(0)->m_kBound = {{0, 0, 0}, 1.0f};
    data->GetBoneData(1)->m_kBound = {{0, 0, 0}, 1.0f};
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> bone0 = new KyNode();
    KyPointer<KyNode> bone1 = new KyNode();
    root->SetTranslate({0, 2, 0});
    bone0->SetTranslate({1, 0, 0});
    bone1->SetTranslate({50, 0, 0});
    // World transforms are computed by Update, and the bound is built from them. The nodes have no
    // parents here, so each must be updated itself, and its world position equals its local one.
    for (KyNode* node : {root.Get(), bone0.Get(), bone1.Get()}) node->Update(0.0f);
    KyPointer<KySkinInstance> skin = new KySkinInstance();
    skin->SetSkinData(data);
    skin->SetRootParent(root);
    skin->SetBone(0, bone0);
    skin->SetBone(1, bone1);
    KyBound bound;
    skin->ComputeModelBound(bound);
    // Only bone 0: bone 1 does not animate.
    EXPECT_EQ(bound.center.x, 1.0f);
    // Bone 0 seen from the root: (1, 0, 0) - (0, 2, 0) = (1, -2, 0). The radius stays 1, as
    // nothing is scaled.
    EXPECT_EQ(bound.center.y, -2.0f);
    EXPECT_EQ(bound.radius, 1.0f);
    // This flag is what marks a bone as animated. Bone 1 now counts, and spheres of radius 1 at x
    // = 1 and x = 50 need one of (49 + 2) / 2 = 25.5 around both, hence a radius above 20.
    bone1->SetFlag(KyAVObject::kSelectiveUpdate, true);
    skin->ComputeModelBound(bound);
    EXPECT_GT(bound.radius, 20.0f);
    // A skin of no bones: an empty bound, and no weights flag from bone 0.
    KyPointer<KySkinData> empty = new KySkinData();
    KyPointer<KySkinInstance> boneless = new KySkinInstance();
    boneless->SetSkinData(empty);
    boneless->ComputeModelBound(bound);
    // bound still holds the previous skin's result, so equality with a new KyBound shows that the
    // call resets it even with no bones to add.
    EXPECT_EQ(bound, KyBound());
    ASSERT_TRUE(RoundTrip({empty}));
    EXPECT_EQ(KyDynamicCast<KySkinData>(Top(0))->GetBoneCount(), 0u);
}

// ---- Additional data

TEST_F(LegacyGeometryTest, AdditionalDataRunsAndStreams) {
    KyPointer<KyAdditionalGeometryData> data = new KyAdditionalGeometryData();
    data->SetVertexCount(10);
    // Ten vertices at a stride of 14 bytes fill this block exactly.
    ASSERT_EQ(data->AddDataBlock(140), 0);
    // Block 1 has 100 bytes. Its two streams end at 40 and at 48 + 40 = 88; the later attempt at
    // offset 60 with 44 bytes would end at 104 and is turned down.
    ASSERT_EQ(data->AddDataBlock(100), 1);
    ASSERT_TRUE(data->AddDataStream(3, 12, 140, 14, 0, 0, 0x05));
    // The arguments are type, unit size, total size, stride, block, offset and flags. This stream
    // takes the 2 bytes of each vertex that the 12-byte stream before it leaves free, and 12 + 128
    // = 140 ends exactly with the block.
    ASSERT_TRUE(data->AddDataStream(26, 2, 128, 14, 0, 12, 0x01));
    // Block 1: two streams with unused bytes between them.
    ASSERT_TRUE(data->AddDataStream(1, 4, 40, 4, 1, 0));
    ASSERT_TRUE(data->AddDataStream(1, 4, 40, 4, 1, 48));
    const auto runs = data->GetRuns(0);
    ASSERT_EQ(runs.size(), 1u);
    // The interleaved streams make one run: three components of 4 bytes and two of 1, together the
    // stride of 14. In block 1 the gap from byte 40 to 48 keeps the two streams in separate runs.
    EXPECT_EQ(runs[0].components, (std::vector<uint32_t>{4, 4, 4, 1, 1}));
    EXPECT_EQ(data->GetRuns(1).size(), 2u);
    bool keep = false;
    uint32_t consistency = 1;
    ASSERT_TRUE(data->GetKeep(0, keep) && data->GetConsistency(0, consistency));
    EXPECT_TRUE(keep);
    // Both streams carry the flag bit 0x01, and both are kept. The first has 0x04 as well, which
    // turns its consistency from 0x4000 into 0x8000.
    EXPECT_EQ(consistency, 0x8000u);
    ASSERT_TRUE(data->GetKeep(1, keep) && data->GetConsistency(1, consistency));
    EXPECT_TRUE(keep);
    EXPECT_EQ(consistency, 0x4000u);
    // Gives every byte of the block its own value, so that the comparison after the round trip
    // covers contents as well as layout.
    for (int i = 0; i < 140; ++i) data->GetDataBlockBytes(0)[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(RoundTrip({data}));
    auto* loaded = KyDynamicCast<KyAdditionalGeometryData>(Top(0));
    EXPECT_TRUE(loaded->IsEqual(data));
    // A stream past its block, and a stream of a removed block, answer false.
    EXPECT_FALSE(data->AddDataStream(1, 4, 44, 4, 1, 60));
    const uint8_t* bytes = nullptr;
    uint32_t type, total, unit, stride;
    uint16_t vertices;
    EXPECT_TRUE(data->GetDataStream(2, bytes, type, vertices, total, unit, stride));
    // With true, the block's streams go too: of the four streams only the two of block 0 remain,
    // and index 2 no longer names one.
    ASSERT_TRUE(data->RemoveDataBlock(1, true));
    EXPECT_FALSE(data->GetDataStream(2, bytes, type, vertices, total, unit, stride));
    EXPECT_EQ(data->GetDataStreamCount(), 2u);
}

TEST_F(LegacyGeometryTest, AdditionalDataRecordsThatBreakTheirBlocksAreRefused) {
    struct Row {
        const char* name;
        uint8_t slotPresent;
        uint32_t runs;
        uint32_t runOffset;
        uint32_t streamOffset;
        uint32_t streamType;
        bool loads;
        bool streamAnswers;
    };
    // The sound row has 2 vertices of 4 bytes in a block of 8. A run starting at 4 would end at 12
    // and a stream starting at 8 would end at 16, both past the block. An absent slot is valid in
    // a file, but its stream has no bytes to give.
    const Row rows[] = {
        {"a sound block", 1, 1, 0, 0, 1, true, true},
        {"an absent slot", 0, 1, 0, 0, 1, true, false},
        {"a run past its block", 1, 1, 4, 0, 1, false, false},
        {"26 runs", 1, 26, 0, 0, 1, false, false},
        // Runs other than those the streams describe could not be written
        // back as they were read.
        {"a stream that runs past its block", 1, 1, 0, 8, 1, false, false},
        {"a run of other components than its stream's", 1, 1, 0, 0, 4, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileBytes file = OneObject(0x14020007, "KyAdditionalGeometryData", [&](FieldWriter& out) {
            // Two vertices and one stream, whose fields stand in the order of AddDataStream's
            // arguments: type, unit 4, total 8, stride 4, block 0, offset, flags.
            out.U16(2).U32(1).U32(row.streamType).U32(4).U32(8).U32(4).U32(0).U32(row.streamOffset).U8(2);
            out.U32(1).U8(row.slotPresent);
            // Nothing follows the zero byte of an absent slot, so the record has to end here.
            if (row.slotPresent == 0) return;
            out.U32(8).U32(row.runs);
            for (uint32_t r = 0; r < row.runs; ++r) out.U32(row.runOffset);
            // With one run this is one component of 4 bytes, followed by the 8 bytes of the block
            // itself.
            for (uint32_t r = 0; r < row.runs; ++r) out.U32(1).U32(4).F32(1).F32(2);
        });
        ASSERT_EQ(Load(file), row.loads);
        // A refused record leaves no object to ask, so streamAnswers has no bearing on those rows.
        if (!row.loads) continue;
        const uint8_t* bytes = nullptr;
        uint32_t type, total, unit, stride;
        uint16_t vertices;
        EXPECT_EQ(KyDynamicCast<KyAdditionalGeometryData>(Top(0))->GetDataStream(0, bytes, type, vertices, total, unit,
                                                                                  stride),
                  row.streamAnswers);
    }
}

// ---- Screen geometry

TEST_F(LegacyGeometryTest, ScreenElementsComeFromBlocksThatDouble) {
    // The element pool is static and outlives a single test. Taking it down first gives known
    // block sizes below, and works only while no element is in use.
    ASSERT_TRUE(KyScreenGeometryData::DestroyElementPool());
    KyScreenGeometryData::CreateElementPool();
    KyPointer<KyScreenGeometryData> data = new KyScreenGeometryData();
    const KyPoint2 points[3] = {};
    // The first block has room for eight elements, so the ninth is the one that brings in the
    // second block, of 16.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(data->AddElement(3, points, nullptr, 0, nullptr));
    EXPECT_EQ(KyScreenGeometryData::GetElementPoolBlocks(), (std::vector<uint32_t>{8, 16}));
    // Elements still out keep the pool.
    EXPECT_FALSE(KyScreenGeometryData::DestroyElementPool());
}

TEST_F(LegacyGeometryTest, ScreenGeometryKeepsEmptySlotsAndElementsWithoutCoordinates) {
    ASSERT_TRUE(Load(kyf::MakeLegacyFile()));
    auto* screen = static_cast<KyGeometry*>(static_cast<KyNode*>(Top(0))->GetAt(2));
    KyPointer<KyScreenGeometryData> data = KyDynamicCast<KyScreenGeometryData>(screen->GetModelData());
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->GetPixelAccurate());
    // Slots and elements are counted apart: slot 1 is empty, so a loop over the slots must expect
    // null from GetElement.
    EXPECT_EQ(data->GetElementSlots(), 2u);
    EXPECT_EQ(data->GetElementCount(), 1u);
    EXPECT_EQ(data->GetElement(1), nullptr);
    const auto* element = data->GetElement(0);
    EXPECT_EQ(element->m_usTextureSets, 1);
    EXPECT_EQ(element->m_pkColors, nullptr);
    EXPECT_EQ(element->m_pkTextures[3].x, 1.0f);
    // An element without sets has no coordinates and no present byte.
    KyPointer<KyScreenGeometryData> bare = new KyScreenGeometryData();
    const KyPoint2 points[2] = {{1, 2}, {3, 4}};
    // Passes no colours, zero coordinate sets and no coordinates; the loaded element must have
    // null coordinates while its vertices are intact.
    ASSERT_TRUE(bare->AddElement(2, points, nullptr, 0, nullptr));
    ASSERT_TRUE(RoundTrip({bare}));
    const auto* loaded = KyDynamicCast<KyScreenGeometryData>(Top(0))->GetElement(0);
    EXPECT_EQ(loaded->m_pkTextures, nullptr);
    EXPECT_EQ(loaded->m_pkVertices[1].y, 4.0f);
}

TEST_F(LegacyGeometryTest, PolygonRecordsSwapPerValueInBigEndianFiles) {
    FileBytes file = OneObject(0x14020007, "KyScreenElementsData", [](FieldWriter& out) {
        kyf::PutGeometryData(out, 0x14020007, GeometryDataFields{});
        out.U16(0);
        kyf::PutTriShapeData(out, {}, {});
        // One polygon of four 16-bit values, then one polygon index, 9. The bytes run from 1 to 8,
        // so an error in the swapping shows: reversing all eight together would put 0x0708 in
        // values[0].
        out.U16(1).U16(0x0102).U16(0x0304).U16(0x0506).U16(0x0708).U16(9);
        // Six size values, of which the last, 3, is read back as indexGrowBy; it comes out right
        // only if all fields before it had the expected width.
        out.U16(1).U16(1).U16(4).U16(4).U16(6).U16(3);
    }, true);
    ASSERT_TRUE(Load(file));
    auto* data = KyDynamicCast<KyScreenElementsData>(Top(0));
    ASSERT_EQ(data->GetPolygons().size(), 1u);
    EXPECT_EQ(data->GetPolygons()[0].values[0], 0x0102);
    EXPECT_EQ(data->GetPolygons()[0].values[3], 0x0708);
    EXPECT_EQ(data->GetPolygonIndices()[0], 9);
    EXPECT_EQ(data->GetSizes().indexGrowBy, 3);
}

TEST_F(LegacyGeometryTest, ScreenPolygonsStoreFifteenPropertySlots) {
    KyPointer<KyScreenPolygon> polygon = new KyScreenPolygon();
    const KyPoint3 points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(polygon->SetVertices(3, points, nullptr, nullptr));
    const std::vector<uint8_t> bytes = SaveToBytes({polygon});
    // Must be set before the load, as the object count and record sizes used below come from the
    // table the stream then keeps.
    m_stream->SetKeepObjectTable(true);
    ASSERT_TRUE(LoadBytes(bytes));
    // The records stand one after another before the top-level list; the
    // polygon's, the first, ends with 15 link ids, -1 where the state holds
    // nothing (alpha sorting, object effect) or nothing a file can hold (its
    // own custom property).
    size_t records = 0;
    for (uint32_t i = 0; i < m_stream->GetLoadedObjectCount(); ++i) records += m_stream->GetLoadedObjectSize(i);
    // The last 8 bytes are the top-level list, a count and one id. Going back over those and over
    // all records gives the start of the first record, and adding its size gives its end.
    const size_t end = bytes.size() - 8 - records + m_stream->GetLoadedObjectSize(0);
    auto linkAt = [&bytes, end](int slot) {
        // Slots are counted back from the record's end: slot 0 lies 60 bytes before it and slot 14
        // takes the last 4. The id is then put together low byte first.
        const size_t at = end - (15 - slot) * 4;
        return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
               uint32_t{bytes[at + 3]} << 24;
    };
    EXPECT_EQ(linkAt(KyProperty::kAlphaSorting), kNull);
    EXPECT_EQ(linkAt(KyProperty::kObjectEffect), kNull);
    EXPECT_EQ(linkAt(KyProperty::kCustom), kNull);
    // The polygon is object 0, and its alpha property is the next one written.
    EXPECT_EQ(linkAt(KyProperty::kAlpha), 1u);
    // Fifteen slots less the three empty ones leave 12 properties, stored along with the polygon.
    EXPECT_EQ(m_stream->GetLoadedObjectCount(), 1u + 12u);
    ASSERT_TRUE(LoadBytes(bytes));
    EXPECT_TRUE(Top(0)->IsEqual(polygon));
}

TEST_F(LegacyGeometryTest, AScreenSpaceCameraReloadsWithoutItsLists) {
    KyPointer<KyScreenSpaceCamera> camera = new KyScreenSpaceCamera();
    EXPECT_TRUE(camera->GetViewFrustum().m_bOrtho);
    camera->AddScreenPolygon(new KyScreenPolygon());
    camera->AddScreenTexture(new KyScreenTexture());
    // Cloning treats the two lists differently: polygons are cloned with the camera, while
    // textures are shared with it.
    KyPointer<KyScreenSpaceCamera> clone = KyDynamicCast<KyScreenSpaceCamera>(camera->Clone());
    ASSERT_EQ(clone->GetScreenPolygonCount(), 1u);
    EXPECT_NE(clone->GetScreenPolygon(0), camera->GetScreenPolygon(0));
    EXPECT_EQ(clone->GetScreenTexture(0), camera->GetScreenTexture(0));
    // Neither list is part of the saved record, so both come back empty although the camera had
    // one entry in each.
    ASSERT_TRUE(RoundTrip({camera}));
    auto* loaded = KyDynamicCast<KyScreenSpaceCamera>(Top(0));
    EXPECT_EQ(loaded->GetScreenPolygonCount(), 0u);
    EXPECT_EQ(loaded->GetScreenTextureCount(), 0u);
}

TEST_F(LegacyGeometryTest, ScreenTexturesDifferingInOneValueAreNotEqual) {
    KyPointer<KyScreenTexture> a = new KyScreenTexture();
    KyPointer<KyScreenTexture> b = new KyScreenTexture();
    KyScreenTexture::ScreenRect rect;
    // The same rect is added to both textures with only this value changed, 4 against 5, so no
    // other value can cause the difference.
    rect.values[5] = 4;
    a->AddRect(rect);
    rect.values[5] = 5;
    b->AddRect(rect);
    EXPECT_FALSE(a->IsEqual(b));
}

// ---- Lines and particles

TEST_F(LegacyGeometryTest, LinesWithoutFlagsSaveZeroFlags) {
    KyPointer<KyLinesData> data = new KyLinesData();
    const KyPoint3 points[2] = {{0, 0, 0}, {1, 1, 1}};
    data->SetData(2, points, nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(RoundTrip({data}));
    // The data was given no flags, yet the loaded object has an array of them: the file holds a
    // flag for each vertex, written as 0.
    const uint8_t* flags = KyDynamicCast<KyLinesData>(Top(0))->GetFlags();
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags[0] | flags[1], 0);
}

TEST_F(LegacyGeometryTest, ParticleRadiiDefaultAndOldRotationsBecomeAnglesAndAxes) {
    for (uint32_t version : {0x0A020004u, 0x0A020005u}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(Load(kyf::MakeLegacyFile(version)));
        auto* particles = static_cast<KyGeometry*>(static_cast<KyNode*>(Top(0))->GetAt(5));
        KyPointer<KyParticlesData> data = KyDynamicCast<KyParticlesData>(particles->GetModelData());
        ASSERT_TRUE(data);
        EXPECT_EQ(data->GetConsistency(), KyGeometryData::VOLATILE);
        EXPECT_EQ(data->GetRadii()[1], 0.25f);
        // No sizes in the file: every size 1.
        ASSERT_NE(data->GetSizes(), nullptr);
        EXPECT_EQ(data->GetSizes()[1], 1.0f);
        ASSERT_NE(data->GetRotationAngles(), nullptr);
        ASSERT_NE(data->GetRotationAxes(), nullptr);
        EXPECT_EQ(data->GetRotations() == nullptr, version == 0x0A020004u);
        // (1, 0, 0, 0): angle 0 and the zero axis; the second a quarter turn.
        EXPECT_EQ(data->GetRotationAngles()[0], 0.0f);
        EXPECT_EQ(data->GetRotationAxes()[0].y, 0.0f);
        // The second particle's rotation is half of pi about the y axis; the tolerance allows for
        // rounding in the conversion from a quaternion.
        EXPECT_NEAR(data->GetRotationAngles()[1], 1.5707964f, 1e-5f);
        EXPECT_NEAR(data->GetRotationAxes()[1].y, 1.0f, 1e-5f);
        ASSERT_TRUE(RoundTrip({data}));
        EXPECT_TRUE(Top(0)->IsEqual(data));
    }
    // A default quaternion is the identity, with w = 1. The text is allocated for the caller, who
    // gives it back with tov::Free.
    char* text = KyGetDebugStringQuaternion("q", KyQuaternion{});
    EXPECT_STREQ(text, "q: (w=1,x=0,y=0,z=0)");
    tov::Free(text);
}

}  // namespace
