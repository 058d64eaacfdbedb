// fv_rendercheck's settings check: the renderer settings dialog opened over
// the GL device's adapter and the settings of "Fretvault.ini" in the working
// folder (the defaults without one), driven by scripted steps, and the
// result printed: every control of its pages as the dialog closed, then
// "accepted: ..." with the settings OK left, or "cancelled".
#pragma once

#include <string>
#include <vector>

#include "platform/dialog/Dialog.h"
#include "tools/common/ToolCli.h"

namespace rendercheck {

enum class SettingsOutcome { Accepted, Cancelled, BadScript, NoDialog };

// The steps' kinds and values are checked by the caller; a step naming no
// control or an item past a list is BadScript, with the reason.
SettingsOutcome RunSettingsDialog(const std::vector<win32::DialogStep>& steps, std::string* report,
                                  std::string* error);

// fv_rendercheck settings [--select ID:INDEX] [--check ID:0|1] [--click ID]
// (each as often as wanted, in order): 0 accepted, 1 cancelled or no
// dialog, 2 a command line or a script the dialog cannot take.
int SettingsCommand(const toolcli::Tool& tool, int argc, char** argv);

}  // namespace rendercheck
