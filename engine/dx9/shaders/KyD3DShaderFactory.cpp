// The Direct3D 9 shader factory: shaders by name and implementation, the
// libraries that make them, the device-thread rule.
#include "engine/dx9/shaders/KyD3DShaderFactory.h"

#include <cstdio>
#include <vector>

#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyD3DShader.h"

namespace {

// The one Direct3D 9 factory of the process, which CreateShaderFactory makes. It is kept apart
// from the instance GetInstance() returns: a factory made here becomes that instance only once
// MakeCurrent runs, which SetRenderer sees to.
KyD3DShaderFactory* s_factory = nullptr;
// Each thread's position among the libraries: the name it stood at.
thread_local KyD3DString t_cursor;
// False means no walk is under way on this thread, so GetNextLibrary returns null until
// GetFirstLibrary starts one.
thread_local bool t_cursorValid = false;

// Builds the cache key as the name followed directly by the signed number: "Water" with 2 gives
// "Water2", and "Water" with 0xFFFFFFFF gives "Water-1".
KyD3DString ShaderKey(const char* name, uint32_t implementation) {
    char key[300];
    // The best implementation is kept under -1.
    std::snprintf(key, sizeof(key), "%s%d", name != nullptr ? name : "", static_cast<int32_t>(implementation));
    return key;
}

}  // namespace

// Later calls return the existing factory and leave its callbacks alone. The reference taken here
// is the one DestroyShaderFactory gives back.
KyD3DShaderFactory* KyD3DShaderFactory::CreateShaderFactory() {
    if (s_factory == nullptr) {
        s_factory = new (std::nothrow) KyD3DShaderFactory();
        if (s_factory == nullptr) {
            KyRenderer::Error("Failed to create shader factory!");
            return nullptr;
        }
        s_factory->IncRefCount();
        s_factory->SetLibraryCreationCallback(s_factory->GetDefaultLibraryCreationCallback());
        s_factory->SetLibraryParseCallback(s_factory->GetDefaultLibraryParseCallback());
    }
    return s_factory;
}

bool KyD3DShaderFactory::CreateLibrary(const char* name, KyRenderer* renderer, uint32_t directoryCount,
                                       const char* const* directories, bool recurse, KyShaderLibrary*& library) {
    return CreateLibraryByName(name, renderer, directoryCount, directories, recurse, library);
}

uint32_t KyD3DShaderFactory::ParseLibrary(const char* name, const char* directory, bool recurse) {
    return s_factory != nullptr ? ParseLibraryByName(name, directory, recurse) : 0;
}

// Takes over from the current factory, bringing its custom callbacks and its libraries along.
// Returns true only when a switch took place, so repeated calls cost nothing.
bool KyD3DShaderFactory::MakeCurrent() {
    KyShaderFactory* current = GetInstance();
    if (current == this) return false;
    // These pointers hold references, which keep the libraries alive between their removal from
    // the old factory and their insertion here.
    std::vector<KyPointer<KyShaderLibrary>, tov::StdAllocator<KyPointer<KyShaderLibrary>>> moving;
    if (current != nullptr) {
        // Only a callback that differs from the old factory's default is carried over; otherwise
        // this factory keeps its own.
        if (current->GetLibraryCreationCallback() != current->GetDefaultLibraryCreationCallback())
            SetLibraryCreationCallback(current->GetLibraryCreationCallback());
        if (current->GetLibraryParseCallback() != current->GetDefaultLibraryParseCallback())
            SetLibraryParseCallback(current->GetLibraryParseCallback());
        // A factory's own error callback is none.
        if (current->GetErrorCallback() != nullptr) SetOwnErrorCallback(current->GetErrorCallback());
        // The walk has to finish before RemoveAllLibraries, which empties the collection being
        // walked.
        for (KyShaderLibrary* library = current->GetFirstLibrary(); library != nullptr;
             library = current->GetNextLibrary())
            moving.push_back(library);
        current->RemoveAllLibraries();
    }
    SetInstance(this);
    for (KyShaderLibrary* library : moving) InsertLibrary(library);
    return true;
}

// The global is cleared before the reference is dropped, so Get() already returns null while a
// destructor runs. Other holders of a reference keep the object alive.
void KyD3DShaderFactory::DestroyShaderFactory() {
    KyD3DShaderFactory* factory = s_factory;
    s_factory = nullptr;
    if (factory != nullptr) factory->DecRefCount();
}

KyD3DShaderFactory* KyD3DShaderFactory::Get() { return s_factory; }

// The entries are swapped out first, so a shader destructor that looks itself up finds an empty
// map and not one in the middle of being cleared.
void KyD3DShaderFactory::EmptyShaderCache() {
    Map<KyPointer<KyShader>> leaving;
    leaving.swap(m_kShaders);
    leaving.clear();
}

KyD3DShaderFactory::~KyD3DShaderFactory() {
    EmptyShaderCache();
    m_kLibraries.clear();
    t_cursorValid = false;
}

void KyD3DShaderFactory::SetRenderer(KyDX9Renderer* renderer) {
    // Comes first so that libraries taken over from another factory are already in m_kLibraries
    // when the loop below hands out the new renderer.
    MakeCurrent();
    if (renderer == m_pkRenderer) return;
    m_pkRenderer = renderer;
    for (auto& [name, library] : m_kLibraries)
        if (library->GetKind() == KyShaderLibrary::kRendererKind) library->SetRenderer(renderer);
}

// Frees the device objects but keeps the shaders cached, so RecreateShaders can bring them back.
// It does nothing without a renderer, so it has to run before SetRenderer(nullptr).
void KyD3DShaderFactory::ReleaseRendererShaders() {
    if (m_pkRenderer == nullptr) return;
    for (auto& [key, shader] : m_kShaders)
        if (auto* d3d = dynamic_cast<KyD3DShaderInterface*>(shader.Get())) {
            d3d->ReleaseDeviceObjects();
            d3d->SetRenderer(nullptr);
        }
}

void KyD3DShaderFactory::RecreateShaders() {
    if (m_pkRenderer == nullptr) return;
    // Shaders that still report themselves initialized are left alone. The others get the renderer
    // back first, since ReleaseRendererShaders took it away.
    for (auto& [key, shader] : m_kShaders)
        if (auto* d3d = dynamic_cast<KyD3DShaderInterface*>(shader.Get()); d3d != nullptr && !d3d->IsInitialized()) {
            d3d->SetRenderer(m_pkRenderer);
            d3d->RecreateDeviceObjects();
        }
}

KyShader* KyD3DShaderFactory::RetrieveShader(const KyFixedString& name, uint32_t implementation) {
    return RetrieveShader(name, implementation, true);
}

// Looks in the cache, then asks the libraries, and caches what they make. With reportFailure false
// only the final "not found" message is silenced; a bad name or a wrong thread is still reported.
KyShader* KyD3DShaderFactory::RetrieveShader(const KyFixedString& name, uint32_t implementation, bool reportFailure) {
    if (m_pkRenderer == nullptr) return nullptr;
    if (!name.Exists() || name.GetLength() == 0) {
        ReportError(1, 0, "Attempting to RetrieveShader w/out a valid name!\n");
        return nullptr;
    }
    const bool multithreaded = (m_pkRenderer->GetCreationParameters().m_uiFlags & KyDX9Renderer::kFlagMultithreaded) != 0;
    // This test stands before the cache lookup, so without the multithreaded flag another thread
    // gets null even for a shader that is already cached.
    if (!multithreaded && !m_pkRenderer->IsDeviceThread()) {
        ReportError(1, 0,
                    "RetrieveShader attempted to create shader (%s) on a thread that does not own the D3DDevice. "
                    "Shader creation will be deferred until render time.\n This issue can be resolved by manually "
                    "'pre-loading' this shader by calling KyShaderFactory::RetrieveShader().\n",
                    name.GetText());
        return nullptr;
    }
    if (KyShader* shader = FindShaderInCache(name, implementation)) return shader;
    KyShader* made = nullptr;
    // The renderer's lock is taken before the factory's and released after it. Code that needs
    // both must keep this order, or two threads could each wait for the other.
    m_pkRenderer->LockRenderer();
    m_kLock.Lock();
    // Looked up again under the locks, because another thread may have made the shader since the
    // first lookup.
    made = FindShaderInCache(name, implementation);
    if (made == nullptr) {
        // A copy: a library may add or remove libraries while it works.
        std::vector<KyPointer<KyShaderLibrary>, tov::StdAllocator<KyPointer<KyShaderLibrary>>> libraries;
        for (auto& [key, library] : m_kLibraries) libraries.push_back(library);
        // Libraries are asked in name order, and the first to return a shader ends the search.
        for (KyShaderLibrary* library : libraries) {
            KyPointer<KyShader> shader = library->GetShader(m_pkRenderer, name.GetText(), implementation);
            if (!shader) continue;
            // The cache's reference keeps the shader alive once the local pointer goes, which is
            // what makes returning a plain pointer possible.
            InsertShaderIntoCache(shader);
            if (auto* d3d = dynamic_cast<KyD3DShaderInterface*>(shader.Get())) {
                d3d->SetRenderer(m_pkRenderer);
                // Its device objects follow the device through resets.
                m_pkRenderer->AddShader(d3d);
            }
            made = shader;
            break;
        }
    }
    m_kLock.Unlock();
    m_pkRenderer->UnlockRenderer();
    if (made == nullptr && reportFailure)
        ReportError(1, 0, "Failed to find shader %s, Implementation %u\n", name.GetText(), implementation);
    return made;
}

KyShader* KyD3DShaderFactory::FindShaderInCache(const KyFixedString& name, uint32_t implementation) {
    const auto it = m_kShaders.find(std::string_view(ShaderKey(name.GetText(), implementation)));
    return it != m_kShaders.end() ? it->second.Get() : nullptr;
}

// Accepts only the very object cached under its own name and implementation. The result tells
// whether a library released it; the cache entry goes either way.
bool KyD3DShaderFactory::UnloadShader(KyShader* shader) {
    if (shader == nullptr || FindShaderInCache(shader->GetName(), shader->GetImplementation()) != shader) return false;
    // Keeps the shader alive through the library's release, since its name and implementation are
    // read again afterwards.
    KyPointer<KyShader> held = shader;
    bool released = false;
    m_kLock.Lock();
    for (auto& [key, library] : m_kLibraries)
        if (library->ReleaseShader(shader)) {
            released = true;
            break;
        }
    m_kLock.Unlock();
    RemoveShaderFromCache(shader->GetName(), shader->GetImplementation());
    return released;
}

// A best implementation is stored twice: implementation 2 of "Water" goes under "Water2" and
// "Water-1". Loops over m_kShaders therefore meet it twice. An existing entry under the same key
// is replaced.
void KyD3DShaderFactory::InsertShaderIntoCache(KyShader* shader) {
    if (shader == nullptr) return;
    m_kShaders[ShaderKey(shader->GetName().GetText(), shader->GetImplementation())] = shader;
    if (shader->GetBestImplementation()) m_kShaders[ShaderKey(shader->GetName().GetText(), 0xFFFFFFFFu)] = shader;
}

void KyD3DShaderFactory::RemoveShaderFromCache(const KyFixedString& name, uint32_t implementation) {
    // Held past the erasing: its destructor asks the cache about itself.
    KyPointer<KyShader> leaving = FindShaderInCache(name, implementation);
    m_kShaders.erase(ShaderKey(name.GetText(), implementation));
    // The best entry goes too, so the next request for it asks the libraries again.
    m_kShaders.erase(ShaderKey(name.GetText(), 0xFFFFFFFFu));
}

// A library with a name already present replaces the earlier one. The renderer passed on may still
// be null; SetRenderer supplies it later.
void KyD3DShaderFactory::InsertLibrary(KyShaderLibrary* library) {
    if (library == nullptr) return;
    m_kLibraries[library->GetName()] = library;
    if (library->GetKind() == KyShaderLibrary::kRendererKind) library->SetRenderer(m_pkRenderer);
}

KyShaderLibrary* KyD3DShaderFactory::FindLibrary(const char* name) {
    if (name == nullptr) return nullptr;
    const auto it = m_kLibraries.find(std::string_view(name));
    return it != m_kLibraries.end() ? it->second.Get() : nullptr;
}

// A library that is referenced elsewhere stays in the map. That includes each library
// RetrieveShader is working through, as its copied list holds references.
void KyD3DShaderFactory::RemoveLibrary(const char* name) {
    if (name == nullptr) return;
    const auto it = m_kLibraries.find(std::string_view(name));
    // Only while the map's is the last reference.
    if (it != m_kLibraries.end() && it->second->GetRefCount() == 1) m_kLibraries.erase(it);
    t_cursorValid = false;
}

// Unlike RemoveLibrary, this drops every entry whatever its reference count; other holders keep
// their libraries.
void KyD3DShaderFactory::RemoveAllLibraries() {
    m_kLibraries.clear();
    t_cursorValid = false;
}

KyShaderLibrary* KyD3DShaderFactory::GetFirstLibrary() {
    if (m_kLibraries.empty()) {
        t_cursorValid = false;
        return nullptr;
    }
    t_cursor = m_kLibraries.begin()->first;
    t_cursorValid = true;
    return m_kLibraries.begin()->second;
}

KyShaderLibrary* KyD3DShaderFactory::GetNextLibrary() {
    if (!t_cursorValid) return nullptr;
    // Finds the first name after the remembered one, so the walk survives changes to the map. From
    // "A" it goes to "C", or to "B" if that was added meanwhile, even when "A" itself is gone.
    const auto it = m_kLibraries.upper_bound(t_cursor);
    if (it == m_kLibraries.end()) {
        t_cursorValid = false;
        return nullptr;
    }
    t_cursor = it->first;
    return it->second;
}

// Program directories are kept by the program factory, not here. Without one, the two getters
// return null.
const char* KyD3DShaderFactory::GetFirstProgramDirectory() {
    KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance();
    return factory != nullptr ? factory->GetFirstProgramDirectory() : nullptr;
}

const char* KyD3DShaderFactory::GetNextProgramDirectory() {
    KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance();
    return factory != nullptr ? factory->GetNextProgramDirectory() : nullptr;
}

// Without a program factory the directory is dropped, not remembered for later, so that factory
// must exist first.
void KyD3DShaderFactory::AddProgramDirectory(const char* directory) {
    if (KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance())
        factory->AddProgramDirectory(directory);
}

void KyD3DShaderFactory::RemoveProgramDirectory(const char* directory) {
    if (KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance())
        factory->RemoveProgramDirectory(directory);
}

void KyD3DShaderFactory::RemoveAllProgramDirectories() {
    if (KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance())
        factory->RemoveAllProgramDirectories();
}
