// The commands through which the UI reaches the session: the database
// bridge's profile handlers, the dialog lookup, the menus' readiness and the
// online questions (leaderboard pages, sign-in, keyboard entry, the next
// activity feed text). (The dialogs' reports, the guitar input selection and
// the autosave's test switches are UI commands of the command queue, run by
// TQUICommandTable.) Each takes its arguments as the UI passes
// them, a JSON array, and may answer a value.
//
// Main thread only.
#pragma once

#include "data/json/JSONArray.h"
#include "data/json/JSONValue.h"

// Runs the named command. False, with a log line, when no command has the
// name; `result` (when given) takes the command's answer, null for none.
bool TQRunSessionCommand(const char* name, const JSONArray* arguments,
                         JSONValuePtr* result = nullptr);
