// The constant register cache: sizes from the caps, bounded writes, one
// flush per draw.
#include "engine/dx9/state/KyD3DConstantRegisterCache.h"

#include <cstring>

using namespace gpu;

namespace {

// Sizes the six register files from the device caps, takes bounded writes into them and sends what
// was written to the device. Create derives the counts, using the major shader version given by
// this helper (0 when there is no shader support) for all but the vertex float file. Writes widen
// a file's dirty range, and Flush sends each range and then empties it.
uint32_t Major(DWORD version) {
    return version == 0 ? 0 : D3DSHADER_VERSION_MAJOR(version);
}

}  // namespace

template <typename T, uint32_t kWidth>
void KyD3DConstantRegisterCache::RegisterFile<T, kWidth>::Size(uint32_t registers) {
    count = registers;
    values.assign(static_cast<size_t>(registers) * kWidth, 0);
    // Must follow the new count, because an empty range is marked by first = count. The zeros just
    // filled in are not pending for the device.
    Clean();
}

KyD3DConstantRegisterCache* KyD3DConstantRegisterCache::Create(IDirect3DDevice9* device, const D3DCAPS9& caps) {
    auto* cache = new (std::nothrow) KyD3DConstantRegisterCache();
    if (cache == nullptr) return nullptr;
    cache->m_spDevice = Ref<IDirect3DDevice9>::Share(device);
    const uint32_t vertex = Major(caps.VertexShaderVersion);
    const uint32_t pixel = Major(caps.PixelShaderVersion);
    cache->m_akFloat[kVertex].Size(caps.MaxVertexShaderConst);
    cache->m_akInteger[kVertex].Size(vertex == 2 || vertex == 3 ? 16 : 0);
    const bool vertexFlow = vertex == 3 || (vertex == 2 && caps.VS20Caps.DynamicFlowControlDepth > 0);
    cache->m_akBoolean[kVertex].Size(vertexFlow ? 16 : 0);
    // An unlisted version gets 0 registers, so any write of one or more is refused; version 3 gets
    // 224.
    cache->m_akFloat[kPixel].Size(pixel == 1 ? 8 : pixel == 2 ? 32 : pixel == 3 ? 224 : 0);
    cache->m_akInteger[kPixel].Size(pixel == 2 || pixel == 3 ? 16 : 0);
    const bool pixelFlow = pixel == 3 || (pixel == 2 && caps.PS20Caps.DynamicFlowControlDepth > 0);
    cache->m_akBoolean[kPixel].Size(pixelFlow ? 16 : 0);
    return cache;
}

KyD3DConstantRegisterCache::~KyD3DConstantRegisterCache() = default;

bool KyD3DConstantRegisterCache::WriteInteger(File file, uint32_t first, const int32_t* data, uint32_t count) {
    // The file is checked before it is used as an index; an unknown one fails without touching the
    // arrays.
    return file <= kPixel && m_akInteger[file].Write(first, data, count);
}

bool KyD3DConstantRegisterCache::WriteBoolean(File file, uint32_t first, const BOOL* data, uint32_t count) {
    return file <= kPixel && m_akBoolean[file].Write(first, data, count);
}

void KyD3DConstantRegisterCache::GetFloatRange(File file, uint32_t& first, uint32_t& end) const {
    // The mask keeps the index inside the two-element array.
    first = m_akFloat[file & 1].first;
    end = m_akFloat[file & 1].end;
}

void KyD3DConstantRegisterCache::Flush() {
    IDirect3DDevice9* device = m_spDevice.Get();
    if (device != nullptr) {
        auto& vf = m_akFloat[kVertex];
        auto& pf = m_akFloat[kPixel];
        auto& vb = m_akBoolean[kVertex];
        auto& pb = m_akBoolean[kPixel];
        auto& vi = m_akInteger[kVertex];
        auto& pi = m_akInteger[kPixel];
        // One span covers all writes since the last flush: writing register 4 and registers 10 to
        // 12 sends 4 to 12, nine registers, with the shadow values for the untouched ones between.
        if (vf.Dirty()) device->SetVertexShaderConstantF(vf.first, vf.Range(), vf.end - vf.first);
        if (pf.Dirty()) device->SetPixelShaderConstantF(pf.first, pf.Range(), pf.end - pf.first);
        if (vb.Dirty()) device->SetVertexShaderConstantB(vb.first, vb.Range(), vb.end - vb.first);
        if (pb.Dirty()) device->SetPixelShaderConstantB(pb.first, pb.Range(), pb.end - pb.first);
        if (vi.Dirty()) device->SetVertexShaderConstantI(vi.first, vi.Range(), vi.end - vi.first);
        if (pi.Dirty()) device->SetPixelShaderConstantI(pi.first, pi.Range(), pi.end - pi.first);
    }
    // The ranges are emptied with or without a device; the values stay, so a later span can
    // include them.
    for (uint32_t file = 0; file < 2; ++file) {
        m_akFloat[file].Clean();
        m_akInteger[file].Clean();
        m_akBoolean[file].Clean();
    }
}
