// The chord names in 3D letters: model files from chord names (and names
// that would leave the chord folder), the models' material and colour, the
// flash, and binding, showing, flying away and finishing under the owner's
// "ChordName" node.
#include "game/presentation/render/ChordName3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/presentation/effects/ColorizeMaterial.h"
#include "tov/Math/Random.h"
#include "tov/Strings/InternedString.h"

namespace {

namespace fs = std::filesystem;

// Drives the single chord and the display that holds several of them against a small in-memory
// world, with real model files written to a temporary folder. A test writes its chord files first,
// because a chord reads its file while it is being constructed; it then calls the chord or the
// display and compares flags, colours, parents and recorded calls. The world is the shared state:
// it supplies the owner and the scene graph that holds the chord node, and it records reads, live
// scene graphs and actor calls. The fixture starts the engine libraries before each test and stops
// them after it.
constexpr float kPi = 3.14159265358979f;
constexpr TQChordNameEntity kMinigame = 7, kOwner = 8;

// Files under a folder of the test's, one scene graph a chord, the owner's
// graph with its "ChordName" node; every call that reaches the program is a
// line of the log.
class World : public ITQChordNameWorld {
public:
    bool ReadSceneFile(const std::string& path, std::vector<KyPointer<KyObject>>& objects) override {
        // Recorded before the read, so a path shows up even when its file is missing; an empty
        // list proves that no read was tried. The path is kept as the caller gave it, without the
        // test's root.
        reads.push_back(path);
        return TQReadChordSceneFile((root / path).string(), objects);
    }
    uint32_t CreateSceneGraph(const std::vector<KyAVObject*>& models) override {
        // The handle is raised before use, so the first graph gets 1 and 0 is not given out. Only
        // the number of models is kept, not the models.
        graphs[++handles] = models.size();
        return handles;
    }
    void RemoveSceneGraph(uint32_t handle) override { graphs.erase(handle); }
    TQChordNameEntity GetEntityRef(TQChordNameEntity entity, uint32_t property) override {
        // Only the minigame asked for this one property yields the owner; another entity or
        // property gives 0, the value that stands for no entity.
        return entity == kMinigame && property == 0xAC1E17E8 ? owner : 0;
    }
    KyAVObject* GetSceneGraphOfEntity(TQChordNameEntity entity) override {
        return entity == kOwner ? ownerGraph.Get() : nullptr;
    }
    void ResetActor(TQChordNameEntity entity) override { log.push_back("reset " + std::to_string(entity)); }
    void SetTargetAnimation(TQChordNameEntity entity, const char* animation) override {
        log.push_back("target " + std::to_string(entity) + " " + animation);
    }

    fs::path root;
    // A test sets this to 0 before it constructs the display to play a minigame without an owner.
    TQChordNameEntity owner = kOwner;
    KyPointer<KyNode> ownerGraph;
    std::vector<std::string> reads, log;
    // Live scene graphs, from handle to the number of models each was made with. Removal erases
    // the entry, so an empty map means that no graph was left behind.
    std::map<uint32_t, size_t> graphs;
    uint32_t handles = 0;
};

class ChordName3DTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        // One folder per test name keeps the tests' files apart. It is emptied first, since a run
        // that broke off may have left files that a missing-file test would then find.
        world.root = fs::path(::testing::TempDir()) /
                     ("chordnames_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(world.root);
        fs::create_directories(world.root / "Data/TQAssets/TQ_ZazoDoror/ChordTapper/3DUI");
        // The owner: a root with the "ChordName" node below a child.
        world.ownerGraph = new KyNode();
        KyPointer<KyNode> body(new KyNode());
        chordNode = new KyNode();
        chordNode->SetName(KyFixedString("ChordName"));
        body->AttachChild(chordNode);
        world.ownerGraph->AttachChild(body);
        colorize = new TQColorizeMaterial();
    }
    void TearDown() override {
        // The fixture's members are destroyed only after TearDown returns, so the engine objects
        // are released here, while the libraries that serve them still run. The shutdowns then go
        // in the reverse order of the starts.
        chordNode = nullptr;
        world.ownerGraph = nullptr;
        colorize = nullptr;
        fs::remove_all(world.root);
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }

    // A chord's file: `letters` top-level nodes, each holding one mesh (a
    // letter) and a node with one more.
    void WriteChord(const fs::path& file, int letters) {
        KyStream stream;
        for (int i = 0; i < letters; ++i) {
            KyPointer<KyNode> letter(new KyNode());
            letter->AttachChild(MakeMesh());
            KyPointer<KyNode> inner(new KyNode());
            inner->AttachChild(MakeMesh());
            letter->AttachChild(inner);
            stream.InsertObject(letter);
        }
        // A failed save ends only this helper: the calling test records the failure and runs on.
        ASSERT_TRUE(stream.Save(file.string().c_str()));
    }
    void WriteChord(const char* fileName, int letters) {
        WriteChord(world.root / "Data/TQAssets/TQ_ZazoDoror/ChordTapper/3DUI" / fileName, letters);
    }
    static KyPointer<KyMesh> MakeMesh() {
        using S = KyDataStream;
        using E = KyDataStreamElement;
        KyPointer<KyMesh> mesh(new KyMesh());
        const float positions[] = {0, 0, 0, 0, 1, 0, 1, 1, 0};
        const uint16_t indices[] = {0, 1, 2};
        const uint8_t access = S::CPU_WRITE_STATIC | S::GPU_READ;
        mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, 3, access, S::USAGE_VERTEX, positions);
        mesh->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, 3, access, S::USAGE_INDEX, indices);
        return mesh;
    }
    static KyColorA Selected(KyMesh* mesh) {
        auto* selected = KyDynamicCast<KyColorExtraData>(mesh->GetExtraData(KyFixedString("SelectedColor")));
        // A missing colour gives -1 in each channel, which no expected value here equals, so it
        // can't pass for a real colour.
        return selected != nullptr ? selected->GetValue() : KyColorA{-1, -1, -1, -1};
    }
    static KyAlphaProperty* Alpha(KyMesh* mesh) {
        return static_cast<KyAlphaProperty*>(mesh->GetProperty(KyProperty::kAlpha));
    }

    World world;
    KyPointer<KyNode> chordNode;
    KyPointer<KyMaterial> colorize;
};

// The rows show the mapping: # becomes S, b becomes P, m becomes N, dim becomes I, and a part in
// parentheses is dropped. "Dm7b5" thus gives D, N, 7, P, 5. Slashes, backslashes and colons give
// an empty name, unless they stand inside the dropped parentheses, as in "C(../x)".
TEST(ChordModelName, FromTheChordName) {
    const struct {
        const char* chord;
        const char* file;  // empty: loads nothing
    } cases[] = {
        {"F#m7", "FSN7.kyf"},  {"Bbdim", "BPI.kyf"},      {"Abb", "APP.kyf"},
        {"Dm7b5", "DN7P5.kyf"}, {"C(add9)", "C.kyf"},     {"Ebm(maj7)", "EPN.kyf"},
        {"G", "G.kyf"},         {"..\\x", ""},            {"../../secret", ""},
        {"A/E", ""},            {"C:x", ""},              {"C(../x)", "C.kyf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chord);
        EXPECT_EQ(TQChordModelFileName(tov::utf8string(c.chord)), c.file);
    }
    EXPECT_EQ(TQChordModelPath(tov::utf8string("F#m7")), "Data/TQAssets/TQ_ZazoDoror/ChordTapper/3DUI/FSN7.kyf");
    // A refused name gives an empty path, not the bare folder.
    EXPECT_EQ(TQChordModelPath(tov::utf8string("..\\x")), "");
}

TEST_F(ChordName3DTest, LoadsTheModelsHiddenWithTheColorizeMaterialAndWhite) {
    WriteChord("FSN7.kyf", 3);
    TQChordName3DPtr chord(new TQChordName3D(world, tov::utf8string("F#m7"), colorize));
    ASSERT_EQ(world.reads.size(), 1u);
    EXPECT_EQ(world.reads[0], "Data/TQAssets/TQ_ZazoDoror/ChordTapper/3DUI/FSN7.kyf");
    EXPECT_EQ(chord->GetModelName(), "FSN7.kyf");
    ASSERT_EQ(chord->GetModels().size(), 3u);
    EXPECT_EQ(chord->GetAttachments().size(), 3u);
    // Each of the three letters holds one mesh directly and one in its inner node, so 3 · 2 = 6; a
    // search of direct children alone would find 3.
    ASSERT_EQ(chord->GetMeshes().size(), 6u);  // every mesh below every model
    for (KyMesh* mesh : chord->GetMeshes()) {
        ASSERT_NE(mesh->GetActiveMaterialInstance(), nullptr);
        EXPECT_EQ(mesh->GetActiveMaterialInstance()->GetMaterial(), colorize.Get());
        const KyColorA white = Selected(mesh);
        EXPECT_EQ(white.r, 1.0f);
        EXPECT_EQ(white.a, 1.0f);
    }
    for (const auto& attachment : chord->GetAttachments())
        EXPECT_EQ(attachment.model->GetFlags() & 0x201, 0x201) << "hidden after load";
    // All models of a chord share one scene graph, here made with 3 models.
    ASSERT_EQ(world.graphs.size(), 1u);
    EXPECT_EQ(world.graphs.begin()->second, 3u);
    chord = nullptr;
    EXPECT_TRUE(world.graphs.empty()) << "the scene graph goes with the chord";
}

TEST_F(ChordName3DTest, ANameThatLeavesTheChordFolderLoadsNothing) {
    // A file where the name's parent steps would lead.
    WriteChord(world.root / "secret.kyf", 1);
    WriteChord("x.kyf", 1);
    for (const char* name : {"../../../../../secret", "..\\x", "3DUI/../x"}) {
        SCOPED_TRACE(name);
        // Cleared for each name, so that a read made for an earlier one isn't counted again.
        world.reads.clear();
        TQChordName3DPtr chord(new TQChordName3D(world, tov::utf8string(name), colorize));
        EXPECT_TRUE(world.reads.empty());
        EXPECT_TRUE(chord->GetModels().empty());
        EXPECT_TRUE(chord->GetAttachments().empty());
    }
}

// No file is written here. The chord keeps its place in the list, just without models, and binding
// it adds nothing to the node.
TEST_F(ChordName3DTest, AMissingFileLeavesTheChordWithoutModels) {
    TQChordName3DUI ui(world, kMinigame, {tov::utf8string("E")}, colorize);
    ASSERT_EQ(ui.GetChords().size(), 1u);
    EXPECT_TRUE(ui.GetChords()[0]->GetModels().empty());
    ui.BindChordName(tov::utf8string("E"));
    EXPECT_EQ(chordNode->GetChildCount(), 0u);
}

TEST_F(ChordName3DTest, TheFlashFadesOverItsDuration) {
    WriteChord("E.kyf", 1);
    TQChordName3DPtr chord(new TQChordName3D(world, tov::utf8string("E"), colorize));
    ASSERT_EQ(chord->GetMeshes().size(), 2u);
    // Time passed before the start must not count towards the fade.
    chord->UpdateSelectedFlash(0.1f);
    EXPECT_EQ(Selected(chord->GetMeshes()[0]).a, 1.0f) << "nothing before the flash starts";
    chord->StartSelectedFlash();
    for (KyMesh* mesh : chord->GetMeshes()) {
        ASSERT_NE(Alpha(mesh), nullptr);
        EXPECT_EQ(Alpha(mesh)->GetFlags() & 0x1FF, 0xED);
    }
    // The fade lasts 0.3 s: after 0.15 s alpha is 1 - 0.15 / 0.3 = 0.5, after 0.3 s it is 0. The
    // last step goes past the end, where alpha must stay at 0 and not turn negative.
    const struct {
        float step, alpha;
    } steps[] = {{0.15f, 0.5f}, {0.15f, 0.0f}, {0.2f, 0.0f}};
    float at = 0.0f;
    for (const auto& s : steps) {
        at += s.step;
        SCOPED_TRACE(at);
        chord->UpdateSelectedFlash(s.step);
        for (KyMesh* mesh : chord->GetMeshes()) {
            EXPECT_NEAR(Selected(mesh).a, s.alpha, 1e-5f);
            EXPECT_TRUE(Alpha(mesh)->GetAlphaBlending());
        }
        // The flash still counts as running once alpha has reached 0; the reset below is what ends
        // it, restoring full alpha and switching blending off.
        EXPECT_TRUE(chord->IsFlashing());
    }
    chord->ResetSelectedFlash();
    EXPECT_FALSE(chord->IsFlashing());
    for (KyMesh* mesh : chord->GetMeshes()) {
        EXPECT_EQ(Selected(mesh).a, 1.0f);
        EXPECT_FALSE(Alpha(mesh)->GetAlphaBlending());
    }
}

// The tilt of a bound model: its rotation is Rx(285°)·Rz(t)·0.3.
float TiltDegrees(const KyMatrix3& rotation) {
    KyMatrix3 x;
    x.MakeXRotation(285.0f * kPi / 180.0f);
    // The transpose of a rotation is its inverse, so this cancels the fixed X rotation and leaves
    // the tilt and the scale.
    const KyMatrix3 z = x.TransposeTimes(rotation);  // Rz(t)·0.3
    // These are EXPECT checks because ASSERT can't be used in a function that returns a value.
    EXPECT_NEAR(z.m[2][2], 0.3f, 1e-5f);
    EXPECT_NEAR(z.m[0][0], z.m[1][1], 1e-5f);
    EXPECT_NEAR(z.m[0][2], 0.0f, 1e-5f);
    // Both arguments carry the factor 0.3, which drops out of the quotient, so the scale need not
    // be removed first.
    return std::atan2(z.m[1][0], z.m[0][0]) * 180.0f / kPi;
}

TEST_F(ChordName3DTest, BindShowFlyAwayAndFinish) {
    WriteChord("FSN7.kyf", 2);
    WriteChord("BPI.kyf", 1);
    // A fixed seed makes the tilts repeat from run to run, so the checks below that two draws
    // differ can't fail by chance.
    tov::SRand(5);
    TQChordName3DUI ui(world, kMinigame, {tov::utf8string("F#m7"), tov::utf8string("Bbdim")}, colorize);
    EXPECT_EQ(ui.GetOwner(), kOwner);
    ASSERT_EQ(ui.GetChords().size(), 2u);

    // This is only the beginning of "F#m7": a chord is found by its whole name.
    ui.BindChordName(tov::utf8string("F#m"));  // no such chord
    EXPECT_EQ(ui.GetBoundChord(), nullptr);
    ui.BindChordName(tov::utf8string("F#m7"));
    TQChordName3D* chord = ui.GetBoundChord();
    ASSERT_EQ(chord, ui.GetChords()[0].Get());
    ASSERT_EQ(chordNode->GetChildCount(), 2u);
    std::vector<float> tilts;
    for (const auto& attachment : chord->GetAttachments()) {
        EXPECT_EQ(attachment.model->GetParent(), chordNode.Get());
        // This flag goes with being bound: set here, and cleared again once the chord is finished.
        EXPECT_TRUE(attachment.model->GetFlag(0x400));
        EXPECT_EQ(attachment.model->GetFlags() & 0x201, 0x201) << "bound, still hidden";
        const float tilt = TiltDegrees(attachment.model->GetRotate());
        EXPECT_GE(tilt, -30.0f - 1e-3f);
        EXPECT_LE(tilt, 30.0f + 1e-3f);
        tilts.push_back(tilt);
    }
    EXPECT_NE(tilts[0], tilts[1]) << "one draw a model";

    ui.ShowChord();
    for (const auto& attachment : chord->GetAttachments()) EXPECT_EQ(attachment.model->GetFlags() & 0x201, 0);
    ui.FlyAway();
    EXPECT_TRUE(chord->IsFlashing());
    ui.Update(0.15f);
    EXPECT_NEAR(Selected(chord->GetMeshes()[0]).a, 0.5f, 1e-5f);
    // Showing and flying away each reset the owner's actor before setting the animation. Binding
    // adds no line of its own.
    EXPECT_EQ(world.log, (std::vector<std::string>{"reset 8", "target 8 ChordName_Start_01", "reset 8",
                                                   "target 8 ChordName_End_01"}));

    // Binding the same name again finishes it and tilts it anew.
    ui.BindChordName(tov::utf8string("F#m7"));
    ASSERT_EQ(ui.GetBoundChord(), chord);
    EXPECT_FALSE(chord->IsFlashing());
    EXPECT_EQ(Selected(chord->GetMeshes()[0]).a, 1.0f);
    // Still 2 and not 4: binding again must not attach the models a second time.
    ASSERT_EQ(chordNode->GetChildCount(), 2u);
    for (size_t i = 0; i < chord->GetAttachments().size(); ++i) {
        const auto& attachment = chord->GetAttachments()[i];
        EXPECT_EQ(attachment.model->GetFlags() & 0x201, 0x201) << "finished: hidden";
        EXPECT_NE(TiltDegrees(attachment.model->GetRotate()), tilts[i]);
    }

    // Finishing detaches and hides the models, but the display still owns the chord, so the
    // pointer taken earlier stays usable below.
    ui.FinishChord();
    EXPECT_EQ(ui.GetBoundChord(), nullptr);
    EXPECT_EQ(chordNode->GetChildCount(), 0u);
    for (const auto& attachment : chord->GetAttachments()) {
        EXPECT_EQ(attachment.model->GetParent(), nullptr);
        EXPECT_FALSE(attachment.model->GetFlag(0x400));
        EXPECT_EQ(attachment.model->GetFlags() & 0x201, 0x201);
    }
}

// The model file exists in both cases, so only the missing owner or node can be what prevents the
// binding.
TEST_F(ChordName3DTest, WithoutOwnerOrNodeNothingIsBound) {
    WriteChord("E.kyf", 1);
    {
        SCOPED_TRACE("no owner");
        world.owner = 0;
        TQChordName3DUI ui(world, kMinigame, {tov::utf8string("E")}, colorize);
        ui.BindChordName(tov::utf8string("E"));
        ui.ShowChord();
        ui.FlyAway();
        EXPECT_EQ(ui.GetBoundChord(), nullptr);
        EXPECT_TRUE(world.log.empty());
    }
    {
        SCOPED_TRACE("no ChordName node");
        world.owner = kOwner;
        // Renaming hides the node from a search by name, while the fixture's pointer can still
        // count its children.
        chordNode->SetName(KyFixedString("Other"));
        TQChordName3DUI ui(world, kMinigame, {tov::utf8string("E")}, colorize);
        ui.BindChordName(tov::utf8string("E"));
        EXPECT_EQ(ui.GetBoundChord(), nullptr);
        EXPECT_EQ(chordNode->GetChildCount(), 0u);
    }
}

// The display is destroyed at the end of the inner block with its chord still bound and no call to
// finish it. Its models must leave the node, which outlives it, and its scene graph must be
// removed.
TEST_F(ChordName3DTest, ABoundChordLeavesTheNodeWithTheDisplay) {
    WriteChord("E.kyf", 2);
    {
        TQChordName3DUI ui(world, kMinigame, {tov::utf8string("E")}, colorize);
        ui.BindChordName(tov::utf8string("E"));
        ASSERT_EQ(chordNode->GetChildCount(), 2u);
    }
    EXPECT_EQ(chordNode->GetChildCount(), 0u);
    EXPECT_TRUE(world.graphs.empty());
}

}  // namespace
