// The venue catalog, the players' venue records, the venue queries, the
// song counts of career events and the "venues" script table.
#include "data/modules/TQVenues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <vector>

#include "data/database/DatabaseScriptTable.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONScriptModule.h"
#include "data/json/JSONString.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQScriptTables.h"
#include "data/modules/TQUnlocks.h"
#include "tov/Math/Random.h"

namespace {

// ChooseEventSongCount is the one draw made through this pointer. ChooseSetListSize uses
// tov::Rand, so replacing the source here does not change its choices. SetRandomSource keeps it
// non-null.
TQVenues::RandomSource g_random = &std::rand;

JSONKeyPtr VKey(const char* name) { return JSONKey::Intern(name); }

bool IsVenuePlayer(int32_t player) { return player == 0 || player == 1; }

// Gives a raw pointer without taking a reference, so the caller must keep its counted value alive
// while it uses the object. That is why the loops below hold each element in a local before they
// call this.
JSONObject* VenueObject(const JSONValuePtr& value) {
    return value != nullptr ? value->AsObject() : nullptr;
}

// A null object, a missing member and a member of another type all give null, so callers need a
// single test. The result is counted and outlives a temporary object pointer passed in.
JSONArrayPtr VenueArray(const JSONObject* object, const char* name) {
    if (object == nullptr) return nullptr;
    const JSONValuePtr value = object->GetMember(VKey(name));
    return value != nullptr ? JSONArrayPtr(value->AsArray()) : nullptr;
}

bool VenueText(const JSONObject* object, const char* name, tov::utf8string& out) {
    return object != nullptr && object->GetStringMember(VKey(name), out);
}

// A flag that is missing or not a boolean reads as false.
bool VenueFlag(const JSONObject* object, const char* name) {
    bool value = false;
    return object != nullptr && object->GetBoolMember(VKey(name), value) && value;
}

// A finite number member truncated toward zero that lies in [low, high];
// anything else counts as missing.
bool WholeMember(const JSONObject* object, const char* name, double low, double high,
                 double& out) {
    if (object == nullptr) return false;
    const JSONValuePtr value = object->GetMember(VKey(name));
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    // Infinities and NaN are refused before the range test, because NaN compares false with both
    // bounds and would pass it.
    if (number == nullptr || !std::isfinite(number->GetValue())) return false;
    // The range test looks at the truncated number, so with bounds 0 and 4294967295 the value
    // 4294967295.7 is accepted as 4294967295, and -0.5 is accepted as zero. The output is written
    // only on success, so callers keep their default otherwise.
    const double whole = std::trunc(number->GetValue());
    if (whole < low || whole > high) return false;
    out = whole;
    return true;
}

// Both 64-bit bounds are exact doubles. The largest int64_t itself is not: as a double it rounds
// up to 2^63, and a number let through at that bound would make the cast in Int64Member undefined.
constexpr double kInt64Low = -9223372036854775808.0;
// The largest double below 2^63.
constexpr double kInt64High = 9223372036854774784.0;
constexpr double kInt32Low = -2147483648.0;
constexpr double kInt32High = 2147483647.0;

// The bounds guarantee that the cast fits. The same holds for the two narrower readers below.
bool Int64Member(const JSONObject* object, const char* name, int64_t& out) {
    double value = 0.0;
    if (!WholeMember(object, name, kInt64Low, kInt64High, value)) return false;
    out = static_cast<int64_t>(value);
    return true;
}

bool Int32Member(const JSONObject* object, const char* name, int32_t& out) {
    double value = 0.0;
    if (!WholeMember(object, name, kInt32Low, kInt32High, value)) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// Reads a counter as unsigned 32 bits. A negative number of -1 or less counts as missing, not as a
// wrapped large count.
bool CountMember(const JSONObject* record, const char* name, uint32_t& out) {
    double value = 0.0;
    if (!WholeMember(record, name, 0.0, 4294967295.0, value)) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// Adds one to a counter of a progress record. A null record is ignored, which lets callers pass on
// the result of a failed creation. A missing or unreadable counter starts from 0, so the first
// call writes 1. The sum is made in double, so the largest 32-bit count does not overflow here.
void VenueCount(JSONObject* record, const char* name) {
    if (record == nullptr) return;
    int32_t count = 0;
    if (!Int32Member(record, name, count)) count = 0;
    record->SetNumberMember(VKey(name), static_cast<double>(count) + 1.0);
}

// The [Minimum, Maximum) test of a points range, in unsigned 64 bits.
bool VenueInRange(const JSONObject* range, const char* low, const char* high, uint64_t points) {
    int64_t minimum = 0;
    int64_t maximum = 0;
    if (!Int64Member(range, low, minimum) || !Int64Member(range, high, maximum)) return false;
    // The upper end is exclusive, so adjoining ranges such as [0, 1000) and [1000, 5000) put 1000
    // in the second one only. The casts keep the full unsigned width of the points. A negative
    // maximum becomes a huge unsigned number and leaves the range open above, while a negative
    // minimum lets practically no total in.
    return static_cast<uint64_t>(minimum) <= points && points < static_cast<uint64_t>(maximum);
}

// The first row of the catalog's table whose points range holds the
// player's total; else the last row; null for a player other than 0 and 1
// or an empty or missing table.
JSONObjectPtr ChooseRow(DatabaseService& database, int32_t player, int32_t guitarClass,
                        const char* table) {
    if (!IsVenuePlayer(player)) return nullptr;
    // The total depends on the guitar class as well as on the player, so the same player can land
    // in different rows with different classes.
    const uint64_t points = database.GetFretvaultPoints(player, guitarClass);
    const JSONArrayPtr rows = VenueArray(TQVenueCatalog::GetCatalog(database).Get(), table);
    if (rows == nullptr || rows->GetCount() == 0) return nullptr;
    for (uint32_t i = 0; i < rows->GetCount(); ++i) {
        const JSONValuePtr element = rows->GetAt(i);
        // The element above holds the reference while the raw row pointer is tested. The returned
        // JSONObjectPtr then takes its own, so the row stays valid after the loop's locals are
        // gone.
        JSONObject* row = VenueObject(element);
        int64_t minimum = 0;
        int64_t maximum = 0;
        if (row == nullptr || !Int64Member(row, "MinimumFVP", minimum) ||
            !Int64Member(row, "MaximumFVP", maximum))
            continue;
        if (VenueInRange(row, "MinimumFVP", "MaximumFVP", points)) return JSONObjectPtr(row);
    }
    // Reached when no range holds the total. With rows [0, 1000) and [1000, 5000), a total of 5000
    // matches neither and gets the second row. The last row is taken without looking at its range,
    // and a last element that is not an object gives null.
    const JSONValuePtr last = rows->GetAt(rows->GetCount() - 1);
    return JSONObjectPtr(VenueObject(last));
}

}  // namespace

// ---- The catalog and the progress records.

JSONObjectPtr TQVenueCatalog::GetCatalog(DatabaseService& database) {
    // A missing root or a missing "Venues" object gives a null catalog, which the readers built on
    // it treat as an empty one.
    const JSONObjectPtr root = database.GetRoot();
    JSONObjectPtr catalog;
    if (root != nullptr) root->GetObjectMember(VKey("Venues"), catalog);
    return catalog;
}

JSONArrayPtr TQVenueCatalog::GetEntries(DatabaseService& database) {
    return VenueArray(GetCatalog(database).Get(), "Entries");
}

// Walks the entries and returns the first venue whose key matches exactly, including case. Null
// and empty keys are refused up front, so an entry with an empty "VenueKey" can never be found.
// Several functions below use this as their test of whether a venue exists at all.
JSONObjectPtr TQVenueCatalog::FindVenue(const char* venueKey, DatabaseService& database) {
    if (venueKey == nullptr || venueKey[0] == '\0') return nullptr;
    const JSONArrayPtr entries = GetEntries(database);
    if (entries == nullptr) return nullptr;
    for (uint32_t i = 0; i < entries->GetCount(); ++i) {
        const JSONValuePtr element = entries->GetAt(i);
        JSONObject* venue = VenueObject(element);
        tov::utf8string key;
        if (VenueText(venue, "VenueKey", key) && std::strcmp(key.c_str(), venueKey) == 0)
            return JSONObjectPtr(venue);
    }
    return nullptr;
}

// Succeeds for any string, also an empty one, and turns a null text into an empty string. Callers
// that need a usable key must test for emptiness themselves, unlike with GetVenueName.
bool TQVenueCatalog::GetVenueKey(const JSONObject* object, tov::utf8string& out) {
    const JSONValue* value = object != nullptr ? object->FindPathConst("VenueKey") : nullptr;
    const JSONString* text = value != nullptr ? value->AsString() : nullptr;
    if (text == nullptr) return false;
    out.assign(text->GetText() != nullptr ? text->GetText() : "");
    return true;
}

bool TQVenueCatalog::GetVenueName(const JSONObject* venue, tov::utf8string& out) {
    // Read into a local first, so the caller's string is unchanged when the name is missing or
    // empty.
    tov::utf8string name;
    if (!VenueText(venue, "Name", name) || name.empty()) return false;
    out = name;
    return true;
}

bool TQVenueCatalog::GetLastPlayedVenueKey(const JSONObject* venueSave, tov::utf8string& out) {
    return VenueText(venueSave, "LastPlayedVenueKey", out);
}

bool TQVenueCatalog::GetEventAppearanceCount(const JSONObject* record, uint32_t& out) {
    return CountMember(record, "EventAppearanceCount", out);
}

bool TQVenueCatalog::GetSongAppearanceCount(const JSONObject* record, uint32_t& out) {
    return CountMember(record, "SongAppearanceCount", out);
}

// The ranges are alternatives: one that holds the points is enough. A venue without a ranges
// array, or with an empty one, admits nobody, and an element that is not an object is passed over.
bool TQVenueCatalog::AdmitsPoints(const JSONObject* venue, uint64_t points) {
    const JSONArrayPtr ranges = VenueArray(venue, "FretvaultPointsRanges");
    if (ranges == nullptr) return false;
    for (uint32_t i = 0; i < ranges->GetCount(); ++i) {
        const JSONValuePtr element = ranges->GetAt(i);
        if (VenueInRange(VenueObject(element), "Minimum", "Maximum", points)) return true;
    }
    return false;
}

// Builds a record that belongs to no profile yet; CreateProfileVenue appends it to one. A null key
// is stored as an empty string.
JSONObjectPtr TQVenueCatalog::NewProgressRecord(const char* venueKey) {
    JSONObjectPtr record = new JSONObject();
    record->SetStringMember(VKey("VenueKey"), venueKey != nullptr ? venueKey : "");
    // The time comes from the clock of the unlock module, so TQUnlocks::SetClock also governs the
    // creation time of venue records.
    record->SetNumberMember(VKey("DateTime"), static_cast<double>(TQUnlocks::Now()));
    // The counters are written as zeros because the readers report a missing one as a failure.
    // With them in place, a fresh record answers 0 and not "no count".
    for (const char* name : {"SongAssignedCount", "SongAppearanceCount", "EventAssignedCount",
                             "EventAppearanceCount"})
        record->SetNumberMember(VKey(name), 0.0);
    return record;
}

void TQVenueCatalog::CountEventAppearance(JSONObject* record) {
    VenueCount(record, "EventAppearanceCount");
}
void TQVenueCatalog::CountEventAssignment(JSONObject* record) {
    VenueCount(record, "EventAssignedCount");
}
void TQVenueCatalog::CountSongAppearance(JSONObject* record) {
    VenueCount(record, "SongAppearanceCount");
}
void TQVenueCatalog::CountSongAssignment(JSONObject* record) { VenueCount(record, "SongAssignedCount"); }

// ---- The players' records.

JSONObjectPtr TQVenues::GetProfileVenues(int32_t player, DatabaseService& database) {
    // Tested before the profile is fetched, so GetProfile is not asked for another index here.
    if (!IsVenuePlayer(player)) return nullptr;
    const JSONObjectPtr profile = database.GetProfile(player);
    JSONObjectPtr venues;
    if (profile != nullptr) profile->GetObjectMember(VKey("Venues"), venues);
    return venues;
}

JSONArrayPtr TQVenues::GetProfileVenueEntries(int32_t player, DatabaseService& database) {
    return VenueArray(GetProfileVenues(player, database).Get(), "Entries");
}

// Gives the object a new "Entries" array. InitProfileVenues calls it on objects it has just made.
void TQVenues::AddProfileVenueEntries(JSONObject* venues) {
    if (venues != nullptr) venues->SetNewArrayMember(VKey("Entries"));
}

// Looks only in the player's own records and does not ask whether the catalog still has the venue;
// FindKnownProfileVenue adds that test. A player without a profile or without entries gives null.
JSONObjectPtr TQVenues::FindProfileVenue(DatabaseService& database, int32_t player,
                                         const char* venueKey) {
    const JSONArrayPtr entries = GetProfileVenueEntries(player, database);
    if (entries == nullptr || venueKey == nullptr) return nullptr;
    for (uint32_t i = 0; i < entries->GetCount(); ++i) {
        const JSONValuePtr element = entries->GetAt(i);
        JSONObject* record = VenueObject(element);
        tov::utf8string key;
        if (VenueText(record, "VenueKey", key) && std::strcmp(key.c_str(), venueKey) == 0)
            return JSONObjectPtr(record);
    }
    return nullptr;
}

JSONObjectPtr TQVenues::CreateProfileVenue(const char* venueKey, int32_t player,
                                           DatabaseService& database) {
    // Appends without looking for an existing record of the same venue. GetOrCreateProfileVenue
    // searches first, and calling this directly for a recorded venue would leave a second record
    // that the search, which stops at the first match, does not reach.
    if (venueKey == nullptr || venueKey[0] == '\0') return nullptr;
    // A profile without "Venues" (InitProfileVenues always makes one) gets
    // no record.
    const JSONObjectPtr venues = GetProfileVenues(player, database);
    if (venues == nullptr) return nullptr;
    JSONArrayPtr entries = VenueArray(venues.Get(), "Entries");
    // A "Venues" object whose "Entries" is missing or is no array gets a new array here, so the
    // append below has a target.
    if (entries == nullptr) entries = venues->SetNewArrayMember(VKey("Entries"));
    JSONObjectPtr record = TQVenueCatalog::NewProgressRecord(venueKey);
    // LuaCount and CreditEventAppearance change counters through the returned record and write
    // nothing back. They depend on it being the same object that sits in the profile's array.
    entries->Append(JSONValuePtr(record.Get()));
    return record;
}

bool TQVenues::FindKnownProfileVenue(const char* venueKey, DatabaseService& database,
                                     int32_t player, JSONObjectPtr& out) {
    // The catalog is asked first, so a record kept for a venue that the catalog does not list
    // counts as not found. The output is set only on success.
    if (TQVenueCatalog::FindVenue(venueKey, database) == nullptr) return false;
    JSONObjectPtr record = FindProfileVenue(database, player, venueKey);
    if (record == nullptr) return false;
    out = record;
    return true;
}

JSONObjectPtr TQVenues::GetOrCreateProfileVenue(const char* venueKey, DatabaseService& database,
                                                int32_t player) {
    // Neither step consults the catalog. Callers test FindVenue beforehand, or a misspelt key
    // would gain a record in the profile. The result can still be null, for an empty key or a
    // player without "Venues".
    if (JSONObjectPtr record = FindProfileVenue(database, player, venueKey)) return record;
    return CreateProfileVenue(venueKey, player, database);
}

void TQVenues::InitProfileVenues(DatabaseService& database) {
    for (int32_t player = 0; player < DatabaseService::kPlayerCount; ++player) {
        const JSONObjectPtr profile = database.GetProfile(player);
        if (profile == nullptr) continue;
        // The whole "Venues" object is made anew, not merged, so a call after play has begun
        // starts the player's venue data over.
        AddProfileVenueEntries(profile->SetNewObjectMember(VKey("Venues")).Get());
    }
    // Registered once after the loop, as the name applies to the profiles in general and not to
    // one player.
    database.AddPersistedProfileMember("Venues");
}

// ---- Venue queries.

bool TQVenues::FindRehearsingVenueKey(DatabaseService& database, tov::utf8string& out) {
    const JSONArrayPtr entries = TQVenueCatalog::GetEntries(database);
    if (entries == nullptr) return false;
    for (uint32_t i = 0; i < entries->GetCount(); ++i) {
        const JSONValuePtr element = entries->GetAt(i);
        const JSONObject* venue = VenueObject(element);
        // The first venue that allows rehearsing decides the answer. If it has no key the result
        // is false, and later venues that also allow it are not tried.
        if (!VenueFlag(venue, "RehearseAllowed")) continue;
        tov::utf8string key;
        VenueText(venue, "VenueKey", key);
        out = key;
        return !key.empty();
    }
    return false;
}

bool TQVenues::GetVenueUnlockKey(const char* venueKey, tov::utf8string& out,
                                 DatabaseService& database) {
    const JSONArrayPtr entries = TQVenueCatalog::GetEntries(database);
    if (entries == nullptr || venueKey == nullptr) return false;
    // The entry is found by its venue key and then read through TQUnlockEntry, which accepts
    // non-empty strings only. False therefore means either an unknown venue or one without an
    // unlock key.
    for (uint32_t i = 0; i < entries->GetCount(); ++i) {
        const JSONValuePtr element = entries->GetAt(i);
        const JSONObject* venue = VenueObject(element);
        tov::utf8string key;
        if (!VenueText(venue, "VenueKey", key) || std::strcmp(key.c_str(), venueKey) != 0)
            continue;
        return TQUnlockEntry::GetUnlockKey(venue, out);
    }
    return false;
}

bool TQVenues::GetVenueKeyForUnlock(const char* unlockKey, tov::utf8string& out,
                                    DatabaseService& database) {
    const JSONArrayPtr entries = TQVenueCatalog::GetEntries(database);
    if (entries == nullptr || unlockKey == nullptr) return false;
    // The reverse of GetVenueUnlockKey. When several venues share an unlock key, the first in
    // catalog order is the answer. The comparison is exact, so the key must be given as it stands
    // in the catalog entry.
    for (uint32_t i = 0; i < entries->GetCount(); ++i) {
        const JSONValuePtr element = entries->GetAt(i);
        const JSONObject* venue = VenueObject(element);
        tov::utf8string key;
        if (!TQUnlockEntry::GetUnlockKey(venue, key) || std::strcmp(key.c_str(), unlockKey) != 0)
            continue;
        tov::utf8string venueKey;
        VenueText(venue, "VenueKey", venueKey);
        out = venueKey;
        return !venueKey.empty();
    }
    return false;
}

bool TQVenues::GetStaticVenueName(const char* venueKey, DatabaseService& database,
                                  tov::utf8string& out) {
    const JSONObjectPtr venue = TQVenueCatalog::FindVenue(venueKey, database);
    return venue != nullptr && TQVenueCatalog::GetVenueName(venue.Get(), out);
}

bool TQVenues::GetLastPlayedVenueKey(int32_t player, DatabaseService& database,
                                     tov::utf8string& out) {
    const JSONObjectPtr venues = GetProfileVenues(player, database);
    return venues != nullptr && TQVenueCatalog::GetLastPlayedVenueKey(venues.Get(), out);
}

void TQVenues::CreditEventAppearance(const char* venueKey, DatabaseService& database,
                                     int32_t player) {
    // Without this test an unknown key would create a profile record for a venue that does not
    // exist. For a known venue the first credit creates the record and leaves
    // "EventAppearanceCount" at 1.
    if (TQVenueCatalog::FindVenue(venueKey, database) == nullptr) return;
    TQVenueCatalog::CountEventAppearance(GetOrCreateProfileVenue(venueKey, database, player).Get());
}

void TQVenues::DestroyVenueCrowd() { TQSession().DestroyVenueCrowd(); }

// ---- Event song counts.

bool TQVenues::ChooseEventSongCount(DatabaseService& database, int32_t player,
                                    int32_t guitarClass, std::optional<int32_t> previous,
                                    int32_t& out) {
    // ChooseRow falls back to the last row, so a total beyond all the ranges still gets a count
    // here. A null row passes through VenueArray as a null set and ends in false.
    const JSONObjectPtr row =
        ChooseRow(database, player, guitarClass, "EventGenerationSongsPerFVPs");
    // A row without a "songSet" array, or with an element that is no whole
    // number of 32 bits, gives no count.
    const JSONArrayPtr set = VenueArray(row.Get(), "songSet");
    if (set == nullptr) return false;
    std::vector<double> counts;
    for (uint32_t i = 0; i < set->GetCount(); ++i) {
        const JSONValuePtr element = set->GetAt(i);
        const JSONNumber* number = element != nullptr ? element->AsNumber() : nullptr;
        if (number == nullptr || !std::isfinite(number->GetValue())) return false;
        const double whole = std::trunc(number->GetValue());
        // One bad element rejects the whole set instead of being skipped. The test also guarantees
        // that the cast at the end fits.
        if (whole < kInt32Low || whole > kInt32High) return false;
        counts.push_back(number->GetValue());
    }
    if (counts.empty()) return false;
    // Avoids giving the same count twice in a row. With a set of 3, 4, 5 and a previous count of
    // 4, the choice is between 3 and 5. A set of one is left alone, since removing its element
    // would leave nothing to choose. Only the first equal element goes, so 4, 4, 5 still can give
    // 4 again.
    if (counts.size() > 1 && previous.has_value()) {
        for (size_t i = 0; i < counts.size(); ++i) {
            if (counts[i] == static_cast<double>(*previous)) {
                counts.erase(counts.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    // A single remaining count is taken without drawing, so the random source does not advance.
    // Otherwise the cast to unsigned keeps a negative number from a replaced source from yielding
    // a negative index: a draw of 7 over two counts gives index 1.
    const size_t index =
        counts.size() == 1 ? 0 : static_cast<unsigned>(g_random()) % counts.size();
    // The list holds the numbers as they were read, so the fraction is dropped here.
    out = static_cast<int32_t>(std::trunc(counts[index]));
    return true;
}

bool TQVenues::GetEventSongRange(DatabaseService& database, int32_t player, int32_t& minimum,
                                 int32_t& maximum) {
    if (!IsVenuePlayer(player)) return false;
    // Unlike the two song count choosers, which are handed a guitar class, this one takes the
    // class the environment currently reports for the player.
    const int32_t guitarClass = database.GetEnvironment().GetPlayerGuitarClass(player);
    const JSONObjectPtr row =
        ChooseRow(database, player, guitarClass, "EventCustomizeSongsPerFVPs");
    int32_t low = 0;
    if (row == nullptr || !Int32Member(row.Get(), "MinimumSong", low)) return false;
    // The minimum is stored before the maximum is read, so callers must go by the returned value
    // and not by whether the minimum has changed.
    minimum = low;
    return Int32Member(row.Get(), "MaximumSong", maximum);
}

bool TQVenues::GetEventVenues(DatabaseService& database, std::vector<JSONObjectPtr>& out,
                              int32_t player) {
    return TQUnlocks::CollectUnlockedEventVenues(database, player, out);
}

bool TQEventGeneration::ChooseSetListSize(DatabaseService& database, int32_t player,
                                          int32_t guitarClass, const uint32_t* lastSize,
                                          uint32_t& count) {
    if (!IsVenuePlayer(player)) return false;
    const uint64_t points = database.GetFretvaultPoints(player, guitarClass);
    const JSONArrayPtr rows = VenueArray(TQVenueCatalog::GetCatalog(database).Get(),
                                         "EventGenerationSongsPerFVPs");
    if (rows == nullptr) return false;
    // This walk differs from ChooseRow in that a total outside all the ranges gives no row, and so
    // no size, instead of the last row. The raw pointer outlives the loop's element and relies on
    // the array held by "rows".
    JSONObject* chosen = nullptr;
    for (uint32_t i = 0; i < rows->GetCount() && chosen == nullptr; ++i) {
        const JSONValuePtr element = rows->GetAt(i);
        JSONObject* row = VenueObject(element);
        // A null row is harmless here: the range test finds no members in it and answers false.
        if (VenueInRange(row, "MinimumFVP", "MaximumFVP", points)) chosen = row;
    }
    const JSONArrayPtr set = VenueArray(chosen, "songSet");
    if (set == nullptr) return false;
    // Counts are outside input: one that is no whole number of 32 unsigned
    // bits spoils the set.
    std::vector<uint32_t> counts;
    for (uint32_t i = 0; i < set->GetCount(); ++i) {
        const JSONValuePtr element = set->GetAt(i);
        const JSONNumber* number = element != nullptr ? element->AsNumber() : nullptr;
        if (number == nullptr || !std::isfinite(number->GetValue())) return false;
        const double whole = std::trunc(number->GetValue());
        // Sizes are unsigned, so -1 rejects the set here, although ChooseEventSongCount would
        // accept it from the same table.
        if (whole < 0.0 || whole > 4294967295.0) return false;
        counts.push_back(static_cast<uint32_t>(whole));
    }
    if (counts.empty()) return false;
    // A null "lastSize" means there is no earlier size to avoid. The comparison uses truncated
    // sizes, so an entry of 4.5 counts as 4 and is removed when the last size was 4.
    if (counts.size() > 1 && lastSize != nullptr) {
        const auto last = std::find(counts.begin(), counts.end(), *lastSize);
        if (last != counts.end()) counts.erase(last);
    }
    // With a single size left, tov::Rand is not called, so its sequence is not advanced.
    count = counts.size() == 1 ? counts.front()
                               : counts[static_cast<size_t>(tov::Rand()) % counts.size()];
    return true;
}

void TQVenues::SetRandomSource(RandomSource source) {
    // Null restores the default, so the chooser can call the pointer without a test.
    g_random = source != nullptr ? source : &std::rand;
}

// ---- The "venues" script table. Arguments are read before any counted
// value lives: a raised argument error unwinds with longjmp.

namespace {

// The functions that answer give nil when they have nothing.
int PushNil(lua_State* state) {
    lua_pushnil(state);
    return 1;
}

// Holds plain pointers and a number only, so nothing is left undestroyed when reading the
// arguments raises an error. The key points into the script's string and is valid only while that
// argument stays on the Lua stack. The default player of -1 is not a venue player.
struct VenueCall {
    DatabaseService* database = nullptr;
    int32_t player = -1;
    const char* venueKey = nullptr;
};

bool VenueScriptPlayer(lua_State* state, int index, int32_t& player) {
    // The type is tested itself because lua_tonumber would also convert a numeric string such as
    // "1", which is not accepted here.
    if (lua_type(state, index) != LUA_TNUMBER) return false;
    const double value = std::trunc(lua_tonumber(state, index));
    // Written as a negated test so that NaN, which fails both comparisons, is refused along with
    // the infinities before the cast. Since the value is truncated first, 1.9 means player 1.
    if (!(value >= kInt32Low && value <= kInt32High)) return false;
    player = static_cast<int32_t>(value);
    return true;
}

const char* ScriptVenueKey(lua_State* state, int index) {
    // luaL_typeerror does not return. Numbers are refused too, since lua_tostring would otherwise
    // turn the argument into a string in place.
    if (lua_type(state, index) != LUA_TSTRING) luaL_typeerror(state, index, "string");
    return lua_tostring(state, index);
}

// False (nil, nothing done) without a service, a number as the player, or
// for a player other than 0 and 1.
bool ReadVenueCall(lua_State* state, VenueCall& call) {
    call.database = GetDatabaseService();
    if (call.database == nullptr || !VenueScriptPlayer(state, 1, call.player)) return false;
    // The key is read before the player's index is checked. A call with player 2 and a bad key
    // therefore raises an error, while player 2 with a good key quietly does nothing.
    call.venueKey = ScriptVenueKey(state, 2);
    return IsVenuePlayer(call.player);
}

int LuaFindProfileVenue(lua_State* state) {
    VenueCall call;
    if (!ReadVenueCall(state, call)) return PushNil(state);
    JSONObjectPtr record;
    // A venue the player has no record for gives nil; looking it up does not create one.
    if (!TQVenues::FindKnownProfileVenue(call.venueKey, *call.database, call.player, record))
        return PushNil(state);
    JSONScriptPush(state, record.Get());
    return 1;
}

int LuaFindStaticVenue(lua_State* state) {
    DatabaseService* database = GetDatabaseService();
    if (database == nullptr) return PushNil(state);
    // This function takes no player, so the venue key is its first argument and not its second.
    const char* venueKey = ScriptVenueKey(state, 1);
    const JSONObjectPtr venue = TQVenueCatalog::FindVenue(venueKey, *database);
    JSONScriptPush(state, venue.Get());
    return 1;
}

// One body for the four counting functions of the script table; the template argument picks the
// counter to raise. They return nothing to the script, so an unknown venue or player goes
// unreported.
template <void (*Counter)(JSONObject*)>
int LuaCount(lua_State* state) {
    VenueCall call;
    if (!ReadVenueCall(state, call)) return 0;
    if (TQVenueCatalog::FindVenue(call.venueKey, *call.database) == nullptr) return 0;
    const JSONObjectPtr record =
        TQVenues::GetOrCreateProfileVenue(call.venueKey, *call.database, call.player);
    // The first count for a venue also creates its record, with the other three counters at 0. The
    // counter accepts the null record that a failed creation gives.
    Counter(record.Get());
    return 0;
}

// The reading side of the counters. After one AssignSongTo on a new venue, GetSongsPlayedAt
// answers 0, because the record exists but its appearance count was not raised. Without a record
// the answer is nil.
template <bool (*Reader)(const JSONObject*, uint32_t&)>
int LuaPlayedAt(lua_State* state) {
    VenueCall call;
    if (!ReadVenueCall(state, call)) return PushNil(state);
    JSONObjectPtr record;
    uint32_t count = 0;
    if (!TQVenues::FindKnownProfileVenue(call.venueKey, *call.database, call.player, record) ||
        !Reader(record.Get(), count))
        return PushNil(state);
    lua_pushinteger(state, static_cast<lua_Integer>(count));
    return 1;
}

int LuaFindRehearsingVenueKey(lua_State* state) {
    DatabaseService* database = GetDatabaseService();
    int32_t player = 0;
    // The player must be a number, but its value has no part in the answer, so an index other than
    // 0 and 1 works as well.
    if (database == nullptr || !VenueScriptPlayer(state, 1, player)) return PushNil(state);
    tov::utf8string key;
    if (!TQVenues::FindRehearsingVenueKey(*database, key)) return PushNil(state);
    lua_pushstring(state, key.c_str());
    return 1;
}

int LuaDestroyVenueCrowd(lua_State* state) {
    int32_t player = 0;
    // The player argument serves only as a check of the call; the crowd is destroyed for the
    // session, whichever number was passed.
    if (GetDatabaseService() == nullptr || !VenueScriptPlayer(state, 1, player)) return 0;
    TQVenues::DestroyVenueCrowd();
    return 0;
}

}  // namespace

void TQVenues::RegisterLuaFunctions(lua_State* state) {
    // The names on the left are what scripts call, so renaming one breaks them. The "Assign"
    // functions raise the assigned counters and the "Play" functions the appearance counters; the
    // two "PlayedAt" readers see only the latter. The null pair ends the list and must stay last.
    static const luaL_Reg kFunctions[] = {
        {"FindProfileVenue", &LuaFindProfileVenue},
        {"FindStaticVenue", &LuaFindStaticVenue},
        {"AssignSongTo", &LuaCount<&TQVenueCatalog::CountSongAssignment>},
        {"PlaySongAt", &LuaCount<&TQVenueCatalog::CountSongAppearance>},
        {"AssignEventTo", &LuaCount<&TQVenueCatalog::CountEventAssignment>},
        {"PlayEventAt", &LuaCount<&TQVenueCatalog::CountEventAppearance>},
        {"GetSongsPlayedAt", &LuaPlayedAt<&TQVenueCatalog::GetSongAppearanceCount>},
        {"GetEventsPlayedAt", &LuaPlayedAt<&TQVenueCatalog::GetEventAppearanceCount>},
        {"FindRehearsingVenueKey", &LuaFindRehearsingVenueKey},
        {"DestroyVenueCrowd", &LuaDestroyVenueCrowd},
        {nullptr, nullptr},
    };
    TQRegisterScriptTable(state, "venues", kFunctions);
}
