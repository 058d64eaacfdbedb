// Splitting and composing paths of the Windows form.
#include "engine/main/system/KyFilePath.h"

#include <cstring>
#include <initializer_list>

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Copies up to `length` bytes, cut to the part's size.
void CopyPart(char* part, uint32_t size, const char* text, size_t length) {
    // Null text becomes an empty part. Longer text is cut to size - 1 so that the terminator fits:
    // a drive keeps 2 characters, the other parts 255.
    if (text == nullptr) length = 0;
    if (length > size - 1) length = size - 1;
    if (length > 0) std::memcpy(part, text, length);
    part[length] = '\0';
}

// The length as MakePath writes the folder, with its closing separator: "art" and "art\" both
// count 4. An empty folder counts 0 and gets no separator.
uint32_t FolderLength(const char* folder) {
    const size_t length = std::strlen(folder);
    if (length == 0) return 0;
    return static_cast<uint32_t>(length + (IsSeparator(folder[length - 1]) ? 0 : 1));
}

}  // namespace

// "C:\art\sky.v2.dds" splits into "C:", "\art\", "sky.v2" and ".dds": the directory keeps its
// separators and the extension its dot.
KyFilePath::KyFilePath(const char* path) {
    if (path == nullptr) return;
    const char* rest = path;
    if (rest[0] != '\0' && rest[1] == ':') {
        CopyPart(m_drive, kDriveSize, rest, 2);
        rest += 2;
    }
    const char* nameStart = rest;
    for (const char* c = rest; *c != '\0'; ++c)
        if (IsSeparator(*c)) nameStart = c + 1;
    CopyPart(m_directory, kPartSize, rest, static_cast<size_t>(nameStart - rest));
    // The search starts at the name, so a dot in a folder is not taken for an extension: "a.b\sky"
    // has none.
    const char* dot = std::strrchr(nameStart, '.');
    const char* nameEnd = dot != nullptr ? dot : nameStart + std::strlen(nameStart);
    CopyPart(m_fileName, kPartSize, nameStart, static_cast<size_t>(nameEnd - nameStart));
    if (dot != nullptr) CopyPart(m_extension, kPartSize, dot, std::strlen(dot));
}

uint32_t KyFilePath::GetNeededSize() const {
    const size_t extension = std::strlen(m_extension);
    // For "C:", "\art\", "sky" and ".dds" with no sub-folder this is 2 + 5 + 0 + 3 + 4 + 1 = 15.
    return static_cast<uint32_t>((m_drive[0] != '\0' ? 2 : 0) + FolderLength(m_directory) +
                                 FolderLength(m_subDirectory) + std::strlen(m_fileName) +
                                 (extension == 0 ? 0 : extension + (m_extension[0] == '.' ? 0 : 1)) +
                                 1);
}

bool KyFilePath::MakePath(char* buffer, uint32_t size) const {
    // This is the only bounds check; the writes below rely on it. GetNeededSize must therefore
    // count exactly the bytes written here, and a change to one needs the same change in the
    // other.
    if (buffer == nullptr || GetNeededSize() > size) return false;
    char* out = buffer;
    auto append = [&out](const char* text) {
        const size_t length = std::strlen(text);
        std::memcpy(out, text, length);
        out += length;
    };
    // Only the drive's first character is used, so "C" and "C:" both compose as "C:".
    if (m_drive[0] != '\0') {
        *out++ = m_drive[0];
        *out++ = ':';
    }
    for (const char* folder : {static_cast<const char*>(m_directory),
                               static_cast<const char*>(m_subDirectory)}) {
        if (folder[0] == '\0') continue;
        append(folder);
        if (!IsSeparator(folder[std::strlen(folder) - 1])) *out++ = '\\';
    }
    append(m_fileName);
    if (m_extension[0] != '\0') {
        if (m_extension[0] != '.') *out++ = '.';
        append(m_extension);
    }
    *out = '\0';
    return true;
}

void KyFilePath::SetDrive(const char* drive) {
    // Null clears the part, as in the other setters; the test keeps strlen from being called on
    // null.
    CopyPart(m_drive, kDriveSize, drive, drive != nullptr ? std::strlen(drive) : 0);
}
void KyFilePath::SetDirectory(const char* directory) {
    CopyPart(m_directory, kPartSize, directory, directory != nullptr ? std::strlen(directory) : 0);
}
void KyFilePath::SetFileName(const char* fileName) {
    CopyPart(m_fileName, kPartSize, fileName, fileName != nullptr ? std::strlen(fileName) : 0);
}
void KyFilePath::SetExtension(const char* extension) {
    CopyPart(m_extension, kPartSize, extension, extension != nullptr ? std::strlen(extension) : 0);
}
void KyFilePath::SetSubDirectory(const char* subDirectory) {
    CopyPart(m_subDirectory, kPartSize, subDirectory,
             subDirectory != nullptr ? std::strlen(subDirectory) : 0);
}
