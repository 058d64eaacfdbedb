// The many-blocks calls give the same bytes through the processor's AES
// instructions as through the table cipher, in place and into another buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/Aes256.h"

// Named: the test sources are compiled together, and the neighbours have
// helpers of the same names.
namespace aes256_engines_test {

using ByteVector = std::vector<uint8_t>;

// Takes two digits at a time, so "8ea2" gives the bytes 0x8e and 0xa2. A last digit without a
// partner is dropped.
ByteVector FromHex(const char* text) {
    ByteVector bytes;
    for (size_t i = 0; text[i] != 0 && text[i + 1] != 0; i += 2)
        bytes.push_back(uint8_t(std::stoi(std::string(text + i, 2), nullptr, 16)));
    return bytes;
}

// A linear congruential generator modulo 2^32: the same size and seed give the same bytes on every
// run, so a failure can be repeated. The top byte is used because the low bits of such a generator
// repeat after short periods. Seed 1 steps to 1015568748, whose top byte is 0x3c.
ByteVector Generated(size_t size, uint32_t seed) {
    ByteVector bytes(size);
    for (uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    return bytes;
}

// Both directions of one key, expanded once and handed to either engine. The round count comes
// from the encryption expansion and serves decryption too. The key must point to Aes256::kKeySize
// bytes.
struct Schedules {
    uint32_t encrypt[Aes256::kScheduleWords];
    uint32_t decrypt[Aes256::kScheduleWords];
    int rounds = 0;

    explicit Schedules(const uint8_t* key) {
        rounds = Aes256::ExpandEncryptKey(encrypt, key);
        Aes256::ExpandDecryptKey(decrypt, key);
    }
};

// What one engine makes of a buffer: cipher text and the plain text back,
// each both in place and into a second buffer.
struct Results {
    ByteVector cipherApart, cipherInPlace, plainApart, plainInPlace;
};

// Expects a whole number of blocks, since the division for count drops a remainder. The engine
// check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
Results RunEngine(Aes256::Engine engine, const Schedules& schedules, const ByteVector& plain) {
    Aes256::ForceTables(engine == Aes256::Engine::kTables);
    EXPECT_EQ(Aes256::ActiveEngine(), engine);
    const size_t count = plain.size() / Aes256::kBlockSize;
    Results results;
    results.cipherApart.assign(plain.size(), 0);
    Aes256::EncryptBlocks(schedules.encrypt, schedules.rounds, plain.data(),
                          results.cipherApart.data(), count);
    // The buffer starts as the plain text and is passed as both source and destination, so an
    // engine that read a block after overwriting it would show up here.
    results.cipherInPlace = plain;
    Aes256::EncryptBlocks(schedules.encrypt, schedules.rounds, results.cipherInPlace.data(),
                          results.cipherInPlace.data(), count);
    // Decrypts this engine's own cipher text, so the plain results alone prove only a round trip.
    // The callers also compare the cipher text with an independent value, which rules out two
    // errors that cancel out.
    results.plainApart.assign(plain.size(), 0);
    Aes256::DecryptBlocks(schedules.decrypt, schedules.rounds, results.cipherApart.data(),
                          results.plainApart.data(), count);
    results.plainInPlace = results.cipherInPlace;
    Aes256::DecryptBlocks(schedules.decrypt, schedules.rounds, results.plainInPlace.data(),
                          results.plainInPlace.data(), count);
    // Lifts the forced choice, so it does not carry over into later tests.
    Aes256::ForceTables(false);
    return results;
}

// The one-block table cipher, the reference both engines must match.
ByteVector BlockByBlock(const Schedules& schedules, const ByteVector& plain) {
    ByteVector cipher(plain.size());
    for (size_t offset = 0; offset < plain.size(); offset += Aes256::kBlockSize)
        Aes256::EncryptBlock(schedules.encrypt, schedules.rounds, plain.data() + offset,
                             cipher.data() + offset);
    return cipher;
}

class Aes256Engines : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running. Without it, RunEngine's check of the
    // active engine would fail on a processor that lacks the instructions.
    void SetUp() override {
        if (!Aes256::HasInstructions())
            GTEST_SKIP() << "skipped: this processor has no AES instructions to compare";
    }
    void TearDown() override { Aes256::ForceTables(false); }
};

// Uses no fixture, so it also runs where the AES instructions are absent; there the tables stay
// active after the forcing is undone.
TEST(Aes256Engine, ForcingTheTablesWinsOverTheProcessorAndCanBeUndone) {
    Aes256::ForceTables(true);
    EXPECT_EQ(Aes256::ActiveEngine(), Aes256::Engine::kTables);
    Aes256::ForceTables(false);
    EXPECT_EQ(Aes256::ActiveEngine(),
              Aes256::HasInstructions() ? Aes256::Engine::kInstructions : Aes256::Engine::kTables);
}

TEST_F(Aes256Engines, BothGiveThePublishedVector) {
    // FIPS-197 appendix C.3.
    const ByteVector key =
        FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const ByteVector plain = FromHex("00112233445566778899aabbccddeeff");
    const ByteVector cipher = FromHex("8ea2b7ca516745bfeafc49904b496089");
    const Schedules schedules(key.data());
    for (Aes256::Engine engine : {Aes256::Engine::kTables, Aes256::Engine::kInstructions}) {
        SCOPED_TRACE(engine == Aes256::Engine::kTables ? "tables" : "instructions");
        const Results results = RunEngine(engine, schedules, plain);
        EXPECT_EQ(results.cipherApart, cipher);
        EXPECT_EQ(results.cipherInPlace, cipher);
        EXPECT_EQ(results.plainApart, plain);
        EXPECT_EQ(results.plainInPlace, plain);
    }
}

TEST_F(Aes256Engines, BothGiveTheSameBytesForEveryBlockCountAroundTheGroupSize) {
    // Up to 20 blocks: two full groups in flight and every length of tail.
    for (size_t count = 1; count <= 20; ++count) {
        SCOPED_TRACE("blocks " + std::to_string(count));
        // The key's seed is 7919 times the plain text's, for example 23757 against 3 for three
        // blocks. With equal seeds the key and the plain text would begin with the same bytes.
        const ByteVector key = Generated(Aes256::kKeySize, uint32_t(count) * 7919u);
        const ByteVector plain = Generated(count * Aes256::kBlockSize, uint32_t(count));
        const Schedules schedules(key.data());
        // Computed outside both engines' many-blocks calls, so a mistake the two share there still
        // fails the comparison.
        const ByteVector expected = BlockByBlock(schedules, plain);
        const Results tables = RunEngine(Aes256::Engine::kTables, schedules, plain);
        const Results instructions = RunEngine(Aes256::Engine::kInstructions, schedules, plain);
        for (const Results* results : {&tables, &instructions}) {
            SCOPED_TRACE(results == &tables ? "tables" : "instructions");
            EXPECT_EQ(results->cipherApart, expected);
            EXPECT_EQ(results->cipherInPlace, expected);
            EXPECT_EQ(results->plainApart, plain);
            EXPECT_EQ(results->plainInPlace, plain);
        }
    }
}

// The buffer holds one real block although the count is 0, so a loop that handled a block before
// testing the count would change it and fail the comparison.
TEST_F(Aes256Engines, ZeroBlocksTouchNothing) {
    const ByteVector key = Generated(Aes256::kKeySize, 5);
    const Schedules schedules(key.data());
    for (Aes256::Engine engine : {Aes256::Engine::kTables, Aes256::Engine::kInstructions}) {
        SCOPED_TRACE(engine == Aes256::Engine::kTables ? "tables" : "instructions");
        Aes256::ForceTables(engine == Aes256::Engine::kTables);
        ByteVector buffer = Generated(Aes256::kBlockSize, 9);
        const ByteVector before = buffer;
        Aes256::EncryptBlocks(schedules.encrypt, schedules.rounds, buffer.data(), buffer.data(), 0);
        Aes256::DecryptBlocks(schedules.decrypt, schedules.rounds, buffer.data(), buffer.data(), 0);
        EXPECT_EQ(buffer, before);
    }
}

}  // namespace aes256_engines_test
