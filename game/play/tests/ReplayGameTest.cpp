// The replay game: hits matched to notes, the recorded score over time (the
// score it shows and ends with; its bookings add none), the
// record it needs to start, and the recorded sound of the first player only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/play/GameRegistry.h"
#include "game/play/NoteBook.h"
#include "game/play/ReplayGame.h"
#include "game/play/Replay.h"
#include "tools/songgen/TestPlaySession.h"
#include "tov/Math/ID128.h"
#include "tov/Object/CountedPointer.h"

namespace {

using RefPtr = tov::CountedPointer<TQRefObject, tov::IncDecCounting>;

// Gives the session two real slots for replay records. The counted pointers keep a record alive
// until its slot is overwritten or cleared, and an index other than 0 or 1 is ignored on writing
// and null on reading.
class ReplaySlots : public songgen::TestPlaySession {
public:
    void SetSongDataSlot(int32_t index, TQRefObject* songData) override {
        if (index == 0 || index == 1) slots[index] = songData;
    }
    TQRefObject* FindSongData(int32_t index) override {
        return index == 0 || index == 1 ? slots[index].Get() : nullptr;
    }
    RefPtr slots[2];
};

// Callers pass chord -1 for a single note, and -1 as string and fret for a chord.
TQChartNote Hit(float time, int32_t string, int32_t fret, int32_t chord) {
    TQChartNote note;
    note.time = time;
    note.string = string;
    note.fret = fret;
    note.chordTemplate = chord;
    return note;
}

// The tolerance is 0.0001 s, bracketed by rows 0.00005 s and 0.0002 s away. Floats near 10 are
// about 0.000001 apart, so both offsets survive the rounding.
TEST(ReplayHits, AHitMatchesItsNoteWithinATenThousandthOfASecond) {
    const TQChartNote single = Hit(10.0f, 2, 5, -1);
    const TQChartNote chord = Hit(10.0f, -1, -1, 3);
    const struct {
        const char* what;
        TQChartNote hit;
        const TQChartNote* note;
        bool matches;
    } cases[] = {
        {"string and fret, 0.00005 s away", Hit(10.00005f, 2, 5, -1), &single, true},
        {"string and fret, 0.0002 s away", Hit(10.0002f, 2, 5, -1), &single, false},
        {"another fret", Hit(10.0f, 2, 6, -1), &single, false},
        {"the chord", Hit(10.0f, -1, -1, 3), &chord, true},
        {"another chord", Hit(10.0f, -1, -1, 4), &chord, false},
        {"chord -1 and string -1", Hit(10.0f, -1, 5, -1), &single, false},
        {"chord -1 and string -1 on a chord", Hit(10.0f, -1, -1, -1), &chord, false},
    };
    // The last two rows show that -1 does not count as an equal value: a hit with neither chord
    // nor string matches nothing, even a chord whose own string is -1.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        TQReplay replay;
        // Neighbours at 1 s and 30 s make the search pick the hit by time instead of taking the
        // first or last record.
        replay.AddNoteRecord(Hit(1.0f, 0, 0, -1));
        replay.AddNoteRecord(row.hit);
        replay.AddNoteRecord(Hit(30.0f, 0, 0, -1));
        EXPECT_EQ(TQGame_PlaySong_Replay::MatchesHit(replay, *row.note, 10.0f), row.matches);
    }
    TQReplay empty;
    EXPECT_FALSE(TQGame_PlaySong_Replay::MatchesHit(empty, single, 10.0f));
    TQReplay unordered;
    unordered.AddNoteRecord(Hit(20.0f, 2, 5, -1));
    // This record equals the note exactly, so the order alone causes the mismatch.
    unordered.AddNoteRecord(Hit(10.0f, 2, 5, -1));
    EXPECT_FALSE(TQGame_PlaySong_Replay::MatchesHit(unordered, single, 10.0f))
        << "hits out of time order match nothing";
}

TEST(ReplayScore, TheDisplayFollowsTheLastSampleReached) {
    TQReplay replay;
    replay.AddScoreSample({10.0f, 500.0f});
    replay.AddScoreSample({20.0f, 900.0f});
    // The score moves in steps, without interpolation: 19.9 s still shows 500. A sample counts
    // from its own time on, so 9.99 s gives 0 and 10 s gives 500.
    const std::pair<float, double> cases[] = {
        {0.0f, 0.0}, {9.99f, 0.0}, {10.0f, 500.0}, {19.9f, 500.0}, {20.0f, 900.0}, {99.0f, 900.0}};
    for (const auto& [time, score] : cases) {
        SCOPED_TRACE(time);
        EXPECT_EQ(TQGame_PlaySong_Replay::ScoreAt(replay, time), score);
    }
    TQReplay empty;
    EXPECT_EQ(TQGame_PlaySong_Replay::ScoreAt(empty, 15.0f), 0.0);
    TQReplay unordered;
    unordered.AddScoreSample({20.0f, 900.0f});
    unordered.AddScoreSample({10.0f, 500.0f});
    // Both samples lie before 25 s, yet samples out of time order give 0.
    EXPECT_EQ(TQGame_PlaySong_Replay::ScoreAt(unordered, 25.0f), 0.0);
}

// Writes each call as one string into a single log, so a test can check the order across different
// kinds of calls.
struct RecordingSound : ITQReplaySound {
    bool PostEventWithExternalFile(const char* event, const char* source, const char* file,
                                   int32_t codec) override {
        log.push_back(std::string(event) + " " + source + " " + file + " " + std::to_string(codec));
        return true;
    }
    void PostEvent(const char* event) override { log.push_back(event); }
    void ClearRecording() override { log.push_back("clear"); }
    void SendDatabaseMessage(const char* sender, const char* payload) override {
        log.push_back(std::string(sender) + ":" + payload);
    }
    std::vector<std::string> log;
};

class ReplayGameTest : public ::testing::Test {
protected:
    ReplayGameTest() { SetPlaySession(&session); }
    // The session is a member, so the global pointer is cleared here, before the members are
    // destroyed.
    ~ReplayGameTest() override { SetPlaySession(nullptr); }

    // Slots count from 0 and player numbers from 1, so slot 0 serves the game made with player
    // number 1. The session must already be set when this runs.
    void Record(int32_t slot) {
        auto* replay = new TQReplay();
        tov::ID128 id;
        id.bytes[0] = 0x5F;
        TQReplay::Submit(replay, slot, id);
    }

    ReplaySlots session;
    RecordingSound sound;
};

// The same game is asked again after each submitted record, so its answer has to follow the slots
// and not what it found when it was made.
TEST_F(ReplayGameTest, WithoutARecordTheGameDoesNotStart) {
    TQGame_PlaySong_Replay game(1);
    EXPECT_FALSE(game.IsStartAllowed());
    EXPECT_FALSE(game.RefreshArrangement());
    EXPECT_TRUE(game.IsSongFinished()) << "nothing to play back";
    Record(1);
    EXPECT_FALSE(game.IsStartAllowed()) << "the second player's record is not the first's";
    Record(0);
    EXPECT_TRUE(game.IsStartAllowed());
}

TEST_F(ReplayGameTest, OnlyTheFirstPlayersGameStartsTheRecordedSound) {
    Record(0);
    Record(1);
    TQGame_PlaySong_Replay first(1);
    TQGame_PlaySong_Replay second(2);
    // Links the second player's game to the first as its split parent.
    second.SetSplitParent(nullptr, true, &first);
    for (TQGame_PlaySong_Replay* game : {&first, &second}) {
        game->SetReplaySound(&sound);
        ASSERT_TRUE(game->IsStartAllowed());
    }
    // The second game starts first and both share one sound log, which is cleared in between. It
    // still sends the database message, but posts no recording and leaves its sync countdown at 0.
    second.OnSongStart();
    EXPECT_EQ(sound.log, (std::vector<std::string>{"Replay:OnGameStart"}));
    EXPECT_EQ(second.GetAudioSyncCountdown(), 0u);
    sound.log.clear();
    first.OnSongStart();
    EXPECT_EQ(sound.log, (std::vector<std::string>{
                             "Play_ReplayExternal ReplayExternal Recorder.wav 1", "Replay:OnGameStart"}));
    EXPECT_EQ(first.GetAudioSyncCountdown(), replayprops::kAudioSyncFrames);

    sound.log.clear();
    // Only the first game is unloaded, and that alone empties both slots. The log was cleared just
    // before, so its front entry is the first thing unloading does.
    EXPECT_EQ(first.UnloadSong(), kGameStepDone);
    EXPECT_EQ(sound.log.front(), "clear");
    EXPECT_EQ(session.slots[0], nullptr) << "both records are released";
    EXPECT_EQ(session.slots[1], nullptr);
}

// The replay's bookings add no note points: the score it shows and ends
// with is the one it recorded, up to the song time.
TEST_F(ReplayGameTest, TheScoreIsTheRecordedOneNotTheBookings) {
    auto* replay = new TQReplay();
    replay->AddScoreSample({1.0f, 500.0f});
    replay->AddScoreSample({3.0f, 900.0f});
    tov::ID128 id;
    id.bytes[0] = 0x5F;
    TQReplay::Submit(replay, 0, id);
    TQGame_PlaySong_Replay game(1);
    game.SetReplaySound(&sound);
    ASSERT_TRUE(game.IsStartAllowed());

    TQSongDataPtr chart(new TQSongData());
    chart->songLength = 10.0f;
    // With a note worth 1000, a booking that did add points would show up clearly in the total.
    chart->scorePerNote = 1000.0;
    chart->maxScore = 100000.0;
    TQChartPhrase& phrase = chart->phrases.emplace_back();
    phrase.maxDifficulty = 0;
    TQChartPhraseIteration iteration;
    iteration.phrase = 0;
    iteration.endTime = 10.0f;
    chart->phraseIterations.push_back(iteration);
    TQChartLevel& level = chart->levels.emplace_back();
    level.notesPerIteration.push_back(1);
    level.countedNotesPerIteration.push_back(1);
    TQChartNote note;
    note.time = 2.0f;
    note.iteration = 0;
    note.phrase = 0;
    level.notes.push_back(note);
    game.SetChart(chart.Get());
    game.BuildJudgingRoad();
    TQGem gem;
    gem.noteTime = 2.0f;
    // Must point at the chart's own copy of the note; the local variable was only copied into the
    // level.
    gem.noteRecord = &chart->levels[0].notes[0];
    gem.isSingleNote = true;
    gem.isHit = gem.hitResult = true;
    game.BookNoteResult(true, gem);
    // Proves that the booking took place, so the zero score below is not the result of a skipped
    // hit.
    EXPECT_EQ(game.GetBook()->allHits, 1.0f);
    EXPECT_EQ(game.GetBook()->totalScore, 0.0) << "the hit added no points";

    // 5 s lies past the last sample at 3 s, so the result is 900: neither the earlier 500 nor a
    // sum with the booked hit.
    game.SetSongTime(5.0f);
    game.TakeResultsSoFar();
    EXPECT_EQ(game.GetResults().score, 900.0);
}

TEST(ReplayRegistry, BothNamesMakeAReplayGameForPlayerOne) {
    for (const char* name : {"TQGame_PlaySong_Replay", "PlaySong_Replay"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<TQGame> game(TQCreateGame(name));
        auto* replay = dynamic_cast<TQGame_PlaySong_Replay*>(game.get());
        ASSERT_NE(replay, nullptr);
        // The registry takes only a name, so the player number checked here is the one it chooses
        // itself.
        EXPECT_EQ(replay->GetPlayerNumber(), 1);
    }
}

}  // namespace
