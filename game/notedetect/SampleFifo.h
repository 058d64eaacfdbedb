// The host's sample FIFO between exactly one producer (the analysis callback
// on the capture thread) and one consumer (the detection thread). The two
// counters only grow; each side publishes its own with release and reads
// the other's with acquire, so samples are visible before the count that
// covers them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "game/notedetect/FloatArray.h"

class TQSampleFifo {
public:
    enum State : int32_t { kEmpty = 0, kFull = 1, kHoldingData = 2 };

    // Only while neither side runs.
    void SetCapacity(size_t capacity);
    void Clear();

    // Producer: writes until the FIFO is full; answers the samples written.
    size_t Push(const float* samples, size_t count);
    // Consumer: reads until it is empty; answers the samples read.
    size_t Pop(float* samples, size_t count);

    size_t GetFill() const;
    size_t GetCapacity() const { return m_capacity; }
    int32_t GetState() const;

private:
    FloatArray m_data;
    size_t m_capacity = 0;
    std::atomic<uint64_t> m_written{0};  // advanced by the producer only
    std::atomic<uint64_t> m_read{0};     // advanced by the consumer only
};
