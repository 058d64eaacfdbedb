// KyMeshModifier: per-mesh work (skinning, morphing, instancing, particle
// simulation) that a mesh runs as tasks. A modifier lists the sync points at
// which its work is submitted and those by which it must be complete; the
// mesh submits and completes it at those points (update, culling, drawing)
// and completes everything before it detaches or goes.
//
// Threads: the scene's thread submits and completes; the tasks run on the
// task system's workers. Nothing here is locked.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KyObject.h"
#include "engine/mesh/mesh/KySync.h"
#include "tov/Memory/Memory.h"

class KyMesh;
class KySluicewayWorkflowManager;
class KyStreamRequirementCollection;

class KyMeshModifier : public KyObject {
    KY_DECLARE_RTTI
public:
    // The platform a modifier is asked about when nothing else says.
    static constexpr uint32_t kDefaultPlatform = 5;

    KyMeshModifier() = default;
    ~KyMeshModifier() override = default;

    // Adds the point unless present; its index either way.
    virtual uint32_t AddSubmitSyncPoint(uint16_t point);
    // Moves the last entry into its place; false when absent.
    virtual bool RemoveSubmitSyncPoint(uint16_t point);
    virtual uint32_t AddCompleteSyncPoint(uint16_t point);
    virtual bool RemoveCompleteSyncPoint(uint16_t point);

    // Prepares (undoes) the modifier's tasks, streams and bindings for the
    // mesh; the mesh marks the modifier active only when Attach succeeds.
    virtual bool Attach(KyMesh* mesh) = 0;
    virtual bool Detach(KyMesh* mesh) = 0;
    // Adds the work of the point to the manager; true when it added any.
    virtual bool SubmitTasks(KyMesh* mesh, const KySyncArgs& args, KySluicewayWorkflowManager* manager) = 0;
    // Leaves the outputs finished for the complete point (everything for
    // SYNC_ANY on both sides).
    virtual bool CompleteTasks(KyMesh* mesh, const KySyncArgs& args) = 0;
    virtual bool IsComplete(KyMesh* mesh, const KySyncArgs& args) = 0;
    // Answers a material option it knows; false for any other.
    virtual bool GetMaterialOption(const char* option, bool& value) const { return false; }
    virtual bool AreRequirementsMet(KyMesh* mesh, uint32_t platform) const { return true; }
    // Appends the sets of streams the modifier needs on the collection's
    // platform.
    virtual void RetrieveRequirements(KyStreamRequirementCollection& collection) const {}
    virtual void GetSelectiveUpdateFlags(bool& needsUpdate, bool& needsTransformUpdate, bool& isRigid) const {
        needsUpdate = false;
        needsTransformUpdate = false;
        isRigid = true;
    }

    // With the platform of the system's target setting, else the current
    // renderer's, else kDefaultPlatform.
    bool AreRequirementsMet(KyMesh* mesh) const;
    // The platform a tool run targets (any id, 0 included); without one the
    // renderer's id or kDefaultPlatform is asked about. Main thread; tests
    // set it to see the platforms' forms.
    static void SetTargetPlatform(uint32_t platform);
    static void ClearTargetPlatform();
    static bool HasTargetPlatform();
    // 0 when none is set.
    static uint32_t GetTargetPlatform();

    uint32_t GetSubmitSyncPointCount() const { return static_cast<uint32_t>(m_submitPoints.size()); }
    uint16_t GetSubmitSyncPoint(uint32_t index) const { return m_submitPoints[index]; }
    uint32_t GetCompleteSyncPointCount() const { return static_cast<uint32_t>(m_completePoints.size()); }
    uint16_t GetCompleteSyncPoint(uint32_t index) const { return m_completePoints[index]; }
    bool HasSubmitSyncPoint(uint16_t point) const { return Contains(m_submitPoints, point); }
    bool HasCompleteSyncPoint(uint16_t point) const { return Contains(m_completePoints, point); }
    // Whether the modifier answers to the args' submit (complete) point:
    // SYNC_ANY matches any modifier with at least one point.
    bool MatchesSubmit(const KySyncArgs& args) const { return Matches(m_submitPoints, args.m_submitPoint); }
    bool MatchesComplete(const KySyncArgs& args) const { return Matches(m_completePoints, args.m_completePoint); }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    // Every point of this modifier is in the other's lists (SYNC_ANY is
    // satisfied by any point); lengths are not compared.
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    void CopyMembers(KyMeshModifier* clone, KyCloneContext& context);
    // Empties both lists (what a detached modifier registers).
    void RemoveAllSyncPoints() {
        m_submitPoints.clear();
        m_completePoints.clear();
    }

private:
    using PointList = std::vector<uint16_t, tov::StdAllocator<uint16_t>>;
    static bool Contains(const PointList& list, uint16_t point);
    static bool Matches(const PointList& list, uint16_t point) {
        return point == KySync::SYNC_ANY ? !list.empty() : Contains(list, point);
    }
    static uint32_t AddPoint(PointList& list, uint16_t point);
    static bool RemovePoint(PointList& list, uint16_t point);
    static bool ListCovers(const PointList& mine, const PointList& theirs);
    static void LoadPoints(KyStream& stream, PointList& list);
    static void SavePoints(KyStream& stream, const PointList& list);

    PointList m_submitPoints;
    PointList m_completePoints;
};
