// The database service as the benches of the menus and the career start it:
// one asset loader thread, the service registered and ticking.
#pragma once

#include <memory>

#include "Foundation/tov/tests/AssetLoading/AssetLoadingHarness.h"
#include "data/database/DatabaseService.h"
#include "tov/Object/SmartPointer.h"

namespace benchdb {

// Makes the harness and the database and runs until the database ticks;
// false when the loader does not start or the database never ticks.
inline bool StartDatabase(std::unique_ptr<assetloadtest::LoadingHarness>& harness,
                          tov::SmartPointer<DatabaseService>& database) {
    harness = std::make_unique<assetloadtest::LoadingHarness>(1);
    database = new DatabaseService();
    harness->services->RegisterSystemServiceDefault(DatabaseService::kClassID, database);
    if (!harness->Start()) return false;
    return harness->RunUntil([&] {
        return harness->services->GetSystemServiceState(DatabaseService::kClassID) >=
               tov::kServiceTicking;
    });
}

}  // namespace benchdb
