// Enciphered files: any bytes decipher or are refused; what deciphers
// enciphers again to bytes that decipher to the same plain text.
#include <cstring>
#include <vector>

#include "files/EncipheredFile.h"
#include "fuzz/FuzzSupport.h"
#include "tov/Memory/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    if (size > UINT32_MAX) return 0;
    uint8_t key[Aes256::kKeySize];
    GetDefaultFileKey(key);
    std::vector<uint8_t> bytes(data, data + size);
    uint32_t plainLength = 0;
    if (!DecipherFileData(bytes.data(), static_cast<uint32_t>(size), key, &plainLength)) return 0;
    FUZZ_CHECK(plainLength + 4 <= size);

    uint32_t enciphered = 0;
    uint8_t* again = EncipherFileData(bytes.data(), plainLength, key, &enciphered);
    FUZZ_CHECK(again != nullptr);
    uint32_t againLength = 0;
    FUZZ_CHECK(DecipherFileData(again, enciphered, key, &againLength));
    FUZZ_CHECK(againLength == plainLength);
    FUZZ_CHECK(std::memcmp(again, bytes.data(), plainLength) == 0);
    tov::Free(again);
    return 0;
}
