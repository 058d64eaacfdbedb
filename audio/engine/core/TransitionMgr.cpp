// The transition manager: creation (with stealing when full), stepping,
// pausing and retargeting of transitions.
#include "audio/engine/core/TransitionMgr.h"

#include <cmath>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"

// Moves values from a start to a target over a number of audio frames and tells the attached users
// about each step. AddTransition puts a transition into one of two lists, and ProcessTransitions
// walks both, stepping the running ones and freeing those that are done or have lost their last
// user. Users may call back into the manager while they are being told, so the lists can change in
// the middle of a step; transitions are therefore looked up again by pointer, and m_pStepping
// marks the one that must not be stolen. Pausing and resuming only set a state, which the next
// pass acts on.
CAuTransitionMgr* g_pTransitionMgr = nullptr;

namespace {

// A fade that runs downwards takes the mirror image of its shape, so that a
// fast-start fade-in becomes a fast-end fade-out; the two S-curves are their
// own mirrors, and the constant shape has none.
AuCurveInterpolation MirroredIfDown(AuCurveInterpolation shape, float start, float target) {
    // Equal start and target count as a downward run here.
    if (target > start) return shape;
    if (shape == AuCurveInterpolation_InvSCurve || shape == AuCurveInterpolation_SCurve ||
        shape > AuCurveInterpolation_Exp3) {
        return shape;
    }
    // Relies on the order of the enum: the shape with value 0 swaps with Exp3, value 1 with the
    // one just before Exp3, and so on. Mirroring twice gives the first shape back. Reordering the
    // enum would break this.
    return static_cast<AuCurveInterpolation>(AuCurveInterpolation_Exp3 - shape);
}

}  // namespace

uint32_t AuFrameLengthMs(uint32_t sampleRate) {
    // Single-precision on purpose: 256 / 48.0 truncates to 5 and 256 / 24.0 to 10.
    const float rateMs = static_cast<float>(sampleRate) * 0.001f;
    // Guards the division. With a frame length of 0, FramesFor answers 0 for every time, so
    // transitions reach their target at their next step.
    if (rateMs <= 0.0f) return 0;
    return static_cast<uint32_t>(static_cast<float>(AU_NUM_SAMPLES_PER_FRAME) / rateMs);
}

// ---------------------------------------------------------------- CAuTransition

CAuTransition::CAuTransition() {
    m_users.SetPool(g_DefaultPoolId);
}

CAuTransition::~CAuTransition() = default;

// Readies a stolen transition for its next run. Dropping the users matters most: the old ones have
// heard their end and must not receive the new run's values. Fields not cleared here, such as
// kind, shape, start and target, are overwritten by AddTransition.
void CAuTransition::Reset() {
    m_users.RemoveAll();
    m_state = AuTransitionState_Created;
    m_flags = 0;
    m_progress = 0.0f;
    m_duration = 0.0f;
    m_pauseFrame = 0.0f;
}

// Progress is elapsed frames over duration. With a start frame of 100 and a duration of 20, frame
// 105 gives 0.25, and frame 120 gives 1.0, which delivers the target and answers true. The caller
// then has to take the transition out of its list.
bool CAuTransition::Step(float frame) {
    const bool decibels = (m_flags & kFlagDecibels) != 0;
    // A zero duration is handled before the division and counts as finished, whatever the start
    // frame is.
    bool done = m_duration == 0.0f;
    float progress = 1.0f;
    if (!done) {
        progress = (frame - m_startFrame) / m_duration;
        done = progress >= 1.0f;
    }
    float value;
    if (done) {
        m_progress = 1.0f;
        // The last value comes from the target itself and not from the curve, so users end on it
        // without interpolation error.
        value = decibels ? AuCurves::GainToDecibels(m_target) : m_target;
    } else {
        // ShiftStart can put the start frame ahead of the current one; until then the value is
        // held at the start.
        if (progress < 0.0f) progress = 0.0f;
        m_progress = progress;
        value = decibels ? AuCurves::InterpolateDecibels(progress, m_start, m_target, m_shape)
                         : AuCurves::Interpolate(progress, m_start, m_target, m_shape);
    }
    m_current = value;
    m_flags |= kFlagStepped;
    // A user may leave during its own call; the next one then sits at the
    // same index.
    for (uint32_t i = 0; i < m_users.Length();) {
        IAuTransitionUser* user = m_users[i];
        user->TransUpdate(m_kind, value, done);
        // AddTransitionUser refuses duplicates, so finding the same pointer at this index means
        // that the user stayed.
        if (i < m_users.Length() && m_users[i] == user) ++i;
    }
    return done;
}

// ---------------------------------------------------------------- CAuTransitionMgr

AURESULT CAuTransitionMgr::Init(uint32_t capacity, uint32_t frameLengthMs, AuFrameSource frames) {
    m_capacity = capacity == 0 ? 255 : capacity;
    m_frameLengthMs = frameLengthMs;
    m_frames = frames;
    m_others.SetPool(g_DefaultPoolId);
    m_states.SetPool(g_DefaultPoolId);
    // Both lists are reserved whole, so that a frame never grows them.
    if (!m_others.Reserve(m_capacity) || !m_states.Reserve(m_capacity)) {
        Term();
        return AU_InsufficientMemory;
    }
    return AU_Success;
}

void CAuTransitionMgr::Term() {
    for (AuArray<CAuTransition*>* list : {&m_others, &m_states}) {
        while (list->Length() != 0) {
            CAuTransition* transition = (*list)[0];
            // A transition marked for removal has lost its last user, so nobody is left to tell.
            // Others are stepped in any state, paused or not yet started included, with a zero
            // duration that forces the target.
            if (transition->m_state != AuTransitionState_ToRemove) {
                transition->m_duration = 0.0f;
                transition->Step(static_cast<float>(CurrentFrame()));
            }
            RemoveAt(*list, 0);
        }
        list->Term();
    }
}

float CAuTransitionMgr::FramesFor(int32_t timeMs) const {
    if (timeMs <= 0 || m_frameLengthMs == 0) return 0.0f;
    // Rounds up, so that a positive time lasts at least one frame. With 5 ms frames, 12 ms gives
    // (12 + 4) / 5 = 3 frames and 10 ms gives 14 / 5 = 2.
    return static_cast<float>((static_cast<uint32_t>(timeMs) + m_frameLengthMs - 1) /
                              m_frameLengthMs);
}

void CAuTransitionMgr::RemoveAt(AuArray<CAuTransition*>& list, uint32_t index) {
    AuDelete(g_DefaultPoolId, list[index]);
    const uint32_t last = list.Length() - 1;
    // Filling the gap with the last entry changes the list's order, so a loop that removes at an
    // index must look at that index again before moving on.
    list[index] = list[last];
    list.RemoveAt(last);
}

CAuTransition* CAuTransitionMgr::StealMostAdvanced(AuArray<CAuTransition*>& list) {
    // The list length serves as "none found". Because the best starts at 0 and must be exceeded, a
    // transition without progress is never taken: progresses of 0, 0.4 and 0.4 choose index 1, and
    // all zeros answer null.
    uint32_t chosen = list.Length();
    float best = 0.0f;
    for (uint32_t i = 0; i < list.Length(); ++i) {
        // The transition whose last step asks for room is not done with yet.
        if (list[i] == m_pStepping) continue;
        // Strictly greater: of equals, the first found is taken.
        if (list[i]->m_progress > best) {
            best = list[i]->m_progress;
            chosen = i;
        }
    }
    if (chosen == list.Length()) return nullptr;
    CAuTransition* transition = list[chosen];
    // Out of the list before its users hear the end (now rather than never):
    // one that makes a transition in that call must not find it again.
    const uint32_t last = list.Length() - 1;
    list[chosen] = list[last];
    list.RemoveAt(last);
    // The zero duration makes this step deliver the target with done set, so the old users let go
    // of the transition before the object is reused.
    transition->m_duration = 0.0f;
    StepGuarded(*transition, static_cast<float>(CurrentFrame()));
    transition->Reset();
    return transition;
}

bool CAuTransitionMgr::StepGuarded(CAuTransition& transition, float frame) {
    // Calls nest: a user told by one transition may add another, which steals and steps a third.
    // Restoring the outer pointer protects the first again for the rest of its own step.
    CAuTransition* const outer = m_pStepping;
    m_pStepping = &transition;
    const bool done = transition.Step(frame);
    m_pStepping = outer;
    return done;
}

CAuTransition* CAuTransitionMgr::AddTransition(const AuTransitionParams& params, bool startNow,
                                               bool stateList) {
    AuArray<CAuTransition*>& list = stateList ? m_states : m_others;
    CAuTransition* transition = nullptr;
    // A failed allocation falls through to stealing as well, not just a full list. Only the list
    // that the new transition will join is searched.
    if (list.Length() < m_capacity) transition = AuNew<CAuTransition>(g_DefaultPoolId);
    if (transition == nullptr) {
        transition = StealMostAdvanced(list);
        if (transition == nullptr) return nullptr;
    }

    transition->m_kind = params.kind;
    transition->m_flags = params.decibels ? CAuTransition::kFlagDecibels : 0;
    transition->m_start =
        params.decibels ? AuCurves::DecibelsToGain(params.start) : params.start;
    transition->m_target =
        params.decibels ? AuCurves::DecibelsToGain(params.target) : params.target;
    // For a decibel transition this is a gain until the first step, which stores dB instead.
    // kFlagStepped, cleared by the flag assignment above, tells the two apart.
    transition->m_current = transition->m_start;
    transition->m_shape = params.mirror ? MirroredIfDown(params.shape, transition->m_start,
                                                         transition->m_target)
                                        : params.shape;
    transition->m_startFrame = static_cast<float>(CurrentFrame());
    transition->m_duration = FramesFor(params.timeMs);
    transition->m_progress = 0.0f;
    if (params.user != nullptr) {
        AURESULT added = AddTransitionUser(transition, params.user);
        if (added != AU_Success && added != AU_TransitionUserAlreadyAttached) {
            // It is in no list yet, so it is deleted directly and not through RemoveAt.
            AuDelete(g_DefaultPoolId, transition);
            return nullptr;
        }
    }
    CAuTransition** slot = list.AddLast();
    if (slot == nullptr) {
        AuDelete(g_DefaultPoolId, transition);
        return nullptr;
    }
    *slot = transition;
    // A transition left in the Created state takes up room in its list, but Process passes over it
    // without a step.
    transition->m_state = startNow ? AuTransitionState_Running : AuTransitionState_Created;
    return transition;
}

float CAuTransitionMgr::ChangeTransitionTarget(CAuTransition* transition, uint32_t kind,
                                               float target, int32_t timeMs,
                                               AuCurveInterpolation shape,
                                               AuValueMeaning meaning) {
    // Read before the new kind is stored, because the fade rule below compares the two.
    const uint32_t oldKind = transition->m_kind;
    transition->m_kind = kind;
    const bool decibels = transition->IsDecibels();
    // The new run begins where the value stands now, so there is no jump. Before the first step,
    // the original start is still right and is kept.
    if ((transition->m_flags & CAuTransition::kFlagStepped) != 0) {
        // The current value of a decibel transition is kept in dB.
        transition->m_start =
            decibels ? AuCurves::DecibelsToGain(transition->m_current) : transition->m_current;
    }
    if (decibels) {
        const float gain = AuCurves::DecibelsToGain(target);
        transition->m_target =
            meaning == AuValueMeaning_Offset ? transition->m_target * gain : gain;
    } else {
        transition->m_target =
            meaning == AuValueMeaning_Offset ? transition->m_target + target : target;
    }
    // Unlike creation, a retarget always mirrors a downward run.
    transition->m_shape = MirroredIfDown(shape, transition->m_start, transition->m_target);

    const float now = static_cast<float>(CurrentFrame());
    float duration = FramesFor(timeMs);
    if (oldKind == kind && (kind & AuTransitionKind_Fades) != 0) {
        // A stop asked again never outlasts the one already under way; a run
        // already over ends at the next step.
        float remaining = transition->m_duration - (now - transition->m_startFrame);
        if (remaining < 0.0f) remaining = 0.0f;
        if (remaining < duration) duration = remaining;
    }
    transition->m_duration = duration;
    transition->m_startFrame = now;
    return duration;
}

AURESULT CAuTransitionMgr::AddTransitionUser(CAuTransition* transition, IAuTransitionUser* user) {
    for (IAuTransitionUser* present : transition->m_users) {
        if (present == user) return AU_TransitionUserAlreadyAttached;
    }
    if (transition->m_users.Length() >= CAuTransition::kMaxUsers) {
        return AU_TransitionUserListFull;
    }
    IAuTransitionUser** slot = transition->m_users.AddLast();
    if (slot == nullptr) return AU_TransitionUserListFull;
    *slot = user;
    return AU_Success;
}

AURESULT CAuTransitionMgr::RemoveTransitionUser(CAuTransition* transition,
                                                IAuTransitionUser* user) {
    AuArray<IAuTransitionUser*>& users = transition->m_users;
    for (uint32_t i = 0; i < users.Length(); ++i) {
        if (users[i] != user) continue;
        users.RemoveAt(i);
        // Only marked, not freed, because a user may leave from inside TransUpdate while Step is
        // still using the transition. Process frees it later.
        if (users.Length() == 0) transition->m_state = AuTransitionState_ToRemove;
        return AU_Success;
    }
    return AU_TransitionUserUnknown;
}

AuTransitionState CAuTransitionMgr::PauseTransition(CAuTransition* transition) {
    const AuTransitionState previous = transition->m_state;
    // The pause frame is recorded by Process, not here. Pausing over an unprocessed resume goes
    // straight back to Paused and so keeps the earlier pause frame, which the later shift needs.
    if (previous == AuTransitionState_Running) {
        transition->m_state = AuTransitionState_PauseRequested;
    } else if (previous == AuTransitionState_ResumeRequested) {
        transition->m_state = AuTransitionState_Paused;
    }
    return previous;
}

AuTransitionState CAuTransitionMgr::ResumeTransition(CAuTransition* transition) {
    const AuTransitionState previous = transition->m_state;
    if (previous == AuTransitionState_Paused) {
        transition->m_state = AuTransitionState_ResumeRequested;
    } else if (previous == AuTransitionState_PauseRequested) {
        // The pause has not been processed yet, so no time was lost and the start frame needs no
        // shift.
        transition->m_state = AuTransitionState_Running;
    }
    return previous;
}

void CAuTransitionMgr::Process(AuArray<CAuTransition*>& list, float frame) {
    for (uint32_t i = 0; i < list.Length();) {
        CAuTransition* transition = list[i];
        switch (transition->m_state) {
            case AuTransitionState_ToRemove:
                RemoveAt(list, i);
                continue;  // the last one took its place
            case AuTransitionState_PauseRequested:
                transition->m_pauseFrame = frame;
                transition->m_state = AuTransitionState_Paused;
                break;
            case AuTransitionState_ResumeRequested:
                // The pause does not count against the run.
                transition->m_startFrame += frame - transition->m_pauseFrame;
                transition->m_state = AuTransitionState_Running;
                [[fallthrough]];
            case AuTransitionState_Running:
                if (StepGuarded(*transition, frame)) {
                    // A user may have made transitions of its own in its last
                    // call; this one is found again by pointer.
                    if (i < list.Length() && list[i] == transition) {
                        RemoveAt(list, i);
                        continue;
                    }
                    // A steal during the call moves the last entry into the freed slot, and that
                    // entry may be this transition. The index is not advanced afterwards, as
                    // another entry may now sit there.
                    for (uint32_t j = 0; j < list.Length(); ++j) {
                        if (list[j] == transition) {
                            RemoveAt(list, j);
                            break;
                        }
                    }
                    continue;
                }
                break;
            default:
                break;
        }
        ++i;
    }
}

// The frame must come from the same count as the source given to Init, since start frames are read
// from that source.
void CAuTransitionMgr::ProcessTransitions(uint32_t frame) {
    const float now = static_cast<float>(frame);
    Process(m_others, now);
    Process(m_states, now);
}
