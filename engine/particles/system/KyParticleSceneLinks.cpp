// Clearing the scene objects a loaded particle system names outside the
// file's trees.
#include "engine/particles/system/KyParticleSceneLinks.h"

#include <unordered_set>

#include "engine/main/stream/KyStream.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/particles/colliders/KyPSColliders.h"
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"
#include "engine/particles/core/KyPSCurveEmitter.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/core/KyPSMeshEmitter.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/forces/KyPSForces.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"
#include "engine/particles/legacy/KyPSysLegacy.h"
#include "engine/particles/spawners/KyPSSpawner.h"
#include "tov/Log/Log.h"

namespace {

using HeldSet = std::unordered_set<const KyAVObject*>;
using SpawnerSet = std::unordered_set<const KyPSSpawner*>;

// A current or an older system's name, and its class's for the log; an
// older modifier or collider at the top of the file names itself (a collider
// has no name of its own).
template <typename System>
const char* NameOf(const System& system) {
    const char* name = system.GetName().GetText();
    return name != nullptr ? name : "";
}
const char* NameOf(const KyPSysModifier& modifier) {
    const char* name = modifier.m_kName.GetText();
    return name != nullptr ? name : "";
}
const char* NameOf(const KyPSysCollider&) {
    return "";
}
const char* ClassOf(const KyPSParticleSystem&) {
    return "KyPSParticleSystem";
}
const char* ClassOf(const KyParticleSystem&) {
    return "KyParticleSystem";
}
const char* ClassOf(const KyPSysModifier& modifier) {
    return modifier.GetRTTI()->GetName();
}
const char* ClassOf(const KyPSysCollider& collider) {
    return collider.GetRTTI()->GetName();
}
template <typename System>
const char* KindOf(const System&) {
    return "system";
}
const char* KindOf(const KyPSysModifier&) {
    return "modifier";
}
const char* KindOf(const KyPSysCollider&) {
    return "collider";
}

// Null when the part is not one of the kept ones; says which part let go
// and why.
template <typename Set, typename Part, typename System>
Part* Kept(const Set& kept, Part* part, const System& system, const char* what, const char* why) {
    if (part == nullptr || kept.count(part) != 0) return part;
    TOV_LOG(tov::kLogErr1, "%s: %s \"%s\" lets go of %s that %s", ClassOf(system),
            KindOf(system), NameOf(system), what, why);
    return nullptr;
}

// Null when the object is not one the trees hold.
template <typename System>
KyAVObject* Held(const HeldSet& held, KyAVObject* object, const System& system, const char* what) {
    return Kept(held, object, system, what, "hangs in none of the file's trees");
}

// Null when no system of the trees holds the spawner or spawn modifier.
template <typename Set, typename Part, typename System>
Part* HeldBySystem(const Set& kept, Part* part, const System& system, const char* what) {
    return Kept(kept, part, system, what, "no system of the file's trees holds");
}

// Each kind of emitter keeps its own emitter object; a mesh emitter's
// meshes are not held by it either.
void DropEmitterObjects(const HeldSet& held, KyPSParticleSystem& system) {
    for (uint32_t i = 0; i < system.GetEmitterCount(); ++i) {
        KyPSEmitter* emitter = system.GetEmitterAt(i);
        if (emitter == nullptr) continue;
        KyAVObject* object = emitter->GetEmitterObject();
        const bool drop = object != nullptr && Held(held, object, system, "an emitter object") == nullptr;
        if (auto* volume = KyDynamicCast<KyPSVolumeEmitter>(emitter)) {
            if (drop) volume->SetEmitterObject(nullptr);
        } else if (auto* curve = KyDynamicCast<KyPSCurveEmitter>(emitter)) {
            if (drop) curve->SetEmitterObject(nullptr);
        } else if (auto* fromMesh = KyDynamicCast<KyPSMeshEmitter>(emitter)) {
            if (drop) fromMesh->SetEmitterObject(nullptr);
            for (uint32_t m = fromMesh->GetMeshCount(); m-- > 0;) {
                KyMesh* mesh = fromMesh->GetMeshAt(m);
                if (mesh != nullptr && Held(held, mesh, system, "an emitter's mesh") == nullptr)
                    fromMesh->RemoveMeshAt(m);
            }
        }
    }
}

void DropStepObjects(const HeldSet& held, const SpawnerSet& spawners, KyPSParticleSystem& system) {
    const KyPSSimulator* simulator = system.GetSimulator();
    if (simulator == nullptr) return;
    for (uint32_t s = 0; s < simulator->GetStepCount(); ++s) {
        KyPSSimulatorStep* step = simulator->GetStepAt(s);
        if (auto* forces = KyDynamicCast<KyPSSimulatorForcesStep>(step)) {
            for (uint32_t f = 0; f < forces->GetForceCount(); ++f) {
                KyPSForce* force = forces->GetForceAt(f);
                if (auto* field = KyDynamicCast<KyPSFieldForce>(force)) {
                    field->SetFieldObject(
                        Held(held, field->GetFieldObject(), system, "a field object"));
                } else if (auto* placed = KyDynamicCast<KyPSObjectForce>(force)) {
                    placed->SetForceObject(
                        Held(held, placed->GetForceObject(), system, "a force object"));
                }
            }
        } else if (auto* colliders = KyDynamicCast<KyPSSimulatorCollidersStep>(step)) {
            for (uint32_t c = 0; c < colliders->GetColliderCount(); ++c) {
                KyPSCollider* collider = colliders->GetColliderAt(c);
                if (collider == nullptr) continue;
                collider->SetColliderObject(
                    Held(held, collider->GetColliderObject(), system, "a collider object"));
                // Its spawner is held by the spawners of a system.
                if (collider->GetSpawner() != nullptr &&
                    HeldBySystem(spawners, collider->GetSpawner(), system,
                                 "a collider's spawner") == nullptr)
                    collider->SetSpawner(nullptr);
            }
        }
    }
}

// The older classes, where a file's systems were not converted: their
// parts' scene objects, and the spawn modifiers their age-death modifiers
// and colliders name, which a system's modifier list holds.
using LegacySpawnSet = std::unordered_set<const KyPSysSpawnModifier*>;

// The links of an older collider and of those after it in its chain;
// `system` is the system whose collider manager holds the chain, or the
// collider itself when it hangs at the top of the file.
template <typename System>
void DropLegacyColliderLinks(const HeldSet& held, const LegacySpawnSet& spawns,
                             KyPSysCollider* first, const System& system) {
    // The chain ends: a loaded chain that came back was cut.
    for (KyPSysCollider* c = first; c != nullptr; c = c->m_spNext) {
        c->m_pkSpawnModifier =
            HeldBySystem(spawns, c->m_pkSpawnModifier, system, "a collider's spawn modifier");
        if (auto* plane = KyDynamicCast<KyPSysPlanarCollider>(c)) {
            plane->m_pkColliderObject =
                Held(held, plane->m_pkColliderObject, system, "a collider object");
        } else if (auto* sphere = KyDynamicCast<KyPSysSphericalCollider>(c)) {
            sphere->m_pkColliderObject =
                Held(held, sphere->m_pkColliderObject, system, "a collider object");
        }
    }
}

// One older modifier's links; `system` is the system whose list holds it, or
// the modifier itself when it hangs at the top of the file.
template <typename System>
void DropLegacyModifierLinks(const HeldSet& held, const LegacySpawnSet& spawns,
                             KyPSysModifier* modifier, const System& system) {
    if (auto* emitter = KyDynamicCast<KyPSysVolumeEmitter>(modifier)) {
        emitter->m_pkEmitterObject =
            Held(held, emitter->m_pkEmitterObject, system, "an emitter object");
    } else if (auto* gravity = KyDynamicCast<KyPSysGravityModifier>(modifier)) {
        gravity->m_pkGravityObject =
            Held(held, gravity->m_pkGravityObject, system, "a gravity object");
    } else if (auto* drag = KyDynamicCast<KyPSysDragModifier>(modifier)) {
        drag->m_pkDragObject = Held(held, drag->m_pkDragObject, system, "a drag object");
    } else if (auto* bomb = KyDynamicCast<KyPSysBombModifier>(modifier)) {
        bomb->m_pkBombObject = Held(held, bomb->m_pkBombObject, system, "a bomb object");
    } else if (auto* field = KyDynamicCast<KyPSysFieldModifier>(modifier)) {
        field->m_pkFieldObject = Held(held, field->m_pkFieldObject, system, "a field object");
    } else if (auto* death = KyDynamicCast<KyPSysAgeDeathModifier>(modifier)) {
        death->m_pkSpawnModifier = HeldBySystem(spawns, death->m_pkSpawnModifier, system,
                                                "its age-death modifier's spawn modifier");
    } else if (auto* colliders = KyDynamicCast<KyPSysColliderManager>(modifier)) {
        DropLegacyColliderLinks(held, spawns, colliders->m_spFirstCollider.Get(), system);
    }
}

void DropLegacyLinks(const HeldSet& held, const LegacySpawnSet& spawns, KyParticleSystem& system) {
    for (uint32_t i = 0; i < system.GetModifierCount(); ++i)
        DropLegacyModifierLinks(held, spawns, system.GetModifierAt(i), system);
}

}  // namespace

void KyDropParticleLinksOutsideTrees(KyStream&, std::vector<KyPointer<KyObject>>& topObjects) {
    // What the trees hold: every object reached from a top-level object
    // through its nodes' children (a parent pointer may still name an older
    // object that a conversion took out of the tree).
    const std::vector<KyAVObject*> objects = KyObjectsOfTrees(topObjects);
    std::vector<KyPSParticleSystem*> systems;
    std::vector<KyParticleSystem*> legacy;
    for (KyAVObject* object : objects) {
        if (auto* system = KyDynamicCast<KyPSParticleSystem>(object)) systems.push_back(system);
        if (auto* system = KyDynamicCast<KyParticleSystem>(object)) legacy.push_back(system);
    }
    // An older modifier or collider may also be a top-level object of its
    // own, in no system: it keeps its links by the same rules.
    std::vector<KyPSysModifier*> loose;
    std::vector<KyPSysCollider*> looseColliders;
    for (const KyPointer<KyObject>& object : topObjects) {
        if (auto* modifier = KyDynamicCast<KyPSysModifier>(object.Get())) loose.push_back(modifier);
        if (auto* collider = KyDynamicCast<KyPSysCollider>(object.Get()))
            looseColliders.push_back(collider);
    }
    // Most files hold no particle system: nothing more to do for them.
    if (systems.empty() && legacy.empty() && loose.empty() && looseColliders.empty()) return;
    const HeldSet held(objects.begin(), objects.end());
    if (!legacy.empty() || !loose.empty() || !looseColliders.empty()) {
        LegacySpawnSet spawns;
        for (const KyParticleSystem* system : legacy)
            for (uint32_t i = 0; i < system->GetModifierCount(); ++i)
                if (auto* spawn = KyDynamicCast<KyPSysSpawnModifier>(system->GetModifierAt(i)))
                    spawns.insert(spawn);
        for (KyParticleSystem* system : legacy) DropLegacyLinks(held, spawns, *system);
        for (KyPSysModifier* modifier : loose)
            DropLegacyModifierLinks(held, spawns, modifier, *modifier);
        for (KyPSysCollider* collider : looseColliders)
            DropLegacyColliderLinks(held, spawns, collider, *collider);
    }
    SpawnerSet spawners;
    for (const KyPSParticleSystem* system : systems)
        for (uint32_t i = 0; i < system->GetSpawnerCount(); ++i)
            spawners.insert(system->GetSpawnerAt(i));
    for (KyPSParticleSystem* system : systems) {
        DropEmitterObjects(held, *system);
        DropStepObjects(held, spawners, *system);
    }
}
