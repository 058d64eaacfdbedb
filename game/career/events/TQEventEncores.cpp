/*
 * Picks the encore and double encore songs of an event and checks them again when its set list
 * changes. Each Add function scans the song table or the manifest, weighs the songs that qualify
 * and appends at most one candidate, the heaviest. The two Choose functions collect these
 * candidates, draw one at random and write its kind, label and song to the event. The Revalidate
 * functions call them again when the current song clashes with a new set list. The event entity
 * holds all lasting state, so the order in which its properties are reset and written matters.
 */
#include "game/career/events/TQEventEncores.h"

#include <algorithm>
#include <cmath>

#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "game/career/events/TQEventPoints.h"
#include "game/career/events/TQEventSetList.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tov/Math/Random.h"

namespace TQEvents {

namespace {

using Keys = std::vector<tov::utf8string>;

// Used as the random part of the weights, where it breaks ties between songs that are otherwise
// equal, and as the chance draw for a double encore.
float EncoreFraction() { return float(tov::Rand()) / 32767.0f; }

JSONValuePtr EncoreMember(const JSONObject& object, const char* name) {
    return object.GetMember(JSONKey::Intern(name));
}

// A string member with text; other kinds read as absent.
bool TextEncoreMember(const JSONObject& object, const char* name, tov::utf8string& out) {
    const JSONValuePtr value = EncoreMember(object, name);
    const JSONString* text = value != nullptr ? value->AsString() : nullptr;
    if (text == nullptr || text->GetText() == nullptr) return false;
    out = text->GetText();
    return true;
}

bool BoolEncoreMember(const JSONObject& object, const char* name, bool& out) {
    const JSONValuePtr value = EncoreMember(object, name);
    const JSONBoolean* flag = value != nullptr ? value->AsBoolean() : nullptr;
    if (flag == nullptr) return false;
    out = flag->GetValue();
    return true;
}

// A missing flag and one of another kind both count as false.
bool IsTrue(const JSONObject& object, const char* name) {
    bool value = false;
    return BoolEncoreMember(object, name, value) && value;
}

// A finite number; NaN, infinities and other kinds read as absent.
bool NumberEncoreMember(const JSONObject& object, const char* name, double& out) {
    const JSONValuePtr value = EncoreMember(object, name);
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr || !std::isfinite(number->GetValue())) return false;
    out = number->GetValue();
    return true;
}

// Counts are whole and not negative; a missing or broken one reads 0, a
// huge one saturates.
double CountEncoreMember(const JSONObject& object, const char* name) {
    double value = 0.0;
    if (!NumberEncoreMember(object, name, value) || value < 0.0) return 0.0;
    // The fraction goes before Steps sees the count: 2.7 is taken as 2 and gives 9 steps, whereas
    // 2.7 itself would give 13.
    return std::min(std::floor(value), double(UINT32_MAX));
}

bool Contains(const Keys& keys, const tov::utf8string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A song without an "UnlockKey", or with an empty one, is not locked.
bool NotLocked(ITQPlayNextWorld& world, int32_t player, const JSONObject& attributes) {
    tov::utf8string unlockKey;
    return !TextEncoreMember(attributes, "UnlockKey", unlockKey) || unlockKey.empty() ||
           !world.IsUnlockKeyLocked(player, unlockKey.c_str());
}

// The song one list proposes: "Shipping" true, the class can play it, a
// song key.
struct Proposal {
    // Filled in two stages: a From function sets the text, the song and the attributes, then
    // Playable sets the song key. The text is kept beside the parsed id because it is what gets
    // written to the event song.
    tov::utf8string text;
    tov::ID128 song;
    JSONObjectPtr attributes;
    tov::utf8string songKey;
};

// Must run after a From function, as it reads the attributes, and before any test of the song key,
// which it fills in. The long conditions in the Add functions depend on this left-to-right order.
bool Playable(ITQPlayNextWorld& world, int32_t guitarClass, Proposal& proposal) {
    if (proposal.attributes == nullptr || !IsTrue(*proposal.attributes, "Shipping") ||
        !world.ArrangementFitsGuitarClass(*proposal.attributes, guitarClass))
        return false;
    return TextEncoreMember(*proposal.attributes, "SongKey", proposal.songKey) &&
           !proposal.songKey.empty();
}

// A song-table entry's song and attributes.
bool FromSongTable(ITQPlayNextWorld& world, const JSONObject& entry, Proposal& proposal) {
    // The entry names the song only by id; its attributes come from the world, and a song without
    // them is dropped.
    if (!TextEncoreMember(entry, "Song_DataFileIdStr", proposal.text) ||
        !proposal.song.FromGUIDString(proposal.text.c_str()))
        return false;
    proposal.attributes = world.GetSongAttributes(proposal.song);
    return proposal.attributes != nullptr;
}

// A manifest entry's song and attributes.
bool FromManifest(const JSONObject& entry, Proposal& proposal) {
    const JSONValuePtr attributes = EncoreMember(entry, "Attributes");
    // The id in the attributes is preferred and the entry's own is the fallback for a missing one.
    // An empty text in the attributes counts as present, so the entry is then rejected.
    if (attributes == nullptr || attributes->AsObject() == nullptr ||
        !(TextEncoreMember(*attributes->AsObject(), "PersistentID", proposal.text) ||
          TextEncoreMember(entry, "PersistentID", proposal.text)) ||
        proposal.text.empty() ||
        !proposal.song.FromGUIDString(proposal.text.c_str()))
        return false;
    proposal.attributes = JSONObjectPtr(attributes->AsObject());
    return true;
}

// Keeps the heaviest proposal; the first of equal weights stays.
struct Heaviest {
    // Needed because weights can be far below zero: the first proposal has to be accepted whatever
    // it weighs, not compared with a starting value.
    bool found = false;
    TQEncoreCandidate best;

    void Offer(Proposal& proposal, float weight) {
        if (found && !(weight > best.Weight)) return;
        found = true;
        best.DataAssetIdStr = proposal.text;
        best.SongId = proposal.song;
        best.Attributes = proposal.attributes;
        best.Weight = weight;
    }
    // Kind and label are stamped only here, on the winner. A list where nothing qualified adds no
    // candidate and so takes no part in the draw.
    void AppendTo(std::vector<TQEncoreCandidate>& out, int32_t kind, const char* label) {
        if (!found) return;
        best.Kind = kind;
        best.Label = label;
        out.push_back(best);
    }
};

// Without an event there are no keys, so no song is excluded on its account.
Keys EventKeys(ITQPlayNextWorld& world, tun::Entity* event) {
    Keys keys;
    if (event != nullptr) AppendEventSongKeys(world, event, keys);
    return keys;
}

Keys OpenEventKeys(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass) {
    Keys keys;
    CollectOpenEventSongKeys(world, player, guitarClass, keys);
    return keys;
}

// ⌊n / 0.2f⌋ with the single-precision 0.2 widened: 5n − 1 from n = 1.
double Steps(double count) { return std::floor(count / double(0.2f)); }

tun::Entity* EncoreRef(ITQPlayNextWorld& world, tun::Entity& owner, uint32_t property) {
    tun::EntityID id = 0;
    // A nonzero result is treated as a failed read and an id of 0 as an empty reference; both give
    // null, as if no song were set.
    if (owner.GetPropertyValue(property, &id, tun::kEntityRefDataType) != 0 || id == 0)
        return nullptr;
    return TQPlayNext::LookupEntity(world, id);
}

// The event's song under the reference, its properties back at the model's
// defaults, or a new event song stored there.
tun::Entity* FreshEncoreSong(ITQPlayNextWorld& world, tun::Entity& event, uint32_t property) {
    if (tun::Entity* song = EncoreRef(world, event, property)) {
        // The entity is reused, so the event's reference stays valid. The reset matters because
        // WriteModeFlags does not write every flag and would otherwise leave the previous song's
        // settings behind.
        song->ResetAllProperties();
        return song;
    }
    tun::FlatModelManager* models = world.GetModels();
    tun::EntityManager* entities = world.GetEntities();
    if (models == nullptr || entities == nullptr) return nullptr;
    tov::SmartPointer<tun::Entity> song =
        models->FactoryEntityByModelID(eventids::kEventSongModel, 0, true);
    // The reference is written only after the entity manager has accepted the song, so a failure
    // here leaves the event's reference untouched.
    if (song == nullptr || !entities->AddEntity(song, nullptr)) return nullptr;
    const tun::EntityID id = song->GetID();
    event.SetPropertyValue(property, &id, tun::kEntityRefDataType);
    // The local smart pointer ends with this call, so the returned raw pointer relies on the
    // entity manager holding the entity.
    return song.Get();
}

void WriteFlag(tun::Entity& entity, uint32_t property, bool value) {
    entity.SetPropertyValue(property, &value, tun::BooleanType::kDataType);
}

void WriteText(tun::Entity& entity, uint32_t property, const tov::utf8string& text) {
    entity.SetPropertyValue(property, &text, tun::StringType::kDataType);
}

void WriteKind(tun::Entity& entity, uint32_t property, int32_t kind) {
    // The property is 16 bits wide, and ChooseDoubleEncoreSong reads it back at that width.
    const uint16_t value = uint16_t(kind);
    entity.SetPropertyValue(property, &value, tun::UInt16Type::kDataType);
}

// An unplugged encore is played in master mode, every other kind as an
// ordinary encore.
void WriteModeFlags(tun::Entity& song, int32_t kind) {
    if (kind == kUnpluggedSong) {
        WriteFlag(song, eventids::kNormalMode, false);
        WriteFlag(song, eventids::kEncoreMode, false);
        WriteFlag(song, playnextids::kMasterMode, true);
    } else {
        // Master mode is not written here; it keeps the model's default, which holds only because
        // the song comes fresh from FreshEncoreSong.
        WriteFlag(song, eventids::kNormalMode, true);
        WriteFlag(song, eventids::kEncoreMode, true);
    }
}

// The list must not be empty, since its size is the divisor. Each candidate stands for a whole
// list, so a long song table gives its kind no better odds than a short one.
const TQEncoreCandidate& Draw(const std::vector<TQEncoreCandidate>& candidates) {
    return candidates[size_t(tov::Rand()) % candidates.size()];
}

// A song of the new list is named by the event's song under the search, or
// shares its song key.
bool Clashes(ITQPlayNextWorld& world, const Keys& setList, tun::Entity& event, uint32_t property,
             uint32_t search) {
    tun::Entity* song = EncoreRef(world, event, property);
    // A song that cannot be found counts as a clash, which makes the callers choose a new one.
    if (song == nullptr) return true;
    for (const tov::utf8string& text : setList)
        if (FindEventSong(world, text.c_str(), &event, search) != nullptr) return true;
    tov::utf8string own;
    tov::ID128 id;
    // Without a readable id or a song key there is nothing left to compare, and the current song
    // stays.
    if (!TQPlayNext::ReadText(*song, eventids::kDataAssetIdStr, own) ||
        !id.FromGUIDString(own.c_str()))
        return false;
    const JSONObjectPtr attributes = world.GetSongAttributes(id);
    tov::utf8string key;
    if (attributes == nullptr || !TextEncoreMember(*attributes, "SongKey", key) || key.empty())
        return false;
    // Comparing song keys catches the same song listed under a different id, which the search by
    // id text cannot see.
    for (const tov::utf8string& text : setList) {
        tov::ID128 other;
        if (!other.FromGUIDString(text.c_str())) continue;
        const JSONObjectPtr otherAttributes = world.GetSongAttributes(other);
        tov::utf8string otherKey;
        if (otherAttributes != nullptr && TextEncoreMember(*otherAttributes, "SongKey", otherKey) &&
            otherKey == key)
            return true;
    }
    return false;
}

}  // namespace

// Proposes a song the player has played often and has seldom been given as an encore.
void AddFavoriteSongCandidate(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                              tun::Entity* event, std::vector<TQEncoreCandidate>& out) {
    std::vector<JSONObjectPtr> table;
    if (!world.GetSongTableEntries(player, table)) return;
    const Keys eventKeys = EventKeys(world, event);
    const Keys openKeys = OpenEventKeys(world, player, guitarClass);
    Heaviest heaviest;
    for (const JSONObjectPtr& entry : table) {
        Proposal proposal;
        double played = 0.0;
        // At least three plays are required, unplugged songs are left to their own list, and songs
        // of this event or of any open event are excluded outright.
        if (entry == nullptr || IsTrue(*entry, "Unplugged") ||
            !FromSongTable(world, *entry, proposal) ||
            !NumberEncoreMember(*entry, "PlayedCount", played) || played < 3.0 ||
            !Playable(world, guitarClass, proposal) || Contains(eventKeys, proposal.songKey) ||
            Contains(openKeys, proposal.songKey))
            continue;
        const double assigned =
            CountEncoreMember(*entry, "ENCAssignedCount") + CountEncoreMember(*entry, "DENAssignedCount");
        // Three plays give 14 steps and a weight of about 14000; ten give 49 steps and about
        // 49000. A single earlier assignment gives 4 steps and costs 40000000, as much as some
        // 8000 plays earn, so songs not yet assigned nearly always come first.
        const double weight = double(EncoreFraction()) +
                              1000.0 * Steps(CountEncoreMember(*entry, "PlayedCount")) -
                              10000000.0 * Steps(assigned);
        heaviest.Offer(proposal, float(weight));
    }
    heaviest.AppendTo(out, kFavoriteSong, "Favorite Song");
}

// Proposes a song from the manifest that the player has no score on, the easiest first.
void AddNewSongCandidate(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                         std::vector<TQEncoreCandidate>& out) {
    std::vector<JSONObjectPtr> entries;
    if (!world.GetManifestEntries(entries)) return;
    const Keys openKeys = OpenEventKeys(world, player, guitarClass);
    Heaviest heaviest;
    for (const JSONObjectPtr& entry : entries) {
        Proposal proposal;
        uint64_t highScore = 0;
        // A recorded high score of 0 still counts as new; only a score above 0 rules the song out.
        if (entry == nullptr || !FromManifest(*entry, proposal) ||
            (world.GetSongHighScore(player, proposal.song, highScore) && highScore > 0) ||
            !Playable(world, guitarClass, proposal) ||
            !IsTrue(*proposal.attributes, "RepresentativeArrangement") ||
            !NotLocked(world, player, *proposal.attributes) ||
            Contains(openKeys, proposal.songKey))
            continue;
        double weight = double(EncoreFraction());
        double song = 0.0;
        double relative = 0.0;
        // Difficulties of 0.3 and 0.5 take 80 off the weight, so the random part, at most about 1,
        // decides only between songs of nearly equal difficulty. Unless both numbers are there
        // nothing is taken off, which puts such a song ahead of those with a positive sum.
        if (NumberEncoreMember(*proposal.attributes, "SongDifficulty", song) &&
            NumberEncoreMember(*proposal.attributes, "RelativeDifficulty", relative))
            weight -= 100.0 * (song + relative);
        heaviest.Offer(proposal, float(weight));
    }
    heaviest.AppendTo(out, kNewSong, "New Song");
}

// Proposes an unplugged song from the table. Songs already in this event are excluded, while those
// in other open events are only pushed back.
void AddUnpluggedSongCandidate(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                               tun::Entity* event, std::vector<TQEncoreCandidate>& out) {
    std::vector<JSONObjectPtr> table;
    if (!world.GetSongTableEntries(player, table)) return;
    const Keys eventKeys = EventKeys(world, event);
    const Keys openKeys = OpenEventKeys(world, player, guitarClass);
    Heaviest heaviest;
    for (const JSONObjectPtr& entry : table) {
        Proposal proposal;
        if (entry == nullptr || !IsTrue(*entry, "Unplugged") ||
            !FromSongTable(world, *entry, proposal) || !Playable(world, guitarClass, proposal) ||
            Contains(eventKeys, proposal.songKey))
            continue;
        double weight = double(EncoreFraction());
        // A fraction of 0.9 becomes -999.1, below any song without the penalty, so a song of an
        // open event wins only when nothing else qualifies.
        if (Contains(openKeys, proposal.songKey)) weight -= 1000.0;
        heaviest.Offer(proposal, float(weight));
    }
    heaviest.AppendTo(out, kUnpluggedSong, "Unplugged Song");
}

// Proposes an arrangement that is marked as not representative and that the player has no
// statistics entity for.
void AddNonRepresentativeCandidate(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                                   std::vector<TQEncoreCandidate>& out) {
    std::vector<JSONObjectPtr> entries;
    if (!world.GetManifestEntries(entries)) return;
    const Keys openKeys = OpenEventKeys(world, player, guitarClass);
    Heaviest heaviest;
    for (const JSONObjectPtr& entry : entries) {
        Proposal proposal;
        bool representative = true;
        if (entry == nullptr || !FromManifest(*entry, proposal) ||
            world.HasSongStatsEntity(player, proposal.song) ||
            !Playable(world, guitarClass, proposal) ||
            !BoolEncoreMember(*proposal.attributes, "RepresentativeArrangement", representative) ||
            representative || !NotLocked(world, player, *proposal.attributes) ||
            Contains(openKeys, proposal.songKey))
            continue;
        // The random fraction is the whole weight, so no qualifying song is preferred over
        // another.
        heaviest.Offer(proposal, EncoreFraction());
    }
    heaviest.AppendTo(out, kNonRepresentativeSong, "Non Representative Song");
}

// The fallback of both Choose functions: any playable song of the table, unplugged ones included,
// under the same rules for this event and for open events as the unplugged list.
void AddRandomSongCandidate(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                            tun::Entity* event, std::vector<TQEncoreCandidate>& out) {
    std::vector<JSONObjectPtr> table;
    if (!world.GetSongTableEntries(player, table)) return;
    const Keys eventKeys = EventKeys(world, event);
    const Keys openKeys = OpenEventKeys(world, player, guitarClass);
    Heaviest heaviest;
    for (const JSONObjectPtr& entry : table) {
        Proposal proposal;
        if (entry == nullptr || !FromSongTable(world, *entry, proposal) ||
            !Playable(world, guitarClass, proposal) || Contains(eventKeys, proposal.songKey))
            continue;
        double weight = double(EncoreFraction());
        if (Contains(openKeys, proposal.songKey)) weight -= 1000.0;
        heaviest.Offer(proposal, float(weight));
    }
    heaviest.AppendTo(out, kRandomSong, "Random Song");
}

// Draws between at most three candidates, one each for favorite, new and unplugged, and turns to
// the random list only when all three are empty. With no candidate at all the event stays as it
// was.
void ChooseEncoreSong(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                      tun::Entity* event) {
    if (event == nullptr) return;
    std::vector<TQEncoreCandidate> candidates;
    AddFavoriteSongCandidate(world, player, guitarClass, event, candidates);
    AddNewSongCandidate(world, player, guitarClass, candidates);
    AddUnpluggedSongCandidate(world, player, guitarClass, event, candidates);
    if (candidates.empty()) AddRandomSongCandidate(world, player, guitarClass, event, candidates);
    if (candidates.empty()) return;
    const TQEncoreCandidate& chosen = Draw(candidates);
    // Only the success of the sum counts here: the check comes before the first write, so a
    // failure leaves the event unchanged.
    uint32_t sum = 0;
    if (!SumSetListCQP(world, event, sum)) return;
    WriteKind(*event, eventids::kENCSongKind, chosen.Kind);
    WriteText(*event, eventids::kENCSongSource, chosen.Label);
    WriteFlag(*event, eventids::kHasEncore, true);
    UpdateEncorePointsRequired(world, event, chosen.Attributes.Get());
    tun::Entity* song = FreshEncoreSong(world, *event, eventids::kENCSong);
    if (song == nullptr) return;
    WriteText(*song, eventids::kDataAssetIdStr, chosen.DataAssetIdStr);
    // The encore song itself asks for no points; the requirement for reaching it is handled on the
    // event by UpdateEncorePointsRequired.
    const uint32_t none = 0;
    song->SetPropertyValue(playnextids::kCQPRequired, &none, tun::UInt32Type::kDataType);
    WriteModeFlags(*song, chosen.Kind);
}

// Needs the encore to be chosen first, because its kind limits what may follow. force skips the
// chance draw but not the search, so even a forced call can end without a song.
void ChooseDoubleEncoreSong(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                            tun::Entity* event, bool force) {
    if (event == nullptr) return;
    // Cleared before any early return, so an event that gets no double encore does not keep the
    // flag and labels of an earlier one. The song reference stays, and FreshEncoreSong reuses its
    // entity.
    for (uint32_t property : {eventids::kHasDoubleEncore, eventids::kDENSongParameter,
                              eventids::kDENSongKind, eventids::kDENSongSource})
        event->ResetProperty(property);
    // A fraction below 0.1 leaves the event without a double encore.
    if (!force && EncoreFraction() < 0.1f) return;
    std::vector<TQEncoreCandidate> candidates;
    AddNonRepresentativeCandidate(world, player, guitarClass, candidates);
    AddNewSongCandidate(world, player, guitarClass, candidates);
    AddUnpluggedSongCandidate(world, player, guitarClass, event, candidates);
    if (!candidates.empty()) {
        // A new-song encore leaves the double encore every kind.
        uint16_t encoreKind = kNoEncoreKind;
        if (event->GetPropertyValue(eventids::kENCSongKind, &encoreKind,
                                    tun::UInt16Type::kDataType) != 0)
            encoreKind = kNoEncoreKind;
        // The double encore should differ in kind from the encore: after an unplugged encore the
        // unplugged candidate is dropped and the other two remain. After a new song the excluded
        // value is one that no candidate carries, so nothing is dropped.
        const int32_t excluded = encoreKind == kNewSong ? kNoEncoreKind : int32_t(encoreKind);
        std::erase_if(candidates,
                      [&](const TQEncoreCandidate& c) { return c.Kind == excluded; });
    }
    // This comes after the filter, so it also covers a list that the filter emptied, and a random
    // song may follow a random encore.
    if (candidates.empty()) AddRandomSongCandidate(world, player, guitarClass, event, candidates);
    if (candidates.empty()) return;
    const TQEncoreCandidate& chosen = Draw(candidates);
    WriteFlag(*event, eventids::kHasDoubleEncore, true);
    const uint16_t parameter = 90;
    event->SetPropertyValue(eventids::kDENSongParameter, &parameter, tun::UInt16Type::kDataType);
    WriteKind(*event, eventids::kDENSongKind, chosen.Kind);
    WriteText(*event, eventids::kDENSongSource, chosen.Label);
    tun::Entity* song = FreshEncoreSong(world, *event, eventids::kDENSong);
    if (song == nullptr) return;
    WriteText(*song, eventids::kDataAssetIdStr, chosen.DataAssetIdStr);
    WriteModeFlags(*song, chosen.Kind);
}

void RevalidateEncore(ITQPlayNextWorld& world, const std::vector<tov::utf8string>& setList,
                      int32_t player, uint32_t eventId) {
    tun::Entity* event = FindOpenEvent(world, player, eventId);
    bool hasEncore = false;
    if (event == nullptr || !TQPlayNext::ReadBool(*event, eventids::kHasEncore, hasEncore) ||
        !hasEncore)
        return;
    if (Clashes(world, setList, *event, eventids::kENCSong, kEncore)) {
        // The choice runs before the credit, which then works on the event as newly written.
        ChooseEncoreSong(world, player, world.GetPlayerGuitarClass(player), event);
        CreditEncoreSelection(world, event, player);
        return;
    }
    tun::Entity* song = EncoreRef(world, *event, eventids::kENCSong);
    tov::utf8string text;
    tov::ID128 id;
    JSONObjectPtr attributes;
    if (song != nullptr && TQPlayNext::ReadText(*song, eventids::kDataAssetIdStr, text) &&
        id.FromGUIDString(text.c_str()))
        attributes = world.GetSongAttributes(id);
    // The song stays, but the points it requires are worked out again because the set list under
    // it has changed. The attributes are null here if the song's id cannot be read.
    UpdateEncorePointsRequired(world, event, attributes.Get());
}

void RevalidateDoubleEncore(ITQPlayNextWorld& world, const std::vector<tov::utf8string>& setList,
                            int32_t player, uint32_t eventId) {
    tun::Entity* event = FindOpenEvent(world, player, eventId);
    bool hasDouble = false;
    if (event == nullptr || !TQPlayNext::ReadBool(*event, eventids::kHasDoubleEncore, hasDouble) ||
        !hasDouble)
        return;
    bool hasEncore = false;
    // A double encore cannot stand without an encore, so it is removed before its song is even
    // compared.
    if (!TQPlayNext::ReadBool(*event, eventids::kHasEncore, hasEncore) || !hasEncore) {
        ClearDoubleEncore(world, event);
        return;
    }
    if (!Clashes(world, setList, *event, eventids::kDENSong, kDoubleEncore)) return;
    // Forced, so that replacing a clashing song is not lost to the one chance draw that could
    // leave the event without a double encore.
    ChooseDoubleEncoreSong(world, player, world.GetPlayerGuitarClass(player), event, true);
    CreditDoubleEncoreSelection(world, event, player);
}

}  // namespace TQEvents
