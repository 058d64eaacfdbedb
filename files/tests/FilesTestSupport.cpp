// Shared helpers of the file-system tests, and the process-wide set-up that the
// start-up does for the program.
#include "FilesTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/DeltaFileSystem.h"
#include "files/FileNameAtom.h"
#include "files/PathRules.h"
#include "files/MemoryFile.h"
#include "files/PsarcBlockPool.h"

namespace files_test {
namespace {

class FileLayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        FileNameAtomTable::Init();
        PsarcBlockPool::Init();
    }
    // Takes the two down in the reverse order of SetUp.
    void TearDown() override {
        PsarcBlockPool::Shutdown();
        FileNameAtomTable::Shutdown();
    }
};

// Registered while the program's statics initialize, so SetUp runs before the first test without a
// main of our own. GoogleTest takes ownership of the object, so it is not deleted here.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new FileLayerEnvironment);

}  // namespace

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The same size and seed give the same bytes. With seed 1, bytes 0 to 4095 are noise and 4096 to
// 8191 letters; an even seed starts with letters.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // Runs of 4 KiB alternate between letters and noise.
        bool noise = ((i >> 12) + seed) % 2 == 1;
        bytes[i] = noise ? static_cast<uint8_t>(state >> 24)
                         : static_cast<uint8_t>('a' + (i * 7 + seed) % 26);
    }
    return bytes;
}

// Makes a single Read from the current position without seeking, so a file already read part way
// gives just its rest, and a short read gives a shorter vector.
std::vector<uint8_t> ReadAll(IFile* file) {
    std::vector<uint8_t> bytes(file->GetSize());
    uint32_t got =
        bytes.empty() ? 0 : file->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    bytes.resize(got);
    return bytes;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), {});
}

MemoryFile* NewMemoryFile(const std::vector<uint8_t>& bytes, uint64_t modificationTime) {
    // The extra byte keeps the allocation from being zero-sized; the buffer is still told the true
    // size. The memory comes from tov::Malloc because FreeMallocedData is passed along to release
    // it.
    void* data = tov::Malloc(bytes.size() + 1);
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    MemoryBuffer* buffer =
        MemoryBuffer::Create(data, static_cast<uint32_t>(bytes.size()), modificationTime,
                             &MemoryBuffer::FreeMallocedData, nullptr);
    return MemoryFile::Create(buffer);
}

IFilePtr MakeMemoryFile(const std::vector<uint8_t>& bytes, uint64_t modificationTime) {
    return IFilePtr(NewMemoryFile(bytes, modificationTime));
}

// Unlike QueryFile, an open is not recorded in m_asked. On failure *out is left untouched.
bool PathSetFileSystem::OpenFile(const char* path, IFile** out) {
    if (m_paths.count(path) == 0) return false;
    std::string content = m_name + ":" + path;
    *out = NewMemoryFile(Bytes(content), 0);
    return true;
}

std::string ReadText(IFileSystem* fileSystem, const char* path) {
    IFilePtr file = OpenFileCounted(fileSystem, path);
    // A marker instead of an empty string keeps a path that does not open apart from an empty
    // file.
    if (!file) return "<none>";
    std::vector<uint8_t> bytes = ReadAll(file);
    return std::string(bytes.begin(), bytes.end());
}

bool HaveSevenZipTool() {
    return std::system("command -v 7zz >/dev/null 2>&1") == 0;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
    // compress takes size as the capacity and writes back the real length, so the vector starts at
    // the worst case and is cut afterwards.
    uLongf size = compressBound(bytes.size());
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, bytes.data(), bytes.size()), Z_OK);
    out.resize(size);
    return out;
}

namespace {

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// Records are counted before anything is written, because entries and records hold absolute
// offsets to what follows them. Two entries with one block each put the records at 16 + 2 * 28 =
// 72 and the data at 72 + 2 * 12 = 96.
std::vector<uint8_t> BuildPatchDelta(const std::vector<PatchEntry>& entries, PatchLayout* layout) {
    PatchLayout local;
    PatchLayout& where = layout != nullptr ? *layout : local;
    where = PatchLayout{};
    where.recordsAt = kDeltaHeaderSize + static_cast<uint32_t>(entries.size()) * kDeltaEntrySize;
    for (const PatchEntry& entry : entries)
        where.recordCount += static_cast<uint32_t>(entry.blocks.size());
    where.dataAt = where.recordsAt + where.recordCount * kDeltaRecordSize;

    std::vector<uint8_t> out, records, data;
    PutLittleEndian(out, kDeltaMagic0);
    PutLittleEndian(out, kDeltaMagic1);
    PutLittleEndian(out, kDeltaVersion);
    where.numbers.push_back(out.size());
    PutLittleEndian(out, static_cast<uint32_t>(entries.size()));
    for (const PatchEntry& entry : entries) {
        FileNameDigest digest = ArchivePathDigest(entry.path.c_str(), true);
        out.insert(out.end(), digest.bytes, digest.bytes + 16);
        // Notes where the next three u32s will land, so this has to run before they are appended.
        for (size_t field = 0; field < 3; ++field) where.numbers.push_back(out.size() + 4 * field);
        PutLittleEndian(out, entry.patchedLength);
        PutLittleEndian(out, static_cast<uint32_t>(entry.blocks.size()));
        PutLittleEndian(out, where.recordsAt + static_cast<uint32_t>(records.size()));
        for (const PatchBlock& block : entry.blocks) {
            std::vector<uint8_t> stored = block.raw ? block.bytes : Deflate(block.bytes);
            for (size_t field = 0; field < 3; ++field)
                where.numbers.push_back(where.recordsAt + records.size() + 4 * field);
            PutLittleEndian(records, block.start);
            // A stored length of 0 marks a raw block, whose length is then not in the file.
            PutLittleEndian(records, block.raw ? 0 : static_cast<uint32_t>(stored.size()));
            PutLittleEndian(records, where.dataAt + static_cast<uint32_t>(data.size()));
            data.insert(data.end(), stored.begin(), stored.end());
        }
    }
    out.insert(out.end(), records.begin(), records.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace files_test
