// The preload helper: groups of assets a caller waits for.
#include "Application/Win32/session/music/PreloadHelper.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Application/Win32/session/music/MusicService.h"
#include "runtime/tiv/scenegraph/SceneGraphCache.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Messages/FactoryMessages.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/PropertyDescriptor.h"
#include "runtime/tun/Properties/IProperty.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assets/AssetID.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

// Tracks groups of assets that callers wait for and reports each group once every asset in it has
// been answered. A call to Preload queues a group holding one model and asks for that model; the
// answers, whatever their message type, meet in OnAssetLoaded, which marks matching items done. A
// loaded model can add its actor and scene-graph assets to the same group, so a group may grow
// before it finishes. Finished groups are posted to their reply category and leave the queue, and
// the session is told when the queue empties. One shared helper is created on first request and
// lives until it is released.
TOV_IMPLEMENT_CLASS(PreloadItem, tov::IBase)
TOV_IMPLEMENT_CLASS(PreloadGroup, tov::IBase)
TOV_IMPLEMENT_CLASS(PreloadHelperResponse, tov::IMessage)
TOV_IMPLEMENT_CLASS(PreloadHelperComplete, tov::IMessage)
TOV_IMPLEMENT_CLASS(PreloadHelper, tov::IBase)

namespace {

const tov::MessageHandler<tov::AssetLoadResponse, PreloadHelper> s_preloadAssetLoaded(
    tov::AssetLoadResponse::kClassID, &PreloadHelper::HandleAssetLoad);
// A model's answer is handled as a plain asset load, since only its URN, location and result are
// used.
const tov::MessageHandler<tov::AssetLoadResponse, PreloadHelper> s_modelLoaded(
    tun::FlatModelFactoryResponse::kClassID, &PreloadHelper::HandleAssetLoad);
const tov::MessageHandler<AssetCacheResponse, PreloadHelper> s_cacheAnswered(
    AssetCacheResponse::kClassID, &PreloadHelper::HandleCacheAnswer);
const tov::MessageHandler<AssetCacheResponse, PreloadHelper> s_sceneGraphAnswered(
    SceneGraphCacheResponse::kClassID, &PreloadHelper::HandleCacheAnswer);
const tov::MessageHandler<PreloadHelperResponse, PreloadHelper> s_response(
    PreloadHelperResponse::kClassID, &PreloadHelper::HandleResponse);

constexpr size_t kFlatModelPrefixLength = 24;
// The length serves both to compare the prefix and to skip past it to the model name, so a changed
// prefix must fail the build here rather than cut names at the wrong place.
static_assert(std::char_traits<char>::length(PreloadHelper::kFlatModelPrefix) ==
              kFlatModelPrefixLength);

tov::SmartPointer<PreloadHelper> s_helper;

bool IsValid(const tov::Category& category) {
    return category != tov::InvalidCategory;
}

// The URN without the empty components that name nothing ("urn::a" is
// "urn:a"), so two spellings of one asset meet.
std::string CanonicalURN(const tov::utf8string& urn) {
    std::string canonical;
    const std::string text(urn.c_str());
    size_t start = 0;
    // The bound includes the text's end so that a last component is still taken; start then
    // becomes size + 1 and ends the loop. For "urn::a" the pieces are "urn", an empty one that is
    // skipped, and "a".
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            if (!canonical.empty()) canonical += ':';
            canonical.append(text, start, end - start);
        }
        start = end + 1;
    }
    return canonical;
}

// A string property of the model, empty when it has none of that type.
tov::utf8string ReadModelText(tun::FlatModel& model, uint32_t id) {
    tun::PropertyDescriptor* descriptor = model.GetPropertyDescriptor(id);
    tov::utf8string text;
    // The type is checked before the value is read into a string, and a nonzero return from
    // GetValue counts as failure.
    if (descriptor == nullptr || descriptor->GetDataType() != tun::StringType::kDataType ||
        descriptor->GetDefaultValue() == nullptr ||
        descriptor->GetDefaultValue()->GetValue(id, &text) != 0)
        return tov::utf8string();
    return text;
}

}  // namespace

// Done means answered, not loaded: an item whose load failed also counts, and a group without
// items is complete.
bool PreloadGroup::IsComplete() const {
    for (const auto& item : items)
        if (!item->done) return false;
    return true;
}

// Returns true only when an answer is still to come, in which case awaited holds the name that
// answer will carry. False means there is nothing to wait for, either because no scene-graph
// service exists or because the asset is already loaded.
bool ServicePreloadAssets::PreloadSceneGraph(const tov::utf8string& asset,
                                             const tov::Category& answer,
                                             tov::utf8string& awaited) {
    auto* scenes =
        m_services != nullptr ? m_services->GetSystemServiceAs<SceneGraphService>() : nullptr;
    if (scenes == nullptr) return false;
    // The service asks its cache for the asset under its scene-graph tag,
    // and the cache's answer carries the name as asked: asked with the tag
    // already there, the answer names what the helper waits for.
    static constexpr std::string_view kTag = ":kestrion-scenegraph";
    awaited = asset;
    if (std::string_view(awaited.c_str(), awaited.size()).find(kTag) == std::string_view::npos)
        awaited += tov::utf8string(kTag.data(), kTag.size());
    SceneGraphCache::DataList loaded;
    return !scenes->PreloadSceneGraph(tov::AssetID(awaited), 0, answer, loaded);
}

PreloadHelper::PreloadHelper(tov::ServiceManager* services)
    : m_services(services), m_serviceAssets(services) {}

PreloadHelper::~PreloadHelper() {
    Unsubscribe();
}

void PreloadHelper::SetAssetServices(IPreloadAssetServices* services) {
    // The pointer is borrowed, so a caller's object must outlive its use here; null goes back to
    // the helper's own services.
    m_assets = services != nullptr ? services : &m_serviceAssets;
}

void PreloadHelper::Preload(const tov::utf8string& modelName, const tov::Category& replyCategory) {
    auto* messages =
        m_services != nullptr ? m_services->GetSystemServiceAs<tov::MessageService>() : nullptr;
    if (messages == nullptr) return;
    tov::Category reply = replyCategory;
    // A caller without a category gets the helper's own, created once and shared by later calls;
    // the response then arrives at HandleResponse, which ignores it.
    if (!IsValid(reply)) {
        if (!IsValid(m_replyCategory)) {
            m_replyCategory = messages->GetServiceProcessUniqueCategory(kClassID);
            messages->Subscribe(this, &m_replyCategory, 0, false);
        }
        reply = m_replyCategory;
    }
    if (!IsValid(m_requestCategory)) {
        m_requestCategory = messages->GetServiceProcessUniqueCategory(kClassID);
        messages->Subscribe(this, &m_requestCategory, 0, false);
    }
    auto* models = m_services->GetSystemServiceAs<tun::FlatModelManager>();
    const tov::utf8string urn(tov::utf8string::kFormatted, "%s%s", kFlatModelPrefix,
                              modelName.c_str());
    tov::SmartPointer<PreloadGroup> group(new PreloadGroup(reply));
    group->items.push_back(tov::SmartPointer<PreloadItem>(new PreloadItem(urn)));
    // The group is queued before the model is requested, so an answer finds an item to match
    // however early it comes. Asking twice for one model queues two groups, and a single answer
    // serves both.
    m_queue.push_back(group);
    if (models != nullptr) models->RequestModel(modelName, m_requestCategory);
}

void PreloadHelper::Unsubscribe() {
    auto* messages =
        m_services != nullptr ? m_services->GetSystemServiceAs<tov::MessageService>() : nullptr;
    if (messages != nullptr) {
        if (IsValid(m_requestCategory)) messages->Unsubscribe(this, &m_requestCategory, false);
        if (IsValid(m_replyCategory)) messages->Unsubscribe(this, &m_replyCategory, false);
    }
    // Cleared categories make a second call harmless, as when the destructor follows an explicit
    // unsubscribe, and let a later Preload subscribe afresh. Queued groups are left as they are.
    m_requestCategory = tov::InvalidCategory;
    m_replyCategory = tov::InvalidCategory;
}

// Converts a cache load state to the result scale of asset loads, where FollowModelAssets goes on
// only with 8 and 9. States 0 to 4 keep their number, 5 becomes 6, 7 becomes 8 and 8 becomes 9;
// anything else, 6 included, gives 7.
int32_t PreloadHelper::ResultOfLoadState(int32_t loadState) {
    switch (loadState) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            return loadState;
        case 5:
            return 6;
        case 7:
            return 8;
        case 8:
            return 9;
        default:
            return 7;
    }
}

void PreloadHelper::HandleAssetLoad(tov::AssetLoadResponse* message, const tov::Category&) {
    if (message != nullptr)
        OnAssetLoaded(message->GetURN(), message->GetLocation(), message->GetResult());
}

void PreloadHelper::HandleCacheAnswer(AssetCacheResponse* message, const tov::Category&) {
    // Cache answers bring no location, so the item's path stays empty.
    if (message != nullptr)
        OnAssetLoaded(message->GetName(), tov::utf8string(),
                      ResultOfLoadState(message->GetStatus()));
}

void PreloadHelper::HandleResponse(PreloadHelperResponse*, const tov::Category&) {}

void PreloadHelper::OnAssetLoaded(const tov::utf8string& urn, const tov::utf8string& path,
                                  int32_t result) {
    const std::string canonical = CanonicalURN(urn);
    auto* messages =
        m_services != nullptr ? m_services->GetSystemServiceAs<tov::MessageService>() : nullptr;
    bool completedAny = false;
    for (auto group = m_queue.begin(); group != m_queue.end();) {
        bool added = false;
        // New items go at the back; they are not looked at for this answer.
        const size_t waiting = (*group)->items.size();
        for (size_t i = 0; i < waiting; ++i) {
            // This refers to the item itself, not to its slot in the vector, so it stays valid
            // when FollowModelAssets appends to the same vector.
            PreloadItem& item = *(*group)->items[i];
            if (item.done) continue;
            if (item.urn != urn && CanonicalURN(item.urn) != canonical) continue;
            item.done = true;
            item.result = result;
            item.path = path;
            added |= FollowModelAssets(**group, urn, result);
        }
        if (added || !(*group)->IsComplete()) {
            ++group;
            continue;
        }
        if (messages != nullptr && IsValid((*group)->replyCategory)) {
            // The response takes the group before the queue drops it. Posting for the next tick
            // keeps receivers from changing the queue during this loop.
            tov::IMessagePtr response(new PreloadHelperResponse(*group));
            messages->PostNextTick(response, (*group)->replyCategory, false);
        }
        group = m_queue.erase(group);
        completedAny = true;
    }
    // Completion is announced only by the answer that finishes the last group; a stray answer to
    // an empty queue announces nothing.
    if (!completedAny || !m_queue.empty()) return;
    if (messages != nullptr && IsValid(m_completionCategory)) {
        tov::IMessagePtr complete(new PreloadHelperComplete());
        messages->PostNextTick(complete, m_completionCategory, false);
    }
    if (TQMusicService* session = TQMusicService::GetSession()) session->NotifyPreloadComplete();
}

// Requests the assets a loaded model names and adds an item for each one to wait for; returns
// whether the group grew. A model that is both actor and scene graph can add two.
bool PreloadHelper::FollowModelAssets(PreloadGroup& group, const tov::utf8string& urn,
                                      int32_t result) {
    if ((result != 8 && result != 9) ||
        std::strncmp(urn.c_str(), kFlatModelPrefix, kFlatModelPrefixLength) != 0)
        return false;
    auto* models =
        m_services != nullptr ? m_services->GetSystemServiceAs<tun::FlatModelManager>() : nullptr;
    tov::SmartPointer<tun::FlatModel> model =
        models != nullptr ? models->FindModel(tov::utf8string(urn.c_str() + kFlatModelPrefixLength))
                          : nullptr;
    if (model == nullptr) return false;
    bool added = false;
    if (model->ContainsModel(kActorModel)) {
        const tov::utf8string actor = ReadModelText(*model, kActorAssetProperty);
        if (!actor.empty()) {
            m_assets->PreloadActor(actor, m_requestCategory);
            group.items.push_back(tov::SmartPointer<PreloadItem>(new PreloadItem(actor)));
            added = true;
        }
    }
    if (model->ContainsModel(kSceneGraphModel)) {
        const tov::utf8string scene = ReadModelText(*model, kSceneGraphAssetProperty);
        tov::utf8string awaited = scene;
        // The item waits under the name written to awaited, which may carry a tag that the model's
        // own text lacks.
        if (!scene.empty() && m_assets->PreloadSceneGraph(scene, m_requestCategory, awaited)) {
            group.items.push_back(tov::SmartPointer<PreloadItem>(new PreloadItem(awaited)));
            added = true;
        }
    }
    return added;
}

PreloadHelper* GetPreloadHelper(tov::ServiceManager* services) {
    // Only the first call's services are used; later calls get the same helper whatever they pass,
    // until it is released.
    if (s_helper == nullptr) s_helper = new PreloadHelper(services);
    return s_helper.Get();
}

void UnsubscribePreloadHelper(PreloadHelper* helper) {
    if (helper != nullptr) helper->Unsubscribe();
}

void ReleasePreloadHelper() {
    // Unsubscribing first stops messages even if another reference keeps the helper alive.
    UnsubscribePreloadHelper(s_helper.Get());
    s_helper = nullptr;
}
