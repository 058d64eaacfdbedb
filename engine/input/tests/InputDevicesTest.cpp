// The input system's device rules: pad buttons and triggers with their
// edges and modifiers, axis mapping, sticks, the keyboard's modifiers as the
// mouse sees them, and the system's device operations.
#include <gtest/gtest.h>

#include "engine/input/tests/InputTestSupport.h"

namespace {

using inputtest::TestPad;

// Pressed and released compare this update with the previous one, so each step must start with
// BeginUpdate. A value of 31 is stored and readable but does not count as down.
TEST(InputDevices, APadButtonIsDownFrom32AndEachEdgeLastsOneUpdate) {
    TestPad pad;
    pad.BeginUpdate();
    pad.SetButton(KYGP_A, 31);
    EXPECT_FALSE(pad.IsButtonDown(KYGP_A));
    EXPECT_EQ(pad.GetButtonValue(KYGP_A), 31);
    pad.BeginUpdate();
    pad.SetButton(KYGP_A, 32);
    EXPECT_TRUE(pad.IsButtonDown(KYGP_A));
    EXPECT_TRUE(pad.IsButtonPressed(KYGP_A));
    EXPECT_EQ(pad.GetPressedMask(), 1u << KYGP_A);
    // No button is set in this update: the button stays down by itself, and only the press edge
    // and its mask bit go away.
    pad.BeginUpdate();
    EXPECT_TRUE(pad.IsButtonDown(KYGP_A));
    EXPECT_FALSE(pad.IsButtonPressed(KYGP_A));
    EXPECT_EQ(pad.GetPressedMask(), 0u);
    pad.BeginUpdate();
    pad.ReleaseButton(KYGP_A);
    EXPECT_TRUE(pad.IsButtonReleased(KYGP_A));
    pad.BeginUpdate();
    EXPECT_FALSE(pad.IsButtonReleased(KYGP_A));
    // Indexes outside the pad answer nothing and change nothing.
    pad.SetButton(16, 255);
    pad.SetButton(-1, 255);
    EXPECT_FALSE(pad.IsButtonDown(16));
    EXPECT_EQ(pad.GetModifiers(), 0u);
}

// The order of the two calls matters, since B records the buttons already down when it is pressed.
// Its own bit is left out of that record, though the pad's overall mask has both. The record is
// not frozen either: releasing A also clears A's bit from B.
TEST(InputDevices, AButtonRemembersTheButtonsHeldWhenItWentDown) {
    TestPad pad;
    pad.SetButton(KYGP_A, 255);
    pad.SetButton(KYGP_B, 255);
    EXPECT_EQ(pad.GetButtonState(KYGP_B)->modifiers, 1u << KYGP_A);
    EXPECT_EQ(pad.GetModifiers(), (1u << KYGP_A) | (1u << KYGP_B));
    EXPECT_EQ(pad.GetDownMask(), pad.GetModifiers());
    pad.ReleaseButton(KYGP_A);
    EXPECT_EQ(pad.GetButtonState(KYGP_B)->modifiers, 0u);
    EXPECT_EQ(pad.GetModifiers(), 1u << KYGP_B);
}

// The trigger is set anew in each update, so a repeated value must not look like a new press.
// Going from 200 to 150 changes the value but keeps the press and its recorded modifiers. At 10
// the trigger is released, yet 10 remains readable.
TEST(InputDevices, AHeldTriggerKeepsItsPressAndTheValueBelowTheThreshold) {
    TestPad pad;
    pad.SetButton(KYGP_A, 255);
    pad.BeginUpdate();
    pad.SetAnalogButton(KYGP_L2, 200);
    EXPECT_TRUE(pad.IsButtonPressed(KYGP_L2));
    EXPECT_EQ(pad.GetButtonState(KYGP_L2)->modifiers, 1u << KYGP_A);
    pad.BeginUpdate();
    pad.SetAnalogButton(KYGP_L2, 150);
    EXPECT_TRUE(pad.IsButtonDown(KYGP_L2));
    EXPECT_FALSE(pad.IsButtonPressed(KYGP_L2));
    EXPECT_EQ(pad.GetPressedMask(), 0u);
    EXPECT_EQ(pad.GetButtonState(KYGP_L2)->modifiers, 1u << KYGP_A);
    EXPECT_EQ(pad.GetButtonValue(KYGP_L2), 150);
    pad.BeginUpdate();
    pad.SetAnalogButton(KYGP_L2, 10);
    EXPECT_FALSE(pad.IsButtonDown(KYGP_L2));
    EXPECT_EQ(pad.GetButtonValue(KYGP_L2), 10);
    EXPECT_TRUE(pad.IsButtonReleased(KYGP_L2));
    EXPECT_EQ(pad.GetModifiers(), 1u << KYGP_A);
}

TEST(InputDevices, RawAxisValuesMapOntoTheRangeWithARestZone) {
    struct Row {
        int32_t raw;
        int32_t mapped;
    };
    // The position is (raw + 32768) / 65535. From 0.4 to 0.6 it gives the centre, and each side
    // outside is stretched to fill its half of the range. For 7000 the position is 0.60682,
    // stretched to 0.5 + 0.00682 / 0.8 = 0.50853; times 254 that is 129.17, cut to 129, and less
    // 127 gives 2. For -7000 the product is 124.84, cut to 124, which gives -3.
    const Row rows[] = {
        {-32768, -127}, {0, 0}, {32767, 127},
        {-6554, 0},     // position 0.4: the edge of the rest zone
        {-6555, -1},    // just below it
        {6553, 0},      // just inside 0.6
        {6554, 0},      // just beyond: 127.005 truncates to 127
        {7000, 2},      {-7000, -3},  // truncation toward the low end
    };
    TestPad pad;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        pad.SetAxis(0, row.raw);
        EXPECT_EQ(pad.GetAxis(0), row.mapped);
    }
    // A range of zero width has only its centre.
    KyInputAxisState flat;
    // With equal ends the position would be a division by zero, so the result has to be the centre
    // of -127 to 127 whatever the raw value is.
    flat.rawMin = flat.rawMax = 5;
    flat.mappedMin = -127;
    flat.mappedMax = 127;
    flat.SetRaw(5, false);
    EXPECT_EQ(flat.mapped, 0);
    flat.SetRaw(99, true);
    EXPECT_EQ(flat.mapped, 0);
    // The second call moved the raw value of the first into previousRaw before it took 99.
    EXPECT_EQ(flat.previousRaw, 5);
}

TEST(InputDevices, SticksAndAxisCodesNameTheirPairs) {
    TestPad pad;
    pad.SetAxis(2, 32767);   // stick 2, horizontal
    pad.SetAxis(3, -32768);  // stick 2, vertical
    // Both start at 9, a value no assertion expects, so the checks show that GetStick wrote them.
    int32_t horizontal = 9;
    int32_t vertical = 9;
    pad.GetStick(0x20000, horizontal, vertical);
    EXPECT_EQ(horizontal, 127);
    EXPECT_EQ(vertical, -127);
    EXPECT_EQ(pad.GetAxisByCode(0x20002), -127);
    // 0x30000 names two sticks at once, so it names no pair; the outputs are set to 0 and do not
    // keep the last stick's values.
    pad.GetStick(0x30000, horizontal, vertical);
    EXPECT_EQ(horizontal, 0);
    EXPECT_EQ(vertical, 0);
    // A valid code has a single stick bit in its upper half and 1 or 2 in its lower half. These
    // have a lower half of 3, two stick bits (twice), and nothing at all.
    for (int32_t code : {0x10003, 0x30001, 0x110001, 0}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(KyInputGamePad::AxisIndexOfCode(code), -1);
    }
    EXPECT_EQ(KyInputGamePad::AxisIndexOfCode(0x80002), 7);
    EXPECT_EQ(pad.GetAxis(8), 0);
}

// The mouse holds the keyboard's modifiers eight bits higher: 0x40 becomes 0x4000. Both show the
// key after the same poll, so the mouse does not lag one poll behind, and the release clears its
// copy too.
TEST(InputDevices, TheMouseMirrorsTheKeyboardsModifiersAtEachPoll) {
    inputtest::ScriptedMachine machine("1 key 0x2A down\n2 key 0x2A up\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->PollDevices(), kKyInputSuccess);
    EXPECT_EQ(system->GetKeyboard()->GetModifiers(), 0x40u);
    EXPECT_EQ(system->GetMouse()->GetModifiers(), 0x4000u);
    system->PollDevices();
    EXPECT_EQ(system->GetMouse()->GetModifiers(), 0u);
}

TEST(InputDevices, TheSystemOpensOnlyTheThreeKindsAndClosesOnlyWhatItHolds) {
    inputtest::ScriptedMachine machine;
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->OpenDevice(4, 0, 0), nullptr);
    EXPECT_EQ(system->GetLastError(), kKyInputBadDevice);
    // The keyboard is already open, so asking for it again returns the same device and does not
    // make a second one.
    EXPECT_EQ(system->OpenDevice(1, 0, 0), system->GetKeyboard());
    const KyPointer<TestPad> stranger(new TestPad());
    // Closing a device the system does not hold still returns success, but it must leave the
    // system's own devices open.
    EXPECT_EQ(system->CloseDevice(stranger.Get()), kKyInputSuccess);
    EXPECT_NE(system->GetKeyboard(), nullptr);
    EXPECT_EQ(system->CloseDevice(system->GetMouse()), kKyInputSuccess);
    EXPECT_EQ(system->GetMouse(), nullptr);
}

}  // namespace
