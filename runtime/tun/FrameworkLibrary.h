// The entity framework library's own start-up and shutdown, run after the
// foundation's start-up and before its shutdown.
#pragma once

namespace tun {

// Once per process (later calls do nothing until a shutdown).
void InitFrameworkLibrary();
// Only after InitFrameworkLibrary: empties every registered accessor map of
// the builtin-model components.
void ShutdownFrameworkLibrary();

}  // namespace tun
