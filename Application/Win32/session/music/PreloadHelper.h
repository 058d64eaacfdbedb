// Before a world or a venue is built, the flat model of the thing to show
// and every asset it needs must be loaded. The preload helper asks the
// flat-model manager for the model, follows the model's actor and
// scene-graph assets, keeps every asset of a request as an item of a group,
// answers the caller with a PreloadHelperResponse once the group is
// complete, and, once no group is left, posts a PreloadHelperComplete and
// tells the session (its preloader continues).
//
// One process-wide helper, message driven. Main thread only.
#pragma once

#include <cstdint>
#include <deque>

#include "tov/Messages/Category.h"
#include "tov/Messages/IMessage.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class AssetLoadResponse;
class ServiceManager;
}  // namespace tov
class AssetCacheResponse;

// One asset a group waits for.
class PreloadItem : public tov::IBase {
    TOV_DECLARE_CLASS(PreloadItem, 0x0701100E)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    explicit PreloadItem(const tov::utf8string& urn) : urn(urn) {}

    tov::utf8string urn;
    bool done = false;
    int32_t result = 1;    // the answer's result; 1 until answered
    tov::utf8string path;  // from the answer
};

// The items of one request, in the order they were added.
class PreloadGroup : public tov::IBase {
    TOV_DECLARE_CLASS(PreloadGroup, 0x0701100F)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    explicit PreloadGroup(const tov::Category& replyCategory) : replyCategory(replyCategory) {}
    bool IsComplete() const;

    tov::Category replyCategory;  // invalid: nobody is answered
    std::deque<tov::SmartPointer<PreloadItem>> items;
};

// A group is complete: every asset it waited for has answered.
class PreloadHelperResponse : public tov::IMessage {
    TOV_DECLARE_CLASS(PreloadHelperResponse, 0x06210005)
public:
    PreloadHelperResponse() = default;
    explicit PreloadHelperResponse(PreloadGroup* group) : group(group) {}

    tov::SmartPointer<PreloadGroup> group;
    tov::utf8string text;  // empty
};

// No group is left.
class PreloadHelperComplete : public tov::IMessage {
    TOV_DECLARE_CLASS(PreloadHelperComplete, 0x06210006)
};

// The animation and scene-graph services as the helper asks them to
// preload a model's assets. These defaults preload nothing: no actor is
// asked for and no scene graph has to be loaded.
class IPreloadAssetServices {
public:
    virtual ~IPreloadAssetServices() = default;
    // The animation service preloads the actor asset, answering on the
    // category.
    virtual void PreloadActor(const tov::utf8string& /*asset*/, const tov::Category& /*answer*/) {}
    // The scene-graph service preloads the asset; true when it still has to
    // be loaded (an answer will come), with `awaited` the name that answer
    // carries.
    virtual bool PreloadSceneGraph(const tov::utf8string& /*asset*/,
                                   const tov::Category& /*answer*/, tov::utf8string& /*awaited*/) {
        return false;
    }
};

// The program's services: the scene-graph service registered with the
// helper's service manager. No animation service preloads actors yet, so an
// actor is asked of nobody.
class ServicePreloadAssets : public IPreloadAssetServices {
public:
    explicit ServicePreloadAssets(tov::ServiceManager* services) : m_services(services) {}
    bool PreloadSceneGraph(const tov::utf8string& asset, const tov::Category& answer,
                           tov::utf8string& awaited) override;

private:
    tov::ServiceManager* m_services;
};

class PreloadHelper : public tov::IBase {
    TOV_DECLARE_CLASS(PreloadHelper, 0x0701100D)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr const char* kFlatModelPrefix = "urn:corvanta-flat-model:";
    // A model with an actor names it in a string property; one with a
    // scene graph, likewise.
    static constexpr uint32_t kActorModel = 0x48CCC02D;
    static constexpr uint32_t kActorAssetProperty = 0x12383CEA;
    static constexpr uint32_t kSceneGraphModel = 0xBD4F8E8E;
    static constexpr uint32_t kSceneGraphAssetProperty = 0x770E5FC6;

    explicit PreloadHelper(tov::ServiceManager* services);
    ~PreloadHelper() override;

    // Queues a preload of the flat model; the invalid category asks for no
    // reply. Nothing without a message service.
    void Preload(const tov::utf8string& modelName, const tov::Category& replyCategory);
    // Unsubscribes the helper's categories and makes them invalid again.
    void Unsubscribe();
    // An answer for an asset: the waiting items of every group take it.
    void OnAssetLoaded(const tov::utf8string& urn, const tov::utf8string& path, int32_t result);
    // The result an asset-cache load state stands for.
    static int32_t ResultOfLoadState(int32_t loadState);

    // Null: the program's services (ServicePreloadAssets). The services
    // must outlive the helper.
    void SetAssetServices(IPreloadAssetServices* services);
    const tov::Category& GetRequestCategory() const { return m_requestCategory; }
    void SetCompletionCategory(const tov::Category& category) { m_completionCategory = category; }
    size_t GetGroupCount() const { return m_queue.size(); }

    // The message handlers.
    void HandleAssetLoad(tov::AssetLoadResponse* message, const tov::Category& category);
    // The scene-graph cache's answers (and those of other asset caches).
    void HandleCacheAnswer(AssetCacheResponse* message, const tov::Category& category);
    void HandleResponse(PreloadHelperResponse* message, const tov::Category& category);

private:
    // True when the answer added items to the group.
    bool FollowModelAssets(PreloadGroup& group, const tov::utf8string& urn, int32_t result);

    std::deque<tov::SmartPointer<PreloadGroup>> m_queue;
    tov::Category m_requestCategory = tov::InvalidCategory;
    tov::Category m_replyCategory = tov::InvalidCategory;
    tov::Category m_completionCategory = tov::InvalidCategory;
    tov::ServiceManager* m_services;
    ServicePreloadAssets m_serviceAssets;
    IPreloadAssetServices* m_assets = &m_serviceAssets;
};

// The process-wide helper, made with the service manager on first use.
PreloadHelper* GetPreloadHelper(tov::ServiceManager* services);
void UnsubscribePreloadHelper(PreloadHelper* helper);
// Unsubscribes and releases the process-wide helper.
void ReleasePreloadHelper();
