// The player's results per song, in both of their forms.
//
// The JSON form lives in the profile object of the content database:
// "SongsSave"."SongTable", one entry per song ("Song_DataFileIdStr",
// "PlayedCount", "Scores", "HighScore", "Unplugged", "SectionAccuracy",
// "PhrasesSaveData"). Only readers of it live here.
//
// The entity form hangs off the player's profile entity and is saved with
// the profile: one song-saves container (profile property 0x3F3CD219), one
// song-save entity per song under it, keyed "0", "1", ... in the order they
// were made. A song-save entity keeps the last ten scores (keys "0" oldest
// to "9" newest), the high score, per-index values (keys "0" to "50", never
// more) and the song's phrase entities.
//
// Every operation answers false, null or the null id and changes nothing
// when the profile, the container, the entry or the member is missing; the
// integer readers write their output only on success.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "data/json/JSONObject.h"
#include "runtime/tun/Ids.h"
#include "tov/Math/ID128.h"

class ITQResultsData;
class TQArrangementProgress;
class TQGameAction;
class TQSongData;
class ITQStatistics;
class JSONArray;
class JSONObject;
namespace tun {
class Entity;
}

namespace songsaveprops {
constexpr uint32_t kContainer = 0x3F3CD219;  // EntityRef, profile entity
constexpr tun::FlatModelID kContainerModel = 0xA82B2A76;
constexpr uint32_t kSongEntities = 0x10984BFF;  // AssocEntityRef, container
constexpr tun::FlatModelID kSongModel = 0x006C6E41;
constexpr uint32_t kSongId = 0xE7C95B55;          // String, song-save entity
constexpr uint32_t kDisplayText = 0x9DC0ED2B;     // String, song-save entity
constexpr uint32_t kScores = 0x59ECC3F7;          // AssocFloat64, song-save entity
constexpr uint32_t kHighScore = 0x0A010FA3;       // Float64, song-save entity
constexpr uint32_t kIndexValues = 0x633F4487;     // AssocFloat32, song-save entity
constexpr uint32_t kPhraseEntities = 0x9164D91F;  // AssocEntityRef, song-save entity
constexpr tun::FlatModelID kPhraseModel = 0x19AA1FC0;
constexpr uint32_t kPhraseName = 0x03BD1C9B;     // String, phrase entity
constexpr uint32_t kHighestLevel = 0x4AD4044C;   // UInt32, phrase entity
constexpr uint32_t kCurrentLevel = 0xC5B3F313;   // UInt32, phrase entity
constexpr uint32_t kCounter = 0x27A50339;        // SInt32, phrase entity
constexpr uint32_t kMaxDifficulty = 0x8AF9BB88;  // UInt32, phrase entity
}  // namespace songsaveprops

class TQSongSaves {
public:
    // The ten latest scores are kept; the index table has 51 keys.
    static constexpr uint32_t kMaxScores = 10;
    static constexpr uint32_t kIndexKeyCount = 51;

    // `data` gives the entities, models, profile entities and profile
    // objects; `stats` receives the points of a better score (null: none).
    explicit TQSongSaves(ITQResultsData& data, ITQStatistics* stats = nullptr);

    // ---- The JSON form.
    static JSONArray* GetSongTable(const JSONObject* profile);
    static JSONObject* FindSongEntry(const JSONObject* profile, const tov::ID128& song);
    // The first object element whose "Name" is `name`.
    static JSONObject* FindByName(const JSONArray& array, const char* name);
    uint32_t GetTotalPlayedCount(int32_t player);
    bool GetPlayedCount(int32_t player, const tov::ID128& song, int32_t& count);
    bool GetLastScore(int32_t player, const tov::ID128& song, int32_t& score);
    // "HighScore", read only when "Scores" has an element.
    bool GetHighScore(int32_t player, const tov::ID128& song, int32_t& score);
    bool IsUnplugged(int32_t player, const tov::ID128& song);
    JSONArray* GetPhrasesSaveData(int32_t player, const tov::ID128& song);
    // 1 when the name is empty, the data missing, no entry matches or its
    // "Difficulty" is no number.
    int32_t GetPhraseDifficulty(const char* phraseName, int32_t player, const tov::ID128& song);
    // The "IterationCount"-weighted average of the saved difficulties of the
    // arrangement's "Phrases" (unsaved, negative or above 1000 count as 1).
    bool GetAveragePhraseDifficulty(int32_t player, const JSONObject& arrangement,
                                    const tov::ID128& song, float& average);

    // ---- The entity form.
    tun::EntityID GetContainer(tun::EntityID profile);
    tun::EntityID GetOrCreateContainer(tun::EntityID profile);
    bool DeleteContainer(tun::EntityID profile);
    tun::Entity* FindSongEntity(const tov::ID128& song, tun::EntityID container);
    tun::EntityID FindSongEntityID(const tov::ID128& song, tun::EntityID profile);
    tun::Entity* GetSongEntity(int32_t player, const tov::ID128& song);
    tun::Entity* GetOrCreateSongEntity(int32_t player, const tov::ID128& song,
                                       const char* displayText = "");
    // The same on a profile entity the caller holds.
    tun::Entity* FindOrCreateSongEntity(tun::Entity* profile, const tov::ID128& song, bool make,
                                        const char* displayText = "");
    // The phrase entity of that name under the song-save entity, made (keyed
    // by the count of keys before it) when missing.
    tun::Entity* FindOrCreatePhraseEntity(tun::Entity* songSave, const char* phraseName);
    // The saved levels of the song's phrases go into their level records:
    // every record's start level becomes -1 and its starting repetitions 0,
    // then each phrase entity whose name matches a chart phrase (the first
    // of that name) gives its current level and counter. `guitarClass` 1 is
    // the first player, 2 the second.
    void LoadPhraseLevels(int32_t guitarClass, const TQSongData& chart, TQArrangementProgress& levels,
                          const tov::ID128& song);
    // After a song: the song's save entity (made when missing) gets a phrase
    // entity per chart phrase (found by name, else made under the next key),
    // and the saver, when given, is driven in its fixed order: player index
    // and profile, the extra entity, chart and levels, song id, the save
    // entity, Begin, OnPhrase per phrase, End. Each phrase's level reached
    // becomes its saved level, saver or not. Nothing happens without the
    // player's profile or for the zero id.
    void SavePhraseLevels(const TQSongData& chart, TQArrangementProgress& levels,
                          int32_t guitarClass, const tov::ID128& song, tun::Entity* extra,
                          TQGameAction* saver);
    // Every song-save entity of the profile's container (with its phrase
    // entities) is destroyed and the container's map emptied.
    void DestroySongEntities(tun::Entity* profile);
    // DestroySongEntities, then the container itself.
    void DestroyAll(tun::Entity* profile);
    // Replaces the per-index values; elements past index 50 are not stored.
    bool SetIndexValues(const tov::ID128& song, const std::vector<float>& values, int32_t player);
    bool AddScore(const tov::ID128& song, uint64_t score, int32_t player);
    // The stored high score; true when it is not 0.
    bool GetHighScore(const tov::ID128& song, int32_t player, uint64_t& score);
    // Appends the newest scores, newest first, at most 3.
    void GetRecentScores(int32_t player, std::vector<uint64_t>& out, const tov::ID128& song);
    // Books the score and answers its improvement over the high score, which
    // goes to the player's points.
    uint64_t RecordScore(int32_t player, const tov::ID128& song, uint64_t score);
    // "0" ... "50".
    static const char* IndexKey(uint32_t index);

private:
    JSONObject* FindEntry(int32_t player, const tov::ID128& song);
    tun::Entity* Lookup(tun::EntityID id);
    tun::Entity* MakeEntity(tun::FlatModelID model);

    ITQResultsData& m_data;
    ITQStatistics* m_stats;
    JSONObjectPtr m_profileHold;  // keeps the last profile object alive while read
};
