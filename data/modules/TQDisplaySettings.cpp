// Display settings over the session's display device.
#include "data/modules/TQDisplaySettings.h"

#include <algorithm>
#include <cstdio>

namespace {

// Borrowed pointer, never deleted here. It is null until SetDevice is called, and the functions
// below then do nothing or return defaults, zero or false.
ITQDisplayDevice* g_device = nullptr;

constexpr uint32_t kHighMultisample = 0x30000;
constexpr uint32_t kMinimumListedWidth = 800;
constexpr uint32_t kMinimumListedHeight = 600;

std::string SizeText(uint32_t width, uint32_t height) {
    // Two 10-digit values, the "x" and the terminator need 22 bytes, so no uint32_t pair is cut
    // short.
    char text[32];
    std::snprintf(text, sizeof(text), "%ux%u", width, height);
    return text;
}

}  // namespace

namespace TQDisplaySettings {

void SetDevice(ITQDisplayDevice* device) { g_device = device; }

// Without a device the caller gets a default-constructed presentation, which IsFullscreen and
// GetResolutionText then read as if it were real.
TQDisplayPresentation GetPresentation() {
    TQDisplayPresentation settings;
    if (g_device != nullptr) g_device->GetPresentation(settings);
    return settings;
}

uint32_t GetVisualQuality() { return g_device != nullptr ? g_device->GetQualityLevel() : 0; }

bool IsFullscreen() { return (GetPresentation().flags & TQDisplayPresentation::kFullscreenFlag) != 0; }

std::string GetResolutionText() {
    const TQDisplayPresentation settings = GetPresentation();
    return SizeText(settings.width, settings.height);
}

// Appends to `out` without clearing it, so texts the caller already put there also count as
// duplicates.
void ListResolutions(std::vector<std::string>& out) {
    if (g_device == nullptr) return;
    std::vector<std::pair<uint32_t, uint32_t>> modes;
    g_device->GetModes(modes);
    for (const auto& [width, height] : modes) {
        // Both sides must reach the minimum: 1024x576 is dropped because 576 is below 600.
        if (width < kMinimumListedWidth || height < kMinimumListedHeight) continue;
        const std::string text = SizeText(width, height);
        if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
    }
}

// Mipmap and feature changes go to the device at once, but multisampling is only written into
// `settings`. Callers therefore run this before Recreate, which hands `settings` to the device.
void ApplyQualityLevel(uint32_t level, TQDisplayPresentation& settings) {
    if (g_device == nullptr) return;
    switch (level) {
        case kQualityLow:
            g_device->SetMipmapSkipLevel(2);
            g_device->SetHighQualityFeatures(false);
            settings.multisample = 0;
            break;
        case kQualityMedium:
            g_device->SetMipmapSkipLevel(0);
            g_device->SetHighQualityFeatures(true);
            settings.multisample = 0;
            break;
        case kQualityHigh:
            g_device->SetMipmapSkipLevel(0);
            g_device->SetHighQualityFeatures(true);
            settings.multisample = kHighMultisample;
            break;
        default:
            // An unlisted level keeps the current feature switch and multisample value, yet is
            // still stored as the quality level below.
            g_device->SetMipmapSkipLevel(0);
            break;
    }
    g_device->SetQualityLevel(level);
}

void Recreate(const TQDisplayPresentation& settings) {
    if (g_device == nullptr) return;
    g_device->MakeWindowNotTopmost();
    // Any result other than 2 ends the call, so the pending window is set only after a 2 and only
    // in windowed mode.
    if (g_device->Recreate(settings) != 2) return;
    if ((settings.flags & TQDisplayPresentation::kFullscreenFlag) == 0)
        g_device->SetPendingWindow(0, 0, settings.width, settings.height);
}

void SetVisualQuality(uint32_t level) {
    TQDisplayPresentation settings;
    // Starting from the device's current presentation carries over the fields this call does not
    // change.
    if (g_device == nullptr || !g_device->GetPresentation(settings)) return;
    ApplyQualityLevel(level, settings);
    Recreate(settings);
}

void SetFullscreen(bool fullscreen) {
    TQDisplayPresentation settings;
    if (g_device == nullptr || !g_device->GetPresentation(settings)) return;
    if (fullscreen) {
        settings.flags |= TQDisplayPresentation::kFullscreenFlag;
    } else {
        settings.flags &= ~TQDisplayPresentation::kFullscreenFlag;
    }
    Recreate(settings);
}

bool SetResolution(int64_t width, int64_t height) {
    // Checked while still 64-bit: narrowed first, 4294968096 would wrap to 800 and pass.
    if (width <= 0 || height <= 0 || width > kMaximumDimension || height > kMaximumDimension)
        return false;
    TQDisplayPresentation settings;
    if (g_device == nullptr || !g_device->GetPresentation(settings)) return false;
    settings.width = static_cast<uint32_t>(width);
    settings.height = static_cast<uint32_t>(height);
    Recreate(settings);
    // True means the size was accepted and passed to Recreate, whose outcome is not reported.
    return true;
}

// Gathers size, mode and quality into one presentation so the device is recreated once, not once
// per setting.
void ApplyDisplaySettings(uint32_t width, uint32_t height, uint32_t level, bool fullscreen) {
    TQDisplayPresentation settings;
    if (g_device == nullptr || !g_device->GetPresentation(settings)) return;
    settings.width = width;
    settings.height = height;
    if (fullscreen) {
        settings.flags |= TQDisplayPresentation::kFullscreenFlag;
    } else {
        settings.flags &= ~TQDisplayPresentation::kFullscreenFlag;
    }
    ApplyQualityLevel(level, settings);
    Recreate(settings);
}

// Stores what the device reports now; `which` is passed through unchecked.
void SaveToIni(int32_t which) {
    TQDisplayPresentation settings;
    if (g_device == nullptr || !g_device->GetPresentation(settings)) return;
    g_device->SaveDefault(which, settings, g_device->GetQualityLevel());
}

void ResetIniDefaults() {
    if (g_device != nullptr) g_device->ResetDefaults();
}

}  // namespace TQDisplaySettings
