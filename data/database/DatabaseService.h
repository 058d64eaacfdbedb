// The content database: the service that owns the game's one JSON tree of
// static content ("Static"), the two local profiles ("Persistent") and state
// shared by menus, scripts and the game ("Transient"), fills it from load
// lists and manifests, and gives the rest of the game its accessors,
// messages, commands and entity bindings.
//
// Index of the implementation:
//   DatabaseService.cpp           lifecycle and the shape of the tree
//   DatabaseServiceLoading.cpp    load lists, documents, manifests, packages
//   DatabaseServiceAccessors.cpp  accessors, profile export, import and reset
//   DatabaseServiceMessages.cpp   messages, delayed messages, profile bindings
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>

#include "data/database/DatabaseCommandQueue.h"
#include "data/database/DatabaseEntityBinding.h"
#include "data/database/DatabaseEnvironment.h"
#include "data/database/DatabaseMessageSystem.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONPathBinding.h"
#include "tov/Messages/Category.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class AssetFactoryManager;
class AssetLoadResponse;
class MessageService;
class ServiceManager;
}  // namespace tov

class JSONArray;
class JSONFactory;
class JSONQuery;

using DatabaseStringSet =
    std::set<tov::utf8string, std::less<tov::utf8string>, tov::StdAllocator<tov::utf8string>>;

// Everything runs on the main thread; only the documents it requests are
// read and parsed on the asset loader thread, which is why the JSON library's
// thread-safe counting is on from the first request.
class DatabaseService : public tov::ISystemService, public IDatabaseBindingOwner {
    TOV_DECLARE_CLASS(DatabaseService, 0x0100060F)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // The Flash UI service, waited for when the environment has a UI.
    static constexpr tov::ClassID kFlashUIServiceClassID = 0x00A13100;
    static constexpr int32_t kPlayerCount = 2;
    // The instrument argument that means bass.
    static constexpr int32_t kInstrumentBass = 2;

    // The environment must outlive the service; null: the stand-alone one.
    explicit DatabaseService(IDatabaseEnvironment* environment = nullptr);
    ~DatabaseService() override;
    DatabaseService(const DatabaseService&) = delete;
    DatabaseService& operator=(const DatabaseService&) = delete;

    // The service registered with the manager, or null.
    static DatabaseService* Find(const tov::ServiceManager* manager);

    // ---- Lifecycle.
    int32_t OnPreInit() override;
    // Pending while a service it needs is still starting; failed when one is
    // not registered at all.
    int32_t OnInit() override;
    // The profile bindings, the command queue and the delayed messages.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "DatabaseService"; }

    // Appends a dotted profile member to what export, import and reset touch;
    // a name already listed is not added again.
    void AddPersistedProfileMember(const char* name);
    const DatabaseStringList& GetPersistedProfileMembers() const { return m_persistedMembers; }
    IDatabaseEnvironment& GetEnvironment() const { return *m_environment; }
    // The log module "DatabaseService", registered in OnPreInit.
    static uint16_t GetLogModule();

    // ---- Loading (DatabaseServiceLoading.cpp).
    // The document at the path when it reads and parses as an object.
    JSONObjectPtr LoadJSONObjectFile(const tov::utf8string& path) const;
    void LoadDocumentFile(const tov::utf8string& path);
    // Adds one document to the tree, once per path for the whole run.
    void AddDocument(JSONObject* document, const tov::utf8string& path, bool fromLoader);
    void LoadImmediateList();
    // Asks the asset loader for every document of the load list under the
    // folder. An entry that would leave the folder is refused.
    void RequestLoadList(const tov::utf8string& folder, const tov::utf8string& queue);
    void RequestLoad(const tov::utf8string& path, const tov::utf8string& queue);
    void RequestContentFolderLists();
    // A downloadable pack has been mounted at the folder: its documents are
    // requested, those its own "JSONLoadList.txt" names or else those of
    // the game's load list.
    void LoadPackContent(const tov::utf8string& packName, const tov::utf8string& folder);
    bool IsRedundantBassManifest(const tov::utf8string& path) const;
    void QueueForBassPack(const tov::utf8string& path, const tov::utf8string& queue);
    // The bass content pack has been mounted: requests what waited for it.
    void LoadQueuedManifests();
    // The answers of the asset factory manager (handler records of the
    // answer types bind them).
    void OnAssetLoaded(tov::AssetLoadResponse* response, const tov::Category& category);
    // The branch of the static root that a manifest model merges into; made
    // when missing for the five known models, null for any other.
    JSONObject* GetBranchForModel(const tov::utf8string& model);
    // "Data\" joined with a name.
    static tov::utf8string DataPath(const char* name);
    static bool IsBassPackDocument(const tov::utf8string& path);
    // False for an entry that leaves the folder it is joined to: a rooted
    // path, a drive, or ".." components that climb above the folder.
    static bool IsEntryInsideFolder(const tov::utf8string& entry);

    const DatabaseStringList& GetLoadList() const { return m_loadList; }
    const DatabaseStringSet& GetPendingLoads() const { return m_pendingLoads; }
    const DatabaseStringSet& GetLoadedDocuments() const { return m_loadedDocuments; }
    size_t GetQueuedManifestCount() const { return m_queuedManifests.size(); }
    size_t GetHeldBackCount() const { return m_heldBack.size(); }
    const tov::Category& GetResponseCategory() const { return m_responseCategory; }

    // ---- Static content (DatabaseServiceAccessors.cpp). New references, or
    // null when the value is missing or no object.
    JSONObjectPtr GetRoot() const;
    JSONObjectPtr GetUnlocks() const;
    JSONObjectPtr GetUnlockEntries() const;
    JSONObjectPtr GetSongs() const;
    JSONObjectPtr GetGuitarsRoot() const;
    JSONObjectPtr GetPreviews() const;
    JSONObjectPtr GetTonePresets() const;
    JSONObjectPtr GetPedals() const;
    JSONObjectPtr GetRanks(int32_t instrument) const;
    JSONObjectPtr GetTechniques() const;
    JSONObjectPtr GetStaticTimeline() const;
    JSONObjectPtr GetStatsConfig() const;
    JSONObjectPtr GetSongAttributes(const tov::ID128& songId) const;
    JSONObjectPtr FindTechniqueBySongAssetID(const tov::ID128& songAssetId) const;

    // ---- Transient state.
    JSONObjectPtr GetTransientRoot() const;
    JSONObjectPtr GetConfig() const;
    JSONObjectPtr GetTransientUI() const;
    JSONObjectPtr GetTransientMenuData() const;
    JSONObjectPtr GetMenuContext() const;
    // With a context: its copy merged into "MenuContext" (emptied first unless
    // keep is set); null removes "MenuContext".
    void SetMenuContext(JSONObject* context, bool keep);
    // Player 0 "LastSong", player 1 "LastSong_Player2", made when missing.
    JSONObjectPtr GetLastSongData(int32_t player);
    JSONObjectPtr GetGameStartCommand();
    void SetTransientMenuItem(const char* group, const char* item, JSONValue* value, bool keep);
    JSONObjectPtr GetTransientMenuItem(const char* group, const char* item) const;

    // ---- Profile state. Players are 0 and 1.
    JSONObjectPtr GetPersistentRoot() const;
    JSONObjectPtr GetProfile(int32_t player) const;
    JSONObjectPtr GetProfileSave(int32_t player) const;
    JSONObjectPtr GetProfileStats(int32_t player, int32_t instrument) const;
    JSONObjectPtr GetProfileTimeline(int32_t player, int32_t instrument) const;
    JSONObjectPtr GetPlayedDLCPreviewSongIDs(int32_t player) const;
    JSONObjectPtr GetEarnedFretvaultPointsKeys(int32_t player) const;
    void SetCurrentPlayNextOptions(int32_t player, JSONValue* value);
    JSONObjectPtr GetProfileMenuData(int32_t player);
    void SetProfileMenuItem(int32_t player, const char* group, const char* item, JSONValue* value,
                            bool keep);
    JSONObjectPtr GetProfileMenuItem(int32_t player, const char* group, const char* item) const;
    // Mode 1: guitar points (total minus bass, never below 0); mode 2: bass
    // points; any other mode: the total.
    uint64_t GetFretvaultPoints(int32_t player, int32_t mode) const;
    void AddFretvaultPoints(int32_t player, int32_t instrument, uint64_t amount, uint64_t cap);
    void GetPlatformPackageDependencies(int32_t player, DatabaseStringSet& names) const;
    void GetContentPackageDependencies(int32_t player, DatabaseStringSet& names) const;
    bool HasContentDependencies(int32_t player) const;
    // The persisted members of the profile as JSON text, appended to `out`.
    void ExportProfile(int32_t player, tov::utf8string& out) const;
    // A text that is no JSON object changes nothing and answers false;
    // otherwise the profile is reset and takes the persisted members.
    bool ImportProfile(const char* text, int32_t player);
    void ResetProfile(int32_t player);
    JSONObject* GetProfileDefaults() const { return m_profileDefaults; }

    // ---- Files, bindings and queries over the whole tree.
    bool WriteJSONFile(const tov::utf8string& path, const JSONValue* value) const;
    bool DumpToFile(const tov::utf8string& path) const;
    bool DumpTypesToFile(const tov::utf8string& path) const;
    bool DumpValuesToFile(const tov::utf8string& path) const;
    // Owned by the caller. Paths start at the whole tree ("Static.Songs...").
    JSONPathBinding* CreatePathBinding(const char* path) const;
    // Sort modes as JSONQuery's; unsorted by default.
    JSONQuery* CreateQuery(const char* path, const char* primarySort, const char* secondarySort,
                           int32_t sortMode = 0) const;
    // The whole tree (borrowed).
    JSONObject* GetTree() const { return m_root; }

    // ---- Messages, commands and profile bindings
    // (DatabaseServiceMessages.cpp).
    void RegisterMessageHandler(const char* channel, IDatabaseMessageHandler* handler);
    void UnregisterMessageHandler(const char* channel, IDatabaseMessageHandler* handler);
    void SendMessage(const char* channel, const tov::utf8string& message, JSONValue* payload);
    // Sent once the frame deltas since add up to the delay.
    void PostDelayedMessage(float delay, const char* channel, const tov::utf8string& message,
                            JSONValue* payload);
    size_t GetDelayedMessageCount() const { return m_delayedMessages.size(); }
    bool PostCommand(JSONObject* command);
    DatabaseCommandQueue* GetCommandQueue() const { return m_commandQueue; }
    // Null before set-up and after shutdown.
    DatabaseMessageSystem* GetMessageSystem() const { return m_messageSystem; }

    void RefreshProfileBinding(int32_t player);
    void LinkProfileSaveMembers(int32_t player);
    void UpdateProfileBinding(int32_t player);
    void ForceProfileRefresh(int32_t player);
    DatabaseEntityBinding* GetProfileBinding(int32_t player) const;
    void SetApplyProfile(int32_t player, bool apply);

    // The UI's "CloseDatabaseBridge".
    void OnCloseDatabaseBridge();

    // The unlock module's "UnlockAll" of the configuration, read on its
    // first lock test of this service and kept: -1 until then, else 0 or 1.
    int8_t& UnlockAllCache() { return m_unlockAllCache; }

private:
    struct DelayedMessage {
        float delay;  // seconds left
        tov::utf8string channel;
        tov::utf8string message;
        JSONValuePtr payload;  // may be null
    };
    using DelayedList = std::list<DelayedMessage, tov::StdAllocator<DelayedMessage>>;
    using QueuedManifests =
        std::map<tov::utf8string, tov::utf8string, std::less<tov::utf8string>,
                 tov::StdAllocator<std::pair<const tov::utf8string, tov::utf8string>>>;
    using HeldBackEntries =
        std::multimap<uint32_t, JSONValuePtr, std::less<uint32_t>,
                      tov::StdAllocator<std::pair<const uint32_t, JSONValuePtr>>>;

    // OnInit's steps after the dependencies are up.
    void BuildTree();
    void BuildProfileMembers();
    static void ReadLoadList(const tov::utf8string& path, DatabaseStringList& list);
    // The immediate and the requested load share the three cases.
    void LoadListEntry(const tov::utf8string& folder, const tov::utf8string& entry,
                       const tov::utf8string* queue);
    void RequestLoadAtStartup(const tov::utf8string& path);
    void HoldBackPackageRecords(JSONObject* document, const tov::utf8string& model);
    void RemoveSupersededRecords(JSONObject* branch, JSONObject* document,
                                 const tov::utf8string& model);
    void ReleaseHeldRecords();
    void AgeDelayedMessages(float delta);
    void RefreshPlayerProfile(int32_t player);
    JSONObject* GetProfileObject(int32_t player) const;
    JSONObject* GetTransientObject(const char* path) const;
    static void SetMenuItem(JSONObject* menuData, const char* group, const char* item,
                            JSONValue* value, bool keep);
    static JSONObjectPtr GetMenuItem(const JSONObject* menuData, const char* group,
                                     const char* item);

    IDatabaseEnvironment* m_environment;
    std::unique_ptr<IDatabaseEnvironment> m_ownedEnvironment;

    // The tree, from OnInit until OnShutdown.
    JSONObjectPtr m_root;
    std::unique_ptr<JSONPathBinding> m_staticBinding;         // "Static"
    std::unique_ptr<JSONPathBinding> m_unlocksBinding;        // "Static.Unlocks"
    std::unique_ptr<JSONPathBinding> m_unlockEntriesBinding;  // "Static.Unlocks.Entries"
    JSONObjectPtr m_profileDefaults;
    DatabaseEntityBindingPtr m_profileBindings[kPlayerCount];
    bool m_applyProfile[kPlayerCount] = {true, true};
    DatabaseCommandQueuePtr m_commandQueue;
    DatabaseMessageSystemPtr m_messageSystem;
    DatabaseStringList m_persistedMembers;
    DatabaseStringList m_loadList;
    DatabaseStringList m_deferredLoadList;
    DatabaseStringSet m_pendingLoads;
    DatabaseStringSet m_loadedDocuments;
    tov::SmartPointer<tov::MessageService> m_messageService;
    tov::SmartPointer<tov::AssetFactoryManager> m_assetFactoryManager;
    tov::SmartPointer<JSONFactory> m_factory;
    tov::Category m_responseCategory;
    DelayedList m_delayedMessages;
    QueuedManifests m_queuedManifests;
    HeldBackEntries m_heldBack;
    bool m_factoryRegistered = false;
    int8_t m_unlockAllCache = -1;
};

using DatabaseServicePtr = tov::SmartPointer<DatabaseService>;

// The text of a JSON string before its first '|' read as a 128-bit id (hex
// digits; blanks, tabs, braces and dashes ignored); the all-zero id when the
// value is no string or the text no id.
tov::ID128 JSONStringToID128(const JSONValue* value);
