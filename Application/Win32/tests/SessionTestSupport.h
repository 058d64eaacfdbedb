// A running session for the tests of its duties: the music service with the
// services it waits for (stand-ins where only presence counts), a content
// database of its own, the hearing-nothing audio service, and the scripts'
// music manager and second entity, whose behaviours record every event with
// its raw arguments. Frames step the master clock and the multimedia timer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Application/Win32/headless/SongPlayerAudioService.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionNeighbours.h"
#include "data/database/DatabaseService.h"
#include "game/play/tests/GameWorld.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Messages/Category.h"
#include "tov/Services/ISystemService.h"

namespace sessiontest {

// A service that only has to be there.
class Present : public tov::ISystemService {
    TOV_DECLARE_CLASS(Present, 0xE0F26E01)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override { return tov::kStepPending; }
};

// An asset locator with no assets but those of `files`: every query is
// answered at its next tick, with the file named for its URI or with no
// location. The shader service asks it for its tags.
class Locator : public tov::IAssetLocatorService {
    TOV_DECLARE_CLASS(Locator, 0xE0F26E04)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    explicit Locator(tov::MessageService* messages) : m_messages(messages) {}
    bool IsAssetServerConnected() const override { return false; }
    bool Locate(tov::utf8string uri, tov::Category reply, int32_t) override;
    bool IsReady() const override { return true; }
    bool SendDetailRequest(const tov::utf8string&, const tov::utf8string&) override { return false; }
    bool SendValue(uint32_t) override { return false; }
    void HandleConnect(tov::StreamMessage*, const tov::Category&) override {}
    int32_t HandleDisconnect(tov::StreamMessage*, const tov::Category&) override { return 0; }
    void HandleAssetConfigMsg(tov::AssetConfigurationMessage*, const tov::Category&) override {}
    void HandleResponse(tov::AssetLocatorResponse*, const tov::Category&) override {}
    void HandleTagsInfoResponse(tov::AssetTagsInfoResponse*, const tov::Category&) override {}
    void SendToAssetServer(tov::IMessage*, const tov::Category&) override {}
    int32_t OnTick() override;

    std::vector<std::string> queries;  // every URI asked for
    std::map<std::string, std::string> files;  // URI -> the path its answer gives

private:
    struct Waiting {
        tov::utf8string uri;
        tov::Category reply;
    };
    tov::MessageService* m_messages;
    std::deque<Waiting> m_waiting;
};

// The engine's start-up and the renderer's shader factory, as the
// program's libraries make them, for the fixture's life (outliving its
// services); a factory made already is left alone.
struct ShaderFactoryHold {
    ShaderFactoryHold();
    ~ShaderFactoryHold();
    ShaderFactoryHold(const ShaderFactoryHold&) = delete;
    ShaderFactoryHold& operator=(const ShaderFactoryHold&) = delete;
    bool made = false;
    bool madeStrings = false;
};

class Render : public tov::ISystemService, public ISessionRender {
    TOV_DECLARE_CLASS(Render, 0xE0F26E02)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override { return tov::kStepPending; }
    bool HasRenderer() const override { return true; }
    bool IsRendererBusy(int32_t query) const override { return query == kTitleQuery && busy; }
    bool busy = false;
};

class Animation : public tov::ISystemService, public ISessionAnimation {
    TOV_DECLARE_CLASS(Animation, 0xE0F26E03)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override { return tov::kStepPending; }
    void PauseAllAnimations() override {}
    void ResumeAllAnimations() override {}
};

// One event a scripts' entity heard: its behaviour and raw arguments.
struct HeardEvent {
    std::string name;
    std::vector<uint8_t> arguments;
};
std::vector<HeardEvent>& HeardEvents();
// The names only, in order.
std::vector<std::string> HeardNames();

// The JSON library from the fixture's first member to its last.
struct JsonLibrary {
    JsonLibrary();
    ~JsonLibrary();
};

class SessionWorld : public testing::Test {
protected:
    // The music-manager model's extra behaviours and properties (model file
    // syntax), before the fixture starts the world.
    explicit SessionWorld(std::string managerExtras = std::string());
    void SetUp() override;
    void TearDown() override;

    // One frame of ms milliseconds on both clocks.
    void Frame(uint32_t ms = 16);
    void Announce() { music->SetMusicManagerEntity(manager->GetID()); }
    DatabaseService& Database() { return *database; }

    std::string managerExtras;
    JsonLibrary json;
    ShaderFactoryHold shaderFactory;
    gameworld::World world;
    tov::SmartPointer<Locator> locator{new Locator(world.messages)};
    tov::SmartPointer<Render> render{new Render()};
    tov::SmartPointer<DatabaseService> database{new DatabaseService()};
    tov::SmartPointer<SongPlayerAudioService> audio{new SongPlayerAudioService()};
    tov::SmartPointer<TQMusicService> music{new TQMusicService()};
    tun::EntityPtr manager;
    tun::EntityPtr hold;
};

}  // namespace sessiontest
