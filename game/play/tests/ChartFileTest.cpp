// Chart files: generated songs survive a write and a read in both versions,
// the older version differs only where its layout lacks fields, and damaged
// or inconsistent files are refused with one log line and nothing handed on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "game/play/SongData.h"
#include "tools/songgen/ChartBytesFile.h"
#include "tools/songgen/ChartDescription.h"
#include "tools/songgen/ChartWriter.h"
#include "tools/songgen/MalformedCharts.h"
#include "tools/songgen/SongGenerator.h"
#include "tools/songgen/TestPlaySession.h"

namespace {

using songgen::ChartBytesFile;
using songgen::GeneratedSong;
using songgen::SongSettings;

// Takes the bytes by value and moves them into the in-memory file, so a caller's vector stays
// usable for another read. The name is what a refusal prints in its log line.
bool ReadBytes(TQSongData& chart, std::vector<uint8_t> bytes, const char* name = "test.chart") {
    ChartBytesFile file(std::move(bytes));
    return chart.Read(&file, name);
}

// Counts occurrences of the needle, which equals the number of log lines as long as a line holds
// it once.
size_t CountLines(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// What a version 49 file of the song reads back as.
void AsVersion49(TQSongData& chart) {
    for (TQChartLevel& level : chart.levels) {
        for (TQChartNote& note : level.notes) {
            // -1 is the value of a note without the technique, so after this the note looks as if
            // it never had a slap or pluck.
            note.slap = -1;
            note.pluck = -1;
        }
    }
    // Dropped whether or not the chart has vocals, because the older version does not keep a
    // chart's own font. With vocals a default font takes its place, and without them there is
    // none.
    chart.lyricFont.reset();
    if (!chart.vocals.empty()) {
        chart.lyricFont.reset(new TQLyricsFont());
        chart.lyricFont->BuildDefault();
    }
}

struct RoundTripRow {
    const char* name;
    SongSettings settings;
};

// Each row starts from the defaults and changes the settings of one theme, so the name of a
// failing row already points at the part of the format concerned.
std::vector<RoundTripRow> RoundTripRows() {
    std::vector<RoundTripRow> rows;
    SongSettings base;
    rows.push_back({"defaults", base});
    SongSettings bass = base;
    bass.arrangementType = "Bass";
    bass.tuning = 2;
    bass.seed = 3;
    rows.push_back({"bass, a semitone down", bass});
    SongSettings plain = base;
    plain.chords = false;
    plain.techniques = false;
    plain.tempo = 90.0f;
    plain.bars = 16;
    rows.push_back({"single notes without techniques", plain});
    SongSettings vocals = base;
    vocals.vocals = true;
    vocals.lyricFont = true;
    vocals.tuning = 3;
    rows.push_back({"vocals with a lyric font", vocals});
    // Vocals without a lyric font of their own, a different case from the row above, where the
    // font is part of the chart.
    SongSettings bare = base;
    bare.vocals = true;
    bare.seed = 11;
    rows.push_back({"vocals without a lyric font", bare});
    SongSettings deep = base;
    deep.levels = 12;
    deep.phrases = 5;
    deep.notesPerBar = 8;
    deep.barsPerIteration = 1;
    rows.push_back({"many levels and phrases", deep});
    // The smallest song in the table, with one bar, one phrase and one level, and with empty pool
    // request lists.
    SongSettings single = base;
    single.levels = 1;
    single.bars = 1;
    single.phrases = 1;
    single.poolRequests = 0;
    rows.push_back({"one bar at one level", single});
    return rows;
}

TEST(ChartFile, GeneratedSongsReadBackUnchangedInBothVersions) {
    for (const RoundTripRow& row : RoundTripRows()) {
        SCOPED_TRACE(row.name);
        const GeneratedSong song = songgen::GenerateSong(row.settings);

        TQSongDataPtr read51(new TQSongData());
        ASSERT_TRUE(ReadBytes(*read51, songgen::WriteChart(*song.chart, 51, song.pools)));
        EXPECT_EQ(songgen::FirstDifference(*song.chart, *read51), "");

        TQSongDataPtr read49(new TQSongData());
        ASSERT_TRUE(ReadBytes(*read49, songgen::WriteChart(*song.chart, 49, song.pools)));
        // The song is generated a second time because AsVersion49 changes the chart in place,
        // while the original is still needed for the last comparison. This relies on equal
        // settings giving equal songs.
        GeneratedSong expected49 = songgen::GenerateSong(row.settings);
        AsVersion49(*expected49.chart);
        EXPECT_EQ(songgen::FirstDifference(*expected49.chart, *read49), "");
        // The older layout loses exactly slap, pluck and the chart's own font.
        bool loses = !song.chart->vocals.empty();
        for (const TQChartLevel& level : song.chart->levels) {
            for (const TQChartNote& note : level.notes)
                loses |= note.slap != -1 || note.pluck != -1;
        }
        // Checked in both directions: a song with slap, pluck or vocals must differ from its
        // version 49 copy, and one with none of them must come back identical.
        EXPECT_EQ(songgen::FirstDifference(*song.chart, *read49) != "", loses);
    }
}

TEST(ChartFile, GeneratedSongsUseEveryTechniqueAndBothFontForms) {
    SongSettings settings;
    settings.vocals = true;
    settings.lyricFont = true;
    const GeneratedSong song = songgen::GenerateSong(settings);
    bool slap = false, pluck = false, bend = false, slide = false, mute = false;
    // Looks at the last level only, so it is that level's notes which have to show all five
    // techniques.
    for (const TQChartNote& note : song.chart->levels.back().notes) {
        slap |= note.slap != -1;
        pluck |= note.pluck != -1;
        bend |= note.bend != 0;
        slide |= note.slideTarget != -1;
        mute |= note.fretHandMute != -1;
    }
    EXPECT_TRUE(slap && pluck && bend && slide && mute);

    TQSongDataPtr read49(new TQSongData());
    ASSERT_TRUE(ReadBytes(*read49, songgen::WriteChart(*song.chart, 49)));
    // Asserted because the next line dereferences the font. The same song reads back with the
    // default font from version 49 and with its own glyphs from version 51.
    ASSERT_NE(read49->lyricFont, nullptr);
    EXPECT_TRUE(read49->lyricFont->IsDefault());
    TQSongDataPtr read51(new TQSongData());
    ASSERT_TRUE(ReadBytes(*read51, songgen::WriteChart(*song.chart, 51)));
    ASSERT_NE(read51->lyricFont, nullptr);
    EXPECT_FALSE(read51->lyricFont->IsDefault());
    EXPECT_EQ(read51->lyricFont->glyphs.size(), song.chart->lyricFont->glyphs.size());
}

TEST(ChartFile, AChartWithoutVocalsHasNoFontAndItsFileNoFontLists) {
    const GeneratedSong song = songgen::GenerateSong(SongSettings());
    // The size comparison below depends on this: with vocals the font would also make the two
    // files differ, and the difference would no longer be 8 bytes for each note.
    ASSERT_TRUE(song.chart->vocals.empty());
    const std::vector<uint8_t> bytes51 = songgen::WriteChart(*song.chart, 51);
    const std::vector<uint8_t> bytes49 = songgen::WriteChart(*song.chart, 49);
    // Only the notes grow: 60 bytes against 52.
    EXPECT_EQ(bytes51.size() - bytes49.size(), 8 * songgen::CountNotes(*song.chart));
    for (const auto* bytes : {&bytes51, &bytes49}) {
        TQSongDataPtr chart(new TQSongData());
        ASSERT_TRUE(ReadBytes(*chart, *bytes));
        EXPECT_EQ(chart->lyricFont, nullptr);
    }
}

TEST(ChartFile, Version50ReadsBeatsToPairsThenFails) {
    const GeneratedSong song = songgen::GenerateSong(SongSettings());
    TQSongDataPtr chart(new TQSongData());
    // The refusal goes to standard output, so the log is captured around the read and then
    // searched for the file's name and the version.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadBytes(*chart, songgen::WriteChart(*song.chart, 50), "v50.chart"));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountLines(log, "chart v50.chart refused"), 1u) << log;
    EXPECT_EQ(CountLines(log, "version 50"), 1u) << log;
    // A refused chart is not emptied: what was read before the failure stays in it, from the beats
    // to the pairs, while iterations and levels were never reached. The return value is what tells
    // a caller whether the chart can be used.
    EXPECT_EQ(chart->beats.size(), song.chart->beats.size());
    EXPECT_EQ(chart->phrases.size(), song.chart->phrases.size());
    EXPECT_EQ(chart->chordTemplates.size(), song.chart->chordTemplates.size());
    EXPECT_EQ(chart->pairs.size(), song.chart->pairs.size());
    EXPECT_TRUE(chart->phraseIterations.empty());
    EXPECT_TRUE(chart->levels.empty());
}

TEST(ChartFile, ValueDFollowsTextCInTheFile) {
    GeneratedSong song = songgen::GenerateSong(SongSettings());
    song.chart->textC = "third";
    song.chart->valueD = 0x263A;
    std::vector<uint8_t> bytes = songgen::WriteChart(*song.chart, 51);
    // The fixed tail: text C, value D, five scalars of 4 bytes and the
    // highest difficulty, then two empty pool lists.
    const size_t valueD = bytes.size() - 8 - 24 - 2;
    // Counted from the end, two list counts take 8 bytes, the scalars and the difficulty 24 and
    // value D 2, which puts value D at size - 34. The 32 byte field of text C directly before it
    // starts at size - 66.
    const size_t textC = valueD - 32;
    // Six bytes cover the five letters and the terminating NUL.
    EXPECT_EQ(std::memcmp(&bytes[textC], "third", 6), 0);
    // The low byte comes first, so 0x263A is stored as 3A 26. The patch below writes 41 00 in the
    // same order and reads back as 0x41.
    EXPECT_EQ(bytes[valueD], 0x3A);
    EXPECT_EQ(bytes[valueD + 1], 0x26);
    bytes[valueD] = 0x41;
    bytes[valueD + 1] = 0x00;
    bytes[textC] = 'T';
    TQSongDataPtr chart(new TQSongData());
    ASSERT_TRUE(ReadBytes(*chart, bytes));
    EXPECT_EQ(chart->valueD, 0x41);
    EXPECT_EQ(chart->textC, "Third");
}

TEST(ChartFile, TwoChartsAppendBothPoolRequestListsAndARefusedOneNothing) {
    // Reading a chart hands its pool requests to this session, so it has to exist before the first
    // read.
    songgen::TestPlaySession session;
    SongSettings first;
    first.poolRequests = 2;
    SongSettings second;
    second.poolRequests = 3;
    second.seed = 9;
    const GeneratedSong a = songgen::GenerateSong(first);
    const GeneratedSong b = songgen::GenerateSong(second);
    TQSongDataPtr chartA(new TQSongData());
    TQSongDataPtr chartB(new TQSongData());
    ASSERT_TRUE(ReadBytes(*chartA, songgen::WriteChart(*a.chart, 51, a.pools)));
    ASSERT_TRUE(ReadBytes(*chartB, songgen::WriteChart(*b.chart, 49, b.pools)));
    // Two requests of the first chart and three of the second add up to five in each list. Indexes
    // 0 and 1 belong to the first chart and 2 to 4 to the second, so entry 4 is the second chart's
    // request 2.
    ASSERT_EQ(session.poolById.size(), 5u);
    ASSERT_EQ(session.poolByName.size(), 5u);
    EXPECT_EQ(std::memcmp(&session.poolById[0], &a.pools.byId[0], sizeof(TQPoolRequestById)), 0);
    EXPECT_EQ(std::memcmp(&session.poolById[2], &b.pools.byId[0], sizeof(TQPoolRequestById)), 0);
    EXPECT_STREQ(session.poolByName[1].modelName, a.pools.byName[1].modelName);
    EXPECT_STREQ(session.poolByName[4].modelName, b.pools.byName[2].modelName);

    // A chart refused after its pool lists were read hands nothing on.
    GeneratedSong broken = songgen::GenerateSong(first);
    // An iteration that refers to a phrase the chart does not have makes it inconsistent. Had its
    // two requests for each list been handed on, the sizes below would be 7.
    broken.chart->phraseIterations[0].phrase = 42;
    TQSongDataPtr refused(new TQSongData());
    EXPECT_FALSE(ReadBytes(*refused, songgen::WriteChart(*broken.chart, 51, broken.pools)));
    EXPECT_EQ(session.poolById.size(), 5u);
    EXPECT_EQ(session.poolByName.size(), 5u);
}

TEST(ChartFile, MalformedVariantsAreAcceptedOrRefusedWithOneLogLine) {
    for (const songgen::ChartVariant& variant : songgen::MakeMalformedCharts()) {
        SCOPED_TRACE(variant.name);
        TQSongDataPtr chart(new TQSongData());
        // Each capture has to be fetched before the next one starts, so both calls belong inside
        // the loop.
        testing::internal::CaptureStdout();
        const bool read = ReadBytes(*chart, variant.bytes, variant.name.c_str());
        const std::string log = testing::internal::GetCapturedStdout();
        // The variants also include unusual files that must still be read. For those the log may
        // not contain a refusal at all.
        EXPECT_EQ(read, variant.accepted);
        EXPECT_EQ(CountLines(log, "chart " + variant.name + " refused"), variant.accepted ? 0u : 1u)
            << log;
    }
}

TEST(ChartFile, TimesAndLengthsThatAreNoNumbersAreRefusedNamingTheFile) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        // Gets the chart, a NaN and an infinity, and spoils one field. The rows use lambdas
        // without captures, which convert to this plain function pointer, so the two values are
        // passed in as arguments.
        void (*poison)(TQSongData&, float, float);
    } rows[] = {
        {"note time", [](TQSongData& c, float n, float) { c.levels[0].notes[1].time = n; }},
        {"negative sustain", [](TQSongData& c, float, float) { c.levels[0].notes[0].sustain = -1; }},
        {"song length", [](TQSongData& c, float, float i) { c.songLength = i; }},
        {"beat", [](TQSongData& c, float n, float) { c.beats[2].time = n; }},
        {"iteration", [](TQSongData& c, float n, float) { c.phraseIterations[0].endTime = n; }},
        {"anchor", [](TQSongData& c, float, float i) { c.levels[0].anchors[0].startTime = -i; }},
        {"beat past the song", [](TQSongData& c, float, float) { c.beats[2].time = 6.5e30f; }},
        {"note before the song",
         [](TQSongData& c, float, float) { c.levels[0].notes[0].time = -c.songLength - 1.0f; }},
        {"sustain past the song",
         [](TQSongData& c, float, float) { c.levels[0].notes[0].sustain = c.songLength * 2.0f; }},
        {"song longer than a day", [](TQSongData& c, float, float) { c.songLength = 86401.0f; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GeneratedSong song = songgen::GenerateSong(SongSettings());
        // The damage is done after generating, so the spoiled field is the one thing wrong with
        // the chart. The writer stores it as it is, and refusing it is left to the reader. The
        // finite rows matter as well: a beat at 6.5e30 s is a proper number but far past the song,
        // and 86401 s is one second more than a day.
        row.poison(*song.chart, nan, infinity);
        TQSongDataPtr chart(new TQSongData());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ReadBytes(*chart, songgen::WriteChart(*song.chart, 51), "poisoned.chart"));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(CountLines(log, "chart poisoned.chart refused"), 1u) << log;
        tov::utf8string problem;
        // Validate turns down the same chart in memory, so the rule holds without going through a
        // file.
        EXPECT_FALSE(song.chart->Validate(problem));
    }
}

TEST(ChartFile, TextsWithoutNulAreCutAtTheirFieldsEnd) {
    for (const songgen::ChartVariant& variant : songgen::MakeMalformedCharts()) {
        TQSongDataPtr chart(new TQSongData());
        // Variants are picked by name, so these texts must match the names that
        // MakeMalformedCharts gives them.
        if (variant.name == "texts without NUL") {
            ASSERT_TRUE(ReadBytes(*chart, variant.bytes));
            // One byte of each field is kept for the terminating NUL, so a field filled to its end
            // reads back one character shorter: 31 for the names, 255 for the control action and
            // 47 for the lyric.
            EXPECT_EQ(std::string(chart->phrases[0].name), std::string(31, 'p'));
            EXPECT_EQ(std::string(chart->sections[0].name), std::string(31, 's'));
            EXPECT_EQ(std::string(chart->chordTemplates[0].name), std::string(31, 'c'));
            EXPECT_EQ(std::string(chart->controlActions[0].text), std::string(255, 'a'));
            EXPECT_EQ(chart->textA, std::string(31, 'A').c_str());
            EXPECT_EQ(chart->vocals[0].lyric, std::string(47, 'v').c_str());
        } else if (variant.name == "lyric page name length past its field") {
            ASSERT_TRUE(ReadBytes(*chart, variant.bytes));
            EXPECT_EQ(chart->lyricFont->pages[0].textureNames[0], std::string(120, 'L').c_str());
        } else if (variant.name == "no levels") {
            ASSERT_TRUE(ReadBytes(*chart, variant.bytes));
            EXPECT_TRUE(chart->levels.empty());
            int32_t iteration = -1;
            // With no levels, level 0 is already out of range, and the lookup has to answer false
            // without indexing the empty list.
            EXPECT_FALSE(chart->FindIterationOfPhraseInLevel(0, 0, iteration));
        }
    }
}

TEST(ChartFile, TheFuzzCorpusReadsWithoutFaultsAndAcceptsOnlyConsistentCharts) {
    const std::vector<std::vector<uint8_t>> corpus = songgen::MakeFuzzCorpus(5, 400);
    size_t accepted = 0;
    // One capture covers the whole loop and its text is thrown away, because each refused file
    // would otherwise print its line.
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < corpus.size(); ++i) {
        SCOPED_TRACE(i);
        TQSongDataPtr chart(new TQSongData());
        // Being refused is a valid outcome for a damaged file. What is accepted must also pass
        // Validate, so a file cannot slip through with contents the rest of the game does not
        // expect.
        if (!ReadBytes(*chart, corpus[i])) continue;
        ++accepted;
        tov::utf8string problem;
        EXPECT_TRUE(chart->Validate(problem)) << problem.c_str();
    }
    testing::internal::GetCapturedStdout();
    // The undamaged charts at the corpus's head are all read.
    EXPECT_GE(accepted, 6u);
    // At least one damaged file has to be refused, otherwise the corpus would not exercise the
    // checks.
    EXPECT_LT(accepted, corpus.size());
}

TEST(ChartFile, ReadFromFileOpensThePathAndNamesItWhenRefusing) {
    // mkdtemp replaces the X characters in place with a unique ending, so the pattern has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/fv_chart_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const GeneratedSong song = songgen::GenerateSong(SongSettings());
    ASSERT_TRUE(songgen::WriteBytesToFile(folder + "/good.chart",
                                          songgen::WriteChart(*song.chart, 51, song.pools)));
    std::vector<uint8_t> cut = songgen::WriteChart(*song.chart, 51);
    // Half of a valid file begins correctly and then ends in the middle of the data.
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(songgen::WriteBytesToFile(folder + "/cut.chart", cut));

    TQSongDataPtr good(new TQSongData());
    EXPECT_TRUE(good->ReadFromFile((folder + "/good.chart").c_str()));
    EXPECT_EQ(songgen::FirstDifference(*song.chart, *good), "");

    // A file that breaks off and one that does not exist are reported the same way, with one line
    // that contains the full path as it was passed in.
    for (const char* name : {"cut.chart", "missing.chart"}) {
        const std::string path = folder + "/" + name;
        TQSongDataPtr chart(new TQSongData());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(chart->ReadFromFile(path.c_str()));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(CountLines(log, "chart " + path + " refused"), 1u) << log;
    }
    TQSongDataPtr none(new TQSongData());
    // Without a file there is nothing to read, and the call reports failure.
    EXPECT_FALSE(none->Read(nullptr));
    std::filesystem::remove_all(folder);
}

TEST(ChartFile, LyricTexturesResolveToTheFirstPathThatExists) {
    char pattern[] = "/tmp/fv_lyric_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    songgen::TestPlaySession session;
    // The mount name becomes part of the second place that is searched, Data/ContentMounts/Pack,
    // so it must match the folder created below.
    session.mountName = "Pack";
    std::filesystem::create_directories(folder + "/Data/ContentMounts/Pack");
    // Three textures cover the three outcomes: one lies directly in the folder, one only under the
    // mount, and the third is not created at all.
    std::ofstream(folder + "/present.dds") << "x";
    std::ofstream(folder + "/Data/ContentMounts/Pack/mounted.dds") << "x";

    TQSongData chart;
    chart.lyricFont.reset(new TQLyricsFont());
    TQLyricsFontPage page;
    page.textureNames.emplace_back("present.dds");
    page.textureNames.emplace_back("mounted.dds");
    page.textureNames.emplace_back("absent.dds");
    chart.lyricFont->pages.push_back(page);

    const std::filesystem::path previous = std::filesystem::current_path();
    // The names are resolved relative to the current directory, so the test moves into its folder
    // first. The directory belongs to the whole process and is put back right after the call,
    // before the folder is deleted.
    std::filesystem::current_path(folder);
    chart.ResolveLyricTextures(TQArrangementInfo());
    std::filesystem::current_path(previous);
    const auto& resolved = chart.lyricFont->pages[0].resolvedPaths;
    ASSERT_EQ(resolved.size(), 3u);
    EXPECT_EQ(resolved[0], "present.dds");
    EXPECT_EQ(resolved[1], "Data/ContentMounts/Pack/mounted.dds");
    // A texture found in neither place keeps its name unchanged, so resolvedPaths still has one
    // entry for each name, in the same order.
    EXPECT_EQ(resolved[2], "absent.dds");
    std::filesystem::remove_all(folder);
}

}  // namespace
