/*
 * Builds the highway's frame in an in-memory world and checks where its strings, fret bars,
 * markers, lanes and pegs end up. Most tests set options, properties or prototypes on the world
 * first, because the build reads them, and then query the finished visuals. Expected places are
 * computed from the kit's own bar positions and spacing. Many checks sit on the edge of a range,
 * where a fret needs the bar before it as well as its own.
 */
#include "game/presentation/highway/StringSet.h"

#include <algorithm>
#include <cmath>

#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/mesh/mesh/KyMesh.h"

#include "game/presentation/highway/NotewayLanes.h"
#include "game/presentation/highway/NotewayPart.h"
#include "game/presentation/highway/NotewayStrings.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/tests/KitWorld.h"

namespace {

// The aliases StringSetTest, NotewayLanesTest and NotewayPartTest all name this class, so the
// tests report under three suites and share one helper.
class HighwayKitTest : public hwtest::HighwayTest {
protected:
    // The visuals work on the world they were built in, so a test declares its world before it
    // keeps the result.
    std::unique_ptr<TQNotewayVisuals> Built(hwtest::KitWorld& world) { return hwtest::BuildFrame(world); }
};

using StringSetTest = HighwayKitTest;

TEST_F(StringSetTest, PickedPositionsExistOverTheFirstElevenFretsAndFallBackToTheMiddle) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    TQStringSet& frets = visuals->GetFrets();
    tov::Point3 p1, m, p2;
    // The third argument picks the place within the fret: 0 is half a unit below the middle, 1 the
    // middle, 2 half a unit above it.
    ASSERT_TRUE(frets.GetStringFretPosition(5, 1, 0, p1));
    ASSERT_TRUE(frets.GetStringFretPosition(5, 1, 1, m));
    ASSERT_TRUE(frets.GetStringFretPosition(5, 1, 2, p2));
    EXPECT_FLOAT_EQ(p1.y, m.y - 0.5f);
    EXPECT_FLOAT_EQ(p2.y, m.y + 0.5f);
    // Fret 12 has no separate picked places. The calls still succeed, and all three give the
    // middle, halfway between bars 11 and 12.
    ASSERT_TRUE(frets.GetStringFretPosition(12, 1, 0, p1));
    ASSERT_TRUE(frets.GetStringFretPosition(12, 1, 1, m));
    ASSERT_TRUE(frets.GetStringFretPosition(12, 1, 2, p2));
    EXPECT_EQ(p1.y, m.y);
    EXPECT_EQ(p2.y, m.y);
    EXPECT_FLOAT_EQ(m.y, (highwaykit::FretBarX(11) + highwaykit::FretBarX(12)) * 0.5f);
}

TEST_F(StringSetTest, QueriesRefuseFretsAndStringsOutsideTheirRanges) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    TQStringSet& frets = visuals->GetFrets();
    // Starts at 9 so that the zero checked at the end can only have been written by the last
    // query.
    tov::Point3 at{9.0f, 9.0f, 9.0f};
    EXPECT_FALSE(frets.GetStringFretPosition(0, 1, 1, at));
    EXPECT_FALSE(frets.GetStringFretPosition(27, 1, 1, at));
    EXPECT_NE(frets.GetWarnings() & TQStringSet::kWarnFret, 0u);
    // Strings count from 1 in these queries, so 0 is refused just like 7.
    EXPECT_FALSE(frets.GetStringFretPosition(3, 0, 1, at));
    EXPECT_FALSE(frets.GetStringFretPosition(3, 7, 1, at));
    EXPECT_NE(frets.GetWarnings() & TQStringSet::kWarnString, 0u);
    // A fret the strings' models have no locator for: zero and true.
    ASSERT_TRUE(frets.GetStringFretPosition(26, 1, 1, at));
    EXPECT_EQ(at.x, 0.0f);
}

TEST_F(StringSetTest, FretBarsMarkersAndFramesCoverTheirPositions) {
    // With 24 frets there are 25 bars, 0 to 24, and the limits below follow from that.
    hwtest::KitWorld world(24);
    auto visuals = Built(world);
    TQStringSet& frets = visuals->GetFrets();
    tov::Point3 lower, upper, nearBar;
    ASSERT_TRUE(frets.GetFretBarPosition(1, false, lower));
    ASSERT_TRUE(frets.GetFretBarPosition(1, true, upper));
    ASSERT_TRUE(frets.GetNearFretBarPosition(1, nearBar));
    // Fret 1 lies between bars 0 and 1: false asks for the low bar, true for the high one.
    EXPECT_FLOAT_EQ(lower.y, highwaykit::FretBarX(0));
    EXPECT_FLOAT_EQ(upper.y, highwaykit::FretBarX(1));
    EXPECT_EQ(nearBar.z, 0.0f);
    EXPECT_GT(lower.z, 0.0f);
    // Fret 25 would lie between bars 24 and 25. Its low bar is the last one there is, so that
    // query works, while the high one has nothing to return.
    EXPECT_TRUE(frets.GetFretBarPosition(25, false, lower));
    EXPECT_FALSE(frets.GetFretBarPosition(25, true, upper));
    for (int p = 0; p <= 24; ++p) EXPECT_NE(frets.GetMarker(p).entity, 0u) << p;
    EXPECT_EQ(frets.GetMarker(25).entity, 0u);
    // Frame p lies between bars p and p + 1, so 24 would need a bar 25 and the last valid frame is
    // 23.
    EXPECT_TRUE(frets.GetFrame(0).valid);
    EXPECT_TRUE(frets.GetFrame(23).valid);
    EXPECT_FALSE(frets.GetFrame(24).valid);
    // Set-up leaves every marker running; the feedback effects play them.
    for (int p = 0; p <= 24; ++p) EXPECT_EQ(frets.GetMarker(p).state, 1u) << p;
    EXPECT_FALSE(world.At(frets.GetMarker(12).entity).actor->Named("FX_Neutral_Loop")->active);
}

TEST_F(StringSetTest, MirrorFlagFeedsTheBLocatorsNearAndSwapsTheEdges) {
    hwtest::KitWorld right;
    auto plain = Built(right);
    hwtest::KitWorld left;
    left.options["LeftHandGuitar"] = "1";
    auto mirrored = Built(left);
    tov::Point3 a, b;
    ASSERT_TRUE(plain->GetFrets().GetNearFretBarPosition(3, a));
    ASSERT_TRUE(mirrored->GetFrets().GetNearFretBarPosition(3, b));
    // The left-handed model names its low edge B: near is still the low edge.
    EXPECT_FLOAT_EQ(a.z, b.z);
    // The frame's side must not move with the hand, although the two models name their edges the
    // other way round.
    EXPECT_EQ(plain->GetFrets().GetFrame(0).sideA.z, mirrored->GetFrets().GetFrame(0).sideA.z);
    const tov::Point3 rightEdge = plain->GetFrets().GetFretLocatorNode(3, TQFretLocators::kRightEdge)->GetWorldTransform().translate;
    const tov::Point3 mirroredRight =
        mirrored->GetFrets().GetFretLocatorNode(3, TQFretLocators::kRightEdge)->GetWorldTransform().translate;
    // Marker 2 stands at the low bar of fret 3 and serves as the reference for both hands: the
    // right edge lies above it on the plain neck and below it on the mirrored one.
    const tov::Point3 marker = right.At(plain->GetFrets().GetMarker(2).entity).points[0xFD95CA52];
    EXPECT_GT(rightEdge.y, marker.y);
    EXPECT_LT(mirroredRight.y, marker.y);
}

TEST_F(StringSetTest, AnEmptyNotewayPropertyLeavesEveryPositionInvalid) {
    hwtest::KitWorld world;
    // The empty text is set before the build. The set then finds nothing to stand on, so it leaves
    // all positions invalid and spawns no marker.
    world.At(world.game).texts[TQStringSet::kNotewayProperty] = "";
    auto visuals = Built(world);
    TQStringSet& frets = visuals->GetFrets();
    for (int p = 0; p < 26; ++p) {
        EXPECT_FALSE(frets.GetLocators(p).valid);
        EXPECT_EQ(frets.GetMarker(p).entity, 0u);
    }
    for (uint32_t model : world.spawned) EXPECT_NE(model, TQStringSet::kMarkerModel);
    tov::Point3 at;
    EXPECT_FALSE(frets.GetFretBarPosition(1, false, at));
}

TEST_F(StringSetTest, AMarkerThatNeverGetsReadyKeepsTheStagePending) {
    hwtest::KitWorld world;
    // The usual prototype is copied into the lambda, because the map entry it came from is
    // overwritten on the next line. It runs first, so that the flag is cleared last.
    auto ready = world.prototypes[TQStringSet::kMarkerModel];
    world.prototypes[TQStringSet::kMarkerModel] = [ready](hwtest::TestWorld& w, tun::EntityID id) {
        ready(w, id);
        w.At(id).bools[0x76BC3905] = false;
    };
    // Stepped by hand and not through Built, since this build is not meant to finish.
    TQNotewayVisuals visuals(world);
    visuals.BindGameEntity(world.game);
    visuals.StartBuild();
    // Build keeps answering 1 while it waits; it neither gives up nor moves on without the marker.
    // The two stages below show where it stands.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(visuals.Build(), 1);
    EXPECT_EQ(visuals.GetStage(), 6u);
    EXPECT_EQ(visuals.GetFrets().setupStage, 5u);
}

using NotewayLanesTest = HighwayKitTest;

TEST_F(NotewayLanesTest, UnfilledLanesAnswerZero) {
    TQNotewayLanes lanes;
    for (int lane = 0; lane < 6; ++lane) {
        const tov::Point3 at = lanes.GetLanePoint(1, lane);
        EXPECT_EQ(at.x, 0.0f);
        EXPECT_EQ(at.z, 0.0f);
    }
    EXPECT_EQ(lanes.GetDepthPoint(3, 0.5f).z, 0.0f);
    EXPECT_EQ(lanes.GetDepthPointClamped(3, 0.5f).x, 0.0f);
    // A zero answer alone could be taken for a real place, so the lanes also record that they were
    // asked too early.
    EXPECT_TRUE(lanes.warned);
}

TEST_F(NotewayLanesTest, LanePointsAreMidpointsAndDepthRunsToTheHighwayLength) {
    hwtest::KitWorld world(24);
    auto visuals = Built(world);
    TQNotewayLanes lanes;
    EXPECT_EQ(lanes.Fill(*visuals), 0);
    EXPECT_EQ(lanes.state, 2u);
    // One entry per bar, 0 to 24. Fret n is the midpoint of entries n - 1 and n.
    ASSERT_EQ(lanes.GetLane(0).size(), 25u);
    for (int fret : {1, 12, 22}) {
        const tov::Point3 far = lanes.GetLanePoint(fret, TQNotewayLanes::kSpawn);
        const tov::Point3 near = lanes.GetLanePoint(fret, TQNotewayLanes::kEnd);
        const float middle = (highwaykit::FretBarX(fret - 1) + highwaykit::FretBarX(fret)) * 0.5f;
        EXPECT_NEAR(far.y, middle, 1e-4f) << fret;
        // The near row sits a little into the lanes, which run away towards -x.
        EXPECT_NEAR(near.y, middle, 1e-4f) << fret;
        // The near row is moved into the lanes by the subtracted amount, so the distance between
        // the rows is the full depth less that offset.
        EXPECT_NEAR(near.x - far.x, highwaykit::kHighwayDepth - 0.82619333f, 1e-3f) << fret;
    }
    const tov::Point3 near = lanes.GetLanePoint(12, TQNotewayLanes::kEnd);
    // Depth 2.0 is cut to the far end and gives the whole length of 480; -0.1 is cut to the near
    // end and gives the near point itself.
    const tov::Point3 deep = lanes.GetDepthPointClamped(12, 2.0f);
    const float distance = std::sqrt((deep.y - near.y) * (deep.y - near.y) + (deep.z - near.z) * (deep.z - near.z) +
                                     (deep.x - near.x) * (deep.x - near.x));
    EXPECT_NEAR(distance, 480.0f, 1e-3f);
    const tov::Point3 before = lanes.GetDepthPointClamped(12, -0.1f);
    EXPECT_EQ(before.y, near.y);
    EXPECT_EQ(before.x, near.x);
    // Entry n must exist as well as n - 1: the last position has no pair.
    lanes.warned = false;
    EXPECT_EQ(lanes.GetLanePoint(25, 0).y, 0.0f);
    EXPECT_EQ(lanes.GetLanePoint(0, 0).x, 0.0f);
    EXPECT_TRUE(lanes.warned);
    EXPECT_NE(lanes.GetLanePoint(24, 0).x, 0.0f);
}

using NotewayPartTest = HighwayKitTest;

TEST_F(NotewayPartTest, PegsSitAtTheirLocatorsAndArrowsAreSpawnedOnceOnFirstUse) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    TQPegSet& pegs = visuals->GetInstrument().pegSet;
    ASSERT_EQ(pegs.count, 6);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(pegs.pegs[i].valid);
        EXPECT_EQ(world.At(pegs.pegs[i].entity).model, 0x3AFE3451u);
        // Peg i sits i + 1 spacings up, so the first peg is not at zero.
        EXPECT_FLOAT_EQ(world.At(pegs.pegs[i].entity).points[0xFD95CA52].z, highwaykit::kStringSpacing * static_cast<float>(i + 1));
        EXPECT_TRUE(world.At(pegs.pegs[i].entity).shown);
    }
    // Index 6 is one past the six pegs: the call is refused and leaves a warning bit.
    EXPECT_FALSE(pegs.ShowArrow(world, 6));
    EXPECT_NE(pegs.warnings & TQPegSet::kWarnShowArrow, 0u);
    ASSERT_TRUE(pegs.ShowArrow(world, 2));
    const tun::EntityID arrow = pegs.GetArrowEntity(2);
    const tov::Point3 placed = world.At(arrow).points[0xFD95CA52];
    // The peg is moved between the two calls. If showing placed the arrow again, its x would
    // follow to the new spot; it must keep the place it got when it was spawned.
    world.At(pegs.pegs[2].entity).root->SetTranslate({50.0f, 0.0f, 0.0f});
    world.At(pegs.pegs[2].entity).root->Update(0.0f, false);
    ASSERT_TRUE(pegs.ShowArrow(world, 2));
    EXPECT_EQ(pegs.GetArrowEntity(2), arrow);
    EXPECT_EQ(world.At(arrow).points[0xFD95CA52].x, placed.x);
    EXPECT_TRUE(pegs.HideArrow(world, 2));
    EXPECT_FALSE(world.At(arrow).shown);
    // Peg 3 never had an arrow, so there is nothing to hide and the call says so.
    EXPECT_FALSE(pegs.HideArrow(world, 3));
}

TEST_F(NotewayPartTest, AnInstrumentReferenceSkipsTheCatalogue) {
    hwtest::KitWorld world;
    // Spawned by the test before the build, so this is the one body that may appear in the count
    // at the end; a second would mean the reference had been ignored.
    const tun::EntityID own = world.SpawnFromPool(kTQBodyOwnHandModel);
    world.At(world.game).refs[0xDA8C6B82] = own;
    auto visuals = Built(world);
    EXPECT_EQ(visuals->GetInstrument().instrument, own);
    for (uint32_t model : world.spawned) {
        EXPECT_TRUE(model != kTQBodyOtherHandModel);
    }
    EXPECT_EQ(std::count(world.spawned.begin(), world.spawned.end(), kTQBodyOwnHandModel), 1);
}

TEST_F(NotewayPartTest, ABodyWithoutPegsStillCompletes) {
    hwtest::KitWorld world;
    auto body = world.prototypes[kTQBodyOwnHandModel];
    world.prototypes[kTQBodyOwnHandModel] = [body](hwtest::TestWorld& w, tun::EntityID id) {
        body(w, id);
        // The normal body is made first and then stripped of what the pegs are set up from.
        w.At(id).bools.erase(0x273C3F95);
        w.At(id).models.clear();
    };
    auto visuals = Built(world);
    EXPECT_EQ(visuals->GetInstrument().pegSet.count, 0);
    // The peg set reaches its last state with a count of 0. If it waited for pegs that cannot
    // come, the whole frame would never finish.
    EXPECT_EQ(visuals->GetInstrument().pegSet.state, 9u);
}

TEST_F(NotewayPartTest, LowVisualQualityDropsGlossAndNormalMaps) {
    for (const bool high : {true, false}) {
        hwtest::KitWorld world;
        world.highQuality = high;
        // The maps are added as the body is spawned, so they are in place before the build applies
        // the quality setting.
        auto body = world.prototypes[kTQBodyOwnHandModel];
        world.prototypes[kTQBodyOwnHandModel] = [body](hwtest::TestWorld& w, tun::EntityID id) {
            body(w, id);
            auto* mesh = KyDynamicCast<KyMesh>(w.At(id).root->GetObjectByName(KyFixedString("BodyShape")));
            auto* texturing = new KyTexturingProperty();
            texturing->SetBaseTexture(nullptr);
            texturing->SetMap(KyTexturingProperty::kGloss, new KyTexturingProperty::Map());
            texturing->SetMap(KyTexturingProperty::kNormal, new KyTexturingProperty::Map());
            mesh->AttachProperty(texturing);
            w.At(id).root->Update(0.0f, false);
        };
        auto visuals = Built(world);
        KyNode* scene = world.GetActorRoot(visuals->GetInstrument().instrument);
        auto* mesh = KyDynamicCast<KyMesh>(scene->GetObjectByName(KyFixedString("BodyShape")));
        auto* texturing = static_cast<KyTexturingProperty*>(mesh->GetProperty(KyProperty::kTexturing));
        EXPECT_EQ(texturing->GetMap(KyTexturingProperty::kGloss) != nullptr, high);
        EXPECT_EQ(texturing->GetMap(KyTexturingProperty::kNormal) != nullptr, high);
        // The base map survives at both settings, even with a null texture in it: low quality
        // takes out the gloss and normal maps, not the whole property.
        EXPECT_NE(texturing->GetBaseMap(), nullptr);
    }
}

}  // namespace
