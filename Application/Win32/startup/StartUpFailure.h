// A start-up that cannot go on says why on standard error, a line for each
// reason; the entry point adds a line of its own only when none was said.
#pragma once

// "fretvault: <text>" on standard error, whatever the log's destinations.
// Main thread.
void SayStartUpFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True once SayStartUpFailure has said something in this process.
bool StartUpFailureSaid();
