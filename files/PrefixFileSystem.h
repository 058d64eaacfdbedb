// Forwards every path to an inner file system with a folder prefix in front of
// it, or, without a prefix, with only its separators converted.
#pragma once

#include <cstdint>

#include "files/IFileSystem.h"

class PrefixFileSystem : public IFileSystem {
public:
    // One trailing separator of the prefix is dropped. A path whose ".."
    // components climb above the prefix is refused.
    static PrefixFileSystem* Create(IFileSystem* inner, const char* prefix, uint32_t priority);
    static PrefixFileSystem* CreateUnprefixed(IFileSystem* inner, uint32_t priority);

    // Independent of the inner file system's priority.
    uint32_t GetPriority() override { return m_priority; }
    bool OpenFile(const char* path, IFile** out) override;
    bool QueryFile(const char* path) override;

private:
    PrefixFileSystem(IFileSystem* inner, const char* prefix, uint32_t priority);
    bool MakeInnerPath(const char* path, FileString& innerPath) const;

    FileString m_prefix;
    bool m_hasPrefix;
    IFileSystemPtr m_inner;
    uint32_t m_priority;
};
