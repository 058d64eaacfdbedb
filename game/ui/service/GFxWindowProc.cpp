// Window input and the cursor: the hook of the game's window procedure, key
// translation, mouse moves, the hand cursor and the idle cursor.
#include <cstdint>

#include "game/ui/service/GFxService.h"
#include "platform/window/Keyboard.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"

namespace {

// Holds the service that window messages are passed to. It stays null until a register message
// delivers the address, and until then GFxWindowProc gives all other messages to the default
// procedure. The pointer owns nothing, so it has to be cleared with GFxWindowProcReset or replaced
// before the service dies, or the next message would reach a dead object.
GFxService* g_pkServed = nullptr;

// Keys outside the letter, digit, keypad and function ranges that the
// movies know, each under its own code.
constexpr uint8_t kTranslatedKeys[] = {8,   9,   12,  13,  16,  17,  18,  19,  20,  27,  32,  33,  34,
                                       35,  36,  37,  38,  39,  40,  45,  46,  47,  144, 145, 186, 187,
                                       188, 189, 190, 191, 192, 219, 220, 221, 222, 225, 226, 227, 228};
static_assert(sizeof(kTranslatedKeys) == 39);

// GetKeyState sets the top bit of its 16-bit result while a key is down, so a held key reads as
// negative; the lowest bit is the on/off state of a lock key.
bool Held(int32_t key) { return win32::GetKeyState(key) < 0; }
bool Toggled(int32_t key) { return (win32::GetKeyState(key) & 1) != 0; }

// Shift, Control and Alt take the same bits 1, 2 and 4 that KeyMappingModifier returns. Shift and
// Alt held with NumLock on give 0x1 | 0x4 | 0x10 = 0x15.
uint32_t KeyModifiers() {
    uint32_t bits = 0;
    if (Held(win32::VK_SHIFT)) bits |= 0x1;
    if (Held(win32::VK_CONTROL)) bits |= 0x2;
    if (Held(win32::VK_MENU)) bits |= 0x4;
    if (Toggled(win32::VK_CAPITAL)) bits |= 0x8;
    if (Toggled(win32::VK_NUMLOCK)) bits |= 0x10;
    if (Toggled(win32::VK_SCROLL)) bits |= 0x20;
    return bits;
}

}  // namespace

// Answers the key itself or 0, never a different code. The last range ends at 0x7E, which is F15,
// so F16 (0x7F) gives 0.
uint32_t GFxTranslateKey(uint32_t key) {
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A) || (key >= 0x60 && key <= 0x6F) ||
        (key >= 0x70 && key <= 0x7E))
        return key;
    for (uint8_t known : kTranslatedKeys)
        if (known == key) return key;
    return 0;
}

GFxService* GFxWindowProcService() { return g_pkServed; }
void GFxWindowProcReset() { g_pkServed = nullptr; }

void GFxService::SendEvent(const uikit::Event& event) {
    if (m_bSuspended || !m_spManager) return;
    m_spManager->HandleEvent(event);
}

// The time is taken before the filter runs, so a move the filter swallows still keeps the cursor
// awake.
void GFxService::OnMouseMove(int32_t x, int32_t y) {
    m_dLastMouseMove = Now();
    // ShowCursor counts its calls, so the flag pairs each show with one earlier hide; repeated
    // calls would leave the count off balance.
    if (!m_bCursorShown) {
        win32::ShowCursor(true);
        m_bCursorShown = true;
    }
    if (m_pkMouseFilter != nullptr && !m_pkMouseFilter->Filter(x, y)) return;
    if (!m_bSuspended && m_spManager)
        m_spManager->SetMousePosition(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

void GFxService::CheckIdleCursor() {
    if (m_bCursorShown && Now() - m_dLastMouseMove > kIdleCursorSeconds) {
        win32::ShowCursor(false);
        m_bCursorShown = false;
    }
}

win32::LResult GFxWindowProc(win32::WindowHandle window, uint32_t message, win32::WParam wParam,
                             win32::LParam lParam) {
    // Tested before the null check below, since the first registration arrives while nothing is
    // served. An lParam of 0 clears the service.
    if (message == GFxService::kRegisterMessage && wParam == 0) {
        g_pkServed = reinterpret_cast<GFxService*>(lParam);
        return 0;
    }
    GFxService* service = g_pkServed;
    if (service == nullptr) return win32::DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        // Returns without the default handling, which would destroy the window at once; here only
        // the message loop is told to end.
        case win32::WM_CLOSE:
            win32::PostQuitMessage(0);
            return 0;
        case win32::WM_SETCURSOR:
            // The cursor is set only when wanted and shown differ. The default procedure is left
            // out because it would put the window class's cursor back.
            if (service->IsHandCursorWanted() && !service->IsHandCursorShown()) {
                win32::SetCursor(win32::LoadSystemCursor(win32::IDC_HAND));
                service->MarkHandCursorShown(true);
            } else if (!service->IsHandCursorWanted() && service->IsHandCursorShown()) {
                win32::SetCursor(win32::LoadSystemCursor(win32::IDC_ARROW));
                service->MarkHandCursorShown(false);
            }
            return 0;
        case win32::WM_CHAR: {
            uikit::Event event;
            event.kind = uikit::kEventChar;
            event.character = static_cast<uint32_t>(wParam);
            service->SendEvent(event);
            return win32::DefWindowProcA(window, message, wParam, lParam);
        }
        case win32::WM_MOUSEMOVE:
            // Signed 16-bit coordinates: a position left of or above the
            // client area is negative.
            service->OnMouseMove(static_cast<int16_t>(lParam & 0xFFFF),
                                 static_cast<int16_t>((lParam >> 16) & 0xFFFF));
            return win32::DefWindowProcA(window, message, wParam, lParam);
        // Clearing lParam drops the flags that ask the system to draw its own input method
        // windows.
        case win32::WM_IME_SETCONTEXT:
            return win32::DefWindowProcA(window, message, wParam, 0);
        case win32::WM_KEYDOWN:
        case win32::WM_KEYUP:
        case win32::WM_SYSKEYDOWN:
        case win32::WM_SYSKEYUP: {
            uikit::Event raw;
            raw.kind = uikit::kEventInputMethod;
            raw.message = message;
            raw.wParam = wParam;
            raw.lParam = lParam;
            // The input method gets the raw message first, so it also sees keys that translate to
            // 0 and the Tab presses dropped further down.
            service->SendEvent(raw);
            const bool system = message == win32::WM_SYSKEYDOWN || message == win32::WM_SYSKEYUP;
            const uint32_t key = GFxTranslateKey(static_cast<uint32_t>(wParam));
            uint32_t character = 0;
            if (key != 0 && !system) {
                uint8_t keys[256];
                win32::GetKeyboardState(keys);
                uint16_t ascii = 0;
                // Bits 16 to 23 of lParam are the scan code. ToAscii answers 0 for no character
                // and a negative number for a dead key, and both leave the character at 0.
                if (win32::ToAscii(static_cast<uint32_t>(wParam), static_cast<uint32_t>((lParam >> 16) & 0xFF), keys,
                                   &ascii, 0) >= 1)
                    character = ascii;
            }
            uikit::Event event;
            const bool down = message == win32::WM_KEYDOWN || message == win32::WM_SYSKEYDOWN;
            event.kind = down ? uikit::kEventKeyDown : uikit::kEventKeyUp;
            event.keyCode = key;
            event.character = character;
            // The mask 0x5 in the test below is Shift (1) plus Alt (4), so Control+Tab (2) still
            // reaches the movies.
            event.modifiers = KeyModifiers();
            // Shift+Tab and Alt+Tab belong to the desktop's focus change.
            if (wParam == win32::VK_TAB && (event.modifiers & 0x5) != 0) return 0;
            service->SendEvent(event);
            // The press of Alt itself ends here, after the movies have had it. Other system keys
            // go on to the default procedure, which is how Alt+F4 turns into WM_CLOSE.
            if (message == win32::WM_SYSKEYDOWN && wParam == win32::VK_MENU) return 0;
            if (system) return win32::DefWindowProcA(window, message, wParam, lParam);
            return 0;
        }
        default:
            return win32::DefWindowProcA(window, message, wParam, lParam);
    }
}
