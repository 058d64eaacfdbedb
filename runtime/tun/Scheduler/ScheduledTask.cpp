// The task base: its id stays counted as live while the task exists.
#include "runtime/tun/Scheduler/ScheduledTask.h"

#include "runtime/tun/Entities/IdGenerators.h"

TOV_IMPLEMENT_CLASS(tun::ScheduledTask, tov::IBase)

namespace tun {

ScheduledTask::~ScheduledTask() {
    if (m_idCounted) ReleaseEventID(m_id);
}

void ScheduledTask::SetID(EventID id) {
    if (id == m_id && m_idCounted) return;
    RetainEventID(id);
    if (m_idCounted) ReleaseEventID(m_id);
    m_id = id;
    m_idCounted = true;
}

void ScheduledTask::SetUncountedID(EventID id) {
    if (m_idCounted) ReleaseEventID(m_id);
    m_id = id;
    m_idCounted = false;
}

void ScheduledTask::CountID() {
    if (m_idCounted) return;
    RetainEventID(m_id);
    m_idCounted = true;
}

}  // namespace tun
