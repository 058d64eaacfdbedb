// The native side of the behaviour API.
//
// Index:
//   [Lookups]     services, entities and the running behaviour
//   [Entities]    queries, lists, properties, creation
//   [Categories]  categories, events, replies, stream messages
//   [Logging]     logging, configuration, platform texts
//   [Blocks]      loading and unloading entity sets
#include "runtime/tun/Behavior/BehaviorAPI.h"

#include <cstdio>
#include <string_view>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Entities/IdGenerators.h"
#include "runtime/tun/Messages/EntityLoadMessages.h"
#include "runtime/tun/Messages/EventMessage.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/PendingBehavior.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"
#include "runtime/tun/World/EntityLoaderService.h"
#include "tov/Assets/StreamMessage.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Enums/EnumManager.h"
#include "tov/Log/Logger.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

namespace BehaviorAPI {

using tun::Entity;
using tun::EntityID;

namespace {

// GetServicePublicCategory puts this in place of a net id of 0xFFFFFFFF.
constexpr uint32_t kPublicNetID = 4094;
constexpr uint32_t kApplicationBaseID = 0x07F01007;
constexpr uint16_t kLuaLogModule = 36;
constexpr uint16_t kPythonLogModule = 37;
// The literal is above int32_t's maximum, so the cast keeps its bit pattern and the value becomes
// the negative -2147483641. SendStream hands it on with its messages.
constexpr int32_t kBehaviorApiQos = static_cast<int32_t>(0x80000007u);

//===-- [Lookups] --------------------------------------------------------===//

template <typename T>
T* FindService(tov::ClassID id) {
    // Nothing is cached: each call asks the service manager afresh, so a service that goes away is
    // not held here by a stale pointer. A missing service manager and a service without the
    // interface T both end as null, which is why callers have one check to make.
    tov::ServiceManager* services = GetServiceManager();
    return services != nullptr ? tov::QueryInterfaceAs<T>(services->GetSystemService(id)) : nullptr;
}

tov::MessageService* GetMessageService() {
    return FindService<tov::MessageService>(tov::MessageService::kClassID);
}

// Through the scheduler, which looks in its entity manager.
Entity* EntityByScheduler(EntityID id) {
    tun::Scheduler* scheduler = GetScheduler();
    return scheduler != nullptr ? scheduler->FindEntity(id) : nullptr;
}

// Needs only the entity manager service, so it can find an entity while no scheduler is
// registered. EntityByScheduler needs the scheduler as well.
Entity* EntityByManager(EntityID id) {
    tun::EntityManager* entities = GetEntityManager();
    return entities != nullptr ? entities->LookupEntity(id) : nullptr;
}

// Takes null and passes it on, so the result of an entity lookup can go straight in and one null
// check on the model covers both a missing entity and an entity without a model.
tun::FlatModel* ModelOf(Entity* entity) {
    return entity != nullptr ? entity->GetModel() : nullptr;
}

// A plain substring search, byte for byte and so case-sensitive. An empty pattern is found in
// every text. For example, "Move" is found in "OnMoveEnd" but not in "onmove".
bool Contains(const tov::utf8string& text, const tov::utf8string& pattern) {
    return std::string_view(text.data(), text.size())
               .find(std::string_view(pattern.data(), pattern.size())) != std::string_view::npos;
}

// Keeps the order of the entries that match. Their texts are moved into the new list, which is
// harmless because the old list, with its emptied entries, is dropped after the swap.
void KeepMatching(tun::TextList& list, const tov::utf8string& pattern) {
    tun::TextList kept;
    for (tov::utf8string& entry : list) {
        if (Contains(entry, pattern)) kept.push_back(std::move(entry));
    }
    list.swap(kept);
}

// Reads, changes and writes a UInt32 property; false when a step fails.
template <typename Change>
bool ChangeCounter(EntityID id, const tov::utf8string& propertyName, Change change,
                   uint32_t& oldValue, uint32_t& newValue) {
    Entity* entity = EntityByScheduler(id);
    if (entity == nullptr) return false;
    // Property id 0 stands for an unknown name. Asking for the value as UInt32Type makes the read
    // the gate for the type: unless it reports 0, nothing is written back.
    const tun::PropertyID property = entity->GetPropertyIDByName(propertyName);
    if (property == 0 ||
        entity->GetPropertyValue(property, &oldValue, tun::UInt32Type::kDataType) != 0) {
        return false;
    }
    // newValue is already set here even if the write below then fails, so a caller may use
    // oldValue and newValue only after a true result.
    newValue = change(oldValue);
    return entity->SetPropertyValue(property, &newValue, tun::UInt32Type::kDataType) == 0;
}

}  // namespace

// The root of all service lookups here: GetScheduler, GetEntityManager and the others go through
// FindService, which starts from the manager that SchedulerContext holds.
tov::ServiceManager* GetServiceManager() {
    return tun::SchedulerContext::GetServiceManager();
}

tun::Scheduler* GetScheduler() {
    return FindService<tun::Scheduler>(tun::Scheduler::kClassID);
}

tun::EntityManager* GetEntityManager() {
    return FindService<tun::EntityManager>(tun::EntityManager::kClassID);
}

tun::FlatModelManager* GetFlatModelManager() {
    return FindService<tun::FlatModelManager>(tun::FlatModelManager::kClassID);
}

// The entity whose behaviour is running now, or null when no behaviour runs. CreateEntity,
// SendEvent and block calls with a callback depend on it and fail outside a running behaviour.
Entity* GetExecutingEntity() {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    return running != nullptr ? running->GetEntity() : nullptr;
}

EntityID GetExecutingEntityId() {
    Entity* entity = GetExecutingEntity();
    return entity != nullptr ? entity->GetID() : tun::kInvalidEntityID;
}

// Answers 0 when no behaviour is running.
tun::EventID GetCurrentEventID() {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    return running != nullptr ? running->GetID() : 0;
}

// The entity the running behaviour would reply to, as its PendingBehavior recorded it; this is not
// the executing entity. Without a running behaviour it is kInvalidEntityID.
EntityID GetReturnEntityId() {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    return running != nullptr ? running->GetReplyTo() : tun::kInvalidEntityID;
}

//===-- [Entities] -------------------------------------------------------===//

int32_t IsKindOf(EntityID id, const tov::utf8string& modelName) {
    // An entity that exists but has no model is answered with ec_EntityNotFound too, since ModelOf
    // gives null for both cases. The other model queries share this rule.
    tun::FlatModel* model = ModelOf(EntityByScheduler(id));
    if (model == nullptr) return ec_EntityNotFound;
    return model->ContainsModelByName(modelName) ? ec_Yes : ec_No;
}

int32_t HasMixin(EntityID id, const tov::utf8string& modelName) {
    tun::FlatModel* model = ModelOf(EntityByScheduler(id));
    if (model == nullptr) return ec_EntityNotFound;
    // The model's own name is ruled out before the containment test, so an entity is not reported
    // as having itself as a mixin. IsKindOf makes no such exception: for a model "A" containing
    // "B", "B" can give ec_Yes here, while "A" gives ec_No.
    return modelName != model->GetName() && model->ContainsModelByName(modelName) ? ec_Yes : ec_No;
}

int32_t HasBehavior(EntityID id, const tov::utf8string& behaviorName) {
    tun::FlatModel* model = ModelOf(EntityByScheduler(id));
    if (model == nullptr) return ec_EntityNotFound;
    return model->FindBehaviorByName(behaviorName) != nullptr ? ec_Yes : ec_No;
}

int32_t HasProperty(EntityID id, const tov::utf8string& propertyName) {
    tun::FlatModel* model = ModelOf(EntityByScheduler(id));
    if (model == nullptr) return ec_EntityNotFound;
    return model->FindPropertyByName(propertyName) != nullptr ? ec_Yes : ec_No;
}

int32_t HasPropertyKey(EntityID id, const tov::utf8string& propertyName,
                       const tov::utf8string& key) {
    // Tested before the entity lookup, so an empty key gives ec_No even for an id that names no
    // entity.
    if (key.empty()) return ec_No;
    Entity* entity = EntityByScheduler(id);
    if (entity == nullptr) return ec_EntityNotFound;
    tun::TextList keys;
    // A failed read of the keys, whatever its result code, counts as the key not being there. The
    // caller cannot tell an unknown property from a missing key.
    if (entity->GetPropertyKeysByName(propertyName, keys) != 0) return ec_No;
    for (const tov::utf8string& entry : keys) {
        if (entry == key) return ec_Yes;
    }
    return ec_No;
}

// The list is emptied before the lookup, so after ec_EntityNotFound it holds no names from an
// earlier call. FindBehaviors, FindProperties and FindPropertyKeys do the same.
int32_t FindMixins(EntityID id, tun::TextList& out) {
    out.clear();
    tun::FlatModel* model = ModelOf(EntityByScheduler(id));
    if (model == nullptr) return ec_EntityNotFound;
    model->GetMixinModels(out);
    return ec_Yes;
}

int32_t FindBehaviors(EntityID id, tun::TextList& out) {
    out.clear();
    tun::FlatModel* model = ModelOf(EntityByScheduler(id));
    if (model == nullptr) return ec_EntityNotFound;
    model->GetBehaviorSourceNames(out);
    return ec_Yes;
}

int32_t FindProperties(EntityID id, tun::TextList& out) {
    out.clear();
    // Looks the entity up through the entity manager, unlike FindMixins and FindBehaviors, which
    // need the scheduler.
    tun::FlatModel* model = ModelOf(EntityByManager(id));
    if (model == nullptr) return ec_EntityNotFound;
    model->GetPropertyNames(out);
    return ec_Yes;
}

// Collects the full list first and filters it in place afterwards. When the entity is not found
// the list is already empty and the filter is skipped. The two functions below work the same way.
int32_t FindMatchingMixins(EntityID id, tun::TextList& out, const tov::utf8string& pattern) {
    const int32_t result = FindMixins(id, out);
    if (result == ec_Yes) KeepMatching(out, pattern);
    return result;
}

int32_t FindMatchingBehaviors(EntityID id, tun::TextList& out, const tov::utf8string& pattern) {
    const int32_t result = FindBehaviors(id, out);
    if (result == ec_Yes) KeepMatching(out, pattern);
    return result;
}

int32_t FindMatchingProperties(EntityID id, tun::TextList& out, const tov::utf8string& pattern) {
    const int32_t result = FindProperties(id, out);
    if (result == ec_Yes) KeepMatching(out, pattern);
    return result;
}

int32_t FindPropertyKeys(EntityID id, const tov::utf8string& propertyName, tun::TextList& out) {
    out.clear();
    Entity* entity = EntityByManager(id);
    if (entity == nullptr) return ec_EntityNotFound;
    return entity->GetPropertyKeysByName(propertyName, out) == 0 ? ec_Yes : ec_No;
}

// The empty text is the answer for every failure, whether the entity is missing or the entity
// reports a nonzero result. A loop over the keys can therefore stop at the first empty text.
tov::utf8string GetNextPropertyKey(EntityID id, const tov::utf8string& propertyName,
                                   const tov::utf8string& key) {
    Entity* entity = EntityByManager(id);
    tov::utf8string next;
    // A new empty text is returned on failure instead of next, so nothing that a failed call may
    // have written there reaches the caller.
    if (entity == nullptr || entity->GetNextPropertyKeyByName(propertyName, key, next) != 0) {
        return tov::utf8string();
    }
    return next;
}

// Returns a property result code, not one of the ec_ codes of the functions above: 0 is success,
// as in the other entity calls. A missing entity is reported as PropertyResult_PropertyNotFound,
// with count at 0.
int32_t GetPropertyCount(EntityID id, const tov::utf8string& propertyName, uint32_t& count) {
    count = 0;
    Entity* entity = EntityByManager(id);
    if (entity == nullptr) return tun::PropertyResult_PropertyNotFound;
    return entity->GetPropertyCountByName(propertyName, count);
}

bool ResetProperty(EntityID id, const tov::utf8string& propertyName) {
    Entity* entity = EntityByScheduler(id);
    // Entity property calls report success as 0; the comparison turns that into true.
    return entity != nullptr && entity->ResetPropertyByName(propertyName) == 0;
}

bool RemovePropertyValue(EntityID id, const tov::utf8string& propertyName,
                         const tov::utf8string& key) {
    Entity* entity = EntityByScheduler(id);
    if (entity == nullptr) return false;
    const tun::PropertyID property = entity->GetPropertyIDByName(propertyName);
    // The test for id 0 comes first, so an unknown property name never reaches RemovePropertyKey.
    return property != 0 && entity->RemovePropertyKey(property, key) == 0;
}

// Returns the value after the change, or 0 on failure. The arithmetic is unsigned and wraps:
// 4294967295 becomes 0, so 0 can also be the result of a successful call.
uint32_t IncrementProperty(EntityID id, const tov::utf8string& propertyName) {
    uint32_t oldValue = 0;
    uint32_t newValue = 0;
    return ChangeCounter(
               id, propertyName, [](uint32_t v) { return v + 1; }, oldValue, newValue)
               ? newValue
               : 0;
}

// Returns the value after the change, or 0 on failure. A counter at 1 gives a successful 0, and
// one at 0 wraps to 4294967295.
uint32_t DecrementProperty(EntityID id, const tov::utf8string& propertyName) {
    uint32_t oldValue = 0;
    uint32_t newValue = 0;
    return ChangeCounter(
               id, propertyName, [](uint32_t v) { return v - 1; }, oldValue, newValue)
               ? newValue
               : 0;
}

// Returns the value from before the change, unlike the two functions above. The change function
// ignores its argument, and the old value comes from the read that ChangeCounter makes first. With
// 5 stored and 9 passed, 9 is written and 5 returned; a stored 0 looks the same as a failure.
uint32_t SwapProperty(EntityID id, const tov::utf8string& propertyName, uint32_t value) {
    uint32_t oldValue = 0;
    uint32_t newValue = 0;
    return ChangeCounter(
               id, propertyName, [value](uint32_t) { return value; }, oldValue, newValue)
               ? oldValue
               : 0;
}

tov::utf8string GetModelName(EntityID id) {
    tun::FlatModel* model = ModelOf(EntityByScheduler(id));
    return model != nullptr ? model->GetName() : tov::utf8string();
}

// The form without an id asks for the executing entity, so outside a running behaviour it gives
// the empty text.
tov::utf8string GetModelName() {
    tun::FlatModel* model = ModelOf(GetExecutingEntity());
    return model != nullptr ? model->GetName() : tov::utf8string();
}

// The empty text stands for a missing entity, a missing model and a behaviour the model does not
// have alike.
tov::utf8string GetBehaviorSource(EntityID id, const tov::utf8string& behaviorName) {
    tun::FlatModel* model = ModelOf(EntityByScheduler(id));
    tun::BehaviorDescriptor* behavior =
        model != nullptr ? model->FindBehaviorByName(behaviorName) : nullptr;
    return behavior != nullptr ? behavior->GetSource() : tov::utf8string();
}

tov::utf8string GetPropertySource(EntityID id, const tov::utf8string& propertyName) {
    tun::FlatModel* model = ModelOf(EntityByScheduler(id));
    tun::PropertyDescriptor* property =
        model != nullptr ? model->FindPropertyByName(propertyName) : nullptr;
    return property != nullptr ? property->GetSource() : tov::utf8string();
}

EntityID FindEntityByDataID(const tov::ID128& dataId) {
    tun::EntityManager* entities = GetEntityManager();
    Entity* entity = entities != nullptr ? entities->FindEntityByDataID(dataId) : nullptr;
    return entity != nullptr ? entity->GetID() : tun::kInvalidEntityID;
}

// Appends to the list and does not clear it, unlike FindEntitiesByModel; the result counts only
// the ids added by this call. With 2 ids already in the list and 5 entities, one of them
// executing, it returns 4 and the list holds 6.
uint32_t FindAllEntities(EntityIDList& out) {
    tun::EntityManager* entities = GetEntityManager();
    if (entities == nullptr) return 0;
    const EntityID executing = GetExecutingEntityId();
    uint32_t count = 0;
    for (Entity* entity = entities->GetFirstEntity(); entity != nullptr;
         entity = entities->GetNextEntity(entity)) {
        // The executing entity is left out, so a behaviour that asks does not find its own entity
        // in the answer.
        if (entity->GetID() == executing) continue;
        out.push_back(entity->GetID());
        ++count;
    }
    return count;
}

// Clears the list first, so the returned count is its whole size. The executing entity is included
// when its model matches.
uint32_t FindEntitiesByModel(const tov::utf8string& modelName, EntityIDList& out) {
    out.clear();
    tun::EntityManager* entities = GetEntityManager();
    if (entities == nullptr) return 0;
    // The name resolves to an id once per model manager, not once per
    // entity: each resolution takes the manager's lock and a search by name.
    tun::IFlatModelLookup* resolvedBy = nullptr;
    tun::FlatModelID wanted = 0;
    for (Entity* entity = entities->GetFirstEntity(); entity != nullptr;
         entity = entities->GetNextEntity(entity)) {
        tun::FlatModel* model = entity->GetModel();
        tun::IFlatModelLookup* lookup = model != nullptr ? model->GetManager() : nullptr;
        if (lookup == nullptr) continue;
        // Model ids are only compared with models of the manager that gave them, so wanted is
        // resolved again whenever the manager differs from the last one. With entities from
        // managers M, M, N the name is resolved twice. A null manager was skipped above, so the
        // first entity to get here always resolves.
        if (lookup != resolvedBy) {
            resolvedBy = lookup;
            wanted = lookup->GetModelIDForName(modelName, true);
        }
        if (model->ContainsModel(wanted)) out.push_back(entity->GetID());
    }
    return static_cast<uint32_t>(out.size());
}

uint32_t FindEntitiesByBaseModel(const tov::utf8string& modelName, EntityIDList& out) {
    return FindEntitiesByModel(modelName, out);
}

bool DoesModelExist(const tov::utf8string& modelName) {
    tun::FlatModelManager* models = GetFlatModelManager();
    if (models == nullptr) return false;
    // The load comes before the find, and its result is not used: only whether FindModel then has
    // the model decides the answer. So this query can change which models are loaded.
    models->LoadModel(modelName);
    return models->FindModel(modelName) != nullptr;
}

bool FindAllBehaviors(const tov::utf8string& modelName, tun::TextList& out) {
    out.clear();
    tun::FlatModelManager* models = GetFlatModelManager();
    if (models == nullptr) return false;
    models->LoadModel(modelName);
    // The smart pointer holds the model while its names are copied into the list.
    tov::SmartPointer<tun::FlatModel> model = models->FindModel(modelName);
    if (model == nullptr) return false;
    model->GetBehaviorSourceNames(out);
    return true;
}

EntityID CreateEntity(const tov::utf8string& modelName, tov::DataStream* arguments,
                      const tov::utf8string& callbackBehavior) {
    tun::EntityManager* entities = GetEntityManager();
    // The caller is needed for more than the callback: the new entity is requested with the
    // caller's category, so no entity is created outside a running behaviour.
    Entity* caller = GetExecutingEntity();
    if (entities == nullptr || caller == nullptr) return tun::kInvalidEntityID;
    // The id is drawn first and the callback recorded before the request:
    // an entity that becomes ready inside CreateEntity answers at once, and
    // its answer must find the callback. A creation that fails answers too,
    // so the callback hears the failure.
    const EntityID id = tun::GenerateEntityID();
    // Checked before the callback is recorded, so that no callback is ever stored under the
    // invalid id.
    if (id == tun::kInvalidEntityID) return tun::kInvalidEntityID;
    if (!callbackBehavior.empty()) caller->SetCreationCallback(id, callbackBehavior);
    return entities->CreateEntity(modelName, tun::EntityCategory(caller->GetID()), arguments, id,
                                  true);
}

bool DestroyEntity(EntityID id) {
    tun::Scheduler* scheduler = GetScheduler();
    return scheduler != nullptr && scheduler->DestroyEntityByID(id);
}

bool SubscribeToCategory(EntityID id, const tov::Category& category) {
    tun::Scheduler* scheduler = GetScheduler();
    // Asks for an owned entity, where the queries above accept any that FindEntity gives. A null
    // scheduler leaves entity null as well, so the single check below also covers the use of
    // scheduler after it.
    Entity* entity = scheduler != nullptr ? scheduler->FindOwnedEntity(id) : nullptr;
    if (entity == nullptr) return false;
    scheduler->SubscribeEntity(entity, category);
    return true;
}

bool UnsubscribeToCategory(EntityID id, const tov::Category& category) {
    tun::Scheduler* scheduler = GetScheduler();
    Entity* entity = scheduler != nullptr ? scheduler->FindOwnedEntity(id) : nullptr;
    if (entity == nullptr) return false;
    scheduler->UnsubscribeEntity(entity, category);
    return true;
}

bool AddUpdateNotificationByEntity(EntityID, const tov::utf8string&, EntityID) {
    return false;
}

bool AddUpdateNotificationByModel(EntityID, const tov::utf8string&, const tov::utf8string&) {
    return false;
}

//===-- [Categories] -----------------------------------------------------===//

double GetServiceManagerTime() {
    tov::ServiceManager* services = GetServiceManager();
    return services != nullptr ? services->GetMasterClock().GetCurrentTime() : 0.0;
}

// The scheduler's time, which is a separate source from the service manager's master clock read
// above. Both give 0.0 when their service is missing, so 0.0 does not prove that time has just
// started.
double GetGameTime() {
    tun::Scheduler* scheduler = GetScheduler();
    return scheduler != nullptr ? scheduler->GetTime() : 0.0;
}

tov::Category CreateCategory(uint8_t usage, uint32_t netId, uint32_t baseId) {
    return tov::Category(usage, netId, baseId);
}

tov::Category CreateApplicationCategory(uint32_t netId) {
    return tov::Category(tov::Category::kUsagePublic, netId, kApplicationBaseID);
}

tov::Category GetServicePublicCategory(uint32_t classId, uint32_t netId) {
    // 0xFFFFFFFF means that the caller chose no net id. For example, class id 5 with net id
    // 0xFFFFFFFF gives a public category of net id 4094 and base id 5, while any other net id is
    // used as given.
    if (netId == 0xFFFFFFFFu) netId = kPublicNetID;
    return tov::Category(tov::Category::kUsagePublic, netId, classId);
}

// This and the next three functions need the message service to make the category and give
// InvalidCategory without it. The functions above build theirs from the numbers alone.
tov::Category GetServiceProcessUniqueCategory(uint32_t classId) {
    tov::MessageService* messages = GetMessageService();
    return messages != nullptr ? messages->GetServiceProcessUniqueCategory(classId)
                               : tov::InvalidCategory;
}

tov::Category GetServicePrivateCategory(uint32_t classId) {
    tov::MessageService* messages = GetMessageService();
    return messages != nullptr ? messages->GetServicePrivateCategory(classId)
                               : tov::InvalidCategory;
}

tov::Category GetServicePrivateCategory(uint32_t classId, uint32_t netId) {
    tov::MessageService* messages = GetMessageService();
    return messages != nullptr ? messages->GetServicePrivateCategory(classId, netId)
                               : tov::InvalidCategory;
}

tov::Category GetGloballyUniqueCategory() {
    tov::MessageService* messages = GetMessageService();
    return messages != nullptr ? messages->GetGloballyUniqueCategory() : tov::InvalidCategory;
}

uint32_t GetEnumValue(const char* enumName, const char* valueName) {
    return tov::EnumManager::LookupUInt32Value(GetServiceManager(), enumName, valueName);
}

bool SendEvent(EntityID target, const tov::utf8string& behavior, tov::DataStream* arguments,
               const tov::utf8string& callbackBehavior, double delay) {
    // An entity id has its top two bits set and something other than zero in its low 61 bits; bit
    // 61 is not looked at. So 0xC000000000000001 passes, 0xC000000000000000 and 0xE000000000000000
    // fail for their zero low part, and 0x8000000000000001 fails because its top two bits give 2.
    const bool entityId = (target >> 62) == 3 && (target & 0x1FFFFFFFFFFFFFFFull) != 0;
    if (behavior.empty() || !entityId) return false;
    Entity* caller = GetExecutingEntity();
    if (caller == nullptr) return false;
    // The caller's SendEvent answers 0 when nothing was sent, which becomes false here. The delay
    // is passed on unchanged.
    return caller->SendEvent(target, tov::utf8string(), behavior, arguments, callbackBehavior,
                             delay) != 0;
}

void SendReply(tov::DataStream* arguments) {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    Entity* caller = running != nullptr ? running->GetEntity() : nullptr;
    // The running behaviour goes along with the arguments, since it is what holds the entity to
    // reply to. Outside a running behaviour the call does nothing and reports nothing.
    if (caller != nullptr) caller->SendReply(running, arguments);
}

bool CallBehavior(EntityID id, const tov::utf8string& behavior, tov::DataStream* arguments) {
    Entity* entity = EntityByManager(id);
    tun::FlatModel* model = ModelOf(entity);
    tun::BehaviorDescriptor* descriptor =
        model != nullptr ? model->FindBehaviorByName(behavior) : nullptr;
    // Only a behaviour with the immediate trait may be called this way; others are refused and
    // have to go through SendEvent. A descriptor that is not null also proves that the model and
    // the entity were found, so entity needs no check of its own below.
    if (descriptor == nullptr || !descriptor->ContainsTrait(tun::BehaviorTrait_Immediate)) {
        return false;
    }
    return entity->CallImmediateBehaviorByName(behavior, tov::utf8string(), arguments, 0,
                                               tun::kInvalidEntityID);
}

namespace {

// A stream message of the class id carrying the stream's bytes, or null.
tov::IMessagePtr MakeStreamMessage(tov::MessageService& messages, uint32_t classId,
                                   tov::DataStream& stream) {
    tov::IBasePtr made = messages.GetMessageFactory().Create(classId);
    auto* message = tov::QueryInterfaceAs<tov::StreamMessage>(made.Get());
    // The class id comes from the caller and may name a class that is no StreamMessage, or one
    // without a stream. Both give null, and the senders then send nothing.
    if (message == nullptr || message->GetStreamRaw() == nullptr) return nullptr;
    stream.Reset();
    message->GetStreamRaw()->WriteRawBuffer(stream.GetBuffer(), stream.GetSize());
    // made still holds the object while this pointer is built, and lets go of it only when the
    // function returns.
    return tov::IMessagePtr(message);
}

}  // namespace

// Sends to the given category. A null stream, a missing message service or a class id that gives
// no stream message makes the call end silently.
void SendStream(const tov::Category& category, uint32_t classId, tov::DataStream* stream) {
    tov::MessageService* messages = GetMessageService();
    if (stream == nullptr || messages == nullptr) return;
    tov::IMessagePtr message = MakeStreamMessage(*messages, classId, *stream);
    if (message != nullptr) messages->Send(message, &category, kBehaviorApiQos);
}

void SendStreamLocal(uint32_t classId, tov::DataStream* stream) {
    tov::MessageService* messages = GetMessageService();
    if (stream == nullptr || messages == nullptr) return;
    tov::IMessagePtr message = MakeStreamMessage(*messages, classId, *stream);
    if (message != nullptr) {
        // Posted for the next tick instead of being sent, and without a category from the caller.
        // The receivers therefore do not run inside this call.
        messages->PostNextTick(message, tov::Category(tov::Category::kConstructedTag), false);
    }
}

//===-- [Logging] --------------------------------------------------------===//

tov::utf8string FormatLogLine(uint16_t module, uint32_t level, const char* message, bool error) {
    // The cap is applied before the narrowing to uint8_t. The other way round, level 256 would
    // become 0; like this it becomes 3.
    const uint8_t capped = static_cast<uint8_t>(level > 3 ? 3 : level);
    // Errors use the capped level itself as the code, while messages are shifted by kLogLvl0.
    // Level 7 gives code 3 for an error and kLogLvl0 + 3 for a message.
    const uint8_t code = error ? capped : static_cast<uint8_t>(tov::kLogLvl0 + capped);
    tov::Logger* logger = tov::GetLogger();
    // Kept in a named variable so that its characters are still there when c_str() is read below.
    // Without a logger the module's number serves as its name and "?" as the level: module 37 with
    // the message "hi" gives "?|37| hi".
    const tov::utf8string moduleName =
        logger != nullptr ? logger->GetModuleName(module)
                          : tov::utf8string(tov::utf8string::kFormatted, "%d", module);
    return tov::utf8string(tov::utf8string::kFormatted, "%s|%s| %s",
                           logger != nullptr ? logger->GetLevelName(code) : "?", moduleName.c_str(),
                           message != nullptr ? message : "");
}

namespace {

void PrintLogLine(uint16_t module, uint32_t level, const char* message, bool print, bool error) {
    // Tested first, so a line that is not to be printed is not formatted either.
    if (!print) return;
    const tov::utf8string line = FormatLogLine(module, level, message, error);
    // The line goes through "%s" and is not itself the format, so a percent sign in a script's
    // message is printed as it stands. Errors go to stderr, all else to stdout.
    std::fprintf(error ? stderr : stdout, "%s\n", line.c_str());
}

}  // namespace

void FlexLogMessage(uint16_t module, uint32_t level, const char* message, bool print) {
    PrintLogLine(module, level, message, print, false);
}

void FlexLogError(uint16_t module, uint32_t level, const char* message, bool print) {
    PrintLogLine(module, level, message, print, true);
}

// The four functions from here on only fix the module number for their script language. The
// capping of the level and the choice of output stream happen further down, in FormatLogLine and
// PrintLogLine.
void LogMessagePython(uint32_t level, const char* message, bool print) {
    FlexLogMessage(kPythonLogModule, level, message, print);
}

void LogErrorPython(uint32_t level, const char* message, bool print) {
    FlexLogError(kPythonLogModule, level, message, print);
}

void LogMessageLua(uint32_t level, const char* message, bool print) {
    FlexLogMessage(kLuaLogModule, level, message, print);
}

void LogErrorLua(uint32_t level, const char* message, bool print) {
    FlexLogError(kLuaLogModule, level, message, print);
}

tov::utf8string GetConfigValue(const tov::utf8string& key) {
    auto* config = FindService<tov::IConfigManager>(tov::kConfigManagerInterfaceID);
    tov::utf8string value;
    // A missing config service and an unknown key both give the empty text, the same answer as for
    // a key whose value is empty.
    if (config == nullptr || !config->GetValue(key, value)) return tov::utf8string();
    return value;
}

const char* GetPlatformName() {
    return "Win32";
}

const char* GetBuildConfiguration() {
    return "Shipping";
}

//===-- [Blocks] ---------------------------------------------------------===//

namespace {

// The report wishes of a block call; false for a callback the calling
// entity's model lacks.
bool BlockCallback(const char* callbackBehavior, tov::Category& category, uint32_t& behavior) {
    // Both outputs are set before any return, so a call without a callback succeeds with category
    // 0 and behaviour 0, and no old values get through.
    category = tov::Category(0);
    behavior = 0;
    // The null test must come before the read of the first character. A null or empty name means
    // that no report is wanted, which is not a failure.
    if (callbackBehavior == nullptr || callbackBehavior[0] == '\0') return true;
    Entity* caller = GetExecutingEntity();
    tun::FlatModel* model = ModelOf(caller);
    tun::BehaviorDescriptor* descriptor =
        model != nullptr ? model->FindBehaviorByName(callbackBehavior) : nullptr;
    // Without a running behaviour the caller is null, and so are the model and the descriptor.
    // This check therefore also guards the use of caller below.
    if (descriptor == nullptr) return false;
    category = tun::EntityCategory(caller->GetID());
    behavior = descriptor->GetID();
    return true;
}

}  // namespace

bool LoadBlockFile(const char* block, const char* callbackBehavior, uint32_t context) {
    auto* loader = FindService<tun::EntityLoaderService>(tun::EntityLoaderService::kClassID);
    tun::BlockLoadParameters parameters;
    // BlockCallback runs last, after the cheaper tests, and fills the category and behaviour of
    // the parameters directly. A callback name that the caller's model lacks stops the call before
    // the loader is asked for anything.
    if (loader == nullptr || block == nullptr ||
        !BlockCallback(callbackBehavior, parameters.category, parameters.behavior)) {
        return false;
    }
    parameters.context = context;
    // Only a result of exactly 1 counts as success; any other code from the loader becomes false.
    return loader->LoadBlock(tun::EntitySetKey(block, 0), parameters) == 1;
}

bool UnloadBlockFile(const char* block, const char* callbackBehavior, uint32_t context) {
    auto* loader = FindService<tun::EntityLoaderService>(tun::EntityLoaderService::kClassID);
    tov::Category category;
    uint32_t behavior = 0;
    if (loader == nullptr || block == nullptr ||
        !BlockCallback(callbackBehavior, category, behavior)) {
        return false;
    }
    // Here the values go as separate arguments, with context before behavior. Both are uint32_t,
    // so swapping them would still compile and would report to the wrong behaviour.
    return loader->UnloadBlock(tun::EntitySetKey(block, 0), category, context, behavior) == 1;
}

}  // namespace BehaviorAPI
