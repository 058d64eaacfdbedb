// The thread's request that the system and the display stay awake. The
// headless desktop never sleeps; it only records the requests.
#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"

namespace win32 {

// Answers the thread's previous continuous state, which always carries
// ES_CONTINUOUS. Flags with ES_CONTINUOUS replace that state; flags without it
// only reset the idle timers once and leave it as it is.
uint32_t SetThreadExecutionState(uint32_t flags);

struct ExecutionStateRecord {
    uint32_t callCount = 0;
    uint32_t lastFlags = 0;
    uint32_t continuousFlags = ES_CONTINUOUS;
};

// The calling thread's requests so far.
ExecutionStateRecord GetExecutionStateRecord();

}  // namespace win32
