// The chord shooter's configuration file, its chord picker and the chord
// shape queries.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/minigames/chordshooter/ChordPicker.h"
#include "game/minigames/chordshooter/ChordTapperConfig.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "tov/Math/Random.h"

namespace {

// Callers can swap the game time, life and high probability. The fixed values include a negative
// time, a nan time and probabilities of -1 and 7, which the first test expects back as 0, the
// untouched default, 0 and 1. Changing a number here changes expectations in several tests.
std::string GameConfig(const std::string& gameTime = "70000", const std::string& hp = "6",
                       const std::string& prob = "0.5") {
    // Keep the key spelled SocreMultiplier: it carries the 2 that the first test looks for in
    // scoreMultiplier.
    return "<GameConfig><GameTime>" + gameTime + "</GameTime><PlayerHP>" + hp +
           "</PlayerHP><SocreMultiplier>2</SocreMultiplier><SucceedTime>1.5</SucceedTime>"
           "<FailureTime>-2</FailureTime><WaitingTime>nan</WaitingTime><BaseScore>10</BaseScore>"
           "<MaxComboForSpeedAdjustment>100</MaxComboForSpeedAdjustment>"
           "<LowestZombieWalkingTime>0.5</LowestZombieWalkingTime>"
           "<SustainSucceedFrameCount>2</SustainSucceedFrameCount>"
           "<SustainFailFrameCount>5</SustainFailFrameCount><ChordsWaitingTime>1</ChordsWaitingTime>"
           "<ZombieStateMaxDelay>0.4</ZombieStateMaxDelay>"
           "<ChordNameCenterUIShowDelayTime>0.2</ChordNameCenterUIShowDelayTime>"
           "<ChordNameCenterUIFlyDelayTime>0.3</ChordNameCenterUIFlyDelayTime>"
           "<ChordNameBoxUIShowDelayTime>0.4</ChordNameBoxUIShowDelayTime>"
           "<MoundRiseDelayTime>0.5</MoundRiseDelayTime>"
           "<ZombieClimbOutDelayTime>0.6</ZombieClimbOutDelayTime>"
           "<ZombieEscapeDistancePercentage>0.2</ZombieEscapeDistancePercentage>"
           "<HardCoreTimeForEachChord>2</HardCoreTimeForEachChord>"
           "<HardCoreLevelUpCount>4</HardCoreLevelUpCount>"
           "<HitAndDieAnimProbHigh>" + prob + "</HitAndDieAnimProbHigh>"
           "<HitAndDieAnimProbMedium>-1</HitAndDieAnimProbMedium>"
           "<HitAndDieAnimProbLow>7</HitAndDieAnimProbLow>"
           "<DangerFlashingTime>3</DangerFlashingTime></GameConfig>";
}

// Everything after GameConfig, with well-formed and odd records side by side. Chords X and Y list
// several frets for one string, Gone is void and Far reaches fret 25. The levels cover a plain
// fret range, a reversed one and one wider than the neck, as well as a chord name that no Chord
// element defines. The expected list sizes in the first test count these records, so adding or
// removing one means changing them too.
constexpr const char* kSections =
    "<PlayerRatings>"
    "<PlayerRating rating=\"RatingExcellent\" explode=\"0.7\" fallback=\"0.2\" fallforward=\"0.1\"/>"
    "<PlayerRating rating=\"RatingGreat\" explode=\"1\" fallback=\"0\" fallforward=\"0\"/>"
    "<PlayerRating rating=\"RatingOk\" explode=\"0\" fallback=\"2\" fallforward=\"nan\"/>"
    "</PlayerRatings>"
    "<HitOnScreenPoints><Point id=\"3\" weight=\"1\" x=\"0.25\" y=\"0.5\" angle=\"30\"/>"
    "</HitOnScreenPoints>"
    "<Chords>"
    "<Chord name=\"Gone\" void=\"00000\"><Notes fret0=\"1\"/></Chord>"
    "<Chord name=\"C\"><Notes fret0=\"-1\" fret1=\"3\" fret2=\"2\" fret3=\"0\" fret4=\"1\" "
    "fret5=\"0\"/></Chord>"
    "<Chord name=\"X\"><Notes fret0=\"-1\" fret1=\"-1\" fret2=\"-1\" fret3=\"3,5,3\" fret4=\"0\" "
    "fret5=\"0\"/></Chord>"
    "<Chord name=\"Y\"><Notes fret0=\"0\" fret1=\"0\" fret2=\"0\" fret3=\"5,3,5\" fret4=\"0\" "
    "fret5=\"0\"/></Chord>"
    "<Chord name=\"Far\"><Notes fret0=\"25\" fret1=\"0\" fret2=\"0\" fret3=\"0\" fret4=\"0\" "
    "fret5=\"0\"/></Chord>"
    "</Chords>"
    "<Levels>"
    "<Level level=\"1\" spawntime=\"4\" movetime=\"3\" hinttime=\"1\" damage=\"1\" "
    "waverequired=\"2\" fakeburntime=\"0.5\" availablefrets=\"3-7\">"
    "<LChords><LChord name=\"C\" weight=\"1\"/><LChord name=\"X\" weight=\"3\"/>"
    "<LChord name=\"Unknown\" weight=\"9\"/></LChords></Level>"
    "<Level level=\"2\" movetime=\"-1\" spawntime=\"inf\" availablefrets=\"7-3\">"
    "<LChords><LChord name=\"AllChords\"/><LChord name=\"C\" weight=\"-2\"/></LChords></Level>"
    "<Level level=\"3\" availablefrets=\"0-30\" damage=\"3\"><LChords/></Level>"
    "</Levels>";

// Puts a GameConfig element ahead of the shared sections under one root, so a test can damage the
// settings and leave chords and levels intact.
std::string File(const std::string& gameConfig = GameConfig()) {
    return "<ChordTapper>" + gameConfig + kSections + "</ChordTapper>";
}

TEST(ChordTapperConfig, TheFileGivesTimersChordsLevelsAndRatings) {
    RecordingMinigameServices services;
    // The recording services serve a file from this map by path, so the key has to equal the path
    // given to the configuration.
    services.files["c.xml"] = File();
    ChordTapper_Config config("c.xml");
    ASSERT_TRUE(config.Read(services));
    EXPECT_FLOAT_EQ(config.gameTime, 4464.0f);  // 70000 kept modulo 65536
    EXPECT_EQ(config.playerHP, 6);
    EXPECT_EQ(config.scoreMultiplier, 2);
    EXPECT_FLOAT_EQ(config.succeedTime, 1.5f);
    EXPECT_FLOAT_EQ(config.failureTime, 0.0f);  // negative time reads 0
    EXPECT_FLOAT_EQ(config.waitingTime, 0.0f);  // not finite: the default stays
    EXPECT_EQ(config.sustainFailFrameCount, 5);
    EXPECT_FLOAT_EQ(config.chordNameBoxShowDelay, 0.4f);
    EXPECT_FLOAT_EQ(config.hardCoreLevelUpCount, 4.0f);
    EXPECT_FLOAT_EQ(config.hitAndDieProbabilityHigh, 0.5f);
    EXPECT_FLOAT_EQ(config.hitAndDieProbabilityMedium, 0.0f);
    EXPECT_FLOAT_EQ(config.hitAndDieProbabilityLow, 1.0f);
    EXPECT_FLOAT_EQ(config.dangerFlashingTime, 3.0f);
    // NOTACHORD is the name held before any chord was picked. The picker tests below set it again
    // when no chord should count as the current one.
    EXPECT_EQ(config.currentChordName, tov::utf8string("NOTACHORD"));

    // The void chord and the one off the neck are not kept.
    ASSERT_EQ(config.chords.size(), 3u);
    EXPECT_EQ(config.chords[0]->name, tov::utf8string("C"));
    // A note is a string index and a fret. The -1 of string 0 is kept as a note, so a chord still
    // holds six entries, one for each string.
    EXPECT_EQ(config.chords[0]->notes,
              (std::vector<ChordTapper_Note>{{0, -1}, {1, 3}, {2, 2}, {3, 0}, {4, 1}, {5, 0}}));
    EXPECT_TRUE(config.chords[0]->alternatives.empty());
    // A list such as "3,5,3" gives one main note and leaves the rest as alternatives. The 5
    // becomes the note and both 3s stay over, in file order.
    EXPECT_EQ(config.chords[1]->notes[3], (ChordTapper_Note{3, 5}));
    EXPECT_EQ(config.chords[1]->notes[2], (ChordTapper_Note{2, -1}));
    EXPECT_EQ(config.chords[1]->alternatives, (std::vector<ChordTapper_Note>{{3, 3}, {3, 3}}));
    EXPECT_EQ(config.chords[2]->notes[3], (ChordTapper_Note{3, 5}));
    // In "5,3,5" the first 5 is the note, so 3 and then the second 5 remain. An alternative may
    // therefore equal the main fret, and repeats are not merged.
    EXPECT_EQ(config.chords[2]->alternatives, (std::vector<ChordTapper_Note>{{3, 3}, {3, 5}}));

    ASSERT_EQ(config.levels.size(), 3u);
    const ChordTapper_Level& first = config.levels[0];
    EXPECT_EQ(first.availableFrets, (std::vector<int32_t>{3, 4, 5, 6, 7}));
    EXPECT_EQ(first.chordNames.size(), 3u);  // the unknown name is kept, unweighted
    ASSERT_EQ(first.weightedChords.size(), 2u);
    // Weights are stored as running shares of the total, ready to compare with one draw. C has 1
    // and X has 3, so the total is 4 and the shares are 1/4 = 0.25 and (1 + 3)/4 = 1. Unknown's 9
    // stays out of the total; with it the first share would be 1/13.
    EXPECT_FLOAT_EQ(first.weightedChords[0].weight, 0.25f);
    EXPECT_FLOAT_EQ(first.weightedChords[1].weight, 1.0f);
    const ChordTapper_Level& second = config.levels[1];
    // The reversed range 7-3 gives no frets; the ends are not swapped.
    EXPECT_TRUE(second.availableFrets.empty());
    EXPECT_FLOAT_EQ(second.moveTime, 0.0f);
    EXPECT_FLOAT_EQ(second.spawnTime, 0.0f);
    // AllChords expands in place to the kept chords in file order, and the C named after it is
    // added again, so duplicates are possible in this list. Only that explicit C gets a weighted
    // entry.
    EXPECT_EQ(second.chordNames,
              (std::vector<tov::utf8string>{"C", "X", "Y", "C"}));
    ASSERT_EQ(second.weightedChords.size(), 1u);
    EXPECT_FLOAT_EQ(second.weightedChords[0].weight, 0.0f);  // negative weight reads 0
    // The ends are held on 1..20.
    EXPECT_EQ(config.levels[2].availableFrets.size(), 20u);
    EXPECT_EQ(config.levels[2].availableFrets.front(), 1);

    ASSERT_EQ(config.hitPoints.size(), 1u);
    EXPECT_EQ(config.hitPoints[0].id, 3);
    EXPECT_FLOAT_EQ(config.hitPoints[0].angle, 30.0f);
    ASSERT_EQ(config.playerRatings.size(), 2u);  // "RatingGreat" is no rating
    EXPECT_FLOAT_EQ(config.playerRatings[kRatingExcellent][kReactionExplode], 0.7f);
    // The file's fallback of 2 ends up as 1, and the nan beside it as 0, so neither value reaches
    // the reactions as written.
    EXPECT_FLOAT_EQ(config.playerRatings[kRatingOk][kReactionFallBack], 1.0f);
    EXPECT_FLOAT_EQ(config.playerRatings[kRatingOk][kReactionFallForward], 0.0f);
    EXPECT_EQ(ChordTapperConfigPath(),
              tov::utf8string("Data\\TQAssets\\TQ_ZazoDoror\\ChordTapper\\ChordTapper_Config.xml"));
}

TEST(ChordTapperConfig, LevelAccessorsHoldToTheRecordsThereAre) {
    ChordTapper_Config config("none");
    // With no records there is nothing to fall back on: Level answers null while the value
    // accessors answer 0, so a caller of Level has to check before using it.
    EXPECT_EQ(config.Level(1), nullptr);
    EXPECT_FLOAT_EQ(config.MoveTime(3), 0.0f);
    for (int32_t i = 1; i <= 25; ++i) {
        ChordTapper_Level level;
        level.level = i;
        // Damage is ten times the level number, so the value alone tells which record an accessor
        // used.
        level.damage = i * 10;
        config.levels.push_back(level);
    }
    // Levels count from 1. A number below 1 gets the first record and one past the end gets the
    // last, so 0 and -4 give record 1 and 30 gives record 25.
    const struct {
        int32_t asked;
        int32_t record;
    } kCases[] = {{1, 1}, {2, 2}, {25, 25}, {30, 25}, {0, 1}, {-4, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(config.Level(c.asked)->level, c.record);
        EXPECT_EQ(config.Damage(c.asked), c.record * 10);
    }
    // Cutting the list shows that the upper bound is the number of records held, not a fixed 25.
    config.levels.resize(3);
    EXPECT_EQ(config.Level(30)->level, 3);  // a short list: its last record
    EXPECT_EQ(config.Damage(9), 30);
}

TEST(ChordTapperConfig, WalkTimeFallsFromMoveTimeToTheLowest) {
    ChordTapper_Config config("none");
    ChordTapper_Level level;
    level.moveTime = 3.0f;
    config.levels.push_back(level);
    // The walk time falls in a straight line with the combo, down to the default lowest time of
    // 0.5. At 50 of 100 it is 3 - (3 - 0.5) * 0.5 = 1.75, and a count of 500 is held at 100. A
    // maximum of 0 or less leaves the full move time, which also avoids a division by zero.
    const struct {
        int32_t maxCombo;
        int32_t count;
        float walk;
    } kCases[] = {{100, 0, 3.0f}, {100, 50, 1.75f}, {100, 100, 0.5f}, {100, 500, 0.5f},
                  {0, 50, 3.0f}, {-5, 50, 3.0f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.maxCombo << " " << c.count);
        config.maxComboForSpeedAdjustment = c.maxCombo;
        EXPECT_FLOAT_EQ(config.WalkTime(1, c.count), c.walk);
    }
}

TEST(ChordTapperConfig, MissingPiecesFailTheReadAndKeepWhatWasRead) {
    RecordingMinigameServices services;
    std::string withoutBaseScore = GameConfig();
    // The text searched for must match what GameConfig writes: if find came back with npos, erase
    // would throw std::out_of_range and the test would end there.
    withoutBaseScore.erase(withoutBaseScore.find("<BaseScore>"),
                           std::string("<BaseScore>10</BaseScore>").size());
    services.files["nobase.xml"] = File(withoutBaseScore);
    ChordTapper_Config partial("nobase.xml");
    EXPECT_FALSE(partial.Read(services));
    EXPECT_FLOAT_EQ(partial.succeedTime, 1.5f);     // before the missing key
    EXPECT_EQ(partial.sustainFailFrameCount, 3);     // after it: the default
    // Reading stops at the missing key, so the sections after GameConfig are never reached even
    // though this file has them.
    EXPECT_TRUE(partial.chords.empty());

    // A refused life does not fail the read; the default stays in its place.
    services.files["hp0.xml"] = File(GameConfig("60", "0"));
    ChordTapper_Config noLife("hp0.xml");
    EXPECT_TRUE(noLife.Read(services));
    EXPECT_EQ(noLife.playerHP, 6);  // a life below 1 is refused

    services.files["nolevels.xml"] =
        "<ChordTapper>" + GameConfig() +
        "<PlayerRatings/><HitOnScreenPoints/><Chords/><Levels/></ChordTapper>";
    // A level with no LChords element fails the read, whereas the empty LChords of level 3 in the
    // shared sections is accepted.
    services.files["nolchords.xml"] =
        "<ChordTapper>" + GameConfig() +
        "<PlayerRatings/><HitOnScreenPoints/><Chords/><Levels><Level/></Levels></ChordTapper>";
    services.files["noratings.xml"] =
        "<ChordTapper>" + GameConfig() + "<HitOnScreenPoints/><Chords/><Levels/></ChordTapper>";
    services.files["noroot.xml"] = "<Other/>";
    services.files["broken.xml"] = "<ChordTapper";
    // These cases fail at different stages: no levels, a level without its chord list, no ratings,
    // a wrong root, text that does not parse and a path with no file. After each one the level
    // list has to be empty.
    for (const char* path : {"nolevels.xml", "nolchords.xml", "noratings.xml", "noroot.xml",
                             "broken.xml", "missing.xml"}) {
        SCOPED_TRACE(path);
        ChordTapper_Config config(path);
        EXPECT_FALSE(config.Read(services));
        EXPECT_TRUE(config.levels.empty());
    }
}

TEST(ChordTapperConfig, LongListsAreCut) {
    std::string chords;
    for (int i = 0; i < 300; ++i) {
        // Each chord has its own name and frets on the neck, so the drop from 300 to 256 comes
        // from the limit alone.
        chords += "<Chord name=\"K" + std::to_string(i) +
                  "\"><Notes fret0=\"1\" fret1=\"0\" fret2=\"0\" fret3=\"0\" fret4=\"0\" "
                  "fret5=\"0\"/></Chord>";
    }
    std::string levels;
    for (int i = 0; i < 30; ++i) levels += "<Level><LChords><LChord name=\"AllChords\"/></LChords></Level>";
    std::string points;
    for (int i = 0; i < 70; ++i) points += "<Point/>";
    RecordingMinigameServices services;
    services.files["long.xml"] = "<ChordTapper>" + GameConfig() + "<PlayerRatings/><HitOnScreenPoints>" +
                                 points + "</HitOnScreenPoints><Chords>" + chords +
                                 "</Chords><Levels>" + levels + "</Levels></ChordTapper>";
    ChordTapper_Config config("long.xml");
    // Too many records do not fail the read; the surplus is left out.
    ASSERT_TRUE(config.Read(services));
    EXPECT_EQ(config.chords.size(), 256u);
    EXPECT_EQ(config.levels.size(), 25u);
    EXPECT_EQ(config.hitPoints.size(), 64u);
}

// A configuration of named chords, the first `withAlternatives` of them with
// an alternative fret, and 25 levels that each offer `names`.
ChordTapper_Config Chords(const std::vector<const char*>& chordNames, size_t withAlternatives,
                          const std::vector<tov::utf8string>& names,
                          const std::vector<ChordTapper_WeightedChord>& weights = {}) {
    ChordTapper_Config config("none");
    for (size_t i = 0; i < chordNames.size(); ++i) {
        auto chord = std::make_shared<ChordTapper_Chord>();
        chord->name = chordNames[i];
        // The same shape as chord C in the file. The picker tests tell chords apart by name, so
        // sharing the notes does no harm.
        chord->notes = {{0, -1}, {1, 3}, {2, 2}, {3, 0}, {4, 1}, {5, 0}};
        if (i < withAlternatives) chord->alternatives = {{1, 5}};
        config.chords.push_back(chord);
    }
    // One record for each of the levels 1 to 25, so a request within that range never falls back
    // to another level.
    for (int32_t i = 1; i <= 25; ++i) {
        ChordTapper_Level level;
        level.level = i;
        level.chordNames = names;
        level.weightedChords = weights;
        config.levels.push_back(level);
    }
    return config;
}

TEST(ChordPicker, SharesNeverRepeatTheCurrentChord) {
    tov::SRand(7);
    ChordTapper_Config config = Chords({"A", "B"}, 0, {"A", "B"}, {{"A", 0.25f}, {"B", 1.0f}});
    config.currentChordName = "A";
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        // PickChord writes its choice into currentChordName, so A has to be put back before each
        // round; otherwise B would be the chord to avoid from the second round on.
        config.currentChordName = "A";
        const ChordTapper_ChordRef chord = PickChord(3, config, true, false);
        ASSERT_NE(chord, nullptr);
        EXPECT_EQ(chord->name, tov::utf8string("B"));
        EXPECT_EQ(config.currentChordName, tov::utf8string("B"));
    }
    // The count goes to the chord being left, not the one picked: 50 rounds start from A, so A
    // holds 50 while B still has 0.
    EXPECT_EQ(FindChord(config, "A")->useCount, 50);
    // Asking the same again lowers the count, never below zero.
    ChordTapper_ChordRef again = PickChord(3, config, false, false);
    EXPECT_EQ(again->name, tov::utf8string("B"));
    EXPECT_EQ(again->useCount, 0);
    config.ResetChordCounts();
    EXPECT_EQ(FindChord(config, "A")->useCount, 0);
    EXPECT_EQ(FindChord(config, "None"), nullptr);
}

// The first seed whose first draw is the generator's largest value.
uint32_t SeedOfLargestDraw() {
    // The loop has no upper limit and ends only when a seed is found, so it relies on the
    // generator having one. It leaves the generator advanced, and a caller must seed again before
    // counting on its draws.
    for (uint32_t seed = 0;; ++seed) {
        tov::SRand(seed);
        if (tov::CRand() == tov::kRandMax) return seed;
    }
}

TEST(ChordPicker, ADrawAboveEveryShareChoosesAmongTheNames) {
    // Shares that end short of 1 by rounding: a draw of 1.0 passes them all.
    ChordTapper_Config config = Chords({"A", "B", "C"}, 0, {"A", "B", "C"},
                                       {{"A", 0.5f}, {"B", 0.99998f}});
    const uint32_t seed = SeedOfLargestDraw();
    // Replays the two draws PickChord will make: the first is compared with the shares and the
    // second chooses among the names. Seeding again then puts the picker at the start of the same
    // sequence. An extra draw inside the picker, or a different order, would break the expected
    // index.
    tov::SRand(seed);
    tov::CRand();
    const int32_t uniform = tov::CRand();
    tov::SRand(seed);
    const ChordTapper_ChordRef chord = PickChord(1, config, true, false);
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->name, config.levels[0].chordNames[size_t(uniform) % 3]);
}

TEST(ChordPicker, LevelsPastTheLastUseItAndAlternativesCountFromLevelNine) {
    ChordTapper_Config config = Chords({"A", "B", "C"}, 1, {"A", "B", "C"});
    for (ChordTapper_Level& level : config.levels) level.chordNames = {"B"};
    config.levels[24].chordNames = {"C"};
    for (int32_t level : {25, 26, 99}) {
        SCOPED_TRACE(level);
        // Starting from A each time makes C a real change of chord, not the fallback to the
        // current one.
        config.currentChordName = "A";
        EXPECT_EQ(PickChord(level, config, true, false)->name, tov::utf8string("C"));
    }
    // Only "A" has alternatives.
    for (ChordTapper_Level& level : config.levels) level.chordNames = {"A", "B", "C"};
    std::set<tov::utf8string> atEight;
    tov::SRand(3);
    for (int i = 0; i < 40; ++i) {
        // With no current chord nothing is ruled out, so all three names can come up. Seeing all
        // of them shows that the request for alternatives has no effect at level 8.
        config.currentChordName = "NOTACHORD";
        atEight.insert(PickChord(8, config, true, true)->name);
    }
    EXPECT_EQ(atEight.size(), 3u);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        // The current chord must not be A here: A is the only chord with alternatives, and as the
        // current one it would be ruled out of the choice.
        config.currentChordName = "C";
        EXPECT_EQ(PickChord(9, config, true, true)->name, tov::utf8string("A"));
    }
}

TEST(ChordPicker, ALevelWithoutAnotherChordStillAnswers) {
    // When no other name is left, the picker falls back to the current chord. Nope is different:
    // it is a name to choose, so it is picked and then not found, which gives null. With neither
    // names nor an earlier pick there is nothing to fall back on.
    const struct {
        const char* what;
        std::vector<tov::utf8string> names;
        bool alternativesOnly;
        const char* current;
        const char* picked;  // null: no chord
    } kCases[] = {
        {"only the current chord", {"A"}, false, "A", "A"},
        {"no names at all", {}, false, "A", "A"},
        {"no other chord with alternatives", {"A", "B"}, true, "A", "A"},
        {"an unknown name only", {"A", "Nope"}, false, "A", nullptr},
        {"nothing picked before", {}, false, "NOTACHORD", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ChordTapper_Config config = Chords({"A", "B"}, 1, c.names);
        config.currentChordName = c.current;
        // Level 12 is past the ninth, so the alternatives flag of the third case takes effect.
        const ChordTapper_ChordRef chord = PickChord(12, config, true, c.alternativesOnly);
        if (c.picked == nullptr) {
            EXPECT_EQ(chord, nullptr);
        } else {
            ASSERT_NE(chord, nullptr);
            EXPECT_EQ(chord->name, tov::utf8string(c.picked));
        }
    }
    ChordTapper_Config none("none");
    EXPECT_EQ(PickChord(1, none, true, false), nullptr);
}

TEST(ChordPicker, TheQueueAsksTheChordJustPicked) {
    tov::SRand(21);
    ChordTapper_Config config = Chords({"A", "B", "C"}, 0, {"A", "B", "C"});
    ChordTapperChordQueue queue;
    const ChordTapper_ChordRef first = queue.Request(1, config, true, false, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, config.currentChordName);
    EXPECT_TRUE(queue.Advanced());
    const ChordTapper_ChordRef next = queue.Request(1, config, true, false, false);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->name, first->name);
    // The first chord gains its use when the queue moves on from it, not when it is handed out.
    EXPECT_EQ(FindChord(config, first->name)->useCount, 1);
    // A failed wave asks the same chord again and takes its count back.
    const ChordTapper_ChordRef again = queue.Request(1, config, false, false, false);
    // This compares the references themselves: the repeat hands back the same chord object, not an
    // equal copy.
    EXPECT_EQ(again, next);
    EXPECT_FALSE(queue.Advanced());
    queue.Release();
    EXPECT_EQ(queue.Current(), nullptr);
    // A level naming no configured chord leaves none to ask.
    for (ChordTapper_Level& level : config.levels) level.chordNames = {"Nope"};
    // A failed pick leaves the queue empty and does not bring back the chord held before the
    // release.
    EXPECT_EQ(queue.Request(1, config, true, false, true), nullptr);
    EXPECT_EQ(queue.Current(), nullptr);
}

TEST(ChordShape, SpanWindowAndHandPosition) {
    ChordTapper_Chord c;
    c.notes = {{0, -1}, {1, 3}, {2, 2}, {3, 0}, {4, 1}, {5, 0}};
    // Open and unplayed strings, 0 and -1, are left out of the span, so the frets 3, 2 and 1 give
    // 1 to 3.
    EXPECT_EQ(ChordFretSpan(c), (std::pair<int32_t, int32_t>{1, 3}));
    for (int32_t fret = 0; fret <= 6; ++fret) {
        SCOPED_TRACE(fret);
        // The hand covers four frets from the lowest fretted one, here 1 to 4, so fret 4 counts
        // although the chord does not use it.
        EXPECT_EQ(ChordInHandWindow(c, fret), fret >= 1 && fret <= 4);
    }
    // The hand stands in the middle of that window, (1 + 4) / 2 = 2.5, not in the middle of the
    // span, which would be 2.
    EXPECT_FLOAT_EQ(ChordHandPosition(c), 2.5f);
    EXPECT_FALSE(ChordHasAlternatives(c));
    ChordTapper_Chord open;
    open.notes = {{0, -1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, -1}};
    open.alternatives = {{2, 2}};
    // With nothing fretted the low end stays at 20 and the high end at 1, so low above high means
    // an empty span. The alternative at fret 2 is not counted.
    EXPECT_EQ(ChordFretSpan(open), (std::pair<int32_t, int32_t>{20, 1}));
    EXPECT_FLOAT_EQ(ChordLowestFret(open), 20.0f);
    EXPECT_TRUE(ChordHasAlternatives(open));
}

}  // namespace
