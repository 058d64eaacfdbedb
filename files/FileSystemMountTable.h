// A file system made of file systems mounted at points of a path tree; for a
// path it asks the ones mounted along it, highest priority first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/IFileSystem.h"
#include "tov/Threads/CriticalSection.h"

class FileSystemMountTable : public IFileSystem {
public:
    static FileSystemMountTable* Create(uint32_t priority);

    uint32_t GetPriority() override { return m_priority; }
    // Fails when two file systems of the highest priority group that holds the
    // path both hold it, even if a lower group holds it too.
    bool OpenFile(const char* path, IFile** out) override;
    // The first candidate that holds the path; ambiguity is not checked here.
    bool QueryFile(const char* path) override;

    // A file system is mounted at most once per table; again is a no-op.
    // An empty mount point is the root; one trailing separator is ignored.
    void Mount(const char* mountPoint, IFileSystem* fileSystem) override;
    void Unmount(IFileSystem* fileSystem) override;
    void UnmountAll() override;

    // Nodes of the tree below the root (a diagnostic).
    size_t GetNodeCount();

private:
    struct Tree;

    explicit FileSystemMountTable(uint32_t priority);
    ~FileSystemMountTable() override;

    uint32_t m_priority;
    Tree* m_tree;  // guarded by m_lock
    // Recursive: a file system mounted inside may query this table again.
    tov::CriticalSection m_lock;
};
