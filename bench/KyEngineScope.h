// The interned strings and the scene-graph library, started for as long as
// a benchmark program runs.
#pragma once

#include "engine/main/system/KyMain.h"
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

}  // namespace bench
