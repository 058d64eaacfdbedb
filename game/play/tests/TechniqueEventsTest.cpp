// Technique progress and end events, and the string effects they drive.
#include <gtest/gtest.h>

#include "game/play/TechniqueEvents.h"
#include "game/play/tests/RecordingPorts.h"
#include "game/play/tests/ScriptedDetectionView.h"

namespace {

// Drives the technique events through a fake entity port that logs each script event with its
// arguments and a fake string-effects port that logs calls and the bend target. A test shapes one
// chart note, lets the fixture build a gem from it, then calls UpdateTechniqueEvents and
// EndTechniqueEvents with song times of its choosing. The note starts at 1.0 on string 2, fret 7,
// unless the shape changes that, so the times in the tests count from there. Detection is set
// through a scripted view's record, through autoPlay, or left out. The fixture holds a single note
// and gem, so a second Gem call overwrites what the first returned.
class Techniques : public ::testing::Test {
protected:
    TQGem& Gem(void (*shape)(TQChartNote&)) {
        note = TQChartNote();
        note.time = 1.0f;
        note.string = 2;
        note.fret = 7;
        note.iteration = 0;
        shape(note);
        gem = TQGem();
        gem.Init(note, TQGemWindowOffsets(), 0, 1, false);
        return gem;
    }

    RecordingEntityPort entity;
    RecordingStringEffects strings;
    TQTechniqueEvents events{entity, strings};
    TQChartNote note;
    TQGem gem;
};

// The note runs from 1.0 to 2.0, so the update at 1.5 falls halfway through the sustain. The bend
// of 2 reaches the string effects as two thirds, 0.6667.
TEST_F(Techniques, ABendSendsItsTextAndShowsItsTarget) {
    ScriptedDetectionView view;
    TQGem& bend = Gem([](TQChartNote& n) {
        n.bend = 2;
        n.sustain = 1.0f;
    });
    // The index ties the gem to its record in the view. Without it the gem would be treated as
    // undetected, as the last test here shows.
    bend.matcherRecordIndex = view.AddNoteRecord(5, {});
    view.records[0].techniqueFlag = true;
    events.UpdateTechniqueEvents(bend, 1.5f);
    ASSERT_EQ(entity.Names(), std::vector<std::string>{"OnBendUpdate"});
    const auto& values = entity.events[0].arguments.values;
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[0].text, "B");
    EXPECT_EQ(values[1].text, "7//");
    EXPECT_FLOAT_EQ(values[2].floatValue, 1.0f);
    EXPECT_EQ(values[3].intValue, 50);
    EXPECT_EQ(values[4].intValue, 50) << "quality 0.5 as percent";
    EXPECT_NEAR(strings.bendTarget, 0.6667f, 1e-4f);
    EXPECT_TRUE(bend.sustainEffectActive);
}

// Each row runs one update and three end calls, and the full list of event names must match. This
// catches a missing event as well as a repeated or unexpected one.
TEST_F(Techniques, EachKindSendsItsUpdateAndItsEnd) {
    struct Case {
        const char* name;
        void (*shape)(TQChartNote&);
        // The held hammer-on shows that update and end are chosen separately: it reports progress
        // as a sustain but ends as a hammer-on.
        const char* update;  // null: none
        const char* end;
        // Two where a value precedes the hit result, one where the hit result stands alone.
        size_t endArguments;
    } cases[] = {
        {"tremolo", [](TQChartNote& n) { n.tremolo = 1, n.sustain = 1.0f; }, "OnTremoloUpdate",
         "OnTremoloEnd", 2},
        {"slide", [](TQChartNote& n) { n.slideTarget = 9, n.sustain = 1.0f; }, "OnSlideToUpdate",
         "OnSlideToEnd", 2},
        {"sustain", [](TQChartNote& n) { n.sustain = 1.0f; }, "OnSustainUpdate", "OnSustainEnd", 2},
        {"hammer-on held", [](TQChartNote& n) { n.hammerOn = 1, n.sustain = 1.0f; },
         "OnSustainUpdate", "OnHammerOnEnd", 1},
        {"hammer-on", [](TQChartNote& n) { n.hammerOn = 1; }, nullptr, "OnHammerOnEnd", 1},
        {"pull-off", [](TQChartNote& n) { n.pullOff = 1; }, nullptr, "OnPullOffEnd", 1},
        {"harmonic", [](TQChartNote& n) { n.harmonic = 1, n.sustain = 1.0f; }, nullptr,
         "OnHarmonicEnd", 1},
        {"palm mute", [](TQChartNote& n) { n.palmMute = 1; }, nullptr, "OnPalmMuteEnd", 1},
        {"slap", [](TQChartNote& n) { n.slap = 1; }, nullptr, "OnSlapEnd", 1},
        {"pluck", [](TQChartNote& n) { n.pluck = 1; }, nullptr, "OnPluckEnd", 1},
        // A technique without a sustain has no progress to report.
        {"tremolo without sustain", [](TQChartNote& n) { n.tremolo = 1; }, nullptr, "OnTremoloEnd",
         2},
        {"fret-hand mute", [](TQChartNote& n) { n.fretHandMute = 1; }, nullptr, nullptr, 0},
        {"plain", [](TQChartNote&) {}, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ports outlive a row, so the log is emptied or the names would pile up from row to
        // row.
        entity.events.clear();
        TQGem& g = Gem(c.shape);
        g.hitResult = true;
        events.UpdateTechniqueEvents(g, 1.2f);
        // A sustain of 1.0 ends at 2.0; a note without one ends at its own time, 1.0.
        const float end = note.time + note.sustain;
        events.EndTechniqueEvents(g, end);  // not yet: the end comes after it
        events.EndTechniqueEvents(g, end + 0.01f);
        // The third call comes after the end has been sent and must add nothing.
        events.EndTechniqueEvents(g, end + 0.02f);
        std::vector<std::string> expected;
        if (c.update != nullptr) expected.push_back(c.update);
        if (c.end != nullptr) expected.push_back(c.end);
        EXPECT_EQ(entity.Names(), expected);
        // Set for the plain note and the fret-hand mute too, although they send no end event.
        EXPECT_TRUE(g.techniqueEnded);
        if (c.end != nullptr) {
            const auto& values = entity.events.back().arguments.values;
            ASSERT_EQ(values.size(), c.endArguments);
            EXPECT_TRUE(values.back().boolValue) << "the hit result";
        }
    }
}

// No view or matcher record is set up here: with autoPlay on, the 100 percent and the held flag do
// not need one. The note lasts from 1.0 to 3.0, so 3.1 is past its end and switches the sustain
// effect off again.
TEST_F(Techniques, AutoPlayIsAlwaysDetectedAtFullQuality) {
    events.autoPlay = true;
    TQGem& sustain = Gem([](TQChartNote& n) { n.sustain = 2.0f; });
    events.UpdateTechniqueEvents(sustain, 1.5f);
    const auto& update = entity.events[0].arguments.values;
    EXPECT_EQ(update[3].intValue, 100);
    EXPECT_TRUE(update[4].boolValue);
    EXPECT_EQ(strings.calls, std::vector<std::string>{"sustain 2"});
    EXPECT_TRUE(sustain.sustainEffectActive);
    events.EndTechniqueEvents(sustain, 3.1f);
    EXPECT_EQ(entity.events[1].arguments.values[0].intValue, 100);
    EXPECT_FALSE(sustain.sustainEffectActive);
}

// The gem keeps the record index that Init gave it. The missing quality shows as -100, distinct
// from a detected quality of 0, and the string effect is reset instead of started.
TEST_F(Techniques, WithoutAMatcherRecordQualityIsMinusOneHundredAndNothingIsHeld) {
    ScriptedDetectionView view;
    TQGem& sustain = Gem([](TQChartNote& n) { n.sustain = 2.0f; });
    events.UpdateTechniqueEvents(sustain, 1.5f);
    const auto& update = entity.events[0].arguments.values;
    EXPECT_EQ(update[3].intValue, -100);
    EXPECT_FALSE(update[4].boolValue);
    EXPECT_EQ(strings.calls, std::vector<std::string>{"reset 2"});
}

}  // namespace
