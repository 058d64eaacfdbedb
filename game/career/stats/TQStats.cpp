/*
 * Keeps each player's progression for a guitar class: points under a cap, the rank they reach, and
 * the accuracy and technique records that earn further points. Awards flow one way: a key is
 * looked up among the "FVPAwards" entries, one-time awards are checked against the earned keys,
 * and AddFretvaultPoints applies the cap, refreshes session and rank, and sends the message. All
 * state lives in JSON objects fetched from the database, so nothing is cached here between calls.
 * A missing database, table or record makes a read return null, zero or empty, and makes an update
 * do nothing.
 */
#include "game/career/stats/TQStats.h"

#include "data/database/DatabaseService.h"
#include "data/modules/TQUnlocks.h"
#include "game/career/stats/TQTimeline.h"
#include "tov/Log/Log.h"
#include "tov/Math/ID128.h"
#include "tov/System/TextHelpers.h"

namespace {

JSONKeyPtr SKey(const char* name) { return JSONKey::Intern(name); }

// Null goes in and out unharmed, so lookups through several levels can be chained and tested once
// at the end.
JSONObjectPtr StatsObjectOf(const JSONValuePtr& value) {
    return JSONObjectPtr(value != nullptr ? value->AsObject() : nullptr);
}

JSONObjectPtr StatsConfig(ITQCareerWorld& world) {
    DatabaseService* database = world.GetDatabase();
    return database != nullptr ? database->GetStatsConfig() : nullptr;
}

JSONObjectPtr PlayerStats(ITQCareerWorld& world, int32_t player, int32_t guitarClass) {
    DatabaseService* database = world.GetDatabase();
    return database != nullptr ? database->GetProfileStats(player, guitarClass) : nullptr;
}

// Shared by the threshold and name reads; null when there is no array or the element is not an
// object.
JSONObjectPtr RankEntryAt(const JSONArray* entries, uint32_t index) {
    return entries != nullptr ? StatsObjectOf(entries->GetAt(index)) : nullptr;
}

// A rank threshold: a missing entry or number is out of reach.
uint64_t RankThreshold(const JSONArray* entries, uint32_t index) {
    return TQCareerNumbers::GetCount(RankEntryAt(entries, index).Get(), "FretvaultPoints",
                                     UINT64_MAX);
}

tov::utf8string RankName(const JSONArray* entries, uint32_t index) {
    tov::utf8string name;
    if (const JSONObjectPtr entry = RankEntryAt(entries, index))
        entry->GetStringMember(SKey("Name"), name);
    return name;
}

// The list must ascend by "FretvaultPoints", because UpdateRank climbs entry by entry and stops at
// the first threshold above the player's points. The threshold of entry 0 is never read: everyone
// starts there.
JSONArrayPtr RankEntries(ITQCareerWorld& world, int32_t guitarClass) {
    DatabaseService* database = world.GetDatabase();
    const JSONObjectPtr ranks = database != nullptr ? database->GetRanks(guitarClass) : nullptr;
    const JSONValuePtr entries = ranks != nullptr ? ranks->GetMember(SKey("Entries")) : nullptr;
    return JSONArrayPtr(entries != nullptr ? entries->AsArray() : nullptr);
}

// Hands out the "Rank" object inside the class's statistics; InitRank and UpdateRank write
// straight into it, and GetRankIndex reads it back.
JSONObjectPtr RankRecord(ITQCareerWorld& world, int32_t player, int32_t guitarClass) {
    const JSONObjectPtr stats = PlayerStats(world, player, guitarClass);
    return stats != nullptr ? StatsObjectOf(stats->GetMember(SKey("Rank"))) : nullptr;
}

// Empty when the song has no attributes. An empty name equals none of the arrangement names
// compared below, so such a song earns no arrangement award.
tov::utf8string ArrangementName(ITQCareerWorld& world, const tov::ID128& song) {
    tov::utf8string name;
    DatabaseService* database = world.GetDatabase();
    const JSONObjectPtr attributes = database != nullptr ? database->GetSongAttributes(song) : nullptr;
    if (attributes != nullptr) attributes->GetStringMember(SKey("ArrangementName"), name);
    return name;
}

bool Named(const tov::utf8string& text, const char* name) {
    return tov::Stricmp(text.c_str(), name) == 0;
}

// The pattern must hold exactly one %s and no other conversion. Text beyond 319 characters is cut
// by snprintf, so a very long part would yield a shortened path or key.
tov::utf8string Format(const char* pattern, const char* part) {
    char text[320];
    snprintf(text, sizeof text, pattern, part);
    return tov::utf8string(text);
}

}  // namespace

// ---- Points.

uint64_t TQStats::GetFretvaultPoints(ITQCareerWorld& world, int32_t player, int32_t guitarClass) {
    DatabaseService* database = world.GetDatabase();
    return database != nullptr ? database->GetFretvaultPoints(player, guitarClass) : 0;
}

// Raises the points of the class the player has selected now. With 900 points, a cap of 1000 and
// an amount of 250, target is first 1150, then 1000, and added is 100. A player already above the
// cap, say at 1200, gets a target of 1000 and an added of 0, so points are never taken away here.
void TQStats::AddFretvaultPoints(ITQCareerWorld& world, int32_t player, uint64_t amount,
                                 const char* reason) {
    DatabaseService* database = world.GetDatabase();
    if (database == nullptr) return;
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    const uint64_t current = GetFretvaultPoints(world, player, guitarClass);
    // Without a configured maximum the cap is the largest 64-bit count, which in practice means no
    // cap.
    const uint64_t cap =
        TQCareerNumbers::GetCount(StatsConfig(world).Get(), "MaximumFretvaultPoints", UINT64_MAX);
    uint64_t target = current + amount;  // wraps: a negative award lands below
    if (target >= cap) target = cap;
    const uint64_t added = target > current ? target - current : 0;
    // The cap holds for the class's points, which "added" already respects;
    // the total over both classes is not capped again, or Standard points
    // would stop rising while the message said they rose.
    if (added > 0) database->AddFretvaultPoints(player, guitarClass, added, UINT64_MAX);
    // These two read the stored points, so they must come after the database was raised. They also
    // run for an added of 0, which lets a rank that lags behind the points catch up.
    TQTimeline::UpdateSessionPoints({world, player, guitarClass});
    UpdateRank(world, player, guitarClass);
    if (added == 0) return;
    // The message carries what was really added, not what was asked for: 100 in a case where 250
    // met the cap. It goes out last, when session and rank already agree with the new points.
    JSONObjectPtr payload(new JSONObject());
    payload->SetStringMember(SKey("Key"), reason != nullptr ? reason : "");
    payload->SetNumberMember(SKey("Points"), static_cast<double>(added));
    database->SendMessage("Header", "FretvaultPointsAdded", payload.Get());
}

// Walks root, "FVPAwards", "Entries" and then the key; a gap at any level gives null. "Entries"
// has to be an object keyed by award name here, not an array.
JSONObjectPtr TQStats::FindPointsAward(ITQCareerWorld& world, const char* key) {
    DatabaseService* database = world.GetDatabase();
    if (database == nullptr || key == nullptr) return nullptr;
    const JSONObjectPtr root = database->GetRoot();
    const JSONObjectPtr awards = root != nullptr ? StatsObjectOf(root->GetMember(SKey("FVPAwards")))
                                                 : nullptr;
    const JSONObjectPtr entries =
        awards != nullptr ? StatsObjectOf(awards->GetMember(SKey("Entries"))) : nullptr;
    return entries != nullptr ? StatsObjectOf(entries->GetMember(SKey(key))) : nullptr;
}

// Only the presence of the member counts, never its value, since MarkPointsKeyEarned stores a null
// under the key. Testing the value for truth would make every award look unearned.
bool TQStats::HasEarnedPointsKey(ITQCareerWorld& world, int32_t player, const char* key) {
    DatabaseService* database = world.GetDatabase();
    const JSONObjectPtr earned =
        database != nullptr ? database->GetEarnedFretvaultPointsKeys(player) : nullptr;
    return earned != nullptr && key != nullptr && earned->GetMember(SKey(key)) != nullptr;
}

void TQStats::MarkPointsKeyEarned(ITQCareerWorld& world, int32_t player, const char* key) {
    DatabaseService* database = world.GetDatabase();
    const JSONObjectPtr earned =
        database != nullptr ? database->GetEarnedFretvaultPointsKeys(player) : nullptr;
    if (earned != nullptr && key != nullptr) earned->SetNullMember(SKey(key));
}

namespace {

// The award's "Points" as a count; false when the award or its number is
// missing. A negative amount reads as 0: taken as a wrapping count it would
// land at the cap for a player holding less than its size.
bool AwardAmount(ITQCareerWorld& world, const char* key, uint64_t& amount) {
    double points = 0.0;
    if (!TQCareerNumbers::GetNumber(TQStats::FindPointsAward(world, key).Get(), "Points", points))
        return false;
    amount = TQCareerNumbers::ToCount(points);
    return true;
}

}  // namespace

// Skips the earned keys altogether, neither reading nor marking them, so the same award pays on
// every call.
void TQStats::AddRepeatablePointsFromTemplate(ITQCareerWorld& world, int32_t player,
                                              const char* key) {
    uint64_t amount = 0;
    if (AwardAmount(world, key, amount)) AddFretvaultPoints(world, player, amount, key);
}

// When the award has no "Points" number the key is left unmarked, so it can still be earned once
// the entry exists. An award of 0 points does mark its key.
void TQStats::AddPointsFromTemplate(ITQCareerWorld& world, int32_t player, const char* key) {
    uint64_t amount = 0;
    if (AwardAmount(world, key, amount)) AddPointsOnce(world, amount, key, player);
}

void TQStats::AddPointsOnce(ITQCareerWorld& world, uint64_t amount, const char* key,
                            int32_t player) {
    if (HasEarnedPointsKey(world, player, key)) return;
    // Marked before the points are added, so that whatever runs during the award already finds the
    // key earned. The key also counts as earned when the cap lets through only part of the amount,
    // or nothing.
    MarkPointsKeyEarned(world, player, key);
    AddFretvaultPoints(world, player, amount, key);
}

bool TQStats::IsAcceptableAwardKey(const char* key) {
    if (key == nullptr) return false;
    size_t length = 0;
    for (const char* c = key; *c != '\0'; ++c, ++length) {
        // The unsigned cast matters where char is signed: bytes from 0x80 up would be negative
        // there and fail the 0x20 test, refusing all non-ASCII UTF-8 text. The length test runs
        // before the increment, so the 257th byte is the first refused. An empty key passes.
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F || length >= 256) return false;
    }
    return true;
}

// ---- Ranks.

void TQStats::InitRank(ITQCareerWorld& world, int32_t player, int32_t guitarClass) {
    const JSONArrayPtr entries = RankEntries(world, guitarClass);
    const JSONObjectPtr record = RankRecord(world, player, guitarClass);
    if (entries == nullptr || record == nullptr) return;
    double index = 0.0;
    // Without this return each update would throw the player back to rank 0, and the climb would
    // repeat its timeline points.
    if (TQCareerNumbers::GetNumber(record.Get(), "Index", index) && index >= 0.0) return;
    record->SetNumberMember(SKey("Index"), 0.0);
    record->SetStringMember(SKey("Name"), RankName(entries.Get(), 0).c_str());
    record->SetNumberMember(SKey("PointsUntilNextRank"),
                            static_cast<double>(TQCareerNumbers::GetCount(
                                RankEntryAt(entries.Get(), 1).Get(), "FretvaultPoints")));
}

int32_t TQStats::GetRankIndex(ITQCareerWorld& world, int32_t player, int32_t guitarClass) {
    const JSONObjectPtr record = RankRecord(world, player, guitarClass);
    double index = 0.0;
    if (!TQCareerNumbers::GetNumber(record.Get(), "Index", index)) return -1;
    const int32_t read = TQCareerNumbers::ToInt32(index);
    // Any negative index becomes -1, so callers have a single value to test for.
    return read < 0 ? -1 : read;
}

int32_t TQStats::GetRankIndex(ITQCareerWorld& world, int32_t player) {
    return GetRankIndex(world, player, world.GetPlayerGuitarClass(player));
}

// Climbs from the stored rank as far as the points allow and never steps down. With thresholds 0,
// 100 and 300 and 150 points, a player at index 0 moves to 1, stops because 150 is below 300, and
// gets 150 as "PointsUntilNextRank".
void TQStats::UpdateRank(ITQCareerWorld& world, int32_t player, int32_t guitarClass) {
    InitRank(world, player, guitarClass);
    const JSONArrayPtr entries = RankEntries(world, guitarClass);
    if (entries == nullptr) return;
    DatabaseService* database = world.GetDatabase();
    // An empty list would wrap to the largest index when 1 is subtracted, hence the test.
    const uint32_t last = entries->GetCount() > 0 ? entries->GetCount() - 1 : 0;
    // The class passed decides, also while the player has another class
    // selected.
    const int32_t before = GetRankIndex(world, player, guitarClass);
    // A missing record gives -1, which becomes the largest unsigned value; the loop is then
    // skipped, and the null record ends the call below.
    uint32_t index = static_cast<uint32_t>(before);
    const uint64_t points = GetFretvaultPoints(world, player, guitarClass);
    // Class 2 takes the "BassRank" keys; any other class takes the "Rank" keys.
    const bool bass = guitarClass == 2;
    // One step per rank, so an award that jumps two ranks still leaves a timeline point and an
    // unlock for both. The database needs no test inside, because a non-null list can only have
    // come from one.
    while (index < last) {
        if (points < RankThreshold(entries.Get(), index + 1)) break;
        TQTimeline::AddRankUpPoint({world, player, guitarClass}, index + 1);
        char key[32];
        // Unlock keys count from 1 while indices count from 0: reaching index 1 from index 0
        // unlocks "Rank2".
        snprintf(key, sizeof key, bass ? "BassRank%u" : "Rank%u", index + 2);
        TQUnlocks::Unlock(*database, player, key, "");
        TQUnlocks::Unlock(*database, player, "RanksIntroVO", "");
        ++index;
    }
    const JSONObjectPtr record = RankRecord(world, player, guitarClass);
    if (record == nullptr) return;
    if (static_cast<int32_t>(index) != before) {
        record->SetNumberMember(SKey("Index"), index);
        record->SetStringMember(SKey("Name"), RankName(entries.Get(), index).c_str());
    }
    // If index is below last, the loop ended at its break, so the threshold is above the points
    // and the subtraction cannot wrap.
    const uint64_t until = index < last ? RankThreshold(entries.Get(), index + 1) - points : 0;
    record->SetNumberMember(SKey("PointsUntilNextRank"), static_cast<double>(until));
}

// ---- Accuracy histories and technique awards.

void TQStats::AddAccuracyHistory(ITQCareerWorld& world, int32_t player, const char* kind,
                                 float accuracy) {
    // A NaN or infinity would spoil the mean for as long as it stayed in the window.
    if (kind == nullptr || !std::isfinite(accuracy)) return;
    const JSONObjectPtr stats = PlayerStats(world, player, world.GetPlayerGuitarClass(player));
    if (stats == nullptr) return;
    const tov::utf8string path = Format("AccuracyHistory.%s", kind);
    JSONValue* found = stats->FindPath(path.c_str());
    JSONArray* history = found != nullptr ? found->AsArray() : nullptr;
    if (history == nullptr) return;
    const int32_t limit = TQCareerNumbers::GetInt32(StatsConfig(world).Get(),
                                                    "AccuracyHistoryMaxSongsToTrack", 0);
    if (limit < 1) return;
    // Only one element is dropped per call, so after the limit is lowered a longer history keeps
    // its length instead of shrinking.
    if (history->GetCount() >= static_cast<uint32_t>(limit) && history->GetCount() > 0)
        history->RemoveAt(0);
    history->Append(JSONValuePtr(JSONNumber::Create(accuracy).Get()));
    double sum = 0.0;
    for (uint32_t i = 0; i < history->GetCount(); ++i) {
        const JSONValuePtr element = history->GetAt(i);
        if (const JSONNumber* number = element != nullptr ? element->AsNumber() : nullptr)
            sum += number->GetValue();
    }
    // The append above guarantees at least one element, so the division never meets a zero count.
    stats->SetPath(Format("Accuracy.%s", kind).c_str(),
                   JSONValuePtr(JSONNumber::Create(sum / history->GetCount()).Get()));
}

// Accuracy is a fraction, so 0.75 stands for 75 percent. The two arrangement awards look only at
// the "Note" kind and go through the earned keys, so replaying a song does not pay again.
void TQStats::RecordAccuracy(ITQCareerWorld& world, const char* kind, int32_t player,
                             float accuracy, const tov::ID128& song) {
    if (kind == nullptr) return;
    AddAccuracyHistory(world, player, kind, accuracy);
    const tov::utf8string arrangement = ArrangementName(world, song);
    const bool notes = tov::Stricmp(kind, "Note") == 0;
    if (notes && Named(arrangement, "Rhythm") && accuracy >= 0.75f)
        AddPointsFromTemplate(world, player, "75PctAccuracyOnChordArrangement_FirstTime");
    if (notes && Named(arrangement, "Combo") && accuracy >= 1.0f)
        AddPointsFromTemplate(world, player, "100PctAccuracyOnComboArrangement_FirstTime");
    DatabaseService* database = world.GetDatabase();
    // Every kind writes the same "Accuracy" member, so the last kind recorded for a song is the
    // one that stays.
    const JSONObjectPtr last = database != nullptr ? database->GetLastSongData(player) : nullptr;
    if (last != nullptr && std::isfinite(accuracy))
        last->SetNumberMember(SKey("Accuracy"), accuracy);
}

void TQStats::AddTechniqueHits(ITQCareerWorld& world, int32_t player, const char* technique,
                               uint32_t hits) {
    if (technique == nullptr) return;
    const JSONObjectPtr stats = PlayerStats(world, player, world.GetPlayerGuitarClass(player));
    if (stats == nullptr) return;
    const tov::utf8string path = Format("TechniquesHitCount.%s", technique);
    const JSONValue* stored = stats->FindPath(path.c_str());
    const JSONNumber* number = stored != nullptr ? stored->AsNumber() : nullptr;
    if (stored != nullptr && number == nullptr) return;  // someone else's member
    const uint64_t before = number != nullptr ? TQCareerNumbers::ToCount(number->GetValue()) : 0;
    // Compares before adding, so the sum saturates instead of wrapping to a small count that would
    // fall below the threshold again.
    const uint64_t total = before > UINT64_MAX - hits ? UINT64_MAX : before + hits;
    stats->SetPath(path.c_str(), JSONValuePtr(JSONNumber::Create(static_cast<double>(total)).Get()));
    double threshold = 0.0;
    // The hits are already stored at this point; a technique without a configured threshold is
    // counted but earns nothing.
    if (!TQCareerNumbers::GetNumber(
            StatsConfig(world).Get(),
            Format("MininumCumulative%sForFVPAward", technique).c_str(), threshold))
        return;
    // Stays true for every later song too; the earned key is what limits the award to one payment.
    if (total >= TQCareerNumbers::ToCount(threshold))
        AddPointsFromTemplate(world, player, Format("XCumulative%sPerformed", technique).c_str());
}

void TQStats::AwardAveragePhraseLevel(ITQCareerWorld& world, int32_t player, float average,
                                      const tov::ID128& song) {
    double threshold = 3.0;
    TQCareerNumbers::GetNumber(StatsConfig(world).Get(), "MinimumAveragePhraseLevelForFVPAward",
                               threshold);
    // Written as a negated comparison so that a NaN average returns here as well; "average <
    // threshold" would let it through.
    if (!(average >= threshold)) return;
    const tov::utf8string arrangement = ArrangementName(world, song);
    const char* award = nullptr;
    if (Named(arrangement, "Lead")) award = "SingleNoteArrangementLevelXReached_FirstTime";
    else if (Named(arrangement, "Rhythm")) award = "ChordArrangementLevelXReached_FirstTime";
    else if (Named(arrangement, "Combo")) award = "ComboArrangementLevelXReached_FirstTime";
    else if (Named(arrangement, "Bass")) award = "BassArrangementLevelXReached_FirstTime";
    if (award != nullptr) AddPointsFromTemplate(world, player, award);
}

// Takes the class from the caller, unlike AddTechniqueHits, which uses the player's current
// selection. The 1 is added as a double, so even a saturated count cannot wrap to 0.
void TQStats::AddQualifiedSong(ITQCareerWorld& world, int32_t player, int32_t guitarClass) {
    JSONObjectPtr stats = PlayerStats(world, player, guitarClass);
    if (stats == nullptr) return;
    const uint64_t count = TQCareerNumbers::GetCount(stats.Get(), "QualifiedSongs");
    stats->SetNumberMember(JSONKey::Intern("QualifiedSongs"),
                           count < 1 ? 1.0 : static_cast<double>(count) + 1.0);
}
