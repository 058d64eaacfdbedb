// KyMultiTargetPoseHandler: the last step of a manager's update. It keeps a
// target for every channel of the manager's binding (an interpolator
// controller and the slot the channel feeds, or the node itself for a
// transform) and writes one pose buffer into them. It also owns the root
// motion: the accumulation channels never reach a controller; they move a
// running transform that is written into the accumulation root, continuing
// without a jump when the sequence that drives it changes. Main thread.
#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "engine/animation/curves/KyQuatTransform.h"
#include "engine/animation/pose/KyPoseBinding.h"
#include "engine/animation/pose/KyPoseBuffer.h"
#include "engine/main/object/KyObject.h"
#include "engine/main/scene/KyAVObject.h"
#include "engine/main/scene/nodes/KyAVObjectPalette.h"

class KyControllerSequence;

// Whether `child` is named like `parent` followed by " NonAccum" (the part
// before the suffix equal to the parent name's first characters).
bool KyIsNonAccumChildOf(const KyFixedString& child, const KyFixedString& parent);

class KyMultiTargetPoseHandler : public KyObject {
    KY_DECLARE_RTTI
public:
    static constexpr uint16_t kNodeTarget = 0xFFFF;
    struct Target {
        int16_t m_sLOD = -2;  // unbound
        uint16_t m_usIndex = 0;
        KyObject* m_pkTarget = nullptr;  // an interpolator controller, or the node
    };

    // What the handler needs of its manager.
    struct Setup {
        KyPoseBinding* m_pkBinding = nullptr;
        KyAVObjectPalette* m_pkPalette = nullptr;
        KyAVObject* m_pkTarget = nullptr;  // the manager's target object
        bool m_bCumulative = false;
        bool m_bMoveRootTransform = false;
    };

    explicit KyMultiTargetPoseHandler(const Setup& setup);
    ~KyMultiTargetPoseHandler() override;

    void Init(const Setup& setup);
    // Follows a grown binding: old channels keep their targets.
    void BindTargets();
    bool FindTarget(const KyPoseBinding::BindingEntry& entry, Target& target) const;
    void Apply(float time, int16_t lod, KyPoseBuffer* pose, KyControllerSequence* single);
    void ReleaseSequence(KyControllerSequence* sequence);
    void ClearTargets();

    float GetLastApplyTime() const { return m_fLastApplyTime; }
    const KyFixedString& GetAccumRootName() const { return m_kAccumRootName; }
    KyAVObject* GetAccumRoot() const { return m_pkAccumRoot; }
    const KyQuatTransform& GetAccumulated() const { return m_kAccum; }
    KyControllerSequence* GetDrivingSequence() const { return m_spDriver; }
    uint32_t GetTargetCount() const { return static_cast<uint32_t>(m_targets.size()); }
    const Target& GetTarget(uint32_t index) const { return m_targets[index]; }

private:
    void SetUpAccumulationRoot(bool moveRootTransform);
    void MoveAccumulation(float time, const KyQuatTransform& t0, const KyQuatTransform& t1,
                          KyControllerSequence* single);

    KyPointer<KyPoseBinding> m_spBinding;
    KyPointer<KyAVObjectPalette> m_spPalette;
    KyAVObject* m_pkTarget = nullptr;
    bool m_bCumulative = false;
    float m_fLastApplyTime = -FLT_MAX;
    KyFixedString m_kAccumRootName;
    KyAVObject* m_pkAccumRoot = nullptr;
    KyQuatTransform m_kAccum;      // A
    KyQuatTransform m_kBase;       // B
    KyMatrix3 m_kBaseRotation;     // MB
    KyPointer<KyControllerSequence> m_spDriver;
    std::vector<Target> m_targets;
    uint16_t m_ausStarts[KyPoseBinding::kTypeCount] = {};
    uint16_t m_ausCounts[KyPoseBinding::kTypeCount] = {};
};
