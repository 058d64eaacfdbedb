// The headless display's frames.
#include "Application/Win32/headless/HeadlessDisplayPace.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Application/Win32/headless/HeadlessInput.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Services/ServiceManager.h"

bool HeadlessDisplayPace::Configure(tov::ServiceManager* services) {
    auto* config =
        services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
    tov::utf8string rate;
    if (config != nullptr && config->GetValue(kFrameRateSetting, rate)) {
        char* end = nullptr;
        const long value = std::strtol(rate.c_str(), &end, 10);
        if (end == rate.c_str() || *end != '\0' || value < 0 || value > 1000) {
            std::fprintf(stderr, "fretvault: %s takes 0 to 1000 frames a second, not \"%s\"\n",
                         kFrameRateSetting, rate.c_str());
            return false;
        }
        m_frameRate = int32_t(value);
    }
    // Frames on the stepped clock of a take go as fast as its analysis.
    if (services != nullptr && services->GetSystemServiceState(HeadlessInputService::kClassID) != 0)
        m_frameRate = 0;
    m_nextDisplay = std::chrono::steady_clock::now();
    return true;
}

void HeadlessDisplayPace::WaitForDisplay() {
    if (m_frameRate <= 0) return;
    const auto period = std::chrono::nanoseconds(1000000000 / m_frameRate);
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextDisplay) {
        std::this_thread::sleep_until(m_nextDisplay);
        m_nextDisplay += period;
    } else {
        // A late frame shows at once; the display goes on from there.
        m_nextDisplay = now + period;
    }
}
