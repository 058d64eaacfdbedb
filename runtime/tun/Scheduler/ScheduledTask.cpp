// The task base: its id stays counted as live while the task exists.
#include "runtime/tun/Scheduler/ScheduledTask.h"

#include "runtime/tun/Entities/IdGenerators.h"

// Keeps each counted id matched by one release, with m_idCounted telling whether this task owes
// it, and draws a put-off id only on first use.
TOV_IMPLEMENT_CLASS(tun::ScheduledTask, tov::IBase)

namespace tun {

ScheduledTask::~ScheduledTask() {
    if (m_idCounted) ReleaseEventID(m_id);
}

EventID ScheduledTask::DrawID() const {
    m_id = GenerateEventID();
    m_idToDraw = false;
    return m_id;
}

void ScheduledTask::SetID(EventID id) {
    m_idToDraw = false;
    if (id == m_id && m_idCounted) return;
    // Retained before the old id is released, so the new one is live before the other goes.
    RetainEventID(id);
    if (m_idCounted) ReleaseEventID(m_id);
    m_id = id;
    m_idCounted = true;
}

void ScheduledTask::SetUncountedID(EventID id) {
    if (m_idCounted) ReleaseEventID(m_id);
    m_id = id;
    m_idToDraw = false;
    m_idCounted = false;
}

void ScheduledTask::SetUncountedIDToDraw() {
    SetUncountedID(0);
    // Set last, because SetUncountedID clears it.
    m_idToDraw = true;
}

void ScheduledTask::CountID() {
    if (m_idCounted) return;
    if (m_idToDraw) DrawID();
    RetainEventID(m_id);
    m_idCounted = true;
}

}  // namespace tun
