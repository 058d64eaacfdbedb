// Threads of the sound engine (the audio thread, the bank thread, the I/O
// thread) and the events they wait on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Windows thread priorities as the settings carry them: -15 idle, -2 lowest,
// -1 below normal, 0 normal, 1 above normal, 2 highest, 15 time critical.
struct AuThreadProperties {
    int32_t priority = 0;
    uint32_t affinityMask = 0;  // 0 leaves the affinity as it is
    uint32_t stackSize = 8192;
};

using AuThreadRoutine = uint32_t (*)(void* parameter);
class AuThread;

// Creates and starts the thread. On failure (no thread, or a refused
// affinity) *outThread is null. A refused priority is logged and the thread
// runs at the system's priority: raising priorities is best effort, and the
// process is never moved to a real-time class. Stacks get at least 256 KiB,
// what the routines need on this system.
void AuCreateThread(AuThreadRoutine routine, void* parameter, const AuThreadProperties& properties,
                    AuThread** outThread, const char* name);
// Waits for the thread to end and releases it; null does nothing.
void AuWaitAndCloseThread(AuThread* thread);
uint32_t AuGetThreadId(const AuThread* thread);
// The calling thread's id, comparable with AuGetThreadId.
uint32_t AuGetCurrentThreadId();

// An event as the engine's threads use them: auto-reset events wake one wait
// and clear, manual-reset events stay set until reset.
class AuEvent {
public:
    explicit AuEvent(bool manualReset) : m_manualReset(manualReset) {}
    AuEvent(const AuEvent&) = delete;
    AuEvent& operator=(const AuEvent&) = delete;

    void Set();
    void Reset();
    void Wait();
    // False on time-out.
    bool WaitFor(uint32_t milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_signalled = false;  // guarded by m_mutex
    bool m_manualReset;
};

// Milliseconds of a monotonic clock, wrapping at 2^32; tests replace the
// source to step it by hand. Null restores the clock.
using AuTickSource = uint32_t (*)();
uint32_t AuGetTickCount();
void AuSetTickSource(AuTickSource source);
