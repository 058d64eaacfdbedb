// The effect-file shader library: folder scans, loading, the technique-set
// table and shader requests; the module that registers it.
#include "engine/dx9/effects/KyD3DXEffectShaderLibrary.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/dx9/effects/KyD3DXEffectParameter.h"
#include "engine/dx9/effects/KyD3DXEffectShader.h"
#include "engine/dx9/effects/KyD3DXEffectStateManager.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "platform/gpu/DeviceFactory.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"
#include "tov/Files/NativePath.h"
#include "tov/System/StaticDataManager.h"

using namespace gpu;

namespace {

// Finds effect files in folders, loads them through the effect factory and answers shader requests
// from the technique sets they hold. Create makes or reuses the one library held in s_library,
// gives it its renderer and loads each folder: a scan gathers paths, the factory turns each path
// into a file, and RegisterEffectFile takes ownership and files the sets by shader name. GetShader
// then goes from name to set to technique, first making the file's effect again if it is gone or
// on another device. The renderer has to be set before a folder is loaded, because a library
// without one compiles on a temporary device. The module functions at the end connect Create to
// the shader factory and tear down the shared helpers.
KyD3DXEffectShaderLibrary* s_library = nullptr;
// Zero means no host module was named. Create then refuses to work without a Direct3D 9 renderer;
// otherwise the value becomes the instance of the temporary window and its class.
uintptr_t s_moduleInstance = 0;
constexpr const char* kTempWindowClass = "TempFXLoaderWindowClass";

// Null counts as not Direct3D 9, so callers may test a renderer pointer and cast it on the
// strength of this answer alone.
bool IsDX9Renderer(const KyRenderer* renderer) {
    return renderer != nullptr && renderer->GetRTTI()->IsKindOf(&KyDX9Renderer::ms_RTTI);
}

// Compares the text from the last dot of the file name with the extension, ignoring case. The
// extension is given with its dot.
bool ExtensionMatches(const char* path, const char* extension) {
    const char* name = path;
    // The folder part is cut off first, so that a dot in a folder name is not taken for an
    // extension: "a.fx/readme" has the name "readme" and no extension.
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return false;
    for (; *dot != '\0' && *extension != '\0'; ++dot, ++extension)
        if (std::tolower(static_cast<unsigned char>(*dot)) != std::tolower(static_cast<unsigned char>(*extension)))
            return false;
    // Both texts must end together. For "x.fx" against ".FXO" the loop stops at the end of ".fx"
    // with 'O' still to come, so the answer is false; the three scans therefore never pick up each
    // other's files.
    return *dot == *extension;
}

// ---- The module.
bool s_moduleInitialised = false;
uint32_t s_registrations = 0;
const tov::LibraryRegistration s_module(s_registrations, "KyD3DXEffectShader", &KyD3DXEffectShaderModule::Init,
                                        &KyD3DXEffectShaderModule::Shutdown, nullptr, nullptr,
                                        "KyDX9Renderer KyMesh KySluiceway KyMain");

}  // namespace

// =====================================================================
// [SECTION] Library
// =====================================================================

KyD3DXEffectShaderLibrary::KyD3DXEffectShaderLibrary() : KyShaderLibrary(kLibraryName) { s_library = this; }

// The set table goes first because its pointers lead into the files, which own the sets and are
// deleted next.
KyD3DXEffectShaderLibrary::~KyD3DXEffectShaderLibrary() {
    m_kSets.clear();
    for (KyD3DXEffectFile* file : m_kFiles) delete file;
    m_kFiles.clear();
    // The effects' state manager holds the renderer's state cache and
    // device; the library's effects are what it serves, so it ends with them
    // rather than outliving the renderer.
    KyD3DXEffectStateManager::DestroyEffectStateManager();
    // Cleared only when it still points here, so the next Create makes a new library instead of
    // returning a deleted one.
    if (s_library == this) s_library = nullptr;
}

// Null until Create has made the library, and again after its destruction.
KyD3DXEffectShaderLibrary* KyD3DXEffectShaderLibrary::GetInstance() { return s_library; }

// Has to be called before Create when there is no renderer yet; Create reads the value at that
// moment.
void KyD3DXEffectShaderLibrary::SetModuleInstance(uintptr_t instance) { s_moduleInstance = instance; }

// Answers true once there is a library, even if some folder could not be read or held no effect
// file. On failure the out parameter is set to null.
bool KyD3DXEffectShaderLibrary::Create(KyRenderer* renderer, uint32_t directoryCount, const char* const* directories,
                                       bool recurse, KyShaderLibrary*& library) {
    // Both the runtime type and the renderer id must match; otherwise dx9 stays null and the
    // renderer counts as none.
    KyDX9Renderer* dx9 = nullptr;
    if (IsDX9Renderer(renderer) && renderer->GetRendererID() == KyDX9Renderer::kRendererID)
        dx9 = static_cast<KyDX9Renderer*>(renderer);
    if (dx9 == nullptr && s_moduleInstance == 0) {
        library = nullptr;
        return false;
    }
    // A second call gets the existing library back, with its renderer replaced and the new folders
    // loaded on top of what it already has. The constructor sets s_library.
    KyD3DXEffectShaderLibrary* made = s_library != nullptr ? s_library : new (std::nothrow) KyD3DXEffectShaderLibrary;
    if (made == nullptr) {
        library = nullptr;
        return false;
    }
    // Must come before the folder loads: LoadD3DXEffectFiles looks at the renderer to decide
    // whether it needs a temporary device and a renderer lock.
    made->SetRenderer(dx9);
    for (uint32_t i = 0; directories != nullptr && i < directoryCount; ++i)
        if (directories[i] != nullptr) made->LoadD3DXEffectFiles(directories[i], recurse);
    library = made;
    return true;
}

// Keeps the base class and the effect factory on the same renderer. The early return needs both to
// agree, since either can change without the other.
void KyD3DXEffectShaderLibrary::SetRenderer(KyRenderer* renderer) {
    KyDX9Renderer* dx9 = IsDX9Renderer(renderer) ? static_cast<KyDX9Renderer*>(renderer) : nullptr;
    // The factory may have gone (module shutdown) while the library stayed.
    if (renderer == GetRenderer() && KyD3DXEffectFactory::GetRenderer() == dx9) return;
    KyShaderLibrary::SetRenderer(renderer);
    KyD3DXEffectFactory::SetRenderer(dx9);
}

// The valid indices 0 to 2 have to stay in step with the 3 that GetAssetTagCount answers.
const char* KyD3DXEffectShaderLibrary::GetAssetTag(uint32_t index) const {
    switch (index) {
        case 0: return "fx-shader";
        case 1: return "fx-shader-compiled";
        case 2: return "fxl-shader";
        default: return nullptr;
    }
}

// Null for another kind of renderer, an unknown name, or a technique that cannot give a shader.
// The request also makes the given renderer the library's current one.
KyShader* KyD3DXEffectShaderLibrary::GetShader(KyRenderer* renderer, const char* name, uint32_t implementation) {
    if (!IsDX9Renderer(renderer) || name == nullptr) return nullptr;
    SetRenderer(renderer);
    KyD3DXEffectTechniqueSet* set = FindTechniqueSet(name);
    if (set == nullptr) return nullptr;
    KyDX9Renderer* dx9 = static_cast<KyDX9Renderer*>(renderer);
    // A renderer change lets every effect go; a set none of whose shaders
    // was made yet would have no handle to make one with: its file is made
    // again on this renderer's device first.
    KyD3DXEffectFile* file = nullptr;
    // Slots of a set can be empty, so the search goes on to the first technique that names a file.
    for (uint32_t i = 0; i < set->GetSize() && file == nullptr; ++i)
        if (KyD3DXEffectTechnique* technique = set->GetTechnique(i)) file = technique->GetFile();
    if (file != nullptr && (file->GetEffect() == nullptr || !file->IsOnDevice())) file->Relink(dx9);
    // An implementation number with no technique behind it falls back to the set's best shader.
    return set->GetShader(dx9, implementation);
}

// The shader is found again by its name and implementation number, the two values its technique
// gave it when making it.
bool KyD3DXEffectShaderLibrary::ReleaseShader(KyShader* shader) {
    if (shader == nullptr) return false;
    return ReleaseShader(shader->GetName().GetText(), shader->GetImplementation());
}

// Unlike GetShader there is no fallback to the best implementation: an empty or out-of-range slot
// answers false, and so does a technique whose shader was not made.
bool KyD3DXEffectShaderLibrary::ReleaseShader(const char* name, uint32_t implementation) {
    KyD3DXEffectTechniqueSet* set = FindTechniqueSet(name);
    if (set == nullptr || implementation >= set->GetSize()) return false;
    KyD3DXEffectTechnique* technique = set->GetTechnique(implementation);
    return technique != nullptr && technique->ReleaseShader();
}

bool KyD3DXEffectShaderLibrary::LoadShader(const char* path) { return LoadOnePath(path); }

// The map's transparent comparison lets the name be looked up as a view, without building a
// KyD3DString for each request.
KyD3DXEffectTechniqueSet* KyD3DXEffectShaderLibrary::FindTechniqueSet(const char* shaderName) const {
    if (shaderName == nullptr) return nullptr;
    const auto found = m_kSets.find(std::string_view(shaderName));
    return found != m_kSets.end() ? found->second : nullptr;
}

// True means the factory delivered a file. The answer of RegisterEffectFile is not passed on, so
// loading a path that is already listed also counts as success.
bool KyD3DXEffectShaderLibrary::LoadOnePath(const char* path) {
    KyD3DXEffectFile* file = KyD3DXEffectFactory::LoadEffectFile(path);
    if (file == nullptr) return false;
    RegisterEffectFile(file);
    return true;
}

// From the push_back on the library owns the file and deletes it in its destructor. A file turned
// away with false is not taken over.
bool KyD3DXEffectShaderLibrary::RegisterEffectFile(KyD3DXEffectFile* file) {
    if (file == nullptr) return false;
    for (const KyD3DXEffectFile* listed : m_kFiles)
        if (std::strcmp(listed->GetName(), file->GetName()) == 0) return false;
    m_kFiles.push_back(file);

    // Made with the first file. If the allocation fails, the loop below skips the descriptions,
    // but the technique sets are still filed and can be requested.
    if (GetShaderLibraryDesc() == nullptr) {
        KyPointer<KyShaderLibraryDesc> desc = new (std::nothrow) KyShaderLibraryDesc;
        SetShaderLibraryDesc(desc);
    }
    KyShaderLibraryDesc* library = GetShaderLibraryDesc();
    for (uint32_t i = 0; i < file->GetTechniqueSetCount(); ++i) {
        KyShaderDesc* shader = file->GetShaderDesc(i);
        if (shader == nullptr || library == nullptr) continue;
        library->AddDescription(shader);
        library->Absorb(*shader);
    }
    for (uint32_t i = 0; i < file->GetTechniqueSetCount(); ++i) {
        KyD3DXEffectTechniqueSet* set = file->GetTechniqueSetAt(i);
        // Sets without a technique stay out of the table, so an empty one cannot hide a usable set
        // that an earlier file filed under the same name.
        if (set->GetTechniqueCount() == 0) continue;
        // Only the pointer in the table is replaced; a set that loses its name this way still
        // belongs to its own file and lives as long as that file.
        m_kSets[KyD3DString(set->GetName().GetText())] = set;
    }
    return true;
}

uint32_t KyD3DXEffectShaderLibrary::ScanDirectory(const char* directory, const char* extension, bool recurse,
                                                   std::vector<KyD3DString>& paths) {
    // An empty folder name is refused here, which also makes the back() call below valid.
    if (directory == nullptr || directory[0] == '\0' || extension == nullptr || extension[0] == '\0') return 0;
    // At most 259 characters of the folder name are used; a missing separator is added after the
    // cut.
    KyD3DString prefix(directory, strnlen(directory, 259));
    if (prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
    const tov::utf8string native = tov::ToNativePath(prefix.c_str());
    DIR* folder = opendir(native.c_str());
    // A folder that cannot be opened counts as one without matches, not as an error.
    if (folder == nullptr) return 0;
    // The system's order differs between file systems; this one does not.
    std::vector<std::string> names;
    while (dirent* entry = readdir(folder)) names.emplace_back(entry->d_name);
    // All names are read before the folder is closed, so a deep recursion does not keep one open
    // folder per level.
    closedir(folder);
    std::sort(names.begin(), names.end());

    uint32_t found = 0;
    for (const std::string& name : names) {
        // Without this a recursive scan would enter the same folder again and its parent.
        if (name == "." || name == "..") continue;
        const KyD3DString path = prefix + name.c_str();
        struct stat status;
        const std::string nativePath = std::string(native.c_str()) + "/" + name;
        // An entry whose stat fails is treated as a file and judged by its extension. Links are
        // followed, so a link to a folder counts as a folder.
        const bool isFolder = stat(nativePath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        if (isFolder) {
            // A subfolder's files come at the place where its name sorts: "a.fx", folder "b",
            // "c.fx" gives a.fx, then the matches in b, then c.fx.
            if (recurse) found += ScanDirectory((path + "\\").c_str(), extension, recurse, paths);
            continue;
        }
        if (!ExtensionMatches(path.c_str(), extension)) continue;
        // The stored path keeps the caller's prefix and its separators; the native form is used
        // only for the system calls.
        paths.push_back(path);
        ++found;
    }
    return found;
}

void KyD3DXEffectShaderLibrary::MakeTemporaryDevice() {
    win32::WindowClassEx windowClass;
    windowClass.size = sizeof(windowClass);
    windowClass.windowProcedure = &win32::DefWindowProcA;
    windowClass.instance = static_cast<win32::ModuleHandle>(s_moduleInstance);
    windowClass.className = kTempWindowClass;
    // Remembered so that the class is unregistered below only if this call registered it.
    const bool registered = win32::RegisterClassExA(&windowClass) != 0;
    const win32::WindowHandle window =
        win32::CreateWindowExA(0, kTempWindowClass, kTempWindowClass, win32::WS_DISABLED, 0, 0, 10, 10,
                               win32::kNoWindow, 0, windowClass.instance, nullptr);

    DeviceChoice choice;
    choice.kind = DeviceKind::Simulated;
    std::string error;
    Ref<IDirect3D9> d3d = Ref<IDirect3D9>::Adopt(OpenDirect3D(choice, &error));
    Ref<IDirect3DDevice9> device;
    // Creating the device needs both the entry object and a window. If either is missing the
    // device stays empty, and the factory is handed null.
    if (d3d && window != win32::kNoWindow) {
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferCount = 0;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.Windowed = TRUE;
        // A null reference device draws nothing; it is there so that effects can be created on it.
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_NULLREF, static_cast<HWND>(window),
                                     D3DCREATE_FPU_PRESERVE | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                                     device.Out())))
            device = {};
    }
    KyD3DXEffectFactory::SetDevice(device.Get());
    // The factory holds the device; the window, its class and the entry
    // object are not needed for compiling.
    device = {};
    d3d = {};
    // The window goes before its class, because a class cannot be unregistered while a window of
    // it exists.
    if (window != win32::kNoWindow) win32::DestroyWindow(window);
    if (registered) win32::UnregisterClassA(kTempWindowClass, windowClass.instance);
}

// False only when there is no loader. Files that fail to load do not change the answer.
bool KyD3DXEffectShaderLibrary::LoadD3DXEffectFiles(const char* directory, bool recurse) {
    KyD3DXEffectLoader* loader = KyD3DXEffectLoader::Get();
    if (loader == nullptr) return false;
    if (GetRenderer() == nullptr) MakeTemporaryDevice();
    std::vector<KyD3DString>& paths = loader->GetPaths();
    // Each kind is scanned through the whole folder tree before the next. Since a later file wins
    // a shader name, an .fxl file takes it from an .fxo file, and that one from an .fx file.
    ScanDirectory(directory, ".FX", recurse, paths);
    ScanDirectory(directory, ".FXO", recurse, paths);
    ScanDirectory(directory, ".FXL", recurse, paths);

    KyRenderer* renderer = GetRenderer();
    // The pointer is kept in a local, so the unlock below reaches the same renderer that was
    // locked here, whatever the loads do to the library's own.
    if (renderer != nullptr) renderer->LockRenderer();
    // Copied: a load may start another scan that empties the loader's list.
    const std::vector<KyD3DString> found = paths;
    for (const KyD3DString& path : found) {
        if (path.empty()) break;
        // A file that fails is passed over and the rest of the list is still loaded.
        LoadOnePath(path.c_str());
    }
    if (renderer != nullptr) renderer->UnlockRenderer();
    return true;
}

// =====================================================================
// [SECTION] Module
// =====================================================================

namespace KyD3DXEffectShaderModule {

// The flag makes a repeated call do nothing, so the creation function is registered once per Init
// and Shutdown pair.
void Init() {
    if (s_moduleInitialised) return;
    s_moduleInitialised = true;
    KyShaderFactory::RegisterLibraryCreator(KyD3DXEffectShaderLibrary::kLibraryName, &KyD3DXEffectShaderLibrary::Create);
}

// Does nothing without a preceding Init. The library itself is not deleted here; its destructor
// may destroy the state manager again, which does nothing when there is none.
void Shutdown() {
    if (!s_moduleInitialised) return;
    s_moduleInitialised = false;
    KyD3DXEffectStateManager::DestroyEffectStateManager();
    KyD3DXEffectLoader::Destroy();
    KyD3DXEffectFactory::Destroy();
    KyShaderFactory::UnregisterLibraryCreator(&KyD3DXEffectShaderLibrary::Create);
}

}  // namespace KyD3DXEffectShaderModule
