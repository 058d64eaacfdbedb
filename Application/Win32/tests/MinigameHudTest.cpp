// The session's minigame port and the HUD movie: each HUD call reaches the
// movie of the HUD entity's "GFxMovie" model (the stand-in kit, headless)
// in its form, and is still recorded and heard; calls made while the movie
// loads are made once it has, in order and no more than the limit; a
// function the movie lacks is logged once, and an entity without a movie
// takes the calls into the record only.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Application/Win32/session/music/MinigameServices.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/tests/LogLinesTestSupport.h"
#include "Application/Win32/tests/SessionTestSupport.h"
#include "game/ui/manager/KyGFxManager.h"
#include "game/ui/manager/KyGFxMovie.h"
#include "game/ui/service/GFxActionscript.h"
#include "game/ui/service/GFxModels.h"
#include "game/ui/service/GFxService.h"
#include "runtime/tun/Entities/Entity.h"
#include "tools/movie/MovieWriter.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Log/Logger.h"

namespace {

// SetUp registers an entity under both ids, so both can be looked up. They differ in the model:
// kHud has one that may still be waiting for its movie, so early calls are held, while kPlain has
// none and nothing is held for it.
constexpr MinigameEntityId kHud = 0x5F0000A1;
constexpr MinigameEntityId kPlain = 0x5F0000A2;  // no "GFxMovie" model

// Borrowed pointers: the fixture's hud and plain own the entities, and TearDown empties this map
// before letting them go.
std::map<tun::EntityID, tun::Entity*> s_entities;

// An id outside the map gives null.
tun::Entity* LookUp(tun::EntityID id) {
    auto found = s_entities.find(id);
    return found != s_entities.end() ? found->second : nullptr;
}

// Swallows the model's behavior calls, so the tests need nothing to receive them.
class QuietMovieModel final : public GFxMovieModel {
protected:
    void CallBehavior(const char*, tov::DataStream*) override {}
};


// The movie's functions keep what they were given where the test reads it.
constexpr const char* kScript = R"LUA(
_root.setLevelText = function(self, text) _root.level = text end
_root.ShowComboNumber = function(self, n) _root.combo = n end
_root.updateScore = function(self, score, player) _root.score = score .. '/' .. player end
_root.note = function(self, text) _root.heard = (_root.heard or '') .. text .. ';' end
)LUA";

// SetUp writes the movie file and names it as the model's asset but does not load it. Each test
// chooses when to call Load, which lets it make HUD calls before the movie exists as well as
// after.
class SessionMinigameHud : public sessiontest::SessionWorld {
protected:
    void SetUp() override {
        SessionWorld::SetUp();
        folder = std::filesystem::path(testing::TempDir()) / "session_minigame_hud";
        // The folder name is fixed, so whatever an interrupted run left behind is cleared first.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        moviePath = (folder / "hud.gfx").string();
        moviegen::MovieDescription description;
        description.gfx = true;
        std::string reason;
        ASSERT_TRUE(moviegen::WriteMovieFiles(moviePath, description, kScript, &reason)) << reason;
        service = std::make_unique<GFxService>();
        kit = uikit::Ptr<uikit::D3D9Renderer>::Adopt(uikit::CreateD3D9Renderer());
        service->SetMovieManager(
            KyGFxManager::Create(nullptr, folder.string().c_str(), false, kit.Get(), nullptr, nullptr));
        hud = new tun::Entity(nullptr, tun::EntityID(kHud), true);
        model = new QuietMovieModel();
        ASSERT_TRUE(hud->AddBuiltinModel(GFxMovieModel::kModelID, model));
        model->Init(hud, tun::PropertyDescriptorList());
        model->BindServices(service.get(), nullptr, world.messages);
        const tov::AssetID asset(tov::utf8string("urn:uuid:hud"));
        // The same id that Load answers for; the two must match for the model to find its movie.
        ASSERT_EQ(model->m_movieAsset.SetValue(GFxMovieModel::kMovieAsset, &asset), tun::PropertyResult_Ok);
        plain = new tun::Entity(nullptr, tun::EntityID(kPlain), true);
        s_entities = {{tun::EntityID(kHud), hud.Get()}, {tun::EntityID(kPlain), plain.Get()}};
        toskGFx::SetEntityLookup(&LookUp);
        ASSERT_TRUE(tov::GetLogger()->AddDestination(log, true, false));
    }
    void TearDown() override {
        // Goes first, so nothing logged during the rest of the teardown reaches the destination.
        tov::GetLogger()->RemoveDestination(log);
        toskGFx::SetEntityLookup(nullptr);
        s_entities.clear();
        // A failed assertion leaves SetUp early, yet gtest still runs TearDown, so the model may
        // not have been made.
        if (model != nullptr) model->OnLifecycleEnd(4);
        hud = nullptr;
        plain = nullptr;
        service.reset();
        std::filesystem::remove_all(folder);
        SessionWorld::TearDown();
    }
    // The locator's answer: the model loads the movie.
    void Load() {
        // The answer is built by hand and given straight to the model, so loading happens at this
        // exact point in the test.
        tov::SmartPointer<tov::AssetLocatorResponse> answer =
            new tov::AssetLocatorResponse(tov::kAssetLocatorResultType);
        tov::AssetLocation location;
        location.name = "Hud";
        location.path = moviePath.c_str();
        answer->AddLocation("urn:uuid:hud", location);
        model->HandleAssetLookupResponse(answer, model->GetLookupCategory());
        // A failure here returns from Load only; the calling test carries on with its next line.
        ASSERT_NE(model->GetMovie(), nullptr);
        model->GetMovie()->Advance(0);
    }
    // Values come back as text, so a number the script stored reads as "7". The tests expect an
    // empty string both before the movie is loaded and for a variable never set.
    std::string Variable(const char* path) { return toskGFx::GetVariable(tun::EntityID(kHud), path); }

    std::filesystem::path folder;
    std::string moviePath;
    std::unique_ptr<GFxService> service;
    uikit::Ptr<uikit::D3D9Renderer> kit;
    tov::SmartPointer<tun::Entity> hud, plain;
    // Not owned here: it is used in TearDown before hud is released, and never deleted by the
    // fixture.
    QuietMovieModel* model = nullptr;
    // gtest builds a new fixture for each test, so the counts start from zero every time.
    tov::SmartPointer<sessiontest::LogLines> log{new sessiontest::LogLines("MinigameHudTestLines")};
};

TEST_F(SessionMinigameHud, EachCallReachesTheMovieInItsFormAndIsStillRecordedAndHeard) {
    Load();
    TQSessionMinigameServices port(*music);
    std::vector<std::string> heard;
    port.SetHudListener([&heard](const char* function, const std::vector<std::string>& arguments) {
        std::string line = function;
        for (const std::string& argument : arguments) line += " " + argument;
        heard.push_back(line);
    });
    port.InvokeHud(kHud, "setLevelText", "2");
    port.InvokeHudInt(kHud, "ShowComboNumber", 7);
    // The list arrives as separate arguments: the script's updateScore takes score and player and
    // joins them into "1500/Alice".
    port.InvokeHudList(kHud, "updateScore", {tov::utf8string("1500"), tov::utf8string("Alice")});
    EXPECT_EQ(Variable("level"), "2");
    EXPECT_EQ(Variable("combo"), "7");
    EXPECT_EQ(Variable("score"), "1500/Alice");
    // The record keeps the form of the call: text in quotes, a number bare, a list in brackets.
    // The listener gets plain strings for all three.
    EXPECT_EQ(port.GetHudCalls(), (std::vector<std::string>{"setLevelText \"2\"", "ShowComboNumber 7",
                                                            "updateScore [\"1500\", \"Alice\"]"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"setLevelText 2", "ShowComboNumber 7", "updateScore 1500 Alice"}));
    // No movie entity: nothing is made or recorded.
    port.InvokeHud(kNoMinigameEntity, "setLevelText", "9");
    EXPECT_EQ(Variable("level"), "2");
    EXPECT_EQ(port.GetHudCalls().size(), 3u);
    // The listener refers to heard, which is destroyed before port because it was declared later,
    // so the port must let go of it first.
    port.SetHudListener(nullptr);
}

TEST_F(SessionMinigameHud, CallsMadeWhileTheMovieLoadsAreMadeOnceItHasInOrder) {
    TQSessionMinigameServices port(*music);
    port.InvokeHud(kHud, "note", "a");
    port.InvokeHud(kHud, "note", "b");
    EXPECT_EQ(Variable("heard"), "") << "no movie yet";
    Load();
    port.InvokeHud(kHud, "note", "c");
    // Read only after "c", so the held calls may be made at loading or just ahead of the next
    // call; either way "a" and "b" must come first.
    EXPECT_EQ(Variable("heard"), "a;b;c;");
    port.InvokeHud(kHud, "note", "d");
    // Were the held calls kept after being made, "a" and "b" would show up again before "d".
    EXPECT_EQ(Variable("heard"), "a;b;c;d;") << "the held calls were made once";
    EXPECT_EQ(port.GetHudCalls().size(), 4u);
}

TEST_F(SessionMinigameHud, NoMoreThanTheLimitIsHeldTheOldestGoingFirst) {
    TQSessionMinigameServices port(*music);
    for (int i = 0; i < 300; ++i) port.InvokeHud(kHud, "note", std::to_string(i).c_str());
    // 44 of the 300 calls are dropped, but the log gets a single entry.
    EXPECT_EQ(log->Count("calls past 256 dropped"), 1u);
    Load();
    port.InvokeHud(kHud, "note", "end");
    std::string expected;
    // The first survivor is 300 - 256 = 44, so the movie hears "44;45;" and so on up to "299;",
    // then "end;".
    for (int i = 300 - 256; i < 300; ++i) expected += std::to_string(i) + ";";
    EXPECT_EQ(Variable("heard"), expected + "end;");
    EXPECT_EQ(port.GetHudCalls().size(), 301u) << "every call is recorded";
}

TEST_F(SessionMinigameHud, AFunctionTheMovieLacksIsLoggedOnceAndTheOthersGoOn) {
    Load();
    TQSessionMinigameServices port(*music);
    for (int i = 0; i < 3; ++i) port.InvokeHud(kHud, "showTitleScreen", "WIN32");
    port.InvokeHudInt(kHud, "hideLeaderboards", 1);
    port.InvokeHud(kHud, "setLevelText", "3");
    // Three calls give one entry, and hideLeaderboards still gets its own: the notice is once per
    // function, not once per movie.
    EXPECT_EQ(log->Count("the HUD movie does not perform \"showTitleScreen\""), 1u);
    EXPECT_EQ(log->Count("the HUD movie does not perform \"hideLeaderboards\""), 1u);
    EXPECT_EQ(log->Count("does not perform \"setLevelText\""), 0u);
    EXPECT_EQ(Variable("level"), "3");
    // Calls the movie could not perform count too: 3 + 1 + 1.
    EXPECT_EQ(port.GetHudCalls().size(), 5u);
}

TEST_F(SessionMinigameHud, AnEntityWithoutAMovieTakesTheCallsIntoTheRecordOnly) {
    TQSessionMinigameServices port(*music);
    port.InvokeHud(kPlain, "setLevelText", "2");
    port.InvokeHudInt(kPlain, "ShowComboNumber", 4);
    // Two calls with different functions, one entry: here the notice does not depend on the
    // function.
    EXPECT_EQ(log->Count("has no movie: its calls are only recorded"), 1u);
    EXPECT_EQ(port.GetHudCalls().size(), 2u);
    // Nothing was held for it: the HUD movie, once loaded, hears only its own.
    Load();
    port.InvokeHud(kHud, "note", "x");
    EXPECT_EQ(Variable("heard"), "x;");
    // Had the plain entity's call been held and sent to this movie, level would be "2".
    EXPECT_EQ(Variable("level"), "");
}

}  // namespace
