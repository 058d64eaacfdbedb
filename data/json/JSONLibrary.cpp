// The library's start-up, shutdown and thread-safe switch.
#include "data/json/JSONLibrary.h"

#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"

std::atomic<bool> JSONThreadSafe{true};

void JSONLibraryStartup() {
    JSONKey::StartupTable();
    JSONNumber::StartupTable();
}

void JSONLibraryShutdown() {
    JSONNumber::ShutdownTable();
    JSONKey::ShutdownTable();
}
