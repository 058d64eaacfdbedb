// The directory of every song arrangement the installed content offers: one
// arrangement record per persistent id, a use count of each record's loaded
// chart, and the locate requests for asset names it watches. The session
// holds one for the whole run and subscribes it to its categories; the rest
// of the game reaches it through the session.
//
// Main thread only; the directory's own count is plain.
#pragma once

#include <cstdint>
#include <map>

#include "game/play/ArrangementInfo.h"
#include "tov/Messages/Category.h"
#include "tov/Object/IBase.h"

namespace tov {
class AssetLocatorResponse;
class MessageService;
class ServiceManager;
}  // namespace tov
class TQSongDirectory;

// What handles the directory's messages: the song-manifest code, which the
// session installs.
class ISongDirectoryHandlers {
public:
    virtual ~ISongDirectoryHandlers() = default;
    virtual void OnLocatorAnswer(TQSongDirectory& directory, tov::AssetLocatorResponse& answer,
                                 const tov::Category& category) = 0;
};

// An asset the directory waits for, with the four values its loader keeps.
struct TQSongAssetEntry {
    tov::utf8string assetURN;
    uint32_t values[4] = {0, 0, 0, 0};
};

class TQSongDirectory : public tov::IBase {
    TOV_DECLARE_CLASS(TQSongDirectory, 0x07011016)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Slots of the directory's categories.
    static constexpr int32_t kFirstResponseSlot = 0;
    static constexpr int32_t kWatchedNameSlot = 3;  // answers to watched-name locates
    static constexpr int32_t kOwnCategorySlot = 4;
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

    TQArrangementInfo* FindRecord(const tov::ID128& id);
    bool CopyRecord(const tov::ID128& id, TQArrangementInfo& out) const;
    // The first record, in map order, whose display name equals the text.
    bool CopyRecordByDisplayName(const char* text, TQArrangementInfo& out) const;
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
    void EraseRecord(const tov::ID128& id);
    void EraseAllRecords();
    size_t GetRecordCount() const { return m_records.size(); }

    // ---- Watched names and the asset list

    void AddWatchedName(const tov::utf8string& name);
    // When the asset name contains a watched name, asks the asset locator to
    // locate it with answers on the watched-name category; true when sent.
    bool CheckWatchedNames(const tov::utf8string& assetName);
    TQArray<TQSongAssetEntry>& GetAssetList() { return m_assets; }

    // ---- Messages

    // The category every game object listens on, where entity changes are announced.
    static tov::Category GetProcessWideCategory();
    // Fills the four response slots and the own slot and subscribes to the
    // process-wide category, the own category and the four response ones.
    void Subscribe(tov::MessageService& messages);
    // Unsubscribes from the same six and empties the asset list.
    void Unsubscribe(tov::MessageService& messages);
    const tov::Category& GetCategory(int32_t slot) const;
    void SetHandlers(ISongDirectoryHandlers* handlers) { m_handlers = handlers; }
    void HandleLocatorAnswer(tov::AssetLocatorResponse* answer, const tov::Category& category);

    uint8_t GetFlag() const { return m_flag; }
    void SetFlag(uint8_t flag) { m_flag = flag; }

private:
    using RecordMap = std::map<tov::ID128, TQArrangementInfo, std::less<tov::ID128>,
                               tov::StdAllocator<std::pair<const tov::ID128, TQArrangementInfo>>>;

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

// Reads the chart file at `path` for the record: a chart that reads is stored
// in the record, one that does not is released and marks the load failed
// (cleared by the last ReleaseSongData). The pending mark ends either way.
bool TQLoadArrangementChart(TQArrangementInfo& record, const char* path);

// The display name of the arrangement with that key; empty when absent.
tov::utf8string TQGetArrangementDisplayText(const tov::ID128& key);
