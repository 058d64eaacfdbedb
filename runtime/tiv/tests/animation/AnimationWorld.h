// The animation service among the entity framework's services, with a real
// asset factory manager (the KFM factory runs on its loader thread), a
// locator that only counts its queries (the test answers them), and a model
// host that loads the actor's model file itself and announces the scene
// graph when the test says so. Actor announcements are recorded as
// "added <id>" / "removed <id>".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/main/scene/KyNode.h"
#include "runtime/tiv/animation/AnimationService.h"
#include "runtime/tiv/tests/animation/ActorFiles.h"
#include "runtime/tiv/tests/entityworld/EntityWorld.h"
#include "tov/Assets/AssetLocatorResponse.h"

namespace animworld {

// The flat-model ids of the tests' entities.
constexpr uint32_t kSharedActorModel = 0xA11A0001;
constexpr uint32_t kOwnActorModel = 0xA11A0002;

class AnimationWorld;

class ModelHost : public ActorModelHost {
public:
    bool AttachModelFile(tun::Entity* entity, const tov::utf8string& path, bool defer,
                         bool share) override;
    void DropModel(tun::Entity* entity) override;
    void Synchronize(tun::Entity* entity) override { synchronized.push_back(entity->GetID()); }
    KyAVObject* GetModelRoot(tun::EntityID entity) override;
    // With `atOnce` set every model is in the cache already and answers at
    // once; otherwise the asks wait in `cacheAsks` until the test answers.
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

class AnimationWorld : public fvtest::ActorFiles {
protected:
    void SetUp() override;
    void TearDown() override;

    // An actor entity model: the actor mixin, the asset (a String), share,
    // and optionally a default sequence.
    void AddActorModel(uint32_t id, const std::string& asset, bool share,
                       const std::string& defaultSequence = "");
    tun::EntityPtr Spawn(uint32_t model);
    void Frames(int count);
    // An empty answer of the kind the asset locator posts.
    static tov::SmartPointer<tov::AssetLocatorResponse> LocatorAnswer();
    // Answers the locator's query with one location.
    void AnswerLocate(const std::string& query, const std::string& urn, const std::string& path);
    // Frames until no KFM load is in flight (bounded).
    bool WaitForLoads();
    // The scene graph of the entity attached: the host announces it.
    void ModelArrives(tun::Entity* entity);

    std::unique_ptr<entityworld::EntityWorld> world;
    tov::SmartPointer<AnimationService> service;
    tov::SmartPointer<tov::ReloadManager> reloads;
    ModelHost host;
    std::vector<std::string> heard;
    std::vector<std::string> locates;
    tov::IBasePtr recorder;
};

}  // namespace animworld
