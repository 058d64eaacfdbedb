// What the chart, the song directory and the finaliser ask of the session
// (the music service): its song directory, its entity-pool pre-warm lists,
// a value of its game entity and the content mount of a song. The session
// installs its implementation; tests and tools install their own. Without
// one there is no session: no song is found, pool requests are dropped and
// the game entity has no values.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/json/JSONValue.h"
#include "game/play/ChartFileFormat.h"
#include "tov/Math/ID128.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class Category;
class ServiceManager;
struct AssetID;
}  // namespace tov
class TQRefObject;
class TQSongDirectory;
struct TQArrangementInfo;

class IPlaySession {
public:
    virtual ~IPlaySession() = default;

    // Null when the session has none.
    virtual TQSongDirectory* GetSongDirectory() = 0;
    // The service manager the session is registered with; null before it
    // has one.
    virtual tov::ServiceManager* GetSessionServices() { return nullptr; }
    // The two pool-request lists of a chart that was read, appended in file
    // order to the session's pre-warm lists.
    virtual void AddPoolRequests(const TQPoolRequestById* byId, size_t byIdCount,
                                 const TQPoolRequestByName* byName, size_t byNameCount) = 0;
    // A Float64 property of the game entity; false without the entity or the property.
    virtual bool GetGameEntityFloat64(uint32_t propertyId, double& value) = 0;
    // The content-mount name of the song an arrangement belongs to (the
    // package of a downloadable song, else its world); false when unknown.
    virtual bool GetSongContentMountName(const TQArrangementInfo& arrangement,
                                         tov::utf8string& name) = 0;
    // Unloads the song block that the record's song attributes name
    // ("Attributes.BlockAsset"); the caller forgets the record's song entity
    // afterwards.
    virtual void UnloadSongBlock(const TQArrangementInfo& arrangement) = 0;
    // The member of the content database's "Songs" "Entries" under the
    // arrangement's key; null when there is none.
    virtual JSONValuePtr GetSongEntry(const tov::ID128& /*id*/) { return nullptr; }
    // Asks the entity loader for a song's block, its results sent to
    // `answers`; false when no loader takes it.
    virtual bool RequestSongBlockLoad(const tov::AssetID& /*block*/,
                                      const tov::Category& /*answers*/) {
        return false;
    }
    // A manifest named an arrangement the directory did not know; told once
    // per new id.
    virtual void NotifySongAdded(const tov::utf8string& /*displayName*/,
                                 const tov::ID128& /*id*/) {}
    // Writes "AlbumArtPath" into the song attributes the content database
    // keeps for the arrangement. A session without a database drops it.
    virtual void SetSongAlbumArtPath(const tov::ID128& /*id*/, const tov::utf8string& /*path*/) {}
    // The folder of the running program, ending in a separator; album-art
    // paths found by the locator are relative to it.
    virtual tov::utf8string GetNativeExecutablePath() { return tov::utf8string(); }
    // Keeps a counted reference in the player's song-data slot (0 or 1;
    // others are ignored), releasing what was there. A session without
    // slots drops it.
    virtual void SetSongDataSlot(int32_t /*index*/, TQRefObject* /*songData*/) {}
    // What the player's song-data slot holds (not counted for the caller);
    // null when empty or out of range.
    virtual TQRefObject* FindSongData(int32_t /*index*/) { return nullptr; }
};

// Null uninstalls; the session must outlive its installation.
void SetPlaySession(IPlaySession* session);
IPlaySession* GetPlaySession();
