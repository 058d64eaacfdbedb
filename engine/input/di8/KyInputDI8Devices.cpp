// Reading the keyboard, the mouse and game controllers through DirectInput,
// and pads through XInput.
//
// Index: [Keyboard]; [Mouse]; [DirectInput pad]; [XInput pad].
#include "engine/input/di8/KyInputDI8Devices.h"

#include <cstdlib>

#include "engine/input/di8/KyDI8InputSystem.h"

namespace {

using dinput::Result;

// Results that mean the keyboard or the mouse was taken away.
bool IsLostResult(Result result) {
    // Callers turn these three results into kKyInputDeviceLost and every other failure into
    // kKyInputReadFailed. The keyboard's Update also acquires the device again on them, so a code
    // added here changes its recovery as well as its answer.
    return result == dinput::DIERR_INPUTLOST || result == dinput::DIERR_NOTACQUIRED ||
           result == dinput::DIERR_OTHERAPPHASPRIO;
}

// The answer of a device's own Acquire operation.
KyInputResult AcquireAnswer(Result result) {
    // Failures are tested, not equality with one success code, because DirectInput answers
    // S_FALSE, a success, when the device was acquired already.
    if (!dinput::Failed(result)) return kKyInputSuccess;
    return IsLostResult(result) ? kKyInputDeviceLost : kKyInputReadFailed;
}

// Key codes 84-144 by their DirectInput scan code (codes 1-83 are scan
// codes 0x01-0x53).
constexpr uint8_t kHighScanCodes[] = {
    0x56, 0x57, 0x58, 0x64, 0x65, 0x66, 0x70, 0x73, 0x79, 0x7B, 0x7D, 0x7E, 0x8D,  // 84-96
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,                                  // 97-104
    0x99, 0x9C, 0x9D, 0xA0, 0xA1, 0xA2, 0xA4, 0xAE, 0xB0, 0xB2, 0xB3, 0xB5, 0xB7,  // 105-117
    0xB8, 0xC5, 0xC7, 0xC8, 0xC9, 0xCB, 0xCD, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3,        // 118-129
    0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE3,                                            // 130-135
    0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED,                          // 136-144
};
// The check covers the number of entries, 61, and not their order. ScanCodeOfKey finds an entry by
// its position, so a code inserted in the middle would shift every key after it.
static_assert(std::size(kHighScanCodes) == 144 - 83, "one scan code per key code 84-144");

// The buttons of controls 9-20.
constexpr int32_t kButtonOfControl[] = {KYGP_RUP, KYGP_RDOWN, KYGP_RLEFT, KYGP_RRIGHT,
                                        KYGP_L1,  KYGP_R1,    KYGP_START, KYGP_SELECT,
                                        KYGP_L2,  KYGP_R2,    KYGP_A,     KYGP_B};

}  // namespace

KY_IMPLEMENT_RTTI(KyInputDI8Keyboard, KyInputKeyboard)
KY_IMPLEMENT_RTTI(KyInputDI8Mouse, KyInputMouse)
KY_IMPLEMENT_RTTI(KyInputDI8GamePad, KyInputGamePad)
KY_IMPLEMENT_RTTI(KyInputXInputGamePad, KyInputGamePad)

//===-- [Keyboard] -------------------------------------------------------===//

uint32_t KyInputDI8Keyboard::ScanCodeOfKey(int32_t key) {
    // Key 30 is scan code 30 (0x1E); key 84 takes entry 0 of the table, 0x56, and key 144 takes
    // entry 60, 0xED. No key has scan code 0, which is why 0 can stand for none.
    if (key >= 1 && key <= 83) return static_cast<uint32_t>(key);
    if (key > 83 && key <= kMaxKeyCode) return kHighScanCodes[key - 84];
    return 0;
}

// The order of the steps matters: DirectInput wants the data format and the buffer size set before
// the device is acquired, and the state can be read only after that. Each failure ends the set-up
// early but keeps the reference, which the destructor gives back.
KyInputDI8Keyboard::KyInputDI8Keyboard(KyInputDeviceInfo* info,
                                       dinput::IDirectInputDevice8* device, uint32_t flags)
    : KyInputKeyboard(info), m_device(device) {
    // Builds the inverse of ScanCodeOfKey, for example entry 0x8D holds key 96. Scan codes without
    // a key keep 0, which the readers skip. This comes before the null check, so KeyOfScanCode
    // works without a device too.
    for (int32_t key = 1; key <= kMaxKeyCode; ++key) m_keyOfScanCode[ScanCodeOfKey(key)] = key;
    if (m_device == nullptr) return;
    m_device->AddRef();
    dinput::PropertyValue buffer;
    buffer.value = m_bufferSize;
    if (dinput::Failed(m_device->SetDataFormat(dinput::DataFormat::Keyboard)) ||
        dinput::Failed(m_device->SetProperty(dinput::Property::BufferSize, buffer)) ||
        dinput::Failed(m_device->SetCooperativeLevel(KyDI8InputSystem::GetWindowHandle(),
                                                     KyDI8CooperativeLevel(flags)))) {
        m_lastError = kKyInputDeviceSetupFailed;
        return;
    }
    // Not final: the next Update finds the device not acquired and tries again through Acquire.
    if (dinput::Failed(m_device->Acquire())) {
        m_lastError = kKyInputDeviceLost;
        return;
    }
    // The buffer reports changes only, so a key already held at this moment has to come from the
    // full state.
    RefreshState();
}

KyInputDI8Keyboard::~KyInputDI8Keyboard() {
    if (m_device != nullptr) {
        m_device->Unacquire();
        m_device->Release();
    }
}

// Expects a device: the constructor and Acquire have both checked for null before they call it.
KyInputResult KyInputDI8Keyboard::RefreshState() {
    uint8_t state[256] = {};
    const Result read = m_device->GetDeviceState(sizeof(state), state);
    if (dinput::Failed(read)) {
        // The keys stay as they were.
        return m_lastError = IsLostResult(read) ? kKyInputDeviceLost : kKyInputReadFailed;
    }
    // Cleared only after the read succeeded, so that a failed read cannot drop held keys. From
    // here each key not reported down counts as up.
    ClearKeys();
    for (uint32_t scan = 0; scan < 256; ++scan) {
        // DirectInput sets the high bit of a key's byte while the key is down.
        if ((state[scan] & 0x80) != 0 && m_keyOfScanCode[scan] != 0) SetKey(m_keyOfScanCode[scan], true);
    }
    return kKyInputSuccess;
}

// Empties the device's buffer into the key states. The previous state is saved first, whatever the
// read brings, so a key that was pressed in one update no longer counts as new in the next.
KyInputResult KyInputDI8Keyboard::Update() {
    m_lastError = kKyInputSuccess;
    SaveLastState();
    if (m_device == nullptr) return m_lastError = kKyInputBadDevice;
    constexpr uint32_t kReadSize = 16;
    dinput::ObjectData items[kReadSize];
    for (;;) {
        // The count goes in as the capacity and comes back as the number of items read, so it must
        // be set again each round. A full buffer of 64 items takes four rounds and a fifth that
        // finds it empty.
        uint32_t count = kReadSize;
        const Result read = m_device->GetDeviceData(sizeof(dinput::ObjectData), items, &count, 0);
        if (dinput::Failed(read)) {
            // Changes made during the loss were not buffered. Acquire therefore reads the whole
            // keyboard, and its answer becomes the answer of this update.
            if (IsLostResult(read)) return Acquire();
            return m_lastError = kKyInputReadFailed;
        }
        if (count == 0) break;
        for (uint32_t i = 0; i < count; ++i) {
            // In the keyboard format an item's offset is the scan code, and the high bit of its
            // data tells a press from a release.
            const int32_t key = KeyOfScanCode(items[i].offset);
            if (key != 0) SetKey(key, (items[i].data & 0x80) != 0);
        }
    }
    return m_lastError = kKyInputSuccess;
}

KyInputResult KyInputDI8Keyboard::Unacquire() {
    if (m_device != nullptr) m_device->Unacquire();
    return kKyInputSuccess;
}

// A refusal is kept as the last error, while a missing device is only answered. After success all
// keys are read again, since the buffer says nothing of keys that moved while the device was not
// acquired.
KyInputResult KyInputDI8Keyboard::Acquire() {
    if (m_device == nullptr) return kKyInputBadDevice;
    const KyInputResult result = AcquireAnswer(m_device->Acquire());
    if (result != kKyInputSuccess) return m_lastError = result;
    RefreshState();
    return kKyInputSuccess;
}

//===-- [Mouse] ----------------------------------------------------------===//

KyInputDI8Mouse::KyInputDI8Mouse(KyInputDeviceInfo* info, dinput::IDirectInputDevice8* device,
                                 uint32_t flags)
    : KyInputMouse(info), m_device(device) {
    if (m_device == nullptr) return;
    m_device->AddRef();
    dinput::PropertyValue buffer;
    buffer.value = m_bufferSize;
    // All three must succeed before the device is acquired. After a failure the reference is still
    // held until the destructor runs.
    if (dinput::Failed(m_device->SetDataFormat(dinput::DataFormat::Mouse2)) ||
        dinput::Failed(m_device->SetCooperativeLevel(KyDI8InputSystem::GetWindowHandle(),
                                                     KyDI8CooperativeLevel(flags))) ||
        dinput::Failed(m_device->SetProperty(dinput::Property::BufferSize, buffer))) {
        m_lastError = kKyInputDeviceSetupFailed;
        return;
    }
    // The mouse stays usable after this, because Update acquires the device before it reads.
    if (dinput::Failed(m_device->Acquire())) m_lastError = kKyInputDeviceLost;
}

KyInputDI8Mouse::~KyInputDI8Mouse() {
    if (m_device != nullptr) {
        m_device->Unacquire();
        m_device->Release();
    }
}

// Reads the buffer item by item, sums the motion and applies button changes in the order they
// happened. A failed read ends the loop, but what was read before it still reaches the axes and
// buttons.
KyInputResult KyInputDI8Mouse::Update() {
    if (m_device == nullptr) return m_lastError = kKyInputBadDevice;
    m_changedButtons = 0;
    // The result is not looked at: if the device could not be acquired, the read below fails and
    // gives the reason.
    m_device->Acquire();
    int32_t motion[kAxisCount] = {};
    KyInputResult result = kKyInputSuccess;
    for (;;) {
        dinput::ObjectData item;
        uint32_t count = 1;
        const Result read = m_device->GetDeviceData(sizeof(item), &item, &count, 0);
        if (dinput::Failed(read)) {
            result = IsLostResult(read) ? kKyInputDeviceLost : kKyInputReadFailed;
            break;
        }
        if (count == 0) break;
        // Offsets 0, 4 and 8 are the axes 0, 1 and 2. Motion is relative, so items add up: 5 and
        // then -2 give 3. The cast restores the sign of the unsigned data.
        if (item.offset <= dinput::DIMOFS_Z && item.offset % 4 == 0) {
            motion[item.offset / 4] += static_cast<int32_t>(item.data);
        } else if (item.offset >= dinput::DIMOFS_BUTTON0 && item.offset < dinput::DIMOFS_BUTTON0 + 8) {
            const uint32_t index = item.offset - dinput::DIMOFS_BUTTON0;
            const uint32_t bit = 1u << index;
            KyInputButtonState& button = m_buttons[index];
            m_changedButtons |= bit;
            // Saved for each item, not once per update, so the last state is the one before the
            // latest change. A press and a release within one update end as up with down before
            // it, which reads as a release.
            button.SaveLast();
            if ((item.data & 0x80) != 0) {
                button.value = 255;
                button.down = true;
                // Taken before the button's own bit is added, so it names what was held already.
                // With button 0 down (bit 1), pressing button 1 stores 1 and then makes
                // m_modifiers 3.
                button.modifiers = m_modifiers;
                m_modifiers |= bit;
            } else {
                button.value = 0;
                button.down = false;
                button.modifiers = 0;
                m_modifiers &= ~bit;
            }
        }
        m_device->Acquire();
    }
    m_lastError = result;
    // The sum goes in unscaled. An update without motion gives 0, so the axes hold the motion of
    // one update and not a position.
    for (int32_t axis = 0; axis < kAxisCount; ++axis) {
        m_axes[axis].previousMapped = m_axes[axis].mapped;
        m_axes[axis].mapped = motion[axis];
    }
    for (int32_t index = 0; index < kButtonCount; ++index) {
        // Buttons without an item still need their last state moved on, or a press would look new
        // again. Changed buttons were saved in the loop, and a second save would wipe out their
        // change.
        if ((m_changedButtons & (1u << index)) == 0) m_buttons[index].SaveLast();
    }
    uint32_t flush = dinput::INFINITE;
    // With a null array and an INFINITE count DirectInput discards whatever is still in the
    // buffer. The answer stays that of the read loop.
    m_device->GetDeviceData(sizeof(dinput::ObjectData), nullptr, &flush, 0);
    return m_lastError;
}

KyInputResult KyInputDI8Mouse::Unacquire() {
    if (m_device != nullptr) m_device->Unacquire();
    return kKyInputSuccess;
}

// Leaves the last error alone and reads no state; the next Update starts from the buffer.
KyInputResult KyInputDI8Mouse::Acquire() {
    if (m_device == nullptr) return kKyInputBadDevice;
    return AcquireAnswer(m_device->Acquire());
}

//===-- [DirectInput pad] ------------------------------------------------===//

KyInputDI8GamePad::KyInputDI8GamePad(KyInputDeviceInfo* info,
                                     dinput::IDirectInputDevice8* device, int32_t axisMin,
                                     int32_t axisMax)
    : KyInputGamePad(info, axisMin, axisMax), m_device(device) {
    // With equal raw and mapped ranges the axis data needs no scaling. It is set before the null
    // check, so the axes are ready without a device as well.
    for (int32_t axis = 0; axis < kAxisCount; ++axis) SetAxisRawRange(axis, axisMin, axisMax);
    if (m_device == nullptr) return;
    m_device->AddRef();
    dinput::PropertyValue deadZone;
    deadZone.value = kDeadZone;
    // 2500 ten-thousandths is a quarter of the range. The pad is acquired here only once the dead
    // zone is set; Update acquires it anyway before it reads.
    if (!dinput::Failed(m_device->SetProperty(dinput::Property::DeadZone, deadZone)) &&
        dinput::Failed(m_device->Acquire())) {
        m_lastError = kKyInputDeviceLost;
    }
}

KyInputDI8GamePad::~KyInputDI8GamePad() {
    if (m_device != nullptr) {
        m_device->Unacquire();
        m_device->Release();
    }
}

// Spreads one item by its control number over the axes, the cross or a button, and marks what it
// touched so that Update does not save that last state again. Numbers above 20 have no effect.
void KyInputDI8GamePad::Apply(uint32_t control, uint32_t data) {
    if (control < 8) {
        SetAxis(static_cast<int32_t>(control), static_cast<int32_t>(data));
        m_changedAxes |= 1u << control;
        return;
    }
    if (control == 8) {
        // The hat: hundredths of a degree clockwise from up; centred is all ones.
        struct Direction {
            uint32_t angle;
            bool up, down, left, right;
        };
        static constexpr Direction kDirections[] = {
            {0, true, false, false, false},         {4500, true, false, false, true},
            {9000, false, false, false, true},      {13500, false, true, false, true},
            {18000, false, true, false, false},     {22500, false, true, true, false},
            {27000, false, false, true, false},     {31500, true, false, true, false},
            {0xFFFFFFFF, false, false, false, false},
        };
        // Only exact angles match; at any other value the cross keeps its buttons. 4500 holds up
        // and right and releases down and left, and the centred value releases all four.
        for (const Direction& direction : kDirections) {
            if (direction.angle != data) continue;
            const bool held[4] = {direction.up, direction.down, direction.left, direction.right};
            // The button number is also the index into held, so KYGP_LUP to KYGP_LRIGHT must stay
            // 0 to 3 in the order up, down, left, right. The mask 0xF below rests on the same
            // numbers.
            for (int32_t button = KYGP_LUP; button <= KYGP_LRIGHT; ++button) {
                if (held[button]) SetButton(button, 255);
                else ReleaseButton(button);
            }
            break;
        }
        m_changedButtons |= 0xF;
        return;
    }
    if (control <= 20) {
        // Control 9 is entry 0, KYGP_RUP, and control 20 is entry 11, KYGP_B.
        const int32_t button = kButtonOfControl[control - 9];
        if (data != 0) SetButton(button, 255);
        else ReleaseButton(button);
        m_changedButtons |= 1u << button;
    }
}

// Acquires, polls, then reads at most kReadSize items in one go; what is left in the buffer waits
// for the next update. Each failure returns before the states are touched, so the pad keeps its
// last known values.
KyInputResult KyInputDI8GamePad::Update() {
    m_lastError = kKyInputSuccess;
    m_pressedMask = 0;
    if (m_device == nullptr) return m_lastError = kKyInputBadDevice;
    const Result acquired = m_device->Acquire();
    if (dinput::Failed(acquired)) {
        // An unplugged pad is marked lost but keeps its device. As each update acquires anew, the
        // first one that succeeds makes it ready again without reopening it.
        if (acquired == dinput::DIERR_INPUTLOST || acquired == dinput::DIERR_NOTACQUIRED ||
            acquired == dinput::DIERR_UNPLUGGED) {
            m_status = kStatusLost;
            return m_lastError = kKyInputPadUnplugged;
        }
        return m_lastError = kKyInputBadDevice;
    }
    m_status = kStatusReady;
    // Some controllers deliver data only when polled, so this has to come before the buffer is
    // read.
    if (dinput::Failed(m_device->Poll())) return m_lastError = kKyInputBadDevice;
    dinput::ObjectData items[kReadSize];
    uint32_t count = kReadSize;
    if (dinput::Failed(m_device->GetDeviceData(sizeof(dinput::ObjectData), items, &count, 0))) {
        // A failed read is reported as one, not as success.
        return m_lastError = kKyInputReadFailed;
    }
    // Nothing changed, but the last states must still catch up with the current ones, or a press
    // would be seen twice.
    if (count == 0) {
        SaveLastState();
        return m_lastError;
    }
    m_changedButtons = 0;
    m_changedAxes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The action map put the control number into the item's application data, so the offset is
        // not needed.
        Apply(static_cast<uint32_t>(items[i].appData), items[i].data);
    }
    for (int32_t button = 0; button < kButtonCount; ++button) {
        if ((m_changedButtons & (1u << button)) == 0) m_buttons[button].SaveLast();
    }
    for (int32_t axis = 0; axis < kAxisCount; ++axis) {
        if ((m_changedAxes & (1u << axis)) == 0) m_axes[axis].SaveLast();
    }
    return m_lastError;
}

KyInputResult KyInputDI8GamePad::Unacquire() {
    if (m_device != nullptr) m_device->Unacquire();
    return kKyInputSuccess;
}

KyInputResult KyInputDI8GamePad::Acquire() {
    if (m_device == nullptr) return kKyInputBadDevice;
    return AcquireAnswer(m_device->Acquire());
}

//===-- [XInput pad] -----------------------------------------------------===//

KyInputXInputGamePad::KyInputXInputGamePad(KyInputDeviceInfo* info, KyDI8InputSystem* system,
                                           int32_t axisMin, int32_t axisMax)
    : KyInputGamePad(info, axisMin, axisMax), m_system(system) {
    // Only the four stick axes get the raw range of a 16-bit thumb value; the mapped range is the
    // one given to the base class.
    for (int32_t axis = 0; axis < 4; ++axis) SetAxisRawRange(axis, -32768, 32767);
}

// Turns an XInput state into the pad's buttons and axes. The last state is saved even when the
// packet is an old one, so a button held without change stops counting as newly pressed.
void KyInputXInputGamePad::ApplyState(const xinput::State& state) {
    SaveLastState();
    // XInput changes the packet number only when the controls change. m_lastPacket starts as all
    // ones, so a first packet numbered 0 is still applied.
    if (state.packetNumber == m_lastPacket) return;
    const xinput::Gamepad& pad = state.gamepad;
    // The triggers carry a pressure of 0 to 255 and so stay out of the on/off table below.
    SetAnalogButton(KYGP_L2, pad.leftTrigger);
    SetAnalogButton(KYGP_R2, pad.rightTrigger);
    struct Digital {
        uint16_t bit;
        int32_t button;
    };
    // The four face buttons go by position: the lower one, A, becomes KYGP_RDOWN. KYGP_A and
    // KYGP_B are the presses of the two sticks.
    static constexpr Digital kDigital[] = {
        {xinput::XINPUT_GAMEPAD_DPAD_UP, KYGP_LUP},
        {xinput::XINPUT_GAMEPAD_DPAD_DOWN, KYGP_LDOWN},
        {xinput::XINPUT_GAMEPAD_DPAD_LEFT, KYGP_LLEFT},
        {xinput::XINPUT_GAMEPAD_DPAD_RIGHT, KYGP_LRIGHT},
        {xinput::XINPUT_GAMEPAD_A, KYGP_RDOWN},
        {xinput::XINPUT_GAMEPAD_B, KYGP_RRIGHT},
        {xinput::XINPUT_GAMEPAD_X, KYGP_RLEFT},
        {xinput::XINPUT_GAMEPAD_Y, KYGP_RUP},
        {xinput::XINPUT_GAMEPAD_LEFT_SHOULDER, KYGP_L1},
        {xinput::XINPUT_GAMEPAD_RIGHT_SHOULDER, KYGP_R1},
        {xinput::XINPUT_GAMEPAD_LEFT_THUMB, KYGP_A},
        {xinput::XINPUT_GAMEPAD_RIGHT_THUMB, KYGP_B},
        {xinput::XINPUT_GAMEPAD_START, KYGP_START},
        {xinput::XINPUT_GAMEPAD_BACK, KYGP_SELECT},
    };
    for (const Digital& digital : kDigital) {
        const bool set = (pad.buttons & digital.bit) != 0;
        // A button is touched only when it changes, so one that is held is not set afresh by each
        // new packet.
        if (set && !IsButtonDown(digital.button)) SetButton(digital.button, 255);
        if (!set && IsButtonDown(digital.button)) ReleaseButton(digital.button);
    }
    // The dead zone of the sticks: the axis dead-zone fraction of 32 × 1024.
    constexpr int32_t kThreshold = static_cast<int32_t>(KyInputAxisState::kDeadZone * 32 * 1024);
    // XInput counts up as positive, this pad as negative. The values are widened before the sign
    // is turned, because the negative of -32768 does not fit in 16 bits.
    const int32_t thumbs[4] = {pad.thumbLX, -static_cast<int32_t>(pad.thumbLY), pad.thumbRX,
                               -static_cast<int32_t>(pad.thumbRY)};
    for (int32_t axis = 0; axis < 4; ++axis) {
        // Each axis is tested alone and must exceed the threshold; a value equal to it still
        // counts as rest.
        SetAxis(axis, std::abs(thumbs[axis]) > kThreshold ? thumbs[axis] : 0);
    }
    m_lastPacket = state.packetNumber;
}

// The system reads the slot first, since that call fills the block used next and notes a
// connection or disconnection. The port of the info is the XInput user index, 0 without an info.
KyInputResult KyInputXInputGamePad::Update() {
    m_pressedMask = 0;
    const uint32_t userIndex = static_cast<uint32_t>(m_info != nullptr ? m_info->GetPort() : 0);
    m_system->PollXInputPad(userIndex);
    ApplyState(m_system->GetXInputBlock(userIndex).state);
    if (m_status == kStatusDisconnected) {
        // Moving on from disconnected to lost is what makes the loss an answer of one update only;
        // later ones succeed while the pad stays lost.
        m_status = kStatusLost;
        return m_lastError = kKyInputDeviceLost;
    }
    return kKyInputSuccess;
}

// The value is cut to its low 16 bits, so 0x1FFFF becomes 0xFFFF. An unknown motor changes
// nothing, though apply still sends the values already requested.
void KyInputXInputGamePad::SetMotorValue(int32_t motor, uint32_t value, bool apply) {
    if (motor >= 0 && motor < 2) m_requested[motor] = static_cast<uint16_t>(value);
    if (apply) ApplyRumble();
}

// Gives the requested speed, which may not have been sent yet.
bool KyInputXInputGamePad::GetMotorValue(int32_t motor, uint32_t& value) {
    value = motor >= 0 && motor < 2 ? m_requested[motor] : 0;
    return motor >= 0 && motor < 2;
}

// Sends both motors together, including a speed set earlier without apply. While the XInput
// library is not loaded the values are just kept.
void KyInputXInputGamePad::ApplyRumble() {
    m_sent = xinput::Vibration{m_requested[0], m_requested[1]};
    if (xinput::SetStateFunction setState = KyDI8InputSystem::GetXInputSetState()) {
        setState(static_cast<uint32_t>(m_info != nullptr ? m_info->GetPort() : 0), &m_sent);
    }
}

// Takes effect at once, and the flag makes no difference.
void KyInputXInputGamePad::StopRumble(bool) {
    m_requested[0] = 0;
    m_requested[1] = 0;
    ApplyRumble();
}
