// The content database's view of the session's content mounts and bass pack,
// its signed-in players and their profile entities, the options, unlock and
// venue modules' profile branches and script tables, the dialogs' script
// functions and the career's points timeline;
// everything else is still the stand-alone environment's.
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
    // The UI command table, then the behaviour HandleDatabaseCommand of every
    // entity whose model is or derives from "DatabaseCommandHandler" (one
    // without the behaviour is passed over).
    void DispatchCommand(const tov::utf8string& name, JSONObject* command) override;
    // "Options" (the options module), then "Unlocks" and "Venues".
    void StartProfileModules(DatabaseService& database) override;
    // "unlocks", "options" and "venues", then "ShowDialog" and "HideDialog"
    // join the "json" table.
    void AddScriptTables(lua_State* state) override;
    // The career's timeline of the player and class: pending points stamped
    // into the last entry (the session is not committed); an event's
    // completed point added once (negative event ids name no event).
    void RefreshTimelineData(int32_t player, int32_t guitarClass, double now) override;
    // The Play Next options of player 0 (TQPlayNext::BuildCurrentOptions).
    void RefreshPlayNextOptions(DatabaseService& database, int32_t player) override;
    // The career's statistics (TQStats::RefreshProgressStatistics).
    void RefreshProgressStatistics(int32_t player) override;
    // TQRewards::GrantToneDesignerForDownloadedGear.
    void OnGearManifestLoaded() override;
    void SetEventCompletedPointIfNotExist(int32_t player, int32_t eventId,
                                          int32_t guitarClass) override;
};
