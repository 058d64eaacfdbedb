// The process-wide context that the scheduler fills and the behaviour API
// reads: the service manager, and the stack of pending behaviours that are
// executing now, innermost on top. Main thread only.
#pragma once

#include "runtime/tun/Scheduler/PendingBehavior.h"

namespace tov {
class ServiceManager;
}

namespace tun {

// An immediate call that runs without its record until someone asks for it
// (SchedulerContext::GetRunning): it then makes the record as it stands at
// that point of the call, admitted and running.
class RunningRecordSource {
public:
    virtual PendingBehavior* MakeRunningRecord() = 0;

protected:
    ~RunningRecordSource() = default;
};

class SchedulerContext {
public:
    // Held from the scheduler's pre-initialisation to its shutdown.
    static tov::ServiceManager* GetServiceManager();
    static void SetServiceManager(tov::ServiceManager* manager);

    // The stack holds no reference: whoever pushes a pending behaviour holds
    // it until it pops it again (every immediate call does, at each call).
    static void PushRunning(PendingBehavior* pendingBehavior);
    // Pops only when the pending behaviour is on top.
    static void PopRunning(PendingBehavior* pendingBehavior);
    // The same for a call whose record is made only when asked for; the
    // source stays with its caller until it pops it.
    static void PushRunning(RunningRecordSource* source);
    static void PopRunning(RunningRecordSource* source);
    // The innermost running pending behaviour, or null (a call without its
    // record makes it now).
    static PendingBehavior* GetRunning();
};

}  // namespace tun
