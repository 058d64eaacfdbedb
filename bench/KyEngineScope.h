// The interned strings and the scene-graph library, started for as long as
// a benchmark program runs.
#pragma once

#include "engine/main/scene/KyAVObject.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tov/Strings/InternedString.h"

namespace bench {

struct KyEngineScope {
    KyEngineScope() {
        tov::InternedStringTable::Init();
        KyMainInit();
    }
    ~KyEngineScope() {
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    KyEngineScope(const KyEngineScope&) = delete;
    KyEngineScope& operator=(const KyEngineScope&) = delete;
};

// The same with the mesh library on the calling thread's task system and a
// default update process, as the note highway's scenes need them.
struct KyMeshEngineScope {
    KyMeshEngineScope() {
        tov::InternedStringTable::Init();
        KyMainInit();
        KySluicewayLibrary::InitWith(nullptr);
        KyMeshLibrary::Init();
        KyAVObject::SetDefaultUpdateProcess(new KyUpdateProcess());
    }
    ~KyMeshEngineScope() {
        KyAVObject::SetDefaultUpdateProcess(nullptr);
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    KyMeshEngineScope(const KyMeshEngineScope&) = delete;
    KyMeshEngineScope& operator=(const KyMeshEngineScope&) = delete;
};

}  // namespace bench
