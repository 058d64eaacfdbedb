// The input layer: a script read and played poll by poll, DirectInput's
// buffered items and acquisition, XInput's states, the plug-and-play ids,
// and the SDL2 source's key and hat tables and its controllers.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/input/DirectInput.h"
#include "platform/input/InputHardware.h"
#include "platform/input/PnpDevices.h"
#include "platform/input/ScriptedInput.h"
#include "platform/input/SdlInput.h"
#include "platform/input/XInput.h"

namespace {

using inputlayer::Hardware;
using inputlayer::ScriptedSource;

// The hardware is one object for the whole process, so each test installs its own source and
// TearDown takes it out again. Tests pump by hand, which makes every poll number in a script
// exact.
class InputLayer : public testing::Test {
protected:
    void Install(const std::string& script) {
        auto source = std::make_unique<ScriptedSource>(script, &problems);
        // Taken before the move, which leaves the unique_ptr empty. Hardware owns the source from
        // then on, so source_ is good only while that source is installed.
        source_ = source.get();
        Hardware::Get().Install(std::move(source));
    }
    // The scripted source was given a pointer to problems, a member of this fixture, so it must
    // not stay installed once the fixture is gone.
    void TearDown() override { Hardware::Get().Install(nullptr); }

    // A keyboard, created, formatted, buffered and acquired in the background.
    dinput::IDirectInputDevice8* OpenKeyboard(int32_t bufferSize) {
        dinput::IDirectInput8* input = nullptr;
        EXPECT_EQ(dinput::DirectInput8Create(win32::ModuleHandle{1}, 0x0800, &input), dinput::DI_OK);
        dinput::IDirectInputDevice8* keyboard = nullptr;
        EXPECT_EQ(input->CreateDevice(dinput::GUID_SysKeyboard, &keyboard, nullptr), dinput::DI_OK);
        // The device is used after this, so it must not depend on the caller keeping the interface
        // that created it.
        input->Release();
        dinput::PropertyValue size;
        size.value = bufferSize;
        EXPECT_EQ(keyboard->SetDataFormat(dinput::DataFormat::Keyboard), dinput::DI_OK);
        EXPECT_EQ(keyboard->SetProperty(dinput::Property::BufferSize, size), dinput::DI_OK);
        // Background and nonexclusive access is the pair that needs no window in front, so a test
        // can pass none.
        EXPECT_EQ(keyboard->SetCooperativeLevel(win32::kNoWindow,
                                                dinput::DISCL_BACKGROUND | dinput::DISCL_NONEXCLUSIVE),
                  dinput::DI_OK);
        // Handed back not yet acquired: each test calls Acquire itself, and one checks the read
        // that fails before it. The caller also releases it.
        return keyboard;
    }

    std::vector<std::string> problems;
    ScriptedSource* source_ = nullptr;
};

TEST_F(InputLayer, LinesThatAreNoCommandAreSkippedAndReported) {
    Install(
        "# a comment line\n"
        "1 key 0x1E down   # A\n"
        "key 0x1E up\n"
        "2 key 300 down\n"
        "2 pad 0 press Z\n"
        "3 xinput missing\n"
        "4 jump\n"
        "2 mouse move 3 -4\n");
    EXPECT_EQ(source_->GetCommandCount(), 2u);
    EXPECT_EQ(source_->GetLastPoll(), 2u);
    const std::vector<std::string> expected = {
        "line 3: no poll number, skipped",
        "line 4: expected: key <scan code 1-255> down|up, skipped",
        "line 5: unknown pad button, skipped",
        "line 6: a machine lacks XInput or WMI from poll 0, skipped",
        "line 7: unknown command, skipped",
    };
    EXPECT_EQ(problems, expected);
}

// Pumps to `poll` and says which of the keys are down then, "A" and "B".
std::string KeysDownAt(uint32_t poll) {
    while (Hardware::Get().GetPumpCount() < poll) Hardware::Get().Pump();
    // A is named before B whatever the order of the presses, and no key down gives an empty
    // string. A poll already passed is not pumped again, so calls must go upwards.
    return std::string(Hardware::Get().IsKeyDown(0x1E) ? "A" : "") +
           (Hardware::Get().IsKeyDown(0x30) ? "B" : "");
}

TEST_F(InputLayer, AScriptStandsStillAtAWaitUntilTheGameLetsItGoOn) {
    const char* script = "1 key 0x1E down\n2 wait\n5 key 0x30 down\n6 key 0x1E up\n";
    Install(script);
    EXPECT_TRUE(problems.empty());
    // However long the game takes, nothing after the wait comes before it.
    EXPECT_EQ(KeysDownAt(1), "A");
    // Poll 40 is far beyond the 5 and 6 written in the script, so a wait that did not hold would
    // show B here.
    EXPECT_EQ(KeysDownAt(40), "A");
    source_->GoOn();
    // Let go on at poll 41: what was 3 and 4 polls after the wait is 3 and 4
    // polls after that.
    EXPECT_EQ(KeysDownAt(43), "A");
    // 41 + (5 - 2) = 44 for B's press, and 41 + (6 - 2) = 45 for A's release.
    EXPECT_EQ(KeysDownAt(44), "AB");
    EXPECT_EQ(KeysDownAt(45), "B");
    // Let go on before the wait is reached: the wait passes at once.
    Install(script);
    // The permission is remembered until the wait comes at poll 2, so B and the release keep their
    // written polls, 5 and 6.
    source_->GoOn();
    // This needs Install to start the pump count again: with 45 polls still counted, the helper
    // would not pump at all.
    EXPECT_EQ(KeysDownAt(4), "A");
    EXPECT_EQ(KeysDownAt(5), "AB");
    EXPECT_EQ(KeysDownAt(6), "B");
}

TEST_F(InputLayer, AKeyboardBuffersItemsWhileAcquiredAndKeepsToItsBufferSize) {
    Install("1 key 0x1E down\n1 key 0x30 down\n1 key 0x1E up\n2 key 0x10 down\n");
    dinput::IDirectInputDevice8* keyboard = OpenKeyboard(2);
    dinput::ObjectData items[4];
    // The count goes in as the room in items and comes out as the number read, so it is set to 4
    // again before each read.
    uint32_t count = 4;
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(dinput::ObjectData), items, &count, 0),
              dinput::DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard->Acquire(), dinput::DI_OK);
    // One pump plays all three commands of poll 1: A down, B down, A up.
    Hardware::Get().Pump();
    count = 4;
    // Three items for a buffer of two: the newest is lost, and the read says so.
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(dinput::ObjectData), items, &count, 0), dinput::S_FALSE);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(items[0].offset, 0x1Eu);
    // A key's data has its high bit, 0x80, set for a press and clear for a release.
    EXPECT_EQ(items[0].data, 0x80u);
    EXPECT_EQ(items[1].offset, 0x30u);
    // Both presses fall in the same poll, so the sequence number is what tells their order.
    EXPECT_LT(items[0].sequence, items[1].sequence);
    uint8_t keys[256] = {};
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), dinput::DI_OK);
    // The release of A never got into the full buffer, yet the state shows A up: the state follows
    // the keys and not the buffered items.
    EXPECT_EQ(keys[0x1E], 0);
    EXPECT_EQ(keys[0x30], 0x80);
    Hardware::Get().LoseDevice(inputlayer::DeviceKind::Keyboard);
    // This pump also plays the key press of poll 2, but the read must report the loss instead of
    // giving that item.
    Hardware::Get().Pump();
    count = 4;
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(dinput::ObjectData), items, &count, 0),
              dinput::DIERR_INPUTLOST);
    keyboard->Release();
}

TEST_F(InputLayer, APadsPacketNumberChangesWithItsStateAndItsIdsNameXInput) {
    Install("0 pad 1 connect 0x045E 0x028E\n0 joystick 7 attach 2 4 0 0x1234 0x5678\n"
            "1 pad 1 press A\n2 pad 1 press A\n3 pad 1 disconnect\n");
    // The odd capitals are deliberate: the name has to match whatever its case.
    const xinput::Module module = xinput::LoadLibraryA("XInput1_3.DLL");
    ASSERT_NE(module, xinput::kNoModule);
    auto getState =
        reinterpret_cast<xinput::GetStateFunction>(xinput::GetProcAddress(module, "XInputGetState"));
    ASSERT_NE(getState, nullptr);
    EXPECT_EQ(xinput::GetProcAddress(module, "XInputNoSuchCall"), nullptr);
    xinput::State state;
    // Only slot 1 was connected, and that by a command of poll 0, which needs no pump.
    EXPECT_EQ(getState(0, &state), xinput::ERROR_DEVICE_NOT_CONNECTED);
    std::vector<uint32_t> packets;
    for (int poll = 1; poll <= 3; ++poll) {
        Hardware::Get().Pump();
        // Poll 3 pulls the pad out, so that read fails and adds no packet: two entries come from
        // three polls.
        if (getState(1, &state) == xinput::ERROR_SUCCESS) packets.push_back(state.packetNumber);
    }
    // Pressing A again at poll 2 while it is held changes nothing in the pad, so the number stays
    // at 1.
    EXPECT_EQ(packets, (std::vector<uint32_t>{1, 1}));
    // Still the state of poll 2, since the failed read at poll 3 left the structure untouched.
    EXPECT_EQ(state.gamepad.buttons, xinput::XINPUT_GAMEPAD_A);
    xinput::FreeLibrary(module);

    // A new script is needed because the first one has already pulled the pad out.
    Install("0 pad 1 connect 0x045E 0x028E\n0 joystick 7 attach 2 4 0 0x1234 0x5678\n");
    std::vector<std::string> ids;
    ASSERT_TRUE(wmi::QueryPnpEntityDeviceIds(ids));
    ASSERT_EQ(ids.size(), 2u);
    // rfind from position 0 tests for a prefix. Games look for "IG_" in a device id to tell XInput
    // pads from plain joysticks, so the pad must have it and the joystick must not.
    EXPECT_EQ(ids[0].rfind("USB\\VID_045E&PID_028E&IG_01\\", 0), 0u) << ids[0];
    EXPECT_EQ(ids[1].find("IG_"), std::string::npos);
    Install("0 wmi missing\n0 xinput missing\n");
    EXPECT_FALSE(wmi::QueryPnpEntityDeviceIds(ids));
    EXPECT_EQ(xinput::LoadLibraryA("xinput1_3.dll"), xinput::kNoModule);
}

TEST_F(InputLayer, TheSdlSourceStartsWithoutADisplayWithAKeyboardAndAMouse) {
    std::string why;
    std::unique_ptr<inputlayer::SdlSource> sdl = inputlayer::SdlSource::Create(why);
    // Whether SDL's controller part starts depends on the machine, so a failure there skips the
    // test instead of failing it.
    if (sdl == nullptr) GTEST_SKIP() << "SDL's game controllers do not start here: " << why;
    Hardware::Get().Install(std::move(sdl));
    dinput::IDirectInputDevice8* keyboard = OpenKeyboard(8);
    EXPECT_EQ(keyboard->Acquire(), dinput::DI_OK);
    Hardware::Get().Pump();
    dinput::ObjectData items[8];
    uint32_t count = 8;
    // An empty buffer is a plain success with a count of 0; S_FALSE is for lost items.
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(dinput::ObjectData), items, &count, 0), dinput::DI_OK);
    EXPECT_EQ(count, 0u);
    keyboard->Release();
    dinput::IDirectInput8* input = nullptr;
    ASSERT_EQ(dinput::DirectInput8Create(win32::ModuleHandle{1}, 0x0800, &input), dinput::DI_OK);
    dinput::ConfigureDevicesParams params;
    // The SDL source answers this with 0x80004001, a negative result, and the call must pass the
    // failure on.
    EXPECT_TRUE(dinput::Failed(input->ConfigureDevices(nullptr, &params, dinput::DICD_EDIT, nullptr)));
    input->Release();
}

// SDL's virtual devices stand in for a person's hands: a game controller and
// a flight stick, plugged in, moved and pulled out while the source runs.
TEST_F(InputLayer, TheSdlSourceReadsControllersAsPadsAndOtherJoysticksThroughDirectInput) {
    std::string why;
    std::unique_ptr<inputlayer::SdlSource> sdl = inputlayer::SdlSource::Create(why);
    if (sdl == nullptr) GTEST_SKIP() << "SDL's game controllers do not start here: " << why;
    Hardware& hardware = Hardware::Get();
    // Installed before the virtual devices exist, so they reach the source as hot-plugged and not
    // through the controllers there from the start.
    hardware.Install(std::move(sdl));

    SDL_VirtualJoystickDesc padShape{};
    padShape.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    padShape.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // With one axis and one button for each of SDL's controller controls, the SDL_CONTROLLER
    // constants can serve as raw indices when the controls are set below.
    padShape.naxes = SDL_CONTROLLER_AXIS_MAX;
    padShape.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    padShape.vendor_id = 0x045E;
    padShape.product_id = 0x028E;
    SDL_VirtualJoystickDesc stickShape{};
    stickShape.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    stickShape.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    stickShape.naxes = 2;
    stickShape.nbuttons = 4;
    stickShape.nhats = 1;
    const int padIndex = SDL_JoystickAttachVirtualEx(&padShape);
    const int stickIndex = SDL_JoystickAttachVirtualEx(&stickShape);
    ASSERT_GE(padIndex, 0) << SDL_GetError();
    ASSERT_GE(stickIndex, 0) << SDL_GetError();
    // Our own references, to move the virtual controls.
    SDL_Joystick* pad = SDL_JoystickOpen(padIndex);
    SDL_Joystick* stick = SDL_JoystickOpen(stickIndex);
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(stick, nullptr);
    hardware.Pump();

    // Plugged in: the controller takes XInput slot 0, the stick becomes a
    // DirectInput controller of its own shape.
    EXPECT_TRUE(hardware.GetPad(0).connected);
    EXPECT_EQ(hardware.GetPad(0).vendor, 0x045E);
    EXPECT_EQ(hardware.GetPad(0).product, 0x028E);
    EXPECT_FALSE(hardware.GetPad(1).connected);
    const Hardware::Joystick* joystick = nullptr;
    for (const Hardware::Joystick& each : hardware.GetJoysticks()) {
        // A negative padSlot marks a joystick that is not an XInput pad, which leaves the stick.
        if (each.attached && each.padSlot < 0) joystick = &each;
    }
    ASSERT_NE(joystick, nullptr);
    // The handle is kept, not the pointer, and the joystick is looked up again after each pump, so
    // nothing here relies on its address staying the same.
    const uint32_t joystickHandle = joystick->handle;
    EXPECT_EQ(joystick->shape.axes, 2);
    EXPECT_EQ(joystick->shape.buttons, 4);
    EXPECT_EQ(joystick->shape.povs, 1);

    // SDL counts a stick's Y downwards and a trigger to 32767; XInput counts
    // up and to 255.
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 7000);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -20000);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    SDL_JoystickSetVirtualAxis(stick, 1, -32768);
    SDL_JoystickSetVirtualButton(stick, 2, 1);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHTUP);
    // Read before the pump, which is what carries the changes above into the pad.
    const uint32_t packet = hardware.GetPad(0).state.packetNumber;
    hardware.Pump();
    const xinput::Gamepad& state = hardware.GetPad(0).state.gamepad;
    EXPECT_EQ(state.buttons, xinput::XINPUT_GAMEPAD_A | xinput::XINPUT_GAMEPAD_DPAD_LEFT);
    EXPECT_EQ(state.thumbLX, 7000);
    EXPECT_EQ(state.thumbLY, 20000);
    EXPECT_EQ(state.leftTrigger, 255);
    EXPECT_EQ(state.rightTrigger, 0);
    EXPECT_NE(hardware.GetPad(0).state.packetNumber, packet);
    joystick = hardware.FindJoystick(joystickHandle);
    ASSERT_NE(joystick, nullptr);
    // A DirectInput axis keeps SDL's sign, unlike the pad's Y axis, which is turned round.
    EXPECT_EQ(joystick->axes[1], -32768);
    EXPECT_TRUE(joystick->buttons[2]);
    EXPECT_FALSE(joystick->buttons[0]);
    EXPECT_EQ(joystick->povs[0], 4500u);

    // Pulled out: the slot empties and the controller is gone.
    SDL_JoystickClose(pad);
    SDL_JoystickClose(stick);
    // Counting down, because detaching a device moves the later ones to lower indices. Real
    // controllers on the machine are left alone.
    for (int32_t index = SDL_NumJoysticks() - 1; index >= 0; --index) {
        if (SDL_JoystickIsVirtual(index)) SDL_JoystickDetachVirtual(index);
    }
    hardware.Pump();
    EXPECT_FALSE(hardware.GetPad(0).connected);
    // A joystick that was pulled out can still be found by its handle; only its attached flag
    // tells that it is gone.
    joystick = hardware.FindJoystick(joystickHandle);
    ASSERT_NE(joystick, nullptr);
    EXPECT_FALSE(joystick->attached);
}

TEST(SdlInputTables, KeysAndHatsBecomeDirectInputsScanCodesAndAngles) {
    // SDL's scan codes are USB keyboard usages, numbered quite differently from DirectInput's, so
    // each pair comes from a table and not from a sum.
    EXPECT_EQ(inputlayer::SdlSource::ScanCodeOf(4), 0x1Eu);     // A
    EXPECT_EQ(inputlayer::SdlSource::ScanCodeOf(225), 0x2Au);   // left Shift
    EXPECT_EQ(inputlayer::SdlSource::ScanCodeOf(82), 0xC8u);    // up arrow
    EXPECT_EQ(inputlayer::SdlSource::ScanCodeOf(43), 0x0Fu);    // Tab
    // 1000 lies beyond SDL's 512 scan codes and must give 0, not a read past a table.
    EXPECT_EQ(inputlayer::SdlSource::ScanCodeOf(1000), 0u);
    EXPECT_EQ(inputlayer::SdlSource::PovAngleOf(0x01 | 0x02), 4500u);  // up and right
    // A centred hat needs a value of its own, since an angle of 0 means up.
    EXPECT_EQ(inputlayer::SdlSource::PovAngleOf(0x00), Hardware::kNoPovAngle);
}

}  // namespace
