/*
 * Checks the fret feedback of TQStringSet on a highway built by the kit: previews, success and
 * fail flashes, and the marks for wrong frets and string errors. A test sends requests through
 * OnFretEvent or SuccessSpan, and a later UpdateEffects turns them into sequence starts and shown
 * marks. Warning bits, the requested side and `pending` are set by the request itself, so tests
 * read those without an update. The fake sequences count their starts and tell whether they still
 * play. Time comes from `world.masterTime`, which the string error test moves by hand.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/StringSet.h"
#include "game/presentation/tests/KitWorld.h"

namespace {

// The kit's highway with the feedback sequences on every fret marker and
// the two mark models.
class FeedbackTest : public hwtest::HighwayTest {
protected:
    // The frame has to be built before its markers can be given sequences. The mark prototypes can
    // follow later, because the marks are spawned only after SetUp, once a request needs them.
    void SetUp() override {
        hwtest::HighwayTest::SetUp();
        visuals = hwtest::BuildFrame(world);
        for (int p = 0; p < 26; ++p) {
            const tun::EntityID entity = frets().GetMarker(p).entity;
            if (entity == 0) continue;
            hwtest::FakeActor& actor = *world.At(entity).actor;
            for (const char* name : {"FX_AnchorPreview_On", "FX_AnchorPreview_Off", "FX_Success_Single", "FX_Fail_Single"})
                actor.Add(name);
        }
        auto mark = [](hwtest::TestWorld& w, tun::EntityID id) {
            hwtest::FakeActor& actor = w.GiveActor(id, hwtest::MakeNode("Mark"));
            for (const char* name : {"Error_A_On", "Error_B_On", "Error_Tip_On", "Error_Tail_On"}) actor.Add(name);
        };
        world.prototypes[TQStringSet::kStringErrorModel] = mark;
        world.prototypes[0x0BADBEEF] = mark;  // the models spawned by name
    }
    void TearDown() override {
        // The visuals were built on the world, so they go before the base fixture tears down.
        visuals.reset();
        hwtest::HighwayTest::TearDown();
    }
    TQStringSet& frets() { return visuals->GetFrets(); }
    // Dereferences without a check: the position needs a marker entity, and the name must be one
    // that SetUp added.
    hwtest::FakeSequence& Sequence(int position, const char* name) {
        return *world.At(frets().GetMarker(position).entity).actor->Named(name);
    }

    // Declared before `visuals` and so destroyed after them.
    hwtest::KitWorld world;
    std::unique_ptr<TQNotewayVisuals> visuals;
};

// Previews are counted, not switched. A request for fret 5 touches the markers on both its sides,
// 4 and 5. After two adds the first release leaves a count of one and the light stays; the second
// starts the off sequence. A third release finds nothing to take back and sets the underflow bit
// at once.
TEST_F(FeedbackTest, TwoPreviewRequestsNeedTwoReleases) {
    frets().OnFretEvent(TQStringSet::kPreviewAdd, 5, -1, 0.0f);
    frets().OnFretEvent(TQStringSet::kPreviewAdd, 5, -1, 0.0f);
    EXPECT_EQ(Sequence(5, "FX_AnchorPreview_On").starts, 0);  // nothing before the update
    frets().UpdateEffects();
    EXPECT_EQ(Sequence(4, "FX_AnchorPreview_On").starts, 1);
    EXPECT_EQ(Sequence(5, "FX_AnchorPreview_On").starts, 1);
    frets().OnFretEvent(TQStringSet::kPreviewRelease, 5, -1, 0.0f);
    frets().UpdateEffects();
    EXPECT_EQ(Sequence(5, "FX_AnchorPreview_Off").starts, 0);
    frets().OnFretEvent(TQStringSet::kPreviewRelease, 5, -1, 0.0f);
    frets().UpdateEffects();
    EXPECT_EQ(Sequence(5, "FX_AnchorPreview_Off").starts, 1);
    EXPECT_EQ(frets().GetWarnings() & TQStringSet::kWarnPreviewUnderflow, 0u);
    frets().OnFretEvent(TQStringSet::kPreviewRelease, 5, -1, 0.0f);
    EXPECT_NE(frets().GetWarnings() & TQStringSet::kWarnPreviewUnderflow, 0u);
}

TEST_F(FeedbackTest, AOneShotOverAPreviewStopsItAndThePreviewComesBack) {
    frets().OnFretEvent(TQStringSet::kPreviewAdd, 7, -1, 0.0f);
    frets().UpdateEffects();
    ASSERT_TRUE(Sequence(7, "FX_AnchorPreview_On").active);
    // Keeps the fake flash playing across updates, so the test decides when it ends.
    Sequence(7, "FX_Success_Single").holds = true;
    frets().OnFretEvent(TQStringSet::kSuccess, 7, -1, 0.0f);
    frets().UpdateEffects();
    EXPECT_FALSE(Sequence(7, "FX_AnchorPreview_On").active);
    EXPECT_TRUE(Sequence(7, "FX_Success_Single").active);
    frets().UpdateEffects();  // the flash still plays
    EXPECT_EQ(Sequence(7, "FX_AnchorPreview_On").starts, 1);
    Sequence(7, "FX_Success_Single").holds = false;
    // Ending the flash and restarting the preview take one update each, hence two calls before the
    // start count reaches 2.
    frets().UpdateEffects();  // finished
    frets().UpdateEffects();  // the preview again
    EXPECT_EQ(Sequence(7, "FX_AnchorPreview_On").starts, 2);
    EXPECT_TRUE(Sequence(7, "FX_AnchorPreview_On").active);
}

TEST_F(FeedbackTest, FlashKindsTouchTheirMarkers) {
    struct Row {
        int32_t kind;
        int32_t fret;
        std::vector<int> success, fail;
    };
    // A plain flash on fret f touches markers f - 1 and f. The span kind covers four frets and
    // flashes only its outer markers: from fret 5 to 8 that is 4 and 8. From fret 23 it would
    // reach 26, so of the markers checked only 22 flashes. Kinds 6 and 7, and fret 0, flash
    // nothing.
    const Row rows[] = {
        {TQStringSet::kSuccess, 5, {4, 5}, {}},      {TQStringSet::kSuccessAlso, 5, {4, 5}, {}},
        {TQStringSet::kSuccessSpan, 5, {4, 8}, {}},  {TQStringSet::kFail, 9, {}, {8, 9}},
        {TQStringSet::kSuccessSpan, 23, {22}, {}},   {6, 5, {}, {}},
        {7, 5, {}, {}},                              {TQStringSet::kSuccess, 0, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.kind) + " fret " + std::to_string(row.fret));
        std::vector<int> successBefore(25), failBefore(25);
        for (int p = 0; p < 25; ++p) {
            // Start counts keep growing from row to row on the shared frame, so a row is judged by
            // the difference.
            successBefore[p] = Sequence(p, "FX_Success_Single").starts;
            failBefore[p] = Sequence(p, "FX_Fail_Single").starts;
        }
        frets().OnFretEvent(row.kind, row.fret, -1, 0.0f);
        frets().UpdateEffects();
        for (int p = 0; p < 25; ++p) {
            const int success = Sequence(p, "FX_Success_Single").starts - successBefore[p];
            const int fail = Sequence(p, "FX_Fail_Single").starts - failBefore[p];
            const bool wantSuccess = std::find(row.success.begin(), row.success.end(), p) != row.success.end();
            const bool wantFail = std::find(row.fail.begin(), row.fail.end(), p) != row.fail.end();
            EXPECT_EQ(success, wantSuccess ? 1 : 0) << "marker " << p;
            EXPECT_EQ(fail, wantFail ? 1 : 0) << "marker " << p;
        }
    }
    // The row with fret 0 was refused; event warnings hold a bit per kind.
    EXPECT_NE(frets().GetEventWarnings() & (1u << TQStringSet::kSuccess), 0u);
}

// The lower fret sets the near marker whichever argument comes first: (8, 5) gives 5 - 1 = 4 and
// 8, with 5 to 7 left dark. A bad first fret and a bad last fret have separate warning bits.
TEST_F(FeedbackTest, ASuccessSpanFlashesItsTwoEndsInEitherOrder) {
    frets().SuccessSpan(8, 5);
    frets().UpdateEffects();
    for (int p : {4, 8}) EXPECT_EQ(Sequence(p, "FX_Success_Single").starts, 1) << p;
    for (int p : {5, 6, 7}) EXPECT_EQ(Sequence(p, "FX_Success_Single").starts, 0) << p;
    frets().SuccessSpan(0, 5);
    EXPECT_NE(frets().GetWarnings() & TQStringSet::kWarnSpanFirst, 0u);
    frets().SuccessSpan(5, 99);
    EXPECT_NE(frets().GetWarnings() & TQStringSet::kWarnSpanLast, 0u);
}

// Right-handed, a value of zero or above asks for side 1 and a negative one for side 0. The left
// hand swaps the signs, but zero stays on side 1 for both hands.
TEST_F(FeedbackTest, WrongFretSidesMirrorForTheLeftHand) {
    struct Row {
        bool left;
        float value;
        int32_t side;
    };
    const Row rows[] = {{false, 0.0f, 1}, {false, 1.0f, 1}, {false, -1.0f, 0},
                        {true, 0.0f, 1},  {true, 1.0f, 0},  {true, -1.0f, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.left ? "left " : "right ") + std::to_string(row.value));
        visuals->GetLayout().leftHanded = row.left ? 1 : 0;
        frets().OnFretEvent(TQStringSet::kWrongFret, 6, -1, row.value);
        EXPECT_EQ(frets().GetWrongFret(6).requestedSide, row.side);
        frets().UpdateEffects();
        EXPECT_EQ(frets().GetWrongFret(6).appliedSide, row.side);
    }
    // These checks see what the last row left behind: left-handed, side 1. Fret 6 has its near
    // edge at frame 5.
    const tun::EntityID tip = frets().GetWrongFret(6).entities[0];
    EXPECT_EQ(world.spawnedNames.back(), "TQFXWrongFret");
    EXPECT_TRUE(world.At(tip).actor->Named("Error_Tail_On")->active);
    EXPECT_FLOAT_EQ(world.At(tip).points[0xFD95CA52].x, frets().GetFrame(5).sideA.x);
}

// The second request at 12.0 moves the end from 13.0 to 15.0, so the mark must still show at 14.5.
// The sign of the value picks the entity: negative uses entities[0], positive entities[1], and
// both go dark together. `slot` is a reference, so later reads see the current state.
TEST_F(FeedbackTest, AStringErrorTurnsItselfOffThreeSecondsAfterItsLastRequest) {
    world.masterTime = 10.0;
    frets().OnFretEvent(TQStringSet::kStringError, 4, 2, -1.0f);
    frets().UpdateEffects();
    const TQEffectSlot& slot = frets().GetStringError(4, 2);
    ASSERT_NE(slot.entities[0], 0u);
    EXPECT_TRUE(world.At(slot.entities[0]).shown);
    EXPECT_TRUE(world.At(slot.entities[0]).actor->Named("Error_A_On")->active);
    world.masterTime = 12.0;
    frets().OnFretEvent(TQStringSet::kStringError, 4, 2, 1.0f);  // the other side, 3 s again
    frets().UpdateEffects();
    EXPECT_TRUE(world.At(slot.entities[1]).actor->Named("Error_B_On")->active);
    world.masterTime = 14.5;
    frets().UpdateEffects();
    EXPECT_TRUE(world.At(slot.entities[0]).shown);
    world.masterTime = 15.0;
    frets().UpdateEffects();  // asks for off
    frets().UpdateEffects();  // hides
    EXPECT_FALSE(world.At(slot.entities[0]).shown);
    EXPECT_FALSE(world.At(slot.entities[1]).shown);
    frets().UpdateEffects();
    EXPECT_FALSE(slot.pending);
}

// With four strings the valid numbers are 1 to 4: 0 lies below, 5 is the first beyond, and 4 must
// still be accepted. All six slots are searched, so a refused request can't land on another string
// unnoticed.
TEST_F(FeedbackTest, StringErrorsOutsideTheHighwaysStringsAreRefused) {
    visuals->GetLayout().stringCount = 4;
    for (int string : {0, 5, 7}) {
        SCOPED_TRACE(string);
        frets().OnFretEvent(TQStringSet::kStringError, 3, string, 1.0f);
        for (int s = 1; s <= 6; ++s) EXPECT_FALSE(frets().GetStringError(3, s).pending);
    }
    EXPECT_NE(frets().GetEventWarnings() & (1u << TQStringSet::kStringError), 0u);
    frets().OnFretEvent(TQStringSet::kStringError, 3, 4, 1.0f);
    EXPECT_TRUE(frets().GetStringError(3, 4).pending);
}

// The kind passed is the wrong fret's, yet the string error mark must be hidden as well.
TEST_F(FeedbackTest, AllEffectsOffHidesEveryMark) {
    frets().OnFretEvent(TQStringSet::kStringError, 2, 1, 1.0f);
    frets().OnFretEvent(TQStringSet::kWrongFret, 9, -1, 1.0f);
    frets().UpdateEffects();
    frets().ClearEffectsByKind(TQStringSet::kWrongFret);
    frets().UpdateEffects();
    EXPECT_FALSE(world.At(frets().GetStringError(2, 1).entities[0]).shown);
    EXPECT_FALSE(world.At(frets().GetWrongFret(9).entities[1]).shown);
}

}  // namespace
