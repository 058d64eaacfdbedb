// The downloadable-content service: packages (".dat" files below the
// executable's "Content" folder) are enciphered package archives that list
// their content packs in "PackageList.txt"; each pack is a nested package
// archive named "<pack>.psarc" with its id in "PACKAGE_ID", and is mounted as
// the content mount "Data/ContentMounts/<id>". For each new mount the pack's
// "AggregateGraph.nt" is loaded through the asset loader and merged into the
// asset locator's metadata, and the content database loads the pack's
// documents. A signed-in profile's content request is ready once the packs
// it names are mounted or known to be missing.
//
// Only packages whose detached signature ("<package>.sig", 64 bytes of
// Ed25519) verifies against the setting "DLC.PublicKey" (64 hexadecimal
// digits) are opened: without the setting no package is mounted. The cipher
// key of the packages is "DLC.PackageKey", or the built-in one; it only
// keeps the archives from being read at a glance and is never logged.
//
// Road of a package, one step per frame: scan -> the last queued package is
// read, checked and deciphered (the last three stay cached) -> its packs are
// mounted -> one new mount at a time has its graph requested -> the graph's
// answer merges it, hands the pack to the database and loads the sound banks
// the graph names.
//
// Main thread; the name sets and the readiness are kept under the service's
// lock as its callers on other threads expect.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "data/database/DatabaseService.h"
#include "files/IFile.h"
#include "files/PackageSignature.h"
#include "tov/Messages/Category.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"
#include "tov/Threads/CriticalSection.h"

class GraphAssetFactory;
class JSONFactory;
struct ContentMountRecord;
namespace tov {
class AssetLoadResponse;
class AssetWebGraph;
class MessageService;
}  // namespace tov

class TQDLCService : public tov::ISystemService {
    TOV_DECLARE_CLASS(TQDLCService, 0x01000610)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr const char* kPublicKeySetting = "DLC.PublicKey";
    static constexpr const char* kPackageKeySetting = "DLC.PackageKey";
    static constexpr const char* kPackageList = "PackageList.txt";
    // Characters of a "PackageList.txt" line that name a pack.
    static constexpr uint32_t kMaxPackNameLength = 127;
    static constexpr uint32_t kMaxPackageIdBytes = 511;
    static constexpr size_t kCachedPackages = 3;
    // A package larger than this is not read into memory.
    static constexpr uint64_t kMaxPackageBytes = 1ull << 30;
    static constexpr const char* kBassPackPlaceholder = "WaitingForBassPackPlaceholder";

    TQDLCService();
    ~TQDLCService() override;

    // The service registered under TQDLCService_Steam's class id, or null.
    static TQDLCService* Find(const tov::ServiceManager* manager);

    // Waits for the database, the music service and the platform service.
    int32_t OnInit() override;
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "TQDLCService"; }

    void RequestScan() { m_scanRequested = true; }
    void EnableScan(bool enabled);

    // The sign-in flow hands over a profile's two package lists.
    void RequestProfileContent(const DatabaseStringSet& content, const DatabaseStringSet& platform);
    bool IsContentReady();
    bool IsContentRequested(const tov::utf8string& name);

    // The answer of the graph factory for the current mount.
    void OnGraphLoaded(tov::AssetLoadResponse* response, const tov::Category& category);

    // ---- For tests and tools.
    // The folder scanned; "<executable folder>\Content" by default.
    void SetContentFolder(const tov::utf8string& folder) { m_contentFolder = folder; }
    void SetPublicKey(const uint8_t (&key)[kPackageKeySize]);
    bool IsScanDone() const { return m_scanDone; }
    bool IsPackageListLoaded() const { return m_packageListLoaded; }
    size_t GetCachedPackageCount() const { return m_cache.size(); }
    const tov::utf8string& GetCachedPackageName(size_t index) const { return m_cache[index].name; }

    // "<pack>" for each line of a package list: the line up to its "\n", a
    // "\r" dropped, at most kMaxPackNameLength characters. Empty lines are
    // skipped.
    static void ParsePackageList(const char* text, size_t size,
                                 std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>>& packs);

    // The sound banks a pack's graph names: the file name of every "relpath"
    // that ends in ".bnk" (any case), once each, in the graph's order.
    static void ListGraphBanks(
        const tov::AssetWebGraph& graph,
        std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>>& banks);

private:
    struct CachedPackage {
        tov::utf8string name;
        IFilePtr file;  // the deciphered archive in memory
    };
    using NameSet = std::set<tov::utf8string, std::less<>, tov::StdAllocator<tov::utf8string>>;

    void ReadSettings();
    void Scan();
    void StepPackages();
    void OpenPackage(const tov::utf8string& path);
    // The deciphered package from the cache or the disk; none when it cannot
    // be read or its signature does not verify.
    IFilePtr LoadPackage(const tov::utf8string& path);
    void MountPacks(IFile* package, const tov::utf8string& path);
    void LoadGraphBanks(const tov::AssetWebGraph& graph, const tov::utf8string& pack);
    void BaseTick();

    tov::SmartPointer<tov::MessageService> m_messages;
    tov::Category m_jsonCategory;
    tov::Category m_graphCategory;
    tov::SmartPointer<JSONFactory> m_jsonFactory;
    tov::SmartPointer<GraphAssetFactory> m_graphFactory;
    bool m_started = false;

    bool m_scanRequested = false;
    bool m_scanEnabled = true;
    bool m_scanDone = false;
    bool m_packageListLoaded = false;  // a scanned list is being worked through
    bool m_contentRequestPending = false;
    bool m_contentReady = true;

    tov::utf8string m_contentFolder;
    std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>> m_queue;  // full paths
    std::vector<CachedPackage, tov::StdAllocator<CachedPackage>> m_cache;      // oldest first
    ContentMountRecord* m_graphJob = nullptr;  // the registry's record; null when idle

    bool m_hasPublicKey = false;
    uint8_t m_publicKey[kPackageKeySize] = {};
    uint8_t m_packageKey[32] = {};
    bool m_keyLogged = false;

    // Guards the two name sets and the readiness.
    tov::CriticalSection m_lock;
    NameSet m_requestedContent;
    NameSet m_platformDependencies;
};

class TQDLCService_Steam : public TQDLCService {
    TOV_DECLARE_CLASS(TQDLCService_Steam, 0x01000613)
public:
    const char* GetDisplayName() const override { return "TQDLCService_Steam"; }
};
