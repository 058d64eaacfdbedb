// The entry object of the device layer: adapters, their display modes, the
// format and multisample questions asked before a device exists, and device
// creation; the performance markers that profilers show.
//
// Open one with gpu::OpenDirect3D (DeviceFactory.h).
#pragma once

#include <cstdint>

#include "platform/gpu/D3D9Caps.h"
#include "platform/gpu/D3D9Device.h"
#include "platform/gpu/D3D9Formats.h"
#include "platform/gpu/D3D9Resources.h"
#include "platform/gpu/D3D9Types.h"
#include "platform/gpu/Unknown.h"

namespace gpu {

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512] = {};
    char Description[512] = {};
    char DeviceName[32] = {};
    uint64_t DriverVersion = 0;
    DWORD VendorId = 0, DeviceId = 0, SubSysId = 0, Revision = 0;
    DWORD WHQLLevel = 0;
};

inline constexpr UINT D3DADAPTER_DEFAULT = 0;

class IDirect3D9 : public IUnknown {
public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                         D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // Modes of one display format, in the adapter's order.
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                     D3DDISPLAYMODE* out) = 0;
    // The desktop's current mode.
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    // D3D_OK when a resource of that type and usage may have the format.
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                      DWORD usage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT checkFormat) = 0;
    // levels: quality levels on offer (may be null).
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type,
                                               D3DFORMAT surfaceFormat, BOOL windowed,
                                               D3DMULTISAMPLE_TYPE multiSample,
                                               DWORD* levels) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type,
                                           D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat,
                                           D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type,
                                                D3DFORMAT sourceFormat,
                                                D3DFORMAT targetFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    // Fills the parameters' zero sizes and UNKNOWN format as Direct3D does
    // (and may lower BackBufferCount, failing, when it is too high).
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                 DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                 IDirect3DDevice9** device) = 0;

    // -- Performance markers --------------------------------------------------
    // Non-zero while a profiler listens (the GL device: when the GL debug
    // output is on, so markers appear in captures as debug groups).
    virtual DWORD PerfGetStatus() = 0;
    // Returns the depth of nesting after the call.
    virtual int32_t PerfBeginEvent(D3DCOLOR color, const wchar_t* name) = 0;
    virtual int32_t PerfEndEvent() = 0;
};

}  // namespace gpu
