// The minigames' HUD movie on the stand-in UI kit: each call it performs
// shows its text where the HUD keeps it, calls it does not define are not
// performed, a message goes after two seconds; and the shot count finds
// the texts' colour in the top band of any picture's shape only.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gpu/ImageFiles.h"
#include "platform/uikit/Kit.h"
#include "platform/uikit/standin/DisplayList.h"
#include "platform/uikit/standin/StandinHeap.h"
#include "tools/minigamekit/HudMovie.h"
#include "tools/minigamekit/MinigameKit.h"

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
        {"setAndPlayLevel", {Value(3.0)}, "level", "LEVEL 3"},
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
        {"displayBonusLife", {Value("+1")}, "message", "+1 LIFE"},
        // A side message while shown; hidden, nothing.
        {"playLeftMsg", {Value("Nice!"), Value("true")}, "message", "Nice!"},
        {"playRightMsg", {Value(""), Value("false")}, "message", ""},
        {"playRightMsg", {Value("Great!"), Value("true")}, "message", "Great!"},
        // A pitch's outcome by its kind; a kind the HUD has no words for as
        // the game gave it.
        {"playGameMsg", {Value("homerun")}, "message", "HOME RUN"},
        {"playGameMsg", {Value("strikeout"), Value("1")}, "message", "STRIKE OUT"},
        {"playGameMsg", {Value("grand")}, "message", "GRAND SLAM"},
        {"playGameMsg", {Value("bunt")}, "message", "bunt"},
        // The asked chord's name, hidden over a pause and shown again with
        // the name asked meanwhile; the scale's name in the same place.
        {"setChordName", {Value("A7")}, "name", "A7"},
        {"setChordNameVisible", {Value("false")}, "name", ""},
        {"setChordName", {Value("Em")}, "name", ""},
        {"setChordNameVisible", {Value("true")}, "name", "Em"},
        {"setScaleName", {Value("C Major")}, "name", "C Major"},
        {"setScaleName", {Value("")}, "name", ""},
        {"setGameSpeed", {Value(4.0)}, "speed", "SPEED 4"},
        // The count lights: "on" lights the count, "off" puts out one light
        // (the game puts out the second, then the first).
        {"setStrike", {Value("on"), Value("2")}, "strikes", "STRIKES 2"},
        {"setStrike", {Value("off"), Value("2")}, "strikes", "STRIKES 1"},
        {"setStrike", {Value("off"), Value("1")}, "strikes", "STRIKES 0"},
        {"setOut", {Value("on"), Value("1")}, "outs", "OUTS 1"},
        {"setOut", {Value("off"), Value("x")}, "outs", "OUTS 0"},  // not a number: none lit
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

TEST_F(HudMovie, PointsShowForASecondWhereTheGameSaysOnTheStage) {
    // The points field's place on the stage.
    auto at = [this](const char* axis) {
        Value value;
        if (!view->GetVariable(&value, "_root.hud.points") || !value.IsManaged()) return -1.0;
        const uikit::DisplayInfo& info = value.GetObject()->display;
        return std::string(axis) == "_x" ? info.x : info.y;
    };
    ASSERT_TRUE(Call("setDynamicInfo", {Value("1,200"), Value("0.250000"), Value("0.750000"), Value("0.4")}));
    EXPECT_EQ(Text("points"), "1,200");
    // Centred on a quarter across, three quarters down the 1280 x 720 stage.
    EXPECT_DOUBLE_EQ(at("_x"), 0.25 * 1280 - 200);
    EXPECT_DOUBLE_EQ(at("_y"), 0.75 * 720 - 18);
    // A place off the stage is kept on it; a place that is no number
    // changes nothing.
    ASSERT_TRUE(Call("setDynamicInfo", {Value("50"), Value("-3.0"), Value("7.5"), Value("1.0")}));
    EXPECT_DOUBLE_EQ(at("_x"), -200.0);
    EXPECT_DOUBLE_EQ(at("_y"), 720.0 - 18);
    ASSERT_TRUE(Call("setDynamicInfo", {Value("70"), Value("nan"), Value("0.5"), Value("1.0")}));
    EXPECT_EQ(Text("points"), "50");
    for (int frame = 0; frame < 59; ++frame) view->Advance(1.0f / 60.0f, 0);
    EXPECT_EQ(Text("points"), "50");
    view->Advance(1.0f / 60.0f, 0);
    EXPECT_EQ(Text("points"), "");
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

// The HUD's texts over a black picture, as the stage draws them on any
// game: the text colour at full strength and, as a glyph's smoothed edges
// are, at a half and at a fifth of it, along the top band.
TEST(HudShot, NoGamesPictureCountSeesTheHudsColour) {
    constexpr int kWidth = 1280, kHeight = 720;
    gpu::ImageData image;
    image.format = gpu::D3DFMT_A8R8G8B8;
    image.width = kWidth;
    image.height = kHeight;
    image.images.emplace_back(size_t(kWidth) * kHeight * 4, uint8_t(0));
    const float shares[] = {1.0f, 0.5f, 0.2f};
    for (int y = 16; y < 136; ++y) {
        const float share = shares[(y / 8) % 3];
        for (int x = 24; x < 1256; ++x) {
            uint8_t* p = &image.images[0][(size_t(y) * kWidth + size_t(x)) * 4];
            // B, G, R, A in memory.
            p[0] = uint8_t(float(minigamekit::kHudTextRgb & 0xFF) * share);
            p[1] = uint8_t(float((minigamekit::kHudTextRgb >> 8) & 0xFF) * share);
            p[2] = uint8_t(float((minigamekit::kHudTextRgb >> 16) & 0xFF) * share);
            p[3] = 0xFF;
        }
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(gpu::EncodeImageFile(image, gpu::D3DXIFF_PNG, &bytes));
    const std::string path = (std::filesystem::path(testing::TempDir()) / "minigame_hud_only.png").string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string text, reason;
    ASSERT_TRUE(minigamekit::CountHudShotColours(path, text, reason)) << reason;
    EXPECT_NE(text, "hud 0\n") << "the HUD's own count sees its texts";
    using Count = bool (*)(const std::string&, std::string&, std::string&);
    const std::pair<const char*, Count> counts[] = {
        {"geese and climber", minigamekit::CountShotColours},
        {"chord shooter", minigamekit::CountChordShotColours},
        {"bomb", minigamekit::CountBombShotColours},
        {"baseball", minigamekit::CountBaseballShotColours},
        {"slider", minigamekit::CountSliderShotColours},
        {"super geese", minigamekit::CountSuperGeeseShotColours},
        {"climber boxes", minigamekit::CountClimberShotColours},
        {"lane dash", minigamekit::CountLaneDashShotColours},
    };
    for (const auto& [game, count] : counts) {
        ASSERT_TRUE(count(path, text, reason)) << game << ": " << reason;
        // Every number the count prints is 0: none of the game's colours.
        bool counted = false;
        for (size_t i = 0; i < text.size(); ++i)
            counted = counted || (std::isdigit(static_cast<unsigned char>(text[i])) && text[i] != '0');
        EXPECT_FALSE(counted) << game << ": " << text;
    }
    std::filesystem::remove(path);
}

}  // namespace
