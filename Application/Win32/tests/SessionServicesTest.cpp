// The session's smaller duties: texts and subtitles, asset loads with their
// completions, the preloader, built-in models, block lists, test runs with
// their result files and title step, the version and the overlay.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

#include "Application/Win32/session/audio/AudioTextMessage.h"
#include "Application/Win32/session/inputs/SessionInputServices.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "Application/Win32/startup/NativePaths.h"
#include "Application/Win32/tests/SessionTestSupport.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "data/database/DatabaseCommandQueue.h"
#include "data/database/DatabaseMessageSystem.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "engine/main/materials/KyGPUProgramCache.h"
#include "engine/main/stream/KyMemStream.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/play/Game.h"
#include "game/play/GameRegistry.h"
#include "game/presentation/localization/Localization.h"
#include "runtime/tiv/shaders/ShaderService.h"
#include "runtime/tun/Messages/EntityPreloadMessages.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assets/Loading/GenericAssetLoadResponse.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Files/PathHooks.h"
#include "tov/Memory/Memory.h"
#include "tov/Messages/MessageService.h"
#include "tov/Streams/DataStream.h"

namespace {

using sessiontest::HeardEvents;
using sessiontest::HeardNames;
using Strings = std::vector<std::string>;

// A string as the scripts' streams carry it: 32-bit length, then the bytes.
std::vector<uint8_t> Counted(const std::string& text) {
    // The expected bytes are written by the same stream class that the arguments use, so length
    // and byte order agree without being spelled out here. They are copied out before the stream
    // goes away.
    tov::DataStream stream;
    stream.WriteString(text);
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// Sized once and filled: an insert after one byte made GCC 12 warn of a copy
// out of bounds (-Warray-bounds) in optimised builds, a false alarm.
std::vector<uint8_t> ByteThen(uint8_t first, const std::vector<uint8_t>& rest) {
    // One extra byte for the leading flag, and the rest follows from index 1. With an empty rest
    // the result is just the flag.
    std::vector<uint8_t> bytes(rest.size() + 1);
    bytes[0] = first;
    std::copy(rest.begin(), rest.end(), bytes.begin() + 1);
    return bytes;
}

TEST(SessionHelpers, ThousandsAreGroupedFromTheRightAfterTheSign) {
    // 999 and 1000 stand on either side of the first comma. -123 would come out as "-,123" if the
    // sign were counted as a digit, and INT_MIN has no positive counterpart in 32 bits, so it
    // cannot simply be negated before formatting.
    const struct {
        int32_t n;
        const char* text;
    } cases[] = {{1234567, "1,234,567"},
                 {-123, "-123"},
                 {999, "999"},
                 {1000, "1,000"},
                 {0, "0"},
                 {-1234, "-1,234"},
                 {INT_MIN, "-2,147,483,648"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_STREQ(TQFormatThousands(c.n).c_str(), c.text);
    }
}

// The current folder is process-wide: it comes back afterwards.
class DataFolder : public testing::Test {
protected:
    // The old folder is saved before the change, since TearDown has nothing else to go back to. A
    // failure here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_NE(getcwd(m_previous, sizeof m_previous), nullptr);
        ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    }
    // The process leaves the temporary folder here, before the folder member is destroyed.
    void TearDown() override { EXPECT_EQ(chdir(m_previous), 0); }

    fv_test::TempFolder folder;

private:
    char m_previous[PATH_MAX] = {};
};

TEST_F(DataFolder, BlockListsNameTheBlocksOfTheFolderAndRefuseWaysOut) {
    // One block lies directly in the folder and one deeper. The others are there to be left out: a
    // name that merely contains the extension, a file of another kind, and a block outside the
    // folder that is asked for.
    folder.Write("Data/Worlds/Venue/a.xblock", "<block/>");
    folder.Write("Data/Worlds/Venue/deeper/b.xblock", "<block/>");
    folder.Write("Data/Worlds/Venue/c.xblock.bak", "old");
    folder.Write("Data/Worlds/notes.txt", "x");
    folder.Write("Data/outside.xblock", "<block/>");
    // The search goes into subfolders, and each block is given by its bare name, without folder or
    // extension, joined by a bar. The path is taken relative to Data.
    EXPECT_STREQ(TQListBlocks("Worlds/Venue").c_str(), "a|b");
    // Backslashes separate folders just as slashes do.
    EXPECT_STREQ(TQListBlocks("Worlds\\Venue\\deeper").c_str(), "b");
    // Covers the parent folder inside and at the start of a path, a rooted path with either slash,
    // and a drive letter. Each gives the same empty text as a folder that does not exist, so a
    // caller cannot tell a refusal from an empty list.
    for (const char* way : {"Worlds/../..", "..", "/tmp", "\\Data", "C:\\Data"}) {
        SCOPED_TRACE(way);
        EXPECT_STREQ(TQListBlocks(way).c_str(), "");
    }
    EXPECT_STREQ(TQListBlocks("Missing").c_str(), "");
}

// ---- The running session.

class SessionDuties : public sessiontest::SessionWorld {
protected:
    // Adds the reference by which the manager names its preloader. It starts empty, and the
    // preloader test fills it through the same id.
    SessionDuties() : SessionWorld(gameworld::Property(0xDD9FFE91, "Preloader", "EntityRef", "")) {}
    // Loading on creation is a process-wide switch which the title step turns on. It is turned off
    // again so that the next test does not inherit it.
    void TearDown() override {
        KyGPUProgramCache::SetLoadOnCreate(false);
        SessionWorld::TearDown();
    }
    // Returns the arguments of the first event with this name, so a test that sends the same event
    // twice has to clear the heard events in between.
    std::vector<uint8_t> ArgumentsOf(const std::string& name) const {
        for (const sessiontest::HeardEvent& event : HeardEvents()) {
            if (event.name == name) return event.arguments;
        }
        // A single 0xEE byte stands for an event that was never heard, which keeps it apart from
        // one heard without arguments.
        return {{0xEE}};
    }
    // Gives the first player's profile an Options object holding this one switch.
    void SetPlayerOption(const char* name, bool value) {
        JSONObjectPtr profile = Database().GetProfile(0);
        ASSERT_NE(profile, nullptr);
        JSONPtr<JSONObject> options = profile->SetNewObjectMember(JSONKey::Intern("Options"));
        options->SetBoolMember(JSONKey::Intern(name), value);
    }
};

TEST_F(SessionDuties, TextsPassThroughTheLocalisationOnlyWhenTheyAreLocalised) {
    // Without a leading "$[number]" the text comes back as it is, its placeholder included, and
    // the arguments are not used.
    const tov::utf8string plain[] = {"Plain [1]", "ignored"};
    EXPECT_STREQ(music->LocalizeFormat(plain).c_str(), "Plain [1]");
    // Arguments may follow the text itself after a bar, and they are counted before the separate
    // ones. Here "4" fills the first placeholder and "9" the second, which gives "Level 4 of 9".
    const tov::utf8string localised[] = {"$[700]Level [1] of [2]|4", "9"};
    EXPECT_STREQ(music->LocalizeFormat(localised).c_str(), "#700#Level 4 of 9");
    EXPECT_STREQ(TQLocalize("$[701]Hi [1]", "you").c_str(), "#701#Hi you");
    EXPECT_STREQ(TQLocalize("Plain", "x", "y").c_str(), "Plain");

    tov::DataStream stream;
    for (const char* text : {"$[702][1], [2] and [3]", "a", "b", "", "never"})
        stream.WriteString(text);
    // Writing leaves the position at the end, so the stream is rewound before it is read. Reading
    // stops at the first empty string, so "never" is not used and the third placeholder becomes
    // nothing.
    stream.Seek(0);
    // Two arguments came before the empty one: the third placeholder goes.
    EXPECT_STREQ(music->LocalizeFromStream(stream).c_str(), "#702#a, b and ");
    tov::DataStream empty;
    EXPECT_STREQ(music->LocalizeFromStream(empty).c_str(), "");
}

TEST_F(SessionDuties, SubtitlesGoToTheMusicManagerUnlessTheFirstPlayerSwitchedThemOff) {
    Announce();
    music->SetSubtitle("Hello");
    music->ClearSubtitle();
    Frame();
    // The subtitle event carries a flag byte of 1 and then the counted text. Clearing sends a flag
    // of 0 and an empty text, whose four zero bytes are the length.
    EXPECT_EQ(ArgumentsOf("SetSubtitle"), ByteThen(1, Counted("Hello")));
    EXPECT_EQ(ArgumentsOf("ClearSubtitle"), ByteThen(0, {0, 0, 0, 0}));

    // The events heard so far are dropped, since the counts below must cover the second round
    // only.
    HeardEvents().clear();
    SetPlayerOption("SubtitleEnabled", false);
    music->SetSubtitle("Hello");
    music->ClearSubtitle();
    Frame();
    const Strings names = HeardNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "SetSubtitle"), 0);
    // Clearing still goes out while subtitles are switched off, so a line shown before the switch
    // can still be removed.
    EXPECT_EQ(std::count(names.begin(), names.end(), "ClearSubtitle"), 1);
}

// Records the database messages of one channel.
class ChannelListener : public IDatabaseMessageHandler {
public:
    void HandleDatabaseMessage(const char* channel, const tov::utf8string& message,
                               JSONValue*) override {
        // The channel is kept in the entry, so a message that arrives on the wrong one shows up in
        // the comparison.
        heard.push_back(std::string(channel) + ":" + message.c_str());
    }
    Strings heard;
};

TEST_F(SessionDuties, AudioTextNotificationsShowClearAndCompleteTheVoiceOversSubtitle) {
    Announce();
    ChannelListener listener;
    Database().RegisterMessageHandler("VO", &listener);
    // Sends the notification in the session's own category, with the text key and the two flags
    // for clearing the subtitle and for reporting the end of the voice-over.
    auto send = [&](const char* key, bool clear, bool complete) {
        tov::SmartPointer<TQAudioTextMessage> message(new TQAudioTextMessage(key, clear, complete));
        world.messages->Send(message, &TQMusicService::kSessionCategory, 0);
    };
    send("$[900]Line one", false, false);
    // One message with both flags and no text does two things: it clears the subtitle and posts
    // OnVOComplete on the VO channel. An empty text does not count as a subtitle to show, so
    // SetSubtitle is heard once.
    send("", true, true);
    Frame();
    Frame();
    Strings names = HeardNames();
    // This event is heard as well but has nothing to do with subtitles. It is removed so that the
    // remaining names can be compared as an exact sequence.
    std::erase(names, "SelectShippingProfile");
    EXPECT_EQ(names, (Strings{"SetSubtitle", "ClearSubtitle"}));
    EXPECT_EQ(ArgumentsOf("SetSubtitle"), ByteThen(1, Counted("#900#Line one")));
    EXPECT_EQ(listener.heard, (Strings{"VO:OnVOComplete"}));
    // The database was given a pointer to a local object, so the listener has to be taken out
    // before it goes out of scope.
    Database().UnregisterMessageHandler("VO", &listener);
}

// Records each message of its channels with the payload's "KeyCode".
class PayloadListener : public IDatabaseMessageHandler {
public:
    void HandleDatabaseMessage(const char* channel, const tov::utf8string& message,
                               JSONValue* payload) override {
        std::string entry = std::string(channel) + ":" + message.c_str();
        // A null payload, or one that is not an object, leaves the entry without a key code. So
        // does an object without that member, since the suffix is added only when the lookup
        // succeeds.
        if (JSONObject* object = payload != nullptr ? payload->AsObject() : nullptr) {
            int32_t code = -1;
            if (object->GetIntMember(JSONKey::Intern("KeyCode"), code))
                entry += " KeyCode=" + std::to_string(code);
        }
        heard.push_back(entry);
    }
    Strings heard;
};

TEST_F(SessionDuties, TheInputServicesRouteDatabaseMessagesByChannelAndCommandsToTheQueue) {
    PayloadListener input;
    PayloadListener ui;
    Database().RegisterMessageHandler("Input", &input);
    Database().RegisterMessageHandler("UI", &ui);
    TQSessionInputServices services(*music);
    JSONObjectPtr payload(new JSONObject());
    // Stored as the number 41.0 and read back by the listener as the integer 41.
    payload->SetNumberMember(JSONKey::Intern("KeyCode"), 41.0);
    services.PostDatabaseMessage("Input", "OnPadButtonUp", payload.Get());
    services.PostDatabaseMessage("UI", "OnGuitarInputSelectionComplete", nullptr);
    // No Frame runs between posting and this check, so the messages have to reach the handlers
    // during the call. Each listener holds only its own channel's message, which shows the
    // routing.
    EXPECT_EQ(input.heard, (Strings{"Input:OnPadButtonUp KeyCode=41"}));
    EXPECT_EQ(ui.heard, (Strings{"UI:OnGuitarInputSelectionComplete"}));

    ASSERT_NE(Database().GetCommandQueue(), nullptr);
    // The queue may already hold commands, so the test measures the change and not the total.
    const uint32_t before = Database().GetCommandQueue()->GetPendingCount();
    services.RunDatabaseCommand("Command", "ShowOptions");
    // A null command is ignored: two calls raise the pending count by one.
    services.RunDatabaseCommand("Command", nullptr);
    EXPECT_EQ(Database().GetCommandQueue()->GetPendingCount(), before + 1);
    Database().UnregisterMessageHandler("Input", &input);
    Database().UnregisterMessageHandler("UI", &ui);
}

// What a world load's completion was given.
Strings& Completed() {
    // The completion is handed over as a plain function and cannot carry a reference to the test,
    // so its results go into this list. The list lives as long as the process and has to be
    // cleared by each test that uses it.
    static Strings completed;
    return completed;
}

void Complete(KyMemStream& stream, uint32_t userValue) {
    // The size is passed explicitly because the loaded bytes have no terminating zero.
    std::string bytes(stream.GetData(), stream.GetSize());
    Completed().push_back(std::to_string(userValue) + ":" + bytes);
}

tov::SmartPointer<tov::AssetLoadResponse> Loaded(const char* urn, const char* location,
                                                 int32_t result, const char* bytes) {
    // The size leaves out the terminating zero, so a completion sees exactly the given characters.
    // The buffer comes from tov::Malloc and is handed to the response; nothing here frees it.
    const uint32_t size = uint32_t(std::strlen(bytes));
    auto* data = static_cast<uint8_t*>(tov::Malloc(size));
    std::memcpy(data, bytes, size);
    return new tov::GenericAssetLoadResponse(urn, tov::Category(), result, location, false, size,
                                             data);
}

TEST_F(SessionDuties, ALoadedAssetCompletesTheFirstRequestThatWaitsForIt) {
    Completed().clear();
    // The first request names a location and the other two do not, while the last two share one
    // asset and differ only in their user value. That separates matching by location from the
    // order of waiting.
    music->RequestAssetLoad("urn:world:a", "Worlds\\a.xblock", &Complete, 1);
    music->RequestAssetLoad("urn:world:b", "", &Complete, 2);
    music->RequestAssetLoad("urn:world:b", "", &Complete, 3);
    const tov::Category& category = music->GetResponseCategory(2);
    // A failed load and a plain answer without its bytes leave the requests.
    world.messages->Send(Loaded("urn:world:b", "x", 7, "failed"), &category, 0);
    // An answer with the good result of 9 but of the base type has no bytes to hand over, so it
    // must not use up a waiting request.
    tov::SmartPointer<tov::AssetLoadResponse> plain(
        new tov::AssetLoadResponse("urn:world:b", category, 9, "x", false));
    world.messages->Send(plain, &category, 0);
    Frame();
    EXPECT_TRUE(Completed().empty());
    // The request for this asset named no location, so the answer's location does not matter. Of
    // the two that wait, the earlier one, with user value 2, is completed.
    world.messages->Send(Loaded("urn:world:b", "Worlds\\b.xblock", 9, "bee"), &category, 0);
    world.messages->Send(Loaded("urn:world:a", "Worlds\\other.xblock", 9, "wrong tag"), &category,
                         0);
    world.messages->Send(Loaded("urn:world:a", "Worlds\\a.xblock", 9, "ay"), &category, 0);
    Frame();
    EXPECT_EQ(Completed(), (Strings{"2:bee", "1:ay"}));
    // One answer completes one request, so the second request for the same asset, with user value
    // 3, is still waiting.
    EXPECT_EQ(music->GetPendingAssetLoadCount(), 1u);
}

class ProbeGame : public TQGame {
public:
    bool RefreshArrangement() override { return true; }
    bool PrepareSession() override { return false; }
    void OnPlayerProfileReloaded(int32_t) override {}
    bool Start() override { return true; }
    void Pause() override {}
    void Resume() override {}
    bool Init() override { return true; }
    void ReadPlaybackSettings() override {}
    // Counting restarts is the only thing this game does; its other methods are empty or return a
    // fixed answer.
    void Restart() override { ++restarts; }
    // Reports the step as finished at once, so whoever runs the steps does not have to call again.
    int32_t ResetVisuals() override { return kGameStepDone; }
    void UpdateHud() override {}
    int32_t UnloadSong() override { return kGameStepDone; }
    int restarts = 0;
};

// A plain function because the game registry takes a function that creates the game by type name.
TQGame* MakeProbeGame() {
    return new ProbeGame();
}

TEST_F(SessionDuties, AClearedSchedulerRestartsTheCurrentGame) {
    // The static makes the registration happen once in the process, even if the test is run
    // repeatedly.
    static const bool registered = TQRegisterGameType("TQGame_SessionProbe", &MakeProbeGame);
    ASSERT_TRUE(registered);
    tov::SmartPointer<tun::SchedulerClearedMessage> cleared(new tun::SchedulerClearedMessage());
    // Sent before a game exists. It must pass without effect, and it is not made up for later: the
    // count below is 2 and not 3.
    world.messages->Send(cleared, &tov::InvalidCategory, 0);
    Frame();
    music->CreateGame("TQGame_SessionProbe");
    world.messages->Send(cleared, &tov::InvalidCategory, 0);
    world.messages->Send(cleared, &tov::InvalidCategory, 0);
    Frame();
    // The cast holds because the game was just created under the probe's name, whose creator
    // returns a ProbeGame.
    EXPECT_EQ(static_cast<ProbeGame*>(TQMusicService::GetCurrentGame())->restarts, 2);
    music->DestroyGame();
}

TEST_F(SessionDuties, ThePreloaderHearsTheEndOfPreloadingAndSaysWhetherItIsIdle) {
    // The model has the two things the session uses: a Busy property that starts true, and a
    // behaviour that hears the end of preloading.
    world.AddModel(gameworld::Model("TQPreloader", 950,
                                    gameworld::Property(0xA6669130, "Busy", "Boolean", "true") +
                                        gameworld::Behavior("OnPreloadComplete", 951)));
    Announce();
    EXPECT_TRUE(music->IsPreloaderIdle()) << "no preloader named yet";
    tun::EntityPtr preloader = world.Spawn("TQPreloader");
    Frame();
    const tun::EntityID id = preloader->GetID();
    // The manager refers to the preloader by entity id, so the entity has to be spawned before the
    // reference can be written.
    ASSERT_EQ(manager->SetPropertyValue(0xDD9FFE91, &id, tun::kEntityRefDataType), 0);
    ASSERT_EQ(music->GetPreloaderEntity(), preloader.Get());
    // Idle is the opposite of the entity's Busy property. It is read on each call, as the changed
    // answer after the next write shows.
    EXPECT_FALSE(music->IsPreloaderIdle());
    const bool busy = false;
    preloader->SetPropertyValue(0xA6669130, &busy, tun::BooleanType::kDataType);
    EXPECT_TRUE(music->IsPreloaderIdle());
    // Events heard while the entity was set up are dropped, so the comparison covers the
    // notification alone.
    gameworld::Heard().clear();
    music->NotifyPreloadComplete();
    Frame();
    EXPECT_EQ(gameworld::Heard(), (Strings{"OnPreloadComplete"}));
}

TEST_F(SessionDuties, BuiltInModelsAreKnownByNameAndId) {
    TQMusicService::RegisterBuiltinModels(*world.models);
    // The first two checks go from name to id and the last from id to name, so both directions of
    // the registration are covered.
    EXPECT_EQ(world.models->GetModelIDForName("TQBeat", true), 0x9B258C10u);
    EXPECT_EQ(world.models->GetModelIDForName("TQVenueMenuPresentation_Flow", true), 0x90826EEEu);
    EXPECT_STREQ(world.models->GetModelNameForID(0xDAF66A5A, true).c_str(), "TQNotewayMessaging");
}

// ---- Test runs.

class TestRun : public SessionDuties {
protected:
    void SetUp() override {
        SessionDuties::SetUp();
        // Result files are written to the program folder, so it is pointed at a temporary one that
        // belongs to this test.
        ASSERT_TRUE(SetProgramFolder(folder.Path().c_str()));
    }
    void TearDown() override {
        // Path hooks are process-wide. They are removed so that later tests do not resolve their
        // paths into this test's folder.
        tov::InstallPathHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        SessionDuties::TearDown();
    }
    std::string ReadFile(const char* name) {
        std::ifstream file(folder.Native(name));
        std::stringstream text;
        text << file.rdbuf();
        // The stream is false only if the file could not be opened, so an empty file gives an
        // empty text and not "<missing>".
        return file ? text.str() : "<missing>";
    }

    fv_test::TempFolder folder;
};

// The game's play limits: a simple run, and a run of both kinds, play the
// simple limit; an advanced run the advanced one.
TEST_F(TestRun, EachRunPlaysItsKindsLimitAndBothKindsPlayTheSimpleOne) {
    music->ArmTestTiming(10.0f, 100.0f);
    // 50 seconds lie between the simple limit of 10 and the advanced limit of 100. The same start
    // time is therefore over for a simple run and not yet over for an advanced one.
    const double started = music->GetMasterTime() - 50.0;  // 50 s played
    const struct {
        bool simple, advanced, over;
    } runs[] = {{true, false, true}, {false, true, false}, {true, true, true}};
    for (const auto& run : runs) {
        SCOPED_TRACE(std::string(run.simple ? "simple " : "") + (run.advanced ? "advanced" : ""));
        music->SetUnitTestModes(run.simple, run.advanced);
        EXPECT_EQ(music->IsUnitTestPlayOver(started), run.over);
    }
    music->SetUnitTestModes(false, false);
}

TEST_F(TestRun, TheResultFileNamesTheRunsKindAndTheProgramEnds) {
    const struct {
        bool simple, advanced, binarized;
        const char* file;
    } kinds[] = {{false, false, false, nullptr},
                 {true, false, false, "UnitTest.xml"},
                 {false, true, false, "AdvancedUnitTest.xml"},
                 {true, false, true, "BinarizedUnitTest.xml"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.file != nullptr ? kind.file : "none");
        music->SetUnitTestModes(kind.simple, kind.advanced);
        music->SetBinarizedUnitTest(kind.binarized);
        // Ending a run with no kind set still asks the program to quit, but writes no result file.
        music->EndUnitTest();
        EXPECT_TRUE(world.services->IsQuitRequested());
        // All three names are looked for each time, so a file written under an additional name
        // would also be noticed.
        for (const char* name : {"UnitTest.xml", "AdvancedUnitTest.xml", "BinarizedUnitTest.xml"}) {
            const bool written = kind.file != nullptr && std::strcmp(name, kind.file) == 0;
            EXPECT_EQ(ReadFile(name) != "<missing>", written) << name;
        }
        if (kind.file != nullptr) {
            EXPECT_NE(ReadFile(kind.file).find("<ExeVersion Version=\"20\" />"), std::string::npos);
            // The file is removed before the next kind is tried; otherwise it would still be there
            // when that round expects it to be missing.
            EXPECT_EQ(std::remove(folder.Native(kind.file).c_str()), 0);
        }
    }
}

TEST_F(TestRun, TheSettingsStartARunAndRefuseARunLimitThatIsNoTime) {
    const struct {
        const char* limit;  // nullptr: not set
        bool accepted;
        float seconds;
    } cases[] = {{nullptr, true, 0.0f}, {"2.5", true, 2.5f},   {"0", true, 0.0f},
                 {"nan", false, 0.0f},  {"inf", false, 0.0f},  {"-1", false, 0.0f},
                 {"1e9", false, 0.0f},  {"soon", false, 0.0f}, {"3s", false, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit != nullptr ? c.limit : "none");
        const std::string limit = std::string("UnitTest.RunLimit=") + (c.limit ? c.limit : "");
        // The limit comes last, so passing a count of 3 instead of 4 leaves it out and gives the
        // case in which it is not set.
        const char* arguments[] = {"fretvault", "UnitTest.Simple=true", "UnitTest.Binarized=1",
                                   limit.c_str()};
        tov::SmartPointer<tov::ConfigManager> config(
            new tov::ConfigManager("", c.limit != nullptr ? 4 : 3, arguments, false));
        // The same session serves each case, so the state left by the previous one is cleared
        // before the settings are read.
        music->SetUnitTestModes(false, false);
        music->SetBinarizedUnitTest(false);
        music->EnableRunLimit(false);
        // A refused limit makes the call return false, yet the run's modes are taken over all the
        // same, as the next three checks show.
        EXPECT_EQ(music->ReadUnitTestSettings(*config), c.accepted);
        EXPECT_TRUE(music->IsSimpleUnitTest());
        EXPECT_FALSE(music->IsAdvancedUnitTest());
        EXPECT_TRUE(music->IsBinarizedUnitTest());
        // A limit of "0" is accepted and switches the limit on, which differs from giving no limit
        // at all.
        EXPECT_EQ(music->IsRunLimitEnabled(), c.accepted && c.limit != nullptr);
    }
}

// A shader library creator that makes nothing: with one registered the
// shader service asks the locator for its tags before it is done.
bool MakeNoShaderLibrary(KyRenderer*, uint32_t, const char* const*, bool, KyShaderLibrary*&) {
    return false;
}

TEST_F(TestRun, TheTitleWaitsForTheShaderServiceAndAnIdleRenderer) {
    KyShaderFactory::RegisterLibraryCreator("SessionNothing", &MakeNoShaderLibrary);
    // Unregistering in a destructor also covers the early return of a failed assertion, so the
    // creator does not stay behind for other tests.
    struct Unregister {
        ~Unregister() { KyShaderFactory::UnregisterLibraryCreator(&MakeNoShaderLibrary); }
    } unregister;
    music->SetUnitTestModes(true, false);
    Announce();
    // The busy renderer is what holds the title back, while the shader service is allowed to
    // finish first.
    render->busy = true;
    // The shader service takes a few frames for the locator's answers.
    for (int frame = 0; frame < 60 && world.services->GetSystemServiceState(0x07002006) <
                                          tov::kServiceInitialized;
         ++frame)
        Frame();
    // A few more frames pass after the service is ready, to show that time alone does not end the
    // title step while the renderer is busy.
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_TRUE(music->IsTitlePending());
    EXPECT_GE(world.services->GetSystemServiceState(0x07002006), tov::kServiceInitialized)
        << "the title step made a shader service";
    // The real one, which asked the locator for its shader tags and was
    // answered.
    auto* shaders = dynamic_cast<ShaderService*>(world.services->GetSystemService(0x07002006));
    ASSERT_NE(shaders, nullptr);
    EXPECT_EQ(shaders->GetState(), ShaderService::kDone);
    // The locator was asked exactly once for each asset tag of the service.
    EXPECT_EQ(locator->queries.size(), shaders->GetAssetTags().size());
    EXPECT_FALSE(KyGPUProgramCache::GetLoadOnCreate());
    // With the service done, an idle renderer is the last condition. One frame then ends the title
    // step and turns on loading on creation, which was still off above.
    render->busy = false;
    Frame();
    EXPECT_FALSE(music->IsTitlePending());
    EXPECT_TRUE(KyGPUProgramCache::GetLoadOnCreate());
}

TEST_F(SessionDuties, TheVersionAndTheOverlaySettingReachTheEntity) {
    Announce();
    // The version and the overlay setting are sent to the entity whose id is given, here the
    // manager, whose events the fixture records.
    music->PublishVersion(manager->GetID());
    Frame();
    EXPECT_STREQ(TQMusicService::GetVersionText().c_str(), "20.CL78524_WIN32S");
    EXPECT_EQ(ArgumentsOf("SetVersion"), Counted("20.CL78524_WIN32S"));
    // No configuration manager: the overlay is on.
    EXPECT_EQ(ArgumentsOf("SetupMemoryOverlay"), (std::vector<uint8_t>{1}));
}

// A unit-test run marks the four players' detection hosts; the default
// input's host and a run that tests nothing leave them alone.
TEST_F(SessionDuties, AUnitTestRunMarksTheFourPlayersDetectionHosts) {
    Announce();
    // Remembers whether the hosts were created here, because only then may this test destroy them
    // at the end.
    const bool made = !TQNoteDetectionHost::HostsExist();
    if (made) TQCreateNoteDetectionHosts();
    ASSERT_TRUE(TQNoteDetectionHost::HostsExist());
    const struct {
        bool simple, advanced, marked;
    } runs[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const auto& run : runs) {
        SCOPED_TRACE(std::string(run.simple ? "simple" : "") + (run.advanced ? "advanced" : ""));
        for (unsigned index = 0; index <= 4; ++index)
            TQNoteDetectionHost::GetByIndex(index)->SetUnitTest(false);
        // The modes are set first because PublishVersion is the call that marks the hosts
        // according to them.
        music->SetUnitTestModes(run.simple, run.advanced);
        music->PublishVersion(manager->GetID());
        for (unsigned player = 0; player < 4; ++player)
            EXPECT_EQ(TQNoteDetectionHost::GetByIndex(player)->IsUnitTest(), run.marked) << player;
        // Index 4 lies just past the four players, which use 0 to 3, and must stay unmarked in
        // each kind of run.
        EXPECT_FALSE(TQNoteDetectionHost::GetByIndex(4)->IsUnitTest()) << "the default host";
    }
    // The modes and marks are cleared again, since hosts that existed before this test also live
    // on after it.
    music->SetUnitTestModes(false, false);
    for (unsigned index = 0; index <= 4; ++index)
        TQNoteDetectionHost::GetByIndex(index)->SetUnitTest(false);
    if (made) TQDestroyNoteDetectionHosts();
}

TEST_F(SessionDuties, TheOverlayReportsOnceASecondAndWaitsForTheScriptsToTakeIt) {
    Announce();
    // Counts the overlay events heard since the start of the test. The list is not cleared in
    // between, so the later counts include the earlier ones.
    auto reports = [] {
        int count = 0;
        for (const std::string& name : HeardNames()) count += name == "RefreshOverlay";
        return count;
    };
    // Before PublishVersion the overlay is off.
    for (int frame = 0; frame < 150; ++frame) Frame();
    EXPECT_EQ(reports(), 0);
    music->PublishVersion(manager->GetID());
    // 190 frames of 16 ms make 3.04 seconds, enough for three reports at one a second.
    for (int frame = 0; frame < 190; ++frame) Frame();  // 3.04 s
    EXPECT_EQ(reports(), 3);
    const std::vector<uint8_t> values = ArgumentsOf("RefreshOverlay");
    // A report carries seven values of four bytes each.
    EXPECT_EQ(values.size(), 7u * 4u);

    // While the last report waits in the scheduler, no other follows.
    world.scheduler->Pause(true);
    // Another 3.04 seconds pass with the scheduler paused. Without the wait this would add three
    // reports; with it only one is pending, and it is heard after the pause ends, which brings the
    // count from 3 to 4.
    for (int frame = 0; frame < 190; ++frame) Frame();
    world.scheduler->Pause(false);
    Frame();
    EXPECT_EQ(reports(), 4);
    EXPECT_LE(music->GetMinimumFps(), 1000.0f);
}

}  // namespace
