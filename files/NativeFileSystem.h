// Operating-system files reached through a table of plain file functions that
// the creator supplies; the file system itself knows no platform.
#pragma once

#include <cstdint>

#include "files/IFileSystem.h"

// A handle is an opaque non-zero value (a pointer on this platform).
struct NativeFileOps {
    bool (*open)(const char* path, void* context, uintptr_t* handle);
    bool (*exists)(const char* path, int32_t mode);
    void (*close)(uintptr_t handle);
    uint32_t (*read)(uintptr_t handle, void* destination, uint32_t count);
    uint32_t (*size)(uintptr_t handle);
    uint32_t (*tell)(uintptr_t handle);
    bool (*seek)(uintptr_t handle, uint32_t position);
    uint64_t (*modificationTime)(uintptr_t handle);  // may be null
};

class NativeFileSystem : public IFileSystem {
public:
    // The root goes unchanged in front of every path (no separator is added).
    // With a root, a path whose ".." components climb above it is refused, so
    // content can never reach outside its folder.
    static NativeFileSystem* Create(const char* root, const NativeFileOps* ops, void* context,
                                    uint32_t priority);

    uint32_t GetPriority() override { return m_priority; }
    bool OpenFile(const char* path, IFile** out) override;
    bool QueryFile(const char* path) override;

private:
    NativeFileSystem(const char* root, const NativeFileOps* ops, void* context, uint32_t priority);
    bool MakeFullPath(const char* path, FileString& fullPath) const;

    FileString m_root;
    const NativeFileOps* m_ops;
    void* m_context;
    uint32_t m_priority;
};
