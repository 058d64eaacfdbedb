// The program's presentation for the script built-ins: the post-effect
// operations over the post-effects service's manager (nothing without the
// service) and the show lights over their system. The crowd and cameras
// keep their null forms until their systems are built. Main thread.
#pragma once

#include "Application/Win32/script/ScriptPresentation.h"

class PostEffectManager;

class TQProgramPresentation : public ITQScriptPresentation {
public:
    bool HasPostEffects() override;
    bool HasEffect(TQPostEffect effect) override;
    bool IsEffectOn(TQPostEffect effect) override;
    void SetEffectOn(TQPostEffect effect, bool on) override;
    // Bloom strength and threshold, glow strength; false for the values of
    // effects that do not exist.
    bool GetFade(TQPostValue value, TQFadeRecord& record) override;
    void SetFade(TQPostValue value, const TQFadeRecord& record) override;
    void SelectEntity(uint64_t entityId) override;
    // The show lights' seven operations over the process-wide system.
    bool EnsureShowLights() override;
    void InitShowLights() override;
    void ClearShowLights() override;
    void ResetShowLights() override;
    void SetShowRunning(bool running) override;
    void ForceSection(const tov::utf8string& section) override;
    void ForceDimmer(float level) override;

    // The manager the operations reach (tests give their own); null: the
    // service's.
    void SetManager(PostEffectManager* manager) { m_pkManager = manager; }

private:
    PostEffectManager* Manager() const;
    PostEffectManager* m_pkManager = nullptr;
};
