// KyPSEmitterCtlr: the base of the controllers that drive one emitter of a
// particle system, found by name among the system's emitters (the first of
// that name). The name is streamed; the emitter is resolved after loading,
// at every retarget, and mapped on cloning. Main thread.
#pragma once

#include "engine/animation/controllers/KyInterpController.h"
#include "tov/Strings/InternedString.h"

class KyPSEmitter;
class KyPSParticleSystem;

class KyPSEmitterCtlr : public KySingleInterpController {
    KY_DECLARE_RTTI
public:
    ~KyPSEmitterCtlr() override = default;

    const KyFixedString& GetEmitterName() const { return m_kEmitterName; }
    // Resolves the emitter again.
    void SetEmitterName(const KyFixedString& name);
    KyPSEmitter* GetEmitter() const { return m_pkEmitter; }
    KyPSParticleSystem* GetTargetSystem() const;

    // A particle system, a name, a target, and an emitter of that name.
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
    KyPSEmitterCtlr() = default;
    explicit KyPSEmitterCtlr(const KyFixedString& name) : m_kEmitterName(name) {}
    void CopyMembers(KyPSEmitterCtlr* clone, KyCloneContext& context);
    void ResolveEmitter();

    KyFixedString m_kEmitterName;
    KyPSEmitter* m_pkEmitter = nullptr;  // the target system's; not counted
};
