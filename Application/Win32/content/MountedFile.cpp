// The foundation file over a mounted file.
#include "Application/Win32/content/MountedFile.h"

MountedFile::MountedFile(IFile* file) : m_file(file), m_open(file != nullptr && file->IsOpen()) {}

MountedFile::~MountedFile() = default;

bool MountedFile::Seek(int64_t offset, int32_t origin) {
    if (!m_open) return false;
    int64_t target = 0;
    switch (origin) {
        case 0:
            target = offset;
            break;
        case 1:
            target = m_file->Tell() + offset;
            break;
        case 2:
            target = static_cast<int64_t>(m_file->GetSize()) + offset;
            break;
        default:
            target = 0;
            break;
    }
    if (target < 0 || target > UINT32_MAX) return false;
    if (!m_file->Seek(static_cast<uint32_t>(target))) return false;
    m_position = static_cast<int32_t>(m_file->Tell());
    return true;
}

uint32_t MountedFile::GetSize() {
    return m_open ? m_file->GetSize() : 0;
}

uint32_t MountedFile::RawRead(void* buffer, uint32_t count) {
    return m_open ? m_file->Read(buffer, count) : 0;
}
