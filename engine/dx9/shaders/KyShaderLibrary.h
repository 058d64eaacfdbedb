// KyShaderLibrary: the base of the shader libraries the shader factory
// asks for shaders (the effect-file library, the binary shader library).
// A library has a name, the renderer it works for (not owned), and a
// counted description of every shader it can make, which tools and the
// material libraries read. Main thread (the device thread) only.
#pragma once

#include <cstdint>

#include "engine/dx9/programs/KyD3DShaderProgram.h"
#include "engine/main/shaders/KyShaderDesc.h"

class KyRenderer;
class KyShader;

class KyShaderLibrary : public KySharedObject {
public:
    // Kind of libraries that take the renderer.
    static constexpr uint32_t kRendererKind = 2;

    // An empty or null name leaves the library unnamed ("").
    explicit KyShaderLibrary(const char* name) : m_kName(name != nullptr ? name : "") {}
    ~KyShaderLibrary() override = default;

    const char* GetName() const { return m_kName.c_str(); }
    virtual uint32_t GetKind() const { return kRendererKind; }

    // A shader of the name and implementation for the renderer, or null.
    virtual KyShader* GetShader(KyRenderer* renderer, const char* name, uint32_t implementation) = 0;
    // Whether the library let the shader go (null: false).
    virtual bool ReleaseShader(KyShader* shader) { return false; }
    virtual bool ReleaseShader(const char* name, uint32_t implementation) { return false; }
    // May be null (a library that has loaded nothing).
    virtual KyShaderLibraryDesc* GetShaderLibraryDesc() const { return m_spLibraryDesc; }
    // The asset tags of the files the library loads (the shader service
    // finds them with these).
    virtual uint32_t GetAssetTagCount() const { return 0; }
    virtual const char* GetAssetTag(uint32_t index) const { return nullptr; }
    // Loads one file (an effect source is compiled); false when it cannot.
    virtual bool LoadShader(const char* path) { return false; }
    // Counted; the same description again changes nothing.
    virtual void SetShaderLibraryDesc(KyShaderLibraryDesc* desc) {
        if (desc != m_spLibraryDesc.Get()) m_spLibraryDesc = desc;
    }
    virtual void SetRenderer(KyRenderer* renderer) { m_pkRenderer = renderer; }
    KyRenderer* GetRenderer() const { return m_pkRenderer; }

    // The shader service's names for the tag and load slots.
    uint32_t GetTagCount() const { return GetAssetTagCount(); }
    const char* GetTag(uint32_t index) const { return GetAssetTag(index); }
    bool LoadShaderFile(const char* path) { return LoadShader(path); }

private:
    KyD3DString m_kName;
    KyRenderer* m_pkRenderer = nullptr;
    [[maybe_unused]] uint32_t m_uiReserved = 0;  // kept 0; the record's layout has it
    KyPointer<KyShaderLibraryDesc> m_spLibraryDesc;
};
