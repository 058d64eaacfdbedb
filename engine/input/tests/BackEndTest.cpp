// The DirectInput and XInput back end over the scripted input layer: XInput
// pads and their connection, DirectInput controllers in the free slots, the
// keyboard's keys and the loss of focus, rumble and the configuration dialog.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/input/di8/KyInputDI8Devices.h"
#include "engine/input/tests/InputTestSupport.h"

namespace {

using inputtest::ScriptedMachine;

// Covers the edge of the rest zone and the turned vertical axis. The number that starts a script
// line is the poll at which it takes effect; lines with 0 hold before the first poll.
TEST(InputBackEnd, ThumbSticksHaveARestZoneAndUpIsNegative) {
    ScriptedMachine machine(
        "0 pad 0 connect\n"
        "1 pad 0 thumb left 6553 0\n"
        "2 pad 0 thumb left 6554 0\n"
        "3 pad 0 thumb left 7000 0\n"
        "4 pad 0 thumb left 0 32767\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    KyInputGamePad* pad = system->OpenGamePad(0, 0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->GetStatus(), KyInputDevice::kStatusReady);
    // 6554 leaves the rest zone but still maps to 0. 7000 gives 2, where a plain scale of 32767 to
    // 127 would give about 27: the mapped range begins at the edge of the zone. A stick pushed
    // fully up reads -127.
    const std::pair<int32_t, int32_t> expected[] = {{0, 0}, {0, 0}, {2, 0}, {0, -127}};
    for (const auto& [horizontal, vertical] : expected) {
        SCOPED_TRACE(horizontal * 1000 + vertical);
        EXPECT_EQ(system->PollDevices(), kKyInputSuccess);
        EXPECT_EQ(pad->GetAxis(0), horizontal);
        EXPECT_EQ(pad->GetAxis(1), vertical);
    }
}

// Follows one pad through five polls: pressed, held, unplugged, still unplugged and plugged in
// again. The pad object stays the same throughout, so a caller need not open it again.
TEST(InputBackEnd, AnUnpluggedPadIsReportedLostOnceAndComesBackWhenPluggedIn) {
    ScriptedMachine machine(
        "0 pad 1 connect\n"
        "1 pad 1 press A\n"
        "2 pad 1 press A\n"
        "3 pad 1 disconnect\n"
        "5 pad 1 connect\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    KyInputGamePad* pad = system->OpenGamePad(1, 0);
    ASSERT_NE(pad, nullptr);
    system->PollDevices();
    EXPECT_TRUE(pad->IsButtonPressed(KYGP_RDOWN));
    // The same packet again: only the previous state moves.
    system->PollDevices();
    // Down without pressed shows that the last state was saved although the packet was skipped.
    EXPECT_TRUE(pad->IsButtonDown(KYGP_RDOWN));
    EXPECT_FALSE(pad->IsButtonPressed(KYGP_RDOWN));
    // The third poll answers the loss. The fourth succeeds though the pad is still away, and the
    // fifth finds it again.
    EXPECT_EQ(system->PollDevices(), kKyInputDeviceLost);
    EXPECT_EQ(pad->GetStatus(), KyInputDevice::kStatusLost);
    EXPECT_EQ(system->PollDevices(), kKyInputSuccess);
    EXPECT_EQ(system->PollDevices(), kKyInputSuccess);
    EXPECT_EQ(pad->GetStatus(), KyInputDevice::kStatusReady);
    auto* backEnd = static_cast<KyDI8InputSystem*>(system.Get());
    EXPECT_TRUE(backEnd->GetXInputBlock(1).connected);
    // The capabilities belong to the slot's block and are filled in again once the pad is back.
    EXPECT_EQ(backEnd->GetXInputBlock(1).capabilities.type, xinput::XINPUT_DEVTYPE_GAMEPAD);
}

// A missing XInput library must not stop the system. Slots 0-3 still hold their pads, which open
// as lost, while slots 4-7 stay empty and open as null.
TEST(InputBackEnd, WithoutControllersOrXInputThePadSlotsHoldFourUnconnectedPads) {
    ScriptedMachine machine("0 xinput missing\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    for (int32_t port = 0; port < 8; ++port) {
        SCOPED_TRACE(port);
        KyInputGamePad* pad = system->OpenGamePad(port, 0);
        EXPECT_EQ(pad != nullptr, port < 4);
        if (pad != nullptr) {
            EXPECT_EQ(pad->GetStatus(), KyInputDevice::kStatusLost);
        }
    }
    // Pads that were not there to begin with are no loss, so the poll succeeds.
    EXPECT_EQ(system->PollDevices(), kKyInputSuccess);
}

// Five controllers compete for the four slots 4-7. The fifth leaves an error behind, but the
// system is still created and the keyboard and mouse still open.
TEST(InputBackEnd, ControllersBeyondTheFreeSlotsAreSkippedAndStartUpGoesOn) {
    ScriptedMachine machine(
        "0 joystick 1 attach\n0 joystick 2 attach\n0 joystick 3 attach\n"
        "0 joystick 4 attach\n0 joystick 5 attach\n");
    // Created without being opened, so that the test can see the last error and acknowledge the
    // enumeration itself.
    KyInputSystemPtr system = machine.CreateSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetLastError(), kKyInputNoFreePadSlot);
    EXPECT_EQ(system->CheckEnumeration(), kKyInputSuccess);
    EXPECT_NE(system->OpenMouse(), nullptr);
    EXPECT_NE(system->OpenKeyboard(), nullptr);
    for (int32_t slot = 4; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_NE(system->GetGamePad(slot), nullptr);
        // The port of a DirectInput pad is its slot number, not its place among the controllers.
        EXPECT_EQ(system->GetGamePad(slot)->GetInfo()->GetPort(), slot);
    }
    // Four XInput pads, four controllers, the keyboard and the mouse.
    EXPECT_EQ(system->GetDeviceInfoCount(), 10u);
}

// Runs the same pad with and without the WMI query. Without it nothing tells that XInput reads the
// pad, so DirectInput takes it as well and it turns up in slot 4.
TEST(InputBackEnd, APadThatXInputReadsIsKeptOutOfDirectInputUnlessWmiIsMissing) {
    for (const bool wmi : {true, false}) {
        SCOPED_TRACE(wmi);
        ScriptedMachine machine(wmi ? "0 pad 2 connect\n" : "0 pad 2 connect\n0 wmi missing\n");
        KyInputSystemPtr system = machine.OpenSystem();
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->GetGamePad(4) != nullptr, !wmi);
    }
}

// Takes items through the action map into the pad: the three numbers after attach are the axes,
// buttons and hats that the info must report. Hat angle 4500 must hold up and right together.
TEST(InputBackEnd, AJoysticksHatHoldsTheCrossAndItsControlsFollowTheActionMap) {
    ScriptedMachine machine(
        "0 joystick 1 attach 2 12 1\n"
        "1 joystick 1 pov 4500\n"
        "1 joystick 1 axis 0 32767\n"
        "1 joystick 1 button 0 down\n"
        "2 joystick 1 pov centre\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    KyInputGamePad* pad = system->GetGamePad(4);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->GetInfo()->GetAxisCount(), 2);
    EXPECT_EQ(pad->GetInfo()->GetButtonCount(), 12);
    EXPECT_EQ(pad->GetInfo()->GetPovCount(), 1);
    system->PollDevices();
    EXPECT_TRUE(pad->IsButtonDown(KYGP_LUP));
    EXPECT_TRUE(pad->IsButtonDown(KYGP_LRIGHT));
    EXPECT_FALSE(pad->IsButtonDown(KYGP_LDOWN));
    // Button 0 of the joystick arrives as KYGP_RDOWN, and the full axis value 32767 as 127.
    EXPECT_TRUE(pad->IsButtonPressed(KYGP_RDOWN));
    EXPECT_EQ(pad->GetAxis(0), 127);
    system->PollDevices();
    // Centring the hat lets go of the whole cross. Button 0 sent no new item, so it must still be
    // down.
    EXPECT_FALSE(pad->IsButtonDown(KYGP_LUP));
    EXPECT_TRUE(pad->IsButtonReleased(KYGP_LRIGHT));
    EXPECT_TRUE(pad->IsButtonDown(KYGP_RDOWN));
}

// Scan code 0x3A goes down, up, down and up over four polls. The toggle changes at the two presses
// and keeps its value at the releases, while the modifier bit 0x100 is there only in the polls
// with the key down.
TEST(InputBackEnd, CapsLockTogglesOnEachPressAndIsAModifierWhileHeld) {
    ScriptedMachine machine(
        "1 key 0x3A down\n2 key 0x3A up\n3 key 0x3A down\n4 key 0x3A up\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    KyInputKeyboard* keyboard = system->GetKeyboard();
    const std::pair<bool, uint32_t> expected[] = {{true, 0x100}, {true, 0}, {false, 0x100}, {false, 0}};
    for (const auto& [toggle, modifiers] : expected) {
        system->PollDevices();
        EXPECT_EQ(keyboard->GetCapsLockToggle(), toggle);
        EXPECT_EQ(keyboard->GetModifiers(), modifiers);
    }
}

// The keyboard answers lost in each poll without the focus, and an explicit attempt to acquire it
// fails as well. The third poll brings the focus back and recovers without help from the caller.
TEST(InputBackEnd, AKeyboardWithoutTheFocusIsLostUntilTheFocusComesBack) {
    ScriptedMachine machine("1 focus off\n2 key 0x1E down\n3 focus on\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->PollDevices(), kKyInputDeviceLost);
    EXPECT_EQ(system->ReacquireDevices(), kKyInputDeviceLost);
    EXPECT_EQ(system->PollDevices(), kKyInputDeviceLost);
    // The key went down while the game could not see it: acquiring again
    // reads the whole keyboard.
    EXPECT_EQ(system->PollDevices(), kKyInputSuccess);
    // Scan code 0x1E is 30, and codes up to 83 are their own key codes.
    EXPECT_TRUE(system->GetKeyboard()->IsKeyDown(30));
}

// Creating the system starts an enumeration that stays pending until CheckEnumeration acknowledges
// it. Until then another one is refused, and a second acknowledgement finds nothing to answer for.
TEST(InputBackEnd, ASecondEnumerationWaitsForTheFirstToBeAcknowledged) {
    ScriptedMachine machine;
    KyInputSystemPtr system = machine.CreateSystem();
    ASSERT_NE(system, nullptr);
    auto* backEnd = static_cast<KyDI8InputSystem*>(system.Get());
    EXPECT_EQ(backEnd->EnumerateDevices(), kKyInputAlreadyEnumerated);
    EXPECT_EQ(backEnd->CheckEnumeration(), kKyInputSuccess);
    EXPECT_EQ(backEnd->CheckEnumeration(), kKyInputNoEnumerationPending);
}

// Checks that speeds are held back until applied, are cut to 16 bits and drop to zero on a stop.
TEST(InputBackEnd, RumbleSendsTheLowSixteenBitsOfEachMotor) {
    ScriptedMachine machine("0 pad 0 connect\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    KyInputGamePad* pad = system->OpenGamePad(0, 0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->GetMotorCount(), 2);
    EXPECT_EQ(pad->GetMotorMaximum(1), 0xFFFFu);
    EXPECT_EQ(pad->GetMotorMaximum(2), 0u);
    pad->SetMotorValue(0, 0x1234, false);
    // Stored but not applied, so the motor still stands still.
    EXPECT_EQ(machine.Source().GetVibration(0).leftMotorSpeed, 0);
    // 0x1FFFF loses its top bit and becomes 0xFFFF. Applying motor 1 also sends the 0x1234 that
    // waited for motor 0.
    pad->SetMotorValue(1, 0x1FFFF, true);
    EXPECT_EQ(machine.Source().GetVibration(0).leftMotorSpeed, 0x1234);
    EXPECT_EQ(machine.Source().GetVibration(0).rightMotorSpeed, 0xFFFF);
    pad->StopRumble(true);
    EXPECT_EQ(machine.Source().GetVibration(0).leftMotorSpeed, 0);
}

// A device whose reads fail once it is acquired and polled.
class FailingReads final : public dinput::IDirectInputDevice8 {
public:
    // A bare count that deletes nothing at zero, as the test keeps the device on its stack. It
    // starts at 1 for the test's own reference.
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override { return --references; }
    dinput::Result EnumObjects(dinput::EnumObjectsCallback, void*, uint32_t) override { return 0; }
    dinput::Result SetProperty(dinput::Property, const dinput::PropertyValue&) override { return 0; }
    dinput::Result Acquire() override { return 0; }
    dinput::Result Unacquire() override { return 0; }
    // A general failure, not one of the codes that mean a lost device, so the answer expected is a
    // failed read.
    dinput::Result GetDeviceState(uint32_t, void*) override { return dinput::DIERR_GENERIC; }
    dinput::Result GetDeviceData(uint32_t, dinput::ObjectData*, uint32_t*, uint32_t) override {
        return dinput::DIERR_GENERIC;
    }
    dinput::Result SetDataFormat(dinput::DataFormat) override { return 0; }
    dinput::Result SetCooperativeLevel(win32::WindowHandle, uint32_t) override { return 0; }
    // Succeeds, as Acquire does, so that Update gets as far as the read.
    dinput::Result Poll() override { return 0; }
    dinput::Result BuildActionMap(dinput::ActionFormat*, const char*, uint32_t) override { return 0; }
    dinput::Result SetActionMap(dinput::ActionFormat*, const char*, uint32_t) override { return 0; }
    uint32_t references = 1;
};

// The error must be both the answer of Update and the pad's last error. The pad needs no system or
// info for this.
TEST(InputBackEnd, AFailedControllerReadIsReportedAsOne) {
    FailingReads device;
    {
        const KyPointer<KyInputDI8GamePad> pad(new KyInputDI8GamePad(nullptr, &device, -127, 127));
        EXPECT_EQ(pad->Update(), kKyInputReadFailed);
        EXPECT_EQ(pad->GetLastError(), kKyInputReadFailed);
    }
    // The inner block has destroyed the pad by now. A count of 1 means that the reference it took
    // was given back.
    EXPECT_EQ(device.references, 1u);
}

// Records the renderer's re-creations.
class RecordingRenderer final : public KyInputRendererAccess {
public:
    // The size is filled in for a windowed game too; the answer alone tells whether it is full
    // screen.
    bool GetFullScreenSize(uint32_t& width, uint32_t& height) override {
        width = 1920;
        height = 1080;
        return fullScreen;
    }
    bool Recreate2(uint32_t width, uint32_t height, uint32_t flags) override {
        calls.push_back({width, height, flags});
        return true;
    }
    bool fullScreen = true;
    std::vector<std::vector<uint32_t>> calls;
};

// Opens the dialog once in full screen and once windowed. The first must make two calls, a device
// of 640 by 480 for the dialog and then the old 1920 by 1080 again; the second must add none.
TEST(InputBackEnd, TheDialogShowsOverASmallWindowedDeviceWhenTheGameIsFullScreen) {
    ScriptedMachine machine("0 joystick 1 attach\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    RecordingRenderer renderer;
    KyDI8InputSystem::SetRendererAccess(&renderer);
    EXPECT_EQ(system->ConfigureDevices(), kKyInputSuccess);
    renderer.fullScreen = false;
    EXPECT_EQ(system->ConfigureDevices(), kKyInputSuccess);
    // The access is shared by the whole process and points to a local object, so it is taken out
    // before that object goes away.
    KyDI8InputSystem::SetRendererAccess(nullptr);
    const std::vector<std::vector<uint32_t>> expected = {{640, 480, 0}, {1920, 1080, 4}};
    EXPECT_EQ(renderer.calls, expected);
    // The dialog must leave the controller ready to be read.
    EXPECT_EQ(system->GetGamePad(4)->GetStatus(), KyInputDevice::kStatusReady);
}

}  // namespace
