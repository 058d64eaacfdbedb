// The scale climber's platform sequence: the first platform, the ordered
// walk up and down the scale, the random walk with its clamps at both ends,
// and the platform type and height of a note.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/minigames/climber/ScaleClimberSequence.h"
#include "game/minigames/tests/ScaleClimberFixture.h"
#include "tov/Math/Random.h"

namespace {

// Selecting scale 0 here is what gives the table its notes to walk; a test wanting no valid
// selection has to undo it.
ScaleClimberScaleTable ReadTable(const climbertest::FileParts& parts = {}) {
    climbertest::Document file(parts);
    ScaleClimberScaleTable table;
    EXPECT_TRUE(table.Read(file.document, nullptr));
    table.SelectScale(0);
    return table;
}

std::vector<ScaleClimberNote> Ladder(uint16_t count) {
    std::vector<ScaleClimberNote> notes;
    // The fields are string, fret and sequence number, which starts at 1. Frets start at 2, so no
    // note is an open string. The cast is needed because seq + 1 is an int, and braces do not
    // allow it to narrow.
    for (uint16_t seq = 1; seq <= count; ++seq) notes.push_back({0, uint16_t(seq + 1), seq});
    return notes;
}

}  // namespace

TEST(ScaleClimberSequence, AFourNoteScaleClimbsUpAndDownThenWalksAtRandom) {
    ScaleClimberScaleTable table = ReadTable();
    std::vector<ScaleClimberPlatformDesc> first = climber::MakeFirstPlatform(table);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].id, 0);
    EXPECT_EQ(first[0].seq, 0);
    EXPECT_STREQ(first[0].type.c_str(), "Start");
    EXPECT_EQ(first[0].z, 9);
    EXPECT_EQ(table.step, 1);
    ScaleClimberPlatformDesc current = first[0];
    // Four notes make 4 steps up and 3 down, 2 x 4 - 1 = 7, with the top note played once.
    const uint16_t kOrdered[] = {1, 2, 3, 4, 3, 2, 1};
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // The same platform is passed as both current and previous, so a note equal to the one
        // being stood on counts as a repeat.
        std::vector<ScaleClimberPlatformDesc> next =
            climber::MakeNextPlatforms(table, current, current, false);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].seq, kOrdered[i]);
        EXPECT_EQ(next[0].step, i + 1);
        EXPECT_EQ(next[0].id, int32_t(i + 1));
        current = next[0];
    }
    // The first platform left the table's step at 1 and seven ordered platforms raised it to 8,
    // past the ordered walk. From here on the random walk decides.
    EXPECT_EQ(table.step, 8);
    tov::SRand(5);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        std::vector<ScaleClimberPlatformDesc> next =
            climber::MakeNextPlatforms(table, current, current, false);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].step, current.step + 1);
        // A random step moves to a neighbouring note at most, and the two bounds below keep it on
        // the scale's four notes.
        EXPECT_LE(std::abs(int(next[0].seq) - int(current.seq)), 1);
        EXPECT_GE(next[0].seq, 1);
        EXPECT_LE(next[0].seq, 4);
        current = next[0];
    }
    EXPECT_EQ(table.step, 8);  // the random walk leaves the ordered step alone
}

TEST(ScaleClimberSequence, TheWalkTurnsBackAtBothEnds) {
    const std::vector<ScaleClimberNote> notes = Ladder(5);
    // The flags are held outside the table and last between calls, so each part of this test sets
    // them first. The first means that the next step continues in the direction given by the
    // second.
    ScaleClimberWalkFlags& walk = ScaleClimberWalk();
    // Continuing down from the lowest note clamps and forces the way up.
    walk = {true, false};
    std::vector<ScaleClimberNote> got = climber::RandomWalkStep(1, notes);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].seq, 1);
    // The clamp leaves the continue flag set while turning the direction, so the next call must go
    // up to 2 instead of drawing at random.
    EXPECT_TRUE(walk.alternate);
    EXPECT_TRUE(walk.upward);
    got = climber::RandomWalkStep(1, notes);
    EXPECT_EQ(got[0].seq, 2);
    // Continuing up from the top note clamps; the repeated step goes down.
    walk = {true, true};
    got = climber::RandomWalkStep(5, notes);
    EXPECT_EQ(got[0].seq, 5);
    EXPECT_FALSE(walk.upward);
    got = climber::RandomWalkStep(5, notes);
    EXPECT_EQ(got[0].seq, 4);
    // A free step from the middle goes one way and the next one keeps it.
    const std::vector<ScaleClimberNote> seven = Ladder(7);
    // With the continue flag off the direction is drawn. Seven notes leave room for two steps
    // either way from 4, reaching 2 or 6, so no clamp can disturb the check.
    walk = {false, true};
    tov::SRand(11);
    const uint16_t free = climber::RandomWalkStep(4, seven)[0].seq;
    ASSERT_TRUE(free == 3 || free == 5);
    EXPECT_TRUE(walk.alternate);
    const uint16_t kept = climber::RandomWalkStep(free, seven)[0].seq;
    // Both differences must match: if the free step went from 4 to 5, the kept one goes from 5 to
    // 6. The flag is then off again, so free and kept steps take turns.
    EXPECT_EQ(int(kept) - int(free), int(free) - 4);
    EXPECT_FALSE(walk.alternate);
}

TEST(ScaleClimberSequence, ARepeatOfThePreviousNoteIsWalkedAgain) {
    // From seq 1 every walk step either clamps to 1 or goes to 2; a clamp
    // repeats the previous note, so the second try (now forced up) gives 2.
    climbertest::FileParts parts;
    parts.scales = "<Scale scalename=\"S\" locid=\"1\" frets_array=\"1,3\">"
                   "<E-String AvailableFrets=\"1,3\"/></Scale>";
    // The result must be the same whichever way each seed's first draw goes.
    for (uint32_t seed = 1; seed < 12; ++seed) {
        SCOPED_TRACE(seed);
        ScaleClimberScaleTable table = ReadTable(parts);
        // Two notes are walked in order as 1, 2, 1, which is 2 x 2 - 1 = 3 steps, so step 4 is
        // already random.
        table.step = 4;  // past the ordered walk of two notes
        ScaleClimberWalkFlags& walk = ScaleClimberWalk();
        // The previous seed's walk changed the shared flags, so they are set anew on each pass.
        walk = {false, true};
        tov::SRand(seed);
        ScaleClimberPlatformDesc current;
        current.seq = 1;
        current.step = 9;
        std::vector<ScaleClimberPlatformDesc> next =
            climber::MakeNextPlatforms(table, current, current, false);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].seq, 2);
        // The step rises by one, from 9 to 10, however many tries the note took.
        EXPECT_EQ(next[0].step, 10);
        EXPECT_EQ(next[0].fret, 3);
        EXPECT_EQ(next[0].fretColumn, 1);
    }
}

TEST(ScaleClimberSequence, NoteTypesAndHeights) {
    ScaleClimberScaleTable table = ReadTable();
    // Fret 0 picks the zero type. The height is 7 less the string, so string 4 gives 3. Inverted,
    // string 4 counts as string 5 - 4 = 1 and gives 6, the same as the last row.
    const struct {
        ScaleClimberNote note;
        bool inverted;
        const char* type;
        uint16_t z;
    } kCases[] = {{{0, 0, 1}, false, "Zero Long", 7}, {{4, 0, 1}, false, "Zero Long", 3},
                  {{4, 3, 1}, true, "Long", 6},       {{5, 3, 1}, false, "Long", 2},
                  {{1, 7, 1}, false, "Long", 6}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        ScaleClimberPlatformDesc desc;
        ASSERT_TRUE(climber::MakeNoteType(table, c.note, false, c.inverted, desc));
        EXPECT_STREQ(desc.type.c_str(), c.type);
        EXPECT_EQ(desc.z, c.z);
    }
}

TEST(ScaleClimberSequence, AOneNoteScaleStaysOnItsNote) {
    climbertest::FileParts parts;
    parts.scales = "<Scale scalename=\"S\" locid=\"1\" frets_array=\"5\">"
                   "<D-String AvailableFrets=\"5\"/></Scale>";
    ScaleClimberScaleTable table = ReadTable(parts);
    ScaleClimberPlatformDesc current = climber::MakeFirstPlatform(table)[0];
    tov::SRand(3);
    // With a single note each step repeats the previous one, so the walk has to accept a repeat in
    // the end instead of trying again for ever.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        std::vector<ScaleClimberPlatformDesc> next =
            climber::MakeNextPlatforms(table, current, current, false);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].seq, 1);
        EXPECT_EQ(next[0].string, 2);
        current = next[0];
    }
    EXPECT_EQ(table.step, 2);  // the ordered walk was step 1 alone
}

TEST(ScaleClimberSequence, NoDescriptorWithoutAScaleOrTheFiveTypes) {
    climbertest::FileParts parts;
    // Both types listed are real ones, yet two in place of five are enough for both makers to
    // return an empty list.
    parts.platforms = "<Platform types=\"Zero Long\" x=\"6\" y=\"2\" z=\"4\"/>"
                      "<Platform types=\"Long\" x=\"8\" y=\"3\" z=\"5\"/>";
    ScaleClimberScaleTable few = ReadTable(parts);
    EXPECT_TRUE(climber::MakeFirstPlatform(few).empty());
    ScaleClimberPlatformDesc current;
    EXPECT_TRUE(climber::MakeNextPlatforms(few, current, current, false).empty());
    ScaleClimberScaleTable unselected = ReadTable();
    // The table had scale 0 selected, so -1 and the out of range 7 must each replace that choice
    // rather than leave it in force.
    unselected.SelectScale(-1);
    EXPECT_TRUE(climber::MakeNextPlatforms(unselected, current, current, false).empty());
    unselected.SelectScale(7);
    EXPECT_TRUE(climber::MakeNextPlatforms(unselected, current, current, false).empty());
}

TEST(ScaleClimberSequence, FretColumnsAreFoundInTheList) {
    const std::vector<uint16_t> frets = {2, 4, 5, 7};
    EXPECT_EQ(climber::FindFretColumn(5, frets), 2);
    // A missing fret gives 0, which is also the first column, so the result alone does not tell
    // the two apart. An empty list gives 0 as well.
    EXPECT_EQ(climber::FindFretColumn(9, frets), 0);
    EXPECT_EQ(climber::FindFretColumn(2, {}), 0);
}
