// What the animation service meets at start-up, made small: a locator that
// records its queries (the caller answers them, LocatorAnswer makes the
// answer), a stand-in under the scene-graph service's id, and a model host
// that loads the actor's model file itself and keeps its root; the caller
// announces the scene graph (SceneGraphAddedMessage) when it wants.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/main/scene/KyNode.h"
#include "runtime/tiv/animation/AnimationService.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Assets/AssetLocatorDefaults.h"
#include "tov/Assets/AssetLocatorResponse.h"

namespace testworld {

class RecordingLocator : public tov::AssetLocatorDefaults {
    TOV_DECLARE_CLASS(RecordingLocator, tov::kAssetLocatorServiceClassID)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Every Locate, in order: what was asked and where the answer goes.
    std::vector<std::string> uris;
    std::vector<tov::Category> replies;

    int32_t OnTick() override { return tov::kStepPending; }
    bool Locate(tov::utf8string uri, tov::Category reply, int32_t) override {
        uris.push_back(uri.c_str());
        replies.push_back(reply);
        return true;
    }
};

// Answers the scene-graph service's id for the animation service's
// start-up; the model host stands in for its work.
class SceneGraphStandIn : public tov::ISystemService {
    TOV_DECLARE_CLASS(SceneGraphStandIn, 0xE0F3A201)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override { return tov::kStepPending; }
};

// An empty answer of the kind the asset locator posts: its result type,
// not the class's default type.
tov::SmartPointer<tov::AssetLocatorResponse> LocatorAnswer();
// The answer to `query` with one location.
tov::SmartPointer<tov::AssetLocatorResponse> LocatorAnswer(const std::string& query, const std::string& urn,
                                                           const std::string& path);

class ModelHost : public ActorModelHost {
public:
    bool AttachModelFile(tun::Entity* entity, const tov::utf8string& path, bool defer,
                         bool share) override;
    void DropModel(tun::Entity* entity) override;
    void Synchronize(tun::Entity* entity) override { synchronized.push_back(entity->GetID()); }
    KyAVObject* GetModelRoot(tun::EntityID entity) override;
    // With `atOnce` set every model is in the cache already and answers at
    // once; otherwise the asks wait in `cacheAsks` until the caller answers.
    bool CacheModelFile(const tov::utf8string& path, int32_t context, const tov::Category& reply,
                        SceneGraphCache::DataList& out) override;
    void ReleaseCachedModel(const SceneGraphCache::DataPointer& model) override;
    void PreloadEntity(tun::Entity* entity, const tov::utf8string& path,
                       const tov::Category& reply) override;

    struct CacheAsk {
        std::string path;
        int32_t context;
        tov::Category reply;
    };
    std::vector<CacheAsk> cacheAsks;
    SceneGraphCache::DataPointer atOnce;
    std::vector<std::string> released;  // paths of released cached models
    std::vector<tun::EntityID> preloaded;

    std::vector<std::string> calls;  // "attach <id>", "drop <id>"
    std::vector<tun::EntityID> synchronized;
    std::map<tun::EntityID, KyPointer<KyAVObject>> roots;
};

}  // namespace testworld
