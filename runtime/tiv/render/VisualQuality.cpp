// The visual-quality setting's effects.
#include "runtime/tiv/render/VisualQuality.h"

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/render/KyRenderer.h"

namespace visual_quality {
namespace {

// Null until a hook is set; both callers test it, so quality can be applied without one.
PresentationSwitches s_switches = nullptr;

}  // namespace

void SetPresentationSwitchesHook(PresentationSwitches hook) {
    s_switches = hook;
}

void SetPresentationSwitches(bool on) {
    if (s_switches != nullptr) s_switches(on);
}

uint16_t MipmapSkipLevelFor(uint32_t quality) {
    return quality == 2 ? 2 : 0;
}

// Quality 8 gives the high mode, 4 gives mode 0, both with the switches on; 2 gives mode 0,
// switches off and mipmap skip 2. Other values leave the caller's mode alone but still reach the
// renderer, with skip 0.
void ApplyVisualQuality(uint32_t quality, uint32_t& frameBufferMode) {
    if (quality == 2 || quality == 4 || quality == 8) {
        frameBufferMode = quality == 8 ? kHighFrameBufferMode : 0;
        if (s_switches != nullptr) s_switches(quality != 2);
    }
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr) return;
    renderer->SetMipmapSkipLevel(MipmapSkipLevelFor(quality));
    if (auto* dx9 = KyDynamicCast<KyDX9Renderer>(renderer)) dx9->SetQualitySetting(quality);
}

}  // namespace visual_quality
