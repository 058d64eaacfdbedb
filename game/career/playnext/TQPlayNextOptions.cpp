/*
 * Chooses at most three suggestions for what to play next and stores them in the profile of player
 * 0 under "CurrentPlayNextOptions". BuildCurrentOptions drives the work: LoadSaveContext fills a
 * context, a table of sources turns saved items into candidates, ChooseOptions sorts and trims
 * them, and DecorateOptions adds a command, a tile and an info panel. The context has to be loaded
 * first, because the sources and builders take the master event, the guitar class and the catalog
 * root from it. Candidates point at the saved items, while the decorations go onto clones.
 */
#include "game/career/playnext/TQPlayNextOptions.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONPathHelpers.h"
#include "data/modules/TQSongLookups.h"
#include "game/career/events/TQEventPanels.h"
#include "tov/Math/Random.h"

namespace TQPlayNext {

namespace {

// Interned keys let OptionKindIs compare a candidate's type with == instead of comparing text.
JSONKeyPtr OptionKey(const char* name) { return JSONKey::Intern(name); }

// Ignores whether the read worked, so callers can't tell a missing member from an empty one.
// Accepting a null object lets the builders pass on the result of a failed lookup without a check
// of their own.
tov::utf8string OptionTextOf(const JSONObject* object, const char* name) {
    tov::utf8string text;
    if (object != nullptr) object->GetStringMember(OptionKey(name), text);
    return text;
}

bool OptionIsText(const JSONObject* object, const char* name, const char* wanted) {
    return OptionTextOf(object, name) == tov::utf8string(wanted);
}

// True only for a stored true: a null object, a missing member and a stored false all give false.
bool OptionBoolOf(const JSONObject* object, const char* name) {
    bool value = false;
    return object != nullptr && object->GetBoolMember(OptionKey(name), value) && value;
}

// A finite number member; false when missing or of another type.
bool OptionNumberOf(const JSONObject* object, const char* name, double& out) {
    const JSONValuePtr value = object != nullptr ? object->GetMember(OptionKey(name)) : nullptr;
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    // out is written only on success, so whatever the caller put there beforehand remains as the
    // default. AddCandidate relies on this to keep the candidate's initial priority.
    if (number == nullptr || !std::isfinite(number->GetValue())) return false;
    out = number->GetValue();
    return true;
}

// An event id is a whole number from 1 to 2^32 - 1; anything else is none (0).
uint32_t EventIdOf(const JSONObject* item) {
    double value = 0.0;
    if (!OptionNumberOf(item, "EventId", value)) return 0;
    // Truncates before the range test, so 0.9 becomes 0 and means no event, while 17.8 becomes 17.
    // The test has to come before the cast, because converting a double that doesn't fit in
    // uint32_t is undefined.
    value = std::trunc(value);
    return value >= 1.0 && value <= 4294967295.0 ? static_cast<uint32_t>(value) : 0u;
}

// Id 0 stands for no event on both sides. Without the first test, items lacking an id would match
// a context that has no master event.
bool EventIdIs(const JSONObject* item, uint32_t eventId) {
    return eventId != 0 && EventIdOf(item) == eventId;
}

// "ChordId" as a 32-bit number; -1 (no chord) when missing, of another type
// or out of range.
int32_t ChordIdOf(const JSONObject* item) {
    double value = 0.0;
    if (!OptionNumberOf(item, "ChordId", value)) return -1;
    value = std::trunc(value);
    return value >= -2147483648.0 && value <= 2147483647.0 ? static_cast<int32_t>(value) : -1;
}

// Falls back to 0 for a missing, negative or too large value, so the caller can't tell those apart
// from a stored index 0.
uint32_t SectionIndexOf(const JSONObject* item) {
    double value = 0.0;
    if (!OptionNumberOf(item, "SectionIndex", value)) return 0;
    value = std::trunc(value);
    return value >= 0.0 && value <= 4294967295.0 ? static_cast<uint32_t>(value) : 0u;
}

// Treats a null list as empty and skips entries that aren't objects. The visitor can't end the
// walk: a return inside it only skips to the next entry, which is why visitors test their own
// limits on each call.
template <typename Visit>
void OptionForEachObject(const JSONArray* list, Visit&& visit) {
    if (list == nullptr) return;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        JSONObject* entry = TQObjectOf(list->GetAt(i).Get());
        if (entry != nullptr) visit(JSONObjectPtr(entry));
    }
}

// Returns the first accepted entry in array order, so a later duplicate of the same key is never
// reached. A null list gives null, as does a search without a match.
template <typename Accept>
JSONObjectPtr OptionFirstObject(const JSONArray* list, Accept&& accept) {
    if (list == nullptr) return nullptr;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        JSONObject* entry = TQObjectOf(list->GetAt(i).Get());
        if (entry != nullptr && accept(*entry)) return JSONObjectPtr(entry);
    }
    return nullptr;
}

// Gives null when no database root is loaded, which OptionFirstObject then reports as nothing
// found.
const JSONArray* OptionCatalog(const TQPlayNextContext& context, const char* path) {
    return context.root != nullptr ? JSONGetArrayAtPath(path, context.root.Get()) : nullptr;
}

// True when the entry's member named by list is an array with a string exactly equal to text, case
// included. A member that isn't an array gives false, and elements that aren't strings are
// skipped.
bool ListHoldsText(const JSONObject& entry, const char* list, const char* text) {
    const JSONValuePtr value = entry.GetMember(OptionKey(list));
    const JSONArray* names = value != nullptr ? value->AsArray() : nullptr;
    if (names == nullptr || text == nullptr) return false;
    for (uint32_t i = 0; i < names->GetCount(); ++i) {
        const JSONValuePtr name = names->GetAt(i);
        const JSONString* string = name != nullptr ? name->AsString() : nullptr;
        if (string != nullptr && std::string(string->GetText()) == text) return true;
    }
    return false;
}

// Matches on the key alone, without regard to the guitar class. IsTechniqueCompatible tests the
// class on the entry found, and the tile and panel builders use the entry as it is.
JSONObjectPtr TechniqueByChallengeKey(const TQPlayNextContext& context, const char* key) {
    return OptionFirstObject(OptionCatalog(context, "Techniques.Entries"), [&](const JSONObject& technique) {
        return OptionIsText(&technique, "UnlockKeyGameChallenge", key);
    });
}

JSONObjectPtr TechniqueByPlayNextName(const TQPlayNextContext& context, const char* name) {
    return OptionFirstObject(OptionCatalog(context, "Techniques.Entries"), [&](const JSONObject& technique) {
        // The guitar class is part of the match here, so an entry for another guitar is passed
        // over and the search goes on to a later entry with the same name.
        return ListHoldsText(technique, "PlayNextNames", name) &&
               TQEntryHasGuitarClass(&technique, context.guitarClass);
    });
}

// The member to compare depends on the item: "Unlock" items are looked up by the game's
// "PlayNextUnlockKey", "Strumfair" items by its "UnlockKey".
JSONObjectPtr StrumfairGameBy(const TQPlayNextContext& context, const char* member,
                              const char* key) {
    return OptionFirstObject(OptionCatalog(context, "Strumfair.Games.Entries"),
                       [&](const JSONObject& game) { return OptionIsText(&game, member, key); });
}

// The result is compared with the strings in a game's "CompatibleGuitars", so these words must
// match the catalog's spelling.
const char* GuitarClassName(int32_t guitarClass) {
    return guitarClass == 1 ? "Standard" : guitarClass == 2 ? "Bass" : "Unknown";
}

// Null when the text is empty or doesn't parse as a GUID. The tile and panel builders go on with
// null attributes and show blank song texts.
JSONObjectPtr OptionAttributesOfText(ITQPlayNextWorld& world, const tov::utf8string& songText) {
    tov::ID128 song;
    if (songText.empty() || !song.FromGUIDString(songText.c_str())) return nullptr;
    return world.GetSongAttributes(song);
}

// The song's save record of the profile ("SongsSave.SongTable").
JSONObjectPtr SongSaveRecord(const TQPlayNextContext& context, const tov::utf8string& songText) {
    const JSONArray* table =
        context.profile != nullptr ? JSONGetArrayAtPath("SongsSave.SongTable", context.profile.Get())
                                   : nullptr;
    // Ids are compared as text, so a record is found only if its stored id is written just as in
    // songText. AddPracticeCandidates passes the output of ID128::ToString.
    return OptionFirstObject(table, [&](const JSONObject& record) {
        return OptionTextOf(&record, "Song_DataFileIdStr") == songText;
    });
}

// ---- The six sources.

void AddQualifiedEventCandidates(const TQPlayNextContext& context,
                                 std::vector<TQPlayNextCandidate>& candidates) {
    OptionForEachObject(context.saveData.Get(), [&](const JSONObjectPtr& item) {
        if (IsNotCleaned(item.Get()) && HasType("Event", item.Get()) &&
            EventIdIs(item.Get(), context.masterEventId) && OptionBoolOf(item.Get(), "Qualified"))
            AddCandidate(item, candidates).unique = false;
    });
}

// The first keeps its priority, the next two are worth a new song, and no
// more are offered.
void AddEventSongCandidates(const TQPlayNextContext& context, const char* subtype,
                            std::vector<TQPlayNextCandidate>& candidates) {
    // Counts accepted items only, so items that are filtered out don't use up one of the three
    // places.
    int32_t counted = 0;
    OptionForEachObject(context.saveData.Get(), [&](const JSONObjectPtr& item) {
        // The walk can't be stopped, so after the third accepted item this test turns the
        // remaining visits into no-ops.
        if (counted >= 3 || !IsNotCleaned(item.Get()) ||
            !HasTypeAndSubType("Song", subtype, item.Get()) ||
            !EventIdIs(item.Get(), context.masterEventId))
            return;
        // An unqualified song that FindUntriedEventSongEntry still finds is skipped here, before
        // counted goes up, so it doesn't take a place from another song.
        if (std::string(subtype) == "UnqualifiedEvent" &&
            FindUntriedEventSongEntry(OptionTextOf(item.Get(), "Song_DataFileIdStr").c_str(), context) !=
                nullptr)
            return;
        TQPlayNextCandidate& candidate = AddCandidate(item, candidates);
        candidate.unique = false;
        // counted still holds the number added before this item. With three matching items, the
        // first keeps its saved priority and the second and third both get 75. The order in the
        // save data decides which is first, not the priorities.
        if (counted > 0) candidate.priority = 75.0f;
        ++counted;
    });
}

// Each of these two wrappers makes its own call with its own counter, so together they can add up
// to six song candidates. They also give the shared function the signature the source table needs.
void AddUntriedEventSongCandidates(const TQPlayNextContext& context,
                                   std::vector<TQPlayNextCandidate>& candidates) {
    AddEventSongCandidates(context, "UntriedEvent", candidates);
}

void AddUnqualifiedEventSongCandidates(const TQPlayNextContext& context,
                                       std::vector<TQPlayNextCandidate>& candidates) {
    AddEventSongCandidates(context, "UnqualifiedEvent", candidates);
}

// The kind numbers have meaning only together with the list in AddPracticeCandidates; a new kind
// needs an entry in both. Kinds 4 and 5 also have to suit the player's guitar, while the others
// are matched by type alone.
bool MatchesPracticeKind(const TQPlayNextContext& context, int32_t kind, const JSONObject& item) {
    switch (kind) {
        case 1: return HasType("Leveller", &item);
        case 2: return HasType("FreeSpeed", &item);
        case 3: return HasType("Accelerator", &item);
        case 4:
            return HasTypeAndSubType("Technique", "Articulation", &item) &&
                   IsTechniqueCompatible(context, "Technique", item);
        case 5:
            return HasTypeAndSubType("Strumfair", "Normal", &item) &&
                   IsStrumfairCompatible(context, "Strumfair", item);
        case 6: return HasTypeAndSubType("Technique", "Chord", &item);
        default: return false;
    }
}

// Reads the "PlayNextSaveData" of each song's own save record, not the profile's list that the
// other sources use. Each kind is used up by the first item that matches it, so there is at most
// one candidate for each of the six kinds across all songs of the event.
void AddPracticeCandidates(const TQPlayNextContext& context,
                           std::vector<TQPlayNextCandidate>& candidates) {
    if (context.masterEventSongs.empty()) return;
    std::vector<int32_t> kinds = {4, 5, 6, 1, 2, 3};
    // The place of a kind in this list sets its priority further down, so the shuffle varies which
    // kinds of practice rank first.
    ShuffleKinds(kinds);
    for (const tov::ID128& song : context.masterEventSongs) {
        if (kinds.empty()) return;
        const tov::utf8string text = song.ToString();
        // Songs for which no unqualified entry is found get no practice suggestions.
        if (FindUnqualifiedEventSongEntry(text.c_str(), context) == nullptr) continue;
        const JSONObjectPtr record = SongSaveRecord(context, text);
        const JSONValuePtr list =
            record != nullptr ? record->GetMember(OptionKey("PlayNextSaveData")) : nullptr;
        OptionForEachObject(list != nullptr ? list->AsArray() : nullptr, [&](const JSONObjectPtr& item) {
            if (kinds.empty() || !IsNotCleaned(item.Get()) ||
                OptionBoolOf(item.Get(), "SuccessfulPerformance"))
                return;
            for (size_t position = 0; position < kinds.size(); ++position) {
                if (!MatchesPracticeKind(context, kinds[position], *item)) continue;
                // An earlier place among the remaining kinds gives a higher base: 160 for position
                // 0, 158 for position 2, plus a random part. Kinds behind an erased one move up,
                // so the kind at position 2 scores as position 1 once an earlier kind has been
                // taken.
                AddCandidate(item, candidates).priority =
                    160.0f - static_cast<float>(position) + tov::RandomUnit();
                // The erase shifts the later positions, so the visit must end here instead of
                // continuing the loop. It also keeps one item from filling two kinds.
                kinds.erase(kinds.begin() + static_cast<std::ptrdiff_t>(position));
                return;
            }
        });
    }
}

// Both unlock sources share this walk and differ in the subtype and the compatibility test. The
// test gets "Unlock" as its kind, which makes it look up the catalog entry by the item's
// "UnlockKey".
void AddUnlockCandidates(const TQPlayNextContext& context, const char* subtype,
                         bool (*compatible)(const TQPlayNextContext&, const char*,
                                            const JSONObject&),
                         std::vector<TQPlayNextCandidate>& candidates) {
    OptionForEachObject(context.saveData.Get(), [&](const JSONObjectPtr& item) {
        if (IsNotCleaned(item.Get()) && HasTypeAndSubType("Unlock", subtype, item.Get()) &&
            compatible(context, "Unlock", *item))
            AddCandidate(item, candidates).compareSubtype = false;
    });
}

void AddStrumfairUnlockCandidates(const TQPlayNextContext& context,
                                  std::vector<TQPlayNextCandidate>& candidates) {
    AddUnlockCandidates(context, "GameStrumfair", &IsStrumfairCompatible, candidates);
}

void AddChallengeUnlockCandidates(const TQPlayNextContext& context,
                                  std::vector<TQPlayNextCandidate>& candidates) {
    // The subtype is spelled "GameChalenge" here, in BuildUITile and in BuildUIInfo. Changing it
    // in one place alone would leave these candidates without their tile or panel.
    AddUnlockCandidates(context, "GameChalenge", &IsTechniqueCompatible, candidates);
}

using Source = void (*)(const TQPlayNextContext&, std::vector<TQPlayNextCandidate>&);
// GatherCandidates walks this table up to the null entry, so a new source must be put before it.
constexpr Source kSources[] = {
    &AddQualifiedEventCandidates,   &AddUntriedEventSongCandidates,
    &AddUnqualifiedEventSongCandidates, &AddPracticeCandidates,
    &AddStrumfairUnlockCandidates,  &AddChallengeUnlockCandidates,
    nullptr,
};

// Swaps the arguments, so std::sort puts the greatest candidate by CandidateLess at the front.
bool OptionBefore(const TQPlayNextCandidate& a, const TQPlayNextCandidate& b) {
    return CandidateLess(b, a);
}

// Without a subtype, the type alone decides. "Strumfair" and "Song", for example, are tested this
// way in BuildUITile and match whatever their subtype.
bool OptionKindIs(const TQPlayNextCandidate& candidate, const char* type, const char* subtype = nullptr) {
    if (candidate.typeKey != OptionKey(type)) return false;
    return subtype == nullptr || candidate.subtypeKey == OptionKey(subtype);
}

void OptionSetBool(JSONObject& object, const char* name, bool value) {
    object.SetMember(OptionKey(name), JSONValuePtr(JSONBoolean::Get(value)));
}

tov::utf8string OptionLocalized(const tov::utf8string& text) { return TQLocalizeText(text.c_str()); }

}  // namespace

// Adds a candidate that points at the saved item itself; BuildCurrentOptions makes the clone
// later, and only for chosen ones. The returned reference is to the last element, so a caller may
// adjust the flags or priority through it, but only until the next candidate is added.
TQPlayNextCandidate& AddCandidate(const JSONObjectPtr& item,
                                  std::vector<TQPlayNextCandidate>& candidates) {
    TQPlayNextCandidate candidate;
    double number = 0.0;
    if (OptionNumberOf(item.Get(), "Priority", number)) candidate.priority = static_cast<float>(number);
    if (OptionNumberOf(item.Get(), "PlayNextId", number)) {
        number = std::trunc(number);
        // Clamps instead of rejecting: 3000000000 becomes INT32_MAX. Both limits are tested before
        // the cast, which is undefined for a value outside the range of int32_t.
        candidate.playNextId = number >= 2147483647.0    ? INT32_MAX
                               : number <= -2147483648.0 ? INT32_MIN
                                                         : static_cast<int32_t>(number);
    }
    candidate.typeKey = OptionKey(OptionTextOf(item.Get(), "PlayNextType").c_str());
    candidate.subtypeKey = OptionKey(OptionTextOf(item.Get(), "PlayNextSubType").c_str());
    candidate.unique = true;
    candidate.compareSubtype = true;
    candidate.item = item;
    candidates.push_back(candidate);
    return candidates.back();
}

// The kind tells which member of the item names the technique. For "Unlock" the entry is found by
// "UnlockKey" and its guitar class is tested afterwards; for "Technique" the search by
// "ArticulationName" tests the class itself. Any other kind is incompatible.
bool IsTechniqueCompatible(const TQPlayNextContext& context, const char* kind,
                           const JSONObject& item) {
    // Building a std::string from a null pointer is undefined, so a null kind is turned into empty
    // text first.
    const std::string which = kind != nullptr ? kind : "";
    if (which == "Unlock") {
        const JSONObjectPtr technique =
            TechniqueByChallengeKey(context, OptionTextOf(&item, "UnlockKey").c_str());
        return technique != nullptr && TQEntryHasGuitarClass(technique.Get(), context.guitarClass);
    }
    if (which == "Technique")
        return TechniqueByPlayNextName(context, OptionTextOf(&item, "ArticulationName").c_str()) !=
               nullptr;
    return false;
}

// Finds the game by the key that belongs to the kind, then requires the player's guitar class name
// in its "CompatibleGuitars". An unknown kind or key leaves game null and gives false.
bool IsStrumfairCompatible(const TQPlayNextContext& context, const char* kind,
                           const JSONObject& item) {
    const std::string which = kind != nullptr ? kind : "";
    JSONObjectPtr game;
    if (which == "Unlock")
        game = StrumfairGameBy(context, "PlayNextUnlockKey", OptionTextOf(&item, "UnlockKey").c_str());
    else if (which == "Strumfair")
        game = StrumfairGameBy(context, "UnlockKey", OptionTextOf(&item, "StrumfairUnlockKey").c_str());
    return game != nullptr &&
           ListHoldsText(*game, "CompatibleGuitars", context.guitarClassName.c_str());
}

// Fills the context in order: profile, catalog root and guitar first, then the saved items, then
// the master event with its record and songs. Later steps use what the earlier ones have set.
void LoadSaveContext(ITQPlayNextWorld& world, TQPlayNextContext& context) {
    context.profile = world.GetProfileObject(context.player);
    context.root = world.GetDatabaseRoot();
    context.guitarClass = world.GetPlayerGuitarClass(context.player);
    context.guitarClassName = GuitarClassName(context.guitarClass);
    const JSONValuePtr list = context.profile != nullptr
                                  ? context.profile->GetMember(OptionKey("PlayNextSaveData"))
                                  : nullptr;
    // A missing or wrongly typed list becomes a null handle, which the sources treat as an empty
    // list.
    context.saveData = list != nullptr && list->AsArray() != nullptr
                           ? JSONArrayPtr(list->AsArray())
                           : JSONArrayPtr();
    // Gets the context only after the profile, root and save data are in place, and the next line
    // reads masterEventEntry, so this call has to stay between them.
    FindMasterEventEntry(context);
    context.masterEventId = EventIdOf(context.masterEventEntry.Get());
    context.masterEventRecord =
        context.masterEventId != 0 ? FindEventsSaveEvent(context.profile.Get(), context.masterEventId)
                                   : JSONObjectPtr();
    // Cleared before the early return, so a context that is loaded again doesn't keep the songs of
    // its previous event.
    context.masterEventSongs.clear();
    if (context.masterEventRecord == nullptr) {
        // An id without a save record is dropped, so EventIdIs matches nothing for this context.
        context.masterEventId = 0;
        return;
    }
    const JSONValuePtr songs = context.masterEventRecord->GetMember(OptionKey("Songs"));
    OptionForEachObject(songs != nullptr ? songs->AsArray() : nullptr, [&](const JSONObjectPtr& song) {
        tov::ID128 id;
        // Songs whose id doesn't parse or is zero are left out. The others keep their stored
        // order, which AddPracticeCandidates follows.
        if (id.FromGUIDString(OptionTextOf(song.Get(), "DataAssetIdStr").c_str()) && !id.IsZero())
            context.masterEventSongs.push_back(id);
    });
}

void GatherCandidates(const TQPlayNextContext& context,
                      std::vector<TQPlayNextCandidate>& candidates) {
    // Without a master event record there are no candidates at all, not even unlocks, and
    // BuildCurrentOptions then stores an empty list.
    if (context.masterEventRecord == nullptr) return;
    for (const Source* source = kSources; *source != nullptr; ++source)
        (*source)(context, candidates);
}

// Picks in two passes so that different kinds come before several of one kind. With sorted
// candidates A1, A2, A3, B1, where the A's count as one kind, the first pass takes A1 and B1 and
// sets A2 and A3 aside. The second pass adds A2, and the final sort gives A1, A2, B1.
std::vector<TQPlayNextCandidate> ChooseOptions(std::vector<TQPlayNextCandidate> candidates) {
    std::sort(candidates.begin(), candidates.end(), &OptionBefore);
    std::vector<TQPlayNextCandidate> chosen;
    std::vector<TQPlayNextCandidate> passedOver;
    for (TQPlayNextCandidate& candidate : candidates) {
        if (chosen.size() >= 3) break;
        if (ContainsCandidateKind(chosen, candidate))
            passedOver.push_back(candidate);
        else
            chosen.push_back(candidate);
    }
    bool filled = false;
    // Only reached with work to do when fewer than three kinds were found. The candidates set
    // aside are still in sorted order, so the best of them fill the free places.
    for (size_t i = 0; i < passedOver.size() && chosen.size() < 3; ++i) {
        chosen.push_back(passedOver[i]);
        filled = true;
    }
    // Filled-in candidates were appended behind lower ones, so the order has to be restored.
    // Without them, chosen is already sorted, because it was taken from a sorted list from front
    // to back.
    if (filled) std::sort(chosen.begin(), chosen.end(), &OptionBefore);
    return chosen;
}

// Reads from the saved item and writes to the clone, which is dereferenced without a test and must
// therefore be set beforehand.
void BuildCommandOnSelected(TQPlayNextCandidate& candidate) {
    const JSONObject* item = candidate.item.Get();
    JSONObject& copy = *candidate.copy;
    const tov::utf8string type = OptionTextOf(item, "PlayNextType");
    // The type is compared without regard to case. "Event" and "Unlock" have commands of their
    // own; everything else, such as "Song" or "Leveller", becomes "StartPlayNext".
    const char* verb = strcasecmp(type.c_str(), "Event") == 0    ? "StartEvent"
                       : strcasecmp(type.c_str(), "Unlock") == 0 ? "StartUnlock"
                                                                 : "StartPlayNext";
    JSONObjectPtr command = new JSONObject();
    command->SetStringMember(OptionKey("Command"), verb);
    command->SetStringMember(OptionKey("CompareStr"), OptionTextOf(item, "CompareStr").c_str());
    command->SetStringMember(OptionKey("PlayNextType"), type.c_str());
    command->SetStringMember(OptionKey("PlayNextSubType"), OptionTextOf(item, "PlayNextSubType").c_str());
    // The optional members are written only when they carry something: an event id other than 0, a
    // flag that is true, a venue key that exists, a chord id other than -1. A reader has to take
    // an absent member as not set.
    if (const uint32_t eventId = EventIdOf(item)) command->SetNumberMember(OptionKey("EventId"), eventId);
    if (OptionBoolOf(item, "Rehearse")) OptionSetBool(*command, "Rehearse", true);
    if (OptionBoolOf(item, "Unplugged")) OptionSetBool(*command, "Unplugged", true);
    tov::utf8string venueKey;
    if (item != nullptr && item->GetStringMember(OptionKey("VenueKey"), venueKey))
        command->SetStringMember(OptionKey("VenueKey"), venueKey.c_str());
    const int32_t chordId = ChordIdOf(item);
    if (chordId != -1) command->SetNumberMember(OptionKey("ChordId"), chordId);
    copy.SetMember(OptionKey("CommandOnSelected"), JSONValuePtr(command.Get()));
    // Resets the flag on the clone only. The saved item keeps its own value, which
    // AddPracticeCandidates tests to leave out finished items.
    OptionSetBool(copy, "SuccessfulPerformance", false);
}

// Collects the texts and art in locals by branch and writes the tile once at the end. The type
// numbers are 1 and 2 for a song (2 when unplugged), 3 and 4 for an event (4 when unplugged), 5
// Leveller, 6 Accelerator, 7 FreeSpeed, 8 chord, 9 technique and 10 Strumfair.
void BuildUITile(ITQPlayNextWorld& world, const TQPlayNextContext& context,
                 TQPlayNextCandidate& candidate) {
    const JSONObject* option = candidate.copy.Get();
    int32_t type = 0;
    tov::utf8string title, header, subheader, footer, background, icon, songKey;
    bool songTile = false;
    const auto orUnknown = [](const tov::utf8string& text) {
        return text.empty() ? tov::utf8string("Unknown") : text;
    };
    // Shared by the three kinds that differ only in type number and subheader.
    const auto riff = [&](int32_t code, const char* name) {
        type = code;
        title = OptionLocalized("$[25087]Play");
        header = OptionLocalized("$[6075]Vevo Duvaruri");
        subheader = OptionLocalized(name);
        background = "AlbumArt\\tiles\\tile-vevoduvaruri.png";
    };
    // Shared by techniques and games. When the catalog entry isn't found, the name arrives empty
    // and the header shows "Unknown".
    const auto play = [&](int32_t code, const tov::utf8string& name, const char* art) {
        type = code;
        title = OptionLocalized("$[25087]Play");
        header = OptionLocalized(orUnknown(name));
        background = art;
    };
    if (OptionKindIs(candidate, "Leveller")) {
        riff(5, "$[6068]Leveller");
    } else if (OptionKindIs(candidate, "FreeSpeed")) {
        riff(7, "$[6067]Free Speed");
    } else if (OptionKindIs(candidate, "Accelerator")) {
        riff(6, "$[6069]Accelerator");
    } else if (OptionKindIs(candidate, "Technique", "Chord")) {
        type = 8;
        title = OptionLocalized("$[25088]Practice");
        header = OptionLocalized("$[7874]Chord");
        subheader = orUnknown(OptionTextOf(option, "ChordName"));
        background = "AlbumArt\\tiles\\tile-chordbook.png";
    } else if (OptionKindIs(candidate, "Technique", "Articulation")) {
        const JSONObjectPtr technique =
            TechniqueByPlayNextName(context, OptionTextOf(option, "ArticulationName").c_str());
        play(9, OptionTextOf(technique.Get(), "UIName"), "AlbumArt\\tiles\\tile-techniques.png");
    } else if (OptionKindIs(candidate, "Unlock", "GameStrumfair")) {
        const JSONObjectPtr game =
            StrumfairGameBy(context, "PlayNextUnlockKey", OptionTextOf(option, "UnlockKey").c_str());
        play(10, OptionTextOf(game.Get(), "Title"), "AlbumArt\\tiles\\tile-games.png");
    } else if (OptionKindIs(candidate, "Strumfair")) {
        const JSONObjectPtr game =
            StrumfairGameBy(context, "UnlockKey", OptionTextOf(option, "StrumfairUnlockKey").c_str());
        play(10, OptionTextOf(game.Get(), "Title"), "AlbumArt\\tiles\\tile-games.png");
    } else if (OptionKindIs(candidate, "Unlock", "GameChalenge")) {
        const JSONObjectPtr technique =
            TechniqueByChallengeKey(context, OptionTextOf(option, "UnlockKey").c_str());
        play(9, OptionTextOf(technique.Get(), "UIName"), "AlbumArt\\tiles\\tile-techniques.png");
    } else if (OptionKindIs(candidate, "Event")) {
        const bool unplugged = OptionBoolOf(option, "Unplugged");
        type = unplugged ? 4 : 3;
        title = OptionLocalized("$[4251]Perform");
        header = OptionLocalized("$[3238]Event");
        tun::Entity* event = TQEvents::FindEvent(world, context.player, EventIdOf(option));
        tov::utf8string venueKey;
        const JSONObjectPtr venue =
            event != nullptr && ReadText(*event, eventids::kVenueKey, venueKey)
                ? world.FindVenue(venueKey.c_str())
                : JSONObjectPtr();
        // The venue's own art is used only if the event exists, has a venue key and the venue has
        // an art path. If one of these steps fails, a general event picture takes its place.
        if (venue == nullptr || !venue->GetStringMember(OptionKey("AlbumArtPath"), background))
            background = unplugged ? "AlbumArt\\tiles\\tile-event-master.png"
                                   : "AlbumArt\\tiles\\tile-event.png";
        if (unplugged) icon = "tl-unlock-mastered.png";
    } else if (OptionKindIs(candidate, "Song")) {
        const bool unplugged = OptionBoolOf(option, "Unplugged");
        const JSONObjectPtr attributes =
            OptionAttributesOfText(world, OptionTextOf(option, "Song_DataFileIdStr"));
        type = unplugged ? 2 : 1;
        title = OptionLocalized("$[3172]Rehearse");
        header = OptionLocalized(OptionTextOf(attributes.Get(), "SongName"));
        subheader = OptionLocalized(OptionTextOf(attributes.Get(), "ArtistName"));
        background = OptionTextOf(attributes.Get(), "AlbumArtPath");
        double partition = 0.0;
        OptionNumberOf(attributes.Get(), "SongPartition", partition);
        // A partition below 2 is passed as 0, so stored values 0 and 1 both give 0, while 2 stays
        // 2 and 2.7 becomes 2. The upper limit keeps the cast within int32_t. Without attributes
        // the footer is empty.
        footer = attributes != nullptr
                     ? TQGetArrangementFullName(OptionTextOf(attributes.Get(), "ArrangementName").c_str(),
                                                partition >= 2.0 && partition < 2147483648.0
                                                    ? static_cast<int32_t>(partition)
                                                    : 0)
                     : tov::utf8string();
        if (unplugged) icon = "tl-unlock-mastered.png";
        songKey = OptionTextOf(attributes.Get(), "SongKey");
        songTile = true;
    } else {
        // A candidate of any other type gets no tile.
        return;
    }
    // The text members are written even when empty, so tiles of all kinds have the same members.
    // Only "SongKey" is limited to song tiles.
    JSONObjectPtr tile = new JSONObject();
    tile->SetNumberMember(OptionKey("Type"), type);
    tile->SetStringMember(OptionKey("Title"), title.c_str());
    tile->SetStringMember(OptionKey("Header"), header.c_str());
    tile->SetStringMember(OptionKey("SubHeader"), subheader.c_str());
    tile->SetStringMember(OptionKey("Footer"), footer.c_str());
    tile->SetStringMember(OptionKey("BackgroundArt"), background.c_str());
    tile->SetStringMember(OptionKey("IconArt"), icon.c_str());
    if (songTile) tile->SetStringMember(OptionKey("SongKey"), songKey.c_str());
    candidate.copy->SetMember(OptionKey("UITile"), JSONValuePtr(tile.Get()));
}

// Always returns a panel. If the song or section isn't found, the labels are still there, the
// texts taken from it are blank, and mastery and accuracy are 0.
JSONObjectPtr BuildSectionInfo(ITQPlayNextWorld& world, int32_t player, const char* songText,
                               uint32_t sectionIndex) {
    const tov::utf8string text(songText != nullptr ? songText : "");
    const JSONObjectPtr attributes = OptionAttributesOfText(world, text);
    const JSONObject* section = TQGetSectionAtIndex(attributes.Get(), sectionIndex);
    int32_t partition = 0;
    TQGetSongPartition(attributes.Get(), partition);
    int32_t number = 0;
    TQReadInt(section, "Number", number);
    float mastery = 0.0f;
    float accuracy = 0.0f;
    // Progress is asked for only when there is a section. On failure both values are set back to
    // 0, so anything the call may have written before failing isn't shown.
    if (section != nullptr &&
        !world.GetSectionProgress(player, text.c_str(), OptionTextOf(section, "Name").c_str(), number,
                                  mastery, accuracy)) {
        mastery = 0.0f;
        accuracy = 0.0f;
    }
    JSONObjectPtr panel = new JSONObject();
    panel->SetStringMember(OptionKey("SongName"), OptionLocalized(OptionTextOf(attributes.Get(), "SongName")).c_str());
    panel->SetStringMember(OptionKey("ArtistName"),
                           OptionLocalized(OptionTextOf(attributes.Get(), "ArtistName")).c_str());
    panel->SetStringMember(OptionKey("AlbumArt"), OptionTextOf(attributes.Get(), "AlbumArtPath").c_str());
    panel->SetStringMember(OptionKey("ArrangementLabel"), TQLocalizeText("$[60006]Arrangement").c_str());
    panel->SetStringMember(
        OptionKey("ArrangementName"),
        attributes != nullptr
            ? TQGetArrangementFullName(OptionTextOf(attributes.Get(), "ArrangementName").c_str(), partition)
                  .c_str()
            : "");
    panel->SetStringMember(OptionKey("SectionLabel"), TQLocalizeText("$[6064]Current Section").c_str());
    panel->SetStringMember(OptionKey("SectionName"),
                           TQGetSectionFullName(OptionTextOf(section, "UIName").c_str()).c_str());
    panel->SetStringMember(OptionKey("MasteryLabel"), TQLocalizeText("$[6061]Section Mastery").c_str());
    // Scales to percent: a mastery of 0.25 is stored as 25.
    panel->SetNumberMember(OptionKey("Mastery"), double(mastery) * 100.0);
    panel->SetStringMember(OptionKey("AccuracyLabel"), TQLocalizeText("$[6124]Accuracy").c_str());
    panel->SetNumberMember(OptionKey("Accuracy"), double(accuracy) * 100.0);
    return panel;
}

// A null technique still gives a panel, filled from empty text, so BuildUIInfo adds "UIInfo" even
// when the catalog lookup finds nothing. BuildStrumfairInfo works the same way.
JSONObjectPtr BuildTechniqueInfo(const JSONObject* technique) {
    JSONObjectPtr panel = new JSONObject();
    panel->SetStringMember(OptionKey("Title"), OptionLocalized(OptionTextOf(technique, "UIName")).c_str());
    panel->SetStringMember(OptionKey("Description"), OptionLocalized(OptionTextOf(technique, "Description")).c_str());
    panel->SetStringMember(OptionKey("AlbumArt"), OptionLocalized(OptionTextOf(technique, "AlbumArtPath")).c_str());
    return panel;
}

JSONObjectPtr BuildStrumfairInfo(const JSONObject* game) {
    JSONObjectPtr panel = new JSONObject();
    panel->SetStringMember(OptionKey("Description"), OptionLocalized(OptionTextOf(game, "Description")).c_str());
    panel->SetStringMember(OptionKey("AlbumArt"), OptionLocalized(OptionTextOf(game, "AlbumArtPath")).c_str());
    return panel;
}

JSONObjectPtr BuildChordInfo(ITQPlayNextWorld& world, const char* songText, int32_t chordId,
                             const char* chordName) {
    const JSONObjectPtr attributes =
        OptionAttributesOfText(world, tov::utf8string(songText != nullptr ? songText : ""));
    const std::string name = chordName != nullptr ? chordName : "";
    JSONObjectPtr panel = new JSONObject();
    // The array is attached to the panel before it is filled, so "ChordList" exists even when the
    // song has no chord templates.
    const JSONArrayPtr list = panel->SetNewArrayMember(OptionKey("ChordList"));
    const JSONValuePtr templates =
        attributes != nullptr ? attributes->GetMember(OptionKey("ChordTemplates")) : nullptr;
    OptionForEachObject(templates != nullptr ? templates->AsArray() : nullptr,
                  [&](const JSONObjectPtr& chord) {
                      const tov::utf8string own = OptionTextOf(chord.Get(), "ChordName");
                      const int32_t ownId = ChordIdOf(chord.Get());
                      // Ids decide when both sides have one; otherwise the names are compared.
                      // Asked for id 7, a chord with id 7 is selected whatever its name, one with
                      // id 8 isn't, and one without an id is selected if its name matches. More
                      // than one chord can be selected.
                      const bool selected = chordId == -1 || ownId == -1
                                                ? std::string(own.c_str()) == name
                                                : ownId == chordId;
                      JSONObjectPtr line = new JSONObject();
                      line->SetStringMember(OptionKey("ChordName"), own.c_str());
                      OptionSetBool(*line, "Selected", selected);
                      list->Append(JSONValuePtr(line.Get()));
                  });
    panel->SetStringMember(OptionKey("SongName"), OptionLocalized(OptionTextOf(attributes.Get(), "SongName")).c_str());
    panel->SetStringMember(OptionKey("ArtistName"),
                           OptionLocalized(OptionTextOf(attributes.Get(), "ArtistName")).c_str());
    panel->SetStringMember(OptionKey("AlbumArt"), OptionTextOf(attributes.Get(), "AlbumArtPath").c_str());
    return panel;
}

// Tests the same type and subtype keys as BuildUITile, but songs get a panel only for the two
// event subtypes. Other songs end up with a tile and no panel.
void BuildUIInfo(ITQPlayNextWorld& world, const TQPlayNextContext& context,
                 TQPlayNextCandidate& candidate) {
    const JSONObject* option = candidate.copy.Get();
    JSONObjectPtr panel;
    if (OptionKindIs(candidate, "Event")) {
        panel = TQEvents::MakeEventInfoPanel(world, context.player, EventIdOf(option), "");
    } else if (OptionKindIs(candidate, "Song", "UnqualifiedEvent") ||
               OptionKindIs(candidate, "Song", "UntriedEvent")) {
        panel = TQEvents::MakeEventInfoPanel(world, context.player, EventIdOf(option),
                                             OptionTextOf(option, "Song_DataFileIdStr").c_str());
    } else if (OptionKindIs(candidate, "Accelerator") || OptionKindIs(candidate, "FreeSpeed") ||
               OptionKindIs(candidate, "Leveller")) {
        panel = BuildSectionInfo(world, context.player,
                                 OptionTextOf(option, "Song_DataFileIdStr").c_str(),
                                 SectionIndexOf(option));
    } else if (OptionKindIs(candidate, "Unlock", "GameChalenge")) {
        panel = BuildTechniqueInfo(
            TechniqueByChallengeKey(context, OptionTextOf(option, "UnlockKey").c_str()).Get());
    } else if (OptionKindIs(candidate, "Technique", "Articulation")) {
        tov::utf8string name = OptionTextOf(option, "ArticulationName");
        // An item without a name is looked up as "Unknown", so the search never runs with empty
        // text.
        if (name.empty()) name = "Unknown";
        panel = BuildTechniqueInfo(TechniqueByPlayNextName(context, name.c_str()).Get());
    } else if (OptionKindIs(candidate, "Unlock", "GameStrumfair")) {
        panel = BuildStrumfairInfo(
            StrumfairGameBy(context, "PlayNextUnlockKey", OptionTextOf(option, "UnlockKey").c_str()).Get());
    } else if (OptionKindIs(candidate, "Strumfair")) {
        panel = BuildStrumfairInfo(
            StrumfairGameBy(context, "UnlockKey", OptionTextOf(option, "StrumfairUnlockKey").c_str()).Get());
    } else if (OptionKindIs(candidate, "Technique", "Chord")) {
        panel = BuildChordInfo(world, OptionTextOf(option, "Song_DataFileIdStr").c_str(),
                               ChordIdOf(option), OptionTextOf(option, "ChordName").c_str());
    }
    // panel is null when no branch matched or when the event panel couldn't be made; the option
    // then gets no "UIInfo" from here.
    if (panel != nullptr) candidate.copy->SetMember(OptionKey("UIInfo"), JSONValuePtr(panel.Get()));
}

// Every candidate must already have its copy, since all three builders write to it. Each adds its
// own members, and none reads what another has added.
void DecorateOptions(ITQPlayNextWorld& world, std::vector<TQPlayNextCandidate>& chosen,
                     const TQPlayNextContext& context) {
    for (TQPlayNextCandidate& candidate : chosen) {
        BuildCommandOnSelected(candidate);
        BuildUITile(world, context, candidate);
        BuildUIInfo(world, context, candidate);
    }
}

void BuildCurrentOptions(ITQPlayNextWorld& world, int32_t player) {
    // Suggestions are kept for player 0 only; a call for another player changes nothing.
    if (player != 0) return;
    TQPlayNextContext context;
    context.player = 0;
    LoadSaveContext(world, context);
    if (context.profile == nullptr) return;
    std::vector<TQPlayNextCandidate> candidates;
    GatherCandidates(context, candidates);
    std::vector<TQPlayNextCandidate> chosen = ChooseOptions(std::move(candidates));
    JSONArrayPtr options = new JSONArray();
    for (TQPlayNextCandidate& candidate : chosen) {
        // Cloning keeps the command, tile and panel out of the saved items, which later builds
        // read again.
        const JSONValuePtr copy = candidate.item->Clone();
        candidate.copy = JSONObjectPtr(copy != nullptr ? copy->AsObject() : nullptr);
        // If the clone isn't an object, an empty one is used so that the builders have something
        // to write to. The type is still known from the candidate's keys, and the command is built
        // from the saved item.
        if (candidate.copy == nullptr) candidate.copy = new JSONObject();
    }
    DecorateOptions(world, chosen, context);
    for (const TQPlayNextCandidate& candidate : chosen)
        options->Append(JSONValuePtr(candidate.copy.Get()));
    // Replaces the earlier list even when no option was chosen, so old suggestions don't stay in
    // the profile. The array keeps the order that ChooseOptions gave.
    context.profile->SetMember(OptionKey("CurrentPlayNextOptions"), JSONValuePtr(options.Get()));
}

// Joins the "CompareStr" of the stored options, for example "a, b". The result is "none" when
// there is no profile, no list or no option, and also when all the strings are empty.
tov::utf8string DescribeCurrentOptions(const JSONObject* profile) {
    const JSONValuePtr value =
        profile != nullptr ? profile->GetMember(OptionKey("CurrentPlayNextOptions")) : nullptr;
    std::string line;
    OptionForEachObject(value != nullptr ? value->AsArray() : nullptr, [&](const JSONObjectPtr& option) {
        if (!line.empty()) line += ", ";
        line += OptionTextOf(option.Get(), "CompareStr").c_str();
    });
    return tov::utf8string(line.empty() ? "none" : line.c_str());
}

}  // namespace TQPlayNext
