// The first experience: its three freezes, the song clock's step limit,
// the mode change, the song per instrument and the commands it passes on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/play/FirstExperienceGame.h"
#include "game/play/GameRegistry.h"
#include "game/play/PlayerInputPorts.h"
#include "game/play/SongDirectory.h"
#include "tools/songgen/SongGenerator.h"
#include "tools/songgen/TestPlaySession.h"
#include "tov/Streams/DataStream.h"

namespace {

// Stands in for the engine's scripts: it lists event names in the order raised and keeps one text
// property, so a song the game writes through WriteText can be read back through ReadText.
struct FreezeScripts : ITQSongScripts {
    void SendEvent(const char* name, const int32_t*, const char*) override { events.push_back(name); }
    void WriteText(TQScriptEntity entity, uint32_t id, const char* value) override {
        if (entity == TQScriptEntity::kMusicManager && id == songprops::kArrangementIdOthers)
            song = value;
    }
    bool ReadText(TQScriptEntity entity, uint32_t id, tov::utf8string& value) override {
        // An unwritten song counts as a missing property: the read returns false and leaves the
        // caller's string untouched.
        if (entity != TQScriptEntity::kMusicManager || id != songprops::kArrangementIdOthers ||
            song.empty())
            return false;
        value = song.c_str();
        return true;
    }
    // The clock stands still until a test adds to it, which makes each time step exact and under
    // the test's control.
    double GetFrameTime() override { return clock; }
    std::vector<std::string> events;
    std::string song;
    double clock = 0.0;
};

struct Instrument : ITQPlayerInputPort {
    int32_t GetPlayerGuitarClass(int32_t) override { return guitarClass; }
    int32_t guitarClass = 1;
};

// Connects a game to the two fakes. The game is declared last and so destroyed first, which keeps
// the fakes and ports it was given alive through its destructor.
class FirstExperienceTest : public ::testing::Test {
protected:
    FirstExperienceTest() {
        ports.scripts = &scripts;
        ports.input = &instrument;
        game.SetPorts(ports);
    }
    // Sends a command the way the game receives it: the name, then an optional text argument, in
    // one stream. Without the seek back to 0, reading would start behind the data just written.
    void Command(const char* name, const char* argument = nullptr) {
        tov::DataStream stream;
        stream.WriteString(name);
        if (argument != nullptr) stream.WriteString(argument);
        stream.Seek(0);
        game.HandleCommand(&stream, 1);
    }

    FreezeScripts scripts;
    Instrument instrument;
    TQSongGamePorts ports;
    TQGame_PlaySong_FirstExperience game;
};

TEST_F(FirstExperienceTest, EachFreezeChangeRaisesOneEvent) {
    Command("FreezeSong");
    EXPECT_TRUE(game.IsFrozen());
    Command("FreezeSong");
    EXPECT_EQ(scripts.events, (std::vector<std::string>{"OnFreeze"}));
    Command("UnFreezeSong");
    EXPECT_FALSE(game.IsFrozen());
    EXPECT_EQ(scripts.events, (std::vector<std::string>{"OnFreeze", "OnUnfreeze"}));

    // Pause and freeze overlap here. The pause itself raises nothing, the freeze command does;
    // taking the freeze away under a pause stays silent, and OnUnfreeze comes when Resume lifts
    // the last hold.
    scripts.events.clear();
    game.Pause();
    Command("FreezeSong");
    EXPECT_EQ(scripts.events, (std::vector<std::string>{"OnFreeze"})) << "already frozen by the pause";
    Command("UnFreezeSong");
    EXPECT_TRUE(game.IsFrozen()) << "still paused";
    EXPECT_EQ(scripts.events, (std::vector<std::string>{"OnFreeze"}));
    game.Resume();
    EXPECT_FALSE(game.IsFrozen());
    EXPECT_EQ(scripts.events, (std::vector<std::string>{"OnFreeze", "OnUnfreeze"}));
}

TEST_F(FirstExperienceTest, OneClockStepIsAtMostThreeHundredthsOfTheTimeFactor) {
    game.SetSongPosition(5.0f);
    const struct {
        // The steps are a long frame cut from 0.2 to 0.03, a short one of 0.01 passed through
        // whole, and a clock running backwards, which must not move the song back.
        double dt;
        float advance;
    } cases[] = {{0.2, 0.03f}, {0.01, 0.01f}, {-1.0, 0.0f}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.dt);
        const float before = game.GetSongTime();
        scripts.clock += row.dt;
        game.SyncSongTime();
        EXPECT_NEAR(game.GetSongTime() - before, row.advance, 1e-5f);
    }
    // The limit scales with the time factor: 0.03 * 0.5 = 0.015 for the same 0.2 step.
    game.SetTimeScale(0.5f);
    const float before = game.GetSongTime();
    scripts.clock += 0.2;
    game.SyncSongTime();
    EXPECT_NEAR(game.GetSongTime() - before, 0.015f, 1e-5f) << "times the time factor";
}

TEST_F(FirstExperienceTest, ChangeGameModeTwiceKeepsTheMode) {
    EXPECT_TRUE(game.GetGameMode().empty());
    Command("ChangeGameMode", "Wait");
    EXPECT_STREQ(game.GetGameMode().c_str(), "Wait");
    // Repeating the current mode must neither clear it nor switch it off.
    Command("ChangeGameMode", "Wait");
    EXPECT_STREQ(game.GetGameMode().c_str(), "Wait");
    Command("RequestGameExit");
    EXPECT_TRUE(game.IsExitRequested());
}

TEST_F(FirstExperienceTest, AnUnknownCommandReachesTheSongGameUnread) {
    tov::DataStream stream;
    stream.WriteString("NoSuchCommand");
    // An argument that has to stay unread. The name takes a 4-byte length and 13 characters, so
    // the position ends at 17; reading this integer as well would move it to 21.
    stream.WriteInt32(7);
    stream.Seek(0);
    game.HandleCommand(&stream, 1);
    EXPECT_FALSE(game.IsFrozen());
    EXPECT_TRUE(scripts.events.empty());
    // The song game read the name itself: the stream was rewound for it.
    EXPECT_EQ(stream.GetPosition(), 4u + 13u);
}

TEST_F(FirstExperienceTest, TheSongFollowsTheInstrument) {
    game.Init();
    EXPECT_EQ(scripts.song, TQGame_PlaySong_FirstExperience::kGuitarSong);
    // The same game object is initialised again, so Init has to choose the song anew from the
    // guitar class and overwrite the one stored by the first call.
    instrument.guitarClass = 2;
    game.Init();
    EXPECT_EQ(scripts.song, TQGame_PlaySong_FirstExperience::kBassSong);
}

// Its song's record resolves: the game holds it and takes its chart; a
// directory without the song does not let it start.
TEST_F(FirstExperienceTest, TheStartWaitsForItsSongsRecord) {
    songgen::TestPlaySession session;
    // The smart pointer owns the directory, while the session is handed the plain pointer. It
    // starts without records, so the first refresh has to fail.
    tov::SmartPointer<TQSongDirectory> directory(new TQSongDirectory(nullptr));
    session.directory = directory.Get();
    game.Init();
    EXPECT_FALSE(game.RefreshArrangement()) << "no record of the song";

    // The id parsed from the song's GUID text serves both as the record's own id and as its key in
    // the directory, which is how the game's song leads to this record.
    tov::ID128 id;
    ASSERT_TRUE(id.FromGUIDString(TQGame_PlaySong_FirstExperience::kGuitarSong));
    TQArrangementInfo record;
    record.persistentId = id;
    songgen::SongSettings settings;
    settings.bars = 2;
    record.chartData = songgen::GenerateSong(settings).chart;
    directory->InsertRecord(id, record);
    game.Init();
    // The order matters: the refresh resolves the record, then the data reports ready, and then
    // the chart is loaded from it.
    ASSERT_TRUE(game.RefreshArrangement());
    ASSERT_TRUE(game.IsSongDataReady());
    game.LoadSongData();
    EXPECT_NE(game.GetChart(), nullptr);
    game.UnloadSong();
}

TEST(FirstExperienceRegistry, BothNamesMakeTheMode) {
    for (const char* name : {"TQGame_PlaySong_FirstExperience", "PlaySong_FirstExperience"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<TQGame> game(TQCreateGame(name));
        // The cast checks the concrete type and also covers an unknown name, since casting a null
        // pointer gives null again.
        EXPECT_NE(dynamic_cast<TQGame_PlaySong_FirstExperience*>(game.get()), nullptr);
    }
}

}  // namespace
