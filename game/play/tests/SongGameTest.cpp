// The song game's play states, its tick, pause and resume, the count-in and
// the timing, over recording ports and a generated chart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/play/GameplayHelpers.h"
#include "game/play/SongData.h"
#include "game/play/SongGame.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/SongDirectory.h"
#include "game/play/tests/RecordingPorts.h"
#include "game/play/tests/ScriptedDetectionView.h"
#include "game/play/tests/SmallCharts.h"
#include "tools/songgen/SongGenerator.h"
#include "tools/songgen/TestPlaySession.h"
#include "tov/Streams/DataStream.h"

namespace {

// Every port at once; each call is written to one log in order.
class RecordingPorts : public ITQSongScripts,
                       public ITQSongAudio,
                       public ITQHighway,
                       public ITQCameraDirector,
                       public ITQVenue,
                       public ITQModeCompanions,
                       public ITQPlayerInputPort {
public:
    // Hands out this one object as seven of the ports. The notes, strings and difficulty ports are
    // not set here; FlowGameTest::Load adds them for the tests that need them. The struct holds
    // plain pointers back to this object, so it has to outlive every game that was given them.
    TQSongGamePorts Ports() {
        TQSongGamePorts ports;
        ports.scripts = this;
        ports.audio = this;
        ports.highway = this;
        ports.camera = this;
        ports.venue = this;
        ports.companions = this;
        ports.input = this;
        return ports;
    }

    // The mode's late-play watch, off unless a test turns it on.
    bool IsLatePlayWatchOn() override { return latePlayWatch; }
    bool latePlayWatch = false;

    // The player's instrument is plugged into slot 0.
    int32_t FindSlotByCode(int32_t code) override { return code == 0 ? 0 : -1; }
    // FindSlotByCode still answers slot 0 for code 0 when the instrument is unplugged, so a test
    // shows a missing instrument through this answer alone.
    bool IsInputDevicePresent(int32_t slot) override { return slot == 0 && instrumentPlugged; }

    bool HasEntity(TQScriptEntity) override { return true; }
    void SendGameEvent(const char* name) override { log.push_back(std::string("event ") + name); }
    // The line is built as name, then integer, then text, each optional part after one space, as
    // in "event OnCountDownMessage 4". Tests compare whole lines, so the layout is part of what
    // they check.
    void SendEvent(const char* name, const int32_t* intArgument, const char* text) override {
        std::string line = std::string("event ") + name;
        if (intArgument != nullptr) line += " " + std::to_string(*intArgument);
        if (text != nullptr) line += std::string(" ") + text;
        log.push_back(line);
    }
    // Keeps the size of the arguments, not their content. The " with " in the line is what
    // CountEvents looks for to tell an event with arguments from a plain one.
    void SendEventWithArguments(const char* name, const tov::DataStream& arguments,
                                bool gameOwner) override {
        log.push_back(std::string(gameOwner ? "game event " : "event ") + name + " with " +
                      std::to_string(arguments.GetSize()) + " bytes");
    }
    // Like the three other readers below, it leaves the value untouched and returns false for an
    // id no test has set. The entity is ignored, so one id means one value whichever entity is
    // asked.
    bool ReadBool(TQScriptEntity, uint32_t id, bool& value) override {
        auto found = bools.find(id);
        if (found == bools.end()) return false;
        value = found->second;
        return true;
    }
    bool ReadInt(TQScriptEntity, uint32_t id, int32_t& value) override {
        auto found = ints.find(id);
        if (found == ints.end()) return false;
        value = found->second;
        return true;
    }
    void WriteInt(TQScriptEntity, uint32_t id, int32_t value) override { ints[id] = value; }
    bool ReadFloat(TQScriptEntity, uint32_t id, float& value) override {
        auto found = floats.find(id);
        if (found == floats.end()) return false;
        value = found->second;
        return true;
    }
    bool ReadDouble(TQScriptEntity, uint32_t id, double& value) override {
        auto found = doubles.find(id);
        if (found == doubles.end()) return false;
        value = found->second;
        return true;
    }
    void WriteDouble(TQScriptEntity, uint32_t id, double value) override { doubles[id] = value; }
    void WriteBool(TQScriptEntity, uint32_t id, bool value) override { bools[id] = value; }
    // Erases from the doubles alone; a bool, int or float stored under the same id stays. The
    // bonus points test depends on this erase, as it checks that a request is gone once it has
    // been taken.
    void RemoveProperty(TQScriptEntity entity, uint32_t id) override {
        char line[48];
        std::snprintf(line, sizeof(line), "remove %d 0x%08X", int(entity), id);
        log.push_back(line);
        doubles.erase(id);
    }
    void SendBehavior(uint32_t id) override {
        char line[32];
        std::snprintf(line, sizeof(line), "camera 0x%08X", id);
        log.push_back(line);
    }
    bool IsPaused() override { return cameraPaused; }
    // Any value from 0 up counts as a split screen, and 1 alone as split mode. The default of -1
    // therefore answers no to both questions.
    bool HasSplitScreen() override { return splitScreen >= 0; }
    bool IsSplitMode() override { return splitScreen == 1; }
    void RequestBackgroundClick() override { log.push_back("background click shown"); }
    void ClearBackgroundClick() override { log.push_back("background click cleared"); }
    void StartBackgroundCamera() override { log.push_back("background camera started"); }
    void StopBackgroundCamera() override { log.push_back("background camera stopped"); }
    void SendBackgroundCameraEvent(const char* event) override { cameraEvents.push_back(event); }
    // Both clocks give the same number, and it moves only when a test adds to masterTime. Ticks in
    // a test that leaves it alone all happen at the same instant.
    double GetMasterTime() override { return masterTime; }
    double GetFrameTime() override { return masterTime; }
    void FreezeAnimations() override { log.push_back("freeze animations"); }
    void UnfreezeAnimations() override { log.push_back("unfreeze animations"); }

    // Every post gets the same id, 7 unless a test changes it, whatever the event is. A test can
    // thus recognise the song's playing id without knowing how many events came before it.
    int32_t PostEvent(const char* name, bool) override {
        log.push_back(std::string("post ") + name);
        return playingId;
    }
    // PlayThrough reads the milliseconds back out of this line by their offset: "seek Play_Song "
    // is 15 characters long. A change of the format here has to be matched there.
    void SeekEvent(const char* name, int32_t milliseconds) override {
        log.push_back(std::string("seek ") + name + " " + std::to_string(milliseconds));
    }
    void SetParameter(const char* name, float value) override { parameters[name] = value; }
    void SetStoredParameter(const char* name, float value) override { stored[name] = value; }
    void ResetStoredParameter(const char* name) override {
        log.push_back(std::string("reset stored ") + name);
    }
    bool IsQuitRequested() override { return quitRequested; }
    // A path a test inserted is true; any other path gives the caller's own default, so an empty
    // set leaves the game's defaults in force.
    bool IsConfigTrue(const char* path, bool defaultValue) override {
        return configTrue.count(path) != 0 || defaultValue;
    }
    // A negative position stands for audio that has not reported yet: the answer is false and the
    // caller's milliseconds stay as they were.
    bool GetPlayPosition(int32_t, int32_t& milliseconds) override {
        if (position < 0) return false;
        milliseconds = position;
        return true;
    }

    // The counter is compared before it is lowered, so a count of 3 answers true three times and
    // false on the fourth call. It goes on falling below zero, which still reads as done.
    bool StepPresentation(TQPresentation which) override {
        return presentationSteps[static_cast<int>(which)]-- > 0;
    }

    // Lines of the log that start with the prefix, in order.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> lines;
        // A plain prefix match, so "post" collects every posted event, while "enter 1" would also
        // collect "enter 10" and "enter 11".
        for (const std::string& line : log)
            if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
        return lines;
    }

    // StateLoggingGame writes its enter and exit lines here too. With one log for everything, a
    // test can check the order of an event against a state change.
    std::vector<std::string> log;
    std::vector<std::string> cameraEvents;  // what the background camera was sent
    std::map<uint32_t, bool> bools;
    std::map<uint32_t, int32_t> ints;
    std::map<uint32_t, float> floats;
    std::map<uint32_t, double> doubles;
    std::map<std::string, float> parameters;
    std::map<std::string, float> stored;
    std::set<std::string> configTrue;
    bool quitRequested = false;
    bool instrumentPlugged = true;
    bool cameraPaused = false;
    int splitScreen = -1;  // -1 none, 0 one view, 1 split mode
    double masterTime = 0.0;
    int32_t playingId = 7;
    int32_t position = -1;  // milliseconds; -1 none reported
    // Indexed by TQPresentation. Zero means a presentation is over the first time it is asked
    // about, which lets most tests run through those states without waiting.
    int presentationSteps[3] = {0, 0, 0};
};

// Logs every state change with its handlers; keeps the song state until told.
class StateLoggingGame : public TQGame_PlaySong {
public:
    explicit StateLoggingGame(RecordingPorts& ports) : m_ports(ports) {}
    // The line is written before the base handler runs, so whatever the handler logs stands after
    // its "enter" line. ExitState keeps the same order, and the expected list of the state order
    // test depends on both.
    void EnterState(uint16_t previous, uint16_t state) override {
        m_ports.log.push_back("enter " + std::to_string(state));
        TQGame_PlaySong::EnterState(previous, state);
    }
    void ExitState(uint16_t state) override {
        m_ports.log.push_back("exit " + std::to_string(state));
        TQGame_PlaySong::ExitState(state);
    }
    // The base still does its work for the frame, but its answer is dropped: the song state ends
    // when a test sets endSong and not because the song ran out.
    int32_t UpdateSong() override {
        TQGame_PlaySong::UpdateSong();
        return endSong ? kDone : kStay;
    }
    // Replaces the base's handling with a log line, so no note is failed in the tests that use
    // this game.
    void FailNotesInWindow(float t) override {
        m_ports.log.push_back("fail notes at " + std::to_string(t));
    }
    bool endSong = false;

private:
    RecordingPorts& m_ports;
};

// Plays the parent of two split halves. It notes the state each half asks for and never acts on
// it, so a half moves only when the test itself changes its state.
class SplitSlots : public ITQSplitParent {
public:
    void RequestHalfState(int32_t half, uint16_t state) override { slots[half] = state; }
    uint16_t slots[2] = {0, 0};
};

// A short generated song for the fixture's directory. Only the bars and the tempo are fixed here;
// the rest comes from the generator's defaults.
TQSongDataPtr MakeChart() {
    songgen::SongSettings settings;
    settings.bars = 8;
    settings.tempo = 120.0f;
    return songgen::GenerateSong(settings).chart;
}

// Beats at the given times with their places in the measure.
TQSongDataPtr ChartWithBeats(const std::vector<std::pair<float, int16_t>>& beats, float length) {
    // Fills in nothing but beats and the song length. That is enough for the count-in and timing
    // tests; there are no notes, phrases or levels to play in such a chart.
    TQSongDataPtr chart(new TQSongData());
    for (const auto& [time, place] : beats) {
        TQChartBeat beat;
        beat.time = time;
        beat.beatInMeasure = place;
        chart->beats.push_back(beat);
    }
    chart->songLength = length;
    return chart;
}

// Four-beat measures every half second from `first`.
std::vector<std::pair<float, int16_t>> HalfSecondBeats(float first, int count) {
    // Beat i falls at first + 0.5 * i and has place i % 4. From 11.0 that gives 11.0, 11.5, 12.0
    // and 12.5 at places 0 to 3, and 13.0 opens the next measure at place 0.
    std::vector<std::pair<float, int16_t>> beats;
    for (int i = 0; i < count; ++i)
        beats.emplace_back(first + 0.5f * static_cast<float>(i), static_cast<int16_t>(i % 4));
    return beats;
}

// The second entity's stored tuning of the first player.
constexpr uint32_t kStoredTuningFirstPlayer = 0xC43DF107;

// Leaves byte 1 alone on purpose of use: tests that add another arrangement to the same directory
// start from this id and write that byte to get a different one.
tov::ID128 ArrangementId() {
    tov::ID128 id;
    id.bytes[0] = 0x27;
    id.bytes[15] = 0xA1;
    return id;
}

// A song directory holding one arrangement with its chart, a game on
// recording ports that has loaded it, and the player already tuned.
class SongGameTest : public ::testing::Test {
protected:
    // The order matters: the session has to know the directory, the directory has to hold the
    // record and the game needs its ports and id before LoadArrangement can find anything.
    // LoadSongData comes last, once the data is reported ready. The checks are EXPECT because
    // gtest's ASSERT macros return from the function and cannot be used in a constructor.
    SongGameTest() : directory(new TQSongDirectory(nullptr)) {
        session.directory = directory.Get();
        TQArrangementInfo record;
        record.persistentId = ArrangementId();
        record.chartData = MakeChart();
        record.songEvent = "Play_Song";
        directory->InsertRecord(record.persistentId, record);
        game.SetPorts(ports.Ports());
        // With the tuning already reported as finished, the tuning state does not hold the game
        // up. Tests about tuning set this back to false before they start.
        ports.bools[songprops::kTuningFinished] = true;
        ports.ints[kStoredTuningFirstPlayer] = 0;  // the generated chart's tuning
        game.SetArrangementId(ArrangementId());
        EXPECT_TRUE(game.LoadArrangement());
        EXPECT_TRUE(game.IsSongDataReady());
        game.LoadSongData();
    }

    // Ticks until the state is current; false after the limit.
    bool TickUntil(uint16_t state, int limit = 200) {
        // The state is looked at before each tick, so a state that is already current costs no
        // tick, and the game is left exactly where it entered the wanted state. A state passed
        // through within a single tick would be missed and the limit reached.
        for (int i = 0; i < limit && game.GetCurrentState() != state; ++i) game.Tick();
        return game.GetCurrentState() == state;
    }

    // Members are destroyed in reverse order, so the game goes first, while the ports it refers to
    // still exist. Keep the game declared after the ports.
    songgen::TestPlaySession session;
    tov::SmartPointer<TQSongDirectory> directory;
    RecordingPorts ports;
    StateLoggingGame game{ports};
};

// Follows the use count through a whole life: loading takes it to 1, UnloadSong drops the game's
// chart and progress, and after Stop it is 0 and the directory's own chart pointer is empty as
// well.
TEST_F(SongGameTest, TheArrangementRoadHoldsTheChartUntilTheGameReleasesIt) {
    const TQArrangementInfo* record = directory->FindArrangement(ArrangementId());
    ASSERT_NE(game.GetChart(), nullptr);
    EXPECT_EQ(game.GetChart(), record->chartData.Get());
    ASSERT_NE(game.GetProgress(), nullptr);
    EXPECT_EQ(game.GetProgress()->chart, game.GetChart());
    EXPECT_EQ(record->dataUsers, 1u);

    EXPECT_EQ(game.UnloadSong(), kGameStepDone);
    EXPECT_EQ(game.GetChart(), nullptr);
    EXPECT_EQ(game.GetProgress(), nullptr);
    game.Stop();
    EXPECT_EQ(record->dataUsers, 0u);
    EXPECT_EQ(record->chartData, nullptr) << "the last use releases the directory's chart";

    // A second game with an id the directory does not hold and no ports set. Loading fails, yet
    // the following calls still have to answer without a song, down to Tick reporting false.
    TQGame_PlaySong unknown;
    unknown.SetArrangementId(tov::ID128());
    EXPECT_FALSE(unknown.LoadArrangement());
    EXPECT_TRUE(unknown.IsSongDataReady()) << "no song held: nothing to wait for";
    unknown.LoadSongData();
    EXPECT_EQ(unknown.GetChart(), nullptr);
    EXPECT_FALSE(unknown.Tick()) << "without a chart play ends";
}

// Runs all eleven states and compares one list of state changes and events. Both the order of the
// states and the place of each event relative to its state's enter and exit lines are checked.
TEST_F(SongGameTest, StatesOneToElevenFollowInOrderWithTheirEvents) {
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(TickUntil(kPlayStateSong));
    // The position is 120 seconds in, but the logging game ignores the base's answer, so it is
    // endSong on the next line that lets the song state finish.
    ports.position = 120000;  // far past the song: the mode below ends it
    game.endSong = true;
    ASSERT_TRUE(TickUntil(kPlayStateFeatureIntro));
    for (int i = 0; i < 20; ++i) game.Tick();
    EXPECT_EQ(game.GetCurrentState(), kPlayStateFeatureIntro) << "state 11 is never left";

    // Start events stand after their state's "enter" line, while end events such as OnTuningEnd
    // stand between "exit 7" and "enter 8". States 5, 6 and 10 add no start event of their own,
    // and OnStartMicrophone falls between states 5 and 6.
    const std::vector<std::string> expected = {
        "enter 1",  "event OnLoadingGameStart",
        "exit 1",   "enter 2",
        "event OnGameStart",
        "exit 2",   "enter 3",
        "event OnSceneStart",
        "exit 3",   "enter 4",
        "event OnLoadingCompletedStart",
        "exit 4",   "event OnLoadingCompletedEnd",
        "enter 5",  "exit 5",   "event OnStartMicrophone",
        "enter 6",  "exit 6",
        "enter 7",
        "event OnTuningStart",
        "exit 7",   "event OnTuningEnd",
        "enter 8",  "event OnIntroStart",
        "exit 8",   "event OnIntroEnd",
        "enter 9",  "event OnSongStart",
        "exit 9",   "event OnSongEnd",
        "enter 10", "exit 10",
        "enter 11",
    };
    std::vector<std::string> seen;
    // Count-down and song update events are left out, since how many of them appear depends on the
    // number of frames. Lines that start with "game event" or "post" do not match either prefix
    // and drop out too.
    for (const std::string& line : ports.log) {
        const bool state = line.rfind("enter ", 0) == 0 || line.rfind("exit ", 0) == 0;
        const bool stateEvent = line.rfind("event On", 0) == 0 &&
                                line.find("CountDown") == std::string::npos &&
                                line.find("OnSongUpdate") == std::string::npos;
        if (state || stateEvent) seen.push_back(line);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(SongGameTest, TheBackgroundCameraRunsFromTheGamesStartUntilTheSongIsUnloaded) {
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(TickUntil(kPlayStateScene));
    // Gives the index of the first matching line, or the log's size when there is none. "Less than
    // the size" therefore means the line was logged, and "equal to the size" means it was not.
    const auto at = [this](const std::string& line) {
        return std::find(ports.log.begin(), ports.log.end(), line) - ports.log.begin();
    };
    const auto started = at("background camera started");
    ASSERT_LT(started, static_cast<std::ptrdiff_t>(ports.log.size()));
    EXPECT_GT(started, at("event OnGameStart"));
    EXPECT_LT(started, at("enter 3")) << "begun in the game's start, before the scene";
    EXPECT_EQ(at("background camera stopped"), static_cast<std::ptrdiff_t>(ports.log.size()));
    EXPECT_EQ(game.UnloadSong(), kGameStepDone);
    EXPECT_LT(at("background camera stopped"), static_cast<std::ptrdiff_t>(ports.log.size()));
}

// TickUntil stops right on the tick that entered the state, so the loop counts only the ticks
// after it. The bound of 50 ends the loop if the state never passes. The last check allows a later
// state, as nothing holds the intro presentation here.
TEST_F(SongGameTest, LoadingCompletedPassesOnTheTenthTickAfterTheOneThatEnteredIt) {
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(TickUntil(kPlayStateLoadingCompleted));
    int ticks = 0;
    while (game.GetCurrentState() == kPlayStateLoadingCompleted && ticks < 50) {
        game.Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 10);
    EXPECT_GE(game.GetCurrentState(), kPlayStateIntroPresentation);
}

// With 3 presentation steps the state survives exactly three ticks after its entry. Tuning then
// holds for 30 ticks, and once it is reported finished, five ticks are enough to pass through the
// song intro into the song.
TEST_F(SongGameTest, PresentationsAndTuningHoldTheirStatesUntilDone) {
    ports.presentationSteps[static_cast<int>(TQPresentation::kIntro)] = 3;
    ports.bools[songprops::kTuningFinished] = false;
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(TickUntil(kPlayStateIntroPresentation));
    for (int i = 0; i < 3; ++i) {
        game.Tick();
        EXPECT_EQ(game.GetCurrentState(), kPlayStateIntroPresentation);
    }
    ASSERT_TRUE(TickUntil(kPlayStateTuning));
    for (int i = 0; i < 30; ++i) game.Tick();
    EXPECT_EQ(game.GetCurrentState(), kPlayStateTuning);
    ports.bools[songprops::kTuningFinished] = true;
    EXPECT_TRUE(TickUntil(kPlayStateSong, 5));
}

// Two cases of the same request. Asking for the current state clears the request without running
// any handler; asking for state 8 from state 1 jumps there directly, with the states between
// neither entered nor left.
TEST_F(SongGameTest, APendingStateIsTakenOnTheNextStepAndEqualToCurrentChangesNothing) {
    ASSERT_TRUE(game.Start());
    ports.log.clear();
    game.SetPendingState(kPlayStateLoadingGame);
    game.Tick();
    EXPECT_EQ(game.GetPendingState(), kPlayStateNone);
    EXPECT_TRUE(ports.Lines("enter").empty());
    EXPECT_TRUE(ports.Lines("exit").empty());

    game.SetPendingState(kPlayStateSongIntro);
    game.Tick();
    EXPECT_EQ(game.GetCurrentState(), kPlayStateSongIntro);
    EXPECT_EQ(game.GetPreviousState(), kPlayStateLoadingGame);
    EXPECT_EQ(game.GetPendingState(), kPlayStateNone);
    EXPECT_EQ(ports.Lines("enter"), std::vector<std::string>{"enter 8"});
}

// Under a parent the half asks instead of moving. After 30 ticks it is still in state 1 and slot 1
// holds its wish for state 2, while the other half's slot is untouched.
TEST_F(SongGameTest, WithASplitParentTheHalfWritesItsSlotUntilTheParentChangesIt) {
    SplitSlots parent;
    game.SetSplitParent(&parent, true, nullptr);
    ASSERT_TRUE(game.Start());
    for (int i = 0; i < 30; ++i) game.Tick();
    EXPECT_EQ(game.GetCurrentState(), kPlayStateLoadingGame) << "the half never moves itself";
    EXPECT_EQ(parent.slots[1], kPlayStateGame);
    EXPECT_EQ(parent.slots[0], 0);

    // The slot is cleared before each tick to show that the request is written again every time
    // and not once. The pending state also stays set until ChangeStateClearPending, the parent's
    // way of moving the half, both changes the state and clears it.
    game.SetPendingState(kPlayStateSong);
    for (int i = 0; i < 3; ++i) {
        parent.slots[1] = 0;
        game.Tick();
        EXPECT_EQ(parent.slots[1], kPlayStateSong);
        EXPECT_EQ(game.GetPendingState(), kPlayStateSong);
    }
    game.ChangeStateClearPending(kPlayStateSong);
    EXPECT_EQ(game.GetCurrentState(), kPlayStateSong);
    EXPECT_EQ(game.GetPendingState(), kPlayStateNone);
}

// Enters the song state directly and then takes the chart away. Tick only reports false, so the
// state machine is stepped by hand to see it move on to state 10.
TEST_F(SongGameTest, WithoutAChartTheSongStateGoesToTheOutro) {
    ASSERT_TRUE(game.Start());
    game.ChangeState(kPlayStateSong);
    game.ReleaseChart();
    EXPECT_FALSE(game.Tick());
    game.StepStateMachine();
    EXPECT_EQ(game.GetCurrentState(), kPlayStateOutroPresentation);
}

// A resume during a freeze is put off: the flag is set and the song stays frozen until the next
// Tick. The log is cleared after Resume so that the single UnFreeze_TMusic and the single
// unfreezing of animations can be put down to that tick.
TEST_F(SongGameTest, AResumeWhileFrozenUnfreezesOnTheFollowingTick) {
    ASSERT_TRUE(game.Start());
    game.FreezeSongAudio(true);
    game.Pause();
    game.Resume();
    EXPECT_TRUE(game.IsFrozen()) << "not at once";
    EXPECT_TRUE(game.HasDeferredUnfreeze());
    ports.log.clear();
    EXPECT_TRUE(game.Tick());
    EXPECT_FALSE(game.IsFrozen());
    EXPECT_EQ(ports.Lines("post"), std::vector<std::string>{"post UnFreeze_TMusic"});
    EXPECT_EQ(ports.Lines("unfreeze"), std::vector<std::string>{"unfreeze animations"});
}

TEST_F(SongGameTest, ARestartForgetsTheSkipRequest) {
    tov::DataStream skip;
    // The stream is rewound after writing so that the command is read from its start; without the
    // Seek the reader would begin behind the text.
    skip.WriteString("SkipFreeze");
    skip.Seek(0);
    game.HandleCommand(&skip, 1);
    ASSERT_TRUE(game.IsSkipFreeze());
    game.Restart();
    EXPECT_FALSE(game.IsSkipFreeze()) << "a skip asked in one play does not skip in the next";
}

// UpdateHud runs once with the camera running and once with it paused. The first call must send no
// behavior at all, the second exactly one.
TEST_F(SongGameTest, WhilePausedTheDirectorHearsOfPausedFramesOnlyWhenItIsPaused) {
    ports.log.clear();
    game.UpdateHud();
    EXPECT_TRUE(ports.Lines("camera").empty());
    ports.cameraPaused = true;
    game.UpdateHud();
    EXPECT_EQ(ports.Lines("camera"), std::vector<std::string>{"camera 0xB2237F0F"});
}

TEST_F(SongGameTest, TheBackgroundClickFollowsTheSplitScreen) {
    struct Row {
        int splitScreen;
        uint16_t player;
        bool reached;
    };
    // Without a split screen nobody reaches the click, with one view both players do, and in split
    // mode only player 1 does. The return value is the player number less one in every row,
    // reached or not. Two log lines mean one show and one clear.
    for (const Row& row : {Row{-1, 1, false}, Row{0, 1, true}, Row{0, 2, true}, Row{1, 1, true},
                           Row{1, 2, false}}) {
        SCOPED_TRACE(testing::Message() << row.splitScreen << " player " << row.player);
        RecordingPorts local;
        local.splitScreen = row.splitScreen;
        TQGame_PlaySong half(row.player);
        half.SetPorts(local.Ports());
        EXPECT_EQ(half.ShowBackgroundClick(), row.player - 1);
        EXPECT_EQ(half.ResetBackgroundClick(), row.player - 1);
        EXPECT_EQ(local.Lines("background click").size(), row.reached ? 2u : 0u);
    }
}

// The resume mark holds at 30.0 although the song was set back to 20.0 before the pause. Beat 60
// lies at 30.0 with place 60 % 4 = 0, so the measure starts on the mark itself: the count-in
// begins one measure of four half-second beats earlier, at 28.0, and the audio another half second
// before that, at 27.5.
TEST_F(SongGameTest, ResumingBelowTheMarkMovesTheSongTimeUpToIt) {
    TQSongDataPtr chart = ChartWithBeats(HalfSecondBeats(0.0f, 200), 100.0f);
    game.SetChart(chart.Get());
    game.SetSongTime(30.0f);
    game.Resume();
    EXPECT_EQ(game.GetResumeMark(), 30.0f) << "the first resume takes the song time";
    game.SetSongTime(20.0f);
    game.Pause();
    EXPECT_EQ(game.GetPauseMark(), 20.0f);
    ports.log.clear();
    game.Resume();
    // The count-in of the resume then starts from the mark's measure.
    EXPECT_FLOAT_EQ(game.GetCountInStart(), 30.0f - 2.0f);
    EXPECT_FLOAT_EQ(game.GetAudioStartPosition(), 30.0f - 2.0f - 0.5f);
    EXPECT_EQ(ports.Lines("post").back(), "post Resume_TMusic");
}

// Checks the three phases of a pause: the events posted by Pause in their order, the silence of
// the frames while paused, and the one event posted by Resume.
TEST_F(SongGameTest, PausingTheSongPausesItsAudioAndAResumeResumesIt) {
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(TickUntil(kPlayStateSong));
    game.Tick();
    ASSERT_EQ(ports.Lines("post").front(), "post Play_Song") << "the song's audio plays";
    // Set to a value other than zero first, so that the zero found after Pause must have been
    // written by it.
    ports.parameters["MusicVolume"] = 100.0f;

    ports.log.clear();
    game.Pause();
    EXPECT_EQ(ports.Lines("post"),
              (std::vector<std::string>{"post Stop_TMusic", "post Pause_TMusic"}));
    EXPECT_EQ(ports.parameters["MusicVolume"], 0.0f) << "nothing of the song is heard paused";

    // Frames while paused post nothing: the audio stays where it stopped.
    ports.log.clear();
    for (int i = 0; i < 5; ++i) game.UpdateHud();
    EXPECT_TRUE(ports.Lines("post").empty());

    game.Resume();
    EXPECT_EQ(ports.Lines("post"), std::vector<std::string>{"post Resume_TMusic"});
}

// ---- Count-in and timing

struct CountInCase {
    const char* name;
    // Time of the chart's first beat, which has place 0. Forty beats follow from there, half a
    // second apart.
    float firstBeat;
    float songTime;  // 0: the start of the song
    // Expected start of the counting: one measure, 2.0 seconds here, before the measure the song
    // starts or resumes in, and not below 0.
    float countInStart;
    // Expected start of the audio. The rows put it 4.0 seconds before the count-in at the start of
    // a song and 0.5 seconds before it at a resume, again not below 0.
    float audioStart;
};

// From the start with the first beat at 10.0, the count-in begins at 10.0 - 2.0 = 8.0 and the
// audio at 8.0 - 4.0 = 4.0. With the first beat at 1.0 the same sum gives -1.0, so both clamp to
// 0. A resume at 13.0 falls on place 0, so its own beat opens the measure: 11.0 and 10.5.
TEST_F(SongGameTest, CountInStartsAMeasureAheadWithTheAudioBeforeIt) {
    const CountInCase cases[] = {
        {"start", 10.0f, 0.0f, 8.0f, 4.0f},
        {"start near 0 clamps", 1.0f, 0.0f, 0.0f, 0.0f},
        // Beats 12.0, 12.5, 13.0 at places 2, 3, 0: the measure began at 11.0.
        {"resume at 12.34", 11.0f, 12.34f, 9.0f, 8.5f},
        {"resume on a beat", 11.0f, 13.0f, 11.0f, 10.5f},
        {"resume near 0 clamps", 1.0f, 2.34f, 0.0f, 0.0f},
    };
    for (const CountInCase& row : cases) {
        SCOPED_TRACE(row.name);
        TQSongDataPtr chart = ChartWithBeats(HalfSecondBeats(row.firstBeat, 40), 60.0f);
        // A new game for each row, so that no song time, mark or count carries over from the row
        // before.
        TQGame_PlaySong countIn;
        countIn.SetPorts(ports.Ports());
        countIn.SetChart(chart.Get());
        countIn.SetSongTime(row.songTime);
        countIn.UpdateCountIn(true, true);
        EXPECT_FLOAT_EQ(countIn.GetCountInStart(), row.countInStart);
        EXPECT_FLOAT_EQ(countIn.GetAudioStartPosition(), row.audioStart);
        // UpdateCountIn also moves the song time itself back to where the audio starts, so the
        // song runs through the lead-in before the counting begins. The count is left at 4, the
        // first number the count-in will announce.
        EXPECT_FLOAT_EQ(countIn.GetSongTime(), row.audioStart);
        EXPECT_FLOAT_EQ(countIn.GetStartPosition(), row.audioStart);
        EXPECT_FLOAT_EQ(countIn.GetCountInLength(), 2.0f);
        EXPECT_EQ(countIn.GetCount(), 4.0f);
    }
}

// A chart that never went through the reader may hold absurd times: the
// count-in's comparison in hundredths and the song event's seek take them
// through the checked conversion, at the resume and at the song's audio.
TEST_F(SongGameTest, AbsurdBeatTimesReachTheAudioOnlyThroughTheCheckedConversion) {
    // The absurd beat is the next one after the resume in the first case and the very first one in
    // the second. In C++ a cast of 6.5e30 seconds in milliseconds to a 32-bit integer is
    // undefined, so the times have to be limited before they become integers.
    const struct {
        const char* name;
        std::vector<std::pair<float, int16_t>> beats;
        float songTime;  // 0: the start; else a resume there
    } cases[] = {{"resume before the absurd beat", {{11.0f, 2}, {11.5f, 3}, {6.5e30f, 0}}, 11.7f},
                 {"start on the absurd beat", {{6.5e30f, 0}, {6.6e30f, 1}}, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TQSongDataPtr chart = ChartWithBeats(c.beats, 60.0f);
        TQGame_PlaySong song;
        song.SetPorts(ports.Ports());
        song.SetChart(chart.Get());
        song.SetSongTime(c.songTime);
        song.UpdateCountIn(true, true);
        ports.log.clear();
        song.SyncAudioPosition();
        const std::vector<std::string> seeks = ports.Lines("seek");
        // The seek list must not be empty, because back() is called on it next. The number is what
        // follows the line's last space; a negative one would mean a conversion went past the
        // integer range.
        ASSERT_FALSE(seeks.empty());
        EXPECT_GE(std::stoll(seeks.back().substr(seeks.back().rfind(' ') + 1)), 0)
            << seeks.back();
    }
}

// Values beyond the range stop at the integer limits, infinity included, and a NaN becomes 0.
// Fractions are cut toward zero: -0.0019 seconds is -1.9 milliseconds and gives -1, where rounding
// down would give -2. A whole day is 86,400,000 milliseconds and still fits.
TEST(TimeToUnits, SaturatesAndGivesNoNumberZero) {
    const struct {
        float seconds, units;
        int32_t expected;
    } rows[] = {{1.5f, 1000.0f, 1500},
                {-0.0019f, 1000.0f, -1},
                {6.5e30f, 100.0f, INT32_MAX},
                {-6.5e30f, 1000.0f, INT32_MIN},
                {std::numeric_limits<float>::infinity(), 1000.0f, INT32_MAX},
                {std::numeric_limits<float>::quiet_NaN(), 1000.0f, 0},
                {86400.0f, 1000.0f, 86400000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(TQTimeToUnits(row.seconds, row.units), row.expected);
    }
}

// With the first beat at 10.0 the count-in starts at 8.0 and the song time at 4.0. Stepping by a
// sixtieth of a second, the counts 4 to 7 come as the time passes 8.0, 8.5, 9.0 and 9.5, and count
// 8 at 10.0 ends it. The first click is the accented one.
TEST_F(SongGameTest, CountInClicksOncePerBeatAndEndsAtCountEight) {
    TQSongDataPtr chart = ChartWithBeats(HalfSecondBeats(10.0f, 40), 60.0f);
    game.SetChart(chart.Get());
    ports.bools[songprops::kCountInClicksSetting] = true;
    // The click setting is picked up by this call; writing the property alone does not change the
    // game.
    game.ReadPlaybackSettings();
    ASSERT_TRUE(game.IsCountInClicksOn());
    game.UpdateCountIn(true, true);
    ports.log.clear();

    // Takes the time of each frame that logged anything. A message and its click come in the same
    // frame, so four counts and the end give five times.
    std::vector<float> clickTimes;
    float t = game.GetSongTime();
    while (t < 10.5f) {
        t += 1.0f / 60.0f;
        game.SetSongTime(t);
        const size_t before = ports.log.size();
        game.CountIn();
        if (ports.log.size() != before) clickTimes.push_back(t);
    }
    const std::vector<std::string> expected = {
        "event OnCountDownMessage 4", "post Play_Click_Accent",
        "event OnCountDownMessage 5", "post Play_Click",
        "event OnCountDownMessage 6", "post Play_Click",
        "event OnCountDownMessage 7", "post Play_Click",
        "event OnCountDownEnd",
    };
    EXPECT_EQ(ports.log, expected);
    ASSERT_EQ(clickTimes.size(), 5u);
    for (size_t i = 1; i < clickTimes.size(); ++i)
        EXPECT_GT(clickTimes[i] - clickTimes[i - 1], 0.5f) << "never closer than a beat";
    // A count of -1 marks that no count-in is running, and the music volume has been brought to
    // full by then.
    EXPECT_EQ(game.GetCount(), -1.0f);
    EXPECT_EQ(ports.parameters["MusicVolume"], 100.0f);
}

// The click setting is left unset here, so the read fails and no click is posted. The four
// count-down messages still come, which shows that the scripts are told of the count whether or
// not it can be heard.
TEST_F(SongGameTest, WithoutClicksTheCountInOnlyRaisesItsEvents) {
    TQSongDataPtr chart = ChartWithBeats(HalfSecondBeats(10.0f, 40), 60.0f);
    game.SetChart(chart.Get());
    game.UpdateCountIn(true, true);
    ports.log.clear();
    for (float t = game.GetSongTime(); t < 10.5f; t += 1.0f / 60.0f) {
        game.SetSongTime(t);
        game.CountIn();
    }
    EXPECT_TRUE(ports.Lines("post").empty());
    EXPECT_EQ(ports.Lines("event OnCountDownMessage").size(), 4u);
}

// The three valid rows fit 50 plus 12.5 for each doubling of the speed: half speed gives 37.5,
// double speed 62.5. Zero and negative speeds have no such value and are refused.
TEST_F(SongGameTest, SpeedSettingsSetSlowMotionAndRefuseNoSpeed) {
    const struct {
        float speed;
        bool applied;
        float sloMo;
    } cases[] = {{0.5f, true, 37.5f}, {1.0f, true, 50.0f}, {2.0f, true, 62.5f},
                 {0.0f, false, 0.0f}, {-1.0f, false, 0.0f}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.speed);
        // Cleared for each row, so that the count below tells whether this row wrote SloMo and
        // does not see a value from the row before.
        ports.parameters.clear();
        ports.floats[songprops::kSpeedSetting] = row.speed;
        game.ReadPlaybackSettings();
        EXPECT_EQ(ports.parameters.count("SloMo"), row.applied ? 1u : 0u);
        if (row.applied) {
            EXPECT_FLOAT_EQ(ports.parameters["SloMo"], row.sloMo);
            EXPECT_EQ(game.GetSpeed(), row.speed);
        }
    }
}

// The factor is the inverse of the percentage: 100 / 50 = 2.0. Zero, a negative value and NaN are
// refused, and each must leave both the factor and the Time_Stretch parameter at what the last
// accepted call set.
TEST_F(SongGameTest, SpeedPercentSetsTheTimeFactorAndRefusesNoSpeed) {
    game.SetSpeedPercent(50.0f);
    EXPECT_FLOAT_EQ(game.GetTimeFactor(), 2.0f);
    EXPECT_EQ(ports.parameters["Time_Stretch"], 50.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Standard output is held back while refused values are tried, and the matching
    // GetCapturedStdout at the end gives it back. The two calls have to stay paired.
    testing::internal::CaptureStdout();
    for (float refused : {0.0f, -20.0f, nan}) {
        game.SetSpeedPercent(refused);
        EXPECT_FLOAT_EQ(game.GetTimeFactor(), 2.0f);
        EXPECT_EQ(ports.parameters["Time_Stretch"], 50.0f);
    }
    game.SetTimeScale(0.25f);
    EXPECT_FLOAT_EQ(game.GetTimeFactor(), 0.25f);
    // Times that are no numbers, from a script or a command, change nothing.
    game.SetTimeScale(nan);
    EXPECT_FLOAT_EQ(game.GetTimeFactor(), 0.25f);
    game.SetSongTime(3.0f);
    game.SetSongPosition(nan);
    EXPECT_FLOAT_EQ(game.GetSongTime(), 3.0f);
    testing::internal::GetCapturedStdout();
}

// Goes through three audio positions. With none reported, the sync changes nothing; at 1500
// milliseconds the song time jumps to 1.5; and 10 milliseconds past the song length the song
// counts as finished.
TEST_F(SongGameTest, TheSongTimeFollowsTheAudioOnceItReportsAPosition) {
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(TickUntil(kPlayStateSong));
    game.Tick();
    EXPECT_EQ(game.GetSongPlayingId(), 7);
    EXPECT_EQ(ports.Lines("seek").front(), "seek Play_Song 0");
    const float before = game.GetSongTime();
    game.SyncSongTime();
    EXPECT_EQ(game.GetSongTime(), before) << "no position reported yet";
    EXPECT_FALSE(game.IsSongPositionKnown());
    ports.position = 1500;
    game.SyncSongTime();
    EXPECT_FLOAT_EQ(game.GetSongTime(), 1.5f);
    EXPECT_TRUE(game.IsSongPositionKnown());
    // The smoothed time closes in on the song time step by step and does not jump: after one sync
    // it lies between 0 and 1.5, and a hundred further updates bring it to 1.5.
    EXPECT_GT(game.GetSmoothedSongTime(), 0.0);
    EXPECT_LT(game.GetSmoothedSongTime(), 1.5);
    for (int i = 0; i < 100; ++i) game.UpdateSmoothedTime();
    EXPECT_FLOAT_EQ(static_cast<float>(game.GetSmoothedSongTime()), 1.5f);
    EXPECT_FALSE(game.IsSongFinished());
    ports.position = static_cast<int32_t>(game.GetChart()->songLength * 1000.0f) + 10;
    game.SyncSongTime();
    EXPECT_TRUE(game.IsSongFinished());
}

// The view is not handed to the game by any call; it is enough that it exists. Until it has a gain
// nothing is stored, then 40.0 reaches both the instrument volume and the gate. Passing true
// resets the stored instrument volume instead.
TEST_F(SongGameTest, ThePlayersVolumeFollowsTheDetectorsGainOnceItHasOne) {
    ScriptedDetectionView view;
    game.ApplyPlayerVolume(false);
    EXPECT_TRUE(ports.stored.empty()) << "a detector without a gain leaves the mix alone";
    view.inputGain = 40.0f;
    game.ApplyPlayerVolume(false);
    EXPECT_EQ(ports.stored["P1_Instrument_Volume"], 40.0f);
    EXPECT_EQ(ports.stored["GateTime"], 40.0f);
    EXPECT_TRUE(ports.Lines("reset stored").empty());
    game.ApplyPlayerVolume(true);
    EXPECT_EQ(ports.Lines("reset stored"),
              std::vector<std::string>{"reset stored P1_Instrument_Volume"});
}

}  // namespace

// ---- The plain song mode

#include "game/play/DynamicDifficulty.h"
#include "game/play/NoteBook.h"
#include "game/play/NoteClassification.h"
#include "game/play/NoteSpawner.h"
#include "game/play/PhraseLevels.h"
#include "game/play/Replay.h"
#include "game/play/SongFlowGame.h"

namespace {


// The highway's side of spawning: gems always attach; anchor changes are
// written down.
struct AnchorRecorder : ITQHighwayPort {
    // Remembers the gem in live until ReleaseGem takes it out. ShowNextNote searches this set for
    // gems that were nearer than the one marked.
    bool AttachGem(TQGem& gem, uint32_t) override {
        ++attached;
        live.insert(&gem);
        return true;
    }
    void OnAnchorChanged(int32_t, int32_t current) override { currents.push_back(current); }
    void FadeAnchor(int32_t fret, float) override { faded.push_back(fret); }
    // The items: verdicts counted, every gem kept `holdFor` past its time.
    void OnGemJudged(TQGem& gem, bool hit) override {
        ++(hit ? hits : misses);
        // OnFretEvent carries no note of its own, so the note of the last verdict is kept for it.
        // This ties flash and note together only while the verdict comes before its flash.
        judged = gem.noteRecord;
    }
    // Fret flashes, each with the note judged last.
    void OnFretEvent(int32_t kind, int32_t fret, int32_t string, float) override {
        fretEvents.push_back({kind, fret, string, judged});
    }
    void SuccessSpan(int32_t firstFret, int32_t lastFret) override { spans.push_back({firstFret, lastFret}); }
    void AllEffectsOff() override { ++effectsOff; }
    void UpdateItems(float songTime, float displayTime, float) override {
        // Starts a new frame: the cells are cleared and the display time is kept for the marker
        // checks in ShowNextNote. Markers of a frame therefore have to come after this call, or
        // they would be counted with the frame before.
        frameCells.clear();
        frameDisplayTime = displayTime;
        ++updates;
        if (displayTime < songTime) ++displayBehind;
    }
    bool IsGemRecyclable(const TQGem& gem, float t) override {
        // Refuses to give up a gem until its time lies more than holdFor in the past. With holdFor
        // 1.0 a gem at 4.0 is kept up to and including 5.0. The smallest age ever allowed is kept
        // in heldLeast for the test to compare.
        if (!(t > gem.noteTime + holdFor)) return false;
        heldLeast = std::min(heldLeast, t - gem.noteTime);
        return true;
    }
    void ReleaseGem(const TQGem& gem) override {
        ++released;
        live.erase(&gem);
    }
    // Next-note markers: a frame's cells, and every gem marked at the cell
    // it was marked at; holds as they begin and end.
    void ShowNextNote(TQGem& gem, int32_t string, int32_t fret) override {
        // The insert fails when the cell was already marked this frame, which counts as a double
        // marking.
        if (!frameCells.insert({string, fret}).second) ++cellsMarkedTwice;
        if (gem.isSingleNote) markedSingles.insert({gem.noteRecord, {string, fret}});
        if (gem.isDone) ++doneMarked;
        // Looks for a single note that had a better claim to the marker: same string and fret, not
        // done, earlier, and not yet past its end. With gems at 2.0 and 2.5 without sustain and a
        // display time of 1.5, marking the one at 2.5 counts as an error; at 2.1 it does not, as
        // the first is over.
        for (const TQGem* other : live) {
            if (other == &gem || !other->isSingleNote || other->isDone ||
                other->noteRecord->string != string || other->noteRecord->fret != fret)
                continue;
            if (other->noteTime < gem.noteTime && frameDisplayTime <= other->noteTime + other->Sustain())
                ++nearerPassedOver;
        }
    }
    void SetGemHeld(const TQGem& gem, bool held) override {
        // A note not seen before starts as not held, and a call that repeats the known state
        // returns early. Only real changes are counted, so letting go of a note that was never
        // held adds nothing to holdsEnded.
        auto [at, added] = holding.insert({gem.noteRecord, false});
        if (at->second == held) return;
        at->second = held;
        ++(held ? holdsBegun : holdsEnded);
    }
    std::set<std::pair<int32_t, int32_t>> frameCells;
    // By chart note: a gem's memory is taken again once it is recycled.
    std::multimap<const TQChartNote*, std::pair<int32_t, int32_t>> markedSingles;
    std::map<const TQChartNote*, bool> holding;
    std::set<const TQGem*> live;
    struct FretEvent {
        int32_t kind, fret, string;
        const TQChartNote* note;
    };
    std::vector<FretEvent> fretEvents;
    std::vector<std::pair<int32_t, int32_t>> spans;
    const TQChartNote* judged = nullptr;
    int effectsOff = 0;
    float frameDisplayTime = 0.0f;
    int cellsMarkedTwice = 0, doneMarked = 0, nearerPassedOver = 0, holdsBegun = 0, holdsEnded = 0;
    std::vector<int32_t> currents;
    std::vector<int32_t> faded;
    int attached = 0;
    int hits = 0, misses = 0, updates = 0, displayBehind = 0, released = 0;
    float holdFor = 0.0f;
    // Starts far above any real age so that the first recycled gem replaces it. If no gem is
    // recycled it stays there, which is why the test also requires that some were released.
    float heldLeast = 1e9f;
};

// Difficulty tables of one level-up per clean iteration; a profile key for
// player index 0 and what is saved under it.
struct TablesAndProfile : ITQDifficultyPort {
    // Player index 0 has a key, every other index gets a default one. The low part, 0x1234, is
    // what the difficulty test looks for in the saved entry.
    TQProfileKey GetProfileKey(int32_t playerIndex) override {
        return playerIndex == 0 ? TQProfileKey{0x1234, 1} : TQProfileKey();
    }
    // The name is noted before the answer, so asked also shows the tables that could not be found.
    // All tables get eight entries, and one clean repetition is enough to move a level up or down.
    bool LoadTables(const char* name, TQDifficultyTables& tables) override {
        asked.push_back(name);
        if (!haveTables) return false;
        tables.levelUpRepetitions.assign(8, 1.0f);
        tables.levelDownRepetitions.assign(8, 1.0f);
        tables.persistentLevelUpMin.assign(8, 0.5f);
        tables.persistentLevelUpMax.assign(8, 4.0f);
        tables.newPhraseAverage.assign(8, 0);
        tables.persistentFactor = 0.5f;
        return true;
    }
    // Keeps the key's low part, the table name and how many values came, but not the values or
    // which map they belong to.
    void WriteRepetitionMap(const TQProfileKey& key, const char* table, TQRepetitionMap,
                            const TQArray<float>& values) override {
        saved.push_back({key.low, table, values.size()});
    }
    struct Saved {
        uint32_t keyLow;
        std::string table;
        size_t values;
    };
    bool haveTables = true;
    std::vector<std::string> asked;
    std::vector<Saved> saved;
};

// Music-manager and game-entity settings of the judging road.
constexpr uint32_t kDynamicDifficultyOn = 0xEDF53E7A;
constexpr uint32_t kLevelUpAccuracy = 0x667F1257;
constexpr uint32_t kDifficultyEventsOn = 0x4F4D6317;

// Plays whole songs on TQGame_PlaySong_Flow, with the note, string and difficulty ports added to
// those of the base fixture. A test sets properties and configuration, calls PlayThrough and then
// reads the results or what the recorders saw. The base's own game stays unused beside it.
class FlowGameTest : public SongGameTest {
protected:
    // A longer arrangement: every phrase comes back several times.
    tov::ID128 AddLongArrangement() {
        // Writes byte 1, so the new id differs from the fixture's arrangement and both can stay in
        // the same directory.
        tov::ID128 id = ArrangementId();
        id.bytes[1] = 0x4C;
        songgen::SongSettings settings;
        settings.bars = 24;
        TQArrangementInfo record;
        record.persistentId = id;
        record.chartData = songgen::GenerateSong(settings).chart;
        record.songEvent = "Play_Song";
        directory->InsertRecord(id, record);
        return id;
    }

    // Loads the arrangement on the mode with every port installed; the
    // configuration and settings are read as the session reads them.
    void Load(TQGame_PlaySong_Flow& flow, const tov::ID128& id) {
        // Ports come first, since Init and the settings read through them, and the id has to be
        // set before the arrangement is looked up. A failed ASSERT leaves only this helper and not
        // the test that called it.
        TQSongGamePorts all = ports.Ports();
        all.notes = &anchors;
        all.strings = &strings;
        all.difficulty = &tables;
        flow.SetPorts(all);
        flow.Init();
        flow.ReadPlaybackSettings();
        flow.SetArrangementId(id);
        ASSERT_TRUE(flow.LoadArrangement());
        flow.LoadSongData();
        ASSERT_NE(flow.GetChart(), nullptr);
    }

    // The song plays itself with no instrument plugged in.
    void UseAutoPlay() {
        // Both parts are needed: the configuration turns auto-play on, and the instrument has to
        // be missing for it to take over.
        ports.configTrue.insert("TQ.EnableAutoPlay");
        ports.instrumentPlugged = false;
    }

    // Plays the song to its last state, the song event moving on from its
    // seek position at real speed; `pauseAt` (song seconds) pauses and
    // resumes once. With `until` it stops once the song time reaches it in
    // the song state, and a later call goes on from there.
    void PlayThrough(TQGame_PlaySong_Flow& flow, float pauseAt = -1.0f,
                     const tov::ID128& id = ArrangementId(), float until = -1.0f) {
        // Loads only without a chart and starts only from state 0. That is what lets a later call,
        // or one after an explicit Load, carry on with the song already under way; the id is then
        // ignored.
        if (flow.GetChart() == nullptr) Load(flow, id);
        if (flow.GetCurrentState() == kPlayStateNone) {
            ASSERT_TRUE(flow.Start());
        }
        // The limit of 40000 frames is about 11 minutes at 60 frames a second and ends the loop
        // when a song never finishes. Each call counts afresh.
        int frames = 0;
        while (flow.GetCurrentState() != kPlayStateFeatureIntro && frames < 40000) {
            if (until >= 0.0f && flow.GetCurrentState() == kPlayStateSong &&
                flow.GetSongTime() >= until)
                return;
            if (flow.GetSongPlayingId() != -1) {
                // Plays the part of the audio engine. Once the song event is playing and no
                // position is known, the last seek gives the place to start from; the log must
                // hold such a seek by then. After that the position moves by 1000 / 60, a whole 16
                // milliseconds, each frame.
                const std::vector<std::string> seeks = ports.Lines("seek Play_Song");
                if (ports.position < 0) ports.position = std::stoi(seeks.back().substr(15));
                ports.position += 1000 / 60;
            }
            // Pauses and resumes within one frame, then sets pauseAt negative so that it happens
            // once. With the position unknown again, the next frames take up the seek of the
            // resumed song.
            if (pauseAt >= 0.0f && flow.GetSongTime() >= pauseAt) {
                flow.Pause();
                flow.Resume();
                ports.position = -1;  // the song event starts again after the count-in
                pauseAt = -1.0f;
            }
            // The clock is moved and the settings are read before the tick, so the game sees this
            // frame's time. A Tick that returns false ends the helper with a failure.
            ports.masterTime += 1.0 / 60.0;
            flow.ReadPlaybackSettings();
            ASSERT_TRUE(flow.Tick());
            ++frames;
        }
    }

    // Events of the log whose name ends with the suffix and carry arguments.
    size_t CountEvents(const std::string& suffix) const {
        // The suffix has to end right before " with ", so "End" counts "event OnBendEnd with 8
        // bytes" but not a name that merely contains it. The length check keeps the subtraction
        // below from wrapping around for short lines.
        size_t count = 0;
        for (const std::string& line : ports.log) {
            const size_t with = line.find(" with ");
            if (with != std::string::npos && with >= suffix.size() &&
                line.compare(with - suffix.size(), suffix.size(), suffix) == 0)
                ++count;
        }
        return count;
    }

    // The mode under test is a local of the test body, so it is destroyed before these recorders
    // it points to.
    AnchorRecorder anchors;
    RecordingStringEffects strings;
    TablesAndProfile tables;
};

// With auto-play every note the song offers has to be booked exactly once and as a hit, which
// gives an accuracy of 1 and the full 100000 points.
TEST_F(FlowGameTest, AutoPlayBooksEveryPlayedNoteOnceForTheFullScore) {
    TQGame_PlaySong_Flow flow;
    UseAutoPlay();
    PlayThrough(flow);
    const TQSongResults& results = flow.GetResults();
    ASSERT_TRUE(results.finished);
    EXPECT_GT(results.playedNotes, 0);
    EXPECT_EQ(results.bookedNotes, results.playedNotes);
    EXPECT_EQ(results.doubleBooked, 0);
    EXPECT_EQ(results.hits, static_cast<float>(results.playedNotes));
    EXPECT_FLOAT_EQ(results.accuracy, 1.0f);
    EXPECT_DOUBLE_EQ(results.score, 100000.0);
    EXPECT_TRUE(results.autoPlayed) << "the result says it was auto-played";
    // Each success reaches the scripts with its arguments (judged, timing ...).
    size_t successes = 0;
    // The prefix includes " with ", so only events that carry arguments count. A chord raises one
    // success for the whole chord, which is why the sum of both kinds equals the number of played
    // notes.
    for (const std::string& line : ports.log) {
        if (line.rfind("event OnNoteSuccess with ", 0) == 0 ||
            line.rfind("event OnChordSuccess with ", 0) == 0)
            ++successes;
    }
    EXPECT_EQ(successes, static_cast<size_t>(results.playedNotes));
}

// Delays recycling by one second to show that gems which linger after their verdict change neither
// score nor bookings. The display time passed along must never lie behind the song time.
TEST_F(FlowGameTest, TheHighwaysItemsHearEveryVerdictAndKeepTheirGemsUntilTheyHavePlayed) {
    TQGame_PlaySong_Flow flow;
    UseAutoPlay();
    anchors.holdFor = 1.0f;
    PlayThrough(flow);
    const TQSongResults& results = flow.GetResults();
    ASSERT_TRUE(results.finished);
    EXPECT_DOUBLE_EQ(results.score, 100000.0) << "the items change no score";
    EXPECT_EQ(anchors.hits, results.playedNotes);
    EXPECT_EQ(anchors.misses, 0);
    EXPECT_GT(anchors.updates, 0);
    EXPECT_EQ(anchors.displayBehind, 0);
    EXPECT_GT(anchors.released, 0);
    EXPECT_GE(anchors.heldLeast, 1.0f);
}

// Each verdict flashes the fret side: a hit note's fret (where its slide
// ends) or a chord's four-fret span, a missed note's fret as failed; the
// wrong-note marks go off at each.
void ExpectVerdictFlashes(const AnchorRecorder& anchors, bool hit) {
    // Shared by the hit test and the miss test; kind 2 stands for a hit and 4 for a failed note.
    // Every flash is compared with the note judged just before it, so an empty list has to fail
    // first or the loop would check nothing.
    ASSERT_FALSE(anchors.fretEvents.empty());
    for (const AnchorRecorder::FretEvent& event : anchors.fretEvents) {
        ASSERT_NE(event.note, nullptr);
        // A slide is shown at the fret it arrives at: a note at fret 5 sliding to 7 flashes 7. The
        // string in the event counts from 1 while the chart counts from 0.
        const int32_t fret = event.note->slideTarget >= 0 ? event.note->slideTarget : event.note->fret;
        EXPECT_EQ(event.kind, hit ? 2 : 4) << "at " << event.note->time;
        EXPECT_EQ(event.fret, fret) << "at " << event.note->time;
        EXPECT_GT(event.fret, 0) << "an open string flashes no fret";
        EXPECT_EQ(event.string, event.note->string + 1);
    }
    if (hit) {
        // On the hit side the marks are cleared once for every hit, chords included. A chord's
        // span covers four frets, such as 5 to 8.
        EXPECT_EQ(anchors.effectsOff, anchors.hits);
        ASSERT_FALSE(anchors.spans.empty()) << "the chart's chords light their spans";
        for (const auto& [first, last] : anchors.spans) {
            EXPECT_GE(first, 1);
            EXPECT_EQ(last, first + 3);
        }
    } else {
        // On the miss side the clears lie between two bounds. Missed chords clear nothing, so
        // there can be fewer clears than misses; an open string clears but flashes no fret, so
        // there can be more clears than flashes.
        EXPECT_TRUE(anchors.spans.empty()) << "a missed chord lights nothing";
        // Single notes only, open strings among them.
        EXPECT_LE(anchors.effectsOff, anchors.misses);
        EXPECT_GE(size_t(anchors.effectsOff), anchors.fretEvents.size());
    }
}

TEST_F(FlowGameTest, HitsFlashTheJudgedNotesFretsAndClearTheWrongNoteMarks) {
    TQGame_PlaySong_Flow flow;
    UseAutoPlay();
    PlayThrough(flow);
    ASSERT_TRUE(flow.GetResults().finished);
    EXPECT_DOUBLE_EQ(flow.GetResults().score, 100000.0) << "flashes change no score";
    ExpectVerdictFlashes(anchors, true);
}

// The instrument is plugged in but no detection view exists, so nothing is ever heard and each
// note ends as a miss.
TEST_F(FlowGameTest, MissesFlashTheJudgedNotesFretsAsFailed) {
    TQGame_PlaySong_Flow flow;
    PlayThrough(flow);
    ASSERT_TRUE(flow.GetResults().finished);
    EXPECT_EQ(flow.GetResults().misses, float(flow.GetResults().playedNotes));
    ExpectVerdictFlashes(anchors, false);
}

// Combines the counters that AnchorRecorder keeps while the song runs. A marker must sit at its
// own note's string and fret, and each hold that began must also have ended by the time the song
// is over.
TEST_F(FlowGameTest, EachCellsNearestGemIsMarkedThereAndEveryHeldSustainIsLetGo) {
    TQGame_PlaySong_Flow flow;
    UseAutoPlay();
    PlayThrough(flow);
    ASSERT_TRUE(flow.GetResults().finished);
    EXPECT_DOUBLE_EQ(flow.GetResults().score, 100000.0) << "markers and holds change no score";
    ASSERT_FALSE(anchors.markedSingles.empty());
    for (const auto& [note, cell] : anchors.markedSingles)
        EXPECT_EQ(cell, std::make_pair(note->string, note->fret)) << "at " << note->time;
    EXPECT_EQ(anchors.cellsMarkedTwice, 0) << "one nearest gem a cell a frame";
    EXPECT_EQ(anchors.doneMarked, 0) << "a booked gem is no longer coming";
    EXPECT_EQ(anchors.nearerPassedOver, 0) << "the cell's nearest coming gem is the one marked";
    EXPECT_GT(anchors.holdsBegun, 0);
    EXPECT_EQ(anchors.holdsEnded, anchors.holdsBegun) << "every held note is let go";
}

// Notes on one string and fret half a second apart: several are coming at
// once and only the nearest is marked.
TEST_F(FlowGameTest, OfGemsComingAtOneCellOnlyTheNearestIsMarked) {
    // Byte 1 again gives the record an id of its own. The six notes stand half a second apart on
    // one cell, so the choice between several coming gems has to be made over and over.
    tov::ID128 id = ArrangementId();
    id.bytes[1] = 0x53;
    TQArrangementInfo record;
    record.persistentId = id;
    record.chartData = smallcharts::SingleNotes({2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f}, 8.0f);
    record.songEvent = "Play_Song";
    directory->InsertRecord(id, record);
    TQGame_PlaySong_Flow flow;
    UseAutoPlay();
    PlayThrough(flow, -1.0f, id);
    ASSERT_TRUE(flow.GetResults().finished);
    EXPECT_EQ(flow.GetResults().hits, 6.0f);
    std::set<const TQChartNote*> marked;
    // The multimap gets an entry for each frame a gem was marked in. Putting the notes into a set
    // leaves each once, so a size of 6 means every note had its turn.
    for (const auto& [note, cell] : anchors.markedSingles) {
        EXPECT_EQ(cell, std::make_pair(1, 5));
        marked.insert(note);
    }
    EXPECT_EQ(marked.size(), 6u) << "each in its turn";
    EXPECT_EQ(anchors.nearerPassedOver, 0);
    EXPECT_EQ(anchors.cellsMarkedTwice, 0);
}

// Neither an instrument nor auto-play: the notes are still booked, all as misses, and the results
// say that the input was absent. This keeps such a run apart from one where somebody played and
// missed everything.
TEST_F(FlowGameTest, WithoutAnInstrumentOrAutoPlayEveryNoteIsAMiss) {
    ports.instrumentPlugged = false;
    TQGame_PlaySong_Flow flow;
    Load(flow, ArrangementId());
    PlayThrough(flow);
    ASSERT_TRUE(flow.IsInputAbsent()) << "the input start finds no instrument";
    const TQSongResults& results = flow.GetResults();
    ASSERT_TRUE(results.finished);
    EXPECT_EQ(results.bookedNotes, results.playedNotes);
    EXPECT_EQ(results.hits, 0.0f) << "nobody played: no note is hit";
    EXPECT_EQ(results.score, 0.0);
    EXPECT_TRUE(results.inputAbsent);
    EXPECT_FALSE(results.autoPlayed);
}

// The background camera hears each booked note once, as a hit or a miss.
void ExpectEachBookedNoteSent(const TQSongResults& results, const std::vector<std::string>& sent,
                              const char* event) {
    // The two counts together say that every event sent is the expected one: the list is as long
    // as the number of booked notes, and the expected name fills all of it.
    ASSERT_TRUE(results.finished);
    ASSERT_GT(results.bookedNotes, 0);
    EXPECT_EQ(sent.size(), static_cast<size_t>(results.bookedNotes));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string(event)), static_cast<std::ptrdiff_t>(sent.size()));
}

TEST_F(FlowGameTest, AutoPlaysNotesReachTheBackgroundCameraAsHits) {
    UseAutoPlay();
    TQGame_PlaySong_Flow flow;
    PlayThrough(flow);
    ExpectEachBookedNoteSent(flow.GetResults(), ports.cameraEvents, "NoteHit");
}

TEST_F(FlowGameTest, UnplayedNotesReachTheBackgroundCameraAsMisses) {
    TQGame_PlaySong_Flow flow;
    PlayThrough(flow);
    ExpectEachBookedNoteSent(flow.GetResults(), ports.cameraEvents, "NoteMiss");
}

// Pauses at 5.0 seconds and resumes at once. The count-in moves the song time back, so notes
// around the pause come into reach a second time; none may be booked again.
TEST_F(FlowGameTest, NothingHeardBooksEveryNoteOnceAsAMissThroughAPause) {
    TQGame_PlaySong_Flow flow;
    PlayThrough(flow, 5.0f);
    const TQSongResults& results = flow.GetResults();
    ASSERT_TRUE(results.finished);
    EXPECT_EQ(results.bookedNotes, results.playedNotes);
    EXPECT_EQ(results.doubleBooked, 0) << "a pause books what is in reach once";
    EXPECT_EQ(results.hits, 0.0f);
    EXPECT_EQ(results.misses, static_cast<float>(results.playedNotes));
    EXPECT_EQ(results.accuracy, 0.0f);
    EXPECT_EQ(results.score, 0.0);
}

// The level is the phrase's maximum, cut to the last level the chart has: a maximum of 5 in a
// chart with 3 levels gives level 2. The progress must agree with the mode straight after loading,
// before anything is played.
TEST_F(FlowGameTest, PlayedLevelsNeverPassAPhrasesMaximum) {
    TQGame_PlaySong_Flow flow;
    Load(flow, ArrangementId());
    const TQSongData& chart = *flow.GetChart();
    for (size_t p = 0; p < chart.phrases.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(flow.PlayedLevelOfPhrase(static_cast<int32_t>(p)),
                  std::min<int32_t>(chart.phrases[p].maxDifficulty,
                                    static_cast<int32_t>(chart.levels.size()) - 1));
        EXPECT_EQ(flow.GetProgress()->phraseStates[p].currentLevel,
                  flow.PlayedLevelOfPhrase(static_cast<int32_t>(p)));
    }
}

// Technique notes of the chart at the levels its iterations played.
size_t PlayedTechniqueNotes(const TQGame_PlaySong_Flow& flow) {
    // Works out from the chart how many technique notes the play should have reported. A note
    // counts only when its phrase iteration was played at the level the note belongs to, as the
    // same passage exists once per level.
    const TQSongData& chart = *flow.GetChart();
    size_t count = 0;
    for (size_t level = 0; level < chart.levels.size(); ++level) {
        for (const TQChartNote& note : chart.levels[level].notes) {
            const int32_t kind = TQClassifyTechnique(note);
            // Notes without a gem of their own are not reported one by one, and fret-hand mutes
            // and plain notes are left out because they raise no technique events. What remains is
            // compared with the events in the log.
            if (flow.GetProgress()->iterationStates[size_t(note.iteration)].level ==
                    int32_t(level) &&
                TQNoteSpawner::HasOwnGem(note) && kind != kTechniqueFretHandMute &&
                kind != kTechniqueNone)
                ++count;
        }
    }
    return count;
}

// Each technique note ends exactly once, while its updates repeat over the frames of its window,
// hence an exact count for the one and only a lower bound for the other.
TEST_F(FlowGameTest, TechniqueNotesReportTheirProgressAndEndOnceEach) {
    TQGame_PlaySong_Flow flow;
    UseAutoPlay();
    PlayThrough(flow);
    ASSERT_TRUE(flow.GetResults().finished);
    const size_t techniqueNotes = PlayedTechniqueNotes(flow);
    ASSERT_GT(techniqueNotes, 0u);
    EXPECT_EQ(CountEvents("End"), techniqueNotes);
    EXPECT_GT(CountEvents("Update"), techniqueNotes) << "updates come every frame in the window";
    const auto has = [&](const std::string& call) {
        return std::find(strings.calls.begin(), strings.calls.end(), call) != strings.calls.end();
    };
    EXPECT_TRUE(has("sustain 0") || has("sustain 1") || has("sustain 2"));
    EXPECT_TRUE(has("bend mode 1"));
}

// The two properties are set before loading, and the spawner must have taken both. More than one
// anchor change is required, or the check of the levels would say little.
TEST_F(FlowGameTest, TheAnchorFollowsThePlayedLevelsThroughTheHighway) {
    TQGame_PlaySong_Flow flow;
    UseAutoPlay();
    ports.floats[0xE0632F8B] = 0.5f;  // lead
    ports.floats[0xEC1544F0] = 0.5f;  // blend
    PlayThrough(flow);
    ASSERT_NE(flow.GetSpawner(), nullptr);
    EXPECT_FLOAT_EQ(flow.GetSpawner()->anchorLead, 0.5f);
    EXPECT_FLOAT_EQ(flow.GetSpawner()->anchorBlend, 0.5f);
    ASSERT_GT(anchors.currents.size(), 1u);
    const TQSongData& chart = *flow.GetChart();
    for (int32_t fret : anchors.currents) {
        SCOPED_TRACE(fret);
        // Searches the anchors of every level some iteration was played at. An anchor whose fret
        // occurs in none of them must have come from a level that was not played.
        bool found = false;
        for (size_t i = 0; i < chart.phraseIterations.size() && !found; ++i) {
            const int32_t level = flow.GetProgress()->iterationStates[i].level;
            for (const TQChartAnchor& anchor : chart.levels[size_t(level)].anchors)
                found = found || anchor.fret == fret;
        }
        EXPECT_TRUE(found) << "only anchors of played levels become current";
    }
    const int32_t last = anchors.currents.back();
    // Stop fades out just the anchor that was current last; the single entry in faded also shows
    // that none was faded during the song.
    flow.Stop();
    EXPECT_EQ(anchors.faded, std::vector<int32_t>{last}) << "the end fades the hand out";
}

// Starts every phrase at the requested level 0 and lets auto-play hit everything, so that phrases
// which come back have reason to rise. Those with a fixed difficulty have to stay at 0 all the
// same.
TEST_F(FlowGameTest, DynamicDifficultyRaisesRepeatedPhrasesAndSavesTheProfile) {
    const tov::ID128 id = AddLongArrangement();
    TQGame_PlaySong_Flow flow;
    // Replaces the whole set, so it names auto-play as well and UseAutoPlay is not needed. Dynamic
    // difficulty takes the configuration entry and the property below.
    ports.configTrue = {"TQ.EnableAutoPlay", "TQ.Profile.UseNDD"};
    ports.instrumentPlugged = false;
    ports.bools[kDynamicDifficultyOn] = true;
    ports.bools[kDifficultyEventsOn] = true;
    ports.floats[kLevelUpAccuracy] = 0.9f;
    ports.ints[songprops::kRequestedLevelSetting] = 0;
    PlayThrough(flow, -1.0f, id);
    const TQSongResults& results = flow.GetResults();
    ASSERT_TRUE(results.finished);
    EXPECT_TRUE(flow.GetLevels()->IsDynamicDifficultyEnabled());
    EXPECT_EQ(tables.asked, std::vector<std::string>{"Lead"});
    EXPECT_EQ(results.doubleBooked, 0);
    EXPECT_FLOAT_EQ(results.accuracy, 1.0f);

    const TQSongData& chart = *flow.GetChart();
    const TQArrangementProgress& progress = *flow.GetProgress();
    for (size_t i = 0; i < chart.phraseIterations.size(); ++i) {
        const TQChartPhrase& phrase = chart.phrases[size_t(chart.phraseIterations[i].phrase)];
        SCOPED_TRACE(i);
        if (phrase.fixedDifficulty != 0) {
            EXPECT_EQ(progress.iterationStates[i].level, 0) << "a fixed phrase keeps its level";
        }
    }
    // The generated phrase 0 is held at level 0 by its level flags; phrase 1
    // is free to move.
    EXPECT_EQ(progress.phraseStates[0].currentLevel, 0);
    EXPECT_GT(progress.phraseStates[1].currentLevel, 0);
    EXPECT_GT(CountEvents("OnPhraseInstanceDifficultyIncreased") +
                  CountEvents("OnPhraseInstanceDifficultyMaxed"),
              0u);
    EXPECT_GT(ports.stored["Highest_Phrase_Difficulty_Level"], 0.0f);

    // The repetition values are written to the profile by now, under the key of player index 0 and
    // the name of the table that was loaded.
    EXPECT_FALSE(flow.PrepareSession());
    ASSERT_FALSE(tables.saved.empty());
    EXPECT_EQ(tables.saved.front().keyLow, 0x1234u);
    EXPECT_EQ(tables.saved.front().table, "Lead");
}

// The same setup as the test before, but no tables can be loaded. Lead is asked for first and
// Default second, each once; after that the mode plays the requested level 0 throughout and books
// and scores as usual.
TEST_F(FlowGameTest, WithoutDefaultTablesDifficultyStaysOffAndTheFixedLevelPlays) {
    const tov::ID128 id = AddLongArrangement();
    TQGame_PlaySong_Flow flow;
    tables.haveTables = false;
    ports.configTrue = {"TQ.EnableAutoPlay", "TQ.Profile.UseNDD"};
    ports.instrumentPlugged = false;
    ports.bools[kDynamicDifficultyOn] = true;
    ports.floats[kLevelUpAccuracy] = 0.9f;
    ports.ints[songprops::kRequestedLevelSetting] = 0;
    PlayThrough(flow, -1.0f, id);
    const TQSongResults& results = flow.GetResults();
    ASSERT_TRUE(results.finished);
    EXPECT_FALSE(flow.GetLevels()->IsDynamicDifficultyEnabled());
    EXPECT_EQ(tables.asked, (std::vector<std::string>{"Lead", "Default"})) << "asked once";
    for (const TQPhraseIterationState& iteration : flow.GetProgress()->iterationStates)
        EXPECT_EQ(iteration.level, 0);
    for (const TQPhraseState& phrase : flow.GetProgress()->phraseStates)
        EXPECT_EQ(phrase.startLevel, 0) << "phrases start at the fixed level";
    EXPECT_EQ(results.bookedNotes, results.playedNotes);
    EXPECT_EQ(results.doubleBooked, 0);
    EXPECT_FLOAT_EQ(results.accuracy, 1.0f);
}

// Misses every third single note the judge asks about.
class EveryThirdSingleMissed : public ScriptedDetectionView {
public:
    // Of the sequence numbers 0 to 5 it hears 0, 1, 3 and 4 and misses 2 and 5. Only single notes
    // are affected, as the check for chords is inherited unchanged.
    bool CheckNoteInWindow(int32_t, int32_t, int32_t sequence, float, float) override {
        return sequence % 3 != 2;
    }
};

// With hits and misses mixed, their sum must still equal the played notes. Each record the judge
// took from the view has to be inactive at the end; one still active was never given back.
TEST_F(FlowGameTest, AScriptedMatcherIsJudgedOnceAGemAndGetsEveryRecordBack) {
    EveryThirdSingleMissed view;
    TQGame_PlaySong_Flow flow;
    PlayThrough(flow);
    const TQSongResults& results = flow.GetResults();
    ASSERT_TRUE(results.finished);
    EXPECT_EQ(results.bookedNotes, results.playedNotes);
    EXPECT_EQ(results.doubleBooked, 0);
    EXPECT_GT(results.hits, 0.0f);
    EXPECT_GT(results.misses, 0.0f);
    EXPECT_EQ(results.hits + results.misses, float(results.playedNotes));
    ASSERT_FALSE(view.records.empty());
    for (size_t record = 0; record < view.records.size(); ++record) {
        SCOPED_TRACE(record);
        EXPECT_FALSE(view.records[record].active) << "the record went back to the matcher";
    }
}

// Misses every third single note in the judge's window and hears it in the
// late window's (two seconds long) after all.
class EveryThirdSingleLate : public ScriptedDetectionView {
public:
    bool CheckNoteInWindow(int32_t, int32_t, int32_t sequence, float start, float end) override {
        // The two kinds of question are told apart by the length of the window: longer than a
        // second means the late watch is asking. There the note counts as heard, whatever its
        // sequence number.
        if (end - start > 1.0f) ++lateAsks;
        return sequence % 3 != 2 || end - start > 1.0f;
    }
    int lateAsks = 0;
};

// A negative lateBy means not late, which holds for every hit and for a miss that was not heard
// later. From 0 up it is the delay, and it stays below the 2 seconds of the late window.
TEST_F(FlowGameTest, AMissTheLateWindowHearsIsMarkedWithHowLateItCame) {
    EveryThirdSingleLate view;
    ports.latePlayWatch = true;
    TQGame_PlaySong_Flow flow;
    PlayThrough(flow);
    ASSERT_TRUE(flow.GetResults().finished);
    EXPECT_GT(view.lateAsks, 0);
    int lateMisses = 0;
    for (const TQNoteOutcome& outcome : flow.GetOutcomes()) {
        SCOPED_TRACE(outcome.noteTime);
        if (outcome.hit) {
            EXPECT_LT(outcome.lateBy, 0.0f) << "a hit is never late";
        } else if (outcome.lateBy >= 0.0f) {
            ++lateMisses;
            EXPECT_LT(outcome.lateBy, 2.0f);
        }
    }
    EXPECT_GT(lateMisses, 0);
    // Every record the late window took went back to the matcher.
    for (size_t record = 0; record < view.records.size(); ++record)
        EXPECT_FALSE(view.records[record].active) << record;
}

// Runs the chart through the spawner without playing it. The levels of the iterations are copied
// first, because the run changes them and EndSimulation has to bring them back.
TEST_F(FlowGameTest, TheSimulationRunSpawnsTheWholeChartAndBooksNothing) {
    TQGame_PlaySong_Flow flow;
    Load(flow, ArrangementId());
    const TQArrangementProgress& progress = *flow.GetProgress();
    std::vector<int32_t> levelsBefore;
    for (const TQPhraseIterationState& iteration : progress.iterationStates)
        levelsBefore.push_back(iteration.level);
    EXPECT_EQ(flow.SimulateStep(1.0f), 0) << "nothing happens outside a simulation";
    EXPECT_EQ(anchors.attached, 0);

    flow.BeginSimulation();
    // Each pass starts from 0 again and steps until SimulateStep stops answering 1. A pass must
    // attach new gems and leave none behind, neither live nor in the spawner's list, so that the
    // next one begins empty.
    for (const float level : {1.0f, 9.0f, 17.0f, 25.0f}) {
        SCOPED_TRACE(level);
        const int before = anchors.attached;
        flow.StartSimulationAt(0.0f);
        int steps = 0;
        while (flow.SimulateStep(level) == 1 && steps < 10000) ++steps;
        EXPECT_LT(steps, 10000);
        EXPECT_GT(anchors.attached, before) << "the chart was spawned";
        EXPECT_EQ(flow.GetNotes().LiveCount(), 0u);
        EXPECT_EQ(flow.GetSpawner()->spawned.Size(), 0u);
    }
    flow.EndSimulation();
    // The book must be as empty as before the run: no hits, no misses and no score, although the
    // whole chart went by four times.
    const TQNoteBook& book = *flow.GetBook();
    EXPECT_EQ(book.allHits + book.allMisses, 0.0f);
    EXPECT_EQ(book.totalScore, 0.0);
    for (size_t i = 0; i < progress.iterationStates.size(); ++i)
        EXPECT_EQ(progress.iterationStates[i].level, levelsBefore[i]) << "back to the start level";
}

// Plays to 5.0 seconds, jumps to 30.0 and plays on to the end. The long arrangement is used so
// that there are notes left behind the jump.
TEST_F(FlowGameTest, ASeekForwardBooksNothingOfWhatItPassedOver) {
    const tov::ID128 id = AddLongArrangement();
    TQGame_PlaySong_Flow flow;
    PlayThrough(flow, -1.0f, id, 5.0f);
    ASSERT_EQ(flow.GetCurrentState(), kPlayStateSong);
    flow.SetSongPosition(30.0f);
    // Without this the old position near 5 seconds would pull the song time back; a negative one
    // makes PlayThrough start from the last seek.
    ports.position = -1;  // the song event goes on from where it was sought
    PlayThrough(flow, -1.0f, id);
    ASSERT_TRUE(flow.GetResults().finished);
    size_t before = 0;
    size_t after = 0;
    for (const TQNoteOutcome& outcome : flow.GetOutcomes()) {
        SCOPED_TRACE(outcome.noteTime);
        // The limits leave some room around 5.0 and 30.0, as the first part stops on the first
        // frame that reaches 5.0 and not exactly on it.
        EXPECT_FALSE(outcome.noteTime > 5.2f && outcome.noteTime < 29.9f)
            << "a note between the two places was booked";
        (outcome.noteTime < 5.2f ? before : after) += 1;
    }
    EXPECT_GT(before, 0u);
    EXPECT_GT(after, 0u);
    EXPECT_EQ(flow.GetResults().doubleBooked, 0);
}

TEST_F(FlowGameTest, TheGuitarSimulationKeepsTheScoreAndGivesEveryRecordBack) {
    EveryThirdSingleMissed view;
    TQGame_PlaySong_Flow flow;
    PlayThrough(flow, -1.0f, ArrangementId(), 8.0f);
    // A copy and not a reference, since the call below rebuilds the mode's state and the old
    // numbers have to remain for the comparison.
    const TQNoteBook before = *flow.GetBook();
    ASSERT_GT(before.allHits + before.allMisses, 0.0f);
    flow.OnGuitarSimulatedChanged();
    EXPECT_EQ(flow.GetBook()->allHits, before.allHits);
    EXPECT_EQ(flow.GetBook()->allMisses, before.allMisses);
    EXPECT_EQ(flow.GetBook()->totalScore, before.totalScore) << "the score is unchanged";
    for (size_t record = 0; record < view.records.size(); ++record) {
        SCOPED_TRACE(record);
        EXPECT_FALSE(view.records[record].active) << "no record was left behind";
    }
    // The song goes on from where it stopped, because chart and state are still there. More
    // bookings than before show that play went on, and none may be double although the simulation
    // ran over the same notes.
    PlayThrough(flow);
    const TQSongResults& results = flow.GetResults();
    ASSERT_TRUE(results.finished);
    EXPECT_EQ(results.doubleBooked, 0) << "the simulated chart is not offered again";
    EXPECT_GT(results.hits + results.misses, before.allHits + before.allMisses);
}

TEST_F(FlowGameTest, AReplayRecordsThePlayAndReadsBackFromItsFile) {
    EveryThirdSingleMissed view;
    TQGame_PlaySong_Flow flow;
    PlayThrough(flow);
    const TQReplay* replay = flow.GetReplay();
    ASSERT_NE(replay, nullptr);
    const TQNoteBook& book = *flow.GetBook();
    // A note record is added for each hit and a score sample for each booking, hit or miss. The
    // level samples hold one entry per phrase iteration at every booking: 10 bookings in a song of
    // 8 iterations give 80.
    EXPECT_EQ(replay->GetNoteRecords().size(), size_t(book.allHits)) << "one record per hit";
    EXPECT_EQ(replay->GetScoreSamples().size(), flow.GetOutcomes().size())
        << "one score sample per booking";
    ASSERT_FALSE(replay->GetScoreSamples().empty());
    EXPECT_FLOAT_EQ(replay->GetScoreSamples().back().totalScore, float(book.totalScore));
    EXPECT_EQ(replay->GetLevelSamples().size(),
              flow.GetOutcomes().size() * flow.GetChart()->phraseIterations.size());

    const std::string path = std::string(FV_TEST_BINARY_DIR) + "/flow.rep0";
    ASSERT_TRUE(replay->WriteToFile(path.c_str()));
    TQReplay read;
    ASSERT_TRUE(read.ReadFromFile(path.c_str()));
    // The sizes are asserted before the loop indexes both lists. The records are compared byte for
    // byte, so a field lost on the way through the file shows up whichever it is.
    ASSERT_EQ(read.GetNoteRecords().size(), replay->GetNoteRecords().size());
    for (size_t i = 0; i < read.GetNoteRecords().size(); ++i)
        EXPECT_EQ(std::memcmp(&read.GetNoteRecords()[i], &replay->GetNoteRecords()[i],
                              sizeof(TQChartNote)),
                  0);
    ASSERT_EQ(read.GetScoreSamples().size(), replay->GetScoreSamples().size());
    EXPECT_EQ(read.GetScoreSamples().back().totalScore,
              replay->GetScoreSamples().back().totalScore);
    EXPECT_EQ(read.GetLevelSamples().size(), replay->GetLevelSamples().size());

    // A cut file, or one whose score is no number, is refused whole and
    // leaves the replay as it was.
    testing::internal::CaptureStdout();
    // Shortened to 20 bytes, the file ends too early and has to be refused. The file is then
    // written anew with a NaN score, which is complete but still refused. After both attempts the
    // replay must hold the records of the first, successful read.
    ASSERT_EQ(truncate(path.c_str(), 20), 0);
    EXPECT_FALSE(read.ReadFromFile(path.c_str()));
    TQReplay poisoned;
    poisoned.AddScoreSample({1.0f, std::numeric_limits<float>::quiet_NaN()});
    ASSERT_TRUE(poisoned.WriteToFile(path.c_str()));
    EXPECT_FALSE(read.ReadFromFile(path.c_str()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read.GetNoteRecords().size(), replay->GetNoteRecords().size());
    std::remove(path.c_str());
}

// DisplayScore takes the request by adding its value to the total and removing the property. The
// second call finds nothing, so the total stays at 250 instead of reaching 500.
TEST_F(FlowGameTest, BonusPointsOfTheScriptsAddToTheScore) {
    TQGame_PlaySong_Flow flow;
    Load(flow, ArrangementId());
    ports.doubles[kBonusRequestProperty] = 250.0;
    flow.DisplayScore();
    EXPECT_DOUBLE_EQ(flow.GetBook()->totalScore, 250.0);
    EXPECT_EQ(ports.doubles.count(kBonusRequestProperty), 0u) << "the request is taken";
    flow.DisplayScore();
    EXPECT_DOUBLE_EQ(flow.GetBook()->totalScore, 250.0) << "and taken once";
}

// A mode that holds the song at each note until it is played.
class WaitingMode : public TQGame_PlaySong_Flow {
public:
    int32_t UpdateSong() override {
        if (GetChart() == nullptr) return TQGame_PlaySong::UpdateSong();
        // While the song is frozen its time is left alone; the judge below still runs in every
        // frame, since it is what notices that the awaited note was played.
        if (!IsFrozen()) SyncSongTime();
        UpdateNoteRoad(TQJudgeStyle::kWaiting);
        if (IsSongFinished()) return kDone;
        // Names the version of TQGame_PlaySong outright and so goes past TQGame_PlaySong_Flow,
        // which keeps the notes from being judged a second time in the same frame by another
        // style.
        return TQGame_PlaySong::UpdateSong();
    }
};

TEST_F(FlowGameTest, TheWaitingJudgeHoldsTheSongUntilTheNoteIsPlayed) {
    ScriptedDetectionView view;
    view.noteHeard = false;
    view.chordHeard = false;
    WaitingMode mode;
    Load(mode, ArrangementId());
    ASSERT_TRUE(mode.Start());
    int frames = 0;
    // Moves the audio as PlayThrough does, but stops at the first freeze instead of the end of the
    // song. The limit of 20000 frames ends the loop if no note ever holds it.
    while (!mode.IsFrozen() && frames++ < 20000) {
        if (mode.GetSongPlayingId() != -1 && ports.position < 0)
            ports.position = std::stoi(ports.Lines("seek Play_Song").back().substr(15));
        if (ports.position >= 0) ports.position += 1000 / 60;
        ports.masterTime += 1.0 / 60.0;
        mode.ReadPlaybackSettings();
        mode.Tick();
    }
    ASSERT_TRUE(mode.IsFrozen()) << "an unplayed note holds the song";
    EXPECT_EQ(ports.Lines("post Freeze_TMusic").size(), 1u);
    // Played now: the song goes on, unfrozen by the tick after the judge.
    view.noteHeard = true;
    view.chordHeard = true;
    // Up to three ticks are allowed, as the judge has to hear the note first and the unfreezing
    // follows on a later tick. One freeze and one unfreeze event in the whole log show that
    // neither was repeated.
    for (int i = 0; i < 3 && mode.IsFrozen(); ++i) {
        ports.masterTime += 1.0 / 60.0;
        mode.Tick();
    }
    EXPECT_FALSE(mode.IsFrozen());
    EXPECT_EQ(ports.Lines("post UnFreeze_TMusic").size(), 1u);
}

// Calls the change straight after loading, with nothing played. The old progress pointer is only
// compared and not read through afterwards. Gems attached without a Start can only come from the
// simulation, which must be over again when the call returns.
TEST_F(FlowGameTest, AChangedGuitarSimulationRebuildsTheProgressAndSimulatesTheChartAgain) {
    TQGame_PlaySong_Flow flow;
    Load(flow, ArrangementId());
    const TQArrangementProgress* before = flow.GetProgress();
    flow.OnGuitarSimulatedChanged();
    ASSERT_NE(flow.GetProgress(), nullptr);
    EXPECT_NE(flow.GetProgress(), before) << "a new progress";
    EXPECT_EQ(flow.GetProgress()->chart, flow.GetChart());
    EXPECT_GT(anchors.attached, 0) << "the chart was spawned by the simulation";
    EXPECT_FALSE(flow.IsSimulating());
    EXPECT_EQ(flow.GetBook()->allHits + flow.GetBook()->allMisses, 0.0f);
    // The rebuilt road plays on the new progress.
    UseAutoPlay();
    PlayThrough(flow);
    ASSERT_GT(flow.GetResults().playedNotes, 0);
    EXPECT_EQ(flow.GetResults().hits, static_cast<float>(flow.GetResults().playedNotes));
}

}  // namespace
