// The object of the game world: an instance of a flat model that holds only
// what differs from its model (copy-on-write property overrides), the native
// components of its builtin models, and the book-keeping of the behaviours it
// has queued. Owned and looked up by the entity manager; main thread only.
//
// Index:
//   Properties   typed reads and writes, text writes, resets
//   Behaviours   execution rights, queueing, immediate calls, the lifecycle
//   Events       sending, replying, cancelling, creation callbacks
//   Components   builtin-model components
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "runtime/tun/Entities/BuiltinModel.h"
#include "runtime/tun/Ids.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/IProperty.h"
#include "runtime/tun/Properties/TypedProperty.h"
#include "runtime/tun/Scheduler/PendingBehavior.h"
#include "tov/Math/ID128.h"
#include "tov/Memory/SortedPairs.h"
#include "tov/Messages/Category.h"
#include "tov/Object/IBase.h"

namespace tov {
class DataStream;
class ServiceManager;
}  // namespace tov

namespace tun {

class EntityFactoryResponse;
class EntityManager;
class EventMessage;
class FlatModelManager;
class Scheduler;

// The lifecycle steps, each run as the behaviour of the same name.
enum LifecycleStep : int32_t {
    kLifecycleNone = 0,
    kLifecycleCreate = 1,        // "OnCreate", owned entities
    kLifecycleAssetsLoaded = 2,  // "OnAssetsLoaded", owned and replicas
    kLifecycleSetFinished = 3,   // "OnEntitySetFinished", owned entities
    kLifecycleDestroy = 4,       // "OnDestroy", owned and replicas
};

// One property of one entity, found once for the reads and writes a caller
// makes every frame: through the handle a read is a stamp check and the
// property's own read, where GetPropertyValue by id looks the descriptor,
// the override and the component up each time. The handle finds the
// property again (with every check of the calls by id) whenever the entity's
// overrides or components, or its model's tables, changed since, and when it
// is used with another entity; a write that makes the entity's override
// finds it at once. Answers are those of the calls by id.
class PropertyHandle {
public:
    PropertyHandle() = default;
    PropertyHandle(PropertyID id, tov::ClassID dataType) : m_id(id), m_dataType(dataType) {}
    PropertyID GetID() const { return m_id; }
    tov::ClassID GetDataType() const { return m_dataType; }

private:
    friend class Entity;
    static constexpr int32_t kUnresolved = -1;
    PropertyID m_id = 0;
    tov::ClassID m_dataType = 0;
    const void* m_entity = nullptr;  // only compared
    uint64_t m_entityStamp = 0;
    uint64_t m_modelStamp = 0;
    IProperty* m_read = nullptr;
    IProperty* m_write = nullptr;
    int32_t m_readResult = kUnresolved;
    int32_t m_writeResult = kUnresolved;
    // The found property's own value when it is one plain value of the
    // handle's data type (IProperty::GetValueStorage), else null: the typed
    // reads and writes go straight to it.
    void* m_readValue = nullptr;
    void* m_writeValue = nullptr;
    // The entity's round of changed ids in which a write through the handle
    // entered the id (0: none yet): later writes in the same round find it
    // there already.
    uint64_t m_changedRound = 0;
};

// One behaviour of one entity, found once for the calls a caller makes every
// frame: its descriptor and, for a builtin, the component that runs it, kept
// while the entity's components and its model's tables stay as they were
// (as PropertyHandle). Answers are those of the calls by id.
class BehaviorHandle {
public:
    BehaviorHandle() = default;
    explicit BehaviorHandle(BehaviorID id) : m_id(id) {}
    BehaviorID GetID() const { return m_id; }

private:
    friend class Entity;
    BehaviorID m_id = 0;
    const void* m_entity = nullptr;  // only compared
    uint64_t m_entityStamp = 0;
    uint64_t m_modelStamp = 0;
    bool m_resolved = false;
    BehaviorDescriptor* m_descriptor = nullptr;
    IBuiltinModel* m_component = nullptr;  // a builtin's, else null
};

// The ids of an entity's properties written since it was last announced,
// in ascending order: a sorted run, most entities change only a few
// properties between two announcements, and those few stay inside the
// entity (a longer run moves to the heap and keeps its room when emptied).
class ChangedPropertyIDs {
public:
    ChangedPropertyIDs() = default;
    ChangedPropertyIDs(const ChangedPropertyIDs&) = delete;
    ChangedPropertyIDs& operator=(const ChangedPropertyIDs&) = delete;

    // False when the id was among them already.
    bool insert(PropertyID id);
    size_t count(PropertyID id) const;
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const PropertyID* begin() const { return Data(); }
    const PropertyID* end() const { return Data() + m_size; }
    void clear() { m_size = 0; }

private:
    static constexpr uint32_t kInline = 6;
    const PropertyID* Data() const { return m_spilled ? m_heap.data() : m_inline; }

    PropertyID m_inline[kInline];
    uint32_t m_size = 0;
    bool m_spilled = false;  // the ids live in m_heap from then on
    std::vector<PropertyID, tov::StdAllocator<PropertyID>> m_heap;
};

// State flags.
constexpr uint32_t kEntityOwned = 0x2;
constexpr uint32_t kEntityDestroyInProgress = 0x10;
// From the entity manager's add until the entity is ready (the manager's).
constexpr uint32_t kEntityCreating = 0x20;

class Entity final : public tov::IBase {
    TOV_DECLARE_CLASS(Entity, 0xE0010004)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // A zero id is replaced by a fresh one. Made only through the entity
    // manager's factory function, which the flat-model manager calls.
    Entity(FlatModel* model, EntityID id, bool owned);
    ~Entity() override;
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // ---- Properties. Typed calls name the data type of the caller's variable
    // (0xF00000xx, or 0x4BA1 for entity references); a mismatch answers 1
    // and leaves the variable untouched.

    int32_t GetPropertyValue(PropertyID id, void* out, tov::ClassID dataType);
    // The same read and write through a handle (its id and data type).
    // While the handle stands for this entity as it is, a read is the
    // property's own read, a write the property's own write and the
    // manager's mark; otherwise the property is found again first.
    int32_t GetPropertyValue(PropertyHandle& handle, void* out) {
        if (!IsCurrent(handle) || handle.m_readResult == PropertyHandle::kUnresolved)
            return FindAndGetPropertyValue(handle, out);
        if (handle.m_readResult != PropertyResult_Ok) return handle.m_readResult;
        return handle.m_read->GetValue(handle.m_id, out);
    }
    int32_t SetPropertyValue(PropertyHandle& handle, const void* value) {
        if (!IsCurrent(handle) || handle.m_writeResult != PropertyResult_Ok)
            return FindAndSetPropertyValue(handle, value);
        const int32_t result = handle.m_write->SetValue(handle.m_id, value);
        // An unchanged value is no change, whatever the round: a camera that
        // holds still writes the same placement every frame.
        if (result != PropertyResult_Ok) return result == PropertyResult_Unchanged ? PropertyResult_Ok : result;
        // The first change of a round enters the id among the changed ones.
        if (handle.m_changedRound != m_changedRound) return EnterChangedWrite(handle);
        // Its id is among the changed ones since the handle's last write.
        MarkUpdated();
        return PropertyResult_Ok;
    }
    // The same read and write for a caller whose variable is of the value
    // type of `Tag` (the handle's data type; another answers 1 and leaves
    // the variable alone): while the handle is current and its property is
    // one plain value, the read is a copy and the write a compare and a
    // store, with the same answers, change marks and notifications as the
    // calls above; otherwise they are the calls above.
    template <typename Tag>
    [[gnu::always_inline]] int32_t GetTypedValue(PropertyHandle& handle, typename Tag::Value& out) {
        static_assert(kPlainStoredValue<Tag>);
        if (handle.m_dataType != Tag::kDataType || handle.m_readValue == nullptr || !IsCurrent(handle))
            return GetTypedValueByCall(handle, &out, Tag::kDataType);
        out = *static_cast<const typename Tag::Value*>(handle.m_readValue);
        return PropertyResult_Ok;
    }
    template <typename Tag>
    [[gnu::always_inline]] int32_t SetTypedValue(PropertyHandle& handle, const typename Tag::Value& value) {
        static_assert(kPlainStoredValue<Tag>);
        if (handle.m_dataType != Tag::kDataType || handle.m_writeValue == nullptr || !IsCurrent(handle))
            return SetTypedValueByCall(handle, &value, Tag::kDataType);
        auto& stored = *static_cast<typename Tag::Value*>(handle.m_writeValue);
        // As TypedProperty::SetValue: an equal value is no change.
        if (stored == value) return PropertyResult_Ok;
        stored = value;
        if (handle.m_changedRound != m_changedRound) return EnterChangedWrite(handle);
        MarkUpdated();
        return PropertyResult_Ok;
    }
    int32_t GetPropertyValueByKey(PropertyID id, const tov::utf8string& key, void* out,
                                  tov::ClassID dataType);
    // The model's default; overrides and components are ignored.
    int32_t GetDefaultPropertyValue(PropertyID id, void* out, tov::ClassID dataType);
    int32_t GetDefaultPropertyValueByKey(PropertyID id, const tov::utf8string& key, void* out,
                                         tov::ClassID dataType);
    int32_t GetPropertyCount(PropertyID id, uint32_t& count);
    int32_t GetPropertyCountByName(const tov::utf8string& name, uint32_t& count);
    int32_t GetPropertyKeys(PropertyID id, PropertyKeyList& keys);
    int32_t GetPropertyKeysByName(const tov::utf8string& name, PropertyKeyList& keys);
    int32_t GetNextPropertyKey(PropertyID id, const tov::utf8string& key, tov::utf8string& next);
    int32_t GetNextPropertyKeyByName(const tov::utf8string& name, const tov::utf8string& key,
                                     tov::utf8string& next);
    int32_t GetPropertyDataType(PropertyID id, tov::ClassID& dataType);
    int32_t GetPropertyTypeByName(const tov::utf8string& name, tov::ClassID& dataType);
    // 0 when the model has no property of that name.
    PropertyID GetPropertyIDByName(const tov::utf8string& name) const;

    // Writes check: a model (6), the property (3), the data type (1),
    // ReadOnly (10), owned or Mutable (11). A change raises OnPropertyChanged;
    // an unchanged value answers 0 without it.
    int32_t SetPropertyValue(PropertyID id, const void* value, tov::ClassID dataType);
    int32_t SetPropertyValueByKey(PropertyID id, const tov::utf8string& key, const void* value,
                                  tov::ClassID dataType);
    // The same checks and store, no notification, 14 passed on.
    int32_t SetPropertyValueQuiet(PropertyID id, const void* value, tov::ClassID dataType);
    // No data-type check; a text write always counts as a change.
    int32_t SetPropertyValueFromString(PropertyID id, const tov::utf8string& text);
    int32_t SetPropertyValueFromStringByKey(PropertyID id, const tov::utf8string& key,
                                            const tov::utf8string& text);
    int32_t RemovePropertyKey(PropertyID id, const tov::utf8string& key);
    // Back to the model's default (or the component's); 3 for an unknown id.
    int32_t ResetProperty(PropertyID id);
    int32_t ResetPropertyByName(const tov::utf8string& name);
    // The last non-zero answer, else 0.
    int32_t ResetAllProperties();
    // 9 without an override; no notification.
    int32_t RemoveLocalOverride(PropertyID id);
    // A model reload changed the descriptor of a property.
    void RefreshProperty(PropertyID id, PropertyDescriptor* newDescriptor);
    // The override of a property, or null.
    IProperty* GetLocalOverride(PropertyID id) const;
    // Calls visit(id, property) for every override, in id order: one walk
    // for a reader that wants them all, where a lookup per property would
    // walk the table again each time. The visit reads: it must not make or
    // drop overrides (the table is one block).
    template <typename Visit>
    void ForEachLocalOverride(Visit&& visit) const {
        for (const auto& entry : m_overrides) {
            if (!entry.second.spare) visit(entry.first, entry.second.property);
        }
    }

    // Asks ahead for what a walk of the overrides reads, one level at a
    // time, each from lines asked for at the level before: 0 the entity
    // (its table and model), 1 the table's block, 2 the overrides. A reader
    // of many small entities (a document's write) asks for the next few
    // while it reads one; only the caches change. Inlined where it is
    // called: the compiler takes a function whose only effect is a prefetch
    // for one with none, and drops its calls.
    [[gnu::always_inline]] void PrefetchOverrides(int level) const {
        if (level == 0) {
            __builtin_prefetch(&m_overrides, 0, 3);
            __builtin_prefetch(&m_model, 0, 3);
            return;
        }
        const auto* first = m_overrides.begin();
        const auto* last = m_overrides.end();
        if (first == last) return;
        if (level == 1) {
            __builtin_prefetch(first, 0, 3);
            __builtin_prefetch(last - 1, 0, 3);
            return;
        }
        for (; first != last; ++first) __builtin_prefetch(first->second.property, 0, 3);
    }

    // Ids written since the manager last announced the entity.
    const ChangedPropertyIDs& GetChangedProperties() const { return m_changed; }
    void ClearChangedProperties() {
        m_changed.clear();
        ++m_changedRound;
    }
    // The entity manager's epoch of its updated table when it entered the
    // entity there; the manager's later marks in the same epoch skip the
    // look-up.
    uint64_t GetUpdateMark() const { return m_updateMark; }
    void SetUpdateMark(uint64_t mark) { m_updateMark = mark; }

    // ---- Behaviours.

    bool CanExecuteBehavior(BehaviorDescriptor* descriptor, Scheduler* scheduler) const;
    bool CanExecuteBehaviorByID(BehaviorID id) const;
    bool CanExecuteBehaviorByID(BehaviorID id, Scheduler* scheduler) const;
    // Queued for dueTime (0: now) under id (0: fresh), answering to replyTo.
    bool QueueBehavior(BehaviorDescriptor* descriptor, FlatModelID mixinModelId,
                       tov::DataStream* arguments, double dueTime, EventID id, EntityID replyTo);
    bool QueueBehaviorByName(const tov::utf8string& behaviorName,
                             const tov::utf8string& mixinModelName, tov::DataStream* arguments,
                             double dueTime, EventID id, EntityID replyTo);
    // Runs a BehaviorTrait_Immediate behaviour inside the call (without the
    // execution-rights check); the per-entity limit may still defer it.
    bool CallImmediateBehavior(BehaviorID behaviorId, FlatModelID mixinModelId,
                               tov::DataStream* arguments, EventID id, EntityID replyTo);
    // The same check and call through a handle (no mixin named).
    bool CanExecuteBehavior(BehaviorHandle& handle);
    bool CallImmediateBehavior(BehaviorHandle& handle, tov::DataStream* arguments, EventID id,
                               EntityID replyTo);
    bool CallImmediateBehaviorByName(const tov::utf8string& behaviorName,
                                     const tov::utf8string& mixinModelName,
                                     tov::DataStream* arguments, EventID id, EntityID replyTo);
    // True when CallImmediateBehavior(handle, nullptr, 0, 0) would now run
    // the handle's builtin behaviour on `component` inside the call and end
    // with nothing else done: the handle current and found for a resolved
    // immediate builtin of that component with no invocation order, the
    // entity below its scheduler's running limit with nothing queued or
    // deferred. A caller that knows that component's run of the behaviour
    // changes nothing now may leave the call out for the same effect.
    bool CallsImmediateAtOnce(const BehaviorHandle& handle, const IBuiltinModel* component) const;
    // Stores the scheduler (may be null); with one, deferred behaviours move
    // into its queue.
    void AttachScheduler(Scheduler* scheduler);
    // The per-entity limit: a blocking pending behaviour beyond it is
    // deferred and refused.
    bool BeginPendingBehavior(PendingBehavior* pendingBehavior);
    void EndPendingBehavior(PendingBehavior* pendingBehavior);
    // An immediate call run without its record: admitted as BeginPending-
    // Behavior would admit it whether it blocks or not (below the limit),
    // counted as running. Its end without the record is only the count's:
    // false (nothing ended) when the entity has queued or deferred
    // behaviours, whose end step needs the record (EndPendingBehavior).
    bool AdmitImmediate();
    bool EndAdmittedImmediate();
    // Runs a lifecycle step; false when it ended at once.
    bool CallLifecycleBehavior(int32_t step, tov::DataStream* arguments);
    // The step's behaviour name; empty for other steps.
    virtual const char* GetLifecycleBehaviorName(int32_t step) const;

    // ---- Events.

    // Sends an event to the target's id category for the next message tick;
    // with a callback name, the target's reply queues that behaviour here.
    // The event id, or 0 when nothing was sent.
    EventID SendEvent(EntityID target, const tov::utf8string& mixinModelName,
                      const tov::utf8string& behaviorName, tov::DataStream* arguments,
                      const tov::utf8string& callbackName, double delay);
    // An event from senderId, or null for an unknown model or behaviour.
    EventMessage* CreateEventMessage(EntityID senderId, const tov::utf8string& mixinModelName,
                                     const tov::utf8string& behaviorName,
                                     tov::DataStream* arguments,
                                     const tov::utf8string& callbackName, double delay,
                                     bool replyWanted);
    // Answers the event that started the pending behaviour.
    bool SendReply(PendingBehavior* pendingBehavior, tov::DataStream* arguments);
    // True while the behaviour queued under the id has not started.
    bool HasPendingEvent(EventID id) const;
    bool CancelEvent(EventID id);
    // Queues the event's behaviour (the scheduler has checked the rights).
    void OnEventMessage(EventMessage* message);
    void SetCreationCallback(EntityID entityId, const tov::utf8string& behaviorName);

    // ---- Virtual operations (after those of tov::IBase, in this order).

    // Adds the id to the changed set and marks the entity updated.
    virtual void OnPropertyChanged(PropertyID id, IProperty* property);
    // Events, replies and cancels on the entity's id category.
    virtual void HandleMessage(EventMessage* message, const tov::Category& category);
    // The creation of an entity this entity asked for.
    virtual void HandleEntityFactoryResponse(EntityFactoryResponse* response,
                                             const tov::Category& category);
    virtual void OnAdded(tov::DataStream* arguments);
    virtual void OnAssetsLoaded();
    virtual void OnEntitySetFinished();
    // Runs "OnDestroy" once; the manager removes the entity when it ends.
    virtual void Destroy();
    // Aborts deferred behaviours, cancels queued ones and leaves the scheduler.
    virtual void Detach();
    virtual void OnLifecycleBegin(int32_t step);
    virtual void OnLifecycleEnd(int32_t step);

    // ---- Components.

    IBuiltinModel* GetBuiltinModel(FlatModelID modelId) const;
    // The first component (model-id order) of that class or base class.
    tov::SmartPointer<IBuiltinModel> FindBuiltinModel(tov::ClassID classId) const;
    IBuiltinModel* FindBuiltinModelByModelName(const tov::utf8string& name) const;
    // The component that runs a builtin behaviour (its source's builtin), or
    // null.
    IBuiltinModel* ComponentForBehavior(const BehaviorDescriptor& descriptor) const;
    bool AddBuiltinModel(FlatModelID modelId, IBuiltinModel* component);
    // One component per builtin model of the model for this kind of entity;
    // false when one could not be made or initialised.
    bool CreateBuiltinModels(FlatModelManager* factory);

    // ---- Identity and links.

    EntityID GetID() const { return m_id; }
    FlatModel* GetModel() const { return m_model; }
    bool IsOwned() const { return (m_stateFlags & 0x3) != 0; }
    bool IsDestroyInProgress() const { return (m_stateFlags & kEntityDestroyInProgress) != 0; }
    // Between the entity manager's add and the entity's becoming ready.
    bool IsBeingCreated() const { return (m_stateFlags & kEntityCreating) != 0; }
    EntityManager* GetEntityManager() const { return m_entityManager; }
    void SetEntityManager(EntityManager* manager);
    Scheduler* GetScheduler() const { return m_scheduler; }
    // Through the entity manager; null before the entity is added.
    tov::ServiceManager* GetServiceManager() const;
    const tov::ID128& GetDataID() const { return m_dataId; }
    void SetDataID(const tov::ID128& id) { m_dataId = id; }
    uint32_t GetBlockInstance() const { return m_blockInstance; }
    void SetBlockInstance(uint32_t instance) { m_blockInstance = instance; }
    uint32_t GetIteration() const { return m_iteration; }
    void SetIteration(uint32_t iteration) { m_iteration = iteration; }
    int32_t GetRunningCount() const { return m_runningCount; }
    size_t GetDeferredCount() const { return m_rare != nullptr ? m_rare->deferred.size() : 0; }
    size_t GetQueuedBehaviorCount() const { return m_rare != nullptr ? m_rare->queuedIds.size() : 0; }

private:
    // The manager marks its entities being created in the entity itself: a
    // table of them cost a node and two probes an added entity.
    friend class EntityManager;
    void SetBeingCreated(bool creating) {
        m_stateFlags = creating ? (m_stateFlags | kEntityCreating) : (m_stateFlags & ~kEntityCreating);
    }
    // The manager whose table holds the entity, so that the manager's many
    // "is it still mine" checks of an add (each lifecycle step's end, the
    // first write's mark) read the entity instead of probing its table.
    // SeveralTables() once a second manager took it while the first still
    // held it: those managers then ask their tables.
    static const EntityManager* SeveralTables() {
        return reinterpret_cast<const EntityManager*>(uintptr_t{1});
    }

    struct Override {
        IProperty* property;
        bool owned;  // false for a component's facade
        // An owned clone that a reset took back, kept in its place for the
        // next write of the same property, which gives it the model's
        // default again instead of cloning anew: a pooled entity is reset and
        // written again every time it is handed out, and the clone staying
        // where it is spares moving it out of the table and back each time.
        // Not an override: reads, ForEachLocalOverride and the documents
        // never see it.
        bool spare = false;
    };
    template <typename K, typename V>
    using Map = std::map<K, V, std::less<>, tov::StdAllocator<std::pair<const K, V>>>;
    // The overrides by id as one sorted block: an entity has a few, each
    // written once when it is made (a document read, a spawn), and a node a
    // property cost an allocation each. Walks see them in id order; the
    // spares among them are skipped by every reader.
    using OverrideTable = tov::SortedPairs<PropertyID, Override>;
    // The room a first override reserves: the model's property count, up to
    // a bound (most entities override a few of a large model's properties).
    size_t OverrideRoom() const;
    using DeferredList =
        std::multimap<double, PendingBehaviorPtr, std::less<double>,
                      tov::StdAllocator<std::pair<const double, PendingBehaviorPtr>>>;
    // What most entities never use: queued and deferred behaviours, creation
    // callbacks. Made on first use and kept:
    // a document read makes thousands of entities that use none of it, and
    // each one's first stores into fresh memory were the larger part of
    // making it.
    struct Rare {
        DeferredList deferred;
        std::set<EventID, std::less<>, tov::StdAllocator<EventID>> queuedIds;
        Map<EntityID, tov::utf8string> creationCallbacks;
    };
    Rare& MakeRare() {
        if (m_rare == nullptr) m_rare = std::make_unique<Rare>();
        return *m_rare;
    }
    bool HasQueued() const { return m_rare != nullptr && !m_rare->queuedIds.empty(); }
    bool HasDeferred() const { return m_rare != nullptr && !m_rare->deferred.empty(); }
    bool IsQueued(EventID id) const { return m_rare != nullptr && m_rare->queuedIds.count(id) != 0; }

    int32_t CheckDescriptor(PropertyID id, tov::ClassID dataType,
                            PropertyDescriptor** descriptor) const;
    // Checks 1, 2, (3 with a data type), 4 and 5 of a write.
    int32_t CheckWrite(PropertyID id, const tov::ClassID* dataType,
                       PropertyDescriptor** descriptor) const;
    bool IsBuiltinBacked(const PropertyDescriptor& descriptor) const;
    IBuiltinModel* ComponentFor(const PropertyDescriptor& descriptor) const;
    IProperty* ReadableProperty(const PropertyDescriptor& descriptor) const;
    // The override, else the component's facade, else the spare given the
    // default again or a clone holding it; entered in the override table.
    IProperty* WritableProperty(const PropertyDescriptor& descriptor);
    void DestroyOverride(const Override& entry);
    // A change answer raises the notification with the written property.
    int32_t AfterWrite(PropertyID id, IProperty* property, int32_t result);
    // The overrides' or components' membership changed: handles find their
    // property again. A stamp is drawn only when a handle takes one
    // (SharedPropertyStamp): an entity whose overrides are made one by one
    // with no handle looking (a document read) draws none, and 0 is a stamp
    // no handle ever holds.
    void OnPropertyLayoutChanged() { m_propertyStamp = 0; }
    uint64_t SharedPropertyStamp() const {
        if (m_propertyStamp == 0) m_propertyStamp = NextPropertyLayoutStamp();
        return m_propertyStamp;
    }
    // True while the handle was found for this entity and its layout.
    bool IsCurrent(const PropertyHandle& handle) const {
        return handle.m_entity == this && handle.m_entityStamp == m_propertyStamp &&
               handle.m_modelStamp == (m_model != nullptr ? m_model->GetLayoutStamp() : 0);
    }
    // Empties the handle when it was found for another entity or layout.
    void Rebind(PropertyHandle& handle) const;
    int32_t FindAndGetPropertyValue(PropertyHandle& handle, void* out);
    int32_t FindAndSetPropertyValue(PropertyHandle& handle, const void* value);
    // The typed calls' other road: 1 for a data type not the handle's, else
    // the calls through the handle.
    [[gnu::noinline]] int32_t GetTypedValueByCall(PropertyHandle& handle, void* out, tov::ClassID dataType);
    [[gnu::noinline]] int32_t SetTypedValueByCall(PropertyHandle& handle, const void* value,
                                                  tov::ClassID dataType);
    // A write through a current handle changed its property in a round in
    // which the handle entered nothing yet: the change is announced and the
    // round kept.
    int32_t EnterChangedWrite(PropertyHandle& handle);
    // The entity manager's mark of a changed entity; most writes find the
    // entity marked in this tick already and make no call.
    void MarkUpdated() {
        if (m_entityManager != nullptr && m_updateMark != *m_updatedEpoch) MarkUpdatedInManager();
    }
    void MarkUpdatedInManager();
    // Finds the handle's behaviour again when it was found for another
    // entity or layout.
    void Resolve(BehaviorHandle& handle) const;
    // True while the handle was found for this entity and its layout (the
    // test that Resolve makes first).
    bool IsCurrent(const BehaviorHandle& handle) const {
        return handle.m_resolved && handle.m_entity == this && handle.m_entityStamp == m_propertyStamp &&
               handle.m_modelStamp == (m_model != nullptr ? m_model->GetLayoutStamp() : 0);
    }
    // The checks and the call of CallImmediateBehavior with the handle
    // found; the handle found again first (out of line: a current handle's
    // call keeps no registers for it).
    bool CallResolvedImmediate(BehaviorHandle& handle, tov::DataStream* arguments, EventID id, EntityID replyTo);
    [[gnu::noinline]] bool ResolveAndCallImmediate(BehaviorHandle& handle, tov::DataStream* arguments, EventID id,
                                                   EntityID replyTo);
    bool CanExecuteResolved(const BehaviorHandle& handle) const;
    [[gnu::noinline]] bool ResolveAndCanExecute(BehaviorHandle& handle);

    PendingBehavior* MakePendingBehavior(BehaviorDescriptor* descriptor, tov::DataStream* arguments,
                                         double dueTime, EventID id, EntityID replyTo, int32_t step,
                                         bool immediate);
    void QueuePendingBehavior(PendingBehavior* pendingBehavior);
    void InsertDeferred(PendingBehavior* pendingBehavior);
    // Moves up to `count` deferred behaviours into the scheduler's queue.
    void ReleaseDeferred(size_t count);
    void CancelQueuedBehaviors();

    OverrideTable m_overrides;
    mutable uint64_t m_propertyStamp = 0;  // 0: none drawn since the last change
    uint64_t m_updateMark = 0;
    ChangedPropertyIDs m_changed;
    uint64_t m_changedRound = 1;  // moves on each time m_changed is emptied
    Map<FlatModelID, IBuiltinModelPtr> m_components;
    EntityID m_id;
    uint32_t m_blockInstance = 0;
    FlatModelPtr m_model;
    EntityManager* m_entityManager = nullptr;
    // The manager's epoch of its updated table (EntityManager::
    // GetUpdatedEpoch), read in place by the typed writes; set with the
    // manager.
    const uint64_t* m_updatedEpoch = nullptr;
    Scheduler* m_scheduler = nullptr;
    std::unique_ptr<Rare> m_rare;
    int32_t m_runningCount = 0;
    uint32_t m_stateFlags = 0;
    tov::ID128 m_dataId;
    uint32_t m_iteration = 0;
    const EntityManager* m_tableOwner = nullptr;  // see SeveralTables
};

using EntityPtr = tov::SmartPointer<Entity>;

}  // namespace tun
