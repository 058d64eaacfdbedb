// The sound libraries' modules kept loaded to the process's end.
#include "platform/system/SoundLibraryLeaks.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace win32 {

namespace {

int KeepSoundModuleLoaded(dl_phdr_info* info, size_t, void*) {
    static const char* const kSoundModules[] = {"libasound_module_", "libpulse"};
    const char* name = info->dlpi_name;
    if (name == nullptr) return 0;
    for (const char* module : kSoundModules) {
        if (std::strstr(name, module) != nullptr) {
            // Already loaded: only marked never to be unloaded.
            dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
        }
    }
    return 0;
}

}  // namespace

void KeepSoundLibraryModulesLoaded() { dl_iterate_phdr(&KeepSoundModuleLoaded, nullptr); }

}  // namespace win32
