// The riff games: the section a game takes, the leveller's success rule,
// error limit and levels, the free speed's drop and texts, the
// accelerator's stretch steps and forced speed, the registry rows, and
// which song modes keep a note score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/GameRegistry.h"
#include "game/play/NoteBook.h"
#include "game/play/PhraseLevels.h"
#include "game/play/PracticeGameKinds.h"
#include "game/play/RiffAcceleratorGame.h"
#include "game/play/RiffFreeSpeedGame.h"
#include "game/play/RiffLevellerGame.h"
#include "game/play/tests/RiffCharts.h"
#include "tov/Streams/DataStream.h"

namespace {

using riffcharts::Attributes;
using riffcharts::Chart;
using riffcharts::Command;

// Records the names of the events a game sends, through either send call, and drops their
// arguments. Tests ask Heard whether a name came; the list grows over the whole test, so a test
// that looks at a later attempt has to clear it first.
struct EventScripts : ITQSongScripts {
    void SendEvent(const char* name, const int32_t*, const char*) override { Add(name); }
    void SendEventWithArguments(const char* name, const tov::DataStream&, bool) override {
        Add(name);
    }
    void Add(const std::string& name) {
        // A name is kept if it starts with "On", does not contain "Riff", and either names one of
        // the three games or is OnMasteryLevelChanged. Heard is false for any other name even when
        // it was sent, so a test for a new kind of event needs this filter widened first.
        if (name.rfind("On", 0) == 0 && name.find("Riff") == std::string::npos &&
            (name.find("Leveller") != std::string::npos ||
             name.find("FreeSpeed") != std::string::npos ||
             name.find("Accelerator") != std::string::npos || name == "OnMasteryLevelChanged"))
            events.push_back(name);
    }
    bool Heard(const std::string& name) const {
        return std::find(events.begin(), events.end(), name) != events.end();
    }
    std::vector<std::string> events;
};

// Keeps two logs of the audio calls. The first holds just the posts whose name contains
// "VevoDuvaruri", so that back() and the counts in the tests are not disturbed by song events; the
// second holds each call in order, for tests about what comes before what.
struct SoundLog : ITQSongAudio {
    int32_t PostEvent(const char* name, bool) override {
        if (std::string(name).find("VevoDuvaruri") != std::string::npos) sounds.push_back(name);
        calls.push_back(std::string("post ") + name);
        return -1;
    }
    bool AttachEventEffect(const char* effect, const char* event) override {
        calls.push_back(std::string("attach ") + effect + " " + event);
        return true;
    }
    bool DetachEventEffect(const char* event) override {
        calls.push_back(std::string("detach ") + event);
        return true;
    }
    std::vector<std::string> sounds;
    std::vector<std::string> calls;  // posts and effect changes, in order
};

// Serves the start command, the song attributes and the result root. The command and attributes
// stay empty until a test sets them, which is how a game without a command is made.
struct Database : ITQResultsData {
    JSONObjectPtr GetTransientRoot() override { return root; }
    JSONObjectPtr GetSongAttributes(const tov::ID128&) override { return attributes; }
    JSONObjectPtr GetGameStartCommand() override { return command; }
    JSONObjectPtr root = new JSONObject();
    JSONObjectPtr attributes;
    JSONObjectPtr command;
};

// The player has played every phrase at level 0 so far.
void AtLevelZero(TQGame_PlaySong& game) {
    // The phrase states have to exist before this runs, so each caller does it after
    // BuildJudgingRoad. All four levels are set together to keep lowest, current and highest
    // consistent.
    for (TQPhraseState& phrase : game.GetProgress()->phraseStates)
        phrase.startLevel = phrase.currentLevel = phrase.lowestLevel = phrase.highestLevel = 0;
}

// A riff game whose attempt counts and clock the test sets.
template <typename Mode>
class Scripted : public Mode {
public:
    // These three values replace the judged counts and the clock, so a test can reach an exact
    // accuracy or freeze length without playing notes or waiting.
    float hits = 0.0f;
    float misses = 0.0f;
    double clock = 0.0;
    float AttemptHits() const override { return hits; }
    float AttemptMisses() const override { return misses; }
    double Clock() override { return clock; }
    // The this-> is required: the base class depends on Mode, and the compiler would not look for
    // the member there without it.
    void SetAttempts(uint32_t attempts) { this->m_attemptsLeft = attempts; }
    void SetEventName(const char* name) { this->SetSongEventName(name); }
    // The accelerator's.
    void SetStartSpeed(float speed) { this->m_startSpeed = speed; }
    // Member functions of a template are compiled when they are used, so a mode without this
    // member can still be wrapped as long as no test calls the function on it.
    void SetMeasuredSpeed(float speed) { this->m_speedDrop.speed = speed; }
    // The section as a mode's own rules would change it.
    TQRiffSection& Section() { return this->m_section; }
    // One song frame at t with the attempt's counts.
    int32_t Frame(float t, float hitCount, float missCount) {
        // Time and counts are in place before the update, which judges with them. The counts are
        // totals for the attempt and not what was added since the last frame: 10 hits and then 19
        // means nine new ones.
        this->SetSongTime(t);
        hits = hitCount;
        misses = missCount;
        return this->UpdateSong();
    }
};

// Shared fixture of the three games. Start wires the ports, the chart and the command into the
// game and leaves it in the song state; the tests then drive it with Frame and read the outcome
// from the game and from the logs.
template <typename Mode>
class RiffTest : public ::testing::Test {
protected:
    // A game on the chart, started on the command's section (none: the
    // whole song), in the song state.
    void Start(TQSongDataPtr songChart, int32_t first, int32_t last) {
        chart = songChart;
        // A negative first leaves the command and attributes empty, so the game finds no section
        // to take. Otherwise the attributes describe exactly as many iterations as the chart has,
        // with the same ten second times.
        if (first >= 0) {
            database.command = Command(first, last);
            database.attributes = Attributes(int32_t(chart->phraseIterations.size()));
        }
        // The order matters from here on: ports and chart come before the judging road, the road
        // before the phrase levels, and the levels before OnGameStart, so that the game starts
        // with its output connected and each phrase at level 0.
        ports.scripts = &scripts;
        ports.audio = &audio;
        game.SetPorts(ports);
        TQFlowPorts flow;
        flow.results = &database;
        game.SetFlowPorts(flow);
        game.SetChart(chart.Get());
        game.BuildJudgingRoad();
        AtLevelZero(game);
        game.OnGameStart();
        game.ChangeState(kPlayStateSong);
    }
    // Asks the game to fill a fresh object and takes the "Performance" member out of it. Both
    // steps are checked, so a game that reports nothing fails here as well as at the caller's
    // comparison.
    JSONObjectPtr Performance() {
        JSONObjectPtr object = new JSONObject();
        EXPECT_TRUE(game.DestroyHelper(object.Get()));
        JSONObjectPtr performance;
        EXPECT_TRUE(object->GetObjectMember(JSONKey::Intern("Performance"), performance));
        return performance;
    }
    // A missing member or one that is not a number gives -1.0, so it cannot be mistaken for a real
    // value of 0.
    static double Number(const JSONObjectPtr& object, const char* name) {
        JSONValuePtr value = object->GetMember(JSONKey::Intern(name));
        return value != nullptr && value->AsNumber() != nullptr ? value->AsNumber()->GetValue()
                                                                : -1.0;
    }
    static std::string Text(const JSONObjectPtr& object, const char* name) {
        tov::utf8string text;
        object->GetStringMember(JSONKey::Intern(name), text);
        return text.c_str();
    }

    // Members are destroyed in reverse order. The game is declared last and goes first, while the
    // chart, logs and database it was given pointers to still exist; keep it last when adding
    // members.
    TQSongDataPtr chart;
    EventScripts scripts;
    SoundLog audio;
    Database database;
    TQSongGamePorts ports;
    Scripted<Mode> game;
};

//===--- the common section ---------------------------------------------===//

using LevellerTest = RiffTest<TQGame_PlaySong_Riff_Leveller>;

// An attempt of a riff mode counts the full eight beats in, where the song
// game's start counts four.
TEST_F(LevellerTest, AnAttemptCountsTheFullCountIn) {
    TQSongDataPtr songChart = Chart({2, 2});
    // Forty beats half a second apart cover the 20 seconds of the two iterations. Every fourth
    // beat opens a measure and carries its number, as beat 8 opens measure 2; the beats between
    // carry -1.
    for (int32_t k = 0; k < 40; ++k) {
        TQChartBeat& beat = songChart->beats.emplace_back();
        beat.time = 0.5f * float(k);
        beat.beatInMeasure = int16_t(k % 4);
        beat.measureStart = k % 4 == 0 ? 1 : 0;
        beat.measure = k % 4 == 0 ? int16_t(k / 4) : int16_t(-1);
    }
    Start(songChart, -1, -1);
    // Eight beats of 0.5 s make 4.0 s; a count-in of four beats would give 2.0.
    EXPECT_NEAR(game.GetCountInLength(), 8.0f * 0.5f, 1e-4f);
}

// Shows what each query answers without iterations: the section runs from 0 to the default end,
// the mastery and level count are 0, and the title is the error text.
TEST_F(LevellerTest, WithoutACommandTheSectionIsTheEntityTimes) {
    Start(Chart({2, 2}), -1, -1);
    EXPECT_FALSE(game.GetSection().HasIterations());
    EXPECT_FALSE(game.IsFromCommand());
    EXPECT_EQ(game.GetSectionStartTime(), 0.0f);
    EXPECT_EQ(game.GetSectionEndTime(), TQGame_PlaySong_Riff::kDefaultSectionEnd);
    EXPECT_EQ(game.Mastery(), 0);
    // Starts at -1 so that the 0 expected below shows that GetMasteryAtLevel writes its output
    // even when it returns false.
    int32_t percent = -1;
    EXPECT_FALSE(game.GetMasteryAtLevel(2, percent));
    EXPECT_EQ(percent, 0);
    EXPECT_EQ(game.GetLevelCount(), 0);
    EXPECT_STREQ(game.GetTitle().c_str(), "$[-1]Error");
}

TEST_F(LevellerTest, TheSectionsLevelsPlayInsideItAndThePhrasesElsewhere) {
    Start(Chart({3, 3, 3, 3}), 1, 2);
    EXPECT_STREQ(game.GetTitle().c_str(), "$[-1]Interval from 1 to 2");
    // Two iterations of four notes each; the eight notes outside the section are not counted.
    EXPECT_EQ(game.GetNoteCount(), 8);
    // SetLevel counts from one while the stored levels count from zero, so level 3 appears as 2
    // inside the section. Iterations 0 and 3 stay at their phrases' level 0.
    game.SetLevel(3);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const bool inside = i == 1 || i == 2;
        EXPECT_EQ(game.GetPhraseIterationId(i), inside ? 2 : 0);
        EXPECT_EQ(game.GetLevels()->GetPhraseIterationLevel(i), inside ? 2 : 0);
    }
}

// The difficulty the song game publishes covers the section alone: a
// phrase at level 3 outside it leaves the section's highest at its own.
TEST_F(LevellerTest, TheDifficultyStatsCoverTheSectionOnly) {
    Start(Chart({3, 3, 3, 3}), 1, 2);
    TQArrangementProgress& progress = *const_cast<TQArrangementProgress*>(game.GetProgress());
    // Phrase 0 lies outside the section of iterations 1 to 2. If it were counted, the highest
    // level would come out as 3 and the average above 1.
    for (int32_t p = 0; p < 4; ++p) progress.phraseStates[size_t(p)].currentLevel = p == 0 ? 3 : 1;
    game.Frame(0.5f, 0.0f, 0.0f);
    float highest = 0.0f, lowest = 0.0f, average = 0.0f;
    game.GetLevels()->ComputeDifficultyStats(highest, lowest, average);
    EXPECT_FLOAT_EQ(highest, 1.0f);
    EXPECT_FLOAT_EQ(lowest, 1.0f);
    EXPECT_FLOAT_EQ(average, 1.0f);
}

// Every frame lays out the whole song's iteration levels: the section's
// current level inside the section, the phrase's current level elsewhere,
// each capped at its phrase's maximum. A frame whose inputs did not change
// may skip the walk, so after every frame of a run in which each input
// changes in turn (the section's levels through the mode and by hand, a
// phrase's level written directly, an iteration's level set by someone
// else, another chart) every iteration must hold what the rule gives.
TEST_F(LevellerTest, EveryFrameLeavesTheLevelsTheWholeSongWalkGives) {
    // The maxima differ on purpose, so the cap matters: iteration 1 is in the section, but its
    // phrase stops at level 1 and stays there when the section plays at 2. The highest maximum of
    // 3 gives the chart four levels, 0 to 3.
    Start(Chart({3, 1, 2, 3, 0, 2}), 1, 3);
    // Works the expected levels out again from the game's present chart, section and progress at
    // each call, so a later step may change any of them without new expected numbers.
    auto expectRule = [&](const char* step) {
        SCOPED_TRACE(step);
        const TQSongData& songChart = *game.GetChart();
        const TQArrangementProgress& progress = *game.GetProgress();
        const TQRiffSection& section = game.GetSection();
        ASSERT_EQ(progress.iterationStates.size(), songChart.phraseIterations.size());
        const int32_t levels = int32_t(songChart.levels.size());
        for (size_t i = 0; i < songChart.phraseIterations.size(); ++i) {
            const int32_t phrase = songChart.phraseIterations[i].phrase;
            // Section levels are indexed from the section's first iteration: with first = 1,
            // iteration 3 reads currentLevels[2]. A negative difference means the iteration comes
            // before the section.
            const int32_t inSection = int32_t(i) - section.first;
            int32_t level = inSection >= 0 && int32_t(i) <= section.last
                                ? section.currentLevels[size_t(inSection)]
                                : std::max(progress.phraseStates[size_t(phrase)].currentLevel, 0);
            level = std::min(level, songChart.phrases[size_t(phrase)].maxDifficulty);
            // A phrase without a level was already raised to 0 above, so only a negative section
            // level or a negative maximum gets here and turns into 1.
            if (level < 0) level = 1;
            level = std::clamp(level, 0, levels - 1);
            EXPECT_EQ(progress.iterationStates[i].level, level) << "iteration " << i;
        }
    };
    // The time starts inside iteration 1, the section's first. The 17 frames of all the steps add
    // less than 0.3 s, so it never leaves that iteration, and the levels change through the test's
    // own steps and not through an attempt reaching its end.
    float t = 10.5f;
    auto frames = [&](int32_t count, const char* step) {
        for (int32_t k = 0; k < count; ++k, t += 1.0f / 60.0f) game.Frame(t, 1, 0);
        expectRule(step);
    };
    frames(3, "the first frames");
    // SetLevel sends the game back to the song intro, so the song state has to be set again before
    // the next frames.
    game.SetLevel(3);
    game.ChangeState(kPlayStateSong);
    frames(2, "the section at level 3 through the mode");
    // Entry 2 belongs to iteration 3, since the section begins at 1. The change goes past the
    // mode's functions, so a skipped walk would leave the old level standing.
    game.Section().currentLevels[2] = 0;
    frames(2, "one section level by hand");
    game.GetProgress()->phraseStates[5].currentLevel = 2;
    frames(2, "a phrase past the section written directly");
    // Level -1 outside the section is expected to play as 0.
    game.GetProgress()->phraseStates[0].currentLevel = -1;
    frames(2, "a phrase before the section without a level");
    game.GetProgress()->phraseStates[2].currentLevel = 0;
    frames(2, "a phrase inside the section: the section's level stands");
    // Here the inputs stay the same and the results are altered: iteration 4 gets 3 although its
    // phrase allows 0, and iteration 1 gets 0 inside the section. The next frames must restore
    // both, so comparing inputs alone is not enough to skip the walk.
    game.GetProgress()->SetIterationLevel(4, 3);
    game.GetProgress()->SetIterationLevel(1, 0);
    frames(2, "iteration levels set by someone else");

    // Seven iterations replace six and all maxima become 2, so the number of states and the caps
    // change together. Phrase 6, set to level 1 below, exists only in this chart.
    TQSongDataPtr other = Chart({2, 2, 2, 2, 2, 2, 2});
    game.SetChart(other.Get());
    game.BuildJudgingRoad();
    AtLevelZero(game);
    game.GetProgress()->phraseStates[6].currentLevel = 1;
    frames(2, "another chart");
}

//===--- leveller ---------------------------------------------------------===//

TEST_F(LevellerTest, AnAttemptNeedsAccuracyAndACleanIteration) {
    // Counts are totals at the end of iteration 0 and at the end of the section. The rows surround
    // an accuracy of 0.9: 19 of 21 is about 0.905, 9 of 10 meets it exactly and 8 of 9 is about
    // 0.889. In the first row both iterations contain a miss, so its accuracy is not enough.
    const struct {
        const char* name;
        float firstHits, firstMisses, hits, misses;
        bool success;
    } cases[] = {
        {"19/2 without a clean iteration", 10, 1, 19, 2, false},
        {"19/2 with a clean iteration", 10, 0, 19, 2, true},
        {"9/1 is exactly 0.9", 5, 0, 9, 1, true},
        {"8/1 is below", 5, 0, 8, 1, false},
    };
    // Each row builds its own game, so attempts, levels and events left by one row cannot reach
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted<TQGame_PlaySong_Riff_Leveller> leveller;
        EventScripts events;
        TQSongGamePorts songPorts;
        songPorts.scripts = &events;
        leveller.SetPorts(songPorts);
        Database data;
        data.command = Command(0, 1);
        data.attributes = Attributes(3);
        TQFlowPorts flow;
        flow.results = &data;
        leveller.SetFlowPorts(flow);
        TQSongDataPtr songChart = Chart({3, 3, 3});
        leveller.SetChart(songChart.Get());
        leveller.BuildJudgingRoad();
        AtLevelZero(leveller);
        leveller.OnGameStart();
        leveller.ChangeState(kPlayStateSong);
        EXPECT_EQ(leveller.Frame(1.0f, 0, 0), TQGame_PlaySong::kStay);
        leveller.Frame(9.0f, c.firstHits, c.firstMisses);
        // The time has crossed the boundary at 10 s with the counts unchanged, so iteration 0 is
        // judged on its own notes before those of iteration 1 are added.
        leveller.Frame(11.0f, c.firstHits, c.firstMisses);
        leveller.Frame(19.0f, c.hits, c.misses);
        // The section ends at 20 s and the attempt is judged. The game goes on in both outcomes,
        // since a failure leaves attempts and a success leaves higher levels to reach.
        EXPECT_EQ(leveller.Frame(20.0f, c.hits, c.misses), TQGame_PlaySong::kStay);
        EXPECT_EQ(events.Heard("OnLevellerPerformanceSuccess"), c.success);
        EXPECT_EQ(events.Heard("OnLevellerPerformanceIncomplete"), !c.success);
        // A success costs no attempt and raises both iterations from level 0 to 1; a failure takes
        // one of the five and leaves the levels alone.
        EXPECT_EQ(leveller.GetAttemptsLeft(), c.success ? 5u : 4u);
        EXPECT_EQ(leveller.GetSection().currentLevels, std::vector<int32_t>(2, c.success ? 1 : 0));
        EXPECT_EQ(leveller.GetCurrentState(), kPlayStateSongIntro);
    }
}

TEST_F(LevellerTest, TheErrorLimitCostsAnAttemptOrEndsTheLastOne) {
    Start(Chart({3, 3, 3}), 0, 1);
    game.Frame(1.0f, 1, 0);
    // Three misses stop the attempt at 5 s, far from the section's end at 20 s. Two misses on a
    // section of the same size were still played to the end in the test above.
    EXPECT_EQ(game.Frame(5.0f, 1, 3), TQGame_PlaySong::kStay);
    EXPECT_TRUE(scripts.Heard("OnLevellerPerformanceTooManyError"));
    EXPECT_EQ(game.GetAttemptsLeft(), 4u);
    EXPECT_EQ(game.GetCurrentState(), kPlayStateSongIntro);

    // The first attempt has already sent the event that must be absent below, so the log is
    // emptied before the last attempt.
    scripts.events.clear();
    game.ChangeState(kPlayStateSong);
    game.SetAttempts(1);
    game.Frame(1.0f, 1, 0);
    EXPECT_EQ(game.Frame(5.0f, 1, 3), TQGame_PlaySong::kDone) << "judged at once, and lost";
    EXPECT_FALSE(scripts.Heard("OnLevellerPerformanceTooManyError"));
    EXPECT_EQ(game.GetAttemptsLeft(), 0u);
    EXPECT_TRUE(game.HasResult());
    // Completed and succeeded are separate: a lost challenge is completed because it has run to
    // its end.
    EXPECT_TRUE(game.GetCareerResult().completed);
    EXPECT_FALSE(game.GetCareerResult().succeeded);
}

TEST_F(LevellerTest, SetLevelZeroGivesEveryIterationItsMaximum) {
    Start(Chart({2, 5, 1}), 0, 2);
    // Zero stands for the highest level, taken for each iteration from its own phrase. The mastery
    // rises to 100 at once, but the best levels stay at 0 because nothing has been played.
    game.SetLevel(0);
    EXPECT_EQ(game.GetSection().currentLevels, (std::vector<int32_t>{2, 5, 1}));
    EXPECT_EQ(game.GetSection().bestLevels, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(game.Mastery(), 100);
    game.SetLevel(2);
    EXPECT_EQ(game.GetSection().currentLevels, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(game.GetSection().bestLevels, (std::vector<int32_t>{0, 0, 0})) << "kept from before";
    EXPECT_EQ(audio.sounds.back(), "Play_VevoDuvaruri_Leveller_InGame_TryAgain");
}

// SetLevel starts the attempt over from any state: the song intro comes
// next, and a game already there stays.
TEST_F(LevellerTest, SetLevelFromAnyStateLeadsToTheSongIntro) {
    // The song intro is in the list too, for the case where the game already is in the state
    // SetLevel leads to.
    const uint16_t states[] = {kPlayStateSong, kPlayStateTuning, kPlayStateOutroPresentation,
                               kPlayStateSongIntro};
    Start(Chart({2, 2}), 0, 1);
    for (const uint16_t state : states) {
        SCOPED_TRACE(state);
        game.ChangeState(state);
        game.SetLevel(2);
        EXPECT_EQ(game.GetCurrentState(), kPlayStateSongIntro);
        EXPECT_EQ(game.GetSection().currentLevels, (std::vector<int32_t>{1, 1}));
    }
}

// Counts the statistics reports the results pass asks for.
class CountedLeveller : public Scripted<TQGame_PlaySong_Riff_Leveller> {
public:
    // The call is still passed on, so counting is the only difference from the scripted game.
    bool ReportSessionStats() override {
        ++reports;
        return Scripted<TQGame_PlaySong_Riff_Leveller>::ReportSessionStats();
    }
    int reports = 0;
};

// A challenge with its result reports its statistics at the results pass
// even when the song's position was never known; without a result the
// song game's pass decides, and it reports nothing then.
TEST(LevellerResults, AChallengeWithItsResultReportsAtTheResultsPass) {
    // The lost round uses the last attempt up with three misses, which produces a result; the
    // other plays no frame and has none. Everything else is the same, so the difference in reports
    // comes from the result.
    for (const bool lost : {true, false}) {
        SCOPED_TRACE(lost ? "challenge lost" : "no result yet");
        CountedLeveller leveller;
        EventScripts events;
        TQSongGamePorts songPorts;
        songPorts.scripts = &events;
        leveller.SetPorts(songPorts);
        Database data;
        data.command = Command(0, 1);
        data.attributes = Attributes(3);
        TQFlowPorts flow;
        flow.results = &data;
        leveller.SetFlowPorts(flow);
        TQSongDataPtr songChart = Chart({3, 3, 3});
        leveller.SetChart(songChart.Get());
        leveller.BuildJudgingRoad();
        AtLevelZero(leveller);
        leveller.OnGameStart();
        leveller.ChangeState(kPlayStateSong);
        if (lost) {
            leveller.SetAttempts(1);
            leveller.Frame(1.0f, 1, 0);
            leveller.Frame(5.0f, 1, 3);
        }
        ASSERT_EQ(leveller.HasResult(), lost);
        // A precondition of the test: with a known position, a report could come from the song
        // game's own pass and would prove nothing about the result.
        ASSERT_FALSE(leveller.IsSongPositionKnown());
        // PrepareSession returns false in both rounds, so only the count tells them apart.
        EXPECT_FALSE(leveller.PrepareSession());
        EXPECT_EQ(leveller.reports, lost ? 1 : 0);
    }
}

TEST_F(LevellerTest, MasteringTheSectionAtTheFirstAttemptIsReported) {
    // With a maximum of 0 in each phrase, level 0 is already the top and one good attempt masters
    // the section. The chorus covers 0 to 30 s and contains iteration 1, so its name and number
    // replace the interval text in the title.
    Start(Chart({0, 0, 0}, 4, {{"chorus", 1, 0.0f, 30.0f}}), 1, 1);
    EXPECT_STREQ(game.GetTitle().c_str(), "chorus #1");
    game.Frame(10.5f, 0, 0);
    game.Frame(11.0f, 0, 0);
    game.Frame(15.0f, 4, 0);
    // All four notes are hit when the section ends at 20 s, and no higher level is left, so the
    // game finishes where it would otherwise start another attempt.
    EXPECT_EQ(game.Frame(20.0f, 4, 0), TQGame_PlaySong::kDone);
    EXPECT_TRUE(scripts.Heard("OnLevellerPerformanceMaxed"));
    JSONObjectPtr performance = Performance();
    EXPECT_EQ(Text(performance, "SubHeader"), "$[6104]You mastered chorus #1!");
    EXPECT_EQ(Text(performance, "Header"), "$[6114]Leveller Complete");
    EXPECT_EQ(Number(performance, "MasteryCurrent"), 100.0);
    JSONObjectPtr sounds;
    ASSERT_TRUE(performance->GetObjectMember(JSONKey::Intern("AudioEvents"), sounds));
    EXPECT_EQ(Text(sounds, "EventName"), "Play_VevoDuvaruri_Leveller_Results_LevelMax");
    // Without an object to fill, DestroyHelper reports false.
    EXPECT_FALSE(game.DestroyHelper(nullptr));
}

//===--- free speed -------------------------------------------------------===//

using FreeSpeedTest = RiffTest<TQGame_PlaySong_Riff_FreeSpeed>;

TEST_F(FreeSpeedTest, AnAttemptWithoutAFreezeCompletesTheChallenge) {
    Start(Chart({1, 1}), 0, 1);
    game.Frame(1.0f, 0, 0);
    // Nothing froze, so the speed is still full when the section ends with all eight notes hit,
    // and a single attempt is enough. The chart has no named sections, so the text below falls
    // back to the interval.
    EXPECT_EQ(game.Frame(20.0f, 8, 0), TQGame_PlaySong::kDone);
    EXPECT_EQ(game.GetHeader(), "$[6112]FreeSpeed Complete");
    EXPECT_EQ(game.GetSubHeader(), "$[6098]You can play Interval 0 to 1 at full speed!");
    EXPECT_TRUE(Performance()->GetMember(JSONKey::Intern("BestSpeed")) != nullptr);
}

TEST_F(FreeSpeedTest, AFreezeCostsSpeedAndPlaysTheDropLoopOnce) {
    Start(Chart({1}, 8), 0, 0);  // N = 8: a full freeze costs 12.5
    // Each row gives the speed that its freeze alone would leave. They fit a loss of 5 per second:
    // 1.0 s costs 5, and 2.5 s costs 12.5, the full share of 100 / 8.
    const struct {
        double seconds;
        float speed;
    } cases[] = {{1.0, 95.0f}, {2.5, 87.5f}};
    float expected = 100.0f;
    double clock = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        game.clock = clock;
        game.Frame(1.0f, 0, 0);
        game.FreezeSongAudio(false);
        // The clock moves in half seconds with a frame at each step, so one freeze spans several
        // frames. The small tolerance keeps rounding from dropping the last step.
        for (double t = 0.5; t <= c.seconds + 1e-9; t += 0.5) {
            game.clock = clock + t;
            game.Frame(1.0f, 0, 0);
        }
        game.UnfreezeSongAudio(false);
        // The extra second passes between the freezes and must not be charged.
        clock += c.seconds + 1.0;
        // Losses add up over the attempt: 100 - 5 = 95 after the first freeze, and 95 - 12.5 =
        // 82.5 after the second.
        expected -= 100.0f - c.speed;
        EXPECT_NEAR(game.GetSpeedDrop().speed, expected, 1e-3);
    }
    // The first freeze covers two stepped frames and the second five, yet each starts and stops
    // the loop once, which makes two of each sound.
    EXPECT_EQ(std::count(audio.sounds.begin(), audio.sounds.end(),
                         "Play_VevoDuvaruri_FreeSpeed_InGame_SpeedDrop"),
              2);
    EXPECT_EQ(std::count(audio.sounds.begin(), audio.sounds.end(),
                         "Stop_VevoDuvaruri_FreeSpeed_InGame_SpeedDrop"),
              2);
}

TEST_F(FreeSpeedTest, ASlowLastAttemptEndsTheChallengeWithItsSpeed) {
    Start(Chart({1}, 4, {{"solo", 3, 0.0f, 10.0f}}), 0, 0);
    // With one attempt left the slow run ends the challenge; the next test makes the same freeze
    // with all attempts left and starts over.
    game.SetAttempts(1);
    game.Frame(1.0f, 0, 0);
    game.FreezeSongAudio(false);
    game.clock = 100.0;  // the whole budget: 100 / 4
    game.Frame(1.0f, 0, 0);
    game.UnfreezeSongAudio(false);
    // A freeze of 100 s is limited to one note's share, 100 / 4 = 25, which leaves the 75.0% of
    // the text. The result is final, so no failure event is sent.
    EXPECT_EQ(game.Frame(10.0f, 4, 0), TQGame_PlaySong::kDone);
    EXPECT_EQ(game.GetHeader(), "$[6101]Challenge Over");
    EXPECT_EQ(game.GetSubHeader(), "$[6099]You completed the section at 75.0% speed");
    EXPECT_FALSE(scripts.Heard("OnFreeSpeedPerformanceFailed"));
}

TEST_F(FreeSpeedTest, ASlowAttemptWithAttemptsLeftStartsOverAtFullSpeed) {
    Start(Chart({1}, 4), 0, 0);
    game.Frame(1.0f, 0, 0);
    game.FreezeSongAudio(false);
    game.clock = 100.0;
    game.Frame(1.0f, 0, 0);
    game.UnfreezeSongAudio(false);
    EXPECT_EQ(game.Frame(10.0f, 4, 0), TQGame_PlaySong::kStay);
    EXPECT_TRUE(scripts.Heard("OnFreeSpeedPerformanceFailed"));
    // The speed goes back to 100 for the new attempt, while the best speed keeps the 75 just
    // reached and one of the five attempts is gone.
    EXPECT_EQ(game.GetSpeedDrop().speed, 100.0f);
    EXPECT_EQ(game.GetBestSpeed(), 75.0f);
    EXPECT_EQ(game.GetAttemptsLeft(), 4u);
    EXPECT_EQ(game.GetCurrentState(), kPlayStateSongIntro);
}

TEST_F(FreeSpeedTest, NoJudgedNoteNeverEndsAtTheSectionEnd) {
    Start(Chart({1, 1}), 0, 0);
    // The section ends at 10 s, but with neither a hit nor a miss there is nothing to judge and
    // the attempt goes on. At 25 s the time is past the song's length of 20 s, and that ends the
    // game.
    EXPECT_EQ(game.Frame(15.0f, 0, 0), TQGame_PlaySong::kStay);
    EXPECT_EQ(game.Frame(25.0f, 0, 0), TQGame_PlaySong::kDone) << "the song's end ends it";
}

//===--- accelerator ------------------------------------------------------===//

using AcceleratorTest = RiffTest<TQGame_PlaySong_Riff_Accelerator>;

TEST(Accelerator, StretchAndShownSpeed) {
    using A = TQGame_PlaySong_Riff_Accelerator;
    // The shown speed falls by one for every four of stretch above 100, limited to 0 to 100: 220
    // gives 100 - 120 / 4 = 70, and 175 gives 81.25, shown as 81. Stretches of 1000 and 0 fall
    // outside and take the limits.
    const struct {
        float stretch;
        int32_t shown;
    } cases[] = {{400.0f, 25}, {100.0f, 100}, {220.0f, 70},
                 {175.0f, 81}, {1000.0f, 0},  {0.0f, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stretch);
        EXPECT_EQ(A::DisplayedSpeed(c.stretch), c.shown);
    }
    // The two conversions differ. A forced 50 becomes 300, which is shown as 50 again, but a
    // measured 60 becomes 220 and is shown as 70.
    EXPECT_FLOAT_EQ(A::StretchOfMeasuredSpeed(60.0f), 220.0f);
    EXPECT_FLOAT_EQ(A::StretchOfForcedSpeed(50.0f), 300.0f);
}

TEST_F(AcceleratorTest, TheMeasuredSpeedThenCleanStepsReachFullSpeed) {
    Start(Chart({1}, 4), 0, 0);
    EXPECT_TRUE(game.IsFirstPass());
    // The measuring attempt ends clean with 40 % lost.
    game.Frame(1.0f, 0, 0);
    // Sets the measured speed directly in place of the freezes that would lower it, after the
    // attempt's first frame and before the section ends at 10 s.
    game.SetMeasuredSpeed(60.0f);
    EXPECT_EQ(game.Frame(10.0f, 4, 0), TQGame_PlaySong::kStay);
    EXPECT_FLOAT_EQ(game.GetStretch(), 220.0f);
    EXPECT_EQ(TQGame_PlaySong_Riff_Accelerator::DisplayedSpeed(game.GetStretch()), 70);
    EXPECT_TRUE(scripts.Heard("OnAcceleratorPerformanceFirstEnd"));
    EXPECT_EQ(game.GetAttemptsLeft(), 5u);

    // Each clean attempt takes 45 off the stretch: 220, 175, 130, and then 100, because the step
    // to 85 is stopped at full speed. Arriving at 100 does not finish the challenge; an attempt
    // has to be played at that stretch.
    const float steps[] = {175.0f, 130.0f, 100.0f};
    for (float expected : steps) {
        SCOPED_TRACE(expected);
        game.ChangeState(kPlayStateSong);
        EXPECT_EQ(game.Frame(10.0f, 4, 0), TQGame_PlaySong::kStay);
        EXPECT_FLOAT_EQ(game.GetStretch(), expected);
        EXPECT_EQ(game.GetAttemptsLeft(), 5u) << "a clean attempt costs nothing";
    }
    // This attempt runs at full speed with one miss in four notes. It costs an attempt and the
    // challenge continues; the clean repeat after it is what ends the game.
    game.ChangeState(kPlayStateSong);
    EXPECT_EQ(game.Frame(10.0f, 3, 1), TQGame_PlaySong::kStay);
    EXPECT_EQ(game.GetAttemptsLeft(), 4u) << "a miss costs one";
    EXPECT_TRUE(scripts.Heard("OnAcceleratorPerformanceFailed"));
    game.ChangeState(kPlayStateSong);
    EXPECT_EQ(game.Frame(10.0f, 4, 0), TQGame_PlaySong::kDone);
    EXPECT_TRUE(game.PassedAtFullSpeed());
    EXPECT_EQ(game.GetHeader(), "$[6113]Accelerator Complete");
}

TEST_F(AcceleratorTest, TheSongAudioPlaysThroughTheTimeStretchUntilTheGameEnds) {
    Start(Chart({1}, 4), 0, 0);
    game.SetEventName("Play_Riff_Song");
    // Emptied so that the first two entries below come from SyncAudioPosition and not from the
    // start of the game.
    audio.calls.clear();
    game.SyncAudioPosition();
    ASSERT_GE(audio.calls.size(), 2u);
    EXPECT_EQ(audio.calls[0], "attach Default_Time_Stretch Play_Riff_Song");
    EXPECT_EQ(audio.calls[1], "post Play_Riff_Song")
        << "the effect is in place before the song starts";
    audio.calls.clear();
    game.OnGameEnd();
    // Only the presence of the detach is checked, as the game may make other audio calls while it
    // ends.
    EXPECT_NE(std::find(audio.calls.begin(), audio.calls.end(), "detach Play_Riff_Song"),
              audio.calls.end());
}

TEST_F(AcceleratorTest, AForcedSpeedHoldsUntilTheAccelerationResumes) {
    Start(Chart({1}, 4), 0, 0);
    game.SetStartSpeed(50.0f);
    // The start speed is the lower limit for a forced one: 10 is raised to 50, giving 100 + 50 * 4
    // = 300, where 10 itself would give 460. Forcing also ends the first pass and returns to the
    // song intro.
    game.ForceSetSpeed(10.0f);
    EXPECT_FLOAT_EQ(game.GetStretch(), 300.0f);
    EXPECT_FALSE(game.IsFirstPass());
    EXPECT_EQ(game.GetCurrentState(), kPlayStateSongIntro);
    game.ChangeState(kPlayStateSong);
    game.Frame(10.0f, 4, 0);
    EXPECT_FLOAT_EQ(game.GetStretch(), 300.0f) << "a clean attempt keeps the forced speed";
    EXPECT_EQ(audio.sounds.back(), "Play_VevoDuvaruri_Accelerator_InGame_SpeedUp");
    // At a forced 100 a clean attempt would normally complete the challenge, but the game stays
    // because the player holds the speed.
    game.ForceSetSpeed(100.0f);
    game.ChangeState(kPlayStateSong);
    EXPECT_EQ(game.Frame(10.0f, 4, 0), TQGame_PlaySong::kStay) << "full speed, forced: goes on";
    // A speed that is not a number must not reach the stretch, which is still 100 afterwards.
    game.ForceSetSpeed(std::nanf(""));
    EXPECT_FLOAT_EQ(game.GetStretch(), 100.0f);
    // Clearing the forced state is enough: the stretch is already 100, so the next clean attempt
    // completes the challenge.
    game.ResumeAcceleration();
    EXPECT_FALSE(game.IsForced());
    game.ChangeState(kPlayStateSong);
    EXPECT_EQ(game.Frame(10.0f, 4, 0), TQGame_PlaySong::kDone);
}

TEST_F(AcceleratorTest, TheErrorLimitWithOneAttemptLeftEndsTheChallenge) {
    Start(Chart({1, 1}), 0, 1);
    game.SetAttempts(1);
    game.Frame(1.0f, 0, 0);
    // Three misses end the attempt at 5 s, and as it was the last one the challenge is over. The
    // event for too many errors belongs to attempts that can be repeated and is not sent.
    EXPECT_EQ(game.Frame(5.0f, 1, 3), TQGame_PlaySong::kDone);
    EXPECT_FALSE(scripts.Heard("OnAcceleratorPerformanceTooManyError"));
    EXPECT_EQ(game.GetHeader(), "$[6101]Challenge Over");
}

//===--- the registry and the scripts' kinds ------------------------------===//

TEST(RiffRegistry, EachRiffGameIsMadeByBothNamesAndOnlyTheAcceleratorTakesASpeed) {
    // Each game is registered with and without the TQGame_ prefix, and both names have to give a
    // game with the same interfaces.
    const struct {
        const char* name;
        bool accelerator;
    } cases[] = {{"PlaySong_Riff_Leveller", false},   {"TQGame_PlaySong_Riff_Leveller", false},
                 {"PlaySong_Riff_FreeSpeed", false},  {"TQGame_PlaySong_Riff_FreeSpeed", false},
                 {"PlaySong_Riff_Accelerator", true}, {"TQGame_PlaySong_Riff_Accelerator", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TQGame> game(TQCreateGame(c.name));
        ASSERT_NE(game, nullptr);
        EXPECT_NE(dynamic_cast<ITQRiffPracticeGame*>(game.get()), nullptr);
        EXPECT_EQ(dynamic_cast<ITQAcceleratorGame*>(game.get()) != nullptr, c.accelerator);
    }
    // The counterexample: a song game outside the riff modes must offer neither interface.
    std::unique_ptr<TQGame> flow(TQCreateGame("PlaySong_Flow"));
    EXPECT_EQ(dynamic_cast<ITQAcceleratorGame*>(flow.get()), nullptr);
    EXPECT_EQ(dynamic_cast<ITQRiffPracticeGame*>(flow.get()), nullptr);
}

//===--- note scores ------------------------------------------------------===//

// Every mode books a hit into its counters, but only the free play and the
// chord teacher add the note's points: the riff games, the lessons, the
// calibration and the first song keep no note score, and a replay shows the
// score it recorded.
struct ModeRow {
    const char* type;
    // Whether a booked hit adds to totalScore and hitNoteCount; allHits rises in either case.
    bool scores;
};

TEST(NoteScoreModes, OnlyTheModesThatKeepAScoreAddTheNotesPoints) {
    const ModeRow rows[] = {
        {"PlaySong_Flow", true},
        {"PlaySong_ChordTeacher", true},
        {"PlaySong_Riff_Leveller", false},
        {"PlaySong_Riff_FreeSpeed", false},
        {"PlaySong_Riff_Accelerator", false},
        {"PlaySong_Techniques", false},
        {"PlaySong_Tuner", false},
        {"PlaySong_FirstExperience", false},
        {"PlaySong_Replay", false},
    };
    for (const ModeRow& row : rows) {
        SCOPED_TRACE(row.type);
        TQSongDataPtr chart = riffcharts::Chart({2, 2});
        // The chart gives points for notes, so a total of 0 below comes from the mode and not from
        // a chart without scores.
        chart->scorePerNote = 1000.0;
        chart->maxScore = 100000.0;
        TQChartNote note;
        note.time = 1.0f;
        note.string = 2;
        note.fret = 3;
        note.iteration = 0;
        note.phrase = 0;
        // The level stores a copy, added before the game gets the chart and builds its road from
        // it.
        chart->levels[0].notes.push_back(note);

        std::unique_ptr<TQGame> made(TQCreateGame(row.type));
        auto* game = dynamic_cast<TQGame_PlaySong*>(made.get());
        ASSERT_NE(game, nullptr);
        game->SetChart(chart.Get());
        game->BuildJudgingRoad();
        ASSERT_NE(game->GetBook(), nullptr);

        TQGem gem;
        gem.noteTime = note.time;
        // Points at the chart's copy and not at the local note. Another note added to this level
        // later could move the vector's storage and leave the pointer dangling.
        gem.noteRecord = &chart->levels[0].notes[0];
        gem.isSingleNote = true;
        gem.isHit = true;
        gem.hitResult = true;
        // The hit is booked directly, without frames, ports or a song state, so the test depends
        // on the booking alone.
        game->BookNoteResult(true, gem);

        const TQNoteBook& book = *game->GetBook();
        // Checked first because it shows that the hit reached the book; without it, a mode that
        // booked nothing would also pass the zero checks below.
        EXPECT_EQ(book.allHits, 1.0f) << "every mode counts the hit";
        if (row.scores) {
            EXPECT_GT(book.totalScore, 0.0);
            EXPECT_EQ(book.hitNoteCount, 1.0);
        } else {
            EXPECT_EQ(book.totalScore, 0.0);
            EXPECT_EQ(book.hitNoteCount, 0.0);
        }
    }
}

}  // namespace
