// The behaviour API's three calls that suspend the calling behaviour's
// coroutine until something happens: "Sleep", "SendAndWaitForReply" and
// "CreateEntityAndWait".
#pragma once

struct lua_State;

namespace tun {

// Adds the three functions to the global table "BehaviorAPI" (made when
// missing). Answers 0 (a module opener).
int OpenBlockingCalls(lua_State* state);

}  // namespace tun
