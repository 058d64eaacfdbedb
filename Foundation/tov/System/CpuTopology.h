// Counting processor packages, cores and logical processors from the initial
// APIC ids that CPUID reports on each processor the process may run on.
#pragma once

#include <cstdint>

namespace tov {

// What CPUID answers, as far as the topology count needs it.
struct CpuIdentity {
    bool hasCpuid = false;
    char vendor[13] = {};
    uint32_t maxLeaf = 0;
    uint32_t leaf1Eax = 0;
    uint32_t leaf1Ebx = 0;
    uint32_t leaf1Edx = 0;
    uint32_t leaf4Eax = 0;  // sub-leaf 0; read only when maxLeaf >= 4
};

struct CpuTopology {
    bool detected = false;
    uint32_t packageCount = 1;
    uint32_t coreCount = 1;
    uint32_t logicalCount = 1;
    bool hasSSE = false;
    bool hasMMX = false;
    bool hasSSE2 = false;
};

// The processors whose APIC id layout the count understands.
bool PassesTopologyFamilyTest(const CpuIdentity& identity);

// apicIds holds the initial APIC id read on each processor of the affinity
// mask in bit order; pinningFailed tells that not every processor could be
// visited. Without a usable detection the answer is 1 package and
// systemProcessorCount cores and logical processors, without instruction-set
// flags.
CpuTopology CountCpuTopology(const CpuIdentity& identity, const uint8_t* apicIds,
                             uint32_t apicCount, bool pinningFailed, uint32_t systemProcessorCount);

// Reads the machine: moves the calling thread across every processor of its
// affinity mask and back. Run it before other threads depend on the caller's
// placement.
CpuTopology DetectCpuTopology();

// The number of processors the process may run on (at least 1).
uint32_t GetSystemProcessorCount();

}  // namespace tov
