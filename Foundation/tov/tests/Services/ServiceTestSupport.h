// Scripted services, a manual time source and a manager that records its
// pauses, shared by the service manager's tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tov/Services/ServiceManager.h"

namespace servicetest {

using Trace = std::vector<std::string>;

// Answers each step from its script (then from the default) and writes
// "<name>.<step>" into the shared trace.
class ScriptedService : public tov::ISystemService {
    TOV_DECLARE_CLASS(ScriptedService, 0xE0F10001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    ScriptedService(std::string name, Trace* trace, int32_t priority = 2000);

    int32_t OnPreInit() override { return Answer("PreInit", preInit, tov::kPreInitSucceeded); }
    int32_t OnInit() override { return Answer("Init", init, tov::kStepComplete); }
    // Ticks go on by default, as most services' do.
    int32_t OnTick() override { return Answer("Tick", tick, tov::kStepPending); }
    int32_t OnShutdown() override { return Answer("Shutdown", shutdown, tov::kStepComplete); }
    const char* GetDisplayName() const override { return m_name.c_str(); }

    std::deque<int32_t> preInit, init, tick, shutdown;
    // Runs inside the step, before the answer; gets the step's name.
    std::function<void(const std::string& step)> action;

private:
    int32_t Answer(const char* step, std::deque<int32_t>& script, int32_t fallback);

    std::string m_name;
    Trace* m_trace;
};

// A time source that tests step by hand.
struct ManualTime {
    static double now;
    static double Read() { return now; }
};

// Records its pauses instead of sleeping and counts its frames. A loop that
// never ends is a fault: it aborts the test program rather than hang it.
class RecordingManager : public tov::ServiceManager {
public:
    static constexpr int kRunawayFrames = 10000;

    void RunOnce() override;
    std::vector<uint32_t> sleeps;
    int frames = 0;

protected:
    void SystemSleep(uint32_t milliseconds) override { sleeps.push_back(milliseconds); }
};

// Takes the trace lines written since the last call.
Trace TakeNew(Trace& trace, size_t& seen);

}  // namespace servicetest
