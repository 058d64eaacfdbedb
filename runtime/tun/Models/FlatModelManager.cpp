// The flat-model manager: records, registries, loading and publishing
// models, entity creation, asynchronous requests and reloads.
//
// Index:
//   [Service]       construction, pre-initialisation, initialisation, shutdown
//   [Lookups]       models and the name/id records
//   [Loading]       paths, files, publishing
//   [Registration]  names, types, builtin models
//   [Entities]      the entity factory
//   [Requests]      asynchronous requests, locator and load answers, reloads
#include "runtime/tun/Models/FlatModelManager.h"

#include <strings.h>

#include <vector>

#include "runtime/tun/Entities/BuiltinModel.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Messages/CategoryRules.h"
#include "runtime/tun/Messages/FactoryMessages.h"
#include "runtime/tun/Models/FlatModelFactory.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Properties/AssocProperty.h"
#include "runtime/tun/Properties/TypedProperty.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetLocationMap.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

// Keeps the published flat models in two maps, by name and by id, together with the id and name
// records, and makes entities and property values from them. A model gets in by a direct call that
// reads its file on the spot, or by a request posted to the asset factory manager, whose answer
// comes back as a message and is published, reloaded or forwarded there. Both ways end in
// AddModel, which refuses a model that clashes with the records. Start-up either registers a model
// factory or asks the locator for the model files, with the scheduler paused until the answer
// arrives. Records are guarded by the model lock and the entity factory by a lock of its own.
TOV_IMPLEMENT_CLASS(tun::FlatModelManager, tov::ISystemService)

namespace tun {

namespace {

const tov::AssetMessageHandler<tov::AssetLocatorResponse, FlatModelManager> s_modelLookupHandler(
    tov::kAssetLocatorResultType, &FlatModelManager::HandleAssetLookupMsg);
const tov::MessageHandler<tov::AssetLoadResponse, FlatModelManager> s_modelLoadHandler(
    tov::AssetLoadResponse::kClassID, &FlatModelManager::HandleAssetLoadMsg);
const tov::MessageHandler<FlatModelFactoryResponse, FlatModelManager> s_modelFactoryHandler(
    FlatModelFactoryResponse::kClassID, &FlatModelManager::HandleFlatModelFactoryMsg);

// What every framework send uses: delivered at the next message tick.
constexpr int32_t kModelRequestQos = static_cast<int32_t>(0x80000007u);
constexpr tov::ClassID kAssetLocatorClassID = tov::kAssetLocatorServiceClassID;

using EntityList =
    std::vector<tov::SmartPointer<Entity>, tov::StdAllocator<tov::SmartPointer<Entity>>>;

// Returns a copy, not a reference, because callers hold the lock only until they return. For a map
// of smart pointers the copy is a counted one, so the object found stays alive even if another
// thread erases the entry right afterwards.
template <typename MapT>
auto FindValue(const MapT& map, const typename MapT::key_type& key,
               const typename MapT::mapped_type& missing) {
    auto found = map.find(key);
    return found != map.end() ? found->second : missing;
}

}  // namespace

//===-- [Service] --------------------------------------------------------===//

FlatModelManager::FlatModelManager() {
    m_priority = kPriority;
    // The value types have to be known before a model is read, so they are registered as early as
    // the object exists and not in an initialisation step.
    RegisterTypeGroups();
}

FlatModelManager::~FlatModelManager() {
    // Models outlive the manager in entities that still hold them: they
    // must not ask it anything afterwards.
    for (auto& entry : m_modelsByName) entry.second->SetManager(nullptr);
    // A model may be left in only one map, since RemoveModel treats the two separately, so both
    // are walked. Clearing the manager twice on the same model changes nothing.
    for (auto& entry : m_modelsById) entry.second->SetManager(nullptr);
}

// Each tag type gives two property classes, a single value and an associative one: 12 basic tags
// and 6 geometry tags make 36 registrations. Each group has a flag, because RegisterPropertyType
// replaces what it finds: a second run without the flags would overwrite a creator registered for
// the same class in the meantime.
void FlatModelManager::RegisterTypeGroups() {
    if (!m_basicTypesRegistered) {
        m_basicTypesRegistered = true;
        auto registerBasic = [this](auto tag) {
            using Tag = decltype(tag);
            RegisterPropertyType(Tag::kName, Tag::kClassID, &TypedProperty<Tag>::Create);
            RegisterPropertyType(Tag::kAssocName, Tag::kAssocClassID, &AssocProperty<Tag>::Create);
        };
        registerBasic(BooleanType{});
        registerBasic(CharType{});
        registerBasic(SInt16Type{});
        registerBasic(UInt16Type{});
        registerBasic(SInt32Type{});
        registerBasic(UInt32Type{});
        registerBasic(SInt64Type{});
        registerBasic(UInt64Type{});
        registerBasic(Float32Type{});
        registerBasic(Float64Type{});
        registerBasic(StringType{});
        registerBasic(EntityRefType{});
    }
    if (!m_geometryTypesRegistered) {
        m_geometryTypesRegistered = true;
        auto registerGeometry = [this](auto tag) {
            using Tag = decltype(tag);
            RegisterPropertyType(Tag::kName, Tag::kClassID, &TypedProperty<Tag>::Create);
            RegisterPropertyType(Tag::kAssocName, Tag::kAssocClassID, &AssocProperty<Tag>::Create);
        };
        registerGeometry(Point2Type{});
        registerGeometry(Point3Type{});
        registerGeometry(Matrix3Type{});
        registerGeometry(ColorType{});
        registerGeometry(ColorAType{});
        registerGeometry(AssetIDType{});
    }
}

int32_t FlatModelManager::OnPreInit() {
    tov::ServiceManager* services = GetManager();
    if (auto* config =
            services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr) {
        tov::utf8string value;
        // A missing or empty setting leaves the member as it was, so a blank entry in the
        // configuration cannot wipe out the directory. The extension below follows the same rule.
        if (config->GetValue("ModelData.ModelDir", value) && !value.empty()) {
            m_modelDirectory = value;
        }
        if (config->GetValue("ModelData.ModelFileExtension", value) && !value.empty()) {
            m_modelFileExtension = value;
        }
    }
    // Both categories must exist before the subscriptions below, which take their addresses. The
    // load category carries the start-up query's answer and the factory's answers; the lookup
    // category marks answers to later locates, and HandleAssetLookupMsg tells the two apart by it.
    m_loadCategory = tov::AssetLocatorService::MakeResponseCategory();
    m_lookupCategory = tov::AssetLocatorService::MakeResponseCategory();
    m_messageService =
        services != nullptr ? services->GetSystemServiceAs<tov::MessageService>() : nullptr;
    if (m_messageService != nullptr) {
        m_messageService->Subscribe(this, &tov::InvalidCategory, 0, false);
        m_messageService->Subscribe(this, &m_loadCategory, 0, false);
        m_messageService->Subscribe(this, &m_lookupCategory, 0, false);
    }
    return tov::kPreInitSucceeded;
}

// Written to be run again after kStepPending: the factory pointer and m_querySent keep the
// one-time work from being repeated. Three cases are tried in order: an asset factory manager is
// present, only a locator is present, or neither is.
int32_t FlatModelManager::OnInit() {
    tov::ServiceManager* services = GetManager();
    Scheduler* scheduler = GetScheduler();
    const int32_t factoryState =
        services->GetSystemServiceState(tov::AssetFactoryManager::kClassID);
    if (factoryState != 0) {
        // States 1 and 2 mean wait and try again on the next run. State 0 means the service is not
        // there, which is why it picks another case above but is a failure for a service this case
        // depends on.
        if (factoryState == 1 || factoryState == 2) return tov::kStepPending;
        if (scheduler != nullptr) {
            // The scheduler is optional, but when there is one it must be past its own start,
            // because its Lua runtime is asked for a category just below.
            const int32_t schedulerState = services->GetSystemServiceState(Scheduler::kClassID);
            if (schedulerState == 0) return tov::kStepFailed;
            if (schedulerState == 1 || schedulerState == 2) return tov::kStepPending;
        }
        if (m_flatModelFactory == nullptr) {
            tov::SmartPointer<FlatModelFactory> factory(new FlatModelFactory(this));
            ISchedulerScripting* runtime =
                scheduler != nullptr ? scheduler->GetScriptRuntime(BehaviorType_Lua) : nullptr;
            // The script category is set before the factory is registered: from then on the loader
            // thread may use the factory, and a load started without the category would find no
            // script factory.
            if (runtime != nullptr) factory->SetScriptCategory(runtime->GetCategory());
            if (tov::AssetFactoryManager::RegisterAssetFactory(m_loadCategory, factory)) {
                // Kept only when the registration succeeded, so that OnShutdown does not
                // unregister something this manager never registered.
                m_flatModelFactory = static_cast<tov::IBase*>(factory.Get());
            }
        }
        // No start-up query is sent in this case, so there is no answer to wait for. Files are
        // found per request by the model factory.
        m_modelsLocated = true;
        return tov::kStepComplete;
    }
    if (services->GetSystemServiceState(kAssetLocatorClassID) != 0) {
        // The locator's answer travels as a message, so both services are needed before the query
        // goes out; one that is missing fails the step, since the answer could never arrive.
        for (tov::ClassID waited : {tov::MessageService::kClassID, kAssetLocatorClassID}) {
            const int32_t state = services->GetSystemServiceState(waited);
            if (state == 0) return tov::kStepFailed;
            if (state == 1 || state == 2) return tov::kStepPending;
        }
        if (!m_querySent) {
            // No behaviour runs before the model files are known.
            PauseScheduler(true);
            auto* locator = services->GetSystemServiceAs<tov::IAssetLocatorService>();
            if (locator == nullptr ||
                !locator->Locate("urn:corvanta-flat-model", m_loadCategory, 0)) {
                // A refused query brings no answer, and the answer is what normally resumes the
                // scheduler. Without this line it would stay paused for good. Start-up then goes
                // on with no located files.
                PauseScheduler(false);
                m_modelsLocated = true;
            } else {
                m_querySent = true;
            }
        }
        // Stays pending until HandleAssetLookupMsg has stored the file paths and set
        // m_modelsLocated.
        return m_modelsLocated ? tov::kStepComplete : tov::kStepPending;
    }
    // With neither service there is nothing to ask; ResolveModelPath then builds paths from the
    // model directory and extension.
    m_modelsLocated = true;
    return tov::kStepComplete;
}

// Ends what start-up began, the factory first and the subscriptions after it. Each pointer is
// cleared once used, so a second call does nothing, and RequestModel and ForwardToRequesters see a
// null message service afterwards and send nothing.
int32_t FlatModelManager::OnShutdown() {
    if (m_flatModelFactory != nullptr) {
        tov::AssetFactoryManager::UnregisterAssetFactory(m_loadCategory);
        m_flatModelFactory = nullptr;
    }
    if (m_messageService != nullptr) {
        m_messageService->Unsubscribe(this, &tov::InvalidCategory, false);
        m_messageService->Unsubscribe(this, &m_loadCategory, false);
        m_messageService->Unsubscribe(this, &m_lookupCategory, false);
        m_messageService = nullptr;
    }
    return tov::kStepComplete;
}

// Builds a bit mask from the service manager's flags, so several roles can hold at once: with the
// client and tool flags set the result is kRoleClient | kRoleTool. A registered manager with none
// of the three flags gives 0, not the client default.
uint32_t FlatModelManager::GetRoles() const {
    tov::ServiceManager* services = GetManager();
    // An unregistered manager reads models as the game does: as a client.
    if (services == nullptr) return kRoleClient;
    uint32_t roles = 0;
    for (uint32_t role : {kRoleClient, kRoleServer, kRoleTool}) {
        if (services->TestFlags(role)) roles |= role;
    }
    return roles;
}

Scheduler* FlatModelManager::GetScheduler() const {
    tov::ServiceManager* services = GetManager();
    return services != nullptr ? services->GetSystemServiceAs<Scheduler>() : nullptr;
}

void FlatModelManager::PauseScheduler(bool paused) {
    if (Scheduler* scheduler = GetScheduler()) scheduler->Pause(paused);
}

//===-- [Lookups] --------------------------------------------------------===//

tov::SmartPointer<FlatModel> FlatModelManager::FindModel(const tov::utf8string& name) {
    tov::ScopedLock hold(m_modelLock);
    return FindValue(m_modelsByName, name, nullptr);
}

tov::SmartPointer<FlatModel> FlatModelManager::FindModelByID(FlatModelID id) {
    tov::ScopedLock hold(m_modelLock);
    return FindValue(m_modelsById, id, nullptr);
}

// A published model's id goes before a declared one, but an id of 0 counts as none. For a
// published model with id 0 whose name was declared as 7, the result is 7 with useDeclared and 0
// without it.
FlatModelID FlatModelManager::GetModelIDForName(const tov::utf8string& name, bool useDeclared) {
    tov::ScopedLock hold(m_modelLock);
    auto loaded = m_modelsByName.find(name);
    if (loaded != m_modelsByName.end() && loaded->second->GetID() != 0) {
        return loaded->second->GetID();
    }
    return useDeclared ? FindValue(m_declaredIds, name, 0u) : 0;
}

// The counterpart of GetModelIDForName: a published model answers first, then the declared names
// if the caller allows them. An empty string means the id is unknown.
tov::utf8string FlatModelManager::GetModelNameForID(FlatModelID id, bool useDeclared) {
    tov::ScopedLock hold(m_modelLock);
    auto loaded = m_modelsById.find(id);
    if (loaded != m_modelsById.end()) return loaded->second->GetName();
    return useDeclared ? FindValue(m_declaredNames, id, tov::utf8string()) : tov::utf8string();
}

PropertyID FlatModelManager::GetPropertyIDForName(const tov::utf8string& name) {
    tov::ScopedLock hold(m_modelLock);
    return FindValue(m_propertyIds, name, 0u);
}

tov::utf8string FlatModelManager::GetPropertyNameForID(PropertyID id) {
    tov::ScopedLock hold(m_modelLock);
    return FindValue(m_propertyNames, id, tov::utf8string());
}

BehaviorID FlatModelManager::GetBehaviorIDForName(const tov::utf8string& name) {
    tov::ScopedLock hold(m_modelLock);
    return FindValue(m_behaviorIds, name, 0u);
}

tov::ClassID FlatModelManager::GetPropertyClassIDForName(const tov::utf8string& typeName) {
    tov::ScopedLock hold(m_modelLock);
    return FindValue(m_typeIds, typeName, 0u);
}

//===-- [Loading] --------------------------------------------------------===//

int32_t FlatModelManager::LoadModelFile(const tov::utf8string& path,
                                        tov::SmartPointer<FlatModel>& model) {
    FlatModelReader reader(this);
    // Reads without publishing: the model is in no map until someone calls AddModel. On failure
    // the caller's pointer is overwritten with null. The model lock is not taken here, so lookups
    // on other threads are not held up by file reading.
    model = reader.LoadFile(path);
    return model != nullptr ? ModelLoad_Loaded : ModelLoad_Unreadable;
}

tov::utf8string FlatModelManager::ResolveModelPath(const tov::utf8string& name) {
    tov::utf8string path;
    {
        tov::ScopedLock hold(m_modelLock);
        auto exact = m_locatedFiles.find(name);
        if (exact != m_locatedFiles.end()) {
            path = exact->second;
        } else {
            // The slow pass, used only when the exact spelling is not recorded: it compares every
            // located name without regard to case. The loop does not stop at a match, so among
            // names differing only in case the last in the map's order decides.
            for (const auto& entry : m_locatedFiles) {
                if (strcasecmp(entry.first.c_str(), name.c_str()) == 0) path = entry.second;
            }
        }
    }
    tov::ServiceManager* services = GetManager();
    const bool hasLocator =
        services != nullptr && services->GetSystemServiceState(kAssetLocatorClassID) != 0;
    // A path is made up from the directory only when there is no locator. With one, a name it has
    // not reported stays without a path, and LoadModelByName turns the empty result into
    // ModelLoad_NoFile.
    if (path.empty() && !hasLocator) {
        path = tov::FilePath::AddExtension(tov::FilePath::Combine(m_modelDirectory, name),
                                           m_modelFileExtension);
    }
    return path;
}

int32_t FlatModelManager::LoadModelByName(const tov::utf8string& name,
                                          tov::SmartPointer<FlatModel>& model) {
    const tov::utf8string path = ResolveModelPath(name);
    if (path.empty()) return ModelLoad_NoFile;
    return LoadModelFile(path, model);
}

// The lookup and the publishing are separate steps, so two threads may both read the same file.
// AddModel checks again under the lock: the first model is kept and the second refused, leaving
// one published object per name.
int32_t FlatModelManager::LoadModel(const tov::utf8string& name) {
    if (FindModel(name) != nullptr) return ModelLoad_AlreadyPublished;
    tov::SmartPointer<FlatModel> model;
    const int32_t status = LoadModelByName(name, model);
    if (status == ModelLoad_Loaded) AddModel(model);
    return status;
}

FlatModel* FlatModelManager::FindOrLoadModel(const tov::utf8string& name) {
    // The status is not needed: a model that was already published also gives a status other than
    // ModelLoad_Loaded. The lookup below decides, and yields null when the file could not be read
    // or AddModel refused the model.
    LoadModel(name);
    // The maps keep the model alive after the counted result goes.
    return FindModel(name).Get();
}

// Works in two passes under one hold of the lock: first compare every property with the records
// and with the model's own other properties, then write. Returns false for null, for a name or id
// already taken, and for a property clash. To replace a published model, take the old one out with
// RemoveModel first.
bool FlatModelManager::AddModel(FlatModel* model) {
    if (model == nullptr) return false;
    tov::ScopedLock hold(m_modelLock);
    if (m_modelsByName.count(model->GetName()) != 0 || m_modelsById.count(model->GetID()) != 0) {
        return false;
    }
    // Every property is checked before any record is made, so a refused
    // model leaves the records as they were.
    Map<tov::utf8string, PropertyID> newIds;
    // These two collect the model's own pairs, so that a clash inside one model is caught as well
    // as one with earlier models. If the records hold health as 0x10 and this model has health as
    // 0x11, the check against the records refuses it; if neither is recorded but the model has
    // both, the check against newIds does.
    Map<PropertyID, tov::utf8string> newNames;
    for (const auto& entry : model->GetProperties()) {
        const PropertyID id = entry.first;
        const tov::utf8string& name = entry.second->GetName();
        // One name per id and one id per name across the models: a clash
        // refuses the model, said once here so content is easy to mend.
        auto byName = m_propertyIds.find(name);
        if (byName != m_propertyIds.end() && byName->second != id) {
            TOV_LOG(tov::kLogErr2, "flat models: %s refused: property %s is 0x%08X here, 0x%08X before",
                    model->GetName().c_str(), name.c_str(), id, byName->second);
            return false;
        }
        auto byId = m_propertyNames.find(id);
        if (byId != m_propertyNames.end() && byId->second != name) {
            TOV_LOG(tov::kLogErr2, "flat models: %s refused: property 0x%08X is %s here, %s before",
                    model->GetName().c_str(), id, name.c_str(), byId->second.c_str());
            return false;
        }
        auto newByName = newIds.find(name);
        if (newByName != newIds.end() && newByName->second != id) return false;
        auto newById = newNames.find(id);
        if (newById != newNames.end() && newById->second != name) return false;
        newIds.emplace(name, id);
        newNames.emplace(id, name);
    }
    // insert leaves existing entries alone, and after the checks above an existing entry is known
    // to be the same pair.
    for (auto& entry : newIds) m_propertyIds.insert(entry);
    for (auto& entry : newNames) m_propertyNames.insert(entry);
    for (const auto& entry : model->GetBehaviorsByName()) {
        // Takes the model lock a second time on the same thread, so that lock has to be recursive.
        // The result is not looked at: unlike a property clash, a behaviour id already known under
        // another name does not refuse the model, and the earlier name stays.
        RegisterBehaviorName(entry.first, entry.second->GetID());
    }
    model->SetManager(this);
    m_modelsByName.emplace(model->GetName(), model);
    m_modelsById.emplace(model->GetID(), model);
    return true;
}

// Erases an entry only if it holds this very object, so removing an old model cannot take out a
// newer one of the same name. Returns true only if it was in both maps. The property and behaviour
// records stay, so any model added later must still agree with them.
bool FlatModelManager::RemoveModel(FlatModel* model) {
    if (model == nullptr) return false;
    // The maps may hold the last references. Declared before the lock, this one is released after
    // it, so the model is not destroyed while its name is still in use or while the lock is held.
    tov::SmartPointer<FlatModel> hold(model);
    tov::ScopedLock lock(m_modelLock);
    bool inBoth = true;
    auto byName = m_modelsByName.find(model->GetName());
    if (byName != m_modelsByName.end() && byName->second == model) {
        m_modelsByName.erase(byName);
    } else {
        inBoth = false;
    }
    auto byId = m_modelsById.find(model->GetID());
    if (byId != m_modelsById.end() && byId->second == model) {
        m_modelsById.erase(byId);
    } else {
        inBoth = false;
    }
    return inBoth;
}

void FlatModelManager::SetLocatedModelFile(const tov::utf8string& name,
                                           const tov::utf8string& path) {
    tov::ScopedLock hold(m_modelLock);
    m_locatedFiles.insert_or_assign(name, path);
}

//===-- [Registration] ---------------------------------------------------===//

bool FlatModelManager::RegisterModelNameAndID(const tov::utf8string& name, FlatModelID id) {
    tov::ScopedLock hold(m_modelLock);
    auto byId = m_declaredNames.find(id);
    if (byId != m_declaredNames.end() && byId->second != name) return false;
    auto byName = m_declaredIds.find(name);
    if (byName != m_declaredIds.end() && byName->second != id) return false;
    m_declaredNames.insert_or_assign(id, name);
    m_declaredIds.insert_or_assign(name, id);
    return true;
}

bool FlatModelManager::RegisterBehaviorName(const tov::utf8string& name, BehaviorID id) {
    tov::ScopedLock hold(m_modelLock);
    auto byId = m_behaviorNames.find(id);
    // The first name of an id stays. A name, on the other hand, may move: after A with 1,
    // registering A with 2 succeeds, and the name then leads to 2 while both ids still lead back
    // to A.
    if (byId != m_behaviorNames.end()) return byId->second == name;
    m_behaviorNames.emplace(id, name);
    m_behaviorIds.insert_or_assign(name, id);
    return true;
}

// The last registration for a class wins, which lets a caller replace a creator.
// CreatePropertyValue uses only the class id; the name serves GetPropertyClassIDForName.
bool FlatModelManager::RegisterPropertyType(const tov::utf8string& name, tov::ClassID classId,
                                            PropertyCreateFunction create) {
    tov::ScopedLock hold(m_modelLock);
    m_typeIds.insert_or_assign(name, classId);
    m_typeNames.insert_or_assign(classId, name);
    m_propertyTypes.insert_or_assign(classId, create);
    return true;
}

bool FlatModelManager::RegisterBuiltinModel(const tov::utf8string& name, FlatModelID id,
                                            BuiltinModelCreateFunction create) {
    tov::ScopedLock hold(m_modelLock);
    m_builtinIds.insert_or_assign(name, id);
    m_builtinNames.insert_or_assign(id, name);
    m_builtinFactories.insert_or_assign(id, create);
    return true;
}

IProperty* FlatModelManager::CreatePropertyValue(tov::ClassID classId) {
    PropertyCreateFunction create = nullptr;
    {
        tov::ScopedLock hold(m_modelLock);
        create = FindValue(m_propertyTypes, classId, nullptr);
    }
    // The creator runs after the lock is released, so it neither blocks lookups on other threads
    // nor ties this lock to any it takes itself. An unknown class gives null.
    // CreateBuiltinModelComponent works the same way.
    return create != nullptr ? create() : nullptr;
}

IBuiltinModel* FlatModelManager::CreateBuiltinModelComponent(FlatModelID id) {
    BuiltinModelCreateFunction create = nullptr;
    {
        tov::ScopedLock hold(m_modelLock);
        create = FindValue(m_builtinFactories, id, nullptr);
    }
    return create != nullptr ? create() : nullptr;
}

//===-- [Entities] -------------------------------------------------------===//

bool FlatModelManager::SetEntityFactory(EntityFactoryFunction function, int32_t priority) {
    tov::ScopedLock hold(m_factoryLock);
    // Equal priority is refused too, so among equals the first registration stays: after one at
    // 10, another at 10 returns false and one at 11 takes over.
    if (priority <= m_entityFactoryPriority) return false;
    m_entityFactory = function;
    m_entityFactoryPriority = priority;
    return true;
}

tov::SmartPointer<Entity> FlatModelManager::FactoryEntityFromModel(FlatModel* model, EntityID id,
                                                                   bool owned) {
    tov::ScopedLock hold(m_factoryLock);
    if (m_entityFactory == nullptr || model == nullptr) return nullptr;
    // Both the creator and the set-up of the builtin models run under the factory lock, so neither
    // may wait for another thread that needs it. An entity whose builtin models cannot be made is
    // released and null returned, so callers never see a half-built one.
    tov::SmartPointer<Entity> entity = m_entityFactory(model, id, owned);
    if (entity != nullptr && !entity->CreateBuiltinModels(this)) return nullptr;
    return entity;
}

tov::SmartPointer<Entity> FlatModelManager::FactoryEntityByModelID(FlatModelID id,
                                                                   EntityID entityId, bool owned) {
    // Looks only among published models; an id alone gives no file to load. FactoryEntity, which
    // has a name, loads the model first if needed.
    tov::SmartPointer<FlatModel> model = FindModelByID(id);
    return model != nullptr ? FactoryEntityFromModel(model, entityId, owned) : nullptr;
}

tov::SmartPointer<Entity> FlatModelManager::FactoryEntity(const tov::utf8string& name, EntityID id,
                                                          bool owned) {
    LoadModel(name);
    tov::SmartPointer<FlatModel> model = FindModel(name);
    return model != nullptr ? FactoryEntityFromModel(model, id, owned) : nullptr;
}

//===-- [Requests] -------------------------------------------------------===//

void FlatModelManager::RequestModel(const tov::utf8string& name,
                                    const tov::Category& requesterCategory) {
    const tov::utf8string urn = MakeFlatModelURN(name);
    // The requester is noted under the URN before the request is posted, because the answer is
    // matched to it by that URN. Without a usable category the model is still requested and
    // published, but nobody is told.
    if (IsUsableCategory(requesterCategory)) m_pendingRequests[urn].insert(requesterCategory);
    if (m_messageService == nullptr) return;
    tov::IMessagePtr request(
        new FlatModelFactoryRequest(urn, m_loadCategory, "", true, false, false));
    m_messageService->PostNextTick(request, tov::AssetFactoryManagerCategory, false);
}

void FlatModelManager::HandleAssetLookupMsg(tov::AssetLocatorResponse* response,
                                            const tov::Category& category) {
    tov::AssetLocationMapPtr located = tov::AssetLocationMap::FromMessage(response);
    if (located == nullptr) return;
    // Answers to later locates come on this category. One URI may stand for several models: each
    // name found gets its own factory request, and whoever waited for the URI is then waiting for
    // each of them. Two names found make two requests with the same requesters.
    if (category == m_lookupCategory) {
        const tov::utf8string& uri = located->GetURI();
        for (uint32_t i = 0; i < located->GetCount(); ++i) {
            const tov::utf8string urn = MakeFlatModelURN(located->GetName(i));
            auto pending = m_pendingRequests.find(uri);
            if (pending != m_pendingRequests.end()) {
                // Copied first, because the index on the next line can add an entry to the same
                // map or reach the very set being read.
                CategorySet requesters = pending->second;
                m_pendingRequests[urn].insert(requesters.begin(), requesters.end());
            }
            if (m_messageService != nullptr) {
                tov::IMessagePtr request(new FlatModelFactoryRequest(
                    urn, m_loadCategory, tov::FilePath::ToNativeSeparators(located->GetPath(i)),
                    true, false, false));
                m_messageService->PostNextTick(request, tov::AssetFactoryManagerCategory, false);
            }
        }
        m_pendingRequests.erase(uri);
        return;
    }
    // The answer to the start-up query: where every model file is.
    {
        tov::ScopedLock hold(m_modelLock);
        for (uint32_t i = 0; i < located->GetCount(); ++i) {
            m_locatedFiles.insert_or_assign(located->GetName(i),
                                            tov::FilePath::ToNativeSeparators(located->GetPath(i)));
        }
    }
    // Resumes the scheduler only for the pause made in OnInit, and only once. A further answer on
    // this category just updates the paths.
    if (m_querySent && !m_modelsLocated) PauseScheduler(false);
    m_modelsLocated = true;
}

void FlatModelManager::HandleFlatModelFactoryMsg(FlatModelFactoryResponse* response,
                                                 const tov::Category& category) {
    // Both kinds of response share one handler, which finds out by QueryInterfaceAs whether models
    // came along.
    HandleAssetLoadMsg(response, category);
}

void FlatModelManager::HandleAssetLoadMsg(tov::AssetLoadResponse* response, const tov::Category&) {
    if (response == nullptr) return;
    auto* models = tov::QueryInterfaceAs<FlatModelFactoryResponse>(response);
    if (models == nullptr) {
        // A load that failed before any factory read the file.
        if (response->GetResult() != tov::kAssetLoadLoaded) m_unavailable.insert(response->GetURN());
        if (m_pendingRequests.count(response->GetURN()) != 0) ForwardToRequesters(response);
        return;
    }
    // Published at once, so the requesters hear of models they can find.
    tov::SmartPointer<FlatModelFactoryResponse> hold(models);
    // Only an answer that has no models and also reports failure marks the URN. A failed result
    // that still brings models clears an earlier mark, as a full success does.
    if (models->GetModels().empty() && models->GetResult() != tov::kAssetLoadLoaded) {
        m_unavailable.insert(models->GetURN());
    } else {
        m_unavailable.erase(models->GetURN());
    }
    // With the flag set, a model already published under the name is reloaded from the new object,
    // unless it is the same object. Otherwise a published model is left as it is and the
    // requesters are told.
    if (models->GetFlag()) {
        for (auto& entry : models->GetModels()) {
            tov::SmartPointer<FlatModel> published = FindModel(entry.first);
            if (published == nullptr) {
                AddModel(entry.second);
            } else if (published != entry.second) {
                ReloadModel(published, entry.second);
            }
        }
    } else {
        ForwardToRequesters(models);
    }
    for (auto& entry : models->GetModels()) {
        // Covers both cases above: whatever is still not published under its name is added, and
        // names already present are left alone.
        if (FindModel(entry.first) == nullptr) AddModel(entry.second);
    }
    // The behaviours' scripts follow their models into the script runtime.
    Scheduler* scheduler = GetScheduler();
    ISchedulerScripting* runtime =
        scheduler != nullptr ? scheduler->GetScriptRuntime(BehaviorType_Lua) : nullptr;
    if (runtime != nullptr) {
        for (const tov::IMessagePtr& script : models->GetScriptResponses()) {
            runtime->HandleScriptResponse(script);
        }
    }
}

// True only after a failed answer, until a later one clears it. A name never requested, or one
// still on its way, gives false.
bool FlatModelManager::IsModelUnavailable(const tov::utf8string& name) const {
    return m_unavailable.count(MakeFlatModelURN(name)) != 0;
}

void FlatModelManager::ForwardToRequesters(tov::AssetLoadResponse* response) {
    auto pending = m_pendingRequests.find(response->GetURN());
    if (pending == m_pendingRequests.end()) return;
    const CategorySet requesters = pending->second;
    // The entry goes before anything is sent, so each request is answered once and a new request
    // for the same URN starts a fresh entry. That is why the set is copied first.
    m_pendingRequests.erase(pending);
    if (m_messageService == nullptr) return;
    for (const tov::Category& requester : requesters) {
        m_messageService->Send(response, &requester, kModelRequestQos);
    }
}

// Fills a list instead of working during the walk: the callers remove entities from the manager,
// which would disturb GetNextEntity. The counted pointers keep those entities alive after removal.
// Matching is by model name, not by object.
void FlatModelManager::CollectEntitiesOfModel(const tov::utf8string& name, EntityList& out) {
    tov::ServiceManager* services = GetManager();
    auto* entities = services != nullptr ? services->GetSystemServiceAs<EntityManager>() : nullptr;
    if (entities == nullptr) return;
    for (Entity* entity = entities->GetFirstEntity(); entity != nullptr;
         entity = entities->GetNextEntity(entity)) {
        if (entity->GetModel() != nullptr && entity->GetModel()->GetName() == name) {
            out.emplace_back(entity);
        }
    }
}

// Keeps the old model object and fills it with the new content, so entities holding that object
// need no new pointer. The entities are told first, while the old model still has its former
// properties to compare with.
void FlatModelManager::UpdateEntitiesForModel(FlatModel* oldModel, FlatModel* newModel,
                                              EntityList& entities) {
    PropertyDescriptorList unchanged, added, changed, removed;
    oldModel->DiffProperties(*newModel, unchanged, added, changed, removed);
    for (const auto& entity : entities) {
        for (const PropertyDescriptorPtr& gone : removed) {
            // The null value tells the entity that the property is going, while its local override
            // still exists; the override is dropped after that.
            entity->OnPropertyChanged(gone->GetID(), nullptr);
            entity->RemoveLocalOverride(gone->GetID());
        }
        for (const PropertyDescriptorPtr& descriptor : changed) {
            entity->RefreshProperty(descriptor->GetID(), descriptor);
        }
        for (const PropertyDescriptorPtr& descriptor : added) {
            // The old model must know the property before the entity is told of it, since the old
            // object is the one the entity looks at.
            oldModel->AddProperty(descriptor);
            entity->OnPropertyChanged(descriptor->GetID(), descriptor->GetDefaultValue());
        }
    }
    // Taken out of the maps before the update, because they are keyed by the name and id that
    // UpdateFrom may change. AddModel then enters the model again under its present keys and
    // checks its properties like any other.
    RemoveModel(oldModel);
    oldModel->UpdateFrom(*newModel);
    AddModel(oldModel);
}

// Brings a published model and its entities up to date with new content; a null newModel withdraws
// the model and removes its entities. The scheduler is paused throughout, so no behaviour runs
// against a half-changed model. The only early return comes before the pause: one added later must
// resume the scheduler too.
void FlatModelManager::ReloadModel(FlatModel* oldModel, FlatModel* newModel) {
    if (oldModel == nullptr) return;
    // Both are held because the calls below take models out of the maps, which may be the last to
    // hold them.
    tov::SmartPointer<FlatModel> holdOld(oldModel);
    tov::SmartPointer<FlatModel> holdNew(newModel);
    Scheduler* scheduler = GetScheduler();
    if (scheduler != nullptr) scheduler->Pause(true);
    EntityList entities;
    CollectEntitiesOfModel(oldModel->GetName(), entities);
    tov::ServiceManager* services = GetManager();
    auto* entityManager =
        services != nullptr ? services->GetSystemServiceAs<EntityManager>() : nullptr;
    if (newModel != nullptr) {
        TextList addedMixins, removedMixins;
        oldModel->DiffMixins(*newModel, addedMixins, removedMixins);
        // With the same mixins only properties differ, and the entities can be updated where they
        // are. Changed mixins mean the entities are first taken out of the entity manager.
        if (addedMixins.empty() && removedMixins.empty()) {
            UpdateEntitiesForModel(oldModel, newModel, entities);
        } else {
            for (const auto& entity : entities) {
                if (entityManager != nullptr) entityManager->RemoveEntity(entity);
            }
            // With a scheduler the new object takes the old one's place in the maps, and the
            // entities removed above are not put back here. Without one the old object is
            // rewritten and the same entities are added again.
            if (scheduler != nullptr) {
                // The order matters: AddModel refuses a name or id that is still taken.
                RemoveModel(oldModel);
                AddModel(newModel);
            } else {
                UpdateEntitiesForModel(oldModel, newModel, entities);
                for (const auto& entity : entities) {
                    if (entityManager != nullptr) entityManager->AddEntity(entity, nullptr);
                }
            }
        }
    } else {
        for (const auto& entity : entities) {
            if (entityManager != nullptr) entityManager->RemoveEntity(entity);
        }
        RemoveModel(oldModel);
    }
    if (scheduler != nullptr) scheduler->Pause(false);
}

}  // namespace tun
