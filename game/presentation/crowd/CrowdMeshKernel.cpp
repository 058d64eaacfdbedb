// The crowd's quads from its sprites.
#include "game/presentation/crowd/CrowdMeshKernel.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns each crowd sprite into one quad: four corners, two sets of texture coordinates and four
// copies of its blend weight. Execute, on a task's stream blocks, and CrowdKernelRun, on plain
// arrays, each work out the orientation's axes once and then hand sprite after sprite to
// KernelSprite, so both routes give the same vertices. Nothing is kept between calls: results go
// to the caller's arrays, with quad e in slot e, so separate blocks can be written at the same
// time. A frame index outside its table reads entry 0 instead of running past the end.
const TQCrowdFrame& FrameOf(const TQCrowdFrame* table, int32_t frame) {
    if (frame < 0 || frame >= kCrowdMaxFrames) frame = 0;
    return table[frame];
}

}  // namespace

namespace {

// The second and third columns of the orientation's rotation matrix: a
// corner (a, b) in the sprite's plane stands at R (0, a, b).
struct CrowdKernelAxes {
    float m01, m02, m11, m12, m21, m22;
};

// Expects a unit quaternion; nothing here normalises it. The identity (w 1, the rest 0) gives m11
// = 1 and m22 = 1 with the others 0, so a corner (a, b) is offset by (0, a, b): width runs along y
// and height along z.
CrowdKernelAxes AxesOf(const TQCrowdQuaternion& q) {
    const float w = q.w, qx = q.x, qy = q.y, qz = q.z;
    return {2 * (qx * qy - w * qz),       2 * (qx * qz + w * qy), 1 - 2 * (qx * qx + qz * qz),
            2 * (qy * qz - w * qx),       2 * (qy * qz + w * qx), 1 - 2 * (qx * qx + qy * qy)};
}

// Every output goes straight to its array: building the coordinates in
// local arrays and copying them out made each copy wait on the stores
// before it (a store-forwarding stall), the larger part of the kernel's
// time.
void KernelSprite(const TQCrowdSprite& sprite, const CrowdKernelAxes& m, uint32_t spriteSize,
                  const TQCrowdFrame* table1, const TQCrowdFrame* table2,
                  const TQCrowdQuadOut& out) {
    // Zeroing collapses the quad to a point that draws nothing and clears what an earlier fan left
    // in the slot. The null-table test matters only to CrowdKernelSprite, since both loops skip
    // such sprites before calling.
    if (!sprite.IsActive() || table1 == nullptr) {
        std::memset(out.positions, 0, sizeof(float) * 12);
        std::memset(out.uv0, 0, sizeof(float) * 8);
        std::memset(out.uv2, 0, sizeof(float) * 8);
        std::memset(out.weights, 0, sizeof(float) * 4);
        return;
    }
    const int32_t f = sprite.Frame();
    // The sheet is 16 cells across and 8 down: frame 35 is column 35 % 16 = 3, row 35 / 16 = 2.
    const int32_t c = f % 16, r = f / 16;
    // Copies, not references, because a blend rewrites both rectangles. Without a blend they stay
    // equal and uv2 repeats uv0.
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
        // Left and top are offsets from the cell's near edges, right and bottom from its far ones,
        // so the union takes the smaller of the first and the larger of the second. Left offsets
        // 0.010 and 0.004 give 0.004; right offsets -0.012 and -0.006 give -0.006.
        const float left = std::min(left1, left2), top = std::min(top1, top2);
        const float right = std::max(right1, right2), bottom = std::max(bottom1, bottom2);
        current = {c / 16.0f + left, (c + 1) / 16.0f + right, r / 8.0f + top,
                   (r + 1) / 8.0f + bottom};
        previous = {c2 / 16.0f + left, (c2 + 1) / 16.0f + right, r2 / 8.0f + top,
                    (r2 + 1) / 8.0f + bottom};
    }
    // The order is left top, right top, right bottom, left bottom, and has to match the corner
    // calls below.
    float* uv0 = out.uv0;
    uv0[0] = current.uL, uv0[1] = current.vT, uv0[2] = current.uR, uv0[3] = current.vT;
    uv0[4] = current.uR, uv0[5] = current.vB, uv0[6] = current.uL, uv0[7] = current.vB;
    float* uv2 = out.uv2;
    uv2[0] = previous.uL, uv2[1] = previous.vT, uv2[2] = previous.uR, uv2[3] = previous.vT;
    uv2[4] = previous.uR, uv2[5] = previous.vB, uv2[6] = previous.uL, uv2[7] = previous.vB;

    // Only the horizontal offsets change sign, not the texture coordinates, so the picture flips
    // about the cell's middle.
    const float s = sprite.IsMirrored() ? -1.0f : 1.0f;
    // The sprite's position is the bottom middle of its cell: frame 35 gives uMid = 3.5 / 16 =
    // 0.21875 and vBase = 3 / 8 = 0.375. Measuring from there keeps a trimmed rectangle in its
    // place within the cell.
    const float uMid = (static_cast<float>(c) + 0.5f) * 0.0625f;
    const float vBase = (static_cast<float>(r) + 1.0f) * 0.125f;
    const float x = static_cast<float>(spriteSize);
    // Halved because the sheet has half as many rows as columns: at size 2048 a whole cell is 2048
    // / 16 = 128 wide and 1024 / 8 = 128 high.
    const float h = static_cast<float>(spriteSize >> 1);
    const float left = s * x * (current.uL - uMid), right = s * x * (current.uR - uMid);
    const float top = -h * (current.vT - vBase), bottom = -h * (current.vB - vBase);

    const float px = sprite.position.x, py = sprite.position.y, pz = sprite.position.z;
    float* p = out.positions;
    const auto corner = [&](int k, float a, float b) {
        p[3 * k + 0] = px + m.m01 * a + m.m02 * b;
        p[3 * k + 1] = py + m.m11 * a + m.m12 * b;
        p[3 * k + 2] = pz + m.m21 * a + m.m22 * b;
    };
    corner(0, left, top);
    corner(1, right, top);
    corner(2, right, bottom);
    corner(3, left, bottom);
    const float blend = sprite.blend;
    out.weights[0] = blend, out.weights[1] = blend, out.weights[2] = blend, out.weights[3] = blend;
}

}  // namespace

void CrowdKernelSprite(const TQCrowdSprite& sprite, const TQCrowdQuaternion& q, uint32_t spriteSize,
                       const TQCrowdFrame* table1, const TQCrowdFrame* table2,
                       const TQCrowdQuadOut& out) {
    KernelSprite(sprite, AxesOf(q), spriteSize, table1, table2, out);
}

// A skipped sprite still uses up its slot, so the later quads stay in line with their sprites:
// sprite 3 starts at float 36 of the positions, 24 of either coordinate set and 12 of the weights.
void CrowdKernelRun(const TQCrowdSprite* sprites, size_t count, const TQCrowdQuaternion& q,
                    uint32_t spriteSize, const TQCrowdFrame* const* tables1,
                    const TQCrowdFrame* const* tables2, const TQCrowdQuadOut& out) {
    const CrowdKernelAxes axes = AxesOf(q);
    for (size_t e = 0; e < count; ++e) {
        const TQCrowdFrame* table1 = tables1[e];
        if (table1 == nullptr) continue;
        const TQCrowdFrame* table2 = tables2 != nullptr && tables2[e] != nullptr ? tables2[e] : table1;
        KernelSprite(sprites[e], axes, spriteSize, table1, table2,
                     {out.positions + e * 12, out.uv0 + e * 8, out.uv2 + e * 8, out.weights + e * 4});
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
    // A second table stream that is missing or too short is ignored as a whole, and each sprite
    // then blends from its first table.
    const bool hasTables2 = tables2.m_base != nullptr && tables2.m_count >= sprites.m_count;
    const KySluicewayStreamBlock& positions = workload.GetOutput(0);
    const KySluicewayStreamBlock& uv0 = workload.GetOutput(1);
    const KySluicewayStreamBlock& uv2 = workload.GetOutput(2);
    const KySluicewayStreamBlock& weights = workload.GetOutput(3);
    const CrowdKernelAxes axes = AxesOf(*orientation);
    const uint32_t spriteSize = *size;
    for (uint32_t e = 0; e < sprites.m_count; ++e) {
        const TQCrowdFrame* table1 = *tables1.Element<const TQCrowdFrame*>(e);
        if (table1 == nullptr) continue;
        const TQCrowdFrame* table2 = hasTables2 ? *tables2.Element<const TQCrowdFrame*>(e) : nullptr;
        KernelSprite(*sprites.Element<TQCrowdSprite>(e), axes, spriteSize, table1,
                     table2 != nullptr ? table2 : table1,
                     {positions.Element<float>(e), uv0.Element<float>(e), uv2.Element<float>(e),
                      weights.Element<float>(e)});
    }
}
