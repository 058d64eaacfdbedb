// The memory manager: takes the application's allocator and keeps the
// process-wide state that tells the entry points whether it is alive.
#include "tov/Memory/MemoryManager.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace tov {
namespace {

// Written on the main thread during library start-up and shutdown, read by
// every allocating thread: atomics keep those reads well defined.
std::atomic<MemoryManager*> g_current{nullptr};
std::atomic<bool> g_initialized{false};
std::atomic<bool> g_builtAsStatic{false};
std::atomic<bool> g_shutDown{false};

MemoryManager* BuildOnRuntimeHeap() {
    void* memory = std::malloc(sizeof(MemoryManager));
    if (memory == nullptr) return nullptr;
    return new (memory) MemoryManager();
}

}  // namespace

MemoryManager::MemoryManager() {
    m_allocator = CreateAllocator();
    if (m_allocator != nullptr) m_allocator->Initialize();
    g_current.store(this);
    g_initialized.store(true);
    g_shutDown.store(false);
    if (m_allocator != nullptr && !m_afterInitializeCalled) {
        m_afterInitializeCalled = true;
        m_allocator->AfterInitialize();
    }
}

MemoryManager::~MemoryManager() {
    if (m_allocator != nullptr) {
        m_allocator->Shutdown();
        delete m_allocator;
        m_allocator = nullptr;
    }
}

MemoryManager* MemoryManager::Get() {
    if (g_initialized.load()) {
        MemoryManager* current = g_current.load();
        if (current != nullptr) return current;
    }
    static MemoryManager s_fallback;
    g_builtAsStatic.store(true);
    return &s_fallback;
}

void MemoryManager::Init() {
    if (!g_initialized.load()) {
        BuildOnRuntimeHeap();
        g_initialized.store(true);
    }
}

void MemoryManager::Shutdown() {
    if (!g_initialized.load() || g_builtAsStatic.load()) return;
    MemoryManager* current = g_current.load();
    if (current != nullptr) {
        if (current->m_allocator != nullptr) {
            current->m_allocator->Shutdown();
            delete current->m_allocator;
            current->m_allocator = nullptr;
        }
        g_shutDown.store(true);
        current->~MemoryManager();
        std::free(current);
    }
    g_current.store(nullptr);
    g_initialized.store(false);
}

bool MemoryManager::IsShutDown() { return g_shutDown.load(); }

void MemoryManager::PerThreadInit() {
    IAllocator* allocator = Get()->m_allocator;
    if (allocator != nullptr) allocator->PerThreadInit();
}

void MemoryManager::PerThreadShutdown() {
    if (g_shutDown.load()) return;
    IAllocator* allocator = Get()->m_allocator;
    if (allocator != nullptr) allocator->PerThreadShutdown();
}

}  // namespace tov
