// The in-memory program cache over the device layer's compiler.
#include "tools/shadergen/DeviceProgramCache.h"

#include <cstring>

#include "tov/Log/Log.h"

namespace shadergen {

// A null profile is stored as an empty string, since std::string cannot be built from null, while
// GetValidProfiles gets the pointer as it came.
DeviceProgramCache::DeviceProgramCache(uint32_t programType, const char* profile)
    : m_programType(programType),
      m_profile(profile != nullptr ? profile : ""),
      m_targets(KyGPUProgramCache::GetValidProfiles(profile)) {}

// A null return has two meanings that failed tells apart: true for a key marked as failed, false
// for one not met yet, which can still be generated. A stored program wins over a failure mark.
// The caller's uniforms are replaced on a hit and left alone otherwise.
KyGPUProgram* DeviceProgramCache::FindProgram(const char* key, KyMaterialResourceArray& uniforms,
                                              bool& failed) {
    failed = false;
    if (key == nullptr) return nullptr;
    auto found = m_programs.find(key);
    if (found == m_programs.end()) {
        failed = m_failed.count(key) != 0;
        return nullptr;
    }
    uniforms.RemoveAll();
    for (uint32_t i = 0; i < found->second.uniforms.GetSize(); ++i)
        uniforms.Add(found->second.uniforms.GetAt(i));
    return found->second.program;
}

// GenerateProgram does not do this itself when a compile fails; it is up to the caller. The mark
// lasts until RemoveAllPrograms.
void DeviceProgramCache::MarkProgramFailed(const char* key) {
    if (key != nullptr) m_failed[key] = true;
}

// The uniforms go in as the candidates and come out as those the program uses. They are untouched
// when the call is refused for a null argument or a locked cache, and empty after a failed
// compile. The first counter counts all calls, the second just those that reach the compiler.
KyGPUProgram* DeviceProgramCache::GenerateProgram(const char* key, const char* text,
                                                  KyMaterialResourceArray& uniforms) {
    ++m_generateCount;
    if (key == nullptr || text == nullptr || m_locked) return nullptr;
    ++m_compileCount;
    // The Types block of every generated program chooses Direct3D's bone
    // matrices by this macro.
    const gpu::D3DXMACRO macros[] = {{"DIRECT3D", "1"}, {nullptr, nullptr}};
    gpu::Ref<gpu::ID3DXBuffer> code, errors;
    gpu::Ref<gpu::ID3DXConstantTable> table;
    const gpu::HRESULT result =
        gpu::D3DXCompileShader(text, static_cast<gpu::UINT>(std::strlen(text)), macros, nullptr,
                               "Main", m_profile.c_str(), 0, code.Out(), errors.Out(), table.Out());
    // A result without code or without a constant table counts as a failure too, because both are
    // needed below.
    if (gpu::FAILED(result) || !code || !table) {
        m_lastError =
            errors ? static_cast<const char*>(errors->GetBufferPointer()) : "no compiler message";
        TOV_LOG(tov::kLogErr1, "program %s (%s) does not compile: %s", key, m_profile.c_str(),
                m_lastError.c_str());
        uniforms.RemoveAll();
        return nullptr;
    }
    // Keep only the uniforms the program uses: the compiler drops the rest
    // from its constant table, and the material must not map them.
    KyMaterialResourceArray used{0, 1};
    for (uint32_t i = 0; i < uniforms.GetSize(); ++i) {
        KyMaterialResource* uniform = uniforms.GetAt(i);
        if (uniform != nullptr &&
            table->GetConstantByName(nullptr, uniform->GetVariable().GetText()) != nullptr)
            used.Add(KyPointer<KyMaterialResource>(uniform));
    }
    // The list is emptied before the program is allocated, so a failed allocation leaves it empty,
    // as a failed compile does.
    uniforms.RemoveAll();
    auto* program = new (std::nothrow) DeviceProgram(m_programType, key, text, code, table);
    if (program == nullptr) return nullptr;
    Entry& entry = m_programs[key];
    entry.program = program;
    // The key may have an entry already; its old uniforms must go, or they would pile up with the
    // new ones.
    entry.uniforms.RemoveAll();
    for (uint32_t i = 0; i < used.GetSize(); ++i) {
        // The cache keeps a list of its own beside the caller's, for FindProgram to hand out again
        // later.
        entry.uniforms.Add(used.GetAt(i));
        uniforms.Add(used.GetAt(i));
    }
    return program;
}

// Forgetting the failures as well lets those keys be compiled again. The counters and the last
// error stay.
void DeviceProgramCache::RemoveAllPrograms() {
    m_programs.clear();
    m_failed.clear();
}

// Keys of compiled programs; those marked as failed are not among them.
std::vector<std::string> DeviceProgramCache::GetKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, entry] : m_programs) keys.push_back(key);
    return keys;
}

// A null argument, an unknown name and a failed query all give the same answer, a register with
// found unset.
ConstantRegister FindConstantRegister(gpu::ID3DXConstantTable* table, const char* name) {
    ConstantRegister reg;
    if (table == nullptr || name == nullptr) return reg;
    gpu::D3DXHANDLE handle = table->GetConstantByName(nullptr, name);
    if (handle == nullptr) return reg;
    gpu::D3DXCONSTANT_DESC desc;
    // Goes in as the room for descriptions, one, and comes back as the number written.
    gpu::UINT count = 1;
    if (gpu::FAILED(table->GetConstantDesc(handle, &desc, &count)) || count == 0) return reg;
    reg.found = true;
    reg.set = desc.RegisterSet;
    reg.index = desc.RegisterIndex;
    reg.count = desc.RegisterCount;
    return reg;
}

// A sampler in register 0 gives "s0" and a float constant in register 4 gives "c4"; a constant
// that was not found gives "-".
std::string RegisterName(const ConstantRegister& reg) {
    if (!reg.found) return "-";
    const char* prefix = reg.set == gpu::D3DXRS_SAMPLER ? "s"
                         : reg.set == gpu::D3DXRS_INT4  ? "i"
                         : reg.set == gpu::D3DXRS_BOOL  ? "b"
                                                        : "c";
    return prefix + std::to_string(reg.index);
}

std::map<std::string, ConstantRegister> ListConstants(gpu::ID3DXConstantTable* table) {
    std::map<std::string, ConstantRegister> constants;
    if (table == nullptr) return constants;
    gpu::D3DXCONSTANTTABLE_DESC desc;
    if (gpu::FAILED(table->GetDesc(&desc))) return constants;
    for (gpu::UINT i = 0; i < desc.Constants; ++i) {
        // A null parent asks for the table's top-level constants, so the members of a struct are
        // not listed on their own.
        gpu::D3DXHANDLE handle = table->GetConstant(nullptr, i);
        if (handle == nullptr) continue;
        gpu::D3DXCONSTANT_DESC constant;
        gpu::UINT count = 1;
        if (gpu::FAILED(table->GetConstantDesc(handle, &constant, &count)) ||
            constant.Name == nullptr)
            continue;
        // The description gives the name, and the register is then looked up by it, so that both
        // functions fill a ConstantRegister in the same way. The map sorts the result by name, not
        // by register.
        constants[constant.Name] = FindConstantRegister(table, constant.Name);
    }
    return constants;
}

}  // namespace shadergen
