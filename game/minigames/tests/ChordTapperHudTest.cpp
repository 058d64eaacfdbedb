// The chord shooter's fingering diagram, chord name and score table texts.
#include <gtest/gtest.h>

#include "game/minigames/chordshooter/ChordTapperHud.h"
#include "tov/Math/Random.h"

namespace {

using namespace chordshooter;

// Checks the calls that draw a chord's fingering diagram, the chord name as shown, the score table
// text and the random choice of a message. The diagram tests share one C chord and compare whole
// calls, name and string arguments together, so order and number formatting both matter. The
// message test relies on the global random generator and seeds it itself.
ChordTapper_Chord CChord() {
    ChordTapper_Chord c;
    c.notes = {{0, -1}, {1, 3}, {2, 2}, {3, 0}, {4, 1}, {5, 0}};
    return c;
}

TEST(ChordTapperHud, TheDiagramOfACByHandAndFretOrder) {
    const struct {
        bool left;
        // Flips the frets, labels and dots together: fret 3 moves to column 5 - 3 = 2, under the
        // label "3" in 4, 3, 2, 1.
        bool reversed;
        std::vector<HudCall> calls;
    } kCases[] = {
        {false, false,
         {{"setChordMapFret", {"1", "2", "3", "4"}},
          {"setChordMapDotLight", {"2", "3"}},
          {"setChordMapDotLight", {"3", "2"}},
          {"setChordMapLineVisible", {"4", "true"}},
          {"setChordMapDotLight", {"5", "1"}},
          {"setChordMapLineVisible", {"6", "true"}},
          {"setChordMapVisible", {"true"}}}},
        {true, false,
         {{"setChordMapFret", {"1", "2", "3", "4"}},
          {"setChordMapDotLight", {"5", "3"}},
          {"setChordMapDotLight", {"4", "2"}},
          {"setChordMapLineVisible", {"3", "true"}},
          {"setChordMapDotLight", {"2", "1"}},
          {"setChordMapLineVisible", {"1", "true"}},
          {"setChordMapVisible", {"true"}}}},
        {false, true,
         {{"setChordMapFret", {"4", "3", "2", "1"}},
          {"setChordMapDotLight", {"2", "2"}},
          {"setChordMapDotLight", {"3", "3"}},
          {"setChordMapLineVisible", {"4", "true"}},
          {"setChordMapDotLight", {"5", "4"}},
          {"setChordMapLineVisible", {"6", "true"}},
          {"setChordMapVisible", {"true"}}}},
    };
    // Vector equality also fixes the order: fret labels first, then the strings in chord order,
    // and visibility last. The unplayed string 0 produces no call.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.reversed);
        EXPECT_EQ(ChordMapCalls(CChord(), c.left, c.reversed), c.calls);
    }
}

TEST(ChordTapperHud, AnAlternativeGivesASecondPosition) {
    ChordTapper_Chord c = CChord();
    // Both alternatives are for string 2, but only the first one's fret 4 joins the dot call; fret
    // 1 is left out. String 1 has none and keeps two arguments.
    c.alternatives = {{2, 4}, {2, 1}};
    const std::vector<HudCall> calls = ChordMapCalls(c, false, false);
    EXPECT_EQ(calls[2], (HudCall{"setChordMapDotLight", {"3", "2", "4"}}));
    EXPECT_EQ(calls[1], (HudCall{"setChordMapDotLight", {"2", "3"}}));
}

TEST(ChordTapperHud, NamesAndScoreTable) {
    EXPECT_EQ(ShownChordName("A7(b9)"), "A7");
    EXPECT_EQ(ShownChordName("Em"), "Em");
    // The name is cut at the opening bracket, so one that starts with a bracket becomes empty.
    EXPECT_EQ(ShownChordName("(x)"), "");
    EXPECT_EQ(ScoreTableText(1234567, 2000000),
              "Minigame Geese|quack|Score: 1,234,567|quack|HighScore: false|quack");
    // Equalling the second argument already counts as a high score.
    EXPECT_EQ(ScoreTableText(2000000, 2000000),
              "Minigame Geese|quack|Score: 2,000,000|quack|HighScore: true|quack");
}

TEST(ChordTapperHud, MessagesOfEmptyCategoriesAreNone) {
    const TQMinigameMessageTable table{{"LevelUpCondition", {}},
                                       {"NewHighScoreCondition1", {"One", "Two"}}};
    EXPECT_EQ(RandomMessage(table, "LevelUpCondition"), nullptr);
    // A category absent from the table gives null just like one with an empty list.
    EXPECT_EQ(RandomMessage(table, "GameStart"), nullptr);
    tov::SRand(9);
    const int32_t draw = tov::CRand();
    // Seeding again with 9 replays the same sequence, so the draw taken above predicts the one
    // inside RandomMessage. This holds only while the pick uses the first draw after seeding,
    // modulo the two messages.
    tov::SRand(9);
    const std::string* text = RandomMessage(table, "NewHighScoreCondition1");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, draw % 2 == 0 ? "One" : "Two");
}

}  // namespace
