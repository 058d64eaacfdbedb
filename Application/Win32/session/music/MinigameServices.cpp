// The session's minigame port.
#include "Application/Win32/session/music/MinigameServices.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "Application/Win32/profiles/ProfileSave.h"
#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/components/ComponentScenes.h"
#include "Application/Win32/lights/GameLightService.h"
#include "Application/Win32/run/HeadlessHighway.h"
#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/audio/ToneSystem.h"
#include "Application/Win32/session/entities/EntityPools.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/music/MinigameSceneNodes.h"
#include "Application/Win32/session/music/SessionMinigameCamera.h"
#include "Application/Win32/session/music/MusicService.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/tone/TQToneManager.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONPathHelpers.h"
#include "data/json/JSONString.h"
#include "data/modules/TQOptions.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/input/KyInputGamePad.h"
#include "engine/input/KyInputKeyboard.h"
#include "engine/input/KyInputSystem.h"
#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/effects/KyLight.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/particles/controllers/KyPSEmitParticlesCtlr.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/scene/KyAVObject.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/stream/KyStream.h"
#include "game/minigames/common/MinigameNumbers.h"
#include "game/notedetect/ChordTests.h"
#include "game/online/platform/SteamService.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMatcher.h"
#include "game/notedetect/NoteTests.h"
#include "game/play/Game.h"
#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/effects/BackgroundService.h"
#include "game/presentation/materials/MaterialLibrary.h"
#include "game/presentation/render/AlphaSortingProperty.h"
#include "game/presentation/render/ObjectEffectProperty.h"
#include "game/presentation/render/PostEffectFinish.h"
#include "game/presentation/render/PostEffects.h"
#include "game/presentation/texts/WorldTextManager.h"
#include "game/ui/manager/KyGFxMovie.h"
#include "game/ui/service/GFxActionscript.h"
#include "game/ui/service/GFxModels.h"
#include "runtime/tiv/animation/AnimationService.h"
#include "runtime/tiv/camera/CameraService.h"
#include "runtime/tiv/input/InputService.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/Behavior/BehaviorAPI.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/Math/ValueText.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

namespace {

// Files larger than this are no minigame configuration.
constexpr uint32_t kMaxTextFile = 4u << 20;

// The service is looked up again at each call instead of being kept, and the answer is null while
// there is no service manager. Subscribe, Unsubscribe and the port's destructor therefore test it
// and go on without the message service when it is absent.
tov::MessageService* Messages() {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    return services != nullptr ? services->GetSystemServiceAs<tov::MessageService>() : nullptr;
}

// The lookup goes by class ID and the cast checks the interface, so a service under that ID that
// is no IAssetLocatorService gives null just as a missing one does. LocateAsset treats both as a
// request that failed.
tov::IAssetLocatorService* Locator() {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    return services != nullptr ? dynamic_cast<tov::IAssetLocatorService*>(
                                     services->GetSystemService(tov::kAssetLocatorServiceClassID))
                               : nullptr;
}

}  // namespace

// The message service's subscriber for the port: the locator's answers on
// a subscribed category go to the port, which hands the paths to that
// category's receivers. The message service holds its own reference, so
// the port cuts the link when it goes.
class TQMinigameAssetRelay : public tov::IBase {
    TOV_DECLARE_CLASS(TQMinigameAssetRelay, 0x07011013)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // The port passes itself in from its own constructor. The relay takes no ownership of it: the
    // port owns the relay, and a counted reference back would tie the two in a cycle.
    explicit TQMinigameAssetRelay(TQSessionMinigameServices* port) : m_port(port) {}
    void Forget() { m_port = nullptr; }
    // Turns the locator's table of ids and locations into a plain list of paths, in the table's
    // own order and without the ids, because receivers are told paths only. An answer with no
    // locations still goes on as an empty list, so a receiver can hear that nothing was found.
    // After Forget the answer is dropped here.
    void OnAssetLocated(tov::AssetLocatorResponse* response, const tov::Category& category) {
        if (m_port == nullptr || response == nullptr) return;
        std::vector<tov::utf8string> paths;
        for (const auto& [id, location] : response->GetLocations()) paths.push_back(location.path);
        m_port->DeliverLocatedPaths(category.GetValue(), paths);
    }

private:
    // Not owned. It is null from the moment the port's destructor calls Forget, and OnAssetLocated
    // must test it before use, because the message service may hold this relay longer than the
    // port lives.
    TQSessionMinigameServices* m_port;
};

TOV_IMPLEMENT_CLASS(TQMinigameAssetRelay, tov::IBase)

namespace {

// Ties messages of the locator's result type to OnAssetLocated. No other line here names the
// object, so it must not be taken for unused: without it a subscribed relay would have no method
// for the locator's answers.
const tov::AssetMessageHandler<tov::AssetLocatorResponse, TQMinigameAssetRelay> s_assetLocated(
    tov::kAssetLocatorResultType, &TQMinigameAssetRelay::OnAssetLocated);

}  // namespace

// The relay is made with the port but subscribed to nothing yet; the first Subscribe on a category
// does that.
TQSessionMinigameServices::TQSessionMinigameServices(TQMusicService& music)
    : m_music(music), m_relay(new TQMinigameAssetRelay(this)) {}

// The noteway goes first, while the rest of the port is still whole. The relay then forgets the
// port before the categories are unsubscribed, so an answer that comes in between, or after an
// early return, finds no port to call. Receivers still registered are not told.
TQSessionMinigameServices::~TQSessionMinigameServices() {
    m_noteway.reset();
    m_relay->Forget();
    tov::MessageService* messages = Messages();
    if (messages == nullptr) return;
    // Unsubscribe erases a category together with its last receiver, so the categories left here
    // are those that still have somebody listening, one unsubscription for one entry.
    for (const auto& [category, receivers] : m_receivers) {
        const tov::Category key(category);
        messages->Unsubscribe(m_relay.Get(), &key, false);
    }
}

// The category is handed out as a bare number so that games need no messaging types. A game
// subscribes to it before it calls LocateAsset with it, since DeliverLocatedPaths drops an answer
// whose category has no receiver.
uint64_t TQSessionMinigameServices::MakeResponseCategory() {
    return tov::AssetLocatorService::MakeResponseCategory().GetValue();
}

// Receivers of one category share a single subscription of the relay. With two receivers on
// category 7, the first call subscribes the relay to 7 and the second merely joins the set; the
// same receiver given twice is one entry and needs one Unsubscribe.
void TQSessionMinigameServices::Subscribe(ITQMinigameMessageReceiver* receiver,
                                          uint64_t category) {
    if (receiver == nullptr) return;
    std::set<ITQMinigameMessageReceiver*>& receivers = m_receivers[category];
    // Must be read before the insert: afterwards the set is never empty, and the relay would not
    // be subscribed to the category at all.
    const bool first = receivers.empty();
    receivers.insert(receiver);
    tov::MessageService* messages = Messages();
    if (!first || messages == nullptr) return;
    const tov::Category key(category);
    messages->Subscribe(m_relay.Get(), &key, 0, false);
}

// The counterpart of Subscribe. A category or receiver that is not registered changes nothing, and
// the relay leaves the message service when the last receiver of the category goes, not before.
void TQSessionMinigameServices::Unsubscribe(ITQMinigameMessageReceiver* receiver,
                                            uint64_t category) {
    auto found = m_receivers.find(category);
    if (found == m_receivers.end() || found->second.erase(receiver) == 0) return;
    if (!found->second.empty()) return;
    // The emptied entry is erased and not kept, otherwise the destructor's loop would unsubscribe
    // this category a second time.
    m_receivers.erase(found);
    if (tov::MessageService* messages = Messages()) {
        const tov::Category key(category);
        messages->Unsubscribe(m_relay.Get(), &key, false);
    }
}

// Starts a search whose answer comes back separately, through the relay, to the receivers of
// `category`. A missing locator and a refused request are both only logged, so the caller gets no
// answer in those cases and must not wait for one without a limit. A null or empty name is passed
// over without a log line.
void TQSessionMinigameServices::LocateAsset(const char* name, uint64_t category, bool wait,
                                            int32_t value) {
    tov::IAssetLocatorService* locator = Locator();
    if (name == nullptr || name[0] == 0) return;
    if (locator == nullptr || !locator->Locate(tov::utf8string(name), tov::Category(category), 0)) {
        TOV_LOG(tov::kLogErr2, "minigame: the asset %s cannot be located", name);
    }
}

// The relay calls this with one answer. Receivers are called in the order of the set, which is
// that of their pointers and not that in which they subscribed.
void TQSessionMinigameServices::DeliverLocatedPaths(uint64_t category,
                                                    const std::vector<tov::utf8string>& paths) {
    auto found = m_receivers.find(category);
    if (found == m_receivers.end()) return;
    // A receiver may unsubscribe while it hears the answer.
    const std::set<ITQMinigameMessageReceiver*> receivers = found->second;
    for (ITQMinigameMessageReceiver* receiver : receivers) {
        // Looks in the live map again before calling, since a receiver earlier in the loop may
        // have removed this one, and perhaps destroyed it. The category is counted first because
        // operator[] would otherwise create an empty entry for a category that has just gone. A
        // receiver added during the loop is not in the copy and waits for the next answer.
        if (m_receivers.count(category) != 0 && m_receivers[category].count(receiver) != 0)
            receiver->OnLocatedPaths(category, paths);
    }
}

namespace session_minigame {

// The property helpers and many of the port's methods reach their entity through here. The result
// is null without an entity manager and for kNoMinigameEntity, and callers test it, so an id may
// safely be asked about after its entity went.
tun::Entity* Lookup(TQMusicService& music, MinigameEntityId id) {
    tun::EntityManager* entities = music.GetEntityManager();
    return entities != nullptr && id != kNoMinigameEntity ? entities->LookupEntity(id) : nullptr;
}

// Success is a result of 0 from the entity. The property system is given just an address and a
// type ID, so Value must be the C++ type that belongs to `type`; a mismatch would compile and then
// write the wrong bytes. That is why the pairing is kept inside the typed methods below.
template <typename Value>
bool Get(TQMusicService& music, MinigameEntityId id, uint32_t property, Value& value,
         tov::ClassID type) {
    tun::Entity* entity = Lookup(music, id);
    return entity != nullptr && entity->GetPropertyValue(property, &value, type) == 0;
}

// Does nothing when the entity is not found and does not look at the result of the write, so a
// caller that must know whether a value was taken has to read it back.
template <typename Value>
void Set(TQMusicService& music, MinigameEntityId id, uint32_t property, const Value& value,
         tov::ClassID type) {
    if (tun::Entity* entity = Lookup(music, id)) entity->SetPropertyValue(property, &value, type);
}

}  // namespace session_minigame

using session_minigame::Get;
using session_minigame::Lookup;
using session_minigame::Set;

float TQSessionMinigameServices::GetFrameTime() {
    return m_music.GetGameDelta();
}

MinigameEntityId TQSessionMinigameServices::GetSessionEntity() {
    return m_music.GetSecondEntityID();
}

MinigameEntityId TQSessionMinigameServices::GetMusicManagerEntity() {
    return m_music.GetMusicManagerEntityID();
}

void TQSessionMinigameServices::ResumeSession() {
    m_music.Resume();
}

bool TQSessionMinigameServices::IsAutomatedSession() {
    return m_music.IsSimpleUnitTest() || m_music.IsAdvancedUnitTest();
}

// This and the typed accessors after it differ in one thing, the pair of C++ type and data type:
// bool with BooleanType, int32_t with SInt32Type, uint32_t with UInt32Type, float with
// Float32Type. A new accessor must keep such a pair matched. False from a getter means that the
// entity is missing or that it did not give the property as that type.
bool TQSessionMinigameServices::GetBoolProperty(MinigameEntityId entity, uint32_t property,
                                                bool& value) {
    return Get(m_music, entity, property, value, tun::BooleanType::kDataType);
}

void TQSessionMinigameServices::SetBoolProperty(MinigameEntityId entity, uint32_t property,
                                                bool value) {
    Set(m_music, entity, property, value, tun::BooleanType::kDataType);
}

bool TQSessionMinigameServices::GetIntProperty(MinigameEntityId entity, uint32_t property,
                                               int32_t& value) {
    return Get(m_music, entity, property, value, tun::SInt32Type::kDataType);
}

void TQSessionMinigameServices::SetIntProperty(MinigameEntityId entity, uint32_t property,
                                               int32_t value) {
    Set(m_music, entity, property, value, tun::SInt32Type::kDataType);
}

bool TQSessionMinigameServices::GetUIntProperty(MinigameEntityId entity, uint32_t property,
                                                uint32_t& value) {
    return Get(m_music, entity, property, value, tun::UInt32Type::kDataType);
}

void TQSessionMinigameServices::SetUIntProperty(MinigameEntityId entity, uint32_t property,
                                                uint32_t value) {
    Set(m_music, entity, property, value, tun::UInt32Type::kDataType);
}

bool TQSessionMinigameServices::GetFloatProperty(MinigameEntityId entity, uint32_t property,
                                                 float& value) {
    return Get(m_music, entity, property, value, tun::Float32Type::kDataType);
}

void TQSessionMinigameServices::SetFloatProperty(MinigameEntityId entity, uint32_t property,
                                                 float value) {
    Set(m_music, entity, property, value, tun::Float32Type::kDataType);
}

bool TQSessionMinigameServices::GetStringProperty(MinigameEntityId entity, uint32_t property,
                                                  tov::utf8string& value) {
    return Get(m_music, entity, property, value, tun::StringType::kDataType);
}

// True means the property was read, not that it names somebody: an unset reference, or one to an
// entity that has gone, comes back as true with kNoMinigameEntity. False is kept for a property
// that could not be read, and then `value` is unchanged.
bool TQSessionMinigameServices::GetEntityRefProperty(MinigameEntityId entity, uint32_t property,
                                                     MinigameEntityId& value) {
    tun::EntityID id = 0;
    if (!Get(m_music, entity, property, id, tun::EntityRefType::kDataType)) return false;
    // An unset reference is no entity.
    value = Lookup(m_music, id) != nullptr ? id : kNoMinigameEntity;
    return true;
}

// The point is read into a local first and copied out after success, so the caller's three numbers
// keep their defaults when the read fails. GetColorProperty works in the same way.
bool TQSessionMinigameServices::GetPointProperty(MinigameEntityId entity, uint32_t property,
                                                 float& x, float& y, float& z) {
    tov::Point3 point;
    if (!Get(m_music, entity, property, point, tun::Point3Type::kDataType)) return false;
    x = point.x;
    y = point.y;
    z = point.z;
    return true;
}

bool TQSessionMinigameServices::GetColorProperty(MinigameEntityId entity, uint32_t property,
                                                 float& r, float& g, float& b, float& a) {
    tov::ColorA colour;
    if (!Get(m_music, entity, property, colour, tun::ColorAType::kDataType)) return false;
    r = colour.r;
    g = colour.g;
    b = colour.b;
    a = colour.a;
    return true;
}

void TQSessionMinigameServices::SetPointProperty(MinigameEntityId entity, uint32_t property,
                                                 float x, float y, float z) {
    const tov::Point3 point{x, y, z};
    Set(m_music, entity, property, point, tun::Point3Type::kDataType);
}

// Showing takes two steps: the shown state through the music service, then a request to draw if
// the scene-graph service has no record of the entity being rendered yet. Hiding changes the shown
// state alone and leaves that request standing, so a later showing does not add the entity to the
// views again.
void TQSessionMinigameServices::SetEntityVisible(MinigameEntityId entity, bool shown) {
    tun::Entity* target = Lookup(m_music, entity);
    if (target == nullptr) return;
    m_music.SetEntityShown(entity, shown);
    if (shown) minigamescene::AskToDrawOnce(target);
}

// Answers an empty list for a null name or without an entity manager; the manager is tested before
// the behaviour interface is asked for the model's entities. The ids are copied into a plain
// vector so that games need not know that interface's list type.
std::vector<MinigameEntityId> TQSessionMinigameServices::FindEntitiesByModel(
    const char* modelName) {
    std::vector<MinigameEntityId> found;
    if (modelName == nullptr || m_music.GetEntityManager() == nullptr) return found;
    BehaviorAPI::EntityIDList ids;
    BehaviorAPI::FindEntitiesByModel(modelName, ids);
    found.assign(ids.begin(), ids.end());
    return found;
}

// The smart pointer ends with this method and the caller keeps just the id, which later calls look
// up again. A spawn that gives no entity is answered with kNoMinigameEntity, which the port's
// other methods accept and ignore.
MinigameEntityId TQSessionMinigameServices::SpawnEntity(const char* modelName) {
    TQEntityPools* pools = m_music.GetEntityPools();
    if (pools == nullptr || modelName == nullptr) return kNoMinigameEntity;
    tov::SmartPointer<tun::Entity> entity = pools->SpawnEntityByModelName(modelName);
    return entity ? entity->GetID() : kNoMinigameEntity;
}

void TQSessionMinigameServices::DespawnEntity(MinigameEntityId entity) {
    TQEntityPools* pools = m_music.GetEntityPools();
    if (pools != nullptr) pools->DespawnEntity(Lookup(m_music, entity), false);
}

namespace {
// The flag an attached scene carries while it hangs under another's node.
constexpr uint16_t kAttachedSceneFlag = 0x400;
// The port calls whose first effect a run's log says (a program test reads
// these lines to know the session did the work, not only heard the call).
enum PortEffect : uint32_t {
    // The values are single bits of the mask that FirstEffect keeps in m_effectsSaid. A new effect
    // needs a bit of its own: two effects sharing one would silence each other's log line.
    kEffectAttached = 1u << 0,
    kEffectDetached = 1u << 1,
    kEffectNodeCulled = 1u << 2,
    kEffectNodeDrawn = 1u << 3,
    kEffectVibrato = 1u << 4,
    kEffectStringsReset = 1u << 5,
    kEffectFadesStopped = 1u << 6,
    kEffectBoardPulsed = 1u << 7,
    kEffectCallbacksPosted = 1u << 8,
};
// The log's %llX reads an unsigned long long from a variable argument list, where no conversion
// happens, so the id is converted here whatever its own type is.
unsigned long long EntityNumber(MinigameEntityId entity) {
    return static_cast<unsigned long long>(entity);
}
}  // namespace

// Tests and marks in one go. With the mask at 0, kEffectDetached (2) answers true and leaves the
// mask at 2; asked again, it answers false. Because asking already marks the bit, callers put this
// test last in their conditions, after the work is known to have had an effect; put first, a call
// that did nothing would use up the log line.
bool TQSessionMinigameServices::FirstEffect(uint32_t effect) {
    if ((m_effectsSaid & effect) != 0) return false;
    m_effectsSaid |= effect;
    return true;
}

// Both ends are found before anything changes, so false means that nothing was attached. The named
// object must be a KyNode, as plain scene objects have no children, and what is hung there is the
// child's scene root, not the entity itself. The caller takes it down again with
// DetachEntityFromNode, given the same node.
bool TQSessionMinigameServices::AttachEntityToNode(MinigameEntityId parent, const char* node,
                                                   MinigameEntityId child) {
    auto* holder = KyDynamicCast<KyNode>(minigamescene::NodeOf(m_music, parent, node));
    KyAVObject* root = minigamescene::RootOf(m_music, child);
    if (holder == nullptr || root == nullptr) return false;
    holder->AttachChild(root);
    minigamescene::SetFlag(root, kAttachedSceneFlag, true);
    if (FirstEffect(kEffectAttached))
        TOV_LOG(tov::kLogLvl0, "minigame: entity 0x%016llX hung under node %s of entity 0x%016llX",
                EntityNumber(child), node, EntityNumber(parent));
    return true;
}

// Undoes AttachEntityToNode: the child's root is taken out of the node and loses the attached
// flag. If the parent, the node or the child can no longer be found, nothing is done and the flag
// stays as it is.
void TQSessionMinigameServices::DetachEntityFromNode(MinigameEntityId parent, const char* node,
                                                     MinigameEntityId child) {
    auto* holder = KyDynamicCast<KyNode>(minigamescene::NodeOf(m_music, parent, node));
    KyAVObject* root = minigamescene::RootOf(m_music, child);
    if (holder == nullptr || root == nullptr) return;
    holder->DetachChild(root);
    minigamescene::SetFlag(root, kAttachedSceneFlag, false);
    if (FirstEffect(kEffectDetached))
        TOV_LOG(tov::kLogLvl0,
                "minigame: entity 0x%016llX taken down from node %s of entity 0x%016llX",
                EntityNumber(child), node, EntityNumber(parent));
}

bool TQSessionMinigameServices::IsModelLoaded(const char* modelName) {
    tun::FlatModelManager* models = m_music.GetFlatModelManager();
    return models != nullptr && modelName != nullptr && models->FindModel(modelName) != nullptr;
}

// Without arguments the event is sent with a null stream, not an empty one. An id whose entity is
// not found drops the event without a word.
void TQSessionMinigameServices::SendBehavior(MinigameEntityId entity, const char* name,
                                             const tov::DataStream* arguments) {
    tun::Entity* target = Lookup(m_music, entity);
    if (target == nullptr) return;
    // The event keeps its own copy of the arguments.
    tov::DataStreamPtr copy(arguments != nullptr ? new tov::DataStream(*arguments) : nullptr);
    target->SendEvent(target->GetID(), "TQGame", name, copy.Get(), tov::utf8string(), 0.0);
}

// Reads a keyed property: first its keys, then the reference under each key. The list ends up with
// one entry for one key in the order of the keys, and it is emptied at the start, so nothing of an
// earlier reading is left after a failure.
bool TQSessionMinigameServices::GetEntityListProperty(MinigameEntityId entity, uint32_t property,
                                                      std::vector<MinigameEntityId>& entities) {
    entities.clear();
    tun::Entity* owner = Lookup(m_music, entity);
    tun::PropertyKeyList keys;
    if (owner == nullptr || owner->GetPropertyKeys(property, keys) != 0) return false;
    for (const tov::utf8string& key : keys) {
        tun::EntityID id = 0;
        // One unreadable entry fails the whole reading, and what was gathered so far is cleared,
        // so that the caller never works with a list that is short by some entries.
        if (owner->GetPropertyValueByKey(property, key, &id, tun::kEntityRefDataType) != 0) {
            entities.clear();
            return false;
        }
        // An unset reference keeps its place as kNoMinigameEntity instead of being left out. With
        // keys 1, 2 and 3 and nothing set under 2, the list still has three entries and the third
        // is still that of key 3.
        entities.push_back(Lookup(m_music, id) != nullptr ? id : kNoMinigameEntity);
    }
    return true;
}

// Hides the shared loading entity, spawning it first when the remembered id finds nothing, as at
// the first call or after the entity was removed. The id is kept so that later calls hide the same
// entity instead of spawning one each time. If the spawn fails, nothing is remembered and the next
// call tries again.
void TQSessionMinigameServices::HideLoadingEntity() {
    if (Lookup(m_music, m_loadingEntity) == nullptr) {
        TQEntityPools* pools = m_music.GetEntityPools();
        tov::SmartPointer<tun::Entity> spawned =
            pools != nullptr ? pools->SpawnEntity(kSharedLoadingModel) : nullptr;
        if (!spawned) return;
        m_loadingEntity = spawned->GetID();
    }
    m_music.SetEntityShown(m_loadingEntity, false);
}

namespace {

// Takes the services from the given music service's own manager, where minigamescene::Scenes uses
// the static getter. Null while there is no manager, which callers fold into the same test as a
// missing entity.
SceneGraphService* Scenes(TQMusicService& music) {
    tov::ServiceManager* services = music.GetManager();
    return services != nullptr ? services->GetSystemServiceAs<SceneGraphService>() : nullptr;
}

}  // namespace

// Sets up the curtain's plane once so that a later fade can change its look alone. A curtain
// without a scene yet, or without an object named Plane01, is left untouched and nothing is
// remembered, so the caller has to call again once the scene is there.
void TQSessionMinigameServices::PrepareFadeCurtain(MinigameEntityId curtain) {
    SceneGraphService* scenes = Scenes(m_music);
    KyAVObject* root = scenes != nullptr && curtain != kNoMinigameEntity
                           ? scenes->GetSceneGraphFromEntity(curtain)
                           : nullptr;
    KyAVObject* plane = root != nullptr ? scenes->GetObjectByName(root, "Plane01") : nullptr;
    if (plane == nullptr) return;
    // Drawn over everything: no depth test or depth writes, alpha blended.
    KyPointer<KyZBufferProperty> depth = new KyZBufferProperty();
    // Clears the two lowest bits, those of depth test and depth writing, and keeps the rest as the
    // new property had them: 0x0F would become 0x0C.
    depth->SetFlags(static_cast<uint16_t>(depth->GetFlags() & ~3u));
    KyPointer<KyAlphaProperty> alpha = new KyAlphaProperty();
    // The mask takes out bits 1, 4 and 8 (0x0112), and the OR then sets the bits of 0xED. Flags of
    // 0x1FF become 0x0ED, and flags of 0x0EC become 0x0ED.
    alpha->SetFlags(static_cast<uint16_t>((alpha->GetFlags() & 0xFEED) | 0xED));
    plane->AttachProperty(depth);
    plane->AttachProperty(alpha);
    // The root shares the plane's alpha property, but only when it has none of its own: one that
    // came with the scene is left in place. The property update comes after the attachments so
    // that it takes them in.
    if (root->GetProperty(KyProperty::kAlpha) == nullptr) root->AttachProperty(alpha);
    root->UpdateProperties();
}

// Takes the entity's scene graph out of the scene-graph service and leaves the entity itself in
// the entity manager; DespawnEntity is the call that gives the entity back to its pools.
void TQSessionMinigameServices::ReleaseEntity(MinigameEntityId entity) {
    SceneGraphService* scenes = Scenes(m_music);
    tun::Entity* target = Lookup(m_music, entity);
    if (scenes != nullptr && target != nullptr) scenes->RemoveEntitySceneGraph(target, false);
}

// The colour datum is made on the node if it has none. A node that is not found comes through as a
// null target, which SetSelectedColour ignores.
void TQSessionMinigameServices::SetNodeColor(MinigameEntityId entity, const char* node, float r,
                                             float g, float b, float a) {
    SceneGraphService* scenes = Scenes(m_music);
    KyAVObject* root = scenes != nullptr && entity != kNoMinigameEntity && node != nullptr
                           ? scenes->GetSceneGraphFromEntity(entity)
                           : nullptr;
    KyAVObject* target = root != nullptr ? scenes->GetObjectByName(root, node) : nullptr;
    minigamescene::SetSelectedColour(target, r, g, b, a, true);
}

// Works on a store of textures under keys, m_textures, that carries them from one call to another.
// A game can keep a node's own texture under one key, load another under a second, put the second
// on the node and later put the first back. Loading needs no entity or node; the other kinds need
// a node with a texturing property. A null key counts as the empty key, so callers that leave it
// out share one entry.
bool TQSessionMinigameServices::NodeTexture(MinigameEntityId entity, const char* node,
                                            const MinigameTextureCall& call) {
    const std::string key = call.key != nullptr ? call.key : "";
    if (call.kind == MinigameTextureCall::kLoad) {
        if (call.path == nullptr || call.path[0] == '\0') return false;
        // The texture reads its file when it is first drawn: a file that is
        // not there is refused now.
        if (!tov::File::Access(call.path, tov::kFileReadBinary)) return false;
        KyTexture::FormatRequest request;
        KyPointer<KyTexture> texture(
            KySourceTexture::Create(KyFixedString(call.path), request));
        if (texture == nullptr) return false;
        // Replaces what the key held before. No node changes yet: the texture is seen once a kPut
        // with the same key hands it to one.
        m_textures[key] = texture;
        return true;
    }
    SceneGraphService* scenes = Scenes(m_music);
    KyAVObject* root = scenes != nullptr && entity != kNoMinigameEntity && node != nullptr
                           ? scenes->GetSceneGraphFromEntity(entity)
                           : nullptr;
    KyAVObject* target = root != nullptr ? scenes->GetObjectByName(root, node) : nullptr;
    auto* texturing = target != nullptr ? KyDynamicCast<KyTexturingProperty>(
                                              target->GetProperty(KyProperty::kTexturing))
                                        : nullptr;
    if (texturing == nullptr) return false;
    KyTexturingProperty::Map* base = texturing->GetBaseMap();
    switch (call.kind) {
        case MinigameTextureCall::kKeep:
            if (base == nullptr || base->GetTexture() == nullptr) return false;
            // Storing the texture before it is removed or replaced is what makes it possible to
            // put it back, as the node itself keeps no memory of it.
            m_textures[key] = base->GetTexture();
            return true;
        case MinigameTextureCall::kRemove:
            // A node without a texture answers false, so a second removal in a row can be told
            // from the first. The base map stays on the property and merely loses its texture.
            if (base == nullptr || base->GetTexture() == nullptr) return false;
            base->SetTexture(nullptr);
            return true;
        case MinigameTextureCall::kPut: {
            const auto kept = m_textures.find(key);
            // A key that was neither kept nor loaded leaves the node's present texture alone and
            // answers false.
            if (kept == m_textures.end()) return false;
            texturing->SetBaseTexture(kept->second);
            return true;
        }
        default:
            return false;
    }
}

namespace {

// Walks the whole tree under the object, depth first. The two casts are separate tests and not
// alternatives: a render object takes the material, a node passes it to its children, and an
// object that is neither is passed over.
void ApplyToGeometry(KyAVObject* object, KyMaterial* material) {
    if (auto* drawn = KyDynamicCast<KyRenderObject>(object)) drawn->ApplyMaterialAndActivate(material);
    if (auto* node = KyDynamicCast<KyNode>(object)) {
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i) ApplyToGeometry(node->GetAt(i), material);
    }
}

}  // namespace

namespace {

// Writes into the datum that is there, so whoever already holds it sees the new value; a datum is
// made only when the name gives no float datum.
void SetFloatDatum(KyAVObject* object, const KyFixedString& name, float value) {
    if (object == nullptr) return;
    if (auto* datum = KyDynamicCast<KyFloatExtraData>(object->GetExtraData(name))) {
        datum->SetValue(value);
        return;
    }
    // Refused when a datum of another kind holds the name: left alone.
    KyPointer<KyFloatExtraData> made = new KyFloatExtraData(value);
    made->SetName(name);
    object->AddExtraData(made);
}

// Puts the datum on the render objects of a tree and not on the nodes between them, for a value
// meant for whatever is drawn.
void SetFloatOnGeometry(KyAVObject* object, const KyFixedString& name, float value) {
    if (KyDynamicCast<KyRenderObject>(object) != nullptr) SetFloatDatum(object, name, value);
    if (auto* node = KyDynamicCast<KyNode>(object)) {
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i) SetFloatOnGeometry(node->GetAt(i), name, value);
    }
}

}  // namespace

// Gives materials a named float to read. The name NONE for the node means the geometry of the
// entity's whole scene; any other name means that one object, and the objects below it do not get
// the value.
void TQSessionMinigameServices::SetNodeFloat(MinigameEntityId entity, const char* node,
                                             const char* name, float value) {
    SceneGraphService* scenes = Scenes(m_music);
    KyAVObject* root = scenes != nullptr && entity != kNoMinigameEntity && node != nullptr &&
                               name != nullptr
                           ? scenes->GetSceneGraphFromEntity(entity)
                           : nullptr;
    if (root == nullptr) return;
    const KyFixedString datum(name);
    if (std::string_view(node) == "NONE") {
        SetFloatOnGeometry(root, datum, value);
        return;
    }
    SetFloatDatum(scenes->GetObjectByName(root, node), datum, value);
}

void TQSessionMinigameServices::SetGeometryEffectFlag(MinigameEntityId entity, uint8_t flag) {
    std::vector<KyAVObject*> geometry;
    TQCollectSceneObjects(minigamescene::RootOf(m_music, entity), true, geometry);
    // The render steps read the object's own property, so no update.
    for (KyAVObject* object : geometry)
        TQAttachedProperty<TQObjectEffectProperty>(*object, KyProperty::kObjectEffect)->flagA = flag;
}

// The culled flag is the application's own, so the node stays as set here until another call
// changes it. Culling and drawing have separate effect bits, so a run's log can show one line for
// each direction.
void TQSessionMinigameServices::SetNodeCulled(MinigameEntityId entity, const char* node, bool culled) {
    KyAVObject* object = minigamescene::NodeOf(m_music, entity, node);
    if (object == nullptr) return;
    object->SetAppCulled(culled);
    if (FirstEffect(culled ? kEffectNodeCulled : kEffectNodeDrawn))
        TOV_LOG(tov::kLogLvl0, "minigame: node %s of entity 0x%016llX %s", node,
                EntityNumber(entity), culled ? "culled" : "drawn");
}

void TQSessionMinigameServices::SetNodeAlphaSorting(MinigameEntityId entity, const char* node, uint16_t value) {
    minigamescene::SetAlphaSorting(minigamescene::NodeOf(m_music, entity, node), value);
}

// Switches a node's blending on or off, giving the node an alpha property when it has none. The
// node's properties are updated at the end, as a newly attached property or changed flags would
// otherwise not have been passed on to the geometry.
void TQSessionMinigameServices::SetNodeBlending(MinigameEntityId entity, const char* node,
                                                bool on) {
    SceneGraphService* scenes = Scenes(m_music);
    KyAVObject* root = scenes != nullptr && entity != kNoMinigameEntity && node != nullptr
                           ? scenes->GetSceneGraphFromEntity(entity)
                           : nullptr;
    KyAVObject* target = root != nullptr ? scenes->GetObjectByName(root, node) : nullptr;
    if (target == nullptr) return;
    auto* alpha = static_cast<KyAlphaProperty*>(target->GetProperty(KyProperty::kAlpha));
    if (alpha == nullptr) {
        KyPointer<KyAlphaProperty> made = new KyAlphaProperty();
        // Made with the blending bit clear, so a property created by a call that switches off is
        // already right: 0xEC without bit 0 is still 0xEC. A call that switches on turns it into
        // 0xED in the step below.
        made->SetFlags(0xEC);
        target->AttachProperty(made);
        alpha = made;
    }
    // On: blending with the source's alpha over the destination; off: the
    // blending bit alone cleared.
    const uint16_t flags = alpha->GetFlags();
    // Switching on replaces the blend bits with those of 0xED and clears bits 1, 4 and 8.
    // Switching off clears bit 0 alone, so 0xED becomes 0xEC and switching on again gives 0xED
    // back.
    alpha->SetFlags(static_cast<uint16_t>(on ? (flags & 0xFEED) | 0xED : flags & ~uint16_t(1)));
    target->UpdateProperties();
}

// The material is found before any object is touched, so an unknown name leaves the scene with the
// materials it had.
void TQSessionMinigameServices::ApplyNodeMaterial(MinigameEntityId entity, const char* node,
                                                  const char* material) {
    SceneGraphService* scenes = Scenes(m_music);
    TQMaterialLibrary* library = TQMaterialLibrary::Get();
    KyAVObject* root = scenes != nullptr && library != nullptr && entity != kNoMinigameEntity &&
                               node != nullptr && material != nullptr
                           ? scenes->GetSceneGraphFromEntity(entity)
                           : nullptr;
    if (root == nullptr) return;
    KyPointer<KyMaterial> found = library->GetMaterial(material);
    if (found == nullptr) return;
    // As in SetNodeFloat, NONE stands for the whole scene. A real name must be that of a render
    // object: a node that merely groups others is ignored here and its children are not searched.
    if (std::string_view(node) == "NONE") {
        ApplyToGeometry(root, found);
        return;
    }
    if (auto* drawn = KyDynamicCast<KyRenderObject>(scenes->GetObjectByName(root, node)))
        drawn->ApplyMaterialAndActivate(found);
}

// Keeps one trail for one pair of entity and node in m_trails. The first call of a kind other than
// kRelease makes it; after that kRestart begins drawing, kStep moves it on and must be called with
// the frame's time while it runs, kStop ends it but keeps it for another restart, and kRelease
// drops it. A node that is not found makes no trail, so a later call tries again.
void TQSessionMinigameServices::TrailNode(MinigameEntityId entity, const char* node,
                                          const MinigameTrailCall& call) {
    if (entity == kNoMinigameEntity || node == nullptr) return;
    const auto key = std::make_pair(entity, std::string(node));
    auto found = m_trails.find(key);
    // Handled before the trail is made, otherwise releasing a node that has no trail would first
    // create one just to drop it.
    if (call.kind == MinigameTrailCall::kRelease) {
        if (found == m_trails.end()) return;
        found->second.trail->Stop();
        m_trails.erase(found);
        return;
    }
    if (found == m_trails.end()) {
        SceneGraphService* scenes = Scenes(m_music);
        KyAVObject* root = scenes != nullptr ? scenes->GetSceneGraphFromEntity(entity) : nullptr;
        KyAVObject* target = root != nullptr ? scenes->GetObjectByName(root, node) : nullptr;
        if (target == nullptr) return;
        NodeTrail made;
        made.trail = new TQTrailEffect(1);
        // The trail follows the node itself, with no offset from it. The target is fixed when the
        // trail is made: after the entity's scene is replaced, the trail must be released and made
        // anew to follow the new node.
        made.trail->SetFollowTarget(target, KyPoint3{0.0f, 0.0f, 0.0f});
        found = m_trails.emplace(key, made).first;
    }
    NodeTrail& held = found->second;
    switch (call.kind) {
        case MinigameTrailCall::kColour:
            // Remembered beside the trail as well as set on it, because a restart has to set it
            // again.
            held.colour = KyColorA{call.r, call.g, call.b, call.a};
            held.trail->SetSelectedColor(held.colour);
            break;
        case MinigameTrailCall::kRestart:
            // A running trail is stopped first, so that the new one does not join on to the old
            // one's points. The colour comes after Start and is the remembered one, so a colour
            // given before the restart still holds.
            held.trail->Stop();
            held.trail->Start(call.texture != nullptr ? call.texture : "", call.width, call.duration);
            held.trail->SetSelectedColor(held.colour);
            held.trail->enabled = true;
            break;
        case MinigameTrailCall::kStop:
            held.trail->enabled = false;
            held.trail->Stop();
            break;
        case MinigameTrailCall::kStep:
            held.trail->UpdateFromTarget(call.frameTime);
            break;
        // Already dealt with before the switch; the case is here so that the switch names all
        // kinds.
        case MinigameTrailCall::kRelease:
            break;
    }
}

// Goes from the entity to its built-in camera component and then to the component's camera; a
// missing link at any step gives null. The result is a bare pointer, while the counted pointer to
// the component ends here, so callers should ask again instead of keeping it after the entity may
// have gone.
TQMinigameCamera* TQSessionMinigameServices::GetCameraComponent(MinigameEntityId camera) {
    tun::Entity* entity = Lookup(m_music, camera);
    if (entity == nullptr) return nullptr;
    tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(TQMinigameCameraComponent::kClassID);
    auto* component = dynamic_cast<TQMinigameCameraComponent*>(found.Get());
    if (component == nullptr) return nullptr;
    // A game set up before its scene's entity set ended finds no camera yet.
    if (component->GetCamera() == nullptr) component->InitFromEntity();
    // Can still be null after InitFromEntity, if the component could not make its camera, so
    // callers test the result.
    return component->GetCamera();
}

void TQSessionMinigameServices::SetBackgroundCamera(MinigameEntityId camera) {
    if (ITQCameraSession* session = TQGetCameraSession()) session->SetCameraBackground(camera);
}

void TQSessionMinigameServices::SetCurrentCamera(MinigameEntityId camera) {
    if (ITQCameraSession* session = TQGetCameraSession()) session->SetMainCamera(camera);
}

// Uses the camera's own view if it has a record and the main camera's otherwise. The projection
// goes into locals, and screenX and screenY are written only on success, so on false they still
// hold what the caller put there.
bool TQSessionMinigameServices::ProjectToScreen(MinigameEntityId camera, float x, float y,
                                                float z, float& screenX, float& screenY) {
    tov::ServiceManager* manager = TQMusicService::GetServiceManager();
    auto* cameras = manager != nullptr ? dynamic_cast<CameraService*>(
                                             manager->GetSystemService(CameraService::kClassID))
                                       : nullptr;
    if (cameras == nullptr || camera == kNoMinigameEntity) return false;
    CameraService::CameraDataPointer record = cameras->FindCameraData(camera);
    if (record == nullptr) {
        // A minigame camera that only moves its entity films nothing
        // itself: the view is the main camera's, which draws the scene.
        ITQCameraSession* session = TQGetCameraSession();
        if (session != nullptr) record = cameras->FindCameraData(session->GetMainCamera());
    }
    const KyCamera* view = record != nullptr ? record->GetCamera() : nullptr;
    if (view == nullptr) return false;
    float sx = 0.0f, sy = 0.0f;
    // Off the screen still answers where: only a point behind has none.
    view->WorldPtToScreenPt({x, y, z}, sx, sy, 0.00001f);
    // WorldPtToScreenPt leaves FLT_MAX for a point that has no place on the screen, which is the
    // one case refused. A point beside the view still gives its coordinates, so a caller that
    // needs it visible must check the range itself.
    if (sx == FLT_MAX || sy == FLT_MAX) return false;
    screenX = sx;
    screenY = sy;
    return true;
}

// Reads the world transform as the last scene update left it. A node that was moved since then
// answers with its old place until it or one of its parents is updated, which PlaceNode does at
// once.
bool TQSessionMinigameServices::GetNodeWorldPosition(MinigameEntityId entity, const char* node,
                                                     float& x, float& y, float& z) {
    SceneGraphService* scenes = Scenes(m_music);
    KyAVObject* root = scenes != nullptr && entity != kNoMinigameEntity && node != nullptr
                           ? scenes->GetSceneGraphFromEntity(entity)
                           : nullptr;
    KyAVObject* target = root != nullptr ? scenes->GetObjectByName(root, node) : nullptr;
    if (target == nullptr) return false;
    const KyPoint3& at = target->GetWorldTransform().translate;
    x = at.x;
    y = at.y;
    z = at.z;
    return true;
}

namespace {
// GetNodePlacement and PlaceNode both find their object here, so they agree on the names: an empty
// name means the entity's scene root, and a null one means nothing.
KyAVObject* PlacedNode(TQMusicService& music, MinigameEntityId entity, const char* node) {
    if (node == nullptr) return nullptr;
    return *node == '\0' ? minigamescene::RootOf(music, entity) : minigamescene::NodeOf(music, entity, node);
}
}  // namespace

// Gives the placement relative to the node's parent, unlike GetNodeWorldPosition, so that what is
// read here can be changed and handed back to PlaceNode.
bool TQSessionMinigameServices::GetNodePlacement(MinigameEntityId entity, const char* node,
                                                 MinigameNodePlacement& placement) {
    const KyAVObject* target = PlacedNode(m_music, entity, node);
    if (target == nullptr) return false;
    const KyPoint3& at = target->GetTranslate();
    placement.translation = {at.x, at.y, at.z};
    const KyMatrix3& rotate = target->GetRotate();
    for (int row = 0; row < 3; ++row) {
        // The nine numbers go row by row: row 1, column 2 is entry 1 * 3 + 2 = 5. PlaceNode and
        // PlaceModelNodes read them in the same order.
        for (int column = 0; column < 3; ++column) placement.rotation[size_t(row * 3 + column)] = rotate.m[row][column];
    }
    placement.scale = target->GetScale();
    return true;
}

bool TQSessionMinigameServices::PlaceNode(MinigameEntityId entity, const char* node,
                                          const MinigameNodePlacement& placement) {
    KyAVObject* target = PlacedNode(m_music, entity, node);
    if (target == nullptr) return false;
    // The whole placement is checked before the first part of it is written, so a bad number
    // cannot leave the node half moved. One NaN would otherwise spread through the world
    // transforms of everything below the node.
    bool finite = std::isfinite(placement.scale);
    for (float v : placement.translation) finite = finite && std::isfinite(v);
    for (float v : placement.rotation) finite = finite && std::isfinite(v);
    if (!finite) return false;
    target->SetTranslate({placement.translation[0], placement.translation[1], placement.translation[2]});
    KyMatrix3 rotate;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) rotate.m[row][column] = placement.rotation[size_t(row * 3 + column)];
    }
    target->SetRotate(rotate);
    target->SetScale(placement.scale);
    // The world data below it follow now (the star lights read them): a
    // transform pass only, its controllers and meshes' work left to the
    // frame's own update.
    KyPointer<KyUpdateProcess> pass = new KyUpdateProcess();
    pass->m_bUpdateControllers = false;
    pass->m_bUpdateSecondary = false;
    pass->m_bSubmitModifiers = false;
    // Runs after translation, rotation and scale are all set, so that one pass carries the three
    // together.
    target->Update(*pass);
    return true;
}

void TQSessionMinigameServices::SetWorldTextScale(float scale) {
    if (TQWorldTextManager* texts = m_music.GetWorldTextManager()) texts->SetGlobalScale(scale);
}

// Texts from before are removed first, so none is left that was laid out with the earlier font;
// slots a game still remembers from AddWorldText are dead after this.
void TQSessionMinigameServices::InitWorldTexts(const char* fontAsset) {
    TQWorldTextManager* texts = m_music.GetWorldTextManager();
    if (texts == nullptr) return;
    TOV_LOG(tov::kLogLvl0, "minigame: world texts with the font %s",
            fontAsset != nullptr && *fontAsset != '\0' ? fontAsset : "(none)");
    texts->RemoveAll();
    texts->Init(tov::AssetID(tov::utf8string(fontAsset != nullptr ? fontAsset : "")));
}

// The number returned is the text's slot, which the other world text calls take to move, measure,
// fade or remove it. Without a text manager the answer is -1. The small conversions keep engine
// types out of the port's interface.
int32_t TQSessionMinigameServices::AddWorldText(const MinigameWorldText& text) {
    TQWorldTextManager* texts = m_music.GetWorldTextManager();
    if (texts == nullptr) return -1;
    const auto point = [](const std::array<float, 3>& p) { return KyPoint3{p[0], p[1], p[2]}; };
    // The three colours are bytes in the order red, green, blue, alpha and are packed one by one;
    // they go to AddText in the order of the array.
    const auto colour = [&](size_t i) {
        const std::array<uint8_t, 4>& c = text.colours[i];
        return TQMakeColor(c[0], c[1], c[2], c[3]);
    };
    return texts->AddText(text.text.c_str(), point(text.position), point(text.direction),
                          point(text.up), text.scale, colour(0), colour(1), colour(2), text.fadeIn,
                          text.fadeOut, text.life, point(text.drift), text.flag != 0);
}

void TQSessionMinigameServices::ExpireWorldText(int32_t slot) {
    if (TQWorldTextManager* texts = m_music.GetWorldTextManager()) texts->RemoveText(slot);
}

void TQSessionMinigameServices::SetWorldTextsPaused(bool paused) {
    if (TQWorldTextManager* texts = m_music.GetWorldTextManager()) texts->SetPaused(paused);
}

void TQSessionMinigameServices::SetWorldTextPosition(int32_t slot, float x, float y, float z) {
    if (TQWorldTextManager* texts = m_music.GetWorldTextManager()) texts->SetTextPosition(slot, x, y, z);
}

// The height is measured as well but not handed on. Without a text manager the width stays at its
// starting 0.
float TQSessionMinigameServices::GetWorldTextWidth(int32_t slot) {
    TQWorldTextManager* texts = m_music.GetWorldTextManager();
    float width = 0.0f, height = 0.0f;
    if (texts != nullptr) texts->GetTextSize(slot, width, height);
    return width;
}

void TQSessionMinigameServices::FadeOutWorldText(int32_t slot) {
    if (TQWorldTextManager* texts = m_music.GetWorldTextManager()) texts->FadeOutText(slot);
}

// Writes a mesh's texture coordinates anew from the first ones it had, in one of two ways: one
// scale and offset for the whole set, or a scale chosen by the axis a vertex's normal points
// along. Starting from the first coordinates keeps calls from adding up: a scale of 2 given in two
// frames running is still 2, not 4.
bool TQSessionMinigameServices::TransformNodeTextures(MinigameEntityId entity, const char* node,
                                                      const MinigameTextureTransform& transform) {
    auto* mesh = KyDynamicCast<KyMesh>(minigamescene::NodeOf(m_music, entity, node));
    if (mesh == nullptr) return false;
    KyDataStreamLock lock(mesh, KySemantic::TexCoord(), transform.set, 0,
                          uint8_t(KyDataStream::LOCK_READ | KyDataStream::LOCK_WRITE));
    // The code below reads and writes a coordinate as two floats, so a set stored in another
    // format, such as half floats, is refused instead of being misread.
    if (!lock.IsLocked() || lock.GetElement().m_format != KyDataStreamElement::F_FLOAT32_2) return false;
    const KyDataStreamLock::Range range = lock.GetElementRange(0);
    if (range.m_pointer == nullptr) return false;
    // The first coordinates of this mesh and set, kept while the port
    // lives: a mesh the pool hands out again starts from them.
    KeptUvs& kept = m_keptUvs[{mesh, transform.set}];
    // A null mesh marks an entry that operator[] has just made, so the coordinates are copied at
    // the first call for this mesh and set and not again, when they might already be transformed.
    if (kept.mesh == nullptr) {
        kept.mesh = mesh;
        kept.uvs.resize(range.m_count);
        for (uint32_t i = 0; i < range.m_count; ++i) {
            // Steps by the stride and not by the size of two floats, because other vertex data may
            // lie between one coordinate and the next.
            const auto* uv = reinterpret_cast<const float*>(range.m_pointer + size_t(i) * range.m_stride);
            kept.uvs[i] = {uv[0], uv[1]};
        }
    }
    std::vector<int32_t> axes;
    if (transform.byNormal) {
        // An axis of -1 stands for a vertex whose normal lies along no axis, or for which no
        // normal could be read; it gets its first coordinates back unchanged.
        axes.assign(range.m_count, -1);
        KyDataStreamLock normals(mesh, KySemantic::Normal(), 0, KyDataStreamElement::F_FLOAT32_3,
                                 KyDataStream::LOCK_READ);
        const KyDataStreamLock::Range n = normals.IsLocked() ? normals.GetElementRange(0)
                                                             : KyDataStreamLock::Range{};
        // Limited by both counts, as normals and coordinates are separate elements. If the normals
        // cannot be locked the range is empty, the loop does nothing and the axes stay at -1.
        for (uint32_t i = 0; i < n.m_count && i < range.m_count; ++i) {
            const auto* v = reinterpret_cast<const float*>(n.m_pointer + size_t(i) * n.m_stride);
            // The sign does not matter, so opposite faces of a box share an axis: (0, 0, -1) gives
            // axis 2, as (0, 0, 1) does. A slanted normal such as (0.7, 0.7, 0) passes for none
            // and leaves -1.
            for (int32_t a = 0; a < 3; ++a)
                if (std::fabs(v[a]) > 0.99f) axes[i] = a;
        }
    }
    // Also limited by the number of coordinates kept, in case the mesh has more vertices now than
    // when they were copied.
    for (uint32_t i = 0; i < range.m_count && i < kept.uvs.size(); ++i) {
        auto* uv = reinterpret_cast<float*>(range.m_pointer + size_t(i) * range.m_stride);
        const std::array<float, 2>& from = kept.uvs[i];
        if (!transform.byNormal) {
            // Scaled first and then moved, so the offset itself is not scaled: 0.5 with a scale of
            // 2 and an offset of 0.25 gives 1.25.
            uv[0] = from[0] * transform.scaleU + transform.offsetU;
            uv[1] = from[1] * transform.scaleV + transform.offsetV;
        } else if (axes[i] < 0) {
            uv[0] = from[0];
            uv[1] = from[1];
        } else {
            // The pair holds the scales of u and v for this axis. The offsets are not used in this
            // mode.
            const std::array<float, 2>& k = transform.axisScales[size_t(axes[i])];
            uv[0] = from[0] * k[0];
            uv[1] = from[1] * k[1];
        }
    }
    return true;
}

// Reads a model file and keeps its root under a number that counts from 1, so that 0 can mean
// failure. The first object in the file must be a node. Models are not taken out of m_modelFiles
// again, which keeps the numbers valid, and the same path loaded twice takes up two places; a game
// should load once and keep the number.
uint32_t TQSessionMinigameServices::LoadModelFile(const char* path) {
    if (path == nullptr || *path == '\0') return 0;
    tov::File* file = tov::File::GetFile(path, tov::kFileReadBinary, 0, false);
    if (file == nullptr) return 0;
    KyStream stream;
    const bool loaded = stream.Load(file);
    // The stream has read what it needs by now, so the file is closed here, before the checks that
    // may return early.
    delete file;
    auto* root = loaded && stream.GetObjectCount() > 0 ? KyDynamicCast<KyNode>(stream.GetObjectAt(0)) : nullptr;
    if (root == nullptr) return 0;
    m_modelFiles.emplace_back(root);
    return uint32_t(m_modelFiles.size());
}

// Puts the children of a loaded model's root, not the root itself, into a scene graph of their own
// and answers the number of this showing. PlaceModelNodes, ColourModelNodes and RemoveModelNodes
// take that number, not the model's. Showing the same model again ends its earlier showing, whose
// number then does nothing.
uint32_t TQSessionMinigameServices::ShowModelNodes(uint32_t model) {
    SceneGraphService* scenes = minigamescene::Scenes();
    if (scenes == nullptr || model == 0 || model > m_modelFiles.size()) return 0;
    auto* root = KyDynamicCast<KyNode>(m_modelFiles[model - 1].Get());
    if (root == nullptr || root->GetArrayCount() == 0) return 0;
    // The nodes can stand in one scene graph only: an earlier showing of
    // the model lets them go.
    for (auto it = m_showings.begin(); it != m_showings.end();) {
        if (it->second.model != model) {
            ++it;
            continue;
        }
        // The scene graph is removed before the record, as the record holds the only handle to it.
        scenes->RemoveSceneGraph(it->second.sceneHandle);
        it = m_showings.erase(it);
    }
    Showing showing;
    showing.model = model;
    SceneGraphService::Roots roots;
    for (uint32_t i = 0; i < root->GetArrayCount(); ++i) {
        KyAVObject* child = root->GetAt(i);
        if (child == nullptr) continue;
        // The children go into two lists: the showing's own, which later placing and colouring
        // walk, and the one the scene-graph service is given. Empty child places go into neither.
        showing.nodes.emplace_back(child);
        roots.emplace_back(child);
    }
    // In the foreground: the render frame puts a handle's scene graph that
    // is not there in its background view, which draws only behind a
    // background camera, and the models stand in the minigame's own scene.
    showing.sceneHandle = scenes->CreateSceneGraph(roots, true, true, true, true, true);
    // No number is used up and no record is kept when the scene graph could not be made. An
    // earlier showing of the model has already gone by then, so the model is not shown at all.
    if (showing.sceneHandle == 0) return 0;
    const uint32_t shown = m_nextShowing++;
    m_showings[shown] = std::move(showing);
    return shown;
}

// Gives the nodes of a showing one and the same placement. It replaces what the nodes had, their
// own offsets from the file included, and does not add to it. An unknown number, such as that of a
// showing that was replaced, does nothing.
void TQSessionMinigameServices::PlaceModelNodes(uint32_t shown, const std::array<float, 9>& rotation,
                                                float scale, float x, float y, float z) {
    const auto found = m_showings.find(shown);
    if (found == m_showings.end()) return;
    KyMatrix3 rotate;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) rotate.m[r][c] = rotation[size_t(r * 3 + c)];
    }
    for (const KyPointer<KyAVObject>& node : found->second.nodes) {
        node->SetRotate(rotate);
        node->SetScale(scale);
        node->SetTranslate(KyPoint3{x, y, z});
        // Updated at once, node by node, because the world transforms would otherwise still be
        // those from before the move.
        node->Update(0.0f, false);
    }
}

namespace {

// Colours the render objects of a tree that carry the name, either as it is or with :0 after it:
// the name Star matches Star and Star:0, but not Star:1 or Star2. Nodes with the name are not
// coloured themselves, yet their children are still searched. Null objects are accepted, so empty
// child places need no test in the loop.
void ColourNamed(KyAVObject* object, const std::string& name, float r, float g, float b, float a) {
    if (object == nullptr) return;
    const char* text = object->GetName();
    const std::string own = text != nullptr ? text : "";
    if (KyDynamicCast<KyRenderObject>(object) != nullptr && (own == name || own == name + ":0"))
        minigamescene::SetSelectedColour(object, r, g, b, a, true);
    if (auto* node = KyDynamicCast<KyNode>(object)) {
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i) ColourNamed(node->GetAt(i), name, r, g, b, a);
    }
}

}  // namespace

void TQSessionMinigameServices::ColourModelNodes(uint32_t shown, const char* name, float r, float g,
                                                 float b, float a) {
    const auto found = m_showings.find(shown);
    if (found == m_showings.end() || name == nullptr) return;
    for (const KyPointer<KyAVObject>& node : found->second.nodes) ColourNamed(node.Get(), name, r, g, b, a);
}

// Ends the showing but keeps the loaded model, which ShowModelNodes can show again under a new
// number. The record goes even when the scene-graph service is no longer there, since its handle
// is of no use then.
void TQSessionMinigameServices::RemoveModelNodes(uint32_t shown) {
    const auto found = m_showings.find(shown);
    if (found == m_showings.end()) return;
    if (SceneGraphService* scenes = minigamescene::Scenes()) scenes->RemoveSceneGraph(found->second.sceneHandle);
    m_showings.erase(found);
}

// Shows or hides a particle system and, when given a usable rate, sets how fast it emits. The
// culled flag is the opposite of `on`, so hiding does not touch the emission itself.
void TQSessionMinigameServices::SetNodeParticles(MinigameEntityId entity, const char* node,
                                                 bool on, float rate) {
    KyAVObject* system = minigamescene::NodeOf(m_music, entity, node);
    if (system == nullptr) return;
    minigamescene::SetFlag(system, KyAVObject::kAppCulled, !on);
    // The comparison is written so that NaN fails it too. A caller that wants only to show or hide
    // the system passes a negative rate, and the emission stays as it was; a rate of 0 is taken
    // and sets the emission to 0.
    if (!(rate >= 0.0f) || !std::isfinite(rate)) return;
    // Goes through the node's whole chain of controllers, since the emitter may stand anywhere in
    // it and there may be several. Each emitter gets a constant interpolator of its own in place
    // of its animated rate.
    for (KyTimeController* c = system->GetControllers(); c != nullptr; c = c->GetNext()) {
        if (auto* emission = KyDynamicCast<KyPSEmitParticlesCtlr>(c))
            emission->SetInterpolator(new KyFloatInterpolator(rate), 0);
    }
}

// Stretches a scene by a different amount along each axis. A node's own scale is a single number,
// so the three factors go on the diagonal of the rotation matrix, which replaces the rotation the
// root had. The named mesh, if it is found, has its bound widened as well.
void TQSessionMinigameServices::SizeSceneRoot(MinigameEntityId entity, const char* geometry,
                                              float sx, float sy, float sz, float radiusFactor) {
    KyAVObject* root = minigamescene::RootOf(m_music, entity);
    if (root == nullptr) return;
    KyMatrix3 rotate;
    rotate.m[0][0] = sx;
    rotate.m[1][1] = sy;
    rotate.m[2][2] = sz;
    root->SetRotate(rotate);
    auto* mesh = geometry != nullptr ? KyDynamicCast<KyMesh>(minigamescene::NodeOf(m_music, entity, geometry))
                                     : nullptr;
    if (mesh != nullptr && std::isfinite(radiusFactor)) {
        // The mesh's own radius, kept at the first sizing: a box sized every
        // frame while it rises must not grow its bound each time.
        auto& own = m_ownRadii[mesh];
        // A null pointer marks an entry just made, so the radius is read before it is changed for
        // the first time. The counted pointer keeps the mesh alive, so its address cannot come to
        // mean another mesh in the map.
        if (own.first == nullptr) own = {KyPointer<KyMesh>(mesh), mesh->GetModelBound().radius};
        KyBound bound = mesh->GetModelBound();
        // Worked out from the kept radius and not from the present one: with a radius of 10 and a
        // factor of 2 the bound is 20 after the first call and still 20 after the next, where it
        // would otherwise be 40.
        bound.radius = own.second * radiusFactor;
        mesh->SetModelBound(bound);
    }
    root->Update(0.0f, false);
}

void TQSessionMinigameServices::ResetBackgroundBoards() {
    if (TQBackgroundService* boards = TQBackgroundService::GetInstance()) boards->ResetAll();
}

void TQSessionMinigameServices::FadeOutBackgroundBoards() {
    if (TQBackgroundService* boards = TQBackgroundService::GetInstance()) boards->FadeOutAll();
}

// Goes through the service's slots and passes over those without a board. The boards found are
// counted so that the log line, said once, waits for a call that really had fades to stop.
void TQSessionMinigameServices::StopBackgroundBoardFades() {
    TQBackgroundService* boards = TQBackgroundService::GetInstance();
    if (boards == nullptr) return;
    int32_t stopped = 0;
    for (int32_t slot = 0; slot < int32_t(TQBackgroundService::kSlotCount); ++slot) {
        if (TQBackground* board = boards->GetBackground(slot)) {
            board->SetFade(0.0f, 0.0f);
            ++stopped;
        }
    }
    if (stopped > 0 && FirstEffect(kEffectFadesStopped))
        TOV_LOG(tov::kLogLvl0, "minigame: the fades of %d background boards stopped", stopped);
}

void TQSessionMinigameServices::PulseBackgroundBoards() {
    TQBackgroundService* boards = TQBackgroundService::GetInstance();
    TQBackground* board = boards != nullptr ? boards->GetBackground(0) : nullptr;
    if (board == nullptr) return;
    // Read before the pulse and compared afterwards, because that is how this method can tell
    // whether the lines moved.
    const float before = board->GetLineScrollOffset();
    board->Pulse();
    // Lines without their material have no step: nothing moved.
    if (board->GetLineScrollOffset() != before && FirstEffect(kEffectBoardPulsed))
        TOV_LOG(tov::kLogLvl0, "minigame: the background board pulsed, its lines' texture at %.3f",
                double(board->GetLineScrollOffset()));
}

// A HUD call goes three ways: into the record m_hudCalls, to the listener if there is one, and to
// the movie through PlayHud. The first two happen whether or not the movie is there, so a run
// without one can still be followed. Function and argument must not be null, since strings are
// built from them. The record reads as the function's name followed by the quoted argument.
void TQSessionMinigameServices::InvokeHud(MinigameEntityId movie, const char* function,
                                          const char* argument) {
    if (movie == kNoMinigameEntity) return;
    m_hudCalls.push_back(std::string(function) + " \"" + argument + "\"");
    if (m_hudListener) m_hudListener(function, {argument});
    PlayHud({movie, function, HudCall::kText, 0, {argument}});
}

// The number is kept as a number in the call, so the movie gets an int argument and not a text;
// the record and the listener get it written out.
void TQSessionMinigameServices::InvokeHudInt(MinigameEntityId movie, const char* function,
                                             int32_t argument) {
    if (movie == kNoMinigameEntity) return;
    m_hudCalls.push_back(std::string(function) + " " + std::to_string(argument));
    if (m_hudListener) m_hudListener(function, {std::to_string(argument)});
    PlayHud({movie, function, HudCall::kNumber, argument, {}});
}

// The record puts the texts in brackets: a function Show with a and b gives Show ["a", "b"], and
// an empty list gives Show []. An empty list is still sent.
void TQSessionMinigameServices::InvokeHudList(MinigameEntityId movie, const char* function,
                                              const std::vector<tov::utf8string>& arguments) {
    if (movie == kNoMinigameEntity) return;
    std::string line = std::string(function) + " [";
    for (size_t i = 0; i < arguments.size(); ++i) {
        line += (i > 0 ? ", \"" : "\"") + std::string(arguments[i].c_str()) + "\"";
    }
    m_hudCalls.push_back(line + "]");
    std::vector<std::string> texts;
    for (const tov::utf8string& argument : arguments) texts.emplace_back(argument.c_str());
    if (m_hudListener) m_hudListener(function, texts);
    // The texts are moved into the call last, after the listener has had them.
    PlayHud({movie, function, HudCall::kList, 0, std::move(texts)});
}

// Makes a HUD call now or holds it until its movie has loaded, keeping the order of the calls to
// one movie. Held calls are tried when another call comes in, not on a timer.
void TQSessionMinigameServices::PlayHud(HudCall call) {
    // Held calls whose movie has loaded are made first, in order; those
    // whose entity lost its movie go. Once a movie is found loading, its
    // later calls are not asked again.
    MinigameEntityId loading = kNoMinigameEntity;
    for (auto held = m_heldHud.begin(); held != m_heldHud.end();) {
        if (held->movie != loading) {
            // A call that was made and a call whose entity has no movie both leave the queue; only
            // one whose movie is loading stays. With A1, B1 and A2 held, A still loading and B
            // loaded, A1 stays, B1 is made and goes, and A2 stays without being tried.
            if (MakeHudCall(*held) != kHudLoading) {
                held = m_heldHud.erase(held);
                continue;
            }
            loading = held->movie;
        }
        ++held;
    }
    // A movie just found loading is not asked again. The new call then joins the queue behind the
    // ones it must follow.
    const HudOutcome outcome = call.movie == loading ? kHudLoading : MakeHudCall(call);
    if (outcome == kHudMade) return;
    if (outcome == kHudNoMovie) {
        if (!m_hudNoMovieSaid) {
            m_hudNoMovieSaid = true;
            TOV_LOG(tov::kLogLvl0, "minigame: the HUD entity 0x%llx has no movie: its calls are only recorded",
                    static_cast<unsigned long long>(call.movie));
        }
        return;
    }
    // A movie loads some frames after its entity came (and one that does
    // not read never does): past the limit the oldest held call goes.
    if (m_heldHud.size() >= kMostHeldHudCalls) {
        // One call goes out for the one that comes in below, so the queue stays at its limit. The
        // newest calls are the ones worth keeping, as they tell the state the HUD should end up
        // in.
        m_heldHud.pop_front();
        if (!m_hudDroppedSaid) {
            m_hudDroppedSaid = true;
            TOV_LOG(tov::kLogLvl0, "minigame: the HUD movie has not loaded: calls past %zu dropped, oldest first",
                    kMostHeldHudCalls);
        }
    }
    m_heldHud.push_back(std::move(call));
}

// Sorts a call into three outcomes. No movie model for the entity means nothing will ever come of
// this call, a model without its movie or view yet means try later, and otherwise the function is
// called. The outcome is kHudMade even when the movie did not perform the function, because trying
// it again would give the same result.
TQSessionMinigameServices::HudOutcome TQSessionMinigameServices::MakeHudCall(const HudCall& call) {
    const tun::EntityID entity = tun::EntityID(call.movie);
    GFxMovieModel* model = toskGFx::FindMovieModel(entity);
    if (model == nullptr) return kHudNoMovie;
    if (model->GetMovie() == nullptr || model->GetMovie()->GetView() == nullptr) return kHudLoading;
    const char* function = call.function.c_str();
    bool made = false;
    switch (call.form) {
        case HudCall::kText:
            // Relies on InvokeHud putting exactly one text into a call of this form; front() on an
            // empty list would be undefined.
            made = toskGFx::InvokeActionscript(entity, function, call.texts.front().c_str());
            break;
        case HudCall::kNumber:
            made = toskGFx::InvokeActionscript(entity, function, call.number);
            break;
        case HudCall::kList:
            made = toskGFx::InvokeActionscript(entity, function, call.texts);
            break;
    }
    // The set takes a name once and says whether it was new, so a function called in each frame is
    // logged a single time, while another name still gets its own line.
    if (!made && m_hudNotPerformed.insert(call.function).second)
        TOV_LOG(tov::kLogLvl0, "minigame: the HUD movie does not perform \"%s\" (said once)", function);
    return kHudMade;
}

void TQSessionMinigameServices::PostSoundEvent(const char* name) {
    TQMusicService::PostAudioEvent(name);
}

namespace {

// The game callback of the newest posting with markers; read on the sound
// engine's thread.
std::atomic<ITQMinigameServices::MarkerCallback> s_markerCallback{nullptr};

// Runs on the sound engine's thread and so touches nothing but the atomic. Which posting the
// notice belongs to is not passed on: after a newer posting, a sound still playing from an earlier
// one is heard by the newer callback.
void ForwardMarker(uint32_t callbackKind, uint32_t playingId, void* cookie) {
    if (ITQMinigameServices::MarkerCallback callback = s_markerCallback.load())
        callback(int32_t(callbackKind));
}

}  // namespace

void TQSessionMinigameServices::PostSoundEventWithMarkers(const char* name,
                                                          MarkerCallback callback) {
    AudioService* audio = TQMusicService::GetAudioService();
    if (audio == nullptr) return;
    // Stored before the event is posted, because the first marker may arrive on the other thread
    // before PostEvent returns. There is one place for the whole program, so this replaces the
    // callback of an earlier posting.
    s_markerCallback.store(callback);
    (void)audio->PostEvent(name, kEventMarker, &ForwardMarker, nullptr);
}

// Like the posting with markers, but the game chooses the kinds of notice it hears. The callback
// gets the kind as its argument to tell them apart.
void TQSessionMinigameServices::PostSoundEventWithCallbacks(const char* name, uint32_t callbackKinds,
                                                            MarkerCallback callback) {
    AudioService* audio = TQMusicService::GetAudioService();
    if (audio == nullptr) return;
    // Only the kinds a game can hear: the end, the markers and the beats.
    const uint32_t kinds = callbackKinds & (kEventEnded | kEventMarker | kEventMusicBeat);
    // Replaces the earlier callback even when no kind is left after the mask. In that case the
    // event is posted without a notice function, so this sound itself reports nothing.
    s_markerCallback.store(callback);
    const uint32_t playing =
        audio->PostEvent(name, kinds, kinds != 0 ? &ForwardMarker : nullptr, nullptr);
    if (playing != 0 && kinds != 0 && FirstEffect(kEffectCallbacksPosted))
        TOV_LOG(tov::kLogLvl0, "minigame: %s plays with callbacks 0x%X", name, kinds);
}

void TQSessionMinigameServices::SetRtpc(const char* name, float value) {
    TQMusicService::SetRTPCValue(name, value);
}

bool TQSessionMinigameServices::IsInputPresent(int32_t channel) {
    return channel >= 0 && SoundInputMgr::GetInstance().IsInputPresent(channel);
}

int32_t TQSessionMinigameServices::CountConnectedInputs() {
    return TQCountConnectedInputs();
}

void TQSessionMinigameServices::RefreshPlayerInputSlots() {
    TQRefreshPlayerInputSlots();
}

int32_t TQSessionMinigameServices::ChannelOfInputCode(int32_t inputCode) {
    return inputCode == 5 ? -1 : TQFindInputSlotByCode(inputCode);
}

namespace {

// A channel outside the range, -1 included, gets the default host and not null, so a player
// without an input of their own can still be heard. Null means that the hosts have not been made.
TQNoteDetectionHost* HostOfChannel(int32_t channel) {
    if (!TQNoteDetectionHost::HostsExist()) return nullptr;
    const unsigned index = channel >= 0 && channel < TQNoteDetectionHost::kHostCount
                               ? unsigned(channel)
                               : unsigned(TQNoteDetectionHost::kDefaultHost);
    return TQNoteDetectionHost::GetByIndex(index);
}

}  // namespace

void TQSessionMinigameServices::StartNoteDetection(int32_t channel, int32_t analysisMode) {
    if (TQNoteDetectionHost* host = HostOfChannel(channel)) host->Start(analysisMode);
}

void TQSessionMinigameServices::StopNoteDetection(int32_t channel) {
    if (TQNoteDetectionHost* host = HostOfChannel(channel)) host->Stop();
}

float TQSessionMinigameServices::GetInputLevel(int32_t channel) {
    TQNoteDetectionHost* host = HostOfChannel(channel);
    TQNoteDetector* detector = host != nullptr ? host->GetDetector() : nullptr;
    if (detector == nullptr) return 0.0f;
    // The loudest reading, -96 dB (silence) to 0 dB (full scale), as 0..100.
    const float db = detector->GetHighestVolume();
    if (!std::isfinite(db)) return 0.0f;
    // Moves the range up by 96 and stretches it to a hundred: -48 dB gives 48 / 96 * 100 = 50. The
    // clamp catches readings outside the range, so -120 dB gives 0 and +3 dB gives 100.
    return std::clamp((db + 96.0f) / 96.0f * 100.0f, 0.0f, 100.0f);
}

namespace {

TQNoteDetector* DetectorOfChannel(int32_t channel) {
    TQNoteDetectionHost* host = HostOfChannel(channel);
    return host != nullptr ? host->GetDetector() : nullptr;
}

}  // namespace

bool TQSessionMinigameServices::IsNoteHeard(int32_t channel, int32_t midiNote) {
    TQNoteDetector* detector = DetectorOfChannel(channel);
    return detector != nullptr &&
           TQNoteDetector::CheckNoteInWindow(midiNote, *detector, 0, -1.0f, -1.0f);
}

int32_t TQSessionMinigameServices::FindRecentMatch(int32_t channel, int32_t& lastFrameId) {
    TQNoteDetector* detector = DetectorOfChannel(channel);
    return detector != nullptr ? detector->FindRecentMatch(lastFrameId) : -1;
}

// The leading colons matter: this method has the same name as the free function, and without them
// the call would look for the method itself. MatchedNoteNear and LastNoteNear below need them for
// the same reason.
bool TQSessionMinigameServices::StrumOpenStrings(int32_t channel, const int32_t openNotes[6],
                                                 int32_t stringCount) {
    TQNoteDetector* detector = DetectorOfChannel(channel);
    return detector != nullptr &&
           ::StrumOpenStrings(*detector, kChordPeakEnergyLoose, openNotes, stringCount);
}

// Three answers: 1 when the chord matches, 0 when something else is played, and -1 when there is
// nothing to judge, which covers a missing detector, null notes and a quiet input. A caller must
// not take -1 for a wrong chord. The array must hold six notes.
int32_t TQSessionMinigameServices::JudgeChord(int32_t channel, const int32_t notes[6]) {
    TQNoteDetector* detector = DetectorOfChannel(channel);
    if (detector == nullptr || notes == nullptr || detector->IsQuiet(50.0f)) return -1;
    bool anyNote = false;
    return TQNoteDetector::MatchChord(*detector, notes, 6, kChordPeakEnergy, anyNote) ? 1 : 0;
}

// Registers a bend to wait for and answers its slot, which GetBendCompletion then reads. The
// caller passes that slot back as `previousSlot` the next time, so that a game that moves from
// bend to bend holds one slot and not a growing number of them.
int32_t TQSessionMinigameServices::ExpectBend(int32_t channel, int32_t previousSlot,
                                              int32_t midiNote, int32_t halfSteps, float seconds) {
    TQNoteDetectionHost* host = HostOfChannel(channel);
    TQNoteMatcher* matcher = host != nullptr ? host->GetMatcher() : nullptr;
    TQNoteDetector* detector = host != nullptr ? host->GetDetector() : nullptr;
    if (matcher == nullptr || detector == nullptr) return -1;
    // Released before the new bend is checked, so a call with no half steps or no time simply
    // gives up the old slot and answers -1.
    if (previousSlot >= 0) matcher->ReleaseSlot(previousSlot);
    // The test on the time is written so that NaN is refused along with zero and negative values.
    if (halfSteps <= 0 || !(seconds > 0.0f)) return -1;
    TQJudgeNote note;
    note.expectedNote = midiNote;
    note.hasTechnique = true;
    note.technique.bend = halfSteps;
    // Timed by the detector's current analysis frame and not by a game clock, so that the note and
    // the sound it is compared with share one time.
    note.noteTime = float(detector->CopyCurrentFrame().gameTime);
    note.windowStart = 0.0f;
    note.windowEnd = seconds;
    // On the channel's own matcher, as the judge's registration would.
    return matcher->AddRecord(TQNoteMatcher::RecordFromNote(note));
}

void TQSessionMinigameServices::ReleaseExpectedNote(int32_t channel, int32_t slot) {
    TQNoteDetectionHost* host = HostOfChannel(channel);
    if (TQNoteMatcher* matcher = host != nullptr ? host->GetMatcher() : nullptr)
        matcher->ReleaseSlot(slot);
}

// Answers how far the expected bend has come, or -1 when that cannot be said: no matcher or
// detector, a slot that is not active, or an input too quiet to judge. A caller should keep its
// last value on -1 and not read it as an unbent string.
float TQSessionMinigameServices::GetBendCompletion(int32_t channel, int32_t slot) {
    TQNoteDetectionHost* host = HostOfChannel(channel);
    TQNoteMatcher* matcher = host != nullptr ? host->GetMatcher() : nullptr;
    TQNoteDetector* detector = host != nullptr ? host->GetDetector() : nullptr;
    if (matcher == nullptr || detector == nullptr || slot < 0 || !matcher->IsSlotActive(slot))
        return -1.0f;
    // Written as a negated comparison so that a volume of NaN counts as too quiet.
    if (!(detector->GetHighestVolume() >= -55.0f) || detector->IsQuiet(50.0f)) return -1.0f;
    const float progress = matcher->GetBendProgress(slot);
    // Progress below zero is raised to 0, which keeps -1 free for the unknown: -0.2 gives 0, and
    // 0.5 stays 0.5.
    return std::isfinite(progress) ? std::max(progress, 0.0f) : -1.0f;
}

// Follows the same order as ExpectBend: the previous slot is released first, then the new
// expectation is checked and added at the time of the current analysis frame. A note outside 0 to
// 127 therefore still frees the old slot and answers -1. GetTremoloCount reads the slot returned.
int32_t TQSessionMinigameServices::ExpectTremolo(int32_t channel, int32_t previousSlot,
                                                 int32_t midiNote, int32_t string) {
    TQNoteDetectionHost* host = HostOfChannel(channel);
    TQNoteMatcher* matcher = host != nullptr ? host->GetMatcher() : nullptr;
    TQNoteDetector* detector = host != nullptr ? host->GetDetector() : nullptr;
    if (matcher == nullptr || detector == nullptr) return -1;
    if (previousSlot >= 0) matcher->ReleaseSlot(previousSlot);
    if (midiNote < 0 || midiNote > 127) return -1;
    const float now = float(detector->CopyCurrentFrame().gameTime);
    return matcher->AddRecord(TQNoteMatcher::MakeTremoloRecord(now, midiNote, string));
}

int32_t TQSessionMinigameServices::GetTremoloCount(int32_t channel, int32_t slot) {
    TQNoteDetectionHost* host = HostOfChannel(channel);
    TQNoteMatcher* matcher = host != nullptr ? host->GetMatcher() : nullptr;
    return matcher != nullptr ? matcher->GetTremoloCount(slot) : 0;
}

int32_t TQSessionMinigameServices::GetAnalysisFrame(int32_t channel) {
    TQNoteDetector* detector = DetectorOfChannel(channel);
    return detector != nullptr ? detector->CopyCurrentFrame().frameId : -1;
}

int32_t TQSessionMinigameServices::MatchedNoteNear(int32_t channel, int32_t midiNote) {
    TQNoteDetector* detector = DetectorOfChannel(channel);
    return detector != nullptr ? ::MatchedNoteNear(*detector, midiNote) : -1;
}

int32_t TQSessionMinigameServices::LastNoteNear(int32_t channel, int32_t midiNote) {
    TQNoteDetector* detector = DetectorOfChannel(channel);
    return detector != nullptr ? ::LastNoteNear(*detector, midiNote) : -1;
}

namespace {

// Minigame rows belong to the first player's profile. The pointer is empty without a database
// service or a profile.
JSONObjectPtr FirstProfile() {
    DatabaseService* database = DatabaseService::Find(TQMusicService::GetServiceManager());
    return database != nullptr ? database->GetProfile(0) : JSONObjectPtr();
}

// Turning a double outside the range of an int into one is undefined, so the value is clamped
// first. 3000000000 gives 2147483647, 2.9 gives 2, and NaN or an infinity gives 0 and not a limit.
int32_t SaturatedInt(double value) {
    if (!std::isfinite(value)) return 0;
    return int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

bool TQSessionMinigameServices::GetPlayerName(tov::utf8string& name) {
    const TQProfileService_Win32* profiles =
        TQProfileService_Win32::Find(TQMusicService::GetServiceManager());
    if (profiles == nullptr) return false;
    name = profiles->GetPlayerProfileName(0);
    return true;
}

// Reads an array of the profile into rows, one row for one element in the same order. False means
// there is no array under the key, and `rows` is then as the caller left it, because the clearing
// comes after that test.
bool TQSessionMinigameServices::ReadDataRows(const char* key, const char* nameKey,
                                             std::vector<MinigameDataRow>& rows) {
    JSONObjectPtr profile = FirstProfile();
    JSONArray* array = JSONGetArrayAtPath(key, profile.Get());
    if (array == nullptr) return false;
    rows.clear();
    for (uint32_t i = 0; i < array->GetCount(); ++i) {
        MinigameDataRow row;
        JSONValuePtr element = array->GetAt(i);
        const JSONObject* object = element ? element->AsObject() : nullptr;
        // An element that is no object still gives a row, marked by this flag and otherwise empty,
        // so that a row's index is also its index in the array.
        row.isObject = object != nullptr;
        if (object != nullptr) {
            bool local = false;
            // The member has to be there and be true; a missing one counts as another player.
            row.isLocalPlayer = object->GetBoolMember(JSONKey::Intern("IsLocalPlayer"), local) && local;
            row.hasName = nameKey != nullptr &&
                          object->GetStringMember(JSONKey::Intern(nameKey), row.name);
            // Copies the flat members by type: texts into strings, numbers into integers with
            // their fraction cut off. Booleans, lists and nested objects are passed over, so they
            // are not there when the rows are written back.
            for (const JSONObject::Member& member : object->GetMembers()) {
                const JSONValue* value = member.value.Get();
                if (value == nullptr || member.key == nullptr) continue;
                const char* name = member.key->GetText();
                if (const JSONString* text = value->AsString()) {
                    row.strings[name] = text->GetText();
                } else if (const JSONNumber* number = value->AsNumber()) {
                    row.integers[name] = SaturatedInt(number->GetValue());
                }
            }
        }
        rows.push_back(std::move(row));
    }
    return true;
}

// Replaces the whole array under the key with one built from the rows. A game that wants to add a
// score must read the rows, change them and write them all back, as those left out are gone.
// Nothing is written without a profile or a key.
void TQSessionMinigameServices::WriteDataRows(const char* key,
                                              const std::vector<MinigameDataRow>& rows) {
    JSONObjectPtr profile = FirstProfile();
    if (!profile || key == nullptr) return;
    JSONPtr<JSONArray> array(new JSONArray());
    for (const MinigameDataRow& row : rows) {
        JSONObjectPtr object(new JSONObject());
        // The local player's row is marked by the flag and gets no name from here; another
        // player's row gets its name. ReadDataRows looks for the same flag when the rows are read
        // again.
        if (row.isLocalPlayer) {
            object->SetBoolMember(JSONKey::Intern("IsLocalPlayer"), true);
        } else if (row.hasName) {
            object->SetStringMember(JSONKey::Intern("PlayerName"), row.name.c_str());
        }
        for (const auto& [name, text] : row.strings)
            object->SetStringMember(JSONKey::Intern(name.c_str()), text.c_str());
        for (const auto& [name, number] : row.integers)
            object->SetNumberMember(JSONKey::Intern(name.c_str()), double(number));
        array->Append(object);
    }
    profile->SetPath(key, array);
    // The rows are the profile's: they go with its next save, as a song's
    // records do once it has been played.
    m_music.GetProfileSaveSlots().DeferredCapture();
}

void TQSessionMinigameServices::RequestOnlineLeaderboard(const char* boardKind,
                                                         const char* boardKey, const char* view,
                                                         bool force) {
    TOV_LOG(tov::kLogLvl0, "minigame leaderboard request %s %s %s: no online service", boardKind,
            boardKey, view);
}

void TQSessionMinigameServices::RecordOnlineScore(const char* boardKind, const char* boardKey,
                                                  int32_t score, int32_t level, int32_t streak) {
    TOV_LOG(tov::kLogLvl0, "minigame score %d (level %d, streak %d) for %s %s: no online service",
            score, level, streak, boardKind, boardKey);
}

// True means that the player has the achievement, whether from before or from this call, so it can
// be called again without harm. A negative player is refused before the cast, which would turn -1
// into 4294967295.
bool TQSessionMinigameServices::UnlockAchievement(int32_t player, int32_t achievement) {
    TQSteamService* platform = TQSteamService::GetInstance();
    if (platform == nullptr || player < 0) return false;
    const uint32_t who = static_cast<uint32_t>(player);
    if (platform->HasAchievement(who, achievement)) return true;
    return platform->ObtainAchievement(who, achievement);
}

bool TQSessionMinigameServices::IsHarmonicHeard(int32_t channel, int32_t string, int32_t fret) {
    TQNoteDetector* detector = DetectorOfChannel(channel);
    return detector != nullptr &&
           TQNoteDetector::IsHarmonicDetected(fret, string, *detector, kHarmonicSteady);
}

namespace {

// Finds the light the light service keeps for an entity. The pointer is a bare one into that
// service's record, so it is fetched again for each call and not stored.
KyLight* LightOf(TQMusicService& music, MinigameEntityId entity) {
    tov::ServiceManager* services = music.GetManager();
    TQLightService* lights =
        services != nullptr ? services->GetSystemServiceAs<TQLightService>() : nullptr;
    if (lights == nullptr || entity == kNoMinigameEntity) return nullptr;
    LightService::LightData* light = lights->FindLight(tun::EntityID(entity));
    return light != nullptr ? light->light.Get() : nullptr;
}

}  // namespace

bool TQSessionMinigameServices::GetLightIntensity(MinigameEntityId entity, float& intensity) {
    KyLight* light = LightOf(m_music, entity);
    if (light == nullptr) return false;
    intensity = light->GetDimmer();
    return true;
}

void TQSessionMinigameServices::SetLightIntensity(MinigameEntityId entity, float intensity) {
    if (KyLight* light = LightOf(m_music, entity)) light->SetDimmer(intensity);
}

// With a filter there, the switch comes first and the colour is set only when switching on, so
// switching off leaves the last colour in the filter. Without one, the log says so once, and only
// when somebody wanted it on.
void TQSessionMinigameServices::SetCameraFilter(bool on, float r, float g, float b, float a) {
    PostEffectsService* service = PostEffectsService::GetInstance();
    PostEffectManager* manager = service != nullptr ? service->GetPostEffectManager() : nullptr;
    auto* filter = manager != nullptr
                       ? dynamic_cast<PostEffectCameraFilter*>(manager->GetEffect(PostEffectManager::kCameraFilter))
                       : nullptr;
    if (filter != nullptr) {
        // On: the colour filter with the minigame's colour; off: no mode.
        filter->SwitchFromOptions(on);
        if (on) filter->SetColor({r, g, b, a});
        return;
    }
    if (on && !m_cameraFilterSaid) {
        TOV_LOG(tov::kLogLvl0, "minigame camera filter (%.2f %.2f %.2f %.2f): no post effects to filter",
                double(r), double(g), double(b), double(a));
        m_cameraFilterSaid = true;
    }
}

// One entry for the kinds of blur call. The result matters for kDefaults alone, which answers the
// stored strength; the others answer 0, as does a run without the effect.
float TQSessionMinigameServices::ZoomBlur(const MinigameZoomBlurCall& call) {
    // The HUD log follows the blur's fade (blend and the strength drawn),
    // and its end, whether or not a chain draws it.
    if (m_hudListener && (call.kind == MinigameZoomBlurCall::kStrength ||
                          (call.kind == MinigameZoomBlurCall::kPassThrough && call.on))) {
        // A strength call reports its own two numbers, while switching to pass-through reports
        // zeros, which is how the log shows the end of a fade. A blend of 0.5 with a value of 1.25
        // is reported as 0.500 and 1.250.
        const bool drawn = call.kind == MinigameZoomBlurCall::kStrength;
        char blend[32], strength[32];
        std::snprintf(blend, sizeof blend, "%.3f", drawn ? double(call.blend) : 0.0);
        std::snprintf(strength, sizeof strength, "%.3f", drawn ? double(call.value) : 0.0);
        m_hudListener("zoomBlur", {blend, strength});
    }
    PostEffectsService* service = PostEffectsService::GetInstance();
    PostEffectManager* manager = service != nullptr ? service->GetPostEffectManager() : nullptr;
    auto* blur = manager != nullptr
                     ? dynamic_cast<PostEffectZoomInBlur*>(manager->GetEffect(PostEffectManager::kZoomInBlur))
                     : nullptr;
    if (blur == nullptr) return 0.0f;
    // Starts from the parameters in use, so that kDefaults puts back two of them and leaves the
    // rest as they are.
    PostEffectZoomInBlur::Parameters drawn = blur->GetParameters();
    switch (call.kind) {
        case MinigameZoomBlurCall::kDefaults:
            drawn.a = blur->GetStored().a;
            drawn.b = blur->GetStored().b;
            blur->SetDrawn(drawn);
            return blur->GetStored().b;
        case MinigameZoomBlurCall::kPassThrough:
            blur->SetPassThrough(call.on);
            return 0.0f;
        case MinigameZoomBlurCall::kStrength:
            blur->SetDrawnB(call.value);
            return 0.0f;
        case MinigameZoomBlurCall::kSpread:
            // The blur's own spread is kept before the first change and not again, since later
            // calls would find the game's value there. With an own spread of 0.3 and calls for 0.5
            // and then 0.8, kSpreadBack sets 0.3.
            if (!m_ownBlurSpreadKept) {
                m_ownBlurSpread = blur->GetStored().a;
                m_ownBlurSpreadKept = true;
            }
            blur->SetSpread(call.value);
            return 0.0f;
        case MinigameZoomBlurCall::kSpreadBack:
            // Does nothing when no spread was ever set through this port, as there is then no own
            // value to go back to.
            if (m_ownBlurSpreadKept) blur->SetSpread(m_ownBlurSpread);
            return 0.0f;
    }
    return 0.0f;
}

bool TQSessionMinigameServices::GrantRewardPreset(const char* preset, int32_t player) {
    const std::string name = preset != nullptr ? preset : "";
    if (m_presetsSaid.insert(name).second) {
        TOV_LOG(tov::kLogLvl0, "minigame reward preset %s for player %d: no rewards module",
                name.c_str(), player);
    }
    return false;
}

// A slot of 1 or more decides, and the name is then not looked at; with 0 or less the tone is
// found by its name. True means that the tone manager gave back a tone.
bool TQSessionMinigameServices::ActivateTone(int32_t slot, const char* name) {
    TQToneManager* manager = TQToneSystem::FindManager();
    if (manager == nullptr) return false;
    if (slot >= 1) return manager->ActivateBySlot(0, slot) != nullptr;
    return name != nullptr && name[0] != '\0' && manager->ActivateByName(0, name) != nullptr;
}

void TQSessionMinigameServices::DeactivateTones() {
    if (TQToneManager* manager = TQToneSystem::FindManager()) manager->DeactivateTones(0);
}

namespace {

// The entity is looked up before the animation service is asked about it, so an id whose entity
// has gone gives null. Callers take null as an entity without animation and do nothing.
tun::IActorAnimation* ActorOf(TQMusicService& music, MinigameEntityId entity) {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    tov::IBase* service =
        services != nullptr ? services->GetSystemService(tun::kAnimationServiceClassID) : nullptr;
    auto* animation = dynamic_cast<tun::IAnimationService*>(service);
    return animation != nullptr && Lookup(music, entity) != nullptr
               ? animation->GetActorAnimation(entity)
               : nullptr;
}

}  // namespace

void TQSessionMinigameServices::ResetAnimation(MinigameEntityId entity) {
    if (tun::IActorAnimation* actor = ActorOf(m_music, entity)) actor->Reset();
}

void TQSessionMinigameServices::RestartAnimation(MinigameEntityId entity) {
    // Sequence 0 restarts the current sequence.
    if (tun::IActorAnimation* actor = ActorOf(m_music, entity)) actor->SetTargetAnimation(0);
}

// An unknown sequence or an entity without an actor gives 0, so a caller that must tell a missing
// sequence from an empty one should use PlaySequence, which answers -1.
float TQSessionMinigameServices::GetSequenceLength(MinigameEntityId entity, uint32_t sequence) {
    tun::IActorAnimation* actor = ActorOf(m_music, entity);
    tun::IAnimationSequence* found = actor != nullptr ? actor->GetSequence(sequence) : nullptr;
    return found != nullptr ? found->GetDuration() : 0.0f;
}

// Starts a sequence by its name and answers its duration, or -1 when the entity has no actor or
// the actor has no such sequence. In that case what was playing goes on.
float TQSessionMinigameServices::PlaySequence(MinigameEntityId entity, const char* sequence,
                                              float speed) {
    tun::IActorAnimation* actor = ActorOf(m_music, entity);
    if (actor == nullptr || sequence == nullptr) return -1.0f;
    const uint32_t id = actor->GetSequenceID(tov::utf8string(sequence));
    tun::IAnimationSequence* found = id != tun::kNoSequence ? actor->GetSequence(id) : nullptr;
    if (found == nullptr) return -1.0f;
    // Set before the sequence becomes the target, so it starts at the right speed. Zero, negative
    // and non-finite speeds count as 1. The frequency is set each time, since the sequence may
    // still have the one from an earlier playing.
    found->SetFrequency(std::isfinite(speed) && speed > 0.0f ? speed : 1.0f);
    actor->SetTargetAnimation(id);
    return found->GetDuration();
}

void TQSessionMinigameServices::PauseAnimation(MinigameEntityId entity, bool paused) {
    tun::IActorAnimation* actor = ActorOf(m_music, entity);
    if (actor == nullptr) return;
    // The time is taken only on the way from running to paused. A second pause in a row would
    // otherwise move it, and the actor would lose the moment at which it stopped.
    if (paused && !actor->IsControllerPaused()) actor->SetPauseTime(actor->GetLastUpdateTime());
    actor->SetControllerPaused(paused);
}

namespace {

AnimationService* ActorAnimation() {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    return services != nullptr ? services->GetSystemServiceAs<AnimationService>() : nullptr;
}

constexpr uint32_t kUnknownSequence = 0xFFFFFFFEu;  // the actor's answer for an unknown name

}  // namespace

// The same call starts and stops listening: a null listener ends it. False means that the entity,
// its actor or the sequence is not there, so no notice will come.
bool TQSessionMinigameServices::ListenForSequenceEnd(MinigameEntityId entity, const char* sequence,
                                                     ITQMinigameSequenceListener* listener) {
    if (Lookup(m_music, entity) == nullptr) return false;
    return m_sequenceEnds.Listen(entity, sequence, nullptr, listener);
}

// A null key must be refused here, because Listen takes a null key to mean the end of the sequence
// and would register for the wrong event.
bool TQSessionMinigameServices::ListenForTextKey(MinigameEntityId entity, const char* sequence, const char* key,
                                                 ITQMinigameSequenceListener* listener) {
    if (Lookup(m_music, entity) == nullptr || key == nullptr) return false;
    return m_sequenceEnds.Listen(entity, sequence, key, listener);
}

TQSessionMinigameServices::SequenceEnds::~SequenceEnds() {
    AnimationService* animation = ActorAnimation();
    // The actor pointers may belong to actors that are gone, so the order of the tests matters:
    // the pointer is first compared with the actor the entity has now, and is used only if they
    // are the same. The callback object is cleared only while it is this one, so another's is left
    // in place.
    for (auto& [actor, listened] : m_actors) {
        // An actor whose entity went has gone with it.
        if (animation != nullptr && animation->GetActorManager(tun::EntityID(listened.entity)) == actor &&
            actor->GetCallbackObject() == this)
            actor->SetCallbackObject(nullptr);
    }
}

// Keeps one record for one actor, with listeners for ends by sequence id and for text keys by
// sequence id and text. The actor is told of an event when its first listener comes and told to
// forget it when the listener goes, and it calls back into EndOfSequence and TextKeyEvent. There
// is one listener for one event: a second one takes the place of the first.
bool TQSessionMinigameServices::SequenceEnds::Listen(MinigameEntityId entity, const char* sequence,
                                                     const char* key, ITQMinigameSequenceListener* listener) {
    AnimationService* animation = ActorAnimation();
    if (animation == nullptr || sequence == nullptr) return false;
    KyActorManager* actor = animation->GetActorManager(tun::EntityID(entity));
    const uint32_t id = animation->GetSequenceID(tun::EntityID(entity), tov::utf8string(sequence));
    if (actor == nullptr || id == kUnknownSequence) return false;
    // A record of an actor that went with its entity is not this one's.
    for (auto it = m_actors.begin(); it != m_actors.end();) {
        // The old record is erased without calling its actor, which may no longer exist. Without
        // this, records of dead actors would gather each time an entity gets a new actor.
        it = it->second.entity == entity && it->first != actor ? m_actors.erase(it) : std::next(it);
    }
    // Makes an empty record even when the call is one to stop listening; the check at the end of
    // this method takes it out again.
    Listened& listened = m_actors[actor];
    listened.entity = entity;
    if (key != nullptr) {
        const KyFixedString text(key);
        const auto at = std::make_pair(id, std::string(key));
        if (listener != nullptr) {
            actor->SetCallbackObject(this);
            // The actor is asked once for one event. Replacing the listener changes the map alone,
            // as the actor knows only this object and not the listeners behind it.
            if (listened.keys.count(at) == 0)
                actor->RegisterCallbackByText(KyActorManager::TEXT_KEY_EVENT, id, text);
            listened.keys[at] = listener;
            return true;
        }
        // Unregistered only if something was erased, so that the actor is not asked to drop an
        // event it was never asked for.
        if (listened.keys.erase(at) != 0) actor->UnregisterCallbackByText(KyActorManager::TEXT_KEY_EVENT, id, text);
    } else if (listener != nullptr) {
        actor->SetCallbackObject(this);
        if (listened.listeners.count(id) == 0) actor->RegisterCallback(KyActorManager::END_OF_SEQUENCE, id);
        listened.listeners[id] = listener;
        return true;
    } else if (listened.listeners.erase(id) != 0) {
        actor->UnregisterCallback(KyActorManager::END_OF_SEQUENCE, id);
    }
    // With its last listener gone the actor gets its callback object back as null, provided nobody
    // else has put in theirs, and the record goes. `listened` refers into that record and must not
    // be used after the erase.
    if (listened.listeners.empty() && listened.keys.empty()) {
        if (actor->GetCallbackObject() == this) actor->SetCallbackObject(nullptr);
        m_actors.erase(actor);
    }
    // Also the answer when there was nothing to stop, since the state the caller asked for is
    // reached either way.
    return true;
}

// The actor reports the id of the sequence, while listeners are told its name, so the name is
// fetched here. It is empty when the animation service is gone. Events nobody here listens for are
// dropped.
void TQSessionMinigameServices::SequenceEnds::EndOfSequence(KyActorManager* manager, uint32_t id,
                                                            KyControllerSequence*, float) {
    const auto found = m_actors.find(manager);
    if (found == m_actors.end()) return;
    const auto listener = found->second.listeners.find(id);
    if (listener == found->second.listeners.end()) return;
    // Copied out of the record before the call, as the listener may cause the record to be erased.
    const MinigameEntityId entity = found->second.entity;
    AnimationService* animation = ActorAnimation();
    const tov::utf8string name = animation != nullptr
                                     ? animation->GetAnimationNameFromId(tun::EntityID(entity), id)
                                     : tov::utf8string();
    // The listener may stop listening while it hears: nothing here is
    // read after the call.
    listener->second->OnSequenceEnd(entity, name.c_str());
}

void TQSessionMinigameServices::SequenceEnds::TextKeyEvent(KyActorManager* manager, uint32_t id,
                                                           const KyFixedString& textKey, KyTextKeyMatch*,
                                                           KyControllerSequence*, float) {
    const auto found = m_actors.find(manager);
    if (found == m_actors.end() || textKey.GetText() == nullptr) return;
    // An own copy of the text, used both to find the listener and as the argument to it, so it
    // stays valid even if the listener removes its entry while it hears. The text must match the
    // registered one exactly, case included.
    const std::string key = textKey.GetText();
    const auto listener = found->second.keys.find(std::make_pair(id, key));
    if (listener == found->second.keys.end()) return;
    const MinigameEntityId entity = found->second.entity;
    AnimationService* animation = ActorAnimation();
    const tov::utf8string name = animation != nullptr
                                     ? animation->GetAnimationNameFromId(tun::EntityID(entity), id)
                                     : tov::utf8string();
    listener->second->OnTextKey(entity, name.c_str(), key.c_str());
}

namespace {

const tov::IConfigManager* Config(TQMusicService& music) {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    return services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
}

}  // namespace

// Goes from the services to the input service, its devices and the keyboard, and gives null at the
// first that is missing. It is asked for anew at each call, so a keyboard that comes later is
// found.
const KyInputKeyboard* TQSessionMinigameServices::Keyboard() const {
    tov::ServiceManager* services = m_music.GetManager();
    auto* input = services != nullptr ? services->GetSystemServiceAs<InputService>() : nullptr;
    KyInputSystem* devices = input != nullptr ? input->GetInputSystem() : nullptr;
    return devices != nullptr ? devices->GetKeyboard() : nullptr;
}

const KyInputGamePad* TQSessionMinigameServices::Pad() const {
    tov::ServiceManager* services = m_music.GetManager();
    auto* input = services != nullptr ? services->GetSystemServiceAs<InputService>() : nullptr;
    KyInputSystem* devices = input != nullptr ? input->GetInputSystem() : nullptr;
    if (devices == nullptr) return nullptr;
    // Minigames are played by the first player; before a pad is assigned
    // (no sign-in yet, or a run without profiles) the first pad is theirs.
    int32_t slot = 0;
    if (const TQProfileService_Win32* profiles = TQProfileService_Win32::Find(services)) {
        const int32_t pad = profiles->GetPlayerPad(0);
        // A negative pad number means that none is assigned to the first player, and the first pad
        // then stays chosen.
        if (pad >= 0) slot = pad;
    }
    return devices->GetGamePad(slot);
}

bool TQSessionMinigameServices::IsPadButtonPressed(int32_t button) {
    const KyInputGamePad* pad = Pad();
    return pad != nullptr && pad->IsButtonPressed(button);
}

bool TQSessionMinigameServices::IsPadStickDeflected() {
    const KyInputGamePad* pad = Pad();
    if (pad == nullptr) return false;
    int32_t horizontal = 0, vertical = 0;
    pad->GetStick(0x10000, horizontal, vertical);
    // Any value other than zero counts; no dead zone is added here, so small movements of the
    // stick are held back only if the pad has already done so.
    return horizontal != 0 || vertical != 0;
}

bool TQSessionMinigameServices::HasKeyboard() {
    return Keyboard() != nullptr;
}

bool TQSessionMinigameServices::IsKeyDown(int32_t key) {
    const KyInputKeyboard* keyboard = Keyboard();
    return keyboard != nullptr && keyboard->IsKeyDown(key);
}

bool TQSessionMinigameServices::WasKeyDown(int32_t key) {
    const KyInputKeyboard* keyboard = Keyboard();
    return keyboard != nullptr && keyboard->WasKeyDown(key);
}

// The fallback is the answer for a missing configuration, a missing setting and a text that is no
// boolean alike. It is returned as such in those cases, so that whatever a failed parse left in
// `value` does not get out.
bool TQSessionMinigameServices::GetBoolSetting(const char* name, bool fallback) {
    const tov::IConfigManager* config = Config(m_music);
    tov::utf8string text;
    bool value = fallback;
    if (config == nullptr || !config->GetValue(name, text) || !tov::ParseBool(text, value)) {
        return fallback;
    }
    return value;
}

bool TQSessionMinigameServices::GetPlayerBoolOption(int32_t player, const char* name,
                                                    bool fallback) {
    bool value = fallback;
    return player >= 0 && TQOptions::GetPlayerOption(player, name, value) ? value : fallback;
}

// True means that the setting exists. Its text is read as a decimal number and no failure of that
// reading is reported, so the caller should check the range of the value. Without the setting
// `value` is unchanged.
bool TQSessionMinigameServices::GetIntSetting(const char* name, int32_t& value) {
    const tov::IConfigManager* config = Config(m_music);
    tov::utf8string text;
    if (config == nullptr || !config->GetValue(name, text)) return false;
    value = minigames::ReadDecimalInt(text.c_str());
    return true;
}

// Reads a whole file as text. `text` is written only when the complete file was read, so on false
// it still holds what it held before.
bool TQSessionMinigameServices::ReadTextFile(const char* path, tov::utf8string& text) {
    tov::File* file = tov::File::GetFile(path, tov::kFileReadBinary, 0, false);
    if (file == nullptr) return false;
    const uint32_t size = file->GetSize();
    // Tested before the buffer is made, so that an oversized file costs no memory. A file of
    // exactly 4 MiB (4194304 bytes) is still taken.
    bool ok = size <= kMaxTextFile;
    if (ok) {
        std::string bytes(size, '\0');
        ok = file->Read(bytes.data(), size) == size;
        // Assigned as a C string, so the text ends at the first zero byte if the file has one.
        if (ok) text = bytes.c_str();
    }
    delete file;
    return ok;
}

// Gives the noteway of the current game, making it when a noteway method is first called for that
// game. The entity id of the game is what tells one game from the next: when it changes, the old
// noteway is dropped before a new one is made, so the two do not exist side by side. Null when
// there is no game or no highway in the content.
HeadlessMinigameNoteway* TQSessionMinigameServices::CurrentNoteway() {
    const TQGame* game = TQMusicService::GetCurrentGame();
    const tun::EntityID entity = game != nullptr ? game->GetGameEntityID() : tun::kInvalidEntityID;
    if (entity == m_notewayGame) return m_noteway.get();
    m_noteway.reset();
    // Remembered before the checks that may fail, so a game without a noteway is settled by its
    // first call, and later calls for it return null from the comparison above without asking
    // about the content again.
    m_notewayGame = entity;
    if (entity == tun::kInvalidEntityID) return nullptr;
    tov::ServiceManager* services = m_music.GetManager();
    if (!HeadlessHighway::ContentHasHighway(services)) {
        // Without the highway's models a build would wait for ever.
        if (!m_saidNoHighway)
            TOV_LOG(tov::kLogLvl0,
                    "minigame: the content has no note highway; the game plays without one");
        m_saidNoHighway = true;
        return nullptr;
    }
    m_noteway = std::make_unique<HeadlessMinigameNoteway>(m_music, services, entity);
    return m_noteway.get();
}

// Asking is enough to have the noteway made, so a game that waits on this sets the loading going
// itself. Without a noteway the answer is false and the game does not wait for one.
bool TQSessionMinigameServices::IsNotewayLoading() {
    HeadlessMinigameNoteway* noteway = CurrentNoteway();
    return noteway != nullptr && noteway->IsLoading();
}

void TQSessionMinigameServices::ShowNotewayParts(uint32_t mask) {
    if (HeadlessMinigameNoteway* noteway = CurrentNoteway()) noteway->ShowParts(mask);
}

void TQSessionMinigameServices::SetNotewayHighwayShown(bool shown) {
    if (HeadlessMinigameNoteway* noteway = CurrentNoteway()) noteway->SetHighwayShown(shown);
}

void TQSessionMinigameServices::HideNoteway() {
    if (HeadlessMinigameNoteway* noteway = CurrentNoteway()) noteway->Hide();
}

// The log line needs the noteway's own answer that the string shakes, and that test stands before
// FirstEffect so that a refused call does not use up the line. ResetStringEffects is built in the
// same way.
void TQSessionMinigameServices::PlayStringVibrato(int32_t string, int32_t mode, int32_t fret) {
    HeadlessMinigameNoteway* noteway = CurrentNoteway();
    if (noteway != nullptr && noteway->PlayStringVibrato(string, mode, fret) &&
        FirstEffect(kEffectVibrato))
        TOV_LOG(tov::kLogLvl0, "minigame: noteway string %d shakes at fret %d", string, fret);
}

void TQSessionMinigameServices::ResetStringEffects() {
    HeadlessMinigameNoteway* noteway = CurrentNoteway();
    if (noteway != nullptr && noteway->ResetStringEffects() && FirstEffect(kEffectStringsReset))
        TOV_LOG(tov::kLogLvl0, "minigame: the noteway's string sustains and bends reset");
}

// On false without a noteway, `frets` and `stringZ` are left as the caller had them, so they must
// not be read as positions.
bool TQSessionMinigameServices::GetHighwayFrets(std::vector<std::array<float, 3>>& frets,
                                                float& stringZ) {
    HeadlessMinigameNoteway* noteway = CurrentNoteway();
    return noteway != nullptr && noteway->GetFrets(frets, stringZ);
}
