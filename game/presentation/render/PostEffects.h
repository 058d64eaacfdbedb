// The post effects: PostEffect (the base of every effect and its pass
// helpers), PostEffectsStep (the render step that runs the enabled effects
// in priority order, ping-ponging between two full-size targets, the last
// one writing the step's output), PostEffectManager (the effects, their
// settings, their fades, the operations scripts drive and their store) and
// PostEffectsService (the service that steps the fades).
//
// A pass binds a target, puts textures into the shared quad's shader maps,
// sets named global shader constants and draws the quad. The chain: the
// first effect reads the scene texture and writes B, the next reads B and
// writes A, and the last writes the output; with nothing to draw the scene
// texture is copied to the output unchanged.
//
// Numbers from settings and scripts are outside input: NaN and infinite
// values are refused (a setting keeps its default, a fade does not start),
// negative times count as 0, the bloom threshold is held to [0, 0.99] and
// strengths below 0 are 0.
//
// Main (drawing) thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "game/presentation/render/PostEffectTargets.h"
#include "runtime/tun/Ids.h"
#include "tov/Services/ISystemService.h"

class KyRenderTargetGroup;
class PostEffectsStep;

// Named global shader constants: the bytes of each name stay put, and the
// shader factory's record of the name points at them.
namespace post_effect_constants {
// False when the name is not a registered shader constant (the bytes are
// kept all the same, for the next program that registers it).
bool Set(const char* name, const void* bytes, uint32_t size);
// The bytes last set for a name, or null.
const std::vector<uint8_t>* Find(const char* name);
void Clear();
}  // namespace post_effect_constants

class PostEffect : public KySharedObject {
public:
    PostEffect(PostEffectsStep* step, PostEffectTargets* targets);
    ~PostEffect() override;

    // enabled := usable and `enabled`; OnEnableChanged when that changes.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_bEnabled; }
    // Draws the effect of the input texture.
    virtual void Apply(KyTexture* input) = 0;
    // True when the effect would change nothing.
    virtual bool IsPassThrough() const { return false; }
    virtual void OnEnableChanged() {}
    virtual void OnPriorityChanged() {}

    const KyFixedString& GetName() const { return m_kName; }
    bool IsUsable() const { return m_bUsable; }
    int32_t GetPriority() const { return m_iPriority; }
    // A change marks the step for sorting and calls OnPriorityChanged.
    void SetPriority(int32_t priority);

protected:
    void SetName(const char* name) { m_kName = KyFixedString(name); }
    // A missing material or target: the effect stays off.
    void SetUnusable();
    // Binds a target (clear mode 0) and, inside a frame, the screen-space
    // camera; false without the group.
    bool BeginTarget(KyRenderTargetGroup* group, uint32_t clearMode = 0);
    bool BeginTarget(uint32_t id) { return BeginTarget(m_pkTargets->GetGroup(id)); }
    // The step's next target (ping-pong or output).
    bool BeginNextTarget();
    void SetTexture(uint32_t slot, KyTexture* texture);
    void ApplyMaterial(KyMaterial* material);
    // Draws the quad, counts the pass, and ends the group unless the step
    // writes its final output.
    void Draw();
    void SetConstant(const char* name, const void* bytes, uint32_t size);
    void SetConstant(const char* name, float value) { SetConstant(name, &value, sizeof(value)); }

    PostEffectsStep* m_pkStep;
    PostEffectTargets* m_pkTargets;

private:
    KyFixedString m_kName{"PostEffect"};
    bool m_bEnabled = false;
    bool m_bUsable = true;
    int32_t m_iPriority = 0;
};

class PostEffectsStep : public KyRenderStep {
public:
    static const KyRTTI ms_RTTI;
    static constexpr const char* kName = "PostEffectsStep";

    explicit PostEffectsStep(PostEffectTargets* targets);
    ~PostEffectsStep() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    bool SetOutputRenderTargetGroup(KyRenderTargetGroup* group) override;
    KyRenderTargetGroup* GetOutputRenderTargetGroup() override { return m_spOutput; }
    uint32_t GetNumObjectsDrawn() const override { return m_uiPassCount; }
    float GetCullTime() const override { return 0.0f; }
    float GetRenderTime() const override { return m_fDuration; }
    void Perform() override;

    // Effects add themselves on construction.
    void AddEffect(PostEffect* effect);
    void RemoveAllEffects();
    const std::vector<KyPointer<PostEffect>>& GetEffects() const { return m_kEffects; }
    void MarkForSort() { m_bResort = true; }
    bool NeedsSort() const { return m_bResort; }

    // For the effects' passes.
    KyRenderTargetGroup* NextTarget();
    bool IsWritingOutput() const { return m_bToOutput; }
    bool IsBusy() const { return m_bBusy; }
    void CountPass() { ++m_uiPassCount; }
    uint32_t GetPassCount() const { return m_uiPassCount; }
    KyTexture* GetCurrentTexture() const { return m_spCurrent; }
    PostEffectTargets* GetTargets() const { return m_pkTargets; }
    // Runs Perform's chain without the renderer's timing (the pass count
    // restarts).
    void RunChain();

private:
    PostEffectTargets* m_pkTargets;
    KyPointer<KyRenderTargetGroup> m_spOutput;
    std::vector<KyPointer<PostEffect>> m_kEffects;
    KyPointer<KyTexture> m_spCurrent;
    float m_fDuration = 0.0f;
    uint32_t m_uiPassCount = 0;
    uint32_t m_uiPingPong = 0;
    bool m_bBusy = false;
    bool m_bToOutput = false;
    bool m_bResort = false;
};

// A parameter's fade: to the peak over the fade-in, held, then back to the
// rest value over the fade-out. Remaining <= 0 holds the rest value.
struct PostEffectFade {
    float* target = nullptr;
    float remaining = -1.0f;
    float start = 0.0f, peak = 0.0f, rest = 0.0f;
    float in = 0.0f, hold = 0.0f, out = 0.0f;
    void Step(float dt);
    // The envelope's weight at remaining r.
    float Weight(float r) const;
};

struct PostEffectColorFade {
    float* target = nullptr;  // three floats
    float remaining = -1.0f;
    std::array<float, 3> start{}, peak{}, rest{1.0f, 1.0f, 1.0f};
    float in = 0.0f, hold = 0.0f, out = 0.0f;
    void Step(float dt);
};

class PostEffectBloom;
class PostEffectGlow;

class PostEffectManager {
public:
    enum Slot : uint32_t {
        kBloom, kGlow, kZoomInBlur, kColorCorrect, kDepthOfField, kDistortion, kCameraFilter, kCrowdBlur,
        kSplitScreen, kInverseScreen, kEffectCount
    };
    // Reads a setting's text; false when it is not set.
    using SettingsReader = std::function<bool(const char* key, std::string& value)>;

    PostEffectManager();
    ~PostEffectManager();
    static PostEffectManager* Get();

    void SetSettingsReader(SettingsReader reader) { m_fnSettings = std::move(reader); }
    // Makes the effects on the step, reads their settings, points the fades
    // at them and sets the priorities.
    void SetStep(PostEffectsStep* step);
    PostEffectsStep* GetStep() const { return m_pkStep; }
    void ReleaseEffects();
    PostEffect* GetEffect(Slot slot) const { return m_aspEffects[slot]; }
    PostEffectBloom* GetBloom() const;
    PostEffectGlow* GetGlow() const;
    // The effects of the chain in their slots (tests give their own).
    void SetEffect(Slot slot, PostEffect* effect) { m_aspEffects[slot] = effect; }
    void SetPriorities();
    // Steps every fade by dt seconds.
    void Update(float dt);
    // Makes 0xECFE0012-0x1B again (also after a device reset).
    bool CreateEffectTargets();

    // Settings.
    bool ReadBool(const char* key, bool fallback) const;
    float ReadFloat(const char* key, float fallback) const;
    void ReadSettings();

    // ---- Script operations (nothing without the addressed effect).
    void Bloom(float strength, float threshold, float seconds);
    void BloomFade(float strength, float threshold, float in, float hold, float out);
    void StoreAndSetGlow(bool enable, float strength);
    void StoreAndSetBloom(bool enable, float strength, float threshold);
    void StoreAndSetColorCorrect(bool enable);
    void StoreAndSetDistortion(bool enable);
    void StoreAndSetCrowdBlur(bool enable, float strength);
    void SetEntityID(tun::EntityID entity) { m_boundEntity = entity; }
    tun::EntityID GetEntityID() const { return m_boundEntity; }
    void RestorePostEffects();
    // Back to the configured values at once, the script's effects off.
    void ResetPostEffects();
    // The song game's fade of the whole picture's effects: in, the bloom
    // strength goes to its configured value over `time`; out, to 0.
    void FadePostEffects(float time, bool in);
    // The entities the effects follow: bound unless one is bound already;
    // released.
    void BindEntity(tun::EntityID entity) {
        if (m_boundEntity == tun::kInvalidEntityID) m_boundEntity = entity;
    }
    void ReleaseEntities() { m_boundEntity = tun::kInvalidEntityID; }

    // The fades the script's generic records reach.
    enum FadeId : uint32_t { kBloomStrengthFade, kBloomThresholdFade, kGlowStrengthFade };
    // Null when its effect does not exist.
    PostEffectFade* FindFade(FadeId id);
    // A script's record: refused when a number is not finite; times below 0
    // are 0, strengths below 0 are 0 and the threshold is held to [0, 0.99].
    bool SetFade(FadeId id, const PostEffectFade& values);

    const PostEffectFade& GetBloomStrengthFade() const { return m_kBloomStrength; }
    const PostEffectFade& GetBloomThresholdFade() const { return m_kBloomThreshold; }

private:
    // Starts a fade to `value` over `seconds` that stays there.
    static void FadeTo(PostEffectFade& fade, float value, float seconds);
    static void Pulse(PostEffectFade& fade, float value, float in, float hold, float out);

    std::array<KyPointer<PostEffect>, kEffectCount> m_aspEffects;
    PostEffectsStep* m_pkStep = nullptr;
    SettingsReader m_fnSettings;
    PostEffectFade m_kBloomStrength;
    PostEffectFade m_kBloomThreshold;
    PostEffectFade m_kGlowStrength;
    tun::EntityID m_boundEntity = tun::kInvalidEntityID;
    bool m_bResetRegistered = false;
};

class PostEffectsService : public tov::ISystemService {
    TOV_DECLARE_CLASS(PostEffectsService, 0x1009816)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 2000;
    // The setting that makes the main service create the service at all.
    static constexpr const char* kEnableSetting = "PostEffect.PostEffect";

    PostEffectsService();
    ~PostEffectsService() override;
    int32_t OnPreInit() override { return tov::kPreInitSucceeded; }
    int32_t OnInit() override;
    // The fades, by the game clock's time since the last tick.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "PostEffectsService"; }

    PostEffectManager* GetPostEffectManager() const { return m_pkManager; }
    static PostEffectsService* GetInstance();

private:
    PostEffectManager* m_pkManager;
    double m_dLastTime = -1.0;
};
