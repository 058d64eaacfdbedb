// Start-up and shutdown of the JSON library's process-wide tables, and the
// thread-safe switch.
#pragma once

#include <atomic>

// Creates the key lock, the number table and its lock, and the key table. Once,
// before any JSON value is made.
void JSONLibraryStartup();
// Destroys the tables and locks, after the main loop; values still alive keep
// working but are no longer shared with new ones.
void JSONLibraryShutdown();

// On from program start; the content database clears it while it builds its
// tree on the main thread alone and sets it again before its first
// asynchronous loads. The key table and the number table take their locks and
// count atomically whatever it says: the loader thread may parse (and intern
// names) while the database builds with the switch off.
extern std::atomic<bool> JSONThreadSafe;
