// EGL (surfaceless) and SDL2 contexts of OpenGL 4.5 core.
#include "platform/gpu/gl/GlContext.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/gpu/DeviceFactory.h"

namespace gpu::detail {
namespace {

thread_local uint64_t t_contextSwitches = 0;
// The EGL context this thread last made current through a GlContext, by
// serial (serials are never reused, so a destroyed context's cannot match
// a new one at the same address).
thread_local uint64_t t_currentSerial = 0;
std::atomic<uint64_t> g_nextSerial{1};

void GLAPIENTRY DebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei length,
                             const GLchar* message, const void*) {
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) return;
    Log(type == GL_DEBUG_TYPE_ERROR ? LogLevel::Error : LogLevel::Warning,
        std::string("GL: ") + std::string(message, length > 0 ? length : 0));
}

}  // namespace

bool GlContext::CheckVersion(std::string* error) {
    const int version = epoxy_gl_version();
    if (version < 45) {
        if (error) {
            *error = "OpenGL 4.5 core is needed; the driver offers " + std::to_string(version / 10) +
                     "." + std::to_string(version % 10);
        }
        return false;
    }
    const GLubyte* renderer = glGetString(GL_RENDERER);
    renderer_ = renderer ? reinterpret_cast<const char*>(renderer) : "unknown";
    if (std::getenv("FV_GL_DEBUG")) {
        glEnable(GL_DEBUG_OUTPUT);
        glDebugMessageCallback(DebugMessage, nullptr);
    }
    return true;
}

// The EGL display of the process, initialised once and kept: terminating
// it unloads the driver, whose remaining allocations would then read as
// leaks of an unknown module.
static EGLDisplay HeadlessDisplay(std::string* error) {
    static std::mutex mutex;
    static EGLDisplay display = EGL_NO_DISPLAY;
    std::lock_guard lock(mutex);
    if (display != EGL_NO_DISPLAY) return display;
    EGLDisplay candidate = EGL_NO_DISPLAY;
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        candidate = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (candidate == EGL_NO_DISPLAY) {
        if (error) *error = "no EGL display (EGL_MESA_platform_surfaceless is missing)";
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(candidate, &major, &minor)) {
        if (error) *error = "EGL would not initialise (no GL driver: install Mesa's EGL and DRI)";
        return EGL_NO_DISPLAY;
    }
    display = candidate;
    return display;
}

std::unique_ptr<GlContext> GlContext::CreateHeadless(std::string* error) {
    std::unique_ptr<GlContext> context(new GlContext);
    context->serial_ = g_nextSerial++;
    EGLDisplay display = HeadlessDisplay(error);
    if (display == EGL_NO_DISPLAY) return nullptr;
    context->eglDisplay_ = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        if (error) *error = "EGL offers no desktop OpenGL";
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext eglContext = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (eglContext == EGL_NO_CONTEXT) {
        if (error) *error = "no OpenGL 4.5 core context: the driver offers an older OpenGL";
        return nullptr;
    }
    context->eglContext_ = eglContext;
    context->MakeCurrent();
    if (!context->CheckVersion(error)) return nullptr;
    return context;
}

std::unique_ptr<GlContext> GlContext::CreateWindowed(const std::string& title, int width,
                                                     int height, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("SDL2 video would not start: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<GlContext> context(new GlContext);
    context->serial_ = g_nextSerial++;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Hidden until it first shows a frame: a device may draw into a window of
    // the window layer instead.
    context->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    context->target_ = context->window_;
    if (!context->window_) {
        if (error) *error = std::string("no SDL2 window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    context->sdlContext_ = SDL_GL_CreateContext(context->window_);
    if (!context->sdlContext_) {
        if (error) *error = std::string("no OpenGL 4.5 core context in the window: ") + SDL_GetError();
        return nullptr;
    }
    context->MakeCurrent();
    if (!context->CheckVersion(error)) return nullptr;
    return context;
}

GlContext::~GlContext() {
    // Releasing below leaves the thread without a context, whichever it
    // held: the next MakeCurrent of any context switches.
    t_currentSerial = 0;
    if (eglDisplay_) {
        eglMakeCurrent(eglDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (eglContext_) eglDestroyContext(eglDisplay_, eglContext_);
    }
    if (window_) {
        if (sdlContext_) SDL_GL_DeleteContext(sdlContext_);
        SDL_DestroyWindow(window_);
        // SDL's video stays up for the process, as the EGL display does:
        // closing it unloads the GL driver, whose remaining allocations would
        // read as leaks of an unknown module.

    }
}

void GlContext::Record() {
    if (eglContext_) t_currentSerial = serial_;
}

void GlContext::MakeCurrent() {
    // Making a context current flushes and rebinds, so it happens only when
    // another context or window took the thread, or on a new thread. Only
    // our contexts make an EGL context current in this program, so the
    // thread's record says which it holds: asking EGL instead costs a system
    // call on every ask (the dispatch layer checks for a fork), most of a
    // small draw. SDL answers from its own thread record, and also knows
    // when the window layer destroyed the window under the context.
    if (eglContext_) {
        if (t_currentSerial == serial_) return;
    } else if (target_) {
        if (SDL_GL_GetCurrentContext() == sdlContext_ && SDL_GL_GetCurrentWindow() == target_) return;
    }
    Switch();
}

void GlContext::MakeCurrentVerified() {
    // Once a frame EGL is asked: were a context made current past our record
    // (by a library of its own), the next frame would go to the right one
    // all the same.
    if (eglContext_ && eglGetCurrentContext() != eglContext_) t_currentSerial = 0;
    MakeCurrent();
}

void GlContext::Switch() {
    if (eglContext_) {
        eglMakeCurrent(eglDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext_);
    } else if (target_) {
        SDL_GL_MakeCurrent(target_, sdlContext_);
    } else {
        return;
    }
    Record();
    ++t_contextSwitches;
}

uint64_t GlContext::ContextSwitches() {
    return t_contextSwitches;
}

bool GlContext::AdoptWindow(SDL_Window* window) {
    if (!window_) return false;
    SDL_Window* next = window ? window : window_;
    if (SDL_GL_MakeCurrent(next, sdlContext_) != 0) {
        SDL_GL_MakeCurrent(target_, sdlContext_);
        return false;
    }
    target_ = next;
    if (target_ != window_) SDL_HideWindow(window_);
    return true;
}

void GlContext::Swap() {
    if (!target_) return;
    // A window the display took away (its desktop marks it "fv.lost") has no
    // drawable left: nothing more is shown in it.
    if (SDL_GetWindowData(target_, "fv.lost") != nullptr) return;
    if (target_ == window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) != 0) {
        SDL_ShowWindow(window_);
    }
    SDL_GL_SwapWindow(target_);
}

void GlContext::DrawableSize(int* width, int* height) const {
    *width = 0;
    *height = 0;
    if (target_) SDL_GL_GetDrawableSize(target_, width, height);
}

void GlContext::ResizeWindow(int width, int height) {
    if (!window_ || target_ != window_) return;
    int current = 0, currentHeight = 0;
    SDL_GetWindowSize(window_, &current, &currentHeight);
    if (current == width && currentHeight == height) return;
    // A window of the new size takes over the context: the software
    // rasteriser's drawable does not follow a window that is resized.
    SDL_Window* replacement = SDL_CreateWindow(SDL_GetWindowTitle(window_), SDL_WINDOWPOS_CENTERED,
                                               SDL_WINDOWPOS_CENTERED, width, height,
                                               SDL_WINDOW_OPENGL | (SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN));
    if (!replacement || SDL_GL_MakeCurrent(replacement, sdlContext_) != 0) {
        if (replacement) SDL_DestroyWindow(replacement);
        SDL_GL_MakeCurrent(window_, sdlContext_);
        return;
    }
    SDL_DestroyWindow(window_);
    window_ = replacement;
    target_ = replacement;
}

bool GlContext::PumpEvents() {
    if (!window_ || target_ != window_) return true;
    SDL_Event event;
    bool open = true;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) open = false;
    }
    return open;
}

}  // namespace gpu::detail
