// Counts frames and requests the shutdown after the last one.
#include "Application/Win32/run/FrameLimitService.h"

#include "tov/Services/ServiceManager.h"

// Every start-up step and tick counts as one frame, and CountFrame asks the manager to shut down
// at the limit.
TOV_IMPLEMENT_CLASS(FrameLimitService, tov::ISystemService)

FrameLimitService::FrameLimitService(uint32_t frameLimit) : m_frameLimit(frameLimit) {
    m_priority = kPriority;
}

int32_t FrameLimitService::OnPreInit() {
    CountFrame();
    return tov::kPreInitSucceeded;
}

int32_t FrameLimitService::OnInit() {
    CountFrame();
    return tov::kStepComplete;
}

int32_t FrameLimitService::OnTick() {
    CountFrame();
    return tov::kStepPending;
}

void FrameLimitService::CountFrame() {
    ++m_frames;
    // With a limit of 3 the third step asks, and later steps ask again; 0 acts like 1.
    if (m_frames >= m_frameLimit && m_manager != nullptr) m_manager->Shutdown(0);
}
