// The program's mount tables, file hooks, configuration text, archives in
// memory and the bass pack.
//
// Index: [state] [native access] [hooks] [mounting] [archives] [packages]
//        [bass pack] [queries]
//
// The frontend sees, at its root, the in-memory layer over the backend; the
// backend holds the folders of the program. Every read of the program asks
// the frontend first and falls back to the foundation's previous hooks.
#include "Application/Win32/content/FileSystemSetup.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <vector>

#include "Application/Win32/content/ContentMounts.h"
#include "Application/Win32/content/MountedFile.h"
#include "files/Aes256.h"
#include "files/DecodeFileSystem.h"
#include "files/DeltaFileSystem.h"
#include "files/EncipheredFile.h"
#include "files/FileSystemMountTable.h"
#include "files/MemoryFile.h"
#include "files/MemoryOverlayFileSystem.h"
#include "files/NativeFileSystem.h"
#include "files/PrefixFileSystem.h"
#include "files/PsarcFileSystem.h"
#include "files/SevenZipFileSystem.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/Strings/utf8string.h"
#include "tov/Threads/CriticalSection.h"

// ============================================================ [state]

namespace {

constexpr uint32_t kConfigFileBuffer = 0x8000;
constexpr uint32_t kContentMountsOpenBuffer = 0x10000;
constexpr uint32_t kNativeOpenBuffer = 0x20000;
// A package id is a short name; anything longer is not one.
constexpr uint32_t kMaxPackageIdBytes = 128;

// The shipped folders that stay readable natively under the restriction.
constexpr const char* kShippedFolders[] = {
    "InitialCache", "Base",  "RAMCache", "ShaderCache", "Crowd",
    "Video",        "Songs", "Guitars",  "BassPack",    "DownloadedDLC"};

// An archive read whole into memory, released a lifetime after mounting.
struct TimedArchive {
    IFileSystemPtr fileSystem;  // mounted in the backend while listed
    tov::utf8string path;       // the archive's path, its name in the table
    uint32_t order = 0;
    uint32_t lifetimeMs = 0;
    uint64_t createdMs = 0;  // the archive clock at mounting
};

struct FileSystems {
    TOV_DECLARE_ALLOCATION

    tov::utf8string executableFolder;
    tov::utf8string contentFolder;
    uint8_t key[Aes256::kKeySize] = {};

    CountedPtr<FileSystemMountTable> backend;
    CountedPtr<MemoryOverlayFileSystem> layer;
    CountedPtr<FileSystemMountTable> frontend;
    IFileSystemPtr native;
    IFileSystemPtr decode;
    IFileSystemPtr nativeExe;
    IFileSystemPtr nativeData;
    IFileSystemPtr redirect;
    // "Base", "RAMCache", "Crowd" and "Video": emptied before they go.
    std::vector<IFileSystemPtr, tov::StdAllocator<IFileSystemPtr>> aggregates;
    IFileSystemPtr pendingBassFolder;
    IFileSystemPtr bassPack;
    IFileSystemPtr bassPackAdapter;

    // Guarded by the file-system lock.
    std::vector<TimedArchive, tov::StdAllocator<TimedArchive>> archives;
    bool releaseAllArchives = false;
};

FileSystems* g_fileSystems = nullptr;
// Guards the mount tables and the archive table; re-entrant.
tov::CriticalSection g_fileSystemLock;

// The hooks in place before ours, restored at the end.
std::atomic<tov::File::GetFileHook> g_previousGetFile{nullptr};
std::atomic<tov::File::AccessHook> g_previousAccess{nullptr};
tov::File::DirectoryExistsHook g_previousDirectoryExists = nullptr;
tov::File::CreateDirectoryHook g_previousCreateDirectory = nullptr;

// Read by the native access table and the hooks on any thread.
std::atomic<bool> g_restricted{false};
bool g_contentMountsActive = false;
bool g_bassPackPending = false;
bool g_bassPackReady = false;
bool g_bassPackMountAttempted = false;
bool g_bassPackFirstCheckDone = false;
// Posted when the pack becomes ready, taken by the profile service's frame.
bool g_bassPackReadyNotice = false;
IBassPackHost* g_bassPackHost = nullptr;

std::atomic<MillisecondClock> g_archiveClock{&MonotonicMilliseconds};

bool SameSeparatorInsensitive(char a, char b) {
    if ((a == '/' || a == '\\') && (b == '/' || b == '\\')) return true;
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

// Compares over the shorter of the two lengths, separators and ASCII case
// alike: the native layer matches names whatever their case.
bool PathBeginsWith(const char* path, const char* prefix) {
    const size_t length = std::min(std::strlen(path), std::strlen(prefix));
    for (size_t i = 0; i < length; ++i) {
        if (!SameSeparatorInsensitive(path[i], prefix[i])) return false;
    }
    return true;
}

void MountLogged(IFileSystem* table, const char* tableName, const char* mountPoint,
                 IFileSystem* fileSystem) {
    if (table == nullptr || fileSystem == nullptr) return;
    {
        tov::ScopedLock hold(g_fileSystemLock);
        table->Mount(mountPoint, fileSystem);
    }
    TOV_LOG(tov::kLogLvl0, "Mounted \"%s\" (order %u) at \"%s\" in %s", fileSystem->GetName(),
            fileSystem->GetPriority(), mountPoint, tableName);
}

IFileSystem* WithName(IFileSystem* fileSystem, const char* name) {
    SetFileSystemName(fileSystem, name);
    return fileSystem;
}

tov::utf8string InExecutableFolder(const tov::utf8string& folder, const char* name) {
    tov::utf8string path(folder);
    if (!path.empty() && path[path.size() - 1] != '\\' && path[path.size() - 1] != '/') {
        path += "\\";
    }
    path += name;
    return path;
}

}  // namespace

// ============================================================ [native access]

bool IsRestrictedNativePath(const char* path) {
    if (path == nullptr) return true;
    const FileSystems* state = g_fileSystems;
    if (state != nullptr && PathBeginsWith(path, state->executableFolder.c_str())) {
        const size_t folderLength = state->executableFolder.size();
        const char* rest = std::strlen(path) > folderLength ? path + folderLength : "";
        bool shipped = false;
        for (const char* folder : kShippedFolders) {
            const size_t length = std::strlen(folder);
            if (std::strlen(rest) > length && PathBeginsWith(rest, folder) &&
                (rest[length] == '/' || rest[length] == '\\')) {
                shipped = true;
                break;
            }
        }
        if (!shipped) return true;
    }
    if (state != nullptr && PathBeginsWith(path, state->contentFolder.c_str())) return true;
    if (PathBeginsWith(path, "Data")) return true;
    return std::strchr(path, '/') == nullptr && std::strchr(path, '\\') == nullptr;
}

namespace {

bool RefusedNatively(const char* path) {
    return g_restricted.load(std::memory_order_acquire) && IsRestrictedNativePath(path);
}

tov::File* AsNativeFile(uintptr_t handle) {
    return reinterpret_cast<tov::File*>(handle);
}

bool NativeOpen(const char* path, void*, uintptr_t* handle) {
    if (RefusedNatively(path)) return false;
    const uint32_t buffer = std::strstr(path, "ContentMounts") != nullptr ? kContentMountsOpenBuffer
                                                                          : kNativeOpenBuffer;
    tov::File* file = g_previousGetFile.load()(path, tov::kFileReadBinary, buffer, false);
    if (file == nullptr) return false;
    if (!file->IsGood()) {
        delete file;
        return false;
    }
    *handle = reinterpret_cast<uintptr_t>(file);
    return true;
}

bool NativeExists(const char* path, int32_t mode) {
    if (RefusedNatively(path)) return false;
    return g_previousAccess.load()(path, mode);
}

void NativeClose(uintptr_t handle) {
    delete AsNativeFile(handle);
}

uint32_t NativeRead(uintptr_t handle, void* destination, uint32_t count) {
    return AsNativeFile(handle)->Read(destination, count);
}

uint32_t NativeSize(uintptr_t handle) {
    return AsNativeFile(handle)->GetSize();
}

uint32_t NativeTell(uintptr_t handle) {
    return static_cast<uint32_t>(AsNativeFile(handle)->Tell());
}

// Forward seeks stay relative, so a buffered file keeps what it has read.
bool NativeSeek(uintptr_t handle, uint32_t position) {
    tov::File* file = AsNativeFile(handle);
    const int64_t current = file->Tell();
    if (static_cast<int64_t>(position) > current) {
        const int64_t step = static_cast<int64_t>(position) - current;
        if (step <= INT32_MAX) return file->SeekRelative(static_cast<int32_t>(step));
    }
    return file->Seek(position, 0);
}

const NativeFileOps kNativeAccess = {&NativeOpen, &NativeExists, &NativeClose, &NativeRead,
                                     &NativeSize, &NativeTell,   &NativeSeek,  nullptr};

// ============================================================ [hooks]

bool IsReadOpenKind(int32_t kind) {
    return kind == tov::kFileReadBinary || kind == tov::kFileReadText;
}

tov::File* MountedGetFile(const char* path, int32_t kind, uint32_t bufferSize, bool flush) {
    if (IsReadOpenKind(kind)) {
        IFilePtr file = OpenFrontendFile(path);
        if (file) return new MountedFile(file.Get());
    }
    return g_previousGetFile.load()(path, kind, bufferSize, flush);
}

bool MountedAccess(const char* path, int32_t mode) {
    if (IsReadOpenKind(mode) && FrontendFileExists(path)) return true;
    if (RefusedNatively(path)) return false;
    return g_previousAccess.load()(path, mode);
}

void InstallHooks() {
    g_previousGetFile.store(tov::File::GetGetFileHook());
    g_previousAccess.store(tov::File::GetAccessHook());
    g_previousDirectoryExists = tov::File::GetDirectoryExistsHook();
    g_previousCreateDirectory = tov::File::GetCreateDirectoryHook();
    tov::File::SetGetFileHook(&MountedGetFile);
    tov::File::SetAccessHook(&MountedAccess);
    // The two path operations keep reaching the operating system.
}

void RestoreHooks() {
    if (g_previousGetFile.load() == nullptr) return;
    tov::File::SetGetFileHook(g_previousGetFile.load());
    tov::File::SetAccessHook(g_previousAccess.load());
    tov::File::SetDirectoryExistsHook(g_previousDirectoryExists);
    tov::File::SetCreateDirectoryHook(g_previousCreateDirectory);
}

// ============================================================ [mounting]

// A folder of the executable folder, mounted in a mount table of its own at
// "Data" in the backend.
void MountAggregateFolder(FileSystems& state, const char* folder, uint32_t order) {
    tov::utf8string aggregateName(tov::utf8string::kFormatted, "%s (Aggregate)", folder);
    tov::utf8string folderName(tov::utf8string::kFormatted, "%s (folder) (mounted at root)",
                               folder);
    IFileSystemPtr aggregate(WithName(FileSystemMountTable::Create(order), aggregateName.c_str()));
    MountLogged(state.backend.Get(), "the backend", "Data", aggregate.Get());
    IFileSystemPtr inner(WithName(
        PrefixFileSystem::Create(state.decode.Get(),
                                 InExecutableFolder(state.executableFolder, folder).c_str(), order),
        folderName.c_str()));
    MountLogged(aggregate.Get(), aggregateName.c_str(), "", inner.Get());
    state.aggregates.push_back(aggregate);
}

// A folder that is a content mount of its own and is seen at "Data" too.
void MountContentFolder(FileSystems& state, const char* folder) {
    tov::utf8string folderName(tov::utf8string::kFormatted, "%s (folder) (mounted at root)",
                               folder);
    IFileSystemPtr inner(WithName(
        PrefixFileSystem::Create(state.decode.Get(),
                                 InExecutableFolder(state.executableFolder, folder).c_str(),
                                 kOrderContentFolders),
        folderName.c_str()));
    if (ContentMountRecord* record = AddContentMount(folder, inner.Get(), true)) {
        QueueAssetGraphOf(record);
    }
    IFileSystemPtr adapter(WithName(
        PrefixFileSystem::CreateUnprefixed(inner.Get(), inner->GetPriority()), folderName.c_str()));
    MountLogged(state.backend.Get(), "the backend", "Data", adapter.Get());
}

// "NativeExe/Config.enc" deciphered and served as "Config.ini". A file that
// does not read whole is skipped; a plain length beyond the deciphered bytes
// is cut to them.
void ServeConfigText(FileSystems& state) {
    tov::File* file =
        tov::File::GetFile("NativeExe/Config.enc", tov::kFileReadBinary, kConfigFileBuffer, false);
    if (file == nullptr) return;
    const uint32_t size = file->GetSize();
    if (size == 0 || size == UINT32_MAX) {
        TOV_LOG(tov::kLogErr1, "Config.enc has an unusable size (%u bytes); not served", size);
        delete file;
        return;
    }
    auto* buffer = static_cast<uint8_t*>(tov::Malloc(size + 1));
    if (buffer == nullptr) {
        delete file;
        return;
    }
    uint32_t read = 0;
    while (read < size) {
        const uint32_t step = file->Read(buffer + read, size - read);
        if (step == 0) break;
        read += step;
    }
    delete file;
    if (read != size) {
        TOV_LOG(tov::kLogErr1, "Config.enc read short (%u of %u bytes); not served", read, size);
        tov::Free(buffer);
        return;
    }
    buffer[size] = 0;

    uint32_t schedule[Aes256::kScheduleWords];
    const int rounds = Aes256::ExpandDecryptKey(schedule, state.key);
    const uint32_t blockBytes = size / Aes256::kBlockSize * Aes256::kBlockSize;
    Aes256::DecryptBlocks(schedule, rounds, buffer, buffer, blockBytes / Aes256::kBlockSize);
    std::memset(schedule, 0, sizeof(schedule));
    uint32_t length = size;
    if (size - blockBytes == 4) {
        const uint8_t* tail = buffer + blockBytes;
        length = static_cast<uint32_t>(tail[0]) | static_cast<uint32_t>(tail[1]) << 8 |
                 static_cast<uint32_t>(tail[2]) << 16 | static_cast<uint32_t>(tail[3]) << 24;
        if (length > blockBytes) {
            TOV_LOG(tov::kLogErr1,
                    "Config.enc claims %u plain bytes but holds %u; the rest is not read", length,
                    blockBytes);
            length = blockBytes;
        }
    }
    if (!state.layer->SetConfigText(buffer, length)) {
        tov::Free(buffer);
        return;
    }
    g_restricted.store(true, std::memory_order_release);
    TOV_LOG(tov::kLogLvl0,
            "Config.ini served from NativeExe/Config.enc (%u bytes); native "
            "content restricted",
            length);
}

}  // namespace

bool MountFileSystems(const FileSystemFolders& folders) {
    if (g_fileSystems != nullptr || folders.executableFolder == nullptr ||
        folders.contentFolder == nullptr) {
        return false;
    }
    InitContentRegistry();
    auto* state = new FileSystems;
    state->executableFolder = folders.executableFolder;
    state->contentFolder = folders.contentFolder;
    if (folders.fileKey != nullptr) {
        std::memcpy(state->key, folders.fileKey, Aes256::kKeySize);
    } else {
        GetDefaultFileKey(state->key);
    }
    g_fileSystems = state;
    TOV_LOG(tov::kLogLvl0, "Mounting the file systems of %s (content %s)",
            state->executableFolder.c_str(), state->contentFolder.c_str());

    state->backend = FileSystemMountTable::Create(0);
    SetFileSystemName(state->backend.Get(), "Global FS Backend");
    state->layer = MemoryOverlayFileSystem::Create(state->backend.Get(), 0);
    SetFileSystemName(state->layer.Get(), "InMemoryFileLayer");

    state->native = WithName(NativeFileSystem::Create("", &kNativeAccess, nullptr, 0), "NativeFS");
    state->decode =
        WithName(DecodeFileSystem::Create(state->native.Get(), state->key), "DecodeFileSystem");
    MountLogged(state->backend.Get(), "the backend", "", state->decode.Get());
    state->nativeExe =
        WithName(PrefixFileSystem::Create(state->decode.Get(), state->executableFolder.c_str(),
                                          kOrderNativeExe),
                 "NativeExeFS");
    MountLogged(state->backend.Get(), "the backend", "", state->nativeExe.Get());
    state->nativeData =
        WithName(PrefixFileSystem::Create(state->decode.Get(), state->contentFolder.c_str(),
                                          kOrderNativeData),
                 "NativeDataFS");
    MountLogged(state->backend.Get(), "the backend", "Data", state->nativeData.Get());

    state->frontend = FileSystemMountTable::Create(0);
    SetFileSystemName(state->frontend.Get(), "Global FS Frontend");
    MountLogged(state->frontend.Get(), "the frontend", "", state->layer.Get());
    // Absolute paths into the executable folder are looked up again as
    // relative paths, so that they reach the mounts.
    state->redirect =
        WithName(PrefixFileSystem::CreateUnprefixed(state->frontend.Get(), kOrderRedirect),
                 "NativeRedirectFS");
    MountLogged(state->frontend.Get(), "the frontend", state->executableFolder.c_str(),
                state->redirect.Get());
    IFileSystemPtr exePrefix(
        WithName(PrefixFileSystem::Create(state->frontend.Get(), state->executableFolder.c_str(),
                                          kOrderNativeExePrefix),
                 "NativeExe"));
    MountLogged(state->frontend.Get(), "the frontend", "NativeExe", exePrefix.Get());
    IFileSystemPtr exeDirect(
        WithName(PrefixFileSystem::CreateUnprefixed(state->nativeExe.Get(), kOrderNativeExeDirect),
                 "NativeExeDirect"));
    MountLogged(state->frontend.Get(), "the frontend", "NativeExeDirect", exeDirect.Get());

    InstallHooks();
    // The program's XML is read through tov::File and parsed from memory, so
    // the hooks above route it as well.

    MountArchiveInMemory(kOrderInitialCache, "", "NativeExe/InitialCache.7z",
                         kInitialCacheLifetimeMs);
    MountAggregateFolder(*state, "Base", kOrderLooseFolders);
    MountAggregateFolder(*state, "RAMCache", kOrderRAMCache);
    MountContentFolder(*state, "ShaderCache");
    MountAggregateFolder(*state, "Crowd", kOrderLooseFolders);
    MountAggregateFolder(*state, "Video", kOrderLooseFolders);
    MountContentFolder(*state, "Songs");
    MountContentFolder(*state, "Guitars");

    if (FrontendFileExists("NativeExe/BassPack/PACKAGE_ID")) {
        state->pendingBassFolder = WithName(
            PrefixFileSystem::Create(
                state->decode.Get(),
                InExecutableFolder(state->executableFolder, "BassPack").c_str(), kOrderBassPack),
            "BassPack (folder) (mounted at root)");
        TOV_LOG(tov::kLogLvl0, "Bass pack found; it is mounted once the session asks");
    }
    ServeConfigText(*state);
    g_contentMountsActive = true;
    TOV_LOG(tov::kLogLvl0, "Content mounts active: %u content mounts",
            static_cast<uint32_t>(GetContentMountCount()));
    return true;
}

void UnmountFileSystems() {
    FileSystems* state = g_fileSystems;
    if (state == nullptr) return;
    ShutdownContentRegistry();
    RestoreHooks();
    {
        tov::ScopedLock hold(g_fileSystemLock);
        state->archives.clear();
        state->backend->UnmountAll();
        state->frontend->UnmountAll();
        for (IFileSystemPtr& aggregate : state->aggregates) aggregate->UnmountAll();
        g_fileSystems = nullptr;
    }
    g_restricted.store(false, std::memory_order_release);
    g_contentMountsActive = false;
    g_bassPackPending = false;
    g_bassPackReady = false;
    g_bassPackMountAttempted = false;
    g_bassPackFirstCheckDone = false;
    g_bassPackReadyNotice = false;
    delete state;
    TOV_LOG(tov::kLogLvl0, "File systems unmounted");
}

bool AreFileSystemsMounted() {
    return g_fileSystems != nullptr;
}

bool AreContentMountsActive() {
    return g_contentMountsActive;
}

// ============================================================ [archives]

bool MountArchiveInMemory(int32_t order, const char* mountPoint, const char* archivePath,
                          uint32_t lifetimeMs) {
    if (archivePath == nullptr) return false;
    tov::ScopedLock hold(g_fileSystemLock);
    FileSystems* state = g_fileSystems;
    if (state == nullptr) return false;
    uint32_t chosenOrder = static_cast<uint32_t>(order);
    if (order == kAutomaticArchiveOrder) {
        chosenOrder = kOrderFirstArchive;
        for (const TimedArchive& archive : state->archives) {
            chosenOrder = std::max(chosenOrder, archive.order + 1);
        }
    }
    for (const TimedArchive& archive : state->archives) {
        if (archive.path == archivePath) return false;
    }
    IFilePtr file = OpenFrontendFile(archivePath);
    if (!file) return false;
    const uint32_t size = file->GetSize();
    auto* bytes = static_cast<uint8_t*>(tov::Malloc(size != 0 ? size : 1));
    if (bytes == nullptr) return false;
    CountedPtr<MemoryFile> memory(MemoryFile::Create(MemoryBuffer::Create(
        bytes, size, file->GetModificationTime(), &MemoryBuffer::FreeMallocedData, nullptr)));
    uint32_t total = 0;
    while (total < size) {
        const uint32_t read = file->Read(bytes + total, size - total);
        if (read == 0) break;
        total += read;
    }
    if (total != size) {
        TOV_LOG(tov::kLogErr1, "Archive %s read short; not mounted", archivePath);
        return false;
    }
    file = nullptr;
    IFileSystemPtr sevenZip(SevenZipFileSystem::Create(memory.Get(), chosenOrder));
    if (!sevenZip) {
        TOV_LOG(tov::kLogErr1, "Archive %s is no 7z archive; not mounted", archivePath);
        return false;
    }
    SetFileSystemName(sevenZip.Get(), archivePath);
    const char* point = mountPoint != nullptr ? mountPoint : "";
    MountLogged(state->backend.Get(), "the backend", point, sevenZip.Get());
    TimedArchive archive;
    archive.fileSystem = sevenZip;
    archive.path = archivePath;
    archive.order = chosenOrder;
    archive.lifetimeMs = lifetimeMs;
    archive.createdMs = g_archiveClock.load()();
    state->archives.push_back(std::move(archive));
    TOV_LOG(tov::kLogLvl0, "Archive %s in memory (%u bytes) for %u ms", archivePath, size,
            lifetimeMs);
    return true;
}

bool MountDataArchive(const char* name) {
    if (name == nullptr) return false;
    tov::utf8string path(tov::utf8string::kFormatted, "%s.7z", name);
    return MountArchiveInMemory(kAutomaticArchiveOrder, "Data", path.c_str(),
                                kDataArchiveLifetimeMs);
}

void ExpireArchives() {
    if (g_fileSystems == nullptr) return;
    // A loader or streaming thread in the middle of a mount keeps the lock;
    // this frame lets it be.
    if (!g_fileSystemLock.TryLock()) return;
    FileSystems* state = g_fileSystems;
    if (state != nullptr) {
        const uint64_t now = g_archiveClock.load()();
        auto& archives = state->archives;
        for (auto it = archives.begin(); it != archives.end();) {
            const bool expired = state->releaseAllArchives || now - it->createdMs > it->lifetimeMs;
            if (!expired) {
                ++it;
                continue;
            }
            state->backend->Unmount(it->fileSystem.Get());
            TOV_LOG(tov::kLogLvl0, "Archive %s released from memory", it->path.c_str());
            it = archives.erase(it);
        }
        state->releaseAllArchives = false;
    }
    g_fileSystemLock.Unlock();
}

void RequestReleaseArchives() {
    tov::ScopedLock hold(g_fileSystemLock);
    if (g_fileSystems != nullptr) g_fileSystems->releaseAllArchives = true;
}

bool IsArchiveInMemory(const char* archivePath) {
    tov::ScopedLock hold(g_fileSystemLock);
    if (g_fileSystems == nullptr || archivePath == nullptr) return false;
    for (const TimedArchive& archive : g_fileSystems->archives) {
        if (archive.path == archivePath) return true;
    }
    return false;
}

void SetArchiveClock(MillisecondClock clock) {
    g_archiveClock.store(clock != nullptr ? clock : &MonotonicMilliseconds);
}

void MountInBackend(const char* mountPoint, IFileSystem* fileSystem) {
    tov::ScopedLock hold(g_fileSystemLock);
    if (g_fileSystems != nullptr) {
        MountLogged(g_fileSystems->backend.Get(), "the backend", mountPoint, fileSystem);
    }
}

void UnmountFromBackend(IFileSystem* fileSystem) {
    tov::ScopedLock hold(g_fileSystemLock);
    if (g_fileSystems != nullptr && fileSystem != nullptr)
        g_fileSystems->backend->Unmount(fileSystem);
}

tov::CriticalSection& GetFileSystemLock() {
    return g_fileSystemLock;
}

// ============================================================ [packages]

IFileSystem* MountPackageWithPatches(IFileSystem* package, const char* packageName,
                                     uint32_t order) {
    IFileSystemPtr held(package);
    if (package == nullptr || packageName == nullptr) return nullptr;
    FileSystemMountTable* table = FileSystemMountTable::Create(order);
    tov::utf8string tableName(tov::utf8string::kFormatted, "%s (Package)", packageName);
    SetFileSystemName(table, tableName.c_str());
    // The package itself sits below its patches, so that a patched member is
    // read from the patch and every other member from the package.
    IFileSystemPtr base(PrefixFileSystem::CreateUnprefixed(package, 0));
    SetFileSystemName(base.Get(), package->GetName());
    table->Mount("", base.Get());

    tov::utf8string deltaPath(tov::utf8string::kFormatted, "PatchUpdate/%s.delta", packageName);
    if (IFilePtr delta = OpenFrontendFile(deltaPath.c_str())) {
        if (IFileSystemPtr patch{DeltaFileSystem::Create(delta.Get(), package, order)}) {
            SetFileSystemName(patch.Get(), deltaPath.c_str());
            table->Mount("", patch.Get());
            TOV_LOG(tov::kLogLvl0, "Patch %s over %s", deltaPath.c_str(), packageName);
        }
    }
    tov::utf8string newPath(tov::utf8string::kFormatted, "PatchUpdate/%s.new", packageName);
    if (IFilePtr added = OpenFrontendFile(newPath.c_str())) {
        if (IFileSystemPtr archive{PsarcFileSystem::Create(added.Get(), order)}) {
            SetFileSystemName(archive.Get(), newPath.c_str());
            table->Mount("", archive.Get());
            TOV_LOG(tov::kLogLvl0, "Patch %s over %s", newPath.c_str(), packageName);
        }
    }
    return table;
}

bool IsPlainPackageId(const char* text) {
    if (text == nullptr || *text == '\0') return false;
    for (const char* cursor = text; *cursor != '\0'; ++cursor) {
        const char c = *cursor;
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

bool ReadPackageId(IFileSystem* archive, uint32_t maxBytes, tov::utf8string& id) {
    id.clear();
    IFilePtr idFile = archive != nullptr ? OpenFileCounted(archive, "PACKAGE_ID") : IFilePtr();
    if (!idFile) return false;
    std::vector<char, tov::StdAllocator<char>> text(size_t(maxBytes) + 1, '\0');
    const uint32_t length = idFile->Read(text.data(), maxBytes + 1);
    if (length > maxBytes) return false;
    uint32_t end = length;
    while (end > 0 && std::strchr(" \t\r\n", text[end - 1]) != nullptr) --end;
    text[end] = '\0';
    // A zero byte inside would cut the id short.
    if (std::strlen(text.data()) != end || !IsPlainPackageId(text.data())) return false;
    id.assign(text.data(), end);
    return true;
}

bool MountNativePackage(const char* name, uint32_t order, IFileSystemPtr* out) {
    if (name == nullptr || g_fileSystems == nullptr) return false;
    tov::utf8string path(tov::utf8string::kFormatted, "NativeExe/%s.psarc", name);
    IFilePtr archiveFile = OpenFrontendFile(path.c_str());
    if (!archiveFile) return false;
    IFileSystemPtr archive(PsarcFileSystem::Create(archiveFile.Get(), order));
    if (!archive) return false;
    SetFileSystemName(archive.Get(), path.c_str());

    // The id becomes a mount path: only a plain name is taken.
    tov::utf8string id;
    if (!ReadPackageId(archive.Get(), kMaxPackageIdBytes, id)) {
        TOV_LOG(tov::kLogErr1, "Package %s has no usable PACKAGE_ID; not mounted", path.c_str());
        return false;
    }
    IFileSystemPtr mounted(MountPackageWithPatches(archive.Get(), id.c_str(), kOrderContentFolders));
    if (out != nullptr) *out = mounted;
    ContentMountRecord* record = AddContentMount(id.c_str(), mounted.Get(), true);
    if (record == nullptr) return false;
    QueueAssetGraphOf(record);
    return true;
}

// ============================================================ [bass pack]

void SetBassPackHost(IBassPackHost* host) {
    g_bassPackHost = host;
}

void MountBassPack(IFileSystem* fileSystem) {
    IFileSystemPtr held(fileSystem);
    if (g_bassPackReady || g_fileSystems == nullptr) return;
    if (fileSystem != nullptr) {
        if (AddContentMount("BassPack", fileSystem, false) != nullptr) {
            g_fileSystems->bassPack = held;
            g_fileSystems->bassPackAdapter =
                WithName(PrefixFileSystem::CreateUnprefixed(fileSystem, kOrderBassPack),
                         "BassPack (adapter)");
            MountLogged(g_fileSystems->backend.Get(), "the backend", "Data",
                        g_fileSystems->bassPackAdapter.Get());
        }
    }
    g_bassPackPending = true;
    if (g_bassPackHost != nullptr) g_bassPackHost->LoadQueuedManifests();
}

void TryMountBassPack() {
    if (g_bassPackReady || g_fileSystems == nullptr) return;
    if (g_fileSystems->pendingBassFolder || !g_restricted.load()) {
        MountBassPack(g_fileSystems->pendingBassFolder.Get());
        g_bassPackMountAttempted = true;
    }
}

void UpdateBassPack() {
    if (g_bassPackReady) return;
    if (!g_bassPackFirstCheckDone) {
        g_bassPackFirstCheckDone = true;
        TryMountBassPack();
    }
    if (!g_bassPackPending) return;
    if (HasNamedContent("BassPack_QueuedManifests") || HasNamedContent("BassPack")) return;
    g_bassPackReady = true;
    g_bassPackPending = false;
    g_bassPackReadyNotice = true;
    TOV_LOG(tov::kLogLvl0, "Bass pack ready");
    LoadBassBanks();
}

void LoadBassBanks() {
    IBassPackHost* host = g_bassPackHost;
    if (host == nullptr) return;
    host->RefreshInstrumentChoice(0);
    host->RefreshInstrumentChoice(1);
    if (host->IsMenuActive()) host->LoadSoundBank("Menu_Bass.bnk");
    host->LoadSoundBank("Tuner_Bass.bnk");
    host->LoadSoundBank("VO_Bass.bnk");
    host->LoadSoundBank("Multiplayer_Bass.bnk");
}

bool IsBassPackPending() {
    return g_bassPackPending;
}
bool IsBassPackReady() {
    return g_bassPackReady;
}
bool WasBassPackMountAttempted() {
    return g_bassPackMountAttempted;
}
bool IsBassPackReadyOrPending() {
    return g_bassPackReady || g_bassPackPending;
}
bool TakeBassPackReadyNotice() {
    const bool posted = g_bassPackReadyNotice;
    g_bassPackReadyNotice = false;
    return posted;
}

// ============================================================ [queries]

bool FrontendFileExists(const char* path) {
    FileSystems* state = g_fileSystems;
    return state != nullptr && state->frontend && path != nullptr &&
           state->frontend->QueryFile(path);
}

IFilePtr OpenFrontendFile(const char* path) {
    FileSystems* state = g_fileSystems;
    if (state == nullptr || !state->frontend || path == nullptr) return IFilePtr();
    return OpenFileCounted(state->frontend.Get(), path);
}

bool SetMemoryLayerFile(const char* path, MemoryBuffer* buffer) {
    MemoryBufferPtr kept(buffer);  // released here when nothing takes it
    FileSystems* state = g_fileSystems;
    return state != nullptr && state->layer && state->layer->SetFile(path, kept.Get());
}

bool IsNativeContentRestricted() {
    return g_restricted.load(std::memory_order_acquire);
}
