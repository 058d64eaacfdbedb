#include "Application/Win32/session/career/SessionCareer.h"

#include "Application/Win32/session/inputs/SessionPlayerOptions.h"
#include "data/database/DatabaseScriptTable.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONKey.h"
#include "game/career/TQCareerPort.h"
#include "game/career/stats/TQStats.h"
#include "game/career/stats/TQTimeline.h"
#include "tov/System/PreciseTimer.h"

DatabaseService* TQSessionCareerWorld::GetDatabase() {
    return GetDatabaseService();
}

int32_t TQSessionCareerWorld::GetPlayerGuitarClass(int32_t player) {
    return TQGetPlayerGuitarClass(player);
}

double TQSessionCareerWorld::NowSeconds() {
    return tov::GetSystemTimeInSec();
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

void TQSessionStatistics::AddPointsFromTemplate(int32_t playerIndex, const char* name) {
    TQStats::AddPointsFromTemplate(m_world, playerIndex, name);
}

namespace {

TQSessionCareerWorld g_careerWorld;
TQCareerPort g_careerPort(g_careerWorld);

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
    TQSetCareerPort(&g_careerPort);
}
void TQRemoveSessionCareer() {
    TQSetCareerPort(nullptr);
}

void TQSessionAddAwardPoints(int32_t player, const char* key, bool once) {
    if (!TQStats::IsAcceptableAwardKey(key)) return;
    if (once)
        TQStats::AddPointsFromTemplate(g_careerWorld, player, key);
    else
        TQStats::AddRepeatablePointsFromTemplate(g_careerWorld, player, key);
}

void TQSessionCareerProfileReady(int32_t player) {
    for (int32_t guitarClass = 1; guitarClass <= 2; ++guitarClass) {
        TQStats::InitRank(g_careerWorld, player, guitarClass);
        TQTimeline::EnsureSession({g_careerWorld, player, guitarClass});
    }
}

uint64_t TQSessionCareerPoints(ITQCareerWorld& world, int32_t player) {
    DatabaseService* database = world.GetDatabase();
    return database != nullptr ? database->GetFretvaultPoints(player, 0) : 0;
}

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
    uint32_t points = ArrayCount(TQTimeline::GetTimeline(where).Get(), "Pending");
    const uint32_t entries = TQTimeline::GetEntryCount(where);
    for (uint32_t i = 0; i < entries; ++i)
        points += ArrayCount(TQTimeline::GetEntry(where, i).Get(), "Points");
    return tov::utf8string(tov::utf8string::kFormatted,
                           "career: player %d +%llu points (%llu), rank %d %s, %u timeline points",
                           player,
                           static_cast<unsigned long long>(total >= before ? total - before : 0),
                           static_cast<unsigned long long>(total),
                           TQStats::GetRankIndex(world, player, guitarClass), name.c_str(), points);
}

void TQCopyCareerMembers(const JSONObject* profile, JSONObject& career) {
    if (profile == nullptr) return;
    for (const char* name : {"FretvaultPoints", "EarnedFretvaultPointsKeys", "Stats", "StatsBass",
                             "Timeline", "TimelineBass", "EventsSave", "PlayNextSaveData"}) {
        const JSONKeyPtr key = JSONKey::Intern(name);
        const JSONValuePtr value = profile->GetMember(key);
        if (value != nullptr) career.SetMember(key, value->Clone());
    }
}
