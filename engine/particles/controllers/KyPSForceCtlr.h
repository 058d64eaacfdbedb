// KyPSForceCtlr: the base of the controllers that drive one force of a
// particle system, found by name among the forces of the system's first
// forces step (the first of that name). The name is streamed; the force is
// resolved after loading, at every retarget, and mapped on cloning. A
// concrete controller may ask for a class of force. Main thread.
#pragma once

#include "engine/animation/controllers/KyInterpController.h"
#include "tov/Strings/InternedString.h"

class KyPSForce;
class KyPSParticleSystem;

class KyPSForceCtlr : public KySingleInterpController {
    KY_DECLARE_RTTI
public:
    ~KyPSForceCtlr() override = default;

    const KyFixedString& GetForceName() const { return m_kForceName; }
    // Resolves the force again.
    void SetForceName(const KyFixedString& name);
    KyPSForce* GetForce() const { return m_pkForce; }
    KyPSParticleSystem* GetTargetSystem() const;
    // The system's force of that name: the first in its simulator's first
    // forces step; null without either.
    static KyPSForce* FindForce(const KyPSParticleSystem* system, const KyFixedString& name);

    // A particle system, a name, a target, and a force of that name of the
    // class the controller drives.
    bool InterpTargetIsCorrectType(KyObjectNET* target) const override;
    void SetTarget(KyObjectNET* target) override;

    void LoadBinary(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

protected:
    KyPSForceCtlr() = default;
    void CopyMembers(KyPSForceCtlr* clone, KyCloneContext& context);
    void ResolveForce();
    // Whether the controller drives this force's class; any force here.
    virtual bool AcceptsForce(const KyPSForce* force) const;

    KyFixedString m_kForceName;
    KyPSForce* m_pkForce = nullptr;  // the target system's; not counted
};
