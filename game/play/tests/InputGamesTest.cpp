// The tuner and intro games: what they switch on and off around them, and
// what the intro publishes for each instrument.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/play/GameRegistry.h"
#include "game/play/GameSession.h"
#include "game/play/IntroGame.h"
#include "game/play/SongGamePorts.h"
#include "game/play/TunerGame.h"
#include "game/play/tests/EntitySession.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Streams/DataStream.h"

namespace {

using Calls = std::vector<std::string>;

// Every port call as one line, in order, into one shared list.
class RecordingInput : public ITQPlayerInputPort,
                       public ITQGameTone,
                       public ITQSongAudio,
                       public ITQGameScene {
public:
    // ITQPlayerInputPort
    void StartDetection(int32_t code, int32_t mode, int32_t) override {
        // The third argument is left out of the line, so the expected lists say nothing about it.
        Log("detect " + std::to_string(code) + " mode " + std::to_string(mode));
    }
    void StopDetection(int32_t code) override { Log("stop detect " + std::to_string(code)); }
    void StopAllDetection() override { Log("stop all detection"); }
    void ClearTunerFlags() override { Log("clear tuner flags"); }
    void RefreshInputSlots() override { Log("refresh slots"); }
    int32_t FindSlotByCode(int32_t code) override {
        auto found = slots.find(code);
        return found != slots.end() ? found->second : -1;
    }
    // The key alone counts, whatever bool is stored with it: a test unplugs a device by erasing
    // its slot, not by setting it to false.
    bool IsInputDevicePresent(int32_t slot) override { return present.count(slot) != 0; }
    bool ReadInputLevel(int32_t code, float& level) override {
        auto found = levels.find(code);
        // Without a level the caller's variable is left untouched.
        if (found == levels.end()) return false;
        level = found->second;
        return true;
    }
    // The array has two places, so the player must be 0 or 1.
    int32_t GetPlayerGuitarClass(int32_t player) override { return classes[player]; }
    bool ReadPlayerOptionFloat(int32_t player, const char* name, float& value) override {
        // The key is the player's number followed directly by the option name, as in
        // "0InputVolumeCalibration". A missing option leaves `value` alone, which lets the game's
        // own default show in the log.
        auto found = floats.find(std::to_string(player) + name);
        if (found == floats.end()) return false;
        value = found->second;
        return true;
    }
    bool ReadPlayerOptionBool(int32_t player, const char* name, bool& value) override {
        // An option switched off is answered like one that does not exist; true is the only value
        // ever handed back.
        if (std::string(name) != "GuitarSimulated" || !simulated[player]) return false;
        value = true;
        return true;
    }
    // ITQGameTone
    bool ActivateByName(int32_t player, const char* name) override {
        Log("tone " + std::to_string(player) + " " + name);
        return true;
    }
    void DeactivateTones(int32_t player) override { Log("no tones " + std::to_string(player)); }
    bool PlayInputEvent(int32_t code, const char* play, const char* stop, float gain,
                        float floor) override {
        char text[160];
        // %g prints 40.0 as "40" and -100000000 as "-1e+08", which is the form the expected lists
        // use.
        std::snprintf(text, sizeof(text), "play %d %s/%s %g %g", code, play, stop, gain, floor);
        Log(text);
        // The call is logged in either case; the answer tells whether the code has a capture slot.
        return FindSlotByCode(code) >= 0;
    }
    void StopInputEvent(int32_t code) override { Log("stop input " + std::to_string(code)); }
    // ITQSongAudio
    int32_t PostEvent(const char* name, bool) override {
        Log(std::string("post ") + name);
        return 1;
    }
    // Parameters go into maps, not into the call list, so ticks that write levels do not disturb
    // the expected order. Plain and stored ones are kept apart to show which way was used.
    void SetParameter(const char* name, float value) override { parameters[name] = value; }
    void SetStoredParameter(const char* name, float value) override { stored[name] = value; }
    // ITQGameScene
    void SetEntityShown(tun::EntityID entity, bool shown) override {
        Log((shown ? "show " : "hide ") + std::to_string(entity));
    }
    void SetSceneBackground(const float (&rgba)[4]) override {
        Log("background alpha " + std::to_string(int(rgba[3])));
    }

    // One object stands behind all four ports, so the order of calls can be checked across them as
    // well.
    TQInputGamePorts Ports() { return {this, this, this, this}; }
    void Log(const std::string& line) { calls.push_back(line); }

    Calls calls;
    std::map<int32_t, int32_t> slots;  // input code -> capture slot
    std::map<int32_t, bool> present;   // slots with a device
    std::map<int32_t, float> levels;   // input code -> detector level
    std::map<std::string, float> floats;
    int32_t classes[2] = {1, 1};
    bool simulated[2] = {false, false};
    std::map<std::string, float> parameters;
    std::map<std::string, float> stored;
};

TEST(IntroGame, EachEntryPlaysAndMeasuresItsOwnInputWithItsPlayersSettings) {
    RecordingInput ports;
    // Code 2 sits in slot 1, so mixing up input codes and capture slots would show.
    ports.slots = {{0, 0}, {2, 1}};
    // The first player has no noise floor of its own and so shows the default, -65, in the lines
    // below; the second shows its -50.
    ports.floats = {{"0InputVolumeCalibration", 40.0f},
                    {"1InputVolumeCalibration", 70.0f},
                    {"1NoiseFloor", -50.0f}};
    ports.classes[1] = 2;  // the second player holds a bass
    TQGame_Intro intro;
    intro.SetPorts(ports.Ports());
    ASSERT_TRUE(intro.Start());
    // Each entry is played and then detected before the next one begins. The second player's class
    // 2 turns up as mode 2 on input code 2.
    EXPECT_EQ(
        ports.calls,
        (Calls{"play 0 Play_Tone_Intro_1/Stop_Microphone 40 -65", "detect 0 mode 1",
               "play 2 Play_Tone_Intro_1/Stop_Microphone 70 -50", "detect 2 mode 2",
               "refresh slots", "post Play_IntroCrowdControl", "post Play_Crowd_Vol_Reactive"}));
    ASSERT_EQ(intro.GetEntries().size(), 2u);
    EXPECT_EQ(intro.GetEntries()[1].captureSlot, 1);

    // Each parameter follows its own input; an unplugged device keeps its
    // parameter where it was until it comes back.
    ports.present = {{0, true}, {1, true}};
    // Levels are keyed by input code, presence by slot: code 2 with its 80 belongs to the second
    // player's parameter.
    ports.levels = {{0, 12.0f}, {2, 80.0f}};
    EXPECT_TRUE(intro.Tick());
    EXPECT_EQ(ports.stored["P1_Instrument_Volume"], 12.0f);
    EXPECT_EQ(ports.stored["P2_Instrument_Volume"], 80.0f);
    // The device goes while its level changes to 5. The parameter must stay at 80, so presence has
    // to be asked before a level is passed on.
    ports.present.erase(1);
    ports.levels = {{0, 20.0f}, {2, 5.0f}};
    intro.Tick();
    EXPECT_EQ(ports.stored["P1_Instrument_Volume"], 20.0f);
    EXPECT_EQ(ports.stored["P2_Instrument_Volume"], 80.0f);

    // The second instrument moves to another slot.
    ports.slots[2] = 3;
    ports.present[3] = true;
    // Reading the settings again picks up the new slot. Slot 1 is still without a device, so the 5
    // can only arrive by way of slot 3.
    intro.ReadPlaybackSettings();
    intro.Tick();
    EXPECT_EQ(ports.stored["P2_Instrument_Volume"], 5.0f);

    ports.calls.clear();
    intro.Stop();
    // Each entry's detection stops before its input event, and the slots are refreshed once both
    // entries are done.
    EXPECT_EQ(ports.calls,
              (Calls{"post Stop_CrowdControl", "post Stop_Crowd_Vol_Reactive", "stop detect 0",
                     "stop input 0", "stop detect 2", "stop input 2", "refresh slots"}));
    EXPECT_TRUE(intro.GetEntries().empty());
}

TEST(IntroGame, ACommandSwitchesEveryEntrysEventAndAnEmptyOneNothing) {
    RecordingInput ports;
    TQGame_Intro intro;
    intro.SetPorts(ports.Ports());
    intro.Start();
    // What Start logged is dropped, so the lists below hold the commands' calls alone.
    ports.calls.clear();
    tov::DataStream empty;
    empty.WriteString("");
    // Writing leaves the stream at its end; it is rewound so that the command finds the string,
    // here an empty one.
    empty.Reset();
    intro.HandleCommand(&empty, 0);
    intro.HandleCommand(nullptr, 0);
    EXPECT_TRUE(ports.calls.empty());
    tov::DataStream command;
    command.WriteString("Play_Tone_Intro_2");
    command.Reset();
    intro.HandleCommand(&command, 0);
    // Each entry's old event stops before the new one plays. No slots are set up, so
    // PlayInputEvent answers false, yet both entries are switched. Without player options the gain
    // and floor are the defaults, -1e+08 and -65.
    EXPECT_EQ(ports.calls,
              (Calls{"stop input 0", "play 0 Play_Tone_Intro_2/Stop_Microphone -1e+08 -65",
                     "stop input 2", "play 2 Play_Tone_Intro_2/Stop_Microphone -1e+08 -65"}));
}

TEST(IntroGame, TheGuitarVolumeIsSetAtOnceAlsoBeforeTheStart) {
    RecordingInput ports;
    TQGame_Intro intro;
    intro.SetPorts(ports.Ports());
    intro.SetGuitarVolume(0.25f);
    EXPECT_EQ(ports.parameters["Intro_Guitar_Volume"], 0.25f);
    // The volume is a parameter only: setting it posts no event and starts nothing.
    EXPECT_TRUE(ports.calls.empty());
}

TEST(TunerGame, StartSwitchesEveryInputToDetectionWithACleanTone) {
    RecordingInput ports;
    ports.slots = {{0, 0}, {1, 2}};  // the first instrument and the first microphone
    // Both players hold class 2, but the second one's is simulated: input code 0 is detected in
    // mode 2 and code 2 in mode 1.
    ports.classes[0] = 2;
    ports.classes[1] = 2;
    ports.simulated[1] = true;  // a bass part played on a guitar
    TQGame_Tuner tuner;
    tuner.SetPorts(ports.Ports());
    ASSERT_TRUE(tuner.Start());
    // Codes 0 and 2 are detected without regard to a slot; code 2 has none here. For the
    // microphones it matters: code 1 has a slot and is detected, while code 3 has none, its play
    // call answers false and no detection follows.
    EXPECT_EQ(ports.calls,
              (Calls{"refresh slots", "background alpha 1", "tone 0 HighAndDry_Lead",
                     "tone 1 HighAndDry_Lead", "detect 0 mode 2", "detect 2 mode 1",
                     "play 1 Play_Mic1_Input/Stop_Microphone -1e+08 -65", "detect 1 mode 1",
                     "play 3 Play_Mic2_Input/Stop_Microphone -1e+08 -65", "clear tuner flags"}));
    ports.calls.clear();
    tuner.Stop();
    // Both microphone events are stopped, also that of code 3, whose play call had failed.
    EXPECT_EQ(ports.calls, (Calls{"refresh slots", "no tones 0", "no tones 1", "stop input 1",
                                  "stop input 3", "stop all detection", "clear tuner flags"}));
}

// Sets a game entity with the HUD, tick and start/end behaviours beside a screen entity that
// carries the active flag, so the tests can see what a game changes outside itself. `game` is the
// entity here; each test creates the TQGame object for it.
class InputGamesOnTheirEntities : public testing::Test {
protected:
    void SetUp() override {
        using gameworld::Behavior;
        using gameworld::Model;
        using gameworld::Property;
        world.AddModel(Model("TQGame", 800, ""));
        world.AddModel(Model("TunerGameEntity", 801,
                             "<mixin id=\"800\" name=\"TQGame\"/>" +
                                 Behavior("OnShowHudMenu", 810) + Behavior("OnHideHudMenu", 811) +
                                 Behavior("OnTunerTick", 812) +
                                 Property(kGameSceneEntityProperty, "Scene", "EntityRef", "0") +
                                 "<property id=\"802\" name=\"mHidden\" type=\"AssocEntityRef\"/>" +
                                 Behavior("OnGameStart", 813) + Behavior("OnGameEnd", 814)));
        world.AddModel(Model("TunerScreen", 803,
                             Property(kGameEntityActiveProperty, "Active", "Boolean", "false")));
        world.Start();
        game = world.Spawn("TunerGameEntity");
        screen = world.Spawn("TunerScreen");
        session.entities = world.entities.Get();
        SetGameSession(&session);
    }
    void TearDown() override { SetGameSession(nullptr); }

    bool IsActive() {
        // A read that fails leaves this at false and so counts as not active.
        bool active = false;
        screen->GetPropertyValue(kGameEntityActiveProperty, &active, tun::BooleanType::kDataType);
        return active;
    }
    void Deliver() {
        for (int i = 0; i < 3; ++i) world.Frame(0.01);
    }

    gameworld::World world;
    EntitySession session;
    tun::EntityPtr game;
    tun::EntityPtr screen;
};

TEST_F(InputGamesOnTheirEntities, TheTunerMarksItsScreenHidesWhatItCoversAndTicks) {
    const tun::EntityID screenId = screen->GetID();
    // The scene and the hidden list are written before InitWithEntity, because the game must
    // already know both right after it.
    ASSERT_EQ(
        game->SetPropertyValue(kGameSceneEntityProperty, &screenId, tun::EntityRefType::kDataType),
        0);
    // These ids serve only to be recognised in the log; the recording scene port looks up no
    // entity.
    const tun::EntityID covered[] = {4001, 4002};
    game->SetPropertyValueByKey(802, "0", &covered[0], tun::EntityRefType::kDataType);
    game->SetPropertyValueByKey(802, "1", &covered[1], tun::EntityRefType::kDataType);
    // The registry returns a raw pointer that the test takes over. It is asked by a short name
    // here and by the class name in the intro's test.
    std::unique_ptr<TQGame> created(TQCreateGame("Tuner"));
    auto* tuner = dynamic_cast<TQGame_Tuner*>(created.get());
    ASSERT_NE(tuner, nullptr);
    RecordingInput ports;
    tuner->SetPorts(ports.Ports());
    tuner->InitWithEntity(game->GetID(), 0);
    EXPECT_EQ(tuner->GetTunerEntityID(), screenId);
    EXPECT_EQ(tuner->GetHiddenEntities().size(), 2u);
    tuner->Start();
    EXPECT_TRUE(IsActive());
    EXPECT_EQ(ports.calls[1], "hide 4001");
    EXPECT_TRUE(tuner->Tick());
    tuner->Stop();
    EXPECT_FALSE(IsActive());
    // Stop's own calls are the seven listed in the tuner test above. The hidden entities are
    // expected back before them, so the eighth line from the end shows the last one, 4002.
    EXPECT_EQ(ports.calls[ports.calls.size() - 8], "show 4002");
    Deliver();
    // The HUD menu is shown before the game start is announced and hidden before its end; the
    // single Tick gives the single OnTunerTick.
    EXPECT_EQ(gameworld::Heard(),
              (Calls{"OnShowHudMenu", "OnGameStart", "OnTunerTick", "OnHideHudMenu", "OnGameEnd"}));
}

TEST_F(InputGamesOnTheirEntities, TheIntroMarksItsEntityOnlyWhenItNamesOne) {
    std::unique_ptr<TQGame> created(TQCreateGame("TQGame_Intro"));
    auto* intro = dynamic_cast<TQGame_Intro*>(created.get());
    ASSERT_NE(intro, nullptr);
    intro->InitWithEntity(game->GetID(), 0);
    // The scene property's default is 0, which names no entity, so the Start below has nothing to
    // mark.
    EXPECT_EQ(intro->GetIntroEntityID(), 0u);
    // No ports were set in this test, so Start and Stop have to manage without them.
    intro->Start();
    EXPECT_FALSE(IsActive());
    const tun::EntityID screenId = screen->GetID();
    game->SetPropertyValue(kGameSceneEntityProperty, &screenId, tun::EntityRefType::kDataType);
    // Binding to the same entity again is what makes the game take up the changed property.
    intro->InitWithEntity(game->GetID(), 0);
    intro->Start();
    EXPECT_TRUE(IsActive());
    intro->Stop();
    EXPECT_FALSE(IsActive());
}

}  // namespace
