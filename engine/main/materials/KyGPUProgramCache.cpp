// The program caches' process-wide settings.
#include "engine/main/materials/KyGPUProgramCache.h"

#include <strings.h>

#include <cstring>

#include "tov/Files/FilePath.h"
#include "tov/System/FileUtilities.h"

namespace {

// The extra byte holds the terminator, so a path of exactly kMaxDirectory (259) characters still
// fits. An empty first byte is the mark for "no folder set".
char s_defaultDirectory[KyGPUProgramCache::kMaxDirectory + 1] = {};

// Each profile accepts the lower ones of its kind; "ps_2_b" and "ps_2_a"
// are siblings, so neither accepts the other, and "ps_3_0" takes "ps_2_a"
// only.
const char* const kVs30[] = {"vs_3_0", "vs_2_a", "vs_2_0", "vs_1_1", nullptr};
const char* const kVs2a[] = {"vs_2_a", "vs_2_0", "vs_1_1", nullptr};
const char* const kVs20[] = {"vs_2_0", "vs_1_1", nullptr};
const char* const kVs11[] = {"vs_1_1", nullptr};
const char* const kPs30[] = {"ps_3_0", "ps_2_a", "ps_2_0", "ps_1_4", "ps_1_3", "ps_1_2", "ps_1_1", nullptr};
const char* const kPs2b[] = {"ps_2_b", "ps_2_0", "ps_1_4", "ps_1_3", "ps_1_2", "ps_1_1", nullptr};
const char* const kPs2a[] = {"ps_2_a", "ps_2_0", "ps_1_4", "ps_1_3", "ps_1_2", "ps_1_1", nullptr};
const char* const kPs20[] = {"ps_2_0", "ps_1_4", "ps_1_3", "ps_1_2", "ps_1_1", nullptr};
// GetValidProfiles also hands out tails of this list by offset, so adding, removing or reordering
// entries here shifts what the lower pixel profiles accept.
const char* const kPs14[] = {"ps_1_4", "ps_1_3", "ps_1_2", "ps_1_1", nullptr};
// Holds just the terminator, so a caller can walk the result for an unknown or null profile
// without a null check.
const char* const kNone[] = {nullptr};

}  // namespace

bool KyGPUProgramCache::ms_bAutoSave = true;
bool KyGPUProgramCache::ms_bWriteProgramText = false;
bool KyGPUProgramCache::ms_bLoadOnCreate = false;
bool KyGPUProgramCache::ms_bLock = false;
bool KyGPUProgramCache::ms_bPrecacheOnSetUp = false;

// The pointer leads into the shared buffer, so a later SetDefaultDirectory changes the text behind
// it.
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
    // An absolute path is stored and still answers false, so false alone does not tell a refused
    // path from an accepted one.
    return tov::FilePath::IsRelative(s_defaultDirectory);
}

bool KyGPUProgramCache::LoadFile() {
    if (IsLoaded()) return true;
    if (!BeginLoad()) return false;
    // Slices of a thousand entries until the file ends.
    while (LoadEntries(1000)) {
    }
    // A failed read also ends the loop, so the cache then counts as loaded with the entries read
    // so far.
    EndLoad();
    return true;
}

const char* const* KyGPUProgramCache::GetValidProfiles(const char* profile) {
    if (profile == nullptr) return kNone;
    struct Entry {
        const char* profile;
        const char* const* valid;
    };
    static const Entry kTable[] = {
        {"vs_3_0", kVs30}, {"vs_2_a", kVs2a}, {"vs_2_0", kVs20},     {"vs_1_1", kVs11},     {"ps_3_0", kPs30},
        {"ps_2_b", kPs2b}, {"ps_2_a", kPs2a}, {"ps_2_0", kPs20},     {"ps_1_4", kPs14},     {"ps_1_3", kPs14 + 1},
        {"ps_1_2", kPs14 + 2}, {"ps_1_1", kPs14 + 3},
    };
    // Case is ignored: "PS_1_2" matches and yields kPs14 + 2, which reads ps_1_2, ps_1_1, null.
    for (const Entry& entry : kTable)
        if (strcasecmp(entry.profile, profile) == 0) return entry.valid;
    return kNone;
}
