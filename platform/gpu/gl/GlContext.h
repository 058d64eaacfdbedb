// An OpenGL 4.5 core context: off-screen through EGL (no display needed:
// Mesa's software rasteriser serves), or an SDL2 window's. The device draws
// into its own framebuffers either way; a window only receives the
// presented back buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace gpu::detail {

class GlContext {
public:
    // Null with `error` naming what is missing.
    static std::unique_ptr<GlContext> CreateHeadless(std::string* error);
    static std::unique_ptr<GlContext> CreateWindowed(const std::string& title, int width,
                                                     int height, std::string* error);
    ~GlContext();

    // Current on the calling thread; a no-op when it is already (with the
    // window it draws into). Off-screen, known from what this thread last
    // made current through a GlContext.
    void MakeCurrent();
    // The same, asking EGL which context the thread holds (a system call):
    // once a frame.
    void MakeCurrentVerified();
    // How many times MakeCurrent switched the calling thread's context.
    static uint64_t ContextSwitches();
    bool Windowed() const { return window_ != nullptr; }
    // Draws into another SDL window (one of the window layer's, ready for
    // OpenGL) instead of the context's own, which hides; null goes back to
    // the own window. False, drawing where it drew, when the window will not
    // take the context or the context is not a window's.
    bool AdoptWindow(SDL_Window* window);
    // Shows the window's default framebuffer (windowed contexts only).
    void Swap();
    // The size of the window's default framebuffer; 0 x 0 off-screen.
    void DrawableSize(int* width, int* height) const;
    // Resizes the own window to a back buffer's size (an adopted window's
    // size is its owner's).
    void ResizeWindow(int width, int height);
    // Pumps the own window's events; false once the user closed it. An
    // adopted window's events are its owner's to pump.
    bool PumpEvents();
    const std::string& Renderer() const { return renderer_; }

private:
    GlContext() = default;
    bool CheckVersion(std::string* error);
    void Switch();
    // Notes this (EGL) context as the calling thread's current one.
    void Record();

    void* eglDisplay_ = nullptr;
    void* eglContext_ = nullptr;
    SDL_Window* window_ = nullptr;  // the own window
    SDL_Window* target_ = nullptr;  // where it draws: the own window or an adopted one
    void* sdlContext_ = nullptr;
    std::string renderer_;
    uint64_t serial_ = 0;
};

}  // namespace gpu::detail
