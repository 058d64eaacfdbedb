// The GL device's entry object: one adapter described from the driver.
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/common/Direct3DImpl.h"
#include "platform/gpu/gl/GlContext.h"
#include "platform/gpu/gl/GlDevice.h"
#include "platform/gpu/gl/GlFormats.h"
#include "platform/window/NativeDesktop.h"

namespace gpu {

using namespace detail;

namespace {

// Builds the Direct3D 9 entry object over one GL context and describes a single adapter from what
// the driver reports. OpenGLDirect3D makes the context first, because the limits and extensions
// are asked of the driver through it, then hands the adapter and a device-making callback to
// Direct3DImpl. The callback and both debug-group hooks capture the same shared context, so it
// lives as long as any of them or a device holds it. Format lists are cut down with GlFormatOf,
// the table in GlFormats.cpp.
AdapterDescription DescribeAdapter(const GlContext& context) {
    AdapterDescription adapter = TypicalAdapter();
    std::snprintf(adapter.identifier.Driver, sizeof adapter.identifier.Driver, "OpenGL 4.5");
    // Printed through "%s" so that a percent sign in the driver's name is not taken as a
    // conversion; a long name is cut to the field's size.
    std::snprintf(adapter.identifier.Description, sizeof adapter.identifier.Description, "%s",
                  context.Renderer().c_str());
    GLint maxTexture = 0, maxVolume = 0, maxAttachments = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &maxVolume);
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxAttachments);
    adapter.caps.MaxTextureWidth = adapter.caps.MaxTextureHeight = static_cast<DWORD>(maxTexture);
    adapter.caps.MaxVolumeExtent = static_cast<DWORD>(maxVolume);
    // Capped by kMaxRenderTargets because GlDevice sizes its attachment records by it: with a cap
    // of 4, a driver offering 8 still gives 4.
    adapter.caps.NumSimultaneousRTs = static_cast<DWORD>(std::min<GLint>(maxAttachments, kMaxRenderTargets));
    if (!epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        adapter.caps.TextureFilterCaps &= ~(D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC);
        // A maximum of 1 means no anisotropy, in step with the filter bits cleared above.
        adapter.caps.MaxAnisotropy = 1;
    }
    // Offer only what the format table can store.
    const bool s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    for (auto& [key, formats] : adapter.formats) {
        // Without S3TC, D3DFMT_DXT1 is dropped although the table supports it, while
        // D3DFMT_A8R8G8B8 stays. The map entry remains even when its list ends up empty.
        std::erase_if(formats, [s3tc](D3DFORMAT format) {
            const GlFormat gl = GlFormatOf(format);
            return !gl.supported || (gl.compressed && !s3tc);
        });
    }
    return adapter;
}

}  // namespace

IDirect3D9* OpenGLDirect3D(const DeviceChoice& choice, std::string* error) {
    std::unique_ptr<GlContext> made;
    // SDL_VIDEODRIVER may name a driver that needs no display (offscreen).
    const bool display =
        std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
    if (choice.window && display) {
        made = GlContext::CreateWindowed(choice.windowTitle, 640, 480, error);
    } else {
        made = GlContext::CreateHeadless(error);
    }
    // A windowed context that could not be made is not retried headless; the caller gets null.
    if (!made) return nullptr;
    std::shared_ptr<GlContext> context = std::move(made);
    auto* direct3d = new Direct3DImpl(
        {DescribeAdapter(*context)},
        [context](Direct3DImpl* owner, const D3DDEVICE_CREATION_PARAMETERS& creation,
                  const AdapterDescription& adapter, D3DPRESENT_PARAMETERS* parameters,
                  IDirect3DDevice9** device) -> HRESULT {
            // One device at a time draws in the context.
            if (owner->liveDevices > 0) return D3DERR_NOTAVAILABLE;
            // A copy, so that one device's type and ordinal do not change the adapter's own caps.
            D3DCAPS9 caps = adapter.caps;
            caps.DeviceType = creation.DeviceType;
            caps.AdapterOrdinal = creation.AdapterOrdinal;
            auto* made = new GlDevice(owner, creation, caps, context);
            const HRESULT result = made->Initialize(parameters);
            if (FAILED(result)) {
                // The device is reference counted, so a failed one is given up by Release; *device
                // is not written on this path.
                made->Release();
                return result;
            }
            // A window of the window layer on the screen takes the frames;
            // else the context's own window follows the back buffer's size.
            const HWND target = parameters->hDeviceWindow ? parameters->hDeviceWindow : creation.hFocusWindow;
            // The range is checked before the cast: a handle such as 0x100000005 would otherwise
            // be narrowed to 5 and could name another window.
            void* native = target != 0 && target <= UINT32_MAX
                               ? win32::GetNativeWindow(static_cast<win32::WindowHandle>(target))
                               : nullptr;
            if (native == nullptr || !context->AdoptWindow(static_cast<SDL_Window*>(native))) {
                context->ResizeWindow(static_cast<int>(parameters->BackBufferWidth),
                                      static_cast<int>(parameters->BackBufferHeight));
            }
            *device = made;
            return D3D_OK;
        });
    // Only the variable's presence counts, so an empty value turns it on too. It is read once,
    // here.
    direct3d->perfListening_ = std::getenv("FV_GL_DEBUG") != nullptr;
    direct3d->perfBegin = [context](const wchar_t* name) {
        std::string text;
        // Debug group names go out as plain ASCII of at most 256 characters; each other character
        // becomes one question mark.
        for (const wchar_t* c = name; *c && text.size() < 256; ++c) {
            text.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
        }
        context->MakeCurrent();
        // The length of -1 tells GL that the text is null-terminated. Each group pushed here must
        // be closed by one perfEnd.
        glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, text.c_str());
    };
    direct3d->perfEnd = [context] {
        context->MakeCurrent();
        glPopDebugGroup();
    };
    return direct3d;
}

}  // namespace gpu
