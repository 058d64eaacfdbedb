// TestShaderFactory: a shader factory for tests with the version tokens of
// the renderer's (major in bits 8-15, minor in bits 0-7 over each kind's
// prefix), a platform name of the test's choosing and no program folders.
// A test derives from it to answer look-ups its own way.
#pragma once

#include <cstdint>

#include "engine/main/shaders/KyShaderFactory.h"

namespace kytest {

class TestShaderFactory : public KyShaderFactory {
public:
    explicit TestShaderFactory(const char* platform = "TEST") : m_platform(platform) {}

    uint32_t GetMajorVertexShaderVersion(uint32_t token) const override { return (token >> 8) & 0xFF; }
    uint32_t GetMinorVertexShaderVersion(uint32_t token) const override { return token & 0xFF; }
    uint32_t CreateVertexShaderVersion(uint32_t major, uint32_t minor) const override {
        return 0xFFFE0000 | (major << 8) | minor;
    }
    uint32_t GetMajorGeometryShaderVersion(uint32_t token) const override { return (token >> 8) & 0xFF; }
    uint32_t GetMinorGeometryShaderVersion(uint32_t token) const override { return token & 0xFF; }
    uint32_t CreateGeometryShaderVersion(uint32_t major, uint32_t minor) const override {
        return 0xFFFD0000 | (major << 8) | minor;
    }
    uint32_t GetMajorPixelShaderVersion(uint32_t token) const override { return (token >> 8) & 0xFF; }
    uint32_t GetMinorPixelShaderVersion(uint32_t token) const override { return token & 0xFF; }
    uint32_t CreatePixelShaderVersion(uint32_t major, uint32_t minor) const override {
        return 0xFFFF0000 | (major << 8) | minor;
    }
    const char* GetPlatformName() const override { return m_platform; }
    const char* GetFirstProgramDirectory() override { return nullptr; }
    const char* GetNextProgramDirectory() override { return nullptr; }
    void AddProgramDirectory(const char*) override {}
    void RemoveProgramDirectory(const char*) override {}
    void RemoveAllProgramDirectories() override {}

private:
    const char* m_platform;
};

}  // namespace kytest
