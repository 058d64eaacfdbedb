// The replay object: technique samples thinned per note, their lookup, and
// the hand-over to the player's song-data slot.
#include <gtest/gtest.h>

#include "game/play/Replay.h"
#include "tools/songgen/TestPlaySession.h"
#include "tov/Math/ID128.h"
#include "tov/Object/CountedPointer.h"

namespace {

using ReplayPtr = tov::CountedPointer<TQRefObject, tov::IncDecCounting>;

// Submit in the last test is never handed this object, yet its replays arrive in these slots, so a
// SlotSession has to be alive before Submit is called.
class SlotSession : public songgen::TestPlaySession {
public:
    void SetSongDataSlot(int32_t index, TQRefObject* songData) override {
        // Submit passes slot 2 in the last test; without this check the assignment would land past
        // the two-element array.
        if (index < 0 || index > 1) return;
        // The counted pointer takes its own reference and gives up the one it held, which is what
        // the reference counts below measure.
        slots[index] = songData;
    }
    ReplayPtr slots[2];
};

// The note time says which note a sample belongs to; the song time is given to AddTechniqueSample
// separately. Quality serves as a tag for telling samples of one note apart.
TQReplayTechniqueSample TechniqueOf(float noteTime, int32_t quality = 0) {
    TQReplayTechniqueSample sample;
    sample.noteTime = noteTime;
    sample.qualityPercent = quality;
    return sample;
}

TEST(ReplayTechniqueSamples, SameNoteWithinATenthIsDroppedOthersStay) {
    struct Case {
        const char* what;
        float secondNote;
        float secondTime;
        size_t count;
    };
    const Case cases[] = {
        {"same note 0.05 s later", 2.0f, 1.05f, 1},
        {"same note 0.15 s later", 2.0f, 1.15f, 2},
        {"note time within a millisecond", 2.0005f, 1.05f, 1},
        {"another note at once", 3.0f, 1.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TQReplay replay;
        replay.AddTechniqueSample(TechniqueOf(2.0f), 1.0f);
        replay.AddTechniqueSample(TechniqueOf(c.secondNote), c.secondTime);
        ASSERT_EQ(replay.GetTechniqueSamples().size(), c.count);
        // The last song time shows which sample survived: when the second is dropped, the first
        // keeps its 1.0 and is not overwritten.
        EXPECT_FLOAT_EQ(replay.GetTechniqueSamples().back().songTime,
                        c.count == 2 ? c.secondTime : 1.0f);
    }
}

TEST(ReplayTechniqueSamples, LookupGivesTheLatestSampleOfTheNoteBeforeTheTime) {
    TQReplay replay;
    replay.AddTechniqueSample(TechniqueOf(2.0f, 10), 1.0f);
    replay.AddTechniqueSample(TechniqueOf(2.0f, 20), 1.2f);
    replay.AddTechniqueSample(TechniqueOf(2.0f, 30), 1.4f);
    replay.AddTechniqueSample(TechniqueOf(4.0f, 40), 1.5f);
    // A later take of the first note after another note's samples.
    replay.AddTechniqueSample(TechniqueOf(2.0f, 50), 1.7f);

    // Samples 10 and 20 lie before 1.3 and the later one wins; 30, at 1.4, is already too late.
    const TQReplayTechniqueSample* found = replay.FindTechniqueSample(1.3f, 2.0f);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->qualityPercent, 20);
    // The walk ends at the first other note once it has an answer.
    found = replay.FindTechniqueSample(10.0f, 2.0f);
    ASSERT_NE(found, nullptr);
    // The walk runs forward: 10, 20 and 30 match in turn, then the sample of note 4.0 ends it, so
    // 50 at 1.7 is not reached.
    EXPECT_EQ(found->qualityPercent, 30);
    // Other notes ahead of the first match don't end the walk: three samples of note 2.0 are
    // passed over to reach 40.
    found = replay.FindTechniqueSample(10.0f, 4.0f);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->qualityPercent, 40);
    // Every sample of the note at or after the time: none.
    EXPECT_EQ(replay.FindTechniqueSample(1.0f, 2.0f), nullptr);
    EXPECT_EQ(replay.FindTechniqueSample(10.0f, 9.0f), nullptr);
}

TEST(Replay, RecordingStartsWithoutTheNotesOfAnEarlierTake) {
    TQReplay replay;
    EXPECT_FALSE(replay.IsRecording());
    EXPECT_TRUE(replay.GetName().empty());
    TQChartNote note;
    note.time = 1.5f;
    // Records are taken even while IsRecording is false, which lets the test plant leftovers
    // before the take begins.
    replay.AddNoteRecord(note);
    replay.AddScoreSample({1.5f, 100.0f});
    replay.BeginRecording();
    EXPECT_TRUE(replay.IsRecording());
    EXPECT_TRUE(replay.GetNoteRecords().empty());
    // BeginRecording empties the note records only; the score sample added before it is still
    // there.
    EXPECT_EQ(replay.GetScoreSamples().size(), 1u);
}

TEST(Replay, SubmitNamesItAndTheSlotHoldsItUntilReplaced) {
    const int32_t liveBefore = TQRefObject::GetLiveObjectCount();
    {
        SlotSession session;
        tov::ID128 id;
        for (uint8_t i = 0; i < 16; ++i) id.bytes[i] = uint8_t(0xA0 + i);

        ReplayPtr first(new TQReplay());
        TQReplay::Submit(static_cast<TQReplay*>(first.Get()), 1, id);
        // The first four bytes print in reverse (A0 A1 A2 A3 as A3A2A1A0), then two pairs each
        // reversed, then eight bytes in order.
        EXPECT_EQ(std::string(static_cast<TQReplay*>(first.Get())->GetName().c_str()),
                  "A3A2A1A0A5A4A7A6A8A9AAABACADAEAF");
        EXPECT_EQ(session.slots[1].Get(), first.Get());
        EXPECT_EQ(first->GetRefCount(), 2);

        // A slot past the two players is ignored.
        TQReplay::Submit(static_cast<TQReplay*>(first.Get()), 2, id);
        EXPECT_EQ(first->GetRefCount(), 2);

        // The next replay of the player releases the first.
        ReplayPtr second(new TQReplay());
        TQReplay::Submit(static_cast<TQReplay*>(second.Get()), 1, id);
        EXPECT_EQ(session.slots[1].Get(), second.Get());
        EXPECT_EQ(first->GetRefCount(), 1);
    }
    // Both locals go before the session, whose slot drops the last reference to the second replay.
    EXPECT_EQ(TQRefObject::GetLiveObjectCount(), liveBefore);
}

}  // namespace
