/*
 * Connects the career code to the running session in both directions. The career asks its world
 * object for the database, guitar class, clock, options and achievements, while the song flow's
 * results pass through the statistics object into TQStats. One world and one port live here for
 * the whole process; installing publishes the port to the data modules and removing withdraws it.
 * When a profile becomes ready, stale data is cleared before ranks and timelines are set up. The
 * functions at the end turn stored points, records and unlocks into text, or copy career members
 * from one JSON object to another.
 */
#include "Application/Win32/session/career/SessionCareer.h"

#include "Application/Win32/session/career/SessionPlayNext.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/inputs/SessionPlayerOptions.h"
#include "data/database/DatabaseScriptTable.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONKey.h"
#include "data/modules/TQOptions.h"
#include "data/modules/TQUnlocks.h"
#include "game/career/playnext/TQPlayNextItems.h"
#include "game/online/platform/SteamService.h"
#include "game/career/TQCareerPort.h"
#include "game/career/events/TQEventsScript.h"
#include "game/career/playnext/TQProfileChecks.h"
#include "game/career/stats/TQRewards.h"
#include "game/career/stats/TQStats.h"
#include "game/career/stats/TQTimeline.h"
#include "tov/Log/Log.h"
#include "tov/System/PreciseTimer.h"

// Can be null, and the functions below that use it test for that before each use.
DatabaseService* TQSessionCareerWorld::GetDatabase() {
    return GetDatabaseService();
}

int32_t TQSessionCareerWorld::GetPlayerGuitarClass(int32_t player) {
    return TQGetPlayerGuitarClass(player);
}

double TQSessionCareerWorld::NowSeconds() {
    return tov::GetSystemTimeInSec();
}

bool TQSessionCareerWorld::ObtainAchievement(int32_t player, int32_t id) {
    // Through the platform service's instance, when one runs.
    TQSteamService* platform = TQSteamService::GetInstance();
    // The sign is tested before the cast, which would turn player -1 into 4294967295. Without a
    // platform service the answer is false, the same as for a refused achievement.
    return platform != nullptr && player >= 0 &&
           platform->ObtainAchievement(static_cast<uint32_t>(player), id);
}

bool TQSessionCareerWorld::GetPlayerOptionBool(int32_t player, const char* name) {
    bool value = false;
    // An option that cannot be read and one that is off both answer false.
    return TQOptions::GetPlayerOption(player, name, value) && value;
}

void TQSessionCareerWorld::CompletePlayNextCommand(int32_t player, const char* command) {
    ITQPlayNextWorld& items = TQGetSessionPlayNextWorld();
    // The two calls take the player and the command in opposite order. The mark is made first,
    // then the clean-up for the same command.
    TQPlayNext::MarkSuccessfulForPlayer(items, player, command);
    TQPlayNext::Clean(items, command, player);
}

namespace {

// Counts from the song flow are never negative; a negative one reads as 0.
uint32_t ReportedCount(int32_t value) {
    // A plain cast would turn -1 into 4294967295, which would then stand as an unbeatable best
    // streak or level.
    return value > 0 ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

void TQSessionStatistics::ReportLongestStreak(int32_t playerIndex, const tov::ID128& song,
                                              int32_t streak) {
    TQStats::RecordBestStreak(m_world, playerIndex, ReportedCount(streak), song);
}

void TQSessionStatistics::ReportHighestPhraseLevel(int32_t playerIndex, const tov::ID128& song,
                                                   int32_t level, const char* phrase) {
    TQStats::RecordHighestPhraseLevel(m_world, playerIndex, ReportedCount(level), phrase, song);
}

// Only the average goes through ReportedCount; the section's number is passed on with its sign.
void TQSessionStatistics::ReportSoloSection(int32_t playerIndex, const tov::ID128& song,
                                            const char* name, int32_t number, int32_t average) {
    TQStats::RecordSoloSectionLevel(m_world, playerIndex, ReportedCount(average), name, number,
                                    song);
}

void TQSessionStatistics::ReportHighScore(int32_t playerIndex, const tov::ID128& song,
                                          uint64_t score, uint64_t previousBest, uint64_t newBest) {
    // Scores become double here, which holds whole numbers exactly up to 9007199254740992 (2 to
    // the power 53).
    TQStats::ProcessSongScore(m_world, playerIndex, song, static_cast<double>(score),
                              static_cast<double>(previousBest), static_cast<double>(newBest));
    // The song joins the song table the statistics count.
    TQStats::BookSongPlayed(m_world, playerIndex, song, static_cast<double>(score));
    // Must follow the booking above, or the statistics would be counted without this song.
    TQStats::UpdateSongStatistics(m_world, playerIndex);
}

void TQSessionStatistics::AddSongPoints(int32_t playerIndex, uint64_t points) {
    TQStats::AddFretvaultPoints(m_world, playerIndex, points, "");
}

void TQSessionStatistics::ReportAveragePhraseLevel(int32_t playerIndex, const tov::ID128& song,
                                                   float average) {
    TQStats::AwardAveragePhraseLevel(m_world, playerIndex, average, song);
}

void TQSessionStatistics::ReportAccuracy(int32_t playerIndex, const tov::ID128& song,
                                         const char* name, float ratio) {
    TQStats::RecordAccuracy(m_world, name, playerIndex, ratio, song);
}

void TQSessionStatistics::AddTechniqueHits(int32_t playerIndex, const char* name, uint32_t count) {
    TQStats::AddTechniqueHits(m_world, playerIndex, name, count);
}

// Uses the call that pays an award once per profile, so reporting the same name again adds
// nothing.
void TQSessionStatistics::AddPointsFromTemplate(int32_t playerIndex, const char* name) {
    TQStats::AddPointsFromTemplate(m_world, playerIndex, name);
}

// Goes to the session and not to m_world; without a session the request is dropped.
void TQSessionStatistics::UpdateCrowdDensity(int32_t playerIndex) {
    if (TQMusicService* session = TQMusicService::GetSession())
        session->SendCrowdMinimumDensity(playerIndex);
}

namespace {

// Declared before the port, which takes a reference to it: objects in one source file are built in
// this order and destroyed in reverse, so the world outlives the port.
TQSessionCareerWorld g_careerWorld;
TQCareerPort g_careerPort(g_careerWorld);

// Counts elements and does not add up their values. A null object, a missing member and a member
// that is not an array all count as 0.
uint32_t ArrayCount(const JSONObject* object, const char* name) {
    const JSONValuePtr value =
        object != nullptr ? object->GetMember(JSONKey::Intern(name)) : JSONValuePtr();
    const JSONArray* array = value != nullptr ? value->AsArray() : nullptr;
    return array != nullptr ? array->GetCount() : 0;
}

}  // namespace

ITQCareerWorld& TQGetSessionCareerWorld() {
    return g_careerWorld;
}
void TQInstallSessionCareer() {
    // The port gets its play-next world before it is published by the last call, so no data module
    // meets it half set up.
    g_careerPort.SetPlayNextWorld(&TQGetSessionPlayNextWorld());
    TQEvents::SetScriptWorld(&TQGetSessionPlayNextWorld());
    TQSetCareerPort(&g_careerPort);
}
void TQRemoveSessionCareer() {
    // Null puts the default port back. The port object itself lives on with its play-next world
    // and can be installed again.
    TQSetCareerPort(nullptr);
    TQEvents::SetScriptWorld(nullptr);
}

void TQSessionAddAwardPoints(int32_t player, const char* key, bool once) {
    // Tested before either branch, so a refused key pays nothing and the caller is not told.
    if (!TQStats::IsAcceptableAwardKey(key)) return;
    if (once)
        TQStats::AddPointsFromTemplate(g_careerWorld, player, key);
    else
        TQStats::AddRepeatablePointsFromTemplate(g_careerWorld, player, key);
}

void TQSessionCareerProfileReady(int32_t player) {
    // A loaded profile may name content that is gone or locked again.
    if (TQDestroyExpiredData(TQGetSessionPlayNextWorld(), player))
        TOV_LOG(tov::kLogLvl0, "career: player %d's profile held expired career data", player);
    // Both classes are prepared, not just the current one, so a player who changes instrument
    // finds a rank and a running session there too.
    for (int32_t guitarClass = 1; guitarClass <= 2; ++guitarClass) {
        TQStats::InitRank(g_careerWorld, player, guitarClass);
        TQTimeline::EnsureSession({g_careerWorld, player, guitarClass});
    }
    // Only the first player's profile triggers this; for any other player the grant is not asked
    // for.
    if (player == 0) TQRewards::GrantToneDesignerForDownloadedGear(g_careerWorld);
}

void TQSessionCareerBassContentReady(int32_t player) {
    // A true answer means that something was reset, and only then is a line logged.
    if (TQValidateToneAndGuitarDefaults(TQGetSessionPlayNextWorld(), player))
        TOV_LOG(tov::kLogLvl0,
                "career: player %d's tones or guitar were reset once the bass content was in",
                player);
}

uint64_t TQSessionCareerPoints(ITQCareerWorld& world, int32_t player) {
    DatabaseService* database = world.GetDatabase();
    // Class 0 asks for the total over both guitar classes, not for one of them.
    return database != nullptr ? database->GetFretvaultPoints(player, 0) : 0;
}

// Works without a database or stats: the total is then 0 and the rank's name stays empty.
tov::utf8string TQDescribeSessionCareer(ITQCareerWorld& world, int32_t player, uint64_t before) {
    const uint64_t total = TQSessionCareerPoints(world, player);
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    DatabaseService* database = world.GetDatabase();
    const JSONObjectPtr stats =
        database != nullptr ? database->GetProfileStats(player, guitarClass) : JSONObjectPtr();
    JSONObjectPtr rank;
    tov::utf8string name;
    if (stats != nullptr && stats->GetObjectMember(JSONKey::Intern("Rank"), rank))
        rank->GetStringMember(JSONKey::Intern("Name"), name);
    // The stored points: the pending ones and those of every entry.
    const TQTimeline::Where where{world, player, guitarClass};
    // The smart pointer returned by GetTimeline lives until the end of this statement, so the raw
    // pointer from Get is good during the count.
    uint32_t points = ArrayCount(TQTimeline::GetTimeline(where).Get(), "Pending");
    const uint32_t entries = TQTimeline::GetEntryCount(where);
    // With 3 pending points and two entries holding 4 and 2, the sum is 3 + 4 + 2 = 9.
    for (uint32_t i = 0; i < entries; ++i)
        points += ArrayCount(TQTimeline::GetEntry(where, i).Get(), "Points");
    // The gain is never negative: from 1200 to 1500 it shows +300, but a total of 1000 shows +0,
    // where the unsigned subtraction would wrap to a huge number. The casts make the arguments
    // match %llu whatever type uint64_t is.
    return tov::utf8string(tov::utf8string::kFormatted,
                           "career: player %d +%llu points (%llu), rank %d %s, %u timeline points",
                           player,
                           static_cast<unsigned long long>(total >= before ? total - before : 0),
                           static_cast<unsigned long long>(total),
                           TQStats::GetRankIndex(world, player, guitarClass), name.c_str(), points);
}

void TQCopyCareerMembers(const JSONObject* profile, JSONObject& career) {
    if (profile == nullptr) return;
    // The list decides what is copied, so a new career member has to be named here as well. A
    // member the profile lacks is skipped, and one of that name already in `career` stays as it
    // was.
    for (const char* name :
         {"FretvaultPoints", "EarnedFretvaultPointsKeys", "Stats", "StatsBass", "Timeline",
          "TimelineBass", "EventsSave", "PlayNextSaveData", "CurrentPlayNextOptions", "Techniques",
          "Unlocks"}) {
        const JSONKeyPtr key = JSONKey::Intern(name);
        const JSONValuePtr value = profile->GetMember(key);
        // Cloned, so that later changes to the profile's value do not show in `career`.
        if (value != nullptr) career.SetMember(key, value->Clone());
    }
}

tov::utf8string TQDescribeSessionRecords(ITQCareerWorld& world, int32_t player) {
    DatabaseService* database = world.GetDatabase();
    const JSONObjectPtr stats =
        database != nullptr ? database->GetProfileStats(player, world.GetPlayerGuitarClass(player))
                            : JSONObjectPtr();
    // Follows a dotted path such as "BestStreak.Streak" into the stats. Missing stats, a missing
    // step or a value that is not a number reads as 0, so a new profile shows zeros.
    const auto number = [&](const char* path) {
        const JSONValue* value = stats != nullptr ? stats->FindPathConst(path) : nullptr;
        const JSONNumber* n = value != nullptr ? value->AsNumber() : nullptr;
        return n != nullptr ? static_cast<long long>(TQCareerNumbers::ToInt64(n->GetValue())) : 0LL;
    };
    tov::utf8string unlocked;
    JSONObjectPtr record =
        database != nullptr ? TQUnlocks::GetUnlocksRecord(*database, player) : JSONObjectPtr();
    JSONObjectPtr entries;
    // Recorded unlocks come first and pending ones are added to the same string below. The lists
    // are not compared, so a key present in both is shown twice.
    if (record != nullptr && record->GetObjectMember(JSONKey::Intern("UnlocksEntries"), entries))
        for (const auto& member : entries->GetMembers()) {
            if (!unlocked.empty()) unlocked += ", ";
            unlocked += member.key->GetText();
        }
    const JSONArrayPtr pending =
        database != nullptr ? TQUnlocks::GetPendingEntries(*database, player) : JSONArrayPtr();
    for (uint32_t i = 0; pending != nullptr && i < pending->GetCount(); ++i) {
        // An element that is missing or not an object is handed to GetUnlockKey as null. Elements
        // for which it answers false are left out, and the loop goes on.
        const JSONValuePtr value = pending->GetAt(i);
        tov::utf8string key;
        if (!TQUnlockEntry::GetUnlockKey(value != nullptr ? value->AsObject() : nullptr, key))
            continue;
        // The separator goes in front of each key but the first, also where the pending keys
        // follow the recorded ones.
        if (!unlocked.empty()) unlocked += ", ";
        unlocked += key;
    }
    return tov::utf8string(tov::utf8string::kFormatted,
                           "career: records: score %lld, streak %lld, phrase level %lld; "
                           "unlocked %s",
                           number("HighestScore.Score"), number("BestStreak.Streak"),
                           number("HighestPhraseLevel.Level"),
                           unlocked.empty() ? "nothing" : unlocked.c_str());
}
