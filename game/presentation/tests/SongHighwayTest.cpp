/*
 * Drives a complete highway through an in-memory world and checks both the highway's getters and
 * the world's record of calls, spawns and entity state. A test declares the world first, so that
 * it outlives the highway, then builds the frame with repeated StepLoading calls. Only then do
 * charts, gems and port calls give results. A gem follows one path: it is attached to a chart
 * note, moved by UpdateItems at a song time, judged, and given back when its looks have played out
 * or have been retired. Times are passed in as plain numbers, so nothing here depends on a clock.
 */
#include "game/presentation/highway/SongHighway.h"

#include "game/presentation/cameras/CameraWorld.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "game/play/SongData.h"
#include "game/presentation/highway/GemModels.h"
#include "game/presentation/highway/NotewayPart.h"
#include "game/presentation/highway/NotewayStrings.h"
#include "game/presentation/highway/StringSet.h"
#include "game/presentation/tests/KitWorld.h"

namespace {

class SongHighwayTest : public hwtest::HighwayTest {
protected:
    // Loads until the highway is no longer busy; the steps taken, or -1.
    int Load(TQSongHighway& highway) {
        // Init and Start have to run before the first step. StepLoading answers true while work is
        // left, so the result is the number of the step that found the build finished; the tests
        // mostly ask for more than 1 to prove that loading really was spread over several steps.
        highway.Init();
        highway.Start();
        // The bound turns a load that never finishes into a failed assertion: -1 is below both the
        // 0 and the 1 that callers compare with.
        for (int steps = 1; steps <= 200; ++steps) {
            if (!highway.StepLoading()) return steps;
        }
        return -1;
    }
};

TEST_F(SongHighwayTest, LoadingBuildsTheFrameFillsTheLanesAndSendsTheCameraMarkers) {
    hwtest::KitWorld world;
    TQSongHighway highway(world, world.game);
    // The camera is bound before loading, so the markers can go straight to it as part of the
    // build.
    highway.SetCamera(world.Add(77));
    EXPECT_FALSE(highway.IsBusy());
    ASSERT_GT(Load(highway), 1);
    EXPECT_FALSE(highway.IsBusy());
    EXPECT_EQ(highway.GetLanes().state, 2u);
    EXPECT_EQ(highway.GetStringCount(), 6);
    // One recorded call in total: the markers are sent once, not once per loading step.
    ASSERT_EQ(world.calls.size(), 1u);
    EXPECT_EQ(world.calls[0].behavior, 0xBFF74458u);
    float near[3], far[3];
    highway.GetFretPosition(12, false, near);
    highway.GetFretPosition(12, true, far);
    // Fret 12 lies between bars 11 and 12, and its position is taken at the low bar, hence index
    // 11. The flag selects a second point of the same fret with a larger third coordinate.
    EXPECT_FLOAT_EQ(near[1], highwaykit::FretBarX(11));
    EXPECT_GT(far[2], near[2]);
    EXPECT_EQ(highway.GetGameEntity(), world.game);
}

// The game's camera may be bound after the highway has sent its markers
// (to the game's entity until then): the new camera frames from them too,
// and a camera set again gets nothing twice.
TEST_F(SongHighwayTest, ACameraSetAfterTheMarkersWereSentGetsThemAtOnce) {
    hwtest::KitWorld world;
    TQSongHighway highway(world, world.game);
    // The game's own entity stands in as the camera, so the first send during loading is addressed
    // to it.
    highway.SetCamera(world.game);
    ASSERT_GT(Load(highway), 1);
    ASSERT_EQ(world.calls.size(), 1u);
    const tun::EntityID bot = world.Add(77);
    highway.SetCamera(bot);
    ASSERT_EQ(world.calls.size(), 2u);
    EXPECT_EQ(world.calls[1].entity, bot);
    EXPECT_EQ(world.calls[1].behavior, 0xBFF74458u);
    // The late camera must receive the very arguments the first one got, which means the highway
    // has to keep them after sending.
    EXPECT_EQ(world.calls[1].arguments, world.calls[0].arguments);
    // Setting the entity that is already bound is a no-op; without that check, a caller that sets
    // its camera repeatedly would restart the framing.
    highway.SetCamera(bot);
    EXPECT_EQ(world.calls.size(), 2u);
}

TEST_F(SongHighwayTest, TheCamerasViewIsShownOnceBuiltAndPlaysTheHudWhileTheSongPlays) {
    hwtest::KitWorld world;
    TQSongHighway highway(world, world.game);
    bool playing = false;
    // The lambda captures the flag by reference, so changing the local variable later changes what
    // the view reports, with no call to the view.
    TQSongHighwayView view(highway, [&playing] { return playing; });
    EXPECT_FALSE(view.IsShown()) << "not started";
    highway.Init();
    highway.Start();
    // A single step taken by hand leaves the build half done, the only moment at which the started
    // but unfinished state can be seen.
    ASSERT_TRUE(highway.StepLoading());
    EXPECT_FALSE(view.IsShown()) << "building";
    // Load runs Init and Start a second time on a highway that is already loading, so both must
    // tolerate the repeat. How many steps remain is left open, hence the comparison with 0.
    ASSERT_GT(Load(highway), 0);
    EXPECT_TRUE(view.IsShown());
    EXPECT_EQ(view.GetHudMode(), 0);
    playing = true;
    EXPECT_EQ(view.GetHudMode(), TQSongHighwayView::kPlayHudMode);
    // Exact comparison is intended: the view passes the highway's own near point through, without
    // any arithmetic that could round.
    for (const int32_t fret : {1, 12, 22}) {
        SCOPED_TRACE(fret);
        float near[3];
        highway.GetFretPosition(fret, false, near);
        const tov::Point3 at = view.GetFretPosition(fret);
        EXPECT_EQ(at.x, near[0]);
        EXPECT_EQ(at.y, near[1]);
        EXPECT_EQ(at.z, near[2]);
    }
    // A fret beyond the neck yields the zero point, not the position of the last fret.
    const tov::Point3 outside = view.GetFretPosition(40);
    EXPECT_EQ(outside.x, 0.0f);
    EXPECT_EQ(outside.y, 0.0f);
    EXPECT_EQ(outside.z, 0.0f);
}

TEST_F(SongHighwayTest, PortsReachTheFramesPartsAndTheHostGivesTheChartsPhrases) {
    hwtest::KitWorld world;
    // Declared before the highway, because the world only holds a pointer to it and locals are
    // destroyed in reverse order: the fade is still alive while the highway is torn down.
    hwtest::FakeClipFade fade;
    world.clipFade = &fade;
    TQSongHighway highway(world, world.game);
    ASSERT_GT(Load(highway), 1);
    // The last argument decides which mask the parts end up in: true fills the shown mask, false
    // the hidden one, with the same set of parts both times.
    highway.ShowGameplayParts(kTQPartsAll, 1.0f, true);
    EXPECT_EQ(highway.GetVisuals()->GetShownMask(), kTQPartsAll);
    highway.ShowGameplayParts(kTQPartsAll, 0.0f, false);
    EXPECT_EQ(highway.GetVisuals()->GetHiddenMask(), kTQPartsAll);

    highway.ShowBend(2, 7, 1.0f, 1, 0.5f);
    EXPECT_TRUE(highway.IsBendDisplayActive(2));
    // String 9 does not exist on a six-string highway; the query answers false and needs no range
    // check by the caller.
    EXPECT_FALSE(highway.IsBendDisplayActive(9));
    highway.StartSustainEffect(1, 0.5f);
    EXPECT_EQ(highway.GetVisuals()->GetStrings().GetStringVisual(1)->sustainFret, 1);
    highway.SetStringHighlight(0, true);
    EXPECT_TRUE(highway.GetVisuals()->GetStrings().GetStringVisual(0)->keepLit);

    highway.PlayPegArrowAction(1, "Arrow_Spin", 1.0f);
    EXPECT_TRUE(highway.HasPegArrow(1));
    // Pegs count from 0, so 6 is the first index past the last of six pegs.
    EXPECT_FALSE(highway.HasPegArrow(6));
    highway.HidePegArrow(1);

    TQSongData chart;
    TQChartPhraseIteration iteration;
    iteration.startTime = 1.0f;
    // An iteration whose end is not a number still has to give a usable phrase. The end falls back
    // to the start, so this one runs from 1.0 to 1.0 and no NaN reaches later time comparisons,
    // which would all come out false.
    iteration.endTime = std::numeric_limits<float>::quiet_NaN();
    chart.phraseIterations.push_back(iteration);
    highway.SetChart(&chart);
    ASSERT_NE(highway.GetChart(), nullptr);
    EXPECT_EQ(highway.GetChart()->phrases[0].end, 1.0f);
    // Passing null detaches the chart. The chart is a local here and is destroyed before the
    // highway, so it should not stay attached.
    highway.SetChart(nullptr);
    EXPECT_EQ(highway.GetChart(), nullptr);
}

TEST_F(SongHighwayTest, ABassSongHasFourStringsAndTheInstrumentRecordFollowsTheOptions) {
    hwtest::KitWorld world;
    // The option has to be in the world before loading, since the number of strings is settled
    // while the frame is built.
    world.options["GuitarClass"] = "Bass";
    TQSongHighway highway(world, world.game);
    ASSERT_GT(Load(highway), 1);
    EXPECT_EQ(highway.GetStringCount(), 4);
    const TQInstrumentRecord record = highway.GetInstrument();
    EXPECT_TRUE(record.supplied);
    EXPECT_EQ(record.guitarClass, 2);
    // Unloading takes the lanes from state 2, which a finished load leaves, back to 1.
    highway.Unload();
    EXPECT_EQ(highway.GetLanes().state, 1u);
}

// A command can ask for the hand while the highway still loads (a scripted
// camera's mirrored locators): the answer is the player's option from the
// start, not the right hand until the layout has been read.
TEST_F(SongHighwayTest, TheHandIsThePlayersOptionWhileLoadingAndOnceBuilt) {
    for (const bool left : {false, true}) {
        hwtest::KitWorld world;
        // Only the left-handed round writes the option; the other one checks that a missing option
        // means right-handed.
        if (left) world.options["LeftHandGuitar"] = "1";
        TQSongHighway highway(world, world.game);
        // Asked before Init, so the answer cannot come from anything that loading has built.
        EXPECT_EQ(highway.IsLeftHanded(), left) << "before loading";
        highway.Init();
        highway.Start();
        ASSERT_TRUE(highway.StepLoading());
        EXPECT_EQ(highway.IsLeftHanded(), left) << "loading";
        ASSERT_GT(Load(highway), 1);
        EXPECT_EQ(highway.IsLeftHanded(), left) << "built";
    }
}

TEST_F(SongHighwayTest, TheAnchorPortLightsItsWindowAndTheMarkersFollowTheChartsShapes) {
    hwtest::KitWorld world;
    world.rootEntity = world.Add(0x7007);
    // The anchor highlight is switched on by a property of the root entity, so it is set before
    // the highway loads.
    world.At(world.rootEntity).bools[TQFretAnchorHighlight::kEnabledProperty] = true;
    world.loadedModels.insert("TQMarkerShape");
    // Says how an entity of this model is furnished when it is spawned. The hand markers play
    // sequences by name on their actor, so the actor needs those names for the markers to have
    // something to play.
    world.prototypes[0x0BADBEEF] = [](hwtest::TestWorld& w, tun::EntityID id) {
        hwtest::FakeActor& actor = w.GiveActor(id, hwtest::MakeNode("Marker"));
        actor.Add("FingerBar_reset");
        actor.Add("number_reset");
        actor.Add("FingerBar_01");
    };
    TQSongHighway highway(world, world.game);
    ASSERT_GT(Load(highway), 1);
    TQSongData* chart = new TQSongData();
    // The test takes a reference of its own, so the chart stays alive when the highway lets go of
    // it in Unload. The DecRefCount at the end pairs with this one.
    chart->IncRefCount();
    chart->songLength = 60.0f;
    chart->levels.resize(1);
    TQChartPhraseIteration iteration;
    iteration.endTime = 60.0f;
    chart->phraseIterations.push_back(iteration);
    TQChordTemplate chord;
    // String 0 is pressed at fret 5 by finger 2. The other strings keep the template's defaults,
    // so a single marker is expected to be placed.
    chord.frets[0] = 5;
    chord.fingers[0] = 2;
    chart->chordTemplates.push_back(chord);
    TQChartHandShape shape;
    // The shape covers 1.0 to 3.0 s; the update loop below ends at about 2.0 s, in the middle of
    // it.
    shape.startTime = 1.0f;
    shape.endTime = 3.0f;
    shape.firstNoteTime = 1.0f;
    shape.lastNoteEnd = 3.0f;
    shape.chordTemplate = 0;
    chart->levels[0].handShapes.push_back(shape);
    highway.SetHandShapeChart(chart, nullptr);

    ITQHighwayPort& port = highway;
    port.OnAnchorChanged(-1, 5);
    // Small steps let the layers pass through their states as they do in play; one jump to 2.0 s
    // would skip the approach to the shape.
    for (float t = 0.0f; t < 2.0f; t += 0.05f) highway.UpdateLayers(t);
    TQStringSet& frets = highway.GetVisuals()->GetFrets();
    // Markers stand at fret bars, one more than the frets they enclose. An anchor at fret 5 covers
    // frets 5 to 8, so the lit bars run from 5 - 1 = 4 to 8, and bar 9 stays dark.
    for (int marker = 4; marker <= 8; ++marker) EXPECT_GT(frets.GetMarker(marker).previewCount, 0) << marker;
    EXPECT_EQ(frets.GetMarker(9).previewCount, 0);
    const TQFretHandMarker& finger = highway.GetHandMarkers().GetMarkers().at(0);
    EXPECT_EQ(finger.mode, TQFretHandMarker::kPlaced);
    // The finger number is written to the marker's entity as a property, where the fingering of
    // the chord template above can be read back.
    EXPECT_EQ(world.At(finger.entity).ints[TQFretHandMarkers::kFingerProperty], 2);
    port.FadeAnchor(5, 0.0f);
    for (int marker = 4; marker <= 8; ++marker) EXPECT_EQ(frets.GetMarker(marker).previewCount, 0) << marker;
    // The id is copied because finger refers to a marker inside the highway, which Unload clears.
    const tun::EntityID fingerEntity = finger.entity;
    highway.Unload();
    EXPECT_TRUE(world.At(fingerEntity).despawned);
    chart->DecRefCount();
}

// A string's fret-hand marker as the chord teacher's numbers read it: the
// finger its entity carries, its mode and kind; an animation played on it
// replaces the one given.
TEST_F(SongHighwayTest, AStringsMarkerReportsItsFingerAndPlaysItsNumbers) {
    hwtest::KitWorld world;
    world.rootEntity = world.Add(0x7007);
    world.loadedModels.insert("TQMarkerShape");
    world.prototypes[0x0BADBEEF] = [](hwtest::TestWorld& w, tun::EntityID id) {
        hwtest::FakeActor& actor = w.GiveActor(id, hwtest::MakeNode("Marker"));
        actor.Add("FingerBar_reset");
        actor.Add("number_reset");
        actor.Add("FingerBar_01");
        actor.Add("number_02");
    };
    TQSongHighway highway(world, world.game);
    ITQHighway& port = highway;
    TQStringMarkerState state;
    // Reading is allowed at any time: it answers false while there are no markers, so callers may
    // poll during loading.
    EXPECT_FALSE(port.ReadStringMarker(0, state)) << "no markers before the highway stands";
    ASSERT_GT(Load(highway), 1);
    // The smart pointer holds the test's reference, so no manual counting is needed to keep the
    // chart alive past Unload.
    TQSongDataPtr chart(new TQSongData());
    chart->songLength = 60.0f;
    chart->levels.resize(1);
    TQChartPhraseIteration iteration;
    iteration.endTime = 60.0f;
    chart->phraseIterations.push_back(iteration);
    TQChordTemplate chord;
    chord.frets[0] = 5;
    chord.fingers[0] = 2;
    chart->chordTemplates.push_back(chord);
    TQChartHandShape shape;
    shape.startTime = 1.0f;
    shape.endTime = 3.0f;
    shape.firstNoteTime = 1.0f;
    shape.lastNoteEnd = 3.0f;
    shape.chordTemplate = 0;
    chart->levels[0].handShapes.push_back(shape);
    highway.SetHandShapeChart(chart.Get(), nullptr);
    for (float t = 0.0f; t < 2.0f; t += 0.05f) highway.UpdateLayers(t);

    // String 0 carries the only finger of the chord, so its marker is placed and of the single
    // kind, with the 2 from chord.fingers[0].
    ASSERT_TRUE(port.ReadStringMarker(0, state));
    EXPECT_EQ(state.number, 2);
    EXPECT_EQ(state.mode, TQFretHandMarker::kPlaced);
    EXPECT_EQ(state.kind, TQFretHandMarker::kSingle);
    // A string without a finger still has a marker to read. The call succeeds with number 0 and
    // idle mode; false is kept for strings that do not exist, such as 6 and -1.
    ASSERT_TRUE(port.ReadStringMarker(1, state));
    EXPECT_EQ(state.number, 0) << "no finger on that string";
    EXPECT_EQ(state.mode, TQFretHandMarker::kIdle);
    EXPECT_FALSE(port.ReadStringMarker(6, state));
    EXPECT_FALSE(port.ReadStringMarker(-1, state));

    const tun::EntityID entity = highway.GetHandMarkers().GetMarkers().at(0).entity;
    hwtest::FakeActor* actor = world.At(entity).actor.get();
    ASSERT_NE(actor, nullptr);
    // The last argument is the animation to replace, and the return value is the one now playing.
    // -2 serves in both places for none: nothing to replace on the way in, nothing started on the
    // way out.
    const int32_t number = port.PlayStringMarkerAnimation(0, "number_02", -2);
    ASSERT_NE(number, -2);
    EXPECT_TRUE(actor->Named("number_02")->active);
    EXPECT_EQ(port.PlayStringMarkerAnimation(0, "number_09", -2), -2) << "no such animation";
    // Handing back the earlier result is what stops number_02. If a caller dropped that value, the
    // old number would have no one to end it.
    EXPECT_NE(port.PlayStringMarkerAnimation(0, "number_reset", number), -2);
    EXPECT_FALSE(actor->Named("number_02")->active) << "the number gave way to the reset";
    EXPECT_TRUE(actor->Named("number_reset")->active);
    EXPECT_EQ(port.PlayStringMarkerAnimation(6, "number_reset", -2), -2);
    highway.Unload();
}

}  // namespace

namespace {

class SongHighwayItemsTest : public SongHighwayTest {};

// A chart of one level with a note on string 1 at fret 4 every second from
// 5.0 s, one gem attached for each.
struct HitChart {
    // With a count of 3 the notes fall at 5, 6 and 7 s. The gems point into this object's own
    // chart, so a copied HitChart would have gems that still refer to the original's notes.
    explicit HitChart(int count) {
        chart.levels.resize(1);
        for (int i = 0; i < count; ++i) {
            TQChartNote note;
            note.time = 5.0f + float(i);
            note.string = 1;
            note.fret = 4;
            note.iteration = 0;
            chart.levels[0].notes.push_back(note);
        }
        gems.resize(size_t(count));
        // A second loop on purpose: push_back may move the notes to new storage, so pointers to
        // them are taken only after the last note is in.
        for (int i = 0; i < count; ++i) gems[size_t(i)].noteRecord = &chart.levels[0].notes[size_t(i)];
    }
    TQSongData chart;
    std::vector<TQGem> gems;
};

// A chart of one level with a single note and a beat.
TEST_F(SongHighwayItemsTest, AttachedGemsBecomeItemsThatAreJudgedAndRecycled) {
    hwtest::KitWorld world;
    TQSongHighway highway(world, world.game);
    ASSERT_GT(Load(highway), 1);
    HitChart one(1);
    highway.SetChart(&one.chart);

    TQGem& gem = one.gems[0];
    ASSERT_TRUE(highway.AttachGem(gem, 0x7E57));
    TQBeatItem* item = highway.FindItem(gem);
    ASSERT_NE(item, nullptr);
    // Kept as a copy, since the item is gone after ReleaseGem while the world can still tell what
    // became of the entity.
    const tun::EntityID entity = item->GetEntityID();
    EXPECT_EQ(world.GetModelID(entity), 0x7E57u);
    TQChartBeat beat;
    beat.time = 4.0f;
    // Beat lines are items as well and share the count with gems: one gem and one beat make 2.
    ASSERT_TRUE(highway.SpawnBeatMarker(0xB21D5177, beat));
    EXPECT_EQ(highway.GetItemCount(), 2u);

    highway.UpdateItems(3.0f, 3.0f, 0.5f);
    EXPECT_TRUE(world.At(entity).shown);
    // The note's time, 5.0, has passed by a second, but a gem that has not been judged must not be
    // recycled.
    EXPECT_FALSE(highway.IsGemRecyclable(gem, 6.0f));
    highway.OnGemJudged(gem, true);
    EXPECT_TRUE(item->judged);
    // The three seconds run from the note's time and not from the moment of judging: the hit came
    // after the update at 3.0, yet the gem is kept until 5.0 + 3.0 = 8.0.
    EXPECT_FALSE(highway.IsGemRecyclable(gem, 7.9f));  // its hit look plays 3 s
    EXPECT_TRUE(highway.IsGemRecyclable(gem, 8.1f));
    // Releasing removes the item and despawns its entity at once, without waiting for the next
    // update.
    highway.ReleaseGem(gem);
    EXPECT_EQ(highway.FindItem(gem), nullptr);
    EXPECT_TRUE(world.At(entity).despawned);
    // No one releases a beat line. UpdateItems drops it by itself, so at 4.6 the beat of 4.0 is
    // gone and the count reaches 0.
    highway.UpdateItems(4.6f, 4.6f, 0.5f);  // the beat line has passed
    EXPECT_EQ(highway.GetItemCount(), 0u);
}

// Read from the highway's own table, so the tests follow if another model is entered there.
constexpr uint32_t kPlainLook = kTQResultLookModels[kTQLookNormal][1];

TEST_F(SongHighwayItemsTest, AHitSpawnsTheItemsLookAndASecondHitReplaysIt) {
    hwtest::KitWorld world;
    // The world needs the look models before the first hit, because the look is spawned when the
    // gem is judged.
    hwtest::GiveResultLooks(world);
    TQSongHighway highway(world, world.game);
    ASSERT_GT(Load(highway), 1);
    HitChart notes(1);
    highway.SetChart(&notes.chart);
    TQGem& gem = notes.gems[0];
    ASSERT_TRUE(highway.AttachGem(gem, 0x7E57));
    highway.UpdateItems(4.0f, 4.0f, 0.5f);
    // Neither attaching the gem nor updating it spawns a look; only the hit does.
    EXPECT_EQ(std::count(world.spawned.begin(), world.spawned.end(), kPlainLook), 0);

    highway.OnGemJudged(gem, true);
    const TQBeatItem* item = highway.FindItem(gem);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->looks.GetLooks().size(), 1u);
    const tun::EntityID look = item->looks.GetLooks()[0].entity;
    highway.UpdateItems(5.0f, 5.0f, 0.5f);  // placed at its string and fret
    EXPECT_TRUE(world.At(look).shown);
    // A further update after the one that places the look; the start count is read only when both
    // have run.
    highway.UpdateItems(5.02f, 5.02f, 0.5f);
    hwtest::FakeSequence* hit = world.At(look).actor->Named("Look_Hit");
    EXPECT_EQ(hit->starts, 1);

    // The second hit finds the look already there and restarts its sequence. Starts go from 1 to
    // 2, while the number of spawned looks stays at 1.
    highway.OnGemJudged(gem, true);
    highway.UpdateItems(5.04f, 5.04f, 0.5f);
    EXPECT_EQ(hit->starts, 2);
    EXPECT_EQ(std::count(world.spawned.begin(), world.spawned.end(), kPlainLook), 1);
    EXPECT_EQ(highway.GetResultLookCount(kPlainLook), 1u);
    // The look keeps the gem 3 s past its time, then goes back with it.
    EXPECT_FALSE(highway.IsGemRecyclable(gem, 7.9f));
    EXPECT_TRUE(highway.IsGemRecyclable(gem, 8.1f));
    highway.ReleaseGem(gem);
    EXPECT_TRUE(world.At(look).despawned);
    // The count per model has to fall with the release, or looks that are gone would keep using up
    // the limit on live ones.
    EXPECT_EQ(highway.GetResultLookCount(kPlainLook), 0u);
}

// A sustained note and a chord on strings 1 and 2 at frets 3 and 5.
TEST_F(SongHighwayItemsTest, TheNextNoteMarkerSpawnsAStringEffectOnceACellAndHoldsReachIt) {
    hwtest::KitWorld world;
    TQSongHighway highway(world, world.game);
    ASSERT_GT(Load(highway), 1);
    HitChart notes(2);
    // The chart is edited before SetChart and before the gems are attached, so the items are built
    // from the finished notes.
    TQChartNote& sustained = notes.chart.levels[0].notes[0];
    sustained.sustain = 1.0f;
    TQChordTemplate chord;
    chord.frets[1] = 3;
    chord.frets[2] = 5;
    notes.chart.chordTemplates.push_back(chord);
    // The note refers to its chord by index, and 0 is the template just added. The gem needs its
    // own isChord flag as well.
    notes.chart.levels[0].notes[1].chordTemplate = 0;
    highway.SetChart(&notes.chart);
    TQGem& note = notes.gems[0];
    TQGem& chordGem = notes.gems[1];
    chordGem.isChord = true;
    ASSERT_TRUE(highway.AttachGem(note, 0x7E57));
    ASSERT_TRUE(highway.AttachGem(chordGem, 0x273C0DA6));
    ASSERT_NE(highway.FindItem(chordGem), nullptr);
    ITQHighwayPort& port = highway;
    std::vector<std::pair<int32_t, int32_t>> shape;
    port.GetGemShape(chordGem, shape);
    EXPECT_EQ(shape, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 5}}));
    // For a single note the call leaves the output vector untouched, so the two pairs of the chord
    // are still in it. A caller that reuses a vector must not take its contents for this gem's
    // shape.
    port.GetGemShape(note, shape);
    EXPECT_EQ(shape.size(), 2u) << "a single note has no shape";

    // The marker is asked for again on every frame. The second round must find the effect of each
    // string and fret already there: one for the note, two for the chord, not twice as many.
    for (int frame = 0; frame < 2; ++frame) {
        port.ShowNextNote(note, 1, 4);
        for (const auto& [string, fret] : shape) port.ShowNextNote(chordGem, string, fret);
    }
    const auto& effects = highway.FindItem(note)->looks.GetStringEffects();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(std::make_pair(effects[0].string, effects[0].fret), std::make_pair(1, 4));
    EXPECT_EQ(world.GetModelID(effects[0].entity), TQStringEffectModel(1, false, false, true));
    const auto& chordEffects = highway.FindItem(chordGem)->looks.GetStringEffects();
    ASSERT_EQ(chordEffects.size(), 2u);
    EXPECT_EQ(std::make_pair(chordEffects[1].string, chordEffects[1].fret), std::make_pair(2, 5));

    // Copied before the release below, because effects refers to a list inside the item that
    // ReleaseGem removes.
    const tun::EntityID effect = effects[0].entity;
    // One call has to reach two places: the item's own presentation and the property on the entity
    // of its string effect.
    port.SetGemHeld(note, true);
    EXPECT_TRUE(highway.FindItem(note)->presentation.held);
    EXPECT_TRUE(world.At(effect).bools[TQBeatItem::kHeldProperty]);
    port.SetGemHeld(note, false);
    EXPECT_FALSE(highway.FindItem(note)->presentation.held);
    EXPECT_FALSE(world.At(effect).bools[TQBeatItem::kHeldProperty]) << "the release reaches the effect";
    highway.ReleaseGem(note);
    EXPECT_TRUE(world.At(effect).despawned);
}

// The song's frozen state reaches the looks: a held note's string effect
// keeps pulsing while the song waits, and only while the note is held.
TEST_F(SongHighwayItemsTest, AHeldNotesStringEffectStandsWhileTheSongIsFrozen) {
    hwtest::KitWorld world;
    TQSongHighway highway(world, world.game);
    ASSERT_GT(Load(highway), 1);
    HitChart notes(1);
    notes.chart.levels[0].notes[0].sustain = 1.0f;
    highway.SetChart(&notes.chart);
    TQGem& note = notes.gems[0];
    ASSERT_TRUE(highway.AttachGem(note, 0x7E57));
    ITQHighwayPort& port = highway;
    for (int frame = 0; frame < 2; ++frame) port.ShowNextNote(note, 1, 4);
    const auto& effects = highway.FindItem(note)->looks.GetStringEffects();
    ASSERT_EQ(effects.size(), 1u);

    struct Row {
        bool frozen, held, standing;
    };
    // Both conditions are needed: frozen and held gives true, while either one alone gives false.
    for (const Row row : {Row{true, true, true}, Row{false, true, false}, Row{true, false, false}}) {
        port.SetGemHeld(note, row.held);
        port.SetFrozen(row.frozen);
        // The song time is the same 5.2 in each round, inside the sustain from 5.0 to 6.0, so the
        // two flags alone account for the difference. The effect takes them over during this
        // update.
        port.UpdateItems(5.2f, 5.2f, 0.5f);
        EXPECT_EQ(effects[0].frozenHeld, row.standing) << "frozen " << row.frozen << " held " << row.held;
    }
}

// The song game's verdict flashes reach the highway's fret set.
TEST_F(SongHighwayItemsTest, VerdictFlashesThroughThePortReachTheFretSet) {
    hwtest::KitWorld world;
    TQSongHighway highway(world, world.game);
    ASSERT_GT(Load(highway), 1);
    ITQHighwayPort& port = highway;
    const TQStringSet& frets = highway.GetVisuals()->GetFrets();
    // A flash on one fret lights the two bars beside it: fret 5 gives markers 4 and 5, fret 9
    // gives 8 and 9.
    port.OnFretEvent(TQStringSet::kSuccess, 5, 2, 0.0f);
    port.OnFretEvent(TQStringSet::kFail, 9, 3, 0.0f);
    // A span lights only its outer bars: frets 12 to 15 give 12 - 1 = 11 and 15.
    port.SuccessSpan(12, 15);
    port.OnFretEvent(TQStringSet::kStringError, 7, 2, 1.0f);
    ASSERT_EQ(frets.GetStringError(7, 2).requested, TQEffectSlot::kOn);
    port.AllEffectsOff();
    using Marker = TQFretMarker;
    // Marker 6 is the low bar of fret 7, where only a string error was sent; such an error belongs
    // to the string and must not flash the bars. The one-shot requests can still be read after
    // AllEffectsOff.
    const std::vector<std::pair<int, int32_t>> expected = {
        {4, Marker::kSuccess}, {5, Marker::kSuccess}, {8, Marker::kFail}, {9, Marker::kFail},
        {11, Marker::kSuccess}, {15, Marker::kSuccess}, {6, Marker::kNoOneShot}};
    for (const auto& [position, oneShot] : expected)
        EXPECT_EQ(frets.GetMarker(position).oneShotRequested, oneShot) << "marker " << position;
    EXPECT_EQ(frets.GetStringError(7, 2).requested, TQEffectSlot::kOff) << "all marks go off";
}

// Six looks of a model live at once: a seventh hit gives back the looks of
// the oldest, whose gem may then go.
TEST_F(SongHighwayItemsTest, ASeventhLookOfAModelRetiresTheOldest) {
    hwtest::KitWorld world;
    hwtest::GiveResultLooks(world);
    TQSongHighway highway(world, world.game);
    ASSERT_GT(Load(highway), 1);
    HitChart notes(7);
    highway.SetChart(&notes.chart);
    for (TQGem& gem : notes.gems) ASSERT_TRUE(highway.AttachGem(gem, 0x7E57));
    std::vector<tun::EntityID> looks;
    for (size_t i = 0; i < notes.gems.size(); ++i) {
        // Each gem is hit at its own time, 5.0 to 11.0, so the first gem's look is clearly the
        // oldest when the seventh is asked for.
        highway.UpdateItems(5.0f + float(i), 5.0f + float(i), 0.5f);
        highway.OnGemJudged(notes.gems[i], true);
        // The id is noted right after the hit, because the seventh hit empties the first gem's
        // list.
        looks.push_back(highway.FindItem(notes.gems[i])->looks.GetLooks()[0].entity);
    }
    EXPECT_EQ(highway.GetResultLookCount(kPlainLook), 6u);
    EXPECT_TRUE(highway.FindItem(notes.gems[0])->looks.GetLooks().empty());
    EXPECT_TRUE(world.At(looks[0]).despawned);
    EXPECT_FALSE(world.At(looks[1]).despawned);
    // Without a look nothing holds the first gem, so it may go at 5.5 rather than at 8.0. The
    // second, due at 6.0, still has its look and is kept at 6.5.
    EXPECT_TRUE(highway.IsGemRecyclable(notes.gems[0], 5.5f));
    EXPECT_FALSE(highway.IsGemRecyclable(notes.gems[1], 6.5f));
}

// An entity whose beat component carries an item is built through that item,
// which forgets the highway once it is given back.
TEST_F(SongHighwayItemsTest, AGemEntitysOwnItemIsTheOneBuilt) {
    // Spawning the one chosen model records its entity as the owner, and from then on GetBeatItem
    // returns this world's item for it. Other entities get null, so the highway has to supply
    // their items itself.
    struct ComponentWorld : hwtest::KitWorld {
        TQBeatItem* GetBeatItem(tun::EntityID entity) override { return entity == owner ? &item : nullptr; }
        tun::EntityID SpawnFromPool(uint32_t model) override {
            const tun::EntityID id = KitWorld::SpawnFromPool(model);
            if (model == 0x7E58) owner = id;
            return id;
        }
        TQBeatItem item;
        tun::EntityID owner = tun::kInvalidEntityID;
    } world;
    {
        TQSongHighway highway(world, world.game);
        ASSERT_GT(Load(highway), 1);
        HitChart one(1);
        highway.SetChart(&one.chart);
        TQGem& gem = one.gems[0];
        ASSERT_TRUE(highway.AttachGem(gem, 0x7E58));
        // The same address, not an equal item: the highway fills in the entity's item where it
        // stands.
        EXPECT_EQ(highway.FindItem(gem), &world.item);
        EXPECT_TRUE(world.item.isNote);
        EXPECT_EQ(world.item.Game(), &highway.GetItemGame());
    }
    // The inner block has destroyed the highway without a ReleaseGem, so its teardown must detach
    // the item too; the world's item outlives it and would otherwise keep a pointer to a dead
    // game.
    EXPECT_EQ(world.item.Game(), nullptr);
    EXPECT_EQ(world.item.GetEntityID(), tun::kInvalidEntityID);
}

// The anchors' zones and a game mode's span both end up as span shapes:
// asked again the zone's shape is rebuilt on its own entity, and with its
// owner's release every piece goes.
TEST_F(SongHighwayItemsTest, ZoneAndModeSpansBuildTheirShapesAndGoWithTheirOwner) {
    hwtest::KitWorld world;
    TQSongHighway highway(world, world.game);
    EXPECT_FALSE(highway.BuildSpan(highway.SpawnItemEntity(kTQSpanItemModel), 5, 1.0f, 3.0f))
        << "no lanes before the highway is built";
    ASSERT_GT(Load(highway), 1);
    // Counts are compared with this starting value, so the test does not rely on a freshly built
    // highway having no items.
    const size_t before = highway.GetItemCount();
    const tun::EntityID zone = highway.SpawnItemEntity(kTQSpanItemModel);
    ASSERT_NE(zone, tun::kInvalidEntityID);
    ASSERT_TRUE(highway.BuildSpan(zone, 5, 1.0f, 3.0f));
    TQBeatItem* item = highway.FindSpan(zone);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isSpan);
    EXPECT_EQ(item->fret, 5);
    // Building again on the same entity changes the existing item: the address stays, and only the
    // window's end moves from 3.0 to 5.0.
    ASSERT_TRUE(highway.BuildSpan(zone, 5, 1.0f, 5.0f));
    EXPECT_EQ(highway.FindSpan(zone), item);
    EXPECT_FLOAT_EQ(item->timing.windowEnd, 5.0f);
    std::vector<tun::EntityID> pieces;
    for (const TQGemPart& part : item->parts) pieces.push_back(part.entity);
    ASSERT_FALSE(pieces.empty());
    EXPECT_FALSE(highway.BuildSpan(zone, 5, 5.0f, 5.0f)) << "an end not after its start";

    highway.UpdateItems(2.0f, 2.0f, 0.5f);
    EXPECT_EQ(highway.GetItemCount(), before + 1) << "a zone's span does not recycle on its own";
    // 9.0 is well past the span's end at 5.0, where a beat line would have been dropped. A zone
    // lasts until its owner releases it.
    highway.UpdateItems(9.0f, 9.0f, 0.5f);
    EXPECT_NE(highway.FindSpan(zone), nullptr);
    highway.ReleaseSpan(zone);
    EXPECT_EQ(highway.FindSpan(zone), nullptr);
    EXPECT_TRUE(world.At(zone).despawned);
    EXPECT_EQ(highway.GetItemCount(), before);

    // The mode's span is a gem the judge takes over the span's times.
    TQGem gem;
    ASSERT_TRUE(highway.AttachMarkerGem(gem, kTQSpanItemModel, 7, nullptr, 1.5f, 2.5f));
    TQBeatItem* marker = highway.FindItem(gem);
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->isSpan);
    EXPECT_TRUE(gem.isOtherGem);
    // The gem takes its judging window from the item's timing, so what is drawn and what is judged
    // cover the same stretch of time.
    EXPECT_FLOAT_EQ(gem.windowOpenTime, marker->timing.windowStart);
    EXPECT_FLOAT_EQ(gem.windowCloseTime, marker->timing.windowEnd);
    // Taken just before judging, so that one spawned entity more would show up as a verdict look.
    const size_t spawned = world.spawned.size();
    highway.OnGemJudged(gem, true);
    EXPECT_TRUE(marker->judged);
    EXPECT_EQ(world.spawned.size(), spawned) << "a span shows no verdict";
    // Being judged is not enough: at 2.0 the span from 1.5 to 2.5 is still running, so the gem
    // stays. By 4.0 it may go.
    EXPECT_FALSE(highway.IsGemRecyclable(gem, 2.0f));
    EXPECT_TRUE(highway.IsGemRecyclable(gem, 4.0f));
    TQGem bad;
    // An end before its start is refused, and no item is left behind for the gem.
    EXPECT_FALSE(highway.AttachMarkerGem(bad, kTQSpanItemModel, 7, nullptr, 2.5f, 1.5f));
    EXPECT_EQ(highway.FindItem(bad), nullptr);
}

}  // namespace
