// The older particle classes: a KyParticleSystem (or KyMeshParticleSystem)
// owning a KyPSysData (or KyMeshPSysData) and a list of modifiers sorted by
// their Order, the modifiers themselves (emitters, per-particle rules,
// forces, the collider manager with its colliders). They are read from
// older scene-graph files only to be converted into the current classes
// after the load; they simulate, emit and draw nothing. Their members are
// plain data for the conversion, public on purpose.
//
// File forms by version: names are string-table indices from 20.1.0.1 and
// inline strings before; particle records carry a second, dropped vector
// before 10.3.0.5; rotation speeds are stored from 20.0.0.2 (before that
// they exist, all 0, exactly when the particles have rotation angles); an
// emitter's RadiusVar is stored from 10.3.0.2; the rotation modifier's
// variations, angles and sign flag from 20.0.0.2. Saving writes the newest
// form. Every count read is bounded by the bytes left.
//
// Threads: the thread that loads the file.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/geometry/KyParticles.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"
#include "engine/main/scene/KyNode.h"
#include "tov/Memory/Memory.h"

class KyColorData;
class KyParticleSystem;

// Versions the older particle layouts test.
namespace KyPSysVersions {
constexpr uint32_t kSecondVectorDropped = 0x0A030005;  // 10.3.0.5
constexpr uint32_t kRadiusVar = 0x0A030002;            // 10.3.0.2
constexpr uint32_t kRotationSpeeds = 0x14000002;       // 20.0.0.2
constexpr uint32_t kNameIndices = 0x14010001;          // 20.1.0.1
constexpr uint32_t kFirstCurrent = 0x1403000A;         // 20.3.0.10: nothing converts
}  // namespace KyPSysVersions

// ---- Modifiers

class KyPSysModifier : public KyObject {
    KY_DECLARE_RTTI
public:
    ~KyPSysModifier() override = default;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;

    KyFixedString m_kName;
    uint32_t m_uiOrder = 0;
    // Set by the system that adds the modifier; the stored link is dropped.
    KyParticleSystem* m_pkTarget = nullptr;
    bool m_bActive = true;

protected:
    KyPSysModifier() = default;
};

class KyPSysEmitter : public KyPSysModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;

    float m_fSpeed = 0, m_fSpeedVar = 0, m_fDeclination = 0, m_fDeclinationVar = 0;
    float m_fPlanarAngle = 0, m_fPlanarAngleVar = 0;
    KyColorA m_kInitialColor{1, 1, 1, 1};
    float m_fInitialRadius = 1.0f, m_fRadiusVar = 0, m_fLifeSpan = 0, m_fLifeSpanVar = 0;

protected:
    KyPSysEmitter() = default;
};

class KyPSysVolumeEmitter : public KyPSysEmitter {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;

    KyAVObject* m_pkEmitterObject = nullptr;  // plain: the scene holds it

protected:
    KyPSysVolumeEmitter() = default;
};

class KyPSysBoxEmitter : public KyPSysVolumeEmitter {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    float m_fWidth = 0, m_fHeight = 0, m_fDepth = 0;
};

class KyPSysCylinderEmitter : public KyPSysVolumeEmitter {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    float m_fRadius = 0, m_fHeight = 0;
};

class KyPSysSphereEmitter : public KyPSysVolumeEmitter {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    float m_fRadius = 0;
};

// A list of linked objects in file order; a link that resolves to nothing
// leaves no entry.
using KyPSysObjectList = std::vector<KyPointer<KyObject>>;

class KyPSysMeshEmitter : public KyPSysEmitter {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    // Held, and saved with the emitter: a tree or a mesh-update modifier
    // may hold them too, or nothing else.
    KyPSysObjectList m_kMeshes;
    uint32_t m_uiVelocitySource = 0, m_uiEmissionSource = 0;
    KyPoint3 m_kMeshEmitAxis{1, 0, 0};
};

class KyPSysRotationModifier : public KyPSysModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    // Files before 20.0.0.2: the target's rotation speeds become the
    // initial speed (the system calls it when it adds the modifier).
    void AdjustOlderSpeeds();

    float m_fInitialRotSpeed = 0, m_fInitialRotSpeedVar = 0, m_fInitialRotAngle = 0, m_fInitialRotAngleVar = 0;
    KyPoint3 m_kInitialAxis{1, 0, 0};
    bool m_bRandomInitialAxis = true;
    bool m_bRandomRotSpeedSign = false;
    bool m_bOlderFile = false;  // not stored
};

class KyPSysGrowFadeModifier : public KyPSysModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    float m_fGrowTime = 0;
    uint16_t m_usGrowGeneration = 0;
    float m_fFadeTime = 0;
    uint16_t m_usFadeGeneration = 0;
};

class KyPSysSpawnModifier : public KyPSysModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    uint16_t m_usNumSpawnGenerations = 0;
    float m_fPercentageSpawned = 0;
    uint16_t m_usMinNumToSpawn = 0, m_usMaxNumToSpawn = 0;
    float m_fSpawnSpeedChaos = 0, m_fSpawnDirChaos = 0, m_fLifeSpan = 0, m_fLifeSpanVar = 0;
};

class KyPSysAgeDeathModifier : public KyPSysModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    bool m_bSpawnOnDeath = false;
    KyPSysSpawnModifier* m_pkSpawnModifier = nullptr;
};

class KyPSysBoundUpdateModifier : public KyPSysModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    uint16_t m_usUpdateSkip = 0;
};

class KyPSysColorModifier : public KyPSysModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    KyPointer<KyColorData> m_spColorData;
};

class KyPSysPositionModifier : public KyPSysModifier {
    KY_DECLARE_RTTI
};

class KyPSysMeshUpdateModifier : public KyPSysModifier {
    KY_DECLARE_RTTI
public:
    // Always sorted last of the usual modifiers.
    static constexpr uint32_t kOrder = 6500;
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    KyPSysObjectList m_kMeshes;
};

class KyPSysColliderManager;

class KyPSysCollider : public KyObject {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;

    float m_fBounce = 1.0f;
    bool m_bSpawnOnCollide = false, m_bDieOnCollide = false;
    KyPSysSpawnModifier* m_pkSpawnModifier = nullptr;
    KyPSysColliderManager* m_pkParent = nullptr;
    KyPointer<KyPSysCollider> m_spNext;

protected:
    KyPSysCollider() = default;
};

class KyPSysPlanarCollider : public KyPSysCollider {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    KyAVObject* m_pkColliderObject = nullptr;
    float m_fWidth = 1.0f, m_fHeight = 1.0f;
    KyPoint3 m_kXAxis{1, 0, 0}, m_kYAxis{0, 1, 0};
};

class KyPSysSphericalCollider : public KyPSysCollider {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    KyAVObject* m_pkColliderObject = nullptr;
    float m_fRadius = 1.0f;
};

class KyPSysColliderManager : public KyPSysModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    KyPointer<KyPSysCollider> m_spFirstCollider;
};

// Forces: an object (plain) and an axis, read in the stored order.
class KyPSysGravityModifier : public KyPSysModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    KyAVObject* m_pkGravityObject = nullptr;
    KyPoint3 m_kGravityAxis;
    float m_fDecay = 0, m_fStrength = 1.0f;
    uint32_t m_uiForceType = 0;
    float m_fTurbulence = 0, m_fTurbulenceScale = 1.0f;
};

class KyPSysDragModifier : public KyPSysModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    KyAVObject* m_pkDragObject = nullptr;
    KyPoint3 m_kDragAxis;
    float m_fPercentage = 0.05f, m_fRange = 3.4028235e38f, m_fRangeFalloff = 3.4028235e38f;
};

class KyPSysBombModifier : public KyPSysModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    KyAVObject* m_pkBombObject = nullptr;
    KyPoint3 m_kBombAxis;
    float m_fDecay = 0, m_fDeltaV = 0;
    uint32_t m_uiDecayType = 0, m_uiSymmType = 0;
};

class KyPSysFieldModifier : public KyPSysModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    KyAVObject* m_pkFieldObject = nullptr;
    float m_fMagnitude = 0, m_fAttenuation = 0;
    bool m_bUseMaxDistance = false;
    float m_fMaxDistance = 0;

protected:
    KyPSysFieldModifier() = default;
};

// A field with one direction (vortex, gravity field).
class KyPSysDirectedFieldModifier : public KyPSysFieldModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    KyPoint3 m_kDirection;

protected:
    KyPSysDirectedFieldModifier() = default;
};

class KyPSysVortexFieldModifier : public KyPSysDirectedFieldModifier {
    KY_DECLARE_RTTI
};

class KyPSysGravityFieldModifier : public KyPSysDirectedFieldModifier {
    KY_DECLARE_RTTI
public:
    KyPSysGravityFieldModifier() { m_kDirection = KyPoint3{0, -1, 0}; }
};

// A field with one float (turbulence frequency, radial factor).
class KyPSysScalarFieldModifier : public KyPSysFieldModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    float m_fValue = 0;  // Frequency, or RadialFactor

protected:
    KyPSysScalarFieldModifier() = default;
};

class KyPSysTurbulenceFieldModifier : public KyPSysScalarFieldModifier {
    KY_DECLARE_RTTI
};

class KyPSysRadialFieldModifier : public KyPSysScalarFieldModifier {
    KY_DECLARE_RTTI
};

class KyPSysDragFieldModifier : public KyPSysFieldModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    bool m_bUseDirection = false;
    KyPoint3 m_kDirection;
};

class KyPSysAirFieldModifier : public KyPSysFieldModifier {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    // Keeps the direction as given and its unit copy ((1, 0, 0) for a
    // direction too short to scale).
    void SetDirection(const KyPoint3& direction);

    KyPoint3 m_kDirection{-1, 0, 0};
    KyPoint3 m_kUnitDirection{-1, 0, 0};  // not stored
    float m_fAirFriction = 0, m_fInheritVelocity = 0;
    bool m_bInheritRotation = false, m_bAuxiliaryFlag = false, m_bEnableSpread = false;
    float m_fSpread = 0;
};

// ---- Systems and their data

class KyPSysData : public KyParticlesData {
    KY_DECLARE_RTTI
public:
    struct ParticleInfo {
        KyPoint3 m_kVelocity;
        float m_fAge = 0, m_fLifeSpan = 0, m_fLastUpdate = 0;
        uint16_t m_usGeneration = 0, m_usCode = 0;
        bool operator==(const ParticleInfo&) const = default;
    };

    KyPSysData() = default;
    ~KyPSysData() override = default;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;

    // One record per vertex (the capacity).
    std::vector<ParticleInfo, tov::StdAllocator<ParticleInfo>> m_kParticles;
    bool m_bHasRotationSpeeds = false;
    std::vector<float, tov::StdAllocator<float>> m_kRotationSpeeds;
    uint16_t m_usNumAddedParticles = 0, m_usAddedParticlesBase = 0;
};

class KyMeshPSysData : public KyPSysData {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;

    KyPointer<KyNode> m_spParticleMeshes;
    bool m_bFillPoolsOnLoad = false;
    uint32_t m_uiDefaultPoolSize = 0;
    uint32_t m_uiNumGenerations = 1;
};

class KyParticleSystem : public KyParticles {
    KY_DECLARE_RTTI
public:
    KyParticleSystem() = default;
    ~KyParticleSystem() override = default;

    // Before the first modifier of greater Order (equal orders keep the
    // order they came in); sets its target. A null modifier is skipped.
    void AddModifier(KyPSysModifier* modifier);
    uint32_t GetModifierCount() const { return static_cast<uint32_t>(m_kModifiers.size()); }
    KyPSysModifier* GetModifierAt(uint32_t index) const {
        return index < m_kModifiers.size() ? m_kModifiers[index].Get() : nullptr;
    }
    KyPSysData* GetPSysData() const { return KyDynamicCast<KyPSysData>(GetModelData()); }

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;

    bool m_bWorldSpace = true;

private:
    std::vector<KyPointer<KyPSysModifier>> m_kModifiers;
    // Not stored; compared by IsEqual as the older system did.
    bool m_bUnstored = false;
};

class KyMeshParticleSystem : public KyParticleSystem {
    KY_DECLARE_RTTI
};
