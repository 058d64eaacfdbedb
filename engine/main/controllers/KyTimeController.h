// KyTimeController: the base of everything that changes a scene object over
// time. A controller sits in its target's chain; each frame the update
// passes call Update with the application time, and a concrete controller
// turns that time into its animation time with MapToKeyTime (frequency,
// phase, key range and cycle type).
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/main/object/KyObject.h"

class KyObjectNET;

class KyTimeController : public KyObject {
    KY_DECLARE_RTTI
public:
    // Flag bits.
    static constexpr uint16_t kAnimTypeMask = 0x0001;   // 0 app time, 1 app init
    static constexpr uint16_t kCycleTypeMask = 0x0006;  // bits 1-2
    static constexpr uint16_t kCycleTypeShift = 1;
    static constexpr uint16_t kActive = 0x0008;
    static constexpr uint16_t kPlayBackwards = 0x0010;
    static constexpr uint16_t kManagerControlled = 0x0020;
    static constexpr uint16_t kComputeScaledTime = 0x0040;
    static constexpr uint16_t kForceUpdate = 0x0080;
    // Application time, clamp, active, compute scaled time.
    static constexpr uint16_t kDefaultFlags = 0x004C;

    enum AnimType : uint16_t { kAppTime = 0, kAppInit = 1 };
    enum CycleType : uint16_t { kLoop = 0, kReverse = 1, kClamp = 2, kInvalidCycle = 3 };

    KyTimeController() = default;
    ~KyTimeController() override = default;

    virtual void Start(float time);
    virtual void Stop();
    virtual void Update(float time) = 0;
    // Moves the controller from its old target's chain to the new one's.
    virtual void SetTarget(KyObjectNET* target);
    virtual bool AnimatesTransform() const { return false; }
    // The time rule: application time → time within the key range.
    virtual float MapToKeyTime(float time);
    virtual void PreDraw() {}
    virtual bool IsStreamable() const { return true; }
    virtual void ResetCachedData() {}
    virtual bool CheckTargetType(KyObjectNET* target) const = 0;

    // The update rule concrete controllers apply before they evaluate:
    // answers the scaled time to evaluate at, or false when this update is
    // to be skipped (inactive, driven by a manager, or nothing changed).
    bool ShouldUpdate(float time, float& scaledTime);

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

    // ---- Members.
    uint16_t GetFlags() const { return m_uFlags; }
    void SetFlags(uint16_t flags) { m_uFlags = flags; }
    AnimType GetAnimType() const { return static_cast<AnimType>(m_uFlags & kAnimTypeMask); }
    void SetAnimType(AnimType type) { m_uFlags = static_cast<uint16_t>((m_uFlags & ~kAnimTypeMask) | type); }
    CycleType GetCycleType() const {
        return static_cast<CycleType>((m_uFlags & kCycleTypeMask) >> kCycleTypeShift);
    }
    void SetCycleType(CycleType type) {
        m_uFlags = static_cast<uint16_t>((m_uFlags & ~kCycleTypeMask) | (type << kCycleTypeShift));
    }
    bool IsActive() const { return (m_uFlags & kActive) != 0; }
    void SetPlayBackwards(bool backwards) { SetBit(kPlayBackwards, backwards); }
    bool GetPlayBackwards() const { return (m_uFlags & kPlayBackwards) != 0; }
    void SetManagerControlled(bool managed) { SetBit(kManagerControlled, managed); }
    void ForceNextUpdate() { SetBit(kForceUpdate, true); }

    float GetFrequency() const { return m_fFrequency; }
    void SetFrequency(float frequency) { m_fFrequency = frequency; }
    float GetPhase() const { return m_fPhase; }
    void SetPhase(float phase) { m_fPhase = phase; }
    float GetBeginKeyTime() const { return m_fLoKeyTime; }
    float GetEndKeyTime() const { return m_fHiKeyTime; }
    void SetKeyRange(float low, float high) {
        m_fLoKeyTime = low;
        m_fHiKeyTime = high;
    }

    KyObjectNET* GetTarget() const { return m_pkTarget; }
    KyTimeController* GetNext() const { return m_spNext; }
    void SetNext(KyTimeController* next) { m_spNext = next; }

    // Start on every controller of the object, its properties' and (for a
    // node) its children's, recursively.
    static void StartAnimations(KyObjectNET* object, float time);
    static uint32_t GetChainLength(const KyTimeController* first);
    // The controller itself or the first streamable one after it.
    static KyTimeController* FirstStreamable(KyTimeController* controller);

protected:
    void CopyMembers(KyTimeController* clone, KyCloneContext& context);
    void SetBit(uint16_t bit, bool on) {
        m_uFlags = static_cast<uint16_t>(on ? (m_uFlags | bit) : (m_uFlags & ~bit));
    }

    uint16_t m_uFlags = kDefaultFlags;
    float m_fFrequency = 1.0f;
    float m_fPhase = 0.0f;
    float m_fLoKeyTime = FLT_MAX;
    float m_fHiKeyTime = -FLT_MAX;
    float m_fStartTime = -FLT_MAX;
    float m_fLastTime = -FLT_MAX;
    float m_fWeightedLastTime = 0.0f;  // accumulated scaled time
    float m_fLastScaledTime = -FLT_MAX;
    KyObjectNET* m_pkTarget = nullptr;  // not counted: its chain owns us
    KyPointer<KyTimeController> m_spNext;
};
