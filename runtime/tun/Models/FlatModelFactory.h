// The asset factories of the entity framework: models asked for by URN (read
// on the asset loader thread, with the behaviour scripts they need and the
// models their behaviours name, and answered as a FlatModelFactoryResponse)
// and whole entities (the model first, then the entity from it).
//
// Threads: LoadAsset and HandleAssetLocatorResponse run on the asset loader
// thread; the factory's lock guards the loads in progress and the kept
// locator answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "runtime/tun/Messages/FactoryMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/Loading/BaseAssetFactory.h"

namespace tun {

class FlatModel;
class FlatModelLoadData;
class FlatModelManager;
class IScriptFactory;

// "source:name" split at its first colon; without a colon the source is empty.
void SplitModelQualifiedName(const tov::utf8string& qualified, tov::utf8string& source,
                             tov::utf8string& name);

class FlatModelFactory : public tov::BaseAssetFactory {
    TOV_DECLARE_CLASS(FlatModelFactory, 0xE001001E)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    // Where locator answers for this factory's scripts and models arrive.
    static constexpr tov::Category kOwnCategory{tov::Category::kUsagePrivate, 0xFFF, 0x07F01008};

    // Registers kOwnCategory for locator answers (main thread). Scripts are
    // collected once a script factory is registered under the script category.
    explicit FlatModelFactory(FlatModelManager* manager);
    ~FlatModelFactory() override;

    int32_t LoadAsset(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response) override;
    int32_t GetThreadSafety() const override { return tov::kAssetFactoryLoaderThreadOnly; }
    void HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                    tov::Category category) override;
    // Forgets the manager.
    void Shutdown() override;

    FlatModelManager* GetModelManager() const { return m_manager.load(std::memory_order_acquire); }
    // The response category under which the script runtime registered its
    // script factory with the asset factory manager; 0 for none. Any thread.
    void SetScriptCategory(const tov::Category& category);
    // Takes the script factory directly instead (tests, tools).
    void SetScriptFactory(IScriptFactory* factory);

protected:
    // Asks the locator; answers come through HandleAssetLocatorResponse.
    virtual void RequestLocate(tov::AssetFactoryManager* manager, const tov::utf8string& uri);

private:
    template <typename K, typename V>
    using Map = std::map<K, V, std::less<>, tov::StdAllocator<std::pair<const K, V>>>;

    // The script factory of Lua behaviours, or null.
    tov::SmartPointer<IScriptFactory> FindScriptFactory() const;
    int32_t StartLoad(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response);
    void RequestScriptsAndModels(FlatModel& model, FlatModelLoadData& data, bool withDependents);
    void AskFor(const tov::utf8string& uri, FlatModelLoadData& data);
    void HandleAnswer(tov::AssetLocatorResponse& answer, FlatModelLoadData& data);
    void LoadLocatedModels(tov::AssetLocatorResponse& answer, FlatModelLoadData& data);
    void LoadLocatedScripts(tov::AssetLocatorResponse& answer, FlatModelLoadData& data);
    void PollScripts(FlatModelLoadData& data);
    bool IsWaiting(const FlatModelLoadData& data) const;
    void Forget(tov::AssetLoadRequest* request, FlatModelLoadData* data);

    // Not counted: the manager counts plainly on the main thread, while this
    // factory runs and shuts down on the loader thread. The manager outlives
    // the factory's registration, which it ends in its own shutdown.
    std::atomic<FlatModelManager*> m_manager;
    std::atomic<uint64_t> m_scriptCategory{0};
    tov::SmartPointer<IScriptFactory> m_scriptFactory;  // lock; set by SetScriptFactory
    // Every answer received, kept for the factory's life: a model asked for
    // again needs no second locate. Lock.
    Map<tov::utf8string, tov::SmartPointer<tov::AssetLocatorResponse>> m_located;
    std::vector<tov::SmartPointer<FlatModelLoadData>,
                tov::StdAllocator<tov::SmartPointer<FlatModelLoadData>>>
        m_active;  // lock
};

// Loader-thread factory of entities: has the flat-model factory load the
// model, then makes the entity through the flat-model manager.
class EntityFactory : public tov::BaseAssetFactory {
    TOV_DECLARE_CLASS(EntityFactory, 0xE0010020)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    explicit EntityFactory(FlatModelFactory* modelFactory);
    ~EntityFactory() override;

    int32_t LoadAsset(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response) override;
    int32_t GetThreadSafety() const override { return tov::kAssetFactoryLoaderThreadOnly; }

private:
    tov::SmartPointer<FlatModelFactory> m_modelFactory;
};

}  // namespace tun
