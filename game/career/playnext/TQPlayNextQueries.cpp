/*
 * Searches the saved play-next array and the events save by reading JSON members, and supplies the
 * steps that order candidates and keep out repeated kinds. The lookups share one path: FirstEntry
 * walks an array, skips elements that are not objects and returns the first one its predicate
 * accepts, or an empty pointer. The song lookups need masterEventRecord set in the context
 * beforehand, while FindMasterEventEntry writes its result back into the context.
 */
#include "game/career/playnext/TQPlayNextQueries.h"

#include <cmath>
#include <cstdlib>

#include "tov/Math/Random.h"

namespace TQPlayNext {

namespace {

tov::utf8string StringOf(const JSONObject* entry, const char* name) {
    tov::utf8string text;
    if (entry != nullptr) entry->GetStringMember(JSONKey::Intern(name), text);
    return text;
}

// The stored number is truncated before the comparison, so 7.9 matches 7 while -7 matches no id. A
// double holds every uint32_t exactly, so large ids compare without rounding.
bool NumberIs(const JSONObject* entry, const char* name, uint32_t wanted) {
    double value = 0.0;
    const JSONValuePtr member = entry != nullptr ? entry->GetMember(JSONKey::Intern(name)) : nullptr;
    const JSONNumber* number = member != nullptr ? member->AsNumber() : nullptr;
    if (number == nullptr) return false;
    value = std::trunc(number->GetValue());
    return value == static_cast<double>(wanted);
}

template <typename Accept>
JSONObjectPtr FirstEntry(const JSONArray* list, Accept&& accept) {
    if (list == nullptr) return JSONObjectPtr();
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        const JSONValuePtr value = list->GetAt(i);
        JSONObject* entry = value != nullptr ? value->AsObject() : nullptr;
        if (entry != nullptr && accept(*entry)) return JSONObjectPtr(entry);
    }
    return JSONObjectPtr();
}

}  // namespace

bool IsNotCleaned(const JSONObject* entry) {
    if (entry == nullptr) return false;
    bool cleaned = false;
    return !entry->GetBoolMember(JSONKey::Intern("Cleaned"), cleaned) || !cleaned;
}

bool HasType(const char* type, const JSONObject* entry) {
    return entry != nullptr && StringOf(entry, "PlayNextType") == tov::utf8string(type);
}

bool HasTypeAndSubType(const char* type, const char* subtype, const JSONObject* entry) {
    return HasType(type, entry) && StringOf(entry, "PlayNextSubType") == tov::utf8string(subtype);
}

JSONObjectPtr FindEventsSaveEvent(const JSONObject* profile, uint32_t eventId) {
    JSONObjectPtr save;
    if (profile == nullptr || !profile->GetObjectMember(JSONKey::Intern("EventsSave"), save))
        return JSONObjectPtr();
    const JSONValuePtr member = save->GetMember(JSONKey::Intern("Events"));
    const JSONArray* events = member != nullptr ? member->AsArray() : nullptr;
    return FirstEntry(events,
                      [&](const JSONObject& event) { return NumberIs(&event, "EventId", eventId); });
}

// Without a master event record the result is empty. The entry's own EventId is not compared,
// unlike in FindUntriedEventSongEntry, so the song's entry is accepted whatever event it carries.
JSONObjectPtr FindUnqualifiedEventSongEntry(const char* songText,
                                            const TQPlayNextContext& context) {
    if (context.masterEventRecord == nullptr || songText == nullptr) return JSONObjectPtr();
    const tov::utf8string song(songText);
    return FirstEntry(context.saveData.Get(), [&](const JSONObject& entry) {
        return IsNotCleaned(&entry) && HasTypeAndSubType("Song", "UnqualifiedEvent", &entry) &&
               StringOf(&entry, "Song_DataFileIdStr") == song;
    });
}

JSONObjectPtr FindUntriedEventSongEntry(const char* songText, const TQPlayNextContext& context) {
    if (context.masterEventRecord == nullptr || songText == nullptr) return JSONObjectPtr();
    const tov::utf8string song(songText);
    return FirstEntry(context.saveData.Get(), [&](const JSONObject& entry) {
        return IsNotCleaned(&entry) && HasTypeAndSubType("Song", "UntriedEvent", &entry) &&
               StringOf(&entry, "Song_DataFileIdStr") == song &&
               NumberIs(&entry, "EventId", context.masterEventId);
    });
}

// guitarClassName must be filled in first, since the entry has to match it. A search that finds
// nothing leaves masterEventEntry empty instead of keeping an older one.
void FindMasterEventEntry(TQPlayNextContext& context) {
    context.masterEventEntry = JSONObjectPtr();
    context.masterEventEntry = FirstEntry(context.saveData.Get(), [&](const JSONObject& entry) {
        bool master = false;
        return IsNotCleaned(&entry) && HasTypeAndSubType("Event", "Normal", &entry) &&
               StringOf(&entry, "GuitarClass") == context.guitarClassName &&
               entry.GetBoolMember(JSONKey::Intern("MasterPlayNextEvent"), master) && master;
    });
}

// Draws one remaining kind at a time until none is left, so duplicates in the input survive. With
// {1, 2, 3} and draws 4, 1, 0 the indexes are 1, 1, 0 and the result is {2, 3, 1}. The unsigned
// cast comes before the modulo, which keeps the index in range.
void ShuffleKinds(std::vector<int32_t>& kinds) {
    std::vector<int32_t> remaining = kinds;
    kinds.clear();
    while (!remaining.empty()) {
        const size_t index = static_cast<size_t>(tov::Rand()) % remaining.size();
        kinds.push_back(remaining[index]);
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

// Only the new candidate's flags decide; those of the chosen ones are not read. Without
// compareSubtype a shared type is enough to count as a repeat, with it the subtype must match too.
bool ContainsCandidateKind(const std::vector<TQPlayNextCandidate>& chosen,
                           const TQPlayNextCandidate& candidate) {
    if (!candidate.unique) return false;
    for (const TQPlayNextCandidate& other : chosen) {
        if (other.typeKey != candidate.typeKey) continue;
        if (!candidate.compareSubtype || other.subtypeKey == candidate.subtypeKey) return true;
    }
    return false;
}

// Lower priority values sort first, and playNextId settles ties so that equal priorities keep a
// repeatable order.
bool CandidateLess(const TQPlayNextCandidate& a, const TQPlayNextCandidate& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.playNextId < b.playNextId;
}

}  // namespace TQPlayNext
