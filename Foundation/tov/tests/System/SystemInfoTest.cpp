// The machine description: topology counts from APIC ids, the fallback when
// detection cannot run, and the values the running machine reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "tov/System/CpuTopology.h"
#include "tov/System/SystemInfo.h"

namespace {

// Feeds hand-made processor identities to the counting code, then asks the real machine for its
// description. This helper packs its arguments into the CPUID register layout, so a table row can
// state plain counts and the code under test has to unpack them again. The tests of the running
// machine can't know exact figures, so they check relations between them and that global state,
// the single description object and the thread's affinity, is left as it was found.
tov::CpuIdentity Identity(const char* vendor, uint32_t leaf1Eax, uint32_t logicalPerPackage,
                          bool hyperThreading, uint32_t coresPerPackage) {
    tov::CpuIdentity identity;
    identity.hasCpuid = true;
    std::snprintf(identity.vendor, sizeof(identity.vendor), "%s", vendor);
    identity.maxLeaf = 4;
    identity.leaf1Eax = leaf1Eax;
    // Bits 16 to 23 of this register carry the logical processors per package, so 4 is stored as
    // 0x00040000.
    identity.leaf1Ebx = logicalPerPackage << 16;
    // MMX, SSE and SSE2 (bits 23, 25, 26), hyper-threading (bit 28).
    identity.leaf1Edx = (1u << 23) | (1u << 25) | (1u << 26) | (hyperThreading ? 1u << 28 : 0u);
    // The field from bit 26 up holds the core count less one: two cores store 1. A count of 0
    // would wrap around, so callers pass at least 1.
    identity.leaf4Eax = (coresPerPackage - 1) << 26;
    return identity;
}

// In these signatures the model sits in bits 4 to 7, the family in bits 8 to 11, the extended
// model in bits 16 to 19 and the extended family in bits 20 to 27.
constexpr uint32_t kIntelCore = 0x000106E5;   // family 6, model E, extended model 1
constexpr uint32_t kOldFamily6 = 0x00000675;  // family 6, model 7, extended model 0
constexpr uint32_t kPentium4 = 0x00000F29;    // family 15
constexpr uint32_t kRecentAmd = 0x00800F11;   // family 15, extended family 8

TEST(CpuTopology, CountsPackagesCoresAndLogicalProcessors) {
    struct Case {
        const char* what;
        tov::CpuIdentity identity;
        std::vector<uint8_t> apicIds;
        bool pinningFailed;
        uint32_t packages, cores, logical;
        bool detected;
    };
    // In the first row eight ids at four logical processors per package give 2 packages, and two
    // cores in each give 4 cores. Rows with detected false expect the fallback instead: one
    // package, and the processor count given to the call, 6, as both cores and logical processors,
    // whatever the ids say.
    const Case cases[] = {
        {"two packages of two cores with two threads each",
         Identity("GenuineIntel", kIntelCore, 4, true, 2),
         {0, 1, 2, 3, 4, 5, 6, 7},
         false,
         2,
         4,
         8,
         true},
        {"four cores without threads",
         Identity("GenuineIntel", kIntelCore, 4, true, 4),
         {0, 1, 2, 3},
         false,
         1,
         4,
         4,
         true},
        {"one processor",
         Identity("GenuineIntel", kIntelCore, 1, false, 1),
         {0},
         false,
         1,
         1,
         1,
         true},
        {"not Intel: every processor its own package",
         Identity("AuthenticAMD", kPentium4, 2, true, 2),
         {0, 1},
         false,
         2,
         2,
         2,
         true},
        {"fails the family test (extended family)",
         Identity("AuthenticAMD", kRecentAmd, 8, true, 4),
         {0, 1, 2, 3},
         false,
         1,
         6,
         6,
         false},
        {"fails the family test (old model)",
         Identity("GenuineIntel", kOldFamily6, 2, true, 1),
         {0, 1},
         false,
         1,
         6,
         6,
         false},
        {"pinning failed",
         Identity("GenuineIntel", kIntelCore, 4, true, 2),
         {0, 1},
         true,
         1,
         6,
         6,
         false},
    };
    for (const Case& c : cases) {
        // The final 6 is the fallback's processor count. It differs from the number of ids in each
        // row, so a fallback can't be mistaken for a real count.
        tov::CpuTopology topology =
            tov::CountCpuTopology(c.identity, c.apicIds.data(),
                                  static_cast<uint32_t>(c.apicIds.size()), c.pinningFailed, 6);
        EXPECT_EQ(topology.detected, c.detected) << c.what;
        EXPECT_EQ(topology.packageCount, c.packages) << c.what;
        EXPECT_EQ(topology.coreCount, c.cores) << c.what;
        EXPECT_EQ(topology.logicalCount, c.logical) << c.what;
        // The flags are only trusted from a detection that ran.
        EXPECT_EQ(topology.hasSSE, c.detected) << c.what;
        EXPECT_EQ(topology.hasMMX, c.detected) << c.what;
        EXPECT_EQ(topology.hasSSE2, c.detected) << c.what;
    }
    // A default identity with no ids takes the fallback with one processor, so the three counts
    // are 1 each and add up to 3.
    tov::CpuTopology none = tov::CountCpuTopology(tov::CpuIdentity{}, nullptr, 0, false, 1);
    EXPECT_FALSE(none.detected);
    EXPECT_EQ(none.packageCount + none.coreCount + none.logicalCount, 3u);
}

TEST(SystemInfo, DescribesThisMachineBetweenCreateAndDestroy) {
    // Get answers null outside the span from Create to Destroy, so a description left behind by
    // another test would stop this one here.
    ASSERT_EQ(tov::SystemInfo::Get(), nullptr);
    ASSERT_TRUE(tov::SystemInfo::Create());
    const tov::SystemInfo* info = tov::SystemInfo::Get();
    ASSERT_NE(info, nullptr);
    EXPECT_GE(info->GetPackageCount(), 1u);
    // This order also holds for the fallback, where cores and logical processors are equal and
    // there is one package.
    EXPECT_GE(info->GetCoreCount(), info->GetPackageCount());
    EXPECT_GE(info->GetLogicalCount(), info->GetCoreCount());
    EXPECT_EQ(info->GetLogicalCount(), tov::GetSystemProcessorCount());
    EXPECT_EQ(info->GetPlatform(), tov::kPlatformGeneric);
    EXPECT_STREQ(tov::GetPlatformName(info->GetPlatform()), "Generic");
    EXPECT_FALSE(info->GetPlatformFlag());
    // 1e9 counts per second means that the counter steps in nanoseconds.
    EXPECT_FLOAT_EQ(info->GetCounterFrequency(), 1e9f);
    // SSE2 comes with MMX and SSE on every processor that reports it.
    if (info->HasSSE2()) {
        EXPECT_TRUE(info->HasSSE());
        EXPECT_TRUE(info->HasMMX());
    }
    tov::SystemInfo::Destroy();
    EXPECT_EQ(tov::SystemInfo::Get(), nullptr);
}

TEST(SystemInfo, DetectionLeavesTheCallersAffinityAsItWas) {
    cpu_set_t before;
    cpu_set_t after;
    // Process id 0 stands for the calling thread, the one that runs the detection below.
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    tov::DetectCpuTopology();
    ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

TEST(SystemInfo, PlatformNames) {
    // The last two ids lie just outside the named range 0 to 6, one on either side.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "XBOX360"}, {1, "PS3"},   {2, "DX9"},     {3, "D3D10"},    {4, "WII"},
        {5, "Generic"}, {6, "D3D11"}, {7, "Unknown"}, {-1, "Unknown"},
    };
    for (const auto& [id, name] : cases) EXPECT_STREQ(tov::GetPlatformName(id), name) << id;
}

TEST(SystemInfo, ProcessFigures) {
    // Starting from 0 makes sure that the non-zero mask below was written by the call.
    uint32_t mask = 0;
    ASSERT_TRUE(tov::GetProcessAffinityMask(&mask));
    EXPECT_NE(mask, 0u);
    EXPECT_FALSE(tov::GetProcessAffinityMask(nullptr));
    uint64_t resident = 0;
    ASSERT_TRUE(tov::GetProcessWorkingSetSize(&resident));
    EXPECT_GT(resident, 0u);
}

}  // namespace
