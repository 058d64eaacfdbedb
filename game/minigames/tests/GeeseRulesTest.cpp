// The geese game's configuration file and the rules of its play that do not
// touch the scene.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/geese/GeeseConfig.h"
#include "game/minigames/geese/GeeseRules.h"
#include "tov/Math/Random.h"

namespace {

// Small XML strings go through the files map of a RecordingMinigameServices into ReadGeeseConfig,
// and the tests then check the TQGeeseConfig it fills. The rule tests call the functions in geese
// directly, mostly with literal arguments or with entries built by the Entries helper. Two things
// carry state from one call to the next: the config, whose old values can outlive a read, and the
// current index that NextFret updates in the caller's variable. Tests therefore set both by hand
// before a call that depends on them.
constexpr const char* kGeeseFile =
    "<root GameTimeInit=\"60\" GameTimeLimit=\"90.5\" GooseEscapeTime=\"2\" "
    "GooseEscapeSpeed=\"40\">"
    "<MinimumChainDisplayed>3</MinimumChainDisplayed>"
    "<level musicLevel=\"1\" extendLevel=\"1,2\" availableFrets=\"5,,7\"/>"
    "<level musicLevel=\"2\" extendLevel=\"0,3,x\" availableFrets=\"0,3,4,21\"/>"
    "<SongDynamic><DynamicTime>5</DynamicTime><DynamicTime>10</DynamicTime>"
    "<DynamicTime>15</DynamicTime><DynamicTime>99</DynamicTime>"
    "<HighCombo>4</HighCombo><HighCombo>8</HighCombo></SongDynamic>"
    "</root>";

TEST(GeeseConfig, TheFileGivesTimesLevelsAndThresholds) {
    RecordingMinigameServices services;
    services.files["g.xml"] = kGeeseFile;
    TQGeeseConfig config;
    // The file holds two HighCombo values, so the 12 placed in the third slot shows whether the
    // read leaves that slot alone.
    config.highCombos = {0.0f, 0.0f, 12.0f};
    ASSERT_TRUE(ReadGeeseConfig(services, "g.xml", config));
    EXPECT_FLOAT_EQ(config.gameTimeInit, 60.0f);
    EXPECT_FLOAT_EQ(config.gameTimeLimit, 90.5f);
    EXPECT_FLOAT_EQ(config.gooseEscapeTime, 2.0f);
    EXPECT_FLOAT_EQ(config.gooseEscapeSpeed, 40.0f);
    EXPECT_EQ(config.minimumChainDisplayed, 3);
    // ASSERT rather than EXPECT, because the lines below index levels[0] and levels[1] and would
    // read out of range if fewer had been loaded.
    ASSERT_EQ(config.levels.size(), 2u);
    // The empty piece in "5,,7" leaves no entry behind.
    EXPECT_EQ(config.levels[0].availableFrets, (std::vector<int32_t>{5, 7}));
    EXPECT_EQ(config.levels[0].extendLevels, (std::vector<int32_t>{1, 2}));
    // Level 0 and a piece that is no number read as 0 and are dropped, as
    // are frets outside 1..20.
    EXPECT_EQ(config.levels[1].extendLevels, (std::vector<int32_t>{3}));
    EXPECT_EQ(config.levels[1].availableFrets, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(config.levels[1].musicLevel, 2);
    // Only the first three DynamicTime; a HighCombo the file lacks stays.
    EXPECT_EQ(config.dynamicTimes, (std::array<float, 3>{5.0f, 10.0f, 15.0f}));
    EXPECT_EQ(config.highCombos, (std::array<float, 3>{4.0f, 8.0f, 12.0f}));
    EXPECT_EQ(GeeseConfigPath(), tov::utf8string("Data\\TQAssets\\TQ_ZazoDoror\\Geese\\Geese_Config.xml"));
}

TEST(GeeseConfig, BadTimesKeepTheirValuesAndBadFilesChangeNothing) {
    RecordingMinigameServices services;
    services.files["bad.xml"] =
        "<root GameTimeInit=\"nan\" GameTimeLimit=\"-3\" GooseEscapeTime=\"inf\" "
        "GooseEscapeSpeed=\"1e300\"><MinimumChainDisplayed>99999999999</MinimumChainDisplayed>"
        "</root>";
    services.files["noroot.xml"] = "<other/>";
    services.files["broken.xml"] = "<root";
    TQGeeseConfig config;
    // Four different starting values, so a field that was overwritten, or mixed up with its
    // neighbour, shows in the checks below.
    config.gameTimeInit = 7.0f;
    config.gameTimeLimit = 8.0f;
    config.gooseEscapeTime = 9.0f;
    config.gooseEscapeSpeed = 10.0f;
    // Two stale levels are put in so that the read has something to clear; a good read replaces
    // the list even when the file has no level elements.
    config.levels.resize(2);
    ASSERT_TRUE(ReadGeeseConfig(services, "bad.xml", config));
    EXPECT_FLOAT_EQ(config.gameTimeInit, 7.0f);
    EXPECT_FLOAT_EQ(config.gameTimeLimit, 8.0f);
    EXPECT_FLOAT_EQ(config.gooseEscapeTime, 9.0f);
    // 1e300 is finite as a double but far beyond the float range, so it is refused just as nan,
    // inf and -3 are.
    EXPECT_FLOAT_EQ(config.gooseEscapeSpeed, 10.0f);
    // Unlike the times, a count that is too large is not refused: 99999999999 is held at the
    // largest int32_t.
    EXPECT_EQ(config.minimumChainDisplayed, 2147483647);
    EXPECT_TRUE(config.levels.empty());  // no level elements: none
    config.levels.resize(1);
    // Three ways to fail: a root of another name, XML that does not parse, and a path never added
    // to services.files. Each must return false and leave the one level and the 7 set earlier in
    // place.
    for (const char* path : {"noroot.xml", "broken.xml", "missing.xml"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(ReadGeeseConfig(services, path, config));
        EXPECT_EQ(config.levels.size(), 1u);
        EXPECT_FLOAT_EQ(config.gameTimeInit, 7.0f);
    }
}

TEST(GeeseConfig, EntriesAndPiecesPastSixtyFourAreDropped) {
    std::string file = "<root GameTimeInit=\"1\" GameTimeLimit=\"1\" GooseEscapeTime=\"1\" "
                       "GooseEscapeSpeed=\"1\">";
    std::string frets;
    // The values cycle through 1..20, so the range check drops none of the 70 and only the cap can
    // bring them down to 64. Repeated frets count as separate pieces.
    for (int i = 0; i < 70; ++i) frets += (i ? "," : "") + std::to_string(1 + i % 20);
    for (int i = 0; i < 70; ++i) file += "<level extendLevel=\"1\" availableFrets=\"" + frets + "\"/>";
    file += "</root>";
    RecordingMinigameServices services;
    services.files["many.xml"] = file;
    TQGeeseConfig config;
    ASSERT_TRUE(ReadGeeseConfig(services, "many.xml", config));
    EXPECT_EQ(config.levels.size(), 64u);
    EXPECT_EQ(config.levels[0].availableFrets.size(), 64u);
}

// Builds level entries from pairs of extend levels and available frets, in that order. Other
// fields keep their defaults, so musicLevel is not set here.
std::vector<TQGeeseLevelEntry> Entries(std::vector<std::pair<std::vector<int32_t>, std::vector<int32_t>>> list) {
    std::vector<TQGeeseLevelEntry> entries;
    for (auto& [levels, frets] : list) {
        TQGeeseLevelEntry entry;
        entry.extendLevels = levels;
        entry.availableFrets = frets;
        entries.push_back(entry);
    }
    return entries;
}

TEST(GeeseRules, NextFretAlternatesBetweenTwoAndNeverRepeats) {
    // A fixed seed makes the draws the same on each run.
    tov::SRand(1);
    const auto entries = Entries({{{1}, {3, 4}}});
    int32_t current = 0;
    // With 3 as the previous fret, 4 is the only candidate left, so the result is certain despite
    // the random draw.
    EXPECT_EQ(geese::NextFret(entries, 1, current, 3), 4);
    EXPECT_EQ(geese::NextFret(entries, 1, current, 4), 3);
    int32_t previous = 3;
    for (int i = 0; i < 50; ++i) {
        const int32_t next = geese::NextFret(entries, 1, current, previous);
        EXPECT_NE(next, previous);
        previous = next;
    }
}

TEST(GeeseRules, NextFretEdgeCases) {
    tov::SRand(1);
    int32_t current = 0;
    // No entries, entries that never apply, an entry without frets.
    EXPECT_EQ(geese::NextFret({}, 1, current, 7), 1);
    EXPECT_EQ(geese::NextFret(Entries({{{2}, {5, 6}}}), 1, current, 7), 1);
    // The index is set back before each separate case, since a call may move it along the entries.
    current = 0;
    EXPECT_EQ(geese::NextFret(Entries({{{1}, {}}}), 1, current, 7), 1);
    // Every candidate is the previous fret: that fret, at once.
    current = 0;
    // Drawing again until the fret differs would never end with this input, so the rule has to
    // settle for a repeat.
    EXPECT_EQ(geese::NextFret(Entries({{{1}, {3, 3}}}), 1, current, 3), 3);
    current = 0;
    EXPECT_EQ(geese::NextFret(Entries({{{1}, {9}}}), 1, current, 9), 9);
    // Frets more than five away are left out at both ends.
    std::vector<int32_t> all;
    for (int32_t f = 1; f <= 20; ++f) all.push_back(f);
    const auto wide = Entries({{{1}, all}});
    std::set<int32_t> seen;
    for (int i = 0; i < 400; ++i) {
        current = 0;
        seen.insert(geese::NextFret(wide, 1, current, 10));
    }
    // From 10, the reach is 5..15 without 10 itself, ten frets in all. Drawing 400 times gives
    // both ends ample chance to turn up.
    EXPECT_EQ(*seen.begin(), 5);
    EXPECT_EQ(*seen.rbegin(), 15);
    EXPECT_EQ(seen.count(10), 0u);
    // The walk starts at the current entry; the last entry goes on applying
    // to later levels once it is the current one.
    const auto ladder = Entries({{{1}, {2}}, {{2}, {8}}});
    current = 0;
    EXPECT_EQ(geese::NextFret(ladder, 2, current, 5), 8);
    // The call moved the index from 0 to 1, and the next call relies on that: level 5 is listed by
    // neither entry, yet entry 1 still applies and gives 8. Starting again from 0, the same level
    // finds no entry and falls back to fret 1.
    EXPECT_EQ(current, 1);
    EXPECT_EQ(geese::NextFret(ladder, 5, current, 5), 8);
    current = 0;
    EXPECT_EQ(geese::NextFret(ladder, 5, current, 5), 1);
}

TEST(GeeseRules, HitPointsFallWithTheFlightAndGrowWithTheLevel) {
    // At base 100, a distance of 75 costs 20 points and one of 20 costs 5. The last two rows test
    // the limits: 100 times 1e12 is held at 999999999, which still fits an int32_t, and a very
    // long flight stops at 0 instead of going negative.
    const struct {
        float distance;
        int32_t base;
        double multiplier;
        int32_t points;
    } cases[] = {{0.0f, 100, 1.0, 100},      {75.0f, 100, 1.0, 80},
                 {0.0f, 100, 1.5, 150},      {0.0f, 100, 2.25, 225},
                 {20.0f, 100, 1.0, 95},      {0.0f, 100, 1e12, 999999999},
                 {1000.0f, 100, 1.0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(geese::HitPoints(c.distance, c.base, c.multiplier), c.points);
    }
}

TEST(GeeseRules, ExplosionsMessagesAndDynamics) {
    // Size does not rise steadily with kills: none gives 2, one to three give 0, four and five
    // give 1, and six and nine are back at 0.
    EXPECT_EQ(geese::ExplosionSize(0), 2);
    for (int32_t kills : {1, 2, 3, 6, 9}) EXPECT_EQ(geese::ExplosionSize(kills), 0) << kills;
    for (int32_t kills : {4, 5}) EXPECT_EQ(geese::ExplosionSize(kills), 1) << kills;
    EXPECT_STREQ(geese::ExplosionSound(2), "Play_Ingamexplo_big");
    EXPECT_STREQ(geese::MissCondition(2, 5), "MissCondition1");
    EXPECT_STREQ(geese::MissCondition(4, 5), "MissCondition3");
    EXPECT_STREQ(geese::MissCondition(4, 6), "MissCondition2");
    EXPECT_STREQ(geese::HitCondition(9), "HitCondition1");
    // Exactly 10 and exactly 20 give no message, so callers must be ready for a null pointer.
    EXPECT_EQ(geese::HitCondition(10), nullptr);
    EXPECT_STREQ(geese::HitCondition(12), "HitCondition2");
    EXPECT_EQ(geese::HitCondition(20), nullptr);
    EXPECT_STREQ(geese::HitCondition(25), "HitCondition3");
    EXPECT_STREQ(geese::TimeExtendCondition(21.0f), "TimeExtendCondition1");
    // The bounds are strict: 20 already belongs to the second message, and 3 gets none.
    EXPECT_STREQ(geese::TimeExtendCondition(20.0f), "TimeExtendCondition2");
    EXPECT_STREQ(geese::TimeExtendCondition(3.5f), "TimeExtendCondition3");
    EXPECT_EQ(geese::TimeExtendCondition(3.0f), nullptr);
    TQGeeseConfig config;
    config.dynamicTimes = {5.0f, 10.0f, 15.0f};
    config.highCombos = {4.0f, 8.0f, 12.0f};
    // Until the clock passes the last dynamic time, the combo has no effect: 50 still gives 1.5 at
    // clock 1. At clock 20 the combo decides, and reaching a threshold exactly is enough, so 4
    // gives 5.5 and 12 gives 7.
    const struct {
        float clock;
        int32_t combo;
        float value;
    } dynamics[] = {{1, 50, 1.5f}, {7, 50, 2.5f}, {12, 50, 3.5f}, {20, 0, 4.5f},
                    {20, 4, 5.5f}, {20, 8, 6.5f}, {20, 12, 7.0f}};
    for (const auto& d : dynamics) {
        // Gives each row its own label, for example 2004 for clock 20 with combo 4.
        SCOPED_TRACE(d.clock * 100 + d.combo);
        EXPECT_FLOAT_EQ(geese::MusicDynamics(d.clock, d.combo, config), d.value);
    }
}

TEST(GeeseRules, WavesFretsAndWrongShots) {
    EXPECT_EQ(geese::WaveCentreFret(0), 3);
    int32_t least = 99, most = -1;
    // 37 and 53 share no factor, so 1961 steps run through every pairing of the two phases, and
    // the extremes found hold for larger n too.
    for (int32_t n = 0; n < 37 * 53; ++n) {
        least = std::min(least, geese::WaveCentreFret(n));
        most = std::max(most, geese::WaveCentreFret(n));
    }
    EXPECT_EQ(least, 3);
    // A term reaches 8 only at an exact half period, which the odd periods
    // never give: 7 + 7 + 3.
    EXPECT_EQ(most, 17);
    EXPECT_EQ(geese::FretOfNote(52, false), 12);
    EXPECT_EQ(geese::FretOfNote(40, true), 12);
    // The result is not clamped to the neck: note 38 lies two below the 40 that maps to 0, so
    // callers must check the range.
    EXPECT_EQ(geese::FretOfNote(38, false), -2);
    // The flag picks the side, up for true and down for false, but at frets 1 and 20 the shot
    // turns inward to stay within 1..20.
    EXPECT_EQ(geese::WrongShotFret(1, false), 2);
    EXPECT_EQ(geese::WrongShotFret(20, true), 19);
    EXPECT_EQ(geese::WrongShotFret(7, true), 8);
    EXPECT_EQ(geese::WrongShotFret(7, false), 6);
}

}  // namespace
