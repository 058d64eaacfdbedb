// Pending behaviours: admission, running the behaviour list by type, waits
// and the end step; and the task that waits for a reply's callback.
#include "runtime/tun/Scheduler/PendingBehavior.h"

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/IdGenerators.h"
#include "runtime/tun/Messages/EventMessage.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"

TOV_IMPLEMENT_CLASS(tun::PendingBehavior, tun::ScheduledTask)

namespace tun {

PendingBehavior::PendingBehavior(Entity* entity, tov::DataStream* arguments, double dueTime,
                                 EventID id, EntityID replyTo, int32_t lifecycleStep,
                                 bool immediate) {
    Reinit(entity, arguments, dueTime, id, replyTo, lifecycleStep, immediate);
}

// Gives back the reference taken in Reinit. After Recycle the pointer is null, so nothing is
// released twice.
PendingBehavior::~PendingBehavior() {
    if (m_entity != nullptr) m_entity->DecRefCount();
}

// Expects a new or recycled object: it neither releases an earlier entity nor empties the
// behaviour list.
void PendingBehavior::Reinit(Entity* entity, tov::DataStream* arguments, double dueTime, EventID id,
                             EntityID replyTo, int32_t lifecycleStep, bool immediate, bool countedId) {
    m_entity = entity;
    if (m_entity != nullptr) m_entity->IncRefCount();
    m_arguments = arguments;
    m_replyTo = replyTo;
    m_lifecycleStep = lifecycleStep;
    // Assigned, not merged, so blocking and wait marks from an earlier use disappear.
    m_flags = immediate ? kPendingImmediate : 0;
    // A counted id is fixed here, generated when the caller passes 0. An uncounted 0 generates
    // nothing at this point and is only marked through SetUncountedIDToDraw.
    if (countedId) {
        SetID(id != 0 ? id : GenerateEventID());
    } else if (id != 0) {
        SetUncountedID(id);
    } else {
        SetUncountedIDToDraw();
    }
    SetDueTime(dueTime);
}

void PendingBehavior::Recycle() {
    m_behaviors.clear();
    m_arguments = nullptr;
    m_replyTo = 0;
    m_lifecycleStep = 0;
    m_flags = 0;
    SetUncountedID(0);
    SetDueTime(0.0);
    // The member is cleared before the release, since this may be the last reference and code run
    // by the entity's destruction must not find it here.
    Entity* entity = m_entity;
    m_entity = nullptr;
    if (entity != nullptr) entity->DecRefCount();
}

// Without an invocation order the descriptor itself is queued. Otherwise the order names models,
// and each one's behaviour of the same name is queued in that order; with models A, B, C where B
// has none, A's and C's are queued.
void PendingBehavior::AddBehavior(BehaviorDescriptor* descriptor) {
    if (descriptor == nullptr) return;
    auto append = [this](BehaviorDescriptor* behavior) {
        m_behaviors.emplace_back(behavior);
        // One behaviour without the NoBlock trait makes the whole pending behaviour blocking, and
        // the mark stays after that behaviour has left the list.
        if (!behavior->ContainsTrait(BehaviorTrait_NoBlock)) m_flags |= kPendingBlocking;
    };
    const TextList& order = descriptor->GetInvocationOrder();
    if (order.empty()) {
        append(descriptor);
        return;
    }
    FlatModel* model = m_entity != nullptr ? m_entity->GetModel() : nullptr;
    if (model == nullptr) return;
    for (const tov::utf8string& modelName : order) {
        if (BehaviorDescriptor* behavior =
                model->FindBehaviorOfModel(modelName, descriptor->GetName())) {
            append(behavior);
        }
    }
}

void PendingBehavior::Execute(Scheduler* scheduler) {
    // Holds a reference to itself, because the begin and end steps on the entity may drop the last
    // other one.
    PendingBehaviorPtr self(this);
    if (m_entity == nullptr || !m_entity->BeginPendingBehavior(this)) return;
    const bool success = ExecuteBehaviors(scheduler);
    // The case left out is success with a non-empty list: the front behaviour is waiting, and
    // Finish is due only when it is resumed.
    if (!success || m_behaviors.empty()) Finish(success);
}

// Runs one built-in behaviour on a component the caller has already found, which must not be null.
// The steps match ExecuteBehaviors, without the loop and the choice by type.
void PendingBehavior::RunBuiltin(BehaviorDescriptor* descriptor, IBuiltinModel* component) {
    m_behaviors.emplace_back(descriptor);
    if (!descriptor->ContainsTrait(BehaviorTrait_NoBlock)) m_flags |= kPendingBlocking;
    if (m_entity == nullptr || !m_entity->BeginPendingBehavior(this)) return;
    SchedulerContext::PushRunning(this);
    bool success = descriptor->Resolve();
    if (success) {
        if (m_arguments != nullptr) m_arguments->Reset();
        success = component->ExecuteBehavior(descriptor, m_arguments);
    }
    SchedulerContext::PopRunning(this);
    EndBuiltin(success);
}

// Neither calls BeginPendingBehavior nor runs anything: the caller must have done the admission,
// and the counted mark is set directly. EndBuiltin later expects the behaviour at the front.
void PendingBehavior::AdoptAdmittedBuiltin(BehaviorDescriptor* descriptor) {
    m_behaviors.emplace_back(descriptor);
    if (!descriptor->ContainsTrait(BehaviorTrait_NoBlock)) m_flags |= kPendingBlocking;
    m_flags |= kPendingCounted;
}

void PendingBehavior::EndBuiltin(bool success) {
    // A behaviour that waits stays at the front until it is resumed.
    if (success && IsWaiting()) return;
    if (success) m_behaviors.pop_front();
    // Reached on failure too; the failed behaviour then stays in the list but is not run again
    // from here.
    m_entity->EndPendingBehavior(this);
}

void PendingBehavior::Abort(Scheduler*) {
    PendingBehaviorPtr self(this);
    if (m_entity != nullptr) m_entity->EndPendingBehavior(this);
}

bool PendingBehavior::RunBehavior(Scheduler* scheduler, BehaviorDescriptor* behavior) {
    switch (behavior->GetType()) {
        case BehaviorType_C:
        case BehaviorType_Cpp:
            // The function's result is not looked at, so a native behaviour always counts as
            // successful.
            behavior->GetFunction()(m_entity, m_arguments);
            return true;
        case BehaviorType_Builtin: {
            IBuiltinModel* component = m_entity->ComponentForBehavior(*behavior);
            return component != nullptr && component->ExecuteBehavior(behavior, m_arguments);
        }
        // Nothing to run, but it counts as success so that the list moves on; the types below
        // answer false and stop it.
        case BehaviorType_Abstract:
            return true;
        case BehaviorType_Invalid:
        case BehaviorType_Remote:
        case BehaviorType_Virtual:
            return false;
        default:
            // Lua, Python and any type above 8.
            return scheduler != nullptr && scheduler->ExecuteScriptBehavior(this);
    }
}

// Runs from the front until the list is empty, a behaviour waits or one fails. Success therefore
// does not mean done; callers must also check whether the list is empty.
bool PendingBehavior::ExecuteBehaviors(Scheduler* scheduler) {
    PendingBehaviorPtr self(this);
    SchedulerContext::PushRunning(this);
    bool success = true;
    while (!m_behaviors.empty()) {
        BehaviorDescriptor* behavior = m_behaviors.front();
        if (!behavior->Resolve()) {
            success = false;
            break;
        }
        // All behaviours in the list share one argument stream, so it is reset before each of
        // them.
        if (m_arguments != nullptr) m_arguments->Reset();
        if (!RunBehavior(scheduler, behavior)) {
            success = false;
            break;
        }
        // A behaviour that waits stays at the front until it is resumed.
        if (IsWaiting()) break;
        m_behaviors.pop_front();
    }
    // Failures leave the loop by break and not by return, so this pop always matches the push
    // above.
    SchedulerContext::PopRunning(this);
    return success;
}

// Also the resume step. With A, B, C queued and A waiting, Finish(true) drops A and runs B; if B
// waits, it returns without the end step, and the next Finish(true) drops B and runs C.
// Finish(false) runs nothing more and ends at once.
void PendingBehavior::Finish(bool success) {
    PendingBehaviorPtr self(this);
    if (success && !m_behaviors.empty()) {
        m_behaviors.pop_front();
        Scheduler* scheduler = m_entity != nullptr ? m_entity->GetScheduler() : nullptr;
        const bool rest = ExecuteBehaviors(scheduler);
        if (rest && !m_behaviors.empty()) return;
    }
    if (m_entity != nullptr) m_entity->EndPendingBehavior(this);
}

// A pending behaviour whose behaviours all have NoBlock is refused and no flag changes.
bool PendingBehavior::BeginWait(uint8_t flag) {
    if (!IsBlocking()) return false;
    m_flags |= flag;
    return true;
}

// Clears only the given flag and tells whether it was set, so a second call for the same wait
// answers false.
bool PendingBehavior::EndWait(uint8_t flag) {
    const bool wasSet = (m_flags & flag) != 0;
    m_flags &= static_cast<uint8_t>(~flag);
    return wasSet;
}

ReplyCallbackTask::ReplyCallbackTask(Entity* entity, const tov::utf8string& callbackName)
    : m_entity(entity), m_callbackName(callbackName) {
    if (m_entity != nullptr) m_entity->IncRefCount();
    SetID(GenerateEventID());
}

ReplyCallbackTask::~ReplyCallbackTask() {
    if (m_entity != nullptr) m_entity->DecRefCount();
}

// The callback is queued, not called: at time 10.0 with a reply delay of 0.5 it is due at 10.5.
// Without an entity, its manager or a reply, nothing is queued; the answer is false either way.
bool ReplyCallbackTask::HandleReply(Scheduler* scheduler, EventMessage* reply) {
    if (m_entity != nullptr && m_entity->GetEntityManager() != nullptr && reply != nullptr) {
        const double now = scheduler != nullptr ? scheduler->GetTime() : 0.0;
        m_entity->QueueBehaviorByName(m_callbackName, tov::utf8string(), reply->GetArguments(),
                                      now + reply->GetDelay(), 0, reply->GetEntityID());
    }
    return false;
}

}  // namespace tun
