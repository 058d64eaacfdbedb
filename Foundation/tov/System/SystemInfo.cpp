// The machine description, built once at the foundation's start-up.
#include "tov/System/SystemInfo.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "tov/System/CpuTopology.h"
#include "tov/System/PreciseTimer.h"

namespace tov {
namespace {

// Written by the start-up and shutdown on the main thread, read by any thread.
std::atomic<SystemInfo*> g_systemInfo{nullptr};

}  // namespace

const char* GetPlatformName(int32_t id) {
    // Indexed directly by the Platform values, so the order here must follow that enum: id 5,
    // kPlatformGeneric, picks "Generic".
    static const char* const kNames[] = {"XBOX360", "PS3",     "DX9",  "D3D10",
                                         "WII",     "Generic", "D3D11"};
    if (id < 0 || id >= static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0]))) {
        return "Unknown";
    }
    return kNames[id];
}

bool GetProcessAffinityMask(uint32_t* mask) {
    if (mask == nullptr) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    // The process's mask is the one of its main thread, whose id is the pid.
    if (sched_getaffinity(getpid(), sizeof(set), &set) != 0) return false;
    uint32_t bits = 0;
    // Processors from 32 up are dropped: an affinity of 0, 2 and 40 gives the mask 5. A process
    // bound only to higher processors gets 0, still with a true result.
    for (int cpu = 0; cpu < 32; ++cpu) {
        if (CPU_ISSET(cpu, &set)) bits |= 1u << cpu;
    }
    *mask = bits;
    return true;
}

bool GetProcessWorkingSetSize(uint64_t* bytes) {
    if (bytes == nullptr) return false;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return false;
    unsigned long long sizePages = 0;
    unsigned long long residentPages = 0;
    // The first two fields are the total and the resident size, both in pages; the total is read
    // only to reach the second. With 4096-byte pages, 2500 resident pages give 10240000 bytes.
    int fields = std::fscanf(statm, "%llu %llu", &sizePages, &residentPages);
    std::fclose(statm);
    long pageSize = sysconf(_SC_PAGESIZE);
    // The file is already closed here, so a failed read leaks nothing, and the caller's value
    // stays untouched.
    if (fields != 2 || pageSize <= 0) return false;
    *bytes = residentPages * static_cast<uint64_t>(pageSize);
    return true;
}

SystemInfo::SystemInfo() {
    CpuTopology topology = DetectCpuTopology();
    m_packageCount = topology.packageCount;
    m_coreCount = topology.coreCount;
    m_logicalCount = topology.logicalCount;
    m_hasSSE = topology.hasSSE;
    m_hasMMX = topology.hasMMX;
    m_hasSSE2 = topology.hasSSE2;
    m_counterFrequency = static_cast<float>(GetPerformanceFrequency());
    m_platform = kPlatformGeneric;
    m_platformFlag = false;
}

SystemInfo* SystemInfo::Get() {
    return g_systemInfo.load(std::memory_order_acquire);
}

bool SystemInfo::Create() {
    if (Get() != nullptr) return true;
    void* memory = New(sizeof(SystemInfo));
    if (memory == nullptr) return false;
    // The release store pairs with the acquire load in Get: a thread that sees the pointer also
    // sees the fields the constructor filled in.
    g_systemInfo.store(new (memory) SystemInfo(), std::memory_order_release);
    return true;
}

void SystemInfo::Destroy() {
    // The pointer is taken out before the delete, so later calls to Get answer null and a second
    // Destroy deletes null, which does nothing. A pointer fetched earlier dangles from here on.
    SystemInfo* info = g_systemInfo.exchange(nullptr, std::memory_order_acq_rel);
    delete info;
}

}  // namespace tov
