// The keyboard and cursor part of the window layer: the keyboard state the
// desktop keeps for the calling process (keys held, locks toggled), the
// character a key gives, and the cursor shown over the program's windows.
// Headless the state is only kept, so tests and scripted input can set it
// and read it back; the screen desktop (platform/sdl/) feeds it from SDL and
// shows the cursor it names.
//
// Thread: any; one state for the process, under its own lock.
#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"

namespace win32 {

// 256 bytes, one per virtual key: bit 0x80 held, bit 0x01 toggled (the
// locks). True always.
bool GetKeyboardState(uint8_t* state);
// The key's byte as a signed 16-bit word: negative while held, bit 0 toggled.
int16_t GetKeyState(int32_t virtualKey);
// What the desktop does when a key goes down or up: held follows `down`, a
// press of a lock key flips its toggle.
void SetKeyDown(uint32_t virtualKey, bool down);
// Every key up and every lock off (tests).
void ResetKeyboardState();

// The character of the key under the keyboard state: 1 with `*out` set, 0
// when the key gives none. Letters follow Shift and Caps Lock, digits and
// the space, Tab, Return, Backspace and Escape give their characters; with
// Control or Alt held nothing is given. The scan code is not needed by the
// layout this layer knows; it is accepted as a keyboard's driver takes it.
int32_t ToAscii(uint32_t virtualKey, uint32_t scanCode, const uint8_t* keyState, uint16_t* out,
                uint32_t flags);

// The cursor's display count: shown while it is 0 or more. Answers the new
// count.
int32_t ShowCursor(bool show);
// The system cursor of that id (IDC_ARROW, IDC_HAND); a null handle for
// another id.
CursorHandle LoadSystemCursor(uint32_t id);
// Answers the previous cursor.
CursorHandle SetCursor(CursorHandle cursor);
CursorHandle GetCursor();
// The count back to 0 and the arrow (tests).
void ResetCursorState();

// The virtual key of a keyboard scan code of set 1 (0 for a code the layer
// does not know): letters, digits, the function keys, the keys with a
// character and the modifiers.
uint32_t VirtualKeyOfScanCode(uint32_t scanCode);

}  // namespace win32

namespace win32 {

// A keyboard's key going down or up, as its driver reports it: the key
// state follows, and WM_KEYDOWN or WM_KEYUP (wParam the virtual key, lParam
// repeat count 1 and the scan code in bits 16-23; a release also sets bits
// 30 and 31) is posted to the calling thread's focus window; the message
// loop's TranslateMessage makes its character. False when the scan code
// has no virtual key or no window has the focus (the key state still
// follows).
bool SimulateScanCode(uint32_t scanCode, bool down);

}  // namespace win32
