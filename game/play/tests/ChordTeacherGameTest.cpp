// The chord teacher: the key of a chord, the lesson's layout, the chord it
// is started with, the fingers ahead of a hand shape and the results.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "game/play/ChordTeacherGame.h"
#include "game/play/GameRegistry.h"
#include "game/play/NoteGem.h"
#include "game/play/NoteJudge.h"

namespace {

constexpr float kUnit = TQGame_PlaySong_ChordTeacher::kLessonUnit;

// A song of one chord played at 2 s under an anchor on fret 5.
TQSongDataPtr ChordSong(const int32_t (&frets)[6], const int32_t (&fingers)[6],
                        const char* name = "Gb7") {
    TQSongDataPtr song(new TQSongData());
    song->songLength = 10.0f;
    TQChordTemplate& chord = song->chordTemplates.emplace_back();
    for (int32_t j = 0; j < 6; ++j) {
        chord.frets[j] = frets[j];
        chord.fingers[j] = fingers[j];
    }
    std::strcpy(chord.name, name);
    TQChartLevel& level = song->levels.emplace_back();
    TQChartAnchor anchor;
    anchor.startTime = 0.0f;
    anchor.endTime = 10.0f;
    anchor.fret = 5;
    level.anchors.push_back(anchor);
    TQChartNote note;
    note.time = 2.0f;
    note.chordTemplate = 0;
    level.notes.push_back(note);
    return song;
}

std::vector<std::pair<float, int32_t>> SingleNotes(const TQSongData& lesson, int32_t& openFret) {
    std::vector<std::pair<float, int32_t>> notes;
    openFret = -1;
    for (const TQChartNote& note : lesson.levels[0].notes) {
        if (note.chordTemplate != -1) continue;
        notes.push_back({note.time / kUnit, note.string});
        if (note.string == 5) openFret = note.fret;
    }
    return notes;
}

TEST(ChordTeacherKey, TheStartOfTheNameGivesTheKey) {
    const struct {
        const char* name;
        int32_t key;
    } rows[] = {{"Gb7", 6}, {"bb", 10}, {"Bm", 11}, {"H", 0}, {"C#m", 1}, {"Cmaj7", 0}, {"A", 9}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TQChordKeyOf(row.name), row.key);
    }
}

// Fingers 1 to 4 on one string each, then an open string: single notes at
// 15u to 24u without the open string, which the all-notes part plays open.
TEST(ChordTeacherLesson, EachFingerPlaysItsStringThenEveryStringPlays) {
    TQSongDataPtr song = ChordSong({1, 2, 3, 4, -1, 0}, {1, 2, 3, 4, -1, 0});
    TQChartBuilder builder;
    ASSERT_TRUE(TQBuildChordLesson(builder, *song, 0, 0));
    const TQSongData& lesson = *builder.GetChart();
    int32_t openFret = -1;
    const std::vector<std::pair<float, int32_t>> notes = SingleNotes(lesson, openFret);
    const std::vector<std::pair<float, int32_t>> expected = {
        {15, 0}, {18, 1}, {21, 2}, {24, 3}, {37, 0}, {40, 1}, {43, 2}, {46, 3}, {49, 5}};
    ASSERT_EQ(notes.size(), expected.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(notes[i].first, expected[i].first, 1e-3);
        EXPECT_EQ(notes[i].second, expected[i].second);
    }
    EXPECT_EQ(openFret, 0);
    // The hand stands on the song's anchor; the three parts are sections.
    EXPECT_EQ(lesson.levels[0].anchors[0].fret, 5);
    ASSERT_EQ(lesson.sections.size(), 3u);
    EXPECT_STREQ(lesson.sections[0].name, "Single Notes");
    EXPECT_STREQ(lesson.sections[2].name, "Single Chord");
    EXPECT_EQ(lesson.levels[0].handShapes.size(), 3u);
    EXPECT_EQ(lesson.controlActions.back().text,
              std::string("Sound(Play_ChordBook_InGame_Complete)"));
    EXPECT_GT(lesson.songLength, lesson.controlActions.back().time);
}

TEST(ChordTeacherLesson, ABarreFingerPlaysEveryStringItPresses) {
    TQSongDataPtr song = ChordSong({1, 1, 3, 3, -1, 1}, {1, 1, 3, 4, -1, 1});
    TQChartBuilder builder;
    ASSERT_TRUE(TQBuildChordLesson(builder, *song, 0, 0));
    int32_t openFret = -1;
    const auto notes = SingleNotes(*builder.GetChart(), openFret);
    ASSERT_GE(notes.size(), 5u);
    EXPECT_NEAR(notes[2].first, 21.0f, 1e-3) << "strings 0, 1 and 5 for the first finger";
    EXPECT_EQ(notes[2].second, 5);
    EXPECT_FALSE(TQBuildChordLesson(builder, *song, 0, 3)) << "no such template";
    EXPECT_FALSE(TQBuildChordLesson(builder, *song, 2, 0)) << "no such level";
}

struct HandModel : ITQLessonPort {
    bool BindHand(tun::EntityID hand) override { return hand == 77; }
    bool ReadHandBool(uint32_t, bool& value) override {
        value = true;
        return true;
    }
    int32_t FindHandAnimation(const char* name) override {
        names.push_back(name);
        return int32_t(names.size()) - 1;
    }
    void PlayHandAnimation(int32_t animation, float) override {
        played.push_back(names[size_t(animation)]);
    }
    std::vector<std::string> names;
    std::vector<std::string> played;
};

struct ChordScripts : ITQSongScripts {
    bool ReadEntityRef(TQScriptEntity entity, uint32_t id, tun::EntityID& value) override {
        if (entity != TQScriptEntity::kGame ||
            id != TQGame_PlaySong_ChordTeacher::kHandEntityProperty)
            return false;
        value = 77;
        return true;
    }
    bool IsAnyProfileSaveBusy() override { return saveBusy; }
    void RebindProfileEntities() override { ++rebinds; }
    bool saveBusy = false;
    int rebinds = 0;
};

// The highway's fret-hand markers of the six strings, as the test sets
// them, and the animations played on them.
struct MarkerHighway : ITQHighway {
    bool ReadStringMarker(int32_t string, TQStringMarkerState& state) override {
        if (string < 0 || string >= 6 || !present[string]) return false;
        state = markers[string];
        return true;
    }
    int32_t PlayStringMarkerAnimation(int32_t string, const char* name,
                                      int32_t replacing) override {
        played.push_back(std::to_string(string) + " " + name +
                         (replacing != -2 ? " over " + std::to_string(replacing) : ""));
        return nextId++;
    }
    bool present[6] = {true, true, true, true, true, false};
    TQStringMarkerState markers[6];
    std::vector<std::string> played;
    int32_t nextId = 100;
};

struct ChordStart : ITQResultsData {
    JSONObjectPtr GetGameStartCommand() override { return command; }
    JSONObjectPtr command = new JSONObject();
};

class ChordTeacherTest : public ::testing::Test {
protected:
    ChordTeacherTest() {
        TQSongGamePorts ports;
        ports.scripts = &scripts;
        game.SetPorts(ports);
        TQFlowPorts flow;
        flow.results = &start;
        game.SetFlowPorts(flow);
        game.SetLessonPort(&hand);
        song = ChordSong({1, 2, 3, 4, -1, 0}, {1, 2, 3, 4, -1, 0});
    }
    void Begin(const char* chordName) {
        if (chordName != nullptr)
            start.command->SetStringMember(JSONKey::Intern("ChordName"), chordName);
        game.SetChart(song.Get());
        game.OnGameStart();
    }

    ChordScripts scripts;
    ChordStart start;
    HandModel hand;
    TQSongDataPtr song;
    TQGame_PlaySong_ChordTeacher game;
};

TEST_F(ChordTeacherTest, TheNamedChordReplacesTheSongWithItsLesson) {
    Begin("Gb7");
    ASSERT_TRUE(game.HasLesson());
    EXPECT_EQ(game.GetChordId(), 0);
    ASSERT_NE(game.GetChart(), nullptr);
    EXPECT_NE(game.GetChart(), song.Get());
    EXPECT_EQ(game.GetChart()->sections.size(), 3u);
}

// No chord named, a chord the chart does not have: nothing is played.
TEST_F(ChordTeacherTest, WithoutAChordOfTheChartNoLessonStarts) {
    for (const char* name : {static_cast<const char*>(nullptr), "", "Dm"}) {
        SCOPED_TRACE(name != nullptr ? name : "(none)");
        Begin(name);
        EXPECT_FALSE(game.HasLesson());
        EXPECT_EQ(game.GetChart(), nullptr);
    }
}

TEST_F(ChordTeacherTest, AHandShapeTwoSecondsAheadLightsItsFingers) {
    ASSERT_TRUE(game.Init());
    ASSERT_TRUE(game.HasHand());
    Begin("Gb7");
    game.OnSceneEnd();
    for (int32_t k = 1; k <= 4; ++k) ASSERT_TRUE(game.GetFinger(k).enabled) << k;
    const float shape = game.GetChart()->levels[0].handShapes[0].startTime;
    const struct {
        float at;
        bool lit;
    } rows[] = {{shape - 2.5f, false}, {shape - 1.5f, true}, {shape + 0.1f, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at);
        game.SetSongTime(row.at);
        game.UpdateSong();
        for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(game.GetFinger(k).shown, row.lit) << k;
    }
    EXPECT_EQ(hand.played.back(), "right_4");
}

// A string's number shows while its fret-hand marker holds a finger, placed
// or gliding, as a single finger or the first string of a barre; a new
// number replaces the one shown, a marker that lets go shows the reset,
// and the end of the lesson resets every number.
TEST_F(ChordTeacherTest, StringNumbersFollowTheFretHandMarkers) {
    MarkerHighway highway;
    TQSongGamePorts ports;
    ports.scripts = &scripts;
    ports.highway = &highway;
    game.SetPorts(ports);
    ASSERT_TRUE(game.Init());
    Begin("Gb7");
    game.OnSceneEnd();
    // number, mode, kind per string; string 5 has no marker.
    const TQStringMarkerState first[6] = {{1, 2, 3}, {2, 3, 1}, {3, 2, 2},
                                          {4, 1, 3}, {0, 2, 3}, {5, 2, 3}};
    for (int32_t j = 0; j < 6; ++j) highway.markers[j] = first[j];
    game.SetSongTime(1.0f);
    game.UpdateSong();
    EXPECT_EQ(highway.played, (std::vector<std::string>{"0 number_01", "1 number_02"}));
    const struct {
        int32_t string;
        bool shown;
    } shown[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, false}, {5, false}};
    for (const auto& row : shown) {
        SCOPED_TRACE(row.string);
        EXPECT_EQ(game.GetStringMarker(row.string).shown, row.shown);
    }

    // The same numbers again: nothing is played again.
    highway.played.clear();
    game.UpdateSong();
    EXPECT_TRUE(highway.played.empty());

    // String 0 shows another finger, string 1's marker goes idle.
    highway.markers[0].number = 3;
    highway.markers[1].mode = 1;
    game.UpdateSong();
    EXPECT_EQ(highway.played,
              (std::vector<std::string>{"0 number_03 over 100", "1 number_reset over 101"}));
    EXPECT_EQ(game.GetStringMarker(0).number, 3);
    EXPECT_FALSE(game.GetStringMarker(1).shown);

    // The lesson's end resets the numbers still shown.
    highway.played.clear();
    game.SetSongTime(game.GetChart()->songLength + 1.0f);
    game.UpdateSong();
    ASSERT_FALSE(highway.played.empty());
    EXPECT_EQ(highway.played.back(), "0 number_reset over 102");
    EXPECT_FALSE(game.GetStringMarker(0).shown);

    // The scene's end starts every string marker over.
    highway.played.clear();
    game.SetSongTime(1.0f);
    game.UpdateSong();
    ASSERT_TRUE(game.GetStringMarker(0).shown);
    game.OnSceneEnd();
    EXPECT_FALSE(game.GetStringMarker(0).shown);
    EXPECT_EQ(game.GetStringMarker(0).onAnimation, -2);
}

// The lesson counts in two full bars (eight beats from count 0), not the
// song game's short bar.
TEST_F(ChordTeacherTest, TheLessonCountsInTwoFullBars) {
    ASSERT_TRUE(game.Init());
    Begin("Gb7");
    ASSERT_TRUE(game.HasLesson());
    game.OnSongStart();
    EXPECT_FLOAT_EQ(game.GetCount(), 0.0f);
    EXPECT_NEAR(game.GetCountInLength(), 8.0f * kUnit, 1e-4);
}

// The lesson strikes the same chord again and again: its judge counts a
// chord only when it is struck anew.
TEST_F(ChordTeacherTest, TheLessonsJudgeGuardsAgainstAChordStillRinging) {
    ASSERT_TRUE(game.Init());
    EXPECT_TRUE(game.IsChordRestrikeGuardOn());
    Begin("Gb7");
    ASSERT_NE(game.GetJudge(), nullptr);
    EXPECT_TRUE(game.GetJudge()->IsRestrikeGuardEnabled()) << "the lesson's own road has it";
    TQGame_PlaySong song;
    song.SetChart(this->song.Get());
    song.BuildJudgingRoad();
    ASSERT_NE(song.GetJudge(), nullptr);
    EXPECT_FALSE(song.GetJudge()->IsRestrikeGuardEnabled()) << "a song game's road has none";
}

// While a player's profile is being saved the lesson binds both players'
// profiles again before the song game's save.
TEST_F(ChordTeacherTest, WhileAProfileSavesBothProfilesAreBoundAgainFirst) {
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "busy" : "idle");
        scripts.saveBusy = busy;
        scripts.rebinds = 0;
        EXPECT_FALSE(game.PrepareSession());
        EXPECT_EQ(scripts.rebinds, busy ? 1 : 0);
    }
}

TEST_F(ChordTeacherTest, TheResultsSayTheChordIsMastered) {
    Begin("Gb7");
    EXPECT_FALSE(game.DestroyHelper(nullptr));
    JSONObjectPtr context = new JSONObject();
    ASSERT_TRUE(game.DestroyHelper(context.Get()));
    JSONObjectPtr performance;
    ASSERT_TRUE(context->GetObjectMember(JSONKey::Intern("Performance"), performance));
    bool success = false;
    tov::utf8string header, subHeader, sound;
    EXPECT_TRUE(performance->GetBoolMember(JSONKey::Intern("Success"), success) && success);
    performance->GetStringMember(JSONKey::Intern("Header"), header);
    performance->GetStringMember(JSONKey::Intern("SubHeader"), subHeader);
    performance->GetStringMember(JSONKey::Intern("PlaySound"), sound);
    EXPECT_STREQ(header.c_str(), "$[6134]Challenge Complete");
    EXPECT_STREQ(subHeader.c_str(), "$[7686]Chord [1] Mastered!");
    EXPECT_STREQ(sound.c_str(), "Play_ChordBook_Results_Complete");
}

struct SynthSounds : ITQSongAudio {
    int32_t PostEvent(const char* name, bool) override {
        posted.push_back(name);
        return -1;
    }
    std::vector<std::string> posted;
};

// A played, finished note sounds its pitches once with the lesson's
// "correct" sound; a note not played sounds nothing.
TEST_F(ChordTeacherTest, APlayedNoteSoundsItsPitchesAndACorrectSound) {
    SynthSounds sounds;
    TQSongGamePorts ports;
    ports.scripts = &scripts;
    ports.audio = &sounds;
    game.SetPorts(ports);
    Begin("Gb7");
    game.ChangeState(kPlayStateSong);
    const TQChartLevel& level = game.GetChart()->levels[0];
    const TQChartNote* chord = nullptr;
    const TQChartNote* open = nullptr;
    for (const TQChartNote& note : level.notes) {
        if (note.chordTemplate == 0 && chord == nullptr) chord = &note;
        if (note.string == 5 && note.fret == 0) open = &note;
    }
    ASSERT_NE(chord, nullptr);
    ASSERT_NE(open, nullptr);
    const struct {
        const TQChartNote* note;
        bool played;
        std::vector<std::string> sounds;
    } rows[] = {
        {chord, true,
         {"Play_Synth_0_1", "Play_Synth_1_2", "Play_Synth_2_3", "Play_Synth_3_4", "Play_Synth_5_0",
          "Play_ChordBook_InGame_CorrectChord"}},
        {open, true, {"Play_Synth_5_0", "Play_ChordBook_InGame_CorrectNote"}},
        {open, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sounds.size());
        sounds.posted.clear();
        TQGem gem;
        gem.Init(*row.note, TQGemWindowOffsets(), 0, 1, false);
        gem.isHit = row.played;
        gem.isDone = true;
        game.EndTechniqueEvents(gem);
        EXPECT_EQ(sounds.posted, row.sounds);
    }
}

TEST(ChordTeacherRegistry, BothNamesMakeTheMode) {
    for (const char* name : {"TQGame_PlaySong_ChordTeacher", "PlaySong_ChordTeacher"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<TQGame> game(TQCreateGame(name));
        EXPECT_NE(dynamic_cast<TQGame_PlaySong_ChordTeacher*>(game.get()), nullptr);
    }
}

}  // namespace
