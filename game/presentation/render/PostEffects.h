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
// The same with the name's handle made already (a handle of that text).
bool Set(const char* name, const KyFixedString& handle, const void* bytes, uint32_t size);
// The bytes last set for a name, or null.
const std::vector<uint8_t>* Find(const char* name);
void Clear();
}  // namespace post_effect_constants

// The values the manager hands the depth-of-field effect every tick (its
// passes read them): the defaults are the effect's before the first tick.
struct PostEffectDepthOfFieldValues {
    float focalPoint = 1000.0f;  // the manager's focal fade
    float nearPlane = 200.0f;    // >= 0: the manager makes a negative 1
    float farFade = 300.0f;      // >= 0: the manager makes a negative 1
    float strength = 0.0f;       // the manager's strength fade; >= 0
    float nearBlur = 1.0f;       // the manager's near blur
    float farBlur = 1.0f;        // the manager's far blur
    float rangeW = 1.0f;         // the manager's range w, passed on with the range
    bool diagnostic = false;     // "PostEffect.DOFDiagnostic" or a script
};

// The colour correction's values the manager fades.
struct PostEffectColorCorrectValues {
    float saturation = 1.0f;                             // the saturation fade
    std::array<float, 3> color{1.0f, 1.0f, 1.0f};        // the colour fade, rest (1, 1, 1)
    std::array<float, 3> secondColor{0.0f, 0.0f, 0.0f};  // the second colour fade, rest as made
};

class PostEffect : public KySharedObject {
public:
    PostEffect(PostEffectsStep* step, PostEffectTargets* targets);
    ~PostEffect() override;

    // enabled := usable and `enabled`; OnEnableChanged when that changes.
    void SetEnabled(bool enabled);
    // The crowd blur answers from its crowd, not the flag.
    virtual bool IsEnabled() const { return m_bEnabled; }
    // Draws the effect of the input texture.
    virtual void Apply(KyTexture* input) = 0;
    // True when the effect would change nothing.
    virtual bool IsPassThrough() const { return false; }
    virtual void OnEnableChanged() {}
    virtual void OnPriorityChanged() {}
    // The values the manager drives in the depth-of-field and colour
    // correction effects; null in every other effect.
    virtual PostEffectDepthOfFieldValues* GetDepthOfFieldValues() { return nullptr; }
    virtual PostEffectColorCorrectValues* GetColorCorrectValues() { return nullptr; }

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
    // The names the effect's passes set, each made once: a name made for
    // every constant of every pass was a lock and a search of the string
    // table each time.
    // The handle of a name (made and kept the first time).
    const KyFixedString& ConstantName(const char* name);

    std::vector<KyFixedString> m_kConstantNames;
    size_t m_uiNextConstantName = 0;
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
    static constexpr const char* kColorCorrectName = "PostEffectColorCorrect";

    PostEffectTargets* m_pkTargets;
    KyFixedString m_kColorCorrectName{kColorCorrectName};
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
    // Makes one effect on the step; null when it cannot.
    using EffectFactory = std::function<PostEffect*(PostEffectsStep* step, PostEffectTargets* targets)>;

    // Settings defaults.
    static constexpr float kDefaultFocalPoint = 1000.0f;
    static constexpr float kDefaultNearPlane = 200.0f;
    static constexpr float kDefaultFocalWidth = 500.0f;
    static constexpr float kDefaultFarFade = 300.0f;
    static constexpr float kDefaultBlur = 1.0f;

    // Every slot has its factory (a test may empty one).
    PostEffectManager();
    ~PostEffectManager();
    static PostEffectManager* Get();

    void SetSettingsReader(SettingsReader reader) { m_fnSettings = std::move(reader); }
    // Before SetStep; an empty factory leaves the slot empty.
    void SetEffectFactory(Slot slot, EffectFactory factory) { m_afnFactories[slot] = std::move(factory); }
    // Makes the effects on the step, reads their settings, points the fades
    // at them, sets which are on and the priorities.
    void SetStep(PostEffectsStep* step);
    PostEffectsStep* GetStep() const { return m_pkStep; }
    void ReleaseEffects();
    PostEffect* GetEffect(Slot slot) const { return m_aspEffects[slot]; }
    PostEffectBloom* GetBloom() const;
    PostEffectGlow* GetGlow() const;
    // The effects of the chain in their slots (tests give their own); the
    // fades are pointed at them again.
    void SetEffect(Slot slot, PostEffect* effect);
    // Glow, bloom, depth of field, colour correction, zoom-in blur and
    // distortion as given; the crowd blur on, the inverse screen and camera
    // filter off.
    void SetEffectsEnabled(bool glow, bool bloom, bool depthOfField, bool colorCorrect, bool zoom, bool distortion);
    void SetPriorities();
    // Steps every fade by dt seconds and hands the depth-of-field values on.
    void Update(float dt);
    // Makes 0xECFE0012-0x1B again (also after a device reset).
    bool CreateEffectTargets();

    // Settings.
    bool ReadBool(const char* key, bool fallback) const;
    float ReadFloat(const char* key, float fallback) const;
    void ReadSettings();

    // ---- Script operations (nothing without the addressed effect; a
    // number that is not finite starts nothing).
    void Bloom(float strength, float threshold, float seconds);
    void BloomFade(float strength, float threshold, float in, float hold, float out);
    void DOFStrength(float value, float seconds);
    void DOFFocus(float value, float seconds);
    // Range w becomes 1.
    void DOFParams(float nearPlane, float farFade);
    void DOFSplit(float nearBlur, float farBlur);
    void DOFDiagnostic(bool on);
    void Saturate(float value, float seconds);
    void SaturateFade(float value, float in, float hold, float out);
    // From the colour now to the colour, held, and back to (1, 1, 1).
    void ColorFade(float red, float green, float blue, float in, float hold, float out);
    void StoreAndSetGlow(bool enable, float strength);
    void StoreAndSetBloom(bool enable, float strength, float threshold);
    void StoreAndSetDOF(bool enable, float strength, float rangeW, float focalPoint, float nearPlane, float farFade);
    void StoreAndSetColorCorrect(bool enable);
    void StoreAndSetDistortion(bool enable);
    void StoreAndSetCrowdBlur(bool enable, float strength);
    // The script's binding: stores the entity and binds the display-ratio
    // adjuster to it (the venue's textures); the invalid id unbinds.
    void SetEntityID(tun::EntityID entity);
    tun::EntityID GetEntityID() const { return m_boundEntity; }
    void RestorePostEffects();
    // Back to the configured values at once, the script's effects off.
    void ResetPostEffects();
    // The song game's fade of the whole picture's effects: in, the bloom
    // strength goes to its configured value over `time`; out, to 0.
    void FadePostEffects(float time, bool in);
    // The entities the effects follow: bound unless one is bound already
    // (the display-ratio adjuster then asks for the venue's textures);
    // released.
    void BindEntity(tun::EntityID entity);
    void ReleaseEntities() { m_boundEntity = tun::kInvalidEntityID; }

    // The fades the script's generic records reach.
    enum FadeId : uint32_t {
        kBloomStrengthFade, kBloomThresholdFade, kGlowStrengthFade, kDOFStrengthFade, kDOFFocalFade, kSaturationFade
    };
    // Null when its effect does not exist.
    PostEffectFade* FindFade(FadeId id);
    // A script's record: refused when a number is not finite; times below 0
    // are 0, strengths below 0 are 0 and the threshold is held to [0, 0.99].
    bool SetFade(FadeId id, const PostEffectFade& values);
    // The colour fade (null, false without the colour correction).
    PostEffectColorFade* FindColorFade();
    bool SetColorFade(const PostEffectColorFade& values);

    // The depth-of-field range values the manager keeps.
    struct DepthRange {
        float nearPlane = kDefaultNearPlane;
        float focalWidth = kDefaultFocalWidth;
        float farFade = kDefaultFarFade;
        float rangeW = 0.0f;
        float nearBlur = kDefaultBlur;
        float farBlur = kDefaultBlur;
    };
    const DepthRange& GetDepthRange() const { return m_kDepth; }
    // Refused, false, when a number is not finite or the effect is missing.
    bool SetDepthRange(const DepthRange& range);
    float GetFocalPoint() const { return m_fFocalPoint; }

    const PostEffectFade& GetBloomStrengthFade() const { return m_kBloomStrength; }
    const PostEffectFade& GetBloomThresholdFade() const { return m_kBloomThreshold; }
    const PostEffectFade& GetSaturationFade() const { return m_kSaturation; }
    const PostEffectColorFade& GetSecondColorFade() const { return m_kSecondColor; }

private:
    // The finishing effects' factories.
    void MakeFinishFactories();
    // Starts a fade to `value` over `seconds` that stays there.
    static void FadeTo(PostEffectFade& fade, float value, float seconds);
    static void Pulse(PostEffectFade& fade, float value, float in, float hold, float out);
    // Points the fades at the effects' values (start and rest from them).
    void PointFades();
    PostEffectDepthOfFieldValues* DepthValues() const;
    PostEffectColorCorrectValues* ColorValues() const;

    std::array<KyPointer<PostEffect>, kEffectCount> m_aspEffects;
    std::array<EffectFactory, kEffectCount> m_afnFactories;
    PostEffectsStep* m_pkStep = nullptr;
    SettingsReader m_fnSettings;
    PostEffectFade m_kDOFStrength;
    PostEffectFade m_kDOFFocal;
    PostEffectFade m_kBloomStrength;
    PostEffectFade m_kBloomThreshold;
    PostEffectFade m_kSaturation;
    PostEffectColorFade m_kColor;
    PostEffectColorFade m_kSecondColor;
    PostEffectFade m_kGlowStrength;
    float m_fFocalPoint = kDefaultFocalPoint;
    DepthRange m_kDepth;
    tun::EntityID m_boundEntity = tun::kInvalidEntityID;
    bool m_bResetRegistered = false;
};

class PostEffectsService : public tov::ISystemService {
    TOV_DECLARE_CLASS(PostEffectsService, 0x1009816)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 2000;
    // The setting that has the main service create the service when true
    // (default false).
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
