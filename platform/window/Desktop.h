// What the user and the desktop do to the program's windows, injected by tests
// and tools in place of a person at the machine.
#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"

namespace win32 {

// The program gains (true) or loses the foreground: WM_ACTIVATEAPP (wParam =
// active) is sent to every window, reaching each procedure inside its owner
// thread's next queue query. Answers how many windows it was sent to.
uint32_t SimulateActivateApp(bool active);
// A key goes down and up over the window: WM_KEYDOWN and WM_KEYUP (wParam =
// the virtual key, lParam = repeat count 1) join its owner thread's input.
// False for an unknown window.
bool SimulateKeyPress(WindowHandle window, uint32_t virtualKey);

}  // namespace win32
