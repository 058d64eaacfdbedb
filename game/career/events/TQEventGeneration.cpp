/*
 * Picks a venue for the player's next career event and builds the event entity there, with a song
 * entity for every set-list entry. ChooseVenueForNewEvent only yields a venue key;
 * GenerateEventAtVenue takes such a key and does the writing, linking the event into the player's
 * events save before BuildEventSetList fills it. The set list comes from filtering the manifest
 * entries, scoring them and walking down from the best. Master mode, encores, totals and title
 * follow once the songs are stored, and statistics come last. The set-list size recorded there is
 * read back when the next event's size is chosen.
 */
#include "game/career/events/TQEventGeneration.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "game/career/events/TQEventEncores.h"
#include "game/career/events/TQEventPoints.h"
#include "game/career/events/TQEventQualification.h"
#include "game/career/events/TQEventSetList.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tov/Math/Random.h"

namespace TQEvents {

namespace {

float GenerationFraction() { return float(tov::Rand()) / 32767.0f; }

JSONValuePtr GenerationMember(const JSONObject& object, const char* name) {
    return object.GetMember(JSONKey::Intern(name));
}

// Fails on a missing member, another kind or a null text, and then leaves out untouched, so a
// caller can try a second object for the same name. An empty text counts as found; callers that
// need content test for it themselves.
bool GenerationText(const JSONObject& object, const JSONKeyPtr& name, tov::utf8string& out) {
    const JSONValuePtr value = object.GetMember(name);
    const JSONString* text = value != nullptr ? value->AsString() : nullptr;
    if (text == nullptr || text->GetText() == nullptr) return false;
    out = text->GetText();
    return true;
}

bool GenerationText(const JSONObject& object, const char* name, tov::utf8string& out) {
    return GenerationText(object, JSONKey::Intern(name), out);
}

// A missing member or one of another kind counts as false, so a manifest entry has to state its
// flags as real booleans to be taken.
bool GenerationTrue(const JSONObject& object, const JSONKeyPtr& name) {
    const JSONValuePtr value = object.GetMember(name);
    const JSONBoolean* flag = value != nullptr ? value->AsBoolean() : nullptr;
    return flag != nullptr && flag->GetValue();
}

// The manifest names a set list reads of every entry, interned once a walk.
struct ManifestNames {
    JSONKeyPtr attributes = JSONKey::Intern("Attributes");
    JSONKeyPtr shipping = JSONKey::Intern("Shipping");
    JSONKeyPtr representative = JSONKey::Intern("RepresentativeArrangement");
    JSONKeyPtr songKey = JSONKey::Intern("SongKey");
    JSONKeyPtr id = JSONKey::Intern("PersistentID");
    JSONKeyPtr unlockKey = JSONKey::Intern("UnlockKey");
};

// A range bound: NaN or another kind is no bound; the rest clamps to the
// unsigned 64-bit range.
bool Bound(const JSONObject& range, const char* name, uint64_t& out) {
    const JSONValuePtr value = GenerationMember(range, name);
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr || std::isnan(number->GetValue())) return false;
    // Both limits are tested before the cast because converting a double outside the target range
    // is undefined. -5 gives 0, 12.7 gives 12 and 1e30 gives UINT64_MAX.
    const double bound = number->GetValue();
    out = bound <= 0.0 ? 0 : bound >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(bound);
    return true;
}

// The same text is stored on a new event and compared when venues in use are looked up, so both
// must keep going through here. All classes other than 1 and 2 share "Unknown" and therefore count
// as one class in that comparison.
const char* ClassText(int32_t guitarClass) {
    return guitarClass == 1 ? "Standard" : guitarClass == 2 ? "Bass" : "Unknown";
}

void GenerationFlag(tun::Entity& entity, uint32_t property, bool value) {
    entity.SetPropertyValue(property, &value, tun::BooleanType::kDataType);
}

void GenerationWrite(tun::Entity& entity, uint32_t property, const tov::utf8string& text) {
    entity.SetPropertyValue(property, &text, tun::StringType::kDataType);
}

// marked means the venue is in use, by an open event or as the last one played. lastPlayed is only
// set together with marked, and keeps the venue from being released when all candidates are
// marked.
struct VenueCandidate {
    JSONObjectPtr venue;
    tov::utf8string key;
    bool marked = false;
    bool lastPlayed = false;
    float score = 0.0f;
};

}  // namespace

void ScoreAndSortSongCandidates(ITQPlayNextWorld& world, int32_t player,
                                std::vector<TQSetListCandidate>& candidates) {
    const TQSongSortKeyNames names;
    for (TQSetListCandidate& c : candidates) {
        c.score = GetSongSortKey(world, c.song, player, names);
        // A player level made of outside numbers can make the key NaN, which
        // no ordering places: such a song goes with the lowest keys.
        if (std::isnan(c.score)) c.score = -FLT_MAX;
    }
    // Ties may come out in any order, so the plain sort does.
    std::sort(
        candidates.begin(), candidates.end(),
        [](const TQSetListCandidate& a, const TQSetListCandidate& b) { return a.score > b.score; });
}

// The upper bound is exclusive so that adjoining ranges do not overlap: with 0 to 1000 and 1000 to
// 5000, 1000 points fail the first and match the second. A range lacking either bound is passed
// over, not taken as open-ended, and a venue without the array accepts nobody.
bool VenueAcceptsPoints(const JSONObject& venue, uint64_t points) {
    const JSONValuePtr ranges = GenerationMember(venue, "FretvaultPointsRanges");
    const JSONArray* list = ranges != nullptr ? ranges->AsArray() : nullptr;
    if (list == nullptr) return false;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        const JSONValuePtr element = list->GetAt(i);
        const JSONObject* range = element != nullptr ? element->AsObject() : nullptr;
        uint64_t minimum = 0;
        uint64_t maximum = 0;
        if (range != nullptr && Bound(*range, "Minimum", minimum) &&
            Bound(*range, "Maximum", maximum) && minimum <= points && points < maximum)
            return true;
    }
    return false;
}

// Collects the venues that accept the player's points, marks those in use, scores the rest and
// returns the key of the best. On failure venueKey is left as it was.
bool ChooseVenueForNewEvent(ITQPlayNextWorld& world, int32_t player, tov::utf8string& venueKey) {
    std::vector<JSONObjectPtr> venues;
    if (!world.GetEventVenues(player, venues) || venues.empty()) return false;
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    uint64_t points = 0;
    // A player whose points cannot be read is placed as a beginner with 0 points.
    if (!world.GetFretvaultPoints(player, guitarClass, points)) points = 0;
    std::vector<VenueCandidate> candidates;
    for (const JSONObjectPtr& listed : venues) {
        VenueCandidate candidate;
        if (listed == nullptr || !GenerationText(*listed, "VenueKey", candidate.key)) continue;
        candidate.venue = world.FindVenue(candidate.key.c_str());
        // The ranges are taken from the record found by key, not from the listed object, which
        // only supplies the key.
        if (candidate.venue == nullptr || !VenueAcceptsPoints(*candidate.venue, points)) continue;
        candidates.push_back(candidate);
    }
    // The test counts the listed venues, not the accepted ones. With a single listed venue there
    // is nothing to rank, so it is used even if it was the last played.
    if (venues.size() >= 2) {
        // Returns a pointer into candidates; it stays valid because nothing is added or reordered
        // until the sort below.
        auto firstWithKey = [&](const tov::utf8string& key) -> VenueCandidate* {
            for (VenueCandidate& c : candidates)
                if (c.key == key) return &c;
            return nullptr;
        };
        tov::utf8string last;
        if (world.GetLastPlayedVenueKey(player, last))
            if (VenueCandidate* c = firstWithKey(last)) c->lastPlayed = c->marked = true;
        tun::Entity* save = GetEventsSave(world, player);
        tun::PropertyKeyList keys;
        if (save != nullptr && save->GetPropertyKeys(eventids::kEvents, keys) == 0) {
            for (const tov::utf8string& key : keys) {
                tun::EntityID id = 0;
                if (save->GetPropertyValueByKey(eventids::kEvents, key, &id,
                                                tun::kEntityRefDataType) != 0)
                    continue;
                tun::Entity* event = TQPlayNext::LookupEntity(world, id);
                // Starts as true, and a failed read skips the event as well, so only an event
                // known to be open can mark its venue. Events of another guitar class do not count
                // either.
                bool closed = true;
                tov::utf8string venue;
                tov::utf8string eventClass;
                if (event == nullptr || !TQPlayNext::ReadBool(*event, eventids::kIsClosed, closed) ||
                    closed || !TQPlayNext::ReadText(*event, eventids::kVenueKey, venue) ||
                    venue.empty() ||
                    !TQPlayNext::ReadText(*event, playnextids::kGuitarClass, eventClass) ||
                    eventClass != tov::utf8string(ClassText(guitarClass)))
                    continue;
                if (VenueCandidate* c = firstWithKey(venue)) c->marked = true;
            }
        }
        // With every candidate in use, the first one that was not the last played is released and
        // scored normally. If A was played last and B and C have open events, B is released and A
        // and C stay marked. A lone candidate that was played last stays marked but is still
        // chosen.
        if (!candidates.empty() &&
            std::all_of(candidates.begin(), candidates.end(),
                        [](const VenueCandidate& c) { return c.marked; })) {
            for (VenueCandidate& c : candidates)
                if (!c.lastPlayed) {
                    c.marked = false;
                    break;
                }
        }
        // A venue in use ranks below every unused one.
        for (VenueCandidate& c : candidates)
            c.score = c.marked ? -FLT_MAX + GenerationFraction()
                               : GetVenueSortKey(world, c.key.c_str(), player);
        // The stable sort leaves venues with equal scores in the order the world listed them.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const VenueCandidate& a, const VenueCandidate& b) {
                             return a.score > b.score;
                         });
    }
    if (candidates.empty()) return false;
    venueKey = candidates.front().key;
    return true;
}

// Works in three passes: filter the manifest into candidates, drop songs other open events hold,
// then take the best until size songs are stored. The false returns all come before the first
// write to the event.
bool BuildEventSetList(ITQPlayNextWorld& world, int32_t player, tun::Entity* event) {
    tun::FlatModelManager* models = world.GetModels();
    tun::EntityManager* entities = world.GetEntities();
    if (event == nullptr || models == nullptr || entities == nullptr) return false;
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    // Zero means no size has been recorded, and is handed on as a null pointer so that it is not
    // mistaken for a real previous size.
    const uint32_t last = GetLastSetListSize(world, player, guitarClass);
    uint32_t size = 0;
    if (!world.ChooseSetListSize(player, guitarClass, last != 0 ? &last : nullptr, size) ||
        size == 0)
        return false;
    std::vector<JSONObjectPtr> entries;
    world.GetManifestEntries(entries);
    const ManifestNames names;
    std::vector<TQSetListCandidate> candidates;
    for (const JSONObjectPtr& entry : entries) {
        const JSONValuePtr value = entry != nullptr ? entry->GetMember(names.attributes) : nullptr;
        const JSONObject* attributes = value != nullptr ? value->AsObject() : nullptr;
        tov::utf8string songKey;
        tov::utf8string unlockKey;
        TQSetListCandidate candidate;
        // The id is looked for in the attributes first and then in the entry itself. An empty id
        // in the attributes counts as found, so the entry's own is not tried and the entry is
        // dropped.
        if (attributes == nullptr || !GenerationTrue(*attributes, names.shipping) ||
            !world.ArrangementFitsGuitarClass(*attributes, guitarClass) ||
            !GenerationTrue(*attributes, names.representative) ||
            !GenerationText(*attributes, names.songKey, songKey) || songKey.empty() ||
            !(GenerationText(*attributes, names.id, candidate.text) ||
              GenerationText(*entry, names.id, candidate.text)) ||
            candidate.text.empty())
            continue;
        // An entry without an unlock key is open to everyone; only a key the player still has
        // locked excludes it.
        if (GenerationText(*attributes, names.unlockKey, unlockKey) && !unlockKey.empty() &&
            world.IsUnlockKeyLocked(player, unlockKey.c_str()))
            continue;
        // Parsed once here; a text that is no id leaves the null id, which
        // has no attributes, so the walk below passes over it.
        candidate.song.FromGUIDString(candidate.text.c_str());
        candidates.push_back(candidate);
    }
    // Held songs are dropped only when fewer are held than there are candidates. With 10
    // candidates and 12 held texts nothing is dropped, and the new event may repeat songs of open
    // ones instead of ending up empty.
    if (candidates.size() >= 2) {
        std::vector<tov::utf8string> held;
        CollectOpenEventAssetIds(world, player, held);
        if (held.size() < candidates.size())
            std::erase_if(candidates, [&](const TQSetListCandidate& c) {
                return std::find(held.begin(), held.end(), c.text) != held.end();
            });
    }
    ScoreAndSortSongCandidates(world, player, candidates);
    // Serves both as the count of songs stored and as the guard against two arrangements of one
    // song. The candidates are sorted, so the arrangement with the higher key wins.
    std::vector<tov::utf8string> addedKeys;
    for (const TQSetListCandidate& c : candidates) {
        if (addedKeys.size() >= size) break;
        const JSONObjectPtr attributes = world.GetSongAttributes(c.song);
        tov::utf8string songKey;
        if (attributes == nullptr || !GenerationText(*attributes, names.songKey, songKey) ||
            std::find(addedKeys.begin(), addedKeys.end(), songKey) != addedKeys.end())
            continue;
        tov::SmartPointer<tun::Entity> song =
            models->FactoryEntityByModelID(eventids::kEventSongModel, 0, true);
        if (song == nullptr || !entities->AddEntity(song, nullptr)) continue;
        // Recorded only once the entity exists: after a failed creation, another arrangement of
        // the same song further down can still take its place.
        addedKeys.push_back(songKey);
        const tun::EntityID id = song->GetID();
        event->SetPropertyValueByKey(eventids::kSongs, c.text, &id, tun::kEntityRefDataType);
        GenerationWrite(*song, eventids::kDataAssetIdStr, c.text);
        // Every song starts in normal mode; UpdateEventMasterMode runs later, when the whole set
        // list is in place.
        GenerationFlag(*song, eventids::kAcousticMode, false);
        GenerationFlag(*song, playnextids::kMasterMode, false);
        GenerationFlag(*song, eventids::kNormalMode, true);
        GenerationFlag(*song, eventids::kEncoreMode, false);
        // A song whose points cannot be computed is kept, with 1234 as its requirement.
        uint32_t cqp = 0;
        if (!ComputeSongCQP(world, c.text.c_str(), player, cqp)) cqp = 1234;
        song->SetPropertyValue(playnextids::kCQPRequired, &cqp, tun::UInt32Type::kDataType);
        uint32_t plays = 0;
        // The play count at creation is stored as the baseline, and an unreadable count is stored
        // as 0. The flag below is set in either case.
        if (!world.GetSongPlayedCount(player, c.song, plays)) plays = 0;
        song->SetPropertyValue(eventids::kDecreaseBaselinePlays, &plays,
                               tun::UInt32Type::kDataType);
        GenerationFlag(*song, eventids::kHasDecreaseBaseline, true);
    }
    return true;
}

void CreditEventVenue(ITQPlayNextWorld& world, tun::Entity* event, int32_t player) {
    tov::utf8string venue;
    if (event != nullptr && TQPlayNext::ReadText(*event, eventids::kVenueKey, venue))
        world.CreditEventAppearance(player, venue.c_str());
}

// Credits the songs, encores and venue, so it has to run after all of them are chosen.
void RecordNewEventStatistics(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                              tun::Entity* event) {
    if (event == nullptr) return;
    tun::PropertyKeyList keys;
    if (event->GetPropertyKeys(eventids::kSongs, keys) == 0 && !keys.empty()) {
        // Counts every key of the set list, even one whose reference cannot be read. An event
        // without songs never gets here, and the size recorded earlier stays in force.
        uint32_t count = 0;
        for (const tov::utf8string& key : keys) {
            tun::EntityID id = 0;
            if (event->GetPropertyValueByKey(eventids::kSongs, key, &id,
                                             tun::kEntityRefDataType) == 0)
                CreditSongSelection(world, TQPlayNext::LookupEntity(world, id), player);
            ++count;
        }
        SetLastSetListSize(world, player, guitarClass, count);
    }
    CreditEncoreSelection(world, event, player);
    CreditDoubleEncoreSelection(world, event, player);
    CreditEventVenue(world, event, player);
}

bool GenerateEventAtVenue(ITQPlayNextWorld& world, int32_t player, const char* venueKey) {
    // All checks that need no writing come first, so a refused request does not create an events
    // save.
    if (venueKey == nullptr || venueKey[0] == '\0' || !CanCreateEvents(world, player)) return false;
    tun::FlatModelManager* models = world.GetModels();
    tun::EntityManager* entities = world.GetEntities();
    tun::Entity* save = GetOrCreateEventsSave(world, player);
    if (models == nullptr || entities == nullptr || save == nullptr) return false;
    tov::SmartPointer<tun::Entity> event =
        models->FactoryEntityByModelID(eventids::kEventModel, 0, true);
    if (event == nullptr || !entities->AddEntity(event, nullptr)) return false;
    // Taken only after the entity was added, so a failed creation uses up no id.
    const uint32_t eventId = AllocateEventId(world, player);
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    tov::utf8string key;
    key.sprintf("%d", int32_t(eventId));
    const tun::EntityID id = event->GetID();
    // The save keys events by the id in decimal, for instance "42". The link is made before the
    // later steps because UpdateEventMasterMode is given only the player and the id, not the
    // entity.
    save->SetPropertyValueByKey(eventids::kEvents, key, &id, tun::kEntityRefDataType);
    event->SetPropertyValue(playnextids::kEventId, &eventId, tun::UInt32Type::kDataType);
    GenerationWrite(*event, eventids::kVenueKey, tov::utf8string(venueKey));
    GenerationWrite(*event, playnextids::kGuitarClass, tov::utf8string(ClassText(guitarClass)));
    GenerationWrite(*event, eventids::kEventType, tov::utf8string("Event"));
    // The save's reference is removed before the entity, so the save never points to an entity
    // that is gone.
    if (!BuildEventSetList(world, player, event.Get())) {
        save->RemovePropertyKey(eventids::kEvents, key);
        entities->RemoveEntity(event.Get());
        return false;
    }
    UpdateEventMasterMode(world, player, eventId);
    UpdateMinimumPointsReduced(world, event.Get());
    // The encores need the points of the stored songs, and the double encore goes with an encore,
    // hence this order. Totals and title come after both.
    ChooseEncoreSong(world, player, guitarClass, event.Get());
    ChooseDoubleEncoreSong(world, player, guitarClass, event.Get(), false);
    UpdateMinimumPoints(world, event.Get());
    UpdatePresentationFlags(event.Get());
    UpdateEventTitle(world, event.Get());
    QueueNewEventQualification(world, event.Get(), player);
    RecordNewEventStatistics(world, player, guitarClass, event.Get());
    EnsureMasterPlayNextEvent(world, player);
    return true;
}

}  // namespace TQEvents
