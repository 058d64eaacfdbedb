// A task of the scheduler's queue: due at a time of the scheduler's clock,
// run, dropped, answered by a reply, or woken by an entity's creation.
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"

namespace tun {

class EntityFactoryResponse;
class EventMessage;
class Scheduler;

// Counted plainly: tasks belong to the main thread. A task's id is counted as
// live (IdGenerators.h) for as long as the task exists, so a wrapped event id
// is never handed to a second task.
class ScheduledTask : public tov::IBase {
    TOV_DECLARE_CLASS(ScheduledTask, 0xE0010015)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    ~ScheduledTask() override;

    // The task is due.
    virtual void Execute(Scheduler* scheduler) = 0;
    // The task is dropped without running (shutdown, cancel).
    virtual void Abort(Scheduler* scheduler) = 0;
    // A reply for the task's event arrived: true puts the task back in the
    // queue due now, false drops it.
    virtual bool HandleReply(Scheduler* scheduler, EventMessage* reply) = 0;
    // The entity the task waited for exists.
    virtual void HandleEntityCreated(EntityFactoryResponse* response) {}

    EventID GetID() const { return m_idToDraw ? DrawID() : m_id; }
    // The id, counted as live while the task keeps it.
    void SetID(EventID id);
    // The id of an immediate call's record, not entered among the live ids:
    // drawn from the generator, it is no other task's, and it stays the
    // call's alone while the call runs. CountID enters it once the record
    // outlives its call (a wait, a deferral, a script that keeps it).
    void SetUncountedID(EventID id);
    // The same with an id drawn only when it is first asked for (GetID,
    // CountID): most immediate calls end without anyone asking, and then
    // draw none.
    void SetUncountedIDToDraw();
    void CountID();
    bool IsIDCounted() const { return m_idCounted; }
    // Seconds of the scheduler's clock; 0 means "now".
    double GetDueTime() const { return m_dueTime; }
    void SetDueTime(double dueTime) { m_dueTime = dueTime; }

protected:
    ScheduledTask() = default;

private:
    EventID DrawID() const;

    mutable EventID m_id = 0;
    mutable bool m_idToDraw = false;
    bool m_idCounted = false;
    double m_dueTime = 0.0;
};

using ScheduledTaskPtr = tov::SmartPointer<ScheduledTask>;

}  // namespace tun
