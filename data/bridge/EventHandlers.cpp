// The bridge handlers of the career's event menus: the song counts of a
// player's own event, set lists and qualification points. The counts come
// from the venue catalog (TQVenues); everything else belongs to the career
// and goes through its port.
#include <cmath>
#include <vector>

#include "data/bridge/DatabaseCommandHandler.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQVenues.h"

namespace {

// A finite Number truncated toward zero that fits 32 bits.
bool WholeNumber(const GFxBridgeArguments& arguments, uint32_t index, int32_t* out) {
    double number = 0.0;
    if (!arguments.FiniteNumber(index, &number)) return false;
    number = std::trunc(number);
    if (number < -2147483648.0 || number > 2147483647.0) return false;
    *out = static_cast<int32_t>(number);
    return true;
}

// The song-count bounds of the player's own event; false for a player other
// than 0 and 1 or a missing bound.
bool EventSongRange(DatabaseService* service, const GFxBridgeArguments& arguments,
                    int32_t* minimum, int32_t* maximum) {
    int32_t player = 0;
    if (service == nullptr || !arguments.PlayerIndex(0, &player)) return false;
    return TQVenues::GetEventSongRange(*service, player, *minimum, *maximum);
}

// Player index, event song index and a non-empty event key.
bool EventSongArguments(const GFxBridgeArguments& arguments, int32_t* player, int32_t* song,
                        const char** eventKey) {
    return arguments.Count() >= 3 && arguments.PlayerIndex(0, player) &&
           WholeNumber(arguments, 1, song) && arguments.NonEmptyString(2, eventKey);
}

}  // namespace

void DatabaseCommandHandler::GetEventMinimumSongs(const Params& params) {
    params.result->SetNull();
    int32_t minimum = 0;
    int32_t maximum = 0;
    if (!EventSongRange(m_service.Get(), GFxBridgeArguments(params), &minimum, &maximum)) return;
    *params.result = uikit::Value(static_cast<double>(minimum));
}

void DatabaseCommandHandler::GetEventMaximumSongs(const Params& params) {
    params.result->SetNull();
    int32_t minimum = 0;
    int32_t maximum = 0;
    if (!EventSongRange(m_service.Get(), GFxBridgeArguments(params), &minimum, &maximum)) return;
    *params.result = uikit::Value(static_cast<double>(maximum));
}

void DatabaseCommandHandler::UpdateEventSetList(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    int32_t event = 0;
    if (arguments.Count() < 3 || !arguments.PlayerIndex(0, &player) ||
        !WholeNumber(arguments, 1, &event) || !arguments.At(2).IsArray())
        return;
    const uikit::Value& list = arguments.At(2);
    std::vector<tov::utf8string> songs;
    for (uint32_t i = 0; i < list.GetArraySize(); ++i) {
        uikit::Value element;
        if (list.GetElement(i, &element) && !IsEmptyFlashString(element))
            songs.emplace_back(element.GetString());
    }
    *params.result = uikit::Value(!songs.empty() && TQCareer().UpdateEventSetList(player, event, songs));
}

void DatabaseCommandHandler::ComputeEventSongCQP(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* song = nullptr;
    if (arguments.Count() < 2 || !arguments.PlayerIndex(0, &player) ||
        !arguments.NonEmptyString(1, &song))
        return;
    uint32_t points = 0;
    if (TQCareer().ComputeEventSongQualificationPoints(player, song, points))
        *params.result = uikit::Value(static_cast<double>(points));
}

void DatabaseCommandHandler::IsDescreasingEventSongCQPAllowed(const Params& params) {
    *params.result = uikit::Value(false);
    int32_t player = 0;
    int32_t song = 0;
    const char* event = nullptr;
    if (!EventSongArguments(GFxBridgeArguments(params), &player, &song, &event)) return;
    *params.result = uikit::Value(TQCareer().CanDecreaseEventSongQualification(player, song, event));
}

void DatabaseCommandHandler::DecreaseEventSongCQP(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    int32_t song = 0;
    const char* event = nullptr;
    if (!EventSongArguments(GFxBridgeArguments(params), &player, &song, &event)) return;
    TQCareer().DecreaseEventSongQualification(player, song, event);
}

// With a Number as the third argument the points of that song of the event,
// otherwise the event's own.
void DatabaseCommandHandler::GetEventSongQualificationPoints(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* event = nullptr;
    if (arguments.Count() < 2 || !arguments.PlayerIndex(0, &player) ||
        !arguments.NonEmptyString(1, &event))
        return;
    uint32_t points = 0;
    int32_t song = 0;
    const bool read = WholeNumber(arguments, 2, &song)
                          ? TQCareer().GetEventSongQualificationScore(player, event, song, points)
                          : TQCareer().GetEventQualificationScore(player, event, points);
    if (read) *params.result = uikit::Value(static_cast<double>(points));
}

void DatabaseCommandHandler::IsEventSongQualified(const Params& params) {
    *params.result = uikit::Value(false);
    int32_t player = 0;
    int32_t song = 0;
    const char* event = nullptr;
    if (!EventSongArguments(GFxBridgeArguments(params), &player, &song, &event)) return;
    *params.result = uikit::Value(TQCareer().IsEventSongQualified(player, song, event));
}
