// KyDX9GPUProgramCache: the Direct3D 9 GPU program cache of one material
// and program type: generated HLSL compiled through the program factory
// for the cache's profile, kept in "<material>_<profile>_DX9.cache" in the
// cache folder. Its program record is the program's class name, the code's
// size and the code; a size beyond the bytes left stops the load, and a
// record whose code makes no program adds no entry.
//
// The thread that prepares objects for drawing (it creates device
// programs, so the device thread unless the device is multithreaded).
#pragma once

#include <cstdint>

#include "engine/dx9/programs/KyGPUProgramCacheFile.h"

class KyDX9GPUProgramCache : public KyGPUProgramCacheFile {
public:
    // Program types of the cache.
    static constexpr uint32_t kVertex = 0;
    static constexpr uint32_t kPixel = 1;

    // Loads the file at once with `loadNow` and a folder.
    KyDX9GPUProgramCache(uint32_t programVersion, const char* directory, uint32_t programType, const char* profile,
                         const char* materialName, bool writeThrough, bool locked, bool append, bool writeSources,
                         bool loadNow);

    KyGPUProgramCache* CreateCompanion(const char* name) override;
    // Null for a locked cache, or HLSL that does not compile (the factory
    // reports the compiler's text).
    KyGPUProgram* GenerateProgram(const char* key, const char* text, KyMaterialResourceArray& uniforms) override;
    const char* GetLanguage() const override { return "hlsl"; }
    const char* GetPlatform() const override { return "DX9"; }
    // Writes the text to the path (its folders made); false when they
    // cannot be.
    virtual bool WriteSourceFile(const char* path, const char* text);

    uint32_t GetProgramType() const { return m_uiProgramType; }
    const char* GetMaterialName() const { return m_kMaterialName.c_str(); }
    // The name of the n-th generated program's source file.
    KyD3DString GetSourceFileName(uint32_t sequence) const;
    // How many programs the compiler made for this cache (tests, tools).
    uint32_t GetCompileCount() const { return m_uiCompileCount; }

protected:
    bool WriteProgram(tov::File& file, const KyGPUProgram* program) override;
    bool ReadProgram(tov::File& file, const char* key, KyPointer<KyGPUProgram>& program, bool skip) override;

private:
    uint32_t m_uiProgramType;
    bool m_bWriteSources;
    bool m_bAppend;
    KyD3DString m_kMaterialName;
    uint32_t m_uiCompileCount = 0;
};
