// The sound libraries' modules kept loaded to the process's end, and the
// walk of the loaded modules that keeps them.
#include "platform/system/SoundLibraryLeaks.h"

#include "platform/system/KeepModulesLoaded.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace win32 {

namespace {

struct ModuleNames {
    const char* const* parts;
    int count;
};

int KeepModuleLoaded(dl_phdr_info* info, size_t, void* context) {
    const auto* names = static_cast<const ModuleNames*>(context);
    const char* name = info->dlpi_name;
    if (name == nullptr) return 0;
    for (int i = 0; i < names->count; ++i) {
        if (std::strstr(name, names->parts[i]) != nullptr) {
            // Already loaded: only marked never to be unloaded.
            dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
        }
    }
    return 0;
}

}  // namespace

void KeepModulesLoaded(const char* const* nameParts, int count) {
    ModuleNames names{nameParts, count};
    dl_iterate_phdr(&KeepModuleLoaded, &names);
}

void KeepSoundLibraryModulesLoaded() {
    static const char* const kSoundModules[] = {"libasound_module_", "libpulse"};
    KeepModulesLoaded(kSoundModules, 2);
}

}  // namespace win32
