// The single-producer, single-consumer sample ring.
#include "game/notedetect/SampleFifo.h"

#include <algorithm>

// Moves samples through a ring indexed by two ever-growing counters taken modulo the capacity.
// Push copies into the free room and Pop out of the filled part, each in up to two runs, and each
// then publishes its own counter. Samples that do not fit are not taken, which Push's answer
// shows.
void TQSampleFifo::SetCapacity(size_t capacity) {
    m_data.assign(capacity, 0.0f);
    m_capacity = capacity;
    Clear();
}

void TQSampleFifo::Clear() {
    m_written.store(0, std::memory_order_relaxed);
    m_read.store(0, std::memory_order_release);
}

size_t TQSampleFifo::GetFill() const {
    // Loading the read count first keeps the difference from going negative, as the written count
    // loaded later is never behind it.
    uint64_t read = m_read.load(std::memory_order_acquire);
    uint64_t written = m_written.load(std::memory_order_acquire);
    return size_t(written - read);
}

int32_t TQSampleFifo::GetState() const {
    size_t fill = GetFill();
    if (fill == 0) return kEmpty;
    return fill >= m_capacity ? kFull : kHoldingData;
}

size_t TQSampleFifo::Push(const float* samples, size_t count) {
    if (m_capacity == 0) return 0;
    const uint64_t written = m_written.load(std::memory_order_relaxed);
    const uint64_t read = m_read.load(std::memory_order_acquire);
    const size_t room = m_capacity - size_t(written - read);
    const size_t n = std::min(count, room);
    const size_t start = size_t(written % m_capacity);
    // With capacity 10, written at 8 and 5 samples to store, 2 go to the end and 3 to the front.
    const size_t first = std::min(n, m_capacity - start);
    std::copy(samples, samples + first, m_data.begin() + ptrdiff_t(start));
    std::copy(samples + first, samples + n, m_data.begin());
    m_written.store(written + n, std::memory_order_release);
    return n;
}

size_t TQSampleFifo::Pop(float* samples, size_t count) {
    if (m_capacity == 0) return 0;
    const uint64_t read = m_read.load(std::memory_order_relaxed);
    const uint64_t written = m_written.load(std::memory_order_acquire);
    const size_t n = std::min(count, size_t(written - read));
    const size_t start = size_t(read % m_capacity);
    const size_t first = std::min(n, m_capacity - start);
    std::copy(m_data.begin() + ptrdiff_t(start), m_data.begin() + ptrdiff_t(start + first),
              samples);
    std::copy(m_data.begin(), m_data.begin() + ptrdiff_t(n - first), samples + first);
    // Advancing the counter last keeps the producer from overwriting samples still being copied.
    m_read.store(read + n, std::memory_order_release);
    return n;
}
