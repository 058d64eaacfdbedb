// The five skinning kernels: per vertex, four bone matrices blended by the
// vertex's weights carry the bind-pose position (and normal, or normal,
// binormal and tangent) into the live streams. The letters say what a
// kernel writes (P position, N normal, B binormal, T tangent), 16 and 32
// the position format (F_FLOAT16_4 or F_FLOAT32_3).
//
// Bindings, inputs first: 0 the format key (one 32-bit word), 1 the bone
// matrices (fixed, indexed by bone), 2 "BLENDWEIGHT", 3 "BLENDINDICES",
// 4 "POSITION_BP", then "NORMAL_BP", "BINORMAL_BP", "TANGENT_BP" as the
// kernel needs; outputs "POSITION", then "NORMAL", "BINORMAL", "TANGENT".
// The key picks one typed loop per block; a key the kernel does not accept
// writes nothing. Each per-vertex stream is stepped by its block's stride,
// so streams interleaved with other data skin in place.
//
// Threads: a task-system worker, several blocks at once; each block writes
// only its own vertices and takes no lock. Bone indices are not checked
// here: the skinning modifier refuses to attach to a mesh whose indices
// leave the bone array.
#pragma once

#include <cstdint>

#include "engine/sluiceway/KySluicewayKernel.h"

// The 32-bit word that names the formats of a skinning task's streams: one
// choice of each row ORed together.
namespace KySkinningFormatKey {
constexpr uint32_t kWeights3 = 0x001;          // "BLENDWEIGHT" has three components
constexpr uint32_t kWeightsNot3 = 0x002;       // any other count
constexpr uint32_t kIndices4Bytes = 0x004;     // a "BLENDINDICES" element of 4 bytes
constexpr uint32_t kIndicesNot4Bytes = 0x008;  // any other size
constexpr uint32_t kWeightsFloat32 = 0x020;    // 4-byte weight components
constexpr uint32_t kWeightsFloat16 = 0x010;    // 2-byte weight components
constexpr uint32_t kPosition12 = 0x100;        // a "POSITION_BP" element of 12 bytes
constexpr uint32_t kPosition8 = 0x080;         // of 8 bytes
constexpr uint32_t kVectorOther = 0x040;       // a position or normal of any other size
constexpr uint32_t kNormal12 = 0x800;          // a "NORMAL_BP" of 12 bytes, or none
constexpr uint32_t kNormal8 = 0x400;           // of 8 bytes

// The key of a mesh's skinning streams. Weights whose components are
// neither 4 nor 2 bytes wide (bytes of F_NORMUINT8_4) get no width bit, so
// no loop reads them at a width they do not have. A mesh without
// "NORMAL_BP" passes 12 as its normal size.
uint32_t Make(uint32_t weightComponents, uint32_t indexElementSize, uint32_t weightElementSize,
              uint32_t positionElementSize, uint32_t normalElementSize);
}  // namespace KySkinningFormatKey

class KySkinningKernelP : public KySluicewayKernel {
public:
    KySkinningKernelP() : KySluicewayKernel("KySkinningKernelP") {}
    void Execute(KySluicewayWorkload& workload) override;
};

class KySkinningKernelPN16 : public KySluicewayKernel {
public:
    KySkinningKernelPN16() : KySluicewayKernel("KySkinningKernelPN16") {}
    void Execute(KySluicewayWorkload& workload) override;
};

class KySkinningKernelPN32 : public KySluicewayKernel {
public:
    KySkinningKernelPN32() : KySluicewayKernel("KySkinningKernelPN32") {}
    void Execute(KySluicewayWorkload& workload) override;
};

class KySkinningKernelPNBT16 : public KySluicewayKernel {
public:
    KySkinningKernelPNBT16() : KySluicewayKernel("KySkinningKernelPNBT16") {}
    void Execute(KySluicewayWorkload& workload) override;
};

class KySkinningKernelPNBT32 : public KySluicewayKernel {
public:
    KySkinningKernelPNBT32() : KySluicewayKernel("KySkinningKernelPNBT32") {}
    void Execute(KySluicewayWorkload& workload) override;
};
