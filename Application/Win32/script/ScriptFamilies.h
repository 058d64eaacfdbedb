// The families of the game's script module, each a table of built-ins, and
// the process-wide handle table through which scripts name Flash objects.
#pragma once

#include <cstdint>

#include "Application/Win32/script/ScriptBuiltin.h"

TQBuiltinFamily TQDetectionBuiltins();     // note detection and tuning
TQBuiltinFamily TQSessionBuiltins();       // session and game flow
TQBuiltinFamily TQGameBuiltins();          // current game and guitar options
TQBuiltinFamily TQSoundBuiltins();         // sound and tone
TQBuiltinFamily TQPresentationBuiltins();  // post effects, crowd, lights, cameras
TQBuiltinFamily TQProgressionBuiltins();   // saves, career, statistics, online
TQBuiltinFamily TQApplicationBuiltins();   // application, platform, diagnostics

// Flash objects as scripts see them: a number handed out by the Flash
// script module, never an address. Main thread only.
namespace TQFlashHandles {
// A new handle (never 0) for the object.
uint64_t Register(void* flashObject);
void Unregister(uint64_t handle);
// Null for 0 and for a handle that names nothing.
void* Find(uint64_t handle);
}  // namespace TQFlashHandles
