// The 60 typed skinning loops: six weight-and-index forms times two vector
// forms for each of the five kernels, all one template.
#include "engine/mesh/kernels/KySkinningKernels.h"

#include "engine/main/math/KyMath.h"
#include "engine/mesh/kernels/KyBoneMatrix.h"

namespace Key = KySkinningFormatKey;

uint32_t KySkinningFormatKey::Make(uint32_t weightComponents, uint32_t indexElementSize,
                                   uint32_t weightElementSize, uint32_t positionElementSize,
                                   uint32_t normalElementSize) {
    uint32_t key = weightComponents == 3 ? kWeights3 : kWeightsNot3;
    key |= indexElementSize == 4 ? kIndices4Bytes : kIndicesNot4Bytes;
    if (weightElementSize == 4 * weightComponents)
        key |= kWeightsFloat32;
    else if (weightElementSize == 2 * weightComponents)
        key |= kWeightsFloat16;
    key |= positionElementSize == 12  ? kPosition12
           : positionElementSize == 8 ? kPosition8
                                      : kVectorOther;
    key |= normalElementSize == 12 ? kNormal12 : normalElementSize == 8 ? kNormal8 : kVectorOther;
    return key;
}

namespace {

enum WeightForm { kFloat3, kFloat4, kHalf4 };

template <bool kHalf>
KyPoint3 ReadVector(const char* element) {
    if constexpr (kHalf) {
        const auto* h = reinterpret_cast<const uint16_t*>(element);
        return {KyHalfToFloat(h[0]), KyHalfToFloat(h[1]), KyHalfToFloat(h[2])};
    } else {
        const auto* f = reinterpret_cast<const float*>(element);
        return {f[0], f[1], f[2]};
    }
}

// Only three components are written: a half vector's fourth keeps its bits.
template <bool kHalf>
void WriteVector(char* element, const KyPoint3& v) {
    if constexpr (kHalf) {
        auto* h = reinterpret_cast<uint16_t*>(element);
        h[0] = KyFloatToHalf(v.x);
        h[1] = KyFloatToHalf(v.y);
        h[2] = KyFloatToHalf(v.z);
    } else {
        auto* f = reinterpret_cast<float*>(element);
        f[0] = v.x;
        f[1] = v.y;
        f[2] = v.z;
    }
}

// One stream's cursor: the block's first element and the stride.
struct Cursor {
    char* at = nullptr;
    uint32_t stride = 0;
    static Cursor Of(const KySluicewayStreamBlock& block) {
        return {block.m_base != nullptr ? block.m_base + block.m_byteOffset : nullptr,
                block.m_stride};
    }
    char* Next() {
        char* current = at;
        at += stride;
        return current;
    }
};

// kDirections: 0 (P), 1 (PN) or 3 (PNBT).
template <WeightForm kWeights, bool kIndices16, bool kPositionHalf, bool kDirectionHalf,
          int kDirections>
void SkinBlock(const KySluicewayWorkload& workload) {
    const uint32_t count = workload.m_elementCount;
    const auto* bones = reinterpret_cast<const KyBoneMatrix*>(workload.GetInput(1).m_base);
    Cursor weights = Cursor::Of(workload.GetInput(2));
    Cursor indices = Cursor::Of(workload.GetInput(3));
    Cursor position = Cursor::Of(workload.GetInput(4));
    Cursor positionOut = Cursor::Of(workload.GetOutput(0));
    Cursor directions[3];
    Cursor directionsOut[3];
    for (int d = 0; d < kDirections; ++d) {
        directions[d] = Cursor::Of(workload.GetInput(5 + d));
        directionsOut[d] = Cursor::Of(workload.GetOutput(1 + d));
        if (directions[d].at == nullptr || directionsOut[d].at == nullptr) return;
    }
    if (bones == nullptr || weights.at == nullptr || indices.at == nullptr ||
        position.at == nullptr || positionOut.at == nullptr)
        return;

    for (uint32_t v = 0; v < count; ++v) {
        float w0, w1, w2;
        const char* weight = weights.Next();
        if constexpr (kWeights == kHalf4) {
            const auto* h = reinterpret_cast<const uint16_t*>(weight);
            w0 = KyHalfToFloat(h[0]);
            w1 = KyHalfToFloat(h[1]);
            w2 = KyHalfToFloat(h[2]);
        } else {
            const auto* f = reinterpret_cast<const float*>(weight);
            w0 = f[0];
            w1 = f[1];
            w2 = f[2];
        }
        // A stored fourth weight is never read: the four always sum to 1.
        const float w3 = 1.0f - w0 - w1 - w2;
        uint32_t i[4];
        const char* index = indices.Next();
        if constexpr (kIndices16) {
            const auto* s = reinterpret_cast<const int16_t*>(index);
            for (int k = 0; k < 4; ++k) i[k] = static_cast<uint16_t>(s[k]);
        } else {
            const auto* b = reinterpret_cast<const uint8_t*>(index);
            for (int k = 0; k < 4; ++k) i[k] = b[k];
        }
        // Four terms always, without branches on the weights.
        KyBoneMatrix blend;
        KyBoneMatrix term;
        bones[i[0]].Scaled(w0, blend);
        bones[i[1]].Scaled(w1, term);
        blend += term;
        bones[i[2]].Scaled(w2, term);
        blend += term;
        bones[i[3]].Scaled(w3, term);
        blend += term;

        WriteVector<kPositionHalf>(positionOut.Next(),
                                   blend.ApplyPoint(ReadVector<kPositionHalf>(position.Next())));
        for (int d = 0; d < kDirections; ++d) {
            KyPoint3 direction =
                blend.ApplyDirection(ReadVector<kDirectionHalf>(directions[d].Next()));
            KyUnitize(direction);
            WriteVector<kDirectionHalf>(directionsOut[d].Next(), direction);
        }
    }
}

// The six weight-and-index parts of one vector part.
template <bool kPositionHalf, bool kDirectionHalf, int kDirections>
bool RunWeightPart(uint32_t part, const KySluicewayWorkload& workload) {
    switch (part) {
        case 0x25:
            SkinBlock<kFloat3, false, kPositionHalf, kDirectionHalf, kDirections>(workload);
            return true;
        case 0x29:
            SkinBlock<kFloat3, true, kPositionHalf, kDirectionHalf, kDirections>(workload);
            return true;
        case 0x26:
            SkinBlock<kFloat4, false, kPositionHalf, kDirectionHalf, kDirections>(workload);
            return true;
        case 0x2A:
            SkinBlock<kFloat4, true, kPositionHalf, kDirectionHalf, kDirections>(workload);
            return true;
        case 0x16:
            SkinBlock<kHalf4, false, kPositionHalf, kDirectionHalf, kDirections>(workload);
            return true;
        case 0x1A:
            SkinBlock<kHalf4, true, kPositionHalf, kDirectionHalf, kDirections>(workload);
            return true;
        default:
            return false;
    }
}

// The key: the first word of input 0; 0 when the block has none.
uint32_t ReadKey(const KySluicewayWorkload& workload, uint32_t inputs, uint32_t outputs) {
    if (workload.m_elementCount == 0 || workload.m_inputCount < inputs ||
        workload.m_outputCount < outputs)
        return 0;
    const KySluicewayStreamBlock& key = workload.GetInput(0);
    if (key.m_base == nullptr) return 0;
    return *reinterpret_cast<const uint32_t*>(key.m_base);
}

constexpr uint32_t kWeightMask = 0x3F;

// One kernel: the position format is fixed (kPositionHalf), the directions
// are halves under the first vector part and floats under the second.
template <bool kPositionHalf, int kDirections>
void Run(const KySluicewayWorkload& workload, uint32_t key) {
    const uint32_t position = kPositionHalf ? Key::kPosition8 : Key::kPosition12;
    const uint32_t vector = key & ~kWeightMask;
    if (vector == (position | Key::kNormal8)) {
        RunWeightPart<kPositionHalf, true, kDirections>(key & kWeightMask, workload);
    } else if (vector == (position | Key::kNormal12)) {
        RunWeightPart<kPositionHalf, false, kDirections>(key & kWeightMask, workload);
    }
}

}  // namespace

void KySkinningKernelP::Execute(KySluicewayWorkload& workload) {
    // This kernel reads no directions, so either normal form of the key
    // skins the positions (a mesh whose "NORMAL_BP" holds halves but that
    // has no "NORMAL" comes here).
    const uint32_t key = ReadKey(workload, 5, 1);
    if (key & Key::kPosition8)
        Run<true, 0>(workload, key);
    else
        Run<false, 0>(workload, key);
}

void KySkinningKernelPN16::Execute(KySluicewayWorkload& workload) {
    Run<true, 1>(workload, ReadKey(workload, 6, 2));
}

void KySkinningKernelPN32::Execute(KySluicewayWorkload& workload) {
    Run<false, 1>(workload, ReadKey(workload, 6, 2));
}

void KySkinningKernelPNBT16::Execute(KySluicewayWorkload& workload) {
    Run<true, 3>(workload, ReadKey(workload, 8, 4));
}

void KySkinningKernelPNBT32::Execute(KySluicewayWorkload& workload) {
    Run<false, 3>(workload, ReadKey(workload, 8, 4));
}
