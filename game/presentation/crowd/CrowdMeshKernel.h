// The crowd's quads: "TQCrowdMeshKernel" turns each fan's sprite into four
// corners, two sets of texture coordinates and four blend weights. It runs
// on the task workers over a block of sprites, and on the main thread for
// runs beyond the frame's task budget, with the same code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sluiceway/KySluicewayKernel.h"
#include "game/presentation/crowd/CrowdSystem.h"

// One sprite's outputs: 4 vertices each.
struct TQCrowdQuadOut {
    float* positions;  // 12 floats
    float* uv0;        // 8: the current frame
    float* uv2;        // 8: the blend source's frame
    float* weights;    // 4
};

// The corners of one sprite. Tables hold kCrowdMaxFrames frames; a frame
// index outside them reads frame 0.
void CrowdKernelSprite(const TQCrowdSprite& sprite, const TQCrowdQuaternion& orientation,
                       uint32_t spriteSize, const TQCrowdFrame* table1, const TQCrowdFrame* table2,
                       const TQCrowdQuadOut& out);

// The same over `count` consecutive sprites, each with its own tables (a
// null table 1 leaves the sprite unwritten; null tables 2, or a null entry,
// read table 1), into consecutive quads from `out`.
void CrowdKernelRun(const TQCrowdSprite* sprites, size_t count, const TQCrowdQuaternion& orientation,
                    uint32_t spriteSize, const TQCrowdFrame* const* tables1,
                    const TQCrowdFrame* const* tables2, const TQCrowdQuadOut& out);

// Inputs: sprites, the orientation (fixed), the sprite size (fixed), and
// for each sprite its frame table 1 and 2 (pointers; a null table 2 reads
// table 1, a null table 1 leaves the sprite unwritten); outputs: positions
// (48 bytes a sprite), texture coordinates 0 (32), texture coordinates 2
// (32), blend weights (16).
class TQCrowdMeshKernel : public KySluicewayKernel {
public:
    TQCrowdMeshKernel() : KySluicewayKernel("TQCrowdMeshKernel") {}
    void Execute(KySluicewayWorkload& workload) override;
};
