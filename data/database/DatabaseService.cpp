// The content database service: its lifecycle and the shape of its tree.
#include "data/database/DatabaseService.h"

#include "data/database/DatabaseScriptTable.h"
#include "data/database/DatabaseTreeHelpers.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONAssetFactory.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONPathHelpers.h"
#include "data/json/JSONString.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"
#include "tov/Log/Logger.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

// Owns the JSON tree of game content and player profiles and runs it as a system service. OnInit
// waits for the services it depends on, merges the default document, lets BuildTree shape the tree
// and load the immediate list, then requests the deferred documents, whose answers come to
// OnAssetLoaded as messages. OnTick updates the profile bindings, steps the command queue and ages
// delayed messages. OnShutdown withdraws the registrations before it releases the tree. What
// differs between the game and a stand-alone program goes through the environment.
TOV_IMPLEMENT_CLASS(DatabaseService, tov::ISystemService)

namespace {

// The answers of the asset factory manager: its own (errors) and the JSON
// factory's, which carry the document.
const tov::MessageHandler<tov::AssetLoadResponse, DatabaseService> s_loadAnswer(
    tov::AssetLoadResponse::kClassID, &DatabaseService::OnAssetLoaded);
const tov::MessageHandler<tov::AssetLoadResponse, DatabaseService> s_documentAnswer(
    JSONFactory::Response::kClassID, &DatabaseService::OnAssetLoaded);

// The service's log module, registered in OnPreInit.
uint16_t g_databaseLogModule = tov::kLogModuleUnknown;

// The user data is the service pointer that BuildTree registers, so the callback has to be
// unregistered before the service goes away; OnShutdown does that.
void CloseDatabaseBridgeCallback(void* userData) {
    static_cast<DatabaseService*>(userData)->OnCloseDatabaseBridge();
}

}  // namespace

DatabaseService::DatabaseService(IDatabaseEnvironment* environment)
    : m_environment(environment),
      m_factory(new JSONFactory()),
      m_responseCategory(tov::AssetLocatorService::MakeResponseCategory()) {
    // A passed environment stays the caller's and has to outlive its use here; the stand-alone one
    // made for a null argument belongs to the service.
    if (m_environment == nullptr) {
        m_ownedEnvironment.reset(new StandaloneDatabaseEnvironment());
        m_environment = m_ownedEnvironment.get();
    }
    m_priority = tov::kDefaultServicePriority;
}

// Repeats releases that OnShutdown makes, which do nothing on members already empty, and clears
// two lists that OnShutdown leaves alone.
DatabaseService::~DatabaseService() {
    ForgetScriptDatabaseService(this);
    // Bindings listen to the tree: they go before it.
    m_staticBinding.reset();
    m_unlocksBinding.reset();
    m_unlockEntriesBinding.reset();
    for (DatabaseEntityBindingPtr& binding : m_profileBindings) binding = nullptr;
    m_delayedMessages.clear();
    m_heldBack.clear();
    m_root = nullptr;
}

DatabaseService* DatabaseService::Find(const tov::ServiceManager* manager) {
    return manager != nullptr ? manager->GetSystemServiceAs<DatabaseService>() : nullptr;
}

uint16_t DatabaseService::GetLogModule() {
    return g_databaseLogModule;
}

int32_t DatabaseService::OnPreInit() {
    // Without a logger the module id stays kLogModuleUnknown, and pre-initialization succeeds all
    // the same.
    if (tov::Logger* logger = tov::GetLogger()) {
        g_databaseLogModule = logger->RegisterModule("DatabaseService");
    }
    return tov::kPreInitSucceeded;
}

int32_t DatabaseService::OnInit() {
    // The Flash UI service stands last so that a count of 2 leaves it out.
    tov::ClassID dependencies[3] = {tov::AssetFactoryManager::kClassID,
                                    tov::MessageService::kClassID, kFlashUIServiceClassID};
    // Without a UI in this program there is no Flash UI service to wait for.
    const size_t dependencyCount = m_environment->GetUIBridge() != nullptr ? 3 : 2;
    for (size_t i = 0; i < dependencyCount; ++i) {
        // State 0 fails the start, and a service not yet past pre-initialization makes this one
        // wait. Nothing is built or registered before the loop ends, so a pending answer leaves
        // nothing to undo.
        const int32_t state = m_manager->GetSystemServiceState(dependencies[i]);
        if (state == 0) {
            TOV_LOG_MODULE(GetLogModule(), tov::kLogErr0,
                           "DatabaseService: service 0x%08X is not registered", dependencies[i]);
            return tov::kStepFailed;
        }
        if (state == tov::kServiceRegistered || state == tov::kServicePreInitialized) {
            return tov::kStepPending;
        }
    }

    // The tree is built on this thread alone; values only start crossing to
    // the loader thread with the first request below.
    JSONThreadSafe.store(false);
    m_root = new JSONObject();
    // The path bindings attach to a root that is still empty; the default document and BuildTree
    // fill it afterwards.
    m_staticBinding.reset(new JSONPathBinding(m_root, "Static"));
    m_unlocksBinding.reset(new JSONPathBinding(m_root, "Static.Unlocks"));
    m_unlockEntriesBinding.reset(new JSONPathBinding(m_root, "Static.Unlocks.Entries"));

    m_messageService = m_manager->GetSystemServiceAs<tov::MessageService>();
    // Subscribed ahead of the requests at the end of this method, so that their answers find a
    // listener.
    m_messageService->Subscribe(this, &m_responseCategory, 0, false);
    m_assetFactoryManager = m_manager->GetSystemServiceAs<tov::AssetFactoryManager>();
    // The result is kept so that OnShutdown unregisters the factory only if it was accepted here.
    m_factoryRegistered =
        tov::AssetFactoryManager::RegisterAssetFactory(m_responseCategory, m_factory);
    // The scripts' "json" table: now when the Lua state exists, else as
    // soon as it is made.
    SetScriptDatabaseService(this);
    // The opener may run inside this call and asks GetDatabaseService for the environment's
    // tables, so the pointer has to be set first. The tree is still an empty root at this point.
    m_environment->RegisterScriptModuleOpener(&OpenDatabaseScriptTable);

    ReadLoadList(DataPath("JSONLoadList.txt"), m_loadList);
    ReadLoadList(DataPath("JSONLoadListDeferred.txt"), m_deferredLoadList);
    if (JSONObjectPtr defaults = LoadJSONObjectFile(DataPath("defaultdb.json"))) {
        m_root->Merge(defaults, true);
    }
    // Has to exist before BuildTree, which merges a clone of it into both profiles.
    m_profileDefaults = new JSONObject();
    BuildTree();

    JSONThreadSafe.store(true);
    for (const tov::utf8string& entry : m_deferredLoadList) {
        // An entry joins the load list even when the folder check below keeps it from being
        // requested.
        m_loadList.push_back(entry);
        if (!IsEntryInsideFolder(entry)) continue;
        RequestLoadAtStartup(tov::FilePath::Combine(DataPath(""), entry));
    }
    TOV_LOG_MODULE(GetLogModule(), tov::kLogLvl0,
                   "DatabaseService: %u documents loaded at start-up, %u requested",
                   static_cast<uint32_t>(m_loadedDocuments.size()),
                   static_cast<uint32_t>(m_pendingLoads.size()));
    return tov::kStepComplete;
}

// The order of steps matters. Profiles come before the modules that add branches to them, the
// immediate documents load before the profile names are bound, and the profile defaults are merged
// after BuildProfileMembers has laid out the empty members.
void DatabaseService::BuildTree() {
    JSONObject* staticRoot = EnsureObjectMember(m_root, "Static");
    EnsureObjectMember(staticRoot, "Songs");
    JSONObject* persistent = EnsureObjectMember(m_root, "Persistent");
    // Two profiles, one per local player, whatever a default document held.
    JSONPtr<JSONArray> profiles = persistent->SetNewArrayMember(JSONKey::Intern("Profiles"));
    // The position in the array is the player number, which GetProfileObject relies on.
    for (int32_t player = 0; player < kPlayerCount; ++player) {
        JSONObjectPtr profile(new JSONObject());
        profile->SetNewObjectMember(JSONKey::Intern("TQProfileSave"));
        profiles->Append(profile);
    }

    // Needs the array filled: AddModuleProfileBranches skips a player whose profile is null, so an
    // earlier call would add no branches.
    m_environment->StartProfileModules(*this);

    JSONObject* tones = EnsureObjectMember(staticRoot, "Tones");
    EnsureObjectMember(tones, "Pedals");
    EnsureObjectMember(tones, "Presets");
    EnsureObjectMember(staticRoot, "Previews");
    staticRoot->SetPath("Stats.Config", JSONObjectPtr(new JSONObject()));

    LoadImmediateList();

    // Resolved targets: "Profiles" holds the objects themselves.
    for (const char* name : {"CurrentProfile", "Profile0"}) {
        // "CurrentProfile" starts out on player 0. As the binding is given the object, code that
        // put another object into the array would leave these names on the old one; change a
        // profile in place.
        persistent->SetBindingMember(JSONKey::Intern(name), GetProfileObject(0), "");
    }
    persistent->SetBindingMember(JSONKey::Intern("Profile1"), GetProfileObject(1), "");

    EnsureObjectMember(m_root, "Transient");
    BuildProfileMembers();
    // A player without a signed-in profile plays on a new one: what
    // "profile.json" gives a new profile (its tone slots among them) is there
    // from the start; a sign-in resets the profile to it again.
    for (int32_t player = 0; player < kPlayerCount; ++player) {
        JSONObject* profile = GetProfileObject(player);
        if (profile == nullptr || m_profileDefaults == nullptr) continue;
        // Each player gets a clone of its own, so the profiles cannot end up sharing nested
        // objects of the defaults.
        JSONValuePtr copy = m_profileDefaults->Clone();
        profile->Merge(copy->AsObject(), true);
    }

    // The empty path answers "Transient" itself, which was ensured above and so is not null.
    JSONObject* transient = GetTransientObject("");
    JSONObjectPtr ui = transient->SetNewObjectMember(JSONKey::Intern("UI"));
    ui->SetNewObjectMember(JSONKey::Intern("MenuData"));
    JSONObjectPtr config = transient->SetNewObjectMember(JSONKey::Intern("Config"));
    // Stays false without a configuration manager or when the setting is absent.
    bool unlockAll = false;
    if (auto* settings = m_manager->GetSystemServiceAs<tov::IConfigManager>()) {
        unlockAll = settings->IsTrue("TQ.Unlocks.UnlockAll", false);
    }
    config->SetBoolMember(JSONKey::Intern("UnlockAll"), unlockAll);

    IDatabaseEntitySource* entities = m_environment->GetEntities();
    for (DatabaseEntityBindingPtr& binding : m_profileBindings) {
        // The entity source may be null, as in the stand-alone environment; the bindings are made
        // even then, because OnTick updates both players.
        binding = new DatabaseEntityBinding(m_messageService, entities);
        binding->SetOwner(this);
    }
    m_commandQueue = new DatabaseCommandQueue();
    m_messageSystem = new DatabaseMessageSystem();

    if (IDatabaseUIBridge* ui = m_environment->GetUIBridge()) {
        ui->RegisterCallback("CloseDatabaseBridge", &CloseDatabaseBridgeCallback, this);
    }

    JSONObjectPtr context(new JSONObject());
    context->SetStringMember(JSONKey::Intern("InitialScreen"), "SCR_LagWarning");
    // Comes last, once the "Transient" branch, the command queue and the message system exist.
    SetMenuContext(context, false);
}

void DatabaseService::BuildProfileMembers() {
    // Runs a build step on both profiles. Persisted names are added outside it, once, because the
    // list of names serves both players.
    auto forEachProfile = [this](auto&& build) {
        for (int32_t player = 0; player < kPlayerCount; ++player) {
            if (JSONObject* profile = GetProfileObject(player)) build(profile);
        }
    };
    auto newObject = [](JSONObject* parent, const char* name) {
        return parent->SetNewObjectMember(JSONKey::Intern(name));
    };
    auto newArray = [](JSONObject* parent, const char* name) {
        return parent->SetNewArrayMember(JSONKey::Intern(name));
    };

    forEachProfile([&](JSONObject* profile) { newObject(newObject(profile, "UI"), "MenuData"); });
    AddPersistedProfileMember("UI");
    for (const char* branch : {"Timeline", "TimelineBass"}) {
        forEachProfile([&](JSONObject* profile) {
            JSONObjectPtr timeline = newObject(profile, branch);
            newArray(timeline, "Entries");
            newArray(timeline, "Pending");
        });
        // Gives eight persisted paths, from "Timeline.Entries" to "TimelineBass.LastSession". The
        // two session members are named for saving but not created here.
        for (const char* member : {"Entries", "Pending", "CurrentSession", "LastSession"}) {
            AddPersistedProfileMember(
                tov::utf8string(tov::utf8string::kFormatted, "%s.%s", branch, member).c_str());
        }
    }
    forEachProfile([&](JSONObject* profile) {
        newObject(profile, "Stats");
        newObject(profile, "StatsBass");
        // A number starting at 0, unlike its neighbours, which start as empty objects.
        profile->SetNumberMember(JSONKey::Intern("FretvaultPoints"), 0);
        newObject(profile, "EarnedFretvaultPointsKeys");
    });
    for (const char* name :
         {"Stats", "StatsBass", "FretvaultPoints", "EarnedFretvaultPointsKeys"}) {
        AddPersistedProfileMember(name);
    }
    forEachProfile([&](JSONObject* profile) { newObject(profile, "PlayedDLCPreviewSongIDs"); });
    AddPersistedProfileMember("PlayedDLCPreviewSongIDs");
    forEachProfile(
        [&](JSONObject* profile) { newArray(newObject(profile, "Strumfair"), "GameStats"); });
    AddPersistedProfileMember("Strumfair.GameStats");
    // Listed for persistence without being created here; the step above makes just "GameStats".
    AddPersistedProfileMember("Strumfair.LocalHighScores");
    forEachProfile([&](JSONObject* profile) {
        for (const char* name : {"Tones", "BassTones", "CustomTones", "DemoTones"}) {
            newArray(profile, name);
        }
    });
    // The first four names are the arrays made above; the last three are persisted names without a
    // member made here.
    for (const char* name :
         {"Tones", "BassTones", "CustomTones", "DemoTones", "Techniques",
          "DLCContentPackageDependencyList", "DLCPlatformPackageDependencyList"}) {
        AddPersistedProfileMember(name);
    }
}

int32_t DatabaseService::OnTick() {
    // Bindings are updated first, so a command run in the same tick finds them current.
    for (int32_t player = 0; player < kPlayerCount; ++player) UpdateProfileBinding(player);
    if (m_commandQueue != nullptr) m_commandQueue->Step(*m_environment);
    // Ask for the delta once per tick: the stand-alone environment measures from its previous
    // call, so a second call at the same clock time gives 0. Its clamp means that after a stall of
    // 0.2 s the messages age by about 0.067 s.
    AgeDelayedMessages(m_environment->GetFrameDelta(m_manager));
    return tov::kStepPending;
}

// Withdraws the ways in first (script pointer, asset factory, subscription, UI callback), then
// releases the objects they lead to. The tests allow for a start that ended before these were set
// up.
int32_t DatabaseService::OnShutdown() {
    ForgetScriptDatabaseService(this);
    if (m_factoryRegistered) {
        tov::AssetFactoryManager::UnregisterAssetFactory(m_responseCategory);
        m_factoryRegistered = false;
    }
    if (m_messageService != nullptr) {
        m_messageService->Unsubscribe(this, &m_responseCategory, false);
    }
    if (IDatabaseUIBridge* ui = m_environment->GetUIBridge()) {
        ui->UnregisterCallback("CloseDatabaseBridge");
    }
    // The bindings hold on to the tree, so they are dropped before the root.
    m_staticBinding.reset();
    m_unlocksBinding.reset();
    m_unlockEntriesBinding.reset();
    // From here on GetProfileObject and GetTransientObject answer null.
    m_root = nullptr;
    m_profileDefaults = nullptr;
    for (DatabaseEntityBindingPtr& binding : m_profileBindings) binding = nullptr;
    m_commandQueue = nullptr;
    m_messageSystem = nullptr;
    m_messageService = nullptr;
    m_assetFactoryManager = nullptr;
    return tov::kStepComplete;
}

// Adding a name again changes nothing, and names keep the order in which they were first added.
// The comparison is on the whole path, so "Strumfair.GameStats" and "Strumfair.LocalHighScores"
// are separate entries.
void DatabaseService::AddPersistedProfileMember(const char* name) {
    if (name == nullptr) return;
    for (const tov::utf8string& listed : m_persistedMembers) {
        if (listed == name) return;
    }
    m_persistedMembers.emplace_back(name);
}

// The read is made for its effect on the movie side; no value comes back. Does nothing without a
// UI.
void DatabaseService::OnCloseDatabaseBridge() {
    if (IDatabaseUIBridge* ui = m_environment->GetUIBridge()) {
        ui->ReadMovieVariable("_global.DatabaseBridge");
    }
}

JSONObject* DatabaseService::GetProfileObject(int32_t player) const {
    // Valid players are 0 and 1; -1 or 2 gives null, as does a tree not yet built or already
    // released.
    if (m_root == nullptr || player < 0 || player >= kPlayerCount) return nullptr;
    JSONArray* profiles = JSONGetArrayAtPath("Persistent.Profiles", m_root);
    if (profiles == nullptr) return nullptr;
    JSONValuePtr profile = profiles->GetAt(static_cast<uint32_t>(player));
    // Returns a plain pointer: the local reference ends here, and the profile stays alive through
    // the array. Hold a counted pointer to keep it longer.
    return profile != nullptr ? profile->AsObject() : nullptr;
}

JSONObject* DatabaseService::GetTransientObject(const char* path) const {
    if (m_root == nullptr) return nullptr;
    JSONObject* transient = JSONGetObjectAtPath("Transient", m_root);
    // A null or empty path means the branch itself. Other paths are relative to it: "UI.MenuData"
    // finds "Transient.UI.MenuData".
    if (transient == nullptr || path == nullptr || *path == '\0') return transient;
    return JSONGetObjectAtPath(path, transient);
}
