// The pending-load bookkeeping shared by the asset factories.
#include "tov/Assets/Loading/BaseAssetFactory.h"

namespace tov {

// Tracks a factory's unfinished loads in one map under m_lock. A load step starts with
// FindPendingLoad, which reserves an entry; SetPendingLoad then attaches the data, and
// RemovePendingLoad ends the entry.
TOV_IMPLEMENT_CLASS(BaseAssetFactory, IAssetFactory)

BaseAssetFactory::BaseAssetFactory() = default;

BaseAssetFactory::~BaseAssetFactory() {
    PendingMap pending;
    {
        ScopedLock lock(m_lock);
        // The swap empties the map under the lock, while the entries themselves are released when
        // pending goes, after the lock is given up.
        pending.swap(m_pending);
    }
}

int32_t BaseAssetFactory::FindPendingLoad(AssetLoadRequest* request, IAssetResponseData** data) {
    *data = nullptr;
    ScopedLock lock(m_lock);
    auto found = m_pending.find(request);
    if (found != m_pending.end()) {
        *data = found->second.data.Get();
        return kAssetLoadProgress;
    }
    int32_t result = kAssetLoadProgress;
    // Runs before the new entry is added, so a request cannot match itself: of two new requests
    // for one path, the first gets kAssetLoadProgress and the second kAssetLoadWait.
    for (const auto& entry : m_pending) {
        if (entry.second.request->GetPath() == request->GetPath()) {
            result = kAssetLoadWait;
            break;
        }
    }
    m_pending.emplace(request, PendingLoad{request, nullptr});
    return result;
}

void BaseAssetFactory::SetPendingLoad(AssetLoadRequest* request, IAssetResponseData* data) {
    ScopedLock lock(m_lock);
    PendingLoad& entry = m_pending[request];
    entry.request = request;
    entry.data = data;
}

void BaseAssetFactory::RemovePendingLoad(AssetLoadRequest* request) {
    PendingLoad removed;
    ScopedLock lock(m_lock);
    auto found = m_pending.find(request);
    if (found == m_pending.end()) return;
    // Released after the lock, in case the last reference ends a load whose
    // data calls back into the factory.
    removed = std::move(found->second);
    m_pending.erase(found);
}

size_t BaseAssetFactory::GetPendingCount() const {
    ScopedLock lock(m_lock);
    return m_pending.size();
}

}  // namespace tov
