/*
 * Drives a highway frame's strings in a fake world and checks their placing, colours, animation
 * weights and dimming. A typical test makes a KitWorld, gets a finished frame from Built, calls
 * the strings object, steps it with Update, then reads back the string's record or the fake
 * actor's sequences. Two clocks are at work: world.delta sets how far one Update moves a weight,
 * fade or timer, while the scripted host's song time, items and chart decide which strings may
 * dim. The world is declared before the frame so that it is destroyed after it.
 */
#include "game/presentation/highway/NotewayStrings.h"

#include <functional>
#include <utility>

#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/tests/KitWorld.h"

namespace {

// A host whose time, items and chart the test scripts.
class ScriptedHost : public TQNotewayHost {
public:
    // The getters hand out the addresses of the host's own members, so a test that refills items
    // or chart changes what the next Update reads, with no rebuild. The addresses stay the same
    // when the contents are replaced.
    TQNotewayVisuals* GetVisuals() override { return nullptr; }
    const TQHighwayChart* GetChart() override { return hasChart ? &chart : nullptr; }
    const std::vector<TQHighwayItem>* GetActiveItems() override { return &items; }
    float GetSongTime() override { return time; }
    tun::EntityID GetGameEntity() override { return 0; }
    float time = 0.0f;
    std::vector<TQHighwayItem> items;
    TQHighwayChart chart;
    bool hasChart = true;
};

class NotewayStringsTest : public hwtest::HighwayTest {
protected:
    // The frame is given the address of the fixture's host. The host is a fixture member, so it
    // outlives a frame held in a test body.
    std::unique_ptr<TQNotewayVisuals> Built(hwtest::KitWorld& world) { return hwtest::BuildFrame(world, &host); }
    // The attach point's number whose world position the string took.
    int AttachNumberOf(hwtest::TestWorld& world, tun::EntityID string) {
        // Adding 0.5 before the cast rounds to the nearest number, since the cast alone cuts off:
        // a z of 2.99 spacings gives 3.49 and so 3, not 2.
        return static_cast<int>(world.At(string).points[0xFD95CA52].z / highwaykit::kStringSpacing + 0.5f);
    }
    KyMesh* BaseShape(hwtest::TestWorld& world, tun::EntityID string) {
        return KyDynamicCast<KyMesh>(world.GetActorRoot(string)->GetObjectByName(KyFixedString("StringBaseShape")));
    }
    ScriptedHost host;
};

TEST_F(NotewayStringsTest, DefaultLayoutReversesTheAttachPointsForGuitarAndBass) {
    for (const bool bass : {false, true}) {
        hwtest::KitWorld world;
        world.options["GuitarClass"] = bass ? "Bass" : "Standard";
        auto visuals = Built(world);
        TQNotewayStrings& strings = visuals->GetStrings();
        const int count = bass ? 4 : 6;
        ASSERT_EQ(visuals->GetLayout().stringCount, count);
        EXPECT_EQ(world.At(strings.GetStringVisual(0)->entity).model, bass ? 0x8066F296u : 0x01DDB7D2u);
        EXPECT_EQ(world.At(strings.GetGhostVisual(0)->entity).model, bass ? 0x88D32929u : 0x7EFFBD31u);
        // String i takes attach point count - i. On a guitar strings 0 to 5 sit at points 6 to 1;
        // on a bass strings 0 to 3 sit at points 4 to 1.
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(AttachNumberOf(world, strings.GetStringVisual(i)->entity), count - i) << bass << i;
        }
        // A bass frame still has a record for string 4, so the lookup gives a visual rather than
        // null; it is only marked inactive.
        if (bass) {
            EXPECT_FALSE(strings.GetStringVisual(4)->active);
        }
        // Ghosts stay hidden and out of the scene.
        EXPECT_FALSE(world.At(strings.GetGhostVisual(0)->entity).shown);
        EXPECT_FALSE(world.At(strings.GetGhostVisual(0)->entity).attached);
    }
}

// The form does not follow the string index alone. String 0 sits at attach point 6 for the right
// hand and bends with B, but at point 1 for the left hand and bends with A.
TEST_F(NotewayStringsTest, LeftHandKeepsTheOrderAndBendsOnTheLowStringsUseTheBForm) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    TQNotewayStrings& strings = visuals->GetStrings();
    for (int i = 0; i < 6; ++i) strings.StartBend(i, 5, 1.0f, false, 1.0f);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(strings.GetStringVisual(i)->bendOnName, i < 3 ? "String_Bend_Fret5_B_On" : "String_Bend_Fret5_A_On");
    }

    hwtest::KitWorld left;
    left.options["LeftHandGuitar"] = "1";
    auto mirrored = Built(left);
    EXPECT_EQ(AttachNumberOf(left, mirrored->GetStrings().GetStringVisual(0)->entity), 1);
    mirrored->GetStrings().StartBend(0, 5, 1.0f, false, 1.0f);
    EXPECT_EQ(mirrored->GetStrings().GetStringVisual(0)->bendOnName, "String_Bend_Fret5_A_On");
}

TEST_F(NotewayStringsTest, BaseShapeColoursTheRowAndSetsTheAtlasRow) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    TQNotewayStrings& strings = visuals->GetStrings();
    for (int i : {0, 3, 5}) {
        const tun::EntityID id = strings.GetStringVisual(i)->entity;
        KyMesh* mesh = BaseShape(world, id);
        ASSERT_NE(mesh, nullptr);
        auto* texturing = new KyTexturingProperty();
        // No texture is needed, because the checks below read only the map's transform and flags.
        texturing->SetBaseTexture(nullptr);
        mesh->AttachProperty(texturing);
        // The two flags pick the bright colour and switch off fading, so the material holds the
        // exact target colour after one call, whatever the frame time.
        TQApplyStringBaseShape(world, id, i, true, false);
        auto* material = static_cast<KyMaterialProperty*>(mesh->GetProperty(KyProperty::kMaterial));
        const tov::Point3 bright = TQStringColor(world, id, i, true);
        EXPECT_FLOAT_EQ(material->GetEmittance().r, bright.x);
        EXPECT_FLOAT_EQ(material->GetEmittance().b, bright.z);
        EXPECT_EQ(material->GetSpecularColor(), (KyColor{1.0f, 1.0f, 1.0f}));
        ASSERT_NE(texturing->GetBaseMap(), nullptr);
        KyTextureTransform* transform = texturing->GetBaseMap()->GetTextureTransform();
        ASSERT_NE(transform, nullptr);
        // The atlas has six rows and the second coordinate picks one: string 3 is moved by 3 / 6 =
        // 0.5, string 0 not at all.
        EXPECT_FLOAT_EQ(transform->GetTranslate()[1], static_cast<float>(i) / 6.0f);
        EXPECT_EQ(texturing->GetBaseMap()->GetFlags() & 0xFFu, 1u);
    }
    // A model's override replaces the table's colour.
    const tun::EntityID first = strings.GetStringVisual(0)->entity;
    // The override is keyed by the string index as text and holds for the dim colour only. The
    // bright colour of the same string still comes out with a red of 1.
    world.At(first).dimColors["0"] = {0.5f, 0.5f, 0.5f};
    EXPECT_FLOAT_EQ(TQStringColor(world, first, 0, false).y, 0.5f);
    EXPECT_FLOAT_EQ(TQStringColor(world, first, 0, true).x, 1.0f);
}

TEST_F(NotewayStringsTest, FadeMovesHalfAUnitASecond) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    const tun::EntityID id = visuals->GetStrings().GetStringVisual(0)->entity;
    // This call sets the starting colour at once, so the distance measured below belongs to the
    // second call alone.
    TQApplyStringBaseShape(world, id, 0, true, false);  // (1, 0, 0)
    world.delta = 0.1f;
    TQApplyStringBaseShape(world, id, 0, false, true);  // toward (0.25, 0.16, 0.16)
    auto* material = static_cast<KyMaterialProperty*>(BaseShape(world, id)->GetProperty(KyProperty::kMaterial));
    const KyColor c = material->GetEmittance();
    // The speed holds for the straight distance in RGB, not for each channel: 0.5 a second over
    // 0.1 s is 0.05. The whole way to the dim colour is about 0.78, so the step is not cut short
    // by arriving.
    const float moved = std::sqrt((1.0f - c.r) * (1.0f - c.r) + c.g * c.g + c.b * c.b);
    EXPECT_NEAR(moved, 0.05f, 1e-5f);
}

// The frame keeps each string's meshes between updates: every change to the
// string's scene must still show in the very next update, which colours
// exactly the meshes then below the scene's root.
TEST_F(NotewayStringsTest, EveryChangeToAStringsSceneShowsInTheNextUpdate) {
    struct Look {
        KyPointer<KyMesh> mesh;  // held: a detached mesh is still looked at
        bool coloured;           // by the next update
    };
    // One way of changing a string's scene. apply makes the change and returns the mesh to watch,
    // together with whether the next update should colour it.
    struct Case {
        const char* change;
        std::function<Look(hwtest::KitWorld&, tun::EntityID)> apply;
    };
    auto pieceMesh = [](KyNode* piece) {
        return KyPointer<KyMesh>(KyDynamicCast<KyMesh>(piece->GetObjectByName(KyFixedString("PieceShape"))));
    };
    auto node = [](KyNode* root, const char* name) {
        return KyDynamicCast<KyNode>(root->GetObjectByName(KyFixedString(name)));
    };
    const Case cases[] = {
        {"a mesh attached below a locator",  // only that locator's count of children changes
         [&](hwtest::KitWorld& world, tun::EntityID id) {
             KyPointer<KyNode> piece = highwaykit::BuildPiece("Extra");
             // The root's own count of children stays the same here, so comparing that count alone
             // would miss the new mesh.
             node(world.GetActorRoot(id), "Locator_String_Fret7_M")->AttachChild(piece);
             return Look{pieceMesh(piece), true};
         }},
        {"a locator's slot given to a mesh",  // every count stays; the locator loses its parent
         [&](hwtest::KitWorld& world, tun::EntityID id) {
             KyNode* root = world.GetActorRoot(id);
             KyPointer<KyNode> piece = highwaykit::BuildPiece("Extra");
             // The pointer is taken before DetachChild, because the piece may have been the mesh's
             // only owner and detaching would then free it.
             KyPointer<KyMesh> mesh = pieceMesh(piece);
             piece->DetachChild(mesh);
             const uint32_t children = root->GetChildCount();
             // SetAt replaces what was in slot 5 instead of adding a child, so a check that only
             // compares counts sees nothing new.
             root->SetAt(5, mesh);
             EXPECT_EQ(root->GetChildCount(), children);
             return Look{mesh, true};
         }},
        {"the base shape detached",
         [&](hwtest::KitWorld& world, tun::EntityID id) {
             // Holding the mesh here keeps it alive once the scene lets go of it, so the test can
             // still read its material afterwards.
             KyPointer<KyMesh> mesh = BaseShape(world, id);
             world.GetActorRoot(id)->DetachChild(mesh);
             return Look{mesh, false};
         }},
        {"a new scene for the entity",  // the old one freed but for what holds it
         [&](hwtest::KitWorld& world, tun::EntityID id) {
             world.GiveActor(id, highwaykit::BuildString(24));
             return Look{BaseShape(world, id), true};
         }},
    };
    const KyColor seeded{0.9f, 0.9f, 0.9f}, black{0.0f, 0.0f, 0.0f}, white{1.0f, 1.0f, 1.0f};
    for (const Case& c : cases) {
        hwtest::KitWorld world;
        auto visuals = Built(world);
        TQNotewayStrings& strings = visuals->GetStrings();
        world.delta = 0.1f;
        // This update must come before the change. Otherwise the meshes would first be looked up
        // in the changed scene, and a stale list could not show itself.
        strings.Update();  // the meshes are known from here on
        const tun::EntityID id = strings.GetStringVisual(2)->entity;
        const Look look = c.apply(world, id);
        ASSERT_NE(look.mesh, nullptr) << c.change;
        auto* material = static_cast<KyMaterialProperty*>(look.mesh->GetProperty(KyProperty::kMaterial));
        ASSERT_NE(material, nullptr) << c.change;
        // Both colours are set to values the update does not leave on a coloured mesh, so each one
        // tells whether the mesh was touched: a coloured mesh ends with white specular and another
        // emittance, a detached one keeps black and 0.9.
        material->SetSpecularColor(black);
        material->SetEmittance(seeded);
        strings.Update();
        EXPECT_EQ(material->GetSpecularColor(), look.coloured ? white : black) << c.change;
        // Two truth values are compared: the emittance must still equal the seed exactly when the
        // mesh was not to be coloured.
        EXPECT_EQ(material->GetEmittance() == seeded, !look.coloured) << c.change;
        // The other strings are coloured as before.
        auto* other = static_cast<KyMaterialProperty*>(
            BaseShape(world, strings.GetStringVisual(0)->entity)->GetProperty(KyProperty::kMaterial));
        EXPECT_EQ(other->GetSpecularColor(), white) << c.change;
    }
}

// A bend's weights go to the actor's sequences every update, and a new bend
// on another fret moves that fret's sequence, not the last one's.
TEST_F(NotewayStringsTest, BendWeightsFollowTheRunningBendsSequences) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    TQNotewayStrings& strings = visuals->GetStrings();
    // String 4 is one of the upper three, which bend with the A form for the right hand; hence the
    // A in the sequence names below.
    hwtest::FakeActor& actor = *world.At(strings.GetStringVisual(4)->entity).actor;
    world.delta = 0.25f;
    strings.StartBend(4, 5, 1.0f, false, 1.0f);
    const char* five = "String_Bend_Fret5_A_On";
    const char* seven = "String_Bend_Fret7_A_On";
    ASSERT_EQ(strings.GetStringVisual(4)->bendOnName, five);
    strings.Update();
    // The weight grows by rate times frame time, 1 * 0.25 = 0.25, and the reset sequence takes the
    // rest, 0.75, so the two add up to 1.
    EXPECT_FLOAT_EQ(actor.Named(five)->weight, 0.25f);
    EXPECT_FLOAT_EQ(actor.Named("String_Bend_Reset")->weight, 0.75f);
    strings.Update();
    EXPECT_FLOAT_EQ(actor.Named(five)->weight, 0.5f);
    strings.StopBend(4, false);
    EXPECT_FALSE(actor.Named(five)->active);
    // The new bend starts from zero, not from the 0.5 the last one reached: one update at rate 2
    // gives 2 * 0.25 = 0.5. Had the old weight carried over, the result would be 1.
    strings.StartBend(4, 7, 1.0f, false, 2.0f);
    strings.Update();
    EXPECT_FLOAT_EQ(actor.Named(seven)->weight, 0.5f);
    EXPECT_FLOAT_EQ(actor.Named("String_Bend_Reset")->weight, 0.5f);
    EXPECT_FLOAT_EQ(actor.Named(five)->weight, 0.5f);  // left where it stopped
}

TEST_F(NotewayStringsTest, SustainFretZeroStoresOneAndTheResetStopsOnTheThirdUpdate) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    TQNotewayStrings& strings = visuals->GetStrings();
    const tun::EntityID id = strings.GetStringVisual(2)->entity;
    hwtest::FakeActor& actor = *world.At(id).actor;
    strings.SetSustain(2, 0, 0.25f);
    // Fret 0 is stored as 1 although the fret0 sequence plays. This is why the later call with
    // fret 1 counts as the same sustain: it does not restart the sequence and only changes the
    // blend, leaving 1 - 0.75 = 0.25 for the reset.
    EXPECT_EQ(strings.GetStringVisual(2)->sustainFret, 1);
    EXPECT_TRUE(actor.Named("String_Sustain_fret0_On")->active);
    EXPECT_FLOAT_EQ(actor.Named("String_Sustain_fret0_On")->frequency, 2.0f);
    const int starts = actor.Named("String_Sustain_fret0_On")->starts;
    strings.SetSustain(2, 1, 0.75f);  // the same stored fret: only the blend
    EXPECT_EQ(actor.Named("String_Sustain_fret0_On")->starts, starts);
    EXPECT_FLOAT_EQ(strings.GetStringVisual(2)->sustainAmount, 0.75f);
    EXPECT_FLOAT_EQ(actor.Named("String_Sustain_Reset")->weight, 0.25f);

    strings.ResetSustainEffect(2);
    EXPECT_FALSE(actor.Named("String_Sustain_fret0_On")->active);
    // A stored fret of -1 means that no sustain is running. The reset sequence goes on after that,
    // and its stop waits in the pending list until the third update.
    EXPECT_EQ(strings.GetStringVisual(2)->sustainFret, -1);
    ASSERT_TRUE(actor.Named("String_Sustain_Reset")->active);
    strings.Update();
    strings.Update();
    EXPECT_TRUE(actor.Named("String_Sustain_Reset")->active);
    strings.Update();
    EXPECT_FALSE(actor.Named("String_Sustain_Reset")->active);
    EXPECT_EQ(strings.GetPendingStopCount(), 0u);
}

TEST_F(NotewayStringsTest, VibratoNeedsAFretInRangeAndModeZeroPlaysTheRest) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    TQNotewayStrings& strings = visuals->GetStrings();
    hwtest::FakeActor& actor = *world.At(strings.GetStringVisual(1)->entity).actor;
    // Three calls that must change nothing: a fret above the range, fret 0 with mode 1, and a
    // negative mode with a usable fret. The stored fret is still -1 after all of them.
    strings.SetVibrato(1, 1, 27);
    strings.SetVibrato(1, 1, 0);
    strings.SetVibrato(1, -1, 5);
    EXPECT_EQ(strings.GetStringVisual(1)->vibratoFret, -1);
    strings.SetVibrato(1, 0, 5);
    EXPECT_TRUE(actor.Named("String_Vibrato_fret0_On")->active);
    EXPECT_NEAR(actor.Named("String_Vibrato_fret0_On")->startOffset, 0.05f, 1e-6f);
    // Starting another vibrato on the string first stops the sequence that is playing, so the two
    // do not run together.
    strings.SetVibrato(1, 1, 7);
    EXPECT_FALSE(actor.Named("String_Vibrato_fret0_On")->active);
    EXPECT_TRUE(actor.Named("String_Vibrato_fret7_On")->active);
}

TEST_F(NotewayStringsTest, ReleasedBendFallsAtItsRateAndEndsHidingTheGhost) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    TQNotewayStrings& strings = visuals->GetStrings();
    const tun::EntityID ghost = strings.GetGhostVisual(4)->entity;
    world.delta = 0.25f;
    strings.StartBend(4, 3, 1.0f, true, 2.0f);
    strings.Update();
    EXPECT_FLOAT_EQ(strings.GetGhostVisual(4)->bendWeight, 0.5f);
    EXPECT_TRUE(world.At(ghost).shown);
    EXPECT_TRUE(world.At(ghost).attached);
    // The fret asked for here, 9, is ignored and the bend stays on 3. A caller that wants another
    // fret has to stop the bend first.
    strings.StartBend(4, 9, 0.75f, true, 1.0f);  // a running bend: target and rate only
    EXPECT_EQ(strings.GetGhostVisual(4)->bendFret, 3);
    EXPECT_FLOAT_EQ(strings.GetGhostVisual(4)->bendTarget, 0.75f);
    // At rate 4 one update would take off 4 * 0.25 = 1, more than the 0.5 reached so far, so the
    // weight must stop at 0 and not go negative.
    strings.ReleaseBend(4, true, 4.0f);
    strings.Update();
    EXPECT_FLOAT_EQ(strings.GetGhostVisual(4)->bendWeight, 0.0f);
    // Reaching zero does not yet end the bend. The update after that clears the fret and then
    // hides and detaches the ghost.
    strings.Update();
    EXPECT_EQ(strings.GetGhostVisual(4)->bendFret, -1);
    EXPECT_FALSE(world.At(ghost).shown);
    EXPECT_FALSE(world.At(ghost).attached);
}

TEST_F(NotewayStringsTest, DimmingFollowsTheNotesAndThePhrases) {
    hwtest::KitWorld world;
    auto visuals = Built(world);
    TQNotewayStrings& strings = visuals->GetStrings();
    strings.EnableDimming();
    world.delta = 0.5f;
    TQHighwayPhrase phrase;
    phrase.start = 10.0f;
    phrase.end = 20.0f;
    phrase.stringFlags[5] = 1;
    host.chart.phrases = {phrase};

    // Song time 30 lies under no phrase: every idle string dims at once.
    host.time = 30.0f;
    strings.Update();  // no note: every string idle
    // Two updates cover only 2 * 0.5 = 1 s, half of the 2 s timer, so the strings dimmed here did
    // not wait for it.
    strings.Update();
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(strings.GetStringVisual(i)->dimmed) << i;

    // Under the phrase a single note on string 2 lights it; string 5's flag
    // lights it too.
    host.time = 12.0f;
    TQHighwayItem note;
    note.kind = TQHighwayItem::kSingleNote;
    // Song time is 12, still ahead of the note's window at 12.4. Being among the active items is
    // enough to light the string.
    note.time = 12.5f;
    note.windowStart = 12.4f;
    note.windowEnd = 12.6f;
    note.string = 2;
    host.items = {note};
    strings.Update();  // string 2 stops being idle, its timer refilled
    strings.Update();
    EXPECT_FALSE(strings.GetStringVisual(2)->dimmed);
    EXPECT_FALSE(strings.GetStringVisual(5)->dimmed);
    EXPECT_TRUE(strings.GetStringVisual(0)->dimmed);

    // The note passes: string 2 stays lit until its 2 s timer runs out.
    host.items.clear();
    strings.Update();
    strings.Update();
    EXPECT_FALSE(strings.GetStringVisual(2)->dimmed);
    // With the two updates above this makes six without a note, or 3 s, which is past the 2 s
    // timer. After those first two, 1 s, the string had to be lit still.
    for (int i = 0; i < 4; ++i) strings.Update();
    EXPECT_TRUE(strings.GetStringVisual(2)->dimmed);

    // A chord with string 0 not played leaves it idle; keepLit lights one.
    TQHighwayItem chord;
    chord.kind = TQHighwayItem::kChord;
    chord.time = 13.0f;
    chord.windowStart = 12.9f;
    chord.windowEnd = 13.1f;
    for (int s = 0; s < 6; ++s) chord.chordFrets[s] = s == 0 ? -1 : 3;
    host.items = {chord};
    // String 0 is idle because the chord leaves it out, and would stay dim. The action keeps it
    // lit without ending its idle state, which is why idle and dimmed are checked apart.
    strings.PlayStringAction(0, "Turn_On", 0, 0);
    strings.Update();
    strings.Update();
    EXPECT_TRUE(strings.GetStringVisual(0)->idle);
    EXPECT_FALSE(strings.GetStringVisual(0)->dimmed);
    EXPECT_FALSE(strings.GetStringVisual(1)->idle);
    EXPECT_FLOAT_EQ(strings.GetStringVisual(1)->dimTimer, 2.0f);
}

TEST_F(NotewayStringsTest, IndicesOutsideTheStringsDoNothingAndWarnOnce) {
    hwtest::KitWorld world;
    world.options["GuitarClass"] = "Bass";
    auto visuals = Built(world);
    TQNotewayStrings& strings = visuals->GetStrings();
    EXPECT_EQ(strings.GetStringVisual(6), nullptr);
    EXPECT_EQ(strings.GetGhostVisual(-1), nullptr);
    EXPECT_NE(strings.GetStringVisual(5), nullptr);
    // The limit is the instrument's string count, not the number of records: record 4 exists on a
    // bass, but the call must leave it alone and set the sustain warning bit.
    strings.SetSustain(4, 3, 1.0f);  // a bass has four strings
    strings.StartBend(-1, 3, 1.0f, false, 1.0f);
    EXPECT_NE(strings.GetWarnings() & TQNotewayStrings::kWarnSustain, 0u);
    EXPECT_NE(strings.GetWarnings() & TQNotewayStrings::kWarnBend, 0u);
    EXPECT_EQ(strings.GetWarnings() & TQNotewayStrings::kWarnVibrato, 0u);
    EXPECT_EQ(strings.GetStringVisual(4)->sustainFret, -1);
}

TEST_F(NotewayStringsTest, BuildStepBeforeBeginAndAfterTheEnd) {
    hwtest::KitWorld world;
    TQNotewayVisuals visuals(world);
    // BuildStep answers 1 while there is work pending and 0 once it is done. Before the build has
    // begun it must answer 1 and spawn nothing, so that a caller polling it does not take the
    // strings for finished.
    EXPECT_EQ(visuals.GetStrings().BuildStep(), 1);
    EXPECT_TRUE(world.spawned.empty());
    auto built = Built(world);
    const size_t spawned = world.spawned.size();
    EXPECT_EQ(built->GetStrings().BuildStep(), 0);
    EXPECT_EQ(world.spawned.size(), spawned);
}

}  // namespace
