// The session's minigame port: a minigame made through the game registry
// and ticked by the real music service runs its screens on the session's
// entities, and its HUD calls are recorded; keyed entity lists, the shared
// loading entity, world texts, the curtain's node, node colours and the
// release of a surplus entity's scene reach the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Application/Win32/headless/SongPlayerAudioService.h"
#include "Application/Win32/profiles/SessionProfiles.h"
#include "Application/Win32/session/music/BombDefuserWorld.h"
#include "Application/Win32/session/music/MinigameServices.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionDetectionEnvironment.h"
#include "Application/Win32/session/music/SuperSliderWorld.h"
#include "game/presentation/render/AlphaSortingProperty.h"
#include "game/presentation/render/ObjectEffectProperty.h"
#include "Application/Win32/tests/ProfilesTestSupport.h"
#include "Application/Win32/tests/SessionTestSupport.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONPathHelpers.h"
#include "data/json/JSONString.h"
#include "game/minigames/framework/MessageFactory.h"
#include "game/notedetect/DetectionEnvironment.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteMatcher.h"
#include "game/minigames/framework/Minigame.h"
#include "game/minigames/framework/MinigameScoreTable.h"
#include "game/play/GameRegistry.h"
#include "game/play/tests/GameWorld.h"
#include "game/presentation/render/PostEffectFinish.h"
#include "game/presentation/render/PostEffects.h"
#include "game/presentation/texts/WorldTextManager.h"
#include "platform/cloud/CloudFolder.h"
#include "platform/time/MultimediaTime.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/main/stream/KyStream.h"
#include "runtime/tiv/scenegraph/KYFFactory.h"
#include "runtime/tiv/scenegraph/SceneGraphCache.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Log/Logger.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

// A minigame whose title waits three frames and whose intro ends the game.
class SessionTestMinigame : public TQMinigame {
public:
    const char* GetScoreKey() override { return "SessionTest"; }
    const char* GetGameTypeName() override { return "MinigameSessionTest"; }
    uint16_t UpdateTitle(float dt) override {
        BodyUpdateTitle(dt);
        return GetFramesInState() >= 3 ? 3 : 1;
    }
    uint16_t UpdateIntro(float dt) override {
        ++introFrames;
        return 2;
    }
    int32_t introFrames = 0;
};

TQGame* MakeSessionTestMinigame() {
    return new SessionTestMinigame();
}

const bool s_registered =
    TQRegisterGameType("MinigameSessionTest", &MakeSessionTestMinigame);

class MiniStandIn : public tov::ISystemService {
    TOV_DECLARE_CLASS(MiniStandIn, 0xE0F26C11)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnInit() override { return tov::kStepComplete; }
    int32_t OnTick() override { return tov::kStepPending; }
};

class MiniRenderStandIn : public tov::ISystemService, public ISessionRender {
    TOV_DECLARE_CLASS(MiniRenderStandIn, 0xE0F26C12)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override { return tov::kStepPending; }
    bool HasRenderer() const override { return true; }
};

class MiniSequence : public tun::IAnimationSequence {
public:
    float GetFrequency() const override { return frequency; }
    void SetFrequency(float value) override { frequency = value; }
    float GetWeight() const override { return 1.0f; }
    void SetWeight(float) override {}
    float GetDuration() const override { return 1.5f; }
    float frequency = 1.0f;
};

// One actor whose resets and target sequences are counted.
class MiniActor : public tun::IActorAnimation {
public:
    uint32_t GetSequenceID(const tov::utf8string& name) const override {
        auto found = sequenceIds.find(std::string(name.c_str()));
        return found != sequenceIds.end() ? found->second : tun::kNoSequence;
    }
    bool GetSequenceName(uint32_t, tov::utf8string&) const override { return false; }
    uint32_t GetCurrentSequenceID() const override { return 0; }
    uint32_t GetNextSequenceID() const override { return tun::kNoSequence; }
    uint32_t GetTargetSequenceID() const override { return target; }
    int32_t GetTransitionState() const override { return 0; }
    void SetTargetAnimation(uint32_t id) override {
        target = id;
        ++targetsSet;
    }
    void Reset() override { ++resets; }
    tun::IAnimationSequence* GetActiveSequence(uint32_t) override { return nullptr; }
    tun::IAnimationSequence* GetSequence(uint32_t id) override {
        for (const auto& [name, known] : sequenceIds)
            if (known == id) return &sequence;
        return nullptr;
    }
    void ClearTextKeyCallbacks() override {}
    void GetActiveSequenceNames(tun::TextList&) const override {}
    bool IsControllerPaused() const override { return false; }
    void SetControllerPaused(bool) override {}
    double GetLastUpdateTime() const override { return 0.0; }
    void SetPauseTime(double) override {}
    void MarkControllerForUpdate() override {}
    std::map<std::string, uint32_t> sequenceIds;
    MiniSequence sequence;
    uint32_t target = tun::kNoSequence;
    int32_t targetsSet = 0;
    int32_t resets = 0;
};

class MiniAnimationStandIn : public tov::ISystemService,
                             public ISessionAnimation,
                             public tun::IAnimationService {
    TOV_DECLARE_CLASS(MiniAnimationStandIn, 0xE0F26C13)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override { return tov::kStepPending; }
    void PauseAllAnimations() override {}
    void ResumeAllAnimations() override {}
    tun::IActorAnimation* GetActorAnimation(tun::EntityID entity) override {
        return entity == actorEntity ? &actor : nullptr;
    }
    bool ActivateSequence(tun::EntityID, uint32_t, bool, int32_t, float, float, float, uint32_t,
                          float, float, bool, float) override {
        return false;
    }
    bool DeactivateSequence(tun::EntityID, uint32_t, float) override { return false; }
    bool ListenForTextKey(tun::EntityID, const tov::utf8string&, const tov::utf8string*,
                          uint32_t) override {
        return false;
    }
    tun::EntityID actorEntity = 0;
    MiniActor actor;
};

}  // namespace

TOV_IMPLEMENT_CLASS(MiniStandIn, tov::ISystemService)
TOV_IMPLEMENT_CLASS(MiniRenderStandIn, tov::ISystemService)
TOV_IMPLEMENT_CLASS(MiniAnimationStandIn, tov::ISystemService)

namespace {

TEST(SessionMinigameServices, ATestGameTickedByTheMusicServiceRunsItsScreens) {
    ASSERT_TRUE(s_registered);
    win32::UseManualMultimediaTime(1000);
    profiletest::JsonLibrary json;
    gameworld::World world;
    tov::SmartPointer<MiniStandIn> light{new MiniStandIn()};
    tov::SmartPointer<MiniStandIn> database{new MiniStandIn()};
    tov::SmartPointer<MiniAnimationStandIn> animation{new MiniAnimationStandIn()};
    tov::SmartPointer<MiniRenderStandIn> render{new MiniRenderStandIn()};
    tov::SmartPointer<SongPlayerAudioService> audio{new SongPlayerAudioService()};
    tov::SmartPointer<TQMusicService> music{new TQMusicService()};
    auto reg = [&](tov::ClassID id, tov::ISystemService* service, int32_t priority) {
        ASSERT_NE(world.services->RegisterSystemService(id, service, priority), 0);
    };
    reg(0x0700000E, new MiniStandIn(), 2110);
    reg(0x07001004, new MiniStandIn(), 2200);
    reg(TQMusicService::kLightServiceClassID, light, 1480);
    reg(tun::kAnimationServiceClassID, animation, 1800);
    reg(TQMusicService::kRenderServiceClassID, render, 1000);
    reg(TQMusicService::kDatabaseServiceClassID, database, 2000);
    reg(AudioService::kClassID, audio, audio->GetPriority());
    reg(TQMusicService::kClassID, music, music->GetPriority());

    world.AddModel(gameworld::Model(
        "TQMusicManager", 800,
        gameworld::Property(TQMusicService::kSecondEntityProperty, "SessionHold", "EntityRef",
                            "") +
            gameworld::Property(minigame_property::kInitMagic, "InitMagic", "SInt32", "2")));
    world.AddModel(gameworld::Model(
        "MusicHold", 801,
        gameworld::Property(TQMusicService::kHoldFrameProperty, "HoldFrame", "Boolean", "false") +
            gameworld::Property(minigame_property::kStillLoading, "StillLoading", "Boolean",
                                "false")));
    world.AddModel(gameworld::Model(
        "MinigameEntity", 802,
        gameworld::Property(minigame_property::kState, "MinigameState", "SInt32", "0") +
            gameworld::Property(minigame_property::kUiMovie, "UiMovie", "EntityRef", "")));
    world.AddModel(gameworld::Model("HudMovie", 803, ""));
    world.Start();
    tun::EntityPtr manager = world.Spawn("TQMusicManager");
    tun::EntityPtr hold = world.Spawn("MusicHold");
    tun::EntityPtr gameEntity = world.Spawn("MinigameEntity");
    tun::EntityPtr movie = world.Spawn("HudMovie");
    const tun::EntityID holdId = hold->GetID();
    ASSERT_EQ(manager->SetPropertyValue(TQMusicService::kSecondEntityProperty, &holdId,
                                        tun::kEntityRefDataType),
              0);
    const tun::EntityID movieId = movie->GetID();
    ASSERT_EQ(gameEntity->SetPropertyValue(minigame_property::kUiMovie, &movieId,
                                           tun::kEntityRefDataType),
              0);
    ASSERT_TRUE(music->IsInitDone());

    // The music service installed its port when it started.
    auto* installed = dynamic_cast<TQSessionMinigameServices*>(GetMinigameServices());
    ASSERT_NE(installed, nullptr);
    TQSessionMinigameServices& port = *installed;
    music->SetMusicManagerEntity(manager->GetID());
    music->CreateGame("MinigameSessionTest");
    auto* game = static_cast<SessionTestMinigame*>(TQMusicService::GetCurrentGame());
    ASSERT_NE(game, nullptr);
    game->InitWithEntity(gameEntity->GetID(), 0);
    ASSERT_TRUE(game->IsInitialized());
    music->RequestGameStart();

    std::vector<int32_t> states;
    auto published = [&] {
        int32_t state = -1;
        gameEntity->GetPropertyValue(minigame_property::kState, &state, tun::SInt32Type::kDataType);
        return state;
    };
    // No asset web names the highway's models: the scene state does not wait
    // for a noteway, and that is said once, not every frame it is asked.
    tov::DestroyLogger();
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 400 && game->introFrames == 0; ++frame) {
        win32::StepMultimediaTime(16);
        world.Frame(0.016);
        if (states.empty() || states.back() != published()) states.push_back(published());
    }
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string noHighway = "the content has no note highway";
    const size_t said = log.find(noHighway);
    EXPECT_NE(said, std::string::npos) << log;
    EXPECT_EQ(log.find(noHighway, said + 1), std::string::npos) << log;
    EXPECT_FALSE(port.IsNotewayLoading());
    std::vector<std::array<float, 3>> frets;
    float stringZ = 0.0f;
    EXPECT_FALSE(port.GetHighwayFrets(frets, stringZ));
    EXPECT_TRUE(frets.empty());
    // Loading, game start, scene, the fade, the title, the fade, the intro,
    // whose first answer (2) fades back towards the title.
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 11, 4, 11, 5, 11}));
    EXPECT_EQ(game->introFrames, 1);
    const std::vector<std::string>& hud = port.GetHudCalls();
    EXPECT_NE(std::find(hud.begin(), hud.end(), "updateScore [\"0\", \"Nobody\"]"), hud.end());
    EXPECT_NE(std::find(hud.begin(), hud.end(), "showAllInTitle \"true\""), hud.end());
    EXPECT_EQ(game->GetState(), kMinigameTransition);
    EXPECT_EQ(game->GetPendingState(), kMinigameTitle);

    // Actor calls reach the animation service's actor of the entity; an
    // entity without one, or no entity, changes nothing.
    animation->actorEntity = movieId;
    port.ResetAnimation(movieId);
    port.RestartAnimation(movieId);
    port.RestartAnimation(gameEntity->GetID());
    port.ResetAnimation(kNoMinigameEntity);
    EXPECT_EQ(animation->actor.resets, 1);
    EXPECT_EQ(animation->actor.targetsSet, 1);
    EXPECT_EQ(animation->actor.target, 0u);
    // A named sequence becomes the target by its id at the speed asked (a
    // speed not above 0 plays at 1) and answers its length; an unknown
    // name, or an entity without an actor, sets nothing.
    animation->actor.sequenceIds = {{"Walk", 3u}, {"Die", 7u}};
    EXPECT_EQ(port.PlaySequence(movieId, "Die", 2.0f), 1.5f);
    EXPECT_EQ(animation->actor.target, 7u);
    EXPECT_EQ(animation->actor.sequence.frequency, 2.0f);
    EXPECT_EQ(port.PlaySequence(movieId, "Walk", -3.0f), 1.5f);
    EXPECT_EQ(animation->actor.sequence.frequency, 1.0f);
    EXPECT_EQ(animation->actor.target, 3u);
    EXPECT_EQ(port.PlaySequence(movieId, "Run", 1.0f), -1.0f);
    EXPECT_EQ(port.PlaySequence(gameEntity->GetID(), "Walk", 1.0f), -1.0f);
    EXPECT_EQ(port.PlaySequence(movieId, nullptr, 1.0f), -1.0f);
    EXPECT_EQ(animation->actor.target, 3u);
    EXPECT_EQ(animation->actor.targetsSet, 3);
    // No tone system and no detection hosts in this session: no tone is
    // activated and the detector's questions hear nothing.
    EXPECT_FALSE(port.ActivateTone(1, "Preset_Test"));
    EXPECT_FALSE(port.ActivateTone(-1, "Preset_Test"));
    port.DeactivateTones();
    int32_t frameId = -1;
    const int32_t open[6] = {40, 45, 50, 55, 59, 64};
    EXPECT_EQ(port.FindRecentMatch(0, frameId), -1);
    EXPECT_FALSE(port.StrumOpenStrings(0, open, 6));
    EXPECT_EQ(port.MatchedNoteNear(0, 40), -1);
    EXPECT_EQ(port.LastNoteNear(0, 40), -1);

    music->DestroyGame();
    win32::UseSystemMultimediaTime();
}

}  // namespace

namespace {

class SessionMinigameData : public sessiontest::SessionWorld {};

TEST_F(SessionMinigameData, RowsGoToTheFirstProfileAsObjectsOfTextAndComeBack) {
    TQSessionMinigameServices port(*music);
    std::vector<MinigameDataRow> rows(3);
    rows[0].isLocalPlayer = true;
    rows[0].name = "Alice";
    rows[0].strings["Score"] = "120";
    rows[1].hasName = true;
    rows[1].name = "Bob";
    rows[1].strings["Score"] = "90";
    rows[1].strings["Level"] = "2";
    rows[2].hasName = true;
    rows[2].name = "Nobody";
    port.WriteDataRows("Strumfair.LocalHighScores.MinigameTest", rows);

    JSONObjectPtr profile = Database().GetProfile(0);
    ASSERT_NE(profile, nullptr);
    JSONArray* stored = JSONGetArrayAtPath("Strumfair.LocalHighScores.MinigameTest", profile.Get());
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->GetCount(), 3u);
    const JSONObject* first = stored->GetAt(0)->AsObject();
    ASSERT_NE(first, nullptr);
    bool local = false;
    EXPECT_TRUE(first->GetBoolMember(JSONKey::Intern("IsLocalPlayer"), local));
    EXPECT_TRUE(local);
    tov::utf8string text;
    EXPECT_FALSE(first->GetStringMember(JSONKey::Intern("PlayerName"), text));
    // Column values are stored as text, not as numbers.
    EXPECT_TRUE(first->GetStringMember(JSONKey::Intern("Score"), text));
    EXPECT_STREQ(text.c_str(), "120");

    std::vector<MinigameDataRow> back;
    ASSERT_TRUE(port.ReadDataRows("Strumfair.LocalHighScores.MinigameTest", "PlayerName", back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_TRUE(back[0].isLocalPlayer);
    EXPECT_FALSE(back[0].hasName);
    EXPECT_FALSE(back[1].isLocalPlayer);
    EXPECT_TRUE(back[1].hasName);
    EXPECT_STREQ(back[1].name.c_str(), "Bob");
    EXPECT_STREQ(back[1].strings["Level"].c_str(), "2");
    EXPECT_STREQ(back[2].name.c_str(), "Nobody");

    // A key that holds no array, a missing key, and elements that are no
    // objects or carry numbers (the online preview cache's form).
    profile->SetPath("Strumfair.LocalHighScores.Other", JSONValuePtr(new JSONString("x")));
    EXPECT_FALSE(port.ReadDataRows("Strumfair.LocalHighScores.Other", "PlayerName", back));
    EXPECT_FALSE(port.ReadDataRows("Strumfair.LocalHighScores.None", "PlayerName", back));
    JSONPtr<JSONArray> cache(new JSONArray());
    cache->Append(JSONValuePtr(new JSONString("no object")));
    JSONObjectPtr entry(new JSONObject());
    entry->SetStringMember(JSONKey::Intern("Gamertag"), "Zed");
    entry->SetNumberMember(JSONKey::Intern("Score"), 1e12);
    entry->SetNumberMember(JSONKey::Intern("Level"), 3.0);
    cache->Append(entry);
    profile->SetPath("Online.Cache", cache);
    ASSERT_TRUE(port.ReadDataRows("Online.Cache", "Gamertag", back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_FALSE(back[0].isObject);
    EXPECT_TRUE(back[1].hasName);
    EXPECT_STREQ(back[1].name.c_str(), "Zed");
    EXPECT_EQ(back[1].integers["Score"], 2147483647);
    EXPECT_EQ(back[1].integers["Level"], 3);
}

// A game's own records beside its table: objects without a player name,
// whose counts are numbers.
TEST_F(SessionMinigameData, UnnamedRowsKeepTheirNumbers) {
    TQSessionMinigameServices port(*music);
    std::vector<MinigameDataRow> rows(1);
    rows[0].strings["name"] = "Scale";
    rows[0].integers["score"] = 4200;
    port.WriteDataRows("Strumfair.LocalHighScores.Specific.MinigameTest", rows);
    JSONObjectPtr profile = Database().GetProfile(0);
    ASSERT_NE(profile, nullptr);
    JSONArray* stored =
        JSONGetArrayAtPath("Strumfair.LocalHighScores.Specific.MinigameTest", profile.Get());
    ASSERT_NE(stored, nullptr);
    const JSONObject* object = stored->GetAt(0)->AsObject();
    ASSERT_NE(object, nullptr);
    tov::utf8string text;
    EXPECT_FALSE(object->GetStringMember(JSONKey::Intern("PlayerName"), text));
    int32_t score = 0;
    EXPECT_TRUE(object->GetIntMember(JSONKey::Intern("score"), score));
    EXPECT_EQ(score, 4200);
    std::vector<MinigameDataRow> back;
    ASSERT_TRUE(port.ReadDataRows("Strumfair.LocalHighScores.Specific.MinigameTest", nullptr, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].integers["score"], 4200);
    EXPECT_STREQ(back[0].strings["name"].c_str(), "Scale");
}

// The geese table as a round leaves it: the default ranks with one new row.
TQMinigameScoreTable GeeseTable(int32_t score, const char* name) {
    TQMinigameScoreTable table;
    table.ResetRows();
    table.columnNames = {"Score", "Streak", "Level", ""};
    for (int32_t row = 0; row < TQMinigameScoreTable::kRows; ++row) {
        table.names[size_t(row)] = ("Rank" + std::to_string(10 - row)).c_str();
        table.columns[0][size_t(row)] = 100 * (row + 1);
    }
    table.Insert(score, 3, 14, name);
    return table;
}

// High scores travel in the profile's persistent data: what the store
// wrote leaves with the profile's text, is written as the profile's file,
// and a later save the disk could not take leaves the file, and so the
// scores read at the next start, as they were.
TEST_F(SessionMinigameData, HighScoresRoundTripThroughTheProfileAndATornSaveKeepsThem) {
    TQSessionMinigameServices port(*music);
    TQMinigameHighScoreStore store(port);
    TQSessionProfiles& host = TQSessionProfiles::Get();
    fv_test::TempFolder temp;
    platform::CloudFolder cloud(temp.Native("cloud"));

    store.Save("Minigame_Geese", GeeseTable(1234, "Alice"), nullptr);
    tov::utf8string text;
    host.GetPersistentDataText(0, text);
    ASSERT_TRUE(cloud.Write("PRFLDB", text.c_str(), text.size()));

    // The next round's save is torn: the disk takes half of it.
    store.Save("Minigame_Geese", GeeseTable(99999, "Alice"), nullptr);
    tov::utf8string later;
    host.GetPersistentDataText(0, later);
    ASSERT_NE(later, text);
    platform::SimulateCloudDiskSpace(int64_t(later.size() / 2));
    EXPECT_FALSE(cloud.Write("PRFLDB", later.c_str(), later.size()));
    platform::SimulateCloudDiskSpace(-1);

    // The next start: a fresh profile takes the file's text.
    host.ResetPersistentData(0);
    ASSERT_EQ(JSONGetArrayAtPath("Strumfair.LocalHighScores.Minigame_Geese",
                                 Database().GetProfile(0).Get()),
              nullptr);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(cloud.Read("PRFLDB", bytes));
    ASSERT_TRUE(host.SetPersistentDataText(0, std::string(bytes.begin(), bytes.end()).c_str()));

    TQMinigameScoreTable defaults;
    defaults.ResetRows();
    defaults.columnNames = {"Score", "Streak", "Level", ""};
    TQMinigameScoreTable loaded;
    store.Load("Minigame_Geese", defaults, loaded, nullptr);
    const TQMinigameScoreTable expected = GeeseTable(1234, "Alice");
    for (int32_t row = 0; row < TQMinigameScoreTable::kRows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(loaded.names[size_t(row)], expected.names[size_t(row)]);
        for (int32_t column = 0; column < 3; ++column)
            EXPECT_EQ(loaded.columns[size_t(column)][size_t(row)],
                      expected.columns[size_t(column)][size_t(row)]);
    }
    EXPECT_EQ(loaded.Score(9), 1234);
    EXPECT_EQ(loaded.columns[1][9], 14);
    EXPECT_EQ(loaded.columns[2][9], 3);
}

// A game's messages document is located through the asset locator: the
// answer reaches the factory that asked, by its category, at the
// locator's next tick, and the tables read from the located file. A
// factory that is gone before the answer hears nothing, nor does one whose
// asset has no file.
TEST_F(SessionMinigameData, AMessagesDocumentIsLocatedAndRead) {
    fv_test::TempFolder temp;
    const std::string file = temp.Write(
        "Geese_Messages.xml",
        "<root><messages condition=\"GameStart\"><message>Go!</message></messages>"
        "<VOs condition=\"GameStart\"><VO>Play_VO_Go</VO></VOs></root>");
    locator->files["urn:Geese_Messages"] = file;
    TQSessionMinigameServices port(*music);

    TQMinigame_MessageFactory factory(port);
    TQMinigame_MessageFactory missing(port);
    ASSERT_TRUE(factory.Register("urn:Geese_Messages", false, 0));
    ASSERT_TRUE(missing.Register("urn:None", false, 0));
    EXPECT_NE(factory.GetResponseCategory(), missing.GetResponseCategory());
    {
        TQMinigame_MessageFactory gone(port);
        ASSERT_TRUE(gone.Register("urn:Geese_Messages", false, 0));
    }
    EXPECT_TRUE(factory.GetFilePath().empty()) << "the locator answers at its tick, not at once";
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(std::count(locator->queries.begin(), locator->queries.end(), "urn:Geese_Messages"), 2);
    EXPECT_EQ(std::string(factory.GetFilePath().c_str()), temp.Windows("Geese_Messages.xml"));
    EXPECT_TRUE(missing.GetFilePath().empty());

    TQMinigameMessageTable texts, audio;
    EXPECT_EQ(factory.ReadMessageTable(texts), 1);
    EXPECT_EQ(factory.ReadVoiceOverTable(audio), 1);
    EXPECT_EQ(texts["GameStart"], std::vector<std::string>{"Go!"});
    EXPECT_EQ(audio["GameStart"], std::vector<std::string>{"Play_VO_Go"});
}

// With a profile service the rows of the current profile's name are the
// local player's: stored without a name, read back under the name of
// whoever plays next. Without one the port has no name (the store says
// "Nobody" and keeps it as a row's name).
// The profile service's neighbours outlive every world that shuts it down.
profiletest::Neighbours& LastingNeighbours() {
    static profiletest::Neighbours* neighbours = new profiletest::Neighbours();
    return *neighbours;
}

TEST_F(SessionMinigameData, TheCurrentPlayersRowsAreMarkedOnlyWithAProfileService) {
    TQSessionMinigameServices port(*music);
    tov::utf8string name;
    EXPECT_FALSE(port.GetPlayerName(name));

    tov::SmartPointer<TQProfileService_Win32> profiles{
        new TQProfileService_Win32(&LastingNeighbours())};
    ASSERT_NE(world.services->RegisterSystemService(TQProfileService_Win32::kClassID, profiles,
                                                    2000),
              0);
    for (int i = 0; i < 10 && profiles->GetLocalProfiles() == nullptr; ++i) Frame();
    ASSERT_NE(profiles->GetLocalProfiles(), nullptr) << "the profile service did not start";
    ASSERT_TRUE(port.GetPlayerName(name));
    EXPECT_EQ(name, profiles->GetPlayerProfileName(0));

    TQMinigameHighScoreStore store(port);
    store.Save("Minigame_Geese", GeeseTable(1234, name.c_str()), nullptr);
    JSONArray* stored = JSONGetArrayAtPath("Strumfair.LocalHighScores.Minigame_Geese",
                                           Database().GetProfile(0).Get());
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->GetCount(), 10u);
    bool local = false;
    EXPECT_TRUE(
        stored->GetAt(9)->AsObject()->GetBoolMember(JSONKey::Intern("IsLocalPlayer"), local));
    EXPECT_TRUE(local);
    EXPECT_FALSE(
        stored->GetAt(8)->AsObject()->GetBoolMember(JSONKey::Intern("IsLocalPlayer"), local));
}

}  // namespace

namespace {

constexpr tun::PropertyID kVisibleProperty = 0xA0B6B179;

bool IsVisible(tun::Entity* entity) {
    bool visible = false;
    entity->GetPropertyValue(kVisibleProperty, &visible, tun::BooleanType::kDataType);
    return visible;
}

// A keyed list of entity references comes back in key order, an unset
// reference as no entity; a scalar property or a missing entity is no list.
TEST_F(SessionMinigameData, AKeyedEntityListComesBackInKeyOrder) {
    constexpr tun::PropertyID kTargets = 0x51000001;
    constexpr tun::PropertyID kCount = 0x51000002;
    world.AddModel(gameworld::Model(
        "ListHolder", 0x51000010,
        "<property id=\"" + std::to_string(kTargets) +
            "\" name=\"Targets\" type=\"AssocEntityRef\"><trait value=\"Mutable\"/></property>" +
            gameworld::Property(kCount, "Count", "SInt32", "3")));
    world.AddModel(gameworld::Model("ListTarget", 0x51000011, ""));
    tun::EntityPtr holder = world.Spawn("ListHolder");
    tun::EntityPtr first = world.Spawn("ListTarget");
    tun::EntityPtr second = world.Spawn("ListTarget");
    const tun::EntityID firstId = first->GetID(), secondId = second->GetID();
    const tun::EntityID nobody = 0x7777;  // resolves to no entity
    ASSERT_EQ(holder->SetPropertyValueByKey(kTargets, "b", &secondId, tun::kEntityRefDataType), 0);
    ASSERT_EQ(holder->SetPropertyValueByKey(kTargets, "a", &firstId, tun::kEntityRefDataType), 0);
    ASSERT_EQ(holder->SetPropertyValueByKey(kTargets, "c", &nobody, tun::kEntityRefDataType), 0);

    TQSessionMinigameServices port(*music);
    std::vector<MinigameEntityId> list{42};
    ASSERT_TRUE(port.GetEntityListProperty(holder->GetID(), kTargets, list));
    EXPECT_EQ(list, (std::vector<MinigameEntityId>{firstId, secondId, kNoMinigameEntity}));
    EXPECT_FALSE(port.GetEntityListProperty(holder->GetID(), kCount, list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(port.GetEntityListProperty(kNoMinigameEntity, kTargets, list));
}

TEST_F(SessionMinigameData, UnsignedPropertiesRoundTripAndAnEntityWithoutAnActorHasNoSequence) {
    constexpr tun::PropertyID kCounter = 0x51000020;
    constexpr tun::PropertyID kSigned = 0x51000021;
    world.AddModel(gameworld::Model("Counter", 0x51000022,
                                    gameworld::Property(kCounter, "Counter", "UInt32", "7") +
                                        gameworld::Property(kSigned, "Signed", "SInt32", "1")));
    tun::EntityPtr counter = world.Spawn("Counter");
    TQSessionMinigameServices port(*music);
    uint32_t value = 0;
    ASSERT_TRUE(port.GetUIntProperty(counter->GetID(), kCounter, value));
    EXPECT_EQ(value, 7u);
    port.SetUIntProperty(counter->GetID(), kCounter, 0xFFFFFFFEu);
    ASSERT_TRUE(port.GetUIntProperty(counter->GetID(), kCounter, value));
    EXPECT_EQ(value, 0xFFFFFFFEu);
    // A property of another type is not read as unsigned.
    EXPECT_FALSE(port.GetUIntProperty(counter->GetID(), kSigned, value));
    EXPECT_FALSE(port.GetUIntProperty(kNoMinigameEntity, kCounter, value));
    EXPECT_EQ(port.GetSequenceLength(counter->GetID(), 0), 0.0f);
    port.PauseAnimation(counter->GetID(), true);  // no actor: nothing to pause
}

// The title screen hides the shared loading entity: one entity of its model
// from the session's pools, the same one every time.
TEST_F(SessionMinigameData, TheSharedLoadingEntityIsSpawnedOnceAndHidden) {
    world.AddModel(gameworld::Model(
        "SharedLoading", TQSessionMinigameServices::kSharedLoadingModel,
        gameworld::Property(kVisibleProperty, "Visible", "Boolean", "true")));
    Frame();
    TQSessionMinigameServices port(*music);
    port.HideLoadingEntity();
    std::vector<MinigameEntityId> spawned = port.FindEntitiesByModel("SharedLoading");
    ASSERT_EQ(spawned.size(), 1u);
    tun::Entity* loading = music->GetEntityManager()->LookupEntity(spawned[0]);
    ASSERT_NE(loading, nullptr);
    EXPECT_FALSE(IsVisible(loading));
    port.SetEntityVisible(spawned[0], true);
    port.HideLoadingEntity();
    EXPECT_EQ(port.FindEntitiesByModel("SharedLoading"), spawned);
    EXPECT_FALSE(IsVisible(loading));
}

// World texts go to the music service's manager: its scale is the game's,
// and a text is refused while the manager has no font yet.
TEST_F(SessionMinigameData, WorldTextsGoToTheMusicServicesManager) {
    Frame();
    TQWorldTextManager* texts = music->GetWorldTextManager();
    ASSERT_NE(texts, nullptr);
    TQSessionMinigameServices port(*music);
    port.SetWorldTextScale(9.0f / 7.0f);
    EXPECT_FLOAT_EQ(texts->GetGlobalScale(), 9.0f / 7.0f);
    port.SetWorldTextScale(1.0f);
    EXPECT_FLOAT_EQ(texts->GetGlobalScale(), 1.0f);
    ASSERT_FALSE(texts->IsCreated());
    MinigameWorldText text;
    text.text = "+250";
    text.life = 1.0f;
    EXPECT_EQ(port.AddWorldText(text), -1);
}

// A paused game's world texts stand still in the music service's manager;
// an entity without an actor gives no sequence end to listen to.
TEST_F(SessionMinigameData, WorldTextsPauseInTheManagerAndNoActorHasNoSequenceEnd) {
    Frame();
    TQWorldTextManager* texts = music->GetWorldTextManager();
    ASSERT_NE(texts, nullptr);
    TQSessionMinigameServices port(*music);
    port.SetWorldTextsPaused(true);
    EXPECT_TRUE(texts->IsPaused());
    port.SetWorldTextsPaused(false);
    EXPECT_FALSE(texts->IsPaused());
    struct Listener : ITQMinigameSequenceListener {
        void OnSequenceEnd(MinigameEntityId, const char*) override {}
    } listener;
    EXPECT_FALSE(port.ListenForSequenceEnd(kNoMinigameEntity, "SuperSlider_Title_Fall", &listener));
    EXPECT_FALSE(port.ListenForSequenceEnd(0x7FFF0001, "SuperSlider_Title_Fall", &listener));
    EXPECT_FALSE(port.ListenForTextKey(kNoMinigameEntity, "Logo", "match", &listener));
    EXPECT_FALSE(port.ListenForTextKey(0x7FFF0001, "Logo", "match", &listener));
}

// A minigame's camera filter is the post effects' one: on, the colour
// filter with the minigame's colour held to 0..1; off, no mode.
TEST_F(SessionMinigameData, TheCameraFilterIsThePostEffectsCameraFilter) {
    tov::SmartPointer<PostEffectsService> service{new PostEffectsService()};
    PostEffectManager* manager = service->GetPostEffectManager();
    ASSERT_NE(manager, nullptr);
    KyPointer<PostEffectCameraFilter> filter = new PostEffectCameraFilter(nullptr, nullptr);
    ASSERT_TRUE(filter->IsUsable());
    manager->SetEffect(PostEffectManager::kCameraFilter, filter);
    TQSessionMinigameServices port(*music);
    port.SetCameraFilter(true, 0.2f, 1.5f, -1.0f, 0.5f);
    EXPECT_TRUE(filter->IsEnabled());
    EXPECT_EQ(filter->GetMode(), PostEffectCameraFilter::kColorBit);
    EXPECT_EQ(filter->GetColor(), (std::array<float, 4>{0.2f, 1.0f, 0.0f, 0.5f}));
    port.SetCameraFilter(false, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(filter->IsEnabled());
    EXPECT_EQ(filter->GetMode(), 0u);
    manager->SetEffect(PostEffectManager::kCameraFilter, nullptr);
}

// The zoom blur's fade reaches the HUD log as its blend and the strength
// drawn, and its end as 0 and 0, with or without a chain to draw it; the
// other steps say nothing.
TEST_F(SessionMinigameData, TheZoomBlursBlendAndStrengthReachTheHudListener) {
    TQSessionMinigameServices port(*music);
    std::vector<std::string> heard;
    port.SetHudListener([&heard](const char* function, const std::vector<std::string>& arguments) {
        std::string line = function;
        for (const std::string& argument : arguments) line += " " + argument;
        heard.push_back(line);
    });
    port.ZoomBlur({MinigameZoomBlurCall::kDefaults, false, 0.0f});
    port.ZoomBlur({MinigameZoomBlurCall::kPassThrough, false, 0.0f});
    port.ZoomBlur({MinigameZoomBlurCall::kStrength, false, 0.4f, 0.5f});
    port.ZoomBlur({MinigameZoomBlurCall::kSpread, false, 0.02f});
    port.ZoomBlur({MinigameZoomBlurCall::kPassThrough, true, 0.0f});
    EXPECT_EQ(heard, (std::vector<std::string>{"zoomBlur 0.500 0.400", "zoomBlur 0.000 0.000"}));
    port.SetHudListener(nullptr);
    port.ZoomBlur({MinigameZoomBlurCall::kStrength, false, 0.4f, 0.5f});
    EXPECT_EQ(heard.size(), 2u);
}

// The curtain's "Plane01" is drawn over everything: no depth test or
// writes, blended, and its root blends too when it had no alpha of its
// own; another entity's root that has one keeps it.
TEST_F(SessionMinigameData, TheCurtainsPlaneIsDrawnBlendedOverEverything) {
    tov::SmartPointer<SceneGraphService> scenes{new SceneGraphService()};
    ASSERT_NE(world.services->RegisterSystemService(SceneGraphService::kClassID, scenes, 1500), 0);
    world.AddModel(gameworld::Model("Curtain", 0x51000012, ""));
    tun::EntityPtr curtain = world.Spawn("Curtain");
    tun::EntityPtr other = world.Spawn("Curtain");
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> plane = new KyNode();
    plane->SetName(KyFixedString("Plane01"));
    root->AttachChild(plane);
    ASSERT_TRUE(scenes->CreateSceneGraphFromObjects(
        curtain, SceneGraphService::Roots{KyPointer<KyObject>(root.Get())}, false));
    KyPointer<KyNode> otherRoot = new KyNode();
    KyPointer<KyNode> otherPlane = new KyNode();
    otherPlane->SetName(KyFixedString("Plane01"));
    otherRoot->AttachChild(otherPlane);
    KyPointer<KyAlphaProperty> own = new KyAlphaProperty();
    otherRoot->AttachProperty(own);
    ASSERT_TRUE(scenes->CreateSceneGraphFromObjects(
        other, SceneGraphService::Roots{KyPointer<KyObject>(otherRoot.Get())}, false));
    ASSERT_EQ(scenes->GetSceneGraphFromEntity(curtain->GetID()), root.Get());

    TQSessionMinigameServices port(*music);
    port.PrepareFadeCurtain(curtain->GetID());
    auto* depth = static_cast<KyZBufferProperty*>(plane->GetProperty(KyProperty::kZBuffer));
    auto* alpha = static_cast<KyAlphaProperty*>(plane->GetProperty(KyProperty::kAlpha));
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(alpha, nullptr);
    EXPECT_FALSE(depth->GetZBufferTest());
    EXPECT_FALSE(depth->GetZBufferWrite());
    EXPECT_EQ(alpha->GetFlags(), (KyAlphaProperty::kDefaultFlags & 0xFEED) | 0xED);
    EXPECT_TRUE(alpha->GetAlphaBlending());
    EXPECT_EQ(root->GetProperty(KyProperty::kAlpha), alpha);

    port.PrepareFadeCurtain(other->GetID());
    EXPECT_NE(otherPlane->GetProperty(KyProperty::kAlpha), nullptr);
    EXPECT_EQ(otherRoot->GetProperty(KyProperty::kAlpha), own.Get());
    scenes->RemoveEntitySceneGraph(curtain, true);
    scenes->RemoveEntitySceneGraph(other, true);
}

// A scene graph of one node "Plane01" under a root, built by the caller.
KyPointer<KyNode> CurtainScene(SceneGraphService& scenes, tun::Entity* entity) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> plane = new KyNode();
    plane->SetName(KyFixedString("Plane01"));
    root->AttachChild(plane);
    EXPECT_TRUE(scenes.CreateSceneGraphFromObjects(
        entity, SceneGraphService::Roots{KyPointer<KyObject>(root.Get())}, false));
    return plane;
}

KyColorA SelectedColor(KyNode* node) {
    auto* colour =
        KyDynamicCast<KyColorExtraData>(node->GetExtraData(KyFixedString("SelectedColor")));
    EXPECT_NE(colour, nullptr);
    return colour != nullptr ? colour->GetValue() : KyColorA{-1.0f, -1.0f, -1.0f, -1.0f};
}

// A curve ball's bend is one expected bend on the matcher of the channel's
// host: released when the next takes its place or when let go, and not
// followed while the detector hears nothing.
TEST_F(SessionMinigameData, ABendIsAnExpectedBendOfTheChannelsMatcher) {
    TQCreateNoteDetectionHosts();
    SetDetectionEnvironment(&TQSessionDetectionEnvironment::Get());
    TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(0);
    ASSERT_NE(host, nullptr);
    host->Init();
    TQNoteMatcher* matcher = host->GetMatcher();
    ASSERT_NE(matcher, nullptr);
    auto activeSlots = [&]() {
        int count = 0;
        for (int32_t slot = 0; slot < TQNoteMatcher::kSlotCount; ++slot)
            count += matcher->IsSlotActive(slot) ? 1 : 0;
        return count;
    };

    TQSessionMinigameServices port(*music);
    const int32_t first = port.ExpectBend(0, -1, 43, 2, 10.0f);
    ASSERT_GE(first, 0);
    TQNoteRecord record;
    ASSERT_TRUE(matcher->GetRecord(first, record));
    EXPECT_EQ(record.note, 43);
    EXPECT_EQ(record.bend, 2);
    EXPECT_EQ(record.kind, kRecordBend);
    EXPECT_EQ(record.windowEnd, 10.0f);
    EXPECT_EQ(port.GetBendCompletion(0, first), -1.0f);  // silence
    const int32_t second = port.ExpectBend(0, first, 45, 1, 10.0f);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(matcher->GetRecord(second, record));
    EXPECT_EQ(record.note, 45);
    EXPECT_EQ(activeSlots(), 1);
    port.ReleaseExpectedNote(0, second);
    EXPECT_EQ(activeSlots(), 0);
    EXPECT_EQ(port.ExpectBend(0, -1, 43, 0, 10.0f), -1);  // no bend, no record
    EXPECT_EQ(activeSlots(), 0);
    SetDetectionEnvironment(nullptr);
    TQDestroyNoteDetectionHosts();
}

// A node's base texture is kept under a key, taken off and put back; a
// node without texturing or a key with nothing kept changes nothing.
TEST_F(SessionMinigameData, ANodesBaseTextureIsKeptTakenOffAndPutBack) {
    tov::SmartPointer<SceneGraphService> scenes{new SceneGraphService()};
    ASSERT_NE(world.services->RegisterSystemService(SceneGraphService::kClassID, scenes, 1500), 0);
    world.AddModel(gameworld::Model("Curtain", 0x51000012, ""));
    tun::EntityPtr sign = world.Spawn("Curtain");
    KyPointer<KyNode> plane = CurtainScene(*scenes, sign);
    KyPointer<KyTexture> own = KySourceTexture::CreateNoiseTexture(4, 1);
    ASSERT_NE(own, nullptr);
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    texturing->SetBaseTexture(own);
    plane->AttachProperty(texturing);
    auto base = [&]() { return texturing->GetBaseMap()->GetTexture(); };

    TQSessionMinigameServices port(*music);
    const MinigameEntityId id = sign->GetID();
    EXPECT_TRUE(port.NodeTexture(id, "Plane01", {MinigameTextureCall::kKeep, "own"}));
    EXPECT_TRUE(port.NodeTexture(id, "Plane01", {MinigameTextureCall::kRemove, ""}));
    EXPECT_EQ(base(), nullptr);
    EXPECT_FALSE(port.NodeTexture(id, "Plane01", {MinigameTextureCall::kKeep, "none"}));
    EXPECT_FALSE(port.NodeTexture(id, "Plane01", {MinigameTextureCall::kPut, "none"}));
    EXPECT_EQ(base(), nullptr);
    EXPECT_TRUE(port.NodeTexture(id, "Plane01", {MinigameTextureCall::kPut, "own"}));
    EXPECT_EQ(base(), own.Get());
    EXPECT_FALSE(port.NodeTexture(id, "Missing", {MinigameTextureCall::kRemove, ""}));
    EXPECT_FALSE(port.NodeTexture(kNoMinigameEntity, nullptr,
                                  {MinigameTextureCall::kLoad, "file", "Data\\NoSuch.dds"}));
    EXPECT_EQ(base(), own.Get());
}

// The geometry flag is the first byte of each geometry's object-effect
// property below the entity's root, made where there is none; nodes that
// draw nothing take none.
TEST_F(SessionMinigameData, TheGeometryFlagIsSetOnEveryGeometryOfTheScene) {
    tov::SmartPointer<SceneGraphService> scenes{new SceneGraphService()};
    ASSERT_NE(world.services->RegisterSystemService(SceneGraphService::kClassID, scenes, 1500), 0);
    world.AddModel(gameworld::Model("Spotlight", 0x51000012, ""));
    tun::EntityPtr spot = world.Spawn("Spotlight");
    KyPointer<KyNode> plane = CurtainScene(*scenes, spot);
    KyPointer<KyMesh> lamp = new KyMesh();
    KyPointer<KyMesh> beam = new KyMesh();
    KyPointer<TQObjectEffectProperty> own = new TQObjectEffectProperty();
    own->flagB = 1;
    beam->AttachProperty(own);
    plane->AttachChild(lamp);
    plane->AttachChild(beam);
    auto flagOf = [](KyAVObject* object) {
        auto* effect = KyDynamicCast<TQObjectEffectProperty>(object->GetProperty(KyProperty::kObjectEffect));
        return effect != nullptr ? int32_t(effect->flagA) : -1;
    };

    TQSessionMinigameServices port(*music);
    port.SetGeometryEffectFlag(spot->GetID(), 1);
    EXPECT_EQ(flagOf(lamp), 1);
    EXPECT_EQ(flagOf(beam), 1);
    EXPECT_EQ(beam->GetProperty(KyProperty::kObjectEffect), own.Get());
    EXPECT_EQ(own->flagB, 1);  // the other effect's byte is not this flag's
    EXPECT_EQ(flagOf(plane), -1);
    port.SetGeometryEffectFlag(spot->GetID(), 0);
    EXPECT_EQ(flagOf(lamp), 0);
    EXPECT_EQ(flagOf(beam), 0);
    port.SetGeometryEffectFlag(kNoMinigameEntity, 1);
    EXPECT_EQ(flagOf(lamp), 0);
    scenes->RemoveEntitySceneGraph(spot, true);
}

// The bomb's selected-colour switch is the first byte of the node's own
// object-effect property, made when it has none; a missing node is left.
TEST_F(SessionMinigameData, TheBombsColourSwitchIsTheNodesObjectEffectByte) {
    tov::SmartPointer<SceneGraphService> scenes{new SceneGraphService()};
    ASSERT_NE(world.services->RegisterSystemService(SceneGraphService::kClassID, scenes, 1500), 0);
    world.AddModel(gameworld::Model("Wire", 0x51000012, ""));
    tun::EntityPtr wire = world.Spawn("Wire");
    KyPointer<KyNode> plane = CurtainScene(*scenes, wire);
    auto flagOf = [&]() {
        auto* effect = KyDynamicCast<TQObjectEffectProperty>(plane->GetProperty(KyProperty::kObjectEffect));
        return effect != nullptr ? int32_t(effect->flagA) : -1;
    };
    TQSessionBombDefuserWorld bombWorld(*music);
    bombWorld.SetNodeColourEffect(wire->GetID(), "Missing", true);
    EXPECT_EQ(flagOf(), -1);
    bombWorld.SetNodeColourEffect(wire->GetID(), "Plane01", true);
    EXPECT_EQ(flagOf(), 1);
    bombWorld.SetNodeColourEffect(wire->GetID(), "Plane01", false);
    EXPECT_EQ(flagOf(), 0);
    scenes->RemoveEntitySceneGraph(wire, true);
}

// The fade writes its colour into the node's "SelectedColor": added the
// first time, the same datum after; a datum of another kind under that
// name, a missing node or no scene graph is left alone.
TEST_F(SessionMinigameData, ANodesColourGoesIntoItsSelectedColour) {
    tov::SmartPointer<SceneGraphService> scenes{new SceneGraphService()};
    ASSERT_NE(world.services->RegisterSystemService(SceneGraphService::kClassID, scenes, 1500), 0);
    world.AddModel(gameworld::Model("Curtain", 0x51000012, ""));
    tun::EntityPtr curtain = world.Spawn("Curtain");
    tun::EntityPtr taken = world.Spawn("Curtain");
    tun::EntityPtr bare = world.Spawn("Curtain");
    KyPointer<KyNode> plane = CurtainScene(*scenes, curtain);
    KyPointer<KyNode> takenPlane = CurtainScene(*scenes, taken);
    KyPointer<KyFloatExtraData> other = new KyFloatExtraData(0.5f);
    other->SetName(KyFixedString("SelectedColor"));
    ASSERT_TRUE(takenPlane->AddExtraData(other));

    TQSessionMinigameServices port(*music);
    port.SetNodeColor(curtain->GetID(), "Plane01", 0.0f, 0.0f, 0.0f, 0.25f);
    const KyColorA first = SelectedColor(plane);
    EXPECT_EQ(first.r, 0.0f);
    EXPECT_EQ(first.a, 0.25f);
    KyExtraData* datum = plane->GetExtraData(KyFixedString("SelectedColor"));
    port.SetNodeColor(curtain->GetID(), "Plane01", 0.1f, 0.2f, 0.3f, 0.75f);
    const KyColorA second = SelectedColor(plane);
    EXPECT_EQ(plane->GetExtraData(KyFixedString("SelectedColor")), datum);
    EXPECT_EQ(plane->GetExtraDataSize(), 1u);
    EXPECT_EQ(second.g, 0.2f);
    EXPECT_EQ(second.b, 0.3f);
    EXPECT_EQ(second.a, 0.75f);

    port.SetNodeColor(taken->GetID(), "Plane01", 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(takenPlane->GetExtraData(KyFixedString("SelectedColor")), other.Get());
    EXPECT_EQ(other->GetValue(), 0.5f);
    port.SetNodeColor(curtain->GetID(), "Missing", 1.0f, 1.0f, 1.0f, 1.0f);
    port.SetNodeColor(bare->GetID(), "Plane01", 1.0f, 1.0f, 1.0f, 1.0f);
    port.SetNodeColor(kNoMinigameEntity, "Plane01", 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(SelectedColor(plane).a, 0.75f);
    scenes->RemoveEntitySceneGraph(curtain, true);
    scenes->RemoveEntitySceneGraph(taken, true);
}

// A node's world position is its world transform's translation, as the
// scene last updated it; a missing node or scene answers false.
TEST_F(SessionMinigameData, ANodesWorldPositionIsItsWorldTranslation) {
    tov::SmartPointer<SceneGraphService> scenes{new SceneGraphService()};
    ASSERT_NE(world.services->RegisterSystemService(SceneGraphService::kClassID, scenes, 1500), 0);
    world.AddModel(gameworld::Model("Gun", 0x51000013, ""));
    tun::EntityPtr gun = world.Spawn("Gun");
    tun::EntityPtr bare = world.Spawn("Gun");
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> barrel = new KyNode();
    barrel->SetName(KyFixedString("Burrel"));
    KyTransform placed;
    placed.translate = {1.0f, 2.0f, 3.0f};
    root->SetLocalTransform(placed);
    KyTransform offset;
    offset.translate = {0.5f, 0.0f, -1.0f};
    barrel->SetLocalTransform(offset);
    root->AttachChild(barrel);
    ASSERT_TRUE(scenes->CreateSceneGraphFromObjects(
        gun, SceneGraphService::Roots{KyPointer<KyObject>(root.Get())}, false));
    root->Update(0.0f);

    TQSessionMinigameServices port(*music);
    float x = -9.0f, y = -9.0f, z = -9.0f;
    ASSERT_TRUE(port.GetNodeWorldPosition(gun->GetID(), "Burrel", x, y, z));
    EXPECT_FLOAT_EQ(x, 1.5f);
    EXPECT_FLOAT_EQ(y, 2.0f);
    EXPECT_FLOAT_EQ(z, 2.0f);
    EXPECT_FALSE(port.GetNodeWorldPosition(gun->GetID(), "Lid", x, y, z));
    EXPECT_FALSE(port.GetNodeWorldPosition(bare->GetID(), "Burrel", x, y, z));
    EXPECT_FALSE(port.GetNodeWorldPosition(kNoMinigameEntity, "Burrel", x, y, z));
    EXPECT_FLOAT_EQ(x, 1.5f);
    scenes->RemoveEntitySceneGraph(gun, true);
}

// Placing a node sets its local transform and refreshes the world data
// below it at once (a child's world position follows in the same frame);
// the root is placed by an empty name; a placement that is not finite or a
// node that is not there changes nothing.
TEST_F(SessionMinigameData, APlacedNodeCarriesItsChildrenAtOnce) {
    tov::SmartPointer<SceneGraphService> scenes{new SceneGraphService()};
    ASSERT_NE(world.services->RegisterSystemService(SceneGraphService::kClassID, scenes, 1500), 0);
    world.AddModel(gameworld::Model("Sky", 0x51000013, ""));
    tun::EntityPtr sky = world.Spawn("Sky");
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> sphere = new KyNode();
    sphere->SetName(KyFixedString("Sphere01"));
    KyPointer<KyNode> light = new KyNode();
    light->SetName(KyFixedString("Glint"));
    KyTransform offset;
    offset.translate = {0.0f, 0.0f, 2.0f};
    light->SetLocalTransform(offset);
    sphere->AttachChild(light);
    root->AttachChild(sphere);
    ASSERT_TRUE(scenes->CreateSceneGraphFromObjects(
        sky, SceneGraphService::Roots{KyPointer<KyObject>(root.Get())}, false));
    root->Update(0.0f);

    TQSessionMinigameServices port(*music);
    MinigameNodePlacement place;
    ASSERT_TRUE(port.GetNodePlacement(sky->GetID(), "Sphere01", place));
    EXPECT_EQ(place.translation, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    place.translation = {10.0f, -4.0f, 1.0f};
    ASSERT_TRUE(port.PlaceNode(sky->GetID(), "Sphere01", place));
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_TRUE(port.GetNodeWorldPosition(sky->GetID(), "Glint", x, y, z));
    EXPECT_FLOAT_EQ(x, 10.0f);
    EXPECT_FLOAT_EQ(y, -4.0f);
    EXPECT_FLOAT_EQ(z, 3.0f);

    // The root turned a quarter about z and doubled.
    MinigameNodePlacement turned;
    turned.rotation = {0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    turned.scale = 2.0f;
    ASSERT_TRUE(port.PlaceNode(sky->GetID(), "", turned));
    MinigameNodePlacement read;
    ASSERT_TRUE(port.GetNodePlacement(sky->GetID(), "", read));
    EXPECT_EQ(read.rotation, turned.rotation);
    EXPECT_FLOAT_EQ(read.scale, 2.0f);
    ASSERT_TRUE(port.GetNodeWorldPosition(sky->GetID(), "Sphere01", x, y, z));
    EXPECT_FLOAT_EQ(x, 8.0f);
    EXPECT_FLOAT_EQ(y, 20.0f);

    MinigameNodePlacement wrong = place;
    wrong.translation[1] = std::nanf("");
    EXPECT_FALSE(port.PlaceNode(sky->GetID(), "Sphere01", wrong));
    EXPECT_FALSE(port.PlaceNode(sky->GetID(), "Sphere03", place));
    EXPECT_FALSE(port.PlaceNode(kNoMinigameEntity, "", place));
    ASSERT_TRUE(port.GetNodePlacement(sky->GetID(), "Sphere01", read));
    EXPECT_EQ(read.translation, (std::array<float, 3>{10.0f, -4.0f, 1.0f}));
    scenes->RemoveEntitySceneGraph(sky, true);
}

// A surplus entity given back to the scene loses the scene objects its
// asset made; a scene graph its caller built stays, and so does every other
// entity's.
TEST_F(SessionMinigameData, AReleasedEntityLosesTheSceneItsAssetMade) {
    if (world.services->GetSystemService(tov::AssetFactoryManager::kClassID) == nullptr) {
        ASSERT_NE(world.services->RegisterSystemService(tov::AssetFactoryManager::kClassID,
                                                        new MiniStandIn(), 900),
                  0);
    }
    tov::SmartPointer<SceneGraphService> scenes{new SceneGraphService()};
    ASSERT_NE(world.services->RegisterSystemService(SceneGraphService::kClassID, scenes, 1500), 0);
    Frame();
    world.AddModel(gameworld::Model("Goose", 0x51000013, ""));
    tun::EntityPtr surplus = world.Spawn("Goose");
    tun::EntityPtr kept = world.Spawn("Goose");
    tun::EntityPtr built = world.Spawn("Goose");

    fv_test::TempFolder temp;
    const std::string path = temp.Native("goose.kyf");
    {
        KyStream stream;
        KyPointer<KyNode> root = new KyNode();
        root->SetName(KyFixedString("Goose"));
        stream.InsertObject(root);
        ASSERT_TRUE(stream.Save(path.c_str()));
    }
    ASSERT_TRUE(scenes->CreateSceneGraphFromAsset(surplus, tov::AssetID(path.c_str(), 0), false));
    ASSERT_TRUE(scenes->CreateSceneGraphFromAsset(kept, tov::AssetID(path.c_str(), 0), false));
    // The file's load answers as the asset factory would.
    SceneGraphCache* cache = scenes->GetCache();
    const tov::Category& category = cache->GetLoadReplyCategory();
    tov::SmartPointer<tov::AssetLoadRequest> request(
        new tov::AssetLoadRequest(path.c_str(), category, path.c_str(), true, false, false));
    tov::SmartPointer<KYFFactory> factory(new KYFFactory(cache->GetTextureTable()));
    tov::SmartPointer<tov::AssetLoadResponse> response;
    factory->LoadAsset(nullptr, request, &response);
    cache->HandleAssetLoadResponse(response, category);
    Frame();
    Frame();
    ASSERT_NE(scenes->GetSceneGraphFromEntity(surplus->GetID()), nullptr);
    ASSERT_NE(scenes->GetSceneGraphFromEntity(kept->GetID()), nullptr);
    KyPointer<KyNode> plane = CurtainScene(*scenes, built);

    TQSessionMinigameServices port(*music);
    port.ReleaseEntity(surplus->GetID());
    port.ReleaseEntity(built->GetID());
    port.ReleaseEntity(kNoMinigameEntity);
    EXPECT_EQ(scenes->GetSceneGraphFromEntity(surplus->GetID()), nullptr);
    EXPECT_NE(scenes->GetSceneGraphFromEntity(kept->GetID()), nullptr);
    EXPECT_NE(scenes->GetSceneGraphFromEntity(built->GetID()), nullptr);
    // The entity itself stays in the world.
    EXPECT_NE(music->GetEntityManager()->LookupEntity(surplus->GetID()), nullptr);
    scenes->RemoveEntitySceneGraph(kept, true);
    scenes->RemoveEntitySceneGraph(built, true);
}

// A position the game writes through the port moves the entity's scene: a
// frame later its root, placed and world, stands there, for an entity of
// the world and for one from the session's pools, shown or not.
TEST_F(SessionMinigameData, APositionWrittenThroughThePortMovesTheScene) {
    if (world.services->GetSystemService(tov::AssetFactoryManager::kClassID) == nullptr) {
        ASSERT_NE(world.services->RegisterSystemService(tov::AssetFactoryManager::kClassID,
                                                        new MiniStandIn(), 900),
                  0);
    }
    tov::SmartPointer<SceneGraphService> scenes{new SceneGraphService()};
    ASSERT_NE(world.services->RegisterSystemService(SceneGraphService::kClassID, scenes, 1500), 0);
    Frame();
    world.AddModel(gameworld::Model(
        "Plate", 0x51000014,
        gameworld::Property(minigame_property::kPosition, "Position", "Point3", "<0, 0, 0>") +
            gameworld::Property(kVisibleProperty, "Visible", "Boolean", "true")));
    tun::EntityPtr placed = world.Spawn("Plate");
    TQSessionMinigameServices port(*music);
    const MinigameEntityId pooled = port.SpawnEntity("Plate");
    ASSERT_NE(pooled, kNoMinigameEntity);
    tun::Entity* pooledEntity = music->GetEntityManager()->LookupEntity(pooled);
    ASSERT_NE(pooledEntity, nullptr);

    fv_test::TempFolder temp;
    const std::string path = temp.Native("plate.kyf");
    {
        KyStream stream;
        KyPointer<KyNode> root = new KyNode();
        root->SetName(KyFixedString("Plate"));
        stream.InsertObject(root);
        ASSERT_TRUE(stream.Save(path.c_str()));
    }
    ASSERT_TRUE(scenes->CreateSceneGraphFromAsset(placed, tov::AssetID(path.c_str(), 0), false));
    ASSERT_TRUE(
        scenes->CreateSceneGraphFromAsset(pooledEntity, tov::AssetID(path.c_str(), 0), false));
    SceneGraphCache* cache = scenes->GetCache();
    const tov::Category& category = cache->GetLoadReplyCategory();
    tov::SmartPointer<tov::AssetLoadRequest> request(
        new tov::AssetLoadRequest(path.c_str(), category, path.c_str(), true, false, false));
    tov::SmartPointer<KYFFactory> factory(new KYFFactory(cache->GetTextureTable()));
    tov::SmartPointer<tov::AssetLoadResponse> response;
    factory->LoadAsset(nullptr, request, &response);
    cache->HandleAssetLoadResponse(response, category);
    Frame();
    Frame();

    const struct {
        const char* name;
        MinigameEntityId id;
        bool shown;
    } cases[] = {{"world entity", placed->GetID(), true},
                 {"pooled entity", pooled, true},
                 {"hidden pooled entity", pooled, false}};
    float x = 10.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KyAVObject* root = scenes->GetSceneGraphFromEntity(c.id);
        ASSERT_NE(root, nullptr);
        port.SetEntityVisible(c.id, c.shown);
        port.SetPointProperty(c.id, minigame_property::kPosition, x, -4.0f, 2.5f);
        Frame();
        float px = 0.0f, py = 0.0f, pz = 0.0f;
        ASSERT_TRUE(port.GetPointProperty(c.id, minigame_property::kPosition, px, py, pz));
        EXPECT_EQ(px, x);
        EXPECT_EQ(root->GetTranslate().x, x);
        EXPECT_EQ(root->GetTranslate().y, -4.0f);
        EXPECT_EQ(root->GetTranslate().z, 2.5f);
        EXPECT_EQ(root->GetWorldTransform().translate.x, x);
        EXPECT_EQ(root->GetWorldTransform().translate.y, -4.0f);
        x += 10.0f;
    }
    scenes->RemoveEntitySceneGraph(placed, true);
    scenes->RemoveEntitySceneGraph(pooledEntity, true);
}

}  // namespace

namespace {

// The scene-graph service, counting the askings to draw an entity's model.
class CountingScenes : public SceneGraphService {
public:
    void RequestRender(tun::Entity* entity) override {
        ++asked;
        SceneGraphService::RequestRender(entity);
    }
    int asked = 0;
};

// An actor's model is loaded deferred and drawn once it is first shown;
// shown again, after being hidden or not, it is not asked for again: each
// asking adds it to the views again, and it would be drawn twice.
TEST_F(SessionMinigameData, AModelShownAgainIsAskedToBeDrawnOnceInTheBombAndSliderWorlds) {
    tov::SmartPointer<CountingScenes> scenes{new CountingScenes()};
    ASSERT_NE(world.services->RegisterSystemService(SceneGraphService::kClassID, scenes, 1500), 0);
    world.AddModel(gameworld::Model("Rendered", SceneGraphService::kRenderedModel, ""));
    world.AddModel(gameworld::Model(
        "ShownActor", 0x51000041,
        "<mixin id=\"" + std::to_string(SceneGraphService::kRenderedModel) + "\" name=\"Rendered\"/>" +
            gameworld::Property(kVisibleProperty, "Visible", "Boolean", "true")));
    TQSessionMinigameServices port(*music);
    TQSessionBombDefuserWorld bomb(*music);
    TQSessionSuperSliderWorld slider(*music, port);
    for (const char* which : {"bomb", "slider"}) {
        tun::EntityPtr actor = world.Spawn("ShownActor");
        ASSERT_TRUE(scenes->CreateSceneGraphFromObjects(
            actor, SceneGraphService::Roots{KyPointer<KyObject>(new KyNode())}, true));
        const SceneGraphService::SceneGraphRecord* record = scenes->FindEntityRecord(actor->GetID());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->flags & SceneGraphService::kRendered, 0) << which << ": deferred";
        const MinigameEntityId id = actor->GetID();
        auto show = [&](bool shown) {
            if (std::string(which) == "bomb") bomb.SetVisible(id, shown);
            else slider.SetVisible(id, shown);
        };
        scenes->asked = 0;
        show(true);
        EXPECT_EQ(scenes->asked, 1) << which;
        EXPECT_NE(record->flags & SceneGraphService::kRendered, 0) << which;
        show(true);
        show(false);
        show(true);
        EXPECT_EQ(scenes->asked, 1) << which << ": shown again";
    }
}

// The block slider's world in the session: positions, directions and scale
// are the entity's properties, visibility also hides the scene root, a
// node's ratio is a float datum made once and then changed, a colour is made
// only when asked, HUD calls reach the port's HUD log, and what this build
// has no side for is said once.
TEST_F(SessionMinigameData, TheSlidersWorldReachesTheEntitiesScenesAndHud) {
    constexpr tun::PropertyID kTargets = 0x51000030;
    tov::SmartPointer<SceneGraphService> scenes{new SceneGraphService()};
    ASSERT_NE(world.services->RegisterSystemService(SceneGraphService::kClassID, scenes, 1500), 0);
    world.AddModel(gameworld::Model(
        "SliderCube", 0x51000031,
        gameworld::Property(slider::kPositionProperty, "Position", "Point3", "<0, 0, 0>") +
            gameworld::Property(slider::kDirectionProperty, "Direction", "Point3", "<0, 0, 0>") +
            gameworld::Property(slider::kScaleProperty, "Scale", "Float32", "1") +
            gameworld::Property(kVisibleProperty, "Visible", "Boolean", "true") +
            "<property id=\"" + std::to_string(kTargets) +
            "\" name=\"SliderTargets\" type=\"AssocEntityRef\"><trait value=\"Mutable\"/></property>"));
    tun::EntityPtr cube = world.Spawn("SliderCube");
    tun::EntityPtr other = world.Spawn("SliderCube");
    const tun::EntityID otherId = other->GetID();
    ASSERT_EQ(cube->SetPropertyValueByKey(kTargets, "a", &otherId, tun::kEntityRefDataType), 0);
    KyPointer<KyNode> plane = CurtainScene(*scenes, cube);

    TQSessionMinigameServices port(*music);
    TQSessionSuperSliderWorld slider(*music, port);
    const MinigameEntityId id = cube->GetID();
    slider.SetPosition(id, {1.0f, 2.0f, 3.0f});
    slider.SetDirection(id, {0.0f, 90.0f, 0.0f});
    SliderPoint at, direction;
    ASSERT_TRUE(slider.Position(id, at));
    ASSERT_TRUE(slider.Direction(id, direction));
    EXPECT_EQ(at.z, 3.0f);
    EXPECT_EQ(direction.y, 90.0f);
    EXPECT_FALSE(slider.Position(kNoMinigameEntity, at));
    slider.SetScale(id, 0.25f);
    float scale = 0.0f;
    ASSERT_EQ(cube->GetPropertyValue(slider::kScaleProperty, &scale, tun::Float32Type::kDataType), 0);
    EXPECT_EQ(scale, 0.25f);
    EXPECT_EQ(slider.EntityList(id, kTargets), (std::vector<MinigameEntityId>{otherId}));

    KyAVObject* root = scenes->GetSceneGraphFromEntity(cube->GetID());
    ASSERT_NE(root, nullptr);
    slider.SetVisible(id, false);
    EXPECT_FALSE(IsVisible(cube));
    EXPECT_NE(root->GetFlags() & 0x200, 0);
    slider.SetVisible(id, true);
    EXPECT_TRUE(IsVisible(cube));
    EXPECT_EQ(root->GetFlags() & 0x200, 0);

    EXPECT_TRUE(slider.HasNode(id, "Plane01"));
    EXPECT_FALSE(slider.HasNode(id, "Missing"));
    // A node is hidden by its not-drawn bit: the renderer skips it.
    slider.SetNodeShown(id, "Plane01", false);
    EXPECT_TRUE(plane->GetAppCulled());
    slider.SetNodeShown(id, "Plane01", true);
    EXPECT_FALSE(plane->GetAppCulled());
    slider.AttachAlphaSorting(id, "Plane01", 1005);
    slider.AttachAlphaSorting(id, "Plane01", 1005);
    auto* sorting = KyDynamicCast<TQAlphaSortingProperty>(plane->GetProperty(KyProperty::kAlphaSorting));
    ASSERT_NE(sorting, nullptr);
    EXPECT_EQ(sorting->m_sortFlags, 1005);
    // The minigames' port sets the same property's value in place.
    port.SetNodeAlphaSorting(id, "Plane01", 101);
    EXPECT_EQ(plane->GetProperty(KyProperty::kAlphaSorting), sorting);
    EXPECT_EQ(sorting->m_sortFlags, 101);
    port.SetNodeAlphaSorting(id, "Missing", 101);
    SliderPoint third;
    EXPECT_FALSE(slider.PointProperty(id, 0x91C01BC7, third));
    EXPECT_TRUE(slider.PointProperty(id, slider::kDirectionProperty, third));
    slider.SetNodeRatio(id, "Plane01", "disappearRatio", 0.5f);
    KyExtraData* ratio = plane->GetExtraData(KyFixedString("disappearRatio"));
    slider.SetNodeRatio(id, "Plane01", "disappearRatio", 0.75f);
    EXPECT_EQ(plane->GetExtraData(KyFixedString("disappearRatio")), ratio);
    auto* value = KyDynamicCast<KyFloatExtraData>(ratio);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetValue(), 0.75f);
    slider.SetNodeColour(id, "Plane01", {0.5f, 0.5f, 0.5f, 1.0f}, false);
    EXPECT_EQ(plane->GetExtraData(KyFixedString("SelectedColor")), nullptr);
    slider.SetNodeColour(id, "Plane01", {0.5f, 0.25f, 0.5f, 1.0f}, true);
    EXPECT_EQ(SelectedColor(plane).g, 0.25f);

    const MinigameEntityId movie = other->GetID();
    slider.InvokeHud(movie, "setAndPlayLevel", {"2"});
    slider.InvokeHud(movie, "updateScore", {"100", "Nobody"});
    const std::vector<std::string>& hud = port.GetHudCalls();
    EXPECT_NE(std::find(hud.begin(), hud.end(), "setAndPlayLevel \"2\""), hud.end());
    EXPECT_NE(std::find(hud.begin(), hud.end(), "updateScore [\"100\", \"Nobody\"]"), hud.end());

    // No main camera in this session: nothing to read, move or project.
    EXPECT_FALSE(slider.CameraPosition(at));
    float x = -1.0f, y = -1.0f;
    EXPECT_FALSE(slider.WorldToScreen(at, x, y));
    slider.SetFadeColour({1.0f, 0.0f, 0.0f, 1.0f});
    slider.SetFadeColour({0.0f, 1.0f, 0.0f, 1.0f});
    slider.SetStringMapOverlay(false);
    EXPECT_EQ(slider.SaidMissing(), (std::set<std::string>{"the fade overlay's colour"}));
    slider.SetFocusStrength(0.4f);
    EXPECT_EQ(slider.FocusStrength(), 0.4f);
    scenes->RemoveEntitySceneGraph(cube, true);
}

}  // namespace
