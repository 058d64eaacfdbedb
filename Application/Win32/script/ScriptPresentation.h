// The neighbours of the presentation built-ins: the post-effect controller,
// the crowd, the show lights, the game camera service, the core camera
// service, the render frame and the animation service. Every body here is
// the null object, doing nothing and answering the neutral value (no
// controller, no crowd, no camera record); the program's presentation
// (ProgramPresentation.h) gives the ones whose systems are built.
//
// Index: [Post effects] [Crowd] [Show lights] [Cameras] [Animation]
#pragma once

#include <cstdint>

#include "tov/Math/Color.h"
#include "tov/Math/Point2.h"
#include "tov/Math/Point3.h"
#include "tov/Strings/utf8string.h"

// The effect objects the controller may hold.
enum class TQPostEffect : uint8_t {
    kBloom,
    kGlow,
    kZoomInBlur,
    kColorCorrection,
    kDepthOfField,
    kDistortion,
    kCrowdBlur,
    kFurtherA,  // the two further effects the restore switches off
    kFurtherB,
};

// The animated values that fade records drive.
enum class TQPostValue : uint8_t {
    kBloomA,
    kBloomB,
    kSaturation,
    kDepthStrength,
    kDepthFocus,
    kGlowStrength,
    kZoomAmountA,
    kZoomAmountB,
    kCrowdBlurAmount,
};

// A fade record as the controller animates it; every field in seconds or
// the value's own unit.
struct TQFadeRecord {
    float value = 0.0f;      // the animated value now
    float remaining = 0.0f;  // counted down by the controller
    float start = 0.0f;
    float target = 0.0f;
    float end = 0.0f;  // where the value settles after the hold and fall
    float rise = 0.0f;
    float hold = 0.0f;
    float fall = 0.0f;
};

// The colour's record: one fade record per channel with the same times.
struct TQColorFadeRecord {
    TQFadeRecord red, green, blue;
};

// Depth of field's fixed parameters.
struct TQDepthParameters {
    float nearValue = 0.0f;
    float farValue = 0.0f;
    float third = 1.0f;
    float splitA = 0.0f;
    float splitB = 0.0f;
};

class ITQScriptPresentation {
public:
    virtual ~ITQScriptPresentation() = default;

    //===-- [Post effects] ------------------------------------------------===//
    // The post-effects service and its controller exist.
    virtual bool HasPostEffects() { return false; }
    virtual bool HasEffect(TQPostEffect effect) { return false; }
    virtual bool IsEffectOn(TQPostEffect effect) { return false; }
    virtual void SetEffectOn(TQPostEffect effect, bool on) {}
    // False without the controller.
    virtual bool GetFade(TQPostValue value, TQFadeRecord& record) { return false; }
    virtual void SetFade(TQPostValue value, const TQFadeRecord& record) {}
    virtual bool GetColorFade(TQColorFadeRecord& record) { return false; }
    virtual void SetColorFade(const TQColorFadeRecord& record) {}
    virtual TQDepthParameters GetDepthParameters() { return {}; }
    virtual void SetDepthParameters(const TQDepthParameters& parameters) {}
    virtual void SetDepthDiagnostic(bool on) {}
    virtual tov::Point2 GetZoomCentre() { return {0.0f, 0.0f}; }
    virtual void SetZoomCentre(const tov::Point2& centre) {}
    // The entity whose view the effects follow; 0 none.
    virtual void SelectEntity(uint64_t entityId) {}

    //===-- [Crowd] -------------------------------------------------------===//
    // The crowd singleton, made on first use; false when none can be made.
    virtual bool HasCrowd() { return false; }
    // Attaches the crowd's scene once; later calls keep the first attachment.
    virtual void AttachCrowdScene() {}
    virtual void ClearCrowd() {}
    // Loads the models when there are none, else places the fans.
    virtual void CreateFans(int32_t crowdType) {}
    virtual void DeleteFans() {}
    virtual void RestartFans() {}
    virtual void Relight() {}
    virtual void RegisterCrowdHandler(uint64_t entityId) {}
    virtual void UnregisterCrowdHandler(uint64_t entityId) {}
    virtual void UpdateExcitement(float delta) {}
    virtual void SetDensityCaps(float a, float b) {}
    virtual void RequestClapping(float a, float b) {}
    virtual void SetStreamingSuspended(bool suspended) {}

    //===-- [Show lights] -------------------------------------------------===//
    // Makes the system when there is none; false when that fails.
    virtual bool EnsureShowLights() { return false; }
    // The four set-up steps in order.
    virtual void InitShowLights() {}
    virtual void ClearShowLights() {}
    virtual void ResetShowLights() {}
    virtual void SetShowRunning(bool running) {}
    virtual void ForceSection(const tov::utf8string& section) {}
    virtual void ForceDimmer(float level) {}

    //===-- [Cameras] -----------------------------------------------------===//
    // Debug-camera slots 1..3 of the game camera service.
    virtual void SetDebugCameraModelName(int32_t slot, const tov::utf8string& name) {}
    virtual bool ActivateDebugCamera(int32_t slot) { return false; }
    virtual bool DeactivateDebugCamera(int32_t slot) { return false; }
    virtual bool IsDebugCameraActive(int32_t slot) { return false; }
    virtual void SetDebugCameraEnabled(int32_t slot, bool enabled) {}
    virtual void DisableDebugCamera(int32_t slot) {}
    virtual uint64_t GetDebugCameraEntity(int32_t slot) { return 0; }
    virtual uint64_t GetSlotCameraEntity(int32_t slot) { return 0; }
    // The core camera service's camera of the entity projects the point:
    // viewport coordinates 0..1 in front, the largest float behind; false
    // when the entity has no camera record.
    virtual bool ProjectWithCamera(uint64_t cameraEntity, const tov::Point3& point,
                                   tov::Point2& screen) {
        return false;
    }
    // The session render click's camera background.
    virtual void SetCameraBackground(uint64_t entityId) {}

    //===-- [Animation] ---------------------------------------------------===//
    virtual void PlayWeightedAnimation(uint64_t entityId, const tov::utf8string& sequence, float a,
                                       float b) {}
    virtual void ModifyAnimationWeight(uint64_t entityId, const tov::utf8string& sequence,
                                       float weight) {}
};

// What the store-and-set built-ins remember for the restore, for the whole
// process; false and 0 before the first store.
struct TQStoredPostEffects {
    bool bloomOn = false;
    float bloomA = 0.0f, bloomB = 0.0f;
    bool glowOn = false;
    float glowStrength = 0.0f;
    bool zoomOn = false;
    float zoomA = 0.0f, zoomB = 0.0f;
    tov::Point2 zoomCentre{0.0f, 0.0f};
    bool depthOn = false;
    float depthStrength = 0.0f, depthFocus = 0.0f;
    TQDepthParameters depth;
    bool colorCorrectionOn = false;
    bool distortionOn = false;
    bool crowdBlurOn = false;
    float crowdBlurAmount = 0.0f;
};
TQStoredPostEffects& TQGetStoredPostEffects();
