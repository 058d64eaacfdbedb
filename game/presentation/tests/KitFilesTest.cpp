// The highway built from the files fv_highwaykit writes: the kit is written
// to a folder, every actor's scene is read back from its .kyf file, and the
// frame reads its layout and the lanes their points from them.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <unistd.h>

#include "engine/animation/actors/KyActorManager.h"
#include "engine/animation/actors/KyKFMTool.h"
#include "engine/animation/sequences/KyControllerManager.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/stream/KyMemStream.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/stream/KyStream.h"
#include "game/presentation/highway/NotewayLanes.h"
#include "game/presentation/highway/NotewayPart.h"
#include "game/presentation/highway/NotewayStrings.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/StringSet.h"
#include "game/presentation/tests/KitWorld.h"
#include "tools/highwaykit/KitWriter.h"

namespace {

// Writes a whole kit into a folder of its own before each test and deletes it afterwards, so a
// test may change the files freely. Tests that build a highway call FromFiles on their world first
// and Built second.
class KitFilesTest : public hwtest::HighwayTest {
protected:
    void SetUp() override {
        HighwayTest::SetUp();
        // The sequence files hold clips: their classes come with the library.
        KyAnimationLibrary::Init();
        // One folder a test process: the shards of the program run at once.
        folder = (std::filesystem::path(::testing::TempDir()) / ("highwaykit-" + std::to_string(getpid()))).string();
        // A process id can come round again, and WriteKit keeps foreign lines it finds in the
        // metadata, so leftovers of an earlier run could change what a test reads.
        std::filesystem::remove_all(folder);
        std::string reason;
        // A fatal failure here makes the test framework skip the test body, but TearDown still
        // runs and removes whatever was written.
        ASSERT_TRUE(highwaykit::WriteKit(folder, reason)) << reason;
    }
    void TearDown() override {
        // The steps of SetUp are undone in reverse order, the base fixture last.
        std::filesystem::remove_all(folder);
        KyAnimationLibrary::Shutdown();
        HighwayTest::TearDown();
    }
    // Every actor's scene replaced by the one read from its file.
    void FromFiles(hwtest::KitWorld& world) {
        // Has to run before the frame is built, because the prototypes are what fill in an entity.
        // Models without a scene file keep the prototype they had.
        for (auto& [model, prototype] : world.prototypes) {
            const std::string file = highwaykit::SceneFileOf(model);
            if (file.empty()) continue;
            // The old prototype is copied into the lambda before the assignment replaces it;
            // captured by reference, it would end up calling itself. It still runs first, so all
            // it sets up other than the root stays.
            prototype = [this, inner = prototype, file](hwtest::TestWorld& w, tun::EntityID id) {
                inner(w, id);
                KyPointer<KyNode> scene = Load(folder + "/" + file);
                // Leaves only this lambda, not the test: the failure is recorded, the entity keeps
                // the root its old prototype gave it, and building goes on.
                ASSERT_NE(scene, nullptr) << file;
                w.At(id).root = scene;
            };
        }
    }
    // Returns null when the stream cannot be read, when it holds no objects, or when its first
    // object is not a node. Callers must check, as a missing file also ends up here, as empty
    // bytes.
    KyPointer<KyNode> Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        KyStream stream;
        if (!stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())) || stream.GetObjectCount() == 0) {
            return nullptr;
        }
        return KyPointer<KyNode>(KyDynamicCast<KyNode>(stream.GetObjectAt(0)));
    }
    std::unique_ptr<TQNotewayVisuals> Built(hwtest::KitWorld& world) { return hwtest::BuildFrame(world); }
    std::string folder;
};

TEST_F(KitFilesTest, TheKitWritesEveryFileItLists) {
    for (const highwaykit::KitFile& file : highwaykit::KitFiles()) {
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + file.path)) << file.path;
    }
    std::string text, reason;
    ASSERT_TRUE(highwaykit::DumpFile(folder + "/Database/Guitars.json", text, reason));
    EXPECT_NE(text.find("Halden_Junior_Vintage"), std::string::npos);
    EXPECT_NE(text.find("Halden_Stormbird_Bass"), std::string::npos);
    // Scenes are dumped from the Scenes folder elsewhere in these tests; a scene name under Models
    // must be refused rather than give an empty success.
    EXPECT_FALSE(highwaykit::DumpFile(folder + "/Models/TQHighwayGuitarRH.kyf", text, reason));
}

TEST_F(KitFilesTest, AnotherWritersMetadataInTheFolderStays) {
    const std::string names = folder + "/asset-web-metadata/name.nt";
    {
        // Appended, so the lines the kit wrote in SetUp stay and the file holds both writers'
        // lines when the kit is written again.
        std::ofstream out(names, std::ios::app);
        out << "<urn:uuid:0> <http://example/name> \"Other\" .\n";
    }
    std::string reason;
    ASSERT_TRUE(highwaykit::WriteKit(folder, reason)) << reason;
    std::ifstream in(names);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"Other\""), std::string::npos);
    EXPECT_NE(text.find("\"TQFretMarker\""), std::string::npos);
    // Written twice, the kit's own lines are not doubled.
    EXPECT_EQ(text.find("\"TQFretMarker\""), text.rfind("\"TQFretMarker\""));
}

// Each actor file's sequences are files of their own with a length, an end
// key and a cycle; the marker's loop plays on, a bend's shape stops.
TEST_F(KitFilesTest, EverySequenceAnActorFileNamesIsWritten) {
    int named = 0;
    for (const highwaykit::KitFile& file : highwaykit::KitFiles()) {
        if (file.kind != "actor") continue;
        std::ifstream in(folder + "/" + file.path);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("ANIMATION#", 0) != 0) continue;
            // Cuts the file name out from the right. In "#FX_Hit.kf#INDEX" end is 10; the search
            // for '#' from 9 backwards finds position 0, so start is 1 and the 9 characters
            // "FX_Hit.kf" are taken. Searching from end itself would find the '#' of "#INDEX"
            // again.
            const size_t end = line.rfind("#INDEX");
            const size_t start = line.rfind('#', end - 1) + 1;
            std::string text, reason;
            const std::string sequence = folder + "/Sequences/" + line.substr(start, end - start);
            EXPECT_TRUE(highwaykit::DumpFile(sequence, text, reason)) << sequence << ": " << reason;
            ++named;
        }
    }
    // Without a lower bound the test would pass with nothing checked if the line format changed
    // and no line matched any more.
    EXPECT_GT(named, 100);
    std::string text, reason;
    // Each clip with the evaluators that move its actor's shapes.
    const struct {
        const char* file;
        // The whole dump, compared as one text, so an evaluator too many fails just as a missing
        // one does. "Lit_On" has no evaluator line at all.
        const char* dump;
    } clips[] = {
        {"FX_Neutral_Loop", "sequence \"FX_Neutral_Loop\": 2 s, end key \"end\", LOOP\n"
                            "  evaluator \"FretMarkerShape\": 0 position, 0 rotation, 3 scale keys\n"},
        {"String_Bend_Fret3_A_On", "sequence \"String_Bend_Fret3_A_On\": 0.5 s, end key \"end\", CLAMP\n"
                                   "  evaluator \"StringBaseShape\": 2 position, 0 rotation, 0 scale keys\n"},
        {"FX_Hit", "sequence \"FX_Hit\": 0.5 s, end key \"end\", CLAMP\n"
                   "  evaluator \"PieceShape\": 0 position, 0 rotation, 2 scale keys\n"},
        {"FingerBar_03_flipped", "sequence \"FingerBar_03_flipped\": 0.5 s, end key \"end\", CLAMP\n"
                                 "  evaluator \"FingerBarShape\": 0 position, 0 rotation, 2 scale keys\n"},
        {"Lit_On", "sequence \"Lit_On\": 0.5 s, end key \"end\", CLAMP\n"},
        {"FX_Fail_Single", "sequence \"FX_Fail_Single\": 0.5 s, end key \"end\", CLAMP\n"
                           "  evaluator \"FretMarkerShape\" KyMaterialColorController DIFF: 3 keys\n"
                           "  evaluator \"FretMarkerShape\" KyMaterialColorController SELF_ILLUM: 3 keys\n"
                           "  evaluator \"FretMarkerShape\": 0 position, 0 rotation, 3 scale keys\n"},
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.file);
        ASSERT_TRUE(highwaykit::DumpFile(folder + "/Sequences/" + clip.file + ".kf", text, reason)) << reason;
        EXPECT_EQ(text, clip.dump);
    }
    EXPECT_FALSE(highwaykit::DumpFile(folder + "/Scenes/Peg.kyf.kf", text, reason));
}

// Every actor file of the kit loads with its model and every clip, and a
// clip moves the shape it names: the fret marker's loop pulses, the
// finger bar lies across the strings it is asked to cover.
// An actor file read as the KFM factory reads it; null when it does not load.
KyPointer<KyActorManager> LoadKitActor(const std::string& path, KyPointer<KyKFMTool>& tool) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KyMemStream file(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The tool is handed back through the reference even when reading fails, so only the returned
    // actor tells whether the load worked.
    tool = new KyKFMTool();
    // ReadFile reports success as 0.
    if (tool->ReadFile(file, path.c_str()) != 0) return nullptr;
    return KyActorManager::Create(tool, path.c_str(), false, true);
}

TEST_F(KitFilesTest, TheActorFilesLoadWholeAndTheirClipsMoveTheirShapes) {
    size_t actors = 0;
    for (const highwaykit::KitFile& file : highwaykit::KitFiles()) {
        if (file.kind != "actor") continue;
        SCOPED_TRACE(file.path);
        KyPointer<KyKFMTool> tool;
        KyPointer<KyActorManager> actor = LoadKitActor(folder + "/" + file.path, tool);
        ASSERT_NE(actor, nullptr);
        // Made only when the model and every clip loaded.
        for (uint32_t id : tool->GetSequenceIDs()) EXPECT_NE(actor->GetSequence(id), nullptr) << id;
        ++actors;
    }
    // Keeps the loop from passing on an empty or badly filtered file list.
    EXPECT_GT(actors, 20u);

    const struct {
        const char* actor;
        const char* clip;
        const char* shape;
        // The marker's loop lasts 2 s, so 1 s is its middle, where the shape is at its largest.
        float scale;  // at 1 s
    } moves[] = {
        {"Actors/TQFretMarker.kfm", "FX_Neutral_Loop", "FretMarkerShape", 1.15f},
        {"Actors/TQMarkerShape.kfm", "FingerBar_04", "FingerBarShape", 2.0f},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.clip);
        KyPointer<KyKFMTool> tool;
        KyPointer<KyActorManager> actor = LoadKitActor(folder + "/" + move.actor, tool);
        ASSERT_NE(actor, nullptr);
        const uint32_t id = actor->GetSequenceID(KyFixedString(move.clip));
        KyAVObject* shape = actor->GetModelRoot()->GetObjectByName(KyFixedString(move.shape));
        ASSERT_NE(shape, nullptr);
        // Checked before the clip starts, so that a different scale at the end can only come from
        // the clip.
        EXPECT_FLOAT_EQ(shape->GetScale(), 1.0f);
        ASSERT_NE(actor->ActivateSequence(id, 0, 1.0f, 0.0f, KyActorManager::INVALID_SEQUENCE_ID, 1.0f, 0.0f, false,
                                          0.0f),
                  nullptr);
        // Begins at 0 so that the clip's time and the time passed in agree, and the last step then
        // samples it at 1 s.
        for (float t : {0.0f, 0.5f, 1.0f}) {
            // The actor and its controller manager are both stepped with the same time, the actor
            // first.
            actor->Update(t);
            actor->GetControllerManager()->Update(t);
        }
        EXPECT_NEAR(shape->GetScale(), move.scale, 1e-3f);
    }
}

// The fret marker's success and failure clips flash its material green and
// red at a quarter of their length and bring it back to its grey.
TEST_F(KitFilesTest, TheFretMarkersSuccessAndFailureFlashItsColour) {
    const struct {
        const char* clip;
        float r, g, b;  // the diffuse colour at the flash
    } flashes[] = {{"FX_Success_Single", 0.1f, 0.9f, 0.1f}, {"FX_Fail_Single", 0.9f, 0.1f, 0.1f}};
    for (const auto& flash : flashes) {
        SCOPED_TRACE(flash.clip);
        KyPointer<KyKFMTool> tool;
        KyPointer<KyActorManager> actor = LoadKitActor(folder + "/Actors/TQFretMarker.kfm", tool);
        ASSERT_NE(actor, nullptr);
        KyAVObject* shape = actor->GetModelRoot()->GetObjectByName(KyFixedString("FretMarkerShape"));
        ASSERT_NE(shape, nullptr);
        KyMaterialProperty* material = nullptr;
        // Walks the shape's property list up to the first material. The cast gives null for other
        // kinds of property, which keeps the loop going.
        for (auto* link = shape->GetPropertyList().GetHead(); link != nullptr && material == nullptr; link = link->next)
            material = KyDynamicCast<KyMaterialProperty>(link->item);
        ASSERT_NE(material, nullptr);
        // The green channel at rest is 0.8, unlike either flash (0.9 for success, 0.1 for
        // failure), so the values checked later show that the clip changed the colour.
        EXPECT_FLOAT_EQ(material->GetDiffuseColor().g, 0.8f);
        const uint32_t id = actor->GetSequenceID(KyFixedString(flash.clip));
        KySequenceData* data = actor->GetSequence(id);
        ASSERT_NE(data, nullptr);
        ASSERT_NE(actor->ActivateSequence(id, 0, 1.0f, 0.0f, KyActorManager::INVALID_SEQUENCE_ID, 1.0f, 0.0f, false,
                                          0.0f),
                  nullptr);
        // The flash sits at a quarter of the clip. The failure clip lasts 0.5 s, so it is sampled
        // at 0.125 s. Taking the time from the duration keeps the test valid if the clips get
        // longer or shorter.
        const float peak = data->GetDuration() * 0.25f;
        for (float t : {0.0f, peak}) {
            actor->Update(t);
            actor->GetControllerManager()->Update(t);
        }
        const KyColor colour = material->GetDiffuseColor();
        EXPECT_NEAR(colour.r, flash.r, 1e-3f);
        EXPECT_NEAR(colour.g, flash.g, 1e-3f);
        EXPECT_NEAR(colour.b, flash.b, 1e-3f);
        // The glow flashes at half the diffuse colour: green 0.9 gives 0.45 for success, and 0.1
        // gives 0.05 for failure.
        EXPECT_NEAR(material->GetEmittance().g, flash.g * 0.5f, 1e-3f);
    }
}

// The feedback content names what the highway plays and reads: every
// finger bar the fret-hand markers ask for, the look's hit and its string's
// colour, the flash of the fret markers.
TEST_F(KitFilesTest, FeedbackModelsCarryTheSequencesAndPropertiesTheHighwayAsks) {
    // A file that cannot be opened reads as an empty text, so each search in it fails and the test
    // with it.
    auto read = [this](const std::string& path) {
        std::ifstream in(folder + "/" + path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string marker = read("Actors/TQMarkerShape.kfm");
    // The name is searched with the '#' before it and ".kf#" after it, so "FingerBar_03_flipped"
    // cannot stand in for a plain "FingerBar_03", nor the other way round.
    for (const char* name : {"FingerBar_reset", "number_reset", "FingerBar_01", "FingerBar_06", "FingerBar_03_flipped",
                             "FingerBar_06_flipped"})
        EXPECT_NE(marker.find(std::string("#") + name + ".kf#"), std::string::npos) << name;
    EXPECT_NE(read("Models/TQMarkerShape.flat").find("Finger"), std::string::npos);
    const std::string look = read("Actors/TQResultLookSustained_G.kfm");
    EXPECT_NE(look.find("#FX_Hit.kf#"), std::string::npos);
    // The string's letter in the actor name picks its model: the look for G uses scene 3. The dump
    // at the end of this test checks that this scene is really there and readable.
    EXPECT_NE(look.find("MODEL#Look_3.kyf#"), std::string::npos);
    EXPECT_NE(read("Actors/TQStringEffectSlide_B.kfm").find("#color_green.kf#"), std::string::npos);
    EXPECT_NE(read("Actors/TQFretMarker.kfm").find("#FX_AnchorPreview_On.kf#"), std::string::npos);
    EXPECT_NE(read("Actors/TQFXWrongFret.kfm").find("#Error_Tail_On.kf#"), std::string::npos);
    std::string text, reason;
    EXPECT_TRUE(highwaykit::DumpFile(folder + "/Scenes/Look_3.kyf", text, reason)) << reason;
}

TEST_F(KitFilesTest, ThePartModelsCarryTheClipFadeComponentWithTheirSlots) {
    auto read = [this](const std::string& model) {
        std::ifstream in(folder + "/Models/" + model + ".flat");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The component's model id 0xB172E2FA as the file writes it.
    const std::string mixin = "<mixin id=\"2977096442\" name=\"TQClipFadeEffectComponent\" type=\"BuiltinModel\"/>";
    struct Row {
        const char* model;
        int slot;  // -1: no component
    };
    // The slot belongs to the model: most parts use 0, the inlays 4 and the fret marker 15. The
    // two feedback models at the end must have no component.
    const Row rows[] = {{"TQHighwayGuitarRH", 0},  {"TQHighwayBassLH", 0},          {"TQGuitarStringStandard", 0},
                        {"TQGuitarStringGhostBass", 0}, {"TQGuitarDecorativeRightHand", 0}, {"TQPegDecorative", 0},
                        {"TQGuitarInteractiveLeftHandBass", 0}, {"TQGuitarFrameAssetMPStandard3x3", 0},
                        {"TQGuitarInlay", 4},      {"TQFretMarker", 15},           {"TQMarkerShape", -1},
                        {"TQFXStringError", -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        const std::string text = read(row.model);
        // Needed for the rows with -1: they check that text is absent, which an empty or missing
        // file would satisfy.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find(mixin) != std::string::npos, row.slot >= 0);
        // The closing quote is part of the text searched for, so an expected slot of 1 would not
        // be satisfied by 15.
        const std::string slot = "name=\"ClipFadeSlot\" type=\"UInt16\" source=\"TQClipFadeEffectComponent\"><set value=\"" +
                                 std::to_string(row.slot) + "\"/>";
        if (row.slot >= 0) EXPECT_NE(text.find(slot), std::string::npos);
        else EXPECT_EQ(text.find("ClipFadeSlot"), std::string::npos);
    }
}

TEST_F(KitFilesTest, TheHighwayFromTheFilesHasItsLayoutAndLanePoints) {
    hwtest::KitWorld world(highwaykit::kKitFrets);
    // Must come before Built, which spawns the entities from the prototypes; replaced later, they
    // would have no effect on this frame.
    FromFiles(world);
    auto visuals = Built(world);
    EXPECT_EQ(visuals->GetLayout().stringCount, 6);
    EXPECT_EQ(visuals->GetLayout().fretCount, 24);
    // One more bar than frets, because each fret lies between two bars: fret 1 between bars 0 and
    // 1, fret 24 between bars 23 and 24.
    EXPECT_EQ(visuals->GetLayout().fretBarCount, 25);
    TQNotewayLanes lanes;
    lanes.Fill(*visuals);
    for (int fret : {1, 12, 22}) {
        // A lane runs down the middle of its fret, so its y is the mean of the two bars around it,
        // and it is the same at the far and the near end.
        const float middle = (highwaykit::FretBarX(fret - 1) + highwaykit::FretBarX(fret)) * 0.5f;
        const tov::Point3 far = lanes.GetLanePoint(fret, TQNotewayLanes::kSpawn);
        const tov::Point3 near = lanes.GetLanePoint(fret, TQNotewayLanes::kEnd);
        EXPECT_NEAR(far.y, middle, 1e-4f) << fret;
        // The lanes run away towards -x; the near row sits a little into
        // them.
        EXPECT_NEAR(far.x, -highwaykit::kHighwayDepth, 1e-3f) << fret;
        EXPECT_NEAR(near.y, middle, 1e-4f) << fret;
        EXPECT_NEAR(near.x, -0.82619333f, 1e-4f) << fret;
    }
    // Fret 12 sits at half the neck.
    tov::Point3 bar;
    // The position comes back through the last argument and means something only if the call
    // returns true, hence the fatal check.
    ASSERT_TRUE(visuals->GetFrets().GetFretBarPosition(12, true, bar));
    EXPECT_NEAR(bar.y, highwaykit::kNeckLength * 0.5f, 1e-3f);
}

TEST_F(KitFilesTest, ABassFromTheFilesHasFourStringsOnItsFourAttachPoints) {
    hwtest::KitWorld world(highwaykit::kKitFrets);
    // Set before the frame is built, because the class chosen then decides the number of strings
    // and pegs.
    world.options["GuitarClass"] = "Bass";
    FromFiles(world);
    auto visuals = Built(world);
    EXPECT_EQ(visuals->GetLayout().instrumentKind, 2u);
    EXPECT_EQ(visuals->GetLayout().stringCount, 4);
    EXPECT_EQ(visuals->GetInstrument().pegSet.count, 4);
    const tun::EntityID first = visuals->GetStrings().GetStringVisual(0)->entity;
    // The first string of a bass sits four string spacings up, not at z 0, so a string's index
    // alone does not give its height.
    EXPECT_FLOAT_EQ(world.At(first).points[0xFD95CA52].z, 4.0f * highwaykit::kStringSpacing);
}

}  // namespace
