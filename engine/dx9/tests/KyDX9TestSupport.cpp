/*
 * Runs the engine libraries for each test and creates renderers on a simulated adapter instead of
 * real hardware. Reports reach the fixture through a hook, and device calls are read back from the
 * simulated device's log as text. Tests call Make first, then StartLog, and then read Calls after
 * the work they examine.
 */
#include "engine/dx9/tests/KyDX9TestSupport.h"

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tov/Strings/InternedString.h"

namespace dx9test {

// Matches a substring anywhere in a line, so an empty text matches as soon as one line exists.
bool ReportLines::Has(const std::string& text) const {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::vector<std::string> ReportLines::With(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
}

void DX9Test::SetUp() {
    ASSERT_TRUE(tov::InternedStringTable::Init());
    KyMainInit();
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    KyDX9Direct3D::Init();
    // The hook points into this fixture, so TearDown has to clear it before the fixture is
    // destroyed.
    KyRenderer::SetReportHook(&reports);
}

// Drops the renderer before the libraries beneath it, which then shut down in the reverse of their
// SetUp order.
void DX9Test::TearDown() {
    DestroyRenderer();
    KyDX9Direct3D::Shutdown();
    KyDX9Direct3D::ClearDeviceChoice();
    KyRenderer::ClearReportHook();
    KyMeshLibrary::Shutdown();
    KySluicewayLibrary::Shutdown();
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
}

void DX9Test::DestroyRenderer() {
    renderer = nullptr;
}

KyDX9CreationParameters DX9Test::Windowed(uint32_t width, uint32_t height) {
    KyDX9CreationParameters settings;
    settings.m_uiWidth = width;
    settings.m_uiHeight = height;
    settings.m_uiFlags = KyDX9Renderer::kFlagStencil;
    settings.m_uiDeviceKind = 1;
    return settings;
}

KyDX9Renderer* DX9Test::Make(KyDX9CreationParameters settings) {
    KyDX9Direct3D::Shutdown();
    KyDX9Direct3D::Init();
    // The simulated adapter must be in place before Create runs, so a test adjusts it before
    // calling Make.
    KyDX9Direct3D::UseSimulatedAdapters({adapter});
    renderer = KyDX9Renderer::Create(settings);
    return renderer;
}

// Null until Make succeeds and after DestroyRenderer; StartLog and Calls dereference the result
// unchecked, so they need a live renderer.
gpu::SimulatedDevice* DX9Test::Sim() const {
    return renderer ? gpu::AsSimulated(renderer->GetD3DDevice()) : nullptr;
}

void DX9Test::StartLog() {
    Sim()->SetCallLogging(true);
    Sim()->ClearCallLog();
}

std::vector<std::string> DX9Test::Calls() const {
    std::vector<std::string> calls;
    for (const gpu::CallRecord& record : Sim()->CallLog()) calls.push_back(record.text);
    return calls;
}

std::vector<std::string> Starting(const std::vector<std::string>& calls, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
}

}  // namespace dx9test
