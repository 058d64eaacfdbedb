// An object that opens files by path. File systems stack: backends reach data,
// wrappers reshape paths or contents, mount tables combine file systems.
#pragma once

#include <cstdint>

#include "files/CountedPtr.h"
#include "files/FileObjectBase.h"
#include "files/FileString.h"
#include "files/IFile.h"

class IFileSystem : public FileObjectBase {
public:
    // Compared unsigned by mount tables, higher first; fixed at creation.
    virtual uint32_t GetPriority() = 0;
    // On success stores a new file (count 0) in out; on failure leaves out as
    // the caller set it.
    virtual bool OpenFile(const char* path, IFile** out) = 0;
    // True when OpenFile of the same path would find the file.
    virtual bool QueryFile(const char* path) = 0;

    // Only mount tables hold other file systems; everything else ignores these.
    virtual void Mount(const char* mountPoint, IFileSystem* fileSystem) {}
    virtual void Unmount(IFileSystem* fileSystem) {}
    virtual void UnmountAll() {}

    // The display name; nothing looks files up by it.
    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name) { m_name = name != nullptr ? name : ""; }

private:
    FileString m_name;
};

using IFileSystemPtr = CountedPtr<IFileSystem>;

// Opens a file and takes its first reference; null when the open fails.
IFilePtr OpenFileCounted(IFileSystem* fileSystem, const char* path);
void SetFileSystemName(IFileSystem* fileSystem, const char* name);
