// The screen desktop over SDL2.
#include "platform/sdl/SdlDesktop.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/window/Desktop.h"

namespace win32 {

namespace {

int KeepModuleLoaded(dl_phdr_info* info, size_t, void*) {
    static const char* const kDriverModules[] = {"libEGL", "_dri.so", "libglapi", "libgallium", "libLLVM"};
    const char* name = info->dlpi_name;
    if (name == nullptr) return 0;
    for (const char* module : kDriverModules) {
        if (std::strstr(name, module) != nullptr) {
            dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
        }
    }
    return 0;
}

constexpr uint32_t kFirstFunctionKey = 0x70;  // VK_F1
constexpr uint32_t kLeftArrow = 0x25;         // VK_LEFT; up, right and down follow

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
    return made;
}

void SdlDesktop::Destroy(void* native) {
    auto* window = static_cast<SDL_Window*>(native);
    m_windows.erase(SDL_GetWindowID(window));
    SDL_DestroyWindow(window);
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
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_WINDOWEVENT) {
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

void KeepGlDriverModulesLoaded() { dl_iterate_phdr(&KeepModuleLoaded, nullptr); }

}  // namespace win32
