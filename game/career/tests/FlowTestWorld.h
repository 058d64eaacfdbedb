// A fake of what the menu flows ask of the running game: entities as ids
// with property tables, actors with named sequences, a stepped clock, the
// menu registry, flat models and a scripted random sequence. Every call
// that reaches another entity is recorded.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/json/JSONArray.h"
#include "game/career/flows/TQFlowWorld.h"

namespace flowtest {

// Constructing the fake installs it as the flow world, and destroying it leaves none installed, so
// only one should live at a time. Tests fill the public containers to script the answers and read
// them afterwards to see what the flows did. Nothing happens by itself: time stands still,
// sequences don't end and behaviours don't run until the test changes the state.
class FakeFlowWorld final : public ITQFlowWorld {
public:
    FakeFlowWorld() { TQSetFlowWorld(this); }
    ~FakeFlowWorld() override { TQSetFlowWorld(nullptr); }
    // A copy's destructor would uninstall the flow world while the first fake was still in use.
    FakeFlowWorld(const FakeFlowWorld&) = delete;
    FakeFlowWorld& operator=(const FakeFlowWorld&) = delete;

    double GetTime() override { return time; }
    void AddEntityToList(uint64_t entity) override { listed.insert(entity); }
    void RemoveEntityFromList(uint64_t entity) override { listed.erase(entity); }
    bool HasMenuRegistry() override { return registry; }
    // With registry off, setting fails and GetMenuEntry answers 0 even for names stored earlier;
    // those show again once it is back on. Setting a name twice keeps the later entity.
    bool SetMenuEntry(const tov::utf8string& name, uint64_t entity) override {
        if (!registry) return false;
        menus[name.c_str()] = entity;
        return true;
    }
    // 0 stands both for no registry and for an unknown name.
    uint64_t GetMenuEntry(const tov::utf8string& name) override {
        const auto found = menus.find(name.c_str());
        return registry && found != menus.end() ? found->second : 0;
    }
    void RemoveMenuEntry(const tov::utf8string& name) override { menus.erase(name.c_str()); }
    void ResolveFlatModel(const tov::utf8string& model) override {
        resolved.push_back(model.c_str());
    }
    bool HasFlatModel(const tov::utf8string& model) override {
        return flatModels.count(model.c_str()) != 0;
    }
    uint64_t SpawnModelEntity(const tov::utf8string& model, const tov::utf8string& kfm) override {
        // A failed spawn answers 0 before anything is recorded, and no id is used up.
        if (failSpawn) return 0;
        const uint64_t id = nextSpawn++;
        existing.insert(id);
        spawnedKfm[id] = kfm.c_str();
        // For a model the test did not describe, the lookup adds a default look, with empty
        // patterns and no readable count; HasFlatModel knows the model from then on.
        const auto& look = flatModels[model.c_str()];
        strings[{id, 0x8D3D37DCu}] = look.patternA;
        strings[{id, 0x54F46C0Au}] = look.patternB;
        // A negative count stores no entry, so GetUInt32 fails for it. A count of 0 is stored and
        // reads back as 0.
        if (look.count >= 0) numbers[{id, 0x03DE2359u}] = uint32_t(look.count);
        bools[{id, 0xF0E8DC8Bu}] = true;
        bools[{id, 0x17AEBA8Eu}] = true;
        actors.insert(id);
        return id;
    }
    // Only existence ends here. The entity's properties, actor and reference count stay, so a test
    // can still inspect them.
    void DespawnEntity(uint64_t entity) override {
        despawned.push_back(entity);
        existing.erase(entity);
    }
    // The parameter hides the map of the same name, hence the this->.
    void SetEntityShown(uint64_t entity, bool shown) override { this->shown[entity] = shown; }
    // A refused acquire leaves the count alone, while a release lowers it unchecked. Balanced use
    // ends at 0, two acquires and one release leave 1, and a release too many shows as a negative
    // number.
    bool AcquireEntity(uint64_t entity) override {
        if (existing.count(entity) == 0) return false;
        ++references[entity];
        return true;
    }
    void ReleaseEntity(uint64_t entity) override { --references[entity]; }
    bool EntityExists(uint64_t entity) override { return existing.count(entity) != 0; }
    // The call is only noted and reported as successful, even for an id that is not in existing. A
    // test that needs the behaviour's effect has to bring it about itself.
    bool CallBehavior(uint64_t entity, uint32_t behavior) override {
        calls.push_back({entity, behavior});
        return true;
    }
    bool GetBool(uint64_t e, uint32_t p, bool& out) override { return Read(bools, e, p, out); }
    // Setting creates the entry, so a later GetBool succeeds; before that it answers false and
    // leaves its out value as it was.
    bool SetBool(uint64_t e, uint32_t p, bool value) override {
        bools[{e, p}] = value;
        return true;
    }
    bool GetPoint3(uint64_t e, uint32_t p, tov::Point3& out) override {
        return Read(points, e, p, out);
    }
    bool SetPoint3(uint64_t e, uint32_t p, const tov::Point3& value) override {
        points[{e, p}] = value;
        return true;
    }
    // This can't use Read, because the table holds std::string and the flows want utf8string.
    bool GetString(uint64_t e, uint32_t p, tov::utf8string& out) override {
        const auto found = strings.find({e, p});
        if (found == strings.end()) return false;
        out = found->second.c_str();
        return true;
    }
    bool GetUInt32(uint64_t e, uint32_t p, uint32_t& out) override {
        return Read(numbers, e, p, out);
    }
    bool HasActor(uint64_t entity) override { return actors.count(entity) != 0; }
    // Names belong to an entity, so a sequence added to one camera is not found on another.
    int32_t GetSequenceID(uint64_t entity, const tov::utf8string& name) override {
        const auto found = sequences.find({entity, name.c_str()});
        return found != sequences.end() ? found->second : kTQNoSequence;
    }
    void ResetActor(uint64_t entity) override { actorResets.push_back(entity); }
    // Starting a sequence again clears its done mark, so it counts as running until the test puts
    // its id back into done. The last argument is ignored.
    void StartSequence(uint64_t entity, int32_t sequence, float) override {
        started.push_back(sequence);
        playing[entity] = sequence;
        done.erase(sequence);
    }
    // The done marks go by sequence id alone, so entities that share an id also share its end.
    // Tests with several cameras need distinct ids to end them separately.
    bool IsSequenceDone(uint64_t, int32_t sequence) override { return done.count(sequence) != 0; }
    // True only for the sequence last started on the entity, and still true after that one is
    // done. ResetActor does not change it.
    bool ActorTargets(uint64_t entity, int32_t sequence) override {
        const auto found = playing.find(entity);
        return found != playing.end() && found->second == sequence;
    }
    void ResetAnimation(uint64_t entity) override { animationResets.push_back(entity); }
    // Only the movie and the function are kept, joined by a colon: function F on movie 400 gives
    // "400:F".
    bool InvokeActionscript(uint64_t movie, const char* function, const char*) override {
        flash.push_back(std::to_string(movie) + ":" + function);
        return true;
    }
    JSONArrayPtr GetPendingRewards() override { return pending; }
    // A null array and an empty one both mean that no rewards are waiting.
    bool HasPendingRewards() override { return pending != nullptr && pending->GetCount() > 0; }
    void HideMenu(const tov::utf8string& name) override { hidden.push_back(name.c_str()); }
    int32_t Random() override {
        // Draws come out in the order the test queued them, and 0 follows once they run out.
        if (draws.empty()) return 0;
        const int32_t value = draws.front();
        draws.pop_front();
        return value;
    }
    void Log(const char* line) override { log.push_back(line); }

    // A camera's sequences: "<name>" -> id.
    void AddSequence(uint64_t entity, const std::string& name, int32_t id) {
        sequences[{entity, name}] = id;
        // Having a sequence implies having an actor, so tests need no separate step for HasActor.
        // The id is not added to existing.
        actors.insert(entity);
    }
    // The behaviour ids called on an entity, in order.
    std::vector<uint32_t> CallsOn(uint64_t entity) const {
        std::vector<uint32_t> ids;
        // With calls (100, 1), (200, 2), (100, 3), entity 100 gives 1, 3. The order between
        // different entities is visible only in calls itself.
        for (const auto& call : calls)
            if (call.first == entity) ids.push_back(call.second);
        return ids;
    }

    // Describes what a spawned entity will answer: SpawnModelEntity copies these values into the
    // property tables, so later changes here don't reach entities already spawned.
    struct ModelLook {
        std::string patternA;
        std::string patternB;
        int32_t count = -1;  // below 0: unreadable
    };

    double time = 0.0;
    bool registry = true;
    bool failSpawn = false;
    // Starts far above the ids 100 to 500 that the rig uses, so spawned entities can't be mistaken
    // for those.
    uint64_t nextSpawn = 9000;
    std::set<uint64_t> existing;
    std::map<uint64_t, int32_t> references;
    std::set<uint64_t> listed;
    std::map<std::string, uint64_t> menus;
    std::vector<std::string> resolved;
    std::map<std::string, ModelLook> flatModels;
    std::map<uint64_t, std::string> spawnedKfm;
    std::vector<uint64_t> despawned;
    std::map<uint64_t, bool> shown;
    std::vector<std::pair<uint64_t, uint32_t>> calls;
    // The property tables are keyed by entity and property id, and a missing key means that the
    // property can't be read.
    std::map<std::pair<uint64_t, uint32_t>, bool> bools;
    std::map<std::pair<uint64_t, uint32_t>, tov::Point3> points;
    std::map<std::pair<uint64_t, uint32_t>, std::string> strings;
    std::map<std::pair<uint64_t, uint32_t>, uint32_t> numbers;
    std::set<uint64_t> actors;
    std::map<std::pair<uint64_t, std::string>, int32_t> sequences;
    std::vector<uint64_t> actorResets;
    std::vector<int32_t> started;
    std::map<uint64_t, int32_t> playing;
    std::set<int32_t> done;
    std::vector<uint64_t> animationResets;
    std::vector<std::string> flash;
    JSONArrayPtr pending;
    std::vector<std::string> hidden;
    std::deque<int32_t> draws;
    std::vector<std::string> log;

private:
    // Shared by the tables whose stored type can be assigned straight to the result. On a miss,
    // out keeps the caller's value.
    template <typename Map, typename Value>
    static bool Read(const Map& map, uint64_t e, uint32_t p, Value& out) {
        const auto found = map.find({e, p});
        if (found == map.end()) return false;
        out = found->second;
        return true;
    }
};

}  // namespace flowtest
