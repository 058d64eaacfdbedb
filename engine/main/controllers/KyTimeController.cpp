// The time rule, the controller chain's moves, and the base record.
#include "engine/main/controllers/KyTimeController.h"

#include <cmath>

#include "engine/main/object/KyObjectNET.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Threads/CriticalSection.h"

// Turns application time into key time for animation controllers, and links, saves and clones the
// chain of controllers hanging off a target. ShouldUpdate is the gate: it asks MapToKeyTime for
// the key time, which advances the running clock and folds it into the key range through
// CycleClampMirror. That last step goes through one memo shared by all controllers under a lock.
// The chain is singly linked through m_spNext, so saving and cloning pass from each controller to
// the next.
KY_IMPLEMENT_RTTI(KyTimeController, KyObject)

namespace {

// The last computation of the cycle, clamp and mirror steps: the controllers
// of one animation share keys and time, and ask one after another.
struct CycleMemo {
    float low = 0.0f;
    float high = 0.0f;
    float scaled = 0.0f;
    uint16_t cycleType = KyTimeController::kInvalidCycle;  // nothing remembered
    bool backwards = false;
    float result = 0.0f;
};

// A function-local static is built on first use, so the lock is ready even for a call made during
// static initialisation.
tov::CriticalSection& MemoLock() {
    static tov::CriticalSection lock;
    return lock;
}
CycleMemo s_memo;  // guarded by MemoLock()

// Folds s into [low, high] by cycle type, then clamps, then mirrors. A cycle type that is neither
// loop nor reverse gets the clamp alone, as does a range whose high is -FLT_MAX or whose low is
// FLT_MAX.
float CycleClampMirror(float s, float low, float high, uint16_t cycleType, bool backwards) {
    float result = s;
    if (high != -FLT_MAX && low != FLT_MAX) {
        const float span = high - low;
        if (cycleType == KyTimeController::kLoop) {
            if (span == 0.0f) {
                result = low;
            } else {
                result = low + std::fmod(s - low, span);
                // fmod keeps the sign of its first operand, so times before low need one span
                // more: with range 1 to 3 and s = 0.5, fmod gives -0.5, the sum 0.5, and the
                // result 2.5.
                if (result < low) result += span;
            }
        } else if (cycleType == KyTimeController::kReverse) {
            if (span == 0.0f) {
                result = low;
            } else {
                // One period runs up and back down, hence twice the span. With range 0 to 2 and s
                // = 3, c is 3, past the span, so the result is 4 - 3 = 1.
                const float twice = 2.0f * span;
                float c = std::fmod(s, twice);
                if (c < 0.0f) c += twice;
                result = low + (span < c ? twice - c : c);
            }
        }
    }
    if (result > high) result = high;
    else if (result < low) result = low;
    if (backwards) result = high - (result - low);
    return result;
}

}  // namespace

// Resetting m_fLastTime makes the next MapToKeyTime begin its accumulation afresh instead of
// adding the time spent stopped.
void KyTimeController::Start(float time) {
    SetBit(kActive, true);
    m_fLastTime = -FLT_MAX;
    if (GetAnimType() == kAppInit) m_fStartTime = time;
}

void KyTimeController::Stop() {
    SetBit(kActive, false);
    m_fLastTime = -FLT_MAX;
    if (GetAnimType() == kAppInit) m_fStartTime = -FLT_MAX;
}

// Advances the clock as a side effect. With frequency 2, phase 0.5 and kAppInit, a first call at
// time 10 gives 0.5 before folding, and a call at 11 gives 2.5; without kAppInit the first call
// gives 20.5.
float KyTimeController::MapToKeyTime(float time) {
    if (m_fStartTime == -FLT_MAX) m_fStartTime = time;
    float elapsed;
    if (m_fLastTime != -FLT_MAX) {
        elapsed = time - m_fLastTime;
    } else {
        m_fWeightedLastTime = 0.0f;
        elapsed = GetAnimType() == kAppInit ? 0.0f : time;
    }
    // Summing weighted steps, rather than multiplying the whole time, lets a changed frequency
    // affect only the time still to come, without a jump.
    m_fWeightedLastTime += m_fFrequency * elapsed;
    m_fLastTime = time;
    const float scaled = m_fWeightedLastTime + m_fPhase;

    const uint16_t cycleType = GetCycleType();
    const bool backwards = GetPlayBackwards();
    // Held over both lookup and store, so that no thread sees a half-written memo. The five
    // compared values are all the inputs of CycleClampMirror, so a result left by another
    // controller is equally valid.
    tov::ScopedLock hold(MemoLock());
    if (s_memo.cycleType == cycleType && s_memo.low == m_fLoKeyTime && s_memo.high == m_fHiKeyTime &&
        s_memo.scaled == scaled && s_memo.backwards == backwards)
        return s_memo.result;
    const float result = CycleClampMirror(scaled, m_fLoKeyTime, m_fHiKeyTime, cycleType, backwards);
    s_memo = {m_fLoKeyTime, m_fHiKeyTime, scaled, cycleType, backwards, result};
    return result;
}

// Use scaledTime only when the answer is true; it may be written before a false one.
bool KyTimeController::ShouldUpdate(float time, float& scaledTime) {
    if (!IsActive() || (m_uFlags & kManagerControlled) != 0) return false;
    const bool forced = (m_uFlags & kForceUpdate) != 0;
    if (time == m_fLastTime && !forced) return false;
    scaledTime = time;
    if ((m_uFlags & kComputeScaledTime) != 0) {
        scaledTime = MapToKeyTime(time);
        // A clamped controller past its end keeps getting the same key time and stops updating
        // here, though its clock has already advanced.
        if (scaledTime == m_fLastScaledTime && !forced) return false;
        m_fLastScaledTime = scaledTime;
    }
    // Cleared only once an update goes through, so a request made while the controller is inactive
    // stays pending.
    SetBit(kForceUpdate, false);
    return true;
}

void KyTimeController::SetTarget(KyObjectNET* target) {
    if (target == m_pkTarget) return;
    // Holds a counted reference for the whole call, so that leaving the old target's chain cannot
    // destroy this controller midway.
    KyPointer<KyTimeController> self(this);
    if (m_pkTarget != nullptr && m_pkTarget->GetControllers() != nullptr) m_pkTarget->RemoveController(this);
    m_pkTarget = target;
    if (target != nullptr) {
        bool present = false;
        for (KyTimeController* walk = target->GetControllers(); walk != nullptr; walk = walk->GetNext())
            present = present || walk == this;
        // Prepending a controller already in the chain would link the chain into a loop, hence the
        // walk above.
        if (!present) target->PrependController(this);
    }
}

uint32_t KyTimeController::GetChainLength(const KyTimeController* first) {
    uint32_t length = 0;
    for (; first != nullptr; first = first->GetNext()) ++length;
    return length;
}

KyTimeController* KyTimeController::FirstStreamable(KyTimeController* controller) {
    while (controller != nullptr && !controller->IsStreamable()) controller = controller->GetNext();
    return controller;
}

// ---- Record

void KyTimeController::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    stream.ReadLinkID();
    stream.Read(m_uFlags);
    stream.Read(m_fFrequency);
    stream.Read(m_fPhase);
    stream.Read(m_fLoKeyTime);
    stream.Read(m_fHiKeyTime);
    stream.ReadLinkID();
    // Whatever the file holds, a loaded controller computes scaled time and has no forced update
    // pending.
    m_uFlags = static_cast<uint16_t>((m_uFlags | kComputeScaledTime) & ~kForceUpdate);
}

// Links resolve in the order LoadBinary read them: next controller first, then target.
void KyTimeController::ResolveLinks(KyStream& stream) {
    KyObject::ResolveLinks(stream);
    m_spNext = KyDynamicCast<KyTimeController>(stream.ResolveLinkID());
    m_pkTarget = KyDynamicCast<KyObjectNET>(stream.ResolveLinkID());
}

bool KyTimeController::RegisterForSave(KyStream& stream) {
    if (!KyObject::RegisterForSave(stream)) return false;
    // Skips controllers that are not streamable; SaveBinary must pick its next link by the same
    // rule, so that it names the controller registered here.
    KyTimeController* next = FirstStreamable(m_spNext);
    if (next != nullptr) next->RegisterForSave(stream);
    return true;
}

void KyTimeController::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.SaveLinkID(FirstStreamable(m_spNext));
    stream.Write(m_uFlags);
    stream.Write(m_fFrequency);
    stream.Write(m_fPhase);
    stream.Write(m_fLoKeyTime);
    stream.Write(m_fHiKeyTime);
    stream.SaveLinkID(m_pkTarget);
}

bool KyTimeController::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* controller = static_cast<const KyTimeController*>(other);
    // Targets are compared only by presence, and the running times not at all.
    return m_uFlags == controller->m_uFlags && m_fFrequency == controller->m_fFrequency &&
           m_fPhase == controller->m_fPhase && m_fLoKeyTime == controller->m_fLoKeyTime &&
           m_fHiKeyTime == controller->m_fHiKeyTime &&
           (m_pkTarget == nullptr) == (controller->m_pkTarget == nullptr);
}

void KyTimeController::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(GetRTTI()->GetName()));
    strings.Add(KyGetDebugStringFloat("m_fFrequency", m_fFrequency));
    strings.Add(KyGetDebugStringFloat("m_fPhase", m_fPhase));
    strings.Add(KyGetDebugStringFloat("m_fLoKeyTime", m_fLoKeyTime));
    strings.Add(KyGetDebugStringFloat("m_fHiKeyTime", m_fHiKeyTime));
    strings.Add(KyGetDebugStringFloat("m_fStartTime", m_fStartTime));
    strings.Add(KyGetDebugStringFloat("m_fLastTime", m_fLastTime));
    strings.Add(KyGetDebugStringPointer("m_pkTarget", m_pkTarget));
    strings.Add(KyGetDebugStringText("anim type", GetAnimType() == kAppInit ? "APP_INIT" : "APP_TIME"));
    static const char* const kCycleNames[] = {"LOOP", "REVERSE", "CLAMP", "UNKNOWN!!!"};
    // The cycle type indexes the table directly, so it must stay within 0 to 3.
    strings.Add(KyGetDebugStringText("cycle type", kCycleNames[GetCycleType()]));
    strings.Add(KyGetDebugStringBool("Active", IsActive()));
    strings.Add(KyGetDebugStringBool("Play Backwards", GetPlayBackwards()));
}

// ---- Cloning

void KyTimeController::CopyMembers(KyTimeController* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    clone->m_uFlags = m_uFlags;
    clone->m_fFrequency = m_fFrequency;
    clone->m_fPhase = m_fPhase;
    clone->m_fLoKeyTime = m_fLoKeyTime;
    clone->m_fHiKeyTime = m_fHiKeyTime;
    clone->m_fStartTime = m_fStartTime;
    clone->m_fLastTime = m_fLastTime;
    // Must travel with m_fLastTime: the next MapToKeyTime adds only the time elapsed since then to
    // this sum.
    clone->m_fWeightedLastTime = m_fWeightedLastTime;
    KyObject* target = nullptr;
    // The clone gets a target only if that target is already in the clone map; otherwise it starts
    // without one, never pointing at the original's target.
    clone->m_pkTarget = m_pkTarget != nullptr && context.m_cloneMap.GetAt(m_pkTarget, target)
                            ? static_cast<KyObjectNET*>(target)
                            : nullptr;
    if (m_spNext) clone->m_spNext = static_cast<KyTimeController*>(m_spNext->CreateClone(context));
}

void KyTimeController::FixUpClone(KyCloneContext& context) {
    KyObject::FixUpClone(context);
    if (m_spNext) m_spNext->FixUpClone(context);
}
