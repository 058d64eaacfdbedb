/*
 * Drives TQFretHandMarkers over a small chart and checks where the six finger markers stand, which
 * finger and bar they show, and when they glide from one hand shape to the next. The fixture
 * repeats Create until the markers exist; a test then adds chord templates, adds shapes that refer
 * to them by index, and steps the song time with At or Run. Results are read from the marker list,
 * from the fake entities, and from the departure and arrival times that the update writes into the
 * chart's own shapes.
 */
#include "game/presentation/highway/FretHandMarkers.h"

#include <string>

#include "game/play/SongData.h"
#include "game/presentation/highway/StringSet.h"
#include "game/presentation/tests/KitWorld.h"

namespace {

// A song game of one level and one phrase iteration over the kit's highway.
class MarkerGame : public ITQFretHandGame {
public:
    // Takes a reference to the chart that the destructor gives back, so the chart lives as long as
    // the game does. The single iteration runs from 0 to 100 s and covers the times used in the
    // tests.
    explicit MarkerGame(TQNotewayVisuals* visuals) : visuals(visuals) {
        chart->IncRefCount();
        chart->levels.resize(1);
        TQChartPhraseIteration iteration;
        iteration.phrase = 0;
        iteration.startTime = 0.0f;
        iteration.endTime = 100.0f;
        chart->phraseIterations.push_back(iteration);
    }
    ~MarkerGame() override { chart->DecRefCount(); }
    float GetSongTime() override { return now; }
    TQSongData* GetSongChart() override { return chart; }
    // The chart is built with one level, so index 0 fits until a test clears the levels.
    int32_t GetIterationLevel(int32_t) override { return 0; }
    TQNotewayVisuals* GetVisuals() override { return visuals; }
    tun::EntityID GetSettingsEntity() override { return settings; }

    // A shape over [start, end] whose notes run from first to last, with a
    // note at each end.
    void AddShape(float start, float end, float first, float last, int32_t chordTemplate) {
        TQChartHandShape shape;
        shape.startTime = start;
        shape.endTime = end;
        shape.firstNoteTime = first;
        shape.lastNoteEnd = last;
        shape.chordTemplate = chordTemplate;
        chart->levels[0].handShapes.push_back(shape);
        for (float time : {first, last}) {
            TQChartNote note;
            note.time = time;
            chart->levels[0].notes.push_back(note);
        }
    }
    // Pairs are {fret, finger} and go to the strings in order: the first pair is index 0, which
    // the tests meet as marker 0 and string 1. A pair of -1 and -1 leaves a string unused, and
    // strings past the list keep their defaults. The list must not be longer than the template's
    // arrays, as nothing checks it.
    int32_t AddTemplate(std::initializer_list<std::pair<int32_t, int32_t>> fretsAndFingers) {
        TQChordTemplate chord;
        int i = 0;
        for (const auto& [fret, finger] : fretsAndFingers) {
            chord.frets[i] = fret;
            chord.fingers[i] = finger;
            ++i;
        }
        chart->chordTemplates.push_back(chord);
        return static_cast<int32_t>(chart->chordTemplates.size()) - 1;
    }

    TQNotewayVisuals* visuals;
    TQSongData* chart = new TQSongData();
    float now = 0.0f;
    tun::EntityID settings = 0;
};

class FretHandMarkersTest : public hwtest::HighwayTest {
protected:
    void SetUp() override {
        hwtest::HighwayTest::SetUp();
        world.loadedModels.insert("TQMarkerShape");
        world.prototypes[0x0BADBEEF] = [](hwtest::TestWorld& w, tun::EntityID id) {
            hwtest::FakeActor& actor = w.GiveActor(id, hwtest::MakeNode("Marker"));
            actor.Add("FingerBar_reset");
            actor.Add("number_reset");
            for (int i = 1; i <= 6; ++i) {
                actor.Add("FingerBar_0" + std::to_string(i));
                actor.Add("FingerBar_0" + std::to_string(i) + "_flipped");
            }
        };
        visuals = hwtest::BuildFrame(world);
        game = std::make_unique<MarkerGame>(visuals.get());
        markers = std::make_unique<TQFretHandMarkers>(*game);
        markers->Reset();
        // Creation takes several calls and returns 0 when done. The cap of 20 turns a creation
        // that never finishes into a failed assertion instead of an endless loop. The assertion
        // calls Create once more, so a finished set must keep returning 0.
        for (int i = 0; i < 20 && markers->Create() != 0; ++i) {
        }
        ASSERT_EQ(markers->Create(), 0);
    }
    void TearDown() override {
        // Goes from user to used: the markers refer to the game, and the game points to the
        // visuals.
        markers.reset();
        game.reset();
        visuals.reset();
        hwtest::HighwayTest::TearDown();
    }
    // The window spans one second either side of the song time, so the time is always inside it;
    // the test of a window without the song time calls the update directly.
    void At(float now) {
        game->now = now;
        markers->UpdateForTimeWindow(now - 1.0f, now + 1.0f);
    }
    // Frames of 50 ms from `from` up to `to`.
    void Run(float from, float to) {
        // The time is computed from the frame number, so rounding errors don't add up over a long
        // run.
        for (int frame = 0; from + 0.05f * static_cast<float>(frame) < to; ++frame) At(from + 0.05f * static_cast<float>(frame));
    }
    // Takes the string first, the reverse of GetStringFretPosition.
    tov::Point3 StringFret(int string, int fret) {
        tov::Point3 at;
        visuals->GetFrets().GetStringFretPosition(fret, string, 1, at);
        return at;
    }
    hwtest::FakeEntity& Entity(int marker) { return world.At(markers->GetMarkers()[static_cast<size_t>(marker)].entity); }

    hwtest::KitWorld world;
    std::unique_ptr<TQNotewayVisuals> visuals;
    std::unique_ptr<MarkerGame> game;
    std::unique_ptr<TQFretHandMarkers> markers;
};

TEST_F(FretHandMarkersTest, CreationMakesSixHiddenMarkersOfTheMarkerModel) {
    ASSERT_EQ(markers->GetMarkers().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(Entity(i).shown);
        EXPECT_TRUE(Entity(i).suspended);
    }
    EXPECT_EQ(world.spawnedNames.back(), "TQMarkerShape");
}

// The notes leave a gap from 3.0 to 4.0. Of that second 0.7 s is held, half before and half after
// the move, so the glide runs from 3.35 to 3.65.
TEST_F(FretHandMarkersTest, ShapesOneSecondApartGlideForThreeTenths) {
    const int32_t a = game->AddTemplate({{3, 1}, {5, 3}});
    const int32_t b = game->AddTemplate({{7, 1}, {9, 3}});
    game->AddShape(1.0f, 3.0f, 1.0f, 3.0f, a);
    game->AddShape(4.0f, 6.0f, 4.0f, 6.0f, b);
    Run(0.5f, 1.5f);
    EXPECT_EQ(markers->currentShape, 0);
    EXPECT_EQ(markers->nextShape, 1);
    const TQChartHandShape& first = game->chart->levels[0].handShapes[0];
    const TQChartHandShape& second = game->chart->levels[0].handShapes[1];
    EXPECT_FLOAT_EQ(first.departureTime, 3.35f);
    EXPECT_FLOAT_EQ(second.arrivalTime, 3.65f);
    EXPECT_TRUE(Entity(0).shown);
    EXPECT_EQ(Entity(0).ints[TQFretHandMarkers::kFingerProperty], 1);
    EXPECT_FLOAT_EQ(Entity(0).points[0xFD95CA52].y, StringFret(1, 3).y);
    // Jumps here from about 1.5 without the frames between, so the place must follow from the song
    // time alone.
    At(3.5f);  // halfway through the glide, from the start
    EXPECT_EQ(markers->GetMarkers()[0].mode, TQFretHandMarker::kGliding);
    // `x` holds the point's y. The checks ask only that the marker has left fret 3 and not yet
    // gone as far as fret 7; the curve between is left open.
    const float x = Entity(0).points[0xFD95CA52].y;
    EXPECT_GT(std::fabs(x - StringFret(1, 3).y), 0.0f);
    EXPECT_LT(std::fabs(x - StringFret(1, 3).y), std::fabs(StringFret(1, 7).y - StringFret(1, 3).y));
}

// Three tenths of the 10 s gap are 3 s, more than the 2 s of `maxMoveTime`. The first shape must
// still be marked done without a glide.
TEST_F(FretHandMarkersTest, AGlideLongerThanTheLongestMoveIsNotShown) {
    const int32_t a = game->AddTemplate({{3, 1}});
    game->AddShape(1.0f, 3.0f, 1.0f, 3.0f, a);
    game->AddShape(13.0f, 15.0f, 13.0f, 15.0f, a);  // a gap of 10 s: a glide of 3 s
    Run(0.5f, 5.0f);
    EXPECT_NE(markers->GetMarkers()[0].mode, TQFretHandMarker::kGliding);
    EXPECT_TRUE(markers->IsShapeDone(0, 0));
}

// Without the extra note the glide would run from 3.35 to 3.65, so the last frames of the run fall
// within it.
TEST_F(FretHandMarkersTest, NotesBetweenTheShapesKeepTheMarkersFromGliding) {
    const int32_t a = game->AddTemplate({{3, 1}});
    game->AddShape(1.0f, 3.0f, 1.0f, 3.0f, a);
    game->AddShape(4.0f, 6.0f, 4.0f, 6.0f, a);
    TQChartNote between;
    between.time = 3.4f;
    // Appended after the notes at 4.0 and 6.0, so the list is not in time order.
    game->chart->levels[0].notes.push_back(between);
    Run(0.5f, 3.5f);
    EXPECT_NE(markers->GetMarkers()[0].mode, TQFretHandMarker::kGliding);
}

// Strings with the same fret and finger form one barre. Indices 1 to 3 share fret 5 and finger 1:
// the first carries the bar for three strings, FingerBar_03, and the others play the reset. The
// unused string at index 0 doesn't count, and index 4 with its own finger gets the bar for one
// string.
TEST_F(FretHandMarkersTest, ABarreLightsItsFirstStringWithTheSpansBar) {
    const int32_t barre = game->AddTemplate({{-1, -1}, {5, 1}, {5, 1}, {5, 1}, {7, 3}});
    game->AddShape(1.0f, 3.0f, 1.0f, 3.0f, barre);
    Run(0.5f, 1.5f);
    const auto& list = markers->GetMarkers();
    EXPECT_EQ(list[1].kind, TQFretHandMarker::kBarreFirst);
    EXPECT_EQ(list[2].kind, TQFretHandMarker::kBarreFurther);
    EXPECT_EQ(list[3].kind, TQFretHandMarker::kBarreFurther);
    EXPECT_EQ(list[4].kind, TQFretHandMarker::kSingle);
    EXPECT_EQ(markers->GetBarAnimationName(list[1], 0, 0), "FingerBar_03");
    EXPECT_EQ(markers->GetBarAnimationName(list[2], 0, 0), "FingerBar_reset");
    EXPECT_EQ(markers->GetBarAnimationName(list[4], 0, 0), "FingerBar_01");
    EXPECT_TRUE(world.At(list[1].entity).actor->Named("FingerBar_03")->active);
    EXPECT_TRUE(world.At(list[2].entity).actor->Named("FingerBar_reset")->active);
}

// Two strings would give number 02 by their count, but the flipped layout takes 03 with the
// flipped suffix. Both layout fields are set before the run, so the bar is chosen with them in
// place.
TEST_F(FretHandMarkersTest, AFlippedTwoStringBarreUsesTheThreeStringFlippedBar) {
    visuals->GetLayout().orientationFlag = 1;
    visuals->GetLayout().invertedStrings = 1;
    const int32_t barre = game->AddTemplate({{2, 1}, {2, 1}});
    game->AddShape(1.0f, 3.0f, 1.0f, 3.0f, barre);
    Run(0.5f, 1.5f);
    EXPECT_EQ(markers->GetBarAnimationName(markers->GetMarkers()[0], 0, 0), "FingerBar_03_flipped");
}

TEST_F(FretHandMarkersTest, AWindowWithoutTheSongTimeReleasesTheShape) {
    const int32_t a = game->AddTemplate({{3, 1}, {5, 2}});
    game->AddShape(1.0f, 3.0f, 1.0f, 3.0f, a);
    game->AddShape(4.0f, 6.0f, 4.0f, 6.0f, a);
    Run(0.5f, 1.5f);
    ASSERT_TRUE(markers->IsShapeActive(0, 0));
    // 1.6 still lies within the shape from 1.0 to 3.0, so only the window, 5.0 to 6.0, can be what
    // releases it.
    game->now = 1.6f;
    markers->UpdateForTimeWindow(5.0f, 6.0f);
    EXPECT_FALSE(markers->IsShapeActive(0, 0));
    EXPECT_EQ(markers->GetMarkers()[0].mode, TQFretHandMarker::kIdle);
    // Counts the key instead of indexing, since indexing a missing key would create it. Release
    // has to remove the property, not set it to zero.
    EXPECT_EQ(Entity(0).ints.count(TQFretHandMarkers::kFingerProperty), 0u);
}

// GetIterationLevel still answers 0, now an index with no level behind it, and the update has to
// cope with that.
TEST_F(FretHandMarkersTest, AChartWithoutLevelsChangesNothing) {
    game->chart->levels.clear();
    At(1.5f);
    EXPECT_EQ(markers->currentShape, -1);
    EXPECT_FALSE(markers->inWindow);
}

// With everything held, the 0.5 s between the last note's end at 3.0 and the next first note at
// 3.5 splits at 3.25, where the glide both starts and ends. A share of elapsed time over a length
// of zero would be no number, so the marker must stand at the destination, fret 8.
TEST_F(FretHandMarkersTest, TwoShapesWithNoGapGlideToTheirEnd) {
    const int32_t a = game->AddTemplate({{3, 1}});
    const int32_t b = game->AddTemplate({{8, 1}});
    markers->holdFraction = 1.0f;  // no glide time at all
    game->AddShape(1.0f, 3.0f, 1.0f, 3.0f, a);
    game->AddShape(3.0f, 6.0f, 3.5f, 6.0f, b);
    Run(0.5f, 3.0f);
    At(3.25f);  // departure and arrival fall together
    const tov::Point3 at = Entity(0).points[0xFD95CA52];
    ASSERT_EQ(markers->GetMarkers()[0].mode, TQFretHandMarker::kGliding);
    EXPECT_FLOAT_EQ(at.x, StringFret(1, 8).x);
}

// The lost end would carry into the departure time and from there into the marker's place.
// AddShape also puts a note at that time into the chart, so the note search meets it too.
TEST_F(FretHandMarkersTest, ShapesWhoseTimesAreNoNumbersPlaceNothing) {
    const int32_t a = game->AddTemplate({{3, 1}});
    const float nan = std::nanf("");
    game->AddShape(1.0f, 3.0f, 1.0f, nan, a);  // its last note's end is lost
    game->AddShape(4.0f, 6.0f, 4.0f, 6.0f, a);
    Run(0.5f, 4.5f);
    for (int i = 0; i < 6; ++i) {
        auto found = Entity(i).points.find(0xFD95CA52);
        // A marker that was never placed has no such point, and that is accepted; only a point
        // that was written must be finite.
        if (found != Entity(i).points.end()) {
            EXPECT_TRUE(std::isfinite(found->second.x)) << i;
        }
    }
    EXPECT_NE(markers->GetMarkers()[0].mode, TQFretHandMarker::kGliding);
}

// Bad values are handled in different ways: the share of 4.0 is cut to its upper limit 1, while
// the negative time, the value that is no number and the speed of zero come out as the usable 2.0,
// 0.5 and 1.0. The valid 2.5 passes through unchanged.
TEST_F(FretHandMarkersTest, SettingsFromTheModelAreHeldToTheirRanges) {
    game->settings = world.Add(0x5E77);
    hwtest::FakeEntity& settings = world.At(game->settings);
    settings.floats[0xF2EC12A2] = 4.0f;                  // share above 1
    settings.floats[0x6330D1F9] = -3.0f;                 // negative seconds
    settings.floats[0x6545215C] = std::nanf("");         // not a number
    settings.floats[0x66BAC2C4] = 2.5f;
    settings.floats[0xD8C2E532] = 0.0f;
    markers->ReadSettings();
    EXPECT_EQ(markers->holdFraction, 1.0f);
    EXPECT_EQ(markers->maxMoveTime, 2.0f);
    EXPECT_EQ(markers->holdSplit, 0.5f);
    EXPECT_EQ(markers->barSpeed, 2.5f);
    EXPECT_EQ(markers->resetSpeed, 1.0f);
}

}  // namespace
