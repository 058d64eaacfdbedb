// An OpenGL 4.5 core context: off-screen through EGL (no display needed:
// Mesa's software rasteriser serves), or an SDL2 window's. The device draws
// into its own framebuffers either way; a window only receives the
// presented back buffer.
#pragma once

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

    void MakeCurrent();
    bool Windowed() const { return window_ != nullptr; }
    // Shows the window's default framebuffer (windowed contexts only).
    void Swap();
    // Resizes the window to a back buffer's size.
    void ResizeWindow(int width, int height);
    // Pumps the window's events; false once the user closed it.
    bool PumpEvents();
    const std::string& Renderer() const { return renderer_; }

private:
    GlContext() = default;
    bool CheckVersion(std::string* error);

    void* eglDisplay_ = nullptr;
    void* eglContext_ = nullptr;
    SDL_Window* window_ = nullptr;
    void* sdlContext_ = nullptr;
    std::string renderer_;
};

}  // namespace gpu::detail
