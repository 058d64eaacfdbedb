// Creation of the Direct3D 9 renderer: the fall-back sequence, one
// initialisation attempt, the presentation parameters, what the device's
// caps give, the defaults, and destruction.
//
// [SECTION] Tables and small helpers
// [SECTION] Create and its fall-backs
// [SECTION] Initialize
// [SECTION] Presentation parameters
// [SECTION] From the device
// [SECTION] Destruction
#include <cstdio>
#include <cstring>

#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/dx9/device/KyDX9Formats.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/renderer/KyDX9Seams.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/streams/KyDX9DataStream.h"
#include "engine/main/image/KyPixelData.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/mesh/data/KyDataStream.h"
#include "platform/window/Window.h"

// Brings a Direct3D 9 device up and takes it down again around one renderer object. Create runs
// Initialize on the same object with successive sizes, and Initialize walks down the device kinds,
// building presentation parameters for each try. Once a device exists, its caps fill the members,
// the process-wide filter and projection values, the default group and the texture format tables.
// m_kSettings, m_eDeviceType and m_pkAdapterDesc must be set before the parameters are built, and
// m_kPresent before the device is read. The destructor undoes this in an order that keeps the
// device until the objects made from it have let go.
KY_IMPLEMENT_RTTI(KyDX9Renderer, KyRenderer)

using namespace gpu;

// =====================================================================
// [SECTION] Tables and small helpers
// =====================================================================

namespace {

// Covers the pure-device bit (0x10) and the software (0x20), hardware (0x40) and mixed (0x80)
// vertex processing bits. The FPU-preserve and multithreaded flags lie below it, so clearing this
// mask leaves them set.
constexpr uint32_t kVertexProcessingBits = 0xF0;

struct DeviceKind {
    D3DDEVTYPE type;
    uint32_t processing;
};
// The index is the device kind of the settings, and the order is the fall-back order: Initialize
// goes on to the next row when one fails. It also tests for kinds 3 and 4 by number, the last HAL
// row and the first REF row, so moving a row means changing those tests too.
constexpr DeviceKind kDeviceKinds[KyDX9Renderer::kDeviceKindCount] = {
    {D3DDEVTYPE_HAL, D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_HAL, D3DCREATE_MIXED_VERTEXPROCESSING},
    {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_REF, D3DCREATE_HARDWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_REF, D3DCREATE_MIXED_VERTEXPROCESSING},
};

// Process-wide texture-stage tables, filled from the caps of the last
// device made.
uint32_t s_filterModes[7][3] = {{1, 1, 0}, {2, 2, 0}, {2, 2, 2}, {1, 1, 1}, {1, 1, 2}, {2, 2, 1}, {2, 2, 2}};
constexpr uint32_t kClampModes[4][2] = {{D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP},
                                        {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP},
                                        {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
                                        {D3DTADDRESS_WRAP, D3DTADDRESS_WRAP}};
// Holds the plain two-coordinate form until a device has been made; InitializeRendererFromDevice
// then sets it from the caps.
uint32_t s_projectedTextureFlags = D3DTTFF_COUNT2;

// The multisample code of the settings as a type, quality and the
// lockable-back-buffer flag.
void DecodeMultisample(uint32_t code, D3DMULTISAMPLE_TYPE& type, DWORD& quality, bool& lockable) {
    // Codes that match neither branch below keep these values, so an unknown code means no
    // multisampling and not an error.
    type = D3DMULTISAMPLE_NONE;
    quality = 0;
    // Code 1 has a zero upper half, so a lockable back buffer and a multisample type never come
    // out of the same code.
    lockable = code == 1;
    const uint32_t high = code >> 16;
    // The low half is the quality: 0x80000003 gives the non-maskable type with quality 3.
    if (code >= 0x80000000u && code <= 0x8000FFFFu) {
        type = D3DMULTISAMPLE_NONMASKABLE;
        quality = code & 0xFFFF;
    } else if (high >= 1 && high <= 15) {
        // The type's number is its sample count, which starts at 2, hence the one added:
        // 0x00030001 has a high half of 3 and gives 4 samples with quality 1, and a high half of
        // 15 gives 16 samples.
        type = static_cast<D3DMULTISAMPLE_TYPE>(high + 1);
        quality = code & 0xFFFF;
    }
}

// The codes are not the Direct3D values, which are separate bits: code 3 becomes INTERVAL_THREE,
// whose value is 4. That is what lets the result be tested against the caps' interval mask later.
// Codes above 4 give the default interval.
DWORD PresentationInterval(uint32_t code) {
    switch (code) {
        case 0: return D3DPRESENT_INTERVAL_IMMEDIATE;
        case 1: return D3DPRESENT_INTERVAL_ONE;
        case 2: return D3DPRESENT_INTERVAL_TWO;
        case 3: return D3DPRESENT_INTERVAL_THREE;
        case 4: return D3DPRESENT_INTERVAL_FOUR;
        default: return D3DPRESENT_INTERVAL_DEFAULT;
    }
}

// "Creation failed: ..." texts are kept as the last failure.
void Fail(const char* text) {
    KyDX9Direct3D::SetLastFailure(text);
}

// Called after CreateDevice, so it shows the parameters as that call left them, including a back
// buffer size or count it changed. The result is printed as a signed decimal, so a failure appears
// as a negative number.
void ReportDeviceCreate(HRESULT result, const D3DPRESENT_PARAMETERS& p) {
    KyRenderer::Message("D3D9Device Create = %d  resolution : %dx%d  RGBformat: %s depth format:%s enableAutoDepth: %d "
                        "Multisample Type %d, MSQuality : %d Windowed: %d",
                        static_cast<int>(result), static_cast<int>(p.BackBufferWidth),
                        static_cast<int>(p.BackBufferHeight), FormatName(p.BackBufferFormat),
                        FormatName(p.AutoDepthStencilFormat), static_cast<int>(p.EnableAutoDepthStencil),
                        static_cast<int>(p.MultiSampleType), static_cast<int>(p.MultiSampleQuality),
                        static_cast<int>(p.Windowed));
}

}  // namespace

// Replaces only the vertex processing part of the flags, so it can be called again for each kind
// on the same variable. With hardware processing and the multithreaded flag (0x44), kind 2 gives
// 0x84: 0x40 is cleared, 0x80 is set and 0x04 stays. For a kind past the table it returns false
// with the type untouched, but the processing bits are already cleared.
bool KyDX9Renderer::MapDeviceKind(uint32_t kind, D3DDEVTYPE& type, uint32_t& behaviorFlags) {
    behaviorFlags &= ~kVertexProcessingBits;
    if (kind >= kDeviceKindCount) return false;
    type = kDeviceKinds[kind].type;
    behaviorFlags |= kDeviceKinds[kind].processing;
    return true;
}

const char* KyDX9Renderer::GetResultName(HRESULT result) {
    return ResultName(result);
}

// Gives a row of three values in the shared table, with row 0 for a mode out of range. The row is
// not a copy: row 6 is rewritten when a device is initialised, and a pointer obtained earlier sees
// the new values.
const uint32_t* KyDX9Renderer::GetFilterModes(uint32_t mode) {
    return s_filterModes[mode < 7 ? mode : 0];
}

// A mode out of range gives row 0, which clamps in both entries.
const uint32_t* KyDX9Renderer::GetClampModes(uint32_t mode) {
    return kClampModes[mode < 4 ? mode : 0];
}

uint32_t KyDX9Renderer::GetProjectedTextureFlags() {
    return s_projectedTextureFlags;
}

// The ID is compared before the cast because the current renderer may be of another kind; then, as
// when there is none, the result is null.
KyDX9Renderer* KyDX9Renderer::GetCurrent() {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    return renderer != nullptr && renderer->GetRendererID() == kRendererID ? static_cast<KyDX9Renderer*>(renderer)
                                                                           : nullptr;
}

// The device thread is the one that last ran Initialize, which is also the thread that created the
// device.
bool KyDX9Renderer::IsDeviceThread() const {
    return m_uiDeviceThread == tov::GetCurrentThreadID();
}

// Drops one reference, at once only when the caller is on the current renderer's device thread.
// Otherwise, and also when there is no current DX9 renderer, the object is queued and the 1
// returned is not its real count. Callers must therefore not read the result as proof that the
// object is gone or still alive, except for the real count from the direct path.
uint32_t KyDX9Renderer::ReleaseResource(IUnknown* object, KyDX9Direct3D::ReleaseKind kind) {
    if (object == nullptr) return 0;
    KyDX9Renderer* renderer = GetCurrent();
    if (renderer != nullptr && renderer->IsDeviceThread()) return object->Release();
    KyDX9Direct3D::QueueRelease(object, kind);
    return 1;
}

// =====================================================================
// [SECTION] Create and its fall-backs
// =====================================================================

KyDX9Renderer::KyDX9Renderer() {
    // Paired with the MarkLive(false) that ends the destructor.
    MarkLive(true);
    m_kFrustum.Set(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 2.0f, false);
    // A one-by-one viewport with the full depth range from 0 to 1 stands here until a real one is
    // set.
    m_kDeviceViewport = D3DVIEWPORT9{0, 0, 1, 1, 0.0f, 1.0f};
}

// Only packs its arguments into a settings object, so both forms go through the same fall-backs.
KyDX9Renderer* KyDX9Renderer::Create(uint32_t width, uint32_t height, uint32_t flags, win32::WindowHandle deviceWindow,
                                     win32::WindowHandle focusWindow, uint32_t adapter, uint32_t deviceKind,
                                     uint32_t frameBufferFormat, uint32_t depthStencilFormat,
                                     uint32_t presentationInterval, uint32_t swapEffect, uint32_t multisample,
                                     uint32_t backBufferCount, uint32_t refreshRate) {
    KyDX9CreationParameters settings;
    settings.m_uiWidth = width;
    settings.m_uiHeight = height;
    settings.m_uiFlags = flags;
    settings.m_hDeviceWindow = deviceWindow;
    settings.m_hFocusWindow = focusWindow;
    settings.m_uiAdapter = adapter;
    settings.m_uiDeviceKind = deviceKind;
    settings.m_uiFrameBufferFormat = frameBufferFormat;
    settings.m_uiDepthStencilFormat = depthStencilFormat;
    settings.m_uiPresentationInterval = presentationInterval;
    settings.m_uiSwapEffect = swapEffect;
    settings.m_uiMultisample = multisample;
    settings.m_uiBackBufferCount = backBufferCount;
    settings.m_uiRefreshRate = refreshRate;
    return Create(settings);
}

// Tries the requested size, then 1280x720, then 800x600, and for a full-screen request the last
// two again in a window. A full-screen 1920x1080 request can thus take five attempts and a
// windowed one three. All of them run on one object, so whatever a failed Initialize leaves in its
// members is seen by the next. The result is null when every attempt fails.
KyDX9Renderer* KyDX9Renderer::Create(const KyDX9CreationParameters& requested) {
    // Zero means success here. It has to come first, since Initialize takes the adapter list and
    // the IDirect3D9 object from KyDX9Direct3D.
    if (KyDX9Direct3D::CreateDirect3D() != 0) {
        Fail("Creation failed: Could not initialize DirectX9");
        Error("KyDX9Renderer::Create> Invalid device ID specified - FAILING\n");
        return nullptr;
    }
    // Uncounted until the caller takes it.
    KyDX9Renderer* renderer = new (std::nothrow) KyDX9Renderer();
    if (renderer == nullptr) return nullptr;
    // Each attempt starts from a fresh copy of the request, so only the size and the window mode
    // differ between them; formats, device kind and the other flags stay as asked. The lock is
    // held for one attempt and let go before the next.
    auto attempt = [&](uint32_t width, uint32_t height, bool windowed) {
        KyDX9CreationParameters settings = requested;
        settings.m_uiWidth = width;
        settings.m_uiHeight = height;
        if (windowed) settings.m_uiFlags &= ~kFlagFullscreen;
        tov::ScopedLock guard(KyDX9Direct3D::GetLock());
        return renderer->Initialize(settings);
    };
    bool created = attempt(requested.m_uiWidth, requested.m_uiHeight, false);
    if (!created) {
        Message("KyDX9Renderer:Create - trying 1280x720");
        created = attempt(1280, 720, false);
    }
    if (!created) {
        Message("KyDX9Renderer:Create - trying 800x600");
        created = attempt(800, 600, false);
    }
    // A windowed request has already tried both smaller sizes in a window, so repeating them would
    // change nothing.
    if (!created && (requested.m_uiFlags & kFlagFullscreen) != 0) {
        Message("KyDX9Renderer:Create - trying 1280x720 windowed");
        created = attempt(1280, 720, true);
        if (!created) {
            Message("KyDX9Renderer:Create - trying 800x600 windowed");
            created = attempt(800, 600, true);
        }
    }
    if (!created) {
        Error("KyDX9Renderer::Create() FAILED");
        // No device is left after a failed attempt, so the destructor passes over its steps that
        // need one but still clears the managers and defaults.
        delete renderer;
        return nullptr;
    }
    Message("KyDX9Renderer::Create() SUCCESS");
    // Done only for a finished renderer; the destructor takes the registration back.
    KyDX9Seams::GetDefaults().RegisterPersistentTextureLoader(true);
    return renderer;
}

// =====================================================================
// [SECTION] Initialize
// =====================================================================

bool KyDX9Renderer::Initialize(const KyDX9CreationParameters& settings) {
    // 1.
    m_kSettings = settings;
    const KyDX9AdapterList* adapters = KyDX9Direct3D::GetAdapterList();
    // Set before the device is created, because ReleaseResource and the destructor compare against
    // it to decide whether Direct3D objects may be released directly.
    m_uiDeviceThread = tov::GetCurrentThreadID();
    // 2.
    m_uiBehaviorFlags = 0;
    // A local copy moves down the table, while m_kSettings keeps the kind that was asked for.
    uint32_t kind = settings.m_uiDeviceKind;
    if (!MapDeviceKind(kind, m_eDeviceType, m_uiBehaviorFlags)) {
        Fail("Creation failed: Invalid 3D device type");
        Error("KyDX9Renderer::Initialize> Invalid device ID specified - FAILING\n");
        return false;
    }
    // Added once, before the loop; MapDeviceKind keeps these bits when it changes the kind.
    if ((settings.m_uiFlags & kFlagFPUPreserve) != 0) m_uiBehaviorFlags |= D3DCREATE_FPU_PRESERVE;
    if ((settings.m_uiFlags & kFlagMultithreaded) != 0) m_uiBehaviorFlags |= D3DCREATE_MULTITHREADED;
    // 3.
    m_pkAdapterDesc = adapters != nullptr ? adapters->GetAdapter(settings.m_uiAdapter) : nullptr;
    if (m_pkAdapterDesc == nullptr) {
        Fail("Creation failed: Invalid Adapter");
        Error("KyDX9Renderer::Initialize> Invalid Adapter specified - FAILING\n");
        return false;
    }
    if (!m_pkAdapterDesc->GetDeviceType(m_eDeviceType)->m_bValid) {
        Fail("Creation failed: Invalid 3D device type");
        Error("KyDX9Renderer::Initialize> Invalid device ID specified - FAILING\n");
        return false;
    }
    IDirect3D9* d3d = KyDX9Direct3D::GetDirect3D();
    // 4. Down the device kinds until one gives a device.
    m_spDevice.Reset();
    // Starting at kind 0 this tries pure hardware, hardware, mixed and software processing on HAL
    // and then gives up. Starting at kind 4 it makes one try. Starting at kind 5 it goes on to
    // kind 6 and ends when MapDeviceKind refuses the index after the table.
    for (;;) {
        Message("KyDX9Renderer::Initialize> Attempting to create rendering device\n");
        const KyDX9DeviceTypeDesc* typeDesc = m_pkAdapterDesc->GetDeviceType(m_eDeviceType);
        if (typeDesc != nullptr && typeDesc->m_bValid) {
            D3DPRESENT_PARAMETERS parameters;
            // The parameters are built anew for each kind, since CreateDevice may have changed the
            // set used for the last one. A failure here counts like a failed device and moves on
            // to the next kind.
            if (InitializePresentParams(settings.m_hDeviceWindow, settings.m_uiWidth, settings.m_uiHeight,
                                        parameters)) {
                // When CreateDevice cannot provide the number of back buffers, it fails and writes
                // the number it could into the parameters. The count is remembered so that this
                // case can be told from other failures and tried once more with the corrected
                // value.
                const UINT backBuffers = parameters.BackBufferCount;
                HRESULT result = d3d->CreateDevice(settings.m_uiAdapter, m_eDeviceType, static_cast<HWND>(settings.m_hFocusWindow),
                                                   m_uiBehaviorFlags, &parameters, m_spDevice.Out());
                ReportDeviceCreate(result, parameters);
                if (FAILED(result) && parameters.BackBufferCount != backBuffers) {
                    Warning("KyDX9Renderer::Initialize> Specified number of backbuffers was invalid - trying fewer "
                            "backbuffers\n");
                    result = d3d->CreateDevice(settings.m_uiAdapter, m_eDeviceType, static_cast<HWND>(settings.m_hFocusWindow),
                                               m_uiBehaviorFlags, &parameters, m_spDevice.Out());
                    ReportDeviceCreate(result, parameters);
                }
                if (SUCCEEDED(result) && m_spDevice) {
                    // Keeps what the device was really made with and not what was asked.
                    // PlaceWindow, the display format and the wrapped back buffer all read it.
                    m_kPresent = parameters;
                    break;
                }
                m_spDevice.Reset();
            }
        } else {
            Fail("Creation failed: Requested device not valid");
            Warning("KyDX9Renderer::Initialize> No device of specified type \n");
        }
        // Kind 4 ends the search at once, although two more reference rows follow it.
        if (kind == 4) {
            Fail("Creation failed: Could not create reference device");
            Error("KyDX9Renderer::Initialize> Could not create requested reference device - FAILING\n");
            return false;
        }
        // Kind 3 is the last HAL row. Stopping here means a request for a hardware device never
        // turns into a reference device, which would be far too slow to pass for one.
        if (kind == 3) {
            // 5.
            Error("KyDX9Renderer::Initialize> Could not create hardware device of any type - FAILING\n");
            Fail("Creation failed: Could not create hardware device");
            Error("KyDX9Renderer::Initialize> Could not create device of any type - FAILING\n");
            return false;
        }
        Message("KyDX9Renderer::Initialize> Could not create device of desired type - trying next-lower device "
                "type\n");
        ++kind;
        if (!MapDeviceKind(kind, m_eDeviceType, m_uiBehaviorFlags)) {
            Fail("Creation failed: Invalid 3D device type");
            Error("KyDX9Renderer::Initialize> Invalid device ID specified - FAILING\n");
            return false;
        }
    }
    // 6.
    if (!KyDX9Seams::GetDefaults().CreateTextureManager(*this) || !InitializeRendererFromDevice()) {
        Error("KyDX9Renderer::Initialize> InitializeRendererFromDevice() - FAILED\n");
        // Nothing of this attempt may keep its device alive beside the next
        // attempt's: the texture manager and the default texture hold it.
        m_spDefaultGroup = nullptr;
        // The next attempt builds a default group and a render state only if these members are
        // empty. Left set, they would carry buffers and state of the abandoned device into the new
        // one.
        m_spRenderState = nullptr;
        KeepDefault(kKeptDefaultTexture, nullptr);
        SetTextureManager(nullptr);
        // Let go last, after the members above that hold objects made from it.
        m_spDevice.Reset();
        return false;
    }
    // 7.
    PlaceWindow();
    // 8.
    m_kWindowGroups[settings.m_hDeviceWindow] = m_spDefaultGroup;
    KyDX9Seams::GetDefaults().CreateLightManager(*this);
    // The default group is current only while the starting camera is applied; both current
    // pointers are cleared after it, so Initialize returns with no group in use.
    m_pkCurrentGroup = m_spDefaultGroup;
    KyFrustum frustum;
    frustum.Set(-1.0f, 1.0f, 1.0f, -1.0f, 0.1f, 1.0f, false);
    ApplyCameraData(KyPoint3{0.0f, 0.0f, 0.0f}, KyPoint3{1.0f, 0.0f, 0.0f}, KyPoint3{0.0f, 1.0f, 0.0f},
                    KyPoint3{0.0f, 0.0f, 1.0f}, frustum, KyRect{0.0f, 1.0f, 1.0f, 0.0f});
    m_pkCurrentGroup = nullptr;
    m_pkCurrentOnscreen = nullptr;
    // 9.
    KyDX9Seams::GetShaderSystem().InstallShaderFactory(*this);
    KyDX9Seams::GetDefaults().CreateDefaultShaders(*this);
    // The fixed-function default material exists only now.
    if (IsBelowShaderFactory()) ChooseDefaultMaterial();
    // The check lets only the first pass install the factory. A second pass would otherwise store
    // this renderer's own factory as the former one, and the destructor would put back a deleted
    // object.
    if (m_pkStreamFactory == nullptr) {
        m_pkStreamFactory = new KyDX9DataStreamFactory();
        m_pkFormerStreamFactory = KyDataStream::GetFactory();
        KyDataStream::SetFactory(m_pkStreamFactory);
    }
    // Comes after the device loop because the text names the device type and flags that were
    // finally used, not the requested ones.
    BuildDriverInfo();
    // 10.
    Message("KyDX9Renderer::Initialize SUCCESS");
    return true;
}

// Fits the device window to the back buffer size in m_kPresent, which can differ from the size in
// the settings. With no window, or a handle that is no longer a window, it does nothing.
void KyDX9Renderer::PlaceWindow() {
    const win32::WindowHandle window = m_kSettings.m_hDeviceWindow;
    if (window == win32::kNoWindow || !win32::IsWindow(window)) return;
    const int32_t width = static_cast<int32_t>(m_kPresent.BackBufferWidth);
    const int32_t height = static_cast<int32_t>(m_kPresent.BackBufferHeight);
    if (m_kPresent.Windowed) {
        // The window keeps its place; its outer size is the back buffer's
        // plus its frame.
        win32::Rect outer, client;
        if (win32::GetWindowRect(window, &outer) && win32::GetClientRect(window, &client)) {
            // The frame is the outer size less the client size. With an outer size of 816x639, a
            // client area of 800x600 and a back buffer of 1280x720, the window becomes 1296x759,
            // which leaves a client area of exactly 1280x720.
            win32::MoveWindow(window, outer.left, outer.top, width + outer.Width() - client.Width(),
                              height + outer.Height() - client.Height(), true);
        }
    } else {
        win32::MoveWindow(window, 0, 0, width, height, true);
    }
    win32::UpdateWindow(window);
}

void KyDX9Renderer::BuildDriverInfo() {
    // Cleared first, so that a failed query leaves an empty text and not that of an earlier
    // device.
    m_acDriverInfo[0] = '\0';
    IDirect3D9* d3d = KyDX9Direct3D::GetDirect3D();
    D3DADAPTER_IDENTIFIER9 identifier;
    if (d3d == nullptr || FAILED(d3d->GetAdapterIdentifier(m_kSettings.m_uiAdapter, 0, &identifier))) return;
    const char* type = m_eDeviceType == D3DDEVTYPE_HAL   ? "HAL"
                       : m_eDeviceType == D3DDEVTYPE_REF ? "REF"
                       : m_eDeviceType == D3DDEVTYPE_SW  ? "SW"
                                                         : "???";
    // All five words together take 23 characters, so the unchecked appends fit. A word added below
    // must keep the total under 64. Only PURE has no leading space, so a device without it reads
    // like "HAL- HWVP".
    char behaviour[64] = {};
    if ((m_uiBehaviorFlags & D3DCREATE_PUREDEVICE) != 0) std::strcat(behaviour, "PURE");
    if ((m_uiBehaviorFlags & D3DCREATE_MULTITHREADED) != 0) std::strcat(behaviour, " MT");
    if ((m_uiBehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0) std::strcat(behaviour, " HWVP");
    if ((m_uiBehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING) != 0) std::strcat(behaviour, " MIXVP");
    if ((m_uiBehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0) std::strcat(behaviour, " SWVP");
    std::snprintf(m_acDriverInfo, sizeof(m_acDriverInfo), "%s (%s-%s)", identifier.Description, type, behaviour);
}

// =====================================================================
// [SECTION] Presentation parameters
// =====================================================================

bool KyDX9Renderer::InitializePresentParams(win32::WindowHandle window, uint32_t width, uint32_t height,
                                            D3DPRESENT_PARAMETERS& parameters) {
    // Everything but the window and the size is read from members, so m_kSettings, m_pkAdapterDesc
    // and m_eDeviceType must already belong to the device being tried.
    const KyDX9CreationParameters& s = m_kSettings;
    const KyDX9DeviceTypeDesc* typeDesc = m_pkAdapterDesc->GetDeviceType(m_eDeviceType);
    // 1.
    const int32_t bitDepth = (s.m_uiFlags & kFlag16BitFrameBuffer) != 0 ? 16 : 32;
    const bool windowed = (s.m_uiFlags & kFlagFullscreen) == 0;
    // 2. A code past the table is refused like a format the device lacks.
    uint32_t code = s.m_uiFrameBufferFormat;
    // Code 0 leaves the choice to the device type, which picks by window mode and by the bit depth
    // of 16 or 32.
    if (code == 0) code = typeDesc->GetDefaultFrameBufferCode(windowed, bitDepth);
    const D3DFORMAT backBufferFormat = KyDX9Formats::FrameBufferFormat(code);
    if (backBufferFormat == D3DFMT_UNKNOWN) {
        Fail("Creation failed: Could not find desired framebuffer format");
        Error("KyDX9Renderer::Initialize> No matching framebuffer format available format %d\n",
              static_cast<int>(s.m_uiFrameBufferFormat));
        return false;
    }
    const D3DFORMAT displayFormat = KyDX9Formats::DisplayFormatOfCode(code);
    // 3.
    D3DFORMAT depthFormat = static_cast<D3DFORMAT>(s.m_uiDepthStencilFormat);
    // A depth format given in the settings is taken as it stands; only D3DFMT_UNKNOWN starts the
    // search for one that goes with the display and back buffer formats.
    if (depthFormat == D3DFMT_UNKNOWN) {
        depthFormat = typeDesc->FindClosestDepthFormat(displayFormat, backBufferFormat, static_cast<uint32_t>(bitDepth),
                                                       s.m_uiFlags & kFlagStencil);
        if (depthFormat == D3DFMT_UNKNOWN) {
            Fail("Creation failed: Could not find desired depth/stencil format");
            Error("KyDX9Renderer::Initialize> No matching depth/stencil format available format %d\n",
                  static_cast<int>(s.m_uiDepthStencilFormat));
            return false;
        }
    }
    // 4.
    parameters = D3DPRESENT_PARAMETERS();
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = backBufferFormat;
    parameters.BackBufferCount = s.m_uiBackBufferCount;
    bool lockable = false;
    DecodeMultisample(s.m_uiMultisample, parameters.MultiSampleType, parameters.MultiSampleQuality, lockable);
    // Any code other than 2 or 3 means discard.
    parameters.SwapEffect = s.m_uiSwapEffect == 2   ? D3DSWAPEFFECT_FLIP
                            : s.m_uiSwapEffect == 3 ? D3DSWAPEFFECT_COPY
                                                    : D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = static_cast<HWND>(window);
    parameters.Windowed = windowed ? TRUE : FALSE;
    parameters.EnableAutoDepthStencil = (s.m_uiFlags & kFlagNoAutoDepthStencil) == 0 ? TRUE : FALSE;
    parameters.AutoDepthStencilFormat = depthFormat;
    parameters.Flags = lockable ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    parameters.FullScreen_RefreshRateInHz = s.m_uiRefreshRate;
    parameters.PresentationInterval = PresentationInterval(s.m_uiPresentationInterval);
    // 5.
    if (parameters.MultiSampleType != D3DMULTISAMPLE_NONE) {
        // Receives the number of quality levels, so the usable qualities run from 0 to levels - 1.
        // With 4 levels a requested quality of 5 becomes 3. A type that is not supported is
        // switched off, and creation goes on without multisampling.
        DWORD levels = 0;
        if (FAILED(KyDX9Direct3D::GetDirect3D()->CheckDeviceMultiSampleType(
                s.m_uiAdapter, m_eDeviceType, backBufferFormat, parameters.Windowed, parameters.MultiSampleType,
                &levels)) ||
            levels == 0) {
            Error("KyDX9Renderer::Initialize> Could not support requested antialiasing mode - disabling\n");
            parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
            parameters.MultiSampleQuality = 0;
        } else if (parameters.MultiSampleQuality >= levels) {
            parameters.MultiSampleQuality = levels - 1;
        }
    }
    // Multisampled back buffers can only be discarded.
    if (parameters.MultiSampleType != D3DMULTISAMPLE_NONE) parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // 6.
    if (parameters.BackBufferCount == 0) parameters.BackBufferCount = 1;
    // Direct3D 9 allows at most three back buffers. Since the count is brought into 1 to 3 here, a
    // different value after CreateDevice was written by that call.
    if (parameters.BackBufferCount > 3) parameters.BackBufferCount = 3;
    // 7.
    if (windowed) {
        // Direct3D requires a refresh rate of 0 for a windowed device.
        parameters.FullScreen_RefreshRateInHz = 0;
    } else {
        // These go in as the requested mode and are read back as the mode to use, so the back
        // buffer may get another size and rate than requested.
        uint32_t modeWidth = width, modeHeight = height, refresh = s.m_uiRefreshRate;
        const KyDX9ModeDesc* mode = m_pkAdapterDesc->ValidateFullscreenMode(
            KyDX9Formats::DisplayFormatOf(backBufferFormat), modeWidth, modeHeight, refresh);
        if (mode == nullptr) {
            Fail("Creation failed: Could not match desired fullscreen mode");
            Error("KyDX9Renderer::Initialize> Could not find matching fullscreen display mode\n");
            return false;
        }
        if (refresh != s.m_uiRefreshRate)
            Message("KyDX9Renderer::Initialize> Could not match requested fullscreen refresh rate - using closest\n");
        parameters.BackBufferWidth = modeWidth;
        parameters.BackBufferHeight = modeHeight;
        parameters.FullScreen_RefreshRateInHz = refresh;
    }
    // 8.
    const DWORD interval = parameters.PresentationInterval;
    if (windowed) {
        if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE &&
            interval != D3DPRESENT_INTERVAL_IMMEDIATE)
            parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    } else if (interval != D3DPRESENT_INTERVAL_DEFAULT && (typeDesc->m_kCaps.PresentationIntervals & interval) == 0) {
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    }
    // 9.
    Message("KyDX9Renderer::InitializePresentParams SUCCESS  resolution : %dx%d  RGBformat: %s depth format:%s "
            "enableAutoDepth: %d Multisample Type %d, MSQuality : %d Windowed: %d",
            static_cast<int>(parameters.BackBufferWidth), static_cast<int>(parameters.BackBufferHeight),
            FormatName(parameters.BackBufferFormat), FormatName(parameters.AutoDepthStencilFormat),
            static_cast<int>(parameters.EnableAutoDepthStencil), static_cast<int>(parameters.MultiSampleType),
            static_cast<int>(parameters.MultiSampleQuality), static_cast<int>(parameters.Windowed));
    return true;
}

// =====================================================================
// [SECTION] From the device
// =====================================================================

bool KyDX9Renderer::InitializeRendererFromDevice() {
    // 1.
    if (!m_spDevice || FAILED(m_spDevice->GetDeviceCaps(&m_kCaps))) {
        Fail("Creation failed: Could not query device caps");
        Error("KyDX9Renderer::Initialize> Could not query device caps - FAILING\n");
        return false;
    }
    // Both counts must be at least 2. This is tested before any buffers or textures are made, so
    // there is little to undo on refusal.
    if (m_kCaps.MaxTextureBlendStages <= 1 || m_kCaps.MaxSimultaneousTextures <= 1) {
        Fail("Creation failed: Device does not support single-pass multi-texture");
        Error("KyDX9Renderer::Initialize> Device does not support single-pass multi-texture - FAILING\n");
        return false;
    }
    IDirect3D9* d3d = KyDX9Direct3D::GetDirect3D();
    // Built up from zero on each call, so nothing carries over from a device of an earlier
    // attempt.
    m_uiCapabilityFlags = 0;
    if (m_kCaps.MaxVertexBlendMatrices >= 4) m_uiCapabilityFlags |= kCapVertexBlend;
    // There are three cases: without the POW2 cap any texture size is allowed, with POW2 and the
    // conditional cap other sizes work under restrictions, and with POW2 alone neither flag is
    // set.
    const bool pow2 = (m_kCaps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    if (pow2 && (m_kCaps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0)
        m_uiCapabilityFlags |= kCapNonPow2Conditional;
    if (!pow2) m_uiCapabilityFlags |= kCapNonPow2;
    const uint32_t vertexMajor = D3DSHADER_VERSION_MAJOR(m_kCaps.VertexShaderVersion);
    const D3DFORMAT displayFormat = KyDX9Formats::DisplayFormatOf(m_kPresent.BackBufferFormat);
    // Vertex shader 3.0 brings instancing with it. Some devices with 2.x shaders offer it too and
    // show this by accepting the special INST format code.
    bool instancing = vertexMajor >= 3;
    if (!instancing && vertexMajor == 2 && d3d != nullptr &&
        SUCCEEDED(d3d->CheckDeviceFormat(0, m_eDeviceType, displayFormat, 0, D3DRTYPE_SURFACE, D3DFMT_INST))) {
        instancing = true;
        // On such devices instancing is off until the INST code is written to the point size
        // state; here the write is a switch and sets no size.
        m_spDevice->SetRenderState(D3DRS_POINTSIZE, D3DFMT_INST);
    }
    if (instancing) m_uiCapabilityFlags |= kCapInstancing;
    const bool minAniso = (m_kCaps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) != 0;
    const bool magAniso = (m_kCaps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC) != 0;
    if (minAniso || magAniso) m_uiCapabilityFlags |= kCapAnisotropic;
    // The caps value has 32 bits and the member 16. Without the limit 0x10000 would be cut to 0.
    m_usDeviceMaxAnisotropy = static_cast<uint16_t>(m_kCaps.MaxAnisotropy > 0xFFFF ? 0xFFFF : m_kCaps.MaxAnisotropy);
    m_usMaxAnisotropy = m_usDeviceMaxAnisotropy;
    m_bIndependentBitDepths = (m_kCaps.PrimitiveMiscCaps & D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS) != 0;
    m_bDynamicTextures = (m_kCaps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0;
    m_bMipCubeMaps = (m_kCaps.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP) != 0;
    m_bProfiler = d3d != nullptr && d3d->PerfGetStatus() != 0;
    // Only row 6 depends on the device. Its first two entries fall back to linear separately, so a
    // device that is anisotropic for minification alone gets a mixed row.
    s_filterModes[6][0] = minAniso ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
    s_filterModes[6][1] = magAniso ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
    // With the projected cap the device divides by the third coordinate itself, so three are
    // passed; without it two are passed and no division takes place.
    s_projectedTextureFlags = (m_kCaps.TextureCaps & D3DPTEXTURECAPS_PROJECTED) != 0
                                  ? (D3DTTFF_PROJECTED | D3DTTFF_COUNT3)
                                  : D3DTTFF_COUNT2;
    // Before pixel shader 2.0 the number of samplers follows the blend stages; from 2.0 on
    // Direct3D 9 has 16.
    m_uiSamplerCount = m_kCaps.PixelShaderVersion < D3DPS_VERSION(2, 0) ? m_kCaps.MaxTextureBlendStages : 16;
    // 2.
    if (!m_spDefaultGroup) {
        // Bindings noted for an earlier device are dropped and the limits set before the new
        // device's own buffers are wrapped.
        KyDX9BoundTargets::Clear();
        KyDX9BoundTargets::SetLimits(m_kCaps.NumSimultaneousRTs, m_bIndependentBitDepths);
        KyDX9ImplicitBufferData* back = KyDX9ImplicitBufferData::Create(m_spDevice.Get(), m_kPresent, nullptr);
        KyPointer<Ky2DBuffer> backBuffer = back != nullptr ? back->GetBuffer() : nullptr;
        // A null result is accepted, because with kFlagNoAutoDepthStencil the device has no depth
        // buffer of its own. The back buffer and the group, in contrast, are required.
        KyDX9ImplicitDepthStencilBufferData* depth =
            KyDX9ImplicitDepthStencilBufferData::Create(m_spDevice.Get(), nullptr);
        KyPointer<Ky2DBuffer> depthBuffer = depth != nullptr ? depth->GetBuffer() : nullptr;
        KyPointer<KyRenderTargetGroup> group = KyRenderTargetGroup::Create(1, this);
        if (!backBuffer || !group) return false;
        group->AttachBuffer(backBuffer, 0);
        if (depthBuffer) group->AttachDepthStencilBuffer(static_cast<KyDepthStencilBuffer*>(depthBuffer.Get()));
        m_spDefaultGroup = group;
    }
    // 3.
    m_eDisplayFormat = displayFormat;
    // 4.
    InitializeTextureDefaults();
    if (!KyDX9Seams::GetDefaults().CreateDefaultTextures(*this)) {
        Error("KyDX9Renderer::Initialize> Could not initialize texture defaults - FAILING\n");
        return false;
    }
    // 5.
    if (!m_spRenderState) {
        m_spRenderState = KyDX9RenderState::Create(this, m_kCaps, true);
        if (!m_spRenderState) return false;
        // Done only together with a newly created render state; the destructor undoes the binding.
        KyDX9Seams::GetShaderSystem().BindShaderSystem(*this);
    } else {
        m_spRenderState->SetRenderer(this);
        m_spRenderState->Reinitialize(m_kCaps, true);
    }
    // 6.
    KyDX9NeighbourSeam& neighbours = KyDX9Seams::GetNeighbours();
    neighbours.SetShadowShaderVersions(m_kCaps.VertexShaderVersion, m_kCaps.PixelShaderVersion);
    // 7. and 8.
    ChooseDefaultMaterial();
    return true;
}

// One version below its minimum is enough. The versions are compared as encoded numbers, where the
// major version sits above the minor: vertex shader 1.1 is 0xFFFE0101 and so less than 2.0,
// 0xFFFE0200.
bool KyDX9Renderer::IsBelowShaderFactory() const {
    const KyDX9NeighbourSeam& neighbours = KyDX9Seams::GetNeighbours();
    return m_kCaps.VertexShaderVersion < neighbours.GetMinimumVertexShaderVersion() ||
           m_kCaps.PixelShaderVersion < neighbours.GetMinimumPixelShaderVersion();
}

// Runs at the end of InitializeRendererFromDevice, and for a device below the factory's versions
// once more after the default shaders exist. On the first of those two runs the fixed-function
// material may still be null.
void KyDX9Renderer::ChooseDefaultMaterial() {
    // A device below the shader factory's versions cannot run the programs
    // fragment materials generate: it draws with the fixed-function default
    // material (once the default shaders made it). Otherwise the standard
    // material is the default and gets its program caches.
    auto* fixedFunction = static_cast<KyMaterial*>(GetKeptDefault(kKeptDefaultMaterial));
    if (IsBelowShaderFactory()) {
        SetCurrentDefaultMaterial(fixedFunction);
        return;
    }
    // Cleared before GetDefaultMaterial is called, so that a material set by an earlier choice no
    // longer stands as the current default.
    SetCurrentDefaultMaterial(nullptr);
    KyDX9NeighbourSeam& neighbours = KyDX9Seams::GetNeighbours();
    KyMaterial* standard = GetDefaultMaterial();
    if (neighbours.IsFragmentMaterial(standard)) SetUpProgramCache(standard);
    for (uint32_t i = 0; i < neighbours.GetShadowWriteMaterialCount(); ++i)
        if (KyMaterial* material = neighbours.GetShadowWriteMaterial(i))
            SetUpProgramCache(material);
}

// Fills four tables with the pixel formats the device accepts, leaving null where it refuses one,
// and makes a small block of default pixels for each table. It asks about m_eDisplayFormat, which
// must be set before the call.
void KyDX9Renderer::InitializeTextureDefaults() {
    IDirect3D9* d3d = KyDX9Direct3D::GetDirect3D();
    // Read side by side with kUsages under the same index: table 0 is plain textures, 1
    // render-target textures, 2 plain cube maps and 3 render-target cube maps. The two arrays must
    // keep the same order.
    static constexpr D3DRESOURCETYPE kTypes[kTextureTableCount] = {D3DRTYPE_TEXTURE, D3DRTYPE_TEXTURE,
                                                                   D3DRTYPE_CUBETEXTURE, D3DRTYPE_CUBETEXTURE};
    static constexpr DWORD kUsages[kTextureTableCount] = {0, D3DUSAGE_RENDERTARGET, 0, D3DUSAGE_RENDERTARGET};
    for (uint32_t table = 0; table < kTextureTableCount; ++table) {
        for (uint32_t slot = 0; slot < KyDX9Formats::kTextureSlotCount; ++slot) {
            const KyPixelFormat* format = KyDX9Formats::TextureSlotFormat(slot);
            const bool usable = format != nullptr && d3d != nullptr &&
                                SUCCEEDED(d3d->CheckDeviceFormat(m_kSettings.m_uiAdapter, m_eDeviceType,
                                                                 m_eDisplayFormat, kUsages[table], kTypes[table],
                                                                 KyDX9Formats::ToDevice(*format)));
            m_apkTextureFormats[table][slot] = usable ? format : nullptr;
        }
        m_aspDefaultPixelData[table] = nullptr;
        // The slot comes from the row just filled and its entry is not null, so it can be
        // dereferenced below. A table without a usable format gives -1 and keeps null pixel data.
        const int32_t slot = GetDefaultTextureSlot(table);
        if (slot < 0) continue;
        KyPointer<KyPixelData> data = KyPixelData::Create(4, 4, *m_apkTextureFormats[table][slot], 1);
        // Sets every bit, which in a 32-bit ARGB format is opaque white.
        if (data) std::memset(data->GetPixels(0, 0), 0xFF, static_cast<size_t>(data->GetTotalSizeInBytes()));
        m_aspDefaultPixelData[table] = data;
    }
    m_iDefaultTextureSlot = GetDefaultTextureSlot(kTableTexture);
}

// Null means either that an index is out of range or that the device cannot use the format;
// callers cannot tell the two apart.
const KyPixelFormat* KyDX9Renderer::GetTextureFormat(uint32_t table, uint32_t slot) const {
    return table < kTextureTableCount && slot < KyDX9Formats::kTextureSlotCount ? m_apkTextureFormats[table][slot]
                                                                                : nullptr;
}

// Takes the first usable slot in a fixed order of preference, so with slot 1 refused and slot 0
// accepted the result is 0. Slots above 5 are not considered, even if they are the only usable
// ones. The result is -1 when none fits or the table is out of range.
int32_t KyDX9Renderer::GetDefaultTextureSlot(uint32_t table) const {
    static constexpr int32_t kOrder[] = {1, 0, 2, 4, 3, 5};
    if (table >= kTextureTableCount) return -1;
    for (int32_t slot : kOrder)
        if (m_apkTextureFormats[table][slot] != nullptr) return slot;
    return -1;
}

// =====================================================================
// [SECTION] Destruction
// =====================================================================

KyDX9Renderer::~KyDX9Renderer() {
    // Only reported: destruction goes on, and the steps further down that depend on the thread
    // queue their work or leave it out.
    if (!IsDeviceThread()) {
        Error("Releasing KyDX9Renderer from a different thread than the one used to create the renderer! This will "
              "cause failures to release D3D resouces and could lead to a crash.");
    }
    // A device holds references to the textures, streams and indices bound to it, so these are
    // unbound first; otherwise the resources would live on after their owners let go.
    if (m_spDevice) {
        if (m_spRenderState) {
            for (uint32_t sampler = 0; sampler < KyDX9RenderState::kSamplerCount; ++sampler)
                m_spRenderState->ForgetTexture(m_spRenderState->GetTexture(sampler));
        }
        for (uint32_t stream = 0; stream < m_kCaps.MaxStreams; ++stream)
            m_spDevice->SetStreamSource(stream, nullptr, 0, 0);
        m_spDevice->SetIndices(nullptr);
    }
    for (KyPointer<KyPixelData>& data : m_aspDefaultPixelData) data = nullptr;
    m_kPrecacheMeshes.clear();
    m_kPrecacheTextures.clear();
    KyDX9Seams::GetNeighbours().PurgeMaterialRendererData();
    // The shaders let their programs go while the shader system that made
    // them is still bound.
    ReleaseAllShaders();
    KyDX9Seams::GetShaderSystem().UnbindShaderSystem(*this);
    KyDX9AdditionalDepthStencilBufferData::ShutdownAll();
    m_kOnscreenQueue.clear();
    // Every group's buffers let their surfaces go while the device is here.
    for (auto& [window, group] : m_kWindowGroups) {
        // An entry can hold no group, since the map takes whatever pointer is stored for a window.
        if (!group) continue;
        for (uint32_t i = 0; i < group->GetBufferCount(); ++i)
            if (Ky2DBuffer* buffer = group->GetBuffer(i)) buffer->SetRendererData(nullptr);
        if (KyDepthStencilBuffer* depth = group->GetDepthStencilBuffer()) depth->SetRendererData(nullptr);
    }
    m_kWindowGroups.clear();
    // Texture data points at its renderer: none outlives it.
    ReleaseAllTextureRendererData();
    m_kRenderedTextures.clear();
    m_kRenderedCubeMaps.clear();
    m_kDynamicTextures.clear();
    m_kDepthFormatCache.clear();
    m_spRenderState = nullptr;
    // The fixed-function default material goes with the defaults.
    SetCurrentDefaultMaterial(nullptr);
    // Comes after the current default material is cleared, so the renderer no longer names a
    // material that goes here.
    KyDX9Seams::GetDefaults().DestroyDefaults(*this);
    if (m_pkStreamFactory != nullptr) {
        // The former factory is put back only if this renderer's is still installed; one set later
        // by other code stays in place. This has to happen before the delete, or the global
        // pointer would name a freed object.
        if (KyDataStream::GetFactory() == m_pkStreamFactory) KyDataStream::SetFactory(m_pkFormerStreamFactory);
        delete m_pkStreamFactory;
        m_pkStreamFactory = nullptr;
    }
    // Carries out releases queued by other threads while the device still exists. On a foreign
    // thread the queue is left for the device thread.
    if (IsDeviceThread()) KyDX9Direct3D::FlushReleases();
    m_spDefaultGroup = nullptr;
    m_pkCurrentGroup = nullptr;
    m_pkLastGroup = nullptr;
    m_pkCurrentOnscreen = nullptr;
    KyDX9BoundTargets::Clear();
    if (IDirect3DDevice9* device = m_spDevice.Get()) {
        // On another thread the device goes to the device thread's queue.
        device->AddRef();
        // The reference added above keeps the device alive through this Reset and is then handed
        // to ReleaseResource, which drops it at once on the current renderer's device thread and
        // queues it otherwise.
        m_spDevice.Reset();
        ReleaseResource(device, KyDX9Direct3D::kReleaseOther);
    }
    KyDX9Seams::GetDefaults().RegisterPersistentTextureLoader(false);
    ReleaseResetLocks();
    for (KyPointer<KySharedObject>& kept : m_aspKeptDefaults) kept = nullptr;
    m_kShaders.clear();
    // From here on (the base's destruction lets the error shader go) no
    // shader reaches this renderer.
    MarkLive(false);
}
