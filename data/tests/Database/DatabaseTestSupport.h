// The content database's test rig: a scripted environment that records what
// the database asks of the game, scripted entities, a folder of generated
// data files that becomes the working directory, and a running service
// manager with the message service, the asset factory manager and its loader
// thread.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Foundation/tov/tests/AssetLoading/AssetLoadingHarness.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSON.h"

namespace dbtest {

// ---- Entities with typed properties, single or keyed.
struct FakeProperty {
    // 0 means no type: GetPropertyType then fails even though the property exists.
    uint32_t type = 0;
    bool exported = true;
    // Must be set for a keyed property. GetPropertyKeys goes by this flag and not by whether there
    // are keys, so an empty collection is still a collection.
    bool collection = false;
    // Runs parallel to "values": the key at index 1 belongs to the value at index 1.
    std::vector<std::string> keys;              // collections, in order
    std::vector<DatabasePropertyValue> values;  // one per key, or one
};

// Entities held in memory. Set and Remove only change the data and send nothing, so a test that
// wants the database to notice has to send a FakeEntityChange itself.
class FakeEntities : public IDatabaseEntitySource {
public:
    static constexpr tov::Category kChangeCategory{tov::Category::kUsagePrivate, 0x0AB, 0x07F30011};

    struct Entity {
        // The names in the order they were first set. The map beside it sorts by name and cannot
        // give that order back.
        std::vector<std::string> order;
        std::map<std::string, FakeProperty> properties;
    };

    // Creates the entity if needed. Setting a name again replaces the property but keeps its
    // place: after A, B and A again the order is still A, B, with the new A.
    void Set(DatabaseEntityID id, const std::string& name, FakeProperty property) {
        Entity& entity = entities[id];
        if (entity.properties.count(name) == 0) entity.order.push_back(name);
        entity.properties[name] = std::move(property);
    }
    void Remove(DatabaseEntityID id) { entities.erase(id); }

    bool EntityExists(DatabaseEntityID id) override { return entities.count(id) != 0; }
    void GetPropertyNames(DatabaseEntityID id, DatabaseStringList& names) override {
        for (const std::string& name : entities[id].order) names.emplace_back(name.c_str());
    }
    bool IsPropertyExported(DatabaseEntityID id, const tov::utf8string& name) override {
        return Find(id, name) != nullptr && Find(id, name)->exported;
    }
    // Leaves "type" untouched when it returns false, for an unknown property as well as for one
    // without a type.
    bool GetPropertyType(DatabaseEntityID id, const tov::utf8string& name,
                         uint32_t& type) override {
        const FakeProperty* property = Find(id, name);
        if (property == nullptr || property->type == 0) return false;
        type = property->type;
        return true;
    }
    // False tells the caller that this is a single property, or an unknown one. Keys are appended,
    // so whatever the list already holds stays.
    bool GetPropertyKeys(DatabaseEntityID id, const tov::utf8string& name,
                         DatabaseStringList& keys) override {
        const FakeProperty* property = Find(id, name);
        if (property == nullptr || !property->collection) return false;
        for (const std::string& key : property->keys) keys.emplace_back(key.c_str());
        return true;
    }
    // Without a key the first value is returned. With keys "a" and "b" and two values, "b" gives
    // index 1, while an unknown "z" runs on to index 2, past the values, and fails. The requested
    // type is ignored.
    bool GetPropertyValue(DatabaseEntityID id, const tov::utf8string& name,
                          const tov::utf8string* key, uint32_t,
                          DatabasePropertyValue& value) override {
        const FakeProperty* property = Find(id, name);
        if (property == nullptr) return false;
        size_t index = 0;
        if (key != nullptr) {
            while (index < property->keys.size() && property->keys[index] != key->c_str()) {
                ++index;
            }
        }
        if (index >= property->values.size()) return false;
        value = property->values[index];
        return true;
    }
    tov::Category GetEntityChangeCategory() override { return kChangeCategory; }
    // Defined below FakeEntityChange, because it needs that class to be complete.
    bool GetChangedEntityID(tov::IMessage* message, DatabaseEntityID& id) override;

    std::map<DatabaseEntityID, Entity> entities;

private:
    // Null when the entity or the property is unknown, and adds neither. The pointer leads into
    // the map and stays valid until that property or its entity is removed.
    const FakeProperty* Find(DatabaseEntityID id, const tov::utf8string& name) {
        auto entity = entities.find(id);
        if (entity == entities.end()) return nullptr;
        auto property = entity->second.properties.find(name.c_str());
        return property != entity->second.properties.end() ? &property->second : nullptr;
    }
};

// The entity framework's change message as the tests send it: one class,
// two message types.
class FakeEntityChange : public tov::IMessage {
    TOV_DECLARE_CLASS(FakeEntityChange, 0xE0F50001)
public:
    // The type is chosen per object, which is how one class stands for two kinds of message.
    FakeEntityChange(uint32_t type, DatabaseEntityID entity) : m_type(type), m_entity(entity) {}
    // Returns the message type, not this class's own ID. Receivers tell messages apart by it,
    // while an interface query still finds the class by kClassID.
    tov::ClassID GetClassID() const override { return m_type; }
    // The message only travels within the process, so it writes nothing, and reading one back
    // reports failure.
    void ToStream(tov::DataStream&) override {}
    bool FromStream(tov::DataStream&) override { return false; }
    DatabaseEntityID GetEntity() const { return m_entity; }

private:
    uint32_t m_type;
    DatabaseEntityID m_entity;
};
inline void FakeEntityChange::AddClassInfo(tov::ClassInfo& info, int32_t thisOffset) {
    info.AddInterface("FakeEntityChange", kClassID, thisOffset, &s_classInfo);
    tov::IMessage::AddClassInfo(info, thisOffset);
}
// Inline, like the function above, because several test files include this header and would
// otherwise each define it.
inline const tov::ClassInfo FakeEntityChange::s_classInfo(&FakeEntityChange::AddClassInfo);

// The query gives null for any other message class; "id" then keeps its old value.
inline bool FakeEntities::GetChangedEntityID(tov::IMessage* message, DatabaseEntityID& id) {
    auto* change = tov::QueryInterfaceAs<FakeEntityChange>(message);
    if (change == nullptr) return false;
    id = change->GetEntity();
    return true;
}

// Stands in for the game's UI: it keeps the callbacks by name and notes which movie variables were
// read.
class FakeUI : public IDatabaseUIBridge {
public:
    void RegisterCallback(const char* name, Callback callback, void* userData) override {
        callbacks[name] = {callback, userData};
    }
    void UnregisterCallback(const char* name) override { callbacks.erase(name); }
    void ReadMovieVariable(const char* path) override { reads.push_back(path); }
    // Plays the part of the movie calling into the game, handing back the user data given at
    // registration. A name without a callback is ignored, so a test has to check the effect and
    // not just the call.
    void Call(const std::string& name) {
        auto found = callbacks.find(name);
        if (found != callbacks.end()) found->second.first(found->second.second);
    }
    std::map<std::string, std::pair<Callback, void*>> callbacks;
    std::vector<std::string> reads;
};

// Records every call that changes something outside the database as a line.
class FakeEnvironment : public IDatabaseEnvironment {
public:
    float GetFrameDelta(tov::ServiceManager*) override { return frameDelta; }
    bool IsBassPackMounted() override { return bassPackMounted; }
    bool IsBassPackInstalled() override { return false; }
    bool AreContentMountsActive() override { return contentMountsActive; }
    // Builds each package's path from its name: "PackA" is reported at "Data/ContentMounts/PackA".
    void GetMountedContentPackages(DatabaseContentPackages& out) override {
        for (const std::string& name : mountedPackages) {
            out.push_back({name.c_str(), ("Data/ContentMounts/" + name).c_str()});
        }
    }
    // A queue exists once it has been activated, or when the test has put its name into "queues".
    bool HasContentQueue(const tov::utf8string& queue) override {
        return queues.count(queue.c_str()) != 0;
    }
    void AddContentPlaceholder(const tov::utf8string& queue, const char* placeholder) override {
        Record("placeholder " + std::string(queue.c_str()) + " " + placeholder);
    }
    void RemoveFromContentQueue(const tov::utf8string& queue,
                                const tov::utf8string& path) override {
        Record("unqueue " + std::string(queue.c_str()) + " " + path.c_str());
    }
    void ActivateContentQueue(const tov::utf8string& queue) override {
        queues.insert(queue.c_str());
        Record("activate " + std::string(queue.c_str()));
    }
    // Kept in a list of its own, apart from "calls", so that tests can count the answers.
    void MarkAssetAnswered(const tov::utf8string& asset) override {
        answered.push_back(asset.c_str());
    }
    bool IsPlayerSignedIn() override { return signedIn; }
    // The array has two places, so the player must be 0 or 1. An ID stays 0 until a test sets it.
    DatabaseEntityID GetProfileEntityID(int32_t player) override { return profileEntities[player]; }
    // The options module's branch (library datamodules) comes first, as the
    // session's environment adds it.
    void StartProfileModules(DatabaseService& database) override {
        for (int32_t player = 0; player < DatabaseService::kPlayerCount; ++player) {
            // A player without a profile is skipped.
            if (JSONObjectPtr profile = database.GetProfile(player)) {
                profile->SetNewObjectMember(JSONKey::Intern("Options"));
            }
        }
        // Comes before the other modules' branches, and the order is visible: the start-up test
        // expects "Options" as the first persisted member.
        database.AddPersistedProfileMember("Options");
        AddModuleProfileBranches(database);
    }
    void BuildSongArrangements(JSONObject*) override { Record("arrangements"); }
    void RebuildPreviewList() override { Record("preview list"); }
    void ResetPlayerData(int32_t player) override { Record("reset " + std::to_string(player)); }
    // Recorded first, then passed on to the test's hook if there is one, so a hook that looks at
    // "calls" already finds its command there.
    void DispatchCommand(const tov::utf8string& name, JSONObject* command) override {
        Record("command " + std::string(name.c_str()));
        if (onCommand) onCommand(name.c_str(), command);
    }
    void RefreshPlayNextOptions(DatabaseService&, int32_t player) override {
        Record("play next " + std::to_string(player));
    }
    // Recorded although it only asks, so tests can see when the class was looked up.
    int32_t GetPlayerGuitarClass(int32_t player) override {
        Record("guitar class " + std::to_string(player));
        return guitarClass;
    }
    void RefreshSongScores(int32_t player) override { Record("scores " + std::to_string(player)); }
    void RefreshPedalList(int32_t player, int32_t guitarClass) override {
        Record("pedals " + std::to_string(player) + " " + std::to_string(guitarClass));
    }
    void RefreshAchievements(int32_t player) override {
        Record("achievements " + std::to_string(player));
    }
    void RebuildToneAndGearLists() override { Record("gear lists"); }
    void SetPreviewsChanged() override { Record("previews changed"); }
    // Kept instead of run: the test calls the opener on a Lua state of its own.
    void RegisterScriptModuleOpener(DatabaseScriptOpener opener) override {
        scriptOpeners.push_back(opener);
    }
    void AddScriptTables(lua_State*) override { Record("script tables"); }
    // The time is reduced to "now" or "never", since its exact value would differ from run to run.
    // Player 1 with the default guitar class gives "timeline 1 7 now".
    void RefreshTimelineData(int32_t player, int32_t guitarClass, double now) override {
        Record("timeline " + std::to_string(player) + " " + std::to_string(guitarClass) +
               (now > 0.0 ? " now" : " never"));
    }
    void SetEventCompletedPointIfNotExist(int32_t player, int32_t eventId,
                                          int32_t guitarClass) override {
        Record("event point " + std::to_string(player) + " " + std::to_string(eventId) + " " +
               std::to_string(guitarClass));
    }
    IDatabaseUIBridge* GetUIBridge() override { return ui; }
    IDatabaseEntitySource* GetEntities() override { return entities; }

    void Record(const std::string& line) { calls.push_back(line); }
    // Compares whole lines: "command Go" is not found by "command" or by "command G".
    bool Called(const std::string& line) const {
        for (const std::string& call : calls) {
            if (call == line) return true;
        }
        return false;
    }

    float frameDelta = 0.0f;
    // A recognisable default that shows up in recorded lines, such as the last number in "event
    // point 0 12 7". Changing it changes the lines the tests expect.
    int32_t guitarClass = 7;
    bool bassPackMounted = false;
    bool contentMountsActive = false;
    bool signedIn = false;
    std::vector<std::string> mountedPackages;
    std::set<std::string> queues;
    DatabaseEntityID profileEntities[2] = {0, 0};
    // Null means a game without a UI; the database then starts without waiting for the Flash UI
    // service.
    IDatabaseUIBridge* ui = nullptr;
    IDatabaseEntitySource* entities = nullptr;
    // Optional hook that runs inside DispatchCommand with the command's name and object.
    std::function<void(const std::string&, JSONObject*)> onCommand;
    std::vector<std::string> calls;
    std::vector<std::string> answered;
    std::vector<DatabaseScriptOpener> scriptOpeners;
};

// ---- A folder of data files that is the working directory while it lives.
class DataFolder {
public:
    DataFolder() {
        // Must be a writable array: mkdtemp replaces the X characters in place with the name of
        // the folder it creates.
        char pattern[] = "/tmp/fv_database_XXXXXX";
        if (mkdtemp(pattern) != nullptr) m_root = pattern;
        // Remembered before the change, so that the destructor can return there. The working
        // directory belongs to the whole process, so the database finds its relative "Data" paths
        // in this folder.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_root);
    }
    ~DataFolder() {
        // Leaves the folder before deleting it, so that the process does not stay in a directory
        // that no longer exists.
        std::filesystem::current_path(m_previous);
        if (!m_root.empty()) std::filesystem::remove_all(m_root);
    }
    // A copy would delete the same folder a second time.
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    // A file below the folder; '\' in the name separates folders too.
    void Write(std::string relative, const std::string& bytes) const {
        // Lets tests name files just as the load lists do: "Data\\notes.txt" becomes
        // "Data/notes.txt".
        for (char& c : relative) {
            if (c == '\\') c = '/';
        }
        const std::filesystem::path path = std::filesystem::path(m_root) / relative;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps line ends as given, which the load list with its mixed ones depends
        // on. The temporary stream closes at the end of the statement, so the file is complete on
        // return.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
    std::filesystem::path m_previous;
};

// ---- The running system with the database registered.
class DatabaseRig {
public:
    // Only registers the database. Nothing runs until Start, so a test can still add services or
    // change the environment in between. The environment is not owned and must outlive the rig.
    explicit DatabaseRig(FakeEnvironment* environment)
        : database(new DatabaseService(environment)) {
        harness.services->RegisterSystemServiceDefault(DatabaseService::kClassID, database);
    }
    // Stops the system while the harness and the database still exist; the members are destroyed
    // only after this body.
    ~DatabaseRig() { harness.Stop(); }
    DatabaseRig(const DatabaseRig&) = delete;
    DatabaseRig& operator=(const DatabaseRig&) = delete;

    // Frames until the database ticks; false when it never does.
    [[nodiscard]] bool Start() {
        // Compares with >= because the service states are ordered, so a state past ticking counts
        // too.
        return harness.Start() && harness.RunUntil([&] {
            return harness.services->GetSystemServiceState(DatabaseService::kClassID) >=
                   tov::kServiceTicking;
        });
    }
    // Frames until every document requested at start-up has been answered.
    [[nodiscard]] bool RunUntilLoaded() {
        // A document that fails to parse counts as answered, so this can be true although
        // something was not loaded.
        return harness.RunUntil([&] { return database->GetPendingLoads().empty(); });
    }
    void RunFrames(int count) { harness.RunFrames(count); }

    // Declared before the database, so the rig's own reference to the database is released first.
    assetloadtest::LoadingHarness harness;
    tov::SmartPointer<DatabaseService> database;
};

// Parsed test documents (null when the text does not parse as one).
JSONObjectPtr ParseObjectText(const char* json);
// Null also for valid JSON that is not an array.
JSONValuePtr ParseArrayText(const char* json);

// The text of a value as the writer writes it, for comparisons.
std::string TextOf(const JSONValue* value);
// The text of a parsed document (null text when it does not parse).
std::string NormalisedText(const char* json);

}  // namespace dbtest
