// Position paths and their manager: segments in whole frames, the playlist
// orders of continuous and step mode, random shifts, pauses, and the
// references and users that keep a path alive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ManualFrameClock.h"
#include "PoolFixture.h"
#include "audio/engine/core/PathMgr.h"
#include "audio/engine/objects/Path.h"

namespace {

using fv_frame_test::ManualFrame;
using fv_frame_test::ReadManualFrame;

// Keeps the positions in the order they were written, so a test can use the size of the vector to
// tell a repeated write of one position from no write at all.
struct RecordingUser : IAuPathUser {
    void SetPathPosition(float x, float y, float z) override {
        positions.push_back({x, y, z});
    }
    struct Position {
        float x, y, z;
    };
    // Needs at least one write before it, because back() on an empty vector is undefined. A
    // successful StartPath provides one, as it writes the first position before any frame is
    // processed.
    const Position& Last() const { return positions.back(); }
    std::vector<Position> positions;
};

// Three paths along x: path p has vertices at x = 10p and 10p + 3.
const AuPathVertex kVertices[] = {
    {0.0f, 1.0f, 0.0f, 12}, {3.0f, 1.0f, 0.0f, 10},   // path 0: 3 frames, hop 2 frames
    {10.0f, 1.0f, 0.0f, 12}, {13.0f, 1.0f, 0.0f, 10},  // path 1
    {20.0f, 1.0f, 0.0f, 12}, {23.0f, 1.0f, 0.0f, 10},  // path 2
};
// Ranges of 0 leave the vertices unshifted, so tests can compare positions with exact numbers. The
// entries point into kVertices, which outlives the paths that use them.
const AuPathListItem kPlaylist[] = {
    {&kVertices[0], 2, 0.0f, 0.0f},
    {&kVertices[2], 2, 0.0f, 0.0f},
    {&kVertices[4], 2, 0.0f, 0.0f},
};

// Runs a path manager on a hand-driven frame counter that starts at 100, so time passes only
// through Frames(). Tests may leave paths and users attached; TearDown ends the manager and then
// checks that the pool is empty.
class Paths : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        ManualFrame() = 100;
        // Room for 4 paths and 5 ms a frame. The expected frame counts and the capacity test
        // depend on these two numbers.
        ASSERT_EQ(paths.Init(4, 5, ReadManualFrame), AU_Success);
        std::srand(7);
    }
    void TearDown() override {
        // Term has to come before the byte count, since paths left over from a test still hold
        // pool memory. Users local to the test body are already destroyed here, so Term must not
        // write positions to them.
        paths.Term();
        EXPECT_EQ(UsedBytes(), 0u) << "every path, user list and played flag is given back";
        DefaultPoolTest::TearDown();
    }

    void Frames(int count) {
        // Counts up before processing: a path started at frame 100 gets its first step at frame
        // 101.
        for (int i = 0; i < count; ++i) paths.ProcessPaths(++ManualFrame());
    }
    // A path with one user, its playlist set.
    CAuPath* Made(RecordingUser& user, const AuPathListItem* items, uint16_t count,
                  uint32_t mode, bool loop = false, AuPathState* saved = nullptr) {
        CAuPath* path = paths.AddPath();
        // EXPECT rather than ASSERT, because the fatal gtest macros return without a value and do
        // not compile in a function that returns a pointer.
        EXPECT_NE(path, nullptr);
        EXPECT_EQ(paths.AddPathUser(path, &user), AU_Success);
        EXPECT_EQ(paths.SetPathPlayList(path, items, count, mode, loop, saved), AU_Success);
        return path;
    }

    CAuPathMgr paths;
};

// The duration is rounded up to whole frames: 12 ms / 5 ms = 2.4 becomes 3, so the 3 units from x
// = 0 to x = 3 take steps of 1.
TEST_F(Paths, SegmentsLastWholeFramesAndMoveInAStraightLine) {
    RecordingUser user;
    CAuPath* path = Made(user, kPlaylist, 1, AuPathMode_Continuous);
    ASSERT_EQ(paths.StartPath(path, nullptr), AU_Success);
    ASSERT_EQ(user.positions.size(), 1u);
    EXPECT_FLOAT_EQ(user.Last().x, 0.0f);
    // 12 ms at 5 ms a frame: 3 frames.
    const float expected[] = {1.0f, 2.0f, 3.0f};
    for (float x : expected) {
        Frames(1);
        EXPECT_NEAR(user.Last().x, x, 1e-4);
        EXPECT_FLOAT_EQ(user.Last().y, 1.0f);
    }
    // Without loop a continuous playlist ends with its last path; the user
    // keeps the last position.
    EXPECT_TRUE(path->IsIdle());
    // An idle path must stop writing, so the number of writes is compared; an unchanged position
    // alone would not show it.
    const size_t written = user.positions.size();
    Frames(5);
    EXPECT_EQ(user.positions.size(), written);

    // A vertex of 0 ms still lasts one frame.
    const AuPathVertex instant[] = {{0.0f, 0.0f, 0.0f, 0}, {8.0f, 0.0f, 0.0f, 0}};
    const AuPathListItem list[] = {{instant, 2, 0.0f, 0.0f}};
    RecordingUser other;
    CAuPath* quick = Made(other, list, 1, AuPathMode_Continuous);
    ASSERT_EQ(paths.StartPath(quick, nullptr), AU_Success);
    Frames(1);
    EXPECT_FLOAT_EQ(other.Last().x, 8.0f);
    EXPECT_TRUE(quick->IsIdle());
}

// Both runs go 0, 1, 2, 3, then hop through 6.5 to 10 in two frames, and likewise from 13 to 20.
// Without loop the path ends at 23 after 13 frames; with loop it hops from 23 through 11.5 back to
// 0 at frame 15.
TEST_F(Paths, AContinuousSequencePlaysEachPathOnceOrLoopsThroughTheHop) {
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        RecordingUser user;
        CAuPath* path = Made(user, kPlaylist, 3, AuPathMode_Continuous, loop);
        ASSERT_EQ(paths.StartPath(path, nullptr), AU_Success);
        std::vector<float> starts;  // x at each path's first vertex
        // The limit of 40 frames ends the looping run, which does not go idle, and leaves room for
        // more than two rounds of 15 frames.
        for (int frame = 0; frame < 40 && !path->IsIdle(); ++frame) {
            Frames(1);
            const float x = user.Last().x;
            // The exact comparison relies on segments landing precisely on their end vertex; steps
            // in between do not hit these three values. The start position at x = 0 was written
            // before the first Frames(1), so the list begins with 10.
            if (x == 10.0f || x == 20.0f || x == 0.0f) starts.push_back(x);
        }
        if (loop) {
            EXPECT_FALSE(path->IsIdle());
            ASSERT_GE(starts.size(), 3u);
            EXPECT_EQ(starts[0], 10.0f);
            EXPECT_EQ(starts[1], 20.0f);
            EXPECT_EQ(starts[2], 0.0f);
        } else {
            EXPECT_TRUE(path->IsIdle());
            EXPECT_EQ(starts, (std::vector<float>{10.0f, 20.0f}));
            EXPECT_FLOAT_EQ(user.Last().x, 23.0f);
        }
        // The user is what keeps the path, so removing it frees the path even while the looping
        // one is still running, and its capacity with it.
        EXPECT_EQ(paths.RemovePathUser(path, &user), AU_Success);
    }
    EXPECT_EQ(paths.NumPaths(), 0u);
}

TEST_F(Paths, InStepModeEachPlayOfANodeTakesTheNextPath) {
    for (uint32_t mode : {0u, static_cast<uint32_t>(AuPathMode_Random)}) {
        SCOPED_TRACE(mode);
        // Lives outside the play loop: each play makes a new path, and this state is what carries
        // the place in the playlist from one play to the next.
        AuPathState saved;
        std::vector<int> taken;
        for (int play = 0; play < 4; ++play) {
            RecordingUser user;
            CAuPath* path = Made(user, kPlaylist, 3, mode, false, &saved);
            ASSERT_EQ(paths.StartPath(path, &saved), AU_Success);
            // StartPath has just written the first vertex, so x / 10 is the index of the path
            // taken: 20 gives 2.
            taken.push_back(static_cast<int>(user.Last().x) / 10);
            ASSERT_NE(saved.playedFlags, nullptr);
            // Each play's path ends with its own last vertex.
            Frames(5);
            EXPECT_TRUE(path->IsIdle());
            // Five frames is exactly when a continuous path would reach the next first vertex,
            // where the remainder is 0. A remainder of 3 shows that the play stopped after its 3
            // frames, and the cast needs an exact landing, as 22.999 would give 2.
            EXPECT_EQ(static_cast<int>(user.Last().x) % 10, 3);
            EXPECT_EQ(paths.RemovePathUser(path, &user), AU_Success);
        }
        if (mode == 0) {
            EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 0}));
        } else {
            // The first play takes path 0; the draw at a play's start picks the next.
            EXPECT_EQ(taken[0], 0);
        }
        // The played flags belong to the saved state and outlast the paths. Without this call the
        // byte count in TearDown would not be 0.
        AU::MemoryMgr::Free(g_DefaultPoolId, saved.playedFlags);
    }
}

// The first range shifts x and the second shifts z, not y. With 5 as the centre and a range of 4,
// both stay between 1 and 9.
TEST_F(Paths, ShiftsMoveOnlyXAndZWithinTheRanges) {
    const AuPathVertex still[] = {{5.0f, 2.0f, 5.0f, 10}, {5.0f, 2.0f, 5.0f, 10}};
    const AuPathVertex three[] = {
        {5.0f, 2.0f, 5.0f, 10}, {5.0f, 2.0f, 5.0f, 10}, {5.0f, 2.0f, 5.0f, 10}};
    const AuPathListItem stillList[] = {{still, 2, 4.0f, 4.0f}};
    const AuPathListItem threeList[] = {{three, 3, 4.0f, 4.0f}};
    // Uses the same array with a count of 1, so the second vertex is out of play while the ranges
    // stay at 4.
    const AuPathListItem oneList[] = {{still, 1, 4.0f, 4.0f}};

    // Two vertices at one place: one shifted point, no movement.
    RecordingUser user;
    CAuPath* path = Made(user, stillList, 1, AuPathMode_Continuous);
    ASSERT_EQ(paths.StartPath(path, nullptr), AU_Success);
    const RecordingUser::Position start = user.Last();
    Frames(1);
    EXPECT_FLOAT_EQ(user.Last().x, start.x);
    EXPECT_FLOAT_EQ(user.Last().z, start.z);
    EXPECT_FLOAT_EQ(start.y, 2.0f);
    EXPECT_LE(std::abs(start.x - 5.0f), 4.0f);
    EXPECT_LE(std::abs(start.z - 5.0f), 4.0f);

    // With a third vertex both ends are drawn: the segment moves.
    RecordingUser moving;
    CAuPath* threePath = Made(moving, threeList, 1, AuPathMode_Continuous);
    ASSERT_EQ(paths.StartPath(threePath, nullptr), AU_Success);
    const RecordingUser::Position from = moving.Last();
    // 10 ms is two frames, so this reaches the end of the first segment, where the second drawn
    // point shows in full.
    Frames(2);
    // One differing coordinate is enough, since the draws for x and z may repeat a value
    // separately.
    EXPECT_TRUE(moving.Last().x != from.x || moving.Last().z != from.z);
    for (const RecordingUser::Position& p : moving.positions) EXPECT_FLOAT_EQ(p.y, 2.0f);

    // One vertex stays where the bank put it.
    RecordingUser alone;
    CAuPath* onePath = Made(alone, oneList, 1, AuPathMode_Continuous);
    ASSERT_EQ(paths.StartPath(onePath, nullptr), AU_Success);
    Frames(1);
    EXPECT_FLOAT_EQ(alone.Last().x, 5.0f);
    EXPECT_FLOAT_EQ(alone.Last().z, 5.0f);
}

TEST_F(Paths, APauseDelaysTheRestOfTheSegmentAndHoldsThePosition) {
    const AuPathVertex slow[] = {{0.0f, 0.0f, 0.0f, 20}, {4.0f, 0.0f, 0.0f, 20}};  // 4 frames
    const AuPathListItem list[] = {{slow, 2, 0.0f, 0.0f}};
    RecordingUser user;
    CAuPath* path = Made(user, list, 1, AuPathMode_Continuous);
    EXPECT_EQ(paths.PausePath(path), AU_PathNotRunning);
    EXPECT_EQ(paths.ResumePath(path), AU_PathNotPaused);
    ASSERT_EQ(paths.StartPath(path, nullptr), AU_Success);
    Frames(1);
    EXPECT_FLOAT_EQ(user.Last().x, 1.0f);
    ASSERT_EQ(paths.PausePath(path), AU_Success);
    const size_t written = user.positions.size();
    // Runs far past frame 104. If the pause did not push the end of the segment back, the first
    // frame after the resume would jump straight to 4.
    Frames(40);
    EXPECT_EQ(user.positions.size(), written);
    ASSERT_EQ(paths.ResumePath(path), AU_Success);
    // The segment goes on where it stood: without the pause it would have
    // ended at frame 104.
    for (float x : {2.0f, 3.0f, 4.0f}) {
        Frames(1);
        EXPECT_FLOAT_EQ(user.Last().x, x);
    }
    EXPECT_TRUE(path->IsIdle());
    // 100 at the start, 1 frame before the pause, 40 during it and 3 after it.
    EXPECT_EQ(ManualFrame(), 144u);
}

// A second start fails in both states but differs in effect: a running path writes nothing, while
// an ended one writes its end position once more.
TEST_F(Paths, StartingAgainChangesNothingOrRepeatsTheEndPosition) {
    RecordingUser user;
    CAuPath* path = Made(user, kPlaylist, 1, AuPathMode_Continuous);
    ASSERT_EQ(paths.StartPath(path, nullptr), AU_Success);
    const size_t written = user.positions.size();
    EXPECT_EQ(paths.StartPath(path, nullptr), AU_Fail);
    EXPECT_EQ(user.positions.size(), written);
    // The path ends on the third of these frames; the fourth adds no write.
    Frames(4);
    ASSERT_TRUE(path->IsIdle());
    const size_t ended = user.positions.size();
    EXPECT_EQ(paths.StartPath(path, nullptr), AU_Fail);
    ASSERT_EQ(user.positions.size(), ended + 1);
    EXPECT_FLOAT_EQ(user.Last().x, 3.0f);
}

TEST_F(Paths, ReferencesAndUsersKeepAPathAndTheCapacityBoundsThem) {
    RecordingUser users[9];
    CAuPath* path = paths.AddPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(paths.SetPathPlayList(path, nullptr, 3, 0, false, nullptr), AU_InvalidParameter);
    EXPECT_EQ(paths.SetPathPlayList(path, kPlaylist, 0, 0, false, nullptr), AU_InvalidParameter);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(paths.AddPathUser(path, &users[i]), AU_Success);
    EXPECT_EQ(paths.AddPathUser(path, &users[8]), AU_Fail);
    // The list is full here, yet the answer is the duplicate code and not AU_Fail, so the search
    // for the user has to come before the check for room.
    EXPECT_EQ(paths.AddPathUser(path, &users[0]), AU_PathNodeAlreadyInList);
    EXPECT_EQ(paths.RemovePathUser(path, &users[8]), AU_PathNodeNotInList);

    // Taken before the users leave, because removing the last user of an unreferenced path frees
    // it and would leave the pointer dangling.
    paths.AddPathRef(path);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(paths.RemovePathUser(path, &users[i]), AU_Success);
    EXPECT_EQ(paths.NumPaths(), 1u) << "a reference keeps it";
    paths.ReleasePath(path);
    EXPECT_EQ(paths.NumPaths(), 0u);

    // Paths without users or references still take up capacity; Term gives these four back.
    for (int i = 0; i < 4; ++i) ASSERT_NE(paths.AddPath(), nullptr);
    EXPECT_EQ(paths.AddPath(), nullptr);
    // Built directly and not through AddPath, so the manager does not have it in its list and must
    // say so instead of removing it.
    CAuPath stranger(5);
    EXPECT_EQ(paths.RemovePath(&stranger), AU_PathNotFound);
}

}  // namespace
