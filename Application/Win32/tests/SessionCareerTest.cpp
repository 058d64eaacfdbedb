// The career on a running session: a profile that becomes ready gets its
// first ranks and running timeline sessions, a better score's points reach
// the career through the song results, the results' statistics are the
// career's, the content database's timeline hooks stamp and record on the
// career's timeline, and the headless results carry the career's members.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Application/Win32/profiles/ProfileEntities.h"
#include "Application/Win32/profiles/SessionProfiles.h"
#include "Application/Win32/session/career/SessionCareer.h"
#include "Application/Win32/session/career/SessionEvents.h"
#include "Application/Win32/session/career/SessionPlayNext.h"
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
#include "data/modules/TQUnlocks.h"
#include "game/career/events/TQEventPoints.h"
#include "game/career/playnext/TQCareerRecordModels.h"
#include "game/career/stats/TQTimeline.h"
#include "game/presentation/highway/InstrumentChoice.h"

namespace {

// The parser moves the cursor it is given, so it gets a local copy and the caller's pointer stays
// put. Callers use the result at once, some with AsObject() and no null check, so the literals
// passed in have to be well-formed JSON.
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

// Base fixture of the career tests. SetUp merges the ranks, limits and templates into the content
// root and gives player 0 bare statistics, and the small readers then look up dotted paths in that
// profile. A reader that finds nothing returns a value no test expects, so a missing member fails
// a comparison instead of stopping the run.
class SessionCareerTest : public sessiontest::SessionWorld {
protected:
    // The base set-up has to run first, because the content root and player 0's profile are
    // fetched from its database right after.
    void SetUp() override {
        SessionWorld::SetUp();
        JSONObjectPtr root = Database().GetRoot();
        ASSERT_NE(root, nullptr);
        // The ranks and templates must be in the content before a test makes the profile ready,
        // since that step picks the first rank and writes the start point.
        root->Merge(Parse(kStatic)->AsObject(), true);
        JSONObjectPtr profile = Database().GetProfile(0);
        ASSERT_NE(profile, nullptr);
        // Both statistics start with an empty Rank, so an index or name found there later was
        // written by the career and not by the fixture. The one history, Note, starts empty as
        // well.
        for (const char* name : {"Stats", "StatsBass"})
            profile->SetMember(JSONKey::Intern(name),
                               Parse(R"({ "Rank": {}, "AccuracyHistory": { "Note": [] } })"));
    }

    // Finds a member by its dotted path, such as "Stats.Rank.Index", and gives null when the
    // profile or the member is absent. The pointer owns nothing, so read it before the profile
    // member it points into is replaced.
    JSONValue* At(const char* path) {
        JSONObjectPtr profile = Database().GetProfile(0);
        return profile != nullptr ? profile->FindPath(path) : nullptr;
    }
    // Gives -1 for a member that is absent or no number. An expected 0.0 therefore proves that a
    // zero was written, as with the first rank's index.
    double Number(const char* path) {
        const JSONValue* value = At(path);
        return value != nullptr && value->AsNumber() != nullptr ? value->AsNumber()->GetValue()
                                                                : -1.0;
    }
    // The fallback differs from an empty string, so a text that was saved empty can be told from
    // one that was never saved.
    std::string Text(const char* path) {
        const JSONValue* value = At(path);
        return value != nullptr && value->AsString() != nullptr ? value->AsString()->GetText()
                                                                : "<none>";
    }
    // The fallback of 999 keeps a missing array apart from an empty one: expecting 0 for
    // Timeline.Pending also shows that the array is still there.
    uint32_t Count(const char* path) {
        const JSONValue* value = At(path);
        return value != nullptr && value->AsArray() != nullptr ? value->AsArray()->GetCount()
                                                               : 999u;
    }
};

// The player has no points yet, so the distance to the next rank is that rank's threshold: 1000 -
// 0 for the Stats ranks and 800 - 0 for the bass ranks.
TEST_F(SessionCareerTest, AReadyProfileGetsItsFirstRanksAndARunningSessionOnBothTimelines) {
    TQSessionProfiles::Get().SetProfileReady(0, true);
    const struct {
        const char* stats;
        const char* timeline;
        const char* rank;
        double untilNext;
    } cases[] = {{"Stats", "Timeline", "First", 1000.0},
                 {"StatsBass", "TimelineBass", "Low", 800.0}};
    // One ready call must fill both pairs of members, so the loop only reads. The trace names the
    // statistics in a failure message, as the checks are the same for both.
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

// What the profile service's frame runs for each player once the bass
// content is in: an unknown guitar goes back to the default one, a custom
// tone without its pedal list goes, and the instrument cache keeps the
// class other code had set.
TEST_F(SessionCareerTest, TheBassContentsChecksResetTheGuitarAndDropABrokenCustomTone) {
    JSONObjectPtr profile = Database().GetProfile(0);
    ASSERT_NE(profile, nullptr);
    // The key names a guitar that the content does not know, which makes the check fall back to
    // the default.
    profile->SetMember(JSONKey::Intern("Options"), Parse(R"({ "GuitarKey": "GoneGuitar" })"));
    // The second tone's pedal list is empty but present. It stays, so what counts is whether the
    // member exists, not whether it holds pedals.
    profile->SetMember(JSONKey::Intern("CustomTones"),
                       Parse(R"([ { "Key": "NoPedals" }, { "Key": "Kept", "PedalList": {} } ])"));
    // The check sets the cache to each class it validates (1 first).
    TQSetCachedGuitarClass(0, kTQGuitarClassUnknown);
    TQSessionProfiles::Get().CheckToneAndGuitarDefaults(0);
    EXPECT_EQ(Text("Options.GuitarKey"), "Halden_Junior_Vintage");
    ASSERT_EQ(Count("CustomTones"), 1u);
    // The count asserted just above makes index 0 valid, and the key read below shows that the
    // right one of the two tones was left.
    const JSONObject* kept = At("CustomTones")->AsArray()->GetAt(0)->AsObject();
    ASSERT_NE(kept, nullptr);
    tov::utf8string key;
    kept->GetStringMember(JSONKey::Intern("Key"), key);
    EXPECT_EQ(std::string(key.c_str()), "Kept");
    EXPECT_EQ(TQGetCachedGuitarClass(0), kTQGuitarClassUnknown);
}

TEST_F(SessionCareerTest, ABetterScoresPointsAndTheResultsStatisticsGoToTheCareer) {
    TQSessionProfiles::Get().SetProfileReady(0, true);
    TQSessionResultsPorts results(*music, world.services, &Database());
    tov::ID128 song;
    // The id is given here in its dashed form, while the statistics save it as 32 digits without
    // dashes, as the HighestScore check further down shows.
    ASSERT_TRUE(song.FromGUIDString("5F0A0004-0000-0000-0000-000000000001"));
    // No song save holds a best: all of the score is above it.
    results.StoreScore(song, 0, 6000);
    EXPECT_EQ(Number("FretvaultPoints"), 6000.0);
    // 6000 points pass both the 1000 and the 5000 threshold, so the index goes from 0 to 2. Each
    // rank passed leaves its own milestone, which with the start point makes the three pending
    // points below.
    EXPECT_EQ(Number("Stats.Rank.Index"), 2.0) << "two ranks climbed at once";
    EXPECT_EQ(Text("Stats.Rank.Name"), "Third");
    EXPECT_EQ(Count("Timeline.Pending"), 3u) << "the start point and two rank-ups";
    // None of the fixture's readers takes a boolean, so the value is fetched with At. Both null
    // checks are ASSERTs because the last line dereferences the results.
    const JSONValue* marked = At("Timeline.CurrentSession.ShouldCommitToTimeline");
    ASSERT_NE(marked, nullptr);
    ASSERT_NE(marked->AsBoolean(), nullptr);
    EXPECT_TRUE(marked->AsBoolean()->GetValue());

    ITQStatistics* statistics = results.Ports().statistics;
    ASSERT_NE(statistics, nullptr);
    // The saved accuracy is the mean of the history: (0.5 + 1.0) / 2 = 0.75. Both reports stay in
    // the history, which is below its limit of five songs.
    statistics->ReportAccuracy(0, song, "Note", 0.5f);
    statistics->ReportAccuracy(0, song, "Note", 1.0f);
    EXPECT_EQ(Count("Stats.AccuracyHistory.Note"), 2u);
    EXPECT_DOUBLE_EQ(Number("Stats.Accuracy.Note"), 0.75);
    // Technique hits add up over reports, 40 + 70 = 110; the larger number does not replace the
    // smaller one.
    statistics->AddTechniqueHits(0, "HOPO", 40);
    statistics->AddTechniqueHits(0, "HOPO", 70);
    EXPECT_EQ(Number("Stats.TechniquesHitCount.HOPO"), 110.0);
    // The records go to the player's statistics with the song played.
    statistics->ReportHighScore(0, song, 6000, 0, 6000);
    statistics->ReportHighestPhraseLevel(0, song, 4, "Chorus");
    // The member is expected to be absent, not zero, so a rejected streak must not create an empty
    // record.
    statistics->ReportLongestStreak(0, song, -3);
    EXPECT_EQ(Number("Stats.HighestScore.Score"), 6000.0);
    EXPECT_EQ(Text("Stats.HighestScore.Song_DataFileIdStr"), "5F0A0004000000000000000000000001");
    EXPECT_EQ(Number("Stats.HighestPhraseLevel.Level"), 4.0);
    EXPECT_EQ(Text("Stats.HighestPhraseLevel.PhraseName"), "Chorus");
    EXPECT_EQ(At("Stats.BestStreak"), nullptr) << "a negative streak is none";
    // The scored song joins the song table the statistics count (this
    // catalogue has no arrangement of it, so none counts it yet).
    EXPECT_EQ(Count("SongsSave.SongTable"), 1u);

    // What the headless run writes of it, the saved events and play-next
    // items among it.
    JSONObjectPtr profile = Database().GetProfile(0);
    // This test makes no event and no play-next item, so both members are placed in the profile by
    // hand to give the writer something to carry over.
    profile->SetMember(JSONKey::Intern("EventsSave"), Parse(R"({ "Events": [] })"));
    // The raw string needs its own delimiter: the text contains a closing bracket followed by a
    // quote, after AddEvent(1, which would end a plain raw string early.
    profile->SetMember(JSONKey::Intern("PlayNextSaveData"),
                       Parse(R"j([ { "CompareStr": "AddEvent(1)", "Cleaned": false } ])j"));
    // The folder is declared in the test's own scope so that it outlives both the writing and the
    // reading back of the results file.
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
    // The career's members sit under one "Career" object and keep their names from the profile, so
    // the same dotted paths work below it.
    JSONValue* career = file->AsObject()->FindPath("Career");
    ASSERT_NE(career, nullptr);
    ASSERT_NE(career->AsObject(), nullptr);
    const JSONValue* points = career->AsObject()->FindPath("FretvaultPoints");
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->AsNumber()->GetValue(), 6000.0);
    EXPECT_NE(career->AsObject()->FindPath("Stats.Rank.Index"), nullptr);
    EXPECT_NE(career->AsObject()->FindPath("Timeline.Pending"), nullptr);
    // No score was booked for the bass, yet its timeline has entries, because making the profile
    // ready started a session on both timelines.
    EXPECT_NE(career->AsObject()->FindPath("TimelineBass.Entries"), nullptr);
    EXPECT_NE(career->AsObject()->FindPath("EventsSave.Events"), nullptr);
    const JSONValue* items = career->AsObject()->FindPath("PlayNextSaveData");
    ASSERT_NE(items, nullptr);
    ASSERT_NE(items->AsArray(), nullptr);
    EXPECT_EQ(items->AsArray()->GetCount(), 1u);
}

// A session whose player 0 has a profile entity with song saves.
class SessionCareerRecordsTest : public SessionCareerTest {
protected:
    // The extra manager properties are set in the constructor because GoogleTest runs it before
    // SetUp, where the base fixture builds its world.
    SessionCareerRecordsTest() {
        managerExtras = gameworld::Property(0x9128EC69, "ProfileContainer", "EntityRef", "") +
                        gameworld::Property(playnextids::kCurrentPlayNext, "CurrentPlayNext",
                                            "EntityRef", "");
    }
    // Adds the chain of models a player's records hang on: the container refers to profiles, a
    // profile to its song saves, and those to one entity per song. The models go in before the
    // profile entity is bound at the end, as binding needs them to make the entities.
    void SetUp() override {
        SessionCareerTest::SetUp();
        world.AddModel(gameworld::Model(
            "TQProfileContainer", 0x40DAB6E4,
            gameworld::Property(851, "Profile1", "EntityRef", "") +
                gameworld::Property(852, "Profile2", "EntityRef", "")));
        // List properties are written out by hand with a Mutable trait and no default value, while
        // the single-valued ones go through gameworld::Property, which takes a default as its last
        // argument.
        world.AddModel(gameworld::Model(
            "TQProfile", 0xC3B97765,
            gameworld::Property(0x3F3CD219, "SongSaves", "EntityRef", "") +
                "<property id=\"" + std::to_string(playnextids::kPlayNextSaveData) +
                "\" name=\"PlayNextSaveData\" type=\"AssocEntityRef\"><trait value=\"Mutable\"/></property>"));
        world.AddModel(gameworld::Model(
            "TQSongSaves", 0xA82B2A76,
            "<property id=\"" + std::to_string(0x10984BFFu) +
                "\" name=\"SongEntities\" type=\"AssocEntityRef\"><trait value=\"Mutable\"/></property>"));
        // Scores is a list and keeps the single results, while HighScore is one number, so the
        // recent scores and the best can be read apart.
        world.AddModel(gameworld::Model(
            "TQSongSave", 0x006C6E41,
            gameworld::Property(0xE7C95B55, "Song_DataFileIdStr", "String", "") +
                "<property id=\"" + std::to_string(0x59ECC3F7u) +
                "\" name=\"Scores\" type=\"AssocFloat64\"><trait value=\"Mutable\"/></property>" +
                gameworld::Property(0x0A010FA3, "HighScore", "Float64", "0") +
                gameworld::Property(0x17A1B3FD, "EventSelectionCount", "UInt32", "0")));
        // The manager is announced before the bind, so that the session knows it and its
        // ProfileContainer property when the profile entity is looked for.
        Announce();
        ASSERT_NE(TQBindProfileEntity(TQSessionProfiles::Get().GetProfileEntityWorld(), 0), nullptr);
    }
};

TEST_F(SessionCareerRecordsTest, TheCareersWorldReadsThePlayersSongRecordsAndBooksScores) {
    TQSessionProfiles::Get().SetProfileReady(0, true);
    TQSessionResultsPorts results(*music, world.services, &Database());
    tov::ID128 song;
    ASSERT_TRUE(song.FromGUIDString("5F0A0004-0000-0000-0000-000000000002"));
    // The song's save is made as it starts; scores book into it.
    ITQPlayNextWorld& career = TQGetSessionPlayNextWorld();
    ASSERT_NE(career.GetOrCreateSongStatsEntity(0, song), nullptr);
    // Asking again returns the entity that the plain lookup finds, so the creating call can be
    // repeated without making a second save for the song.
    EXPECT_EQ(career.GetOrCreateSongStatsEntity(0, song), career.GetSongSaveEntity(0, song));
    // The best score is booked in the middle, so neither the newest nor the oldest can pass for
    // it. Points grow only by what beats the best: 4000, then 2000 more, then nothing, which gives
    // the 6000 checked below.
    results.StoreScore(song, 0, 4000);
    results.StoreScore(song, 0, 6000);
    results.StoreScore(song, 0, 5000);
    // This replaces the whole SongsSave member, and the new entry holds no scores. The three
    // scores read next therefore come from the song's entity, while the play count, the phrase
    // level and the unplugged mark come from this table.
    const std::string entry = std::string(R"({ "SongTable": [ { "Song_DataFileIdStr": ")") +
                              song.ToString().c_str() +
                              R"(", "PlayedCount": 7, "Unplugged": true, "PhrasesSaveData": [ { "Name": "intro", "Difficulty": 5 } ] } ] })";
    Database().GetProfile(0)->SetMember(JSONKey::Intern("SongsSave"), Parse(entry.c_str()));

    std::vector<uint64_t> scores;
    ASSERT_TRUE(career.GetRecentSongScores(0, song, scores));
    EXPECT_EQ(scores, (std::vector<uint64_t>{5000, 6000, 4000})) << "newest first";
    uint64_t best = 0;
    ASSERT_TRUE(TQEvents::GetBestRecentScore(career, song, 0, best)) << "the rules see them";
    EXPECT_EQ(best, 6000u);
    uint32_t played = 0;
    ASSERT_TRUE(career.GetSongPlayedCount(0, song, played));
    EXPECT_EQ(played, 7u);
    // A saved phrase gives its saved difficulty, and one without a record counts as level 1, not
    // 0.
    EXPECT_EQ(career.GetPlayerPhraseLevel(0, song, "intro"), 5);
    EXPECT_EQ(career.GetPlayerPhraseLevel(0, song, "outro"), 1) << "an unsaved phrase";
    EXPECT_TRUE(career.IsSongUnplugged(0, song));
    tov::ID128 other;
    ASSERT_TRUE(other.FromGUIDString("5F0A0004-0000-0000-0000-000000000003"));
    // For a song without records the getters return false, so a caller has to test the result
    // before it uses the output argument.
    EXPECT_FALSE(career.GetRecentSongScores(0, other, scores)) << "never played";
    EXPECT_FALSE(career.GetSongPlayedCount(0, other, played));
    EXPECT_FALSE(career.IsSongUnplugged(0, other));

    EXPECT_EQ(Number("FretvaultPoints"), 6000.0);
    // The return value is the gain over the best so far, 7000 - 6000 = 1000, and the same amount
    // is added to the player's points. The next score of 100 is below the best and gains 0.
    EXPECT_EQ(career.RecordSongScore(0, song, 7000), 1000u) << "above the best of 6000";
    EXPECT_EQ(Number("FretvaultPoints"), 7000.0);
    EXPECT_EQ(career.RecordSongScore(0, song, 100), 0u);
    career.AddFretvaultPoints(0, 500, "");
    EXPECT_EQ(Number("FretvaultPoints"), 7500.0);
    // The score of 100 earned no points but is still the newest in the list: booking a score and
    // earning from it are separate.
    ASSERT_TRUE(career.GetRecentSongScores(0, song, scores));
    EXPECT_EQ(scores.front(), 100u) << "booked";

    // A song never played gets its save when it is first selected.
    EXPECT_EQ(career.GetSongSaveEntity(0, other), nullptr);
    // The lookup alone returned null and made nothing; only this call creates the save.
    ASSERT_NE(career.GetOrCreateSongStatsEntity(0, other), nullptr);
    EXPECT_NE(career.GetSongSaveEntity(0, other), nullptr);
}

// What event draws and generation read, over the content database and
// the player's profile: songs manifest, song table, venues and their save.
TEST_F(SessionCareerRecordsTest, TheCareersWorldReadsTheEventContentAndThePlayersVenues) {
    TQSessionProfiles::Get().SetProfileReady(0, true);
    ITQPlayNextWorld& career = TQGetSessionPlayNextWorld();
    JSONObjectPtr root = Database().GetRoot();
    // Both venues are allowed for events but each sits behind its own unlock key, so the test can
    // open one and leave the other shut. The single size row covers 0 to 1000 points and offers
    // only 4 songs, which leaves no chance in the choice.
    root->Merge(Parse(R"({
        "Songs": { "Entries": {
            "5F0A0004000000000000000000000002": { "Attributes": { "ArrangementName": "Bass" } },
            "5F0A0004000000000000000000000003": { "Attributes": { "ArrangementName": "Lead" } } } },
        "Venues": {
            "Entries": [ { "VenueKey": "Club", "EventAllowed": true, "UnlockKey": "OpenClub",
                           "FretvaultPointsRanges": [ { "Minimum": 0, "Maximum": 1000 } ] },
                         { "VenueKey": "Hall", "EventAllowed": true, "UnlockKey": "OpenHall" } ],
            "EventGenerationSongsPerFVPs": [ { "MinimumFVP": 0, "MaximumFVP": 1000,
                                               "songSet": [4] } ] },
        "Unlocks": { "Entries": { "OpenClub": { "UnlockKey": "OpenClub" },
                                  "OpenHall": { "UnlockKey": "OpenHall" } } } })")->AsObject(),
                true);
    std::vector<JSONObjectPtr> entries;
    ASSERT_TRUE(career.GetManifestEntries(entries));
    ASSERT_EQ(entries.size(), 2u);
    // The slots are indexed by guitar class, 1 and 2, so slot 0 stays unused. Each fitting
    // arrangement adds 1 to its slot, and a total of 1 per class means that no song fits both.
    int32_t fitting[3] = {0, 0, 0};
    for (const JSONObjectPtr& entry : entries) {
        JSONObjectPtr attributes;
        ASSERT_TRUE(entry->GetObjectMember(JSONKey::Intern("Attributes"), attributes));
        for (int32_t guitarClass : {1, 2})
            fitting[guitarClass] += career.ArrangementFitsGuitarClass(*attributes, guitarClass);
    }
    EXPECT_EQ(fitting[1], 1) << "the lead";
    EXPECT_EQ(fitting[2], 1) << "the bass";

    tov::ID128 song;
    ASSERT_TRUE(song.FromGUIDString("5F0A0004-0000-0000-0000-000000000002"));
    EXPECT_FALSE(career.GetSongTableEntries(0, entries)) << "no song table yet";
    // The table starts with a bare number to show that entries which are not objects are skipped:
    // two elements go in and one comes out.
    const std::string table = std::string(R"({ "SongTable": [ 7, { "Song_DataFileIdStr": ")") +
                              song.ToString().c_str() +
                              R"(", "Scores": [ 4000 ], "HighScore": 4000 } ] })";
    Database().GetProfile(0)->SetMember(JSONKey::Intern("SongsSave"), Parse(table.c_str()));
    ASSERT_TRUE(career.GetSongTableEntries(0, entries));
    EXPECT_EQ(entries.size(), 1u) << "only objects are entries";
    uint64_t high = 0;
    ASSERT_TRUE(career.GetSongHighScore(0, song, high));
    EXPECT_EQ(high, 4000u);
    // An entry in the song table is not enough, although the high score was just read from it; the
    // statistics entity exists only once it has been created.
    EXPECT_FALSE(career.HasSongStatsEntity(0, song));
    ASSERT_NE(career.GetOrCreateSongStatsEntity(0, song), nullptr);
    EXPECT_TRUE(career.HasSongStatsEntity(0, song));

    // Venues: the points, the unlocked keys and the size table decide.
    EXPECT_TRUE(career.IsUnlockKeyLocked(0, "OpenClub"));
    // A key that the content does not define counts as locked, so a venue with a misspelled key
    // would stay shut.
    EXPECT_TRUE(career.IsUnlockKeyLocked(0, "NoSuchKey"));
    std::vector<JSONObjectPtr> venues;
    // The call succeeds with an empty list. True means that the venues could be read, not that one
    // is open, so callers must check the list too.
    EXPECT_TRUE(career.GetEventVenues(0, venues));
    EXPECT_TRUE(venues.empty()) << "every key still locked";
    TQUnlocks::GrantQuietly(Database(), 0, "OpenClub", "");
    EXPECT_FALSE(career.IsUnlockKeyLocked(0, "OpenClub"));
    ASSERT_TRUE(career.GetEventVenues(0, venues));
    ASSERT_EQ(venues.size(), 1u);
    // The list holds the same object that FindVenue returns, not a copy, so a change made through
    // one would show in the other.
    EXPECT_EQ(venues[0], career.FindVenue("Club"));
    EXPECT_EQ(career.FindVenue("Nowhere"), nullptr);
    uint32_t size = 0;
    ASSERT_TRUE(career.ChooseSetListSize(0, 1, nullptr, size));
    EXPECT_EQ(size, 4u);
    // Starting at 99 makes sure that the 0 was really written by the call.
    uint64_t points = 99;
    ASSERT_TRUE(career.GetFretvaultPoints(0, 1, points));
    EXPECT_EQ(points, 0u);
    // 1500 points lie above the only row's maximum of 1000, so the size choice below returns false
    // instead of using the nearest row.
    career.AddFretvaultPoints(0, 1500, "");
    ASSERT_TRUE(career.GetFretvaultPoints(0, 1, points));
    EXPECT_EQ(points, 1500u);
    EXPECT_FALSE(career.ChooseSetListSize(0, 1, nullptr, size)) << "no row holds 1500 points";

    // The player's venue save: the last venue played and the appearances.
    Database().GetProfile(0)->SetMember(
        JSONKey::Intern("Venues"), Parse(R"({ "Entries": [], "LastPlayedVenueKey": "Hall" })"));
    tov::utf8string last;
    ASSERT_TRUE(career.GetLastPlayedVenueKey(0, last));
    EXPECT_EQ(std::string(last.c_str()), "Hall");
    // Club is credited twice and ends with two events. Nowhere is not a venue in the content, so
    // its credit leaves no record and the last lookup fails.
    career.CreditEventAppearance(0, "Club");
    career.CreditEventAppearance(0, "Club");
    career.CreditEventAppearance(0, "Nowhere");
    uint32_t events = 0;
    // The 7 must be overwritten with 0, since events were credited but no songs.
    uint32_t songs = 7;
    ASSERT_TRUE(career.GetVenueAppearanceCounts(0, "Club", events, songs));
    EXPECT_EQ(events, 2u);
    EXPECT_EQ(songs, 0u);
    EXPECT_FALSE(career.GetVenueAppearanceCounts(0, "Nowhere", events, songs));
}

// The item being played is the music manager's CurrentPlayNext (the checks
// after a profile load keep it); none while it names nothing.
TEST_F(SessionCareerRecordsTest, TheItemBeingPlayedIsTheMusicManagersCurrentPlayNext) {
    ITQPlayNextWorld& career = TQGetSessionPlayNextWorld();
    EXPECT_EQ(career.GetCurrentPlayNextItem(), 0u);
    // The getter only returns the id, so an entity of any model can stand as the item here.
    tun::Entity* item = world.Spawn("SessionHold");
    ASSERT_NE(item, nullptr);
    const tun::EntityID id = item->GetID();
    // The property is read when the item is asked for, so the new value shows without announcing
    // the manager again.
    ASSERT_EQ(manager->SetPropertyValue(playnextids::kCurrentPlayNext, &id, tun::kEntityRefDataType), 0);
    EXPECT_EQ(career.GetCurrentPlayNextItem(), id);
}

// The options are built of the saved items as they stand: an item made
// after the last publish is in the saved form the build reads.
TEST_F(SessionCareerRecordsTest, BuildingTheOptionsPublishesTheSavedItemsFirst) {
    // The record models come from the career's own table, so the entities made here have the
    // properties and ids that the career code uses.
    for (const TQCareerRecordModel& model : TQCareerRecordModels()) {
        std::string body;
        for (const TQCareerRecordProperty& property : model.properties)
            body += gameworld::Property(property.id, property.name, property.type, property.value);
        world.AddModel(gameworld::Model(model.name, model.id, body));
    }
    TQSessionProfiles::Get().SetProfileReady(0, true);
    ITQPlayNextWorld& career = TQGetSessionPlayNextWorld();
    tun::Entity* item = TQPlayNext::CreateItem(career, career.GetProfileEntity(0),
                                               playnextids::kSongItemModel);
    ASSERT_NE(item, nullptr);
    const tov::utf8string command("NewSong(75,1)");
    // The command is set on the entity alone. The profile's saved form does not have it yet, as
    // the next check shows.
    ASSERT_EQ(item->SetPropertyValue(playnextids::kCompareStr, &command, tun::StringType::kDataType), 0);
    EXPECT_EQ(At("PlayNextSaveData"), nullptr) << "nothing published yet";
    EXPECT_EQ(std::string(TQSessionBuildPlayNextOptions(0).c_str()),
              "career: play next options: none") << "no event, so no options";
    ASSERT_EQ(Count("PlayNextSaveData"), 1u);
    const JSONObject* saved = At("PlayNextSaveData")->AsArray()->GetAt(0)->AsObject();
    ASSERT_NE(saved, nullptr);
    tov::utf8string text;
    saved->GetStringMember(JSONKey::Intern("CompareStr"), text);
    EXPECT_EQ(std::string(text.c_str()), "NewSong(75,1)");
}

// Without a profile, or without the event records' models, no event is made
// and the line says why.
TEST_F(SessionCareerRecordsTest, NoMissingEventIsMadeWithoutAProfileOrTheEventRecords) {
    TQSessionProfiles::Get().SetProfileReady(0, true);
    EXPECT_FALSE(TQSessionCanCreateEvents(0));
    EXPECT_EQ(std::string(TQSessionGenerateMissingEvent(0).c_str()),
              "career: no event generated for player 0: the content has no event records");
    // The content has no event records for this player either, but the line names the missing
    // profile, so that check comes first.
    EXPECT_EQ(std::string(TQSessionGenerateMissingEvent(1).c_str()),
              "career: no event generated for player 1: no profile is signed in");
    EXPECT_EQ(std::string(TQDescribeSessionEvent(0, 1).c_str()), "");
    TQSessionPublishEventsSave(0);
    EXPECT_EQ(At("EventsSave"), nullptr) << "nothing to publish";
}

// With the event records' models in, a content that opens no venue to
// events, one whose venue takes other points, and one without a set-list
// size for the player's points each make no event and say which it was.
TEST_F(SessionCareerRecordsTest, AMissingEventThatCannotBeMadeSaysWhichChoiceFailed) {
    // Properties whose type starts with "Assoc" are lists and get the hand-written form without a
    // default; the others pass their default through the helper.
    for (const TQCareerRecordModel& model : TQCareerRecordModels()) {
        std::string body;
        for (const TQCareerRecordProperty& property : model.properties)
            body += std::string(property.type).starts_with("Assoc")
                        ? "<property id=\"" + std::to_string(property.id) + "\" name=\"" +
                              property.name + "\" type=\"" + property.type +
                              "\"><trait value=\"Mutable\"/></property>"
                        : gameworld::Property(property.id, property.name, property.type,
                                              property.value);
        world.AddModel(gameworld::Model(model.name, model.id, body));
    }
    TQSessionProfiles::Get().SetProfileReady(0, true);
    ASSERT_TRUE(TQSessionCanCreateEvents(0)) << "the event records are in";
    // Each call tries to make an event afresh, so the text follows the content and points as the
    // test changes them. The copy into std::string makes the comparison one of text, not of
    // pointers.
    const auto line = [] { return std::string(TQSessionGenerateMissingEvent(0).c_str()); };
    EXPECT_EQ(line(), "career: no event generated for player 0: no venue is open to events");

    // A venue open to events, for players of 1,000 points and more.
    Database().GetRoot()->Merge(
        Parse(R"({ "Venues": { "Entries": [ { "VenueKey": "Club", "EventAllowed": true,
                     "UnlockKey": "OpenClub",
                     "FretvaultPointsRanges": [ { "Minimum": 1000, "Maximum": 2000 } ] } ] },
                   "Unlocks": { "Entries": { "OpenClub": { "UnlockKey": "OpenClub" } } } })")
            ->AsObject(),
        true);
    EXPECT_EQ(line(), "career: no event generated for player 0: no venue is open to events")
        << "its key still locked";
    // With the key granted the venue is open, and the next condition decides: 0 points lie outside
    // its range of 1000 to 2000.
    TQUnlocks::GrantQuietly(Database(), 0, "OpenClub", "");
    EXPECT_EQ(line(),
              "career: no event generated for player 0: no venue open to events takes 0 points");
    // 1500 points fit the venue, so the attempt now gets as far as the set-list size, for which
    // this content has no table. The choices are thus made in the order of open venue, points,
    // size.
    TQGetSessionPlayNextWorld().AddFretvaultPoints(0, 1500, "");
    EXPECT_EQ(line(), "career: no event generated for player 0: no set-list size fits 1500 points");
    TQSessionPublishEventsSave(0);
    EXPECT_EQ(At("EventsSave"), nullptr) << "no event is held";
}

// Event 7 is reported twice but gets one point, and the negative id gets none. With the start
// point and the first-event milestone that makes three.
TEST_F(SessionCareerTest, TheDatabasesTimelineHooksStampAndRecordOnTheCareersTimeline) {
    TQSessionProfiles::Get().SetProfileReady(0, true);
    SessionDatabaseEnvironment environment;
    environment.SetEventCompletedPointIfNotExist(0, 7, 1);
    environment.SetEventCompletedPointIfNotExist(0, 7, 1);
    environment.SetEventCompletedPointIfNotExist(0, -3, 1);
    // The start point, the event's and the first event's milestone.
    EXPECT_EQ(Count("Timeline.Pending"), 3u);
    // The refresh names guitar class 1 and a time. It stamps that class's pending points with the
    // time and moves them into the session's entry, so the pending list falls from 3 to 0 while
    // the entry then holds 3.
    environment.RefreshTimelineData(0, 1, 1234.0);
    EXPECT_EQ(Count("Timeline.Pending"), 0u);
    // The same player and class as in the refresh; entry 0 is the only one, opened when the
    // profile became ready.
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
