// The scheduler's process-wide context.
#include "runtime/tun/Scheduler/SchedulerContext.h"

#include <vector>

#include "tov/Services/ServiceManager.h"

namespace tun {

namespace {

struct Context {
    tov::SmartPointer<tov::ServiceManager> serviceManager;
    std::vector<PendingBehavior*, tov::StdAllocator<PendingBehavior*>> running;
};

// Never destroyed: the stack lives in the foundation's allocator, which may
// be gone before exit-time destructors would run.
Context& GetContext() {
    static Context* context = tov::NewObject<Context>();
    return *context;
}

}  // namespace

tov::ServiceManager* SchedulerContext::GetServiceManager() {
    return GetContext().serviceManager.Get();
}

void SchedulerContext::SetServiceManager(tov::ServiceManager* manager) {
    GetContext().serviceManager = manager;
}

void SchedulerContext::PushRunning(PendingBehavior* pendingBehavior) {
    GetContext().running.emplace_back(pendingBehavior);
}

void SchedulerContext::PopRunning(PendingBehavior* pendingBehavior) {
    auto& running = GetContext().running;
    if (!running.empty() && running.back() == pendingBehavior) running.pop_back();
}

PendingBehavior* SchedulerContext::GetRunning() {
    auto& running = GetContext().running;
    return running.empty() ? nullptr : running.back();
}

}  // namespace tun
