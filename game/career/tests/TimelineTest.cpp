// The points timeline: points of every known kind, look-ups, sessions, the
// commit rule and the trim to 50 entries.
#include "game/career/tests/CareerTestSupport.h"

namespace careertest {
namespace {

using namespace TQTimeline;

// Drives the timeline through sessions and checks what lands in the profile. A new point waits in
// Pending and marks the session; stamping gives it a date and moves it into the last entry, and
// committing also closes the session and opens a fresh, unmarked one with its own entry. Several
// tests therefore commit once straight after StartSession, to get rid of the mark left by the
// start point. Marked and PendingCount read this state back.
class TimelineTest : public CareerRig {
protected:
    // False when there is no session, when the flag is absent and when it is false, so a false
    // answer alone does not prove that a session exists.
    bool Marked(int32_t instrument = 1) {
        const JSONObjectPtr session = GetCurrentSession(Here(instrument));
        bool marked = false;
        return session != nullptr &&
               session->GetBoolMember(JSONKey::Intern("ShouldCommitToTimeline"), marked) && marked;
    }
    uint32_t PendingCount() {
        const JSONArrayPtr pending = GetPending(Here());
        return pending != nullptr ? pending->GetCount() : 0;
    }
};

TEST_F(TimelineTest, FirstSessionMakesEntryZeroWithTheStartPointPendingAndMarksIt) {
    SetProfile("FretvaultPoints", "120");
    StartSession(Here());
    ASSERT_EQ(GetEntryCount(Here()), 1u);
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.Entries.0.StartFretvaultPoints"), 120.0);
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.Entries.0.StartDateTime"), world.now);
    EXPECT_EQ(PendingCount(), 1u);
    // The lower-case type still finds the "Start" point, as kinds are matched without regard to
    // case.
    EXPECT_TRUE(HasPoint(Here(), "start", ""));
    EXPECT_TRUE(Marked());
    // The bass timeline is its own.
    EXPECT_EQ(GetEntryCount(Here(2)), 0u);
    // An existing session with an entry is kept.
    EXPECT_FALSE(EnsureSession(Here()));
    // True means that a session was made: bass had none yet, while the call above found one and
    // left it alone.
    EXPECT_TRUE(EnsureSession(Here(2)));
}

TEST_F(TimelineTest, EveryKnownKindIsStoredAndAnUnknownOneNeitherStoredNorMarked) {
    StartSession(Here());
    GetAndClearCurrentSession(Here());  // commits the start; fresh unmarked session
    ASSERT_FALSE(Marked());
    // Taken after the commit, so the expectations below count only points added from here on.
    const uint32_t before = PendingCount();
    JSONObjectPtr unknown(new JSONObject());
    unknown->SetStringMember(JSONKey::Intern("Type"), "Record");
    unknown->SetStringMember(JSONKey::Intern("SubType"), "Nothing");
    AddPoint(Here(), unknown);
    EXPECT_EQ(PendingCount(), before);
    EXPECT_FALSE(Marked());

    AddRankUpPoint(Here(), 2);
    AddEventCompletedPoint(Here(), 7);
    EXPECT_EQ(PendingCount(), before + 3);  // rank-up, event, first event
    EXPECT_TRUE(HasRankUpPoint(Here(), 2));
    EXPECT_FALSE(HasRankUpPoint(Here(), 3));
    EXPECT_TRUE(HasEventCompletedPoint(Here(), 7));
    EXPECT_TRUE(Marked());
    // Rank 2 already has its point, so this adds nothing and the count below stays at 1. Event 8
    // is new and gets a point of its own, which makes two completed events.
    AddRankUpPoint(Here(), 2);
    AddEventCompletedPoint(Here(), 8);  // no second first-event point
    EXPECT_EQ(CountPoints(Here(), "Milestone", "RankUp"), 1u);
    EXPECT_EQ(CountPoints(Here(), "Milestone", "FirstEvent"), 1u);
    EXPECT_EQ(CountPoints(Here(), "EventCompleted", ""), 2u);
}

TEST_F(TimelineTest, CountsAndRemovesOverPendingAndEveryEntry) {
    SetProfile("Timeline", R"({"Pending": [
        {"Type": "Milestone", "SubType": "RankUp", "RankIndex": 1}, 5,
        {"Type": "MILESTONE", "SubType": "rankup", "RankIndex": 2},
        {"Type": "Milestone", "SubType": "RankUp", "RankIndex": 3}],
        "Entries": [{"Points": [{"Type": "Milestone", "SubType": "RankUp"},
                                {"Type": "Milestone", "SubType": "RankUp"},
                                {"Type": "Start", "SubType": ""}]}]})");
    // Three pending points, one of them in different case, plus two in the entry make 5. The bare
    // number 5 in the list is passed over.
    EXPECT_EQ(CountPoints(Here(), "Milestone", "RankUp"), 5u);
    RemovePoints(Here(), "Milestone", "RankUp");
    EXPECT_EQ(CountPoints(Here(), "Milestone", "RankUp"), 0u);
    EXPECT_EQ(PendingCount(), 1u);  // the number stays
    EXPECT_TRUE(HasPoint(Here(), "Start", ""));
}

TEST_F(TimelineTest, AnEmptyInstanceKeyFindsAnUnlockPointByItsKeyAlone) {
    SetStatic("Unlocks.Entries", R"({"SongA": {"UnlockKey": "SongA", "UnlockType": "Song",
        "PresentationIcon": "icon.dds", "TimelinePointLabel": ""}})");
    StartSession(Here());
    AddUnlockPoint(Here(), "SongA", "Inst1");
    // The empty instance key matches any instance of the key; a given one must match, ignoring
    // case, so Inst2 is not found yet.
    EXPECT_TRUE(HasUnlockPoint(Here(), "Song", "songa", ""));
    EXPECT_TRUE(HasUnlockPoint(Here(), "Song", "SongA", "INST1"));
    EXPECT_FALSE(HasUnlockPoint(Here(), "Song", "SongA", "Inst2"));
    AddUnlockPoint(Here(), "SongA", "Inst2");
    AddUnlockPoint(Here(), "SongA", "Inst2");
    // One point each for Inst1 and Inst2. The second call with Inst2 finds its point already there
    // and adds none.
    EXPECT_EQ(CountPoints(Here(), "Unlock", "Song"), 2u);
    // Index 1, because the start point from StartSession sits at 0.
    EXPECT_EQ(ProfileString("Timeline.Pending.1.Icon"), "icon.dds");
    EXPECT_EQ(ProfileString("Timeline.Pending.1.DisplayTitle"), "<none>");
    EXPECT_EQ(ProfileString("Timeline.Pending.1.InstanceKey"), "Inst1");
}

TEST_F(TimelineTest, PointsGoingDownEarnNothingAndLeaveTheSessionUnmarked) {
    SetProfile("FretvaultPoints", "500");
    StartSession(Here());
    // Commits the start point, so the new session begins unmarked at 500 points.
    GetAndClearCurrentSession(Here());
    SetProfile("FretvaultPoints", "300");
    UpdateSessionPoints(Here());
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.CurrentSession.FretvaultPointsEarned"), 0.0);
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.CurrentSession.EndFretvaultPoints"), 300.0);
    EXPECT_FALSE(Marked());
    SetProfile("FretvaultPoints", "520");
    UpdateSessionPoints(Here());
    // Earnings are measured from the session's start: 520 less 500 gives 20, not the 220 gained
    // since the dip to 300. Earning something is also what marks the session.
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.CurrentSession.FretvaultPointsEarned"), 20.0);
    EXPECT_TRUE(Marked());
    // The last entry mirrors the session.
    const uint32_t last = GetEntryCount(Here()) - 1;
    EXPECT_DOUBLE_EQ(ProfileNumber(("Timeline.Entries." + std::to_string(last) +
                                    ".FretvaultPointsEarned").c_str()),
                     20.0);
}

TEST_F(TimelineTest, GetAndClearCommitsOnceThenAnswersNothing) {
    SetProfile("FretvaultPoints", "10");
    StartSession(Here());
    // Moves the clock so that the end time differs from the start time and a stale one would be
    // noticed.
    world.now += 60.0;
    const JSONObjectPtr committed = GetAndClearCurrentSession(Here());
    ASSERT_TRUE(committed != nullptr);
    double end = 0.0;
    EXPECT_TRUE(TQCareerNumbers::GetNumber(committed.Get(), "EndDateTime", end));
    EXPECT_DOUBLE_EQ(end, world.now);
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.LastSession.EndDateTime"), world.now);
    // The committed entry plus the one opened for the next session.
    EXPECT_EQ(GetEntryCount(Here()), 2u);
    EXPECT_EQ(GetEntryPoints(Here(), 0)->GetCount(), 1u);  // the start point, stamped
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.Entries.0.Points.0.DateTime"), world.now);
    // The fresh session has no mark, so there is nothing to commit and no further entry appears.
    EXPECT_TRUE(GetAndClearCurrentSession(Here()) == nullptr);
    EXPECT_EQ(GetEntryCount(Here()), 2u);
}

TEST_F(TimelineTest, RefreshStampsAndMovesPendingPointsWithoutCommitting) {
    StartSession(Here());
    // Moves the start point into entry 0, so that the second stamping finds one old point and one
    // new.
    StampPendingPoints(Here(), 1000.0);
    AddRankUpPoint(Here(), 1);
    StampPendingPoints(Here(), 2000.0);
    EXPECT_EQ(PendingCount(), 0u);
    const JSONArrayPtr points = GetEntryPoints(Here(), 0);
    ASSERT_EQ(points->GetCount(), 2u);
    // Starts as true so that the false below must have been read from the older point. It then
    // holds false, so the true expected for the second point must be read as well.
    bool isNew = true;
    points->GetAt(0)->AsObject()->GetBoolMember(JSONKey::Intern("IsNew"), isNew);
    EXPECT_FALSE(isNew);
    points->GetAt(1)->AsObject()->GetBoolMember(JSONKey::Intern("IsNew"), isNew);
    EXPECT_TRUE(isNew);
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.Entries.0.Points.1.DateTime"), 2000.0);
    EXPECT_TRUE(GetLastSession(Here()) == nullptr);
    EXPECT_EQ(GetEntryCount(Here()), 1u);
    // Stamping does not clear the mark, so the session can still be committed later.
    EXPECT_TRUE(Marked());
}

TEST_F(TimelineTest, ACommitPast50EntriesMergesTheOldOnesIntoEntryOne) {
    std::string entries;
    // Entry i runs from i * 10 to i * 10 + 10 points and ends at 5000 + i, so the numbers show
    // which old entries went into a merged one. The last, 51, starts at 510 and belongs to the
    // current session.
    for (int i = 0; i < 52; ++i) {
        if (i > 0) entries += ",";
        entries += "{\"Points\": [], \"StartFretvaultPoints\": " + std::to_string(i * 10) +
                   ", \"EndFretvaultPoints\": " + std::to_string(i * 10 + 10) +
                   ", \"EndDateTime\": " + std::to_string(5000 + i) + "}";
    }
    SetProfile("Timeline", ("{\"Pending\": [], \"Entries\": [" + entries +
                            "], \"CurrentSession\": {\"StartFretvaultPoints\": 510, "
                            "\"ShouldCommitToTimeline\": true}}")
                               .c_str());
    SetProfile("FretvaultPoints", "530");
    ASSERT_TRUE(CommitCurrentSession(Here()));
    // The commit opens a 53rd entry, so three must go. Old entries 1 to 4 become one, which starts
    // at 10, ends at 50 and keeps the last end time, 5004. Entry 0 stays as it was.
    ASSERT_EQ(GetEntryCount(Here()), 50u);
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.Entries.0.StartFretvaultPoints"), 0.0);
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.Entries.1.StartFretvaultPoints"), 10.0);
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.Entries.1.EndFretvaultPoints"), 50.0);
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.Entries.1.EndDateTime"), 5004.0);
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.Entries.1.FretvaultPointsEarned"), 40.0);
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.Entries.2.StartFretvaultPoints"), 50.0);
    // Old entry 51 has moved down by three to 48 and carries the session's result: 530 less 510
    // gives 20. The new session's entry follows at 49.
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.Entries.48.StartFretvaultPoints"), 510.0);
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.Entries.48.EndFretvaultPoints"), 530.0);
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.Entries.48.FretvaultPointsEarned"), 20.0);
}

TEST_F(TimelineTest, WithoutATimelineNothingHappens) {
    Profile()->RemovePath("Timeline");
    // Does not create the missing timeline. The calls after it must also cope without one and
    // answer with zero, null or false.
    StartSession(Here());
    AddRankUpPoint(Here(), 1);
    EXPECT_EQ(GetEntryCount(Here()), 0u);
    EXPECT_TRUE(GetAndClearCurrentSession(Here()) == nullptr);
    EXPECT_FALSE(HasPoint(Here(), "Start", ""));
}

}  // namespace
}  // namespace careertest
