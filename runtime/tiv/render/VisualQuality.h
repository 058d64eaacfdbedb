// The visual-quality setting (2, 4 or 8) applied to the renderer settings'
// frame-buffer mode, the mipmap skip level and the game's four presentation
// switches, which the game installs through a hook. Main thread.
#pragma once

#include <cstdint>

class KyRenderer;

namespace visual_quality {

// Multisample frame-buffer mode of quality 8.
constexpr uint32_t kHighFrameBufferMode = 0x30000;

// The game's presentation switches (all four get one value); none installed
// leaves them alone.
using PresentationSwitches = void (*)(bool on);
void SetPresentationSwitchesHook(PresentationSwitches hook);
// Sets the four switches through the installed hook (nothing without one).
void SetPresentationSwitches(bool on);

// Quality 2: mode 0, skip level 2, switches off; 4: mode 0, level 0, on;
// 8: mode 0x30000, level 0, on; any other: level 0 only. The current
// renderer (when one exists) gets the level, and a Direct3D 9 one the
// quality value.
void ApplyVisualQuality(uint32_t quality, uint32_t& frameBufferMode);
// The skip level a quality gives.
uint16_t MipmapSkipLevelFor(uint32_t quality);

}  // namespace visual_quality
