// The screen desktop over SDL2.
#include "platform/sdl/SdlDesktop.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/system/KeepModulesLoaded.h"
#include "platform/window/Desktop.h"

namespace win32 {

namespace {

constexpr uint32_t kFirstFunctionKey = 0x70;  // VK_F1
constexpr uint32_t kLeftArrow = 0x25;         // VK_LEFT; up, right and down follow
constexpr uint32_t kKeypadZero = 0x60;        // VK_NUMPAD0; 1 to 9 follow

// Set on an SDL window the display took away; the GL context reads the same
// key before it swaps.
constexpr const char* kLostWindowKey = "fv.lost";

// X11: a window destroyed by another client makes the next draw into it
// fail with BadDrawable (or BadWindow, or GLX's own error), whose default
// handler ends the process. Errors about a window of ours are noted and let
// pass instead; the pump turns them into the window's close.
std::mutex g_lostMutex;
std::vector<unsigned long> g_lostDrawables;
std::vector<unsigned long> g_ownDrawables;
XErrorHandler g_previousHandler = nullptr;
bool g_handlerInstalled = false;

int OnDisplayError(Display* display, XErrorEvent* error) {
    {
        const std::lock_guard<std::mutex> lock(g_lostMutex);
        const unsigned long id = error->resourceid;
        if (std::find(g_ownDrawables.begin(), g_ownDrawables.end(), id) != g_ownDrawables.end()) {
            g_lostDrawables.push_back(id);
            return 0;
        }
    }
    return g_previousHandler != nullptr ? g_previousHandler(display, error) : 0;
}

// The display's id of an SDL window; 0 off X11.
unsigned long DisplayWindowOf(SDL_Window* window, Display** display = nullptr) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
    if (display != nullptr) *display = info.info.x11.display;
    return info.info.x11.window;
}

// The code points of SDL's UTF-8 text; a malformed sequence ends it.
std::vector<uint32_t> CodePointsOf(const char* text) {
    std::vector<uint32_t> points;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    while (*bytes != 0) {
        const unsigned char lead = *bytes;
        int extra = 0;
        uint32_t point = 0;
        if (lead < 0x80) {
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            point = lead & 0x07;
        } else {
            break;
        }
        ++bytes;
        for (int i = 0; i < extra; ++i, ++bytes) {
            if ((*bytes & 0xC0) != 0x80) return points;
            point = (point << 6) | (*bytes & 0x3F);
        }
        points.push_back(point);
    }
    return points;
}

// SDL refuses a window of no size; the layer allows a client area of none.
int AtLeastOne(int32_t size) { return std::max<int32_t>(size, 1); }

}  // namespace

std::unique_ptr<SdlDesktop> SdlDesktop::Open(std::string* error) {
    // SDL_VIDEODRIVER chooses a driver that needs no display (offscreen).
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) {
        if (error) *error = "no display to show windows on (DISPLAY or WAYLAND_DISPLAY)";
        return nullptr;
    }
    // Asked before SDL starts: SDL's video belongs to the screen's thread.
    if (HasNativeDesktop()) {
        if (error) *error = "a desktop is showing the windows already";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("SDL2 video would not start: ") + SDL_GetError();
        return nullptr;
    }
    // Typed text arrives as the layout makes it (WM_CHAR), not from keys.
    SDL_StartTextInput();
    std::unique_ptr<SdlDesktop> desktop(new SdlDesktop);
    if (!SetNativeDesktop(desktop.get())) {
        if (error) *error = "a desktop is showing the windows already";
        desktop.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return desktop;
}

SdlDesktop::~SdlDesktop() {
    // Destroys every window of ours first. SDL's video stays up for the
    // process: closing it unloads the GL driver, whose remaining allocations
    // would read as leaks of an unknown module.
    SetNativeDesktop(nullptr);
    if (!m_cursors.empty()) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        for (const auto& [id, cursor] : m_cursors) SDL_FreeCursor(cursor);
    }
}

void SdlDesktop::ShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void SdlDesktop::SetCursor(uint32_t systemCursor) {
    SDL_SystemCursor shape = SDL_SYSTEM_CURSOR_ARROW;
    if (systemCursor == IDC_HAND) {
        shape = SDL_SYSTEM_CURSOR_HAND;
    } else if (systemCursor != IDC_ARROW) {
        return;
    }
    SDL_Cursor*& cursor = m_cursors[systemCursor];
    // A driver without system cursors (offscreen) makes none: tried again
    // the next time.
    if (cursor == nullptr) cursor = SDL_CreateSystemCursor(shape);
    if (cursor != nullptr) SDL_SetCursor(cursor);
}

void* SdlDesktop::Create(WindowHandle window, const char* title, int32_t clientWidth,
                         int32_t clientHeight, uint32_t style) {
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    if ((style & WS_THICKFRAME) != 0) flags |= SDL_WINDOW_RESIZABLE;
    if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* made = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        AtLeastOne(clientWidth), AtLeastOne(clientHeight), flags);
    if (made == nullptr) return nullptr;
    m_windows[SDL_GetWindowID(made)] = window;
    Display* display = nullptr;
    if (const unsigned long id = DisplayWindowOf(made, &display); id != 0) {
        m_displayWindows[id] = SDL_GetWindowID(made);
        const std::lock_guard<std::mutex> lock(g_lostMutex);
        g_ownDrawables.push_back(id);
        if (!g_handlerInstalled) {
            g_previousHandler = XSetErrorHandler(&OnDisplayError);
            g_handlerInstalled = true;
        }
        // The display's own notes (a window destroyed) come through SDL's queue.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    return made;
}

void SdlDesktop::Destroy(void* native) {
    auto* window = static_cast<SDL_Window*>(native);
    m_windows.erase(SDL_GetWindowID(window));
    if (const unsigned long id = DisplayWindowOf(window); id != 0) {
        m_displayWindows.erase(id);
        // A lost window's X window is gone already: destroying it again
        // fails, and that error is let pass too.
        if (!IsLost(window)) {
            const std::lock_guard<std::mutex> lock(g_lostMutex);
            g_ownDrawables.erase(std::remove(g_ownDrawables.begin(), g_ownDrawables.end(), id),
                                 g_ownDrawables.end());
        }
    }
    SDL_DestroyWindow(window);
}

void SdlDesktop::SetTitle(void* native, const char* title) {
    auto* window = static_cast<SDL_Window*>(native);
    if (!IsLost(window)) SDL_SetWindowTitle(window, title);
}

void SdlDesktop::WindowLost(SDL_Window* window) {
    if (window == nullptr || IsLost(window)) return;
    SDL_SetWindowData(window, kLostWindowKey, window);
    const auto found = m_windows.find(SDL_GetWindowID(window));
    if (found != m_windows.end()) DesktopClose(found->second);
}

bool SdlDesktop::IsLost(SDL_Window* window) {
    return window != nullptr && SDL_GetWindowData(window, kLostWindowKey) != nullptr;
}

void SdlDesktop::Show(void* native, bool visible) {
    auto* window = static_cast<SDL_Window*>(native);
    if (visible) {
        SDL_ShowWindow(window);
    } else {
        SDL_HideWindow(window);
    }
}

void SdlDesktop::Resize(void* native, int32_t clientWidth, int32_t clientHeight) {
    SDL_SetWindowSize(static_cast<SDL_Window*>(native), AtLeastOne(clientWidth),
                      AtLeastOne(clientHeight));
}

void SdlDesktop::Pump() {
    std::vector<unsigned long> lost;
    {
        const std::lock_guard<std::mutex> lock(g_lostMutex);
        lost.swap(g_lostDrawables);
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_SYSWMEVENT && event.syswm.msg != nullptr &&
            event.syswm.msg->subsystem == SDL_SYSWM_X11 &&
            event.syswm.msg->msg.x11.event.type == DestroyNotify) {
            lost.push_back(event.syswm.msg->msg.x11.event.xdestroywindow.window);
        } else if (event.type == SDL_WINDOWEVENT) {
            const auto found = m_windows.find(event.window.windowID);
            if (found == m_windows.end()) continue;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    DesktopClose(found->second);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    DesktopResized(found->second, event.window.data1, event.window.data2);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // The program as a whole comes to the front or leaves it.
                    SimulateActivateApp(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
                    break;
                default:
                    break;
            }
        } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            const auto found = m_windows.find(event.key.windowID);
            const uint32_t key = VirtualKeyOf(event.key.keysym.sym);
            if (found == m_windows.end() || key == 0) continue;
            DesktopKey(found->second, key, event.type == SDL_KEYDOWN, event.key.repeat != 0);
        } else if (event.type == SDL_TEXTINPUT) {
            const auto found = m_windows.find(event.text.windowID);
            if (found == m_windows.end()) continue;
            for (const uint32_t codePoint : CodePointsOf(event.text.text)) DesktopText(found->second, codePoint);
        } else if (event.type == SDL_MOUSEMOTION) {
            const auto found = m_windows.find(event.motion.windowID);
            if (found == m_windows.end() || event.motion.which == SDL_TOUCH_MOUSEID) continue;
            DesktopMouseMove(found->second, event.motion.x, event.motion.y);
        } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
            const auto found = m_windows.find(event.button.windowID);
            if (found == m_windows.end() || event.button.which == SDL_TOUCH_MOUSEID) continue;
            const uint32_t button = event.button.button == SDL_BUTTON_LEFT     ? VK_LBUTTON
                                    : event.button.button == SDL_BUTTON_RIGHT  ? VK_RBUTTON
                                    : event.button.button == SDL_BUTTON_MIDDLE ? VK_MBUTTON
                                                                               : 0;
            if (button == 0) continue;
            DesktopMouseButton(found->second, button, event.type == SDL_MOUSEBUTTONDOWN, event.button.x,
                               event.button.y);
        }
    }
    for (const unsigned long id : lost) {
        const auto found = m_displayWindows.find(id);
        if (found != m_displayWindows.end()) WindowLost(SDL_GetWindowFromID(found->second));
    }
}

uint32_t SdlDesktop::VirtualKeyOf(int32_t sdlKey) {
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return static_cast<uint32_t>(sdlKey - SDLK_a + 'A');
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return static_cast<uint32_t>(sdlKey);
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) {
        return kFirstFunctionKey + static_cast<uint32_t>(sdlKey - SDLK_F1);
    }
    if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F24) {
        return kFirstFunctionKey + 12 + static_cast<uint32_t>(sdlKey - SDLK_F13);
    }
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return kKeypadZero + 1 + static_cast<uint32_t>(sdlKey - SDLK_KP_1);
    switch (sdlKey) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN: return VK_RETURN;
        case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_LEFT: return kLeftArrow;
        case SDLK_UP: return kLeftArrow + 1;
        case SDLK_RIGHT: return kLeftArrow + 2;
        case SDLK_DOWN: return kLeftArrow + 3;
        // Either side: the keyboard state holds the family too.
        case SDLK_LSHIFT: return 0xA0;
        case SDLK_RSHIFT: return 0xA1;
        case SDLK_LCTRL: return 0xA2;
        case SDLK_RCTRL: return 0xA3;
        case SDLK_LALT: return 0xA4;
        case SDLK_RALT: return 0xA5;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
        case SDLK_SCROLLLOCK: return VK_SCROLL;
        case SDLK_PAUSE: return 0x13;
        case SDLK_PAGEUP: return 0x21;
        case SDLK_PAGEDOWN: return 0x22;
        case SDLK_END: return 0x23;
        case SDLK_HOME: return 0x24;
        case SDLK_INSERT: return 0x2D;
        case SDLK_DELETE: return 0x2E;
        case SDLK_KP_0: return kKeypadZero;
        case SDLK_KP_MULTIPLY: return 0x6A;
        case SDLK_KP_PLUS: return 0x6B;
        case SDLK_KP_MINUS: return 0x6D;
        case SDLK_KP_PERIOD: return 0x6E;
        case SDLK_KP_DIVIDE: return 0x6F;
        // The character keys of a US layout, by the keys' own names.
        case SDLK_SEMICOLON: return 0xBA;
        case SDLK_EQUALS: return 0xBB;
        case SDLK_COMMA: return 0xBC;
        case SDLK_MINUS: return 0xBD;
        case SDLK_PERIOD: return 0xBE;
        case SDLK_SLASH: return 0xBF;
        case SDLK_BACKQUOTE: return 0xC0;
        case SDLK_LEFTBRACKET: return 0xDB;
        case SDLK_BACKSLASH: return 0xDC;
        case SDLK_RIGHTBRACKET: return 0xDD;
        case SDLK_QUOTE: return 0xDE;
        default: return 0;
    }
}

void KeepGlDriverModulesLoaded() {
    static const char* const kDriverModules[] = {"libEGL", "_dri.so", "libglapi", "libgallium", "libLLVM"};
    win32::KeepModulesLoaded(kDriverModules, 5);
}

}  // namespace win32
