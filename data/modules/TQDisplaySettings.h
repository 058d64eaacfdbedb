// The display settings the options screens change while the game runs: the
// resolution, full screen or a window, and the visual quality (2 low, 4
// medium, 8 high), and the defaults they store in "Fretvault.ini". A change
// reads the device's current presentation, changes its own part and asks
// the device to re-create with it; every other device value is passed back
// unchanged. The device is the renderer with its window and the platform
// service; the session gives it (TQDisplaySettings::SetDevice).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TQDisplayPresentation {
    static constexpr uint32_t kFullscreenFlag = 0x4;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t flags = 0;        // kFullscreenFlag: full screen
    uint32_t multisample = 0;  // the frame-buffer mode
};

class ITQDisplayDevice {
public:
    virtual ~ITQDisplayDevice() = default;
    // False without a renderer.
    virtual bool GetPresentation(TQDisplayPresentation& out) = 0;
    // The renderer's answer: 2 when the new settings are applied.
    virtual uint32_t Recreate(const TQDisplayPresentation& settings) = 0;
    // The adapter's display modes in its order (width, height).
    virtual void GetModes(std::vector<std::pair<uint32_t, uint32_t>>& out) = 0;
    virtual void SetMipmapSkipLevel(uint16_t levels) = 0;
    virtual uint32_t GetQualityLevel() = 0;
    virtual void SetQualityLevel(uint32_t level) = 0;
    // The game's four presentation switches, all set to one value.
    virtual void SetHighQualityFeatures(bool on) = 0;
    // The main window leaves the topmost band (no move, no resize).
    virtual void MakeWindowNotTopmost() = 0;
    // The platform service moves and sizes the window on its next step.
    virtual void SetPendingWindow(int32_t x, int32_t y, uint32_t width, uint32_t height) = 0;
    // Loads the renderer's record of the settings file, replaces one part
    // (0 the full-screen flag, 1 width and height, 2 the quality) and saves.
    virtual void SaveDefault(int32_t which, const TQDisplayPresentation& settings, uint32_t quality) = 0;
    // The renderer's record of the settings file reset from the
    // configuration.
    virtual void ResetDefaults() = 0;
};

namespace TQDisplaySettings {

constexpr uint32_t kQualityLow = 2, kQualityMedium = 4, kQualityHigh = 8;
// Resolutions above this, or not positive, are refused.
constexpr uint32_t kMaximumDimension = 16384;

// Null restores the default: no device (every getter answers its zero,
// every change does nothing).
void SetDevice(ITQDisplayDevice* device);

TQDisplayPresentation GetPresentation();
uint32_t GetVisualQuality();
bool IsFullscreen();
// "%ux%u".
std::string GetResolutionText();
// Every mode of at least 800 by 600 as "%ux%u", in mode order, each once,
// appended to `out` unless already there.
void ListResolutions(std::vector<std::string>& out);

void SetVisualQuality(uint32_t level);
void SetFullscreen(bool fullscreen);
// False (nothing changed) for a size not positive or above the maximum.
bool SetResolution(int64_t width, int64_t height);
// All four at once, one re-creation.
void ApplyDisplaySettings(uint32_t width, uint32_t height, uint32_t level, bool fullscreen);
// 0 the full-screen flag, 1 width and height, 2 the quality level.
void SaveToIni(int32_t which);
void ResetIniDefaults();

// The quality's mipmap skip, switches and frame-buffer mode on `settings`,
// and the level stored.
void ApplyQualityLevel(uint32_t level, TQDisplayPresentation& settings);
// Out of the topmost band, re-created; a windowed result moves the window
// to (0, 0) with the new size. Nothing more unless the device answers 2.
void Recreate(const TQDisplayPresentation& settings);

}  // namespace TQDisplaySettings
