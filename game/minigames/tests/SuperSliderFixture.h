// The block slider's test scene: a configuration text with any setting
// replaced, a recording world holding the game entity with its markers and
// effect sets, and a game whose board is read, configured and reset.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/slider/SuperSlider.h"
#include "game/minigames/slider/SuperSliderBoard.h"
#include "tov/Math/Random.h"

namespace slidertest {

// The inner text of each section of the configuration. The settings map changes single keys over
// SliderFile's defaults, whereas setting one of the strings replaces its whole section. A test can
// therefore state just the part it is about.
struct FileParts {
    std::map<std::string, std::string> settings;  // GameConfig text by key
    // Two levels with different strings, so that a change of level can be seen. Their positions
    // run from 1 to 8 to match the default of eight columns.
    std::string levels =
        "<Level level=\"1\" speed=\"1\" position_start=\"1\" position_end=\"8\" "
        "bottom_blocks_interval=\"1\" bottom_spawn=\"0.5\" bottom_duplicate=\"0.2\" "
        "colorful_interval=\"100\" score=\"0\" available_string=\"1,2,3\" "
        "bottom_available_position=\"1,8\"/>"
        "<Level level=\"2\" speed=\"1\" position_start=\"1\" position_end=\"8\" "
        "bottom_blocks_interval=\"1\" bottom_spawn=\"0.5\" bottom_duplicate=\"0.2\" "
        "colorful_interval=\"100\" score=\"0\" available_string=\"1,2,4\" "
        "bottom_available_position=\"1,8\"/>";
    // Switched off by default, so the levels keep the strings written above.
    std::string fixed = "<Enabled>0</Enabled><BeginLevel>3</BeginLevel><ColorNumber>3</ColorNumber>"
                        "<ChangeCubeToAvailableColor>0</ChangeCubeToAvailableColor>";
    std::string bubbles = "<Level min_block_number=\"4\"/><Level min_block_number=\"7\"/>"
                          "<Level min_block_number=\"10\"/>";
    std::string distortions = "<Level min_block_number=\"3\"/><Level min_block_number=\"6\"/>";
    std::string growUp = "<Time time=\"30\"/>";
};

// Lays the replaced settings over a full set of defaults and wraps every section in its element. A
// value of "-" drops its key from the text, which is how a test asks for a missing setting.
inline std::string SliderFile(const FileParts& parts) {
    std::map<std::string, std::string> values = {
        {"ColumnNumber", "8"},        {"RowNumber", "12"},
        {"PreRowNumber", "2"},        {"GameTime", "120"},
        {"ExplodeNumber", "4"},       {"CubeScale", "0.1"},
        {"CubeDropSpeed", "10"},      {"CubeDropMaxSpeed", "20"},
        {"CubeGrowUpTime", "1"},      {"TimeBeforeFalling", "0.2"},
        {"TimeAfterFixed", "0.2"},    {"TimeHesitate", "0.3"},
        {"TimeExploding", "0.5"},     {"LevelUpNeedExplosion", "3"},
        {"MaxLevel", "5"},            {"GridInitWidth", "8"},
        {"GridLevelUpNeed", "2"},     {"GridLevelUpIncreasement", "0"},
        {"ComboLastTime", "1"},       {"CenterScoreDisappearTime", "1.5"},
        {"SpawnMostColorCubePossibility", "0.1"}, {"NewArrivalIdleTime", "0.1"}};
    for (const auto& [key, value] : parts.settings) values[key] = value;
    // The map would list its keys alphabetically, so this array sets the order of the elements. It
    // also decides what is written: a key added to the defaults, or set by a test, reaches the
    // text only if it is named here.
    static const char* kOrder[] = {"ColumnNumber", "RowNumber", "PreRowNumber", "GameTime",
                                   "ExplodeNumber", "CubeScale", "CubeDropSpeed",
                                   "CubeDropMaxSpeed", "CubeGrowUpTime", "TimeBeforeFalling",
                                   "TimeAfterFixed", "TimeHesitate", "TimeExploding",
                                   "LevelUpNeedExplosion", "MaxLevel", "GridInitWidth",
                                   "GridLevelUpNeed", "GridLevelUpIncreasement", "ComboLastTime",
                                   "CenterScoreDisappearTime", "SpawnMostColorCubePossibility",
                                   "NewArrivalIdleTime"};
    std::string game;
    for (const char* key : kOrder) {
        if (values[key] == "-") continue;  // left out
        game += std::string("<") + key + ">" + values[key] + "</" + key + ">";
    }
    return "<SuperSlider><GameConfig>" + game + "</GameConfig><LevelGeneration>" + parts.levels +
           "</LevelGeneration><FixedColorNumberSystem>" + parts.fixed +
           "</FixedColorNumberSystem><BubbleLevel>" + parts.bubbles +
           "</BubbleLevel><DistortionLevel>" + parts.distortions + "</DistortionLevel><GrowUpTime>" +
           parts.growUp + "</GrowUpTime></SuperSlider>";
}

// A game entity with every list the board and the effect set read.
struct Scene {
    // The slider is built on the world and the services. Members are destroyed in reverse order,
    // so declaring it after them makes it go first, while both still exist.
    RecordingSuperSliderWorld world;
    RecordingMinigameServices services;
    MinigameEntityId game = 0;
    MinigameEntityId hud = 0;
    std::unique_ptr<SuperSlider> slider;

    explicit Scene(const FileParts& parts = FileParts{}, int32_t guitarClass = 0) {
        // A fixed seed makes the random deals the same on each run.
        tov::SRand(7);
        game = world.AddGameEntity();
        hud = world.AddEntity("SuperSlider_HUD");
        slider = std::make_unique<SuperSlider>(world, &services, game, hud);
        // The instrument has to be known before the text is read, because the level table drops
        // strings the instrument does not have. Class 2 is the one with four strings.
        slider->instrument.guitarClass = guitarClass;
        slider->instrument.stringCount = guitarClass == 2 ? 4 : 6;
        slider->geometry.cubeSize = 10.0f;
        slider->messages["LevelUpCondition"] = {"LEVEL UP"};
        slider->messages["ClearCondition"] = {"CLEAR"};
        read = slider->ReadConfigText(SliderFile(parts), "slider.xml");
        // After a failed read there is no board, so the set-up stops here and the tests check read
        // before they call board().
        if (!read) return;
        // Loading the effects comes after the reading because it needs the centre score's time
        // from the file. The board then takes its settings and its grid level, and is reset last,
        // so that it starts from those values.
        slider->effects.Load(game, hud, slider->centerScoreDisappearTime,
                             slider->geometry.cubeSize, slider->geometry.origin);
        board().ApplyGameConfig(slider->config);
        board().SetGridLevel(0);
        board().Reset();
    }
    // The initial false is set before the constructor's body runs, though it is written below it,
    // so it does not undo the result of the reading.
    bool read = false;
    SuperSlider_Board& board() { return *slider->board; }

    // A fixed cube of the colour in the cell, in play.
    SuperSlider_CubeRef Put(int32_t row, int32_t column, int32_t colour, int32_t state = 2) {
        auto cube = std::make_shared<SuperSlider_Cube>(board().pool->AcquireMovingCube(colour));
        cube->colour = colour;
        cube->row = row;
        cube->column = column;
        cube->state = state;
        // A cube in play is recorded in three places that have to agree: the cell's reference, the
        // cell's empty flag and the board's list of cubes. They are written directly here, without
        // FixCube, so a test can lay out a board without a landing.
        board().Cell(row, column).cube = cube;
        board().Cell(row, column).empty = false;
        board().cubes.push_back(cube);
        return cube;
    }

    // A new cube of the colour fixed in the cell by the board, as a cube
    // that lands there is.
    SuperSlider_CubeRef Fix(int32_t row, int32_t column, int32_t colour) {
        auto cube = std::make_shared<SuperSlider_Cube>(kNoMinigameEntity);
        cube->colour = colour;
        // The cube joins the board's list before it is fixed and gets its place from FixCube. It
        // has no entity in the world, as the tests that use it are about the board's state.
        board().cubes.push_back(cube);
        board().FixCube(cube, row, column);
        return cube;
    }
};

}  // namespace slidertest
