// The fixed version answer of the headless desktop.
#include "platform/system/Version.h"

namespace win32 {

bool GetVersionExA(OsVersionInfo* info) {
    if (info == nullptr || info->size != sizeof(OsVersionInfo)) return false;
    info->majorVersion = 6;
    info->minorVersion = 1;
    info->buildNumber = 7601;
    info->platformId = 2;
    info->servicePack[0] = '\0';
    return true;
}

}  // namespace win32
