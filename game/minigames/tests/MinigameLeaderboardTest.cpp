// The local high-score tables: the default table, the store's load, save and
// preview cache, insertion and rank, the target ladder, the leaderboard
// rows, view switching, requests and recording.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/minigames/tests/MinigameTestGames.h"

namespace {

// Tests put rows under this key before a load and look here after a save, so it has to match the
// key the game builds exactly.
constexpr const char* kStoreKey = "Strumfair.LocalHighScores.MinigameTest";

// Gives the tests access to base class settings that have to be in place before the game is
// initialised, such as the path of the configuration.
class BoardGame : public ScriptedMinigame {
public:
    // The name of column 1 is both the attribute read from the configuration and the key used in
    // the store. A column without a name isn't saved at all.
    BoardGame() { m_defaultTable.columnNames[1] = "InARow"; }
    void UseConfig(const char* path) { m_configPath = path; }
    void Attract(bool on) { SetMakeSomeNoiseCover(on); }
};

// A world with one game in it. The configuration has to be registered and its path set before the
// game is initialised, because the default table is read from it.
struct Board : TestWorld {
    BoardGame game;
    explicit Board(const char* config = nullptr) {
        if (config != nullptr) {
            services.files["board.xml"] = config;
            game.UseConfig("board.xml");
        }
        // The member game hides the one inherited from TestWorld, hence the qualified name for the
        // entity.
        game.InitWithEntity(TestWorld::game, 0);
        // Drops the lines written during start-up, so that tests count what they cause themselves.
        services.log.clear();
    }
    // The stored array of a table with the given scores, ascending.
    static std::vector<MinigameDataRow> Stored(const std::vector<int32_t>& scores) {
        std::vector<MinigameDataRow> rows;
        // Row i is named "P" plus i and holds i as its InARow value, so a test can tell from a
        // cell which stored row it came from. Numbers are written as text, the form the table is
        // saved in.
        for (size_t i = 0; i < scores.size(); ++i) {
            MinigameDataRow row;
            row.hasName = true;
            row.name = ("P" + std::to_string(i)).c_str();
            row.strings["Score"] = std::to_string(scores[i]).c_str();
            row.strings["InARow"] = std::to_string(i).c_str();
            row.strings["Level"] = "3";
            rows.push_back(row);
        }
        return rows;
    }
    // Searches from the newest line back and gives that line alone, or nothing if the function was
    // never called. The blank after the name keeps a longer function name with the same beginning
    // from matching.
    std::vector<std::string> LastList(const std::string& function) {
        for (auto line = services.log.rbegin(); line != services.log.rend(); ++line)
            if (line->rfind("hud " + function + " ", 0) == 0) return {*line};
        return {};
    }
};

// Scores in table order, which runs upwards: index 0 is the lowest place and index 9 the best.
std::vector<int32_t> TableScores(const TQMinigameScoreTable& table) {
    std::vector<int32_t> scores;
    for (int32_t i = 0; i < 10; ++i) scores.push_back(table.Score(i));
    return scores;
}

// Ranks count down from the best while rows count up, so a rank goes to row 10 minus rank: Rank1
// to row 9, Rank2 to row 8 and Rank10 to row 0. The ranks between are left out on purpose.
constexpr const char* kBoardConfig =
    "<DefaultLeaderboard AchievementScore=\"777\">"
    "<Rank1 Name=\"Ace\" Score=\"1000\" InARow=\"9\" Level=\"5\"/>"
    "<Rank2 Name=\"Two\" Score=\"900\"/>"
    "<Rank10 Name=\"Low\" Score=\"100\"/>"
    "</DefaultLeaderboard>";

TEST(MinigameLeaderboards, TheDefaultTableComesFromTheConfiguration) {
    Board b(kBoardConfig);
    const TQMinigameScoreTable& table = b.game.GetDefaultTable();
    EXPECT_EQ(b.game.GetAchievementScore(), 777);
    EXPECT_STREQ(table.names[9].c_str(), "Ace");
    EXPECT_EQ(table.columns[1][9], 9);
    EXPECT_EQ(table.columns[2][9], 5);
    EXPECT_STREQ(table.names[8].c_str(), "Two");
    EXPECT_EQ(table.Score(0), 100);
    // Row 4 would be rank 6, which the configuration doesn't give, so it keeps its filler name.
    // Filler names are numbered by row plus one, not by rank.
    EXPECT_STREQ(table.names[4].c_str(), "InvalidPlayer5");
    EXPECT_STREQ(table.columnNames[0].c_str(), "Score");
    EXPECT_STREQ(table.columnNames[1].c_str(), "InARow");
    EXPECT_STREQ(table.columnNames[2].c_str(), "Level");
    EXPECT_TRUE(table.columnNames[3].empty());
    // Without a file: the invalid rows and zeros.
    Board none;
    EXPECT_STREQ(none.game.GetDefaultTable().names[0].c_str(), "InvalidPlayer1");
    EXPECT_EQ(TableScores(none.game.GetDefaultTable()), std::vector<int32_t>(10, 0));
}

TEST(MinigameLeaderboards, OnlyAWholeStoredArrayOfTenRowsReplacesTheDefaults) {
    // The store is taken whole or not at all: a wrong number of rows or one unusable row rejects
    // the entire array.
    struct Case {
        const char* what;
        size_t rows;
        int32_t broken;  // -1: none; else the row that is no object or has no name
        bool nameless;
        bool loaded;
    };
    for (const Case& c : {Case{"ten", 10, -1, false, true}, Case{"nine", 9, -1, false, false},
                          Case{"eleven", 11, -1, false, false},
                          Case{"a row that is no object", 10, 4, false, false},
                          Case{"a row without a name", 10, 7, true, false}}) {
        SCOPED_TRACE(c.what);
        Board b(kBoardConfig);
        std::vector<int32_t> scores;
        // Scores of 10, 20, 30 and so on differ from the configured ones, so the origin of the
        // loaded table can be read from them.
        for (size_t i = 0; i < c.rows; ++i) scores.push_back(int32_t(10 * (i + 1)));
        std::vector<MinigameDataRow> rows = Board::Stored(scores);
        if (c.broken >= 0 && c.nameless) rows[size_t(c.broken)].hasName = false;
        if (c.broken >= 0 && !c.nameless) rows[size_t(c.broken)].isObject = false;
        b.services.data[kStoreKey] = rows;
        // Loads the store and then copies the result to the working table, which the last check of
        // the loop relies on.
        b.game.RefreshArrangement();
        const TQMinigameScoreTable& loaded = b.game.GetLoadedTable();
        if (c.loaded) {
            EXPECT_EQ(TableScores(loaded), scores);
            EXPECT_STREQ(loaded.names[9].c_str(), "P9");
            EXPECT_EQ(loaded.columns[1][3], 3);
        } else {
            EXPECT_EQ(TableScores(loaded), TableScores(b.game.GetDefaultTable()));
            // Row 9 of the store was intact in the two cases with a broken row, yet "Ace" is
            // expected: good rows aren't kept next to a bad one.
            EXPECT_STREQ(loaded.names[9].c_str(), "Ace");
        }
        EXPECT_EQ(TableScores(b.game.GetWorkingTable()), TableScores(loaded));
    }
}

TEST(MinigameLeaderboards, MissingColumnsKeepTheDefaultCellsAndTheLocalMarkTakesThePlayer) {
    Board b(kBoardConfig);
    b.services.hasProfile = true;
    b.services.playerName = "Alice";
    std::vector<MinigameDataRow> rows = Board::Stored({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // A missing cell, unlike a missing name, doesn't reject the array. Row 9 falls back to the
    // default row 9 cell by cell: score 1000 and level 5, under the stored name "P9".
    rows[9].strings.erase("Score");
    rows[9].strings.erase("Level");
    rows[9].strings["InARow"] = "99999999999";  // saturates
    // The mark makes up for the missing name: the row is accepted and takes the name of the
    // current player. Without the mark a nameless row would discard the table.
    rows[2].isLocalPlayer = true;
    rows[2].hasName = false;
    // Parsing stops at the first character that is no digit, which gives 12.
    rows[5].strings["Score"] = "12abc";
    b.services.data[kStoreKey] = rows;
    b.game.RefreshArrangement();
    const TQMinigameScoreTable& t = b.game.GetLoadedTable();
    EXPECT_STREQ(t.names[9].c_str(), "P9");
    EXPECT_EQ(t.Score(9), 1000);  // the default's cell
    EXPECT_EQ(t.columns[2][9], 5);
    EXPECT_EQ(t.columns[1][9], 2147483647);
    EXPECT_STREQ(t.names[2].c_str(), "Alice");
    EXPECT_EQ(t.Score(5), 12);
}

TEST(MinigameLeaderboards, SavingWritesEveryNamedColumnAsTextAndMarksTheLocalPlayer) {
    Board b(kBoardConfig);
    b.services.hasProfile = true;
    b.services.playerName = "Alice";
    b.game.RefreshArrangement();
    b.game.SetRoundResult(950, 4, 6);
    // 950 lies between 900 and 1000, so the round lands in row 8 directly below "Ace". The
    // arguments are score, level and streak.
    b.game.InsertLocalHighScore(950, 4, 6);
    EXPECT_FALSE(b.game.PrepareSession());
    // The table is expected in the store once PrepareSession has run; its result of false doesn't
    // mean that nothing was saved.
    const std::vector<MinigameDataRow>& rows = b.services.data[kStoreKey];
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_TRUE(rows[8].isLocalPlayer);
    EXPECT_EQ(rows[8].strings.at("Score"), tov::utf8string("950"));
    // The streak is column 1 and the level column 2, the reverse of the argument order, so 6
    // belongs here and 4 in the next check.
    EXPECT_EQ(rows[8].strings.at("InARow"), tov::utf8string("6"));
    EXPECT_EQ(rows[8].strings.at("Level"), tov::utf8string("4"));
    EXPECT_EQ(rows[8].strings.size(), 3u);  // no key for the unnamed column
    EXPECT_FALSE(rows[9].isLocalPlayer);
    EXPECT_EQ(rows[9].name, tov::utf8string("Ace"));
    // Loaded back, the same table.
    b.game.RefreshArrangement();
    EXPECT_EQ(TableScores(b.game.GetLoadedTable()), TableScores(b.game.GetWorkingTable()));
    // The name comes back through the local mark, which is filled with whoever is signed in at the
    // time of loading.
    EXPECT_STREQ(b.game.GetLoadedTable().names[8].c_str(), "Alice");
}

TEST(MinigameLeaderboards, WithoutAProfileNobodysRowsKeepTheirName) {
    Board b(kBoardConfig);
    b.game.RefreshArrangement();
    // With no profile the row is entered as "Nobody". It must not carry the local mark, or the
    // next player to load the table would take it over.
    b.game.InsertLocalHighScore(500, 2, 1);
    b.game.PrepareSession();
    // The next player signs in: the row is still Nobody's.
    b.services.hasProfile = true;
    b.services.playerName = "Bob";
    b.game.RefreshArrangement();
    const TQMinigameScoreTable& t = b.game.GetLoadedTable();
    int32_t nobody = 0, bob = 0;
    // Counting over all rows catches a renamed entry wherever it ended up; each comparison adds 0
    // or 1.
    for (const auto& name : t.names) {
        nobody += name == tov::utf8string("Nobody");
        bob += name == tov::utf8string("Bob");
    }
    EXPECT_EQ(nobody, 1);
    EXPECT_EQ(bob, 0);
}

TEST(MinigameLeaderboards, InsertionRanksAndEqualScoresStayBelow) {
    // A rank of 11 means the score didn't make the ten rows, and the table has to stay as it was.
    struct Case {
        const char* what;
        int32_t score;
        int32_t rank;
        std::vector<int32_t> after;
    };
    const std::vector<int32_t> start = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    // A score has to beat a row to pass it. The second 500 goes below the first, to row 3, which
    // is rank 10 - 3 = 7; the rows 200 to 400 move down one and 100 falls off.
    for (const Case& c :
         {Case{"equal to the lowest", 100, 11, start},
          Case{"just above the lowest", 101, 10, {101, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
          Case{"a new best", 5000, 1, {200, 300, 400, 500, 600, 700, 800, 900, 1000, 5000}},
          Case{"equal to a middle row", 500, 7, {200, 300, 400, 500, 500, 600, 700, 800, 900, 1000}}}) {
        SCOPED_TRACE(c.what);
        Board b;
        b.game.SetLoadedTable({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000});
        b.game.InsertLocalHighScore(c.score, 1, 0);
        EXPECT_EQ(b.game.GetLocalRank(), c.rank);
        EXPECT_EQ(TableScores(b.game.GetWorkingTable()), c.after);
    }
    // Two rounds of the same score: the second lands directly below.
    Board b;
    b.services.hasProfile = true;
    b.services.playerName = "First";
    b.game.SetLoadedTable({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000});
    // 650 beats 600 in row 5 but not 700 in row 6, so it takes row 5, rank 5. The second 650 stops
    // below it in row 4, rank 6, and pushes 600 down.
    b.game.InsertLocalHighScore(650, 1, 0);
    EXPECT_EQ(b.game.GetLocalRank(), 5);
    b.services.playerName = "Second";
    b.game.InsertLocalHighScore(650, 1, 0);
    EXPECT_EQ(b.game.GetLocalRank(), 6);
    EXPECT_STREQ(b.game.GetWorkingTable().names[5].c_str(), "First");
    EXPECT_STREQ(b.game.GetWorkingTable().names[4].c_str(), "Second");
}

TEST(MinigameLeaderboards, AttractPlayInsertsNothingRecordsNothingAndShowsNoResultRow) {
    Board b;
    b.game.SetLoadedTable({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000});
    b.game.Attract(true);
    b.game.SetRoundResult(5000, 3, 2);
    // The loaded and the working table have separate insertions, and both have to refuse during
    // attract play. 5000 would otherwise be the new best in each.
    b.game.InsertLoadedScore(5000, 3, 2);
    b.game.InsertLocalHighScore(5000, 3, 2);
    b.game.RecordScore();
    EXPECT_EQ(b.game.GetLoadedTable().Score(9), 1000);
    EXPECT_EQ(b.game.GetWorkingTable().Score(9), 1000);
    EXPECT_EQ(b.game.GetLocalRank(), 11);
    EXPECT_EQ(b.services.CountLog("leaderboard record game TestGame score 5000 level 3 streak 2"), 0u);
    b.game.SetLocalLeaderboardData();
    const std::vector<std::string> list = b.LastList("SetLocalLeadBoardDatas");
    ASSERT_EQ(list.size(), 1u);
    // The list opens with five cells for the round just played. They are sent empty instead of
    // being left out, so that the table's first place still starts at the sixth cell.
    EXPECT_EQ(list[0].rfind("hud SetLocalLeadBoardDatas [\"\", \"\", \"\", \"\", \"\", \"1\", \"1,000\"", 0), 0u)
        << list[0];
}

TEST(MinigameLeaderboards, TheLocalRowsStartWithTheRoundAndTheOnlineRowsAreEmpty) {
    Board b(kBoardConfig);
    b.game.RefreshArrangement();
    b.game.SetRoundResult(123456, 4, 7);
    b.game.InsertLocalHighScore(123456, 4, 7);
    b.game.SetLocalLeaderboardData();
    const std::vector<std::string> list = b.LastList("SetLocalLeadBoardDatas");
    ASSERT_EQ(list.size(), 1u);
    // Each row is five cells: rank, score, name, level and streak. The round comes first and then
    // appears again as place 1 of the table, which moves "Ace" to place 2.
    EXPECT_EQ(list[0].rfind("hud SetLocalLeadBoardDatas [\"1\", \"123,456\", \"Nobody\", \"4\", \"7\", "
                            "\"1\", \"123,456\", \"Nobody\", \"4\", \"7\", \"2\", \"1,000\", \"Ace\", \"5\", \"9\"",
                            0),
              0u)
        << list[0];
    b.game.SetLeaderboardData();
    std::string empty = "hud SetLeadBoardDatas [";
    // Fifty empty cells are ten rows of five: the online list is sent in its full size even when
    // there is nothing to show.
    for (int i = 0; i < 50; ++i) empty += i == 0 ? "\"\"" : ", \"\"";
    EXPECT_EQ(b.services.CountLog(empty + "]"), 1u);
}

TEST(MinigameLeaderboards, TheTargetLadderOnAnEmptyTableAnswersNone) {
    Board b;
    b.game.RefreshArrangement();
    // With ten scores of 0 there is no target to beat, and the answer is the negative mark -2,
    // which a caller must not take for a score or a row.
    EXPECT_EQ(b.game.FindTargetScore(0), -2);
    EXPECT_EQ(b.game.GetBestScore(), 0);
}

TEST(MinigameLeaderboards, ViewsCycleAndRequestTheirBoards) {
    Board b;
    b.services.platformUser = true;
    // Starts from a known view, so that the cycle can be followed as local, world, friend and back
    // to local.
    b.game.SwitchLeaderboard("local", false);
    b.services.log.clear();
    for (const char* expected : {"world", "friend", "local"}) {
        b.game.SwitchLeaderboardView(true);
        EXPECT_STREQ(b.game.GetLeaderboardView(), expected);
    }
    // Each switch first updates the display, then requests the board and then plays the sound, and
    // the comparison fixes this order. The request uses other names than the view: "friend" asks
    // for Friends and "local" for MyScore.
    const std::vector<std::string> wanted = {
        "hud SwitchLeaderboard \"world\"",   "leaderboard request game TestGame World force",
        "sound Play_FX_Menu_Up",             "hud SwitchLeaderboard \"friend\"",
        "leaderboard request game TestGame Friends force", "sound Play_FX_Menu_Up",
        "hud SwitchLeaderboard \"local\"",   "leaderboard request game TestGame MyScore force",
        "sound Play_FX_Menu_Up"};
    EXPECT_EQ(b.services.log, wanted);
    // Without a signed-in user every switch shows "local" and asks nothing.
    b.services.platformUser = false;
    b.services.log.clear();
    b.game.SwitchLeaderboard("world", false);
    b.game.SwitchLeaderboardView(false);
    EXPECT_STREQ(b.game.GetLeaderboardView(), "local");
    // Two switches leave two display lines and nothing else: neither a request nor the menu sound.
    EXPECT_EQ(b.services.log, (std::vector<std::string>{"hud SwitchLeaderboard \"local\"",
                                                        "hud SwitchLeaderboard \"local\""}));
}

TEST(MinigameLeaderboards, ARoundIsRecordedUnlessTheSessionForbidsIt) {
    Board b;
    b.game.SetRoundResult(4321, 2, 5);
    b.game.RecordScore();
    EXPECT_EQ(b.services.CountLog("leaderboard record game TestGame score 4321 level 2 streak 5"), 1u);
    // The permission is a property of the session entity and is read when the round is recorded,
    // so changing it takes effect without a new start.
    b.services.Find(b.services.sessionEntity)->ints[minigame_property::kMayRecord] = 0;
    EXPECT_FALSE(b.game.CanRecordScore());
    b.game.RecordScore();
    // The log isn't cleared in between, so a count that stays at 1 shows that the second call
    // recorded nothing.
    EXPECT_EQ(b.services.CountLog("leaderboard record game TestGame score 4321 level 2 streak 5"), 1u);
}

TEST(MinigameLeaderboards, ThePreviewCacheFillsTheLadderFromTheBestDown) {
    Board b(kBoardConfig);
    b.services.online = true;
    std::vector<MinigameDataRow> cache(3);
    for (size_t i = 0; i < cache.size(); ++i) {
        cache[i].hasName = true;
        cache[i].name = ("G" + std::to_string(i)).c_str();
        // The cache runs from the best down, 3000 then 2000, so entry 0 goes to table row 9 and
        // entry 1 to row 8. Its cells are integers, not the text of the local store.
        cache[i].integers["Score"] = int32_t(3000 - 1000 * i);
        cache[i].integers["Level"] = 2;
    }
    // This entry would be worth 1000. Since it is no object its values must not be used, and row 7
    // shows 0 instead.
    cache[2].isObject = false;
    b.services.data["Online.Leaderboard.PreviewCache.Games.TestGame.Entries"] = cache;
    // The local table has to be loaded first: entering the intro then puts the cache over the
    // loaded table and leaves the working one as it is.
    b.game.RefreshArrangement();
    b.game.EnterIntro();
    const TQMinigameScoreTable& t = b.game.GetLoadedTable();
    EXPECT_STREQ(t.names[9].c_str(), "G0");
    EXPECT_EQ(t.Score(9), 3000);
    EXPECT_EQ(t.Score(8), 2000);
    EXPECT_EQ(t.columns[2][8], 2);
    EXPECT_EQ(t.Score(7), 0);  // no object: values 0, the name stays
    EXPECT_STREQ(t.names[7].c_str(), "InvalidPlayer8");
    // The default for this row was 100. Rows beyond the end of the cache are set to 0 and don't
    // keep local scores, which would mix two boards.
    EXPECT_EQ(t.Score(0), 0);
    EXPECT_EQ(b.game.GetBestScore(), 3000);
    // The working table is the local one still.
    EXPECT_EQ(b.game.GetWorkingTable().Score(9), 1000);
}

TEST(MinigameLeaderboards, FormatScoreGroupsDigitsAndKeepsTheSign) {
    // The sign isn't a digit for the grouping, so -123 gets no comma after the minus. The last
    // value is the lowest 32-bit number, which has no positive counterpart in that type, so it
    // can't simply be negated before formatting.
    const struct {
        int32_t value;
        const char* text;
    } cases[] = {{0, "0"},           {123, "123"},     {999, "999"},
                 {1000, "1,000"},    {1234, "1,234"},  {123456, "123,456"},
                 {1234567, "1,234,567"}, {-1234, "-1,234"}, {-123, "-123"},
                 {-2147483647 - 1, "-2,147,483,648"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_STREQ(TQMinigame::FormatScore(c.value).c_str(), c.text);
    }
}

}  // namespace
