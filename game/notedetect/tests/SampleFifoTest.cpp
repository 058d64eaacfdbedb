// The host's sample FIFO.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "game/notedetect/SampleFifo.h"

namespace {

std::vector<float> Ramp(size_t count, float start) {
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), start);
    return values;
}

TEST(SampleFifo, KeepsOrderAcrossTheWrap) {
    TQSampleFifo fifo;
    fifo.SetCapacity(10);
    std::vector<float> out(10);
    float next = 0.0f, expected = 0.0f;
    // Pushes of 7 and pops of 6 walk the indexes round the ring many times.
    for (int round = 0; round < 20; ++round) {
        std::vector<float> in = Ramp(7, next);
        size_t written = fifo.Push(in.data(), in.size());
        next += float(written);
        size_t read = fifo.Pop(out.data(), 6);
        for (size_t i = 0; i < read; ++i) ASSERT_EQ(out[i], expected++);
    }
    EXPECT_EQ(float(fifo.GetFill()), next - expected);
}

TEST(SampleFifo, FullAndEmptyStates) {
    TQSampleFifo fifo;
    fifo.SetCapacity(8);
    std::vector<float> in = Ramp(12, 1.0f), out(12);
    EXPECT_EQ(fifo.GetState(), TQSampleFifo::kEmpty);
    EXPECT_EQ(fifo.Pop(out.data(), 4), 0u);
    EXPECT_EQ(fifo.Push(in.data(), 5), 5u);
    EXPECT_EQ(fifo.GetState(), TQSampleFifo::kHoldingData);
    // Writes stop where the ring is full; a full ring takes nothing.
    EXPECT_EQ(fifo.Push(in.data() + 5, 7), 3u);
    EXPECT_EQ(fifo.GetState(), TQSampleFifo::kFull);
    EXPECT_EQ(fifo.Push(in.data(), 1), 0u);
    EXPECT_EQ(fifo.Pop(out.data(), 12), 8u);
    EXPECT_EQ(out[7], 8.0f);
    EXPECT_EQ(fifo.GetState(), TQSampleFifo::kEmpty);
    fifo.Push(in.data(), 3);
    fifo.Clear();
    EXPECT_EQ(fifo.GetFill(), 0u);
}

}  // namespace
