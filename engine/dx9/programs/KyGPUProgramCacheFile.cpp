// The generic GPU program cache: maps, the cache file's header and
// entries, loading in slices, saving and appending.
#include "engine/dx9/programs/KyGPUProgramCacheFile.h"

#include <strings.h>

#include <cstring>

#include "tov/Log/Log.h"

namespace {

// The text is 23 characters and its terminator fills the 24th byte, so sizeof gives the exact
// length that WriteHeader writes and Load reads back.
const char kMagic[24] = "KyGPUProgram Cache File";

struct SemanticRow {
    const char* input;
    const char* semantic;
    uint32_t usage;
};
// GetSemanticName and GetSemanticUsage both search these rows from the top, so a name's semantic
// and its usage number must stay together in one row.
const SemanticRow kSemantics[] = {
    {"Position", "POSITION", 0},   {"BlendWeight", "BLENDWEIGHT", 1}, {"BlendIndices", "BLENDINDICES", 2},
    {"Normal", "NORMAL", 3},       {"PSize", "PSIZE", 4},             {"TexCoord", "TEXCOORD", 5},
    {"Tangent", "TANGENT", 6},     {"Binormal", "BINORMAL", 7},       {"TessFactor", "TESSFACTOR", 8},
    {"PositionT", "POSITIONT", 9}, {"Color", "COLOR", 10},            {"Fog", "FOG", 11},
    {"Depth", "DEPTH", 12},        {"Sample", "SAMPLE", 13},
};

// Writes in the host's byte order; the header's byte-order byte tells a reader which one that was.
bool WriteU32(tov::File& file, uint32_t value) { return file.Write(&value, 4) == 4; }

// The value is zeroed first, so it is 0 when the size check fails. With a 100-byte file and the
// position at 97, 97 + 4 is beyond 100 and nothing is read. Swapping happens only after Load has
// turned it on for the file.
bool ReadU32(tov::File& file, uint32_t& value) {
    value = 0;
    // A count past the file's end is a truncated file.
    if (file.GetSize() < static_cast<uint32_t>(file.Tell()) + 4) return false;
    if (file.Read(&value, 4) != 4) return false;
    if (file.IsSwappingBytes()) value = __builtin_bswap32(value);
    return true;
}

}  // namespace

KyGPUProgramCacheFile::KyGPUProgramCacheFile(uint32_t generatorVersion, bool writeThrough, bool locked)
    : m_uiGeneratorVersion(generatorVersion), m_bWriteThrough(writeThrough), m_bLocked(locked) {}

// Only closes the stream of a load still in progress; entries that were never saved or appended
// are lost with the cache.
KyGPUProgramCacheFile::~KyGPUProgramCacheFile() { CloseStream(); }

// Nulling the pointer makes a second call harmless: ReadEntries closes the stream on a bad entry,
// and FinishLoad and the destructor close it again.
void KyGPUProgramCacheFile::CloseStream() {
    delete m_pkStream;
    m_pkStream = nullptr;
}

// =====================================================================
// [SECTION] Names and paths
// =====================================================================

void KyGPUProgramCacheFile::SetFileName(const char* name) {
    // A null name becomes empty, which leaves the cache without a file path.
    m_kFileName = name != nullptr ? name : "";
    UpdateFilePath();
}

void KyGPUProgramCacheFile::SetProfile(const char* profile) { m_kProfile = profile != nullptr ? profile : ""; }

// Copies each text into the cache, so the caller's array need not outlive the call. The list must
// end with null; targets after the tenth are dropped. The pointer array has one slot more than
// kMaxTargets, so the closing null still fits at index 10.
void KyGPUProgramCacheFile::SetTargets(const char* const* targets) {
    uint32_t count = 0;
    for (; targets != nullptr && targets[count] != nullptr && count < kMaxTargets; ++count) {
        m_akTargetText[count] = targets[count];
        m_apcTargets[count] = m_akTargetText[count].c_str();
    }
    m_apcTargets[count] = nullptr;
}

void KyGPUProgramCacheFile::SetDirectory(const char* path) {
    const KyD3DString directory = path != nullptr ? path : "";
    // Setting the same folder again returns here and keeps the loaded entries.
    if (directory == m_kDirectory) return;
    m_kDirectory = directory;
    UpdateFilePath();
}

// Joins folder and name into the path used by Load, Save and AppendEntry. With either part missing
// there is no path, but the programs in memory stay.
void KyGPUProgramCacheFile::UpdateFilePath() {
    if (m_kDirectory.empty() || m_kFileName.empty()) {
        m_kFilePath.clear();
        m_bLoaded = false;
        return;
    }
    KyD3DString path = m_kDirectory + "\\" + m_kFileName;
    if (path.size() > tov::File::kMaxPath) path.resize(tov::File::kMaxPath);
    // Compared after the cut to the longest path, so only a real change counts. The entries belong
    // to the former file, so a new path drops them and clears the loaded flag, which lets the new
    // file be loaded.
    if (path != m_kFilePath) {
        m_kFilePath = path;
        Clear();
    }
}

// Despite being const, this creates the folder, parents included, when it does not exist yet.
bool KyGPUProgramCacheFile::EnsureDirectory() const {
    if (m_kDirectory.empty()) return false;
    return tov::File::DirectoryExists(m_kDirectory.c_str()) || tov::File::CreateDirectoryRecursive(m_kDirectory.c_str());
}

const char* KyGPUProgramCacheFile::GetSemanticName(const char* name) {
    // The match is exact and case-sensitive; a null name matches no row and gets the fallback.
    for (const SemanticRow& row : kSemantics)
        if (name != nullptr && std::strcmp(row.input, name) == 0) return row.semantic;
    return "TEXCOORD";
}

uint32_t KyGPUProgramCacheFile::GetSemanticUsage(const char* name) {
    for (const SemanticRow& row : kSemantics)
        if (name != nullptr && std::strcmp(row.input, name) == 0) return row.usage;
    return 6;
}

// =====================================================================
// [SECTION] Maps
// =====================================================================

void KyGPUProgramCacheFile::Clear() {
    m_kPrograms.clear();
    m_kFailed.clear();
    // With the flag down, the next EnsureLoaded goes to the file again instead of taking the empty
    // maps as the answer.
    m_bLoaded = false;
}

// Adds the entry's uniforms to the caller's array without emptying it first. The returned pointer
// is borrowed: the entry holds the reference, so a caller that keeps the program past a Clear or a
// replacement needs its own. Null with `failed` false means the key is unknown and may still be
// generated.
KyGPUProgram* KyGPUProgramCacheFile::FindProgram(const char* key, KyMaterialResourceArray& uniforms, bool& failed) {
    failed = false;
    if (key == nullptr) return nullptr;
    const auto it = m_kPrograms.find(std::string_view(key));
    if (it != m_kPrograms.end()) {
        for (uint32_t i = 0; i < it->second.resources.GetSize(); ++i) uniforms.Add(it->second.resources.GetAt(i));
        return it->second.program;
    }
    const auto failure = m_kFailed.find(std::string_view(key));
    if (failure != m_kFailed.end()) failed = failure->second;
    return nullptr;
}

// The pointer goes to the map's own node: adding other keys leaves it valid, Clear does not.
const KyGPUProgramCacheFile::CacheEntry* KyGPUProgramCacheFile::GetEntry(const char* key) const {
    const auto it = key != nullptr ? m_kPrograms.find(std::string_view(key)) : m_kPrograms.end();
    return it != m_kPrograms.end() ? &it->second : nullptr;
}

// Overwrites an existing entry in place and stamps it with this cache's generator version. Null
// slots, such as those PruneResources leaves, are dropped. `resources` must not be the entry's own
// array, because that is emptied before the copy.
void KyGPUProgramCacheFile::StoreEntry(const char* key, KyGPUProgram* program, const KyMaterialResourceArray& resources) {
    CacheEntry& entry = m_kPrograms[key];
    entry.generatorVersion = m_uiGeneratorVersion;
    entry.program = program;
    entry.resources.RemoveAll();
    for (uint32_t i = 0; i < resources.GetSize(); ++i)
        if (resources.GetAt(i) != nullptr) entry.resources.Add(resources.GetAt(i));
}

void KyGPUProgramCacheFile::MarkFailed(const char* key) {
    if (key == nullptr) return;
    // Recorded before the append, because AppendEntry may fall back to Save, which writes the
    // failed keys from this map.
    m_kFailed[key] = true;
    if (m_bWriteThrough) AppendEntry(key, nullptr);
}

bool KyGPUProgramCacheFile::IsFailed(const char* key) const {
    // Presence alone decides, since the map only ever receives true.
    return key != nullptr && m_kFailed.find(std::string_view(key)) != m_kFailed.end();
}

void KyGPUProgramCacheFile::PruneResources(gpu::ID3DXConstantTable* table, KyMaterialResourceArray& resources) {
    // Without a constant table no uniform can be matched, so none is kept.
    if (table == nullptr) {
        resources.RemoveAll();
        return;
    }
    gpu::D3DXCONSTANTTABLE_DESC desc;
    // A failed GetDesc counts as zero constants, and then every examined resource is removed.
    const uint32_t count = table->GetDesc(&desc) == gpu::D3D_OK ? desc.Constants : 0;
    const uint32_t examined = std::min<uint32_t>(resources.GetSize(), kMaxResources);
    // Walks from the back so that closing a gap moves only resources already examined. With A, B,
    // C and B unused, i = 2 moves C down to slot 1 and nulls slot 2, giving A, C, null; i = 1 then
    // looks at A. Resources past the first kMaxResources are not examined and stay.
    for (uint32_t i = examined; i > 0; --i) {
        KyMaterialResource* resource = resources.GetAt(i - 1);
        if (resource == nullptr) continue;
        bool used = false;
        for (uint32_t c = 0; c < count && !used; ++c) {
            gpu::D3DXHANDLE handle = table->GetConstant(nullptr, c);
            gpu::D3DXCONSTANT_DESC constant;
            // The count is both input and output of GetConstantDesc, so it is set to 1 again for
            // each constant.
            gpu::UINT one = 1;
            used = handle != nullptr && table->GetConstantDesc(handle, &constant, &one) == gpu::D3D_OK &&
                   constant.Name != nullptr && resource->GetVariable().Equals(constant.Name);
        }
        if (!used) {
            // Keep the order of the rest: move the later ones down.
            for (uint32_t j = i - 1; j + 1 < resources.GetSize(); ++j) resources.SetAt(j, resources.GetAt(j + 1));
            resources.SetAt(resources.GetSize() - 1, nullptr);
        }
    }
}

// Changes memory only; nothing is written to the file. Programs and resources are shared with the
// other cache, not duplicated. A cache of another class, or this one itself, is ignored.
void KyGPUProgramCacheFile::Merge(const KyGPUProgramCache& other) {
    const auto* source = dynamic_cast<const KyGPUProgramCacheFile*>(&other);
    if (source == nullptr || source == this) return;
    for (const auto& [name, entry] : source->m_kPrograms) {
        const auto mine = m_kPrograms.find(std::string_view(name));
        // The higher generator version wins and a tie keeps what is here: 4 replaces 3, but 4 does
        // not replace 4.
        if (mine != m_kPrograms.end() && mine->second.generatorVersion >= entry.generatorVersion) continue;
        // The name now has a program, so an earlier failure mark must not stay beside it.
        m_kFailed.erase(name);
        CacheEntry& copy = m_kPrograms[name];
        copy.generatorVersion = entry.generatorVersion;
        copy.program = entry.program;
        copy.resources.RemoveAll();
        for (uint32_t i = 0; i < entry.resources.GetSize(); ++i) copy.resources.Add(entry.resources.GetAt(i));
    }
    // Runs after the programs are merged, so a failure is taken over only for a name that still
    // has no program.
    for (const auto& [name, failed] : source->m_kFailed)
        if (failed && m_kPrograms.find(std::string_view(name)) == m_kPrograms.end()) m_kFailed[name] = true;
}

// =====================================================================
// [SECTION] The file
// =====================================================================

bool KyGPUProgramCacheFile::WriteString(tov::File& file, const char* text) {
    if (text == nullptr) return WriteU32(file, 0);
    // "abc" is stored as the length 4 and four bytes, an empty string as the length 1 and a single
    // zero byte, and null as the length 0 alone. Null and empty both read back as an empty string.
    const uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
    return WriteU32(file, length) && file.Write(text, length) == length;
}

bool KyGPUProgramCacheFile::ReadString(tov::File& file, char* buffer, uint32_t capacity) {
    uint32_t length = 0;
    if (!ReadU32(file, length)) return false;
    buffer[0] = '\0';
    if (length == 0) return true;
    // Longer than the buffer, or past the file: the file is not read further.
    if (length > capacity || length > file.GetSize() - static_cast<uint32_t>(file.Tell())) return false;
    if (file.Read(buffer, length) != length) return false;
    // Ends the text even if the file's last byte was not zero.
    buffer[length - 1] = '\0';
    return true;
}

// The order of the fields is the order in which Load reads them; changing one side means changing
// the other.
bool KyGPUProgramCacheFile::WriteHeader(tov::File& file) {
    const uint8_t littleEndian = tov::File::kHostIsBigEndian ? 0 : 1;
    return file.Write(kMagic, sizeof(kMagic)) == sizeof(kMagic) && file.Write(&littleEndian, 1) == 1 &&
           WriteU32(file, kFileVersion) && WriteString(file, GetPlatform()) && WriteString(file, GetLanguage()) &&
           WriteString(file, m_kProfile.c_str());
}

// A null entry stands for a failed key: version, key and a failed byte of 1, with nothing after. A
// program is written with its own generator version, so one merged from another version is found
// stale when the file is loaded.
bool KyGPUProgramCacheFile::WriteEntry(tov::File& file, const CacheEntry* entry, const char* key) {
    const uint8_t failed = entry == nullptr ? 1 : 0;
    if (!WriteU32(file, entry != nullptr ? entry->generatorVersion : m_uiGeneratorVersion) || !WriteString(file, key) ||
        file.Write(&failed, 1) != 1)
        return false;
    if (entry == nullptr) return true;
    if (!WriteProgram(file, entry->program)) return false;
    if (!WriteU32(file, entry->resources.GetSize())) return false;
    for (uint32_t i = 0; i < entry->resources.GetSize(); ++i) {
        const KyMaterialResource* r = entry->resources.GetAt(i);
        // The count is already written, so an empty slot must still produce a full set of fields;
        // a blank resource stands in for it.
        if (r == nullptr) {
            static const KyMaterialResource kEmpty;
            r = &kEmpty;
        }
        if (!WriteString(file, r->GetType()) || !WriteString(file, r->GetSemantic()) ||
            !WriteString(file, r->GetLabel()) || !WriteString(file, r->GetVariable()) ||
            !WriteString(file, r->GetDefaultValue()) || !WriteU32(file, r->GetCount()) ||
            !WriteU32(file, r->GetSource()) || !WriteU32(file, r->GetExtraData()) || !WriteU32(file, r->GetObjectType()))
            return false;
    }
    return true;
}

bool KyGPUProgramCacheFile::Save() {
    if (m_kDirectory.empty() || !EnsureDirectory() || m_kFilePath.empty()) return false;
    std::unique_ptr<tov::File> file(tov::File::GetFile(m_kFilePath.c_str(), tov::kFileWriteBinary, 32 * 1024, false));
    if (!file || !file->IsGood() || !WriteHeader(*file)) return false;
    for (const auto& [name, entry] : m_kPrograms)
        if (!WriteEntry(*file, &entry, name.c_str())) return false;
    for (const auto& [name, failed] : m_kFailed)
        if (!WriteEntry(*file, nullptr, name.c_str())) return false;
    return file->Flush();
}

// "caches\a.cache" becomes "NativeExeDirect\caches\a.cache", while "C:\a.cache" or a path with a
// leading slash is returned unchanged. The test for an empty string comes before path[1] is read.
KyD3DString KyGPUProgramCacheFile::GetOnDiskName(const char* path) {
    if (path == nullptr) return {};
    const bool absolute = path[0] == '/' || path[0] == '\\' || (path[0] != '\0' && path[1] == ':');
    // The native-direct mount reaches the executable's folder only.
    if (absolute) return path;
    return KyD3DString("NativeExeDirect\\") + path;
}

// The entry must already be in the maps, because the fallback to Save writes those and not the
// arguments.
bool KyGPUProgramCacheFile::AppendEntry(const char* key, const CacheEntry* entry) {
    if (m_kFilePath.empty()) return false;
    // Only the file on disk is extended: a copy an archive or the memory
    // layer serves under the same name has no file to append to, and an
    // append would leave records without a header. Otherwise the whole
    // cache is written, this entry with it.
    if (!tov::File::Access(GetOnDiskName(m_kFilePath.c_str()).c_str(), tov::kFileReadBinary)) return Save();
    std::unique_ptr<tov::File> file(tov::File::GetFile(m_kFilePath.c_str(), tov::kFileAppendBinary, 32 * 1024, false));
    if (!file || !file->IsGood()) return false;
    return WriteEntry(*file, entry, key) && file->Flush();
}

// Checks the header and leaves the stream open at the first entry; true means ReadEntries and then
// FinishLoad must follow. A missing or unusable file sets the loaded flag too, so it is not tried
// again until the path changes or the cache is cleared.
bool KyGPUProgramCacheFile::Load() {
    if (m_bLoadStarted) return true;
    m_bLoadStarted = true;
    if (m_bLoaded) return false;
    if (m_kFilePath.empty()) {
        m_bLoaded = true;
        m_bLoadStarted = false;
        return false;
    }
    std::unique_ptr<tov::File> file(tov::File::GetFile(m_kFilePath.c_str(), tov::kFileReadBinary, 32 * 1024, false));
    if (!file || !file->IsGood()) {
        m_bLoaded = true;
        m_bLoadStarted = false;
        return false;
    }
    // A file that can be read where nothing can be written (a read-only
    // folder of shipped caches) is only read: generation would fail anyway.
    if (!m_bLocked && !EnsureDirectory()) m_bLocked = true;
    auto unusable = [this]() {
        m_bLoaded = true;
        m_bLoadStarted = false;
        return false;
    };
    char magic[sizeof(kMagic)] = {};
    if (file->GetSize() < sizeof(kMagic) + 1 || file->Read(magic, sizeof(kMagic)) != sizeof(kMagic) ||
        strncasecmp(magic, kMagic, sizeof(kMagic)) != 0)
        return unusable();
    uint8_t order = 0;
    if (file->Read(&order, 1) != 1) return unusable();
    // Must come before the version, the first integer in the file.
    if (order == 1 && tov::File::kHostIsBigEndian) file->SetSwapBytes(true);
    uint32_t version = 0;
    if (!ReadU32(*file, version)) return unusable();
    // The old file is closed first because Save opens the same path. Save writes what the maps
    // hold now; no entry of the old file is carried over.
    if (version < kFileVersion) {
        file.reset();
        m_bLoaded = true;
        m_bLoadStarted = false;
        Save();
        return false;
    }
    char text[kMaxString];
    // Compared without regard to case, in the order WriteHeader stores them. The profile must
    // therefore be set before loading.
    const char* expected[3] = {GetPlatform(), GetLanguage(), m_kProfile.c_str()};
    for (const char* identity : expected)
        if (!ReadString(*file, text, sizeof(text)) || identity == nullptr || strcasecmp(text, identity) != 0)
            return unusable();
    m_bNeedsRewrite = false;
    CloseStream();
    // The cache owns the file from here on, until CloseStream deletes it.
    m_pkStream = file.release();
    return true;
}

// Reads one entry completely even when it is not wanted, because entries carry no total size and
// the next one starts only where this one ends. False means the stream position can no longer be
// relied on, so the load must stop.
bool KyGPUProgramCacheFile::ReadEntry(tov::File& file, bool& stale) {
    uint32_t version = 0;
    char key[kMaxString];
    if (!ReadU32(file, version) || !ReadString(file, key, sizeof(key))) return false;
    bool skip = false;
    if (version != m_uiGeneratorVersion) {
        stale = true;
        skip = true;
    }
    // What is in memory wins over the file, and the first of two programs under one key wins over
    // the later one.
    if (m_kPrograms.find(std::string_view(key)) != m_kPrograms.end()) skip = true;
    uint8_t failed = 0;
    if (file.GetSize() <= static_cast<uint32_t>(file.Tell()) || file.Read(&failed, 1) != 1) return false;
    if (failed == 1) {
        m_kFailed[key] = true;
        return true;
    }
    KyPointer<KyGPUProgram> program;
    if (!ReadProgram(file, key, program, skip)) return false;
    uint32_t count = 0;
    if (!ReadU32(file, count)) return false;
    // Every resource takes at least 36 bytes: a count past that is no file.
    if (count > (file.GetSize() - static_cast<uint32_t>(file.Tell())) / 36) return false;
    KyMaterialResourceArray resources{0, 1};
    for (uint32_t i = 0; i < count; ++i) {
        char strings[5][kMaxString];
        uint32_t values[4];
        for (auto& s : strings)
            if (!ReadString(file, s, sizeof(s))) return false;
        for (uint32_t& v : values)
            if (!ReadU32(file, v)) return false;
        // Only after all nine fields are read, so the position is right for the next resource.
        if (skip) continue;
        KyPointer<KyMaterialResource> resource = new (std::nothrow) KyMaterialResource();
        if (!resource) return false;
        resource->SetType(KyFixedString(strings[0]));
        resource->SetSemantic(KyFixedString(strings[1]));
        resource->SetLabel(KyFixedString(strings[2]));
        resource->SetVariable(KyFixedString(strings[3]));
        resource->SetDefaultValue(KyFixedString(strings[4]));
        resource->SetCount(values[0]);
        resource->SetSource(values[1]);
        resource->SetExtraData(values[2]);
        resource->SetObjectType(values[3]);
        resources.Add(resource);
    }
    // A record whose code made no program adds no entry.
    if (!skip && program) {
        CacheEntry& entry = m_kPrograms[key];
        entry.generatorVersion = version;
        entry.program = program;
        entry.resources.RemoveAll();
        for (uint32_t i = 0; i < resources.GetSize(); ++i) entry.resources.Add(resources.GetAt(i));
    }
    return true;
}

// True means the slice is done and more may follow; false means the end, a bad entry or no open
// stream. A count of 3 returns after the third entry, and 0 acts like 1. A slice ending exactly on
// the last entry still answers true, and the next call answers false.
bool KyGPUProgramCacheFile::ReadEntries(uint32_t count) {
    if (m_pkStream == nullptr) return false;
    while (static_cast<uint32_t>(m_pkStream->Tell()) < m_pkStream->GetSize()) {
        bool stale = false;
        if (!ReadEntry(*m_pkStream, stale)) {
            TOV_LOG(tov::kLogErr2, "program cache %s: an entry runs past the file's end; loading stops",
                    m_kFilePath.c_str());
            CloseStream();
            return false;
        }
        if (stale) m_bNeedsRewrite = true;
        if (count < 2) return true;
        --count;
    }
    return false;
}

bool KyGPUProgramCacheFile::FinishLoad() {
    // Closed before the rewrite, since Save opens the same path. The rewrite writes the maps,
    // which never took in the stale programs, so those disappear from the file.
    CloseStream();
    m_bLoaded = true;
    m_bLoadStarted = false;
    if (m_bNeedsRewrite) {
        m_bNeedsRewrite = false;
        Save();
    }
    return true;
}

// Runs the whole load in one call, and also completes one that was begun in slices. False when
// Load finds no usable file.
bool KyGPUProgramCacheFile::EnsureLoaded() {
    if (m_bLoaded) return true;
    if (!Load()) return false;
    while (ReadEntries(1)) {
    }
    return FinishLoad();
}
