// What the content database asks of the subsystems around it: the game
// session and its downloadable content, the game's data modules, career
// progression, online services, the Flash UI and the entity framework. The
// session passes its implementation to the database service; tests and tools
// pass their own, and the stand-alone one serves a program without them.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Math/ID128.h"
#include "tov/Memory/Memory.h"
#include "tov/Messages/Category.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class IMessage;
class ServiceManager;
}  // namespace tov

class DatabaseService;
class JSONObject;
struct lua_State;

// A script module opener, as the Lua runtime takes them.
using DatabaseScriptOpener = int (*)(lua_State* state);

using DatabaseStringList = std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>>;

// A content package that the downloadable-content registry reports mounted.
struct DatabaseContentPackage {
    tov::utf8string name;           // the package's name
    tov::utf8string contentFolder;  // "Data/ContentMounts/<name>"
};
using DatabaseContentPackages =
    std::vector<DatabaseContentPackage, tov::StdAllocator<DatabaseContentPackage>>;

// The 64-bit id of an entity of the entity framework; 0 is no entity.
using DatabaseEntityID = uint64_t;
constexpr DatabaseEntityID kInvalidDatabaseEntityID = 0;

// Property data types of the entity framework that the database converts.
enum DatabasePropertyType : uint32_t {
    kPropertyBool = 0xF0000001,
    kPropertyChar = 0xF0000002,
    kPropertySInt8 = 0xF0000003,
    kPropertyUInt8 = 0xF0000004,
    kPropertySInt16 = 0xF0000005,
    kPropertyUInt16 = 0xF0000006,
    kPropertySInt32 = 0xF0000007,
    kPropertyUInt32 = 0xF0000008,
    kPropertySInt64 = 0xF0000009,
    kPropertyUInt64 = 0xF000000A,
    kPropertyFloat32 = 0xF000000B,
    kPropertyFloat64 = 0xF000000C,
    kPropertyString = 0xF000000D,
    kPropertyFloat2 = 0xF000000E,
    kPropertyPoint3 = 0xF000000F,
    kPropertyMatrix3 = 0xF0000011,
    kPropertyFloat3 = 0xF0000012,
    kPropertyFloat4 = 0xF0000013,
    kPropertyAssetID = 0xF0000015,
    kPropertyEntityReference = 0x4BA1,
};

// One property value as the entity framework gives it; the field that the
// data type names is set, the others keep their defaults.
struct DatabasePropertyValue {
    bool boolean = false;                                // Bool
    tov::utf8string text;                                // Char (one character), String
    int64_t signedValue = 0;                             // SInt8 .. SInt64
    uint64_t unsignedValue = 0;                          // UInt8 .. UInt64
    double real = 0.0;                                   // Float32, Float64
    float floats[9] = {};                                // Float2 .. Float4, Point3, Matrix3 (rows)
    tov::ID128 assetId;                                  // AssetID
    DatabaseEntityID entity = kInvalidDatabaseEntityID;  // EntityReference
};

// The entity framework, as the entity bindings read it. Main thread only.
class IDatabaseEntitySource {
public:
    virtual ~IDatabaseEntitySource() = default;

    virtual bool EntityExists(DatabaseEntityID id) = 0;
    // Every property name of the entity's flat model, in the model's order.
    virtual void GetPropertyNames(DatabaseEntityID id, DatabaseStringList& names) = 0;
    // False for properties whose descriptor is flagged as not exported.
    virtual bool IsPropertyExported(DatabaseEntityID id, const tov::utf8string& name) = 0;
    // False when the entity cannot give the property's data type.
    virtual bool GetPropertyType(DatabaseEntityID id, const tov::utf8string& name,
                                 uint32_t& type) = 0;
    // True, with the keys in the entity's order, for a collection; false for
    // a single value.
    virtual bool GetPropertyKeys(DatabaseEntityID id, const tov::utf8string& name,
                                 DatabaseStringList& keys) = 0;
    // The single value (key null) or the value under a key; false when it
    // cannot be read.
    virtual bool GetPropertyValue(DatabaseEntityID id, const tov::utf8string& name,
                                  const tov::utf8string* key, uint32_t type,
                                  DatabasePropertyValue& value) = 0;
    // The category on which the framework posts its entity-change messages.
    virtual tov::Category GetEntityChangeCategory() = 0;
    // The entity an entity-change message is about; false for another message.
    virtual bool GetChangedEntityID(tov::IMessage* message, DatabaseEntityID& id) = 0;
};

// The Flash UI service's movie interface, as far as the database uses it.
class IDatabaseUIBridge {
public:
    using Callback = void (*)(void* userData);

    virtual ~IDatabaseUIBridge() = default;
    // A callback the movies can call by name.
    virtual void RegisterCallback(const char* name, Callback callback, void* userData) = 0;
    virtual void UnregisterCallback(const char* name) = 0;
    // Reads a movie variable by path; the value read is released at once.
    virtual void ReadMovieVariable(const char* path) = 0;
};

class IDatabaseEnvironment {
public:
    virtual ~IDatabaseEnvironment() = default;

    // ---- Game session.
    // Seconds of the current frame after the session's clamp.
    virtual float GetFrameDelta(tov::ServiceManager* manager) = 0;
    virtual bool IsBassPackMounted() = 0;
    virtual bool IsBassPackInstalled() = 0;
    // Content mounts are in use (set by the file-system start-up).
    virtual bool AreContentMountsActive() = 0;
    // The mounted packages the registry has not flagged, in its order.
    virtual void GetMountedContentPackages(DatabaseContentPackages& packages) = 0;
    // The downloadable-content service's queues (false without the service).
    virtual bool HasContentQueue(const tov::utf8string& queue) = 0;
    virtual void AddContentPlaceholder(const tov::utf8string& queue, const char* placeholder) = 0;
    // The registry's named queues.
    virtual void RemoveFromContentQueue(const tov::utf8string& queue,
                                        const tov::utf8string& path) = 0;
    // Creates the queue when missing and marks it active.
    virtual void ActivateContentQueue(const tov::utf8string& queue) = 0;
    // The load of this asset has been answered.
    virtual void MarkAssetAnswered(const tov::utf8string& assetId) = 0;
    // A player is signed in on the profile service.
    virtual bool IsPlayerSignedIn() = 0;
    // The entity of the player's profile, or kInvalidDatabaseEntityID.
    virtual DatabaseEntityID GetProfileEntityID(int32_t player) = 0;

    // ---- Game data modules.
    // The option, unlock and venue modules add their profile branches and
    // persisted member names, in that order.
    virtual void StartProfileModules(DatabaseService& database) = 0;
    // A song manifest arrived through the asset loader.
    virtual void BuildSongArrangements(JSONObject* manifest) = 0;
    virtual void RebuildPreviewList() = 0;
    virtual void ResetPlayerData(int32_t player) = 0;
    // Runs one command of the command queue by its name.
    virtual void DispatchCommand(const tov::utf8string& name, JSONObject* command) = 0;

    // ---- Career progression and the note highway: the profile refresh, in
    // the order the database calls them.
    virtual void RefreshPlayNextOptions(DatabaseService& database, int32_t player) = 0;
    virtual int32_t GetPlayerGuitarClass(int32_t player) = 0;
    virtual void RefreshSongScores(int32_t player) = 0;
    virtual void RefreshPedalList(int32_t player, int32_t guitarClass) = 0;
    virtual void RefreshAchievements(int32_t player) = 0;
    virtual void RebuildToneAndGearLists() = 0;
    // The career's statistics of the player, refreshed after the Play Next
    // options; nothing without a career.
    virtual void RefreshProgressStatistics(int32_t /*player*/) {}
    // A preview or gear manifest arrived: downloaded gear brings the tone
    // designer; nothing without a career.
    virtual void OnGearManifestLoaded() {}

    // ---- Online services.
    virtual void SetPreviewsChanged() = 0;

    // ---- Scripts.
    // Hands the opener to the Lua runtime (run at once when its state
    // exists, else when it is made); nothing without a runtime.
    virtual void RegisterScriptModuleOpener(DatabaseScriptOpener opener) = 0;
    // The game's modules add their sub-tables and functions to the "json"
    // table ("unlocks" ... "songs", then "ShowDialog" and "HideDialog").
    virtual void AddScriptTables(lua_State* state) = 0;
    // The timeline of career progression: a player's data refreshed for a
    // guitar class at a time (seconds since 1970); an event's completed
    // point recorded once.
    virtual void RefreshTimelineData(int32_t player, int32_t guitarClass, double now) = 0;
    virtual void SetEventCompletedPointIfNotExist(int32_t player, int32_t eventId,
                                                  int32_t guitarClass) = 0;

    // ---- Flash UI and entity framework; null where the program has none.
    virtual IDatabaseUIBridge* GetUIBridge() = 0;
    virtual IDatabaseEntitySource* GetEntities() = 0;
};

// The empty profile branches of the unlock and venue modules for a program
// without them: "Unlocks" (with "UnlocksEntries" and "PendingEntries") and
// "Venues" (with "Entries") in both profiles, and their persisted names.
// The session's environment has the modules themselves make them
// (TQUnlocks::InitProfileUnlocks and TQVenues::InitProfileVenues, library
// datamodules), after the options module's "Options".
void AddModuleProfileBranches(DatabaseService& database);

// A program without the game session: no content packages, no queues, no UI,
// no entities; the frame delta comes from the master clock; the unlock and
// venue modules add their profile branches (the options module is the
// session's); script openers go to the registrar it was given
// (none: no scripts); everything else does nothing.
class StandaloneDatabaseEnvironment : public IDatabaseEnvironment {
public:
    using ScriptRegistrar = bool (*)(DatabaseScriptOpener opener);
    explicit StandaloneDatabaseEnvironment(ScriptRegistrar registrar = nullptr)
        : m_registrar(registrar) {}

    float GetFrameDelta(tov::ServiceManager* manager) override;
    bool IsBassPackMounted() override { return false; }
    bool IsBassPackInstalled() override { return false; }
    bool AreContentMountsActive() override { return false; }
    void GetMountedContentPackages(DatabaseContentPackages&) override {}
    bool HasContentQueue(const tov::utf8string&) override { return false; }
    void AddContentPlaceholder(const tov::utf8string&, const char*) override {}
    void RemoveFromContentQueue(const tov::utf8string&, const tov::utf8string&) override {}
    void ActivateContentQueue(const tov::utf8string&) override {}
    void MarkAssetAnswered(const tov::utf8string&) override {}
    bool IsPlayerSignedIn() override { return false; }
    DatabaseEntityID GetProfileEntityID(int32_t) override { return kInvalidDatabaseEntityID; }
    void StartProfileModules(DatabaseService& database) override;
    void BuildSongArrangements(JSONObject*) override {}
    void RebuildPreviewList() override {}
    void ResetPlayerData(int32_t) override {}
    void DispatchCommand(const tov::utf8string&, JSONObject*) override {}
    void RefreshPlayNextOptions(DatabaseService&, int32_t) override {}
    // The note highway's default guitar class.
    int32_t GetPlayerGuitarClass(int32_t) override { return 1; }
    void RefreshSongScores(int32_t) override {}
    void RefreshPedalList(int32_t, int32_t) override {}
    void RefreshAchievements(int32_t) override {}
    void RebuildToneAndGearLists() override {}
    void SetPreviewsChanged() override {}
    void RegisterScriptModuleOpener(DatabaseScriptOpener opener) override {
        if (m_registrar != nullptr) m_registrar(opener);
    }
    void AddScriptTables(lua_State*) override {}
    void RefreshTimelineData(int32_t, int32_t, double) override {}
    void SetEventCompletedPointIfNotExist(int32_t, int32_t, int32_t) override {}
    IDatabaseUIBridge* GetUIBridge() override { return nullptr; }
    IDatabaseEntitySource* GetEntities() override { return nullptr; }

private:
    ScriptRegistrar m_registrar;
    double m_lastMasterTime = -1.0;
};
