// The guitar input selection over fake cables and detectors: the codes swap
// when player 1 is on the second cable, both players heard at once is an
// error, a level of 100 completes a gain, and a cancel ends in an error.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Application/Win32/session/inputs/GuitarInputSelection.h"
#include "Application/Win32/tests/ProfilesTestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// Two cables in slots 0 and 1, holding codes 0 and 2 until a swap.
class FakeSelectionServices : public ITQInputSelectionServices {
public:
    int32_t CountConnectedInputs() override { return connected; }
    void RefreshInputSlots() override {}
    void SwapInstrumentCodes() override {
        // Only the codes change places; level, quiet flag and measured level stay with their slot,
        // as a cable's signal does. After one swap slotCode is {2, 0}.
        std::swap(slotCode[0], slotCode[1]);
        ++swaps;
    }
    void StartDetection(int32_t, int32_t) override {}
    void StopDetection(int32_t) override {}
    void ClearCalibratingFlags() override {}
    void ResetCalibration(int32_t code) override { slotLevel[Slot(code)] = 0.0f; }
    float GetCalibrationLevel(int32_t code) override { return slotLevel[Slot(code)]; }
    bool IsSteadyQuiet(int32_t code) override { return slotQuiet[Slot(code)]; }
    float GetMeasuredLevel(int32_t code) override { return slotMeasured[Slot(code)]; }
    float GetInputGain(int32_t) override { return 0.5f; }
    void SetParameter(const char* name, float value) override { parameters[name] = value; }
    // Reading a name that was never set inserts it as 0 and returns that.
    float GetParameter(const char* name) override { return parameters[name]; }
    void PostSoundEvent(const char* name) override { events.push_back(name); }
    void StopInputEvent(int32_t) override {}
    void EnterTwoPlayerTones() override {}
    void ActivateTone(int32_t, const char*) override {}
    void DeactivateTone(int32_t) override {}
    void LeaveTwoPlayerTones() override {}
    void ReapplyTones() override {}
    void SetPlayerOption(int32_t player, const char* name, float value) override {
        // The key is player number, space, option name, as in "0 NoiseFloor", so both players'
        // options share one map and a later write replaces the earlier one.
        options[std::to_string(player) + " " + name] = value;
    }
    void SetPumpValue(float value) override { pump = value; }
    void SendUIMessage(const char* message) override { messages.push_back(message); }
    TQDialogHandlePtr ShowDialog(const char* id) override {
        // Logged in the order of opening, repeats included, so back() is the dialog shown last.
        dialogs.push_back(id);
        return TQDialogHandlePtr(new TQDialogHandle(id));
    }
    void HideDialog(const char*) override {}

    // The selection asks by code and the fake answers by slot. Before a swap code 0 finds slot 0;
    // after it slotCode[0] is 2, so code 0 finds slot 1. A code that is not in slot 0 counts as
    // slot 1, without a check.
    int32_t Slot(int32_t code) const { return slotCode[0] == code ? 0 : 1; }

    int32_t connected = 2;
    int32_t slotCode[2] = {0, 2};
    float slotLevel[2] = {0.0f, 0.0f};
    bool slotQuiet[2] = {false, false};
    // The two values differ so that a result shows which cable it was read from.
    float slotMeasured[2] = {-70.0f, -60.0f};
    int swaps = 0;
    float pump = 0.0f;
    std::map<std::string, float> parameters;
    std::map<std::string, float> options;
    Strings events;
    Strings messages;
    Strings dialogs;
};

class GuitarInputSelection : public ::testing::Test {
protected:
    // Steps until the state is reached (or a bound runs out).
    void StepTo(int32_t state) {
        // The bound turns a state that is never reached into a failed assert instead of an endless
        // loop. If the state already holds, no Update runs. A failed assert leaves only this
        // helper, and the calling test goes on.
        for (int i = 0; i < 20 && selection.GetState() != state; ++i) selection.Update();
        ASSERT_EQ(selection.GetState(), state);
    }

    profiletest::JsonLibrary json;
    FakeSelectionServices services;
    // Built over services, so it has to be declared after it: members are constructed in order and
    // destroyed in reverse.
    TQGuitarInputSelection selection{services};
};

TEST_F(GuitarInputSelection, PlayerOneOnTheSecondCableSwapsTheCodesAndCalibratesBoth) {
    selection.Start();
    StepTo(6);
    EXPECT_EQ(services.dialogs, (Strings{"Player1MakeSomeNoise"}));
    // Player 1 plays on slot 1, which holds code 2.
    services.slotLevel[1] = 100.0f;
    selection.Update();
    EXPECT_EQ(services.swaps, 1);
    // Player options count players from 0, while the parameter names below count them from P1.
    EXPECT_EQ(services.options["0 InputVolumeCalibration"], -30.0f);
    EXPECT_EQ(services.parameters["Multi_P2_InputVol_CalibrationSwell"], 100.0f);
    // Code 0 is now slot 1, player 1's cable.
    StepTo(7);
    services.slotQuiet[1] = true;
    selection.Update();
    // Two above the -60 measured on slot 1. Had the codes not been swapped, code 0 would have read
    // slot 0's -70 and given -68.
    EXPECT_EQ(services.options["0 NoiseFloor"], -58.0f);
    EXPECT_EQ(services.parameters["Multi_P1_NoiseFloor"], -58.0f);
    StepTo(8);
    // Player 2 now holds code 2, which the swap moved to slot 0.
    services.slotLevel[0] = 99.9f;
    selection.Update();
    EXPECT_EQ(selection.GetRequestedState(), 8) << "99.9 is not yet 100";
    services.slotLevel[0] = 100.0f;
    selection.Update();
    StepTo(9);
    services.slotQuiet[0] = true;
    // More steps than a plain state change takes; the exact message list below also shows that the
    // finished selection does not report twice.
    for (int i = 0; i < 5; ++i) selection.Update();
    EXPECT_EQ(selection.GetState(), 0);
    EXPECT_EQ(services.options["1 NoiseFloor"], -68.0f);
    EXPECT_EQ(services.messages, (Strings{"OnGuitarInputSelectionComplete"}));
    EXPECT_EQ(services.dialogs, (Strings{"Player1MakeSomeNoise", "Player1MuteTheStrings",
                                         "Player2MakeSomeNoise", "Player2MuteTheStrings"}));
}

TEST_F(GuitarInputSelection, BothCablesHeardAtOnceIsAskedAbout) {
    struct Case {
        float first;
        float second;
        int32_t next;
    };
    // Both levels must be above 25 to count as heard together: 25 and 26 stay in state 6, 26 and
    // 26 ask for state 4. The case that leads to 4 has to come last, because the steps after the
    // loop carry on from it.
    const Case cases[] = {{25.0f, 25.0f, 6}, {25.0f, 26.0f, 6}, {26.0f, 26.0f, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " and " + std::to_string(c.second));
        selection.Reset();
        selection.Start();
        StepTo(6);
        services.slotLevel[0] = c.first;
        services.slotLevel[1] = c.second;
        selection.Update();
        EXPECT_EQ(selection.GetRequestedState(), c.next);
    }
    // The loop saw state 4 only as requested; this step enters it and shows its dialog.
    selection.Update();
    EXPECT_EQ(services.dialogs.back(), "MultiplayerSoundDetectionError");
    // Both quiet again: player 1's turn starts over.
    services.slotQuiet[0] = services.slotQuiet[1] = true;
    selection.Update();
    EXPECT_EQ(selection.GetRequestedState(), 6);
}

TEST_F(GuitarInputSelection, ACancelEndsInAnErrorOnly) {
    selection.Start();
    StepTo(6);
    services.slotLevel[0] = 100.0f;  // player 1 on the first cable
    // Quiet is set ahead of time, so state 7 passes without a further change and StepTo can run
    // straight on to 8. Code 0 is already in slot 0 here, so no swap is needed.
    services.slotQuiet[0] = true;
    selection.Update();
    StepTo(8);
    services.slotLevel[1] = 100.0f;
    selection.Update();
    StepTo(9);
    // Cancelled in the last step, with player 1 already calibrated: the message list must still
    // hold the error alone and no completion.
    TQOnDialogCancel("Player2MuteTheStrings");
    for (int i = 0; i < 5; ++i) selection.Update();
    EXPECT_EQ(selection.GetState(), 0);
    EXPECT_TRUE(selection.HasError());
    EXPECT_EQ(services.messages, (Strings{"OnGuitarInputSelectionError"}));
}

TEST_F(GuitarInputSelection, AsksForTwoCablesUntilTheyArePluggedIn) {
    services.connected = 1;
    selection.Start();
    StepTo(3);
    EXPECT_EQ(services.dialogs, (Strings{"MultiplayerGuitarsNotPluggedIn"}));
    services.connected = 2;
    // The count is corrected before the OK, which sends the selection on to calibration.
    TQOnDialogOK("MultiplayerGuitarsNotPluggedIn", "");
    StepTo(6);
    // A cable pulled during calibration goes back to the count.
    services.connected = 3;
    selection.Update();
    StepTo(3);
    EXPECT_EQ(services.dialogs.back(), "MultiplayerGuitarsTooManyPlugged");
    TQOnDialogCancel("MultiplayerGuitarsTooManyPlugged");
    selection.Update();
    selection.Update();
    EXPECT_EQ(selection.GetState(), 0);
    EXPECT_EQ(services.messages, (Strings{"OnGuitarInputSelectionError"}));
}

}  // namespace
