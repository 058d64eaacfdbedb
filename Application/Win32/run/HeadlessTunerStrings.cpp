// The headless tuner strings' entities.
#include "Application/Win32/run/HeadlessTunerStrings.h"

#include "Application/Win32/session/entities/EntityPools.h"
#include "Application/Win32/session/music/MusicService.h"
#include "game/play/Game.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

namespace {

// The properties the tuner strings write; "Operational" is true from the
// start: the content's scripts would set it once they show the string.
constexpr const char* kStandInModel = R"(<model id="0x0FCD5154" name="TQTunerString">
  <property id="0xEE542887" name="Poolable" type="Boolean"><set value="true"/></property>
  <property id="0xD713F3F8" name="PlayerIndex" type="SInt32"><set value="0"/><trait value="Mutable"/></property>
  <property id="0xA0B6B179" name="Visible" type="Boolean"><set value="false"/><trait value="Mutable"/></property>
  <property id="0xABE96ABA" name="Self" type="EntityRef"><set value=""/><trait value="Mutable"/></property>
  <property id="0xC337F6DB" name="StringName" type="String"><set value=""/><trait value="Mutable"/></property>
  <property id="0xFD95CA52" name="Position" type="Point3"><set value="0,0,0"/><trait value="Mutable"/></property>
  <property id="0xAFA82FFB" name="LeftOffset" type="Point3"><set value="0,0,0"/></property>
  <property id="0x057E2FFB" name="RightOffset" type="Point3"><set value="0,0,0"/></property>
  <property id="0xA25F9150" name="LeftHanded" type="Boolean"><set value="false"/><trait value="Mutable"/></property>
  <property id="0x475672F8" name="LowNote" type="SInt32"><set value="0"/><trait value="Mutable"/></property>
  <property id="0xC028CE20" name="HighNote" type="SInt32"><set value="0"/><trait value="Mutable"/></property>
  <property id="0x0B4F750D" name="Colour" type="Color"><set value="0,0,0"/><trait value="Mutable"/></property>
  <property id="0xB57013DF" name="SecondColour" type="Color"><set value="0,0,0"/><trait value="Mutable"/></property>
  <property id="0x17AEBA8E" name="Operational" type="Boolean"><set value="true"/><trait value="Mutable"/></property>
</model>)";

// Type can't be deduced from Type::Value, so each call names it explicitly. That one name fixes
// both the C++ type of the value and the data type tag passed with its untyped address, so the two
// can't drift apart. A null entity makes the write a no-op, which lets callers pass the result of
// Find() unchecked.
template <typename Type>
void WriteStringProperty(tun::Entity* entity, uint32_t id, const typename Type::Value& value) {
    if (entity != nullptr) entity->SetPropertyValue(id, &value, Type::kDataType);
}

// Counterpart of WriteStringProperty. GetPropertyValue reports success as 0, which becomes true
// here; a null entity gives false and leaves the value as the caller set it.
template <typename Type>
bool ReadStringProperty(tun::Entity* entity, uint32_t id, typename Type::Value& value) {
    return entity != nullptr && entity->GetPropertyValue(id, &value, Type::kDataType) == 0;
}

}  // namespace

HeadlessTunerStrings::~HeadlessTunerStrings() { DespawnAll(); }

void HeadlessTunerStrings::DespawnAll() {
    // This early return is what lets the destructor run after the session has gone: once an
    // earlier DespawnAll() has emptied the map, m_session is not touched again.
    if (m_spawned.empty()) return;
    if (TQEntityPools* pools = m_session.GetEntityPools()) {
        for (auto& [id, entity] : m_spawned) pools->DespawnEntity(entity, false);
    }
    // Cleared even when there are no pools, so the held references are dropped either way and a
    // second call does nothing.
    m_spawned.clear();
}

// Strings spawned here are found first; any other id falls back to the session's entity manager,
// so the read, write and event methods also work on entities this class did not spawn. The result
// may be null.
tun::Entity* HeadlessTunerStrings::Find(tun::EntityID entity) const {
    auto found = m_spawned.find(entity);
    if (found != m_spawned.end()) return found->second.Get();
    tun::EntityManager* entities = m_session.GetEntityManager();
    return entities != nullptr ? entities->LookupEntity(entity) : nullptr;
}

void HeadlessTunerStrings::RequestModel(const char* name) {
    tun::FlatModelManager* models = m_session.GetFlatModelManager();
    if (models == nullptr || models->FindModel(name) != nullptr) return;
    if (tov::utf8string(name) != TQTunerString::kModelName) {
        if (TQEntityPools* pools = m_session.GetEntityPools()) pools->ResolveFlatModel(name);
        return;
    }
    tun::FlatModelReader reader(models);
    tun::FlatModelPtr model = reader.LoadText(kStandInModel, "HeadlessTunerStrings");
    // A text that fails to load and a model the manager refuses end in the same log line. Nothing
    // is returned, so a caller learns the outcome from HasModel().
    if (model == nullptr || !models->AddModel(model))
        TOV_LOG(tov::kLogErr1, "headless: the tuner strings' stand-in model was refused");
}

bool HeadlessTunerStrings::HasModel(const char* name) {
    tun::FlatModelManager* models = m_session.GetFlatModelManager();
    return models != nullptr && models->FindModel(name) != nullptr;
}

// Missing pools and a failed spawn both give kInvalidEntityID, and nothing is recorded then.
tun::EntityID HeadlessTunerStrings::SpawnEntity(uint32_t modelId) {
    TQEntityPools* pools = m_session.GetEntityPools();
    tun::EntityPtr entity = pools != nullptr ? pools->SpawnEntityWithLog(modelId) : nullptr;
    if (entity == nullptr) return tun::kInvalidEntityID;
    // The map holds a counted reference, so callers can keep the bare id until DespawnEntity() or
    // DespawnAll().
    m_spawned[entity->GetID()] = entity;
    return entity->GetID();
}

void HeadlessTunerStrings::DespawnEntity(tun::EntityID entity) {
    auto found = m_spawned.find(entity);
    // Ids not in the map are ignored: a second despawn of the same string does nothing, and
    // entities that Find() reaches only through the entity manager are never despawned here.
    if (found == m_spawned.end()) return;
    if (TQEntityPools* pools = m_session.GetEntityPools())
        pools->DespawnEntity(found->second, false);
    // Erased last, since the despawn call above still uses the reference stored in this entry.
    m_spawned.erase(found);
}

void HeadlessTunerStrings::WriteInt(tun::EntityID entity, uint32_t id, int32_t value) {
    WriteStringProperty<tun::SInt32Type>(Find(entity), id, value);
}

void HeadlessTunerStrings::WriteBool(tun::EntityID entity, uint32_t id, bool value) {
    WriteStringProperty<tun::BooleanType>(Find(entity), id, value);
}

bool HeadlessTunerStrings::ReadBool(tun::EntityID entity, uint32_t id, bool& value) {
    return ReadStringProperty<tun::BooleanType>(Find(entity), id, value);
}

void HeadlessTunerStrings::WriteEntityRef(tun::EntityID entity, uint32_t id, tun::EntityID value) {
    if (tun::Entity* target = Find(entity))
        target->SetPropertyValue(id, &value, tun::kEntityRefDataType);
}

void HeadlessTunerStrings::WriteText(tun::EntityID entity, uint32_t id, const char* value) {
    // The temporary string lives until the end of this statement, so the address the helper passes
    // on stays valid for the whole call.
    WriteStringProperty<tun::StringType>(Find(entity), id, tov::utf8string(value));
}

bool HeadlessTunerStrings::ReadPoint3(tun::EntityID entity, uint32_t id, float (&value)[3]) {
    tov::Point3 point;
    // The caller's array is written only after a successful read, never partly.
    if (!ReadStringProperty<tun::Point3Type>(Find(entity), id, point)) return false;
    value[0] = point.x;
    value[1] = point.y;
    value[2] = point.z;
    return true;
}

void HeadlessTunerStrings::WritePoint3(tun::EntityID entity, uint32_t id, const float (&value)[3]) {
    WriteStringProperty<tun::Point3Type>(Find(entity), id, tov::Point3{value[0], value[1], value[2]});
}

void HeadlessTunerStrings::WriteColour(tun::EntityID entity, uint32_t id, const float (&rgb)[3]) {
    tov::Color colour;
    colour.r = rgb[0];
    colour.g = rgb[1];
    colour.b = rgb[2];
    WriteStringProperty<tun::ColorType>(Find(entity), id, colour);
}

void HeadlessTunerStrings::SendEvent(tun::EntityID entity, const char* name) {
    tun::Entity* target = Find(entity);
    if (target == nullptr) return;
    // An entity without a model gets no event, because the call needs the model's name, but the
    // log step below still runs for it.
    if (target->GetModel() != nullptr)
        target->SendEvent(target->GetID(), target->GetModel()->GetName(), name, nullptr,
                          tov::utf8string(), 0.0);
    // Every other event ends here; only this one is logged, with the name and notes the entity
    // holds after the event was sent.
    if (tov::utf8string(name) != "OnEntityOperational") return;
    tov::utf8string stringName;
    int32_t low = 0;
    int32_t high = 0;
    // The read results are ignored, hence the empty and zero starting values above. A string with
    // low note 38 and high note 43 logs "window 38..43".
    ReadStringProperty<tun::StringType>(target, TQTunerString::kNameProperty, stringName);
    ReadStringProperty<tun::SInt32Type>(target, TQTunerString::kLowNoteProperty, low);
    ReadStringProperty<tun::SInt32Type>(target, TQTunerString::kHighNoteProperty, high);
    TOV_LOG(tov::kLogLvl0, "headless: tuner string %s window %d..%d (entity 0x%016llX)",
            stringName.c_str(), low, high, static_cast<unsigned long long>(entity));
}

// The game comes from a static call, not from m_session. Without a current game or a game entity
// nothing is written. The string's name is the key under which the entity reference is stored.
void HeadlessTunerStrings::SetGameStringEntity(const char* stringName, tun::EntityID entity) {
    TQGame* game = TQMusicService::GetCurrentGame();
    if (tun::Entity* target = game != nullptr ? game->GetGameEntity() : nullptr)
        target->SetPropertyValueByKey(kGameStringsProperty, tov::utf8string(stringName), &entity,
                                      tun::kEntityRefDataType);
}

// Resets the whole property instead of single keys. The string entities themselves stay spawned,
// so despawning them is a separate step.
void HeadlessTunerStrings::ResetGameStringEntities() {
    TQGame* game = TQMusicService::GetCurrentGame();
    if (tun::Entity* target = game != nullptr ? game->GetGameEntity() : nullptr)
        target->ResetProperty(kGameStringsProperty);
}

// The configuration is looked up on each call, not cached. If the service manager or the
// configuration is missing, the default comes back unchanged: a default of true gives true.
bool HeadlessTunerStrings::IsConfigTrue(const char* path, bool defaultValue) {
    tov::ServiceManager* services = m_session.GetManager();
    auto* config =
        services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
    return config != nullptr ? config->IsTrue(path, defaultValue) : defaultValue;
}
