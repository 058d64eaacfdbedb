// The presentation steps.
//
// [SECTION] the step base and the backgrounds
// [SECTION] career event steps
// [SECTION] free flow steps
// [SECTION] chord teacher steps
#include "game/play/GamePresentation.h"

#include <cstdio>

using namespace presentationids;

namespace {

// The behaviour and animation names come in pairs, one for career events and one for the chord
// teacher; each pair is looked up together by AcquireCameraBackground.
constexpr const char* kEventBehaviorName = "CameraBGBehavior_Animated_EventPresentation";
constexpr const char* kEventAnimationName = "CameraBG_Animation_Presentation";
constexpr const char* kControlBehaviorName = "CameraBGBehavior_Animated_GameControl";
constexpr const char* kControlAnimationName = "CameraBG_Animation";
constexpr const char* kVideoScreenName = "VideoScreen";
constexpr const char* kScriptedCameraKey = "ScriptedCamera";
constexpr float kHighwayFade = 1.5f;
constexpr double kNoSongPositionWait = 5.7;
constexpr float kEncoreMoodSeconds = 5.0f;

// An id of 0 stands for no entity in all the steps, both for a failed lookup and for a field not
// yet filled.
bool IsEntityHeld(tun::EntityID id) {
    return id != 0;
}

void SetScriptedCameraFollows(ITQPresentationHost& host, bool follows) {
    const tun::EntityID camera = host.World().FindGameEntityKeyed(kScriptedCameraKey);
    if (IsEntityHeld(camera)) host.World().WriteBool(camera, kCameraFollows, follows);
}

}  // namespace

//===--- [SECTION] the step base and the backgrounds ---------------------===//

TQGamePresentation::~TQGamePresentation() {
    // The world is known only once Waiting has run, so a step that was never executed has nothing
    // to undo. Otherwise the destructor resets the behaviour property and the animation, and the
    // world must still exist at that point.
    if (m_world == nullptr) return;
    if (IsEntityHeld(m_behaviorEntity)) m_world->ResetProperty(m_behaviorEntity, kBehaviorActive);
    if (IsEntityHeld(m_animationEntity)) m_world->ResetAnimation(m_animationEntity);
}

// Each Execute calls this first, since it both stores the world for the destructor and counts the
// wait down. With 1.5 left and frames of 0.5 seconds, two calls answer true and the third,
// reaching 0.0, lets the step go on.
bool TQGamePresentation::Waiting(ITQPresentationHost& host) {
    m_world = &host.World();
    m_wait -= host.GetFrameTime();
    return m_wait > 0.0;
}

bool TQGamePresentation::Execute(ITQPresentationHost& host) {
    // The answer is ignored: the base step reports itself as still running on every call and never
    // finishes by itself. In the derived steps true likewise means call again, and false means
    // finished.
    Waiting(host);
    return true;
}

void TQGamePresentation::SetState(ITQPresentationHost& host, int32_t state) {
    m_state = state;
    m_stateTime = host.World().GetSessionTime();
}

tun::EntityID TQGamePresentation::FindNamed(ITQPresentationHost& host, tun::EntityID& field,
                                            const char* name) {
    // A found id is kept and not searched for again; while the field is 0, each call repeats the
    // search.
    if (!IsEntityHeld(field)) field = host.World().FindRootEntityByName(name);
    return field;
}

int32_t TQGamePresentation::AcquireCameraBackground(ITQPresentationHost& host,
                                                    const char* behaviorName,
                                                    const char* animationName) {
    ITQPresentationWorld& world = host.World();
    // Answers 0 when everything is found, 1 when something is still missing and the caller should
    // try again, and 2 when a name is absent, which no retry could change.
    if (!world.HasGameRoot()) return 1;
    if (behaviorName == nullptr || behaviorName[0] == '\0' || animationName == nullptr ||
        animationName[0] == '\0')
        return 2;
    // Both names are looked up before the result is judged, so whatever is found on one frame is
    // kept while the rest is retried on the next.
    FindNamed(host, m_behaviorEntity, behaviorName);
    FindNamed(host, m_animationEntity, animationName);
    if (!IsEntityHeld(m_sceneEntity)) m_sceneEntity = world.GetPresentationSceneEntity();
    return IsEntityHeld(m_behaviorEntity) && IsEntityHeld(m_animationEntity) &&
                   IsEntityHeld(m_sceneEntity)
               ? 0
               : 1;
}

bool TQGamePresentation::AcquireEventBackground(ITQPresentationHost& host) {
    const int32_t result = AcquireCameraBackground(host, kEventBehaviorName, kEventAnimationName);
    // True means keep waiting. An answer of 2 lets the step go on without a background, which is
    // one reason why later states test each entity before using it.
    return result != 0 && result != 2;
}

bool TQGamePresentationWithScreen::AcquireGameControlBackground(ITQPresentationHost& host) {
    const int32_t result =
        AcquireCameraBackground(host, kControlBehaviorName, kControlAnimationName);
    // Without names there is nothing to wait for, so the video screen is not looked up either and
    // the step goes on with that field as it is.
    if (result == 2) return false;
    if (result == 1) return true;
    if (!IsEntityHeld(m_videoScreen))
        m_videoScreen = host.World().FindRootEntityByName(kVideoScreenName);
    return !IsEntityHeld(m_videoScreen);
}

void TQAnnounceStartingTone(ITQPresentationHost& host) {
    ITQPresentationWorld& world = host.World();
    const int32_t guitarClass = host.GetGuitarClass();
    // Class 1 becomes instrument 0 and class 2 becomes instrument 1; any other class gives -1,
    // which is still passed on to the lookup and the popup.
    const int32_t instrument = guitarClass == 1 ? 0 : guitarClass == 2 ? 1 : -1;
    const tov::utf8string key =
        world.IsBassEmulated() ? tov::utf8string("Emulated_Bass") : world.GetStartingToneKey();
    tov::utf8string songTone;
    // If the key has no preset, the key itself serves as the tone name for the display lookup. If
    // that finds nothing either, no popup is shown.
    if (!world.FindTonePresetName(key.c_str(), songTone)) songTone = key;
    tov::utf8string shown;
    if (!world.FindToneDisplayName(instrument, songTone.c_str(), shown)) return;
    world.ShowTonePopup(instrument, world.Localize("$[5237]ACTIVATED", shown.c_str()).c_str());
}

//===--- [SECTION] career event steps -----------------------------------===//

bool TQGamePresentationFlowEventIntro::Execute(ITQPresentationHost& host) {
    if (Waiting(host)) return true;
    ITQPresentationWorld& world = host.World();
    switch (m_state) {
        case 0:
            if (!AcquireEventBackground(host)) SetState(host, 1);
            // Runs on every pass through state 0, so the scripted camera is told not to follow
            // even while the background is still being looked for.
            SetScriptedCameraFollows(host, false);
            return true;
        case 1:
            if (IsEntityHeld(m_behaviorEntity))
                world.WriteBool(m_behaviorEntity, kBehaviorActive, true);
            if (const tun::EntityID linked = world.GetRootLinkedEntity(); IsEntityHeld(linked))
                world.CallImmediateBehavior(linked, kEnterEventBehavior);
            SetState(host, 2);
            return true;
        case 2:
            world.PostSoundEvent("Play_Events_EnterEvent");
            SetState(host, 3);
            return true;
        case 3: {
            // The state stays at 3 while a sequence plays. A value of -2 passes without asking the
            // world.
            if (m_sequence != -2 && !world.IsAnimationDone(m_animationEntity, m_sequence))
                return true;
            if (IsEntityHeld(m_animationEntity) && IsEntityHeld(m_behaviorEntity)) {
                char sequence[32];
                // Plays numbered sequences one after another. From a counter of 1 it builds
                // intro_01, then intro_02, and the first number the entity has no sequence for
                // ends the intro.
                std::snprintf(sequence, sizeof(sequence), "intro_%02d", m_introCounter);
                if (world.HasAnimationSequence(m_animationEntity, sequence)) {
                    world.ResetAnimation(m_animationEntity);
                    m_sequence = world.PlayAnimation(m_animationEntity, sequence, 1.0f, true);
                    // Makes the next pass look for the following number; without it the same
                    // sequence would be found and played again without end.
                    ++m_introCounter;
                    return true;
                }
            }
            // Reached only when no further sequence exists or an entity is missing, so the camera
            // behaviour stays active across the whole chain.
            if (IsEntityHeld(m_behaviorEntity))
                world.WriteBool(m_behaviorEntity, kBehaviorActive, false);
            world.PostSoundEvent("Stop_Events_EnterEvent");
            SetState(host, 4);
            return true;
        }
        case 4:
            // A wait does not interrupt the current run: both fades and the state change still
            // happen now, and only the next state is held back.
            Wait(0.1);
            world.FadeInLoadingScreen();
            world.FadeOutLoadingScreen();
            SetState(host, 5);
            return true;
        case 5:
            host.Crowd().SetStartFlag();
            if (const tun::EntityID linked = world.GetRootLinkedEntity(); IsEntityHeld(linked))
                world.CallImmediateBehavior(linked, kEventStartBehavior);
            if (IsEntityHeld(m_sceneEntity))
                world.CallImmediateBehavior(m_sceneEntity, kSceneStartBehavior);
            Wait(0.15);
            SetState(host, 6);
            return true;
        case 6:
            // An unplugged game never calls ShowParts, as the test stops at its first half. The
            // wait is added only when ShowParts answers true; otherwise the next state runs
            // without delay.
            if (!host.IsUnplugged() && host.Noteway().ShowParts(kHighwayTuningParts, kHighwayFade))
                Wait(kHighwayFade);
            SetState(host, 7);
            return true;
        case 7:
            // False during the first run and set when the step finishes, so the crowd is reset
            // only when the step is used again.
            if (m_repeat) host.Crowd().Reset();
            world.PostSoundEvent("Stop_Events_Ambiance");
            SetState(host, 8);
            return true;
        case 8:
            m_repeat = true;
            // The finished step is left ready for reuse at state 5: a later run starts at the
            // crowd and skips the background search and the intro animations.
            SetState(host, 5);
            return false;
        default:
            return false;
    }
}

bool TQGamePresentationFlowEventSongIntro::Execute(ITQPresentationHost& host) {
    if (Waiting(host)) return true;
    switch (m_state) {
        case 0:
            if (!AcquireEventBackground(host)) SetState(host, 1);
            return true;
        case 1:
            // Without a chart there is no song to announce, but the step still goes on to show the
            // highway.
            if (host.HasChart()) {
                host.ShowEventSongPopup();
                TQAnnounceStartingTone(host);
            }
            SetState(host, 2);
            return true;
        case 2:
            if (!host.IsUnplugged() && host.Noteway().ShowParts(kHighwayAllParts, kHighwayFade))
                Wait(kHighwayFade);
            SetState(host, 3);
            return true;
        case 3:
            host.World().PostSoundEvent("Play_Events_Song");
            SetState(host, 4);
            return true;
        case 4:
            m_repeat = true;
            // A repeat starts at the popup, with the background entities kept from the first run.
            SetState(host, 1);
            return false;
        default:
            return false;
    }
}

int32_t TQGamePresentationFlowEventOutro::DecideEncore(ITQPresentationHost& host) {
    ITQPresentationWorld& world = host.World();
    ITQCareer& career = host.Career();
    // Checked first, so a finished event gets its closing sound without the wait or the crowd mood
    // used below. The returned number is the state Execute moves to: 7 when no further song
    // follows, 6 when one does.
    if (career.IsEventFinished()) {
        world.PostSoundEvent("Play_Events_EventDone");
        return 7;
    }
    const TQEventSongSlot slot = career.FindEventSong(host.GetPlayerIndex());
    if (!slot.found) {
        // Set before the caller changes state, so state 7 is entered at once but does its work
        // only after these 5.7 seconds.
        Wait(kNoSongPositionWait);
        if (host.Crowd().IsActive()) host.Crowd().SetMood(1, kEncoreMoodSeconds);
        world.PostSoundEvent("Play_Events_EventDone");
        return 7;
    }
    if (slot.kind == 1) {
        // Only a slot of kind 1 looks at the encore kind: 2 and 3 have their own sounds, and every
        // other value gets the plain encore sound.
        world.PostSoundEvent(slot.encoreKind == 2   ? "Play_Events_DLCPreview"
                             : slot.encoreKind == 3 ? "Play_Events_MasterEncore"
                                                    : "Play_Events_Encore");
        if (host.Crowd().IsActive()) host.Crowd().SetMood(1, kEncoreMoodSeconds);
    } else if (slot.kind == 2) {
        world.PostSoundEvent("Play_Events_DoubleEncore");
        if (host.Crowd().IsActive()) host.Crowd().SetMood(1, kEncoreMoodSeconds);
    } else {
        // A slot of any other kind is an ordinary next song: no sound and no mood, just the crowd
        // reset.
        host.Crowd().Reset();
    }
    return 6;
}

bool TQGamePresentationFlowEventOutro::Execute(ITQPresentationHost& host) {
    if (Waiting(host)) return true;
    ITQPresentationWorld& world = host.World();
    switch (m_state) {
        case 0:
            if (!AcquireEventBackground(host)) SetState(host, 1);
            return true;
        case 1:
            world.PostSoundEvent("Stop_Events_Song");
            // The clip effects fade over the same time as the highway, so where parts were hidden
            // the wait covers both.
            if (host.Noteway().HideParts(kHighwayTuningParts, kHighwayFade)) Wait(kHighwayFade);
            world.FadeClipEffects(kHighwayFade);
            SetState(host, 2);
            return true;
        case 2:
            SetState(host, DecideEncore(host));
            return true;
        case 6:
        // Both answers of DecideEncore end the same way; they differ only in the sound, mood and
        // wait chosen there.
        case 7:
            // The crowd stays for the event's next song.
            if (const tun::EntityID linked = world.GetRootLinkedEntity(); IsEntityHeld(linked))
                world.WriteBool(linked, kCrowdKeptForEvent, true);
            // The flag is written to the linked entity and to the game entity, each on its own, so
            // a missing one does not keep the other from getting it.
            if (const tun::EntityID game = world.GetGameEntity(); IsEntityHeld(game))
                world.WriteBool(game, kCrowdKeptForEvent, true);
            SetState(host, 14);
            return true;
        case 14:
            SetState(host, 15);
            return true;
        case 15:
            m_repeat = true;
            // The next outro starts by stopping the song sound, without looking for the background
            // again.
            SetState(host, 1);
            return false;
        default:
            return false;
    }
}

//===--- [SECTION] free flow steps --------------------------------------===//

namespace {

// The frame shared by the free flow's steps: the action on the first run
// that is not waiting, then finished once the wait after it is over.
template <typename Action>
bool RunOnce(ITQPresentationHost& host, int32_t& state, double& finishTime, Action action) {
    // The second pass ends the step. If the action set a wait, Waiting answers for the frames in
    // between, so this is reached only when the wait is over, and the finish time then replaces
    // the one noted right after the action.
    if (state == 1) {
        finishTime = host.World().GetSessionTime();
        return false;
    }
    if (state != 0) return false;
    action();
    state = 1;
    finishTime = host.World().GetSessionTime();
    return true;
}

}  // namespace

bool TQGamePresentationFlowSongIntro::Execute(ITQPresentationHost& host) {
    if (Waiting(host)) return true;
    // The action runs inside this call, so capturing by reference is sound. It sets no wait, which
    // lets the step finish on its next run.
    return RunOnce(host, m_state, m_finishTime, [&] {
        host.ShowSongPopupOnce();
        TQAnnounceStartingTone(host);
    });
}

bool TQGamePresentationFlowOutro::Execute(ITQPresentationHost& host) {
    if (Waiting(host)) return true;
    return RunOnce(host, m_state, m_finishTime, [&] {
        host.World().PostSoundEvent("Stop_SongEnd");
        host.Noteway().HideParts(kHighwayAllParts, kHighwayFade);
        host.World().FadeOutPostEffects(kHighwayFade);
        // Unlike the career steps this wait does not depend on the answer of HideParts, because
        // the post effects need the time to fade even when no part was hidden.
        Wait(kHighwayFade);
    });
}

bool TQGamePresentationReplayOutro::Execute(ITQPresentationHost& host) {
    if (Waiting(host)) return true;
    if (m_state == 0) {
        host.Noteway().HideParts(kHighwayAllParts, 1.0f);
        host.World().FadeOutPostEffects(1.0f);
        Wait(1.0);
        SetState(host, 1);
        return true;
    }
    // The state stays at 1, so every further call answers false at once and only renews the state
    // time; the step does not rewind itself for another run.
    SetState(host, 1);
    return false;
}

//===--- [SECTION] chord teacher steps ----------------------------------===//

bool TQGamePresentationChordTeacherIntro::Execute(ITQPresentationHost& host) {
    if (Waiting(host)) return true;
    ITQPresentationWorld& world = host.World();
    switch (m_state) {
        case 0:
            if (!AcquireGameControlBackground(host)) SetState(host, 1);
            return true;
        case 1:
            world.PostSoundEvent("Play_VevoDuvaruri_Start");
            // The animation starts before the behaviour is activated, and the half second is
            // waited only if both exist. If either is missing, m_sequence keeps its earlier value
            // for the check in state 2.
            if (IsEntityHeld(m_animationEntity) && IsEntityHeld(m_behaviorEntity)) {
                m_sequence = world.PlayAnimation(m_animationEntity, "riff_intro", 1.0f, false);
                world.WriteBool(m_behaviorEntity, kBehaviorActive, true);
                Wait(0.5);
            }
            SetState(host, 2);
            return true;
        case 2:
            if (m_sequence != -2 && !world.IsAnimationDone(m_animationEntity, m_sequence))
                return true;
            SetState(host, 3);
            return true;
        case 3:
            // The highway appears only once the riff animation is over, and the page change in
            // state 4 waits for its fade of 2.5 seconds.
            if (host.Noteway().ShowParts(kHighwayTuningParts, 2.5f)) Wait(2.5);
            SetState(host, 4);
            return true;
        case 4:
            if (IsEntityHeld(m_videoScreen)) {
                world.InvokeActionscript(m_videoScreen, "ExecuteFunction",
                                         "ShowPage(riff_fade_out)");
                Wait(0.5);
            }
            SetScriptedCameraFollows(host, false);
            SetState(host, 5);
            return true;
        case 5:
            // Undoes the activation from state 1 before the scene is told that the presentation
            // has ended; each entity is tested by itself, so one can be missing without affecting
            // the other.
            if (IsEntityHeld(m_behaviorEntity))
                world.WriteBool(m_behaviorEntity, kBehaviorActive, false);
            if (IsEntityHeld(m_sceneEntity))
                world.CallImmediateBehavior(m_sceneEntity, kSceneEndBehavior);
            SetState(host, 6);
            return true;
        // State 6 has no case of its own, so the run after the clean-up lands here and reports the
        // step as finished. It has no repeat path and stays finished.
        default:
            return false;
    }
}

bool TQGamePresentationChordTeacherSongIntro::Execute(ITQPresentationHost& host) {
    if (Waiting(host)) return true;
    switch (m_state) {
        case 0:
            if (!AcquireGameControlBackground(host)) SetState(host, 1);
            return true;
        case 1:
            // The wait set here holds back state 2, so the step cannot finish before the highway
            // has faded in.
            if (host.Noteway().ShowParts(kHighwayAllParts, kHighwayFade)) Wait(kHighwayFade);
            SetState(host, 2);
            return true;
        case 2:
            SetState(host, 3);
            return true;
        default:
            return false;
    }
}

bool TQGamePresentationChordTeacherOutro::Execute(ITQPresentationHost& host) {
    if (Waiting(host)) return true;
    ITQPresentationWorld& world = host.World();
    switch (m_state) {
        case 0:
            // The behaviour is activated in the same run that completes the search; while anything
            // is missing the step leaves here and stays in state 0.
            if (AcquireGameControlBackground(host)) return true;
            if (IsEntityHeld(m_behaviorEntity))
                world.WriteBool(m_behaviorEntity, kBehaviorActive, true);
            SetState(host, 1);
            return true;
        case 1:
            world.PostSoundEvent("Stop_VevoDuvaruriComplete");
            if (host.Noteway().HideParts(kHighwayAllParts, kHighwayFade)) Wait(kHighwayFade);
            world.FadeClipEffects(kHighwayFade);
            SetState(host, 2);
            return true;
        case 2:
            // Runs after the wait from state 1, so where parts were being hidden, the notes are
            // cleared only once the highway has faded out.
            host.ClearNoteEntities();
            // The outro needs the video screen as well as the animation, since the page fades in
            // along with it. If either is missing, neither starts and no second is waited.
            if (IsEntityHeld(m_animationEntity) && IsEntityHeld(m_videoScreen)) {
                m_sequence = world.PlayAnimation(m_animationEntity, "riff_outro", 1.0f, false);
                world.InvokeActionscript(m_videoScreen, "ExecuteFunction",
                                         "ShowPage(riff_fade_in)");
                Wait(1.0);
            }
            SetState(host, 3);
            return true;
        case 3:
            // Keeps the camera behaviour active until the outro animation has ended; state 4 then
            // switches it off and sends the scene its end behaviour.
            if (m_sequence != -2 && !world.IsAnimationDone(m_animationEntity, m_sequence))
                return true;
            SetState(host, 4);
            return true;
        case 4:
            if (IsEntityHeld(m_behaviorEntity))
                world.WriteBool(m_behaviorEntity, kBehaviorActive, false);
            if (IsEntityHeld(m_sceneEntity))
                world.CallImmediateBehavior(m_sceneEntity, kSceneEndBehavior);
            SetState(host, 5);
            return true;
        // State 5 ends up here, so the step reports that it is finished on the run after the
        // clean-up and on each call after that.
        default:
            return false;
    }
}
