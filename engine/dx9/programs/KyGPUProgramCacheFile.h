// KyGPUProgramCacheFile: the generic GPU program cache behind the
// framework's KyGPUProgramCache interface: for one material and profile,
// the compiled programs by key with the uniforms each uses, the keys that
// failed, and the cache file that keeps both between runs. A renderer's
// cache derives from it and supplies the identity strings, the accepted
// profiles and the program record (WriteProgram / ReadProgram).
//
// File (integers in the writer's byte order, which the byte-order byte
// records; a string is a uint32 length counting its terminator, then the
// bytes, a null string length 0):
//   "KyGPUProgram Cache File\0" (24 bytes), byte order (1 little-endian),
//   version (7), platform, language, profile;
//   then entries: generator version, key, failed byte, and for a program
//   its record, a uniform count and per uniform five strings and four
//   uint32 values.
// A file that runs out inside its header, a string, a record or its code
// stops loading with what was read; another platform, language or profile
// leaves the file alone; an older version or stale entries rewrite it.
//
// The thread that prepares objects for drawing; one at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/dx9/programs/KyD3DShaderProgram.h"
#include "engine/main/materials/KyGPUProgramCache.h"
#include "tov/Files/File.h"

class KyGPUProgramCacheFile : public KyGPUProgramCache {
public:
    static constexpr uint32_t kFileVersion = 7;
    static constexpr uint32_t kMaxString = 512;
    static constexpr uint32_t kMaxResources = 1024;
    static constexpr uint32_t kMaxTargets = 10;

    struct CacheEntry {
        uint32_t generatorVersion = 0;
        KyPointer<KyGPUProgram> program;
        KyMaterialResourceArray resources{0, 1};
    };

    KyGPUProgramCacheFile(uint32_t generatorVersion, bool writeThrough, bool locked);
    ~KyGPUProgramCacheFile() override;

    // ---- The framework's interface.
    bool BeginLoad() override { return Load(); }
    bool LoadEntries(uint32_t count) override { return ReadEntries(count); }
    void EndLoad() override { FinishLoad(); }
    bool IsLoaded() const override { return m_bLoaded; }
    void Merge(const KyGPUProgramCache& other) override;
    KyGPUProgram* FindProgram(const char* key, KyMaterialResourceArray& uniforms, bool& failed) override;
    void MarkProgramFailed(const char* key) override { MarkFailed(key); }
    const char* const* GetTargets() const override { return m_apcTargets; }
    void SetWorkingDirectory(const char* path) override { SetDirectory(path); }
    void RemoveAllPrograms() override { Clear(); }

    // ---- The cache.
    bool EnsureLoaded();
    // The whole file: header, programs, failed keys. False without a folder
    // or when the file cannot be written.
    bool Save();
    bool Load();
    bool ReadEntries(uint32_t count);
    bool FinishLoad();
    void Clear();
    bool IsLocked() const { return m_bLocked; }
    void SetLocked(bool locked) { m_bLocked = locked; }
    void MarkFailed(const char* key);
    bool IsFailed(const char* key) const;
    // Keeps the resources whose variable the program's constant table names.
    static void PruneResources(gpu::ID3DXConstantTable* table, KyMaterialResourceArray& resources);
    // One entry at the file's end; the whole cache when the file is not on
    // disk (GetOnDiskName).
    bool AppendEntry(const char* key, const CacheEntry* entry);
    // The name a cache file is looked for on disk by: a relative path
    // through the "NativeExeDirect" mount (the executable's folder itself,
    // never an archive's or the memory layer's copy), an absolute one as it
    // stands.
    static KyD3DString GetOnDiskName(const char* path);
    void SetDirectory(const char* path);
    const char* GetDirectory() const { return m_kDirectory.empty() ? nullptr : m_kDirectory.c_str(); }
    const char* GetFilePath() const { return m_kFilePath.empty() ? nullptr : m_kFilePath.c_str(); }
    const char* GetFileName() const { return m_kFileName.c_str(); }
    const char* GetProfile() const { return m_kProfile.c_str(); }
    uint32_t GetGeneratorVersion() const { return m_uiGeneratorVersion; }
    uint32_t GetProgramCount() const { return static_cast<uint32_t>(m_kPrograms.size()); }
    uint32_t GetFailedCount() const { return static_cast<uint32_t>(m_kFailed.size()); }
    const CacheEntry* GetEntry(const char* key) const;
    // The entry stored under the key (replacing one there).
    void StoreEntry(const char* key, KyGPUProgram* program, const KyMaterialResourceArray& resources);
    // Whether the folder is set and exists or could be made.
    bool EnsureDirectory() const;

    // Vertex input names to semantics ("Position" -> POSITION 0 ...), and
    // any other name to TEXCOORD with usage 6.
    static const char* GetSemanticName(const char* name);
    static uint32_t GetSemanticUsage(const char* name);

    static bool WriteString(tov::File& file, const char* text);
    // False when the length runs past the file or the buffer.
    static bool ReadString(tov::File& file, char* buffer, uint32_t capacity);

protected:
    // The program record of the subclass.
    virtual bool WriteProgram(tov::File& file, const KyGPUProgram* program) = 0;
    // Reads one record into `program` (null when none could be made from
    // it); false stops the load.
    virtual bool ReadProgram(tov::File& file, const char* key, KyPointer<KyGPUProgram>& program, bool skip) = 0;

    void SetFileName(const char* name);
    void SetProfile(const char* profile);
    // The accepted profiles (most capable first).
    void SetTargets(const char* const* targets);
    bool GetWriteThrough() const { return m_bWriteThrough; }

private:
    using Map = std::map<KyD3DString, CacheEntry, std::less<>, tov::StdAllocator<std::pair<const KyD3DString, CacheEntry>>>;
    using FailedMap = std::map<KyD3DString, bool, std::less<>, tov::StdAllocator<std::pair<const KyD3DString, bool>>>;

    void UpdateFilePath();
    bool WriteHeader(tov::File& file);
    bool WriteEntry(tov::File& file, const CacheEntry* entry, const char* key);
    bool ReadEntry(tov::File& file, bool& stale);
    void CloseStream();

    Map m_kPrograms;
    FailedMap m_kFailed;
    KyD3DString m_kFileName;
    KyD3DString m_kDirectory;
    KyD3DString m_kFilePath;
    KyD3DString m_kProfile;
    KyD3DString m_akTargetText[kMaxTargets];
    const char* m_apcTargets[kMaxTargets + 1] = {};
    uint32_t m_uiGeneratorVersion;
    bool m_bWriteThrough;
    bool m_bLoaded = false;
    bool m_bLocked;
    bool m_bLoadStarted = false;
    bool m_bNeedsRewrite = false;
    tov::File* m_pkStream = nullptr;
};
