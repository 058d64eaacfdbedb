// Enumeration of adapters, modes, device types and format support, and the
// searches the renderer's creation makes in them.
#include "engine/dx9/device/KyDX9AdapterList.h"

#include <climits>
#include <cstdlib>

#include "engine/dx9/device/KyDX9Formats.h"
#include "engine/main/render/KyRenderer.h"

using namespace gpu;

// ---- Modes

uint32_t KyDX9ModeDesc::ClosestRefreshRate(uint32_t requested) const {
    // With no rate requested or none known the answer is 0, which Direct3D takes as the default
    // rate.
    if (requested == 0 || m_kRefreshRates.empty()) return 0;
    uint32_t best = m_kRefreshRates[0];
    int64_t bestDistance = INT64_MAX;
    for (uint32_t rate : m_kRefreshRates) {
        // Widened to signed 64 bits because an unsigned 60 - 75 would wrap to a huge number. For a
        // request of 80 among 60, 75 and 85 the distances are 20, 5 and 5, and the strict
        // comparison keeps 75.
        const int64_t distance = std::llabs(static_cast<int64_t>(rate) - static_cast<int64_t>(requested));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = rate;
        }
    }
    return best;
}

// ---- Display formats

const KyDX9FormatSupport* KyDX9DisplayFormatDesc::FindSupport(D3DFORMAT backBufferFormat) const {
    // The returned pointer refers into the map and stays good only as long as this description
    // does. Null means the back-buffer format was refused or had no matching depth format.
    const auto found = m_kSupport.find(backBufferFormat);
    return found != m_kSupport.end() ? &found->second : nullptr;
}

namespace {

// Turns a depth format into its column in m_akHalves, which follows the order of KyDX9Formats; -1
// means the format is not in that table, and callers must test for it before indexing.
int32_t DepthIndex(D3DFORMAT format) {
    for (uint32_t i = 0; i < KyDX9Formats::kDepthFormatCount; ++i)
        if (KyDX9Formats::DepthFormat(i) == format) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

bool KyDX9DisplayFormatDesc::CanUseDepthFormat(D3DFORMAT backBufferFormat, D3DFORMAT depthFormat,
                                               bool windowed) const {
    const KyDX9FormatSupport* support = FindSupport(backBufferFormat);
    const int32_t index = DepthIndex(depthFormat);
    // The tests for null and for a negative index come first, since the array read on the right
    // depends on both.
    return support != nullptr && index >= 0 && support->m_akHalves[windowed ? 0 : 1][index].m_bUsable;
}

uint32_t KyDX9DisplayFormatDesc::GetQualityLevels(D3DFORMAT backBufferFormat, D3DFORMAT depthFormat, uint32_t type,
                                                  bool windowed) const {
    const KyDX9FormatSupport* support = FindSupport(backBufferFormat);
    const int32_t index = DepthIndex(depthFormat);
    // Types start at 1 while the array starts at 0, so the range check protects the type - 1
    // below. Type 0, no multisampling, therefore yields 0 even for a usable format;
    // CanUseDepthFormat answers that case.
    if (support == nullptr || index < 0 || type < 1 || type > 16) return 0;
    return support->m_akHalves[windowed ? 0 : 1][index].m_aucQualityLevels[type - 1];
}

D3DFORMAT KyDX9DisplayFormatDesc::FindClosestDepthFormat(D3DFORMAT backBufferFormat, uint32_t bitDepth,
                                                        uint32_t stencilRequest) const {
    uint32_t depthBits = bitDepth, stencilBits = 0;
    if (stencilRequest == 1) {
        // One stencil bit shares a 16-bit format with 15 depth bits. A request of 16 thus becomes
        // 15 + 1, and a request of 32 becomes 24 + 1.
        depthBits = bitDepth <= 16 ? 15 : 24;
        stencilBits = 1;
    } else if (stencilRequest != 0) {
        // Eight stencil bits aim at 24 depth bits whatever bitDepth was asked for.
        depthBits = 24;
        stencilBits = 8;
    }
    const KyDX9FormatSupport* support = FindSupport(backBufferFormat);
    if (support == nullptr) return D3DFMT_UNKNOWN;
    D3DFORMAT best = D3DFMT_UNKNOWN;
    // Starting at the largest distance lets the first usable format through, however far it is
    // from the request.
    int64_t bestDepth = INT_MAX, bestStencil = INT_MAX;
    for (uint32_t i = 0; i < KyDX9Formats::kDepthFormatCount; ++i) {
        if (!support->m_akHalves[1][i].m_bUsable) continue;
        const int64_t depth = std::llabs(static_cast<int64_t>(KyDX9Formats::DepthFormatDepthBits(i)) - depthBits);
        const int64_t stencil =
            std::llabs(static_cast<int64_t>(KyDX9Formats::DepthFormatStencilBits(i)) - stencilBits);
        // Not greater in either: a later format wins a tie.
        if (depth <= bestDepth && stencil <= bestStencil) {
            // A candidate that is closer in one measure but farther in the other is rejected. For
            // 24 + 8 bits, formats met in the order 16 + 0, 24 + 0, 24 + 8, 32 + 0 have distances
            // (8, 8), (0, 8), (0, 0), (8, 8), so the third is kept.
            best = KyDX9Formats::DepthFormat(i);
            bestDepth = depth;
            bestStencil = stencil;
        }
    }
    return best;
}

// ---- Device types

const KyDX9DisplayFormatDesc* KyDX9DeviceTypeDesc::FindDisplayFormat(D3DFORMAT format) const {
    // The result points into the vector, so adding a display format can invalidate it;
    // DescribeDeviceType only tests it for null while the list is still growing.
    for (const KyDX9DisplayFormatDesc& desc : m_kDisplayFormats)
        if (desc.m_eFormat == format) return &desc;
    return nullptr;
}

uint32_t KyDX9DeviceTypeDesc::GetDefaultFrameBufferCode(bool windowed, int32_t bitDepth) const {
    // The list keeps the order in which the display formats were supplied, and that order decides
    // between two formats of the same bit depth.
    for (const KyDX9DisplayFormatDesc& desc : m_kDisplayFormats) {
        if (!(windowed ? desc.m_bWindowed : desc.m_bFullscreen)) continue;
        if (FormatBitsPerPixel(desc.m_eFormat) == bitDepth) return KyDX9Formats::FrameBufferCode(desc.m_eFormat);
    }
    return 0;
}

D3DFORMAT KyDX9DeviceTypeDesc::FindClosestDepthFormat(D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                                     uint32_t bitDepth, uint32_t stencilRequest) const {
    const KyDX9DisplayFormatDesc* desc = FindDisplayFormat(displayFormat);
    // An unlisted display format is answered like a missing depth format, so the caller has a
    // single failure value to test.
    return desc != nullptr ? desc->FindClosestDepthFormat(backBufferFormat, bitDepth, stencilRequest)
                           : D3DFMT_UNKNOWN;
}

// ---- Adapters

const KyDX9DeviceTypeDesc* KyDX9AdapterDesc::GetDeviceType(D3DDEVTYPE type) const {
    // The description is returned even when its caps could not be read; callers have to look at
    // m_bValid. Device types other than HAL and REF give null.
    if (type == D3DDEVTYPE_HAL) return &m_kHAL;
    if (type == D3DDEVTYPE_REF) return &m_kREF;
    return nullptr;
}

const KyDX9ModeDesc* KyDX9AdapterDesc::ValidateFullscreenMode(D3DFORMAT displayFormat, uint32_t& width,
                                                              uint32_t& height, uint32_t& refresh) const {
    KyRenderer::Message("KyDX9AdapterDesc::ValidateFullscreenMode() STARTED.");
    // The parameters are both request and result, and the loop overwrites them at each mode of the
    // format, so the request must be saved first.
    const uint32_t needWidth = width, needHeight = height, needRefresh = refresh;
    const KyDX9ModeDesc* result = nullptr;
    for (const KyDX9ModeDesc& mode : m_kModes) {
        if (mode.m_eFormat != displayFormat) continue;
        width = mode.m_uiWidth;
        height = mode.m_uiHeight;
        // Measured against the saved request, because refresh already holds the previous mode's
        // rate.
        refresh = mode.ClosestRefreshRate(needRefresh);
        // Set before the size is compared, so a non-null result does not prove a match. Asking for
        // 1024 x 768 where only 800 x 600 and then 1280 x 1024 exist returns the latter, and the
        // caller must read the size back.
        result = &mode;
        KyRenderer::Message("KyDX9AdapterDesc::ValidateFullscreenMode() AVAILABLE RESOLUTION: %i x % i refresh=%i",
                            static_cast<int>(width), static_cast<int>(height), static_cast<int>(refresh));
        if (mode.m_uiWidth == needWidth && mode.m_uiHeight == needHeight) break;
    }
    KyRenderer::Message("ValidateFullscreenMode() %s  needwidth=%i,needheight=%i ret_width=%i ret_height=%i "
                        "refresh_rate=%i",
                        result != nullptr ? "OK" : "FAILED", static_cast<int>(needWidth),
                        static_cast<int>(needHeight), static_cast<int>(width), static_cast<int>(height),
                        static_cast<int>(refresh));
    return result;
}

namespace {

// One display format's back-buffer formats with their depth formats and
// multisample types.
KyDX9DisplayFormatDesc DescribeDisplayFormat(IDirect3D9* d3d, uint32_t adapter, D3DDEVTYPE type,
                                             D3DFORMAT displayFormat, bool windowed, bool fullscreen) {
    KyDX9DisplayFormatDesc desc;
    desc.m_eFormat = displayFormat;
    desc.m_bWindowed = windowed;
    desc.m_bFullscreen = fullscreen;
    // Codes start at 1, as 0 is the "none" answer of GetDefaultFrameBufferCode.
    for (uint32_t code = 1; code <= KyDX9Formats::kFrameBufferCodeCount; ++code) {
        const D3DFORMAT backBuffer = KyDX9Formats::FrameBufferFormat(code);
        if (FAILED(d3d->CheckDeviceFormat(adapter, type, displayFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE,
                                          backBuffer)))
            continue;
        // Found once for each back-buffer format, so that the depth loop asks only about sample
        // types the colour surface already supports. Row 0 is windowed and row 1 full screen; a
        // mode that is not available stays false without a query.
        bool multisample[2][16] = {};
        for (uint32_t sample = 1; sample <= 16; ++sample) {
            const auto kind = static_cast<D3DMULTISAMPLE_TYPE>(sample);
            multisample[0][sample - 1] =
                windowed && SUCCEEDED(d3d->CheckDeviceMultiSampleType(adapter, type, backBuffer, TRUE, kind, nullptr));
            multisample[1][sample - 1] = fullscreen && SUCCEEDED(d3d->CheckDeviceMultiSampleType(
                                                           adapter, type, backBuffer, FALSE, kind, nullptr));
        }
        KyDX9FormatSupport support;
        bool anyDepth = false;
        for (uint32_t i = 0; i < KyDX9Formats::kDepthFormatCount; ++i) {
            const D3DFORMAT depth = KyDX9Formats::DepthFormat(i);
            // Two separate conditions: the depth format must exist on this display format, and it
            // must also work together with this back-buffer format.
            if (FAILED(d3d->CheckDeviceFormat(adapter, type, displayFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                              depth)) ||
                FAILED(d3d->CheckDepthStencilMatch(adapter, type, displayFormat, backBuffer, depth)))
                continue;
            anyDepth = true;
            support.m_akHalves[0][i].m_bUsable = windowed;
            support.m_akHalves[1][i].m_bUsable = fullscreen;
            for (uint32_t half = 0; half < 2; ++half) {
                for (uint32_t sample = 1; sample <= 16; ++sample) {
                    if (!multisample[half][sample - 1]) continue;
                    // Colour and depth surfaces must both support the type, so a failed query
                    // leaves the stored 0. The count is capped at 255 because 256 would become 0
                    // in a byte and read as unsupported.
                    DWORD levels = 0;
                    if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(adapter, type, depth, half == 0 ? TRUE : FALSE,
                                                                  static_cast<D3DMULTISAMPLE_TYPE>(sample), &levels)))
                        support.m_akHalves[half][i].m_aucQualityLevels[sample - 1] =
                            static_cast<uint8_t>(levels > 255 ? 255 : levels);
                }
            }
        }
        if (anyDepth) desc.m_kSupport[backBuffer] = support;
    }
    return desc;
}

void DescribeDeviceType(IDirect3D9* d3d, const KyDX9AdapterDesc& adapter, const KyDX9Vector<D3DFORMAT>& formats,
                        D3DDEVTYPE type, KyDX9DeviceTypeDesc& desc) {
    desc.m_eType = type;
    // A device type without readable caps, often REF, is kept as an invalid entry with no display
    // formats and does not fail the enumeration.
    desc.m_bValid = SUCCEEDED(d3d->GetDeviceCaps(adapter.m_uiOrdinal, type, &desc.m_kCaps));
    if (!desc.m_bValid) {
        desc.m_kCaps = D3DCAPS9();
        return;
    }
    D3DDISPLAYMODE desktop;
    d3d->GetAdapterDisplayMode(adapter.m_uiOrdinal, &desktop);
    for (D3DFORMAT format : formats) {
        // A format listed twice is described once.
        if (desc.FindDisplayFormat(format) != nullptr) continue;
        bool fullscreen = false, windowed = false;
        const uint32_t modes = d3d->GetAdapterModeCount(adapter.m_uiOrdinal, format);
        for (uint32_t m = 0; m < modes; ++m) {
            D3DDISPLAYMODE mode;
            if (FAILED(d3d->EnumAdapterModes(adapter.m_uiOrdinal, format, m, &mode))) continue;
            // Full screen uses the mode's format for both display and back buffer, while windowed
            // drawing keeps the desktop's format on the display. One accepted mode is enough, and
            // the short circuit then skips further queries. A format without modes stays false in
            // both and is left out.
            fullscreen = fullscreen || SUCCEEDED(d3d->CheckDeviceType(adapter.m_uiOrdinal, type, mode.Format,
                                                                      mode.Format, FALSE));
            windowed = windowed || SUCCEEDED(d3d->CheckDeviceType(adapter.m_uiOrdinal, type, desktop.Format,
                                                                  mode.Format, TRUE));
        }
        if (fullscreen || windowed)
            desc.m_kDisplayFormats.push_back(
                DescribeDisplayFormat(d3d, adapter.m_uiOrdinal, type, format, windowed, fullscreen));
    }
    // Looked up only after the loop, when the list is complete. A desktop format that was not
    // among the requested ones leaves windowed drawing reported as impossible.
    const KyDX9DisplayFormatDesc* desktopDesc = desc.FindDisplayFormat(desktop.Format);
    desc.m_bCanRenderWindowed = desktopDesc != nullptr && desktopDesc->m_bWindowed;
}

}  // namespace

KyDX9AdapterList::KyDX9AdapterList(IDirect3D9* d3d, const KyDX9Vector<D3DFORMAT>& formats) {
    const uint32_t count = d3d != nullptr ? d3d->GetAdapterCount() : 0;
    // Sized once up front, so the reference taken to each adapter below stays valid. A null
    // Direct3D object gives an empty list.
    m_kAdapters.resize(count);
    for (uint32_t ordinal = 0; ordinal < count; ++ordinal) {
        KyDX9AdapterDesc& adapter = m_kAdapters[ordinal];
        adapter.m_uiOrdinal = ordinal;
        d3d->GetAdapterIdentifier(ordinal, 0, &adapter.m_kIdentifier);
        for (D3DFORMAT format : formats) {
            const uint32_t modes = d3d->GetAdapterModeCount(ordinal, format);
            for (uint32_t m = 0; m < modes; ++m) {
                D3DDISPLAYMODE mode;
                if (FAILED(d3d->EnumAdapterModes(ordinal, format, m, &mode))) continue;
                // Direct3D reports one mode for each refresh rate, and these are merged by format
                // and size: 1024 x 768 at 60 and at 75 becomes one entry with two rates.
                KyDX9ModeDesc* same = nullptr;
                for (KyDX9ModeDesc& known : adapter.m_kModes)
                    if (known.m_eFormat == mode.Format && known.m_uiWidth == mode.Width &&
                        known.m_uiHeight == mode.Height)
                        same = &known;
                if (same == nullptr) {
                    KyDX9ModeDesc desc;
                    desc.m_uiWidth = mode.Width;
                    desc.m_uiHeight = mode.Height;
                    desc.m_eFormat = mode.Format;
                    desc.m_iBitsPerPixel = FormatBitsPerPixel(mode.Format);
                    adapter.m_kModes.push_back(desc);
                    // Fetched after the push, since growing the vector may move its elements.
                    same = &adapter.m_kModes.back();
                }
                same->m_kRefreshRates.push_back(mode.RefreshRate);
            }
        }
        // Reads the adapter's ordinal, which must therefore be set before this call.
        DescribeDeviceType(d3d, adapter, formats, D3DDEVTYPE_HAL, adapter.m_kHAL);
        DescribeDeviceType(d3d, adapter, formats, D3DDEVTYPE_REF, adapter.m_kREF);
    }
}

const KyDX9AdapterDesc* KyDX9AdapterList::GetAdapter(uint32_t ordinal) const {
    // The pointer belongs to the list and is good for as long as the list lives.
    return ordinal < m_kAdapters.size() ? &m_kAdapters[ordinal] : nullptr;
}
