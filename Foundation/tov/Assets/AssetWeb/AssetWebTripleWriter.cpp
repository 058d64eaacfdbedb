// The triple-file writer over the foundation's file hooks.
#include "tov/Assets/AssetWeb/AssetWebTripleWriter.h"

#include <unistd.h>

#include <cerrno>

#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Files/NativePath.h"

namespace tov {

// The result of Close is lost here; a caller that needs to know whether the lines were written
// must call Close itself.
AssetWebTripleWriter::~AssetWebTripleWriter() {
    Close();
}

bool AssetWebTripleWriter::Open(const utf8string& path, bool createFolder) {
    // Ends a file still open from an earlier call, whose pointer would otherwise be overwritten
    // and leaked.
    Close();
    m_file = File::GetFile(path.c_str(), kFileWriteBinary, kFileBufferSize, false);
    if (m_file == nullptr && createFolder) {
        File::CreateDirectory(FilePath::GetDirectory(path).c_str());
        m_file = File::GetFile(path.c_str(), kFileWriteBinary, kFileBufferSize, false);
    }
    m_good = m_file != nullptr;
    return m_good;
}

void AssetWebTripleWriter::Write(const AssetWebTriple& triple) {
    if (!m_good) return;
    m_line.clear();
    triple.AppendLine(m_line);
    const uint32_t size = static_cast<uint32_t>(m_line.size());
    // One short write clears the flag, which skips all later lines and makes Close return false.
    m_good = m_file->Write(m_line.data(), size) == size;
}

bool AssetWebTripleWriter::Close() {
    if (m_file == nullptr) return false;
    // Flushing comes before the state is read, so that a failure in the buffered bytes counts too.
    // The file is deleted below in either case.
    const bool written = m_good && m_file->Flush() && m_file->IsGood();
    delete m_file;
    m_file = nullptr;
    m_good = false;
    return written;
}

bool AssetWebTripleWriter::DeleteFile(const utf8string& path) {
    if (path.empty()) return true;
    // The file hooks have no delete; the path meets the system as the
    // default hooks would present it.
    utf8string expanded;
    if (!ExpandPathVariables(path.c_str(), File::kMaxPath, expanded)) return false;
    const utf8string native = ToNativePath(expanded.c_str());
    // A file that was already missing counts as success.
    return unlink(native.c_str()) == 0 || errno == ENOENT;
}

}  // namespace tov
