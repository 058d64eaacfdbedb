// The program factory, its directories and tables, the three creators, the
// include handler and the path helpers.
//
// [SECTION] Include handler
// [SECTION] Creators: the shared part
// [SECTION] HLSL creator
// [SECTION] Assembly and object creators
// [SECTION] Factory
#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cctype>
#include <cstring>
#include <memory>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/WideText.h"
#include "tov/System/TextHelpers.h"

using namespace gpu;

namespace {

// The one factory. CreateInstance sets it and takes a reference, DestroyInstance clears it and
// gives that reference back. It is null outside that span, and the static FindProgramFile then
// reports an error once a name cannot be opened as it stands.
KyD3DShaderProgramFactory* s_factory = nullptr;
// Lower-cased creator names to creators (the creators are the library's).
std::map<KyD3DString, KyD3DShaderProgramCreator*, std::less<>,
         tov::StdAllocator<std::pair<const KyD3DString, KyD3DShaderProgramCreator*>>>* s_creators = nullptr;
// Compile flags by creator kind ("hlsl", "asm").
uint32_t s_hlslFlags = 0;
// Used for every kind name other than "hlsl", not just for "asm", because GetCompileFlags and
// SetCompileFlags test for "hlsl" alone.
uint32_t s_asmFlags = 0;

// The whole file through the engine's files, with a terminator; false when
// it cannot be opened or read.
bool ReadWholeFile(const char* path, KyD3DString& text) {
    // The unique_ptr closes the file on every return, including the early one for a file that was
    // made but is not good.
    std::unique_ptr<tov::File> file(tov::File::GetFile(path, tov::kFileReadBinary, 0, false));
    if (!file || !file->IsGood()) return false;
    const uint32_t size = file->GetSize();
    text.assign(size, '\0');
    // An empty file counts as a success and leaves an empty text. For other sizes a short read is
    // a failure, although the text has by then been resized and may be partly filled.
    return size == 0 || file->Read(text.data(), size) == size;
}

// Tests a path by really opening it and closing it again at once. A caller that wants the content
// opens the file a second time, so that second open needs its own check.
bool CanOpen(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    std::unique_ptr<tov::File> file(tov::File::GetFile(path, tov::kFileReadBinary, 0, false));
    return file && file->IsGood();
}

// AddProgramDirectory and RemoveProgramDirectory both pass their argument through here, so
// "data/shaders" and "data\shaders" name the same entry. A trailing separator is kept, which makes
// "data\" and "data" two different entries.
KyD3DString ToBackslashes(const char* path) {
    KyD3DString text(path);
    if (text.size() > KyD3DShaderProgramFactory::kMaxPath) text.resize(KyD3DShaderProgramFactory::kMaxPath);
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// The text belongs to the buffer, so the pointer is good only while the caller still holds
// `errors`. Null means that there is no message, and callers then print "NONE REPORTED".
const char* ErrorText(ID3DXBuffer* errors) {
    return errors != nullptr && errors->GetBufferSize() != 0 ? static_cast<const char*>(errors->GetBufferPointer())
                                                             : nullptr;
}

// The renderer's macros for a file type as the compiler takes them.
struct MacroList {
    // Holds only pointers to the renderer's strings, so the list must not outlive them. The
    // creators build one on the stack for each compile.
    std::vector<D3DXMACRO, tov::StdAllocator<D3DXMACRO>> macros;
    explicit MacroList(const char* fileType) {
        KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
        const char* const* pairs = renderer != nullptr ? renderer->GetShaderMacros(fileType, nullptr) : nullptr;
        // The renderer gives a flat array of name, value, name, value, ended by a null. {"A", "1",
        // "B", "2", null} gives two macros here, and a name without a value ends the walk.
        for (; pairs != nullptr && pairs[0] != nullptr && pairs[1] != nullptr; pairs += 2)
            macros.push_back({pairs[0], pairs[1]});
        // D3DX finds the end of a macro array by this null pair, as it is given no count. It is
        // added even without a renderer, so data() never points at an empty array.
        macros.push_back({nullptr, nullptr});
    }
};

// Picks the profile when the caller names none. With a device it is the highest one D3DX reports
// for that device, so the same source can compile to different code on different hardware; without
// one it falls back to the 2.0 profiles.
const char* DefaultTarget(bool vertex) {
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    IDirect3DDevice9* device = renderer != nullptr ? renderer->GetD3DDevice() : nullptr;
    if (device == nullptr) return vertex ? "vs_2_0" : "ps_2_0";
    return vertex ? D3DXGetVertexShaderProfile(device) : D3DXGetPixelShaderProfile(device);
}

}  // namespace

// =====================================================================
// [SECTION] Include handler
// =====================================================================

void KyD3DXInclude::SetDirectory(const char* path) {
    // The sizes follow what SplitPath may write: two characters and a terminator for the drive,
    // and at most kMaxPath bytes with the terminator for the directory.
    char drive[3] = {}, directory[KyD3DShaderProgramFactory::kMaxPath] = {};
    KyD3DShaderProgramFactory::SplitPath(path, drive, directory, nullptr, nullptr);
    // The directory keeps its last separator: "C:\fx\water.hlsl" gives "C:\fx\". A path with no
    // folder or drive gives an empty string, and Open then uses include names as they are.
    m_kDirectory = KyD3DString(drive) + directory;
}

// Resolves an include against the directory set by SetDirectory. The include type and the
// including file's data are ignored, so a nested include is also looked up from the main file's
// folder and not from the folder of the file that includes it. The program directories are not
// searched.
HRESULT KyD3DXInclude::Open(D3DXINCLUDE_TYPE, const char* fileName, const void*, const void** data, UINT* bytes) {
    if (fileName == nullptr || data == nullptr || bytes == nullptr) return E_FAIL;
    KyD3DString path;
    // A leading separator or a drive letter makes the name absolute. The test for an empty name
    // comes before fileName[1] so that nothing past the terminator is read.
    const bool absolute = fileName[0] == '/' || fileName[0] == '\\' || (fileName[0] != '\0' && fileName[1] == ':');
    if (!absolute && !m_kDirectory.empty()) {
        path = m_kDirectory;
        // Adds a separator only where it is lacking, as with a bare drive such as "C:", since a
        // directory from SplitPath already ends in one.
        if (path.back() != '\\' && path.back() != '/') path += '\\';
    }
    path += fileName;
    std::replace(path.begin(), path.end(), '/', '\\');
    KyD3DString text;
    if (!ReadWholeFile(path.c_str(), text)) return E_FAIL;
    // The compiler keeps this block after Open returns and hands it back through Close, so it has
    // to be a heap copy and not the local `text`. It must come from tov::Malloc because Close uses
    // tov::Free.
    char* buffer = static_cast<char*>(tov::Malloc(text.size() + 1));
    if (buffer == nullptr) return E_FAIL;
    std::memcpy(buffer, text.data(), text.size());
    // The terminator is extra: the byte count handed to the compiler is text.size() and does not
    // include it.
    buffer[text.size()] = '\0';
    *data = buffer;
    *bytes = static_cast<UINT>(text.size());
    return D3D_OK;
}

// Frees a block made by Open. D3DX calls this once it is done with an include, so the two must
// keep using the same allocator.
HRESULT KyD3DXInclude::Close(const void* data) {
    if (data != nullptr) tov::Free(const_cast<void*>(data));
    return D3D_OK;
}

// =====================================================================
// [SECTION] Creators: the shared part
// =====================================================================

uint32_t KyD3DShaderProgramCreator::GetCompileFlags() const {
    if (KyDX9Renderer::GetCurrent() == nullptr) return 0;
    return std::strcmp(GetKindName(), "hlsl") == 0 ? s_hlslFlags : s_asmFlags;
}

// Works without a renderer, unlike the getter. Programs that are already compiled are not touched;
// the flags count from the next compile on.
void KyD3DShaderProgramCreator::SetCompileFlags(uint32_t flags) {
    (std::strcmp(GetKindName(), "hlsl") == 0 ? s_hlslFlags : s_asmFlags) = flags;
}

// Clears both kinds at once, whichever creator it is called through.
void KyD3DShaderProgramCreator::ClearCompileFlags() { s_hlslFlags = s_asmFlags = 0; }

// Turns finished code into a device shader. The output is null on every failure, so callers may
// rely on either the result or the pointer. A missing renderer or device fails without a report
// here, while a refusal by the device is reported with its error code.
bool KyD3DShaderProgramCreator::MakeVertexShader(const void* code, IDirect3DVertexShader9*& shader) {
    shader = nullptr;
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    IDirect3DDevice9* device = renderer != nullptr ? renderer->GetD3DDevice() : nullptr;
    if (device == nullptr) return false;
    // Direct3D takes no length here and reads tokens up to the end token, so callers with fresh
    // code run KyIsWholeProgramCode on it first.
    const HRESULT result = device->CreateVertexShader(static_cast<const DWORD*>(code), &shader);
    if (result != D3D_OK) {
        KyShaderFactory::ReportError(1, 0, "Failed to create vertex shader\nError 0x%08x\n", static_cast<uint32_t>(result));
        shader = nullptr;
    }
    return shader != nullptr;
}

// The pixel counterpart of MakeVertexShader, with the same contract: null and false without a
// device, and a report when the device refuses the code.
bool KyD3DShaderProgramCreator::MakePixelShader(const void* code, IDirect3DPixelShader9*& shader) {
    shader = nullptr;
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    IDirect3DDevice9* device = renderer != nullptr ? renderer->GetD3DDevice() : nullptr;
    if (device == nullptr) return false;
    const HRESULT result = device->CreatePixelShader(static_cast<const DWORD*>(code), &shader);
    if (result != D3D_OK) {
        KyShaderFactory::ReportError(1, 0, "Failed to create pixel shader\nError 0x%08x\n", static_cast<uint32_t>(result));
        shader = nullptr;
    }
    return shader != nullptr;
}

// Builds a new device shader from the code kept in the program, without going back to the source
// file or compiling again. The new shader is made before the program is touched, so a failure
// leaves the old handle and table in place.
bool KyD3DShaderProgramCreator::RecreateVertexShader(KyD3DVertexShader* program) {
    if (program == nullptr || program->GetCode() == nullptr) return false;
    IDirect3DVertexShader9* shader = nullptr;
    if (!MakeVertexShader(program->GetCode(), shader)) return false;
    program->SetShaderHandle(shader);
    // Only HLSL programs keep a constant table. It is read again from the same code, so it always
    // describes the shader just made.
    if (auto* hlsl = dynamic_cast<KyD3DHLSLVertexShader*>(program)) {
        Ref<ID3DXConstantTable> table;
        D3DXGetShaderConstantTable(static_cast<const DWORD*>(program->GetCode()), table.Out());
        hlsl->SetConstantTable(table.Get());
    }
    return true;
}

// Follows RecreateVertexShader step by step: make the shader, set the handle, and then renew the
// constant table if this is an HLSL program.
bool KyD3DShaderProgramCreator::RecreatePixelShader(KyD3DPixelShader* program) {
    if (program == nullptr || program->GetCode() == nullptr) return false;
    IDirect3DPixelShader9* shader = nullptr;
    if (!MakePixelShader(program->GetCode(), shader)) return false;
    program->SetShaderHandle(shader);
    if (auto* hlsl = dynamic_cast<KyD3DHLSLPixelShader*>(program)) {
        Ref<ID3DXConstantTable> table;
        D3DXGetShaderConstantTable(static_cast<const DWORD*>(program->GetCode()), table.Out());
        hlsl->SetConstantTable(table.Get());
    }
    return true;
}

// =====================================================================
// [SECTION] HLSL creator
// =====================================================================

ID3DXBuffer* KyD3DHLSLProgramCreator::Compile(const char* file, const void* source, uint32_t size, const char* entry,
                                              const char* target, bool vertex, bool report,
                                              ID3DXConstantTable** table) {
    // Has to outlive the compile call below, since D3DX is handed a pointer into it.
    KyD3DString text;
    KyD3DXInclude include;
    char path[KyD3DShaderProgramFactory::kMaxPath + 1] = {};
    // A null `file`, not an empty one, selects the memory source. The file creators therefore turn
    // a null name into "", which ends in the file name error below and not in the buffer error.
    const bool fromFile = file != nullptr;
    if (fromFile) {
        if (file[0] == '\0') {
            KyShaderFactory::ReportError(1, report, "Invalid shader file name\n");
            return nullptr;
        }
        // `path` receives the place where the file was really found, which can differ from `file`.
        // It is used below for the include directory and for the error text.
        if (!KyD3DShaderProgramFactory::FindProgramFile(file, path, sizeof(path)) || !ReadWholeFile(path, text)) {
            KyShaderFactory::ReportError(1, report, "Failed to find shader program file %s\n", file);
            return nullptr;
        }
        // Lets includes be found next to the shader itself, even when the shader came from a
        // program directory.
        include.SetDirectory(path);
    } else {
        if (source == nullptr || size == 0) {
            KyShaderFactory::ReportError(1, report, "Invalid shader buffer\n");
            return nullptr;
        }
        // Copies exactly `size` bytes, so the caller's source needs no terminator.
        text.assign(static_cast<const char*>(source), size);
    }
    // The FromBuffer methods apply the same two defaults when they record entry and target. Change
    // both places together, or a program will name a target other than the one it was compiled
    // for.
    if (entry == nullptr) entry = "main";
    if (target == nullptr) target = DefaultTarget(vertex);
    MacroList macros("hlsl");
    const uint32_t flags = GetCompileFlags();
    Ref<ID3DXBuffer> code, errors;
    // Source from memory gets no include handler, as there is no folder to resolve against, so an
    // #include in it makes the compile fail.
    const HRESULT result = D3DXCompileShader(text.data(), static_cast<UINT>(text.size()), macros.macros.data(),
                                             fromFile ? &include : nullptr, entry, target, flags, code.Out(),
                                             errors.Out(), table);
    // The message buffer is looked at only on failure, so warnings from a successful compile are
    // dropped.
    if (result != D3D_OK || !code) {
        const char* messages = ErrorText(errors.Get());
        if (fromFile)
            KyShaderFactory::ReportError(1, report, "Failed to compile shader %s in file %s\nError: %s\n", entry, path,
                                         messages != nullptr ? messages : "NONE REPORTED");
        else
            KyShaderFactory::ReportError(1, report, "Failed to assemble shader %s from memory\nError: %s\n", entry,
                                         messages != nullptr ? messages : "NONE REPORTED");
        // A failed compile must not leave the caller with a table, so anything already stored
        // there is released and nulled.
        if (table != nullptr && *table != nullptr) {
            (*table)->Release();
            *table = nullptr;
        }
        return nullptr;
    }
    // `code` gives up its reference when this method ends. The AddRef leaves one for the caller,
    // who takes it over with Ref::Adopt; wrapping the result in a way that adds another reference
    // would leak the buffer.
    ID3DXBuffer* out = code.Get();
    out->AddRef();
    return out;
}

namespace {

// The part that vertex and pixel programs share once the device shader exists. It returns false
// only when SetCode fails, with name and file name already set, and the caller then deletes the
// program.
template <typename Program>
bool FillHLSL(Program* program, ID3DXBuffer* code, ID3DXConstantTable* table, const char* name, const char* file,
              const char* entry, const char* target, KyD3DShaderProgramCreator* creator) {
    program->SetName(name);
    program->SetProgramFileName(file);
    if (!program->SetCode(code->GetBufferSize(), code->GetBufferPointer())) return false;
    program->SetCreator(creator);
    program->SetEntryPoint(entry);
    program->SetShaderTarget(target);
    program->SetConstantTable(table);
    return true;
}

}  // namespace

// The last step of both HLSL vertex paths. A null `code` is allowed and gives null, which is how a
// failed Compile passes through the FromFile and FromMemory methods without a check of their own.
KyD3DVertexShader* KyD3DHLSLProgramCreator::CreateVertexShaderFromBuffer(ID3DXBuffer* code, const char* name,
                                                                         const char* entry, const char* target,
                                                                         uint32_t usage, bool report) {
    // Neither D3DXGetShaderConstantTable nor the device's create call takes a size, so this is the
    // place where the code is checked against its length. It has to stay ahead of both.
    if (code == nullptr || !KyIsWholeProgramCode(code->GetBufferPointer(), code->GetBufferSize())) return nullptr;
    Ref<ID3DXConstantTable> table;
    D3DXGetShaderConstantTable(static_cast<const DWORD*>(code->GetBufferPointer()), table.Out());
    IDirect3DVertexShader9* shader = nullptr;
    if (!MakeVertexShader(code->GetBufferPointer(), shader)) {
        KyShaderFactory::ReportError(1, report, "Failed CreateVertexShader call on %s\n", name != nullptr ? name : "");
        return nullptr;
    }
    auto* program = new (std::nothrow) KyD3DHLSLVertexShader();
    if (program == nullptr) {
        // No program holds the shader yet, so it has to be released on its own here.
        KyDX9Renderer::ReleaseResource(shader, KyDX9Direct3D::kReleaseOther);
        return nullptr;
    }
    // Attached before FillHLSL, so the failure path below deletes the program and does not release
    // the shader separately.
    program->SetShaderHandle(shader);
    // The file name is null here because a buffer has none; CreateVertexShaderFromFile sets it
    // afterwards. Entry and target are stored with the defaults filled in, never as null.
    if (!FillHLSL(program, code, table.Get(), name, nullptr, entry != nullptr ? entry : "main",
                  target != nullptr ? target : DefaultTarget(true), this)) {
        delete program;
        return nullptr;
    }
    program->SetUsage(usage);
    return program;
}

// Same order as the vertex version: check the code, read the table, make the shader, and fill the
// program. It has no usage value to store.
KyD3DPixelShader* KyD3DHLSLProgramCreator::CreatePixelShaderFromBuffer(ID3DXBuffer* code, const char* name,
                                                                       const char* entry, const char* target,
                                                                       bool report) {
    // Must come before the two calls below that read the code without knowing its length.
    if (code == nullptr || !KyIsWholeProgramCode(code->GetBufferPointer(), code->GetBufferSize())) return nullptr;
    Ref<ID3DXConstantTable> table;
    D3DXGetShaderConstantTable(static_cast<const DWORD*>(code->GetBufferPointer()), table.Out());
    IDirect3DPixelShader9* shader = nullptr;
    if (!MakePixelShader(code->GetBufferPointer(), shader)) {
        KyShaderFactory::ReportError(1, report, "Failed CreatePixelShader call on %s\n", name != nullptr ? name : "");
        return nullptr;
    }
    auto* program = new (std::nothrow) KyD3DHLSLPixelShader();
    if (program == nullptr) {
        KyDX9Renderer::ReleaseResource(shader, KyDX9Direct3D::kReleaseOther);
        return nullptr;
    }
    program->SetShaderHandle(shader);
    if (!FillHLSL(program, code, table.Get(), name, nullptr, entry != nullptr ? entry : "main",
                  target != nullptr ? target : DefaultTarget(false), this)) {
        delete program;
        return nullptr;
    }
    return program;
}

// Compiles the file and hands the code to CreateVertexShaderFromBuffer. The vertex declaration is
// not used by this creator, unlike the assembly and object creators, which store it in the
// program.
KyD3DVertexShader* KyD3DHLSLProgramCreator::CreateVertexShaderFromFile(const char* file, const char* name,
                                                                       const char* entry, const char* target,
                                                                       IDirect3DVertexDeclaration9*, uint32_t usage,
                                                                       bool report) {
    Ref<ID3DXConstantTable> table;
    Ref<ID3DXBuffer> code = Ref<ID3DXBuffer>::Adopt(
        Compile(file != nullptr ? file : "", nullptr, 0, entry, target, true, report, table.Out()));
    KyD3DVertexShader* program = CreateVertexShaderFromBuffer(code.Get(), name, entry, target, usage, report);
    if (program != nullptr) {
        char path[KyD3DShaderProgramFactory::kMaxPath + 1] = {};
        // Looks the file up again because Compile keeps the found path to itself. `file` cannot be
        // null at this point, since a null name would have failed in Compile and left no program.
        KyD3DShaderProgramFactory::FindProgramFile(file, path, sizeof(path));
        program->SetProgramFileName(path);
    }
    return program;
}

// Passing a null file makes Compile take the memory branch. The program then has no file name.
KyD3DVertexShader* KyD3DHLSLProgramCreator::CreateVertexShaderFromMemory(const void* source, uint32_t size,
                                                                         const char* name, const char* entry,
                                                                         const char* target,
                                                                         IDirect3DVertexDeclaration9*, uint32_t usage,
                                                                         bool report) {
    Ref<ID3DXConstantTable> table;
    Ref<ID3DXBuffer> code = Ref<ID3DXBuffer>::Adopt(Compile(nullptr, source, size, entry, target, true, report, table.Out()));
    return CreateVertexShaderFromBuffer(code.Get(), name, entry, target, usage, report);
}

// The false given to Compile selects a pixel profile when `target` is null. The rest runs as for a
// vertex file, including the second lookup that records the found path.
KyD3DPixelShader* KyD3DHLSLProgramCreator::CreatePixelShaderFromFile(const char* file, const char* name,
                                                                     const char* entry, const char* target,
                                                                     bool report) {
    Ref<ID3DXConstantTable> table;
    Ref<ID3DXBuffer> code = Ref<ID3DXBuffer>::Adopt(
        Compile(file != nullptr ? file : "", nullptr, 0, entry, target, false, report, table.Out()));
    KyD3DPixelShader* program = CreatePixelShaderFromBuffer(code.Get(), name, entry, target, report);
    if (program != nullptr) {
        char path[KyD3DShaderProgramFactory::kMaxPath + 1] = {};
        KyD3DShaderProgramFactory::FindProgramFile(file, path, sizeof(path));
        program->SetProgramFileName(path);
    }
    return program;
}

// Null or zero-sized source is reported by Compile, and the resulting null buffer becomes a null
// program in CreatePixelShaderFromBuffer.
KyD3DPixelShader* KyD3DHLSLProgramCreator::CreatePixelShaderFromMemory(const void* source, uint32_t size,
                                                                       const char* name, const char* entry,
                                                                       const char* target, bool report) {
    Ref<ID3DXConstantTable> table;
    Ref<ID3DXBuffer> code =
        Ref<ID3DXBuffer>::Adopt(Compile(nullptr, source, size, entry, target, false, report, table.Out()));
    return CreatePixelShaderFromBuffer(code.Get(), name, entry, target, report);
}

// =====================================================================
// [SECTION] Assembly and object creators
// =====================================================================

namespace {

// A program of code the creator loaded (and now owns): an HLSL program when
// the code carries a constant table, else a plain one; the device shader
// made by `make`.
template <typename Plain, typename HLSL, typename Handle>
Plain* MakeCodeProgram(void* code, uint32_t size, const char* name, const char* file,
                       bool mayCarryTable, bool (*make)(const void*, Handle*&), const char* call,
                       KyD3DShaderProgramCreator* creator, bool report) {
    // Takes charge of the loaded block from the first line on, so it is freed on every return,
    // success included. Callers must not free `code` or use it after this call.
    std::unique_ptr<void, void (*)(void*)> owned(code, [](void* p) { tov::Free(p); });
    // Comes first because the table reader and `make` both walk the code without being told its
    // size.
    if (!KyIsWholeProgramCode(code, size)) {
        KyShaderFactory::ReportError(1, report, "Invalid shader code for %s\n",
                                     name != nullptr ? name : "");
        return nullptr;
    }
    Ref<ID3DXConstantTable> table;
    if (mayCarryTable) D3DXGetShaderConstantTable(static_cast<const DWORD*>(code), table.Out());
    Handle* shader = nullptr;
    if (!make(code, shader)) {
        KyShaderFactory::ReportError(1, report, "Failed %s call on %s\n", call,
                                     name != nullptr ? name : "");
        return nullptr;
    }
    Plain* program = nullptr;
    // The table decides the class: code that carries one becomes an HLSL program, so its constants
    // can be reached by name. The caller sees the plain base type in both cases.
    if (table) {
        auto* hlsl = new (std::nothrow) HLSL();
        if (hlsl != nullptr) hlsl->SetConstantTable(table.Get());
        program = hlsl;
    } else {
        program = new (std::nothrow) Plain();
    }
    // The shader is not attached to the program until SetCode has worked, so this branch has to
    // release it separately. Deleting a null program is harmless, which lets both failures share
    // the branch.
    if (program == nullptr || !program->SetCode(size, code)) {
        delete program;
        KyDX9Renderer::ReleaseResource(shader, KyDX9Direct3D::kReleaseOther);
        return nullptr;
    }
    program->SetShaderHandle(shader);
    program->SetName(name);
    program->SetProgramFileName(file);
    program->SetCreator(creator);
    return program;
}

}  // namespace

// Usage and declaration exist only for vertex programs, so they are set here and not in the shared
// MakeCodeProgram. `code` is used up by the call even when the result is null.
KyD3DVertexShader* KyD3DCodeProgramCreator::MakeVertex(void* code, uint32_t size, const char* name,
                                                       const char* file,
                                                       IDirect3DVertexDeclaration9* declaration,
                                                       uint32_t usage, bool report) {
    KyD3DVertexShader* program = MakeCodeProgram<KyD3DVertexShader, KyD3DHLSLVertexShader>(
        code, size, name, file, MayCarryTable(), &MakeVertexShader, "CreateVertexShader", this,
        report);
    if (program != nullptr) {
        program->SetUsage(usage);
        program->SetVertexDeclaration(declaration);
    }
    return program;
}

KyD3DPixelShader* KyD3DCodeProgramCreator::MakePixel(void* code, uint32_t size, const char* name,
                                                     const char* file, bool report) {
    return MakeCodeProgram<KyD3DPixelShader, KyD3DHLSLPixelShader>(
        code, size, name, file, MayCarryTable(), &MakePixelShader, "CreatePixelShader", this,
        report);
}

// The frame for the assembly and object creators: the virtual LoadShaderFile yields ready code in
// a tov::Malloc block and MakeVertex takes it over. Entry and target are ignored, as neither kind
// compiles from an entry point. A loader that fails must leave nothing to free, because this
// returns at once.
KyD3DVertexShader* KyD3DCodeProgramCreator::CreateVertexShaderFromFile(const char* file, const char* name,
                                                                       const char*, const char*,
                                                                       IDirect3DVertexDeclaration9* declaration,
                                                                       uint32_t usage, bool report) {
    void* code = nullptr;
    uint32_t size = 0;
    KyD3DString path;
    if (!LoadShaderFile(file, code, size, path, report)) return nullptr;
    return MakeVertex(code, size, name, path.c_str(), declaration, usage, report);
}

// The null passed on is the file name, which code from memory does not have.
KyD3DVertexShader* KyD3DCodeProgramCreator::CreateVertexShaderFromMemory(const void* source, uint32_t sourceSize,
                                                                         const char* name, const char*, const char*,
                                                                         IDirect3DVertexDeclaration9* declaration,
                                                                         uint32_t usage, bool report) {
    void* code = nullptr;
    uint32_t size = 0;
    if (!LoadShaderMemory(source, sourceSize, code, size, report)) return nullptr;
    return MakeVertex(code, size, name, nullptr, declaration, usage, report);
}

// The pixel path through the same loader. `path` comes back as the place where the file was found,
// and that is what the program records, not the name asked for.
KyD3DPixelShader* KyD3DCodeProgramCreator::CreatePixelShaderFromFile(const char* file, const char* name, const char*,
                                                                     const char*, bool report) {
    void* code = nullptr;
    uint32_t size = 0;
    KyD3DString path;
    if (!LoadShaderFile(file, code, size, path, report)) return nullptr;
    return MakePixel(code, size, name, path.c_str(), report);
}

KyD3DPixelShader* KyD3DCodeProgramCreator::CreatePixelShaderFromMemory(const void* source, uint32_t sourceSize,
                                                                       const char* name, const char*, const char*,
                                                                       bool report) {
    void* code = nullptr;
    uint32_t size = 0;
    if (!LoadShaderMemory(source, sourceSize, code, size, report)) return nullptr;
    return MakePixel(code, size, name, nullptr, report);
}

// Turns assembly text into code in a tov::Malloc block that the caller then owns. `file` is null
// for text from memory, which also means no include handler and a different error text.
bool KyD3DAsmProgramCreator::Assemble(const char* text, uint32_t length, const char* file, void*& code, uint32_t& size,
                                      bool report) {
    KyD3DXInclude include;
    if (file != nullptr) include.SetDirectory(file);
    MacroList macros("asm");
    // Only the two lowest flag bits mean something to the assembler.
    const uint32_t flags = GetCompileFlags() & 3;
    Ref<ID3DXBuffer> buffer, errors;
    const HRESULT result = D3DXAssembleShader(text, length, macros.macros.data(), file != nullptr ? &include : nullptr,
                                              flags, buffer.Out(), errors.Out());
    if (result != D3D_OK || !buffer) {
        const char* messages = ErrorText(errors.Get());
        if (file != nullptr)
            KyShaderFactory::ReportError(1, report, "Failed to assemble shader %s\nError: %s\n", file,
                                         messages != nullptr ? messages : "NONE REPORTED");
        else
            KyShaderFactory::ReportError(1, report, "Failed to assemble shader from memory\nError: %s\n",
                                         messages != nullptr ? messages : "NONE REPORTED");
        return false;
    }
    size = buffer->GetBufferSize();
    // Four bytes more than the code, all zeroed, and not counted in `size`: 100 bytes of code give
    // a block of 104 and a size of 100. The object creator lays out its blocks in the same way.
    code = tov::Malloc(size + 4);
    if (code == nullptr) return false;
    std::memset(code, 0, size + 4);
    std::memcpy(code, buffer->GetBufferPointer(), size);
    return true;
}

// Finds the file, reads it as text and assembles it. `path` is set before assembling, so it can be
// filled even when the result is false.
bool KyD3DAsmProgramCreator::LoadShaderFile(const char* file, void*& code, uint32_t& size, KyD3DString& path,
                                            bool report) {
    if (file == nullptr || file[0] == '\0') {
        KyShaderFactory::ReportError(1, report, "Invalid shader file name\n");
        return false;
    }
    char found[KyD3DShaderProgramFactory::kMaxPath + 1] = {};
    KyD3DString text;
    if (!KyD3DShaderProgramFactory::FindProgramFile(file, found, sizeof(found)) || !ReadWholeFile(found, text)) {
        KyShaderFactory::ReportError(1, report, "Failed to find shader program file %s\n", file);
        return false;
    }
    path = found;
    // Passes the found path and not `file`, so that includes resolve next to the real file and
    // errors name it.
    return Assemble(text.data(), static_cast<uint32_t>(text.size()), found, code, size, report);
}

bool KyD3DAsmProgramCreator::LoadShaderMemory(const void* source, uint32_t length, void*& code, uint32_t& size,
                                              bool report) {
    if (source == nullptr || length == 0) {
        KyShaderFactory::ReportError(1, report, "Invalid shader buffer\n");
        return false;
    }
    return Assemble(static_cast<const char*>(source), length, nullptr, code, size, report);
}

// Loads code that is already compiled, so the bytes go into the block unchanged. Whether they form
// a whole program is checked later, in MakeCodeProgram.
bool KyD3DBinaryProgramCreator::LoadShaderFile(const char* file, void*& code, uint32_t& size, KyD3DString& path,
                                               bool report) {
    if (file == nullptr || file[0] == '\0') {
        KyShaderFactory::ReportError(1, report, "Invalid shader file name\n");
        return false;
    }
    char found[KyD3DShaderProgramFactory::kMaxPath + 1] = {};
    if (!KyD3DShaderProgramFactory::FindProgramFile(file, found, sizeof(found))) {
        KyShaderFactory::ReportError(1, report, "Failed to find shader program file %s\n", file);
        return false;
    }
    std::unique_ptr<tov::File> stream(tov::File::GetFile(found, tov::kFileReadBinary, 0, false));
    // FindProgramFile only proved that the file could be opened a moment ago, so this second open
    // can still fail and gets its own report.
    if (!stream || !stream->IsGood()) {
        KyShaderFactory::ReportError(1, report, "Invalid shader file %s\n", found);
        return false;
    }
    size = stream->GetSize();
    code = tov::Malloc(size + 4);
    if (code == nullptr) return false;
    std::memset(code, 0, size + 4);
    // After a short read the block is freed and nulled here, because callers drop out on false
    // without freeing anything.
    if (stream->Read(code, size) != size) {
        tov::Free(code);
        code = nullptr;
        KyShaderFactory::ReportError(1, report, "Invalid shader file %s\n", found);
        return false;
    }
    path = found;
    return true;
}

// Copies the caller's bytes, so that MakeCodeProgram can free the block it is given whether the
// code came from a file or from memory.
bool KyD3DBinaryProgramCreator::LoadShaderMemory(const void* source, uint32_t length, void*& code, uint32_t& size,
                                                 bool report) {
    if (source == nullptr || length == 0) {
        KyShaderFactory::ReportError(1, report, "Invalid shader buffer\n");
        return false;
    }
    code = tov::Malloc(length + 4);
    if (code == nullptr) return false;
    std::memset(code, 0, length + 4);
    std::memcpy(code, source, length);
    size = length;
    return true;
}

// =====================================================================
// [SECTION] Factory
// =====================================================================

KyD3DShaderProgramFactory* KyD3DShaderProgramFactory::GetInstance() { return s_factory; }

// Calling it again is harmless: it keeps the existing factory and takes no second reference, so a
// single DestroyInstance undoes any number of calls.
bool KyD3DShaderProgramFactory::CreateInstance() {
    if (s_factory != nullptr) return true;
    s_factory = new (std::nothrow) KyD3DShaderProgramFactory();
    if (s_factory == nullptr) return false;
    s_factory->IncRefCount();
    return true;
}

void KyD3DShaderProgramFactory::DestroyInstance() {
    KyD3DShaderProgramFactory* factory = s_factory;
    // Cleared before the reference is dropped, so code that runs while the factory goes away gets
    // null from GetInstance and not a half-destroyed object.
    s_factory = nullptr;
    if (factory != nullptr) factory->DecRefCount();
}

// New directories go to the front, so the one added last is searched first. A directory already
// listed, compared without regard to case, keeps its old place and is not moved forward.
void KyD3DShaderProgramFactory::AddProgramDirectory(const char* path) {
    if (path == nullptr || path[0] == '\0') return;
    const KyD3DString directory = ToBackslashes(path);
    for (const KyD3DString& listed : m_kDirectories)
        if (strcasecmp(listed.c_str(), directory.c_str()) == 0) return;
    m_kDirectories.push_front(directory);
}

bool KyD3DShaderProgramFactory::RemoveProgramDirectory(const char* path) {
    if (path == nullptr) return false;
    const KyD3DString directory = ToBackslashes(path);
    for (auto it = m_kDirectories.begin(); it != m_kDirectories.end(); ++it)
        if (strcasecmp(it->c_str(), directory.c_str()) == 0) {
            m_kDirectories.erase(it);
            // Erasing can leave the cursor pointing at the removed entry, so it is parked at the
            // end. A walk in progress then stops: the next GetNextProgramDirectory gives null.
            m_kCursor = m_kDirectories.end();
            return true;
        }
    return false;
}

void KyD3DShaderProgramFactory::RemoveAllProgramDirectories() {
    m_kDirectories.clear();
    m_kCursor = m_kDirectories.end();
}

// Starts a walk that GetNextProgramDirectory continues. The position is kept in the factory, so
// two walks at once would disturb each other. The pointer returned belongs to the list entry and
// ends with it.
const char* KyD3DShaderProgramFactory::GetFirstProgramDirectory() {
    m_kCursor = m_kDirectories.begin();
    return m_kCursor != m_kDirectories.end() ? m_kCursor->c_str() : nullptr;
}

const char* KyD3DShaderProgramFactory::GetNextProgramDirectory() {
    // Stepping past the end would be undefined, so a finished walk keeps giving null until
    // GetFirstProgramDirectory is called again.
    if (m_kCursor == m_kDirectories.end()) return nullptr;
    ++m_kCursor;
    return m_kCursor != m_kDirectories.end() ? m_kCursor->c_str() : nullptr;
}

namespace {

// `capacity` counts the terminator: 259 characters need 260. A path that does not fit is refused
// and not cut, and `path` stays unchanged.
bool CopyPath(const char* text, char* path, uint32_t capacity) {
    if (path == nullptr || capacity == 0 || std::strlen(text) + 1 > capacity) return false;
    std::strcpy(path, text);
    return true;
}

}  // namespace

// Tries the name as given, then its mapping, then each program directory, and stops at the first
// file that opens. If that file's path does not fit `capacity` the result is false, and later
// places are not tried.
bool KyD3DShaderProgramFactory::FindProgramFile(const char* name, char* path, uint32_t capacity) {
    if (name == nullptr || name[0] == '\0') return false;
    if (CanOpen(name)) return CopyPath(name, path, capacity);
    if (s_factory == nullptr) {
        KyShaderFactory::ReportError(1, 0, "No valid shader program factory\n");
        return false;
    }
    KyFixedString mapped;
    // The mapped name has to open as it stands; it is not looked for in the directories. If it
    // does not open, the search goes on with the original name.
    if (KyShaderFactory::FindNameMapping(name, mapped) && CanOpen(mapped.GetText()))
        return CopyPath(mapped.GetText(), path, capacity);
    char drive[3], directory[kMaxPath], fileName[kMaxPath], extension[256];
    // Only the file name and extension are used from here on, so folders in `name` are dropped:
    // "fx/water.hlsl" with directory "C:\data" is looked for as "C:\data\water.hlsl".
    SplitPath(name, drive, directory, fileName, extension);
    for (const KyD3DString& listed : s_factory->m_kDirectories) {
        if (listed.empty()) {
            KyShaderFactory::ReportError(1, 0, "Invalid or no shader program directory\n");
            continue;
        }
        const char last = listed.back();
        const KyD3DString candidate = last == '/' || last == '\\' ? listed + fileName + extension
                                                                  : listed + "\\" + fileName + extension;
        if (CanOpen(candidate.c_str())) return CopyPath(candidate.c_str(), path, capacity);
        // Reported for each directory that lacks the file, even when a later one turns out to have
        // it.
        KyShaderFactory::ReportError(1, 1, "Shader program file not found %s in directory %s\n", name, listed.c_str());
    }
    return false;
}

// Finds a program by its exact name; unlike creator names, program names are case sensitive. No
// reference is added here for the caller.
KyD3DVertexShader* KyD3DShaderProgramFactory::GetVertexShader(const char* name) const {
    if (name == nullptr) return nullptr;
    const auto it = m_kVertexPrograms.find(std::string_view(name));
    return it != m_kVertexPrograms.end() ? it->second : nullptr;
}

KyD3DPixelShader* KyD3DShaderProgramFactory::GetPixelShader(const char* name) const {
    if (name == nullptr) return nullptr;
    const auto it = m_kPixelPrograms.find(std::string_view(name));
    return it != m_kPixelPrograms.end() ? it->second : nullptr;
}

void KyD3DShaderProgramFactory::ReleaseVertexShader(KyD3DShaderProgram* program) {
    if (program == nullptr) return;
    const auto it = m_kVertexPrograms.find(std::string_view(program->GetName()));
    // The entry goes only if it still points at this very program. Another program registered
    // later under the same name has replaced it in the table and must stay.
    if (it != m_kVertexPrograms.end() && it->second == program) m_kVertexPrograms.erase(it);
}

void KyD3DShaderProgramFactory::ReleasePixelShader(KyD3DShaderProgram* program) {
    if (program == nullptr) return;
    const auto it = m_kPixelPrograms.find(std::string_view(program->GetName()));
    if (it != m_kPixelPrograms.end() && it->second == program) m_kPixelPrograms.erase(it);
}

// The table stores a bare pointer and takes no reference, so a program has to be taken out through
// the Release methods before it dies. A program without a name is not listed, and a name in use is
// overwritten.
void KyD3DShaderProgramFactory::RegisterProgram(KyD3DShaderProgram* program) {
    if (program == nullptr || program->GetName()[0] == '\0') return;
    if (program->GetProgramType() == KyGPUProgram::kVertexProgram)
        m_kVertexPrograms[program->GetName()] = static_cast<KyD3DVertexShader*>(program);
    else
        m_kPixelPrograms[program->GetName()] = static_cast<KyD3DPixelShader*>(program);
}

// Makes each named program once. The name alone is the key: asking for "water" again with another
// file, entry or target returns the first program unchanged. A failed creation is not remembered,
// so the next call tries again.
KyD3DVertexShader* KyD3DShaderProgramFactory::CreateVertexShaderFromFile(const char* file, const char* name,
                                                                         const char* entry, const char* target,
                                                                         IDirect3DVertexDeclaration9* declaration,
                                                                         uint32_t usage, bool report) {
    if (name == nullptr || name[0] == '\0' || file == nullptr) return nullptr;
    if (KyD3DVertexShader* program = GetVertexShader(name)) return program;
    // The file's extension picks the creator, so "water.hlsl" goes to the one registered as
    // "hlsl".
    KyD3DShaderProgramCreator* creator = GetCreator(file);
    if (creator == nullptr) return nullptr;
    KyD3DVertexShader* program =
        creator->CreateVertexShaderFromFile(file, name, entry, target, declaration, usage, report);
    if (program != nullptr) RegisterProgram(program);
    return program;
}

// As for files, except that there is no extension to go by, so the caller names the creator. An
// existing program of that name is returned before `creatorName` is looked at.
KyD3DVertexShader* KyD3DShaderProgramFactory::CreateVertexShaderFromMemory(
    const void* code, uint32_t size, const char* creatorName, const char* name, const char* entry, const char* target,
    IDirect3DVertexDeclaration9* declaration, uint32_t usage, bool report) {
    if (name == nullptr || name[0] == '\0' || code == nullptr || size == 0) return nullptr;
    if (KyD3DVertexShader* program = GetVertexShader(name)) return program;
    KyD3DShaderProgramCreator* creator = GetCreator(creatorName);
    if (creator == nullptr) return nullptr;
    KyD3DVertexShader* program =
        creator->CreateVertexShaderFromMemory(code, size, name, entry, target, declaration, usage, report);
    if (program != nullptr) RegisterProgram(program);
    return program;
}

KyD3DPixelShader* KyD3DShaderProgramFactory::CreatePixelShaderFromFile(const char* file, const char* name,
                                                                       const char* entry, const char* target,
                                                                       bool report) {
    if (name == nullptr || name[0] == '\0' || file == nullptr) return nullptr;
    if (KyD3DPixelShader* program = GetPixelShader(name)) return program;
    // No creator for the extension gives null without a report.
    KyD3DShaderProgramCreator* creator = GetCreator(file);
    if (creator == nullptr) return nullptr;
    KyD3DPixelShader* program = creator->CreatePixelShaderFromFile(file, name, entry, target, report);
    if (program != nullptr) RegisterProgram(program);
    return program;
}

KyD3DPixelShader* KyD3DShaderProgramFactory::CreatePixelShaderFromMemory(const void* code, uint32_t size,
                                                                         const char* creatorName, const char* name,
                                                                         const char* entry, const char* target,
                                                                         bool report) {
    // The checks come before the lookup, so even a program that already exists is returned only
    // when some code is passed in.
    if (name == nullptr || name[0] == '\0' || code == nullptr || size == 0) return nullptr;
    if (KyD3DPixelShader* program = GetPixelShader(name)) return program;
    KyD3DShaderProgramCreator* creator = GetCreator(creatorName);
    if (creator == nullptr) return nullptr;
    KyD3DPixelShader* program = creator->CreatePixelShaderFromMemory(code, size, name, entry, target, report);
    if (program != nullptr) RegisterProgram(program);
    return program;
}

namespace {

bool LowerName(const char* name, KyD3DString& out) {
    if (name == nullptr) return false;
    out.clear();
    // Cuts the name at kMaxCreatorName characters. Registration and lookup both come through here,
    // so an overlong name still finds its creator, but names that differ only past the limit are
    // the same. The cast is needed because tolower is undefined for negative values.
    for (const char* c = name; *c != '\0' && out.size() < KyD3DShaderProgramFactory::kMaxCreatorName; ++c)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return true;
}

}  // namespace

// Lists a creator under a lower-cased name, replacing an earlier one of that name. The registry is
// made on first use and does not own the creators. A dot is refused because GetCreator cuts its
// key at the last dot and could never find such a name.
bool KyD3DShaderProgramFactory::RegisterCreator(const char* name, KyD3DShaderProgramCreator* creator) {
    KyD3DString lower;
    if (!LowerName(name, lower) || lower.empty() || std::strchr(name, '.') != nullptr || creator == nullptr)
        return false;
    if (s_creators == nullptr) {
        s_creators = new (std::nothrow) std::remove_pointer_t<decltype(s_creators)>();
        if (s_creators == nullptr) return false;
    }
    (*s_creators)[lower] = creator;
    return true;
}

// Accepts either a file path or a bare creator name: "fx/Water.HLSL" and "hlsl" both look up
// "hlsl". Null means that nothing is registered under that key.
KyD3DShaderProgramCreator* KyD3DShaderProgramFactory::GetCreator(const char* name) {
    if (s_creators == nullptr || name == nullptr) return nullptr;
    char extension[256] = {};
    GetFileExtension(name, extension, sizeof(extension));
    // With an extension the key starts after its dot; a bare name such as "asm" has none and is
    // used whole.
    const char* key = extension[0] == '.' ? extension + 1 : name;
    // A path's folders may hold dots; the creator is named after the last.
    if (const char* dot = std::strrchr(key, '.')) key = dot + 1;
    KyD3DString lower;
    LowerName(key, lower);
    const auto it = s_creators->find(std::string_view(lower));
    return it != s_creators->end() ? it->second : nullptr;
}

// Removes every name the creator is listed under, not just the first. It does not delete the
// creator.
void KyD3DShaderProgramFactory::UnregisterCreator(KyD3DShaderProgramCreator* creator) {
    if (s_creators == nullptr) return;
    for (auto it = s_creators->begin(); it != s_creators->end();)
        it = it->second == creator ? s_creators->erase(it) : std::next(it);
}

// Deletes the table but not the creators in it. RegisterCreator may be called afterwards and
// starts a new table.
void KyD3DShaderProgramFactory::DestroyCreatorRegistry() {
    delete s_creators;
    s_creators = nullptr;
}

// Splits a path into up to four parts, any of which may be null if not wanted.
// "C:\fx\water.v2.hlsl" gives "C:", "\fx\", "water.v2" and ".hlsl". No sizes are passed, so
// buffers must hold 3, kMaxPath, kMaxPath and 256 bytes; longer parts are cut to fit.
void KyD3DShaderProgramFactory::SplitPath(const char* path, char* drive, char* directory, char* fileName,
                                          char* extension) {
    // All parts are emptied before the path is looked at, so a null path or a missing part gives
    // empty strings and not leftovers.
    if (drive != nullptr) drive[0] = '\0';
    if (directory != nullptr) directory[0] = '\0';
    if (fileName != nullptr) fileName[0] = '\0';
    if (extension != nullptr) extension[0] = '\0';
    if (path == nullptr) return;
    const char* rest = path;
    if (rest[0] != '\0' && rest[1] == ':') {
        if (drive != nullptr) {
            drive[0] = rest[0];
            drive[1] = ':';
            drive[2] = '\0';
        }
        rest += 2;
    }
    const char* lastSeparator = nullptr;
    for (const char* c = rest; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\') lastSeparator = c;
    const char* name = lastSeparator != nullptr ? lastSeparator + 1 : rest;
    if (directory != nullptr && lastSeparator != nullptr) {
        // Runs from after the drive up to and including the last separator, which is why callers
        // can join directory and file name without adding one.
        const size_t length = std::min<size_t>(static_cast<size_t>(name - rest), kMaxPath - 1);
        std::memcpy(directory, rest, length);
        directory[length] = '\0';
    }
    // Searched in the last part only, so a dot in a folder name, as in "fx.old\water", is not
    // taken for an extension.
    const char* dot = std::strrchr(name, '.');
    const size_t nameLength = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
    if (fileName != nullptr) {
        const size_t length = std::min<size_t>(nameLength, kMaxPath - 1);
        std::memcpy(fileName, name, length);
        fileName[length] = '\0';
    }
    if (extension != nullptr && dot != nullptr) {
        // The extension keeps its dot; 255 characters and the terminator fill the 256-byte buffers
        // used by the callers here.
        const size_t length = std::min<size_t>(std::strlen(dot), 255);
        std::memcpy(extension, dot, length);
        extension[length] = '\0';
    }
}

// The text includes the dot. The result is false both when there is no extension and when it does
// not fit, and `text` is an empty string in both cases.
bool KyD3DShaderProgramFactory::GetFileExtension(const char* path, char* text, uint32_t capacity) {
    if (text == nullptr || capacity == 0) return false;
    text[0] = '\0';
    char extension[256];
    SplitPath(path, nullptr, nullptr, nullptr, extension);
    if (std::strlen(extension) + 1 > capacity) return false;
    std::strcpy(text, extension);
    return extension[0] != '\0';
}

// The file name without folders and extension. Unlike GetFileExtension it succeeds with an empty
// title, for instance for a path that ends in a separator or for a null path.
bool KyD3DShaderProgramFactory::GetFileTitle(const char* path, char* title, uint32_t capacity) {
    if (title == nullptr || capacity == 0) return false;
    title[0] = '\0';
    char name[kMaxPath];
    SplitPath(path, nullptr, nullptr, name, nullptr);
    if (std::strlen(name) + 1 > capacity) return false;
    std::strcpy(title, name);
    return true;
}

bool KyD3DShaderProgramFactory::CopyToWide(char16_t* output, const char* input, uint32_t outputSize) {
    if (output == nullptr || outputSize == 0) return false;
    output[0] = u'\0';
    // The length is compared in bytes of the input, and `outputSize` counts 16-bit units. Input
    // that does not fit is refused whole, leaving the empty string set above.
    if (input == nullptr || std::strlen(input) + 1 > outputSize) return false;
    wchar_t* wide = tov::NewWideFromNarrow(input);
    if (wide == nullptr) return false;
    // Every character of the code page lies in the basic plane: one unit each.
    uint32_t i = 0;
    for (; wide[i] != L'\0'; ++i) output[i] = static_cast<char16_t>(wide[i]);
    output[i] = u'\0';
    output[outputSize - 1] = u'\0';
    tov::FreeConverted(wide);
    return true;
}

// Replaces a heap string held by `target`, which must be null or come from tov::Malloc. Empty and
// null texts are both stored as null. If memory runs out the old string is kept and the result is
// false.
bool KyD3DShaderProgramFactory::AssignString(char*& target, const char* text) {
    if (text == nullptr || text[0] == '\0') {
        tov::Free(target);
        target = nullptr;
        return true;
    }
    const size_t length = std::strlen(text);
    // Reuses the block when the old string is at least as long. The room is judged by the current
    // string, not by the real block size: after "abcdef" becomes "abc", storing "abcde" allocates
    // again. memmove is used because `text` may be a tail of `target` itself.
    if (target != nullptr && std::strlen(target) >= length) {
        std::memmove(target, text, length + 1);
        return true;
    }
    auto* made = static_cast<char*>(tov::Malloc(length + 1));
    if (made == nullptr) return false;
    std::memcpy(made, text, length + 1);
    tov::Free(target);
    target = made;
    return true;
}

namespace {

// A plain on/off switch that guards no other data, so relaxed loads and stores are enough.
std::atomic<bool> s_debugTrace{false};

}  // namespace

void KyD3DShaderProgramFactory::SetDebugTrace(bool on) { s_debugTrace.store(on, std::memory_order_relaxed); }

bool KyD3DShaderProgramFactory::GetDebugTrace() { return s_debugTrace.load(std::memory_order_relaxed); }

// Writes a formatted line to the log and returns its length, at most 1023 after cutting. It
// returns 0 when tracing is off, the format is null or the text comes out empty. The switch is
// tested before any formatting, but the arguments have been evaluated by then.
uint32_t KyD3DShaderProgramFactory::DebugTrace(const char* format, ...) {
    if (!GetDebugTrace() || format == nullptr) return 0;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // A longer text is cut, not dropped.
    tov::Vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (text[0] == '\0') return 0;
    tov::LogText(tov::kLogModuleUnknown, tov::kLogLvl3, __FILE__, __LINE__, text);
    return static_cast<uint32_t>(std::strlen(text));
}
