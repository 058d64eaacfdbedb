// The session's answers to the content database about mounted content.
#include "Application/Win32/session/music/SessionDatabaseEnvironment.h"

#include "Application/Win32/content/ContentMounts.h"
#include "Application/Win32/content/FileSystemSetup.h"
#include "Application/Win32/profiles/DialogTable.h"
#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/session/career/SessionCareer.h"
#include "Application/Win32/session/career/SessionPlayNext.h"
#include "Application/Win32/session/music/MusicService.h"
#include "data/modules/TQOptions.h"
#include "data/modules/TQPlayNext.h"
#include "data/modules/TQSongs.h"
#include "data/modules/TQUICommandTable.h"
#include "data/modules/TQRewards.h"
#include "data/modules/TQUnlocks.h"
#include "data/modules/TQVenues.h"
#include "game/career/events/TQEventsScript.h"
#include "game/career/stats/TQRewards.h"
#include "game/career/stats/TQStats.h"
#include "game/career/stats/TQTimeline.h"

// Answers the content database's questions by asking the running program each time, keeping no
// state of its own here. Questions about mounted content go to the mount functions, those about
// players to the profile service and the music session, and career updates to the timeline,
// statistics and reward code, on the world from TQGetSessionCareerWorld. The profile service and
// the session may be absent, and those paths then give a neutral answer instead of failing.
bool SessionDatabaseEnvironment::IsBassPackMounted() {
    return IsBassPackPending();
}

bool SessionDatabaseEnvironment::IsBassPackInstalled() {
    return IsBassPackReady();
}

bool SessionDatabaseEnvironment::AreContentMountsActive() {
    // The leading :: picks the free function; without it the name would find this method and call
    // itself without end.
    return ::AreContentMountsActive();
}

void SessionDatabaseEnvironment::GetMountedContentPackages(DatabaseContentPackages& packages) {
    ContentStringList names;
    ContentStringList paths;
    ListContentMountNames(names);
    ListContentMountPaths(paths);
    // Names and paths come as two separate lists and are paired by index, so both must be in the
    // same order. The loop ends with the shorter one: three names and two paths give two packages.
    // Entries are appended, and whatever the caller already had in packages stays.
    for (size_t i = 0; i < names.size() && i < paths.size(); ++i) {
        packages.push_back({names[i], paths[i]});
    }
}

bool SessionDatabaseEnvironment::IsPlayerSignedIn() {
    const TQProfileService_Win32* profiles =
        TQProfileService_Win32::Find(TQMusicService::GetServiceManager());
    // One signed-in player out of 0 and 1 is enough. Without a profile service the answer is
    // false.
    return profiles != nullptr && (profiles->IsPlayerSignedIn(0) || profiles->IsPlayerSignedIn(1));
}

DatabaseEntityID SessionDatabaseEnvironment::GetProfileEntityID(int32_t player) {
    const TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr ? session->GetProfileEntityID(player) : kInvalidDatabaseEntityID;
}

// The command table runs first with the name and the command; the entities' handlers follow and
// are given only the entity manager. Without a session the table still gets the command, and the
// second step receives a null manager.
void SessionDatabaseEnvironment::DispatchCommand(const tov::utf8string& name,
                                                 JSONObject* command) {
    TQUICommandTable::Dispatch(name.c_str(), command);
    const TQMusicService* session = TQMusicService::GetSession();
    TQUICommandTable::DispatchToCommandHandlers(session != nullptr ? session->GetEntityManager()
                                                                   : nullptr);
}

void SessionDatabaseEnvironment::StartProfileModules(DatabaseService& database) {
    TQOptions::RegisterOptionsSection(database);
    TQUnlocks::InitProfileUnlocks(database);
    TQVenues::InitProfileVenues(database);
}

void SessionDatabaseEnvironment::AddScriptTables(lua_State* state) {
    TQUnlocks::RegisterLuaFunctions(state);
    TQRewards::RegisterLuaFunctions(state);
    TQOptions::OpenScriptModule(state);
    TQVenues::RegisterLuaFunctions(state);
    TQSongs::RegisterLuaFunctions(state);
    TQPlayNext::RegisterLuaFunctions(state);
    TQEvents::RegisterLuaFunctions(state);
    TQRegisterDialogScriptFunctions(state);
}

void SessionDatabaseEnvironment::RefreshTimelineData(int32_t player, int32_t guitarClass,
                                                     double now) {
    TQTimeline::StampPendingPoints({TQGetSessionCareerWorld(), player, guitarClass}, now);
}

// The database goes unused, since the builder is given only the player.
void SessionDatabaseEnvironment::RefreshPlayNextOptions(DatabaseService&, int32_t player) {
    TQSessionBuildPlayNextOptions(player);
}

void SessionDatabaseEnvironment::RefreshProgressStatistics(int32_t player) {
    TQStats::RefreshProgressStatistics(TQGetSessionCareerWorld(), player);
}

void SessionDatabaseEnvironment::OnGearManifestLoaded() {
    TQRewards::GrantToneDesignerForDownloadedGear(TQGetSessionCareerWorld());
}

// Whether the point already exists is not checked here; that is left to AddEventCompletedPoint.
void SessionDatabaseEnvironment::SetEventCompletedPointIfNotExist(int32_t player, int32_t eventId,
                                                                  int32_t guitarClass) {
    // The test must come before the cast to unsigned, where -1 would turn into 4294967295 and pass
    // for an event id. Zero counts as a valid id.
    if (eventId < 0) return;
    TQTimeline::AddEventCompletedPoint({TQGetSessionCareerWorld(), player, guitarClass},
                                       static_cast<uint32_t>(eventId));
}
