// Message boxes of a headless desktop: nobody can click, so each box is
// written to standard error (or shown to an observer that tests install) and
// answered at once with the button that lets the program continue.
#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"

namespace win32 {

inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_TOPMOST = 0x40000;
inline constexpr uint32_t MB_HELP = 0x4000;
inline constexpr uint32_t MB_TYPEMASK = 0xF;

inline constexpr int32_t IDOK = 1;
inline constexpr int32_t IDYES = 6;
inline constexpr int32_t IDNO = 7;

// Yes for a yes/no question, OK for everything else.
int32_t MessageBoxA(WindowHandle owner, const char* text, const char* caption, uint32_t flags);

// The wide form: UTF-16 texts, reported as UTF-8.
int32_t MessageBoxW(WindowHandle owner, const char16_t* text, const char16_t* caption, uint32_t flags);

// Sees every box instead of standard error; null restores the default.
using MessageBoxObserver = void (*)(const char* text, const char* caption, uint32_t flags);
void SetMessageBoxObserver(MessageBoxObserver observer);

// The user's interface language (a Windows language id); English (0x0409)
// unless a test chose another.
uint16_t GetUserDefaultUILanguage();
void SetUserDefaultUILanguage(uint16_t language);

}  // namespace win32
