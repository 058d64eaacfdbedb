// The scale climber's stage: the spacing of the fret columns, where a
// platform stands, the rise and the leave of platforms, the End platform,
// the highlights of the current and next platforms and the hit tests.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "game/minigames/climber/ScaleClimberNumbers.h"
#include "game/minigames/climber/ScaleClimberStage.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/tests/ScaleClimberFixture.h"

namespace {

struct StageScene {
    RecordingMinigameServices services;
    ScaleClimberWall& wall = GetWall();
    ScaleClimberStage stage{&services, wall};
    ClimberPlayerSettings player;

    explicit StageScene(const climbertest::FileParts& parts = {}) {
        wall.Clear();
        wall.Setup({0.0f, 0.0f, 0.0f}, 1.0f, 20);
        for (const char* model : {ScaleClimberStage::kPlatformModel,
                                  ScaleClimberStage::kReflectionModel,
                                  ScaleClimberStage::kEndModel}) {
            services.loadedModels.insert(model);
        }
        climbertest::Document file(parts);
        EXPECT_TRUE(stage.ReadConfig(file.document));
        stage.SetPlayerSettings(&player);
    }
    ~StageScene() { wall.Clear(); }

    // The spacing rule on chosen widths, as the tests of the rule give them.
    void Widths(uint16_t w, uint16_t o, uint16_t l, uint16_t m) {
        stage.tuning.platformWidth = w;
        stage.tuning.openPlatformWidth = o;
        stage.tuning.stageLogicWidth = l;
        stage.tuning.platformYInit = m;
    }
    int32_t ColumnCell(uint16_t column) {
        ScaleClimberPlatform platform;
        platform.desc.id = 1;
        platform.desc.fretColumn = column;
        stage.PlacePlatform(platform);
        return platform.cellY;
    }
};

std::string FourFrets(bool open) {
    return std::string("<Scale scalename=\"S\" locid=\"1\" frets_array=\"2,4,5,7\">") +
           "<E-String AvailableFrets=\"" + (open ? "0," : "") + "2,4,5,7\"/></Scale>";
}

}  // namespace

TEST(ScaleClimberStage, FretColumnsAreSpacedAcrossTheLogicWidth) {
    const struct {
        bool open;
        uint16_t margin;
        bool fits;
        uint16_t spacing;
        int32_t cells[4];
    } kCases[] = {{false, 4, true, 2, {4, 9, 14, 19}},
                  {false, 1, false, 1, {2, 6, 10, 14}},
                  {true, 4, true, 1, {5, 8, 12, 16}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.open) + " margin " + std::to_string(c.margin));
        climbertest::FileParts parts;
        parts.scales = FourFrets(c.open);
        StageScene scene(parts);
        scene.Widths(3, 2, 20, c.margin);
        scene.stage.LayoutFrets(0);
        EXPECT_EQ(scene.stage.fretCount, 4);
        EXPECT_EQ(scene.stage.fits, c.fits);
        EXPECT_EQ(scene.stage.fretSpacing, c.spacing);
        for (uint16_t column = 0; column < (c.open ? 3 : 4); ++column) {
            EXPECT_EQ(scene.ColumnCell(column), c.cells[column]) << "column " << column;
        }
    }
}

TEST(ScaleClimberStage, OneFretColumnGetsAGapOnEitherSide) {
    climbertest::FileParts parts;
    parts.scales = "<Scale scalename=\"S\" locid=\"1\" frets_array=\"5\">"
                   "<E-String AvailableFrets=\"5\"/></Scale>";
    StageScene scene(parts);
    scene.Widths(3, 2, 20, 4);
    scene.stage.LayoutFrets(0);
    EXPECT_EQ(scene.stage.fretSpacing, 8);  // (20 - 3) / 2
    EXPECT_FALSE(scene.stage.fits);
    EXPECT_EQ(scene.ColumnCell(0), 12);
}

TEST(ScaleClimberStage, LeftHandedMirrorsTheColumns) {
    climbertest::FileParts parts;
    parts.scales = FourFrets(false);
    StageScene scene(parts);
    scene.Widths(3, 2, 20, 4);
    scene.stage.LayoutFrets(0);
    scene.player.leftHanded = true;
    EXPECT_EQ(scene.ColumnCell(0), 17);  // cell 4 mirrored
}

TEST(ScaleClimberStage, TheFirstPlatformNeverRisesAndOthersRiseByTheirLevel) {
    StageScene scene;
    scene.stage.LayoutFrets(0);
    scene.stage.SetKey(0);
    scene.stage.SetLevel(4);
    scene.stage.GenerateNext();
    scene.stage.GenerateNext();
    ASSERT_EQ(scene.stage.platforms.size(), 2u);
    ScaleClimberPlatform& first = scene.stage.platforms[0];
    EXPECT_EQ(first.id, 0);
    EXPECT_EQ(first.cellX, (30 - 12) / 2 + 30 - 6);
    EXPECT_EQ(first.cellY, (30 - 9) / 2);
    EXPECT_EQ(first.reflection, kNoMinigameEntity);
    const ScaleClimberPlatform& second = scene.stage.platforms[1];
    EXPECT_FLOAT_EQ(second.riseTime, 0.25f);
    EXPECT_EQ(second.desc.fret, 2 + 3);  // the key's offset is added
    EXPECT_NE(second.reflection, kNoMinigameEntity);
    EXPECT_EQ(second.cellX, (8 - 1 + 2) * 1 + 30);
    const float cell = scene.wall.CellSize();
    scene.stage.UpdatePlatforms(0.1f);  // appearing
    EXPECT_EQ(scene.stage.platforms[0].state, ScaleClimberPlatform::kRising);
    scene.stage.UpdatePlatforms(0.1f);
    EXPECT_EQ(scene.stage.platforms[0].state, ScaleClimberPlatform::kStanding);
    EXPECT_EQ(scene.stage.platforms[1].state, ScaleClimberPlatform::kRising);
    scene.stage.UpdatePlatforms(0.1f);  // elapsed 0.2
    EXPECT_EQ(scene.stage.platforms[1].state, ScaleClimberPlatform::kRising);
    EXPECT_FLOAT_EQ(scene.stage.platforms[1].box.z, 7.0f * 0.2f / 0.25f);  // low E string
    scene.stage.UpdatePlatforms(0.1f);  // elapsed 0.3 > 0.25
    EXPECT_EQ(scene.stage.platforms[1].state, ScaleClimberPlatform::kStanding);
    EXPECT_FLOAT_EQ(scene.stage.platforms[1].position.z, 7.0f * cell * 0.5f);
}

TEST(ScaleClimberStage, PlatformsPastTheLeaveLineAreRemoved) {
    StageScene scene;
    scene.stage.LayoutFrets(0);
    scene.stage.GenerateNext();
    scene.stage.GenerateNext();
    for (int i = 0; i < 3; ++i) scene.stage.UpdatePlatforms(1.0f);
    ASSERT_EQ(scene.stage.platforms.size(), 2u);
    // Scroll the first platform past the line, keeping the second before it.
    const float leave = scene.wall.LeaveLine();
    const float firstX = scene.stage.platforms[0].position.x;
    const float secondX = scene.stage.platforms[1].position.x;
    ASSERT_LT(secondX, firstX);
    scene.wall.scrollOffset = leave - firstX + 1.0f;
    ASSERT_LT(secondX + scene.wall.scrollOffset, leave);
    const int32_t firstEntity = int32_t(scene.stage.platforms[0].entity);
    scene.stage.UpdatePlatforms(0.0f);  // standing -> leaving
    scene.stage.UpdatePlatforms(0.0f);  // -> 4
    scene.stage.UpdatePlatforms(0.0f);  // removed
    ASSERT_EQ(scene.stage.platforms.size(), 1u);
    EXPECT_EQ(scene.stage.platforms[0].id, 1);
    EXPECT_EQ(scene.services.Find(MinigameEntityId(firstEntity)), nullptr);
}

TEST(ScaleClimberStage, HighlightMarksTheCurrentAndNextPlatforms) {
    StageScene scene;
    scene.stage.LayoutFrets(0);
    for (int i = 0; i < 9; ++i) scene.stage.GenerateNext();
    ASSERT_EQ(scene.stage.platforms.size(), 9u);
    // Platform 7 stands on a short type? Make it one to test the single next id.
    scene.stage.FindPlatformById(7)->desc.type = "Short";
    EXPECT_EQ(scene.stage.Highlight(7, false), (std::vector<int32_t>{6}));
    EXPECT_EQ(scene.stage.FindPlatformById(7)->highlight, 2);
    EXPECT_EQ(scene.stage.FindPlatformById(6)->highlight, 4);
    EXPECT_EQ(scene.stage.FindPlatformById(2)->highlight, 5);
    // From the long first platform the next step is marked, the one after it too.
    EXPECT_EQ(scene.stage.Highlight(0, true), (std::vector<int32_t>{1}));
    EXPECT_EQ(scene.stage.FindPlatformById(0)->highlight, 1);
    EXPECT_EQ(scene.stage.FindPlatformById(1)->highlight, 3);
    EXPECT_EQ(scene.stage.FindPlatformById(2)->highlight, 4);
    // A platform that once was current with look ahead keeps it.
    scene.stage.Highlight(3, false);
    EXPECT_EQ(scene.stage.FindPlatformById(0)->highlight, 1);
    // No platform of the id: nothing marked, nothing read.
    EXPECT_TRUE(scene.stage.Highlight(99, true).empty());
}

TEST(ScaleClimberStage, HitTestsAndTheEndPlatform) {
    StageScene scene;
    scene.stage.LayoutFrets(0);
    scene.stage.GenerateNext();
    scene.stage.GenerateNext();
    scene.stage.UpdatePlatforms(0.0f);
    const ScaleClimberPlatform& second = scene.stage.platforms[1];
    const float cell = scene.wall.CellSize();
    EXPECT_EQ(scene.stage.FindPlatformAt(second.XMax(cell) + 1.0f, second.position.y), 1);
    EXPECT_EQ(scene.stage.FindPlatformAt(second.XMax(cell) + 2.0f, second.YMin(cell) - 2.0f), -1);
    scene.stage.HidePlatformAt(second.position.x, second.position.y);
    EXPECT_FALSE(scene.services.Find(second.entity)->visible);
    EXPECT_FLOAT_EQ(scene.stage.GetLeftmostX(), second.position.x);
    scene.stage.AddEndPlatform();
    ASSERT_EQ(scene.stage.platforms.size(), 3u);
    const ScaleClimberPlatform& end = scene.stage.platforms[2];
    EXPECT_TRUE(end.endPlatform);
    EXPECT_EQ(end.id, 2);
    EXPECT_EQ(end.desc.step, 2);
    const MinigameEntityId shared = end.entity;
    scene.stage.Clear();
    EXPECT_TRUE(scene.stage.platforms.empty());
    EXPECT_FLOAT_EQ(scene.stage.GetLeftmostX(), ScaleClimberStage::kEmptyStageX);
    ASSERT_NE(scene.services.Find(shared), nullptr);  // hidden, kept for the next run
    EXPECT_FALSE(scene.services.Find(shared)->visible);
    EXPECT_EQ(scene.stage.table->step, 1);
    EXPECT_EQ(scene.stage.table->nextPlatformId, 0);
}

TEST(ScaleClimberStage, AKeyOutOfRangeAddsNothing) {
    StageScene scene;
    scene.stage.LayoutFrets(0);
    scene.stage.SetKey(12);
    scene.stage.GenerateNext();
    scene.stage.GenerateNext();
    ASSERT_EQ(scene.stage.platforms.size(), 2u);
    EXPECT_EQ(scene.stage.platforms[1].desc.fret, 2);
}

TEST(ScaleClimberStage, PlatformStatesAreKeptForACheckpoint) {
    StageScene scene;
    scene.stage.LayoutFrets(0);
    scene.stage.GenerateNext();
    scene.stage.UpdatePlatforms(0.0f);
    scene.stage.StorePlatforms();
    scene.stage.platforms[0].state = ScaleClimberPlatform::kLeaving;
    scene.stage.Restore();
    EXPECT_EQ(scene.stage.platforms[0].state, ScaleClimberPlatform::kRising);
}

namespace {

// A platform on the stage's wall (cells of 100) with a box entity and a
// reflection whose meshes have one vertex facing each axis.
struct VisualScene : StageScene {
    VisualScene() { GetWall().Setup({0.0f, 0.0f, 0.0f}, 0.5f, 20); }
    MinigameEntityId Box(const char* node) {
        const MinigameEntityId entity = services.AddEntity("box");
        auto& uvs = services.Find(entity)->nodeUvs[node];
        uvs.sets = {{{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}}};
        uvs.normalAxes = {0, 1, 2, -1};
        services.Find(entity)->ownRadii[node] = 3.0f;
        return entity;
    }
    ScaleClimberPlatform Platform(int32_t id, uint16_t string, int32_t highlight) {
        ScaleClimberPlatform p;
        p.id = id;
        p.desc.id = id;
        p.desc.string = string;
        p.desc.x = 8;
        p.desc.y = 2;
        p.desc.z = 5;
        p.highlight = highlight;
        p.entity = Box("Box01");
        if (id != 0) p.reflection = Box("Box01_D");
        return p;
    }
    std::array<float, 4> Colour(MinigameEntityId entity, const char* node) {
        return services.Find(entity)->nodeColours[node];
    }
};

}  // namespace

TEST(ScaleClimberStage, PlatformsShowTheirStringsColourOnlyWhileHighlighted) {
    const std::array<float, 4> orange{1.0f, 0.43f, 0.0f, 1.0f};
    const struct {
        int32_t id;
        uint16_t string;
        int32_t highlight;
        std::array<float, 4> colour;
    } cases[] = {
        {3, 3, 2, orange},
        {3, 3, 5, ScaleClimberStage::kGrey},
        {0, 3, 2, ScaleClimberStage::kGrey},  // the first platform is always grey
        {3, 0, 1, {1.0f, 0.0f, 0.0f, 1.0f}},
        {3, 9, 1, ScaleClimberStage::kGrey},  // no string of the instrument
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.string) + " " +
                     std::to_string(c.highlight));
        VisualScene scene;
        ScaleClimberPlatform p = scene.Platform(c.id, c.string, c.highlight);
        scene.stage.UpdateVisuals(p);
        EXPECT_EQ(scene.Colour(p.entity, "Box01"), c.colour);
        if (c.id != 0) {
            EXPECT_EQ(scene.Colour(p.reflection, "Box01_D"), c.colour);
        }
    }
}

TEST(ScaleClimberStage, ABoxIsSizedByItsCellsAndItsFacesRepeatTheTexturePerCell) {
    VisualScene scene;
    ASSERT_FLOAT_EQ(scene.wall.CellSize(), 100.0f);
    ScaleClimberPlatform p = scene.Platform(3, 1, 1);
    scene.stage.SizeBox(p, 8.0f, 2.0f, 5.0f);
    auto& box = *scene.services.Find(p.entity);
    EXPECT_EQ(box.rootDiagonal, (std::array<float, 3>{160.0f, 40.0f, 100.0f}));
    EXPECT_FLOAT_EQ(box.radii["Box01"], 3.0f * 8.0f);
    // Sized again as it rises: the radius is the mesh's own times the
    // largest extent, not grown on every call.
    scene.stage.SizeBox(p, 8.0f, 2.0f, 5.0f);
    EXPECT_FLOAT_EQ(box.radii["Box01"], 3.0f * 8.0f);
    EXPECT_FLOAT_EQ(scene.services.Find(p.reflection)->radii["Box01_D"], 3.0f * 8.0f);
    scene.stage.UpdateVisuals(p);
    scene.stage.UpdateVisuals(p);
    // Faces along x: u by y (2), v by z (5); along y: u by x / 4 (2), v by
    // z; the top: u by x / 4, v by y; others unchanged. Scaled once.
    const std::vector<std::array<float, 2>> want = {{2.0f, 5.0f}, {2.0f, 5.0f}, {2.0f, 2.0f}, {1.0f, 1.0f}};
    EXPECT_EQ(box.nodeUvs["Box01"].sets[0], want);
    EXPECT_EQ(box.nodeUvs["Box01"].transforms, 1);
    EXPECT_EQ(scene.services.Find(p.reflection)->nodeUvs["Box01_D"].sets[0], want);
    // The pool hands the same entity to a new platform: scaled from the
    // first coordinates, not twice.
    ScaleClimberPlatform again = scene.Platform(4, 1, 1);
    scene.services.DespawnEntity(again.entity);
    again.entity = p.entity;
    scene.stage.UpdateVisuals(again);
    EXPECT_EQ(box.nodeUvs["Box01"].sets[0], want);
}

// The frame's update sends a platform's showing only when it changes: the
// first update always, then each change to both the box and the
// reflection; a released platform has nothing sent for its next entity.
TEST(ScaleClimberStage, AChangedShowingReachesTheBoxAndTheReflection) {
    VisualScene scene;
    ScaleClimberPlatform p = scene.Platform(3, 1, 1);
    auto& box = *scene.services.Find(p.entity);
    auto& reflection = *scene.services.Find(p.reflection);
    box.visible = reflection.visible = false;
    scene.stage.UpdateVisuals(p);
    EXPECT_TRUE(box.visible);
    EXPECT_TRUE(reflection.visible);
    for (bool hidden : {true, true, false, true, false}) {
        SCOPED_TRACE(hidden);
        p.hidden = hidden;
        scene.stage.UpdateVisuals(p);
        EXPECT_EQ(box.visible, !hidden);
        EXPECT_EQ(reflection.visible, !hidden);
    }
    // Released, its next entity starts with nothing sent.
    scene.stage.ReleaseVisuals(p);
    EXPECT_EQ(p.boxShown, -1);
    EXPECT_EQ(p.reflectionShown, -1);
}

TEST(ScaleClimberStage, AHiddenPlatformStaysHiddenAndComesBackWithItsCheckpoint) {
    VisualScene scene;
    scene.stage.LayoutFrets(0);
    scene.stage.GenerateNext();
    ASSERT_FALSE(scene.stage.platforms.empty());
    scene.stage.StorePlatforms();
    ScaleClimberPlatform& first = scene.stage.platforms.front();
    scene.stage.HidePlatformAt(first.position.x, first.position.y);
    scene.stage.UpdatePlatforms(0.02f);
    EXPECT_FALSE(scene.services.Find(first.entity)->visible);
    scene.stage.Restore();
    scene.stage.UpdatePlatforms(0.02f);
    EXPECT_TRUE(scene.services.Find(scene.stage.platforms.front().entity)->visible);
}

namespace {

// Every number model's file there but "-3.kyf".
struct NumberScene : VisualScene {
    NumberScene() {
        GetNumberPools().Clear();
        for (int n = 0; n <= 20; ++n) {
            services.files[ScaleClimberNumberPools::Path(std::to_string(n).c_str()).c_str()] = "kyf";
            if (n != 3) services.files[ScaleClimberNumberPools::Path(("-" + std::to_string(n)).c_str()).c_str()] = "kyf";
        }
        services.files[ScaleClimberNumberPools::Path("positive").c_str()] = "kyf";
        services.files[ScaleClimberNumberPools::Path("negative").c_str()] = "kyf";
        GetNumberPools().Load(services);
    }
    ~NumberScene() { GetNumberPools().Clear(); }
    size_t Loads() const {
        size_t loads = 0;
        for (const std::string& line : services.log) loads += line.rfind("model file ", 0) == 0 ? 1 : 0;
        return loads;
    }
};

}  // namespace

TEST(ScaleClimberStage, NumberModelsLoadOnceAndAMissingOneLeavesItsSlotsEmpty) {
    NumberScene scene;
    // 21 numbers and 20 negatives five times, the signs twenty times each.
    EXPECT_EQ(scene.Loads(), 41u * 5u + 40u);
    GetNumberPools().Load(scene.services);  // a second game
    EXPECT_EQ(scene.Loads(), 41u * 5u + 40u);
    EXPECT_EQ(GetNumberPools().NextNumber(3, true), 0u);
    EXPECT_NE(GetNumberPools().NextNumber(3, false), 0u);
    // The copies come in turn.
    const uint32_t first = GetNumberPools().NextNumber(7, false);
    for (int i = 0; i < 4; ++i) EXPECT_NE(GetNumberPools().NextNumber(7, false), first);
    EXPECT_EQ(GetNumberPools().NextNumber(7, false), first);
}

TEST(ScaleClimberStage, NumbersStandOnTheTopCornersInTheirStringsColour) {
    NumberScene scene;
    ScaleClimberPlatform p = scene.Platform(3, 3, 2);
    p.desc.fret = 7;
    p.position = {1000.0f, 500.0f, 250.0f};
    scene.stage.TakeNumberModels(p);
    for (uint32_t shown : p.numbers) ASSERT_NE(shown, 0u);
    scene.stage.UpdateVisuals(p);
    const auto& number = scene.services.showings[p.numbers[0]];
    const auto& minus = scene.services.showings[p.numbers[1]];
    // 8 x 2 x 5 cells of 100: corners 400 and 100 from the centre, top 250 up.
    EXPECT_EQ(number.position, (std::array<float, 3>{600.0f, 600.0f, 500.0f}));
    EXPECT_EQ(minus.position, (std::array<float, 3>{1400.0f, 400.0f, 500.0f}));
    EXPECT_EQ(number.scale, 0.15f);
    EXPECT_EQ(number.rotation, (std::array<float, 9>{0, 0, 1, 1, 0, 0, 0, 1, 0}));
    const std::array<float, 4> orange{1.0f, 0.43f, 0.0f, 1.0f};
    EXPECT_EQ(number.colours.at("7"), orange);
    EXPECT_EQ(minus.colours.at("-7"), orange);
    EXPECT_EQ(scene.services.showings[p.numbers[2]].colours.at("+"), orange);
    scene.stage.ReleaseVisuals(p);
    EXPECT_TRUE(scene.services.showings.empty());
}

TEST(ScaleClimberStage, APlatformIsColouredOnlyWhenItsColourChanges) {
    NumberScene scene;
    ScaleClimberPlatform p = scene.Platform(3, 3, 2);
    p.desc.fret = 7;
    scene.stage.TakeNumberModels(p);
    scene.stage.UpdateVisuals(p);
    // The box, the reflection and each of the four names over the four
    // number models.
    constexpr size_t kFirst = 2u + 4u * 4u;
    EXPECT_EQ(scene.services.colourCalls, kFirst);
    for (int frame = 0; frame < 10; ++frame) {
        p.position.x += 10.0f;
        scene.stage.UpdateVisuals(p);
    }
    EXPECT_EQ(scene.services.colourCalls, kFirst);
    // The numbers still follow the platform (100 on, a corner 400 back).
    EXPECT_EQ(scene.services.showings[p.numbers[0]].position[0], 100.0f - 400.0f);
    // Out of the highlights: the box and its reflection turn grey, once.
    p.highlight = 5;
    scene.stage.UpdateVisuals(p);
    scene.stage.UpdateVisuals(p);
    EXPECT_EQ(scene.services.colourCalls, kFirst + 2u);
    EXPECT_EQ(scene.Colour(p.entity, "Box01"), ScaleClimberStage::kGrey);
    // New number models and a new box (a platform made again) take the
    // colours again; the released reflection is gone.
    scene.stage.ReleaseVisuals(p);
    p.entity = scene.Box("Box01");
    scene.stage.TakeNumberModels(p);
    scene.stage.UpdateVisuals(p);
    EXPECT_EQ(scene.services.colourCalls, kFirst + 2u + 1u + 4u * 4u);
    EXPECT_EQ(scene.services.showings[p.numbers[0]].colours.at("7"), (std::array<float, 4>{1.0f, 0.43f, 0.0f, 1.0f}));
}

// The stage's frame sends every box's and reflection's move in one batch
// and every number's place in one set: each still reaches its entity or
// showing where a platform updated on its own would put it (the
// reflection mirrored at the floor, the numbers on the top corners).
namespace {

// A port with the three box models loaded and every number model's file,
// the number pools loaded from it, and the wall cleared and set up: what a
// frame's batch of platforms needs.
ScaleClimberWall& ReadyBatchPortAndWall(RecordingMinigameServices& port) {
    for (const char* model :
         {ScaleClimberStage::kPlatformModel, ScaleClimberStage::kReflectionModel, ScaleClimberStage::kEndModel})
        port.loadedModels.insert(model);
    for (int n = 0; n <= 20; ++n) {
        for (const std::string& name : {std::to_string(n), "-" + std::to_string(n)})
            port.files[ScaleClimberNumberPools::Path(name.c_str()).c_str()] = "kyf";
    }
    for (const char* sign : {"positive", "negative"}) port.files[ScaleClimberNumberPools::Path(sign).c_str()] = "kyf";
    GetNumberPools().Clear();
    GetNumberPools().Load(port);
    ScaleClimberWall& wall = GetWall();
    wall.Clear();
    wall.Setup({0.0f, 0.0f, 50.0f}, 1.0f, 20);
    return wall;
}

}  // namespace

TEST(ScaleClimberStage, AFramesMovesAndNumberPlacesReachThePortInOneCallEach) {
    struct CountingPort : RecordingMinigameServices {
        int32_t pointBatches = 0;
        int32_t placeSets = 0;
        void SetPointProperties(uint32_t property, std::span<const MinigamePointWrite> writes) override {
            ++pointBatches;
            RecordingMinigameServices::SetPointProperties(property, writes);
        }
        void PlaceModelNodeSet(std::span<const MinigameModelPlace> places, const std::array<float, 9>& rotation,
                               float scale) override {
            ++placeSets;
            RecordingMinigameServices::PlaceModelNodeSet(places, rotation, scale);
        }
    };
    CountingPort port;
    ScaleClimberWall& wall = ReadyBatchPortAndWall(port);
    {
        ScaleClimberStage stage(&port, wall);
        climbertest::Document file(climbertest::FileParts{});
        ASSERT_TRUE(stage.ReadConfig(file.document));
        stage.LayoutFrets(0);
        for (int i = 0; i < 4; ++i) stage.GenerateNext();
        ASSERT_GE(stage.platforms.size(), 3u);
        port.pointBatches = port.placeSets = 0;
        stage.UpdatePlatforms(0.02f);
        EXPECT_EQ(port.pointBatches, 1);
        EXPECT_EQ(port.placeSets, 1);
        const float cell = wall.CellSize();
        const float floor = wall.origin.z;
        size_t numbers = 0;
        for (const ScaleClimberPlatform& p : stage.platforms) {
            SCOPED_TRACE(p.id);
            const ClimberPoint& at = p.position;
            EXPECT_EQ(port.Find(p.entity)->points[ScaleClimberWall::kPositionProperty],
                      (std::vector<float>{at.x, at.y, at.z}));
            if (p.reflection != kNoMinigameEntity) {
                EXPECT_EQ(port.Find(p.reflection)->points[ScaleClimberWall::kPositionProperty],
                          (std::vector<float>{at.x, at.y, floor - (at.z - floor)}));
            }
            const float top = at.z + float(p.desc.z) * cell * 0.5f;
            for (size_t k = 0; k < 4; ++k) {
                if (p.numbers[k] == 0) continue;
                const float side = k % 2 == 0 ? 1.0f : -1.0f;
                EXPECT_EQ(port.showings[p.numbers[k]].position,
                          (std::array<float, 3>{at.x - side * float(p.desc.x) * cell * 0.5f,
                                                at.y + side * float(p.desc.y) * cell * 0.5f, top}));
                ++numbers;
            }
        }
        EXPECT_GT(numbers, 0u);
    }
    wall.Clear();
    GetNumberPools().Clear();
}

// The frame's platforms go to the port as one record each; a port without
// a way of its own turns them into the calls the stage made before: one
// move batch with every box's and reflection's point (the reflection
// mirrored at the floor) and one place set with every shown number on its
// top corner, platform by platform, none for a missing entity or number.
TEST(ScaleClimberStage, AFramesPlatformRecordsReachThePortAsEachPlatformsMovesAndPlaces) {
    using Move = std::tuple<MinigameEntityId, float, float, float>;
    using Place = std::tuple<uint32_t, float, float, float>;
    struct CapturingPort : RecordingMinigameServices {
        int32_t lookBatches = 0;
        std::vector<Move> moves;
        std::vector<Place> places;
        std::vector<uint32_t> properties;
        std::array<float, 9> rotation{};
        float scale = 0.0f;
        void PlacePlatformLooks(uint32_t property, std::span<const MinigamePlatformLook> looks,
                                const std::array<float, 9>& turn, float size) override {
            ++lookBatches;
            RecordingMinigameServices::PlacePlatformLooks(property, looks, turn, size);
        }
        void SetPointProperties(uint32_t property,
                                std::span<const MinigamePointWrite> writes) override {
            properties.push_back(property);
            for (const MinigamePointWrite& w : writes) moves.emplace_back(w.entity, w.x, w.y, w.z);
            RecordingMinigameServices::SetPointProperties(property, writes);
        }
        void PlaceModelNodeSet(std::span<const MinigameModelPlace> set,
                               const std::array<float, 9>& turn, float size) override {
            for (const MinigameModelPlace& p : set) places.emplace_back(p.shown, p.x, p.y, p.z);
            rotation = turn;
            scale = size;
            RecordingMinigameServices::PlaceModelNodeSet(set, turn, size);
        }
    };
    CapturingPort port;
    ScaleClimberWall& wall = ReadyBatchPortAndWall(port);
    {
        ScaleClimberStage stage(&port, wall);
        climbertest::Document file(climbertest::FileParts{});
        ASSERT_TRUE(stage.ReadConfig(file.document));
        stage.LayoutFrets(0);
        for (int i = 0; i < 6; ++i) stage.GenerateNext();
        stage.AddEndPlatform();
        ASSERT_GE(stage.platforms.size(), 5u);
        // One platform hidden, one whose plus sign has no model.
        stage.platforms[2].hidden = true;
        ASSERT_NE(stage.platforms[3].numbers[2], 0u);
        port.RemoveModelNodes(stage.platforms[3].numbers[2]);
        stage.platforms[3].numbers[2] = 0;
        // Each new platform's looks went out as it came; the frame's alone.
        port.lookBatches = 0;
        port.moves.clear();
        port.places.clear();
        port.properties.clear();
        stage.UpdatePlatforms(0.02f);
        const float cell = wall.CellSize();
        const float floor = wall.origin.z;
        std::vector<Move> moves;
        std::vector<Place> places;
        for (const ScaleClimberPlatform& p : stage.platforms) {
            const ClimberPoint& at = p.position;
            if (p.entity != kNoMinigameEntity) moves.emplace_back(p.entity, at.x, at.y, at.z);
            if (p.reflection != kNoMinigameEntity)
                moves.emplace_back(p.reflection, at.x, at.y, floor - (at.z - floor));
        }
        for (const ScaleClimberPlatform& p : stage.platforms) {
            const ClimberPoint& at = p.position;
            const float top = at.z + float(p.desc.z) * cell * 0.5f;
            const float dx = float(p.desc.x) * cell * 0.5f;
            const float dy = float(p.desc.y) * cell * 0.5f;
            for (size_t k = 0; k < 4; ++k) {
                if (p.numbers[k] == 0) continue;
                if (k % 2 == 0) {
                    places.emplace_back(p.numbers[k], at.x - dx, at.y + dy, top);
                } else {
                    places.emplace_back(p.numbers[k], at.x + dx, at.y - dy, top);
                }
            }
        }
        EXPECT_EQ(port.lookBatches, 1);
        EXPECT_EQ(port.properties, std::vector<uint32_t>{ScaleClimberWall::kPositionProperty});
        EXPECT_EQ(port.moves, moves);
        EXPECT_EQ(port.places, places);
        EXPECT_EQ(port.rotation, (std::array<float, 9>{0, 0, 1, 1, 0, 0, 0, 1, 0}));
        EXPECT_EQ(port.scale, 0.15f);
        // Both the End platform and the first stand in the batch.
        EXPECT_EQ(std::get<0>(port.moves.front()), stage.platforms.front().entity);
        EXPECT_EQ(std::get<0>(port.moves.back()), stage.platforms.back().entity);
        EXPECT_TRUE(stage.platforms.back().endPlatform);
        EXPECT_GT(places.size(), 8u);
    }
    wall.Clear();
    GetNumberPools().Clear();
}

TEST(ScaleClimberStage, AFretAbove20ShowsOnlyTheSignsAndTheFirstPlatformNone) {
    NumberScene scene;
    ScaleClimberPlatform high = scene.Platform(3, 1, 1);
    high.desc.fret = 21;
    scene.stage.TakeNumberModels(high);
    EXPECT_EQ(high.numbers[0], 0u);
    EXPECT_EQ(high.numbers[1], 0u);
    EXPECT_NE(high.numbers[2], 0u);
    EXPECT_NE(high.numbers[3], 0u);
    // The stage's own first platform: grey, no reflection, no numbers.
    scene.stage.LayoutFrets(0);
    scene.stage.GenerateNext();
    ASSERT_FALSE(scene.stage.platforms.empty());
    const ScaleClimberPlatform& first = scene.stage.platforms.front();
    ASSERT_EQ(first.id, 0);
    EXPECT_EQ(first.reflection, kNoMinigameEntity);
    EXPECT_EQ(first.numbers, (std::array<uint32_t, 4>{}));
}
