// The audio log ("audiodump.txt" when the game turns it on): lines of
// "%08u: %s: %s" with the milliseconds since the log was opened, a marker
// (" " information, "!" error) and the text.
//
// Thread safety: any thread; lines are written whole under one lock.
#pragma once

#include <cstdint>

// Opens (truncates) the log file through the foundation's file layer; false
// when it cannot be opened. Closing an unopened log does nothing.
bool AudioLogOpen(const char* path);
void AudioLogClose();
bool AudioLogIsOpen();

// Formats at most 2048 characters; nothing is written while the log is closed
// (an observer still hears the line). Answers the characters formatted.
int AudioLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AudioLogErrorPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Hears every line (marker and text without its line break) whether or not
// the file is open; for tests and the game's own logger. Null removes it.
using AudioLogObserver = void (*)(const char* marker, const char* text);
void AudioLogSetObserver(AudioLogObserver observer);
