// Highway items on a highway built from the kit's scenes: depth and
// visibility, windows, recycling, animation requests, parts and their
// rebuild, note gems, chord gems and spans.
#include <cmath>
#include <cstring>
#include <limits>

#include "game/play/NoteClassification.h"
#include "game/play/NoteSpawner.h"
#include "game/play/SongData.h"
#include "game/presentation/highway/BeatItem.h"
#include "game/presentation/highway/GemModels.h"
#include "game/presentation/highway/PresentationHelpers.h"
#include "game/presentation/highway/SongHighway.h"
#include "game/presentation/highway/StringSet.h"
#include "game/presentation/tests/KitWorld.h"

namespace {

constexpr uint32_t kGemModel = 0x7E57;

// Straight-line length between two points. On a level lane it equals the depth between them; on a
// rising lane it is longer, a difference that the test of slanted lanes depends on.
float Distance(const tov::Point3& a, const tov::Point3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

// Gives the item tests a loaded highway and a TQBeatGame filled in by hand. The game holds plain
// pointers to the world, the lanes, the frets, the layout and the chart, so a test can change one
// of them and see how an item reacts.
class BeatItemTest : public hwtest::HighwayTest {
protected:
    void SetUp() override {
        hwtest::HighwayTest::SetUp();
        world = std::make_unique<hwtest::KitWorld>();
        highway = std::make_unique<TQSongHighway>(*world, world->game);
        highway->Init();
        highway->Start();
        // Loading advances one step a call. The bound of 200 keeps a load that never finishes from
        // hanging the test, and the check for lane state 2 then stops the setup.
        for (int i = 0; i < 200 && highway->StepLoading(); ++i) {
        }
        ASSERT_EQ(highway->GetLanes().state, 2u);
        game.world = world.get();
        game.lanes = &highway->GetLanes();
        game.strings = &highway->GetVisuals()->GetFrets();
        game.layout = &highway->GetVisuals()->GetLayout();
        game.chart = &chart;
        // Half a second a beat, the four single and chord window edges and the open low string's
        // extra 0.05 s are round, distinct values. A wrong pick among them shows in a test's
        // expected time.
        game.averageBeat = 0.5f;
        game.windows.singleEarly = -0.1f;
        game.windows.singleLate = 0.2f;
        game.windows.chordEarly = -0.3f;
        game.windows.chordLate = 0.4f;
        game.windows.openLowStringLate = 0.05f;
        chart.levels.resize(1);
        // Iteration 0 plays at level 0, which is the one level the chart has. Notes made by Note
        // belong to that iteration, so their anchors and hand shapes are looked up there.
        game.iterationLevels = {0, 0, 0, 0};
    }
    void TearDown() override {
        // Items refer to entities of the world and to the lanes through the game, so they go
        // first. The highway was built on the world and is destroyed before it.
        items.clear();
        highway.reset();
        world.reset();
        hwtest::HighwayTest::TearDown();
    }
    // An item on an entity of the gem model with an actor.
    TQBeatItem& NewItem() {
        const tun::EntityID entity = world->SpawnFromPool(kGemModel);
        auto& actor = world->GiveActor(entity, hwtest::MakeNode("Gem"));
        actor.Add("NoteBase");
        actor.Add("color_red");
        items.push_back(std::make_unique<TQBeatItem>());
        items.back()->SetEntity(entity);
        return *items.back();
    }
    // Every spawn of the model gets an actor with the named nodes and looks.
    void GiveModel(uint32_t model, std::vector<std::pair<const char*, tov::Point3>> nodes = {}) {
        // The lambda is kept in the world and runs for later spawns of the model, after this call
        // has returned, so it captures the nodes by value.
        world->prototypes[model] = [nodes](hwtest::TestWorld& w, tun::EntityID id) {
            KyPointer<KyNode> root = hwtest::MakeNode("Root");
            for (const auto& [name, at] : nodes) root->AttachChild(hwtest::MakeNode(name, at));
            // The update carries the children's local positions into their world transforms, so
            // code that reads a bone's world position finds it in the right place from the start.
            root->Update(0.0f, false);
            auto& actor = w.GiveActor(id, root);
            for (const char* look :
                 {"NoteBase", "color_red", "color_red_off", "color_yellow", "color_yellow_off"})
                actor.Add(look);
            w.At(id).bools[0xA0B6B179] = true;
        };
    }
    // Counts entities in the world that were not despawned, whoever holds them. Compared with
    // PartsOf, which counts what an item still lists, it reveals a part that was dropped without
    // being despawned.
    size_t Live(uint32_t model) const {
        size_t count = 0;
        for (const auto& [id, entity] : world->entities)
            count += entity.model == model && !entity.despawned;
        return count;
    }
    size_t PartsOf(const TQBeatItem& item, uint32_t model) const {
        size_t count = 0;
        for (const TQGemPart& part : item.parts) count += world->GetModelID(part.entity) == model;
        return count;
    }
    TQChartNote Note(float time, int32_t string, int32_t fret) const {
        TQChartNote note;
        note.time = time;
        note.string = string;
        note.fret = fret;
        note.iteration = 0;
        return note;
    }

    std::unique_ptr<hwtest::KitWorld> world;
    std::unique_ptr<TQSongHighway> highway;
    TQSongData chart;
    TQBeatGame game;
    std::vector<std::unique_ptr<TQBeatItem>> items;
};

//===--- items ------------------------------------------------------------===//

TEST_F(BeatItemTest, ABeatLineMovesAtItsDepthHidesBeyondTheSpanAndRecyclesHalfASecondLate) {
    TQBeatItem& line = NewItem();
    line.SetupTimeLine(game, 10.0f);
    const float span = game.highwaySpan;
    struct Row {
        float display;
        bool shown;
    };
    // A line exactly one highway span away is still hidden. At 8.0 it is 2 s away, which on the
    // span of 4 s is a depth fraction of 0.5, and at 10.0 the fraction is 0, the near row.
    for (const Row& row : {Row{10.0f - span, false}, Row{8.0f, true}, Row{10.0f, true}}) {
        SCOPED_TRACE(row.display);
        line.Update(row.display, row.display);
        EXPECT_EQ(world->At(line.GetEntityID()).shown, row.shown);
        if (!row.shown) continue;
        const tov::Point3 expected = game.lanes->GetDepthPoint(1, (10.0f - row.display) / span);
        const tov::Point3 at = world->At(line.GetEntityID()).points.at(0xFD95CA52);
        EXPECT_NEAR(at.x, expected.x, 1e-3f);
        EXPECT_NEAR(at.z, expected.z, 1e-3f);
    }
    EXPECT_FALSE(line.judged);
    EXPECT_FLOAT_EQ(line.timing.expiry, 10.0f + 0.2f + 0.5f);
    // A time line does not wait for a judgement. It may be recycled once more than 0.5 s has
    // passed since its time, so 10.5 is too early and 10.51 is enough, although its expiry is set
    // to 10.7.
    EXPECT_FALSE(line.IsRecyclable(10.5f));
    EXPECT_TRUE(line.IsRecyclable(10.51f));
}

TEST_F(BeatItemTest, ANoteSitsAtTheStringsOnceItsTimeHasComeAndWaitsForItsJudgeAndWindow) {
    TQBeatItem& item = NewItem();
    const TQChartNote note = Note(5.0f, 2, 7);
    ASSERT_TRUE(item.BuildNote(game, note));
    item.Update(5.0f, 5.0f);
    // The kit's highway runs its depth along z: the gem takes the depth of
    // the near row and the string locator's place across it.
    const tov::Point3 at = world->At(item.GetEntityID()).points.at(0xFD95CA52);
    tov::Point3 locator;
    // The string is passed one higher than the note holds it, so the note's string 2 is asked for
    // as 3. The fret goes first, as it does for GetLanePoint.
    ASSERT_TRUE(game.strings->GetStringFretPosition(7, 3, 1, locator));
    EXPECT_NEAR(at.x, game.lanes->GetLanePoint(7, 3).x, 0.01f);
    EXPECT_NEAR(at.y, locator.y, 0.01f);
    EXPECT_NEAR(at.z, locator.z, 1e-4f);
    item.Update(3.0f, 3.0f);
    // Two seconds before its time on a span of 4 s the gem is at depth fraction 0.5, and the lanes
    // place it there instead of the string locator.
    EXPECT_NEAR(world->At(item.GetEntityID()).points.at(0xFD95CA52).x,
                game.lanes->GetDepthPoint(7, 0.5f).x, 0.01f);
    // The window is the note's time plus the single-note edges: 5.0 - 0.1 = 4.9 and 5.0 + 0.2 =
    // 5.2.
    EXPECT_FLOAT_EQ(item.timing.windowStart, 4.9f);
    EXPECT_FLOAT_EQ(item.timing.windowEnd, 5.2f);
    // Two conditions must both hold before recycling. At 9.0 the window is long over but nothing
    // has judged the note; after the hit it is judged, but at 5.1 the window has until 5.2 to run.
    EXPECT_FALSE(item.IsRecyclable(9.0f));  // not judged
    item.OnHit();
    EXPECT_FALSE(item.IsRecyclable(5.1f));  // window still open
    EXPECT_TRUE(item.IsRecyclable(5.21f));
}

TEST_F(BeatItemTest, WindowsTakeTheChordPairAndTheOpenLowStringAllowance) {
    struct Row {
        int32_t string, fret, chord;
        float early, late;
    };
    // An open note on string 0 gets 0.2 + 0.05 = 0.25 s of lateness. A fret or another string
    // loses the extra 0.05, and a chord number replaces both edges with the chord pair, with
    // nothing added even for open string 0.
    for (const Row& row : {Row{0, 0, -1, -0.1f, 0.25f}, Row{0, 3, -1, -0.1f, 0.2f},
                           Row{1, 0, -1, -0.1f, 0.2f}, Row{0, 0, 4, -0.3f, 0.4f}}) {
        SCOPED_TRACE(testing::Message() << row.string << "/" << row.fret << "/" << row.chord);
        TQBeatItem& item = NewItem();
        item.SetupNote(game, {2.0f, row.string, row.fret, row.chord, false});
        EXPECT_FLOAT_EQ(item.timing.early, row.early);
        EXPECT_FLOAT_EQ(item.timing.late, row.late);
        EXPECT_FLOAT_EQ(item.timing.judgeEnd, 2.0f + row.late);
    }
    // A minigame note gets the allowance on the low string only when fretted.
    TQBeatItem& minigame = NewItem();
    const TQChartNote fretted = Note(2.0f, 0, 3);
    // The same low string and fret 3 that gave 0.2 in the table gives 0.25 here, so the minigame
    // setup must not share the fret condition of SetupNote.
    minigame.SetupMinigameNote(game, 2.0f, 0.0f, game.Layout(), &fretted);
    EXPECT_FLOAT_EQ(minigame.timing.late, 0.25f);
}

TEST_F(BeatItemTest, LooksAndPartsHoldTheItemBackFromRecycling) {
    hwtest::GiveResultLooks(*world);
    game.lookHost = &highway->GetLookHost();
    TQBeatItem& item = NewItem();
    const TQChartNote note = Note(1.0f, 0, 5);
    ASSERT_TRUE(item.BuildNote(game, note));
    item.OnMiss();  // its look stays 3.0 s
    ASSERT_EQ(item.looks.GetLooks().size(), 1u);
    // The judged note's own window closed at 1.2, so the look alone holds it: 3.0 s from the
    // note's time of 1.0 ends at 4.0. A forced recycle overrides that wait.
    EXPECT_FALSE(item.IsRecyclable(3.9f));
    EXPECT_TRUE(item.IsRecyclable(4.01f));
    item.presentation.forceRecycle = true;
    EXPECT_TRUE(item.IsRecyclable(1.0f));
    items.clear();
}

TEST_F(BeatItemTest, AnAnimationRequestedTwicePlaysForOneUpdateOnly) {
    TQBeatItem& item = NewItem();
    item.SetupTimeLine(game, 10.0f);
    // Two requests before one update count as one. The sequence is active after the update at 8.0
    // and stopped by the next one, and the start count of 1 proves that the second request did not
    // restart it later.
    item.RequestAnimationA("NoteBase");
    item.RequestAnimationA("NoteBase");
    hwtest::FakeSequence* base = world->At(item.GetEntityID()).actor->Named("NoteBase");
    item.Update(8.0f, 8.0f);
    EXPECT_TRUE(base->active);
    item.Update(8.1f, 8.1f);
    EXPECT_FALSE(base->active);
    item.Update(8.2f, 8.2f);
    EXPECT_EQ(base->starts, 1);
}

TEST_F(BeatItemTest, BadTimesAndSpansBuildNothing) {
    TQBeatItem& item = NewItem();
    // NaN compares false with everything, so a plain range test could let it through. The build
    // has to refuse it outright, as it does the infinite sustain.
    TQChartNote note = Note(std::numeric_limits<float>::quiet_NaN(), 1, 3);
    EXPECT_FALSE(item.BuildNote(game, note));
    note = Note(1.0f, 1, 3);
    note.sustain = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(item.BuildNote(game, note));
    EXPECT_FALSE(item.BuildSpan(game, 3, 5.0f, 5.0f));
    // The highway's span divides a time difference to give a depth fraction, so a span of zero has
    // no usable result. The interval before it fails for another reason: it starts and ends at
    // 5.0.
    game.highwaySpan = 0.0f;
    EXPECT_FALSE(item.BuildSpan(game, 3, 5.0f, 9.0f));
    EXPECT_TRUE(item.parts.empty());
    EXPECT_NE(item.GetWarnings() & TQBeatItem::kWarnBadInput, 0u);
}

//===--- parts ------------------------------------------------------------===//

TEST_F(BeatItemTest, APartWithALengthStaysUntilItsEndAndOneWithoutGoesAtItsTime) {
    TQBeatItem& item = NewItem();
    item.SetupTimeLine(game, 3.0f);
    GiveModel(0x5101);
    TQGemPart& kept = item.GetOrCreatePart(0x5101, true);
    kept.time = 3.0f;
    kept.length = 1.0f;
    kept.fret = 5;
    // The entity's id is copied out before the next part is created. A reference into the item's
    // list of parts need not stay valid when the list grows.
    const tun::EntityID long_ = kept.entity;
    TQGemPart& brief = item.GetOrCreatePart(0x5101, true);
    brief.time = 3.0f;
    brief.fret = 5;
    const tun::EntityID short_ = brief.entity;
    // Both parts have time 3.0. At 3.5 the one without a length is half a second past its end,
    // while the other lasts until 3.0 + 1.0 = 4.0 and is hidden by 4.01.
    item.UpdateParts(3.5f);
    EXPECT_TRUE(world->At(long_).shown);
    EXPECT_FALSE(world->At(short_).shown);
    item.UpdateParts(4.01f);
    EXPECT_FALSE(world->At(long_).shown);
}

TEST_F(BeatItemTest, APartWaitsForItsModelTaskBeforeItIsPlaced) {
    TQBeatItem& item = NewItem();
    const TQChartNote note = Note(4.0f, 1, 5);
    // SetupNote is used without BuildNote so that the item has no parts of its own. The slap part
    // is then parts[0], and the requests belong to it alone.
    item.SetupNote(game, {4.0f, 1, 5, -1, false});
    ASSERT_TRUE(item.AddSlapPart(1, note, 5, nullptr, true, false));
    const uint32_t model = TQGemModelId(kGemNoteSlap, 1);
    // Clearing the list first makes it count requests from the updates below. Two updates while
    // the model is still loading must leave a single request and no entity.
    world->requested.clear();
    item.UpdateParts(1.0f);
    item.UpdateParts(1.0f);
    EXPECT_EQ(world->requested, std::vector<std::string>{"TQBodyPartNoteSlap_A"});
    EXPECT_EQ(item.parts[0].entity, tun::kInvalidEntityID);
    EXPECT_TRUE(world->fadePrepared.empty());
    world->loadedModels.insert("TQBodyPartNoteSlap_A");
    // Marking the model as loaded does not spawn anything by itself; a later update notices it.
    // Three updates leave room for the load, the spawn and the placing to fall on different ones.
    for (int i = 0; i < 3; ++i) item.UpdateParts(1.0f);
    ASSERT_NE(item.parts[0].entity, tun::kInvalidEntityID);
    // The part's meshes take the frame's fade mask once, as it is spawned.
    EXPECT_EQ(world->fadePrepared, std::vector<tun::EntityID>{item.parts[0].entity});
    EXPECT_EQ(world->GetModelID(item.parts[0].entity), model);
    EXPECT_TRUE(item.parts[0].tiltOn);
    EXPECT_TRUE(world->At(item.parts[0].entity).shown);
    // A panel pluck asks for its own panel model by name.
    TQBeatItem& other = NewItem();
    other.SetupNote(game, {4.0f, 5, 5, -1, false});
    ASSERT_TRUE(other.AddPluckPart(5, note, 5, nullptr, false, true));
    for (int i = 0; i < 2; ++i) other.UpdateParts(1.0f);
    EXPECT_EQ(world->requested.back(), "TQBodyPartPanelPluck_E7");
}

TEST_F(BeatItemTest, AClampedNameStaysAtTheStringsWhileItsTimeSpanPasses) {
    TQBeatItem& item = NewItem();
    item.SetupTimeLine(game, 10.0f);
    GiveModel(0x5102);
    for (bool clamp : {false, true}) {
        SCOPED_TRACE(clamp);
        TQGemPart& glyph = item.GetOrCreatePart(0x5102, true);
        glyph.time = 10.0f;
        glyph.length = 2.0f;
        glyph.fret = 5;
        glyph.placement = TQGemPart::kLaneOnly;
        glyph.clampOn = clamp;
        glyph.clampStart = 10.0f;
        glyph.clampEnd = 12.0f;
        const tun::EntityID entity = glyph.entity;
        item.UpdateParts(11.0f);  // a second past its time: beyond the near row
        // Without the clamp the part goes on moving past the near row: (10 - 11) / 4 gives the
        // depth fraction -0.25. With it, the time is inside the clamp's 10 to 12 and the part
        // stays at the strings' x.
        const float depth = world->At(entity).points.at(0xFD95CA52).x;
        tov::Point3 strings;
        ASSERT_TRUE(game.strings->GetStringFretPosition(5, 1, 1, strings));
        if (clamp)
            EXPECT_NEAR(depth, strings.x, 0.01f);
        else
            EXPECT_NEAR(depth, game.lanes->GetDepthPoint(5, -0.25f).x, 0.01f);
    }
}

TEST_F(BeatItemTest, ATailIsRiggedFromTheSpansNearAndFarPoints) {
    GiveModel(0x5103, {{"bone_root", {}}, {"bone_tail", {}}});
    const tun::EntityID tail = world->SpawnFromPool(0x5103);
    TQRigTail(game, {0.0f, 7.0f, 0.0f}, tail, {0.0f, 2.0f, 0.0f});
    KyNode* root = world->GetActorRoot(tail);
    // The root bone's z is the y of the last argument negated, -2. The tail bone's x is the
    // difference between the two y values, 2 - 7 = -5, so it is measured from the root bone and
    // not from the origin.
    EXPECT_EQ(root->GetObjectByName(KyFixedString("bone_root"))->GetTranslate(),
              (tov::Point3{0.0f, 0.0f, -2.0f}));
    EXPECT_EQ(root->GetObjectByName(KyFixedString("bone_tail"))->GetTranslate(),
              (tov::Point3{-5.0f, 0.0f, 0.0f}));
}

//===--- note gems --------------------------------------------------------===//

TEST_F(BeatItemTest, APlainNoteGetsItsLaneMarkerTiltAndNoteBase) {
    TQBeatItem& item = NewItem();
    const TQChartNote note = Note(4.0f, 0, 5);
    ASSERT_TRUE(item.BuildNote(game, note));
    ASSERT_EQ(item.laneMarkers.size(), 1u);
    // A fretted note without techniques needs no further parts, but it does get a marker on its
    // lane. The marker model is chosen by string, here 0.
    EXPECT_EQ(world->GetModelID(item.laneMarkers[0].entity), TQGemModelId(kGemLaneMarker, 0));
    EXPECT_TRUE(item.presentation.tiltOn);
    EXPECT_FLOAT_EQ(item.presentation.approachDuration, 2.0f);  // 4 beats of 0.5 s
    EXPECT_EQ(item.presentation.animationB, "NoteBase");
    EXPECT_TRUE(item.parts.empty());
}

TEST_F(BeatItemTest, AnOpenNoteTakesTheAnchorFretAndStretchesAcrossIt) {
    TQChartAnchor anchor;
    anchor.startTime = 0.0f;
    anchor.endTime = 100.0f;
    anchor.fret = 7;
    chart.levels[0].anchors.push_back(anchor);
    TQBeatItem& item = NewItem();
    const TQChartNote note = Note(4.0f, 1, 0);
    ASSERT_TRUE(item.BuildNote(game, note));
    // The note itself has fret 0, which has no lane to travel in, so it takes the fret of the
    // anchor that covers its time. A lane marker would point at a single fret and is left out.
    EXPECT_EQ(item.fret, 7);
    EXPECT_TRUE(item.laneMarkers.empty());
    tov::Point3 lower, upper;
    ASSERT_TRUE(game.strings->GetFretBarPosition(7, false, lower));
    // The stretch runs from the bar at the anchor's fret 7 to the bar at 10. The gem's z scale is
    // the distance between those bars, so the gem spans the hand's whole position.
    ASSERT_TRUE(game.strings->GetFretBarPosition(10, true, upper));
    const tov::Point3 scale = world->At(item.GetEntityID()).points.at(kTQStretchScaleProperty);
    EXPECT_NEAR(scale.z, std::fabs(upper.y - lower.y), 1e-4f);
}

TEST_F(BeatItemTest,
       ASustainLaysOutSegmentsAndAnEndAndASpanChangeRebuildsItOnceReusingEveryEntity) {
    GiveModel(TQGetNoteLookModelId(kNoteLookPlain, 0));
    GiveModel(kTQTailSegment, {{"bone_tail", {0.0f, 0.0f, 30.0f}}});
    GiveModel(kTQTailEnd, {{"bone_tail", {}}});
    TQBeatItem& item = NewItem();
    TQChartNote note = Note(4.0f, 0, 5);
    note.sustain = 2.0f;
    ASSERT_TRUE(item.BuildNote(game, note));
    const float tail = Distance(game.lanes->GetLanePoint(5, 3), game.lanes->GetDepthPoint(5, 0.5f));
    ASSERT_GT(tail, 80.0f);
    // The first 80 units behind the head have no segments, and the rest is filled with pieces 30
    // long, rounded up. A tail of 192 units, for example, leaves 112 and takes ceil(3.73) = 4
    // segments.
    const size_t segments = size_t(std::ceil((tail - 80.0f) / 30.0f));
    EXPECT_EQ(PartsOf(item, kTQTailSegment), segments);
    ASSERT_EQ(PartsOf(item, kTQTailEnd), 1u);
    const TQGemPart& end = item.parts.back();
    // The end's time is the share of the tail that the segments cover, turned back into seconds.
    // With 4 segments on a tail of 192 units that is 120 / 192 * 2 + 4 = 5.25.
    EXPECT_FLOAT_EQ(end.time, float(segments) * 30.0f / tail * 2.0f + 4.0f);
    KyNode* endRoot = world->GetActorRoot(end.entity);
    tov::Point3 rest;
    ASSERT_TRUE(TQGetBoneTailPosition(endRoot, rest));
    // The end piece stretches over what the segments do not cover. For a tail of 192 units with 4
    // segments its bone lies 192 - 120 = 72 away.
    EXPECT_NEAR(rest.z, tail - float(segments) * 30.0f, 1e-3f);

    const size_t spawns = world->spawned.size();
    item.UpdateParts(1.0f);
    EXPECT_EQ(world->spawned.size(), spawns);  // unchanged span: no rebuild
    // A longer span packs the same 2 s into less of the highway, 2 / 5 = 0.4 instead of 0.5. The
    // tail shrinks, so the rebuild can serve every piece from existing entities and must despawn
    // those left over.
    game.highwaySpan = 5.0f;
    item.UpdateParts(1.0f);
    item.UpdateParts(1.0f);
    EXPECT_EQ(world->spawned.size(), spawns);  // fewer segments: the surplus goes
    const float shorter =
        Distance(game.lanes->GetLanePoint(5, 3), game.lanes->GetDepthPoint(5, 0.4f));
    EXPECT_EQ(PartsOf(item, kTQTailSegment), size_t(std::ceil((shorter - 80.0f) / 30.0f)));
    // The world's live segments must equal the item's own, or the shrink would have left pieces on
    // the highway that no item moves or removes.
    EXPECT_EQ(Live(kTQTailSegment), PartsOf(item, kTQTailSegment));
}

TEST_F(BeatItemTest, ASustainShorterThanTheHeadsLeadHasOnlyItsEnd) {
    GiveModel(kTQTailEnd, {{"bone_tail", {}}});
    TQBeatItem& item = NewItem();
    TQChartNote note = Note(4.0f, 0, 5);
    // A sustain of 0.1 s covers 0.025 of the 4 s span, well inside the 80 units kept free behind
    // the head. The segment count must come out as zero and not negative, and the end piece is
    // still made.
    note.sustain = 0.1f;
    ASSERT_TRUE(item.BuildNote(game, note));
    EXPECT_EQ(PartsOf(item, kTQTailSegment), 0u);
    EXPECT_EQ(PartsOf(item, kTQTailEnd), 1u);
}

TEST_F(BeatItemTest, ASlideToFretZeroEndsAtFretOne) {
    GiveModel(TQGemModelId(kGemSlideBody, 1), {{"bone_1", {}}});
    TQBeatItem& item = NewItem();
    TQChartNote note = Note(4.0f, 1, 5);
    note.sustain = 1.0f;
    note.slideTarget = 0;
    ASSERT_TRUE(item.BuildNote(game, note));
    ASSERT_EQ(item.parts.size(), 3u);
    // Fret 0 has no column to slide to, so the target is raised to 1. The end piece arrives when
    // the sustain is over, 4.0 + 1.0 = 5.0, and the parts last that 1 s.
    EXPECT_EQ(item.parts[2].fret, 1);
    EXPECT_FLOAT_EQ(item.parts[2].time, 5.0f);
    EXPECT_DOUBLE_EQ(item.presentation.partsDuration, 1.0);
}

// A slide body that did not spawn has nothing to rig, but the slide still
// ends at its target with its end piece.
TEST_F(BeatItemTest, ASlideWhoseBodyDidNotSpawnStillGetsItsEnd) {
    // A refused spawn stands for a body with no entity and so no bones to move. The end piece must
    // not depend on it, since its fret and time come from the note.
    world->refuseSpawns.insert(TQGemModelId(kGemSlideBody, 1));
    TQBeatItem& item = NewItem();
    TQChartNote note = Note(4.0f, 1, 5);
    note.sustain = 1.0f;
    note.slideTarget = 8;
    ASSERT_TRUE(item.BuildNote(game, note));
    EXPECT_EQ(PartsOf(item, TQGemModelId(kGemSlideBody, 1)), 0u);
    ASSERT_EQ(PartsOf(item, TQGemModelId(kGemSlideEnd, 1)), 1u);
    for (const TQGemPart& part : item.parts) {
        if (world->GetModelID(part.entity) != TQGemModelId(kGemSlideEnd, 1)) continue;
        EXPECT_EQ(part.fret, 8);
        EXPECT_FLOAT_EQ(part.time, 5.0f);
    }
}

// An open note of an iteration that has no level asks no level's anchors:
// the level warning is raised and the game's default anchor fret is taken
// (fret 1 when that is not positive), by the note and by its stretch.
TEST_F(BeatItemTest, AnOpenNoteWithoutALevelTakesTheDefaultAnchorFret) {
    const struct { int32_t defaultFret, fret; } rows[] = {{9, 9}, {0, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.defaultFret);
        // Both sources of a level are switched off, the iteration's own and the default. With
        // either still valid the anchors would be searched and the fallback fret would not be
        // reached.
        game.iterationLevels = {-1, -1, -1, -1};
        game.defaultLevel = -1;
        game.defaultAnchorFret = row.defaultFret;
        TQBeatItem& item = NewItem();
        ASSERT_TRUE(item.BuildNote(game, Note(4.0f, 1, 0)));
        EXPECT_EQ(item.fret, row.fret);
        EXPECT_NE(item.GetWarnings() & TQBeatItem::kWarnLevel, 0u);
    }
}

TEST_F(BeatItemTest, BendPiecesFollowTheStringHalfAndTheInvertedLayout) {
    struct Row {
        int32_t string;
        bool inverted;
        uint32_t head, body;
    };
    // String 1 is in the low half and takes the low pieces, string 4 the high ones. Inversion
    // swaps the halves, so string 1 then needs the high pieces as well.
    for (const Row& row : {Row{1, false, kTQBendHeadLow, kTQBendBodyLow},
                           Row{4, false, kTQBendHeadHigh, kTQBendBodyHigh},
                           Row{1, true, kTQBendHeadHigh, kTQBendBodyHigh}}) {
        SCOPED_TRACE(row.string);
        TQNotewayLayout layout = game.Layout();
        layout.invertedStrings = row.inverted;
        layout.orientationFlag = 1;
        game.layout = &layout;
        TQBeatItem& item = NewItem();
        TQChartNote note = Note(4.0f, row.string, 5);
        note.bend = 1;
        note.sustain = 1.0f;
        ASSERT_TRUE(item.BuildNote(game, note));
        ASSERT_EQ(item.parts.size(), 2u);
        EXPECT_EQ(world->GetModelID(item.parts[0].entity), row.head);
        EXPECT_EQ(world->GetModelID(item.parts[1].entity), row.body);
        // The layout is local to this loop pass and the game holds just a pointer to it. It is
        // pointed back at the highway's own layout before the local one goes out of scope.
        game.layout = &highway->GetVisuals()->GetLayout();
    }
}

// Pieces laid along the highway are as long as their ends' depths differ.
// On a highway whose spawn row rises above its near row (each lane climbs 3
// for every 4 it recedes from the near row) a point half a span along is 240 units up its lane
// but only 192 deeper: a tail, a slide body and a bend body reach the
// depth, and the bodies' bones go as deep as that and across to their
// target's column.
TEST_F(BeatItemTest, TailsSlidesAndBendsReachTheLanesDepthNotItsSlantedLength) {
    TQNotewayLanes& lanes = highway->GetLanes();
    for (int entry = 0; entry < static_cast<int>(lanes.GetLane(TQNotewayLanes::kSpawn).size());
         ++entry) {
        const tov::Point3 at = lanes.GetNodePosition(TQNotewayLanes::kSpawn, entry);
        const tov::Point3 near = lanes.GetNodePosition(TQNotewayLanes::kEnd, entry);
        // Raising z by 0.75 of the distance in x makes a 3-4-5 triangle: for 4 units of depth a
        // lane is 5 long. The x of the spawn row is left alone, so depths stay as they were and
        // just the slanted length grows.
        KyPointer<KyNode> raised =
            hwtest::MakeNode("Raised", {at.x, at.y, at.z + 0.75f * (near.x - 0.82619333f - at.x)});
        raised->Update(0.0f, false);
        lanes.SetNode(TQNotewayLanes::kSpawn, entry, raised);
    }
    // Depth is measured along x from the near row towards the spawn row, where x gets smaller, so
    // the result is positive for a point that is still to come.
    const auto depthAt = [&](int32_t column, float fraction) {
        return lanes.GetLanePoint(column, TQNotewayLanes::kEnd).x -
               lanes.GetDepthPoint(column, fraction).x;
    };
    // Confirms that the lanes really slant, with depth at 0.8 of the length. On a level highway
    // both measures agree, and the checks below would pass whichever one the parts used.
    ASSERT_NEAR(depthAt(5, 0.5f),
                0.8f * Distance(lanes.GetLanePoint(5, 3), lanes.GetDepthPoint(5, 0.5f)), 1e-2f);

    GiveModel(kTQTailSegment, {{"bone_tail", {0.0f, 0.0f, 30.0f}}});
    GiveModel(kTQTailEnd, {{"bone_tail", {}}});
    GiveModel(TQGemModelId(kGemSlideBody, 1), {{"bone_1", {}}});
    GiveModel(kTQBendBodyLow, {{"bone_1", {}}});

    {
        SCOPED_TRACE("tail");
        TQBeatItem& item = NewItem();
        TQChartNote note = Note(4.0f, 0, 5);
        note.sustain = 2.0f;  // half the span of 4 s
        ASSERT_TRUE(item.BuildNote(game, note));
        const float tail = depthAt(5, 0.5f);
        // The two measures lead to different counts here: a depth of 192 gives ceil(112 / 30) = 4
        // segments, while the slanted 240 would give ceil(160 / 30) = 6.
        const size_t segments = size_t(std::ceil((tail - 80.0f) / 30.0f));
        EXPECT_EQ(PartsOf(item, kTQTailSegment), segments);
        ASSERT_EQ(PartsOf(item, kTQTailEnd), 1u);
        tov::Point3 rest;
        ASSERT_TRUE(TQGetBoneTailPosition(world->GetActorRoot(item.parts.back().entity), rest));
        EXPECT_NEAR(rest.z, tail - float(segments) * 30.0f, 1e-2f);
    }
    {
        SCOPED_TRACE("slide");
        TQBeatItem& item = NewItem();
        TQChartNote note = Note(4.0f, 1, 5);
        note.sustain = 1.0f;
        note.slideTarget = 8;
        ASSERT_TRUE(item.BuildNote(game, note));
        ASSERT_EQ(item.parts.size(), 3u);
        KyNode* root = world->GetActorRoot(item.parts[1].entity);
        tov::Point3 bone;
        ASSERT_TRUE(TQGetNodeWorldPosition(root, "bone_1", bone));
        const tov::Point3 r = root->GetWorldTransform().translate;
        // A sustain of 1 s on a span of 4 s is fraction 0.25. The bone is compared in world space,
        // so it lies that depth below the body's own x, and its y moves by the distance between
        // the columns of frets 5 and 8.
        EXPECT_NEAR(bone.x, r.x - depthAt(8, 0.25f), 1e-2f);
        EXPECT_NEAR(bone.y, r.y + lanes.GetLanePoint(8, 3).y - lanes.GetLanePoint(5, 3).y, 1e-2f);
    }
    {
        SCOPED_TRACE("bend");
        TQBeatItem& item = NewItem();
        TQChartNote note = Note(4.0f, 1, 5);
        note.sustain = 1.0f;
        note.bend = 1;
        ASSERT_TRUE(item.BuildNote(game, note));
        ASSERT_EQ(item.parts.size(), 2u);
        const auto* bone =
            world->GetActorRoot(item.parts[1].entity)->GetObjectByName(KyFixedString("bone_1"));
        ASSERT_NE(bone, nullptr);
        // This reads the bone's local translation, where depth runs along z and not along the
        // world's x. A bend stays in its own column, so the sideways part is zero.
        EXPECT_NEAR(bone->GetTranslate().z, depthAt(5, 0.25f), 1e-2f);
        EXPECT_NEAR(bone->GetTranslate().x, 0.0f, 1e-4f);
    }
}

//===--- chord gems and spans ---------------------------------------------===//

class ChordGemTest : public BeatItemTest {
protected:
    void SetUp() override {
        BeatItemTest::SetUp();
        TQChordTemplate chord;
        // A fret of -1 marks a string that is not played. Strings 1 to 4 are, and their lowest
        // fret, 3, is the one the chord item is expected to take.
        const int32_t frets[6] = {-1, 3, 4, 3, 4, -1};
        std::memcpy(chord.frets, frets, sizeof(frets));
        std::strcpy(chord.name, "C#m7(b5)");
        chart.chordTemplates.push_back(chord);
        TQChartHandShape shape;
        shape.startTime = 4.0f;
        shape.endTime = 6.0f;
        shape.chordTemplate = 0;
        chart.levels[0].handShapes.push_back(shape);
        TQChartPhraseIteration iteration;
        iteration.startTime = 0.0f;
        iteration.endTime = 100.0f;
        chart.phraseIterations.push_back(iteration);
        GiveModel(kTQChordBox, {{"Bone_Root", {}}, {"Bone_Ctrl", {}}});
        GiveModel(kTQChordRepeatBox, {{"Bone_Root", {}}, {"Bone_Ctrl", {}}});
        // The name has eight characters and a model for each, with b drawn as a flat. They are
        // marked as loaded so that the glyphs spawn during the build and do not wait for later
        // updates.
        for (const char* glyph : {"TQLetter_C", "TQLetter_sharp", "TQLetter_m", "TQLetter_7",
                                  "TQLetter_leftparenthesis", "TQLetter_flat", "TQLetter_5",
                                  "TQLetter_rightparenthesis"})
            world->loadedModels.insert(glyph);
    }
    TQChartNote ChordNote(float t) const {
        // The string of -1 goes with a note that stands for a whole chord; the template index
        // tells which strings and frets it has.
        TQChartNote note = Note(t, -1, 3);
        note.chordTemplate = 0;
        return note;
    }
};

TEST_F(ChordGemTest, AChordBuildsItsBoxTicksStringPiecesAndName) {
    chart.levels[0].notes.push_back(ChordNote(4.0f));
    TQBeatItem& item = NewItem();
    ASSERT_TRUE(item.BuildChord(game, chart.chordTemplates[0], 0, 0, chart.levels[0].notes[0]));
    EXPECT_TRUE(item.fullChord);
    EXPECT_EQ(item.fret, 3);
    EXPECT_EQ(PartsOf(item, kTQChordBox), 1u);
    // The box lasts the hand shape (2 s); ticks every 1.25 s of it.
    const float length =
        Distance(game.lanes->GetLanePoint(3, 3), game.lanes->GetDepthPoint(3, 0.5f));
    // The length divided by the 2 s of the hand shape is the distance per second, and 1.25 times
    // that is the gap between ticks. The count is therefore ceil(2 / 1.25) = 2, whatever the
    // length.
    const float c = length / 2.0f * 1.25f;
    EXPECT_EQ(PartsOf(item, kTQChordTick), size_t(std::ceil(length / c)));
    EXPECT_EQ(PartsOf(item, TQGemModelId(kGemChordString, 1)), 1u);
    EXPECT_EQ(PartsOf(item, TQGemModelId(kGemChordString, 4)), 1u);
    // The list also fixes the order of the glyphs, which matters because each one is placed from
    // the advance of those before it.
    EXPECT_EQ(world->spawnedNames,
              (std::vector<std::string>{"TQLetter_C", "TQLetter_sharp", "TQLetter_m", "TQLetter_7",
                                        "TQLetter_leftparenthesis", "TQLetter_flat", "TQLetter_5",
                                        "TQLetter_rightparenthesis"}));
    EXPECT_DOUBLE_EQ(item.presentation.partsDuration, 2.0);
}

TEST_F(ChordGemTest, GlyphsAdvanceByTheirWidthsAndBracketedOnesScaleByTheFactor) {
    // Glyphs are spawned by name and come out with this model id in the test world, so one
    // prototype serves them all and the loop below can pick them out of the parts.
    world->prototypes[0x0BADBEEF] = [](hwtest::TestWorld& w, tun::EntityID id) {
        auto& floats = w.At(id).floats;
        floats[0x2D7CAD2D] = 2.0f;   // scale
        floats[0x47C38DAA] = 1.0f;   // width
        floats[0x71E50A7D] = 0.5f;   // spacing
        floats[0x1AFC07F3] = 0.25f;  // height
        floats[0x6518F5A2] = 0.75f;  // bracket height
        floats[0x5835B0BF] = 0.5f;   // bracket scale factor
    };
    chart.levels[0].notes.push_back(ChordNote(4.0f));
    TQBeatItem& item = NewItem();
    ASSERT_TRUE(item.BuildChord(game, chart.chordTemplates[0], 0, 0, chart.levels[0].notes[0]));
    std::vector<const TQGemPart*> glyphs;
    // The pointers lead into the item's own list of parts. They hold because nothing below adds a
    // part or updates the item.
    for (const TQGemPart& part : item.parts)
        if (world->GetModelID(part.entity) == 0x0BADBEEF) glyphs.push_back(&part);
    ASSERT_EQ(glyphs.size(), 8u);
    // Outside the brackets each glyph advances 1.5; inside, by nothing.
    EXPECT_NEAR(glyphs[1]->offset.y - glyphs[0]->offset.y, 1.5f, 1e-4f);
    EXPECT_NEAR(glyphs[5]->offset.y - glyphs[4]->offset.y, 0.0f, 1e-4f);
    EXPECT_NEAR(glyphs[0]->offset.z - item.presentation.partOffset.z, 0.25f + 0.05f, 1e-4f);
    EXPECT_NEAR(glyphs[4]->offset.z - item.presentation.partOffset.z, 0.75f + 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(world->At(glyphs[0]->entity).floats.at(0x2D7CAD2D), 2.0f);
    // Inside the brackets the scale is multiplied by the factor, 2.0 * 0.5 = 1.0, while the C
    // before them keeps the full 2.0.
    EXPECT_FLOAT_EQ(world->At(glyphs[5]->entity).floats.at(0x2D7CAD2D), 1.0f);
    EXPECT_TRUE(glyphs[0]->clampOn);
}

TEST_F(ChordGemTest, ARepeatOfAShownChordShowsOnlyTheRepeatBox) {
    chart.levels[0].notes.push_back(ChordNote(4.0f));
    // Both notes are in the chart before an address is taken, because a push_back may move the
    // ones already stored and the set of shown notes keeps pointers to them.
    chart.levels[0].notes.push_back(ChordNote(5.0f));
    TQSpawnedNoteSet shown;
    shown.Add(&chart.levels[0].notes[0], nullptr);
    game.shownNotes = &shown;
    TQBeatItem& item = NewItem();
    // The second chord has the same template as the shown one and, at 5.0, lies in the same hand
    // shape from 4.0 to 6.0. It is therefore a repeat: no string pieces, no name and the smaller
    // kind of box.
    ASSERT_TRUE(item.BuildChord(game, chart.chordTemplates[0], 0, 1, chart.levels[0].notes[1]));
    EXPECT_FALSE(item.fullChord);
    EXPECT_EQ(PartsOf(item, kTQChordRepeatBox), 1u);
    EXPECT_EQ(PartsOf(item, kTQChordBox), 0u);
    EXPECT_EQ(PartsOf(item, TQGemModelId(kGemChordString, 1)), 0u);
    EXPECT_TRUE(world->spawnedNames.empty());
}

TEST_F(ChordGemTest, ASpanShorterThanTwentySecondsHasOneMiddleAndRebuildsInPlace) {
    TQBeatItem& item = NewItem();
    ASSERT_TRUE(item.BuildSpan(game, 5, 10.0f, 18.0f));
    EXPECT_TRUE(item.isSpan);
    // The span of 8 s needs a single middle piece between its start and end caps, which makes
    // three parts in all.
    EXPECT_EQ(PartsOf(item, kTQSpanMiddle), 1u);
    EXPECT_EQ(PartsOf(item, kTQSpanStart), 1u);
    EXPECT_EQ(PartsOf(item, kTQSpanEnd), 1u);
    EXPECT_FLOAT_EQ(item.timing.windowEnd, 18.0f);
    EXPECT_FALSE(item.IsRecyclable(18.1f));  // the end cap still shows
    const size_t spawns = world->spawned.size();
    // A changed highway span makes the next update lay the pieces out again. The unchanged spawn
    // count and the three parts show that it reused the entities it had.
    game.highwaySpan = 3.0f;
    item.UpdateParts(9.0f);
    EXPECT_EQ(world->spawned.size(), spawns);
    EXPECT_EQ(item.parts.size(), 3u);
}

}  // namespace
