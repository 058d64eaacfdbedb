/*
 * Picks career rewards from the catalogs under the database root, considering just the entries
 * whose unlock key the player still has locked. The guitar choice depends on the points and hands
 * its key back to the caller, while the pedal and song functions unlock their pick themselves. All
 * three read the catalog through the same small helpers, which treat missing or mistyped data as
 * absent, so an incomplete catalog leads to fewer candidates or no reward.
 */
#include "game/career/events/TQEventRewards.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/json/JSONArray.h"
#include "data/json/JSONPathHelpers.h"
#include "data/modules/TQSongLookups.h"
#include "tov/Math/Random.h"

namespace TQEvents {

namespace {

// Gives an empty text for a null object; callers take empty to mean that the member is absent.
tov::utf8string RewardTextOf(const JSONObject* object, const char* name) {
    tov::utf8string text;
    if (object != nullptr) object->GetStringMember(JSONKey::Intern(name), text);
    return text;
}

// A whole number of the catalog; false when missing, of another type or
// not finite.
bool RewardWholeOf(const JSONObject* object, const char* name, double& out) {
    const JSONValuePtr value = object != nullptr ? object->GetMember(JSONKey::Intern(name)) : nullptr;
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr || !std::isfinite(number->GetValue())) return false;
    // Cuts toward zero, so 2.9 reads as 2. out is written only on success.
    out = std::trunc(number->GetValue());
    return true;
}

// Accepts a null list and skips entries that are not objects. It cannot be stopped early, which is
// why visitors looking for one entry carry a found flag.
template <typename Visit>
void RewardForEachObject(const JSONArray* list, Visit&& visit) {
    for (uint32_t i = 0; list != nullptr && i < list->GetCount(); ++i)
        if (JSONObject* entry = TQObjectOf(list->GetAt(i).Get())) visit(*entry);
}

// An empty key counts as not locked, so an entry without an unlock key cannot become a reward.
bool RewardIsLocked(ITQPlayNextWorld& world, int32_t player, const tov::utf8string& key) {
    return !key.empty() && world.IsUnlockKeyLocked(player, key.c_str());
}

// Range bounds are counts: a negative or fractional bound is cut to a whole
// count, and one beyond 64 bits saturates.
uint64_t RewardCountOf(double value) {
    // Written as a negation so that NaN, for which every comparison is false, also gives 0.
    if (!(value > 0.0)) return 0;
    // Must precede the cast: converting a double too large for the target integer type is
    // undefined in C++.
    if (value >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

}  // namespace

// Tries the category whose range holds the points, then the category with the most candidates. It
// unlocks nothing, and key is written only when the result is true.
bool SelectGuitarReward(ITQPlayNextWorld& world, int32_t player, uint64_t points,
                        tov::utf8string& key) {
    const JSONObjectPtr root = world.GetDatabaseRoot();
    const JSONArray* categories =
        root != nullptr ? JSONGetArrayAtPath("Guitars.Categories", root.Get()) : nullptr;
    const JSONArray* guitars =
        root != nullptr ? JSONGetArrayAtPath("Guitars.Entries", root.Get()) : nullptr;
    if (categories == nullptr || guitars == nullptr) return false;
    // Category 0 is also the target when no range holds the points.
    uint32_t target = 0;
    for (uint32_t i = 0; i < categories->GetCount(); ++i) {
        const JSONObject* category = TQObjectOf(categories->GetAt(i).Get());
        const JSONValuePtr ranges =
            category != nullptr ? category->GetMember(JSONKey::Intern("FretvaultPointsRanges"))
                                : nullptr;
        const JSONObject* range = ranges != nullptr ? TQObjectOf(ranges.Get()) : nullptr;
        double minimum = 0.0;
        double maximum = 0.0;
        // The lower bound belongs to the range and the upper does not: 1000 to 5000 takes 1000 but
        // not 5000, so neighbouring ranges can share a bound. The first matching category wins.
        if (RewardWholeOf(range, "Minimum", minimum) && RewardWholeOf(range, "Maximum", maximum) &&
            RewardCountOf(minimum) <= points && points < RewardCountOf(maximum)) {
            target = i;
            break;
        }
    }
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    const tov::utf8string className(guitarClass == 1 ? "Standard" : guitarClass == 2 ? "Bass"
                                                                                     : "Unknown");
    std::vector<uint32_t> counts(categories->GetCount(), 0);
    // The category of an entry that takes part, or -1.
    const auto categoryOf = [&](const JSONObject& guitar) -> int64_t {
        double category = 0.0;
        if (!RewardIsLocked(world, player, RewardTextOf(&guitar, "UnlockKey")) ||
            !RewardWholeOf(&guitar, "RewardCategory", category) ||
            RewardTextOf(&guitar, "GuitarClass") != className)
            return -1;
        // The range check keeps the value usable as an index into counts. Here -2 marks a category
        // outside the list; like -1 it is negative, so both walks ignore it.
        return category >= 0.0 && category < double(counts.size()) ? int64_t(category) : -2;
    };
    bool found = false;
    // The first candidate of the target category in catalog order wins. Until one turns up,
    // candidates of other categories are counted for the fallback.
    RewardForEachObject(guitars, [&](const JSONObject& guitar) {
        const int64_t category = categoryOf(guitar);
        if (found || category < 0) return;
        if (uint32_t(category) == target) {
            key = RewardTextOf(&guitar, "UnlockKey");
            found = true;
        } else {
            ++counts[size_t(category)];
        }
    });
    if (found) return true;
    // max_element returns the first of equal maxima, so counts of 0, 3, 3 give category 1.
    const auto most = std::max_element(counts.begin(), counts.end());
    // A highest count of 0 means the player has no locked guitar of this class in a listed
    // category.
    if (most == counts.end() || *most == 0) return false;
    const int64_t fallback = most - counts.begin();
    RewardForEachObject(guitars, [&](const JSONObject& guitar) {
        if (!found && categoryOf(guitar) == fallback) {
            key = RewardTextOf(&guitar, "UnlockKey");
            found = true;
        }
    });
    return found;
}

// Unlocks at most one pedal: the locked rare one with the lowest "UnlockOrder".
void UnlockRarePedalReward(ITQPlayNextWorld& world, int32_t player) {
    const JSONObjectPtr root = world.GetDatabaseRoot();
    const JSONArray* pedals =
        root != nullptr ? JSONGetArrayAtPath("Tones.Pedals.Entries", root.Get()) : nullptr;
    std::vector<std::pair<double, tov::utf8string>> rare;
    RewardForEachObject(pedals, [&](const JSONObject& pedal) {
        bool isRare = false;
        const tov::utf8string key = RewardTextOf(&pedal, "UnlockKey");
        if (!pedal.GetBoolMember(JSONKey::Intern("Rare"), isRare) || !isRare ||
            !RewardIsLocked(world, player, key))
            return;
        // A pedal without a readable order gets -1 and so sorts ahead of those numbered from 0.
        double order = -1.0;
        if (!RewardWholeOf(&pedal, "UnlockOrder", order)) order = -1.0;
        rare.push_back({order, key});
    });
    // The stable sort keeps catalog order among pedals with equal order, so the pick does not vary
    // between calls.
    std::stable_sort(rare.begin(), rare.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (!rare.empty()) world.UnlockKey(player, rare.front().second.c_str());
}

// Draws one locked song key at random, unlocks it, then unlocks the catalog entries that belong to
// it.
void UnlockSongReward(ITQPlayNextWorld& world, int32_t player) {
    const JSONObjectPtr root = world.GetDatabaseRoot();
    const JSONArray* songKeys =
        root != nullptr ? JSONGetArrayAtPath("Unlocks.SongKeys", root.Get()) : nullptr;
    std::vector<tov::utf8string> locked;
    for (uint32_t i = 0; songKeys != nullptr && i < songKeys->GetCount(); ++i) {
        const JSONValuePtr value = songKeys->GetAt(i);
        const JSONString* text = value != nullptr ? value->AsString() : nullptr;
        if (text != nullptr && RewardIsLocked(world, player, tov::utf8string(text->GetText())))
            locked.push_back(tov::utf8string(text->GetText()));
    }
    if (locked.empty()) return;
    // The anthem is held back while another song is locked, and for class 2 even when it is the
    // last one. Other classes can still draw it once it is alone.
    if (locked.size() >= 2 || world.GetPlayerGuitarClass(player) == 2) {
        const auto anthem = std::find_if(locked.begin(), locked.end(), [](const tov::utf8string& k) {
            return strcasecmp(k.c_str(), "StarSpangledBanner") == 0;
        });
        if (anthem != locked.end()) locked.erase(anthem);
    }
    // Needed a second time: for class 2 the removal can empty the list, and the modulo below would
    // then divide by zero.
    if (locked.empty()) return;
    const tov::utf8string chosen = locked[size_t(tov::Rand()) % locked.size()];
    world.UnlockKey(player, chosen.c_str());
    // root cannot be null here, because locked has entries only if the key list was found under
    // it.
    const JSONArray* songs =
        JSONGetArrayAtPath("Songs.Entries", root.Get());
    // Song keys are compared without regard to case, and every matching entry is unlocked, not
    // just the first.
    RewardForEachObject(songs, [&](const JSONObject& song) {
        const JSONValuePtr attributes = song.GetMember(JSONKey::Intern("Attributes"));
        const JSONObject* object = attributes != nullptr ? TQObjectOf(attributes.Get()) : nullptr;
        const tov::utf8string songKey = RewardTextOf(object, "SongKey");
        const tov::utf8string unlockKey = RewardTextOf(object, "UnlockKey");
        if (!songKey.empty() && strcasecmp(songKey.c_str(), chosen.c_str()) == 0 &&
            !unlockKey.empty())
            world.UnlockKey(player, unlockKey.c_str());
    });
}

}  // namespace TQEvents
