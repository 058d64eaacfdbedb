// A path split into drive, directory, file name and extension, with a
// sub-folder that composing places between the directory and the name.
#pragma once

#include <cstdint>

class KyFilePath {
public:
    static constexpr uint32_t kDriveSize = 3;
    static constexpr uint32_t kPartSize = 256;

    KyFilePath() = default;
    // Splits the path ("C:" drive, directory up to its last separator, name,
    // extension from the name's last '.'); the sub-folder is empty.
    explicit KyFilePath(const char* path);

    // Composes drive, directory, sub-folder, name and extension, adding the
    // separators and the '.' that are missing. False, with nothing written,
    // when the buffer is too small.
    bool MakePath(char* buffer, uint32_t size) const;
    bool GetPath(char* buffer, uint32_t size) const { return MakePath(buffer, size); }
    // The buffer size MakePath needs (terminator included).
    uint32_t GetNeededSize() const;

    const char* GetDrive() const { return m_drive; }
    const char* GetDirectory() const { return m_directory; }
    const char* GetFileName() const { return m_fileName; }
    const char* GetExtension() const { return m_extension; }
    void SetDrive(const char* drive);
    void SetDirectory(const char* directory);
    void SetFileName(const char* fileName);
    void SetExtension(const char* extension);
    void SetSubDirectory(const char* subDirectory);

private:
    char m_drive[kDriveSize] = {};
    char m_directory[kPartSize] = {};
    char m_fileName[kPartSize] = {};
    char m_extension[kPartSize] = {};
    char m_subDirectory[kPartSize] = {};
};
