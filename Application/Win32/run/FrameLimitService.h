// Ends the run after a given number of frames (the "--frames" option), by
// asking the manager to shut the services down cleanly.
#pragma once

#include <cstdint>

#include "tov/Services/ISystemService.h"

class FrameLimitService : public tov::ISystemService {
    TOV_DECLARE_CLASS(FrameLimitService, 0x0100FFF0)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Stepped last, so the limit falls after every other service's step.
    static constexpr int32_t kPriority = INT32_MIN;

    explicit FrameLimitService(uint32_t frameLimit);

    // One step per frame until the shutdown: each counts its frame.
    int32_t OnPreInit() override;
    int32_t OnInit() override;
    int32_t OnTick() override;
    const char* GetDisplayName() const override { return "FrameLimitService"; }

    uint32_t GetFrameCount() const { return m_frames; }

private:
    void CountFrame();

    uint32_t m_frameLimit;
    uint32_t m_frames = 0;
};
