// The Direct3D 9 renderer on the simulating device that the harnesses which
// read or draw through a renderer share: made once per process, 16 x 16.
#pragma once

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "platform/gpu/SimulatedDevice.h"

namespace fuzz {

inline KyDX9Renderer* SimulatedRenderer() {
    static KyPointer<KyDX9Renderer> renderer = [] {
        KyDX9Direct3D::UseSimulatedAdapters({gpu::TypicalSimulatedAdapter()});
        KyDX9CreationParameters settings;
        settings.m_uiWidth = settings.m_uiHeight = 16;
        settings.m_uiDeviceKind = 1;
        return KyPointer<KyDX9Renderer>(KyDX9Renderer::Create(settings));
    }();
    return renderer;
}

}  // namespace fuzz
