// The service that owns every loaded flat model: finds and reads model files
// (or has them loaded as assets), publishes each model under its name and id,
// keeps the process-wide name and id records of models, properties and
// behaviours, the registries of property value classes and builtin-model
// components, and makes entities through the installed entity factory.
//
// Threads: called on the main thread and, by the model factories, on the
// asset loader thread. The model lock guards every map; the factory lock the
// entity factory. Order: factory lock, then model lock, never the reverse.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "runtime/tun/Ids.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/IFlatModelLookup.h"
#include "runtime/tun/Properties/IProperty.h"
#include "tov/Messages/Category.h"
#include "tov/Services/ISystemService.h"
#include "tov/Threads/CriticalSection.h"

namespace tov {
class AssetLocatorResponse;
class AssetLoadResponse;
class MessageService;
}  // namespace tov

namespace tun {

class Entity;
class FlatModelFactoryResponse;
class IBuiltinModel;
class Scheduler;

// Makes an entity of a model (id 0: a fresh id); null on failure.
using EntityFactoryFunction = tov::SmartPointer<Entity> (*)(FlatModel* model, EntityID id,
                                                            bool owned);
// Makes a builtin-model component; null on failure.
using BuiltinModelCreateFunction = IBuiltinModel* (*)();

// Answers of LoadModelByName, LoadModelFile and LoadModel.
enum ModelLoadStatus : int32_t {
    ModelLoad_Loaded = 0,
    ModelLoad_AlreadyPublished = 1,
    ModelLoad_NoFile = 2,      // no path for the name
    ModelLoad_Unreadable = 3,  // the reader gave nothing
};

class FlatModelManager : public tov::ISystemService, public IFlatModelLookup {
    TOV_DECLARE_CLASS(FlatModelManager, 0x07001001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 2300;

    FlatModelManager();
    ~FlatModelManager() override;

    // Reads "ModelData"; makes and subscribes the load and lookup categories.
    int32_t OnPreInit() override;
    // Waits for the asset factory manager (or the locator) and the scheduler.
    int32_t OnInit() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "FlatModelManager"; }

    // ---- Lookups (model lock).
    tov::SmartPointer<FlatModel> FindModel(const tov::utf8string& name);
    tov::SmartPointer<FlatModel> FindModelByID(FlatModelID id);
    FlatModelID GetModelIDForName(const tov::utf8string& name, bool useDeclared) override;
    tov::utf8string GetModelNameForID(FlatModelID id, bool useDeclared) override;
    PropertyID GetPropertyIDForName(const tov::utf8string& name);
    tov::utf8string GetPropertyNameForID(PropertyID id);
    BehaviorID GetBehaviorIDForName(const tov::utf8string& name);
    tov::ClassID GetPropertyClassIDForName(const tov::utf8string& typeName);

    // ---- Loading.
    // Reads a model file; ModelLoad_Unreadable when the reader gave nothing.
    int32_t LoadModelFile(const tov::utf8string& path, tov::SmartPointer<FlatModel>& model);
    // The located file of the name (exact, then ignoring case, the last match
    // winning); without a locator, model directory + name + extension.
    tov::utf8string ResolveModelPath(const tov::utf8string& name);
    virtual int32_t LoadModelByName(const tov::utf8string& name,
                                    tov::SmartPointer<FlatModel>& model);
    // ModelLoad_AlreadyPublished when published; else loads and publishes.
    int32_t LoadModel(const tov::utf8string& name);
    FlatModel* FindOrLoadModel(const tov::utf8string& name) override;
    // Publishes under name and id. False, publishing nothing, when either is
    // taken or when a property contradicts the name/id records; records are
    // made only for a model that is published.
    bool AddModel(FlatModel* model);
    bool RemoveModel(FlatModel* model);
    // Sets the located model files, as the locator's answer would.
    void SetLocatedModelFile(const tov::utf8string& name, const tov::utf8string& path);

    // ---- Registration.
    bool RegisterModelNameAndID(const tov::utf8string& name, FlatModelID id);
    bool RegisterBehaviorName(const tov::utf8string& name, BehaviorID id);
    bool RegisterPropertyType(const tov::utf8string& name, tov::ClassID classId,
                              PropertyCreateFunction create);
    bool RegisterBuiltinModel(const tov::utf8string& name, FlatModelID id,
                              BuiltinModelCreateFunction create);
    IProperty* CreatePropertyValue(tov::ClassID classId);
    IBuiltinModel* CreateBuiltinModelComponent(FlatModelID id);

    // ---- Entities.
    // Replaces the function only for a greater priority.
    bool SetEntityFactory(EntityFactoryFunction function, int32_t priority);
    // The entity with its components; null when that fails.
    tov::SmartPointer<Entity> FactoryEntityFromModel(FlatModel* model, EntityID id, bool owned);
    // No loading.
    tov::SmartPointer<Entity> FactoryEntityByModelID(FlatModelID id, EntityID entityId, bool owned);
    // Loads the model when needed.
    tov::SmartPointer<Entity> FactoryEntity(const tov::utf8string& name, EntityID id, bool owned);

    // ---- Asynchronous requests.
    // Asks the asset factory manager for the model; a valid requester
    // category hears the answer.
    void RequestModel(const tov::utf8string& name, const tov::Category& requesterCategory);
    void HandleAssetLookupMsg(tov::AssetLocatorResponse* response, const tov::Category& category);
    void HandleAssetLoadMsg(tov::AssetLoadResponse* response, const tov::Category& category);
    void HandleFlatModelFactoryMsg(FlatModelFactoryResponse* response,
                                   const tov::Category& category);
    // A reloaded file: entities follow the new content.
    void ReloadModel(FlatModel* oldModel, FlatModel* newModel);

    const tov::Category& GetLoadCategory() const { return m_loadCategory; }
    bool AreModelsLocated() const { return m_modelsLocated; }
    // True once a load of the named model was answered without it (no file,
    // or one that does not read) and no later load brought it: a caller
    // waiting for the model need not wait longer.
    bool IsModelUnavailable(const tov::utf8string& name) const;
    // The role bits of the service manager (client 1, server 2, tool 4).
    uint32_t GetRoles() const;
    // The flat-model factory made at initialisation, or null.
    tov::IBase* GetFlatModelFactory() const { return m_flatModelFactory; }

private:
    template <typename K, typename V>
    using Map = std::map<K, V, std::less<>, tov::StdAllocator<std::pair<const K, V>>>;
    using CategorySet = std::set<tov::Category, std::less<>, tov::StdAllocator<tov::Category>>;

    void RegisterTypeGroups();
    void ForwardToRequesters(tov::AssetLoadResponse* response);
    void CollectEntitiesOfModel(
        const tov::utf8string& name,
        std::vector<tov::SmartPointer<Entity>, tov::StdAllocator<tov::SmartPointer<Entity>>>& out);
    void UpdateEntitiesForModel(
        FlatModel* oldModel, FlatModel* newModel,
        std::vector<tov::SmartPointer<Entity>, tov::StdAllocator<tov::SmartPointer<Entity>>>&
            entities);
    Scheduler* GetScheduler() const;
    void PauseScheduler(bool paused);

    mutable tov::CriticalSection m_modelLock;
    Map<tov::ClassID, PropertyCreateFunction> m_propertyTypes;  // model lock
    Map<tov::utf8string, tov::utf8string> m_locatedFiles;       // model lock
    Map<FlatModelID, tov::SmartPointer<FlatModel>> m_modelsById;
    Map<tov::utf8string, tov::SmartPointer<FlatModel>> m_modelsByName;
    Map<FlatModelID, tov::utf8string> m_declaredNames;
    Map<tov::utf8string, FlatModelID> m_declaredIds;
    Map<tov::utf8string, PropertyID> m_propertyIds;
    Map<PropertyID, tov::utf8string> m_propertyNames;
    Map<tov::utf8string, tov::ClassID> m_typeIds;
    Map<tov::ClassID, tov::utf8string> m_typeNames;
    Map<tov::utf8string, FlatModelID> m_builtinIds;
    Map<FlatModelID, tov::utf8string> m_builtinNames;
    Map<tov::utf8string, BehaviorID> m_behaviorIds;
    Map<BehaviorID, tov::utf8string> m_behaviorNames;
    Map<FlatModelID, BuiltinModelCreateFunction> m_builtinFactories;  // model lock

    mutable tov::CriticalSection m_factoryLock;
    EntityFactoryFunction m_entityFactory = nullptr;  // factory lock
    int32_t m_entityFactoryPriority = -1;             // factory lock

    tov::utf8string m_modelDirectory = ".";
    tov::utf8string m_modelFileExtension = ".flat";
    bool m_querySent = false;
    bool m_modelsLocated = false;
    tov::Category m_loadCategory;
    tov::Category m_lookupCategory;
    Map<tov::utf8string, CategorySet> m_pendingRequests;
    // URNs whose load was answered without a model (main thread).
    std::set<tov::utf8string, std::less<>, tov::StdAllocator<tov::utf8string>> m_unavailable;
    tov::IBasePtr m_flatModelFactory;
    tov::SmartPointer<tov::MessageService> m_messageService;
    bool m_basicTypesRegistered = false;
    bool m_geometryTypesRegistered = false;
};

}  // namespace tun
