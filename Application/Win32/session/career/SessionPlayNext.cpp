#include "Application/Win32/session/career/SessionPlayNext.h"

#include <string>
#include <vector>

#include "Application/Win32/profiles/ProfileEntities.h"
#include "Application/Win32/profiles/SessionProfiles.h"
#include "Application/Win32/session/career/SessionCareer.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONKey.h"
#include "data/modules/TQPlayNext.h"
#include "data/modules/TQUnlocks.h"
#include "game/career/stats/TQStats.h"
#include "game/play/NoteClassification.h"
#include "game/play/SongDirectory.h"
#include "game/play/SongSaves.h"
#include "tov/Log/Log.h"

namespace {

TQSessionPlayNextWorld g_playNextWorld;

TQProfileEntityWorld ProfileWorld() {
    return TQSessionProfiles::Get().GetProfileEntityWorld();
}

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
    if (database == nullptr || key == nullptr) return name;
    if (const JSONObjectPtr game = TQFindStrumfairGameByUnlockKey(*database, key))
        game->GetStringMember(JSONKey::Intern("Name"), name);
    return name;
}

int32_t TQSessionPlayNextWorld::GetPlayerGuitarClass(int32_t player) {
    return TQGetSessionCareerWorld().GetPlayerGuitarClass(player);
}

int32_t TQSessionPlayNextWorld::GetPlayerIndexOfProfile(tun::Entity* container) {
    return container != nullptr && container == GetProfileEntity(1) ? 1 : 0;
}

int32_t TQSessionPlayNextWorld::GetGuitarClassOfArrangement(const char* songText) {
    tov::ID128 song;
    tov::utf8string name;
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

tun::Entity* TQSessionPlayNextWorld::GetProfileEntity(int32_t player) {
    return TQGetProfileEntity(ProfileWorld(), player);
}

int32_t TQSessionPlayNextAddNewSongs(int32_t player) {
    TQMusicService* session = TQMusicService::GetSession();
    TQSongDirectory* songs = session != nullptr ? session->GetSongDirectory() : nullptr;
    tun::Entity* profile = g_playNextWorld.GetProfileEntity(player);
    DatabaseService* database = TQSessionDatabase();
    if (songs == nullptr || profile == nullptr || database == nullptr) return 0;
    const JSONObjectPtr profileObject = database->GetProfile(player);
    std::vector<TQPlayNext::TQNewSongCandidate> candidates;
    for (auto entry = songs->RecordsBegin(); entry != songs->RecordsEnd(); ++entry) {
        TQPlayNext::TQNewSongCandidate candidate;
        candidate.arrangement = entry->first;
        const JSONObjectPtr attributes = Attributes(entry->first);
        if (attributes == nullptr) continue;
        attributes->GetBoolMember(JSONKey::Intern("Shipping"), candidate.shipping);
        attributes->GetStringMember(JSONKey::Intern("SongKey"), candidate.songKey);
        attributes->GetStringMember(JSONKey::Intern("ArrangementName"), candidate.arrangementName);
        // The saved form of the player's song saves.
        candidate.hasSongSave =
            TQSongSaves::FindSongEntry(profileObject.Get(), entry->first) != nullptr;
        candidates.push_back(candidate);
    }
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
                for (const std::string& old : before)
                    if (old == key.c_str()) return;
                tov::utf8string command;
                TQPlayNext::ReadText(item, playnextids::kCompareStr, command);
                if (!commands.empty()) commands += ", ";
                commands += command.c_str();
            });
        TOV_LOG(tov::kLogLvl0, "career: play next +%d items: %s", made, commands.c_str());
    }
    return made;
}
