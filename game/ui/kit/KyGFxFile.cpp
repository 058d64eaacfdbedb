// The kit's files over the engine's.
#include "game/ui/kit/KyGFxFile.h"

// Lets the kit read through the engine's files: the opener turns a path into a KyGFxFile, which
// owns one engine file and forwards reads and seeks to it. Close deletes the engine file and
// leaves null behind, and the forwarding methods test for that null first, so a closed file
// answers -1 or 0.
KyGFxFile::KyGFxFile(tov::File* file, const char* path) : m_file(file), m_path(path != nullptr ? path : "") {}

KyGFxFile::~KyGFxFile() { Close(); }

int32_t KyGFxFile::Tell() { return m_file != nullptr ? m_file->Tell() : -1; }

int32_t KyGFxFile::GetLength() { return m_file != nullptr ? static_cast<int32_t>(m_file->GetSize()) : -1; }

int32_t KyGFxFile::Read(uint8_t* buffer, int32_t count) {
    if (m_file == nullptr || buffer == nullptr || count <= 0 || !m_file->IsGood()) return 0;
    return static_cast<int32_t>(m_file->Read(buffer, static_cast<uint32_t>(count)));
}

int32_t KyGFxFile::SkipBytes(int32_t count) {
    if (m_file == nullptr) return 0;
    // The distance is measured from the two positions, so a seek that fails or stops short reports
    // what it really moved.
    const int32_t before = m_file->Tell();
    m_file->SeekRelative(count);
    return m_file->Tell() - before;
}

int32_t KyGFxFile::BytesAvailable() {
    if (m_file == nullptr) return 0;
    return static_cast<int32_t>(m_file->GetSize()) - m_file->Tell();
}

int32_t KyGFxFile::Seek(int32_t offset, int32_t origin) {
    if (m_file == nullptr) return -1;
    if (!m_file->Seek(offset, origin)) return -1;
    return m_file->Tell();
}

bool KyGFxFile::Close() {
    // The destructor calls Close again after an explicit one; this test keeps the engine file from
    // being deleted twice.
    if (m_file == nullptr) return false;
    delete m_file;
    m_file = nullptr;
    return true;
}

uikit::File* KyGFxFileOpener::OpenFile(const char* path, int32_t, int32_t) {
    if (path == nullptr) return nullptr;
    tov::File* file = tov::File::GetFile(path, tov::kFileReadBinary, 0x8000, false);
    if (file == nullptr) return nullptr;
    // No KyGFxFile owns the engine file yet, so it has to be deleted here.
    if (!file->IsGood()) {
        delete file;
        return nullptr;
    }
    return new KyGFxFile(file, path);
}

uikit::File* KyGFxFileOpener::OpenFileEx(const char* path, int32_t flags, int32_t mode) {
    return OpenFile(path, flags, mode);
}
