// The binary shader library: the shaders of ".KSB" files for the renderer.
//
// KSBShaderLibrary is the process's registry of loaded files (made on first
// use, gone with its last user): folder scans list every ".KSB" file
// (ignoring case; subfolders when asked), each file is read once (a file
// whose base name is loaded already is not read, a shader whose internal
// name is registered already is refused). KyBinaryShaderLibrary, made by
// the creation callback registered under "KyBinaryShaderLib" and
// "KSBShaderLib" by the module "KyBinaryShaderLib", describes the shaders
// to the factory and answers a request by name and implementation with a
// KyBinaryShader of the implementation asked for when the hardware can run
// it, else of the best one, cached under that implementation's index.
//
// Device thread; only the registry's creation and release are locked.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/dx9/binary/KyBinaryShader.h"
#include "engine/dx9/binary/ksb/KSBShader.h"
#include "engine/dx9/shaders/KyShaderLibrary.h"

class KSBShaderLibrary {
public:
    // One more user (made on first use).
    static KSBShaderLibrary* GetInstance();
    // One less; the last deletes the registry with its shaders and paths.
    static void Release();
    static KSBShaderLibrary* Peek();

    // Lists the folder's files (appended to the paths) and loads every
    // listed path; true when at least one file was loaded.
    bool LoadDirectory(const char* directory, bool recurse);
    // False when the base name is loaded already, the file cannot be read
    // or its shader is refused.
    bool LoadFile(const char* path);
    // False for null and for an internal name registered already.
    bool InsertShader(KSBShader* shader);
    // Case-sensitive, in load order.
    KSBShader* FindShader(const char* name) const;

    uint32_t GetShaderCount() const { return static_cast<uint32_t>(m_kShaders.size()); }
    KSBShader* GetShaderAt(uint32_t index) const { return index < m_kShaders.size() ? m_kShaders[index].Get() : nullptr; }
    const std::vector<KyD3DString, tov::StdAllocator<KyD3DString>>& GetPaths() const { return m_kPaths; }

    static void ScanDirectory(const char* directory, bool recurse,
                              std::vector<KyD3DString, tov::StdAllocator<KyD3DString>>& paths);

private:
    KSBShaderLibrary() = default;

    uint32_t m_uiReferences = 0;
    std::vector<KyD3DString, tov::StdAllocator<KyD3DString>> m_kPaths;
    std::vector<KyPointer<KSBShader>, tov::StdAllocator<KyPointer<KSBShader>>> m_kShaders;
};

// What the hardware offers, from the renderer.
struct KyBinaryShaderCaps {
    uint32_t vertexMax = 0, vertexMin = 0xFFFE0000, vertexCurrent = 0;
    uint32_t geometryMax = 0xFFFD0400, geometryMin = 0xFFFD0000, geometryCurrent = 0xFFFD0400;
    uint32_t pixelMax = 0, pixelMin = 0xFFFF0000, pixelCurrent = 0;
    uint32_t userMax = 0xFFFE0000, userMin = 0xFFFE0000, userCurrent = 0xFFFE0000;
    uint32_t platformFlags = 2;
    bool softwareVertexProcessing = false;

    // The device's program versions (the maximum is the current version).
    static KyBinaryShaderCaps FromRenderer(const KyDX9Renderer* renderer);
};

class KyBinaryShaderLibrary : public KyShaderLibrary {
public:
    static constexpr const char* kLibraryName = "KyBinaryShaderLib";
    static constexpr const char* kAssetTag = "kestrion-binary-shader";
    static constexpr uint32_t kBestImplementation = 0xFFFFFFFF;

    // Answers the class name's shader (a derived one, or null for a plain
    // KyBinaryShader).
    using CreateFunction = KyBinaryShader* (*)(const char* className);
    static void SetCreateFunction(CreateFunction function);
    static KyBinaryShader* DefaultCreateKyBinaryShader(const char* className);

    ~KyBinaryShaderLibrary() override;
    static KyBinaryShaderLibrary* GetInstance();
    // Made on first use; every folder scanned; null when none can be made.
    static KyBinaryShaderLibrary* LoadKSBShaders(uint32_t count, const char* const* directories, bool recurse);
    // The shader factory's creation function.
    static bool Create(KyRenderer* renderer, uint32_t directoryCount, const char* const* directories, bool recurse,
                       KyShaderLibrary*& library);

    KyShader* GetShader(KyRenderer* renderer, const char* name, uint32_t implementation) override;
    bool ReleaseShader(KyShader* shader) override;
    bool ReleaseShader(const char* name, uint32_t implementation) override;
    uint32_t GetAssetTagCount() const override { return 1; }
    const char* GetAssetTag(uint32_t index) const override { return kAssetTag; }
    bool LoadShader(const char* path) override;

    bool LoadShaderDirectory(const char* directory, bool recurse);

    // ---- Choosing and making shaders.
    // 0 invalid, 1 valid, 2 exactly the current versions; `usesSoftware`
    // tells whether it would run on software vertex processing.
    static uint32_t ValidateImplementation(const KSBImplementation* implementation, const KyBinaryShaderCaps& caps,
                                           bool* usesSoftware = nullptr);
    // Null (reported) when none runs on the hardware.
    static KSBImplementation* FindBestImplementation(const KSBShader& shader, const KyBinaryShaderCaps& caps);
    KyBinaryShader* CreateKyBinaryShaderFromKSBShader(KSBShader& shader, uint32_t implementation);
    static bool SetupKyBinaryShaderFromKSBImplementation(KyBinaryShader& shader, const KSBImplementation& implementation,
                                                         const KSBShader& source);
    // The shader's description (built once, kept with it).
    static KyShaderDesc* GetShaderDescription(KSBShader& shader);

    // The cached shader of a name and implementation, or null.
    KyBinaryShader* FindCachedShader(const char* name, uint32_t implementation) const;

private:
    KyBinaryShaderLibrary();
    void AddToDescription(KSBShader& shader);
    KyDX9Renderer* DX9Renderer() const;

    std::map<KyD3DString, std::vector<KyPointer<KyBinaryShader>, tov::StdAllocator<KyPointer<KyBinaryShader>>>,
             std::less<>,
             tov::StdAllocator<std::pair<const KyD3DString,
                                         std::vector<KyPointer<KyBinaryShader>, tov::StdAllocator<KyPointer<KyBinaryShader>>>>>>
        m_kCreated;
    KSBShaderLibrary* m_pkRegistry = nullptr;
};

namespace KyBinaryShaderModule {
// Registers the creation function under both names, and takes it out again.
void Init();
void Shutdown();
}  // namespace KyBinaryShaderModule
