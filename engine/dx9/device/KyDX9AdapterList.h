// What each adapter offers before a device exists: its display modes, its
// HAL and REF device types with their caps, the back-buffer formats each
// display format carries, and which depth/stencil formats and multisample
// types go with each back-buffer format. Built once from the Direct3D
// object (KyDX9Direct3D builds it on first use, under its lock) and kept
// until the library shuts down; read-only afterwards, so any thread may
// query it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/gpu/D3D9.h"
#include "tov/Memory/Memory.h"

// Lists of the renderer's records. Some live in process-wide state that
// outlives the foundation's heap, so they take the standard heap.
template <typename T>
using KyDX9Vector = std::vector<T>;

// One display size of one format, with its refresh rates in the adapter's
// order.
struct KyDX9ModeDesc {
    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
    KyDX9Vector<uint32_t> m_kRefreshRates;
    gpu::D3DFORMAT m_eFormat = gpu::D3DFMT_UNKNOWN;
    int32_t m_iBitsPerPixel = 0;

    // The rate closest to the request (the first of equals); 0 for 0.
    uint32_t ClosestRefreshRate(uint32_t requested) const;
};

// Depth/stencil support of one back-buffer format: a windowed half and a
// full-screen half, one record per depth format (KyDX9Formats order).
struct KyDX9DepthSupport {
    bool m_bUsable = false;
    uint8_t m_aucQualityLevels[16] = {};  // per multisample type 1 .. 16; 0: not supported
};
struct KyDX9FormatSupport {
    KyDX9DepthSupport m_akHalves[2][9];  // [0] windowed, [1] full screen
};

class KyDX9DisplayFormatDesc {
public:
    gpu::D3DFORMAT m_eFormat = gpu::D3DFMT_UNKNOWN;
    bool m_bWindowed = false;
    bool m_bFullscreen = false;
    // Only back-buffer formats with a usable depth format are here.
    std::map<gpu::D3DFORMAT, KyDX9FormatSupport> m_kSupport;

    const KyDX9FormatSupport* FindSupport(gpu::D3DFORMAT backBufferFormat) const;
    bool CanUseDepthFormat(gpu::D3DFORMAT backBufferFormat, gpu::D3DFORMAT depthFormat, bool windowed) const;
    // Quality levels of a multisample type (1 .. 16) with a depth format.
    uint32_t GetQualityLevels(gpu::D3DFORMAT backBufferFormat, gpu::D3DFORMAT depthFormat, uint32_t type,
                              bool windowed) const;
    bool IsMultisampleSupported(gpu::D3DFORMAT backBufferFormat, gpu::D3DFORMAT depthFormat, uint32_t type,
                                bool windowed) const {
        return GetQualityLevels(backBufferFormat, depthFormat, type, windowed) > 0;
    }
    // Depth bits and a stencil request (0 none, 1 one bit, else eight bits);
    // the closest usable format, later formats winning ties; UNKNOWN for none.
    gpu::D3DFORMAT FindClosestDepthFormat(gpu::D3DFORMAT backBufferFormat, uint32_t bitDepth,
                                          uint32_t stencilRequest) const;
};

class KyDX9DeviceTypeDesc {
public:
    gpu::D3DDEVTYPE m_eType = gpu::D3DDEVTYPE_HAL;
    gpu::D3DCAPS9 m_kCaps;
    bool m_bValid = false;  // the caps could be read
    KyDX9Vector<KyDX9DisplayFormatDesc> m_kDisplayFormats;
    // Windowed drawing on the desktop's format is possible.
    bool m_bCanRenderWindowed = false;

    const KyDX9DisplayFormatDesc* FindDisplayFormat(gpu::D3DFORMAT format) const;
    // The frame-buffer code of the first display format usable that way at
    // that bit depth; 0 for none.
    uint32_t GetDefaultFrameBufferCode(bool windowed, int32_t bitDepth) const;
    // The closest depth format on a display format; UNKNOWN for none.
    gpu::D3DFORMAT FindClosestDepthFormat(gpu::D3DFORMAT displayFormat, gpu::D3DFORMAT backBufferFormat,
                                          uint32_t bitDepth, uint32_t stencilRequest) const;
};

class KyDX9AdapterDesc {
public:
    uint32_t m_uiOrdinal = 0;
    gpu::D3DADAPTER_IDENTIFIER9 m_kIdentifier;
    KyDX9Vector<KyDX9ModeDesc> m_kModes;
    KyDX9DeviceTypeDesc m_kHAL;
    KyDX9DeviceTypeDesc m_kREF;

    const KyDX9DeviceTypeDesc* GetDeviceType(gpu::D3DDEVTYPE type) const;
    // Walks the modes of the display format, overwriting width and height
    // (and the refresh rate with the mode's closest) until one has the size
    // asked for; without one the last mode of the format is the answer. Null
    // when the format has no modes.
    const KyDX9ModeDesc* ValidateFullscreenMode(gpu::D3DFORMAT displayFormat, uint32_t& width, uint32_t& height,
                                                uint32_t& refresh) const;
};

class KyDX9AdapterList {
public:
    // Describes every adapter of the object, asking about the listed
    // display formats.
    KyDX9AdapterList(gpu::IDirect3D9* direct3D, const KyDX9Vector<gpu::D3DFORMAT>& displayFormats);

    uint32_t GetAdapterCount() const { return static_cast<uint32_t>(m_kAdapters.size()); }
    // Null for an ordinal past the count.
    const KyDX9AdapterDesc* GetAdapter(uint32_t ordinal) const;

    TOV_DECLARE_ALLOCATION

private:
    KyDX9Vector<KyDX9AdapterDesc> m_kAdapters;
};
