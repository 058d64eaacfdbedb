// The scheduler's process-wide context.
#include "runtime/tun/Scheduler/SchedulerContext.h"

#include <vector>

#include "tov/Services/ServiceManager.h"

namespace tun {

namespace {

// A running call: its record, or the source that makes it when asked.
struct Running {
    PendingBehavior* record;
    RunningRecordSource* source;
};

struct Context {
    tov::SmartPointer<tov::ServiceManager> serviceManager;
    std::vector<Running, tov::StdAllocator<Running>> running;
};

// Never destroyed: the stack lives in the foundation's allocator, which may
// be gone before exit-time destructors would run (the union's destructor
// leaves its member alone). Constant-initialised, so the stack's push and
// pop of every immediate call test no guard.
union ContextStorage {
    constexpr ContextStorage() : context() {}
    ~ContextStorage() {}
    Context context;
};
constinit ContextStorage g_context;

Context& GetContext() { return g_context.context; }

}  // namespace

tov::ServiceManager* SchedulerContext::GetServiceManager() {
    return GetContext().serviceManager.Get();
}

void SchedulerContext::SetServiceManager(tov::ServiceManager* manager) {
    GetContext().serviceManager = manager;
}

void SchedulerContext::PushRunning(PendingBehavior* pendingBehavior) {
    GetContext().running.push_back({pendingBehavior, nullptr});
}

void SchedulerContext::PopRunning(PendingBehavior* pendingBehavior) {
    auto& running = GetContext().running;
    if (!running.empty() && running.back().record == pendingBehavior) running.pop_back();
}

void SchedulerContext::PushRunning(RunningRecordSource* source) {
    GetContext().running.push_back({nullptr, source});
}

void SchedulerContext::PopRunning(RunningRecordSource* source) {
    auto& running = GetContext().running;
    if (!running.empty() && running.back().source == source) running.pop_back();
}

PendingBehavior* SchedulerContext::GetRunning() {
    auto& running = GetContext().running;
    if (running.empty()) return nullptr;
    Running& top = running.back();
    if (top.record == nullptr && top.source != nullptr) top.record = top.source->MakeRunningRecord();
    return top.record;
}

}  // namespace tun
