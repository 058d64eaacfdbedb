// The scale climber's scale selector: the scale list with the bests, the
// key list, the commands of both steps and the way back to the title.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/minigames/climber/ScaleClimberScaleScores.h"
#include "game/minigames/climber/ScaleClimberSelector.h"
#include "game/minigames/climber/ScaleClimberStage.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/tests/ScaleClimberFixture.h"
#include "tov/Math/Random.h"

namespace {

// Member order matters: the stage and the scores are built from the services and the wall, so
// those two come first. The wall comes from GetWall and is shared by every scene, so it is cleared
// on the way in and out; the destructor body does this while the services still exist.
struct SelectorScene {
    RecordingMinigameServices services;
    ScaleClimberWall& wall = GetWall();
    ScaleClimberStage stage{&services, wall};
    ScaleClimberScaleScores scores{services};
    ScaleClimberSelector selector;
    ScaleClimberSelector::Scene scene;

    SelectorScene() {
        wall.Clear();
        climbertest::FileParts parts;
        // This second scale is appended to the fixture's own, so valid scale indices are 0 and 1.
        // It has to be added before the document is built from the parts.
        parts.scales += "<Scale scalename=\"Two\" locid=\"200\" frets_array=\"1\">"
                        "<E-String AvailableFrets=\"1\"/></Scale>";
        climbertest::Document file(parts);
        stage.ReadConfig(file.document);
        // The address points into the stage's table, so the configuration must have been read
        // first.
        scores.SetScales(&stage.table->scales);
        scores.Reset();
        scores.entries[1].bestScore = 12345;
        scene.services = &services;
        scene.game = services.AddEntity("game");
        scene.movie = services.AddEntity("movie");
        scene.stage = &stage;
        scene.scores = &scores;
        scene.selectScaleTitle = "Pick a scale";
        scene.selectKeyTitle = "Pick a key";
        // Enter comes last because it receives the scene with its entities, stage, scores and
        // titles filled in.
        selector.Enter(scene);
    }
    ~SelectorScene() { wall.Clear(); }
    bool Logged(const std::string& line) { return services.CountLog(line) > 0; }
};

}  // namespace

TEST(ScaleClimberSelector, AScaleThenAKeyAreChosen) {
    SelectorScene s;
    // Step returns 1 while a choice is still awaited and 0 once both scale and key are chosen.
    // Each list row takes four strings, the second being the name and the third the best with its
    // thousands separated, so 12345 shows as 12,345.
    EXPECT_EQ(s.selector.Step(s.scene), 1);
    EXPECT_TRUE(s.Logged("hud setScaleSelectorData [\"false\", \"text 100\", \"$[18752]HIGH SCORE: 0\", "
                         "\"false\", \"false\", \"text 200\", \"$[18752]HIGH SCORE: 12,345\", \"false\"]"))
        << "the scale list";
    EXPECT_TRUE(s.services.Find(s.scene.game)->bools[ScaleClimberSelector::kListShownProperty]);
    EXPECT_EQ(s.stage.GetSelectedScale(), 0);  // previewed
    // Both steps share the same commands, and the index means a scale or a key depending on
    // whether a scale has been chosen. This first select takes scale 1 and makes its best the
    // target score.
    EXPECT_EQ(s.selector.HandleCommand(s.scene, "OnScaleSelect:1"), ScaleClimberSelector::kHandled);
    EXPECT_EQ(s.selector.targetScore, 12345);
    EXPECT_EQ(s.stage.GetSelectedScale(), 1);
    // The second step sends the keys through the same hud call, with an empty score text in each
    // row.
    EXPECT_EQ(s.selector.Step(s.scene), 1);
    EXPECT_TRUE(s.Logged("hud setScaleSelectorData [\"true\", \"C\", \"\", \"false\", \"true\", "
                         "\"D\", \"\", \"false\"]"));
    // A change only previews: the key moves to 1 but the step stays open. The select that follows
    // sets key 0 and ends the selection, which also clears the list property.
    s.selector.HandleCommand(s.scene, "OnScaleChange:1");
    EXPECT_EQ(s.stage.GetKey(), 1);
    s.selector.HandleCommand(s.scene, "OnScaleSelect:0");
    EXPECT_EQ(s.stage.GetKey(), 0);
    EXPECT_FALSE(s.services.Find(s.scene.game)->bools[ScaleClimberSelector::kListShownProperty]);
    EXPECT_EQ(s.selector.Step(s.scene), 0);
}

TEST(ScaleClimberSelector, ExitLeadsBackAStepOrToTheTitle) {
    SelectorScene s;
    s.selector.Step(s.scene);
    // With no scale chosen there is no earlier step, so the exit goes to the title.
    EXPECT_EQ(s.selector.HandleCommand(s.scene, "OnExitScaleSelect"),
              ScaleClimberSelector::kBackToTitle);
    s.selector.HandleCommand(s.scene, "OnScaleSelect:0");
    s.selector.Step(s.scene);
    // In the key step the same command undoes the scale choice instead. The stage's selection
    // returns to -1 and the built flag drops, so the scale list counts as not yet built.
    EXPECT_EQ(s.selector.HandleCommand(s.scene, "OnExitScaleSelect"), ScaleClimberSelector::kHandled);
    EXPECT_FALSE(s.selector.scaleChosen);
    EXPECT_EQ(s.stage.GetSelectedScale(), -1);
    EXPECT_FALSE(s.selector.scaleListBuilt);
}

TEST(ScaleClimberSelector, IndicesOutsideTheListsAreRefused) {
    SelectorScene s;
    s.selector.Step(s.scene);
    // The arguments are one past the end, negative, not a number, absent and far too large. A
    // refused index still reports kHandled, because the command is the selector's own; kNotMine is
    // kept for names it does not know.
    for (const char* command : {"OnScaleSelect:2", "OnScaleSelect:-1", "OnScaleSelect:x",
                                "OnScaleSelect", "OnScaleChange:99999999"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(s.selector.HandleCommand(s.scene, command), ScaleClimberSelector::kHandled);
        EXPECT_FALSE(s.selector.scaleChosen);
    }
    EXPECT_EQ(s.selector.HandleCommand(s.scene, "Unknown:1"), ScaleClimberSelector::kNotMine);
}

TEST(ScaleClimberSelector, AKeptSelectionCountsAsChosen) {
    SelectorScene s;
    // The scene's constructor has already entered once with nothing selected. Selecting on the
    // stage and entering again shows that Enter takes over an existing scale and key, so the first
    // Step is already finished.
    s.stage.LayoutFrets(1);
    s.stage.SetKey(1);
    s.selector.Enter(s.scene);
    EXPECT_EQ(s.selector.Step(s.scene), 0);
    EXPECT_EQ(s.selector.HandleCommand(s.scene, "ReturnToIntro"), ScaleClimberSelector::kHandled);
    // The return is reported through this flag, not through the command's result, so a caller has
    // to look at both.
    EXPECT_TRUE(s.selector.returnToIntro);
}

TEST(ScaleClimberSelector, AttractPlayPicksFromTheListsOrRefusesEmptyOnes) {
    SelectorScene s;
    tov::SRand(4);
    // Twenty picks from a fixed seed check that each index stays inside its list of two; which
    // ones come up does not matter.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(s.selector.PickAtRandom(s.scene));
        EXPECT_GE(s.stage.GetSelectedScale(), 0);
        EXPECT_LT(s.stage.GetSelectedScale(), 2);
        EXPECT_GE(s.stage.GetKey(), 0);
        EXPECT_LT(s.stage.GetKey(), 2);
    }
    for (bool noKeys : {true, false}) {
        SCOPED_TRACE(noKeys ? "no keys" : "no scales");
        // This scene uses the same wall as the outer one and clears it, so the outer scene is not
        // used from here on. One list is emptied at a time, so each refusal is tested by itself.
        SelectorScene empty;
        if (noKeys) {
            empty.stage.table->keys.clear();
        } else {
            empty.stage.table->scales.clear();
        }
        EXPECT_FALSE(empty.selector.PickAtRandom(empty.scene));
        EXPECT_FALSE(empty.selector.scaleChosen);
    }
}
