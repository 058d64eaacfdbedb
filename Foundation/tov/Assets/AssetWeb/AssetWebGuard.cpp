// The guard's named locks: one lock file per name in the user's runtime
// folder, held with flock().
#include "tov/Assets/AssetWeb/AssetWebGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tov/Log/Log.h"

namespace tov {
namespace {

// Names hold separators, so the file is named by the name's 64-bit FNV-1a.
uint64_t HashName(const utf8string& name) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char byte : name) {
        hash ^= static_cast<uint8_t>(byte);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

utf8string LockFilePath(const utf8string& name) {
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (folder == nullptr || folder[0] != '/') folder = "/tmp";
    return utf8string(utf8string::kFormatted, "%s/fretvault-aweb-%016llx.lock", folder,
                      static_cast<unsigned long long>(HashName(name)));
}

}  // namespace

AssetWebGuard::~AssetWebGuard() {
    Close();
}

bool AssetWebGuard::Create(const utf8string& baseName) {
    Close();
    for (int32_t index = 1; index <= kMaxIndex; ++index) {
        utf8string name(utf8string::kFormatted, "%s_%d", baseName.c_str(), index);
        const utf8string path = LockFilePath(name);
        // No symbolic links: the folder may be shared with other users.
        const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            TOV_LOG(kLogErr1, "AssetWeb: cannot make the lock file %s of %s: %s", path.c_str(),
                    name.c_str(), std::strerror(errno));
            return false;
        }
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            m_descriptor = descriptor;
            m_index = index;
            m_name = std::move(name);
            return true;
        }
        close(descriptor);
    }
    TOV_LOG(kLogErr1, "AssetWeb: every guard name of %s is held", baseName.c_str());
    return false;
}

void AssetWebGuard::Close() {
    if (m_descriptor >= 0) {
        flock(m_descriptor, LOCK_UN);
        close(m_descriptor);
    }
    m_descriptor = -1;
    m_index = 0;
    m_name.clear();
}

}  // namespace tov
