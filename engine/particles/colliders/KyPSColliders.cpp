// The planar and spherical colliders: preparation, file form, cloning.
#include "engine/particles/colliders/KyPSColliders.h"

#include "engine/main/scene/KyAVObject.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSPointRecord.h"
#include "engine/particles/core/KyPSSimulationSpace.h"
#include "engine/particles/spawners/KyPSSpawner.h"
#include "tov/Log/Log.h"

// Turns a collider's settings and its object's transform into a flat data block, and saves, loads,
// clones, compares and prints those settings. The block lives in the subclass while the base
// writes the shared part of it through a pointer, so both fill the same memory that GetData hands
// out. An update runs the base first for the spawner's ID, then asks Moved whether the geometry
// has to be computed again. Loading takes two steps: LoadBinary reads values and link IDs in the
// order SaveBinary wrote them, and ResolveLinks later turns the IDs into pointers in that same
// order.
KY_IMPLEMENT_RTTI(KyPSCollider, KyObject)
KY_IMPLEMENT_RTTI(KyPSSphericalCollider, KyPSCollider)
KY_IMPLEMENT_RTTI(KyPSPlanarCollider, KyPSCollider)
KY_IMPLEMENT_CLONING(KyPSSphericalCollider)
KY_IMPLEMENT_CLONING(KyPSPlanarCollider)

const char* KyPSColliderType::GetName(int32_t type) {
    if (type == kPlanar) return "COLLIDER_PLANAR";
    if (type == kSpherical) return "COLLIDER_SPHERICAL";
    return nullptr;
}

// ---- KyPSCollider

void KyPSCollider::SetCollider(float bounce, bool spawnOnCollide, bool dieOnCollide) {
    // Meant for the body of a subclass constructor. Called any earlier, its values would be
    // overwritten when the block's own member initialisers run.
    m_pkData->bounce = bounce;
    m_pkData->spawnOnCollide = spawnOnCollide;
    m_pkData->dieOnCollide = dieOnCollide;
}

bool KyPSCollider::Update(KyPSParticleSystem* system, float) {
    // Written on every update, moved or not, because the table entry is made anew for each pass.
    // Without a spawner or a system the ID goes back to kNoSpawner, so no ID from an earlier pass
    // stays behind.
    m_pkData->spawnerID = m_pkSpawner != nullptr && system != nullptr
                              ? static_cast<uint16_t>(system->AddToSpawnerTable(m_pkSpawner))
                              : static_cast<uint16_t>(KyPSParticleSystem::kNoSpawner);
    return true;
}

// Answering true also stores the new transforms, so a second call in the same update returns
// false: call it once and keep the result. The caches start at -FLT_MAX, which makes the first
// call with an object and a system report a move.
bool KyPSCollider::Moved(const KyPSParticleSystem* system) {
    if (m_pkObject == nullptr || system == nullptr) return false;
    // Both transforms count, since the block is in the system's simulation space: an object
    // standing still changes place in it when the system moves.
    if (m_pkObject->GetWorldTransform() == m_kObjectWorld &&
        system->GetWorldTransform() == m_kSystemWorld)
        return false;
    m_kObjectWorld = m_pkObject->GetWorldTransform();
    m_kSystemWorld = system->GetWorldTransform();
    return true;
}

void KyPSCollider::CopyMembers(KyPSCollider* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    clone->m_bActive = m_bActive;
    // The clone shares the original's spawner and object until FixUpClone. The block below is
    // copied by value, because copying m_pkData itself would make the clone write into the
    // original's block. The cached transforms are not copied, so the clone sees a move at its
    // first update with an object.
    clone->m_pkSpawner = m_pkSpawner;
    clone->m_pkObject = m_pkObject;
    *clone->m_pkData = *m_pkData;
}

void KyPSCollider::FixUpClone(KyCloneContext& context) {
    KyObject::FixUpClone(context);
    KyObject* found = nullptr;
    // Runs on the original, which finds its own clone in the map; without one there is nothing to
    // repair.
    if (!context.m_cloneMap.GetAt(this, found) || found == nullptr) return;
    auto* clone = static_cast<KyPSCollider*>(found);
    KyObject* mapped = nullptr;
    // The pointer is switched only if the spawner was cloned as well; otherwise the clone goes on
    // using the original's. The object below follows the same rule.
    if (m_pkSpawner != nullptr && context.m_cloneMap.GetAt(m_pkSpawner, mapped) &&
        mapped != nullptr)
        clone->m_pkSpawner = static_cast<KyPSSpawner*>(mapped);
    // Cleared so that the spawner found above cannot be taken for the object.
    mapped = nullptr;
    if (m_pkObject != nullptr && context.m_cloneMap.GetAt(m_pkObject, mapped) && mapped != nullptr)
        clone->m_pkObject = static_cast<KyAVObject*>(mapped);
}

void KyPSCollider::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    stream.ReadLinkID();
    int32_t type = m_iType;
    // Read even though it is not kept: the stream is positional, and skipping it would shift every
    // value after it.
    stream.Read(type);
    // The type indexes the step's size table and picks the kernel's test:
    // the class's own stands.
    if (type != m_iType)
        TOV_LOG(tov::kLogErr2, "particle collider: stored type %d ignored, the class's is %d", type,
                m_iType);
    stream.Read(m_bActive);
    stream.Read(m_pkData->bounce);
    stream.Read(m_pkData->spawnOnCollide);
    stream.Read(m_pkData->dieOnCollide);
}

void KyPSCollider::ResolveLinks(KyStream& stream) {
    KyObject::ResolveLinks(stream);
    // The spawner's link comes first, the collider object's last.
    m_pkSpawner = KyDynamicCast<KyPSSpawner>(stream.ResolveLinkID());
    // This ID was read by the subclass's LoadBinary, after its own fields. A subclass that left
    // out that read would make this line take a link belonging to something else.
    m_pkObject = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

void KyPSCollider::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    // Only the spawner's link is written here; each subclass writes the object's link after its
    // own fields, to match ResolveLinks.
    stream.SaveLinkID(m_pkSpawner);
    stream.Write(m_iType);
    stream.Write(m_bActive);
    stream.Write(m_pkData->bounce);
    stream.Write(m_pkData->spawnOnCollide);
    stream.Write(m_pkData->dieOnCollide);
}

bool KyPSCollider::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* collider = static_cast<const KyPSCollider*>(other);
    // Links are compared by presence only: two colliders with different spawners can be equal, one
    // with and one without cannot. The spawner ID and the cached transforms are left out, as they
    // change with updates.
    return m_pkData->bounce == collider->m_pkData->bounce &&
           m_pkData->spawnOnCollide == collider->m_pkData->spawnOnCollide &&
           m_pkData->dieOnCollide == collider->m_pkData->dieOnCollide &&
           m_iType == collider->m_iType && m_bActive == collider->m_bActive &&
           (m_pkSpawner == nullptr) == (collider->m_pkSpawner == nullptr) &&
           (m_pkObject == nullptr) == (collider->m_pkObject == nullptr);
}

void KyPSCollider::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSCollider"));
    strings.Add(KyGetDebugStringFloat("Bounce", m_pkData->bounce));
    strings.Add(KyGetDebugStringBool("SpawnOnCollide", m_pkData->spawnOnCollide));
    strings.Add(KyGetDebugStringBool("DieOnCollide", m_pkData->dieOnCollide));
    strings.Add(KyGetDebugStringPointer("Spawner", m_pkSpawner));
    strings.Add(KyGetDebugStringText("Type", KyPSColliderType::GetName(m_iType)));
    strings.Add(KyGetDebugStringBool("Active", m_bActive));
}

// ---- Sphere

KyPSSphericalCollider::KyPSSphericalCollider()
    : KyPSCollider(KyPSColliderType::kSpherical, &m_kData.collider, nullptr, nullptr) {}

// The address of m_kData.collider is passed on before m_kData is constructed; the base constructor
// may store it but not write through it.
KyPSSphericalCollider::KyPSSphericalCollider(float bounce, bool spawnOnCollide, bool dieOnCollide,
                                             KyPSSpawner* spawner, KyAVObject* object, float radius)
    : KyPSCollider(KyPSColliderType::kSpherical, &m_kData.collider, spawner, object) {
    SetCollider(bounce, spawnOnCollide, dieOnCollide);
    SetRadius(radius);
    // Starts the scaled values as for scale 1, since Update leaves them alone when there is no
    // object. A radius of -2 is refused by SetRadius, so all three values are then 1.
    m_kData.scaledRadius = m_kData.radius;
    m_kData.scaledRadiusSquared = m_kData.radius * m_kData.radius;
}

void KyPSSphericalCollider::SetRadius(float radius) {
    // Zero is accepted. NaN fails the comparison too, so it is ignored like a negative value.
    if (radius >= 0.0f) m_kData.radius = radius;
}

void KyPSSphericalCollider::CopyMembers(KyPSSphericalCollider* clone, KyCloneContext& context) {
    KyPSCollider::CopyMembers(clone, context);
    // Copies the whole block, prepared centre and scaled radius included. The clone's m_pkData
    // still points into the clone's own block.
    clone->m_kData = m_kData;
}

bool KyPSSphericalCollider::Update(KyPSParticleSystem* system, float time) {
    KyPSCollider::Update(system, time);
    // Also guards the dereferences below: Moved returns false when the object or the system is
    // null.
    if (!Moved(system)) return true;
    const KyTransform t = KyPSSimulationTransform(*system, *GetColliderObject());
    m_kData.center = t.translate;
    // For example, radius 2 at scale 3 gives 6, and 36 squared; the unscaled radius stays as set,
    // so scales never pile up.
    m_kData.scaledRadius = m_kData.radius * t.scale;
    m_kData.scaledRadiusSquared = m_kData.scaledRadius * m_kData.scaledRadius;
    return true;
}

void KyPSSphericalCollider::LoadBinary(KyStream& stream) {
    KyPSCollider::LoadBinary(stream);
    float radius = 0.0f;
    stream.Read(radius);
    // Goes through SetRadius, so a negative stored value leaves the current radius in place.
    SetRadius(radius);
    stream.ReadLinkID();
}

void KyPSSphericalCollider::SaveBinary(KyStream& stream) {
    KyPSCollider::SaveBinary(stream);
    stream.Write(m_kData.radius);
    stream.SaveLinkID(GetColliderObject());
}

bool KyPSSphericalCollider::IsEqual(const KyObject* other) const {
    return KyPSCollider::IsEqual(other) &&
           m_kData.radius == static_cast<const KyPSSphericalCollider*>(other)->m_kData.radius;
}

void KyPSSphericalCollider::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSCollider::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSSphericalCollider"));
    strings.Add(KyGetDebugStringPointer("Collider Object", GetColliderObject()));
    strings.Add(KyGetDebugStringFloat("Radius", m_kData.radius));
}

// ---- Rectangle

KyPSPlanarCollider::KyPSPlanarCollider()
    : KyPSCollider(KyPSColliderType::kPlanar, &m_kData.collider, nullptr, nullptr) {}

KyPSPlanarCollider::KyPSPlanarCollider(float bounce, bool spawnOnCollide, bool dieOnCollide,
                                       KyPSSpawner* spawner, KyAVObject* object, float width,
                                       float height, const KyPoint3& xAxis, const KyPoint3& yAxis)
    : KyPSCollider(KyPSColliderType::kPlanar, &m_kData.collider, spawner, object) {
    SetCollider(bounce, spawnOnCollide, dieOnCollide);
    m_kData.width = width;
    m_kData.height = height;
    m_kData.xAxis = xAxis;
    m_kData.yAxis = yAxis;
    // With no rotation yet, the simulation axes equal the local ones.
    m_kData.simulationXAxis = xAxis;
    m_kData.simulationYAxis = yAxis;
}

void KyPSPlanarCollider::CopyMembers(KyPSPlanarCollider* clone, KyCloneContext& context) {
    KyPSCollider::CopyMembers(clone, context);
    // Only the settings are carried over; position, rotation, half sizes and simulation axes keep
    // the clone's defaults until it updates.
    clone->m_kData.width = m_kData.width;
    clone->m_kData.height = m_kData.height;
    clone->SetXAxis(m_kData.xAxis);
    clone->SetYAxis(m_kData.yAxis);
    // The clone computes its plane at its first update.
    clone->m_kData.plane = KyPlane();
}

bool KyPSPlanarCollider::Update(KyPSParticleSystem* system, float time) {
    KyPSCollider::Update(system, time);
    // A default plane marks a block not yet computed. This lets a rectangle without an object get
    // its plane too, where Moved alone would report false.
    const bool first = m_kData.plane == KyPlane();
    // Called before the test rather than inside it: skipped by short-circuiting on the first
    // update, it would leave the transforms uncached and cause a needless second computation.
    const bool moved = Moved(system);
    if (!first && !moved) return true;
    KyPSPlanarData& d = m_kData;
    // Origin and no rotation are what stands when there is no object or system.
    d.position = KyPoint3();
    d.rotation = KyTransform::Identity();
    // The order of the axes decides which way the rectangle faces: the default axes (1, 0, 0) and
    // (0, 1, 0) give (0, 0, 1).
    KyPoint3 normal = KyUnitCross(d.xAxis, d.yAxis);
    // Despite the names, these hold full sizes until they are halved below. Width 4 at scale 2
    // goes 4, 8, 4, and is stored squared as 16.
    float halfWidth = d.width;
    float halfHeight = d.height;
    if (GetColliderObject() != nullptr && system != nullptr) {
        const KyTransform t = KyPSSimulationTransform(*system, *GetColliderObject());
        d.position = t.translate;
        d.rotation = t.rotate;
        normal = t.rotate * normal;
        // Takes out the rounding error of the rotation, so that the plane's constant is a true
        // distance.
        KyUnitize(normal);
        halfWidth *= t.scale;
        halfHeight *= t.scale;
    }
    halfWidth *= 0.5f;
    halfHeight *= 0.5f;
    d.halfWidthSquared = halfWidth * halfWidth;
    d.halfHeightSquared = halfHeight * halfHeight;
    // A point lies on the plane when its dot product with the normal equals the constant: normal
    // (0, 0, 1) and position (5, 0, 3) give 3.
    d.plane = {normal, KyDot(normal, d.position)};
    // Rotated but not scaled: the scale is already in the half sizes and would otherwise count
    // twice.
    d.simulationXAxis = d.rotation * d.xAxis;
    d.simulationYAxis = d.rotation * d.yAxis;
    return true;
}

void KyPSPlanarCollider::LoadBinary(KyStream& stream) {
    KyPSCollider::LoadBinary(stream);
    stream.Read(m_kData.width);
    stream.Read(m_kData.height);
    KyPSReadPoint(stream, m_kData.xAxis);
    KyPSReadPoint(stream, m_kData.yAxis);
    // The simulation axes are not in the stream, so they are set again from the axes just read.
    m_kData.simulationXAxis = m_kData.xAxis;
    m_kData.simulationYAxis = m_kData.yAxis;
    stream.ReadLinkID();
}

void KyPSPlanarCollider::SaveBinary(KyStream& stream) {
    KyPSCollider::SaveBinary(stream);
    // Only settings are stored; the plane and the other prepared values come from Update after
    // loading.
    stream.Write(m_kData.width);
    stream.Write(m_kData.height);
    KyPSWritePoint(stream, m_kData.xAxis);
    KyPSWritePoint(stream, m_kData.yAxis);
    stream.SaveLinkID(GetColliderObject());
}

bool KyPSPlanarCollider::IsEqual(const KyObject* other) const {
    if (!KyPSCollider::IsEqual(other)) return false;
    const KyPSPlanarData& b = static_cast<const KyPSPlanarCollider*>(other)->m_kData;
    // Exact comparison of the settings alone, so a collider that has updated can still equal one
    // that has not.
    return m_kData.width == b.width && m_kData.height == b.height && m_kData.xAxis == b.xAxis &&
           m_kData.yAxis == b.yAxis;
}

void KyPSPlanarCollider::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSCollider::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSPlanarCollider"));
    strings.Add(KyGetDebugStringPointer("Collider Object", GetColliderObject()));
    strings.Add(KyGetDebugStringFloat("Width", m_kData.width));
    strings.Add(KyGetDebugStringFloat("Height", m_kData.height));
    // These are the local axes as set, not the rotated ones in the simulation space.
    strings.Add(KyPSPointString("XAxis", m_kData.xAxis));
    strings.Add(KyPSPointString("YAxis", m_kData.yAxis));
}
