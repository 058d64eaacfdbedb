// The scale climber's configuration: the tuning values in file order with
// their defaults and 16-bit rule, the level arrays, the scale table's keys,
// scales, speed ranges and platform types, and the widths taken from them.
#include <gtest/gtest.h>

#include <cmath>

#include "game/minigames/climber/ScaleClimberConfig.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/tests/ScaleClimberFixture.h"

namespace ct = climbertest;

// Feeds configuration texts built by the fixture to the climber's readers and checks what arrives
// in the tuning and the scale table. The tuning is read key by key in file order, and a missing
// key ends the reading; the table is read in the same manner, from keys and scales to speed ranges
// and platform types. The widths are a separate step that takes the platform types the table has
// read. Passing no services to the table leaves scale names as the file has them.
TEST(ScaleClimberConfig, AFileWithoutTextHeightKeepsItAndTheLaterDefaults) {
    ct::FileParts parts;
    parts.settings["TextHeight"] = "-";
    ct::Document file(parts);
    ScaleClimberTuning tuning;
    EXPECT_FALSE(climber::ReadTuning(file.document, tuning));
    EXPECT_FLOAT_EQ(tuning.textStopPointX, 700.0f);  // read before the gap
    // The file holds 6, 9000, 150 and 6 for these four fields, so 7, 10000, 200 and 8 show that
    // reading stopped at the gap and did not just skip one key.
    EXPECT_FLOAT_EQ(tuning.textHeight, 7.0f);
    EXPECT_FLOAT_EQ(tuning.textHighSpeed, 10000.0f);
    EXPECT_FLOAT_EQ(tuning.textLowSpeed, 200.0f);
    EXPECT_EQ(tuning.playedNoteBufferSize, 8);
    EXPECT_EQ(tuning.platformYInit, 11);  // the margin is not derived
}

// Once the file has been read to its end, the margin replaces the PlatformYInit of 11 that the
// file gives. The test before this one shows the other half of the rule: an incomplete read leaves
// 11 standing.
TEST(ScaleClimberConfig, TheSideMarginComesFromTheTwoWidths) {
    ct::Document file;
    ScaleClimberTuning tuning;
    ASSERT_TRUE(climber::ReadTuning(file.document, tuning));
    EXPECT_EQ(tuning.platformYInit, 5);  // (30 - 20) / 2 whatever the file says
    EXPECT_EQ(tuning.gameTime, 90);
    EXPECT_EQ(tuning.playedNoteBufferSize, 6);
    EXPECT_FLOAT_EQ(tuning.normalTeleportSpeedFactor, 1.1f);
}

TEST(ScaleClimberConfig, KeysTheFileMustGiveFallBackWhenItEndsEarly) {
    ct::FileParts parts;
    parts.settings["GameTime"] = "-";
    ct::Document file(parts);
    ScaleClimberTuning tuning;
    EXPECT_FALSE(climber::ReadTuning(file.document, tuning));
    // StageLogicWidth stands before GameTime in the file and is read. What follows keeps its
    // defaults: the message interval is 4 and not the file's 3, the platform interval 0 and not 2.
    EXPECT_EQ(tuning.stageLogicWidth, 20);
    EXPECT_EQ(tuning.gameTime, 60);
    EXPECT_EQ(tuning.messageInterval, 4);
    EXPECT_EQ(tuning.playedNoteBufferSize, 8);
    EXPECT_EQ(tuning.platformXInterval, 0);
}

// One key is spoilt per case and the other fields must keep the file's values, which is why the
// expectations pick between two numbers by key. 65537 wraps to 65537 - 65536 = 1 and -1 to 65535.
// A real that is not finite does not reach its field. The note buffer has a stricter rule: -3 and
// 0 both end as 8, without wrapping.
TEST(ScaleClimberConfig, IntegersWrapAndRealsMustBeFinite) {
    const struct {
        const char* key;
        const char* value;
    } kCases[] = {{"GameTime", "65537"}, {"PlatformXInit", "-1"}, {"TeleportTime", "nan"},
                  {"MinTeleportDist", "inf"}, {"PlayedNoteBufferSize", "-3"},
                  {"PlayedNoteBufferSize", "0"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        ct::FileParts parts;
        parts.settings[c.key] = c.value;
        ct::Document file(parts);
        ScaleClimberTuning tuning;
        // A bad value is not a missing key: the read goes on and still succeeds.
        EXPECT_TRUE(climber::ReadTuning(file.document, tuning));
        EXPECT_EQ(tuning.gameTime, std::string(c.key) == "GameTime" ? 1 : 90);
        EXPECT_EQ(tuning.platformXInit, std::string(c.key) == "PlatformXInit" ? 65535 : 30);
        EXPECT_FLOAT_EQ(tuning.teleportTime, std::string(c.key) == "TeleportTime" ? 0.0f : 0.3f);
        EXPECT_FLOAT_EQ(tuning.minTeleportDist,
                        std::string(c.key) == "MinTeleportDist" ? 45.0f : 40.0f);
        EXPECT_EQ(tuning.playedNoteBufferSize,
                  std::string(c.key) == "PlayedNoteBufferSize" ? 8 : 6);
    }
}

TEST(ScaleClimberConfig, LevelArraysTakeLevelsOneToFortyTheLaterOneWinning) {
    ct::FileParts parts;
    parts.speeds = "<GameSpeed level=\"3\" speed=\"100\"/><GameSpeed level=\"3\" speed=\"150\"/>"
                   "<GameSpeed level=\"0\" speed=\"9\"/><GameSpeed level=\"41\" speed=\"9\"/>"
                   "<GameSpeed level=\"40\" speed=\"400\"/><GameSpeed level=\"5\" speed=\"-7\"/>"
                   "<GameSpeed level=\"6\" speed=\"nan\"/>";
    parts.factors = "<Factor level=\"2\" factor=\"1.5\" overlapfactor=\"2.5\"/>"
                    "<Factor level=\"-1\" factor=\"8\" overlapfactor=\"8\"/>";
    ct::Document file(parts);
    ScaleClimberTuning tuning;
    ASSERT_TRUE(climber::ReadTuning(file.document, tuning));
    // Level 3 is given twice, 100 and then 150; the second row overwrites the first.
    EXPECT_FLOAT_EQ(tuning.gameSpeed[3], 150.0f);
    EXPECT_FLOAT_EQ(tuning.gameSpeed[40], 400.0f);
    // Level 0 lies below the range, so its speed of 9 is dropped and the slot stays 0. Level 41 is
    // dropped at the other end, one past the last level.
    EXPECT_FLOAT_EQ(tuning.gameSpeed[0], 0.0f);
    EXPECT_FLOAT_EQ(tuning.gameSpeed[5], 0.0f);  // a negative speed reads 0
    EXPECT_FLOAT_EQ(tuning.gameSpeed[6], 0.0f);
    EXPECT_FLOAT_EQ(tuning.teleportFactor[2], 1.5f);
    EXPECT_FLOAT_EQ(tuning.overlapTeleportFactor[2], 2.5f);
    // 8 occurs only in the row of level -1, so finding it in a slot would mean that the negative
    // level had been stored somewhere.
    for (float factor : tuning.teleportFactor) EXPECT_NE(factor, 8.0f);
}

TEST(ScaleClimberConfig, NotesAreNumberedStringByStringFromTheLowString) {
    ct::FileParts parts;
    parts.scales = "<Scale scalename=\"S\" locid=\"7\" frets_array=\"0,2\">"
                   "<E-String AvailableFrets=\"0,2\"/><A-String AvailableFrets=\"0\"/></Scale>";
    ct::Document file(parts);
    RecordingMinigameServices services;
    ScaleClimberScaleTable table;
    ASSERT_TRUE(table.Read(file.document, &services));
    ASSERT_EQ(table.scales.size(), 1u);
    const std::vector<ScaleClimberNote>& notes = table.scales[0].notes;
    ASSERT_EQ(notes.size(), 3u);
    // Rows are string, fret and sequence number. The sequence starts at 1 and runs on across the
    // strings: the A string's first note is 3, after the two of the low E.
    const uint16_t kExpected[3][3] = {{0, 0, 1}, {0, 2, 2}, {1, 0, 3}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i].string, kExpected[i][0]);
        EXPECT_EQ(notes[i].fret, kExpected[i][1]);
        EXPECT_EQ(notes[i].seq, kExpected[i][2]);
    }
    // With services the name comes from the locid, 7 here, and not from scalename.
    EXPECT_STREQ(table.scales[0].name.c_str(), "text 7");
    ASSERT_EQ(table.keys.size(), 2u);
    EXPECT_EQ(table.keys[1].offset, 5);
}

// Fret 24 is the last one kept; 25 and -1 are dropped from the scale's fret list and from the
// strings alike.
TEST(ScaleClimberConfig, NotesOffTheInstrumentAreDropped) {
    ct::FileParts parts;
    parts.scales = "<Scale scalename=\"S\" locid=\"7\" frets_array=\"2,25,-1,24\">"
                   "<E-String AvailableFrets=\"2,25,-1\"/><G-String AvailableFrets=\"24\"/>"
                   "<B-String AvailableFrets=\"3\"/></Scale>";
    ct::Document file(parts);
    // The B string is the fifth, so its note counts with six strings and goes with four: three
    // notes against two.
    for (int32_t strings : {6, 4}) {
        SCOPED_TRACE(strings);
        ScaleClimberScaleTable table;
        ASSERT_TRUE(table.Read(file.document, nullptr, strings));
        const ScaleClimberScale& scale = table.scales[0];
        EXPECT_EQ(scale.frets, (std::vector<uint16_t>{2, 24}));
        ASSERT_EQ(scale.notes.size(), strings == 6 ? 3u : 2u);
        EXPECT_EQ(scale.notes[1].string, 3);
        // Numbers are given to kept notes only. The low E keeps fret 2 as number 1, so the G
        // string's note is number 2 although two frets were dropped before it.
        EXPECT_EQ(scale.notes[1].seq, 2);
        EXPECT_STREQ(scale.name.c_str(), "S");  // no services, no localisation
    }
}

TEST(ScaleClimberConfig, OversizedListsAreCut) {
    ct::FileParts parts;
    // Cleared first, so that the two stock keys do not mix with the seventy.
    parts.keys.clear();
    for (int i = 0; i < 70; ++i) parts.keys += "<Key name=\"K\" offset=\"1\"/>";
    std::string frets;
    for (int i = 0; i < 1200; ++i) frets += i == 0 ? "1" : ",1";
    parts.scales = "<Scale scalename=\"S\" locid=\"7\" frets_array=\"1\"><E-String AvailableFrets=\"" +
                   frets + "\"/><A-String AvailableFrets=\"3\"/></Scale>";
    ct::Document file(parts);
    ScaleClimberScaleTable table;
    ASSERT_TRUE(table.Read(file.document, nullptr));
    EXPECT_EQ(table.keys.size(), climber::kMaxKeys);
    // The limit holds for the whole scale: the low E string's 1200 frets fill the list, and the A
    // string's note finds no room.
    EXPECT_EQ(table.scales[0].notes.size(), climber::kMaxNotes);
}

// The second scale lacks its locid, which ends the reading there. The first scale stays, the third
// is not reached, and the ranges and platforms remain empty although the file has them.
TEST(ScaleClimberConfig, AScaleWithoutLocidEndsTheTable) {
    ct::FileParts parts;
    parts.scales = "<Scale scalename=\"First\" locid=\"1\" frets_array=\"1\"/>"
                   "<Scale scalename=\"Second\" frets_array=\"1\"/>"
                   "<Scale scalename=\"Third\" locid=\"3\" frets_array=\"1\"/>";
    ct::Document file(parts);
    RecordingMinigameServices services;
    ScaleClimberScaleTable table;
    EXPECT_FALSE(table.Read(file.document, &services));
    ASSERT_EQ(table.scales.size(), 1u);
    EXPECT_STREQ(table.scales[0].name.c_str(), "First");
    EXPECT_TRUE(table.speedRanges.empty());
    EXPECT_TRUE(table.platformTypes.empty());
    ScaleClimberTuning tuning;
    // Set to something other than 0 to show that deriving from an empty list writes zeros and does
    // not leave old widths in place.
    tuning.platformWidth = 9;
    climber::DeriveWidths(table.platformTypes, tuning);
    EXPECT_EQ(tuning.platformWidth + tuning.platformLength + tuning.platformHeight +
                  tuning.openPlatformWidth,
              0);
}

TEST(ScaleClimberConfig, WidthsComeFromTheNoteTypesAndNotFromStart) {
    ct::Document file;
    ScaleClimberScaleTable table;
    ASSERT_TRUE(table.Read(file.document, nullptr));
    ASSERT_EQ(table.platformTypes.size(), 5u);
    ASSERT_EQ(table.speedRanges.size(), 1u);
    EXPECT_EQ(table.speedRanges[0].high, 10);
    ScaleClimberTuning tuning;
    climber::DeriveWidths(table.platformTypes, tuning);
    // The widths are the largest values found. Among the note types that is x 8 from Long, z 6
    // from Short and y 3; with Start they would be 12, 9 and 9.
    EXPECT_EQ(tuning.platformWidth, 3);   // Start's 9 counts for nothing
    EXPECT_EQ(tuning.platformLength, 8);
    EXPECT_EQ(tuning.platformHeight, 6);
    EXPECT_EQ(tuning.openPlatformWidth, 3);
}

TEST(ScaleClimberConfig, SelectionQueriesStayInsideTheLists) {
    ct::Document file;
    ScaleClimberScaleTable table;
    ASSERT_TRUE(table.Read(file.document, nullptr));
    // Leftovers of an earlier run: selecting a scale must put the step back to 1 and the next
    // platform id to 0.
    table.step = 9;
    table.nextPlatformId = 4;
    table.SelectScale(0);
    EXPECT_EQ(table.step, 1);
    EXPECT_EQ(table.nextPlatformId, 0);
    EXPECT_EQ(table.GetFretCount(0), 4u);
    // The span is the highest fret less the lowest, 7 - 2 = 5, and not the number of frets, which
    // is 4.
    EXPECT_EQ(ScaleClimberScaleTable::GetFretSpan(table.scales[0].frets), 5);
    EXPECT_FALSE(table.HasOpenStringNote());
    EXPECT_EQ(table.GetSelectedNotes().size(), 4u);
    // The file has one scale and two keys, so 3 and 9 point past both lists. The queries answer
    // null, empty or 0 and do not index.
    table.SelectScale(3);
    table.selectedKey = 9;
    EXPECT_EQ(table.SelectedScale(), nullptr);
    EXPECT_TRUE(table.GetSelectedNotes().empty());
    EXPECT_EQ(table.GetFretCount(3), 0u);
    EXPECT_EQ(table.SelectedKeyOffset(), 0);
    table.step = 6;
    table.Store();
    table.step = 2;
    table.Restore();
    EXPECT_EQ(table.step, 6);
}
