/*
 * Builds whole highway frames in a fake world and checks the layout, the part masks, the camera
 * markers, the second piece and the teardown. A build is a polled sequence: bind the game entity,
 * call StartBuild, then call Build until it answers 0; the stage number tells how far it got. The
 * options and model values a build reads are set on the world beforehand, and results are read
 * from the frame's getters or from what the world and the fake fade recorded.
 */
#include "game/presentation/highway/NotewayVisuals.h"

#include <cstring>

#include "game/presentation/highway/NotewayPart.h"
#include "game/presentation/highway/NotewayStrings.h"
#include "game/presentation/highway/StringSet.h"
#include "game/presentation/tests/KitWorld.h"

namespace {

class NotewayVisualsTest : public hwtest::HighwayTest {
protected:
    // Builds until the frame answers 0; the number of calls, or -1.
    int BuildAll(TQNotewayVisuals& visuals, int most = 200) {
        // The limit turns a build that never finishes into -1 instead of an endless loop. The
        // answer counts from 1 and includes the call that returned 0.
        for (int calls = 1; calls <= most; ++calls) {
            if (visuals.Build() == 0) return calls;
        }
        return -1;
    }
    std::unique_ptr<TQNotewayVisuals> Built(hwtest::KitWorld& world) { return hwtest::BuildFrame(world); }
};

TEST_F(NotewayVisualsTest, BuildBeforeStartBuildIsPendingAndMakesNothing) {
    hwtest::KitWorld world;
    TQNotewayVisuals visuals(world);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(visuals.Build(), 1);
    EXPECT_TRUE(world.spawned.empty());
    visuals.BindGameEntity(world.game);
    visuals.StartBuild();
    EXPECT_GT(BuildAll(visuals), 0);
    // A finished frame goes on answering 0, so calling Build once more does no harm; stage 9 is
    // the end of the sequence.
    EXPECT_EQ(visuals.Build(), 0);
    EXPECT_EQ(visuals.GetStage(), 9u);
}

TEST_F(NotewayVisualsTest, LayoutComesFromTheHighwayModel) {
    hwtest::KitWorld world(24);
    auto visuals = Built(world);
    const TQNotewayLayout& layout = visuals->GetLayout();
    EXPECT_EQ(layout.instrumentKind, 1u);
    EXPECT_EQ(layout.stringCount, 6);
    EXPECT_EQ(layout.fretCount, 24);
    EXPECT_EQ(layout.fretBarCount, 25);
    EXPECT_EQ(visuals->GetPlayerIndex(), 0);
    EXPECT_TRUE(world.At(visuals->GetHighwayEntity()).shown);
}

TEST_F(NotewayVisualsTest, ModelWithoutCountsGivesSixStringsAndTwentyTwoFrets) {
    hwtest::KitWorld world(24);
    world.withCounts = false;
    auto visuals = Built(world);
    // The kit was made with 24 frets, but without counts on the model the fallback of 22 is used,
    // and the bar count follows it as 22 + 1 = 23.
    EXPECT_EQ(visuals->GetLayout().stringCount, 6);
    EXPECT_EQ(visuals->GetLayout().fretCount, 22);
    EXPECT_EQ(visuals->GetLayout().fretBarCount, 23);
    EXPECT_EQ(visuals->GetLayout().fretSlotCount, 22);
}

TEST_F(NotewayVisualsTest, TwentySixFretsAndAModelClaimingTwelveStringsStayInTheirRecords) {
    hwtest::KitWorld world(26);
    // The old prototype is captured before the entry is replaced, and it runs first so that the
    // two values written after it are the ones that remain.
    world.prototypes[0xB7EDA4C5] = [inner = world.prototypes[0xB7EDA4C5]](hwtest::TestWorld& w, tun::EntityID id) {
        inner(w, id);
        w.At(id).uint16s[0x1F5E828C] = 12;
        w.At(id).uint16s[0x74A46FD7] = 40;
    };
    auto visuals = Built(world);
    // The claimed 12 strings are cut to six and the bar count stops at 26. Position 26 can still
    // be asked for, while 27 is refused.
    EXPECT_EQ(visuals->GetLayout().stringCount, 6);
    EXPECT_EQ(visuals->GetLayout().fretBarCount, 26);
    TQStringSet& frets = visuals->GetFrets();
    tov::Point3 at;
    EXPECT_TRUE(frets.GetFretBarPosition(26, false, at));
    EXPECT_FALSE(frets.GetFretBarPosition(27, false, at));
    EXPECT_FALSE(frets.GetFretBarPosition(26, true, at));
    EXPECT_TRUE(frets.GetStringFretPosition(26, 6, 1, at));
}

TEST_F(NotewayVisualsTest, AModelThatNeverLoadsKeepsTheBuildPending) {
    hwtest::KitWorld world;
    world.bodyLoads = false;
    TQNotewayVisuals visuals(world);
    visuals.BindGameEntity(world.game);
    visuals.StartBuild();
    EXPECT_EQ(BuildAll(visuals, 300), -1);
    // The build waits at stage 7 for the body's model: 300 calls neither finish it nor move it on.
    EXPECT_EQ(visuals.GetStage(), 7u);
}

TEST_F(NotewayVisualsTest, PartMasksRememberWhatWasShownAndHidden) {
    hwtest::KitWorld world;
    hwtest::FakeClipFade fade;
    auto visuals = Built(world);
    // A refused call must leave the mask at 0. If the parts were noted as shown here, the next
    // call would find nothing new and they would never fade in.
    EXPECT_FALSE(visuals->ShowParts(kTQPartsAll, 1.0f));  // no clip-fade effect yet
    EXPECT_EQ(visuals->GetShownMask(), 0u);
    world.clipFade = &fade;

    EXPECT_TRUE(visuals->ShowParts(kTQPartsAll, 1.0f));
    const size_t first = fade.log.size();
    // Instrument, highway, second piece, six pegs, 12 strings and two slots.
    EXPECT_EQ(fade.Count("in"), 1 + 1 + 1 + 6 + 12);
    EXPECT_EQ(fade.Count("slot-in"), 2);
    // Parts already in the mask are skipped, so the same call again answers false and logs
    // nothing.
    EXPECT_FALSE(visuals->ShowParts(kTQPartsAll, 1.0f));
    EXPECT_EQ(fade.log.size(), first);

    fade.log.clear();
    EXPECT_TRUE(visuals->HideParts(kTQPartsAll, 0.0f));
    EXPECT_EQ(fade.Count("cancel-in"), 21);
    fade.log.clear();
    EXPECT_TRUE(visuals->ShowParts(kTQPartsAll, 1.0f));
    EXPECT_EQ(fade.Count("in"), 21);
    EXPECT_EQ(fade.Count("cancel-out"), 21);
    EXPECT_EQ(fade.Count("slot-cancel-out"), 2);

    fade.log.clear();
    // Nothing in 0x3B3 is new, so no fade starts, yet the mask is replaced by it. The parts left
    // out are forgotten as shown, and the next call for all parts fades in just the one slot.
    EXPECT_FALSE(visuals->ShowParts(0x3B3, 1.0f));
    EXPECT_TRUE(fade.log.empty());
    EXPECT_EQ(visuals->GetShownMask(), 0x3B3u);
    EXPECT_TRUE(visuals->ShowParts(kTQPartsAll, 1.0f));
    ASSERT_EQ(fade.log.size(), 1u);
    EXPECT_EQ(fade.log[0], std::make_pair(std::string("slot-in"), uint64_t{15}));

    fade.log.clear();
    visuals->PrepareForPlay();
    EXPECT_EQ(fade.Count("slot-out"), 2);
    EXPECT_EQ(fade.Count("slot-cancel-in"), 2);
    // Compared with 0x3B3 above, only bit 0x20 is gone: 0x3B3 - 0x20 = 0x393.
    EXPECT_EQ(visuals->GetShownMask(), 0x393u);
    EXPECT_EQ(world.changes.size(), 24u);
    EXPECT_TRUE(world.At(visuals->GetFrets().GetMarker(0).entity).bools[0xE30206B4]);

    // Without a message service the markers are left alone.
    hwtest::KitWorld quiet;
    quiet.messageService = false;
    auto other = Built(quiet);
    other->PrepareForPlay();
    EXPECT_TRUE(quiet.changes.empty());
    EXPECT_FALSE(quiet.At(other->GetFrets().GetMarker(0).entity).bools[0xE30206B4]);
}

TEST_F(NotewayVisualsTest, CameraMarkersNeedBothPairsAndSendCentreFirstSecondThirdAndHand) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    KyNode* scene = world.GetActorRoot(visuals->GetHighwayEntity());
    TQCameraMarkers& markers = visuals->GetCameraMarkers();
    visuals->FindCameraMarkers(scene, markers);
    ASSERT_TRUE(markers.found);
    const tun::EntityID camera = world.Add(77);
    visuals->SendCameraMarkers(markers, camera);
    ASSERT_EQ(world.calls.size(), 1u);
    const auto& call = world.calls[0];
    EXPECT_EQ(call.behavior, 0xBFF74458u);
    // The message is twelve floats and one byte, 49 bytes in all: centre in values 0 to 2, first
    // point in 3 to 5, second in 6 to 8, third in 9 to 11, then the hand. The centre is the
    // midpoint of the first two points, and the hand is 0 for the right.
    ASSERT_EQ(call.arguments.size(), 4u * 12u + 1u);
    float values[12];
    std::memcpy(values, call.arguments.data(), sizeof(values));
    // Right hand: the first point is the tip, the second the tail.
    EXPECT_FLOAT_EQ(values[4], highwaykit::FretBarX(24));
    EXPECT_FLOAT_EQ(values[7], highwaykit::FretBarX(1));
    EXPECT_FLOAT_EQ(values[1], (highwaykit::FretBarX(24) + highwaykit::FretBarX(1)) * 0.5f);
    EXPECT_EQ(values[9], 0.0f);
    EXPECT_EQ(call.arguments.back(), 0);

    KyAVObject* tipA = scene->GetObjectByName(KyFixedString("Camera_Marker_Tip_A"));
    // Markers are found by name, so renaming a single one is enough to leave the set not found.
    // Sending such a set must do nothing, and the call count stays at 1.
    tipA->SetName(KyFixedString("Renamed"));
    TQCameraMarkers partial;
    visuals->FindCameraMarkers(scene, partial);
    EXPECT_FALSE(partial.found);
    visuals->SendCameraMarkers(partial, camera);
    EXPECT_EQ(world.calls.size(), 1u);
}

TEST_F(NotewayVisualsTest, SecondPieceTurnsForInvertedStringsAndTheLeftHand) {
    // The turn about x follows the inverted option alone. The turn about z and the shift apply
    // when exactly one of the two options is set; with both set they cancel out, and only the 180
    // about x is left.
    struct Case {
        bool left, inverted;
        float direction[3];
        float shift;
    } cases[] = {{false, false, {0, 0, 0}, 0.0f},
                 {false, true, {180, 0, 180}, -6.6196f},
                 {true, false, {0, 0, 180}, -6.6196f},
                 {true, true, {180, 0, 0}, 0.0f}};
    for (const Case& c : cases) {
        hwtest::KitWorld world;
        world.options["LeftHandGuitar"] = c.left ? "1" : "0";
        world.options["InvertGuitarStrings"] = c.inverted ? "1" : "0";
        auto visuals = Built(world);
        const tun::EntityID body = visuals->GetInstrument().instrument;
        const tun::EntityID piece = visuals->GetInstrument().secondPiece.entity;
        ASSERT_NE(piece, 0u);
        const tov::Point3 bodyAt = world.At(body).points[0xFD95CA52];
        const tov::Point3 at = world.At(piece).points[0xFD95CA52];
        const tov::Point3 turn = world.At(piece).points[0x68C7C29D];
        EXPECT_FLOAT_EQ(at.x, bodyAt.x + c.shift) << c.left << c.inverted;
        EXPECT_EQ(turn.x, c.direction[0]) << c.left << c.inverted;
        EXPECT_EQ(turn.z, c.direction[2]) << c.left << c.inverted;
        EXPECT_EQ(world.At(piece).sceneGroup, 9u);
    }
}

TEST_F(NotewayVisualsTest, DestroyReturnsEveryEntityAndARebuildMakesThemAgain) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    // The ids are copied before Destroy because the frame clears its own, as the highway's 0 shows
    // afterwards. The fake world keeps the despawned records, so they can still be looked up.
    const tun::EntityID highway = visuals->GetHighwayEntity();
    const tun::EntityID string = visuals->GetStrings().GetStringVisual(5)->entity;
    const tun::EntityID ghost = visuals->GetStrings().GetGhostVisual(5)->entity;
    const tun::EntityID marker = visuals->GetFrets().GetMarker(24).entity;
    const tun::EntityID body = visuals->GetInstrument().instrument;
    const tun::EntityID peg = visuals->GetInstrument().pegSet.pegs[5].entity;
    const tun::EntityID piece = visuals->GetInstrument().secondPiece.entity;
    visuals->Destroy();
    for (tun::EntityID id : {highway, string, ghost, marker, body, peg, piece}) {
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(world.At(id).despawned) << id;
    }
    EXPECT_EQ(visuals->GetHighwayEntity(), 0u);
    // StartBuild is enough for a second build; the game entity is not bound again here. The
    // highway must get a new id, not the old one.
    visuals->StartBuild();
    EXPECT_GT(BuildAll(*visuals), 0);
    EXPECT_NE(visuals->GetHighwayEntity(), 0u);
    EXPECT_NE(visuals->GetHighwayEntity(), highway);
}

TEST_F(NotewayVisualsTest, SceneGroupFromTheGameEntityReachesEveryPart) {
    hwtest::KitWorld world;
    // The group has to be on the game entity before the build, since the parts are given theirs
    // while it runs.
    world.At(world.game).uint32s[0x54D40A12] = 5;
    auto visuals = Built(world);
    EXPECT_EQ(world.At(visuals->GetStrings().GetStringVisual(0)->entity).sceneGroup, 5u);
    EXPECT_EQ(world.At(visuals->GetFrets().GetMarker(0).entity).sceneGroup, 5u);
    // Pegs and the body already had the default highway group.
    EXPECT_EQ(world.At(visuals->GetInstrument().instrument).sceneGroup, 7u);
}

TEST_F(NotewayVisualsTest, ToggleSimulatedGuitarFlipsTheOptionAndTheLayout) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    EXPECT_EQ(visuals->GetLayout().simulatedGuitar, 0);
    // One call changes both the stored option and the layout in use, with no rebuild in between.
    visuals->ToggleSimulatedGuitar();
    EXPECT_EQ(visuals->GetLayout().simulatedGuitar, 1);
    EXPECT_EQ(world.options["GuitarSimulated"], "1");
}

}  // namespace
