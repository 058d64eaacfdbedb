// KyD3DConstantRegisterCache: the shadow copy of the device's shader
// constant registers. Programs write into it; once before each draw Flush
// sends each register file's written range in one device call. Six files:
// vertex and pixel float, integer (four 32-bit values a register) and
// boolean (one 32-bit value a register) registers, sized from the caps.
//
// Device thread only. One per render state manager, replaced when the
// device is initialised again.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "platform/gpu/D3D9.h"

class KyD3DConstantRegisterCache : public KySharedObject {
public:
    enum File : uint32_t { kVertex = 0, kPixel = 1 };

    // Register counts from the caps; the device gains a reference.
    static KyD3DConstantRegisterCache* Create(gpu::IDirect3DDevice9* device, const gpu::D3DCAPS9& caps);
    ~KyD3DConstantRegisterCache() override;

    // Copies `count` registers at `first`; false, writing nothing, when they
    // do not fit the file (or data is null with a count).
    [[nodiscard]] bool WriteFloat(File file, uint32_t first, const float* data, uint32_t count) {
        return file <= kPixel && m_akFloat[file].Write(first, data, count);
    }
    [[nodiscard]] bool WriteInteger(File file, uint32_t first, const int32_t* data, uint32_t count);
    [[nodiscard]] bool WriteBoolean(File file, uint32_t first, const gpu::BOOL* data, uint32_t count);
    // Vertex float, pixel float, vertex boolean, pixel boolean, vertex
    // integer, pixel integer: one call per file with a written range.
    void Flush();

    uint32_t GetFloatCount(File file) const { return m_akFloat[file & 1].count; }
    uint32_t GetIntegerCount(File file) const { return m_akInteger[file & 1].count; }
    uint32_t GetBooleanCount(File file) const { return m_akBoolean[file & 1].count; }
    // The written range [first, end) of a file; empty when first >= end.
    void GetFloatRange(File file, uint32_t& first, uint32_t& end) const;
    const float* GetFloats(File file) const { return m_akFloat[file & 1].values.data(); }

private:
    // One register file of kWidth values of T a register. The width is part
    // of the type, so that a write of one register (or of a matrix's three or
    // four) copies a fixed size in place rather than calling the library's
    // copy: the constant maps write each constant of a draw on its own.
    template <typename T, uint32_t kWidth>
    struct RegisterFile {
        std::vector<T> values;
        uint32_t count = 0;
        uint32_t first = 0;  // dirty range [first, end); empty: first = count, end = 0
        uint32_t end = 0;
        void Size(uint32_t registers);
        bool Write(uint32_t start, const T* data, uint32_t registers) {
            // Both in 64 bits: a first register near 2^32 must not wrap past the check.
            if (uint64_t{start} + registers > count || (data == nullptr && registers > 0)) return false;
            if (registers == 0) return true;
            T* to = values.data() + static_cast<size_t>(start) * kWidth;
            // A register, a 3- or 4-register matrix: copies of a fixed size.
            switch (registers) {
                case 1: std::memcpy(to, data, kWidth * sizeof(T)); break;
                case 3: std::memcpy(to, data, 3 * kWidth * sizeof(T)); break;
                case 4: std::memcpy(to, data, 4 * kWidth * sizeof(T)); break;
                default: std::memcpy(to, data, static_cast<size_t>(registers) * kWidth * sizeof(T)); break;
            }
            if (start < first) first = start;
            if (start + registers > end) end = start + registers;
            return true;
        }
        bool Dirty() const { return first < end; }
        const T* Range() const { return values.data() + static_cast<size_t>(first) * kWidth; }
        void Clean() {
            first = count;
            end = 0;
        }
    };
    KyD3DConstantRegisterCache() = default;

    RegisterFile<float, 4> m_akFloat[2];
    RegisterFile<int32_t, 4> m_akInteger[2];
    RegisterFile<gpu::BOOL, 1> m_akBoolean[2];
    gpu::Ref<gpu::IDirect3DDevice9> m_spDevice;
};
