// The keyboard focus: which window of the calling thread takes key input.
// A window that is shown takes it when its thread has none; hiding or
// destroying it gives it up; the program going to the background
// (SimulateActivateApp) takes it away until the program comes back.
#pragma once

#include "platform/window/WindowTypes.h"

namespace win32 {

// The calling thread's focus window, or kNoWindow.
WindowHandle GetFocus();
// Gives the focus to a window of the calling thread (kNoWindow takes it
// away). Answers the window that had it; kNoWindow, with nothing changed,
// for a window that is unknown or belongs to another thread.
WindowHandle SetFocus(WindowHandle window);

}  // namespace win32
