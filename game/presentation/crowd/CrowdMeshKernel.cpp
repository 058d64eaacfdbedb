// The crowd's quads from its sprites.
#include "game/presentation/crowd/CrowdMeshKernel.h"

#include <algorithm>
#include <cstring>

namespace {

const TQCrowdFrame& FrameOf(const TQCrowdFrame* table, int32_t frame) {
    if (frame < 0 || frame >= kCrowdMaxFrames) frame = 0;
    return table[frame];
}

}  // namespace

void CrowdKernelSprite(const TQCrowdSprite& sprite, const TQCrowdQuaternion& q, uint32_t spriteSize,
                       const TQCrowdFrame* table1, const TQCrowdFrame* table2,
                       const TQCrowdQuadOut& out) {
    if (!sprite.IsActive() || table1 == nullptr) {
        std::memset(out.positions, 0, sizeof(float) * 12);
        std::memset(out.uv0, 0, sizeof(float) * 8);
        std::memset(out.uv2, 0, sizeof(float) * 8);
        std::memset(out.weights, 0, sizeof(float) * 4);
        return;
    }
    const int32_t f = sprite.Frame();
    const int32_t c = f % 16, r = f / 16;
    TQCrowdFrame current = FrameOf(table1, f);
    TQCrowdFrame previous = current;
    if (sprite.IsBlending() && table2 != nullptr) {
        const int32_t g = sprite.PreviousFrame();
        const int32_t c2 = g % 16, r2 = g / 16;
        previous = FrameOf(table2, g);
        // Both rectangles relative to their cells; each becomes its cell
        // plus their union, so the two frames cover the same quad.
        const float left1 = current.uL - c / 16.0f, top1 = current.vT - r / 8.0f;
        const float right1 = current.uR - (c + 1) / 16.0f, bottom1 = current.vB - (r + 1) / 8.0f;
        const float left2 = previous.uL - c2 / 16.0f, top2 = previous.vT - r2 / 8.0f;
        const float right2 = previous.uR - (c2 + 1) / 16.0f,
                    bottom2 = previous.vB - (r2 + 1) / 8.0f;
        const float left = std::min(left1, left2), top = std::min(top1, top2);
        const float right = std::max(right1, right2), bottom = std::max(bottom1, bottom2);
        current = {c / 16.0f + left, (c + 1) / 16.0f + right, r / 8.0f + top,
                   (r + 1) / 8.0f + bottom};
        previous = {c2 / 16.0f + left, (c2 + 1) / 16.0f + right, r2 / 8.0f + top,
                    (r2 + 1) / 8.0f + bottom};
    }
    const float uv0[8] = {current.uL, current.vT, current.uR, current.vT,
                          current.uR, current.vB, current.uL, current.vB};
    const float uv2[8] = {previous.uL, previous.vT, previous.uR, previous.vT,
                          previous.uR, previous.vB, previous.uL, previous.vB};
    std::memcpy(out.uv0, uv0, sizeof uv0);
    std::memcpy(out.uv2, uv2, sizeof uv2);

    const float s = sprite.IsMirrored() ? -1.0f : 1.0f;
    const float uMid = (static_cast<float>(c) + 0.5f) * 0.0625f;
    const float vBase = (static_cast<float>(r) + 1.0f) * 0.125f;
    const float x = static_cast<float>(spriteSize);
    const float h = static_cast<float>(spriteSize >> 1);
    const float left = s * x * (current.uL - uMid), right = s * x * (current.uR - uMid);
    const float top = -h * (current.vT - vBase), bottom = -h * (current.vB - vBase);

    // R (0, a, b): the second and third columns of the rotation matrix.
    const float w = q.w, qx = q.x, qy = q.y, qz = q.z;
    const float m01 = 2 * (qx * qy - w * qz), m02 = 2 * (qx * qz + w * qy);
    const float m11 = 1 - 2 * (qx * qx + qz * qz), m12 = 2 * (qy * qz - w * qx);
    const float m21 = 2 * (qy * qz + w * qx), m22 = 1 - 2 * (qx * qx + qy * qy);
    const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (int k = 0; k < 4; ++k) {
        const float a = corners[k][0], b = corners[k][1];
        out.positions[3 * k + 0] = sprite.position.x + m01 * a + m02 * b;
        out.positions[3 * k + 1] = sprite.position.y + m11 * a + m12 * b;
        out.positions[3 * k + 2] = sprite.position.z + m21 * a + m22 * b;
        out.weights[k] = sprite.blend;
    }
}

void TQCrowdMeshKernel::Execute(KySluicewayWorkload& workload) {
    if (workload.m_inputCount < 5 || workload.m_outputCount < 4) return;
    const KySluicewayStreamBlock& sprites = workload.GetInput(0);
    const TQCrowdQuaternion* orientation = workload.GetInput(1).Element<TQCrowdQuaternion>(0);
    const uint32_t* size = workload.GetInput(2).Element<uint32_t>(0);
    const KySluicewayStreamBlock& tables1 = workload.GetInput(3);
    const KySluicewayStreamBlock& tables2 = workload.GetInput(4);
    // A stream without data gives an empty block: nothing to write.
    if (sprites.m_base == nullptr || workload.GetInput(1).m_base == nullptr ||
        workload.GetInput(2).m_base == nullptr || tables1.m_base == nullptr ||
        tables1.m_count < sprites.m_count)
        return;
    if (workload.GetOutput(0).m_base == nullptr || workload.GetOutput(1).m_base == nullptr ||
        workload.GetOutput(2).m_base == nullptr || workload.GetOutput(3).m_base == nullptr)
        return;
    const bool hasTables2 = tables2.m_base != nullptr && tables2.m_count >= sprites.m_count;
    for (uint32_t e = 0; e < sprites.m_count; ++e) {
        const TQCrowdFrame* table1 = *tables1.Element<const TQCrowdFrame*>(e);
        if (table1 == nullptr) continue;
        const TQCrowdFrame* table2 = hasTables2 ? *tables2.Element<const TQCrowdFrame*>(e) : nullptr;
        TQCrowdQuadOut out{
            workload.GetOutput(0).Element<float>(e), workload.GetOutput(1).Element<float>(e),
            workload.GetOutput(2).Element<float>(e), workload.GetOutput(3).Element<float>(e)};
        CrowdKernelSprite(*sprites.Element<TQCrowdSprite>(e), *orientation, *size, table1,
                          table2 != nullptr ? table2 : table1, out);
    }

}
