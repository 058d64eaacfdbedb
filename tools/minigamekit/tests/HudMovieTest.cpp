// The minigames' HUD movie on the stand-in UI kit: each call it performs
// shows its text where the HUD keeps it, calls it does not define are not
// performed, a message goes after two seconds; and the shot count finds
// the texts' colour in the top band of any picture's shape only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/uikit/Kit.h"
#include "platform/uikit/standin/DisplayList.h"
#include "platform/uikit/standin/StandinHeap.h"
#include "tools/minigamekit/HudMovie.h"

namespace {

using uikit::Ptr;
using uikit::Value;

class HudMovie : public testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::path(testing::TempDir()) / "minigame_hud_movie";
        std::filesystem::remove_all(folder);
        std::string reason;
        ASSERT_TRUE(minigamekit::WriteHudMovie(folder.string(), "UI/Hud.gfx", reason)) << reason;
        const std::string path = (folder / "UI" / "Hud.gfx").string();
        definition = Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(path.c_str()));
        ASSERT_TRUE(definition);
        view = Ptr<uikit::MovieView>::Adopt(definition->CreateInstance(uikit::MemoryParams(), true));
        ASSERT_TRUE(view);
    }
    void TearDown() override {
        view = {};
        definition = {};
        std::filesystem::remove_all(folder);
    }
    bool Call(const char* function, const std::vector<Value>& arguments) {
        return view->Invoke(function, nullptr, arguments.data(), uint32_t(arguments.size()));
    }
    // The text of the HUD's field; "?" when there is no such field.
    std::string Text(const char* field) {
        Value value;
        const std::string path = std::string("_root.hud.") + field;
        if (!view->GetVariable(&value, path.c_str()) || !value.IsManaged()) return "?";
        const uikit::standin::ClipData* clip = uikit::standin::GetClip(value.GetObject());
        return clip != nullptr ? clip->textField.text : "?";
    }

    std::filesystem::path folder;
    uikit::Loader loader;
    Ptr<uikit::MovieDef> definition;
    Ptr<uikit::MovieView> view;
};

TEST_F(HudMovie, EachCallShowsItsTextWhereTheHudKeepsIt) {
    struct Case {
        const char* function;
        std::vector<Value> arguments;
        const char* field;
        std::string shown;
    };
    const Case cases[] = {
        {"updateScore", {Value("1500"), Value("Alice")}, "score", "SCORE 1500"},
        {"setScore", {Value("0")}, "score", "SCORE 0"},
        {"setGameTime", {Value("20")}, "time", "TIME 20"},
        {"setLevelText", {Value("2")}, "level", "LEVEL 2"},
        {"ShowComboNumber", {Value(5.0)}, "combo", "COMBO 5"},
        {"HideComboNumber", {Value("")}, "combo", ""},
        {"setAndPlayDistance", {Value("1,050")}, "distance", "1,050 M"},
        {"setDistance", {Value("1,051")}, "distance", "1,051 M"},
        {"setDistanceVisible", {Value("false")}, "distance", ""},
        {"setAndPlayDistance", {Value("1,100")}, "distance", ""},  // still hidden
        {"setDistanceVisible", {Value("true")}, "distance", "1,100 M"},
        {"displayBonusScore", {Value("2,500")}, "message", "+2,500"},
        {"displayBonusScore", {Value("reset")}, "message", ""},
        {"displayBonusTime", {Value("3")}, "message", "+3 S"},
        {"displayBonusTime", {Value("+5")}, "message", "+5 S"},  // signed by the game
        {"displayBonusScore", {Value("-200")}, "message", "-200"},
        {"displayLevel", {Value("LEVEL 3")}, "message", "LEVEL 3"},
        {"PopMsg", {Value("New high score!")}, "message", "New high score!"},
        {"ShowCountDownNumber", {Value(3.0)}, "count", "3"},
        {"HideCountDownNumber", {Value("")}, "count", ""},
        {"showScoreTable", {Value("Minigame Geese|quack|Score: 1,500|quack|HighScore: true|quack")}, "table",
         "Score: 1,500\nHighScore: true"},
        {"hideScoreTable", {Value("")}, "table", ""},
        // A text from the game is cut at 48 characters.
        {"PopMsg", {Value(std::string(60, 'A').c_str())}, "message", std::string(48, 'A')},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Call(c.function, c.arguments)) << c.function;
        EXPECT_EQ(Text(c.field), c.shown) << c.function;
    }
    // A new play: the score back to 0, the combo, message, count-down and
    // table away; the clock and the level stay until the game sets them.
    Call("ShowComboNumber", {Value(7.0)});
    Call("updateScore", {Value("900"), Value("Alice")});
    Call("ShowCountDownNumber", {Value(2.0)});
    EXPECT_TRUE(Call("resetHUD", {Value("")}));
    EXPECT_EQ(Text("score"), "SCORE 0");
    for (const char* field : {"combo", "message", "count", "table"}) EXPECT_EQ(Text(field), "") << field;
    EXPECT_EQ(Text("time"), "TIME 20");
    EXPECT_EQ(Text("level"), "LEVEL 2");
}

TEST_F(HudMovie, CallsItDoesNotDefineAreNotPerformedAndChangeNothing) {
    ASSERT_TRUE(Call("setLevelText", {Value("4")}));
    EXPECT_FALSE(Call("showTitleScreen", {Value("WIN32")}));
    EXPECT_FALSE(Call("displayTargetScore", {Value("500"), Value("AAA"), Value("256")}));
    EXPECT_EQ(Text("level"), "LEVEL 4");
    EXPECT_EQ(Text("score"), "");
}

TEST_F(HudMovie, AMessageGoesAfterTwoSecondsAndANewOneStartsItsOwn) {
    ASSERT_TRUE(Call("displayBonusTime", {Value("3")}));
    for (int frame = 0; frame < 60; ++frame) view->Advance(1.0f / 60.0f, 0);
    ASSERT_EQ(Text("message"), "+3 S");
    ASSERT_TRUE(Call("PopMsg", {Value("Clear!")}));
    for (int frame = 0; frame < 100; ++frame) view->Advance(1.0f / 60.0f, 0);
    EXPECT_EQ(Text("message"), "Clear!") << "a second message keeps its own two seconds";
    for (int frame = 0; frame < 30; ++frame) view->Advance(1.0f / 60.0f, 0);
    EXPECT_EQ(Text("message"), "");
}

// A picture of `width` x `height` with a block of the HUD's colour at the
// row and a block of another colour beside it.
std::vector<unsigned char> Picture(int width, int height, int row, int rgb) {
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 3, 0);
    for (int y = row; y < row + 4 && y < height; ++y) {
        for (int x = 10; x < 20; ++x) {
            unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = (rgb >> 16) & 0xFF, p[1] = (rgb >> 8) & 0xFF, p[2] = rgb & 0xFF;
        }
        for (int x = 30; x < 40; ++x) {
            unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = 0xFF, p[1] = 0xFF, p[2] = 0xF0;  // white, as the runner
        }
    }
    return pixels;
}

TEST(HudShot, CountsTheTextColourInTheStagesTopBandOnly) {
    struct Case {
        int width, height, row, rgb;
        size_t counted;
    };
    const Case cases[] = {
        {1280, 720, 20, int(minigamekit::kHudTextRgb), 40},
        {1280, 720, 20, 0x38805A, 0},   // the colour's shade: too dark to be a text
        {1280, 720, 200, int(minigamekit::kHudTextRgb), 0},  // below the band
        {640, 360, 70, int(minigamekit::kHudTextRgb), 40},   // the band is the picture's share
        {640, 360, 80, int(minigamekit::kHudTextRgb), 0},
        // A taller picture has bars above and below the stage: the band
        // starts below the top bar (360 x 9 / 16 = 202.5 rows, so 98 above).
        {360, 400, 20, int(minigamekit::kHudTextRgb), 0},
        {360, 400, 100, int(minigamekit::kHudTextRgb), 40},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> pixels = Picture(c.width, c.height, c.row, c.rgb);
        EXPECT_EQ(minigamekit::CountHudPixels(pixels.data(), c.width, c.height), c.counted)
            << c.width << " x " << c.height << " at row " << c.row;
    }
    EXPECT_EQ(minigamekit::CountHudPixels(nullptr, 10, 10), 0u);
}

}  // namespace
