// Kernels run directly on hand-made workloads: one stream block per input
// and output, in binding order.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/sluiceway/KySluicewayKernel.h"
#include "tov/Memory/Memory.h"

namespace meshtest {

// A workload whose blocks the test describes; Run hands it to a kernel.
class TestWorkload {
public:
    struct Block {
        void* base = nullptr;
        uint32_t stride = 0;
        uint32_t count = 0;
        uint32_t byteOffset = 0;
    };
    void Input(void* base, uint32_t stride, uint32_t count, uint32_t byteOffset = 0) {
        inputs.push_back({base, stride, count, byteOffset});
    }
    void Output(void* base, uint32_t stride, uint32_t count, uint32_t byteOffset = 0) {
        outputs.push_back({base, stride, count, byteOffset});
    }
    // Lays the described blocks out as a workload and calls Execute directly, with no task or
    // workflow manager in between. The blocks keep pointing at the caller's memory, so that memory
    // must stay valid during the call, and a kernel's results appear in it.
    void Run(KySluicewayKernel& kernel, uint32_t elements, uint32_t firstElement = 0) const {
        KySluicewayWorkload workload;
        const uint32_t total = static_cast<uint32_t>(inputs.size() + outputs.size());
        workload.m_blocks = static_cast<KySluicewayStreamBlock*>(
            tov::Malloc(sizeof(KySluicewayStreamBlock) * total));
        workload.m_blockCapacity = total;
        uint32_t at = 0;
        // Inputs go first and outputs follow in the same array: with two inputs and one output,
        // the output lands in slot 2, right after the m_inputCount input slots.
        for (const std::vector<Block>* side : {&inputs, &outputs})
            for (const Block& block : *side)
                workload.m_blocks[at++] = {static_cast<char*>(block.base), block.byteOffset,
                                           block.count, block.stride};
        workload.m_inputCount = static_cast<uint16_t>(inputs.size());
        workload.m_outputCount = static_cast<uint16_t>(outputs.size());
        workload.m_elementCount = elements;
        workload.m_firstElement = firstElement;
        workload.m_kernel = &kernel;
        kernel.Execute(workload);
    }
    std::vector<Block> inputs;
    std::vector<Block> outputs;
};

// Comparing bits instead of floats tells -0.0f from 0.0f and lets a NaN equal itself; memcpy reads
// the representation without breaking the aliasing rules.
inline uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
inline float FromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

}  // namespace meshtest
