// The directory of every song arrangement the installed content offers: one
// arrangement record per persistent id, a use count of each record's loaded
// chart, the block loads it waits for, and the locate requests for asset
// names it watches. The session holds one for the whole run and subscribes it
// to its categories; the rest of the game reaches it through the session.
//
// Main thread only (the session's steps and the message service's
// deliveries); the directory's own count is plain and it takes no locks.
#pragma once

#include <cstdint>
#include <map>

#include "data/json/JSONValue.h"
#include "game/play/ArrangementInfo.h"
#include "tov/Assets/AssetID.h"
#include "tov/Messages/Category.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"

class JSONObject;
namespace tov {
class AssetLocatorResponse;
class MessageService;
class ServiceManager;
}  // namespace tov
namespace tun {
class Entity;
class EntityChangeMessage;
class EntityLoadResult;
}  // namespace tun
class TQSongDirectory;
class ITQSongScripts;

// What handles the directory's messages: the song-manifest code, which the
// session installs.
class ISongDirectoryHandlers {
public:
    virtual ~ISongDirectoryHandlers() = default;
    virtual void OnLocatorAnswer(TQSongDirectory& directory, tov::AssetLocatorResponse& answer,
                                 const tov::Category& category) = 0;
};

// A block load the directory asked the entity loader for on behalf of one
// arrangement. It lives until the first of: the loader reports every entity
// of the block added, the arrangement's chart is set or fails, the
// directory's shutdown.
struct TQSongAssetEntry {
    tov::AssetID blockAsset;   // the block asked for; only its URN text names it
    tov::ID128 arrangementId;  // the record the block was loaded for
};

// The model of arrangement entities and the property holding their song asset.
inline constexpr uint32_t kTQArrangementModelID = 0xDB94CCF8;
inline constexpr uint32_t kTQArrangementAssetProperty = 0xF4D807C8;

// True when the entity's model includes the arrangement model and its asset
// property reads as an asset id, which `asset` then holds. The property is
// not read for other entities.
bool TQIsArrangementEntity(tun::Entity* entity, tov::AssetID& asset);

class TQSongDirectory : public tov::IBase {
    TOV_DECLARE_CLASS(TQSongDirectory, 0x07011016)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Slots of the directory's categories. The four response slots answer
    // locates of song assets, second assets, album art and chart files read
    // at once (the watched names' relocates are chart files too).
    static constexpr int32_t kFirstResponseSlot = 0;
    static constexpr int32_t kSongAssetSlot = 0;
    static constexpr int32_t kSecondAssetSlot = 1;
    static constexpr int32_t kAlbumArtSlot = 2;
    static constexpr int32_t kSongDataSlot = 3;
    static constexpr int32_t kWatchedNameSlot = 3;  // answers to watched-name locates
    static constexpr int32_t kOwnCategorySlot = 4;
    static constexpr int32_t kBlockSlot = 4;  // the entity loader's answers on song blocks
    static constexpr int32_t kCategoryCount = 5;

    // `services` finds the asset locator for watched names; it may be null.
    explicit TQSongDirectory(tov::ServiceManager* services, uint8_t flag = 0);
    ~TQSongDirectory() override;
    TQSongDirectory(const TQSongDirectory&) = delete;
    TQSongDirectory& operator=(const TQSongDirectory&) = delete;

    // ---- Lookups through the session's directory; the all-zero id is no song.

    static TQArrangementInfo* FindSong(const tov::ID128& id);
    static bool HasSong(const tov::ID128& id) { return FindSong(id) != nullptr; }
    static bool IsSongDataLoadedOrPending(const tov::ID128& id);
    // One more use of the record's chart data; the record or null.
    static TQArrangementInfo* AddSongDataRef(const tov::ID128& id);
    // One use less; the last releases the chart, clears the load state and
    // unloads a held block. A count already at 0 stays there.
    static TQArrangementInfo* ReleaseSongData(const tov::ID128& id);

    // ---- The record map, in byte order of the ids.

    using RecordMap = std::map<tov::ID128, TQArrangementInfo, std::less<tov::ID128>,
                               tov::StdAllocator<std::pair<const tov::ID128, TQArrangementInfo>>>;

    // For walks in id order.
    RecordMap::const_iterator RecordsBegin() const { return m_records.begin(); }
    RecordMap::const_iterator RecordsEnd() const { return m_records.end(); }
    TQArrangementInfo* FindArrangement(const tov::ID128& id);
    bool CopyRecord(const tov::ID128& id, TQArrangementInfo& out) const;
    // The first record, in map order, whose display name equals the text.
    bool CopyArrangementByDisplayName(const char* text, TQArrangementInfo& out) const;
    // The id of the first record, in map order, whose display name equals the
    // text byte for byte; the zero id when none.
    tov::ID128 GetArrangementIDByDisplayName(const char* text) const;
    // The first record, in map order, whose song-asset (second-asset) URN
    // equals the text byte for byte; null when none. Locator answers name
    // their record this way.
    TQArrangementInfo* FindBySongAssetURN(const tov::utf8string& urn);
    TQArrangementInfo* FindBySecondAssetURN(const tov::utf8string& urn);
    // False, the existing record kept, when the id is there already.
    bool InsertRecord(const tov::ID128& id, const TQArrangementInfo& record);
    void EraseArrangement(const tov::ID128& id);
    void EraseAllRecords();
    size_t GetRecordCount() const { return m_records.size(); }

    // ---- Manifests

    // Every entry of the manifest's "Entries" whose key is a persistent id
    // and that names what a record needs becomes a record, unless its id is
    // listed already (the first entry of an id wins); each new id is told to
    // the session once. The song asset and a URN album art are asked of the
    // asset locator on their categories. Answers how many records were added.
    size_t AddArrangementsFromManifest(const JSONObject& root);

    // ---- Song entities

    // A song entity's record, from the entity and the asset its model's
    // asset property gives (`given`). Without `rebuild`, an id listed already
    // only learns its song entity (and reads its chart when a block load was
    // waiting for it). Otherwise a record is read from the entity's
    // properties and the given asset becomes its song asset, located on the
    // song-asset category; it is filed, and told to the session, unless its
    // id is listed already. Nothing is read when a property the record needs
    // is missing, the display name is empty, the given asset is no URN or is
    // the entity's own song asset. True when a record was filed.
    bool AddArrangementFromEntity(tun::Entity& entity, const tov::AssetID& given, bool rebuild);
    // An added (updated) song entity: AddArrangementFromEntity with rebuild
    // 0 (1). Updates count only while the session has its services and the
    // asset is a URN.
    void HandleEntityDiscoverMessage(tun::EntityChangeMessage* message,
                                     const tov::Category& category);
    void HandleEntityUpdatedMessage(tun::EntityChangeMessage* message,
                                    const tov::Category& category);

    // ---- Chart data on demand

    // One more use of the record's chart: the first use starts its load,
    // through the chart file when the record has a song entity or its
    // content names the file, else through the song's block. The handle is
    // the id; the zero id when the id is not listed.
    tov::ID128 AcquireSongData(const tov::ID128& id);
    // Asks the entity loader, through the session, for the block the song's
    // "Attributes.BlockAsset" names, and waits for it; its song entity then
    // reads the chart. False, the load failed, when the song names no block
    // or no loader takes it.
    bool LoadSongBlock(TQArrangementInfo& record);
    // Reads the record's chart file now (LoadSongDataFile, then
    // OnSongDataRead); false when there is none or it does not read.
    bool ReadSongDataFile(TQArrangementInfo& record);

    // ---- Locator answers

    // A locator answer on one of the response categories fills the records
    // whose URN it answers: the song asset's file name and path, the second
    // asset's path, the album art's path in the content database, or the
    // chart read from the located file. Answers on other categories are
    // ignored.
    void HandleAssetLocatorResponse(tov::AssetLocatorResponse& response,
                                    const tov::Category& category);
    // For every record whose album-art URN equals `urn`, the session writes
    // the path into the song's attributes.
    void SetAlbumArtPath(const tov::utf8string& urn, const tov::utf8string& path);

    // ---- Chart file reads

    // A chart read started for a record names it by its persistent id: the
    // record can be erased (its entity removed) before the read ends, and a
    // read that ends for an id no longer listed drops its chart.
    struct SongDataRequest {
        tov::SmartPointer<TQSongDirectory> directory;
        tov::ID128 id;
    };
    // False, the load failed, when the record has no song asset path.
    bool LoadSongDataFile(TQArrangementInfo& record, SongDataRequest& request);
    // The end of a read started by LoadSongDataFile, with the path read.
    // False when the record is gone or its chart does not read.
    static bool OnSongDataRead(SongDataRequest& request, const char* path);

    // ---- Pending block loads and chart states

    void AddPendingBlockLoad(const tov::AssetID& blockAsset, const tov::ID128& arrangementId);
    bool HasPendingBlockLoad(const tov::ID128& arrangementId) const;
    // Every entry of the record's arrangement leaves; the rest keep their order.
    void DropPendingBlocksOf(const TQArrangementInfo& record);
    // Every entry whose block URN equals the asset's, whatever its flag and value.
    void DropPendingBlocksByURN(const tov::AssetID& blockAsset);
    // Ends a chart load without a chart: the record's pending blocks go, its
    // chart is released and the load counts as failed.
    void MarkChartFailed(TQArrangementInfo& record);
    // Ends a chart load with `chart`: the record's pending blocks go and the
    // record holds the chart with one reference of its own, the reference
    // handed over being released on return.
    void SetChart(TQArrangementInfo& record, TQSongDataPtr chart);
    TQArray<TQSongAssetEntry>& GetAssetList() { return m_assets; }

    // ---- Watched names

    void AddWatchedName(const tov::utf8string& name);
    // When the location text contains a watched name (the first in list
    // order), asks the asset locator to look the asset name up again with
    // answers on the watched-name category; true when asked. Without a
    // locator nothing is asked.
    bool RelocateIfWatched(const tov::utf8string& assetName, const tov::utf8string& location);
    // The same with the asset name as its own location.
    bool CheckWatchedNames(const tov::utf8string& assetName) {
        return RelocateIfWatched(assetName, assetName);
    }

    // ---- Messages

    // The category every game object listens on, where entity changes are announced.
    static tov::Category GetProcessWideCategory();
    // Fills the four response slots and the own slot and subscribes to the
    // process-wide category, the own category and the four response ones.
    void Subscribe(tov::MessageService& messages);
    // Unsubscribes from the same six and empties the asset list.
    void Unsubscribe(tov::MessageService& messages);
    // The session's shutdown step: empties the pending block loads, then
    // unsubscribes when the session's message service is there.
    void Shutdown();
    const tov::Category& GetCategory(int32_t slot) const;
    void SetHandlers(ISongDirectoryHandlers* handlers) { m_handlers = handlers; }
    void HandleLocatorAnswer(tov::AssetLocatorResponse* answer, const tov::Category& category);
    // A removed arrangement entity: a record read from the manifests only
    // forgets its song entity; one built from the entity is erased.
    void HandleEntityRemoved(tun::EntityChangeMessage* message, const tov::Category& category);
    // A block whose every entity was added is no longer waited for.
    void HandleEntityLoadResult(tun::EntityLoadResult* result, const tov::Category& category);

    uint8_t GetFlag() const { return m_flag; }
    void SetFlag(uint8_t flag) { m_flag = flag; }

private:
    // The services given at construction, else the session's; null without either.
    tov::ServiceManager* GetServices() const;

    RecordMap m_records;
    uint8_t m_flag;
    TQArray<TQSongAssetEntry> m_assets;
    TQArray<tov::utf8string> m_watchedNames;
    tov::Category m_categories[kCategoryCount];
    uint8_t m_subscribed = 0;
    tov::ServiceManager* m_services;
    ISongDirectoryHandlers* m_handlers = nullptr;
};

// A 16-byte persistent id that holds one use of its record's chart data.
class TQSongRef {
public:
    TQSongRef() = default;
    explicit TQSongRef(const tov::ID128& id);
    TQSongRef(const TQSongRef& other) : TQSongRef(other.m_id) {}
    TQSongRef& operator=(const TQSongRef& other);
    ~TQSongRef();

    // Gives the use back and holds no id.
    void Reset();
    const tov::ID128& GetID() const { return m_id; }

private:
    tov::ID128 m_id;
};

// Reads the asset id at the dotted path of `value` ("Attributes.BlockAsset"):
// true, `out` holding it, only for a text that begins with "urn:".
bool TQReadAssetIDAttribute(tov::AssetID& out, JSONValuePtr value, const char* path);

// Reads the chart file at `path` for the record: a chart that reads is stored
// in the record, one that does not is released and marks the load failed
// (cleared by the last ReleaseSongData). The pending mark ends either way.
bool TQLoadArrangementChart(TQArrangementInfo& record, const char* path);

// The file name a location names: the text after its last backslash (or
// slash) without its last four characters; empty when shorter than four.
tov::utf8string TQLocatedFileName(const tov::utf8string& path);

// The display name of the arrangement with that key; empty when absent.
tov::utf8string TQGetArrangementDisplayText(const tov::ID128& key);
// The arrangement's name ("Lead", "Bass", ...); empty when absent.
tov::utf8string TQGetArrangementName(const tov::ID128& key);
// The name of the arrangement the music manager's entity names by its id
// text; empty when it names none or the text is no id.
tov::utf8string TQGetCurrentArrangementName(ITQSongScripts& scripts);
