// The families of the game's script module, each a table of built-ins.
// Scripts name Flash objects by the handles of the Flash UI service's one
// table (game/ui/service/GFxValueHandles.h), never by address.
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
