// The keyboard state, characters and the cursor of the window layer.
#include "platform/window/Keyboard.h"

#include <array>
#include <cstring>
#include <mutex>

#include "platform/window/Focus.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/NativeDesktop.h"
#include "platform/window/WindowSystem.h"

namespace win32 {
namespace {

// Holds the process's key bytes and cursor under one lock and turns scan codes into key messages.
// A scan code becomes a virtual key, updates the key bytes, and is then posted to the focus
// window; ToAscii later makes the character from a copy of those bytes. The functions here release
// this lock before they take the window system's, so the two are never nested.
struct KeyboardAndCursor {
    std::mutex mutex;
    std::array<uint8_t, 256> keys{};
    int32_t cursorCount = 0;
    CursorHandle cursor{kSystemModule, IDC_ARROW};
};

KeyboardAndCursor& State() {
    static KeyboardAndCursor state;
    return state;
}

// The screen desktop when the calling thread owns it: the cursor it shows
// follows the layer's from that thread only.
NativeDesktop* DesktopOfThisThread() {
    detail::WindowSystem& system = detail::WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    return system.DesktopOfThisThread();
}

bool IsLockKey(uint32_t key) { return key == VK_CAPITAL || key == VK_NUMLOCK || key == VK_SCROLL; }

}  // namespace

bool GetKeyboardState(uint8_t* state) {
    if (state == nullptr) return false;
    KeyboardAndCursor& shared = State();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    std::memcpy(state, shared.keys.data(), shared.keys.size());
    return true;
}

int16_t GetKeyState(int32_t virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    KeyboardAndCursor& shared = State();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    const uint8_t byte = shared.keys[static_cast<size_t>(virtualKey)];
    // The high byte is filled with ones so that a held key is negative as a 16-bit value: held
    // gives 0xFF80 (-128), held and toggled 0xFF81 (-127), toggled alone 1.
    return static_cast<int16_t>(((byte & 0x80) != 0 ? 0xFF80 : 0) | (byte & 0x01));
}

void SetKeyDown(uint32_t virtualKey, bool down) {
    if (virtualKey > 255) return;
    KeyboardAndCursor& shared = State();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    uint8_t& byte = shared.keys[virtualKey];
    // Must run before the held bit is written, since it flips the toggle only on a change from up
    // to down. Caps Lock goes 0x00, press 0x81, repeat 0x81, release 0x01, press 0x80, release
    // 0x00.
    if (down && (byte & 0x80) == 0 && IsLockKey(virtualKey)) byte ^= 0x01;
    byte = static_cast<uint8_t>(down ? (byte | 0x80) : (byte & ~0x80));
    // The either-side keys stand for their family.
    if (virtualKey >= 0xA0 && virtualKey <= 0xA5) {
        // Left Shift (0xA0) also sets VK_SHIFT, and so on for Control and Alt. ToAscii reads only
        // the family bytes, so without this a press of a sided key would not affect characters.
        const uint32_t family = virtualKey <= 0xA1 ? VK_SHIFT : virtualKey <= 0xA3 ? VK_CONTROL : VK_MENU;
        uint8_t& familyByte = shared.keys[family];
        familyByte = static_cast<uint8_t>(down ? (familyByte | 0x80) : (familyByte & ~0x80));
    }
}

void ResetKeyboardState() {
    KeyboardAndCursor& shared = State();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.keys.fill(0);
}

int32_t ToAscii(uint32_t virtualKey, uint32_t scanCode, const uint8_t* keyState, uint16_t* out, uint32_t flags) {
    (void)scanCode;
    (void)flags;
    if (keyState == nullptr || out == nullptr || virtualKey > 255) return 0;
    const bool shift = (keyState[VK_SHIFT] & 0x80) != 0;
    const bool caps = (keyState[VK_CAPITAL] & 0x01) != 0;
    // Checked ahead of every character case, so Control or Alt also silences Space, Tab and
    // Return.
    if ((keyState[VK_CONTROL] & 0x80) != 0 || (keyState[VK_MENU] & 0x80) != 0) return 0;
    uint16_t character = 0;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // Shift and Caps Lock cancel each other: exactly one of them keeps the capital (0x41 'A'),
        // both or neither add 0x20 and give 0x61 'a'.
        character = static_cast<uint16_t>(shift != caps ? virtualKey : virtualKey + ('a' - 'A'));
    } else if (virtualKey >= '0' && virtualKey <= '9' && !shift) {
        // With Shift held a digit matches no case below either, so it gives no character.
        character = static_cast<uint16_t>(virtualKey);
    } else if (virtualKey >= 0x60 && virtualKey <= 0x69) {
        // The numeric pad's digits ignore Shift: 0x65 gives '0' + 5, which is '5'.
        character = static_cast<uint16_t>('0' + (virtualKey - 0x60));
    } else if (virtualKey == VK_SPACE || virtualKey == VK_TAB || virtualKey == VK_RETURN || virtualKey == VK_BACK ||
               virtualKey == VK_ESCAPE) {
        // These virtual keys have the same values as their ASCII codes, for example 0x0D for
        // Return.
        character = static_cast<uint16_t>(virtualKey);
    }
    // Zero means that no case matched; `*out` is left untouched.
    if (character == 0) return 0;
    *out = character;
    return 1;
}

int32_t ShowCursor(bool show) {
    int32_t count = 0;
    {
        KeyboardAndCursor& shared = State();
        const std::lock_guard<std::mutex> lock(shared.mutex);
        shared.cursorCount += show ? 1 : -1;
        // Copied under the lock, so the test and the answer below use this call's own count even
        // if another thread changes it meanwhile.
        count = shared.cursorCount;
    }
    // Only a step across 0 changes what the screen shows.
    if (count == (show ? 0 : -1)) {
        if (NativeDesktop* desktop = DesktopOfThisThread()) desktop->ShowCursor(show);
    }
    return count;
}

CursorHandle LoadSystemCursor(uint32_t id) {
    if (id != IDC_ARROW && id != IDC_HAND) return CursorHandle{};
    return CursorHandle{kSystemModule, id};
}

CursorHandle SetCursor(CursorHandle cursor) {
    CursorHandle previous;
    {
        KeyboardAndCursor& shared = State();
        const std::lock_guard<std::mutex> lock(shared.mutex);
        previous = shared.cursor;
        shared.cursor = cursor;
    }
    // The desktop is handed only a resource id, which here refers to the system module. Null
    // cursors and those of other modules are recorded but not passed on.
    if (cursor.module == kSystemModule && !cursor.IsNull()) {
        if (NativeDesktop* desktop = DesktopOfThisThread()) desktop->SetCursor(cursor.resourceId);
    }
    return previous;
}

CursorHandle GetCursor() {
    KeyboardAndCursor& shared = State();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.cursor;
}

void ResetCursorState() {
    KeyboardAndCursor& shared = State();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.cursorCount = 0;
    shared.cursor = CursorHandle{kSystemModule, IDC_ARROW};
}

uint32_t VirtualKeyOfScanCode(uint32_t scanCode) {
    // Set 1 codes 0x00-0x58, row by row of the keyboard.
    static constexpr uint8_t kTable[0x59] = {
        0,    0x1B, '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',  0xBD, 0xBB, 0x08, 0x09,  // 0x00
        'Q',  'W',  'E',  'R',  'T',  'Y',  'U',  'I',  'O',  'P',  0xDB, 0xDD, 0x0D, 0xA2, 'A',  'S',   // 0x10
        'D',  'F',  'G',  'H',  'J',  'K',  'L',  0xBA, 0xDE, 0xC0, 0xA0, 0xDC, 'Z',  'X',  'C',  'V',   // 0x20
        'B',  'N',  'M',  0xBC, 0xBE, 0xBF, 0xA1, 0x6A, 0xA4, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74,  // 0x30
        0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x67, 0x68, 0x69, 0x6D, 0x64, 0x65, 0x66, 0x6B, 0x61,  // 0x40
        0x62, 0x63, 0x60, 0x6E, 0,    0,    0xE2, 0x7A, 0x7B,                                            // 0x50
    };
    // Indexed directly by the code: 0x1E is row 0x10, entry 14, which is 'A'. The zero entries
    // answer the same as an unknown code.
    if (scanCode < sizeof(kTable)) return kTable[scanCode];
    // These codes are a table code with 0x80 added, and mostly mean another key: 0x48 gives 0x68
    // from the table, 0xC8 gives 0x26.
    switch (scanCode) {
        case 0xC8: return 0x26;  // the arrows and the block above them
        case 0xD0: return 0x28;
        case 0xCB: return 0x25;
        case 0xCD: return 0x27;
        case 0xC7: return 0x24;
        case 0xCF: return 0x23;
        case 0xC9: return 0x21;
        case 0xD1: return 0x22;
        case 0xD2: return 0x2D;
        case 0xD3: return 0x2E;
        case 0x9C: return 0x0D;
        case 0x9D: return 0xA3;
        case 0xB8: return 0xA5;
        default: return 0;
    }
}

bool SimulateScanCode(uint32_t scanCode, bool down) {
    const uint32_t virtualKey = VirtualKeyOfScanCode(scanCode);
    if (virtualKey == 0) return false;
    // Done before the focus is looked up, so the key is recorded even when no window can receive
    // it.
    SetKeyDown(virtualKey, down);
    const WindowHandle window = GetFocus();
    if (window == kNoWindow) return false;
    // The either-side keys reach window procedures as their family's key.
    uint32_t posted = virtualKey;
    if (virtualKey == 0xA0 || virtualKey == 0xA1) posted = VK_SHIFT;
    if (virtualKey == 0xA2 || virtualKey == 0xA3) posted = VK_CONTROL;
    if (virtualKey == 0xA4 || virtualKey == 0xA5) posted = VK_MENU;
    // Pressing scan code 0x1E gives 0x001E0001; its release gives 0xC01E0001 in the low 32 bits.
    LParam lParam = 1 | static_cast<LParam>((scanCode & 0xFF) << 16);
    if (!down) lParam |= static_cast<LParam>(0xC0000000u);
    // Its character is the message loop's to make (TranslateMessage), as
    // for a key of the desktop.
    return PostMessageA(window, down ? WM_KEYDOWN : WM_KEYUP, posted, lParam);
}

}  // namespace win32
