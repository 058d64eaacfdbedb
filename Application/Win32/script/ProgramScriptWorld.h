// The program's script world: the built-ins' neighbours answered through the
// session service (TQMusicService::GetSession) and the services of its
// manager, each looked up at the call. Neighbours that are not built yet
// (Flash movies, the scene-graph shelve, the render click's preload step, the
// presentation systems, career, statistics and online) keep their null
// objects.
#pragma once

#include "Application/Win32/script/ScriptWorld.h"

class TQProgramScriptWorld : public TQScriptWorld {
public:
    TQProgramScriptWorld();
};

// The browser as the program starts it: xdg-open by posix_spawn with an
// argument vector, never through a shell. False when it could not start.
bool TQSpawnBrowser(const char* url);
// A display the browser can open on (DISPLAY or WAYLAND_DISPLAY set).
bool TQHasDisplay();
