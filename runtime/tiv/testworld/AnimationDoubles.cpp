// The animation service's doubles.
#include "runtime/tiv/testworld/AnimationDoubles.h"

#include "engine/main/stream/KyStream.h"

namespace testworld {

TOV_IMPLEMENT_CLASS(RecordingLocator, tov::IAssetLocatorService)
TOV_IMPLEMENT_CLASS(SceneGraphStandIn, tov::ISystemService)

tov::SmartPointer<tov::AssetLocatorResponse> LocatorAnswer() {
    return new tov::AssetLocatorResponse(tov::kAssetLocatorResultType);
}

// The query is repeated as the response's URI, while the URN is the id of its single location.
tov::SmartPointer<tov::AssetLocatorResponse> LocatorAnswer(const std::string& query, const std::string& urn,
                                                           const std::string& path) {
    tov::SmartPointer<tov::AssetLocatorResponse> response = LocatorAnswer();
    response->SetURI(query.c_str());
    tov::AssetLocation location;
    location.path = path.c_str();
    response->AddLocation(urn.c_str(), location);
    return response;
}

// The call is logged before the load, so a failed attach shows up too. Only the stream's first
// object is taken as the root, and it must be a KyAVObject. A failure leaves an earlier root of
// the entity in place.
bool ModelHost::AttachModelFile(tun::Entity* entity, const tov::utf8string& path, bool, bool) {
    calls.push_back("attach " + std::to_string(entity->GetID()));
    KyStream stream;
    if (!stream.Load(path.c_str())) return false;
    KyAVObject* root = KyDynamicCast<KyAVObject>(stream.GetObjectAt(0));
    if (root == nullptr) return false;
    roots[entity->GetID()] = root;
    return true;
}

// Dropping an entity without a model is logged as well and otherwise changes nothing.
void ModelHost::DropModel(tun::Entity* entity) {
    calls.push_back("drop " + std::to_string(entity->GetID()));
    roots.erase(entity->GetID());
}

// Null until an attach has succeeded. The host keeps its own reference in the map.
KyAVObject* ModelHost::GetModelRoot(tun::EntityID entity) {
    auto found = roots.find(entity);
    return found != roots.end() ? found->second.Get() : nullptr;
}

// True means the model is already in the output and no ask is recorded; false means the output is
// untouched and the caller owes an answer.
bool ModelHost::CacheModelFile(const tov::utf8string& path, int32_t context,
                               const tov::Category& reply, SceneGraphCache::DataList& out) {
    if (atOnce != nullptr) {
        out.push_back(atOnce);
        return true;
    }
    cacheAsks.push_back({path.c_str(), context, reply});
    return false;
}

void ModelHost::ReleaseCachedModel(const SceneGraphCache::DataPointer& model) {
    // A null model is recorded as an empty path, so every release adds an entry.
    released.push_back(model != nullptr ? model->path.c_str() : "");
}

void ModelHost::PreloadEntity(tun::Entity* entity, const tov::utf8string&, const tov::Category&) {
    preloaded.push_back(entity->GetID());
}

}  // namespace testworld
