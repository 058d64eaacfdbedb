// Adapter answers from a description, and device creation.
#include "platform/gpu/common/Direct3DImpl.h"

#include <cstdio>
#include <cstring>

namespace gpu::detail {
namespace {

// The usage bits that decide a format answer.
DWORD UsageKey(DWORD usage) {
    // Bits outside these two are dropped, so a query with D3DUSAGE_DYNAMIC or D3DUSAGE_WRITEONLY
    // finds the same entry as usage 0. Allow and CheckDeviceFormat must both build their keys
    // here, or a stored list would never be found.
    return usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL);
}

}  // namespace

void AdapterDescription::Allow(DWORD usage, D3DRESOURCETYPE type,
                               std::initializer_list<D3DFORMAT> list) {
    // operator[] creates the set on first use and insert merges into it, so several calls with one
    // key add up and a repeated format does no harm.
    formats[{UsageKey(usage), type}].insert(list.begin(), list.end());
}

// Builds the description by value; the caller may alter it before handing it to Direct3DImpl.
// multiSample, depthMismatches and createCheck stay empty, so D3DMULTISAMPLE_NONE is the one
// sample type that passes, every depth pairing matches and no creation is refused by the hook.
AdapterDescription TypicalAdapter() {
    AdapterDescription adapter;
    std::snprintf(adapter.identifier.Driver, sizeof adapter.identifier.Driver, "fretvault");
    std::snprintf(adapter.identifier.Description, sizeof adapter.identifier.Description,
                  "Simulated shader model 3 adapter");
    std::snprintf(adapter.identifier.DeviceName, sizeof adapter.identifier.DeviceName, "\\\\.\\SIM0");
    adapter.caps = ShaderModel3Caps();
    const D3DFORMAT display[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5,
                                 D3DFMT_X1R5G5B5, D3DFMT_R5G6B5};
    const std::pair<UINT, UINT> sizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};
    // Three formats times five sizes give 15 modes, grouped by format with sizes ascending.
    // EnumAdapterModes exposes this order through its index.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}) {
        for (auto [width, height] : sizes) {
            adapter.modes.push_back(D3DDISPLAYMODE{width, height, 60, format});
        }
    }
    // The display formats are the ones without alpha; the A8 and A1 variants appear as back
    // buffers only.
    adapter.displayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    adapter.backBufferFormats.insert(std::begin(display), std::end(display));
    const std::initializer_list<D3DFORMAT> colour = {
        D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
        D3DFMT_A4R4G4B4, D3DFMT_A8, D3DFMT_L8, D3DFMT_A8L8, D3DFMT_L16, D3DFMT_V8U8,
        D3DFMT_X8L8V8U8, D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8, D3DFMT_R16F, D3DFMT_G16R16F,
        D3DFMT_A16B16G16R16F, D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F};
    const std::initializer_list<D3DFORMAT> compressed = {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5};
    const std::initializer_list<D3DFORMAT> targets = {
        D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
        D3DFMT_A4R4G4B4, D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_R32F,
        D3DFMT_G32R32F, D3DFMT_A32B32G32R32F};
    const std::initializer_list<D3DFORMAT> depth = {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8,
                                                    D3DFMT_D32, D3DFMT_D16_LOCKABLE};
    // Plain and compressed formats share the usage 0 key and merge into one set. Render targets
    // get a key of their own, so a DXT1 texture is offered but a DXT1 render target is not.
    for (D3DRESOURCETYPE type : {D3DRTYPE_TEXTURE, D3DRTYPE_CUBETEXTURE}) {
        adapter.Allow(0, type, colour);
        adapter.Allow(0, type, compressed);
        adapter.Allow(D3DUSAGE_RENDERTARGET, type, targets);
    }
    // Depth textures get three formats and no cube entry, while depth surfaces below get all five,
    // including the lockable one.
    adapter.Allow(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8});
    // Volumes have no render target or depth entry, so such a query finds no key and is not
    // available.
    adapter.Allow(0, D3DRTYPE_VOLUMETEXTURE, colour);
    adapter.Allow(0, D3DRTYPE_VOLUMETEXTURE, compressed);
    adapter.Allow(0, D3DRTYPE_SURFACE, colour);
    adapter.Allow(0, D3DRTYPE_SURFACE, compressed);
    adapter.Allow(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, targets);
    adapter.Allow(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth);
    return adapter;
}

Direct3DImpl::Direct3DImpl(std::vector<AdapterDescription> adapters, DeviceMaker maker)
    : adapters_(std::move(adapters)), maker_(std::move(maker)) {}

namespace {
// Set once at start-up (static initialisation), read by CreateDevice.
DeviceMaker& NullReferenceMaker() {
    // A function-local static is constructed on first use, so a static initialiser in another
    // source file can set the maker whatever order the files are initialised in.
    static DeviceMaker maker;
    return maker;
}
}  // namespace

void Direct3DImpl::SetNullReferenceMaker(DeviceMaker maker) { NullReferenceMaker() = std::move(maker); }

// The gate for every query that names a device type: null means the adapter index is out of range
// or the type is not offered there. The pointer refers into adapters_ and stays valid as long as
// this object does.
const AdapterDescription* Direct3DImpl::Adapter(UINT adapter, D3DDEVTYPE type) const {
    if (adapter >= adapters_.size()) return nullptr;
    const AdapterDescription& description = adapters_[adapter];
    if (type == D3DDEVTYPE_REF && !description.referenceDevice) return nullptr;
    // NULLREF depends on the process-wide maker and not on the adapter. CreateDevice relies on
    // this test, since calling an empty std::function throws.
    if (type == D3DDEVTYPE_NULLREF) return NullReferenceMaker() ? &description : nullptr;
    if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF) return nullptr;
    return &description;
}

UINT Direct3DImpl::GetAdapterCount() { return static_cast<UINT>(adapters_.size()); }

HRESULT Direct3DImpl::GetAdapterIdentifier(UINT adapter, DWORD,
                                           D3DADAPTER_IDENTIFIER9* identifier) {
    if (!identifier || adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
    *identifier = adapters_[adapter].identifier;
    return D3D_OK;
}

UINT Direct3DImpl::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    if (adapter >= adapters_.size()) return 0;
    UINT count = 0;
    // The comparison adds 1 or 0. The count is the exclusive upper bound for the index
    // EnumAdapterModes accepts with the same format.
    for (const D3DDISPLAYMODE& mode : adapters_[adapter].modes) count += mode.Format == format;
    return count;
}

HRESULT Direct3DImpl::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index,
                                       D3DDISPLAYMODE* out) {
    if (!out || adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
    for (const D3DDISPLAYMODE& mode : adapters_[adapter].modes) {
        if (mode.Format != format) continue;
        // The index counts modes of the asked format only, and is decremented only on a match.
        // With TypicalAdapter, R5G6B5 and index 1 skips the five X8R8G8B8 modes, passes 640x480 as
        // the index drops to 0, and returns 800x600.
        if (index-- == 0) {
            *out = mode;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Direct3DImpl::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (!mode || adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
    *mode = adapters_[adapter].desktop;
    return D3D_OK;
}

HRESULT Direct3DImpl::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                      D3DFORMAT backBufferFormat, BOOL windowed) {
    const AdapterDescription* description = Adapter(adapter, type);
    if (!description) return D3DERR_INVALIDCALL;
    // In a window the display format is ignored; the back buffer format alone decides.
    if (windowed) {
        return description->backBufferFormats.count(backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // R5G6B5 has no alpha twin, so full screen it pairs only with itself, whereas X8R8G8B8 also
    // takes an A8R8G8B8 back buffer.
    if (!description->displayFormats.count(displayFormat)) return D3DERR_NOTAVAILABLE;
    // Full screen: the back buffer has the display's layout, with or without alpha.
    const bool matches = backBufferFormat == displayFormat ||
                         (displayFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8) ||
                         (displayFormat == D3DFMT_X1R5G5B5 && backBufferFormat == D3DFMT_A1R5G5B5);
    return matches ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DImpl::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT,
                                        DWORD usage, D3DRESOURCETYPE resourceType,
                                        D3DFORMAT checkFormat) {
    const AdapterDescription* description = Adapter(adapter, type);
    if (!description) return D3DERR_INVALIDCALL;
    // The key must match exactly: a render target query does not fall back to the usage 0 list,
    // and both bits together form a third key. find is used because operator[] would insert and
    // cannot be called on a const map.
    auto it = description->formats.find({UsageKey(usage), resourceType});
    return it != description->formats.end() && it->second.count(checkFormat) ? D3D_OK
                                                                             : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DImpl::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type,
                                                 D3DFORMAT surfaceFormat, BOOL,
                                                 D3DMULTISAMPLE_TYPE multiSample, DWORD* levels) {
    const AdapterDescription* description = Adapter(adapter, type);
    if (!description) return D3DERR_INVALIDCALL;
    if (multiSample == D3DMULTISAMPLE_NONE) {
        if (levels) *levels = 1;
        return D3D_OK;
    }
    auto it = description->multiSample.find({surfaceFormat, multiSample});
    // A stored level count of 0 means the same as no entry. The optional levels output is written
    // on success and on D3DERR_NOTAVAILABLE, but not when the adapter is refused.
    if (it == description->multiSample.end() || it->second == 0) {
        if (levels) *levels = 0;
        return D3DERR_NOTAVAILABLE;
    }
    if (levels) *levels = it->second;
    return D3D_OK;
}

HRESULT Direct3DImpl::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT,
                                             D3DFORMAT renderTargetFormat,
                                             D3DFORMAT depthStencilFormat) {
    const AdapterDescription* description = Adapter(adapter, type);
    if (!description) return D3DERR_INVALIDCALL;
    // This is a list of exceptions, so a pair nobody listed matches. Whether either format is
    // offered at all is for CheckDeviceFormat to answer.
    return description->depthMismatches.count({renderTargetFormat, depthStencilFormat})
               ? D3DERR_NOTAVAILABLE
               : D3D_OK;
}

HRESULT Direct3DImpl::CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type,
                                                  D3DFORMAT sourceFormat, D3DFORMAT targetFormat) {
    if (!Adapter(adapter, type)) return D3DERR_INVALIDCALL;
    // The answer comes from trying the conversion on one zeroed texel: the source must decode and
    // the target must encode. Sixteen bytes hold the widest texel, four 32-bit floats.
    float texel[4] = {};
    uint8_t bytes[16] = {};
    return DecodeTexel(sourceFormat, bytes, texel) && EncodeTexel(targetFormat, texel, bytes)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DImpl::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    const AdapterDescription* description = Adapter(adapter, type);
    if (!caps || !description) return D3DERR_INVALIDCALL;
    *caps = description->caps;
    // One description serves several device types, so type and ordinal are filled in from the
    // request after the copy.
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
}

HRESULT Direct3DImpl::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                   DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                   IDirect3DDevice9** device) {
    const AdapterDescription* description = Adapter(adapter, type);
    // Pointers are checked before the adapter result, and the output is cleared next, so the
    // failures returned below leave the caller with a null device.
    if (!device || !parameters) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!description) return D3DERR_NOTAVAILABLE;
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                              D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one vertex processing flag must be set. Clearing the lowest set bit leaves something
    // when there are two: software 0x20 with hardware 0x40 is 0x60, and 0x60 & 0x5F is 0x40, so
    // the call is refused.
    if (processing == 0 || (processing & (processing - 1))) return D3DERR_INVALIDCALL;
    if (description->createCheck) {
        // The hook runs before either maker and gets the parameters as const, so it sees them as
        // the caller asked; the maker receives the pointer and may change them.
        const HRESULT answer = description->createCheck(type, behaviorFlags, *parameters);
        if (FAILED(answer)) return answer;
    }
    D3DDEVICE_CREATION_PARAMETERS creation{adapter, type, focusWindow, behaviorFlags};
    if (type == D3DDEVTYPE_NULLREF) return NullReferenceMaker()(this, creation, *description, parameters, device);
    return maker_(this, creation, *description, parameters, device);
}

int32_t Direct3DImpl::PerfBeginEvent(D3DCOLOR, const wchar_t* name) {
    // The hook gets an empty string for a null name, so it never has to handle null.
    if (perfBegin) perfBegin(name ? name : L"");
    return ++perfDepth_;
}

int32_t Direct3DImpl::PerfEndEvent() {
    // An end without a begin returns -1 and does not reach the hook, so the depth cannot go
    // negative. After two begins, the ends return 1, 0 and then -1.
    if (perfDepth_ == 0) return -1;
    if (perfEnd) perfEnd();
    return --perfDepth_;
}

}  // namespace gpu::detail
