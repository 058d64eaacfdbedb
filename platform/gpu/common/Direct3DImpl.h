// The entry object of both devices. Adapters, modes and the format answers
// come from a description: the simulating device takes it from the test,
// the GL device builds it from what the driver offers.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gpu/D3D9.h"

namespace gpu::detail {

class DeviceBase;

struct AdapterDescription {
    D3DADAPTER_IDENTIFIER9 identifier;
    D3DDISPLAYMODE desktop{1280, 720, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DDISPLAYMODE> modes;  // all formats, in the adapter's order
    D3DCAPS9 caps;
    bool referenceDevice = false;  // REF answers like HAL
    // CheckDeviceFormat: (usage bits that matter, resource type) -> formats.
    // Usage is matched on RENDERTARGET, DEPTHSTENCIL and DYNAMIC.
    std::map<std::pair<DWORD, D3DRESOURCETYPE>, std::set<D3DFORMAT>> formats;
    std::set<D3DFORMAT> displayFormats;      // CheckDeviceType full screen
    std::set<D3DFORMAT> backBufferFormats;   // CheckDeviceType windowed
    // CheckDeviceMultiSampleType: (format, type) -> quality levels.
    std::map<std::pair<D3DFORMAT, D3DMULTISAMPLE_TYPE>, DWORD> multiSample;
    // CheckDepthStencilMatch pairs that fail (everything else matches).
    std::set<std::pair<D3DFORMAT, D3DFORMAT>> depthMismatches;
    // The test's answer to each CreateDevice before a device is made (device
    // type, behaviour flags, parameters as asked): a failure fails the
    // call, as a driver that refuses a size or a kind of device does.
    std::function<HRESULT(D3DDEVTYPE, DWORD, const D3DPRESENT_PARAMETERS&)> createCheck;

    // Allows a format for a resource type with the given usage.
    void Allow(DWORD usage, D3DRESOURCETYPE type, std::initializer_list<D3DFORMAT> list);
};

// Makes a device of the backend for a checked CreateDevice request.
class Direct3DImpl;
using DeviceMaker = std::function<HRESULT(Direct3DImpl* owner, const D3DDEVICE_CREATION_PARAMETERS&,
                                          const AdapterDescription&,
                                          D3DPRESENT_PARAMETERS*, IDirect3DDevice9**)>;

class Direct3DImpl : public IDirect3D9 {
public:
    Direct3DImpl(std::vector<AdapterDescription> adapters, DeviceMaker maker);
    // Makes the devices of type D3DDEVTYPE_NULLREF on every adapter of
    // every backend: devices that take every call and draw nothing (the
    // simulating device, which sets it at start-up). Without one such a
    // request is D3DERR_NOTAVAILABLE.
    static void SetNullReferenceMaker(DeviceMaker maker);

    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                 D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                             D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                              DWORD usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                       BOOL windowed, D3DMULTISAMPLE_TYPE multiSample,
                                       DWORD* levels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override;
    HRESULT CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT sourceFormat,
                                        D3DFORMAT targetFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;
    DWORD PerfGetStatus() override { return perfListening_ ? 1 : 0; }
    int32_t PerfBeginEvent(D3DCOLOR color, const wchar_t* name) override;
    int32_t PerfEndEvent() override;

    const AdapterDescription* Adapter(UINT adapter, D3DDEVTYPE type) const;
    // Markers reach the backend through this hook (the GL debug groups).
    std::function<void(const wchar_t* name)> perfBegin;
    std::function<void()> perfEnd;
    bool perfListening_ = false;
    // Whether any device of this object is alive (one device at a time).
    uint32_t liveDevices = 0;

private:
    std::vector<AdapterDescription> adapters_;
    DeviceMaker maker_;
    int32_t perfDepth_ = 0;
};

// Fills a description with what a shader-model-3 adapter of 2009 offered:
// the five display formats at common sizes, the usual texture, render
// target and depth formats, and no multisampling.
AdapterDescription TypicalAdapter();

}  // namespace gpu::detail
