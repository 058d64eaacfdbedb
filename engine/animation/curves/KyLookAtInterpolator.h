// KyLookAtInterpolator: turns the driven object so that one of its local
// axes points at another scene object (the look-at object), with an
// optional animated roll about its local z axis and animated translation
// and scale from three optional sub-interpolators. The look-at object is
// held counted, so shared templates and clones never point at a freed one.
// Recomputed at every update. Main thread.
#pragma once

#include "engine/animation/curves/KyInterpolator.h"
#include "engine/main/scene/KyAVObject.h"

class KyAVObjectPalette;

// Look-at flag bits: the flip, and the look axis in bits 1 and 2.
enum KyLookAtFlags : uint16_t {
    LOOKAT_FLIP = 0x0001,
    LOOKAT_AXIS_MASK = 0x0006,
};

// The look axis of the flags: 0 x, 1 y, 2 z (3 reads as 2).
inline uint16_t KyLookAtAxis(uint16_t flags) {
    const uint16_t axis = (flags >> 1) & 3;
    return axis > 2 ? 2 : axis;
}

// The local rotation that points the chosen axis of an object at local
// translation p under `parent` (or none) away from (flip clear) or towards
// (flip set) the world point `target`, rolled by `roll` about local z when
// `hasRoll`. Coinciding points give the identity.
tov::Quaternion KyLookAtRotation(const KyAVObject* parent, const KyPoint3& p,
                                 const KyPoint3& target, uint16_t flags, bool hasRoll, float roll);

class KyLookAtInterpolator : public KyInterpolator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyLookAtInterpolator)
public:
    KyLookAtInterpolator() = default;
    KyLookAtInterpolator(KyAVObject* lookAt, KyInterpolator* translate, KyInterpolator* roll,
                         KyInterpolator* scale);

    // The target is the driven object.
    bool Update(float time, KyObjectNET* target, KyQuatTransform& value) override;
    bool IsTransformValueSupported() const override { return true; }
    bool AlwaysUpdate() const override { return true; }
    void Collapse() override;
    void GetActiveTimeRange(float& begin, float& end) const override;
    void GuaranteeTimeRange(float start, float end) override;
    KyInterpolator* GetSequenceInterpolator(float start, float end) override;

    // Looks the object up by name while none is set; false when the
    // palette has none of that name.
    virtual bool ResolveLookAtObject(KyAVObjectPalette* palette);
    // Turns the object back into its name.
    virtual bool UnresolveLookAtObject();

    uint16_t GetFlags() const { return m_usFlags; }
    void SetFlags(uint16_t flags) { m_usFlags = flags & (LOOKAT_FLIP | LOOKAT_AXIS_MASK); }
    KyAVObject* GetLookAt() const { return m_spLookAt; }
    void SetLookAt(KyAVObject* object) { m_spLookAt = object; }
    const KyFixedString& GetLookAtName() const { return m_kLookAtName; }
    void SetLookAtName(const KyFixedString& name) { m_kLookAtName = name; }
    KyInterpolator* GetTranslateInterpolator() const { return m_aspInterpolators[kTranslate]; }
    KyInterpolator* GetRollInterpolator() const { return m_aspInterpolators[kRoll]; }
    KyInterpolator* GetScaleInterpolator() const { return m_aspInterpolators[kScale]; }
    void SetTranslateInterpolator(KyInterpolator* interpolator) {
        m_aspInterpolators[kTranslate] = interpolator;
    }
    void SetRollInterpolator(KyInterpolator* interpolator) {
        m_aspInterpolators[kRoll] = interpolator;
    }
    void SetScaleInterpolator(KyInterpolator* interpolator) {
        m_aspInterpolators[kScale] = interpolator;
    }

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

    // Files below these versions carry an inline name and the obsolete
    // transform.
    static constexpr uint32_t kVersionNameIndex = 0x14010001;       // 20.1.0.1
    static constexpr uint32_t kVersionNoOldTransform = 0x1404000D;  // 20.4.0.13

private:
    enum Slot { kTranslate = 0, kRoll = 1, kScale = 2 };
    void InvalidateCache();

    uint16_t m_usFlags = 0;
    KyPointer<KyAVObject> m_spLookAt;
    KyFixedString m_kLookAtName;
    KyQuatTransform m_kValue;
    KyPointer<KyInterpolator> m_aspInterpolators[3];
};
