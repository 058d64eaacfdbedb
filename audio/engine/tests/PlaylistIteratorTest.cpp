// The playlist walk on containers read from banks the bank generator wrote:
// loops of groups and segments, step groups across plays, random picks with
// avoid-repeat, shuffle and weights, jumps into nested groups, rollback of a
// plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BankTestSupport.h"
#include "EngineFixture.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/music/MusicTransitionNodes.h"
#include "audio/engine/music/PlaylistIterator.h"
#include "audio/engine/objects/RanSeqContainer.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/MusicItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

using Items = std::vector<bankgen::PlaylistItemDescription>;

// Segment ids are letters, so that a walk reads as a word.
constexpr uint32_t kA = 'A';
// These values are single printable characters, because Segments turns each segment id into a char
// and the tests compare the resulting string.
constexpr uint32_t kB = 'B';
constexpr uint32_t kC = 'C';
constexpr uint32_t kD = 'D';
constexpr uint32_t kE = 'E';

// Items are listed parents first: a group is followed directly by its childCount children, each
// with its own subtree. The rsType values used here are 0 for all children in order, 1 for the
// next child on each visit, 2 for all children in random order and 3 for one random child on each
// visit. A loopCount of 0 loops without end.
bankgen::PlaylistItemDescription PlaylistGroup(uint32_t itemId, uint32_t childCount,
                                               uint32_t rsType, uint16_t loopCount = 1) {
    bankgen::PlaylistItemDescription item;
    item.playlistItemId = itemId;
    item.childCount = childCount;
    item.rsType = rsType;
    item.loopCount = loopCount;
    return item;
}

// The segment id comes first and the playlist item id second. JumpTo looks for the item id, while
// walks are spelled with the segment id.
bankgen::PlaylistItemDescription PlaylistSegment(uint32_t segmentId, uint32_t itemId,
                                                 uint16_t loopCount = 1) {
    bankgen::PlaylistItemDescription item;
    item.segmentId = segmentId;
    item.playlistItemId = itemId;
    item.loopCount = loopCount;
    return item;
}

std::string Repeated(const std::string& part, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += part;
    return all;
}

// Each test loads small playlists and compares the walk as a string. Start() has to succeed before
// a bank can be loaded.
class PlaylistIteratorWalk : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Start(), AU_Success);
        // A fixed seed makes the random picks the same on each run. The random tests still check
        // rules rather than one exact order.
        AuSeedContainerRandom(7);
    }

    // A playlist container of these items, loaded from a bank of its own.
    CAuMusicPlaylistCntr* Load(const Items& items) {
        // Raising the id first gives each load its own container and bank: the first container is
        // 0x5101 in bank 0xC101. A test can therefore load several playlists without their ids
        // clashing.
        bankgen::MusicPlaylistDescription playlist;
        playlist.node.id = ++m_nextId;
        playlist.node.nodeBlock = bankgen::ActorNodeBlock(bankgen::ActorNodeBase{});
        playlist.items = items;
        bankgen::BankDescription bank;
        bank.bankId = 0x7000 + m_nextId;
        bank.items.push_back(bankgen::MusicPlaylistItem(playlist));
        if (m_banks.Load(bank) != AU_Success) return nullptr;
        return fv_bank_test::FindNode<CAuMusicPlaylistCntr>(playlist.node.id);
    }

    // The segments the iterator yields, at most `limit` of them; stops when
    // the playlist ends.
    static std::string Segments(CAuPlaylistIterator& iterator, uint32_t limit) {
        std::string walk;
        // The limit is what ends a walk over an endless group or segment. A segment id of 0 ends
        // it as well.
        while (walk.size() < limit && iterator.IsValid() && iterator.SegmentId() != 0) {
            walk += static_cast<char>(iterator.SegmentId());
            // A failed Advance leaves a '!' in the string, so the comparison with the expected
            // letters fails and shows where it happened. Running off the end of the playlist is
            // not such a failure.
            if (iterator.Advance() != AU_Success) walk += '!';
        }
        return walk;
    }

    // One play of the container: start, walk, commit.
    static std::string Play(CAuMusicPlaylistCntr& container, uint32_t limit = 64) {
        // The lock is declared before the iterator and so is released after it. This matters
        // because the destructor of an uncommitted iterator still changes the container's group
        // states.
        tov::ScopedLock guard(AuGlobalLock());
        CAuPlaylistIterator iterator(container);
        // Lower-case text cannot be mistaken for a walk, which holds only the capital letters of
        // the segments and '!'.
        if (iterator.Start() != AU_Success) return "failed";
        const std::string walk = Segments(iterator, limit);
        // Without the commit, the iterator's destructor would put the group states back and the
        // next play would repeat this one.
        iterator.Commit();
        return walk;
    }

private:
    fv_bank_test::InPlaceBanks m_banks;
    uint32_t m_nextId = 0x5100;
};

TEST_F(PlaylistIteratorWalk, GroupsAndSegmentsLoopAsTheirCountsSay) {
    struct Row {
        const char* name;
        Items items;
        std::string walk;
    };
    // In the step rows the root loops and each loop visits the step group once, then plays D. With
    // one child a visit this gives A D, B D, C D. With a loop count of 2 the first visit gives A B
    // and the second C and then A again, hence ABDCAD. When the child is itself a continuous
    // group, that group plays to its end as one step: AB D, then C D.
    const Row rows[] = {
        {"a group looping twice returns to its parent",
         {PlaylistGroup(1, 2, 0), PlaylistGroup(2, 2, 0, 2), PlaylistSegment(kA, 3),
          PlaylistSegment(kB, 4), PlaylistSegment(kC, 5)},
         "ABABC"},
        {"a segment looping three times",
         {PlaylistGroup(1, 2, 0), PlaylistSegment(kA, 2, 3), PlaylistSegment(kB, 3)},
         "AAAB"},
        {"a segment looping forever",
         {PlaylistGroup(1, 2, 0), PlaylistSegment(kA, 2, 0), PlaylistSegment(kB, 3)},
         Repeated("A", 40)},
        {"a group looping forever",
         {PlaylistGroup(1, 2, 0, 0), PlaylistSegment(kA, 2), PlaylistSegment(kB, 3)},
         Repeated("AB", 20)},
        {"empty groups and groups without segments are passed over",
         {PlaylistGroup(1, 4, 0), PlaylistGroup(2, 0, 0), PlaylistSegment(kA, 3),
          PlaylistGroup(4, 1, 2), PlaylistGroup(5, 0, 0), PlaylistSegment(kB, 6)},
         "AB"},
        {"a lone segment as the root", {PlaylistSegment(kA, 1, 2)}, "AA"},
        {"a step group in a looping group gives one child a visit",
         {PlaylistGroup(1, 2, 0, 3), PlaylistGroup(2, 3, 1), PlaylistSegment(kA, 3),
          PlaylistSegment(kB, 4), PlaylistSegment(kC, 5), PlaylistSegment(kD, 6)},
         "ADBDCD"},
        {"a step group looping twice gives two children a visit",
         {PlaylistGroup(1, 2, 0, 2), PlaylistGroup(2, 3, 1, 2), PlaylistSegment(kA, 3),
          PlaylistSegment(kB, 4), PlaylistSegment(kC, 5), PlaylistSegment(kD, 6)},
         "ABDCAD"},
        {"a step group whose child is a continuous group ends its visit with it",
         {PlaylistGroup(1, 2, 0, 2), PlaylistGroup(2, 2, 1), PlaylistGroup(3, 2, 0),
          PlaylistSegment(kA, 4), PlaylistSegment(kB, 5), PlaylistSegment(kC, 6),
          PlaylistSegment(kD, 7)},
         "ABDCD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CAuMusicPlaylistCntr* container = Load(row.items);
        ASSERT_NE(container, nullptr);
        // The limit of 40 equals the length of the two endless rows. The other rows are shorter,
        // so they pass only if the playlist ends by itself.
        EXPECT_EQ(Play(*container, 40), row.walk);
    }
}

TEST_F(PlaylistIteratorWalk, AStepGroupGivesItsChildrenInTurnAcrossPlays) {
    CAuMusicPlaylistCntr* sequence = Load({PlaylistGroup(1, 3, 1), PlaylistSegment(kA, 2),
                                           PlaylistSegment(kB, 3), PlaylistSegment(kC, 4)});
    ASSERT_NE(sequence, nullptr);
    std::string plays;
    // Each play uses a new iterator, so the position in the sequence has to come from the state
    // the last play committed to the container. The fourth play wraps round to A.
    for (int play = 0; play < 4; ++play) plays += Play(*sequence) + " ";
    EXPECT_EQ(plays, "A B C A ");

    // Shuffled one per play: each child once in every three plays.
    Items shuffled = {PlaylistGroup(1, 3, 3), PlaylistSegment(kA, 2), PlaylistSegment(kB, 3),
                      PlaylistSegment(kC, 4)};
    shuffled[0].isShuffle = true;
    CAuMusicPlaylistCntr* random = Load(shuffled);
    ASSERT_NE(random, nullptr);
    std::string picks;
    for (int play = 0; play < 9; ++play) picks += Play(*random);
    // A freshly loaded container begins a new cycle, so the cycles line up with picks 0 to 2, 3 to
    // 5 and 6 to 8. Sorting removes the order: CAB and BCA both become ABC.
    for (size_t cycle = 0; cycle < picks.size(); cycle += 3) {
        std::string three = picks.substr(cycle, 3);
        std::sort(three.begin(), three.end());
        EXPECT_EQ(three, "ABC") << picks;
    }
}

TEST_F(PlaylistIteratorWalk, RandomGroupsKeepTheirWindowsAndWeights) {
    // Random-continuous, endless, over A B C.
    Items avoidOne = {PlaylistGroup(1, 3, 2, 0), PlaylistSegment(kA, 2), PlaylistSegment(kB, 3),
                      PlaylistSegment(kC, 4)};
    avoidOne[0].avoidRepeatCount = 1;
    CAuMusicPlaylistCntr* container = Load(avoidOne);
    ASSERT_NE(container, nullptr);
    const std::string walk = Play(*container, 300);
    ASSERT_EQ(walk.size(), 300u);
    // The loop starts at 1 because each pick is compared with the one before it.
    for (size_t i = 1; i < walk.size(); ++i) ASSERT_NE(walk[i], walk[i - 1]) << walk;
    for (char letter : std::string("ABC")) EXPECT_NE(walk.find(letter), std::string::npos);

    // Shuffle over four cycles, then the group ends; with no avoid-repeat
    // the last child of a cycle still cannot open the next.
    Items shuffle = {PlaylistGroup(1, 3, 2, 4), PlaylistSegment(kA, 2), PlaylistSegment(kB, 3),
                     PlaylistSegment(kC, 4)};
    shuffle[0].isShuffle = true;
    container = Load(shuffle);
    ASSERT_NE(container, nullptr);
    // Four loops over three children make 12 segments. The default limit of 64 is far above that,
    // so the group itself must end the walk.
    const std::string cycles = Play(*container);
    ASSERT_EQ(cycles.size(), 12u) << cycles;
    for (size_t cycle = 0; cycle < cycles.size(); cycle += 3) {
        std::string three = cycles.substr(cycle, 3);
        // The first cycle has no predecessor. For the second, the letter at 3 is compared with the
        // letter at 2.
        if (cycle != 0) {
            EXPECT_NE(cycles[cycle], cycles[cycle - 1]) << cycles;
        }
        std::sort(three.begin(), three.end());
        EXPECT_EQ(three, "ABC") << cycles;
    }

    // Weights: a child of weight 0 is never drawn.
    Items weighted = {PlaylistGroup(1, 2, 2, 0), PlaylistSegment(kA, 2), PlaylistSegment(kB, 3)};
    // Index 0 is the group, so index 1 is A and index 2 is B.
    weighted[1].weight = 0;
    weighted[2].weight = 100;
    container = Load(weighted);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(Play(*container, 50), std::string(50, 'B'));
}

TEST_F(PlaylistIteratorWalk, AJumpContinuesFromTheItemInTheOrderOfItsGroups) {
    // A, then B C D in a group, then E.
    CAuMusicPlaylistCntr* container =
        Load({PlaylistGroup(1, 3, 0), PlaylistSegment(kA, 2), PlaylistGroup(3, 3, 0),
              PlaylistSegment(kB, 4), PlaylistSegment(kC, 5), PlaylistSegment(kD, 6),
              PlaylistSegment(kE, 7)});
    ASSERT_NE(container, nullptr);
    struct Row {
        const char* name;
        AuUniqueID target;
        AURESULT result;
        std::string walk;
    };
    // Targets are item ids: 5 is C, which plays on to D, leaves the nested group and reaches E.
    // Jumping to a group starts at its first child.
    const Row rows[] = {
        {"a segment inside the nested group", 5, AU_Success, "CDE"},
        {"the nested group itself", 3, AU_Success, "BCDE"},
        {"the root", 1, AU_Success, "ABCDE"},
        {"no such item", 99, AU_Fail, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tov::ScopedLock guard(AuGlobalLock());
        CAuPlaylistIterator iterator(*container);
        ASSERT_EQ(iterator.Start(), AU_Success);
        ASSERT_EQ(iterator.Advance(), AU_Success);  // past A
        // After the Advance the iterator stands on B. The row with target 99 expects an empty
        // walk, so a failed jump must leave nothing to play rather than keep the old position.
        ASSERT_EQ(iterator.JumpTo(row.target), row.result);
        EXPECT_EQ(Segments(iterator, 20), row.walk);
    }

    // Into a random group: the child jumped to counts as picked, so the
    // group's one other child follows.
    Items random = {PlaylistGroup(1, 2, 2), PlaylistSegment(kA, 2), PlaylistSegment(kB, 3)};
    random[0].isShuffle = true;
    container = Load(random);
    ASSERT_NE(container, nullptr);
    tov::ScopedLock guard(AuGlobalLock());
    CAuPlaylistIterator iterator(*container);
    ASSERT_EQ(iterator.Start(), AU_Success);
    ASSERT_EQ(iterator.JumpTo(3), AU_Success);
    // The jump replaces whatever child Start had picked. B is then used up in this shuffle cycle,
    // A is the only one left, and the single loop ends.
    EXPECT_EQ(Segments(iterator, 20), "BA");
}

TEST_F(PlaylistIteratorWalk, ARolledBackPlanLeavesTheStepGroupsAsTheyWere) {
    CAuMusicPlaylistCntr* container = Load({PlaylistGroup(1, 3, 1), PlaylistSegment(kA, 2),
                                            PlaylistSegment(kB, 3), PlaylistSegment(kC, 4)});
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(Play(*container), "A");
    {
        tov::ScopedLock guard(AuGlobalLock());
        CAuPlaylistIterator plan(*container);
        ASSERT_EQ(plan.Start(), AU_Success);
        // Start alone already moves the step group on from A to B, so there is a change to undo
        // even without an Advance.
        EXPECT_EQ(plan.SegmentId(), kB);
        plan.Rollback();
    }
    {
        // Never committed: abandoned plans put the states back as well.
        tov::ScopedLock guard(AuGlobalLock());
        CAuPlaylistIterator plan(*container);
        ASSERT_EQ(plan.Start(), AU_Success);
        EXPECT_EQ(plan.SegmentId(), kB);
    }
    // Had either plan kept its step, this play would give C instead of B.
    EXPECT_EQ(Play(*container), "B");
    EXPECT_EQ(Play(*container), "C");

    // A group that had no state before the plan has none after it.
    container = Load({PlaylistGroup(1, 2, 3), PlaylistSegment(kA, 2), PlaylistSegment(kB, 3)});
    ASSERT_NE(container, nullptr);
    tov::ScopedLock guard(AuGlobalLock());
    {
        CAuPlaylistIterator plan(*container);
        ASSERT_EQ(plan.Start(), AU_Success);
        // The state is looked up by 0 and not by the root's item id, which is 1. It exists while
        // the plan does, and the end of the block destroys the plan and the state with it.
        EXPECT_NE(container->GroupState(0), nullptr);
    }
    EXPECT_EQ(container->GroupState(0), nullptr);
}

TEST_F(PlaylistIteratorWalk, TreesWithNothingToPlayDoNotStart) {
    // The rows are a root without children, a root whose only child is an empty group, and an
    // rsType that Start does not accept.
    const Items rows[] = {
        {PlaylistGroup(1, 0, 0)},
        {PlaylistGroup(1, 1, 0), PlaylistGroup(2, 0, 2)},
        {PlaylistGroup(1, 1, 7), PlaylistSegment(kA, 2)},  // no such selection
    };
    for (const Items& items : rows) {
        SCOPED_TRACE(items.size());
        CAuMusicPlaylistCntr* container = Load(items);
        // Loading has to succeed even for these trees; it is Start that turns them down.
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(Play(*container), "failed");
    }
}

}  // namespace
