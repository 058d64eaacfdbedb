// Shader programs: code and device shaders, and how constants reach the
// register cache (by register, or by the constant table's name).
#include "engine/dx9/programs/KyD3DShaderProgram.h"

#include <algorithm>
#include <cstring>

#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "engine/dx9/programs/KyShaderConstantMapEntry.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "platform/gpu/D3DXMath.h"

using namespace gpu;

// Each record points at its parent's record, so these five mirror the inheritance chain and must
// change with it. KyD3DHLSLProgramPart has no record: the HLSL classes are reached through their
// vertex or pixel parent.
const KyRTTI KyD3DShaderProgram::ms_RTTI("KyD3DShaderProgram", &KyGPUProgram::ms_RTTI);
const KyRTTI KyD3DVertexShader::ms_RTTI("KyD3DVertexShader", &KyD3DShaderProgram::ms_RTTI);
const KyRTTI KyD3DPixelShader::ms_RTTI("KyD3DPixelShader", &KyD3DShaderProgram::ms_RTTI);
const KyRTTI KyD3DHLSLVertexShader::ms_RTTI("KyD3DHLSLVertexShader", &KyD3DVertexShader::ms_RTTI);
const KyRTTI KyD3DHLSLPixelShader::ms_RTTI("KyD3DHLSLPixelShader", &KyD3DPixelShader::ms_RTTI);

namespace {

// The register cache a constant map holds in hand while it sends its entries.
KyD3DConstantRegisterCache* s_registersInHand = nullptr;

// A null in hand means none is held, so the lookup falls back to the current renderer, and the
// result can still be null. The writers below check for that before they touch an entry's
// registers.
KyD3DConstantRegisterCache* Registers() {
    if (s_registersInHand != nullptr) return s_registersInHand;
    return KyD3DShaderProgram::RegistersOf(KyDX9Renderer::GetCurrent());
}

// A float register of a bool or unsigned value: the value in the first
// component, the rest zero.
void ScalarRegister(const KyShaderConstantMapEntry* entry, const void* data, float (&out)[4]) {
    // A bool is read as one byte and anything else as 32 bits, so the entry's type must match its
    // data. A bool byte of 7 gives (1, 0, 0, 0); an unsigned 3 gives (3, 0, 0, 0).
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (entry->GetAttributeType() == KyShaderConstantMapEntry::kBool)
        out[0] = *static_cast<const uint8_t*>(data) != 0 ? 1.0f : 0.0f;
    else
        out[0] = static_cast<float>(*static_cast<const uint32_t*>(data));
}

// Element 1 goes to place 4, and elements 12, 13 and 14 go to 3, 7 and 11, the last components of
// the first three registers. The two arrays must not overlap, since values are overwritten while
// others are still to be read.
void Transpose4(const float* in, float* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = in[r * 4 + c];
}

}  // namespace

bool KyIsWholeProgramCode(const void* code, uint32_t size) {
    // The layer's code begins with two 32-bit words, the second its size.
    if (code == nullptr || size < 8) return false;
    // The size the code declares is compared with the bytes at hand: 512 declared in a buffer of
    // 600 passes, 512 declared in a buffer of 400 is a cut-off program and fails. Extra bytes at
    // the end are accepted.
    const UINT declared = D3DXGetShaderSize(static_cast<const DWORD*>(code));
    return declared != 0 && declared <= size;
}

// =====================================================================
// [SECTION] Base
// =====================================================================

KyD3DShaderProgram::~KyD3DShaderProgram() {
    if (m_pvCode != nullptr) tov::Free(m_pvCode);
}

// The old code goes before the new is copied, so the source must not lie inside this program's own
// buffer. Size 0 or a null source just clears the code and counts as success; when memory runs out
// the program is left with no code.
bool KyD3DShaderProgram::SetCode(uint32_t size, const void* code) {
    if (m_pvCode != nullptr) tov::Free(m_pvCode);
    m_pvCode = nullptr;
    m_uiCodeSize = 0;
    if (size == 0 || code == nullptr) return true;
    m_pvCode = tov::Malloc(size);
    if (m_pvCode == nullptr) return false;
    std::memcpy(m_pvCode, code, size);
    // Set after the copy has succeeded, so a size other than 0 goes with a valid buffer.
    m_uiCodeSize = size;
    return true;
}

KyD3DConstantRegisterCache* KyD3DShaderProgram::CurrentRegisters() {
    return Registers();
}

// A renderer without a render state gives null just as a null renderer does, so callers need one
// check.
KyD3DConstantRegisterCache* KyD3DShaderProgram::RegistersOf(const KyDX9Renderer* renderer) {
    KyDX9RenderState* state = renderer != nullptr ? renderer->GetRenderState() : nullptr;
    return state != nullptr ? state->GetConstantRegisterCache() : nullptr;
}

// The previous cache is kept in the object and put back by the destructor, which is what lets
// scopes nest. They must end in the reverse order of their start, as local objects do.
KyD3DShaderProgram::RegistersInHand::RegistersInHand(KyD3DConstantRegisterCache* registers)
    : m_pkBefore(s_registersInHand) {
    s_registersInHand = registers;
}

KyD3DShaderProgram::RegistersInHand::~RegistersInHand() { s_registersInHand = m_pkBefore; }

bool KyD3DShaderProgram::SetShaderConstant(KyShaderConstantMapEntry* entry, const void* data, uint32_t count) {
    KyD3DConstantRegisterCache* registers = Registers();
    if (entry == nullptr || registers == nullptr) return false;
    // The caller's data wins over the entry's own. With neither, or with an entry that has no
    // register yet, nothing is written.
    if (data == nullptr) data = entry->m_pvDataSource;
    if (data == nullptr || entry->m_uiRegister == KyShaderConstantMapEntry::kNoRegister) return false;
    // A count of 0 means the entry's own count, and an entry that states none gets one register.
    if (count == 0) count = entry->m_uiRegisterCount != 0 ? entry->m_uiRegisterCount : 1;
    // The program type is used directly as the register file, so the cache's File values must stay
    // in step with the vertex and pixel program types.
    const auto file = static_cast<KyD3DConstantRegisterCache::File>(GetFile());
    switch (entry->GetAttributeType()) {
        case KyShaderConstantMapEntry::kBool:
            return registers->WriteBoolean(file, entry->m_uiRegister, static_cast<const BOOL*>(data), count);
        case KyShaderConstantMapEntry::kUnsigned:
            return registers->WriteInteger(file, entry->m_uiRegister, static_cast<const int32_t*>(data), count);
        default:
            return registers->WriteFloat(file, entry->m_uiRegister, static_cast<const float*>(data), count);
    }
}

// The index list picks the source element while the destination stays packed. With 3 registers per
// element and an index list starting 5, 2, element 2 is read from float 24 and written at the
// entry's register + 3. A write that fails stops the loop, and the elements before it stay in the
// cache.
bool KyD3DShaderProgram::SetShaderConstantArray(KyShaderConstantMapEntry* entry, const void* data, uint32_t count,
                                                uint32_t registersPerElement, const uint16_t* indexList) {
    KyD3DConstantRegisterCache* registers = Registers();
    if (entry == nullptr || registers == nullptr || data == nullptr) return false;
    const auto file = static_cast<KyD3DConstantRegisterCache::File>(GetFile());
    const float* values = static_cast<const float*>(data);
    // An entry that states its registers is never written past them.
    if (entry->m_uiRegisterCount != 0 && registersPerElement != 0)
        count = std::min(count, entry->m_uiRegisterCount / registersPerElement);
    for (uint32_t i = 0; i < count; ++i) {
        // The index applies to the source alone, so the list needs at least `count` entries and
        // the data must reach its highest index.
        const uint32_t element = indexList != nullptr ? indexList[i] : i;
        if (!registers->WriteFloat(file, entry->m_uiRegister + i * registersPerElement,
                                   values + static_cast<size_t>(element) * registersPerElement * 4,
                                   registersPerElement))
            return false;
    }
    return true;
}

// =====================================================================
// [SECTION] Vertex and pixel programs
// =====================================================================

KyD3DVertexShader::~KyD3DVertexShader() {
    // The factory is told first, while the program is still whole enough to be looked up; without
    // a factory this step is skipped.
    if (KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance())
        factory->ReleaseVertexShader(this);
    // Inside a destructor this call runs this class's version, not the HLSL override, whose part
    // is already destroyed. The constant table has by then been let go by its own reference
    // holder.
    ReleaseDeviceObject();
}

void KyD3DVertexShader::SetShaderHandle(IDirect3DVertexShader9* shader) {
    // The call is virtual, so on an HLSL program replacing one shader with another also drops the
    // constant table. Set the new handle first and the table after it. Passing the handle already
    // held releases nothing.
    if (m_pkShader != nullptr && m_pkShader != shader) ReleaseDeviceObject();
    m_pkShader = shader;
}

void KyD3DVertexShader::ReleaseDeviceObject() {
    if (m_pkShader == nullptr) return;
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    KyDX9RenderState* state = renderer != nullptr ? renderer->GetRenderState() : nullptr;
    // The render state is made to forget the shader before the reference goes. Otherwise it would
    // keep a pointer to a released object, and a new shader at the same address could be taken for
    // the one already bound.
    if (state != nullptr && state->GetVertexShader() == m_pkShader) state->SetVertexShader(nullptr);
    KyDX9Renderer::ReleaseResource(m_pkShader, KyDX9Direct3D::kReleaseOther);
    m_pkShader = nullptr;
}

// Without a factory the answer is false even if the shader exists. A shader already there is kept,
// and the rest is left to the creator, so a program without one can't come back after a release.
bool KyD3DVertexShader::RecreateDeviceObject() {
    if (KyD3DShaderProgramFactory::GetInstance() == nullptr) return false;
    if (m_pkShader != nullptr) return true;
    return GetCreator() != nullptr && GetCreator()->RecreateVertexShader(this);
}

KyD3DPixelShader::~KyD3DPixelShader() {
    if (KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance())
        factory->ReleasePixelShader(this);
    ReleaseDeviceObject();
}

void KyD3DPixelShader::SetShaderHandle(IDirect3DPixelShader9* shader) {
    if (m_pkShader != nullptr && m_pkShader != shader) ReleaseDeviceObject();
    m_pkShader = shader;
}

// Same order as for vertex shaders: unbind, release, then clear the handle, so a second call finds
// null and does nothing.
void KyD3DPixelShader::ReleaseDeviceObject() {
    if (m_pkShader == nullptr) return;
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    KyDX9RenderState* state = renderer != nullptr ? renderer->GetRenderState() : nullptr;
    if (state != nullptr && state->GetPixelShader() == m_pkShader) state->SetPixelShader(nullptr);
    KyDX9Renderer::ReleaseResource(m_pkShader, KyDX9Direct3D::kReleaseOther);
    m_pkShader = nullptr;
}

bool KyD3DPixelShader::RecreateDeviceObject() {
    if (KyD3DShaderProgramFactory::GetInstance() == nullptr) return false;
    if (m_pkShader != nullptr) return true;
    return GetCreator() != nullptr && GetCreator()->RecreatePixelShader(this);
}

// =====================================================================
// [SECTION] HLSL programs: constants by name
// =====================================================================

bool KyD3DHLSLProgramPart::Resolve(KyShaderConstantMapEntry* entry, const char* who, const char* call,
                                   const char* programName) const {
    // Once resolved, an entry keeps its register and the table is not asked again, whichever
    // program passes it in. An entry must therefore not be shared between programs that place the
    // variable differently.
    if (entry->m_bResolved) return true;
    // The key is stored as the variable name, so this fallback is taken once and holds for later
    // lookups too.
    if (!entry->m_kVariableName.Exists() || entry->m_kVariableName.GetLength() == 0)
        entry->m_kVariableName = entry->m_kKey;
    const char* variable = entry->m_kVariableName.GetText();
    D3DXHANDLE handle = variable != nullptr ? m_spTable->GetConstantByName(nullptr, variable) : nullptr;
    D3DXCONSTANT_DESC desc;
    UINT count = 1;
    // A failed entry stays unresolved, so each later attempt searches the table and warns again.
    if (handle == nullptr || m_spTable->GetConstantDesc(handle, &desc, &count) != D3D_OK) {
        KyRenderer::Warning("%s::%s - %s - variable %s not found\n", who, call, programName,
                            variable != nullptr ? variable : "");
        return false;
    }
    entry->m_uiRegister = desc.RegisterIndex;
    entry->m_uiRegisterCount = desc.RegisterCount;
    // The register set tells where the compiler put the variable, which can differ from its
    // declared type: a bool may live in a float register. SetConstant chooses its write by it.
    entry->m_ucRegisterSet = static_cast<uint8_t>(desc.RegisterSet);
    // In this class each register holds a column, while the engine's matrices arrive row by row,
    // so they are transposed before they are written.
    entry->m_bColumnMajor = desc.Class == D3DXPC_MATRIX_COLUMNS;
    entry->m_bResolved = true;
    return true;
}

bool KyD3DHLSLProgramPart::SetConstant(KyShaderConstantMapEntry* entry, const void* data, uint32_t fileIndex,
                                       const char* who, const char* programName) const {
    KyD3DConstantRegisterCache* registers = Registers();
    // The table is required even for an entry already resolved, so after ReleaseDeviceObject
    // nothing is written until a new table is set.
    if (entry == nullptr || !m_spTable || registers == nullptr) return false;
    if (data == nullptr) data = entry->m_pvDataSource;
    // Resolving comes before the data check, so an entry without data still gets its register, or
    // its warning, on this call.
    if ((!entry->m_bResolved && !Resolve(entry, who, "SetShaderConstant", programName)) || data == nullptr)
        return false;
    const auto file = static_cast<KyD3DConstantRegisterCache::File>(fileIndex);
    const uint32_t reg = entry->m_uiRegister;
    const uint32_t registerCount = entry->m_uiRegisterCount;
    switch (entry->GetAttributeType()) {
        case KyShaderConstantMapEntry::kBool:
        case KyShaderConstantMapEntry::kUnsigned: {
            const bool isBool = entry->GetAttributeType() == KyShaderConstantMapEntry::kBool;
            if (entry->m_ucRegisterSet == D3DXRS_FLOAT4) {
                float value[4];
                ScalarRegister(entry, data, value);
                bool ok = registers->WriteFloat(file, reg, value, 1);
                // Further registers of the constant read zero.
                static const float kZero[4] = {};
                // The write stands before `&& ok` so that the remaining registers are still
                // cleared after one has failed; swapped, the first failure would skip them.
                for (uint32_t i = 1; i < registerCount; ++i) ok = registers->WriteFloat(file, reg + i, kZero, 1) && ok;
                return ok;
            }
            if (isBool && entry->m_ucRegisterSet == D3DXRS_BOOL) {
                BOOL values[16];
                // The local array holds 16 values, as many as Direct3D 9 has boolean registers per
                // shader kind. The source is one byte per value and is widened to BOOL here.
                const uint32_t n = std::min<uint32_t>(registerCount != 0 ? registerCount : 1, 16);
                for (uint32_t i = 0; i < n; ++i) values[i] = static_cast<const uint8_t*>(data)[i] != 0;
                return registers->WriteBoolean(file, reg, values, n);
            }
            if (!isBool && entry->m_ucRegisterSet == D3DXRS_INT4) {
                int32_t values[4];
                const uint32_t v = *static_cast<const uint32_t*>(data);
                // The value is repeated in all four components, unlike the float case above, where
                // only the first carries it.
                values[0] = values[1] = values[2] = values[3] = static_cast<int32_t>(v);
                return registers->WriteInteger(file, reg, values, 1);
            }
            // A variable in a register set that doesn't suit the entry's type is refused, not
            // converted.
            return false;
        }
        case KyShaderConstantMapEntry::kFloat:
        case KyShaderConstantMapEntry::kPoint2:
        case KyShaderConstantMapEntry::kPoint3:
        case KyShaderConstantMapEntry::kPoint4:
        case KyShaderConstantMapEntry::kColor:
        case KyShaderConstantMapEntry::kArray:
            // The count comes from the table, so the source must supply four floats for each
            // register the variable takes.
            return registers->WriteFloat(file, reg, static_cast<const float*>(data), registerCount);
        case KyShaderConstantMapEntry::kMatrix3:
        case KyShaderConstantMapEntry::kMatrix4: {
            // A 4x4 entry whose variable takes just 3 registers is handled as three rows: the
            // fourth register's worth is left out.
            const bool three = entry->GetAttributeType() == KyShaderConstantMapEntry::kMatrix3 || registerCount == 3;
            const uint32_t rows = three ? 3 : 4;
            uint32_t matrices = registerCount / rows;
            // For object mappings the upper 16 bits of the code give the number of matrices;
            // otherwise it follows from the registers. Three-row matrices in 12 registers give 12
            // / 3 = 4 matrices of 3 registers, written at offsets 0, 3, 6 and 9. Fewer registers
            // than one matrix needs still count as one matrix.
            if (entry->GetMapping() == KyShaderConstantMapEntry::kObject) matrices = entry->m_uiCode >> 16;
            if (matrices == 0) matrices = 1;
            const uint32_t perMatrix = std::max<uint32_t>(registerCount / matrices, 1);
            const float* source = static_cast<const float*>(data);
            bool ok = true;
            for (uint32_t k = 0; k < matrices; ++k) {
                float matrix[16];
                // Source matrices are 16 floats apart even when three registers of each are sent.
                const float* m = source + static_cast<size_t>(k) * 16;
                if (entry->m_bColumnMajor) {
                    Transpose4(m, matrix);
                    m = matrix;
                }
                // At most 4 registers are taken from one matrix, since the transposed copy holds
                // no more.
                ok = registers->WriteFloat(file, reg + k * rows, m, std::min(perMatrix, 4u)) && ok;
            }
            return ok;
        }
        default:
            return false;
    }
}

bool KyD3DHLSLProgramPart::SetConstantArray(KyShaderConstantMapEntry* entry, const void* data, uint32_t count,
                                            uint32_t fileIndex, uint32_t n, const uint16_t* indexList,
                                            const char* who, const char* programName) const {
    KyD3DConstantRegisterCache* registers = Registers();
    if (entry == nullptr || !m_spTable || registers == nullptr || data == nullptr || n == 0) return false;
    // Unlike SetConstant, this has no fallback to the entry's own data; the null check above has
    // already turned that case away.
    if (!Resolve(entry, who, "SetShaderConstantArray", programName)) return false;
    const auto file = static_cast<KyD3DConstantRegisterCache::File>(fileIndex);
    // The variable's room, and never more elements than the caller has (an
    // array declared larger than the data would read past it).
    const uint32_t elements = std::min(entry->m_uiRegisterCount / n, count);
    const float* values = static_cast<const float*>(data);
    for (uint32_t i = 0; i < elements; ++i) {
        const uint32_t source = indexList != nullptr ? indexList[i] : i;
        const float* element = values + static_cast<size_t>(source) * n * 4;
        float transposed[16];
        // Just four-register elements are transposed. Elements of other sizes go out as they are,
        // so their data must already be in register order.
        if (entry->m_bColumnMajor && n == 4) {
            Transpose4(element, transposed);
            element = transposed;
        }
        if (!registers->WriteFloat(file, entry->m_uiRegister + i * n, element, n)) return false;
    }
    return true;
}

// Without a table, or when it can't be described, the count is 0, so a loop over the names simply
// doesn't run.
uint32_t KyD3DHLSLProgramPart::GetVariableCount() const {
    D3DXCONSTANTTABLE_DESC desc;
    return m_spTable && m_spTable->GetDesc(&desc) == D3D_OK ? desc.Constants : 0;
}

// The name belongs to the constant table and lasts no longer than it does; copy it if it must
// outlive a ReleaseDeviceObject.
const char* KyD3DHLSLProgramPart::GetVariableName(uint32_t index) const {
    if (!m_spTable) return nullptr;
    D3DXHANDLE handle = m_spTable->GetConstant(nullptr, index);
    if (handle == nullptr) return nullptr;
    D3DXCONSTANT_DESC desc;
    UINT count = 1;
    return m_spTable->GetConstantDesc(handle, &desc, &count) == D3D_OK ? desc.Name : nullptr;
}

// The caller's count is ignored: the table knows how many registers the variable takes.
bool KyD3DHLSLVertexShader::SetShaderConstant(KyShaderConstantMapEntry* entry, const void* data, uint32_t) {
    return SetConstant(entry, data, GetFile(), "KyD3DHLSLVertexShader", GetName());
}

bool KyD3DHLSLVertexShader::SetShaderConstantArray(KyShaderConstantMapEntry* entry, const void* data, uint32_t count,
                                                   uint32_t registersPerElement, const uint16_t* indexList) {
    // The file goes between the count and the registers per element. All three are plain integers,
    // so a mix-up of their order would compile.
    return SetConstantArray(entry, data, count, GetFile(), registersPerElement, indexList, "KyD3DHLSLVertexShader", GetName());
}

// Dropping the table also makes WritesKnownFloat4 answer false, so the constant maps stop writing
// directly until a table is set again.
void KyD3DHLSLVertexShader::ReleaseDeviceObject() {
    m_spTable.Reset();
    KyD3DVertexShader::ReleaseDeviceObject();
}

bool KyD3DHLSLPixelShader::SetShaderConstant(KyShaderConstantMapEntry* entry, const void* data, uint32_t) {
    return SetConstant(entry, data, GetFile(), "KyD3DHLSLPixelShader", GetName());
}

bool KyD3DHLSLPixelShader::SetShaderConstantArray(KyShaderConstantMapEntry* entry, const void* data, uint32_t count,
                                                  uint32_t registersPerElement, const uint16_t* indexList) {
    return SetConstantArray(entry, data, count, GetFile(), registersPerElement, indexList, "KyD3DHLSLPixelShader", GetName());
}

void KyD3DHLSLPixelShader::ReleaseDeviceObject() {
    m_spTable.Reset();
    KyD3DPixelShader::ReleaseDeviceObject();
}

// =====================================================================
// [SECTION] Entries
// =====================================================================

void KyShaderConstantMapEntry::FreeData() {
    // Borrowed data is left to its owner; the cast is needed because both kinds share one const
    // pointer. Clearing the pointer and the flag makes a repeated call harmless.
    if (m_bOwnCopy && m_pvDataSource != nullptr) tov::Free(const_cast<void*>(m_pvDataSource));
    m_pvDataSource = nullptr;
    m_bOwnCopy = false;
}

// Without a copy the source is borrowed and must stay valid as long as the entry may be sent. The
// old data goes first, so the source must not be the entry's own copy.
bool KyShaderConstantMapEntry::SetData(uint32_t size, uint32_t stride, const void* source, bool copy) {
    FreeData();
    m_uiDataSize = size;
    m_uiDataStride = stride;
    // A null source or a size of 0 has nothing to copy, so the pointer is kept as given and the
    // entry doesn't own it.
    if (!copy || source == nullptr || size == 0) {
        m_pvDataSource = source;
        return true;
    }
    void* data = tov::Malloc(size);
    // The entry now has no data, so a later send that relies on it returns false.
    if (data == nullptr) return false;
    std::memcpy(data, source, size);
    m_pvDataSource = data;
    m_bOwnCopy = true;
    return true;
}
