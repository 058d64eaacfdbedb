// KyMorphMeshModifier: blends morph targets into vertex streams of a mesh.
// Each morph element names a morphed stream (semantic, index), for example
// "POSITION" 0; the mesh carries one target stream per target under
// "MORPH_" + the semantic with the target number as index, and
// "MORPHWEIGHTS", one float per target. When the weights changed (the
// update-pending flag), the modifier picks up to 128 targets of weight
// 0.001 or more, largest first, and submits one KyMorphingKernel task per
// element; completing them can recompute the normals from the morphed
// positions.
//
// Work: submitted at SyncUpdate with ALWAYS_UPDATE, else at SyncPostUpdate
// when the mesh is skinned on the CPU, else at SyncVisible; complete at
// SyncVisible when skinned on the CPU, else at SyncRender.
//
// Threads: the scene's thread; the weights are copied out of the mesh
// while they are locked, so a controller may write new ones while the
// tasks run.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/mesh/kernels/KyMorphingKernel.h"
#include "engine/mesh/mesh/KyMeshModifier.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/sluiceway/KySluicewayStream.h"

class KySluicewayTask;

// "MORPH_" followed by the semantic's name.
KyFixedString KyMorphTargetSemantic(const KyFixedString& semantic);

// One morphed stream and its task.
struct KyMorphElement {
    KyFixedString semantic;  // the morphed stream's semantic
    uint32_t index = 0;      // and its index
    uint32_t normalize = 0;  // 1: the blended vectors are normalised ("NORMAL")
    std::vector<KySluicewayStream*, tov::StdAllocator<KySluicewayStream*>>
        targets;               // owned; made by Attach
    KySluicewayStream output;  // over the mesh stream of (semantic, index)
    KyMorphingKernel::Control control;
    KySluicewayStream controlStream{&control, sizeof(KyMorphingKernel::Control), 1, true};
    KyMorphingKernel* kernel = nullptr;  // owned
    KySluicewayTask* task = nullptr;
    KyHeldWorkflow workflow;

    KY_SLUICEWAY_ALLOCATION
};

class KyMorphMeshModifier : public KyMeshModifier {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyMorphMeshModifier)
public:
    enum Flags : uint8_t {
        RELATIVE_TARGETS = 0x01,  // target 0 is the base shape, the others offsets from it
        UPDATE_NORMALS = 0x02,    // normals recomputed after morphing
        UPDATE_PENDING = 0x04,    // new weights: submit at the next submit point
        ALWAYS_UPDATE = 0x08,
        SUBMITTED = 0x10,  // tasks submitted and not yet completed
        BIND_POSE =
            0x20,  // the position and normal of the normal pass are "POSITION_BP", "NORMAL_BP"
        CPU_SKINNED = 0x40,  // the mesh is skinned on the CPU
    };
    static constexpr uint16_t kMaxActiveTargets = 128;
    static constexpr float kWeightThreshold = 0.001f;

    explicit KyMorphMeshModifier(uint16_t targetCount = 0);
    ~KyMorphMeshModifier() override;

    // A new element (no task until Attach); its number.
    uint32_t AddMorphElement(const KyFixedString& semantic, uint32_t index);
    uint32_t GetElementCount() const { return static_cast<uint32_t>(m_elements.size()); }
    const KyMorphElement* GetElement(uint32_t index) const {
        return index < m_elements.size() ? m_elements[index] : nullptr;
    }
    uint16_t GetTargetCount() const { return m_targetCount; }
    uint8_t GetFlags() const { return m_flags; }
    void SetFlag(uint8_t flag, bool on) {
        m_flags = static_cast<uint8_t>(on ? (m_flags | flag) : (m_flags & ~flag));
    }
    bool GetFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    // What the morph controller does after it wrote "MORPHWEIGHTS".
    void MarkUpdatePending() { SetFlag(UPDATE_PENDING, true); }
    // The active targets of the last submission, largest weight first.
    uint32_t GetActiveTargetCount() const { return m_activeCount; }
    uint16_t GetActiveTarget(uint32_t position) const { return m_targetOrder[position]; }

    // The mesh's model bound becomes the bound over every target's shape.
    void ComputeMorphedBound(KyMesh* mesh) const;

    // ---- Modifier.
    bool Attach(KyMesh* mesh) override;
    bool Detach(KyMesh* mesh) override;
    bool SubmitTasks(KyMesh* mesh, const KySyncArgs& args,
                     KySluicewayWorkflowManager* manager) override;
    bool CompleteTasks(KyMesh* mesh, const KySyncArgs& args) override;
    bool IsComplete(KyMesh* mesh, const KySyncArgs& args) override;
    // "MORPHING": false.
    bool GetMaterialOption(const char* option, bool& value) const override;
    bool AreRequirementsMet(KyMesh* mesh, uint32_t platform) const override;
    void RetrieveRequirements(KyStreamRequirementCollection& collection) const override;
    void GetSelectiveUpdateFlags(bool& needsUpdate, bool& needsTransformUpdate,
                                 bool& isRigid) const override;
    using KyMeshModifier::AreRequirementsMet;
    // The submit and complete points for the flags; Attach calls it first.
    void ResetSyncPoints();

    // ---- Object.
    void LoadBinary(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    const KyFixedString& PositionSemantic() const;
    const KyFixedString& NormalSemantic() const;
    void ReleaseElement(KyMorphElement& element);

    uint8_t m_flags = 0;
    std::vector<KyMorphElement*, tov::StdAllocator<KyMorphElement*>> m_elements;  // owned
    KySluicewayStream m_weightsStream{nullptr, sizeof(float), 0, true};
    std::vector<float, tov::StdAllocator<float>> m_activeWeights;
    std::vector<uint16_t, tov::StdAllocator<uint16_t>> m_targetOrder;
    uint16_t m_targetCount = 0;
    uint32_t m_activeCount = 0;
};
