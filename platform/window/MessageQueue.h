// The per-thread message queue. Each thread that creates a window or touches
// the queue gets one. A query looks, in this order, at: messages sent to the
// thread's windows (each handed to its window procedure on the spot), posted
// messages (first in, first out), the thread's quit request, then input.
#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"

namespace win32 {

// To a window: into its owner thread's queue, from any thread; false for an
// unknown window. To kNoWindow: a thread message for the calling thread.
bool PostMessageA(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
// Raises the calling thread's quit request; the queue hands it out as WM_QUIT
// (wParam = exitCode, no window) once no posted message is left.
void PostQuitMessage(int32_t exitCode);

// A filter of kNoWindow takes every message of the thread; a window takes only
// that window's, and never WM_QUIT. A range of (0, 0) takes every number.
// False when nothing matches; never waits.
bool PeekMessageA(Message* out, WindowHandle filter, uint32_t firstMessage, uint32_t lastMessage,
                  uint32_t removeFlags);
// Waits until a matching message is there and removes it: 1, or 0 for WM_QUIT;
// -1 for a null output or an unknown filter window.
int32_t GetMessageA(Message* out, WindowHandle filter, uint32_t firstMessage, uint32_t lastMessage);

// A key press with a character posts WM_CHAR (wParam = the character, from
// ToAscii over the keyboard state, so Shift and Caps Lock count) to the same
// window; true then. A window on the screen gets its characters from the
// screen's text input instead (DesktopText): false for its keys.
bool TranslateMessage(const Message* message);
// Hands the message to its window's procedure and answers what it answered;
// 0 without calling anything for thread messages and windows that are gone or
// belong to another thread.
LResult DispatchMessageA(const Message* message);

// Messages waiting in the calling thread's queue (sent, posted and input; the
// quit request not included).
uint32_t GetQueuedMessageCount();

// What a thread's end does: forgets every window of the calling thread without
// sending anything, empties its queue and its quit request, and clears its
// execution state. Runs by itself when a thread that used the layer ends.
void ResetCurrentThread();

}  // namespace win32
