/*
 * Applies changes to an event's set list, keeps the flags, title and points drawn from it in step,
 * and computes the keys that rank songs and venues. A change is split into songs to drop and songs
 * to add; added ones become entities referenced by the event under their asset id text, dropped
 * ones lose that key and entity. Both paths raise a selection counter, which GetSongSortKey turns
 * into a penalty. UpdateEventMasterMode has to run once the list is final and before
 * UpdatePresentationFlags and UpdateEventTitle, which read the flag it writes.
 */
#include "game/career/events/TQEventSetList.h"

#include <algorithm>
#include <cmath>

#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "game/career/events/TQEventPoints.h"
#include "game/play/SongGameComponents.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tov/Math/Random.h"

namespace TQEvents {

namespace {

float RandomFraction() { return float(tov::Rand()) / 32767.0f; }

void SetFlag(tun::Entity& entity, uint32_t property, bool value) {
    entity.SetPropertyValue(property, &value, tun::BooleanType::kDataType);
}

void SetText(tun::Entity& entity, uint32_t property, const char* value) {
    const tov::utf8string text(value);
    entity.SetPropertyValue(property, &text, tun::StringType::kDataType);
}

// An unreadable counter counts as 0; the sum saturates.
void AddToCounter(tun::Entity& stats, uint32_t property, uint32_t amount) {
    uint32_t value = 0;
    if (!TQPlayNext::ReadUInt32(stats, property, value)) value = 0;
    // The room left is compared before adding, so the sum itself cannot wrap: with 4294967294
    // stored and 3 to add, the value exceeds 4294967292 and becomes UINT32_MAX.
    value = value > UINT32_MAX - amount ? UINT32_MAX : value + amount;
    stats.SetPropertyValue(property, &value, tun::UInt32Type::kDataType);
}

// Adds the amounts to the counters of the song statistics of the event
// song's asset id.
void Credit(ITQPlayNextWorld& world, tun::Entity* eventSong, int32_t player, uint32_t selection,
            uint32_t encore, uint32_t doubleEncore) {
    tov::utf8string text;
    tov::ID128 song;
    if (eventSong == nullptr || !TQPlayNext::ReadText(*eventSong, eventids::kDataAssetIdStr, text) ||
        !song.FromGUIDString(text.c_str()))
        return;
    tun::Entity* stats = world.GetOrCreateSongStatsEntity(player, song);
    if (stats == nullptr) return;
    AddToCounter(*stats, eventids::kEventSelectionCount, selection);
    // Zero amounts are skipped here, so a plain selection does not write the two encore scores.
    if (encore != 0) AddToCounter(*stats, eventids::kEncoreSelectionScore, encore);
    if (doubleEncore != 0) AddToCounter(*stats, eventids::kDoubleEncoreSelectionScore, doubleEncore);
}

tun::Entity* ReferencedSong(ITQPlayNextWorld& world, tun::Entity& event, uint32_t property) {
    tun::EntityID id = 0;
    // A non-zero result means the property could not be read, which callers see as no song.
    if (event.GetPropertyValue(property, &id, tun::kEntityRefDataType) != 0) return nullptr;
    return TQPlayNext::LookupEntity(world, id);
}

// A finite number member; NaN, infinities and other kinds read as absent.
bool FiniteMember(const JSONObject& object, const JSONKeyPtr& name, double& out) {
    const JSONValuePtr value = object.GetMember(name);
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr || !std::isfinite(number->GetValue())) return false;
    out = number->GetValue();
    return true;
}

}  // namespace

// Matches are consumed one for one, so duplicates survive as a difference: current {A, A, B} and
// added {A, C} end as {A, B} to drop and {C} to add. The comparison is by bytes, so the same id in
// another letter case counts as a different song.
void SplitSetListChange(std::vector<tov::utf8string>& current,
                        std::vector<tov::utf8string>& added) {
    for (auto entry = added.begin(); entry != added.end();) {
        const auto match = std::find_if(current.begin(), current.end(),
                                        [&](const tov::utf8string& text) {
                                            return text.size() == entry->size() &&
                                                   std::equal(text.begin(), text.end(),
                                                              entry->begin());
                                        });
        if (match == current.end()) {
            ++entry;
            continue;
        }
        current.erase(match);
        // Erasing invalidates the iterator; the returned one already stands on the next entry,
        // hence no increment on this path.
        entry = added.erase(entry);
    }
}

void AddSetListSongs(ITQPlayNextWorld& world, const std::vector<tov::utf8string>& texts,
                     int32_t player, uint32_t eventId) {
    tun::Entity* event = FindOpenEvent(world, player, eventId);
    tun::FlatModelManager* models = world.GetModels();
    tun::EntityManager* entities = world.GetEntities();
    if (event == nullptr || models == nullptr || entities == nullptr) return;
    for (const tov::utf8string& text : texts) {
        tov::SmartPointer<tun::Entity> song =
            models->FactoryEntityByModelID(eventids::kEventSongModel, 0, true);
        // A song that cannot be created or added is skipped without a key in the event, and the
        // remaining texts are still tried.
        if (song == nullptr || !entities->AddEntity(song, nullptr)) continue;
        const tun::EntityID id = song->GetID();
        event->SetPropertyValueByKey(eventids::kSongs, text, &id, tun::kEntityRefDataType);
        SetText(*song, eventids::kDataAssetIdStr, text.c_str());
        SetFlag(*song, eventids::kAcousticMode, false);
        SetFlag(*song, playnextids::kMasterMode, false);
        SetFlag(*song, eventids::kNormalMode, true);
        SetFlag(*song, eventids::kEncoreMode, false);
        // A song whose points cannot be worked out still joins the list.
        uint32_t cqp = 0;
        if (!ComputeSongCQP(world, text.c_str(), player, cqp)) cqp = 1234;
        song->SetPropertyValue(playnextids::kCQPRequired, &cqp, tun::UInt32Type::kDataType);
        // Comes after the asset id was written above, because Credit reads that text from the
        // entity to find the statistics and gives up silently without it.
        CreditSongSelection(world, song.Get(), player);
    }
}

void UpdatePresentationFlags(tun::Entity* event) {
    if (event == nullptr) return;
    bool master = false;
    TQPlayNext::ReadBool(*event, playnextids::kMasterMode, master);
    // Normal mode is the inverse of the event's master flag, so a call made before
    // UpdateEventMasterMode would publish the previous mode.
    SetFlag(*event, eventids::kNormalMode, !master);
    SetFlag(*event, eventids::kEncoreMode, false);
}

void UpdateEventTitle(ITQPlayNextWorld& world, tun::Entity* event) {
    if (event == nullptr) return;
    tun::PropertyKeyList keys;
    // The number in the title is the count of keys, whether or not their references resolve; a
    // failed read counts as 0. Five keys in master mode with an unknown venue give "5 MASTERED
    // songs at Undefined Venue Name".
    const size_t count = event->GetPropertyKeys(eventids::kSongs, keys) == 0 ? keys.size() : 0;
    tov::utf8string venueKey;
    tov::utf8string venue;
    if (!TQPlayNext::ReadText(*event, eventids::kVenueKey, venueKey) ||
        !world.GetVenueDisplayName(venueKey.c_str(), venue))
        venue = "Undefined Venue Name";
    bool master = false;
    TQPlayNext::ReadBool(*event, playnextids::kMasterMode, master);
    tov::utf8string title;
    title.sprintf("%d %ssongs at %s", int32_t(count), master ? "MASTERED " : "", venue.c_str());
    event->SetPropertyValue(playnextids::kEventTitle, &title, tun::StringType::kDataType);
}

void ClearDoubleEncore(ITQPlayNextWorld& world, tun::Entity* event) {
    if (event == nullptr) return;
    for (uint32_t property : {eventids::kHasDoubleEncore, eventids::kDENSongParameter,
                              eventids::kDENSongKind, eventids::kDENSongSource})
        event->ResetProperty(property);
    // The reference is the way to the song entity, so the entity tree is destroyed first and the
    // property reset afterwards. With no song referenced, the call just resets the properties.
    if (tun::Entity* song = ReferencedSong(world, *event, eventids::kDENSong))
        TQDestroyEntityTree(song, world.GetEntities());
    event->ResetProperty(eventids::kDENSong);
}

bool RemoveEventSongs(ITQPlayNextWorld& world, const std::vector<tov::utf8string>& texts,
                      int32_t player, uint32_t eventId) {
    for (const tov::utf8string& text : texts) {
        // The untried command is built from the song alone, while the unqualified one also carries
        // the event id.
        for (const tov::utf8string& command :
             {TQPlayNext::FormatEventUntriedSongCommand(text.c_str()),
              TQPlayNext::FormatEventUnqualifiedSongCommand(text.c_str(), int32_t(eventId))}) {
            TQPlayNext::Clean(world, command.c_str(), player);
            TQPlayNext::ForceCleanForPlayer(world, player, command.c_str());
        }
        tov::ID128 song;
        // Three more selections lower a played song's key in GetSongSortKey by 30000000, as long
        // as its counter stays within the cap there.
        if (song.FromGUIDString(text.c_str()))
            if (tun::Entity* stats = world.GetOrCreateSongStatsEntity(player, song))
                AddToCounter(*stats, eventids::kEventSelectionCount, 3);
        // Without an open event or a matching entry the loop moves on, but the cleaning and the
        // raised counter above stand.
        tun::Entity* event = FindOpenEvent(world, player, eventId);
        tun::Entity* entry =
            event != nullptr ? FindEventSong(world, text.c_str(), event, kSetList) : nullptr;
        if (entry == nullptr) continue;
        tun::PropertyKeyList keys;
        event->GetPropertyKeys(eventids::kSongs, keys);
        // The key is found by the entity it refers to, not by the text. It is removed before the
        // entity, so the event does not keep a reference to a removed song.
        for (const tov::utf8string& key : keys) {
            tun::EntityID id = 0;
            if (event->GetPropertyValueByKey(eventids::kSongs, key, &id, tun::kEntityRefDataType) ==
                    0 &&
                id == entry->GetID()) {
                event->RemovePropertyKey(eventids::kSongs, key);
                break;
            }
        }
        world.GetEntities()->RemoveEntity(entry);
    }
    return true;
}

void UpdateEventMasterMode(ITQPlayNextWorld& world, int32_t player, uint32_t eventId) {
    tun::Entity* event = FindOpenEvent(world, player, eventId);
    if (event == nullptr) return;
    bool wasMaster = false;
    // The old mode is read before the end of the method overwrites it; the points below depend on
    // whether the mode changes.
    TQPlayNext::ReadBool(*event, playnextids::kMasterMode, wasMaster);
    tun::PropertyKeyList keys;
    event->GetPropertyKeys(eventids::kSongs, keys);
    std::vector<tun::Entity*> songs;
    // An empty list can never be master. For the others one failure settles it: a key whose song
    // does not resolve, an unreadable id or a song not played unplugged. The loop still runs on to
    // collect the songs.
    bool master = !keys.empty();
    for (const tov::utf8string& key : keys) {
        tun::EntityID id = 0;
        tun::Entity* song =
            event->GetPropertyValueByKey(eventids::kSongs, key, &id, tun::kEntityRefDataType) == 0
                ? TQPlayNext::LookupEntity(world, id)
                : nullptr;
        if (song != nullptr) songs.push_back(song);
        tov::utf8string text;
        tov::ID128 songId;
        if (master && (song == nullptr ||
                       !TQPlayNext::ReadText(*song, eventids::kDataAssetIdStr, text) ||
                       !songId.FromGUIDString(text.c_str()) ||
                       !world.IsSongUnplugged(player, songId)))
            master = false;
    }
    for (tun::Entity* song : songs) {
        SetFlag(*song, playnextids::kMasterMode, master);
        uint32_t cqp = 150000;
        if (!master) {
            // Outside master mode the points are recomputed just on the way out of it; otherwise
            // those given by AddSetListSongs stay. If a master event gains a song not played
            // unplugged, the new song and the old ones all get computed points.
            if (!wasMaster) continue;
            tov::utf8string text;
            TQPlayNext::ReadText(*song, eventids::kDataAssetIdStr, text);
            if (!ComputeSongCQP(world, text.c_str(), player, cqp)) cqp = 0;
        }
        song->SetPropertyValue(playnextids::kCQPRequired, &cqp, tun::UInt32Type::kDataType);
    }
    SetFlag(*event, playnextids::kMasterMode, master);
}

bool EnsureMasterPlayNextEvent(ITQPlayNextWorld& world, int32_t player) {
    return world.GetProfileEntity(player) != nullptr &&
           TQPlayNext::SelectNextMasterEventForPlayer(world, player);
}

bool RefreshMasterPlayNextEvent(ITQPlayNextWorld& world, int32_t player, uint32_t eventId) {
    if (world.GetProfileEntity(player) == nullptr) return false;
    return TQPlayNext::SelectMasterEventForPlayer(world, eventId, player) ||
           EnsureMasterPlayNextEvent(world, player);
}

void CreditSongSelection(ITQPlayNextWorld& world, tun::Entity* eventSong, int32_t player) {
    Credit(world, eventSong, player, 1, 0, 0);
}

void CreditEncoreSelection(ITQPlayNextWorld& world, tun::Entity* event, int32_t player) {
    bool has = false;
    if (event == nullptr || !TQPlayNext::ReadBool(*event, eventids::kHasEncore, has) || !has)
        return;
    // An encore adds 1 to the selection count and 5 to the encore score.
    Credit(world, ReferencedSong(world, *event, eventids::kENCSong), player, 1, 5, 0);
}

void CreditDoubleEncoreSelection(ITQPlayNextWorld& world, tun::Entity* event, int32_t player) {
    bool has = false;
    if (event == nullptr || !TQPlayNext::ReadBool(*event, eventids::kHasDoubleEncore, has) || !has)
        return;
    // A double encore raises the encore score by 5 as well as its own, besides the one selection.
    Credit(world, ReferencedSong(world, *event, eventids::kDENSong), player, 1, 5, 5);
}

float GetSongSortKey(ITQPlayNextWorld& world, const tov::ID128& song, int32_t player) {
    return GetSongSortKey(world, song, player, TQSongSortKeyNames());
}

// Keys fall into bands: a song without a finite difficulty gets about -987654336, one the player
// has no average level for gets a positive key, and a played one loses 10000000 for each counted
// selection.
float GetSongSortKey(ITQPlayNextWorld& world, const tov::ID128& song, int32_t player,
                     const TQSongSortKeyNames& names) {
    const float r = RandomFraction();
    const JSONObjectPtr attributes = world.GetSongAttributes(song);
    double sd = 0.0;
    if (attributes == nullptr || !FiniteMember(*attributes, names.songDifficulty, sd))
        return r - 987654336.0f;
    float average = 0.0f;
    if (!world.GetPlayerAveragePhraseLevel(player, song, average)) {
        // A song new to the player: by its first-time order, ascending.
        double order = 0.0;
        if (!FiniteMember(*attributes, names.firstTimeOrder, order)) order = 0.0;
        const int64_t v = order >= 9.2e18 ? INT64_MAX : order <= -9.2e18 ? INT64_MIN : int64_t(order);
        uint32_t t = uint32_t(9999 - v);
        if (t <= 1) t = 1;
        // An order of 10 gives 9989 and a key of 998900000, and an order of 0, also used when the
        // attribute is absent, gives 999900000. The floor of 1 keeps the key at 100000 or more.
        return float(t) * 100000.0f;
    }
    double rd = 0.0;
    if (!FiniteMember(*attributes, names.relativeDifficulty, rd)) rd = 0.0;
    uint32_t count = 1;
    tun::Entity* stats = world.GetSongSaveEntity(player, song);
    // A missing or unreadable counter weighs as one selection, not as none.
    if (stats == nullptr || !TQPlayNext::ReadUInt32(*stats, eventids::kEventSelectionCount, count))
        count = 1;
    count = std::min<uint32_t>(count, 999);
    const float r2 = RandomFraction();
    const float level = std::floor(average);
    const float difficulty = std::floor(10.0f * (float(rd) + float(sd)));
    // The weights rank selections first, then difficulty in tenths, then level. With level 4.7,
    // difficulties 2.5 and 1.0 and one selection: 400 - 350000 - 10000000 + 5, about -10349595.
    return 100.0f * level - 10000.0f * difficulty - 10000000.0f * float(count) +
           10.0f * std::fmod(float(sd), 1.0f) + r2;
}

float GetVenueSortKey(ITQPlayNextWorld& world, const char* venueKey, int32_t player) {
    uint32_t events = 0;
    uint32_t songs = 0;
    // One event weighs as much as 100 songs: 2 events with 30 songs give -1700, ahead of 2 events
    // with 5 songs at -1950. A null key takes the fallback near -10000000.
    if (venueKey != nullptr && world.GetVenueAppearanceCounts(player, venueKey, events, songs))
        return -1000.0f * float(events) + 10.0f * float(songs);
    return RandomFraction() - 10000000.0f;
}

}  // namespace TQEvents
