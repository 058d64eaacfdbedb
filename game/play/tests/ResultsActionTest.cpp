// The results of a song: the phrase-statistics report with its phrase
// entities, the results action's steps and the results screen's entry,
// over a small entity world, a transient JSON root and recording ports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/PhraseStatsReport.h"
#include "game/play/ResultsAction.h"
#include "game/play/SongData.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tools/songgen/SongGenerator.h"

namespace {

using gameworld::Model;
using gameworld::Property;

// Such a property holds many entities under string keys, which the tests read back with
// GetPropertyKeys.
std::string AssocRef(uint32_t id, const char* name) {
    return "<property id=\"" + std::to_string(id) + "\" name=\"" + name +
           "\" type=\"AssocEntityRef\"><trait value=\"Mutable\"/></property>";
}

// One entity reference with an empty default. The fixture spawns no SongSaves entity, so the
// container has to be made on the way to the first song save.
std::string Ref(uint32_t id, const char* name) {
    return Property(id, name, "EntityRef", "");
}

// Answers the report from plain fields that a test sets directly; a field left null means the data
// does not exist. The entity and manager pointers are not owned here, the fixture keeps their
// targets alive.
class ResultsData : public ITQResultsData {
public:
    JSONObjectPtr GetTransientRoot() override { return root; }
    JSONObjectPtr GetSongAttributes(const tov::ID128&) override { return attributes; }
    JSONObjectPtr GetLastSongData(int32_t player) override {
        if (player < 0) return nullptr;
        const char* key = player == 0 ? "LastSong" : "LastSong_Player2";
        JSONObjectPtr last;
        // The object is made on the first request and found again afterwards, so a test can write
        // a value such as LongestStreak into it before the report reads it.
        if (!root->GetObjectMember(JSONKey::Intern(key), last) || last == nullptr)
            last = root->SetNewObjectMember(JSONKey::Intern(key));
        return last;
    }
    JSONObjectPtr GetProfileStats(int32_t, int32_t) override { return stats; }
    JSONObjectPtr FindTechniqueEntry(const tov::ID128&) override { return techniqueEntry; }
    JSONObjectPtr FindTechniquePlayNextEntry(const char* name, int32_t) override {
        // A lookup with find leaves the map unchanged on a miss and returns null, which stands for
        // a technique that has nothing to recommend.
        auto found = playNextByTechnique.find(name);
        return found != playNextByTechnique.end() ? found->second : JSONObjectPtr();
    }
    std::vector<JSONObjectPtr> ListPlayNextEntries(int32_t, const char* kind) override {
        return std::string(kind) == "Note" ? noteEntries : std::vector<JSONObjectPtr>{};
    }
    tun::EntityManager* GetEntityManager() override { return entities; }
    tun::FlatModelManager* GetFlatModelManager() override { return models; }
    tun::Entity* GetSessionStateEntity() override { return sessionState; }
    tun::Entity* GetProfileEntity(int32_t player) override {
        // Only player 0 has a profile. Tests for the second player rely on the null to see the
        // report stop.
        return player == 0 ? profile : nullptr;
    }
    bool AreProfilesLoaded() override { return profile != nullptr; }
    tov::utf8string GetPlayerName(int32_t) override { return tov::utf8string("Alice"); }
    // A later write to the same name replaces the earlier value, so a test that runs several
    // reports clears the map in between to prove that each one wrote.
    void SetRTPCValue(const char* name, float value) override { parameters[name] = value; }

    JSONObjectPtr root = new JSONObject();
    JSONObjectPtr attributes;
    JSONObjectPtr stats;
    JSONObjectPtr techniqueEntry;
    std::map<std::string, JSONObjectPtr> playNextByTechnique;
    std::vector<JSONObjectPtr> noteEntries;
    tun::EntityManager* entities = nullptr;
    tun::FlatModelManager* models = nullptr;
    tun::Entity* sessionState = nullptr;
    tun::Entity* profile = nullptr;
    std::map<std::string, float> parameters;
};

// Each recommendation becomes one line of kind, phrase and level, such as "accelerator 0 3", and
// the lines pile up until a test clears them.
struct RecordingCareer : ITQCareer {
    void RecommendFreeSpeed(int32_t phrase, int32_t, int32_t level) override {
        calls.push_back("free speed " + std::to_string(phrase) + " " + std::to_string(level));
    }
    void RecommendLeveller(int32_t phrase, int32_t, int32_t level) override {
        calls.push_back("leveller " + std::to_string(phrase) + " " + std::to_string(level));
    }
    void RecommendAccelerator(int32_t phrase, int32_t, int32_t level) override {
        calls.push_back("accelerator " + std::to_string(phrase) + " " + std::to_string(level));
    }
    void RecommendCommand(const char* command) override {
        calls.push_back(std::string("command ") + command);
    }
    size_t Count(const std::string& prefix) const {
        size_t n = 0;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. "accelerator 1" would also count phrase 10, which cannot occur with the two
        // phrases of these charts.
        for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    std::vector<std::string> calls;
};

struct RecordingStatistics : ITQStatistics {
    void ReportHighestPhraseLevel(int32_t, const tov::ID128&, int32_t level,
                                  const char* phrase) override {
        calls.push_back("highest " + std::to_string(level) + " " + phrase);
    }
    void ReportAveragePhraseLevel(int32_t, const tov::ID128&, float average) override {
        averages.push_back(average);
    }
    void ReportAccuracy(int32_t, const tov::ID128&, const char* name, float ratio) override {
        accuracies.push_back({name, ratio});
    }
    void ReportHighScore(int32_t, const tov::ID128&, uint64_t score, uint64_t,
                         uint64_t newBest) override {
        scores.push_back({score, newBest});
    }
    std::vector<std::string> calls;
    std::vector<float> averages;
    std::vector<std::pair<std::string, float>> accuracies;
    std::vector<std::pair<uint64_t, uint64_t>> scores;
};

// With nothing locked, the unlock keys of the play-next entries never hold a recommendation back,
// and the tests see only the choice between them.
struct OpenUnlocks : ITQUnlocks {
    bool IsLocked(const char*) override { return false; }
};

// The id must not be all zero, because the report and the save lookup both refuse a zero id.
tov::ID128 SongId() {
    tov::ID128 id;
    id.bytes[0] = 0x5F;
    id.bytes[15] = 0x42;
    return id;
}

// A test builds a chart with MakeChart, changes the levels or accuracies in progress, calls
// Report, and then reads what the ports recorded, the JSON entry or the saved entities. The world
// and the recorded calls last for the whole test, so a second Report adds to them.
class ResultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace songsaveprops;
        // The models form the chain that a save goes through: profile, container, song save,
        // phrase save. Only the profile, game and session state are spawned below; the entities
        // further down the chain are left for the code under test to create.
        world.AddModel(Model("Profile", 0x7E71001, Ref(kContainer, "SongSaves")));
        world.AddModel(Model("SongSaves", kContainerModel, AssocRef(kSongEntities, "Songs")));
        world.AddModel(
            Model("SongSave", kSongModel,
                  Property(kSongId, "SongId", "String", "") +
                      Property(kDisplayText, "DisplayText", "String", "") +
                      AssocRef(kPhraseEntities, "Phrases") +
                      Property(resultsprops::kPlayCount, "PlayCount", "UInt32", "0") +
                      Property(resultsprops::kMastered, "Mastered", "Boolean", "false")));
        world.AddModel(Model("PhraseSave", kPhraseModel,
                             Property(kPhraseName, "Name", "String", "") +
                                 Property(kHighestLevel, "Highest", "UInt32", "0") +
                                 Property(kCurrentLevel, "Current", "UInt32", "0") +
                                 Property(kCounter, "Counter", "SInt32", "0") +
                                 Property(kMaxDifficulty, "Top", "UInt32", "0")));
        world.AddModel(
            Model("Game", 0x7E71002, Property(resultsprops::kScore, "Score", "Float64", "0")));
        // Off by default, so the score bar is measured against the plain maximum until a test
        // switches master mode on.
        world.AddModel(
            Model("SessionState", 0x7E71003,
                  Property(resultsprops::kMasterMode, "MasterMode", "Boolean", "false")));
        world.Start();
        profile = world.Spawn("Profile");
        game = world.Spawn("Game");
        state = world.Spawn("SessionState");
        // These are raw pointers; the world and the three entity pointers of the fixture have to
        // outlive every use of data.
        data.entities = world.entities.Get();
        data.models = world.models.Get();
        data.profile = profile.Get();
        data.sessionState = state.Get();
        ports.results = &data;
        ports.career = &career;
        ports.statistics = &statistics;
        ports.unlocks = &unlocks;
    }

    // Two phrases over `bars` / 2 iterations (phrase 0 on the even ones).
    void MakeChart(int32_t bars = 16) {
        // Eight bars give four iterations in the phrase order 0, 1, 0, 1; sixteen give eight, four
        // for each phrase. Tests that index iterations directly depend on this pattern.
        songgen::SongSettings settings;
        settings.bars = bars;
        settings.phrases = 2;
        settings.techniques = false;
        chart = songgen::GenerateSong(settings).chart;
        // Init sizes the phrase and iteration states to the chart, so it has to follow every
        // change of chart and come before any state is set.
        progress.Init(*chart);
        // Full accuracy everywhere means that no iteration counts as weak until a test lowers it,
        // so a recommendation can be traced to the values the test set.
        for (TQPhraseIterationState& iteration : progress.iterationStates)
            iteration.bestAccuracy = 1.0f;
    }

    void SetScore(double score) {
        // A write returns 0 on success. The score stays in the game entity, so later reports in
        // the same test see it again until it is set anew.
        ASSERT_EQ(game->SetPropertyValue(resultsprops::kScore, &score, tun::Float64Type::kDataType),
                  0);
    }

    // The report with a fresh action: every switch on unless said.
    void Report(int32_t playerCode = 1, bool record = true) {
        // A new action for each report keeps totals of an earlier one out of the result. It stays
        // in the fixture afterwards so that a test can ask it for the score.
        action = std::make_unique<TQResultsAction>(ports);
        action->recordResults = record;
        action->updateMastery = action->countTechniques = action->storeHighScore = record;
        TQReportPhraseStats(data, *chart, progress, playerCode, game.Get(), SongId(), action.get());
    }

    // Gives null both when no report has created the array and when the slot holds nothing, so a
    // test can check that an entry is absent without looking for the array first.
    JSONObjectPtr Entry(uint32_t index) {
        JSONValuePtr plays = data.root->GetMember(JSONKey::Intern("SongPostPlays"));
        if (plays == nullptr || plays->AsArray() == nullptr) return nullptr;
        JSONValuePtr entry = plays->AsArray()->GetAt(index);
        return entry != nullptr ? JSONObjectPtr(entry->AsObject()) : JSONObjectPtr();
    }

    static JSONValuePtr At(const JSONObject* object, const char* path) {
        // The path steps through nested objects at its dots, as in "UIInfo.ScoreBar.Percent". The
        // cast below is needed because the counted pointer holds a non-const value.
        const JSONValue* found = object != nullptr ? object->FindPathConst(path) : nullptr;
        return JSONValuePtr(const_cast<JSONValue*>(found));
    }
    static std::string Text(const JSONObject* object, const char* path) {
        JSONValuePtr value = At(object, path);
        return value != nullptr && value->AsString() != nullptr ? value->AsString()->GetText()
                                                                : "<none>";
    }
    static double Number(const JSONObject* object, const char* path) {
        JSONValuePtr value = At(object, path);
        // No test expects -999, so a missing number cannot pass for an expected 0.
        return value != nullptr && value->AsNumber() != nullptr ? value->AsNumber()->GetValue()
                                                                : -999.0;
    }

    // Members are destroyed in reverse order: the action goes before the ports, progress and chart
    // it was given, and the world goes last, after the pointers to its entities.
    gameworld::World world;
    tun::EntityPtr profile, game, state;
    ResultsData data;
    RecordingCareer career;
    RecordingStatistics statistics;
    OpenUnlocks unlocks;
    TQFlowPorts ports;
    TQSongDataPtr chart;
    TQArrangementProgress progress;
    std::unique_ptr<TQResultsAction> action;
};

TEST_F(ResultsTest, WeakIterationsInARowRecommendTheAccelerator) {
    struct Case {
        const char* name;
        std::vector<float> ratios;  // phrase 0's iterations in turn
        bool recommended;
    };
    // A weak iteration adds one to the count and a good one sets it back to 0. The second case
    // counts 1, 2, 0, 0 and still recommends, so reaching two at any point decides, not the count
    // at the end.
    const Case cases[] = {
        {"0.8 0.95 0.8 0.8: counts 1, 0, 1, 2", {0.8f, 0.95f, 0.8f, 0.8f}, true},
        {"0.8 0.8 0.95: two in a row stay counted", {0.8f, 0.8f, 0.95f, 0.95f}, true},
        {"0.8 0.95 0.8 0.95: never two in a row", {0.8f, 0.95f, 0.8f, 0.95f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilding the chart puts every accuracy back to 1.0, so nothing carries over from the
        // previous case and phrase 1 stays strong throughout.
        MakeChart(16);
        career.calls.clear();
        for (TQPhraseState& phrase : progress.phraseStates) {
            phrase.currentLevel = phrase.highestLevel = 3;
            phrase.startLevel = 3;
            phrase.lowestLevel = 3;
        }
        // turn moves on only at iterations of phrase 0. Sixteen bars give it four of them, so each
        // case must list four ratios or the read runs past its vector.
        for (size_t k = 0, turn = 0; k < chart->phraseIterations.size(); ++k)
            if (chart->phraseIterations[k].phrase == 0)
                progress.iterationStates[k].bestAccuracy = c.ratios[turn++];
        Report();
        // One recommendation per phrase and report is expected; the trailing 3 is the level set
        // above.
        EXPECT_EQ(career.Count("accelerator 0 3"), c.recommended ? 1u : 0u);
        EXPECT_EQ(career.Count("accelerator 1"), 0u);
    }
}

TEST_F(ResultsTest, TheScoreBarFollowsTheScoreUpTo100000) {
    struct Case {
        double score;
        int32_t playerCode;
        const char* parameter;
        float value;
    };
    // The bar is the score divided by 1000 and held between 0 and 100: 45000 gives 45, 250000
    // would give 250 and is cut to 100. A negative score and NaN both end at 0.
    const Case cases[] = {
        {250000.0, 1, "ScoreBar_Player1", 100.0f},   {45000.0, 1, "ScoreBar_Player1", 45.0f},
        {0.0, 1, "ScoreBar_Player1", 0.0f},          {-5.0, 1, "ScoreBar_Player1", 0.0f},
        {std::nan(""), 1, "ScoreBar_Player1", 0.0f},
    };
    MakeChart(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        data.parameters.clear();
        SetScore(c.score);
        Report(c.playerCode);
        ASSERT_EQ(data.parameters.count(c.parameter), 1u);
        EXPECT_FLOAT_EQ(data.parameters[c.parameter], c.value);
    }
}

TEST_F(ResultsTest, AScoreAbove32BitsIsKeptWhole) {
    MakeChart(8);
    // Five thousand million is above the 32-bit limit of 4294967295 but exact in a double; cut to
    // 32 bits it would come out as 705032704.
    SetScore(5000000000.0);
    Report();
    ASSERT_EQ(statistics.scores.size(), 1u);
    EXPECT_EQ(statistics.scores[0].first, 5000000000u);
    EXPECT_EQ(action->GetScore(), 5000000000u);
    EXPECT_EQ(Text(Entry(0).Get(), "UIInfo.ScoreBar.LabelValue"), "5,000,000,000");
    EXPECT_FLOAT_EQ(data.parameters["ScoreBar_Player1"], 100.0f);
}

TEST_F(ResultsTest, TheNoteRecommendationComesOnlyWithoutATechniqueOne) {
    JSONObjectPtr noteEntry = new JSONObject();
    noteEntry->SetStringMember(JSONKey::Intern("PlayNextUnlockKey"), "NoteKey");
    noteEntry->SetStringMember(JSONKey::Intern("Command"), "PracticeNotes");
    data.noteEntries = {noteEntry};
    JSONObjectPtr tremolo = new JSONObject();
    tremolo->SetStringMember(JSONKey::Intern("PlayNextUnlockKey"), "TremoloKey");
    tremolo->SetStringMember(JSONKey::Intern("Command"), "PracticeTremolo");
    // The technique is weak in both rounds; only the presence of its play-next entry changes.
    // Without an entry the choice falls through to the note recommendation.
    for (bool weakTechnique : {true, false}) {
        SCOPED_TRACE(weakTechnique ? "a weak tremolo with its entry" : "no technique entry");
        MakeChart(8);
        career.calls.clear();
        data.playNextByTechnique.clear();
        if (weakTechnique) data.playNextByTechnique["Tremolo"] = tremolo;
        progress.techniqueStats[1] = {1, 9};  // tremolo: 10 %
        // One hit and nine misses make the notes weak as well, at 10 %. The note recommendation is
        // therefore due in both rounds, and in the first only the technique one holds it back.
        progress.iterationStates[0].countedHits = 1;
        progress.iterationStates[0].countedMisses = 9;
        Report();
        EXPECT_EQ(career.Count("command PracticeTremolo"), weakTechnique ? 1u : 0u);
        EXPECT_EQ(career.Count("command PracticeNotes"), weakTechnique ? 0u : 1u);
    }
}

TEST_F(ResultsTest, AChartWithoutPhrasesReportsNoLevelsAndAnEmptyPanelList) {
    // Built by hand so that it has no phrases or iterations at all, while the length and maximum
    // score are still ordinary values.
    chart = new TQSongData();
    chart->songLength = 10.0f;
    chart->maxScore = 100000.0;
    progress.Init(*chart);
    Report();
    EXPECT_TRUE(statistics.calls.empty()) << "no highest level";
    // The average over no phrases is sent once as 0 and must not become NaN, which would compare
    // unequal here.
    EXPECT_EQ(statistics.averages, std::vector<float>{0.0f});
    JSONObjectPtr entry = Entry(0);
    ASSERT_NE(entry, nullptr);
    JSONValuePtr panels = At(entry.Get(), "PhraseDataArray");
    ASSERT_NE(panels, nullptr);
    // The panel list has to exist and be empty, which is different from being left out of the
    // entry.
    ASSERT_NE(panels->AsArray(), nullptr);
    EXPECT_EQ(panels->AsArray()->GetCount(), 0u);
    EXPECT_EQ(Text(entry.Get(), "UIInfo.Accuracy"), "0%");
}

TEST_F(ResultsTest, ASongWithoutJudgedNotesShowsNoAccuracyButStillJudgesItsPhrases) {
    MakeChart(16);
    for (TQPhraseState& phrase : progress.phraseStates)
        phrase.currentLevel = phrase.highestLevel = 3;
    // Only the best accuracy is lowered; the hit and miss counts stay at zero. Phrase 1 then has
    // four weak iterations in a row.
    for (size_t k = 0; k < chart->phraseIterations.size(); ++k)
        if (chart->phraseIterations[k].phrase == 1) progress.iterationStates[k].bestAccuracy = 0.5f;
    Report();
    EXPECT_EQ(Text(Entry(0).Get(), "UIInfo.Accuracy"), "0%");
    // With no judged notes there is no ratio to send, so the "Note" accuracy is left out and not
    // reported as 0, even though the screen shows "0%".
    for (const auto& [name, ratio] : statistics.accuracies) EXPECT_NE(name, "Note");
    EXPECT_EQ(career.Count("accelerator 1"), 1u);
}

TEST_F(ResultsTest, TheSongFormCarriesTheSongAndTheScoreBar) {
    MakeChart(8);
    data.attributes = new JSONObject();
    data.attributes->SetStringMember(JSONKey::Intern("SongName"), "Generated Song");
    data.attributes->SetStringMember(JSONKey::Intern("ArtistName"), "Fretvault");
    data.attributes->SetStringMember(JSONKey::Intern("ArrangementName"), "Lead");
    // This creates the LastSong object under the transient root, where the report later picks up
    // the streak and writes it with a thousands separator.
    JSONObjectPtr last = data.GetLastSongData(0);
    last->SetNumberMember(JSONKey::Intern("LongestStreak"), 1234);
    // Hits and misses are summed over the iterations: 2 of 3 is 66.67 %, and the text rounds down
    // to "66%".
    progress.iterationStates[0].countedHits = 2;
    progress.iterationStates[1].countedMisses = 1;
    SetScore(chart->maxScore);
    for (TQPhraseState& phrase : progress.phraseStates) phrase.currentLevel = 3;
    Report();
    JSONObjectPtr entry = Entry(0);
    ASSERT_NE(entry, nullptr);
    const JSONObject* info = entry.Get();
    EXPECT_EQ(Number(info, "UIInfo.Type"), 0.0);
    EXPECT_EQ(Text(info, "UIInfo.SongName"), "Generated Song");
    EXPECT_EQ(Text(info, "UIInfo.ArtistName"), "Fretvault");
    EXPECT_EQ(Text(info, "UIInfo.ArtistLabel"), "$[4078]ARTIST");
    EXPECT_EQ(Text(info, "UIInfo.Streak"), "1,234");
    EXPECT_EQ(Text(info, "UIInfo.Accuracy"), "66%");
    EXPECT_EQ(Text(info, "UIInfo.PlayerTag"), "Alice");
    EXPECT_EQ(Number(info, "UIInfo.ScoreBar.Percent"), 100.0);
    EXPECT_EQ(Text(info, "UIInfo.ScoreBar.LabelValue"), "100,000");
    // Master mode counts against twice the maximum.
    const bool on = true;
    state->SetPropertyValue(resultsprops::kMasterMode, &on, tun::BooleanType::kDataType);
    Report();
    // The same 100000 points against a doubled maximum of 200000 give 50. The entry is still at
    // index 0, so a second report for the player replaces the first one's entry.
    EXPECT_EQ(Number(Entry(0).Get(), "UIInfo.ScoreBar.Percent"), 50.0);
}

TEST_F(ResultsTest, ASecondPlayerGoesIntoAnEmptyArrayAtZero) {
    MakeChart(8);
    // The array exists but has no element for player 0. The second player's entry must then go to
    // index 0 and not leave a gap by going to 1.
    data.root->SetNewArrayMember(JSONKey::Intern("SongPostPlays"));
    // The report needs the player's profile; the action builds the entry itself.
    auto second = std::make_unique<TQResultsAction>(ports);
    // The player index and song data are set before Begin, since the entry depends on both; it is
    // checked only after End.
    second->SetPlayerIndex(1);
    second->SetSongData(chart.Get(), &progress);
    second->Begin();
    second->End();
    EXPECT_NE(Entry(0), nullptr);
    EXPECT_EQ(Entry(1), nullptr);
}

TEST_F(ResultsTest, PanelsSkipPhrasesWithoutDifficultyAndDivideByZeroAsZero) {
    MakeChart(8);
    // Panels are made per iteration but skipped by the difficulty of its phrase, so one phrase
    // without difficulty removes two of the four panels.
    chart->phrases[1].maxDifficulty = 0;  // iterations 1 and 3
    Report();
    JSONValuePtr panels = At(Entry(0).Get(), "PhraseDataArray");
    ASSERT_NE(panels, nullptr);
    ASSERT_EQ(panels->AsArray()->GetCount(), 2u) << "iterations 0 and 2 only";

    // Zero-length iterations and a chart without a maximum score.
    chart->maxScore = 0.0;
    for (TQChartPhraseIteration& iteration : chart->phraseIterations)
        iteration.endTime = iteration.startTime;
    // 500 points over a maximum of 0 would be infinite; the percentage has to come out as 0.
    SetScore(500.0);
    Report();
    JSONObjectPtr entry = Entry(0);
    EXPECT_EQ(Number(entry.Get(), "UIInfo.ScoreBar.Percent"), 0.0);
    JSONValuePtr first = At(entry.Get(), "PhraseDataArray")->AsArray()->GetAt(0);
    // With every iteration zero seconds long the width has no length to work from and must be a
    // plain 0; NaN would fail this comparison.
    EXPECT_EQ(Number(first->AsObject(), "PanelWidth"), 0.0);
}

TEST_F(ResultsTest, APhraseEntitysLevelAndCounterAreReadAsAPairAndMissingHalvesStay) {
    // Shares the level's property id with the phrase save but has no counter, which gives an
    // entity where only half of the pair can be read.
    world.AddModel(Model("LevelOnly", 0x7E71004,
                         Property(songsaveprops::kCurrentLevel, "Current", "UInt32", "0")));
    tun::EntityPtr full = world.Spawn("PhraseSave");
    tun::EntityPtr half = world.Spawn("LevelOnly");
    const uint32_t level = 4;
    const int32_t counter = -3;
    full->SetPropertyValue(songsaveprops::kCurrentLevel, &level, tun::UInt32Type::kDataType);
    full->SetPropertyValue(songsaveprops::kCounter, &counter, tun::SInt32Type::kDataType);
    half->SetPropertyValue(songsaveprops::kCurrentLevel, &level, tun::UInt32Type::kDataType);
    struct Case {
        const char* name;
        tun::Entity* entity;
        uint32_t level;
        int32_t counter;
    };
    // The pair is preset to 99 and 77 for each row, so those numbers in the result mean "not
    // touched". The half entity yields 4 and leaves 77, and a null entity leaves both.
    const Case cases[] = {
        {"both", full.Get(), 4, -3},
        {"no counter", half.Get(), 4, 77},
        {"no entity", nullptr, 99, 77},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TQEntityIntPair pair;
        pair.currentLevel = 99;
        pair.counter = 77;
        TQReadEntityIntPair(row.entity, pair);
        EXPECT_EQ(pair.currentLevel, row.level);
        EXPECT_EQ(pair.counter, row.counter);
    }
}

TEST_F(ResultsTest, TheReportMakesOnePhraseEntityPerNameAndWritesTheLevels) {
    MakeChart(8);
    std::strcpy(chart->phrases[1].name, "phrase0");  // two phrases of one name
    progress.phraseStates[0].currentLevel = 2;
    progress.phraseStates[0].highestLevel = 3;
    progress.phraseStates[0].controllerValue = 7;
    progress.phraseStates[1].currentLevel = 1;
    progress.phraseStates[1].highestLevel = 1;
    Report();
    // The last argument false means find only, so a result here proves that the report created the
    // song save.
    tun::Entity* save = TQFindSongSaveEntity(data, profile.Get(), SongId(), false);
    ASSERT_NE(save, nullptr);
    tun::PropertyKeyList keys;
    save->GetPropertyKeys(songsaveprops::kPhraseEntities, keys);
    ASSERT_EQ(keys.size(), 1u) << "the shared name has one entity";
    // Entities are keyed by a running number starting at "0", not by phrase name; the name is a
    // property of the entity itself.
    EXPECT_STREQ(keys[0].c_str(), "0");
    // This call would create the entity if it were missing, so the keys are counted first.
    tun::Entity* phrase = TQFindOrMakePhraseEntity(data, save, "phrase0");
    uint32_t current = 0, highest = 0;
    int32_t counter = 0;
    phrase->GetPropertyValue(songsaveprops::kHighestLevel, &highest, tun::UInt32Type::kDataType);
    phrase->GetPropertyValue(songsaveprops::kCounter, &counter, tun::SInt32Type::kDataType);
    phrase->GetPropertyValue(songsaveprops::kCurrentLevel, &current, tun::UInt32Type::kDataType);
    // The second phrase wrote to the same entity later with a highest level of 1, yet 3 remains:
    // the saved highest level is only ever raised, unlike the current level, which is overwritten.
    EXPECT_EQ(highest, 3u);
    EXPECT_EQ(progress.phraseStates[0].startLevel, 2) << "the reached level is the saved one";
    // The second phrase wrote its own values last.
    EXPECT_EQ(current, uint32_t(progress.phraseStates[1].currentLevel));

    // Again: nothing new is made; another song gets its own save.
    Report();
    keys.clear();
    save->GetPropertyKeys(songsaveprops::kPhraseEntities, keys);
    EXPECT_EQ(keys.size(), 1u);
    tov::ID128 other = SongId();
    other.bytes[3] = 9;
    // The find-only lookup has to come before the one that creates, or it would find the new save.
    // A single different byte is enough to make it another song.
    EXPECT_EQ(TQFindSongSaveEntity(data, profile.Get(), other, false), nullptr);
    EXPECT_NE(TQFindSongSaveEntity(data, profile.Get(), other, true), nullptr);
    // A zero id gets no save even when creation is allowed.
    EXPECT_EQ(TQFindSongSaveEntity(data, profile.Get(), tov::ID128(), true), nullptr);
}

// A saver that writes down what it is handed, in order.
class RecordingSaver : public TQGameAction {
public:
    // The game entity is logged as "extra", the word to look for in the expected sequence.
    void SetGameEntity(tun::Entity* entity) override { Note("extra", entity); }
    void SetSongData(const TQSongData*, TQArrangementProgress*) override { calls.push_back("chart"); }
    void SetProfileEntity(tun::Entity* profile) override { Note("profile", profile); }
    void SetArrangementRecord(tun::Entity* record) override { Note("save", record); }
    void SetSongId(const tov::ID128&) override { calls.push_back("song"); }
    void Begin() override { calls.push_back("begin:" + std::to_string(playerIndex)); }
    void End() override { calls.push_back("end"); }
    void OnPhrase(int32_t index, const TQChartPhrase&, TQPhraseState& levels,
                  tun::Entity* phraseEntity) override {
        // Logs the start level as it stands during the call, which shows whether the saver sees
        // the old level or the one just reached.
        calls.push_back("phrase " + std::to_string(index) + " at " +
                        std::to_string(levels.startLevel) +
                        (phraseEntity != nullptr ? " with entity" : " without entity"));
    }
    std::vector<std::string> calls;

private:
    void Note(const char* what, tun::Entity* entity) {
        // A null entity adds " none" to the line, so a missing profile, record or game entity
        // breaks the comparison of the whole sequence.
        calls.push_back(std::string(what) + (entity != nullptr ? "" : " none"));
    }
};

TEST_F(ResultsTest, TheSaverIsDrivenInItsFixedOrderAndEveryPhraseKeepsItsReachedLevel) {
    MakeChart(8);
    for (size_t i = 0; i < progress.phraseStates.size(); ++i) {
        // -1 marks a start level that has not been updated, while the current levels 4 and 5
        // differ per phrase, so the log and the later checks can tell old from new and one phrase
        // from the other.
        progress.phraseStates[i].startLevel = -1;
        progress.phraseStates[i].currentLevel = int32_t(i) + 4;
    }
    RecordingSaver saver;
    // Player code 1 is the first player, whose index is 0; hence "begin:0" in the expected calls.
    TQSongSaves(data).SavePhraseLevels(*chart, progress, 1, SongId(), game.Get(), &saver);
    ASSERT_EQ(progress.phraseStates.size(), 2u);
    // Profile, extra, chart and levels, song id, save entity, begin; each
    // phrase before its level is kept; end.
    EXPECT_EQ(saver.calls, (std::vector<std::string>{"profile", "extra", "chart", "song", "save",
                                                     "begin:0", "phrase 0 at -1 with entity",
                                                     "phrase 1 at -1 with entity", "end"}));
    // The saver saw -1 for both phrases, and only afterwards does the start level take over the
    // current one, so a saver can still compare the two.
    EXPECT_EQ(progress.phraseStates[0].startLevel, 4);
    EXPECT_EQ(progress.phraseStates[1].startLevel, 5);

    // Without a saver the phrase entities and the levels are still kept.
    progress.phraseStates[0].currentLevel = 7;
    TQSongSaves(data).SavePhraseLevels(*chart, progress, 1, SongId(), game.Get(), nullptr);
    EXPECT_EQ(progress.phraseStates[0].startLevel, 7);
    tun::Entity* save = TQFindSongSaveEntity(data, profile.Get(), SongId(), false);
    ASSERT_NE(save, nullptr);
    tun::PropertyKeyList keys;
    save->GetPropertyKeys(songsaveprops::kPhraseEntities, keys);
    EXPECT_EQ(keys.size(), 2u) << "one entity per phrase name; the second save makes none";
}

TEST_F(ResultsTest, WithoutAProfileOrWithAZeroSongIdNothingIsReported) {
    MakeChart(8);
    action = std::make_unique<TQResultsAction>(ports);
    // Code 2 is the second player, for whom the data port returns no profile; the next call has a
    // profile but a zero song id. Either one is enough to stop the report.
    TQReportPhraseStats(data, *chart, progress, 2, game.Get(), SongId(), action.get());
    TQReportPhraseStats(data, *chart, progress, 1, game.Get(), tov::ID128(), action.get());
    EXPECT_EQ(Entry(0), nullptr);
    // No score bar value either: the report has to give up before it writes anything, not just
    // leave out the entry.
    EXPECT_TRUE(data.parameters.empty());
}

}  // namespace
