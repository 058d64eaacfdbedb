// The content database's view of the session's content mounts and bass pack,
// its signed-in players and their profile entities, and the dialogs' script
// functions; everything else is still the stand-alone environment's.
#pragma once

#include "data/database/DatabaseEnvironment.h"

class SessionDatabaseEnvironment : public StandaloneDatabaseEnvironment {
public:
    using StandaloneDatabaseEnvironment::StandaloneDatabaseEnvironment;

    // Mounted, its manifests still loading.
    bool IsBassPackMounted() override;
    // Ready: its manifests are in.
    bool IsBassPackInstalled() override;
    bool AreContentMountsActive() override;
    // The packages mounted at run time, in mounting order.
    void GetMountedContentPackages(DatabaseContentPackages& packages) override;
    bool IsPlayerSignedIn() override;
    DatabaseEntityID GetProfileEntityID(int32_t player) override;
    // "ShowDialog" and "HideDialog" join the "json" table.
    void AddScriptTables(lua_State* state) override;
};
