// The session's block slider world.
#include "Application/Win32/session/music/SuperSliderWorld.h"

#include <cmath>

#include "Application/Win32/session/entities/EntityPools.h"
#include "Application/Win32/session/music/MinigameSceneNodes.h"
#include "Application/Win32/session/music/MusicService.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/scene/KyAVObject.h"
#include "engine/main/scene/KyRenderObject.h"
#include "game/minigames/framework/MinigameServices.h"
#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/materials/MaterialLibrary.h"
#include "game/presentation/render/AlphaSortingProperty.h"
#include "runtime/tiv/camera/CameraService.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

namespace {

// An entity's scene root hidden with the entity; a node of a scene not
// drawn (the renderer skips it and its children).
constexpr uint16_t kSliderHiddenFlag = 0x200;
// Used by SetNodeShown on single nodes, while SetVisible works with the flag above on an entity's
// scene root.
constexpr uint16_t kSliderNotDrawnFlag = KyAVObject::kAppCulled;

// The main camera's entity and its projection, when the frame has both.
MinigameEntityId SliderCameraEntity(TQMusicService& music) {
    // The main camera is asked for on each call, so a change of camera is followed at once. Its id
    // is then checked against the live entities: an id whose entity is gone gives
    // kNoMinigameEntity, which the callers test for.
    ITQCameraSession* session = TQGetCameraSession();
    const tun::EntityID camera = session != nullptr ? session->GetMainCamera() : 0;
    return minigamescene::EntityOf(music, camera) != nullptr ? camera : kNoMinigameEntity;
}

// Goes from the camera entity to the engine camera through the camera service's record. Null comes
// back when there is no service manager, camera service, entity, or record for it.
KyCamera* SliderCameraOf(MinigameEntityId camera) {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    auto* cameras = services != nullptr
                        ? dynamic_cast<CameraService*>(services->GetSystemService(CameraService::kClassID))
                        : nullptr;
    if (cameras == nullptr || camera == kNoMinigameEntity) return nullptr;
    CameraService::CameraDataPointer record = cameras->FindCameraData(camera);
    return record != nullptr ? record->GetCamera() : nullptr;
}

}  // namespace

void TQSessionSuperSliderWorld::SayMissing(const char* what) {
    // The set remembers what was already said, and insert reports whether the text is new. A call
    // repeated every frame therefore logs one line, not one per frame.
    if (!m_saidMissing.insert(what).second) return;
    TOV_LOG(tov::kLogLvl0, "block slider: %s: not in this build, left alone", what);
}

// Spawns from a numeric flat-model id through the session's pools, unlike SpawnModel, which goes
// by name through the minigame services. Missing pools and a failed spawn look the same to the
// caller: kNoMinigameEntity.
MinigameEntityId TQSessionSuperSliderWorld::SpawnFlatModel(uint32_t flatModel) {
    TQEntityPools* pools = m_music.GetEntityPools();
    if (pools == nullptr) return kNoMinigameEntity;
    tov::SmartPointer<tun::Entity> entity = pools->SpawnEntityWithLog(tun::FlatModelID(flatModel));
    return entity ? entity->GetID() : kNoMinigameEntity;
}

MinigameEntityId TQSessionSuperSliderWorld::SpawnModel(const char* model) {
    // A null name is caught here and gives no entity; it does not reach the services.
    return model != nullptr ? m_services.SpawnEntity(model) : kNoMinigameEntity;
}

void TQSessionSuperSliderWorld::Despawn(MinigameEntityId entity) {
    // Only an entity that can still be found is despawned, so a second call with the same id does
    // nothing once the entity is gone.
    if (minigamescene::EntityOf(m_music, entity) != nullptr) m_services.DespawnEntity(entity);
}

MinigameEntityId TQSessionSuperSliderWorld::EntityProperty(MinigameEntityId entity,
                                                           uint32_t property) {
    MinigameEntityId held = kNoMinigameEntity;
    // On a failed read the constant is returned and not held, so whatever the read may have left
    // in held does not get out.
    return m_services.GetEntityRefProperty(entity, property, held) ? held : kNoMinigameEntity;
}

std::vector<MinigameEntityId> TQSessionSuperSliderWorld::EntityList(MinigameEntityId entity,
                                                                    uint32_t property) {
    std::vector<MinigameEntityId> list;
    // A failed read gives an empty list, even if some entries had been added before it failed. The
    // caller cannot tell this from a property that holds an empty list.
    if (!m_services.GetEntityListProperty(entity, property, list)) list.clear();
    return list;
}

// The result tells whether value was read; a caller must test it before using value.
bool TQSessionSuperSliderWorld::UIntProperty(MinigameEntityId entity, uint32_t property,
                                             uint32_t& value) {
    return m_services.GetUIntProperty(entity, property, value);
}

bool TQSessionSuperSliderWorld::BoolProperty(MinigameEntityId entity, uint32_t property,
                                             bool& value) {
    return m_services.GetBoolProperty(entity, property, value);
}

// Reads into the engine's string type and copies to std::string, so the slider's code needs only
// the standard one. On failure value keeps what it held. The copy goes through c_str, so it ends
// at the first null character.
bool TQSessionSuperSliderWorld::StringProperty(MinigameEntityId entity, uint32_t property,
                                               std::string& value) {
    tov::utf8string text;
    if (!m_services.GetStringProperty(entity, property, text)) return false;
    value = text.c_str();
    return true;
}

// Visibility is kept in two places, the entity's shown state and a flag on its scene root, and
// both are set here so that they agree. An entity without a scene root gets only the first.
void TQSessionSuperSliderWorld::SetVisible(MinigameEntityId entity, bool shown) {
    if (minigamescene::EntityOf(m_music, entity) == nullptr) return;
    m_music.SetEntityShown(tun::EntityID(entity), shown);
    if (KyAVObject* root = minigamescene::RootOf(m_music, entity)) {
        // Only the one bit is changed and the rest of the flags are kept: 0x0001 becomes 0x0201
        // when hidden and 0x0001 again when shown.
        const uint16_t flags = root->GetFlags();
        root->SetFlags(static_cast<uint16_t>(shown ? flags & ~kSliderHiddenFlag
                                                   : flags | kSliderHiddenFlag));
    }
    // Asked for only when showing, and after the flag is cleared, so the request does not meet a
    // root still marked as hidden.
    if (shown) minigamescene::AskToDrawOnce(minigamescene::EntityOf(m_music, entity));
}

// Writes the same property that Position reads and the camera methods use, so a position set here
// is what Position gives back.
void TQSessionSuperSliderWorld::SetPosition(MinigameEntityId entity, const SliderPoint& at) {
    m_services.SetPointProperty(entity, slider::kPositionProperty, at.x, at.y, at.z);
}

bool TQSessionSuperSliderWorld::Position(MinigameEntityId entity, SliderPoint& at) {
    return m_services.GetPointProperty(entity, slider::kPositionProperty, at.x, at.y, at.z);
}

// Stored as a plain point property with the values as given; nothing here brings the direction to
// unit length.
void TQSessionSuperSliderWorld::SetDirection(MinigameEntityId entity,
                                             const SliderPoint& direction) {
    m_services.SetPointProperty(entity, slider::kDirectionProperty, direction.x, direction.y,
                                direction.z);
}

bool TQSessionSuperSliderWorld::Direction(MinigameEntityId entity, SliderPoint& direction) {
    return m_services.GetPointProperty(entity, slider::kDirectionProperty, direction.x,
                                       direction.y, direction.z);
}

void TQSessionSuperSliderWorld::SetScale(MinigameEntityId entity, float scale) {
    tun::Entity* target = minigamescene::EntityOf(m_music, entity);
    // A scale that is infinite or not a number is refused before it reaches the property; the
    // entity then keeps its last scale. Zero and negative scales are passed on.
    if (target == nullptr || !std::isfinite(scale)) return;
    target->SetPropertyValue(slider::kScaleProperty, &scale, tun::Float32Type::kDataType);
}

bool TQSessionSuperSliderWorld::PointProperty(MinigameEntityId entity, uint32_t property,
                                              SliderPoint& at) {
    return m_services.GetPointProperty(entity, property, at.x, at.y, at.z);
}

bool TQSessionSuperSliderWorld::HasNode(MinigameEntityId entity, const char* node) {
    // Lets a caller find out whether an entity's scene has a node of this name before it works on
    // it.
    return minigamescene::NodeOf(m_music, entity, node) != nullptr;
}

void TQSessionSuperSliderWorld::SetNodeColour(MinigameEntityId entity, const char* node,
                                              const SliderColour& colour, bool create) {
    minigamescene::SetSelectedColour(minigamescene::NodeOf(m_music, entity, node), colour.r, colour.g,
                                     colour.b, colour.a, create);
}

// Sets a named float on a node, as extra data. The datum is made on the first call for a name and
// reused afterwards, so repeated calls only change its value.
void TQSessionSuperSliderWorld::SetNodeRatio(MinigameEntityId entity, const char* node,
                                             const char* name, float value) {
    KyAVObject* object = minigamescene::NodeOf(m_music, entity, node);
    if (object == nullptr || name == nullptr) return;
    const KyFixedString key(name);
    auto* datum = KyDynamicCast<KyFloatExtraData>(object->GetExtraData(key));
    // The cast is null when the node has nothing under this name, and also when the entry there is
    // not a float. Both cases go on to add a new datum.
    if (datum == nullptr) {
        // The smart pointer owns the new datum until the node has taken it. If AddExtraData
        // refuses, the return lets the datum go and the value is not set.
        KyPointer<KyFloatExtraData> made = new KyFloatExtraData();
        made->SetName(key);
        if (!object->AddExtraData(made)) return;
        // The raw pointer outlives made, which ends with this block; it stays usable because the
        // node now holds the datum.
        datum = made;
    }
    datum->SetValue(value);
}

// Looks a material up by name and puts it on a node that is itself drawn. The call changes nothing
// when the node, the library or the material is missing.
void TQSessionSuperSliderWorld::ApplyMaterial(MinigameEntityId entity, const char* node,
                                              const char* material) {
    KyAVObject* object = minigamescene::NodeOf(m_music, entity, node);
    TQMaterialLibrary* library = TQMaterialLibrary::Get();
    if (object == nullptr || library == nullptr || material == nullptr) return;
    KyPointer<KyMaterial> found = library->GetMaterial(material);
    // Only a render object can carry a material. A node that merely groups others fails the cast
    // and is left alone; its children are not searched.
    if (auto* drawn = KyDynamicCast<KyRenderObject>(object); drawn != nullptr && found != nullptr)
        drawn->ApplyMaterialAndActivate(found);
}

void TQSessionSuperSliderWorld::SetNodeTexture(MinigameEntityId, const char*, const std::string&) {
    SayMissing("node textures from files");
}

void TQSessionSuperSliderWorld::SetNodeScale(MinigameEntityId, float, float) {
    SayMissing("a node's scale across and along");
}

// Hides a single node of an entity's scene, with the nodes below it, while the rest stays visible.
// The entity's own shown state is not touched, so this works independently of SetVisible.
void TQSessionSuperSliderWorld::SetNodeShown(MinigameEntityId entity, const char* node,
                                             bool shown) {
    KyAVObject* object = minigamescene::NodeOf(m_music, entity, node);
    if (object == nullptr) return;
    const uint16_t flags = object->GetFlags();
    // Clears or sets the one bit and writes the other flags back unchanged, so calling it twice
    // with the same value does no harm.
    object->SetFlags(static_cast<uint16_t>(shown ? flags & ~kSliderNotDrawnFlag
                                                 : flags | kSliderNotDrawnFlag));
}

void TQSessionSuperSliderWorld::AttachAlphaSorting(MinigameEntityId entity, const char* node,
                                                   uint16_t value) {
    minigamescene::SetAlphaSorting(minigamescene::NodeOf(m_music, entity, node), value);
}

// The animation is reset before the sequence is started, so that a sequence already running on the
// entity does not carry over into the new one. A null name returns before the reset and leaves the
// running animation alone.
void TQSessionSuperSliderWorld::PlaySequence(MinigameEntityId entity, const char* sequence) {
    if (sequence == nullptr) return;
    m_services.ResetAnimation(entity);
    m_services.PlaySequence(entity, sequence, 1.0f);
}

void TQSessionSuperSliderWorld::StopActor(MinigameEntityId entity, bool stopped) {
    // One call serves both ways: true pauses the entity's animation, false lets it go on.
    m_services.PauseAnimation(entity, stopped);
}

float TQSessionSuperSliderWorld::FirstSequenceLength(MinigameEntityId entity) {
    // Index 0 is the first sequence; the length is not tied to the one PlaySequence last started.
    return m_services.GetSequenceLength(entity, 0);
}

void TQSessionSuperSliderWorld::PostSound(const char* event) {
    if (event != nullptr) m_services.PostSoundEvent(event);
}

void TQSessionSuperSliderWorld::SetGlobalParameter(const char* name, float value) {
    // A value that is infinite or not a number is dropped here, so the parameter keeps its last
    // value in the sound engine.
    if (name != nullptr && std::isfinite(value)) m_services.SetRtpc(name, value);
}

// Calls a function of a HUD movie. One argument goes out as a single text, any other number as a
// list, so a call without arguments sends an empty list.
void TQSessionSuperSliderWorld::InvokeHud(MinigameEntityId movie, const char* function,
                                          const std::vector<std::string>& arguments) {
    if (function == nullptr) return;
    if (arguments.size() == 1) {
        m_services.InvokeHud(movie, function, arguments[0].c_str());
        return;
    }
    // The list call takes the engine's string type, so the arguments are copied over in order; the
    // copies live until the call has returned.
    std::vector<tov::utf8string> texts;
    texts.reserve(arguments.size());
    for (const std::string& argument : arguments) texts.emplace_back(argument.c_str());
    m_services.InvokeHudList(movie, function, texts);
}

// False when there is no main camera or its position cannot be read; at is then not to be used.
bool TQSessionSuperSliderWorld::CameraPosition(SliderPoint& at) {
    const MinigameEntityId camera = SliderCameraEntity(m_music);
    return camera != kNoMinigameEntity &&
           m_services.GetPointProperty(camera, slider::kPositionProperty, at.x, at.y, at.z);
}

// Moves the camera by its entity's position property, the one CameraPosition reads. Without a main
// camera the call is ignored, and the caller is not told.
void TQSessionSuperSliderWorld::SetCameraPosition(const SliderPoint& at) {
    const MinigameEntityId camera = SliderCameraEntity(m_music);
    if (camera != kNoMinigameEntity)
        m_services.SetPointProperty(camera, slider::kPositionProperty, at.x, at.y, at.z);
}

// Projects a world point through the main camera. False comes back without a camera, with x and y
// untouched; otherwise the camera's own answer is passed on, so a caller has to test the result
// before it uses x and y.
bool TQSessionSuperSliderWorld::WorldToScreen(const SliderPoint& at, float& x, float& y) {
    KyCamera* camera = SliderCameraOf(SliderCameraEntity(m_music));
    if (camera == nullptr) return false;
    KyPoint3 point;
    point.x = at.x;
    point.y = at.y;
    point.z = at.z;
    return camera->WorldPtToScreenPt(point, x, y);
}

void TQSessionSuperSliderWorld::ShakeCamera(const char*) { SayMissing("the camera's shake actor"); }

void TQSessionSuperSliderWorld::SetFocusEffect(bool on, float, float) {
    if (on) SayMissing("the focus screen effect");
}

void TQSessionSuperSliderWorld::SetFocusStrength(float strength) {
    // Only keeps the value. One that is infinite or not a number is ignored, so m_focusStrength
    // holds the last finite strength.
    if (std::isfinite(strength)) m_focusStrength = strength;
}

void TQSessionSuperSliderWorld::SetFadeColour(const SliderColour&) {
    SayMissing("the fade overlay's colour");
}

void TQSessionSuperSliderWorld::SetFadeValues(float, float) {
    SayMissing("the fade overlay's values");
}

void TQSessionSuperSliderWorld::SetFadeOverlay(bool on) {
    if (on) SayMissing("the fade overlay");
}

void TQSessionSuperSliderWorld::SetStringMapOverlay(bool on) {
    if (on) SayMissing("the string-map overlay");
}
