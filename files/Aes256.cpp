// AES-256 with round tables that the compiler builds from the field arithmetic,
// and the same cipher through the processor's AES instructions for many blocks.
//
// Sections: the tables; the table cipher; the instruction engine; the
// many-blocks calls and the engine choice.
#include "files/Aes256.h"

#include <array>
#include <atomic>

#if defined(__x86_64__)
#define FV_AES_INSTRUCTIONS 1
#include <immintrin.h>
#include <wmmintrin.h>
#endif

// ---- The tables ------------------------------------------------------------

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

// ---- The table cipher --------------------------------------------------------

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
        schedule[i] = kDecryptTables[0][kSbox[ByteOfWord(word, 0)]] ^
                      kDecryptTables[1][kSbox[ByteOfWord(word, 1)]] ^
                      kDecryptTables[2][kSbox[ByteOfWord(word, 2)]] ^
                      kDecryptTables[3][kSbox[ByteOfWord(word, 3)]];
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
                      t[2][ByteOfWord(s[(c + 2) % 4], 2)] ^ t[3][ByteOfWord(s[(c + 3) % 4], 3)] ^
                      roundKey[c];
        }
        for (int c = 0; c < 4; ++c) s[c] = next[c];
    }
    roundKey += 4;
    for (int c = 0; c < 4; ++c) {
        uint32_t word =
            Word(kSbox[ByteOfWord(s[c], 0)], kSbox[ByteOfWord(s[(c + 1) % 4], 1)],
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
                      t[2][ByteOfWord(s[(c + 2) % 4], 2)] ^ t[3][ByteOfWord(s[(c + 1) % 4], 3)] ^
                      roundKey[c];
        }
        for (int c = 0; c < 4; ++c) s[c] = next[c];
    }
    roundKey += 4;
    for (int c = 0; c < 4; ++c) {
        uint32_t word =
            Word(kInverseSbox[ByteOfWord(s[c], 0)], kInverseSbox[ByteOfWord(s[(c + 3) % 4], 1)],
                 kInverseSbox[ByteOfWord(s[(c + 2) % 4], 2)],
                 kInverseSbox[ByteOfWord(s[(c + 1) % 4], 3)]);
        StoreWord(output + 4 * c, word ^ roundKey[c]);
    }
}

// ---- The instruction engine ------------------------------------------------
// Only functions marked with the target attribute use the instructions, so the
// program still runs on a processor without them; they are reached only after
// the processor check.

#ifdef FV_AES_INSTRUCTIONS
namespace {

// Eight independent blocks keep the AES unit busy while each round waits on
// the one before it.
constexpr size_t kInFlight = 8;

// The schedule holds each round key as four big-endian words; the instructions
// take it as 16 bytes in order, so each word's bytes are swapped.
__attribute__((target("aes,sse4.1"))) inline void LoadRoundKeys(const uint32_t* schedule,
                                                                int rounds, __m128i* keys) {
    const __m128i swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    for (int round = 0; round <= rounds; ++round) {
        keys[round] = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(schedule + 4 * round)), swap);
    }
}

__attribute__((target("aes,sse4.1"))) inline __m128i LoadBlock(const uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

__attribute__((target("aes,sse4.1"))) inline void StoreBlock(uint8_t* bytes, __m128i block) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), block);
}

// One round of either direction: the decryption schedule is already the
// equivalent inverse cipher's (round keys reversed, InvMixColumns on the
// middle ones), which is what the decryption instructions expect.
template <bool kDecrypt>
__attribute__((target("aes,sse4.1"))) inline __m128i CipherRound(__m128i block, __m128i key) {
    if constexpr (kDecrypt) return _mm_aesdec_si128(block, key);
    return _mm_aesenc_si128(block, key);
}

template <bool kDecrypt>
__attribute__((target("aes,sse4.1"))) inline __m128i LastCipherRound(__m128i block, __m128i key) {
    if constexpr (kDecrypt) return _mm_aesdeclast_si128(block, key);
    return _mm_aesenclast_si128(block, key);
}

// All blocks of a group are loaded before any is stored, so in place is safe.
template <bool kDecrypt>
__attribute__((target("aes,sse4.1"))) void CipherWithInstructions(const uint32_t* schedule,
                                                                  int rounds, const uint8_t* input,
                                                                  uint8_t* output, size_t count) {
    __m128i keys[Aes256::kRounds + 1];
    LoadRoundKeys(schedule, rounds, keys);
    size_t done = 0;
    for (; done + kInFlight <= count; done += kInFlight) {
        const uint8_t* from = input + done * Aes256::kBlockSize;
        uint8_t* to = output + done * Aes256::kBlockSize;
        __m128i blocks[kInFlight];
#pragma GCC unroll 8
        for (size_t i = 0; i < kInFlight; ++i)
            blocks[i] = _mm_xor_si128(LoadBlock(from + i * Aes256::kBlockSize), keys[0]);
        for (int round = 1; round < rounds; ++round) {
#pragma GCC unroll 8
            for (size_t i = 0; i < kInFlight; ++i)
                blocks[i] = CipherRound<kDecrypt>(blocks[i], keys[round]);
        }
#pragma GCC unroll 8
        for (size_t i = 0; i < kInFlight; ++i)
            StoreBlock(to + i * Aes256::kBlockSize,
                       LastCipherRound<kDecrypt>(blocks[i], keys[rounds]));
    }
    for (; done < count; ++done) {
        __m128i block = _mm_xor_si128(LoadBlock(input + done * Aes256::kBlockSize), keys[0]);
        for (int round = 1; round < rounds; ++round)
            block = CipherRound<kDecrypt>(block, keys[round]);
        StoreBlock(output + done * Aes256::kBlockSize,
                   LastCipherRound<kDecrypt>(block, keys[rounds]));
    }
}

}  // namespace
#endif

// ---- The many-blocks calls and the engine choice -----------------------------

namespace {

// Set only by tests; relaxed is enough, a call sees one value or the other.
std::atomic<bool> g_forceTables{false};

bool ProcessorHasInstructions() {
#ifdef FV_AES_INSTRUCTIONS
    // Asked once; the answer cannot change while the program runs.
    static const bool has = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
    return has;
#else
    return false;
#endif
}

}  // namespace

bool Aes256::HasInstructions() {
    return ProcessorHasInstructions();
}

Aes256::Engine Aes256::ActiveEngine() {
    if (g_forceTables.load(std::memory_order_relaxed) || !ProcessorHasInstructions())
        return Engine::kTables;
    return Engine::kInstructions;
}

void Aes256::ForceTables(bool force) {
    g_forceTables.store(force, std::memory_order_relaxed);
}

void Aes256::EncryptBlocks(const uint32_t* schedule, int rounds, const uint8_t* input,
                           uint8_t* output, size_t count) {
#ifdef FV_AES_INSTRUCTIONS
    if (ActiveEngine() == Engine::kInstructions) {
        CipherWithInstructions<false>(schedule, rounds, input, output, count);
        return;
    }
#endif
    for (size_t i = 0; i < count; ++i)
        EncryptBlock(schedule, rounds, input + i * kBlockSize, output + i * kBlockSize);
}

void Aes256::DecryptBlocks(const uint32_t* schedule, int rounds, const uint8_t* input,
                           uint8_t* output, size_t count) {
#ifdef FV_AES_INSTRUCTIONS
    if (ActiveEngine() == Engine::kInstructions) {
        CipherWithInstructions<true>(schedule, rounds, input, output, count);
        return;
    }
#endif
    for (size_t i = 0; i < count; ++i)
        DecryptBlock(schedule, rounds, input + i * kBlockSize, output + i * kBlockSize);
}
