// The spawner: the decision, the count, the new particles, the file form.
#include "engine/particles/spawners/KyPSSpawner.h"

#include <cmath>

#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/core/KyPSParticleSystem.h"

// Turns one particle of a system into new ones, and gives the settings that steer this their
// clone, file and debug forms. Spawn makes the decision and the count, then calls SpawnParticle
// once per particle until the count is used up or the target is full. SpawnParticle carries the
// source's position and velocity into the target's frame, takes a slot there and fills that slot's
// arrays. The destructor, loading and clone fix-up all set the target through
// SetMasterParticleSystem, so that the system's list of dependent spawners stays in step.
KY_IMPLEMENT_RTTI(KyPSSpawner, KyObject)
KY_IMPLEMENT_CLONING(KyPSSpawner)

namespace {

// One byte per version part, highest first, so a plain integer comparison puts versions in order.
constexpr uint32_t kFileWithMaster = 0x14060100;  // 20.6.1.0
constexpr double kPi = 3.14159265358979323846;

// R₊ · d: the rotation about +Z × v that turns +Z onto v / |v|, for a
// velocity off the Z axis (ρ² = vx² + vy² above 0.0001).
KyPoint3 TurnOntoVelocity(const KyPoint3& v, double m, double rho2, const KyPoint3& d) {
    const double vx = v.x;
    const double vy = v.y;
    // This is (1 - cos) / sin² with the lengths multiplied out, so no angle is ever computed. For
    // v = (3, 0, 4), m = 5 and rho2 = 9, c is 1/9, and d = (0, 0, 1) comes out as (0.6, 0, 0.8),
    // which is v / 5.
    const double c = (m - v.z) / rho2;
    // K d and K² d, K the matrix of columns (0, 0, vx), (0, 0, vy),
    // (-vx, -vy, 0).
    const double kx = -vx * d.z;
    const double ky = -vy * d.z;
    const double kz = vx * d.x + vy * d.y;
    const double a = kz;
    const double k2x = -vx * a;
    const double k2y = -vy * a;
    const double k2z = -rho2 * d.z;
    return {static_cast<float>(d.x - (kx - c * k2x) / m),
            static_cast<float>(d.y - (ky - c * k2y) / m),
            static_cast<float>(d.z - (kz - c * k2z) / m)};
}

}  // namespace

KyPSSpawner::KyPSSpawner(uint16_t numSpawnGenerations, float percentageSpawned,
                         uint32_t minNumToSpawn, uint32_t maxNumToSpawn, float spawnSpeedFactor,
                         float spawnSpeedFactorVar, float spawnDirChaos, float lifeSpan,
                         float lifeSpanVar)
    : m_fPercentageSpawned(percentageSpawned),
      m_fSpawnSpeedFactor(spawnSpeedFactor),
      m_fSpawnSpeedFactorVar(spawnSpeedFactorVar),
      m_fSpawnDirChaos(spawnDirChaos),
      m_fLifeSpan(lifeSpan),
      m_fLifeSpanVar(lifeSpanVar),
      m_uiMinNumToSpawn(minNumToSpawn),
      m_uiMaxNumToSpawn(maxNumToSpawn),
      m_usNumSpawnGenerations(numSpawnGenerations) {}

KyPSSpawner::~KyPSSpawner() {
    // Takes this spawner off the master's list, which would otherwise keep a pointer to a
    // destroyed object.
    SetMasterParticleSystem(nullptr);
}

void KyPSSpawner::SetMasterParticleSystem(KyPSParticleSystem* system) {
    // Setting the same system again must not add this spawner to its list a second time.
    if (m_pkMasterParticleSystem == system) return;
    if (m_pkMasterParticleSystem != nullptr) m_pkMasterParticleSystem->RemoveDependentSpawner(this);
    m_pkMasterParticleSystem = system;
    if (system != nullptr) system->AddDependentSpawner(this);
}

void KyPSSpawner::Spawn(float time, float spawnTime, uint32_t index, KyPSParticleSystem* system) {
    if (system == nullptr || index >= system->GetMaxNumParticles() || system->GetFlags() == nullptr)
        return;
    // The generation sits in the low-level flags under a mask. With the default limit of 1, a
    // particle of generation 0 spawns and its children, of generation 1, do not. This test comes
    // before the percentage draw, so a particle at the limit uses up no random number.
    if ((system->GetFlags()[index] & KyPSParticleSystem::kGenerationMask) >=
        m_usNumSpawnGenerations)
        return;
    if (m_fPercentageSpawned < KyPSEmitter::UnitDraw()) return;
    // Changes the setting itself, so the raised value is also what a later save or comparison
    // sees. It also keeps the unsigned subtraction below from wrapping round.
    if (m_uiMaxNumToSpawn < m_uiMinNumToSpawn) m_uiMaxNumToSpawn = m_uiMinNumToSpawn;
    uint32_t count = m_uiMinNumToSpawn;
    // The 0.5 rounds to the nearest whole number. With 2 to 5 and a draw of 0.5, 0.5 * 3 + 0.5 =
    // 2, giving a count of 4.
    if (m_uiMaxNumToSpawn != m_uiMinNumToSpawn)
        count += static_cast<uint32_t>(
            KyPSEmitter::UnitDraw() * static_cast<double>(m_uiMaxNumToSpawn - m_uiMinNumToSpawn) +
            0.5);
    // A minimum and maximum of 0 still give one particle once the percentage draw has passed.
    if (count == 0) count = 1;
    // A full target stays full for the rest of the count: the first
    // failure ends it.
    for (uint32_t k = 0; k < count; ++k)
        if (SpawnParticle(time, spawnTime, index, system) == KyPSParticleSystem::kInvalidIndex)
            return;
}

uint32_t KyPSSpawner::SpawnParticle(float time, float spawnTime, uint32_t i,
                                    KyPSParticleSystem* source) {
    KyPSParticleSystem* target =
        m_pkMasterParticleSystem != nullptr ? m_pkMasterParticleSystem : source;
    // Copies, so moving them into another frame below leaves the source particle as it was.
    KyPoint3 p = source->GetPositions()[i];
    KyPoint3 v = source->GetVelocities()[i];
    if (target != source) {
        const KyTransform& ws = source->GetWorldTransform();
        const KyTransform& wd = target->GetWorldTransform();
        KyTransform inverse;
        if (wd.Invert(inverse)) {
            // Source frame to world, then world to target frame. When the target's transform has
            // no inverse, the position keeps its source-frame numbers.
            const KyTransform t = inverse * ws;
            p = KyAdd(t.rotate * p * t.scale, t.translate);
        }
        // Velocity is only rotated, never scaled or translated, so its length is the same number
        // in both systems. The transpose of a rotation matrix is its inverse.
        v = wd.rotate.Transpose() * (ws.rotate * v);
    }
    // The slot is taken before any random draw below, so a full target ends the call without using
    // one.
    const uint32_t j = target->AddParticle();
    if (j == KyPSParticleSystem::kInvalidIndex) return j;
    const float age = time - spawnTime;

    const double m = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                               static_cast<double>(v.z) * v.z);
    float speed = static_cast<float>(m);
    // Legacy emission varies the speed around 1 and does not use m_fSpawnSpeedFactor: a variation
    // of 0.5, a draw of 0.4 and a source speed of 10 give 12. Otherwise the variation is added to
    // the factor: factor 2, variation 0.5 and a signed draw of -0.4 give 1.8 * 10 = 18.
    if (target->GetLegacyEmission()) {
        if (m_fSpawnSpeedFactorVar != 0.0f)
            speed =
                (KyPSEmitter::UnitDraw() * m_fSpawnSpeedFactorVar + 1.0f) * static_cast<float>(m);
    } else if (m_fSpawnSpeedFactorVar != 0.0f) {
        speed = (KyPSEmitter::SignedDraw() * m_fSpawnSpeedFactorVar + m_fSpawnSpeedFactor) *
                static_cast<float>(m);
    } else {
        speed = m_fSpawnSpeedFactor * static_cast<float>(m);
    }

    KyPoint3 d{0.0f, 0.0f, 1.0f};
    if (m_fSpawnDirChaos != 0.0f) {
        // Chaos 0.5 with a draw of 0.5 tilts the direction by pi / 4, or 45 degrees, from the
        // axis. The angle itself is scaled by the draw, so directions crowd towards the axis
        // rather than covering the cone evenly.
        const double theta = KyPSEmitter::UnitDraw() * m_fSpawnDirChaos * kPi;
        const double phi = KyPSEmitter::UnitDraw() * 2.0 * kPi;
        d = {static_cast<float>(std::cos(phi) * std::sin(theta)),
             static_cast<float>(std::sin(phi) * std::sin(theta)),
             static_cast<float>(std::cos(theta))};
    }
    // The cone turned onto the source's velocity alone (R₊), with or
    // without chaos.
    const double rho2 = static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y;
    KyPoint3 direction = d;
    // Near the Z axis the turn would divide by almost nothing, so the cone is kept or flipped
    // whole. A source at rest keeps +Z, and its child's speed is 0 because every speed above is a
    // multiple of m.
    if (rho2 > 0.0001)
        direction = TurnOntoVelocity(v, m, rho2, d);
    else if (v.z < 0.0f)
        direction = d * -1.0f;

    const float life = KyPSEmitter::CentredDraw() * m_fLifeSpanVar + m_fLifeSpan;
    target->GetAges()[j] = age;
    target->GetVelocities()[j] = direction * speed;
    target->GetLifeSpans()[j] = life;
    // Within one system the child is one generation later, and the mask drops the source's other
    // flag bits. In another system it starts again at generation 0.
    target->GetFlags()[j] =
        target == source ? (source->GetFlags()[i] + 1) & KyPSParticleSystem::kGenerationMask : 0;
    target->GetPositions()[j] = p;
    if (target->GetNextSpawnTimes() != nullptr)
        target->ComputeNextSpawnTime(time, age, life, target->GetNextSpawnTimes()[j]);
    if (target->GetColors() != nullptr)
        target->GetColors()[j] =
            source->GetColors() != nullptr ? source->GetColors()[i] : 0xFFFFFFFFu;
    // Takes the source's size at this moment: a size of 0.5 on an initial size of 4 gives the
    // child an initial size of 2.
    target->GetInitialSizes()[j] = source->GetSizes()[i] * source->GetInitialSizes()[i];
    target->GetSizes()[j] = 0.0f;
    const float angle =
        source->GetRotationAngles() != nullptr ? source->GetRotationAngles()[i] : 0.0f;
    const float turn =
        source->GetRotationSpeeds() != nullptr ? source->GetRotationSpeeds()[i] : 0.0f;
    if (target->GetRotationInitialAngles() != nullptr)
        target->GetRotationInitialAngles()[j] = angle;
    if (target->GetRotationAngles() != nullptr) target->GetRotationAngles()[j] = angle;
    if (target->GetRotationSpeeds() != nullptr) target->GetRotationSpeeds()[j] = turn;
    if (target->GetRotationAxes() != nullptr)
        target->GetRotationAxes()[j] = source->GetRotationAxes() != nullptr
                                           ? source->GetRotationAxes()[i]
                                           : KyPoint3{1.0f, 0.0f, 0.0f};
    // Equals the spawn time, so the stretch between birth and this resolve still counts as not yet
    // updated.
    target->GetLastUpdateTimes()[j] = time - age;
    target->InitializeSpawnedParticle(j);
    return j;
}

// ---- Cloning and the file form

void KyPSSpawner::CopyMembers(KyPSSpawner* clone, KyCloneContext& context) {
    // The master is not copied here; FixUpClone sets it, once the clone map can tell whether the
    // master was cloned too.
    KyObject::CopyMembers(clone, context);
    clone->m_fPercentageSpawned = m_fPercentageSpawned;
    clone->m_fSpawnSpeedFactor = m_fSpawnSpeedFactor;
    clone->m_fSpawnSpeedFactorVar = m_fSpawnSpeedFactorVar;
    clone->m_fSpawnDirChaos = m_fSpawnDirChaos;
    clone->m_fLifeSpan = m_fLifeSpan;
    clone->m_fLifeSpanVar = m_fLifeSpanVar;
    clone->m_uiMinNumToSpawn = m_uiMinNumToSpawn;
    clone->m_uiMaxNumToSpawn = m_uiMaxNumToSpawn;
    clone->m_usNumSpawnGenerations = m_usNumSpawnGenerations;
}

void KyPSSpawner::FixUpClone(KyCloneContext& context) {
    KyObject::FixUpClone(context);
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found) || found == nullptr) return;
    KyObject* master = nullptr;
    KyPSParticleSystem* system = m_pkMasterParticleSystem;
    // A master cloned along with the spawner is replaced by its clone; otherwise the clone spawns
    // into the same master as the original.
    if (system != nullptr && context.m_cloneMap.GetAt(system, master))
        if (auto* cloned = KyDynamicCast<KyPSParticleSystem>(master)) system = cloned;
    static_cast<KyPSSpawner*>(found)->SetMasterParticleSystem(system);
}

void KyPSSpawner::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    const bool current = stream.GetFileVersion() >= kFileWithMaster;
    if (current)
        SetMasterParticleSystem(KyDynamicCast<KyPSParticleSystem>(stream.ReadLinkedObject()));
    stream.Read(m_fPercentageSpawned);
    // An older file holds neither the link nor this factor, so the factor keeps its present value,
    // 1.0 in a new spawner. The reads must follow the order of the writes in SaveBinary.
    if (current) stream.Read(m_fSpawnSpeedFactor);
    stream.Read(m_fSpawnSpeedFactorVar);
    stream.Read(m_fSpawnDirChaos);
    stream.Read(m_fLifeSpan);
    stream.Read(m_fLifeSpanVar);
    stream.Read(m_usNumSpawnGenerations);
    stream.Read(m_uiMinNumToSpawn);
    stream.Read(m_uiMaxNumToSpawn);
}

void KyPSSpawner::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.SaveLinkID(m_pkMasterParticleSystem);
    stream.Write(m_fPercentageSpawned);
    stream.Write(m_fSpawnSpeedFactor);
    stream.Write(m_fSpawnSpeedFactorVar);
    stream.Write(m_fSpawnDirChaos);
    stream.Write(m_fLifeSpan);
    stream.Write(m_fLifeSpanVar);
    stream.Write(m_usNumSpawnGenerations);
    stream.Write(m_uiMinNumToSpawn);
    stream.Write(m_uiMaxNumToSpawn);
}

bool KyPSSpawner::IsEqual(const KyObject* other) const {
    // The settings are compared exactly, with no tolerance on the floats, and the master system
    // takes no part.
    if (!KyObject::IsEqual(other)) return false;
    const auto* s = static_cast<const KyPSSpawner*>(other);
    return m_fPercentageSpawned == s->m_fPercentageSpawned &&
           m_fSpawnSpeedFactor == s->m_fSpawnSpeedFactor &&
           m_fSpawnSpeedFactorVar == s->m_fSpawnSpeedFactorVar &&
           m_fSpawnDirChaos == s->m_fSpawnDirChaos && m_fLifeSpan == s->m_fLifeSpan &&
           m_fLifeSpanVar == s->m_fLifeSpanVar &&
           m_usNumSpawnGenerations == s->m_usNumSpawnGenerations &&
           m_uiMinNumToSpawn == s->m_uiMinNumToSpawn && m_uiMaxNumToSpawn == s->m_uiMaxNumToSpawn;
}

void KyPSSpawner::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSSpawner"));
    strings.Add(KyGetDebugStringFloat("PercentageSpawned", m_fPercentageSpawned));
    strings.Add(KyGetDebugStringFloat("SpawnSpeedFactor", m_fSpawnSpeedFactor));
    strings.Add(KyGetDebugStringFloat("SpawnSpeedFactorVar", m_fSpawnSpeedFactorVar));
    strings.Add(KyGetDebugStringFloat("SpawnDirChaos", m_fSpawnDirChaos));
    strings.Add(KyGetDebugStringFloat("LifeSpan", m_fLifeSpan));
    strings.Add(KyGetDebugStringFloat("LifeSpanVar", m_fLifeSpanVar));
    strings.Add(KyGetDebugStringUInt("NumSpawnGenerations", m_usNumSpawnGenerations));
    strings.Add(KyGetDebugStringUInt("MinNumToSpawn", m_uiMinNumToSpawn));
    strings.Add(KyGetDebugStringUInt("MaxNumToSpawn", m_uiMaxNumToSpawn));
    strings.Add(KyGetDebugStringPointer("Master Particle System", m_pkMasterParticleSystem));
}
