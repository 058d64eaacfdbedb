// The one entry point that makes shader programs: from files in the
// program directories (HLSL source "hlsl", assembly "vsh"/"psh",
// compiled objects "vso"/"pso") or from text and code in memory. A creator
// is chosen by the file's extension (or a kind name for memory programs);
// every program made is kept by name, so one asked for twice is made once.
// Also the include handler the HLSL compiler reads included files through,
// and the path helpers the shader libraries share.
//
// Failures go to KyShaderFactory::ReportError (code 1 and the caller's
// report flag) and answer null. The factory takes no lock: shaders are
// created one at a time under the shader factory's lock, on the thread that
// owns the device.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "engine/dx9/programs/KyD3DShaderProgram.h"
#include "engine/main/object/KySharedObject.h"

// Resolves `#include` names against the folder of the including file and
// reads them whole through the engine's files.
class KyD3DXInclude : public gpu::ID3DXInclude {
public:
    // The folder (drive and directory) of the file being compiled.
    void SetDirectory(const char* path);
    gpu::HRESULT Open(gpu::D3DXINCLUDE_TYPE type, const char* fileName, const void* parentData, const void** data,
                      gpu::UINT* bytes) override;
    gpu::HRESULT Close(const void* data) override;

private:
    KyD3DString m_kDirectory;
};

class KyD3DShaderProgramCreator {
public:
    virtual ~KyD3DShaderProgramCreator() = default;
    // "hlsl" for the HLSL creator, "asm" for the others: the name the
    // process-wide compile flags are kept under.
    virtual const char* GetKindName() const = 0;
    uint32_t GetCompileFlags() const;
    void SetCompileFlags(uint32_t flags);

    virtual KyD3DVertexShader* CreateVertexShaderFromFile(const char* file, const char* name, const char* entry,
                                                          const char* target,
                                                          gpu::IDirect3DVertexDeclaration9* declaration,
                                                          uint32_t usage, bool report) = 0;
    virtual KyD3DVertexShader* CreateVertexShaderFromMemory(const void* code, uint32_t size, const char* name,
                                                            const char* entry, const char* target,
                                                            gpu::IDirect3DVertexDeclaration9* declaration,
                                                            uint32_t usage, bool report) = 0;
    virtual KyD3DPixelShader* CreatePixelShaderFromFile(const char* file, const char* name, const char* entry,
                                                        const char* target, bool report) = 0;
    virtual KyD3DPixelShader* CreatePixelShaderFromMemory(const void* code, uint32_t size, const char* name,
                                                          const char* entry, const char* target, bool report) = 0;
    // A new device shader from the program's stored code (its constant
    // table read again for HLSL programs); false without code or when the
    // device refuses it.
    virtual bool RecreateVertexShader(KyD3DVertexShader* program);
    virtual bool RecreatePixelShader(KyD3DPixelShader* program);

    // Clears the device binding kept for recreation (library shutdown).
    static void ClearCompileFlags();

protected:
    // The device shader of code; reports the device's failure.
    static bool MakeVertexShader(const void* code, gpu::IDirect3DVertexShader9*& shader);
    static bool MakePixelShader(const void* code, gpu::IDirect3DPixelShader9*& shader);
};

class KyD3DHLSLProgramCreator : public KyD3DShaderProgramCreator {
public:
    const char* GetKindName() const override { return "hlsl"; }
    KyD3DVertexShader* CreateVertexShaderFromFile(const char* file, const char* name, const char* entry,
                                                  const char* target, gpu::IDirect3DVertexDeclaration9* declaration,
                                                  uint32_t usage, bool report) override;
    KyD3DVertexShader* CreateVertexShaderFromMemory(const void* code, uint32_t size, const char* name,
                                                    const char* entry, const char* target,
                                                    gpu::IDirect3DVertexDeclaration9* declaration, uint32_t usage,
                                                    bool report) override;
    KyD3DPixelShader* CreatePixelShaderFromFile(const char* file, const char* name, const char* entry,
                                                const char* target, bool report) override;
    KyD3DPixelShader* CreatePixelShaderFromMemory(const void* code, uint32_t size, const char* name,
                                                  const char* entry, const char* target, bool report) override;
    // Programs of code already compiled (the program cache's records).
    KyD3DVertexShader* CreateVertexShaderFromBuffer(gpu::ID3DXBuffer* code, const char* name, const char* entry,
                                                    const char* target, uint32_t usage, bool report);
    KyD3DPixelShader* CreatePixelShaderFromBuffer(gpu::ID3DXBuffer* code, const char* name, const char* entry,
                                                  const char* target, bool report);

private:
    // Compiles a file's or a text's HLSL; null with the report on failure.
    gpu::ID3DXBuffer* Compile(const char* file, const void* text, uint32_t size, const char* entry,
                              const char* target, bool vertex, bool report, gpu::ID3DXConstantTable** table);
};

// Assembly and compiled objects: the code comes from the file or memory,
// through LoadShaderFile and LoadShaderMemory.
class KyD3DCodeProgramCreator : public KyD3DShaderProgramCreator {
public:
    const char* GetKindName() const override { return "asm"; }
    KyD3DVertexShader* CreateVertexShaderFromFile(const char* file, const char* name, const char* entry,
                                                  const char* target, gpu::IDirect3DVertexDeclaration9* declaration,
                                                  uint32_t usage, bool report) override;
    KyD3DVertexShader* CreateVertexShaderFromMemory(const void* code, uint32_t size, const char* name,
                                                    const char* entry, const char* target,
                                                    gpu::IDirect3DVertexDeclaration9* declaration, uint32_t usage,
                                                    bool report) override;
    KyD3DPixelShader* CreatePixelShaderFromFile(const char* file, const char* name, const char* entry,
                                                const char* target, bool report) override;
    KyD3DPixelShader* CreatePixelShaderFromMemory(const void* code, uint32_t size, const char* name,
                                                  const char* entry, const char* target, bool report) override;
    // The code in a new buffer the caller frees with tov::Free.
    virtual bool LoadShaderFile(const char* file, void*& code, uint32_t& size, KyD3DString& path, bool report) = 0;
    virtual bool LoadShaderMemory(const void* source, uint32_t size, void*& code, uint32_t& codeSize,
                                  bool report) = 0;

protected:
    // Whether code of this creator can carry a constant table.
    virtual bool MayCarryTable() const { return false; }

private:
    KyD3DVertexShader* MakeVertex(void* code, uint32_t size, const char* name, const char* file,
                                  gpu::IDirect3DVertexDeclaration9* declaration, uint32_t usage,
                                  bool report);
    KyD3DPixelShader* MakePixel(void* code, uint32_t size, const char* name, const char* file,
                                bool report);
};

class KyD3DAsmProgramCreator : public KyD3DCodeProgramCreator {
public:
    bool LoadShaderFile(const char* file, void*& code, uint32_t& size, KyD3DString& path, bool report) override;
    bool LoadShaderMemory(const void* source, uint32_t size, void*& code, uint32_t& codeSize, bool report) override;

private:
    bool Assemble(const char* text, uint32_t length, const char* file, void*& code, uint32_t& size, bool report);
};

class KyD3DBinaryProgramCreator : public KyD3DCodeProgramCreator {
public:
    bool LoadShaderFile(const char* file, void*& code, uint32_t& size, KyD3DString& path, bool report) override;
    bool LoadShaderMemory(const void* source, uint32_t size, void*& code, uint32_t& codeSize, bool report) override;

protected:
    bool MayCarryTable() const override { return true; }
};

class KyD3DShaderProgramFactory : public KySharedObject {
public:
    static constexpr uint32_t kMaxPath = 260;
    static constexpr uint32_t kMaxCreatorName = 256;

    // The process's factory (made when the first renderer binds the shader
    // system); null outside that.
    static KyD3DShaderProgramFactory* GetInstance();
    static bool CreateInstance();
    static void DestroyInstance();

    // ---- Directories: '/' becomes '\'; equal ignoring case is listed once;
    // the newest is searched first.
    void AddProgramDirectory(const char* path);
    bool RemoveProgramDirectory(const char* path);
    void RemoveAllProgramDirectories();
    const char* GetFirstProgramDirectory();
    const char* GetNextProgramDirectory();
    uint32_t GetProgramDirectoryCount() const { return static_cast<uint32_t>(m_kDirectories.size()); }
    // The name as given, the shader factory's mapping of it, then its file
    // name and extension in each listed directory.
    static bool FindProgramFile(const char* name, char* path, uint32_t capacity);

    // ---- Programs: one made per name (a name already made answers its
    // program whatever the other arguments).
    KyD3DVertexShader* CreateVertexShaderFromFile(const char* file, const char* name, const char* entry,
                                                  const char* target, gpu::IDirect3DVertexDeclaration9* declaration,
                                                  uint32_t usage, bool report);
    KyD3DVertexShader* CreateVertexShaderFromMemory(const void* code, uint32_t size, const char* creatorName,
                                                    const char* name, const char* entry, const char* target,
                                                    gpu::IDirect3DVertexDeclaration9* declaration, uint32_t usage,
                                                    bool report);
    KyD3DPixelShader* CreatePixelShaderFromFile(const char* file, const char* name, const char* entry,
                                                const char* target, bool report);
    KyD3DPixelShader* CreatePixelShaderFromMemory(const void* code, uint32_t size, const char* creatorName,
                                                  const char* name, const char* entry, const char* target,
                                                  bool report);
    KyD3DVertexShader* GetVertexShader(const char* name) const;
    KyD3DPixelShader* GetPixelShader(const char* name) const;
    // Program destructors leave the tables through these.
    void ReleaseVertexShader(KyD3DShaderProgram* program);
    void ReleasePixelShader(KyD3DShaderProgram* program);
    // A program made elsewhere (a cache's record) joins its table.
    void RegisterProgram(KyD3DShaderProgram* program);

    // ---- Creators, by lower-cased name (no '.', at most 256 characters).
    static bool RegisterCreator(const char* name, KyD3DShaderProgramCreator* creator);
    // By the text after the last dot of the name (the whole name without one).
    static KyD3DShaderProgramCreator* GetCreator(const char* name);
    static void UnregisterCreator(KyD3DShaderProgramCreator* creator);
    static void DestroyCreatorRegistry();

    // ---- Helpers of the shader libraries.
    // Drive (3), directory (260), file name (260), extension with its dot (256).
    static void SplitPath(const char* path, char* drive, char* directory, char* fileName, char* extension);
    static bool GetFileExtension(const char* path, char* text, uint32_t capacity);
    // The file name without folder and extension; false when it does not
    // fit the capacity (the output then empty).
    static bool GetFileTitle(const char* path, char* title, uint32_t capacity);
    // The narrow text (the Windows-1252 bytes of the game's texts) as
    // UTF-16, terminated; false for a missing text or output, a size of 0
    // or a text that does not fit (the output then empty).
    static bool CopyToWide(char16_t* output, const char* input, uint32_t outputSize);
    // A heap string of tov::Malloc takes the text: an empty or null text
    // frees it; a text that fits the old one reuses its buffer. False when
    // a new buffer cannot be had (the old text then stays).
    static bool AssignString(char*& target, const char* text);
    // With the trace switch on, the formatted text (at most 1023
    // characters) goes to the log; answers its length, 0 with the switch
    // off.
    static uint32_t DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void SetDebugTrace(bool on);
    static bool GetDebugTrace();

private:
    template <typename Program>
    using Table = std::map<KyD3DString, Program*, std::less<>, tov::StdAllocator<std::pair<const KyD3DString, Program*>>>;

    std::list<KyD3DString, tov::StdAllocator<KyD3DString>> m_kDirectories;
    std::list<KyD3DString, tov::StdAllocator<KyD3DString>>::const_iterator m_kCursor;
    Table<KyD3DVertexShader> m_kVertexPrograms;
    Table<KyD3DPixelShader> m_kPixelPrograms;
};
