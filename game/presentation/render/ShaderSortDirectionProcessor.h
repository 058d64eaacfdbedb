// KyShaderSortDirectionProcessor: the render-list processor of the game
// frame's 3D clicks. Each list it draws in three parts:
//
//   1. opaque objects in material groups (same material, material extra
//      data and shader, and agreeing on having a property state), groups in
//      the order they were made; inside a group the objects of one property
//      state stay together and a state new to the group starts at its front;
//      each group goes to its shader in one call;
//   2. deferred objects (flagged not to be depth sorted), one by one in list
//      order;
//   3. blended objects far to near by the key priority x 100000 + depth,
//      where depth is along the camera's view direction and the priority is
//      the object's TQAlphaSortingProperty (1 without one): a higher
//      priority draws first whatever its depth, up to 100000 units.
//
// Every drawn opaque and blended object that carries a clip-fade property
// (KyCustomProperty) is bound to its clip-fade slot first. Opaque and
// blended objects whose TQObjectEffectProperty asks for glow (flagA) or
// distortion (flagB) join the frame's glow or distortion list when that post
// effect is on and their texturing property has the map the effect needs:
// the glow map (the glow slot) or the distortion map (the bump slot). The
// lists hold counted references, so an object that leaves its scene still
// lives until the post effects have read the frame's records.
//
// A render-list hook can watch a click's list or suppress it: its mode is
// 0 off, 1 notify, 2 collect and 3 suppress (the click draws nothing). The
// hook acts only when the list's user data (a view's flag byte or the
// click's data) has a non-zero first byte.
//
// A list finds an opaque object's state run (and a new run's group) in
// hash tables, counts the objects of each run and then lays the groups out
// in one array that each group's shader draws from in place. The arrays are
// reset by count and the tables by a stamp; all only grow, so a list after
// warm-up allocates nothing. A list whose opaque objects are those of the
// list before, in the same order with the same group keys and states (a
// still view's frames), keeps that list's layout: each object is checked
// against it, and the first that differs makes the layout anew. Blended
// objects are ordered by a radix sort of their keys. The drawing thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/math/KyMath.h"
#include "engine/main/render/KyFrustum.h"
#include "engine/main/render/processors/KyShaderSortProcessor.h"

class KyMaterial;
class KyPropertyState;
class KyRenderObject;
class KyShader;

// Counted; every notification does nothing here. Collect keeps each child
// of an object whose primitive kind is 4 once.
class TQRenderListHook : public KySharedObject {
public:
    enum Mode : uint32_t { kOff = 0, kNotify = 1, kCollect = 2, kSuppress = 3 };

    virtual void SetCollectMode() { m_mode = kCollect; }
    virtual void OnNotify() {}
    virtual void OnCollectStart() {}
    // What the processor answers for a suppressed list.
    virtual bool OnSuppress() { return true; }
    virtual void OnCollectEnd() {}
    virtual void Collect(KyRenderObject* object);

    uint32_t GetMode() const { return m_mode; }
    void SetMode(uint32_t mode) { m_mode = mode; }
    const std::vector<KyRenderObject*>& GetCollected() const { return m_collected; }

private:
    uint32_t m_mode = kOff;
    std::vector<KyRenderObject*> m_collected;
};

// One sorted list's objects for the glow and distortion post effects, with
// the camera they were drawn through.
struct TQEffectPassRecord {
    KyPoint3 location;   // the camera's, in world units
    KyPoint3 direction;  // its view direction
    KyPoint3 up;
    KyPoint3 right;
    KyFrustum frustum;
    KyRect viewport;                                    // left, right, top, bottom of the target
    std::vector<KyPointer<KyRenderObject>> glow;        // counted until the frame's records go
    std::vector<KyPointer<KyRenderObject>> distortion;  // counted likewise
};

// The frame's effect-pass records and the switches of the two effects that
// read them. Owned by whoever owns the post effects; the frame empties the
// records at the start of each frame. Records are pooled: an emptied record
// keeps its room for the next frame. The drawing thread.
class TQEffectPasses {
public:
    // Whether the Glow / Distortion post effect is on (off: its list stays
    // empty).
    void SetGlowEnabled(bool enabled) { m_glowEnabled = enabled; }
    void SetDistortionEnabled(bool enabled) { m_distortionEnabled = enabled; }
    bool IsGlowEnabled() const { return m_glowEnabled; }
    bool IsDistortionEnabled() const { return m_distortionEnabled; }

    // A record to fill, at the end of the frame's records.
    TQEffectPassRecord& Append();
    // Lets every object go; the records' room stays.
    void Clear();
    uint32_t GetCount() const { return m_count; }
    const TQEffectPassRecord& GetAt(uint32_t index) const { return m_records[index]; }

private:
    std::vector<TQEffectPassRecord> m_records;
    uint32_t m_count = 0;
    bool m_glowEnabled = false;
    bool m_distortionEnabled = false;
};

class KyShaderSortDirectionProcessor : public KyShaderSortProcessor {
public:
    static const KyRTTI ms_RTTI;
    // Render-mask bits.
    static constexpr uint32_t kDrawOpaque = 1;
    static constexpr uint32_t kDrawAlpha = 2;
    // The key's weight of one priority step.
    static constexpr float kPriorityWeight = 100000.0f;

    KyShaderSortDirectionProcessor();
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // Draws the list itself; the output is left as it came.
    void BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray& output,
                           void* data) override;
    void ReleaseCaches() override;

    void SetHook(TQRenderListHook* hook) { m_spHook = hook; }
    TQRenderListHook* GetHook() const { return m_spHook; }
    // Lists suppressed by the hook since creation.
    uint32_t GetSuppressedCount() const { return m_suppressed; }

    // Bits kDrawOpaque and kDrawAlpha (3 at construction): what is drawn.
    // Binding and the effect lists do not depend on it.
    void SetRenderMask(uint32_t mask) { m_renderMask = mask; }
    uint32_t GetRenderMask() const { return m_renderMask; }
    // The view direction of the last list drawn inside a frame; (0, 0, -1)
    // before any.
    const KyPoint3& GetDirection() const { return m_direction; }
    // Where the lists' glow and distortion objects go; null (the default,
    // and while there are no post effects): nowhere. Not owned.
    void SetEffectPasses(TQEffectPasses* passes) { m_pkPasses = passes; }
    // Material groups of the last list.
    uint32_t GetGroupCount() const { return m_groupCount; }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    // One material group: what its objects share, its newest state run and,
    // once the list is laid out, where its objects lie in the drawn order.
    // What the objects of a group share: material, extra data and shader,
    // and whether they have a property state and a material instance.
    struct GroupKey {
        KyShader* shader;
        KyMaterial* material;
        uint32_t extraData;
        bool hasState;
        bool hasInstance;
        bool operator==(const GroupKey& other) const {
            return shader == other.shader && material == other.material &&
                   extraData == other.extraData && hasState == other.hasState &&
                   hasInstance == other.hasInstance;
        }
    };
    struct Group {
        GroupKey key;
        uint32_t newestRun;
        uint32_t start;
        uint32_t count;
    };
    // The objects of one property state in a group, and the group's run made
    // before it. Laid out, a group draws its runs newest first, each in list
    // order.
    struct StateRun {
        GroupKey key;  // its group's, so that one look-up finds the run
        const KyPropertyState* state;
        uint32_t group;
        uint32_t older;
        uint32_t count;
        uint32_t next;  // the next free place of its objects while laying out
    };
    // An opaque object of the list with what placed it: its group's key and
    // its property state decide its run, and so its place in the drawn order.
    struct Opaque {
        KyRenderObject* object;
        GroupKey key;
        const KyPropertyState* state;
        uint32_t run;
    };
    // A slot of the open-addressed tables that find a group by its key and
    // a run by its group's key and its state: filled when its stamp is the
    // list's.
    struct Bucket {
        uint32_t stamp;
        uint32_t index;
    };

    // Empties the list's arrays; the groups, runs and the opaque objects of
    // the list before stay until an opaque object differs from them.
    void ResetList();
    // Empties the groups and runs and places the opaque objects the list
    // has matched so far again: the list's layout is made anew.
    void StartNewLayout();
    void AddOpaque(KyRenderObject* object);
    // The run of the key and state (made when new), its count taken.
    uint32_t PlaceInRun(const GroupKey& key, const KyPropertyState* state);
    uint32_t FindOrMakeGroup(const GroupKey& key);
    // Doubles the table and puts the list's groups (runs) in again.
    void GrowGroupTable();
    void GrowRunTable();
    void AddToEffectLists(KyRenderObject* object);
    // Puts the opaque objects in drawing order: group by group, runs newest
    // first.
    void LayOutGroups();
    void DrawGroups();
    // Orders the blended objects by ascending key into m_order: a radix sort
    // of the keys' bits, stable, allocating nothing once the arrays have
    // grown to the list.
    void SortBlended();
    void DrawAlpha();
    // The object's depth key; binds it to its clip-fade slot on the way.
    float KeyOf(KyRenderObject* object) const;
    // A slot of the pool, growing it by doubling.
    template <typename T>
    static uint32_t Take(std::vector<T>& pool, uint32_t& count);

    KyPointer<TQRenderListHook> m_spHook;
    uint32_t m_suppressed = 0;
    uint32_t m_renderMask = kDrawOpaque | kDrawAlpha;
    KyPoint3 m_direction{0.0f, 0.0f, -1.0f};
    TQEffectPasses* m_pkPasses = nullptr;  // not owned
    bool m_glowOn = false;
    bool m_distortionOn = false;

    // Per list, reset by count.
    std::vector<Group> m_groups;
    uint32_t m_groupCount = 0;
    std::vector<StateRun> m_runs;
    uint32_t m_runCount = 0;
    // Power-of-two sizes, at most half full; a new list takes a new stamp
    // instead of emptying them.
    std::vector<Bucket> m_groupTable;
    std::vector<Bucket> m_runTable;
    uint32_t m_stamp = 0;
    // The run of the opaque object before: neighbours in a list mostly share
    // it.
    uint32_t m_lastRun = kNone;
    // In list order. While m_keepingLayout, the list before's, of which
    // the first m_opaqueCount matched this list's opaque objects one for
    // one: a list whose opaque objects all match draws the list before's
    // groups from m_drawn as they lie.
    std::vector<Opaque> m_opaque;
    uint32_t m_opaqueCount = 0;
    bool m_keepingLayout = false;
    std::vector<KyRenderObject*> m_drawn;  // the opaque ones laid out
    std::vector<KyRenderObject*> m_alpha;
    std::vector<float> m_keys;  // one a blended object, grown to the largest list
    // A blended object's key as ordered bits and its place in m_alpha; the
    // sorted order and the sort's second buffer, grown likewise.
    struct SortEntry {
        uint32_t bits;
        uint32_t index;
    };
    // Lists of up to this many blended objects sort by insertion: fewer
    // steps than the radix sort's counting.
    static constexpr uint32_t kInsertionSortLimit = 24;
    std::vector<SortEntry> m_order;
    std::vector<SortEntry> m_orderScratch;
    std::vector<KyRenderObject*> m_deferred;
    std::vector<KyPointer<KyRenderObject>> m_glow;
    std::vector<KyPointer<KyRenderObject>> m_distortion;
};
