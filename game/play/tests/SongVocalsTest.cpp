// The vocals: auto-play and indefinite pitches, the messages every 45 notes,
// notes of a later phrase iteration, two microphones, and the percentage of
// notes without length.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/play/SongVocals.h"
#include "tov/Streams/DataStream.h"

namespace {

// Plays the singer and the clock for the vocals under test. A test sets the time, the iteration
// window and which microphone matches; Update asks for these through the host calls and reports
// back through AddExpectedVocal and the game event, which are kept in lists. The tests load a
// chart, move the time forward and then compare the judged states and those lists with what the
// notes should give.
struct MicHost : ITQVocalsHost {
    int32_t AddExpectedVocal(int32_t code, const TQChartVocal&) override {
        added.push_back(code);
        // The answer is the count so far, so the first record gets 1, the second 2, and 0 is not
        // handed out.
        return static_cast<int32_t>(added.size());
    }
    bool IsRecordActive(int32_t, int32_t) override { return true; }
    bool IsPitchMatched(int32_t code, int32_t pitch) override {
        // An indefinite pitch fails here for both microphones, so without auto-play such a note
        // can only be sung through IsAnyPitchDetected.
        return matchCode == code && pitch > kIndefinitePitch;
    }
    bool IsAnyPitchDetected(int32_t code) override { return anyPitch && code == kFirstMicrophoneCode; }
    float GetRecordScore(int32_t, int32_t) override { return 0.5f; }
    float GetSongTime() override { return t; }
    bool GetIterationWindow(float& start, float& end) override {
        start = windowStart;
        end = windowEnd;
        return true;
    }
    bool IsAutoPlay() override { return autoPlay; }
    void SendGameEventWithArgs(const char* name, const tov::DataStream& arguments) override {
        // Reading moves the position and the argument is const, so a rewound copy is read. The
        // note count comes before the percentage.
        tov::DataStream copy(arguments);
        copy.Seek(0);
        int32_t notes = 0;
        int32_t percent = 0;
        copy.ReadInt32(notes);
        copy.ReadInt32(percent);
        messages.push_back({notes, percent});
        EXPECT_STREQ(name, "OnVocalsMessage");
    }
    float t = 0.0f;
    float windowStart = 0.0f;
    float windowEnd = 1.0e9f;
    bool autoPlay = false;
    bool anyPitch = false;
    int32_t matchCode = 0;  // 0: no microphone matches
    std::vector<int32_t> added;
    std::vector<std::pair<int32_t, int32_t>> messages;
};

// Note i starts at i seconds. With the default length it ends half a second later, which leaves a
// gap before the next one.
TQSongDataPtr Vocals(int count, int32_t pitch = 60, float length = 0.5f) {
    TQSongDataPtr chart(new TQSongData());
    for (int i = 0; i < count; ++i) {
        TQChartVocal vocal;
        vocal.time = static_cast<float>(i);
        vocal.note = pitch;
        vocal.length = length;
        chart->vocals.push_back(vocal);
    }
    return chart;
}

class VocalsTest : public ::testing::Test {
protected:
    void Load(TQSongDataPtr chart) {
        vocals.SetRequested(true);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(vocals.LoadVocals(chart));
        vocals.Prepare();
        vocals.Init();
    }
    void PlayUntil(float end) {
        // The time goes on from where it stands, so a note of 0.5 seconds gets about five updates.
        // A step longer than a note could jump over it.
        for (; host.t < end; host.t += 0.1f) vocals.Update();
    }
    MicHost host;
    // Declared after the host it points to, so it is built later and destroyed first.
    TQPlaySongVocals vocals{&host};
};

TEST_F(VocalsTest, AutoPlaySingsEveryNoteAtAHundredPercent) {
    host.autoPlay = true;
    Load(Vocals(50));
    PlayUntil(50.0f);
    for (const TQVocalJudgeState& state : vocals.GetStates()) {
        EXPECT_TRUE(state.sung);
    }
    // With 50 notes only index 45 is reached; the next message would need index 90.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], (std::pair<int32_t, int32_t>{45, 100}));
}

TEST_F(VocalsTest, MessagesComeAtIndex45AndEvery45After) {
    host.matchCode = kFirstMicrophoneCode;
    Load(Vocals(100));
    PlayUntil(100.0f);
    // Indexes 45 and 90 lie within 100 notes, and 135 does not.
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].first, 45);
    EXPECT_EQ(host.messages[1].first, 45);
    EXPECT_EQ(host.messages[0].second, 50) << "sung at the matcher's score of 0.5";
}

TEST_F(VocalsTest, AnIndefinitePitchIsSungByAnyPitch) {
    host.anyPitch = true;
    TQSongDataPtr chart = Vocals(2, 24);
    // 24 and 25 lie on the two sides of the limit. No microphone matches in this test, so the
    // second note stays unsung although some pitch is heard.
    chart->vocals[1].note = 25;
    Load(chart);
    PlayUntil(2.0f);
    EXPECT_TRUE(vocals.GetStates()[0].sung);
    EXPECT_FALSE(vocals.GetStates()[1].sung) << "a definite pitch must match";
}

TEST_F(VocalsTest, ANoteOfALaterIterationWaitsForIt) {
    host.autoPlay = true;
    Load(Vocals(8));
    host.windowEnd = 5.0f;
    // Note 6 lasts from 6.0 to 6.5, so the time is inside it, but the window ends at 5.0. The note
    // must not be marked as seen, or it would be lost when its own iteration comes.
    host.t = 6.2f;
    vocals.Update();
    EXPECT_EQ(vocals.GetCurrentVocal(), -1);
    EXPECT_FALSE(vocals.GetStates()[6].seen);
    host.windowStart = 5.0f;
    host.windowEnd = 1.0e9f;
    // The time has not moved; only the window now covers the note.
    vocals.Update();
    EXPECT_EQ(vocals.GetCurrentVocal(), 6);
}

TEST_F(VocalsTest, TwoMicrophonesAddRecordsForOneNoteAndEitherSingsIt) {
    host.matchCode = kSecondMicrophoneCode;
    Load(Vocals(1));
    // Inside the single note, so one update both adds the records and judges it.
    host.t = 0.2f;
    vocals.Update();
    EXPECT_EQ(host.added, (std::vector<int32_t>{kFirstMicrophoneCode, kSecondMicrophoneCode}));
    EXPECT_TRUE(vocals.GetStates()[0].sung);
}

TEST(VocalsAccuracy, NotesWithoutLengthGiveZero) {
    TQSongDataPtr chart = Vocals(3, 60, 0.0f);
    std::vector<TQVocalJudgeState> states(3);
    for (TQVocalJudgeState& state : states) {
        // Every note is sung perfectly, so only the missing length can bring the result to 0.
        state.sung = true;
        state.score = 1.0f;
    }
    EXPECT_EQ(TQVocalsAccuracy(*chart, states, 0, 2), 0);
    // Notes weigh by their length: 2.0 of 2.0 is sung at score 1, which gives 100.
    chart->vocals[1].length = 2.0f;
    EXPECT_EQ(TQVocalsAccuracy(*chart, states, 0, 2), 100);
    // The full scores of the other two notes weigh nothing, so 0.25 alone gives 25.
    states[1].score = 0.25f;
    EXPECT_EQ(TQVocalsAccuracy(*chart, states, 0, 2), 25);
    EXPECT_EQ(TQVocalsAccuracy(*chart, states, 1, 1), 0) << "no notes between a and a";
}

TEST(VocalsLoading, RecordsOutOfOrderOrMissingGiveNoVocals) {
    TQPlaySongVocals vocals;
    EXPECT_FALSE(vocals.LoadVocals(nullptr));
    TQSongDataPtr chart = Vocals(3);
    // The start times are now 0, 1 and 0.5, so the third note begins before the second.
    chart->vocals[2].time = 0.5f;
    EXPECT_FALSE(vocals.LoadVocals(chart));
    EXPECT_EQ(vocals.GetChart(), nullptr);
    vocals.Update();  // nothing held: nothing judged
    EXPECT_EQ(vocals.GetCurrentVocal(), -1);
}

}  // namespace

namespace {

// Overrides just the two calls these tests need; the others fall back to the defaults of
// ITQVocalsHost.
struct ClockHost : ITQVocalsHost {
    void ResetInputClock(int32_t code) override { resets.push_back(code); }
    bool IsSongLoaded(const tov::ID128&) override { return loaded; }
    std::vector<int32_t> resets;
    bool loaded = true;
};

TEST(VocalsHelpers, UnsungNotesLowerThePercentage) {
    TQPlaySongVocals vocals;
    vocals.SetRequested(true);
    ASSERT_TRUE(vocals.LoadVocals(Vocals(4, 60, 1.0f)));
    vocals.Prepare();
    vocals.Init();
    // Init has run but no Update, so no note is sung yet.
    EXPECT_EQ(vocals.ComputeAccuracyPercent(3, 0), 0);
    TQPlaySongVocals none;
    EXPECT_EQ(none.ComputeAccuracyPercent(50, 0), 0) << "no chart";
}

TEST(VocalsHelpers, AGameResetsBothMicrophonesClocks) {
    ClockHost host;
    TQPlaySongVocals vocals(&host);
    vocals.ResetForGame();
    EXPECT_TRUE(host.resets.empty()) << "without a vocal track nothing is reset";
    vocals.SetRequested(true);
    vocals.ResetForGame();
    EXPECT_EQ(host.resets, (std::vector<int32_t>{kFirstMicrophoneCode, kSecondMicrophoneCode}));
    EXPECT_TRUE(vocals.IsActive());
    EXPECT_EQ(vocals.GetCurrentVocal(), -1);
}

TEST(VocalsHelpers, TheSongDataIsReadyUnlessTheDirectorySaysOtherwise) {
    ClockHost host;
    TQPlaySongVocals vocals(&host);
    EXPECT_TRUE(vocals.IsSongDataReady());
    host.loaded = false;
    EXPECT_FALSE(vocals.IsSongDataReady());
    TQPlaySongVocals plain;
    EXPECT_TRUE(plain.IsSongDataReady()) << "the do-nothing host lists no song";
}

TEST(VocalsHelpers, ReleasingTwiceIsHarmless) {
    TQPlaySongVocals vocals;
    ASSERT_TRUE(vocals.LoadVocals(Vocals(3)));
    vocals.ReleaseVocalData();
    EXPECT_EQ(vocals.GetChart(), nullptr);
    EXPECT_TRUE(vocals.GetStates().empty());
    // The second call finds neither chart nor states and must leave it so.
    vocals.ReleaseVocalData();
    EXPECT_EQ(vocals.GetChart(), nullptr);
}

}  // namespace
