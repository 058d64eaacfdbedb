// The foundation file over a mounted file.
#include "Application/Win32/content/MountedFile.h"

MountedFile::MountedFile(IFile* file) : m_file(file), m_open(file != nullptr && file->IsOpen()) {}

MountedFile::~MountedFile() = default;

bool MountedFile::Seek(int64_t offset, int32_t origin) {
    if (!m_open) return false;
    const int64_t size = m_file->GetSize();
    int64_t target = 0;
    switch (origin) {
        case 0:
            target = offset;
            break;
        case 1:
            target = (m_atEnd ? size : static_cast<int64_t>(m_file->Tell())) + offset;
            break;
        case 2:
            target = size + offset;
            break;
        default:
            target = 0;
            break;
    }
    if (target < 0 || target > UINT32_MAX) return false;
    if (m_file->Seek(static_cast<uint32_t>(target))) {
        m_atEnd = false;
    } else if (target == size) {
        // A package member refuses its own end, where the foundation's file
        // stands after reading everything; a reader that seeks there before
        // each read would see a failure instead of the end.
        m_atEnd = true;
    } else {
        return false;
    }
    m_position = static_cast<int32_t>(target);
    return true;
}

uint32_t MountedFile::GetSize() {
    return m_open ? m_file->GetSize() : 0;
}

uint32_t MountedFile::RawRead(void* buffer, uint32_t count) {
    return m_open && !m_atEnd ? m_file->Read(buffer, count) : 0;
}
