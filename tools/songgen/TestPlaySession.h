// A session for tests: it records the pool requests and block unloads it is
// handed, serves a song directory and game-entity values that the test sets,
// and installs itself for its lifetime.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/play/ArrangementInfo.h"
#include "game/play/PlaySession.h"
#include "tov/Assets/AssetID.h"
#include "tov/Messages/Category.h"

namespace songgen {

// The recording lists only grow: no method here empties them, so a test that looks at one step
// clears them first or compares sizes. The served values are read anew at each call, so a test may
// change them between calls.
class TestPlaySession : public IPlaySession {
public:
    // Two of these sessions must not overlap in time, because the destructor installs null and not
    // the session that was there before.
    TestPlaySession() { SetPlaySession(this); }
    ~TestPlaySession() override { SetPlaySession(nullptr); }
    // A copy would uninstall the session when it is destroyed, while the original is still in use.
    TestPlaySession(const TestPlaySession&) = delete;
    TestPlaySession& operator=(const TestPlaySession&) = delete;

    TQSongDirectory* GetSongDirectory() override { return directory; }
    tov::ServiceManager* GetSessionServices() override { return services; }
    // Each pointer goes with its own count; a count of zero adds nothing to that list.
    void AddPoolRequests(const TQPoolRequestById* byId, size_t byIdCount,
                         const TQPoolRequestByName* byName, size_t byNameCount) override {
        poolById.insert(poolById.end(), byId, byId + byIdCount);
        poolByName.insert(poolByName.end(), byName, byName + byNameCount);
    }
    // An unknown property leaves `value` as the caller set it, while a stored 0.0 counts as found.
    bool GetGameEntityFloat64(uint32_t propertyId, double& value) override {
        auto found = entityValues.find(propertyId);
        if (found == entityValues.end()) return false;
        value = found->second;
        return true;
    }
    // The arrangement is ignored: one name serves them all, and an empty `mountName` means that
    // none is mounted.
    bool GetSongContentMountName(const TQArrangementInfo&, tov::utf8string& name) override {
        if (mountName.empty()) return false;
        name = mountName.c_str();
        return true;
    }
    void UnloadSongBlock(const TQArrangementInfo& arrangement) override {
        unloadedBlocks.push_back(arrangement.persistentId);
    }

    JSONValuePtr GetSongEntry(const tov::ID128& id) override {
        auto found = songEntries.find(id);
        return found != songEntries.end() ? found->second : JSONValuePtr();
    }
    // A refused request is not recorded, so `blockLoads` holds accepted ones only.
    bool RequestSongBlockLoad(const tov::AssetID& block, const tov::Category& answers) override {
        if (!takesBlockLoads) return false;
        blockLoads.emplace_back(block.urn.c_str(), answers);
        return true;
    }

    void NotifySongAdded(const tov::utf8string& displayName, const tov::ID128& id) override {
        addedSongs.emplace_back(displayName.c_str(), id);
    }
    void SetSongAlbumArtPath(const tov::ID128& id, const tov::utf8string& path) override {
        albumArtPaths.emplace_back(id, path.c_str());
    }
    tov::utf8string GetNativeExecutablePath() override {
        return tov::utf8string(executablePath.c_str());
    }

    // Borrowed, like `services`: the session never deletes either.
    TQSongDirectory* directory = nullptr;
    std::vector<std::pair<std::string, tov::ID128>> addedSongs;
    std::vector<std::pair<tov::ID128, std::string>> albumArtPaths;
    std::string executablePath;
    tov::ServiceManager* services = nullptr;
    std::vector<TQPoolRequestById> poolById;
    std::vector<TQPoolRequestByName> poolByName;
    std::map<uint32_t, double> entityValues;
    std::string mountName;
    std::vector<tov::ID128> unloadedBlocks;
    std::map<tov::ID128, JSONValuePtr> songEntries;  // "Songs" "Entries" members
    bool takesBlockLoads = true;
    std::vector<std::pair<std::string, tov::Category>> blockLoads;
};

}  // namespace songgen
