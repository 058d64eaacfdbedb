// The forces step and its kernel.
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"

#include <cmath>
#include <cstring>

#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSSemantics.h"
#include "engine/particles/core/KyPSSimulationSpace.h"
#include "engine/sluiceway/KySluicewayTask.h"

// Changes particle velocities by running a packed list of force records over them. On the step
// side, Update stamps the time and pass number and has the force list pack its blocks into one
// buffer. On the kernel side, Execute unpacks the task's streams and Apply walks the buffer,
// handing each record to the function for its kind. Those functions share one contract: read a
// velocity before writing it, and write every output element even when the force doesn't reach the
// particle, because the next record takes that output as its input. Positions and last update
// times are only read.
KY_IMPLEMENT_RTTI(KyPSSimulatorForcesStep, KyPSSimulatorStep)
KY_IMPLEMENT_CLONING(KyPSSimulatorForcesStep)

using Kernel = KyPSSimulatorForcesKernel;

namespace {

float Length(const KyPoint3& v) {
    return std::sqrt(KyDot(v, v));
}

// Takes its argument by value, so the caller's vector keeps its length.
KyPoint3 Unit(KyPoint3 v) {
    KyUnitize(v);
    return v;
}

// A random unit in [-1, 1] of one counter draw.
float RandomUnit(uint32_t pass, uint32_t particle, uint32_t record, uint32_t draw) {
    // Maps a draw of 0 to -1 and a draw of 32767 to 1.
    return static_cast<float>(2.0 * KyPSCounterDraw(pass, particle, record, draw) / 32767.0 - 1.0);
}

// One workload's slice of the particles. The arrays are indexed from 0 within the slice; `first`
// is added only to get the system-wide index for random draws. `in` may be the same array as
// `out`.
struct Particles {
    uint32_t first;
    uint32_t count;
    float time;
    const float* last;
    const KyPoint3* p;
    const KyPoint3* in;
    KyPoint3* out;
};

// Pushes along a unit direction u, scaled by deltaV, elapsed time and a decay taken from delta,
// the distance that fits the symmetry. With deltaV 10, decay 4, decayType 1, a particle 1 unit
// away and 0.1 elapsed, the factor is (4 - 1) / 4 = 0.75 and the change 0.75.
void Bomb(const KyPSBombData& f, const Particles& s) {
    for (uint32_t i = 0; i < s.count; ++i) {
        const KyPoint3 v = s.in[i];
        s.out[i] = v;
        const KyPoint3 r = KySubtract(s.p[i], f.position);
        const float dist = Length(r);
        // The cutoff uses the full distance for every symmetry. With a unit direction delta can't
        // exceed it, so the linear decay below stays between 0 and 1.
        if (f.decayType != 0 && dist > f.decay) continue;
        KyPoint3 u;
        float delta = 0.0f;
        if (f.symmType == 0) {
            // At the centre there is no direction to push in, so u stays zero and the division is
            // avoided.
            u = dist != 0.0f ? r * (1.0f / dist) : KyPoint3();
            delta = dist;
        } else if (f.symmType == 1) {
            // Removing the part of r along the axis leaves the offset from the axis line, so the
            // push is straight away from that line.
            const KyPoint3 radial = KySubtract(r, f.direction * KyDot(f.direction, r));
            delta = Length(radial);
            u = delta != 0.0f ? radial * (1.0f / delta) : KyPoint3();
        } else if (f.symmType == 2) {
            // Signed distance from the plane through position; the push leads away from the plane
            // on whichever side the particle is.
            const float a = KyDot(f.direction, r);
            u = a >= 0.0f ? f.direction : f.direction * -1.0f;
            delta = a >= 0.0f ? a : -a;
        } else {
            continue;
        }
        float decay = 1.0f;
        if (f.decayType == 1)
            decay = (f.decay - delta) / f.decay;
        else if (f.decayType == 2)
            decay = std::exp(-delta / f.decay);
        const float dt = s.time - s.last[i];
        s.out[i] = KyAdd(v, u * (f.deltaV * decay * dt));
    }
}

// Removes part of the velocity along the axis and leaves the sideways part alone. Dividing by d2
// makes the projection right for an axis of any length.
void Drag(const KyPSDragData& f, const Particles& s) {
    const float d2 = KyDot(f.direction, f.direction);
    for (uint32_t i = 0; i < s.count; ++i) {
        const KyPoint3 v = s.in[i];
        s.out[i] = v;
        // Update refuses a zero axis; a block made elsewhere drags nothing.
        if (!(d2 > 0.0f)) continue;
        const float dist = Length(KySubtract(s.p[i], f.position));
        float g = f.percentage;
        if (dist > f.range) {
            // Between range and rangeFalloff the strength fades linearly to 0. Getting past this
            // test means rangeFalloff is greater than range, so the division below can't be by
            // zero.
            if (dist >= f.rangeFalloff) continue;
            g = g * (1.0f - (dist - f.range) / (f.rangeFalloff - f.range));
        }
        // Elapsed time in units of 0.0333333, so percentage is the share removed per such unit. At
        // percentage 0.5, one unit removes half of the axial speed; three units give 1.5, which is
        // capped at removing all of it so that the particle never reverses.
        const double k = static_cast<double>(s.time - s.last[i]) / static_cast<double>(0.0333333f);
        const float a = KyDot(v, f.direction);
        if (k * g > 1.0)
            s.out[i] = KySubtract(v, f.direction * (a / d2));
        else
            s.out[i] = KySubtract(v, f.direction * static_cast<float>(k * g * a / d2));
    }
}

void AirField(const KyPSAirFieldData& f, const Particles& s) {
    // The falloff divides by maxDistance, so attenuation counts only when a maximum distance is in
    // use.
    const bool attenuate = f.field.useMaxDistance && f.field.attenuation != 0.0f;
    for (uint32_t i = 0; i < s.count; ++i) {
        const KyPoint3 v = s.in[i];
        s.out[i] = v;
        const KyPoint3 r = KySubtract(s.p[i], f.position);
        const float q = KyDot(r, r);
        if (f.field.useMaxDistance && q > f.field.maxDistanceSquared) continue;
        KyPoint3 w = f.airVelocity;
        // A particle exactly at position has no direction from it, so it skips the cone test and
        // gets the plain airVelocity.
        if (f.enableSpread && q > 0.0f) {
            const KyPoint3 u = Unit(r);
            // The cosine shrinks as the angle grows, so a smaller dot product means the particle
            // is outside the cone.
            if (f.spreadCosine > KyDot(f.airDirection, u)) continue;
            w = u * f.airSpeed;
        }
        // Wind only speeds particles up to its own speed along w. With w = (2,0,0), a particle at
        // (3,0,0) gives 2 and is left alone, while one at (1,0,0) gives -2 and is pushed. A zero w
        // gives 0 and also changes nothing.
        if (KyDot(w, KySubtract(v, w)) >= 0.0f) continue;
        float k = s.time - s.last[i];
        if (attenuate)
            k = k * std::pow(1.0f - std::sqrt(q) / f.field.maxDistance, f.field.attenuation);
        s.out[i] = KyAdd(v, w * (f.airFriction * k));
    }
}

// Scales the whole velocity down rather than adding to it. With elapsed 0.1, magnitude 2, share 1,
// distance 4 and attenuation 0.5, g is 2 and k is 0.1, so 90% of the velocity remains.
void DragField(const KyPSDragFieldData& f, const Particles& s) {
    for (uint32_t i = 0; i < s.count; ++i) {
        const KyPoint3 v = s.in[i];
        s.out[i] = v;
        const float dist = Length(KySubtract(s.p[i], f.position));
        if (f.field.useMaxDistance && dist > f.field.maxDistance) continue;
        const float share = f.useDirection ? KyDot(f.dragDirection, Unit(v)) : 1.0f;
        const float g =
            dist != 0.0f && f.field.attenuation != 0.0f ? dist * f.field.attenuation : 1.0f;
        const float k = (s.time - s.last[i]) * f.field.magnitude * share / g;
        // At k of 1 or more the particle stops; scaling by 1 - k there would turn it around.
        s.out[i] = k < 1.0f ? v * (1.0f - k) : KyPoint3();
    }
}

void GravityField(const KyPSGravityFieldData& f, const Particles& s) {
    // Without a distance limit or attenuation the position doesn't matter, so the loop can skip
    // the distance work.
    const bool local = f.field.useMaxDistance || f.field.attenuation != 0.0f;
    for (uint32_t i = 0; i < s.count; ++i) {
        const KyPoint3 v = s.in[i];
        s.out[i] = v;
        const float dt = s.time - s.last[i];
        if (!local) {
            s.out[i] = KyAdd(v, f.forceDirection * dt);
            continue;
        }
        const KyPoint3 r = KySubtract(s.p[i], f.position);
        const float q = KyDot(r, r);
        if (f.field.useMaxDistance && q > f.field.maxDistanceSquared) continue;
        float c = dt * f.field.magnitude;
        if (f.field.attenuation != 0.0f && q != 0.0f) {
            // q is the squared distance, hence the halved exponent: q = 16 with halfAttenuation
            // 0.5 gives 4. Clamping the divisor to at least 1 keeps attenuation from strengthening
            // the force close to position.
            const float divisor = std::pow(q, f.halfAttenuation);
            c = c / (divisor > 1.0f ? divisor : 1.0f);
        }
        s.out[i] = KyAdd(v, f.forceDirection * c);
    }
}

// r isn't normalized, so the push grows with distance: magnitude 2, elapsed 0.1 and r = (3,0,0)
// add 0.6 along x. A negative magnitude pulls inward.
void RadialField(const KyPSRadialData& f, const Particles& s) {
    // A zero radialFactor would make the divisor 0, which the clamp turns into 1, so the direct
    // path gives the same push.
    const bool local =
        f.field.useMaxDistance || (f.field.attenuation != 0.0f && f.radialFactor != 0.0f);
    for (uint32_t i = 0; i < s.count; ++i) {
        const KyPoint3 v = s.in[i];
        s.out[i] = v;
        const float dt = s.time - s.last[i];
        const KyPoint3 r = KySubtract(s.p[i], f.position);
        if (!local) {
            s.out[i] = KyAdd(v, r * (f.field.magnitude * dt));
            continue;
        }
        const float q = KyDot(r, r);
        if (f.field.useMaxDistance && q > f.field.maxDistanceSquared) continue;
        float c = dt * f.field.magnitude;
        if (f.field.attenuation != 0.0f && q != 0.0f) {
            const float divisor = std::pow(q, f.halfAttenuation) * f.radialFactor;
            c = c / (divisor > 1.0f ? divisor : 1.0f);
        }
        s.out[i] = KyAdd(v, r * c);
    }
}

// Adds a random kick per pass, with each component between -scale and scale; elapsed time doesn't
// enter into it.
void TurbulenceField(const KyPSTurbulenceData& f, const Particles& s, uint32_t pass,
                     uint32_t record) {
    for (uint32_t i = 0; i < s.count; ++i) {
        const KyPoint3 v = s.in[i];
        s.out[i] = v;
        float scale = f.field.magnitude;
        if (f.field.attenuation != 0.0f) {
            const float dist = Length(KySubtract(s.p[i], f.position));
            if (f.field.useMaxDistance && dist > f.field.maxDistance) continue;
            // The added 1 keeps the divisor from reaching zero at the centre: magnitude 6,
            // distance 4 and attenuation 0.5 give 6 / 3 = 2.
            scale = f.field.magnitude / (dist * f.field.attenuation + 1.0f);
        } else if (f.field.useMaxDistance) {
            // Only the limit matters here, so squared distances are compared and no root is taken.
            const KyPoint3 r = KySubtract(s.p[i], f.position);
            if (KyDot(r, r) > f.field.maxDistanceSquared) continue;
        }
        // The system-wide index keeps a particle's draws the same however the particles are split
        // into workloads.
        const uint32_t particle = s.first + i;
        const float r1 = RandomUnit(pass, particle, record, 0);
        const float r2 = RandomUnit(pass, particle, record, 1);
        const float r3 = RandomUnit(pass, particle, record, 2);
        // The first draw goes to z and the last to x; changing this order changes the resulting
        // velocities.
        s.out[i] = KyAdd(v, KyPoint3{r3, r2, r1} * scale);
    }
}

// Pushes each particle around the axis, at right angles to both the axis and the particle's offset
// from it.
void VortexField(const KyPSVortexData& f, const Particles& s) {
    const float attenuation = f.field.attenuation;
    for (uint32_t i = 0; i < s.count; ++i) {
        const KyPoint3 v = s.in[i];
        s.out[i] = v;
        const KyPoint3 r = KySubtract(s.p[i], f.position);
        const float q = KyDot(r, r);
        const float dist = std::sqrt(q);
        // Distance 0 must be skipped here, since it would make the divisor below zero.
        if (attenuation != 0.0f &&
            (dist == 0.0f || (f.field.useMaxDistance && dist > f.field.maxDistance)))
            continue;
        if (attenuation == 0.0f && f.field.useMaxDistance &&
            (q == 0.0f || q > f.field.maxDistanceSquared))
            continue;
        const KyPoint3 radial = KySubtract(r, f.axis * KyDot(f.axis, r));
        // On the axis itself there is no tangent, so the zero vector is used instead of
        // normalizing a zero cross product.
        const bool none = radial.x == 0.0f && radial.y == 0.0f && radial.z == 0.0f;
        const KyPoint3 tangent = none ? KyPoint3() : Unit(KyPoint3::Cross(f.axis, radial));
        float c = f.field.magnitude * (s.time - s.last[i]);
        // The divisor isn't clamped: with attenuation 1, a distance of 2 halves the swirl and a
        // distance of 0.5 doubles it.
        if (attenuation != 0.0f) c = c / std::pow(dist, attenuation);
        s.out[i] = KyAdd(v, tangent * c);
    }
}

void Gravity(const KyPSGravityData& f, const Particles& s, uint32_t pass, uint32_t record) {
    // Any other force type passes the velocities through, since later records read them from out.
    if (f.forceType != KyPSGravityForce::kPlanar && f.forceType != KyPSGravityForce::kSpherical) {
        for (uint32_t i = 0; i < s.count; ++i) s.out[i] = s.in[i];
        return;
    }
    const float e = static_cast<float>(static_cast<double>(f.strength) * static_cast<double>(1.6f));
    const float turbulence = f.turbulenceScale * f.turbulence * 500.0f;
    for (uint32_t i = 0; i < s.count; ++i) {
        const KyPoint3 v = s.in[i];
        KyPoint3 t;
        // With no turbulence t stays zero and the draws are skipped. Draws are keyed by index and
        // keep no state, so skipping them doesn't shift those of other records.
        if (f.turbulence != 0.0f) {
            const uint32_t particle = s.first + i;
            t = KyPoint3{RandomUnit(pass, particle, record, 0),
                         RandomUnit(pass, particle, record, 1),
                         RandomUnit(pass, particle, record, 2)} *
                turbulence;
        }
        const KyPoint3 toObject = KySubtract(f.position, s.p[i]);
        KyPoint3 pull;
        float decay = 1.0f;
        // Planar gravity pulls along one direction everywhere and fades with the distance from the
        // plane through position; spherical gravity pulls toward position and fades with the
        // distance from it.
        if (f.forceType == KyPSGravityForce::kPlanar) {
            if (f.decay != 0.0f)
                decay = std::exp(-f.decay * std::fabs(KyDot(f.direction, toObject)));
            pull = f.direction;
        } else {
            if (f.decay != 0.0f) decay = std::exp(-f.decay * Length(toObject));
            pull = Unit(toObject);
        }
        s.out[i] = KyAdd(v, KyAdd(pull * (e * decay), t) * (s.time - s.last[i]));
    }
}

// Skips the 16-byte record header. Block must be the struct that matches the record's type, as
// nothing here checks it.
template <typename Block>
const Block& BlockAt(const uint8_t* records, uint32_t offset) {
    // The buffer is 16-byte aligned and every record starts at a multiple
    // of 4, the blocks' alignment.
    return *reinterpret_cast<const Block*>(records + offset + 16);
}

}  // namespace

void Kernel::Apply(const Parameters& p, const uint8_t* records, uint32_t first, uint32_t count,
                   const float* lastUpdates, const KyPoint3* positions, const KyPoint3* in,
                   KyPoint3* out) {
    // With nothing to apply, out must still receive the velocities. memmove allows the two arrays
    // to overlap.
    if (p.totalSize == 0 || records == nullptr) {
        if (out != in) std::memmove(out, in, sizeof(KyPoint3) * count);
        return;
    }
    Particles s{first, count, p.time, lastUpdates, positions, in, out};
    uint32_t offset = 0;
    // Runs while a whole header still fits. `record` counts the records walked and keys the random
    // draws, so two turbulence records in one pass draw separately.
    for (uint32_t record = 0; offset + 16 <= p.totalSize; ++record) {
        uint32_t type = 0;
        std::memcpy(&type, records + offset, 4);
        // The type indexes p.sizes below, and without a size the next record can't be found, so an
        // out-of-range type ends the walk.
        if (type >= KyPSForceType::kCount) break;
        switch (static_cast<int32_t>(type)) {
            case KyPSForceType::kBomb:
                Bomb(BlockAt<KyPSBombData>(records, offset), s);
                break;
            case KyPSForceType::kDrag:
                Drag(BlockAt<KyPSDragData>(records, offset), s);
                break;
            case KyPSForceType::kAirField:
                AirField(BlockAt<KyPSAirFieldData>(records, offset), s);
                break;
            case KyPSForceType::kDragField:
                DragField(BlockAt<KyPSDragFieldData>(records, offset), s);
                break;
            case KyPSForceType::kGravityField:
                GravityField(BlockAt<KyPSGravityFieldData>(records, offset), s);
                break;
            case KyPSForceType::kRadialField:
                RadialField(BlockAt<KyPSRadialData>(records, offset), s);
                break;
            case KyPSForceType::kTurbulenceField:
                TurbulenceField(BlockAt<KyPSTurbulenceData>(records, offset), s, p.pass, record);
                break;
            case KyPSForceType::kVortexField:
                VortexField(BlockAt<KyPSVortexData>(records, offset), s);
                break;
            default:
                // The range check above leaves only the gravity type for this case.
                Gravity(BlockAt<KyPSGravityData>(records, offset), s, p.pass, record);
                break;
        }
        // Later records add to what the earlier ones wrote.
        s.in = out;
        // If a type's size is 48, a record at offset 0 is followed by one at 64.
        offset += 16 + p.sizes[type];
    }
    // s.in differs from out here only if no record was applied; the input is then copied across
    // unchanged.
    if (s.in != out && out != in) std::memmove(out, in, sizeof(KyPoint3) * count);
}

// The input numbers must match the order in which the streams reach the task: parameters, buffer,
// last update, position, velocity.
void Kernel::Execute(KySluicewayWorkload& workload) {
    const auto& p = *workload.GetInput(0).Element<const Parameters>(0);
    const KySluicewayStreamBlock& buffer = workload.GetInput(1);
    const KySluicewayStreamBlock& inLast = workload.GetInput(2);
    const KySluicewayStreamBlock& inPosition = workload.GetInput(3);
    const KySluicewayStreamBlock& inVelocity = workload.GetInput(4);
    const KySluicewayStreamBlock& outVelocity = workload.GetOutput(0);
    // A buffer without storage becomes a null pointer, which Apply answers by copying the
    // velocities.
    const uint8_t* records = buffer.m_base != nullptr ? buffer.Element<const uint8_t>(0) : nullptr;
    Apply(p, records, workload.m_firstElement, workload.m_elementCount,
          inLast.Element<const float>(0), inPosition.Element<const KyPoint3>(0),
          inVelocity.Element<const KyPoint3>(0), outVelocity.Element<KyPoint3>(0));
}

// ---- The step

void KyPSSimulatorForcesStep::CopyMembers(KyPSSimulatorForcesStep* clone, KyCloneContext& context) {
    KyPSSimulatorStep::CopyMembers(clone, context);
    m_forces.CloneInto(clone->m_forces, context);
}

void KyPSSimulatorForcesStep::FixUpClone(KyCloneContext& context) {
    KyPSSimulatorStep::FixUpClone(context);
    m_forces.FixUpClones(context);
}

KyPSForce* KyPSSimulatorForcesStep::GetForceByName(const KyFixedString& name) const {
    for (uint32_t i = 0; i < m_forces.GetCount(); ++i)
        if (m_forces.GetAt(i)->GetName() == name) return m_forces.GetAt(i);
    return nullptr;
}

KySluicewayTask* KyPSSimulatorForcesStep::Attach(KyPSParticleSystem*) {
    KySluicewayTask* task = KySluicewayTask::GetFreeTask(5, 2);
    if (task == nullptr) return nullptr;
    using S = KyPSSemantics::Stream;
    // This order gives inputs 2 to 4 of Execute; the parameter and buffer streams added directly
    // below are inputs 0 and 1.
    for (S stream : {S::kLastUpdate, S::kPosition, S::kVelocity}) MakeInput(stream);
    MakeOutput(S::kVelocity);
    task->AddInput(&m_parameterStream);
    task->AddInput(&m_bufferStream);
    return task;
}

// Returns false when no force wrote a record. The parameter stream points at m_parameters itself,
// so the values set here need no new attachment.
bool KyPSSimulatorForcesStep::Update(KyPSParticleSystem* system, float time) {
    SetStreamCounts(system->GetNumParticles());
    m_parameters.time = time;
    // A new pass number gives the turbulence new draws on each update, even if the time hasn't
    // moved.
    ++m_parameters.pass;
    uint32_t records = 0;
    // Write also fills in the sizes by type that Apply uses to step from record to record.
    m_parameters.totalSize =
        m_forces.Write(system, time, m_bufferStream, m_parameters.sizes, records);
    return m_parameters.totalSize != 0;
}

// ---- File form

void KyPSSimulatorForcesStep::LoadBinary(KyStream& stream) {
    // Base data comes before the forces, in the same order as SaveBinary writes them; the two must
    // change together.
    KyPSSimulatorStep::LoadBinary(stream);
    m_forces.Load(stream);
}

void KyPSSimulatorForcesStep::ResolveLinks(KyStream& stream) {
    KyPSSimulatorStep::ResolveLinks(stream);
    m_forces.Resolve(stream);
}

bool KyPSSimulatorForcesStep::RegisterForSave(KyStream& stream) {
    // If the base declines, the forces aren't registered either.
    if (!KyPSSimulatorStep::RegisterForSave(stream)) return false;
    return m_forces.Register(stream);
}

void KyPSSimulatorForcesStep::SaveBinary(KyStream& stream) {
    KyPSSimulatorStep::SaveBinary(stream);
    m_forces.Save(stream);
}

bool KyPSSimulatorForcesStep::IsEqual(const KyObject* other) const {
    // The base comparison runs first, so the cast is reached only for an object the base has
    // accepted as equal.
    return KyPSSimulatorStep::IsEqual(other) &&
           m_forces.Equal(static_cast<const KyPSSimulatorForcesStep*>(other)->m_forces);
}

void KyPSSimulatorForcesStep::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSSimulatorStep::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSSimulatorForcesStep"));
    strings.Add(KyGetDebugStringUInt("NumForces", m_forces.GetCount()));
}
