// The scheduler service: the task queue on the game clock, waiting tasks,
// deferred destroys and script runtimes.
//
// Index:
//   [Service]   pre-initialisation, initialisation, tick, shutdown
//   [Queue]     enqueue, cancel, replies and creations
//   [Entities]  entity messages, lookups, subscriptions, destroys
//   [Scripts]   script runtimes
#include "runtime/tun/Scheduler/Scheduler.h"

#include <cmath>

#include <vector>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Entities/IdGenerators.h"
#include "runtime/tun/Messages/CategoryRules.h"
#include "runtime/tun/Messages/EntityPreloadMessages.h"
#include "runtime/tun/Messages/EventMessage.h"
#include "runtime/tun/Messages/FactoryMessages.h"
#include "runtime/tun/Scheduler/PendingBehavior.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"
#include "tov/Assets/AssetID.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Math/ValueText.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/GameClock.h"
#include "tov/Services/Listening/NetMessage.h"
#include "tov/Services/ServiceManager.h"

// Runs tasks in order of due time on its own game clock, and calls behaviours at once without the
// queue. A task sits in m_queue, with m_index giving its position by event id, or waits in
// m_outstandingReplies or m_pendingCreations until a message takes it out. OnTick runs what is due
// and then the destroys put off meanwhile. CallImmediate makes a PendingBehavior record only when
// something needs one, and finished records are kept for reuse. OnPreInit must find the message
// service and entity manager before OnInit sets up the ids; OnShutdown lets go of them.
TOV_IMPLEMENT_CLASS(tun::Scheduler, tov::ISystemService)

namespace tun {

namespace {

const tov::MessageHandler<tov::AssignNetIDMessage, Scheduler> s_schedulerNetIdHandler(
    tov::AssignNetIDMessage::kClassID, &Scheduler::HandleNetIDAssigned);
const tov::MessageHandler<EntityFactoryResponse, Scheduler> s_schedulerFactoryResponseHandler(
    EntityFactoryResponse::kClassID, &Scheduler::HandleEntityFactoryResponse);

// The public category every net-aware service listens on.
constexpr tov::ClassID kNetServicesBaseID = 0x07000002;
constexpr uint32_t kPublicNetID = 0xFFE;

// A setting that is present, not empty and a whole number ("C" locale);
// anything else keeps the default.
template <typename T>
bool ReadNumberSetting(tov::IConfigManager* config, const char* key,
                       bool (*parse)(const tov::utf8string&, T&), T& out) {
    tov::utf8string text;
    if (!config->GetValue(key, text) || text.empty()) return false;
    // Parsed into a local first, so a text that fails to parse leaves the caller's default
    // untouched.
    T value{};
    if (!parse(text, value)) return false;
    out = value;
    return true;
}

}  // namespace

//===-- [Service] --------------------------------------------------------===//

Scheduler::Scheduler() {
    m_priority = kPriority;
}

// A clock still set here is registered: the service manager owns and
// deletes it. Shutdown takes it back and deletes it itself.
Scheduler::~Scheduler() = default;

// The clock is made only while m_clock is null, so running this step again adds no second one; it
// starts at the master clock's present time. If the manager refuses it, m_clock stays null and the
// step can still succeed: Enqueue then turns every task away and OnTick runs none.
int32_t Scheduler::OnPreInit() {
    tov::ServiceManager* services = GetManager();
    if (services == nullptr) return tov::kStepFailed;
    if (m_clock == nullptr) {
        m_clock = new tov::GameClock(services->GetMasterClock().GetTime());
        if (!services->RegisterClock(m_clock)) {
            delete m_clock;
            m_clock = nullptr;
        }
    }
    m_messageService = services->GetSystemServiceAs<tov::MessageService>();
    m_entityManager = services->GetSystemServiceAs<EntityManager>();
    if (m_messageService == nullptr || m_entityManager == nullptr) return tov::kStepFailed;
    SchedulerContext::SetServiceManager(services);
    m_messageService->Subscribe(this, &tov::InvalidCategory, 0, false);
    return tov::kPreInitSucceeded;
}

int32_t Scheduler::OnInit() {
    tov::ServiceManager* services = GetManager();
    const int32_t locatorState = services->GetSystemServiceState(tov::kAssetLocatorServiceClassID);
    // Checked before any other work, so a pending result leaves nothing half set up and a later
    // call of the step starts from the top.
    if (locatorState == 1 || locatorState == 2) return tov::kStepPending;
    for (auto& entry : m_runtimesByName) entry.second->Initialize(this);
    // Must come before InitEntityIDs and SetEventIDBase, since both take the shard id that the
    // settings may replace.
    ReadConfig();
    m_netId = m_messageService->GetNetID();
    if (!InitEntityIDs(m_shardId, m_netId, 2)) {
        TOV_LOG(tov::kLogErr0, "Scheduler: the shard id %u does not fit the entity ids", m_shardId);
        return tov::kStepFailed;
    }
    const tov::Category netServices =
        tov::Category::MakeServicePublicCategory(kNetServicesBaseID, kPublicNetID);
    const tov::Category own = tov::Category::MakeServicePublicCategory(kClassID, kPublicNetID);
    m_messageService->Subscribe(this, &netServices, 0, false);
    m_messageService->Subscribe(this, &own, 0, false);
    SetEventIDBase(m_shardId, m_netId);
    m_lastStatsRoll = services->GetMasterClock().GetTime();
    return tov::kStepComplete;
}

void Scheduler::ReadConfig() {
    tov::ServiceManager* services = GetManager();
    auto* config =
        services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
    if (config == nullptr) return;
    ReadNumberSetting(config, "Scheduler.MaxThread", &tov::ParseSInt32, m_maxThread);
    ReadNumberSetting(config, "Scheduler.ShardID", &tov::ParseUInt32, m_shardId);
    double interval = 0.0;
    if (ReadNumberSetting(config, "Scheduler.StatsDumpIntervalInSec", &tov::ParseFloat64,
                          interval) &&
        interval >= 10.0 && interval <= 3600.0) {
        // Taken over only when it lies from 10 to 3600 seconds: a setting of 5 parses but leaves
        // the default, and a NaN fails both comparisons.
        m_statsDumpInterval = interval;
    }
}

int32_t Scheduler::OnTick() {
    // From here until it is cleared below, DestroyEntity only collects entities, so no behaviour
    // loses its entity through it in the middle of a run.
    m_inTick = true;
    if (m_clock != nullptr && !m_clock->IsPaused()) {
        // The clock does not move within a frame: a task queued due now by a
        // behaviour of this tick still runs in this tick.
        const double now = m_clock->GetTime();
        // Looks at the front afresh on each pass, because a running task may queue or cancel
        // others and so change what is first. With the clock at 10.0, tasks due at 4.0 and 10.0
        // run in that order and one due at 10.1 stays.
        while (!m_queue.empty() && m_queue.begin()->first <= now) {
            // Taken out of queue and index before it runs, so the task can queue itself again; the
            // local pointer keeps it alive until Execute returns.
            ScheduledTaskPtr task = Unlink(m_queue.begin());
            task->Execute(this);
            ++m_current.tasksRun;
            // The task just run may have paused the clock; the remaining due tasks then stay
            // queued until a tick finds it running again.
            if (m_clock->IsPaused()) break;
        }
    }
    ++m_current.ticks;
    if (m_entityManager != nullptr) m_current.entityTicks += m_entityManager->GetEntityCount();
    // Done after the task loop but with m_inTick still set, so a DestroyEntity call reached from
    // the clearing is put off as well.
    if (m_clearOwnedEntities) {
        ClearOwnedEntities();
        m_clearOwnedEntities = false;
    }
    const double master = GetManager() != nullptr ? GetManager()->GetMasterClock().GetTime() : 0.0;
    if (master - m_lastStatsRoll >= m_statsDumpInterval) RollStatistics(master);
    // Cleared before the collected destroys run, so a destroy that one of them asks for through
    // DestroyEntity happens directly instead of waiting for another tick.
    m_inTick = false;
    EntitySet destroys;
    // The loop walks a set of its own, which no later change to m_deferredDestroys can disturb.
    destroys.swap(m_deferredDestroys);
    for (const auto& entity : destroys) {
        // An entity that has left its manager since the request is passed over.
        if (entity->GetEntityManager() != nullptr) entity->Destroy();
    }
    return tov::kStepPending;
}

void Scheduler::ClearOwnedEntities() {
    if (m_entityManager == nullptr) return;
    // The owned entities are collected and held first, because removing one during the walk could
    // break the step from it to the next entity.
    std::vector<EntityPtr, tov::StdAllocator<EntityPtr>> owned;
    for (Entity* entity = m_entityManager->GetFirstEntity(); entity != nullptr;
         entity = m_entityManager->GetNextEntity(entity)) {
        if (entity->IsOwned()) owned.emplace_back(entity);
    }
    for (const EntityPtr& entity : owned) m_entityManager->RemoveEntity(entity);
    if (m_messageService != nullptr) {
        tov::IMessagePtr cleared(new SchedulerClearedMessage());
        // Posted for the next tick, after the removals above, so its receivers hear of the
        // clearing only once it is over.
        m_messageService->PostNextTick(cleared, tov::InvalidCategory, false);
    }
}

// Adds the counts since the last roll to the totals and starts the next interval at the given
// time, not at a fixed grid. With an interval of 60, a roll at 160.4 makes the next one due at
// 220.4.
void Scheduler::RollStatistics(double masterTime) {
    m_total.ticks += m_current.ticks;
    m_total.entityTicks += m_current.entityTicks;
    m_total.tasksRun += m_current.tasksRun;
    m_current = Statistics();
    m_lastStatsRoll = masterTime;
}

int32_t Scheduler::OnShutdown() {
    TaskQueue queue;
    // Queue and index are emptied before the first Abort, so an Abort that calls Cancel or
    // IsQueued no longer finds these tasks, and the loop's iterators stay valid.
    queue.swap(m_queue);
    m_index.clear();
    for (auto& entry : queue) entry.second->Abort(this);
    queue.clear();
    Map<EventID, ScheduledTaskPtr> replies;
    // Swapped out for the same reason: an Abort may reach m_outstandingReplies while the loop
    // runs.
    replies.swap(m_outstandingReplies);
    for (auto& entry : replies) entry.second->Abort(this);
    replies.clear();
    m_pendingCreations.clear();
    m_deferredDestroys.clear();
    if (m_messageService != nullptr) {
        const tov::Category netServices =
            tov::Category::MakeServicePublicCategory(kNetServicesBaseID, kPublicNetID);
        const tov::Category own = tov::Category::MakeServicePublicCategory(kClassID, kPublicNetID);
        m_messageService->Unsubscribe(this, &netServices, false);
        m_messageService->Unsubscribe(this, &own, false);
        m_messageService->Unsubscribe(this, &tov::InvalidCategory, false);
        // Usable only once HandleNetIDAssigned has set it; before that there is no private
        // subscription to end.
        if (IsUsableCategory(m_privateCategory)) {
            m_messageService->Unsubscribe(this, &m_privateCategory, false);
        }
        m_messageService = nullptr;
    }
    // Brings the counts of the last, unfinished interval into the totals.
    if (GetManager() != nullptr) RollStatistics(GetManager()->GetMasterClock().GetTime());
    for (auto& entry : m_runtimesByName) entry.second->Shutdown();
    // Both maps refer to the same runtimes, so both are cleared, after the shutdown calls have
    // gone through the one by name.
    m_runtimesByName.clear();
    m_runtimesByType.clear();
    m_entityManager = nullptr;
    SchedulerContext::SetServiceManager(nullptr);
    if (m_clock != nullptr) {
        if (GetManager() != nullptr) GetManager()->UnregisterClock(m_clock);
        delete m_clock;
        // With the clock gone, GetTime gives 0.0 and Enqueue and both Register calls for waiting
        // tasks return false.
        m_clock = nullptr;
    }
    return tov::kStepComplete;
}

//===-- [Queue] ----------------------------------------------------------===//

double Scheduler::GetTime() const {
    return m_clock != nullptr ? m_clock->GetTime() : 0.0;
}

void Scheduler::Pause(bool paused) {
    if (m_clock == nullptr) return;
    if (paused) {
        m_clock->Pause();
    } else {
        m_clock->Resume();
    }
}

bool Scheduler::Enqueue(ScheduledTask* task) {
    if (m_clock == nullptr || task == nullptr) return false;
    // Due times come from scripts and streams: one that is no number (or an
    // infinity) would break the queue's order and stall it, so it means now.
    if (task->GetDueTime() == 0.0 || !std::isfinite(task->GetDueTime()))
        task->SetDueTime(m_clock->GetTime());
    // Inserted after every task due at the same time or earlier.
    auto position = m_queue.emplace(task->GetDueTime(), ScheduledTaskPtr(task));
    // The iterator stays valid while other tasks come and go, which is what lets Cancel go
    // straight from an id to its place. GetID draws the id here if it was put off, and a second
    // task under the same id takes over the entry.
    m_index.insert_or_assign(task->GetID(), position);
    return true;
}

// Copies the pointer before erasing, since the erase ends the queue's own hold on the task. The
// position must belong to m_queue and is no longer valid afterwards.
ScheduledTaskPtr Scheduler::Unlink(TaskQueue::iterator position) {
    ScheduledTaskPtr task = position->second;
    auto indexed = m_index.find(task->GetID());
    // The entry is dropped only if it names this very position: when a later task was queued under
    // the same id, the entry is that task's and has to stay.
    if (indexed != m_index.end() && indexed->second == position) m_index.erase(indexed);
    m_queue.erase(position);
    return task;
}

// Covers the queue alone; a task that waits for a reply or a creation gives false.
bool Scheduler::IsQueued(EventID id) const {
    return m_index.count(id) != 0;
}

// Searches the queue first and then the tasks waiting for a reply; a task waiting for an entity's
// creation is not looked for. Either way the task is out of its map before Abort runs, with a
// local pointer holding it, so a nested Cancel cannot abort it twice from the same entry.
bool Scheduler::Cancel(EventID id) {
    auto indexed = m_index.find(id);
    if (indexed != m_index.end()) {
        ScheduledTaskPtr task = Unlink(indexed->second);
        task->Abort(this);
        return true;
    }
    auto waiting = m_outstandingReplies.find(id);
    if (waiting != m_outstandingReplies.end()) {
        ScheduledTaskPtr task = waiting->second;
        m_outstandingReplies.erase(waiting);
        task->Abort(this);
        return true;
    }
    return false;
}

bool Scheduler::RegisterOutstandingEvent(EventID eventId, ScheduledTask* task) {
    if (m_clock == nullptr || task == nullptr) return false;
    // Keyed by the event asked about, which need not be the task's own id; a second task for the
    // same event replaces the first.
    m_outstandingReplies.insert_or_assign(eventId, ScheduledTaskPtr(task));
    return true;
}

bool Scheduler::RegisterPendingCreation(EntityID entityId, ScheduledTask* task) {
    if (m_clock == nullptr || task == nullptr) return false;
    // Keyed by the entity waited for, so one task at most waits for each entity id.
    m_pendingCreations.insert_or_assign(entityId, ScheduledTaskPtr(task));
    return true;
}

void Scheduler::OnReply(EventMessage* reply) {
    if (reply == nullptr || reply->GetKind() != kEventMessageReply) return;
    auto waiting = m_outstandingReplies.find(reply->GetEventID());
    if (waiting == m_outstandingReplies.end()) return;
    ScheduledTaskPtr task = waiting->second;
    // Removed before HandleReply, so a repeated reply finds nothing and the task may register
    // again for the same event.
    m_outstandingReplies.erase(waiting);
    // Zero means now to Enqueue: a task that was due at 30.0 and gets its reply at 12.5 is queued
    // at 12.5.
    task->SetDueTime(0.0);
    if (task->HandleReply(this, reply)) {
        Enqueue(task);
    } else {
        task->Abort(this);
    }
}

void Scheduler::HandleEntityFactoryResponse(EntityFactoryResponse* response, const tov::Category&) {
    if (response == nullptr) return;
    auto waiting = m_pendingCreations.find(response->GetEntityID());
    if (waiting == m_pendingCreations.end()) return;
    ScheduledTaskPtr task = waiting->second;
    m_pendingCreations.erase(waiting);
    task->SetDueTime(0.0);
    // Told of the entity before it is queued, so whatever it takes from the response is in place
    // when Execute runs. Unlike a reply, a creation has no result that could drop the task.
    task->HandleEntityCreated(response);
    if (m_clock != nullptr) Enqueue(task);
}

void Scheduler::HandleNetIDAssigned(tov::AssignNetIDMessage* message, const tov::Category&) {
    if (message == nullptr) return;
    m_netId = message->GetNetID();
    SetEntityIDNetID(m_netId);
    if (m_messageService != nullptr) {
        if (IsUsableCategory(m_privateCategory)) {
            // Has to run while m_privateCategory still holds the old net id; once it is replaced
            // below, the former subscription could no longer be named.
            m_messageService->Unsubscribe(this, &m_privateCategory, false);
        }
        m_privateCategory = tov::Category(tov::Category::kUsagePrivate, m_netId, kClassID);
        m_messageService->Subscribe(this, &m_privateCategory, 0, false);
    }
    // Entity ids and event ids are both built on the net id, so this goes along with
    // SetEntityIDNetID above.
    SetEventIDBase(m_shardId, m_netId);
}

//===-- [Entities] -------------------------------------------------------===//

void Scheduler::HandleEntityMessage(Entity* entity, EventMessage* message) {
    if (entity == nullptr || message == nullptr) return;
    switch (message->GetKind()) {
        case kEventMessageEvent:
            if (!entity->CanExecuteBehaviorByID(message->GetBehaviorID(), this)) return;
            // Attached before the event is handed over, so the entity already has its scheduler
            // when it handles the message.
            entity->AttachScheduler(this);
            entity->OnEventMessage(message);
            return;
        case kEventMessageCancel:
            entity->CancelEvent(message->GetEventID());
            return;
        case kEventMessageReply:
            // A reply is matched by its event id alone; the entity it came in through plays no
            // part.
            OnReply(message);
            return;
        default:
            return;
    }
}

Entity* Scheduler::FindEntity(EntityID id) const {
    return m_entityManager != nullptr ? m_entityManager->LookupEntity(id) : nullptr;
}

Entity* Scheduler::FindOwnedEntity(EntityID id) const {
    Entity* entity = FindEntity(id);
    return entity != nullptr && entity->IsOwned() ? entity : nullptr;
}

void Scheduler::SubscribeEntity(Entity* entity, const tov::Category& category) {
    if (m_messageService != nullptr && entity != nullptr) {
        m_messageService->Subscribe(entity, &category, 0, false);
    }
}

void Scheduler::UnsubscribeEntity(Entity* entity, const tov::Category& category) {
    if (m_messageService != nullptr && entity != nullptr) {
        m_messageService->Unsubscribe(entity, &category, false);
    }
}

// False for an id that is unknown, not owned or already being destroyed. True can also mean that
// the destroy is only put off to the end of the tick.
bool Scheduler::DestroyEntityByID(EntityID id) {
    Entity* entity = FindOwnedEntity(id);
    if (entity == nullptr || entity->IsDestroyInProgress()) return false;
    return DestroyEntity(entity);
}

bool Scheduler::DestroyEntity(Entity* entity) {
    if (entity == nullptr || !entity->IsOwned()) return false;
    // During a tick the entity's behaviour may be running: its destroy waits
    // for the end of the tick, however often it is asked for.
    if (m_inTick) {
        m_deferredDestroys.emplace(entity);
        return true;
    }
    entity->Destroy();
    return true;
}

//===-- [Scripts] --------------------------------------------------------===//

bool Scheduler::RegisterScriptRuntime(const tov::utf8string& name, uint32_t behaviorType,
                                      ISchedulerScripting* runtime) {
    // A name can be taken once, and a refused call changes neither map.
    if (runtime == nullptr || m_runtimesByName.count(name) != 0) return false;
    m_runtimesByName.emplace(name, runtime);
    // A behaviour type, unlike a name, can be registered again: the latest runtime then serves it.
    m_runtimesByType.insert_or_assign(behaviorType, runtime);
    return true;
}

ISchedulerScripting* Scheduler::GetScriptRuntime(uint32_t behaviorType) const {
    auto found = m_runtimesByType.find(behaviorType);
    return found != m_runtimesByType.end() ? found->second.Get() : nullptr;
}

int32_t Scheduler::GetScriptRuntimeState(uint32_t behaviorType) const {
    ISchedulerScripting* runtime = GetScriptRuntime(behaviorType);
    return runtime != nullptr ? runtime->GetState() : 2;
}

bool Scheduler::ExecuteScriptBehavior(PendingBehavior* pendingBehavior) {
    BehaviorDescriptor* behavior =
        pendingBehavior != nullptr ? pendingBehavior->GetCurrentBehavior() : nullptr;
    if (behavior == nullptr) return false;
    ISchedulerScripting* runtime = GetScriptRuntime(behavior->GetType());
    if (runtime == nullptr) return false;
    // A runtime that is not ready yet counts as success although no script has run; false is kept
    // for a missing behaviour, a missing runtime or a failed run.
    if (runtime->GetState() != kScriptRuntimeReady) return true;
    return runtime->ExecuteBehavior(pendingBehavior);
}

PendingBehaviorPtr Scheduler::MakeImmediateRecord(Entity* entity, tov::DataStream* arguments, EventID id,
                                                  EntityID replyTo) {
    // Takes the last kept record: with a count of 3, slot 2 is moved out and the count becomes 2.
    // With none kept, a new one is made.
    PendingBehaviorPtr record = m_keptImmediateCount > 0 ? std::move(m_keptImmediate[--m_keptImmediateCount])
                                                         : PendingBehaviorPtr(new PendingBehavior());
    // The id is not counted as live while only the call holds the record.
    record->Reinit(entity, arguments, 0.0, id, replyTo, 0, true, false);
    return record;
}

// The call of one admitted builtin while it has no record: makes the record
// the first time it is asked for, as MakeImmediateRecord and RunBuiltin would
// have left it at that point (the behaviour held, counted as running).
class Scheduler::AdmittedCall final : public RunningRecordSource {
public:
    AdmittedCall(Scheduler* scheduler, Entity* entity, BehaviorDescriptor* descriptor,
                 tov::DataStream* arguments, EventID id, EntityID replyTo)
        : m_scheduler(scheduler),
          m_entity(entity),
          m_descriptor(descriptor),
          m_arguments(arguments),
          m_id(id),
          m_replyTo(replyTo) {}
    PendingBehavior* MakeRunningRecord() override {
        if (record == nullptr) {
            // Made once per call; later requests get the same record, so everyone who asks shares
            // one set of wait flags.
            record = m_scheduler->MakeImmediateRecord(m_entity, m_arguments, m_id, m_replyTo);
            // Adopts instead of admitting, because AdmitImmediate has already counted this call in
            // the entity's running count.
            record->AdoptAdmittedBuiltin(m_descriptor);
        }
        return record.Get();
    }

    // Public so that CallAdmittedBuiltin can see, after the run, whether anyone asked for it.
    PendingBehaviorPtr record;

private:
    // The scheduler, entity and arguments are plain pointers here, kept alive by the holds
    // CallAdmittedBuiltin takes before it makes this object.
    Scheduler* m_scheduler;
    Entity* m_entity;
    BehaviorDescriptor* m_descriptor;
    tov::DataStream* m_arguments;
    EventID m_id;
    EntityID m_replyTo;
};

// The entity's side of an admitted call, defined here with its only caller
// so that the call of every frame makes no calls for them.
bool Entity::AdmitImmediate() {
    // A refusal leaves the count as it was, so the caller owes no end step. With a limit of 1 and
    // one behaviour running, the next call is refused.
    if (m_scheduler == nullptr || m_runningCount >= m_scheduler->GetMaxThread()) return false;
    ++m_runningCount;
    return true;
}

bool Entity::EndAdmittedImmediate() {
    // With work queued or deferred the count stays raised, since the entity's full end step is
    // still to come through the record.
    if (HasQueued() || HasDeferred()) return false;
    --m_runningCount;
    return true;
}

// RunBuiltin's steps for a call the entity admitted: the entity and the
// arguments held as the record holds them, the running stack, the run, and
// the end through the record only when one was made or the end needs it.
void Scheduler::CallAdmittedBuiltin(Entity* entity, BehaviorDescriptor* descriptor, IBuiltinModel* component,
                                    tov::DataStream* arguments, EventID id, EntityID replyTo) {
    // Held for the whole call, because the behaviour may let go of the last other reference to the
    // scheduler, the entity or the arguments.
    tov::SmartPointer<Scheduler> self(this);
    EntityPtr heldEntity(entity);
    tov::DataStreamPtr heldArguments(arguments);
    AdmittedCall call(this, entity, descriptor, arguments, id, replyTo);
    // Puts a local object on the running stack, so the matching PopRunning must be reached before
    // this method returns, also when Resolve fails.
    SchedulerContext::PushRunning(&call);
    bool success = descriptor->Resolve();
    if (success) {
        if (arguments != nullptr) arguments->Reset();
        success = component->ExecuteBehavior(descriptor, arguments);
    }
    SchedulerContext::PopRunning(&call);
    // The record is tested first because EndAdmittedImmediate lowers the running count: where a
    // record exists, its own end does the counting, and doing both would count one call's end
    // twice.
    if (call.record == nullptr && entity->EndAdmittedImmediate()) return;
    EndAdmittedWithRecord(call, success);
}

void Scheduler::EndAdmittedWithRecord(AdmittedCall& call, bool success) {
    // Makes a record only if the run has not; from there the end is the same for both cases.
    call.MakeRunningRecord();
    call.record->EndBuiltin(success);
    ReturnImmediateRecord(call.record);
}

// Flattened: the admission, the running stack, the builtin's run and the
// end are one body, as they run for every immediate call.
[[gnu::flatten]] void Scheduler::CallImmediate(Entity* entity, BehaviorDescriptor* descriptor,
                                               IBuiltinModel* component, tov::DataStream* arguments,
                                               EventID id, EntityID replyTo) {
    // AdmitImmediate stands last because it raises the running count: a test failing after it
    // would leave the entity counted with nothing to end it. A refused call goes on with a record,
    // which can outlast the call.
    if (component != nullptr && entity != nullptr && descriptor->GetInvocationOrder().empty() &&
        entity->AdmitImmediate()) {
        CallAdmittedBuiltin(entity, descriptor, component, arguments, id, replyTo);
        return;
    }
    CallWithRecord(entity, descriptor, component, arguments, id, replyTo);
}

// Flattened as well: the record's set-up, the builtin's run and the record's
// return are one body.
[[gnu::flatten]] void Scheduler::CallWithRecord(Entity* entity, BehaviorDescriptor* descriptor,
                                                IBuiltinModel* component, tov::DataStream* arguments,
                                                EventID id, EntityID replyTo) {
    tov::SmartPointer<Scheduler> self(this);
    PendingBehaviorPtr record = MakeImmediateRecord(entity, arguments, id, replyTo);
    // RunBuiltin handles exactly one behaviour, so a descriptor with an invocation order takes the
    // general way, where AddBehavior may turn it into several.
    if (component != nullptr && descriptor->GetInvocationOrder().empty()) {
        record->RunBuiltin(descriptor, component);
    } else {
        record->AddBehavior(descriptor);
        record->Execute(this);
    }
    ReturnImmediateRecord(record);
}

void Scheduler::ReturnImmediateRecord(PendingBehaviorPtr& record) {
    if (record == nullptr) return;
    // The count tells whether anyone else holds the record, which works only because the caller's
    // pointer comes by reference: a copy would raise it to 2 and no record would ever be kept.
    if (record->GetRefCount() != 1) {
        // Something keeps the invocation past its call (a wait, a deferral,
        // a script): from now on its id is live like any task's.
        record->CountID();
    } else if (m_keptImmediateCount < kKeptImmediateRecords) {
        // Only the caller's hold left: the run is over and nothing waits on it.
        record->Recycle();
        // Recycle has to come before this, since Reinit requires a record that holds no entity.
        // The move empties the caller's pointer and passes its reference to the slot.
        m_keptImmediate[m_keptImmediateCount++] = std::move(record);
    }
    // Ends the caller's hold in the remaining cases: a record kept elsewhere lives on, and one
    // that found all slots full is destroyed here.
    record = nullptr;
}

}  // namespace tun
