// The engine's libraries with the Direct3D 9 renderer on a simulated
// adapter, started for as long as a benchmark runs.
#pragma once

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "platform/gpu/SimulatedDevice.h"
#include "tov/Strings/InternedString.h"

namespace bench {

struct KyDX9EngineScope {
    // A simulating device (kind 1) of the given size and flags.
    KyDX9EngineScope(uint32_t width, uint32_t height, uint32_t flags = 0) {
        tov::InternedStringTable::Init();
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Library::Init();
        KyDX9Direct3D::UseSimulatedAdapters({gpu::TypicalSimulatedAdapter()});
        KyDX9CreationParameters settings;
        settings.m_uiWidth = width;
        settings.m_uiHeight = height;
        settings.m_uiDeviceKind = 1;
        settings.m_uiFlags = flags;
        renderer = KyDX9Renderer::Create(settings);
    }
    ~KyDX9EngineScope() {
        renderer = nullptr;
        KyDX9Library::Shutdown();
        KyDX9Direct3D::ClearDeviceChoice();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    KyDX9EngineScope(const KyDX9EngineScope&) = delete;
    KyDX9EngineScope& operator=(const KyDX9EngineScope&) = delete;

    KyPointer<KyDX9Renderer> renderer;
};

}  // namespace bench
