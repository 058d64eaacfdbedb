// The program caches' process-wide settings.
#include "engine/main/materials/KyGPUProgramCache.h"

#include <cstring>

#include "tov/Files/FilePath.h"
#include "tov/System/FileUtilities.h"

namespace {

char s_defaultDirectory[KyGPUProgramCache::kMaxDirectory + 1] = {};

}  // namespace

bool KyGPUProgramCache::ms_bAutoSave = true;
bool KyGPUProgramCache::ms_bWriteProgramText = false;
bool KyGPUProgramCache::ms_bLoadOnCreate = false;
bool KyGPUProgramCache::ms_bLock = false;

const char* KyGPUProgramCache::GetDefaultDirectory() {
    return s_defaultDirectory[0] != '\0' ? s_defaultDirectory : nullptr;
}

bool KyGPUProgramCache::SetDefaultDirectory(const char* path) {
    if (path == nullptr) {
        s_defaultDirectory[0] = '\0';
        return false;
    }
    // A cut path would name another folder.
    if (std::strlen(path) > kMaxDirectory) return false;
    std::strcpy(s_defaultDirectory, path);
    tov::FilePath::Standardize(s_defaultDirectory);
    return tov::FilePath::IsRelative(s_defaultDirectory);
}
