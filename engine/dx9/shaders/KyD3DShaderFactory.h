// KyD3DShaderFactory: the engine's shader factory while the Direct3D 9
// renderer exists. Shaders are made by the registered shader libraries and
// kept by name and implementation ("Skin2", and "Skin-1" for a name's best
// implementation); they are made only on the thread that owns the device
// (other threads get null and try again at draw time). The program
// directories are the program factory's.
//
// The libraries it asks derive from KyShaderLibrary (KyShaderLibrary.h).
//
// Retrieval takes the renderer lock, then the factory lock. The library
// cursor is per thread.
#pragma once

#include <cstdint>
#include <map>

#include "engine/dx9/programs/KyD3DShaderProgram.h"
#include "engine/dx9/shaders/KyShaderLibrary.h"
#include "engine/main/shaders/KyShader.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "tov/Threads/CriticalSection.h"

class KyDX9Renderer;
class KyShaderDesc;

class KyD3DShaderFactory : public KyShaderFactory {
public:
    // The lowest device shader versions the factory's shaders run on: the
    // programs that fragment materials generate need the 2.0 profiles. A
    // device below either draws with the fixed-function default material.
    static constexpr uint32_t kMinimumVertexShaderVersion = gpu::D3DVS_VERSION(2, 0);
    static constexpr uint32_t kMinimumPixelShaderVersion = gpu::D3DPS_VERSION(2, 0);

    // Makes the process's factory (current when none is); null when it
    // cannot be made.
    static KyD3DShaderFactory* CreateShaderFactory();
    static void DestroyShaderFactory();
    static KyD3DShaderFactory* Get();
    ~KyD3DShaderFactory() override;
    // Takes over from the current factory: the callbacks it changed from its
    // own defaults and its libraries (in order). False when this factory is
    // current already.
    bool MakeCurrent();
    LibraryCreationCallback GetDefaultLibraryCreationCallback() const override { return &CreateLibrary; }
    LibraryParseCallback GetDefaultLibraryParseCallback() const override { return &ParseLibrary; }

    // Null without a renderer, for an empty name, or off the device thread
    // (with a report), even for a shader made before.
    KyShader* RetrieveShader(const KyFixedString& name, uint32_t implementation) override;
    KyShader* RetrieveShader(const KyFixedString& name, uint32_t implementation, bool reportFailure);
    KyShader* FindShaderInCache(const KyFixedString& name, uint32_t implementation) override;
    bool UnloadShader(KyShader* shader) override;
    void InsertShaderIntoCache(KyShader* shader) override;
    void RemoveShaderFromCache(const KyFixedString& name, uint32_t implementation) override;
    // Shaders leaving the cache ask it about themselves: they go from a
    // map the cache no longer is.
    void EmptyShaderCache() override;
    bool IsDefaultImplementation(KyShader* shader) override { return shader != nullptr && shader->GetBestImplementation(); }
    void InsertLibrary(KyShaderLibrary* library) override;
    KyShaderLibrary* FindLibrary(const char* name) override;
    void RemoveLibrary(const char* name) override;
    void RemoveAllLibraries() override;
    KyShaderLibrary* GetFirstLibrary() override;
    KyShaderLibrary* GetNextLibrary() override;
    KyShaderLibraryDesc* GetLibraryDesc(KyShaderLibrary* library) const override {
        return library != nullptr ? library->GetShaderLibraryDesc() : nullptr;
    }

    uint32_t GetMajorVertexShaderVersion(uint32_t token) const override { return (token >> 8) & 0xFF; }
    uint32_t GetMinorVertexShaderVersion(uint32_t token) const override { return token & 0xFF; }
    uint32_t CreateVertexShaderVersion(uint32_t major, uint32_t minor) const override {
        return 0xFFFE0000u | (major << 8) | minor;
    }
    uint32_t GetMajorGeometryShaderVersion(uint32_t token) const override { return (token >> 8) & 0xFF; }
    uint32_t GetMinorGeometryShaderVersion(uint32_t token) const override { return token & 0xFF; }
    uint32_t CreateGeometryShaderVersion(uint32_t major, uint32_t minor) const override {
        return 0xFFFD0000u | (major << 8) | minor;
    }
    uint32_t GetMajorPixelShaderVersion(uint32_t token) const override { return (token >> 8) & 0xFF; }
    uint32_t GetMinorPixelShaderVersion(uint32_t token) const override { return token & 0xFF; }
    uint32_t CreatePixelShaderVersion(uint32_t major, uint32_t minor) const override {
        return 0xFFFF0000u | (major << 8) | minor;
    }
    const char* GetPlatformName() const override { return "DX9"; }
    const char* GetFirstProgramDirectory() override;
    const char* GetNextProgramDirectory() override;
    void AddProgramDirectory(const char* directory) override;
    void RemoveProgramDirectory(const char* directory) override;
    void RemoveAllProgramDirectories() override;

    // Makes this factory current and stores the renderer (given to every
    // library of the renderer kind when it changes).
    void SetRenderer(KyDX9Renderer* renderer);
    // Around a device reset: the kept shaders let their device objects go
    // and their renderer; afterwards those not initialised take the
    // renderer again and make their device objects anew. Nothing without a
    // renderer.
    void ReleaseRendererShaders();
    void RecreateShaders();
    KyDX9Renderer* GetRenderer() const { return m_pkRenderer; }

private:
    KyD3DShaderFactory() = default;
    // The base's registries; parsing does nothing once the factory is gone.
    static bool CreateLibrary(const char* name, KyRenderer* renderer, uint32_t directoryCount,
                              const char* const* directories, bool recurse, KyShaderLibrary*& library);
    static uint32_t ParseLibrary(const char* name, const char* directory, bool recurse);
    template <typename T>
    using Map = std::map<KyD3DString, T, std::less<>, tov::StdAllocator<std::pair<const KyD3DString, T>>>;

    KyDX9Renderer* m_pkRenderer = nullptr;
    tov::CriticalSection m_kLock;
    Map<KyPointer<KyShader>> m_kShaders;
    Map<KyPointer<KyShaderLibrary>> m_kLibraries;
};
