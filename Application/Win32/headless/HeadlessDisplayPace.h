// The pace of a headless run's display: the next frame waits for the next
// frame of a display that shows "Headless.FrameRate" frames a second (60 by
// default; 0 does not wait), as a real display's vertical sync paces the
// frames. A headless device presents without a display, so without this an
// idle program spins a core, and loads that come from the loader thread take
// many more frames than they would on a screen. A run fed by a take on the
// stepped clock is not paced. Main thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace tov {
class ServiceManager;
}

class HeadlessDisplayPace {
public:
    static constexpr int32_t kDefaultFrameRate = 60;
    static constexpr const char* kFrameRateSetting = "Headless.FrameRate";

    // Reads the setting from the manager's configuration; false, with the
    // reason said on standard error, for a value that is not 0 to 1000.
    bool Configure(tov::ServiceManager* services);
    // Waits, on the wall clock, for the display's next frame.
    void WaitForDisplay();
    // Displays a second; 0 when frames are not paced.
    int32_t GetFrameRate() const { return m_frameRate; }

private:
    int32_t m_frameRate = kDefaultFrameRate;
    std::chrono::steady_clock::time_point m_nextDisplay;
};
