// A world of plain records for the highway's tests: entities with typed
// property maps, actor scenes built from real scene nodes, actors whose
// sequences record their starts, weights and stops, the player's options,
// the guitar catalogue and a recording clip-fade effect.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/main/scene/KyNode.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "tov/Strings/InternedString.h"

namespace hwtest {

// A node tree: name → child nodes, with local translations.
inline KyPointer<KyNode> MakeNode(const char* name, tov::Point3 at = {}) {
    // Sets the name and the local position and no more: there is no Update here, and children are
    // attached by the caller.
    KyPointer<KyNode> node = new KyNode();
    node->SetName(KyFixedString(name));
    node->SetTranslate(at);
    return node;
}

// Plain values without a clock: nothing here moves on or finishes by itself, so a test sets
// `active` and `holds` to say where the sequence stands.
struct FakeSequence : tun::IAnimationSequence {
    float GetFrequency() const override { return frequency; }
    void SetFrequency(float value) override { frequency = value; }
    float GetWeight() const override { return weight; }
    void SetWeight(float value) override { weight = value; }
    float GetDuration() const override { return duration; }
    std::string name;
    float frequency = 1.0f, weight = 1.0f, duration = 1.0f, startOffset = 0.0f;
    bool active = false;
    bool holds = false;  // an active sequence that holds has not finished
    int starts = 0;
};

// Sequence ids are the position in `sequences` plus one: the first added has id 1, the second id
// 2. Find turns them back.
struct FakeActor : tun::IActorAnimation {
    // Names must match exactly. If one was added twice, the first wins.
    uint32_t GetSequenceID(const tov::utf8string& name) const override {
        for (size_t i = 0; i < sequences.size(); ++i) {
            if (sequences[i].name == name.c_str()) return static_cast<uint32_t>(i + 1);
        }
        return tun::kNoSequence;
    }
    bool GetSequenceName(uint32_t, tov::utf8string&) const override { return false; }
    uint32_t GetCurrentSequenceID() const override { return tun::kNoSequence; }
    uint32_t GetNextSequenceID() const override { return tun::kNoSequence; }
    uint32_t GetTargetSequenceID() const override { return target; }
    int32_t GetTransitionState() const override { return 0; }
    // Notes the target and starts nothing, so a test reads `target` to see what was asked for.
    void SetTargetAnimation(uint32_t id) override { target = id; }
    // Stops every sequence and counts the call. `holds`, `starts` and the target are left as they
    // were.
    void Reset() override {
        ++resets;
        for (FakeSequence& sequence : sequences) sequence.active = false;
    }
    // Null both for an unknown id and for a sequence that is not active; GetSequence gives the
    // inactive ones as well.
    tun::IAnimationSequence* GetActiveSequence(uint32_t id) override {
        FakeSequence* sequence = Find(id);
        return sequence != nullptr && sequence->active ? sequence : nullptr;
    }
    tun::IAnimationSequence* GetSequence(uint32_t id) override { return Find(id); }
    void ClearTextKeyCallbacks() override {}
    void GetActiveSequenceNames(tun::TextList&) const override {}
    bool IsControllerPaused() const override { return false; }
    void SetControllerPaused(bool) override {}
    double GetLastUpdateTime() const override { return 0.0; }
    void SetPauseTime(double) override {}
    void MarkControllerForUpdate() override {}

    // With two sequences, 1 and 2 give entries 0 and 1, while 0 and 3 give null. The check for 1
    // comes first because 0 - 1 would wrap round to a huge index.
    FakeSequence* Find(uint32_t id) { return id >= 1 && id <= sequences.size() ? &sequences[id - 1] : nullptr; }
    // Null when there is no such name, so add the sequence before using the result.
    FakeSequence* Named(const std::string& name) {
        for (FakeSequence& sequence : sequences) {
            if (sequence.name == name) return &sequence;
        }
        return nullptr;
    }
    // Adding may move the vector's entries, so a pointer from Find or Named is good only until the
    // next Add.
    void Add(const std::string& name, float duration = 1.0f) {
        FakeSequence sequence;
        sequence.name = name;
        sequence.duration = duration;
        sequences.push_back(sequence);
    }
    std::vector<FakeSequence> sequences;
    uint32_t target = tun::kNoSequence;
    int resets = 0;
};

// A property exists when its map has an entry. A missing entry is not zero or false: the read
// fails.
struct FakeEntity {
    uint32_t model = 0;
    std::set<uint32_t> models;  // contained models besides its own
    // The same property id may stand in several maps, one for each type, and the entries do not
    // affect each other.
    std::map<uint32_t, bool> bools;
    std::map<uint32_t, uint16_t> uint16s;
    std::map<uint32_t, uint32_t> uint32s;
    std::map<uint32_t, std::string> texts, assets;
    std::map<uint32_t, tov::Point3> points;
    std::map<uint32_t, float> floats;
    std::map<uint32_t, int32_t> ints;
    bool suspended = false;
    std::map<uint32_t, tun::EntityID> refs;
    // Associative entity references: (property, key) -> entity.
    std::map<std::pair<uint32_t, std::string>, tun::EntityID> keyedRefs;
    // Two maps for one kind of lookup; ReadKeyedColor picks between them by the property id.
    std::map<std::string, tov::Point3> brightColors, dimColors;
    KyPointer<KyNode> root;
    // Empty until GiveActor. An entity without one has no sequences, and its scene root is not
    // handed out either.
    std::unique_ptr<FakeActor> actor;
    // `despawned` hides the entity from the world's methods but keeps the record, so a test can
    // still look at it through At.
    bool shown = false, attached = true, despawned = false;
    // 0 means no group yet.
    uint32_t sceneGroup = 0;
};

// Writes each call down as a word and a target, in call order. The fade times are not kept.
class FakeClipFade : public ITQClipFadeEffect {
public:
    void FadeInEntity(tun::EntityID entity, float) override { Log("in", entity); }
    void FadeOutEntity(tun::EntityID entity, float) override { Log("out", entity); }
    void CancelEntityFadeIn(tun::EntityID entity) override { Log("cancel-in", entity); }
    void CancelEntityFadeOut(tun::EntityID entity) override { Log("cancel-out", entity); }
    void FadeInSlot(uint32_t slot, float) override { Log("slot-in", slot); }
    void FadeOutSlot(uint32_t slot, float) override { Log("slot-out", slot); }
    void CancelSlotFadeIn(uint32_t slot) override { Log("slot-cancel-in", slot); }
    void CancelSlotFadeOut(uint32_t slot) override { Log("slot-cancel-out", slot); }
    // Whole words are compared, so "in" does not count the "slot-in" entries.
    int Count(const std::string& what) const {
        int count = 0;
        for (const auto& entry : log) count += entry.first == what ? 1 : 0;
        return count;
    }
    std::vector<std::pair<std::string, uint64_t>> log;

private:
    void Log(const char* what, uint64_t target) { log.emplace_back(what, target); }
};

// Stands in for both the highway's world and the animation service, so one set of records answers
// both. Tests build with Add, At and GiveActor; the overrides serve the code being tested and note
// what it asks for.
class TestWorld : public ITQHighwayWorld, public tun::IAnimationService {
public:
    // ---- Building the world.
    tun::EntityID Add(uint32_t model) {
        // The argument is the model, not the id. Ids count up from 100, so Add(1) followed by
        // Add(2) gives 100 and 101, and no id is used twice.
        const tun::EntityID id = nextId++;
        entities[id].model = model;
        return id;
    }
    // Throws for an id that was never added, and still reaches despawned entities. The reference
    // stays valid while others are added, as a std::map does not move its entries.
    FakeEntity& At(tun::EntityID id) { return entities.at(id); }
    FakeActor& GiveActor(tun::EntityID id, KyPointer<KyNode> root) {
        FakeEntity& entity = At(id);
        entity.root = root;
        // Replaces any actor given before, which ends references to the old one.
        entity.actor = std::make_unique<FakeActor>();
        return *entity.actor;
    }
    // What a spawn of the model makes (called for every new entity).
    std::map<uint32_t, std::function<void(TestWorld&, tun::EntityID)>> prototypes;

    // ---- ITQHighwayWorld.
    bool Exists(tun::EntityID id) override { return Live(id) != nullptr; }
    bool ContainsModel(tun::EntityID id, uint32_t model) override {
        FakeEntity* entity = Live(id);
        // An entity counts as containing its own model as well as the listed ones.
        return entity != nullptr && (entity->model == model || entity->models.count(model) != 0);
    }
    // 0 for an entity that is missing or despawned.
    uint32_t GetModelID(tun::EntityID id) override { return Live(id) ? Live(id)->model : 0; }
    bool DefinesProperty(tun::EntityID id, uint32_t property) override {
        FakeEntity* entity = Live(id);
        // Looks at the bools alone: a property held just as a number or a text counts as not
        // defined.
        return entity != nullptr && entity->bools.count(property) != 0;
    }
    // The shared read behind the typed methods, with the map chosen by a member pointer. On a
    // missing entity or entry it returns false and leaves `value` alone, so a default set by the
    // caller survives.
    template <typename Map, typename Value>
    static bool ReadFrom(FakeEntity* entity, Map FakeEntity::*map, uint32_t property, Value& value) {
        if (entity == nullptr) return false;
        auto found = (entity->*map).find(property);
        if (found == (entity->*map).end()) return false;
        value = found->second;
        return true;
    }
    bool ReadBool(tun::EntityID id, uint32_t p, bool& v) override { return ReadFrom(Live(id), &FakeEntity::bools, p, v); }
    bool ReadUInt16(tun::EntityID id, uint32_t p, uint16_t& v) override {
        return ReadFrom(Live(id), &FakeEntity::uint16s, p, v);
    }
    bool ReadUInt32(tun::EntityID id, uint32_t p, uint32_t& v) override {
        return ReadFrom(Live(id), &FakeEntity::uint32s, p, v);
    }
    bool ReadText(tun::EntityID id, uint32_t p, std::string& v) override {
        return ReadFrom(Live(id), &FakeEntity::texts, p, v);
    }
    bool ReadAsset(tun::EntityID id, uint32_t p, std::string& v) override {
        return ReadFrom(Live(id), &FakeEntity::assets, p, v);
    }
    bool ReadPoint3(tun::EntityID id, uint32_t p, tov::Point3& v) override {
        return ReadFrom(Live(id), &FakeEntity::points, p, v);
    }
    bool ReadEntityRef(tun::EntityID id, uint32_t p, tun::EntityID& v) override {
        return ReadFrom(Live(id), &FakeEntity::refs, p, v);
    }
    bool ReadKeyedEntityRef(tun::EntityID id, uint32_t p, const std::string& key, tun::EntityID& v) override {
        FakeEntity* entity = Live(id);
        if (entity == nullptr) return false;
        // Property and key must both match; the same key under another property is a different
        // link.
        auto found = entity->keyedRefs.find({p, key});
        if (found == entity->keyedRefs.end()) return false;
        v = found->second;
        return true;
    }
    bool ReadKeyedColor(tun::EntityID id, uint32_t p, const std::string& key, tov::Point3& v) override {
        FakeEntity* entity = Live(id);
        if (entity == nullptr) return false;
        // One id selects the bright colours. Any other id, even an unknown one, reads the dim
        // ones.
        auto& colors = p == 0xE3398F7C ? entity->brightColors : entity->dimColors;
        auto found = colors.find(key);
        if (found == colors.end()) return false;
        v = found->second;
        return true;
    }
    void WriteBool(tun::EntityID id, uint32_t p, bool v) override {
        // Writing creates the entry when there was none. For a missing or despawned entity the
        // write is dropped silently, as in the other writers.
        if (FakeEntity* entity = Live(id)) entity->bools[p] = v;
    }
    // A position moves the actor's scene, as the entity's scene node does.
    void WritePoint3(tun::EntityID id, uint32_t p, const tov::Point3& v) override {
        FakeEntity* entity = Live(id);
        if (entity == nullptr) return;
        entity->points[p] = v;
        // Other points are stored and move nothing.
        if (p == 0xFD95CA52 && entity->root != nullptr) {
            entity->root->SetTranslate(v);
            // Carries the new local position into the world positions of the node and those below
            // it, so reads right after the write see the move.
            entity->root->Update(0.0f, false);
        }
    }
    void WriteAsset(tun::EntityID id, uint32_t p, const std::string& v) override {
        if (FakeEntity* entity = Live(id)) entity->assets[p] = v;
    }
    bool ReadFloat32(tun::EntityID id, uint32_t p, float& v) override { return ReadFrom(Live(id), &FakeEntity::floats, p, v); }
    bool ReadInt32(tun::EntityID id, uint32_t p, int32_t& v) override { return ReadFrom(Live(id), &FakeEntity::ints, p, v); }
    void WriteFloat32(tun::EntityID id, uint32_t p, float v) override {
        if (FakeEntity* entity = Live(id)) entity->floats[p] = v;
    }
    void WriteInt32(tun::EntityID id, uint32_t p, int32_t v) override {
        if (FakeEntity* entity = Live(id)) entity->ints[p] = v;
    }
    void WriteText(tun::EntityID id, uint32_t p, const std::string& v) override {
        if (FakeEntity* entity = Live(id)) entity->texts[p] = v;
    }
    // The models' defaults are absent values.
    void ResetProperty(tun::EntityID id, uint32_t p) override {
        // Removing the entry makes the next read fail, which leaves the caller with its own
        // default. Only ints and floats are reset; a bool or a text under the same id stays.
        if (FakeEntity* entity = Live(id)) {
            entity->ints.erase(p);
            entity->floats.erase(p);
        }
    }
    void SetUpdatesSuspended(tun::EntityID id, bool suspended) override {
        if (FakeEntity* entity = Live(id)) entity->suspended = suspended;
    }
    // The clocks stand still until a test changes them.
    double GetMasterTime() override { return masterTime; }
    double GetRealTime() override { return realTime; }
    tun::EntityID SpawnFromPool(uint32_t model) override {
        // Noted before the refusal, so `spawned` lists attempts: a refused model appears there
        // too.
        spawned.push_back(model);
        if (refuseSpawns.count(model) != 0) return tun::kInvalidEntityID;
        const tun::EntityID id = Add(model);
        auto prototype = prototypes.find(model);
        // Runs once the entity is in the map, so the callback can fill it through At(id). A
        // callback that always spawns its own model would never end.
        if (prototype != prototypes.end()) prototype->second(*this, id);
        return id;
    }
    tun::EntityID SpawnByModelName(const std::string& name) override {
        // The name is kept, but the entity gets one fixed model whatever the name. Prototypes and
        // refusals for spawns by name are therefore set under that model.
        spawnedNames.push_back(name);
        return SpawnFromPool(0x0BADBEEF);
    }
    // Takes the same path as the pool, so `spawned` does not tell the two apart.
    tun::EntityID CreateEntity(uint32_t model) override { return SpawnFromPool(model); }
    void Despawn(tun::EntityID id) override {
        // The record is marked and not erased. A second despawn finds nothing live and does
        // nothing.
        if (FakeEntity* entity = Live(id)) entity->despawned = true;
    }
    void SetShown(tun::EntityID id, bool shown) override {
        if (FakeEntity* entity = Live(id)) entity->shown = shown;
    }
    void AttachToScene(tun::EntityID id, bool attached) override {
        if (FakeEntity* entity = Live(id)) entity->attached = attached;
    }
    void SetSceneGroup(tun::EntityID id, uint32_t group) override {
        FakeEntity* entity = Live(id);
        // The first group stays: 7 followed by 9 leaves 7.
        if (entity != nullptr && entity->sceneGroup == 0) entity->sceneGroup = group;
    }
    uint32_t GetDefaultHighwayGroup() override { return 7; }
    // Goes through the rule above, so it gives 9 only to an entity that has no group yet.
    void AssignPlayerSceneGroup(tun::EntityID id) override { SetSceneGroup(id, 9); }
    void CallImmediateBehavior(tun::EntityID id, uint32_t behavior, const std::vector<uint8_t>& arguments) override {
        // Notes the call without checking the entity, so a test can see calls made for an invalid
        // id.
        calls.push_back({id, behavior, arguments});
    }
    bool HasMessageService() override { return messageService; }
    // Not checked against live entities either.
    void DeliverEntityChange(tun::EntityID id) override { changes.push_back(id); }
    tun::EntityID GetRootEntity() override { return rootEntity; }
    // Entities in `movies` have a Flash movie; every call it takes is noted.
    bool InvokeActionscript(tun::EntityID id, const char* function, const char* argument) override {
        // Both are needed: a live entity and its id in `movies`. A refused call leaves no trace.
        if (Live(id) == nullptr || movies.count(id) == 0) return false;
        // Joined into one text for easy comparison: "FadeOutLoadingScreen" with an empty argument
        // becomes "FadeOutLoadingScreen()". The argument must not be null.
        movieCalls.push_back({id, std::string(function) + "(" + argument + ")"});
        return true;
    }
    KyNode* GetActorRoot(tun::EntityID id) override {
        FakeEntity* entity = Live(id);
        // A root without an actor gives null.
        return entity != nullptr && entity->actor ? entity->root.Get() : nullptr;
    }
    tun::IAnimationService* GetAnimation() override { return this; }
    bool GetSequenceEnd(tun::EntityID id, uint32_t sequence, double& endTime, double& actorTime) override {
        FakeActor* actor = Live(id) ? Live(id)->actor.get() : nullptr;
        FakeSequence* record = actor ? actor->Find(sequence) : nullptr;
        // Fails for an unknown, inactive or no longer held sequence, and the two times are then
        // left unset.
        if (record == nullptr || !record->active || !record->holds) return false;
        // Fixed values: the end is always one second ahead of the actor, until the test clears
        // `holds`.
        endTime = 1.0;
        actorTime = 0.0;
        return true;
    }
    // Options are kept as text and shared by all players, as the player's number is ignored.
    // Exactly "1" reads as true; "true" would read as false.
    bool ReadOptionBool(int32_t, const char* name, bool& value) override {
        auto found = options.find(name);
        if (found == options.end()) return false;
        value = found->second == "1";
        return true;
    }
    bool ReadOptionText(int32_t, const char* name, std::string& value) override {
        auto found = options.find(name);
        if (found == options.end()) return false;
        value = found->second;
        return true;
    }
    void WriteOptionBool(int32_t, const char* name, bool value) override { options[name] = value ? "1" : "0"; }
    void WriteOptionText(int32_t, const char* name, const std::string& value) override { options[name] = value; }
    bool IsHighVisualQuality() override { return highQuality; }
    bool IsLocked(int32_t, const std::string& key) override { return locked.count(key) != 0; }
    bool GetGuitarEntries(std::vector<TQGuitarEntry>& out) override {
        // False leaves `out` as it was. That differs from a catalogue that exists but is empty,
        // which gives true and an empty list.
        if (!hasGuitars) return false;
        out = guitars;
        return true;
    }
    bool HasFlatModel(const std::string& name) override { return loadedModels.count(name) != 0; }
    // Notes the request and loads nothing. To let a model arrive, a test adds its name to
    // `loadedModels`.
    void RequestModel(const std::string& name) override { requested.push_back(name); }
    ITQClipFadeEffect* GetClipFade() override { return clipFade; }
    void PrepareClipFade(tun::EntityID id) override { prepared.push_back(id); }
    void PrepareFadeMeshes(tun::EntityID id) override { fadePrepared.push_back(id); }
    // Returns the same value as the plain delta, with no limit applied here.
    float GetClampedFrameDelta() override { return delta; }
    float GetFrameDelta() override { return delta; }
    // Constant, so that choices made at random come out the same in every run.
    float Random() override { return 0.5f; }

    // ---- tun::IAnimationService.
    tun::IActorAnimation* GetActorAnimation(tun::EntityID id) override {
        FakeEntity* entity = Live(id);
        // Null both without an entity and without an actor.
        return entity != nullptr ? entity->actor.get() : nullptr;
    }
    bool ActivateSequence(tun::EntityID id, uint32_t sequence, bool, int32_t, float weight, float, float, uint32_t,
                          float frequency, float startOffset, bool, float) override {
        // Notes the weight, frequency and start offset and ignores the blending arguments. `holds`
        // is not touched, so a started sequence counts as finished unless the test has set it.
        FakeActor* actor = Live(id) ? Live(id)->actor.get() : nullptr;
        FakeSequence* record = actor ? actor->Find(sequence) : nullptr;
        if (record == nullptr) return false;
        record->active = true;
        record->weight = weight;
        record->frequency = frequency;
        record->startOffset = startOffset;
        // Starting a sequence that is already active counts again, so an unwanted restart shows as
        // 2.
        ++record->starts;
        return true;
    }
    bool DeactivateSequence(tun::EntityID id, uint32_t sequence, float) override {
        FakeActor* actor = Live(id) ? Live(id)->actor.get() : nullptr;
        FakeSequence* record = actor ? actor->Find(sequence) : nullptr;
        // Stopping what is not running reports false. A stopped sequence keeps its weight,
        // frequency and count of starts.
        if (record == nullptr || !record->active) return false;
        record->active = false;
        return true;
    }
    bool ListenForTextKey(tun::EntityID, const tov::utf8string&, const tov::utf8string*, uint32_t) override {
        return false;
    }

    struct Call {
        tun::EntityID entity;
        uint32_t behavior;
        std::vector<uint8_t> arguments;
    };
    std::map<tun::EntityID, FakeEntity> entities;
    tun::EntityID nextId = 100;
    // Not a valid entry until the test sets it, as ids begin at 100; links from the root fail
    // until then.
    tun::EntityID rootEntity = 0;
    bool messageService = true;
    std::vector<uint32_t> spawned;
    std::vector<std::string> spawnedNames;
    std::set<uint32_t> refuseSpawns;
    std::vector<Call> calls;
    std::set<tun::EntityID> movies;
    std::vector<std::pair<tun::EntityID, std::string>> movieCalls;
    std::vector<tun::EntityID> changes, prepared, fadePrepared;
    std::map<std::string, std::string> options;
    bool highQuality = true;
    std::set<std::string> locked;
    bool hasGuitars = true;
    std::vector<TQGuitarEntry> guitars;
    std::set<std::string> loadedModels;
    std::vector<std::string> requested;
    // Not owned: the test keeps the effect alive while it is in use. Null means that there is no
    // effect.
    ITQClipFadeEffect* clipFade = nullptr;
    float delta = 0.1f;
    double masterTime = 0.0, realTime = 0.0;

private:
    // Treats an unknown id and a despawned entity alike, as null. The overrides that need a record
    // go through it, so despawning takes effect in all of them at once.
    FakeEntity* Live(tun::EntityID id) {
        auto found = entities.find(id);
        return found == entities.end() || found->second.despawned ? nullptr : &found->second;
    }
};

inline TQGuitarEntry Entry(std::initializer_list<std::pair<const std::string, std::string>> members) {
    TQGuitarEntry entry;
    entry.members = members;
    return entry;
}

}  // namespace hwtest

#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"

namespace hwtest {

// The scene-graph library's process set-up around each test.
class HighwayTest : public ::testing::Test {
protected:
    // A fixture that overrides SetUp calls this one first and makes its nodes afterwards.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWith(nullptr);
        KyMeshLibrary::Init();
        KyAVObject::SetDefaultUpdateProcess(new KyUpdateProcess());
    }
    void TearDown() override {
        // Undoes SetUp from the last step back to the first, so the update process goes before the
        // libraries.
        KyAVObject::SetDefaultUpdateProcess(nullptr);
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
};

}  // namespace hwtest
