// The mounted program folder of the mount tests and their archive writers.
#include "MountTestSupport.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "files/EncipheredFile.h"
#include "tools/psarc/PsarcWriter.h"
#include "tov/Files/File.h"
#include "tov/Memory/Memory.h"

namespace mounttest {

// The time in milliseconds that SteppedClock hands to the archive code. It stands still until a
// test writes it, and SetUp puts it back to 1000, so steps made in one test do not carry over into
// the next.
uint64_t g_nowMs = 0;

namespace {

uint64_t SteppedClock() {
    return g_nowMs;
}

}  // namespace

std::vector<uint8_t> SevenZip(const FileMap& files) {
    // The memory writer cannot grow its buffer, so an archive has to fit into these 1 MiB (1u <<
    // 20 bytes).
    std::vector<uint8_t> bytes(1u << 20);
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_set_format_7zip(writer);
    if (archive_write_open_memory(writer, bytes.data(), bytes.size(), &used) != ARCHIVE_OK) {
        throw std::runtime_error("7z writer did not open");
    }
    for (const auto& [path, text] : files) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, path.c_str());
        archive_entry_set_size(entry, static_cast<la_int64_t>(text.size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_write_header(writer, entry);
        archive_write_data(writer, text.data(), text.size());
        archive_entry_free(entry);
    }
    // The archive is complete only after the close, so used is read for the final resize after
    // this line and not before.
    if (archive_write_close(writer) != ARCHIVE_OK) throw std::runtime_error("7z writer failed");
    archive_write_free(writer);
    bytes.resize(used);
    return bytes;
}

std::vector<uint8_t> Package(const FileMap& files) {
    PsarcWriter writer;
    for (const auto& [path, text] : files) {
        writer.AddMember(path, text.data(), text.size());
    }
    return writer.Build();
}

const uint8_t* TestKey() {
    static const uint8_t key[32] = {0x3c, 0x11, 0x80, 0x07, 0x5a, 0x9e, 0x21, 0xf4,
                                    0x6b, 0x02, 0xd7, 0x48, 0x93, 0xee, 0x15, 0x70,
                                    0x29, 0xc1, 0x5f, 0x8a, 0x04, 0xbb, 0x36, 0xd2,
                                    0x7e, 0x63, 0x19, 0xa5, 0xf0, 0x4d, 0x88, 0x2b};
    return key;
}

std::vector<uint8_t> EncipheredConfig(const std::string& text) {
    uint32_t size = 0;
    uint8_t* data =
        EncipherFileData(text.data(), static_cast<uint32_t>(text.size()), TestKey(), &size);
    std::vector<uint8_t> bytes(data, data + size);
    // The buffer is the caller's and goes back through tov::Free; the vector has already copied
    // its size bytes.
    tov::Free(data);
    return bytes;
}

void MountedFolder::SetUp() {
    g_nowMs = 1000;
    SetArchiveClock(&SteppedClock);
}

// Takes back the process-wide hooks, also the two that SetUp does not set, so a test may install a
// bass pack host or a shader table without undoing it.
void MountedFolder::TearDown() {
    UnmountFileSystems();
    SetArchiveClock(nullptr);
    SetBassPackHost(nullptr);
    SetGeneratedShaderTable(nullptr);
}

bool MountedFolder::Mount() {
    // Both strings are kept in locals because folders holds bare pointers into them, which must
    // stay valid until MountFileSystems returns.
    const std::string exe = Exe();
    const std::string content = ContentFolder();
    FileSystemFolders folders;
    folders.executableFolder = exe.c_str();
    folders.contentFolder = content.c_str();
    folders.fileKey = TestKey();
    return MountFileSystems(folders);
}

std::string MountedFolder::Read(const std::string& path) {
    tov::File* file = tov::File::GetFile(path.c_str(), tov::kFileReadBinary, 0x8000, false);
    if (file == nullptr) return "<missing>";
    std::string text(file->GetSize(), '\0');
    // Cuts the text to the bytes really read, so a short read leaves no zero bytes at its end.
    text.resize(file->Read(text.data(), static_cast<uint32_t>(text.size())));
    delete file;
    return text;
}

}  // namespace mounttest
