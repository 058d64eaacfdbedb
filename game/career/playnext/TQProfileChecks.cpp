/*
 * Tests one player's loaded profile against the running game's catalogs and locks, and removes or
 * resets what fails. TQDestroyExpiredData runs the checks in a fixed order: events, play-next
 * items, tones and guitar, then the guitar class. The event and item checks collect the property
 * keys first and destroy entities while walking that list, whereas the tone checks walk JSON
 * arrays by index. Small readers turn a missing or mistyped member into null or empty text, which
 * the checks then judge. The tone check learns its guitar class from the world's cache, so the
 * caller that switches the cache also restores it.
 */
#include "game/career/playnext/TQProfileChecks.h"

#include <strings.h>

#include <vector>

#include "data/json/JSONArray.h"
#include "data/json/JSONPathHelpers.h"
#include "data/modules/TQSongLookups.h"
#include "game/career/events/TQEventRecords.h"
#include "game/career/events/TQEventSetList.h"
#include "game/career/events/TQEventUpdates.h"

const char* const TQEquippedToneSlots[11] = {
    "PrePedal1",  "PrePedal2",  "PrePedal3", "Amp",        "LoopPedal1", "LoopPedal2",
    "LoopPedal3", "Cabinet",    "PostPedal1", "PostPedal2", "PostPedal3"};

namespace {

// Null covers several cases: no entity service, an unreadable property and a null reference. A
// caller that must tell an unset reference from one that fails to resolve has to read the id
// itself, as IsEventValid does for the encores.
tun::Entity* CheckRef(ITQPlayNextWorld& world, tun::Entity& owner, uint32_t property) {
    tun::EntityID id = 0;
    if (world.GetEntities() == nullptr ||
        owner.GetPropertyValue(property, &id, tun::kEntityRefDataType) != 0 || TQIsNullEntityRef(id))
        return nullptr;
    return world.GetEntities()->LookupEntity(id);
}

tun::Entity* CheckRefByKey(ITQPlayNextWorld& world, tun::Entity& owner, uint32_t property,
                           const tov::utf8string& key) {
    tun::EntityID id = 0;
    if (world.GetEntities() == nullptr ||
        owner.GetPropertyValueByKey(property, key, &id, tun::kEntityRefDataType) != 0 ||
        TQIsNullEntityRef(id))
        return nullptr;
    return world.GetEntities()->LookupEntity(id);
}

tov::utf8string CheckText(const JSONObject* object, const char* name) {
    tov::utf8string text;
    if (object != nullptr) object->GetStringMember(JSONKey::Intern(name), text);
    return text;
}

const JSONObject* CheckObjectMember(const JSONObject* object, const char* name) {
    const JSONValuePtr value = object != nullptr ? object->GetMember(JSONKey::Intern(name)) : nullptr;
    return value != nullptr ? TQObjectOf(value.Get()) : nullptr;
}

// The first object of the array at the path whose "Key" equals the key,
// without regard to case.
const JSONObject* FindByKey(const JSONObject* root, const char* path, const tov::utf8string& key) {
    const JSONArray* list =
        root != nullptr ? JSONGetArrayAtPath(path, const_cast<JSONObject*>(root)) : nullptr;
    // An empty key finds nothing, even if a catalog entry has an empty Key, so a record that names
    // no content is treated like one whose content is gone.
    for (uint32_t i = 0; list != nullptr && !key.empty() && i < list->GetCount(); ++i) {
        const JSONObject* entry = TQObjectOf(list->GetAt(i).Get());
        tov::utf8string own;
        if (entry != nullptr && entry->GetStringMember(JSONKey::Intern("Key"), own) &&
            strcasecmp(own.c_str(), key.c_str()) == 0)
            return entry;
    }
    return nullptr;
}

// A tone is usable when it has a "PedalList" object whose every slot that
// holds an object names a pedal of the catalog.
bool IsToneUsable(const JSONObject* root, const JSONObject* tone) {
    const JSONObject* pedals = CheckObjectMember(tone, "PedalList");
    if (pedals == nullptr) return false;
    // Empty slots are allowed, so a tone with only an amp can pass. A slot object without a
    // PedalKey gives empty text, which FindByKey never finds, and that one slot fails the whole
    // tone.
    for (const char* slot : TQEquippedToneSlots) {
        const JSONObject* pedal = CheckObjectMember(pedals, slot);
        if (pedal != nullptr &&
            FindByKey(root, "Tones.Pedals.Entries", CheckText(pedal, "PedalKey")) == nullptr)
            return false;
    }
    return true;
}

// Both steps are needed: without the key removal the container would go on referring to a
// destroyed entity.
void DestroyItem(ITQPlayNextWorld& world, tun::Entity& container, uint32_t property,
                 const tov::utf8string& key, tun::Entity& item) {
    item.Destroy();
    container.RemovePropertyKey(property, key);
    (void)world;
}

// The event and what it refers to: its songs and its encores.
void DestroyEventTree(ITQPlayNextWorld& world, tun::Entity& event) {
    // The songs are reached through the event's own references, so they are destroyed before the
    // event itself. The key that holds the event in the events save is left to the caller,
    // TQRemoveInvalidEvents.
    tun::PropertyKeyList keys;
    event.GetPropertyKeys(eventids::kSongs, keys);
    for (const tov::utf8string& key : keys)
        if (tun::Entity* song = CheckRefByKey(world, event, eventids::kSongs, key)) song->Destroy();
    for (uint32_t property : {eventids::kENCSong, eventids::kDENSong})
        if (tun::Entity* song = CheckRef(world, event, property)) song->Destroy();
    event.Destroy();
}

bool EventSongFails(ITQPlayNextWorld& world, tun::Entity* song, int32_t player) {
    return !TQEvents::IsEventSongAvailable(world, song) ||
           TQEvents::IsEventSongLocked(world, song, player);
}

bool IsEventValid(ITQPlayNextWorld& world, tun::Entity& event, int32_t player) {
    // Starting from true and also failing on an unreadable flag means that an event must state
    // that it is open to be kept.
    bool closed = true;
    if (!TQPlayNext::ReadBool(event, eventids::kIsClosed, closed) || closed) return false;
    tov::utf8string venueKey;
    if (!TQPlayNext::ReadText(event, eventids::kVenueKey, venueKey) || venueKey.empty())
        return false;
    const JSONObjectPtr venue = world.FindVenue(venueKey.c_str());
    // A venue that was not found yields empty text here, so a missing venue and a venue without an
    // UnlockKey fail by the same test.
    const tov::utf8string unlockKey = CheckText(venue.Get(), "UnlockKey");
    if (unlockKey.empty() || world.IsUnlockKeyLocked(player, unlockKey.c_str())) return false;
    tun::PropertyKeyList keys;
    event.GetPropertyKeys(eventids::kSongs, keys);
    for (const tov::utf8string& key : keys)
        if (EventSongFails(world, CheckRefByKey(world, event, eventids::kSongs, key), player))
            return false;
    for (uint32_t property : {eventids::kENCSong, eventids::kDENSong}) {
        // Encores are optional. The id is read first because CheckRef returns null for an unset
        // reference too; an unset one is passed over, and a set one gets the same test as the
        // ordinary songs.
        tun::EntityID id = 0;
        if (event.GetPropertyValue(property, &id, tun::kEntityRefDataType) == 0 &&
            !TQIsNullEntityRef(id) && EventSongFails(world, CheckRef(world, event, property), player))
            return false;
    }
    return true;
}

bool IsItemExpired(ITQPlayNextWorld& world, tun::Entity& item, int32_t player) {
    bool cleaned = false;
    // A retired item expires at once, whatever its type. An unreadable flag does not retire it,
    // and the tests by type decide.
    if (TQPlayNext::ReadBool(item, playnextids::kCleaned, cleaned) && cleaned) return true;
    tov::utf8string type;
    tov::utf8string subtype;
    TQPlayNext::ReadText(item, playnextids::kPlayNextType, type);
    TQPlayNext::ReadText(item, playnextids::kPlayNextSubType, subtype);
    const bool song = type == tov::utf8string("Song");
    // Only event items and the two event subtypes of songs depend on an event. Other song items
    // skip this block, so a missing EventId does not count against them.
    if (type == tov::utf8string("Event") ||
        (song && (subtype == tov::utf8string("UnqualifiedEvent") ||
                  subtype == tov::utf8string("UntriedEvent")))) {
        uint32_t eventId = 0;
        if (!TQPlayNext::ReadUInt32(item, playnextids::kEventId, eventId) ||
            TQEvents::FindOpenEvent(world, player, eventId) == nullptr)
            return true;
    }
    // This is a separate test and not an else branch, because a song offered for an event must
    // pass both: its event has to be open and the song itself has to ship.
    if (song) {
        tov::utf8string text;
        tov::ID128 id;
        // Text that is missing, empty, not a GUID or all zero expires the item before any song
        // attributes are asked for.
        if (!TQPlayNext::ReadText(item, playnextids::kSongDataFileIdStr, text) || text.empty() ||
            !id.FromGUIDString(text.c_str()) || id.IsZero())
            return true;
        const JSONObjectPtr attributes = world.GetSongAttributes(id);
        // A song with no attributes, or whose Shipping member is missing or not a boolean, counts
        // as not shipping.
        bool shipping = false;
        if (attributes == nullptr ||
            !attributes->GetBoolMember(JSONKey::Intern("Shipping"), shipping) || !shipping)
            return true;
    }
    if (type == tov::utf8string("Unlock")) {
        tov::utf8string key;
        // Only a readable key that is locked expires the item here; without a key there is no lock
        // to ask about.
        if (TQPlayNext::ReadText(item, playnextids::kUnlockKey, key) && !key.empty() &&
            world.IsUnlockKeyLocked(player, key.c_str()))
            return true;
    }
    return false;
}

}  // namespace

bool TQRemoveInvalidEvents(ITQPlayNextWorld& world, int32_t player) {
    tun::Entity* save = TQEvents::GetEventsSave(world, player);
    if (save == nullptr) return false;
    // The keys are gathered before the loop because its body removes keys from the same property.
    tun::PropertyKeyList keys;
    save->GetPropertyKeys(eventids::kEvents, keys);
    bool changed = false;
    for (const tov::utf8string& key : keys) {
        tun::Entity* event = CheckRefByKey(world, *save, eventids::kEvents, key);
        // A key that resolves to no entity is passed over, since there is no event to judge or
        // destroy.
        if (event == nullptr || IsEventValid(world, *event, player)) continue;
        DestroyEventTree(world, *event);
        save->RemovePropertyKey(eventids::kEvents, key);
        changed = true;
    }
    return changed;
}

bool TQRemoveInvalidPlayNextEntries(ITQPlayNextWorld& world, int32_t player) {
    tun::Entity* profile = world.GetProfileEntity(player);
    if (profile == nullptr) return false;
    const tun::EntityID current = world.GetCurrentPlayNextItem();
    tun::PropertyKeyList keys;
    profile->GetPropertyKeys(playnextids::kPlayNextSaveData, keys);
    bool changed = false;
    for (const tov::utf8string& key : keys) {
        tun::Entity* item = TQPlayNext::ItemAtKey(profile, world.GetEntities(), key);
        // An id of 0 means that no item is being played, so it must not be compared as if it named
        // one. The current item is spared before the expiry test is even run.
        if (item == nullptr || (current != 0 && item->GetID() == current) ||
            !IsItemExpired(world, *item, player))
            continue;
        DestroyItem(world, *profile, playnextids::kPlayNextSaveData, key, *item);
        changed = true;
    }
    return changed;
}

bool TQValidateEquippedTones(ITQPlayNextWorld& world, int32_t player) {
    const JSONValuePtr value = world.GetEquippedTones(player);
    const JSONArray* slots = value != nullptr ? value->AsArray() : nullptr;
    // Without a readable slot array nothing is reset and the answer is false.
    if (slots == nullptr) return false;
    const JSONObjectPtr root = world.GetDatabaseRoot();
    const JSONObjectPtr profile = world.GetProfileObject(player);
    bool changed = false;
    for (uint32_t i = 0; i < slots->GetCount(); ++i) {
        const JSONObject* slot = TQObjectOf(slots->GetAt(i).Get());
        bool custom = false;
        if (slot != nullptr) slot->GetBoolMember(JSONKey::Intern("IsCustom"), custom);
        const tov::utf8string key = CheckText(slot, "Key");
        // IsCustom stays false when it is missing or not a boolean, so such a slot is looked up
        // among the presets. Custom tones come from the player's own profile, presets from the
        // content database.
        const JSONObject* tone =
            slot == nullptr ? nullptr
            : custom        ? FindByKey(profile.Get(), "CustomTones", key)
                            : FindByKey(root.Get(), "Tones.Presets.Entries", key);
        // The tone must both exist and be usable, so a known preset that names a vanished pedal
        // still has its slot reset. A slot that is not an object has no tone and is reset as well.
        if (tone != nullptr && IsToneUsable(root.Get(), tone)) continue;
        world.ResetEquippedTone(player, int32_t(i));
        changed = true;
    }
    return changed;
}

bool TQValidateToneAndGuitarDefaults(ITQPlayNextWorld& world, int32_t player) {
    // The cache may hold a class other code set; it is given back.
    const uint32_t found = world.GetCachedGuitarClass(player);
    // TQValidateEquippedTones takes no class argument and works on the cached one, so the cache is
    // switched to 1 and then 2 to cover both sets of slots.
    world.SetCachedGuitarClass(player, 1);
    bool changed = TQValidateEquippedTones(world, player);
    if (world.IsBassContentLoaded()) {
        world.SetCachedGuitarClass(player, 2);
        changed = TQValidateEquippedTones(world, player) || changed;
    }
    world.SetCachedGuitarClass(player, found);

    const JSONObjectPtr root = world.GetDatabaseRoot();
    const JSONObjectPtr profile = world.GetProfileObject(player);
    const JSONValuePtr customValue =
        profile != nullptr ? profile->GetMember(JSONKey::Intern("CustomTones")) : nullptr;
    JSONArray* custom = customValue != nullptr ? customValue->AsArray() : nullptr;
    // The index moves on only past a tone that is kept, because a removal shifts the later ones
    // down. When index 1 of three tones is removed, the former index 2 becomes index 1 and is
    // tested next. Equipped slots that used such a tone were already reset above by the same
    // IsToneUsable test.
    for (uint32_t i = 0; custom != nullptr && i < custom->GetCount();) {
        const JSONObject* tone = custom->GetAt(i) != nullptr ? custom->GetAt(i)->AsObject() : nullptr;
        if (tone != nullptr && IsToneUsable(root.Get(), tone)) {
            ++i;
            continue;
        }
        custom->RemoveAt(i);
        changed = true;
    }
    const JSONObject* options = CheckObjectMember(profile.Get(), "Options");
    tov::utf8string guitar;
    // Options without a readable GuitarKey are left alone. A key that is empty or not in the
    // guitar list is replaced by the default guitar.
    if (options != nullptr && options->GetStringMember(JSONKey::Intern("GuitarKey"), guitar) &&
        FindByKey(root.Get(), "Guitars.Entries", guitar) == nullptr) {
        world.SetPlayerOptionString(player, "GuitarKey", "Halden_Junior_Vintage");
        changed = true;
    }
    return changed;
}

bool TQResetUnavailableBassClass(ITQPlayNextWorld& world, int32_t player) {
    if (world.GetPlayerGuitarClass(player) != 2 || world.IsBassContentLoaded()) return false;
    // The player leaves Bass before an event is generated, and the binding is refreshed last,
    // after both changes.
    world.SetPlayerOptionString(player, "GuitarClass", "Standard");
    TQEvents::GenerateMissingEvent(world, player);
    world.RefreshProfileBinding(player);
    return true;
}

bool TQDestroyExpiredData(ITQPlayNextWorld& world, int32_t player) {
    // Each later call stands to the left of the || so that it runs even when an earlier check has
    // already reported a change; the other way round, short-circuiting would skip it. Events go
    // first because the item check then asks for open events by id.
    bool changed = TQRemoveInvalidEvents(world, player);
    changed = TQRemoveInvalidPlayNextEntries(world, player) || changed;
    changed = TQValidateToneAndGuitarDefaults(world, player) || changed;
    changed = TQResetUnavailableBassClass(world, player) || changed;
    return changed;
}
