// The presentation steps over a recording world: waits, the career event's
// intro, song intro and outro, the free flow's two steps and the chord
// teacher's three.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/play/GamePresentation.h"

namespace {

using namespace presentationids;

// Entities by name, their Boolean writes, sounds and animations, in one log.
class RecordingWorld : public ITQPresentationWorld {
public:
    // Both times are plain values set by the tests. RunToEnd advances the session time by one
    // frame per call, RunUntilLogged leaves it alone.
    double GetFrameTime() override { return frameTime; }
    double GetSessionTime() override { return sessionTime; }
    bool HasGameRoot() override { return hasRoot; }
    // Counts each search, found or not, so a test can tell whether a step looks for its background
    // again. An unknown name gives 0, the value for no entity.
    tun::EntityID FindRootEntityByName(const char* name) override {
        ++lookups;
        auto found = named.find(name);
        return found != named.end() ? found->second : 0;
    }
    tun::EntityID GetRootLinkedEntity() override { return kLinked; }
    tun::EntityID GetPresentationSceneEntity() override { return scene; }
    tun::EntityID FindGameEntityKeyed(const char* key) override {
        return std::string(key) == "ScriptedCamera" ? kCamera : 0;
    }
    tun::EntityID GetGameEntity() override { return kGame; }
    // Kept twice: the map holds the last value for each entity and property, the log holds the
    // order of the writes.
    void WriteBool(tun::EntityID entity, uint32_t property, bool value) override {
        bools[{entity, property}] = value;
        log.push_back("bool " + std::to_string(entity) + " " + std::to_string(property) +
                      (value ? " true" : " false"));
    }
    void ResetProperty(tun::EntityID entity, uint32_t property) override {
        log.push_back("reset " + std::to_string(entity) + " " + std::to_string(property));
    }
    void CallImmediateBehavior(tun::EntityID entity, uint32_t behavior) override {
        log.push_back("behavior " + std::to_string(entity) + " " + std::to_string(behavior));
    }
    bool HasAnimationSequence(tun::EntityID, const char* sequence) override {
        return sequences.count(sequence) != 0;
    }
    // Returns a new number for each animation started, counting from 1, and logs whether a
    // callback was asked for.
    int32_t PlayAnimation(tun::EntityID, const char* sequence, float, bool callback) override {
        log.push_back(std::string("play ") + sequence + (callback ? " with callback" : ""));
        return nextSequence++;
    }
    // One flag answers for whatever sequence is asked about. With it set, a waiting step finds its
    // animation finished as soon as it asks.
    bool IsAnimationDone(tun::EntityID, int32_t) override { return animationDone; }
    void ResetAnimation(tun::EntityID) override { log.push_back("reset animation"); }
    void PostSoundEvent(const char* name) override { log.push_back(std::string("post ") + name); }
    bool InvokeActionscript(tun::EntityID, const char* function, const char* argument) override {
        log.push_back(std::string("flash ") + function + " " + argument);
        return true;
    }
    void FadeClipEffects(float) override { log.push_back("clip fade"); }
    void FadeOutPostEffects(float) override { log.push_back("post effects out"); }
    bool IsBassEmulated() override { return bassEmulated; }
    tov::utf8string GetStartingToneKey() override { return tov::utf8string("Crunch"); }
    // Knows a preset name for the starting tone's key and for nothing else, so "Crunch" becomes
    // "Crunch Tone" and other keys fail.
    bool FindTonePresetName(const char* key, tov::utf8string& name) override {
        if (std::string(key) != "Crunch") return false;
        name = "Crunch Tone";
        return true;
    }
    // Records the tone it was asked for and returns it unchanged, which lets a test see the name a
    // step arrived at before the popup's text is made.
    bool FindToneDisplayName(int32_t, const char* songTone, tov::utf8string& name) override {
        announced.push_back(songTone);
        name = songTone;
        return true;
    }
    void ShowTonePopup(int32_t, const char* text) override {
        log.push_back(std::string("tone ") + text);
    }

    bool Posted(const std::string& name) const {
        for (const std::string& line : log)
            if (line == "post " + name) return true;
        return false;
    }

    // These ids stay clear of the 10 to 13 used for the background entities, so a number in a log
    // line points to one entity.
    static constexpr tun::EntityID kLinked = 50;
    static constexpr tun::EntityID kCamera = 51;
    static constexpr tun::EntityID kGame = 52;
    // A quarter second is exact in binary, so waits of 1.5 s take exactly six frames with no
    // rounding.
    double frameTime = 0.25;
    double sessionTime = 0.0;
    bool hasRoot = true;
    std::map<std::string, tun::EntityID> named;
    tun::EntityID scene = 0;
    std::set<std::string> sequences;
    bool animationDone = false;
    int32_t nextSequence = 1;
    int lookups = 0;
    bool bassEmulated = false;
    std::map<std::pair<tun::EntityID, uint32_t>, bool> bools;
    std::vector<std::string> log;
    std::vector<std::string> announced;
};

// Keeps the part masks in call order and reports success each time, so a step never has to deal
// with a refused fade.
struct RecordingNoteway : ITQNotewayVisuals {
    bool ShowParts(uint32_t mask, float) override {
        shown.push_back(mask);
        return true;
    }
    bool HideParts(uint32_t mask, float) override {
        hidden.push_back(mask);
        return true;
    }
    std::vector<uint32_t> shown;
    std::vector<uint32_t> hidden;
};

// Claims to be active, so steps that ask do not skip the crowd. The durations passed with a mood
// are dropped.
struct RecordingCrowd : ITQCrowd {
    bool IsActive() override { return true; }
    void SetStartFlag() override { calls.push_back("start"); }
    void Reset() override { calls.push_back("reset"); }
    void SetMood(int32_t mood, float) override { calls.push_back("mood " + std::to_string(mood)); }
    std::vector<std::string> calls;
};

// Supplies the two facts the event outro decides by: whether the event is over, and what kind of
// song comes at the asked position.
struct EventCareer : ITQCareer {
    bool IsEventFinished() override { return finished; }
    TQEventSongSlot FindEventSong(int32_t) override { return slot; }
    bool finished = false;
    TQEventSongSlot slot;
};

// Joins the fakes into the one object a step's Execute receives. Popups and note clearing go into
// the world's log, so their order relative to sounds and animations can be checked.
class Host : public ITQPresentationHost {
public:
    ITQPresentationWorld& World() override { return world; }
    ITQNotewayVisuals& Noteway() override { return noteway; }
    ITQCrowd& Crowd() override { return crowd; }
    ITQCareer& Career() override { return career; }
    bool IsUnplugged() override { return unplugged; }
    int32_t GetGuitarClass() override { return guitarClass; }
    void ShowEventSongPopup() override { world.log.push_back("event popup"); }
    void ShowSongPopupOnce() override { world.log.push_back("popup"); }
    void ClearNoteEntities() override { world.log.push_back("clear notes"); }

    RecordingWorld world;
    RecordingNoteway noteway;
    RecordingCrowd crowd;
    EventCareer career;
    bool unplugged = false;
    int32_t guitarClass = 1;
};

constexpr tun::EntityID kBehavior = 10;
constexpr tun::EntityID kAnimation = 11;
constexpr tun::EntityID kScene = 12;
constexpr tun::EntityID kVideo = 13;

// Registers what an event step must find before it leaves its first state: the behaviour and
// animation entities by name, and the scene.
void HoldEventBackground(Host& host) {
    host.world.named["CameraBGBehavior_Animated_EventPresentation"] = kBehavior;
    host.world.named["CameraBG_Animation_Presentation"] = kAnimation;
    host.world.scene = kScene;
}

// The counterpart for the chord teacher's steps, whose entities have other names and whose intro
// also needs the video screen.
void HoldControlBackground(Host& host) {
    host.world.named["CameraBGBehavior_Animated_GameControl"] = kBehavior;
    host.world.named["CameraBG_Animation"] = kAnimation;
    host.world.named["VideoScreen"] = kVideo;
    host.world.scene = kScene;
}

// Calls until the step finishes; the number of calls, or -1 past the limit.
int RunToEnd(TQGamePresentation& step, Host& host, int limit = 500) {
    // Execute returns true while the step still runs. The call that returns false is counted too,
    // so a step that ends on its fifth call gives 5.
    for (int calls = 1; calls <= limit; ++calls) {
        host.world.sessionTime += host.world.frameTime;
        if (!step.Execute(host)) return calls;
    }
    return -1;
}

// Calls until the log has the line; the calls made, or -1 past the limit.
int RunUntilLogged(TQGamePresentation& step, Host& host, const std::string& line, int limit = 500) {
    // Searches the whole log after each call, including lines from before this run. A line that is
    // already there gives 1, so the text looked for must be new or the log cleared first.
    for (int calls = 1; calls <= limit; ++calls) {
        step.Execute(host);
        for (const std::string& logged : host.world.log)
            if (logged == line) return calls;
    }
    return -1;
}

TEST(GamePresentation, AWaitOfOneAndAHalfSecondsAtQuarterSecondFramesActsOnTheSixthCall) {
    Host host;
    HoldEventBackground(host);
    TQGamePresentationFlowEventSongIntro step;
    // State 0 (background), 1 (popup and tone), 2 (highway in: waits 1.5 s).
    ASSERT_TRUE(step.Execute(host));
    ASSERT_TRUE(step.Execute(host));
    ASSERT_TRUE(step.Execute(host));
    ASSERT_EQ(host.noteway.shown, std::vector<uint32_t>{kHighwayAllParts});
    // Each call takes one frame off the wait and acts once nothing is left: 1.5 - 5 * 0.25 leaves
    // 0.25 after five calls, and the sixth reaches 0 and goes on to the next state within the same
    // call.
    EXPECT_DOUBLE_EQ(step.GetWait(), 1.5);
    for (int call = 1; call <= 5; ++call) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(step.Execute(host));
        EXPECT_FALSE(host.world.Posted("Play_Events_Song"));
    }
    EXPECT_TRUE(step.Execute(host));
    EXPECT_TRUE(host.world.Posted("Play_Events_Song")) << "the sixth call runs state 3";
}

TEST(GamePresentation, AnEventIntroWithoutAFirstSequenceStopsTheEnteringAtOnce) {
    Host host;
    HoldEventBackground(host);
    TQGamePresentationFlowEventIntro step;
    ASSERT_NE(RunUntilLogged(step, host, "post Play_Events_EnterEvent"), -1);
    // No sequences were registered, so the first call after the entering sound finds nothing to
    // play, stops that sound and moves on.
    step.Execute(host);
    const std::vector<std::string>& log = host.world.log;
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), "post Stop_Events_EnterEvent");
    EXPECT_EQ(step.GetState(), 4);
    // Looks for "play " at the very start of a line. Sound lines begin with "post " and do not
    // match, even when the sound's own name starts with Play.
    for (const std::string& line : log)
        EXPECT_EQ(line.rfind("play ", 0), std::string::npos) << line;
    // Skipping the animations must still give the camera back: both flags were written and ended
    // up false. A flag never written would make at() throw and fail the test.
    EXPECT_FALSE(host.world.bools.at({kBehavior, kBehaviorActive}));
    EXPECT_FALSE(host.world.bools.at({RecordingWorld::kCamera, kCameraFollows}));
}

TEST(GamePresentation, AnEventIntroPlaysItsSequencesInTurnAndARerunStartsAtTheCrowd) {
    Host host;
    HoldEventBackground(host);
    // Two sequences exist and the next number does not, which is what ends the chain. As
    // animations report done at once, the step goes from one to the next without waiting.
    host.world.sequences = {"intro_01", "intro_02"};
    host.world.animationDone = true;
    TQGamePresentationFlowEventIntro step;
    ASSERT_GT(RunToEnd(step, host), 0);
    std::vector<std::string> played;
    for (const std::string& line : host.world.log)
        if (line.rfind("play ", 0) == 0) played.push_back(line);
    EXPECT_EQ(played, (std::vector<std::string>{"play intro_01 with callback",
                                                "play intro_02 with callback"}));
    EXPECT_TRUE(step.IsRepeat());
    // After finishing, the step already stands in the state where a rerun begins, not in state 0.
    EXPECT_EQ(step.GetState(), 5);
    // Clears both records, so the checks below see the second run alone.
    host.world.log.clear();
    host.crowd.calls.clear();
    ASSERT_GT(RunToEnd(step, host), 0);
    EXPECT_FALSE(host.world.Posted("Play_Events_EnterEvent")) << "a rerun skips the entering";
    EXPECT_EQ(host.crowd.calls, (std::vector<std::string>{"start", "reset"}));
}

TEST(GamePresentation, UnpluggedTheEventStepsNeverFadeTheHighwayIn) {
    Host host;
    host.unplugged = true;
    HoldEventBackground(host);
    TQGamePresentationFlowEventIntro intro;
    TQGamePresentationFlowEventSongIntro songIntro;
    // With no highway to fade in, its wait falls away too. The calls are counted for both steps,
    // because an empty list of shown parts would also fit a step that never got through.
    const int introCalls = RunToEnd(intro, host);
    const int songIntroCalls = RunToEnd(songIntro, host);
    EXPECT_TRUE(host.noteway.shown.empty());
    // Without the 1.5 s waits: the song intro is one call a state.
    EXPECT_EQ(songIntroCalls, 5);
    EXPECT_GT(introCalls, 0);
}

TEST(GamePresentation, AFinishedEventOutroRunAgainStartsWithStopEventsSong) {
    Host host;
    HoldEventBackground(host);
    // This combination, kind 1 with encore kind 3, selects the master encore sound.
    host.career.slot.found = true;
    host.career.slot.kind = 1;
    host.career.slot.encoreKind = 3;
    TQGamePresentationFlowEventOutro outro;
    ASSERT_GT(RunToEnd(outro, host), 0);
    EXPECT_TRUE(host.world.Posted("Play_Events_MasterEncore"));
    // The flag has to reach both the linked entity and the game entity.
    EXPECT_TRUE(host.world.bools.at({RecordingWorld::kLinked, kCrowdKeptForEvent}));
    EXPECT_TRUE(host.world.bools.at({RecordingWorld::kGame, kCrowdKeptForEvent}));
    host.world.log.clear();
    // The number of searches before the rerun. It must not grow, as the step keeps the entities it
    // found the first time.
    const int lookups = host.world.lookups;
    outro.Execute(host);
    ASSERT_FALSE(host.world.log.empty());
    EXPECT_EQ(host.world.log.front(), "post Stop_Events_Song");
    EXPECT_EQ(host.world.lookups, lookups) << "the background is not looked for again";
}

TEST(GamePresentation, AnEventOutroWhoseSongPositionIsNotFoundWaitsFiveSevenSeconds) {
    Host host;
    HoldEventBackground(host);
    // A tenth of a second is not exact in binary, so 57 subtractions from 5.7 may leave a tiny
    // rest that costs one more frame. This is why the check below accepts 57 or 58 calls.
    host.world.frameTime = 0.1;
    TQGamePresentationFlowEventOutro outro;
    // Background, then the fade out with its 1.5 s, then the decision.
    ASSERT_NE(RunUntilLogged(outro, host, "post Play_Events_EventDone"), -1);
    EXPECT_EQ(host.crowd.calls, std::vector<std::string>{"mood 1"});
    // Spelled just as WriteBool logs it. The flag's write marks the moment the wait is over.
    const std::string kept = "bool " + std::to_string(RecordingWorld::kLinked) + " " +
                             std::to_string(kCrowdKeptForEvent) + " true";
    const int calls = RunUntilLogged(outro, host, kept);
    // 57 frames of 0.1 s wait; the 58th acts (the wait reaches 0 within a frame).
    EXPECT_GE(calls, 57);
    EXPECT_LE(calls, 58);
}

TEST(GamePresentation, EventOutroDecisionsByEventState) {
    struct Case {
        const char* name;
        bool finished;
        bool found;
        int32_t kind;
        int32_t encoreKind;
        const char* posted;  // null: none
        const char* crowd;   // the crowd's call; null: none
        int32_t next;
    };
    // The first row has the same song data as the encore row, so a finished event must win over
    // the song found. Encore kind 2 turns the encore into a preview, kind 2 is the double encore,
    // and kind 0 posts no sound but resets the crowd.
    const Case cases[] = {
        {"event over", true, true, 1, 7, "Play_Events_EventDone", nullptr, 7},
        {"encore", false, true, 1, 7, "Play_Events_Encore", "mood 1", 6},
        {"preview", false, true, 1, 2, "Play_Events_DLCPreview", "mood 1", 6},
        {"double encore", false, true, 2, 7, "Play_Events_DoubleEncore", "mood 1", 6},
        {"regular song", false, true, 0, 7, nullptr, "reset", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        HoldEventBackground(host);
        host.career.finished = c.finished;
        host.career.slot = {c.found, c.kind, c.encoreKind};
        TQGamePresentationFlowEventOutro outro;
        while (outro.GetState() != 2) outro.Execute(host);
        // Cleared on entering state 2, so the log holds just what the decision itself writes. The
        // state also covers the fade's remaining wait, hence the loop until it is left.
        host.world.log.clear();
        while (outro.GetState() == 2) outro.Execute(host);  // after the fade's wait
        EXPECT_EQ(outro.GetState(), c.next);
        if (c.posted != nullptr)
            EXPECT_EQ(host.world.log, std::vector<std::string>{std::string("post ") + c.posted});
        else
            EXPECT_TRUE(host.world.log.empty());
        // The crowd's calls were not cleared along the way, so this also shows that the states
        // before the decision leave the crowd alone.
        EXPECT_EQ(host.crowd.calls, c.crowd != nullptr ? std::vector<std::string>{c.crowd}
                                                       : std::vector<std::string>{});
    }
}

TEST(GamePresentation, TheBackgroundIsAcquiredOnceEveryEntityIsFound) {
    Host host;
    TQGamePresentation step("test");
    host.world.hasRoot = false;
    // The results are 1 for something not there yet, to be tried again, 2 for an empty name, and 0
    // once complete. The empty name gives 2 although the other entity is missing as well.
    EXPECT_EQ(step.AcquireCameraBackground(host, "B", "A"), 1);
    host.world.hasRoot = true;
    EXPECT_EQ(step.AcquireCameraBackground(host, "", "A"), 2);
    host.world.named["B"] = kBehavior;
    // One entity found is not enough: the animation and the scene are still missing, so the answer
    // stays 1.
    EXPECT_EQ(step.AcquireCameraBackground(host, "B", "A"), 1);
    host.world.named["A"] = kAnimation;
    host.world.scene = kScene;
    EXPECT_EQ(step.AcquireCameraBackground(host, "B", "A"), 0);
    EXPECT_EQ(step.GetSceneEntity(), kScene);
    // An event step without a game root waits in its first state.
    TQGamePresentationFlowEventSongIntro waiting;
    host.world.hasRoot = false;
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(waiting.Execute(host));
    EXPECT_EQ(waiting.GetState(), 0);
}

TEST(GamePresentation, TheFlowOutroFinishesOneAndAHalfSecondsAfterItsAction) {
    Host host;
    TQGamePresentationFlowOutro outro;
    // The first call acts and starts the wait. Calls 2 to 6 bring 1.5 down to 0.25, and the
    // seventh reaches 0 and finishes.
    ASSERT_TRUE(outro.Execute(host));
    EXPECT_TRUE(host.world.Posted("Stop_SongEnd"));
    EXPECT_EQ(host.noteway.hidden, std::vector<uint32_t>{kHighwayAllParts});
    for (int call = 2; call <= 6; ++call) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(outro.Execute(host));
    }
    EXPECT_FALSE(outro.Execute(host)) << "1.5 s of frame time after the action";
    // Calling a finished outro again is allowed: it reports finished once more and does not hide
    // the highway a second time.
    EXPECT_FALSE(outro.Execute(host));
    EXPECT_EQ(host.noteway.hidden.size(), 1u) << "the action ran once";
}

TEST(GamePresentation, TheFlowSongIntroAnnouncesTheToneAndFinishesOnItsSecondCall) {
    struct Case {
        const char* name;
        bool bassEmulated;
        const char* announced;
    };
    // Without emulation the starting key "Crunch" is first turned into its preset name. With it
    // the step asks for a fixed tone name instead, whatever the song's own key is.
    const Case cases[] = {
        {"the song's tone by its preset name", false, "Crunch Tone"},
        {"a bass in emulation", true, "Emulated_Bass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.world.bassEmulated = c.bassEmulated;
        TQGamePresentationFlowSongIntro intro;
        EXPECT_TRUE(intro.Execute(host));
        EXPECT_FALSE(intro.Execute(host));
        EXPECT_EQ(host.world.announced, std::vector<std::string>{c.announced});
        // The song popup comes first and the tone popup last, within the two calls.
        EXPECT_EQ(host.world.log.front(), "popup");
        EXPECT_EQ(host.world.log.back(), std::string("tone $[5237]ACTIVATED"));
    }
}

TEST(GamePresentation, TheChordTeacherStepsRunThroughOnceAndStayFinished) {
    // All three steps share one host, so the log below reads as one sequence across them and also
    // fixes where one step ends and the next begins.
    Host host;
    HoldControlBackground(host);
    host.world.animationDone = true;
    TQGamePresentationChordTeacherIntro intro;
    TQGamePresentationChordTeacherSongIntro songIntro;
    TQGamePresentationChordTeacherOutro outro;
    ASSERT_GT(RunToEnd(intro, host), 0);
    ASSERT_GT(RunToEnd(songIntro, host), 0);
    ASSERT_GT(RunToEnd(outro, host), 0);
    const std::vector<std::string> expected = {
        "post Play_VevoDuvaruri_Start",
        "play riff_intro",
        "bool 10 " + std::to_string(kBehaviorActive) + " true",
        "flash ExecuteFunction ShowPage(riff_fade_out)",
        "bool 51 " + std::to_string(kCameraFollows) + " false",
        "bool 10 " + std::to_string(kBehaviorActive) + " false",
        "behavior 12 " + std::to_string(kSceneEndBehavior),
        "bool 10 " + std::to_string(kBehaviorActive) + " true",
        "post Stop_VevoDuvaruriComplete",
        "clip fade",
        "clear notes",
        "play riff_outro",
        "flash ExecuteFunction ShowPage(riff_fade_in)",
        "bool 10 " + std::to_string(kBehaviorActive) + " false",
        "behavior 12 " + std::to_string(kSceneEndBehavior),
    };
    EXPECT_EQ(host.world.log, expected);
    EXPECT_EQ(host.noteway.shown, (std::vector<uint32_t>{kHighwayTuningParts, kHighwayAllParts}));
    // Emptied before the extra calls, so a single line from a finished step would show.
    host.world.log.clear();
    EXPECT_FALSE(intro.Execute(host));
    EXPECT_FALSE(songIntro.Execute(host));
    EXPECT_FALSE(outro.Execute(host));
    EXPECT_TRUE(host.world.log.empty()) << "no repeat: finished stays finished";
    // Without the video screen the intro waits in its first state.
    Host bare;
    // Everything the intro needs except the video screen, so the missing screen alone holds it in
    // state 0.
    bare.world.named = {{"CameraBGBehavior_Animated_GameControl", kBehavior},
                        {"CameraBG_Animation", kAnimation}};
    bare.world.scene = kScene;
    TQGamePresentationChordTeacherIntro waiting;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(waiting.Execute(bare));
    EXPECT_EQ(waiting.GetState(), 0);
}

TEST(GamePresentation, ADestroyedStepResetsTheBehaviourFlagAndTheAnimation) {
    Host host;
    HoldEventBackground(host);
    {
        TQGamePresentationFlowEventSongIntro step;
        // One call is enough to acquire the background, which gives the destructor a behaviour
        // flag and an animation to reset.
        step.Execute(host);
        // Drops what the call itself logged; the lines compared below come from the destructor.
        host.world.log.clear();
    }
    EXPECT_EQ(host.world.log,
              (std::vector<std::string>{"reset 10 " + std::to_string(kBehaviorActive),
                                        "reset animation"}));
}

}  // namespace
