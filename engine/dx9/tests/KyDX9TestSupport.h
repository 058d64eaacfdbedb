// What the Direct3D 9 renderer's tests share: the engine's libraries
// started, the simulating device with an adapter the test may change, the
// renderer's report lines, and a renderer made with settings the test
// names.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "platform/gpu/SimulatedDevice.h"

namespace dx9test {

// Collects every report line.
class ReportLines : public KyRendererReportHook {
public:
    void ReportMessage(const char* line) override { lines.push_back(line); }
    void ReportWarning(const char* line) override { lines.push_back(line); }
    void ReportError(const char* line) override { lines.push_back(line); }
    // Whether a line holds the text.
    bool Has(const std::string& text) const;
    // Lines holding the text, in order.
    std::vector<std::string> With(const std::string& text) const;
    std::vector<std::string> lines;
};

class DX9Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A windowed 64 x 64 renderer of the typical adapter (changed by the
    // test beforehand through `adapter`) on the simulating device.
    KyDX9Renderer* Make(KyDX9CreationParameters settings = Windowed(64, 64));
    static KyDX9CreationParameters Windowed(uint32_t width, uint32_t height);
    gpu::SimulatedDevice* Sim() const;
    // The device's call log as text, from the last ClearLog.
    std::vector<std::string> Calls() const;
    void StartLog();
    void DestroyRenderer();

    gpu::SimulatedAdapter adapter = gpu::TypicalSimulatedAdapter();
    ReportLines reports;
    KyPointer<KyDX9Renderer> renderer;
};

// Calls of a log whose text starts with the prefix.
std::vector<std::string> Starting(const std::vector<std::string>& calls, const std::string& prefix);

}  // namespace dx9test
