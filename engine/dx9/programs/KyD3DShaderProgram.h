// Shader programs: one compiled vertex or pixel shader with its code, name,
// file and the creator that made it. Passes bind them; constant maps write
// their constants through them into the renderer's constant register cache,
// which is sent once before each draw. HLSL programs (and compiled code
// that carries a constant table) place a constant by its variable name;
// the others at the register the entry names.
//
//   KyGPUProgram -> KyD3DShaderProgram -> KyD3DVertexShader -> KyD3DHLSLVertexShader
//                                      -> KyD3DPixelShader  -> KyD3DHLSLPixelShader
//
// Device thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/main/materials/KyGPUProgram.h"
#include "platform/gpu/D3DX.h"
#include "tov/Memory/Memory.h"

class KyD3DConstantRegisterCache;

class KyD3DShaderProgramCreator;
class KyDX9Renderer;
class KyShaderConstantMapEntry;

using KyD3DString = std::basic_string<char, std::char_traits<char>, tov::StdAllocator<char>>;

// Whether code of `size` bytes (from a file or a cache) is whole: at least
// its header, and no more bytes than it holds by its own count. Code read
// from outside is checked so before the device layer reads it.
bool KyIsWholeProgramCode(const void* code, uint32_t size);

class KyD3DShaderProgram : public KyGPUProgram {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    ~KyD3DShaderProgram() override;

    virtual uint32_t GetVariableCount() const { return 0; }
    virtual const char* GetVariableName(uint32_t index) const { return nullptr; }
    const char* GetName() const { return m_kName.c_str(); }
    void SetName(const char* name) { m_kName = name != nullptr ? name : ""; }
    const char* GetProgramFileName() const { return m_kFileName.empty() ? nullptr : m_kFileName.c_str(); }
    void SetProgramFileName(const char* name) { m_kFileName = name != nullptr ? name : ""; }
    uint32_t GetCodeSize() const { return m_uiCodeSize; }
    const void* GetCode() const { return m_pvCode; }
    // Copies the code (the program owns its copy); false when memory is out.
    bool SetCode(uint32_t size, const void* code);
    KyD3DShaderProgramCreator* GetCreator() const { return m_pkCreator; }
    void SetCreator(KyD3DShaderProgramCreator* creator) { m_pkCreator = creator; }

    // Writes the entry's value (its own data when null; `count` registers,
    // the entry's count when 0) into the register cache at the entry's
    // register; false when it does not fit the register file.
    virtual bool SetShaderConstant(KyShaderConstantMapEntry* entry, const void* data, uint32_t count);
    // `count` elements of `registersPerElement` float registers each, the
    // elements picked by the index list when there is one.
    virtual bool SetShaderConstantArray(KyShaderConstantMapEntry* entry, const void* data, uint32_t count,
                                        uint32_t registersPerElement, const uint16_t* indexList);
    // The register cache constants go into (the current renderer's), or null.
    static KyD3DConstantRegisterCache* CurrentRegisters();
    // The same of a renderer (null: none).
    static KyD3DConstantRegisterCache* RegistersOf(const KyDX9Renderer* renderer);
    // While a constant map sends one call's constants, the register cache it
    // looked up is the one every write of its entries goes into, without
    // looking the renderer up again (two calls, one virtual, per entry).
    // Device thread only; scopes nest.
    class RegistersInHand {
    public:
        explicit RegistersInHand(KyD3DConstantRegisterCache* registers);
        ~RegistersInHand();
        RegistersInHand(const RegistersInHand&) = delete;
        RegistersInHand& operator=(const RegistersInHand&) = delete;

    private:
        KyD3DConstantRegisterCache* m_pkBefore;
    };
    // Whether the constant maps may write a resolved constant of one float
    // register (a float4 or colour) of this program straight into the
    // register cache, in the file of the program's kind: the HLSL programs
    // once they hold their constant table. Asked once a map's call, not
    // once a constant.
    virtual bool WritesKnownFloat4() const { return false; }

    // The device shader goes (forgotten by the render state first), and
    // comes back from the stored code.
    virtual void ReleaseDeviceObject() = 0;
    virtual bool RecreateDeviceObject() = 0;
    virtual bool HasDeviceObject() const = 0;
    virtual gpu::ID3DXConstantTable* GetConstantTable() const { return nullptr; }

protected:
    explicit KyD3DShaderProgram(uint32_t programType) : KyGPUProgram(programType) {}
    // The register file of this program's kind.
    uint32_t GetFile() const { return GetProgramType(); }

private:
    KyD3DString m_kName;
    KyD3DString m_kFileName;
    uint32_t m_uiCodeSize = 0;
    void* m_pvCode = nullptr;
    KyD3DShaderProgramCreator* m_pkCreator = nullptr;
};

class KyD3DVertexShader : public KyD3DShaderProgram {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    KyD3DVertexShader() : KyD3DShaderProgram(kVertexProgram) {}
    ~KyD3DVertexShader() override;

    uint32_t GetUsage() const { return m_uiUsage; }
    void SetUsage(uint32_t usage) { m_uiUsage = usage; }
    gpu::IDirect3DVertexShader9* GetShaderHandle() const { return m_pkShader; }
    // Takes over the caller's reference.
    void SetShaderHandle(gpu::IDirect3DVertexShader9* shader);
    gpu::IDirect3DVertexDeclaration9* GetVertexDeclaration() const { return m_pkDeclaration; }
    void SetVertexDeclaration(gpu::IDirect3DVertexDeclaration9* declaration) { m_pkDeclaration = declaration; }
    void ReleaseDeviceObject() override;
    bool RecreateDeviceObject() override;
    bool HasDeviceObject() const override { return m_pkShader != nullptr; }

private:
    uint32_t m_uiUsage = 0;
    gpu::IDirect3DVertexShader9* m_pkShader = nullptr;         // one reference
    gpu::IDirect3DVertexDeclaration9* m_pkDeclaration = nullptr;  // the caller's
};

class KyD3DPixelShader : public KyD3DShaderProgram {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    KyD3DPixelShader() : KyD3DShaderProgram(kPixelProgram) {}
    ~KyD3DPixelShader() override;

    gpu::IDirect3DPixelShader9* GetShaderHandle() const { return m_pkShader; }
    void SetShaderHandle(gpu::IDirect3DPixelShader9* shader);
    void ReleaseDeviceObject() override;
    bool RecreateDeviceObject() override;
    bool HasDeviceObject() const override { return m_pkShader != nullptr; }

private:
    gpu::IDirect3DPixelShader9* m_pkShader = nullptr;  // one reference
};

// What the two HLSL programs share: entry point, target, constant table,
// and placing constants by name.
class KyD3DHLSLProgramPart {
public:
    const char* GetEntryPoint() const { return m_kEntryPoint.empty() ? nullptr : m_kEntryPoint.c_str(); }
    void SetEntryPoint(const char* entry) { m_kEntryPoint = entry != nullptr ? entry : ""; }
    const char* GetShaderTarget() const { return m_kTarget.empty() ? nullptr : m_kTarget.c_str(); }
    void SetShaderTarget(const char* target) { m_kTarget = target != nullptr ? target : ""; }
    gpu::ID3DXConstantTable* GetTable() const { return m_spTable.Get(); }
    void SetConstantTable(gpu::ID3DXConstantTable* table) { m_spTable = gpu::Ref<gpu::ID3DXConstantTable>::Share(table); }

    // Resolves the entry by its variable name (its key when it has none);
    // false with the warning "<who>::<call> - <program> - variable <name>
    // not found".
    bool Resolve(KyShaderConstantMapEntry* entry, const char* who, const char* call, const char* programName) const;
    bool SetConstant(KyShaderConstantMapEntry* entry, const void* data, uint32_t file, const char* who,
                     const char* programName) const;
    // At most `count` elements, and no more than the variable holds.
    bool SetConstantArray(KyShaderConstantMapEntry* entry, const void* data, uint32_t count, uint32_t file,
                          uint32_t registersPerElement, const uint16_t* indexList, const char* who,
                          const char* programName) const;
    uint32_t GetVariableCount() const;
    const char* GetVariableName(uint32_t index) const;

protected:
    KyD3DString m_kEntryPoint;
    KyD3DString m_kTarget;
    gpu::Ref<gpu::ID3DXConstantTable> m_spTable;
};

class KyD3DHLSLVertexShader : public KyD3DVertexShader, public KyD3DHLSLProgramPart {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    bool SetShaderConstant(KyShaderConstantMapEntry* entry, const void* data, uint32_t count) override;
    bool WritesKnownFloat4() const override { return GetTable() != nullptr; }
    bool SetShaderConstantArray(KyShaderConstantMapEntry* entry, const void* data, uint32_t count,
                                uint32_t registersPerElement, const uint16_t* indexList) override;
    uint32_t GetVariableCount() const override { return KyD3DHLSLProgramPart::GetVariableCount(); }
    const char* GetVariableName(uint32_t index) const override { return KyD3DHLSLProgramPart::GetVariableName(index); }
    gpu::ID3DXConstantTable* GetConstantTable() const override { return GetTable(); }
    void ReleaseDeviceObject() override;
};

class KyD3DHLSLPixelShader : public KyD3DPixelShader, public KyD3DHLSLProgramPart {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    bool SetShaderConstant(KyShaderConstantMapEntry* entry, const void* data, uint32_t count) override;
    bool WritesKnownFloat4() const override { return GetTable() != nullptr; }
    bool SetShaderConstantArray(KyShaderConstantMapEntry* entry, const void* data, uint32_t count,
                                uint32_t registersPerElement, const uint16_t* indexList) override;
    uint32_t GetVariableCount() const override { return KyD3DHLSLProgramPart::GetVariableCount(); }
    const char* GetVariableName(uint32_t index) const override { return KyD3DHLSLProgramPart::GetVariableName(index); }
    gpu::ID3DXConstantTable* GetConstantTable() const override { return GetTable(); }
    void ReleaseDeviceObject() override;
};
