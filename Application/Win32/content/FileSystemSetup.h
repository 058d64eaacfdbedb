// The program's virtual file system: the content locations mounted in a fixed
// order, the foundation's file hooks routed through it, the configuration
// text served from "NativeExe/Config.enc" as "Config.ini", archives mounted in
// memory for a while, and the bass-instrument pack once it is available.
//
// Threads: MountFileSystems, UnmountFileSystems, the bass pack and the
// archive expiry run on the main thread. The hooks, the frontend helpers and
// the backend's mount calls may run on any thread (the asset loader and the
// streaming threads open files through them); the file-system lock, which is
// recursive, guards the mount tables and the archive table.
#pragma once

#include <cstdint>

#include "files/IFileSystem.h"
#include "files/IdleTimedFileSystem.h"
#include "files/MemoryBuffer.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class CriticalSection;
}

// Where the running program's folders are, in the program's form with a
// trailing separator.
struct FileSystemFolders {
    const char* executableFolder = nullptr;
    const char* contentFolder = nullptr;  // the executable folder + "..\Data\"
    // 32 bytes that decipher "Config.enc" and the enciphered files; null takes
    // the default file key.
    const uint8_t* fileKey = nullptr;
};

// Order numbers of the mounts: a lookup takes the highest that has a file.
enum FileSystemOrder : uint32_t {
    kOrderNativeData = 20,
    kOrderNativeExe = 21,
    kOrderNativeExeDirect = 20,
    kOrderLooseFolders = 100,  // "Base", "Crowd", "Video"
    kOrderBassPack = 250,
    kOrderInitialCache = 300,
    kOrderFirstArchive = 400,  // the least automatic order of an archive in memory
    kOrderRedirect = 1000,
    kOrderRAMCache = 1000,
    kOrderNativeExePrefix = 1001,
    kOrderContentFolders = 10000,  // "ShaderCache", "Songs", "Guitars", packages
};

// Builds everything; false when it was built already or the folders are
// missing. Main thread, once, before the application exists.
bool MountFileSystems(const FileSystemFolders& folders);
// Takes everything down and gives the foundation its previous hooks back.
// Main thread, once no other thread opens files (the application is gone).
void UnmountFileSystems();
bool AreFileSystemsMounted();
// Set once the start-up mounts are all in.
bool AreContentMountsActive();

// ---- Archives held in memory for a lifetime from mounting.
constexpr int32_t kAutomaticArchiveOrder = -1;
constexpr uint32_t kDataArchiveLifetimeMs = 15000;
constexpr uint32_t kInitialCacheLifetimeMs = 5000;
// Reads a 7z archive whole and mounts it in the backend. False when there is
// no archive table, the path is mounted already, or the archive does not open,
// read whole or read as 7z.
bool MountArchiveInMemory(int32_t order, const char* mountPoint, const char* archivePath,
                          uint32_t lifetimeMs);
// "<name>.7z" at "Data", automatic order, 15 s.
bool MountDataArchive(const char* name);
// Each frame: releases the archives whose lifetime is over. Never waits for
// the lock; when another thread holds it, the next frame tries again.
void ExpireArchives();
// The next ExpireArchives releases every archive.
void RequestReleaseArchives();
bool IsArchiveInMemory(const char* archivePath);
// The clock of the archive lifetimes; null restores the monotonic clock.
void SetArchiveClock(MillisecondClock clock);

// ---- The backend, under the file-system lock.
void MountInBackend(const char* mountPoint, IFileSystem* fileSystem);
void UnmountFromBackend(IFileSystem* fileSystem);
tov::CriticalSection& GetFileSystemLock();

// ---- Packages.
// A new mount table with the order holding the package and, above it, the
// patches "PatchUpdate/<name>.delta" (over the package) and the archive
// "PatchUpdate/<name>.new" when they open. Null without a package.
IFileSystem* MountPackageWithPatches(IFileSystem* package, const char* packageName, uint32_t order);
// Opens "NativeExe/<name>.psarc", names it by its "PACKAGE_ID" text and
// registers it (with its patches) as a fixed content mount. False, with a
// log line, when the archive or its id is missing or the id is not a plain
// name ([A-Za-z0-9_-]).
bool MountNativePackage(const char* name, uint32_t order, IFileSystemPtr* out);
// The package ids that may become part of a mount path.
bool IsPlainPackageId(const char* text);
// The archive's "PACKAGE_ID" text, blanks and line ends cut from its end;
// false when it is missing, longer than maxBytes or not a plain name.
bool ReadPackageId(IFileSystem* archive, uint32_t maxBytes, tov::utf8string& id);

// ---- The bass pack.
// What the bass pack needs of the session; the music service installs it.
class IBassPackHost {
public:
    virtual ~IBassPackHost() = default;
    // The content database loads the manifests it held back for the pack.
    virtual void LoadQueuedManifests() = 0;
    // Career progression refreshes the player's instrument choice (0, 1).
    virtual void RefreshInstrumentChoice(int32_t player) = 0;
    // The music service shows its menus.
    virtual bool IsMenuActive() = 0;
    // The audio service loads a sound bank.
    virtual void LoadSoundBank(const char* bankName) = 0;
};
void SetBassPackHost(IBassPackHost* host);
// Each frame (the downloadable-content service): mounts the pack the first
// time and declares it ready once its manifests are in.
void UpdateBassPack();
void TryMountBassPack();
// With a file system: registers it as the content mount "BassPack" and mounts
// it at "Data". With or without: the pack is pending.
void MountBassPack(IFileSystem* fileSystem);
void LoadBassBanks();
bool IsBassPackPending();
bool IsBassPackReady();
bool WasBassPackMountAttempted();
bool IsBassPackReadyOrPending();
// True once after the pack became ready; taking the notice clears it. The
// profiles' checks against the bass content run when it is taken, on a
// frame of their own rather than inside the content service's step.
bool TakeBassPackReadyNotice();

// ---- The frontend: what every file open of the program sees.
bool FrontendFileExists(const char* path);
IFilePtr OpenFrontendFile(const char* path);

// The frontend's in-memory layer: the buffer served at the path (whatever
// its case and separators) above every mount, in place of what it held; null
// removes it. False while nothing is mounted (a buffer nobody holds goes).
bool SetMemoryLayerFile(const char* path, MemoryBuffer* buffer);

// ---- Native access.
// Set when "NativeExe/Config.enc" was served: from then on the program's own
// folders are read only through their mounts.
bool IsNativeContentRestricted();
// Whether a native open of the path is refused while the restriction is on.
bool IsRestrictedNativePath(const char* path);
