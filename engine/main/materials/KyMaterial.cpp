// The material registry and its reader/writer lock.
#include "engine/main/materials/KyMaterial.h"

#include <condition_variable>
#include <mutex>

#include "engine/main/containers/KyTHashMap.h"
#include "engine/main/materials/KyGPUProgramCache.h"
#include "engine/main/materials/KyMaterialLibrary.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "tov/Threads/CriticalSection.h"

const KyRTTI KyMaterial::ms_RTTI("KyMaterial", nullptr);

namespace {

using Registry = KyTHashMap<KyFixedString, KyMaterial*, KyHandleHashTraits>;

// Made by the module start-up, deleted by its shutdown. Read under the
// reader lock, changed under the writer lock.
Registry* s_registry = nullptr;
bool s_skipSingleShaderFallback = true;  // main thread

// The writer's lock: held for a whole write, and by a reader only while it
// counts itself in, so a waiting writer holds new readers back.
tov::CriticalSection& WriterLock() {
    static tov::CriticalSection lock;
    return lock;
}

// The readers inside. The count changes under its own mutex so that "no
// reader" is never announced while one has just entered.
struct Readers {
    std::mutex mutex;
    std::condition_variable none;
    uint32_t count = 0;
};
Readers& GetReaders() {
    static Readers readers;
    return readers;
}

void LockForRead() {
    WriterLock().Lock();
    Readers& readers = GetReaders();
    {
        std::lock_guard<std::mutex> guard(readers.mutex);
        ++readers.count;
    }
    WriterLock().Unlock();
}

void UnlockForRead() {
    Readers& readers = GetReaders();
    std::lock_guard<std::mutex> guard(readers.mutex);
    if (--readers.count == 0) readers.none.notify_all();
}

}  // namespace

void KyMaterial::LockRegistryForWrite() {
    WriterLock().Lock();
    Readers& readers = GetReaders();
    std::unique_lock<std::mutex> guard(readers.mutex);
    readers.none.wait(guard, [&readers] { return readers.count == 0; });
}

void KyMaterial::UnlockRegistryForWrite() {
    WriterLock().Unlock();
}

KyMaterial::KyMaterial(const KyFixedString& name) : m_kName(name) {
    LockRegistryForWrite();
    if (s_registry != nullptr) s_registry->SetAt(m_kName, this);
    UnlockRegistryForWrite();
}

KyMaterial::~KyMaterial() {
    LockRegistryForWrite();
    if (s_registry != nullptr) s_registry->RemoveAt(m_kName);
    UnlockRegistryForWrite();
}

KyMaterial* KyMaterial::GetMaterial(const KyFixedString& name) {
    if (!name.Exists() || name.GetLength() == 0) return nullptr;
    KyMaterial* material = nullptr;
    LockForRead();
    if (s_registry != nullptr) s_registry->GetAt(name, material);
    UnlockForRead();
    return material;
}

void KyMaterial::UnloadShadersForAllMaterials() {
    LockForRead();
    if (s_registry != nullptr) s_registry->ForEach([](const KyFixedString&, KyMaterial* material) { material->UnloadShaders(); });
    UnlockForRead();
}

uint32_t KyMaterial::GetRegisteredCount() {
    LockForRead();
    const uint32_t count = s_registry != nullptr ? s_registry->GetCount() : 0;
    UnlockForRead();
    return count;
}

bool KyMaterial::CreateRegistry() {
    LockRegistryForWrite();
    if (s_registry == nullptr) s_registry = tov::NewObject<Registry>(37);
    UnlockRegistryForWrite();
    KyGPUProgramCache::SetDefaultDirectory(nullptr);
    return s_registry != nullptr;
}

void KyMaterial::DestroyRegistry() {
    LockRegistryForWrite();
    tov::DeleteObject(s_registry);
    s_registry = nullptr;
    UnlockRegistryForWrite();
}

KyPointer<KyMaterial> KyMaterial::GetOrCreateMaterial(const KyFixedString& name) {
    if (!name.Exists() || name.GetLength() == 0) return nullptr;
    LockRegistryForWrite();
    KyPointer<KyMaterial> material = GetMaterial(name);
    if (material) {
        UnlockRegistryForWrite();
        return material;
    }
    KyMaterialLibrary* library = KyMaterialLibrary::FindLibraryListing(name);
    if (library != nullptr) {
        // The library registers what it makes, which takes the lock again.
        KyPointer<KyMaterialLibrary> hold(library);
        UnlockRegistryForWrite();
        return library->CreateMaterial(name);
    }
    if (!s_skipSingleShaderFallback) material = KySingleShaderMaterial::Create(name, false);
    UnlockRegistryForWrite();
    return material;
}

void KyMaterial::SetSkipSingleShaderFallback(bool skip) {
    s_skipSingleShaderFallback = skip;
}

bool KyMaterial::GetSkipSingleShaderFallback() {
    return s_skipSingleShaderFallback;
}
