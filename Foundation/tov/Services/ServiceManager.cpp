// The service manager's registration, frame loop and shutdown.
#include "tov/Services/ServiceManager.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <thread>

#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Log/Logger.h"

namespace tov {
namespace {

// Raised by the signal handler, read by the main thread at the end of each
// pass: the first signal's number, and how many came. Lock-free, so the
// handler may touch them whatever thread it runs on.
std::atomic<int> g_interruptSignal{0};
std::atomic<int> g_interruptCount{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Only async-signal-safe work here: the two counters and nothing else. The
// logger's flush takes locks and may allocate, so it is left to Shutdown.
void HandleInterrupt(int signal) {
    int none = 0;
    g_interruptSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
    g_interruptCount.fetch_add(1, std::memory_order_relaxed);
}

// A shutdown request pushes buffered log entries out, so that nothing logged
// before is lost should the process end early.
void FlushProcessLogger() {
    if (Logger* logger = GetLogger()) logger->Flush();
}

// The class a service declares itself to be: the first entry of its record.
const ClassInfoEntry* DeclaredClass(const ISystemService* service) {
    const ClassInfo* info = service->GetClassDesc();
    return info != nullptr && info->GetCount() > 0 ? &info->GetEntry(0) : nullptr;
}

}  // namespace

TOV_IMPLEMENT_CLASS(ServiceManager, IBase)

void ServiceRecord::ResetTiming() {
    totalTime = 0.0;
    stepCount = 0;
    for (double& sample : recentTimes) sample = 0.0;
    ringPos = kRecentTimeCount - 1;
}

void ServiceRecord::BookStep(double duration) {
    totalTime += duration;
    ++stepCount;
    ringPos = ringPos == kRecentTimeCount - 1 ? 0 : ringPos + 1;
    recentTimes[ringPos] = duration;
}

namespace {
// The stamps of every manager's lookup table; changes are rare (registrations
// and shutdowns), reads of a manager's own stamp plain.
std::atomic<uint64_t> g_lookupStamps{0};
}  // namespace

ServiceManager::ServiceManager() { NoteLookupChange(); }

void ServiceManager::NoteLookupChange() {
    m_registrationStamp = g_lookupStamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ServiceManager::ForgetLookup(ClassID id, const ISystemService* service) {
    auto found = m_byId.find(id);
    if (found == m_byId.end() || found->second != service) return;
    m_byId.erase(found);
    NoteLookupChange();
}

ServiceManager::~ServiceManager() {
    // A service's destructor may still call into the manager: the lookup
    // table is emptied first so that it never hands out a destroyed service,
    // and the lists are taken out so that none is changed while it is cleared.
    m_byId.clear();
    NoteLookupChange();
    while (!m_pending.empty() || !m_services.empty()) {
        RecordList pending;
        RecordList services;
        pending.swap(m_pending);
        services.swap(m_services);
    }
    ClockMap clocks;
    clocks.swap(m_clocks);
    for (auto& entry : clocks) delete entry.second;
}

int32_t ServiceManager::InsertByPriority(const ServiceRecord& record) {
    auto insertAt = m_services.end();
    for (auto it = m_services.begin(); it != m_services.end(); ++it) {
        if (it->classId == record.classId) return 0;
        if (insertAt == m_services.end() && it->priority < record.priority) insertAt = it;
    }
    auto listed = m_services.insert(insertAt, record);
    listed->ResetTiming();
    return 2;
}

int32_t ServiceManager::RegisterSystemService(ClassID id, ISystemService* service,
                                              int32_t priority) {
    if (service == nullptr || id == 0 || GetSystemService(id) != nullptr) return 0;
    ReportClassIdClash(id, service);
    service->m_manager = this;
    ServiceRecord record;
    record.classId = id;
    record.state = kServiceRegistered;
    record.priority = priority;
    record.service = service;
    record.isRegistration = true;
    m_byId[id] = service;
    NoteLookupChange();

    if (!m_inPass) {
        const int32_t result = InsertByPriority(record);
        if (result == 0) {
            ForgetLookup(id, service);
            service->m_manager = nullptr;
        }
        return result;
    }
    // During a pass the list must not change: the service is pre-initialised
    // now and listed after the pass.
    if (service->OnPreInit() != kPreInitSucceeded) {
        ForgetLookup(id, service);
        service->m_manager = nullptr;
        return 0;
    }
    record.state = kServicePreInitialized;
    m_pending.push_back(record);
    return 1;
}

void ServiceManager::ReportClassIdClash(ClassID id, const ISystemService* service) const {
    // Two classes with one id fool every lookup by that id: the interface
    // query answers yes for the wrong class and the caller casts to it.
    const ClassInfoEntry* mine = DeclaredClass(service);
    if (mine == nullptr) return;
    for (const auto& [otherId, other] : m_byId) {
        const ClassInfoEntry* theirs = DeclaredClass(other);
        if (theirs == nullptr || theirs->id != mine->id || theirs->info == mine->info) continue;
        TOV_LOG(kLogErr0,
                "services: %s (registered as 0x%08X) and %s (registered as 0x%08X) both declare "
                "class id 0x%08X",
                mine->name, unsigned(id), theirs->name, unsigned(otherId), unsigned(mine->id));
        return;
    }
}

int32_t ServiceManager::RegisterSystemServiceDefault(ClassID id, ISystemService* service) {
    if (service == nullptr) return 0;
    return RegisterSystemService(id, service, service->m_priority);
}

void ServiceManager::UnregisterSystemService(ClassID id) {
    if (id == 0) return;
    auto found = m_byId.find(id);
    if (found == m_byId.end()) return;
    UnregisterSystemService(found->second);
}

void ServiceManager::UnregisterSystemService(ISystemService* service) {
    if (service == nullptr) return;
    bool known = false;
    for (const auto& entry : m_byId) known = known || entry.second == service;
    if (!known) return;
    ServiceRecord request;
    request.classId = 0;
    request.state = 0;
    request.priority = kDefaultServicePriority;
    request.service = service;
    request.isRegistration = false;
    m_pending.push_back(request);
}

ISystemService* ServiceManager::GetSystemService(ClassID id) const {
    auto found = m_byId.find(id);
    return found != m_byId.end() ? found->second : nullptr;
}

void ServiceManager::Run() {
    while (m_state != kManagerDone) {
        RunOnce();
        const uint32_t pause = m_deactivated ? m_deactivatedSleepMs : m_sleepMs;
        if (pause != kNoSleep) SystemSleep(pause);
    }
}

void ServiceManager::SystemSleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool ServiceManager::AllListedServicesPast(ClassID onlyId, bool anyId, int32_t state) const {
    for (const ServiceRecord& record : m_services) {
        if (!anyId && record.classId != onlyId) continue;
        if (record.state <= state) return false;
    }
    return true;
}

// Once the manager is done no service is stepped again, so waiting longer
// for a service that is still short of the goal could never end.
void ServiceManager::RunUntilAllInitialized() {
    if (m_state < kManagerCreated) m_state = kManagerCreated;
    do {
        RunOnce();
    } while (!AllListedServicesPast(0, true, kServicePreInitialized) && m_state != kManagerDone);
}

void ServiceManager::RunUntilInitialized(ClassID id) {
    if (m_state < kManagerCreated) m_state = kManagerCreated;
    do {
        RunOnce();
    } while (!AllListedServicesPast(id, false, kServicePreInitialized) && m_state != kManagerDone);
}

void ServiceManager::RunOnce() {
    m_masterClock.Update(0.0);
    const double masterTime = m_masterClock.GetCurrentTime();
    for (auto& entry : m_clocks) entry.second->Update(masterTime);
    if (m_state < kManagerCreated) m_state = kManagerCreated;
    UpdateServices();
    ProcessPendingRegistrations();
}

// A service whose OnShutdown keeps failing stays in state 6 for good and,
// answering no "pending", does not hold up the manager's state 7. Waiting for
// it to reach state 7 would never end: once the manager is done nothing is
// stepped any more, and every listed service short of state 7 is then one
// that failed its shutdown, so the wait ends there.
bool ServiceManager::ShutdownSettled() const {
    if (m_state == kManagerDone) return true;
    for (const ServiceRecord& record : m_services) {
        if (record.state != kServiceShutDown) return false;
    }
    return true;
}

void ServiceManager::ShutdownAndWait() {
    Shutdown(0);
    do {
        RunOnce();
    } while (!ShutdownSettled());
    FlushProcessLogger();
}

void ServiceManager::Shutdown(int32_t) {
    m_quitRequested = true;
    // Inside a pass the end of the pass moves the state.
    if (!m_inPass && m_state < kManagerShuttingDown) m_state = kManagerShuttingDown;
    FlushProcessLogger();
}

void ServiceManager::InstallSignalHandlers() {
    struct sigaction action = {};
    action.sa_handler = &HandleInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool ServiceManager::IsInterruptRequested() {
    return g_interruptCount.load(std::memory_order_relaxed) > 0;
}

void ServiceManager::RequestInterrupt() {
    g_interruptCount.fetch_add(1, std::memory_order_relaxed);
}

int ServiceManager::GetInterruptSignal() {
    return g_interruptSignal.load(std::memory_order_relaxed);
}

bool ServiceManager::InterruptEndsThePass() const {
    const int count = g_interruptCount.load(std::memory_order_relaxed);
    // A second signal ends the run even while a service holds the first.
    return count > 1 || (count == 1 && !m_interruptHeld);
}

void ServiceManager::ProcessPendingRegistrations() {
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const ServiceRecord entry = *it;
        int32_t answer;
        if (entry.isRegistration) {
            answer = InsertByPriority(entry);
            if (answer == 0) ForgetLookup(entry.classId, entry.service.Get());
        } else {
            answer = ProcessPendingUnregistration(entry);
        }
        if (answer == 1) {
            ++it;
        } else {
            it = m_pending.erase(it);
        }
    }
}

int32_t ServiceManager::ProcessPendingUnregistration(const ServiceRecord& request) {
    for (auto it = m_services.begin(); it != m_services.end(); ++it) {
        if (it->service.Get() != request.service.Get()) continue;
        if (it->state == kServiceShuttingDown) return 1;
        if (it->state == kServiceShutDown) {
            ForgetLookup(it->classId, it->service.Get());
            m_services.erase(it);
            return 2;
        }
        it->state = kServiceShuttingDown;
        return 1;
    }
    return 0;
}

void ServiceManager::UpdateServices() {
    m_inPass = true;
    if (m_state == kManagerPreInitialized) {
        m_state = kManagerRunning;
        ReadConfig();
    }
    int32_t pendingCount = 0;
    if (m_state == kManagerShuttingDown) {
        for (auto it = m_services.rbegin(); it != m_services.rend(); ++it) {
            if (StepService(*it)) ++pendingCount;
        }
    } else {
        for (ServiceRecord& record : m_services) {
            if (StepService(record)) ++pendingCount;
        }
    }
    if (m_state == kManagerCreated) {
        m_state = kManagerPreInitialized;
    } else if (pendingCount == 0 && m_state == kManagerShuttingDown) {
        m_state = kManagerDone;
    }
    if ((m_quitRequested || InterruptEndsThePass()) && m_state < kManagerShuttingDown) {
        m_state = kManagerShuttingDown;
        // The interrupt's flush, here on the main thread rather than in the handler.
        if (!m_quitRequested) FlushProcessLogger();
    }
    m_inPass = false;
}

int32_t ServiceManager::CallStep(ServiceRecord& record, bool* countsAsPending) {
    ISystemService* service = record.service.Get();
    switch (m_state) {
        case kManagerCreated:
            if (record.state != kServiceRegistered) return kStepPending;
            return service->OnPreInit() == kPreInitSucceeded ? kStepComplete : kStepFailed;
        case kManagerRunning:
            switch (record.state) {
                case kServiceRegistered:
                    if (service->OnPreInit() != kPreInitSucceeded) return kStepFailed;
                    record.state = kServicePreInitialized;
                    return service->OnInit();
                case kServicePreInitialized:
                    return service->OnInit();
                case kServiceInitialized:
                    record.state = kServiceTicking;
                    return service->OnTick();
                case kServiceTicking:
                    return service->OnTick();
                case kServiceShuttingDown:
                    return service->OnShutdown();
                default:
                    return kStepPending;
            }
        case kManagerShuttingDown: {
            if (record.state < kServiceRegistered || record.state >= kServiceShutDown) {
                return kStepPending;
            }
            record.state = kServiceShuttingDown;
            const int32_t answer = service->OnShutdown();
            *countsAsPending = answer == kStepPending;
            return answer;
        }
        default:
            return kStepPending;
    }
}

bool ServiceManager::StepService(ServiceRecord& record) {
    const bool timed = m_timingEnabled != 0;
    const double start = timed ? RealTimeClock::GetPreciseTime() : 0.0;
    bool countsAsPending = false;
    const int32_t answer = CallStep(record, &countsAsPending);
    if (answer == kStepFailed) {
        m_hasFailure = true;
        Shutdown(0);
    } else if (answer == kStepComplete) {
        ++record.state;
        if (record.state == kServiceShutDown) record.service->m_manager = nullptr;
    }
    if (timed) record.BookStep(RealTimeClock::GetPreciseTime() - start);
    return countsAsPending;
}

int32_t ServiceManager::GetSystemServiceState(ClassID id) const {
    for (const ServiceRecord& record : m_services) {
        if (record.classId == id) return record.state;
    }
    return 0;
}

const ServiceRecord* ServiceManager::FindServiceRecord(ClassID id) const {
    for (const ServiceRecord& record : m_services) {
        if (record.classId == id) return &record;
    }
    return nullptr;
}

bool ServiceManager::RegisterClock(IClock* clock) {
    if (clock == nullptr) return false;
    return m_clocks.emplace(clock->GetClassID(), clock).second;
}

bool ServiceManager::UnregisterClock(IClock* clock) {
    if (clock == nullptr) return false;
    auto found = m_clocks.find(clock->GetClassID());
    if (found == m_clocks.end() || found->second != clock) return false;
    m_clocks.erase(found);
    return true;
}

IClock* ServiceManager::GetClock(ClassID id) const {
    auto found = m_clocks.find(id);
    return found != m_clocks.end() ? found->second : nullptr;
}

double ServiceManager::GetTime(ClassID id) const {
    const IClock* clock = GetClock(id);
    return clock != nullptr ? clock->GetCurrentTime() : 0.0;
}

void ServiceManager::SetFlags(uint32_t mask, bool on) {
    if (on) {
        m_flags |= mask;
    } else {
        m_flags &= ~mask;
    }
}

void ServiceManager::SetApplicationName(const char* name) {
    m_applicationName = name != nullptr ? name : "";
}

void ServiceManager::ReadConfig() {
    const IConfigManager* config = GetSystemServiceAs<IConfigManager>();
    if (config == nullptr) return;
    // Absent values read as empty texts, which keep the defaults.
    const utf8string sleepText = config->GetValueString("ServiceManager.Sleep");
    const utf8string deactivatedSleepText =
        config->GetValueString("ServiceManager.DeactivatedSleep");
    ApplySleepSettings(sleepText.c_str(), deactivatedSleepText.c_str());
}

void ServiceManager::ApplySleepSettings(const char* sleepText, const char* deactivatedSleepText) {
    ParseSleepSetting(sleepText, &m_sleepMs);
    ParseSleepSetting(deactivatedSleepText, &m_deactivatedSleepMs);
}

bool ServiceManager::ParseSleepSetting(const char* text, uint32_t* milliseconds) {
    if (text == nullptr || text[0] == '\0' || milliseconds == nullptr) return false;
    const char* cursor = text;
    while (*cursor == ' ' || (*cursor >= '\t' && *cursor <= '\r')) ++cursor;
    bool negative = false;
    if (*cursor == '+' || *cursor == '-') negative = *cursor++ == '-';
    // Saturates at the 32-bit signed range, as the runtime's conversion does.
    int64_t value = 0;
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor) {
        value = value * 10 + (*cursor - '0');
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    // A negative count wraps to a huge pause; "-1" is the "no pause" setting.
    *milliseconds = static_cast<uint32_t>(static_cast<int32_t>(value));
    return true;
}

}  // namespace tov
