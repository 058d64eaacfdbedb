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
            DesktopKey(found->second, key, event.type == SDL_KEYDOWN);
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
    switch (sdlKey) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_LEFT: return kLeftArrow;
        case SDLK_UP: return kLeftArrow + 1;
        case SDLK_RIGHT: return kLeftArrow + 2;
        case SDLK_DOWN: return kLeftArrow + 3;
        default: return 0;
    }
}

void KeepGlDriverModulesLoaded() {
    static const char* const kDriverModules[] = {"libEGL", "_dri.so", "libglapi", "libgallium", "libLLVM"};
    win32::KeepModulesLoaded(kDriverModules, 5);
}

}  // namespace win32
