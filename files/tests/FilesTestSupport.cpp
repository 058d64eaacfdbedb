// Shared helpers of the file-system tests, and the process-wide set-up that the
// start-up does for the program.
#include "FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/FileNameAtom.h"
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
    void TearDown() override {
        PsarcBlockPool::Shutdown();
        FileNameAtomTable::Shutdown();
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new FileLayerEnvironment);

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fv-files-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = buffer.data();
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::Write(const std::string& relative, const std::vector<uint8_t>& data) const {
    std::filesystem::path path = std::filesystem::path(m_path) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(data.data()),
                 static_cast<std::streamsize>(data.size()));
    if (!stream) throw std::runtime_error("cannot write " + path.string());
    return path.string();
}

std::string TempFolder::Write(const std::string& relative, const std::string& text) const {
    return Write(relative, Bytes(text));
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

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

std::vector<uint8_t> ReadAll(IFile* file) {
    std::vector<uint8_t> bytes(file->GetSize());
    uint32_t got =
        bytes.empty() ? 0 : file->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    bytes.resize(got);
    return bytes;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), {});
}

MemoryFile* NewMemoryFile(const std::vector<uint8_t>& bytes, uint64_t modificationTime) {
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

bool PathSetFileSystem::OpenFile(const char* path, IFile** out) {
    if (m_paths.count(path) == 0) return false;
    std::string content = m_name + ":" + path;
    *out = NewMemoryFile(Bytes(content), 0);
    return true;
}

std::string ReadText(IFileSystem* fileSystem, const char* path) {
    IFilePtr file = OpenFileCounted(fileSystem, path);
    if (!file) return "<none>";
    std::vector<uint8_t> bytes = ReadAll(file);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace files_test
