// A foundation file that reads a file of the mounted file systems, so that
// code written against tov::File reads archives and memory files alike.
#pragma once

#include <cstdint>

#include "files/IFile.h"
#include "tov/Files/File.h"

class MountedFile : public tov::File {
public:
    // Open when the file is; holds a reference to it.
    explicit MountedFile(IFile* file);
    ~MountedFile() override;

    bool IsGood() const override { return m_open; }
    // Origin 0 start, 1 current, 2 end, added to the offset as the foundation's
    // own file does, so readers see no difference; any other origin goes to
    // the start.
    bool Seek(int64_t offset, int32_t origin) override;
    uint32_t GetSize() override;
    uint64_t GetSize64() override { return GetSize(); }
    uint32_t RawRead(void* buffer, uint32_t count) override;
    // The mounted files are read-only.
    uint32_t RawWrite(const void*, uint32_t) override { return 0; }

private:
    IFilePtr m_file;
    bool m_open;
    bool m_atEnd = false;  // at the end, which the file itself may refuse to seek to
};
