// The technique lessons: the three freezes, the hand-over to the full song
// and the lesson's action.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/GameRegistry.h"
#include "game/play/PhraseStatsReport.h"
#include "game/play/TechniquesGame.h"
#include "game/play/tests/GameWorld.h"
#include "tov/Streams/DataStream.h"

namespace {

// Runs a technique lesson against fakes for the scripts, the audio, the results data and the
// session, each of which logs what the game sends or serves values the test has set. The fixture
// wires them into the game through its ports, and tests then act through pauses, script commands,
// a judge's freeze and UpdateSong. Script texts are stored per entity and property, so a test can
// plant an input and later read what the game wrote. Song time moves only as far as a test
// advances the fake clock between updates. The last two tests need no fixture: one makes the mode
// by name, the other runs the lesson's action on spawned phrase entities.
struct LessonScripts : ITQSongScripts {
    void SendEvent(const char* name, const int32_t*, const char*) override {
        events.push_back(name);
    }
    bool HasEntity(TQScriptEntity) override { return true; }
    bool ReadText(TQScriptEntity entity, uint32_t id, tov::utf8string& value) override {
        auto found = texts.find({entity, id});
        if (found == texts.end()) return false;
        value = found->second.c_str();
        return true;
    }
    void WriteText(TQScriptEntity entity, uint32_t id, const char* value) override {
        texts[{entity, id}] = value;
    }
    void RemoveProperty(TQScriptEntity entity, uint32_t id) override {
        removed.push_back(id);
        texts.erase({entity, id});
    }
    double GetMasterTime() override { return clock; }
    std::vector<std::string> events;
    std::map<std::pair<TQScriptEntity, uint32_t>, std::string> texts;
    std::vector<uint32_t> removed;
    double clock = 0.0;  // seconds of the session clock
};

// Logs sound names in order and answers each post with -1, so no test depends on a real playing
// sound.
struct LessonSounds : ITQSongAudio {
    int32_t PostEvent(const char* name, bool) override {
        posted.push_back(name);
        return -1;
    }
    std::vector<std::string> posted;
};

// Hands out the same command object on each call, so a member set between two exits is seen by the
// second.
struct StartCommand : ITQResultsData {
    JSONObjectPtr GetGameStartCommand() override { return command; }
    JSONObjectPtr command = new JSONObject();
};

// Joins name and text with a space, so one string comparison checks both.
struct SessionEvents : ITQLessonPort {
    void RaiseSessionEvent(const char* name, const char* text) override {
        raised.push_back(std::string(name) + " " + text);
    }
    std::vector<std::string> raised;
};

// The waiting judge's request, as judging would set it.
class JudgedLesson : public TQGame_PlaySong_Techniques {
public:
    // The request flag is set before the audio call, so code reached from that call already sees
    // the judge's new wish.
    void Judge(bool freeze) {
        m_judgeFreezeRequest = freeze;
        if (freeze)
            FreezeSongAudio(true);
        else
            UnfreezeSongAudio(true);
    }
};

class TechniquesTest : public ::testing::Test {
protected:
    TechniquesTest() {
        TQSongGamePorts ports;
        ports.scripts = &scripts;
        ports.audio = &sounds;
        // The game reaches the scripts, audio, results and session only through these ports, so
        // they are set before any test acts on it.
        game.SetPorts(ports);
        TQFlowPorts flow;
        flow.results = &start;
        game.SetFlowPorts(flow);
        game.SetLessonPort(&session);
    }
    void Command(const char* name) {
        tov::DataStream stream;
        stream.WriteString(name);
        // Writing leaves the stream at its end; going back to 0 lets the game read the name from
        // the start.
        stream.Seek(0);
        game.HandleCommand(&stream, 1);
    }

    LessonScripts scripts;
    LessonSounds sounds;
    StartCommand start;
    SessionEvents session;
    // Declared last and so destroyed first, while the fakes it points to still exist.
    JudgedLesson game;
};

// Judge, pause and the script's FreezeSong each hold the song on their own, and it runs again only
// when the last one lets go. In the first round the judge freezes first, so pausing and the
// command add no event, and lifting them does not thaw the song.
TEST_F(TechniquesTest, EachSourceFreezesOrUnfreezesOnlyWhenTheSongChanges) {
    game.Judge(true);
    EXPECT_TRUE(game.IsFrozen());
    EXPECT_EQ(sounds.posted, (std::vector<std::string>{"Freeze_TechniqueChallenge"}));
    game.Pause();
    Command("FreezeSong");
    game.Resume();
    Command("UnFreezeSong");
    EXPECT_TRUE(game.IsFrozen()) << "the judge still holds the song";
    EXPECT_EQ(scripts.events, (std::vector<std::string>{"OnFreeze"}));
    game.Judge(false);
    EXPECT_FALSE(game.IsFrozen());
    EXPECT_EQ(scripts.events, (std::vector<std::string>{"OnFreeze", "OnUnfreeze"}));
    EXPECT_EQ(sounds.posted.back(), "UnFreeze_TechniqueChallenge");

    // The second round starts from a running song with an empty log, so the check for no events
    // covers only the pause and the command that follows it.
    scripts.events.clear();
    game.Pause();
    Command("FreezeSong");
    EXPECT_EQ(scripts.events, std::vector<std::string>{}) << "a pause freezes silently";
    Command("UnFreezeSong");
    EXPECT_TRUE(game.IsFrozen()) << "still paused";
    game.Resume();
    EXPECT_FALSE(game.IsFrozen());
}

// With 0.1 seconds per update the song moves back 0.05 each time: 10.0, 9.95, 9.9. The fifth
// update would reach 9.85 but stays at the target of 9.9.
TEST_F(TechniquesTest, AnArmedRewindMovesTheFrozenSongBackToItsTargetAtHalfSpeed) {
    EXPECT_TRUE(game.Rewind().enabled);
    game.SetSongPosition(10.0f);
    game.Judge(true);
    game.Rewind().armed = true;
    game.Rewind().trigger = true;
    game.Rewind().targetTime = 9.9f;
    // The first update takes the clock, the second starts the rewind; each
    // later one moves the song back by half the clock's step.
    const float expected[] = {10.0f, 10.0f, 9.95f, 9.9f, 9.9f};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        // The clock moves before each update, because the rewind's step is taken from the
        // difference between two clock readings.
        scripts.clock += 0.1;
        game.UpdateSong();
        EXPECT_NEAR(game.GetSongTime(), expected[i], 1e-4f);
    }
    // Unfrozen, the rewind lets go.
    game.Judge(false);
    // The state is checked after one more update, which gives the game a chance to see that the
    // song is no longer frozen.
    game.UpdateSong();
    EXPECT_EQ(game.Rewind().state, 0);
    EXPECT_FALSE(game.Rewind().armed);
}

TEST_F(TechniquesTest, TheChallengeIsOnOnceTheScriptsNameAMode) {
    EXPECT_FALSE(game.IsChallengeOn());
    tov::DataStream stream;
    // Command writes a single string; this command carries the mode as a second one, read after
    // the name, so the stream is built by hand.
    stream.WriteString("ChangeGameMode");
    stream.WriteString("Challenge");
    stream.Seek(0);
    game.HandleCommand(&stream, 1);
    EXPECT_TRUE(game.IsChallengeOn());
}

// Exits twice on the same game. The first start command has no SongAssetId2, so the exit is
// requested but nothing is handed over. The second names a song, which sends its id, the next game
// and the venue on their way.
TEST_F(TechniquesTest, TheExitHandsTheSessionToTheFullSongWhenTheCommandNamesIt) {
    scripts.texts[{TQScriptEntity::kGame, TQGame_PlaySong_Techniques::kVenueBlockName}] = "Club";
    Command("RequestGameExit");
    EXPECT_TRUE(game.IsExitRequested());
    // Uses count, since indexing the map would insert an empty text and hide whether the game
    // wrote one.
    EXPECT_EQ(scripts.texts.count({TQScriptEntity::kSecond,
                                   TQGame_PlaySong_Techniques::kNextGameProperty}),
              0u);
    EXPECT_TRUE(session.raised.empty()) << "no full song: the session is left alone";

    start.command->SetStringMember(JSONKey::Intern("SongAssetId2"), "FULLSONG");
    Command("RequestGameExit");
    EXPECT_EQ((scripts.texts[{TQScriptEntity::kMusicManager, songprops::kArrangementIdOthers}]),
              "FULLSONG");
    EXPECT_EQ((scripts.texts[{TQScriptEntity::kSecond,
                              TQGame_PlaySong_Techniques::kNextGameProperty}]),
              "PlaySong_Flow");
    EXPECT_EQ(session.raised, (std::vector<std::string>{"StoreVenueBlockName Club"}));
}

TEST(TechniquesRegistry, BothNamesMakeTheMode) {
    for (const char* name : {"TQGame_PlaySong_Techniques", "PlaySong_Techniques"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<TQGame> game(TQCreateGame(name));
        // A name the registry does not know may give null; the cast passes null through, so the
        // test fails with the name in its trace.
        EXPECT_NE(dynamic_cast<TQGame_PlaySong_Techniques*>(game.get()), nullptr);
    }
}

// Only a completed lesson writes, and then any other level, lower too;
// a phrase without a level writes nothing.
TEST(TechniquesAction, ACompletedLessonWritesEveryChangedLevel) {
    using gameworld::Model;
    using gameworld::Property;
    gameworld::World world;
    // The model's default of 5 is the stored level each row starts from.
    world.AddModel(Model("LessonPhrase", songsaveprops::kPhraseModel,
                         Property(songsaveprops::kCurrentLevel, "Current", "UInt32", "5")));
    world.Start();
    // An unfinished lesson keeps 5 although the level is 3; a completed one writes 3 or 7. The
    // level is signed and the property unsigned, so -1 must be held back, or it would be stored as
    // 4294967295.
    const struct {
        bool completed;
        int32_t level;
        uint32_t stored;
    } rows[] = {{false, 3, 5}, {true, 3, 3}, {true, 7, 7}, {true, -1, 5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.level);
        // A fresh entity for each row, so a level written by one row does not become the next
        // row's starting value.
        tun::EntityPtr phrase = world.Spawn("LessonPhrase");
        TQTechniquesAction action;
        action.SetCompleted(row.completed);
        TQPhraseState levels;
        levels.currentLevel = row.level;
        action.OnPhrase(0, TQChartPhrase(), levels, phrase.Get());
        uint32_t stored = 0;
        phrase->GetPropertyValue(songsaveprops::kCurrentLevel, &stored, tun::UInt32Type::kDataType);
        EXPECT_EQ(stored, row.stored);
    }
}

}  // namespace
