// The input calibration play: the chained start, the volume and noise
// measurements, the cable checks and the question whether to leave.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/play/GameRegistry.h"
#include "game/play/PlaySongTunerGame.h"

namespace {

// Feeds the calibration game its script data from two fields that a test sets. Entities other than
// kSecond always count as present, while kSecond follows hasSessionState.
struct CalibrationScripts : ITQSongScripts {
    bool HasEntity(TQScriptEntity entity) override {
        return entity != TQScriptEntity::kSecond || hasSessionState;
    }
    // Just one property of kSecond is answered. An empty nextGame still returns true, so the game
    // reads a property that exists but holds no name; on false the value is left untouched.
    bool ReadText(TQScriptEntity entity, uint32_t id, tov::utf8string& value) override {
        if (entity != TQScriptEntity::kSecond || id != TQGame_PlaySong_Tuner::kNextGameProperty)
            return false;
        value = nextGame.c_str();
        return true;
    }
    bool hasSessionState = true;
    std::string nextGame;
};

// Serves as both input and output of the calibration. Tests set cables, progress, noise and answer
// between updates, and nothing here advances by itself, so each state change under test comes from
// an UpdateIdle call.
struct RecordingCalibration : ITQCalibrationPort {
    int32_t CountConnectedInputs() override { return cables; }
    // Only player index 0 can own a slot, and with two cables it still gets slot 0. A second cable
    // therefore shows up through CountConnectedInputs alone.
    int32_t FindPlayerSlot(int32_t playerIndex) override {
        return playerIndex == 0 && cables > 0 ? 0 : -1;
    }
    void StartDetection(int32_t, int32_t) override { ++detectionStarts; }
    void ResetVolumeCalibration() override { ++volumeResets; }
    float GetVolumeCalibrationProgress() override { return progress; }
    bool IsNoiseMeasureDone() override { return noiseDone; }
    float GetMeasuredNoiseFloor() override { return noise; }
    void SetParameter(const char* name, float value) override { parameters[name] = value; }
    // Reads the same map that SetParameter writes, so a test can overwrite a value between updates
    // and the game sees it. A name that was never set reads as 0.
    float GetParameter(const char* name) override { return parameters[name]; }
    // Opening a dialog puts the answer back to open, so the answer to an earlier dialog is not
    // taken for the new one. Tests must set the answer after the dialog is up.
    void ShowDialog(const char* id) override {
        shown.push_back(id);
        answer = kDialogOpen;
    }
    void HideDialog(const char* id) override { hidden.push_back(id); }
    TQDialogAnswer GetDialogAnswer() override { return answer; }
    void SetPumpValue(float value) override { pump = value; }
    // Options of other players are dropped, so an option sent to the wrong player leaves its entry
    // missing here.
    void SetPlayerOption(int32_t player, const char* name, float value) override {
        if (player == 0) options[name] = value;
    }
    void SendUIMessage(const char* message) override { messages.push_back(message); }
    void RaiseExitGame() override { ++exits; }

    int32_t cables = 1;
    float progress = 0.0f;
    bool noiseDone = false;
    float noise = -70.0f;
    TQDialogAnswer answer = kDialogOpen;
    int32_t detectionStarts = 0;
    int32_t volumeResets = 0;
    int32_t exits = 0;
    // Starts outside the 0 to 100 range of the percentages, so an untouched pump cannot pass for a
    // written 0.
    float pump = -1.0f;
    std::map<std::string, float> parameters;
    std::map<std::string, float> options;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
    std::vector<std::string> messages;
};

// The game holds pointers to scripts and port. Both are declared before it and so outlive it; keep
// that order.
class CalibrationTest : public ::testing::Test {
protected:
    CalibrationTest() {
        TQSongGamePorts ports;
        ports.scripts = &scripts;
        game.SetPorts(ports);
        game.SetCalibrationPort(&port);
    }
    // Idle updates until the calibration leaves `state` (at most `limit`).
    int32_t StepWhile(int32_t state, int32_t limit = 10) {
        // Also the result when the calibration is not in the given state at the call, since no
        // update runs then.
        int32_t answer = TQGame_PlaySong::kStay;
        // The limit keeps a calibration that never leaves the state from hanging the test; the
        // state check after the call fails instead.
        for (int32_t i = 0; i < limit && game.GetCalibrationState() == state; ++i)
            answer = game.UpdateIdle();
        return answer;
    }
    size_t Shown(const std::string& dialog) const {
        size_t n = 0;
        for (const std::string& id : port.shown) n += id == dialog ? 1 : 0;
        return n;
    }

    CalibrationScripts scripts;
    RecordingCalibration port;
    TQGame_PlaySong_Tuner game;
};

// Covers two separate reasons to skip calibration: a next game is named, or the session state
// entity is missing. The second case clears the name, so only the missing entity can end it.
TEST_F(CalibrationTest, AChainedStartEndsIdleAtOnceAndMeasuresNothing) {
    scripts.nextGame = "PlaySong_Flow";
    EXPECT_EQ(game.UpdateIdle(), TQGame_PlaySong::kDone);
    EXPECT_TRUE(port.shown.empty());
    EXPECT_EQ(port.volumeResets, 0);
    EXPECT_TRUE(port.messages.empty());

    scripts.hasSessionState = false;
    scripts.nextGame.clear();
    EXPECT_EQ(game.UpdateIdle(), TQGame_PlaySong::kDone) << "no session state entity";
}

// The percentage is cut, not rounded: 42.3 gives 42 and 99.9999 gives 99. Rounding would turn the
// latter into 100 and end the measurement too early.
TEST_F(CalibrationTest, ThePumpValueIsTheWholePercentAndOnlyAHundredEndsTheMeasurement) {
    // The first update only moves from the start to the volume measurement.
    EXPECT_EQ(game.UpdateIdle(), TQGame_PlaySong::kStay);
    ASSERT_EQ(game.GetCalibrationState(), TQGame_PlaySong_Tuner::kCalibrationInputVolume);
    const struct {
        float progress;
        float pump;
        int32_t state;
    } rows[] = {
        {42.3f, 42.0f, TQGame_PlaySong_Tuner::kCalibrationInputVolume},
        {99.9999f, 99.0f, TQGame_PlaySong_Tuner::kCalibrationInputVolume},
        {100.0f, 100.0f, TQGame_PlaySong_Tuner::kCalibrationNoiseFloor},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.progress);
        // Checked before the update that reaches 100, to show that the earlier rows did not store
        // the volume option yet.
        if (row.pump == 100.0f) {
            EXPECT_TRUE(port.options.empty());
        }
        port.progress = row.progress;
        EXPECT_EQ(game.UpdateIdle(), TQGame_PlaySong::kStay);
        EXPECT_EQ(port.pump, row.pump);
        EXPECT_EQ(port.parameters["P1_InputVol_CalibrationSwell"], row.pump);
        EXPECT_EQ(game.GetCalibrationState(), row.state);
        // The sound engine moves the volume while it measures.
        port.parameters["P1_InputVol_Calibration"] = -12.5f;
    }
    EXPECT_EQ(port.shown, (std::vector<std::string>{"MakeSomeNoise"}));
    EXPECT_EQ(port.volumeResets, 1);
    // The count comes first because operator[] on the map would insert a 0 and hide a missing
    // option. The -12.5 was put in place after the previous row, so the last update picks up the
    // moved volume.
    ASSERT_EQ(port.options.count("InputVolumeCalibration"), 1u);
    EXPECT_EQ(port.options["InputVolumeCalibration"], -12.5f);
}

TEST_F(CalibrationTest, TheNoiseFloorIsTheQuietLevelPlusTwoAndTheUIHearsOfTheEnd) {
    // Set before stepping, so the volume measurement finds 100 percent as soon as it looks.
    port.progress = 100.0f;
    StepWhile(TQGame_PlaySong_Tuner::kCalibrationStart);
    StepWhile(TQGame_PlaySong_Tuner::kCalibrationInputVolume);
    ASSERT_EQ(game.GetCalibrationState(), TQGame_PlaySong_Tuner::kCalibrationNoiseFloor);
    // The noise measurement is not done yet, so this update has to stay in place with the dialog
    // up.
    EXPECT_EQ(game.UpdateIdle(), TQGame_PlaySong::kStay);
    EXPECT_EQ(Shown("MuteTheStrings"), 1u);
    port.noise = -60.0f;
    port.noiseDone = true;
    game.UpdateIdle();
    // -60 + 2 = -58. The same value goes to the player option and to the sound parameter.
    EXPECT_EQ(port.options["NoiseFloor"], -58.0f);
    EXPECT_EQ(port.parameters["P1_NoiseFloor"], -58.0f);
    // Storing the noise floor and reporting the end take separate updates.
    EXPECT_EQ(game.UpdateIdle(), TQGame_PlaySong::kDone);
    EXPECT_EQ(port.messages, (std::vector<std::string>{"OnGuitarInputSelectionComplete"}));
    EXPECT_FALSE(game.HasCalibrationError());
}

TEST_F(CalibrationTest, ASecondCableShowsItsDialogOnceUntilItIsUnplugged) {
    StepWhile(TQGame_PlaySong_Tuner::kCalibrationStart);
    game.UpdateIdle();
    port.cables = 2;
    // Five updates with both cables in, so a dialog raised on each update would be counted more
    // than once.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(game.UpdateIdle(), TQGame_PlaySong::kStay);
    EXPECT_EQ(game.GetCalibrationState(), TQGame_PlaySong_Tuner::kCalibrationSeveralCables);
    EXPECT_EQ(Shown("MultiGuitarPluggedIn"), 1u);
    // Unplugged again: the measurement starts over on player 1's cable.
    port.cables = 1;
    game.UpdateIdle();
    EXPECT_EQ(game.GetCalibrationState(), TQGame_PlaySong_Tuner::kCalibrationInputVolume);
    EXPECT_EQ(port.detectionStarts, 1);
    game.UpdateIdle();
    // One reset belongs to the measurement before the second cable came, the other to the restart.
    // The restart's reset is checked one update after the state has gone back.
    EXPECT_EQ(port.volumeResets, 2);
}

// The exact list proves two things: three further updates do not raise the dialog again, and
// MakeSomeNoise is not shown when no cable is in.
TEST_F(CalibrationTest, WithoutACableTheGuitarOrBassDialogAsks) {
    port.cables = 0;
    StepWhile(TQGame_PlaySong_Tuner::kCalibrationStart);
    StepWhile(TQGame_PlaySong_Tuner::kCalibrationInputVolume);
    for (int i = 0; i < 3; ++i) game.UpdateIdle();
    EXPECT_EQ(game.GetCalibrationState(), TQGame_PlaySong_Tuner::kCalibrationNoCable);
    EXPECT_EQ(port.shown, (std::vector<std::string>{"GuitarNotPluggedIn"}));
}

// Cancelling asks whether to leave: "yes" ends the selection with an error
// and the exit event, "no" starts it over.
TEST_F(CalibrationTest, TheExitConfirmationLeavesOrStartsOver) {
    const struct {
        TQDialogAnswer answer;
        bool error;
        int32_t after;
    } rows[] = {
        {kDialogAccepted, true, TQGame_PlaySong_Tuner::kCalibrationDone},
        {kDialogCancelled, false, TQGame_PlaySong_Tuner::kCalibrationStart},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        // Each row needs its own port and game, as both carry state from the previous answer. The
        // scripts are shared because no row changes them.
        RecordingCalibration fresh;
        TQGame_PlaySong_Tuner tuner;
        TQSongGamePorts ports;
        ports.scripts = &scripts;
        tuner.SetPorts(ports);
        tuner.SetCalibrationPort(&fresh);
        tuner.UpdateIdle();
        tuner.UpdateIdle();
        // Cancelling comes after two updates, since a dialog shown later would put the answer back
        // to open.
        fresh.answer = kDialogCancelled;
        tuner.UpdateIdle();
        ASSERT_EQ(tuner.GetCalibrationState(), TQGame_PlaySong_Tuner::kCalibrationExitConfirmation);
        ASSERT_EQ(fresh.shown.back(), "ExitGameConfirmation");
        // The exit dialog has reset the answer by now, so the cancel that opened it does not also
        // answer it.
        fresh.answer = row.answer;
        tuner.UpdateIdle();
        // Leaving needs a second update to reach kCalibrationDone. The "no" row must not get one,
        // or it would move on from the start state it is checked for.
        if (row.error) tuner.UpdateIdle();
        EXPECT_EQ(tuner.GetCalibrationState(), row.after);
        EXPECT_EQ(tuner.HasCalibrationError(), row.error);
        EXPECT_EQ(fresh.exits, row.error ? 1 : 0);
        EXPECT_EQ(fresh.hidden.back(), "ExitGameConfirmation");
        if (row.error) {
            EXPECT_EQ(tuner.UpdateIdle(), TQGame_PlaySong::kDone);
            EXPECT_EQ(fresh.messages, (std::vector<std::string>{"OnGuitarInputSelectionError"}))
                << "an error end is no completion";
            // Progress stayed at 0 in this test, so the 100 comes from the ending and not from a
            // measurement.
            EXPECT_EQ(fresh.parameters["P1_InputVol_CalibrationSwell"], 100.0f);
        }
    }
}

TEST_F(CalibrationTest, TheEndOfTuningLeavesNoHudMarkWhereTheSongGameSetsOne) {
    TQGame_PlaySong song;
    TQSongGamePorts ports;
    ports.scripts = &scripts;
    song.SetPorts(ports);
    struct Case {
        const char* name;
        TQGame_PlaySong* game;
        bool marked;
    };
    // Both games are called through the base class pointer, so the different marks must come from
    // the calibration's own behaviour.
    const Case cases[] = {{"song game", &song, true}, {"calibration", &game, false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        row.game->OnTuningEnd();
        EXPECT_EQ(row.game->IsHudHiddenMarked(), row.marked);
    }
}

TEST(CalibrationRegistry, BothNamesMakeTheModesAheadOfTheOthers) {
    for (const char* name : {"TQGame_PlaySong_Tuner", "PlaySong_Tuner"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<TQGame> game(TQCreateGame(name));
        // The cast gives null for a missing game and for a plain song game alike, so both fail
        // here.
        EXPECT_NE(dynamic_cast<TQGame_PlaySong_Tuner*>(game.get()), nullptr);
    }
}

}  // namespace
