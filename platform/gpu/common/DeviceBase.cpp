// Argument checks, state, resource creation and the call log shared by the
// simulating and the GL device.
//
// Sections: [LOG] call log and failures; [LIFE] creation, reset, loss;
// [RES] resources and copies; [STATE] Set/Get; [DRAW] drawing; [PROG] programs.
#include "platform/gpu/common/DeviceBase.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/common/Direct3DImpl.h"
#include "platform/gpu/common/ProgramCode.h"
#include "platform/window/Window.h"

namespace gpu::detail {
namespace {

// Carries out the Direct3D 9 device calls once for both back ends. Calls that create, set or draw
// first pass through Enter, which logs them and may answer with a scripted failure; then the
// arguments are checked, and only then does state_ or a resource change. Drawing, clearing and
// stretching end in a Do method of the back end, which a lost device skips while still answering
// success. Revision counters in state_ tell the back end which groups of state have moved.
// Initialize must succeed before the device is used, because it makes the implicit swap chain and
// the default state; Reset makes both anew.
bool IsPowerOfTwo(uint32_t value) { return value && !(value & (value - 1)); }

// References to an object beyond the device's own one: counts are only
// seen through AddRef and Release, which answer the count they leave.
ULONG OtherHolders(IUnknown* object) {
    // With a single reference, AddRef makes the count 2, Release answers 1 and the result is 0.
    // The AddRef has to come first: a bare Release would destroy an object that the device alone
    // holds.
    object->AddRef();
    return object->Release() - 1;
}

RECT WholeRect(uint32_t width, uint32_t height) {
    return RECT{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

// Right and bottom are exclusive, so a rectangle may end at the width itself, while an empty or
// inverted one is refused. The signed comparisons come first, so the casts to unsigned only see
// positive numbers: left >= 0 and right > left make right at least 1.
bool RectInside(const RECT& rect, uint32_t width, uint32_t height) {
    return rect.left >= 0 && rect.top >= 0 && rect.right > rect.left && rect.bottom > rect.top &&
           static_cast<uint32_t>(rect.right) <= width && static_cast<uint32_t>(rect.bottom) <= height;
}

// Rectangles that do not overlap give an inverted one: 0 to 10 and 20 to 30 give left 20 and right
// 10. The caller has to drop such results, as Clear does.
RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// The common end of the Get calls for bound objects. An empty slot answers D3D_OK with a null
// pointer; otherwise the caller receives a reference of its own and must release it. Calls that
// report an empty slot as D3DERR_NOTFOUND test for it before they come here.
template <typename T>
HRESULT Hand(const Ref<T>& held, T** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = held.Get();
    if (*out) (*out)->AddRef();
    return D3D_OK;
}

}  // namespace

// [LOG] ------------------------------------------------------------------------
HRESULT DeviceBase::Enter(const char* call, const char* format, ...) {
    // Every call passes here: a device that neither logs nor fails on
    // purpose answers at once, and only a logging one formats its arguments.
    if (!logging_ && failures_.empty()) return D3D_OK;
    // vsnprintf cuts longer argument text at 255 characters. Without logging the text stays empty,
    // and Record is called only to look for a scripted failure.
    char arguments[256];
    arguments[0] = '\0';
    if (logging_) {
        va_list list;
        va_start(list, format);
        std::vsnprintf(arguments, sizeof arguments, format, list);
        va_end(list);
    }
    return Record(call, arguments);
}

// The log entry is written before the failures are searched, so a call that fails on purpose still
// shows in the log. The first entry with the call's name decides the answer, and D3D_OK tells the
// caller to carry on.
HRESULT DeviceBase::Record(const char* call, const char* arguments) {
    if (logging_) callLog_.push_back(CallRecord{std::string(call) + "(" + arguments + ")"});
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (it->call != call) continue;
        // Copied first, because the erase below invalidates the iterator.
        const HRESULT result = it->result;
        // An entry with times 2 fails this call and the next one and is then gone. An entry with
        // times 0 matches neither branch, so it stays in the list and keeps failing the call.
        if (it->times == 1) {
            failures_.erase(it);
        } else if (it->times > 1) {
            --it->times;
        }
        return result;
    }
    return D3D_OK;
}

// Entries for one call queue up: the second takes effect once the first is used up. An entry with
// D3D_OK lets calls through, so D3D_OK twice followed by an error makes the third call fail. The
// name must be the one handed to Enter, which is Present for a swap chain as well and
// StateBlockCapture or StateBlockApply for state blocks.
void DeviceBase::InjectFailure(const std::string& call, HRESULT result, uint32_t times) {
    failures_.push_back(Failure{call, result, times});
}

// [LIFE] -----------------------------------------------------------------------
DeviceBase::DeviceBase(Direct3DImpl* owner, const D3DDEVICE_CREATION_PARAMETERS& creation,
                       const D3DCAPS9& caps)
    : owner_(owner), creation_(creation), caps_(caps), link_(std::make_shared<DeviceLink>()) {
    // The device keeps its owner alive and is counted by it; the destructor undoes both.
    owner_->AddRef();
    ++owner_->liveDevices;
    // Objects made by the device hold the link rather than a bare pointer, so one that outlives
    // the device can see that it is gone.
    link_->device = this;
    // The world matrices and register files get their sizes here. The remaining defaults wait for
    // ResetState, which Initialize calls once there is a swap chain to take them from.
    state_.world.assign(kWorldMatrixCount, IdentityMatrix());
    state_.vertexFloats.assign(kVertexFloatRegisters, {});
    state_.pixelFloats.assign(kPixelFloatRegisters, {});
    state_.vertexInts.assign(kIntegerRegisters, {});
    state_.pixelInts.assign(kIntegerRegisters, {});
    state_.vertexBools.assign(kBooleanRegisters, 0);
    state_.pixelBools.assign(kBooleanRegisters, 0);
}

DeviceBase::~DeviceBase() {
    // Bound objects, swap chains and cached declarations are released while the link still points
    // at this device, so whatever their release does still finds it there. Only afterwards is the
    // link cut, for objects that the application holds longer.
    state_ = PipelineState{};
    swapChains_.clear();
    fvfDeclarations_.clear();
    {
        // Cleared under the mutex that other users of the link take. Work still waiting has no
        // device left to run on and is dropped.
        std::lock_guard lock(link_->mutex);
        link_->device = nullptr;
        link_->deferred.clear();
        link_->pending = false;
    }
    // The count goes down before the release, since the release may destroy the owner.
    --owner_->liveDevices;
    owner_->Release();
}

// Fills what Direct3D fills and refuses what it refuses.
// A windowed back buffer of no size takes the client size of the device's
// window (the focus window without one); 640 x 480 when neither is a window
// of the window layer.
static HRESULT PrepareParameters(Direct3DImpl& owner, UINT adapter, D3DDEVTYPE type,
                                 HWND focusWindow, D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    const AdapterDescription* description = owner.Adapter(adapter, type);
    if (!description) return D3DERR_INVALIDCALL;
    if (parameters->Windowed) {
        win32::Rect client{0, 0, 640, 480};
        const HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
        win32::Rect found;
        // The window layer's handles are the narrower type of the cast, so a larger value cannot
        // be one of them. A client area without width or height is passed over too, which keeps
        // the 640 x 480 fallback and with it a back buffer that has a size.
        if (window != 0 && window <= UINT32_MAX &&
            win32::GetClientRect(static_cast<win32::WindowHandle>(window), &found) &&
            found.Width() > 0 && found.Height() > 0) {
            client = found;
        }
        // Width and height are filled in separately: a request for 1024 x 0 in a window of 800 x
        // 600 becomes 1024 x 600.
        if (parameters->BackBufferWidth == 0) parameters->BackBufferWidth = static_cast<UINT>(client.Width());
        if (parameters->BackBufferHeight == 0) parameters->BackBufferHeight = static_cast<UINT>(client.Height());
        if (parameters->BackBufferFormat == D3DFMT_UNKNOWN) {
            parameters->BackBufferFormat = description->desktop.Format;
        }
    } else if (parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0) {
        // A full-screen back buffer takes nothing from a window, so the caller must name both
        // sides.
        return D3DERR_INVALIDCALL;
    }
    if (parameters->BackBufferCount == 0) parameters->BackBufferCount = 1;
    // The count is corrected in the struct before the refusal: a caller that asked for 5 back
    // buffers finds 3 there and can try again with it.
    if (parameters->BackBufferCount > 3) {
        parameters->BackBufferCount = 3;
        return D3DERR_INVALIDCALL;
    }
    if (owner.CheckDeviceType(adapter, type, description->desktop.Format,
                              parameters->BackBufferFormat, parameters->Windowed) != D3D_OK) {
        return D3DERR_NOTAVAILABLE;
    }
    // The query answers how many quality levels exist, so the valid qualities run from 0 to levels
    // - 1. With 4 levels quality 3 passes and quality 4 is refused.
    if (parameters->MultiSampleType != D3DMULTISAMPLE_NONE) {
        DWORD levels = 0;
        if (owner.CheckDeviceMultiSampleType(adapter, type, parameters->BackBufferFormat,
                                             parameters->Windowed, parameters->MultiSampleType,
                                             &levels) != D3D_OK ||
            parameters->MultiSampleQuality >= levels) {
            return D3DERR_INVALIDCALL;
        }
    }
    if (parameters->EnableAutoDepthStencil &&
        owner.CheckDeviceFormat(adapter, type, description->desktop.Format,
                                D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                parameters->AutoDepthStencilFormat) != D3D_OK) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT DeviceBase::Initialize(D3DPRESENT_PARAMETERS* parameters) {
    const HRESULT result = PrepareParameters(*owner_, creation_.AdapterOrdinal,
                                             creation_.DeviceType, creation_.hFocusWindow, parameters);
    if (FAILED(result)) return result;
    // The chain has to exist before ResetState runs, which takes the render target, depth surface,
    // viewport and scissor from it. True marks it as the implicit chain.
    swapChains_.push_back(Ref<SwapChainImpl>::Adopt(new SwapChainImpl(link_, *parameters, true)));
    ResetState();
    return D3D_OK;
}

// Builds the complete default state beside the old one and moves it over at the end. No binding of
// the old state survives, and the old revisions can still be read while the new ones are made from
// them.
void DeviceBase::ResetState() {
    PipelineState fresh;
    fresh.world.assign(kWorldMatrixCount, IdentityMatrix());
    fresh.view = fresh.projection = IdentityMatrix();
    fresh.textureTransforms.fill(IdentityMatrix());
    uint32_t count = 0;
    // Only the states in the table are written; the others keep the value of a newly made
    // PipelineState.
    const RenderStateDefault* defaults = RenderStateDefaults(&count);
    for (uint32_t i = 0; i < count; ++i) fresh.renderStates[defaults[i].state] = defaults[i].value;
    SwapChainImpl* chain = ImplicitSwapChain();
    // The default of the depth test depends on the chain: on when it has a depth surface, off
    // otherwise. It is therefore written after the table, whose value it replaces.
    fresh.renderStates[D3DRS_ZENABLE] = chain && chain->DepthStencil() ? D3DZB_TRUE : D3DZB_FALSE;
    for (uint32_t stage = 0; stage < kTextureStageCount; ++stage) {
        for (uint32_t type = 0; type < kTextureStageStateCount; ++type) {
            fresh.stageStates[stage][type] =
                TextureStageStateDefault(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type));
        }
    }
    for (auto& sampler : fresh.samplerStates) {
        for (uint32_t type = 0; type < kSamplerStateCount; ++type) {
            sampler[type] = SamplerStateDefault(static_cast<D3DSAMPLERSTATETYPE>(type));
        }
    }
    fresh.vertexFloats.assign(kVertexFloatRegisters, {});
    fresh.pixelFloats.assign(kPixelFloatRegisters, {});
    fresh.vertexInts.assign(kIntegerRegisters, {});
    fresh.pixelInts.assign(kIntegerRegisters, {});
    fresh.vertexBools.assign(kBooleanRegisters, 0);
    fresh.pixelBools.assign(kBooleanRegisters, 0);
    // Revisions move on so that a backend never takes the new state for the old.
    fresh.transformRevision = state_.transformRevision + 1;
    // Each counter becomes the old one plus 1, so a back end that last saw 7 finds 8. A count
    // starting again from its initial value could meet a number the back end has already stored.
    fresh.lightRevision = state_.lightRevision + 1;
    fresh.stageRevision = state_.stageRevision + 1;
    fresh.renderStateRevision = state_.renderStateRevision + 1;
    fresh.textureRevision = state_.textureRevision + 1;
    fresh.targetRevision = state_.targetRevision + 1;
    fresh.vertexConstantRevision = state_.vertexConstantRevision + 1;
    fresh.pixelConstantRevision = state_.pixelConstantRevision + 1;
    // The state takes references of its own beside those of the chain. Viewport and scissor cover
    // the whole back buffer, with a depth range of 0 to 1.
    if (chain) {
        fresh.renderTargets[0] = Ref<IDirect3DSurface9>::Share(chain->BackBuffer());
        fresh.depthStencil = Ref<IDirect3DSurface9>::Share(chain->DepthStencil());
        const D3DPRESENT_PARAMETERS& p = chain->Parameters();
        fresh.viewport = D3DVIEWPORT9{0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
        fresh.scissor = WholeRect(p.BackBufferWidth, p.BackBufferHeight);
    }
    state_ = std::move(fresh);
}

HRESULT DeviceBase::TestCooperativeLevel() {
    if (HRESULT failure = Enter("TestCooperativeLevel")) return failure;
    // A failure injected for this call is answered earlier and leaves lostState_ as it is.
    return lostState_;
}

UINT DeviceBase::GetAvailableTextureMem() {
    // The answer of Enter is dropped, as a number of bytes cannot carry an error code. The result
    // is a fixed 512 MB: 512 << 20 is 536870912.
    Enter("GetAvailableTextureMem");
    return 512u << 20;
}

HRESULT DeviceBase::EvictManagedResources() { return Enter("EvictManagedResources"); }

HRESULT DeviceBase::GetDirect3D(IDirect3D9** direct3d) {
    if (!direct3d) return D3DERR_INVALIDCALL;
    *direct3d = owner_;
    owner_->AddRef();
    return D3D_OK;
}

HRESULT DeviceBase::GetDeviceCaps(D3DCAPS9* caps) {
    if (HRESULT failure = Enter("GetDeviceCaps")) return failure;
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = caps_;
    return D3D_OK;
}

HRESULT DeviceBase::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    // The index is only checked for existence; each chain gets the mode of the device's adapter.
    if (!mode || swapChain >= swapChains_.size()) return D3DERR_INVALIDCALL;
    return owner_->GetAdapterDisplayMode(creation_.AdapterOrdinal, mode);
}

HRESULT DeviceBase::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    *parameters = creation_;
    return D3D_OK;
}

// The refusals come before the old state and the implicit chain are given up, so a refused Reset
// leaves those in place. lostState_ is cleared only near the end, which keeps a lost device lost
// until a Reset goes through. Additional chains that nobody else holds are dropped on the way,
// even when a later check refuses.
HRESULT DeviceBase::Reset(D3DPRESENT_PARAMETERS* parameters) {
    if (HRESULT failure = Enter("Reset", "%ux%u", parameters ? parameters->BackBufferWidth : 0,
                                parameters ? parameters->BackBufferHeight : 0)) {
        return failure;
    }
    // Direct3D resets a device only once it can be reset: a renderer that
    // tries while the device is still lost must see the refusal here too.
    if (lostState_ == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
    // A Reset that gets this far uses up one entry of the script. A success code in the script
    // does not end the call; the real checks below still follow.
    if (!resetScript_.empty()) {
        const HRESULT scripted = resetScript_.front();
        resetScript_.erase(resetScript_.begin());
        if (FAILED(scripted)) return scripted;
    }
    if (link_->liveDefaultPool.load() > 0) {
        Log(LogLevel::Warning, "Reset refused: resources of the default pool are still alive");
        return D3DERR_INVALIDCALL;
    }
    if (inScene_) return D3DERR_INVALIDCALL;
    // Additional swap chains live in the default pool: a chain whose only
    // holder left it is gone, one still held makes the reset fail.
    std::erase_if(swapChains_, [first = swapChains_.empty() ? nullptr : swapChains_[0].Get()](
                                   const Ref<SwapChainImpl>& chain) {
        // The first chain is the implicit one and is kept whatever its count. For the others an
        // answer of 0 means that only the device's list still holds them.
        return chain.Get() != first && OtherHolders(chain.Get()) == 0;
    });
    if (swapChains_.size() > 1) {
        Log(LogLevel::Warning, "Reset refused: an additional swap chain is still alive");
        return D3DERR_INVALIDCALL;
    }
    // The work is done on a copy. A null pointer is passed on as null, so that PrepareParameters
    // refuses it.
    D3DPRESENT_PARAMETERS prepared = parameters ? *parameters : D3DPRESENT_PARAMETERS{};
    const HRESULT result = PrepareParameters(*owner_, creation_.AdapterOrdinal, creation_.DeviceType,
                                             creation_.hFocusWindow, parameters ? &prepared : nullptr);
    // Written back before the result is tested, so the caller sees corrected values on a refusal
    // too, such as a back buffer count lowered to 3.
    if (parameters) *parameters = prepared;
    if (FAILED(result)) return result;
    // The order matters: the state first lets go of the old back buffer and depth surface, then
    // the back end drops its own objects, and only then is the old chain replaced. ResetState
    // follows because it binds the surfaces of the new chain.
    state_ = PipelineState{};
    DoReleaseBackend();
    swapChains_.resize(1);
    swapChains_[0] = Ref<SwapChainImpl>::Adopt(new SwapChainImpl(link_, prepared, true));
    ResetState();
    lostState_ = D3D_OK;
    DoAfterReset();
    return D3D_OK;
}

HRESULT DeviceBase::ValidateDevice(DWORD* passes) {
    if (HRESULT failure = Enter("ValidateDevice")) return failure;
    // Whatever state is set, the answer is that one pass is enough.
    if (passes) *passes = 1;
    return D3D_OK;
}

HRESULT DeviceBase::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                              IDirect3DSwapChain9** swapChain) {
    if (HRESULT failure = Enter("CreateAdditionalSwapChain")) return failure;
    if (!swapChain) return D3DERR_INVALIDCALL;
    HRESULT result = PrepareParameters(*owner_, creation_.AdapterOrdinal, creation_.DeviceType,
                                       creation_.hFocusWindow, parameters);
    if (FAILED(result)) return result;
    auto chain = Ref<SwapChainImpl>::Adopt(new SwapChainImpl(link_, *parameters, false));
    // The list holds one reference and the caller gets a second. A chain the caller has released
    // therefore keeps its place and index in the list, and Reset is where it is removed.
    swapChains_.push_back(chain);
    *swapChain = chain.Get();
    chain->AddRef();
    return D3D_OK;
}

HRESULT DeviceBase::GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) {
    // Index 0 is the implicit chain; additional ones follow in the order they were created.
    if (!swapChain || index >= swapChains_.size()) return D3DERR_INVALIDCALL;
    *swapChain = swapChains_[index].Get();
    (*swapChain)->AddRef();
    return D3D_OK;
}

UINT DeviceBase::GetNumberOfSwapChains() { return static_cast<UINT>(swapChains_.size()); }

HRESULT DeviceBase::PresentChain(SwapChainImpl& chain, HWND overrideWindow) {
    if (HRESULT failure = Enter("Present", "%u", chain.implicitChain ? 0u : 1u)) return failure;
    // Waiting work runs before the test for loss, so it is done on a lost device as well.
    RunDeferredWork();
    if (Lost()) return D3DERR_DEVICELOST;
    // Counts the presents handed to the back end, whether or not the back end then succeeds; those
    // refused above are left out.
    ++chain.presentCount;
    return DoPresent(chain, overrideWindow);
}

HRESULT DeviceBase::Present(const RECT*, const RECT*, HWND overrideWindow, const void*) {
    // The two rectangles and the dirty region have no effect here: the implicit chain is presented
    // as a whole.
    return PresentChain(*swapChains_[0].Get(), overrideWindow);
}

HRESULT DeviceBase::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) {
    if (HRESULT failure = Enter("GetBackBuffer", "%u, %u", swapChain, index)) return failure;
    if (swapChain >= swapChains_.size()) return D3DERR_INVALIDCALL;
    return swapChains_[swapChain]->GetBackBuffer(index, type, surface);
}

// [RES] ------------------------------------------------------------------------
HRESULT DeviceBase::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) {
    if (HRESULT failure = Enter("CreateTexture", "%u, %u, %u, 0x%x, %s, %u", width, height, levels,
                                usage, FormatName(format), pool)) {
        return failure;
    }
    const FormatLayout layout = GetFormatLayout(format);
    if (!texture || width == 0 || height == 0 || !layout.known || width > caps_.MaxTextureWidth ||
        height > caps_.MaxTextureHeight) {
        return D3DERR_INVALIDCALL;
    }
    // The adapter's format table has the last word on whether this usage and format go together.
    // The question is asked for an X8R8G8B8 display, whatever the real display format is.
    if (owner_->CheckDeviceFormat(creation_.AdapterOrdinal, creation_.DeviceType,
                                  D3DFMT_X8R8G8B8, usage, D3DRTYPE_TEXTURE, format) != D3D_OK) {
        return D3DERR_INVALIDCALL;
    }
    // Textures that are drawn to exist only in the default pool, and a managed texture cannot be
    // dynamic.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT) {
        return D3DERR_INVALIDCALL;
    }
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    // The top level must consist of whole 4 x 4 blocks: 64 x 64 passes and 66 x 64 does not. The
    // smaller levels are not tested, since a chain ends below the size of a block anyway.
    if (layout.compressed && (width % 4 || height % 4)) return D3DERR_INVALIDCALL;
    const uint32_t full = FullChainLevels(width, height, 1);
    if (levels == 0) levels = (usage & D3DUSAGE_AUTOGENMIPMAP) ? full : full;
    if (levels > full) return D3DERR_INVALIDCALL;
    const bool pow2 = IsPowerOfTwo(width) && IsPowerOfTwo(height);
    // With the POW2 cap alone, other sizes are refused. With NONPOW2CONDITIONAL beside it they
    // pass as long as there is one level. A 100 x 64 texture is then made for levels 1 but refused
    // for levels 0, which has become the full chain by now.
    if (!pow2 && (caps_.TextureCaps & D3DPTEXTURECAPS_POW2)) {
        if (!(caps_.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || levels != 1) {
            return D3DERR_INVALIDCALL;
        }
    }
    *texture = new Texture2DImpl(link_, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT DeviceBase::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels,
                                        DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DVolumeTexture9** texture) {
    if (HRESULT failure = Enter("CreateVolumeTexture", "%u, %u, %u, %u, %s", width, height, depth,
                                levels, FormatName(format))) {
        return failure;
    }
    // A volume cannot be a render target or a depth surface in any pool. Its longest side is held
    // against the single limit MaxVolumeExtent, so 16 x 16 x 512 needs a limit of at least 512.
    if (!texture || !width || !height || !depth || !GetFormatLayout(format).known ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
        std::max({width, height, depth}) > caps_.MaxVolumeExtent ||
        owner_->CheckDeviceFormat(creation_.AdapterOrdinal, creation_.DeviceType, D3DFMT_X8R8G8B8,
                                  usage, D3DRTYPE_VOLUMETEXTURE, format) != D3D_OK) {
        return D3DERR_INVALIDCALL;
    }
    const uint32_t full = FullChainLevels(width, height, depth);
    if (levels == 0) levels = full;
    if (levels > full) return D3DERR_INVALIDCALL;
    *texture = new VolumeTextureImpl(link_, width, height, depth, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT DeviceBase::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DCubeTexture9** texture) {
    if (HRESULT failure = Enter("CreateCubeTexture", "%u, %u, 0x%x, %s, %u", edge, levels, usage,
                                FormatName(format), pool)) {
        return failure;
    }
    const FormatLayout layout = GetFormatLayout(format);
    if (!texture || edge == 0 || !layout.known || edge > caps_.MaxTextureWidth ||
        (layout.compressed && edge % 4) ||
        ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT) ||
        owner_->CheckDeviceFormat(creation_.AdapterOrdinal, creation_.DeviceType, D3DFMT_X8R8G8B8,
                                  usage, D3DRTYPE_CUBETEXTURE, format) != D3D_OK) {
        return D3DERR_INVALIDCALL;
    }
    const uint32_t full = FullChainLevels(edge, edge, 1);
    if (levels == 0) levels = full;
    if (levels > full) return D3DERR_INVALIDCALL;
    // A request of 0 has already become the full count, so without the cap for cube mip maps a
    // caller must ask for one level explicitly, unless the edge is 1.
    if (levels > 1 && !(caps_.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP)) return D3DERR_INVALIDCALL;
    *texture = new CubeTextureImpl(link_, edge, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT DeviceBase::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer) {
    if (HRESULT failure = Enter("CreateVertexBuffer", "%u, 0x%x, 0x%x, %u", length, usage, fvf, pool)) {
        return failure;
    }
    // As with textures, dynamic use and the managed pool exclude each other.
    if (!buffer || length == 0 || (usage & D3DUSAGE_DYNAMIC && pool == D3DPOOL_MANAGED)) {
        return D3DERR_INVALIDCALL;
    }
    D3DVERTEXBUFFER_DESC desc;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.Size = length;
    desc.FVF = fvf;
    *buffer = new VertexBufferImpl(link_, D3DRTYPE_VERTEXBUFFER, desc);
    return D3D_OK;
}

HRESULT DeviceBase::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer) {
    if (HRESULT failure = Enter("CreateIndexBuffer", "%u, 0x%x, %s, %u", length, usage,
                                FormatName(format), pool)) {
        return failure;
    }
    // Only the two index formats pass. DrawIndexedPrimitive relies on this when it counts 2 bytes
    // for an index that is not INDEX32.
    if (!buffer || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        (usage & D3DUSAGE_DYNAMIC && pool == D3DPOOL_MANAGED)) {
        return D3DERR_INVALIDCALL;
    }
    D3DINDEXBUFFER_DESC desc;
    desc.Format = format;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.Size = length;
    *buffer = new IndexBufferImpl(link_, D3DRTYPE_INDEXBUFFER, desc);
    return D3D_OK;
}

// The common end of the calls that make a surface on its own, outside a texture. They have already
// checked the description and the out pointer, so nothing is checked again here. The reference the
// new surface starts with goes to the caller.
HRESULT DeviceBase::CreateSurface(const D3DSURFACE_DESC& desc, bool lockable,
                                  IDirect3DSurface9** out) {
    auto* surface = new SurfaceImpl(link_, desc, lockable);
    surface->SetPool(desc.Pool, true);
    *out = surface;
    return D3D_OK;
}

HRESULT DeviceBase::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                       BOOL lockable, IDirect3DSurface9** surface) {
    if (HRESULT failure = Enter("CreateRenderTarget", "%u, %u, %s, %u", width, height,
                                FormatName(format), multiSample)) {
        return failure;
    }
    // Block-compressed formats cannot be drawn to and are refused before the adapter is asked.
    if (!surface || !width || !height || GetFormatLayout(format).compressed ||
        owner_->CheckDeviceFormat(creation_.AdapterOrdinal, creation_.DeviceType, D3DFMT_X8R8G8B8,
                                  D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, format) != D3D_OK) {
        return D3DERR_INVALIDCALL;
    }
    if (multiSample != D3DMULTISAMPLE_NONE) {
        DWORD levels = 0;
        // TRUE asks for the windowed answer, whatever mode the device itself runs in. As for the
        // back buffer, quality must stay below the number of levels returned.
        if (owner_->CheckDeviceMultiSampleType(creation_.AdapterOrdinal, creation_.DeviceType,
                                               format, TRUE, multiSample, &levels) != D3D_OK ||
            quality >= levels) {
            return D3DERR_INVALIDCALL;
        }
    }
    D3DSURFACE_DESC desc;
    desc.Format = format;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.Pool = D3DPOOL_DEFAULT;
    desc.MultiSampleType = multiSample;
    desc.MultiSampleQuality = quality;
    desc.Width = width;
    desc.Height = height;
    return CreateSurface(desc, lockable != FALSE, surface);
}

HRESULT DeviceBase::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                              BOOL, IDirect3DSurface9** surface) {
    if (HRESULT failure = Enter("CreateDepthStencilSurface", "%u, %u, %s, %u", width, height,
                                FormatName(format), multiSample)) {
        return failure;
    }
    if (!surface || !width || !height || !GetFormatLayout(format).depth ||
        owner_->CheckDeviceFormat(creation_.AdapterOrdinal, creation_.DeviceType, D3DFMT_X8R8G8B8,
                                  D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format) != D3D_OK) {
        return D3DERR_INVALIDCALL;
    }
    if (multiSample != D3DMULTISAMPLE_NONE) {
        DWORD levels = 0;
        if (owner_->CheckDeviceMultiSampleType(creation_.AdapterOrdinal, creation_.DeviceType,
                                               format, TRUE, multiSample, &levels) != D3D_OK ||
            quality >= levels) {
            return D3DERR_INVALIDCALL;
        }
    }
    D3DSURFACE_DESC desc;
    desc.Format = format;
    desc.Usage = D3DUSAGE_DEPTHSTENCIL;
    desc.Pool = D3DPOOL_DEFAULT;
    desc.MultiSampleType = multiSample;
    desc.MultiSampleQuality = quality;
    desc.Width = width;
    desc.Height = height;
    // The caller's discard flag has no effect. Whether the surface can be locked follows from its
    // format alone, and only the two formats made for locking allow it.
    return CreateSurface(desc, format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32F_LOCKABLE,
                         surface);
}

HRESULT DeviceBase::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                D3DPOOL pool, IDirect3DSurface9** surface) {
    if (HRESULT failure = Enter("CreateOffscreenPlainSurface", "%u, %u, %s, %u", width, height,
                                FormatName(format), pool)) {
        return failure;
    }
    // The managed pool is refused, the others pass. A plain surface is not a drawing target, so a
    // known memory layout is enough and the adapter's format table is not asked.
    if (!surface || !width || !height || pool == D3DPOOL_MANAGED || !GetFormatLayout(format).known) {
        return D3DERR_INVALIDCALL;
    }
    D3DSURFACE_DESC desc;
    desc.Format = format;
    desc.Pool = pool;
    desc.Width = width;
    desc.Height = height;
    return CreateSurface(desc, true, surface);
}

// Copies between two levels in memory in one of three ways: rows of blocks, rows of texels, or
// point sampling when the size or the format differs. The caller must have made sure that both
// rectangles lie inside their levels. False means that the formats or the block alignment do not
// allow the copy.
bool DeviceBase::CopyTexels(ImageLevel& source, const RECT& sourceRect, ImageLevel& destination,
                            const RECT& destRect) {
    const uint32_t width = static_cast<uint32_t>(destRect.right - destRect.left);
    const uint32_t height = static_cast<uint32_t>(destRect.bottom - destRect.top);
    const uint32_t sourceWidth = static_cast<uint32_t>(sourceRect.right - sourceRect.left);
    const uint32_t sourceHeight = static_cast<uint32_t>(sourceRect.bottom - sourceRect.top);
    const FormatLayout layout = GetFormatLayout(source.format);
    if (source.format == destination.format && width == sourceWidth && height == sourceHeight) {
        if (layout.compressed) {
            // Blocks cannot be split, so both corners must lie on multiples of 4. A corner at x 8,
            // y 4 is the third block of the second block row and starts at byte 1 * rowPitch + 2 *
            // blockBytes.
            if (sourceRect.left % 4 || sourceRect.top % 4 || destRect.left % 4 || destRect.top % 4) {
                return false;
            }
            const uint32_t rowBytes = RowPitch(source.format, width);
            for (uint32_t row = 0; row < RowCount(source.format, height); ++row) {
                std::memcpy(destination.bytes.data() + (destRect.top / 4 + row) * destination.rowPitch +
                                (destRect.left / 4) * layout.blockBytes,
                            source.bytes.data() + (sourceRect.top / 4 + row) * source.rowPitch +
                                (sourceRect.left / 4) * layout.blockBytes,
                            rowBytes);
            }
            return true;
        }
        // Copied row by row, because the rectangle may be narrower than its level and the two
        // levels may differ in pitch.
        for (uint32_t row = 0; row < height; ++row) {
            std::memcpy(destination.Texel(destRect.left, destRect.top + row),
                        source.Texel(sourceRect.left, sourceRect.top + row),
                        static_cast<size_t>(width) * layout.texelBytes);
        }
        return true;
    }
    // Point sampling at texel centres, converting through floats.
    float texel[4];
    for (uint32_t y = 0; y < height; ++y) {
        // Maps the centre of a destination row to a source row in whole numbers. Shrinking 4 rows
        // to 2 picks 1 * 4 / 4 = 1 and 3 * 4 / 4 = 3; stretching 2 rows to 4 picks 0, 0, 1, 1.
        // Since 2 * y + 1 is less than 2 * height, the result stays below sourceHeight.
        const uint32_t sy = sourceRect.top + (2 * y + 1) * sourceHeight / (2 * height);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t sx = sourceRect.left + (2 * x + 1) * sourceWidth / (2 * width);
            if (!DecodeTexel(source.format, source.Texel(sx, sy), texel) ||
                !EncodeTexel(destination.format, texel,
                             destination.Texel(destRect.left + x, destRect.top + y))) {
                return false;
            }
        }
    }
    return true;
}

// Must run before the bytes of a surface are read that the back end may have drawn to. It does
// nothing while memory is current. Otherwise the level is fetched through the core of its texture,
// or through the surface itself when it belongs to none, with face and level naming the image.
void DeviceBase::MakeReadable(SurfaceImpl& surface) {
    ImageLevel& image = surface.Image();
    if (!image.deviceNewer) return;
    TextureCore* texture = surface.Container();
    ReadBack(image, texture ? texture->Core() : surface, texture, surface.Face(), surface.Level());
}

HRESULT DeviceBase::UpdateSurface(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                  IDirect3DSurface9* destinationSurface, const POINT* destPoint) {
    if (HRESULT failure = Enter("UpdateSurface")) return failure;
    SurfaceImpl* source = AsSurface(sourceSurface);
    SurfaceImpl* destination = AsSurface(destinationSurface);
    // Uploads go from system memory to the default pool in one format. As the two rectangles have
    // equal sizes as well, CopyTexels copies rows here and does not scale or convert.
    if (!source || !destination || source->Desc().Pool != D3DPOOL_SYSTEMMEM ||
        destination->Desc().Pool != D3DPOOL_DEFAULT ||
        source->Desc().Format != destination->Desc().Format) {
        return D3DERR_INVALIDCALL;
    }
    const RECT from = sourceRect ? *sourceRect : WholeRect(source->Desc().Width, source->Desc().Height);
    const POINT at = destPoint ? *destPoint : POINT{0, 0};
    // The destination rectangle takes its size from the source: 64 x 32 texels placed at 16, 8
    // cover 16 to 80 across and 8 to 40 down, and all of that must lie inside the destination.
    const RECT to{at.x, at.y, at.x + (from.right - from.left), at.y + (from.bottom - from.top)};
    if (!RectInside(from, source->Desc().Width, source->Desc().Height) ||
        !RectInside(to, destination->Desc().Width, destination->Desc().Height) ||
        !CopyTexels(source->Image(), from, destination->Image(), to)) {
        return D3DERR_INVALIDCALL;
    }
    destination->Image().deviceNewer = false;
    MemoryWritten(destination->Image());
    return D3D_OK;
}

HRESULT DeviceBase::UpdateTexture(IDirect3DBaseTexture9* sourceTexture,
                                  IDirect3DBaseTexture9* destinationTexture) {
    if (HRESULT failure = Enter("UpdateTexture")) return failure;
    TextureCore* source = AsTexture(sourceTexture);
    TextureCore* destination = AsTexture(destinationTexture);
    if (!source || !destination || source->Core().pool != D3DPOOL_SYSTEMMEM ||
        destination->Core().pool != D3DPOOL_DEFAULT || source->kind != destination->kind ||
        source->format != destination->format || source->levelCount < destination->levelCount) {
        return D3DERR_INVALIDCALL;
    }
    // A source with more levels gives its smaller ones: 8 levels into 6 skips 2, so a source of
    // 128 x 128 fits a destination of 32 x 32. The extents are compared at the skipped level for
    // that reason.
    const uint32_t skip = source->levelCount - destination->levelCount;
    if (LevelExtent(source->width, skip) != destination->width ||
        LevelExtent(source->height, skip) != destination->height) {
        return D3DERR_INVALIDCALL;
    }
    for (uint32_t face = 0; face < destination->faceCount; ++face) {
        for (uint32_t level = 0; level < destination->levelCount; ++level) {
            ImageLevel& from = source->Image(face, level + skip);
            ImageLevel& to = destination->Image(face, level);
            // The whole level is replaced, so nothing the device drew into it counts any longer
            // and deviceNewer can be dropped. MemoryWritten then announces the new bytes to the
            // back end.
            to.bytes = from.bytes;
            to.deviceNewer = false;
            MemoryWritten(to);
        }
    }
    return D3D_OK;
}

HRESULT DeviceBase::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                        IDirect3DSurface9* destinationSurface) {
    if (HRESULT failure = Enter("GetRenderTargetData")) return failure;
    SurfaceImpl* source = AsSurface(renderTarget);
    SurfaceImpl* destination = AsSurface(destinationSurface);
    // This is a plain copy without scaling or conversion, hence equal format and size. A
    // multisampled target is refused; its contents have to be resolved into an ordinary target
    // with StretchRect first.
    if (!source || !destination || !(source->Desc().Usage & D3DUSAGE_RENDERTARGET) ||
        destination->Desc().Pool != D3DPOOL_SYSTEMMEM ||
        source->Desc().Format != destination->Desc().Format ||
        source->Desc().Width != destination->Desc().Width ||
        source->Desc().Height != destination->Desc().Height ||
        source->Desc().MultiSampleType != D3DMULTISAMPLE_NONE) {
        return D3DERR_INVALIDCALL;
    }
    // The device may have drawn to the target since its bytes were last current, so they are
    // fetched before being copied.
    MakeReadable(*source);
    destination->Image().bytes = source->Image().bytes;
    MemoryWritten(destination->Image());
    return D3D_OK;
}

HRESULT DeviceBase::StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                IDirect3DSurface9* destinationSurface, const RECT* destRect,
                                D3DTEXTUREFILTERTYPE filter) {
    if (HRESULT failure = Enter("StretchRect", "%d", filter)) return failure;
    SurfaceImpl* source = AsSurface(sourceSurface);
    SurfaceImpl* destination = AsSurface(destinationSurface);
    // Both surfaces must be in the default pool. The filters up to linear pass, which leaves none,
    // point and linear.
    if (!source || !destination || source->Desc().Pool != D3DPOOL_DEFAULT ||
        destination->Desc().Pool != D3DPOOL_DEFAULT || filter > D3DTEXF_LINEAR) {
        return D3DERR_INVALIDCALL;
    }
    // The destination must be drawable (a render target) or a plain surface.
    const bool destinationDrawable = destination->Desc().Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL);
    // A surface with a container is a level of a texture. Without target or depth usage such a
    // level cannot receive a stretch, while a surface standing on its own can.
    if (!destinationDrawable && destination->Container()) return D3DERR_INVALIDCALL;
    const RECT from = sourceRect ? *sourceRect : WholeRect(source->Desc().Width, source->Desc().Height);
    const RECT to = destRect ? *destRect : WholeRect(destination->Desc().Width, destination->Desc().Height);
    if (!RectInside(from, source->Desc().Width, source->Desc().Height) ||
        !RectInside(to, destination->Desc().Width, destination->Desc().Height)) {
        return D3DERR_INVALIDCALL;
    }
    const bool depth = GetFormatLayout(source->Desc().Format).depth;
    // Depth and colour surfaces do not mix; both must be of the same sort.
    if (depth != GetFormatLayout(destination->Desc().Format).depth) return D3DERR_INVALIDCALL;
    if (depth && (sourceRect || destRect || source->Desc().Format != destination->Desc().Format)) {
        return D3DERR_INVALIDCALL;  // depth surfaces copy whole and unscaled only
    }
    // The test for loss comes after the checks: wrong arguments are still reported on a lost
    // device, and right ones succeed without effect. ColorFill, Clear and the drawing calls keep
    // the same order.
    if (Lost()) return D3D_OK;
    return DoStretchRect(*source, from, *destination, to, filter);
}

HRESULT DeviceBase::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    if (HRESULT failure = Enter("ColorFill", "0x%08x", color)) return failure;
    SurfaceImpl* target = AsSurface(surface);
    if (!target || target->Desc().Pool != D3DPOOL_DEFAULT ||
        GetFormatLayout(target->Desc().Format).depth) {
        return D3DERR_INVALIDCALL;
    }
    // Unlike Clear, this fills a surface that need not be bound, so the viewport and scissor play
    // no part. A rectangle that reaches outside the surface is refused, not cut.
    const RECT area = rect ? *rect : WholeRect(target->Desc().Width, target->Desc().Height);
    if (!RectInside(area, target->Desc().Width, target->Desc().Height)) return D3DERR_INVALIDCALL;
    if (Lost()) return D3D_OK;
    return DoColorFill(*target, area, color);
}

// [STATE] ----------------------------------------------------------------------
HRESULT DeviceBase::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    if (HRESULT failure = Enter("SetRenderTarget", "%u, %p", index, static_cast<void*>(surface))) {
        return failure;
    }
    // Target 0 cannot be unbound, while a null surface empties one of the others. The limit is the
    // cap of the device, which can be lower than the number of slots in state_.
    if (index >= caps_.NumSimultaneousRTs || (index == 0 && !surface)) return D3DERR_INVALIDCALL;
    SurfaceImpl* target = AsSurface(surface);
    if (surface && (!target || !(target->Desc().Usage & D3DUSAGE_RENDERTARGET))) {
        return D3DERR_INVALIDCALL;
    }
    // Share adds the new reference before the assignment drops the old one, so setting the surface
    // that is already bound cannot destroy it in between.
    state_.renderTargets[index] = Ref<IDirect3DSurface9>::Share(surface);
    ++state_.targetRevision;
    // A new target 0 brings the viewport and the scissor back to its full size, as Direct3D does.
    // A caller that wants its own has to set them after the target.
    if (index == 0) {
        state_.viewport = D3DVIEWPORT9{0, 0, target->Desc().Width, target->Desc().Height, 0.0f, 1.0f};
        state_.scissor = WholeRect(target->Desc().Width, target->Desc().Height);
        ++state_.renderStateRevision;
    }
    return D3D_OK;
}

HRESULT DeviceBase::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    // Checked against the slots in state_, not the cap. SetRenderTarget leaves the slots beyond
    // the cap empty, so they answer D3DERR_NOTFOUND like any unbound target.
    if (index >= kMaxRenderTargets) return D3DERR_INVALIDCALL;
    if (!state_.renderTargets[index]) {
        if (surface) *surface = nullptr;
        return D3DERR_NOTFOUND;
    }
    return Hand(state_.renderTargets[index], surface);
}

HRESULT DeviceBase::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    if (HRESULT failure = Enter("SetDepthStencilSurface", "%p", static_cast<void*>(surface))) {
        return failure;
    }
    SurfaceImpl* target = AsSurface(surface);
    if (surface && (!target || !(target->Desc().Usage & D3DUSAGE_DEPTHSTENCIL))) {
        return D3DERR_INVALIDCALL;
    }
    // A null surface unbinds the current one, after which Clear refuses the depth and stencil
    // flags.
    state_.depthStencil = Ref<IDirect3DSurface9>::Share(surface);
    ++state_.renderStateRevision;
    ++state_.targetRevision;
    return D3D_OK;
}

HRESULT DeviceBase::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!state_.depthStencil) {
        if (surface) *surface = nullptr;
        return D3DERR_NOTFOUND;
    }
    return Hand(state_.depthStencil, surface);
}

HRESULT DeviceBase::BeginScene() {
    if (HRESULT failure = Enter("BeginScene")) return failure;
    // Scenes do not nest. The draw calls demand an open scene, and Reset refuses to work inside
    // one.
    if (inScene_) return D3DERR_INVALIDCALL;
    RunDeferredWork();
    inScene_ = true;
    return D3D_OK;
}

HRESULT DeviceBase::EndScene() {
    if (HRESULT failure = Enter("EndScene")) return failure;
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT DeviceBase::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) {
    if (HRESULT failure = Enter("Clear", "%u, 0x%x, 0x%08x, %g, %u", count, flags, color,
                                static_cast<double>(z), stencil)) {
        return failure;
    }
    // The count and the rectangles must be given together or left out together, and at least one
    // flag is needed with none unknown among them.
    if ((count && !rects) || (!count && rects) || !flags ||
        (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) {
        return D3DERR_INVALIDCALL;
    }
    SurfaceImpl* depth = AsSurface(state_.depthStencil.Get());
    // A flag for a buffer that is not there is an error, not a silent skip. Stencil needs a depth
    // surface whose format has stencil bits.
    if ((flags & D3DCLEAR_ZBUFFER) && !depth) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && (!depth || !GetFormatLayout(depth->Desc().Format).stencilBits)) {
        return D3DERR_INVALIDCALL;
    }
    if (Lost()) return D3D_OK;
    // The area is the viewport, cut by the scissor when that test is on and then by each
    // rectangle. In a viewport of 640 x 480 a rectangle from 600 to 700 across is cleared from 600
    // to 640 only.
    const D3DVIEWPORT9& vp = state_.viewport;
    RECT area{static_cast<int32_t>(vp.X), static_cast<int32_t>(vp.Y),
              static_cast<int32_t>(vp.X + vp.Width), static_cast<int32_t>(vp.Y + vp.Height)};
    if (state_.renderStates[D3DRS_SCISSORTESTENABLE]) area = Intersect(area, state_.scissor);
    std::vector<RECT> cut;
    if (count == 0) {
        cut.push_back(area);
    } else {
        for (DWORD i = 0; i < count; ++i) cut.push_back(Intersect(area, rects[i]));
    }
    // Intersect leaves inverted rectangles where nothing overlaps. They are removed so that
    // DoClear gets only areas with texels in them, and a clear with nothing left succeeds.
    std::erase_if(cut, [](const RECT& r) { return r.right <= r.left || r.bottom <= r.top; });
    if (cut.empty()) return D3D_OK;
    return DoClear(cut, flags, color, z, stencil);
}

HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (HRESULT failure = Enter("SetTransform", "%u", state)) return failure;
    if (!matrix) return D3DERR_INVALIDCALL;
    if (state == D3DTS_VIEW) {
        state_.view = *matrix;
    } else if (state == D3DTS_PROJECTION) {
        state_.projection = *matrix;
    } else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
        // The texture and world matrices are numbered in sequence, so the distance from the first
        // constant is the index: D3DTS_TEXTURE0 + 2 is textureTransforms[2], and D3DTS_WORLD + 3
        // is world[3].
        state_.textureTransforms[state - D3DTS_TEXTURE0] = *matrix;
    } else if (state >= D3DTS_WORLD && state < D3DTS_WORLD + kWorldMatrixCount) {
        state_.world[state - D3DTS_WORLD] = *matrix;
    } else {
        return D3DERR_INVALIDCALL;
    }
    // One counter serves the view, projection, texture and world matrices, and it moves even when
    // the same matrix is set again.
    ++state_.transformRevision;
    return D3D_OK;
}

HRESULT DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    if (state == D3DTS_VIEW) {
        *matrix = state_.view;
    } else if (state == D3DTS_PROJECTION) {
        *matrix = state_.projection;
    } else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
        *matrix = state_.textureTransforms[state - D3DTS_TEXTURE0];
    } else if (state >= D3DTS_WORLD && state < D3DTS_WORLD + kWorldMatrixCount) {
        *matrix = state_.world[state - D3DTS_WORLD];
    } else {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Stores matrix * current. With row vectors, p * M, the new matrix thus acts on a point before the
// one that was set already. GetTransform serves as the check of state, and the result goes in
// through SetTransform, which moves the revision and is the name that the log shows.
HRESULT DeviceBase::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    D3DMATRIX current;
    if (!matrix || FAILED(GetTransform(state, &current))) return D3DERR_INVALIDCALL;
    D3DMATRIX product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += matrix->m[r][k] * current.m[k][c];
            product.m[r][c] = sum;
        }
    }
    return SetTransform(state, &product);
}

HRESULT DeviceBase::SetViewport(const D3DVIEWPORT9* viewport) {
    if (HRESULT failure = Enter("SetViewport", "%u, %u, %u, %u", viewport ? viewport->X : 0,
                                viewport ? viewport->Y : 0, viewport ? viewport->Width : 0,
                                viewport ? viewport->Height : 0)) {
        return failure;
    }
    // The viewport must fit into render target 0 but may touch its edge: X 100 with a width of 540
    // fits a target 640 wide. The depth range must lie in 0 to 1 and may be a single value.
    SurfaceImpl* target = AsSurface(state_.renderTargets[0].Get());
    if (!viewport || !target || viewport->Width == 0 || viewport->Height == 0 ||
        viewport->X + viewport->Width > target->Desc().Width ||
        viewport->Y + viewport->Height > target->Desc().Height || viewport->MinZ < 0.0f ||
        viewport->MaxZ > 1.0f || viewport->MinZ > viewport->MaxZ) {
        return D3DERR_INVALIDCALL;
    }
    // An equal viewport leaves the revision alone, so the back end has nothing to redo. The struct
    // is six fields of 4 bytes without padding, so comparing bytes compares the fields.
    if (std::memcmp(&state_.viewport, viewport, sizeof(D3DVIEWPORT9)) != 0) {
        state_.viewport = *viewport;
        ++state_.renderStateRevision;
    }
    return D3D_OK;
}

HRESULT DeviceBase::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = state_.viewport;
    return D3D_OK;
}

HRESULT DeviceBase::SetMaterial(const D3DMATERIAL9* material) {
    if (HRESULT failure = Enter("SetMaterial")) return failure;
    if (!material) return D3DERR_INVALIDCALL;
    state_.material = *material;
    // Material, lights and clip planes share this counter, so a change to one of them makes the
    // others count as changed too.
    ++state_.lightRevision;
    return D3D_OK;
}

HRESULT DeviceBase::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = state_.material;
    return D3D_OK;
}

HRESULT DeviceBase::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (HRESULT failure = Enter("SetLight", "%u", index)) return failure;
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL ||
        light->Range < 0.0f || light->Attenuation0 < 0 || light->Attenuation1 < 0 ||
        light->Attenuation2 < 0) {
        return D3DERR_INVALIDCALL;
    }
    // Lights are found by key, so indices may have gaps, and the entry is made at first use. Only
    // the description is replaced: a light that was enabled stays enabled.
    state_.lights[index].light = *light;
    ++state_.lightRevision;
    return D3D_OK;
}

HRESULT DeviceBase::GetLight(DWORD index, D3DLIGHT9* light) {
    auto it = state_.lights.find(index);
    if (!light || it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT DeviceBase::LightEnable(DWORD index, BOOL enable) {
    if (HRESULT failure = Enter("LightEnable", "%u, %d", index, enable)) return failure;
    auto [it, added] = state_.lights.try_emplace(index);
    // Enabling an index for which no light was set makes a white directional light shining along
    // +z, as Direct3D does. An existing light keeps its description and only changes its flag.
    if (added) {
        it->second.light.Type = D3DLIGHT_DIRECTIONAL;
        it->second.light.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
        it->second.light.Direction = D3DVECTOR{0, 0, 1};
    }
    it->second.enabled = enable != FALSE;
    ++state_.lightRevision;
    return D3D_OK;
}

HRESULT DeviceBase::GetLightEnable(DWORD index, BOOL* enable) {
    auto it = state_.lights.find(index);
    if (!enable || it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? 128 : FALSE;  // Direct3D answers a non-zero value
    return D3D_OK;
}

HRESULT DeviceBase::SetClipPlane(DWORD index, const float* plane) {
    if (HRESULT failure = Enter("SetClipPlane", "%u", index)) return failure;
    if (!plane || index >= kMaxClipPlanes) return D3DERR_INVALIDCALL;
    // Reads four floats from the caller, the coefficients of the plane equation.
    std::copy(plane, plane + 4, state_.clipPlanes[index].begin());
    ++state_.lightRevision;
    return D3D_OK;
}

HRESULT DeviceBase::GetClipPlane(DWORD index, float* plane) {
    if (!plane || index >= kMaxClipPlanes) return D3DERR_INVALIDCALL;
    std::copy(state_.clipPlanes[index].begin(), state_.clipPlanes[index].end(), plane);
    return D3D_OK;
}

HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (HRESULT failure = Enter("SetRenderState", "%u, %u", state, value)) return failure;
    // The range test protects the array; IsRenderState then refuses numbers within the range that
    // name no render state.
    if (state >= kRenderStateCount || !IsRenderState(state)) return D3DERR_INVALIDCALL;
    // Setting a value again does not move the revision, so repeated states cost the back end
    // nothing.
    if (state_.renderStates[state] != value) {
        state_.renderStates[state] = value;
        ++state_.renderStateRevision;
    }
    return D3D_OK;
}

HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state >= kRenderStateCount || !IsRenderState(state)) return D3DERR_INVALIDCALL;
    *value = state_.renderStates[state];
    return D3D_OK;
}

HRESULT DeviceBase::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
    if (HRESULT failure = Enter("SetTexture", "%u, %p", sampler, static_cast<void*>(texture))) {
        return failure;
    }
    if (sampler >= kSamplerCount || (texture && !AsTexture(texture))) return D3DERR_INVALIDCALL;
    // Compared before the assignment below replaces the old pointer. The counter tells of a
    // different texture in a slot, not of new contents in the texture that is bound.
    if (state_.textures[sampler].Get() != texture) ++state_.textureRevision;
    state_.textures[sampler] = Ref<IDirect3DBaseTexture9>::Share(texture);
    return D3D_OK;
}

HRESULT DeviceBase::GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) {
    if (sampler >= kSamplerCount) return D3DERR_INVALIDCALL;
    return Hand(state_.textures[sampler], texture);
}

HRESULT DeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (HRESULT failure = Enter("SetTextureStageState", "%u, %u, %u", stage, type, value)) {
        return failure;
    }
    if (stage >= kTextureStageCount || type >= kTextureStageStateCount) return D3DERR_INVALIDCALL;
    state_.stageStates[stage][type] = value;
    // Moves for an unchanged value too, unlike the counter for render states.
    ++state_.stageRevision;
    return D3D_OK;
}

HRESULT DeviceBase::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= kTextureStageCount || type >= kTextureStageStateCount) {
        return D3DERR_INVALIDCALL;
    }
    *value = state_.stageStates[stage][type];
    return D3D_OK;
}

HRESULT DeviceBase::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (HRESULT failure = Enter("SetSamplerState", "%u, %u, %u", sampler, type, value)) {
        return failure;
    }
    if (sampler >= kSamplerCount || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    // This call moves no revision, so a back end has to look at samplerStates itself to notice a
    // change.
    state_.samplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT DeviceBase::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (!value || sampler >= kSamplerCount || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    *value = state_.samplerStates[sampler][type];
    return D3D_OK;
}

HRESULT DeviceBase::SetScissorRect(const RECT* rect) {
    if (HRESULT failure = Enter("SetScissorRect", "%d, %d, %d, %d", rect ? rect->left : 0,
                                rect ? rect->top : 0, rect ? rect->right : 0,
                                rect ? rect->bottom : 0)) {
        return failure;
    }
    // An empty rectangle is allowed and is not compared with the target. With the scissor test on,
    // it leaves Clear with nothing to do.
    if (!rect || rect->right < rect->left || rect->bottom < rect->top) return D3DERR_INVALIDCALL;
    if (std::memcmp(&state_.scissor, rect, sizeof(RECT)) != 0) {
        state_.scissor = *rect;
        ++state_.renderStateRevision;
    }
    return D3D_OK;
}

HRESULT DeviceBase::GetScissorRect(RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    *rect = state_.scissor;
    return D3D_OK;
}

// ---- State blocks -----------------------------------------------------

namespace {

// A block reaches its device through the link, so a block kept past its
// device answers D3DERR_INVALIDCALL instead of touching freed memory.
class StateBlockImpl final : public IDirect3DStateBlock9 {
public:
    explicit StateBlockImpl(std::shared_ptr<DeviceLink> link) : link_(std::move(link)) {}
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (device == nullptr) return D3DERR_INVALIDCALL;
        // The device's destructor clears the pointer under the same mutex. Once the device is
        // gone, the caller gets a null pointer together with the error.
        std::lock_guard lock(link_->mutex);
        *device = link_->device;
        if (link_->device == nullptr) return D3DERR_INVALIDCALL;
        link_->device->AddRef();
        return D3D_OK;
    }
    HRESULT Capture() override {
        DeviceBase* device = link_->device;
        if (device == nullptr) return D3DERR_INVALIDCALL;
        return device->CaptureState(recorded_, "StateBlockCapture");
    }
    HRESULT Apply() override {
        DeviceBase* device = link_->device;
        if (device == nullptr) return D3DERR_INVALIDCALL;
        return device->ApplyState(recorded_);
    }
    // CreateStateBlock fills a new block through this instead of CaptureState, so the creation
    // goes through Enter once and no capture appears in the log.
    PipelineState& Recorded() { return recorded_; }

private:
    std::shared_ptr<DeviceLink> link_;
    // A complete copy of the state with references of its own, so the recorded textures, buffers
    // and shaders live at least as long as the block. Its render targets and depth surface stay
    // empty.
    PipelineState recorded_;
};

}  // namespace

// Takes over the whole state except the render targets and the depth surface, which a block does
// not record; they are set aside and put back. Since the rest is copied as one, a field added to
// PipelineState is captured without a change here.
HRESULT DeviceBase::CaptureState(PipelineState& out, const char* call) {
    if (HRESULT failure = Enter(call)) return failure;
    const auto targets = out.renderTargets;
    const auto depth = out.depthStencil;
    out = state_;
    out.renderTargets = targets;
    out.depthStencil = depth;
    return D3D_OK;
}

// The counterpart of CaptureState: everything but the bound targets and depth surface comes from
// the block. That includes the viewport and the scissor, which keep their recorded size even if
// the target bound now has another.
HRESULT DeviceBase::ApplyState(const PipelineState& recorded) {
    if (HRESULT failure = Enter("StateBlockApply")) return failure;
    const auto targets = state_.renderTargets;
    const auto depth = state_.depthStencil;
    const PipelineState before = state_;
    state_ = recorded;
    state_.renderTargets = targets;
    state_.depthStencil = depth;
    // Whatever a backend cached against the old revisions is stale now.
    state_.transformRevision = std::max(before.transformRevision, recorded.transformRevision) + 1;
    // Taking the larger number plus 1 gives a value that neither state has had: a device at 9 and
    // a block at 4 give 10. The block's own 4 could equal a number that a back end still remembers
    // from earlier.
    state_.lightRevision = std::max(before.lightRevision, recorded.lightRevision) + 1;
    state_.stageRevision = std::max(before.stageRevision, recorded.stageRevision) + 1;
    state_.renderStateRevision = std::max(before.renderStateRevision, recorded.renderStateRevision) + 1;
    state_.textureRevision = std::max(before.textureRevision, recorded.textureRevision) + 1;
    state_.targetRevision = std::max(before.targetRevision, recorded.targetRevision) + 1;
    state_.vertexConstantRevision =
        std::max(before.vertexConstantRevision, recorded.vertexConstantRevision) + 1;
    state_.pixelConstantRevision =
        std::max(before.pixelConstantRevision, recorded.pixelConstantRevision) + 1;
    return D3D_OK;
}

HRESULT DeviceBase::CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock) {
    if (HRESULT failure = Enter("CreateStateBlock", "%u", type)) return failure;
    // Blocks record the complete state, so the types for vertex or pixel state alone are refused.
    if (stateBlock == nullptr || type != D3DSBT_ALL) return D3DERR_INVALIDCALL;
    auto* block = new StateBlockImpl(link_);
    // The block starts with the present state, so Apply can be used without a Capture before it.
    // The targets are removed afterwards, which leaves the block without a reference to a back
    // buffer.
    block->Recorded() = state_;
    block->Recorded().renderTargets = {};
    block->Recorded().depthStencil = {};
    *stateBlock = block;  // the creation's count goes to the caller
    return D3D_OK;
}

HRESULT DeviceBase::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) {
    if (HRESULT failure = Enter("CreateVertexDeclaration")) return failure;
    if (!elements || !declaration) return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    // The list carries no length, so it must finish with the end mark. Reading stops there or at
    // the first element that is refused, which is the 65th at the latest.
    for (const D3DVERTEXELEMENT9* element = elements; !IsDeclEnd(*element); ++element) {
        if (list.size() >= 64 || element->Stream >= kMaxStreams ||
            element->Type >= D3DDECLTYPE_UNUSED || element->Usage >= kDeclUsageCount ||
            element->UsageIndex >= 16 || element->Offset % 4) {
            return D3DERR_INVALIDCALL;
        }
        for (const D3DVERTEXELEMENT9& other : list) {
            // A usage and index pair may occur once: a second TEXCOORD 0 is refused even when it
            // comes from another stream, as a shader could not tell the two apart.
            if (other.Usage == element->Usage && other.UsageIndex == element->UsageIndex) {
                return D3DERR_INVALIDCALL;
            }
        }
        list.push_back(*element);
    }
    *declaration = new VertexDeclarationImpl(link_, std::move(list));
    return D3D_OK;
}

HRESULT DeviceBase::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    if (HRESULT failure = Enter("SetVertexDeclaration", "%p", static_cast<void*>(declaration))) {
        return failure;
    }
    // Objects of another class are refused here because the draw calls cast the bound declaration
    // to VertexDeclarationImpl without checking.
    if (declaration && !dynamic_cast<VertexDeclarationImpl*>(declaration)) return D3DERR_INVALIDCALL;
    state_.declaration = Ref<IDirect3DVertexDeclaration9>::Share(declaration);
    // A declaration set directly replaces the vertex format code, so GetFVF answers 0 from now on.
    state_.fvf = 0;
    return D3D_OK;
}

HRESULT DeviceBase::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    return Hand(state_.declaration, declaration);
}

HRESULT DeviceBase::SetFVF(DWORD fvf) {
    if (HRESULT failure = Enter("SetFVF", "0x%x", fvf)) return failure;
    // Code 0 only clears the number; the declaration in force stays bound.
    if (fvf == 0) {
        state_.fvf = 0;
        return D3D_OK;
    }
    // One declaration is kept per code, so setting a code again makes no new object. The lookup
    // inserts an empty entry for a new code, which has to be erased again when the code cannot be
    // translated.
    Ref<IDirect3DVertexDeclaration9>& declaration = fvfDeclarations_[fvf];
    if (!declaration) {
        std::vector<D3DVERTEXELEMENT9> elements;
        if (!DeclarationFromFVF(fvf, &elements)) {
            fvfDeclarations_.erase(fvf);
            return D3DERR_INVALIDCALL;
        }
        // Declarations are stored without their end mark, as in CreateVertexDeclaration. The draw
        // calls use the stream number of each stored element as an index, so the mark must not be
        // among them.
        elements.pop_back();
        declaration = Ref<IDirect3DVertexDeclaration9>::Adopt(new VertexDeclarationImpl(link_, std::move(elements)));
    }
    state_.declaration = declaration;
    state_.fvf = fvf;
    return D3D_OK;
}

HRESULT DeviceBase::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = state_.fvf;
    return D3D_OK;
}

HRESULT DeviceBase::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                    UINT stride) {
    if (HRESULT failure = Enter("SetStreamSource", "%u, %p, %u, %u", stream,
                                static_cast<void*>(buffer), offset, stride)) {
        return failure;
    }
    if (stream >= kMaxStreams || offset % 4) return D3DERR_INVALIDCALL;
    StreamBinding& binding = state_.streams[stream];
    // The buffer already bound passed the check when it was set.
    if (buffer != binding.buffer.Get()) {
        if (buffer && !AsVertexBuffer(buffer)) return D3DERR_INVALIDCALL;
        // The count of streams depends on whether a buffer is bound, so it is brought up to date
        // after the new buffer is in place. A new offset or stride alone does not affect it.
        binding.buffer = Ref<IDirect3DVertexBuffer9>::Share(buffer);
        CountStreamsInUse(stream);
    }
    binding.offset = offset;
    binding.stride = stride;
    return D3D_OK;
}

// Keeps streamsInUse one above the highest stream with a buffer, and must run after a binding
// changes. With streams 0 and 3 bound it is 4. Unbinding stream 3 walks back over the empty 2 and
// 1 and gives 1, whereas unbinding stream 0 leaves it at 4.
void DeviceBase::CountStreamsInUse(UINT stream) {
    if (state_.streams[stream].buffer) {
        state_.streamsInUse = std::max<uint32_t>(state_.streamsInUse, stream + 1);
        return;
    }
    while (state_.streamsInUse > 0 && !state_.streams[state_.streamsInUse - 1].buffer) --state_.streamsInUse;
}

HRESULT DeviceBase::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                    UINT* stride) {
    if (stream >= kMaxStreams || !offset || !stride) return D3DERR_INVALIDCALL;
    *offset = state_.streams[stream].offset;
    *stride = state_.streams[stream].stride;
    return Hand(state_.streams[stream].buffer, buffer);
}

HRESULT DeviceBase::SetStreamSourceFreq(UINT stream, UINT setting) {
    if (HRESULT failure = Enter("SetStreamSourceFreq", "%u, 0x%x", stream, setting)) return failure;
    const bool indexed = setting & D3DSTREAMSOURCE_INDEXEDDATA;
    const bool instance = setting & D3DSTREAMSOURCE_INSTANCEDATA;
    // The top two bits tell the kind and the lower 30 the count: the indexed flag with 50 on
    // stream 0 asks for 50 instances. Stream 0 carries the indexed data and the other streams the
    // data per instance, so the flags are refused the other way round, as is a count of 0.
    const UINT count = setting & 0x3FFFFFFF;
    if (stream >= kMaxStreams || (indexed && instance) || count == 0 ||
        (indexed && stream != 0) || (instance && stream == 0)) {
        return D3DERR_INVALIDCALL;
    }
    state_.streams[stream].frequency = setting;
    return D3D_OK;
}

HRESULT DeviceBase::GetStreamSourceFreq(UINT stream, UINT* setting) {
    if (stream >= kMaxStreams || !setting) return D3DERR_INVALIDCALL;
    *setting = state_.streams[stream].frequency;
    return D3D_OK;
}

HRESULT DeviceBase::SetIndices(IDirect3DIndexBuffer9* indices) {
    if (HRESULT failure = Enter("SetIndices", "%p", static_cast<void*>(indices))) return failure;
    // The buffer already bound passed the check when it was set.
    if (indices == state_.indices.Get()) return D3D_OK;
    if (indices && !AsIndexBuffer(indices)) return D3DERR_INVALIDCALL;
    state_.indices = Ref<IDirect3DIndexBuffer9>::Share(indices);
    return D3D_OK;
}

HRESULT DeviceBase::GetIndices(IDirect3DIndexBuffer9** indices) {
    return Hand(state_.indices, indices);
}

// [DRAW] -----------------------------------------------------------------------
namespace {

// Relies on the types being numbered without gaps from point list to triangle fan. Drawing no
// primitives is an error.
bool ValidPrimitive(D3DPRIMITIVETYPE type, UINT count) {
    return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN && count > 0;
}

}  // namespace

HRESULT DeviceBase::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    if (HRESULT failure = Enter("DrawPrimitive", "%u, %u, %u", type, startVertex, primitiveCount)) {
        return failure;
    }
    // There is no default declaration, so SetVertexDeclaration or SetFVF must have been called
    // before the first draw.
    if (!inScene_ || !ValidPrimitive(type, primitiveCount) || !state_.declaration) {
        return D3DERR_INVALIDCALL;
    }
    DrawCall draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.vertexCount = VertexCountOf(type, primitiveCount);
    draw.baseVertex = static_cast<int32_t>(startVertex);
    // Every stream the declaration reads must hold the vertices drawn.
    auto* declaration = static_cast<VertexDeclarationImpl*>(state_.declaration.Get());
    for (const D3DVERTEXELEMENT9& element : declaration->Elements()) {
        const StreamBinding& binding = state_.streams[element.Stream];
        VertexBufferImpl* buffer = BoundVertexBuffer(binding.buffer.Get());
        if (!buffer) return D3DERR_INVALIDCALL;
        // The end of the element in the last vertex drawn. For vertices 0 to 5 with a stride of 32
        // and a three-float element at offset 12 it is 5 * 32 + 12 + 12 = 184. A buffer of 184
        // bytes is enough; the rest of the last stride need not be there.
        const uint64_t end = binding.offset + static_cast<uint64_t>(binding.stride) *
                                                  (startVertex + draw.vertexCount - 1) +
                             element.Offset + DeclTypeBytes(element.Type);
        if (end > buffer->Description().Size) return D3DERR_INVALIDCALL;
    }
    if (Lost()) return D3D_OK;
    return DoDraw(draw, nullptr, 0, nullptr, D3DFMT_UNKNOWN);
}

HRESULT DeviceBase::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex,
                                         UINT minVertex, UINT vertexCount, UINT startIndex,
                                         UINT primitiveCount) {
    if (HRESULT failure = Enter("DrawIndexedPrimitive", "%u, %d, %u, %u, %u, %u", type, baseVertex,
                                minVertex, vertexCount, startIndex, primitiveCount)) {
        return failure;
    }
    IndexBufferImpl* indices = BoundIndexBuffer(state_.indices.Get());
    if (!inScene_ || !ValidPrimitive(type, primitiveCount) || !state_.declaration || !indices ||
        vertexCount == 0) {
        return D3DERR_INVALIDCALL;
    }
    DrawCall draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.vertexCount = VertexCountOf(type, primitiveCount);
    draw.indexed = true;
    draw.baseVertex = baseVertex;
    draw.startIndex = startIndex;
    draw.minVertex = minVertex;
    draw.vertexRange = vertexCount;
    const uint32_t indexBytes = indices->Description().Format == D3DFMT_INDEX32 ? 4 : 2;
    // The indices that will be read must lie inside the buffer: starting at 6 and reading 12
    // indices of 16 bits needs (6 + 12) * 2 = 36 bytes. The sum is made in 64 bits so that a large
    // start cannot wrap round.
    if ((static_cast<uint64_t>(startIndex) + draw.vertexCount) * indexBytes > indices->Description().Size) {
        return D3DERR_INVALIDCALL;
    }
    const UINT frequency = state_.streams[0].frequency;
    // The number of instances comes from stream 0. Without the flag there, the draw keeps the
    // count that DrawCall starts with.
    if (frequency & D3DSTREAMSOURCE_INDEXEDDATA) draw.instanceCount = frequency & 0x3FFFFFFF;
    auto* declaration = static_cast<VertexDeclarationImpl*>(state_.declaration.Get());
    for (const D3DVERTEXELEMENT9& element : declaration->Elements()) {
        const StreamBinding& binding = state_.streams[element.Stream];
        VertexBufferImpl* buffer = BoundVertexBuffer(binding.buffer.Get());
        if (!buffer) return D3DERR_INVALIDCALL;
        const bool perInstance = binding.frequency & D3DSTREAMSOURCE_INSTANCEDATA;
        // A stream per instance is read up to the last instance, the others up to the highest
        // vertex in the stated range: base 100, minimum 0 and 24 vertices give 123. The index
        // values are not read here, so minVertex and vertexCount must cover what the indices refer
        // to.
        const int64_t last = perInstance ? static_cast<int64_t>(draw.instanceCount) - 1
                                         : static_cast<int64_t>(baseVertex) + minVertex + vertexCount - 1;
        // A negative base can put the range in front of the buffer: base -10 with 4 vertices gives
        // -7. This has to be caught before the unsigned multiplication below, which would turn it
        // into a huge number.
        if (last < 0) return D3DERR_INVALIDCALL;
        const uint64_t end = binding.offset + static_cast<uint64_t>(binding.stride) * last +
                             element.Offset + DeclTypeBytes(element.Type);
        if (end > buffer->Description().Size) return D3DERR_INVALIDCALL;
    }
    if (Lost()) return D3D_OK;
    return DoDraw(draw, nullptr, 0, nullptr, D3DFMT_UNKNOWN);
}

HRESULT DeviceBase::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                    const void* vertices, UINT stride) {
    if (HRESULT failure = Enter("DrawPrimitiveUP", "%u, %u, %u", type, primitiveCount, stride)) {
        return failure;
    }
    if (!inScene_ || !ValidPrimitive(type, primitiveCount) || !vertices || stride == 0 ||
        !state_.declaration) {
        return D3DERR_INVALIDCALL;
    }
    DrawCall draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.vertexCount = VertexCountOf(type, primitiveCount);
    HRESULT result = Lost() ? D3D_OK : DoDraw(draw, vertices, stride, nullptr, D3DFMT_UNKNOWN);
    // As in Direct3D, drawing from the caller's memory leaves stream 0 unbound, also when the
    // device is lost or the back end fails. The stream has to be set again before the next draw
    // from buffers. A call refused for its arguments returns earlier and leaves the binding alone.
    state_.streams[0].buffer.Reset();
    state_.streams[0].offset = state_.streams[0].stride = 0;
    CountStreamsInUse(0);
    return result;
}

HRESULT DeviceBase::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertex, UINT vertexCount,
                                           UINT primitiveCount, const void* indices,
                                           D3DFORMAT indexFormat, const void* vertices,
                                           UINT stride) {
    if (HRESULT failure = Enter("DrawIndexedPrimitiveUP", "%u, %u, %u, %u", type, minVertex,
                                vertexCount, primitiveCount)) {
        return failure;
    }
    if (!inScene_ || !ValidPrimitive(type, primitiveCount) || !vertices || !indices ||
        stride == 0 || !state_.declaration || vertexCount == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32)) {
        return D3DERR_INVALIDCALL;
    }
    DrawCall draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.vertexCount = VertexCountOf(type, primitiveCount);
    draw.indexed = true;
    draw.minVertex = minVertex;
    draw.vertexRange = vertexCount;
    HRESULT result = Lost() ? D3D_OK : DoDraw(draw, vertices, stride, indices, indexFormat);
    state_.streams[0].buffer.Reset();
    state_.streams[0].offset = state_.streams[0].stride = 0;
    CountStreamsInUse(0);
    // The indexed form gives up the index buffer as well, so SetIndices is needed again before
    // DrawIndexedPrimitive.
    state_.indices.Reset();
    return result;
}

// [PROG] -----------------------------------------------------------------------
HRESULT DeviceBase::CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) {
    if (HRESULT failure = Enter("CreateVertexShader")) return failure;
    const uint32_t size = ProgramCodeSize(code);
    // The size is tested before the code is read. The upper half of the third word tells the kind
    // of program, 0xFFFE for a vertex shader, so a pixel shader handed in here is refused.
    if (!shader || size == 0 || (code[2] >> 16) != 0xFFFE) return D3DERR_INVALIDCALL;
    // The program is copied, so the caller may free its code after the call.
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(code),
                               reinterpret_cast<const uint8_t*>(code) + size);
    auto* made = new VertexShaderImpl(link_, std::move(bytes));
    // The back end judges the program and may leave its own object in made->backend. On a refusal,
    // releasing the only reference destroys the new shader, and the caller's pointer is not
    // written.
    if (HRESULT result = DoCheckProgram(made->Code(), true, &made->backend); FAILED(result)) {
        made->Release();
        return result;
    }
    *shader = made;
    return D3D_OK;
}

HRESULT DeviceBase::SetVertexShader(IDirect3DVertexShader9* shader) {
    if (HRESULT failure = Enter("SetVertexShader", "%p", static_cast<void*>(shader))) return failure;
    if (shader && !dynamic_cast<VertexShaderImpl*>(shader)) return D3DERR_INVALIDCALL;
    state_.vertexShader = Ref<IDirect3DVertexShader9>::Share(shader);
    return D3D_OK;
}

HRESULT DeviceBase::GetVertexShader(IDirect3DVertexShader9** shader) {
    return Hand(state_.vertexShader, shader);
}

HRESULT DeviceBase::CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) {
    if (HRESULT failure = Enter("CreatePixelShader")) return failure;
    const uint32_t size = ProgramCodeSize(code);
    // The counterpart of the test for vertex shaders: here the upper half of the third word must
    // be 0xFFFF.
    if (!shader || size == 0 || (code[2] >> 16) != 0xFFFF) return D3DERR_INVALIDCALL;
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(code),
                               reinterpret_cast<const uint8_t*>(code) + size);
    auto* made = new PixelShaderImpl(link_, std::move(bytes));
    // False tells the back end to check the code as a pixel program.
    if (HRESULT result = DoCheckProgram(made->Code(), false, &made->backend); FAILED(result)) {
        made->Release();
        return result;
    }
    *shader = made;
    return D3D_OK;
}

HRESULT DeviceBase::SetPixelShader(IDirect3DPixelShader9* shader) {
    if (HRESULT failure = Enter("SetPixelShader", "%p", static_cast<void*>(shader))) return failure;
    if (shader && !dynamic_cast<PixelShaderImpl*>(shader)) return D3DERR_INVALIDCALL;
    state_.pixelShader = Ref<IDirect3DPixelShader9>::Share(shader);
    return D3D_OK;
}

HRESULT DeviceBase::GetPixelShader(IDirect3DPixelShader9** shader) {
    return Hand(state_.pixelShader, shader);
}

namespace {

// Start and count are in registers, and data must hold count registers of type T. The range is
// tested by subtraction, because start + count could wrap round: in a file of 256, start 250 with
// count 10 is refused as 10 > 6. A count of 0 is accepted and changes nothing. The comparison is
// by bytes, so 0.0 and -0.0 count as different.
template <typename T>
HRESULT WriteRegisters(std::vector<T>& file, UINT start, const void* data, UINT count,
                       uint32_t* revision) {
    if (!data || start > file.size() || count > file.size() - start) return D3DERR_INVALIDCALL;
    // Renderers send a draw's whole range again for every pass: unchanged
    // registers leave the revision, so the backend has nothing to upload.
    if (std::memcmp(file.data() + start, data, sizeof(T) * count) == 0) return D3D_OK;
    std::memcpy(file.data() + start, data, sizeof(T) * count);
    ++*revision;
    return D3D_OK;
}

// Follows the range rule of WriteRegisters. The caller's memory must have room for count whole
// registers.
template <typename T>
HRESULT ReadRegisters(const std::vector<T>& file, UINT start, void* data, UINT count) {
    if (!data || start > file.size() || count > file.size() - start) return D3DERR_INVALIDCALL;
    std::memcpy(data, file.data() + start, sizeof(T) * count);
    return D3D_OK;
}

}  // namespace

// Float, integer and boolean vertex registers are kept in separate files but share one revision,
// so a change in one of them makes all three count as changed for the back end.
HRESULT DeviceBase::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    if (HRESULT failure = Enter("SetVertexShaderConstantF", "%u, %u", start, count)) return failure;
    return WriteRegisters(state_.vertexFloats, start, data, count, &state_.vertexConstantRevision);
}
HRESULT DeviceBase::GetVertexShaderConstantF(UINT start, float* data, UINT count) {
    return ReadRegisters(state_.vertexFloats, start, data, count);
}
HRESULT DeviceBase::SetVertexShaderConstantI(UINT start, const int32_t* data, UINT count) {
    if (HRESULT failure = Enter("SetVertexShaderConstantI", "%u, %u", start, count)) return failure;
    return WriteRegisters(state_.vertexInts, start, data, count, &state_.vertexConstantRevision);
}
HRESULT DeviceBase::GetVertexShaderConstantI(UINT start, int32_t* data, UINT count) {
    return ReadRegisters(state_.vertexInts, start, data, count);
}
HRESULT DeviceBase::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) {
    if (HRESULT failure = Enter("SetVertexShaderConstantB", "%u, %u", start, count)) return failure;
    return WriteRegisters(state_.vertexBools, start, data, count, &state_.vertexConstantRevision);
}
HRESULT DeviceBase::GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) {
    return ReadRegisters(state_.vertexBools, start, data, count);
}
// Pixel registers have their own files and their own revision, so setting them does not mark the
// vertex constants as changed.
HRESULT DeviceBase::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    if (HRESULT failure = Enter("SetPixelShaderConstantF", "%u, %u", start, count)) return failure;
    return WriteRegisters(state_.pixelFloats, start, data, count, &state_.pixelConstantRevision);
}
HRESULT DeviceBase::GetPixelShaderConstantF(UINT start, float* data, UINT count) {
    return ReadRegisters(state_.pixelFloats, start, data, count);
}
HRESULT DeviceBase::SetPixelShaderConstantI(UINT start, const int32_t* data, UINT count) {
    if (HRESULT failure = Enter("SetPixelShaderConstantI", "%u, %u", start, count)) return failure;
    return WriteRegisters(state_.pixelInts, start, data, count, &state_.pixelConstantRevision);
}
HRESULT DeviceBase::GetPixelShaderConstantI(UINT start, int32_t* data, UINT count) {
    return ReadRegisters(state_.pixelInts, start, data, count);
}
HRESULT DeviceBase::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) {
    if (HRESULT failure = Enter("SetPixelShaderConstantB", "%u, %u", start, count)) return failure;
    return WriteRegisters(state_.pixelBools, start, data, count, &state_.pixelConstantRevision);
}
HRESULT DeviceBase::GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) {
    return ReadRegisters(state_.pixelBools, start, data, count);
}

}  // namespace gpu::detail
