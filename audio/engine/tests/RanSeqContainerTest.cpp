// Random and sequence containers: weighted and unweighted draws, the
// avoid-repeat window, shuffle cycles, sequences with and without walking
// back, loops of continuous selections, the choice state per object, the
// step play and the bank item.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "NodeFakes.h"
#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/objects/InternalActions.h"
#include "audio/engine/objects/RanSeqContainer.h"
#include "tools/bankgen/ContainerItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

using Container = CAuRandomSequenceContainer;

// One record per sound the container starts. The depth is 0 when the request carried no history,
// and the position is then 0xFFFF, so it cannot be taken for playlist index 0.
struct RanSeqPlay {
    AuUniqueID node;
    uint32_t depth;
    uint16_t position;
};
// Global because the node player is a plain function pointer with no context argument. It outlives
// each test, so SetUp empties it.
std::vector<RanSeqPlay> g_ranSeqPlays;

// Stands in for the engine's node player. Sounds are noted and reported as started, while a node
// of another type still runs its own Play, so a container keeps choosing until a sound is reached.
AURESULT RecordRanSeqPlay(CAuAudioNode& node, const AuActionPlayRequest& request) {
    if (node.NodeType() != AuNodeSound) return node.Play(request);
    const AuPlayHistory* history = request.history;
    // The depth is tested before it is used as an index, since depth - 1 has no entry at depth 0.
    // At depth 2 the recorded position is positions[1], the one added last.
    g_ranSeqPlays.push_back({node.ID(), history != nullptr ? history->depth : 0,
                             history != nullptr && history->depth != 0
                                 ? history->positions[history->depth - 1]
                                 : uint16_t{0xFFFF}});
    return AU_Success;
}

class RanSeqContainer : public NodeServicesTest {
protected:
    void SetUp() override {
        NodeServicesTest::SetUp();
        AuSetNodePlayer(&RecordRanSeqPlay);
        // A fixed seed gives every run the same draws, so a check with a tolerance does not pass
        // on one run and fail on the next.
        AuSeedContainerRandom(12345);
        g_ranSeqPlays.clear();
    }
    // The recorder is taken out before the base class tears down, so no later fixture plays
    // through it.
    void TearDown() override {
        AuSetNodePlayer(nullptr);
        NodeServicesTest::TearDown();
    }
    // A container over sounds 31, 32, ... with the given weights.
    Container* Make(Container::Mode mode, std::vector<uint8_t> weights) {
        // The call names the base class because this Make hides the inherited template. The id is
        // 10 each time, so a test that builds several containers drops one before making the next.
        auto* container = NodeServicesTest::Make<Container>(AuUniqueID{10}, mode);
        EXPECT_EQ(container->Init(), AU_Success);
        for (size_t i = 0; i < weights.size(); ++i) {
            const AuUniqueID id = 31 + static_cast<AuUniqueID>(i);
            // A later Make in the same test reuses the sounds that exist: after one entry, a call
            // with three weights creates only 32 and 33.
            if (sounds.insert(id).second) Actor(id, AuNodeSound);
            EXPECT_EQ(container->AddChild(id), AU_Success);
            // Entry i names child 31 + i, which lets the tests turn a playlist index into an id
            // and back.
            EXPECT_EQ(container->AddToPlaylist(id, weights[i]), AU_Success);
        }
        return container;
    }
    // The ids of `count` steps for the object; 0 for a step with no child.
    static std::vector<AuUniqueID> Steps(Container* container, uint32_t count,
                                         AuGameObjectID object = 5) {
        std::vector<AuUniqueID> ids;
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t index = 0;
            AuUniqueID id = 0;
            CAuAudioNode* child = container->SelectStep(object, index, id);
            // A step without a child is kept as 0 rather than left out, so the result has `count`
            // entries and a failed step shows at its place.
            ids.push_back(child != nullptr ? child->ID() : 0);
            if (child != nullptr) {
                // The index and the child come back separately, so check that the playlist entry
                // at that index names the returned child. The selection hands over a reference,
                // which is released here.
                EXPECT_EQ(container->Playlist()->GetID(index), child->ID());
                child->Release();
            }
        }
        return ids;
    }
    // Continuous selections until the play ends (at most `limit`).
    static std::vector<AuUniqueID> Continuous(Container* container, uint16_t loopCount,
                                              uint32_t limit = 100) {
        std::vector<AuUniqueID> ids;
        CAuPlaylistState* slot = nullptr;
        // The slot and the loop record belong to this one play and are handed back to each
        // selection, which is how the passes are counted down. A new call starts with neither, so
        // it is a new play.
        AuLoopRecord loops = AuLoopRecord::FromLoopCount(loopCount);
        for (uint32_t i = 0; i < limit; ++i) {
            uint16_t index = 0;
            AuUniqueID id = 0;
            CAuAudioNode* child = container->SelectContinuous(5, index, id, slot, loops);
            // No child means the play has ended. With loop count 0 that does not come from the
            // loops, and `limit` is what stops the selections.
            if (child == nullptr) break;
            ids.push_back(child->ID());
            child->Release();
        }
        // The play state is the caller's to destroy, also when the limit cut the play short. It
        // stays null if no selection set it up.
        if (slot != nullptr) slot->Destroy();
        return ids;
    }
    // Ids of the sounds already created in this test, read by Make.
    std::set<AuUniqueID> sounds;
};

TEST_F(RanSeqContainer, DrawsFollowTheWeightsOverTenThousandPlays) {
    struct Row {
        const char* name;
        std::vector<uint8_t> weights;
    };
    const Row rows[] = {
        {"weighted", {10, 30, 60}},
        {"unweighted", {50, 50, 50, 50}},
        {"one silent entry", {0, 25, 75}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Container* container = Make(Container::Random, row.weights);
        constexpr uint32_t kDraws = 10000;
        std::map<AuUniqueID, uint32_t> counts;
        for (AuUniqueID id : Steps(container, kDraws)) ++counts[id];
        uint32_t total = 0;
        for (uint8_t weight : row.weights) total += weight;
        for (size_t i = 0; i < row.weights.size(); ++i) {
            // For weights 10, 30 and 60 the total is 100 and the shares should be near 0.1, 0.3
            // and 0.6. Over 10000 draws the standard deviation of a share is at most 0.005, so
            // 0.02 leaves four of them as margin.
            const double share = double(counts[31 + static_cast<AuUniqueID>(i)]) / kDraws;
            EXPECT_NEAR(share, double(row.weights[i]) / total, 0.02) << "entry " << i;
        }
        // Steps reports a missing child as id 0, so this count would show any step that failed to
        // choose.
        EXPECT_EQ(counts[0], 0u) << "every step chose a child";
        Drop(container);
    }
}

TEST_F(RanSeqContainer, EveryWeightZeroChoosesNoChild) {
    Container* container = Make(Container::Random, {0, 0, 0});
    // Equal weights alone do not make a list unweighted: three zeros still report as weighted.
    EXPECT_TRUE(container->IsWeighted());
    EXPECT_EQ(Steps(container, 3), (std::vector<AuUniqueID>{0, 0, 0}));
    // The default loop count 0 would go on without end, yet the first selection finds no child and
    // the play is over at once.
    EXPECT_TRUE(Continuous(container, 0).empty());
    EXPECT_EQ(container->Play(AuActionPlayRequest{}), AU_Fail);
    EXPECT_TRUE(g_ranSeqPlays.empty());
}

// Keeping out all three entries would leave nothing to draw. With two kept out there is one
// candidate from the third step on: after 31 and 33 it must be 32, then 31 again, so the first
// three draws fix the order of the rest.
TEST_F(RanSeqContainer, AvoidRepeatOfTheWholeListStillChooses) {
    Container* container = Make(Container::Random, {50, 50, 50});
    container->SetAvoidRepeatCount(3);
    const std::vector<AuUniqueID> ids = Steps(container, 30);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        ASSERT_NE(ids[i], 0u);
        // The window is the count less one: the last two stay out.
        if (i >= 1) {
            EXPECT_NE(ids[i], ids[i - 1]);
        }
        if (i >= 2) {
            EXPECT_NE(ids[i], ids[i - 2]);
        }
    }
}

TEST_F(RanSeqContainer, ShufflePlaysEachEntryOncePerCycle) {
    Container* container = Make(Container::Random, {50, 50, 50, 50});
    container->SetRandomMode(Container::Shuffle);
    const std::vector<AuUniqueID> ids = Steps(container, 40);
    for (size_t cycle = 0; cycle < ids.size() / 4; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        // Cut out one cycle of four, so cycle 2 is steps 8 to 11. Sorting drops the random order
        // and leaves only the question of whether each entry came once.
        std::vector<AuUniqueID> played(ids.begin() + static_cast<std::ptrdiff_t>(cycle * 4),
                                       ids.begin() + static_cast<std::ptrdiff_t>(cycle * 4 + 4));
        std::sort(played.begin(), played.end());
        EXPECT_EQ(played, (std::vector<AuUniqueID>{31, 32, 33, 34}));
        // Without an avoid-repeat count the last entry cannot open the next cycle.
        if (cycle != 0) {
            EXPECT_NE(ids[cycle * 4], ids[cycle * 4 - 1]);
        }
    }
}

TEST_F(RanSeqContainer, SequencesRestartOrWalkBackAtTheEnd) {
    Container* container = Make(Container::Sequence, {50, 50, 50});
    EXPECT_EQ(Steps(container, 7), (std::vector<AuUniqueID>{31, 32, 33, 31, 32, 33, 31}));
    container->SetReverseAtEnd(true);
    // The seven steps above left the sequence just past 31. Without the reset the walk would go on
    // from there instead of opening with 31.
    container->ResetPlaylistStates();
    // The entries at the two ends are not repeated when the direction turns: 33 is followed by 32,
    // and 31 by 32.
    EXPECT_EQ(Steps(container, 9), (std::vector<AuUniqueID>{31, 32, 33, 32, 31, 32, 33, 32, 31}));
}

TEST_F(RanSeqContainer, ContinuousSelectionsCountTheirLoops) {
    Container* single = Make(Container::Sequence, {50});
    EXPECT_EQ(Continuous(single, 3), (std::vector<AuUniqueID>{31, 31, 31}));
    EXPECT_EQ(Continuous(single, 1), (std::vector<AuUniqueID>{31}));
    // The 50 here is the limit of the helper, so a full result shows that the loops never ended
    // the play.
    EXPECT_EQ(Continuous(single, 0, 50).size(), 50u) << "loop count 0 plays on";
    Drop(single);

    Container* sequence = Make(Container::Sequence, {50, 50, 50});
    EXPECT_EQ(Continuous(sequence, 2), (std::vector<AuUniqueID>{31, 32, 33, 31, 32, 33}));
    // Walking back, a pass is counted at each return to the first entry.
    sequence->SetReverseAtEnd(true);
    // The opening 31 is followed by four steps per pass, 32, 33, 32, 31, so two passes give 1 + 2
    // * 4 = 9 selections.
    EXPECT_EQ(Continuous(sequence, 2),
              (std::vector<AuUniqueID>{31, 32, 33, 32, 31, 32, 33, 32, 31}));
    Drop(sequence);

    // A shuffled pass plays every entry once; a standard one lasts until
    // every entry has played.
    Container* random = Make(Container::Random, {50, 50, 50});
    random->SetRandomMode(Container::Shuffle);
    std::vector<AuUniqueID> ids = Continuous(random, 2);
    ASSERT_EQ(ids.size(), 6u);
    // Each half is sorted on its own, so an entry played twice in one pass and missing from the
    // other would still show.
    std::sort(ids.begin(), ids.begin() + 3);
    std::sort(ids.begin() + 3, ids.end());
    EXPECT_EQ(ids, (std::vector<AuUniqueID>{31, 32, 33, 31, 32, 33}));
    random->SetRandomMode(Container::Standard);
    // Standard draws may repeat an entry before the pass is complete, so the length is only
    // bounded: at least one selection per entry, and fewer than the helper's limit of 100.
    ids = Continuous(random, 1);
    EXPECT_GE(ids.size(), 3u);
    EXPECT_LT(ids.size(), 100u) << "the pass ends";
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(ids, (std::vector<AuUniqueID>{31, 32, 33}));
}

TEST_F(RanSeqContainer, ObjectsKeepTheirOwnPlaceUnlessTheStateIsGlobal) {
    Container* container = Make(Container::Sequence, {50, 50, 50});
    EXPECT_EQ(Steps(container, 1, 5), (std::vector<AuUniqueID>{31}));
    // Object 6 goes on at 32 after object 5 took 31, because both read the same state.
    EXPECT_EQ(Steps(container, 1, 6), (std::vector<AuUniqueID>{32})) << "one global place";
    container->SetGlobalState(false);
    // The place reached under the global state is not carried over: both objects begin at 31 once
    // each has a state of its own.
    EXPECT_EQ(Steps(container, 2, 5), (std::vector<AuUniqueID>{31, 32}));
    EXPECT_EQ(Steps(container, 1, 6), (std::vector<AuUniqueID>{31}));
    // The registry tells the container when object 5 goes.
    static const AuRegistryObjectGoneHooks hooks{AuNodeForgetsGameObject, nullptr};
    CAuRegistryMgr::SetObjectGoneHooks(&hooks);
    g_pRegistryMgr->UnregisterObject(5);
    CAuRegistryMgr::SetObjectGoneHooks(nullptr);
    ASSERT_NE(g_pRegistryMgr->RegisterObject(5), nullptr);
    EXPECT_EQ(Steps(container, 1, 5), (std::vector<AuUniqueID>{31})) << "object 5 starts over";
    // Only the state of object 5 was dropped. Object 6 had played 31 and goes on with 32.
    EXPECT_EQ(Steps(container, 1, 6), (std::vector<AuUniqueID>{32}));
}

TEST_F(RanSeqContainer, AStepPlaysTheChosenChildAndSkipsOnesNotLoaded) {
    Container* container = Make(Container::Sequence, {50, 50, 50});
    ASSERT_EQ(container->AddToPlaylist(99, 50), AU_Success);  // never loaded
    AuPlayHistory outer;
    // The request already has one level, with position 4. The container has to add its own level
    // to a copy, so the recorder should see depth 2 with the playlist index last.
    AuAppendPlayHistory(outer, 4, false);
    AuActionPlayRequest request;
    request.gameObject = 5;
    request.history = &outer;
    // Entry 3 names id 99, which is no child. The fourth play passes over it and wraps to 31
    // within the same step instead of failing.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(container->Play(request), AU_Success);
    ASSERT_EQ(g_ranSeqPlays.size(), 5u);
    const AuUniqueID expected[] = {31, 32, 33, 31, 32};
    const uint16_t positions[] = {0, 1, 2, 0, 1};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("play " + std::to_string(i));
        EXPECT_EQ(g_ranSeqPlays[i].node, expected[i]);
        EXPECT_EQ(g_ranSeqPlays[i].depth, 2u) << "one level below the request's";
        EXPECT_EQ(g_ranSeqPlays[i].position, positions[i]);
    }
    EXPECT_EQ(outer.depth, 1u) << "the request's own history is left alone";

    Container* continuous = NodeServicesTest::Make<Container>(AuUniqueID{11}, Container::Random);
    ASSERT_EQ(continuous->Init(), AU_Success);
    continuous->SetContinuous(true);
    EXPECT_EQ(continuous->Play(request), AU_Fail) << "continuous playback is not installed";
}

TEST_F(RanSeqContainer, TransitionTimesDrawBetweenTheirOffsetsAndNeverGoBelowZero) {
    Container* container = Make(Container::Sequence, {50, 50});
    struct Row {
        float time, offsetMin, offsetMax, lowest, highest;
    };
    // In the second row the offset is drawn from 10 to 20, giving 110 to 120. In the third the sum
    // lies between -200 and -100 and is held at 0.
    const Row rows[] = {{100.0f, 0.0f, 0.0f, 100.0f, 100.0f},
                        {100.0f, 10.0f, 20.0f, 110.0f, 120.0f},
                        {100.0f, -300.0f, -200.0f, 0.0f, 0.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offsetMin);
        container->SetTransitionTime(row.time, row.offsetMin, row.offsetMax);
        for (int i = 0; i < 20; ++i) {
            const float ms = container->GetTransitionTime(5);
            EXPECT_GE(ms, row.lowest);
            EXPECT_LE(ms, row.highest);
        }
    }
    // A game parameter's seconds add to it.
    const AuCurvePoint seconds[2] = {{0.0f, 0.0f, AuCurveInterpolation_Linear},
                                     {10.0f, 10.0f, AuCurveInterpolation_Linear}};
    ASSERT_EQ(container->SetRtpc(950, 4, 0, AuCurveScaling_None, seconds, 2), AU_Success);
    SetParameter(950, 2.0f, 5);
    container->SetTransitionTime(100.0f, 0.0f, 0.0f);
    // The curve is the line from (0, 0) to (10, 10), so a parameter of 2 gives 2 seconds, or 2000
    // ms, on top of the 100 ms set. Both offsets are 0, which leaves nothing random in the sum.
    EXPECT_FLOAT_EQ(container->GetTransitionTime(5), 2100.0f);
}

class RanSeqContainerItem : public RanSeqContainer {
protected:
    std::vector<uint8_t> Body(const bankgen::RanSeqDescription& description) {
        bankgen::Item item = bankgen::RanSeqContainerItem(description);
        // Sized once and filled: an insert after a short literal made GCC 12
        // warn of a copy out of bounds in optimised builds, a false alarm.
        std::vector<uint8_t> body(4 + item.body.size());
        // Four bytes stand before the item's own: 10, as in the description's id, and three zeros
        // left by the vector's constructor.
        body[0] = 10;
        std::copy(item.body.begin(), item.body.end(), body.begin() + 4);
        return body;
    }
    // The valid item the tests start from and alter. Its children 31 and 32 are only named here,
    // so a test that reads it creates those sounds first.
    static bankgen::RanSeqDescription Description() {
        bankgen::BankBytes block;
        bankgen::AppendActorNodeBase(block, bankgen::ActorNodeBase{}, false);
        bankgen::RanSeqDescription description;
        description.id = 10;
        description.nodeBlock = block.Take();
        description.mode = 0;
        description.avoidRepeatCount = 1;
        description.loopCount = 3;
        description.continuous = false;
        description.reverseAtEnd = true;
        description.children = {31, 32};
        description.playlist = {{31, 20}, {32, 80}};
        return description;
    }
    AURESULT Read(const std::vector<uint8_t>& body, size_t size, AuUniqueID id = 10) {
        Container* container = Container::Create(id);
        // Handed to `held` before the parse, so a read that fails needs no cleanup of its own.
        held.push_back(container);
        AuItemCursor cursor(body.data(), static_cast<uint32_t>(size));
        const AURESULT result = container->SetInitialValues(cursor);
        // Lets go of the children whatever the result was, so the next Read can take 31 and 32
        // again.
        container->RemoveAllChildren();
        return result;
    }
};

TEST_F(RanSeqContainerItem, ReadsBackWhatTheWriterWrote) {
    Actor(31, AuNodeSound);
    Actor(32, AuNodeSound);
    const std::vector<uint8_t> body = Body(Description());
    Container* container = Container::Create(10);
    held.push_back(container);
    AuItemCursor cursor(body.data(), static_cast<uint32_t>(body.size()));
    ASSERT_EQ(container->SetInitialValues(cursor), AU_Success);
    EXPECT_EQ(container->GetMode(), Container::Random);
    EXPECT_TRUE(container->IsWeighted());
    EXPECT_EQ(container->LoopCount(), 3u);
    EXPECT_EQ(container->ChildCount(), 2u);
    ASSERT_EQ(container->Playlist()->Count(), 2u);
    EXPECT_EQ(container->Playlist()->GetWeight(1), 80u);
    // With one entry kept out and two entries, the draws alternate.
    const std::vector<AuUniqueID> ids = Steps(container, 6);
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_NE(ids[i], ids[i - 1]) << "step " << i;
}

TEST_F(RanSeqContainerItem, RefusesARandomPlaylistNamingAChildTwiceAndShortItems) {
    Actor(31, AuNodeSound);
    Actor(32, AuNodeSound);
    bankgen::RanSeqDescription description = Description();
    description.playlist.push_back({31, 50});
    std::vector<uint8_t> body = Body(description);
    // The third entry names 31 again, which a random playlist does not accept.
    EXPECT_EQ(Read(body, body.size()), AU_ElementAlreadyInList);

    // A sequence may play a child twice.
    description.mode = 1;
    body = Body(description);
    EXPECT_EQ(Read(body, body.size(), 11), AU_Success);

    // Cuts the item at 4, 9, 14 and so on, stopping before the full size, so the data ends at many
    // different fields. Each read gets an id of its own, 104 for size 4, since the containers read
    // earlier are still held.
    for (size_t size = 4; size < body.size(); size += 5) {
        SCOPED_TRACE("size " + std::to_string(size));
        EXPECT_EQ(Read(body, size, static_cast<AuUniqueID>(100 + size)), AU_BankReadShort);
    }
}

}  // namespace
