// KySkinningMeshModifier: deforms a mesh by a skeleton. Every frame in
// which the scene time moves on, the bone task turns the bones' world
// transforms into one KyBoneMatrix per bone on the task system's workers.
// Hardware skinning (flag SOFTWARE_SKINNED clear) leaves the matrices to the
// renderer, which reads the bones the drawn submesh's "BONE_PALETTE" lists;
// software skinning runs a second task, one of the five skinning kernels,
// from the bind-pose streams ("POSITION_BP" ...) into the live ones.
// With RECOMPUTE_BOUNDS the mesh's model bound is rebuilt from one sphere
// per bone at every submission.
//
// Work: the bone task is submitted at SyncPostUpdate and completes at
// SyncVisible (software) or SyncRender (hardware); the skinning task is
// submitted at SyncVisible and completes at SyncRender.
//
// Attach refuses a mesh whose bone indices (or palette entries) leave the
// bone array, so no kernel reads past the matrices.
//
// Threads: the scene's thread for everything here; the tasks run on the
// workers between a submission and the CompleteTasks that waits for them,
// and nothing they read may change meanwhile.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/math/KyMath.h"
#include "engine/mesh/kernels/KyBoneMatrix.h"
#include "engine/mesh/kernels/KyCalculateBoneMatricesKernel.h"
#include "engine/mesh/mesh/KyMeshModifier.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/sluiceway/KySluicewayStream.h"

class KyAVObject;
class KySluicewayKernel;
class KySluicewayTask;

class KySkinningMeshModifier : public KyMeshModifier {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KySkinningMeshModifier)
public:
    static constexpr uint16_t SOFTWARE_SKINNED = 0x0001;
    static constexpr uint16_t RECOMPUTE_BOUNDS = 0x0002;  // the bone bounds exist

    KySkinningMeshModifier();
    // n bones, all null, identity skin-to-bone transforms; both flags clear.
    explicit KySkinningMeshModifier(uint32_t boneCount);
    ~KySkinningMeshModifier() override;

    // Allocates the bone bounds when there are none; sets RECOMPUTE_BOUNDS.
    void EnableBoneBounds();

    // ---- The skeleton (before Attach).
    uint16_t GetFlags() const { return m_flags; }
    bool GetSoftwareSkinned() const { return (m_flags & SOFTWARE_SKINNED) != 0; }
    void SetSoftwareSkinned(bool software);
    uint32_t GetBoneCount() const { return m_boneCount; }
    KyAVObject* GetRootBoneParent() const { return m_rootBoneParent; }
    void SetRootBoneParent(KyAVObject* parent) { m_rootBoneParent = parent; }
    void SetRootParentToSkinTransform(const KyTransform& transform) {
        m_rootParentToSkin = transform;
    }
    KyAVObject* GetBone(uint32_t index) const {
        return index < m_boneCount ? m_bones[index] : nullptr;
    }
    void SetBone(uint32_t index, KyAVObject* bone);
    KyTransform* GetSkinToBoneTransforms() { return m_skinToBone.data(); }
    const KyTransform* GetSkinToBoneTransforms() const { return m_skinToBone.data(); }
    // Null without RECOMPUTE_BOUNDS.
    KyBound* GetBoneBounds() { return m_boneBounds.empty() ? nullptr : m_boneBounds.data(); }
    // The bone task's output (null before Attach). Read only after the bone
    // task completed (the mesh's SyncRender completion does it).
    const KyBoneMatrix* GetBoneMatrices() const {
        return m_boneMatrices.empty() ? nullptr : m_boneMatrices.data();
    }
    uint32_t GetFormatKey() const { return m_formatKey; }
    // The kernel of the skinning task; null for hardware skinning.
    const KySluicewayKernel* GetSkinningKernel() const { return m_skinningKernel; }
    // The task the kernel runs in (null without software skinning).
    const KySluicewayTask* GetSkinningTask() const { return m_skinningTask; }

    // Root-parent-to-skin · inverse(world of the root bone parent): carries
    // world points into the skin's space.
    void ComputeWorldToSkin(KyTransform& out) const;
    // The deformed position (and, with "NORMAL_BP", normal) of one vertex
    // now, on the caller's thread, from the bones' current transforms.
    // False with nothing written when the key has no body, a stream cannot
    // be locked in its format, or the vertex, a palette entry or a bone
    // index is out of range. Needs an attached modifier.
    bool SkinVertex(KyPoint3& position, KyPoint3& normal, KyMesh* mesh, uint16_t submesh,
                    uint32_t vertex) const;

    // ---- Modifier.
    bool Attach(KyMesh* mesh) override;
    bool Detach(KyMesh* mesh) override;
    bool SubmitTasks(KyMesh* mesh, const KySyncArgs& args,
                     KySluicewayWorkflowManager* manager) override;
    bool CompleteTasks(KyMesh* mesh, const KySyncArgs& args) override;
    bool IsComplete(KyMesh* mesh, const KySyncArgs& args) override;
    // "TRANSFORM_SKINNED": not software skinned.
    bool GetMaterialOption(const char* option, bool& value) const override;
    bool AreRequirementsMet(KyMesh* mesh, uint32_t platform) const override;
    void RetrieveRequirements(KyStreamRequirementCollection& collection) const override;
    void GetSelectiveUpdateFlags(bool& needsUpdate, bool& needsTransformUpdate,
                                 bool& isRigid) const override;
    using KyMeshModifier::AreRequirementsMet;

    // The file stream's post-load check (the mesh library registers it):
    // bones and root bone parents are pointed at, not held, so a skin whose
    // bone or root bone parent hangs in none of the file's top-level trees
    // would point at an object freed with the load. Such a skin is taken
    // off its mesh, which then draws unskinned.
    static void RefuseBonesOutsideTrees(KyStream& stream,
                                        std::vector<KyPointer<KyObject>>& topObjects);

    // ---- Object.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    void Resize(uint32_t boneCount);
    // Everything Attach builds, released; the workflows stay held.
    void ReleaseAttachment();
    bool IndicesFitBones(const KyMesh* mesh) const;
    bool BuildBoneTask();
    bool BuildSkinningTask(KyMesh* mesh);
    void RebuildModelBound(KyMesh* mesh, const KyTransform& worldToSkin) const;

    uint16_t m_flags = 0;
    uint32_t m_boneCount = 0;
    KyAVObject* m_rootBoneParent = nullptr;  // not counted: a node of the same scene
    KyTransform m_rootParentToSkin;
    std::vector<KyAVObject*, tov::StdAllocator<KyAVObject*>> m_bones;  // not counted
    std::vector<const KyTransform*, tov::StdAllocator<const KyTransform*>>
        m_boneWorlds;  // built by Attach
    std::vector<KyTransform, tov::StdAllocator<KyTransform>> m_skinToBone;
    std::vector<KyBoneMatrix, tov::StdAllocator<KyBoneMatrix>> m_boneMatrices;  // built by Attach
    std::vector<KyBound, tov::StdAllocator<KyBound>> m_boneBounds;  // exactly with RECOMPUTE_BOUNDS
    bool m_boneTaskPending = false;  // submitted, and the skinning task not yet after it
    uint32_t m_formatKey = 0;
    uint32_t m_boneTaskComplete = 0;  // the complete point of the bone task's key
    float m_lastSubmitTime = -1.0f;

    KySluicewayTask* m_skinningTask = nullptr;
    KySluicewayKernel* m_skinningKernel = nullptr;  // owned
    KyHeldWorkflow m_skinningWorkflow;
    KySluicewayStream m_boneMatrixStream{nullptr, sizeof(KyBoneMatrix), 0, true};
    KySluicewayStream m_formatKeyStream{nullptr, sizeof(uint32_t), 0, true};
    // "POSITION_BP", "NORMAL_BP", "BINORMAL_BP", "TANGENT_BP", "BLENDWEIGHT",
    // "BLENDINDICES", then "POSITION", "NORMAL", "BINORMAL", "TANGENT".
    KySluicewayStream m_vertexStreams[10];

    KySluicewayTask* m_boneTask = nullptr;
    KyCalculateBoneMatricesKernel* m_boneKernel = nullptr;  // owned
    KyHeldWorkflow m_boneWorkflow;
    KyBoneTaskParameters m_parameters;
    KySluicewayStream m_parameterStream{nullptr, sizeof(KyBoneTaskParameters), 0, true};
    KySluicewayStream m_worldStream{nullptr, sizeof(const KyTransform*), 0};
    KySluicewayStream m_skinToBoneStream{nullptr, sizeof(KyTransform), 0};
    KySluicewayStream m_matrixOutputStream{nullptr, sizeof(KyBoneMatrix), 0};
};
