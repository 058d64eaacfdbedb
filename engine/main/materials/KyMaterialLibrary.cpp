// The material libraries and their process-wide list.
#include "engine/main/materials/KyMaterialLibrary.h"

#include <cstring>

namespace {

// Doubles when full, starting at 1; changed under the registry's writer lock.
KyMaterialLibrary** s_libraries = nullptr;
uint32_t s_count = 0;
uint32_t s_capacity = 0;

}  // namespace

KyMaterialLibrary::KyMaterialLibrary(const KyFixedString& name) : m_kName(name) {
    KyMaterial::LockRegistryForWrite();
    // The capacity runs 0, 1, 2, 4, 8, so the fifth library grows the block from 4 to 8 entries.
    if (s_count == s_capacity) {
        const uint32_t capacity = s_capacity == 0 ? 1 : s_capacity * 2;
        auto* grown = static_cast<KyMaterialLibrary**>(tov::Realloc(s_libraries, sizeof(KyMaterialLibrary*) * capacity));
        // When Realloc fails the old block stays valid, so pointer and capacity change together
        // and only on success. The count then still equals the capacity and the library is not
        // listed.
        if (grown != nullptr) {
            s_libraries = grown;
            s_capacity = capacity;
        }
    }
    if (s_count < s_capacity) s_libraries[s_count++] = this;
    KyMaterial::UnlockRegistryForWrite();
}

KyMaterialLibrary::~KyMaterialLibrary() {
    KyMaterial::LockRegistryForWrite();
    for (uint32_t i = 0; i < s_count; ++i) {
        if (s_libraries[i] != this) continue;
        // Removing entry 0 of three moves entry 2 into its place and leaves a count of 2, so the
        // search order of the remaining libraries can change.
        s_libraries[i] = s_libraries[--s_count];
        break;
    }
    KyMaterial::UnlockRegistryForWrite();
}

KyMaterialLibrary* KyMaterialLibrary::FindLibraryListing(const KyFixedString& name) {
    for (uint32_t i = 0; i < s_count; ++i) {
        KyMaterialLibrary* library = s_libraries[i];
        const uint32_t count = library->GetMaterialCount();
        for (uint32_t m = 0; m < count; ++m) {
            const char* listed = library->GetMaterialName(m);
            // Material names are plain C strings here, so the texts are compared. An index without
            // a name is skipped.
            if (listed != nullptr && std::strcmp(listed, name.GetText()) == 0) return library;
        }
    }
    return nullptr;
}

void KyMaterialLibrary::RemoveAllLibraries() {
    KyMaterial::LockRegistryForWrite();
    tov::Free(s_libraries);
    s_libraries = nullptr;
    // With a count of 0, the destructor of a library that outlives the list finds no entry and
    // frees nothing.
    s_count = 0;
    s_capacity = 0;
    KyMaterial::UnlockRegistryForWrite();
}
