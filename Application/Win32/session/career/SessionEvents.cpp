/*
 * Turns the player's career event records into the profile's JSON and into one-line text, and gets
 * a new event generated when none is open. The copy to JSON is driven by the property tables of
 * TQCareerRecordModels: one template writes the plain values, and callbacks nest a save's events
 * and an event's songs inside it. Generation runs its checks in order, then marks the profile
 * changed, publishes the JSON and describes the event by the id read beforehand. A refusal gives a
 * line of the same kind with its reason. The entry points share the records through
 * TQGetSessionPlayNextWorld.
 */
#include "Application/Win32/session/career/SessionEvents.h"

#include <string>
#include <vector>

#include "Application/Win32/session/career/SessionPlayNext.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "game/career/playnext/TQCareerRecordModels.h"
#include "game/career/events/TQEventEncores.h"
#include "game/career/events/TQEventGeneration.h"
#include "game/career/events/TQEventRecords.h"
#include "game/career/events/TQEventUpdates.h"
#include "game/play/PlayNextItems.h"
#include "runtime/tun/Entities/Entity.h"

namespace {

// A question mark stands both for a missing song and for one whose asset text cannot be read, so
// the description line can be completed in either case.
std::string SongPart(tun::Entity* song) {
    tov::utf8string asset;
    if (song == nullptr || !TQPlayNext::ReadText(*song, eventids::kDataAssetIdStr, asset))
        return "?";
    return asset.c_str();
}

// Follows one entity reference of the event. Property calls return 0 on success, so a nonzero
// result, a null reference and a failed lookup all end as a null pointer, and callers need a
// single check.
tun::Entity* Referenced(ITQPlayNextWorld& world, tun::Entity& event, uint32_t property) {
    tun::EntityID id = 0;
    if (event.GetPropertyValue(property, &id, tun::kEntityRefDataType) != 0 ||
        TQIsNullEntityRef(id))
        return nullptr;
    return TQPlayNext::LookupEntity(world, id);
}

// Compares the names as text, not as pointers, and takes the first match. The pointer returned
// refers into the table itself, so it is good only as long as that table is.
const TQCareerRecordModel* RecordModel(const char* name) {
    for (const TQCareerRecordModel& model : TQCareerRecordModels())
        if (std::string(model.name) == name) return &model;
    return nullptr;
}

// The record's members of the model by name: numbers, flags and texts as
// they are; entity references through `nested` (the named property's
// target or targets), others left out.
template <typename Nested>
JSONObjectPtr SavedRecord(tun::Entity& record, const char* modelName, Nested&& nested) {
    JSONObjectPtr object = new JSONObject();
    const TQCareerRecordModel* model = RecordModel(modelName);
    // An unknown model name gives an empty object instead of null, so callers can store the result
    // without a check of their own.
    if (model == nullptr) return object;
    for (const TQCareerRecordProperty& property : model->properties) {
        const JSONKeyPtr name = JSONKey::Intern(property.name);
        // The type's name in the table picks both the reader and the local buffer. The two must
        // agree, because the value is written through the buffer's address.
        const std::string type = property.type;
        if (type == "UInt32") {
            uint32_t number = 0;
            // A value that cannot be read leaves its member out. Whoever reads the JSON can then
            // tell a missing number from a stored 0; the other types follow the same rule.
            if (TQPlayNext::ReadUInt32(record, property.id, number))
                object->SetNumberMember(name, double(number));
        } else if (type == "UInt16") {
            uint16_t number = 0;
            if (record.GetPropertyValue(property.id, &number, tun::UInt16Type::kDataType) == 0)
                object->SetNumberMember(name, double(number));
        } else if (type == "Boolean") {
            bool flag = false;
            if (TQPlayNext::ReadBool(record, property.id, flag))
                object->SetMember(name, JSONValuePtr(JSONBoolean::Get(flag)));
        } else if (type == "String") {
            tov::utf8string text;
            if (TQPlayNext::ReadText(record, property.id, text))
                object->SetStringMember(name, text.c_str());
        } else {
            // Types other than the four above end here, entity references among them. The member
            // appears only if the callback sets it.
            nested(*object, name, property);
        }
    }
    return object;
}

JSONObjectPtr SavedEventSong(ITQPlayNextWorld& world, tun::Entity* song) {
    // A null result tells the callers to skip the song. The empty callback below ends the nesting:
    // references inside a song are not followed.
    if (song == nullptr) return JSONObjectPtr();
    return SavedRecord(*song, "EventSong",
                       [](JSONObject&, const JSONKeyPtr&, const TQCareerRecordProperty&) {});
}

JSONObjectPtr SavedEvent(ITQPlayNextWorld& world, tun::Entity& event) {
    return SavedRecord(event, "Event", [&](JSONObject& object, const JSONKeyPtr& name,
                                           const TQCareerRecordProperty& property) {
        if (property.id == eventids::kSongs) {
            JSONArrayPtr songs = new JSONArray();
            tun::PropertyKeyList keys;
            event.GetPropertyKeys(eventids::kSongs, keys);
            // Unreadable keys and references without an entity are skipped, so the array can be
            // shorter than the key list and an index in it need not match a key. With keys a, b, c
            // and b unresolved, c's song lands at index 1.
            for (const tov::utf8string& key : keys) {
                tun::EntityID id = 0;
                if (event.GetPropertyValueByKey(eventids::kSongs, key, &id,
                                                tun::kEntityRefDataType) != 0)
                    continue;
                if (const JSONObjectPtr song = SavedEventSong(world, TQPlayNext::LookupEntity(world, id)))
                    songs->Append(JSONValuePtr(song.Get()));
            }
            // The array is set even when it is empty, whereas an encore that does not resolve
            // leaves its member out.
            object.SetMember(name, JSONValuePtr(songs.Get()));
        } else if (property.id == eventids::kENCSong || property.id == eventids::kDENSong) {
            if (const JSONObjectPtr song = SavedEventSong(world, Referenced(world, event, property.id)))
                object.SetMember(name, JSONValuePtr(song.Get()));
        }
    });
}

}  // namespace

void TQSessionPublishEventsSave(int32_t player) {
    ITQPlayNextWorld& world = TQGetSessionPlayNextWorld();
    DatabaseService* database = TQSessionDatabase();
    const JSONObjectPtr profile = database != nullptr ? database->GetProfile(player) : nullptr;
    tun::Entity* save = TQEvents::GetEventsSave(world, player);
    // Both the profile object and the save record must exist before anything is written. On an
    // early return an "EventsSave" member published before stays as it was. The save is only
    // looked up here; creating it is left to TQSessionGenerateMissingEvent.
    if (profile == nullptr || save == nullptr) return;
    const JSONObjectPtr saved = SavedRecord(
        *save, "EventsSave",
        [&](JSONObject& object, const JSONKeyPtr& name, const TQCareerRecordProperty& property) {
            if (property.id == eventids::kEvents) {
                JSONArrayPtr events = new JSONArray();
                tun::PropertyKeyList keys;
                save->GetPropertyKeys(eventids::kEvents, keys);
                for (const tov::utf8string& key : keys) {
                    tun::EntityID id = 0;
                    // The lookup runs only if the key's reference was read. A null event is then
                    // left out of the array, as with the songs.
                    tun::Entity* event =
                        save->GetPropertyValueByKey(eventids::kEvents, key, &id,
                                                    tun::kEntityRefDataType) == 0
                            ? TQPlayNext::LookupEntity(world, id)
                            : nullptr;
                    if (event != nullptr)
                        events->Append(JSONValuePtr(SavedEvent(world, *event).Get()));
                }
                object.SetMember(name, JSONValuePtr(events.Get()));
            } else if (property.id == eventids::kLastSetListSize) {
                // These sizes belong to named keys, so they become an object with the keys as
                // member names, not an array that would lose them.
                JSONObjectPtr sizes = new JSONObject();
                tun::PropertyKeyList keys;
                save->GetPropertyKeys(eventids::kLastSetListSize, keys);
                for (const tov::utf8string& key : keys) {
                    uint32_t size = 0;
                    if (save->GetPropertyValueByKey(eventids::kLastSetListSize, key, &size,
                                                    tun::UInt32Type::kDataType) == 0)
                        sizes->SetNumberMember(JSONKey::Intern(key.c_str()), double(size));
                }
                object.SetMember(name, JSONValuePtr(sizes.Get()));
            }
        });
    profile->SetMember(JSONKey::Intern("EventsSave"), JSONValuePtr(saved.Get()));
}

bool TQSessionCanCreateEvents(int32_t player) {
    return TQEvents::CanCreateEvents(TQGetSessionPlayNextWorld(), player);
}

// Builds the line from the records as they stand. Event 7 titled Gig, with keys a (requirement
// 5000) and b (unreadable), gives: career: event 7 "Gig": a 5000, b ?, no encore, no double
// encore.
tov::utf8string TQDescribeSessionEvent(int32_t player, uint32_t eventId) {
    ITQPlayNextWorld& world = TQGetSessionPlayNextWorld();
    tun::Entity* event = TQEvents::FindOpenEvent(world, player, eventId);
    if (event == nullptr) return tov::utf8string();
    tov::utf8string title;
    TQPlayNext::ReadText(*event, playnextids::kEventTitle, title);
    std::string line = "career: event " + std::to_string(eventId) + " \"" + title.c_str() + "\":";
    tun::PropertyKeyList keys;
    event->GetPropertyKeys(eventids::kSongs, keys);
    std::string songs;
    for (const tov::utf8string& key : keys) {
        tun::EntityID id = 0;
        tun::Entity* song = event->GetPropertyValueByKey(eventids::kSongs, key, &id,
                                                         tun::kEntityRefDataType) == 0
                                ? TQPlayNext::LookupEntity(world, id)
                                : nullptr;
        uint32_t cqp = 0;
        // Remembers whether the number was really read, so that a requirement of 0 prints as 0 and
        // a failed read as a question mark.
        const bool read = song != nullptr && TQPlayNext::ReadUInt32(*song, playnextids::kCQPRequired, cqp);
        // The line so far ends in a colon, so the first song is led by a space and the later ones
        // by a comma.
        songs += std::string(songs.empty() ? " " : ", ") + key.c_str() + " " +
                 (read ? std::to_string(cqp) : std::string("?"));
    }
    line += songs.empty() ? std::string(" no songs") : songs;
    if (tun::Entity* encore = Referenced(world, *event, eventids::kENCSong)) {
        tov::utf8string label;
        TQPlayNext::ReadText(*event, eventids::kENCSongSource, label);
        line += ", encore " + SongPart(encore) + " (" + label.c_str() + ")";
    } else {
        line += ", no encore";
    }
    if (tun::Entity* doubleEncore = Referenced(world, *event, eventids::kDENSong))
        line += ", double encore " + SongPart(doubleEncore);
    else
        line += ", no double encore";
    return tov::utf8string(line.c_str());
}

tov::utf8string TQSessionGenerateMissingEvent(int32_t player) {
    ITQPlayNextWorld& world = TQGetSessionPlayNextWorld();
    const auto because = [player](const std::string& why) {
        return tov::utf8string(
            ("career: no event generated for player " + std::to_string(player) + ": " + why)
                .c_str());
    };
    // The checks run from the broadest cause to the narrowest, and the first that fails names the
    // reason.
    if (world.GetProfileEntity(player) == nullptr) return because("no profile is signed in");
    if (!TQEvents::CanCreateEvents(world, player))
        return because("the content has no event records");
    // On this path the generator is still called, but its result is not used: nothing is published
    // and the line reports the open event.
    if (TQEvents::CountOpenEvents(world, player) != 0) {
        TQEvents::GenerateMissingEvent(world, player);
        return because("an event of the guitar class is open");
    }
    // The next id has to be read before generating, because the new event is looked up by it
    // afterwards: if the record says 4 here, event 4 is described. Without a readable id, 0 is
    // looked up.
    tun::Entity* save = TQEvents::GetOrCreateEventsSave(world, player);
    uint32_t next = 0;
    const bool hadNext =
        save != nullptr && TQPlayNext::ReadUInt32(*save, eventids::kNextEventId, next);
    if (TQEvents::GenerateMissingEvent(world, player)) {
        // The refresh is asked for first, so the events are written on the profile object that the
        // database hands out after it.
        world.MarkProfileChanged(player);
        TQSessionPublishEventsSave(player);
        const tov::utf8string line = TQDescribeSessionEvent(player, hadNext ? next : 0);
        return line.empty() ? because("the new event cannot be found") : line;
    }
    // Why: no venue open to events, none taking the player's points, or no
    // set-list size for them (the choices themselves draw at random, so
    // they are not asked again).
    std::vector<JSONObjectPtr> venues;
    if (!world.GetEventVenues(player, venues) || venues.empty())
        return because("no venue is open to events");
    uint64_t points = 0;
    // Points that cannot be read count as 0, so the search for a reason goes on and the line names
    // 0 points.
    if (!world.GetFretvaultPoints(player, world.GetPlayerGuitarClass(player), points)) points = 0;
    bool accepted = false;
    for (const JSONObjectPtr& venue : venues)
        accepted = accepted || (venue != nullptr && TQEvents::VenueAcceptsPoints(*venue, points));
    if (!accepted)
        return because("no venue open to events takes " + std::to_string(points) + " points");
    // Reached by elimination: some open venue takes the points, yet no event was made, so the
    // set-list size is named as the cause.
    return because("no set-list size fits " + std::to_string(points) + " points");
}
