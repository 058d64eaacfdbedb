// The cross-process guard of the metadata store's writing mode: a named lock
// that only one store at a time may hold.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

namespace tov {

class AssetWebGuard {
public:
    // Tried names end in "_1", "_2" ... up to this number.
    static constexpr int32_t kMaxIndex = 64;

    AssetWebGuard() = default;
    ~AssetWebGuard();
    AssetWebGuard(const AssetWebGuard&) = delete;
    AssetWebGuard& operator=(const AssetWebGuard&) = delete;

    // Tries the names "<baseName>_1", "<baseName>_2" ... in turn and keeps
    // the first that no store holds, with its number. False when no name can
    // be taken (the lock files cannot be made, or every number is held).
    bool Create(const utf8string& baseName);
    // Lets the name go; other stores may then take it.
    void Close();

    bool IsOpen() const { return m_descriptor >= 0; }
    // 0 while closed.
    int32_t GetIndex() const { return m_index; }
    const utf8string& GetName() const { return m_name; }

private:
    // An flock() on a lock file: the system lets it go when the process
    // ends, however it ends.
    int m_descriptor = -1;
    int32_t m_index = 0;
    utf8string m_name;
};

}  // namespace tov
