// Morphing: eight typed loops (target halves or floats, output halves or
// floats, with or without normalising). Element counts are 32-bit, so a
// stream of any length is one block.
#include "engine/mesh/kernels/KyMorphingKernel.h"

#include "engine/main/math/KyMath.h"
#include "tov/Math/FastMath.h"

namespace {

template <bool kHalf>
void Decode(const char* element, float& x, float& y, float& z) {
    if constexpr (kHalf) {
        const auto* h = reinterpret_cast<const uint16_t*>(element);
        x = KyHalfToFloat(h[0]);
        y = KyHalfToFloat(h[1]);
        z = KyHalfToFloat(h[2]);
    } else {
        const auto* f = reinterpret_cast<const float*>(element);
        x = f[0];
        y = f[1];
        z = f[2];
    }
}

template <bool kHalf>
void Encode(char* element, float x, float y, float z) {
    if constexpr (kHalf) {
        auto* h = reinterpret_cast<uint16_t*>(element);
        h[0] = KyFloatToHalf(x);
        h[1] = KyFloatToHalf(y);
        h[2] = KyFloatToHalf(z);
    } else {
        auto* f = reinterpret_cast<float*>(element);
        f[0] = x;
        f[1] = y;
        f[2] = z;
    }
}

struct Target {
    const char* first = nullptr;
    uint32_t stride = 0;
};

template <bool kTargetsHalf, bool kOutputHalf, bool kNormalize>
void Morph(const KySluicewayWorkload& workload, uint32_t activeCount) {
    const KySluicewayStreamBlock& output = workload.GetOutput(0);
    const uint32_t count = workload.m_elementCount;
    if (output.m_base == nullptr || count == 0) return;
    const auto* weights = reinterpret_cast<const float*>(workload.GetInput(0).m_base);
    if (weights == nullptr) activeCount = 0;
    Target targets[KyMorphingKernel::kMaxActiveTargets];
    uint32_t n = 0;
    for (uint32_t k = 0; k < activeCount; ++k) {
        const KySluicewayStreamBlock& block = workload.GetInput(2 + k);
        if (block.m_base == nullptr) return;
        targets[n++] = {block.m_base + block.m_byteOffset, block.m_stride};
    }
    char* const first = output.m_base + output.m_byteOffset;
    const uint32_t stride = output.m_stride;
    char* out = first;
    for (uint64_t e = 0; e < count; ++e, out += stride) {
        float sx = 0.0f, sy = 0.0f, sz = 0.0f;
        uint32_t k = 0;
        // Four targets a step; the sums still take target 0 to n - 1 in order.
        for (; k + 4 <= n; k += 4) {
            for (uint32_t j = k; j < k + 4; ++j) {
                float x, y, z;
                Decode<kTargetsHalf>(targets[j].first + e * targets[j].stride, x, y, z);
                sx += weights[j] * x;
                sy += weights[j] * y;
                sz += weights[j] * z;
            }
        }
        for (; k < n; ++k) {
            float x, y, z;
            Decode<kTargetsHalf>(targets[k].first + e * targets[k].stride, x, y, z);
            sx += weights[k] * x;
            sy += weights[k] * y;
            sz += weights[k] * z;
        }
        Encode<kOutputHalf>(out, sx, sy, sz);
    }
    if constexpr (kNormalize) {
        if constexpr (kOutputHalf) {
            // The vector normalised is the quantised one just written.
            out = first;
            for (uint32_t e = 0; e < count; ++e, out += stride) {
                KyPoint3 v;
                Decode<true>(out, v.x, v.y, v.z);
                KyUnitize(v);
                Encode<true>(out, v.x, v.y, v.z);
            }
        } else {
            tov::NormalizePoint3Array(reinterpret_cast<float*>(first), count, stride);
        }
    }
}

}  // namespace

void KyMorphingKernel::Execute(KySluicewayWorkload& workload) {
    if (workload.m_inputCount < 2 || workload.m_outputCount < 1) return;
    const KySluicewayStreamBlock& controlBlock = workload.GetInput(1);
    if (controlBlock.m_base == nullptr) return;
    const Control control = *reinterpret_cast<const Control*>(controlBlock.m_base);
    // Never more targets than the task holds inputs for, nor than the cursors.
    uint32_t active = control.activeTargetCount;
    if (active > workload.m_inputCount - 2u) active = workload.m_inputCount - 2u;
    if (active > kMaxActiveTargets) active = kMaxActiveTargets;
    switch (control.controlWord) {
        case 5:
            Morph<true, true, false>(workload, active);
            break;
        case 6:
            Morph<true, false, false>(workload, active);
            break;
        case 9:
            Morph<false, true, false>(workload, active);
            break;
        case 10:
            Morph<false, false, false>(workload, active);
            break;
        case 21:
            Morph<true, true, true>(workload, active);
            break;
        case 22:
            Morph<true, false, true>(workload, active);
            break;
        case 25:
            Morph<false, true, true>(workload, active);
            break;
        case 26:
            Morph<false, false, true>(workload, active);
            break;
        default:
            break;
    }
}
