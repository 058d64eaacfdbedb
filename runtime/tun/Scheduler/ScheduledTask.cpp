// The task base: its id stays counted as live while the task exists.
#include "runtime/tun/Scheduler/ScheduledTask.h"

#include "runtime/tun/Entities/IdGenerators.h"

TOV_IMPLEMENT_CLASS(tun::ScheduledTask, tov::IBase)

namespace tun {

ScheduledTask::~ScheduledTask() {
    ReleaseEventID(m_id);
}

void ScheduledTask::SetID(EventID id) {
    if (id == m_id) return;
    RetainEventID(id);
    ReleaseEventID(m_id);
    m_id = id;
}

}  // namespace tun
