// Constant tables from the reflection that compiled code carries.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/D3DX.h"
#include "platform/gpu/d3dx/D3DXInternal.h"

namespace gpu::detail {
namespace {

// Answers D3DX constant table queries and uploads values, working from the constants listed in a
// compiled program's reflection. D3DXGetShaderConstantTable measures and reads the code, then
// builds a table that keeps its own copy of both. Queries and setters that take a handle resolve
// it through Find as text, so a returned handle and a plain name work alike. Float and matrix
// setters pack registers of four floats and pass through Write, while integer and bool registers
// go straight to the device. The program's version decides between vertex and pixel registers.
class ConstantTable final : public ID3DXConstantTable {
public:
    ConstantTable(std::vector<uint8_t> code, const ProgramInfo& info)
        : code_(std::move(code)), version_(info.version), constants_(info.constants) {
        // Element handles: "name[i]" for every element of every array.
        for (const ProgramConstant& c : constants_) {
            // With elements 3, a constant named w yields w[0], w[1] and w[2]; with elements 0 or 1
            // it yields nothing, so such a constant is known by its plain name alone.
            for (uint32_t e = 0; c.elements > 1 && e < c.elements; ++e) {
                elementNames_.push_back(c.name + "[" + std::to_string(e) + "]");
            }
        }
    }

    void* GetBufferPointer() override { return code_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(code_.size()); }

    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        desc->Creator = "Fretvault HLSL compiler";
        desc->Version = version_;
        desc->Constants = static_cast<UINT>(constants_.size());
        return D3D_OK;
    }

    HRESULT GetConstantDesc(D3DXHANDLE handle, D3DXCONSTANT_DESC* descs, UINT* count) override {
        int32_t element = -1;
        const ProgramConstant* c = Find(handle, &element);
        if (!c) return D3DERR_INVALIDCALL;
        // A null count is taken as room for one. A count of 0 leaves descs untouched, yet the call
        // still succeeds and reports 1 below.
        if (descs && (!count || *count >= 1)) {
            D3DXCONSTANT_DESC& d = descs[0];
            // The pointer leads into the table's own string, so it lasts only as long as the
            // table.
            d.Name = c->name.c_str();
            d.RegisterSet = static_cast<D3DXREGISTER_SET>(c->registerSet);
            // Registers are split evenly: 8 registers over 2 elements give 4 each, so element 1 of
            // a constant at register 10 starts at 14. The test for elements 0 avoids a division by
            // zero.
            const uint32_t perElement = c->elements ? c->registerCount / c->elements : c->registerCount;
            d.RegisterIndex = c->registerIndex + (element >= 0 ? perElement * element : 0);
            d.RegisterCount = element >= 0 ? perElement : c->registerCount;
            d.Class = static_cast<D3DXPARAMETER_CLASS>(c->parameterClass);
            d.Type = static_cast<D3DXPARAMETER_TYPE>(c->parameterType);
            d.Rows = c->rows;
            d.Columns = c->columns;
            d.Elements = element >= 0 ? 1 : c->elements;
            d.StructMembers = 0;
            // Four bytes a component: a 4 x 4 constant with 2 elements gives 128, and one of its
            // elements 64.
            d.Bytes = c->rows * c->columns * 4 * d.Elements;
            d.DefaultValue = nullptr;
        }
        if (count) *count = 1;
        return D3D_OK;
    }

    // Anything that is not a sampler gives the largest UINT. Sampler arrays advance one register
    // an element, so element 3 of a sampler at register 2 gives 5.
    UINT GetSamplerIndex(D3DXHANDLE handle) override {
        int32_t element = -1;
        const ProgramConstant* c = Find(handle, &element);
        if (!c || c->registerSet != RegisterSet::Sampler) return static_cast<UINT>(-1);
        return c->registerIndex + (element > 0 ? static_cast<UINT>(element) : 0);
    }

    D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) override {
        if (parent || index >= constants_.size()) return nullptr;
        return constants_[index].name.c_str();
    }

    // Whole constants are searched before elements. The result is the table's own string and not
    // the caller's, so the name passed in may be freed afterwards.
    D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name) override {
        if (parent || !name) return nullptr;
        for (const ProgramConstant& c : constants_) {
            if (c.name == name) return c.name.c_str();
        }
        for (const std::string& element : elementNames_) {
            if (element == name) return element.c_str();
        }
        return nullptr;
    }

    D3DXHANDLE GetConstantElement(D3DXHANDLE handle, UINT index) override {
        int32_t element = -1;
        const ProgramConstant* c = Find(handle, &element);
        // An element has no elements of its own, so a handle like w[1] is refused here.
        if (!c || element >= 0 || index >= c->elements) return nullptr;
        // The constructor makes no w[0] for a single element, so the constant's plain name stands
        // for it.
        if (c->elements == 1) return c->name.c_str();
        const std::string wanted = c->name + "[" + std::to_string(index) + "]";
        for (const std::string& name : elementNames_) {
            if (name == wanted) return name.c_str();
        }
        return nullptr;
    }

    HRESULT SetDefaults(IDirect3DDevice9*) override { return D3D_OK; }

    HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE handle, const float* values,
                          UINT count) override {
        int32_t element = -1;
        const ProgramConstant* c = Find(handle, &element);
        if (!device || !values || !c) return D3DERR_INVALIDCALL;
        // Floats fill registers of `columns` components one after another.
        const uint32_t components = c->parameterClass == D3DXPC_MATRIX_COLUMNS ? c->rows : c->columns;
        std::vector<float> registers;
        for (UINT i = 0; i < count; ++i) {
            // A new zeroed register opens at each multiple of components. With components 3,
            // values[4] lands in register 1 at component 1, and the fourth component of both
            // registers stays 0.
            if (i % components == 0) registers.resize(registers.size() + 4, 0.0f);
            registers[registers.size() - 4 + i % components] = values[i];
        }
        return Write(device, *c, element, registers.data(), static_cast<UINT>(registers.size() / 4));
    }

    HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE handle, const D3DMATRIX* matrix) override {
        int32_t element = -1;
        const ProgramConstant* c = Find(handle, &element);
        if (!device || !matrix || !c) return D3DERR_INVALIDCALL;
        float registers[16];
        for (int r = 0; r < 4; ++r) {
            for (int k = 0; k < 4; ++k) {
                // Column-major constants hold a column of the matrix per register.
                registers[r * 4 + k] = c->parameterClass == D3DXPC_MATRIX_COLUMNS ? matrix->m[k][r] : matrix->m[r][k];
            }
        }
        const uint32_t perElement = c->elements ? c->registerCount / c->elements : c->registerCount;
        // Never more than the constant or the element owns: a column-major constant of 3 registers
        // takes the first three columns and leaves the fourth out.
        return Write(device, *c, element, registers, std::min<uint32_t>(4, element >= 0 ? perElement : c->registerCount));
    }

    HRESULT SetIntArray(IDirect3DDevice9* device, D3DXHANDLE handle, const int32_t* values,
                        UINT count) override {
        int32_t element = -1;
        const ProgramConstant* c = Find(handle, &element);
        if (!device || !values || !c) return D3DERR_INVALIDCALL;
        if (c->registerSet == RegisterSet::Int4) {
            std::vector<int32_t> registers(static_cast<size_t>(count) * 4, 0);
            // Each value takes the first component of its own register: 5 and 7 become 5 0 0 0 and
            // 7 0 0 0.
            for (UINT i = 0; i < count; ++i) registers[i * 4] = values[i];
            return Vertex() ? device->SetVertexShaderConstantI(c->registerIndex, registers.data(), count)
                            : device->SetPixelShaderConstantI(c->registerIndex, registers.data(), count);
        }
        // Other register sets go on as floats. Write then refuses whatever is not a float
        // register, so bool and sampler constants fail here.
        std::vector<float> floats(values, values + count);
        return SetFloatArray(device, handle, floats.data(), count);
    }

    HRESULT SetBoolArray(IDirect3DDevice9* device, D3DXHANDLE handle, const BOOL* values,
                         UINT count) override {
        int32_t element = -1;
        const ProgramConstant* c = Find(handle, &element);
        if (!device || !values || !c || c->registerSet != RegisterSet::Bool) return D3DERR_INVALIDCALL;
        return Vertex() ? device->SetVertexShaderConstantB(c->registerIndex, values, count)
                        : device->SetPixelShaderConstantB(c->registerIndex, values, count);
    }

private:
    // Direct3D 9 marks vertex programs with 0xFFFE in the high word of the version, as in
    // 0xFFFE0300 for vs_3_0.
    bool Vertex() const { return version_ >> 16 == 0xFFFE; }

    // A handle is a pointer we handed out or a name, "name[i]" naming an element.
    const ProgramConstant* Find(D3DXHANDLE handle, int32_t* element) const {
        if (!handle) return nullptr;
        const std::string text = handle;
        std::string base = text;
        *element = -1;
        const size_t bracket = text.find('[');
        // The bracket test comes first, so back() is not called on an empty string. The text w[2]
        // gives base w and element 2, while plain w leaves element at -1.
        if (bracket != std::string::npos && text.back() == ']') {
            base = text.substr(0, bracket);
            *element = std::atoi(text.c_str() + bracket + 1);
        }
        for (const ProgramConstant& c : constants_) {
            if (c.name == base) {
                // The cast keeps the comparison signed. Compared as unsigned, the -1 of a plain
                // name would exceed every count and the name would not be found.
                if (*element >= static_cast<int32_t>(c.elements)) return nullptr;
                return &c;
            }
        }
        return nullptr;
    }

    HRESULT Write(IDirect3DDevice9* device, const ProgramConstant& c, int32_t element,
                  const float* registers, UINT count) {
        if (c.registerSet != RegisterSet::Float4) return D3DERR_INVALIDCALL;
        const uint32_t perElement = c.elements ? c.registerCount / c.elements : c.registerCount;
        const UINT start = c.registerIndex + (element >= 0 ? perElement * element : 0);
        const UINT room = element >= 0 ? perElement : c.registerCount;
        // Surplus registers are dropped so they cannot spill into the neighbouring constant: 6
        // registers sent to a constant of 4 at register 8 set only 8 to 11.
        count = std::min(count, room);
        return Vertex() ? device->SetVertexShaderConstantF(start, registers, count)
                        : device->SetPixelShaderConstantF(start, registers, count);
    }

    std::vector<uint8_t> code_;
    DWORD version_;
    // Handles point into the strings of this vector and the next, so neither may change once the
    // constructor is done.
    std::vector<ProgramConstant> constants_;
    std::vector<std::string> elementNames_;
};

}  // namespace

ID3DXConstantTable* MakeConstantTable(const std::vector<uint8_t>& code, const ProgramInfo& info) {
    return new ConstantTable(code, info);
}

}  // namespace gpu::detail

namespace gpu {

HRESULT D3DXGetShaderConstantTable(const DWORD* function, ID3DXConstantTable** table) {
    if (!table) return D3DERR_INVALIDCALL;
    *table = nullptr;
    // The caller passes no length, so it comes from the code itself. A size of 0 is treated as
    // unreadable code, and the table pointer is already null by then.
    const uint32_t size = detail::ProgramCodeSize(function);
    detail::ProgramInfo info;
    if (size == 0 || !detail::ReadProgramCode(function, size, &info)) return D3DERR_INVALIDCALL;
    const auto* bytes = reinterpret_cast<const uint8_t*>(function);
    *table = detail::MakeConstantTable(std::vector<uint8_t>(bytes, bytes + size), info);
    return D3D_OK;
}

UINT D3DXGetShaderSize(const DWORD* function) { return detail::ProgramCodeSize(function); }

DWORD D3DXGetShaderVersion(const DWORD* function) {
    // The third word is read only after the size proves nonzero; otherwise the version is 0.
    return detail::ProgramCodeSize(function) ? function[2] : 0;
}

}  // namespace gpu
