// Effect files: one effect file path turned into a loaded file (its effect
// made through D3DX on the current device, parsed once into parameters and
// technique sets, its handles bound by name), the factory that keeps every
// loaded file by path so a second request reuses it, the loader's lock and
// include handler every compilation goes through, and what device loss,
// reset and a change of device or renderer do to the effects.
//
// The factory's table does not own the files: the effect library's list
// does (a file taken out of the factory by hand is its taker's). Main
// thread (the device thread); compilations are serialised by the loader
// lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/dx9/effects/KyD3DXEffectParameter.h"
#include "engine/dx9/effects/KyD3DXEffectTechnique.h"
#include "engine/dx9/programs/KyD3DShaderProgram.h"
#include "platform/gpu/D3DXEffect.h"
#include "tov/Threads/CriticalSection.h"

class KyDX9Renderer;

// Opens the includes of an effect being compiled: a relative name is read
// beside the effect (the folder set before each compilation), an absolute
// one as it stands; ".." parts are resolved.
class KyD3DXEffectInclude : public gpu::ID3DXInclude {
public:
    static constexpr uint32_t kMaxPath = 260;
    // The drive and folder of the effect file's path.
    void SetBaseFolder(const char* effectPath);
    const char* GetBaseFolder() const { return m_kBaseFolder.c_str(); }
    gpu::HRESULT Open(gpu::D3DXINCLUDE_TYPE type, const char* fileName, const void* parentData, const void** data,
                      gpu::UINT* bytes) override;
    gpu::HRESULT Close(const void* data) override;

private:
    KyD3DString m_kBaseFolder;
};

class KyD3DXEffectFile {
public:
    // The path the file is known by (the one asked for, not the resolved one).
    explicit KyD3DXEffectFile(const char* path);
    ~KyD3DXEffectFile();
    KyD3DXEffectFile(const KyD3DXEffectFile&) = delete;
    KyD3DXEffectFile& operator=(const KyD3DXEffectFile&) = delete;

    const char* GetName() const { return m_kPath.c_str(); }
    gpu::ID3DXEffect* GetEffect() const { return m_spEffect.Get(); }
    // Whether the effect was made on a device (only then can it draw).
    bool IsOnDevice() const { return m_bOnDevice; }
    bool IsParsed() const { return m_bParsed; }

    // Attaches the effect (one reference taken), parses it the first time and,
    // with a device, binds the handles. The effect already attached: false.
    bool SetEffect(gpu::ID3DXEffect* effect, gpu::IDirect3DDevice9* device);
    // Parameters and technique sets, once per file; false without an effect.
    bool Parse(gpu::IDirect3DDevice9* device);
    // Parameter and technique handles by name in the current effect.
    bool BindHandles();
    // Lets the effect go: techniques forget their handles, their shaders
    // their effect data, parameters their textures.
    void ReleaseEffect();
    // Makes the effect again on the renderer's device (its shaders call this
    // once the effect was let go); false when it cannot be made.
    bool Relink(KyDX9Renderer* renderer);

    // No reference is taken for the caller.
    KyD3DXEffectTechniqueSet* GetTechniqueSet(const char* shaderName) const;
    // In the order the file first named their shaders.
    uint32_t GetTechniqueSetCount() const { return static_cast<uint32_t>(m_kSets.size()); }
    KyD3DXEffectTechniqueSet* GetTechniqueSetAt(uint32_t index) const {
        return index < m_kSets.size() ? m_kSets[index].Get() : nullptr;
    }
    uint32_t GetParameterCount() const { return static_cast<uint32_t>(m_kParameters.size()); }
    KyD3DXEffectParameter* GetParameterAt(uint32_t index) const {
        return index < m_kParameters.size() ? m_kParameters[index].get() : nullptr;
    }
    KyD3DXEffectParameter* FindParameter(const char* name) const;
    const KyD3DXEffectAttributeList& GetAttributes() const { return m_kAttributes; }
    // The set's shader description (its technique set builds it once).
    KyShaderDesc* GetShaderDesc(uint32_t setIndex);

private:
    KyD3DString m_kPath;
    std::vector<KyPointer<KyD3DXEffectTechniqueSet>> m_kSets;
    std::vector<std::unique_ptr<KyD3DXEffectParameter>> m_kParameters;
    KyD3DXEffectAttributeList m_kAttributes;
    gpu::Ref<gpu::ID3DXEffect> m_spEffect;
    bool m_bOnDevice = false;
    bool m_bParsed = false;
};

// The loader's lock and include handler, shared by every compilation, and
// the list of paths a folder scan found (the effect library fills it).
class KyD3DXEffectLoader {
public:
    // Made on first use; an existing loader empties its path list.
    static KyD3DXEffectLoader* Get();
    static KyD3DXEffectLoader* Find();
    static void Destroy();

    tov::CriticalSection& GetLock() { return m_kLock; }
    KyD3DXEffectInclude& GetInclude() { return m_kInclude; }
    std::vector<KyD3DString>& GetPaths() { return m_kPaths; }

private:
    std::vector<KyD3DString> m_kPaths;
    tov::CriticalSection m_kLock;
    KyD3DXEffectInclude m_kInclude;
};

class KyD3DXEffectFactory {
public:
    static constexpr uint32_t kMaxPath = 260;

    // Made on first use.
    static KyD3DXEffectFactory* Get();
    static KyD3DXEffectFactory* Find();
    // Releases every file's effect, the device and the renderer, and the
    // folders set.
    static void Destroy();

    // The file of the path: a known one whose effect is on a device as it
    // is; a known one without (and a renderer set) made again; a new one
    // compiled and, unless it is on a device, released once parsed. Null
    // for no path or when it cannot be made.
    static KyD3DXEffectFile* LoadEffectFile(const char* path);
    // Compiles or loads one effect into the file (a new file when null).
    static bool CreateEffect(const char* path, KyD3DXEffectFile*& file);
    // The path itself when it can be read, else beside the effect folder.
    static bool ResolveEffectPath(const char* path, char* out, uint32_t size);

    // A new renderer: its device and macros. Null: no device, no effects.
    static void SetRenderer(KyDX9Renderer* renderer);
    static KyDX9Renderer* GetRenderer();
    // A new device lets every effect go (they are made again on it).
    static void SetDevice(gpu::IDirect3DDevice9* device);
    static gpu::IDirect3DDevice9* GetDevice();
    // The renderer's reset count: each loss and each reset reaches the
    // effects once, however many shaders pass it on.
    static void HandleLostDevice(uint32_t resetCount);
    static void HandleResetDevice(uint32_t resetCount);
    static void ReleaseAllEffects();
    // Where relative paths that are not found are looked for (none by default).
    static void SetEffectDirectory(const char* directory);
    // Where a compile without device writes the compiled form: nowhere
    // unless a folder is set. A write that fails is reported.
    static void SetCompiledEffectDirectory(const char* directory);
    static const char* GetCompiledEffectDirectory();

    KyD3DXEffectFile* FindEffectFile(const char* path) const;
    void AddEffectFile(KyD3DXEffectFile* file);
    void RemoveEffectFile(const char* path);
    uint32_t GetEffectFileCount() const { return static_cast<uint32_t>(m_kFiles.size()); }

private:
    KyD3DXEffectFactory() = default;
    ~KyD3DXEffectFactory();
    using Table = std::map<KyD3DString, KyD3DXEffectFile*, std::less<>,
                           tov::StdAllocator<std::pair<const KyD3DString, KyD3DXEffectFile*>>>;
    Table m_kFiles;
    int64_t m_iLostCount = -1;
    int64_t m_iResetCount = -1;
};
