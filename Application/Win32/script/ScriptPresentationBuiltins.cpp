// The presentation built-ins: post effects (fade records in their set and
// pulse forms, store-and-set and restore), the crowd, the show lights, the
// debug cameras, projection, animation weights and the direction helpers.
#include <cmath>

#include "Application/Win32/script/ScriptFamilies.h"
#include "Application/Win32/script/ScriptPresentation.h"
#include "Application/Win32/script/ScriptWorld.h"
#include "tov/Math/Matrix3.h"

// Script calls become requests to the presentation interface that the world hands out: a handler
// reads its arguments by index, checks where needed that the system exists, then forwards values
// or returns an answer. Timed effect values go through a read, change and write-back of a fade
// record, and the animating happens behind the interface. The store-and-set handlers save an
// effect's state in the one record returned here, a function-local static built on the first call,
// and RestorePostEffects writes it back later. The table at the end ties script names to handlers,
// and TQPresentationBuiltins hands it out.
TQStoredPostEffects& TQGetStoredPostEffects() {
    static TQStoredPostEffects stored;
    return stored;
}

namespace {
namespace presentation_builtins {

// Pi / 180 and its inverse as floats. Scripts speak degrees and the matrix speaks radians, so
// angles are converted once on the way in and once on the way out.
constexpr float kDegreesToRadians = 0.0174532924f;
constexpr float kRadiansToDegrees = 57.2957764f;

ITQScriptPresentation& P(TQScriptWorld& w) {
    return w.Presentation();
}

// A negative time is no time.
float Seconds(float time) {
    // Written as "greater than zero" so that a NaN fails the test too and becomes 0, just as -1
    // does.
    return time > 0.0f ? time : 0.0f;
}

// Set form: to the target in `time` and there to stay.
void SetRecord(TQFadeRecord& r, float target, float time) {
    // The fade starts from wherever the value is now, so a new set in the middle of an older fade
    // does not jump. With value 0.2, target 1 and time 2 the record gets start 0.2, target and end
    // 1, rise and remaining 2.
    r.start = r.value;
    // End moves together with target, which makes this the new resting value that later pulses
    // return to and that SettledValue reports.
    r.target = r.end = target;
    r.remaining = r.rise = Seconds(time);
    // Clears what an earlier pulse left behind; otherwise its hold and fall would stay in a record
    // whose remaining time covers the rise alone.
    r.hold = r.fall = 0.0f;
}
// Reads the whole record, changes it and writes it back, so the current value survives. Without a
// controller GetFade fails and nothing is written. The callers that pass time 0 want the target
// without a fade: rise and remaining are then both 0.
void SetForm(ITQScriptPresentation& p, TQPostValue value, float target, float time) {
    TQFadeRecord r;
    if (!p.GetFade(value, r)) return;
    SetRecord(r, target, time);
    p.SetFade(value, r);
}

// Pulse form: to the target, held, then back to the end the last set form
// stored.
void PulseRecord(TQFadeRecord& r, float target, float rise, float hold, float fall) {
    r.start = r.value;
    // End is deliberately not touched here: it is what the value falls back to. With end 1 and a
    // pulse to 3 over rise 0.5, hold 1 and fall 2, target is 3, remaining is 3.5 and the value
    // settles at 1 again.
    r.target = target;
    r.rise = Seconds(rise);
    r.hold = Seconds(hold);
    r.fall = Seconds(fall);
    // Summed from the cleaned times and not from the arguments, so a negative hold cannot shorten
    // the rise or the fall.
    r.remaining = r.rise + r.hold + r.fall;
}
// The pulse counterpart of SetForm, with the same read, change and write-back and the same silent
// return when there is no record to read.
void PulseForm(ITQScriptPresentation& p, TQPostValue value, float target, float rise, float hold,
               float fall) {
    TQFadeRecord r;
    if (!p.GetFade(value, r)) return;
    PulseRecord(r, target, rise, hold, fall);
    p.SetFade(value, r);
}

// The value a record settles at: what a store remembers.
float SettledValue(ITQScriptPresentation& p, TQPostValue value) {
    TQFadeRecord r;
    // Reads end and not value, so a store made in the middle of a fade remembers the resting
    // state. If a pulse to 3 has reached 2.4 and end is 1, the answer is 1. Without a record it is
    // 0.
    return p.GetFade(value, r) ? r.end : 0.0f;
}

// Arguments 0 and 1 are the two targets and argument 2 is the time both share, so the two records
// run in step.
void Bloom(TQScriptWorld& w, TQScriptCall& c) {
    SetForm(P(w), TQPostValue::kBloomA, c.Float(0), c.Float(2));
    SetForm(P(w), TQPostValue::kBloomB, c.Float(1), c.Float(2));
}
// Two targets first, then one rise, hold and fall for both records. Each falls back to its own
// end.
void BloomFade(TQScriptWorld& w, TQScriptCall& c) {
    PulseForm(P(w), TQPostValue::kBloomA, c.Float(0), c.Float(2), c.Float(3), c.Float(4));
    PulseForm(P(w), TQPostValue::kBloomB, c.Float(1), c.Float(2), c.Float(3), c.Float(4));
}
void Saturate(TQScriptWorld& w, TQScriptCall& c) {
    SetForm(P(w), TQPostValue::kSaturation, c.Float(0), c.Float(1));
}
void SaturateFade(TQScriptWorld& w, TQScriptCall& c) {
    PulseForm(P(w), TQPostValue::kSaturation, c.Float(0), c.Float(1), c.Float(2), c.Float(3));
}
void ColorFade(TQScriptWorld& w, TQScriptCall& c) {
    TQColorFadeRecord r;
    // The three channels are read and written as one record, so a failed read leaves all of them
    // alone.
    if (!P(w).GetColorFade(r)) return;
    const float* color = c.args[0].vector;
    // The pointers lead into the local record, so the loop edits r in place and a single
    // SetColorFade then hands over all three channels. Three components of the colour argument are
    // read.
    TQFadeRecord* channels[3] = {&r.red, &r.green, &r.blue};
    // The channels get different targets but the same three times, which keeps them in step. As in
    // any pulse, each end stays as it was read.
    for (int i = 0; i < 3; ++i) PulseRecord(*channels[i], color[i], c.Float(1), c.Float(2), c.Float(3));
    P(w).SetColorFade(r);
}
void DOFStrength(TQScriptWorld& w, TQScriptCall& c) {
    SetForm(P(w), TQPostValue::kDepthStrength, c.Float(0), c.Float(1));
}
void DOFFocus(TQScriptWorld& w, TQScriptCall& c) {
    SetForm(P(w), TQPostValue::kDepthFocus, c.Float(0), c.Float(1));
}
// The second value is checked and ignored.
void DOFParams(TQScriptWorld& w, TQScriptCall& c) {
    if (!P(w).HasPostEffects()) return;
    // Starts from the current parameters so that splitA and splitB, which belong to DOFSplit, are
    // kept.
    TQDepthParameters depth = P(w).GetDepthParameters();
    depth.nearValue = c.Float(0);
    depth.farValue = c.Float(2);
    // Puts back 1 even if StoreAndSetDOF had set another value here.
    depth.third = 1.0f;
    P(w).SetDepthParameters(depth);
}
void DOFSplit(TQScriptWorld& w, TQScriptCall& c) {
    if (!P(w).HasPostEffects()) return;
    // The mirror image of DOFParams: only the two split values change, and nearValue, farValue and
    // third are carried over.
    TQDepthParameters depth = P(w).GetDepthParameters();
    depth.splitA = c.Float(0);
    depth.splitB = c.Float(1);
    P(w).SetDepthParameters(depth);
}
void DOFDiagnostic(TQScriptWorld& w, TQScriptCall& c) {
    P(w).SetDepthDiagnostic(c.Bool(0));
}

// Whether the store may go on; without the effect object only its stored
// state turns off.
bool BeginStore(ITQScriptPresentation& p, TQPostEffect effect, bool& storedOn) {
    // A false return makes the caller leave before it stores or sets anything else. The stored
    // amounts of an earlier call therefore stay as they were, and just the flag is forced to
    // false.
    if (!p.HasEffect(effect)) {
        storedOn = false;
        return false;
    }
    // Must be read before the caller switches the effect, or the store would remember the new
    // state instead of the old one.
    storedOn = p.IsEffectOn(effect);
    return true;
}

// Stores first and sets second, since SetForm overwrites the end that SettledValue reads. The
// store is one level deep: a second call before the restore replaces what the first one
// remembered. The StoreAndSet handlers that go through BeginStore share this rule.
void StoreAndSetBloom(TQScriptWorld& w, TQScriptCall& c) {
    ITQScriptPresentation& p = P(w);
    TQStoredPostEffects& s = TQGetStoredPostEffects();
    if (!BeginStore(p, TQPostEffect::kBloom, s.bloomOn)) return;
    s.bloomA = SettledValue(p, TQPostValue::kBloomA);
    s.bloomB = SettledValue(p, TQPostValue::kBloomB);
    // Time 0 leaves no rise, hold or fall, and argument 0 is the switch, so the two amounts come
    // from arguments 1 and 2.
    SetForm(p, TQPostValue::kBloomA, c.Float(1), 0.0f);
    SetForm(p, TQPostValue::kBloomB, c.Float(2), 0.0f);
    p.SetEffectOn(TQPostEffect::kBloom, c.Bool(0));
}
// The same order as for bloom, with a single amount: argument 0 is the switch and argument 1 the
// strength.
void StoreAndSetGlow(TQScriptWorld& w, TQScriptCall& c) {
    ITQScriptPresentation& p = P(w);
    TQStoredPostEffects& s = TQGetStoredPostEffects();
    if (!BeginStore(p, TQPostEffect::kGlow, s.glowOn)) return;
    s.glowStrength = SettledValue(p, TQPostValue::kGlowStrength);
    SetForm(p, TQPostValue::kGlowStrength, c.Float(1), 0.0f);
    p.SetEffectOn(TQPostEffect::kGlow, c.Bool(0));
}
void StoreAndSetZoomInBlur(TQScriptWorld& w, TQScriptCall& c) {
    ITQScriptPresentation& p = P(w);
    TQStoredPostEffects& s = TQGetStoredPostEffects();
    if (!BeginStore(p, TQPostEffect::kZoomInBlur, s.zoomOn)) return;
    s.zoomA = SettledValue(p, TQPostValue::kZoomAmountA);
    s.zoomB = SettledValue(p, TQPostValue::kZoomAmountB);
    // The centre is a plain point without a fade record, so it is stored and set directly, and the
    // old one has to be read before SetZoomCentre below.
    s.zoomCentre = p.GetZoomCentre();
    SetForm(p, TQPostValue::kZoomAmountA, c.Float(1), 0.0f);
    SetForm(p, TQPostValue::kZoomAmountB, c.Float(2), 0.0f);
    p.SetZoomCentre({c.args[3].vector[0], c.args[3].vector[1]});
    p.SetEffectOn(TQPostEffect::kZoomInBlur, c.Bool(0));
}
void StoreAndSetDOF(TQScriptWorld& w, TQScriptCall& c) {
    ITQScriptPresentation& p = P(w);
    TQStoredPostEffects& s = TQGetStoredPostEffects();
    if (!BeginStore(p, TQPostEffect::kDepthOfField, s.depthOn)) return;
    s.depthStrength = SettledValue(p, TQPostValue::kDepthStrength);
    s.depthFocus = SettledValue(p, TQPostValue::kDepthFocus);
    s.depth = p.GetDepthParameters();
    SetForm(p, TQPostValue::kDepthStrength, c.Float(1), 0.0f);
    // The script's order differs from the order of the fields: argument 1 is the strength, 2 the
    // third parameter, 3 the focus, 4 nearValue and 5 farValue.
    SetForm(p, TQPostValue::kDepthFocus, c.Float(3), 0.0f);
    // Works on a copy, so the store keeps the old parameters while splitA and splitB pass
    // unchanged into the new ones.
    TQDepthParameters depth = s.depth;
    depth.third = c.Float(2);
    depth.nearValue = c.Float(4);
    depth.farValue = c.Float(5);
    p.SetDepthParameters(depth);
    p.SetEffectOn(TQPostEffect::kDepthOfField, c.Bool(0));
}
// For effects that have a switch but no amounts. The effect and the stored flag it belongs to are
// both template arguments, so each table row gets its own plain function; the two must name the
// same effect, which the compiler does not check.
template <TQPostEffect Effect, bool TQStoredPostEffects::*Stored>
void StoreAndSetSwitch(TQScriptWorld& w, TQScriptCall& c) {
    if (!BeginStore(P(w), Effect, TQGetStoredPostEffects().*Stored)) return;
    P(w).SetEffectOn(Effect, c.Bool(0));
}
// Its earlier state is not stored.
void StoreAndSetCrowdBlur(TQScriptWorld& w, TQScriptCall& c) {
    ITQScriptPresentation& p = P(w);
    // Does not go through BeginStore, so nothing in the stored record changes here.
    if (!p.HasEffect(TQPostEffect::kCrowdBlur)) return;
    p.SetEffectOn(TQPostEffect::kCrowdBlur, c.Bool(0));
    SetForm(p, TQPostValue::kCrowdBlurAmount, c.Float(1), 0.0f);
}
// The id is passed on without a check. The selection lasts until another call changes it, and
// RestorePostEffects sets it back to 0.
void SetEntityID(TQScriptWorld& w, TQScriptCall& c) {
    P(w).SelectEntity(c.U64(0));
}
// Writes the stored state back effect by effect, skipping effects the controller does not hold.
// The amounts go through SetForm with time 0, which also replaces end and cancels the rest of a
// running pulse. The store is only read, never cleared, so a second restore writes the same values
// again. Saturation and the colour fade are not part of the store and stay as they are.
void RestorePostEffects(TQScriptWorld& w, TQScriptCall&) {
    ITQScriptPresentation& p = P(w);
    const TQStoredPostEffects& s = TQGetStoredPostEffects();
    if (!p.HasPostEffects()) return;
    if (p.HasEffect(TQPostEffect::kGlow)) {
        SetForm(p, TQPostValue::kGlowStrength, s.glowStrength, 0.0f);
        p.SetEffectOn(TQPostEffect::kGlow, s.glowOn);
    }
    if (p.HasEffect(TQPostEffect::kZoomInBlur)) {
        SetForm(p, TQPostValue::kZoomAmountA, s.zoomA, 0.0f);
        SetForm(p, TQPostValue::kZoomAmountB, s.zoomB, 0.0f);
        p.SetZoomCentre(s.zoomCentre);
        p.SetEffectOn(TQPostEffect::kZoomInBlur, s.zoomOn);
    }
    if (p.HasEffect(TQPostEffect::kDistortion)) p.SetEffectOn(TQPostEffect::kDistortion, s.distortionOn);
    // These two have no field in the store, so they are switched off whatever their state was
    // before.
    for (TQPostEffect further : {TQPostEffect::kFurtherA, TQPostEffect::kFurtherB}) {
        if (p.HasEffect(further)) p.SetEffectOn(further, false);
    }
    if (p.HasEffect(TQPostEffect::kBloom)) {
        SetForm(p, TQPostValue::kBloomA, s.bloomA, 0.0f);
        SetForm(p, TQPostValue::kBloomB, s.bloomB, 0.0f);
        p.SetEffectOn(TQPostEffect::kBloom, s.bloomOn);
    }
    if (p.HasEffect(TQPostEffect::kDepthOfField)) {
        SetForm(p, TQPostValue::kDepthStrength, s.depthStrength, 0.0f);
        SetForm(p, TQPostValue::kDepthFocus, s.depthFocus, 0.0f);
        // A copy again: third is set to 1 for the controller, as DOFParams does, while the stored
        // parameters stay unchanged.
        TQDepthParameters depth = s.depth;
        depth.third = 1.0f;
        p.SetDepthParameters(depth);
        p.SetEffectOn(TQPostEffect::kDepthOfField, s.depthOn);
    }
    if (p.HasEffect(TQPostEffect::kColorCorrection)) {
        p.SetEffectOn(TQPostEffect::kColorCorrection, s.colorCorrectionOn);
    }
    if (p.HasEffect(TQPostEffect::kCrowdBlur)) {
        p.SetEffectOn(TQPostEffect::kCrowdBlur, s.crowdBlurOn);
        SetForm(p, TQPostValue::kCrowdBlurAmount, s.crowdBlurAmount, 0.0f);
    }
    // Undoes SetEntityID. It runs even if none of the effects above exists, but not when the whole
    // post-effects service is absent.
    p.SelectEntity(0);
}

//===-- Crowd and show lights ---------------------------------------------===//

// The first of the words the text holds decides, in this order.
int32_t CrowdTypeOfText(const tov::utf8string& text) {
    static constexpr const char* kWords[] = {"intro", "outro", "slow", "medium", "fast"};
    for (int32_t type = 0; type < 5; ++type) {
        // The position in the word list is the type, so reordering the list changes the numbers
        // sent to CreateFans. "slow_intro" gives 0 because "intro" is tried before "slow"; "fast"
        // gives 4; a text with none of the words, the empty one included, gives 5.
        if (text.find(kWords[type]) != tov::utf8string::npos) return type;
    }
    return 5;
}

void ActiveCrowdSystem(TQScriptWorld& w, TQScriptCall& c) {
    // Switching off is tested first and does not ask HasCrowd, because that question may itself
    // make the crowd.
    if (!c.Bool(0)) {
        P(w).ClearCrowd();
    } else if (P(w).HasCrowd()) {
        P(w).AttachCrowdScene();
    }
}
void CreateFans(TQScriptWorld& w, TQScriptCall& c) {
    // HasCrowd comes first because it makes the crowd on first use; the text is turned into a type
    // only once there is a crowd.
    if (P(w).HasCrowd()) P(w).CreateFans(CrowdTypeOfText(c.Text(0)));
}
// One body for the crowd calls that take no arguments, with the operation as a template argument.
// A call through a pointer to a virtual member still reaches the override, so naming the base
// class method in the table is enough.
template <void (ITQScriptPresentation::*Operation)()>
void CrowdOperation(TQScriptWorld& w, TQScriptCall&) {
    if (P(w).HasCrowd()) (P(w).*Operation)();
}
void RegisterCrowdHandler(TQScriptWorld& w, TQScriptCall& c) {
    // Id 0 is refused before HasCrowd is asked, so an empty registration does not make a crowd.
    if (c.U64(0) != 0 && P(w).HasCrowd()) P(w).RegisterCrowdHandler(c.U64(0));
}
// Unlike registration this passes id 0 on as well.
void UnRegisterCrowdHandler(TQScriptWorld& w, TQScriptCall& c) {
    if (P(w).HasCrowd()) P(w).UnregisterCrowdHandler(c.U64(0));
}
void UpdateCrowdExcitement(TQScriptWorld& w, TQScriptCall& c) {
    if (P(w).HasCrowd()) P(w).UpdateExcitement(c.Float(0));
}
void UpdatePlayerDensityCap(TQScriptWorld& w, TQScriptCall& c) {
    if (P(w).HasCrowd()) P(w).SetDensityCaps(c.Float(0), c.Float(1));
}
void RequestClapping(TQScriptWorld& w, TQScriptCall& c) {
    if (P(w).HasCrowd()) P(w).RequestClapping(c.Float(0), c.Float(1));
}
// The flag means suspended, so the table pairs StartStreaming with false and StopStreaming with
// true.
template <bool Suspended>
void Streaming(TQScriptWorld& w, TQScriptCall&) {
    if (P(w).HasCrowd()) P(w).SetStreamingSuspended(Suspended);
}

// The show-lights form of CrowdOperation. EnsureShowLights makes the system when it is absent, so
// even a clear or a reset as the first call brings it into being.
template <void (ITQScriptPresentation::*Operation)()>
void ShowLightsOperation(TQScriptWorld& w, TQScriptCall&) {
    if (P(w).EnsureShowLights()) (P(w).*Operation)();
}
// StartShow and StopShow share this body; stopping also makes the system first if there is none.
template <bool Running>
void ShowRunning(TQScriptWorld& w, TQScriptCall&) {
    if (P(w).EnsureShowLights()) P(w).SetShowRunning(Running);
}
void ForceSectionSet(TQScriptWorld& w, TQScriptCall& c) {
    if (P(w).EnsureShowLights()) P(w).ForceSection(c.Text(0));
}
void ForceShowLightsDimmer(TQScriptWorld& w, TQScriptCall& c) {
    if (P(w).EnsureShowLights()) P(w).ForceDimmer(c.Float(0));
}

//===-- Cameras, animation and directions ---------------------------------===//

bool IsCameraSlot(int32_t slot) {
    // Slots count from 1, so 0 and 4 are both refused.
    return slot >= 1 && slot <= 3;
}
void SetDebugCameraModelName(TQScriptWorld& w, TQScriptCall& c) {
    if (IsCameraSlot(c.Int(0))) P(w).SetDebugCameraModelName(c.Int(0), c.Text(1));
}
// The slot is not checked here. Whatever the script gives goes to the camera service, and its
// answer goes back to the script.
void ActivateDebugCamera(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(P(w).ActivateDebugCamera(c.Int(0)));
}
void DeactivateDebugCamera(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(P(w).DeactivateDebugCamera(c.Int(0)));
}
void IsDebugCameraActive(TQScriptWorld& w, TQScriptCall& c) {
    // The range test stands first, so for a slot such as 0 the service is not asked and the script
    // gets false.
    c.ReturnBool(IsCameraSlot(c.Int(0)) && P(w).IsDebugCameraActive(c.Int(0)));
}
void EnableDebugCamera(TQScriptWorld& w, TQScriptCall& c) {
    const int32_t slot = c.Int(0);
    if (!IsCameraSlot(slot)) return;
    P(w).SetDebugCameraEnabled(slot, true);
    // Enabling alone does not activate a slot. Only one that already reports itself active is
    // activated again, after its enabled flag has been set.
    if (P(w).IsDebugCameraActive(slot)) P(w).ActivateDebugCamera(slot);
}
void DisableDebugCamera(TQScriptWorld& w, TQScriptCall& c) {
    P(w).DisableDebugCamera(c.Int(0));
}
void GetActiveCameraEntity(TQScriptWorld& w, TQScriptCall& c) {
    const int32_t slot = c.Int(0);
    // A slot outside 1 to 3 leaves without setting a result.
    if (!IsCameraSlot(slot)) return;
    // An active debug camera takes precedence over the slot's ordinary camera. The cast is there
    // because script integers are signed; the bits of the id are kept.
    c.ReturnInteger(static_cast<int64_t>(P(w).IsDebugCameraActive(slot)
                                             ? P(w).GetDebugCameraEntity(slot)
                                             : P(w).GetSlotCameraEntity(slot)));
}
// An entity without a camera record projects to (0, 0).
void WorldPtToScreenPt(TQScriptWorld& w, TQScriptCall& c) {
    const float* p = c.args[1].vector;
    tov::Point2 screen{0.0f, 0.0f};
    // The point is set to zero again on failure, so the result does not depend on what the call
    // may have written before it gave up. A point behind the camera counts as success and its very
    // large coordinates are passed on.
    if (!P(w).ProjectWithCamera(c.U64(0), {p[0], p[1], p[2]}, screen)) screen = {0.0f, 0.0f};
    c.ReturnVector(screen.x, screen.y);
}
void SetCameraBackground(TQScriptWorld& w, TQScriptCall& c) {
    P(w).SetCameraBackground(c.U64(0));
}
void PlayWeightedAnimation(TQScriptWorld& w, TQScriptCall& c) {
    P(w).PlayWeightedAnimation(c.U64(0), c.Text(1), c.Float(2), c.Float(3));
}
void ModifyAnimationWeight(TQScriptWorld& w, TQScriptCall& c) {
    P(w).ModifyAnimationWeight(c.U64(0), c.Text(1), c.Float(2));
}

// The rotation of angles in degrees about X, Y and Z.
tov::Matrix3 RotationOf(const float* degrees) {
    tov::Matrix3 m;
    m.FromEulerAnglesXYZ(degrees[0] * kDegreesToRadians, degrees[1] * kDegreesToRadians,
                         degrees[2] * kDegreesToRadians);
    return m;
}
// The first row: the unit X vector multiplied from the left.
void RotationToDirection(TQScriptWorld&, TQScriptCall& c) {
    const tov::Matrix3 m = RotationOf(c.args[0].vector);
    // Takes row 0. GetDirectionFromLocalDirection with the local vector (1, 0, 0) gives column 0
    // instead, so the two calls are not interchangeable.
    c.ReturnVector(m.m[0][0], m.m[0][1], m.m[0][2]);
}
// The local vector as a column, turned.
void GetDirectionFromLocalDirection(TQScriptWorld&, TQScriptCall& c) {
    const float* v = c.args[1].vector;
    const tov::Matrix3 m = RotationOf(c.args[0].vector);
    float out[3];
    // Each output is one matrix row times the vector. For v = (0, 1, 0) the result is column 1:
    // m[0][1], m[1][1], m[2][1].
    for (int i = 0; i < 3; ++i) out[i] = m.m[i][0] * v[0] + m.m[i][1] * v[1] + m.m[i][2] * v[2];
    c.ReturnVector(out[0], out[1], out[2]);
}
// The order of the operands matters, since swapping them flips the sign: (1, 0, 0) with (0, 1, 0)
// gives (0, 0, 1).
tov::Point3 Cross(const tov::Point3& a, const tov::Point3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The direction, the side (up x direction) and the second up as columns;
// the direction is not normalised.
void DirectionToRotation(TQScriptWorld&, TQScriptCall& c) {
    const float* v = c.args[0].vector;
    const tov::Point3 direction{v[0], v[1], v[2]};
    // World up is +Y. For the direction (1, 0, 0) the side comes out as (0, 0, -1) and the second
    // up below as (0, 1, 0).
    const tov::Point3 side = Cross({0.0f, 1.0f, 0.0f}, direction);
    const tov::Point3 up = Cross(direction, side);
    tov::Matrix3 m;
    // The order direction, side, up keeps the frame right-handed, because up was built as
    // direction x side. Exchanging two columns would turn the rotation into a mirror image.
    m.SetCols(direction, side, up);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    m.ToEulerAnglesXYZ(x, y, z);
    c.ReturnVector(x * kRadiansToDegrees, y * kRadiansToDegrees, z * kRadiansToDegrees);
}

using namespace TQArg;
namespace R = TQResult;
using I = ITQScriptPresentation;
using S = TQStoredPostEffects;

// Each row holds the script name, two counts, the argument kinds, the result kind and the handler.
// Both counts equal the number of kinds listed, and the handlers read arguments by fixed index, so
// a changed list needs the matching change in its handler. The result kind must likewise fit the
// Return call the handler makes.
const TQBuiltinSpec kPresentationRows[] = {
    {"CameraService_SetDebugCameraModelName", 2, 2, {U16, String}, R::None, &SetDebugCameraModelName},
    {"CameraService_ActivateDebugCamera", 1, 1, {U16}, R::Bool, &ActivateDebugCamera},
    {"CameraService_DeactivateDebugCamera", 1, 1, {U16}, R::Bool, &DeactivateDebugCamera},
    {"CameraService_IsDebugCameraActive", 1, 1, {U16}, R::Bool, &IsDebugCameraActive},
    {"CameraService_EnableDebugCamera", 1, 1, {U16}, R::None, &EnableDebugCamera},
    {"CameraService_DisableDebugCamera", 1, 1, {U16}, R::None, &DisableDebugCamera},
    {"CameraService_GetActiveCameraEntity", 1, 1, {U16}, R::Integer, &GetActiveCameraEntity},
    {"CameraService_WorldPtToScreenPt", 2, 2, {U64, Point3}, R::Point2, &WorldPtToScreenPt},
    {"RotationToDirection", 1, 1, {Point3}, R::Point3, &RotationToDirection},
    {"DirectionToRotation", 1, 1, {Point3}, R::Point3, &DirectionToRotation},
    {"GetDirectionFromLocalDirection", 2, 2, {Point3, Point3}, R::Point3,
     &GetDirectionFromLocalDirection},
    {"TQCrowdSystem_Relight", 0, 0, {}, R::None, &CrowdOperation<&I::Relight>},
    {"TQCrowdSystem_CreateFans", 1, 1, {String}, R::None, &CreateFans},
    {"TQCrowdSystem_DeleteFans", 0, 0, {}, R::None, &CrowdOperation<&I::DeleteFans>},
    {"TQCrowdSystem_RestartFans", 0, 0, {}, R::None, &CrowdOperation<&I::RestartFans>},
    {"TQCrowdSystem_RegisterCrowdHandler", 1, 1, {U64}, R::None, &RegisterCrowdHandler},
    {"TQCrowdSystem_UnRegisterCrowdHandler", 1, 1, {U64}, R::None, &UnRegisterCrowdHandler},
    {"TQCrowdSystem_UpdateCrowdExcitement", 1, 1, {Float}, R::None, &UpdateCrowdExcitement},
    {"TQCrowdSystem_UpdatePlayerDensityCap", 2, 2, {Float, Float}, R::None, &UpdatePlayerDensityCap},
    {"TQCrowdSystem_RequestClapping", 2, 2, {Float, Float}, R::None, &RequestClapping},
    {"TQCrowdSystem_StartStreaming", 0, 0, {}, R::None, &Streaming<false>},
    {"TQCrowdSystem_StopStreaming", 0, 0, {}, R::None, &Streaming<true>},
    {"TQShowLightsSystem_Init", 0, 0, {}, R::None, &ShowLightsOperation<&I::InitShowLights>},
    {"TQShowLightsSystem_Clear", 0, 0, {}, R::None, &ShowLightsOperation<&I::ClearShowLights>},
    {"TQShowLightsSystem_Reset", 0, 0, {}, R::None, &ShowLightsOperation<&I::ResetShowLights>},
    {"TQShowLightsSystem_StartShow", 0, 0, {}, R::None, &ShowRunning<true>},
    {"TQShowLightsSystem_StopShow", 0, 0, {}, R::None, &ShowRunning<false>},
    {"TQShowLightsSystem_ForceSectionSet", 1, 1, {String}, R::None, &ForceSectionSet},
    {"TQShowLightsSystem_ForceShowLightsDimmer", 1, 1, {Float}, R::None, &ForceShowLightsDimmer},
    {"TQMusicService_SetCameraBackground", 1, 1, {U64}, R::None, &SetCameraBackground},
    {"TQMusicService_ActiveCrowdSystem", 1, 1, {Bool}, R::None, &ActiveCrowdSystem},
    {"TQPostEffect_Bloom", 3, 3, {Float, Float, Float}, R::None, &Bloom},
    {"TQPostEffect_DOFStrength", 2, 2, {Float, Float}, R::None, &DOFStrength},
    {"TQPostEffect_DOFFocus", 2, 2, {Float, Float}, R::None, &DOFFocus},
    {"TQPostEffect_DOFParams", 3, 3, {Float, Float, Float}, R::None, &DOFParams},
    {"TQPostEffect_DOFSplit", 2, 2, {Float, Float}, R::None, &DOFSplit},
    {"TQPostEffect_DOFDiagnostic", 1, 1, {Bool}, R::None, &DOFDiagnostic},
    {"TQPostEffect_Saturate", 2, 2, {Float, Float}, R::None, &Saturate},
    {"TQPostEffect_BloomFade", 5, 5, {Float, Float, Float, Float, Float}, R::None, &BloomFade},
    {"TQPostEffect_ColorFade", 4, 4, {Color, Float, Float, Float}, R::None, &ColorFade},
    {"TQPostEffect_SaturateFade", 4, 4, {Float, Float, Float, Float}, R::None, &SaturateFade},
    {"TQPostEffect_StoreAndSet_Glow", 2, 2, {Bool, Float}, R::None, &StoreAndSetGlow},
    {"TQPostEffect_StoreAndSet_ZoomInBlur", 4, 4, {Bool, Float, Float, Point2}, R::None,
     &StoreAndSetZoomInBlur},
    {"TQPostEffect_StoreAndSet_Bloom", 3, 3, {Bool, Float, Float}, R::None, &StoreAndSetBloom},
    {"TQPostEffect_StoreAndSet_DOF", 6, 6, {Bool, Float, Float, Float, Float, Float}, R::None,
     &StoreAndSetDOF},
    {"TQPostEffect_StoreAndSet_CC", 1, 1, {Bool}, R::None,
     &StoreAndSetSwitch<TQPostEffect::kColorCorrection, &S::colorCorrectionOn>},
    {"TQPostEffect_StoreAndSet_Distortion", 1, 1, {Bool}, R::None,
     &StoreAndSetSwitch<TQPostEffect::kDistortion, &S::distortionOn>},
    {"TQPostEffect_StoreAndSet_CrowdBlur", 2, 2, {Bool, Float}, R::None, &StoreAndSetCrowdBlur},
    {"TQPostEffect_SetEntityID", 1, 1, {U64}, R::None, &SetEntityID},
    {"TQPostEffect_RestorePostEffects", 0, 0, {}, R::None, &RestorePostEffects},
    {"TQScene_PlayWeightedAnimation", 4, 4, {U64, String, Float, Float}, R::None,
     &PlayWeightedAnimation},
    {"TQScene_ModifyAnimationWeight", 3, 3, {U64, String, Float}, R::None, &ModifyAnimationWeight},
};

}  // namespace presentation_builtins
}  // namespace

// The family points into the static table, which lives as long as the program, and takes its count
// from the array, so a new row is picked up without another change.
TQBuiltinFamily TQPresentationBuiltins() {
    return {presentation_builtins::kPresentationRows,
            std::size(presentation_builtins::kPresentationRows)};
}
