// The names of the action-map file.
#include "runtime/tiv/input/InputNameTables.h"

#include <cstdio>

namespace {

// The key names in key-code order (codes 1-144).
constexpr const char* kKeyNames[] = {
    "ESCAPE", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "MINUS", "EQUALS", "BACK", "TAB",
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "LBRACKET", "RBRACKET", "RETURN",
    "LCONTROL", "A", "S", "D", "F", "G", "H", "J", "K", "L", "SEMICOLON", "APOSTROPHE", "GRAVE",
    "LSHIFT", "BACKSLASH", "Z", "X", "C", "V", "B", "N", "M", "COMMA", "PERIOD", "SLASH",
    "RSHIFT", "MULTIPLY", "LMENU", "SPACE", "CAPITAL", "F1", "F2", "F3", "F4", "F5", "F6", "F7",
    "F8", "F9", "F10", "NUMLOCK", "SCROLL", "NUMPAD7", "NUMPAD8", "NUMPAD9", "SUBTRACT",
    "NUMPAD4", "NUMPAD5", "NUMPAD6", "ADD", "NUMPAD1", "NUMPAD2", "NUMPAD3", "NUMPAD0",
    "DECIMAL", "OEM_102", "F11", "F12", "F13", "F14", "F15", "KANA", "ABNT_C1", "CONVERT",
    "NOCONVERT", "YEN", "ABNT_C2", "NUMPADEQUALS", "PREVTRACK", "AT", "COLON", "UNDERLINE",
    "KANJI", "STOP", "AX", "UNLABELED", "NEXTTRACK", "NUMPADENTER", "RCONTROL", "MUTE",
    "CALCULATOR", "PLAYPAUSE", "MEDIASTOP", "VOLUMEDOWN", "VOLUMEUP", "WEBHOME", "NUMPADCOMMA",
    "DIVIDE", "SYSRQ", "RMENU", "PAUSE", "HOME", "UP", "PRIOR", "LEFT", "RIGHT", "END", "DOWN",
    "NEXT", "INSERT", "DELETE", "LWIN", "RWIN", "APPS", "POWER", "SLEEP", "WAKE", "WEBSEARCH",
    "WEBFAVORITES", "WEBREFRESH", "WEBSTOP", "WEBFORWARD", "WEBBACK", "MYCOMPUTER", "MAIL",
    "MEDIASELECT",
};
// A name's place gives its code, index + 1: "ESCAPE" at index 0 is code 1 and "TAB" at index 14 is
// code 15. The check catches a name too many or too few, but not two names swapped.
static_assert(std::size(kKeyNames) == 144, "one name per key code");

// The index is the button's offset in its semantic, so the order matters: "START" at index 14
// becomes 0x10000100 + 14 = 0x1000010E.
constexpr const char* kPadButtonNames[] = {"LUP", "LDOWN", "LLEFT", "LRIGHT", "L1", "L2",
                                           "R1",  "R2",    "RUP",   "RDOWN",  "RLEFT", "RRIGHT",
                                           "A",   "B",     "START", "SELECT"};
// Same rule as the pad buttons, from another base: "X1" at index 3 becomes 0x40001003.
constexpr const char* kMouseButtonNames[] = {"LEFT", "RIGHT", "MIDDLE", "X1",
                                             "X2",   "X3",    "X4",     "X5"};

// Builds most names from a device prefix and a list entry, and most numbers from a base plus the
// index. The bases keep devices apart by their top digit: 1 for pads, 2 for keys, 4 for the mouse.
void FillSemantics(InputNameTables::Table& table) {
    const char* padAxes[] = {"LEFT_H", "LEFT_V", "RIGHT_H", "RIGHT_V",
                             "X1_H",   "X1_V",   "X2_H",    "X2_V"};
    for (uint32_t i = 0; i < 8; ++i) table[std::string("GP_AXIS_") + padAxes[i]] = 0x10000001 + i;
    for (uint32_t i = 0; i < 16; ++i) {
        table[std::string("GP_BUTTON_") + kPadButtonNames[i]] = 0x10000100 + i;
    }
    const uint32_t padAny[] = {0x10010000, 0x10010001, 0x10010002, 0x10010003,
                               0x10001004, 0x10001005, 0x10001006, 0x10001007};
    for (uint32_t i = 0; i < 8; ++i) table["GP_AXIS_ANY_" + std::to_string(i + 1)] = padAny[i];
    table["GP_BUTTON_ANY_BASE"] = 0x10010100;
    table["KEY_MASK"] = 0x20000000;
    table["KEY_ANY_BASE"] = 0x20010000;
    table["MOUSE_MASK"] = 0x40000000;
    table["MOUSE_AXIS_X"] = 0x40000001;
    table["MOUSE_AXIS_Y"] = 0x40000002;
    table["MOUSE_AXIS_Z"] = 0x40000003;
    for (uint32_t i = 0; i < 8; ++i) {
        table[std::string("MOUSE_BUTTON_") + kMouseButtonNames[i]] = 0x40001000 + i;
    }
    for (uint32_t i = 0; i < 3; ++i) table["MOUSE_AXIS_ANY_" + std::to_string(i + 1)] = 0x40010001 + i;
    table["MOUSE_BUTTON_ANY_BASE"] = 0x40010100;
    // Starts at 1 because code 0 has no name, hence the code - 1 in the lookup. KEY_TAB, code 15,
    // gets 0x2000000F.
    for (uint32_t code = 1; code <= 144; ++code) {
        table[std::string("KEY_") + kKeyNames[code - 1]] = 0x20000000 + code;
    }
}

}  // namespace

InputNameTables::InputNameTables() {
    // Each flag is a bit of its own, so names can be ORed without loss: "ANALOG|RANGED" is 0x8 +
    // 0x10 = 0x18.
    flags = {{"ON_ACTIVATE", 0x1},      {"ON_DEACTIVATE", 0x2},  {"CONTINUOUS", 0x4},
             {"ANALOG", 0x8},           {"RANGED", 0x10},        {"SPHERIC_COORDS", 0x20},
             {"DEVICE_SPECIFIC", 0x40}, {"USE_MODIFIERS", 0x80}, {"REVERSE_X_AXIS", 0x100},
             {"REVERSE_Y_AXIS", 0x200}, {"REVERSE_Z_AXIS", 0x400}};
    const char* keyboard[] = {"LCONTROL", "RCONTROL", "LMENU",  "RMENU",
                              "LWIN",     "RWIN",     "LSHIFT", "RSHIFT", "CAPS_LOCK"};
    // Both names stand for no bits, so within a flag list they add nothing.
    modifiers["KMOD_NONE"] = 0;
    modifiers["MMOD_NONE"] = 0;
    // The keyboard names take bits 0 to 8 as KMOD_ and bits 8 to 16 as MMOD_. The shift by 8
    // leaves the low byte of the MMOD_ values to the mouse buttons: MMOD_LCONTROL is 0x100,
    // MMOD_LEFT is 0x1.
    for (uint32_t i = 0; i < 9; ++i) {
        modifiers[std::string("KMOD_") + keyboard[i]] = 1u << i;
        modifiers[std::string("MMOD_") + keyboard[i]] = 1u << (i + 8);
    }
    const char* mouse[] = {"LEFT", "RIGHT", "MIDDLE", "X1", "X2", "X3", "X4", "X5"};
    // These bits also occur among the KMOD_ values: KMOD_LCONTROL and MMOD_LEFT are both 0x1. The
    // number alone does not tell which family it came from.
    for (uint32_t i = 0; i < 8; ++i) modifiers[std::string("MMOD_") + mouse[i]] = 1u << i;
    dpadTypes = {{"GP_DPAD_L", 0},       {"GP_DPAD_R", 1},     {"KEY_DPAD_ARROWS", 2},
                 {"KEY_DPAD_NUMPAD", 3}, {"KEY_DPAD_WSAD", 4}, {"CUSTOM_DPAD", 5}};
    // Compare these as whole values, not bit by bit: CUSTOM_STICK (0x80001) contains the bit of
    // GP_STICK_X2 (0x80000).
    stickTypes = {{"GP_STICK_LEFT", 0x10000}, {"GP_STICK_RIGHT", 0x20000}, {"GP_STICK_X1", 0x40000},
                  {"GP_STICK_X2", 0x80000},   {"CUSTOM_STICK", 0x80001}};
    // The two masks span the bits of their group: RETURN_MASK the low byte, ACTION_MASK the byte
    // above it. The other names are single bits inside them.
    eventFlags = {{"RETURN_MAGNITUDE", 0x1}, {"RETURN_COORD", 0x2},        {"RETURN_MASK", 0xFF},
                  {"ACTION_AND", 0x100},     {"ACTION_COMBO", 0x200},      {"COMBO_SEND_ACTIONS", 0x400},
                  {"ACTION_MASK", 0xFF00}};
    actionClasses = {{"ACTION", 0xEDA1}, {"DPAD", 0xEDA2}, {"STICK", 0xEDA3}, {"MOUSE", 0xEDA4}};
    FillSemantics(semantics);
}

// Scans the table for an equal number, without splitting it into bits. Where names share a number
// the alphabet decides: 1 in the modifiers gives KMOD_LCONTROL, not MMOD_LEFT. The pointer refers
// to the key inside the table, so it must not outlive the table.
const char* InputNameTables::NameOf(const Table& table, uint32_t value) {
    for (const auto& [name, number] : table) {
        if (number == value) return name.c_str();
    }
    return nullptr;
}
