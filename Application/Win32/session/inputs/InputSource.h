// Where the input layer's keyboard, mouse and pads come from in this run:
// the script named by "Headless.InputScript" when there is one; otherwise
// SDL2 when the machine has a display; otherwise an empty script, which
// still gives a keyboard and a mouse (nothing is ever pressed).
//
// Main thread, before the input service is made.
#pragma once

#include "tov/Strings/utf8string.h"

namespace tov {
class IConfigManager;
}

// The setting naming a script file of the scripted layer.
inline constexpr const char* kInputScriptSetting = "Headless.InputScript";

// Installs the source. False, with the reason in `error`, when the named
// script cannot be read; lines of it that are no command are logged and
// skipped. `description` says which source runs.
bool InstallInputSource(const tov::utf8string& scriptPath, tov::utf8string& description,
                        tov::utf8string& error);
