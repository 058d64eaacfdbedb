// Path playlists of a node's positioning record: built from the bank block,
// the transition time on every path's last vertex, ranges in whole units,
// paths outside their vertices refused, and a record's playlist run by the
// path manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ManualFrameClock.h"
#include "NodeFakes.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/PathMgr.h"
#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/PositioningItems.h"

namespace {

using bankgen::PathDescription;
using bankgen::PathVertex;
using fv_frame_test::ManualFrame;
using fv_frame_test::ReadManualFrame;

// Three paths; with 5 ms frames 10 ms is two frames and 20 ms four, so
// every step of a segment is a whole power-of-two fraction of it.
std::vector<PathDescription> ThreePaths() {
    return {
        PathDescription{{{1.5f, 2.0f, -3.25f, 10}, {5.5f, 2.0f, -1.25f, 10}}, 0, 0},
        PathDescription{
            {{10.0f, 0.5f, 4.0f, 20}, {12.0f, 0.5f, 8.0f, 20}, {16.0f, 0.5f, 8.0f, 20}}, 0, 0},
        PathDescription{{{-7.0f, 1.0f, 0.0f, 10}, {-9.0f, 3.0f, 2.0f, 10}}, 0, 0},
    };
}

class PathPlaylists : public NodeServicesTest {
protected:
    void SetUp() override {
        NodeServicesTest::SetUp();
        ManualFrame() = 100;
        ASSERT_EQ(paths.Init(4, 5, ReadManualFrame), AU_Success);
        std::srand(3);
    }
    void TearDown() override {
        paths.Term();
        NodeServicesTest::TearDown();
    }

    // A node whose positioning block holds `positioning`; the read's result.
    AURESULT ReadBlock(TestActor* node, const bankgen::Positioning& positioning) {
        bankgen::BankBytes bytes;
        bankgen::AppendPositioning(bytes, positioning);
        std::vector<uint8_t> exact = bytes.Take();
        AuItemCursor cursor(exact.data(), static_cast<uint32_t>(exact.size()));
        return node->SetPositioningParams(cursor);
    }

    CAuPathMgr paths;
};

struct PathRecordingUser : IAuPathUser {
    void SetPathPosition(float x, float y, float z) override { written.push_back({x, y, z, 0}); }
    std::vector<AuPathVertex> written;
};

TEST_F(PathPlaylists, ABlockBuildsEntriesOverTheRecordsVerticesWithTheTransitionTime) {
    std::vector<PathDescription> described = ThreePaths();
    described[0].rangeX = 3;
    described[0].rangeY = 4;
    TestActor* node = Actor(1);
    ASSERT_EQ(ReadBlock(node, bankgen::PathPositioning(described, 0, false, 15)), AU_Success);
    const CAuPositioningRecord* record = node->Positioning();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->vertices.Length(), 7u);
    ASSERT_EQ(record->playlist.Length(), 3u);
    const uint32_t firsts[] = {0, 2, 5};
    const int32_t counts[] = {2, 3, 2};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const AuPathListItem& entry = record->playlist[i];
        EXPECT_EQ(entry.vertices, &record->vertices[firsts[i]]);
        EXPECT_EQ(entry.vertexCount, counts[i]);
        // The hop from a path's last vertex to the next path takes the
        // transition time; the other vertices keep their own.
        EXPECT_EQ(entry.vertices[entry.vertexCount - 1].durationMs, 15);
        EXPECT_EQ(entry.vertices[0].durationMs, described[i].vertices[0].durationMs);
    }
    EXPECT_EQ(record->playlist[0].rangeX, 3.0f);
    EXPECT_EQ(record->playlist[0].rangeY, 4.0f);
    EXPECT_EQ(record->playlist[1].rangeX, 0.0f);

    // A playback instance's copy points into its own vertices.
    CAuPositioningRecord copy;
    copy.vertices.SetPool(g_DefaultPoolId);
    copy.playlist.SetPool(g_DefaultPoolId);
    ASSERT_EQ(copy.CopyFrom(*record), AU_Success);
    EXPECT_EQ(copy.playlist[1].vertices, &copy.vertices[2]);
    copy.FreePaths();
}

TEST_F(PathPlaylists, PathsOutsideTheirVerticesAreRefusedAndNoPathsMeansNone) {
    struct Row {
        const char* name;
        uint32_t vertexCount;
        std::vector<uint32_t> items;  // first vertex, vertex count, ...
        AURESULT expected;
    };
    const Row rows[] = {
        {"no vertices", 0, {0, 1}, AU_InvalidParameter},
        {"no items", 3, {}, AU_InvalidParameter},
        {"first vertex past the end", 3, {3, 1}, AU_Fail},
        {"vertices run past the end", 3, {1, 3}, AU_Fail},
        {"a later item runs past", 3, {0, 2, 2, 2}, AU_Fail},
        {"a count that wraps", 3, {1, 0xFFFFFFFFu}, AU_Fail},
        {"up to the last vertex", 3, {0, 3, 2, 1}, AU_Success},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<AuPathVertex> vertices(row.vertexCount, AuPathVertex{1.0f, 2.0f, 3.0f, 40});
        CAuPositioningRecord record;
        record.vertices.SetPool(g_DefaultPoolId);
        record.playlist.SetPool(g_DefaultPoolId);
        record.transitionTimeMs = 25;
        EXPECT_EQ(record.BuildPathPlayList(reinterpret_cast<const uint8_t*>(vertices.data()),
                                           row.vertexCount,
                                           reinterpret_cast<const uint8_t*>(row.items.data()),
                                           static_cast<uint32_t>(row.items.size() / 2)),
                  row.expected);
        if (row.expected == AU_Success) {
            ASSERT_EQ(record.playlist.Length(), 2u);
            EXPECT_EQ(record.vertices[2].durationMs, 25);
            EXPECT_EQ(record.vertices[0].durationMs, 40);
        } else {
            EXPECT_EQ(record.playlist.Length(), 0u);
        }
        record.FreePaths();
    }

    // Through the node's block: a path past its vertices refuses the item;
    // a path block without vertices leaves the node without paths.
    bankgen::Positioning outside = bankgen::PathPositioning(ThreePaths(), 0, false, 0);
    outside.items[2].vertexCount = 3;
    EXPECT_EQ(ReadBlock(Actor(2), outside), AU_Fail);
    TestActor* empty = Actor(3);
    EXPECT_EQ(ReadBlock(empty, bankgen::PathPositioning({}, 0, false, 0)), AU_Success);
    ASSERT_NE(empty->Positioning(), nullptr);
    EXPECT_EQ(empty->Positioning()->playlist.Length(), 0u);
}

TEST_F(PathPlaylists, ZeroRangesPlayTheExactVerticesOnePathAPlayInOrder) {
    const std::vector<PathDescription> described = ThreePaths();
    TestActor* node = Actor(1);
    ASSERT_EQ(ReadBlock(node, bankgen::PathPositioning(described, 0, false, 10)), AU_Success);
    CAuPositioningRecord* record = const_cast<CAuPositioningRecord*>(node->Positioning());
    ASSERT_NE(record, nullptr);

    std::vector<size_t> taken;
    for (int play = 0; play < 4; ++play) {
        SCOPED_TRACE(play);
        PathRecordingUser user;
        CAuPath* path = paths.AddPath();
        ASSERT_NE(path, nullptr);
        ASSERT_EQ(paths.AddPathUser(path, &user), AU_Success);
        ASSERT_EQ(paths.SetPathPlayList(path, record->playlist.begin(),
                                        static_cast<uint16_t>(record->playlist.Length()),
                                        record->pathMode, false, &record->savedPath),
                  AU_Success);
        ASSERT_EQ(paths.StartPath(path, &record->savedPath), AU_Success);
        for (int frame = 0; frame < 20 && !path->IsIdle(); ++frame)
            paths.ProcessPaths(++ManualFrame());
        ASSERT_TRUE(path->IsIdle()) << "a play's path ends with its last vertex";

        // Which path this play took: the one whose first vertex came first.
        ASSERT_FALSE(user.written.empty());
        size_t which = described.size();
        for (size_t p = 0; p < described.size(); ++p) {
            if (user.written[0].x == described[p].vertices[0].x) which = p;
        }
        ASSERT_LT(which, described.size());
        taken.push_back(which);
        // Every vertex of the path is reached exactly, in order; the last
        // is where the sound stays.
        size_t next = 0;
        for (const AuPathVertex& at : user.written) {
            const PathVertex& vertex = described[which].vertices[next];
            if (at.x == vertex.x && at.y == vertex.y && at.z == vertex.z) ++next;
            if (next == described[which].vertices.size()) break;
        }
        EXPECT_EQ(next, described[which].vertices.size());
        const PathVertex& last = described[which].vertices.back();
        EXPECT_EQ(user.written.back().x, last.x);
        EXPECT_EQ(user.written.back().y, last.y);
        EXPECT_EQ(user.written.back().z, last.z);
        ASSERT_EQ(paths.RemovePathUser(path, &user), AU_Success);
    }
    EXPECT_EQ(taken, (std::vector<size_t>{0, 1, 2, 0}));
    EXPECT_EQ(paths.NumPaths(), 0u);
}

}  // namespace
