// The process-wide description of the machine: processor topology,
// instruction-set flags, counter frequency and platform id.
#pragma once

#include <cstdint>

#include "tov/Memory/Memory.h"

namespace tov {

// Platform ids; names by GetPlatformName.
enum Platform : int32_t {
    kPlatformXbox360 = 0,
    kPlatformPS3 = 1,
    kPlatformDX9 = 2,
    kPlatformD3D10 = 3,
    kPlatformWii = 4,
    kPlatformGeneric = 5,
    kPlatformD3D11 = 6,
};

// "XBOX360", "PS3", "DX9", "D3D10", "WII", "Generic", "D3D11"; "Unknown"
// for any other id.
const char* GetPlatformName(int32_t id);

// The process affinity mask, cut to the first 32 processors.
bool GetProcessAffinityMask(uint32_t* mask);

// Resident memory of the process in bytes; false when it cannot be read.
bool GetProcessWorkingSetSize(uint64_t* bytes);

class SystemInfo {
public:
    // Null before Create and after Destroy. Built by the foundation's start-up
    // on the main thread before other threads exist; read-only afterwards.
    static SystemInfo* Get();
    static bool Create();
    static void Destroy();

    float GetCounterFrequency() const { return m_counterFrequency; }
    uint32_t GetPackageCount() const { return m_packageCount; }
    uint32_t GetCoreCount() const { return m_coreCount; }
    uint32_t GetLogicalCount() const { return m_logicalCount; }
    int32_t GetPlatform() const { return m_platform; }
    bool HasSSE() const { return m_hasSSE; }
    bool HasMMX() const { return m_hasMMX; }
    bool HasSSE2() const { return m_hasSSE2; }
    // Always false here; other subsystems test it with the platform id so that
    // their platform-specific branches stay off.
    bool GetPlatformFlag() const { return m_platformFlag; }

    TOV_DECLARE_ALLOCATION

private:
    SystemInfo();

    float m_counterFrequency = 0.0f;
    uint32_t m_packageCount = 1;
    uint32_t m_coreCount = 1;
    uint32_t m_logicalCount = 1;
    int32_t m_platform = kPlatformGeneric;
    bool m_hasSSE = false;
    bool m_hasMMX = false;
    bool m_hasSSE2 = false;
    bool m_platformFlag = false;
};

}  // namespace tov
