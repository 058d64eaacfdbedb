// The AES block cipher with a 256-bit key (14 rounds), one 16-byte block at a
// time; the enciphered files, the configuration text and the profile saves use it.
#pragma once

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
};
