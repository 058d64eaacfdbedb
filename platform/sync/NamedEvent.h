// Named events, as far as the program uses them: a marker that tells a
// running copy of the program from a second one. A named event is an
// exclusive flock() on a lock file; the system lets it go when the process
// ends, so a crashed copy leaves no stale marker.
#pragma once

#include <cstdint>

namespace win32 {

// Handles are ids that are never reused; 0 is no handle.
enum class EventHandle : uint32_t {};
inline constexpr EventHandle kNoEvent{};

inline constexpr uint32_t ERROR_SUCCESS = 0;
inline constexpr uint32_t ERROR_INVALID_NAME = 123;
inline constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr uint32_t ERROR_OPEN_FAILED = 110;

// A named event whose name another handle (of this or another process)
// already holds answers a handle all the same and sets the thread's last
// error to ERROR_ALREADY_EXISTS; closing that handle leaves the first one's
// marker in place. Names are 1 to 128 characters of [A-Za-z0-9_.-]; others
// fail with ERROR_INVALID_NAME. A null name makes a private event.
EventHandle CreateEventA(const void* attributes, bool manualReset, bool initialState,
                         const char* name);
bool CloseHandle(EventHandle handle);
// The calling thread's error of its last call above (or of the last
// layer call that sets one: the dialog layer does).
uint32_t GetLastError();
void SetLastError(uint32_t code);

// Where the lock files live: $XDG_RUNTIME_DIR, else /tmp; tests choose a
// folder of their own so that other runs on the machine do not count.
// Null or empty restores the default.
void SetNamedObjectFolder(const char* folder);

}  // namespace win32
