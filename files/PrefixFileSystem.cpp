// Prefix folders: path reshaping in front of an inner file system.
#include "files/PrefixFileSystem.h"

#include "files/PathRules.h"
#include "tov/Log/Log.h"

// Rewrites a path and passes it to the inner file system, which does the real opening and
// querying. OpenFile and QueryFile share MakeInnerPath, so both accept and refuse the same paths
// there. Whether a prefix exists is kept in m_hasPrefix, apart from its text, because an empty
// prefix still brings a separator and the climbing check, while CreateUnprefixed brings neither.
PrefixFileSystem* PrefixFileSystem::Create(IFileSystem* inner, const char* prefix,
                                           uint32_t priority) {
    if (inner == nullptr) return nullptr;
    return new PrefixFileSystem(inner, prefix != nullptr ? prefix : "", priority);
}

PrefixFileSystem* PrefixFileSystem::CreateUnprefixed(IFileSystem* inner, uint32_t priority) {
    if (inner == nullptr) return nullptr;
    return new PrefixFileSystem(inner, nullptr, priority);
}

PrefixFileSystem::PrefixFileSystem(IFileSystem* inner, const char* prefix, uint32_t priority)
    : m_hasPrefix(prefix != nullptr), m_inner(inner), m_priority(priority) {
    if (prefix != nullptr) {
        m_prefix = prefix;
        // MakeInnerPath adds its own separator, so data/ is kept as data.
        if (!m_prefix.empty() && (m_prefix.back() == '/' || m_prefix.back() == '\\')) {
            m_prefix.pop_back();
        }
    }
}

bool PrefixFileSystem::MakeInnerPath(const char* path, FileString& innerPath) const {
    if (path == nullptr) return false;
    // One leading separator is dropped, so prefix data and path /maps/a.txt give data\maps\a.txt.
    if (*path == '/' || *path == '\\') ++path;
    if (m_hasPrefix) {
        if (PathClimbsOutside(path)) {
            TOV_LOG(tov::kLogErr1, "Refused a path that leaves its folder: %s", path);
            return false;
        }
        innerPath = m_prefix;
        innerPath += '\\';
    }
    // Appends, so without a prefix the caller must pass an empty string.
    innerPath += path;
    for (char& c : innerPath) {
        if (c == '/') c = '\\';
    }
    return true;
}

bool PrefixFileSystem::OpenFile(const char* path, IFile** out) {
    FileString innerPath;
    return MakeInnerPath(path, innerPath) && m_inner->OpenFile(innerPath.c_str(), out);
}

bool PrefixFileSystem::QueryFile(const char* path) {
    FileString innerPath;
    return MakeInnerPath(path, innerPath) && m_inner->QueryFile(innerPath.c_str());
}
