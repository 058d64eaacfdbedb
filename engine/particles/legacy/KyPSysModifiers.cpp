// The older modifiers and colliders: their stored forms by file version.
#include "engine/animation/keys/KyColorData.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/legacy/KyPSysLegacy.h"

// Reads, links, registers, writes and compares the particle modifiers, emitters, forces and
// colliders, one layer of the class chain at a time. Loading has two passes: LoadBinary takes
// plain values and link numbers from the stream, then ResolveLinks turns the numbers into
// pointers, in the order they were read. Saving mirrors this: RegisterForSave announces names and
// held objects, then SaveBinary writes the fields. Loading branches on the file version, while
// saving writes one layout with the versioned fields included. Overrides call their base first, so
// a field's place in the stream follows from the class chain.
KY_IMPLEMENT_RTTI(KyPSysModifier, KyObject)
KY_IMPLEMENT_RTTI(KyPSysEmitter, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysVolumeEmitter, KyPSysEmitter)
KY_IMPLEMENT_RTTI(KyPSysBoxEmitter, KyPSysVolumeEmitter)
KY_IMPLEMENT_RTTI(KyPSysCylinderEmitter, KyPSysVolumeEmitter)
KY_IMPLEMENT_RTTI(KyPSysSphereEmitter, KyPSysVolumeEmitter)
KY_IMPLEMENT_RTTI(KyPSysMeshEmitter, KyPSysEmitter)
KY_IMPLEMENT_RTTI(KyPSysRotationModifier, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysGrowFadeModifier, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysSpawnModifier, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysAgeDeathModifier, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysBoundUpdateModifier, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysColorModifier, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysPositionModifier, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysMeshUpdateModifier, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysCollider, KyObject)
KY_IMPLEMENT_RTTI(KyPSysPlanarCollider, KyPSysCollider)
KY_IMPLEMENT_RTTI(KyPSysSphericalCollider, KyPSysCollider)
KY_IMPLEMENT_RTTI(KyPSysColliderManager, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysGravityModifier, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysDragModifier, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysBombModifier, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysFieldModifier, KyPSysModifier)
KY_IMPLEMENT_RTTI(KyPSysDirectedFieldModifier, KyPSysFieldModifier)
KY_IMPLEMENT_RTTI(KyPSysVortexFieldModifier, KyPSysDirectedFieldModifier)
KY_IMPLEMENT_RTTI(KyPSysGravityFieldModifier, KyPSysDirectedFieldModifier)
KY_IMPLEMENT_RTTI(KyPSysScalarFieldModifier, KyPSysFieldModifier)
KY_IMPLEMENT_RTTI(KyPSysTurbulenceFieldModifier, KyPSysScalarFieldModifier)
KY_IMPLEMENT_RTTI(KyPSysRadialFieldModifier, KyPSysScalarFieldModifier)
KY_IMPLEMENT_RTTI(KyPSysDragFieldModifier, KyPSysFieldModifier)
KY_IMPLEMENT_RTTI(KyPSysAirFieldModifier, KyPSysFieldModifier)

namespace {

// The cast is unchecked. Callers read through the reference only after the base IsEqual has
// returned true, so a new IsEqual must keep the base call ahead of its own field tests.
template <class T>
const T& As(const KyObject* other) {
    return *static_cast<const T*>(other);
}

// Both absent, or both present and equal by their own test.
bool SameLinked(const KyObject* a, const KyObject* b) {
    // With exactly one of the two null the answer is known, and the next line may then take b as
    // present whenever a is.
    if ((a == nullptr) != (b == nullptr)) return false;
    return a == nullptr || a->IsEqual(b);
}

// A scene object a part points at without holding it: both absent or both
// present, the objects themselves not compared. They are often the node
// that holds the system (a field about its own emitter), whose test would
// compare the system, this part and the node again without end.
bool SamePresence(const KyObject* a, const KyObject* b) {
    // Two fields bound to different nodes therefore count as equal here; only a bound one against
    // an unbound one differs.
    return (a == nullptr) == (b == nullptr);
}

// Order counts: X, Y against Y, X matches only if X and Y are equal by their own test. Two null
// entries at the same index match.
bool SameLists(const KyPSysObjectList& a, const KyPSysObjectList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameLinked(a[i], b[i])) return false;
    return true;
}

// A link list: the count is bounded by the bytes left (four per link).
void ReadList(KyStream& stream) {
    const uint32_t count = stream.ReadCount(4);
    // The object does not keep the count. The stream holds it until ResolveList asks with
    // GetLinkIDCount, so the two helpers have to be used as a pair.
    stream.SetLinkIDCount(count);
    for (uint32_t i = 0; i < count; ++i) stream.ReadLinkID();
}

// Links that resolve to null are left out of the list. Three links with the second one null give
// two entries, so an index in the list may differ from the position in the file.
void ResolveList(KyStream& stream, KyPSysObjectList& list) {
    // Without this a second resolve would append to the entries of the first.
    list.clear();
    const uint32_t count = stream.GetLinkIDCount();
    // ResolveLinkID is called for each stored link, null or not. Skipping one would hand its
    // object to whatever field resolves next.
    for (uint32_t i = 0; i < count; ++i)
        if (KyObject* object = stream.ResolveLinkID()) list.emplace_back(object);
}

// Writes the form ReadList expects: a 32-bit count, then one link per entry. Null entries are
// written too, so that the count and the number of links agree.
void SaveList(KyStream& stream, const KyPSysObjectList& list) {
    stream.Write(static_cast<uint32_t>(list.size()));
    for (const KyPointer<KyObject>& object : list) stream.SaveLinkID(object);
}

// Null entries are passed over here, although SaveList still writes a link for them.
void RegisterList(KyStream& stream, const KyPSysObjectList& list) {
    for (const KyPointer<KyObject>& object : list)
        if (object) object->RegisterForSave(stream);
}

// Files from kNameIndices on store a name through the stream's fixed strings; earlier ones hold it
// as a C string in place. The wrong branch would leave the read position off for the fields that
// follow.
void LoadName(KyStream& stream, KyFixedString& name) {
    if (stream.GetFileVersion() >= KyPSysVersions::kNameIndices)
        stream.LoadFixedString(name);
    else
        stream.LoadCStringToFixedString(name);
}

}  // namespace

// ---- Modifier

void KyPSysModifier::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    LoadName(stream, m_kName);
    stream.Read(m_uiOrder);
    stream.ReadLinkID();  // the target; the system that adds it sets it
    stream.Read(m_bActive);
}

void KyPSysModifier::ResolveLinks(KyStream& stream) {
    KyObject::ResolveLinks(stream);
    // The result is dropped. The call only moves the stream past the target link, so that a
    // derived class finds its own link next. KyParticleSystem::AddModifier sets m_pkTarget.
    stream.ResolveLinkID();
}

bool KyPSysModifier::RegisterForSave(KyStream& stream) {
    // A false from the base ends the method before anything of this class is registered. The
    // overrides further down keep the same rule.
    if (!KyObject::RegisterForSave(stream)) return false;
    // The stream has to know the name before SaveBinary stores it with SaveFixedString.
    stream.RegisterFixedString(m_kName);
    return true;
}

void KyPSysModifier::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    // The fixed-string form is written whatever version the object was loaded from, so saving
    // moves an older modifier to the newer layout.
    stream.SaveFixedString(m_kName);
    stream.Write(m_uiOrder);
    // Loading ignores this link, but it has to be written to keep its place in the layout.
    stream.SaveLinkID(m_pkTarget);
    stream.Write(m_bActive);
}

// m_pkTarget takes no part. A system's IsEqual compares its modifiers, so comparing the target
// here would lead back to the system and not end.
bool KyPSysModifier::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto& m = As<KyPSysModifier>(other);
    return m_kName == m.m_kName && m_uiOrder == m.m_uiOrder && m_bActive == m.m_bActive;
}

// ---- Emitters

void KyPSysEmitter::LoadBinary(KyStream& stream) {
    KyPSysModifier::LoadBinary(stream);
    // The list fixes the stream order: speed, declination and planar angle, each followed by its
    // Var field. SaveBinary has to list them the same way.
    for (float* value : {&m_fSpeed, &m_fSpeedVar, &m_fDeclination, &m_fDeclinationVar, &m_fPlanarAngle,
                         &m_fPlanarAngleVar})
        stream.Read(*value);
    KyLoad(stream, m_kInitialColor);
    stream.Read(m_fInitialRadius);
    // Files before kRadiusVar have no such float. Reading one anyway would put the life span into
    // m_fRadiusVar and shift the rest by four bytes. For those files the member keeps the value it
    // already had.
    if (stream.GetFileVersion() >= KyPSysVersions::kRadiusVar) stream.Read(m_fRadiusVar);
    stream.Read(m_fLifeSpan);
    stream.Read(m_fLifeSpanVar);
}

void KyPSysEmitter::SaveBinary(KyStream& stream) {
    KyPSysModifier::SaveBinary(stream);
    for (float value : {m_fSpeed, m_fSpeedVar, m_fDeclination, m_fDeclinationVar, m_fPlanarAngle, m_fPlanarAngleVar})
        stream.Write(value);
    KySave(stream, m_kInitialColor);
    // m_fRadiusVar is written without a version test, so the output has to carry a version of at
    // least kRadiusVar to read back correctly.
    for (float value : {m_fInitialRadius, m_fRadiusVar, m_fLifeSpan, m_fLifeSpanVar}) stream.Write(value);
}

// Floats are compared exactly, without a tolerance: 1.0f and the next float above it make two
// emitters unequal. The same holds for the float fields of the classes below.
bool KyPSysEmitter::IsEqual(const KyObject* other) const {
    if (!KyPSysModifier::IsEqual(other)) return false;
    const auto& e = As<KyPSysEmitter>(other);
    return m_fSpeed == e.m_fSpeed && m_fSpeedVar == e.m_fSpeedVar && m_fDeclination == e.m_fDeclination &&
           m_fDeclinationVar == e.m_fDeclinationVar && m_fPlanarAngle == e.m_fPlanarAngle &&
           m_fPlanarAngleVar == e.m_fPlanarAngleVar && m_kInitialColor == e.m_kInitialColor &&
           m_fInitialRadius == e.m_fInitialRadius && m_fRadiusVar == e.m_fRadiusVar &&
           m_fLifeSpan == e.m_fLifeSpan && m_fLifeSpanVar == e.m_fLifeSpanVar;
}

void KyPSysVolumeEmitter::LoadBinary(KyStream& stream) {
    KyPSysEmitter::LoadBinary(stream);
    // The object itself arrives in ResolveLinks, after the base class has consumed the target link
    // that was read before this one.
    stream.ReadLinkID();
}

void KyPSysVolumeEmitter::ResolveLinks(KyStream& stream) {
    KyPSysEmitter::ResolveLinks(stream);
    // A link to something that is no KyAVObject gives null, the same as no link at all, so code
    // that uses the emitter object has to expect null.
    m_pkEmitterObject = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

void KyPSysVolumeEmitter::SaveBinary(KyStream& stream) {
    KyPSysEmitter::SaveBinary(stream);
    stream.SaveLinkID(m_pkEmitterObject);
}

bool KyPSysVolumeEmitter::IsEqual(const KyObject* other) const {
    return KyPSysEmitter::IsEqual(other) &&
           SamePresence(m_pkEmitterObject, As<KyPSysVolumeEmitter>(other).m_pkEmitterObject);
}

// Width, height and depth are three bare floats and nothing in the stream tells them apart.
// Swapping two of the reads would load without an error and exchange the sizes, so SaveBinary has
// to keep the same order.
void KyPSysBoxEmitter::LoadBinary(KyStream& stream) {
    KyPSysVolumeEmitter::LoadBinary(stream);
    stream.Read(m_fWidth);
    stream.Read(m_fHeight);
    stream.Read(m_fDepth);
}

void KyPSysBoxEmitter::SaveBinary(KyStream& stream) {
    KyPSysVolumeEmitter::SaveBinary(stream);
    stream.Write(m_fWidth);
    stream.Write(m_fHeight);
    stream.Write(m_fDepth);
}

bool KyPSysBoxEmitter::IsEqual(const KyObject* other) const {
    // Binding e reads none of its fields yet; they are touched only once the base test to the left
    // of && has passed.
    const auto& e = As<KyPSysBoxEmitter>(other);
    return KyPSysVolumeEmitter::IsEqual(other) && m_fWidth == e.m_fWidth && m_fHeight == e.m_fHeight &&
           m_fDepth == e.m_fDepth;
}

// The radius comes before the height, and only this order distinguishes them.
void KyPSysCylinderEmitter::LoadBinary(KyStream& stream) {
    KyPSysVolumeEmitter::LoadBinary(stream);
    stream.Read(m_fRadius);
    stream.Read(m_fHeight);
}

void KyPSysCylinderEmitter::SaveBinary(KyStream& stream) {
    KyPSysVolumeEmitter::SaveBinary(stream);
    stream.Write(m_fRadius);
    stream.Write(m_fHeight);
}

bool KyPSysCylinderEmitter::IsEqual(const KyObject* other) const {
    const auto& e = As<KyPSysCylinderEmitter>(other);
    return KyPSysVolumeEmitter::IsEqual(other) && m_fRadius == e.m_fRadius && m_fHeight == e.m_fHeight;
}

// The sphere adds a single float behind the volume emitter's link, so its own part of the record
// is four bytes.
void KyPSysSphereEmitter::LoadBinary(KyStream& stream) {
    KyPSysVolumeEmitter::LoadBinary(stream);
    stream.Read(m_fRadius);
}

void KyPSysSphereEmitter::SaveBinary(KyStream& stream) {
    KyPSysVolumeEmitter::SaveBinary(stream);
    stream.Write(m_fRadius);
}

bool KyPSysSphereEmitter::IsEqual(const KyObject* other) const {
    return KyPSysVolumeEmitter::IsEqual(other) && m_fRadius == As<KyPSysSphereEmitter>(other).m_fRadius;
}

// A mesh emitter derives straight from KyPSysEmitter, so no emitter object link comes before the
// mesh list.
void KyPSysMeshEmitter::LoadBinary(KyStream& stream) {
    KyPSysEmitter::LoadBinary(stream);
    ReadList(stream);
    stream.Read(m_uiVelocitySource);
    stream.Read(m_uiEmissionSource);
    KyLoad(stream, m_kMeshEmitAxis);
}

void KyPSysMeshEmitter::ResolveLinks(KyStream& stream) {
    // The base has to resolve first: the target link was read before the mesh links, and in the
    // reverse order the target would end up in m_kMeshes.
    KyPSysEmitter::ResolveLinks(stream);
    ResolveList(stream, m_kMeshes);
}

bool KyPSysMeshEmitter::RegisterForSave(KyStream& stream) {
    if (!KyPSysEmitter::RegisterForSave(stream)) return false;
    // Its links are written below: a mesh registered by nothing else was
    // saved as no link, and the file read back without it.
    RegisterList(stream, m_kMeshes);
    return true;
}

void KyPSysMeshEmitter::SaveBinary(KyStream& stream) {
    KyPSysEmitter::SaveBinary(stream);
    // The list comes ahead of the two source fields, so their distance from the start varies with
    // it: three meshes take 4 bytes of count and 12 of links, 16 in all.
    SaveList(stream, m_kMeshes);
    stream.Write(m_uiVelocitySource);
    stream.Write(m_uiEmissionSource);
    KySave(stream, m_kMeshEmitAxis);
}

// The meshes are compared in depth through SameLists, unlike the emitter object of a volume
// emitter, where presence is enough.
bool KyPSysMeshEmitter::IsEqual(const KyObject* other) const {
    const auto& e = As<KyPSysMeshEmitter>(other);
    return KyPSysEmitter::IsEqual(other) && SameLists(m_kMeshes, e.m_kMeshes) &&
           m_uiVelocitySource == e.m_uiVelocitySource && m_uiEmissionSource == e.m_uiEmissionSource &&
           m_kMeshEmitAxis == e.m_kMeshEmitAxis;
}

// ---- Per-particle rules

void KyPSysRotationModifier::LoadBinary(KyStream& stream) {
    KyPSysModifier::LoadBinary(stream);
    stream.Read(m_fInitialRotSpeed);
    // The flag outlives the load: AdjustOlderSpeeds tests it when the modifier is added to a
    // system, and by then the file version is no longer at hand.
    m_bOlderFile = stream.GetFileVersion() < KyPSysVersions::kRotationSpeeds;
    // Older files go from the speed straight to m_bRandomInitialAxis, so the four fields in
    // between keep the values they had before the load.
    if (!m_bOlderFile) {
        stream.Read(m_fInitialRotSpeedVar);
        stream.Read(m_fInitialRotAngle);
        stream.Read(m_fInitialRotAngleVar);
        stream.Read(m_bRandomRotSpeedSign);
    }
    stream.Read(m_bRandomInitialAxis);
    KyLoad(stream, m_kInitialAxis);
}

// Writes the newer layout even when m_bOlderFile is set. The four fields an older file lacked are
// then stored with whatever values they hold.
void KyPSysRotationModifier::SaveBinary(KyStream& stream) {
    KyPSysModifier::SaveBinary(stream);
    for (float value : {m_fInitialRotSpeed, m_fInitialRotSpeedVar, m_fInitialRotAngle, m_fInitialRotAngleVar})
        stream.Write(value);
    stream.Write(m_bRandomRotSpeedSign);
    stream.Write(m_bRandomInitialAxis);
    KySave(stream, m_kInitialAxis);
}

// m_bOlderFile takes no part: a modifier from an older file equals one from a newer file when
// their values match.
bool KyPSysRotationModifier::IsEqual(const KyObject* other) const {
    const auto& r = As<KyPSysRotationModifier>(other);
    return KyPSysModifier::IsEqual(other) && m_fInitialRotSpeed == r.m_fInitialRotSpeed &&
           m_fInitialRotSpeedVar == r.m_fInitialRotSpeedVar && m_fInitialRotAngle == r.m_fInitialRotAngle &&
           m_fInitialRotAngleVar == r.m_fInitialRotAngleVar && m_kInitialAxis == r.m_kInitialAxis &&
           m_bRandomInitialAxis == r.m_bRandomInitialAxis && m_bRandomRotSpeedSign == r.m_bRandomRotSpeedSign;
}

// Gives the particles of an older file their rotation speed. Such a file stores none and
// KyPSysData fills the array with 0, so the modifier's initial speed is copied over the zeros.
// KyParticleSystem::AddModifier calls this after it has set the target; without a target nothing
// happens.
void KyPSysRotationModifier::AdjustOlderSpeeds() {
    if (!m_bOlderFile || m_pkTarget == nullptr) return;
    KyPSysData* data = m_pkTarget->GetPSysData();
    // Data without rotation speeds has no array to fill and is left as it is.
    if (data == nullptr || !data->m_bHasRotationSpeeds) return;
    // The smaller count keeps the loop inside the array: 50 active vertices and 40 speeds write 40
    // entries. With more speeds than active vertices, the rest stay as they were.
    const size_t active = std::min<size_t>(data->GetActiveVertexCount(), data->m_kRotationSpeeds.size());
    for (size_t i = 0; i < active; ++i) data->m_kRotationSpeeds[i] = m_fInitialRotSpeed;
}

// Times and generations alternate in the stream, so these reads cannot be gathered by type into
// one loop as the emitter's floats are.
void KyPSysGrowFadeModifier::LoadBinary(KyStream& stream) {
    KyPSysModifier::LoadBinary(stream);
    stream.Read(m_fGrowTime);
    stream.Read(m_usGrowGeneration);
    stream.Read(m_fFadeTime);
    stream.Read(m_usFadeGeneration);
}

void KyPSysGrowFadeModifier::SaveBinary(KyStream& stream) {
    KyPSysModifier::SaveBinary(stream);
    stream.Write(m_fGrowTime);
    stream.Write(m_usGrowGeneration);
    stream.Write(m_fFadeTime);
    stream.Write(m_usFadeGeneration);
}

bool KyPSysGrowFadeModifier::IsEqual(const KyObject* other) const {
    const auto& g = As<KyPSysGrowFadeModifier>(other);
    return KyPSysModifier::IsEqual(other) && m_fGrowTime == g.m_fGrowTime &&
           m_usGrowGeneration == g.m_usGrowGeneration && m_fFadeTime == g.m_fFadeTime &&
           m_usFadeGeneration == g.m_usFadeGeneration;
}

// The percentage sits between the generation count and the two spawn limits, and the last four
// floats follow in the order of the list. SaveBinary repeats this sequence line by line.
void KyPSysSpawnModifier::LoadBinary(KyStream& stream) {
    KyPSysModifier::LoadBinary(stream);
    stream.Read(m_usNumSpawnGenerations);
    stream.Read(m_fPercentageSpawned);
    stream.Read(m_usMinNumToSpawn);
    stream.Read(m_usMaxNumToSpawn);
    for (float* value : {&m_fSpawnSpeedChaos, &m_fSpawnDirChaos, &m_fLifeSpan, &m_fLifeSpanVar})
        stream.Read(*value);
}

void KyPSysSpawnModifier::SaveBinary(KyStream& stream) {
    KyPSysModifier::SaveBinary(stream);
    stream.Write(m_usNumSpawnGenerations);
    stream.Write(m_fPercentageSpawned);
    stream.Write(m_usMinNumToSpawn);
    stream.Write(m_usMaxNumToSpawn);
    for (float value : {m_fSpawnSpeedChaos, m_fSpawnDirChaos, m_fLifeSpan, m_fLifeSpanVar}) stream.Write(value);
}

// A spawn modifier adds no links of its own, so a comparison that reaches it through SameLinked,
// from an age-death modifier or a collider, goes no further.
bool KyPSysSpawnModifier::IsEqual(const KyObject* other) const {
    const auto& s = As<KyPSysSpawnModifier>(other);
    return KyPSysModifier::IsEqual(other) && m_usNumSpawnGenerations == s.m_usNumSpawnGenerations &&
           m_fPercentageSpawned == s.m_fPercentageSpawned && m_usMinNumToSpawn == s.m_usMinNumToSpawn &&
           m_usMaxNumToSpawn == s.m_usMaxNumToSpawn && m_fSpawnSpeedChaos == s.m_fSpawnSpeedChaos &&
           m_fSpawnDirChaos == s.m_fSpawnDirChaos && m_fLifeSpan == s.m_fLifeSpan &&
           m_fLifeSpanVar == s.m_fLifeSpanVar;
}

void KyPSysAgeDeathModifier::LoadBinary(KyStream& stream) {
    KyPSysModifier::LoadBinary(stream);
    stream.Read(m_bSpawnOnDeath);
    // The link is stored even when m_bSpawnOnDeath is false, so the record has the same length
    // either way.
    stream.ReadLinkID();
}

void KyPSysAgeDeathModifier::ResolveLinks(KyStream& stream) {
    KyPSysModifier::ResolveLinks(stream);
    // A link to another kind of object becomes null. m_bSpawnOnDeath may therefore be true with no
    // spawn modifier behind it.
    m_pkSpawnModifier = KyDynamicCast<KyPSysSpawnModifier>(stream.ResolveLinkID());
}

void KyPSysAgeDeathModifier::SaveBinary(KyStream& stream) {
    KyPSysModifier::SaveBinary(stream);
    stream.Write(m_bSpawnOnDeath);
    stream.SaveLinkID(m_pkSpawnModifier);
}

// The spawn modifiers are compared by their contents and not by address, so the modifiers of two
// separately loaded systems can match.
bool KyPSysAgeDeathModifier::IsEqual(const KyObject* other) const {
    const auto& a = As<KyPSysAgeDeathModifier>(other);
    return KyPSysModifier::IsEqual(other) && m_bSpawnOnDeath == a.m_bSpawnOnDeath &&
           SameLinked(m_pkSpawnModifier, a.m_pkSpawnModifier);
}

void KyPSysBoundUpdateModifier::LoadBinary(KyStream& stream) {
    KyPSysModifier::LoadBinary(stream);
    stream.Read(m_usUpdateSkip);
}

void KyPSysBoundUpdateModifier::SaveBinary(KyStream& stream) {
    KyPSysModifier::SaveBinary(stream);
    stream.Write(m_usUpdateSkip);
}

bool KyPSysBoundUpdateModifier::IsEqual(const KyObject* other) const {
    return KyPSysModifier::IsEqual(other) &&
           m_usUpdateSkip == As<KyPSysBoundUpdateModifier>(other).m_usUpdateSkip;
}

void KyPSysColorModifier::LoadBinary(KyStream& stream) {
    KyPSysModifier::LoadBinary(stream);
    stream.ReadLinkID();
}

void KyPSysColorModifier::ResolveLinks(KyStream& stream) {
    KyPSysModifier::ResolveLinks(stream);
    m_spColorData = KyDynamicCast<KyColorData>(stream.ResolveLinkID());
}

bool KyPSysColorModifier::RegisterForSave(KyStream& stream) {
    if (!KyPSysModifier::RegisterForSave(stream)) return false;
    // Color data is optional, hence the test. When present it has to be registered, or the link
    // that SaveBinary writes would have nothing to lead to unless something else registers it.
    if (m_spColorData) m_spColorData->RegisterForSave(stream);
    return true;
}

void KyPSysColorModifier::SaveBinary(KyStream& stream) {
    KyPSysModifier::SaveBinary(stream);
    stream.SaveLinkID(m_spColorData);
}

// Two modifiers with separate but equal color data match, since SameLinked asks the data's own
// test.
bool KyPSysColorModifier::IsEqual(const KyObject* other) const {
    return KyPSysModifier::IsEqual(other) &&
           SameLinked(m_spColorData, As<KyPSysColorModifier>(other).m_spColorData);
}

void KyPSysMeshUpdateModifier::LoadBinary(KyStream& stream) {
    KyPSysModifier::LoadBinary(stream);
    // Overrules the order the base has just read from the file. It must come after the base load,
    // which would overwrite it, and before the system's ResolveLinks, where AddModifier sorts by
    // it.
    m_uiOrder = kOrder;
    ReadList(stream);
}

void KyPSysMeshUpdateModifier::ResolveLinks(KyStream& stream) {
    KyPSysModifier::ResolveLinks(stream);
    ResolveList(stream, m_kMeshes);
}

bool KyPSysMeshUpdateModifier::RegisterForSave(KyStream& stream) {
    if (!KyPSysModifier::RegisterForSave(stream)) return false;
    RegisterList(stream, m_kMeshes);
    return true;
}

void KyPSysMeshUpdateModifier::SaveBinary(KyStream& stream) {
    // After a load the order written by the base is kOrder, not the number the file had.
    KyPSysModifier::SaveBinary(stream);
    SaveList(stream, m_kMeshes);
}

bool KyPSysMeshUpdateModifier::IsEqual(const KyObject* other) const {
    return KyPSysModifier::IsEqual(other) && SameLists(m_kMeshes, As<KyPSysMeshUpdateModifier>(other).m_kMeshes);
}

// ---- Colliders

void KyPSysCollider::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    stream.Read(m_fBounce);
    stream.Read(m_bSpawnOnCollide);
    stream.Read(m_bDieOnCollide);
    // Three links in a row: spawn modifier, parent, next collider. ResolveLinks tells them apart
    // by this order alone.
    stream.ReadLinkID();
    stream.ReadLinkID();
    stream.ReadLinkID();
}

void KyPSysCollider::ResolveLinks(KyStream& stream) {
    KyObject::ResolveLinks(stream);
    m_pkSpawnModifier = KyDynamicCast<KyPSysSpawnModifier>(stream.ResolveLinkID());
    // The parent leads back to the manager, which itself points at the first collider.
    // RegisterForSave and IsEqual therefore do not follow it, though SaveBinary writes its link.
    m_pkParent = KyDynamicCast<KyPSysColliderManager>(stream.ResolveLinkID());
    KyPSysCollider* next = KyDynamicCast<KyPSysCollider>(stream.ResolveLinkID());
    // A chain that comes back to this collider would never end.
    for (KyPSysCollider* c = next; c != nullptr; c = c->m_spNext)
        if (c == this) next = nullptr;
    // Take A linked to B and B linked to A. If A resolves first it keeps B, whose own next is
    // still null. B then walks from A to B, meets itself and stores null, so the chain ends as A,
    // B.
    m_spNext = next;
}

bool KyPSysCollider::RegisterForSave(KyStream& stream) {
    if (!KyObject::RegisterForSave(stream)) return false;
    // Registration runs down the chain by recursion. The spawn modifier and the parent are not
    // registered here; their links count on something else having done so.
    if (m_spNext) m_spNext->RegisterForSave(stream);
    return true;
}

void KyPSysCollider::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.Write(m_fBounce);
    stream.Write(m_bSpawnOnCollide);
    stream.Write(m_bDieOnCollide);
    stream.SaveLinkID(m_pkSpawnModifier);
    stream.SaveLinkID(m_pkParent);
    stream.SaveLinkID(m_spNext);
}

// The parent is left out because the manager's IsEqual compares its colliders and would be entered
// again. The test on m_spNext runs down both chains, so two colliders are equal only if those that
// follow them match too.
bool KyPSysCollider::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto& c = As<KyPSysCollider>(other);
    return m_fBounce == c.m_fBounce && m_bSpawnOnCollide == c.m_bSpawnOnCollide &&
           m_bDieOnCollide == c.m_bDieOnCollide && SameLinked(m_pkSpawnModifier, c.m_pkSpawnModifier) &&
           SameLinked(m_spNext, c.m_spNext);
}

void KyPSysPlanarCollider::LoadBinary(KyStream& stream) {
    KyPSysCollider::LoadBinary(stream);
    // This link comes fourth, behind the three of the base collider, so ResolveLinks must let the
    // base take its three before asking for this one.
    stream.ReadLinkID();
    stream.Read(m_fWidth);
    stream.Read(m_fHeight);
    KyLoad(stream, m_kXAxis);
    KyLoad(stream, m_kYAxis);
}

void KyPSysPlanarCollider::ResolveLinks(KyStream& stream) {
    KyPSysCollider::ResolveLinks(stream);
    m_pkColliderObject = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

void KyPSysPlanarCollider::SaveBinary(KyStream& stream) {
    KyPSysCollider::SaveBinary(stream);
    stream.SaveLinkID(m_pkColliderObject);
    stream.Write(m_fWidth);
    stream.Write(m_fHeight);
    KySave(stream, m_kXAxis);
    KySave(stream, m_kYAxis);
}

bool KyPSysPlanarCollider::IsEqual(const KyObject* other) const {
    const auto& c = As<KyPSysPlanarCollider>(other);
    return KyPSysCollider::IsEqual(other) &&
           SamePresence(m_pkColliderObject, c.m_pkColliderObject) && m_fWidth == c.m_fWidth &&
           m_fHeight == c.m_fHeight && m_kXAxis == c.m_kXAxis && m_kYAxis == c.m_kYAxis;
}

// The base reads the bounce, two flags and three links first. What remains for the sphere is the
// object link and one float.
void KyPSysSphericalCollider::LoadBinary(KyStream& stream) {
    KyPSysCollider::LoadBinary(stream);
    stream.ReadLinkID();
    stream.Read(m_fRadius);
}

void KyPSysSphericalCollider::ResolveLinks(KyStream& stream) {
    KyPSysCollider::ResolveLinks(stream);
    m_pkColliderObject = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

void KyPSysSphericalCollider::SaveBinary(KyStream& stream) {
    KyPSysCollider::SaveBinary(stream);
    stream.SaveLinkID(m_pkColliderObject);
    stream.Write(m_fRadius);
}

bool KyPSysSphericalCollider::IsEqual(const KyObject* other) const {
    const auto& c = As<KyPSysSphericalCollider>(other);
    return KyPSysCollider::IsEqual(other) &&
           SamePresence(m_pkColliderObject, c.m_pkColliderObject) && m_fRadius == c.m_fRadius;
}

void KyPSysColliderManager::LoadBinary(KyStream& stream) {
    KyPSysModifier::LoadBinary(stream);
    // Only the first collider is linked from here. The others hang on it through m_spNext, so the
    // manager stores one link however many colliders there are.
    stream.ReadLinkID();
}

void KyPSysColliderManager::ResolveLinks(KyStream& stream) {
    KyPSysModifier::ResolveLinks(stream);
    // The chain behind this collider may still be incomplete here, since colliders set m_spNext in
    // their own ResolveLinks.
    m_spFirstCollider = KyDynamicCast<KyPSysCollider>(stream.ResolveLinkID());
}

bool KyPSysColliderManager::RegisterForSave(KyStream& stream) {
    if (!KyPSysModifier::RegisterForSave(stream)) return false;
    // This one call reaches the whole chain, since each collider passes it on to its next.
    if (m_spFirstCollider) m_spFirstCollider->RegisterForSave(stream);
    return true;
}

void KyPSysColliderManager::SaveBinary(KyStream& stream) {
    KyPSysModifier::SaveBinary(stream);
    stream.SaveLinkID(m_spFirstCollider);
}

// Comparing the first colliders covers the chain and its length: two against three fails where one
// m_spNext is null and the other is not.
bool KyPSysColliderManager::IsEqual(const KyObject* other) const {
    return KyPSysModifier::IsEqual(other) &&
           SameLinked(m_spFirstCollider, As<KyPSysColliderManager>(other).m_spFirstCollider);
}

// ---- Forces

void KyPSysGravityModifier::LoadBinary(KyStream& stream) {
    KyPSysModifier::LoadBinary(stream);
    stream.ReadLinkID();
    KyLoad(stream, m_kGravityAxis);
    stream.Read(m_fDecay);
    stream.Read(m_fStrength);
    stream.Read(m_uiForceType);
    stream.Read(m_fTurbulence);
    stream.Read(m_fTurbulenceScale);
}

void KyPSysGravityModifier::ResolveLinks(KyStream& stream) {
    KyPSysModifier::ResolveLinks(stream);
    m_pkGravityObject = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

void KyPSysGravityModifier::SaveBinary(KyStream& stream) {
    KyPSysModifier::SaveBinary(stream);
    stream.SaveLinkID(m_pkGravityObject);
    KySave(stream, m_kGravityAxis);
    stream.Write(m_fDecay);
    stream.Write(m_fStrength);
    stream.Write(m_uiForceType);
    stream.Write(m_fTurbulence);
    stream.Write(m_fTurbulenceScale);
}

bool KyPSysGravityModifier::IsEqual(const KyObject* other) const {
    const auto& g = As<KyPSysGravityModifier>(other);
    return KyPSysModifier::IsEqual(other) && SamePresence(m_pkGravityObject, g.m_pkGravityObject) &&
           m_kGravityAxis == g.m_kGravityAxis && m_fDecay == g.m_fDecay &&
           m_fStrength == g.m_fStrength && m_uiForceType == g.m_uiForceType &&
           m_fTurbulence == g.m_fTurbulence && m_fTurbulenceScale == g.m_fTurbulenceScale;
}

void KyPSysDragModifier::LoadBinary(KyStream& stream) {
    KyPSysModifier::LoadBinary(stream);
    stream.ReadLinkID();
    // The axis sits between the link and the floats. Reading it after them would fill it with the
    // values meant for the percentage and what follows.
    KyLoad(stream, m_kDragAxis);
    stream.Read(m_fPercentage);
    stream.Read(m_fRange);
    stream.Read(m_fRangeFalloff);
}

void KyPSysDragModifier::ResolveLinks(KyStream& stream) {
    KyPSysModifier::ResolveLinks(stream);
    m_pkDragObject = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

void KyPSysDragModifier::SaveBinary(KyStream& stream) {
    KyPSysModifier::SaveBinary(stream);
    stream.SaveLinkID(m_pkDragObject);
    KySave(stream, m_kDragAxis);
    stream.Write(m_fPercentage);
    stream.Write(m_fRange);
    stream.Write(m_fRangeFalloff);
}

bool KyPSysDragModifier::IsEqual(const KyObject* other) const {
    const auto& d = As<KyPSysDragModifier>(other);
    return KyPSysModifier::IsEqual(other) && SamePresence(m_pkDragObject, d.m_pkDragObject) &&
           m_kDragAxis == d.m_kDragAxis && m_fPercentage == d.m_fPercentage &&
           m_fRange == d.m_fRange && m_fRangeFalloff == d.m_fRangeFalloff;
}

void KyPSysBombModifier::LoadBinary(KyStream& stream) {
    KyPSysModifier::LoadBinary(stream);
    stream.ReadLinkID();
    KyLoad(stream, m_kBombAxis);
    stream.Read(m_fDecay);
    stream.Read(m_fDeltaV);
    // Both type fields are kept as the numbers found in the file and written back unchanged, so a
    // value unknown to this code survives a load and save.
    stream.Read(m_uiDecayType);
    stream.Read(m_uiSymmType);
}

void KyPSysBombModifier::ResolveLinks(KyStream& stream) {
    KyPSysModifier::ResolveLinks(stream);
    m_pkBombObject = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

void KyPSysBombModifier::SaveBinary(KyStream& stream) {
    KyPSysModifier::SaveBinary(stream);
    stream.SaveLinkID(m_pkBombObject);
    KySave(stream, m_kBombAxis);
    stream.Write(m_fDecay);
    stream.Write(m_fDeltaV);
    stream.Write(m_uiDecayType);
    stream.Write(m_uiSymmType);
}

bool KyPSysBombModifier::IsEqual(const KyObject* other) const {
    const auto& b = As<KyPSysBombModifier>(other);
    return KyPSysModifier::IsEqual(other) && SamePresence(m_pkBombObject, b.m_pkBombObject) &&
           m_kBombAxis == b.m_kBombAxis && m_fDecay == b.m_fDecay && m_fDeltaV == b.m_fDeltaV &&
           m_uiDecayType == b.m_uiDecayType && m_uiSymmType == b.m_uiSymmType;
}

// The link and four values here come before anything a derived field adds, so a value inserted in
// this method would shift the layout of every field type and need a version test.
void KyPSysFieldModifier::LoadBinary(KyStream& stream) {
    KyPSysModifier::LoadBinary(stream);
    stream.ReadLinkID();
    stream.Read(m_fMagnitude);
    stream.Read(m_fAttenuation);
    stream.Read(m_bUseMaxDistance);
    // Stored even when m_bUseMaxDistance is false, so the length of the record does not depend on
    // the flag.
    stream.Read(m_fMaxDistance);
}

// The directed, scalar, drag and air fields add values but no links in their LoadBinary, so this
// one resolve serves them too.
void KyPSysFieldModifier::ResolveLinks(KyStream& stream) {
    KyPSysModifier::ResolveLinks(stream);
    m_pkFieldObject = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

void KyPSysFieldModifier::SaveBinary(KyStream& stream) {
    KyPSysModifier::SaveBinary(stream);
    stream.SaveLinkID(m_pkFieldObject);
    stream.Write(m_fMagnitude);
    stream.Write(m_fAttenuation);
    stream.Write(m_bUseMaxDistance);
    stream.Write(m_fMaxDistance);
}

bool KyPSysFieldModifier::IsEqual(const KyObject* other) const {
    const auto& f = As<KyPSysFieldModifier>(other);
    return KyPSysModifier::IsEqual(other) && SamePresence(m_pkFieldObject, f.m_pkFieldObject) &&
           m_fMagnitude == f.m_fMagnitude && m_fAttenuation == f.m_fAttenuation &&
           m_bUseMaxDistance == f.m_bUseMaxDistance && m_fMaxDistance == f.m_fMaxDistance;
}

// The vortex and gravity fields derive from this class, so a change to the layout here reaches
// them as well. The direction is kept as stored, with no unit copy as in the air field.
void KyPSysDirectedFieldModifier::LoadBinary(KyStream& stream) {
    KyPSysFieldModifier::LoadBinary(stream);
    KyLoad(stream, m_kDirection);
}

void KyPSysDirectedFieldModifier::SaveBinary(KyStream& stream) {
    KyPSysFieldModifier::SaveBinary(stream);
    KySave(stream, m_kDirection);
}

bool KyPSysDirectedFieldModifier::IsEqual(const KyObject* other) const {
    return KyPSysFieldModifier::IsEqual(other) &&
           m_kDirection == As<KyPSysDirectedFieldModifier>(other).m_kDirection;
}

// The turbulence and radial fields derive from this class and share the one float it adds.
void KyPSysScalarFieldModifier::LoadBinary(KyStream& stream) {
    KyPSysFieldModifier::LoadBinary(stream);
    stream.Read(m_fValue);
}

void KyPSysScalarFieldModifier::SaveBinary(KyStream& stream) {
    KyPSysFieldModifier::SaveBinary(stream);
    stream.Write(m_fValue);
}

bool KyPSysScalarFieldModifier::IsEqual(const KyObject* other) const {
    return KyPSysFieldModifier::IsEqual(other) && m_fValue == As<KyPSysScalarFieldModifier>(other).m_fValue;
}

// The drag field has a direction of its own: it derives from the plain field and not from the
// directed one, and its flag comes ahead of the direction.
void KyPSysDragFieldModifier::LoadBinary(KyStream& stream) {
    KyPSysFieldModifier::LoadBinary(stream);
    stream.Read(m_bUseDirection);
    KyLoad(stream, m_kDirection);
}

void KyPSysDragFieldModifier::SaveBinary(KyStream& stream) {
    KyPSysFieldModifier::SaveBinary(stream);
    stream.Write(m_bUseDirection);
    KySave(stream, m_kDirection);
}

// The directions are compared even when neither field uses one, so two fields with the flag off
// but different stored directions are not equal.
bool KyPSysDragFieldModifier::IsEqual(const KyObject* other) const {
    const auto& d = As<KyPSysDragFieldModifier>(other);
    return KyPSysFieldModifier::IsEqual(other) && m_bUseDirection == d.m_bUseDirection &&
           m_kDirection == d.m_kDirection;
}

// Keeps two forms: m_kDirection as given, which is saved and compared, and m_kUnitDirection
// derived from it. (0, 0, 5) stays so in the first and becomes (0, 0, 1) in the second. Setting
// m_kDirection alone would leave the two out of step.
void KyPSysAirFieldModifier::SetDirection(const KyPoint3& direction) {
    m_kDirection = direction;
    m_kUnitDirection = direction;
    KyUnitize(m_kUnitDirection, KyPoint3{1, 0, 0});
}

void KyPSysAirFieldModifier::LoadBinary(KyStream& stream) {
    KyPSysFieldModifier::LoadBinary(stream);
    KyPoint3 direction;
    KyLoad(stream, direction);
    // Goes through the setter because the file holds only the direction as given; the unit copy
    // has to be derived on each load.
    SetDirection(direction);
    stream.Read(m_fAirFriction);
    stream.Read(m_fInheritVelocity);
    stream.Read(m_bInheritRotation);
    stream.Read(m_bAuxiliaryFlag);
    stream.Read(m_bEnableSpread);
    stream.Read(m_fSpread);
}

void KyPSysAirFieldModifier::SaveBinary(KyStream& stream) {
    KyPSysFieldModifier::SaveBinary(stream);
    // The direction as given is written, so a length other than 1 survives loading and saving.
    KySave(stream, m_kDirection);
    stream.Write(m_fAirFriction);
    stream.Write(m_fInheritVelocity);
    stream.Write(m_bInheritRotation);
    stream.Write(m_bAuxiliaryFlag);
    stream.Write(m_bEnableSpread);
    stream.Write(m_fSpread);
}

// m_kUnitDirection needs no test, since it follows from m_kDirection. Directions (0, 0, 5) and (0,
// 0, 1) are unequal here although their unit copies agree.
bool KyPSysAirFieldModifier::IsEqual(const KyObject* other) const {
    const auto& a = As<KyPSysAirFieldModifier>(other);
    return KyPSysFieldModifier::IsEqual(other) && m_kDirection == a.m_kDirection &&
           m_fAirFriction == a.m_fAirFriction && m_fInheritVelocity == a.m_fInheritVelocity &&
           m_bInheritRotation == a.m_bInheritRotation && m_bAuxiliaryFlag == a.m_bAuxiliaryFlag &&
           m_bEnableSpread == a.m_bEnableSpread && m_fSpread == a.m_fSpread;
}
