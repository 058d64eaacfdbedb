// Processor topology from initial APIC ids: each id splits into an SMT part,
// a core part and a package part whose widths follow from the counts that
// CPUID reports per package.
#include "tov/System/CpuTopology.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tov {
namespace {

// Bits needed to number `count` values (0 for 0 or 1 values).
uint32_t FieldWidth(uint32_t count) {
    // The result is the smallest width whose range covers the count: 6 values need 3 bits, since 4
    // < 6 but 8 is not.
    uint32_t width = 0;
    while (width < 32 && (1ull << width) < count) ++width;
    return width;
}

// Counts a value only at its first occurrence. The search is quadratic, which stays cheap because
// the caller passes at most 256 entries.
uint32_t CountDistinct(const uint32_t* values, uint32_t count) {
    uint32_t distinct = 0;
    for (uint32_t i = 0; i < count; ++i) {
        bool seen = false;
        for (uint32_t j = 0; j < i && !seen; ++j) seen = values[j] == values[i];
        if (!seen) ++distinct;
    }
    return distinct;
}

#if defined(__x86_64__) || defined(__i386__)
// Fields of leaves above maxLeaf stay zero, so readers of leaf 4 data must test maxLeaf first.
CpuIdentity ReadCpuIdentity() {
    CpuIdentity identity;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return identity;
    identity.hasCpuid = true;
    identity.maxLeaf = eax;
    // CPUID returns the vendor text in the order EBX, EDX, ECX. Copying in register order would
    // scramble it and the later comparison with "GenuineIntel" would fail.
    std::memcpy(identity.vendor + 0, &ebx, 4);
    std::memcpy(identity.vendor + 4, &edx, 4);
    std::memcpy(identity.vendor + 8, &ecx, 4);
    identity.vendor[12] = '\0';
    if (identity.maxLeaf >= 1) {
        __cpuid(1, eax, ebx, ecx, edx);
        identity.leaf1Eax = eax;
        identity.leaf1Ebx = ebx;
        identity.leaf1Edx = edx;
    }
    if (identity.maxLeaf >= 4) {
        __cpuid_count(4, 0, eax, ebx, ecx, edx);
        identity.leaf4Eax = eax;
    }
    return identity;
}

// The answer belongs to whichever processor runs the instruction, so the caller has to pin the
// thread first. Leaf 1 is asked without a check because the family test has already required it.
uint8_t ReadInitialApicId() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(1, eax, ebx, ecx, edx);
    return static_cast<uint8_t>(ebx >> 24);
}
#endif

}  // namespace

// Decodes the signature in leaf 1 EAX. For example, 0x000306A9 gives family 6, model 10 and
// extended model 3, which passes; any nonzero extended family fails.
bool PassesTopologyFamilyTest(const CpuIdentity& identity) {
    if (!identity.hasCpuid || identity.maxLeaf < 1) return false;
    uint32_t model = (identity.leaf1Eax >> 4) & 0xF;
    uint32_t family = (identity.leaf1Eax >> 8) & 0xF;
    uint32_t extendedModel = (identity.leaf1Eax >> 16) & 0xF;
    uint32_t extendedFamily = (identity.leaf1Eax >> 20) & 0xFF;
    if (extendedFamily != 0) return false;
    if (family == 15) return true;
    return family == 6 &&
           (extendedModel != 0 || model == 9 || model == 13 || model == 14 || model == 15);
}

CpuTopology CountCpuTopology(const CpuIdentity& identity, const uint8_t* apicIds,
                             uint32_t apicCount, bool pinningFailed,
                             uint32_t systemProcessorCount) {
    CpuTopology topology;
    if (systemProcessorCount == 0) systemProcessorCount = 1;
    // These counts are the fallback answer: an early return leaves detected false and one package.
    topology.coreCount = systemProcessorCount;
    topology.logicalCount = systemProcessorCount;
    if (!PassesTopologyFamilyTest(identity) || pinningFailed || apicIds == nullptr ||
        apicCount == 0) {
        return topology;
    }

    // Without the shared-package flag or the Intel vendor text both counts become 1 and both
    // widths 0, so each distinct id counts as its own package and core.
    bool sharesPackage =
        std::strcmp(identity.vendor, "GenuineIntel") == 0 && ((identity.leaf1Edx >> 28) & 1u) != 0;
    uint32_t logicalPerPackage = sharesPackage ? (identity.leaf1Ebx >> 16) & 0xFF : 1;
    uint32_t coresPerPackage =
        sharesPackage && identity.maxLeaf >= 4 ? ((identity.leaf4Eax >> 26) & 0x3F) + 1 : 1;
    // A processor that reports no logical processors per package still has one.
    if (logicalPerPackage == 0) logicalPerPackage = 1;
    // The divisor is at least 1. If more cores than logical processors are reported, the quotient
    // is 0 and the SMT width is simply 0.
    uint32_t logicalPerCore = logicalPerPackage / coresPerPackage;

    // With 8 logical processors and 4 cores per package, the SMT width is 1 and the core width 2.
    // Id 13 then lies in package 13 >> 3 = 1 and has core key 13 >> 1 = 6.
    uint32_t smtWidth = FieldWidth(logicalPerCore);
    uint32_t coreWidth = FieldWidth(coresPerPackage);
    // At most 256 distinct 8-bit ids; the rest are repeats.
    uint32_t packages[256];
    // The core key keeps the package bits, so equally numbered cores of two packages stay
    // distinct.
    uint32_t cores[256];
    uint32_t kept = 0;
    for (uint32_t i = 0; i < apicCount && kept < 256; ++i) {
        uint32_t id = apicIds[i];
        packages[kept] = id >> (smtWidth + coreWidth);
        cores[kept] = id >> smtWidth;
        ++kept;
    }
    topology.detected = true;
    // Counts processors visited, not distinct ids.
    topology.logicalCount = apicCount;
    topology.packageCount = CountDistinct(packages, kept);
    topology.coreCount = CountDistinct(cores, kept);
    topology.hasSSE = ((identity.leaf1Edx >> 25) & 1u) != 0;
    topology.hasMMX = ((identity.leaf1Edx >> 23) & 1u) != 0;
    topology.hasSSE2 = ((identity.leaf1Edx >> 26) & 1u) != 0;
    return topology;
}

uint32_t GetSystemProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask comes first so that a restricted process sees only its share; the online
    // count serves when the call fails.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<uint32_t>(count);
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<uint32_t>(online) : 1;
}

CpuTopology DetectCpuTopology() {
    // Must be read before the thread is pinned, or the mask would hold a single processor.
    uint32_t systemCount = GetSystemProcessorCount();
#if defined(__x86_64__) || defined(__i386__)
    CpuIdentity identity = ReadCpuIdentity();
    if (!PassesTopologyFamilyTest(identity)) {
        return CountCpuTopology(identity, nullptr, 0, false, systemCount);
    }
    cpu_set_t original;
    CPU_ZERO(&original);
    pthread_t self = pthread_self();
    // This mask is both the list of processors to visit and the placement to restore.
    if (pthread_getaffinity_np(self, sizeof(original), &original) != 0) {
        return CountCpuTopology(identity, nullptr, 0, true, systemCount);
    }
    // One slot per possible mask bit, so the visits cannot overrun the array.
    uint8_t apicIds[CPU_SETSIZE];
    uint32_t visited = 0;
    bool pinningFailed = false;
    for (int cpu = 0; cpu < CPU_SETSIZE && !pinningFailed; ++cpu) {
        if (!CPU_ISSET(cpu, &original)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (pthread_setaffinity_np(self, sizeof(one), &one) != 0) {
            pinningFailed = true;
            break;
        }
        // Let the scheduler move the thread before CPUID is asked.
        sched_yield();
        apicIds[visited++] = ReadInitialApicId();
    }
    // Reached after a failed pin as well, since the loop breaks instead of returning. The count
    // then ignores the ids gathered so far.
    pthread_setaffinity_np(self, sizeof(original), &original);
    return CountCpuTopology(identity, apicIds, visited, pinningFailed, systemCount);
#else
    // No CPUID on this processor: the system's count is all there is.
    return CountCpuTopology(CpuIdentity{}, nullptr, 0, false, systemCount);
#endif
}

}  // namespace tov
