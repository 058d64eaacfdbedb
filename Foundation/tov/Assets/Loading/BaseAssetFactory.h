// The base of most asset factories: keeps the loads in progress, one entry per
// request, under the factory's lock.
#pragma once

#include <cstdint>
#include <map>

#include "tov/Assets/Loading/IAssetFactory.h"
#include "tov/Assets/Loading/IAssetResponseData.h"
#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

namespace tov {

// The count and the load steps belong to the derived classes.
class BaseAssetFactory : public IAssetFactory {
    TOV_DECLARE_CLASS(BaseAssetFactory, 0xE000002A)
public:
    BaseAssetFactory();
    // Releases both sides of every entry still pending.
    ~BaseAssetFactory() override;
    BaseAssetFactory(const BaseAssetFactory&) = delete;
    BaseAssetFactory& operator=(const BaseAssetFactory&) = delete;

    // kAssetLoadProgress with *data set (not counted; null while only
    // reserved) when the request has an entry. Otherwise the request is
    // reserved, and the answer is kAssetLoadWait when another pending request
    // names the same path (so that one file is not read twice at once), else
    // kAssetLoadProgress.
    int32_t FindPendingLoad(AssetLoadRequest* request, IAssetResponseData** data);
    // Stores the request's data, replacing its reservation.
    void SetPendingLoad(AssetLoadRequest* request, IAssetResponseData* data);
    void RemovePendingLoad(AssetLoadRequest* request);
    size_t GetPendingCount() const;

    bool GetFlag() const { return m_flag; }

protected:
    CriticalSection& GetLock() const { return m_lock; }
    bool m_flag = false;

private:
    struct PendingLoad {
        AssetLoadRequestPtr request;
        IAssetResponseDataPtr data;
    };
    // Keyed by the request's address; the entry holds the request, so the
    // address cannot be reused while the entry exists.
    using PendingMap =
        std::map<const AssetLoadRequest*, PendingLoad, std::less<>,
                 StdAllocator<std::pair<const AssetLoadRequest* const, PendingLoad>>>;

    mutable CriticalSection m_lock;
    PendingMap m_pending;  // guarded by m_lock
};

}  // namespace tov
