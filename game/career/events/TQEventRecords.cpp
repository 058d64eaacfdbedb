/*
 * Walks the career's event records by entity reference: from the player's profile to the events
 * save, from there to the events, and from an event to its songs. Referenced and ReferencedByKey
 * make each step and turn a broken link into null, so the steps can be chained without tests
 * between them. ForEachEvent builds on them and carries the searches, counts and collections over
 * a player's events. No results are kept between calls; each one starts again from the profile or
 * from the event it is given.
 */
#include "game/career/events/TQEventRecords.h"

#include "data/json/JSONKey.h"
#include "runtime/tun/Models/FlatModelManager.h"

namespace TQEvents {

namespace {

// Accepts a null owner, so the result of another lookup can be passed in unchecked. An unset
// property, a null reference or a missing entity manager gives null as well. Property calls answer
// 0 on success.
tun::Entity* Referenced(ITQPlayNextWorld& world, tun::Entity* owner, uint32_t property) {
    tun::EntityID id = 0;
    if (owner == nullptr || world.GetEntities() == nullptr ||
        owner->GetPropertyValue(property, &id, tun::kEntityRefDataType) != 0 ||
        TQIsNullEntityRef(id))
        return nullptr;
    return world.GetEntities()->LookupEntity(id);
}

// The same for one entry of an associative property; a key that is not there gives null.
tun::Entity* ReferencedByKey(ITQPlayNextWorld& world, tun::Entity* owner, uint32_t property,
                             const tov::utf8string& key) {
    tun::EntityID id = 0;
    if (owner == nullptr || world.GetEntities() == nullptr ||
        owner->GetPropertyValueByKey(property, key, &id, tun::kEntityRefDataType) != 0 ||
        TQIsNullEntityRef(id))
        return nullptr;
    return world.GetEntities()->LookupEntity(id);
}

// Both halves are needed: the read must succeed and the value must be false.
bool IsOpen(tun::Entity& event) {
    bool closed = true;
    return TQPlayNext::ReadBool(event, eventids::kIsClosed, closed) && !closed;
}

// These texts are compared with the class stored in an event and serve as keys of the last set
// list sizes, so changing one cuts it off from data already saved. All values other than 1 and 2
// share "Unknown".
const char* ClassName(int32_t guitarClass) {
    return guitarClass == 1 ? "Standard" : guitarClass == 2 ? "Bass" : "Unknown";
}

// The visitor answers true to go on and false to stop. Entries whose reference no longer resolves
// are passed over, and a player without an events save gets no visits.
template <typename Visit>
void ForEachEvent(ITQPlayNextWorld& world, int32_t player, Visit&& visit) {
    tun::Entity* save = GetEventsSave(world, player);
    tun::PropertyKeyList keys;
    if (save == nullptr || save->GetPropertyKeys(eventids::kEvents, keys) != 0) return;
    // The keys were copied into a local list beforehand, so the loop does not iterate over the
    // save's own property.
    for (const tov::utf8string& key : keys)
        if (tun::Entity* event = ReferencedByKey(world, save, eventids::kEvents, key))
            if (!visit(*event)) return;
}

// Compares the EventId inside each event instead of building the save's key from the number, so
// the cost grows with the number of events. The first match ends the walk.
tun::Entity* Find(ITQPlayNextWorld& world, int32_t player, uint32_t eventId, bool openOnly) {
    tun::Entity* found = nullptr;
    ForEachEvent(world, player, [&](tun::Entity& event) {
        uint32_t id = 0;
        // Answering true passes over a closed event and keeps searching; false would end the walk.
        if (openOnly && !IsOpen(event)) return true;
        if (TQPlayNext::ReadUInt32(event, playnextids::kEventId, id) && id == eventId) {
            found = &event;
            return false;
        }
        return true;
    });
    return found;
}

// The property is a UInt16 and must be read into a variable of that width before it is widened.
// Setting 7 again on failure keeps the result fixed whatever the failed read left behind.
uint32_t ReadKind(tun::Entity& event, uint32_t property) {
    uint16_t kind = 7;
    if (event.GetPropertyValue(property, &kind, tun::UInt16Type::kDataType) != 0) kind = 7;
    return kind;
}

// Compares asset ids as text without parsing them, so both sides must be spelled alike. A null
// song matches nothing.
bool SongIs(tun::Entity* song, const tov::utf8string& text) {
    tov::utf8string own;
    return song != nullptr && TQPlayNext::ReadText(*song, eventids::kDataAssetIdStr, own) &&
           own == text;
}

}  // namespace

// The profile may be null here; Referenced turns that into a null save.
tun::Entity* GetEventsSave(ITQPlayNextWorld& world, int32_t player) {
    return Referenced(world, world.GetProfileEntity(player), eventids::kEventsSave);
}

// Returns the existing save if there is one, so repeated calls do not add a second. Creation goes
// in three steps: build from the model, add to the entity manager, link from the profile.
tun::Entity* GetOrCreateEventsSave(ITQPlayNextWorld& world, int32_t player) {
    if (tun::Entity* save = GetEventsSave(world, player)) return save;
    tun::Entity* profile = world.GetProfileEntity(player);
    if (profile == nullptr || world.GetModels() == nullptr || world.GetEntities() == nullptr)
        return nullptr;
    tov::SmartPointer<tun::Entity> save =
        world.GetModels()->FactoryEntityByModelID(eventids::kEventsSaveModel, 0, true);
    if (save == nullptr || !world.GetEntities()->AddEntity(save, nullptr)) return nullptr;
    const tun::EntityID id = save->GetID();
    // If the link fails, the entity just added is taken out again; otherwise the manager would
    // keep a save that no profile refers to.
    if (profile->SetPropertyValue(eventids::kEventsSave, &id, tun::kEntityRefDataType) != 0) {
        world.GetEntities()->RemoveEntity(save);
        return nullptr;
    }
    // The smart pointer ends here, but the entity manager holds the entity, so the plain pointer
    // stays usable.
    return save;
}

// Asks whether creation could work without creating anything: it needs a profile and the models of
// both the save and the event.
bool CanCreateEvents(ITQPlayNextWorld& world, int32_t player) {
    tun::FlatModelManager* models = world.GetModels();
    return world.GetProfileEntity(player) != nullptr && models != nullptr &&
           models->FindModelByID(eventids::kEventsSaveModel) != nullptr &&
           models->FindModelByID(eventids::kEventModel) != nullptr;
}

// Hands out the stored number and moves the counter on by one: with 12 stored it returns 12 and
// leaves 13. It may create the events save as a side effect. Without a save or a readable counter
// the result is 0.
uint32_t AllocateEventId(ITQPlayNextWorld& world, int32_t player) {
    tun::Entity* save = GetOrCreateEventsSave(world, player);
    uint32_t id = 0;
    if (save == nullptr || !TQPlayNext::ReadUInt32(*save, eventids::kNextEventId, id)) return 0;
    const uint32_t next = id + 1;
    save->SetPropertyValue(eventids::kNextEventId, &next, tun::UInt32Type::kDataType);
    return id;
}

// Includes closed events, which the slot lookups and the publishing of scores rely on.
tun::Entity* FindEvent(ITQPlayNextWorld& world, int32_t player, uint32_t eventId) {
    return Find(world, player, eventId, false);
}

tun::Entity* FindOpenEvent(ITQPlayNextWorld& world, int32_t player, uint32_t eventId) {
    return Find(world, player, eventId, true);
}

// search is a mask of SongSearch values: kEncore | kDoubleEncore is 6 and leaves the set list out.
// Whatever the mask, the order is set list, encore, double encore, and the first match is
// returned.
tun::Entity* FindEventSong(ITQPlayNextWorld& world, const char* assetIdText, tun::Entity* event,
                           uint32_t search) {
    if (event == nullptr || assetIdText == nullptr) return nullptr;
    const tov::utf8string text(assetIdText);
    if ((search & kSetList) != 0) {
        tun::PropertyKeyList keys;
        event->GetPropertyKeys(eventids::kSongs, keys);
        // The match is made on the asset id stored in each song, not on the key it is filed under.
        for (const tov::utf8string& key : keys) {
            tun::Entity* song = ReferencedByKey(world, event, eventids::kSongs, key);
            if (SongIs(song, text)) return song;
        }
    }
    if ((search & kEncore) != 0) {
        tun::Entity* song = Referenced(world, event, eventids::kENCSong);
        if (SongIs(song, text)) return song;
    }
    if ((search & kDoubleEncore) != 0) {
        tun::Entity* song = Referenced(world, event, eventids::kDENSong);
        if (SongIs(song, text)) return song;
    }
    return nullptr;
}

// Finds songs of closed events too. out is reset first, so after false it holds role 3, kind 7 and
// no song.
bool GetEventSongByAssetId(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                           const tov::ID128& song, TQEventSongSlot& out) {
    out = TQEventSongSlot();
    tun::Entity* event = FindEvent(world, player, eventId);
    if (event == nullptr) return false;
    const tov::utf8string text = song.ToString();
    // Here the set list is looked up directly by key, so ID128's ToString must give the spelling
    // the songs were filed under. The encores have no key and are compared by their stored text.
    if (tun::Entity* found = ReferencedByKey(world, event, eventids::kSongs, text)) {
        out.song = found;
        out.role = 0;
        return true;
    }
    tun::Entity* encore = Referenced(world, event, eventids::kENCSong);
    if (SongIs(encore, text)) {
        // The braces fill the slot in member order: song, role, kind, flag.
        out = {encore, 1, ReadKind(*event, eventids::kENCSongKind),
               TQPlayNext::FlagOf(*event, eventids::kENCSongFlag)};
        return true;
    }
    tun::Entity* doubleEncore = Referenced(world, event, eventids::kDENSong);
    if (SongIs(doubleEncore, text)) {
        out = {doubleEncore, 2, ReadKind(*event, eventids::kDENSongKind),
               TQPlayNext::FlagOf(*event, eventids::kDENSongFlag)};
        return true;
    }
    return false;
}

// With three set-list songs, indexes 0 to 2 are those, 3 the encore and 4 the double encore.
// Without an encore the double encore moves up to 3.
bool GetEventSongByIndex(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                         int32_t index, TQEventSongSlot& out) {
    out = TQEventSongSlot();
    tun::Entity* event = FindEvent(world, player, eventId);
    // A negative index must be refused before the cast below, which would turn it into a huge
    // unsigned number.
    if (event == nullptr || index < 0) return false;
    tun::PropertyKeyList keys;
    event->GetPropertyKeys(eventids::kSongs, keys);
    if (static_cast<size_t>(index) < keys.size()) {
        out.song = ReferencedByKey(world, event, eventids::kSongs, keys[static_cast<size_t>(index)]);
        out.role = 0;
        return out.song != nullptr;
    }
    // Number of the first song after the set list.
    int32_t next = static_cast<int32_t>(keys.size());
    if (tun::Entity* encore = Referenced(world, event, eventids::kENCSong)) {
        if (index == next) {
            // The flag is not read on this path and stays false; GetEventSongByAssetId is the
            // lookup that fills it.
            out = {encore, 1, ReadKind(*event, eventids::kENCSongKind), false};
            return true;
        }
        // Advances only if an encore exists, so the numbering has no gap before the double encore.
        ++next;
    }
    if (tun::Entity* doubleEncore = Referenced(world, event, eventids::kDENSong)) {
        if (index == next) {
            out = {doubleEncore, 2, ReadKind(*event, eventids::kDENSongKind), false};
            return true;
        }
    }
    return false;
}

// Covers the set list but not the encores, and only for an open event. True means the event was
// found; the list can still be empty.
bool GetEventSongAssetIds(ITQPlayNextWorld& world, std::vector<tov::utf8string>& out,
                          int32_t player, uint32_t eventId) {
    out.clear();
    tun::Entity* event = FindOpenEvent(world, player, eventId);
    if (event == nullptr) return false;
    tun::PropertyKeyList keys;
    event->GetPropertyKeys(eventids::kSongs, keys);
    for (const tov::utf8string& key : keys) {
        tov::utf8string text;
        tun::Entity* song = ReferencedByKey(world, event, eventids::kSongs, key);
        // Songs that cannot be resolved or have no text are left out, so positions in out need not
        // match positions in the key list.
        if (song != nullptr && TQPlayNext::ReadText(*song, eventids::kDataAssetIdStr, text) &&
            !text.empty())
            out.push_back(text);
    }
    return true;
}

namespace {

// The song's attributes by its asset id text; null when the text is no id
// or the song has none.
JSONObjectPtr SongAttributes(ITQPlayNextWorld& world, tun::Entity* eventSong, bool& readable,
                             tov::ID128& id) {
    // readable separates the two reasons for a null result: false for a bad asset id, true for a
    // good id without attributes. IsEventSongAvailable depends on the difference.
    readable = false;
    tov::utf8string text;
    if (eventSong == nullptr || !TQPlayNext::ReadText(*eventSong, eventids::kDataAssetIdStr, text) ||
        text.empty() || !id.FromGUIDString(text))
        return nullptr;
    readable = true;
    return world.GetSongAttributes(id);
}

// An empty "SongKey" counts as missing, so on true the key has content.
bool SongKeyOf(ITQPlayNextWorld& world, tun::Entity* eventSong, tov::utf8string& key) {
    bool readable = false;
    tov::ID128 id;
    const JSONObjectPtr attributes = SongAttributes(world, eventSong, readable, id);
    return attributes != nullptr &&
           attributes->GetStringMember(JSONKey::Intern("SongKey"), key) && !key.empty();
}

}  // namespace

// Adds to out without clearing it, which lets CollectOpenEventSongKeys gather several events in
// one list. Repeated keys are kept.
void AppendEventSongKeys(ITQPlayNextWorld& world, tun::Entity* event,
                         std::vector<tov::utf8string>& out) {
    if (event == nullptr) return;
    // Takes a null song and adds nothing, so the references below can be passed in untested.
    const auto append = [&](tun::Entity* song) {
        tov::utf8string key;
        if (SongKeyOf(world, song, key)) out.push_back(key);
    };
    tun::PropertyKeyList keys;
    if (event->GetPropertyKeys(eventids::kSongs, keys) == 0)
        for (const tov::utf8string& key : keys)
            append(ReferencedByKey(world, event, eventids::kSongs, key));
    append(Referenced(world, event, eventids::kENCSong));
    append(Referenced(world, event, eventids::kDENSong));
}

// Events are matched by class text, so a class other than 1 or 2 collects the events stored as
// "Unknown".
void CollectOpenEventSongKeys(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                              std::vector<tov::utf8string>& out) {
    const tov::utf8string className(ClassName(guitarClass));
    ForEachEvent(world, player, [&](tun::Entity& event) {
        tov::utf8string eventClass;
        if (IsOpen(event) && TQPlayNext::ReadText(event, playnextids::kGuitarClass, eventClass) &&
            eventClass == className)
            AppendEventSongKeys(world, &event, out);
        return true;
    });
}

// The world is asked only once a non-empty key has been found.
bool IsEventSongLocked(ITQPlayNextWorld& world, tun::Entity* eventSong, int32_t player) {
    tov::utf8string key;
    return SongKeyOf(world, eventSong, key) && world.IsSongKeyLocked(player, key.c_str());
}

bool IsEventSongAvailable(ITQPlayNextWorld& world, tun::Entity* eventSong) {
    bool readable = false;
    tov::ID128 id;
    const JSONObjectPtr attributes = SongAttributes(world, eventSong, readable, id);
    if (!readable) return false;
    // Has to come before the attribute test, which would turn away a zero id that has no
    // attributes.
    if (id.IsZero()) return true;
    bool shipping = false;
    // A missing "Shipping" member counts as not shipping.
    return attributes != nullptr &&
           attributes->GetBoolMember(JSONKey::Intern("Shipping"), shipping) && shipping;
}

void CollectOpenEventAssetIds(ITQPlayNextWorld& world, int32_t player,
                              std::vector<tov::utf8string>& out) {
    ForEachEvent(world, player, [&](tun::Entity& event) {
        uint32_t id = 0;
        // GetEventSongAssetIds clears the list it fills, so each event needs its own. Passing out
        // directly would drop the songs of the events before it.
        std::vector<tov::utf8string> songs;
        if (IsOpen(event) && TQPlayNext::ReadUInt32(event, playnextids::kEventId, id) &&
            GetEventSongAssetIds(world, songs, player, id))
            out.insert(out.end(), songs.begin(), songs.end());
        return true;
    });
}

// Takes the class from the player's current state, so the count can change with the class while
// the events stay the same.
int32_t CountOpenEvents(ITQPlayNextWorld& world, int32_t player) {
    const tov::utf8string className(ClassName(world.GetPlayerGuitarClass(player)));
    int32_t count = 0;
    ForEachEvent(world, player, [&](tun::Entity& event) {
        tov::utf8string guitarClass;
        if (IsOpen(event) && TQPlayNext::ReadText(event, playnextids::kGuitarClass, guitarClass) &&
            guitarClass == className)
            ++count;
        return true;
    });
    return count;
}

// Keeps one size for each class text. Without an events save nothing is stored, and none is
// created for it.
void SetLastSetListSize(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                        uint32_t count) {
    if (tun::Entity* save = GetEventsSave(world, player))
        save->SetPropertyValueByKey(eventids::kLastSetListSize,
                                    tov::utf8string(ClassName(guitarClass)), &count,
                                    tun::UInt32Type::kDataType);
}

uint32_t GetLastSetListSize(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass) {
    // The answer when the player has no events save.
    uint32_t count = 0;
    if (tun::Entity* save = GetEventsSave(world, player))
        save->GetPropertyValueByKey(eventids::kLastSetListSize,
                                    tov::utf8string(ClassName(guitarClass)), &count,
                                    tun::UInt32Type::kDataType);
    return count;
}

}  // namespace TQEvents
