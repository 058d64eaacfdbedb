// The operating-system version query. A headless desktop passes every
// version test: it answers Windows 7 (6.1).
#pragma once

#include <cstdint>

namespace win32 {

struct OsVersionInfo {
    uint32_t size = sizeof(OsVersionInfo);  // set by the caller
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    uint32_t platformId = 0;  // 2: the NT family
    char servicePack[128] = {};
};

// False when the record's size field is not its own size.
bool GetVersionExA(OsVersionInfo* info);

}  // namespace win32
