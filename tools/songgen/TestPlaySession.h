// A session for tests: it records the pool requests and block unloads it is
// handed, serves a song directory and game-entity values that the test sets,
// and installs itself for its lifetime.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/play/ArrangementInfo.h"
#include "game/play/PlaySession.h"

namespace songgen {

class TestPlaySession : public IPlaySession {
public:
    TestPlaySession() { SetPlaySession(this); }
    ~TestPlaySession() override { SetPlaySession(nullptr); }
    TestPlaySession(const TestPlaySession&) = delete;
    TestPlaySession& operator=(const TestPlaySession&) = delete;

    TQSongDirectory* GetSongDirectory() override { return directory; }
    tov::ServiceManager* GetSessionServices() override { return services; }
    void AddPoolRequests(const TQPoolRequestById* byId, size_t byIdCount,
                         const TQPoolRequestByName* byName, size_t byNameCount) override {
        poolById.insert(poolById.end(), byId, byId + byIdCount);
        poolByName.insert(poolByName.end(), byName, byName + byNameCount);
    }
    bool GetGameEntityFloat64(uint32_t propertyId, double& value) override {
        auto found = entityValues.find(propertyId);
        if (found == entityValues.end()) return false;
        value = found->second;
        return true;
    }
    bool GetSongContentMountName(const TQArrangementInfo&, tov::utf8string& name) override {
        if (mountName.empty()) return false;
        name = mountName.c_str();
        return true;
    }
    void UnloadSongBlock(const TQArrangementInfo& arrangement) override {
        unloadedBlocks.push_back(arrangement.persistentId);
    }

    TQSongDirectory* directory = nullptr;
    tov::ServiceManager* services = nullptr;
    std::vector<TQPoolRequestById> poolById;
    std::vector<TQPoolRequestByName> poolByName;
    std::map<uint32_t, double> entityValues;
    std::string mountName;
    std::vector<tov::ID128> unloadedBlocks;
};

}  // namespace songgen
