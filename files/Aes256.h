// The AES block cipher with a 256-bit key (14 rounds), each 16-byte block on
// its own; the enciphered files, the configuration text and the profile saves
// use it.
//
// Two engines give the same bytes: a portable table cipher, and the
// processor's AES instructions, which the many-blocks calls use when the
// processor has them (checked once, at the first call). The schedule is the
// table cipher's word layout either way, so callers may keep it.
//
// Any thread: the calls share nothing but the engine choice.
#pragma once

#include <cstddef>
#include <cstdint>

class Aes256 {
public:
    static constexpr int kRounds = 14;
    static constexpr int kScheduleWords = 60;
    static constexpr int kKeySize = 32;
    static constexpr int kBlockSize = 16;

    // Both return the number of rounds.
    static int ExpandEncryptKey(uint32_t schedule[kScheduleWords], const uint8_t key[kKeySize]);
    // The encryption schedule with its round keys reversed and InvMixColumns
    // applied to all but the first and last, for the equivalent inverse cipher.
    static int ExpandDecryptKey(uint32_t schedule[kScheduleWords], const uint8_t key[kKeySize]);

    static void EncryptBlock(const uint32_t* schedule, int rounds, const uint8_t input[kBlockSize],
                             uint8_t output[kBlockSize]);
    static void DecryptBlock(const uint32_t* schedule, int rounds, const uint8_t input[kBlockSize],
                             uint8_t output[kBlockSize]);

    // `count` blocks from `input` to `output`, each on its own (no chaining),
    // several in flight when the instructions are there. `output` is either
    // `input` itself (in place) or a buffer apart from it; `rounds` is what
    // the expansion answered.
    static void EncryptBlocks(const uint32_t* schedule, int rounds, const uint8_t* input,
                              uint8_t* output, size_t count);
    static void DecryptBlocks(const uint32_t* schedule, int rounds, const uint8_t* input,
                              uint8_t* output, size_t count);

    enum class Engine {
        kTables,        // the portable table cipher, one block at a time
        kInstructions,  // the processor's AES instructions
    };
    // The engine the many-blocks calls use now.
    static Engine ActiveEngine();
    // Whether this processor has the AES instructions (and this build can use them).
    static bool HasInstructions();
    // Tests: true makes the many-blocks calls use the tables, false gives the
    // choice back to the processor check.
    static void ForceTables(bool force);
};
