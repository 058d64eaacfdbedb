/*
 * Turns a requested set list into a consistent event and creates an event when the player has none
 * open. UpdateEventSetList computes the difference, changes the songs, then rebuilds what depends
 * on them in a fixed order; ModifySongs feeds it from a JSON array checked in full beforehand.
 */
#include "game/career/events/TQEventUpdates.h"

#include "data/json/JSONString.h"
#include "game/career/events/TQEventEncores.h"
#include "game/career/events/TQEventGeneration.h"
#include "game/career/events/TQEventPoints.h"
#include "game/career/events/TQEventQualification.h"
#include "game/career/events/TQEventSetList.h"
#include "tov/Log/Log.h"

namespace TQEvents {

bool UpdateEventSetList(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                        const std::vector<tov::utf8string>& setList) {
    std::vector<tov::utf8string> dropped;
    if (!GetEventSongAssetIds(world, dropped, player, eventId)) return false;
    std::vector<tov::utf8string> added = setList;
    SplitSetListChange(dropped, added);
    // Order alone is no change: [A, B] replaced by [B, A] leaves both lists empty and nothing is
    // touched.
    if (dropped.empty() && added.empty()) return false;
    if (!dropped.empty()) RemoveEventSongs(world, dropped, player, eventId);
    if (!added.empty()) AddSetListSongs(world, added, player, eventId);
    // Both encore checks get the whole new list, not just the added songs.
    RevalidateEncore(world, setList, player, eventId);
    RevalidateDoubleEncore(world, setList, player, eventId);
    // Runs after the list is final, since it inspects every song, and before the flags and title,
    // which read the resulting mode.
    UpdateEventMasterMode(world, player, eventId);
    tun::Entity* event = FindOpenEvent(world, player, eventId);
    UpdateMinimumPoints(world, event);
    UpdatePresentationFlags(event);
    UpdateEventTitle(world, event);
    QueueSetListQualification(world, added, player, eventId);
    MarkEventUnqualified(world, eventId, player);
    UpdateMinimumPointsReduced(world, FindOpenEvent(world, player, eventId));
    RefreshMasterPlayNextEvent(world, player, eventId);
    world.MarkProfileChanged(player);
    return true;
}

bool ModifySongs(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                 const JSONArray& songs) {
    std::vector<tov::utf8string> list;
    for (uint32_t i = 0; i < songs.GetCount(); ++i) {
        const JSONValuePtr element = songs.GetAt(i);
        const JSONString* text = element != nullptr ? element->AsString() : nullptr;
        if (text == nullptr || text->GetText() == nullptr) {
            TOV_LOG(tov::kLogErr1,
                    "career: event %u: a set list with an element that is no song text is "
                    "refused",
                    eventId);
            // Returning before any update keeps the event whole when a later element is bad.
            return false;
        }
        list.emplace_back(text->GetText());
    }
    if (list.empty()) return false;
    return UpdateEventSetList(world, player, eventId, list);
}

bool GenerateMissingEvent(ITQPlayNextWorld& world, int32_t player) {
    tov::utf8string venue;
    // The venue is chosen only once no open event was found, as the second test is skipped
    // otherwise.
    if (CountOpenEvents(world, player) != 0 || !ChooseVenueForNewEvent(world, player, venue)) {
        EnsureMasterPlayNextEvent(world, player);
        return false;
    }
    return GenerateEventAtVenue(world, player, venue.c_str());
}

}  // namespace TQEvents
