// The session's side of Play Next: the world the career's items reach the
// game through (the session's entity and flat-model managers, the song
// directory's display names, the technique names, the unlock and arcade
// tables of the content database, the players' classes and profile
// entities, the statistics), and the new-song recommendations a signed-in
// player gets.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/career/playnext/TQPlayNextItems.h"

class TQSessionPlayNextWorld final : public ITQPlayNextWorld {
public:
    tun::EntityManager* GetEntities() override;
    tun::FlatModelManager* GetModels() override;
    tov::utf8string GetArrangementDisplayText(const tov::ID128& song) override;
    bool GetTechniqueName(int32_t technique, tov::utf8string& name) override;
    bool GetUnlockTexts(const char* key, tov::utf8string& type, tov::utf8string& name,
                        tov::utf8string& description) override;
    tov::utf8string GetStrumfairName(const char* key) override;
    int32_t GetPlayerGuitarClass(int32_t player) override;
    int32_t GetPlayerIndexOfProfile(tun::Entity* container) override;
    int32_t GetGuitarClassOfArrangement(const char* songText) override;
    void AddQualifiedSong(int32_t player, int32_t guitarClass) override;
    tun::Entity* GetProfileEntity(int32_t player) override;
    tun::Entity* GetSongSaveEntity(int32_t player, const tov::ID128& song) override;
    JSONObjectPtr GetProfileObject(int32_t player) override;
    JSONObjectPtr GetSongAttributes(const tov::ID128& song) override;
    bool IsSongKeyLocked(int32_t player, const char* songKey) override;
    // The player's levels and song records, from the profile's song saves
    // and level lists.
    bool CountArrangementZeroLevels(int32_t player, const char* arrangementName,
                                    int32_t& count) override;
    int32_t GetPlayerPhraseLevel(int32_t player, const tov::ID128& song,
                                 const char* phrase) override;
    bool GetPlayerAveragePhraseLevel(int32_t player, const tov::ID128& song,
                                     float& level) override;
    bool GetRecentSongScores(int32_t player, const tov::ID128& song,
                             std::vector<uint64_t>& newestFirst) override;
    bool GetSongPlayedCount(int32_t player, const tov::ID128& song, uint32_t& count) override;
    uint64_t RecordSongScore(int32_t player, const tov::ID128& song, uint64_t score) override;
    void AddFretvaultPoints(int32_t player, uint64_t amount, const char* reason) override;
    bool IsSongUnplugged(int32_t player, const tov::ID128& song) override;
    tun::Entity* GetOrCreateSongStatsEntity(int32_t player, const tov::ID128& song) override;
    bool GetVenueDisplayName(const char* venueKey, tov::utf8string& name) override;
    bool GetVenueAppearanceCounts(int32_t player, const char* venueKey, uint32_t& events,
                                  uint32_t& songs) override;
    // What the event draws and generation read: the profile's song table,
    // the songs manifest, the venue catalog and the player's venue save.
    bool GetSongTableEntries(int32_t player, std::vector<JSONObjectPtr>& out) override;
    bool GetManifestEntries(std::vector<JSONObjectPtr>& out) override;
    bool ArrangementFitsGuitarClass(const JSONObject& attributes, int32_t guitarClass) override;
    bool GetSongHighScore(int32_t player, const tov::ID128& song, uint64_t& score) override;
    bool HasSongStatsEntity(int32_t player, const tov::ID128& song) override;
    bool IsUnlockKeyLocked(int32_t player, const char* key) override;
    bool ChooseSetListSize(int32_t player, int32_t guitarClass, const uint32_t* lastSize,
                           uint32_t& count) override;
    bool GetEventVenues(int32_t player, std::vector<JSONObjectPtr>& out) override;
    JSONObjectPtr FindVenue(const char* venueKey) override;
    bool GetFretvaultPoints(int32_t player, int32_t guitarClass, uint64_t& points) override;
    bool GetLastPlayedVenueKey(int32_t player, tov::utf8string& venueKey) override;
    void CreditEventAppearance(int32_t player, const char* venueKey) override;
    void MarkProfileChanged(int32_t player) override;
    // The database's roots, its messages, the set-list range and the
    // section records the menus' records read.
    void UnlockKey(int32_t player, const char* key) override;
    // The checks after a profile load: the tone records' slots, the guitar
    // class cache, the bass content, the options and the binding.
    tun::EntityID GetCurrentPlayNextItem() override;
    JSONValuePtr GetEquippedTones(int32_t player) override;
    void ResetEquippedTone(int32_t player, int32_t slot) override;
    uint32_t GetCachedGuitarClass(int32_t player) override;
    void SetCachedGuitarClass(int32_t player, uint32_t guitarClass) override;
    bool IsBassContentLoaded() override;
    void SetPlayerOptionString(int32_t player, const char* name, const char* text) override;
    void RefreshProfileBinding(int32_t player) override;
    JSONObjectPtr GetDatabaseRoot() override;
    JSONObjectPtr GetTransientRoot() override;
    void SendDatabaseMessage(const char* destination, const char* message,
                             JSONValue* payload) override;
    bool GetSetListSizeRange(int32_t player, int32_t& minimum, int32_t& maximum) override;
    bool GetSectionProgress(int32_t player, const char* songText, const char* sectionName,
                            int32_t sectionNumber, float& mastery, float& accuracy) override;
};

ITQPlayNextWorld& TQGetSessionPlayNextWorld();

// "SaveGame_PlayNext_AddNewSongs" for the player: a "NewSong" item for every
// shipping arrangement named "Lead", "Rhythm", "Combo" or "Bass" with a song
// key that the player has no song save of. Logs "career: play next +<n>
// items: <command>, ..." when items were made; answers how many.
int32_t TQSessionPlayNextAddNewSongs(int32_t player);
// The same for the player whose profile entity that is; nothing for any
// other entity.
int32_t TQSessionPlayNextAddNewSongsForProfile(tun::EntityID profile);
// A song played to its end without a play-next item: the song's new,
// practice and untried event items retire, its unqualified event items
// qualify when their points reach their requirement, and so do events.
void TQSessionPlayNextAfterSong(int32_t player, const tov::ID128& song);
// The saved form of the player's items, "PlayNextSaveData" of the profile
// object: each item's identity, kind, song and flags by name, in key order.
void TQSessionPublishPlayNextSaveData(int32_t player);
// The played song's active items by command, "SongPlayNext" of the
// database's transient root: the suggestions the results step made.
void TQSessionPublishSongPlayNext(int32_t player, const tov::ID128& song);
// TQPlayNext::BuildCurrentOptions for the player (only player 0 has
// options), of the saved items and events published first; the line "career: play next options: <command>, ..." (or
// "none") is logged and answered, empty for any other player.
tov::utf8string TQSessionBuildPlayNextOptions(int32_t player);
