// The post-effect chain, the manager and the service.
#include "game/presentation/render/PostEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>

#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "game/presentation/render/DisplayRatioAdjuster.h"
#include "game/presentation/render/PostEffectBloomGlow.h"
#include "game/presentation/render/PostEffectDepthOfField.h"
#include "game/presentation/render/PostEffectDistortion.h"
#include "game/presentation/render/PostEffectFinish.h"
#include "tov/Services/GameClock.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Services/ServiceManager.h"
#include "tov/System/PreciseTimer.h"

using namespace post_effect_ids;

namespace {

// Found by the name's text without making a string of it.
std::map<std::string, std::vector<uint8_t>, std::less<>>& Constants() {
    // A local static is built on the first call, so the map is ready for whichever caller comes
    // first.
    static std::map<std::string, std::vector<uint8_t>, std::less<>> constants;
    return constants;
}

// Finds the bytes kept under a name, or makes an empty entry for a new one. The reference stays
// good while other names are added, because a map does not move its nodes; only Clear ends it.
std::vector<uint8_t>& StoredConstant(const char* name) {
    auto& constants = Constants();
    const std::string_view key(name);
    auto found = constants.find(key);
    if (found == constants.end()) found = constants.emplace(std::string(key), std::vector<uint8_t>()).first;
    return found->second;
}

// The first instance built takes the global pointer, and its destructor gives it up only if the
// pointer is still its own. A second instance therefore neither replaces nor clears the first.
PostEffectManager* g_manager = nullptr;
PostEffectsService* g_service = nullptr;

bool Finite(float value) { return std::isfinite(value); }
// The test is written so that NaN fails it: Time(-2) and Time(NaN) both give 0. Positive infinity
// passes through, which is why callers test with Finite as well.
float Time(float seconds) { return seconds > 0.0f ? seconds : 0.0f; }
float Strength(float value) { return value > 0.0f ? value : 0.0f; }

// The stored state of the script's store-and-set operations: one store a
// process, a second store overwrites the first.
struct Stored {
    bool glowEnabled = false;
    float glowStrength = 0.0f;
    bool bloomEnabled = false;
    float bloomStrength = 0.0f;
    float bloomThreshold = PostEffectBloom::kDefaultThreshold;
    bool dofEnabled = false;
    float dofStrength = 0.0f;
    float dofFocalPoint = PostEffectManager::kDefaultFocalPoint;
    PostEffectManager::DepthRange dofRange;
    bool colorCorrectEnabled = false;
    bool distortionEnabled = false;
};
// Until something is stored this holds the defaults above, so a restore without an earlier store
// switches those effects off and sets the glow, bloom and depth of field strengths to 0.
Stored g_stored;

// Called on both sides of a device reset. Nothing is done beforehand; afterwards the effects'
// targets are made again, and the result of that is the answer. The data pointer is the manager
// that registered itself in SetStep.
bool OnManagerDeviceReset(bool before, void* data) {
    if (before) return true;
    auto* manager = static_cast<PostEffectManager*>(data);
    return manager == nullptr || manager->CreateEffectTargets();
}

}  // namespace

// ===========================================================================
// Constants
// ===========================================================================

bool post_effect_constants::Set(const char* name, const void* bytes, uint32_t size) {
    return Set(name, KyFixedString(name), bytes, size);
}

// The bytes are kept under the name while the shader factory is told under the handle, so both
// must stand for the same text. The bytes are copied first, and the factory gets the address of
// that copy, not of the caller's buffer. A longer value can move the copy, so the address is
// handed over again on each call.
bool post_effect_constants::Set(const char* name, const KyFixedString& handle, const void* bytes, uint32_t size) {
    std::vector<uint8_t>& stored = StoredConstant(name);
    stored.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    return KyShaderFactory::SetShaderInfo(handle, size, stored.data());
}

// Gives null for a name that was never set. The pointer leads into the store itself, so it shows
// later Set calls on that name and is dead after Clear.
const std::vector<uint8_t>* post_effect_constants::Find(const char* name) {
    auto found = Constants().find(name);
    return found != Constants().end() ? &found->second : nullptr;
}

void post_effect_constants::Clear() { Constants().clear(); }

// ===========================================================================
// PostEffect
// ===========================================================================

PostEffect::PostEffect(PostEffectsStep* step, PostEffectTargets* targets) : m_pkStep(step), m_pkTargets(targets) {
    // The effect enters the step's list while its base part is still being built, so AddEffect may
    // only keep the pointer and must not call the effect's virtual methods.
    if (m_pkStep != nullptr) m_pkStep->AddEffect(this);
}

PostEffect::~PostEffect() = default;

void PostEffect::SetEnabled(bool enabled) {
    // An unusable effect counts as off whatever is asked for. Comparing the resulting state, not
    // the argument, means OnEnableChanged runs only on a real change.
    const bool now = m_bUsable && enabled;
    if (now == m_bEnabled) return;
    m_bEnabled = now;
    OnEnableChanged();
}

void PostEffect::SetPriority(int32_t priority) {
    if (priority == m_iPriority) return;
    m_iPriority = priority;
    // The list is not reordered here; the step sorts once at the start of its next run, however
    // many priorities changed before it.
    if (m_pkStep != nullptr) m_pkStep->MarkForSort();
    OnPriorityChanged();
}

void PostEffect::SetUnusable() {
    // The flag must fall first: from then on SetEnabled(true) comes out as off. The call that
    // follows switches a running effect off through the normal path, so it still gets its
    // OnEnableChanged.
    m_bUsable = false;
    SetEnabled(false);
}

// Binds a group for the next draw. On true the group stays bound until Draw or the caller ends it;
// on false nothing was bound here. The screen-space camera is set after the binding, and only
// while a frame is open.
bool PostEffect::BeginTarget(KyRenderTargetGroup* group, uint32_t clearMode) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (group == nullptr || renderer == nullptr) return false;
    if (!renderer->BeginUsingRenderTargetGroup(group, clearMode)) return false;
    if (renderer->GetFrameState() == KyRenderer::kFrameOpen) renderer->SetScreenSpaceCameraData();
    return true;
}

// Asking for the next target already moves the step on to its other ping-pong texture, even if the
// binding then fails. Call it once for each pass whose result is to be handed on, and use
// BeginTarget for an effect's own work targets.
bool PostEffect::BeginNextTarget() { return m_pkStep != nullptr && BeginTarget(m_pkStep->NextTarget()); }

// Puts a texture into one of the eight shader maps of the shared quad. The quad belongs to the
// targets and not to the effect, so an effect must set the slots it reads before it draws. A slot
// of 8 or more, or one without a map, is ignored.
void PostEffect::SetTexture(uint32_t slot, KyTexture* texture) {
    KyTexturingProperty* texturing = m_pkTargets != nullptr ? m_pkTargets->GetQuadTexturing() : nullptr;
    if (texturing == nullptr || slot >= 8) return;
    // Setting the texture a map holds changes nothing (two counts moved
    // and back).
    if (KyTexturingProperty::ShaderMap* map = texturing->GetShaderMap(slot))
        if (map->GetTexture() != texture) map->SetTexture(texture);
}

void PostEffect::ApplyMaterial(KyMaterial* material) {
    KyMeshScreenElements* quad = m_pkTargets != nullptr ? m_pkTargets->GetQuad() : nullptr;
    if (quad != nullptr && material != nullptr) quad->ApplyMaterialAndActivate(material);
}

// Draws the quad into the bound group and then ends that group. The order for one pass is: begin a
// target, set textures and constants, apply the material, draw.
void PostEffect::Draw() {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    KyMeshScreenElements* quad = m_pkTargets != nullptr ? m_pkTargets->GetQuad() : nullptr;
    if (renderer == nullptr || quad == nullptr) return;
    m_pkTargets->PrepareQuad();
    quad->RenderImmediate(*renderer);
    if (m_pkStep != nullptr) m_pkStep->CountPass();
    // The last effect's own work targets end like any other; only its
    // pass into the step's output stays bound for what draws over it.
    const bool final = m_pkStep != nullptr && m_pkStep->IsWritingOutput() &&
                       renderer->GetCurrentRenderTargetGroup() == m_pkStep->GetOutputRenderTargetGroup();
    // Both conditions matter: the last effect may draw several passes, and while it does the step
    // already counts as writing output. Only the pass whose bound group is the output group is
    // left open.
    if (!final) renderer->EndUsingRenderTargetGroup();
}

// Keeps one handle for each constant name this effect uses, so that setting a constant does not
// make a new handle each time.
const KyFixedString& PostEffect::ConstantName(const char* name) {
    // A frame sets the names in the same order each time: the search starts
    // after the last name found.
    const size_t count = m_kConstantNames.size();
    for (size_t k = 0; k < count; ++k) {
        // The search wraps round. With names A, B, C and C found last, the next start is 3, and 3
        // % 3 = 0 leads straight to A. With no names yet the loop does not run, so there is no
        // division by zero.
        const size_t i = (m_uiNextConstantName + k) % count;
        if (std::strcmp(m_kConstantNames[i].GetText(), name) != 0) continue;
        m_uiNextConstantName = i + 1;
        return m_kConstantNames[i];
    }
    KyFixedString made(name);
    // A name the table does not take (none yet, or too long) is a null
    // handle, as a handle made for the call would be; it is asked for again
    // next time.
    static const KyFixedString none;
    if (!made.Exists()) return none;
    m_kConstantNames.push_back(made);
    // Points one past the new name. The modulo in the search brings it back to the first name when
    // the next round starts.
    m_uiNextConstantName = m_kConstantNames.size();
    return m_kConstantNames.back();
}

void PostEffect::SetConstant(const char* name, const void* bytes, uint32_t size) {
    post_effect_constants::Set(name, ConstantName(name), bytes, size);
}

// ===========================================================================
// PostEffectsStep
// ===========================================================================

const KyRTTI PostEffectsStep::ms_RTTI("PostEffectsStep", &KyRenderStep::ms_RTTI);

PostEffectsStep::PostEffectsStep(PostEffectTargets* targets) : m_pkTargets(targets) {
    SetName(KyFixedString(kName));
}

PostEffectsStep::~PostEffectsStep() = default;

bool PostEffectsStep::SetOutputRenderTargetGroup(KyRenderTargetGroup* group) {
    // The step holds a counted pointer, so the group lives at least until another one is set. Null
    // is accepted: the chain then has no output, and its copy of the plain scene is skipped.
    m_spOutput = group;
    return true;
}

// The step shares ownership of the effect with the manager's slots, so clearing a slot alone does
// not destroy an effect. RemoveAllEffects has to be called as well.
void PostEffectsStep::AddEffect(PostEffect* effect) {
    if (effect == nullptr) return;
    m_kEffects.emplace_back(effect);
    m_bResort = true;
}

void PostEffectsStep::RemoveAllEffects() { m_kEffects.clear(); }

// Hands out the group for the next pass and makes the texture of the same number the current one.
// RunChain starts the counter at 1, so passes go to B, A, B and so on. In the last effect the
// group is the output instead, but the counter and the current texture still move.
KyRenderTargetGroup* PostEffectsStep::NextTarget() {
    const uint32_t id = m_uiPingPong == 0 ? kPingPongA : kPingPongB;
    KyRenderTargetGroup* group = m_bToOutput ? m_spOutput.Get() : m_pkTargets->GetGroup(id);
    m_spCurrent = m_pkTargets->GetTexture(id);
    m_uiPingPong ^= 1;
    return group;
}

void PostEffectsStep::Perform() {
    const double start = tov::GetCurrentTimeInSec();
    RunChain();
    // The elapsed time of the whole run is kept, including runs that end early because nothing is
    // to be drawn.
    m_fDuration = static_cast<float>(tov::GetCurrentTimeInSec() - start);
}

// Runs in two rounds. The first settles which effects draw and which of them is last, because that
// one must write to the output instead of a ping-pong texture. The second applies them in order of
// priority, each reading what the one before it wrote.
void PostEffectsStep::RunChain() {
    m_uiPassCount = 0;
    if (m_pkTargets == nullptr) return;
    m_bBusy = true;
    if (m_bResort) {
        // Stable: equal priorities keep their order.
        std::stable_sort(m_kEffects.begin(), m_kEffects.end(),
                         [](const KyPointer<PostEffect>& a, const KyPointer<PostEffect>& b) {
                             return a->GetPriority() < b->GetPriority();
                         });
        m_bResort = false;
    }
    // Index of the last effect that will draw, or -1 for none. If of four effects only those at 0
    // and 2 draw, last is 2: the effect at 0 writes a ping-pong texture and the one at 2 reads it
    // and writes the output.
    int32_t last = -1;
    for (size_t i = 0; i < m_kEffects.size(); ++i) {
        PostEffect* effect = m_kEffects[i];
        // The colour correction never draws in the chain (names of one text
        // are one handle; the text is compared only without a handle).
        const bool colorCorrect = m_kColorCorrectName.Exists() && effect->GetName().Exists()
                                      ? effect->GetName() == m_kColorCorrectName
                                      : std::strcmp(effect->GetName().GetText(), kColorCorrectName) == 0;
        // This overrides whatever switched the effect on, so an enable through SetEffectsEnabled
        // or StoreAndSetColorCorrect lasts only until the next run of the chain.
        if (colorCorrect) effect->SetEnabled(false);
        if (effect->IsEnabled() && !effect->IsPassThrough()) last = static_cast<int32_t>(i);
    }
    KyRenderer* renderer = KyRenderer::GetRenderer();
    KyTexture* scene = m_pkTargets->GetTexture(kScene);
    if (last < 0) {
        // Nothing to draw: the scene as it is.
        auto* rendered = dynamic_cast<KyRenderedTexture*>(scene);
        Ky2DBuffer* to = m_spOutput ? m_spOutput->GetBuffer(0) : nullptr;
        // The copy is left out when the scene was already rendered into the output's own buffer,
        // since source and destination would be the same.
        if (renderer != nullptr && rendered != nullptr && to != nullptr && rendered->GetBuffer() != to)
            renderer->Copy(rendered->GetBuffer(), to, nullptr, nullptr, 0);
        m_bBusy = false;
        return;
    }
    // A group still bound from the scene has to be ended before the passes bind their own targets
    // and read the scene as a texture.
    if (renderer != nullptr && renderer->GetCurrentRenderTargetGroup() != nullptr)
        renderer->EndUsingRenderTargetGroup();
    m_spCurrent = scene;
    m_bToOutput = false;
    m_uiPingPong = 1;
    m_pkTargets->BeginQuadPasses();
    for (size_t i = 0; i < m_kEffects.size(); ++i) {
        PostEffect* effect = m_kEffects[i];
        // Raised just before the last drawing effect, so every target that effect asks for through
        // NextTarget is the output group.
        if (static_cast<int32_t>(i) == last) m_bToOutput = true;
        if (effect->IsEnabled() && !effect->IsPassThrough()) {
            // The texture the previous pass wrote is this effect's input.
            KyPointer<KyTexture> input = m_spCurrent;
            // The input is held in a counted pointer of its own because the effect's call to
            // NextTarget changes the current texture to the one being written. Passing the member
            // itself would let the input change in the middle of the effect.
            effect->Apply(input);
        }
    }
    m_bToOutput = false;
    m_bBusy = false;
}

// ===========================================================================
// Fades
// ===========================================================================

float PostEffectFade::Weight(float r) const {
    // Takes the time left, not the time passed, so the phases come in reverse: out is tested first
    // and in last. With in 1, hold 2 and out 1 a fade starts at 4: at 3.5 the weight is 1 - (3.5 -
    // 1 - 2) / 1 = 0.5, at 2 it is 1, at 0.25 it is 0.25. More time left than the phases add up to
    // gives 0.
    if (r < out) return out > 0.0f ? r / out : 0.0f;
    if (r < out + hold) return 1.0f;
    if (r < out + hold + in) return in > 0.0f ? 1.0f - (r - out - hold) / in : 1.0f;
    return 0.0f;
}

// Moves the fade on and writes the result straight into the effect's field. A finished fade still
// writes its rest value on each step, so anyone who changes the field directly must change rest
// too, or the next step undoes it.
void PostEffectFade::Step(float dt) {
    if (target == nullptr) return;
    if (remaining <= 0.0f) {
        *target = rest;
        return;
    }
    remaining -= dt;
    if (remaining <= 0.0f) {
        *target = rest;
        return;
    }
    // The way up runs from start to peak, the way down from peak to rest. The base changes when
    // the out phase begins; the weight is 1 there after a rise or a hold, so the value does not
    // jump even if start and rest differ.
    const float base = remaining <= out ? rest : start;
    *target = base + Weight(remaining) * (peak - base);
}

void PostEffectColorFade::Step(float dt) {
    if (target == nullptr) return;
    // The time is taken off once, before the loop, so the three channels stay in step.
    if (remaining > 0.0f) remaining -= dt;
    // Serves only for its Weight; its target stays unused and the channels are written below.
    PostEffectFade channel;
    for (int c = 0; c < 3; ++c) {
        if (remaining <= 0.0f) {
            target[c] = rest[c];
            continue;
        }
        channel.in = in;
        channel.hold = hold;
        channel.out = out;
        const float base = remaining <= out ? rest[c] : start[c];
        target[c] = base + channel.Weight(remaining) * (peak[c] - base);
    }
}

// ===========================================================================
// PostEffectManager
// ===========================================================================

PostEffectManager::PostEffectManager() {
    if (g_manager == nullptr) g_manager = this;
    // The factories are only stored here and run in SetStep. A failed allocation gives null and
    // leaves the slot empty, which is why the code using a slot tests it first.
    m_afnFactories[kBloom] = [](PostEffectsStep* step, PostEffectTargets* targets) -> PostEffect* {
        return new (std::nothrow) PostEffectBloom(step, targets);
    };
    m_afnFactories[kGlow] = [](PostEffectsStep* step, PostEffectTargets* targets) -> PostEffect* {
        return new (std::nothrow) PostEffectGlow(step, targets);
    };
    m_afnFactories[kDepthOfField] = [](PostEffectsStep* step, PostEffectTargets* targets) -> PostEffect* {
        return new (std::nothrow) PostEffectDepthOfField(step, targets);
    };
    MakeFinishFactories();
}

void PostEffectManager::MakeFinishFactories() {
    m_afnFactories[kColorCorrect] = [](PostEffectsStep* step, PostEffectTargets* targets) -> PostEffect* {
        return new (std::nothrow) PostEffectColorCorrect(step, targets);
    };
    m_afnFactories[kZoomInBlur] = [](PostEffectsStep* step, PostEffectTargets* targets) -> PostEffect* {
        return new (std::nothrow) PostEffectZoomInBlur(step, targets);
    };
    m_afnFactories[kDistortion] = [](PostEffectsStep* step, PostEffectTargets* targets) -> PostEffect* {
        return new (std::nothrow) TQDistortionStep(step, targets);
    };
    m_afnFactories[kCrowdBlur] = [](PostEffectsStep* step, PostEffectTargets* targets) -> PostEffect* {
        return new (std::nothrow) PostEffectCrowdBlur(step, targets);
    };
    m_afnFactories[kCameraFilter] = [](PostEffectsStep* step, PostEffectTargets* targets) -> PostEffect* {
        return new (std::nothrow) PostEffectCameraFilter(step, targets);
    };
    m_afnFactories[kSplitScreen] = [](PostEffectsStep* step, PostEffectTargets* targets) -> PostEffect* {
        return new (std::nothrow) PostEffectSplitScreen(step, targets);
    };
    m_afnFactories[kInverseScreen] = [](PostEffectsStep* step, PostEffectTargets* targets) -> PostEffect* {
        return new (std::nothrow) PostEffectInverseScreen(step, targets);
    };
}

PostEffectManager::~PostEffectManager() {
    ReleaseEffects();
    if (g_manager == this) g_manager = nullptr;
}

PostEffectManager* PostEffectManager::Get() { return g_manager; }

// Null if the slot is empty or holds an effect of another type, which SetEffect allows. The
// callers take null as "no bloom" and do nothing.
PostEffectBloom* PostEffectManager::GetBloom() const {
    return dynamic_cast<PostEffectBloom*>(m_aspEffects[kBloom].Get());
}

PostEffectGlow* PostEffectManager::GetGlow() const {
    return dynamic_cast<PostEffectGlow*>(m_aspEffects[kGlow].Get());
}

// Asks the effect for its values instead of casting to a class, so any effect that offers depth of
// field values can sit in this slot.
PostEffectDepthOfFieldValues* PostEffectManager::DepthValues() const {
    PostEffect* effect = m_aspEffects[kDepthOfField];
    return effect != nullptr ? effect->GetDepthOfFieldValues() : nullptr;
}

PostEffectColorCorrectValues* PostEffectManager::ColorValues() const {
    PostEffect* effect = m_aspEffects[kColorCorrect];
    return effect != nullptr ? effect->GetColorCorrectValues() : nullptr;
}

// Takes the step over and builds the whole set of effects for it. Without a step or targets it
// stops after storing the pointer. The order below matters: targets, effects, fade addresses,
// settings, and then the switches and priorities that need filled slots.
void PostEffectManager::SetStep(PostEffectsStep* step) {
    m_pkStep = step;
    PostEffectTargets* targets = step != nullptr ? step->GetTargets() : nullptr;
    if (targets == nullptr) return;
    CreateEffectTargets();
    // The device is given this manager's address, so it is registered once and taken back in
    // ReleaseEffects. Without a device the flag stays false and the next SetStep tries again.
    if (!m_bResetRegistered)
        if (ITQPostEffectDevice* device = PostEffectTargets::GetDevice()) {
            device->AddResetNotification(&OnManagerDeviceReset, this);
            m_bResetRegistered = true;
        }
    // The factories' order: bloom, glow, zoom-in blur, distortion, colour
    // correction, depth of field, camera filter, crowd blur, split screen,
    // inverse screen.
    static const Slot kOrder[kEffectCount] = {kBloom,        kGlow,     kZoomInBlur,   kDistortion, kColorCorrect,
                                              kDepthOfField, kCameraFilter, kCrowdBlur, kSplitScreen, kInverseScreen};
    // Each effect enters the step's list from its own constructor; the slot is a second reference
    // through which the manager reaches it.
    for (Slot slot : kOrder) m_aspEffects[slot] = m_afnFactories[slot] ? m_afnFactories[slot](step, targets) : nullptr;
    PointFades();
    ReadSettings();
    SetEffectsEnabled(false, true, true, false, false, false);
    SetPriorities();
}

// Fills the slot only; the effect joins a chain through the step it was built with. The fades hold
// addresses inside the old effect, so they must be pointed anew at once.
void PostEffectManager::SetEffect(Slot slot, PostEffect* effect) {
    m_aspEffects[slot] = effect;
    PointFades();
}

// Connects each fade to the field it drives, or to null if the effect is missing, which turns its
// Step into a no-op. These are plain addresses inside the effects, so this must run after every
// change of a slot.
void PostEffectManager::PointFades() {
    PostEffectBloom* bloom = GetBloom();
    m_kBloomStrength.target = bloom != nullptr ? bloom->GetScaleAddress() : nullptr;
    m_kBloomThreshold.target = bloom != nullptr ? bloom->GetThresholdAddress() : nullptr;
    PostEffectGlow* glow = GetGlow();
    m_kGlowStrength.target = glow != nullptr ? glow->GetStrengthAddress() : nullptr;
    if (glow != nullptr) m_kGlowStrength.rest = glow->GetStrength();
    PostEffectDepthOfFieldValues* depth = DepthValues();
    m_kDOFStrength.target = depth != nullptr ? &depth->strength : nullptr;
    // The focal fade drives the manager's own value, and Update copies it into the effect.
    m_kDOFFocal.target = depth != nullptr ? &m_fFocalPoint : nullptr;
    if (depth != nullptr) {
        m_kDOFStrength.start = m_kDOFStrength.rest = depth->strength;
        m_kDOFFocal.start = m_kDOFFocal.rest = m_fFocalPoint;
    }
    PostEffectColorCorrectValues* color = ColorValues();
    m_kSaturation.target = color != nullptr ? &color->saturation : nullptr;
    m_kColor.target = color != nullptr ? color->color.data() : nullptr;
    m_kSecondColor.target = color != nullptr ? color->secondColor.data() : nullptr;
    if (color != nullptr) {
        m_kSaturation.start = m_kSaturation.rest = color->saturation;
        m_kColor.start = color->color;
        // Start takes the effect's present colour but rest is fixed at 1, 1, 1, so with no fade
        // running the next Update writes 1, 1, 1 into the effect.
        m_kColor.rest = {1.0f, 1.0f, 1.0f};
        // The second colour rests where the effect made it.
        m_kSecondColor.start = m_kSecondColor.rest = color->secondColor;
    }
}

// Undoes SetStep and may be called more than once. The slots are emptied before PointFades, which
// then finds no effects and sets the targets to null; otherwise a later Update would write into
// destroyed effects.
void PostEffectManager::ReleaseEffects() {
    if (m_bResetRegistered)
        if (ITQPostEffectDevice* device = PostEffectTargets::GetDevice())
            device->RemoveResetNotification(&OnManagerDeviceReset);
    m_bResetRegistered = false;
    for (KyPointer<PostEffect>& effect : m_aspEffects) effect = nullptr;
    PointFades();
    if (m_pkStep != nullptr) m_pkStep->RemoveAllEffects();
    m_pkStep = nullptr;
}

bool PostEffectManager::CreateEffectTargets() {
    // After ReleaseEffects there is no step, so the shared targets are asked for instead.
    PostEffectTargets* targets = m_pkStep != nullptr ? m_pkStep->GetTargets() : PostEffectTargets::Get();
    return targets != nullptr && targets->CreateEffectTargets();
}

void PostEffectManager::SetEffectsEnabled(bool glow, bool bloom, bool depthOfField, bool colorCorrect, bool zoom,
                                          bool distortion) {
    // Crowd blur is always switched on here, inverse screen and camera filter always off. Split
    // screen is not in the list and keeps its state.
    const std::pair<Slot, bool> states[] = {
        {kGlow, glow},          {kBloom, bloom},     {kDepthOfField, depthOfField}, {kColorCorrect, colorCorrect},
        {kZoomInBlur, zoom},    {kDistortion, distortion}, {kCrowdBlur, true}, {kInverseScreen, false},
        {kCameraFilter, false},
    };
    for (const auto& [slot, on] : states)
        if (PostEffect* effect = m_aspEffects[slot]) effect->SetEnabled(on);
}

void PostEffectManager::SetPriorities() {
    // Indexed by the slot's number, not by the order in which SetStep creates the effects. A lower
    // number draws earlier: 30 comes first and 401 last.
    static const int32_t kPriorities[kEffectCount] = {200, 50, 60, 30, 100, 70, 210, 90, 400, 401};
    for (uint32_t slot = 0; slot < kEffectCount; ++slot)
        if (m_aspEffects[slot]) m_aspEffects[slot]->SetPriority(kPriorities[slot]);
}

// Accepts 1, 0, true and false, with letters in either case. Anything else, such as "yes" or "
// true" with its space, gives the fallback, as does a missing key or reader.
bool PostEffectManager::ReadBool(const char* key, bool fallback) const {
    std::string text;
    if (!m_fnSettings || !m_fnSettings(key, text)) return fallback;
    std::string lower;
    for (char c : text) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (lower == "1" || lower == "true") return true;
    if (lower == "0" || lower == "false") return false;
    return fallback;
}

float PostEffectManager::ReadFloat(const char* key, float fallback) const {
    std::string text;
    if (!m_fnSettings || !m_fnSettings(key, text) || text.empty()) return fallback;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // The whole text must be a number: "0.5" is taken, while "0.5x" stops at the x and gives the
    // fallback. Texts such as "inf", or numbers too large for a float, parse but are refused as
    // not finite.
    if (end == text.c_str() || *end != '\0' || !Finite(value)) return fallback;
    return value;
}

// Writes each faded value twice, into the effect and into the fade's rest. With only the first,
// the next Update would put the old rest value back. It therefore has to run after PointFades,
// which sets some rests from the effects themselves.
void PostEffectManager::ReadSettings() {
    if (PostEffectBloom* bloom = GetBloom()) {
        const float strength = Strength(ReadFloat("PostEffect.BloomStrength", 0.0f));
        const float threshold = PostEffectBloom::ClampThreshold(ReadFloat("PostEffect.BloomThresh", 0.3f));
        bloom->SetScale(strength);
        bloom->SetThreshold(threshold);
        m_kBloomStrength.rest = strength;
        m_kBloomThreshold.rest = threshold;
    }
    if (PostEffectDepthOfFieldValues* depth = DepthValues()) {
        depth->strength = m_kDOFStrength.rest = Strength(ReadFloat("PostEffect.DOFStrength", 0.0f));
        m_fFocalPoint = m_kDOFFocal.rest = ReadFloat("PostEffect.DOFFocalPoint", kDefaultFocalPoint);
        m_kDepth.nearPlane = ReadFloat("PostEffect.DOFNearPlane", kDefaultNearPlane);
        m_kDepth.focalWidth = ReadFloat("PostEffect.DOFFocalWidth", kDefaultFocalWidth);
        m_kDepth.farFade = ReadFloat("PostEffect.DOFFarFade", kDefaultFarFade);
        m_kDepth.nearBlur = ReadFloat("PostEffect.DOFNearBlur", kDefaultBlur);
        m_kDepth.farBlur = ReadFloat("PostEffect.DOFFarBlur", kDefaultBlur);
        depth->diagnostic = ReadBool("PostEffect.DOFDiagnostic", false);
    }
}

void PostEffectManager::Update(float dt) {
    // A bad or negative step counts as no time: the fades stand still, but the values are still
    // written.
    if (!Finite(dt) || dt < 0.0f) dt = 0.0f;
    // Fades come first, so the effect gets this step's focal point. The rest of the depth range is
    // copied on each call, which is how a change to m_kDepth reaches the effect.
    if (PostEffectDepthOfFieldValues* depth = DepthValues()) {
        m_kDOFStrength.Step(dt);
        m_kDOFFocal.Step(dt);
        // A negative distance would turn the shader's range inside out.
        depth->focalPoint = m_fFocalPoint;
        depth->nearPlane = m_kDepth.nearPlane < 0.0f ? 1.0f : m_kDepth.nearPlane;
        depth->farFade = m_kDepth.farFade < 0.0f ? 1.0f : m_kDepth.farFade;
        depth->rangeW = m_kDepth.rangeW;
        depth->nearBlur = m_kDepth.nearBlur;
        depth->farBlur = m_kDepth.farBlur;
    }
    if (GetBloom() != nullptr) {
        m_kBloomStrength.Step(dt);
        m_kBloomThreshold.Step(dt);
    }
    if (ColorValues() != nullptr) {
        m_kSaturation.Step(dt);
        m_kColor.Step(dt);
        m_kSecondColor.Step(dt);
    }
    if (GetGlow() != nullptr) m_kGlowStrength.Step(dt);
}

// Hands out a fade only while its effect exists, so a caller never sets one that Update would not
// move.
PostEffectFade* PostEffectManager::FindFade(FadeId id) {
    switch (id) {
        case kBloomStrengthFade: return GetBloom() != nullptr ? &m_kBloomStrength : nullptr;
        case kBloomThresholdFade: return GetBloom() != nullptr ? &m_kBloomThreshold : nullptr;
        case kGlowStrengthFade: return GetGlow() != nullptr ? &m_kGlowStrength : nullptr;
        case kDOFStrengthFade: return DepthValues() != nullptr ? &m_kDOFStrength : nullptr;
        case kDOFFocalFade: return DepthValues() != nullptr ? &m_kDOFFocal : nullptr;
        case kSaturationFade: return ColorValues() != nullptr ? &m_kSaturation : nullptr;
    }
    return nullptr;
}

bool PostEffectManager::SetFade(FadeId id, const PostEffectFade& values) {
    PostEffectFade* fade = FindFade(id);
    if (fade == nullptr) return false;
    // Everything is tested before anything is written, so a refused call leaves the running fade
    // whole. The target in the passed values is ignored and the fade keeps its own.
    for (float v : {values.remaining, values.start, values.peak, values.rest, values.in, values.hold, values.out})
        if (!Finite(v)) return false;
    // Only strengths are held at 0; a focal distance or a saturation keeps
    // its sign.
    auto held = [id](float v) {
        switch (id) {
            case kBloomThresholdFade: return PostEffectBloom::ClampThreshold(v);
            case kDOFFocalFade:
            case kSaturationFade: return v;
            default: return Strength(v);
        }
    };
    // The time left is taken as given and may exceed the three phases, which delays the fade. With
    // in 1, hold 0, out 1 and 3 left, the value stays at start for the first second, since Weight
    // is 0 there.
    fade->remaining = values.remaining;
    fade->start = held(values.start);
    fade->peak = held(values.peak);
    fade->rest = held(values.rest);
    fade->in = Time(values.in);
    fade->hold = Time(values.hold);
    fade->out = Time(values.out);
    // A fade of no time lands at once.
    if (fade->remaining <= 0.0f && fade->target != nullptr) *fade->target = fade->rest;
    return true;
}

PostEffectColorFade* PostEffectManager::FindColorFade() { return ColorValues() != nullptr ? &m_kColor : nullptr; }

// Like SetFade, it refuses the whole set if one number is not finite. Colours are not held to a
// range, so negative values and values above 1 pass through.
bool PostEffectManager::SetColorFade(const PostEffectColorFade& values) {
    PostEffectColorFade* fade = FindColorFade();
    if (fade == nullptr) return false;
    for (float v : {values.remaining, values.in, values.hold, values.out})
        if (!Finite(v)) return false;
    for (const std::array<float, 3>* colour : {&values.start, &values.peak, &values.rest})
        for (float v : *colour)
            if (!Finite(v)) return false;
    fade->remaining = values.remaining;
    fade->start = values.start;
    fade->peak = values.peak;
    fade->rest = values.rest;
    fade->in = Time(values.in);
    fade->hold = Time(values.hold);
    fade->out = Time(values.out);
    if (fade->remaining <= 0.0f && fade->target != nullptr) std::copy(fade->rest.begin(), fade->rest.end(), fade->target);
    return true;
}

// Only stores the range; the effect sees it on the next Update.
bool PostEffectManager::SetDepthRange(const DepthRange& range) {
    if (DepthValues() == nullptr) return false;
    for (float v : {range.nearPlane, range.focalWidth, range.farFade, range.rangeW, range.nearBlur, range.farBlur})
        if (!Finite(v)) return false;
    m_kDepth = range;
    return true;
}

// Goes from the present value to a new one and stays there, using only the in phase. From 0.2 to 1
// in 2 seconds: after 0.5 seconds 1.5 are left, the weight is 1 - 1.5 / 2 = 0.25 and the value is
// 0.2 + 0.25 * 0.8 = 0.4. Since rest is the new value too, it holds afterwards. A time of 0 writes
// it at once.
void PostEffectManager::FadeTo(PostEffectFade& fade, float value, float seconds) {
    if (fade.target == nullptr) return;
    fade.start = *fade.target;
    fade.peak = value;
    fade.rest = value;
    fade.in = Time(seconds);
    fade.hold = 0.0f;
    fade.out = 0.0f;
    fade.remaining = fade.in;
    if (fade.remaining <= 0.0f) *fade.target = value;
}

// Goes to a value and back again. Rest is left alone, so after FadeTo(0.8) a pulse to 1.5 ends at
// 0.8. Nothing is written here; if all times are 0 the next Step simply writes rest.
void PostEffectManager::Pulse(PostEffectFade& fade, float value, float in, float hold, float out) {
    if (fade.target == nullptr) return;
    fade.start = *fade.target;
    fade.peak = value;
    fade.in = Time(in);
    fade.hold = Time(hold);
    fade.out = Time(out);
    fade.remaining = fade.in + fade.hold + fade.out;
}

void PostEffectManager::Bloom(float strength, float threshold, float seconds) {
    // Tested before the clamping helpers are applied, because Strength would turn NaN into 0 and
    // start a fade nobody asked for. Both fades start or neither does.
    if (GetBloom() == nullptr || !Finite(strength) || !Finite(threshold) || !Finite(seconds)) return;
    FadeTo(m_kBloomStrength, Strength(strength), seconds);
    FadeTo(m_kBloomThreshold, PostEffectBloom::ClampThreshold(threshold), seconds);
}

void PostEffectManager::BloomFade(float strength, float threshold, float in, float hold, float out) {
    if (GetBloom() == nullptr || !Finite(strength) || !Finite(threshold) || !Finite(in) || !Finite(hold) ||
        !Finite(out))
        return;
    Pulse(m_kBloomStrength, Strength(strength), in, hold, out);
    Pulse(m_kBloomThreshold, PostEffectBloom::ClampThreshold(threshold), in, hold, out);
}

void PostEffectManager::DOFStrength(float value, float seconds) {
    if (DepthValues() == nullptr || !Finite(value) || !Finite(seconds)) return;
    FadeTo(m_kDOFStrength, Strength(value), seconds);
}

void PostEffectManager::DOFFocus(float value, float seconds) {
    if (DepthValues() == nullptr || !Finite(value) || !Finite(seconds)) return;
    FadeTo(m_kDOFFocal, value, seconds);
}

void PostEffectManager::DOFParams(float nearPlane, float farFade) {
    // Starts from the present range so that the blurs and the focal width keep their values.
    // SetDepthRange makes the checks.
    DepthRange range = m_kDepth;
    range.nearPlane = nearPlane;
    range.farFade = farFade;
    range.rangeW = 1.0f;
    SetDepthRange(range);
}

void PostEffectManager::DOFSplit(float nearBlur, float farBlur) {
    DepthRange range = m_kDepth;
    range.nearBlur = nearBlur;
    range.farBlur = farBlur;
    SetDepthRange(range);
}

void PostEffectManager::DOFDiagnostic(bool on) {
    if (PostEffectDepthOfFieldValues* depth = DepthValues()) depth->diagnostic = on;
}

void PostEffectManager::Saturate(float value, float seconds) {
    if (ColorValues() == nullptr || !Finite(value) || !Finite(seconds)) return;
    FadeTo(m_kSaturation, value, seconds);
}

void PostEffectManager::SaturateFade(float value, float in, float hold, float out) {
    if (ColorValues() == nullptr || !Finite(value) || !Finite(in) || !Finite(hold) || !Finite(out)) return;
    Pulse(m_kSaturation, value, in, hold, out);
}

void PostEffectManager::ColorFade(float red, float green, float blue, float in, float hold, float out) {
    if (m_kColor.target == nullptr) return;
    PostEffectColorFade pulse = m_kColor;
    // Starts from the colour now shown, not from the last fade's start, so a new fade that
    // interrupts a running one does not jump.
    std::copy(m_kColor.target, m_kColor.target + 3, pulse.start.begin());
    pulse.peak = {red, green, blue};
    pulse.rest = {1.0f, 1.0f, 1.0f};
    pulse.in = in;
    pulse.hold = hold;
    pulse.out = out;
    // Built from held times, while the raw ones go into the fields above. SetColorFade still sees
    // a NaN there and refuses the call, although Time has made it 0 in this sum.
    pulse.remaining = Time(in) + Time(hold) + Time(out);
    SetColorFade(pulse);
}

void PostEffectManager::StoreAndSetGlow(bool enable, float strength) {
    PostEffectGlow* glow = GetGlow();
    if (glow == nullptr || !Finite(strength)) return;
    g_stored.glowEnabled = glow->IsEnabled();
    // The rest value is stored, not the one in the effect, so a store in the middle of a fade
    // keeps where it was heading and not a passing value.
    g_stored.glowStrength = m_kGlowStrength.rest;
    // A time of 0 ends any running fade and sets both the field and its rest, so the following
    // updates keep the new strength.
    FadeTo(m_kGlowStrength, Strength(strength), 0.0f);
    glow->SetEnabled(enable);
}

void PostEffectManager::StoreAndSetBloom(bool enable, float strength, float threshold) {
    PostEffectBloom* bloom = GetBloom();
    if (bloom == nullptr || !Finite(strength) || !Finite(threshold)) return;
    g_stored.bloomEnabled = bloom->IsEnabled();
    g_stored.bloomStrength = m_kBloomStrength.rest;
    g_stored.bloomThreshold = m_kBloomThreshold.rest;
    FadeTo(m_kBloomStrength, Strength(strength), 0.0f);
    FadeTo(m_kBloomThreshold, PostEffectBloom::ClampThreshold(threshold), 0.0f);
    bloom->SetEnabled(enable);
}

void PostEffectManager::StoreAndSetDOF(bool enable, float strength, float rangeW, float focalPoint, float nearPlane,
                                       float farFade) {
    PostEffect* effect = m_aspEffects[kDepthOfField];
    if (DepthValues() == nullptr) return;
    for (float v : {strength, rangeW, focalPoint, nearPlane, farFade})
        if (!Finite(v)) return;
    // Storing comes before the changes below; the other way round, the restore would bring back
    // the new values.
    g_stored.dofEnabled = effect->IsEnabled();
    g_stored.dofStrength = m_kDOFStrength.rest;
    g_stored.dofFocalPoint = m_kDOFFocal.rest;
    g_stored.dofRange = m_kDepth;
    FadeTo(m_kDOFStrength, Strength(strength), 0.0f);
    FadeTo(m_kDOFFocal, focalPoint, 0.0f);
    m_kDepth.nearPlane = nearPlane;
    m_kDepth.farFade = farFade;
    m_kDepth.rangeW = rangeW;
    effect->SetEnabled(enable);
}

void PostEffectManager::StoreAndSetColorCorrect(bool enable) {
    if (PostEffect* effect = m_aspEffects[kColorCorrect]) {
        g_stored.colorCorrectEnabled = effect->IsEnabled();
        effect->SetEnabled(enable);
    }
}

void PostEffectManager::StoreAndSetDistortion(bool enable) {
    if (PostEffect* effect = m_aspEffects[kDistortion]) {
        g_stored.distortionEnabled = effect->IsEnabled();
        effect->SetEnabled(enable);
    }
}

// The strength is not used and the old state is not stored. RestorePostEffects always switches
// this effect off.
void PostEffectManager::StoreAndSetCrowdBlur(bool enable, float) {
    if (PostEffect* effect = m_aspEffects[kCrowdBlur]) effect->SetEnabled(enable);
}

// Puts back what the store-and-set calls kept, each value at once and before its effect is
// switched. Effects without stored state, namely inverse screen, camera filter and crowd blur, go
// off.
void PostEffectManager::RestorePostEffects() {
    if (PostEffectGlow* glow = GetGlow()) {
        FadeTo(m_kGlowStrength, g_stored.glowStrength, 0.0f);
        glow->SetEnabled(g_stored.glowEnabled);
    }
    if (PostEffect* effect = m_aspEffects[kDistortion]) effect->SetEnabled(g_stored.distortionEnabled);
    if (PostEffect* effect = m_aspEffects[kInverseScreen]) effect->SetEnabled(false);
    if (PostEffect* effect = m_aspEffects[kCameraFilter]) effect->SetEnabled(false);
    if (PostEffectBloom* bloom = GetBloom()) {
        FadeTo(m_kBloomStrength, g_stored.bloomStrength, 0.0f);
        FadeTo(m_kBloomThreshold, g_stored.bloomThreshold, 0.0f);
        bloom->SetEnabled(g_stored.bloomEnabled);
    }
    if (DepthValues() != nullptr) {
        FadeTo(m_kDOFStrength, g_stored.dofStrength, 0.0f);
        FadeTo(m_kDOFFocal, g_stored.dofFocalPoint, 0.0f);
        const float focalWidth = m_kDepth.focalWidth;
        m_kDepth = g_stored.dofRange;
        // The focal width is stored but not given back.
        m_kDepth.focalWidth = focalWidth;
        // Set to 1 whatever was stored, the same value DOFParams gives it.
        m_kDepth.rangeW = 1.0f;
        m_aspEffects[kDepthOfField]->SetEnabled(g_stored.dofEnabled);
    }
    if (PostEffect* effect = m_aspEffects[kColorCorrect]) effect->SetEnabled(g_stored.colorCorrectEnabled);
    if (PostEffect* effect = m_aspEffects[kCrowdBlur]) effect->SetEnabled(false);
    // Frees the binding, so the next BindEntity is accepted again.
    SetEntityID(tun::kInvalidEntityID);
}

void PostEffectManager::ResetPostEffects() {
    // Back to the configured values at once, the script's effects off.
    if (PostEffectBloom* bloom = GetBloom()) {
        // The settings are read again on each reset, so a value changed since SetStep takes effect
        // here. Depth of field, colour correction and split screen are left as they are.
        const float strength = Strength(ReadFloat("PostEffect.BloomStrength", 0.0f));
        const float threshold = PostEffectBloom::ClampThreshold(ReadFloat("PostEffect.BloomThresh", 0.3f));
        FadeTo(m_kBloomStrength, strength, 0.0f);
        FadeTo(m_kBloomThreshold, threshold, 0.0f);
        bloom->SetEnabled(true);
    }
    if (PostEffectGlow* glow = GetGlow()) glow->SetEnabled(false);
    for (Slot slot : {kZoomInBlur, kDistortion, kCameraFilter, kCrowdBlur, kInverseScreen})
        if (PostEffect* effect = m_aspEffects[slot]) effect->SetEnabled(false);
}

// The first entity wins: while one is bound, further calls do nothing. SetEntityID replaces it
// without asking, and passing the invalid ID there releases it.
void PostEffectManager::BindEntity(tun::EntityID entity) {
    if (m_boundEntity != tun::kInvalidEntityID) return;
    m_boundEntity = entity;
    if (TQDisplayRatioAdjuster* adjuster = TQDisplayRatioAdjuster::Get()) adjuster->OnVenueBound(entity);
}

void PostEffectManager::SetEntityID(tun::EntityID entity) {
    m_boundEntity = entity;
    if (TQDisplayRatioAdjuster* adjuster = TQDisplayRatioAdjuster::Get()) adjuster->OnVenueBound(entity);
}

void PostEffectManager::FadePostEffects(float time, bool in) {
    if (GetBloom() == nullptr || !Finite(time)) return;
    const float configured = Strength(ReadFloat("PostEffect.BloomStrength", 0.0f));
    // Fades the bloom strength up to its configured value or down to 0; the threshold is not
    // touched.
    FadeTo(m_kBloomStrength, in ? configured : 0.0f, time);
}

// ===========================================================================
// PostEffectsService
// ===========================================================================

TOV_IMPLEMENT_CLASS(PostEffectsService, tov::ISystemService)

PostEffectsService::PostEffectsService() : m_pkManager(new (std::nothrow) PostEffectManager()) {
    m_priority = kPriority;
    if (g_service == nullptr) g_service = this;
}

PostEffectsService::~PostEffectsService() {
    if (g_service == this) g_service = nullptr;
    // After OnShutdown the pointer is null and this does nothing. Without a shutdown the manager's
    // destructor releases the effects itself.
    delete m_pkManager;
}

PostEffectsService* PostEffectsService::GetInstance() { return g_service; }

int32_t PostEffectsService::OnInit() {
    tov::ServiceManager* services = GetManager();
    if (m_pkManager != nullptr && services != nullptr) {
        // Until this is set, every setting gives its fallback. The configuration service is looked
        // up on each read, so it need not exist yet at this point. The reader keeps the service
        // manager's plain address, which must stay valid as long as settings are read.
        m_pkManager->SetSettingsReader([services](const char* key, std::string& value) {
            auto* config = dynamic_cast<tov::IConfigManager*>(services->GetSystemService(tov::IConfigManager::kClassID));
            tov::utf8string text;
            if (config == nullptr || !config->GetValue(key, text)) return false;
            value = text.c_str();
            return true;
        });
    }
    return tov::kStepComplete;
}

int32_t PostEffectsService::OnTick() {
    tov::ServiceManager* services = GetManager();
    auto* clock =
        services != nullptr ? dynamic_cast<tov::GameClock*>(services->GetClock(tov::GameClock::kClassID)) : nullptr;
    const double now = clock != nullptr ? clock->GetCurrentTime() : 0.0;
    // A negative last time marks the first tick, which counts as 0 seconds; otherwise the clock's
    // whole reading would run through the fades at once. If the time goes backwards the difference
    // is negative and Update takes it as 0.
    const double dt = m_dLastTime < 0.0 ? 0.0 : now - m_dLastTime;
    m_dLastTime = now;
    if (m_pkManager != nullptr) m_pkManager->Update(static_cast<float>(dt));
    return tov::kStepPending;
}

int32_t PostEffectsService::OnShutdown() {
    // The effects keep plain pointers to the targets, so the manager and its effects must go
    // before the targets are destroyed below. Setting the pointer to null keeps the destructor
    // from deleting it twice and turns a later tick into a no-op.
    if (m_pkManager != nullptr) m_pkManager->ReleaseEffects();
    delete m_pkManager;
    m_pkManager = nullptr;
    PostEffectTargets::Destroy();
    return tov::kStepComplete;
}
