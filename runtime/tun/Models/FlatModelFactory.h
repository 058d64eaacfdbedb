// The asset factories of the entity framework: models asked for by URN
// (read on the asset loader thread and answered as a FlatModelFactoryResponse)
// and whole entities (the model first, then the entity from it).
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/tun/Messages/FactoryMessages.h"
#include "tov/Assets/Loading/BaseAssetFactory.h"

namespace tun {

class FlatModelManager;

// Loader-thread factory. Without a Lua script factory a model's scripts and
// the models its behaviours name are not collected: the answer holds the
// requested model alone and completes at the first call.
class FlatModelFactory : public tov::BaseAssetFactory {
    TOV_DECLARE_CLASS(FlatModelFactory, 0xE001001E)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    // Where locator answers for this factory are to arrive once it asks for
    // scripts and dependent models.
    static constexpr tov::Category kOwnCategory{tov::Category::kUsagePrivate, 0xFFF, 0x07F01008};

    explicit FlatModelFactory(FlatModelManager* manager);
    ~FlatModelFactory() override;

    int32_t LoadAsset(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response) override;
    int32_t GetThreadSafety() const override { return tov::kAssetFactoryLoaderThreadOnly; }
    // Forgets the manager.
    void Shutdown() override;

    FlatModelManager* GetModelManager() const { return m_manager.load(std::memory_order_acquire); }

private:
    // Not counted: the manager counts plainly on the main thread, while this
    // factory runs and shuts down on the loader thread. The manager outlives
    // the factory's registration, which it ends in its own shutdown.
    std::atomic<FlatModelManager*> m_manager;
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
