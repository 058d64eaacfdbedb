/*
 * Judges an event's songs by the player's latest score against the song's target, and turns the
 * verdicts into Play Next items. The queueing functions resolve the event and profile first, then
 * hand each song to QueueSong, which asks HasNoScore and IsBelowTarget what the song needs. Later
 * queries read set-list results back from those items, so the items are the shared state between
 * queueing and IsEventSongQualified. PublishEventScores stands apart: it walks the event's songs
 * once, books their points and leaves a flag on the event.
 */
#include "game/career/events/TQEventQualification.h"

#include <algorithm>
#include <cmath>

#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"

namespace TQEvents {

namespace {

// A finite number member; NaN, infinities and other kinds read as absent.
double TargetOf(const JSONObject* attributes, const char* name, double missing) {
    if (attributes == nullptr) return missing;
    const JSONValuePtr value = attributes->GetMember(JSONKey::Intern(name));
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    return number != nullptr && std::isfinite(number->GetValue()) ? number->GetValue() : missing;
}

// Takes the first entry of a list ordered newest first, so an older, better score does not count:
// 90000 after 120000 is judged as 90000. On false, score is left as the caller set it.
bool LatestScore(ITQPlayNextWorld& world, int32_t player, const tov::ID128& song,
                 uint64_t& score) {
    std::vector<uint64_t> newestFirst;
    if (!world.GetRecentSongScores(player, song, newestFirst) || newestFirst.empty()) return false;
    score = newestFirst.front();
    return true;
}

// Fills both the text and the parsed id. Either step failing gives false, and the text is parsed
// only once it has been read.
bool ReadSongId(tun::Entity& eventSong, tov::utf8string& text, tov::ID128& song) {
    return TQPlayNext::ReadText(eventSong, eventids::kDataAssetIdStr, text) &&
           song.FromGUIDString(text.c_str());
}

// Property calls answer 0 on success, so a key the set list does not hold ends here as null.
tun::Entity* SetListSong(ITQPlayNextWorld& world, tun::Entity& event, const tov::utf8string& key) {
    tun::EntityID id = 0;
    if (event.GetPropertyValueByKey(eventids::kSongs, key, &id, tun::kEntityRefDataType) != 0)
        return nullptr;
    return TQPlayNext::LookupEntity(world, id);
}

// An unreadable EventId comes back as 0.
uint32_t EventIdOf(tun::Entity& event) {
    uint32_t id = 0;
    TQPlayNext::ReadUInt32(event, playnextids::kEventId, id);
    return id;
}

// The untried and unqualified items a song with no score or below its
// target needs; answers whether one was made.
bool QueueSong(ITQPlayNextWorld& world, tun::Entity& profile, tun::Entity& event,
               tun::Entity& song, int32_t player) {
    // This test has to come first. IsBelowTarget also answers true for a song without a score, so
    // in the other order such a song would get its unqualified item but not the untried one. A
    // song whose asset id cannot be read lands here too.
    if (HasNoScore(world, &song, player)) {
        TQPlayNext::AddEventUntriedSongByIds(world, profile.GetID(), event.GetID(), song.GetID());
        TQPlayNext::AddEventUnqualifiedSongByIds(world, profile.GetID(), event.GetID(),
                                                 song.GetID());
        return true;
    }
    if (!IsBelowTarget(world, &song, player)) return false;
    TQPlayNext::AddEventUnqualifiedSongByIds(world, profile.GetID(), event.GetID(), song.GetID());
    return true;
}

}  // namespace

// Works on open events; for a closed or unknown event the answer is false, whatever the scores
// are.
bool IsEventSongQualified(ITQPlayNextWorld& world, const char* assetIdText, int32_t player,
                          uint32_t eventId) {
    tun::Entity* event = FindOpenEvent(world, player, eventId);
    if (event == nullptr || assetIdText == nullptr) return false;
    // The set list is searched before the encores, so a song present in both is judged by its Play
    // Next item and not by its score.
    if (FindEventSong(world, assetIdText, event, kSetList) != nullptr) {
        // FindEventSong matched this text against the song's stored asset id, so the command
        // carries the same spelling as the record.
        const tov::utf8string command =
            TQPlayNext::FormatEventUnqualifiedSongCommand(assetIdText, int32_t(eventId));
        return TQPlayNext::FindItemForPlayer(world, command.c_str(), player) == nullptr;
    }
    tov::ID128 song;
    uint64_t latest = 0;
    if (FindEventSong(world, assetIdText, event, kEncore | kDoubleEncore) == nullptr ||
        !song.FromGUIDString(assetIdText))
        return false;
    // Without attributes an encore is not qualified, but attributes that merely lack the target
    // fall back to 100000. Reaching the target is enough: 100000 against 100000 qualifies.
    const JSONObjectPtr attributes = world.GetSongAttributes(song);
    return attributes != nullptr && LatestScore(world, player, song, latest) &&
           double(latest) >= TargetOf(attributes.Get(), "TargetScore", 100000.0);
}

// The tests run left to right, so the song is dereferenced and its id used only after the earlier
// ones have passed.
bool HasNoScore(ITQPlayNextWorld& world, tun::Entity* eventSong, int32_t player) {
    tov::utf8string text;
    tov::ID128 song;
    uint64_t latest = 0;
    return eventSong == nullptr || !ReadSongId(*eventSong, text, song) ||
           !LatestScore(world, player, song, latest);
}

bool IsBelowTarget(ITQPlayNextWorld& world, tun::Entity* eventSong, int32_t player) {
    // The value read here is not used; the read tests that the song has points at all.
    uint32_t cqp = 0;
    tov::utf8string text;
    tov::ID128 song;
    if (eventSong == nullptr ||
        !TQPlayNext::ReadUInt32(*eventSong, playnextids::kCQPRequired, cqp) ||
        !ReadSongId(*eventSong, text, song))
        return false;
    const JSONObjectPtr attributes = world.GetSongAttributes(song);
    uint64_t latest = 0;
    // The guards above answer false and this one true: a proper event song that cannot be compared
    // is treated as still to be qualified.
    if (attributes == nullptr || !LatestScore(world, player, song, latest)) return true;
    // The flag comes from the song's own record, not from the event. With both targets missing, a
    // latest score of 150000 is below 200000 in master mode but not below 100000 otherwise.
    const bool master = TQPlayNext::FlagOf(*eventSong, playnextids::kMasterMode);
    const double target = master ? TargetOf(attributes.Get(), "TargetScoreUnplugged", 200000.0)
                                 : TargetOf(attributes.Get(), "TargetScore", 100000.0);
    return double(latest) < target;
}

// Needs no event record, and so knows neither points nor master mode. A null or unparsable id is
// answered with false before any score is looked up.
bool IsSongBelowTarget(ITQPlayNextWorld& world, const char* assetIdText, int32_t player) {
    tov::ID128 song;
    if (assetIdText == nullptr || !song.FromGUIDString(assetIdText)) return false;
    const JSONObjectPtr attributes = world.GetSongAttributes(song);
    uint64_t latest = 0;
    if (attributes == nullptr || !LatestScore(world, player, song, latest)) return true;
    return double(latest) < TargetOf(attributes.Get(), "TargetScore", 100000.0);
}

// Runs in two passes: added songs go through QueueSong, which may create items, while the
// remaining songs have just their existing items updated.
void QueueSetListQualification(ITQPlayNextWorld& world,
                               const std::vector<tov::utf8string>& added, int32_t player,
                               uint32_t eventId) {
    tun::Entity* event = FindOpenEvent(world, player, eventId);
    // A missing event leaves profile null as well, so the one test below covers both pointers.
    tun::Entity* profile = event != nullptr ? world.GetProfileEntity(player) : nullptr;
    if (profile == nullptr) return;
    bool master = false;
    TQPlayNext::ReadBool(*event, playnextids::kMasterMode, master);
    for (const tov::utf8string& text : added)
        if (tun::Entity* song = FindEventSong(world, text.c_str(), event, kSetList))
            QueueSong(world, *profile, *event, *song, player);
    tun::PropertyKeyList keys;
    event->GetPropertyKeys(eventids::kSongs, keys);
    for (const tov::utf8string& key : keys) {
        // Set-list keys are asset id texts, the same form as the entries of added, which is why
        // they can be compared directly. Songs handled by the first pass are skipped.
        if (std::find(added.begin(), added.end(), key) != added.end()) continue;
        tun::Entity* song = SetListSong(world, *event, key);
        const tov::utf8string command =
            TQPlayNext::FormatEventUnqualifiedSongCommand(key.c_str(), int32_t(eventId));
        // No item means the song is already qualified or its reference is broken. Neither case
        // creates one here; the loop moves on.
        tun::Entity* item = song != nullptr
                                ? TQPlayNext::FindItemForPlayer(world, command.c_str(), player)
                                : nullptr;
        uint32_t cqp = 0;
        if (item == nullptr) continue;
        // An item keeps its old points when the song has none to read; the master mode below is
        // written in either case.
        if (TQPlayNext::ReadUInt32(*song, playnextids::kCQPRequired, cqp))
            item->SetPropertyValue(playnextids::kCQPRequired, &cqp, tun::UInt32Type::kDataType);
        item->SetPropertyValue(playnextids::kMasterMode, &master, tun::BooleanType::kDataType);
    }
}

void QueueNewEventQualification(ITQPlayNextWorld& world, tun::Entity* event, int32_t player) {
    tun::Entity* profile = event != nullptr ? world.GetProfileEntity(player) : nullptr;
    if (profile == nullptr) return;
    TQPlayNext::AddEventByIds(world, profile->GetID(), event->GetID());
    bool queued = false;
    tun::PropertyKeyList keys;
    event->GetPropertyKeys(eventids::kSongs, keys);
    // QueueSong stands to the left of || so that it runs for every song. The other way round, the
    // first song that needed an item would keep the later ones from getting theirs.
    for (const tov::utf8string& key : keys)
        if (tun::Entity* song = SetListSong(world, *event, key))
            queued = QueueSong(world, *profile, *event, *song, player) || queued;
    // Reached when every song already meets its target, and also for an empty set list: no song
    // item exists that the event could wait for.
    if (!queued) {
        const tov::utf8string command = TQPlayNext::FormatAddEventCommand(int32_t(EventIdOf(*event)));
        TQPlayNext::SetQualifiedByCommand(world, profile, command.c_str());
    }
}

// The flag is cleared before QualifyEvents runs, so that pass works on the cleared state. The
// event record itself is not looked up; the id serves to form the command.
void MarkEventUnqualified(ITQPlayNextWorld& world, uint32_t eventId, int32_t player) {
    tun::Entity* profile = world.GetProfileEntity(player);
    if (profile == nullptr) return;
    const tov::utf8string command = TQPlayNext::FormatAddEventCommand(int32_t(eventId));
    TQPlayNext::ClearQualifiedByCommand(world, profile, command.c_str());
    TQPlayNext::QualifyEvents(world, profile);
}

// Uses FindEvent rather than FindOpenEvent, so a closed event can still be published.
bool PublishEventScores(ITQPlayNextWorld& world, int32_t player, uint32_t eventId) {
    tun::Entity* event = FindEvent(world, player, eventId);
    if (event == nullptr) return false;
    // Publishing twice would credit the remainder twice.
    if (TQPlayNext::FlagOf(*event, eventids::kScoresPublished)) return true;
    uint64_t rest = 0;
    TQEventSongSlot slot;
    // The index runs through the set list, the encore and the double encore until the lookup
    // answers false. On true, slot.song is not null.
    for (int32_t index = 0; GetEventSongByIndex(world, player, eventId, index, slot); ++index) {
        uint32_t points = 0;
        tov::utf8string text;
        tov::ID128 song;
        if (!TQPlayNext::ReadUInt32(*slot.song, playnextids::kPointsEarned, points) ||
            !ReadSongId(*slot.song, text, song))
            continue;
        // The part the score record did not credit goes to the sum: 5000 points with 1200 credited
        // add 3800. The min keeps the unsigned difference from wrapping if more was credited than
        // the song earned.
        const uint64_t credited = world.RecordSongScore(player, song, points);
        rest += points - std::min<uint64_t>(credited, points);
    }
    if (rest != 0) world.AddFretvaultPoints(player, rest, "");
    // Set even when songs were skipped or nothing was left to credit, so the next call returns
    // early.
    const bool published = true;
    event->SetPropertyValue(eventids::kScoresPublished, &published, tun::BooleanType::kDataType);
    return true;
}

}  // namespace TQEvents
