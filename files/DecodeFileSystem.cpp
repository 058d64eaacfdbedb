// The decode file system: hashed names, whole-file deciphering, memory files.
#include "files/DecodeFileSystem.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "files/EncipheredFile.h"
#include "files/FileNameAtom.h"
#include "files/MemoryFile.h"
#include "tov/Log/Log.h"

namespace {

class DecodeFile : public IFile {
public:
    DecodeFile(MemoryFile* memoryFile, DecodeFileSystem* fileSystem, FileNameAtom* path)
        : m_memoryFile(memoryFile), m_fileSystem(fileSystem), m_path(path) {}

    uint32_t Read(void* destination, uint32_t count) override {
        return m_memoryFile->Read(destination, count);
    }
    uint32_t GetSize() override { return m_memoryFile->GetSize(); }
    uint32_t Tell() override { return m_memoryFile->Tell(); }
    bool Seek(uint32_t position) override { return m_memoryFile->Seek(position); }
    uint64_t GetModificationTime() override { return m_memoryFile->GetModificationTime(); }
    bool IsOpen() override { return m_memoryFile->IsOpen(); }
    void Close() override { m_memoryFile->Close(); }
    bool Write(const void*, uint32_t) override { return false; }

private:
    CountedPtr<MemoryFile> m_memoryFile;
    CountedPtr<DecodeFileSystem> m_fileSystem;
    FileNameAtomPtr m_path;
};

constexpr uint32_t kFirstReadCapacity = 64 * 1024;

// Reads up to size bytes into a block from tov::Malloc with one spare byte.
// The block grows with what really arrives, so a size the inner file merely
// claims never decides how much memory is taken. Null when memory runs out.
uint8_t* ReadWhole(IFile* file, uint32_t size, uint32_t* bytesRead) {
    uint32_t capacity = size < kFirstReadCapacity ? size : kFirstReadCapacity;
    auto* data = static_cast<uint8_t*>(tov::Malloc(size_t{capacity} + 1));
    uint32_t got = 0;
    while (data != nullptr && got < size) {
        if (got == capacity) {
            capacity = size - capacity < capacity ? size : capacity * 2;
            auto* grown = static_cast<uint8_t*>(tov::Realloc(data, size_t{capacity} + 1));
            if (grown == nullptr) {
                tov::Free(data);
                return nullptr;
            }
            data = grown;
        }
        uint32_t asked = capacity - got;
        uint32_t bytes = file->Read(data + got, asked);
        got += bytes;
        if (bytes != asked) break;  // a short read is the end of what the file gives
    }
    *bytesRead = got;
    return data;
}

}  // namespace

uint64_t HashNameFnv1_64(const char* text) {
    uint64_t hash = 0xCBF29CE484222325ULL;
    if (text == nullptr) return hash;
    for (const char* c = text; *c != '\0'; ++c) {
        hash *= 0x100000001B3ULL;
        hash ^= static_cast<uint8_t>(*c);
    }
    return hash;
}

DecodeFileSystem* DecodeFileSystem::Create(IFileSystem* inner) {
    uint8_t key[Aes256::kKeySize];
    GetDefaultFileKey(key);
    DecodeFileSystem* fileSystem = Create(inner, key);
    std::memset(key, 0, sizeof(key));
    return fileSystem;
}

DecodeFileSystem* DecodeFileSystem::Create(IFileSystem* inner,
                                           const uint8_t key[Aes256::kKeySize]) {
    if (inner == nullptr || key == nullptr) return nullptr;
    return new DecodeFileSystem(inner, key);
}

DecodeFileSystem::DecodeFileSystem(IFileSystem* inner, const uint8_t key[Aes256::kKeySize])
    : m_inner(inner) {
    std::memcpy(m_key, key, sizeof(m_key));
}

DecodeFileSystem::~DecodeFileSystem() {
    std::memset(m_key, 0, sizeof(m_key));
}

bool DecodeFileSystem::EncodeName(const char* path, char* out, size_t outSize) {
    if (path == nullptr || out == nullptr || outSize == 0) return false;
    // Drive and folder are everything up to the last separator; a drive
    // without a folder ("C:name") keeps its two characters.
    size_t nameStart = 0;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '/' || path[i] == '\\') nameStart = i + 1;
    }
    if (nameStart == 0 && path[0] != '\0' && path[1] == ':') nameStart = 2;
    char hash[17];
    std::snprintf(hash, sizeof(hash), "%" PRIx64, HashNameFnv1_64(path + nameStart));
    size_t hashLength = std::strlen(hash);
    if (nameStart + hashLength > kMaxEncodedName || nameStart + hashLength >= outSize) return false;
    std::memcpy(out, path, nameStart);
    std::memcpy(out + nameStart, hash, hashLength + 1);
    return true;
}

bool DecodeFileSystem::QueryFile(const char* path) {
    if (path == nullptr) return false;
    if (m_inner->QueryFile(path)) return true;
    char encoded[kMaxEncodedName + 1];
    return EncodeName(path, encoded, sizeof(encoded)) && m_inner->QueryFile(encoded);
}

bool DecodeFileSystem::OpenFile(const char* path, IFile** out) {
    if (path == nullptr) return false;
    if (m_inner->OpenFile(path, out)) return true;
    char encoded[kMaxEncodedName + 1];
    IFilePtr enciphered;
    if (EncodeName(path, encoded, sizeof(encoded))) enciphered = OpenFileCounted(m_inner, encoded);
    if (!enciphered) {
        *out = nullptr;
        return false;
    }

    uint32_t size = enciphered->GetSize();
    uint32_t bytesRead = 0;
    uint8_t* data = ReadWhole(enciphered, size, &bytesRead);
    if (data == nullptr) {
        *out = nullptr;
        return false;
    }
    uint32_t plainLength = 0;
    if (bytesRead != size) {
        // Deciphering whatever the buffer held would serve garbage as content.
        TOV_LOG(tov::kLogErr1, "Enciphered file refused: %s gave %u of %u bytes", encoded,
                bytesRead, size);
    }
    if (bytesRead != size || !DecipherFileData(data, size, m_key, &plainLength)) {
        tov::Free(data);
        *out = nullptr;
        return false;
    }
    data[plainLength] = '\0';

    MemoryBuffer* buffer =
        MemoryBuffer::Create(data, plainLength, enciphered->GetModificationTime(),
                             &MemoryBuffer::FreeMallocedData, nullptr);
    MemoryFile* memoryFile = MemoryFile::Create(buffer);
    FileNameAtomPtr atom = FileNameAtomPtr::Adopt(FileNameAtom::Intern(path));
    *out = new DecodeFile(memoryFile, this, atom);
    return true;
}
