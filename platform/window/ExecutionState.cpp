// The recorded execution state of each thread.
#include "platform/window/ExecutionState.h"

#include "platform/window/WindowSystem.h"

namespace win32 {

namespace {

// Keeps one record per thread, so setting, reading and resetting it need no lock and touch only
// the caller's copy.
thread_local ExecutionStateRecord t_executionState;

}  // namespace

uint32_t SetThreadExecutionState(uint32_t flags) {
    // Read before the update, so a continuous request is answered with the state it replaces, not
    // its own.
    const uint32_t previous = t_executionState.continuousFlags;
    ++t_executionState.callCount;
    t_executionState.lastFlags = flags;
    if ((flags & ES_CONTINUOUS) != 0) t_executionState.continuousFlags = flags;
    return previous;
}

ExecutionStateRecord GetExecutionStateRecord() {
    return t_executionState;
}

namespace detail {

void ResetExecutionState() {
    t_executionState = ExecutionStateRecord{};
}

}  // namespace detail

}  // namespace win32
