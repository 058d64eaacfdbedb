// The venue menu's ambient presentation: the T, H, V playlist, begin and
// end with the main menu's registration, and a playlist kept across
// presentations.
#include "FlowRig.h"

namespace {

using flowtest::FlowRig;
namespace flowids = tqflowids;

// Runs the flow object against a fake engine: the tests list shots on entity 200, raise life-cycle
// stages, step Update by hand and read back the calls, flags and started sequences the fake
// recorded. A begin leaves the flow in state 1, the next update moves it to 2, another builds the
// playlist, and a third starts the first shot, so the number of Update calls in a test matters.
// SetUp must register the main menu before the updates run, because the flow ends its presentation
// once that menu is gone.
class VenueFlow : public FlowRig {
protected:
    void SetUp() override {
        FlowRig::SetUp();
        // Any registered value will do for the tests here; what counts is that the key is present,
        // since erasing it ends the presentation.
        fake.menus["MainMenu"] = 77;
        flow = SpawnVenueFlow();
        ASSERT_NE(flow, nullptr);
    }
    // Shots "camera_ambient_<family>_NN" for the numbers, id 1000 x kind + n.
    void Shots(char family, std::initializer_list<int> numbers) {
        // Shots('T', {1}) adds "camera_ambient_T_01" with id 84001, as 'T' is 84. The two-digit
        // padding is part of the name, and numbers below 1000 keep the families' ids apart.
        for (int n : numbers) {
            char name[64];
            std::snprintf(name, sizeof(name), "camera_ambient_%c_%02d", family, n);
            fake.AddSequence(200, name, family * 1000 + n);
        }
    }
    // Lets the current shot end, then one update.
    void FinishShotAndStep() {
        // The current sequence is read before the update, which already moves on to the next shot.
        fake.done.insert(flow->GetCurrentSequence());
        flow->Update();
    }

    TQVenueMenuPresentation_Flow* flow = nullptr;
};

TEST_F(VenueFlow, ThreeHOneVAndTwelveTShotsMakeFourteenShotsInPasses) {
    Shots('H', {1, 2, 3});
    Shots('V', {1});
    Shots('T', {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    flow->OnLifecycleEnd(tun::kLifecycleSetFinished);
    ASSERT_TRUE(flow->IsPresenting());
    EXPECT_TRUE((fake.bools[{500, flowids::kEnabled}]));
    // The vectors are compared whole, so the order counts too: flow begin comes before
    // presentation begin, and the end events come the other way round.
    EXPECT_EQ(fake.CallsOn(100),
              (std::vector<uint32_t>{flowids::kOnFlowBegin, flowids::kOnPresentationBegin}));
    EXPECT_EQ(fake.listed.count(venueHolder->GetID()), 1u);
    flow->Update();  // 1 -> 2
    flow->Update();  // the playlist
    const std::vector<int32_t>& list = flow->GetPlaylist();
    // Sixteen shots are listed and fourteen are taken: all three H, the single V and the first ten
    // T. The passes give T H V, then T H twice, then T alone up to T10.
    ASSERT_EQ(list.size(), 14u);
    // With every draw 0 each family gives its first remaining shot.
    const std::vector<int32_t> expected = {
        'T' * 1000 + 1, 'H' * 1000 + 1, 'V' * 1000 + 1, 'T' * 1000 + 2, 'H' * 1000 + 2,
        'T' * 1000 + 3, 'H' * 1000 + 3, 'T' * 1000 + 4, 'T' * 1000 + 5, 'T' * 1000 + 6,
        'T' * 1000 + 7, 'T' * 1000 + 8, 'T' * 1000 + 9, 'T' * 1000 + 10};
    EXPECT_EQ(list, expected);
    flow->Update();
    EXPECT_EQ(fake.started, std::vector<int32_t>{'T' * 1000 + 1});
    flow->Update();  // still playing
    // The shot's id is not in fake.done yet, so this update starts nothing.
    EXPECT_EQ(fake.started.size(), 1u);
    FinishShotAndStep();
    EXPECT_EQ(fake.started.back(), 'H' * 1000 + 1);
    EXPECT_EQ(fake.actorResets.size(), 2u);
}

TEST_F(VenueFlow, AGapInTheNumberingEndsAFamily) {
    Shots('H', {1, 3});
    flow->OnLifecycleEnd(tun::kLifecycleSetFinished);
    flow->Update();
    flow->Update();
    // H02 is missing, so the search stops there and H03 is not reached.
    EXPECT_EQ(flow->GetPlaylist(), std::vector<int32_t>{'H' * 1000 + 1});
}

TEST_F(VenueFlow, ACameraWithoutShotsStaysBuildingItsPlaylist) {
    flow->OnLifecycleEnd(tun::kLifecycleSetFinished);
    // Five updates are more than the three that start a shot when there is one.
    for (int i = 0; i < 5; ++i) flow->Update();
    EXPECT_EQ(flow->GetState(), 2);
    EXPECT_TRUE(flow->GetPlaylist().empty());
}

TEST_F(VenueFlow, TheMainMenuLeavingEndsThePresentation) {
    Shots('T', {1, 2});
    flow->OnLifecycleEnd(tun::kLifecycleSetFinished);
    for (int i = 0; i < 3; ++i) flow->Update();
    ASSERT_NE(flow->GetCurrentSequence(), kTQNoSequence);
    fake.calls.clear();
    // Nobody tells the flow that the menu left; its next update has to find out.
    fake.menus.erase("MainMenu");
    flow->Update();
    EXPECT_FALSE(flow->IsPresenting());
    EXPECT_FALSE((fake.bools[{500, flowids::kEnabled}]));
    EXPECT_EQ(fake.CallsOn(100),
              (std::vector<uint32_t>{flowids::kOnPresentationEnd, flowids::kOnFlowEnd}));
    // The shot the camera still played was reset.
    EXPECT_EQ(fake.animationResets, std::vector<uint64_t>{200});
    EXPECT_EQ(flow->GetCurrentSequence(), kTQNoSequence);
    // Back in state 1, the flow can begin again.
    EXPECT_EQ(flow->GetState(), 1);
}

TEST_F(VenueFlow, BeginWhilePresentingAndEndWhileNotDoNothing) {
    flow->OnLifecycleEnd(tun::kLifecycleSetFinished);
    fake.calls.clear();
    flow->BeginPresentation();
    EXPECT_TRUE(fake.calls.empty());
    flow->EndPresentation();
    // The first end was a real one; its events are cleared so that the second must add none.
    fake.calls.clear();
    flow->EndPresentation();
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_FALSE(flow->IsPresenting());
}

TEST_F(VenueFlow, ABeginWithoutItsEntitiesIsIgnored) {
    // Entity 500 carries the kEnabled flag that a begin sets, so it has to go before the begin.
    fake.existing.erase(500);
    flow->OnLifecycleEnd(tun::kLifecycleSetFinished);
    EXPECT_FALSE(flow->IsPresenting());
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(VenueFlow, ALaterPresentationGoesOnFromTheNextIndex) {
    Shots('T', {1, 2, 3});
    flow->OnLifecycleEnd(tun::kLifecycleSetFinished);
    for (int i = 0; i < 3; ++i) flow->Update();  // plays T1
    FinishShotAndStep();                         // plays T2
    // T1 has index 0 and T2 index 1, so index 2, which is T3, comes next.
    ASSERT_EQ(flow->GetNextIndex(), 2u);
    flow->EndPresentation();
    flow->BeginPresentation();
    flow->Update();  // 1 -> 3: the playlist is kept
    flow->Update();
    EXPECT_EQ(fake.started.back(), 'T' * 1000 + 3);
    FinishShotAndStep();
    // After T3, the last of three, the index wraps round to T1.
    EXPECT_EQ(fake.started.back(), 'T' * 1000 + 1);
}

TEST_F(VenueFlow, DestroyEndsThePresentationAndLeavesTheList) {
    flow->OnLifecycleEnd(tun::kLifecycleSetFinished);
    // Destroyed while still presenting, so the end events must be sent as well as the list entry
    // removed.
    flow->OnLifecycleEnd(tun::kLifecycleDestroy);
    EXPECT_FALSE(flow->IsPresenting());
    EXPECT_EQ(fake.listed.count(venueHolder->GetID()), 0u);
    EXPECT_EQ(fake.CallsOn(100).back(), flowids::kOnFlowEnd);
}

}  // namespace
