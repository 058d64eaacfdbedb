// The process-wide owner of the allocator behind the allocation entry points.
#pragma once

#include <atomic>

#include "tov/Memory/IAllocator.h"

namespace tov {

class SmallObjectAllocator;

class MemoryManager {
public:
    // The current manager; builds a function-local static one when the
    // foundation has not been started (or has been shut down) yet.
    static MemoryManager* Get() {
        if (s_initialized.load()) {
            MemoryManager* current = s_current.load();
            if (current != nullptr) return current;
        }
        return BuildStatic();
    }
    // The foundation library's start-up: builds the manager on the runtime heap.
    static void Init();
    // The last step of the foundation's shutdown; releases afterwards are ignored.
    static void Shutdown();
    static bool IsShutDown() { return s_shutDown.load(); }
    static void PerThreadInit();
    static void PerThreadShutdown();

    IAllocator* GetAllocator() const { return m_allocator; }
    // The allocator again when it is the pooled allocator itself (not one
    // wrapped by a tracker), so the entry points may take its cached path;
    // else null.
    SmallObjectAllocator* GetPooledAllocator() const { return m_pooled; }

    MemoryManager();
    ~MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

private:
    static MemoryManager* BuildStatic();

    // Written on the main thread during library start-up and shutdown, read
    // by every allocating thread on each call: atomics keep those reads well
    // defined, and inline reads keep the entry points short.
    static inline std::atomic<MemoryManager*> s_current{nullptr};
    static inline std::atomic<bool> s_initialized{false};
    static inline std::atomic<bool> s_builtAsStatic{false};
    static inline std::atomic<bool> s_shutDown{false};

    IAllocator* m_allocator = nullptr;
    SmallObjectAllocator* m_pooled = nullptr;  // set and cleared with m_allocator
    bool m_afterInitializeCalled = false;
};

}  // namespace tov
