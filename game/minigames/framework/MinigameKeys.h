// Key codes of the engine's key table that the minigames test.
#pragma once

#include <cstdint>

// Gives the minigames plain integer key codes, in the form the services port's key tests take.
// Codes run in keyboard order, not alphabetical order, so arithmetic on them holds only within a
// run: KEY_Q + 2 is 18, KEY_E.
constexpr int32_t KEY_ESCAPE = 1;
constexpr int32_t KEY_1 = 2;  // KEY_1 .. KEY_9 are 2 .. 10
// Zero follows nine, so KEY_1 + digit - 1 fits digits 1 to 9 only; for 0 it would give 1,
// KEY_ESCAPE.
constexpr int32_t KEY_0 = 11;
constexpr int32_t KEY_TAB = 15;
constexpr int32_t KEY_Q = 16;  // KEY_Q .. KEY_P are 16 .. 25
constexpr int32_t KEY_E = 18;
constexpr int32_t KEY_I = 23;
constexpr int32_t KEY_P = 25;
constexpr int32_t KEY_RETURN = 28;
constexpr int32_t KEY_LCONTROL = 29;
constexpr int32_t KEY_S = 31;
constexpr int32_t KEY_D = 32;
constexpr int32_t KEY_F = 33;
constexpr int32_t KEY_J = 36;
constexpr int32_t KEY_K = 37;
constexpr int32_t KEY_L = 38;
constexpr int32_t KEY_APOSTROPHE = 40;
constexpr int32_t KEY_LSHIFT = 42;
constexpr int32_t KEY_C = 46;
constexpr int32_t KEY_RSHIFT = 54;
constexpr int32_t KEY_LMENU = 56;
constexpr int32_t KEY_SPACE = 57;
constexpr int32_t KEY_F6 = 64;
constexpr int32_t KEY_F7 = 65;
constexpr int32_t KEY_NUMPAD7 = 71;
constexpr int32_t KEY_NUMPAD8 = 72;
constexpr int32_t KEY_NUMPAD9 = 73;
// Has its own code, so testing KEY_RETURN alone misses it.
constexpr int32_t KEY_NUMPADENTER = 106;
constexpr int32_t KEY_RCONTROL = 107;
constexpr int32_t KEY_RMENU = 118;
constexpr int32_t KEY_UP = 121;
constexpr int32_t KEY_LEFT = 123;
constexpr int32_t KEY_RIGHT = 124;
constexpr int32_t KEY_DOWN = 126;
