// The program's presentation for the script built-ins: the post-effect
// operations over the post-effects service's manager (nothing without the
// service or the addressed effect), the debug cameras over the game camera
// service, the camera background over the session's camera session
// (nothing without them), the show lights over their system and the crowd
// over the session's crowd system. Main thread.
#pragma once

#include "Application/Win32/script/ScriptPresentation.h"

class PostEffectManager;
class TQCameraService;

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
    // The zoom-in blur's centre is its parameters c and d.
    tov::Point2 GetZoomCentre() override;
    void SetZoomCentre(const tov::Point2& centre) override;
    // The crowd built-ins over the session's crowd (SessionCrowd.h): the
    // scene attachment puts the fans into the background view and shows
    // them; clearing hides them and takes them out.
    bool HasCrowd() override;
    void AttachCrowdScene() override;
    void ClearCrowd() override;
    void CreateFans(int32_t crowdType) override;
    void DeleteFans() override;
    void RestartFans() override;
    void RegisterCrowdHandler(uint64_t entityId) override;
    void UnregisterCrowdHandler(uint64_t entityId) override;
    void UpdateExcitement(float delta) override;
    void SetDensityCaps(float a, float b) override;
    void RequestClapping(float a, float b) override;
    void SetStreamingSuspended(bool suspended) override;

    // The show lights' seven operations over the process-wide system.
    bool EnsureShowLights() override;
    void InitShowLights() override;
    void ClearShowLights() override;
    void ResetShowLights() override;
    void SetShowRunning(bool running) override;
    void ForceSection(const tov::utf8string& section) override;
    void ForceDimmer(float level) override;

    // The game camera service's debug-camera slots (players 1..3).
    void SetDebugCameraModelName(int32_t slot, const tov::utf8string& name) override;
    bool ActivateDebugCamera(int32_t slot) override;
    bool DeactivateDebugCamera(int32_t slot) override;
    bool IsDebugCameraActive(int32_t slot) override;
    void SetDebugCameraEnabled(int32_t slot, bool enabled) override;
    void DisableDebugCamera(int32_t slot) override;
    uint64_t GetDebugCameraEntity(int32_t slot) override;
    uint64_t GetSlotCameraEntity(int32_t slot) override;
    void SetCameraBackground(uint64_t entityId) override;

    // The manager the operations reach (tests give their own); null: the
    // service's.
    void SetManager(PostEffectManager* manager) { m_pkManager = manager; }
    // The camera service the debug cameras reach (tests give their own);
    // null: the session's service manager's.
    void SetCameraService(TQCameraService* cameras) { m_pkCameras = cameras; }

private:
    PostEffectManager* Manager() const;
    TQCameraService* Cameras() const;
    PostEffectManager* m_pkManager = nullptr;
    TQCameraService* m_pkCameras = nullptr;
};
