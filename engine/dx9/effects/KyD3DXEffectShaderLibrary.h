// KyD3DXEffectShaderLibrary: the shader library of effect files. The shader
// factory makes it through the creation function registered under
// "KyD3DXEffectShaderLib" with the shader folders; it finds the ".fx",
// ".fxo" and ".fxl" files there (in that order of kinds), loads each
// through the effect factory, files the technique sets of every loaded
// file under their shader names (a later file naming a shader again wins)
// and keeps the description of every shader for tools and materials. A
// request by name and implementation is answered with the effect shader of
// one technique.
//
// One library at most. Main thread (the device thread); a whole folder load
// holds the renderer lock, each compilation the loader lock.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/dx9/effects/KyD3DXEffectFile.h"
#include "engine/dx9/shaders/KyShaderLibrary.h"

class KyD3DXEffectShaderLibrary : public KyShaderLibrary {
public:
    static constexpr const char* kLibraryName = "KyD3DXEffectShaderLib";

    ~KyD3DXEffectShaderLibrary() override;
    static KyD3DXEffectShaderLibrary* GetInstance();

    // The creation function of the shader factory's registry: a renderer
    // that is not the Direct3D 9 renderer counts as none, and without one
    // the library is made only when a module handle is set.
    static bool Create(KyRenderer* renderer, uint32_t directoryCount, const char* const* directories, bool recurse,
                       KyShaderLibrary*& library);
    // A host that makes the library before any renderer names its module
    // (the temporary device's window belongs to it). None by default.
    static void SetModuleInstance(uintptr_t instance);

    KyShader* GetShader(KyRenderer* renderer, const char* name, uint32_t implementation) override;
    bool ReleaseShader(KyShader* shader) override;
    bool ReleaseShader(const char* name, uint32_t implementation) override;
    uint32_t GetAssetTagCount() const override { return 3; }
    const char* GetAssetTag(uint32_t index) const override;
    bool LoadShader(const char* path) override;
    void SetRenderer(KyRenderer* renderer) override;

    // Scans one folder (".fx", ".fxo", then ".fxl") and loads what it found.
    bool LoadD3DXEffectFiles(const char* directory, bool recurse);
    // False for null and for a file whose path is listed already.
    bool RegisterEffectFile(KyD3DXEffectFile* file);

    uint32_t GetEffectFileCount() const { return static_cast<uint32_t>(m_kFiles.size()); }
    KyD3DXEffectFile* GetEffectFile(uint32_t index) const {
        return index < m_kFiles.size() ? m_kFiles[index] : nullptr;
    }
    KyD3DXEffectTechniqueSet* FindTechniqueSet(const char* shaderName) const;

    // The matching files of a folder, appended to the list in the order
    // found (names in byte order within a folder); answers how many.
    static uint32_t ScanDirectory(const char* directory, const char* extension, bool recurse,
                                  std::vector<KyD3DString>& paths);

private:
    KyD3DXEffectShaderLibrary();
    bool LoadOnePath(const char* path);
    // A device to compile on while no renderer exists, handed to the
    // effect factory; the window and entry object are let go afterwards.
    void MakeTemporaryDevice();

    std::vector<KyD3DXEffectFile*> m_kFiles;  // owned
    std::map<KyD3DString, KyD3DXEffectTechniqueSet*, std::less<>,
             tov::StdAllocator<std::pair<const KyD3DString, KyD3DXEffectTechniqueSet*>>>
        m_kSets;  // the files own the sets
};

namespace KyD3DXEffectShaderModule {
// Registers the creation function with the shader factory's registry, and
// takes it out again with the loader and the effect factory.
void Init();
void Shutdown();
}  // namespace KyD3DXEffectShaderModule
