// Shared helpers of the file-system tests: temporary folders, memory files,
// deterministic data and a file system that serves a fixed set of paths.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "files/IFileSystem.h"
#include "files/MemoryFile.h"

namespace files_test {

using TempFolder = fv_test::TempFolder;

std::vector<uint8_t> Bytes(const std::string& text);
// Deterministic data: text-like runs that compress well, interleaved with
// pseudo-random runs that do not.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed);
std::vector<uint8_t> ReadAll(IFile* file);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// A memory file over a copy of the bytes, with the given modification time:
// new (count 0), or counted.
MemoryFile* NewMemoryFile(const std::vector<uint8_t>& bytes, uint64_t modificationTime = 0);
IFilePtr MakeMemoryFile(const std::vector<uint8_t>& bytes, uint64_t modificationTime = 0);

// Serves the listed paths exactly; each file's content is "<name>:<path>".
class PathSetFileSystem : public IFileSystem {
public:
    PathSetFileSystem(std::string name, uint32_t priority, std::set<std::string> paths)
        : m_name(std::move(name)), m_priority(priority), m_paths(std::move(paths)) {}

    uint32_t GetPriority() override { return m_priority; }
    bool OpenFile(const char* path, IFile** out) override;
    bool QueryFile(const char* path) override {
        m_asked.push_back(path);
        return m_paths.count(path) != 0;
    }
    const std::vector<std::string>& Asked() const { return m_asked; }

private:
    std::string m_name;
    uint32_t m_priority;
    std::set<std::string> m_paths;
    std::vector<std::string> m_asked;
};

// zlib's compress of the bytes.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes);
// Whether 7zz, which writes the 7z fixtures, is installed.
bool HaveSevenZipTool();

// The one builder of patch delta files for the tests.
struct PatchBlock {
    uint32_t start;              // on the 64 KiB grid
    std::vector<uint8_t> bytes;  // the block as the member reads it
    bool raw;                    // stored as it is, else deflated
};
struct PatchEntry {
    std::string path;  // hashed as the reader normalizes it
    uint32_t patchedLength;
    std::vector<PatchBlock> blocks;
};
// Where a built delta keeps its numbers, for tests that damage it.
struct PatchLayout {
    uint32_t recordsAt = 0;  // the first record
    uint32_t dataAt = 0;     // the first block's data
    uint32_t recordCount = 0;
    std::vector<size_t> numbers;  // offsets of every little-endian u32 a reader trusts
};
// Header, entries, each entry's records, then the block data.
std::vector<uint8_t> BuildPatchDelta(const std::vector<PatchEntry>& entries,
                                     PatchLayout* layout = nullptr);

std::string ReadText(IFileSystem* fileSystem, const char* path);

// Forwards to another file and counts the reads that reach it.
class CountingFile : public IFile {
public:
    explicit CountingFile(IFile* inner) : m_inner(inner) {}
    uint32_t Read(void* destination, uint32_t count) override {
        ++m_reads;
        return m_inner->Read(destination, count);
    }
    uint32_t GetSize() override { return m_inner->GetSize(); }
    uint32_t Tell() override { return m_inner->Tell(); }
    bool Seek(uint32_t position) override { return m_inner->Seek(position); }
    uint64_t GetModificationTime() override { return m_inner->GetModificationTime(); }
    bool IsOpen() override { return m_inner->IsOpen(); }
    void Close() override { m_inner->Close(); }
    bool Write(const void* source, uint32_t count) override {
        return m_inner->Write(source, count);
    }
    int Reads() const { return m_reads; }

private:
    IFilePtr m_inner;
    int m_reads = 0;
};

}  // namespace files_test
