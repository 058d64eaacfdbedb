// Enciphering and deciphering whole files.
#include "files/EncipheredFile.h"

#include <cstring>

#include "tov/Log/Log.h"
#include "tov/Memory/Memory.h"

void GetDefaultFileKey(uint8_t key[Aes256::kKeySize]) {
    static const uint8_t kDefaultKey[Aes256::kKeySize] = {
        0x3A, 0x91, 0x5C, 0xE2, 0x07, 0xB4, 0x6F, 0x18, 0xD3, 0x42, 0xA9,
        0x7E, 0x15, 0xC8, 0x60, 0xFB, 0x24, 0x8D, 0x5E, 0x93, 0xCA, 0x01,
        0x76, 0xBF, 0x48, 0xE5, 0x2C, 0x9A, 0x71, 0x0D, 0xB6, 0x53,
    };
    std::memcpy(key, kDefaultKey, sizeof(kDefaultKey));
}

bool DecipherFileData(uint8_t* data, uint32_t size, const uint8_t key[Aes256::kKeySize],
                      uint32_t* plainLength) {
    if (size < 4 || (size - 4) % Aes256::kBlockSize != 0) {
        TOV_LOG(tov::kLogErr1, "Enciphered file refused: %u bytes is not whole blocks and a length",
                size);
        return false;
    }
    uint32_t blockBytes = size - 4;
    const uint8_t* tail = data + blockBytes;
    uint32_t length = uint32_t{tail[0]} | (uint32_t{tail[1]} << 8) | (uint32_t{tail[2]} << 16) |
                      (uint32_t{tail[3]} << 24);
    if (length > blockBytes) {
        TOV_LOG(tov::kLogErr1, "Enciphered file refused: plain length %u exceeds its %u bytes",
                length, blockBytes);
        return false;
    }
    uint32_t schedule[Aes256::kScheduleWords];
    int rounds = Aes256::ExpandDecryptKey(schedule, key);
    Aes256::DecryptBlocks(schedule, rounds, data, data, blockBytes / Aes256::kBlockSize);
    std::memset(schedule, 0, sizeof(schedule));
    *plainLength = length;
    return true;
}

uint8_t* EncipherFileData(const void* plain, uint32_t plainLength,
                          const uint8_t key[Aes256::kKeySize], uint32_t* size) {
    uint64_t blockBytes =
        (uint64_t{plainLength} + Aes256::kBlockSize - 1) / Aes256::kBlockSize * Aes256::kBlockSize;
    if (blockBytes + 4 > UINT32_MAX) return nullptr;
    auto* data = static_cast<uint8_t*>(tov::Malloc(static_cast<size_t>(blockBytes + 4)));
    if (data == nullptr) return nullptr;
    std::memset(data, 0, static_cast<size_t>(blockBytes));
    if (plainLength != 0) std::memcpy(data, plain, plainLength);
    uint32_t schedule[Aes256::kScheduleWords];
    int rounds = Aes256::ExpandEncryptKey(schedule, key);
    Aes256::EncryptBlocks(schedule, rounds, data, data,
                          static_cast<size_t>(blockBytes / Aes256::kBlockSize));
    std::memset(schedule, 0, sizeof(schedule));
    uint8_t* tail = data + blockBytes;
    for (int i = 0; i < 4; ++i) tail[i] = static_cast<uint8_t>(plainLength >> (8 * i));
    *size = static_cast<uint32_t>(blockBytes + 4);
    return data;
}
