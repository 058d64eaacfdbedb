// Mesh algorithms: primitive iteration, vertex normals, bounds and stream
// requirement checks.
#include <cmath>
#include <string>
#include <vector>

#include "engine/main/object/KyStandardSemantics.h"
#include "engine/mesh/geometry/KyMeshBound.h"
#include "engine/mesh/geometry/KyMeshNormals.h"
#include "engine/mesh/geometry/KyPrimitiveIteration.h"
#include "engine/mesh/geometry/KyStreamRequirements.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/tests/MeshTestSupport.h"

namespace meshtest {
namespace {

using S = KyDataStream;
using E = KyDataStreamElement;
// Both CPU directions are allowed, so the tests can fill a stream and read it back with plain
// locks.
constexpr uint8_t kReadWrite = S::CPU_READ | S::CPU_WRITE_MUTABLE;

const KyFixedString& Sem(uint32_t index) {
    return KyStandardSemantics::Get(index);
}
// These are positions in the standard semantics table and must change together with it.
constexpr uint32_t POSITION = 1, NORMAL = 2, TEXCOORD = 5, INDEX = 16, SHAREINDEX = 25, SHAREGROUP = 26;

// Collects what a walk hands over. The default stopAt of -1 matches no primitive number used here,
// so such a recorder accepts everything.
struct Recorder {
    std::vector<std::vector<uint32_t>> primitives;
    std::vector<uint32_t> numbers;
    int stopAt = -1;
    bool Visit(const uint32_t* v, uint32_t count, uint32_t primitive, uint16_t) {
        // The vertices are copied because the pointer may be to a temporary, as it is for strips.
        // Recording comes before the answer, so a refused primitive is still in the list: stopAt 1
        // leaves two entries.
        primitives.emplace_back(v, v + count);
        numbers.push_back(primitive);
        return static_cast<int>(primitive) != stopAt;
    }
};

using Prims = std::vector<std::vector<uint32_t>>;

TEST(PrimitiveIteration, EveryTypeAndIndexFormGivesItsPrimitives) {
    struct Row {
        const char* name;
        uint32_t type;
        std::vector<uint32_t> indices;  // empty: unindexed over `n`
        uint32_t n;
        Prims expected;
    };
    // Vertices left over after the last whole primitive are dropped: seven indices give two
    // triangles. In a strip each odd triangle has its first two corners swapped to keep the
    // winding, so 1 2 3 comes out as 2 1 3. Inputs too short for one primitive still succeed, with
    // nothing visited.
    const Row rows[] = {
        {"triangles, the seventh index ignored", KyMesh::PRIMITIVE_TRIANGLES, {5, 6, 7, 8, 9, 10, 11}, 7,
         {{5, 6, 7}, {8, 9, 10}}},
        {"strip 0 1 2 3 4", KyMesh::PRIMITIVE_TRISTRIPS, {}, 5, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
        {"a strip with repeats keeps its degenerates", KyMesh::PRIMITIVE_TRISTRIPS, {0, 1, 1, 2}, 4,
         {{0, 1, 1}, {1, 1, 2}}},
        {"line list of 5", KyMesh::PRIMITIVE_LINES, {}, 5, {{0, 1}, {2, 3}}},
        {"line strip of 4", KyMesh::PRIMITIVE_LINESTRIPS, {9, 8, 7, 6}, 4, {{9, 8}, {8, 7}, {7, 6}}},
        {"quads", KyMesh::PRIMITIVE_QUADS, {}, 9, {{0, 1, 2, 3}, {4, 5, 6, 7}}},
        {"points", KyMesh::PRIMITIVE_POINTS, {4, 2}, 2, {{4}, {2}}},
        {"short strip", KyMesh::PRIMITIVE_TRISTRIPS, {}, 2, {}},
        {"short line strip", KyMesh::PRIMITIVE_LINESTRIPS, {}, 1, {}},
        {"short triangles", KyMesh::PRIMITIVE_TRIANGLES, {}, 2, {}},
        {"short quads", KyMesh::PRIMITIVE_QUADS, {}, 3, {}},
    };
    for (const Row& row : rows) {
        for (const uint32_t format : {E::F_UINT16_1, E::F_UINT32_1}) {
            // Without indices the format makes no difference, so these rows run once.
            if (row.indices.empty() && format == E::F_UINT32_1) continue;
            SCOPED_TRACE(std::string(row.name) + (format == E::F_UINT16_1 ? " (16-bit)" : " (32-bit)"));
            // The 16-bit copy has to live until the walk is over, because the walk reads straight
            // from it.
            std::vector<uint16_t> narrow(row.indices.begin(), row.indices.end());
            const void* indices = nullptr;
            if (!row.indices.empty())
                indices = format == E::F_UINT16_1 ? static_cast<const void*>(narrow.data()) : row.indices.data();
            Recorder recorder;
            EXPECT_TRUE(KyVisitPrimitives(row.type, format, indices, row.n, 0, recorder, true));
            EXPECT_EQ(recorder.primitives, row.expected);
        }
    }
    Recorder recorder;
    const uint8_t bytes[] = {0, 1, 2};
    // An index format that the walk cannot read and an unknown primitive type both fail before the
    // first visit, so the recorder stays empty even with the stop flag off.
    EXPECT_FALSE(KyVisitPrimitives(KyMesh::PRIMITIVE_TRIANGLES, E::F_UINT8_1, bytes, 3, 0, recorder, false));
    EXPECT_FALSE(KyVisitPrimitives(6, 0, nullptr, 3, 0, recorder, false));
    EXPECT_TRUE(recorder.primitives.empty());
}

TEST(PrimitiveIteration, TheStopFlagEndsTheWalkAtTheFirstRefusal) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop" : "no stop");
        Recorder recorder;
        recorder.stopAt = 3;
        // Eighteen vertices make six triangles. With the flag the walk visits 0 to 3 and returns
        // false; without it the refusal is ignored, six are visited and the result is true.
        EXPECT_EQ(KyVisitPrimitives(KyMesh::PRIMITIVE_TRIANGLES, 0, nullptr, 18, 0, recorder, stop), !stop);
        EXPECT_EQ(recorder.numbers.size(), stop ? 4u : 6u);
    }
}

// Each named iterator in its three forms: the same primitives from vertex
// numbers 0 .. n-1, from 16-bit and from 32-bit indices 0 .. n-1; 32-bit
// indices of consecutive primitives are handed over in place; the stop
// flag ends each walk at the first refusal.
TEST(PrimitiveIteration, EachIteratorGivesTheSamePrimitivesInEveryIndexForm) {
    // Keeps the raw pointers instead of the vertices, so a test can tell whether the walk passed
    // the caller's own array or a copy. They may dangle afterwards and are only compared, not
    // read.
    struct InPlace {
        std::vector<const uint32_t*> pointers;
        bool Visit(const uint32_t* v, uint32_t, uint32_t, uint16_t) {
            pointers.push_back(v);
            return true;
        }
    };
    // The concept must accept a type with a fitting Visit and reject one without, so that a wrong
    // visitor fails at compile time.
    static_assert(KyPrimitiveVisitor<Recorder>);
    static_assert(!KyPrimitiveVisitor<int>);
    using Walk = bool (*)(const std::vector<uint32_t>* indices, uint32_t n, Recorder& recorder, bool stop);
    struct Row {
        const char* name;
        Walk unindexed, narrow, wide;
        uint32_t n;
        Prims expected;
    };
// Expands to three initializers, for the unindexed, narrow and wide fields in that order. It is a
// macro because the iterators are overloaded: a bare name cannot be passed as a value, while a
// call inside each lambda picks its overload by argument type. The lambdas capture nothing and so
// convert to the Walk pointer.
#define KY_FORMS(NAME)                                                                                        \
    [](const std::vector<uint32_t>*, uint32_t n, Recorder& r, bool stop) { return NAME(n, 0, r, stop); },       \
        [](const std::vector<uint32_t>* i, uint32_t n, Recorder& r, bool stop) {                              \
            std::vector<uint16_t> narrow(i->begin(), i->end());                                               \
            return NAME(narrow.data(), n, 0, r, stop);                                                         \
        },                                                                                                    \
        [](const std::vector<uint32_t>* i, uint32_t n, Recorder& r, bool stop) { return NAME(i->data(), n, 0, r, stop); }
    const Row rows[] = {
        {"triangles", KY_FORMS(KyVisitTriangles), 7, {{0, 1, 2}, {3, 4, 5}}},
        {"strips", KY_FORMS(KyVisitTriStrips), 5, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
        {"even strips", KY_FORMS(KyVisitTriStrips), 6, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}}},
        {"lines", KY_FORMS(KyVisitLines), 5, {{0, 1}, {2, 3}}},
        {"line strips", KY_FORMS(KyVisitLineStrips), 4, {{0, 1}, {1, 2}, {2, 3}}},
        {"quads", KY_FORMS(KyVisitQuads), 9, {{0, 1, 2, 3}, {4, 5, 6, 7}}},
        {"points", KY_FORMS(KyVisitPoints), 3, {{0}, {1}, {2}}},
    };
#undef KY_FORMS
    for (const Row& row : rows) {
        std::vector<uint32_t> indices(row.n);
        // With index i holding i, the indexed forms must give exactly what the unindexed form
        // gives, and one expected list serves all three.
        for (uint32_t i = 0; i < row.n; ++i) indices[i] = i;
        const Walk forms[] = {row.unindexed, row.narrow, row.wide};
        for (uint32_t form = 0; form < 3; ++form) {
            SCOPED_TRACE(std::string(row.name) + " form " + std::to_string(form));
            Recorder all;
            EXPECT_TRUE(forms[form](&indices, row.n, all, true));
            EXPECT_EQ(all.primitives, row.expected);
            std::vector<uint32_t> numbers(row.expected.size());
            for (uint32_t k = 0; k < numbers.size(); ++k) numbers[k] = k;
            // Primitive numbers count up from 0 without gaps, whatever the index form.
            EXPECT_EQ(all.numbers, numbers);
            // Refusing the second primitive: with the flag the walk ends
            // there and fails, without it every primitive is visited.
            Recorder stopped;
            // This relies on each row expecting at least two primitives. A new row with one would
            // never reach the refusal, and the check for false would fail.
            stopped.stopAt = 1;
            EXPECT_FALSE(forms[form](&indices, row.n, stopped, true));
            EXPECT_EQ(stopped.primitives.size(), 2u);
            Recorder kept;
            kept.stopAt = 1;
            EXPECT_TRUE(forms[form](&indices, row.n, kept, false));
            EXPECT_EQ(kept.primitives.size(), row.expected.size());
            // Too few vertices for one primitive: nothing, and true.
            Recorder none;
            EXPECT_TRUE(forms[form](&indices, 0, none, true));
            EXPECT_TRUE(none.primitives.empty());
        }
    }
    // 32-bit indices in place.
    const std::vector<uint32_t> wide = {0, 1, 2, 3, 4, 5, 6, 7};
    // The element counts are exact multiples, so each walk gives two primitives, and the distance
    // between the two pointers is the step of that type: three for triangles, one for line strips,
    // four for quads.
    InPlace triangles, lines, lineStrips, quads, points, strips;
    KyVisitTriangles(wide.data(), 6, 0, triangles, false);
    KyVisitLines(wide.data(), 4, 0, lines, false);
    KyVisitLineStrips(wide.data(), 3, 0, lineStrips, false);
    KyVisitQuads(wide.data(), 8, 0, quads, false);
    KyVisitPoints(wide.data(), 2, 0, points, false);
    KyVisitTriStrips(wide.data(), 4, 0, strips, false);
    EXPECT_EQ(triangles.pointers, (std::vector<const uint32_t*>{&wide[0], &wide[3]}));
    EXPECT_EQ(lines.pointers, (std::vector<const uint32_t*>{&wide[0], &wide[2]}));
    EXPECT_EQ(lineStrips.pointers, (std::vector<const uint32_t*>{&wide[0], &wide[1]}));
    EXPECT_EQ(quads.pointers, (std::vector<const uint32_t*>{&wide[0], &wide[4]}));
    EXPECT_EQ(points.pointers, (std::vector<const uint32_t*>{&wide[0], &wide[1]}));
    // Strips copy: the odd triangle's swap needs its own triple.
    ASSERT_EQ(strips.pointers.size(), 2u);
    // The pointer must lie outside the caller's array, before its start or at or past its end.
    EXPECT_TRUE(strips.pointers[0] < wide.data() || strips.pointers[0] >= wide.data() + wide.size());
}

using GeometryTest = MeshTest;

// Builds a mesh with one position stream from a flat list of x, y, z, so the list length must be a
// multiple of three. Choosing the half format stores the same values converted, which lets a test
// run one table through both formats.
KyPointer<KyMesh> MeshOf(uint32_t type, const std::vector<float>& positions, uint32_t positionFormat = E::F_FLOAT32_3) {
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetPrimitiveType(type);
    const uint32_t count = static_cast<uint32_t>(positions.size() / 3);
    KyDataStreamRef* ref = mesh->AddStream(Sem(POSITION), 0, positionFormat, count, kReadWrite, S::USAGE_VERTEX);
    void* data = ref->GetDataStream()->Lock(S::LOCK_WRITE);
    // Walks components, not vertices. This works because the stream has a single element of three
    // components, which leaves no gap between vertices.
    for (uint32_t i = 0; i < positions.size(); ++i) {
        if (positionFormat == E::F_FLOAT32_3) static_cast<float*>(data)[i] = positions[i];
        else static_cast<uint16_t*>(data)[i] = KyFloatToHalf(positions[i]);
    }
    ref->GetDataStream()->Unlock(S::LOCK_WRITE);
    return mesh;
}

void AddIndices(KyMesh* mesh, const std::vector<uint16_t>& indices) {
    mesh->AddStream(Sem(INDEX), 0, E::F_UINT16_1, static_cast<uint32_t>(indices.size()), kReadWrite, S::USAGE_INDEX,
                    indices.data());
}

void AddNormals(KyMesh* mesh, uint32_t count, uint32_t format = E::F_FLOAT32_3) {
    // Seven is a marker that no unit normal can contain, so a component still at 7 shows that the
    // recomputation did not write it.
    const std::vector<float> ones(count * 3, 7.0f);
    std::vector<uint16_t> halfOnes(count * 3, KyFloatToHalf(7.0f));
    mesh->AddStream(Sem(NORMAL), 0, format, count, kReadWrite, S::USAGE_VERTEX,
                    format == E::F_FLOAT32_3 ? static_cast<const void*>(ones.data()) : halfOnes.data());
}

std::vector<KyPoint3> Normals(const KyMesh* mesh) {
    // The lock object unlocks in its destructor, and the range points into the locked data, so the
    // values are copied out before the function returns.
    const KyDataStreamLock lock(mesh, Sem(NORMAL), 0, 0, S::LOCK_READ);
    const KyDataStreamLock::Range range = lock.GetElementRange(0);
    std::vector<KyPoint3> normals;
    for (uint32_t v = 0; v < range.m_count; ++v) {
        // Stepping by the stride from the range also reads streams in which the normal is one
        // element among several.
        const uint8_t* at = range.m_pointer + v * range.m_stride;
        if (lock.GetFormat() == E::F_FLOAT32_3) {
            const auto* f = reinterpret_cast<const float*>(at);
            normals.push_back({f[0], f[1], f[2]});
        } else {
            const auto* h = reinterpret_cast<const uint16_t*>(at);
            normals.push_back({KyHalfToFloat(h[0]), KyHalfToFloat(h[1]), KyHalfToFloat(h[2])});
        }
    }
    return normals;
}

void ExpectNear(const KyPoint3& actual, const KyPoint3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(GeometryTest, SubmeshWalksAreIndexedWhenTheMeshHasIndices) {
    // Twelve vertices without indices walk as four triangles. Once six indices are added they
    // decide instead, and two triangles remain.
    KyPointer<KyMesh> mesh = MeshOf(KyMesh::PRIMITIVE_TRIANGLES, std::vector<float>(12 * 3, 0.0f));
    Recorder plain;
    EXPECT_TRUE(KyVisitSubmeshPrimitives(mesh.Get(), 0, plain, S::LOCK_READ, false));
    EXPECT_EQ(plain.primitives.size(), 4u);
    AddIndices(mesh, {3, 2, 1, 0, 0, 0});
    Recorder indexed;
    EXPECT_TRUE(KyVisitSubmeshPrimitives(mesh.Get(), 0, indexed, S::LOCK_READ, false));
    EXPECT_EQ(indexed.primitives, (Prims{{3, 2, 1}, {0, 0, 0}}));
    EXPECT_FALSE(mesh->FindStreamRef(Sem(INDEX), 0)->GetDataStream()->IsLocked());
    // An empty index region is a failure, and leaves the stream unlocked.
    KyDataStream* indices = mesh->FindStreamRef(Sem(INDEX), 0)->GetDataStream();
    mesh->SetSubmeshCount(2);
    // {6, 0} starts at the very end of the six indices, so it fits and is accepted although it is
    // empty.
    mesh->FindStreamRef(Sem(INDEX), 0)->SetRegionIndex(1, static_cast<uint16_t>(indices->AddRegion({6, 0})));
    // Positions of submesh 1 are bound to a filled region, so the empty index region is the one
    // thing that can make the walk fail.
    mesh->FindStreamRef(Sem(POSITION), 0)->SetRegionIndex(1, 0);
    Recorder empty;
    EXPECT_FALSE(KyVisitSubmeshPrimitives(mesh.Get(), 1, empty, S::LOCK_READ, false));
    EXPECT_FALSE(indices->IsLocked());
    // A submesh that maps nowhere has nothing to walk.
    EXPECT_FALSE(KyVisitSubmeshPrimitives(mesh.Get(), 5, empty, S::LOCK_READ, false));
    KyPointer<KyMesh> bare(new KyMesh());
    EXPECT_FALSE(KyVisitSubmeshPrimitives(bare.Get(), 0, empty, S::LOCK_READ, false));
}

// Each face adds its unit normal to its three corners, and the sums are normalized at the end. The
// table covers winding, strips, faces without area and indices out of range.
TEST_F(GeometryTest, NormalsAreTheSumOfUnitFaceNormals) {
    struct Row {
        const char* name;
        uint32_t type;
        std::vector<float> positions;
        std::vector<uint16_t> indices;
        std::vector<KyPoint3> expected;
    };
    // Length of each part when two unit normals at right angles are added and normalized: (0, 1,
    // 1) becomes (0, r, r).
    const float r = 1.0f / std::sqrt(2.0f);
    // In the row about areas, the large face points along z and the small one along y. Vertices 0
    // and 1 belong to both and get (0, r, r), although one face is ten thousand times larger.
    // Weighting by area would leave almost pure z there.
    const Row rows[] = {
        {"one triangle", KyMesh::PRIMITIVE_TRIANGLES, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2},
         {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
        {"the other winding", KyMesh::PRIMITIVE_TRIANGLES, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 2, 1},
         {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}},
        {"a flat strip", KyMesh::PRIMITIVE_TRISTRIPS, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {},
         {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
        // A huge triangle and a tiny one at right angles count the same.
        {"areas do not weigh", KyMesh::PRIMITIVE_TRIANGLES,
         {0, 0, 0, 100, 0, 0, 0, 100, 0, 0, 0, 0.01f},
         {0, 1, 2, 0, 3, 1},
         {{0, r, r}, {0, r, r}, {0, 0, 1}, {0, 1, 0}}},
        {"degenerates add nothing, unused vertices stay zero", KyMesh::PRIMITIVE_TRIANGLES,
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5}, {0, 0, 1, 0, 1, 2}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}}},
        {"indices past the vertices are skipped", KyMesh::PRIMITIVE_TRIANGLES,
         {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 40}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
        // Points and lines have fewer than three corners: no face, nothing read past them.
        {"points add nothing", KyMesh::PRIMITIVE_POINTS, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"lines add nothing", KyMesh::PRIMITIVE_LINES, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 3},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    };
    for (const Row& row : rows) {
        for (const uint32_t format : {E::F_FLOAT32_3, E::F_FLOAT16_3}) {
            SCOPED_TRACE(std::string(row.name) + (format == E::F_FLOAT32_3 ? " (floats)" : " (halves)"));
            KyPointer<KyMesh> mesh = MeshOf(row.type, row.positions, format);
            // An empty list means the mesh gets no index stream and its vertices are walked in
            // order, as in the strip row.
            if (!row.indices.empty()) AddIndices(mesh, row.indices);
            // The stream starts full of sevens, so an expected zero for an unused vertex also
            // proves that old normals are cleared before the faces are added.
            AddNormals(mesh, static_cast<uint32_t>(row.expected.size()), format);
            ASSERT_TRUE(KyRecomputeNormals(mesh, Sem(POSITION), 0, Sem(NORMAL), 0, 0, false));
            const std::vector<KyPoint3> normals = Normals(mesh);
            ASSERT_EQ(normals.size(), row.expected.size());
            // The tolerance is wider than the default because half floats, which run through the
            // same rows, round more coarsely.
            for (size_t i = 0; i < normals.size(); ++i) ExpectNear(normals[i], row.expected[i], 2e-3f);
        }
    }
}

TEST_F(GeometryTest, ShareListsSpreadFaceNormalsToTheirVertices) {
    // Two triangles at right angles; vertices 0 and 3 share their normals.
    KyPointer<KyMesh> mesh =
        MeshOf(KyMesh::PRIMITIVE_TRIANGLES, {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0, 0, 6, 0, 0, 5, 0, 1});
    AddNormals(mesh, 6);
    // Lists in the group stream: at 0 {3}, at 2 {0}, at 4 none.
    const uint32_t shareIndex[] = {0, 4, 4, 2, 4, 4};
    const uint32_t group[] = {1, 3, 1, 0, 0};
    mesh->AddStream(Sem(SHAREINDEX), 0, E::F_UINT32_1, 6, kReadWrite, S::USAGE_USER, shareIndex);
    // The call succeeds without the group stream, since sharing is optional and needs both
    // streams.
    EXPECT_TRUE(KyRecomputeNormals(mesh, Sem(POSITION), 0, Sem(NORMAL), 0, 0, false));
    // With only the index stream nothing is shared.
    ExpectNear(Normals(mesh)[0], {0, 0, 1});
    mesh->AddStream(Sem(SHAREGROUP), 0, E::F_UINT32_1, 5, kReadWrite, S::USAGE_USER, group);
    EXPECT_TRUE(KyRecomputeNormals(mesh, Sem(POSITION), 0, Sem(NORMAL), 0, 0, false));
    const float r = 1.0f / std::sqrt(2.0f);
    const std::vector<KyPoint3> normals = Normals(mesh);
    // The first face points along +z and the second along -y. Shared, both corners get the sum (0,
    // -1, 1), normalized to (0, -r, r), while vertices 1 and 4 keep the normal of their own face.
    ExpectNear(normals[0], {0, -r, r});
    ExpectNear(normals[3], {0, -r, r});
    ExpectNear(normals[1], {0, 0, 1});
    ExpectNear(normals[4], {0, -1, 0});
}

TEST_F(GeometryTest, AFailedRecomputationWritesNothing) {
    struct Row {
        const char* name;
        uint32_t positionFormat;
        uint32_t normalFormat;
        uint32_t indexFormat;
    };
    // One format is wrong in each row and the other two are good, so a row shows that this format
    // alone stops the work.
    const Row rows[] = {
        {"normals that are no triples", E::F_FLOAT32_3, E::F_FLOAT32_4, E::F_UINT16_1},
        {"positions that are no triples", E::F_NORMINT16_4, E::F_FLOAT32_3, E::F_UINT16_1},
        {"indices the walk cannot read", E::F_FLOAT32_3, E::F_FLOAT32_3, E::F_UINT8_1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<KyMesh> mesh(new KyMesh());
        // Sixteen floats cover three vertices in either position format used here.
        const std::vector<float> zeros(16, 0.0f);
        mesh->AddStream(Sem(POSITION), 0, row.positionFormat, 3, kReadWrite, S::USAGE_VERTEX, zeros.data());
        // Twelve floats are exactly three vertices of the widest normal format, four floats each.
        const std::vector<float> sevens(12, 7.0f);
        mesh->AddStream(Sem(NORMAL), 0, row.normalFormat, 3, kReadWrite, S::USAGE_VERTEX, sevens.data());
        const uint32_t indices[] = {0, 1, 2};
        mesh->AddStream(Sem(INDEX), 0, row.indexFormat, 3, kReadWrite, S::USAGE_INDEX, indices);
        EXPECT_FALSE(KyRecomputeNormals(mesh, Sem(POSITION), 0, Sem(NORMAL), 0, 0, false));
        const KyDataStreamLock lock(mesh, Sem(NORMAL), 0, 0, S::LOCK_READ);
        // A first float still at 7 means the normals were not even cleared, so unreadable indices
        // must be found before the old values are zeroed. Both normal formats begin with a 32-bit
        // float, which makes this read valid.
        EXPECT_EQ(*reinterpret_cast<const float*>(lock.GetElementRange(0).m_pointer), 7.0f);
    }
    // A mesh without any streams fails in the same way instead of counting as nothing to do.
    KyPointer<KyMesh> none(new KyMesh());
    EXPECT_FALSE(KyRecomputeNormals(none, Sem(POSITION), 0, Sem(NORMAL), 0, 0, false));
}

TEST_F(GeometryTest, HalfNormalsDropComponentsBelowTheSmallestHalf) {
    uint16_t half = KyFloatToHalf(1.0f);
    KyHalfAddFloat(&half, 0.5f);
    EXPECT_EQ(KyHalfToFloat(half), 1.5f);
    half = 0;
    // 3e-5 is below 2^-14, about 6.1e-5, the smallest normal half. A denormal half could still
    // hold it, but the sum drops to zero instead.
    KyHalfAddFloat(&half, 3e-5f);
    EXPECT_EQ(half, 0);
}

// The centre is the middle of the axis-aligned box, and the radius is the distance from there to
// the farthest point.
TEST_F(GeometryTest, BoundsAreTheBoxCentreAndTheFarthestPoint) {
    struct Row {
        const char* name;
        std::vector<float> points;
        KyPoint3 centre;
        float radius;
    };
    // In the last row the box runs from 0 to 4 and from 0 to 3, so its centre is (2, 1.5) and the
    // far corners lie at sqrt(4 + 2.25) = 2.5. The smallest sphere around these points would have
    // radius sqrt(5), about 2.24.
    const Row rows[] = {
        {"one point", {3, 4, 5}, {3, 4, 5}, 0},
        {"two points", {0, 0, 0, 2, 0, 0}, {1, 0, 0}, 1},
        {"not the smallest sphere", {0, 0, 0, 4, 0, 0, 1, 3, 0}, {2, 1.5f, 0}, 2.5f},
    };
    for (const Row& row : rows) {
        for (const uint32_t format : {E::F_FLOAT32_3, E::F_FLOAT16_3}) {
            SCOPED_TRACE(std::string(row.name) + (format == E::F_FLOAT32_3 ? " (floats)" : " (halves)"));
            KyPointer<KyMesh> mesh = MeshOf(KyMesh::PRIMITIVE_POINTS, row.points, format);
            mesh->RecomputeBound();
            ExpectNear(mesh->GetModelBound().center, row.centre);
            EXPECT_FLOAT_EQ(mesh->GetModelBound().radius, row.radius);
        }
    }
}

TEST_F(GeometryTest, SubmeshBoundsMergeAndUnreadableStreamsKeepTheBound) {
    // The two halves give spheres of radius 1 around x = -10 and x = 10. The sphere around both
    // spans -11 to 11, hence centre 0 and radius 11.
    KyPointer<KyMesh> mesh = MeshOf(KyMesh::PRIMITIVE_POINTS, {-11, 0, 0, -9, 0, 0, 9, 0, 0, 11, 0, 0});
    KyDataStreamRef* positions = mesh->FindStreamRef(Sem(POSITION), 0);
    mesh->SetSubmeshCount(2);
    positions->BindRegion(0, {0, 2});
    positions->BindRegion(1, {2, 2});
    mesh->RecomputeBound();
    ExpectNear(mesh->GetModelBound().center, {0, 0, 0});
    EXPECT_FLOAT_EQ(mesh->GetModelBound().radius, 11.0f);
    // An empty submesh adds the zero sphere at the origin.
    KyPointer<KyMesh> far = MeshOf(KyMesh::PRIMITIVE_POINTS, {10, 0, 0, 12, 0, 0});
    // The second submesh has no region bound. The points give centre 11 and radius 1; merged with
    // a zero sphere at the origin the span is 0 to 12, so the centre moves to 6 and the radius
    // grows to 6.
    far->SetSubmeshCount(2);
    far->RecomputeBound();
    ExpectNear(far->GetModelBound().center, {6, 0, 0});
    EXPECT_FLOAT_EQ(far->GetModelBound().radius, 6.0f);

    KyPointer<KyMesh> wide(new KyMesh());
    const KyBound before{{1, 2, 3}, 4};
    wide->SetModelBound(before);
    // First there is no position stream at all, then one with four floats per vertex, which the
    // bound does not read. Either way the old bound stays as it was and is not reset to zero.
    wide->RecomputeBound();
    EXPECT_EQ(wide->GetModelBound(), before);
    wide->AddStream(Sem(POSITION), 0, E::F_FLOAT32_4, 2, kReadWrite, S::USAGE_VERTEX);
    wide->RecomputeBound();
    EXPECT_EQ(wide->GetModelBound(), before);
}

// The two kinds of access bit are checked differently: of the write bits asked for, one is enough,
// while each read bit asked for must be present. 0x0C against a mutable stream passes, but 0x11
// against a stream without GPU_READ fails.
TEST_F(GeometryTest, StreamRequirementsCheckFormatAndAccess) {
    struct Row {
        const char* name;
        uint8_t streamAccess;
        uint32_t streamFormat;
        uint8_t asked;
        bool expected;
    };
    const Row rows[] = {
        {"nothing asked", S::CPU_WRITE_STATIC | S::GPU_READ, E::F_FLOAT32_3, 0, true},
        {"any write bit is enough", S::CPU_READ | S::CPU_WRITE_MUTABLE, E::F_FLOAT32_3, 0x0C, true},
        {"but one of them", S::CPU_READ | S::CPU_WRITE_STATIC, E::F_FLOAT32_3, 0x0C, false},
        {"reads are required", S::CPU_WRITE_STATIC | S::GPU_READ, E::F_FLOAT32_3, 0x01, false},
        {"both reads", S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ, E::F_FLOAT32_3, 0x11, true},
        {"both reads, one missing", S::CPU_READ | S::CPU_WRITE_STATIC, E::F_FLOAT32_3, 0x11, false},
        {"another format", S::CPU_READ | S::CPU_WRITE_STATIC, E::F_FLOAT16_3, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<KyMesh> mesh(new KyMesh());
        // Stops the test if the stream itself is refused; otherwise a row that expects false would
        // pass for the wrong reason.
        ASSERT_NE(mesh->AddStream(Sem(POSITION), 0, row.streamFormat, 1, row.streamAccess, S::USAGE_VERTEX), nullptr);
        // The wanted format is the same in each row, so the last row, which asks for no access,
        // can fail on its format alone.
        EXPECT_EQ(KyCheckStreamFormat("test", mesh, Sem(POSITION), 0, E::F_FLOAT32_3, row.asked), row.expected);
    }
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->AddStream(Sem(TEXCOORD), 0, E::F_FLOAT16_2, 1, kReadWrite, S::USAGE_VERTEX);
    KyTArray<uint32_t> formats;
    // An empty list of formats accepts nothing, rather than standing for any format.
    EXPECT_FALSE(KyCheckStreamRequirement("test", mesh, Sem(TEXCOORD), 0, formats, 0));
    formats.Add(E::F_FLOAT32_2);
    formats.Add(E::F_FLOAT16_2);
    // The match is the second entry, so the whole list is searched and not just its head.
    EXPECT_TRUE(KyCheckStreamRequirement("test", mesh, Sem(TEXCOORD), 0, formats, 0));
    // Semantic index 1 has no stream, and a missing stream fails the requirement even when no
    // access is asked for.
    EXPECT_FALSE(KyCheckStreamRequirement("test", mesh, Sem(TEXCOORD), 1, formats, 0));
}

}  // namespace
}  // namespace meshtest
