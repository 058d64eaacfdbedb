// The progression, save and online built-ins over a fake progression.
#include <gtest/gtest.h>

#include <set>

#include "Application/Win32/script/ScriptProgression.h"
#include "Application/Win32/script/TourStageModule.h"
#include "Application/Win32/tests/ScriptTestSupport.h"

namespace {

using namespace scripttest;

// Runs the progression, save and online built-ins by table row, without Lua, against a fake
// progression that writes the requests it gets into the world's call log. Each progression test
// builds its own ProgressionWorld, sets the fake's public fields to choose a branch, and calls
// bodies through CallBody. It then compares the returned text or the log, whose order and length
// both count. The last test checks the family tables and the open Lua module against fixed counts,
// so adding or removing a built-in means changing the numbers there.
class FakeProgression : public ITQScriptProgression {
public:
    explicit FakeProgression(CallLog& log) : m_log(log) {}
    bool HasSaveSlots() override { return slots; }
    void RequestProfileSave() override { m_log.Add("Save"); }
    bool IsAnyProfileSaveBusy() override { return busy; }
    void CaptureBoth() override {
        m_log.Add("Capture");
        captured = true;
    }
    // Reading clears the flag, so one CaptureBoth answers true once and then false until the next
    // capture.
    bool TakeCaptured() override {
        const bool was = captured;
        captured = false;
        return was;
    }
    // Player 0 alone has a name; the empty text for the others is what leads the name test to its
    // numbered fallback.
    tov::utf8string GetProfileName(uint32_t player) override {
        return player == 0 ? tov::utf8string("Ada") : tov::utf8string();
    }
    bool EntityExists(uint64_t id) override { return entities.count(id) != 0; }
    void AddEvent(uint64_t owner, uint64_t event) override {
        m_log.Add("AddEvent " + std::to_string(owner) + " " + std::to_string(event));
    }
    bool HasOnlineService() override { return online; }
    bool HasPlatform() override { return platform; }
    bool IsPlatformReady() override { return platform; }
    // The entry puts the kind first although it is the third parameter, and leaves out the unnamed
    // flag, so no test can tell from the log which value was passed.
    void RequestPlatformLeaderboard(const tov::utf8string& id, const char* scope, const char* kind,
                                    bool) override {
        m_log.Add(std::string("Platform ") + kind + " " + id.c_str() + " " + scope);
    }
    void RequestLeaderboard(const char* kind, uint32_t requester, const tov::utf8string& id,
                            const char* scope, bool) override {
        m_log.Add(std::string("Board ") + kind + " " + std::to_string(requester) + " " + id.c_str() +
                  " " + scope);
    }
    void StackAchievement(uint32_t player, int32_t achievement) override {
        m_log.Add("Stack player " + std::to_string(player) + " achievement " +
                  std::to_string(achievement));
    }
    tov::utf8string GetMinigameBoardName(TQGame*) override { return tov::utf8string("Ducks"); }
    // The same id for whatever game is passed, so the expected board entries can spell it out.
    tov::utf8string GetArrangementIdText(TQGame*) override {
        return tov::utf8string("5F0A0004000000000000000000000001");
    }

    bool slots = true;
    bool busy = false;
    bool captured = false;
    bool online = true;
    // Answers both HasPlatform and IsPlatformReady, so here a platform is either absent or present
    // and ready.
    bool platform = false;
    std::set<uint64_t> entities;

private:
    CallLog& m_log;
};

class ProgressionWorld : public FakeWorld {
public:
    // The log belongs to the FakeWorld base, which is built first, so it exists when the fake
    // binds to it. The reset then hands the fake to the world, and the public pointer stays for
    // the test to use.
    ProgressionWorld() : progression(new FakeProgression(log)) { m_progression.reset(progression); }
    FakeProgression* progression;
};

const TQBuiltinSpec& ProgressionRow(const char* name) {
    return FindRow(TQProgressionBuiltins(), name);
}

// The fallback counts from one: player 1 has an empty name and gives "player #2". Without save
// slots even player 0 becomes "player #1", although the fake would still answer "Ada".
TEST(ScriptProgressionBuiltins, ProfileNamesFallBackToThePlayersNumber) {
    ProgressionWorld world;
    EXPECT_EQ(CallBody(world, ProgressionRow("TQMusicService_SaveGame_GetProfileName"), {Integer(0)})
                  .result.text,
              "Ada");
    EXPECT_EQ(CallBody(world, ProgressionRow("TQMusicService_SaveGame_GetProfileName"), {Integer(1)})
                  .result.text,
              "player #2");
    world.progression->slots = false;
    EXPECT_EQ(CallBody(world, ProgressionRow("TQMusicService_SaveGame_GetProfileName"), {Integer(0)})
                  .result.text,
              "player #1");
}

// The first request comes while no save is busy, and processing it logs nothing. The second comes
// while one is busy: it gives one "Capture" and one "Save", and the extra process call adds no
// second save.
TEST(ScriptProgressionBuiltins, ADeferredSaveThatFoundNoBusySaveIsNeverProcessed) {
    ProgressionWorld world;
    CallBody(world, ProgressionRow("TQMusicService_SaveGame_RequestDeferredSave"), {});
    CallBody(world, ProgressionRow("TQMusicService_SaveGame_ProcessDeferredSaveRequest"), {});
    EXPECT_TRUE(world.log.calls.empty());
    world.progression->busy = true;
    CallBody(world, ProgressionRow("TQMusicService_SaveGame_RequestDeferredSave"), {});
    CallBody(world, ProgressionRow("TQMusicService_SaveGame_ProcessDeferredSaveRequest"), {});
    CallBody(world, ProgressionRow("TQMusicService_SaveGame_ProcessDeferredSaveRequest"), {});
    EXPECT_EQ(world.log.calls, (std::vector<std::string>{"Capture", "Save"}));
}

// Owner 4 exists in all three calls, but events 0 and 5 are not in the set, so only the pair 4 and
// 9 reaches the log.
TEST(ScriptProgressionBuiltins, PlayNextStepsNeedEveryEntityTheyName) {
    ProgressionWorld world;
    world.progression->entities = {4, 9};
    CallBody(world, ProgressionRow("SaveGame_PlayNext_AddEvent"), {Integer(4), Integer(0)});
    CallBody(world, ProgressionRow("SaveGame_PlayNext_AddEvent"), {Integer(4), Integer(5)});
    CallBody(world, ProgressionRow("SaveGame_PlayNext_AddEvent"), {Integer(4), Integer(9)});
    EXPECT_EQ(world.log.calls, (std::vector<std::string>{"AddEvent 4 9"}));
}

TEST(ScriptProgressionBuiltins, LeaderboardsAreAskedForInScopeOrder) {
    ProgressionWorld world;
    CallBody(world, ProgressionRow("TQOnlineService_RequestLeaderboardData"), {Integer(3)});
    EXPECT_TRUE(world.log.calls.empty());  // no game

    FakeGame song(world.log);
    world.session->game = &song;
    CallBody(world, ProgressionRow("TQOnlineService_RequestLeaderboardData"), {Integer(3)});
    EXPECT_EQ(world.log.calls,
              (std::vector<std::string>{"Board song 3 5F0A0004000000000000000000000001 MyScore",
                                        "Board song 3 5F0A0004000000000000000000000001 Friends",
                                        "Board song 3 5F0A0004000000000000000000000001 World"}));
    // The same game now counts as a minigame and the platform is there: the entries change from
    // "Board song" with requester 3 and the arrangement id to "Platform game" with the board name
    // and no requester.
    world.log.calls.clear();
    song.minigame = true;
    world.progression->platform = true;
    CallBody(world, ProgressionRow("TQOnlineService_RequestLeaderboardData"), {Integer(3)});
    EXPECT_EQ(world.log.calls,
              (std::vector<std::string>{"Platform game Ducks MyScore", "Platform game Ducks Friends",
                                        "Platform game Ducks World"}));
}

// Swapped arguments would show as "Stack player 12 achievement 1".
TEST(ScriptProgressionBuiltins, StackAchievementTakesThePlayerFirst) {
    ProgressionWorld world;
    CallBody(world, ProgressionRow("TQOnlineService_StackAchievement"), {Integer(1), Integer(12)});
    EXPECT_EQ(world.log.calls, (std::vector<std::string>{"Stack player 1 achievement 12"}));
}

// Every name of the module is there once.
TEST(ScriptModule, RegistersEveryBuiltInOnce) {
    EXPECT_EQ(TQCountTourStageBuiltins(), 223u);
    const TQBuiltinFamily families[] = {TQDetectionBuiltins(),    TQSessionBuiltins(),
                                        TQGameBuiltins(),         TQSoundBuiltins(),
                                        TQPresentationBuiltins(), TQProgressionBuiltins(),
                                        TQApplicationBuiltins()};
    // In the order of the families above; 39 + 51 + 14 + 16 + 52 + 29 + 22 gives the 223 expected
    // of the whole module.
    const size_t counts[] = {39, 51, 14, 16, 52, 29, 22};
    std::set<std::string> names;
    for (size_t f = 0; f < std::size(families); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(families[f].count, counts[f]);
        for (size_t i = 0; i < families[f].count; ++i) {
            const TQBuiltinSpec& row = families[f].rows[i];
            // The set lives across the families, so a name used in two of them fails as well as
            // one repeated within a family.
            EXPECT_TRUE(names.insert(row.name).second) << row.name;
            EXPECT_LE(row.minArgs, row.maxArgs) << row.name;
            EXPECT_LE(row.maxArgs, kMaxBuiltinArgs) << row.name;
            EXPECT_NE(row.body, nullptr) << row.name;
        }
    }
    FakeWorld world;
    LuaModule lua(world);
    // Counts again from the Lua side, where two rows with one name would share a key and lower the
    // sum. Run gives an empty string when the assert holds, else its message.
    EXPECT_EQ(lua.Run("local n = 0 for k, v in pairs(TourStage) do n = n + 1 end assert(n == 223)"), "");
}

}  // namespace
