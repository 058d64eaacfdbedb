// The material registry and its reader/writer lock.
#include "engine/main/materials/KyMaterial.h"

#include <atomic>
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

// The readers inside, and the "no readers" event a writer waits on. The
// count is atomic because a reader leaves without the writer's lock. A
// writer waits for the count itself to be 0 rather than for a flag that a
// leaving reader sets: a flag set late by one reader could announce "no
// readers" while another has just come in.
struct Readers {
    std::atomic<uint32_t> count{0};
    std::mutex eventMutex;
    std::condition_variable noReaders;
};
Readers& GetReaders() {
    static Readers readers;
    return readers;
}

void LockForRead() {
    WriterLock().Lock();
    GetReaders().count.fetch_add(1, std::memory_order_acq_rel);
    WriterLock().Unlock();
}

void UnlockForRead() {
    Readers& readers = GetReaders();
    if (readers.count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Taking the event's mutex orders this notice after a writer's check of
    // the count, so the writer cannot miss it.
    std::lock_guard<std::mutex> guard(readers.eventMutex);
    readers.noReaders.notify_all();
}

}  // namespace

void KyMaterial::LockRegistryForWrite() {
    WriterLock().Lock();
    // A writer that also reads (the nested case) has left its reads by now:
    // readers never ask to write.
    Readers& readers = GetReaders();
    std::unique_lock<std::mutex> guard(readers.eventMutex);
    readers.noReaders.wait(guard, [&readers] { return readers.count.load(std::memory_order_acquire) == 0; });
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
    // A later material of the same name took the item over: it stays.
    LockRegistryForWrite();
    KyMaterial* registered = nullptr;
    if (s_registry != nullptr && s_registry->GetAt(m_kName, registered) && registered == this)
        s_registry->RemoveAt(m_kName);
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
    if (s_registry != nullptr)
        s_registry->ForEach(
            [](const KyFixedString&, KyMaterial* material) { material->ReleaseShaders(); });
    UnlockForRead();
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
        // Still under the lock, so a second thread asking for the name waits
        // and finds this one's material instead of having the library make
        // another; the material's registration takes the lock again, which
        // its owner may.
        KyPointer<KyMaterialLibrary> hold(library);
        material = library->CreateMaterial(name);
        UnlockRegistryForWrite();
        return material;
    }
    if (!s_skipSingleShaderFallback) material = KySingleShaderMaterial::Create(name, false);
    UnlockRegistryForWrite();
    return material;
}
