// The conversion of older particle systems into the current classes.
#include "engine/particles/legacy/KyPSysConversion.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/animation/controllers/KyInterpController.h"
#include "engine/animation/conversion/KyGeomMorpherController.h"
#include "engine/animation/conversion/KyLegacyControllerConversion.h"
#include "engine/animation/keys/KyColorData.h"
#include "engine/animation/keys/KyColorKey.h"
#include "engine/animation/sequences/KyControllerManager.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/nodes/KyAVObjectPalette.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/conversion/KyLegacyGeometryConversion.h"
#include "engine/particles/colliders/KyPSColliders.h"
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"
#include "engine/particles/controllers/KyPSEmitParticlesCtlr.h"
#include "engine/particles/controllers/KyPSParticleCtlrs.h"
#include "engine/particles/core/KyPSBoundUpdater.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/core/KyPSMeshEmitter.h"
#include "engine/particles/core/KyPSMeshParticleSystem.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/core/KyPSSimulatorGeneralStep.h"
#include "engine/particles/forces/KyPSForces.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"
#include "engine/particles/legacy/KyPSysControllers.h"
#include "engine/particles/legacy/KyPSysLegacy.h"
#include "engine/particles/spawners/KyPSSpawner.h"

namespace {

// Alignment methods of converted systems.
constexpr uint32_t kLocalFixed = 2;
// Mesh systems get this as their second alignment next to kLocalFixed, while the other systems use
// kCamera for both.
constexpr uint32_t kLocalVelocity = 9;
constexpr uint32_t kCamera = 16;
// Upper bound on the keys ConvertLegacyColorKeys returns, with the added opening and closing keys
// counted in.
constexpr uint32_t kMaxColorKeys = 255;
// The largest count that survives the casts to uint16_t below; 65536 would turn into 0.
constexpr uint32_t kMaxGenerations = 65535;

// Compares the exact class, so an object of a derived class does not match. The static casts after
// such a test therefore meet the class they name, and a subclass is not converted as if it were
// its base. Null gives false.
template <class T>
bool IsExactly(const KyObject* object) {
    return object != nullptr && object->GetRTTI() == &T::ms_RTTI;
}

// Objects named by a modifier may have been exchanged earlier in the load, so references go
// through the stream's replacement lookup. Without a stream the object is used as it is; a
// replacement that is no KyAVObject gives null.
KyAVObject* Mapped(KyStream* stream, KyAVObject* object) {
    if (stream == nullptr || object == nullptr) return object;
    return KyDynamicCast<KyAVObject>(stream->Replacement(object));
}

KyRGBA ConvertColor(const KyColorA& c) {
    return {ConvertLegacyChannel(c.r), ConvertLegacyChannel(c.g), ConvertLegacyChannel(c.b),
            ConvertLegacyChannel(c.a)};
}

// Values out of their table become 0.
uint32_t InRange(uint32_t value, uint32_t last) {
    // The bound itself is allowed: with last at 2, a value of 2 stays 2 and 3 becomes 0.
    return value <= last ? value : 0;
}

// Fills what the emitter classes have in common. Rotation values come from the system's rotation
// modifier, since the older emitter does not supply them here. Without that modifier the angles
// and speeds are 0, the sign is not random, and the axis is (1, 0, 0) with the random axis
// switched on.
void CopyEmitterValues(const KyPSysEmitter& from, const KyPSysRotationModifier* r, KyPSEmitter& to) {
    to.SetName(from.m_kName);
    to.m_fSpeed = from.m_fSpeed;
    to.m_fSpeedVar = from.m_fSpeedVar;
    to.m_fSpeedFlipRatio = 0.0f;
    to.m_fDeclination = from.m_fDeclination;
    to.m_fDeclinationVar = from.m_fDeclinationVar;
    to.m_fPlanarAngle = from.m_fPlanarAngle;
    to.m_fPlanarAngleVar = from.m_fPlanarAngleVar;
    to.m_fSize = from.m_fInitialRadius;
    to.m_fSizeVar = from.m_fRadiusVar;
    to.m_fLifeSpan = from.m_fLifeSpan;
    to.m_fLifeSpanVar = from.m_fLifeSpanVar;
    to.m_fRotAngle = r != nullptr ? r->m_fInitialRotAngle : 0.0f;
    to.m_fRotAngleVar = r != nullptr ? r->m_fInitialRotAngleVar : 0.0f;
    to.m_fRotSpeed = r != nullptr ? r->m_fInitialRotSpeed : 0.0f;
    to.m_fRotSpeedVar = r != nullptr ? r->m_fInitialRotSpeedVar : 0.0f;
    to.m_bRandomRotSpeedSign = r != nullptr && r->m_bRandomRotSpeedSign;
    to.m_kRotAxis = r != nullptr ? r->m_kInitialAxis : KyPoint3{1, 0, 0};
    to.m_bRandomRotAxis = r == nullptr || r->m_bRandomInitialAxis;
    to.m_kColor = ConvertColor(from.m_kInitialColor);
}

// Makes the emitter by exact class, sets the members of its shape, then copies the common values.
// The result is null when the allocation fails or the class is none of the four, and the caller
// then adds nothing.
KyPointer<KyPSEmitter> ConvertEmitter(const KyPSysModifier* m, const KyPSysRotationModifier* r, KyStream* stream) {
    KyPointer<KyPSEmitter> emitter;
    if (IsExactly<KyPSysBoxEmitter>(m)) {
        const auto* b = static_cast<const KyPSysBoxEmitter*>(m);
        auto* e = new (std::nothrow) KyPSBoxEmitter();
        if (e == nullptr) return emitter;
        e->SetEmitterObject(Mapped(stream, b->m_pkEmitterObject));
        e->m_fEmitterWidth = b->m_fWidth;
        e->m_fEmitterHeight = b->m_fHeight;
        e->m_fEmitterDepth = b->m_fDepth;
        emitter = e;
    } else if (IsExactly<KyPSysCylinderEmitter>(m)) {
        const auto* c = static_cast<const KyPSysCylinderEmitter*>(m);
        auto* e = new (std::nothrow) KyPSCylinderEmitter();
        if (e == nullptr) return emitter;
        e->SetEmitterObject(Mapped(stream, c->m_pkEmitterObject));
        e->m_fEmitterRadius = c->m_fRadius;
        e->m_fEmitterHeight = c->m_fHeight;
        emitter = e;
    } else if (IsExactly<KyPSysSphereEmitter>(m)) {
        const auto* s = static_cast<const KyPSysSphereEmitter*>(m);
        auto* e = new (std::nothrow) KyPSSphereEmitter();
        if (e == nullptr) return emitter;
        e->SetEmitterObject(Mapped(stream, s->m_pkEmitterObject));
        e->m_fEmitterRadius = s->m_fRadius;
        emitter = e;
    } else if (IsExactly<KyPSysMeshEmitter>(m)) {
        const auto* me = static_cast<const KyPSysMeshEmitter*>(m);
        auto* e = new (std::nothrow) KyPSMeshEmitter();
        if (e == nullptr) return emitter;
        // Sources outside 0 to 4 for emission and 0 to 2 for velocity fall back to 0 before they
        // reach the emitter.
        e->SetEmissionSource(InRange(me->m_uiEmissionSource, 4));
        e->SetVelocitySource(InRange(me->m_uiVelocitySource, 2));
        for (const KyPointer<KyObject>& mesh : me->m_kMeshes) {
            KyObject* object = stream != nullptr ? stream->Replacement(mesh) : mesh.Get();
            // Entries that are null or no KyMesh after the lookup are skipped, so the new emitter
            // can have fewer meshes than the older list.
            if (auto* m3 = KyDynamicCast<KyMesh>(object)) e->AddMesh(m3);
        }
        emitter = e;
    } else {
        return emitter;
    }
    // Reached just from the four matched branches, which is what makes the cast to KyPSysEmitter
    // valid.
    CopyEmitterValues(*static_cast<const KyPSysEmitter*>(m), r, *emitter);
    return emitter;
}

// Gives null for a modifier that has no force counterpart; ConvertModifiers uses this as its last
// test and relies on that. The name is carried over because force controllers find their force by
// it.
KyPointer<KyPSForce> ConvertForce(const KyPSysModifier* m, KyStream* stream) {
    KyPSForce* force = nullptr;
    const KyFixedString& name = m->m_kName;
    if (IsExactly<KyPSysBombModifier>(m)) {
        const auto* b = static_cast<const KyPSysBombModifier*>(m);
        force = new (std::nothrow) KyPSBombForce(name, Mapped(stream, b->m_pkBombObject), b->m_kBombAxis, b->m_fDecay,
                                                 b->m_fDeltaV, static_cast<int32_t>(InRange(b->m_uiDecayType, 2)),
                                                 static_cast<int32_t>(InRange(b->m_uiSymmType, 2)));
    } else if (IsExactly<KyPSysGravityModifier>(m)) {
        const auto* g = static_cast<const KyPSysGravityModifier*>(m);
        // Type 1 stays 1 and any other value becomes 0, so a stored 2 gives 0.
        force = new (std::nothrow) KyPSGravityForce(name, Mapped(stream, g->m_pkGravityObject), g->m_kGravityAxis,
                                                    g->m_fDecay, g->m_fStrength, g->m_uiForceType == 1 ? 1 : 0,
                                                    g->m_fTurbulence, g->m_fTurbulenceScale);
    } else if (IsExactly<KyPSysDragModifier>(m)) {
        const auto* d = static_cast<const KyPSysDragModifier*>(m);
        force = new (std::nothrow) KyPSDragForce(name, Mapped(stream, d->m_pkDragObject), d->m_kDragAxis,
                                                 d->m_fPercentage, d->m_fRange, d->m_fRangeFalloff);
    } else if (const auto* f = KyDynamicCast<KyPSysFieldModifier>(m)) {
        // The branch is entered for any field modifier, and the exact class is tested inside. A
        // field class missing from the inner tests leaves force null and is dropped. The values
        // common to fields are read through f, so just the last arguments differ.
        KyAVObject* object = Mapped(stream, f->m_pkFieldObject);
        if (IsExactly<KyPSysDragFieldModifier>(m)) {
            const auto* d = static_cast<const KyPSysDragFieldModifier*>(m);
            force = new (std::nothrow) KyPSDragFieldForce(name, object, f->m_fMagnitude, f->m_fAttenuation,
                                                          f->m_bUseMaxDistance, f->m_fMaxDistance, d->m_bUseDirection,
                                                          d->m_kDirection);
        } else if (IsExactly<KyPSysGravityFieldModifier>(m)) {
            force = new (std::nothrow) KyPSGravityFieldForce(
                name, object, f->m_fMagnitude, f->m_fAttenuation, f->m_bUseMaxDistance, f->m_fMaxDistance,
                static_cast<const KyPSysDirectedFieldModifier*>(m)->m_kDirection);
        } else if (IsExactly<KyPSysVortexFieldModifier>(m)) {
            // The direction is read through the base that gravity and vortex fields share; radial
            // and turbulence fields share another base for their single value.
            force = new (std::nothrow) KyPSVortexFieldForce(
                name, object, f->m_fMagnitude, f->m_fAttenuation, f->m_bUseMaxDistance, f->m_fMaxDistance,
                static_cast<const KyPSysDirectedFieldModifier*>(m)->m_kDirection);
        } else if (IsExactly<KyPSysRadialFieldModifier>(m)) {
            force = new (std::nothrow) KyPSRadialFieldForce(
                name, object, f->m_fMagnitude, f->m_fAttenuation, f->m_bUseMaxDistance, f->m_fMaxDistance,
                static_cast<const KyPSysScalarFieldModifier*>(m)->m_fValue);
        } else if (IsExactly<KyPSysTurbulenceFieldModifier>(m)) {
            force = new (std::nothrow) KyPSTurbulenceFieldForce(
                name, object, f->m_fMagnitude, f->m_fAttenuation, f->m_bUseMaxDistance, f->m_fMaxDistance,
                static_cast<const KyPSysScalarFieldModifier*>(m)->m_fValue);
        } else if (IsExactly<KyPSysAirFieldModifier>(m)) {
            const auto* a = static_cast<const KyPSysAirFieldModifier*>(m);
            force = new (std::nothrow) KyPSAirFieldForce(name, object, f->m_fMagnitude, f->m_fAttenuation,
                                                         f->m_bUseMaxDistance, f->m_fMaxDistance, a->m_kDirection,
                                                         a->m_fAirFriction, a->m_fInheritVelocity,
                                                         a->m_bInheritRotation, a->m_bEnableSpread, a->m_fSpread);
        }
    }
    // From here the smart pointer owns the force. It is null after a failed allocation as well as
    // for an unmatched class.
    return KyPointer<KyPSForce>(force);
}

// Walks the manager's linked list and makes a current collider for the planar and spherical
// classes. Spawners come from the shared map, so two colliders that name the same spawn modifier
// get the same spawner object.
void ConvertColliders(const KyPSysColliderManager& manager, KyPSParticleSystem& system,
                      KyPSSimulatorCollidersStep* step, KyPSysSpawnerMap& spawners, KyStream* stream) {
    // The chain was cut where it came back on itself at link time; the
    // count bounds it all the same.
    uint32_t guard = 0;
    for (KyPSysCollider* c = manager.m_spFirstCollider; c != nullptr && guard < 65536; c = c->m_spNext, ++guard) {
        KyPSSpawner* spawner = ConvertLegacySpawnModifier(c->m_pkSpawnModifier, spawners);
        // Happens before the collider's class is known, so the system receives the spawner even if
        // no collider is made or there is no step to take it.
        if (spawner != nullptr) system.AddSpawner(spawner);
        KyPointer<KyPSCollider> collider;
        if (IsExactly<KyPSysPlanarCollider>(c)) {
            const auto* p = static_cast<const KyPSysPlanarCollider*>(c);
            collider = new (std::nothrow)
                KyPSPlanarCollider(p->m_fBounce, p->m_bSpawnOnCollide, p->m_bDieOnCollide, spawner,
                                   Mapped(stream, p->m_pkColliderObject), p->m_fWidth, p->m_fHeight, p->m_kXAxis,
                                   p->m_kYAxis);
        } else if (IsExactly<KyPSysSphericalCollider>(c)) {
            const auto* s = static_cast<const KyPSysSphericalCollider*>(c);
            collider = new (std::nothrow)
                KyPSSphericalCollider(s->m_fBounce, s->m_bSpawnOnCollide, s->m_bDieOnCollide, spawner,
                                      Mapped(stream, s->m_pkColliderObject), s->m_fRadius);
        }
        if (collider && step != nullptr) step->AddCollider(collider);
    }
}

// Turns the update modifier's meshes into master particles, one for each generation. They are
// placed under a temporary node first, so that the geometry converter finds them as children of a
// parent and can put its result in their slot; afterwards they are taken out and handed to the
// system.
void ConvertMasters(const KyPSysMeshUpdateModifier& update, KyPSMeshParticleSystem& system, KyStream* stream) {
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(update.m_kMeshes.size(), kMaxGenerations));
    // Sized to the mesh count so that slot i stands for generation i throughout.
    KyPointer<KyNode> holder(new (std::nothrow) KyNode(static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFF))));
    if (!holder) return;
    for (uint32_t i = 0; i < count; ++i) {
        KyObject* object = stream != nullptr ? stream->Replacement(update.m_kMeshes[i]) : update.m_kMeshes[i].Get();
        KyPointer<KyAVObject> av(KyDynamicCast<KyAVObject>(object));
        // The master leaves any parent it had, as attaching moves a child.
        if (av && av->GetParent() != nullptr) av->GetParent()->DetachChild(av);
        // Stored by index even when av is null, which keeps the numbering: the meshes A, null, B
        // stay in slots 0, 1 and 2, and B remains the master of generation 2.
        holder->SetAt(i, av);
    }
    KyLegacyGeometryConverter converter;
    converter.m_pkStream = stream;
    std::vector<KyPointer<KyObject>> none;
    for (uint32_t i = 0; i < count; ++i)
        if (KyAVObject* child = holder->GetAt(i)) converter.ConvertNode(child, none, -1, 0);
    // Bounded by the system's own generation count as well. Masters beyond it stay in the holder
    // and are released with it. The slots are read anew here, as the conversion may have put other
    // objects in them.
    for (uint32_t i = 0; i < count && i < system.GetNumGenerations(); ++i) {
        // Detached before it is handed over, so the master does not keep the temporary node as its
        // parent.
        KyPointer<KyAVObject> master = holder->DetachChildAt(i);
        if (KyDynamicCast<KyGeometry>(master.Get()) != nullptr) continue;  // not convertible: no object
        system.SetMasterParticle(static_cast<uint16_t>(i), master);
    }
}

// Sends each older modifier to the part of the new system that does its work: emitters, spawners,
// bound updater, simulator steps, masters or forces. Modifiers that fit none of these are passed
// over.
void ConvertModifiers(KyParticleSystem& legacy, KyPSParticleSystem& system, KyPSysSpawnerMap& spawners,
                      KyStream* stream) {
    KyPSSimulator* simulator = system.GetSimulator();
    // The simulator's steps receive much of the result, so without it nothing is converted,
    // emitters included.
    if (simulator == nullptr) return;
    // A step may be missing from the simulator. The three pointers can then be null and are tested
    // where they are used.
    auto* general = static_cast<KyPSSimulatorGeneralStep*>(simulator->GetStepByType(&KyPSSimulatorGeneralStep::ms_RTTI));
    auto* forces = static_cast<KyPSSimulatorForcesStep*>(simulator->GetStepByType(&KyPSSimulatorForcesStep::ms_RTTI));
    auto* colliders =
        static_cast<KyPSSimulatorCollidersStep*>(simulator->GetStepByType(&KyPSSimulatorCollidersStep::ms_RTTI));
    const KyPSysRotationModifier* rotation = nullptr;
    // Searched ahead of the main loop because an emitter may stand before the rotation modifier in
    // the list. In the list emitter, rotation, a single pass would convert the emitter with no
    // rotation values. The first rotation modifier counts and applies to all emitters.
    for (uint32_t i = 0; i < legacy.GetModifierCount() && rotation == nullptr; ++i)
        if (IsExactly<KyPSysRotationModifier>(legacy.GetModifierAt(i)))
            rotation = static_cast<const KyPSysRotationModifier*>(legacy.GetModifierAt(i));

    for (uint32_t i = 0; i < legacy.GetModifierCount(); ++i) {
        KyPSysModifier* m = legacy.GetModifierAt(i);
        // Tested by kind and not by exact class: an emitter class that ConvertEmitter does not
        // know ends here and is not tried as a force.
        if (KyDynamicCast<KyPSysEmitter>(m) != nullptr) {
            if (KyPointer<KyPSEmitter> emitter = ConvertEmitter(m, rotation, stream)) system.AddEmitter(emitter);
        } else if (IsExactly<KyPSysSpawnModifier>(m)) {
            // Enters the spawner in the map and no more. The system gets it when a collider or an
            // age-death modifier refers to it, and the map makes the order of the modifiers
            // irrelevant.
            ConvertLegacySpawnModifier(static_cast<KyPSysSpawnModifier*>(m), spawners);
        } else if (IsExactly<KyPSysBoundUpdateModifier>(m)) {
            const uint16_t skip = static_cast<const KyPSysBoundUpdateModifier*>(m)->m_usUpdateSkip;
            KyPointer<KyPSBoundUpdater> updater(new (std::nothrow) KyPSBoundUpdater(static_cast<int16_t>(skip)));
            if (updater) system.SetBoundUpdater(updater);
        } else if (IsExactly<KyPSysGrowFadeModifier>(m)) {
            const auto* g = static_cast<const KyPSysGrowFadeModifier*>(m);
            // Fade values become shrink values. With several such modifiers, the last one in the
            // list sets the step.
            if (general != nullptr) {
                general->SetGrowTime(g->m_fGrowTime);
                general->SetShrinkTime(g->m_fFadeTime);
                general->SetGrowGeneration(g->m_usGrowGeneration);
                general->SetShrinkGeneration(g->m_usFadeGeneration);
            }
        } else if (IsExactly<KyPSysColorModifier>(m)) {
            const KyColorData* data = static_cast<const KyPSysColorModifier*>(m)->m_spColorData;
            if (data != nullptr && general != nullptr) {
                const std::vector<KyPSColorKey> keys = ConvertLegacyColorKeys(*data);
                // An empty result is not passed on, so the step keeps the colors it was created
                // with.
                if (!keys.empty()) general->SetColorKeys(keys.data(), static_cast<uint32_t>(keys.size()));
            }
        } else if (IsExactly<KyPSysAgeDeathModifier>(m)) {
            const auto* a = static_cast<const KyPSysAgeDeathModifier*>(m);
            // The flag and the link are both needed: a spawn modifier without the flag, or the
            // flag without a modifier, gives no death spawner.
            if (a->m_bSpawnOnDeath && a->m_pkSpawnModifier != nullptr) {
                KyPSSpawner* spawner = ConvertLegacySpawnModifier(a->m_pkSpawnModifier, spawners);
                if (spawner != nullptr) {
                    // The system takes the spawner into its list and also uses it for deaths; both
                    // calls get the same object.
                    system.AddSpawner(spawner);
                    system.SetDeathSpawner(spawner);
                }
            }
        } else if (IsExactly<KyPSysColliderManager>(m)) {
            ConvertColliders(*static_cast<const KyPSysColliderManager*>(m), system, colliders, spawners, stream);
        } else if (IsExactly<KyPSysMeshUpdateModifier>(m)) {
            // Masters exist just in mesh systems; for another system the modifier is ignored.
            if (auto* mesh = KyDynamicCast<KyPSMeshParticleSystem>(&system))
                ConvertMasters(*static_cast<const KyPSysMeshUpdateModifier*>(m), *mesh, stream);
        } else if (KyPointer<KyPSForce> force = ConvertForce(m, stream)) {
            // Rotation modifiers end up at this last test too and yield no force, as their values
            // already went into the emitters.
            if (forces != nullptr) forces->AddForce(force);
        }
    }
}

// Has three outcomes: a new controller; null with kind set, for a rotation controller the caller
// must make for each emitter; or null with kind null, when the class is not in the table or the
// allocation failed.
KyTimeController* NewCurrentController(const KyTimeController* legacy, const char*& kind) {
    kind = nullptr;
    const KyRTTI* rtti = legacy->GetRTTI();
    // The cast is made before the class is known, but m is read only when the KyIsKindOf test on
    // the next line holds; otherwise the name is an empty one.
    const auto* m = static_cast<const KyPSysModifierCtlr*>(legacy);
    const KyFixedString& name = KyIsKindOf(&KyPSysModifierCtlr::ms_RTTI, legacy) ? m->m_kModifierName : KyFixedString();
#define KY_MAP(Old, New) \
    if (rtti == &Old::ms_RTTI) return new (std::nothrow) New(name);
    // The table matches exact classes and returns at the first hit. The activity controller
    // becomes one for forces, so if its name belonged to an emitter, ConvertControllers later
    // takes its interpolator away.
    KY_MAP(KyPSysModifierActiveCtlr, KyPSForceActiveCtlr)
    KY_MAP(KyPSysAirFieldAirFrictionCtlr, KyPSAirFieldAirFrictionCtlr)
    KY_MAP(KyPSysAirFieldInheritVelocityCtlr, KyPSAirFieldInheritedVelocityCtlr)
    KY_MAP(KyPSysAirFieldSpreadCtlr, KyPSAirFieldSpreadCtlr)
    KY_MAP(KyPSysEmitterDeclinationCtlr, KyPSEmitterDeclinationCtlr)
    KY_MAP(KyPSysEmitterDeclinationVarCtlr, KyPSEmitterDeclinationVarCtlr)
    KY_MAP(KyPSysEmitterInitialRadiusCtlr, KyPSEmitterRadiusCtlr)
    KY_MAP(KyPSysEmitterLifeSpanCtlr, KyPSEmitterLifeSpanCtlr)
    KY_MAP(KyPSysEmitterPlanarAngleCtlr, KyPSEmitterPlanarAngleCtlr)
    KY_MAP(KyPSysEmitterPlanarAngleVarCtlr, KyPSEmitterPlanarAngleVarCtlr)
    KY_MAP(KyPSysEmitterSpeedCtlr, KyPSEmitterSpeedCtlr)
    KY_MAP(KyPSysFieldAttenuationCtlr, KyPSFieldAttenuationCtlr)
    KY_MAP(KyPSysFieldMagnitudeCtlr, KyPSFieldMagnitudeCtlr)
    KY_MAP(KyPSysFieldMaxDistanceCtlr, KyPSFieldMaxDistanceCtlr)
    KY_MAP(KyPSysGravityStrengthCtlr, KyPSGravityStrengthCtlr)
#undef KY_MAP
    // One per emitter: the caller names each after its emitter.
    if (rtti == &KyPSysInitialRotAngleCtlr::ms_RTTI) kind = "angle";
    // The four classes exclude each other, so at most one test sets kind. It points to a string
    // literal and stays valid after the return.
    if (rtti == &KyPSysInitialRotAngleVarCtlr::ms_RTTI) kind = "angleVar";
    if (rtti == &KyPSysInitialRotSpeedCtlr::ms_RTTI) kind = "speed";
    if (rtti == &KyPSysInitialRotSpeedVarCtlr::ms_RTTI) kind = "speedVar";
    return nullptr;
}

// Expects one of the four strings set by NewCurrentController; anything that is not one of the
// first three is made a speed variation controller.
KyTimeController* NewRotationController(const char* kind, const KyFixedString& emitter) {
    // Copied to a string so that the comparisons look at the characters and not at the pointers.
    const std::string k = kind;
    if (k == "angle") return new (std::nothrow) KyPSEmitterRotAngleCtlr(emitter);
    if (k == "angleVar") return new (std::nothrow) KyPSEmitterRotAngleVarCtlr(emitter);
    if (k == "speed") return new (std::nothrow) KyPSEmitterRotSpeedCtlr(emitter);
    return new (std::nothrow) KyPSEmitterRotSpeedVarCtlr(emitter);
}

void TakeTiming(const KyTimeController& from, KyTimeController& to) {
    constexpr uint16_t kTiming = KyTimeController::kAnimTypeMask | KyTimeController::kCycleTypeMask |
                                 KyTimeController::kActive | KyTimeController::kPlayBackwards;
    // Replaces the bits in the mask and leaves the target's other flags alone. With a mask of
    // 0x0F, for example, 0xA3 in the new and 0x5C in the older controller give 0xA0 | 0x0C = 0xAC.
    to.SetFlags(static_cast<uint16_t>((to.GetFlags() & ~kTiming) | (from.GetFlags() & kTiming)));
    to.SetFrequency(from.GetFrequency());
    to.SetPhase(from.GetPhase());
    to.SetKeyRange(from.GetBeginKeyTime(), from.GetEndKeyTime());
}

// Hands over interpolators slot by slot, up to the smaller of the two counts. They are passed on
// and not cloned here, so rotation controllers made for several emitters receive the same one. For
// a pair that is not made of interpolating controllers nothing happens, and just the timing is
// taken.
void TakeInterpolators(const KyTimeController& from, KyTimeController& to) {
    const auto* k = KyDynamicCast<KyInterpController>(&from);
    auto* x = KyDynamicCast<KyInterpController>(&to);
    if (k == nullptr || x == nullptr) return;
    for (uint16_t i = 0; i < k->GetInterpolatorCount() && i < x->GetInterpolatorCount(); ++i)
        x->SetInterpolator(k->GetInterpolator(i), i);
    x->SetManagerControlled(k->IsManagerControlled());
}

// Rebuilds the chain the system took over from the older one. The new list is collected first and
// linked afterwards, because the walk follows the old links. The emitters and forces must exist by
// now: rotation controllers are made per emitter, and the closing check looks names up in the
// system.
void ConvertControllers(KyPSParticleSystem& system) {
    // Holds references, so controllers that are kept survive RemoveAllControllers.
    std::vector<KyPointer<KyTimeController>> chain;
    for (KyTimeController* k = system.GetControllers(); k != nullptr; k = k->GetNext()) {
        KyPointer<KyTimeController> x;
        std::vector<KyPointer<KyTimeController>> several;
        if (KyIsKindOf(&KyInterpController::ms_RTTI, k)) {
            if (IsExactly<KyPSysEmitterCtlr>(k)) {
                x = new (std::nothrow) KyPSEmitParticlesCtlr(static_cast<KyPSysModifierCtlr*>(k)->m_kModifierName);
            } else if (KyIsKindOf(&KyPSysModifierCtlr::ms_RTTI, k)) {
                const char* kind = nullptr;
                x = NewCurrentController(k, kind);
                // The older rotation modifier served all emitters, whereas the current controllers
                // address one by name. With three emitters, one older speed controller becomes
                // three. Without emitters the list stays empty and the controller is dropped.
                if (kind != nullptr)
                    for (uint32_t j = 0; j < system.GetEmitterCount(); ++j)
                        several.emplace_back(NewRotationController(kind, system.GetEmitterAt(j)->GetName()));
                if (!x && several.empty()) continue;  // not in the table: dropped
            } else {
                x = k;
            }
        } else if (IsExactly<KyPSysResetOnLoopCtlr>(k)) {
            x = new (std::nothrow) KyPSResetOnLoopCtlr();
        } else if (IsExactly<KyPSysUpdateCtlr>(k)) {
            // No current controller takes over from the update controller, so it leaves the chain
            // here.
            continue;
        } else {
            x = k;
        }
        // Puts the single result into the same list as the rotation controllers, so one loop
        // handles both cases.
        if (x) several.insert(several.begin(), x);
        for (KyPointer<KyTimeController>& made : several) {
            if (!made) continue;
            // A controller that was kept is its own source and needs no copying.
            if (made.Get() != k) {
                TakeInterpolators(*k, *made);
                TakeTiming(*k, *made);
            }
            chain.push_back(made);
        }
    }
    system.RemoveAllControllers();
    // Goes backwards because setting a target puts a controller at the front of the chain: for A,
    // B, C the order C, B, A leaves A first again. The link and the old target are cleared
    // beforehand, so a kept controller enters as if it were new.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->SetNext(nullptr);
        (*it)->SetTarget(nullptr);
        (*it)->SetTarget(&system);
    }
    // The older controller kept its interpolator while its name named any
    // modifier; the current one needs an emitter or force of that name and
    // class, which the conversion may not have made (the name was another
    // kind of modifier's, or an emitter's without a name). A load leaves
    // such a controller without its interpolator, so the conversion drops it
    // now: a saved file then reads back equal to the system it was saved from.
    for (const KyPointer<KyTimeController>& made : chain)
        if (auto* single = KyDynamicCast<KySingleInterpController>(made.Get()))
            if (!single->InterpTargetIsCorrectType(&system)) single->SetInterpolator(nullptr, 0);
}

// Replaces O in its parent (or in the list of top-level objects).
void Replace(KyAVObject* old, KyAVObject* replacement, std::vector<KyPointer<KyObject>>& topObjects) {
    if (KyNode* parent = old->GetParent()) {
        // Holds the older object while it is detached, since the parent may have had the last
        // reference.
        KyPointer<KyAVObject> keep = parent->DetachChild(old);
        parent->AttachChild(replacement, false);
        return;
    }
    // The walk goes on after a match, so an object listed twice is replaced in both places.
    for (KyPointer<KyObject>& top : topObjects)
        if (top == old) top = KyPointer<KyObject>(replacement);
}

// Walks the scene depth first and exchanges older systems where they hang. What it replaces is
// collected in replaced, for the pass over the targets afterwards.
void ConvertSubtree(KyStream& stream, KyObject* object, KyPSysSpawnerMap& spawners,
                    std::vector<KyPointer<KyObject>>& topObjects,
                    std::vector<KyPointer<KyObject>>& replaced) {
    if (IsExactly<KyParticleSystem>(object) || IsExactly<KyMeshParticleSystem>(object)) {
        // Replace may release the last reference to the older system, which is still needed for
        // the list of replaced objects.
        KyPointer<KyObject> keep(object);
        auto* legacy = static_cast<KyParticleSystem*>(object);
        KyPointer<KyPSParticleSystem> converted = ConvertLegacyParticleSystem(legacy, spawners, &stream);
        // Nothing has been exchanged at this point, so a system that cannot be converted stays in
        // the scene.
        if (!converted) return;
        Replace(legacy, converted, topObjects);
        // Keeps the older system alive until ClearTargetsOfReplaced is done, which compares
        // addresses and empties its controller chain.
        replaced.push_back(keep);
        if (auto* mesh = KyDynamicCast<KyPSMeshParticleSystem>(converted.Get())) {
            // Masters are reached through the system, and this walk does not go below a converted
            // one. Their own older controllers are therefore dealt with here, one master at a
            // time.
            for (uint16_t g = 0; g < mesh->GetNumGenerations(); ++g) {
                KyAVObject* master = mesh->GetMasterParticle(g);
                if (master == nullptr) continue;
                KyRemoveMultiTargetControllersFrom(master);
                std::vector<KyPointer<KyObject>> one{KyPointer<KyObject>(master)};
                KyGeomMorpherController::ConvertAll(stream.GetFileVersion(), one);
            }
        }
        return;
    }
    if (KyDynamicCast<KyParticles>(object) != nullptr) return;
    if (auto* node = KyDynamicCast<KyNode>(object)) {
        // Keeps the node alive during the recursion. The count and the child are read anew on each
        // pass, because Replace detaches and attaches in this same array. A current system met
        // later in the loop is not of the older classes, so it is not converted twice.
        KyPointer<KyNode> keep(node);
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
            if (KyAVObject* child = node->GetAt(i))
                ConvertSubtree(stream, child, spawners, topObjects, replaced);
    }
}

// Needs the list in the sorted order that ClearTargetsOfReplaced gives it. Null is not in the
// list, so a missing target counts as not replaced.
bool IsReplaced(const std::vector<const KyObject*>& sorted, const KyObject* object) {
    return std::binary_search(sorted.begin(), sorted.end(), object);
}

// Whether the manager's target, its palette's scene or one of the palette's
// entries is an older system: its pose handler was built on that system
// when the manager was linked.
bool NamesReplaced(const KyControllerManager& manager, const std::vector<const KyObject*>& sorted) {
    if (IsReplaced(sorted, manager.GetTarget())) return true;
    auto* palette = KyDynamicCast<KyDefaultAVObjectPalette>(manager.GetPalette());
    if (palette == nullptr) return false;
    // ForEach visits all entries without an early end; once named is true, the remaining visits
    // skip the search.
    bool named = IsReplaced(sorted, palette->GetScene());
    palette->ForEach(
        [&](const char*, KyAVObject* object) { named = named || IsReplaced(sorted, object); });
    return named;
}

// A controller manager is bound to its target once, when it is linked (its
// SetTarget does nothing), and its palette and pose handler were built on
// that target and palette then. A load of the saved file reads no target,
// no palette scene and no palette entry for the older system, and builds
// the handler from what is left (a palette with a scene may find the
// current system by name): the manager is made so here, and nothing of it
// is left pointing at the freed system.
void DropReplacedSystems(KyControllerManager& manager, const std::vector<const KyObject*>& sorted) {
    if (auto* palette = KyDynamicCast<KyDefaultAVObjectPalette>(manager.GetPalette())) {
        if (IsReplaced(sorted, palette->GetScene())) palette->SetScene(nullptr);
        // The names are copied first and the entries cleared afterwards, so the palette is not
        // changed while ForEach goes through it.
        std::vector<std::string> names;
        palette->ForEach([&](const char* name, KyAVObject* object) {
            if (IsReplaced(sorted, object)) names.emplace_back(name);
        });
        for (const std::string& name : names) palette->SetAVObject(name.c_str(), nullptr);
    }
    KyAVObject* target = KyDynamicCast<KyAVObject>(manager.GetTarget());
    if (IsReplaced(sorted, target)) target = nullptr;
    // Runs even when the target itself stays, because the handler has to be rebuilt from the
    // palette as it is now.
    manager.Init(target, manager.IsCumulative(), manager.GetPoseBinding(), false);
    // A load adds the clips after that Init, and each addition binds the
    // handler's targets (the Init itself binds them when there is a target).
    if (manager.GetSequenceDataCount() > 0 && manager.GetPoseHandler() != nullptr)
        manager.GetPoseHandler()->BindTargets();
}

// The current system took over clones of an older system's controllers, but
// the file's own controllers still name the older one as their target; a
// damaged file may have put some of them in another object's chain (a mesh
// master's). The older system goes with the load's table and a save stores
// no target for it, so such a controller loses its target now, as a load of
// the saved file gives it, and nothing is left pointing at the freed system.
// Cleared here, not left to the load's last step (which would clear them by
// the same rule): every valid older file's own controllers still name its
// older system, and that step logs each target it clears as a damaged
// file's. Managers are found before any palette changes: managers may share
// one.
void ClearTargetsOfReplaced(KyStream& stream, std::vector<KyPointer<KyObject>>& replaced) {
    if (replaced.empty()) return;
    std::vector<const KyObject*> sorted;
    for (const KyPointer<KyObject>& old : replaced) {
        // Its chain is no one's now: emptied first, so that clearing a
        // target does not relink the chains that share its controllers.
        static_cast<KyObjectNET*>(old.Get())->RemoveAllControllers();
        sorted.push_back(old.Get());
    }
    // The binary search in IsReplaced depends on this order.
    std::sort(sorted.begin(), sorted.end());
    std::vector<KyControllerManager*> managers;
    // Goes over the loaded objects and not over the scene, since a controller that names an older
    // system may be in any chain or in none.
    for (uint32_t i = 0; i < stream.GetLoadedObjectCount(); ++i) {
        auto* controller = KyDynamicCast<KyTimeController>(stream.GetLoadedObject(i));
        if (controller == nullptr) continue;
        // Managers are noted here and changed after the loop. If two share a palette, cleaning it
        // for the first would remove the entry by which the second is recognized.
        if (auto* manager = KyDynamicCast<KyControllerManager>(controller)) {
            if (NamesReplaced(*manager, sorted)) managers.push_back(manager);
        } else if (IsReplaced(sorted, controller->GetTarget())) {
            controller->SetTarget(nullptr);
        }
    }
    for (KyControllerManager* manager : managers) DropReplacedSystems(*manager, sorted);
}

}  // namespace

// Scales by 255 and cuts off the fraction: 0.5 gives 127.5 and so 127, 1.0 gives 255, and 2.0 is
// clamped and gives 255 too. NaN is tested apart because clamping would let it through.
uint8_t ConvertLegacyChannel(float channel) {
    // NaN and values outside [0, 1] would wrap or be undefined as bytes.
    const float clamped = std::isnan(channel) ? 0.0f : std::clamp(channel, 0.0f, 1.0f);
    return static_cast<uint8_t>(static_cast<int32_t>(clamped * 255.0f));
}

// Copies the keys in their order and makes the list span 0 to 1 by repeating the end colors. Keys
// at 0.2 and 0.8 become four, at 0, 0.2, 0.8 and 1. Without keys the list is empty.
std::vector<KyPSColorKey> ConvertLegacyColorKeys(const KyColorData& data) {
    std::vector<KyPSColorKey> out;
    uint32_t count = 0;
    KyAnimationKey::KeyType type;
    uint8_t stride = 0;
    const KyAnimationKey* keys = data.GetKeys(count, type, stride);
    if (keys == nullptr || count == 0 || stride == 0) return out;
    auto key = [&](uint32_t i) { return static_cast<const KyColorKey*>(KyAnimationKey::GetKeyAt(keys, i, stride)); };
    const float first = key(0)->m_time, last = key(count - 1)->m_time;
    if (first > 0.0f) out.push_back({ConvertColor(key(0)->m_color), 0.0f});
    // The opening key already counts toward the limit of 255, so one source key fewer fits when it
    // was added.
    for (uint32_t i = 0; i < count && out.size() < kMaxColorKeys; ++i)
        out.push_back({ConvertColor(key(i)->m_color), key(i)->m_time});
    if (last < 1.0f) {
        // Takes the color of the last key copied, and is built before the list changes. When the
        // list is full it overwrites that key: 255 keys from 0 to 0.9 stay 255, and the last one
        // moves to time 1.
        const KyPSColorKey closing{out.back().color, 1.0f};
        if (out.size() < kMaxColorKeys)
            out.push_back(closing);
        else
            out.back() = closing;
    }
    return out;
}

// Makes one spawner for each spawn modifier, however many colliders or age-death modifiers refer
// to it; a repeated call returns the one in the map.
KyPSSpawner* ConvertLegacySpawnModifier(KyPSysSpawnModifier* p, KyPSysSpawnerMap& spawners) {
    if (p == nullptr) return nullptr;
    KyPointer<KyObject> found;
    if (spawners.GetAt(p, found)) return static_cast<KyPSSpawner*>(found.Get());
    KyPointer<KyPSSpawner> spawner(new (std::nothrow) KyPSSpawner(
        p->m_usNumSpawnGenerations, p->m_fPercentageSpawned, p->m_usMinNumToSpawn, p->m_usMaxNumToSpawn, 1.0f,
        p->m_fSpawnSpeedChaos, p->m_fSpawnDirChaos, p->m_fLifeSpan, p->m_fLifeSpanVar));
    // The map's reference keeps the spawner alive once the local pointer is gone. If it could not
    // be stored, null is returned and not a pointer about to dangle. Callers get a bare pointer
    // and must use it while the map, or a system that took it, still holds the spawner.
    if (!spawner || !spawners.SetAt(p, KyPointer<KyObject>(spawner.Get()))) return nullptr;
    return spawner;
}

// Builds the current system from the older one without touching the scene. The result is null if
// there is no particle data or Create fails, and the caller then keeps the older system.
KyPointer<KyPSParticleSystem> ConvertLegacyParticleSystem(KyParticleSystem* legacy, KyPSysSpawnerMap& spawners,
                                                          KyStream* stream) {
    KyPointer<KyPSParticleSystem> system;
    KyPSysData* data = legacy->GetPSysData();
    if (data == nullptr) return system;
    const uint32_t capacity = data->GetVertexCount();
    const bool colors = data->GetColors() != nullptr;
    const bool rotations = data->GetRotationAngles() != nullptr;
    const bool conversion = KyIsLegacyConversionEnabled();
    if (IsExactly<KyMeshParticleSystem>(legacy)) {
        auto* meshData = KyDynamicCast<KyMeshPSysData>(data);
        // The mesh list of the first update modifier outranks the count in the data: with 3
        // generations stored and 5 meshes listed, the system gets 5. Without such a modifier the
        // data decides, and without mesh data it is 1.
        uint32_t generations = meshData != nullptr ? meshData->m_uiNumGenerations : 1;
        for (uint32_t i = 0; i < legacy->GetModifierCount(); ++i)
            if (auto* update = KyDynamicCast<KyPSysMeshUpdateModifier>(legacy->GetModifierAt(i))) {
                generations = static_cast<uint32_t>(update->m_kMeshes.size());
                break;
            }
        // Limited before the cast to uint16_t in the call below, which would otherwise wrap.
        generations = std::min(generations, kMaxGenerations);
        system = KyPSMeshParticleSystem::Create(
            capacity, kLocalFixed, KyPoint3{1, 0, 0}, kLocalVelocity, KyPoint3{0, 0, 0}, false, colors, rotations,
            legacy->m_bWorldSpace, false, conversion, static_cast<uint16_t>(generations),
            meshData != nullptr ? meshData->m_uiDefaultPoolSize : 0, meshData != nullptr && meshData->m_bFillPoolsOnLoad,
            0.0f, 1.0f, 10000.0f);
    } else {
        system = KyPSParticleSystem::Create(capacity, kCamera, KyPoint3{0, 0, 0}, kCamera, KyPoint3{0, 0, 0}, false,
                                            colors, rotations, false, legacy->m_bWorldSpace, true, conversion, true);
    }
    if (!system) return system;
    system->SetLegacyEmission(true);
    CopyLegacyGeometryMembers(legacy, system);
    CopyLegacyGeometryMaterials(legacy, system);
    // Must come after the geometry members are copied and before the controllers are converted, as
    // ConvertControllers asks the system for its emitters and forces.
    ConvertModifiers(*legacy, *system, spawners, stream);
    ConvertControllers(*system);
    return system;
}

// Entry point for a loaded file: converts the older systems under the top-level objects, then
// detaches what still names them. Files from kFirstCurrent on are left untouched.
void ConvertLegacyParticleSystems(KyStream& stream, std::vector<KyPointer<KyObject>>& topObjects) {
    if (stream.GetFileVersion() >= KyPSysVersions::kFirstCurrent) return;
    // One map serves the whole file, so a spawn modifier shared between systems is converted once.
    KyPSysSpawnerMap spawners(37);
    std::vector<KyPointer<KyObject>> replaced;
    // The list may have entries replaced while it is walked: by index.
    for (size_t i = 0; i < topObjects.size(); ++i) {
        KyObject* object = topObjects[i];
        if (KyDynamicCast<KyAVObject>(object) != nullptr)
            ConvertSubtree(stream, object, spawners, topObjects, replaced);
    }
    // Runs once, after the last replacement, so it sees the complete list and the scene in its
    // final form.
    ClearTargetsOfReplaced(stream, replaced);
}
