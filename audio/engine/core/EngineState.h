// Engine-wide state shared by the engine's own parts: the global lock and
// the global callbacks.
#pragma once

#include "tov/Threads/CriticalSection.h"

// Held by the audio thread for a whole pass and by queries and bank work.
tov::CriticalSection& AuGlobalLock();
// Every global callback, last registered first.
void AuRunGlobalCallbacks(bool lastCall);
