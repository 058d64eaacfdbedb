// Display settings over a recorded device: the listed resolutions, the
// quality levels and the window after a re-creation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/modules/TQDisplaySettings.h"

namespace {

// Stands in for the real device. Calls whose order matters are appended as text to one shared
// list, so a test compares the whole sequence at once; the quality setters just store their value
// in a field to be read afterwards.
class RecordedDevice final : public ITQDisplayDevice {
public:
    bool GetPresentation(TQDisplayPresentation& out) override {
        out = current;
        return true;
    }
    uint32_t Recreate(const TQDisplayPresentation& settings) override {
        calls.push_back("recreate " + std::to_string(settings.width) + "x" +
                        std::to_string(settings.height) + " flags " + std::to_string(settings.flags) +
                        " ms " + std::to_string(settings.multisample));
        // Just the answer 2 makes the new settings current. With any other answer GetPresentation
        // goes on reporting the old ones, as after a re-creation that did not take place.
        if (answer == 2) current = settings;
        return answer;
    }
    void GetModes(std::vector<std::pair<uint32_t, uint32_t>>& out) override { out = modes; }
    void SetMipmapSkipLevel(uint16_t levels) override { skip = levels; }
    uint32_t GetQualityLevel() override { return quality; }
    void SetQualityLevel(uint32_t level) override { quality = level; }
    void SetHighQualityFeatures(bool on) override { features = on; }
    void MakeWindowNotTopmost() override { calls.push_back("not topmost"); }
    void SetPendingWindow(int32_t x, int32_t y, uint32_t width, uint32_t height) override {
        calls.push_back("window " + std::to_string(x) + "," + std::to_string(y) + " " +
                        std::to_string(width) + "x" + std::to_string(height));
    }
    void SaveDefault(int32_t which, const TQDisplayPresentation&, uint32_t) override {
        calls.push_back("save " + std::to_string(which));
    }
    void ResetDefaults() override { calls.push_back("reset"); }

    TQDisplayPresentation current{1280, 720, TQDisplayPresentation::kFullscreenFlag, 0};
    std::vector<std::pair<uint32_t, uint32_t>> modes;
    uint32_t answer = 2;
    // Starts at a level that no test expects (they expect 2 and 0), so a call that is not made
    // shows.
    uint16_t skip = 7;
    uint32_t quality = 4;
    bool features = true;
    std::vector<std::string> calls;
};

class DisplaySettings : public testing::Test {
protected:
    void SetUp() override { TQDisplaySettings::SetDevice(&device); }
    // The module is given a pointer to a member of the fixture, so it is cleared before the
    // fixture is destroyed.
    void TearDown() override { TQDisplaySettings::SetDevice(nullptr); }
    RecordedDevice device;
};

TEST_F(DisplaySettings, ListsModesOfAtLeast800By600Once) {
    // 800x600 is offered twice and 1024x768 is already in the list, so both kinds of duplicate are
    // covered; 800x599 and 799x600 each fall short by one in one dimension.
    device.modes = {{640, 480}, {800, 600}, {1024, 768}, {800, 600}, {800, 599}, {799, 600}};
    std::vector<std::string> list{"1024x768"};
    TQDisplaySettings::ListResolutions(list);
    EXPECT_EQ(list, (std::vector<std::string>{"1024x768", "800x600"}));
    EXPECT_EQ(TQDisplaySettings::GetResolutionText(), "1280x720");
    EXPECT_TRUE(TQDisplaySettings::IsFullscreen());
}

TEST_F(DisplaySettings, LowThenMediumRestoresAndOnlyHighMultisamples) {
    TQDisplaySettings::SetVisualQuality(2);
    EXPECT_EQ(device.skip, 2);
    EXPECT_FALSE(device.features);
    TQDisplaySettings::SetVisualQuality(4);
    EXPECT_EQ(device.skip, 0);
    EXPECT_TRUE(device.features);
    EXPECT_EQ(device.current.multisample, 0u);
    TQDisplaySettings::SetVisualQuality(8);
    EXPECT_EQ(device.current.multisample, 0x30000u);
    EXPECT_EQ(device.quality, 8u);
    // Cleared by hand after level 8, so that the check below proves that going from 8 to 6 does
    // not switch the features on, unlike going from 2 to 4.
    device.features = false;
    TQDisplaySettings::SetVisualQuality(6);
    EXPECT_FALSE(device.features);
    EXPECT_EQ(device.current.multisample, 0x30000u);
    EXPECT_EQ(device.quality, 6u);
}

TEST_F(DisplaySettings, OnlyAWindowedResultMovesTheWindow) {
    TQDisplaySettings::SetResolution(1600, 900);
    // Flags 4 is the fullscreen flag carried over from the starting presentation, so no window
    // call follows the re-creation.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"not topmost", "recreate 1600x900 flags 4 ms 0"}));
    device.calls.clear();
    TQDisplaySettings::SetFullscreen(false);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"not topmost", "recreate 1600x900 flags 0 ms 0",
                                                      "window 0,0 1600x900"}));
    device.calls.clear();
    // With the answer 1 the device keeps 1600x900, and although the request is windowed (flags 0)
    // no window call may follow.
    device.answer = 1;
    TQDisplaySettings::SetResolution(1024, 768);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"not topmost", "recreate 1024x768 flags 0 ms 0"}));
}

TEST_F(DisplaySettings, RefusesSizesNotPositiveOrAboveTheMaximum) {
    // The pairs are 64 bits wide so that 1LL << 33, which does not fit 32 bits, reaches the check
    // whole.
    for (const auto& [width, height] : std::vector<std::pair<int64_t, int64_t>>{
             {0, 600}, {800, 0}, {-800, 600}, {16385, 600}, {800, 16385}, {1LL << 33, 600}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        EXPECT_FALSE(TQDisplaySettings::SetResolution(width, height));
    }
    // A refused size stops before the first device call, so not even "not topmost" is recorded.
    EXPECT_TRUE(device.calls.empty());
    EXPECT_TRUE(TQDisplaySettings::SetResolution(16384, 16384));
}

}  // namespace
