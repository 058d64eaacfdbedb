// The song generator: the same settings give the same bytes, the settings
// show in the song, and a 16-bar song with vocals and a lyric font written in
// either version reads back and dumps what it holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/songgen/ChartDescription.h"
#include "tools/songgen/ChartWriter.h"
#include "tools/songgen/SongGenerator.h"

namespace {

// One settings object is changed step by step, so the bass song below also keeps seed 2, the
// vocals and the lyric font.
TEST(SongGenerator, SettingsAndSeedDecideTheSong) {
    songgen::SongSettings settings;
    settings.vocals = true;
    settings.lyricFont = true;
    const auto first = songgen::GenerateSong(settings);
    const auto again = songgen::GenerateSong(settings);
    EXPECT_EQ(songgen::WriteChart(*first.chart, 51, first.pools),
              songgen::WriteChart(*again.chart, 51, again.pools));
    settings.seed = 2;
    const auto other = songgen::GenerateSong(settings);
    // Written without the pool requests, so the difference must come from the chart itself.
    EXPECT_NE(songgen::WriteChart(*first.chart, 51), songgen::WriteChart(*other.chart, 51));

    settings.bars = 6;
    settings.beatsPerBar = 3;
    settings.levels = 5;
    settings.tuning = 1;
    settings.arrangementType = "Bass";
    const auto bass = songgen::GenerateSong(settings);
    const TQSongData& chart = *bass.chart;
    // 6 bars of 3 beats.
    EXPECT_EQ(chart.beats.size(), 18u);
    EXPECT_EQ(chart.levels.size(), 5u);
    EXPECT_EQ(chart.tuning, 1);
    // The highest level's index, so one less than the 5 levels.
    EXPECT_EQ(chart.maxDifficulty, 4u);
    // Neighbouring levels may hold equally many notes, but a higher one never fewer.
    for (size_t l = 1; l < chart.levels.size(); ++l)
        EXPECT_GE(chart.levels[l].notes.size(), chart.levels[l - 1].notes.size());
    // Strings count from 0, so a four-string part uses 0 to 3.
    for (const TQChartNote& note : chart.levels.back().notes) EXPECT_LT(note.string, 4);
    // E1 is MIDI note 28, and a tone is 2 semitones: 28 - 2 = 26.
    EXPECT_EQ(chart.chordTemplates[0].midiNotes[0], 26);  // E1 a tone down
}

TEST(SongGenerator, ASixteenBarSongWithVocalsAndAFontDumpsInBothVersions) {
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array, and it
    // is copied only after the call.
    char pattern[] = "/tmp/fv_songgen_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    songgen::SongSettings settings;
    settings.bars = 16;
    settings.vocals = true;
    settings.lyricFont = true;
    const auto song = songgen::GenerateSong(settings);
    for (uint32_t version : {51u, 49u}) {
        // Names the version in any failure message, as both runs share the same checks.
        SCOPED_TRACE(version);
        const std::string path = folder + "/song" + std::to_string(version) + ".chart";
        ASSERT_TRUE(songgen::WriteBytesToFile(path, songgen::WriteChart(*song.chart, version)));
        TQSongDataPtr chart(new TQSongData());
        ASSERT_TRUE(chart->ReadFromFile(path.c_str()));
        const std::string dump = songgen::DumpChart(*chart);
        // 16 bars of the default 4 beats. The line break in the searched text keeps "beats 640"
        // from matching.
        EXPECT_NE(dump.find("beats 64\n"), std::string::npos) << dump;
        EXPECT_NE(dump.find("vocals 64\n"), std::string::npos) << dump;
        EXPECT_NE(dump.find("levels 4\n"), std::string::npos) << dump;
        // The same song is written both times, but only version 51 brings its own 7 glyphs back; a
        // version 49 chart reads back with the built-in font.
        EXPECT_NE(
            dump.find(version == 51 ? "lyric font: 2 spacings, 2 pages, 7 glyphs\n"
                                    : "lyric font: 2 spacings, 2 pages, 192 glyphs (built-in)\n"),
            std::string::npos)
            << dump;
        EXPECT_NE(dump.find("maximum score 100000.000\n"), std::string::npos) << dump;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
