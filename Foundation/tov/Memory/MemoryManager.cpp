// The memory manager: takes the application's allocator and keeps the
// process-wide state that tells the entry points whether it is alive.
#include "tov/Memory/MemoryManager.h"

#include <cstdlib>
#include <new>
#include <typeinfo>

#include "tov/Memory/MemoryTracker.h"
#include "tov/Memory/SmallObjectAllocator.h"

namespace tov {
namespace {

MemoryManager* BuildOnRuntimeHeap() {
    void* memory = std::malloc(sizeof(MemoryManager));
    if (memory == nullptr) return nullptr;
    return new (memory) MemoryManager();
}

}  // namespace

// Built after a shutdown, the static keeps the shut-down flag: exit-time
// destructors may still release blocks of the allocator that is gone, and
// those must not reach this one, which never owned them. Its own blocks are
// then never released, which at exit is moot.
MemoryManager* MemoryManager::BuildStatic() {
    static MemoryManager* const s_manager = [] {
        const bool afterShutdown = s_shutDown.load();
        static MemoryManager s_fallback;
        if (afterShutdown) s_shutDown.store(true);
        s_builtAsStatic.store(true);
        return &s_fallback;
    }();
    return s_manager;
}

MemoryManager::MemoryManager() {
    m_allocator = CreateAllocator();
    if (m_allocator != nullptr && typeid(*m_allocator) == typeid(SmallObjectAllocator)) {
        m_pooled = static_cast<SmallObjectAllocator*>(m_allocator);
    }
    if (m_allocator != nullptr) m_allocator->Initialize();
    s_current.store(this);
    s_initialized.store(true);
    s_shutDown.store(false);
    if (m_allocator != nullptr && !m_afterInitializeCalled) {
        m_afterInitializeCalled = true;
        m_allocator->AfterInitialize();
    }
}

MemoryManager::~MemoryManager() {
    // The static manager dies at exit with nothing else to stop releases by
    // later exit-time destructors from reaching it.
    if (s_current.load() == this) s_shutDown.store(true);
    if (m_allocator != nullptr) {
        m_allocator->Shutdown();
        m_pooled = nullptr;
        delete m_allocator;
        m_allocator = nullptr;
    }
}

void MemoryManager::Init() {
    if (!s_initialized.load()) {
        BuildOnRuntimeHeap();
        s_initialized.store(true);
    }
    if (MemoryTracker* tracker = MemoryTracker::Get()) tracker->SetActive(true);
}

void MemoryManager::Shutdown() {
    if (!s_initialized.load() || s_builtAsStatic.load()) return;
    MemoryManager* current = s_current.load();
    if (current != nullptr) {
        if (current->m_allocator != nullptr) {
            current->m_allocator->Shutdown();
            current->m_pooled = nullptr;
            delete current->m_allocator;
            current->m_allocator = nullptr;
        }
        s_shutDown.store(true);
        current->~MemoryManager();
        std::free(current);
    }
    s_current.store(nullptr);
    s_initialized.store(false);
}

void MemoryManager::PerThreadInit() {
    IAllocator* allocator = Get()->m_allocator;
    if (allocator != nullptr) allocator->PerThreadInit();
}

void MemoryManager::PerThreadShutdown() {
    if (s_shutDown.load()) return;
    IAllocator* allocator = Get()->m_allocator;
    if (allocator != nullptr) allocator->PerThreadShutdown();
}

}  // namespace tov
