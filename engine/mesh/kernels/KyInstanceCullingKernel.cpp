// Instance culling: the per-instance sphere test, one atomic add a block.
#include "engine/mesh/kernels/KyInstanceCullingKernel.h"

#include <atomic>
#include <cstring>

#include "engine/main/math/KyMath.h"

namespace {
constexpr uint32_t kRecordBytes = 48;
constexpr float kEpsilon = 1.1920928955078125e-7f;
}  // namespace

void KyInstanceCullingKernel::Execute(KySluicewayWorkload& workload) {
    if (workload.m_inputCount < 5 || workload.m_outputCount < 2) return;
    const KySluicewayStreamBlock& transforms = workload.GetInput(0);
    const KySluicewayStreamBlock& boundBlock = workload.GetInput(1);
    const KySluicewayStreamBlock& planeBlock = workload.GetInput(2);
    const KySluicewayStreamBlock& counter = workload.GetInput(3);
    const KySluicewayStreamBlock& scales = workload.GetInput(4);
    const KySluicewayStreamBlock& rendered = workload.GetOutput(0);
    const KySluicewayStreamBlock& scratch = workload.GetOutput(1);
    if (transforms.m_base == nullptr || boundBlock.m_base == nullptr ||
        planeBlock.m_base == nullptr || counter.m_base == nullptr || scales.m_base == nullptr ||
        rendered.m_base == nullptr || scratch.m_base == nullptr || planeBlock.m_count < 6)
        return;
    KyBound model;
    std::memcpy(&model, boundBlock.m_base + boundBlock.m_byteOffset, sizeof(model));
    KyPlane planes[6];
    std::memcpy(planes, planeBlock.m_base + planeBlock.m_byteOffset, sizeof(planes));

    // The block's streams say how many records each holds: an element count
    // beyond the shortest of them (a stream's count set past its records)
    // reads and stages only what is there.
    uint32_t count = workload.m_elementCount;
    for (const KySluicewayStreamBlock* block : {&transforms, &scales, &scratch})
        if (block->m_count < count) count = block->m_count;
    // The streams' addresses and strides in locals: the records' copies go
    // through char pointers, which could alias the block descriptors, and
    // would otherwise reload them every instance.
    const char* transformBase = transforms.Element<const char>(0);
    const char* scaleBase = scales.Element<const char>(0);
    char* scratchBase = scratch.Element<char>(0);
    const uint64_t transformStride = transforms.m_stride, scaleStride = scales.m_stride;
    const uint64_t scratchStride = scratch.m_stride;
    const float centre[3] = {model.center.x, model.center.y, model.center.z};
    uint32_t visible = 0;
    // Each instance's scale and its reciprocal are read and divided one
    // instance ahead: the division heads the longest chain of the test, and
    // started early it runs beside the previous instance's planes.
    float nextScale = count > 0 ? *reinterpret_cast<const float*>(scaleBase) : 0.0f;
    float nextInverse = count > 0 ? 1.0f / (nextScale + kEpsilon) : 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const float* rows = reinterpret_cast<const float*>(transformBase + i * transformStride);
        const float s = nextScale;
        const float k = nextInverse;
        if (i + 1 < count) {
            nextScale = *reinterpret_cast<const float*>(scaleBase + (i + 1) * scaleStride);
            nextInverse = 1.0f / (nextScale + kEpsilon);
        }
        // The rotation is the rows divided by the scale; the bound moves as
        // KyBound::Update moves it (centre t + (R · c) × s, radius r × s),
        // written out so the loop calls nothing.
        float rotation[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) rotation[r][c] = rows[c * 4 + r] * k;
        const float translation[3] = {rows[3], rows[7], rows[11]};
        float moved[3];
        for (int r = 0; r < 3; ++r) {
            const float turned = rotation[r][0] * centre[0] + rotation[r][1] * centre[1] +
                                 rotation[r][2] * centre[2];
            moved[r] = translation[r] + turned * s;
        }
        const float radius = model.radius * s;
        bool inside = true;
        for (const KyPlane& plane : planes) {
            const float along =
                plane.normal.x * moved[0] + plane.normal.y * moved[1] + plane.normal.z * moved[2];
            const float distance = along - plane.constant;
            if (distance <= -radius) {
                inside = false;
                break;
            }
        }
        if (!inside) continue;
        std::memcpy(scratchBase + visible * scratchStride, rows, kRecordBytes);
        ++visible;
    }
    // One atomic a block: the range of the rendered output this block fills.
    std::atomic_ref<uint32_t> shared(*reinterpret_cast<uint32_t*>(counter.m_base));
    const uint32_t first = shared.fetch_add(visible, std::memory_order_acq_rel);
    // The visible instances of all blocks never outnumber the rendered
    // output's records (the count starts at 0 for every run).
    for (uint32_t v = 0; v < visible; ++v)
        std::memcpy(rendered.m_base + static_cast<uint64_t>(first + v) * rendered.m_stride,
                    scratch.Element<const char>(v), kRecordBytes);
}
