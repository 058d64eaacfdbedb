// ID3DXEffect over a read effect: handles, descriptions, values, the pass
// programs (compiled once per entry point and profile), and drawing: Begin,
// BeginPass and CommitChanges set states, programs, registers and sampler
// textures through the state manager when one is set, else the device.
//
// Index: [effect] [handles] [values] [drawing] [creation]
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "platform/gpu/D3D9Caps.h"
#include "platform/gpu/D3DXEffect.h"
#include "platform/gpu/d3dx/D3DXInternal.h"
#include "platform/gpu/d3dx/EffectData.h"
#include "platform/gpu/d3dx/EffectForm.h"

namespace gpu {
namespace detail {
namespace {

// Serves an effect, read from text or compiled form, through the ID3DXEffect calls and sends its
// passes to a device. D3DXCreateEffect picks the reader, gathers the programs and hands both to an
// Effect, which indexes its objects and pairs each pass with its programs. Handles are the
// addresses of those objects; for parameters and techniques, any other pointer is read as a name.
// Value setters change parameter storage only, and BeginPass or CommitChanges later turns that
// storage into registers. Begin must precede BeginPass, and an open pass must end before another
// begins.
constexpr uint32_t kVertexSamplerBase = 257;  // D3DVERTEXTEXTURESAMPLER0

// A parameter word holds float bits for D3DXPT_FLOAT and an integer for other types. The word
// 0x3F800000 reads as 1.0 for a float but as 1065353216.0 for an int, so the type must go with the
// word. The memcpy moves the bits without breaking the aliasing rules.
float WordFloat(uint32_t word, D3DXPARAMETER_TYPE type) {
    if (type == D3DXPT_FLOAT) {
        float value;
        std::memcpy(&value, &word, 4);
        return value;
    }
    return static_cast<float>(static_cast<int32_t>(word));
}
uint32_t FloatWord(float value, D3DXPARAMETER_TYPE type) {
    if (type == D3DXPT_FLOAT) {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        return word;
    }
    if (type == D3DXPT_BOOL) return value != 0.0f ? 1 : 0;
    return static_cast<uint32_t>(static_cast<int32_t>(value));
}
// Float words are converted and truncated, so 2.9 gives 2; other words are taken as signed
// integers.
int32_t WordInt(uint32_t word, D3DXPARAMETER_TYPE type) {
    if (type == D3DXPT_FLOAT) return static_cast<int32_t>(WordFloat(word, type));
    return static_cast<int32_t>(word);
}
// An integer stored in a float parameter must become float bits: 3 is kept as 0x40400000, the bits
// of 3.0. Any nonzero value in a bool is kept as 1.
uint32_t IntWord(int32_t value, D3DXPARAMETER_TYPE type) {
    if (type == D3DXPT_FLOAT) return FloatWord(static_cast<float>(value), type);
    if (type == D3DXPT_BOOL) return value != 0 ? 1 : 0;
    return static_cast<uint32_t>(value);
}

// ---- [effect]

class Effect final : public ID3DXEffect {
public:
    Effect(IDirect3DDevice9* device, std::unique_ptr<EffectData> data, std::vector<EffectProgram> programs)
        : device_(device), data_(std::move(data)), programs_(std::move(programs)) {
        // This reference is given back in the destructor. A null device is allowed, and the effect
        // then works as a store of values.
        if (device_) device_->AddRef();
        // Must follow the move of programs_, since it matches the shader states of each pass
        // against that list.
        Index();
        for (EffectProgram& program : programs_) {
            // Names are resolved to pointers here, once, so that SendConstants does not search by
            // name on each draw. Entry k belongs to info.constants[k]; a constant that names no
            // parameter keeps a null entry to hold its place.
            program.parameters.clear();
            program.samplerTextures.clear();
            for (const ProgramConstant& constant : program.info.constants) {
                EffectParameter* parameter = Find(constant.name);
                program.parameters.push_back(parameter);
                // One list is added for every constant, even an empty one, and one entry for every
                // sampler state. SendConstants relies on this when it reads samplerTextures[k][i].
                std::vector<EffectParameter*>& textures = program.samplerTextures.emplace_back();
                if (parameter != nullptr)
                    for (const EffectState& state : parameter->samplerStates)
                        textures.push_back(state.kind == EffectStateKind::kTexture &&
                                                   !state.parameter.empty()
                                               ? Find(state.parameter)
                                               : nullptr);
            }
        }
        CreateDeviceShaders();
        // The first technique is current until SetTechnique picks another, so Begin works without
        // a prior choice.
        if (!data_->techniques.empty()) current_ = data_->techniques[0].get();
    }

    HRESULT QueryInterface(REFIID id, void** object) override {
        if (!object) return D3DERR_INVALIDCALL;
        if (id == IID_ID3DXEffect || id == IID_IUnknown) {
            // The caller receives a counted reference and must release it.
            AddRef();
            *object = this;
            return D3D_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT GetDesc(D3DXEFFECT_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        desc->Creator = "Fretvault D3DX effect layer";
        desc->Parameters = static_cast<UINT>(data_->parameters.size());
        desc->Techniques = static_cast<UINT>(data_->techniques.size());
        desc->Functions = 0;
        return D3D_OK;
    }

    HRESULT GetParameterDesc(D3DXHANDLE handle, D3DXPARAMETER_DESC* desc) override {
        EffectParameter* parameter = Parameter(handle);
        if (!parameter || !desc) return D3DERR_INVALIDCALL;
        // Name and Semantic point into the parameter's own strings, so they last no longer than
        // the effect.
        desc->Name = parameter->name.c_str();
        // A parameter without a semantic reports null and not an empty string.
        desc->Semantic = parameter->semantic.empty() ? nullptr : parameter->semantic.c_str();
        desc->Class = parameter->parameterClass;
        desc->Type = parameter->type;
        desc->Rows = parameter->rows;
        desc->Columns = parameter->columns;
        desc->Elements = parameter->elements;
        desc->Annotations = static_cast<UINT>(parameter->annotations.size());
        desc->StructMembers = 0;
        desc->Flags = parameter->flags;
        // Objects count 4 bytes an element. Numeric values count 4 bytes a word, so 16 words an
        // element and 2 elements give 128.
        desc->Bytes = parameter->IsObject() ? 4 * parameter->ElementCount()
                                            : 4 * parameter->WordsPerElement() * parameter->ElementCount();
        return D3D_OK;
    }

    HRESULT GetTechniqueDesc(D3DXHANDLE handle, D3DXTECHNIQUE_DESC* desc) override {
        EffectTechnique* technique = Technique(handle);
        if (!technique || !desc) return D3DERR_INVALIDCALL;
        desc->Name = technique->name.c_str();
        desc->Passes = static_cast<UINT>(technique->passes.size());
        desc->Annotations = static_cast<UINT>(technique->annotations.size());
        return D3D_OK;
    }

    HRESULT GetPassDesc(D3DXHANDLE handle, D3DXPASS_DESC* desc) override {
        EffectPass* pass = Pass(handle);
        if (!pass || !desc) return D3DERR_INVALIDCALL;
        desc->Name = pass->name.c_str();
        desc->Annotations = static_cast<UINT>(pass->annotations.size());
        // Index has made an entry for every pass, so this look-up adds nothing to the map.
        const PassPrograms& programs = passPrograms_[pass];
        // The pointer leads into the effect's own copy of the code. It is null when the pass has
        // no vertex program.
        desc->pVertexShaderFunction =
            programs.vertex >= 0 ? reinterpret_cast<const DWORD*>(programs_[programs.vertex].code.data()) : nullptr;
        desc->pPixelShaderFunction =
            programs.pixel >= 0 ? reinterpret_cast<const DWORD*>(programs_[programs.pixel].code.data()) : nullptr;
        return D3D_OK;
    }

    // ---- [handles]

    D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) override {
        if (parent == nullptr)
            return index < data_->parameters.size() ? Handle(data_->parameters[index].get()) : nullptr;
        return nullptr;  // no struct parameters
    }
    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) override {
        if (parent != nullptr || !name) return nullptr;
        for (auto& parameter : data_->parameters)
            if (parameter->name == name) return Handle(parameter.get());
        return nullptr;
    }
    // Semantics match without regard to case, unlike names, and the first match in the parameter
    // list wins.
    D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, const char* semantic) override {
        if (parent != nullptr || !semantic) return nullptr;
        for (auto& parameter : data_->parameters)
            if (!parameter->semantic.empty() && strcasecmp(parameter->semantic.c_str(), semantic) == 0)
                return Handle(parameter.get());
        return nullptr;
    }
    // Elements have handles of their own, separate from the array's. Values set through one land
    // in the array's storage, as Words shows.
    D3DXHANDLE GetParameterElement(D3DXHANDLE handle, UINT index) override {
        EffectParameter* parameter = Parameter(handle);
        if (!parameter || index >= parameter->elementHandles.size()) return nullptr;
        return Handle(parameter->elementHandles[index].get());
    }
    D3DXHANDLE GetTechnique(UINT index) override {
        return index < data_->techniques.size() ? Handle(data_->techniques[index].get()) : nullptr;
    }
    D3DXHANDLE GetTechniqueByName(const char* name) override {
        if (!name) return nullptr;
        for (auto& technique : data_->techniques)
            if (technique->name == name) return Handle(technique.get());
        return nullptr;
    }
    D3DXHANDLE GetPass(D3DXHANDLE handle, UINT index) override {
        EffectTechnique* technique = Technique(handle);
        if (!technique || index >= technique->passes.size()) return nullptr;
        return Handle(technique->passes[index].get());
    }
    // Pass names are looked up inside one technique, so two techniques may use the same pass name.
    D3DXHANDLE GetPassByName(D3DXHANDLE handle, const char* name) override {
        EffectTechnique* technique = Technique(handle);
        if (!technique || !name) return nullptr;
        for (auto& pass : technique->passes)
            if (pass->name == name) return Handle(pass.get());
        return nullptr;
    }
    // The object may be a parameter, a technique or a pass; AnnotationsOf finds out which.
    D3DXHANDLE GetAnnotation(D3DXHANDLE object, UINT index) override {
        auto* annotations = AnnotationsOf(object);
        return annotations && index < annotations->size() ? Handle((*annotations)[index].get()) : nullptr;
    }
    D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, const char* name) override {
        auto* annotations = AnnotationsOf(object);
        if (!annotations || !name) return nullptr;
        for (auto& annotation : *annotations)
            if (annotation->name == name) return Handle(annotation.get());
        return nullptr;
    }

    // ---- [values]

    HRESULT SetValue(D3DXHANDLE handle, const void* data, UINT bytes) override {
        Span span = Words(handle);
        if (!span.parameter || !data || span.parameter->IsObject()) return D3DERR_INVALIDCALL;
        // A shorter write is accepted and leaves the later words as they were. A longer one is
        // refused before anything changes: 4 words take at most 16 bytes.
        if (bytes > span.count * 4) return D3DERR_INVALIDCALL;
        std::memcpy(span.words, data, bytes);
        return D3D_OK;
    }
    HRESULT GetValue(D3DXHANDLE handle, void* data, UINT bytes) override {
        Span span = Words(handle);
        if (!span.parameter || !data || span.parameter->IsObject()) return D3DERR_INVALIDCALL;
        if (bytes > span.count * 4) return D3DERR_INVALIDCALL;
        std::memcpy(data, span.words, bytes);
        return D3D_OK;
    }
    // The value is reduced to 0 or 1 first, so a float parameter receives 0.0 or 1.0.
    HRESULT SetBool(D3DXHANDLE handle, BOOL value) override { return SetInt(handle, value ? 1 : 0); }
    HRESULT GetBool(D3DXHANDLE handle, BOOL* value) override {
        int32_t number = 0;
        const HRESULT result = GetInt(handle, &number);
        if (SUCCEEDED(result)) *value = number != 0;
        return result;
    }
    HRESULT SetInt(D3DXHANDLE handle, int32_t value) override {
        Span span = Words(handle);
        // The count test protects words[0] for a parameter that holds no value words.
        if (!span.parameter || span.count == 0) return D3DERR_INVALIDCALL;
        span.words[0] = IntWord(value, span.parameter->type);
        return D3D_OK;
    }
    HRESULT GetInt(D3DXHANDLE handle, int32_t* value) override {
        Span span = Words(handle);
        if (!span.parameter || span.count == 0 || !value) return D3DERR_INVALIDCALL;
        *value = WordInt(span.words[0], span.parameter->type);
        return D3D_OK;
    }
    HRESULT SetFloat(D3DXHANDLE handle, float value) override { return SetFloatArray(handle, &value, 1); }
    HRESULT GetFloat(D3DXHANDLE handle, float* value) override { return GetFloatArray(handle, value, 1); }
    HRESULT SetFloatArray(D3DXHANDLE handle, const float* values, UINT count) override {
        Span span = Words(handle);
        if (!span.parameter || (!values && count > 0)) return D3DERR_INVALIDCALL;
        // Values beyond the parameter's end are dropped and the call still succeeds: 20 floats
        // sent to 16 words store the first 16. GetFloatArray refuses that same count.
        for (UINT i = 0; i < count && i < span.count; ++i) span.words[i] = FloatWord(values[i], span.parameter->type);
        return D3D_OK;
    }
    HRESULT GetFloatArray(D3DXHANDLE handle, float* values, UINT count) override {
        Span span = Words(handle);
        // A count larger than the parameter fails before anything is written, so the caller's
        // array is not left half filled.
        if (!span.parameter || (!values && count > 0) || count > span.count) return D3DERR_INVALIDCALL;
        for (UINT i = 0; i < count; ++i) values[i] = WordFloat(span.words[i], span.parameter->type);
        return D3D_OK;
    }
    HRESULT SetVector(D3DXHANDLE handle, const float* vector4) override {
        Span span = Words(handle);
        if (!span.parameter || !vector4) return D3DERR_INVALIDCALL;
        // Three limits apply together: a vector has 4 components, a row has columns of them, and
        // the storage has count words. A float3 therefore takes x, y and z and ignores w.
        const uint32_t count = std::min<uint32_t>({4, span.parameter->columns, span.count});
        for (uint32_t i = 0; i < count; ++i)
            span.words[i] = FloatWord(vector4[i], span.parameter->type);
        return D3D_OK;
    }
    HRESULT GetVector(D3DXHANDLE handle, float* vector4) override {
        Span span = Words(handle);
        if (!span.parameter || !vector4) return D3DERR_INVALIDCALL;
        // Components the parameter lacks read as 0: a float2 comes back as x, y, 0, 0.
        std::fill(vector4, vector4 + 4, 0.0f);
        return GetFloatArray(handle, vector4, std::min<UINT>({4, span.parameter->columns, span.count}));
    }
    HRESULT SetMatrix(D3DXHANDLE handle, const D3DMATRIX* matrix) override { return SetMatrixArray(handle, matrix, 1); }
    HRESULT GetMatrix(D3DXHANDLE handle, D3DMATRIX* matrix) override {
        Span span = Words(handle);
        if (!span.parameter || !matrix) return D3DERR_INVALIDCALL;
        const EffectParameter& p = *span.parameter;
        *matrix = D3DMATRIX{};
        // Values are stored row after row with a stride of columns. In a 3 x 2 parameter, row 2
        // column 1 is word 2 * 2 + 1 = 5. Cells outside the parameter keep the zero set above.
        for (uint32_t r = 0; r < p.rows && r < 4; ++r)
            for (uint32_t c = 0; c < p.columns && c < 4; ++c)
                if (r * p.columns + c < span.count) matrix->m[r][c] = WordFloat(span.words[r * p.columns + c], p.type);
        return D3D_OK;
    }
    HRESULT SetMatrixArray(D3DXHANDLE handle, const D3DMATRIX* matrices, UINT count) override {
        Span span = Words(handle);
        if (!span.parameter || (!matrices && count > 0) || span.parameter->IsObject()) return D3DERR_INVALIDCALL;
        const EffectParameter& p = *span.parameter;
        const uint32_t per = p.WordsPerElement();
        if (p.type == D3DXPT_FLOAT && p.rows == 4 && p.columns == 4) {
            // Float 4 x 4 matrices are stored as they come.
            const UINT fit = std::min<UINT>(count, span.count / 16);
            if (fit > 0) std::memcpy(span.words, matrices, 64 * static_cast<size_t>(fit));
            return D3D_OK;
        }
        // Other shapes and types are converted cell by cell. With 3 x 3 elements of 9 words, row 2
        // column 1 of matrix 1 goes to word 9 + 2 * 3 + 1 = 16; the fourth row and column of the
        // source are ignored.
        for (UINT m = 0; m < count && (m + 1) * per <= span.count; ++m)
            for (uint32_t r = 0; r < p.rows && r < 4; ++r)
                for (uint32_t c = 0; c < p.columns && c < 4; ++c)
                    span.words[m * per + r * p.columns + c] = FloatWord(matrices[m].m[r][c], p.type);
        return D3D_OK;
    }
    HRESULT GetMatrixTranspose(D3DXHANDLE handle, D3DMATRIX* matrix) override {
        D3DMATRIX read;
        const HRESULT result = GetMatrix(handle, &read);
        if (FAILED(result)) return result;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) matrix->m[r][c] = read.m[c][r];
        return D3D_OK;
    }
    HRESULT SetMatrixTranspose(D3DXHANDLE handle, const D3DMATRIX* matrix) override {
        // The null test has to be here, because the transpose reads the matrix before SetMatrix
        // could check it.
        if (!matrix) return D3DERR_INVALIDCALL;
        D3DMATRIX transposed;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) transposed.m[r][c] = matrix->m[c][r];
        return SetMatrix(handle, &transposed);
    }
    HRESULT SetVectorArray(D3DXHANDLE handle, const float* vectors4, UINT count) override {
        Span span = Words(handle);
        if (!span.parameter || (!vectors4 && count > 0) || span.parameter->IsObject()) return D3DERR_INVALIDCALL;
        const EffectParameter& p = *span.parameter;
        const uint32_t per = p.WordsPerElement();
        // The source steps by 4 floats a vector but the storage by per words. With per 3, the y of
        // vector 1 moves from source index 5 to word 4, and each w is skipped.
        for (UINT e = 0; e < count && (e + 1) * per <= span.count; ++e)
            for (uint32_t c = 0; c < per && c < 4; ++c) span.words[e * per + c] = FloatWord(vectors4[4 * e + c], p.type);
        return D3D_OK;
    }
    HRESULT GetVectorArray(D3DXHANDLE handle, float* vectors4, UINT count) override {
        Span span = Words(handle);
        if (!span.parameter || (!vectors4 && count > 0) || span.parameter->IsObject()) return D3DERR_INVALIDCALL;
        const EffectParameter& p = *span.parameter;
        const uint32_t per = p.WordsPerElement();
        // The product is taken in 64 bits. In 32 bits a count of 0x40000000 with 4 words each
        // would wrap to 0 and pass this test.
        if (static_cast<uint64_t>(count) * per > span.count) return D3DERR_INVALIDCALL;
        // Each vector fills 4 floats of the output, with 0 for components the parameter does not
        // have.
        for (UINT e = 0; e < count; ++e)
            for (uint32_t c = 0; c < 4; ++c)
                vectors4[4 * e + c] = c < per && c < p.columns ? WordFloat(span.words[e * per + c], p.type) : 0.0f;
        return D3D_OK;
    }
    HRESULT SetString(D3DXHANDLE handle, const char* text) override {
        EffectParameter* parameter = Parameter(handle);
        if (!parameter || parameter->type != D3DXPT_STRING || !text) return D3DERR_INVALIDCALL;
        parameter->text = text;
        return D3D_OK;
    }
    // The text still belongs to the parameter: the pointer holds until the next SetString on it or
    // the end of the effect.
    HRESULT GetString(D3DXHANDLE handle, const char** text) override {
        EffectParameter* parameter = Parameter(handle);
        if (!parameter || parameter->type != D3DXPT_STRING || !text) return D3DERR_INVALIDCALL;
        *text = parameter->text.c_str();
        return D3D_OK;
    }
    HRESULT SetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9* texture) override {
        EffectParameter* parameter = Parameter(handle);
        if (!parameter || parameter->type != D3DXPT_TEXTURE) return D3DERR_INVALIDCALL;
        // The new texture is counted before the old one is released. If both are the same object
        // and this is its last reference, the other order would destroy it.
        if (texture) texture->AddRef();
        if (parameter->texture) parameter->texture->Release();
        parameter->texture = texture;
        return D3D_OK;
    }
    HRESULT GetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9** texture) override {
        EffectParameter* parameter = Parameter(handle);
        if (!parameter || parameter->type != D3DXPT_TEXTURE || !texture) return D3DERR_INVALIDCALL;
        *texture = parameter->texture;
        // The caller gets a reference of its own to release; an unset texture is returned as null
        // with success.
        if (*texture) (*texture)->AddRef();
        return D3D_OK;
    }

    // ---- [drawing]

    HRESULT SetTechnique(D3DXHANDLE handle) override {
        EffectTechnique* technique = Technique(handle);
        if (!technique) return D3DERR_INVALIDCALL;
        current_ = technique;
        return D3D_OK;
    }
    D3DXHANDLE GetCurrentTechnique() override { return current_ ? Handle(current_) : nullptr; }

    HRESULT ValidateTechnique(D3DXHANDLE handle) override {
        EffectTechnique* technique = Technique(handle);
        if (!technique) return D3DERR_INVALIDCALL;
        // Without a device there are no limits to compare with, so the technique passes.
        if (!device_) return D3D_OK;
        D3DCAPS9 caps;
        if (FAILED(device_->GetDeviceCaps(&caps))) return E_FAIL;
        for (auto& pass : technique->passes) {
            const PassPrograms& programs = passPrograms_[pass.get()];
            // Only the low words are compared, which hold the shader model; the high word merely
            // tells vertex from pixel. A 0x0300 program fails on a device that reports 0x0200.
            if (programs.vertex >= 0 &&
                (programs_[programs.vertex].info.version & 0xFFFF) > (caps.VertexShaderVersion & 0xFFFF))
                return E_FAIL;
            if (programs.pixel >= 0 &&
                (programs_[programs.pixel].info.version & 0xFFFF) > (caps.PixelShaderVersion & 0xFFFF))
                return E_FAIL;
        }
        return D3D_OK;
    }
    HRESULT FindNextValidTechnique(D3DXHANDLE after, D3DXHANDLE* next) override {
        if (!next) return D3DERR_INVALIDCALL;
        *next = nullptr;
        // A null start handle searches from the first technique. Otherwise the search begins just
        // after the given one, so repeated calls walk through the list.
        size_t start = 0;
        if (after) {
            EffectTechnique* technique = Technique(after);
            if (!technique) return D3DERR_INVALIDCALL;
            while (start < data_->techniques.size() && data_->techniques[start].get() != technique) ++start;
            ++start;
        }
        for (size_t i = start; i < data_->techniques.size(); ++i) {
            if (SUCCEEDED(ValidateTechnique(Handle(data_->techniques[i].get())))) {
                *next = Handle(data_->techniques[i].get());
                return D3D_OK;
            }
        }
        // S_FALSE still counts as success for SUCCEEDED, so a caller has to check next for null to
        // see that the list has ended.
        return S_FALSE;
    }

    BOOL IsParameterUsed(D3DXHANDLE handle, D3DXHANDLE techniqueHandle) override {
        EffectParameter* parameter = Parameter(handle);
        EffectTechnique* technique = Technique(techniqueHandle);
        if (!parameter || !technique) return FALSE;
        while (parameter->parent) parameter = parameter->parent;
        // States and program constants carry the names of whole parameters, so an element has been
        // traced back to its array before this comparison.
        const std::string& name = parameter->name;
        for (auto& pass : technique->passes) {
            // A state that takes its value from the parameter counts as a use, whether or not a
            // program reads it.
            for (const EffectState& state : pass->states)
                if (state.parameter == name) return TRUE;
            const PassPrograms& programs = passPrograms_[pass.get()];
            for (int index : {programs.vertex, programs.pixel}) {
                if (index < 0) continue;
                for (const ProgramConstant& constant : programs_[index].info.constants) {
                    if (constant.name == name) return TRUE;
                    // A texture is used when a sampler the program reads takes it.
                    EffectParameter* sampler = Find(constant.name);
                    if (sampler && constant.registerSet == RegisterSet::Sampler)
                        for (const EffectState& state : sampler->samplerStates)
                            if (state.kind == EffectStateKind::kTexture && state.parameter == name) return TRUE;
                }
            }
        }
        return FALSE;
    }

    HRESULT Begin(UINT* passes, DWORD) override {
        if (!current_ || !passes) return D3DERR_INVALIDCALL;
        *passes = static_cast<UINT>(current_->passes.size());
        // BeginPass refuses to run until this is set, and End clears it.
        begun_ = true;
        return D3D_OK;
    }
    HRESULT BeginPass(UINT index) override {
        // Fails before Begin, for an index past the last pass, and while an earlier pass is still
        // open.
        if (!begun_ || !current_ || index >= current_->passes.size() || pass_) return D3DERR_INVALIDCALL;
        pass_ = current_->passes[index].get();
        HRESULT result = D3D_OK;
        // A failing state is remembered but does not stop the loop, so the rest of the pass is
        // still set up.
        for (const EffectState& state : pass_->states) {
            if (state.kind != EffectStateKind::kRender) continue;
            // A state tied to a parameter takes that parameter's value at this moment, so changing
            // it later has no effect until the pass begins again.
            const uint32_t value = state.parameter.empty() ? state.value : ParameterWord(state.parameter);
            if (FAILED(SetRenderState(static_cast<D3DRENDERSTATETYPE>(state.state), value))) result = E_FAIL;
        }
        const PassPrograms& programs = passPrograms_[pass_];
        // A pass without a program for this stage sends null, which unbinds whatever the pass
        // before it had set.
        IDirect3DVertexShader9* vertex = programs.vertex >= 0 ? programs_[programs.vertex].vertexShader : nullptr;
        IDirect3DPixelShader9* pixel = programs.pixel >= 0 ? programs_[programs.pixel].pixelShader : nullptr;
        if (manager_) {
            manager_->SetVertexShader(vertex);
            manager_->SetPixelShader(pixel);
        } else if (device_) {
            device_->SetVertexShader(vertex);
            device_->SetPixelShader(pixel);
        }
        // pass_ must already be set here, because CommitChanges refuses to work without an open
        // pass.
        const HRESULT committed = CommitChanges();
        return FAILED(result) ? result : committed;
    }
    // Resends every constant and sampler of the open pass, with no record of which parameters
    // changed. Callers use it after changing values between BeginPass and EndPass. Render states
    // and the shaders themselves are not sent again.
    HRESULT CommitChanges() override {
        if (!pass_) return D3DERR_INVALIDCALL;
        const PassPrograms& programs = passPrograms_[pass_];
        HRESULT result = D3D_OK;
        if (programs.vertex >= 0 && FAILED(SendConstants(programs_[programs.vertex], true))) result = E_FAIL;
        if (programs.pixel >= 0 && FAILED(SendConstants(programs_[programs.pixel], false))) result = E_FAIL;
        return result;
    }
    HRESULT EndPass() override {
        if (!pass_) return D3DERR_INVALIDCALL;
        // Clearing this lets the next BeginPass through; begun_ stays set, so the remaining passes
        // can follow.
        pass_ = nullptr;
        return D3D_OK;
    }
    HRESULT End() override {
        if (!begun_) return D3DERR_INVALIDCALL;
        begun_ = false;
        // End also closes a pass that was left open.
        pass_ = nullptr;
        return D3D_OK;
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        *device = device_;
        if (device_) device_->AddRef();
        // Without a device the output is null and the call reports failure.
        return device_ ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT OnLostDevice() override {
        // The compiled code stays in programs_, so OnResetDevice can make the shaders again
        // without compiling. Until then a pass binds null shaders.
        ReleaseDeviceShaders();
        return D3D_OK;
    }
    HRESULT OnResetDevice() override {
        CreateDeviceShaders();
        return D3D_OK;
    }
    HRESULT SetStateManager(ID3DXEffectStateManager* manager) override {
        // The new manager is counted before the old one is released, so setting the same one twice
        // is harmless. Null sends later calls back to the device.
        if (manager) manager->AddRef();
        if (manager_) manager_->Release();
        manager_ = manager;
        return D3D_OK;
    }
    HRESULT GetStateManager(ID3DXEffectStateManager** manager) override {
        if (!manager) return D3DERR_INVALIDCALL;
        *manager = manager_;
        if (manager_) manager_->AddRef();
        return D3D_OK;
    }

    const EffectData& Data() const { return *data_; }
    const std::vector<EffectProgram>& Programs() const { return programs_; }

private:
    ~Effect() override {
        // The shaders, textures and manager are released before the device reference is given up.
        ReleaseDeviceShaders();
        ReleaseTextures(data_->parameters);
        if (manager_) manager_->Release();
        if (device_) device_->Release();
    }

    // Positions in programs_, not pointers; -1 means the pass has no such program.
    struct PassPrograms {
        int vertex = -1;
        int pixel = -1;
    };
    // Words of a value: the parameter, its first word and how many.
    struct Span {
        // Null when the handle names nothing. Callers test this before they touch words.
        EffectParameter* parameter = nullptr;
        uint32_t* words = nullptr;
        uint32_t count = 0;
    };

    // D3DXHANDLE is a character pointer, but the result is an object's address and must not be
    // read as text. Parameter and Technique therefore compare addresses before they try a name.
    static D3DXHANDLE Handle(const void* object) { return static_cast<const char*>(object); }

    void Index() {
        for (auto& parameter : data_->parameters) IndexParameter(parameter.get());
        for (auto& technique : data_->techniques) {
            techniques_.insert(technique.get());
            for (auto& annotation : technique->annotations) IndexParameter(annotation.get());
            for (auto& pass : technique->passes) {
                passes_.insert(pass.get());
                for (auto& annotation : pass->annotations) IndexParameter(annotation.get());
                // Made for every pass, even one without programs, so later look-ups find an entry
                // with -1 on both sides.
                PassPrograms& programs = passPrograms_[pass.get()];
                for (const EffectState& state : pass->states) {
                    if (state.kind != EffectStateKind::kVertexShader && state.kind != EffectStateKind::kPixelShader)
                        continue;
                    // A program is matched by both entry point and profile, because one function
                    // may be compiled for several profiles. Without a match the index stays -1.
                    int found = -1;
                    for (size_t i = 0; i < programs_.size(); ++i)
                        if (programs_[i].entryPoint == state.entryPoint && programs_[i].profile == state.profile)
                            found = static_cast<int>(i);
                    (state.kind == EffectStateKind::kVertexShader ? programs.vertex : programs.pixel) = found;
                }
            }
        }
        // Sealing has to wait until all objects are inserted: count reads the slots alone, so a
        // later insert would not be found.
        parameters_.seal();
        techniques_.seal();
        passes_.seal();
    }
    void IndexParameter(EffectParameter* parameter) {
        parameters_.insert(parameter);
        // Annotations and elements are parameters too. Indexing them lets handles from
        // GetAnnotation and GetParameterElement pass the address test in Parameter.
        for (auto& annotation : parameter->annotations) IndexParameter(annotation.get());
        for (auto& element : parameter->elementHandles) IndexParameter(element.get());
    }

    // Searches top-level parameters only, so annotations and array elements are not found by name.
    // It returns null when nothing matches.
    EffectParameter* Find(const std::string& name) const {
        for (auto& parameter : data_->parameters)
            if (parameter->name == name) return parameter.get();
        return nullptr;
    }
    EffectParameter* Parameter(D3DXHANDLE handle) {
        if (!handle) return nullptr;
        auto* object = const_cast<EffectParameter*>(reinterpret_cast<const EffectParameter*>(handle));
        // The address is only compared, not followed, until the set confirms it. A caller's name
        // string is thus never read as an object, nor an indexed object's bytes as a name.
        if (parameters_.count(object)) return object;
        return Find(handle);
    }
    EffectTechnique* Technique(D3DXHANDLE handle) {
        if (!handle) return nullptr;
        auto* object = const_cast<EffectTechnique*>(reinterpret_cast<const EffectTechnique*>(handle));
        // The address test comes first for the same reason as in Parameter; only an unknown
        // pointer is compared as text.
        if (techniques_.count(object)) return object;
        for (auto& technique : data_->techniques)
            if (technique->name == handle) return technique.get();
        return nullptr;
    }
    EffectPass* Pass(D3DXHANDLE handle) {
        auto* object = const_cast<EffectPass*>(reinterpret_cast<const EffectPass*>(handle));
        // There is no fallback to names: a pass name means nothing without its technique, which
        // GetPassByName asks for.
        return handle && passes_.count(object) ? object : nullptr;
    }
    std::vector<std::unique_ptr<EffectParameter>>* AnnotationsOf(D3DXHANDLE handle) {
        if (!handle) return nullptr;
        // Passes and techniques are tested by address before Parameter, which would read their
        // addresses as text. A string given here can therefore only name a parameter.
        if (EffectPass* pass = Pass(handle)) return &pass->annotations;
        auto* technique = const_cast<EffectTechnique*>(reinterpret_cast<const EffectTechnique*>(handle));
        if (techniques_.count(technique)) return &technique->annotations;
        if (EffectParameter* parameter = Parameter(handle)) return &parameter->annotations;
        return nullptr;
    }
    Span Words(D3DXHANDLE handle) {
        Span span;
        EffectParameter* parameter = Parameter(handle);
        if (!parameter) return span;
        span.parameter = parameter;
        // An element owns no storage and borrows its part of the array's. With offset 8 and 4
        // words an element it covers words 8 to 11 of the parent, so a write through the element
        // is seen through the array and the other way round.
        if (parameter->parent) {
            span.words = parameter->parent->values.data() + parameter->offset;
            span.count = parameter->WordsPerElement();
        } else {
            span.words = parameter->values.data();
            span.count = static_cast<uint32_t>(parameter->values.size());
        }
        return span;
    }
    uint32_t ParameterWord(const std::string& name) const {
        EffectParameter* parameter = Find(name);
        // An unknown name or a parameter without value words yields 0.
        if (!parameter || parameter->values.empty()) return 0;
        // A float parameter of an integer state is its number.
        if (parameter->type == D3DXPT_FLOAT) return static_cast<uint32_t>(WordFloat(parameter->values[0], D3DXPT_FLOAT));
        // Words of other types pass unchanged. In the float case above, 2.0 gives 2 and not its
        // bits 0x40000000.
        return parameter->values[0];
    }

    // A manager takes the place of the device and is not an addition to it. With neither, the call
    // succeeds and does nothing, so an effect without a device can still run its passes. The
    // setters that follow keep the same rule.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
        if (manager_) return manager_->SetRenderState(state, value);
        return device_ ? device_->SetRenderState(state, value) : D3D_OK;
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value) {
        if (manager_) return manager_->SetSamplerState(sampler, state, value);
        return device_ ? device_->SetSamplerState(sampler, state, value) : D3D_OK;
    }
    HRESULT SetStageTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
        if (manager_) return manager_->SetTexture(sampler, texture);
        return device_ ? device_->SetTexture(sampler, texture) : D3D_OK;
    }
    // Both start and count are in registers, so data must hold 4 * count floats.
    HRESULT SetFloats(bool vertex, UINT start, const float* data, UINT count) {
        if (manager_)
            return vertex ? manager_->SetVertexShaderConstantF(start, data, count)
                          : manager_->SetPixelShaderConstantF(start, data, count);
        if (!device_) return D3D_OK;
        return vertex ? device_->SetVertexShaderConstantF(start, data, count)
                      : device_->SetPixelShaderConstantF(start, data, count);
    }
    HRESULT SetInts(bool vertex, UINT start, const int32_t* data, UINT count) {
        if (manager_)
            return vertex ? manager_->SetVertexShaderConstantI(start, data, count)
                          : manager_->SetPixelShaderConstantI(start, data, count);
        if (!device_) return D3D_OK;
        return vertex ? device_->SetVertexShaderConstantI(start, data, count)
                      : device_->SetPixelShaderConstantI(start, data, count);
    }
    // Bool registers hold one BOOL each, so data has count entries and not four times as many.
    HRESULT SetBools(bool vertex, UINT start, const BOOL* data, UINT count) {
        if (manager_)
            return vertex ? manager_->SetVertexShaderConstantB(start, data, count)
                          : manager_->SetPixelShaderConstantB(start, data, count);
        if (!device_) return D3D_OK;
        return vertex ? device_->SetVertexShaderConstantB(start, data, count)
                      : device_->SetPixelShaderConstantB(start, data, count);
    }

    // Every constant of the program that names a parameter: its registers
    // from the parameter's value (matrices by the constant's class), or, for
    // a sampler, its sampler_state and texture at the sampler's stage.
    HRESULT SendConstants(const EffectProgram& program, bool vertex) {
        HRESULT result = D3D_OK;
        // The range is half open. These start values mean that nothing was gathered, and the test
        // before the final SetFloats relies on low then being above high.
        uint32_t low = UINT32_MAX, high = 0;  // the float registers gathered in image_
        for (size_t k = 0; k < program.info.constants.size(); ++k) {
            const ProgramConstant& constant = program.info.constants[k];
            // Both lists run in the same order, as the constructor built them; a null entry is a
            // constant the effect has no parameter for.
            EffectParameter* parameter = program.parameters[k];
            if (!parameter) continue;
            if (constant.registerSet == RegisterSet::Sampler) {
                // Direct3D 9 numbers vertex samplers from 257, so vertex sampler 1 is stage 258
                // while pixel sampler 1 is stage 1.
                const DWORD stage = (vertex ? kVertexSamplerBase : 0) + constant.registerIndex;
                for (size_t i = 0; i < parameter->samplerStates.size(); ++i) {
                    const EffectState& state = parameter->samplerStates[i];
                    if (state.kind == EffectStateKind::kTexture) {
                        // Only the parameter was resolved ahead of time; its texture is read here,
                        // so the latest SetTexture counts. Without a texture the stage is set to
                        // null and does not keep the last one.
                        EffectParameter* texture = program.samplerTextures[k][i];
                        if (FAILED(SetStageTexture(stage, texture ? texture->texture : nullptr))) result = E_FAIL;
                    } else if (state.kind == EffectStateKind::kSampler) {
                        const uint32_t value = state.parameter.empty() ? state.value : ParameterWord(state.parameter);
                        if (FAILED(SetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(state.state), value)))
                            result = E_FAIL;
                    }
                }
                // A sampler has no value registers, so the packing below does not apply to it.
                continue;
            }
            if (parameter->IsObject() || constant.registerCount == 0) continue;
            // The smaller count wins: a parameter of 8 elements against a constant of 4 sends 4.
            // The program may list 0 elements for a plain value, which counts as 1.
            const uint32_t elements = std::min(parameter->ElementCount(), std::max<uint32_t>(1, constant.elements));
            // 12 registers over 3 elements give 4 each. The inner max avoids a division by zero,
            // and the outer one keeps at least one register an element when there are fewer
            // registers than elements.
            const uint32_t perElement = std::max<uint32_t>(1, constant.registerCount / std::max<uint32_t>(1, constant.elements));
            const bool floatSet = constant.registerSet == RegisterSet::Float4;
            const uint32_t end = constant.registerIndex + constant.registerCount;
            // Float registers go straight into the program's image; int and
            // bool ones into the scratch.
            float* floats = nullptr;
            if (floatSet) {
                // The image is indexed by absolute register with 4 floats each, so a constant of 4
                // registers at 10 needs 56 floats. It grows and does not shrink. A later resize
                // may move it, so floats is good for this constant only.
                if (image_.size() < 4 * end) image_.resize(4 * end, 0.0f);
                floats = image_.data() + 4 * constant.registerIndex;
                // The image still holds values from earlier sends. Clearing this range makes every
                // component not written below 0, such as the fourth one of a float3.
                std::fill(floats, floats + 4 * constant.registerCount, 0.0f);
            } else {
                // Unlike the image, the scratch starts at this constant's first register and is
                // filled anew for each constant.
                ints_.assign(4 * constant.registerCount, 0);
            }
            // The constant's class alone decides the packing in registers. The parameter's words
            // lie row after row whatever its own class is.
            const bool columns = constant.parameterClass == D3DXPC_MATRIX_COLUMNS;
            const bool matrix = parameter->parameterClass == D3DXPC_MATRIX_COLUMNS ||
                                parameter->parameterClass == D3DXPC_MATRIX_ROWS;
            const uint32_t rows = parameter->rows, cols = parameter->columns;
            // Components used in each register. A value of 4 rows and 3 columns takes 3 registers
            // of 4 when packed by columns, and 4 registers of 3 when packed by rows.
            const uint32_t across = columns ? std::min(rows, 4u) : std::min(cols, 4u);
            if (floatSet && parameter->type == D3DXPT_FLOAT) {
                // The usual case: float values into float registers, copied
                // as they stand (rows whole, columns gathered).
                for (uint32_t e = 0; e < elements; ++e) {
                    const uint32_t* words =
                        parameter->values.data() + e * parameter->WordsPerElement();
                    for (uint32_t r = 0; r < perElement; ++r) {
                        const uint32_t reg = e * perElement + r;
                        // Needed when perElement was raised to 1: with 2 registers for 3 elements,
                        // element 2 would otherwise write past the constant.
                        if (reg >= constant.registerCount) break;
                        // Registers beyond the value's own columns or rows keep their zeros.
                        // Packed by rows, a value that is not a matrix has one row, which goes to
                        // each register.
                        if (columns ? r >= cols : (matrix && r >= rows)) continue;
                        float* out = floats + 4 * reg;
                        // For 4 rows and 3 columns, register 1 gathers words 1, 4, 7 and 10 when
                        // packed by columns. Packed by rows it takes words 3, 4 and 5, and its
                        // last component stays 0.
                        if (columns)
                            for (uint32_t c = 0; c < across; ++c)
                                std::memcpy(out + c, words + c * cols + r, 4);
                        else
                            std::memcpy(out, words + (matrix ? r : 0) * cols, 4 * across);
                    }
                }
            } else {
                // The same layout as above, but each word is converted, since the parameter's type
                // and the register's differ or the registers are not floats. An int 3 reaches a
                // float register as 3.0.
                for (uint32_t e = 0; e < elements; ++e) {
                    const uint32_t* words =
                        parameter->values.data() + e * parameter->WordsPerElement();
                    for (uint32_t r = 0; r < perElement; ++r) {
                        const uint32_t reg = e * perElement + r;
                        if (reg >= constant.registerCount) break;
                        if (columns ? r >= cols : (matrix && r >= rows)) continue;
                        for (uint32_t c = 0; c < across; ++c) {
                            // The same stepping through the words as in the plain copy; the two
                            // have to stay in step when either changes.
                            const uint32_t index =
                                columns ? c * cols + r : (matrix ? r : 0) * cols + c;
                            if (floatSet)
                                floats[4 * reg + c] = WordFloat(words[index], parameter->type);
                            else
                                ints_[4 * reg + c] = WordInt(words[index], parameter->type);
                        }
                    }
                }
            }
            std::vector<int32_t>& ints = ints_;
            HRESULT sent = D3D_OK;
            if (floatSet) {
                // Gathered and sent in one call: registers between the
                // program's constants are ones it does not read.
                low = std::min(low, constant.registerIndex);
                high = std::max(high, end);
            } else if (constant.registerSet == RegisterSet::Int4) {
                sent = SetInts(vertex, constant.registerIndex, ints.data(), constant.registerCount);
            } else {
                bools_.assign(constant.registerCount, FALSE);
                // The scratch has 4 integers a register but a bool register holds one value, so
                // the first of each four is taken: a bool array of 3 reads entries 0, 4 and 8.
                for (uint32_t i = 0; i < constant.registerCount; ++i) bools_[i] = ints[4 * i] != 0;
                sent = SetBools(vertex, constant.registerIndex, bools_.data(), constant.registerCount);
            }
            // A failure is kept for the result, and the remaining constants are still sent.
            if (FAILED(sent)) result = sent;
        }
        // Constants at registers 0 to 3 and 8 to 9 go out as one call of 10 registers from 0. The
        // test skips programs without float constants.
        if (low < high && FAILED(SetFloats(vertex, low, image_.data() + 4 * low, high - low))) result = E_FAIL;
        return result;
    }

    void CreateDeviceShaders() {
        if (!device_) return;
        for (EffectProgram& program : programs_) {
            const auto* code = reinterpret_cast<const DWORD*>(program.code.data());
            // Only missing shaders are made, so a call to OnResetDevice without an earlier
            // OnLostDevice does not replace and leak those already held.
            if (program.info.vertex && !program.vertexShader) device_->CreateVertexShader(code, &program.vertexShader);
            if (!program.info.vertex && !program.pixelShader) device_->CreatePixelShader(code, &program.pixelShader);
        }
    }
    void ReleaseDeviceShaders() {
        for (EffectProgram& program : programs_) {
            if (program.vertexShader) program.vertexShader->Release();
            if (program.pixelShader) program.pixelShader->Release();
            // The null marks the shader as missing for CreateDeviceShaders and keeps a second call
            // from releasing it twice.
            program.vertexShader = nullptr;
            program.pixelShader = nullptr;
        }
    }
    static void ReleaseTextures(std::vector<std::unique_ptr<EffectParameter>>& parameters) {
        for (auto& parameter : parameters) {
            // Gives back the reference that SetTexture took.
            if (parameter->texture) parameter->texture->Release();
            parameter->texture = nullptr;
        }
    }

    IDirect3DDevice9* device_;
    // Owns the objects whose addresses serve as handles. Its lists must keep the same objects
    // after Index has run.
    std::unique_ptr<EffectData> data_;
    // Passes refer to this list by position and GetPassDesc hands out pointers into its code, so
    // its order and bytes must not change after construction.
    std::vector<EffectProgram> programs_;
    // Which handles are this effect's objects (the rest are names): an open
    // table by address, built once, so each setter's look-up is one or two
    // probes of one cache line (a binary search's guesses cost each draw
    // a mispredicted branch a level, twenty setters a draw).
    struct HandleSet {
        // Filled by insert and read only by seal; look-ups use the slots.
        std::vector<const void*> items;
        std::vector<const void*> slots;  // a power of two, at most a quarter full
        void insert(const void* item) { items.push_back(item); }
        void seal() {
            // 5 items ask for at least 20 slots, so the size doubles from 8 to 32. Empty slots are
            // thereby certain, and the open-ended probe in count depends on them to stop.
            size_t size = 8;
            while (size < 4 * items.size()) size *= 2;
            slots.assign(size, nullptr);
            // A taken slot sends the item on to the next, wrapping at the end. An address inserted
            // twice stops at its own slot and is stored once.
            for (const void* item : items) {
                size_t at = Slot(item);
                while (slots[at] != nullptr && slots[at] != item) at = (at + 1) & (slots.size() - 1);
                slots[at] = item;
            }
        }
        bool count(const void* item) const {
            // Null marks an empty slot, so it has to be refused before the search or it would seem
            // to be found. A set that was not sealed contains nothing.
            if (item == nullptr || slots.empty()) return false;
            for (size_t at = Slot(item);; at = (at + 1) & (slots.size() - 1)) {
                if (slots[at] == item) return true;
                // An item is placed in the first free slot on its path, so reaching an empty one
                // proves that it is absent.
                if (slots[at] == nullptr) return false;
            }
        }
        size_t Slot(const void* item) const {
            // Aligned addresses share their low bits. The multiplication spreads the differences
            // upwards, and the slot is taken from those upper bits.
            const uint64_t bits = reinterpret_cast<uintptr_t>(item) * 0x9E3779B97F4A7C15ull;
            // The mask stands in for a remainder, which is right only because the size is a power
            // of two.
            return static_cast<size_t>(bits >> 40) & (slots.size() - 1);
        }
    };
    HandleSet parameters_, techniques_, passes_;
    std::map<const EffectPass*, PassPrograms> passPrograms_;
    // Null only when the effect has no techniques.
    EffectTechnique* current_ = nullptr;
    // Set from BeginPass until EndPass or End, and the sign that a pass is open.
    EffectPass* pass_ = nullptr;
    bool begun_ = false;
    // A counted reference. While set, it receives the calls that change states, shaders and
    // registers; creating shaders still goes through the device.
    ID3DXEffectStateManager* manager_ = nullptr;
    // Register scratch of SendConstants: kept so a draw allocates nothing.
    std::vector<int32_t> ints_;
    std::vector<BOOL> bools_;
    // Register r starts at 4 * r. The size follows the highest register seen so far, and each
    // constant clears its own range before use.
    std::vector<float> image_;  // float registers of one program, 4 a register
};

}  // namespace

// ---- [creation]

HRESULT CompileEffectPrograms(const EffectData& data, std::vector<EffectProgram>* programs, std::string* errors) {
    for (const auto& technique : data.techniques) {
        for (const auto& pass : technique->passes) {
            for (const EffectState& state : pass->states) {
                // States without an entry point name no program to compile.
                if (state.entryPoint.empty()) continue;
                bool made = false;
                // Passes that share an entry point and profile share one program. The pair is the
                // key, so one function built for two profiles is compiled twice.
                for (const EffectProgram& program : *programs)
                    made = made || (program.entryPoint == state.entryPoint && program.profile == state.profile);
                if (made) continue;
                ID3DXBuffer* code = nullptr;
                ID3DXBuffer* messages = nullptr;
                // The whole program text is compiled for each entry point. ReadEffectText has
                // already expanded macros and includes, so none are passed here.
                const HRESULT result = D3DXCompileShader(
                    data.programText.c_str(), static_cast<UINT>(data.programText.size()), nullptr, nullptr,
                    state.entryPoint.c_str(), state.profile.c_str(), 0, &code, &messages, nullptr);
                // The first failure ends the work. The text names the pass and technique, and
                // copes with a compiler that returned no messages.
                if (FAILED(result)) {
                    *errors += "pass " + pass->name + " of technique " + technique->name + ": " + state.entryPoint +
                               " (" + state.profile + ") failed to compile: " +
                               (messages ? std::string(static_cast<const char*>(messages->GetBufferPointer()),
                                                       messages->GetBufferSize())
                                         : std::string()) +
                               "\n";
                    if (messages) messages->Release();
                    return result;
                }
                // Messages that come with a successful compile are dropped.
                if (messages) messages->Release();
                EffectProgram program;
                program.entryPoint = state.entryPoint;
                program.profile = state.profile;
                const auto* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
                // The bytes are copied, so the compiler's buffer can be released at once.
                program.code.assign(bytes, bytes + code->GetBufferSize());
                code->Release();
                // The reflection read here fills info, whose constants tie the program to
                // parameters later. Code that cannot be read back would leave nothing to send, so
                // it counts as an error.
                if (!ReadProgramCode(program.code.data(), program.code.size(), &program.info)) {
                    *errors += "the program " + state.entryPoint + " does not read back\n";
                    return E_FAIL;
                }
                programs->push_back(std::move(program));
            }
        }
    }
    return D3D_OK;
}

HRESULT ReadEffectText(const void* data, UINT bytes, const D3DXMACRO* defines, ID3DXInclude* include,
                       std::unique_ptr<EffectData>* effect, std::vector<EffectProgram>* programs, std::string* errors) {
    std::string text;
    // The order is fixed: the parser takes expanded text, and the compiler needs the techniques
    // and program text the parser found. Each step adds its messages to the same errors string.
    if (FAILED(PreprocessEffect(static_cast<const char*>(data), bytes, defines, include, &text, errors)))
        return E_FAIL;
    auto parsed = std::make_unique<EffectData>();
    if (!ParseEffect(text, "source", parsed.get(), errors)) return E_FAIL;
    // The result is handed over only after this succeeds, so on failure the caller's effect is
    // left as it was.
    if (FAILED(CompileEffectPrograms(*parsed, programs, errors))) return E_FAIL;
    *effect = std::move(parsed);
    return D3D_OK;
}

ID3DXEffect* MakeEffect(IDirect3DDevice9* device, std::unique_ptr<EffectData> data,
                        std::vector<EffectProgram> programs) {
    // Both the data and the programs are moved in; the caller's copies are not to be used
    // afterwards.
    return new Effect(device, std::move(data), std::move(programs));
}

}  // namespace detail

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT bytes, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD, void* pool, ID3DXEffect** effect, ID3DXBuffer** errors) {
    // Cleared before any check, so the caller can test errors after every outcome, including
    // invalid arguments.
    if (errors) *errors = nullptr;
    // A shared parameter pool is not accepted, so pool has to be null. The device may be null, as
    // the Effect class allows for it.
    if (!effect || !data || bytes == 0 || pool != nullptr) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    std::unique_ptr<detail::EffectData> read;
    std::vector<detail::EffectProgram> programs;
    std::string messages;
    HRESULT result;
    // The data itself tells which form it has. The defines and include handler matter for text
    // alone, since compiled data is read without them.
    if (detail::IsCompiledEffect(data, bytes)) {
        result = detail::ReadCompiledEffect(data, bytes, &read, &programs, &messages);
    } else {
        result = detail::ReadEffectText(data, bytes, defines, include, &read, &programs, &messages);
    }
    if (FAILED(result)) {
        // Messages are handed out only on failure, in a buffer the caller must release.
        if (errors) *errors = detail::MakeTextBuffer(messages);
        return result;
    }
    *effect = detail::MakeEffect(device, std::move(read), std::move(programs));
    return D3D_OK;
}

HRESULT D3DXGetShaderInputSemantics(const DWORD* function, D3DXSEMANTIC* semantics, UINT* count) {
    if (!function || !count) return D3DERR_INVALIDCALL;
    const uint32_t size = detail::ProgramCodeSize(function);
    detail::ProgramInfo info;
    if (size == 0 || !detail::ReadProgramCode(function, size, &info)) return D3DERR_INVALIDCALL;
    // The count has two roles: on entry the room in semantics, on return the number of inputs. The
    // room must be saved before it is overwritten.
    const UINT room = *count;
    *count = info.vertex ? static_cast<UINT>(info.inputs.size()) : 0;
    // With 5 inputs and room for 3, three are written and the count says 5, so the caller can tell
    // that more room is needed. A null array asks for the number alone, and a pixel program
    // reports 0.
    if (semantics)
        for (UINT i = 0; i < *count && i < room; ++i) semantics[i] = {info.inputs[i].usage, info.inputs[i].usageIndex};
    return D3D_OK;
}

}  // namespace gpu
