// AES-256 with round tables that the compiler builds from the field arithmetic.
#include "files/Aes256.h"

#include <array>

namespace {

constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b != 0) {
        if ((b & 1) != 0) product ^= a;
        a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) != 0 ? 0x1B : 0));
        b >>= 1;
    }
    return product;
}

constexpr uint8_t Inverse(uint8_t a) {
    if (a == 0) return 0;
    // a^254 is the inverse in GF(2^8).
    uint8_t result = 1;
    uint8_t base = a;
    for (int exponent = 254; exponent != 0; exponent >>= 1) {
        if ((exponent & 1) != 0) result = Multiply(result, base);
        base = Multiply(base, base);
    }
    return result;
}

constexpr uint8_t RotateLeft8(uint8_t value, int shift) {
    return static_cast<uint8_t>((value << shift) | (value >> (8 - shift)));
}

constexpr std::array<uint8_t, 256> kSbox = [] {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t x = Inverse(static_cast<uint8_t>(i));
        table[i] = static_cast<uint8_t>(x ^ RotateLeft8(x, 1) ^ RotateLeft8(x, 2) ^
                                        RotateLeft8(x, 3) ^ RotateLeft8(x, 4) ^ 0x63);
    }
    return table;
}();

constexpr std::array<uint8_t, 256> kInverseSbox = [] {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[kSbox[i]] = static_cast<uint8_t>(i);
    return table;
}();

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return (uint32_t{b0} << 24) | (uint32_t{b1} << 16) | (uint32_t{b2} << 8) | uint32_t{b3};
}

constexpr uint32_t RotateRight32(uint32_t value, int shift) {
    return (value >> shift) | (value << (32 - shift));
}

using RoundTables = std::array<std::array<uint32_t, 256>, 4>;

// Table k is table 0 rotated right by 8k bits, so one lookup per byte does
// SubBytes and MixColumns together.
constexpr RoundTables MakeTables(const std::array<uint8_t, 256>& sbox, uint8_t c0, uint8_t c1,
                                 uint8_t c2, uint8_t c3) {
    RoundTables tables{};
    for (int i = 0; i < 256; ++i) {
        uint8_t s = sbox[i];
        uint32_t word = Word(Multiply(s, c0), Multiply(s, c1), Multiply(s, c2), Multiply(s, c3));
        for (int k = 0; k < 4; ++k) tables[k][i] = k == 0 ? word : RotateRight32(word, 8 * k);
    }
    return tables;
}

constexpr RoundTables kEncryptTables = MakeTables(kSbox, 2, 1, 1, 3);
constexpr RoundTables kDecryptTables = MakeTables(kInverseSbox, 14, 9, 13, 11);

uint32_t LoadWord(const uint8_t* bytes) {
    return Word(bytes[0], bytes[1], bytes[2], bytes[3]);
}

void StoreWord(uint8_t* bytes, uint32_t word) {
    bytes[0] = static_cast<uint8_t>(word >> 24);
    bytes[1] = static_cast<uint8_t>(word >> 16);
    bytes[2] = static_cast<uint8_t>(word >> 8);
    bytes[3] = static_cast<uint8_t>(word);
}

uint32_t SubWord(uint32_t word) {
    return Word(kSbox[word >> 24], kSbox[(word >> 16) & 0xFF], kSbox[(word >> 8) & 0xFF],
                kSbox[word & 0xFF]);
}

uint8_t ByteOfWord(uint32_t word, int index) {
    return static_cast<uint8_t>(word >> (24 - 8 * index));
}

}  // namespace

int Aes256::ExpandEncryptKey(uint32_t schedule[kScheduleWords], const uint8_t key[kKeySize]) {
    for (int i = 0; i < 8; ++i) schedule[i] = LoadWord(key + 4 * i);
    uint8_t roundConstant = 1;
    for (int i = 8; i < kScheduleWords; ++i) {
        uint32_t temp = schedule[i - 1];
        if (i % 8 == 0) {
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (uint32_t{roundConstant} << 24);
            roundConstant = Multiply(roundConstant, 2);
        } else if (i % 8 == 4) {
            temp = SubWord(temp);
        }
        schedule[i] = schedule[i - 8] ^ temp;
    }
    return kRounds;
}

int Aes256::ExpandDecryptKey(uint32_t schedule[kScheduleWords], const uint8_t key[kKeySize]) {
    ExpandEncryptKey(schedule, key);
    for (int low = 0, high = 4 * kRounds; low < high; low += 4, high -= 4) {
        for (int k = 0; k < 4; ++k) {
            uint32_t swap = schedule[low + k];
            schedule[low + k] = schedule[high + k];
            schedule[high + k] = swap;
        }
    }
    // Through the inverse table, D[S[x]] is InvMixColumns of byte x alone.
    for (int i = 4; i < 4 * kRounds; ++i) {
        uint32_t word = schedule[i];
        schedule[i] =
            kDecryptTables[0][kSbox[ByteOfWord(word, 0)]] ^ kDecryptTables[1][kSbox[ByteOfWord(word, 1)]] ^
            kDecryptTables[2][kSbox[ByteOfWord(word, 2)]] ^ kDecryptTables[3][kSbox[ByteOfWord(word, 3)]];
    }
    return kRounds;
}

void Aes256::EncryptBlock(const uint32_t* schedule, int rounds, const uint8_t input[kBlockSize],
                          uint8_t output[kBlockSize]) {
    const auto& t = kEncryptTables;
    uint32_t s[4];
    for (int c = 0; c < 4; ++c) s[c] = LoadWord(input + 4 * c) ^ schedule[c];
    const uint32_t* roundKey = schedule;
    for (int round = 1; round < rounds; ++round) {
        roundKey += 4;
        uint32_t next[4];
        for (int c = 0; c < 4; ++c) {
            next[c] = t[0][ByteOfWord(s[c], 0)] ^ t[1][ByteOfWord(s[(c + 1) % 4], 1)] ^
                      t[2][ByteOfWord(s[(c + 2) % 4], 2)] ^ t[3][ByteOfWord(s[(c + 3) % 4], 3)] ^ roundKey[c];
        }
        for (int c = 0; c < 4; ++c) s[c] = next[c];
    }
    roundKey += 4;
    for (int c = 0; c < 4; ++c) {
        uint32_t word = Word(kSbox[ByteOfWord(s[c], 0)], kSbox[ByteOfWord(s[(c + 1) % 4], 1)],
                             kSbox[ByteOfWord(s[(c + 2) % 4], 2)], kSbox[ByteOfWord(s[(c + 3) % 4], 3)]);
        StoreWord(output + 4 * c, word ^ roundKey[c]);
    }
}

void Aes256::DecryptBlock(const uint32_t* schedule, int rounds, const uint8_t input[kBlockSize],
                          uint8_t output[kBlockSize]) {
    const auto& t = kDecryptTables;
    uint32_t s[4];
    for (int c = 0; c < 4; ++c) s[c] = LoadWord(input + 4 * c) ^ schedule[c];
    const uint32_t* roundKey = schedule;
    for (int round = 1; round < rounds; ++round) {
        roundKey += 4;
        uint32_t next[4];
        for (int c = 0; c < 4; ++c) {
            next[c] = t[0][ByteOfWord(s[c], 0)] ^ t[1][ByteOfWord(s[(c + 3) % 4], 1)] ^
                      t[2][ByteOfWord(s[(c + 2) % 4], 2)] ^ t[3][ByteOfWord(s[(c + 1) % 4], 3)] ^ roundKey[c];
        }
        for (int c = 0; c < 4; ++c) s[c] = next[c];
    }
    roundKey += 4;
    for (int c = 0; c < 4; ++c) {
        uint32_t word =
            Word(kInverseSbox[ByteOfWord(s[c], 0)], kInverseSbox[ByteOfWord(s[(c + 3) % 4], 1)],
                 kInverseSbox[ByteOfWord(s[(c + 2) % 4], 2)], kInverseSbox[ByteOfWord(s[(c + 1) % 4], 3)]);
        StoreWord(output + 4 * c, word ^ roundKey[c]);
    }
}
