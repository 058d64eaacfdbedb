/*
 * Checks how TQFretAnchorHighlight turns a change of anchor into timed add and release events for
 * single frets. SetAnchor only notes the request; Update plans the steps and raises those that are
 * due, whereas ClearAnchor releases straight away. Most tests use a subclass that records the
 * events with the song time instead of passing them on, and compare the list with a table of
 * times. The last test uses the highlight owned by the lanes and follows its events to the preview
 * counts of the fret set.
 */
#include "game/presentation/highway/FretAnchorHighlight.h"

#include <cmath>
#include <string>
#include <vector>

#include "game/presentation/highway/NotewayLanes.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/StringSet.h"
#include "game/presentation/tests/KitWorld.h"

namespace {

struct Event {
    int32_t fret;
    int32_t kind;  // 0 add, 1 release
    double time;
};

// A highlight whose fret events are written down with the song time.
class RecordingHighlight : public TQFretAnchorHighlight {
public:
    std::vector<Event> events;
    double now = 0.0;

protected:
    // Does not call the base, so nothing reaches the fret set. `now` must be set before the call
    // that raises the event, or the event gets the time of an earlier frame.
    void RaiseFretEvent(int32_t kind, int32_t fret) override { events.push_back({fret, kind, now}); }
};

class HighlightTest : public hwtest::HighwayTest {
protected:
    void SetUp() override {
        hwtest::HighwayTest::SetUp();
        world.rootEntity = world.Add(0x7007);
        // Without this property on the root entity the highlight neither plans nor steps.
        world.At(world.rootEntity).bools[TQFretAnchorHighlight::kEnabledProperty] = true;
        visuals = std::make_unique<TQNotewayVisuals>(world);
        host = std::make_unique<TQMinigameNotewayHost>(visuals.get(), 0);
        highlight.host = host.get();
        highlight.Init();
    }
    void TearDown() override {
        visuals.reset();
        hwtest::HighwayTest::TearDown();
    }
    // Frames of 10 ms from `from` up to `to`.
    void Run(double from, double to) {
        // The small margin keeps the rounding error of repeated additions from adding a frame at
        // `to`.
        for (double t = from; t < to - 1e-9; t += 0.01) {
            highlight.now = t;
            highlight.Update(t);
        }
    }
    // Every event after `since`, its time taken from `origin`.
    static void Expect(const std::vector<Event>& got, const std::vector<Event>& want, double origin) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("fret " + std::to_string(want[i].fret) + " kind " + std::to_string(want[i].kind));
            bool found = false;
            for (const Event& event : got) {
                // Steps fire on a frame, not at their exact time; the tolerance is two frames of
                // 10 ms plus a little for rounding.
                if (event.fret == want[i].fret && event.kind == want[i].kind &&
                    std::fabs(event.time - origin - want[i].time) < 0.0201) {
                    found = true;
                }
            }
            EXPECT_TRUE(found) << "at " << want[i].time;
        }
    }

    hwtest::TestWorld world;
    std::unique_ptr<TQNotewayVisuals> visuals;
    std::unique_ptr<TQMinigameNotewayHost> host;
    RecordingHighlight highlight;
};

// Anchor 5 covers four frets, 5 to 8, added 0.1 s apart.
TEST_F(HighlightTest, TheFirstWindowLightsFretByFret) {
    highlight.SetAnchor(5);
    Run(0.0, 2.0);
    Expect(highlight.events, {{5, 0, 0.0}, {6, 0, 0.1}, {7, 0, 0.2}, {8, 0, 0.3}}, 0.0);
}

// Frets in both windows get no event: from 5 to 7, frets 7 and 8 simply stay lit. When the windows
// lie apart, the frets between them light in passing and go out 0.75 s later, such as fret 9 on at
// 0.1 and off at 0.85. The new window starts at 0.5 going up but at 0.4 going down.
TEST_F(HighlightTest, MovesSweepTheLightFromTheOldWindowToTheNew) {
    struct Row {
        const char* name;
        int32_t from, to;
        std::vector<Event> events;
    };
    const std::vector<Row> rows = {
        {"5 to 7, overlapping", 5, 7, {{5, 1, 0.0}, {6, 1, 0.1}, {9, 0, 0.0}, {10, 0, 0.1}}},
        {"5 to 12, upward",
         5,
         12,
         {{5, 1, 0.0}, {6, 1, 0.1}, {7, 1, 0.2}, {8, 1, 0.75}, {9, 0, 0.1}, {9, 1, 0.85}, {10, 0, 0.2},
          {10, 1, 0.95}, {11, 0, 0.3}, {11, 1, 1.05}, {12, 0, 0.5}, {13, 0, 0.6}, {14, 0, 0.7}, {15, 0, 0.8}}},
        {"12 to 5, downward",
         12,
         5,
         {{15, 1, 0.0}, {14, 1, 0.1}, {13, 1, 0.2}, {12, 1, 0.75}, {11, 0, 0.1}, {11, 1, 0.85}, {10, 0, 0.2},
          {10, 1, 0.95}, {9, 0, 0.3}, {9, 1, 1.05}, {8, 0, 0.4}, {7, 0, 0.5}, {6, 0, 0.6}, {5, 0, 0.7}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHighlight fresh;
        fresh.host = host.get();
        fresh.Init();
        fresh.SetAnchor(row.from);
        // Two seconds let the first window finish, so the cleared list then holds the move alone.
        // The assignment in the argument sets `now` before Update runs.
        for (double t = 0.0; t < 2.0; t += 0.01) fresh.Update(fresh.now = t);
        fresh.events.clear();
        fresh.SetAnchor(row.to);
        for (double t = 2.0; t < 5.0; t += 0.01) fresh.Update(fresh.now = t);
        Expect(fresh.events, row.events, 2.0);
    }
}

TEST_F(HighlightTest, ClearingReleasesEveryLitFretAtOnce) {
    highlight.SetAnchor(5);
    Run(0.0, 2.0);
    highlight.events.clear();
    highlight.now = 2.0;
    highlight.ClearAnchor();
    Expect(highlight.events, {{5, 1, 0.0}, {6, 1, 0.0}, {7, 1, 0.0}, {8, 1, 0.0}}, 2.0);
    for (const TQFretLightRecord& record : highlight.records) EXPECT_EQ(record.stepCount, 0);
    // The expected value is 1/60 rounded to float; the plain double would not compare equal.
    EXPECT_DOUBLE_EQ(highlight.lastTime, static_cast<float>(1.0 / 60.0));
    EXPECT_EQ(highlight.previousAnchor, -1);
}

// Frets 7 and 8 were due at 0.2 and 0.3, so they never lit and must get neither an add nor a
// release. Frets 5 and 6 go out 0.1 s apart.
TEST_F(HighlightTest, RemovingTheAnchorDropsPendingAddsAndHoldsTheOffSteps) {
    highlight.SetAnchor(5);
    Run(0.0, 0.15);  // frets 5 and 6 lit, 7 and 8 still waiting
    highlight.events.clear();
    highlight.SetAnchor(-1);
    Run(0.15, 2.0);
    Expect(highlight.events, {{5, 1, 0.0}, {6, 1, 0.0}}, 0.15);
    highlight.events.clear();
    highlight.SetAnchor(-1);  // no change: plans nothing
    Run(2.0, 3.0);
    EXPECT_TRUE(highlight.events.empty());
}

// The skipped frame must leave both `lastTime` and the waiting anchor untouched: the full plan
// then starts at the first real time.
TEST_F(HighlightTest, ASongTimeThatIsNoNumberIsPassedOver) {
    highlight.SetAnchor(5);
    highlight.Update(std::nan(""));
    EXPECT_TRUE(highlight.events.empty());
    EXPECT_EQ(highlight.lastTime, 0.0);
    Run(0.0, 1.0);
    Expect(highlight.events, {{5, 0, 0.0}, {6, 0, 0.1}, {7, 0, 0.2}, {8, 0, 0.3}}, 0.0);
}

// The request is kept, not lost: `changed` stays set while the switch is off.
TEST_F(HighlightTest, WithoutTheRootSwitchNothingPlansOrSteps) {
    world.At(world.rootEntity).bools[TQFretAnchorHighlight::kEnabledProperty] = false;
    highlight.SetAnchor(5);
    Run(0.0, 1.0);
    EXPECT_TRUE(highlight.events.empty());
    EXPECT_TRUE(highlight.changed);
}

// Anchor 23 would cover 23 to 26, but the records end at fret 24. A refused anchor leaves the
// current one in place.
TEST_F(HighlightTest, WindowsBeyondTheLastRecordAreCutAndWildAnchorsRefused) {
    highlight.SetAnchor(23);
    Run(0.0, 1.0);
    Expect(highlight.events, {{23, 0, 0.0}, {24, 0, 0.1}}, 0.0);
    highlight.SetAnchor(100000);
    EXPECT_TRUE(highlight.refusedAnchor);
    EXPECT_EQ(highlight.currentAnchor, 23);
}

TEST_F(HighlightTest, TheLanesHighlightRaisesPreviewsOnTheFretSet) {
    hwtest::KitWorld kit;
    kit.rootEntity = kit.Add(0x7007);
    kit.At(kit.rootEntity).bools[TQFretAnchorHighlight::kEnabledProperty] = true;
    auto built = hwtest::BuildFrame(kit);
    TQMinigameNotewayHost kitHost(built.get(), kit.game);
    TQNotewayLanes lanes;
    lanes.SetHighlightFirst(&kitHost);
    lanes.highlight->Init();
    lanes.highlight->SetAnchor(3);
    // One late frame raises several steps. Fret 3 counts on markers 2 and 3 and fret 4 on 3 and 4,
    // which gives 1 and 2 below. The counts change with the event, so no UpdateEffects is needed.
    lanes.highlight->Update(0.5);
    EXPECT_EQ(built->GetFrets().GetMarker(2).previewCount, 1);
    EXPECT_EQ(built->GetFrets().GetMarker(3).previewCount, 2);  // frets 3 and 4 share marker 3
    lanes.ClearHighlightRecords();
    EXPECT_TRUE(lanes.highlight->records.empty());
}

}  // namespace
