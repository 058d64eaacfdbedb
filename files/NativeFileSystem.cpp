// Native files: every operation goes to the creator's function table.
#include "files/NativeFileSystem.h"

#include "files/PathRules.h"
#include "tov/Log/Log.h"

namespace {

// Joins a fixed root to each path and passes the result to a table of function pointers, wrapping
// the handle that open yields in a NativeFile. OpenFile and QueryFile both go through
// MakeFullPath, which can refuse a path before the table is called. The table is borrowed, not
// copied, so it must outlive the file system and the files opened from it. A handle of 0 marks a
// closed file, on which reads and queries return 0 or false.
class NativeFile : public IFile {
public:
    NativeFile(const NativeFileOps* ops, uintptr_t handle) : m_ops(ops), m_handle(handle) {}
    ~NativeFile() override { Close(); }

    uint32_t Read(void* destination, uint32_t count) override {
        return m_handle != 0 ? m_ops->read(m_handle, destination, count) : 0;
    }
    uint32_t GetSize() override { return m_handle != 0 ? m_ops->size(m_handle) : 0; }
    uint32_t Tell() override { return m_handle != 0 ? m_ops->tell(m_handle) : 0; }
    bool Seek(uint32_t position) override {
        return m_handle != 0 && m_ops->seek(m_handle, position);
    }
    uint64_t GetModificationTime() override {
        return m_handle != 0 && m_ops->modificationTime != nullptr
                   ? m_ops->modificationTime(m_handle)
                   : 0;
    }
    bool IsOpen() override { return m_handle != 0; }
    // Clearing the handle makes a second Close, or the one from the destructor, do nothing.
    void Close() override {
        if (m_handle == 0) return;
        m_ops->close(m_handle);
        m_handle = 0;
    }
    bool Write(const void*, uint32_t) override { return false; }

private:
    const NativeFileOps* m_ops;
    uintptr_t m_handle;
};

}  // namespace

NativeFileSystem* NativeFileSystem::Create(const char* root, const NativeFileOps* ops,
                                           void* context, uint32_t priority) {
    if (ops == nullptr) return nullptr;
    return new NativeFileSystem(root, ops, context, priority);
}

NativeFileSystem::NativeFileSystem(const char* root, const NativeFileOps* ops, void* context,
                                   uint32_t priority)
    : m_root(root != nullptr ? root : ""), m_ops(ops), m_context(context), m_priority(priority) {}

bool NativeFileSystem::MakeFullPath(const char* path, FileString& fullPath) const {
    if (path == nullptr) return false;
    // Without a root there is no folder to stay in, so the path is taken as given.
    if (!m_root.empty() && PathClimbsOutside(path)) {
        TOV_LOG(tov::kLogErr1, "Refused a path that leaves its folder: %s", path);
        return false;
    }
    fullPath = m_root;
    fullPath += path;
    for (char& c : fullPath) {
        if (c == '/') c = '\\';
    }
    return true;
}

bool NativeFileSystem::OpenFile(const char* path, IFile** out) {
    FileString fullPath;
    if (!MakeFullPath(path, fullPath)) return false;
    uintptr_t handle = 0;
    // A success with handle 0 counts as failure, because NativeFile would take it for closed.
    if (!m_ops->open(fullPath.c_str(), m_context, &handle) || handle == 0) return false;
    *out = new NativeFile(m_ops, handle);
    return true;
}

bool NativeFileSystem::QueryFile(const char* path) {
    FileString fullPath;
    return MakeFullPath(path, fullPath) && m_ops->exists(fullPath.c_str(), 0);
}
