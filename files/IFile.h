// One open, read-only file of a file system. Positions and sizes are unsigned
// 32-bit, so files are limited to 4 GiB - 1.
#pragma once

#include <cstdint>

#include "files/CountedPtr.h"
#include "files/FileObjectBase.h"

class IFile : public FileObjectBase {
public:
    // Copies from the current position, never past the end, and advances;
    // 0 at the end, on failure or when closed.
    virtual uint32_t Read(void* destination, uint32_t count) = 0;
    virtual uint32_t GetSize() = 0;
    virtual uint32_t Tell() = 0;
    // False (position unchanged) when closed or outside what the backend allows.
    virtual bool Seek(uint32_t position) = 0;
    // Seconds since 1970 of the operating-system file the data came from.
    virtual uint64_t GetModificationTime() = 0;
    virtual bool IsOpen() = 0;
    virtual void Close() = 0;
    // The files are read-only: false, except where a backend says otherwise.
    virtual bool Write(const void* source, uint32_t count) = 0;
};

using IFilePtr = CountedPtr<IFile>;
