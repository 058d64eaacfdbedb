// The engine's libraries with the Direct3D 9 renderer on a simulated
// adapter, started for as long as a benchmark runs.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "platform/gpu/DeviceFactory.h"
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

// The engine's libraries with a 16 x 16 renderer on the simulating device
// when `simulated`, else on the GL device headless: for benchmarks that run
// on both (their range 0: 0 simulating, 1 GL).
struct KyDX9DeviceScope {
    explicit KyDX9DeviceScope(bool simulated) : simulated(simulated) {
        tov::InternedStringTable::Init();
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Direct3D::Init();
        if (simulated)
            KyDX9Direct3D::UseSimulatedAdapters({gpu::TypicalSimulatedAdapter()});
        else
            KyDX9Direct3D::SetDeviceChoice(gpu::DeviceChoice());
        KyDX9CreationParameters settings;
        settings.m_uiWidth = settings.m_uiHeight = 16;
        settings.m_uiDeviceKind = 1;
        renderer = KyDX9Renderer::Create(settings);
    }
    ~KyDX9DeviceScope() {
        renderer = nullptr;
        KyDX9Direct3D::ClearDeviceChoice();
        KyDX9Direct3D::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    KyDX9DeviceScope(const KyDX9DeviceScope&) = delete;
    KyDX9DeviceScope& operator=(const KyDX9DeviceScope&) = delete;

    bool simulated;
    KyPointer<KyDX9Renderer> renderer;
};

// The engine of the benchmark's device, kept in `engine` and made anew when
// the previous benchmark ran on the other; null without a renderer.
template <typename Engine>
Engine* DeviceEngineFor(std::unique_ptr<Engine>& engine, const benchmark::State& state) {
    const bool simulated = state.range(0) == 0;
    if (!engine || engine->simulated != simulated) {
        engine.reset();
        engine = std::make_unique<Engine>(simulated);
    }
    return engine->renderer ? engine.get() : nullptr;
}

}  // namespace bench
