// The block cipher of the save container: AES-256 applied to each 16-byte
// block on its own (no chaining), in place. A short last block is completed
// with a zero byte and pseudo-random bytes that a reader never looks at.
//
// The key is one fixed 32-byte value for every save of the program; it only
// keeps the saves from being read and edited at a glance, and is no
// protection against anyone who has the program (its default is built in).
//
// Any thread; the object is read-only after construction.
#pragma once

#include <cstdint>

class TQSaveCipher {
public:
    static constexpr uint32_t kKeySize = 32;
    static constexpr uint32_t kBlockSize = 16;
    using Key = uint8_t[kKeySize];

    explicit TQSaveCipher(const Key& key);

    // Enciphers the first `length` bytes and rounds `length` up to whole
    // blocks; the buffer must hold the rounded length.
    void EncipherInPlace(uint8_t* buffer, uint32_t& length) const;
    // Deciphers whole blocks; false, with nothing changed, when `length` is
    // not a multiple of the block size.
    bool DecipherInPlace(uint32_t length, uint8_t* buffer) const;

    static uint32_t RoundUp(uint32_t length) {
        return length == 0 ? 0 : ((length - 1) / kBlockSize + 1) * kBlockSize;
    }

private:
    uint32_t m_encipher[60];
    uint32_t m_decipher[60];
    int m_rounds = 0;
};

// The key the program uses when its setting names none.
const TQSaveCipher::Key& TQDefaultSaveKey();
// 64 hexadecimal digits (either case) into a key; false, key unchanged, for
// any other text. Keys come from settings and are never written to the log.
bool TQParseKeyText(const char* text, TQSaveCipher::Key& key);
