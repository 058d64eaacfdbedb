// Writing and reading the compiled effect form, and the effect compiler.
#include "platform/gpu/d3dx/EffectForm.h"

#include <cstring>

#include "platform/gpu/d3dx/D3DXInternal.h"

namespace gpu {
namespace detail {
namespace {

// Turns an effect into one flat run of bytes and back. Writer appends 32-bit numbers and
// length-prefixed blocks, and Reader takes them in the same order, so a field added, dropped or
// moved in one must change in the other, along with kEffectFormVersion. The layout is magic,
// version, parameters, techniques with their passes and states, then programs. Reader's calls
// return false on failure and ReadCompiledEffect stops at the first one, handing nothing over.
// EffectCompiler keeps an effect already read from source and writes the form on request.
class Writer {
public:
    // Low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
    // Reader::Number puts it together the same way.
    void Number(uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    // The length goes in front, so an empty block is four zero bytes and text may contain zero
    // characters.
    void Bytes(const void* data, size_t size) {
        Number(static_cast<uint32_t>(size));
        const auto* start = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), start, start + size);
    }
    void Text(const std::string& text) { Bytes(text.data(), text.size()); }
    void State(const EffectState& state) {
        Number(static_cast<uint32_t>(state.kind));
        Number(state.state);
        Number(state.index);
        Number(state.value);
        Text(state.parameter);
        Text(state.profile);
        Text(state.entryPoint);
        Number(static_cast<uint32_t>(state.line));
    }
    // The texture pointer, element handles, parent and offset are not written, since they mean
    // something only inside a running process. MakeElements builds the handles again after
    // reading.
    void Parameter(const EffectParameter& parameter, bool annotation) {
        Text(parameter.name);
        Text(parameter.semantic);
        Number(parameter.parameterClass);
        Number(parameter.type);
        Number(parameter.rows);
        Number(parameter.columns);
        Number(parameter.elements);
        Number(parameter.flags);
        // An annotation writes a zero count instead of leaving the field out, so both kinds of
        // parameter share one layout and Reader needs a single routine.
        Number(annotation ? 0 : static_cast<uint32_t>(parameter.annotations.size()));
        if (!annotation)
            for (const auto& child : parameter.annotations) Parameter(*child, true);
        Number(static_cast<uint32_t>(parameter.values.size()));
        for (uint32_t word : parameter.values) Number(word);
        Text(parameter.text);
        Number(static_cast<uint32_t>(parameter.samplerStates.size()));
        for (const EffectState& state : parameter.samplerStates) State(state);
    }
    void Annotations(const std::vector<std::unique_ptr<EffectParameter>>& annotations) {
        Number(static_cast<uint32_t>(annotations.size()));
        for (const auto& annotation : annotations) Parameter(*annotation, true);
    }
    std::vector<uint8_t> bytes;
};

// Every count is checked against the bytes left before anything is made:
// one item of any list takes at least 4 bytes.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Number(uint32_t* value) {
        // at_ never passes size_, so the subtraction cannot wrap. Each method that moves at_ first
        // checks that the bytes are there.
        if (size_ - at_ < 4) return Fail("the file ends inside a number");
        *value = static_cast<uint32_t>(data_[at_]) | static_cast<uint32_t>(data_[at_ + 1]) << 8 |
                 static_cast<uint32_t>(data_[at_ + 2]) << 16 | static_cast<uint32_t>(data_[at_ + 3]) << 24;
        at_ += 4;
        return true;
    }
    // itemBytes is the least one item can take, so passing this test does not promise that the
    // items are complete; their own reads still check. The number is stored in *count before the
    // test, so after a failure it may hold a refused, huge value.
    bool Count(uint32_t* count, size_t itemBytes) {
        if (!Number(count)) return false;
        // The product is taken in 64 bits. With 32, a count of 0x40000001 times 4 would wrap to 4
        // and pass.
        if (static_cast<uint64_t>(*count) * itemBytes > size_ - at_) return Fail("a count runs past the file");
        return true;
    }
    bool Bytes(std::vector<uint8_t>* out) {
        uint32_t size = 0;
        if (!Count(&size, 1)) return false;
        out->assign(data_ + at_, data_ + at_ + size);
        at_ += size;
        return true;
    }
    bool Text(std::string* out) {
        uint32_t size = 0;
        if (!Count(&size, 1)) return false;
        out->assign(reinterpret_cast<const char*>(data_ + at_), size);
        at_ += size;
        return true;
    }
    bool State(EffectState* state) {
        uint32_t kind = 0, line = 0;
        if (!Number(&kind) || !Number(&state->state) || !Number(&state->index) || !Number(&state->value) ||
            !Text(&state->parameter) || !Text(&state->profile) || !Text(&state->entryPoint) || !Number(&line))
            return false;
        // The range is checked before the cast, so that no EffectState carries a kind beyond the
        // last one accepted here.
        if (kind > static_cast<uint32_t>(EffectStateKind::kTexture)) return Fail("a state of no known kind");
        state->kind = static_cast<EffectStateKind>(kind);
        state->line = static_cast<int>(line);
        return true;
    }
    bool Parameter(EffectParameter* parameter, bool annotation) {
        uint32_t parameterClass = 0, type = 0, annotations = 0, values = 0, states = 0;
        if (!Text(&parameter->name) || !Text(&parameter->semantic) || !Number(&parameterClass) || !Number(&type) ||
            !Number(&parameter->rows) || !Number(&parameter->columns) || !Number(&parameter->elements) ||
            !Number(&parameter->flags) || !Count(&annotations, 4))
            return false;
        // Besides refusing nonsense, these limits keep the size computed below within 32 bits: at
        // most 4 x 4 x 65536 = 1048576 words.
        if (parameterClass > D3DXPC_STRUCT || type > D3DXPT_SAMPLERCUBE || parameter->rows > 4 ||
            parameter->columns > 4 || parameter->elements > 65536)
            return Fail("parameter " + parameter->name + " has a shape no effect has");
        // This also ends the recursion: an annotation is read by this same method, and it can go
        // no deeper than one level.
        if (annotation && annotations != 0) return Fail("an annotation with annotations");
        parameter->parameterClass = static_cast<D3DXPARAMETER_CLASS>(parameterClass);
        parameter->type = static_cast<D3DXPARAMETER_TYPE>(type);
        for (uint32_t i = 0; i < annotations; ++i) {
            auto child = std::make_unique<EffectParameter>();
            if (!Parameter(child.get(), true)) return false;
            parameter->annotations.push_back(std::move(child));
        }
        if (!Count(&values, 4)) return false;
        // The stored count must match the shape, because element offsets are later worked out from
        // rows and columns alone. A 4x4 float that is no array needs 16 words, an array of 3 of
        // them 48, and an object none.
        if (values != (parameter->IsObject() ? 0 : parameter->WordsPerElement() * parameter->ElementCount()) &&
            !(parameter->IsObject() && values == 0))
            return Fail("parameter " + parameter->name + " has values of another size");
        parameter->values.resize(values);
        for (uint32_t& word : parameter->values)
            if (!Number(&word)) return false;
        if (!Text(&parameter->text) || !Count(&states, 4)) return false;
        // A state takes at least 32 bytes, five numbers and three text lengths, so a count that
        // passed at 4 bytes each can still run out in the loop.
        parameter->samplerStates.resize(states);
        for (EffectState& state : parameter->samplerStates)
            if (!State(&state)) return false;
        return true;
    }
    bool Annotations(std::vector<std::unique_ptr<EffectParameter>>* out) {
        uint32_t count = 0;
        if (!Count(&count, 4)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            auto annotation = std::make_unique<EffectParameter>();
            if (!Parameter(annotation.get(), true)) return false;
            out->push_back(std::move(annotation));
        }
        return true;
    }
    bool Fail(const std::string& message) {
        // The first message is kept, as it names the real cause; later failures merely follow from
        // it.
        if (error.empty()) error = message;
        return false;
    }
    bool AtEnd() const { return at_ == size_; }
    std::string error;

private:
    // Borrowed from the caller, who must keep the bytes alive while reading; what is read out is
    // copied.
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Gives each array element a handle that views the parent's values rather than holding its own.
// For a 4x3 array, element 2 starts at word 2 x 12 = 24. A parameter that is no array has elements
// 0 and gets none.
void MakeElements(EffectParameter* parameter) {
    for (uint32_t i = 0; i < parameter->elements; ++i) {
        auto element = std::make_unique<EffectParameter>();
        element->name = parameter->name + "[" + std::to_string(i) + "]";
        element->semantic = parameter->semantic;
        element->parameterClass = parameter->parameterClass;
        element->type = parameter->type;
        element->rows = parameter->rows;
        element->columns = parameter->columns;
        // A plain pointer back to the owner. It stays good when the parameter is moved into the
        // effect's list, because the unique_ptr moves and the object does not.
        element->parent = parameter;
        element->offset = i * parameter->WordsPerElement();
        parameter->elementHandles.push_back(std::move(element));
    }
}

class EffectCompiler final : public ID3DXEffectCompiler {
public:
    EffectCompiler(std::unique_ptr<EffectData> data, std::vector<EffectProgram> programs)
        : data_(std::move(data)), programs_(std::move(programs)) {}
    // Leaves the held effect unchanged, so it can be called again, each call making a new buffer.
    // The flags are ignored.
    HRESULT CompileEffect(DWORD, ID3DXBuffer** effect, ID3DXBuffer** errors) override {
        if (errors) *errors = nullptr;
        if (!effect) return D3DERR_INVALIDCALL;
        const std::vector<uint8_t> bytes = WriteCompiledEffect(*data_, programs_);
        *effect = MakeBuffer(bytes.data(), bytes.size());
        return D3D_OK;
    }

private:
    std::unique_ptr<EffectData> data_;
    std::vector<EffectProgram> programs_;
};

}  // namespace

bool IsCompiledEffect(const void* data, size_t bytes) {
    uint32_t magic = 0;
    if (bytes < 4) return false;
    // Copied out rather than read through a cast pointer, since the data need not be aligned for a
    // uint32_t.
    std::memcpy(&magic, data, 4);
    return magic == kEffectMagic;
}

std::vector<uint8_t> WriteCompiledEffect(const EffectData& data, const std::vector<EffectProgram>& programs) {
    Writer out;
    out.Number(kEffectMagic);
    out.Number(kEffectFormVersion);
    out.Number(static_cast<uint32_t>(data.parameters.size()));
    for (const auto& parameter : data.parameters) out.Parameter(*parameter, false);
    out.Number(static_cast<uint32_t>(data.techniques.size()));
    for (const auto& technique : data.techniques) {
        out.Text(technique->name);
        out.Annotations(technique->annotations);
        out.Number(static_cast<uint32_t>(technique->passes.size()));
        for (const auto& pass : technique->passes) {
            out.Text(pass->name);
            out.Annotations(pass->annotations);
            out.Number(static_cast<uint32_t>(pass->states.size()));
            for (const EffectState& state : pass->states) out.State(state);
        }
    }
    out.Number(static_cast<uint32_t>(programs.size()));
    for (const EffectProgram& program : programs) {
        out.Text(program.entryPoint);
        out.Text(program.profile);
        out.Bytes(program.code.data(), program.code.size());
    }
    return out.bytes;
}

// The results are built in locals and moved out at the end, so on failure *effect and *programs
// stay as they were. errors is written without a null check and must be given. programText is not
// part of the form and stays empty, so the programs come as finished code.
HRESULT ReadCompiledEffect(const void* data, size_t bytes, std::unique_ptr<EffectData>* effect,
                           std::vector<EffectProgram>* programs, std::string* errors) {
    Reader in(static_cast<const uint8_t*>(data), bytes);
    auto read = std::make_unique<EffectData>();
    std::vector<EffectProgram> made;
    uint32_t magic = 0, version = 0, count = 0;
    bool ok = in.Number(&magic) && in.Number(&version);
    // Checked before any list is read, because another version may lay out its fields differently.
    if (ok && version != kEffectFormVersion) ok = in.Fail("version " + std::to_string(version) + " is not read");
    ok = ok && in.Count(&count, 4);
    for (uint32_t i = 0; ok && i < count; ++i) {
        auto parameter = std::make_unique<EffectParameter>();
        ok = in.Parameter(parameter.get(), false);
        if (ok) {
            MakeElements(parameter.get());
            read->parameters.push_back(std::move(parameter));
        }
    }
    ok = ok && in.Count(&count, 4);
    for (uint32_t i = 0; ok && i < count; ++i) {
        auto technique = std::make_unique<EffectTechnique>();
        uint32_t passes = 0;
        ok = in.Text(&technique->name) && in.Annotations(&technique->annotations) && in.Count(&passes, 4);
        for (uint32_t p = 0; ok && p < passes; ++p) {
            auto pass = std::make_unique<EffectPass>();
            uint32_t states = 0;
            ok = in.Text(&pass->name) && in.Annotations(&pass->annotations) && in.Count(&states, 4);
            // When Count has failed, states may still hold the refused number, so the size falls
            // back to 0 instead of allocating for it.
            pass->states.resize(ok ? states : 0);
            for (EffectState& state : pass->states) ok = ok && in.State(&state);
            technique->passes.push_back(std::move(pass));
        }
        read->techniques.push_back(std::move(technique));
    }
    ok = ok && in.Count(&count, 4);
    for (uint32_t i = 0; ok && i < count; ++i) {
        EffectProgram program;
        ok = in.Text(&program.entryPoint) && in.Text(&program.profile) && in.Bytes(&program.code);
        // The info is not stored in the form but worked out again from the code, which also tests
        // that the code is readable.
        if (ok && !ReadProgramCode(program.code.data(), program.code.size(), &program.info))
            ok = in.Fail("program " + program.entryPoint + " is not program code of this layer");
        made.push_back(std::move(program));
    }
    // Leftover bytes mean the counts and the content disagree, so the whole effect is refused.
    if (ok && !in.AtEnd()) ok = in.Fail("bytes follow the last program");
    if (!ok) {
        *errors = "compiled effect refused: " + in.error + "\n";
        return D3DERR_INVALIDCALL;
    }
    *effect = std::move(read);
    *programs = std::move(made);
    return D3D_OK;
}

}  // namespace detail

// Source is read here, not in CompileEffect, so mistakes in the text are reported when the
// compiler is created. On failure *compiler is null, and the messages are returned if the caller
// gave a place for them.
HRESULT D3DXCreateEffectCompiler(const char* source, UINT bytes, const D3DXMACRO* defines, ID3DXInclude* include,
                                 DWORD, ID3DXEffectCompiler** compiler, ID3DXBuffer** errors) {
    if (errors) *errors = nullptr;
    if (!compiler || !source || bytes == 0) return D3DERR_INVALIDCALL;
    *compiler = nullptr;
    std::unique_ptr<detail::EffectData> data;
    std::vector<detail::EffectProgram> programs;
    std::string messages;
    const HRESULT result = detail::ReadEffectText(source, bytes, defines, include, &data, &programs, &messages);
    if (FAILED(result)) {
        if (errors) *errors = detail::MakeTextBuffer(messages);
        return result;
    }
    *compiler = new detail::EffectCompiler(std::move(data), std::move(programs));
    return D3D_OK;
}

}  // namespace gpu
