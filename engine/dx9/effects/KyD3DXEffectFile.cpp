// Effect files, their factory, the loader's lock and the include handler.
#include "engine/dx9/effects/KyD3DXEffectFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "engine/dx9/effects/KyD3DXEffectShader.h"
#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"

using namespace gpu;

namespace {

constexpr uint32_t kFileBuffer = 32 * 1024;

// The functions below share this state: SetRenderer and SetDevice fill it, CreateEffect and
// Compile read it, and KyD3DXEffectFactory::Destroy clears all of it except the loader, which has
// its own Destroy.
KyD3DXEffectFactory* s_factory = nullptr;
KyD3DXEffectLoader* s_loader = nullptr;
KyDX9Renderer* s_renderer = nullptr;
IDirect3DDevice9* s_device = nullptr;  // one reference held
KyD3DString s_effectDirectory;
KyD3DString s_compiledDirectory;

// Reads a whole file into data. An empty file counts as a failure, as does a read that returns
// fewer bytes than GetSize reported, so on success data holds at least one byte.
bool ReadWhole(const char* path, std::vector<char>& data) {
    std::unique_ptr<tov::File> file(tov::File::GetFile(path, tov::kFileReadBinary, kFileBuffer, false));
    if (!file || !file->IsGood()) return false;
    const uint32_t size = file->GetSize();
    data.assign(size, '\0');
    return size != 0 && file->Read(data.data(), size) == size;
}

bool CanRead(const char* path) { return path != nullptr && path[0] != '\0' && tov::File::Access(path, tov::kFileReadBinary); }

// The extension from the last dot of the file name part, with the dot.
const char* Extension(const char* path) {
    // The search for the dot starts after the last separator, so a dot in a folder name is not
    // taken for an extension: "fx.v2/water" gives "", while "fx.v2/water.old.fx" gives ".fx".
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\' || *c == ':') name = c + 1;
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? dot : "";
}

// Compares without regard to case. The casts to unsigned char are needed because std::tolower is
// undefined for negative values other than EOF.
bool SameNoCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // At least one string has ended here, and they match only if both have. ".fx" against ".fxo"
    // leaves '\0' against 'o' and is false.
    return *a == *b;
}

bool EndsInSeparator(const KyD3DString& text) {
    return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

// The macros of kind "fx" of the current Direct3D 9 renderer, in D3DX form.
std::vector<D3DXMACRO> EffectMacros() {
    std::vector<D3DXMACRO> macros;
    KyDX9Renderer* renderer = s_renderer;
    if (renderer != nullptr && renderer->GetRendererID() == KyDX9Renderer::kRendererID) {
        // The list is flat, with name and value alternating, and ends at the first null. The
        // macros keep these pointers without copying the text, so the result must be used while
        // the renderer's strings are still valid.
        const char* const* pairs = renderer->GetShaderMacros("fx", nullptr);
        for (; pairs != nullptr && pairs[0] != nullptr && pairs[1] != nullptr; pairs += 2)
            macros.push_back({pairs[0], pairs[1]});
    }
    // D3DX finds the end of a macro array by an entry of two nulls, so this entry is added even
    // when no renderer supplied any macros.
    macros.push_back({nullptr, nullptr});
    return macros;
}

// The compiler's error text for the caller (empty without one). The
// compiler knows the effect's own text as "source": its lines are named by
// the file's path instead.
KyD3DString ErrorText(ID3DXBuffer* errors, const char* path) {
    if (errors == nullptr || errors->GetBufferSize() == 0) return KyD3DString();
    const char* text = static_cast<const char*>(errors->GetBufferPointer());
    // The length is bounded by the buffer size, so text without a terminating zero is not read
    // past its end.
    KyD3DString message(text, strnlen(text, errors->GetBufferSize()));
    // "source(line)" from the effect reader, "ERROR: source:line:" from the
    // preprocessor.
    static constexpr std::string_view kSourceName = "source";
    static constexpr std::string_view kErrorPrefix = "ERROR: ";
    // Only a "source" at the start of a line or right after "ERROR: ", and followed by '(' or ':',
    // is replaced. With the path water.fx, "source(12): error" becomes "water.fx(12): error",
    // while "source" inside a message stays as it is.
    for (size_t at = 0; (at = message.find(kSourceName.data(), at, kSourceName.size())) != KyD3DString::npos;) {
        const size_t after = at + kSourceName.size();
        const bool lineStart = at == 0 || message[at - 1] == '\n' ||
                               (at >= kErrorPrefix.size() &&
                                message.compare(at - kErrorPrefix.size(), kErrorPrefix.size(), kErrorPrefix.data()) == 0);
        if (!lineStart || after >= message.size() || (message[after] != '(' && message[after] != ':')) {
            at = after;
            continue;
        }
        message.replace(at, kSourceName.size(), path);
        // The search goes on behind the inserted path, so the path's own text is not searched for
        // "source".
        at += std::strlen(path);
    }
    return message;
}

// A compile without device also writes the compiled form, but only into a
// folder the host set: the file's name with ".fxo". A write that fails is
// reported; the compile stands either way.
void WriteCompiled(const char* sourcePath, ID3DXBuffer* compiled) {
    if (s_compiledDirectory.empty() || compiled == nullptr) return;
    // Only the bare name is taken from the source path: for fx\water.fx and the folder out, the
    // target is out\water.fxo. Files of the same name from different folders therefore share one
    // target.
    char name[KyD3DShaderProgramFactory::kMaxPath] = {};
    KyD3DShaderProgramFactory::SplitPath(sourcePath, nullptr, nullptr, name, nullptr);
    KyD3DString target = s_compiledDirectory;
    if (!EndsInSeparator(target)) target += '\\';
    target += name;
    target += ".fxo";
    std::unique_ptr<tov::File> file(tov::File::GetFile(target.c_str(), tov::kFileWriteBinary, kFileBuffer, false));
    const uint32_t size = compiled->GetBufferSize();
    // The conditions run left to right, so Write and Flush are reached only with a good file, and
    // a short write counts as a failure.
    if (!file || !file->IsGood() || file->Write(compiled->GetBufferPointer(), size) != size || !file->Flush())
        KyShaderFactory::ReportError(1, 0, "Failed to write compiled D3D Effect %s\n", target.c_str());
}

// Compiles (or reads the compiled form of) one file. Without a device the
// effect serves the parse only: it is made device-less.
ID3DXEffect* Compile(IDirect3DDevice9* device, const char* path, uint32_t flags, KyD3DString& errors) {
    std::vector<char> data;
    if (!ReadWhole(path, data)) return nullptr;
    // Find comes first because Get also clears the path list of an existing loader. Get is needed
    // only when no loader has been made yet.
    KyD3DXEffectLoader* loader = KyD3DXEffectLoader::Find();
    if (loader == nullptr) loader = KyD3DXEffectLoader::Get();
    // The include handler and its base folder are shared by all compiles, so the lock is held from
    // before SetBaseFolder until this function returns. Otherwise another compile could change the
    // folder while includes are still being opened.
    tov::ScopedLock guard(loader->GetLock());
    loader->GetInclude().SetBaseFolder(path);
    const std::vector<D3DXMACRO> macros = EffectMacros();
    const UINT size = static_cast<UINT>(data.size());

    if (device == nullptr) {
        // Without a device the work takes two steps: the source is compiled to a binary form,
        // which can be written out, and an effect is then made from that form.
        Ref<ID3DXEffectCompiler> compiler;
        Ref<ID3DXBuffer> messages;
        if (FAILED(D3DXCreateEffectCompiler(data.data(), size, macros.data(), &loader->GetInclude(), flags,
                                            compiler.Out(), messages.Out()))) {
            errors = ErrorText(messages.Get(), path);
            return nullptr;
        }
        Ref<ID3DXBuffer> compiled;
        if (FAILED(compiler->CompileEffect(flags, compiled.Out(), messages.Out())) || !compiled) {
            errors = ErrorText(messages.Get(), path);
            return nullptr;
        }
        WriteCompiled(path, compiled.Get());
        ID3DXEffect* effect = nullptr;
        // Macros and include handler are null here because the preprocessor already ran when the
        // compiler object was created.
        if (FAILED(D3DXCreateEffect(nullptr, compiled->GetBufferPointer(), compiled->GetBufferSize(), nullptr,
                                    nullptr, flags, nullptr, &effect, messages.Out()))) {
            errors = ErrorText(messages.Get(), path);
            return nullptr;
        }
        return effect;
    }

    ID3DXEffect* effect = nullptr;
    Ref<ID3DXBuffer> messages;
    // With a device, one call both compiles and creates the effect, and no compiled form is
    // written.
    if (FAILED(D3DXCreateEffect(device, data.data(), size, macros.data(), &loader->GetInclude(), flags, nullptr,
                                &effect, messages.Out()))) {
        errors = ErrorText(messages.Get(), path);
        return nullptr;
    }
    return effect;
}

}  // namespace

// =====================================================================
// [SECTION] Include handler
// =====================================================================

void KyD3DXEffectInclude::SetBaseFolder(const char* effectPath) {
    // The drive buffer has room for a letter, the colon and the terminator. Only drive and folder
    // are kept, as the start for the relative includes that Open resolves.
    char drive[3] = {}, folder[KyD3DShaderProgramFactory::kMaxPath] = {};
    KyD3DShaderProgramFactory::SplitPath(effectPath, drive, folder, nullptr, nullptr);
    m_kBaseFolder = KyD3DString(drive) + folder;
}

// Include type and parent data are ignored: a relative name is resolved against the folder of the
// effect file, even when the include stands in a file from another folder.
HRESULT KyD3DXEffectInclude::Open(D3DXINCLUDE_TYPE, const char* fileName, const void*, const void** data,
                                  UINT* bytes) {
    if (fileName == nullptr || fileName[0] == '\0' || data == nullptr || bytes == nullptr) return E_FAIL;
    // A leading separator or a drive letter with a colon marks an absolute path, which is used
    // without the base folder. "C:common.fxh" counts as absolute too.
    const bool absolute = fileName[0] == '\\' || fileName[0] == '/' ||
                          (std::isalpha(static_cast<unsigned char>(fileName[0])) && fileName[1] == ':');
    KyD3DString path;
    if (!absolute) {
        // Trailing separators are removed and exactly one is put back, so base folder and name are
        // joined by a single separator. With an empty base folder the name stands alone.
        path = m_kBaseFolder;
        while (EndsInSeparator(path)) path.pop_back();
        if (!path.empty()) path += '\\';
        const char* name = fileName;
        while (*name == '\\' || *name == '/') ++name;
        path += name;
    } else {
        path = fileName;
    }
    if (path.size() > kMaxPath) return E_FAIL;
    const tov::utf8string normal = tov::FilePath::Normalize(tov::FilePath::ToNativeSeparators(path.c_str()));
    std::vector<char> text;
    // ReadWhole rejects empty files, so an empty include file fails the compile.
    if (!ReadWhole(normal.c_str(), text)) return E_FAIL;
    // D3DX keeps using this buffer after Open returns and hands it back to Close, so it can't be
    // the local vector. The extra byte holds a terminator that the reported size leaves out.
    char* buffer = static_cast<char*>(tov::Malloc(text.size() + 1));
    if (buffer == nullptr) return E_FAIL;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    *data = buffer;
    *bytes = static_cast<UINT>(text.size());
    return D3D_OK;
}

// Pairs with Open: the block came from tov::Malloc and must go back through tov::Free.
HRESULT KyD3DXEffectInclude::Close(const void* data) {
    if (data != nullptr) tov::Free(const_cast<void*>(data));
    return D3D_OK;
}

// =====================================================================
// [SECTION] Effect file
// =====================================================================

KyD3DXEffectFile::KyD3DXEffectFile(const char* path) : m_kPath(path != nullptr ? path : "") {}

KyD3DXEffectFile::~KyD3DXEffectFile() {
    // Find is used instead of Get so that a file destroyed after the factory doesn't create a new
    // one. The entry is removed only if it is this object, since another file may be registered
    // under the same path.
    if (KyD3DXEffectFactory* factory = KyD3DXEffectFactory::Find()) {
        if (factory->FindEffectFile(m_kPath.c_str()) == this) factory->RemoveEffectFile(m_kPath.c_str());
    }
    // The effect is released while sets and parameters still exist, because ReleaseEffect walks
    // both lists to drop handles and textures.
    ReleaseEffect();
    for (const KyPointer<KyD3DXEffectTechniqueSet>& set : m_kSets)
        for (uint32_t i = 0; i < set->GetSize(); ++i)
            if (KyD3DXEffectTechnique* technique = set->GetTechnique(i)) {
                // A set can outlive this file when someone else holds it, so its techniques must
                // not keep a pointer back here.
                technique->SetFile(nullptr);
                // The technique's parameters are this file's: none may be
                // reached through a set someone else still holds.
                technique->DetachParameters();
            }
    m_kSets.clear();
    m_kParameters.clear();
}

// Replaces the effect and takes its own reference. The first effect is parsed; later ones keep the
// parsed sets and parameters and only get their handles bound again. Passing the effect already
// held returns false and changes nothing.
bool KyD3DXEffectFile::SetEffect(ID3DXEffect* effect, IDirect3DDevice9* device) {
    if (effect == m_spEffect.Get()) return false;
    ReleaseEffect();
    m_spEffect = Ref<ID3DXEffect>::Share(effect);
    if (!Parse(device)) return false;
    if (device == nullptr) return true;
    // Must be set before BindHandles, which refuses to work for a file that is not on a device.
    m_bOnDevice = true;
    return BindHandles();
}

bool KyD3DXEffectFile::Parse(IDirect3DDevice9*) {
    // The description is built once and survives ReleaseEffect, so sets, techniques and parameters
    // keep their addresses when the effect is compiled again.
    if (m_bParsed) return true;
    if (!m_spEffect) return false;
    ID3DXEffect* effect = m_spEffect.Get();
    D3DXEFFECT_DESC desc;
    if (FAILED(effect->GetDesc(&desc))) return false;

    KyD3DXEffectParser parser;
    parser.ResetCounters();
    // Parameters come first because the technique loop below attaches them by pointer. One that
    // can't be parsed or initialised is left out.
    for (uint32_t index = 0; index < desc.Parameters; ++index) {
        const KyD3DXEffectParameterDesc* parsed = parser.ParseParameter(effect, index);
        if (parsed == nullptr) continue;
        auto parameter = std::make_unique<KyD3DXEffectParameter>();
        if (parameter->InitFromDesc(*parsed, m_kAttributes)) m_kParameters.push_back(std::move(parameter));
    }

    for (uint32_t index = 0; index < desc.Techniques; ++index) {
        KyD3DXEffectTechniqueDesc described;
        if (!ParseTechnique(effect, index, described)) continue;
        KyPointer<KyD3DXEffectTechnique> technique = new (std::nothrow) KyD3DXEffectTechnique;
        if (!technique) continue;
        technique->InitFromDesc(described);
        technique->SetFile(this);
        const D3DXHANDLE handle = effect->GetTechnique(index);
        for (const std::unique_ptr<KyD3DXEffectParameter>& parameter : m_kParameters) {
            const D3DXHANDLE parameterHandle = effect->GetParameterByName(nullptr, parameter->m_kName.GetText());
            // IsParameterUsed asks about this one technique, so a parameter shared by three
            // techniques is attached to each of them, and one that no technique uses keeps m_bUsed
            // unset.
            if (parameterHandle == nullptr || !effect->IsParameterUsed(parameterHandle, handle)) continue;
            technique->AttachParameter(parameter.get());
            parameter->m_bUsed = true;
        }
        // Techniques with the same shader name share one set. The first technique of a name
        // creates the set, so the sets stand in the order in which their names first appear in the
        // effect.
        KyD3DXEffectTechniqueSet* set = GetTechniqueSet(described.shaderName.GetText());
        if (set == nullptr) {
            KyPointer<KyD3DXEffectTechniqueSet> made = new (std::nothrow) KyD3DXEffectTechniqueSet;
            if (!made) continue;
            made->SetName(described.shaderName);
            m_kSets.push_back(made);
            set = made;
        }
        set->AddTechnique(technique);
    }

    // Parameters no technique uses are dropped. Erasing moves the unique_ptrs but not the objects
    // they own, so the pointers already attached to techniques stay valid.
    m_kParameters.erase(std::remove_if(m_kParameters.begin(), m_kParameters.end(),
                                       [](const std::unique_ptr<KyD3DXEffectParameter>& p) { return !p->m_bUsed; }),
                        m_kParameters.end());
    m_bParsed = true;
    return true;
}

// Looks up all handles by name in the current effect. Handles belong to one effect object, so this
// must run again after each new effect.
bool KyD3DXEffectFile::BindHandles() {
    if (!m_spEffect || !m_bOnDevice) return false;
    void* queried = nullptr;
    if (FAILED(m_spEffect->QueryInterface(IID_ID3DXEffect, &queried)) || queried == nullptr) return false;
    // QueryInterface added a reference; Adopt takes it over, so it is given back when the function
    // ends.
    Ref<ID3DXEffect> effect = Ref<ID3DXEffect>::Adopt(static_cast<ID3DXEffect*>(queried));
    for (const std::unique_ptr<KyD3DXEffectParameter>& parameter : m_kParameters)
        parameter->m_hParameter = effect->GetParameterByName(nullptr, parameter->m_kName.GetText());
    for (const KyPointer<KyD3DXEffectTechniqueSet>& set : m_kSets)
        for (uint32_t i = 0; i < set->GetSize(); ++i)
            if (KyD3DXEffectTechnique* technique = set->GetTechnique(i)) technique->BindHandle(m_spEffect.Get());
    return true;
}

// Lets go of the effect and all that depends on it but keeps the parsed description, so a later
// SetEffect can restore the file. A second call does nothing.
void KyD3DXEffectFile::ReleaseEffect() {
    if (!m_spEffect) return;
    // Taken off first: a shader letting its data go may ask the file again.
    Ref<ID3DXEffect> effect = std::move(m_spEffect);
    m_spEffect = {};
    if (m_bOnDevice) effect->SetStateManager(nullptr);
    m_bOnDevice = false;
    for (const KyPointer<KyD3DXEffectTechniqueSet>& set : m_kSets) set->ReleaseHandles();
    for (const std::unique_ptr<KyD3DXEffectParameter>& parameter : m_kParameters) {
        parameter->ReleaseTexture();
        parameter->m_hParameter = nullptr;
    }
}

// Brings the file back onto a renderer's device. SetRenderer must come before LoadEffectFile,
// which compiles again only when a renderer is set. If another object is registered under this
// path, the result is false.
bool KyD3DXEffectFile::Relink(KyDX9Renderer* renderer) {
    KyD3DXEffectFactory::Get();
    KyD3DXEffectFactory::SetRenderer(renderer);
    if (KyD3DXEffectFactory::LoadEffectFile(m_kPath.c_str()) != this) return false;
    return BindHandles();
}

// Returns null for an unknown name; Parse relies on that to decide when a new set is needed.
KyD3DXEffectTechniqueSet* KyD3DXEffectFile::GetTechniqueSet(const char* shaderName) const {
    if (shaderName == nullptr) return nullptr;
    const KyFixedString name(shaderName);
    for (const KyPointer<KyD3DXEffectTechniqueSet>& set : m_kSets)
        if (set->GetName() == name) return set;
    return nullptr;
}

KyD3DXEffectParameter* KyD3DXEffectFile::FindParameter(const char* name) const {
    if (name == nullptr) return nullptr;
    const KyFixedString wanted(name);
    for (const std::unique_ptr<KyD3DXEffectParameter>& parameter : m_kParameters)
        if (parameter->m_kName == wanted) return parameter.get();
    return nullptr;
}

KyShaderDesc* KyD3DXEffectFile::GetShaderDesc(uint32_t setIndex) {
    KyD3DXEffectTechniqueSet* set = GetTechniqueSetAt(setIndex);
    return set != nullptr ? set->GetShaderDesc(m_kAttributes) : nullptr;
}

// =====================================================================
// [SECTION] Loader
// =====================================================================

KyD3DXEffectLoader* KyD3DXEffectLoader::Get() {
    // Creates the loader on first use. Each later call empties its path list, so code that only
    // needs the loader should call Find.
    if (s_loader == nullptr) {
        s_loader = new (std::nothrow) KyD3DXEffectLoader;
    } else {
        s_loader->m_kPaths.clear();
    }
    return s_loader;
}

KyD3DXEffectLoader* KyD3DXEffectLoader::Find() { return s_loader; }

void KyD3DXEffectLoader::Destroy() {
    delete s_loader;
    s_loader = nullptr;
}

// =====================================================================
// [SECTION] Factory
// =====================================================================

KyD3DXEffectFactory* KyD3DXEffectFactory::Get() {
    if (s_factory == nullptr) s_factory = new (std::nothrow) KyD3DXEffectFactory;
    return s_factory;
}

KyD3DXEffectFactory* KyD3DXEffectFactory::Find() { return s_factory; }

KyD3DXEffectFactory::~KyD3DXEffectFactory() {
    // Files may live on after the factory, so their effects are released here and the files
    // themselves are left to their holders.
    for (auto& [path, file] : m_kFiles) file->ReleaseEffect();
    m_kFiles.clear();
}

void KyD3DXEffectFactory::Destroy() {
    KyD3DXEffectFactory* factory = s_factory;
    // Cleared before the delete, so that code running during the destruction gets null from Find
    // instead of a factory that is half gone.
    s_factory = nullptr;
    delete factory;
    // Gives back the reference that SetDevice took.
    if (s_device != nullptr) s_device->Release();
    s_device = nullptr;
    s_renderer = nullptr;
    s_effectDirectory.clear();
    s_compiledDirectory.clear();
}

KyD3DXEffectFile* KyD3DXEffectFactory::FindEffectFile(const char* path) const {
    if (path == nullptr) return nullptr;
    const auto found = m_kFiles.find(std::string_view(path));
    return found != m_kFiles.end() ? found->second : nullptr;
}

void KyD3DXEffectFactory::AddEffectFile(KyD3DXEffectFile* file) {
    if (file != nullptr) m_kFiles[KyD3DString(file->GetName())] = file;
}

void KyD3DXEffectFactory::RemoveEffectFile(const char* path) {
    if (path == nullptr) return;
    const auto found = m_kFiles.find(std::string_view(path));
    if (found != m_kFiles.end()) m_kFiles.erase(found);
}

// Returns the file registered under this path, or compiles and registers a new one. A known file
// is compiled again only if it has no effect on a device and a renderer is set; without a renderer
// it is returned as it is.
KyD3DXEffectFile* KyD3DXEffectFactory::LoadEffectFile(const char* path) {
    KyD3DXEffectFactory* factory = Get();
    if (factory == nullptr || path == nullptr || path[0] == '\0') return nullptr;
    if (KyD3DXEffectFile* known = factory->FindEffectFile(path)) {
        if (known->GetEffect() != nullptr && known->IsOnDevice()) return known;
        if (s_renderer == nullptr) return known;
        // The known object is passed in, so CreateEffect fills it instead of making a new one and
        // pointers to the file stay valid. A local copy is used because CreateEffect may set its
        // argument to null on failure.
        KyD3DXEffectFile* file = known;
        return CreateEffect(path, file) ? file : nullptr;
    }
    KyD3DXEffectFile* file = nullptr;
    if (!CreateEffect(path, file) || file == nullptr) return nullptr;
    // A compile without device serves the parse only.
    if (!file->IsOnDevice()) file->ReleaseEffect();
    factory->AddEffectFile(file);
    return file;
}

// The file argument works both ways: null asks for a new file, while an existing one receives the
// new effect. The steps run from cheap to costly: extension, path, then compile.
bool KyD3DXEffectFactory::CreateEffect(const char* path, KyD3DXEffectFile*& file) {
    if (path == nullptr || path[0] == '\0') {
        KyShaderFactory::ReportError(1, 0, "Missing D3D Effect file name\n");
        return false;
    }
    const char* extension = Extension(path);
    if (!SameNoCase(extension, ".fx") && !SameNoCase(extension, ".fxo") && !SameNoCase(extension, ".fxl")) {
        file = nullptr;
        KyShaderFactory::ReportError(1, 0, "Invalid D3D Effect file %s\n", path);
        return false;
    }
    char resolved[kMaxPath] = {};
    if (!ResolveEffectPath(path, resolved, sizeof(resolved))) {
        KyShaderFactory::ReportError(1, 0, "Failed to find D3D Effect file %s\n", path);
        return false;
    }
    KyD3DString errors;
    // Adopt takes the single reference Compile returns. SetEffect shares its own, so the effect
    // outlives this local.
    Ref<ID3DXEffect> effect = Ref<ID3DXEffect>::Adopt(Compile(s_device, resolved, 0, errors));
    if (!effect) {
        KyShaderFactory::ReportError(1, 0, "Failed to compile D3D Effect using Temp Device:\n %s\n", errors.c_str());
        file = nullptr;
        return false;
    }
    // The file is named by the path the caller gave, not the resolved one, so that LoadEffectFile
    // finds it again under the same key.
    if (file == nullptr) file = new (std::nothrow) KyD3DXEffectFile(path);
    if (file == nullptr) return false;
    file->SetEffect(effect.Get(), s_device);
    return true;
}

// Tries the path as given, then only its file name in the effect directory. If art\water.fx can't
// be read and the directory is D:\fx, the second try is D:\fx\water.fx.
bool KyD3DXEffectFactory::ResolveEffectPath(const char* path, char* out, uint32_t size) {
    if (path == nullptr || out == nullptr || size == 0) return false;
    auto copy = [&](const KyD3DString& text) {
        // The terminator counts as well: a text of 10 characters needs a size of at least 11. A
        // longer text fails instead of being cut.
        if (text.size() + 1 > size) return false;
        std::memcpy(out, text.c_str(), text.size() + 1);
        return true;
    };
    if (CanRead(path)) return copy(KyD3DString(path));
    if (s_factory == nullptr) {
        KyShaderFactory::ReportError(1, 0, "No valid D3D Effect factory\n");
        return false;
    }
    if (s_effectDirectory.empty()) {
        KyShaderFactory::ReportError(1, 0, "Invalid or no D3D Effect directory\n");
        return false;
    }
    char name[KyD3DShaderProgramFactory::kMaxPath] = {}, extension[KyD3DShaderProgramFactory::kMaxPath] = {};
    KyD3DShaderProgramFactory::SplitPath(path, nullptr, nullptr, name, extension);
    KyD3DString candidate = s_effectDirectory;
    if (!EndsInSeparator(candidate)) candidate += '\\';
    candidate += name;
    candidate += extension;
    if (CanRead(candidate.c_str())) return copy(candidate);
    KyShaderFactory::ReportError(1, 0, "D3D Effect file not found %s\n", path);
    return false;
}

void KyD3DXEffectFactory::SetRenderer(KyDX9Renderer* renderer) {
    // Setting the same renderer again is a no-op, so its macros are not added twice and no effects
    // are released.
    if (renderer == s_renderer) return;
    if (renderer != nullptr) {
        SetDevice(renderer->GetD3DDevice());
        Get();
        // Added under the kind "fx", the one EffectMacros asks for, so both macros reach every
        // effect compile that uses this renderer.
        renderer->AddShaderMacro(KyFixedString("_DX9"), KyFixedString("1"), KyFixedString("fx"));
        renderer->AddShaderMacro(KyFixedString("KESTRION_USE_D3DX_FALLBACKS"), KyFixedString("1"),
                                 KyFixedString("fx"));
    } else {
        if (s_device != nullptr) s_device->Release();
        s_device = nullptr;
        ReleaseAllEffects();
    }
    // Assigned last, so during the steps above GetRenderer still returns the previous renderer.
    s_renderer = renderer;
}

KyDX9Renderer* KyD3DXEffectFactory::GetRenderer() { return s_renderer; }

// Changing the device releases the effects of all registered files, since they belong to the old
// one. Each file keeps its description and gets a new effect at its next load.
void KyD3DXEffectFactory::SetDevice(IDirect3DDevice9* device) {
    if (device == s_device) return;
    if (s_device != nullptr) s_device->Release();
    s_device = device;
    if (s_device != nullptr) s_device->AddRef();
    if (s_factory != nullptr) ReleaseAllEffects();
}

IDirect3DDevice9* KyD3DXEffectFactory::GetDevice() { return s_device; }

void KyD3DXEffectFactory::HandleLostDevice(uint32_t resetCount) {
    KyD3DXEffectFactory* factory = Get();
    // The count identifies one device loss. Several callers may report the same loss, and only the
    // first call with a given count reaches the effects.
    if (factory == nullptr || factory->m_iLostCount == static_cast<int64_t>(resetCount)) return;
    // D3DX effects must let go of their default pool resources before the device is reset. Files
    // without an effect on the device have none to release.
    for (auto& [path, file] : factory->m_kFiles)
        if (file->GetEffect() != nullptr && file->IsOnDevice()) file->GetEffect()->OnLostDevice();
    factory->m_iLostCount = resetCount;
}

// The counterpart of HandleLostDevice, for use once the device has been reset. It keeps its own
// count, so handling the loss doesn't suppress the reset with the same number.
void KyD3DXEffectFactory::HandleResetDevice(uint32_t resetCount) {
    KyD3DXEffectFactory* factory = Get();
    if (factory == nullptr || factory->m_iResetCount == static_cast<int64_t>(resetCount)) return;
    for (auto& [path, file] : factory->m_kFiles)
        if (file->GetEffect() != nullptr && file->IsOnDevice()) file->GetEffect()->OnResetDevice();
    factory->m_iResetCount = resetCount;
}

// Files stay registered and keep their parsed data; only effects, handles and textures go.
void KyD3DXEffectFactory::ReleaseAllEffects() {
    if (s_factory == nullptr) return;
    for (auto& [path, file] : s_factory->m_kFiles) file->ReleaseEffect();
}

void KyD3DXEffectFactory::SetEffectDirectory(const char* directory) {
    s_effectDirectory = directory != nullptr ? directory : "";
}

// Null or an empty string turns off the writing of compiled effects, because WriteCompiled returns
// early without a folder.
void KyD3DXEffectFactory::SetCompiledEffectDirectory(const char* directory) {
    s_compiledDirectory = directory != nullptr ? directory : "";
}

// The pointer belongs to the stored string and is valid only until the directory is next set or
// cleared.
const char* KyD3DXEffectFactory::GetCompiledEffectDirectory() { return s_compiledDirectory.c_str(); }
