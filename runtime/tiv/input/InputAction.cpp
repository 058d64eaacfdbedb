// Input actions: their keys, their attributes in the action-map file, and
// their evaluation against the devices' state.
//
// Index: [Common] creation, keys, the common attributes, the digital rule;
// [ACTION]; [DPAD]; [STICK]; [MOUSE].
#include "runtime/tiv/input/InputAction.h"

#include <tinyxml.h>

#include <cmath>
#include <numbers>

#include "engine/input/KyInputSemantics.h"
#include "engine/input/KyInputSystem.h"
#include "runtime/tiv/input/InputMapText.h"

namespace {

// Pad axes and buttons report 0-255 to actions; sticks and the mouse's
// motion are scaled by 127.
constexpr float kPadButtonScale = 255.0f;
constexpr float kStickScale = 127.0f;
// Differences up to this size count as no change. One raw step on a pad's 0-255 scale is 1/255,
// about 0.0039, so it still registers.
constexpr float kAnalogEpsilon = 1e-6f;

// The control's own bit in a modifier word, with the shift taken modulo 32
// as the processor does.
uint32_t OwnBit(int32_t control) {
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined in C++, hence
    // the mask. Control 33 gives bit 1, and the unset control -1 gives bit 31.
    return 1u << (static_cast<uint32_t>(control) & 31u);
}

bool ModifiersMatch(uint32_t device, uint32_t wanted, int32_t control) {
    // Pressing the control may set its own bit in the device's word, so that one extra bit is
    // tolerated and no other. With wanted 0 and control 3, device words 0 and 8 match but 9 does
    // not.
    return device == wanted || device == (wanted | OwnBit(control));
}

bool InWindow(float value, float low, float high) {
    // Both ends belong to the window. A NaN value fails both comparisons and is outside.
    return low <= value && value <= high;
}

// A range test passes when its ends are equal.
bool RangeTest(float value, float low, float high) {
    // Stick ranges start as 0 and 0, so an axis whose range was never set is not restricted.
    return low == high || InWindow(value, low, high);
}

}  // namespace

//===-- [Common] ---------------------------------------------------------===//

InputAction* InputAction::Create(uint32_t classId) {
    // The caller owns the new object. An id outside these four gives null, which the caller has to
    // check before calling Load.
    switch (classId) {
        case kSemanticClassID: return new InputSemanticAction();
        case kDPadClassID: return new InputDPadAction();
        case kStickClassID: return new InputStickAction();
        case kMouseClassID: return new InputMouseAction();
        default: return nullptr;
    }
}

uint32_t InputAction::KeyBase() const {
    // The low flag byte lands in bits 16-23 and the low byte of the device id in bits 24-31; the
    // low 16 bits stay zero for the subclasses to fill. Flags 0x41 on device 2 give 0x02410000.
    // The REVERSE flags lie above the low byte, and the modifiers are not used, so neither affects
    // the key.
    return ((flags & 0xFFu) ^ (static_cast<uint32_t>(deviceId) << 8)) << 16;
}

uint32_t InputAction::GetKey() const {
    return KeyBase();
}

void InputAction::Reverse(Outputs& outputs) const {
    // DPAD, STICK and MOUSE call this as their last step and only when they fire, so their change
    // and range tests work on unreversed coordinates. ACTION does not call it, and `value` keeps
    // its sign.
    if (Has(kReverseXAxis)) outputs.x = -outputs.x;
    if (Has(kReverseYAxis)) outputs.y = -outputs.y;
    if (Has(kReverseZAxis)) outputs.z = -outputs.z;
}

bool InputAction::Load(const TiXmlElement& element, const InputNameTables& tables) {
    // The first failure ends the common part; the action still stays.
    if (!InputMapText::ReadFlagList(element, "Flags", tables.flags, flags)) return true;
    // A missing AppData does not end the reading, because Save leaves the attribute out when it is
    // 0.
    if (!InputMapText::ReadInteger(element, "AppData", appData)) appData = 0;
    // Without a DeviceID the modifiers are not read either, and they keep their earlier value.
    if (!InputMapText::ReadInteger(element, "DeviceID", deviceId)) return true;
    InputMapText::ReadFlagList(element, "Modifiers", tables.modifiers, modifiers);
    return true;
}

bool InputAction::Save(TiXmlElement& element, const InputNameTables& tables) const {
    InputMapText::WriteFlagList(element, "Flags", tables.flags, flags);
    if (appData != 0) InputMapText::WriteInteger(element, "AppData", appData);
    InputMapText::WriteInteger(element, "DeviceID", deviceId);
    InputMapText::WriteFlagList(element, "Modifiers", tables.modifiers, modifiers);
    // Load does not read this attribute back: the class must be known before an object exists,
    // since Create picks the type from it.
    InputMapText::WriteNameOrNumber(element, "ActionClsID", tables.actionClasses, m_classId);
    return true;
}

bool InputAction::EvaluateDigital(bool wentActive, bool wentInactive, bool isActive,
                                  float& value) const {
    // The order of the three tests decides ties. If one poll reports both a press and a release,
    // ON_ACTIVATE wins with value 1. A press without ON_ACTIVATE falls through and can still fire
    // as CONTINUOUS.
    if (Has(kOnActivate) && wentActive) {
        value = 1.0f;
        return true;
    }
    if (Has(kOnDeactivate) && wentInactive) {
        value = 0.0f;
        return true;
    }
    if (Has(kContinuous) && isActive) {
        value = 1.0f;
        return true;
    }
    // `value` is left alone here, so a pad button that does not fire keeps the reading EvaluatePad
    // stored before the call.
    return false;
}

//===-- [ACTION] ---------------------------------------------------------===//

void InputSemanticAction::SetSemantic(uint32_t semantic) {
    // The evaluators test the semantic for the device type but address the device by the control,
    // so both must change together. Set them through this method only.
    m_semantic = semantic;
    m_control = KyInputSemantic::SemanticToControl(semantic);
}

uint32_t InputSemanticAction::GetKey() const {
    // The whole semantic is mixed in, so any bits it has above the low 16 also alter the flag and
    // device part of the key.
    return KeyBase() ^ m_semantic;
}

bool InputSemanticAction::Load(const TiXmlElement& element, const InputNameTables& tables) {
    InputAction::Load(element, tables);
    uint32_t semantic = 0;
    // The semantic is the one required attribute: without it there is no control to read, and
    // false makes the caller drop the action. The base Load returns true on every path, so its
    // result needs no test.
    if (!InputMapText::ReadNameOrNumber(element, "Semantic", tables.semantics, semantic)) return false;
    InputMapText::ReadReal(element, "MinRange", minRange);
    InputMapText::ReadReal(element, "MaxRange", maxRange);
    SetSemantic(semantic);
    return true;
}

bool InputSemanticAction::Save(TiXmlElement& element, const InputNameTables& tables) const {
    InputAction::Save(element, tables);
    InputMapText::WriteNameOrNumber(element, "Semantic", tables.semantics, m_semantic);
    InputMapText::WriteReal(element, "MinRange", minRange);
    InputMapText::WriteReal(element, "MaxRange", maxRange);
    return true;
}

bool InputSemanticAction::EvaluateAnalog(float value, float previous) const {
    // RANGED looks for crossings of the window. With 0.5 to 1, going from 0.4 to 0.6 fires
    // ON_ACTIVATE and going back fires ON_DEACTIVATE. Equal ends do not switch the test off here,
    // unlike in RangeTest: 0 to 0 admits only the value 0.
    if (Has(kRanged)) {
        const bool in = InWindow(value, minRange, maxRange);
        const bool was = InWindow(previous, minRange, maxRange);
        return (Has(kOnActivate) && in && !was) || (Has(kOnDeactivate) && !in && was) ||
               (Has(kContinuous) && in);
    }
    if (Has(kContinuous)) return true;
    // A mouse axis reports motion, not position, so a non-zero value is itself the event. Two
    // polls of 5 in a row both fire, although their difference is 0.
    if (KyInputSemantic::IsMouse(m_semantic)) return std::fabs(value) > kAnalogEpsilon;
    return std::fabs(value - previous) > kAnalogEpsilon;
}

bool InputSemanticAction::EvaluateKeyboard(KyInputSystem& system, Outputs& outputs) const {
    const KyInputKeyboard* keyboard = system.GetKeyboard();
    if (keyboard == nullptr) return false;
    // The keyboard's modifiers must match exactly, without the own-bit allowance that mouse and
    // pad controls get.
    if (Has(kUseModifiers) && keyboard->GetModifiers() != modifiers) return false;
    const int32_t key = m_control;
    // Accepts key codes 1 to 255 and also stops the unset control -1.
    if (key <= 0 || key >= 256) return false;
    return EvaluateDigital(keyboard->IsKeyPressed(key), keyboard->IsKeyReleased(key),
                           keyboard->IsKeyDown(key), outputs.value);
}

bool InputSemanticAction::EvaluateMouse(KyInputSystem& system, Outputs& outputs) const {
    const KyInputMouse* mouse = system.GetMouse();
    if (mouse == nullptr) return false;
    if (Has(kUseModifiers) && !ModifiersMatch(mouse->GetModifiers(), modifiers, m_control)) {
        return false;
    }
    if (KyInputSemantic::IsMouseAxis(m_semantic)) {
        // The raw motion of the poll, unscaled.
        outputs.value = static_cast<float>(mouse->GetAxis(m_control));
        // The value is already stored, even if the action does not fire. As it is unscaled,
        // MinRange and MaxRange count raw mouse units here, while for pads they apply to the value
        // divided by 255.
        return EvaluateAnalog(outputs.value, static_cast<float>(mouse->GetLastAxis(m_control)));
    }
    const KyInputButtonState* button = mouse->GetButtonState(m_control);
    if (button == nullptr) return false;
    return EvaluateDigital(button->WasPressed(), button->WasReleased(), button->down, outputs.value);
}

bool InputSemanticAction::EvaluatePad(KyInputSystem& system, int32_t port, Outputs& outputs) const {
    const KyInputGamePad* pad = system.GetGamePad(port);
    if (pad == nullptr) return false;
    if (Has(kUseModifiers) && !ModifiersMatch(pad->GetModifiers(), modifiers, m_control)) {
        return false;
    }
    if (KyInputSemantic::IsPadAxis(m_semantic)) {
        outputs.value = static_cast<float>(pad->GetAxisByCode(m_control)) / kPadButtonScale;
        // The previous reading is scaled like the current one, so the change test and the range
        // limits share one unit. A raw 255 becomes 1.0 and 128 about 0.502.
        return EvaluateAnalog(outputs.value,
                              static_cast<float>(pad->GetLastAxisByCode(m_control)) / kPadButtonScale);
    }
    const KyInputButtonState* button = pad->GetButtonState(m_control);
    outputs.value = static_cast<float>(pad->GetButtonValue(m_control)) / kPadButtonScale;
    // ANALOG treats the button as a pressure value instead of a press. With no button state the
    // previous pressure counts as 0, so any pressure above the epsilon is a change.
    if (Has(kAnalog)) {
        const float previous = button != nullptr ? button->previousValue / kPadButtonScale : 0.0f;
        return EvaluateAnalog(outputs.value, previous);
    }
    // A digital fire replaces the pressure stored above with 1 or 0.
    return EvaluateDigital(pad->IsButtonPressed(m_control), pad->IsButtonReleased(m_control),
                           pad->IsButtonDown(m_control), outputs.value);
}

bool InputSemanticAction::Evaluate(KyInputSystem* system, Outputs& outputs) {
    if (system == nullptr) return false;
    bool fires = false;
    if (KyInputSemantic::IsKeyboard(m_semantic)) {
        fires = EvaluateKeyboard(*system, outputs);
    } else if (KyInputSemantic::IsMouse(m_semantic)) {
        fires = EvaluateMouse(*system, outputs);
    } else if (KyInputSemantic::IsPad(m_semantic)) {
        if (Has(kDeviceSpecific)) {
            // The range check comes first so that GetGamePad is not asked for a port outside the
            // slots.
            fires = deviceId >= 0 && deviceId < KyInputSystem::kPadSlots &&
                    EvaluatePad(*system, deviceId, outputs);
        } else {
            // Ports are tried in ascending order and the first that fires ends the search, so
            // `value` comes from that pad. If none fires, it holds what the last evaluated pad
            // left.
            for (int32_t port = 0; port < KyInputSystem::kPadSlots && !fires; ++port) {
                fires = EvaluatePad(*system, port, outputs);
            }
        }
    }
    if (fires) outputs.appData = appData;
    return fires;
}

//===-- [DPAD] -----------------------------------------------------------===//

void InputDPadAction::SetSemantics(uint32_t up, uint32_t down, uint32_t left, uint32_t right) {
    // The order up, down, left, right is relied on by Evaluate, which reads the held states by the
    // same indices.
    const uint32_t semantics[4] = {up, down, left, right};
    for (int i = 0; i < 4; ++i) {
        m_semantics[i] = semantics[i];
        m_controls[i] = KyInputSemantic::SemanticToControl(semantics[i]);
    }
}

uint32_t InputDPadAction::GetKey() const {
    const uint32_t base = KeyBase();
    // Preset types fit in the low 14 bits, while a custom pad sets bits 14 and 15, so the two
    // kinds cannot share a key. The unset type -1 gives 0x3FFF.
    if (dpadType != 5) return base | (static_cast<uint32_t>(dpadType) & 0x3FFF);
    const uint32_t any = m_semantics[0] | m_semantics[1] | m_semantics[2] | m_semantics[3];
    // XOR ignores order, so the same four semantics assigned to other directions give the same
    // key. Low parts 1, 2, 3 and 4 mix to 4.
    const uint32_t mix = m_semantics[0] ^ m_semantics[1] ^ m_semantics[2] ^ m_semantics[3];
    return (base | (any & 0xF000C000) | 0xC000) ^ (mix & 0x3FFF);
}

bool InputDPadAction::Load(const TiXmlElement& element, const InputNameTables& tables) {
    InputAction::Load(element, tables);
    uint32_t type = 0;
    if (InputMapText::ReadNameOrNumber(element, "DPadType", tables.dpadTypes, type)) {
        dpadType = static_cast<int32_t>(type);
    }
    int32_t semantics[4] = {};
    const char* names[4] = {"UpSemantic", "DownSemantic", "LeftSemantic", "RightSemantic"};
    for (int i = 0; i < 4; ++i) InputMapText::ReadInteger(element, names[i], semantics[i]);
    SetSemantics(static_cast<uint32_t>(semantics[0]), static_cast<uint32_t>(semantics[1]),
                 static_cast<uint32_t>(semantics[2]), static_cast<uint32_t>(semantics[3]));
    return true;
}

bool InputDPadAction::Save(TiXmlElement& element, const InputNameTables& tables) const {
    InputAction::Save(element, tables);
    InputMapText::WriteNameOrNumber(element, "DPadType", tables.dpadTypes,
                                    static_cast<uint32_t>(dpadType));
    const char* names[4] = {"UpSemantic", "DownSemantic", "LeftSemantic", "RightSemantic"};
    for (int i = 0; i < 4; ++i) {
        // Semantics are stored as signed integers and cast back by Load with the same bits:
        // 0x80000001 is written as -2147483647.
        InputMapText::WriteInteger(element, names[i], static_cast<int32_t>(m_semantics[i]));
    }
    return true;
}

bool InputDPadAction::Evaluate(KyInputSystem* system, Outputs& outputs) {
    if (system == nullptr) return false;
    // For a custom pad the up semantic alone picks the device, and all four directions are then
    // read from it. Types other than 0, 1 and 5 read the keyboard.
    const bool onPad = dpadType == 0 || dpadType == 1 ||
                       (dpadType == 5 && !KyInputSemantic::IsKeyboard(m_semantics[0]));
    bool held[4] = {};
    if (onPad) {
        // The port is DeviceID whether or not DEVICE_SPECIFIC is set; there is no search over the
        // pads as in ACTION.
        const KyInputGamePad* pad =
            deviceId >= 0 && deviceId < KyInputSystem::kPadSlots ? system->GetGamePad(deviceId) : nullptr;
        if (pad == nullptr) return false;
        if (Has(kUseModifiers) && pad->GetModifiers() != modifiers) return false;
        for (int i = 0; i < 4; ++i) held[i] = pad->IsButtonDown(m_controls[i]);
    } else {
        const KyInputKeyboard* keyboard = system->GetKeyboard();
        if (keyboard == nullptr) return false;
        if (Has(kUseModifiers) && keyboard->GetModifiers() != modifiers) return false;
        for (int i = 0; i < 4; ++i) held[i] = keyboard->IsKeyDown(m_controls[i]);
    }
    const bool up = held[0];
    const bool down = held[1];
    const bool left = held[2];
    const bool right = held[3];
    // Opposite directions held together cancel to 0. Up and right are positive.
    float x = left == right ? 0.0f : (right ? 1.0f : -1.0f);
    float y = up == down ? 0.0f : (up ? 1.0f : -1.0f);
    if (x != 0.0f && y != 0.0f) {
        // A diagonal has length 1.
        const float half = static_cast<float>(std::sqrt(2.0)) * 0.5f;
        x *= half;
        y *= half;
    }
    // The outputs are written even when the action does not fire, and `value` is 1 even with no
    // direction held.
    outputs.x = x;
    outputs.y = y;
    outputs.value = 1.0f;
    outputs.z = 0.0f;
    bool fires = false;
    if (Has(kContinuous)) {
        fires = true;
    } else if (Has(kOnActivate)) {
        // Any change of direction fires, including the return to the centre. CONTINUOUS above
        // fires on every evaluation, held or not.
        fires = x != lastX || y != lastY;
    }
    // Stored on firing and non-firing calls alike, before Reverse, so the next comparison is
    // between unreversed values. A second call within the same poll therefore sees no change. The
    // early returns above leave the old values in place.
    lastX = x;
    lastY = y;
    if (fires) {
        outputs.appData = appData;
        Reverse(outputs);
    }
    return fires;
}

//===-- [STICK] ----------------------------------------------------------===//

void InputStickAction::SetAxisSemantics(uint32_t x, uint32_t y, uint32_t z) {
    const uint32_t semantics[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        m_semantics[i] = semantics[i];
        m_controls[i] = KyInputSemantic::SemanticToControl(semantics[i]);
    }
}

uint32_t InputStickAction::GetKey() const {
    const uint32_t base = KeyBase();
    // As with DPAD, a custom stick is marked by a bit, here bit 15, that the preset form leaves
    // clear, and its axis semantics are mixed without regard to order.
    if (stickType != kCustomStick) return base | (static_cast<uint32_t>(stickType) & 0x3FFF);
    const uint32_t any = m_semantics[0] | m_semantics[1] | m_semantics[2];
    const uint32_t mix = m_semantics[0] ^ m_semantics[1] ^ m_semantics[2];
    return (base | (any & 0xF0008000) | 0x8000) ^ (mix & 0x3FFF);
}

namespace {
// Minimum and maximum alternate, so axis i has its limits at 2 * i and 2 * i + 1; InRange depends
// on this order.
constexpr const char* kStickRangeNames[6] = {"XMinRange", "XMaxRange", "YMinRange",
                                             "YMaxRange", "ZMinRange", "ZMaxRange"};
constexpr const char* kStickAxisNames[3] = {"XAxisSemantic", "YAxisSemantic", "ZAxisSemantic"};
}  // namespace

bool InputStickAction::Load(const TiXmlElement& element, const InputNameTables& tables) {
    InputAction::Load(element, tables);
    uint32_t type = 0;
    if (InputMapText::ReadNameOrNumber(element, "StickType", tables.stickTypes, type)) {
        stickType = static_cast<int32_t>(type);
    }
    int32_t semantics[3] = {};
    for (int i = 0; i < 3; ++i) InputMapText::ReadInteger(element, kStickAxisNames[i], semantics[i]);
    for (int i = 0; i < 6; ++i) InputMapText::ReadReal(element, kStickRangeNames[i], ranges[i]);
    SetAxisSemantics(static_cast<uint32_t>(semantics[0]), static_cast<uint32_t>(semantics[1]),
                     static_cast<uint32_t>(semantics[2]));
    return true;
}

bool InputStickAction::Save(TiXmlElement& element, const InputNameTables& tables) const {
    InputAction::Save(element, tables);
    InputMapText::WriteNameOrNumber(element, "StickType", tables.stickTypes,
                                    static_cast<uint32_t>(stickType));
    for (int i = 0; i < 3; ++i) {
        InputMapText::WriteInteger(element, kStickAxisNames[i], static_cast<int32_t>(m_semantics[i]));
    }
    for (int i = 0; i < 6; ++i) InputMapText::WriteReal(element, kStickRangeNames[i], ranges[i]);
    return true;
}

bool InputStickAction::InRange(float radius, float x, float y, float z) const {
    float tested[3] = {x, y, z};
    if (Has(kSphericCoords)) {
        // A centred stick divides 0 by 0, and the NaN is given the polar angle pi. The bounds
        // below also catch quotients outside -1..1, for which acos would return NaN.
        const float q = z / radius;
        float polar = 0.0f;
        if (q <= -1.0f || std::isnan(q)) polar = std::numbers::pi_v<float>;
        else if (q >= 1.0f) polar = 0.0f;
        else polar = std::acos(q);
        // The ranges change meaning here: X limits the radius, Y the azimuth in radians from -pi
        // to pi, Z the polar angle from 0 to pi. The point (0, 1, 0) with radius 1 gives 1, pi/2
        // and pi/2.
        tested[0] = radius;
        tested[1] = std::atan2(y, x);
        tested[2] = polar;
    }
    for (int i = 0; i < 3; ++i) {
        if (!RangeTest(tested[i], ranges[2 * i], ranges[2 * i + 1])) return false;
    }
    return true;
}

bool InputStickAction::Evaluate(KyInputSystem* system, Outputs& outputs) {
    if (system == nullptr || stickType == -1) return false;
    const KyInputGamePad* pad =
        deviceId >= 0 && deviceId < KyInputSystem::kPadSlots ? system->GetGamePad(deviceId) : nullptr;
    if (pad == nullptr) return false;
    float previous[3] = {};
    if (stickType == kCustomStick) {
        // The axes are named by axis codes, read as the ACTION path reads them.
        float* coordinates[3] = {&outputs.x, &outputs.y, &outputs.z};
        for (int i = 0; i < 3; ++i) {
            // Semantic 0 marks an unused axis. Its output is not written and keeps what the caller
            // passed in, 0 for a fresh Outputs, while its previous value is 0.
            if (m_semantics[i] == 0) continue;
            *coordinates[i] = static_cast<float>(pad->GetAxisByCode(m_controls[i])) / kStickScale;
            previous[i] = static_cast<float>(pad->GetLastAxisByCode(m_controls[i])) / kStickScale;
        }
    } else {
        int32_t horizontal = 0;
        int32_t vertical = 0;
        pad->GetStick(stickType, horizontal, vertical);
        // Converted before GetLastStick reuses the same two integers. This branch does not write
        // z, so it needs an Outputs whose z is 0 on entry.
        outputs.x = static_cast<float>(horizontal) / kStickScale;
        outputs.y = static_cast<float>(vertical) / kStickScale;
        pad->GetLastStick(stickType, horizontal, vertical);
        previous[0] = static_cast<float>(horizontal) / kStickScale;
        previous[1] = static_cast<float>(vertical) / kStickScale;
    }
    // Copies are taken because the outputs may be normalised and reversed below.
    const float x = outputs.x;
    const float y = outputs.y;
    const float z = outputs.z;
    const bool changed = x != previous[0] || y != previous[1] || z != previous[2];
    // A full push on one axis, 127, gives 1, but two axes at 127 give about 1.414, so the value
    // may exceed 1.
    const float magnitude = std::sqrt(x * x + y * y + z * z);
    outputs.value = magnitude;
    bool fires = false;
    // CONTINUOUS is decided first, so the ranges are not consulted with it; in ACTION a ranged
    // CONTINUOUS fires only inside the window.
    if (Has(kContinuous)) {
        fires = true;
    } else if (!Has(kRanged)) {
        const bool active = x != 0.0f || y != 0.0f || z != 0.0f;
        const bool wasActive = previous[0] != 0.0f || previous[1] != 0.0f || previous[2] != 0.0f;
        // ON_ACTIVATE fires on every movement, not only on leaving the centre: 0.5 to 0.6 is
        // enough. ON_DEACTIVATE waits for all axes to be back at 0.
        fires = (Has(kOnActivate) && ((active && !wasActive) || changed)) ||
                (Has(kOnDeactivate) && !active && wasActive);
    } else {
        const bool in = InRange(magnitude, x, y, z);
        const bool was = InRange(magnitude, previous[0], previous[1], previous[2]);
        fires = (Has(kOnActivate) && in && !was) || (Has(kOnDeactivate) && !in && was);
    }
    if (fires) {
        outputs.appData = appData;
        // The coordinates become a direction of length 1 while `value` keeps the length: (0.3,
        // 0.4, 0) is handed out as (0.6, 0.8, 0) with value 0.5. A zero length is skipped to avoid
        // dividing by it.
        if (Has(kSphericCoords) && magnitude != 0.0f) {
            outputs.x /= magnitude;
            outputs.y /= magnitude;
            outputs.z /= magnitude;
        }
        Reverse(outputs);
    }
    return fires;
}

//===-- [MOUSE] ----------------------------------------------------------===//

bool InputMouseAction::Evaluate(KyInputSystem* system, Outputs& outputs) {
    const KyInputMouse* mouse = system != nullptr ? system->GetMouse() : nullptr;
    if (mouse == nullptr) return false;
    const int32_t motion[3] = {mouse->GetAxis(0), mouse->GetAxis(1), mouse->GetAxis(2)};
    const bool moved = motion[0] != 0 || motion[1] != 0 || motion[2] != 0;
    // Without motion the coordinates are not written, so a CONTINUOUS action then hands out what
    // the caller passed in, with the REVERSE flags applied.
    if (moved) {
        outputs.x = static_cast<float>(motion[0]) / kStickScale;
        outputs.y = static_cast<float>(motion[1]) / kStickScale;
        outputs.z = static_cast<float>(motion[2]) / kStickScale;
    }
    outputs.value = 0.0f;
    // Motion fires whatever the activation flags say; CONTINUOUS adds the polls without motion.
    const bool fires = moved || Has(kContinuous);
    if (fires) {
        outputs.appData = appData;
        Reverse(outputs);
    }
    return fires;
}
