// What the entry point does around the application object: the fault
// filter, the operating-system version test, and the question the sound
// output asks when it cannot start.
#pragma once

#include <cstdint>

namespace win32 {
struct ExceptionPointers;
}

// The build number that crash notes carry.
inline constexpr uint32_t kBuildNumber = 78524;
// Where the sound boxes and the window's help button send the player.
inline constexpr const char* kSupportAddress = "https://support.fretvault.org/";

// Installed as the process's unhandled-fault filter: writes the crash note
// and lets the fault end the process. Safe inside a signal handler.
int32_t TopLevelExceptionFilter(win32::ExceptionPointers* pointers);

// XP (5.1) or later.
bool IsWindowsVersionSupported(uint32_t major, uint32_t minor);
// Reads the version; below XP shows the localised box and answers false.
bool CheckWindowsVersion();

// The sound output's question (kind 0: the device is unusable, continue?;
// kind 1: no playback device). Answers the box's button, 0 when no box was
// shown ("UnitTest.Enabled" runs, other kinds). Main thread.
int32_t AskSoundInitFailure(int32_t kind);
