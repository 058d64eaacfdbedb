// The Direct3D 9 program cache: naming, generation and the program record.
#include "engine/dx9/programs/KyDX9GPUProgramCache.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"

// The file name and directory are set before EnsureLoaded, the last step, and a null or empty
// directory skips loading even when loadNow is true. A null material name or profile becomes empty
// text in the file name.
KyDX9GPUProgramCache::KyDX9GPUProgramCache(uint32_t programVersion, const char* directory, uint32_t programType,
                                           const char* profile, const char* materialName, bool writeThrough,
                                           bool locked, bool append, bool writeSources, bool loadNow)
    : KyGPUProgramCacheFile(programVersion, writeThrough, locked),
      m_uiProgramType(programType),
      m_bWriteSources(writeSources),
      m_bAppend(append),
      m_kMaterialName(materialName != nullptr ? materialName : "") {
    SetProfile(profile);
    SetTargets(KyGPUProgramCache::GetValidProfiles(profile));
    // Material "Rock" with profile "vs_3_0" gives "Rock_vs_3_0_DX9.cache"; a result over 299
    // characters is cut.
    char name[300];
    std::snprintf(name, sizeof(name), "%s_%s_%s.cache", m_kMaterialName.c_str(), profile != nullptr ? profile : "",
                  "DX9");
    SetFileName(name);
    SetDirectory(directory);
    if (loadNow && directory != nullptr && directory[0] != '\0') EnsureLoaded();
}

// The companion shares every setting but the material name, and so gets its own cache file. It is
// made with loadNow false, so construction reads nothing; a failed allocation answers null.
KyGPUProgramCache* KyDX9GPUProgramCache::CreateCompanion(const char* name) {
    return new (std::nothrow) KyDX9GPUProgramCache(GetGeneratorVersion(), GetDirectory(), m_uiProgramType, GetProfile(),
                                                   name, GetWriteThrough(), IsLocked(), m_bAppend, m_bWriteSources,
                                                   false);
}

// With directory "Cache", material "Rock" and sequence 7, a vertex cache gives
// "Cache\Rock\Shader0007-V." followed by the language as extension. Numbers above 9999 simply take
// more digits.
KyD3DString KyDX9GPUProgramCache::GetSourceFileName(uint32_t sequence) const {
    char name[600];
    std::snprintf(name, sizeof(name), m_uiProgramType == kVertex ? "%s\\%s\\Shader%04u-V.%s" : "%s\\%s\\Shader%04u-P.%s",
                  GetDirectory() != nullptr ? GetDirectory() : "", m_kMaterialName.c_str(), sequence, GetLanguage());
    return name;
}

KyGPUProgram* KyDX9GPUProgramCache::GenerateProgram(const char* key, const char* text, KyMaterialResourceArray& uniforms) {
    if (IsLocked() || key == nullptr || text == nullptr) return nullptr;
    KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance();
    if (factory == nullptr) return nullptr;
    // The file name is also the program's name in the factory, which answers an existing program
    // for a known name, so the number has to be new for each text. Failed entries count too: 5
    // programs and 2 failures give Shader0007.
    const KyD3DString fileName = GetSourceFileName(GetProgramCount() + GetFailedCount());
    // Compiler messages name the file and count lines from 2.
    KyD3DString compiled = "#line 2 \"" + fileName + "\"\n" + text;
    const uint32_t size = static_cast<uint32_t>(compiled.size());
    ++m_uiCompileCount;
    KyD3DShaderProgram* program = nullptr;
    if (m_uiProgramType == kVertex)
        program = factory->CreateVertexShaderFromMemory(compiled.c_str(), size, "hlsl", fileName.c_str(), "Main",
                                                        GetProfile(), nullptr, 0, true);
    else
        program = factory->CreatePixelShaderFromMemory(compiled.c_str(), size, "hlsl", fileName.c_str(), "Main",
                                                       GetProfile(), true);
    // Written before the result is checked, so the text of a failed compile is on disk as well. A
    // failed write does not stop the generation.
    if (m_bWriteSources) WriteSourceFile(fileName.c_str(), compiled.c_str());
    if (program == nullptr) {
        uniforms.RemoveAll();
        return nullptr;
    }
    // The uniforms are matched to the compiled program's constant table before StoreEntry takes
    // them; the appended record is then made from the stored entry.
    PruneResources(program->GetConstantTable(), uniforms);
    StoreEntry(key, program, uniforms);
    if (m_bAppend) AppendEntry(key, GetEntry(key));
    return program;
}

bool KyDX9GPUProgramCache::WriteSourceFile(const char* path, const char* text) {
    if (!EnsureDirectory() || path == nullptr || text == nullptr) return false;
    KyD3DString standard(path);
    if (standard.size() > 260) standard.resize(260);
    // Either slash ends the folder part: "Cache\Rock\Shader0007-V.hlsl" needs "Cache\Rock" to
    // exist before the file can be opened. A bare file name needs no folder.
    const size_t cut = standard.find_last_of("/\\");
    if (cut != KyD3DString::npos) {
        const KyD3DString folder = standard.substr(0, cut);
        if (!tov::File::DirectoryExists(folder.c_str()) && !tov::File::CreateDirectoryRecursive(folder.c_str()))
            return false;
    }
    std::unique_ptr<tov::File> file(tov::File::GetFile(standard.c_str(), tov::kFileWriteBinary, 0, false));
    if (!file || !file->IsGood()) return false;
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    return file->Write(text, length) == length;
}

// The record is a class name, a 4-byte code size and the code itself; ReadProgram depends on this
// order and on these two names.
bool KyDX9GPUProgramCache::WriteProgram(tov::File& file, const KyGPUProgram* program) {
    const auto* d3d = dynamic_cast<const KyD3DShaderProgram*>(program);
    if (d3d == nullptr) return false;
    const char* className = program->GetProgramType() == kVertex ? "KyD3DHLSLVertexShader" : "KyD3DHLSLPixelShader";
    if (!WriteString(file, className)) return false;
    const uint32_t size = d3d->GetCodeSize();
    return file.Write(&size, 4) == 4 && file.Write(d3d->GetCode(), size) == size;
}

// False means the record could not be read. True with a null program means it was passed over:
// skipped, empty, without factory or creator, or refused by the creator.
bool KyDX9GPUProgramCache::ReadProgram(tov::File& file, const char* key, KyPointer<KyGPUProgram>& program, bool skip) {
    program = nullptr;
    char className[256];
    if (!ReadString(file, className, sizeof(className))) return false;
    bool vertex = false;
    if (strcasecmp(className, "KyD3DHLSLVertexShader") == 0)
        vertex = true;
    else if (strcasecmp(className, "KyD3DHLSLPixelShader") != 0)
        return false;
    uint32_t size = 0;
    // In a file of 100 bytes at position 60, 40 are left: 4 for the size and at most 36 for code.
    // Checking for 4 first keeps the later subtraction from wrapping below zero.
    const uint32_t left = file.GetSize() - static_cast<uint32_t>(file.Tell());
    if (left < 4 || file.Read(&size, 4) != 4) return false;
    if (file.IsSwappingBytes()) size = __builtin_bswap32(size);
    // The code must fit what the file still holds.
    if (size > left - 4) return false;
    // Moves past the code without creating anything, leaving the file at the end of this record.
    if (skip) return file.SeekRelative(static_cast<int32_t>(size));
    gpu::Ref<gpu::ID3DXBuffer> buffer;
    if (gpu::D3DXCreateBuffer(size, buffer.Out()) != gpu::D3D_OK || !buffer) return false;
    if (file.Read(buffer->GetBufferPointer(), size) != size) return false;
    KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance();
    auto* creator = dynamic_cast<KyD3DHLSLProgramCreator*>(KyD3DShaderProgramFactory::GetCreator("hlsl"));
    // Tested only after the code has been read, so the file position is already past the record
    // when this returns true.
    if (factory == nullptr || creator == nullptr || size == 0) return true;
    KyD3DShaderProgram* made = nullptr;
    if (vertex)
        made = creator->CreateVertexShaderFromBuffer(buffer.Get(), key, "Main", GetProfile(), 0, false);
    else
        made = creator->CreatePixelShaderFromBuffer(buffer.Get(), key, "Main", GetProfile(), false);
    // The creator is called directly here, not through the factory's own create methods, so the
    // program has to be entered in the factory's table by hand. Its name is the cache key, not a
    // source file name.
    if (made != nullptr) factory->RegisterProgram(made);
    program = made;
    return true;
}
