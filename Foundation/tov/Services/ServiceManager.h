// The one service manager of the process: registers services, lets them find
// each other by class id, advances the clocks and drives every service on the
// main thread, frame by frame, through its lifecycle.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "tov/Memory/Memory.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/IClock.h"
#include "tov/Services/ISystemService.h"
#include "tov/Services/RealTimeClock.h"

namespace tov {

// Manager states (3 and 5 are not used).
constexpr int32_t kManagerCreated = 1;
constexpr int32_t kManagerPreInitialized = 2;
constexpr int32_t kManagerRunning = 4;
constexpr int32_t kManagerShuttingDown = 6;
constexpr int32_t kManagerDone = 7;

// Service states, kept by the manager per service.
constexpr int32_t kServiceRegistered = 1;
constexpr int32_t kServicePreInitialized = 2;
constexpr int32_t kServiceInitialized = 3;
constexpr int32_t kServiceTicking = 4;
constexpr int32_t kServiceFinishedTicking = 5;
constexpr int32_t kServiceShuttingDown = 6;
constexpr int32_t kServiceShutDown = 7;

// Class id under which the configuration manager's interface is registered.
constexpr ClassID kConfigManagerInterfaceID = 0x07000005;

// "No pause at all" as a sleep setting (the text "-1").
constexpr uint32_t kNoSleep = 0xFFFFFFFFu;

// One registered service, or one queued registration or unregistration.
struct ServiceRecord {
    static constexpr int32_t kRecentTimeCount = 20;

    ClassID classId = 0;
    int32_t state = 0;
    int32_t priority = kDefaultServicePriority;
    SmartPointer<ISystemService> service;
    bool isRegistration = true;
    // Step timing, seconds.
    double totalTime = 0.0;
    int32_t stepCount = 0;
    double recentTimes[kRecentTimeCount] = {};
    // Newest sample; starts at the last slot so that the first lands at 0.
    int32_t ringPos = kRecentTimeCount - 1;

    void ResetTiming();
    void BookStep(double duration);
};

class ServiceManager : public IBase {
    TOV_DECLARE_CLASS(ServiceManager, 0xE0000010)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    ServiceManager();
    // Releases every record without calling any service operation, and
    // deletes the registered clocks.
    ~ServiceManager() override;
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // 0 when a listed record has the same class id, else 2.
    virtual int32_t InsertByPriority(const ServiceRecord& record);
    // 0 refused; 1 accepted during a pass (listed after it); 2 listed.
    virtual int32_t RegisterSystemService(ClassID id, ISystemService* service, int32_t priority);
    virtual int32_t RegisterSystemServiceDefault(ClassID id, ISystemService* service);
    // Queue a request; the service is shut down and unlisted in later frames.
    virtual void UnregisterSystemService(ClassID id);
    virtual void UnregisterSystemService(ISystemService* service);
    virtual ISystemService* GetSystemService(ClassID id) const;
    // Changes whenever what GetSystemService answers for any id may change
    // (a service listed for lookup, or taken out of it, the manager made or
    // destroyed). Drawn from one count of the process, so no two managers,
    // nor two states of one, share a value: a caller that keeps a service it
    // looked up may keep it with the manager and this stamp, and look again
    // when either differs.
    uint64_t GetRegistrationStamp() const { return m_registrationStamp; }
    // Frames until the manager is done, sleeping after each.
    virtual void Run();
    virtual void RunUntilAllInitialized();
    virtual void RunUntilInitialized(ClassID id);
    virtual void RunOnce();
    virtual void ShutdownAndWait();
    // The argument has no effect; callers pass 0.
    virtual void Shutdown(int32_t unused);
    // SIGINT and SIGTERM raise the process-wide interrupt flag.
    virtual void InstallSignalHandlers();
    virtual void ProcessPendingRegistrations();
    virtual void UpdateServices();

    // The service adjusted to T through its class record, or null.
    template <typename T>
    T* GetSystemServiceAs() const;

    // One step of one service; true when its answer keeps a shutdown pass
    // waiting.
    bool StepService(ServiceRecord& record);
    // State of the first listed service with that id; 0 when none is listed.
    int32_t GetSystemServiceState(ClassID id) const;
    // The listed record of that id (timing, state), or null.
    const ServiceRecord* FindServiceRecord(ClassID id) const;
    size_t GetServiceCount() const { return m_services.size(); }
    size_t GetPendingCount() const { return m_pending.size(); }

    // The manager owns registered clocks and deletes them when destroyed.
    bool RegisterClock(IClock* clock);
    // True when this very clock was registered; ownership returns to the caller.
    bool UnregisterClock(IClock* clock);
    IClock* GetClock(ClassID id) const;
    // 0.0 when no clock is registered under that id; the master clock is not.
    double GetTime(ClassID id) const;
    RealTimeClock& GetMasterClock() { return m_masterClock; }
    const RealTimeClock& GetMasterClock() const { return m_masterClock; }

    void SetFlags(uint32_t mask, bool on);
    bool TestFlags(uint32_t mask) const { return (m_flags & mask) == mask; }
    void SetNetID(uint32_t netId) { m_netId = netId; }
    uint32_t GetNetID() const { return m_netId; }
    void SetApplicationName(const char* name);
    const char* GetApplicationName() const { return m_applicationName.c_str(); }

    void ReadConfig();
    // Applies the texts of the settings "Sleep" and "DeactivatedSleep"; null
    // or empty keeps the current value.
    void ApplySleepSettings(const char* sleepText, const char* deactivatedSleepText);
    // A present, non-empty setting as a decimal integer: leading blanks and a
    // sign are accepted, reading stops at the first non-digit, text that is
    // not a number gives 0, and "-1" gives kNoSleep. False when absent or empty.
    static bool ParseSleepSetting(const char* text, uint32_t* milliseconds);
    uint32_t GetSleepMs() const { return m_sleepMs; }
    void SetDeactivated(bool deactivated) { m_deactivated = deactivated; }
    bool IsDeactivated() const { return m_deactivated; }

    void SetTimingEnabled(bool enabled) { m_timingEnabled = enabled ? 3 : 0; }

    int32_t GetState() const { return m_state; }
    bool IsQuitRequested() const { return m_quitRequested; }
    // True once any service step answered failure, or a service reported
    // one it met while shutting down (where a failed answer would only
    // repeat the step).
    bool HasFailure() const { return m_hasFailure; }
    void ReportFailure() { m_hasFailure = true; }

    // The flag of the signal handler; never cleared.
    static bool IsInterruptRequested();
    // The number of the first SIGINT or SIGTERM that came; 0 before any.
    static int GetInterruptSignal();
    // The person's own end of the run (the window's close button) takes the
    // signals' road: it counts as one, with no signal number.
    static void RequestInterrupt();
    // While held, the first signal does not start the shutdown: the holder
    // (a game that ends its song as a quit and writes what it has) reads
    // IsInterruptRequested and asks for the quit itself. A second signal
    // shuts down at once, held or not.
    void HoldInterrupt(bool held) { m_interruptHeld = held; }
    bool IsInterruptHeld() const { return m_interruptHeld; }

protected:
    // The pause after a frame: 0 yields the processor. Tests replace it so
    // that nothing sleeps on the wall clock.
    virtual void SystemSleep(uint32_t milliseconds);

private:
    using RecordList = std::list<ServiceRecord, StdAllocator<ServiceRecord>>;
    using ServiceMap = std::map<ClassID, ISystemService*, std::less<ClassID>,
                                StdAllocator<std::pair<const ClassID, ISystemService*>>>;
    using ClockMap = std::map<ClassID, IClock*, std::less<ClassID>,
                              StdAllocator<std::pair<const ClassID, IClock*>>>;
    using Text = std::basic_string<char, std::char_traits<char>, StdAllocator<char>>;

    // 0: dropped; 1: keep waiting; 2: unlisted.
    int32_t ProcessPendingUnregistration(const ServiceRecord& request);
    int32_t CallStep(ServiceRecord& record, bool* countsAsPending);
    bool AllListedServicesPast(ClassID onlyId, bool anyId, int32_t state) const;
    bool ShutdownSettled() const;
    // A signal came that nobody holds, or a second one.
    bool InterruptEndsThePass() const;
    // Logs an error when an other class already registered declares the
    // service's class id.
    void ReportClassIdClash(ClassID id, const ISystemService* service) const;
    // A new stamp: called on every change of the lookup table.
    void NoteLookupChange();
    // The lookup's entry for the id goes (with a new stamp) when it still
    // names the service.
    void ForgetLookup(ClassID id, const ISystemService* service);

    int32_t m_state = kManagerCreated;
    bool m_quitRequested = false;
    bool m_inPass = false;
    bool m_hasFailure = false;
    bool m_interruptHeld = false;
    uint32_t m_flags = 0;
    RecordList m_pending;
    // Descending priority; equal priorities in registration order.
    RecordList m_services;
    // Holds no reference: the listed and queued records do.
    ServiceMap m_byId;
    uint64_t m_registrationStamp = 0;
    ClockMap m_clocks;
    RealTimeClock m_masterClock;
    uint32_t m_sleepMs = 0;
    uint32_t m_deactivatedSleepMs = 100;
    bool m_deactivated = false;
    uint32_t m_netId = 0;
    Text m_applicationName;
    int32_t m_timingEnabled = 3;
};

template <typename T>
T* ServiceManager::GetSystemServiceAs() const {
    const ISystemService* service = GetSystemService(T::kClassID);
    void* adjusted = nullptr;
    if (service == nullptr || !service->QueryInterface(T::kClassID, &adjusted)) return nullptr;
    return static_cast<T*>(adjusted);
}

}  // namespace tov
