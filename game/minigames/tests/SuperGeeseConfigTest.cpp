// The super-geese configuration reader and the note walk.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/supergeese/SuperGeeseConfig.h"
#include "game/minigames/supergeese/SuperGeeseNotes.h"
#include "tov/Math/Random.h"

namespace sgconfig_test {

// Checks the configuration reader on XML built in memory, then the note walk on configurations
// built in code. For the reader, small helpers put the text together and Load stores it under this
// one path in a recorded services object, so no real file is touched. For the walk, Grid lays out
// a fret table and Script fixes the random draws, which makes each chosen note predictable.
// PickWaveNote keeps its state in a cache passed from call to call, so the order of the calls
// matters in those tests.
const char* kPath = "sg.xml";

// Puts known tunables around the body, so a test only writes the part it is about. The text must
// be well-formed XML, as nothing here escapes it.
std::string Song(const std::string& body) {
    return "<song><artist>Kit</artist><GooseKillDist>40</GooseKillDist>"
           "<GameTimeInit>30</GameTimeInit><RocketSpeed>300</RocketSpeed>" +
           body + "</song>";
}

std::string Level(const std::string& attributes, const std::string& waves) {
    return "<level " + attributes + ">" + waves + "</level>";
}

// The note interval and speeds are written on the wave, but the tests read them back from the
// level that holds it.
const std::string kOneWave = "<wave noteInterval=\"0.5\" noteSpeed=\"10\" noteEnterSpeed=\"20\" "
                             "noteCount=\"2\" Pattern=\"ab\"/>";

// The services are new for each call while the configuration object is the caller's, so loading
// twice into one object shows what a second reading resets.
bool Load(TQSuperGeeseConfigFile& file, const std::string& text) {
    RecordingMinigameServices services;
    services.files[kPath] = text;
    return file.LoadFile(services, kPath);
}

TEST(SuperGeeseConfig, ReadsTunablesRangesLevelsAndDynamics) {
    TQSuperGeeseConfigFile file;
    // Upper and lower case E name different strings, so the reader has to compare the names by
    // case. The lists mix commas, spaces and both together as separators.
    const std::string ranges =
        "<NoteRanges>"
        "<NoteRange MaxLevel=\"3\"><E-String AvailableFrets=\"3, 5,7\"/><A-String AvailableFrets=\"\"/>"
        "<D-String AvailableFrets=\"\"/><G-String AvailableFrets=\"2\"/><B-String AvailableFrets=\"\"/>"
        "<e-String AvailableFrets=\"\"/></NoteRange>"
        "<NoteRange MaxLevel=\"6\"><E-String AvailableFrets=\"1\"/></NoteRange>"
        "<NoteRange MaxLevel=\"-1\"><e-String AvailableFrets=\"9 10\"/></NoteRange></NoteRanges>";
    std::string levels = "<levels>";
    for (int i = 0; i < 8; ++i)
        levels += Level("R-Probability=\"2\" N-Probability=\"1\" J-Probability=\"1\" waveInterval=\"3\" "
                        "waveMaxLimit=\"2\"",
                        kOneWave + "<wave noteCount=\"4\" Pattern=\"cdef\"/>");
    levels += "</levels>";
    const std::string dynamics =
        "<SongDynamic><DynamicLife>1</DynamicLife><DynamicLife>2</DynamicLife><DynamicLife>3</DynamicLife>"
        "<DynamicLife>4</DynamicLife><HighCombo>5</HighCombo><HighCombo>10</HighCombo></SongDynamic>"
        "<BTD levelPeriod=\"2\" timeInterval=\"3\" comboInterval=\"4\"><BTDLevel spawnPercent=\"50\"/></BTD>";
    ASSERT_TRUE(Load(file, Song(ranges + levels + dynamics)));
    const TQSuperGeeseConfig& c = file.Config();
    EXPECT_EQ(c.artist, "Kit");
    EXPECT_FLOAT_EQ(c.GooseKillDist, 40.0f);
    EXPECT_FLOAT_EQ(c.RocketSpeed, 300.0f);
    ASSERT_EQ(c.noteRangeCount, 3);
    EXPECT_EQ(c.noteRanges[0].frets[0][0], 3);
    EXPECT_EQ(c.noteRanges[0].frets[0][1], 5);
    EXPECT_EQ(c.noteRanges[0].frets[0][2], 7);
    // The A and D strings are empty but still count, since the G string after them has a fret.
    // Cutting the count to the strings in use would lose the G string's row.
    EXPECT_EQ(c.noteRanges[0].stringCount, 4);  // the last string with frets
    EXPECT_EQ(c.noteRanges[0].fretListLength, 3);
    ASSERT_EQ(c.levels.size(), 8u);
    // A level takes the first range whose MaxLevel is above its index: 0 to 2 are below 3, 3 to 5
    // are below 6, and the -1 of the last range sets no limit, so 6 and 7 land there.
    const int32_t expected[8] = {0, 0, 0, 1, 1, 1, 2, 2};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(c.levels[i].noteRangeIndex, expected[i]) << i;
    // The three weights are divided by their sum: 2, 1 and 1 over 4 give 0.5, 0.25 and 0.25.
    EXPECT_FLOAT_EQ(c.levels[0].R, 0.5f);
    EXPECT_FLOAT_EQ(c.levels[0].N, 0.25f);
    EXPECT_FLOAT_EQ(c.levels[0].J, 0.25f);
    // Only the first wave gives an interval and speeds. The second leaves them out and does not
    // put the level back to its defaults.
    EXPECT_FLOAT_EQ(c.levels[0].noteInterval, 0.5f);
    EXPECT_FLOAT_EQ(c.levels[0].noteSpeed, 10.0f);
    EXPECT_FLOAT_EQ(c.levels[0].noteEnterSpeed, 20.0f);
    EXPECT_FLOAT_EQ(c.levels[0].waveInterval, 3.0f);
    ASSERT_EQ(c.levels[0].waves.size(), 2u);
    EXPECT_EQ(c.levels[0].waves[1].noteCount, 4);
    EXPECT_EQ(c.levels[0].waves[1].pattern, "cdef");
    // A fourth "DynamicLife" is ignored; a missing third "HighCombo" keeps its value.
    EXPECT_EQ(c.DynamicLife, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(c.HighCombo, (std::array<float, 3>{5.0f, 10.0f, 0.0f}));
    EXPECT_EQ(file.GetSpawnTable().comboInterval, 4);
    ASSERT_EQ(file.GetSpawnTable().rows.size(), 1u);
    EXPECT_EQ(file.GetSpawnTable().rows[0].spawnPercent, 50);
}

TEST(SuperGeeseConfig, RefusesOrMendsBadValues) {
    TQSuperGeeseConfigFile file;
    std::string frets;
    // Writes 0 to 24, so both ends of the allowed frets are crossed: 0 and 21 to 24 must be
    // dropped and the other twenty moved up to the front of the list.
    for (int f = 0; f <= 24; ++f) frets += std::to_string(f) + " ";
    const std::string ranges =
        "<NoteRanges><NoteRange MaxLevel=\"-1\"><E-String AvailableFrets=\"" + frets + "\"/></NoteRange>"
        "<NoteRange MaxLevel=\"-1\"><E-String AvailableFrets=\"0 21 99\"/></NoteRange></NoteRanges>";
    const std::string levels =
        "<levels>" +
        Level("R-Probability=\"-4\" N-Probability=\"0\" J-Probability=\"0\" waveInterval=\"-2\"",
              "<wave noteInterval=\"nan\" noteSpeed=\"-5\" noteCount=\"0\" Pattern=\"abcdefghij\"/>") +
        Level("R-Probability=\"0\" N-Probability=\"3\" J-Probability=\"-1\"", "") + "</levels>";
    // Written by hand and not with Song, because the tunables themselves are the bad values here.
    // The 12 among them shows that a refused value does not stop the reading of the next one.
    const std::string song = "<song><GooseKillDist>-3</GooseKillDist><RocketSpeed>inf</RocketSpeed>"
                             "<GameTimeInit>nan</GameTimeInit><GooseEscapeSpeed>12</GooseEscapeSpeed>" +
                             ranges + levels + "</song>";
    ASSERT_TRUE(Load(file, song));
    const TQSuperGeeseConfig& c = file.Config();
    // Compared with a fresh object and not with literals, so the test still holds when a default
    // changes.
    const TQSuperGeeseConfig defaults;
    EXPECT_FLOAT_EQ(c.GooseKillDist, defaults.GooseKillDist);
    EXPECT_FLOAT_EQ(c.RocketSpeed, defaults.RocketSpeed);
    EXPECT_FLOAT_EQ(c.GameTimeInit, defaults.GameTimeInit);
    EXPECT_FLOAT_EQ(c.GooseEscapeSpeed, 12.0f);
    // Frets 1..20 kept, at most 22 of them; the range of no usable fret is gone.
    ASSERT_EQ(c.noteRangeCount, 1);
    EXPECT_EQ(c.noteRanges[0].fretListLength, 20);
    EXPECT_EQ(c.noteRanges[0].frets[0][0], 1);
    EXPECT_EQ(c.noteRanges[0].frets[0][19], 20);
    ASSERT_EQ(c.levels.size(), 2u);
    const TQSuperGeeseLevel& first = c.levels[0];
    EXPECT_FLOAT_EQ(first.R, 1.0f / 3.0f);  // -4, 0, 0: no weight, so 1, 1, 1
    EXPECT_FLOAT_EQ(first.waveInterval, TQSuperGeeseLevel{}.waveInterval);
    EXPECT_FLOAT_EQ(first.noteInterval, TQSuperGeeseLevel{}.noteInterval);
    EXPECT_FLOAT_EQ(first.noteSpeed, TQSuperGeeseLevel{}.noteSpeed);
    ASSERT_EQ(first.waves.size(), 1u);
    // A count of 0 is raised to 1, so the wave still has something to spawn, and the ten letters
    // of its pattern are cut to six.
    EXPECT_EQ(first.waves[0].noteCount, 1);
    EXPECT_EQ(first.waves[0].pattern, "abcdef");
    const TQSuperGeeseLevel& second = c.levels[1];
    // A negative weight counts as 0 before the sum is taken: 0, 3 and 0 give 0, 1 and 0. Summing
    // with the -1 would have made N 1.5.
    EXPECT_FLOAT_EQ(second.R, 0.0f);
    EXPECT_FLOAT_EQ(second.N, 1.0f);
    EXPECT_FLOAT_EQ(second.J, 0.0f);
    EXPECT_EQ(second.waves.size(), 1u);  // none given: one of one goose
}

TEST(SuperGeeseConfig, IgnoresListsPastTheirLimits) {
    TQSuperGeeseConfigFile file;
    std::string ranges = "<NoteRanges>";
    std::string many;
    // The same fret 25 times: repeats are kept, so it is the length limit of 22 that shortens the
    // list and not a removal of duplicates.
    for (int i = 0; i < 25; ++i) many += "3,";
    ranges += "<NoteRange MaxLevel=\"-1\"><E-String AvailableFrets=\"" + many + "\"/></NoteRange>";
    // With the range above this makes 33, of which 30 are kept. The waves, levels and spawn rows
    // below run past their limits in the same way: 61 to 50, 104 to 100 and 107 to 100.
    for (int i = 0; i < 32; ++i) ranges += "<NoteRange MaxLevel=\"-1\"><E-String AvailableFrets=\"1\"/></NoteRange>";
    ranges += "</NoteRanges>";
    std::string waves = kOneWave;
    for (int i = 0; i < 60; ++i) waves += "<wave noteCount=\"1\"/>";
    std::string levels = "<levels>";
    for (int i = 0; i < 104; ++i) levels += Level("R-Probability=\"1\"", waves);
    levels += "</levels><BTD>";
    for (int i = 0; i < 107; ++i) levels += "<BTDLevel/>";
    levels += "</BTD>";
    // Going past a limit is not a failure. The load succeeds and the extra entries are left out.
    ASSERT_TRUE(Load(file, Song(ranges + levels)));
    EXPECT_EQ(file.Config().noteRangeCount, 30);
    EXPECT_EQ(file.Config().noteRanges[0].fretListLength, 22);
    EXPECT_EQ(file.Config().levels.size(), 100u);
    EXPECT_EQ(file.Config().levels[0].waves.size(), 50u);
    EXPECT_EQ(file.GetSpawnTable().rows.size(), 100u);
}

TEST(SuperGeeseConfig, AFileWithoutLevelsFailsAndKeepsOneBuiltInLevel) {
    TQSuperGeeseConfigFile file;
    ASSERT_TRUE(Load(file, Song("<levels>" + Level("", kOneWave) + Level("", kOneWave) + "</levels>")));
    ASSERT_EQ(file.Config().levels.size(), 2u);
    // A second reading starts from empty lists.
    EXPECT_FALSE(Load(file, Song("")));
    ASSERT_EQ(file.Config().levels.size(), 1u);
    EXPECT_EQ(file.Config().levels[0].waves.size(), 1u);
    EXPECT_EQ(file.Config().noteRangeCount, 0);
    // No file, no song: false, nothing changed.
    TQSuperGeeseConfigFile other;
    // A wrong root element stops the reading earlier than missing levels do, so here no built-in
    // level is added and the list stays empty.
    EXPECT_FALSE(Load(other, "<other/>"));
    EXPECT_EQ(other.Config().artist, "none");
    EXPECT_TRUE(other.Config().levels.empty());
}

TEST(SuperGeeseConfig, ALevelPastEveryRangeUsesTheLast) {
    TQSuperGeeseConfigFile file;
    const std::string ranges =
        "<NoteRanges><NoteRange MaxLevel=\"1\"><E-String AvailableFrets=\"1\"/></NoteRange>"
        "<NoteRange MaxLevel=\"2\"><E-String AvailableFrets=\"2\"/></NoteRange></NoteRanges>";
    ASSERT_TRUE(Load(file, Song(ranges + "<levels>" + Level("", kOneWave) + Level("", kOneWave) +
                                Level("", kOneWave) + "</levels>")));
    const TQSuperGeeseConfig& c = file.Config();
    // This index is one past the last range, so it must not be used directly on noteRanges.
    // RangeOf brings it back to the last one, index 1.
    EXPECT_EQ(c.levels[2].noteRangeIndex, 2);  // the range count
    EXPECT_EQ(c.RangeOf(c.levels[2]), &c.noteRanges[1]);
    // LevelAt holds the index to the list in the same way: 7 gives the third and last level.
    // Comparing addresses shows that both return the stored records and not copies.
    EXPECT_EQ(&c.LevelAt(7), &c.levels[2]);
}

TEST(SuperGeeseConfig, PathsByInstrument) {
    EXPECT_STREQ(TQSuperGeeseConfigFile::GetPath(1).c_str(),
                 "Data\\TQAssets\\TQ_ZazoDoror\\SuperGeese\\SuperGeeseEXP_Config.xml");
    EXPECT_STREQ(TQSuperGeeseConfigFile::GetPath(2).c_str(),
                 "Data\\TQAssets\\TQ_ZazoDoror\\SuperGeese\\SuperGeeseEXP_BassConfig.xml");
}

// ---- The note walk.

// A draw from a script, then `rest` for ever.
supergeese::Draw Script(std::vector<int32_t> values, int32_t rest) {
    auto queue = std::make_shared<std::vector<int32_t>>(std::move(values));
    auto at = std::make_shared<size_t>(0);
    return [queue, at, rest] { return *at < queue->size() ? (*queue)[(*at)++] : rest; };
}

// Each inner list is one string and each entry one column, with 0 for a cell that has no fret. The
// three weights are used as given and not normalised, so callers pass shares that already add up
// to 1. Every level gets the same weights and number of waves.
TQSuperGeeseConfig Grid(float r, float n, float j, const std::vector<std::vector<int32_t>>& rows,
                        int32_t waves = 2, int32_t levels = 1) {
    TQSuperGeeseConfig config;
    TQSuperGeeseNoteRange& range = config.noteRanges[0];
    for (size_t s = 0; s < rows.size(); ++s) {
        // Written without a size check, so the rows must fit the table the range already has.
        for (size_t c = 0; c < rows[s].size(); ++c) range.frets[s][c] = rows[s][c];
        // The longest row sets the number of columns. Shorter rows keep whatever the range holds
        // by default in the columns past their end.
        range.fretListLength = std::max(range.fretListLength, int32_t(rows[s].size()));
    }
    range.stringCount = int32_t(rows.size());
    config.noteRangeCount = 1;
    for (int32_t l = 0; l < levels; ++l) {
        TQSuperGeeseLevel level;
        level.R = r;
        level.N = n;
        level.J = j;
        level.waves.resize(size_t(waves));
        level.difficulty = l;
        config.levels.push_back(level);
    }
    return config;
}

// With the whole weight on repeating, the first placement decides every later note: column 2 of
// row 1 holds fret 6. The prepared next wave repeats it too, so the lowest and highest fret are
// both 6.
TEST(SuperGeeseNotes, RepeatOnlyKeepsTheFirstNote) {
    TQSuperGeeseNoteCache cache;
    const TQSuperGeeseConfig config = Grid(1, 0, 0, {{1, 2, 3}, {4, 5, 6}});
    // Column 2, row 1 for the placement, then draws below the top.
    const supergeese::Draw draw = Script({2, 1}, 100);
    for (int32_t n = 0; n < 20; ++n)
        EXPECT_EQ(supergeese::PickWaveNote(cache, config, 0, 0, n, draw), (TQSuperGeeseNote{6, 2, 0}));
    EXPECT_EQ(cache.buffers[1].notes[19], (TQSuperGeeseNote{6, 2, 0}));
    EXPECT_EQ(cache.fretMin, 6);
    EXPECT_EQ(cache.fretMax, 6);
}

TEST(SuperGeeseNotes, NeighbourOnlyOnOneStringStepsAColumn) {
    TQSuperGeeseNoteCache cache;
    // The frets lie two apart, so a step of one column always changes the fret by exactly 2. A
    // repeated note would show as 0 and a skipped column as 4.
    const TQSuperGeeseConfig config = Grid(0, 1, 0, {{3, 5, 7, 9}});
    // Placed on column 0; every step then has one or two candidates.
    const supergeese::Draw draw = Script({0, 0}, 0);
    int32_t previous = supergeese::PickWaveNote(cache, config, 0, 0, 0, draw).fret;
    EXPECT_EQ(previous, 3);
    for (int32_t n = 1; n < 20; ++n) {
        const TQSuperGeeseNote note = supergeese::PickWaveNote(cache, config, 0, 0, n, draw);
        EXPECT_EQ(std::abs(note.fret - previous), 2) << n;
        previous = note.fret;
    }
}

TEST(SuperGeeseNotes, AnIsolatedCellIsLeftForARandomOne) {
    TQSuperGeeseNoteCache cache;
    // Two cells with no neighbour between them.
    const TQSuperGeeseConfig config = Grid(0, 1, 0, {{4, 0, 8}});
    // Placement at column 0; the step finds nothing, the placement tries
    // column 1 (empty) and then column 2.
    const supergeese::Draw draw = Script({0, 0, 0, 1, 0, 2, 0}, 0);
    EXPECT_EQ(supergeese::PickWaveNote(cache, config, 0, 0, 0, draw).fret, 4);
    EXPECT_EQ(supergeese::PickWaveNote(cache, config, 0, 0, 1, draw).fret, 8);
}

TEST(SuperGeeseNotes, APlacementThatKeepsMissingTakesTheFirstFret) {
    TQSuperGeeseNoteCache cache;
    // Only the far cell is usable and the draw always says column 0.
    const TQSuperGeeseConfig config = Grid(1, 0, 0, {{0, 0, 0, 12}});
    int32_t row = -1, column = -1;
    // A draw that never changes would keep a plain retry loop going for ever. After a limited
    // number of misses the cell is searched for in order, which finds column 3. The -1 start
    // values show that both results were written.
    ASSERT_TRUE(supergeese::RandomCell(config.noteRanges[0], [] { return 0; }, row, column));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(supergeese::PickWaveNote(cache, config, 0, 0, 0, [] { return 0; }).fret, 12);
}

TEST(SuperGeeseNotes, ThePreparedWaveContinuesTheWalkAndOthersStartAfresh) {
    TQSuperGeeseNoteCache cache;
    const TQSuperGeeseConfig config = Grid(0, 1, 0, {{1, 2, 3, 4, 5, 6, 7, 8}}, 2, 2);
    // The draws are really random here. The checks hold for any of them, because with the whole
    // weight on neighbours each step moves exactly one column.
    const supergeese::Draw draw = [] { return int32_t(tov::CRand()); };
    // One call for note 0 fills two buffers: the wave asked for in buffers[0] and the one after it
    // in buffers[1].
    supergeese::PickWaveNote(cache, config, 0, 0, 0, draw);
    // A copy and not a reference, since moving on to the next wave puts a new one into this
    // buffer.
    const TQSuperGeeseWaveBuffer prepared = cache.buffers[1];
    EXPECT_EQ(prepared.level, 0);
    EXPECT_EQ(prepared.wave, 1);
    // The next wave is the prepared one, and joins up with the wave before.
    const TQSuperGeeseNote last = cache.buffers[0].notes[19];
    EXPECT_EQ(std::abs(prepared.notes[0].fret - last.fret), 1);
    for (int32_t n = 0; n < 20; ++n)
        EXPECT_EQ(supergeese::PickWaveNote(cache, config, 0, 1, n, draw), prepared.notes[size_t(n)]);
    // The last wave of a level prepares the next level's first.
    EXPECT_EQ(cache.buffers[1].level, 1);
    EXPECT_EQ(cache.buffers[1].wave, 0);
    EXPECT_EQ(std::abs(cache.buffers[1].notes[0].fret - prepared.notes[19].fret), 1);
    // A wave out of order starts from nowhere.
    supergeese::PickWaveNote(cache, config, 5, 0, 0, draw);
    EXPECT_EQ(cache.buffers[0].level, 5);
    EXPECT_EQ(cache.buffers[1].level, 5);  // past the last level: its record
    EXPECT_EQ(cache.buffers[1].wave, 1);
}

TEST(SuperGeeseNotes, PitchesOfBothInstruments) {
    // The string's open pitch plus the fret, as MIDI note numbers with string 1 the lowest: 40 +
    // 10 is 50, and the next string reaches the same 50 as 45 + 5.
    EXPECT_EQ(supergeese::PitchOf(false, 1, 10), 50);
    EXPECT_EQ(supergeese::PitchOf(false, 2, 5), 50);
    EXPECT_EQ(supergeese::PitchOf(false, 6, 0), 64);
    // With the flag set the strings are a bass guitar's four: string 4 is open at 43, so fret 1
    // gives 44, and string 5 has no pitch and returns -1.
    EXPECT_EQ(supergeese::PitchOf(true, 4, 1), 44);
    EXPECT_EQ(supergeese::PitchOf(true, 5, 1), -1);
    EXPECT_EQ(supergeese::PitchOf(false, 0, 1), -1);
}

}  // namespace sgconfig_test
