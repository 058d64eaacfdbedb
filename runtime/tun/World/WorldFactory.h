// The asset factory of block files: reads the whole file, checks it with the
// model reference scan, has every flat model it names located and loaded
// (unless already published), and answers with the block text and the model
// responses. The entity loader builds the entities from that answer.
//
// Threads: LoadAsset and HandleAssetLocatorResponse run on the asset loader
// thread; the factory's lock guards the loads in progress.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Assets/Loading/BaseAssetFactory.h"

namespace tun {

class FlatModelFactory;
class WorldFactoryData;

class WorldFactory : public tov::BaseAssetFactory {
    TOV_DECLARE_CLASS(WorldFactory, 0xE0010022)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    // Where locator answers about the block's models arrive.
    static constexpr tov::Category kOwnCategory{tov::Category::kUsagePrivate, 0xFFF, 0x07F01009};
    // Where the entity loader registers the factory, and its answers go.
    static constexpr tov::Category kWorldLoadCategory{tov::Category::kUsagePrivate, 0x1000,
                                                      0x07F0100C};

    // Registers kOwnCategory for locator answers (main thread).
    explicit WorldFactory(FlatModelFactory* modelFactory);
    ~WorldFactory() override;

    int32_t LoadAsset(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response) override;
    int32_t GetThreadSafety() const override { return tov::kAssetFactoryLoaderThreadOnly; }
    void HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                    tov::Category category) override;
    // Drops the flat-model factory.
    void Shutdown() override;

protected:
    virtual void RequestLocate(tov::AssetFactoryManager* manager, const tov::utf8string& urn);

private:
    int32_t FirstStep(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response);
    void RequestModels(WorldFactoryData& data);
    void CollectModels(WorldFactoryData& data);
    // One call of the flat-model factory; true when that load is finished.
    bool LoadModel(WorldFactoryData& data, tov::AssetLoadRequest* request);
    int32_t Deliver(tov::AssetLoadRequest* request, WorldFactoryData& data,
                    tov::SmartPointer<tov::AssetLoadResponse>* response);

    tov::SmartPointer<FlatModelFactory> m_modelFactory;  // lock
    std::vector<tov::SmartPointer<WorldFactoryData>,
                tov::StdAllocator<tov::SmartPointer<WorldFactoryData>>>
        m_active;  // lock
};

}  // namespace tun
