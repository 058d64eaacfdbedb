/*
 * Connects the career's suggestion and event logic to the running session. One shared world object
 * answers that logic's questions from the database, the entity manager and the song saves, with a
 * plain fallback when a service is missing. During a song, TQSessionSongCareer takes the player,
 * song and chart first and then turns recommendations into records on the song's save entity. The
 * publishing functions copy records into JSON on the profile or the transient root, and they must
 * run before the options are built from that JSON.
 */
#include "Application/Win32/session/career/SessionPlayNext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Application/Win32/content/FileSystemSetup.h"
#include "Application/Win32/profiles/ProfileEntities.h"
#include "Application/Win32/profiles/SessionProfiles.h"
#include "Application/Win32/session/career/SessionCareer.h"
#include "Application/Win32/session/career/SessionEvents.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "Application/Win32/session/songs/SessionResults.h"
#include "data/database/DatabaseMessageSystem.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONQuery.h"
#include "data/json/JSONString.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQOptions.h"
#include "data/modules/TQPlayNext.h"
#include "data/modules/TQSongLookups.h"
#include "data/modules/TQUnlocks.h"
#include "data/modules/TQVenues.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "game/career/events/TQEventPanels.h"
#include "game/career/playnext/TQPlayNextOptions.h"
#include "game/career/playnext/TQPlayNextPractice.h"
#include "game/career/stats/TQStats.h"
#include "game/play/ArrangementProgress.h"
#include "game/presentation/highway/InstrumentChoice.h"
#include "game/play/NoteClassification.h"
#include "game/play/PhraseLevels.h"
#include "game/play/PhraseStatsReport.h"
#include "game/play/SongData.h"
#include "game/play/SongDirectory.h"
#include "game/play/SongSaves.h"
#include "tov/Log/Log.h"

namespace {

// The one instance used in this code and handed out by TQGetSessionPlayNextWorld, so the events
// code works on the same world.
TQSessionPlayNextWorld g_playNextWorld;

TQProfileEntityWorld ProfileWorld() {
    return TQSessionProfiles::Get().GetProfileEntityWorld();
}

// Null when there is no database, so callers check the result before reading members.
JSONObjectPtr Attributes(const tov::ID128& song) {
    DatabaseService* database = TQSessionDatabase();
    return database != nullptr ? database->GetSongAttributes(song) : JSONObjectPtr();
}

}  // namespace

ITQPlayNextWorld& TQGetSessionPlayNextWorld() {
    return g_playNextWorld;
}

tun::EntityManager* TQSessionPlayNextWorld::GetEntities() {
    TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr ? session->GetEntityManager() : nullptr;
}

tun::FlatModelManager* TQSessionPlayNextWorld::GetModels() {
    TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr ? session->GetFlatModelManager() : nullptr;
}

tov::utf8string TQSessionPlayNextWorld::GetArrangementDisplayText(const tov::ID128& song) {
    return TQGetArrangementDisplayText(song);
}

bool TQSessionPlayNextWorld::GetTechniqueName(int32_t technique, tov::utf8string& name) {
    return TQGetTechniqueName(technique, name);
}

bool TQSessionPlayNextWorld::GetUnlockTexts(const char* key, tov::utf8string& type,
                                            tov::utf8string& name,
                                            tov::utf8string& description) {
    DatabaseService* database = TQSessionDatabase();
    return database != nullptr && key != nullptr &&
           TQUnlocks::GetUnlockTexts(*database, key, type, name, description);
}

tov::utf8string TQSessionPlayNextWorld::GetStrumfairName(const char* key) {
    tov::utf8string name;
    DatabaseService* database = TQSessionDatabase();
    // The name is still empty here, so a missing database, a null key and an unknown game all come
    // back as an empty name.
    if (database == nullptr || key == nullptr) return name;
    if (const JSONObjectPtr game = TQFindStrumfairGameByUnlockKey(*database, key))
        game->GetStringMember(JSONKey::Intern("Name"), name);
    return name;
}

int32_t TQSessionPlayNextWorld::GetPlayerGuitarClass(int32_t player) {
    return TQGetSessionCareerWorld().GetPlayerGuitarClass(player);
}

int32_t TQSessionPlayNextWorld::GetPlayerIndexOfProfile(tun::Entity* container) {
    // Only player 1 is tested; any other container counts as player 0. The null check comes first
    // because, with no second profile, a null container could otherwise equal a null entity and be
    // taken for player 1.
    return container != nullptr && container == GetProfileEntity(1) ? 1 : 0;
}

int32_t TQSessionPlayNextWorld::GetGuitarClassOfArrangement(const char* songText) {
    tov::ID128 song;
    tov::utf8string name;
    // Class 1 is the fallback for a null text, a text that is no GUID, missing attributes and a
    // missing name. Only the two bass names below give 2, so an arrangement named Lead gives 1.
    if (songText == nullptr || !song.FromGUIDString(songText)) return 1;
    const JSONObjectPtr attributes = Attributes(song);
    if (attributes == nullptr ||
        !attributes->GetStringMember(JSONKey::Intern("ArrangementName"), name))
        return 1;
    return name == tov::utf8string("Bass") || name == tov::utf8string("ArticulationBass") ? 2 : 1;
}

void TQSessionPlayNextWorld::AddQualifiedSong(int32_t player, int32_t guitarClass) {
    TQStats::AddQualifiedSong(TQGetSessionCareerWorld(), player, guitarClass);
}

JSONObjectPtr TQSessionPlayNextWorld::GetProfileObject(int32_t player) {
    DatabaseService* database = TQSessionDatabase();
    return database != nullptr ? database->GetProfile(player) : JSONObjectPtr();
}

JSONObjectPtr TQSessionPlayNextWorld::GetSongAttributes(const tov::ID128& song) {
    return Attributes(song);
}

bool TQSessionPlayNextWorld::IsSongKeyLocked(int32_t player, const char* songKey) {
    DatabaseService* database = TQSessionDatabase();
    // Without a database or a key the song counts as not locked. IsUnlockKeyLocked takes the
    // opposite default.
    return database != nullptr && songKey != nullptr &&
           TQUnlocks::IsSongLocked(*database, player, songKey);
}

tun::Entity* TQSessionPlayNextWorld::GetProfileEntity(int32_t player) {
    return TQGetProfileEntity(ProfileWorld(), player);
}

namespace {

// The session's results ports for the song saves and level lists; false
// before the session and the database are up.
template <typename Use>
bool WithResultsPorts(Use&& use) {
    TQMusicService* session = TQMusicService::GetSession();
    DatabaseService* database = TQSessionDatabase();
    if (session == nullptr || database == nullptr) return false;
    TQSessionResultsPorts ports(*session, session->GetSessionServices(), database);
    return use(ports);
}

}  // namespace

bool TQSessionPlayNextWorld::CountArrangementZeroLevels(int32_t player,
                                                        const char* arrangementName,
                                                        int32_t& count) {
    // The count is written only on success; on false the caller's variable is left alone.
    return arrangementName != nullptr && WithResultsPorts([&](TQSessionResultsPorts& ports) {
               uint32_t zeros = 0;
               if (!TQPhraseLevels::CountLeadingZeroLevels(ports, player, arrangementName, zeros))
                   return false;
               // Clamps before the cast to signed, as a larger number would not fit: 3000000000
               // becomes 2147483647.
               count = zeros > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(zeros);
               return true;
           });
}

int32_t TQSessionPlayNextWorld::GetPlayerPhraseLevel(int32_t player, const tov::ID128& song,
                                                     const char* phrase) {
    // Level 1 is the answer when the ports cannot be had. The result of WithResultsPorts is not
    // needed, since level already holds the fallback.
    int32_t level = 1;
    WithResultsPorts([&](TQSessionResultsPorts& ports) {
        level = TQSongSaves(ports).GetPhraseDifficulty(phrase, player, song);
        return true;
    });
    return level;
}

bool TQSessionPlayNextWorld::GetPlayerAveragePhraseLevel(int32_t player, const tov::ID128& song,
                                                         float& level) {
    const JSONObjectPtr attributes = Attributes(song);
    // The average needs the song's attributes as well as its saves, so missing attributes give
    // false before any ports are built.
    return attributes != nullptr && WithResultsPorts([&](TQSessionResultsPorts& ports) {
               return TQSongSaves(ports).GetAveragePhraseDifficulty(player, *attributes, song,
                                                                    level);
           });
}

bool TQSessionPlayNextWorld::GetRecentSongScores(int32_t player, const tov::ID128& song,
                                                 std::vector<uint64_t>& newestFirst) {
    return WithResultsPorts([&](TQSessionResultsPorts& ports) {
        // Cleared only once the ports exist; without a session or database the caller's list keeps
        // its contents. False also means that the song has no scores.
        newestFirst.clear();
        TQSongSaves(ports).GetRecentScores(player, newestFirst, song);
        return !newestFirst.empty();
    });
}

bool TQSessionPlayNextWorld::GetSongPlayedCount(int32_t player, const tov::ID128& song,
                                                uint32_t& count) {
    return WithResultsPorts([&](TQSessionResultsPorts& ports) {
        int32_t played = 0;
        if (!TQSongSaves(ports).GetPlayedCount(player, song, played)) return false;
        // A negative count becomes 0. Cast straight to unsigned, -1 would turn into 4294967295.
        count = played > 0 ? uint32_t(played) : 0u;
        return true;
    });
}

uint64_t TQSessionPlayNextWorld::RecordSongScore(int32_t player, const tov::ID128& song,
                                                 uint64_t score) {
    // Stays 0 when the score cannot be recorded, so callers see no improvement. Unlike the readers
    // above, the recording is also given the statistics port.
    uint64_t improvement = 0;
    WithResultsPorts([&](TQSessionResultsPorts& ports) {
        improvement = TQSongSaves(ports, ports.Ports().statistics).RecordScore(player, song, score);
        return true;
    });
    return improvement;
}

void TQSessionPlayNextWorld::AddFretvaultPoints(int32_t player, uint64_t amount,
                                                const char* reason) {
    TQStats::AddFretvaultPoints(TQGetSessionCareerWorld(), player, amount, reason);
}

bool TQSessionPlayNextWorld::IsSongUnplugged(int32_t player, const tov::ID128& song) {
    return WithResultsPorts(
        [&](TQSessionResultsPorts& ports) { return TQSongSaves(ports).IsUnplugged(player, song); });
}

tun::Entity* TQSessionPlayNextWorld::GetOrCreateSongStatsEntity(int32_t player,
                                                               const tov::ID128& song) {
    // The entity is carried out through this variable, as WithResultsPorts passes back only a
    // bool. It stays null if the ports are missing.
    tun::Entity* entity = nullptr;
    WithResultsPorts([&](TQSessionResultsPorts& ports) {
        entity = TQSongSaves(ports).GetOrCreateSongEntity(player, song);
        return entity != nullptr;
    });
    return entity;
}

bool TQSessionPlayNextWorld::GetVenueDisplayName(const char* venueKey, tov::utf8string& name) {
    DatabaseService* database = TQSessionDatabase();
    return database != nullptr && venueKey != nullptr &&
           TQVenues::GetStaticVenueName(venueKey, *database, name);
}

bool TQSessionPlayNextWorld::GetVenueAppearanceCounts(int32_t player, const char* venueKey,
                                                      uint32_t& events, uint32_t& songs) {
    DatabaseService* database = TQSessionDatabase();
    const JSONObjectPtr record = database != nullptr && venueKey != nullptr
                                     ? TQVenues::FindProfileVenue(*database, player, venueKey)
                                     : JSONObjectPtr();
    // The two counts are read one after the other, so events may be written even though the song
    // count fails. Both hold only when the result is true.
    return record != nullptr && TQVenueCatalog::GetEventAppearanceCount(record.Get(), events) &&
           TQVenueCatalog::GetSongAppearanceCount(record.Get(), songs);
}

bool TQSessionPlayNextWorld::GetSongTableEntries(int32_t player,
                                                 std::vector<JSONObjectPtr>& out) {
    const JSONObjectPtr profile = GetProfileObject(player);
    const JSONArray* table = profile != nullptr ? TQSongSaves::GetSongTable(profile.Get()) : nullptr;
    // A missing table gives false and leaves the list untouched, while a table without entries
    // gives true and an empty list. GetManifestEntries differs: it answers false when nothing was
    // found.
    if (table == nullptr) return false;
    out.clear();
    // Elements that are not objects are skipped, so positions in the output need not match those
    // in the table.
    for (uint32_t i = 0; i < table->GetCount(); ++i)
        if (JSONObject* entry = TQObjectOf(table->GetAt(i).Get()))
            out.push_back(JSONObjectPtr(entry));
    return true;
}

bool TQSessionPlayNextWorld::GetManifestEntries(std::vector<JSONObjectPtr>& out) {
    DatabaseService* database = TQSessionDatabase();
    const JSONObjectPtr root = database != nullptr ? database->GetRoot() : JSONObjectPtr();
    if (root == nullptr) return false;
    // The manifest's "Entries" is an object keyed by id or an array; the
    // query lists either in its own order.
    JSONQuery query(kJSONQueryUnsorted, root, "Songs.Entries", "", "");
    out.clear();
    for (uint32_t i = 0; i < query.GetCount(); ++i)
        if (JSONObject* entry = TQObjectOf(query.GetAt(i).Get()))
            out.push_back(JSONObjectPtr(entry));
    return !out.empty();
}

bool TQSessionPlayNextWorld::ArrangementFitsGuitarClass(const JSONObject& attributes,
                                                        int32_t guitarClass) {
    return TQAttributesFitGuitarClass(guitarClass, &attributes);
}

bool TQSessionPlayNextWorld::GetSongHighScore(int32_t player, const tov::ID128& song,
                                              uint64_t& score) {
    return WithResultsPorts([&](TQSessionResultsPorts& ports) {
        int32_t high = 0;
        if (!TQSongSaves(ports).GetHighScore(player, song, high)) return false;
        // A negative saved score is raised to 0 before the cast, which would otherwise make it a
        // huge number.
        score = high > 0 ? uint64_t(high) : 0u;
        return true;
    });
}

bool TQSessionPlayNextWorld::HasSongStatsEntity(int32_t player, const tov::ID128& song) {
    return GetSongSaveEntity(player, song) != nullptr;
}

bool TQSessionPlayNextWorld::IsUnlockKeyLocked(int32_t player, const char* key) {
    DatabaseService* database = TQSessionDatabase();
    // Without a database or a key the answer is locked, so nothing is offered as unlocked on
    // missing data.
    return database == nullptr || key == nullptr ||
           TQUnlocks::IsLocked(*database, player, key, "");
}

bool TQSessionPlayNextWorld::ChooseSetListSize(int32_t player, int32_t guitarClass,
                                               const uint32_t* lastSize, uint32_t& count) {
    DatabaseService* database = TQSessionDatabase();
    return database != nullptr &&
           TQEventGeneration::ChooseSetListSize(*database, player, guitarClass, lastSize, count);
}

bool TQSessionPlayNextWorld::GetEventVenues(int32_t player, std::vector<JSONObjectPtr>& out) {
    DatabaseService* database = TQSessionDatabase();
    return database != nullptr && TQVenues::GetEventVenues(*database, out, player);
}

JSONObjectPtr TQSessionPlayNextWorld::FindVenue(const char* venueKey) {
    DatabaseService* database = TQSessionDatabase();
    return database != nullptr ? TQVenueCatalog::FindVenue(venueKey, *database) : JSONObjectPtr();
}

bool TQSessionPlayNextWorld::GetFretvaultPoints(int32_t player, int32_t guitarClass,
                                                uint64_t& points) {
    DatabaseService* database = TQSessionDatabase();
    // False leaves the points unset, so a caller has to choose its own value, as
    // TQSessionGenerateMissingEvent does with 0.
    if (database == nullptr) return false;
    points = database->GetFretvaultPoints(player, guitarClass);
    return true;
}

bool TQSessionPlayNextWorld::GetLastPlayedVenueKey(int32_t player, tov::utf8string& venueKey) {
    DatabaseService* database = TQSessionDatabase();
    return database != nullptr && TQVenues::GetLastPlayedVenueKey(player, *database, venueKey);
}

void TQSessionPlayNextWorld::CreditEventAppearance(int32_t player, const char* venueKey) {
    if (DatabaseService* database = TQSessionDatabase())
        TQVenues::CreditEventAppearance(venueKey, *database, player);
}

void TQSessionPlayNextWorld::MarkProfileChanged(int32_t player) {
    // A change to the entity records becomes known to the database through this forced refresh;
    // without a database there is nothing to tell.
    if (DatabaseService* database = TQSessionDatabase()) database->ForceProfileRefresh(player);
}

// Gathers the arrangements of the song directory as candidates, lets TQPlayNext::AddNewSongs
// choose among them, and logs the items that were added. Returns the number made, or 0 if the
// directory, the profile or the database is missing.
int32_t TQSessionPlayNextAddNewSongs(int32_t player) {
    TQMusicService* session = TQMusicService::GetSession();
    TQSongDirectory* songs = session != nullptr ? session->GetSongDirectory() : nullptr;
    tun::Entity* profile = g_playNextWorld.GetProfileEntity(player);
    DatabaseService* database = TQSessionDatabase();
    if (songs == nullptr || profile == nullptr || database == nullptr) return 0;
    TQSessionResultsPorts ports(*session, session->GetSessionServices(), database);
    TQSongSaves saves(ports);
    std::vector<TQPlayNext::TQNewSongCandidate> candidates;
    for (auto entry = songs->RecordsBegin(); entry != songs->RecordsEnd(); ++entry) {
        TQPlayNext::TQNewSongCandidate candidate;
        candidate.arrangement = entry->first;
        const JSONObjectPtr attributes = Attributes(entry->first);
        // An arrangement without attributes has no song key or name to judge, so it does not
        // become a candidate.
        if (attributes == nullptr) continue;
        attributes->GetBoolMember(JSONKey::Intern("Shipping"), candidate.shipping);
        attributes->GetStringMember(JSONKey::Intern("SongKey"), candidate.songKey);
        attributes->GetStringMember(JSONKey::Intern("ArrangementName"), candidate.arrangementName);
        // A null reference from the search means that this profile has no save for the arrangement
        // yet.
        candidate.hasSongSave = !TQIsNullEntityRef(saves.FindSongEntityID(entry->first, profile->GetID()));
        candidates.push_back(candidate);
    }
    // AddNewSongs returns only a number, so the keys of the active items are noted first and
    // compared afterwards. With a and b before and a, b and c after, only c's command is printed.
    std::vector<std::string> before;
    TQPlayNext::ForEachActiveItem(profile, g_playNextWorld.GetEntities(),
                                  [&](const tov::utf8string& key, tun::Entity&) {
                                      before.push_back(key.c_str());
                                  });
    const int32_t made = TQPlayNext::AddNewSongs(g_playNextWorld, profile, candidates);
    if (made > 0) {
        std::string commands;
        TQPlayNext::ForEachActiveItem(
            profile, g_playNextWorld.GetEntities(), [&](const tov::utf8string& key, tun::Entity& item) {
                // The return leaves the callback for this item only; the walk goes on with the
                // next one. The keys noted before therefore stay out of the line.
                for (const std::string& old : before)
                    if (old == key.c_str()) return;
                tov::utf8string command;
                TQPlayNext::ReadText(item, playnextids::kCompareStr, command);
                if (!commands.empty()) commands += ", ";
                commands += command.c_str();
            });
        std::printf("career: play next +%d items: %s\n", made, commands.c_str());
        // Flushed at once, since output sent to a pipe or a file would otherwise wait in the
        // buffer.
        std::fflush(stdout);
        TOV_LOG(tov::kLogLvl0, "career: play next +%d items: %s", made, commands.c_str());
    }
    return made;
}

// Finds which of the two players owns the profile entity and adds the songs for that player. A
// null reference, or a profile that neither player has signed in, gives 0.
int32_t TQSessionPlayNextAddNewSongsForProfile(tun::EntityID profile) {
    for (int32_t player = 0; player < 2; ++player) {
        tun::Entity* entity = g_playNextWorld.GetProfileEntity(player);
        if (entity != nullptr && !TQIsNullEntityRef(profile) && entity->GetID() == profile)
            return TQSessionPlayNextAddNewSongs(player);
    }
    return 0;
}

void TQSessionPlayNextAfterSong(int32_t player, const tov::ID128& song) {
    TQPlayNext::CleanAfterSong(g_playNextWorld, g_playNextWorld.GetProfileEntity(player), song);
}

namespace {

// One row of the copy from an item's property to a JSON member. The kind picks the reader, so it
// has to match the type of the property.
struct SavedMember {
    const char* name;
    uint32_t id;
    char kind;  // 's' String, 'u' UInt32, 'b' Boolean
};
// The member names here are those found in the published JSON. A property gets there only through
// a row in this table; one with a kind other than the three letters would write nothing.
constexpr SavedMember kSavedMembers[] = {
    {"PlayNextId", playnextids::kPlayNextId, 'u'},
    {"Priority", playnextids::kPriority, 'u'},
    {"CompareStr", playnextids::kCompareStr, 's'},
    {"PlayNextType", playnextids::kPlayNextType, 's'},
    {"PlayNextSubType", playnextids::kPlayNextSubType, 's'},
    {"GameTypeName", playnextids::kGameTypeName, 's'},
    {"Song_DataFileIdStr", playnextids::kSongDataFileIdStr, 's'},
    {"SongDisplayName", playnextids::kSongDisplayName, 's'},
    {"EventId", playnextids::kEventId, 'u'},
    {"SuccessfulPerformance", playnextids::kSuccessfulPerformance, 'b'},
    {"Qualified", playnextids::kQualified, 'b'},
    {"Cleaned", playnextids::kCleaned, 'b'},
    {"MasterPlayNextEvent", playnextids::kMasterPlayNextEvent, 'b'},
    {"GuitarClass", playnextids::kGuitarClass, 's'},
    {"EventTitle", playnextids::kEventTitle, 's'},
    {"UnlockKey", playnextids::kUnlockKey, 's'},
    {"ArticulationName", playnextids::kArticulationName, 's'},
    {"ChordName", playnextids::kChordName, 's'},
    {"StrumfairUnlockKey", playnextids::kStrumfairUnlockKey, 's'},
    {"SectionIndex", playnextids::kSectionIndex, 'u'},
};

}  // namespace

void TQSessionPublishPlayNextSaveData(int32_t player) {
    DatabaseService* database = TQSessionDatabase();
    tun::Entity* profile = g_playNextWorld.GetProfileEntity(player);
    tun::EntityManager* entities = g_playNextWorld.GetEntities();
    const JSONObjectPtr profileObject = database != nullptr ? database->GetProfile(player) : nullptr;
    // If any of the three is missing nothing is written, and a list published earlier stays in
    // place.
    if (profile == nullptr || entities == nullptr || profileObject == nullptr) return;
    JSONArrayPtr list = new JSONArray();
    tun::PropertyKeyList keys;
    profile->GetPropertyKeys(playnextids::kPlayNextSaveData, keys);
    // The list is rebuilt from the keys on each call, so items that have gone drop out. Keys
    // without an item are skipped, and the key itself is not stored, so an index is no substitute
    // for it.
    for (const tov::utf8string& key : keys) {
        tun::Entity* item = TQPlayNext::ItemAtKey(profile, entities, key);
        if (item == nullptr) continue;
        JSONObjectPtr entry = new JSONObject();
        for (const SavedMember& member : kSavedMembers) {
            const JSONKeyPtr name = JSONKey::Intern(member.name);
            tov::utf8string text;
            uint32_t number = 0;
            bool flag = false;
            // The read is part of the condition: if it fails, the tests that follow fail on the
            // kind and the member is left out, instead of being written as an empty or zero value.
            if (member.kind == 's' && TQPlayNext::ReadText(*item, member.id, text))
                entry->SetStringMember(name, text.c_str());
            else if (member.kind == 'u' && TQPlayNext::ReadUInt32(*item, member.id, number))
                entry->SetNumberMember(name, static_cast<double>(number));
            else if (member.kind == 'b' && TQPlayNext::ReadBool(*item, member.id, flag))
                entry->SetMember(name, JSONValuePtr(JSONBoolean::Get(flag)));
        }
        list->Append(JSONValuePtr(entry.Get()));
    }
    // Set even when the list is empty, so that a profile without items does not keep showing old
    // ones.
    profileObject->SetMember(JSONKey::Intern("PlayNextSaveData"), JSONValuePtr(list.Get()));
}

namespace {

// The player's save entity of the song, where the song's suggestions go.
tun::Entity* SongSaveEntity(int32_t player, const tov::ID128& song) {
    TQMusicService* session = TQMusicService::GetSession();
    DatabaseService* database = TQSessionDatabase();
    tun::Entity* profile = g_playNextWorld.GetProfileEntity(player);
    // Null when the session, the database or the player's profile is missing. The recommendation
    // functions below check for it before they add anything to the entity.
    if (session == nullptr || database == nullptr || profile == nullptr) return nullptr;
    TQSessionResultsPorts ports(*session, session->GetSessionServices(), database);
    return TQFindSongSaveEntity(ports, profile, song, false);
}

}  // namespace

// Shows the popup only during an event: the music manager must hold a reference that resolves to
// an entity with a readable event id. At any gap in that chain the call does nothing.
void TQSessionSongCareer::ShowEventSongPopup(const tov::ID128& song, int32_t playerIndex) {
    constexpr uint32_t kCurrentEvent = 0xA610BA18;  // EntityRef, music manager
    TQMusicService* session = TQMusicService::GetSession();
    tun::Entity* manager = session != nullptr ? session->GetMusicManagerEntity() : nullptr;
    tun::EntityID reference = 0;
    // The manager is tested first. It can only be non-null if the session is, so the session may
    // be used in the next test.
    if (manager == nullptr || session->GetEntityManager() == nullptr ||
        manager->GetPropertyValue(kCurrentEvent, &reference, tun::kEntityRefDataType) != 0 ||
        TQIsNullEntityRef(reference))
        return;
    tun::Entity* event = session->GetEntityManager()->LookupEntity(reference);
    uint32_t eventId = 0;
    if (event != nullptr && TQPlayNext::ReadUInt32(*event, playnextids::kEventId, eventId))
        TQEvents::ShowSongPopup(g_playNextWorld, song, eventId, playerIndex);
}

// Must come before the Recommend calls, PlayNextScoreUpdate and PlayNextComplete, which use the
// player stored here. The chart and the levels are kept as plain pointers, so they have to stay
// valid until the last recommendation is made.
void TQSessionSongCareer::BeginRecommendations(int32_t playerIndex, const tov::ID128& song,
                                               const TQSongData* chart,
                                               const TQArrangementProgress* levels) {
    m_player = playerIndex;
    m_song = song;
    // A null chart turns riff and chord recommendations into no-ops. Null levels are accepted: a
    // section is then added with an empty level list and a mastery of 0.
    m_chart = chart;
    m_levels = levels;
}

void TQSessionSongCareer::RecommendRiff(TQPlayNext::RiffKind kind, int32_t phrase,
                                        int32_t section, int32_t level) {
    tun::Entity* profile = g_playNextWorld.GetProfileEntity(m_player);
    tun::Entity* container = SongSaveEntity(m_player, m_song);
    // A negative level ends both paths here, although only the phrase path passes the level on.
    if (m_chart == nullptr || profile == nullptr || container == nullptr || level < 0) return;
    // A section takes precedence over a phrase. If its number is out of range nothing is added,
    // and the phrase is not tried in its place.
    if (section >= 0) {
        if (size_t(section) >= m_chart->sections.size()) return;
        const TQChartSection& record = m_chart->sections[size_t(section)];
        TQPlayNext::TQSectionParameters parameters;
        parameters.counter = profile;
        parameters.sectionIndex = uint32_t(section);
        parameters.section = &record;
        // The levels and the accuracy the player reached in each of the
        // section's phrase iterations.
        float accuracy = 0.0f;
        int32_t counted = 0;
        // Both ends are included, so first 4 and last 6 cover three iterations. A negative first
        // index stops the loop before it starts, and running past the recorded states ends it
        // early with what was counted.
        for (int32_t k = record.firstIteration; k >= 0 && k <= record.lastIteration; ++k) {
            if (m_levels == nullptr || size_t(k) >= m_levels->iterationStates.size()) break;
            const TQPhraseIterationState& state = m_levels->iterationStates[size_t(k)];
            parameters.levels.push_back(state.level);
            // An accuracy that is not finite adds 0 but is still counted, as a single NaN would
            // spoil the whole sum.
            accuracy += std::isfinite(state.accuracy) ? state.accuracy : 0.0f;
            ++counted;
        }
        // The mean as a percentage: accuracies 1.0, 0.5 and NaN give 100 * 1.5 / 3 = 50. With
        // nothing counted it is 0, which avoids a division by zero.
        parameters.mastery = counted > 0 ? 100.0f * accuracy / float(counted) : 0.0f;
        TQPlayNext::AddSection(g_playNextWorld, kind, m_song, container, parameters);
        return;
    }
    // Reached only without a section. The sign is tested before the cast, because a negative
    // number would become a huge index.
    if (phrase < 0 || size_t(phrase) >= m_chart->phrases.size()) return;
    TQPlayNext::AddPhrase(g_playNextWorld, kind, m_chart->phrases[size_t(phrase)], m_song, profile,
                          container, uint32_t(phrase), uint32_t(level));
}

// This and the next two differ only in the kind they pass; the checks and the choice between
// section and phrase are made in RecommendRiff.
void TQSessionSongCareer::RecommendFreeSpeed(int32_t phrase, int32_t section, int32_t level) {
    RecommendRiff(TQPlayNext::RiffKind::FreeSpeed, phrase, section, level);
}

void TQSessionSongCareer::RecommendLeveller(int32_t phrase, int32_t section, int32_t level) {
    RecommendRiff(TQPlayNext::RiffKind::Leveller, phrase, section, level);
}

void TQSessionSongCareer::RecommendAccelerator(int32_t phrase, int32_t section, int32_t level) {
    RecommendRiff(TQPlayNext::RiffKind::Accelerator, phrase, section, level);
}

void TQSessionSongCareer::RecommendChordBook(int32_t chordTemplate) {
    tun::Entity* profile = g_playNextWorld.GetProfileEntity(m_player);
    tun::Entity* container = SongSaveEntity(m_player, m_song);
    // The same rule as for riffs: chart, profile and song save must be there and the index within
    // the chart. The index is passed along with the template it selects.
    if (m_chart == nullptr || profile == nullptr || container == nullptr || chordTemplate < 0 ||
        size_t(chordTemplate) >= m_chart->chordTemplates.size())
        return;
    TQPlayNext::AddChordBook(g_playNextWorld, m_song, container, profile, chordTemplate,
                             m_chart->chordTemplates[size_t(chordTemplate)]);
}

void TQSessionSongCareer::RecommendTechniqueLesson(int32_t technique, const JSONObject*) {
    // Works from the player and song of BeginRecommendations alone, so it needs no chart. The JSON
    // argument is not used.
    TQPlayNext::RecommendArticulation(g_playNextWorld, m_player, m_song, technique);
}

void TQSessionSongCareer::RecommendCommand(const char* command) {
    TQPlayNext::RecommendStrumfair(g_playNextWorld, m_player, m_song, command);
}

void TQSessionSongCareer::PlayNextScoreUpdate(const tov::ID128& song, uint64_t score) {
    // Event points are 32 bits wide, so a larger score is held at the maximum: 5000000000 becomes
    // 4294967295 instead of wrapping to a small number. A score of 0 is not passed on.
    const uint32_t points = score > UINT32_MAX ? UINT32_MAX : uint32_t(score);
    if (points > 0)
        TQPlayNext::SetEventSongPoints(g_playNextWorld, g_playNextWorld.GetProfileEntity(m_player),
                                       song, points);
}

void TQSessionSongCareer::PlayNextComplete(tun::EntityID playNextRecord) {
    TQPlayNext::CleanItemByIds(g_playNextWorld, g_playNextWorld.GetProfileEntity(m_player),
                               playNextRecord);
}

void TQSessionPublishSongPlayNext(int32_t player, const tov::ID128& song) {
    DatabaseService* database = TQSessionDatabase();
    // The list goes to the transient root and not to the profile, unlike the saved items and
    // events.
    const JSONObjectPtr root = database != nullptr ? database->GetTransientRoot() : nullptr;
    if (root == nullptr) return;
    JSONArrayPtr commands = new JSONArray();
    TQPlayNext::ForEachActiveItem(SongSaveEntity(player, song), g_playNextWorld.GetEntities(),
                                  [&](const tov::utf8string&, tun::Entity& item) {
                                      tov::utf8string command;
                                      if (TQPlayNext::ReadText(item, playnextids::kCompareStr,
                                                               command))
                                          commands->Append(JSONValuePtr(new JSONString(command)));
                                  });
    // Replaces the list as a whole, with only the commands that could be read. It is set even if
    // it is empty, so the commands of an earlier song do not linger.
    root->SetMember(JSONKey::Intern("SongPlayNext"), JSONValuePtr(commands.Get()));
}

tun::Entity* TQSessionPlayNextWorld::GetSongSaveEntity(int32_t player, const tov::ID128& song) {
    return SongSaveEntity(player, song);
}

tun::EntityID TQSessionPlayNextWorld::GetCurrentPlayNextItem() {
    // The music manager names the item whose game is being played; the game
    // that ends it clears the reference.
    const TQMusicService* session = TQMusicService::GetSession();
    tun::Entity* manager = session != nullptr ? session->GetMusicManagerEntity() : nullptr;
    tun::EntityID item = 0;
    // Returns 0 when the session or the manager is missing or the property cannot be read, so
    // callers need to know just one value for no item.
    if (manager == nullptr ||
        manager->GetPropertyValue(playnextids::kCurrentPlayNext, &item, tun::kEntityRefDataType) != 0)
        return 0;
    return item;
}

JSONValuePtr TQSessionPlayNextWorld::GetEquippedTones(int32_t player) {
    return TQSession().GetEquippedTones(player);
}

void TQSessionPlayNextWorld::ResetEquippedTone(int32_t player, int32_t slot) {
    const JSONValuePtr slots = GetEquippedTones(player);
    JSONArray* list = slots != nullptr ? slots->AsArray() : nullptr;
    // The sign is tested before the slot is cast, and a slot past the end is ignored: this can
    // replace a tone but not lengthen the list.
    if (list == nullptr || slot < 0 || uint32_t(slot) >= list->GetCount()) return;
    JSONObjectPtr tone = new JSONObject();
    // Class 2, the class that the bass arrangements get above, receives the bass default; any
    // other class receives the common one.
    tone->SetStringMember(JSONKey::Intern("Key"),
                          GetPlayerGuitarClass(player) == 2 ? "DefaultTone_Bass" : "DefaultTone");
    tone->SetMember(JSONKey::Intern("IsCustom"), JSONValuePtr(JSONBoolean::Get(false)));
    // Puts the new object in the list that GetEquippedTones returned, in place of the old tone;
    // the other slots are not touched.
    list->SetAt(JSONValuePtr(tone.Get()), uint32_t(slot));
}

uint32_t TQSessionPlayNextWorld::GetCachedGuitarClass(int32_t player) {
    return TQGetCachedGuitarClass(player);
}

void TQSessionPlayNextWorld::SetCachedGuitarClass(int32_t player, uint32_t guitarClass) {
    TQSetCachedGuitarClass(player, guitarClass);
}

bool TQSessionPlayNextWorld::IsBassContentLoaded() { return IsBassPackReady(); }

void TQSessionPlayNextWorld::SetPlayerOptionString(int32_t player, const char* name,
                                                   const char* text) {
    if (name != nullptr && text != nullptr) TQOptions::SetPlayerOption(player, name, text);
}

void TQSessionPlayNextWorld::RefreshProfileBinding(int32_t player) {
    if (DatabaseService* database = TQSessionDatabase()) database->RefreshProfileBinding(player);
}

void TQSessionPlayNextWorld::UnlockKey(int32_t player, const char* key) {
    DatabaseService* database = TQSessionDatabase();
    // An empty key is refused along with a null one, so the unlock code is not called without a
    // name.
    if (database != nullptr && key != nullptr && key[0] != '\0')
        TQUnlocks::Unlock(*database, player, key, "");
}

JSONObjectPtr TQSessionPlayNextWorld::GetDatabaseRoot() {
    DatabaseService* database = TQSessionDatabase();
    return database != nullptr ? database->GetRoot() : JSONObjectPtr();
}

JSONObjectPtr TQSessionPlayNextWorld::GetTransientRoot() {
    DatabaseService* database = TQSessionDatabase();
    return database != nullptr ? database->GetTransientRoot() : JSONObjectPtr();
}

void TQSessionPlayNextWorld::SendDatabaseMessage(const char* destination, const char* message,
                                                 JSONValue* payload) {
    DatabaseService* database = TQSessionDatabase();
    DatabaseMessageSystem* messages = database != nullptr ? database->GetMessageSystem() : nullptr;
    // A message without a database, a message system, a destination or a name is dropped without
    // notice, as the method returns nothing.
    if (messages != nullptr && destination != nullptr && message != nullptr)
        messages->SendMessage(destination, tov::utf8string(message), payload);
}

bool TQSessionPlayNextWorld::GetSetListSizeRange(int32_t player, int32_t& minimum,
                                                 int32_t& maximum) {
    DatabaseService* database = TQSessionDatabase();
    // Only players 0 and 1 are accepted; other numbers give false before the database is asked.
    return database != nullptr && (player == 0 || player == 1) &&
           TQVenues::GetEventSongRange(*database, player, minimum, maximum);
}

bool TQSessionPlayNextWorld::GetSectionProgress(int32_t player, const char* songText,
                                                const char* sectionName, int32_t sectionNumber,
                                                float& mastery, float& accuracy) {
    DatabaseService* database = TQSessionDatabase();
    // Mastery is computed first and accuracy only if that worked. Mastery may thus be set although
    // the result is false, so both values count only when it is true.
    return database != nullptr && songText != nullptr && sectionName != nullptr &&
           TQComputeSectionMastery(*database, songText, sectionName, player, sectionNumber,
                                   mastery) &&
           TQGetSectionAccuracy(*database, songText, sectionName, player, sectionNumber, accuracy);
}

tov::utf8string TQSessionBuildPlayNextOptions(int32_t player) {
    // Options are built for player 0 only; another player gets an empty line, and nothing is
    // published.
    if (player != 0) return tov::utf8string();
    // The options are built of the profile's saved items and events as
    // published: published now, they are those of the records as they
    // stand (neither member is written with the profile's save).
    TQSessionPublishPlayNextSaveData(player);
    TQSessionPublishEventsSave(player);
    // The build comes after both publications because it reads what they wrote. In the other order
    // it would work from the items and events of an earlier call.
    TQPlayNext::BuildCurrentOptions(g_playNextWorld, player);
    DatabaseService* database = TQSessionDatabase();
    // The profile object is fetched after the build, so the line describes the options just made.
    // The same text is logged and returned.
    const JSONObjectPtr profile = database != nullptr ? database->GetProfile(player) : nullptr;
    const tov::utf8string line(
        (std::string("career: play next options: ") +
         TQPlayNext::DescribeCurrentOptions(profile.Get()).c_str())
            .c_str());
    TOV_LOG(tov::kLogLvl0, "%s", line.c_str());
    return line;
}
