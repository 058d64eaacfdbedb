// The nine forces: setters' rules, preparation in simulation space, the
// file form and cloning.
#include "engine/particles/forces/KyPSForces.h"

#include <cmath>

#include "engine/main/scene/KyAVObject.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSPointRecord.h"
#include "engine/particles/core/KyPSSimulationSpace.h"
#include "tov/Log/Log.h"

// Holds the settings of the particle forces and turns them, pass by pass, into data blocks in the
// particle system's simulation space. Update takes the transform of the force's scene object,
// writes position and directions into the block and returns whether there is work. Field forces
// share magnitude, attenuation and distance limit through m_pkField, which points into the
// concrete class's own block. Values derived from a setting (a square, a period, a unit direction)
// are made in its setter, so loading and cloning go through the setters. Scene object pointers are
// settled in a second step: ResolveLinks after loading, FixUpClone after cloning.
KY_IMPLEMENT_RTTI(KyPSForce, KyObject)
KY_IMPLEMENT_RTTI(KyPSFieldForce, KyPSForce)
KY_IMPLEMENT_RTTI(KyPSObjectForce, KyPSForce)
KY_IMPLEMENT_RTTI(KyPSVortexFieldForce, KyPSFieldForce)
KY_IMPLEMENT_RTTI(KyPSTurbulenceFieldForce, KyPSFieldForce)
KY_IMPLEMENT_RTTI(KyPSRadialFieldForce, KyPSFieldForce)
KY_IMPLEMENT_RTTI(KyPSGravityFieldForce, KyPSFieldForce)
KY_IMPLEMENT_RTTI(KyPSDragFieldForce, KyPSFieldForce)
KY_IMPLEMENT_RTTI(KyPSAirFieldForce, KyPSFieldForce)
KY_IMPLEMENT_RTTI(KyPSGravityForce, KyPSObjectForce)
KY_IMPLEMENT_RTTI(KyPSDragForce, KyPSObjectForce)
KY_IMPLEMENT_RTTI(KyPSBombForce, KyPSObjectForce)
KY_IMPLEMENT_CLONING(KyPSVortexFieldForce)
KY_IMPLEMENT_CLONING(KyPSTurbulenceFieldForce)
KY_IMPLEMENT_CLONING(KyPSRadialFieldForce)
KY_IMPLEMENT_CLONING(KyPSGravityFieldForce)
KY_IMPLEMENT_CLONING(KyPSDragFieldForce)
KY_IMPLEMENT_CLONING(KyPSAirFieldForce)
KY_IMPLEMENT_CLONING(KyPSGravityForce)
KY_IMPLEMENT_CLONING(KyPSDragForce)
KY_IMPLEMENT_CLONING(KyPSBombForce)

namespace {

float Clamp01(float value) {
    // Written as a negated comparison so that a NaN becomes 0 too. −0.2 gives 0, 0.3 stays and 1.7
    // gives 1.
    if (!(value > 0.0f)) return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

// An exact test: only true zeros count, −0 among them, and a tiny vector still passes as a
// direction.
bool IsZero(const KyPoint3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Takes its argument by value, so the caller's vector keeps its length.
KyPoint3 Unit(KyPoint3 v) {
    KyUnitize(v);
    return v;
}

}  // namespace

const char* KyPSForceType::GetName(int32_t type) {
    // A name's place in the table is the type's number, so the order here has to follow the values
    // in KyPSForceType.
    static const char* const kNames[kCount] = {
        "FORCE_BOMB",          "FORCE_DRAG",         "FORCE_AIR_FIELD",        "FORCE_DRAG_FIELD",
        "FORCE_GRAVITY_FIELD", "FORCE_RADIAL_FIELD", "FORCE_TURBULENCE_FIELD", "FORCE_VORTEX_FIELD",
        "FORCE_GRAVITY"};
    // The sign is tested before the cast to unsigned; a number outside the range gives null.
    return type >= 0 && static_cast<uint32_t>(type) < kCount ? kNames[type] : nullptr;
}

// ---- KyPSForce

void KyPSForce::CopyMembers(KyPSForce* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    // The type is not copied, since the constructor of the clone's class has already set it.
    clone->m_kName = m_kName;
    clone->m_bActive = m_bActive;
}

// Looks this force up in the map from originals to clones; null when it has no entry there.
KyPSForce* KyPSForce::FindClone(KyCloneContext& context) {
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found)) return nullptr;
    return static_cast<KyPSForce*>(found);
}

// Gives the object's clone when the map has one, else the object itself, so a force cloned without
// its scene object goes on using the original. A null object gives null.
KyAVObject* KyPSForce::MapObject(KyCloneContext& context, KyAVObject* object) {
    KyObject* found = nullptr;
    if (object != nullptr && context.m_cloneMap.GetAt(object, found) && found != nullptr)
        return static_cast<KyAVObject*>(found);
    return object;
}

void KyPSForce::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    stream.LoadFixedString(m_kName);
    int32_t type = m_iType;
    // Read even though the value is not kept, because the fields after it are read by position.
    stream.Read(type);
    // The type indexes the step's size table and picks the kernel's
    // routine: the class's own stands.
    if (type != m_iType)
        TOV_LOG(tov::kLogErr2, "particle force: stored type %d ignored, the class's is %d", type,
                m_iType);
    stream.Read(m_bActive);
}

bool KyPSForce::RegisterForSave(KyStream& stream) {
    if (!KyObject::RegisterForSave(stream)) return false;
    // Reached only when the base returned true; otherwise this call leaves the name unregistered.
    stream.RegisterFixedString(m_kName);
    return true;
}

void KyPSForce::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.SaveFixedString(m_kName);
    // Keeps the place that LoadBinary reads, though on loading the number is only compared with
    // the class's own.
    stream.Write(m_iType);
    stream.Write(m_bActive);
}

bool KyPSForce::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    // The fields are read only after the base has found the two equal. The derived versions build
    // on this by asking their parent class first.
    const auto* force = static_cast<const KyPSForce*>(other);
    return m_kName == force->m_kName && m_iType == force->m_iType && m_bActive == force->m_bActive;
}

void KyPSForce::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSForce"));
    strings.Add(KyGetDebugStringText("Name", m_kName.GetText()));
    strings.Add(KyGetDebugStringText("Type", KyPSForceType::GetName(m_iType)));
    strings.Add(KyGetDebugStringBool("Active", m_bActive));
}

// ---- KyPSFieldForce

void KyPSFieldForce::SetField(float magnitude, float attenuation, bool useMaxDistance,
                              float maxDistance) {
    // Writes through m_pkField into the concrete class's block. The distance goes through its own
    // setter so that its square follows.
    m_pkField->magnitude = magnitude;
    m_pkField->attenuation = attenuation;
    m_pkField->useMaxDistance = useMaxDistance;
    SetMaxDistance(maxDistance);
}

void KyPSFieldForce::SetMaxDistance(float value) {
    m_pkField->maxDistance = value;
    // The square must change together with the distance: 5 is stored beside 25. Writing
    // maxDistance directly would leave the old square in the block.
    m_pkField->maxDistanceSquared = value * value;
}

// Returns false, with out unwritten, when there is no scene object or no system. The Update
// methods of the fields test this before they use the transform, so a field without an object does
// no work.
bool KyPSFieldForce::SimulationTransform(const KyPSParticleSystem* system, KyTransform& out) const {
    if (m_pkFieldObject == nullptr || system == nullptr) return false;
    out = KyPSSimulationTransform(*system, *m_pkFieldObject);
    return true;
}

void KyPSFieldForce::CopyMembers(KyPSFieldForce* clone, KyCloneContext& context) {
    KyPSForce::CopyMembers(clone, context);
    // The clone shares the original's object for now; FixUpClone exchanges it for the object's
    // clone if there is one.
    clone->m_pkFieldObject = m_pkFieldObject;
    // The values go over one by one. The pointer m_pkField must not be copied: the clone's has to
    // stay on the clone's own block, or both forces would write the same one.
    clone->SetMagnitude(GetMagnitude());
    clone->SetAttenuation(GetAttenuation());
    clone->SetUseMaxDistance(GetUseMaxDistance());
    clone->SetMaxDistance(GetMaxDistance());
}

void KyPSFieldForce::FixUpClone(KyCloneContext& context) {
    KyPSForce::FixUpClone(context);
    // Runs on the original, which finds its own clone and changes the pointer there. The map must
    // hold the scene object's clone by now, or the pointer stays on the original object.
    if (auto* clone = static_cast<KyPSFieldForce*>(FindClone(context)))
        clone->m_pkFieldObject = MapObject(context, m_pkFieldObject);
}

void KyPSFieldForce::LoadBinary(KyStream& stream) {
    KyPSForce::LoadBinary(stream);
    // Only takes in the ID; the pointer is set in ResolveLinks. The ID stands before the field
    // values, as SaveBinary writes it.
    stream.ReadLinkID();
    stream.Read(m_pkField->magnitude);
    stream.Read(m_pkField->attenuation);
    stream.Read(m_pkField->useMaxDistance);
    // Read into a local so that SetMaxDistance can derive the square, which the file does not
    // hold.
    float distance = 0.0f;
    stream.Read(distance);
    SetMaxDistance(distance);
}

void KyPSFieldForce::ResolveLinks(KyStream& stream) {
    KyPSForce::ResolveLinks(stream);
    // Answers the one ReadLinkID of LoadBinary, after the base class has resolved its own links.
    // The two must stay matched in number and order.
    m_pkFieldObject = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

void KyPSFieldForce::SaveBinary(KyStream& stream) {
    KyPSForce::SaveBinary(stream);
    stream.SaveLinkID(m_pkFieldObject);
    stream.Write(m_pkField->magnitude);
    stream.Write(m_pkField->attenuation);
    stream.Write(m_pkField->useMaxDistance);
    stream.Write(m_pkField->maxDistance);
}

bool KyPSFieldForce::IsEqual(const KyObject* other) const {
    if (!KyPSForce::IsEqual(other)) return false;
    const auto* force = static_cast<const KyPSFieldForce*>(other);
    const KyPSFieldData& a = *m_pkField;
    const KyPSFieldData& b = *force->m_pkField;
    // Scene objects are compared only by whether there is one, so two forces on different objects
    // can be equal. The squared distance follows from the distance and needs no test.
    return (m_pkFieldObject == nullptr) == (force->m_pkFieldObject == nullptr) &&
           a.magnitude == b.magnitude && a.attenuation == b.attenuation &&
           a.useMaxDistance == b.useMaxDistance && a.maxDistance == b.maxDistance;
}

void KyPSFieldForce::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSForce::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSFieldForce"));
    strings.Add(KyGetDebugStringPointer("Field Object", m_pkFieldObject));
    strings.Add(KyGetDebugStringFloat("Magnitude", m_pkField->magnitude));
    strings.Add(KyGetDebugStringFloat("Attenuation", m_pkField->attenuation));
    strings.Add(KyGetDebugStringBool("UseMaxDistance", m_pkField->useMaxDistance));
    strings.Add(KyGetDebugStringFloat("MaxDistance", m_pkField->maxDistance));
}

// ---- Vortex

KyPSVortexFieldForce::KyPSVortexFieldForce()
    : KyPSFieldForce(KyPSForceType::kVortexField, &m_kData.field, KyFixedString(), nullptr) {}

KyPSVortexFieldForce::KyPSVortexFieldForce(const KyFixedString& name, KyAVObject* object,
                                           float magnitude, float attenuation, bool useMaxDistance,
                                           float maxDistance, const KyPoint3& direction)
    : KyPSFieldForce(KyPSForceType::kVortexField, &m_kData.field, name, object) {
    // Set in the body, because m_kData is constructed after the base class, which is given no more
    // than the address of its field part.
    SetField(magnitude, attenuation, useMaxDistance, maxDistance);
    m_kData.direction = direction;
}

void KyPSVortexFieldForce::CopyMembers(KyPSVortexFieldForce* clone, KyCloneContext& context) {
    KyPSFieldForce::CopyMembers(clone, context);
    clone->SetDirection(m_kData.direction);
}

// Prepares the vortex's place and axis for one pass. No object, a magnitude of 0 or a zero
// direction means no work, and the block then keeps what the last successful pass wrote.
bool KyPSVortexFieldForce::Update(KyPSParticleSystem* system, float) {
    KyTransform t;
    if (!SimulationTransform(system, t) || GetMagnitude() == 0.0f || IsZero(m_kData.direction))
        return false;
    m_kData.position = t.translate;
    // The authored direction may have any length: (0, 0, 5) under an unrotated object gives the
    // axis (0, 0, 1). The direction itself stays as set, for saving and for the next pass.
    m_kData.axis = Unit(t.rotate * m_kData.direction);
    return true;
}

void KyPSVortexFieldForce::LoadBinary(KyStream& stream) {
    KyPSFieldForce::LoadBinary(stream);
    KyPSReadPoint(stream, m_kData.direction);
}

void KyPSVortexFieldForce::SaveBinary(KyStream& stream) {
    KyPSFieldForce::SaveBinary(stream);
    KyPSWritePoint(stream, m_kData.direction);
}

bool KyPSVortexFieldForce::IsEqual(const KyObject* other) const {
    // Position and axis are left out, as Update derives them from the scene and they are no
    // settings.
    return KyPSFieldForce::IsEqual(other) &&
           m_kData.direction == static_cast<const KyPSVortexFieldForce*>(other)->m_kData.direction;
}

void KyPSVortexFieldForce::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSFieldForce::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSVortexFieldForce"));
    strings.Add(KyPSPointString("Direction", m_kData.direction));
}

// ---- Turbulence

KyPSTurbulenceFieldForce::KyPSTurbulenceFieldForce()
    : KyPSFieldForce(KyPSForceType::kTurbulenceField, &m_kData.field, KyFixedString(), nullptr) {}

KyPSTurbulenceFieldForce::KyPSTurbulenceFieldForce(const KyFixedString& name, KyAVObject* object,
                                                   float magnitude, float attenuation,
                                                   bool useMaxDistance, float maxDistance,
                                                   float frequency)
    : KyPSFieldForce(KyPSForceType::kTurbulenceField, &m_kData.field, name, object) {
    SetField(magnitude, attenuation, useMaxDistance, maxDistance);
    // Goes through the setter because m_fPeriod has to follow the frequency.
    SetFrequency(frequency);
}

void KyPSTurbulenceFieldForce::SetFrequency(float frequency) {
    m_kData.frequency = frequency;
    // The time between two kicks: a frequency of 4 gives 0.25. Below 0.0001, with zero and
    // negative values included, the period is 10000, which avoids a division by zero; the block
    // still keeps the frequency as given.
    m_fPeriod = frequency < 0.0001f ? 10000.0f : 1.0f / frequency;
}

void KyPSTurbulenceFieldForce::CopyMembers(KyPSTurbulenceFieldForce* clone,
                                           KyCloneContext& context) {
    KyPSFieldForce::CopyMembers(clone, context);
    // The setter also gives the clone its period. The last kick time is not copied, so the clone
    // times its kicks by itself.
    clone->SetFrequency(m_kData.frequency);
}

// This force acts in kicks and not on each pass: once it has kicked, it reports no work until a
// period has gone by.
bool KyPSTurbulenceFieldForce::Update(KyPSParticleSystem* system, float time) {
    // After a kick at 1.0 with a period of 0.25, times from 1.0 up to but not including 1.25 are
    // refused. A time before the last kick passes the test, so a clock that was set back does not
    // hold the force up.
    if (m_fLastKickTime <= time && time < m_fLastKickTime + m_fPeriod) return false;
    // Noted before the remaining tests, so a pass without an object or magnitude starts a new
    // period as well.
    m_fLastKickTime = time;
    KyTransform t;
    if (!SimulationTransform(system, t) || GetMagnitude() == 0.0f) return false;
    // The position is refreshed only when an attenuation or a distance limit makes the distance
    // count; otherwise the block keeps its old one.
    if (GetAttenuation() != 0.0f || GetUseMaxDistance()) m_kData.position = t.translate;
    return true;
}

void KyPSTurbulenceFieldForce::LoadBinary(KyStream& stream) {
    KyPSFieldForce::LoadBinary(stream);
    float frequency = 0.0f;
    stream.Read(frequency);
    // The period is not in the file and is derived here again.
    SetFrequency(frequency);
}

void KyPSTurbulenceFieldForce::SaveBinary(KyStream& stream) {
    KyPSFieldForce::SaveBinary(stream);
    stream.Write(m_kData.frequency);
}

bool KyPSTurbulenceFieldForce::IsEqual(const KyObject* other) const {
    // The period follows from the frequency, and the last kick time is running state; neither is
    // compared.
    return KyPSFieldForce::IsEqual(other) &&
           m_kData.frequency ==
               static_cast<const KyPSTurbulenceFieldForce*>(other)->m_kData.frequency;
}

void KyPSTurbulenceFieldForce::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSFieldForce::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSTurbulenceFieldForce"));
    strings.Add(KyGetDebugStringFloat("Frequency", m_kData.frequency));
}

// ---- Radial

KyPSRadialFieldForce::KyPSRadialFieldForce()
    : KyPSFieldForce(KyPSForceType::kRadialField, &m_kData.field, KyFixedString(), nullptr) {}

KyPSRadialFieldForce::KyPSRadialFieldForce(const KyFixedString& name, KyAVObject* object,
                                           float magnitude, float attenuation, bool useMaxDistance,
                                           float maxDistance, float radialFactor)
    : KyPSFieldForce(KyPSForceType::kRadialField, &m_kData.field, name, object) {
    SetField(magnitude, attenuation, useMaxDistance, maxDistance);
    SetRadialFactor(radialFactor);
}

void KyPSRadialFieldForce::SetRadialFactor(float factor) {
    // The constructor, loading and cloning come through here, so a factor of 1.5 read from a file
    // also ends up as 1.
    m_kData.radialFactor = Clamp01(factor);
}

void KyPSRadialFieldForce::CopyMembers(KyPSRadialFieldForce* clone, KyCloneContext& context) {
    KyPSFieldForce::CopyMembers(clone, context);
    clone->SetRadialFactor(m_kData.radialFactor);
}

bool KyPSRadialFieldForce::Update(KyPSParticleSystem* system, float) {
    KyTransform t;
    if (!SimulationTransform(system, t) || GetMagnitude() == 0.0f) return false;
    // A radial field needs only a centre, so the rotation of the object plays no part.
    m_kData.position = t.translate;
    // Derived on each working pass, so a new attenuation reaches it with the next Update: an
    // attenuation of 2 gives 1.
    m_kData.halfAttenuation = GetAttenuation() * 0.5f;
    return true;
}

void KyPSRadialFieldForce::LoadBinary(KyStream& stream) {
    KyPSFieldForce::LoadBinary(stream);
    float factor = 0.0f;
    stream.Read(factor);
    SetRadialFactor(factor);
}

void KyPSRadialFieldForce::SaveBinary(KyStream& stream) {
    KyPSFieldForce::SaveBinary(stream);
    stream.Write(m_kData.radialFactor);
}

bool KyPSRadialFieldForce::IsEqual(const KyObject* other) const {
    return KyPSFieldForce::IsEqual(other) &&
           m_kData.radialFactor ==
               static_cast<const KyPSRadialFieldForce*>(other)->m_kData.radialFactor;
}

void KyPSRadialFieldForce::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSFieldForce::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSRadialFieldForce"));
    strings.Add(KyGetDebugStringFloat("RadialFactor", m_kData.radialFactor));
}

// ---- Gravity field

KyPSGravityFieldForce::KyPSGravityFieldForce()
    : KyPSFieldForce(KyPSForceType::kGravityField, &m_kData.field, KyFixedString(), nullptr) {}

KyPSGravityFieldForce::KyPSGravityFieldForce(const KyFixedString& name, KyAVObject* object,
                                             float magnitude, float attenuation,
                                             bool useMaxDistance, float maxDistance,
                                             const KyPoint3& direction)
    : KyPSFieldForce(KyPSForceType::kGravityField, &m_kData.field, name, object) {
    SetField(magnitude, attenuation, useMaxDistance, maxDistance);
    SetDirection(direction);
}

// Keeps the direction twice: as given, for saving, comparing and cloning, and at unit length for
// Update. (0, 0, −3) is stored beside (0, 0, −1).
void KyPSGravityFieldForce::SetDirection(const KyPoint3& direction) {
    m_kData.direction = direction;
    m_kData.unitDirection = direction;
    // A zero vector points nowhere, so the unit direction falls back to straight down the y axis.
    KyUnitize(m_kData.unitDirection, {0.0f, -1.0f, 0.0f});
}

void KyPSGravityFieldForce::CopyMembers(KyPSGravityFieldForce* clone, KyCloneContext& context) {
    KyPSFieldForce::CopyMembers(clone, context);
    clone->SetDirection(m_kData.direction);
}

bool KyPSGravityFieldForce::Update(KyPSParticleSystem* system, float) {
    KyTransform t;
    if (!SimulationTransform(system, t) || GetMagnitude() == 0.0f) return false;
    // forceDirection has two meanings. When the distance counts it is a direction with the
    // magnitude not yet applied; otherwise it is the finished force, the same at any place.
    // Whoever reads the block has to make the same test to know which one it holds.
    if (GetUseMaxDistance() || GetAttenuation() != 0.0f) {
        m_kData.position = t.translate;
        m_kData.forceDirection = t.rotate * m_kData.unitDirection;
        m_kData.halfAttenuation = GetAttenuation() * 0.5f;
    } else {
        // With magnitude 9.8, direction (0, −2, 0) and an unrotated object this gives (0, −9.8,
        // 0): the authored length does not count.
        m_kData.forceDirection = Unit(t.rotate * m_kData.direction) * GetMagnitude();
    }
    return true;
}

void KyPSGravityFieldForce::LoadBinary(KyStream& stream) {
    KyPSFieldForce::LoadBinary(stream);
    KyPoint3 direction;
    KyPSReadPoint(stream, direction);
    // The file holds only the direction as given; the setter rebuilds the unit one.
    SetDirection(direction);
}

void KyPSGravityFieldForce::SaveBinary(KyStream& stream) {
    KyPSFieldForce::SaveBinary(stream);
    KyPSWritePoint(stream, m_kData.direction);
}

bool KyPSGravityFieldForce::IsEqual(const KyObject* other) const {
    return KyPSFieldForce::IsEqual(other) &&
           m_kData.direction == static_cast<const KyPSGravityFieldForce*>(other)->m_kData.direction;
}

void KyPSGravityFieldForce::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSFieldForce::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSGravityFieldForce"));
    strings.Add(KyPSPointString("Direction", m_kData.direction));
}

// ---- Drag field

KyPSDragFieldForce::KyPSDragFieldForce()
    : KyPSFieldForce(KyPSForceType::kDragField, &m_kData.field, KyFixedString(), nullptr) {}

KyPSDragFieldForce::KyPSDragFieldForce(const KyFixedString& name, KyAVObject* object,
                                       float magnitude, float attenuation, bool useMaxDistance,
                                       float maxDistance, bool useDirection,
                                       const KyPoint3& direction)
    : KyPSFieldForce(KyPSForceType::kDragField, &m_kData.field, name, object) {
    SetField(magnitude, attenuation, useMaxDistance, maxDistance);
    // Nothing is derived from these two when they are set, so they are written directly and not
    // through a setter.
    m_kData.useDirection = useDirection;
    m_kData.direction = direction;
}

void KyPSDragFieldForce::CopyMembers(KyPSDragFieldForce* clone, KyCloneContext& context) {
    KyPSFieldForce::CopyMembers(clone, context);
    clone->m_kData.useDirection = m_kData.useDirection;
    clone->m_kData.direction = m_kData.direction;
}

bool KyPSDragFieldForce::Update(KyPSParticleSystem* system, float) {
    KyTransform t;
    if (!SimulationTransform(system, t) || GetMagnitude() == 0.0f) return false;
    // Drag that is alike at all places and in all directions needs neither position nor axis.
    // There is work, but nothing to prepare, and both fields keep their earlier values.
    if (!m_kData.useDirection && GetAttenuation() == 0.0f && !GetUseMaxDistance()) return true;
    m_kData.position = t.translate;
    // A zero direction drags along nothing: its drag direction stays zero
    // (blocks start zeroed), so the direction factor is 0.
    m_kData.dragDirection = KyPoint3();
    // With useDirection off the drag direction stays at the zero just written, so no axis from an
    // earlier pass is left behind.
    if (m_kData.useDirection && !IsZero(m_kData.direction))
        m_kData.dragDirection = Unit(t.rotate * m_kData.direction);
    return true;
}

void KyPSDragFieldForce::LoadBinary(KyStream& stream) {
    KyPSFieldForce::LoadBinary(stream);
    // The flag comes before the direction, the order in which SaveBinary writes them.
    stream.Read(m_kData.useDirection);
    KyPSReadPoint(stream, m_kData.direction);
}

void KyPSDragFieldForce::SaveBinary(KyStream& stream) {
    KyPSFieldForce::SaveBinary(stream);
    stream.Write(m_kData.useDirection);
    KyPSWritePoint(stream, m_kData.direction);
}

bool KyPSDragFieldForce::IsEqual(const KyObject* other) const {
    // The cast stands before the check, but nothing is read through it until the base has returned
    // true, as && stops at the first false.
    const auto* force = static_cast<const KyPSDragFieldForce*>(other);
    return KyPSFieldForce::IsEqual(other) && m_kData.useDirection == force->m_kData.useDirection &&
           m_kData.direction == force->m_kData.direction;
}

void KyPSDragFieldForce::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSFieldForce::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSDragFieldForce"));
    strings.Add(KyGetDebugStringBool("UseDirection", m_kData.useDirection));
    strings.Add(KyPSPointString("Direction", m_kData.direction));
}

// ---- Air field

KyPSAirFieldForce::KyPSAirFieldForce()
    : KyPSFieldForce(KyPSForceType::kAirField, &m_kData.field, KyFixedString(), nullptr) {}

KyPSAirFieldForce::KyPSAirFieldForce(const KyFixedString& name, KyAVObject* object, float magnitude,
                                     float attenuation, bool useMaxDistance, float maxDistance,
                                     const KyPoint3& direction, float airFriction,
                                     float inheritedVelocity, bool inheritRotation,
                                     bool enableSpread, float spread)
    : KyPSFieldForce(KyPSForceType::kAirField, &m_kData.field, name, object) {
    SetField(magnitude, attenuation, useMaxDistance, maxDistance);
    // Direction, inherited velocity and spread go through setters that normalise or clamp them;
    // the friction and the two flags are kept as given.
    SetDirection(direction);
    m_kData.airFriction = airFriction;
    SetInheritedVelocity(inheritedVelocity);
    m_kData.inheritRotation = inheritRotation;
    m_kData.enableSpread = enableSpread;
    SetSpread(spread);
}

void KyPSAirFieldForce::SetDirection(const KyPoint3& direction) {
    m_kData.direction = direction;
    m_kData.unitDirection = direction;
    // A zero direction falls back to the x axis here, unlike the gravity field's, which falls back
    // to down.
    KyUnitize(m_kData.unitDirection, {1.0f, 0.0f, 0.0f});
}

void KyPSAirFieldForce::SetInheritedVelocity(float value) {
    // The share of the object's own velocity that the air takes on: 0 is none, 1 is all of it.
    m_kData.inheritedVelocity = Clamp01(value);
}

void KyPSAirFieldForce::SetSpread(float value) {
    // The range 0 to 1 stands for an angle of 0 to 90 degrees, which Update turns into a cosine.
    m_kData.spread = Clamp01(value);
}

void KyPSAirFieldForce::CopyMembers(KyPSAirFieldForce* clone, KyCloneContext& context) {
    KyPSFieldForce::CopyMembers(clone, context);
    // The last position and time are not copied, since they belong to the original's passes; the
    // clone gathers its own.
    clone->SetDirection(m_kData.direction);
    clone->m_kData.airFriction = m_kData.airFriction;
    clone->SetInheritedVelocity(m_kData.inheritedVelocity);
    clone->m_kData.inheritRotation = m_kData.inheritRotation;
    clone->m_kData.enableSpread = m_kData.enableSpread;
    clone->SetSpread(m_kData.spread);
}

// Works out the air's velocity from the field's direction and from how far its object has moved
// since the last call. The result therefore depends on the call before, and a second call at the
// same time inherits no movement.
bool KyPSAirFieldForce::Update(KyPSParticleSystem* system, float time) {
    KyTransform t;
    // The magnitude is not tested here as in the other fields: with magnitude 0 there can still be
    // wind when the object moves and inheritedVelocity is above 0.
    if (!SimulationTransform(system, t)) return false;
    KyPSAirFieldData& d = m_kData;
    d.position = t.translate;
    // Without inheritRotation the direction is used as it stands in simulation space, and turning
    // the object changes nothing.
    const KyPoint3 direction = d.inheritRotation ? t.rotate * d.unitDirection : d.unitDirection;
    // The plain case is a constant wind. airDirection, airSpeed and spreadCosine are not refreshed
    // in it, so they are current only when this test fails.
    if (GetAttenuation() == 0.0f && d.inheritedVelocity == 0.0f && !d.enableSpread) {
        d.airVelocity = direction * GetMagnitude();
    } else {
        d.airVelocity = KyPoint3();
        // −FLT_MAX in all three coordinates marks that no position has been noted yet. Without
        // this test the first pass would take the way from there as a huge velocity.
        const bool known = !(m_kLastPosition.x == -FLT_MAX && m_kLastPosition.y == -FLT_MAX &&
                             m_kLastPosition.z == -FLT_MAX);
        // Equal times would divide by zero, so the object then adds nothing. An object that moved
        // 2 along x in a time of 0.5, with inheritedVelocity 0.5, adds 2 · (0.5 / 0.5) = 2 along
        // x.
        if (known && m_fLastTime != -FLT_MAX && time != m_fLastTime)
            d.airVelocity = KySubtract(d.position, m_kLastPosition) *
                            (d.inheritedVelocity / (time - m_fLastTime));
        // The field's own wind comes on top: (2, 0, 0) from the object and magnitude 3 along y
        // make (2, 3, 0).
        d.airVelocity += direction * GetMagnitude();
        // A copy, because KyUnitize changes its argument in place while airVelocity has to keep
        // its length. Still air gets a zero direction.
        d.airDirection = d.airVelocity;
        d.airSpeed = KyUnitize(d.airDirection, KyPoint3());
        // A wider spread means a smaller cosine: 0 gives 1, 0.5 gives about 0.707 and 1 gives
        // about 0. With the spread switched off the field is set to 0.
        d.spreadCosine =
            d.enableSpread ? static_cast<float>(std::cos(d.spread * 3.14159265358979 / 2.0)) : 0.0f;
    }
    // Noted after either branch, so that inheritance switched on later measures from the pass
    // before and not from some old place.
    m_kLastPosition = d.position;
    m_fLastTime = time;
    // Air at rest counts as no work, whether nothing blew or wind and movement cancelled out.
    return KyDot(d.airVelocity, d.airVelocity) != 0.0f;
}

void KyPSAirFieldForce::LoadBinary(KyStream& stream) {
    KyPSFieldForce::LoadBinary(stream);
    KyPoint3 direction;
    KyPSReadPoint(stream, direction);
    SetDirection(direction);
    stream.Read(m_kData.airFriction);
    // One local serves both clamped values, and each goes through its setter before the next read
    // overwrites it.
    float value = 0.0f;
    stream.Read(value);
    SetInheritedVelocity(value);
    stream.Read(m_kData.inheritRotation);
    stream.Read(m_kData.enableSpread);
    stream.Read(value);
    SetSpread(value);
}

void KyPSAirFieldForce::SaveBinary(KyStream& stream) {
    KyPSFieldForce::SaveBinary(stream);
    // The direction as set is written, not the unit one, which SetDirection rebuilds on loading.
    KyPSWritePoint(stream, m_kData.direction);
    stream.Write(m_kData.airFriction);
    stream.Write(m_kData.inheritedVelocity);
    stream.Write(m_kData.inheritRotation);
    stream.Write(m_kData.enableSpread);
    stream.Write(m_kData.spread);
}

bool KyPSAirFieldForce::IsEqual(const KyObject* other) const {
    if (!KyPSFieldForce::IsEqual(other)) return false;
    const KyPSAirFieldData& a = m_kData;
    const KyPSAirFieldData& b = static_cast<const KyPSAirFieldForce*>(other)->m_kData;
    // Only settings are compared. The unit direction follows from the direction, and the air's
    // velocity, the spread cosine and the last position are results of Update.
    return a.direction == b.direction && a.airFriction == b.airFriction &&
           a.inheritedVelocity == b.inheritedVelocity && a.inheritRotation == b.inheritRotation &&
           a.enableSpread == b.enableSpread && a.spread == b.spread;
}

void KyPSAirFieldForce::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSFieldForce::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSAirFieldForce"));
    strings.Add(KyPSPointString("Direction", m_kData.direction));
    strings.Add(KyGetDebugStringFloat("AirFriction", m_kData.airFriction));
    strings.Add(KyGetDebugStringFloat("InheritedVelocity", m_kData.inheritedVelocity));
    strings.Add(KyGetDebugStringBool("InheritRotation", m_kData.inheritRotation));
    strings.Add(KyGetDebugStringBool("EnableSpread", m_kData.enableSpread));
    strings.Add(KyGetDebugStringFloat("Spread", m_kData.spread));
}

// ---- Forces of a plain object

void KyPSObjectForce::CopyMembers(KyPSObjectForce* clone, KyCloneContext& context) {
    KyPSForce::CopyMembers(clone, context);
    // Shared with the original until FixUpClone, just as a field force's object is.
    clone->m_pkObject = m_pkObject;
}

void KyPSObjectForce::FixUpClone(KyCloneContext& context) {
    KyPSForce::FixUpClone(context);
    if (auto* clone = static_cast<KyPSObjectForce*>(FindClone(context)))
        clone->m_pkObject = MapObject(context, m_pkObject);
}

void KyPSObjectForce::ResolveLinks(KyStream& stream) {
    KyPSForce::ResolveLinks(stream);
    // The matching ReadLinkID is the last read in the LoadBinary of gravity, drag and bomb, not in
    // this class.
    m_pkObject = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

// Gives the force's position and unit axis in simulation space, for the Update of gravity, drag
// and bomb. When it returns false neither output has been written.
bool KyPSObjectForce::Place(const KyPSParticleSystem* system, const KyPoint3& axis,
                            KyPoint3& position, KyPoint3& direction) const {
    if (m_pkObject == nullptr || system == nullptr) return false;
    const KyTransform t = KyPSSimulationTransform(*system, *m_pkObject);
    position = t.translate;
    // The length of the axis is dropped: (0, 3, 0) under an unrotated object gives (0, 1, 0).
    direction = Unit(t.rotate * axis);
    return true;
}

// ---- Gravity

KyPSGravityForce::KyPSGravityForce()
    : KyPSObjectForce(KyPSForceType::kGravity, KyFixedString(), nullptr) {}

KyPSGravityForce::KyPSGravityForce(const KyFixedString& name, KyAVObject* object,
                                   const KyPoint3& axis, float decay, float strength,
                                   int32_t forceType, float turbulence, float turbulenceScale)
    : KyPSObjectForce(KyPSForceType::kGravity, name, object) {
    m_kData.gravityAxis = axis;
    m_kData.decay = decay;
    m_kData.strength = strength;
    m_kData.forceType = forceType;
    m_kData.turbulence = turbulence;
    m_kData.turbulenceScale = turbulenceScale;
}

void KyPSGravityForce::CopyMembers(KyPSGravityForce* clone, KyCloneContext& context) {
    KyPSObjectForce::CopyMembers(clone, context);
    // The whole block goes over, with the position and direction of the original's last pass; the
    // clone's own Update replaces those two once it can place the force.
    clone->m_kData = m_kData;
}

bool KyPSGravityForce::Update(KyPSParticleSystem* system, float) {
    // Reads the axis from the block and writes into other fields of it, so the authored axis stays
    // intact. The strength is not looked at: 0 still reports work.
    return Place(system, m_kData.gravityAxis, m_kData.position, m_kData.direction);
}

void KyPSGravityForce::LoadBinary(KyStream& stream) {
    // Calls KyPSForce directly, because the object's link ID does not follow the common fields but
    // closes the record, after this class's values.
    KyPSForce::LoadBinary(stream);
    KyPSReadPoint(stream, m_kData.gravityAxis);
    stream.Read(m_kData.decay);
    stream.Read(m_kData.strength);
    stream.Read(m_kData.forceType);
    stream.Read(m_kData.turbulence);
    stream.Read(m_kData.turbulenceScale);
    stream.ReadLinkID();
}

void KyPSGravityForce::SaveBinary(KyStream& stream) {
    KyPSForce::SaveBinary(stream);
    KyPSWritePoint(stream, m_kData.gravityAxis);
    stream.Write(m_kData.decay);
    stream.Write(m_kData.strength);
    stream.Write(m_kData.forceType);
    stream.Write(m_kData.turbulence);
    stream.Write(m_kData.turbulenceScale);
    // Has to stay the last item, where LoadBinary expects it.
    stream.SaveLinkID(GetForceObject());
}

bool KyPSGravityForce::IsEqual(const KyObject* other) const {
    if (!KyPSForce::IsEqual(other)) return false;
    const auto* force = static_cast<const KyPSGravityForce*>(other);
    const KyPSGravityData& a = m_kData;
    const KyPSGravityData& b = force->m_kData;
    // Again only the presence of an object is compared. Position and direction are left out, being
    // written by Update.
    return (GetForceObject() == nullptr) == (force->GetForceObject() == nullptr) &&
           a.gravityAxis == b.gravityAxis && a.decay == b.decay && a.strength == b.strength &&
           a.forceType == b.forceType && a.turbulence == b.turbulence &&
           a.turbulenceScale == b.turbulenceScale;
}

void KyPSGravityForce::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSForce::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSGravityForce"));
    strings.Add(KyGetDebugStringPointer("Gravity Object", GetForceObject()));
    strings.Add(KyPSPointString("GravityAxis", m_kData.gravityAxis));
    strings.Add(KyGetDebugStringFloat("Decay", m_kData.decay));
    strings.Add(KyGetDebugStringFloat("Strength", m_kData.strength));
    // A number that is neither of the two is listed without a name and not taken for one of them.
    strings.Add(KyGetDebugStringText("ForceType", m_kData.forceType == kPlanar ? "FORCE_PLANAR"
                                                  : m_kData.forceType == kSpherical
                                                      ? "FORCE_SPHERICAL"
                                                      : nullptr));
    strings.Add(KyGetDebugStringFloat("Turbulence", m_kData.turbulence));
    strings.Add(KyGetDebugStringFloat("TurbulenceScale", m_kData.turbulenceScale));
}

// ---- Drag

KyPSDragForce::KyPSDragForce() : KyPSObjectForce(KyPSForceType::kDrag, KyFixedString(), nullptr) {}

KyPSDragForce::KyPSDragForce(const KyFixedString& name, KyAVObject* object, const KyPoint3& axis,
                             float percentage, float range, float rangeFalloff)
    : KyPSObjectForce(KyPSForceType::kDrag, name, object) {
    m_kData.dragAxis = axis;
    m_kData.percentage = percentage;
    m_kData.range = range;
    m_kData.rangeFalloff = rangeFalloff;
}

void KyPSDragForce::CopyMembers(KyPSDragForce* clone, KyCloneContext& context) {
    KyPSObjectForce::CopyMembers(clone, context);
    clone->m_kData = m_kData;
}

bool KyPSDragForce::Update(KyPSParticleSystem* system, float) {
    // Tested first, before a transform is worked out for nothing. The negated form also refuses a
    // NaN.
    if (!(m_kData.percentage > 0.0f)) return false;
    // Must come before the length test, which reads the direction written here.
    if (!Place(system, m_kData.dragAxis, m_kData.position, m_kData.direction)) return false;
    // The kernel divides by the direction's squared length: a zero axis
    // drags nothing.
    return KyDot(m_kData.direction, m_kData.direction) > 0.0f;
}

void KyPSDragForce::LoadBinary(KyStream& stream) {
    KyPSForce::LoadBinary(stream);
    KyPSReadPoint(stream, m_kData.dragAxis);
    stream.Read(m_kData.percentage);
    stream.Read(m_kData.range);
    stream.Read(m_kData.rangeFalloff);
    // The drag record closes with the link ID too, after the two range values.
    stream.ReadLinkID();
}

void KyPSDragForce::SaveBinary(KyStream& stream) {
    KyPSForce::SaveBinary(stream);
    KyPSWritePoint(stream, m_kData.dragAxis);
    stream.Write(m_kData.percentage);
    stream.Write(m_kData.range);
    stream.Write(m_kData.rangeFalloff);
    stream.SaveLinkID(GetForceObject());
}

bool KyPSDragForce::IsEqual(const KyObject* other) const {
    if (!KyPSForce::IsEqual(other)) return false;
    const auto* force = static_cast<const KyPSDragForce*>(other);
    const KyPSDragData& a = m_kData;
    const KyPSDragData& b = force->m_kData;
    // The numbers are compared exactly, without a tolerance, so a value that differs by rounding
    // alone makes two forces unequal.
    return (GetForceObject() == nullptr) == (force->GetForceObject() == nullptr) &&
           a.dragAxis == b.dragAxis && a.percentage == b.percentage && a.range == b.range &&
           a.rangeFalloff == b.rangeFalloff;
}

void KyPSDragForce::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSForce::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSDragForce"));
    strings.Add(KyGetDebugStringPointer("Drag Object", GetForceObject()));
    strings.Add(KyPSPointString("DragAxis", m_kData.dragAxis));
    strings.Add(KyGetDebugStringFloat("Percentage", m_kData.percentage));
    strings.Add(KyGetDebugStringFloat("Range", m_kData.range));
    strings.Add(KyGetDebugStringFloat("RangeFalloff", m_kData.rangeFalloff));
}

// ---- Bomb

KyPSBombForce::KyPSBombForce() : KyPSObjectForce(KyPSForceType::kBomb, KyFixedString(), nullptr) {}

KyPSBombForce::KyPSBombForce(const KyFixedString& name, KyAVObject* object, const KyPoint3& axis,
                             float decay, float deltaV, int32_t decayType, int32_t symmType)
    : KyPSObjectForce(KyPSForceType::kBomb, name, object) {
    m_kData.bombAxis = axis;
    m_kData.decay = decay;
    m_kData.deltaV = deltaV;
    // Both types are stored as given, with no check of their range; GetDebugStrings copes with
    // numbers outside 0 to 2.
    m_kData.decayType = decayType;
    m_kData.symmType = symmType;
}

void KyPSBombForce::CopyMembers(KyPSBombForce* clone, KyCloneContext& context) {
    KyPSObjectForce::CopyMembers(clone, context);
    clone->m_kData = m_kData;
}

bool KyPSBombForce::Update(KyPSParticleSystem* system, float) {
    // Work depends only on there being an object and a system. deltaV is not looked at, so a bomb
    // with 0 reports work as well.
    return Place(system, m_kData.bombAxis, m_kData.position, m_kData.direction);
}

void KyPSBombForce::LoadBinary(KyStream& stream) {
    KyPSForce::LoadBinary(stream);
    KyPSReadPoint(stream, m_kData.bombAxis);
    stream.Read(m_kData.decay);
    stream.Read(m_kData.deltaV);
    stream.Read(m_kData.decayType);
    stream.Read(m_kData.symmType);
    // Until ResolveLinks has run, a newly loaded bomb has no object, and its Update returns false.
    stream.ReadLinkID();
}

void KyPSBombForce::SaveBinary(KyStream& stream) {
    KyPSForce::SaveBinary(stream);
    KyPSWritePoint(stream, m_kData.bombAxis);
    stream.Write(m_kData.decay);
    stream.Write(m_kData.deltaV);
    stream.Write(m_kData.decayType);
    stream.Write(m_kData.symmType);
    stream.SaveLinkID(GetForceObject());
}

bool KyPSBombForce::IsEqual(const KyObject* other) const {
    if (!KyPSForce::IsEqual(other)) return false;
    const auto* force = static_cast<const KyPSBombForce*>(other);
    const KyPSBombData& a = m_kData;
    const KyPSBombData& b = force->m_kData;
    return (GetForceObject() == nullptr) == (force->GetForceObject() == nullptr) &&
           a.bombAxis == b.bombAxis && a.decay == b.decay && a.deltaV == b.deltaV &&
           a.decayType == b.decayType && a.symmType == b.symmType;
}

void KyPSBombForce::GetDebugStrings(KyDebugStringArray& strings) const {
    // A name's place is the number of the type it stands for, in this table and the next.
    static const char* const kDecay[3] = {"DECAY_NONE", "DECAY_LINEAR", "DECAY_EXPONENTIAL"};
    static const char* const kSymm[3] = {"SYMM_SPHERICAL", "SYMM_CYLINDRICAL", "SYMM_PLANAR"};
    auto name = [](const char* const* names, int32_t value) {
        // Guards both tables: 1 gives DECAY_LINEAR or SYMM_CYLINDRICAL, while −1 or 3 gives null
        // and reads nothing outside the three entries.
        return value >= 0 && value < 3 ? names[value] : nullptr;
    };
    KyPSForce::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSBombForce"));
    strings.Add(KyGetDebugStringPointer("Bomb Object", GetForceObject()));
    strings.Add(KyPSPointString("BombAxis", m_kData.bombAxis));
    strings.Add(KyGetDebugStringFloat("Decay", m_kData.decay));
    strings.Add(KyGetDebugStringFloat("DeltaV", m_kData.deltaV));
    strings.Add(KyGetDebugStringText("DecayType", name(kDecay, m_kData.decayType)));
    strings.Add(KyGetDebugStringText("SymmType", name(kSymm, m_kData.symmType)));
}
