// The interned strings and the scene-graph library, started for as long as
// a benchmark program runs, on a thread with the small-block caches that the
// program's main thread has from its libraries' start
// (MemoryManager::PerThreadInit). Without them every block the engine took or
// gave back went through its pool's lock, which the program never pays: an
// actor cloned for a cloned model spent a fifth of its time in those locks,
// 14.0-14.1 us a clone against 9.4-9.6 with the caches, where the load from
// files it is measured against kept its 3.6-3.7 k a second.
#pragma once

#include "engine/main/scene/KyAVObject.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tov/Memory/MemoryManager.h"
#include "tov/Strings/InternedString.h"

namespace bench {

struct KyEngineScope {
    KyEngineScope() {
        tov::MemoryManager::PerThreadInit();
        tov::InternedStringTable::Init();
        KyMainInit();
    }
    ~KyEngineScope() {
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
        tov::MemoryManager::PerThreadShutdown();
    }
    KyEngineScope(const KyEngineScope&) = delete;
    KyEngineScope& operator=(const KyEngineScope&) = delete;
};

// The same with the mesh library on the calling thread's task system and a
// default update process, as the note highway's scenes need them.
// The engine scope is the first member: it starts before and ends after the
// libraries started here.
struct KyMeshEngineScope {
    KyMeshEngineScope() {
        KySluicewayLibrary::InitWith(nullptr);
        KyMeshLibrary::Init();
        KyAVObject::SetDefaultUpdateProcess(new KyUpdateProcess());
    }
    ~KyMeshEngineScope() {
        KyAVObject::SetDefaultUpdateProcess(nullptr);
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
    }
    KyMeshEngineScope(const KyMeshEngineScope&) = delete;
    KyMeshEngineScope& operator=(const KyMeshEngineScope&) = delete;

private:
    KyEngineScope m_engine;
};

}  // namespace bench
