// The emission loop, directions, the four volumes and the file forms.
#include "engine/particles/core/KyPSEmitter.h"

#include <cmath>

#include "engine/main/scene/KyAVObject.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "tov/Math/Random.h"

// Creates particles and gives them their starting state. EmitParticles finds the emitter object's
// transform in the system's space, blends it with the previous call's for particles born between
// the two, asks the virtual ComputePositionAndVelocity for a start, and then fills the particle's
// slot in the system's arrays. The volume emitters share one such method, which draws the velocity
// and leaves the point to the box, sphere, cylinder or torus; each ends in Place, which applies
// the transform. The last transform, last time and reset flag carry over from call to call, so
// calls should come in time order. In files each class reads and writes its base's part first.
KY_IMPLEMENT_RTTI(KyPSEmitter, KyObject)
KY_IMPLEMENT_RTTI(KyPSVolumeEmitter, KyPSEmitter)
KY_IMPLEMENT_RTTI(KyPSBoxEmitter, KyPSVolumeEmitter)
KY_IMPLEMENT_RTTI(KyPSSphereEmitter, KyPSVolumeEmitter)
KY_IMPLEMENT_RTTI(KyPSCylinderEmitter, KyPSVolumeEmitter)
KY_IMPLEMENT_RTTI(KyPSTorusEmitter, KyPSVolumeEmitter)
KY_IMPLEMENT_CLONING(KyPSBoxEmitter)
KY_IMPLEMENT_CLONING(KyPSSphereEmitter)
KY_IMPLEMENT_CLONING(KyPSCylinderEmitter)
KY_IMPLEMENT_CLONING(KyPSTorusEmitter)

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
// From this version on, files hold the speed flip ratio and no longer the colour.
constexpr uint32_t kFileWithoutColor = 0x14060100;  // 20.6.1.0
// Files from the first version up to, but not including, the end version carry one more byte after
// the emitter's fields.
constexpr uint32_t kFileExtraByteFirst = 0x1E000000;  // 30.0.0.0
constexpr uint32_t kFileExtraByteEnd = 0x1E000002;    // 30.0.0.2

// Emission works on quaternion transforms because it has to invert, multiply and slerp them.
KyQuatTransform ToQuat(const KyTransform& transform) {
    tov::Quaternion rotation;
    rotation.FromRotation(transform.rotate);
    return KyQuatTransform(transform.translate, rotation, transform.scale);
}

KyQuatTransform Identity() {
    return KyQuatTransform(KyPoint3(), tov::Quaternion{1.0f, 0.0f, 0.0f, 0.0f}, 1.0f);
}

}  // namespace

// For generator values of 0 to 32767 this covers 0 to 1 with both ends included.
float KyPSEmitter::UnitDraw() {
    return static_cast<float>(tov::Rand() / 32767.0);
}

// Covers -1 to 1, so a variation scaled by it reaches that far to each side: size 2 with variation
// 1 gives 1 to 3.
float KyPSEmitter::SignedDraw() {
    return static_cast<float>(tov::Rand() * 2 / 32767.0 - 1.0);
}

// Covers -0.5 to 0.5, so a variation scaled by it is the whole width: life span 2 with variation 1
// gives 1.5 to 2.5.
float KyPSEmitter::CentredDraw() {
    return static_cast<float>(tov::Rand() / 32767.0 - 0.5);
}

// Answers a unit vector from two angles in radians. The older rule measures declination from +Z
// and turns about Z; the current one turns about Y and tilts towards -Y. With both angles 0 they
// agree on +Z; with declination at a quarter turn and planar angle 0 the older gives +X and the
// current -Y. A variation of 0 makes no draw, which changes the random sequence that follows.
KyPoint3 KyPSEmitter::ComputeDirection(bool legacy) const {
    float declination = m_fDeclination;
    if (m_fDeclinationVar != 0.0f) declination += m_fDeclinationVar * SignedDraw();
    // Only the older rule takes the shortcut; the current one applies its
    // formula at 0 too, drawing the planar angle.
    if (declination == 0.0f && legacy) return {0.0f, 0.0f, 1.0f};
    float planar = m_fPlanarAngle;
    if (m_fPlanarAngleVar != 0.0f) planar += m_fPlanarAngleVar * SignedDraw();
    const float sd = std::sin(declination);
    const float cd = std::cos(declination);
    if (legacy) return {sd * std::cos(planar), sd * std::sin(planar), cd};
    return {cd * std::sin(planar), -sd, cd * std::cos(planar)};
}

// Emits up to count particles at the given time. `ages`, when given, holds count values telling
// how long before `time` each particle was born; without it all are born now. A particle can be
// skipped, so fewer than count may appear.
void KyPSEmitter::EmitParticles(KyPSParticleSystem* system, float time, uint32_t count, const float* ages) {
    KyQuatTransform current = Identity();
    if (const KyAVObject* object = GetEmitterObject()) {
        KyQuatTransform inverse;
        // The inverse of the system's world transform brings the emitter object into the system's
        // space, where the particles are kept. Without an object the particles start in the
        // system's own frame.
        ToQuat(system->GetWorldTransform()).Invert(inverse);
        current = inverse * ToQuat(object->GetWorldTransform());
    }
    // Blending needs a valid previous transform, birth ages and time that has moved on.
    const bool interpolate = !m_bReset && ages != nullptr && m_fLastEmissionTime < time;
    // Used only when interpolating, which rules out a zero or negative interval.
    const float k = 1.0f / (time - m_fLastEmissionTime);
    for (uint32_t i = 0; i < count; ++i) {
        const float age = ages != nullptr ? ages[i] : 0.0f;
        const float life = CentredDraw() * m_fLifeSpanVar + m_fLifeSpan;
        // A particle whose life ended before `time` is never added; one whose life equals its age
        // still is.
        if (life < age) continue;
        KyQuatTransform transform = current;
        if (interpolate) {
            // The share of the previous transform: 0 for a particle born now, 1 for one born at
            // the last emission. From time 1.0 to 1.5, an age of 0.1 gives 0.1 * 2 = 0.2, so the
            // particle starts 80 percent of the way to the current transform.
            const float w = age * k;
            transform.m_kTranslate = KyAdd(current.m_kTranslate * (1.0f - w), m_kLastTransform.m_kTranslate * w);
            // Slerp's weight runs from the last rotation to the current one, hence 1 - w;
            // translation and scale use the same shares.
            transform.m_kRotate = tov::Quaternion::Slerp(1.0f - w, m_kLastTransform.m_kRotate, current.m_kRotate);
            transform.m_fScale = w * m_kLastTransform.m_fScale + (1.0f - w) * current.m_fScale;
        }
        KyPoint3 position;
        KyPoint3 velocity;
        // Asked before a slot is taken, so a refusal leaves no half-filled particle in the system.
        if (!ComputePositionAndVelocity(system, transform, position, velocity)) continue;
        // The ratio is the chance of reversing the velocity; at 0 no number is drawn.
        if (m_fSpeedFlipRatio > 0.0f && m_fSpeedFlipRatio > UnitDraw()) velocity = velocity * -1.0f;
        const uint32_t index = system->AddParticle();
        // The system is full. The loop stops, but the state below is still recorded for the next
        // call.
        if (index == KyPSParticleSystem::kInvalidIndex) break;
        system->GetAges()[index] = age;
        system->GetLifeSpans()[index] = life;
        system->GetFlags()[index] = 0;
        system->GetPositions()[index] = position;
        system->GetVelocities()[index] = velocity;
        // An alpha of 0 means that the emitter sets no colour and the slot's value stays, which is
        // how emitters from newer files load.
        if (system->HasColors() && m_kColor.a != 0) system->GetColors()[index] = m_kColor.Pack();
        system->GetInitialSizes()[index] = m_fSize + m_fSizeVar * SignedDraw();
        // The size array is a factor on the initial size, so 1 starts the particle at exactly the
        // size drawn above.
        system->GetSizes()[index] = 1.0f;
        // The moment of birth: age 0.1 at time 1.5 gives 1.4.
        system->GetLastUpdateTimes()[index] = time - age;
        // The array is null in systems that keep no spawn times.
        if (float* next = system->GetNextSpawnTimes()) system->ComputeNextSpawnTime(time, age, life, next[index]);
        if (system->HasRotations()) {
            const float angle = m_fRotAngle + m_fRotAngleVar * SignedDraw();
            // The current angle starts equal to the initial one.
            system->GetRotationInitialAngles()[index] = angle;
            system->GetRotationAngles()[index] = angle;
            float speed = m_fRotSpeed + m_fRotSpeedVar * SignedDraw();
            // The sign flips for about half of the particles, after the variation has been
            // applied.
            if (m_bRandomRotSpeedSign && UnitDraw() <= 0.5f) speed = -speed;
            system->GetRotationSpeeds()[index] = speed;
        }
        // Axes are stored separately from the angles and may be absent.
        if (KyPoint3* axes = system->GetRotationAxes()) {
            KyPoint3 axis = m_kRotAxis;
            if (m_bRandomRotAxis) {
                // Theta is the angle from Z and phi the turn about it, which gives a unit vector.
                // Drawing theta evenly makes axes near Z more frequent than an even spread over
                // the sphere would. A fixed axis is stored as it stands, without normalising.
                const float theta = UnitDraw() * kPi;
                const float z = std::cos(theta);
                const float r = std::sqrt(1.0f - z * z);
                const float phi = UnitDraw() * kTwoPi;
                axis = {std::cos(phi) * r, std::sin(phi) * r, z};
            }
            axes[index] = axis;
        }
        // Comes last so that the system sees the slot with all the values above in place.
        system->InitializeParticle(index);
    }
    // Recorded even when no particle was added, so the next call blends from this moment and not
    // from an older one.
    m_kLastTransform = current;
    m_fLastEmissionTime = time;
    m_bReset = false;
}

// Copies the settings only. The last transform, last time and reset flag are left as the clone was
// constructed, so it does not blend from the original's past.
void KyPSEmitter::CopyMembers(KyPSEmitter* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    clone->m_kName = m_kName;
    clone->m_fSpeed = m_fSpeed;
    clone->m_fSpeedVar = m_fSpeedVar;
    clone->m_fSpeedFlipRatio = m_fSpeedFlipRatio;
    clone->m_fDeclination = m_fDeclination;
    clone->m_fDeclinationVar = m_fDeclinationVar;
    clone->m_fPlanarAngle = m_fPlanarAngle;
    clone->m_fPlanarAngleVar = m_fPlanarAngleVar;
    clone->m_fSize = m_fSize;
    clone->m_fSizeVar = m_fSizeVar;
    clone->m_fLifeSpan = m_fLifeSpan;
    clone->m_fLifeSpanVar = m_fLifeSpanVar;
    clone->m_fRotAngle = m_fRotAngle;
    clone->m_fRotAngleVar = m_fRotAngleVar;
    clone->m_fRotSpeed = m_fRotSpeed;
    clone->m_fRotSpeedVar = m_fRotSpeedVar;
    clone->m_kRotAxis = m_kRotAxis;
    clone->m_bRandomRotSpeedSign = m_bRandomRotSpeedSign;
    clone->m_bRandomRotAxis = m_bRandomRotAxis;
    clone->m_kColor = m_kColor;
}

// The order of the reads is the file format. The version decides between flip ratio and colour,
// and whether there is a trailing byte.
void KyPSEmitter::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    const uint32_t version = stream.GetFileVersion();
    stream.LoadFixedString(m_kName);
    stream.Read(m_fSpeed);
    stream.Read(m_fSpeedVar);
    if (version >= kFileWithoutColor) stream.Read(m_fSpeedFlipRatio);
    stream.Read(m_fDeclination);
    stream.Read(m_fDeclinationVar);
    stream.Read(m_fPlanarAngle);
    stream.Read(m_fPlanarAngleVar);
    if (version < kFileWithoutColor) KyLoad(stream, m_kColor);
    else m_kColor.a = 0;
    stream.Read(m_fSize);
    stream.Read(m_fSizeVar);
    stream.Read(m_fLifeSpan);
    stream.Read(m_fLifeSpanVar);
    stream.Read(m_fRotAngle);
    stream.Read(m_fRotAngleVar);
    stream.Read(m_fRotSpeed);
    stream.Read(m_fRotSpeedVar);
    KyLoad(stream, m_kRotAxis);
    stream.Read(m_bRandomRotSpeedSign);
    stream.Read(m_bRandomRotAxis);
    if (version >= kFileExtraByteFirst && version < kFileExtraByteEnd) {
        // Read and discarded so that the derived class's data starts at the right place.
        uint8_t ignored = 0;
        stream.Read(ignored);
    }
    // A loaded emitter has no previous transform, so its first emission must not interpolate.
    m_bReset = true;
}

bool KyPSEmitter::RegisterForSave(KyStream& stream) {
    if (!KyObject::RegisterForSave(stream)) return false;
    stream.RegisterFixedString(m_kName);
    return true;
}

void KyPSEmitter::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.SaveFixedString(m_kName);
    // The same order as LoadBinary follows for files that hold the flip ratio and no colour. A new
    // field has to be added to both at the same position.
    for (float value : {m_fSpeed, m_fSpeedVar, m_fSpeedFlipRatio, m_fDeclination, m_fDeclinationVar, m_fPlanarAngle,
                        m_fPlanarAngleVar, m_fSize, m_fSizeVar, m_fLifeSpan, m_fLifeSpanVar, m_fRotAngle,
                        m_fRotAngleVar, m_fRotSpeed, m_fRotSpeedVar})
        stream.Write(value);
    KySave(stream, m_kRotAxis);
    stream.Write(m_bRandomRotSpeedSign);
    stream.Write(m_bRandomRotAxis);
}

// Compares the values that SaveBinary writes; the colour and the emission state do not count.
bool KyPSEmitter::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* e = static_cast<const KyPSEmitter*>(other);
    return m_kName == e->m_kName && m_fSpeed == e->m_fSpeed && m_fSpeedVar == e->m_fSpeedVar &&
           m_fSpeedFlipRatio == e->m_fSpeedFlipRatio && m_fDeclination == e->m_fDeclination &&
           m_fDeclinationVar == e->m_fDeclinationVar && m_fPlanarAngle == e->m_fPlanarAngle &&
           m_fPlanarAngleVar == e->m_fPlanarAngleVar && m_fSize == e->m_fSize && m_fSizeVar == e->m_fSizeVar &&
           m_fLifeSpan == e->m_fLifeSpan && m_fLifeSpanVar == e->m_fLifeSpanVar && m_fRotAngle == e->m_fRotAngle &&
           m_fRotAngleVar == e->m_fRotAngleVar && m_fRotSpeed == e->m_fRotSpeed &&
           m_fRotSpeedVar == e->m_fRotSpeedVar && m_kRotAxis == e->m_kRotAxis &&
           m_bRandomRotSpeedSign == e->m_bRandomRotSpeedSign && m_bRandomRotAxis == e->m_bRandomRotAxis;
}

void KyPSEmitter::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSEmitter"));
    strings.Add(KyGetDebugStringText("Name", m_kName.GetText()));
    const struct {
        const char* label;
        float value;
    } rows[] = {{"Speed", m_fSpeed},
                {"SpeedVar", m_fSpeedVar},
                {"SpeedFlipRatio", m_fSpeedFlipRatio},
                {"Declination", m_fDeclination},
                {"DeclinationVar", m_fDeclinationVar},
                {"PlanarAngle", m_fPlanarAngle},
                {"PlanarAngleVar", m_fPlanarAngleVar},
                {"Size", m_fSize},
                {"SizeVar", m_fSizeVar},
                {"LifeSpan", m_fLifeSpan},
                {"LifeSpanVar", m_fLifeSpanVar},
                {"RotAngle", m_fRotAngle},
                {"RotAngleVar", m_fRotAngleVar},
                {"RotSpeed", m_fRotSpeed},
                {"RotSpeedVar", m_fRotSpeedVar}};
    for (const auto& row : rows) strings.Add(KyGetDebugStringFloat(row.label, row.value));
    strings.Add(KyGetDebugStringBool("RandomRotSpeedSign", m_bRandomRotSpeedSign));
    strings.Add(KyGetDebugStringPoint3("RotAxis", m_kRotAxis));
    strings.Add(KyGetDebugStringBool("RandomRotAxis", m_bRandomRotAxis));
}

// ---- Volume emitters

bool KyPSVolumeEmitter::ComputePositionAndVelocity(KyPSParticleSystem* system, const KyQuatTransform& transform,
                                                   KyPoint3& position, KyPoint3& velocity) {
    const float speed = CentredDraw() * m_fSpeedVar + m_fSpeed;
    velocity = ComputeDirection(system->GetLegacyEmission()) * speed;
    return ComputeVolumePositionAndVelocity(transform, position, velocity);
}

// Position is scaled, rotated, then translated. Velocity enters in the emitter's frame and is only
// rotated, so a scaled emitter spreads its particles wider without making them faster.
void KyPSVolumeEmitter::Place(const KyQuatTransform& transform, const KyPoint3& local, KyPoint3& position,
                              KyPoint3& velocity) {
    position = KyAdd(transform.m_kTranslate, transform.m_kRotate.Rotate(local) * transform.m_fScale);
    velocity = transform.m_kRotate.Rotate(velocity);
}

void KyPSVolumeEmitter::CopyMembers(KyPSVolumeEmitter* clone, KyCloneContext& context) {
    KyPSEmitter::CopyMembers(clone, context);
    // For now the clone points at the original's object; FixUpClone replaces it if that object was
    // cloned too.
    clone->m_pkEmitterObject = m_pkEmitterObject;
}

// Answers this emitter's own copy from the clone map, or null when it has none.
KyObject* KyPSEmitter::FindClone(KyCloneContext& context) {
    KyObject* found = nullptr;
    return context.m_cloneMap.GetAt(this, found) ? found : nullptr;
}

// Falls back to the object itself when it has no copy, so a reference to something outside the
// cloned set stays shared. Null stays null.
KyObject* KyPSEmitter::MapToClone(KyCloneContext& context, KyObject* object) {
    KyObject* copy = nullptr;
    if (object != nullptr && context.m_cloneMap.GetAt(object, copy) && copy != nullptr) return copy;
    return object;
}

void KyPSVolumeEmitter::FixUpClone(KyCloneContext& context) {
    KyPSEmitter::FixUpClone(context);
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found) || found == nullptr) return;
    auto* clone = static_cast<KyPSVolumeEmitter*>(found);
    KyObject* object = nullptr;
    // If the emitter object was cloned along with the emitter, the clone follows the copy;
    // otherwise both follow the same object.
    clone->m_pkEmitterObject = m_pkEmitterObject != nullptr && context.m_cloneMap.GetAt(m_pkEmitterObject, object)
                                   ? static_cast<KyAVObject*>(object)
                                   : m_pkEmitterObject;
}

void KyPSVolumeEmitter::LoadBinary(KyStream& stream) {
    KyPSEmitter::LoadBinary(stream);
    // Only the id is noted here, as the object may not be loaded yet; ResolveLinks turns it into a
    // pointer. Shape sizes follow this id in the file.
    stream.ReadLinkID();
}

void KyPSVolumeEmitter::ResolveLinks(KyStream& stream) {
    KyPSEmitter::ResolveLinks(stream);
    m_pkEmitterObject = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

void KyPSVolumeEmitter::SaveBinary(KyStream& stream) {
    KyPSEmitter::SaveBinary(stream);
    stream.SaveLinkID(m_pkEmitterObject);
}

bool KyPSVolumeEmitter::IsEqual(const KyObject* other) const {
    if (!KyPSEmitter::IsEqual(other)) return false;
    // Only the presence of an emitter object is compared, not which object it is.
    return (m_pkEmitterObject == nullptr) == (static_cast<const KyPSVolumeEmitter*>(other)->m_pkEmitterObject == nullptr);
}

void KyPSVolumeEmitter::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSEmitter::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSVolumeEmitter"));
    strings.Add(KyGetDebugStringPointer("Emitter Object", m_pkEmitterObject));
}

// ---- Box

KyPSBoxEmitter::KyPSBoxEmitter(const KyFixedString& name, float width, float height, float depth, KyAVObject* object)
    : m_fEmitterWidth(width), m_fEmitterHeight(height), m_fEmitterDepth(depth) {
    SetName(name);
    SetEmitterObject(object);
}

void KyPSBoxEmitter::CopyMembers(KyPSBoxEmitter* clone, KyCloneContext& context) {
    KyPSVolumeEmitter::CopyMembers(clone, context);
    clone->m_fEmitterWidth = m_fEmitterWidth;
    clone->m_fEmitterHeight = m_fEmitterHeight;
    clone->m_fEmitterDepth = m_fEmitterDepth;
}

// Draws a point evenly inside a box centred on the emitter: width 4 gives x from -2 to 2. A side
// of 0 keeps its coordinate at 0 and makes no draw.
bool KyPSBoxEmitter::ComputeVolumePositionAndVelocity(const KyQuatTransform& transform, KyPoint3& position,
                                                      KyPoint3& velocity) {
    KyPoint3 local;
    if (m_fEmitterWidth != 0.0f) local.x = CentredDraw() * m_fEmitterWidth;
    if (m_fEmitterHeight != 0.0f) local.y = CentredDraw() * m_fEmitterHeight;
    if (m_fEmitterDepth != 0.0f) local.z = CentredDraw() * m_fEmitterDepth;
    Place(transform, local, position, velocity);
    return true;
}

void KyPSBoxEmitter::LoadBinary(KyStream& stream) {
    KyPSVolumeEmitter::LoadBinary(stream);
    stream.Read(m_fEmitterWidth);
    stream.Read(m_fEmitterHeight);
    stream.Read(m_fEmitterDepth);
}

void KyPSBoxEmitter::SaveBinary(KyStream& stream) {
    KyPSVolumeEmitter::SaveBinary(stream);
    stream.Write(m_fEmitterWidth);
    stream.Write(m_fEmitterHeight);
    stream.Write(m_fEmitterDepth);
}

bool KyPSBoxEmitter::IsEqual(const KyObject* other) const {
    if (!KyPSVolumeEmitter::IsEqual(other)) return false;
    const auto* e = static_cast<const KyPSBoxEmitter*>(other);
    return m_fEmitterWidth == e->m_fEmitterWidth && m_fEmitterHeight == e->m_fEmitterHeight &&
           m_fEmitterDepth == e->m_fEmitterDepth;
}

void KyPSBoxEmitter::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSVolumeEmitter::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSBoxEmitter"));
    strings.Add(KyGetDebugStringFloat("Emitter Width", m_fEmitterWidth));
    strings.Add(KyGetDebugStringFloat("Emitter Height", m_fEmitterHeight));
    strings.Add(KyGetDebugStringFloat("Emitter Depth", m_fEmitterDepth));
}

// ---- Sphere

void KyPSSphereEmitter::CopyMembers(KyPSSphereEmitter* clone, KyCloneContext& context) {
    KyPSVolumeEmitter::CopyMembers(clone, context);
    clone->m_fEmitterRadius = m_fEmitterRadius;
}

bool KyPSSphereEmitter::ComputeVolumePositionAndVelocity(const KyQuatTransform& transform, KyPoint3& position,
                                                         KyPoint3& velocity) {
    KyPoint3 local;
    if (m_fEmitterRadius != 0.0f) {
        // The distance is drawn evenly, so points lie denser towards the centre than they would
        // with an even fill of the volume.
        const float r = UnitDraw() * m_fEmitterRadius;
        const float alpha = UnitDraw() * kTwoPi;
        // Beta, the angle from Z, runs over a full turn; past half a turn its sine is negative and
        // the point falls on the opposite side of the Z axis. With radius 2 and draws 0.5, 0 and
        // 0.25 the point is (1, 0, 0).
        const float beta = UnitDraw() * kTwoPi;
        local = {r * std::sin(beta) * std::cos(alpha), r * std::sin(beta) * std::sin(alpha), r * std::cos(beta)};
    }
    Place(transform, local, position, velocity);
    return true;
}

void KyPSSphereEmitter::LoadBinary(KyStream& stream) {
    KyPSVolumeEmitter::LoadBinary(stream);
    stream.Read(m_fEmitterRadius);
}

void KyPSSphereEmitter::SaveBinary(KyStream& stream) {
    KyPSVolumeEmitter::SaveBinary(stream);
    stream.Write(m_fEmitterRadius);
}

bool KyPSSphereEmitter::IsEqual(const KyObject* other) const {
    return KyPSVolumeEmitter::IsEqual(other) &&
           m_fEmitterRadius == static_cast<const KyPSSphereEmitter*>(other)->m_fEmitterRadius;
}

void KyPSSphereEmitter::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSVolumeEmitter::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSSphereEmitter"));
    strings.Add(KyGetDebugStringFloat("EmitterRadius", m_fEmitterRadius));
}

// ---- Cylinder

void KyPSCylinderEmitter::CopyMembers(KyPSCylinderEmitter* clone, KyCloneContext& context) {
    KyPSVolumeEmitter::CopyMembers(clone, context);
    clone->m_fEmitterRadius = m_fEmitterRadius;
    clone->m_fEmitterHeight = m_fEmitterHeight;
}

// The axis is Z and the emitter sits at mid-height: height 6 gives z from -3 to 3. Radius and
// height are independent, so radius 0 emits along a line and height 0 from a flat disc.
bool KyPSCylinderEmitter::ComputeVolumePositionAndVelocity(const KyQuatTransform& transform, KyPoint3& position,
                                                           KyPoint3& velocity) {
    KyPoint3 local;
    if (m_fEmitterRadius != 0.0f) {
        // As the distance is drawn evenly, points gather towards the axis.
        const float r = UnitDraw() * m_fEmitterRadius;
        const float alpha = UnitDraw() * kTwoPi;
        local.x = r * std::cos(alpha);
        local.y = r * std::sin(alpha);
    }
    if (m_fEmitterHeight != 0.0f) local.z = CentredDraw() * m_fEmitterHeight;
    Place(transform, local, position, velocity);
    return true;
}

void KyPSCylinderEmitter::LoadBinary(KyStream& stream) {
    KyPSVolumeEmitter::LoadBinary(stream);
    stream.Read(m_fEmitterRadius);
    stream.Read(m_fEmitterHeight);
}

void KyPSCylinderEmitter::SaveBinary(KyStream& stream) {
    KyPSVolumeEmitter::SaveBinary(stream);
    stream.Write(m_fEmitterRadius);
    stream.Write(m_fEmitterHeight);
}

bool KyPSCylinderEmitter::IsEqual(const KyObject* other) const {
    if (!KyPSVolumeEmitter::IsEqual(other)) return false;
    const auto* e = static_cast<const KyPSCylinderEmitter*>(other);
    return m_fEmitterRadius == e->m_fEmitterRadius && m_fEmitterHeight == e->m_fEmitterHeight;
}

void KyPSCylinderEmitter::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSVolumeEmitter::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSCylinderEmitter"));
    strings.Add(KyGetDebugStringFloat("Emitter Radius", m_fEmitterRadius));
    strings.Add(KyGetDebugStringFloat("Emitter Height", m_fEmitterHeight));
}

// ---- Torus

void KyPSTorusEmitter::CopyMembers(KyPSTorusEmitter* clone, KyCloneContext& context) {
    KyPSVolumeEmitter::CopyMembers(clone, context);
    clone->m_fEmitterRadius = m_fEmitterRadius;
    clone->m_fEmitterSectionRadius = m_fEmitterSectionRadius;
}

bool KyPSTorusEmitter::ComputeVolumePositionAndVelocity(const KyQuatTransform& transform, KyPoint3& position,
                                                        KyPoint3& velocity) {
    KyPoint3 local;
    // With a ring radius of 0 the section radius is not used and each particle starts at the
    // emitter's origin.
    if (m_fEmitterRadius != 0.0f) {
        const float t = UnitDraw() * m_fEmitterSectionRadius;
        const float alpha = UnitDraw() * kTwoPi;
        const float beta = UnitDraw() * kTwoPi;
        // The ring lies in the XY plane. Alpha turns within the tube's section and beta round the
        // ring. For ring radius 5 and t = 1, alpha 0 gives 6 from the Z axis, half a turn gives 4,
        // and a quarter turn gives 5 with z = 1.
        const float ring = m_fEmitterRadius + t * std::cos(alpha);
        local = {ring * std::cos(beta), ring * std::sin(beta), t * std::sin(alpha)};
    }
    Place(transform, local, position, velocity);
    return true;
}

void KyPSTorusEmitter::LoadBinary(KyStream& stream) {
    KyPSVolumeEmitter::LoadBinary(stream);
    // Ring radius first, then section radius, as SaveBinary writes them.
    stream.Read(m_fEmitterRadius);
    stream.Read(m_fEmitterSectionRadius);
}

void KyPSTorusEmitter::SaveBinary(KyStream& stream) {
    KyPSVolumeEmitter::SaveBinary(stream);
    stream.Write(m_fEmitterRadius);
    stream.Write(m_fEmitterSectionRadius);
}

bool KyPSTorusEmitter::IsEqual(const KyObject* other) const {
    if (!KyPSVolumeEmitter::IsEqual(other)) return false;
    const auto* e = static_cast<const KyPSTorusEmitter*>(other);
    return m_fEmitterRadius == e->m_fEmitterRadius && m_fEmitterSectionRadius == e->m_fEmitterSectionRadius;
}

void KyPSTorusEmitter::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSVolumeEmitter::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSTorusEmitter"));
    strings.Add(KyGetDebugStringFloat("EmitterRadius", m_fEmitterRadius));
    strings.Add(KyGetDebugStringFloat("EmitterSectionRadius", m_fEmitterSectionRadius));
}
