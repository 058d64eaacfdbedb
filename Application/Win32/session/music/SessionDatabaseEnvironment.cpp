// The session's answers to the content database about mounted content.
#include "Application/Win32/session/music/SessionDatabaseEnvironment.h"

#include "Application/Win32/content/ContentMounts.h"
#include "Application/Win32/content/FileSystemSetup.h"
#include "Application/Win32/profiles/DialogTable.h"
#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/session/music/MusicService.h"
#include "data/modules/TQOptions.h"
#include "data/modules/TQUICommandTable.h"
#include "data/modules/TQUnlocks.h"
#include "data/modules/TQVenues.h"
#include "runtime/tun/Behavior/BehaviorAPI.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"

namespace {

constexpr tun::BehaviorID kHandleDatabaseCommand = 0x8AF489D5;
constexpr tun::FlatModelID kCommandHandlerMixin = 0x5E34E34B;

}  // namespace

bool SessionDatabaseEnvironment::IsBassPackMounted() {
    return IsBassPackPending();
}

bool SessionDatabaseEnvironment::IsBassPackInstalled() {
    return IsBassPackReady();
}

bool SessionDatabaseEnvironment::AreContentMountsActive() {
    return ::AreContentMountsActive();
}

void SessionDatabaseEnvironment::GetMountedContentPackages(DatabaseContentPackages& packages) {
    ContentStringList names;
    ContentStringList paths;
    ListContentMountNames(names);
    ListContentMountPaths(paths);
    for (size_t i = 0; i < names.size() && i < paths.size(); ++i) {
        packages.push_back({names[i], paths[i]});
    }
}

bool SessionDatabaseEnvironment::IsPlayerSignedIn() {
    const TQProfileService_Win32* profiles =
        TQProfileService_Win32::Find(TQMusicService::GetServiceManager());
    return profiles != nullptr && (profiles->IsPlayerSignedIn(0) || profiles->IsPlayerSignedIn(1));
}

DatabaseEntityID SessionDatabaseEnvironment::GetProfileEntityID(int32_t player) {
    const TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr ? session->GetProfileEntityID(player) : kInvalidDatabaseEntityID;
}

void SessionDatabaseEnvironment::DispatchCommand(const tov::utf8string& name,
                                                 JSONObject* command) {
    TQUICommandTable::Dispatch(name.c_str(), command);
    const TQMusicService* session = TQMusicService::GetSession();
    tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
    if (entities == nullptr) return;
    BehaviorAPI::EntityIDList ids;
    BehaviorAPI::FindEntitiesByModel("DatabaseCommandHandler", ids);
    for (const tun::EntityID id : ids) {
        tun::Entity* entity = entities->LookupEntity(id);
        const tun::FlatModel* model = entity != nullptr ? entity->GetModel() : nullptr;
        if (model == nullptr || model->GetBehaviorDescriptor(kHandleDatabaseCommand) == nullptr)
            continue;
        entity->CallImmediateBehavior(kHandleDatabaseCommand, kCommandHandlerMixin, nullptr, 0, 0);
    }
}

void SessionDatabaseEnvironment::StartProfileModules(DatabaseService& database) {
    TQOptions::RegisterOptionsSection(database);
    TQUnlocks::InitProfileUnlocks(database);
    TQVenues::InitProfileVenues(database);
}

void SessionDatabaseEnvironment::AddScriptTables(lua_State* state) {
    TQUnlocks::RegisterLuaFunctions(state);
    TQOptions::OpenScriptModule(state);
    TQVenues::RegisterLuaFunctions(state);
    TQRegisterDialogScriptFunctions(state);
}
