// The player's statistics the menus show, recomputed from the song table,
// the events and the timeline; the play timer of player 0.
#include <algorithm>
#include <cmath>

#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "game/career/stats/TQStats.h"
#include "game/career/stats/TQStatsReads.h"
#include "game/career/stats/TQTimeline.h"
#include "tov/Math/ID128.h"

namespace Reads = TQStatsReads;

namespace {

// The presence of this number in the transient root is what marks the timer as running;
// StartPlayTimer sets it and StopPlayTimer removes it.
constexpr const char* kPlayTimer = "PlayTimer.0.StartTimestamp";

// Accepts a table stored as an array or as an object and keeps just the elements that are objects.
// Positions in the result can therefore differ from those in the source. Null gives an empty list.
std::vector<JSONObjectPtr> ObjectsOf(const JSONValue* value) {
    std::vector<JSONObjectPtr> out;
    if (value == nullptr) return out;
    if (const JSONArray* array = value->AsArray()) {
        for (uint32_t i = 0; i < array->GetCount(); ++i) {
            const JSONValuePtr element = array->GetAt(i);
            if (JSONObject* object = element != nullptr ? element->AsObject() : nullptr)
                out.emplace_back(object);
        }
    } else if (const JSONObject* object = value->AsObject()) {
        for (const auto& member : object->GetMembers()) {
            const JSONValuePtr element = object->GetMember(member.key);
            if (JSONObject* entry = element != nullptr ? element->AsObject() : nullptr)
                out.emplace_back(entry);
        }
    }
    return out;
}

// An event's "GuitarClass": its name, or the code itself.
int32_t RecordGuitarClass(const JSONObject* event) {
    const tov::utf8string name = Reads::Text(event, "GuitarClass");
    if (Reads::Named(name, "Standard")) return 1;
    if (Reads::Named(name, "Bass")) return 2;
    double code = 0.0;
    // A numeric code is taken as it stands; an event with neither a known name nor a number gets
    // 0.
    return Reads::NumberAt(event, "GuitarClass", code) ? TQCareerNumbers::ToInt32(code) : 0;
}

JSONObjectPtr Transient(ITQCareerWorld& world) {
    DatabaseService* database = world.GetDatabase();
    return database != nullptr ? database->GetTransientRoot() : nullptr;
}

// Both ends of the play timer use this, so elapsed time comes out in whole seconds: 12.9 reads as
// 12. A clock value that is NaN or infinite reads as 0.
double WholeSecondsNow(ITQCareerWorld& world) {
    const double now = world.NowSeconds();
    return std::isfinite(now) ? std::floor(now) : 0.0;
}

}  // namespace

// Covers songs, gear and achievements. The shows played and the play time are not part of it and
// need their own calls.
void TQStats::RefreshProgressStatistics(ITQCareerWorld& world, int32_t player) {
    UpdateSongStatistics(world, player);
    UpdateGearWonCounts(world, player, world.GetPlayerGuitarClass(player));
    UpdateAchievementsEarned(world, player);
}

// Gives the total that UpdateSongStatistics stores beside its mastery counts. It covers the whole
// catalogue, played or not.
uint32_t TQStats::CountPlayableArrangements(ITQCareerWorld& world, int32_t player,
                                            int32_t guitarClass) {
    uint32_t count = 0;
    for (const JSONObjectPtr& entry : Reads::Entries(world, "Songs")) {
        const JSONValuePtr value = entry->GetMember(JSONKey::Intern("Attributes"));
        const JSONObject* attributes = value != nullptr ? value->AsObject() : nullptr;
        // An entry without an attribute object counts as it is. The null test has to come first,
        // because IsArrangementPlayable answers false for null.
        if (attributes == nullptr || IsArrangementPlayable(world, player, guitarClass, attributes))
            ++count;
    }
    return count;
}

// Books one play in the song's entry of the profile, which is created on the first play.
// UpdateSongStatistics later reads these entries, so a play shows in the menus' figures only after
// that has run.
void TQStats::BookSongPlayed(ITQCareerWorld& world, int32_t player, const tov::ID128& song,
                             double score) {
    constexpr uint32_t kKeptScores = 10;
    DatabaseService* database = world.GetDatabase();
    const JSONObjectPtr profile = database != nullptr ? database->GetProfile(player) : nullptr;
    if (profile == nullptr || song.IsZero()) return;
    // A score that is negative, NaN or infinite is booked as 0; the play itself still counts.
    if (!std::isfinite(score) || score < 0.0) score = 0.0;
    JSONValue* value = profile->FindPath("SongsSave.SongTable");
    JSONArray* table = value != nullptr ? value->AsArray() : nullptr;
    // A missing table, or a value there that is no array, is replaced by an empty array. `made`
    // ends with this block, so `table` relies on the profile holding the array.
    if (table == nullptr) {
        JSONArrayPtr made = new JSONArray();
        profile->SetPath("SongsSave.SongTable", JSONValuePtr(made.Get()));
        table = made.Get();
    }
    JSONObjectPtr entry;
    for (const JSONObjectPtr& candidate : ObjectsOf(table)) {
        tov::ID128 id;
        const tov::utf8string idText = Reads::Text(candidate.Get(), "Song_DataFileIdStr");
        // The IDs are compared after parsing, not as text, so a different spelling of the same ID
        // still finds its entry. Entries with an unreadable ID are passed over.
        if (!idText.empty() && id.FromGUIDString(idText) && id == song) {
            entry = candidate;
            break;
        }
    }
    if (entry == nullptr) {
        entry = new JSONObject();
        entry->SetStringMember(JSONKey::Intern("Song_DataFileIdStr"), Reads::SongText(song).c_str());
        table->Append(JSONValuePtr(entry.Get()));
    }
    double played = 0.0;
    // The negated test also catches NaN, which `played < 0.0` would let through.
    if (!Reads::NumberAt(entry.Get(), "PlayedCount", played) || !(played >= 0.0)) played = 0.0;
    // The cap keeps the count within a signed 32-bit number: a stored 2147483647 is lowered by
    // one, then raised to the same value. A stored 2.7 becomes 3.
    Reads::SetNumber(*entry, "PlayedCount", std::min(std::floor(played), 2147483646.0) + 1.0);
    const JSONValuePtr listed = entry->GetMember(JSONKey::Intern("Scores"));
    JSONArrayPtr scores = listed != nullptr ? listed->AsArray() : nullptr;
    if (scores == nullptr) scores = entry->SetNewArrayMember(JSONKey::Intern("Scores"));
    // New scores go to the end and the loop removes from the front, so the last ten remain: the
    // eleventh pushes out the first. A loop, not a single removal, also trims a list that was
    // already too long.
    scores->Append(JSONNumber::Create(score));
    while (scores->GetCount() > kKeptScores) scores->RemoveAt(0);
    double best = 0.0;
    if (!Reads::NumberAt(entry.Get(), "HighScore", best) || !(best >= 0.0)) best = 0.0;
    // Kept apart from the list, since the best score may have dropped out of the last ten.
    Reads::SetNumber(*entry, "HighScore", std::max(best, score));
    // Set here and not cleared, so a later, lower score leaves the mark in place.
    if (score >= 200000.0) entry->SetBoolMember(JSONKey::Intern("Unplugged"), true);
}

// Recounts from the song table on each call, so it can be repeated without inflating anything. It
// counts entries, not plays: a lead arrangement with a "PlayedCount" of 7 adds 1 to `lead` and 1
// to `all`.
void TQStats::UpdateSongStatistics(ITQCareerWorld& world, int32_t player) {
    DatabaseService* database = world.GetDatabase();
    const JSONObjectPtr profile = database != nullptr ? database->GetProfile(player) : nullptr;
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    const JSONObjectPtr stats = Reads::Stats(world, player, guitarClass);
    if (profile == nullptr || stats == nullptr) return;
    uint32_t mastered = 0, gold = 0, all = 0, lead = 0, rhythm = 0, combo = 0, bass = 0;
    for (const JSONObjectPtr& entry : ObjectsOf(profile->FindPathConst("SongsSave.SongTable"))) {
        JSONObjectPtr attributes;
        tov::ID128 id;
        const tov::utf8string idText = Reads::Text(entry.Get(), "Song_DataFileIdStr");
        if (!idText.empty() && id.FromGUIDString(idText)) {
            attributes = database->GetSongAttributes(id);
            // Entries of the other guitar class, or of songs the database does not know, drop out
            // here before any counter moves. An entry without a readable ID skips this test and
            // counts without an arrangement type.
            if (!IsArrangementPlayable(world, player, guitarClass, attributes.Get())) continue;
        }
        mastered += Reads::Flag(entry.Get(), "Unplugged") ? 1 : 0;
        double best = 0.0;
        const JSONValuePtr scores = entry->GetMember(JSONKey::Intern("Scores"));
        const JSONArray* list = scores != nullptr ? scores->AsArray() : nullptr;
        // Looks for the best among the scores still in the list; elements that are not numbers are
        // ignored, and without a list the best stays 0.
        for (uint32_t i = 0; list != nullptr && i < list->GetCount(); ++i) {
            const JSONValuePtr element = list->GetAt(i);
            const JSONNumber* number = element != nullptr ? element->AsNumber() : nullptr;
            if (number != nullptr && number->GetValue() > best) best = number->GetValue();
        }
        gold += best >= 200000.0 ? 1 : 0;
        const tov::utf8string arrangement = Reads::Text(attributes.Get(), "ArrangementName");
        if (Reads::Named(arrangement, "Lead"))
            ++lead;
        else if (Reads::Named(arrangement, "Rhythm"))
            ++rhythm;
        else if (Reads::Named(arrangement, "Combo"))
            ++combo;
        else if (Reads::Named(arrangement, "Bass"))
            ++bass;
        ++all;
    }
    const uint32_t playable = CountPlayableArrangements(world, player, guitarClass);
    // Both comparisons for the guitar classes are strict, so a tie goes to the earlier of Lead,
    // Rhythm and Combo. Counts of 2, 4 and 4 give Rhythm, 2, 3 and 5 give Combo, and no plays at
    // all give Lead.
    const char* favourite = "Bass";
    if (guitarClass != 2) {
        favourite = "Lead";
        if (lead < rhythm) favourite = "Rhythm";
        if (lead < combo && rhythm < combo) favourite = "Combo";
    }
    Reads::SetNumber(*stats, "ArrangementsMastered.Count", mastered);
    Reads::SetNumber(*stats, "ArrangementsMastered.Total", playable);
    Reads::SetNumber(*stats, "ArrangementTypePlayCounts.All", all);
    Reads::SetNumber(*stats, "ArrangementTypePlayCounts.Lead", lead);
    Reads::SetNumber(*stats, "ArrangementTypePlayCounts.Rhythm", rhythm);
    Reads::SetNumber(*stats, "ArrangementTypePlayCounts.Combo", combo);
    Reads::SetNumber(*stats, "ArrangementTypePlayCounts.Bass", bass);
    stats->SetStringMember(JSONKey::Intern("FavoriteArrangementType"), favourite);
    Reads::SetNumber(*stats, "MasterBadges.Count", mastered);
    Reads::SetNumber(*stats, "MasterBadges.Total", playable);
    Reads::SetNumber(*stats, "GoldMasterBadges.Count", gold);
    Reads::SetNumber(*stats, "GoldMasterBadges.Total", playable);
}

void TQStats::UpdateAchievementsEarned(ITQCareerWorld& world, int32_t player) {
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    const JSONObjectPtr stats = Reads::Stats(world, player, guitarClass);
    if (stats == nullptr) return;
    // The count comes from the timeline's points, so an achievement without a point there is not
    // included.
    Reads::SetNumber(*stats, "AchievementsEarned.Count",
                     TQTimeline::CountPoints({world, player, guitarClass}, "Achievement", ""));
    // The menus' fixed figure.
    Reads::SetNumber(*stats, "AchievementsEarned.Total", 50);
}

// Sums the play counts of the events that belong to the player's current guitar class; events of
// the other class are left out.
void TQStats::UpdateShowsPlayed(ITQCareerWorld& world, int32_t player) {
    DatabaseService* database = world.GetDatabase();
    const JSONObjectPtr profile = database != nullptr ? database->GetProfile(player) : nullptr;
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    const JSONObjectPtr stats = Reads::Stats(world, player, guitarClass);
    if (profile == nullptr || stats == nullptr) return;
    uint64_t sum = 0;
    for (const JSONObjectPtr& event : ObjectsOf(profile->FindPathConst("EventsSave.Events"))) {
        if (RecordGuitarClass(event.Get()) != guitarClass) continue;
        double played = 0.0;
        // NaN and counts below 1 add nothing. Each event adds at most UINT32_MAX, which leaves the
        // 64-bit sum ample room before it could overflow.
        if (Reads::NumberAt(event.Get(), "PlayedCount", played) && played >= 1.0)
            sum += TQCareerNumbers::ToCount(played) > UINT32_MAX ? UINT32_MAX
                                                                 : TQCareerNumbers::ToCount(played);
    }
    Reads::SetNumber(*stats, "ShowsPlayed", static_cast<double>(sum));
}

void TQStats::StartPlayTimer(ITQCareerWorld& world) {
    const JSONObjectPtr transient = Transient(world);
    double start = 0.0;
    // A start that is already there is kept, so calling this twice does not lose the time in
    // between.
    if (transient == nullptr || Reads::NumberAt(transient.Get(), kPlayTimer, start)) return;
    Reads::SetNumber(*transient, kPlayTimer, WholeSecondsNow(world));
}

void TQStats::StopPlayTimer(ITQCareerWorld& world) {
    const JSONObjectPtr transient = Transient(world);
    double start = 0.0;
    if (transient == nullptr || !Reads::NumberAt(transient.Get(), kPlayTimer, start)) return;
    // The start is removed before the statistics are looked up. The timer thus ends even if the
    // total cannot be written, and a second stop returns early instead of adding the time again.
    transient->RemovePath(kPlayTimer);
    // A start of 100 and a clock at 160 give 60. If the clock was set back, the difference is
    // negative and counts as 0.
    const double elapsed =
        std::isfinite(start) ? std::max(WholeSecondsNow(world) - start, 0.0) : 0.0;
    // The whole span goes to the guitar class player 0 has now, even if it changed while the timer
    // ran.
    const JSONObjectPtr stats = Reads::Stats(world, 0, world.GetPlayerGuitarClass(0));
    double total = 0.0;
    if (stats == nullptr || !Reads::NumberAt(stats.Get(), "TotalTimePlayed", total)) return;
    // A stored total that is negative, NaN or infinite is taken as 0 before the time is added.
    const double before = std::isfinite(total) ? std::max(total, 0.0) : 0.0;
    Reads::SetNumber(*stats, "TotalTimePlayed", before + elapsed);
}
