// Scripted services and helpers for the service manager's tests.
#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace servicetest {

TOV_IMPLEMENT_CLASS(ScriptedService, tov::ISystemService)

double ManualTime::now = 0.0;

ScriptedService::ScriptedService(std::string name, Trace* trace, int32_t priority)
    : m_name(std::move(name)), m_trace(trace) {
    m_priority = priority;
}

int32_t ScriptedService::Answer(const char* step, std::deque<int32_t>& script, int32_t fallback) {
    if (m_trace != nullptr) m_trace->push_back(m_name + "." + step);
    if (action) action(step);
    if (script.empty()) return fallback;
    const int32_t answer = script.front();
    script.pop_front();
    return answer;
}

void RecordingManager::RunOnce() {
    if (++frames > kRunawayFrames) {
        std::fprintf(stderr, "the service loop ran away after %d frames\n", kRunawayFrames);
        std::abort();
    }
    tov::ServiceManager::RunOnce();
}

Trace TakeNew(Trace& trace, size_t& seen) {
    Trace fresh(trace.begin() + static_cast<std::ptrdiff_t>(seen), trace.end());
    seen = trace.size();
    return fresh;
}

}  // namespace servicetest
