// An in-memory program cache for tests, benchmarks and fv_shadergen: keys
// map to programs compiled through the device layer's HLSL compiler (as the
// Direct3D 9 renderer's cache compiles them: the macro DIRECT3D, the entry
// point "Main", the cache's profile), each with the uniforms its constant
// table uses. No files: a cache starts empty and loaded.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/main/materials/KyGPUProgram.h"
#include "engine/main/materials/KyGPUProgramCache.h"
#include "platform/gpu/D3DX.h"
#include "platform/gpu/Unknown.h"

namespace shadergen {

// A compiled program: its text, code and constant table.
class DeviceProgram : public KyGPUProgram {
public:
    DeviceProgram(uint32_t programType, std::string key, std::string text,
                  gpu::Ref<gpu::ID3DXBuffer> code, gpu::Ref<gpu::ID3DXConstantTable> table)
        : KyGPUProgram(programType),
          m_key(std::move(key)),
          m_text(std::move(text)),
          m_code(std::move(code)),
          m_table(std::move(table)) {}

    // The cache key it was compiled under.
    const std::string& GetKey() const { return m_key; }
    const std::string& GetText() const { return m_text; }
    gpu::ID3DXBuffer* GetCode() const { return m_code.Get(); }
    gpu::ID3DXConstantTable* GetConstantTable() const { return m_table.Get(); }

private:
    std::string m_key;
    std::string m_text;
    gpu::Ref<gpu::ID3DXBuffer> m_code;
    gpu::Ref<gpu::ID3DXConstantTable> m_table;
};

class DeviceProgramCache : public KyGPUProgramCache {
public:
    // `profile`: "vs_2_0" ... "ps_3_0"; the targets are its valid profiles.
    DeviceProgramCache(uint32_t programType, const char* profile);

    // No file to load.
    bool BeginLoad() override { return false; }
    bool LoadEntries(uint32_t) override { return false; }
    void EndLoad() override {}
    bool IsLoaded() const override { return true; }
    KyGPUProgramCache* CreateCompanion(const char*) override { return nullptr; }
    void Merge(const KyGPUProgramCache&) override {}

    KyGPUProgram* FindProgram(const char* key, KyMaterialResourceArray& uniforms,
                              bool& failed) override;
    void MarkProgramFailed(const char* key) override;
    // Refused while locked; a text that does not compile logs the
    // compiler's message and answers null.
    KyGPUProgram* GenerateProgram(const char* key, const char* text,
                                  KyMaterialResourceArray& uniforms) override;
    const char* GetLanguage() const override { return "hlsl"; }
    const char* GetPlatform() const override { return "DX9"; }
    const char* const* GetTargets() const override { return m_targets; }
    void RemoveAllPrograms() override;

    const std::string& GetProfile() const { return m_profile; }
    void SetLocked(bool locked) { m_locked = locked; }
    uint32_t GetProgramCount() const { return static_cast<uint32_t>(m_programs.size()); }
    uint32_t GetFailedCount() const { return static_cast<uint32_t>(m_failed.size()); }
    // How often GenerateProgram was asked, and how often the compiler ran.
    uint32_t GetGenerateCount() const { return m_generateCount; }
    uint32_t GetCompileCount() const { return m_compileCount; }
    const std::string& GetLastError() const { return m_lastError; }
    // The keys with programs, in key order.
    std::vector<std::string> GetKeys() const;

private:
    struct Entry {
        KyPointer<DeviceProgram> program;
        KyMaterialResourceArray uniforms{0, 1};
    };

    uint32_t m_programType;
    std::string m_profile;
    const char* const* m_targets;
    std::map<std::string, Entry> m_programs;
    std::map<std::string, bool> m_failed;
    bool m_locked = false;
    uint32_t m_generateCount = 0;
    uint32_t m_compileCount = 0;
    std::string m_lastError;
};

// Compiles HLSL text as the cache does; the constant table's register of a
// name (set, index, count) for printing.
struct ConstantRegister {
    bool found = false;
    gpu::D3DXREGISTER_SET set = gpu::D3DXRS_FLOAT4;
    uint32_t index = 0;
    uint32_t count = 0;
};
ConstantRegister FindConstantRegister(gpu::ID3DXConstantTable* table, const char* name);
// "c0", "s1", "i2", "b3".
std::string RegisterName(const ConstantRegister& reg);
// The names of every constant the table holds.
std::map<std::string, ConstantRegister> ListConstants(gpu::ID3DXConstantTable* table);

}  // namespace shadergen
