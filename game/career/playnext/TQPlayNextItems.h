// Play-next items: the recommendations of the career, each an entity of one
// of the item models held in a container's "PlayNextSaveData" (the profile,
// or a song's save entity). An item is known by its command text
// (`CompareStr`); builders make one only when no active item has the same
// command. Items are retired (`Cleaned`), never removed one by one.
//
// What the items need of the running game comes through ITQPlayNextWorld.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "data/json/JSONObject.h"
#include "game/play/ChartRecords.h"
#include "game/play/PlayNextItems.h"
#include "tov/Math/ID128.h"
#include "tov/Strings/utf8string.h"

namespace tun {
class FlatModelManager;
}

class ITQPlayNextWorld {
public:
    virtual ~ITQPlayNextWorld() = default;
    virtual tun::EntityManager* GetEntities() = 0;
    virtual tun::FlatModelManager* GetModels() = 0;
    // The arrangement's display name; empty when none is cached.
    virtual tov::utf8string GetArrangementDisplayText(const tov::ID128& song) = 0;
    virtual bool GetTechniqueName(int32_t technique, tov::utf8string& name) = 0;
    virtual bool GetUnlockTexts(const char* key, tov::utf8string& type, tov::utf8string& name,
                                tov::utf8string& description) = 0;
    // The arcade game's "Name"; empty when the key has no game.
    virtual tov::utf8string GetStrumfairName(const char* key) = 0;
    // 1 Standard, 2 Bass.
    virtual int32_t GetPlayerGuitarClass(int32_t player) = 0;
    // 0 or 1 for the players' profile entities, else 0.
    virtual int32_t GetPlayerIndexOfProfile(tun::Entity* container) = 0;
    // 2 for bass arrangements, else 1.
    virtual int32_t GetGuitarClassOfArrangement(const char* songText) = 0;
    virtual void AddQualifiedSong(int32_t player, int32_t guitarClass) = 0;
    // The player's profile entity; null without a loaded profile.
    virtual tun::Entity* GetProfileEntity(int32_t player) = 0;
    // The player's save entity of the song; null when the player never
    // played it.
    virtual tun::Entity* GetSongSaveEntity(int32_t /*player*/, const tov::ID128& /*song*/) {
        return nullptr;
    }
    // The player's profile object ("CurrentPlayNextOptions" among others);
    // null without a profile.
    virtual JSONObjectPtr GetProfileObject(int32_t /*player*/) { return nullptr; }
    // The song's manifest attributes ("SongKey", "Shipping"); null when the
    // song has none.
    virtual JSONObjectPtr GetSongAttributes(const tov::ID128& /*song*/) { return nullptr; }
    // The song key is one of the song unlock keys and the player has it
    // still locked.
    virtual bool IsSongKeyLocked(int32_t /*player*/, const char* /*songKey*/) { return false; }
    // ---- The player's levels the event songs' points read.
    // The leading zero entries of the player's per-level list of the
    // arrangement name; false when the player has none.
    virtual bool CountArrangementZeroLevels(int32_t /*player*/, const char* /*arrangementName*/,
                                            int32_t& /*count*/) {
        return false;
    }
    // The "Difficulty" of the player's phrase record of that name for the
    // song; 1 when there is none.
    virtual int32_t GetPlayerPhraseLevel(int32_t /*player*/, const tov::ID128& /*song*/,
                                         const char* /*phrase*/) {
        return 1;
    }
    // False when the player has no phrase records of the song.
    virtual bool GetPlayerAveragePhraseLevel(int32_t /*player*/, const tov::ID128& /*song*/,
                                             float& /*level*/) {
        return false;
    }
    // ---- The player's record of a song.
    // The recorded scores, newest first; false when there are none.
    virtual bool GetRecentSongScores(int32_t /*player*/, const tov::ID128& /*song*/,
                                     std::vector<uint64_t>& /*newestFirst*/) {
        return false;
    }
    // The song's "PlayedCount"; false without song statistics.
    virtual bool GetSongPlayedCount(int32_t /*player*/, const tov::ID128& /*song*/,
                                    uint32_t& /*count*/) {
        return false;
    }
    // Books the score in the player's record of the song, crediting its
    // improvement over the best to the player's points; answers the
    // improvement.
    virtual uint64_t RecordSongScore(int32_t /*player*/, const tov::ID128& /*song*/,
                                     uint64_t /*score*/) {
        return 0;
    }
    virtual void AddFretvaultPoints(int32_t /*player*/, uint64_t /*amount*/,
                                    const char* /*reason*/) {}
    // ---- What event generation reads.
    // The player's record of the song marks it played unplugged.
    virtual bool IsSongUnplugged(int32_t /*player*/, const tov::ID128& /*song*/) { return false; }
    // The player's song statistics entity of the song (its save entity),
    // made when missing; null without a profile.
    virtual tun::Entity* GetOrCreateSongStatsEntity(int32_t player, const tov::ID128& song) {
        return GetSongSaveEntity(player, song);
    }
    // The venue's display name; false when the venue has no record.
    virtual bool GetVenueDisplayName(const char* /*venueKey*/, tov::utf8string& /*name*/) {
        return false;
    }
    // The player's venue record's counts; false without the record or a
    // readable count.
    virtual bool GetVenueAppearanceCounts(int32_t /*player*/, const char* /*venueKey*/,
                                          uint32_t& /*events*/, uint32_t& /*songs*/) {
        return false;
    }
    // ---- What the encore draws read.
    // The entries of the player's song table ("Song_DataFileIdStr",
    // "PlayedCount", "Unplugged", the assignment counts); false without a
    // profile object or a table.
    virtual bool GetSongTableEntries(int32_t /*player*/, std::vector<JSONObjectPtr>& /*out*/) {
        return false;
    }
    // The entries of the songs manifest query ("PersistentID",
    // "Attributes"); false when the query answers nothing.
    virtual bool GetManifestEntries(std::vector<JSONObjectPtr>& /*out*/) { return false; }
    // The arrangement of these attributes can be played by the class.
    virtual bool ArrangementFitsGuitarClass(const JSONObject& /*attributes*/,
                                            int32_t /*guitarClass*/) {
        return false;
    }
    // The song's "HighScore" under "Scores" in the player's song save.
    virtual bool GetSongHighScore(int32_t /*player*/, const tov::ID128& /*song*/,
                                  uint64_t& /*score*/) {
        return false;
    }
    // The player has a per-song event statistics record of the song.
    virtual bool HasSongStatsEntity(int32_t /*player*/, const tov::ID128& /*song*/) {
        return false;
    }
    // The unlock key is still locked for the player; an unknown key is.
    virtual bool IsUnlockKeyLocked(int32_t /*player*/, const char* /*key*/) { return true; }
    // ---- What choosing a venue and a set-list size reads.
    // The number of songs for the player's points; the last size when the
    // player has one. False when the points have no size.
    virtual bool ChooseSetListSize(int32_t /*player*/, int32_t /*guitarClass*/,
                                   const uint32_t* /*lastSize*/, uint32_t& /*count*/) {
        return false;
    }
    // The venue records open to events ("EventAllowed", an unlock key the
    // player has unlocked).
    virtual bool GetEventVenues(int32_t /*player*/, std::vector<JSONObjectPtr>& /*out*/) {
        return false;
    }
    virtual JSONObjectPtr FindVenue(const char* /*venueKey*/) { return nullptr; }
    virtual bool GetFretvaultPoints(int32_t /*player*/, int32_t /*guitarClass*/,
                                    uint64_t& /*points*/) {
        return false;
    }
    // The player's venue save's "LastPlayedVenueKey".
    virtual bool GetLastPlayedVenueKey(int32_t /*player*/, tov::utf8string& /*venueKey*/) {
        return false;
    }
    // One more event appearance at the venue in the player's venue save.
    virtual void CreditEventAppearance(int32_t /*player*/, const char* /*venueKey*/) {}
    // The player's profile is to be saved.
    virtual void MarkProfileChanged(int32_t /*player*/) {}
    // ---- What the checks after a profile load read and repair.
    // The Play Next item whose game is being played (the session root's
    // CurrentPlayNext); 0 for none.
    virtual tun::EntityID GetCurrentPlayNextItem() { return 0; }
    // The player's equipped tone slots for the current guitar class (an
    // array of {"Key", "IsCustom"}), or null.
    virtual JSONValuePtr GetEquippedTones(int32_t /*player*/) { return nullptr; }
    // Equips the default tone of the player's class in the slot.
    virtual void ResetEquippedTone(int32_t /*player*/, int32_t /*slot*/) {}
    // The per-player guitar class cache: 1, 2, or 255 when nothing is
    // cached (the class is then the player's option).
    virtual uint32_t GetCachedGuitarClass(int32_t /*player*/) { return 255; }
    virtual void SetCachedGuitarClass(int32_t /*player*/, uint32_t /*guitarClass*/) {}
    // The bass content is loaded.
    virtual bool IsBassContentLoaded() { return false; }
    virtual void SetPlayerOptionString(int32_t /*player*/, const char* /*name*/,
                                       const char* /*text*/) {}
    // The player's profile binding is to be brought up to date.
    virtual void RefreshProfileBinding(int32_t /*player*/) {}
    // Unlocks the key for the player (the unlock's instance text empty).
    virtual void UnlockKey(int32_t /*player*/, const char* /*key*/) {}
    // ---- What the menus' records read and where they go.
    // The content database's root (the catalogs "Techniques", "Strumfair",
    // "Guitars", "Tones", "Unlocks", "Songs"); null before the database.
    virtual JSONObjectPtr GetDatabaseRoot() { return nullptr; }
    // The database's transient root, where the menus read the shown panels.
    virtual JSONObjectPtr GetTransientRoot() { return nullptr; }
    // A database message to the handlers of the destination ("HUD").
    virtual void SendDatabaseMessage(const char* /*destination*/, const char* /*message*/,
                                     JSONValue* /*payload*/) {}
    // The set-list size a player may customise an event to, for the
    // player's points; false for players other than 0 and 1.
    virtual bool GetSetListSizeRange(int32_t /*player*/, int32_t& /*minimum*/,
                                     int32_t& /*maximum*/) {
        return false;
    }
    // The player's mastery of and accuracy on a section of the song, as
    // fractions; false when the section or its records are missing.
    virtual bool GetSectionProgress(int32_t /*player*/, const char* /*songText*/,
                                    const char* /*sectionName*/, int32_t /*sectionNumber*/,
                                    float& /*mastery*/, float& /*accuracy*/) {
        return false;
    }
};

namespace TQPlayNext {

// A name text of a chart record: at most its 32 bytes, cut where no NUL
// ends it (charts are outside input).
tov::utf8string ChartName(const char (&name)[kChartNameSize]);

// ---- Commands.
tov::utf8string FormatAddEventCommand(int32_t eventId);
tov::utf8string FormatEventUnqualifiedSongCommand(const char* songText, int32_t eventId);
tov::utf8string FormatEventUntriedSongCommand(const char* songText);
tov::utf8string FormatNewSongCommand(const char* songIdText);
tov::utf8string FormatPracticeSongCommand(const char* songIdText);
tov::utf8string FormatArticulationCommand(const char* name, int32_t technique);
tov::utf8string FormatChordBookCommand(const char* songIdText, int32_t chord);
tov::utf8string FormatStrumfairCommand(const char* gameName);
tov::utf8string FormatUnlockCommand(const char* unlockKey);
tov::utf8string FormatAcceleratorSectionCommand(const char* songIdText,
                                                const TQChartSection& section);
tov::utf8string FormatFreeSpeedSectionCommand(const char* songIdText,
                                              const TQChartSection& section);
tov::utf8string FormatLevellerSectionCommand(const char* songIdText,
                                             const TQChartSection& section);

enum class RiffKind { Accelerator, FreeSpeed, Leveller };
// "<display> - [<kind>] Phrase <phrase>/<level>" and the command around it.
tov::utf8string FormatPhraseLabel(RiffKind kind, const char* displayName,
                                  const char* phraseName, int32_t level);
tov::utf8string FormatPhraseCommand(RiffKind kind, const char* label, const char* songIdText,
                                    const char* phraseName, int32_t level);

// ---- Items.
// The new item in the first free slot of the container's list (a missing
// key or a null id below the count, else the count); null when the model
// gives no entity. The entity manager owns it.
tun::Entity* CreateItem(ITQPlayNextWorld& world, tun::Entity* container, uint32_t modelId);

// ---- Builders (nothing when an active item has the same command).
void AddEvent(ITQPlayNextWorld& world, tun::Entity* counter, tun::Entity* container,
              tun::Entity* event);
void AddEventUnqualifiedSong(ITQPlayNextWorld& world, tun::Entity* eventSong,
                             tun::Entity* container, tun::Entity* event);
void AddEventUntriedSong(ITQPlayNextWorld& world, tun::Entity* eventSong,
                         tun::Entity* container, tun::Entity* event);
void AddNewSong(ITQPlayNextWorld& world, const tov::ID128& song, tun::Entity* counter,
                tun::Entity* container);
void AddPracticeSong(ITQPlayNextWorld& world, const tov::ID128& song, tun::Entity* counter,
                     tun::Entity* container);
void AddArticulation(ITQPlayNextWorld& world, int32_t technique, tun::Entity* counter,
                     tun::Entity* container);
void AddChordBook(ITQPlayNextWorld& world, const tov::ID128& song, tun::Entity* container,
                  tun::Entity* counter, int32_t chord, const TQChordTemplate& chordTemplate);

struct TQSectionParameters {
    tun::Entity* counter = nullptr;
    uint32_t sectionIndex = 0;
    const TQChartSection* section = nullptr;
    std::vector<int32_t> levels;  // one per phrase iteration of the section
    float mastery = 0.0f;
};
void AddSection(ITQPlayNextWorld& world, RiffKind kind, const tov::ID128& song,
                tun::Entity* container, const TQSectionParameters& parameters);
void AddPhrase(ITQPlayNextWorld& world, RiffKind kind, const TQChartPhrase& phrase,
               const tov::ID128& song, tun::Entity* counter, tun::Entity* container,
               uint32_t phraseIndex, uint32_t phraseLevel);
void AddStrumfair(ITQPlayNextWorld& world, tun::Entity* counter, tun::Entity* container,
                  const char* gameKey);
void AddUnlock(ITQPlayNextWorld& world, tun::Entity* container, const char* unlockKey);

// The results step's technique and arcade recommendations after a song:
// items of the player's save entity of the song, counted by the profile.
// Nothing without either.
void RecommendArticulation(ITQPlayNextWorld& world, int32_t player, const tov::ID128& song,
                           int32_t technique);
// The command of an arcade recommendation is the game's key.
void RecommendStrumfair(ITQPlayNextWorld& world, int32_t player, const tov::ID128& song,
                        const char* gameKey);

// The songs of the arrangements that ship, have a song key and one of the
// names "Lead", "Rhythm", "Combo", "Bass", and that the player never saved.
struct TQNewSongCandidate {
    tov::ID128 arrangement;
    bool shipping = false;
    tov::utf8string songKey;
    tov::utf8string arrangementName;
    bool hasSongSave = false;
};
// Answers how many items it made.
int32_t AddNewSongs(ITQPlayNextWorld& world, tun::Entity* container,
                    const std::vector<TQNewSongCandidate>& arrangements);

// ---- Look-ups and marks.
tun::Entity* FindItem(ITQPlayNextWorld& world, tun::Entity* container, const char* command);
void MarkSuccessful(ITQPlayNextWorld& world, tun::Entity* container, const char* command);
// Every shown option of the player ("CurrentPlayNextOptions" of the
// profile object) names its item by "CompareStr"; those items are no longer
// new. Elements without the text are skipped.
void MarkCurrentPlayNextsNonNew(ITQPlayNextWorld& world, int32_t player);
void SetQualifiedByCommand(ITQPlayNextWorld& world, tun::Entity* container, const char* command);
void ClearQualifiedByCommand(ITQPlayNextWorld& world, tun::Entity* container,
                             const char* command);

// ---- Clean-up after a played item or song.
void CleanItem(ITQPlayNextWorld& world, tun::Entity* container, tun::Entity* item);
void CleanAfterSong(ITQPlayNextWorld& world, tun::Entity* container, const tov::ID128& song);
void CleanEventSongItems(ITQPlayNextWorld& world, tun::Entity& eventItem,
                         tun::Entity* container);
void SetEventSongPoints(ITQPlayNextWorld& world, tun::Entity* container,
                        const tov::ID128& song, uint32_t points);
void QualifySongItems(ITQPlayNextWorld& world, tun::Entity* container, const char* songText);
void QualifyEvents(ITQPlayNextWorld& world, tun::Entity* container);

// ---- The master event of the player's guitar class.
void ClearMasterEvents(ITQPlayNextWorld& world, tun::Entity* container);
bool SetMasterEvent(ITQPlayNextWorld& world, tun::Entity* container, tun::Entity* item);
bool SelectMasterEvent(ITQPlayNextWorld& world, tun::Entity* container, uint32_t eventId);
bool SelectNextMasterEvent(ITQPlayNextWorld& world, tun::Entity* container);

// ---- Entry points by player or by entity id (nothing without a profile
// entity or for a null id).
// The career scripts' forms by entity ids: nothing for a null id or a
// missing entity.
tun::Entity* LookupEntity(ITQPlayNextWorld& world, tun::EntityID id);
void AddEventByIds(ITQPlayNextWorld& world, tun::EntityID profile, tun::EntityID event);
void AddEventUnqualifiedSongByIds(ITQPlayNextWorld& world, tun::EntityID profile,
                                  tun::EntityID event, tun::EntityID eventSong);
void AddEventUntriedSongByIds(ITQPlayNextWorld& world, tun::EntityID profile,
                              tun::EntityID event, tun::EntityID eventSong);
void MarkSuccessfulForProfileId(ITQPlayNextWorld& world, tun::EntityID profile,
                                const char* command);
void ForceCleanForProfileId(ITQPlayNextWorld& world, tun::EntityID profile, const char* command);
void CleanForProfileId(ITQPlayNextWorld& world, tun::EntityID profile, const char* command);
bool SelectMasterEventForProfileId(ITQPlayNextWorld& world, tun::EntityID profile,
                                   uint32_t eventId);
bool SelectNextMasterEventForProfileId(ITQPlayNextWorld& world, tun::EntityID profile);
void AddUnlockForPlayer(ITQPlayNextWorld& world, int32_t player, const char* unlockKey);
tun::Entity* FindItemForPlayer(ITQPlayNextWorld& world, const char* command, int32_t player);
// The active item of the command in the player's save entity of the song;
// null for an empty command, a zero song or no profile or song save.
tun::Entity* FindSongItem(ITQPlayNextWorld& world, int32_t player, const tov::ID128& song,
                          const char* command);
void MarkSuccessfulForPlayer(ITQPlayNextWorld& world, int32_t player, const char* command);
void ForceCleanForPlayer(ITQPlayNextWorld& world, int32_t player, const char* command);
void Clean(ITQPlayNextWorld& world, const char* command, int32_t player);
bool SelectMasterEventForPlayer(ITQPlayNextWorld& world, uint32_t eventId, int32_t player);
bool SelectNextMasterEventForPlayer(ITQPlayNextWorld& world, int32_t player);

}  // namespace TQPlayNext
