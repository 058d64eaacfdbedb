// Controllers that work on meshes and skeletons rather than on one value:
// KyMorphWeightsController writes one weight per morph target into its
// mesh's "MORPHWEIGHTS" stream; KySkinningLODController switches a skinned
// character between bone levels of detail; KyMultiTargetTransformController
// survives only as a loadable class that does nothing. Main thread; the
// morph tasks that read the weights run on workers and are completed
// before either weights writer locks the stream.
#pragma once

#include <vector>

#include "engine/animation/controllers/KyInterpController.h"
#include "engine/main/scene/KyAVObject.h"
#include "engine/mesh/mesh/KyMesh.h"

class KyMorphMeshModifier;

class KyMorphWeightsController : public KyInterpController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyMorphWeightsController)
public:
    // The morph modifier counts its targets in 16 bits.
    static constexpr uint32_t kMaxTargets = 0xFFFF;

    explicit KyMorphWeightsController(uint32_t targetCount = 0);
    ~KyMorphWeightsController() override = default;

    uint32_t GetTargetCount() const { return m_uiTargetCount; }
    void SetTargetName(uint32_t index, const KyFixedString& name);

    void Update(float time) override;
    void SetTarget(KyObjectNET* target) override;
    bool CheckTargetType(KyObjectNET* target) const override;

    uint16_t GetInterpolatorCount() const override { return static_cast<uint16_t>(m_uiTargetCount); }
    const char* GetInterpolatorID(uint16_t index) const override;
    uint16_t GetInterpolatorIndex(const char* id) const override;
    KyInterpolator* GetInterpolator(uint16_t index) const override;
    void SetInterpolator(KyInterpolator* interpolator, uint16_t index) override;
    bool ResetTimeExtrema() override;
    using KyInterpController::UpdateValue;
    // One target's weight of a frame's batch; the stream is written when
    // the batch's last index arrives (ascending or descending order).
    bool UpdateValue(float time, float value, uint16_t index) override;
    KyEvaluator* CreatePoseEvaluator(uint16_t index) override;
    KyInterpolator* CreatePoseInterpolator(uint16_t index) override;
    void SynchronizePoseInterpolator(KyInterpolator* interpolator, uint16_t index) override;
    KyBlendInterpolator* CreateBlendInterpolator(uint16_t index, bool managerControlled, float weightThreshold,
                                                 uint8_t arraySize) const override;
    void GuaranteeTimeRange(float start, float end) override;
    bool InterpolatorIsCorrectType(KyInterpolator* interpolator, uint16_t index) const override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    KyMesh* TargetMesh() const;
    // The target's morph modifier, or null; looked up on each use, since
    // the mesh may exchange its modifiers.
    KyMorphMeshModifier* Modifier() const;
    // Whether the target mesh has a weights stream of exactly one element
    // per target.
    bool HasWeightsStream() const;
    // Completes the modifier's tasks, then writes weight i := weight(i)
    // for every target under the stream's write lock.
    template <typename WeightOf>
    void WriteWeights(WeightOf weight);
    void SetTargetCount(uint32_t count);

    std::vector<KyPointer<KyInterpolator>> m_kInterpolators;  // one per target, may be null
    std::vector<KyFixedString> m_kTargetNames;
    std::vector<float> m_kWeightCache;  // one per target
    uint32_t m_uiTargetCount = 0;
    float m_fBatchTime = -FLT_MAX;  // −FLT_MAX: no batch open
    int32_t m_iBatchEnd = -1;       // the index that completes the open batch
};

class KySkinningLODController : public KyTimeController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KySkinningLODController)
public:
    static constexpr uint32_t kNoLevel = 0xFFFFFFFF;

    // One level of detail: how many bones of the list it updates, and
    // which of the mesh list it shows.
    struct Level {
        uint32_t m_uiActiveBones = 0;
        std::vector<uint32_t> m_kMeshIndices;
        bool operator==(const Level&) const = default;
    };

    KySkinningLODController() = default;
    ~KySkinningLODController() override = default;

    // The level the manager hands to its sequences: 0 while no level is
    // applied (a controller without levels).
    uint32_t GetCurrentLOD() const { return m_uiCurrentLOD == kNoLevel ? 0 : m_uiCurrentLOD; }
    uint32_t GetNumberOfBoneLODs() const { return static_cast<uint32_t>(m_kLevels.size()); }
    // Stored, applied at the next update.
    void SetRequestedLOD(uint32_t level) { m_uiRequestedLOD = level; }
    // The coarsest level at which the bone is still updated.
    uint32_t GetBoneLOD(const KyAVObject* bone) const;
    static KySkinningLODController* Find(KyObjectNET* object);

    // Level building (the bone-LOD conversion).
    void AddLevel(uint32_t level, uint32_t activeBones, uint32_t meshCapacity);
    void AddMeshToLevel(uint32_t level, KyMesh* mesh);
    void SetBones(uint32_t count, KyAVObject* const* bones);
    void Reset();
    const Level* GetLevel(uint32_t level) const { return level < m_kLevels.size() ? &m_kLevels[level] : nullptr; }
    uint32_t GetBoneCount() const { return static_cast<uint32_t>(m_kBones.size()); }
    KyAVObject* GetBone(uint32_t index) const;
    uint32_t GetMeshCount() const { return static_cast<uint32_t>(m_kMeshes.size()); }
    KyMesh* GetMesh(uint32_t index) const;

    void Update(float time) override;
    bool CheckTargetType(KyObjectNET* target) const override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    void ApplyRequested();

    uint32_t m_uiCurrentLOD = kNoLevel;
    uint32_t m_uiRequestedLOD = 0;
    std::vector<Level> m_kLevels;
    std::vector<KyPointer<KyAVObject>> m_kBones;
    std::vector<KyPointer<KyMesh>> m_kMeshes;
};

class KyMultiTargetTransformController : public KyInterpController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyMultiTargetTransformController)
public:
    // Files up to this version list the old targets.
    static constexpr uint32_t kLastVersionWithTargets = 0x14050000;

    KyMultiTargetTransformController() = default;

    void Update(float) override {}
    bool CheckTargetType(KyObjectNET* target) const override;
    uint16_t GetInterpolatorCount() const override { return 0; }
    const char* GetInterpolatorID(uint16_t) const override { return nullptr; }
    uint16_t GetInterpolatorIndex(const char*) const override { return kInvalidIndex; }
    KyInterpolator* GetInterpolator(uint16_t) const override { return nullptr; }
    void SetInterpolator(KyInterpolator*, uint16_t) override {}
    KyEvaluator* CreatePoseEvaluator(uint16_t) override { return nullptr; }
    KyInterpolator* CreatePoseInterpolator(uint16_t) override { return nullptr; }
    void SynchronizePoseInterpolator(KyInterpolator*, uint16_t) override {}
    KyBlendInterpolator* CreateBlendInterpolator(uint16_t, bool, float, uint8_t) const override { return nullptr; }
    void GuaranteeTimeRange(float, float) override {}
    bool InterpolatorIsCorrectType(KyInterpolator*, uint16_t) const override { return false; }

    void LoadBinary(KyStream& stream) override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};
