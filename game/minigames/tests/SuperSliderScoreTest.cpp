// The block slider's explosions: points and banking, the formula text,
// combo and clear sounds, distortion, the cleared-board bonus and the flash.
#include <gtest/gtest.h>

#include "game/minigames/tests/SuperSliderFixture.h"

using slidertest::FileParts;
using slidertest::Scene;

namespace {

// Explodes groups of cubes through ExplodeCubes and checks what follows: pending, banked and
// running scores, HUD text, sounds, the flash and the effect pools. The Row helper places the
// cubes on the board and returns them as the group to explode. Unless a test is after the
// cleared-board bonus, it leaves one extra cube outside the group when it explodes cubes. The
// flash and the closing fill are stepped by hand, and reach the fade overlay only after
// AttachOverlays.
std::vector<SuperSlider_CubeRef> Row(Scene& scene, int32_t row, int32_t count, int32_t colour) {
    std::vector<SuperSlider_CubeRef> cubes;
    for (int32_t column = 0; column < count; ++column) {
        // The remainder keeps columns within 0 to 7. A count above 8 would put cubes on cells
        // already used in this row, so larger groups have to be spread over several rows.
        cubes.push_back(scene.Put(row, column % 8, colour));
    }
    return cubes;
}

}  // namespace

TEST(SuperSliderScore, AChainBanksThePreviousExplosion) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    scene.Put(5, 7, 0);  // keeps the board from being cleared
    board.ExplodeCubes(Row(scene, 0, 4, 1));
    EXPECT_EQ(board.pendingScore, 400);
    EXPECT_EQ(board.bankedScore, 0);
    board.ExplodeCubes(Row(scene, 1, 3, 2));
    // Three cubes at 100 with a multiplier of 2 give 600. The 400 of the first explosion moves to
    // the bank, and the running score is the sum of the two, 1000.
    EXPECT_EQ(board.pendingScore, 600);
    EXPECT_EQ(board.bankedScore, 400);
    EXPECT_EQ(board.runningScore, 1000);
    EXPECT_EQ(board.explosions, 2);
}

TEST(SuperSliderScore, TheCentreScoreShowsTheFormula) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    scene.Put(5, 7, 0);
    board.level = 2;
    board.combo = 2;
    scene.world.screenX = 0.25f;
    scene.world.screenY = 0.8f;
    board.ExplodeCubes(Row(scene, 0, 5, 1));
    // Level 2 makes a cube worth 300, so 5 x 300 x 2 = 3000. On the HUD line y is flipped, 1 - 0.8
    // = 0.2, while x stays as it is.
    EXPECT_EQ(board.pendingScore, 3000);
    ASSERT_FALSE(scene.slider->effects.Messages().empty());
    const SuperSlider_Message& message = scene.slider->effects.Messages().back();
    EXPECT_EQ(message.text, "5 X 300 X 2");
    EXPECT_EQ(message.secondText, "3000");
    EXPECT_EQ(scene.world.CountLog("hud setCenterScore \"3000\" \"0.250000\" \"0.200000\" \"true\""),
              1u);
}

TEST(SuperSliderScore, PointsAreSaturatedNotWrapped) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    scene.Put(5, 7, 0);
    // The plain product would be over 10^12, far beyond 32 bits, so the limit has to be applied
    // before the value is narrowed.
    board.level = 60000;
    board.combo = 60000;
    board.ExplodeCubes(Row(scene, 0, 4, 1));
    EXPECT_EQ(board.pendingScore, 999999999);
    // The second explosion banks one full score while another is pending. Their sum, 1999999998,
    // would still fit in 32 bits, so the running score needs the limit for itself.
    board.ExplodeCubes(Row(scene, 1, 4, 1));
    EXPECT_EQ(board.bankedScore, 999999999);
    EXPECT_EQ(board.runningScore, 999999999);
}

TEST(SuperSliderScore, ComboAndClearSoundsFollowTheirTables) {
    const struct {
        int32_t comboBefore;
        int32_t count;
        const char* comboSound;
        const char* clearSound;
    } kCases[] = {{1, 3, "sound Play_Sslider_combo_1", "sound Play_Superslider_clear_sm"},
                  {10, 7, "sound Play_Sslider_combo_10", "sound Play_Superslider_clear_mid"},
                  {11, 12, "sound Play_Sslider_combo_10", "sound Play_Superslider_clear_big"}};
    // The combo sound follows the combo as it was before the explosion and stays at 10 beyond
    // that: 10 and 11 sound the same. A new scene for each case keeps earlier log lines out of the
    // counts.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.count);
        Scene scene;
        ASSERT_TRUE(scene.read);
        scene.Put(9, 7, 0);
        scene.board().combo = c.comboBefore;
        std::vector<SuperSlider_CubeRef> group = Row(scene, 0, std::min(c.count, 8), 1);
        if (c.count > 8) {
            std::vector<SuperSlider_CubeRef> more = Row(scene, 1, c.count - 8, 1);
            group.insert(group.end(), more.begin(), more.end());
        }
        scene.board().ExplodeCubes(group);
        EXPECT_EQ(scene.world.CountLog(c.comboSound), 1u);
        EXPECT_EQ(scene.world.CountLog(c.clearSound), 1u);
    }
}

TEST(SuperSliderScore, ThresholdIndicesForBubblesAndDistortion) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    const SuperSlider_Board& board = scene.board();
    const struct {
        int32_t count, bubble, distortion;
    } kCases[] = {{3, 0, 0}, {4, 0, 0}, {7, 1, 1}, {10, 2, 1}, {12, 2, 1}};
    // Both indices rise by 7 cubes, but at 10 the bubble goes on to 2 while the distortion stays
    // at 1.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(board.BubbleIndex(c.count), c.bubble);
        EXPECT_EQ(board.DistortionIndex(c.count), c.distortion);
    }
}

TEST(SuperSliderScore, AClearedBoardEarnsItsBonus) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    board.level = 1;
    board.ExplodeCubes(Row(scene, 0, 4, 3));
    // No other cube was placed, so this explosion empties the board. The bonus goes straight to
    // the bank, which does not yet hold the explosion's own points.
    EXPECT_EQ(board.bankedScore, 20000);
    EXPECT_EQ(scene.world.CountLog("hud playRightMsg \"CLEAR\n+ 20000\" \"true\""), 1u);
}

TEST(SuperSliderScore, TheFlashPeaksAtAFifthOfASecondAndEndsAtTwoFifths) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    board.AttachOverlays();
    scene.Put(5, 7, 0);
    board.combo = 5;
    board.ExplodeCubes(Row(scene, 0, 4, 4));
    ASSERT_TRUE(board.flash);
    board.UpdateFlash(0.1f);
    EXPECT_NEAR(scene.world.fadeColour.a, 0.5f, 1e-5);
    board.UpdateFlash(0.1f);
    EXPECT_NEAR(scene.world.fadeColour.a, 1.0f, 1e-5);
    EXPECT_NEAR(scene.world.fadeColour.g, 0.91f, 1e-5);
    board.UpdateFlash(0.1f);
    EXPECT_NEAR(scene.world.fadeColour.a, 0.5f, 1e-4);
    // The step is slightly longer than the others so that the total, 0.41, is clearly past 0.4
    // whatever the float rounding. The overlay must end at alpha 0, not at the last value of the
    // ramp.
    board.UpdateFlash(0.11f);
    EXPECT_FALSE(board.flash);
    EXPECT_FLOAT_EQ(scene.world.fadeColour.a, 0.0f);
}

// Before the title attaches the overlays the flash and the closing fill
// have no fade overlay to write; attached, the fade overlay is on and the
// string map's off.
TEST(SuperSliderScore, TheFadeOverlayIsWrittenOnlyOnceAttached) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    // Neither the fill nor the flash produces 7 here, so a stray write to these two values would
    // show.
    scene.world.fadeFirst = scene.world.fadeSecond = 7.0f;
    board.flash = true;
    board.UpdateFlash(0.1f);
    board.BeginClosingFill();
    board.StepClosingFill(0.5f);
    // A flash step of 0.1 would have written 0.5, so an alpha of 1 shows that the colour was left
    // alone.
    EXPECT_FLOAT_EQ(scene.world.fadeColour.a, 1.0f);
    EXPECT_FLOAT_EQ(scene.world.fadeFirst, 7.0f);
    board.AttachOverlays();
    EXPECT_EQ(scene.world.CountLog("fade overlay on"), 1u);
    EXPECT_EQ(scene.world.CountLog("string map off"), 1u);
    board.flash = true;
    // The timer goes back to zero so that the next step is again the first 0.1 of the ramp and
    // gives 0.5, whatever the earlier call did to it.
    board.flashTimer = 0.0f;
    board.UpdateFlash(0.1f);
    EXPECT_NEAR(scene.world.fadeColour.a, 0.5f, 1e-5);
    // BeginClosingFill is not repeated after attaching; the fill begun earlier can still be
    // stepped.
    board.StepClosingFill(0.5f);
    EXPECT_FLOAT_EQ(scene.world.fadeFirst, 0.5f);
    EXPECT_FLOAT_EQ(scene.world.fadeSecond, 1.0f);
}

TEST(SuperSliderScore, ExplosionsPlayFromTheirColourAndLevelPools) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    scene.Put(5, 7, 0);
    scene.board().ExplodeCubes(Row(scene, 0, 7, 5));
    // Seven cubes reach the second bubble level: the purple middle pool.
    const SuperSlider_EffectPool& pool = scene.slider->effects.explosions[5 * 3 + 1];
    // Pools are laid out three to a colour, so colour 5 at bubble level 1 is pool 16. The cursor
    // moves on by one for each cube, and as many entities become visible.
    EXPECT_EQ(pool.cursor, 7u);
    size_t shown = 0;
    for (MinigameEntityId entity : pool.entities) shown += scene.world.Find(entity)->visible;
    EXPECT_EQ(shown, 7u);
    EXPECT_EQ(scene.world.Find(pool.entities[0])->model, "SliderEffect_Explode_Purple_Lv2");
}
