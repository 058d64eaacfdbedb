// AES-256 block by block over a save container's compressed bytes.
#include "data/saves/SaveCipher.h"

#include <cstring>

#include "files/Aes256.h"
#include "tov/Math/Random.h"

namespace {

// Obscuring only: see the header.
constexpr TQSaveCipher::Key kDefaultSaveKey = {
    0x6B, 0x3E, 0xA1, 0x58, 0x0C, 0xD7, 0x92, 0x4F, 0x15, 0xE8, 0x7A, 0x33, 0xC6, 0x29, 0xB4, 0x70,
    0x9D, 0x02, 0x5F, 0xE3, 0x48, 0xAB, 0x16, 0xCE, 0x81, 0x37, 0xF9, 0x64, 0x2A, 0xD0, 0x5B, 0x8E};

// The -1 cannot be mistaken for a digit, whose value lies in 0 to 15.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Both schedules come from the same key, so one round count serves both directions.
TQSaveCipher::TQSaveCipher(const Key& key) {
    m_rounds = Aes256::ExpandEncryptKey(m_encipher, key);
    Aes256::ExpandDecryptKey(m_decipher, key);
}

void TQSaveCipher::EncipherInPlace(uint8_t* buffer, uint32_t& length) const {
    // Whole blocks go in one call, so several are in flight at once.
    const uint32_t wholeBlocks = length / kBlockSize;
    Aes256::EncryptBlocks(m_encipher, m_rounds, buffer, buffer, wholeBlocks);
    const uint32_t offset = wholeBlocks * kBlockSize;
    // For a length of 37, two whole blocks cover 32 bytes and 5 remain: byte 5 of the last block
    // is 0, bytes 6 to 15 are noise, and the length becomes 48. A length of 32 gets no filler at
    // all.
    const uint32_t chunk = length - offset;
    if (chunk != 0) {
        uint8_t block[kBlockSize] = {};
        std::memcpy(block, buffer + offset, chunk);
        // The byte after the short chunk stays 0; the rest is noise.
        for (uint32_t i = chunk + 1; i < kBlockSize; ++i)
            block[i] = static_cast<uint8_t>(tov::Rand() & 0xFF);
        Aes256::EncryptBlock(m_encipher, m_rounds, block, buffer + offset);
    }
    length = RoundUp(length);
}

bool TQSaveCipher::DecipherInPlace(uint32_t length, uint8_t* buffer) const {
    if (length % kBlockSize != 0) return false;
    // The filler of a short last block is deciphered with the data and not removed, so the caller
    // needs the true length from elsewhere.
    Aes256::DecryptBlocks(m_decipher, m_rounds, buffer, buffer, length / kBlockSize);
    return true;
}

const TQSaveCipher::Key& TQDefaultSaveKey() {
    return kDefaultSaveKey;
}

bool TQParseKeyText(const char* text, TQSaveCipher::Key& key) {
    // The exact length also keeps the digit pairs read below inside the text.
    if (text == nullptr || std::strlen(text) != 2 * TQSaveCipher::kKeySize) return false;
    // Filled aside, so that a bad digit halfway leaves the caller's key untouched.
    TQSaveCipher::Key parsed;
    for (uint32_t i = 0; i < TQSaveCipher::kKeySize; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        parsed[i] = static_cast<uint8_t>(high * 16 + low);
    }
    std::memcpy(key, parsed, sizeof(parsed));
    return true;
}
