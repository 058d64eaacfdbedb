// The career on a running session: a profile that becomes ready gets its
// first ranks and running timeline sessions, a better score's points reach
// the career through the song results, the results' statistics are the
// career's, the content database's timeline hooks stamp and record on the
// career's timeline, and the headless results carry the career's members.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Application/Win32/profiles/SessionProfiles.h"
#include "Application/Win32/session/career/SessionCareer.h"
#include "Application/Win32/session/music/SessionDatabaseEnvironment.h"
#include "Application/Win32/session/songs/SessionResults.h"
#include "Application/Win32/tests/SessionTestSupport.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONString.h"
#include "game/career/stats/TQTimeline.h"

namespace {

JSONValuePtr Parse(const char* json) {
    const char* cursor = json;
    return JSONParseText(&cursor, nullptr);
}

// Three ranks, one bass rank, a cap far above, histories of five, and the
// templates of the timeline's kinds.
constexpr const char* kStatic = R"({
    "Ranks": { "Entries": [ { "Name": "First", "FretvaultPoints": 0 },
                            { "Name": "Second", "FretvaultPoints": 1000 },
                            { "Name": "Third", "FretvaultPoints": 5000 } ] },
    "RanksBass": { "Entries": [ { "Name": "Low", "FretvaultPoints": 0 },
                                { "Name": "Lower", "FretvaultPoints": 800 } ] },
    "Stats": { "Config": { "MaximumFretvaultPoints": 1000000, "AccuracyHistoryMaxSongsToTrack": 5 } },
    "Timeline": { "PointTemplates": [ { "Type": "Start", "SubType": "" },
                                      { "Type": "Milestone", "SubType": "RankUp" },
                                      { "Type": "EventCompleted", "SubType": "" },
                                      { "Type": "Milestone", "SubType": "FirstEvent" } ] }
})";

class SessionCareerTest : public sessiontest::SessionWorld {
protected:
    void SetUp() override {
        SessionWorld::SetUp();
        JSONObjectPtr root = Database().GetRoot();
        ASSERT_NE(root, nullptr);
        root->Merge(Parse(kStatic)->AsObject(), true);
        JSONObjectPtr profile = Database().GetProfile(0);
        ASSERT_NE(profile, nullptr);
        for (const char* name : {"Stats", "StatsBass"})
            profile->SetMember(JSONKey::Intern(name),
                               Parse(R"({ "Rank": {}, "AccuracyHistory": { "Note": [] } })"));
    }

    JSONValue* At(const char* path) {
        JSONObjectPtr profile = Database().GetProfile(0);
        return profile != nullptr ? profile->FindPath(path) : nullptr;
    }
    double Number(const char* path) {
        const JSONValue* value = At(path);
        return value != nullptr && value->AsNumber() != nullptr ? value->AsNumber()->GetValue()
                                                                : -1.0;
    }
    std::string Text(const char* path) {
        const JSONValue* value = At(path);
        return value != nullptr && value->AsString() != nullptr ? value->AsString()->GetText()
                                                                : "<none>";
    }
    uint32_t Count(const char* path) {
        const JSONValue* value = At(path);
        return value != nullptr && value->AsArray() != nullptr ? value->AsArray()->GetCount()
                                                               : 999u;
    }
};

TEST_F(SessionCareerTest, AReadyProfileGetsItsFirstRanksAndARunningSessionOnBothTimelines) {
    TQSessionProfiles::Get().SetProfileReady(0, true);
    const struct {
        const char* stats;
        const char* timeline;
        const char* rank;
        double untilNext;
    } cases[] = {{"Stats", "Timeline", "First", 1000.0},
                 {"StatsBass", "TimelineBass", "Low", 800.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stats);
        const std::string stats = c.stats, timeline = c.timeline;
        EXPECT_EQ(Number((stats + ".Rank.Index").c_str()), 0.0);
        EXPECT_EQ(Text((stats + ".Rank.Name").c_str()), c.rank);
        EXPECT_EQ(Number((stats + ".Rank.PointsUntilNextRank").c_str()), c.untilNext);
        ASSERT_NE(At((timeline + ".CurrentSession").c_str()), nullptr);
        EXPECT_EQ(Number((timeline + ".CurrentSession.StartFretvaultPoints").c_str()), 0.0);
        EXPECT_EQ(Count((timeline + ".Entries").c_str()), 1u) << "the first session's entry";
        EXPECT_EQ(Count((timeline + ".Pending").c_str()), 1u) << "its start point";
    }
    // A second time changes nothing: the session runs on.
    const double started = Number("Timeline.CurrentSession.StartDateTime");
    TQSessionProfiles::Get().SetProfileReady(0, true);
    EXPECT_EQ(Count("Timeline.Entries"), 1u);
    EXPECT_EQ(Number("Timeline.CurrentSession.StartDateTime"), started);
}

TEST_F(SessionCareerTest, ABetterScoresPointsAndTheResultsStatisticsGoToTheCareer) {
    TQSessionProfiles::Get().SetProfileReady(0, true);
    TQSessionResultsPorts results(*music, world.services, &Database());
    tov::ID128 song;
    ASSERT_TRUE(song.FromGUIDString("5F0A0004-0000-0000-0000-000000000001"));
    // No song save holds a best: all of the score is above it.
    results.StoreScore(song, 0, 6000);
    EXPECT_EQ(Number("FretvaultPoints"), 6000.0);
    EXPECT_EQ(Number("Stats.Rank.Index"), 2.0) << "two ranks climbed at once";
    EXPECT_EQ(Text("Stats.Rank.Name"), "Third");
    EXPECT_EQ(Count("Timeline.Pending"), 3u) << "the start point and two rank-ups";
    const JSONValue* marked = At("Timeline.CurrentSession.ShouldCommitToTimeline");
    ASSERT_NE(marked, nullptr);
    ASSERT_NE(marked->AsBoolean(), nullptr);
    EXPECT_TRUE(marked->AsBoolean()->GetValue());

    ITQStatistics* statistics = results.Ports().statistics;
    ASSERT_NE(statistics, nullptr);
    statistics->ReportAccuracy(0, song, "Note", 0.5f);
    statistics->ReportAccuracy(0, song, "Note", 1.0f);
    EXPECT_EQ(Count("Stats.AccuracyHistory.Note"), 2u);
    EXPECT_DOUBLE_EQ(Number("Stats.Accuracy.Note"), 0.75);
    statistics->AddTechniqueHits(0, "HOPO", 40);
    statistics->AddTechniqueHits(0, "HOPO", 70);
    EXPECT_EQ(Number("Stats.TechniquesHitCount.HOPO"), 110.0);

    // What the headless run writes of it, the saved events and play-next
    // items among it.
    JSONObjectPtr profile = Database().GetProfile(0);
    profile->SetMember(JSONKey::Intern("EventsSave"), Parse(R"({ "Events": [] })"));
    profile->SetMember(JSONKey::Intern("PlayNextSaveData"),
                       Parse(R"j([ { "CompareStr": "AddEvent(1)", "Cleaned": false } ])j"));
    fv_test::TempFolder temp;
    const std::string path = temp.Native("results.json");
    std::string error;
    ASSERT_TRUE(TQWriteHeadlessResults(&Database(), path, -1.0, error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    JSONValuePtr file = Parse(content.c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->AsObject(), nullptr);
    JSONValue* career = file->AsObject()->FindPath("Career");
    ASSERT_NE(career, nullptr);
    ASSERT_NE(career->AsObject(), nullptr);
    const JSONValue* points = career->AsObject()->FindPath("FretvaultPoints");
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->AsNumber()->GetValue(), 6000.0);
    EXPECT_NE(career->AsObject()->FindPath("Stats.Rank.Index"), nullptr);
    EXPECT_NE(career->AsObject()->FindPath("Timeline.Pending"), nullptr);
    EXPECT_NE(career->AsObject()->FindPath("TimelineBass.Entries"), nullptr);
    EXPECT_NE(career->AsObject()->FindPath("EventsSave.Events"), nullptr);
    const JSONValue* items = career->AsObject()->FindPath("PlayNextSaveData");
    ASSERT_NE(items, nullptr);
    ASSERT_NE(items->AsArray(), nullptr);
    EXPECT_EQ(items->AsArray()->GetCount(), 1u);
}

TEST_F(SessionCareerTest, TheDatabasesTimelineHooksStampAndRecordOnTheCareersTimeline) {
    TQSessionProfiles::Get().SetProfileReady(0, true);
    SessionDatabaseEnvironment environment;
    environment.SetEventCompletedPointIfNotExist(0, 7, 1);
    environment.SetEventCompletedPointIfNotExist(0, 7, 1);
    environment.SetEventCompletedPointIfNotExist(0, -3, 1);
    // The start point, the event's and the first event's milestone.
    EXPECT_EQ(Count("Timeline.Pending"), 3u);
    environment.RefreshTimelineData(0, 1, 1234.0);
    EXPECT_EQ(Count("Timeline.Pending"), 0u);
    const TQTimeline::Where where{TQGetSessionCareerWorld(), 0, 1};
    const JSONArrayPtr points = TQTimeline::GetEntryPoints(where, 0);
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->GetCount(), 3u);
    const JSONValuePtr stamped = points->GetAt(1);
    double time = 0.0;
    ASSERT_TRUE(TQCareerNumbers::GetNumber(stamped->AsObject(), "DateTime", time));
    EXPECT_EQ(time, 1234.0);
    EXPECT_EQ(Count("TimelineBass.Pending"), 1u) << "the other class's timeline is left alone";
    EXPECT_EQ(Count("Timeline.Entries"), 1u) << "stamping commits nothing";
}

}  // namespace
