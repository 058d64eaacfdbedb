// The song game bound to its player: visual lag, the missing instrument and
// auto-play, the start and stop of the input with its tone, the commands, and
// the replay handed over at the end of the save.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/play/GameplayHelpers.h"
#include "game/play/Replay.h"
#include "game/play/SongDirectory.h"
#include "game/play/SongGame.h"
#include "tools/songgen/SongGenerator.h"
#include "tools/songgen/TestPlaySession.h"
#include "tov/Streams/DataStream.h"

namespace songgameinput {

// The first two are keys into the bools of InputPorts, the last two into its texts and removed
// ids. They must equal the ids the game passes to the script port.
constexpr uint32_t kOwnInputEventSetting = 0xC94146B3;
constexpr uint32_t kDefaultAuthenticToneSwitch = 0x0E979F10;
constexpr uint32_t kReplayNameIndexOne = 0x87B4041F;
constexpr uint32_t kReplayNameOthers = 0x8785041F;

// Every port the input road touches; each call is one line of the log.
class InputPorts : public ITQSongScripts,
                   public ITQCameraDirector,
                   public ITQGameTone,
                   public ITQPlayerInputPort,
                   public ITQHighway,
                   public ITQModeCompanions {
public:
    // One object stands behind all six ports, so their calls share one log and tests can check the
    // order across ports. The game gets pointers to it, so it has to outlive the calls made
    // through them.
    TQSongGamePorts Ports() {
        TQSongGamePorts ports;
        ports.scripts = this;
        ports.camera = this;
        ports.tone = this;
        ports.input = this;
        ports.highway = this;
        ports.companions = this;
        return ports;
    }

    // ---- Scripts
    bool HasEntity(TQScriptEntity) override { return true; }
    // Both forms of sending an event write the same line and drop the arguments, so the log shows
    // that an event went out and when, but not what it carried.
    void SendEvent(const char* name, const int32_t*, const char*) override {
        log.push_back(std::string("event ") + name);
    }
    void SendEventWithArguments(const char* name, const tov::DataStream&, bool) override {
        log.push_back(std::string("event ") + name);
    }
    bool ReadBool(TQScriptEntity, uint32_t id, bool& value) override {
        auto found = bools.find(id);
        // A missing property answers false and leaves the value as the caller set it, which is
        // different from a stored false.
        if (found == bools.end()) return false;
        value = found->second;
        return true;
    }
    // Goes into the same map that ReadBool uses, so the game reads back what it wrote.
    void WriteBool(TQScriptEntity, uint32_t id, bool value) override { bools[id] = value; }
    void WriteText(TQScriptEntity, uint32_t id, const char* value) override { texts[id] = value; }
    void RemoveProperty(TQScriptEntity, uint32_t id) override {
        texts.erase(id);
        // Noted even when no text was stored, so a test can see a removal that had nothing to
        // remove.
        removed.insert(id);
    }
    bool IsConfigTrue(const char* path, bool defaultValue) override {
        return configTrue.count(path) != 0 || defaultValue;
    }
    bool ReadConfigText(const char* path, tov::utf8string& value) override {
        // False means there is no configuration at all. A path that isn't set answers true with an
        // empty text, and the visual lag test needs the two kept apart.
        if (!hasConfig) return false;
        auto found = configText.find(path);
        value = found != configText.end() ? found->second.c_str() : "";
        return true;
    }
    TQGame* GetCurrentGame() override { return currentGame; }

    // ---- Camera director
    tov::utf8string GetCameraKind() override { return cameraKind.c_str(); }
    void SwitchCamera(const char* kind) override {
        log.push_back(std::string("camera ") + kind);
        // Remembered so that a later GetCameraKind answers with the new camera and a repeated
        // switch can be told from a first one.
        cameraKind = kind;
    }
    void SendBehaviorWithArguments(uint32_t, const tov::DataStream& arguments) override {
        log.push_back("camera look with " + std::to_string(arguments.GetSize()) + " bytes");
        // Copied, because the arguments belong to the caller; the locator test decodes these
        // bytes.
        lastLook.assign(arguments.GetBuffer(), arguments.GetBuffer() + arguments.GetSize());
    }

    // ---- Tone
    bool ActivateByName(int32_t player, const char* name) override {
        log.push_back("tone " + std::to_string(player) + " " + name);
        return true;
    }
    bool ActivateBySlot(int32_t player, int32_t slot) override {
        log.push_back("tone " + std::to_string(player) + " slot " + std::to_string(slot));
        return true;
    }
    void DeactivateTones(int32_t player) override {
        log.push_back("tones off " + std::to_string(player));
    }
    bool IsMultiplayerMode() override { return multiplayer; }
    void SetMixedSplit(bool on) override {
        // Only switching on is logged, so the expected lines of ordinary games stay free of it.
        if (on) log.push_back("mixed split");
    }
    void SetMultiplayerInputEvents(int32_t player, int32_t guitarClass, bool simulated) override {
        log.push_back("two-player events " + std::to_string(player) + " class " +
                      std::to_string(guitarClass) + (simulated ? " simulated" : ""));
    }
    bool PlayInputEvent(int32_t code, const char* play, const char* stop, float gain,
                        float floor) override {
        // Gain and floor are cut to whole numbers to give a plain text to compare; fractions are
        // lost.
        log.push_back("play " + std::to_string(code) + " " + play + " " + stop + " " +
                      std::to_string(int(gain)) + " " + std::to_string(int(floor)));
        return true;
    }
    bool PlayInputEventCalibrated(int32_t code, const char* play, const char* stop) override {
        log.push_back("play " + std::to_string(code) + " " + play + " " + stop);
        // The one play call that can be made to fail, through inputEventPlays; PlayInputEvent
        // always succeeds.
        return inputEventPlays;
    }
    void StopInputEvent(int32_t code) override { log.push_back("stop " + std::to_string(code)); }

    // ---- Player input
    void StartDetection(int32_t code, int32_t mode, int32_t) override {
        log.push_back("detect " + std::to_string(code) + " mode " + std::to_string(mode));
    }
    void StopDetection(int32_t code) override {
        log.push_back("detect off " + std::to_string(code));
    }
    // Only input code 0 has a slot. Any other code gets -1, for which IsInputDevicePresent answers
    // false even when plugged is true.
    int32_t FindSlotByCode(int32_t code) override { return code == 0 ? 0 : -1; }
    bool IsInputDevicePresent(int32_t slot) override { return slot == 0 && plugged; }
    int32_t GetPlayerGuitarClass(int32_t player) override { return guitarClasses[player & 1]; }
    bool ReadPlayerOptionBool(int32_t player, const char* name, bool& value) override {
        // A guitar that isn't simulated is reported as an option that isn't stored, not as a
        // stored false.
        if (std::string(name) != "GuitarSimulated" || !simulated[player & 1]) return false;
        value = true;
        return true;
    }
    bool ReadPlayerOptionInt(int32_t, const char* name, int32_t& value) override {
        // A name missing from the map stands for an option the player never stored.
        auto found = intOptions.find(name);
        if (found == intOptions.end()) return false;
        value = found->second;
        return true;
    }

    // ---- Highway
    TQInstrumentRecord GetInstrument() override { return instrument; }
    int32_t GetStringCount() override { return strings; }
    bool IsLeftHanded() override { return leftHanded; }
    void SetStringHighlight(int32_t string, bool on) override {
        log.push_back("string " + std::to_string(string) + (on ? " on" : " off"));
    }
    void PluckString(int32_t string, uint32_t a, uint32_t b) override {
        log.push_back("pluck " + std::to_string(string) + " " + std::to_string(a) + " " +
                      std::to_string(b));
    }
    void PlayPegAction(int32_t peg, const char* action) override {
        log.push_back("peg " + std::to_string(peg) + " " + action);
    }
    bool HasPegArrow(int32_t) override { return true; }
    void PlayPegArrowAction(int32_t peg, const char* action, float) override {
        log.push_back("arrow " + std::to_string(peg) + " " + action);
    }
    void HidePegArrow(int32_t peg) override { log.push_back("hide arrow " + std::to_string(peg)); }
    // Makes the position from the fret and the side, and logs both, so tests can follow which
    // points the game asked for.
    void GetFretPosition(int32_t fret, bool farSide, float (&position)[3]) override {
        log.push_back("fret " + std::to_string(fret) + (farSide ? " far" : " near"));
        position[0] = static_cast<float>(fret);
        position[1] = farSide ? 1.0f : 0.0f;
        position[2] = 0.0f;
    }
    void ShowGameplayParts(uint32_t mask, float, bool shown) override {
        log.push_back((shown ? "show parts " : "hide parts ") + std::to_string(mask));
    }

    // ---- Companions
    void SeekActions(float time, bool back) override {
        log.push_back("seek actions " + std::to_string(int(time)) + (back ? " back" : " forward"));
    }

    std::vector<std::string> log;
    std::map<uint32_t, bool> bools;
    std::map<uint32_t, std::string> texts;
    std::set<uint32_t> removed;
    std::set<std::string> configTrue;
    std::map<std::string, std::string> configText;
    std::map<std::string, int32_t> intOptions;
    bool hasConfig = true;
    bool multiplayer = false;
    bool inputEventPlays = true;
    bool plugged = true;
    bool leftHanded = false;
    std::vector<uint8_t> lastLook;
    // Six strings make 0 to 5 the valid indexes for strings and pegs in the command tests.
    int32_t strings = 6;
    int32_t guitarClasses[2] = {1, 1};
    bool simulated[2] = {false, false};
    std::string cameraKind = "BotCamera";
    TQInstrumentRecord instrument;
    TQGame* currentGame = nullptr;
};

// Keeps the replays handed to the player slots.
class SlotSession : public songgen::TestPlaySession {
public:
    ~SlotSession() override {
        // Assigning null gives back the reference each slot holds, so a replay doesn't outlive the
        // session on its account.
        for (TQRefObject*& held : slots) TQCountedAssign(held, static_cast<TQRefObject*>(nullptr));
    }
    void SetSongDataSlot(int32_t index, TQRefObject* songData) override {
        // The counted assignment takes a reference to the new object and gives up the old one.
        // Indexes other than 0 and 1 are ignored.
        if (index == 0 || index == 1) TQCountedAssign(slots[index], songData);
    }
    TQRefObject* slots[2] = {nullptr, nullptr};
};

// A game whose song audio reported its position, so the save runs.
class SavingGame : public TQGame_PlaySong {
public:
    // Stands in for the audio's report. The save test calls it before PrepareSession.
    void MarkPositionKnown() { m_songPositionKnown = true; }
    int32_t seeks = 0;
    float seekedTo = -1.0f;
    // Records the call instead of seeking, so the song time stays where the test put it. A
    // seekedTo of -1 means no seek yet.
    void SetSongPosition(float t) override {
        ++seeks;
        seekedTo = t;
    }
};

// Gives the same id on each call, so the stored record, the game's arrangement and the expected
// replay name agree.
tov::ID128 ArrangementId() {
    tov::ID128 id;
    id.bytes[0] = 0x5E;
    id.bytes[15] = 0x07;
    return id;
}

class SongGameInput : public ::testing::Test {
protected:
    SongGameInput() : directory(new TQSongDirectory(nullptr)) {
        // Has the session point to the directory into which Load puts the record.
        session.directory = directory.Get();
        record.persistentId = ArrangementId();
        songgen::SongSettings settings;
        settings.bars = 4;
        record.chartData = songgen::GenerateSong(settings).chart;
        // These three names come back in the log: the tone for one player, the tone for two, and
        // the input event.
        record.inputEvent = "Play_Own_Input";
        record.effectChainName = "Lead_Tone";
        record.effectChainMultiplayerName = "Lead_Tone_Multi";
        game.SetPorts(ports.Ports());
    }

    // Loads the arrangement record as it stands.
    void Load() {
        // The record goes in and the id is set before LoadArrangement, which has to find the one
        // by the other. The song data comes last, once the arrangement is known.
        directory->InsertRecord(record.persistentId, record);
        game.SetArrangementId(ArrangementId());
        ASSERT_TRUE(game.LoadArrangement());
        game.LoadSongData();
    }

    // The lines of the log from the input start on.
    std::vector<std::string> StartLines() {
        // Clearing first leaves only what StartInput causes. The log is returned as a copy, so
        // later calls don't change it.
        ports.log.clear();
        game.StartInput();
        return ports.log;
    }

    // Members are destroyed in reverse order, so the game goes first, while its ports, the
    // directory and the session still exist. Keep the game last.
    SlotSession session;
    tov::SmartPointer<TQSongDirectory> directory;
    TQArrangementInfo record;
    InputPorts ports;
    SavingGame game;
};

TEST_F(SongGameInput, VisualLagAddsTheWholeSettingAndThePlayersCalibration) {
    struct Case {
        const char* name;
        bool hasConfig;
        const char* setting;  // null: not set
        int32_t calibration;  // -1: not stored
        float lag;
    };
    // The lag is the sum in milliseconds over 1000: 120 and 30 give 0.15 s. A setting counts only
    // if the whole text is a number that isn't negative, so "120ms" and "-40" leave just the 30,
    // while 0x78 is read as 120. Without a configuration even the calibration is left out.
    const Case cases[] = {
        {"setting and calibration", true, "120", 30, 0.15f},
        {"trailing letters drop the setting", true, "120ms", 30, 0.03f},
        {"hexadecimal setting", true, "0x78", -1, 0.12f},
        {"no setting", true, nullptr, 30, 0.03f},
        {"negative setting", true, "-40", 30, 0.03f},
        {"no configuration at all", false, "120", 30, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New ports and a new game for each case, so nothing read in one case reaches the next.
        InputPorts local;
        local.hasConfig = c.hasConfig;
        if (c.setting != nullptr) local.configText["TQ.Profile.VisualLagMs"] = c.setting;
        if (c.calibration >= 0) local.intOptions["VisualLagCalibration"] = c.calibration;
        TQGame_PlaySong fresh;
        fresh.SetPorts(local.Ports());
        EXPECT_TRUE(fresh.Init());
        EXPECT_NEAR(fresh.GetVisualLag(), c.lag, 1e-6f);
    }
}

TEST_F(SongGameInput, AutoPlayPlaysWhenTheSettingAsksInstrumentOrNot) {
    struct Case {
        bool autoPlaySetting;
        bool plugged;
        bool autoPlay;
        bool absent;
    };
    // Auto-play follows the setting alone. The input counts as absent only in the second row,
    // where there is neither an instrument nor auto-play to take its place.
    const Case cases[] = {
        {true, false, true, false},
        {false, false, false, true},
        {true, true, true, false},
        {false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "setting " << c.autoPlaySetting << " plugged " << c.plugged);
        InputPorts local;
        if (c.autoPlaySetting) local.configTrue.insert("TQ.EnableAutoPlay");
        local.plugged = c.plugged;
        TQGame_PlaySong fresh;
        fresh.SetPorts(local.Ports());
        // Called without Init or a loaded song: the state comes from the setting and the device
        // alone.
        fresh.UpdateInputState();
        EXPECT_EQ(fresh.IsAutoPlay(), c.autoPlay);
        EXPECT_EQ(fresh.IsInputAbsent(), c.absent);
        EXPECT_EQ(fresh.GameIsAskingInGameMenu(), false) << "only the tuning and song states ask";
    }
}

TEST_F(SongGameInput, StartingTheInputPicksTheDetectionModeAndTheToneOrInputEvent) {
    struct Case {
        const char* name;
        bool ownInputEvent;
        bool multiplayer;
        // The first value is the instrument class, 1 for a guitar and 2 for a bass; the second
        // says whether it is simulated.
        TQInstrumentRecord instrument;
        bool defaultAuthenticTone;
        int32_t toneSlot;  // -1: not stored
        std::vector<std::string> lines;
    };
    // Detection mode 2 is for a real bass only; a simulated one is detected like a guitar but gets
    // the Emulated_Bass tone. A stored authentic slot of 1 is used as it is, while no slot or slot
    // 5 falls back to the arrangement's tone name. Without an own input event the microphone event
    // plays, whatever the instrument.
    const Case cases[] = {
        {"microphone event without an own input event",
         false,
         false,
         {1, false},
         false,
         -1,
         {"detect 0 mode 1", "play 0 Play_Microphone Stop_Microphone", "event OnStartMicrophone"}},
        {"the arrangement's tone",
         true,
         false,
         {1, false},
         false,
         -1,
         {"detect 0 mode 1", "tone 0 Lead_Tone", "event OnStartMicrophone"}},
        {"a real bass",
         true,
         false,
         {2, false},
         false,
         -1,
         {"detect 0 mode 2", "tone 0 Lead_Tone", "event OnStartMicrophone"}},
        {"a simulated bass",
         true,
         false,
         {2, true},
         false,
         -1,
         {"detect 0 mode 1", "tone 0 Emulated_Bass", "event OnStartMicrophone"}},
        {"a simulated bass without a tone name",
         false,
         false,
         {2, true},
         false,
         -1,
         {"detect 0 mode 1", "play 0 Play_Microphone Stop_Microphone", "event OnStartMicrophone"}},
        {"two-player tone",
         true,
         true,
         {1, false},
         false,
         -1,
         {"detect 0 mode 1", "tone 0 Lead_Tone_Multi", "event OnStartMicrophone"}},
        {"authentic tone slot 3 falls back to the name",
         true,
         false,
         {1, false},
         true,
         -1,
         {"detect 0 mode 1", "tone 0 Lead_Tone", "event OnStartMicrophone"}},
        {"authentic tone slot 1",
         true,
         false,
         {1, false},
         true,
         1,
         {"detect 0 mode 1", "tone 0 slot 1", "event OnStartMicrophone"}},
        {"authentic tone slot 5 falls back",
         true,
         false,
         {1, false},
         true,
         5,
         {"detect 0 mode 1", "tone 0 Lead_Tone", "event OnStartMicrophone"}},
    };
    // One loaded arrangement serves all the cases; only the ports and the settings read from them
    // change.
    Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputPorts local;
        local.bools[kOwnInputEventSetting] = c.ownInputEvent;
        local.bools[kDefaultAuthenticToneSwitch] = c.defaultAuthenticTone;
        local.multiplayer = c.multiplayer;
        local.instrument = c.instrument;
        if (c.toneSlot >= 0) local.intOptions["AuthenticToneSlot"] = c.toneSlot;
        game.SetPorts(local.Ports());
        // Init has to run again after the change of ports, since it reads the switches that this
        // case put there.
        ASSERT_TRUE(game.Init());
        EXPECT_EQ(game.IsUsingDefaultAuthenticTone(), c.defaultAuthenticTone);
        // Drops what Init may have logged, so the comparison starts at StartInput.
        local.log.clear();
        game.StartInput();
        EXPECT_EQ(local.log, c.lines);
        EXPECT_EQ(game.HasOwnTone(), c.ownInputEvent);
        // Ends the case in the stopped state while its ports still exist, so the next start has no
        // tone or event left to undo.
        game.StopInput();
    }
}

// Its presence alone makes a game one half of a split; requests for a state are ignored.
struct NoSplitSlots : ITQSplitParent {
    void RequestHalfState(int32_t, uint16_t) override {}
};

TEST_F(SongGameInput, TwoPlayerInputEventsFollowEachHalfsInstrument) {
    struct Case {
        const char* name;
        bool split;
        bool multiplayer;
        int32_t player;  // index
        std::vector<std::string> lines;
    };
    // Both players have a bass here, and only the second is simulated. The third row still expects
    // class 1 for both, because a single game puts back the defaults instead of following the
    // instruments.
    const Case cases[] = {
        {"first half, a bass", true, false, 0, {"two-player events 0 class 2"}},
        {"second half, a simulated bass",
         true,
         false,
         1,
         {"two-player events 1 class 2 simulated"}},
        {"single game in two-player mode restores the defaults",
         false,
         true,
         0,
         {"two-player events 0 class 1", "two-player events 1 class 1"}},
        {"single game", false, false, 0, {}},
    };
    NoSplitSlots parent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputPorts local;
        local.guitarClasses[0] = 2;
        local.guitarClasses[1] = 2;
        local.simulated[1] = true;
        local.multiplayer = c.multiplayer;
        // The constructor takes the player number from 1, SetupGuitarTone the index from 0.
        TQGame_PlaySong half(static_cast<uint16_t>(c.player + 1));
        half.SetPorts(local.Ports());
        if (c.split) half.SetSplitParent(&parent, c.player == 1, nullptr);
        half.SetupGuitarTone(c.player);
        EXPECT_EQ(local.log, c.lines);
    }

    // Player 0 on bass and player 1 on guitar in a split game.
    ports.guitarClasses[0] = 2;
    // Player 1 keeps class 1 from the ports' defaults, so the halves differ. That difference is
    // what calls for the mixed split.
    game.SetSplitParent(&parent, false, nullptr);
    const std::vector<std::string> lines = StartLines();
    ASSERT_FALSE(lines.empty());
    // Only the first line matters: the split must be set before any detection or tone starts.
    EXPECT_EQ(lines[0], "mixed split");
}

TEST_F(SongGameInput, AnInputEventThatCannotPlayLeavesTheInputAbsent) {
    Load();
    ports.inputEventPlays = false;
    // With nothing plugged in, a refresh of the input state finds the input absent. That is how
    // the test sees that the failed event led to one.
    ports.plugged = false;
    StartLines();
    EXPECT_TRUE(game.IsInputAbsent()) << "the input state was refreshed";

    ports.inputEventPlays = true;
    // Clears the result of the first start, so the flag checked at the end can only come from the
    // second.
    game.SetInputAbsent(false);
    // Moves the game to input code 5, for which the ports know no slot.
    game.InitWithEntity(0, 5);
    const std::vector<std::string> lines = StartLines();
    EXPECT_EQ(lines, (std::vector<std::string>{"detect 5 mode 1", "event OnStartMicrophone"}))
        << "input code 5 plays no input event";
    EXPECT_TRUE(game.IsInputAbsent());
}

// The stop must go by what the start turned on and not by the present setting, or a change made in
// between would leave a tone or an input event running.
TEST_F(SongGameInput, StoppingTheInputUndoesWhatTheStartDid) {
    Load();
    // Started with the input event; the setting turns to the arrangement's
    // own tone before the stop, which still stops what was started.
    StartLines();
    ports.bools[kOwnInputEventSetting] = true;
    // Makes the game take up the changed setting while the input is still running.
    game.ReadPlaybackSettings();
    ports.log.clear();
    game.StopInput();
    EXPECT_EQ(ports.log,
              (std::vector<std::string>{"detect off 0", "stop 0", "event OnStopMicrophone"}));

    // Started with the tone; the setting turns back before the stop.
    StartLines();
    // Confirms that this start took the tone road, so that the stop below really has a tone to
    // switch off.
    ASSERT_TRUE(game.HasOwnTone());
    ports.bools[kOwnInputEventSetting] = false;
    game.ReadPlaybackSettings();
    ports.log.clear();
    game.StopInput();
    EXPECT_EQ(ports.log,
              (std::vector<std::string>{"detect off 0", "tones off 0", "event OnStopMicrophone"}));
    EXPECT_FALSE(game.HasOwnTone());

    // A stop without a start stops only the detection.
    ports.log.clear();
    // The stop before this one has already forgotten the tone, so no second "tones off" may
    // appear.
    game.StopInput();
    EXPECT_EQ(ports.log, (std::vector<std::string>{"detect off 0", "event OnStopMicrophone"}));
}

// A command stream: the name, then the arguments the writer adds.
template <typename Writer>
tov::DataStream Command(const char* name, Writer&& write) {
    tov::DataStream stream;
    // The name goes first because the handler needs it to know which arguments follow.
    stream.WriteString(name);
    write(stream);
    // Writing leaves the position at the end; without going back, the handler would find nothing
    // to read.
    stream.Seek(0);
    return stream;
}

TEST_F(SongGameInput, CommandsWithIndexesOutsideTheStringsDoNothing) {
    struct Case {
        const char* name;
        bool leftHanded;
        tov::DataStream stream;
        std::vector<std::string> lines;
    };
    // The index, the action and two numbers. Pluck passes both numbers on, as "pluck 5 3 4" shows,
    // while the highlight doesn't use them.
    auto stringAction = [](uint32_t index, const char* action) {
        return Command("PlayStringAction", [&](tov::DataStream& s) {
            s.WriteUInt32(index);
            s.WriteString(action);
            s.WriteUInt32(3);
            s.WriteUInt32(4);
        });
    };
    auto pegCommand = [](const char* name, uint32_t index) {
        return Command(name, [&](tov::DataStream& s) {
            s.WriteUInt32(index);
            s.WriteString("Wiggle");
        });
    };
    // With six strings, left-handed peg 1 becomes 5 - 1 = 4. Index 6 is refused for either hand.
    // 0xFFFFFFFF would be -1 as a signed number, so a check of the upper bound alone would let it
    // through. The cut-off stream ends before its action text, and then nothing may be done at
    // all.
    Case cases[] = {
        {"string highlight", false, stringAction(2, "Turn_On"), {"string 2 on"}},
        {"pluck", false, stringAction(5, "Pluck"), {"pluck 5 3 4"}},
        {"string past the last", false, stringAction(6, "Turn_On"), {}},
        {"huge string index", false, stringAction(0xFFFFFFFFu, "Turn_Off"), {}},
        {"peg", false, pegCommand("PlayPegAction", 1), {"peg 1 Wiggle"}},
        {"left-handed peg is mirrored", true, pegCommand("PlayPegAction", 1), {"peg 4 Wiggle"}},
        {"peg past the last", true, pegCommand("PlayPegAction", 6), {}},
        {"peg arrow", false, pegCommand("PlayPegArrowAction", 0), {"arrow 0 Wiggle"}},
        {"peg arrow past the last", false, pegCommand("PlayPegArrowAction", 9), {}},
        {"hidden arrow", false, pegCommand("HidePegArrow", 3), {"hide arrow 3"}},
        {"hidden arrow past the last", false, pegCommand("HidePegArrow", 6), {}},
        {"cut-off stream",
         false,
         Command("PlayPegAction", [](tov::DataStream& s) { s.WriteUInt32(1); }),
         {}},
        {"unknown name", false, Command("NoSuchCommand", [](tov::DataStream&) {}), {}},
    };
    // Not const, because handling a command moves the position in its stream. Each stream is
    // therefore good for one run.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ports.leftHanded = c.leftHanded;
        ports.log.clear();
        game.HandleCommandForCurrentPlayer(&c.stream);
        EXPECT_EQ(ports.log, c.lines);
    }
}

TEST_F(SongGameInput, CommandsReachTheToneTheHighwayAndTheCamera) {
    struct Case {
        const char* name;
        tov::DataStream stream;
        std::vector<std::string> lines;
    };
    // The values must be written in the order and width in which the handler reads them; the side
    // is a 16-bit number, 1 for far and 0 for near.
    auto noteway = [](uint16_t side) {
        return Command("LaunchNotewayMessage", [&](tov::DataStream& s) {
            s.WriteUInt32(0);
            s.WriteString("a");
            s.WriteString("b");
            s.WriteString("c");
            s.WriteUInt16(side);
            s.WriteUInt8(1);
            s.WriteUInt32(9);
        });
    };
    auto text = [](const char* name, const char* argument) {
        return Command(name, [&](tov::DataStream& s) { s.WriteString(argument); });
    };
    // A camera look carries the target's name, two single bytes and three 32-bit floats. The last
    // two take 14 bytes and a name of five letters 9, which makes the 23 expected for both Stage
    // and Drums.
    Case cases[] = {
        {"guitar tone with player 0's defaults",
         text("SetGuitarTone", "Play_Clean"),
         {"stop 0", "play 0 Play_Clean Stop_Microphone -100000000 -65"}},
        {"no guitar tone only stops", text("SetGuitarTone", ""), {"stop 0"}},
        // Without an anchor the hand is at fret 1; the near side is 3 frets on.
        {"noteway message on the far side",
         noteway(1),
         {"fret 1 far", "event DispatchNotewayMessage"}},
        {"noteway message on the near side",
         noteway(0),
         {"fret 4 near", "event DispatchNotewayMessage"}},
        {"lane message between both sides",
         Command("LaunchLaneMessage",
                 [](tov::DataStream& s) {
                     // A fret above 0 asks for both its sides, from which a place between them can
                     // be worked out.
                     s.WriteInt32(5);
                     s.WriteUInt32(0);
                     s.WriteString("go");
                 }),
         {"fret 5 near", "fret 5 far", "event DispatchNotewayMessage"}},
        {"lane message at fret 0 takes no position",
         Command("LaunchLaneMessage",
                 [](tov::DataStream& s) {
                     // Fret 0 asks for no position, yet the message is still sent.
                     s.WriteInt32(0);
                     s.WriteUInt32(0);
                     s.WriteString("go");
                 }),
         {"event DispatchNotewayMessage"}},
        {"camera to an empty target", text("MoveCameraTo", ""), {}},
        {"camera to a target", text("MoveCameraTo", "Stage"), {"camera look with 23 bytes"}},
        {"bot camera is already on", Command("SwitchToBotCamera", [](tov::DataStream&) {}), {}},
        {"scripted camera",
         text("SwitchToScriptedCamera", "Drums"),
         {"camera ScriptedCamera", "camera look with 23 bytes"}},
        {"gameplay shown", Command("ShowGameplay", [](tov::DataStream&) {}), {"show parts 1011"}},
    };
    // The rows share one game and one set of ports, so their order counts: the bot camera row must
    // run before the scripted camera row, which changes the camera kind.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ports.log.clear();
        game.HandleCommand(&c.stream, 1);
        EXPECT_EQ(ports.log, c.lines);
    }
    // Leaves no line in the log, so it is checked through the game's state and not in the table.
    tov::DataStream skip = Command("SkipFreeze", [](tov::DataStream&) {});
    game.HandleCommand(&skip, 1);
    EXPECT_TRUE(game.IsSkipFreeze());
}

TEST_F(SongGameInput, TheScriptedCameraGetsTheWholeLocatorRecordMirroredForTheLeftHand) {
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left ? "left-handed" : "right-handed");
        ports.leftHanded = left;
        // The round before left the scripted camera on. Going back to the bot camera makes this
        // round start with a real switch again.
        ports.cameraKind = "BotCamera";
        ports.lastLook.clear();
        tov::DataStream stream =
            Command("SwitchToScriptedCamera", [](tov::DataStream& s) { s.WriteString("String3"); });
        game.HandleCommand(&stream, 1);
        ASSERT_EQ(ports.cameraKind, "ScriptedCamera");
        tov::DataStream record(ports.lastLook.size());
        record.WriteRawBuffer(ports.lastLook.data(), static_cast<uint32_t>(ports.lastLook.size()));
        // Back to the start of the copied bytes before they are read.
        record.Reset();
        tov::utf8string name;
        // The starting values, 9 and 1.0, are none that the record should hold, so the expected
        // results can only come from reading it.
        uint8_t mirrorPlacement = 9, mirrorName = 9;
        float offset[3] = {1.0f, 1.0f, 1.0f};
        ASSERT_TRUE(record.ReadString(name));
        ASSERT_TRUE(record.ReadUInt8(mirrorPlacement));
        ASSERT_TRUE(record.ReadUInt8(mirrorName));
        for (float& v : offset) ASSERT_TRUE(record.ReadFloat32(v));
        EXPECT_EQ(name, "String3");
        // Both flags follow the hand: 1 for a left-handed player, 0 otherwise.
        EXPECT_EQ(mirrorPlacement, left ? 1 : 0);
        EXPECT_EQ(mirrorName, left ? 1 : 0);
        EXPECT_EQ(offset[0] + offset[1] + offset[2], 0.0f);
        // Nothing may be left over, so a field added to the record fails here until the test knows
        // it.
        EXPECT_EQ(record.GetPosition(), record.GetSize());
    }
}

TEST_F(SongGameInput, SongSeekMovesTheActionsAndSeeksTheSessionsGame) {
    game.SetSongTime(20.0f);
    // A second game plays the session's current one, so the test can tell which of the two is
    // asked to seek.
    SavingGame current;
    ports.currentGame = &current;
    // One target on each side of the 20 s. The seek doesn't move this game's own time, so 30 is
    // also compared with 20 and not with the 12 before it.
    for (const float target : {12.0f, 30.0f}) {
        SCOPED_TRACE(target);
        tov::DataStream stream =
            Command("SongSeek", [&](tov::DataStream& s) { s.WriteFloat32(target); });
        ports.log.clear();
        game.HandleCommand(&stream, 1);
        ASSERT_EQ(ports.log.size(), 1u);
        EXPECT_EQ(ports.log[0], "seek actions " + std::to_string(int(target)) +
                                    (target < 20.0f ? " back" : " forward"));
        // An exact comparison is right here, as the target passes through the stream as the same
        // 32-bit float.
        EXPECT_EQ(current.seekedTo, target);
    }
    EXPECT_EQ(current.seeks, 2);
    EXPECT_EQ(game.seeks, 0) << "the session's current game seeks, not this half";
}

TEST_F(SongGameInput, TheSaveHandsTheRecordedReplayToThePlayersSlotAndNamesIt) {
    Load();
    // Without a known song position the save wouldn't run and neither check below would mean
    // anything.
    game.MarkPositionKnown();
    EXPECT_FALSE(game.PrepareSession());
    // Both name properties are removed, whichever player the game belongs to, so no name from an
    // earlier song can be taken for this one's.
    EXPECT_EQ(ports.removed, (std::set<uint32_t>{kReplayNameIndexOne, kReplayNameOthers}))
        << "no replay recorded: no name is left";

    // Turning the overlay on is what creates the replay and starts its recording.
    game.SetOverlayActive(true);
    ASSERT_NE(game.GetReplay(), nullptr);
    EXPECT_TRUE(game.GetReplay()->IsRecording());
    const float length = game.GetChart()->songLength;
    // Three seconds past the end, so that the save has to pull the replay's end time back into the
    // song.
    game.SetSongTime(length + 3.0f);
    EXPECT_FALSE(game.PrepareSession());

    // The slot keeps the replay by its counted base type, so it is cast back to reach its name and
    // end time.
    auto* replay = static_cast<TQReplay*>(session.slots[0]);
    ASSERT_NE(replay, nullptr) << "player index 0 keeps it in slot 0";
    EXPECT_EQ(replay->GetName(), ArrangementId().ToString());
    EXPECT_NEAR(replay->GetEndTime(), length - 1.0f / 15.0f, 1e-5f)
        << "a time past the song ends a fifteenth of a second before its end";
    // Player index 0 finds the name under the second of the two ids; it is the arrangement's id as
    // text, the same as the replay's own name.
    EXPECT_EQ(ports.texts[kReplayNameOthers], ArrangementId().ToString().c_str());
    EXPECT_EQ(game.GetReplay(), nullptr) << "recording stopped";
    // A count of 1 shows that the game gave up its reference, so the replay lives exactly as long
    // as the session's slot keeps it.
    EXPECT_EQ(replay->GetRefCount(), 1) << "only the session holds it";
}

}  // namespace songgameinput
