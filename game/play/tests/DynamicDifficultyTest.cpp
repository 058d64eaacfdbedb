// Dynamic difficulty: levelling over good, failed and probed iterations, the
// persistent repetitions, and the summary for the sound engine.
#include <gtest/gtest.h>

#include "game/play/ArrangementProgress.h"
#include "game/play/PhraseLevels.h"
#include "game/play/SongData.h"
#include "game/play/tests/RecordingPorts.h"
#include "game/play/tests/ScriptedDetectionView.h"

namespace {

// Drives the levelling of TQPhraseLevels over a small in-memory chart, with port doubles that
// answer from plain fields and record what they are asked to do. The fixture joins chart, progress
// and ports to one levels object. A test sets tables or scores, calls the levelling, then reads
// the result back from the shared progress, the controller or the recording ports. Tables have to
// be in the port before dynamic difficulty is applied or a profile loaded, because those calls
// fetch them.
constexpr int32_t kLevels = 6;
constexpr int32_t kIterations = 5;

struct TablePort : ITQDifficultyPort {
    bool LoadTables(const char* name, TQDifficultyTables& out) override {
        asked.push_back(name);
        // The name is recorded before the refusal, so a test sees failed lookups too. An
        // arrangement name such as "Lead" is turned down, which forces the fall back to "Default".
        if (!haveDefault || std::string(name) != "Default") return false;
        out = tables;
        return true;
    }
    bool ReadRepetitionMap(const TQProfileKey&, const char*, TQRepetitionMap map,
                           std::vector<std::pair<std::string, float>>& entries) override {
        entries = map == TQRepetitionMap::kCurrent ? current : lowest;
        // An empty map reads as no map at all, and that answer sends a profile load on to
        // AssignStartingLevels.
        return !entries.empty();
    }
    void WriteRepetitionMap(const TQProfileKey&, const char*, TQRepetitionMap map,
                            const TQArray<float>& values) override {
        (map == TQRepetitionMap::kCurrent ? writtenCurrent : writtenLowest) = values;
    }
    bool AssignStartingLevels(const TQProfileKey&, const char* table) override {
        assigned.push_back(table);
        if (starting.empty()) return false;
        // Assigned values become the current map, so a read made afterwards finds them. With
        // nothing in starting the call fails and current stays as it was.
        current = starting;
        return true;
    }
    TQDifficultyTables tables;
    bool haveDefault = true;
    std::vector<std::string> assigned;
    std::vector<std::pair<std::string, float>> starting;
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, float>> current, lowest;
    TQArray<float> writtenCurrent, writtenLowest;
};

struct RecordingSound : ITQSoundPort {
    void PostEvent(const char* name) override { events.push_back(name); }
    void SetStoredRTPCValue(const char* name, float value) override { rtpc[name] = value; }
    std::vector<std::string> events;
    // Keeps the last value per name, so an old value still standing shows that nothing newer was
    // published.
    std::map<std::string, float> rtpc;
};

// One phrase (top level 5) over five iterations of 2 s; six levels; the top
// level holds two notes in iteration 0.
TQSongDataPtr LevelledChart() {
    TQSongDataPtr chart(new TQSongData());
    chart->arrangementType = "Lead";
    chart->songLength = 10.0f;
    chart->phrases.resize(1);
    chart->phrases[0].maxDifficulty = 5;
    // Iteration i runs from 2i to 2i + 2 seconds, so the fifth ends at 10, the song's length.
    for (int32_t i = 0; i < kIterations; ++i)
        chart->phraseIterations.push_back({0, 2.0f * float(i), 2.0f * float(i + 1)});
    chart->levels.resize(kLevels);
    for (TQChartLevel& level : chart->levels) {
        // The counts are given for all six levels, although only level 5 holds real notes. Code
        // that needs note times has to use that level.
        level.countedNotesPerIteration.assign(kIterations, 2);
        level.notesPerIteration.assign(kIterations, 2);
    }
    for (float time : {1.0f, 1.3f}) {
        TQChartNote note;
        note.time = time;
        note.string = 1;
        note.fret = 3;
        note.iteration = 0;
        note.phrase = 0;
        chart->levels[5].notes.push_back(note);
    }
    return chart;
}

class Difficulty : public ::testing::Test {
protected:
    Difficulty() {
        // Three good iterations raise a level. The persistent bounds of 1 and 9 lie well around
        // the 3, leaving room to move both ways.
        port.tables.levelUpRepetitions.assign(kLevels, 3.0f);
        port.tables.levelDownRepetitions.assign(kLevels, 2.0f);
        port.tables.persistentLevelUpMin.assign(kLevels, 1.0f);
        port.tables.persistentLevelUpMax.assign(kLevels, 9.0f);
        port.tables.newPhraseAverage = {0, 1, 2, 3, 4, 5};
        progress.Init(*chart);
        // Set after Init, since the phrase's state is indexed here and must already exist.
        progress.phraseStates[0].startLevel = 2;
        levels.dynamicAllowed = levels.dynamicActive = true;
        // Only a perfect iteration counts as good: 0.9 does not. Below 0.5 is a hard fail.
        levels.levelUpAccuracy = 1.0f;
        levels.hardFailAccuracy = 0.5f;
        levels.eventsAllowed = true;
    }
    // Gives best and worst accuracy the same value, as for an iteration with one settled result,
    // and moves current along before the update.
    void Played(int32_t i, float accuracy) {
        TQPhraseIterationState& state = progress.iterationStates[size_t(i)];
        state.bestAccuracy = state.worstAccuracy = accuracy;
        current = i;
        levels.UpdatePhraseLevels(i);
    }

    TQSongDataPtr chart = LevelledChart();
    TQArrangementProgress progress;
    TablePort port;
    RecordingSound sound;
    RecordingEntityPort entity;
    int32_t current = -1;
    // Must stay last: members are built in the order they are declared, and this one is handed the
    // objects above it.
    TQPhraseLevels levels{progress, port, sound, entity, current};
};

TEST_F(Difficulty, ThreeGoodIterationsRaiseAPhraseALevel) {
    levels.ApplyDynamicDifficulty();
    ASSERT_TRUE(levels.IsDynamicDifficultyEnabled());
    EXPECT_EQ(port.asked, (std::vector<std::string>{"Lead", "Default"}));
    EXPECT_EQ(progress.iterationStates[0].level, 2);
    Played(0, 1.0f);
    Played(1, 1.0f);
    Played(2, 1.0f);
    // The fourth is under way and not perfect.
    progress.iterationStates[3].bestAccuracy = 0.9f;
    // 0.9 misses the 1.0 needed, so this iteration adds no repetition. It shows level 3, earned by
    // the three before it, with its count back at 0.
    levels.UpdatePhraseLevels(3);
    EXPECT_EQ(progress.iterationStates[3].level, 3);
    EXPECT_EQ(levels.controller.iterationStatus[3].repetitions, 0);
    EXPECT_EQ(levels.CachedLevel(3), 3);
    EXPECT_EQ(levels.nextWatchedIteration, 3);
    EXPECT_EQ(entity.events.back().name, "OnPhraseInstanceScorePerfect");
    EXPECT_TRUE(entity.events.back().gameOwner);
}

TEST_F(Difficulty, AHardFailFinishesTheIterationAtOnceOneLevelDown) {
    levels.ApplyDynamicDifficulty();
    Played(0, 1.0f);
    // 0.4 is under the hard-fail limit of 0.5, so a single failure is enough, although the
    // level-down table asks for two repetitions.
    progress.iterationStates[1].bestAccuracy = 0.4f;
    progress.iterationStates[1].worstAccuracy = 0.0f;
    current = 1;
    levels.UpdatePhraseLevels(1);
    EXPECT_EQ(progress.iterationStates[1].level, 1);
    EXPECT_EQ(progress.phraseStates[0].currentLevel, 1);
    EXPECT_TRUE(levels.controller.iterationStatus[1].finished);
    EXPECT_EQ(levels.nextWatchedIteration, 1) << "a failed iteration does not move on";
    // The failure is counted under level 2, where it happened, not under level 1, where the phrase
    // lands.
    EXPECT_EQ(levels.controller.failCounts[2], 1);
    EXPECT_EQ(entity.events.back().name, "OnPhraseInstanceDifficultyDecreased");
    EXPECT_EQ(entity.events.back().arguments.values[0].intValue, 1);
}

TEST_F(Difficulty, ProbingNeedsEveryNoteOfTheTopLevel) {
    ScriptedDetectionView view;
    levels.controller.allowInstantLevelUp = true;
    levels.ApplyDynamicDifficulty();
    current = 0;
    levels.UpdatePhraseLevels(0);
    // The probe at 0.55 reaches 0.45 s ahead to the first note but not 0.75 s to the second, so
    // the level holds at 2.
    levels.Probe(0.55f, TQInstrumentDescriptor(), 5);  // only the note at 1.0
    EXPECT_EQ(progress.iterationStates[0].level, 2);
    levels.Probe(1.2f, TQInstrumentDescriptor(), 5);  // now the one at 1.3
    // With both notes found the iteration jumps from 2 to 5 at once, without the three
    // repetitions.
    EXPECT_EQ(progress.iterationStates[0].level, 5);
    EXPECT_TRUE(levels.controller.iterationStatus[0].instantLevelUp);
}

TEST_F(Difficulty, WithoutTablesDynamicDifficultyStaysOff) {
    port.haveDefault = false;
    levels.ApplyDynamicDifficulty();
    EXPECT_FALSE(levels.IsDynamicDifficultyEnabled());
    levels.defaultLevel = 3;
    levels.ApplyFixedLevel();
    // The fixed level 3 replaces the phrase's start level of 2, up to the last iteration.
    EXPECT_EQ(progress.iterationStates[4].level, 3) << "the fixed level rules";
}

TEST_F(Difficulty, PhrasesAboveTheTablesStayInsideThem) {
    chart->phrases[0].maxDifficulty = 40;
    // Three entries allow levels 0 to 2 only. One good iteration is enough to rise, so five of
    // them would pass the table's end if the phrase's 40 were the only limit.
    port.tables.levelUpRepetitions.assign(3, 1.0f);
    levels.ApplyDynamicDifficulty();
    for (int32_t i = 0; i < kIterations; ++i) Played(i, 1.0f);
    EXPECT_LE(progress.iterationStates[4].level, 2);
}

TEST_F(Difficulty, TheProfileTakesOnlyKeysOfTheTablesLevelsAndKeepsTheLowestValues) {
    levels.LoadDifficultyProfile(TQProfileKey{7, 0});
    // Levels run from 0 to 5, so "6" is just past the end. It, "31" and "x" must be dropped
    // without growing the array.
    port.current = {{"0", 2.5f}, {"5", 4.0f}, {"6", 1.0f}, {"31", 1.0f}, {"x", 1.0f}};
    levels.LoadDifficultyProfile(TQProfileKey{7, 0});
    const TQArray<float>& needed = levels.controller.repetitionsNeeded;
    ASSERT_EQ(needed.size(), size_t(kLevels));
    EXPECT_FLOAT_EQ(needed[0], 2.5f);
    EXPECT_FLOAT_EQ(needed[5], 4.0f);
    EXPECT_FLOAT_EQ(needed[1], 3.0f);
    // Saving keeps the smaller value per level: 1.5 against 2.5 for level 0 leaves 1.5, and 8
    // against 4 for level 5 gives 4.
    port.lowest = {{"0", 1.5f}, {"5", 8.0f}};
    levels.SaveDifficultyProfile(TQProfileKey{7, 0});
    EXPECT_FLOAT_EQ(port.writtenCurrent[0], 2.5f);
    EXPECT_FLOAT_EQ(port.writtenLowest[0], 1.5f);
    EXPECT_FLOAT_EQ(port.writtenLowest[5], 4.0f);
    // No profile: nothing is read or written.
    port.writtenCurrent.clear();
    // A default-made key stands for no profile. The array was emptied first, so any write would
    // show.
    levels.SaveDifficultyProfile(TQProfileKey{});
    EXPECT_TRUE(port.writtenCurrent.empty());
}

TEST_F(Difficulty, AnArrangementWithoutAMapStartsFromTheLevelsAssignedToIt) {
    // Nothing to assign: the tables' own values stay.
    levels.LoadDifficultyProfile(TQProfileKey{7, 0});
    EXPECT_EQ(port.assigned, (std::vector<std::string>{"Lead"}));
    EXPECT_FLOAT_EQ(levels.controller.repetitionsNeeded[0], 3.0f);

    port.starting = {{"0", 1.5f}, {"2", 5.0f}};
    levels.LoadDifficultyProfile(TQProfileKey{7, 0});
    EXPECT_EQ(port.assigned.size(), 2u);
    // The assigned values take effect within the same load, with no second call needed.
    EXPECT_FLOAT_EQ(levels.controller.repetitionsNeeded[0], 1.5f);
    EXPECT_FLOAT_EQ(levels.controller.repetitionsNeeded[2], 5.0f);

    // A map that is there is read as it stands; nothing is assigned.
    port.current = {{"0", 2.0f}};
    levels.LoadDifficultyProfile(TQProfileKey{7, 0});
    EXPECT_EQ(port.assigned.size(), 2u);
    EXPECT_FLOAT_EQ(levels.controller.repetitionsNeeded[0], 2.0f);
}

TEST_F(Difficulty, RepetitionsNeededFollowLevelUpsAndFailuresWithinTheirBounds) {
    levels.ApplyDynamicDifficulty();
    TQDynamicDifficulty& c = levels.controller;
    // Two level-ups at level 1 take 0.5 each off levels 0 and 1. One failure at level 3 adds 0.5
    // there and at level 5 above it, while level 2 keeps its 3.
    c.levelUpCounts[1] = 2;
    c.failCounts[3] = 1;
    c.RecomputeRepetitionsNeeded();
    EXPECT_FLOAT_EQ(c.repetitionsNeeded[0], 2.0f);  // 3 - 0.5 x 2
    EXPECT_FLOAT_EQ(c.repetitionsNeeded[1], 2.0f);
    EXPECT_FLOAT_EQ(c.repetitionsNeeded[2], 3.0f);
    EXPECT_FLOAT_EQ(c.repetitionsNeeded[3], 3.5f);
    EXPECT_FLOAT_EQ(c.repetitionsNeeded[5], 3.5f);
    EXPECT_EQ(c.GetWeights(1), std::make_pair(-1.0f, 0.0f));
    c.usePersistentTable = true;
    // With the persistent table on, the 3.5 needed at level 3 becomes a whole span of 4.
    EXPECT_EQ(c.GetLevelSpan(3), 4);
}

TEST_F(Difficulty, TheFullToneSoundsEachTimeTheHighestLevelReachesFour) {
    levels.dynamicActive = false;
    std::vector<int32_t> highest = {3, 4, 5, 2, 4};
    // The tone needs a rise from below four: 3 to 4 sounds, 4 to 5 does not, and after the drop to
    // 2 the next 4 sounds again.
    std::vector<size_t> tones = {0, 1, 1, 1, 2};
    for (size_t k = 0; k < highest.size(); ++k) {
        SCOPED_TRACE(k);
        progress.phraseStates[0].currentLevel = highest[k];
        levels.PublishDifficultySummary(k == 0, 1.0f / 60.0f);
        EXPECT_EQ(sound.events.size(), tones[k]);
        EXPECT_FLOAT_EQ(sound.rtpc["Highest_Phrase_Difficulty_Level"], float(highest[k]));
    }
    EXPECT_EQ(sound.events.back(), "Play_FullTone");
    // Frozen audio publishes nothing.
    levels.audioFrozen = true;
    progress.phraseStates[0].currentLevel = 1;
    levels.PublishDifficultySummary(false, 0.1f);
    // The 4 from the loop's last step still stands, though the level is now 1.
    EXPECT_FLOAT_EQ(sound.rtpc["Highest_Phrase_Difficulty_Level"], 4.0f);
}

TEST_F(Difficulty, AChartWithoutIterationsAveragesZero) {
    chart->phraseIterations.clear();
    // Average starts at -1 so that the 0 proves it was written; there are no iterations to divide
    // by.
    float highest = 0, lowest = 0, average = -1;
    levels.ComputeDifficultyStats(highest, lowest, average);
    EXPECT_FLOAT_EQ(average, 0.0f);
}

TEST_F(Difficulty, TheLookAheadMovesTowardsTheWindowOfTheHighestLevel) {
    levels.dynamicActive = false;
    levels.visualDensity[2] = 2.0f;
    progress.phraseStates[0].currentLevel = 2;
    levels.PublishDifficultySummary(true, 0.0f);
    // The first publish takes the window at once, even with no time passed.
    EXPECT_FLOAT_EQ(levels.noteLookAhead, 1.6f);
    progress.phraseStates[0].currentLevel = 0;
    levels.PublishDifficultySummary(false, 0.5f);
    // Later publishes move by the time passed: 1.6 less 0.5 is 1.1. Another 0.5 would give 0.6, so
    // the value stops at level 0's window of 0.8.
    EXPECT_FLOAT_EQ(levels.noteLookAhead, 1.1f);
    levels.PublishDifficultySummary(false, 0.5f);
    EXPECT_FLOAT_EQ(levels.noteLookAhead, 0.8f);
}

}  // namespace
