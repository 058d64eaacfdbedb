// The index-stream lock and the viewer's name tables of primitive types and
// sync points.
#include <string>

#include "engine/main/object/KyStandardSemantics.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/data/KyDataStreamRef.h"
#include "engine/mesh/mesh/KyIndexStreamLock.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshNames.h"
#include "engine/mesh/mesh/KySync.h"
#include "engine/mesh/tests/MeshTestSupport.h"

namespace meshtest {
namespace {

using S = KyDataStream;
using E = KyDataStreamElement;

// Position in the table of standard semantics. The first test asserts that entry 1 reads POSITION,
// so a renumbered table fails there with a clear message instead of in a later stream check.
constexpr uint32_t kPositionSemantic = 1;
constexpr uint32_t kIndexSemantic = 16;
constexpr uint8_t kAccess = S::CPU_READ | S::CPU_WRITE_MUTABLE;

using IndexStreamLockTest = MeshTest;

TEST_F(IndexStreamLockTest, AnIndexedMeshLocksItsIndicesUntilTheLockEnds) {
    KyPointer<KyMesh> mesh(new KyMesh());
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The list runs backwards so that its first entry is 2. Zeroed memory or the position data,
    // which both begin with 0, could not pass for it when the locked buffer is read.
    const uint16_t indices[] = {2, 1, 0};
    ASSERT_EQ(KyStandardSemantics::Get(kPositionSemantic).GetText(), std::string("POSITION"));
    mesh->AddStream(KyStandardSemantics::Get(kPositionSemantic), 0, E::F_FLOAT32_3, 3, kAccess, S::USAGE_VERTEX,
                    positions);
    KyDataStreamRef* indexRef = mesh->AddStream(KyStandardSemantics::Get(kIndexSemantic), 0, E::F_UINT16_1, 3,
                                                kAccess, S::USAGE_INDEX, indices);
    ASSERT_NE(indexRef, nullptr);
    // Fetched before the inner block, because the stream has to be asked about its lock again
    // after the lock object is gone. The mesh keeps the stream alive meanwhile.
    KyDataStream* stream = indexRef->GetDataStream();
    {
        KyIndexStreamLock lock(mesh, KyMesh::PRIMITIVE_TRIANGLES, 1, S::LOCK_READ);
        EXPECT_TRUE(lock.IsIndexed());
        EXPECT_EQ(lock.GetStreamRef(), indexRef);
        EXPECT_EQ(lock.GetElement().m_format, static_cast<uint32_t>(E::F_UINT16_1));
        EXPECT_EQ(lock.GetPrimitiveCount(), 1u);
        EXPECT_EQ(lock.GetPrimitiveType(), static_cast<uint32_t>(KyMesh::PRIMITIVE_TRIANGLES));
        // An assertion rather than an expectation: the next line reads through this pointer, with
        // the element type that F_UINT16_1 stands for.
        ASSERT_NE(lock.GetBuffer(), nullptr);
        EXPECT_EQ(static_cast<const uint16_t*>(lock.GetBuffer())[0], 2u);
        EXPECT_TRUE(stream->IsLocked());
    }
    EXPECT_FALSE(stream->IsLocked()) << "the destructor unlocks with the kept mask";
}

TEST_F(IndexStreamLockTest, AMeshWithoutIndicesKeepsItsVertexStreamUnlocked) {
    KyPointer<KyMesh> mesh(new KyMesh());
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    KyDataStreamRef* vertices = mesh->AddStream(KyStandardSemantics::Get(kPositionSemantic), 0, E::F_FLOAT32_3, 3,
                                                kAccess, S::USAGE_VERTEX, positions);
    // The same read mask as in the indexed case, but now there is no index stream for it to act
    // on.
    KyIndexStreamLock lock(mesh, KyMesh::PRIMITIVE_POINTS, 3, S::LOCK_READ);
    EXPECT_FALSE(lock.IsIndexed());
    // Without indices the lock still reports a stream reference, that of the vertices, while its
    // buffer is null. A non-null reference therefore does not mean that there are indices to read;
    // IsIndexed or the buffer tells that.
    EXPECT_EQ(lock.GetStreamRef(), vertices);
    EXPECT_EQ(lock.GetBuffer(), nullptr);
    EXPECT_FALSE(vertices->GetDataStream()->IsLocked());
    // The mask is kept as passed although nothing was locked, so it cannot serve as a sign that a
    // lock is held.
    EXPECT_EQ(lock.GetLockMask(), S::LOCK_READ);
}

// Both tables end in values that have no name. Primitive type 6, one past the last, and 0xFFFFFFFF
// give an empty string; EXPECT_STREQ tells that from a null pointer, so callers can print the
// result unchecked. Sync points step by 0x10, and 0x8080 and 0 fall back to SyncPointUnknown.
TEST(MeshNames, PrimitiveTypesAndSyncPointsHaveTheViewersNames) {
    const struct {
        uint32_t type;
        const char* name;
    } types[] = {{0, "PRIMITIVE_TRIANGLES"}, {1, "PRIMITIVE_TRISTRIPS"}, {2, "PRIMITIVE_LINES"},
                 {3, "PRIMITIVE_LINESTRIPS"}, {4, "PRIMITIVE_QUADS"},    {5, "PRIMITIVE_POINTS"},
                 {6, ""},                     {0xFFFFFFFF, ""}};
    for (const auto& row : types) {
        SCOPED_TRACE(row.type);
        EXPECT_STREQ(KyGetPrimitiveTypeName(row.type), row.name);
    }
    const struct {
        uint16_t point;
        const char* name;
    } points[] = {{0x8000, "SyncAny"},          {0x8010, "SyncUpdate"},          {0x8020, "SyncPostUpdate"},
                  {0x8030, "SyncVisible"},      {0x8040, "SyncRender"},          {0x8050, "SyncPhysicsSimulate"},
                  {0x8060, "SyncPhysicsCompleted"}, {0x8070, "SyncReflections"}, {0x8080, "SyncPointUnknown"},
                  {0, "SyncPointUnknown"}};
    for (const auto& row : points) {
        SCOPED_TRACE(row.point);
        EXPECT_STREQ(KyGetSyncPointName(row.point), row.name);
    }
}

}  // namespace
}  // namespace meshtest
