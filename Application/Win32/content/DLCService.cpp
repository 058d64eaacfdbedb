// The downloadable-content service.
//
// Index: service steps; the scan and the package step; reading a package;
// mounting its packs; the base tick and the graphs; content requests.
#include "Application/Win32/content/DLCService.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "Application/Win32/content/ContentMounts.h"
#include "Application/Win32/content/FileCollection.h"
#include "Application/Win32/content/FileSystemSetup.h"
#include "Application/Win32/content/GraphAssetFactory.h"
#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/music/MusicService.h"
#include "data/saves/SaveCompression.h"
#include "game/online/platform/SteamService.h"
#include "data/json/JSONAssetFactory.h"
#include "data/saves/SaveCipher.h"
#include "game/presentation/localization/Localization.h"
#include "files/MemoryBuffer.h"
#include "files/MemoryFile.h"
#include "files/PsarcFileSystem.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/AssetWeb/AssetWebGraph.h"
#include "tov/Assets/AssetWeb/AssetWebVocabulary.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Files/FilePath.h"
#include "tov/Files/NativePath.h"
#include "tov/Log/Log.h"
#include "tov/Memory/Memory.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

TOV_IMPLEMENT_CLASS(TQDLCService, tov::ISystemService)
TOV_IMPLEMENT_CLASS(TQDLCService_Steam, TQDLCService)

namespace {

// The graph factory's answers, and the manager's own when a load failed.
const tov::MessageHandler<tov::AssetLoadResponse, TQDLCService> s_graphAnswer(
    GraphAssetFactory::Response::kClassID, &TQDLCService::OnGraphLoaded);
// OnGraphLoaded serves both records, because a failed load is answered with the manager's plain
// response class and would not match the factory's own class id. The method tells the two apart
// with a dynamic_cast.
const tov::MessageHandler<tov::AssetLoadResponse, TQDLCService> s_failedAnswer(
    tov::AssetLoadResponse::kClassID, &TQDLCService::OnGraphLoaded);

constexpr const char* kSignatureSuffix = ".sig";

// 0 fails the start-up, 1 waits, 2 goes on.
int32_t WaitFor(const tov::ServiceManager& services, tov::ClassID id) {
    const int32_t state = services.GetSystemServiceState(id);
    if (state == 0) return tov::kStepFailed;
    // Any state that is neither 0 nor initialized counts as still starting, so OnInit passes the
    // pending answer on and checks again when it is next called.
    return state < tov::kServiceInitialized ? tov::kStepPending : tov::kStepComplete;
}

// A pack's bank has loaded or failed (the bank thread).
void OnPackBankLoaded(const char* bankName, int32_t result, void*) {
    // This runs on the bank thread, so it logs and touches no member of the service. A bank that
    // fails here does not undo the pack's mount or its release.
    if (result != 0) {
        TOV_LOG(tov::kLogErr1, "downloadable content: bank %s did not load (%d)", bankName,
                static_cast<int>(result));
    }
}

bool EndsWith(const tov::utf8string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    // The length test comes first because the subtraction in the next line would wrap around for a
    // text shorter than the suffix. The comparison is exact, so case matters.
    return text.size() >= length &&
           std::memcmp(text.data() + text.size() - length, suffix, length) == 0;
}

// A whole native file, up to a size; false when it is missing, unreadable or
// larger.
bool ReadNativeFile(const tov::utf8string& path, uint64_t limit, TQSaveBytes& bytes) {
    bytes.clear();
    const tov::utf8string native = tov::ToNativePath(path.c_str());
    const int descriptor = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat info;
    // The size is compared with the limit before anything is allocated, so an oversized file costs
    // no memory. A folder or device that opens successfully is refused here as well.
    bool ok = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<uint64_t>(info.st_size) <= limit;
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        // One read may deliver fewer bytes than asked for, hence the loop. End of file and errors
        // both leave it, and the count is then compared with the expected size, so a file that
        // shrinks meanwhile gives false.
        while (done < bytes.size()) {
            const ssize_t got = read(descriptor, bytes.data() + done, bytes.size() - done);
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        ok = done == bytes.size();
    }
    close(descriptor);
    // After false the vector may hold a partly filled buffer, so a caller must look at the answer
    // before using the bytes.
    return ok;
}

}  // namespace

TQDLCService::TQDLCService() {
    m_priority = tov::kDefaultServicePriority;
    // The built-in key is the starting value; ReadSettings replaces it only when the setting
    // parses.
    std::memcpy(m_packageKey, DefaultPackageKey(), sizeof(m_packageKey));
}

TQDLCService::~TQDLCService() = default;

TQDLCService* TQDLCService::Find(const tov::ServiceManager* manager) {
    // Registered under the platform's class id, found as the base.
    const tov::ISystemService* service =
        manager != nullptr ? manager->GetSystemService(TQDLCService_Steam::kClassID) : nullptr;
    void* adjusted = nullptr;
    if (service == nullptr || !service->QueryInterface(kClassID, &adjusted)) return nullptr;
    // The cast from void* is correct only because QueryInterface was asked for this very class id
    // and wrote the pointer that belongs to it. Passing the ISystemService pointer through void*
    // instead would skip any base-class adjustment.
    return static_cast<TQDLCService*>(adjusted);
}

//===--- Service steps ---------------------------------------------------===//

int32_t TQDLCService::OnInit() {
    tov::ServiceManager* services = GetManager();
    if (services == nullptr) return tov::kStepFailed;
    // The locator first: once it runs, a mount's graph is asked for by this
    // service instead of waiting in the locator's start-up queue.
    for (tov::ClassID id : {DatabaseService::kClassID, TQMusicService::kClassID,
                            TQSteamService::kClassID, tov::kAssetLocatorServiceClassID}) {
        // The services are checked in list order and the first one that is not complete ends the
        // call. Nothing has been registered by then, so OnInit can be repeated until all four are
        // up.
        const int32_t answer = WaitFor(*services, id);
        if (answer == tov::kStepFailed) {
            TOV_LOG(tov::kLogErr0, "downloadable content: service 0x%08X is missing", id);
        }
        if (answer != tov::kStepComplete) return answer;
    }
    // The flag keeps a repeated OnInit from subscribing and registering the factories twice. It is
    // set only at the end of the block, so when the message service is missing OnShutdown finds
    // nothing to take back.
    if (!m_started) {
        ReadSettings();
        m_messages = services->GetSystemServiceAs<tov::MessageService>();
        if (m_messages == nullptr) return tov::kStepFailed;
        m_jsonCategory = tov::AssetLocatorService::MakeResponseCategory();
        m_messages->Subscribe(this, &m_jsonCategory, 0, false);
        m_jsonFactory = new JSONFactory();
        tov::AssetFactoryManager::RegisterAssetFactory(m_jsonCategory, m_jsonFactory);
        // The graphs get a category of their own, which is what OnGraphLoaded compares to
        // recognise its answers. It has to exist before BaseTick puts it into a load request.
        m_graphCategory = tov::AssetLocatorService::MakeResponseCategory();
        m_messages->Subscribe(this, &m_graphCategory, 0, false);
        m_graphFactory = new GraphAssetFactory();
        tov::AssetFactoryManager::RegisterAssetFactory(m_graphCategory, m_graphFactory);
        m_started = true;
    }
    m_scanRequested = true;
    return tov::kStepComplete;
}

void TQDLCService::ReadSettings() {
    auto* config = GetManager()->GetSystemServiceAs<tov::IConfigManager>();
    // A folder given through SetContentFolder before the start is kept. The default is worked out
    // ahead of the configuration check, so it also applies when there is no configuration service.
    if (m_contentFolder.empty()) {
        char executable[1024];
        if (tov::FilePath::GetExecutableDirectory(executable, sizeof(executable)))
            m_contentFolder = tov::FilePath::Combine(executable, "Content");
    }
    if (config == nullptr) return;
    // The texts are secrets of a kind: only whether they were taken is logged.
    const tov::utf8string packageKey = config->GetValueString(kPackageKeySetting);
    TQSaveCipher::Key key;
    if (!packageKey.empty()) {
        // The text is parsed into a local key and copied only on success, so a malformed setting
        // cannot leave m_packageKey half overwritten.
        if (TQParseKeyText(packageKey.c_str(), key)) {
            std::memcpy(m_packageKey, key, sizeof(m_packageKey));
        } else {
            TOV_LOG(tov::kLogErr1, "downloadable content: %s is not 64 hexadecimal digits; the "
                    "built-in key is used", kPackageKeySetting);
        }
    }
    const tov::utf8string publicKey = config->GetValueString(kPublicKeySetting);
    if (!publicKey.empty()) {
        // A malformed text leaves m_hasPublicKey as it was: a key given earlier through
        // SetPublicKey stays in use, and without one LoadPackage opens nothing.
        if (TQParseKeyText(publicKey.c_str(), key)) {
            std::memcpy(m_publicKey, key, sizeof(m_publicKey));
            m_hasPublicKey = true;
        } else {
            TOV_LOG(tov::kLogErr1, "downloadable content: %s is not 64 hexadecimal digits",
                    kPublicKeySetting);
        }
    }
}

// A key set before OnInit is replaced when the configuration holds a valid one, since ReadSettings
// runs later and writes the same member.
void TQDLCService::SetPublicKey(const uint8_t (&key)[kPackageKeySize]) {
    std::memcpy(m_publicKey, key, sizeof(m_publicKey));
    m_hasPublicKey = true;
}

int32_t TQDLCService::OnTick() {
    BaseTick();
    // The package step stands before the scan, so a new list is first touched on the following
    // tick. With three packages, tick 1 scans, ticks 2 to 4 open one each, and tick 5 finds the
    // queue empty and closes the list. A scan requested in between then runs in tick 5.
    if (m_packageListLoaded) StepPackages();
    if (m_scanEnabled && m_scanRequested) Scan();
    // With no list under way there is no package left to wait for, so the platform names are
    // dropped at once. While a list is being worked through they stay until StepPackages reaches
    // its end.
    if (m_contentRequestPending && !m_packageListLoaded) {
        tov::ScopedLock lock(m_lock);
        m_platformDependencies.clear();
    }
    m_contentRequestPending = false;
    return tov::kStepPending;
}

int32_t TQDLCService::OnShutdown() {
    m_cache.clear();
    // The record belongs to the registry, so the pointer is only forgotten here, not deleted. An
    // answer that still arrives is ignored by OnGraphLoaded because no job is set.
    m_graphJob = nullptr;
    if (m_started) {
        tov::AssetFactoryManager::UnregisterAssetFactory(m_jsonCategory);
        tov::AssetFactoryManager::UnregisterAssetFactory(m_graphCategory);
        if (m_messages != nullptr) {
            m_messages->Unsubscribe(this, &m_jsonCategory, false);
            m_messages->Unsubscribe(this, &m_graphCategory, false);
        }
        m_jsonFactory = nullptr;
        m_graphFactory = nullptr;
        m_messages = nullptr;
        // Clearing the flag lets a later OnInit read the settings and register everything again,
        // with new categories.
        m_started = false;
    }
    return tov::kStepComplete;
}

void TQDLCService::EnableScan(bool enabled) {
    m_scanEnabled = enabled;
    // Switching on also requests a scan, while switching off keeps a request for later. A list
    // that is already loaded is still worked through, since OnTick checks the flag for Scan alone.
    if (enabled) m_scanRequested = true;
}

//===--- The scan and the package step -----------------------------------===//

void TQDLCService::Scan() {
    // The list being worked through is finished first.
    if (m_packageListLoaded) return;
    std::vector<tov::utf8string> found;
    CollectFilesFresh(m_contentFolder, ".dat", found);
    m_queue.clear();
    for (const tov::utf8string& path : found) {
        // The signatures beside the packages are no packages.
        if (!EndsWith(path, kSignatureSuffix)) m_queue.push_back(path);
    }
    m_packageListLoaded = true;
    // This is set even when no package was found; otherwise a machine without packages would never
    // satisfy the readiness test in BaseTick. It says that the folder was listed, not that the
    // packages were opened.
    m_scanDone = true;
    m_scanRequested = false;
    TOV_LOG(tov::kLogLvl0, "downloadable content: %zu packages in %s", m_queue.size(),
            m_contentFolder.c_str());
}

void TQDLCService::StepPackages() {
    // The end of the list is noticed one tick after the last package was opened. Clearing
    // m_packageListLoaded is what allows the next Scan to build a new queue.
    if (m_queue.empty()) {
        m_packageListLoaded = false;
        {
            tov::ScopedLock lock(m_lock);
            m_platformDependencies.clear();
        }
        m_contentRequestPending = false;
        return;
    }
    // The path is copied because pop_back destroys the element it came from. Taking from the back
    // means that the package found last is opened first.
    const tov::utf8string path = m_queue.back();
    m_queue.pop_back();
    OpenPackage(path);
}

void TQDLCService::OpenPackage(const tov::utf8string& path) {
    IFilePtr package = LoadPackage(path);
    if (package) MountPacks(package.Get(), path);
}

//===--- Reading a package -----------------------------------------------===//

IFilePtr TQDLCService::LoadPackage(const tov::utf8string& path) {
    const tov::utf8string name = tov::FilePath::GetFileName(path);
    // A hit skips the disk, the signature check and the deciphering. That holds because an entry
    // is added only at the end of this method, after its signature was verified.
    for (const CachedPackage& cached : m_cache) {
        if (cached.name == name) return cached.file;
    }
    // Without a public key nothing can be verified, so the method leaves before reading anything.
    // Since this is reached for each queued package, m_keyLogged limits the message to one line.
    if (!m_hasPublicKey) {
        if (!m_keyLogged) {
            TOV_LOG(tov::kLogErr1, "downloadable content: no %s is set; packages are not opened",
                    kPublicKeySetting);
            m_keyLogged = true;
        }
        return IFilePtr();
    }
    TQSaveBytes bytes;
    TQSaveBytes signature;
    if (!ReadNativeFile(path, kMaxPackageBytes, bytes)) {
        TOV_LOG(tov::kLogErr1, "downloadable content: %s cannot be read; skipped", path.c_str());
        return IFilePtr();
    }
    // The package as stored is what its publisher signed.
    if (!ReadNativeFile(path + kSignatureSuffix, kPackageSignatureSize, signature) ||
        signature.size() != kPackageSignatureSize ||
        !VerifyPackageSignature(m_publicKey, bytes.data(), bytes.size(),
                                *reinterpret_cast<const uint8_t(*)[kPackageSignatureSize]>(
                                    signature.data()))) {
        // A missing, short, oversized or wrong signature all end here. The read accepts files
        // below the limit too, so the exact size is tested as well before the bytes are viewed as
        // a fixed array.
        TOV_LOG(tov::kLogErr1, "downloadable content: %s is not signed by the publisher; skipped",
                path.c_str());
        return IFilePtr();
    }
    if (bytes.size() > UINT32_MAX) return IFilePtr();
    // Whole blocks are deciphered; a shorter tail stays as stored.
    const uint32_t whole = static_cast<uint32_t>(bytes.size() / TQSaveCipher::kBlockSize) *
                           TQSaveCipher::kBlockSize;
    // The plain text overwrites the stored bytes, so this step must stay behind the signature
    // check, which covers the enciphered form.
    TQSaveCipher(m_packageKey).DecipherInPlace(whole, bytes.data());
    // The cached file outlives the local vector, so its bytes move to a block that the memory
    // buffer releases through FreeMallocedData. At least one byte is requested, so that null can
    // only mean that the allocation failed.
    void* data = tov::Malloc(bytes.empty() ? 1 : bytes.size());
    if (data == nullptr) return IFilePtr();
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    MemoryBufferPtr buffer(
        MemoryBuffer::Create(data, static_cast<uint32_t>(bytes.size()), 0,
                             &MemoryBuffer::FreeMallocedData, nullptr));
    IFilePtr file(MemoryFile::Create(buffer.Get()));
    // The entry that was loaded first goes, and a hit does not renew an entry's place. After A, B
    // and C, loading D drops A even if A was used a moment ago.
    if (m_cache.size() == kCachedPackages) m_cache.erase(m_cache.begin());
    m_cache.push_back(CachedPackage{name, file});
    return file;
}

//===--- Mounting its packs ----------------------------------------------===//

void TQDLCService::ParsePackageList(
    const char* text, size_t size,
    std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>>& packs) {
    packs.clear();
    size_t start = 0;
    // The text "A\r\n\nB" gives "A" and "B": the first line loses its "\r", the second is empty
    // and skipped, and the last needs no closing line break.
    while (start < size) {
        size_t end = start;
        while (end < size && text[end] != '\n') ++end;
        tov::utf8string line;
        // The limit counts kept characters, so a dropped "\r" uses up none of it. The rest of an
        // overlong line is discarded rather than becoming another name, because the next start is
        // derived from the line's end and not from this index.
        for (size_t i = start; i < end && line.size() < kMaxPackNameLength; ++i) {
            if (text[i] != '\r') line += text[i];
        }
        if (!line.empty()) packs.push_back(line);
        start = end + 1;
    }
}

void TQDLCService::MountPacks(IFile* package, const tov::utf8string& path) {
    IFileSystemPtr archive(PsarcFileSystem::Create(package, kOrderContentFolders));
    if (!archive) {
        TOV_LOG(tov::kLogErr1, "downloadable content: %s is no package archive; skipped",
                path.c_str());
        return;
    }
    IFilePtr listFile = OpenFileCounted(archive.Get(), kPackageList);
    if (!listFile) {
        TOV_LOG(tov::kLogErr1, "downloadable content: %s has no %s; skipped", path.c_str(),
                kPackageList);
        return;
    }
    tov::utf8string text(listFile->GetSize(), '\0');
    // The string is first sized for the whole file and then cut to the number of bytes Read
    // delivered, so the parser never sees the zero padding of a short read.
    text.resize(listFile->Read(text.data(), static_cast<uint32_t>(text.size())));
    std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>> packs;
    ParsePackageList(text.data(), text.size(), packs);
    for (const tov::utf8string& pack : packs) {
        const tov::utf8string member(tov::utf8string::kFormatted, "%s.psarc", pack.c_str());
        IFilePtr packFile = OpenFileCounted(archive.Get(), member.c_str());
        if (!packFile) {
            TOV_LOG(tov::kLogErr2, "downloadable content: %s lists %s, which it lacks",
                    path.c_str(), pack.c_str());
            continue;
        }
        IFileSystemPtr nested(PsarcFileSystem::Create(packFile.Get(), kOrderContentFolders));
        tov::utf8string id;
        if (!nested || !ReadPackageId(nested.Get(), kMaxPackageIdBytes, id)) {
            TOV_LOG(tov::kLogErr1,
                    "downloadable content: pack %s of %s has no usable PACKAGE_ID; the rest of "
                    "its list is skipped",
                    pack.c_str(), path.c_str());
            // Unlike a missing pack, which is passed over, an unusable id ends the whole list.
            // Packs mounted earlier in the loop stay mounted.
            return;
        }
        ContentMountRecord* record = AddContentMount(id.c_str(), nested.Get(), false);
        // No record means that the id is already taken, for example when a second scan meets the
        // same package again. The pack is then neither mounted nor announced twice.
        if (record == nullptr) continue;
        TOV_LOG(tov::kLogLvl0, "downloadable content: pack %s mounted under %s", id.c_str(),
                record->mountPath.c_str());
        // This covers packs that are mounted after the profile asked for them;
        // RequestProfileContent does the same for packs already present. TakeNewMount prefers
        // mounts marked this way.
        if (IsContentRequested(id)) MarkNamedContentDone(id.c_str());
        // While the queue is open, the documents are loaded and the content is released right
        // here. Once it has closed, both happen in OnGraphLoaded after the graph's answer.
        if (IsAssetGraphQueueOpen()) {
            // The locator has no metadata to merge into yet: the graph waits
            // in its start-up queue, and the documents need not wait for it.
            // Without "AssetWeb.Path" the locator is never configured and the
            // graph never loads: worth a line.
            QueueAssetGraphOf(record);
            TOV_LOG(tov::kLogLvl0,
                    "downloadable content: the graph of %s waits for the asset locator's "
                    "metadata (AssetWeb.Path)",
                    record->name.c_str());
            if (DatabaseService* database = DatabaseService::Find(GetManager()))
                database->LoadPackContent(record->name, record->mountPath);
            // The release follows the database load because a released entry without dependencies
            // is deleted by the next prune, and the request for that pack then counts as answered.
            MarkNamedContentReleased(record->name.c_str());
        }
    }
}

//===--- The base tick and the graphs ------------------------------------===//

void TQDLCService::BaseTick() {
    UpdateBassPack();
    // Only one graph is under way at a time. The job stays set from here until OnGraphLoaded
    // clears it, so several new mounts are served one after another.
    if (m_graphJob == nullptr) {
        m_graphJob = TakeNewMount();
        if (m_graphJob != nullptr && m_messages != nullptr) {
            ApplyShaderStamps(m_graphJob);
            const tov::utf8string urn(tov::utf8string::kFormatted, "%s/AggregateGraph.nt",
                                      m_graphJob->mountPath.c_str());
            tov::SmartPointer<tov::AssetLoadRequest> request =
                new tov::AssetLoadRequest(urn, m_graphCategory, urn, true, false, false);
            // The answer comes back under m_graphCategory on a later tick, which is why the mount
            // is remembered in m_graphJob until then.
            m_messages->PostNextTick(request, tov::AssetFactoryManagerCategory, false);
        }
    }
    // Pruning comes before the two checks below, so a pack released since the last tick can leave
    // the requested set and make the content ready within this same tick.
    PruneNamedContent();
    {
        tov::ScopedLock lock(m_lock);
        // Requested names are held back as long as platform names are outstanding, because a pack
        // that has no entry yet may still come from a package waiting in the queue.
        if (m_platformDependencies.empty()) {
            SatisfyDependency(kBassPackPlaceholder);
            // A name without an entry has either finished loading or was never mounted, and both
            // count as answered. The loop continues from the iterator that erase returns, since
            // the erased one is no longer valid.
            for (auto name = m_requestedContent.begin(); name != m_requestedContent.end();) {
                name = HasNamedContent(name->c_str()) ? std::next(name)
                                                      : m_requestedContent.erase(name);
            }
        }
    }
    if (!m_contentReady) {
        tov::ScopedLock lock(m_lock);
        // All of these must hold together. The scan flag keeps a request made before the first
        // scan from being answered too early, and only RequestProfileContent takes the readiness
        // back.
        if (m_scanDone && m_requestedContent.empty() && m_platformDependencies.empty() &&
            !IsBassPackPending()) {
            m_contentReady = true;
        }
    }
}

void TQDLCService::OnGraphLoaded(tov::AssetLoadResponse* response, const tov::Category& category) {
    // Answers of the other category, and any that arrive when no job is set, are dropped here
    // before the job is touched.
    if (response == nullptr || category != m_graphCategory || m_graphJob == nullptr) return;
    ContentMountRecord* record = m_graphJob;
    // A failed graph releases its mount too: otherwise no later pack would
    // ever have its graph asked for.
    m_graphJob = nullptr;
    // The manager's plain failure response is not a factory response, so the cast gives null and
    // the graph stays null, which leads into the failure branch.
    auto* answer = dynamic_cast<GraphAssetFactory::Response*>(response);
    const tov::AssetWebGraph* graph = answer != nullptr ? answer->GetGraph() : nullptr;
    if (response->GetResult() != tov::kAssetLoadLoaded || graph == nullptr) {
        TOV_LOG(tov::kLogErr1, "downloadable content: the graph of %s did not load (%d)",
                record->name.c_str(), response->GetResult());
        // A pack without a graph must still be released, or its entry would stay and a profile
        // that requested it would never become ready. Its documents and banks are not loaded in
        // this case.
        MarkNamedContentReleased(record->name.c_str());
        return;
    }
    tov::ServiceManager* services = GetManager();
    if (auto* locator = services->GetSystemServiceAs<tov::AssetLocatorService>())
        locator->MergeGraph(*graph);
    if (DatabaseService* database = DatabaseService::Find(services))
        database->LoadPackContent(record->name, record->mountPath);
    TOV_LOG(tov::kLogLvl0, "downloadable content: graph of %s merged", record->name.c_str());
    // The pack's localization tables.
    if (TQMusicService* session = TQMusicService::GetSession();
        session != nullptr && session->GetLocalization() != nullptr)
        session->GetLocalization()->LoadTablesFromGraph(*graph);
    LoadGraphBanks(*graph, record->name);
    // The release comes last so that the entry disappears only after the metadata, documents and
    // localization tables were handled and the banks were asked for.
    MarkNamedContentReleased(record->name.c_str());
}

void TQDLCService::ListGraphBanks(
    const tov::AssetWebGraph& graph,
    std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>>& banks) {
    constexpr size_t kExtensionLength = 4;  // ".bnk"
    for (const tov::AssetWebTriple& triple : graph.GetTriples()) {
        if (triple.predicate != tov::kAssetWebRelPath) continue;
        const char* path = triple.object.c_str();
        const size_t length = std::strlen(path);
        // The length is tested first, since a path shorter than four characters would otherwise
        // put the pointer before its start.
        if (length < kExtensionLength || strcasecmp(path + length - kExtensionLength, ".bnk") != 0)
            continue;
        const char* name = path;
        for (const char* at = path; *at != '\0'; ++at) {
            // Both kinds of separator count, so "Audio/Pack\Drums.BNK" gives "Drums.BNK" with its
            // case kept.
            if (*at == '/' || *at == '\\') name = at + 1;
        }
        const tov::utf8string bank(name);
        if (bank.size() == kExtensionLength) continue;  // nothing before ".bnk"
        // Duplicates are found by exact comparison: the same file name in two folders is listed
        // once, while names that differ only in case are both kept.
        if (std::find(banks.begin(), banks.end(), bank) == banks.end()) banks.push_back(bank);
    }
}

void TQDLCService::LoadGraphBanks(const tov::AssetWebGraph& graph, const tov::utf8string& pack) {
    std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>> banks;
    ListGraphBanks(graph, banks);
    if (banks.empty()) return;
    AudioService* audio = TQMusicService::GetAudioService();
    // Missing audio costs the pack only its banks; OnGraphLoaded still goes on to release it.
    if (audio == nullptr) {
        TOV_LOG(tov::kLogErr2, "downloadable content: no audio service for the %zu banks of %s",
                banks.size(), pack.c_str());
        return;
    }
    for (const tov::utf8string& bank : banks) {
        // Only a bank that cannot be found is reported here. The result of a load that did start
        // arrives later in OnPackBankLoaded.
        if (audio->LoadBank(bank.c_str(), &OnPackBankLoaded, nullptr) == kBankUnknown) {
            TOV_LOG(tov::kLogErr1, "downloadable content: bank %s of %s is nowhere to be found",
                    bank.c_str(), pack.c_str());
        }
    }
}

//===--- Content requests -----------------------------------------------===//

void TQDLCService::RequestProfileContent(const DatabaseStringSet& content,
                                         const DatabaseStringSet& platform) {
    tov::ScopedLock lock(m_lock);
    // Names are added to those of earlier requests rather than replacing them, so readiness waits
    // for all that are still outstanding.
    for (const tov::utf8string& name : content) m_requestedContent.insert(name);
    for (const tov::utf8string& name : platform) m_platformDependencies.insert(name);
    // Two empty lists with nothing outstanding leave the readiness untouched, so such a profile
    // does not have to wait for another tick.
    if (!m_requestedContent.empty() || !m_platformDependencies.empty()) m_contentReady = false;
    // Requested packs are handed out before the others.
    for (const tov::utf8string& name : m_requestedContent) {
        if (HasNamedContent(name.c_str())) MarkNamedContentDone(name.c_str());
    }
    // The next OnTick consumes this flag: it drops the platform names if no package list is being
    // worked through.
    m_contentRequestPending = true;
}

bool TQDLCService::IsContentReady() {
    tov::ScopedLock lock(m_lock);
    return m_contentReady;
}

bool TQDLCService::IsContentRequested(const tov::utf8string& name) {
    tov::ScopedLock lock(m_lock);
    return m_requestedContent.count(name) != 0;
}
