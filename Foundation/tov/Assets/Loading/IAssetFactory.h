// The interface of every asset factory: turns one load request into one load
// response, step by step, when the asset factory manager asks it to.
#pragma once

#include <cstdint>

#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Messages/Category.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"

namespace tov {

class AssetFactoryManager;
class AssetLocatorResponse;

// Answers of IAssetFactory::LoadAsset.
enum AssetLoadStep : int32_t {
    kAssetLoadDone = 1,      // finished; the response is stored
    kAssetLoadProgress = 2,  // progress made; call again
    kAssetLoadWait = 3,      // nothing done this time; call again later
};

// Answers of IAssetFactory::GetThreadSafety.
enum AssetFactoryThreadSafety : int32_t {
    kAssetFactoryMainThreadOnly = 1,
    kAssetFactoryLoaderThreadOnly = 2,
    kAssetFactoryAnyThread = 3,
};

// A factory is referenced by its owner on the main thread and by the asset
// factory manager's registries, whose last reference may go on the loader
// thread (after its Shutdown there): factory classes count with interlocked
// operations.
class IAssetFactory : public IBase {
    TOV_DECLARE_INTERFACE(IAssetFactory, 0xE0000029, IBase)
public:
    // Answers kAssetLoadDone with *response set, kAssetLoadProgress only after
    // real progress, or kAssetLoadWait.
    virtual int32_t LoadAsset(AssetFactoryManager* manager, AssetLoadRequest* request,
                              SmartPointer<AssetLoadResponse>* response) = 0;
    virtual int32_t GetThreadSafety() const = 0;
    // Answers, on the loader thread, to the locates the factory made through
    // AssetFactoryManager::RequestLocate on a category it registered.
    virtual void HandleAssetLocatorResponse(AssetLocatorResponse* response, Category category) {}
    // Called once on the loader thread after the factory was unregistered.
    virtual void Shutdown() {}
};

using IAssetFactoryPtr = SmartPointer<IAssetFactory>;

}  // namespace tov
