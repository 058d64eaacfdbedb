// Serves a file unchanged when the inner file system has it; otherwise looks
// for an enciphered copy under a hashed name, deciphers it whole and serves it
// from memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/Aes256.h"
#include "files/IFileSystem.h"

// 64-bit FNV-1 (multiply, then XOR each unsigned byte).
uint64_t HashNameFnv1_64(const char* text);

class DecodeFileSystem : public IFileSystem {
public:
    static constexpr uint32_t kPriority = 20;
    static constexpr size_t kMaxEncodedName = 1023;

    // Deciphers with the default file key.
    static DecodeFileSystem* Create(IFileSystem* inner);
    static DecodeFileSystem* Create(IFileSystem* inner, const uint8_t key[Aes256::kKeySize]);

    // The path's drive and folder followed by the lower-case hexadecimal
    // FNV-1-64 hash of its file name and extension; false when the result
    // would be longer than kMaxEncodedName bytes.
    static bool EncodeName(const char* path, char* out, size_t outSize);

    uint32_t GetPriority() override { return kPriority; }
    // Plain files win over enciphered copies.
    bool OpenFile(const char* path, IFile** out) override;
    bool QueryFile(const char* path) override;

private:
    DecodeFileSystem(IFileSystem* inner, const uint8_t key[Aes256::kKeySize]);
    ~DecodeFileSystem() override;

    IFileSystemPtr m_inner;
    // Opens keep no state besides the key and need no lock.
    uint8_t m_key[Aes256::kKeySize];
};
