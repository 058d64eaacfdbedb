// The program's presentation for the script built-ins: the post-effect
// operations over the post-effects service's manager (nothing without the
// service or the addressed effect). The crowd, show lights and cameras keep their null forms until
// their systems are built. Main thread.
#pragma once

#include "Application/Win32/script/ScriptPresentation.h"

class PostEffectManager;

class TQProgramPresentation : public ITQScriptPresentation {
public:
    bool HasPostEffects() override;
    bool HasEffect(TQPostEffect effect) override;
    bool IsEffectOn(TQPostEffect effect) override;
    void SetEffectOn(TQPostEffect effect, bool on) override;
    // Bloom strength and threshold, glow strength, the depth of field's
    // strength and focus, the saturation; false for the values of effects
    // that do not exist (and of the zoom-in and crowd blurs, which the
    // manager does not fade).
    bool GetFade(TQPostValue value, TQFadeRecord& record) override;
    void SetFade(TQPostValue value, const TQFadeRecord& record) override;
    bool GetColorFade(TQColorFadeRecord& record) override;
    void SetColorFade(const TQColorFadeRecord& record) override;
    // Near plane, far fade, range w and the near and far blurs.
    TQDepthParameters GetDepthParameters() override;
    void SetDepthParameters(const TQDepthParameters& parameters) override;
    void SetDepthDiagnostic(bool on) override;
    void SelectEntity(uint64_t entityId) override;

    // The manager the operations reach (tests give their own); null: the
    // service's.
    void SetManager(PostEffectManager* manager) { m_pkManager = manager; }

private:
    PostEffectManager* Manager() const;
    PostEffectManager* m_pkManager = nullptr;
};
