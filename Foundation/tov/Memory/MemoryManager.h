// The process-wide owner of the allocator behind the allocation entry points.
#pragma once

#include "tov/Memory/IAllocator.h"

namespace tov {

class MemoryManager {
public:
    // The current manager; builds a function-local static one when the
    // foundation has not been started (or has been shut down) yet.
    static MemoryManager* Get();
    // The foundation library's start-up: builds the manager on the runtime heap.
    static void Init();
    // The last step of the foundation's shutdown; releases afterwards are ignored.
    static void Shutdown();
    static bool IsShutDown();
    static void PerThreadInit();
    static void PerThreadShutdown();

    IAllocator* GetAllocator() const { return m_allocator; }

    MemoryManager();
    ~MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

private:
    IAllocator* m_allocator = nullptr;
    bool m_afterInitializeCalled = false;
};

}  // namespace tov
