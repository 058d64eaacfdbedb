// The process-wide 15-bit generator and the random ids built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tov/Math/ID128.h"
#include "tov/Math/Random.h"

namespace {

TEST(Rand, SeedOneGivesTheRuntimeSequence) {
    tov::SRand(1);
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int32_t value : expected) EXPECT_EQ(tov::Rand(), value);
    // Seeding again restarts the sequence from its first value.
    tov::SRand(1);
    EXPECT_EQ(tov::Rand(), 41);
}

// CRand is the one sequence under the runtime's name; RandomUnit scales the
// next draw into 0..1.
TEST(Rand, CRandAndRandomUnitDrawFromTheOneSequence) {
    tov::SRand(1);
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (int32_t value : expected) EXPECT_EQ(tov::CRand(), value);
    tov::SRand(1);
    // Dividing by 32767, the largest 15-bit value, lets the result reach 1.0 itself.
    EXPECT_FLOAT_EQ(tov::RandomUnit(), 41.0f / 32767.0f);
    EXPECT_FLOAT_EQ(tov::RandomUnit(), 18467.0f / 32767.0f);
    // The third value follows, so each RandomUnit call above used up exactly one draw.
    EXPECT_EQ(tov::CRand(), 6334);
}

// Concurrent callers share the one sequence: together they draw exactly the
// values a single caller would have drawn, none lost or repeated.
TEST(Rand, ConcurrentCallersShareOneSequence) {
    constexpr int kThreads = 8;
    constexpr int kDraws = 2000;
    tov::SRand(7);
    std::vector<int32_t> sequential(kThreads * kDraws);
    for (int32_t& value : sequential) value = tov::Rand();

    tov::SRand(7);
    std::vector<std::vector<int32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread appends only to its own vector, and the outer vector is sized beforehand, so
        // the generator is the only contended state. The index is captured by value because the
        // loop goes on changing it.
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kDraws; ++i) drawn[t].push_back(tov::Rand());
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::vector<int32_t> together;
    for (const auto& part : drawn) together.insert(together.end(), part.begin(), part.end());
    // The interleaving of threads is not fixed, so both lists are sorted; duplicates survive
    // sorting, and a lost or repeated draw still shows.
    std::sort(together.begin(), together.end());
    std::sort(sequential.begin(), sequential.end());
    EXPECT_EQ(together, sequential);
    tov::SRand(1);
}

TEST(ID128, CreateRandomTakesLowRandBytesInOrderThenMarksVersionFour) {
    tov::SRand(1);
    std::vector<uint8_t> lowBytes;
    // The draw 18467 is 0x4823 and contributes 0x23.
    for (int i = 0; i < 16; ++i) lowBytes.push_back(static_cast<uint8_t>(tov::Rand() & 0xFF));

    tov::SRand(1);
    tov::ID128 id;
    EXPECT_EQ(&tov::ID128::CreateRandom(id), &id);
    for (int i = 0; i < 16; ++i) {
        uint8_t expected = lowBytes[i];
        // The eighth draw, 29358 or 0x72AE, gives 0xAE, which becomes 0x4E once the high nibble is
        // replaced.
        if (i == 7) expected = static_cast<uint8_t>((expected & 0x0F) | 0x40);
        if (i == 8) expected = static_cast<uint8_t>((expected & 0x3F) | 0x80);
        EXPECT_EQ(id.bytes[i], expected) << "byte " << i;
    }

    // Without a new seed the second id takes the next sixteen draws.
    tov::ID128 second;
    tov::ID128::CreateRandom(second);
    EXPECT_NE(id, second);
    EXPECT_EQ(second.bytes[7] & 0xF0, 0x40);
    EXPECT_EQ(second.bytes[8] & 0xC0, 0x80);
    tov::SRand(1);
}

}  // namespace
