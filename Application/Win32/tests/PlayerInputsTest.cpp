// Player input codes, automatic pause requests, pads, sign-out and the input
// selection, over a stand-in for the sound-input manager and the session
// whose "scripts" keep the pause-reason set the way the real ones do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/run/HeadlessVocals.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/inputs/SessionPadPolicy.h"
#include "Application/Win32/session/music/SessionDetectionEnvironment.h"
#include "audio/input/SoundCapture.h"
#include "audio/input/SoundInputMgr.h"
#include "data/json/JSON.h"
#include "data/json/JSONLibrary.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/play/SongGame.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

namespace inputtest {

// Drives the player inputs against a scripted session and compares the calls and events they
// produce. The session reports plugged devices and game state from plain fields, writes each
// routing or host call to a log, and applies pause and resume events to a property of the second
// entity, which closes the loop for the next update. Most tests change the devices, call one
// method and compare the log or the slot codes. The last ones install the inputs as the current
// ones and follow them into the note-detection hosts and the song clock. Global pointers set on
// the way are cleared before a test ends.
constexpr tun::PropertyID kPauseReasons = 0x1E47D483;
constexpr tun::PropertyID kTwoPlayerGame = 0x237130B1;
constexpr tun::PropertyID kMenus = 0x1E3B2F43;

// A microphone counts as present but not as an instrument; kNone is neither.
enum Device { kNone, kInstrument, kMicrophone };

class QuietManager : public tov::ServiceManager {
protected:
    // Waiting is skipped, so running the services costs the tests no real time.
    void SystemSleep(uint32_t) override {}
};

// The sound-input manager's devices, the session and its scripts. A pause
// request sets its reason bits on the second entity, a resume clears them.
class FakeSession : public ITQPlayerInputServices {
public:
    // The slot indexes the array unchecked, so it must be 0 to 3.
    bool IsInputDevicePresent(int32_t slot) override { return devices[slot] != kNone; }
    bool InputDeviceHasInstrument(int32_t slot) override { return devices[slot] == kInstrument; }

    void StartDetectionHost(int32_t code, int32_t mode) override {
        log.push_back("start host " + std::to_string(code) + " mode " + std::to_string(mode));
    }
    void StopDetectionHost(int32_t code) override {
        log.push_back("stop host " + std::to_string(code));
    }
    // The players get different modes, so a host started for the wrong player shows in the log.
    int32_t GetPlayerInstrumentMode(int32_t player) override { return player == 1 ? 2 : 1; }
    void ClearCalibratingFlags() override { log.push_back("clear calibrating"); }

    bool BindInputRouting(int32_t code) override {
        // The attempt is logged before its result is returned, so a refused binding still leaves
        // an entry.
        log.push_back("bind " + std::to_string(code));
        return routable;
    }
    void StopInputRouting(int32_t code) override {
        log.push_back("stop routing " + std::to_string(code));
    }
    void UnbindSlotRouting(int32_t slot) override {
        log.push_back("unbind slot " + std::to_string(slot));
    }
    void RebindPlayerRouting(int32_t player) override {
        log.push_back("rebind player " + std::to_string(player));
    }
    void DeactivatePlayerTone(int32_t player) override {
        log.push_back("tone off " + std::to_string(player));
    }
    int32_t GetToneMultiplayerFlag() override { return multiplayerFlag; }
    void ReleaseTwoPlayerNodes() override {
        log.push_back("release nodes");
        // Counts down to the release that clears the flag: with 2 the first release leaves it set
        // and the second clears it. Past zero the count goes negative and releases have no further
        // effect.
        if (--releasesUntilCleared == 0) multiplayerFlag = 0;
    }
    void ClearToneMultiplayer() override {
        multiplayerFlag = 0;
        log.push_back("clear multiplayer");
    }
    bool IsToneTwoPlayer() override { return toneTwoPlayer; }

    tun::Entity* GetMusicManagerEntity() override { return manager; }
    tun::Entity* GetSecondEntity() override { return second; }
    // Records an event as "name@owner [bytes]", without the brackets when there are no arguments.
    // An event with exactly four argument bytes is taken as a reason mask and recorded as "name
    // mask" instead.
    void SendManagerEvent(const tov::utf8string& owner, const char* event,
                          tov::DataStream* arguments) override {
        std::string text = std::string(event) + "@" + owner.c_str();
        if (arguments != nullptr) text += " [" + std::to_string(arguments->GetSize()) + "]";
        if (arguments != nullptr) {
            // Only events with arguments add a stream, so an index into streams matches the one
            // into events only while no event without arguments came before. The copy is rewound
            // for the tests to read.
            streams.emplace_back(*arguments);
            streams.back().Reset();
        }
        uint32_t reason = 0;
        if (arguments != nullptr && arguments->GetSize() == 4 &&
            tov::DataStream(streams.back()).ReadUInt32(reason)) {
            text = std::string(event) + " " + std::to_string(reason);
            int32_t reasons = 0;
            second->GetPropertyValue(kPauseReasons, &reasons, tun::SInt32Type::kDataType);
            // Bit 0 of a request is never stored. "PauseGame 3" leaves 2 in the property, and
            // "ResumeGame 2" brings it back to 0; bits of other reasons stay untouched.
            if (std::string(event) == "PauseGame") reasons |= int32_t(reason & ~1u);
            if (std::string(event) == "ResumeGame") reasons &= ~int32_t(reason);
            second->SetPropertyValue(kPauseReasons, &reasons, tun::SInt32Type::kDataType);
        }
        events.push_back(text);
    }
    bool HasGame() override { return hasGame; }
    bool GameIsAskingInGameMenu() override { return askingMenu; }
    bool DoGameSupportInGameMenu() override { return supportsMenu; }
    bool HasAudioFocus() override { return focus; }
    bool IsAutoPlayOn() override { return autoPlay; }

    bool HasProfileService() override { return hasProfiles; }
    bool IsProfilePauseRequested() override { return profilePause; }
    bool IsSignInBlocked() override { return signInBlocked; }
    int32_t GetControllerPlayer(const TQController* controller) override {
        // The pointer's numeric value is the player number, so tests pass made-up addresses such
        // as 1 or 2, which must never be dereferenced.
        return static_cast<int32_t>(reinterpret_cast<uintptr_t>(controller));
    }
    // Every player but 0 has an empty name, which is what brings out the numbered label.
    tov::utf8string GetProfileName(int32_t player) override { return player == 0 ? "Ada" : ""; }

    void PostDatabaseMessage(const char* channel, const char* message,
                             JSONValue* payload) override {
        std::string text = std::string(channel) + ":" + message;
        const JSONObject* object = payload != nullptr ? payload->AsObject() : nullptr;
        if (object != nullptr) {
            // Both members are printed for any object payload, and one that is missing or not a
            // number shows as "?". Without an object the text stays "channel:message".
            for (const char* name : {"Controller", "KeyCode"}) {
                JSONValuePtr member = object->GetMember(JSONKey::Intern(name));
                const JSONNumber* number = member != nullptr ? member->AsNumber() : nullptr;
                text += std::string(" ") + name + "=" +
                        (number != nullptr ? std::to_string(int(number->GetValue())) : "?");
            }
        }
        log.push_back(text);
    }
    void RunDatabaseCommand(const char* channel, const char* command) override {
        log.push_back(std::string("command ") + channel + ":" + command);
    }
    void ClearMenuContextOnSongSuccess() override { log.push_back("clear menu context"); }
    bool SendMovieKeyEvent(tun::EntityID, int32_t type, int32_t key) override {
        log.push_back("movie " + std::to_string(type) + " " + std::to_string(key));
        return true;
    }

    Device devices[4] = {kNone, kNone, kNone, kNone};
    bool routable = true;
    int32_t multiplayerFlag = 0;
    int releasesUntilCleared = 1;
    bool toneTwoPlayer = false;
    tun::Entity* manager = nullptr;
    tun::Entity* second = nullptr;
    // The defaults describe a running game with focus and a profile service, so a test sets only
    // what departs from that.
    bool hasGame = true;
    bool askingMenu = true;
    bool supportsMenu = true;
    bool focus = true;
    bool autoPlay = false;
    bool hasProfiles = true;
    bool profilePause = false;
    bool signInBlocked = false;
    std::vector<std::string> events;
    std::vector<tov::DataStream> streams;
    std::vector<std::string> log;
};

// Sets up a service manager with entities and models, and two entities of one model for the
// session to hand out. The inputs under test are built on that session, so a test changes the
// session's fields and then calls the inputs.
class InputWorld : public ::testing::Test {
protected:
    InputWorld()
        : services(new QuietManager()),
          entities(new tun::EntityManager()),
          models(new tun::FlatModelManager()),
          inputs(session) {
        JSONLibraryStartup();
        services->SetFlags(tun::kRoleClient, true);
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID,
                                               new tov::MessageService());
        services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, entities);
        services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, new tun::Scheduler());
        services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
        // The services must be up before the model is loaded and entities are made from it.
        services->RunUntilAllInitialized();
        // The IDs are written from the constants above, so that the properties of the loaded model
        // answer to the same IDs the session and the tests use.
        const std::string xml =
            "<model id=\"77\" name=\"MusicManager\">"
            "<property id=\"" +
            std::to_string(kPauseReasons) +
            "\" name=\"PauseReasons\" type=\"SInt32\"><set value=\"0\"/></property>"
            "<property id=\"" +
            std::to_string(kTwoPlayerGame) +
            "\" name=\"TwoPlayer\" type=\"Boolean\"><set value=\"false\"/></property>"
            "<property id=\"" +
            std::to_string(kMenus) + "\" name=\"Menus\" type=\"AssocEntityRef\"/></model>";
        tun::FlatModelReader reader(models);
        tun::FlatModelPtr model = reader.LoadText(xml.c_str(), "test");
        EXPECT_TRUE(model != nullptr && models->AddModel(model));
        // Both entities carry the same three properties, but the tests set values on the second
        // only; the first mostly lends its ID.
        manager = models->FactoryEntity("MusicManager", 0, true);
        second = models->FactoryEntity("MusicManager", 0, true);
        entities->AddEntity(manager, nullptr);
        entities->AddEntity(second, nullptr);
        session.manager = manager;
        session.second = second;
    }
    ~InputWorld() override {
        // The services stop before the JSON library does, while the entity and model pointers held
        // by the fixture are still alive.
        services->ShutdownAndWait();
        JSONLibraryShutdown();
    }

    void Plug(std::initializer_list<Device> devices) {
        int slot = 0;
        // Slots beyond the end of the list keep their device, so callers pass all four. More than
        // four would write past the array.
        for (Device device : devices) session.devices[slot++] = device;
    }
    std::vector<int32_t> Codes() const {
        std::vector<int32_t> codes;
        for (int32_t slot = 0; slot < 4; ++slot) codes.push_back(inputs.GetInputCode(slot));
        return codes;
    }
    void SetTwoPlayer(bool on) {
        // The game kind is read from the second entity, the same one that holds the pause reasons.
        second->SetPropertyValue(kTwoPlayerGame, &on, tun::BooleanType::kDataType);
    }

    tov::SmartPointer<tov::ServiceManager> services;
    tov::SmartPointer<tun::EntityManager> entities;
    tov::SmartPointer<tun::FlatModelManager> models;
    tun::EntityPtr manager;
    tun::EntityPtr second;
    FakeSession session;
    // Declared after the session it is built on, so it is constructed later and destroyed earlier.
    TQPlayerInputs inputs;
};

TEST_F(InputWorld, SlotsTakeCodesFirstComeFirstServed) {
    struct Case {
        const char* name;
        std::vector<Device> devices;
        bool override;
        std::vector<int32_t> codes;
    };
    // Instruments take code 0 and then 2, microphones 1 and then 3, and 5 marks a slot without a
    // code. Exactly two instruments get no code at all unless the override is on, yet three do get
    // codes without it, the third repeating 2.
    const Case cases[] = {
        {"nothing plugged", {kNone, kNone, kNone, kNone}, false, {5, 5, 5, 5}},
        {"one instrument", {kNone, kInstrument, kNone, kNone}, false, {5, 0, 5, 5}},
        {"two instruments without the override",
         {kInstrument, kInstrument, kNone, kNone},
         false,
         {5, 5, 5, 5}},
        {"two instruments with the override",
         {kInstrument, kNone, kInstrument, kNone},
         true,
         {0, 5, 2, 5}},
        {"a microphone before an instrument",
         {kMicrophone, kNone, kInstrument, kNone},
         false,
         {1, 5, 0, 5}},
        {"two microphones", {kMicrophone, kMicrophone, kNone, kNone}, false, {1, 3, 5, 5}},
        {"three instruments", {kInstrument, kInstrument, kInstrument, kNone}, false, {0, 2, 2, 5}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Codes survive a refresh, so each row needs new inputs; shared ones would carry codes
        // over from the row before.
        TQPlayerInputs fresh(session);
        for (int slot = 0; slot < 4; ++slot) session.devices[slot] = row.devices[size_t(slot)];
        fresh.SetInputOverride(row.override);
        fresh.RefreshSlots();
        std::vector<int32_t> codes;
        for (int32_t slot = 0; slot < 4; ++slot) codes.push_back(fresh.GetInputCode(slot));
        EXPECT_EQ(codes, row.codes);
    }
}

TEST_F(InputWorld, ASlotKeepsItsCodeWhileItsStateHolds) {
    inputs.SetInputOverride(true);
    Plug({kNone, kInstrument, kNone, kNone});
    inputs.RefreshSlots();
    // Slot 1 took code 0 while it was alone and keeps it, so the newcomer in slot 0 gets 2.
    // Handing out the codes afresh would have given {0, 2, 5, 5}.
    Plug({kInstrument, kInstrument, kNone, kNone});
    inputs.RefreshSlots();
    EXPECT_EQ(Codes(), (std::vector<int32_t>{2, 0, 5, 5}));
    EXPECT_EQ(inputs.FindSlotByCode(2), 0);
    // Two slots hold 5 here, but 5 means no code and is never found. Code 3 is simply not held by
    // a slot.
    EXPECT_EQ(inputs.FindSlotByCode(5), -1);
    EXPECT_EQ(inputs.FindSlotByCode(3), -1);
    // A slot past the last one reads as having no code.
    EXPECT_EQ(inputs.GetInputCode(4), 5);
    EXPECT_EQ(inputs.CountConnectedInputs(), 2);
}

TEST_F(InputWorld, CablesStartAndStopTheirHosts) {
    Plug({kNone, kNone, kInstrument, kNone});
    inputs.OnInputOn(2);
    // The calls carry the code and not the slot: the first instrument gets code 0 although it sits
    // in slot 2. The routing is bound before the host starts.
    EXPECT_EQ(session.log, (std::vector<std::string>{"bind 0", "start host 0 mode 1"}));

    // The cable goes, the device stays: the slot now holds code 1.
    session.log.clear();
    Plug({kNone, kNone, kMicrophone, kNone});
    // The slot is read again before anything stops, so the calls name code 1 and not the 0 it held
    // before; only the unbinding goes by slot number.
    inputs.OnInputOff(2);
    EXPECT_EQ(session.log,
              (std::vector<std::string>{"stop routing 1", "unbind slot 2", "stop host 1"}));

    // A routing that cannot be bound starts nothing.
    session.log.clear();
    session.routable = false;
    Plug({kNone, kNone, kInstrument, kNone});
    inputs.OnInputOn(2);
    EXPECT_EQ(session.log, (std::vector<std::string>{"bind 0"}));
}

TEST_F(InputWorld, UnpluggingInASoloSongPausesOnceAndPluggingBackResumes) {
    session.supportsMenu = false;
    Plug({kInstrument, kNone, kNone, kNone});
    inputs.RefreshSlots();
    inputs.UpdatePauseRequests();
    EXPECT_TRUE(session.events.empty());

    Plug({kNone, kNone, kNone, kNone});
    inputs.UpdatePauseRequests();
    // The second update finds the reason already set on the second entity and sends nothing.
    inputs.UpdatePauseRequests();
    EXPECT_EQ(session.events, (std::vector<std::string>{"PauseGame 3"}));

    session.log.clear();
    // Back in its slot the instrument gets code 0 again. The resume carries 2, the request without
    // its bit 0, and the player's routing is rebound before the host starts.
    Plug({kInstrument, kNone, kNone, kNone});
    inputs.UpdatePauseRequests();
    inputs.UpdatePauseRequests();
    EXPECT_EQ(session.events, (std::vector<std::string>{"PauseGame 3", "ResumeGame 2"}));
    EXPECT_EQ(session.log, (std::vector<std::string>{"rebind player 0", "start host 0 mode 1"}));
    EXPECT_EQ(inputs.GetInputCode(0), 0);
}

TEST_F(InputWorld, InstrumentCountsPauseAndResumeByGameKind) {
    struct Step {
        int instruments;
        std::vector<std::string> sent;  // by this step
    };
    struct Case {
        const char* name;
        bool twoPlayer;
        std::vector<Step> steps;
    };
    // Each reason is sent with bit 0 added and resumed without it: 9 and 8 for a second instrument
    // in a solo game, 33 and 32 for too few in a duet, 17 and 16 for too many. Steps with an empty
    // list are updates that must stay silent, such as the repeated 2 in the solo row.
    const Case cases[] = {
        {"solo", false, {{1, {}}, {2, {"PauseGame 9"}}, {2, {}}, {1, {"ResumeGame 8"}}}},
        {"duet with one instrument",
         true,
         {{2, {}}, {1, {"PauseGame 33"}}, {2, {"ResumeGame 32"}}}},
        {"duet with three", true, {{3, {"PauseGame 17"}}, {3, {}}, {0, {"ResumeGame 16"}}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The rows share one set of inputs and one reason property. That works because each row
        // ends with a resume, which leaves no reason set for the next.
        SetTwoPlayer(row.twoPlayer);
        inputs.SetInputOverride(true);
        for (const Step& step : row.steps) {
            SCOPED_TRACE(step.instruments);
            for (int slot = 0; slot < 4; ++slot)
                session.devices[slot] = slot < step.instruments ? kInstrument : kNone;
            session.events.clear();
            // Without an instrument the game's input is missing too: only the
            // count's own reasons are looked at here.
            session.askingMenu = false;
            inputs.UpdatePauseRequests();
            EXPECT_EQ(session.events, step.sent);
        }
    }
}

TEST_F(InputWorld, ADuetResumeRestartsBothPlayersHosts) {
    SetTwoPlayer(true);
    inputs.SetInputOverride(true);
    session.askingMenu = false;
    Plug({kInstrument, kNone, kNone, kNone});
    inputs.UpdatePauseRequests();
    // Drops what the pause wrote, so the comparison covers the resume alone.
    session.log.clear();
    Plug({kInstrument, kInstrument, kNone, kNone});
    inputs.UpdatePauseRequests();
    // Both players are handled in full, one after the other: player 0 on code 0 with mode 1,
    // player 1 on code 2 with mode 2.
    EXPECT_EQ(session.log, (std::vector<std::string>{"rebind player 0", "start host 0 mode 1",
                                                     "rebind player 1", "start host 2 mode 2"}));
    EXPECT_EQ(Codes(), (std::vector<int32_t>{0, 2, 5, 5}));
}

TEST_F(InputWorld, FocusAndSignInPauseEvenWithoutAGame) {
    session.hasGame = false;
    session.focus = false;
    inputs.UpdatePauseRequests();
    // Focus is still away, but the reason is already set, so this update adds no second event.
    inputs.UpdatePauseRequests();
    session.focus = true;
    inputs.UpdatePauseRequests();
    // A profile request uses the same reason as lost focus, hence the second "PauseGame 5" after
    // the resume.
    session.profilePause = true;
    inputs.UpdatePauseRequests();
    EXPECT_EQ(session.events,
              (std::vector<std::string>{"PauseGame 5", "ResumeGame 4", "PauseGame 5"}));

    // Without a profile service only the game's reasons count.
    session.events.clear();
    session.hasProfiles = false;
    session.profilePause = false;
    inputs.UpdatePauseRequests();
    // The last request left its bit set on the second entity, and still no resume goes out.
    EXPECT_TRUE(session.events.empty());
}

TEST_F(InputWorld, PadsReachTheDatabaseOnlyWithExtendedManagement) {
    // The refused press must not reach the database either: the log compared below has no entry
    // for it.
    EXPECT_FALSE(inputs.OnPadButton(1, 40, false));
    inputs.SetExtendedPadManagement(true);
    EXPECT_TRUE(inputs.OnPadButton(1, 40, false));
    EXPECT_TRUE(inputs.OnPadButton(2, 41, true));
    // The last argument picks the message: false sends the button down, true sends it up.
    EXPECT_EQ(session.log,
              (std::vector<std::string>{"Input:OnPadButtonDown Controller=1 KeyCode=40",
                                        "Input:OnPadButtonUp Controller=2 KeyCode=41"}));
}

TEST_F(InputWorld, ControllersAreAllowedByPlayerAndProfileState) {
    const auto* first = reinterpret_cast<const TQController*>(uintptr_t(1));
    const auto* secondPad = reinterpret_cast<const TQController*>(uintptr_t(2));
    const auto* other = reinterpret_cast<const TQController*>(uintptr_t(3));
    // No controller at all is accepted, here and at the end of the test, where the profile service
    // is gone.
    EXPECT_TRUE(inputs.IsControllerAllowed(nullptr));
    EXPECT_TRUE(inputs.IsControllerAllowed(first));
    EXPECT_FALSE(inputs.IsControllerAllowed(secondPad));
    // Controller 2 needs a two-player tone; controller 3 is refused even then and gets in only
    // through extended management.
    session.toneTwoPlayer = true;
    EXPECT_TRUE(inputs.IsControllerAllowed(secondPad));
    EXPECT_FALSE(inputs.IsControllerAllowed(other));
    inputs.SetExtendedPadManagement(true);
    EXPECT_TRUE(inputs.IsControllerAllowed(other));
    session.signInBlocked = true;
    // A blocked sign-in overrides extended management, which is still on from here to the end, and
    // so does a missing profile service.
    EXPECT_FALSE(inputs.IsControllerAllowed(first));
    session.signInBlocked = false;
    session.hasProfiles = false;
    EXPECT_FALSE(inputs.IsControllerAllowed(first));
    EXPECT_TRUE(inputs.IsControllerAllowed(nullptr));
}

TEST_F(InputWorld, MoviesHearASignedInPlayersPadOrAnyWhileTheSessionManagesPads) {
    tov::SmartPointer<TQProfileService_Win32> profiles(new TQProfileService_Win32());
    const TQSessionPadPolicy policy(profiles.Get());
    // Gives pad 2 to player index 0, so the pad number and the player number cannot be mistaken
    // for each other.
    ASSERT_TRUE(profiles->AssignPad(0, 2));
    // No session: no pad, signed in or not.
    TQPlayerInputs::SetCurrent(nullptr);
    EXPECT_FALSE(policy.AcceptsPad(2));
    TQPlayerInputs::SetCurrent(&inputs);
    EXPECT_TRUE(policy.AcceptsPad(2)) << "player 1's pad";
    // The list has the unassigned pads and two numbers outside 0 to 3, one on either side.
    for (int32_t pad : {0, 1, 3, -1, 8}) {
        SCOPED_TRACE(pad);
        EXPECT_FALSE(policy.AcceptsPad(pad));
    }
    profiles->SignOut(0);
    EXPECT_FALSE(policy.AcceptsPad(2));
    // Nobody is signed in any more, so it is extended management alone that lets the four pads
    // through.
    inputs.SetExtendedPadManagement(true);
    for (int32_t pad : {0, 1, 2, 3}) {
        SCOPED_TRACE(pad);
        EXPECT_TRUE(policy.AcceptsPad(pad));
        EXPECT_FALSE(policy.ClaimsPadKey(pad, 13, true)) << "every key of an accepted pad is the movies'";
    }
    // Switched off again, so that the policy without a profile service is judged by that lack
    // alone.
    inputs.SetExtendedPadManagement(false);
    EXPECT_FALSE(TQSessionPadPolicy(nullptr).AcceptsPad(2));
    // The current inputs are a global pointer to this fixture's member and must not outlive it.
    TQPlayerInputs::SetCurrent(nullptr);
}

TEST_F(InputWorld, KeysReachMoviesAsDownOrUpEvents) {
    // State 0 becomes movie event 5 and state 1 becomes 6; state 2 is dropped, so three calls
    // leave two entries.
    inputs.SendKeyToMovie(manager->GetID(), 13, 0);
    inputs.SendKeyToMovie(manager->GetID(), 13, 1);
    inputs.SendKeyToMovie(manager->GetID(), 13, 2);
    EXPECT_EQ(session.log, (std::vector<std::string>{"movie 5 13", "movie 6 13"}));
}

TEST_F(InputWorld, SigningOutHidesRewardsLeavesTheGameAndResetsTheSelection) {
    tun::EntityID rewards = manager->GetID();
    ASSERT_EQ(
        second->SetPropertyValueByKey(kMenus, "Rewards", &rewards, tun::EntityRefType::kDataType),
        0);
    // A state other than 0 makes the reset visible.
    inputs.GetInputSelection().state = 3;
    inputs.OnActivePlayerSignOut(0);

    // Hiding the menu goes to a different owner than the other three events. The 9 bytes of
    // ExitGame are an 8-byte entity ID and a 1-byte flag; the replay exit has no arguments and so
    // no size.
    EXPECT_EQ(session.events,
              (std::vector<std::string>{
                  "HideMenu@MusicManager [12]", "ResetInGameMenu@TQMusicManager [0]",
                  "ExitGame@TQMusicManager [9]", "RequestReplayExit@TQMusicManager"}));
    tov::DataStream& hide = session.streams[0];
    tov::utf8string menu;
    uint8_t flag = 0;
    ASSERT_TRUE(hide.ReadString(menu) && hide.ReadUInt8(flag));
    EXPECT_STREQ(menu.c_str(), "Rewards");
    EXPECT_EQ(flag, 1);
    // Index 2 is ExitGame, as the two events before it also carried arguments.
    tov::DataStream& exit = session.streams[2];
    uint64_t id = 0;
    ASSERT_TRUE(exit.ReadUInt64(id) && exit.ReadUInt8(flag));
    EXPECT_EQ(id, manager->GetID());
    EXPECT_EQ(flag, 1);

    EXPECT_EQ(session.log[0], "clear menu context");
    EXPECT_EQ(session.log[1], "command Command:ReloadOffbaseMenu");
    EXPECT_EQ(session.log[2], "command Command:ExitToMainMenu");
    EXPECT_EQ(inputs.GetInputSelection().state, 0);

    // Without the menu no HideMenu goes out.
    session.events.clear();
    ASSERT_EQ(second->RemovePropertyKey(kMenus, "Rewards"), 0);
    inputs.OnActivePlayerSignOut(0);
    EXPECT_EQ(session.events.front(), "ResetInGameMenu@TQMusicManager [0]");
}

TEST_F(InputWorld, TheInputSelectionStartsUnlessAutoPlayMakesItNeedless) {
    TQInputSelection selection;
    // With auto-play and a single instrument there is nothing to choose: completion is reported at
    // once and the selection stays inactive.
    session.autoPlay = true;
    Plug({kInstrument, kNone, kNone, kNone});
    inputs.StartInputSelection(selection);
    EXPECT_FALSE(selection.active);
    EXPECT_EQ(session.log, (std::vector<std::string>{"UI:OnGuitarInputSelectionComplete"}));

    // A second instrument makes the choice real again, so the selection starts although auto-play
    // is still on.
    Plug({kInstrument, kInstrument, kNone, kNone});
    inputs.StartInputSelection(selection);
    EXPECT_TRUE(selection.active);

    TQInputSelection running;
    // A selection already past state 0 is not started, even with auto-play off.
    running.state = 2;
    session.autoPlay = false;
    inputs.StartInputSelection(running);
    EXPECT_FALSE(running.active);
}

TEST_F(InputWorld, ResettingTheSelectionReleasesTwoPlayerNodesUntilTheFlagClears) {
    struct Case {
        int32_t flag;
        int releasesUntilCleared;
        int released;
    };
    // At most two releases are tried. Row three needs both; in row four the count only falls from
    // 5 to 3, so the nodes never clear the flag themselves.
    const Case cases[] = {{0, 1, 0}, {1, 1, 1}, {1, 2, 2}, {1, 5, 2}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.releasesUntilCleared);
        session.log.clear();
        session.multiplayerFlag = row.flag;
        session.releasesUntilCleared = row.releasesUntilCleared;
        TQInputSelection selection;
        selection.state = 4;
        inputs.ResetInputSelection(selection);
        EXPECT_EQ(selection.state, 0);
        EXPECT_EQ(std::count(session.log.begin(), session.log.end(), "release nodes"),
                  row.released);
        // In the last row this 0 can come only from the explicit clear of the multiplayer flag, as
        // two releases left it at 1.
        EXPECT_EQ(session.multiplayerFlag, 0);
        // The order matters at both ends: the first player's tone goes off before anything is
        // released, and the calibrating flags are cleared last.
        EXPECT_EQ(session.log.front(), "tone off 0");
        EXPECT_EQ(session.log.back(), "clear calibrating");
    }
}

TEST_F(InputWorld, PlayerLabelsFallBackToTheirNumber) {
    EXPECT_STREQ(inputs.GetPlayerLabel(0).c_str(), "Ada");
    // Player indices start at 0 and labels at 1, so index 1 without a name becomes number 2.
    EXPECT_STREQ(inputs.GetPlayerLabel(1).c_str(), "player #2");
}

TEST_F(InputWorld, TheFreeFunctionsFollowTheCurrentInputs) {
    // With no current inputs the functions answer as if nothing were plugged, and a null
    // controller is still allowed.
    EXPECT_EQ(TQGetInputCode(0), 5);
    EXPECT_EQ(TQFindInputSlotByCode(0), -1);
    EXPECT_FALSE(TQOnPadButton(1, 2, false));
    EXPECT_TRUE(TQIsControllerAllowed(nullptr));

    TQPlayerInputs::SetCurrent(&inputs);
    Plug({kNone, kInstrument, kNone, kNone});
    TQRefreshPlayerInputSlots();
    EXPECT_EQ(TQGetInputCode(1), 0);
    EXPECT_EQ(TQFindInputSlotByCode(0), 1);
    EXPECT_EQ(TQCountConnectedInputs(), 1);
    // A code can be set directly, on a slot with no device.
    TQSetInputCode(3, 3);
    EXPECT_EQ(inputs.GetInputCode(3), 3);
    TQPlayerInputs::SetCurrent(nullptr);
}

TEST_F(InputWorld, DetectionFindsAPlayersHostByTheCodeOfItsSlot) {
    TQCreateNoteDetectionHosts();
    TQSessionDetectionEnvironment& environment = TQSessionDetectionEnvironment::Get();
    SetDetectionEnvironment(&environment);
    TQPlayerInputs::SetCurrent(&inputs);
    inputs.SetInputOverride(true);
    Plug({kMicrophone, kNone, kInstrument, kInstrument});
    inputs.RefreshSlots();

    // The devices give the slots codes {1, 5, 0, 2}, and a host's index is the slot holding its
    // code: code 0 is in slot 2, so host 2. Code 3 is held by no slot and 5 is no code, so both
    // fall to host 4.
    const std::pair<int32_t, unsigned> hostOfCode[] = {{0, 2}, {2, 3}, {1, 0}, {3, 4}, {5, 4}};
    for (const auto& [code, host] : hostOfCode) {
        SCOPED_TRACE(code);
        EXPECT_EQ(TQNoteDetectionHost::FromInputID(code), TQNoteDetectionHost::GetByIndex(host));
    }
    // The way back: host 3 reads the code of slot 3.
    EXPECT_EQ(TQNoteDetectionHost::GetByIndex(3)->GetInputId(), 2);
    environment.PublishFrame(2.5f, true);
    EXPECT_FLOAT_EQ(environment.GetGameTime(), 2.5f);
    EXPECT_TRUE(environment.HasCurrentGame());

    TQPlayerInputs::SetCurrent(nullptr);
    // Slot 2 held code 0 a moment ago; without current inputs it reads 5.
    EXPECT_EQ(environment.GetInputId(2), 5);
    SetDetectionEnvironment(nullptr);
    TQDestroyNoteDetectionHosts();
}

TEST_F(InputWorld, TheVocalsStartTheInputClocksOfTheMicrophonesHostsAgain) {
    TQCreateNoteDetectionHosts();
    TQSessionDetectionEnvironment& environment = TQSessionDetectionEnvironment::Get();
    SetDetectionEnvironment(&environment);
    TQPlayerInputs::SetCurrent(&inputs);
    inputs.SetInputOverride(true);
    // The first microphone (code 1) is slot 0's; no slot holds code 3, so
    // the default host stands in for it.
    Plug({kMicrophone, kNone, kInstrument, kInstrument});
    inputs.RefreshSlots();
    // A start value other than 0 shows which clocks were reset and which were left alone.
    for (unsigned i = 0; i < 5; ++i) TQNoteDetectionHost::GetByIndex(i)->SetInputTime(7.0);
    {
        // The inner scope ends the game and its vocals before the hosts are destroyed below.
        TQGame_PlaySong game;
        HeadlessVocalsHost vocals(game);
        vocals.ResetInputClock(1);
        vocals.ResetInputClock(3);
    }
    // Code 1 resets host 0 and code 3 resets host 4; the instruments' hosts and the empty slot
    // keep their 7.
    const double expected[5] = {0.0, 7.0, 7.0, 7.0, 0.0};
    for (unsigned i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TQNoteDetectionHost::GetByIndex(i)->GetInputTime(), expected[i]);
    }
    TQPlayerInputs::SetCurrent(nullptr);
    SetDetectionEnvironment(nullptr);
    TQDestroyNoteDetectionHosts();
}

// A live device's capture that reports the input latency of its stream.
class LatentCapture : public SoundCapture {
public:
    explicit LatentCapture(double latency) : m_latency(latency) {}
    bool Start() override { return m_running = true; }
    void Stop() override { m_running = false; }
    bool IsRunning() const override { return m_running; }
    const char* GetDescription() const override { return "latent"; }
    // The latency is in seconds and fixed at construction, so each row of the test below needs its
    // own capture.
    double GetInputLatency() const override { return m_latency; }

private:
    double m_latency;
    bool m_running = false;
};

// A player hears the song the output latency after it is mixed and strikes
// the note when they hear its time; the capture delivers the strike the
// input latency later, and the machine's offset later still. The frame of
// that strike is stamped with the note's own time.
TEST(DetectionTime, ALiveFrameLandsOnTheTimeOfTheNoteItsPlayerHeard) {
    TQCreateNoteDetectionHosts();
    TQSessionDetectionEnvironment& environment = TQSessionDetectionEnvironment::Get();
    SetDetectionEnvironment(&environment);
    TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(0);
    ASSERT_NE(host, nullptr);
    host->Init();
    host->Start(1);
    ASSERT_TRUE(host->IsRunning());
    const struct {
        double input;     // s, the capture stream's report
        double output;    // s, the sound engine's report
        double offsetMs;  // the machine's setting
    } rows[] = {
        {0.0, 0.0, 0.0},    {0.010, 0.0, 0.0},   {0.0, 0.085, 0.0},
        {0.012, 0.085, 0.0}, {0.030, 0.200, 25.0}, {0.005, 0.050, -20.0},
    };
    constexpr double kNoteTime = 10.0;
    // Far from the note's time on purpose, so that the capture's clock and the song's cannot be
    // confused.
    constexpr double kInputNow = 42.0;  // the capture's time of the strike's last sample
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "input " << row.input << " output " << row.output
                                        << " offset " << row.offsetMs << " ms");
        SoundInputMgr::GetInstance().SetSlotCapture(0, new LatentCapture(row.input));
        host->SetInputTime(kInputNow);
        environment.SetOutputLatency(row.output);
        environment.SetLatencyOffset(row.offsetMs / 1000.0);
        // Adds up the delays between the note's time and the frame. For the fifth row that is 10 +
        // 0.200 + 0.030 + 0.025 = 10.255, and the environment must take the same 0.255 off again.
        // A negative offset shortens the sum: the last row gives 10.035.
        const double mixedNow = kNoteTime + row.output + row.input + row.offsetMs / 1000.0;
        // The frame time is a float, whose steps near 10 are about 0.000001, hence the tolerance
        // of 0.00001 below.
        environment.PublishFrame(float(mixedNow), true);
        EXPECT_NEAR(environment.GetSoundTime(0, kInputNow), kNoteTime, 1e-5);
        // Half a second earlier in the capture is half a second earlier in the song.
        EXPECT_NEAR(environment.GetSoundTime(0, kInputNow - 0.5), kNoteTime - 0.5, 1e-5);
    }
    // The sound-input manager and the environment are shared by all tests, so the capture, both
    // latencies and the environment pointer are put back before the hosts go.
    SoundInputMgr::GetInstance().SetSlotCapture(0, nullptr);
    environment.SetOutputLatency(0.0);
    environment.SetLatencyOffset(0.0);
    host->Stop();
    SetDetectionEnvironment(nullptr);
    TQDestroyNoteDetectionHosts();
}

}  // namespace inputtest
