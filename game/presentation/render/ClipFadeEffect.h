// TQClipFadeEffect: the process-wide fades and clip windows of scene nodes.
// It keeps 19 clip slots (windows along world x with soft edges, read from
// the venue's settings entity), the registry of the nodes that take part
// (each with its clip-fade properties, KyCustomProperty), and the timers
// that fade them in and out one by one, per entity or per slot group (the
// group of a node is its slot index). Each Tick writes a fade value in
// 0..1 into every faded node's properties: node timers set it, group fades
// then bound it (a group fading in raises lower values to its own, one
// fading out lowers higher ones).
//
// Outside numbers are made safe where they enter: a duration that is NaN,
// infinite or negative counts as 0, a frame time that is not a finite
// positive number as 0; a slot position that is not finite leaves that
// slot's open window; an asset id that is not a URN stays empty; a node
// whose slot index is 19 or more is bound to no slot (the drawing side's
// open window).
//
// Entities are reached through the scene source: an entity's scene graph
// and the settings entity's properties. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "runtime/tun/Ids.h"

class KyAVObject;
class KyCustomProperty;
class KyTexture;

// What the effect asks of entities.
class ITQClipFadeScenes {
public:
    virtual ~ITQClipFadeScenes() = default;
    // The entity's scene-graph root, or null.
    virtual KyAVObject* GetSceneGraph(tun::EntityID entity) = 0;
    // False when the entity or the property is missing.
    virtual bool ReadFloat(tun::EntityID entity, uint32_t property, float& value) = 0;
    virtual bool ReadAssetURN(tun::EntityID entity, uint32_t property, std::string& urn) = 0;
    virtual bool ReadPoint3(tun::EntityID entity, uint32_t property, float (&value)[3]) = 0;
    // The asset locator is taking new metadata: slots are read again.
    virtual bool IsAssetLocatorUpdating() { return false; }
    // The post-effect target the slots' drawing side samples (id 0xecfe0017),
    // or null without the post-effect targets.
    virtual KyTexture* GetSlotTexture() { return nullptr; }
};

class TQClipFadeEffect {
public:
    static constexpr uint32_t kClassID = 0x701101e;
    static constexpr uint16_t kSlotCount = 19;
    static constexpr uint16_t kReadSlots = 16;  // slots 16..18 keep the open window
    // The reference entity's position (its x is the mirror) and direction.
    static constexpr uint32_t kPositionProperty = 0xfd95ca52;
    static constexpr uint32_t kDirectionProperty = 0x68c7c29d;

    struct Slot {
        std::string asset;  // URN; empty: none
        float clipBegin = 100000.0f;
        float clipEnd = -100000.0f;
        float fadeInEdge = -99999.0f;
        float fadeOutEdge = 99999.0f;
        uintptr_t renderWord = 0;
        KyTexture* texture = nullptr;  // not counted: the post-effect target's
    };
    enum GroupState : uint32_t { kIdle = 0, kFadingIn = 1, kFadedIn = 2, kFadingOut = 3, kFadedOut = 4 };
    struct GroupFade {
        float duration = 0.0f;
        float remaining = 0.0f;
        float value = 1.0f;
        GroupState state = kIdle;
    };

    // The one effect, made on first use; Destroy deletes it.
    static TQClipFadeEffect& Get();
    static bool Exists();
    static void Destroy();

    // Null: entity operations and slots find nothing.
    void SetScenes(ITQClipFadeScenes* scenes) { m_scenes = scenes; }

    void RegisterNode(KyAVObject* node, KyCustomProperty* property);
    void UnregisterNode(KyAVObject* node);
    void UnregisterEntity(tun::EntityID entity);
    bool IsRegistered(KyAVObject* node) const;

    void StartNodeFadeIn(KyAVObject* node, float duration, bool keepShorter);
    void StartNodeFadeOut(KyAVObject* node, float duration, bool keepShorter);
    void CancelNodeFadeIn(KyAVObject* node);
    void CancelNodeFadeOut(KyAVObject* node);
    void FadeInEntity(float duration, tun::EntityID entity);
    void FadeOutEntity(float duration, tun::EntityID entity);
    void CancelEntityFadeIn(tun::EntityID entity);
    void CancelEntityFadeOut(tun::EntityID entity);
    void FadeInGroup(uint16_t group, float duration);
    void FadeOutGroup(uint16_t group, float duration);
    void CancelGroupFadeIn(uint16_t group);
    void CancelGroupFadeOut(uint16_t group);

    void Tick(float seconds);

    void SetEntities(tun::EntityID settings, tun::EntityID reference);
    tun::EntityID GetSettingsEntity() const { return m_settings; }
    void UpdateSlots();
    void ResetSlots();
    void ResetSlotRenderData();
    // Points the node's clip-fade property at its slot (none for an index
    // beyond the slots).
    void BindNodeToSlot(KyAVObject* node);
    // Readies an instrument's meshes (those of a non-zero bound) for the
    // instrument fade: the four-float extra data "FadeArea" and
    // "FirstFretPos" (zeroed when present), an alpha property blending
    // source alpha over its inverse without alpha test, and a texturing
    // property whose first shader map samples the slots' post-effect
    // target (no map while there is none). Properties present are kept.
    void PrepareEntity(tun::EntityID entity);
    void ClearAll();
    // ClearAll, and the settings and reference entities let go.
    void Shutdown();

    const Slot& GetSlot(uint16_t index) const { return m_slots[index]; }
    // Null for a group without a fade entry.
    const GroupFade* FindGroup(uint16_t group) const;
    bool HasFadeInTimer(KyAVObject* node) const { return m_fadeIns.Has(node); }
    bool HasFadeOutTimer(KyAVObject* node) const { return m_fadeOuts.Has(node); }
    size_t GetRegisteredCount() const { return m_registry.size(); }
    // The nodes registered under the group (0 for a group without any).
    size_t GetGroupMemberCount(uint16_t group) const {
        auto found = m_groups.find(group);
        return found != m_groups.end() ? found->second.members.size() : 0;
    }

    // Counted scene objects of the registry and the timers.
    using NodePtr = KyPointer<KyAVObject>;
    using PropertyPtr = KyPointer<KyCustomProperty>;

private:
    TQClipFadeEffect();
    struct Entry {
        NodePtr node;
        bool fadingIn = false;
        bool fadingOut = false;
        std::vector<PropertyPtr> properties;
        std::vector<uint16_t> groups;  // the groups it was listed in
    };
    // A group's member holds its registry entry; the node's property (the
    // entry's one, which holds its count) sits at the same place in the
    // group's property list, which the group pass of every Tick walks
    // without a registry look-up. The entry stays where it is (a map's
    // element) until the node leaves the registry, and leaving takes it out
    // of every group first; registering the node again points its members
    // and timers at the new property.
    struct Member {
        NodePtr node;
        Entry* entry = nullptr;
    };
    struct Group {
        GroupFade fade;
        std::vector<Member> members;
        std::vector<KyCustomProperty*> properties;  // the members', in order
    };
    // The running timers of one direction, one a node: kept in a flat list
    // that Tick walks (a finished one is replaced by the last), found by node
    // through an index. A timer's duration and remaining time are its
    // clock's, which the timers started together share (a group fade's, an
    // entity fade's): a Tick does the same arithmetic to every clock, so
    // timers that start with the same numbers keep the same ones, and Tick
    // works each value out once a clock. A timer changed on its own gets a
    // clock of its own. A timer holds its node's property too (the entry
    // holds its count): a node leaves the registry only after its timers
    // are dropped.
    class TimerList {
    public:
        static constexpr uint32_t kNone = ~0u;  // no timer, no clock
        // The clocks one operation starts or shortens: the timers it starts
        // share one, those it shortens from the same clock share one. Its
        // end lets them go (a clock lives while a timer or a batch holds
        // it).
        class Batch {
        public:
            explicit Batch(TimerList& timers) : m_timers(timers) {}
            ~Batch();
            Batch(const Batch&) = delete;
            Batch& operator=(const Batch&) = delete;
            uint32_t Fresh(float duration);
            uint32_t Shortened(uint32_t from, float duration);

        private:
            TimerList& m_timers;
            uint32_t m_fresh = kNone;
            std::vector<std::pair<uint32_t, uint32_t>> m_shortened;  // from, to
        };

        bool Has(KyAVObject* node) const { return m_index.count(node) != 0; }
        // Index of the node's timer, or kNone.
        uint32_t IndexOf(KyAVObject* node) const {
            auto found = m_index.find(node);
            return found != m_index.end() ? found->second : kNone;
        }
        uint32_t ClockAt(uint32_t index) const { return m_timers[index].clock; }
        void SetProperty(uint32_t index, KyCustomProperty* property) { m_timers[index].property = property; }
        // The node's timer runs on the clock (a new timer goes last).
        void Set(const NodePtr& node, KyCustomProperty* property, uint32_t clock);
        void SetClock(uint32_t index, uint32_t clock);
        void Erase(KyAVObject* node) {
            auto found = m_index.find(node);
            if (found != m_index.end()) EraseAt(found->second);
        }
        void EraseAt(uint32_t index);
        void Clear();
        // Every clock a frame on, then every timer writes its clock's value
        // (in list order; the finished ones leave).
        void Tick(float dt, bool in);

    private:
        struct Timer {
            KyCustomProperty* property = nullptr;
            uint32_t clock = kNone;
        };
        struct Clock {
            float duration = 0.0f;
            float remaining = 0.0f;
            float value = 0.0f;
            bool done = false;
            uint32_t holders = 0;  // timers and batches; 0: free
        };
        uint32_t NewClock(float duration, float remaining);
        void Hold(uint32_t clock) { ++m_clocks[clock].holders; }
        void Release(uint32_t clock) {
            if (--m_clocks[clock].holders == 0) m_freeClocks.push_back(clock);
        }

        std::vector<Timer> m_timers;
        std::vector<NodePtr> m_nodes;  // the timers' nodes, in the same order
        std::unordered_map<KyAVObject*, uint32_t> m_index;
        std::vector<Clock> m_clocks;
        std::vector<uint32_t> m_freeClocks;
    };
    void StartFade(KyAVObject* node, float duration, bool keepShorter, bool in, TimerList::Batch& batch);
    void FadeGroup(uint16_t group, float duration, bool in);
    // Every object below the entity's root of the class (exactly, or also
    // derived).
    std::vector<KyAVObject*> MeshesOf(tun::EntityID entity, bool exact) const;

    Slot m_slots[kSlotCount];
    tun::EntityID m_settings = tun::kInvalidEntityID;
    tun::EntityID m_reference = tun::kInvalidEntityID;
    tun::EntityID m_slotsReadFrom = tun::kInvalidEntityID;
    bool m_slotsRead = false;
    std::map<KyAVObject*, Entry> m_registry;
    TimerList m_fadeIns;
    TimerList m_fadeOuts;
    // Every group with a fade entry (a group with members has one).
    std::map<uint16_t, Group> m_groups;
    ITQClipFadeScenes* m_scenes = nullptr;
};

// A duration as the effect takes it: NaN, infinite or negative is 0.
float TQClipFadeDuration(float seconds);
