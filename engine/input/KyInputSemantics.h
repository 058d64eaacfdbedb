// Input semantics: the device-independent names of controls that action
// maps and binding maps use. The top bits name the device family (pad,
// keyboard, mouse); the rest name the control, and bit 16 marks the "ANY"
// names, which stand for no single control.
#pragma once

#include <cstdint>

namespace KyInputSemantic {

inline constexpr uint32_t kPadFamily = 0x10000000;
inline constexpr uint32_t kKeyboardFamily = 0x20000000;
inline constexpr uint32_t kMouseFamily = 0x40000000;
inline constexpr uint32_t kAnyBit = 0x10000;

// Pad axes (LEFT_H ... X2_V) and buttons (LUP ... SELECT).
inline constexpr uint32_t kPadAxisFirst = 0x10000001;
inline constexpr uint32_t kPadAxisLast = 0x10000008;
inline constexpr uint32_t kPadButtonFirst = 0x10000100;
inline constexpr uint32_t kPadButtonLast = 0x1000010F;
// Mouse axes X, Y and the wheel, and buttons LEFT ... X5.
inline constexpr uint32_t kMouseAxisFirst = 0x40000001;
inline constexpr uint32_t kMouseAxisLast = 0x40000003;
inline constexpr uint32_t kMouseButtonFirst = 0x40001000;
inline constexpr uint32_t kMouseButtonLast = 0x40001007;
// A key's semantic is the family bit plus its key code (1-144).
inline constexpr uint32_t kKeyAnyBase = 0x20010000;

inline constexpr bool IsPad(uint32_t semantic) { return (semantic & kPadFamily) != 0; }
inline constexpr bool IsKeyboard(uint32_t semantic) { return (semantic & kKeyboardFamily) != 0; }
inline constexpr bool IsMouse(uint32_t semantic) { return (semantic & kMouseFamily) != 0; }
inline constexpr bool IsPadAxis(uint32_t semantic) {
    return semantic >= kPadAxisFirst && semantic <= kPadAxisLast;
}
inline constexpr bool IsPadButton(uint32_t semantic) {
    return semantic >= kPadButtonFirst && semantic <= kPadButtonLast;
}
inline constexpr bool IsMouseAxis(uint32_t semantic) {
    return semantic >= kMouseAxisFirst && semantic <= kMouseAxisLast;
}
inline constexpr bool IsMouseButton(uint32_t semantic) {
    return semantic >= kMouseButtonFirst && semantic <= kMouseButtonLast;
}

// The control an action or binding reads: a pad axis code (0x10001 ...
// 0x80002), a pad button index 0-15, a mouse axis 0-2, a mouse button 0-7, a
// key code; -1 for no single control (every ANY name among them). The pad
// family wins over the mouse family, the mouse over the keyboard.
int32_t SemanticToControl(uint32_t semantic);

// Whether the semantic is one of the ANY names, which bind to no control.
bool IsAnySemantic(uint32_t semantic);

}  // namespace KyInputSemantic
