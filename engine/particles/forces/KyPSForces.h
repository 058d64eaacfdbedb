// Forces: each changes the particles' velocities in the forces step of a
// pass. Once per pass, on the updating thread, an active force brings its
// parameters and its scene object into the system's simulation space and
// fills its data block (Update); the forces step copies the blocks into the
// kernel's buffer, so the workers read a copy and never the force.
//
// Each class keeps its own type: it is the index of the step's size table
// and the kernel's dispatch, so a stored value that differs is ignored.
// Updating thread only.
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"
#include "tov/Strings/InternedString.h"

class KyAVObject;
class KyPSParticleSystem;

namespace KyPSForceType {
// The numbers do not follow the class split. The field forces hold 2 to 7, while the forces of a
// plain object hold 0, 1 and 8. A range test for one family must allow for that, and kDrag (1) and
// kDragField (3) name different blocks of 48 and 60 bytes.
constexpr int32_t kBomb = 0;
constexpr int32_t kDrag = 1;
constexpr int32_t kAirField = 2;
constexpr int32_t kDragField = 3;
constexpr int32_t kGravityField = 4;
constexpr int32_t kRadialField = 5;
constexpr int32_t kTurbulenceField = 6;
constexpr int32_t kVortexField = 7;
constexpr int32_t kGravity = 8;
// One past the highest type: the values run from 0 to 8 without a gap, so a table of kCount
// entries can be indexed by type directly. A new kind takes 9 and raises this to 10; renumbering
// an existing one would shift every table indexed by type.
constexpr uint32_t kCount = 9;
// "FORCE_BOMB" ... "FORCE_GRAVITY"; null for any other value.
const char* GetName(int32_t type);
}  // namespace KyPSForceType

// The data blocks, as the forces kernel reads them.
struct KyPSFieldData {
    // First member of the six field blocks, so its layout is part of each of them.
    // maxDistanceSquared has to agree with maxDistance, which is why both are written by one
    // setter: a distance of 10 goes with a square of 100. The bool is followed by three padding
    // bytes, which bring the size to 20.
    float magnitude = 0.0f;
    float attenuation = 0.0f;
    float maxDistance = 0.0f;
    float maxDistanceSquared = 0.0f;
    bool useMaxDistance = false;
};
// direction is the parameter as it was set; position and axis have no setter and belong to the
// computed part that Update refreshes.
struct KyPSVortexData {
    KyPSFieldData field;
    KyPoint3 direction;
    KyPoint3 position;
    KyPoint3 axis;
};
struct KyPSTurbulenceData {
    KyPSFieldData field;
    float frequency = 0.0f;
    KyPoint3 position;
};
struct KyPSRadialData {
    KyPSFieldData field;
    float radialFactor = 0.0f;
    KyPoint3 position;
    float halfAttenuation = 0.0f;
};
// unitDirection starts at the same value SetDirection gives for a zero direction, so it has unit
// length even before the first call. direction keeps the vector as given, while the unit form is
// what changes with it: (0, -3, 4) goes with (0, -0.6, 0.8).
struct KyPSGravityFieldData {
    KyPSFieldData field;
    KyPoint3 direction;
    KyPoint3 unitDirection{0.0f, -1.0f, 0.0f};
    KyPoint3 forceDirection;
    KyPoint3 position;
    float halfAttenuation = 0.0f;
};
struct KyPSDragFieldData {
    KyPSFieldData field;
    KyPoint3 direction;
    KyPoint3 position;
    KyPoint3 dragDirection;
    bool useDirection = false;
};
// Parameters and computed values are interleaved here, so member order cannot be used to tell them
// apart. Those with a setter in KyPSAirFieldForce are parameters; unitDirection follows from
// direction, and the position, the air vectors, the speed and the cosine have no setter.
struct KyPSAirFieldData {
    KyPSFieldData field;
    KyPoint3 direction;
    float airFriction = 0.0f;
    float inheritedVelocity = 0.0f;
    float spread = 0.0f;
    KyPoint3 unitDirection{1.0f, 0.0f, 0.0f};
    KyPoint3 position;
    KyPoint3 airVelocity;
    KyPoint3 airDirection;
    float airSpeed = 0.0f;
    float spreadCosine = 0.0f;
    bool inheritRotation = false;
    bool enableSpread = false;
};
struct KyPSGravityData {
    KyPoint3 gravityAxis;
    float decay = 0.0f;
    float strength = 0.0f;
    float turbulence = 0.0f;
    float turbulenceScale = 0.0f;
    KyPoint3 position;
    KyPoint3 direction;
    int32_t forceType = 0;  // 0 planar, 1 spherical
};
struct KyPSDragData {
    KyPoint3 dragAxis;
    float percentage = 0.0f;
    float range = 0.0f;
    float rangeFalloff = 0.0f;
    KyPoint3 position;
    KyPoint3 direction;
};
struct KyPSBombData {
    KyPoint3 bombAxis;
    float decay = 0.0f;
    float deltaV = 0.0f;
    KyPoint3 position;
    KyPoint3 direction;
    int32_t decayType = 0;  // 0 none, 1 linear, 2 exponential
    int32_t symmType = 0;   // 0 spherical, 1 cylindrical, 2 planar
};
// Blocks cross to the kernel as raw bytes, so a size that drifts on one side would make it read
// the wrong members. The air block, for example, is 20 bytes of field data, 60 of vectors, 20 of
// floats and 2 bools padded to 4, which makes 104. The check sees sizes alone: swapping two
// floats, or adding a bool that fits in the padding, still passes, so member order must be kept by
// hand.
static_assert(sizeof(KyPSFieldData) == 20 && sizeof(KyPSVortexData) == 56 &&
              sizeof(KyPSTurbulenceData) == 36 && sizeof(KyPSRadialData) == 40 &&
              sizeof(KyPSGravityFieldData) == 72 && sizeof(KyPSDragFieldData) == 60 &&
              sizeof(KyPSAirFieldData) == 104 && sizeof(KyPSGravityData) == 56 &&
              sizeof(KyPSDragData) == 48 && sizeof(KyPSBombData) == 52);

class KyPSForce : public KyObject {
    KY_DECLARE_RTTI
public:
    ~KyPSForce() override = default;

    // Has to equal the size the forces step holds for GetType(). The subclasses return sizeof
    // their own block, so the asserted sizes above are the ones reported, such as 56 for a vortex.
    virtual uint32_t GetDataSize() const = 0;
    // Points into the force itself, so nothing is handed over to the caller. The bytes change with
    // the setters and the next Update, and the pointer is good for no longer than the force lives;
    // the step therefore copies them.
    virtual const void* GetData() const = 0;
    // Refreshes the computed fields for the pass at `time`; true when the
    // force takes part in it.
    virtual bool Update(KyPSParticleSystem* system, float time) = 0;

    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }
    // Has no setter: the type is given by the concrete class at construction and must go on
    // matching the block that GetData returns.
    int32_t GetType() const { return m_iType; }
    // The user's switch, separate from the result of Update. An active force can still sit out a
    // pass, for instance a turbulence force between two kicks.
    bool GetActive() const { return m_bActive; }
    void SetActive(bool active) { m_bActive = active; }

    void LoadBinary(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    KyPSForce(int32_t type, const KyFixedString& name) : m_kName(name), m_iType(type) {}
    // Not virtual: the field and object bases declare their own versions, which hide this one
    // instead of overriding it. The static type of the caller thus decides which level is copied,
    // and a subclass has to name the nearest base's version to get the whole chain.
    void CopyMembers(KyPSForce* clone, KyCloneContext& context);
    // The clone of `object` made by this cloning, else the object itself.
    static KyAVObject* MapObject(KyCloneContext& context, KyAVObject* object);
    // The force's clone in this cloning; null when none.
    KyPSForce* FindClone(KyCloneContext& context);

private:
    KyFixedString m_kName;
    int32_t m_iType;
    bool m_bActive = true;
};

// The forces of a field object; the block begins with the field data.
class KyPSFieldForce : public KyPSForce {
    KY_DECLARE_RTTI
public:
    KyAVObject* GetFieldObject() const { return m_pkFieldObject; }
    // Takes no reference, so the object must outlive the force or be replaced here first. Null is
    // allowed: SimulationTransform then returns false.
    void SetFieldObject(KyAVObject* object) { m_pkFieldObject = object; }
    // The shared parameters live in the subclass's block and are reached through m_pkField. A
    // setter therefore changes the bytes GetData returns at once, and there is no second copy to
    // keep in step.
    float GetMagnitude() const { return m_pkField->magnitude; }
    void SetMagnitude(float value) { m_pkField->magnitude = value; }
    float GetAttenuation() const { return m_pkField->attenuation; }
    // Writes the field data alone. The halfAttenuation member of the radial and gravity field
    // blocks lies outside it and is not touched here.
    void SetAttenuation(float value) { m_pkField->attenuation = value; }
    bool GetUseMaxDistance() const { return m_pkField->useMaxDistance; }
    // Leaves the distance as it is, so the limit can be switched off and on again without setting
    // it anew.
    void SetUseMaxDistance(bool use) { m_pkField->useMaxDistance = use; }
    float GetMaxDistance() const { return m_pkField->maxDistance; }
    // Stores the square too.
    void SetMaxDistance(float value);
    // Lets a squared length be tested without a square root: for a distance of 10 this is 100, so
    // an offset of (6, 0, 9), with a squared length of 117, lies beyond it.
    float GetMaxDistanceSquared() const { return m_pkField->maxDistanceSquared; }

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    // The field object may be cloned after the force, so its clone can be looked up reliably only
    // once copying is over. FindClone gives this force's copy and MapObject its target: an object
    // cloned along with the force is replaced by its clone, while one left out is kept, and both
    // forces then share it.
    void FixUpClone(KyCloneContext& context) override;

protected:
    // The block is a member of the subclass, made after this base: the
    // subclass's constructor sets the field data (SetField).
    KyPSFieldForce(int32_t type, KyPSFieldData* field, const KyFixedString& name,
                   KyAVObject* object)
        : KyPSForce(type, name), m_pkField(field), m_pkFieldObject(object) {}
    // Belongs in the body of the subclass's constructor. The block's default initialisers run
    // after this base is built, so values written from the base constructor would be reset to 0.
    void SetField(float magnitude, float attenuation, bool useMaxDistance, float maxDistance);
    // The clone's m_pkField must go on pointing at the clone's own block. The values behind the
    // pointer are what may be copied; copying the pointer would make the clone edit the source's
    // parameters and dangle once the source is gone.
    void CopyMembers(KyPSFieldForce* clone, KyCloneContext& context);
    // False without a field object; else the object's transform in the
    // system's simulation space.
    bool SimulationTransform(const KyPSParticleSystem* system, KyTransform& out) const;

private:
    // Points at the field member of the same object's block and is set once, by the constructor.
    // The accessors dereference it without a test, so a subclass must pass a real address; taking
    // the address before the member is constructed is fine, reading or writing through it is not.
    KyPSFieldData* m_pkField;
    KyAVObject* m_pkFieldObject = nullptr;  // not owned
};

class KyPSVortexFieldForce : public KyPSFieldForce {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSVortexFieldForce)
public:
    KyPSVortexFieldForce();
    KyPSVortexFieldForce(const KyFixedString& name, KyAVObject* object, float magnitude,
                         float attenuation, bool useMaxDistance, float maxDistance,
                         const KyPoint3& direction);
    uint32_t GetDataSize() const override { return sizeof(m_kData); }
    const void* GetData() const override { return &m_kData; }
    bool Update(KyPSParticleSystem* system, float time) override;
    const KyPoint3& GetDirection() const { return m_kData.direction; }
    // Keeps the vector as given, without normalising it, and updates no derived member, unlike the
    // setter of the gravity field force.
    void SetDirection(const KyPoint3& direction) { m_kData.direction = direction; }
    const KyPSVortexData& GetBlock() const { return m_kData; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPSVortexData m_kData;
};

// Update depends on earlier calls as well as on its arguments, because the time of the last kick
// is kept between passes. A second call for the same pass may therefore answer differently from
// the first.
class KyPSTurbulenceFieldForce : public KyPSFieldForce {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSTurbulenceFieldForce)
public:
    KyPSTurbulenceFieldForce();
    KyPSTurbulenceFieldForce(const KyFixedString& name, KyAVObject* object, float magnitude,
                             float attenuation, bool useMaxDistance, float maxDistance,
                             float frequency);
    uint32_t GetDataSize() const override { return sizeof(m_kData); }
    const void* GetData() const override { return &m_kData; }
    // At most Frequency kicks a second: false between kicks.
    bool Update(KyPSParticleSystem* system, float time) override;
    float GetFrequency() const { return m_kData.frequency; }
    // The period is 1 / frequency, or 10000 s below 0.0001 kicks a second.
    void SetFrequency(float frequency);
    // A frequency of 25 gives 0.04 s. Zero gives 10000 s, which avoids the division and joins on
    // without a jump, since 1 / 0.0001 is also 10000. That is a very long period rather than an
    // off switch; SetActive is the way to stop the force.
    float GetPeriod() const { return m_fPeriod; }
    const KyPSTurbulenceData& GetBlock() const { return m_kData; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPSTurbulenceData m_kData;
    // Derived from the frequency in the block, so the two must change together through
    // SetFrequency. It stays outside the block because the kernel has no use for it in the layout
    // it reads. The initial value is negative, which no call of SetFrequency yields.
    float m_fPeriod = -FLT_MAX;
    // Starts so low that the time elapsed since it, about FLT_MAX for an ordinary time, exceeds
    // even the longest period of 10000 s.
    float m_fLastKickTime = -FLT_MAX;
};

// The block holds no vector but the position, so the field object matters for where it is and not
// for how it is turned.
class KyPSRadialFieldForce : public KyPSFieldForce {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSRadialFieldForce)
public:
    KyPSRadialFieldForce();
    KyPSRadialFieldForce(const KyFixedString& name, KyAVObject* object, float magnitude,
                         float attenuation, bool useMaxDistance, float maxDistance,
                         float radialFactor);
    uint32_t GetDataSize() const override { return sizeof(m_kData); }
    const void* GetData() const override { return &m_kData; }
    bool Update(KyPSParticleSystem* system, float time) override;
    float GetRadialFactor() const { return m_kData.radialFactor; }
    // Clamped to [0, 1].
    void SetRadialFactor(float factor);
    const KyPSRadialData& GetBlock() const { return m_kData; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPSRadialData m_kData;
};

class KyPSGravityFieldForce : public KyPSFieldForce {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSGravityFieldForce)
public:
    KyPSGravityFieldForce();
    KyPSGravityFieldForce(const KyFixedString& name, KyAVObject* object, float magnitude,
                          float attenuation, bool useMaxDistance, float maxDistance,
                          const KyPoint3& direction);
    uint32_t GetDataSize() const override { return sizeof(m_kData); }
    const void* GetData() const override { return &m_kData; }
    bool Update(KyPSParticleSystem* system, float time) override;
    // Returns the vector as it was set, not the unit form: after SetDirection with (0, -2, 0) this
    // is (0, -2, 0), while unitDirection in the block is (0, -1, 0).
    const KyPoint3& GetDirection() const { return m_kData.direction; }
    // Derives the unit direction, (0, -1, 0) for a zero direction.
    void SetDirection(const KyPoint3& direction);
    const KyPSGravityFieldData& GetBlock() const { return m_kData; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPSGravityFieldData m_kData;
};

class KyPSDragFieldForce : public KyPSFieldForce {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSDragFieldForce)
public:
    KyPSDragFieldForce();
    KyPSDragFieldForce(const KyFixedString& name, KyAVObject* object, float magnitude,
                       float attenuation, bool useMaxDistance, float maxDistance, bool useDirection,
                       const KyPoint3& direction);
    uint32_t GetDataSize() const override { return sizeof(m_kData); }
    const void* GetData() const override { return &m_kData; }
    bool Update(KyPSParticleSystem* system, float time) override;
    bool GetUseDirection() const { return m_kData.useDirection; }
    void SetUseDirection(bool use) { m_kData.useDirection = use; }
    const KyPoint3& GetDirection() const { return m_kData.direction; }
    // Does not turn useDirection on. The flag and the vector are independent, so a direction can
    // be prepared first and is kept while the flag is off.
    void SetDirection(const KyPoint3& direction) { m_kData.direction = direction; }
    const KyPSDragFieldData& GetBlock() const { return m_kData; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPSDragFieldData m_kData;
};

// Carries state from pass to pass: the velocity inherited from the field object needs two samples
// of its position. An object that moves 2 units in 0.5 s has a speed of 4 units a second.
class KyPSAirFieldForce : public KyPSFieldForce {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSAirFieldForce)
public:
    KyPSAirFieldForce();
    KyPSAirFieldForce(const KyFixedString& name, KyAVObject* object, float magnitude,
                      float attenuation, bool useMaxDistance, float maxDistance,
                      const KyPoint3& direction, float airFriction, float inheritedVelocity,
                      bool inheritRotation, bool enableSpread, float spread);
    uint32_t GetDataSize() const override { return sizeof(m_kData); }
    const void* GetData() const override { return &m_kData; }
    bool Update(KyPSParticleSystem* system, float time) override;
    const KyPoint3& GetDirection() const { return m_kData.direction; }
    // Derives the unit direction, (1, 0, 0) for a zero direction.
    void SetDirection(const KyPoint3& direction);
    float GetAirFriction() const { return m_kData.airFriction; }
    // Stored without a clamp, unlike the inherited velocity and the spread, whose setters would
    // turn 1.5 into 1 and -0.5 into 0.
    void SetAirFriction(float value) { m_kData.airFriction = value; }
    float GetInheritedVelocity() const { return m_kData.inheritedVelocity; }
    // Clamped to [0, 1].
    void SetInheritedVelocity(float value);
    float GetSpread() const { return m_kData.spread; }
    // Clamped to [0, 1].
    void SetSpread(float value);
    bool GetInheritRotation() const { return m_kData.inheritRotation; }
    void SetInheritRotation(bool inherit) { m_kData.inheritRotation = inherit; }
    bool GetEnableSpread() const { return m_kData.enableSpread; }
    void SetEnableSpread(bool enable) { m_kData.enableSpread = enable; }
    const KyPSAirFieldData& GetBlock() const { return m_kData; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPSAirFieldData m_kData;
    // Previous sample of the position, paired with m_fLastTime; the two must be written together
    // or the quotient mixes different passes. -FLT_MAX marks that there is no sample yet. It has
    // to be recognised rather than subtracted, since an offset of about 3.4e38 overflows to
    // infinity when squared.
    KyPoint3 m_kLastPosition{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    float m_fLastTime = -FLT_MAX;
};

// The forces of a plain scene object (gravity, drag, bomb).
class KyPSObjectForce : public KyPSForce {
    KY_DECLARE_RTTI
public:
    KyAVObject* GetForceObject() const { return m_pkObject; }
    // Null is allowed: Place then returns false. The object is not kept alive by the force.
    void SetForceObject(KyAVObject* object) { m_pkObject = object; }
    void ResolveLinks(KyStream& stream) override;
    void FixUpClone(KyCloneContext& context) override;

protected:
    KyPSObjectForce(int32_t type, const KyFixedString& name, KyAVObject* object)
        : KyPSForce(type, name), m_pkObject(object) {}
    void CopyMembers(KyPSObjectForce* clone, KyCloneContext& context);
    // Position and unit(rotation · axis) in simulation space; false
    // without an object.
    bool Place(const KyPSParticleSystem* system, const KyPoint3& axis, KyPoint3& position,
               KyPoint3& direction) const;

private:
    // Can be swapped for a clone after cloning in the same way as a field object, by way of
    // MapObject.
    KyAVObject* m_pkObject = nullptr;  // not owned
};

// gravityAxis is given in the object's own space, and Place turns it into a unit direction in
// simulation space. With an object whose rotation takes +z to +x, an axis of (0, 0, 2) gives (1,
// 0, 0), so the length of the axis is lost.
class KyPSGravityForce : public KyPSObjectForce {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSGravityForce)
public:
    // These are values for forceType in the block and have to match what the kernel expects there.
    // They are unrelated to GetType(), which is kGravity (8) for both.
    static constexpr int32_t kPlanar = 0;
    static constexpr int32_t kSpherical = 1;
    KyPSGravityForce();
    KyPSGravityForce(const KyFixedString& name, KyAVObject* object, const KyPoint3& axis,
                     float decay, float strength, int32_t forceType, float turbulence,
                     float turbulenceScale);
    uint32_t GetDataSize() const override { return sizeof(m_kData); }
    const void* GetData() const override { return &m_kData; }
    bool Update(KyPSParticleSystem* system, float time) override;
    float GetStrength() const { return m_kData.strength; }
    void SetStrength(float strength) { m_kData.strength = strength; }
    // Writable, unlike the blocks of the field forces, because its parameters have no derived
    // partner that a direct write could leave stale. position and direction are results of Place,
    // so they are not the members to set.
    KyPSGravityData& GetBlock() { return m_kData; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPSGravityData m_kData;
};

class KyPSDragForce : public KyPSObjectForce {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSDragForce)
public:
    KyPSDragForce();
    KyPSDragForce(const KyFixedString& name, KyAVObject* object, const KyPoint3& axis,
                  float percentage, float range, float rangeFalloff);
    uint32_t GetDataSize() const override { return sizeof(m_kData); }
    const void* GetData() const override { return &m_kData; }
    // False without an object, with a percentage not above 0, or with a
    // zero axis (which would divide by its zero length).
    bool Update(KyPSParticleSystem* system, float time) override;
    // Writing a percentage of 0 here makes Update return false while GetActive stays true. An axis
    // of zero length does the same; normalising it would give NaN, which would carry into any
    // velocity computed from the direction.
    KyPSDragData& GetBlock() { return m_kData; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPSDragData m_kData;
};

class KyPSBombForce : public KyPSObjectForce {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSBombForce)
public:
    KyPSBombForce();
    // decayType and symmType are neighbouring integers, so swapped arguments still compile.
    // Passing 1, 2 means linear decay with planar symmetry; 2, 1 means exponential decay with
    // cylindrical symmetry.
    KyPSBombForce(const KyFixedString& name, KyAVObject* object, const KyPoint3& axis, float decay,
                  float deltaV, int32_t decayType, int32_t symmType);
    uint32_t GetDataSize() const override { return sizeof(m_kData); }
    const void* GetData() const override { return &m_kData; }
    bool Update(KyPSParticleSystem* system, float time) override;
    KyPSBombData& GetBlock() { return m_kData; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPSBombData m_kData;
};
