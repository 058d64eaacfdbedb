// The service that runs entity behaviours: one queue of tasks in due-time
// order on the game clock, the tasks that wait for replies and creations,
// the script runtimes, and destroys asked for while behaviours run.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>

#include "runtime/tun/Ids.h"
#include "runtime/tun/Scheduler/ISchedulerScripting.h"
#include "runtime/tun/Scheduler/PendingBehavior.h"
#include "runtime/tun/Scheduler/ScheduledTask.h"
#include "tov/Messages/Category.h"
#include "tov/Services/ISystemService.h"

namespace tov {
class AssignNetIDMessage;
class GameClock;
class MessageService;
}  // namespace tov

namespace tun {

class Entity;
class EntityFactoryResponse;
class EntityManager;
class EventMessage;

// Main thread only; no locks. The queue holds one reference per task; the
// reply and creation tables hold theirs.
class Scheduler final : public tov::ISystemService {
    TOV_DECLARE_CLASS(Scheduler, 0x07001002)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 5500;
    static constexpr int32_t kDefaultMaxThread = 256;
    static constexpr double kDefaultStatsDumpInterval = 60.0;

    Scheduler();
    ~Scheduler() override;

    // Creates and registers the clock; needs the message service and the
    // entity manager.
    int32_t OnPreInit() override;
    // Waits for the asset locator; reads "Scheduler"; starts the id generators.
    int32_t OnInit() override;
    // Runs the due tasks; always pending (ticks every frame).
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "Scheduler"; }

    // ---- The queue.
    // False without a clock; a due time of 0 becomes now. Equal due times run
    // in the order they were queued.
    bool Enqueue(ScheduledTask* task);
    bool IsQueued(EventID id) const;
    // A queued task of that id, else an outstanding-reply task, is aborted
    // and dropped; true when one was found.
    bool Cancel(EventID id);
    size_t GetQueuedCount() const { return m_queue.size(); }

    // ---- Waiting tasks.
    bool RegisterOutstandingEvent(EventID eventId, ScheduledTask* task);
    bool RegisterPendingCreation(EntityID entityId, ScheduledTask* task);
    bool HasOutstandingEvent(EventID eventId) const {
        return m_outstandingReplies.count(eventId) != 0;
    }
    void OnReply(EventMessage* reply);
    void HandleEntityFactoryResponse(EntityFactoryResponse* response,
                                     const tov::Category& category);
    void HandleNetIDAssigned(tov::AssignNetIDMessage* message, const tov::Category& category);
    // An event, cancel or reply that reached an entity.
    void HandleEntityMessage(Entity* entity, EventMessage* message);

    // ---- Entities.
    Entity* FindEntity(EntityID id) const;
    // Null for replicas.
    Entity* FindOwnedEntity(EntityID id) const;
    void SubscribeEntity(Entity* entity, const tov::Category& category);
    void UnsubscribeEntity(Entity* entity, const tov::Category& category);
    // Owned entities only. During a tick the destroy waits for the tick's end.
    bool DestroyEntityByID(EntityID id);
    bool DestroyEntity(Entity* entity);
    // The next tick removes every owned entity.
    void RequestClearOwnedEntities() { m_clearOwnedEntities = true; }

    // ---- Time.
    // While paused no task runs.
    void Pause(bool paused);
    tov::GameClock* GetClock() const { return m_clock; }
    // Now on the scheduler's clock (0 without a clock).
    double GetTime() const;

    // ---- Script runtimes.
    // False when the name is taken.
    bool RegisterScriptRuntime(const tov::utf8string& name, uint32_t behaviorType,
                               ISchedulerScripting* runtime);
    ISchedulerScripting* GetScriptRuntime(uint32_t behaviorType) const;
    // 2 when there is no runtime for the type.
    int32_t GetScriptRuntimeState(uint32_t behaviorType) const;
    // By the type of the pending behaviour's current behaviour: no runtime is
    // a failure, a runtime that is not ready a success that runs nothing.
    bool ExecuteScriptBehavior(PendingBehavior* pendingBehavior);

    // ---- Records of immediate calls.
    // An immediate call's pending behaviour, set up as its constructor would
    // set it up: a record an earlier call let go of when one is kept, so the
    // calls of every frame allocate nothing.
    PendingBehaviorPtr MakeImmediateRecord(Entity* entity, tov::DataStream* arguments, EventID id,
                                           EntityID replyTo);
    // The call is over: a record nothing else holds (no wait, no deferral,
    // no script keeps it) is emptied and kept for the next call; any other
    // is only let go of.
    void ReturnImmediateRecord(PendingBehaviorPtr& record);
    // An immediate call of the behaviour on the entity, from MakeImmediateRecord
    // to ReturnImmediateRecord: with its component found, one builtin runs
    // in one step (PendingBehavior::RunBuiltin), any other behaviour through
    // the list (AddBehavior, Execute). Held: the behaviour may take the
    // entity's scheduler away.
    // A builtin that the entity admits at once runs without a record, which
    // is made only when the behaviour asks for it (SchedulerContext::
    // GetRunning) or its end needs one: the same admission, running stack,
    // count, waits, ids and end, without a record's set-up and return in
    // the calls of every frame that never look at theirs.
    void CallImmediate(Entity* entity, BehaviorDescriptor* descriptor, IBuiltinModel* component,
                       tov::DataStream* arguments, EventID id, EntityID replyTo);
    size_t GetKeptImmediateRecordCount() const { return m_keptImmediateCount; }

    // ---- Settings and state.
    int32_t GetMaxThread() const { return m_maxThread; }
    void SetMaxThread(int32_t limit) { m_maxThread = limit; }
    uint32_t GetNetID() const { return m_netId; }
    double GetStatsDumpInterval() const { return m_statsDumpInterval; }
    tov::MessageService* GetMessageService() const { return m_messageService; }
    EntityManager* GetEntityManager() const { return m_entityManager; }

private:
    using TaskQueue = std::multimap<double, ScheduledTaskPtr, std::less<double>,
                                    tov::StdAllocator<std::pair<const double, ScheduledTaskPtr>>>;
    using TaskIndex =
        std::unordered_map<EventID, TaskQueue::iterator, std::hash<EventID>, std::equal_to<EventID>,
                           tov::StdAllocator<std::pair<const EventID, TaskQueue::iterator>>>;
    template <typename K, typename V>
    using Map = std::map<K, V, std::less<>, tov::StdAllocator<std::pair<const K, V>>>;
    using EntitySet = std::set<tov::SmartPointer<Entity>, std::less<>,
                               tov::StdAllocator<tov::SmartPointer<Entity>>>;

    // Unlinks the queue entry and its index entry.
    ScheduledTaskPtr Unlink(TaskQueue::iterator position);
    void ReadConfig();
    void RollStatistics(double masterTime);
    void ClearOwnedEntities();

    int32_t m_maxThread = kDefaultMaxThread;
    tov::SmartPointer<tov::MessageService> m_messageService;
    tov::SmartPointer<EntityManager> m_entityManager;
    uint32_t m_shardId = 0;
    uint32_t m_netId = 0;
    tov::Category m_privateCategory;  // empty until the net id is known
    TaskQueue m_queue;
    TaskIndex m_index;
    Map<EventID, ScheduledTaskPtr> m_outstandingReplies;
    Map<EntityID, ScheduledTaskPtr> m_pendingCreations;
    bool m_clearOwnedEntities = false;
    bool m_inTick = false;
    // Registered with the service manager, which owns it until shutdown.
    tov::GameClock* m_clock = nullptr;
    EntitySet m_deferredDestroys;
    Map<tov::utf8string, tov::SmartPointer<ISchedulerScripting>> m_runtimesByName;
    Map<uint32_t, tov::SmartPointer<ISchedulerScripting>> m_runtimesByType;
    double m_statsDumpInterval = kDefaultStatsDumpInterval;
    double m_lastStatsRoll = 0.0;
    // Counted since the last roll, and the running totals; shown nowhere.
    struct Statistics {
        uint64_t ticks = 0;
        uint64_t entityTicks = 0;
        uint64_t tasksRun = 0;
    };
    Statistics m_current;
    Statistics m_total;
    class AdmittedCall;
    void CallAdmittedBuiltin(Entity* entity, BehaviorDescriptor* descriptor, IBuiltinModel* component,
                             tov::DataStream* arguments, EventID id, EntityID replyTo);
    // Out of line, so that an admitted call's frame holds only what lives
    // across its run: its end through a record (a call that asked for one,
    // an entity with queued or deferred behaviours) and the call the entity
    // does not admit.
    [[gnu::noinline]] void EndAdmittedWithRecord(AdmittedCall& call, bool success);
    [[gnu::noinline]] void CallWithRecord(Entity* entity, BehaviorDescriptor* descriptor, IBuiltinModel* component,
                                          tov::DataStream* arguments, EventID id, EntityID replyTo);

    // Emptied records of finished immediate calls; a call made inside another
    // takes the next one, so a few cover the nesting of a frame's calls.
    static constexpr size_t kKeptImmediateRecords = 8;
    PendingBehaviorPtr m_keptImmediate[kKeptImmediateRecords];
    size_t m_keptImmediateCount = 0;
};

}  // namespace tun
