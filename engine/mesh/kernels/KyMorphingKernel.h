// The morph task's kernel: per vertex, the weighted sum of the active
// targets' vectors written to the morphed stream.
//
// Bindings: input 0 the active weights (fixed; weight k belongs to input
// k + 2), input 1 the control word and the active target count (fixed, one
// 4-byte element), inputs 2 onwards the active targets in falling weight
// order, output 0 the morphed stream. Every stream keeps its own stride, so
// targets and output may be interleaved with other data; only the first
// three components of an element are read and written.
//
// Threads: a task-system worker; several morph tasks of one mesh run at
// once and share only the read-only weights. No lock, no allocation.
#pragma once

#include <cstdint>

#include "engine/sluiceway/KySluicewayKernel.h"

class KyMorphingKernel : public KySluicewayKernel {
public:
    // The control word: one output flag, one targets flag, the normalise flag.
    static constexpr uint16_t MORPH_OUTPUT_FLOAT16 = 0x01;
    static constexpr uint16_t MORPH_OUTPUT_FLOAT32 = 0x02;
    static constexpr uint16_t MORPH_TARGETS_FLOAT16 = 0x04;
    static constexpr uint16_t MORPH_TARGETS_FLOAT32 = 0x08;
    static constexpr uint16_t MORPH_NORMALIZE = 0x10;
    // The kernel keeps no more target cursors than this.
    static constexpr uint32_t kMaxActiveTargets = 128;

    // Input 1: what the modifier writes before each submission.
    struct Control {
        uint16_t controlWord = 0;        // the flags above
        uint16_t activeTargetCount = 0;  // inputs after the first two
    };

    KyMorphingKernel() : KySluicewayKernel("KyMorphingKernel") {}
    // Codes other than 5, 6, 9, 10, 21, 22, 25 and 26 write nothing.
    void Execute(KySluicewayWorkload& workload) override;
};
