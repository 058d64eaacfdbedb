// The headless note highway's world over the animation service's actors.
#include "Application/Win32/run/HeadlessHighway.h"

#include "Application/Win32/components/GameComponents.h"
#include "game/presentation/render/ClipFadeEffect.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include "Application/Win32/headless/HeadlessInput.h"
#include "Application/Win32/headless/HeadlessRenderDriver.h"
#include "Application/Win32/run/HighwayEffects.h"
#include "Application/Win32/session/entities/EntityPools.h"
#include "Application/Win32/session/music/MusicService.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"
#include "engine/animation/actors/KyActorManager.h"
#include "engine/main/scene/KyNode.h"
#include "game/play/SongGame.h"
#include "game/presentation/highway/HighwayCommon.h"
#include "game/presentation/highway/InstrumentChoice.h"
#include "game/presentation/highway/NotewayLanes.h"
#include "game/presentation/highway/NotewayStrings.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/StringSet.h"
#include "game/ui/service/GFxActionscript.h"
#include "runtime/tiv/animation/AnimationService.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/GameClock.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

namespace {

// Gives the note highway and the minigame's noteway their world: they ask HeadlessHighwayWorld by
// entity id for properties, actors, options and time, and it answers from the session, its pools
// and the services. Entities spawned here are held in one map, which lookups try first. An actor
// counts as ready once its model root is the one in the scene graph, noticed through an
// announcement or a poll of the loaded flag. The song and minigame classes on top step the build
// to its end, and on release they let go of their visuals before the world despawns its entities.
template <typename Type>
bool Read(tun::Entity* entity, uint32_t id, typename Type::Value& value) {
    return entity != nullptr && entity->GetPropertyValue(id, &value, Type::kDataType) == 0;
}

// Does nothing without an entity. The status of the write is dropped, so a caller that must know
// whether the value arrived has to read it back.
template <typename Type>
void Write(tun::Entity* entity, uint32_t id, const typename Type::Value& value) {
    if (entity != nullptr) entity->SetPropertyValue(id, &value, Type::kDataType);
}

}  // namespace

// Hears the animation service's announcements for one world.
class HeadlessActorNews : public tov::IBase {
    TOV_DECLARE_CLASS(HeadlessActorNews, 0xE0F26C10)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Without a world the listener ignores what it hears.
    explicit HeadlessActorNews(HeadlessHighwayWorld* world = nullptr) : m_world(world) {}
    void OnActorAdded(ActorAddedMessage* message, const tov::Category&) {
        if (m_world != nullptr && message->GetEntity() != nullptr)
            m_world->OnActorAnnounced(message->GetEntity()->GetID());
    }

private:
    // Not owned. The world unsubscribes this listener in its destructor, before the pointer would
    // dangle.
    HeadlessHighwayWorld* m_world;
};
TOV_IMPLEMENT_CLASS(HeadlessActorNews, tov::IBase)

namespace {
// Routes each ActorAddedMessage that reaches a HeadlessActorNews to OnActorAdded.
const tov::MessageHandler<ActorAddedMessage, HeadlessActorNews> s_actorAdded(
    ActorAddedMessage::kClassID, &HeadlessActorNews::OnActorAdded);
}  // namespace

// The services may be null: then there is no configuration and no announcement, and the loaded
// flag rises only when ReadBool polls it.
HeadlessHighwayWorld::HeadlessHighwayWorld(TQMusicService& session, tov::ServiceManager* services,
                                           bool requestHighwayModels)
    : m_session(session), m_services(services) {
    if (services != nullptr) m_config = services->GetSystemServiceAs<tov::IConfigManager>();
    // The models the highway spawns by id besides the instrument's, which
    // the game component's preloader would have brought in.
    static const char* const kHighwayModels[] = {"TQHighwayGuitarRH", "TQHighwayGuitarLH",
                                                 "TQHighwayBassRH",   "TQHighwayBassLH",
                                                 "TQFretMarker",      "TQPegArrow"};
    for (const char* name : kHighwayModels)
        if (requestHighwayModels) RequestModel(name);
    if (auto* messages = services != nullptr ? services->GetSystemServiceAs<tov::MessageService>() : nullptr) {
        m_actorNews = new HeadlessActorNews(this);
        messages->Subscribe(m_actorNews, &kActorMessageCategory, 0, false);
    }
}

HeadlessHighwayWorld::~HeadlessHighwayWorld() {
    // The listener exists only if the services did at construction, which is why m_services needs
    // no null test here. Unsubscribing comes before ReleaseAll, so that no announcement reaches a
    // world that is being emptied.
    if (m_actorNews != nullptr) {
        if (auto* messages = m_services->GetSystemServiceAs<tov::MessageService>())
            messages->Unsubscribe(m_actorNews, &kActorMessageCategory, false);
        m_actorNews = nullptr;
    }
    ReleaseAll();
}

// Announcements cover other actors as well; only entities this world spawned have their flag
// raised here.
void HeadlessHighwayWorld::OnActorAnnounced(tun::EntityID entity) {
    if (m_spawned.count(entity) != 0) RaiseReadyFlag(entity);
}

// Can be called repeatedly: an empty map returns at once. Without pools the entities are not
// despawned and only the references are dropped.
void HeadlessHighwayWorld::ReleaseAll() {
    if (m_spawned.empty()) return;
    if (TQEntityPools* pools = m_session.GetEntityPools())
        for (auto& [id, entity] : m_spawned) pools->DespawnEntity(entity, false);
    m_spawned.clear();
}

// Held entities come first, then those the session's entity manager knows, such as the game's own.
// The pointer is not owned; for a held entity the map's reference keeps it alive until Despawn or
// ReleaseAll, so do not keep it past those.
tun::Entity* HeadlessHighwayWorld::Find(tun::EntityID entity) const {
    if (entity == tun::kInvalidEntityID) return nullptr;
    auto found = m_spawned.find(entity);
    if (found != m_spawned.end()) return found->second.Get();
    tun::EntityManager* entities = m_session.GetEntityManager();
    return entities != nullptr ? entities->LookupEntity(entity) : nullptr;
}

// The spawn and create methods below all end here. The map's reference keeps the entity alive, and
// a null entity, from missing pools or a failed spawn, becomes kInvalidEntityID for the caller.
tun::EntityID HeadlessHighwayWorld::Hold(const tov::SmartPointer<tun::Entity>& entity) {
    if (entity == nullptr) return tun::kInvalidEntityID;
    m_spawned[entity->GetID()] = entity;
    return entity->GetID();
}

// Unlike Find, this does not ask the entity manager: an entity that the world did not spawn gives
// null.
tun::EntityPtr HeadlessHighwayWorld::GetHeld(tun::EntityID entity) const {
    auto found = m_spawned.find(entity);
    return found != m_spawned.end() ? found->second : nullptr;
}

SceneGraphService* HeadlessHighwayWorld::Scenes() const {
    return m_services != nullptr ? m_services->GetSystemServiceAs<SceneGraphService>() : nullptr;
}

double HeadlessHighwayWorld::Now() const {
    return m_services != nullptr ? m_services->GetTime(tov::GameClock::kClassID) : 0.0;
}

// ---- Entities.

bool HeadlessHighwayWorld::Exists(tun::EntityID entity) { return Find(entity) != nullptr; }

// An unknown entity and one without a model both answer false, as in DefinesProperty; GetModelID
// answers 0 for them.
bool HeadlessHighwayWorld::ContainsModel(tun::EntityID entity, uint32_t model) {
    tun::Entity* target = Find(entity);
    return target != nullptr && target->GetModel() != nullptr &&
           target->GetModel()->ContainsModel(model);
}

uint32_t HeadlessHighwayWorld::GetModelID(tun::EntityID entity) {
    tun::Entity* target = Find(entity);
    return target != nullptr && target->GetModel() != nullptr ? target->GetModel()->GetID() : 0;
}

bool HeadlessHighwayWorld::DefinesProperty(tun::EntityID entity, uint32_t property) {
    tun::Entity* target = Find(entity);
    return target != nullptr && target->GetModel() != nullptr &&
           target->GetModel()->HasProperty(property);
}

// Asking for kLoadedProperty has a side effect: it first tries to raise the flag. A caller that
// polls therefore gets there even when no message service announces the actor.
bool HeadlessHighwayWorld::ReadBool(tun::EntityID entity, uint32_t property, bool& value) {
    // The flag goes up once the actor is bound to its model.
    if (property == kLoadedProperty) RaiseReadyFlag(entity);
    return Read<tun::BooleanType>(Find(entity), property, value);
}

bool HeadlessHighwayWorld::ReadUInt16(tun::EntityID entity, uint32_t property, uint16_t& value) {
    return Read<tun::UInt16Type>(Find(entity), property, value);
}

bool HeadlessHighwayWorld::ReadUInt32(tun::EntityID entity, uint32_t property, uint32_t& value) {
    return Read<tun::UInt32Type>(Find(entity), property, value);
}

bool HeadlessHighwayWorld::ReadText(tun::EntityID entity, uint32_t property, std::string& value) {
    tov::utf8string text;
    if (!Read<tun::StringType>(Find(entity), property, text)) return false;
    value = text.c_str();
    return true;
}

// The property may be declared as an asset id or as text, so the typed read comes first and plain
// text is the fallback. WriteAsset makes the same distinction when writing.
bool HeadlessHighwayWorld::ReadAsset(tun::EntityID entity, uint32_t property, std::string& urn) {
    tun::Entity* target = Find(entity);
    tov::AssetID asset;
    if (Read<tun::AssetIDType>(target, property, asset)) {
        urn = asset.urn.c_str();
        return true;
    }
    return ReadText(entity, property, urn);
}

bool HeadlessHighwayWorld::ReadPoint3(tun::EntityID entity, uint32_t property, tov::Point3& value) {
    return Read<tun::Point3Type>(Find(entity), property, value);
}

// The pointer leads into the entity's own component and must not outlive it. The cast is unchecked
// and rests on kTQBeatModelID belonging to TQBeat alone.
TQBeatItem* HeadlessHighwayWorld::GetBeatItem(tun::EntityID entity) {
    tun::Entity* target = Find(entity);
    if (target == nullptr) return nullptr;
    tun::IBuiltinModel* component = target->GetBuiltinModel(kTQBeatModelID);
    return component != nullptr ? &static_cast<TQBeat*>(component)->Item() : nullptr;
}

// Read into a local first, so that the caller's value stays as it was when the read fails. The
// keyed readers below do the same.
bool HeadlessHighwayWorld::ReadEntityRef(tun::EntityID entity, uint32_t property,
                                         tun::EntityID& value) {
    tun::Entity* target = Find(entity);
    tun::EntityID read = tun::kInvalidEntityID;
    if (target == nullptr || target->GetPropertyValue(property, &read, tun::kEntityRefDataType) != 0)
        return false;
    value = read;
    return true;
}

bool HeadlessHighwayWorld::ReadKeyedEntityRef(tun::EntityID entity, uint32_t property,
                                              const std::string& key, tun::EntityID& value) {
    tun::Entity* target = Find(entity);
    tun::EntityID read = tun::kInvalidEntityID;
    if (target == nullptr ||
        target->GetPropertyValueByKey(property, tov::utf8string(key.c_str()), &read,
                                      tun::kEntityRefDataType) != 0)
        return false;
    value = read;
    return true;
}

bool HeadlessHighwayWorld::ReadKeyedColor(tun::EntityID entity, uint32_t property,
                                          const std::string& key, tov::Point3& value) {
    tun::Entity* target = Find(entity);
    tov::Color colour;
    if (target == nullptr ||
        target->GetPropertyValueByKey(property, tov::utf8string(key.c_str()), &colour,
                                      tun::ColorType::kDataType) != 0)
        return false;
    // Red, green and blue become the point's x, y and z, in that order.
    value = {colour.r, colour.g, colour.b};
    return true;
}

void HeadlessHighwayWorld::WriteBool(tun::EntityID entity, uint32_t property, bool value) {
    Write<tun::BooleanType>(Find(entity), property, value);
}

void HeadlessHighwayWorld::WritePoint3(tun::EntityID entity, uint32_t property,
                                       const tov::Point3& value) {
    Write<tun::Point3Type>(Find(entity), property, value);
}

bool HeadlessHighwayWorld::ReadFloat32(tun::EntityID entity, uint32_t property, float& value) {
    return Read<tun::Float32Type>(Find(entity), property, value);
}

bool HeadlessHighwayWorld::ReadInt32(tun::EntityID entity, uint32_t property, int32_t& value) {
    return Read<tun::SInt32Type>(Find(entity), property, value);
}

void HeadlessHighwayWorld::WriteFloat32(tun::EntityID entity, uint32_t property, float value) {
    Write<tun::Float32Type>(Find(entity), property, value);
}

void HeadlessHighwayWorld::WriteInt32(tun::EntityID entity, uint32_t property, int32_t value) {
    Write<tun::SInt32Type>(Find(entity), property, value);
}

void HeadlessHighwayWorld::WriteText(tun::EntityID entity, uint32_t property,
                                     const std::string& value) {
    Write<tun::StringType>(Find(entity), property, tov::utf8string(value.c_str()));
}

void HeadlessHighwayWorld::ResetProperty(tun::EntityID entity, uint32_t property) {
    if (tun::Entity* target = Find(entity)) target->ResetProperty(property);
}

// An asset property may be an asset id or the text of a URN.
void HeadlessHighwayWorld::WriteAsset(tun::EntityID entity, uint32_t property,
                                      const std::string& urn) {
    tun::Entity* target = Find(entity);
    tov::ClassID type = 0;
    // The declared type decides the form to write. An unknown entity or property ends here, before
    // the loaded flag could be lowered for a change that never took place.
    if (target == nullptr || target->GetPropertyDataType(property, type) != 0) return;
    if (type == tun::AssetIDType::kDataType) {
        tov::AssetID asset;
        asset.urn = urn.c_str();
        Write<tun::AssetIDType>(target, property, asset);
    } else if (type == tun::StringType::kDataType) {
        Write<tun::StringType>(target, property, tov::utf8string(urn.c_str()));
    }
    // A new actor file: the animation service replaces the actor and its
    // model, and the flag goes up again once the new one is bound.
    if (property == kActorFileProperty) Write<tun::BooleanType>(target, kLoadedProperty, false);
}

tun::EntityID HeadlessHighwayWorld::SpawnFromPool(uint32_t model) {
    TQEntityPools* pools = m_session.GetEntityPools();
    return Hold(pools != nullptr ? pools->SpawnEntityWithLog(model) : nullptr);
}

tun::EntityID HeadlessHighwayWorld::SpawnByModelName(const std::string& name) {
    TQEntityPools* pools = m_session.GetEntityPools();
    return Hold(pools != nullptr ? pools->SpawnEntityByModelName(tov::utf8string(name.c_str()))
                                 : nullptr);
}

// Goes past the pools: the model manager makes the entity and the entity manager takes it in. It
// is held only once it was added; if it is refused, the local reference lets it go. A held one
// still leaves through the pools like the others.
tun::EntityID HeadlessHighwayWorld::CreateEntity(uint32_t model) {
    tun::FlatModelManager* models = m_session.GetFlatModelManager();
    tun::EntityManager* entities = m_session.GetEntityManager();
    if (models == nullptr || entities == nullptr) return tun::kInvalidEntityID;
    tov::SmartPointer<tun::Entity> entity = models->FactoryEntityByModelID(model, 0, true);
    if (entity == nullptr || !entities->AddEntity(entity, nullptr)) return tun::kInvalidEntityID;
    return Hold(entity);
}

// ---- Clip fades.

namespace {

// A slot index as a group: beyond 16 bits it names no group.
bool GroupOf(uint32_t slot, uint16_t& group) {
    // Slot 0xFFFF is the last that fits. Without the test, slot 0x10000 would be cut to group 0
    // and the fade would hit that group's nodes.
    if (slot > 0xFFFF) return false;
    group = static_cast<uint16_t>(slot);
    return true;
}

}  // namespace

// The entity fades go straight to the one shared effect, which takes the duration before the
// entity, the reverse of the order here.
void HeadlessClipFade::FadeInEntity(tun::EntityID entity, float seconds) {
    TQClipFadeEffect::Get().FadeInEntity(seconds, entity);
}

void HeadlessClipFade::FadeOutEntity(tun::EntityID entity, float seconds) {
    TQClipFadeEffect::Get().FadeOutEntity(seconds, entity);
}

void HeadlessClipFade::CancelEntityFadeIn(tun::EntityID entity) {
    TQClipFadeEffect::Get().CancelEntityFadeIn(entity);
}

void HeadlessClipFade::CancelEntityFadeOut(tun::EntityID entity) {
    TQClipFadeEffect::Get().CancelEntityFadeOut(entity);
}

// The log shows the duration that TQClipFadeDuration makes of the seconds, while the effect is
// handed the seconds as they came. A slot beyond 16 bits is ignored without a log line.
void HeadlessClipFade::FadeInSlot(uint32_t slot, float seconds) {
    uint16_t group = 0;
    if (!GroupOf(slot, group)) return;
    TOV_LOG(tov::kLogLvl0, "clip fade: group %u fades in over %.2f s, %zu nodes", unsigned(group),
            double(TQClipFadeDuration(seconds)), TQClipFadeEffect::Get().GetGroupMemberCount(group));
    TQClipFadeEffect::Get().FadeInGroup(group, seconds);
}

void HeadlessClipFade::FadeOutSlot(uint32_t slot, float seconds) {
    uint16_t group = 0;
    if (!GroupOf(slot, group)) return;
    TOV_LOG(tov::kLogLvl0, "clip fade: group %u fades out over %.2f s, %zu nodes", unsigned(group),
            double(TQClipFadeDuration(seconds)), TQClipFadeEffect::Get().GetGroupMemberCount(group));
    TQClipFadeEffect::Get().FadeOutGroup(group, seconds);
}

void HeadlessClipFade::CancelSlotFadeIn(uint32_t slot) {
    uint16_t group = 0;
    if (GroupOf(slot, group)) TQClipFadeEffect::Get().CancelGroupFadeIn(group);
}

void HeadlessClipFade::CancelSlotFadeOut(uint32_t slot) {
    uint16_t group = 0;
    if (GroupOf(slot, group)) TQClipFadeEffect::Get().CancelGroupFadeOut(group);
}

void HeadlessHighwayWorld::PrepareClipFade(tun::EntityID entity) {
    TQClipFadeEffect::Get().PrepareEntity(entity);
}

void HeadlessHighwayWorld::PrepareFadeMeshes(tun::EntityID entity) {
    m_fadeParts.Prepare(Scenes(), entity);
}

// Only held entities can be despawned, so an entity of the game's own, or a second call for the
// same id, does nothing. The pool gets the entity before the erase, which drops the map's
// reference and ends the iterator.
void HeadlessHighwayWorld::Despawn(tun::EntityID entity) {
    auto found = m_spawned.find(entity);
    if (found == m_spawned.end()) return;
    if (TQEntityPools* pools = m_session.GetEntityPools()) pools->DespawnEntity(found->second, false);
    m_spawned.erase(found);
}

void HeadlessHighwayWorld::SetShown(tun::EntityID entity, bool shown) {
    m_session.SetEntityShown(entity, shown);
}

void HeadlessHighwayWorld::SetSceneGroup(tun::EntityID entity, uint32_t group) {
    m_session.SetEntityRenderGroup(entity, group);
}

uint32_t HeadlessHighwayWorld::GetDefaultHighwayGroup() {
    return m_session.GetSplitRenderGroup();
}

void HeadlessHighwayWorld::AssignPlayerSceneGroup(tun::EntityID entity) {
    m_session.AssignSplitRenderGroup(entity);
}

void HeadlessHighwayWorld::AttachToScene(tun::EntityID entity, bool attached) {
    // The scene service stores the opposite sense: attached means not hidden.
    if (SceneGraphService* scenes = Scenes()) scenes->SetEntitySceneGraphHidden(entity, !attached);
}

// The bytes go into the stream as they are, so the caller must have written them in the layout the
// behaviour reads. No arguments still make a stream, an empty one.
void HeadlessHighwayWorld::CallImmediateBehavior(tun::EntityID entity, uint32_t behavior,
                                                 const std::vector<uint8_t>& arguments) {
    tun::Entity* target = Find(entity);
    if (target == nullptr) return;
    tov::DataStreamPtr stream(new tov::DataStream());
    if (!arguments.empty()) stream->WriteRawBuffer(arguments.data(), static_cast<uint32_t>(arguments.size()));
    // Writing leaves the position at the end; the behaviour has to read from the start.
    stream->Seek(0);
    target->CallImmediateBehavior(behavior, 0, stream.Get(), 0, tun::kInvalidEntityID);
}

bool HeadlessHighwayWorld::HasMessageService() {
    return m_services != nullptr && m_services->GetSystemServiceAs<tov::MessageService>() != nullptr;
}

void HeadlessHighwayWorld::DeliverEntityChange(tun::EntityID entity) {
    // The scene-graph service follows the entity's properties.
    tun::Entity* target = Find(entity);
    SceneGraphService* scenes = Scenes();
    if (target != nullptr && scenes != nullptr) scenes->SynchronizeEntity(target);
}

tun::EntityID HeadlessHighwayWorld::GetRootEntity() { return m_session.GetMusicManagerEntityID(); }

bool HeadlessHighwayWorld::InvokeActionscript(tun::EntityID entity, const char* function,
                                              const char* argument) {
    return Find(entity) != nullptr && toskGFx::InvokeActionscript(entity, function, argument);
}

// ---- Actors.

AnimationService* HeadlessHighwayWorld::Animation() const {
    return m_services != nullptr ? m_services->GetSystemServiceAs<AnimationService>() : nullptr;
}

tun::IAnimationService* HeadlessHighwayWorld::GetAnimation() { return Animation(); }

// The gate for everything that touches an actor: RaiseReadyFlag, GetActorRoot and GetSequenceEnd
// all pass through it. It gives the actor only while its model root is the very node the scene
// graph holds for the entity. Callers must take null as "not yet" and ask again, also after a
// change of the actor file.
KyActorManager* HeadlessHighwayWorld::BoundActor(tun::EntityID entity) const {
    AnimationService* animation = Animation();
    SceneGraphService* scenes = Scenes();
    // A non-null actor implies that the scene service exists, which the comparison of the roots
    // below relies on.
    KyActorManager* actor = animation != nullptr && scenes != nullptr && Find(entity) != nullptr
                                ? animation->GetActorManager(entity)
                                : nullptr;
    // Until the service has bound the actor to the entity's current model,
    // a replaced model's parts would be lost with it.
    if (actor == nullptr || actor->GetModelRoot() == nullptr ||
        actor->GetModelRoot() != scenes->GetSceneGraphFromEntity(entity))
        return nullptr;
    return actor;
}

// Reached from an announcement and from each poll of the flag, so it must bear being called at any
// time and any number of times.
void HeadlessHighwayWorld::RaiseReadyFlag(tun::EntityID entity) {
    // The content's scripts raise it when they hear the actor announced.
    if (BoundActor(entity) == nullptr) return;
    bool ready = false;
    tun::Entity* target = Find(entity);
    // An entity without the property, or with the flag already up, stops here. That keeps the
    // render request to one for each rise of the flag; WriteAsset lowers it for a new actor file,
    // and then it can rise again.
    if (!Read<tun::BooleanType>(target, kLoadedProperty, ready) || ready) return;
    Write<tun::BooleanType>(target, kLoadedProperty, true);
    // The model the service attached waits to be drawn until it is asked
    // for, as the scripts ask once the actor is there.
    if (SceneGraphService* scenes = Scenes()) scenes->RequestRender(target);
}

KyNode* HeadlessHighwayWorld::GetActorRoot(tun::EntityID entity) {
    KyActorManager* actor = BoundActor(entity);
    return actor != nullptr ? KyDynamicCast<KyNode>(actor->GetModelRoot()) : nullptr;
}

// Both times are set only when the answer is true. An actor not bound yet answers false just as a
// sequence without an end does, so false alone does not tell that the sequence is over.
bool HeadlessHighwayWorld::GetSequenceEnd(tun::EntityID entity, uint32_t sequence, double& endTime,
                                          double& actorTime) {
    KyActorManager* actor = BoundActor(entity);
    if (actor == nullptr) return false;
    const float end = actor->GetNextEventTime(KyActorManager::END_OF_SEQUENCE, sequence);
    // A loop, a stopped sequence or an unknown one has no end to wait for.
    if (!std::isfinite(end) || end == KyActorManager::INV) return false;
    endTime = end;
    actorTime = actor->GetCurrentTime();
    return true;
}

void HeadlessHighwayWorld::SetUpdatesSuspended(tun::EntityID entity, bool suspended) {
    if (AnimationService* animation = Animation()) animation->SetActorUpdateSuspended(entity, suspended);
}

// ---- Options and content.

bool HeadlessHighwayWorld::ReadOptionText(int32_t player, const char* name, std::string& value) {
    auto written = m_options.find(name);
    if (written != m_options.end()) {
        value = written->second;
        return true;
    }
    const tov::utf8string setting =
        m_config != nullptr
            ? m_config->GetValueString(tov::utf8string(kOptionPrefix) + tov::utf8string(name))
            : tov::utf8string();
    // An empty setting counts as not set and the search goes on. An empty text written through
    // WriteOptionText, by contrast, is an answer.
    if (!setting.empty()) {
        value = setting.c_str();
        return true;
    }
    DatabaseService* database = DatabaseService::Find(m_services);
    JSONObjectPtr profile = database != nullptr ? database->GetProfile(player) : JSONObjectPtr();
    JSONPtr<JSONObject> options;
    tov::utf8string text;
    if (profile != nullptr && profile->GetObjectMember(JSONKey::Intern("Options"), options) &&
        options != nullptr && options->GetStringMember(JSONKey::Intern(name), text)) {
        value = text.c_str();
        return true;
    }
    // The arrangement decides the class only when neither a written value, a setting nor the
    // profile did.
    if (std::strcmp(name, "GuitarClass") == 0 && !m_arrangementClass.empty()) {
        value = m_arrangementClass;
        return true;
    }
    // A player who chose nothing plays the catalogue's default instruments.
    const char* fallback = std::strcmp(name, "GuitarKey") == 0       ? "Halden_Junior_Vintage"
                           : std::strcmp(name, "GuitarBassKey") == 0 ? "Halden_Stormbird_Bass"
                                                                     : nullptr;
    // Just the two instrument keys have a default. For another name the answer is false and the
    // value is left alone.
    if (fallback == nullptr) return false;
    value = fallback;
    return true;
}

void HeadlessHighwayWorld::SetArrangement(const std::string& arrangementId) {
    // Cleared before the lookup, so that an arrangement that is not found leaves no class rather
    // than the previous one's.
    m_arrangementClass.clear();
    DatabaseService* database = DatabaseService::Find(m_services);
    JSONObjectPtr songs = database != nullptr ? database->GetSongs() : JSONObjectPtr();
    JSONPtr<JSONObject> entries, entry, attributes;
    tov::utf8string type;
    // Walks Entries, the arrangement's id, Attributes and ArrangementName. A missing step ends the
    // search quietly, and ReadOptionText then has no class to offer from here.
    if (songs == nullptr || !songs->GetObjectMember(JSONKey::Intern("Entries"), entries) ||
        entries == nullptr ||
        !entries->GetObjectMember(JSONKey::Intern(arrangementId.c_str()), entry) ||
        entry == nullptr || !entry->GetObjectMember(JSONKey::Intern("Attributes"), attributes) ||
        attributes == nullptr ||
        !attributes->GetStringMember(JSONKey::Intern("ArrangementName"), type)) {
        return;
    }
    m_arrangementClass = TQGuitarClassName(TQArrangementGuitarClass(type.c_str()));
}

// Exactly "1", "true", "0" and "false" are read. "True" or "yes" gives false with the value
// untouched, the same answer as for an option that is not there, so callers should set their
// default first.
bool HeadlessHighwayWorld::ReadOptionBool(int32_t player, const char* name, bool& value) {
    std::string text;
    if (!ReadOptionText(player, name, text)) return false;
    if (text == "1" || text == "true") {
        value = true;
    } else if (text == "0" || text == "false") {
        value = false;
    } else {
        return false;
    }
    return true;
}

// Written options stay in this world's map; neither the profile nor the configuration changes.
// They outrank both at the next read, and the player is ignored.
void HeadlessHighwayWorld::WriteOptionBool(int32_t, const char* name, bool value) {
    m_options[name] = value ? "1" : "0";
}

void HeadlessHighwayWorld::WriteOptionText(int32_t, const char* name, const std::string& value) {
    m_options[name] = value;
}

// "Guitars" at the database's root or below "Static": its "Entries" array
// of objects, their text members taken.
bool HeadlessHighwayWorld::GetGuitarEntries(std::vector<TQGuitarEntry>& entries) {
    DatabaseService* database = DatabaseService::Find(m_services);
    JSONObjectPtr root = database != nullptr ? database->GetRoot() : JSONObjectPtr();
    if (root == nullptr) return false;
    const JSONValue* list = root->FindPathConst("Guitars.Entries");
    if (list == nullptr) list = root->FindPathConst("Static.Guitars.Entries");
    const JSONArray* array = list != nullptr ? list->AsArray() : nullptr;
    if (array == nullptr) return false;
    // Cleared only once a list was found, so a false answer leaves the caller's entries as they
    // were.
    entries.clear();
    for (uint32_t i = 0; i < array->GetCount(); ++i) {
        const JSONObject* object = array->GetStoredAt(i) != nullptr ? array->GetStoredAt(i)->AsObject() : nullptr;
        // Elements that are no objects are skipped, so an entry's index need not match the
        // array's: object, number, object gives two entries, the second from element 2.
        if (object == nullptr) continue;
        TQGuitarEntry entry;
        for (const JSONObject::Member& member : object->GetMembers()) {
            // Members of other kinds, such as numbers or nested objects, are left out of the
            // entry.
            const JSONString* text = member.value != nullptr ? member.value->AsString() : nullptr;
            if (text != nullptr && member.key != nullptr)
                entry.members[JSONKeyText(member.key.Get())] = text->GetText();
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

bool HeadlessHighwayWorld::HasFlatModel(const std::string& name) {
    tun::FlatModelManager* models = m_session.GetFlatModelManager();
    return models != nullptr && models->FindModel(tov::utf8string(name.c_str())) != nullptr;
}

// Returns without a result, and a model that is already there is not asked for again. HasFlatModel
// tells whether it has arrived.
void HeadlessHighwayWorld::RequestModel(const std::string& name) {
    if (HasFlatModel(name)) return;
    if (TQEntityPools* pools = m_session.GetEntityPools())
        pools->ResolveFlatModel(tov::utf8string(name.c_str()));
}

// ---- Clock.

float HeadlessHighwayWorld::GetFrameDelta() {
    const float delta = m_session.GetFrameDelta();
    return std::isfinite(delta) && delta > 0.0f ? delta : 0.0f;
}

// Caps the step after a long frame: 0.25 s counts as 0.1 s, while 0.016 s passes unchanged.
float HeadlessHighwayWorld::GetClampedFrameDelta() {
    const float delta = GetFrameDelta();
    return delta > 0.1f ? 0.1f : delta;
}

float HeadlessHighwayWorld::Random() {
    // xorshift: a run draws the same numbers every time.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    // The low 24 bits fit a float exactly, so the result runs from 0 to 1 with both ends possible.
    // Code that scales it to an index must allow for exactly 1.
    return static_cast<float>(m_random & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// ---- The song game's highway.

void HeadlessSongHighway::Start() {
    TQSongHighway::Start();
    m_loggedStage = 0;
    m_loggedBuilt = false;
    m_loggedMarkers = false;
}

void HeadlessSongHighway::UpdateLayers(float songTime) {
    TQSongHighway::UpdateLayers(songTime);
    m_headlessWorld.RetryFadeMeshes();
    // The effects work on finished visuals, so they wait for the build, while the fade meshes
    // above are retried on each update.
    if (m_loggedBuilt) m_effects.Update(*GetVisuals(), m_headlessWorld.Scenes());
    if (!m_loggedMarkers && GetHandMarkers().createStage == 6) {
        m_loggedMarkers = true;
        TOV_LOG(tov::kLogLvl0, "highway: %u fret-hand markers ready",
                static_cast<unsigned>(GetHandMarkers().GetMarkers().size()));
    }
}

void HeadlessSongHighway::OnAnchorChanged(int32_t previous, int32_t current) {
    TQSongHighway::OnAnchorChanged(previous, current);
    TOV_LOG(tov::kLogLvl0, "highway: anchor %d to %d", static_cast<int>(previous), static_cast<int>(current));
}

void HeadlessSongHighway::OnGemJudged(TQGem& gem, bool hit) {
    // The base class judges first, since the looks logged below are read from the item afterwards.
    TQSongHighway::OnGemJudged(gem, hit);
    const TQBeatItem* item = FindItem(gem);
    if (item == nullptr) return;
    const std::vector<TQResultLook>& looks = item->looks.GetLooks();
    // Names only the first look's model, and 0 when the item has none.
    TOV_LOG(tov::kLogLvl0, "highway: %s at %.3f s, %u result look%s (model 0x%08X)", hit ? "hit" : "miss",
            static_cast<double>(item->time), static_cast<unsigned>(looks.size()), looks.size() == 1 ? "" : "s",
            static_cast<unsigned>(looks.empty() ? 0u : looks[0].model));
}

// Called repeatedly while the highway loads: each call takes over a changed chart, advances the
// build and answers whether it is still busy.
bool HeadlessSongHighway::StepLoading() {
    // The strings dim by the phrases of the song's chart, once it is read.
    auto* song = m_song != nullptr ? m_song : dynamic_cast<TQGame_PlaySong*>(TQMusicService::GetCurrentGame());
    const TQSongData* chart = song != nullptr ? song->GetChart() : nullptr;
    // Compared by address, so the chart is passed on only when it changes, and a chart that goes
    // away is passed on as null. This stands before the base step, so that the step already works
    // with the current chart.
    if (chart != m_chart) {
        m_chart = chart;
        SetChart(chart);
        SetHandShapeChart(song != nullptr ? song->GetChart() : nullptr, song != nullptr ? song->GetLevels() : nullptr);
    }
    const bool busy = TQSongHighway::StepLoading();
    const uint32_t stage = GetVisuals()->GetStage();
    if (stage != m_loggedStage) {
        TOV_LOG(tov::kLogLvl0, "highway: build stage %u", static_cast<unsigned>(stage));
        m_loggedStage = stage;
    }
    // Happens once for each Start: later calls that are not busy find the mark set, so neither the
    // log lines nor the picture repeat.
    if (!busy && !m_loggedBuilt) {
        m_loggedBuilt = true;
        LogBuilt();
        // The highway stands ready before its first note: its picture.
        if (m_driver != nullptr) m_driver->RequestScreenShot();
    }
    return busy;
}

// Reads the finished layout and lanes, so it must not run before the build is done; StepLoading
// sees to that.
void HeadlessSongHighway::LogBuilt() {
    const TQNotewayLayout& layout = GetVisuals()->GetLayout();
    TOV_LOG(tov::kLogLvl0,
            "highway: layout %s, %u strings, %u frets (%u positions, %u frames), %s hand%s",
            TQGuitarClassName(layout.instrumentKind), static_cast<unsigned>(layout.stringCount),
            static_cast<unsigned>(layout.fretCount), static_cast<unsigned>(layout.fretBarCount),
            static_cast<unsigned>(layout.fretSlotCount), layout.leftHanded != 0 ? "left" : "right",
            layout.IsReversed() ? ", strings reversed" : "");
    TQNotewayLanes& lanes = GetLanes();
    // A low, a middle and a high fret are enough to see from the log whether the lanes spread and
    // run as expected.
    for (int fret : {1, 12, 22}) {
        const tov::Point3 spawn = lanes.GetLanePoint(fret, TQNotewayLanes::kSpawn);
        const tov::Point3 end = lanes.GetLanePoint(fret, TQNotewayLanes::kEnd);
        TOV_LOG(tov::kLogLvl0, "highway: fret %d lane from (%.2f, %.2f, %.2f) to (%.2f, %.2f, %.2f)",
                fret, spawn.x, spawn.y, spawn.z, end.x, end.y, end.z);
    }
}

// The highway keeps working through m_world, so the world has to be built before it and outlive
// it.
HeadlessHighway::HeadlessHighway(TQMusicService& session, tov::ServiceManager* services,
                                 tun::EntityID game, const std::string& arrangementId)
    : m_world(session, services), m_highway(m_world, game) {
    m_highway.SetRenderDriver(services != nullptr ? services->GetSystemServiceAs<HeadlessRenderDriver>()
                                                  : nullptr);
    m_world.SetArrangement(arrangementId);
}

HeadlessHighway::~HeadlessHighway() { Release(); }

// Looks for the model's name in the content's name list, without loading a model. No path, a file
// that does not open or a list without the name all give false. It reads the file line by line on
// each call, so it does not belong in a frame's work.
bool HeadlessHighway::ContentHasHighway(tov::ServiceManager* services) {
    auto* config = services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
    const std::string root = config != nullptr ? config->GetValueString("AssetWeb.Path").c_str() : "";
    if (root.empty()) return false;
    std::ifstream names(root + "/asset-web-metadata/name.nt");
    for (std::string line; std::getline(names, line);)
        if (line.find("\"TQHighwayGuitarRH\"") != std::string::npos) return true;
    return false;
}

// One object serves all four ports. They point into this highway, so it must outlive the game's
// use of them.
void HeadlessHighway::AddTo(TQSongGamePorts& ports) {
    ports.highway = &m_highway;
    ports.strings = &m_highway;
    ports.notes = &m_highway;
    ports.zoneMarkers = &m_highway;
}

void LogZoneMarker(const TQAnchorZone& zone) {
    TOV_LOG(tov::kLogLvl0, "headless: zone marker at fret %d from %.2f to %.2f s", zone.fret, double(zone.start),
            double(zone.end));
}

// SpawnItemEntity gives only an id, and the caller needs a counted reference. That comes from the
// world's map, so a failed spawn gives null.
tun::EntityPtr HeadlessSongHighway::SpawnMarker(uint32_t model) {
    return m_headlessWorld.GetHeld(SpawnItemEntity(model));
}

void HeadlessSongHighway::SetBeat(tun::Entity* marker, const TQAnchorZone& zone) {
    if (marker == nullptr) return;
    // AddToHighway receives no zone, so the last one is kept for its log line. That line is right
    // only if each marker's SetBeat is followed by its own AddToHighway before the next SetBeat.
    m_lastZone = zone;
    if (!BuildSpan(marker->GetID(), zone.fret, zone.start, zone.end))
        TOV_LOG(tov::kLogLvl0, "headless: no span shape for the zone at fret %d from %.2f to %.2f s", zone.fret,
                double(zone.start), double(zone.end));
}

void HeadlessSongHighway::AddToHighway(tun::Entity*) { LogZoneMarker(m_lastZone); }

// Gives back the span that SetBeat built under the same entity id. The entity itself is not
// despawned here.
void HeadlessSongHighway::FinishBeat(tun::Entity* marker) {
    if (marker != nullptr) ReleaseSpan(marker->GetID());
}

// The highway unloads first, while the entities it knows by id are still there; after that the
// world despawns those still held.
void HeadlessHighway::Release() {
    m_highway.Unload();
    m_world.ReleaseAll();
}

// Host and visuals point at each other without owning, so both must live as long as this object
// uses either. The build starts last, when the host and the game's entity are already known to the
// visuals.
HeadlessMinigameNoteway::HeadlessMinigameNoteway(TQMusicService& session, tov::ServiceManager* services,
                                                 tun::EntityID game)
    : m_world(session, services),
      m_visuals(std::make_unique<TQNotewayVisuals>(m_world)),
      m_host(std::make_unique<TQMinigameNotewayHost>(m_visuals.get(), game)) {
    m_visuals->SetHost(m_host.get());
    m_visuals->BindGameEntity(game);
    m_visuals->StartBuild();
}

// Same order as in HeadlessHighway::Release: the visuals go while their entities still exist.
HeadlessMinigameNoteway::~HeadlessMinigameNoteway() {
    m_visuals->Destroy();
    m_world.ReleaseAll();
}

// More than a question: each call takes the build one step further, and Build answers 0 when it is
// done. The game must keep asking until the answer is false, or the noteway is never finished.
// Once built, later calls return at once.
bool HeadlessMinigameNoteway::IsLoading() {
    if (m_built) return false;
    m_built = m_visuals->Build() == 0;
    if (m_built) TOV_LOG(tov::kLogLvl0, "minigame: the noteway is built");
    // Its models load on worker threads while the game's clock runs.
    if (!m_built) HeadlessPaceWhileLoading();
    return !m_built;
}

void HeadlessMinigameNoteway::ShowParts(uint32_t mask) { m_visuals->ShowParts(mask, 0.0f); }

// Has no effect before the highway's entity exists, and the wish is not remembered, so the caller
// has to repeat it later.
void HeadlessMinigameNoteway::SetHighwayShown(bool shown) {
    const tun::EntityID highway = m_visuals->GetHighwayEntity();
    if (highway != tun::kInvalidEntityID) m_world.WriteBool(highway, tqhighway::kVisible, shown);
}

void HeadlessMinigameNoteway::Hide() { m_visuals->SetVisible(false); }

// False means not built yet. True says only that the request was passed on: string and fret are
// not checked here.
bool HeadlessMinigameNoteway::PlayStringVibrato(int32_t string, int32_t mode, int32_t fret) {
    if (!m_built) return false;
    m_visuals->GetStrings().SetVibrato(string, mode, fret);
    return true;
}

bool HeadlessMinigameNoteway::ResetStringEffects() {
    if (!m_built) return false;
    TQNotewayStrings& strings = m_visuals->GetStrings();
    // Runs over six strings whatever the layout's count; one without a visual is skipped for the
    // bend by the null test below.
    for (int32_t string = 0; string < 6; ++string) {
        strings.ResetSustainEffect(string);
        TQStringVisual* visual = strings.GetStringVisual(string);
        // A bendFret of -1 marks a string that is not bent. For the others only target and rate
        // are set, leaving the current bend for the strings' own update to bring back.
        if (visual != nullptr && visual->bendFret != -1) {
            visual->bendTarget = 0.0f;
            visual->bendRate = 5.0f;
        }
    }
    return true;
}

// Gives the middle of each fret wire and the height of the first string. On false both outputs are
// untouched, since they are written only at the very end; the caller can simply ask again while
// the strings or locators are not there yet.
bool HeadlessMinigameNoteway::GetFrets(std::vector<std::array<float, 3>>& frets, float& stringZ) {
    if (!m_built) return false;
    const TQStringVisual* first = m_visuals->GetStrings().GetStringVisual(0);
    tov::Point3 at;
    if (first == nullptr || first->entity == tun::kInvalidEntityID ||
        !m_world.ReadPoint3(first->entity, tqhighway::kPosition, at))
        return false;
    // The first bar position is the nut: wire k is position k + 1, and
    // stands midway between its near and far ends. The ends are the bars'
    // locators themselves: a minigame's noteway names no lanes, so the
    // bars carry no markers and the set's marked-bar readers answer none.
    std::vector<std::array<float, 3>> wires;
    TQStringSet& set = m_visuals->GetFrets();
    // The count is included: a fretBarCount of 23 runs over positions 2 to 23 and gives wires 1 to
    // 22, with wire 1 at index 0.
    for (int position = 2; position <= m_visuals->GetLayout().fretBarCount; ++position) {
        const KyAVObject* nearBar = set.GetFretLocatorNode(position, TQFretLocators::kNearBar);
        const KyAVObject* farBar = set.GetFretLocatorNode(position, TQFretLocators::kFarBar);
        // Stops instead of skipping, because the index stands for the wire: leaving out wire 5
        // alone would put wire 6 in its place. A shorter list stays correct as far as it goes.
        if (nearBar == nullptr || farBar == nullptr) break;
        const tov::Point3 nearEnd = tqhighway::WorldOf(nearBar), farEnd = tqhighway::WorldOf(farBar);
        // Halfway on each axis: ends at x 2.0 and 4.0 put the wire at x 3.0.
        wires.push_back({(nearEnd.x + farEnd.x) * 0.5f, (nearEnd.y + farEnd.y) * 0.5f, (nearEnd.z + farEnd.z) * 0.5f});
    }
    if (wires.empty()) return false;
    // The frets may be asked for again and again, so only the first success is logged. It stands
    // before the move below, which empties wires.
    if (!m_loggedFrets) {
        TOV_LOG(tov::kLogLvl0,
                "minigame: noteway frets: %zu wires, wire 1 at (%.2f, %.2f, %.2f), first string at height %.2f",
                wires.size(), double(wires[0][0]), double(wires[0][1]), double(wires[0][2]), double(at.z));
        m_loggedFrets = true;
    }
    frets = std::move(wires);
    stringZ = at.z;
    return true;
}
