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
