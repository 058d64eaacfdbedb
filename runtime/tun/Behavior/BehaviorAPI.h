// The native side of the behaviour API: what Lua behaviours (and native code)
// may ask of the entity framework. Each function finds the services it needs
// through the process's service manager on every call, so it works with
// whatever is registered then; an absent service answers like a missing
// entity. Main thread only, inside a behaviour or a script call.
//
// Index:
//   Entities and models    queries, lists, properties, creation
//   Running behaviour      the executing entity, event and reply-to ids
//   Categories and events  categories, events, replies, stream messages
//   Logging and settings   logging, configuration, platform texts
//   Blocks                 loading and unloading entity sets
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/tun/Ids.h"
#include "runtime/tun/TextList.h"
#include "tov/Math/ID128.h"
#include "tov/Messages/Category.h"

namespace tov {
class DataStream;
class ServiceManager;
}  // namespace tov

namespace tun {
class Entity;
class EntityManager;
class FlatModelManager;
class Scheduler;
}  // namespace tun

namespace BehaviorAPI {

using EntityIDList = std::vector<tun::EntityID, tov::StdAllocator<tun::EntityID>>;

// Answers of the yes/no queries.
enum QueryResult : int32_t {
    ec_Yes = 0,
    ec_No = 1,
    ec_EntityNotFound = 2,
};

// ---- Services (null when not registered).
tov::ServiceManager* GetServiceManager();
tun::Scheduler* GetScheduler();
tun::EntityManager* GetEntityManager();
tun::FlatModelManager* GetFlatModelManager();

// ---- Entities and models.
int32_t IsKindOf(tun::EntityID entity, const tov::utf8string& modelName);
int32_t HasMixin(tun::EntityID entity, const tov::utf8string& modelName);
int32_t HasBehavior(tun::EntityID entity, const tov::utf8string& behaviorName);
int32_t HasProperty(tun::EntityID entity, const tov::utf8string& propertyName);
// An empty key answers ec_No before anything else.
int32_t HasPropertyKey(tun::EntityID entity, const tov::utf8string& propertyName,
                       const tov::utf8string& key);
// The Find operations clear the list first; 0 or ec_EntityNotFound.
int32_t FindMixins(tun::EntityID entity, tun::TextList& out);
int32_t FindBehaviors(tun::EntityID entity, tun::TextList& out);
int32_t FindProperties(tun::EntityID entity, tun::TextList& out);
// As above, keeping the entries that contain the pattern.
int32_t FindMatchingMixins(tun::EntityID entity, tun::TextList& out,
                           const tov::utf8string& pattern);
int32_t FindMatchingBehaviors(tun::EntityID entity, tun::TextList& out,
                              const tov::utf8string& pattern);
int32_t FindMatchingProperties(tun::EntityID entity, tun::TextList& out,
                               const tov::utf8string& pattern);
// 0, 1 when the keys cannot be read, ec_EntityNotFound.
int32_t FindPropertyKeys(tun::EntityID entity, const tov::utf8string& propertyName,
                         tun::TextList& out);
tov::utf8string GetNextPropertyKey(tun::EntityID entity, const tov::utf8string& propertyName,
                                   const tov::utf8string& key);
// The property's result code and its element count; 3 and 0 without entity.
int32_t GetPropertyCount(tun::EntityID entity, const tov::utf8string& propertyName,
                         uint32_t& count);
bool ResetProperty(tun::EntityID entity, const tov::utf8string& propertyName);
bool RemovePropertyValue(tun::EntityID entity, const tov::utf8string& propertyName,
                         const tov::utf8string& key);
// UInt32 counters: the new value (wrapping), 0 when any step fails.
uint32_t IncrementProperty(tun::EntityID entity, const tov::utf8string& propertyName);
uint32_t DecrementProperty(tun::EntityID entity, const tov::utf8string& propertyName);
// The old value, 0 when any step fails.
uint32_t SwapProperty(tun::EntityID entity, const tov::utf8string& propertyName, uint32_t value);
// The entity's model name; the calling entity's without an id.
tov::utf8string GetModelName(tun::EntityID entity);
tov::utf8string GetModelName();
tov::utf8string GetBehaviorSource(tun::EntityID entity, const tov::utf8string& behaviorName);
tov::utf8string GetPropertySource(tun::EntityID entity, const tov::utf8string& propertyName);
tun::EntityID FindEntityByDataID(const tov::ID128& dataId);
// Appends (without clearing) every entity but the calling one; the count.
uint32_t FindAllEntities(EntityIDList& out);
// Clears the list; every entity whose model is or contains the named one.
uint32_t FindEntitiesByModel(const tov::utf8string& modelName, EntityIDList& out);
uint32_t FindEntitiesByBaseModel(const tov::utf8string& modelName, EntityIDList& out);
// Loads the model when needed; false (list empty) when there is none.
bool FindAllBehaviors(const tov::utf8string& modelName, tun::TextList& out);
bool DoesModelExist(const tov::utf8string& modelName);
// A new entity of the model on behalf of the calling entity; with a
// callback name, that behaviour runs on the calling entity once the new
// entity exists (or its creation failed). The new id, 0 when nothing is made.
tun::EntityID CreateEntity(const tov::utf8string& modelName, tov::DataStream* arguments,
                           const tov::utf8string& callbackBehavior);
bool DestroyEntity(tun::EntityID entity);
bool SubscribeToCategory(tun::EntityID entity, const tov::Category& category);
bool UnsubscribeToCategory(tun::EntityID entity, const tov::Category& category);
// No update-notification service exists here: false, nothing happens.
bool AddUpdateNotificationByEntity(tun::EntityID entity, const tov::utf8string& behavior,
                                   tun::EntityID watched);
bool AddUpdateNotificationByModel(tun::EntityID entity, const tov::utf8string& behavior,
                                  const tov::utf8string& modelName);

// ---- Running behaviour (0 when none runs).
tun::EntityID GetExecutingEntityId();
tun::EventID GetCurrentEventID();
tun::EntityID GetReturnEntityId();
tun::Entity* GetExecutingEntity();

// ---- Time.
double GetServiceManagerTime();
// 0 without a scheduler.
double GetGameTime();

// ---- Categories and events.
tov::Category CreateCategory(uint8_t usage, uint32_t netId, uint32_t baseId);
tov::Category CreateApplicationCategory(uint32_t netId);
// A net id of 0xFFFFFFFF is the public one, 4094.
tov::Category GetServicePublicCategory(uint32_t classId, uint32_t netId = 4094);
// The three answer the invalid category without a message service.
tov::Category GetServiceProcessUniqueCategory(uint32_t classId);
tov::Category GetServicePrivateCategory(uint32_t classId);
tov::Category GetServicePrivateCategory(uint32_t classId, uint32_t netId);
tov::Category GetGloballyUniqueCategory();
// 0 for anything that is not a member of a UInt32 enumeration.
uint32_t GetEnumValue(const char* enumName, const char* valueName);
// False for an empty behaviour name or a target that is no entity id.
bool SendEvent(tun::EntityID target, const tov::utf8string& behavior, tov::DataStream* arguments,
               const tov::utf8string& callbackBehavior, double delay);
void SendReply(tov::DataStream* arguments);
// Runs an Immediate behaviour of the entity at once; false otherwise.
bool CallBehavior(tun::EntityID entity, const tov::utf8string& behavior,
                  tov::DataStream* arguments);
// A stream message of the class id carrying a copy of the stream; nothing
// for a null stream or a class id whose message is no stream message.
void SendStream(const tov::Category& category, uint32_t classId, tov::DataStream* stream);
void SendStreamLocal(uint32_t classId, tov::DataStream* stream);

// ---- Logging and settings.
// Prints "<level>|<module>| <message>" to stdout (errors: stderr) only when
// asked to; levels above 3 count as 3.
void FlexLogMessage(uint16_t module, uint32_t level, const char* message, bool print);
void FlexLogError(uint16_t module, uint32_t level, const char* message, bool print);
void LogMessagePython(uint32_t level, const char* message, bool print);
void LogErrorPython(uint32_t level, const char* message, bool print);
void LogMessageLua(uint32_t level, const char* message, bool print);
void LogErrorLua(uint32_t level, const char* message, bool print);
// The line FlexLogMessage/FlexLogError would print, without its line break.
tov::utf8string FormatLogLine(uint16_t module, uint32_t level, const char* message, bool error);
// Empty without a configuration manager.
tov::utf8string GetConfigValue(const tov::utf8string& key);
const char* GetPlatformName();
const char* GetBuildConfiguration();

// ---- Blocks. A callback names a behaviour of the calling entity's model,
// which then receives the reports; false when it has none of that name.
bool LoadBlockFile(const char* block, const char* callbackBehavior, uint32_t context);
bool UnloadBlockFile(const char* block, const char* callbackBehavior, uint32_t context);

}  // namespace BehaviorAPI

namespace BehaviorAPI {

// The text "DumpProperties" logs: a header line naming the entity, then one
// line per property of its model in name order ("name = value", an
// associative property as "[name]" with a "-> key = value" line per key).
tov::utf8string ComposePropertyDump(tun::Entity& entity);

}  // namespace BehaviorAPI
