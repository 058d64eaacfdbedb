// The shader service of a headless build: nothing to compile, so it is ready
// as soon as it is initialised. The session makes it when a test run's title
// step finds no shader service. Main thread.
#pragma once

#include "tov/Services/ISystemService.h"

class HeadlessShaderService : public tov::ISystemService {
    TOV_DECLARE_CLASS(HeadlessShaderService, 0x07002006)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 2100;

    HeadlessShaderService() { m_priority = kPriority; }

    int32_t OnTick() override { return tov::kStepPending; }
    const char* GetDisplayName() const override { return "ShaderService"; }
};
