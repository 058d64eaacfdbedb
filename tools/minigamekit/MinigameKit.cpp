// The minigame kit's writers, dump and check run.
#include "tools/minigamekit/MinigameKit.h"
#include "tools/minigamekit/HudMovie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <stb/stb_image.h>

#include "game/minigames/common/MinigameConfig.h"
#include "game/minigames/framework/MessageFactory.h"
#include "game/minigames/framework/Minigame.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/geese/GeeseConfig.h"
#include "game/minigames/geese/GeeseGame.h"
#include "tools/common/ToolCli.h"
#include "tools/font/FontWriter.h"
#include "engine/main/stream/KyStream.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tools/highwaykit/KitWriter.h"
#include "tools/songgen/SongFolder.h"
#include "tools/worldgen/WorldWriter.h"

namespace minigamekit {
namespace {

// The check game's keys in their reading order, with their defaults.
struct CheckConfig {
    float titleSeconds = 3.0f;  // quiet title time before attract play
    int32_t hitPoints = 100;    // points of one scripted hit
    int32_t hitFrames = 10;     // frames between scripted hits
    float playSeconds = 2.0f;
    float resultsSeconds = 1.0f;
    // Each key points into this object's own fields, so a read through the list changes this very
    // CheckConfig; the list must not outlive it or be kept across a copy. A key fills either the
    // integer or the real pointer, and DumpFile tells the two kinds apart by which one is null.
    // The order counts too, since DumpFile compares a key's place here with the number of keys
    // read.
    std::vector<minigames::ConfigKey> Keys() {
        return {{"TitleSeconds", nullptr, &titleSeconds},
                {"HitPoints", &hitPoints},
                {"HitFrames", &hitFrames},
                {"PlaySeconds", nullptr, &playSeconds},
                {"ResultsSeconds", nullptr, &resultsSeconds}};
    }
};

// WriteKit, CheckPlay::Open and RunCheck join these names to the folder, so a kit written by one
// is found by the others.
const char* kConfigFile = "CheckGame_Config.xml";
const char* kMessagesFile = "CheckGame_Messages.xml";

// Four of the five values differ from CheckConfig's defaults (250 for 100, 6 for 10, 2.5 for 2,
// 0.5 for 1), so a dump or run shows whether the file was read. TitleSeconds is 3 in both places
// and tells nothing. The settings and the leaderboard are two top-level elements side by side,
// each looked up by a reader of its own.
std::string ConfigText() {
    std::ostringstream xml;
    xml << "<CheckGame>\n  <GameConfig>\n"
        << "    <TitleSeconds>3</TitleSeconds>\n    <HitPoints>250</HitPoints>\n"
        << "    <HitFrames>6</HitFrames>\n    <PlaySeconds>2.5</PlaySeconds>\n"
        << "    <ResultsSeconds>0.5</ResultsSeconds>\n  </GameConfig>\n</CheckGame>\n"
        << "<DefaultLeaderboard AchievementScore=\"5000\">\n";
    // Rank 1 gets score 5000 and streak 10, rank 10 gets 500 and 1. The top score equals the
    // AchievementScore above.
    for (int n = 1; n <= 10; ++n) {
        xml << "  <Rank" << n << " Name=\"Player" << n << "\" Score=\"" << (11 - n) * 500
            << "\" Streak=\"" << 11 - n << "\" Level=\"1\"/>\n";
    }
    xml << "</DefaultLeaderboard>\n";
    return xml.str();
}

// The "<root" at the start is what makes DumpFile treat the text as a messages document.
std::string MessagesText() {
    return "<root>\n"
           "  <messages condition=\"hit\"><message>Nice, $(GAMERTAG)!</message>"
           "<message>Again!</message></messages>\n"
           "  <VOs condition=\"record\"><VO>PE_VO_10033</VO></VOs>\n"
           "</root>\n";
}

const char* kGeeseConfigFile = "Data/TQAssets/TQ_ZazoDoror/Geese/Geese_Config.xml";
const char* kGeeseMessagesFile = "Minigames/Geese_Messages.xml";

// Every condition the game loads, with texts of their own and, for the
// voiced kinds (the start and the two idle ones), an audio event each.
std::string GeeseMessagesText() {
    // Only pointers to string literals are held, so nothing here needs to be kept alive for the
    // writer below.
    struct Condition {
        const char* name;
        std::vector<const char*> texts;
        std::vector<const char*> audio;
    };
    const Condition conditions[] = {
        {"GameStart", {"Here they come!", "Ready your rockets!"},
         {"Play_Geese_VO_Start_01", "Play_Geese_VO_Start_02"}},
        {"IdleCondition1", {"Keep them coming!"}, {"Play_Geese_VO_Idle_01"}},
        {"IdleCondition2", {"Play the goose's fret on the low string"}, {"Play_Geese_VO_Idle_02"}},
        {"HitCondition1", {"Nice shot!", "Got one!"}, {}},
        {"HitCondition2", {"Sharpshooter!"}, {}},
        {"HitCondition3", {"Goose buster!"}, {}},
        {"TimeExtendCondition1", {"Extra time!"}, {}},
        {"TimeExtendCondition2", {"More time!"}, {}},
        {"TimeExtendCondition3", {"Time bonus!"}, {}},
        {"MissCondition1", {"Missed!"}, {}},
        {"MissCondition2", {"Too slow!"}, {}},
        {"MissCondition3", {"Chain broken!"}, {}},
        {"GameOverCondition1", {"Time's up!"}, {}},
        {"GameOverCondition2", {"A new best, $(GAMERTAG)!"}, {}},
        {"GameOverCondition3", {"Game over"}, {}},
        {"NewHighScoreCondition1", {"New high score!"}, {}},
        {"NewHighScoreCondition2", {"Top of the lake!"}, {}},
        {"LevelMsg", {"LEVEL"}, {}},
    };
    std::ostringstream xml;
    xml << "<root>\n";
    for (const Condition& condition : conditions) {
        xml << "  <messages condition=\"" << condition.name << "\">";
        // The texts go in unescaped: one with an ampersand or a less-than sign would break the
        // document. Apostrophes are fine in element text.
        for (const char* text : condition.texts) xml << "<message>" << text << "</message>";
        xml << "</messages>\n";
        // A condition without audio gets no VOs element at all, rather than an empty one.
        // HitCondition1, for example, appears only under messages.
        if (condition.audio.empty()) continue;
        xml << "  <VOs condition=\"" << condition.name << "\">";
        for (const char* event : condition.audio) xml << "<VO>" << event << "</VO>";
        xml << "</VOs>\n";
    }
    xml << "</root>\n";
    return xml.str();
}

// Three levels of widening fret windows, the music thresholds and ten
// default ranks.
std::string GeeseConfigText() {
    // The three extendLevel lists share out the levels 1 to 5 with no overlap: 1, then 2, then 3
    // to 5 together. The GameTimeInit attribute is also the word by which DumpFile recognises this
    // document.
    std::ostringstream xml;
    xml << "<root GameTimeInit=\"60\" GameTimeLimit=\"90\" GooseEscapeTime=\"2.5\" "
           "GooseEscapeSpeed=\"30\">\n"
        << "  <MinimumChainDisplayed>3</MinimumChainDisplayed>\n"
        << "  <level musicLevel=\"1\" extendLevel=\"1\" availableFrets=\"1,2,3,4,5\"/>\n"
        << "  <level musicLevel=\"2\" extendLevel=\"2\" availableFrets=\"1,3,5,7,9,12\"/>\n"
        << "  <level musicLevel=\"3\" extendLevel=\"3,4,5\" "
           "availableFrets=\"1,3,5,7,9,12,15,17,19,20\"/>\n"
        << "  <SongDynamic>\n"
        << "    <DynamicTime>5</DynamicTime><DynamicTime>10</DynamicTime>"
           "<DynamicTime>20</DynamicTime>\n"
        << "    <HighCombo>5</HighCombo><HighCombo>10</HighCombo><HighCombo>20</HighCombo>\n"
        << "  </SongDynamic>\n</root>\n"
        << "<DefaultLeaderboard AchievementScore=\"20000\">\n";
    // Scores fall from 3000 to 300 and the row counts from 10 to 1. The level is an integer
    // division: ranks 1 to 3 get 3 (11 / 3, 10 / 3, 9 / 3), ranks 4 to 6 get 2, ranks 7 to 9 get 1
    // and rank 10 gets 0 (2 / 3).
    for (int n = 1; n <= 10; ++n) {
        xml << "  <Rank" << n << " Name=\"Goose" << n << "\" Score=\"" << (11 - n) * 300
            << "\" InARow=\"" << 11 - n << "\" Level=\"" << (12 - n) / 3 << "\"/>\n";
    }
    xml << "</DefaultLeaderboard>\n";
    return xml.str();
}

// The comma goes before each value but the first, so {1, 3, 5} gives "1,3,5" and an empty list
// gives an empty text.
std::string JoinList(const std::vector<int32_t>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + std::to_string(values[i]);
    return text;
}

// The text is filled in even when the read fails: it then carries the "(not read)" mark and
// whatever values the config holds. The result tells the caller which case it was; a leaderboard
// that is not read only shows as "(default)" and does not change the result.
bool DumpGeeseConfig(ITQMinigameServices& services, const std::string& path, std::string& text) {
    TQGeeseConfig config;
    const bool read = ReadGeeseConfig(services, path.c_str(), config);
    std::ostringstream out;
    out << "geese configuration" << (read ? "" : " (not read)") << "\n"
        << "GameTimeInit = " << config.gameTimeInit << "\nGameTimeLimit = " << config.gameTimeLimit
        << "\nGooseEscapeTime = " << config.gooseEscapeTime
        << "\nGooseEscapeSpeed = " << config.gooseEscapeSpeed
        << "\nMinimumChainDisplayed = " << config.minimumChainDisplayed << "\n";
    for (const TQGeeseLevelEntry& level : config.levels) {
        out << "level " << level.musicLevel << ": levels " << JoinList(level.extendLevels)
            << ", frets " << JoinList(level.availableFrets) << "\n";
    }
    out << "DynamicTime = " << config.dynamicTimes[0] << ", " << config.dynamicTimes[1] << ", "
        << config.dynamicTimes[2] << "\nHighCombo = " << config.highCombos[0] << ", "
        << config.highCombos[1] << ", " << config.highCombos[2] << "\n";
    TQMinigameScoreTable table;
    // The names pick the attributes of the Rank elements, and their places fix the columns printed
    // below: index 1 is InARow and index 2 is Level.
    table.columnNames = {"Score", "InARow", "Level", ""};
    // A value unlike the 20000 the kit writes: if the reader leaves the score alone, this number
    // in the dump gives it away.
    int32_t achievementScore = 123456789;
    const bool board =
        minigames::ReadDefaultLeaderboard(services, path.c_str(), table, achievementScore);
    out << "DefaultLeaderboard" << (board ? "" : " (default)") << " AchievementScore "
        << achievementScore << "\n";
    // The row is signed because the loop ends by stepping below zero; an unsigned counter would
    // wrap round and never stop.
    for (int32_t row = 9; row >= 0; --row) {
        out << "  row " << row << ": " << table.names[size_t(row)].c_str() << " "
            << table.Score(row) << ", in a row " << table.columns[1][size_t(row)] << ", level "
            << table.columns[2][size_t(row)] << "\n";
    }
    text = out.str();
    return read;
}

// The check game: a title that starts on loud playing (attract play after
// its quiet time), an intro of half a second, a play screen that scores the
// scripted hits it hears, results and the base's leaderboards.
class CheckMinigame : public TQMinigame {
public:
    // These are the base class's fields, filled before InitWithEntity is called so that the base
    // finds them set. The path must be the one PrepareCheckServices stores the file under, as the
    // services answer by path.
    explicit CheckMinigame(std::string configPath) {
        m_configPath = configPath.c_str();
        m_startMusicEvent = "Play_Mini_check_music";
        m_stopMusicEvent = "Stop_Mini_check_music";
        m_toneName = "MiniGame_Check";
        m_comboThreshold = 3;
        m_targetsEnabled = true;
    }
    const char* GetScoreKey() override { return "CheckGame"; }
    const char* GetGameTypeName() override { return "MinigameCheck"; }
    const char* GetEffectEntityModel() override { return "CheckHitFlash"; }

    // The result is the base's alone: a configuration that cannot be read does not fail the game,
    // which then goes on with CheckConfig's values. The read goes straight into the config member
    // through the pointers of Keys().
    bool Init() override {
        const bool ok = TQMinigame::Init();
        minigames::ReadGameConfig(Services(), m_configPath.c_str(), "CheckGame", config.Keys());
        // The round's ladder is the default table (no profile data here).
        RefreshArrangement();
        return ok;
    }
    // Returns 1 to stay on the title and 3 to leave it. The noise meter is asked first, so loud
    // playing wins over the timeout when both fall in the same frame, and the cover is then not
    // set here.
    uint16_t UpdateTitle(float dt) override {
        BodyUpdateTitle(dt);
        m_idleTime += dt;
        if (UpdateTitleNoiseMeter(dt, false)) return 3;
        if (m_idleTime > config.titleSeconds) {
            SetMakeSomeNoiseCover(true);
            return 3;
        }
        return 1;
    }
    uint16_t UpdateIntro(float dt) override {
        BodyUpdateIntro(dt);
        // Attract play holds the intro for good, because this returns 1 before the time is looked
        // at. RunCheck relies on that and ends a quiet run once the intro has stood for 60 frames.
        if (IsAttractPlay()) return 1;
        // The elapsed time is the frame count times the present dt, so it is exact only with a
        // steady frame time. At 0.05 s a frame the intro ends at frame 10.
        return GetFramesInState() * dt >= 0.5f ? 0 : 1;
    }
    void EnterPlay() override {
        BodyEnterPlay();
        PlayGameMusic();
    }
    uint16_t UpdatePlay(float dt) override {
        BodyUpdatePlay(dt);
        // The test for a positive hitFrames comes first, since a remainder by zero is undefined;
        // zero or less simply turns the scripted hits off. With the kit's 6, only frame counts
        // divisible by six are judged, and the frames between are neither hits nor misses.
        if (config.hitFrames > 0 && GetFramesInState() % config.hitFrames == 0) {
            // ScriptFrame supplies the note while the game is in its play state. The points are
            // added before the three display calls, so that these work from the new score and
            // combo.
            if (IsNotePlayed(0, 0)) {
                AddPoints(config.hitPoints);
                ShowComboNumber();
                RefreshScore();
                // Filled by the call and not used here: the check only wants the call itself made.
                bool passed = false;
                ShowTargetScores(passed);
                ShowEffectAt(0.0f, 1.0f, 0.0f);
            } else {
                BreakCombo("");
            }
        }
        // With the kit's 2.5 s this ends the round; CheckPlay::Open raises playSeconds out of
        // reach so that its round goes on.
        return GetFramesInState() * dt >= config.playSeconds ? 0 : 1;
    }
    void EnterResults() override {
        BodyEnterResults();
        // Starts at 0, so a property that is absent and leaves the variable alone counts as no
        // permission.
        int32_t mayRecord = 0;
        Services().GetIntProperty(Services().GetSessionEntity(), minigame_property::kMayRecord,
                                  mayRecord);
        // Decided once, on entering the results, when the round's points are in. Both conditions
        // are needed: the property reads 2 and the score is above zero. RunCheck reports the flag
        // at its end.
        recorded = mayRecord == 2 && GetScore() > 0;
    }
    uint16_t UpdateResults(float dt) override {
        return GetFramesInState() * dt >= config.resultsSeconds ? 0 : 1;
    }

    // Public because the callers reach in: CheckPlay::Open changes config in mid-run and RunCheck
    // reads recorded.
    CheckConfig config;
    bool recorded = false;
};

}  // namespace

// Paths are appended to `written` one by one as the files succeed, so after a failure it still
// names those already on disk. An existing folder is no error, and existing files of the same
// names are replaced.
bool WriteKit(const std::string& folder, std::string& written, std::string& reason) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        reason = "cannot make the folder: " + error.message();
        return false;
    }
    // The first pair spells out its type so that the list's type can be deduced; the second may
    // then be a plain brace list.
    for (const auto& [name, text] : {std::pair<const char*, std::string>{kConfigFile, ConfigText()},
                                     {kMessagesFile, MessagesText()}}) {
        const std::string path = folder + "/" + name;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
        // Small texts sit in the stream's buffer until flushed. Without this the test below could
        // pass, and a full disk would only show when the destructor closes the file, where nobody
        // looks.
        file.flush();
        if (!file) {
            reason = "cannot write " + path;
            return false;
        }
        written += path + "\n";
    }
    return true;
}

namespace {

using worldgen::BlockEntity;
using worldgen::BlockValue;
using worldgen::FlatModelText;
using worldgen::ModelProperty;

// The block's models: the ids the geese game and the minigame base read,
// under the names the program's own models give the ids they share (a
// model that names a known id otherwise is refused).
constexpr uint32_t kTQGameModel = 0x7E5A0001;  // the program's game model, mixed in
constexpr uint32_t kMinigameCameraBuiltin = 0x48B3F00F;  // the program's minigame camera
const char* kGeeseBlockFile = "Blocks/MinigameGeese.xblock";

ModelProperty Point(const char* name, uint32_t id) {
    return {name, id, "Point3", "<0, 0, 0>", "Mutable"};
}
ModelProperty Flag(const char* name, uint32_t id) {
    return {name, id, "Boolean", "false", "Mutable"};
}
ModelProperty Ref(const char* name, uint32_t id) {
    // The default is empty: a reference points nowhere until the block gives the entity a value,
    // as GeeseBlockText does for the game's scoreboard, movie, camera and marker.
    return {name, id, "EntityRef", "", "Mutable"};
}
// What the placed models share. Visible defaults to true, so the block names it only for the
// entities that start hidden. The geese game's direction id appears here under the name Rotation.
std::vector<ModelProperty> Placed() {
    return {Point("Position", minigame_property::kPosition), Point("Rotation", geese_property::kDirection),
            {"Visible", 0xA0B6B179, "Boolean", "true", "Mutable"}};
}

// The drawn models' shapes: each an upright plate of one colour, facing
// the camera across the lake, in a scene file of its own.
struct GeeseShape {
    // Must equal the FlatModelText name exactly; GiveShape finds a model's shape by this text.
    const char* model;
    const char* scene;  // below Scenes/
    float width, height;
    float r, g, b;
};
// A row's place decides its URN: GiveShape and WriteGeeseWorld both number the shapes by index
// through ShapeUrn. Reordering the rows therefore changes the ids of the scenes. The colours are
// the same constants CountShotColours looks for in a picture.
const GeeseShape kGeeseShapes[] = {
    {"TQGame_GooseEntity", "Geese_Goose.kyf", 8.0f, 5.0f, kGooseColour[0], kGooseColour[1], kGooseColour[2]},
    {"TQGame_Rocket", "Geese_Rocket.kyf", 1.5f, 4.0f, kRocketColour[0], kRocketColour[1], kRocketColour[2]},
    // Behind the strings' board, as wide as the geese fly.
    {"Geese_Lake", "Geese_Lake.kyf", 200.0f, 100.0f, kLakeColour[0], kLakeColour[1], kLakeColour[2]},
};
constexpr uint32_t kAssetMeshMixin = 0xBD4F8E8E;  // the highway kit writes both mixins
constexpr uint32_t kRenderedMixin = 0xE013EDCD;

// Turns an index counted from 0 into an id counted from 1: n = 0 ends in 262001, n = 2 in 262003.
// Two digits complete the last group of twelve, so the form holds up to 99 shapes. The models use
// 2610 in the same place, which keeps the two series apart.
std::string ShapeUrn(size_t n) {
    char urn[64];
    std::snprintf(urn, sizeof(urn), "urn:uuid:5f000000-0000-4000-8000-0000002620%02zu", n + 1);
    return urn;
}

// A drawn model shows its shape's scene.
void GiveShape(FlatModelText& model) {
    // A model whose name is not in the table is left as it was. For a match the asset value is the
    // very URN under which WriteGeeseWorld lists the scene file, which is what joins the two.
    for (size_t n = 0; n < std::size(kGeeseShapes); ++n) {
        if (model.name != kGeeseShapes[n].model) continue;
        model.mixins.push_back({"AssetMesh", kAssetMeshMixin});
        model.mixins.push_back({"Rendered", kRenderedMixin});
        model.properties.push_back({"SceneGraphAsset", 0x770E5FC6, "AssetID", ShapeUrn(n), "Mutable"});
    }
}

std::vector<FlatModelText> GeeseModels() {
    namespace mp = minigame_property;
    namespace gp = geese_property;
    // This model and the block's first entity go together: the entity names the model by its text,
    // and each value it sets is named after a property listed here. A renamed property has to be
    // renamed in GeeseBlockText as well.
    FlatModelText game{"TQMinigame_GeeseGame", 0x47454501, {{"TQGame", kTQGameModel}}, {}, {}};
    game.properties = {{"State", mp::kState, "SInt32", "0", "Mutable"},
                       {"ScoreTable", mp::kScoreTable, "SInt32", "0", "Mutable"},
                       Flag("Cover", mp::kCover),
                       Flag("ResumeRequest", mp::kResumeRequest),
                       {"ViewSwitch", mp::kViewSwitch, "SInt32", "0", "Mutable"},
                       Ref("UiMovie", mp::kUiMovie),
                       Ref("Overlay", mp::kOverlay),
                       Ref("BoundCamera", mp::kSceneCamera),
                       {"MessagesAsset", mp::kMessagesAsset, "String", "", "Mutable"},
                       {"WorldTextAsset", mp::kWorldTextAsset, "String", "", "Mutable"},
                       // The fret numbers' colour: yellow, 200 of 255 opaque.
                       {"FretNumberColour", gp::kFretNumberColour, "ColorA", "<1, 1, 0, 0.784314>", ""},
                       Ref("Marker", gp::kMarker),
                       Ref("Scoreboard", gp::kScoreboard),
                       {"Explosions", gp::kExplosions, "AssocEntityRef", "", "Mutable"},
                       {"ScoreExplosions", gp::kScoreExplosions, "AssocEntityRef", "", "Mutable"},
                       // The screen timings: 30 s of title before attract
                       // play, its boards after 10 s, back after 10 more; the
                       // boards shown for 5 s.
                       {"TitleTimeout", 0x10798FC8, "Float32", "30", ""},
                       {"AttractBoards", 0xD03406B1, "Float32", "10", ""},
                       {"AttractReturn", 0x2F3CB022, "Float32", "10", ""},
                       {"BoardsTime", 0x4909DC18, "Float32", "5", ""},
                       {"SimplePlayLimit", 0xDE93D2AC, "Float32", "0", "Mutable"},
                       {"AdvancedPlayLimit", 0x44A57441, "Float32", "0", "Mutable"},
                       // The play: a goose crosses the 75-unit lake in 7.5 s
                       // and a rocket in under 2 s; five hits a level, 100
                       // points a hit, 5 s more on the clock a level.
                       {"GooseSpeed", gp::kGooseSpeed, "Float32", "10", ""},
                       {"RocketSpeed", gp::kRocketSpeed, "Float32", "40", ""},
                       {"KillsPerLevel", gp::kKillsPerLevel, "SInt32", "5", ""},
                       {"BasePoints", gp::kBasePoints, "Float32", "100", ""},
                       {"TimeExtension", gp::kTimeExtension, "Float32", "5", ""}};
    FlatModelText goose{"TQGame_GooseEntity", 0x47454502, {}, Placed(), {}};
    FlatModelText rocket{"TQGame_Rocket", 0x47454503, {}, Placed(), {}};
    FlatModelText explosion{"Geese_Explosion", 0x47454504, {}, Placed(), {}};
    // The default is the smallest index; GeeseBlockText sets 0, 1 or 2 on each explosion it
    // places.
    explosion.properties.push_back({"Size", gp::kExplosionSize, "SInt32", "0", ""});
    FlatModelText scoreExplosion{"Geese_ScoreExplosion", 0x47454505, {}, Placed(), {}};
    FlatModelText scoreboard{"Geese_Scoreboard", 0x47454506, {}, Placed(), {}};
    // The HUD movie: its title meter is on from the start.
    FlatModelText hud{"Geese_Hud", 0x47454507, {}, {{"TitleReady", mp::kTitleReady, "Boolean", "true", "Mutable"}}, {}};
    GiveHudMovie(hud, kGeeseHudMovieUrn);
    // The scene camera is the program's minigame camera: the game's two
    // flags are its component's player-view and active switches, so the
    // camera service films through it once the game takes it. They keep the
    // stage cameras' names: one name per id across the folder's models, or
    // the later of the two is refused.
    FlatModelText camera{"Geese_Camera", 0x47454508, {}, Placed(), {}};
    GiveMinigameCamera(camera);
    FlatModelText follower{"TQCameraFollower_Mesh", 0x47454509, {}, Placed(), {}};
    follower.properties.push_back(Point("Offset", mp::kScreenPoint));
    follower.properties.push_back(Flag("OnScreen", mp::kFollowerOnScreen));
    FlatModelText lake{"Geese_Lake", 0x4745450A, {}, Placed(), {}};
    // The order gives the models their URNs, from 01 for the game to 0A's lake as number 10, so a
    // new model belongs at the end if the others are to keep theirs. The vector holds copies:
    // changes made to the single variables after this line would not reach it.
    std::vector<FlatModelText> models = {game,  goose,  rocket, explosion, scoreExplosion, scoreboard,
                                         hud,   camera, follower, lake};
    for (FlatModelText& model : models) GiveShape(model);
    return models;
}

// Uses the stream's plain number format, so whole values come out without a decimal point: 0, 50
// and 30 give "<0, 50, 30>".
std::string PointText(float x, float y, float z) {
    std::ostringstream text;
    text << "<" << x << ", " << y << ", " << z << ">";
    return text.str();
}

// The lake: the game entity, the marker and two geese with two
// reflections, six rockets and six reflections, ten explosions of each
// size, fifteen score explosions, the scoreboard, the HUD movie, the
// camera and a follower ahead of it. Data ids count from 1 in that order.
std::string GeeseBlockText() {
    namespace mp = minigame_property;
    // The ids follow from the order of the add calls: marker 2, geese 3 to 6, rockets 7 to 18,
    // explosions 19 to 48, score explosions 49 to 63, then scoreboard 64, movie 65, camera 66,
    // follower 67 and lake 68. An add put in between shifts every later id.
    uint32_t next = 2;  // 1 is the game entity
    std::vector<BlockEntity> entities;
    auto add = [&](const char* model, std::vector<BlockValue> values) {
        // The id is used here and only counted on in the return below, so the text handed back is
        // that of the entity just added.
        entities.push_back({model, worldgen::DataIdText(next), "1", std::move(values)});
        return worldgen::DataIdText(next++);
    };
    // The marker borrows the goose's model and starts hidden. Its id is kept for the game's Marker
    // reference, which is set further down.
    const std::string marker = add("TQGame_GooseEntity", {{"Visible", "false", ""}});
    for (int i = 0; i < 4; ++i) {
        // The reflections lie below the water line.
        add("TQGame_GooseEntity", {{"Position", PointText(-10.0f * float(i % 2), 10.0f, i < 2 ? 5.0f : -5.0f), ""}});
    }
    // The first six lie at height 0 and the six reflections at -1. All twelve start hidden, unlike
    // the geese.
    for (int i = 0; i < 12; ++i) {
        add("TQGame_Rocket", {{"Position", PointText(0.0f, 0.0f, i < 6 ? 0.0f : -1.0f), ""},
                              {"Visible", "false", ""}});
    }
    std::vector<BlockValue> game = {{"MessagesAsset", kGeeseMessagesUrn, ""},
                                    {"WorldTextAsset", kGeeseFontUrn, ""}};
    // The key runs on across the sizes instead of starting again: size 0 takes keys 0 to 9, size 1
    // takes 10 to 19 and size 2 takes 20 to 29. Starting again at 0 would give three entries the
    // same key.
    int key = 0;
    for (int size = 0; size < 3; ++size) {
        for (int i = 0; i < 10; ++i) {
            const std::string id = add("Geese_Explosion", {{"Size", std::to_string(size), ""}});
            game.push_back({"Explosions", id, std::to_string(key++)});
        }
    }
    for (int i = 0; i < 15; ++i)
        game.push_back({"ScoreExplosions", add("Geese_ScoreExplosion", {}), std::to_string(i)});
    game.push_back({"Scoreboard", add("Geese_Scoreboard", {{"Position", PointText(0.0f, 50.0f, 30.0f), ""}}), ""});
    game.push_back({"UiMovie", add("Geese_Hud", {}), ""});
    game.push_back({"BoundCamera", add("Geese_Camera", {{"Position", PointText(120.0f, 37.0f, 50.0f), ""}}), ""});
    add("TQCameraFollower_Mesh", {{"Offset", PointText(0.0f, 0.0f, 10.0f), ""}});
    add("Geese_Lake", {{"Position", PointText(kLakeCentre[0], kLakeCentre[1], kLakeCentre[2]), ""}});
    game.push_back({"Marker", marker, ""});
    // The game entity is built last because its values hold the ids of the others, yet it goes to
    // the front with the id 1 that was left free for it.
    entities.insert(entities.begin(), BlockEntity{"TQMinigame_GeeseGame", worldgen::DataIdText(1), "1", game});
    return worldgen::WriteBlock(entities);
}

// Writes the movie and the scenes itself, then hands the texts and the whole asset list to
// WriteWorldAssets. `messages` must stay alive for the length of the call, since the list only
// points into it.
bool WriteGeeseWorld(const std::string& folder, const std::string& messages) {
    std::deque<std::string> storage;  // the texts stay where they are as it grows
    // The asset list holds bare character pointers, so each text built here has to live until the
    // list is written. Adding at the end of a deque leaves its elements in place; in a growing
    // vector short strings would move and their pointers would dangle.
    auto keep = [&storage](std::string text) -> const char* {
        storage.push_back(std::move(text));
        return storage.back().c_str();
    };
    std::vector<worldgen::WorldAsset> assets = {
        {kGeeseMessagesUrn, "Geese_Messages", kGeeseMessagesFile, "", messages.c_str()},
        {kGeeseBlockUrn, "MinigameGeese", kGeeseBlockFile, "", keep(GeeseBlockText())},
        // The world texts' font: the file is written beside, binary.
        {kGeeseFontUrn, "Geese_Font", kGeeseFontFile, "", nullptr},
        {kGeeseHudMovieUrn, "Geese_HudMovie", kGeeseHudMovieFile, "scaleform-gfx", nullptr}};
    std::string reason;
    if (!WriteHudMovie(folder, kGeeseHudMovieFile, reason)) return false;
    for (size_t n = 0; n < std::size(kGeeseShapes); ++n) {
        const GeeseShape& shape = kGeeseShapes[n];
        // The shape's model name, size and colour come from the same table row as its URN, so a
        // change to the row reaches the scene, the model and the asset list together.
        KyPointer<KyNode> root = highwaykit::BuildBar(shape.model, shape.width, shape.height, shape.r, shape.g, shape.b);
        KyStream stream;
        stream.InsertObject(root);
        const std::string path = std::string("Scenes/") + shape.scene;
        // The scene is saved under the name the helper passes in, not directly under the final
        // path.
        if (!toolcli::WriteThrough(folder + "/" + path,
                                   [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                                   nullptr))
            return false;
        // The path is local to this pass of the loop and must be kept. The text is null because
        // the scene has just been saved as a file of its own.
        assets.push_back({keep(ShapeUrn(n)), keep(std::string(shape.scene)), keep(path), "kestrion-scenegraph", nullptr});
    }
    // Counted up before use, so the first model ends in 261001 and the tenth in 261010.
    int n = 0;
    for (const FlatModelText& model : GeeseModels()) {
        char urn[64];
        std::snprintf(urn, sizeof(urn), "urn:uuid:5f000000-0000-4000-8000-0000002610%02d", ++n);
        // The buffer is gone after this pass, so a copy goes into the storage. The model's name
        // serves both as the asset's name and as its file name under Models.
        assets.push_back({keep(urn), keep(model.name), keep("Models/" + model.name + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    }
    // Has to run before the function returns, while the storage still holds the texts the list
    // points to.
    return worldgen::WriteWorldAssets(folder, assets);
}

}  // namespace

bool WriteGeese(const std::string& folder, std::string& written, std::string& reason) {
    // The messages document first: the highway kit's writer keeps the
    // asset-web lines of other writers that it finds.
    const std::string messages = GeeseMessagesText();
    // The folders come first, because the later steps write into them. The first failure skips the
    // rest, and both cases share one reason.
    if (!worldgen::MakeFolders(folder, {"asset-web-metadata", "Minigames", "Models", "Blocks", "Scenes",
                                        "Data/TQAssets/TQ_ZazoDoror/Geese"}) ||
        !WriteGeeseWorld(folder, messages)) {
        reason = "cannot write the messages document and the lake's block";
        return false;
    }
    fontgen::FontFiles font;
    std::string error;
    // The two steps report differently: BuildFont writes into `reason`, WriteFile into `error`.
    // The second runs only if the first succeeded.
    if (!fontgen::BuildFont(fontgen::FontOptions(), font, reason) ||
        !toolcli::WriteFile(folder + "/" + kGeeseFontFile, font.font.data(), font.font.size(), &error)) {
        // Keeps BuildFont's own words when there are any and speaks of the file otherwise. That
        // works only if the caller passes in an empty reason.
        if (reason.empty()) reason = "cannot write the world texts' font: " + error;
        return false;
    }
    // The messages and the block were written earlier but are listed only now, so a failure before
    // this point adds nothing to `written`.
    written += folder + "/" + kGeeseFontFile + "\n";
    written += folder + "/" + kGeeseMessagesFile + "\n";
    written += folder + "/" + kGeeseBlockFile + "\n";
    // The game's own camera is no camera the program draws through yet: the
    // run looks down the lake from above the players' side (+x), over the
    // strings' board, the frets' lanes from left to right.
    if (!WriteHighwayKitLookingFrom(folder, "Camera=70,37,60>-60,37,0\n", written, reason)) return false;
    // A profile that plays keeps its high scores in its saves.
    if (!songgen::WriteRecordModels(folder)) {
        reason = "cannot write the models of the players' records";
        return false;
    }
    const std::string path = folder + "/" + kGeeseConfigFile;
    if (!toolcli::WriteFile(path, GeeseConfigText(), &reason)) return false;
    written += path + "\n";
    return true;
}

// Fills the text with pixel counts and leaves the judging to the caller: a picture with none of
// the colours still succeeds, with four zeros. Only a picture that cannot be loaded fails.
bool CountShotColours(const std::string& path, std::string& text, std::string& reason) {
    KitPicture picture;
    if (!picture.Load(path, reason)) return false;
    const unsigned char* pixels = picture.Pixels();
    const int width = picture.Width(), height = picture.Height();
    // A shape's pixels keep its colour's proportions under any light: each
    // channel over the brightest one, within a few hundredths. Dark pixels
    // say nothing of their colour.
    const float yellow[3] = {1.0f, 1.0f, 0.0f};
    // The order is that of the counts in the text at the end; the two must be changed together.
    const float* colours[4] = {kGooseColour, kRocketColour, kLakeColour, yellow};
    size_t counts[4] = {0, 0, 0, 0};
    for (size_t at = 0; at < size_t(width) * size_t(height); ++at) {
        // Three bytes a pixel, because KitPicture::Load asks for three channels whatever the file
        // holds.
        const stbi_uc* p = pixels + at * 3;
        const float brightest = float(std::max({p[0], p[1], p[2]}));
        // Besides dropping the dark pixels, this keeps the division by the brightest channel away
        // from zero.
        if (brightest < 40.0f) continue;
        for (int kind = 0; kind < 4; ++kind) {
            const float* c = colours[kind];
            const bool near = HasColourProportions(p, brightest, c, 0.06f);
            // The loop does not stop at the first match, so a pixel near two of the colours counts
            // for both and the four counts may overlap.
            if (near) ++counts[kind];
        }
    }
    text = "goose " + std::to_string(counts[0]) + ", rocket " + std::to_string(counts[1]) + ", lake " +
           std::to_string(counts[2]) + ", fret numbers " + std::to_string(counts[3]) + "\n";
    return true;
}

// Chooses the reader by the file's content, not its name: a geese configuration, a messages
// document, or else the check game's configuration. The last takes whatever is left, so a file
// with none of the known keys still succeeds and shows defaults.
bool DumpFile(const std::string& path, std::string& text, std::string& reason) {
    RecordingMinigameServices services;
    std::string bytes;
    if (!ReadDiskFile(path, bytes)) {
        reason = "cannot read the file";
        return false;
    }
    services.files[path] = bytes;
    // Asked before "<root", because the kit's geese configuration starts with that element too and
    // would otherwise be read as messages.
    if (bytes.find("GameTimeInit") != std::string::npos) {
        // A failed read still leaves the dumped text for the caller. Success is judged by the
        // reason, which must therefore be empty on entry.
        if (!DumpGeeseConfig(services, path, text)) reason = "no geese configuration in the file";
        return reason.empty();
    }
    std::ostringstream out;
    if (bytes.find("<root") != std::string::npos) {
        TQMinigame_MessageFactory factory(services);
        factory.Register("dump", false, 0);
        // Plays the part of the asset lookup: the response carries the file's path to the category
        // the factory registered, so Register has to come first.
        services.Deliver(factory.GetResponseCategory(), {tov::utf8string(path.c_str())});
        // The bytes are stored once more under the path the factory now reports, since its two
        // reads below ask for that one.
        services.files[factory.GetFilePath().c_str()] = bytes;
        TQMinigameMessageTable messages;
        TQMinigameMessageTable voices;
        out << "messages sections " << factory.ReadMessageTable(messages) << "\n";
        for (const auto& [condition, texts] : messages) {
            for (const std::string& line : texts)
                out << "message " << condition << ": " << line << "\n";
        }
        out << "VOs sections " << factory.ReadVoiceOverTable(voices) << "\n";
        for (const auto& [condition, texts] : voices) {
            for (const std::string& line : texts) out << "VO " << condition << ": " << line << "\n";
        }
        text = out.str();
        return true;
    }
    CheckConfig config;
    // The keys point into `config`, so the values printed below are read back through them after
    // the read.
    std::vector<minigames::ConfigKey> keys = config.Keys();
    const int32_t read = minigames::ReadGameConfig(services, path.c_str(), "CheckGame", keys);
    for (size_t i = 0; i < keys.size(); ++i) {
        char value[64];
        // A null integer pointer means a real-valued key; exactly one of the two is set by
        // CheckConfig::Keys().
        if (keys[i].integer != nullptr) {
            std::snprintf(value, sizeof value, "%d", *keys[i].integer);
        } else {
            std::snprintf(value, sizeof value, "%g", double(*keys[i].real));
        }
        // The count stands for the leading keys of the list: with 3 read, the first three print
        // plainly and PlaySeconds and ResultsSeconds are marked as defaults.
        out << keys[i].name << " = " << value << (int32_t(i) < read ? "" : " (default)") << "\n";
    }
    TQMinigameScoreTable table;
    // Only Score and Level are named here; the Streak that the kit also writes is not asked for
    // and not printed.
    table.columnNames[0] = "Score";
    table.columnNames[2] = "Level";
    int32_t achievementScore = 123456789;
    const bool board =
        minigames::ReadDefaultLeaderboard(services, path.c_str(), table, achievementScore);
    out << "DefaultLeaderboard" << (board ? "" : " (default)") << " AchievementScore "
        << achievementScore << "\n";
    for (int32_t row = 9; row >= 0; --row) {
        out << "  row " << row << ": " << table.names[size_t(row)].c_str() << " "
            << table.Score(row) << "\n";
    }
    text = out.str();
    return true;
}

namespace {

// The recording services the check game runs on, its configuration file
// read from the folder; the game's entity, or 0 when the file is missing.
MinigameEntityId PrepareCheckServices(RecordingMinigameServices& services,
                                      const std::string& configPath, std::string& reason) {
    // The file is read before anything else is set up, so a failure leaves the services without
    // entities.
    std::string bytes;
    if (!ReadDiskFile(configPath, bytes)) {
        reason = "cannot read " + configPath;
        return 0;
    }
    services.files[configPath] = bytes;
    // Must be the name CheckMinigame::GetEffectEntityModel returns, and the tone on the next line
    // the one its constructor sets.
    services.loadedModels.insert("CheckHitFlash");
    services.knownTones.insert("MiniGame_Check");
    const MinigameEntityId game = services.AddEntity("TQGame");
    const MinigameEntityId movie = services.AddEntity("CheckHud");
    services.sessionEntity = services.AddEntity("Session");
    services.Find(services.sessionEntity)->bools[minigame_property::kStillLoading] = false;
    services.Find(game)->refs[minigame_property::kUiMovie] = movie;
    // A fixed seed, so that repeated runs start from the same setting.
    services.intSettings["Minigames.RandomSeed"] = 1;
    return game;
}

// One frame of the check run's script: loud playing on the title unless
// quiet, the scripted note heard in play.
void ScriptFrame(RecordingMinigameServices& services, CheckMinigame& check, bool quiet) {
    // The scripts are replaced on each frame according to the state before the tick. The level is
    // 90 on a title that is not quiet and 0 elsewhere; the note set holds 40 in play and is empty
    // elsewhere. It must therefore run before Tick, as both callers do.
    const bool onTitle = check.GetState() == kMinigameTitle;
    services.levelScript = {onTitle && !quiet ? 90.0f : 0.0f};
    const bool hit = check.GetState() == kMinigamePlay;
    services.notesScript = {hit ? std::set<int32_t>{40} : std::set<int32_t>{}};
    check.ReadPlaybackSettings();
}

}  // namespace

// The services stand before the game, so that members destroyed in reverse order take the game
// down first, while the services it uses still exist.
struct CheckPlay::Session {
    RecordingMinigameServices services;
    std::unique_ptr<CheckMinigame> game;
};

CheckPlay::CheckPlay() = default;

// The order matters: the game goes while the services are still registered, then the registration
// is cleared, and only after that does the session with the services themselves go. Without a
// session the registration is not touched.
CheckPlay::~CheckPlay() {
    if (m_session == nullptr) return;
    m_session->game.reset();
    SetMinigameServices(nullptr);
}

bool CheckPlay::Open(const std::string& folder, std::string& reason) {
    if (m_session != nullptr) {
        reason = "already open";
        return false;
    }
    m_session = std::make_unique<Session>();
    RecordingMinigameServices& services = m_session->services;
    const std::string configPath = folder + "/" + kConfigFile;
    // Done before the services are registered, so that a missing file can drop the session without
    // leaving a registered pointer to it.
    const MinigameEntityId entity = PrepareCheckServices(services, configPath, reason);
    if (entity == 0) {
        m_session.reset();
        return false;
    }
    // Registered before the game is made, so that the game finds its services from its constructor
    // on.
    SetMinigameServices(&services);
    m_session->game = std::make_unique<CheckMinigame>(configPath);
    CheckMinigame& check = *m_session->game;
    check.InitWithEntity(entity, 0);
    check.Start();
    // Loud playing takes the game off the title, so the loop normally ends once the intro is over.
    // The limit of 3000 frames keeps a game that hangs on some screen from blocking the caller.
    for (int32_t frame = 1; frame <= 3000 && check.GetState() != kMinigamePlay; ++frame) {
        ScriptFrame(services, check, false);
        if (!check.Tick()) break;
        services.log.clear();
    }
    if (check.GetState() != kMinigamePlay) {
        reason = "the check game did not reach its play screen";
        return false;
    }
    // Every frame a hit, and no end to the round.
    check.config.hitFrames = 1;
    // Set only now, because Init reads the file's values into the same fields. A hitFrames of 1
    // divides every frame count, and frames times dt does not come near 1e30 s.
    check.config.playSeconds = 1.0e30f;
    return true;
}

// Plays one frame with the scripted hit. False means that nothing is open, the game has stopped,
// or it is no longer in its play state; the caller should then stop asking.
bool CheckPlay::PlayFrame() {
    if (m_session == nullptr || m_session->game == nullptr) return false;
    CheckMinigame& check = *m_session->game;
    ScriptFrame(m_session->services, check, false);
    const bool ticked = check.Tick();
    // What the recording services keep of a frame would otherwise grow
    // without end.
    m_session->services.log.clear();
    return ticked && check.GetState() == kMinigamePlay;
}

// Gives 0 when no game is open, which looks the same as a round without points.
int32_t CheckPlay::GetScore() const {
    return m_session != nullptr && m_session->game != nullptr ? m_session->game->GetScore() : 0;
}

// Fails only when the configuration cannot be read. How the run went, even one ended by the frame
// limit, is told by the lines in `out`.
bool RunCheck(const std::string& folder, bool quiet, std::string& out, std::string& reason) {
    RecordingMinigameServices services;
    const std::string configPath = folder + "/" + kConfigFile;
    const MinigameEntityId game = PrepareCheckServices(services, configPath, reason);
    if (game == 0) return false;

    // Declared out here because the log callback prints it: each line carries the frame that was
    // running when it was logged.
    int32_t frame = 0;
    std::map<std::string, std::string> lastByKey;
    // Set after the preparation, so the run's own calls are what it sees. It holds references to
    // this function's locals and adds to `out` as the calls happen, in among the state lines.
    services.onLog = [&](const std::string& line) {
        // The HUD calls and sound events; the meter values and the charge
        // stop, which come every frame, only when they change.
        const bool hud = line.rfind("hud ", 0) == 0;
        if (!hud && line.rfind("sound ", 0) != 0) return;
        // These two meter calls are left out altogether, changed or not. The space after the
        // second name limits it to exactly that call, while the first also covers longer names
        // that begin the same way.
        if (line.rfind("hud SetMeterValue", 0) == 0 ||
            line.rfind("hud SetMakeSomeNoiseMeter ", 0) == 0) {
            return;
        }
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        // The key is the first two words: "hud SetScore 250" goes under "hud SetScore". A line
        // with no second space is its own key, since the position is then npos and the whole line
        // is taken.
        const std::string key = line.substr(0, second);
        // Compares with the last line of the same key, so a repeat is dropped even when other
        // calls came between. For a new key the map supplies an empty string, which no line that
        // got this far equals.
        if (lastByKey[key] == line) return;
        lastByKey[key] = line;
        out += "frame " + std::to_string(frame) + ": " + line + "\n";
    };
    SetMinigameServices(&services);
    bool finished = false;
    bool recorded = false;
    int32_t score = 0;
    {
        // The game lives in this inner block so that it is destroyed while its services are still
        // registered; the score and the flag are copied out before that.
        CheckMinigame check(configPath);
        check.InitWithEntity(game, 0);
        int32_t state = -1;
        int32_t titles = 0;
        check.Start();
        // Frame 0 does not tick: it only reports the state the start left behind. The limit of
        // 3000 frames ends a run that gets stuck.
        for (; frame <= 3000 && !finished; ++frame) {
            if (frame > 0) {
                ScriptFrame(services, check, quiet);
                if (!check.Tick()) finished = true;
            }
            const int32_t now = services.Find(game)->ints[minigame_property::kState];
            // The state starts at -1, so the first pass reports a state as well, and after that
            // only changes are printed.
            if (now != state) {
                state = now;
                out += "frame " + std::to_string(frame) + ": state " + std::to_string(state) + "\n";
                // The second arrival at the title means a whole round has gone by. Titles are
                // counted only on a change into that state, so staying on the title does not add
                // up.
                if (state == kMinigameTitle && ++titles == 2) finished = true;
            }
            // Attract play in the intro is where a quiet run rests.
            if (check.IsAttractPlay() && state == kMinigameIntro &&
                check.GetFramesInState() >= 60) {
                finished = true;
            }
        }
        score = check.GetScore();
        recorded = check.recorded;
    }
    SetMinigameServices(nullptr);
    out += "score " + std::to_string(score) + ", recorded " + (recorded ? "yes" : "no") + "\n";
    return true;
}

// Adds the built-in camera model as a mixin and makes sure the two switches exist and name it as
// their source. A property already present under one of the ids keeps its name and default and
// only gets the source.
void GiveMinigameCamera(worldgen::FlatModelText& camera) {
    namespace mp = minigame_property;
    camera.mixins.push_back({"TQMinigameCamera", kMinigameCameraBuiltin, "BuiltinModel"});
    for (const auto& [name, id] : {std::pair<const char*, uint32_t>{"PlayerView", mp::kCameraInUse},
                                   std::pair<const char*, uint32_t>{"Active", mp::kCameraIsBackground}}) {
        // The id is captured by a copy of its own because a structured binding cannot be captured
        // directly in C++17.
        auto found = std::find_if(camera.properties.begin(), camera.properties.end(),
                                  [id = id](const worldgen::ModelProperty& p) { return p.id == id; });
        if (found == camera.properties.end()) {
            camera.properties.push_back({name, id, "Boolean", "false", "Mutable"});
            // The push may have moved the vector's storage, which makes the old iterator useless,
            // so the new element is found again from the end.
            found = camera.properties.end() - 1;
        }
        found->source = "TQMinigameCamera";
    }
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives false and
// leaves `text` alone; an empty file gives true and an empty text, so callers that need content
// must check for it.
bool ReadDiskFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    text = bytes.str();
    return true;
}

// The highway kit's folder with a Config.ini whose [Headless] section
// starts with `headless` (each line ending in "\n"); a Config.ini already
// there is the user's and is left as it is.
bool WriteHighwayKitLookingFrom(const std::string& folder, const std::string& headless, std::string& written,
                                std::string& reason) {
    const std::string settings = folder + "/Config.ini";
    // Has to be asked before the highway kit is written, because that writes a Config.ini and
    // afterwards the answer would be yes in either case.
    const bool ownSettings = std::filesystem::exists(settings);
    if (!highwaykit::WriteKit(folder, reason)) return false;
    if (!ownSettings) {
        std::string text;
        const std::string section = "[Headless]\n";
        // The header is looked for together with its newline, so that the insertion point found
        // below is the start of a line.
        if (!ReadDiskFile(settings, text) || text.find(section) == std::string::npos) {
            reason = "cannot read the Config.ini it wrote";
            return false;
        }
        // Puts the lines right behind the section's header, ahead of the settings already there:
        // "[Headless]", then the Camera line, then the rest.
        text.insert(text.find(section) + section.size(), headless);
        if (!toolcli::WriteFile(settings, text, &reason)) return false;
    }
    // Listed in both cases, also when the file was there before and has not been changed.
    written += settings + "\n";
    return true;
}

KitPicture::~KitPicture() {
    if (m_pixels != nullptr) stbi_image_free(m_pixels);
}

// The picture owns the decoded pixels from here on and the destructor releases them. Width and
// height are valid only after a true result.
bool KitPicture::Load(const std::string& path, std::string& reason) {
    std::string bytes;
    // stb_image takes the length as an int, so the cap of 2^30 bytes keeps the cast below from
    // overflowing. An empty file is refused here because ReadDiskFile lets it through.
    if (!ReadDiskFile(path, bytes) || bytes.empty() || bytes.size() > size_t(1) << 30) {
        reason = "cannot read the file";
        return false;
    }
    int channels = 0;
    // The last argument asks for three channels whatever the file has; `channels` receives the
    // file's own count and is not used.
    m_pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &m_width,
                                     &m_height, &channels, 3);
    if (m_pixels == nullptr) {
        reason = "is no picture";
        return false;
    }
    return true;
}

bool HasColourProportions(const unsigned char* pixel, float brightest, const float* colour, float tolerance) {
    const float top = std::max({colour[0], colour[1], colour[2]});
    // Written as "not less than" so that a NaN fails as well: a black pixel with a brightest value
    // of 0 would give 0 / 0 and is turned down.
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(float(pixel[k]) / brightest - colour[k] / top) < tolerance)) return false;
    return true;
}

}  // namespace minigamekit
