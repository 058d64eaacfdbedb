// The baseball at-bat: the six sub-states of one pitch (wait, wind-up,
// pitch, flight, running, result), the pitch choice, the input tests, the
// swing judge, the count-down beats and the scoring.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/minigames/baseball/BaseballColours.h"
#include "game/minigames/baseball/BaseballGame.h"
#include "game/minigames/baseball/BaseballMarkers.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

namespace bp = baseball_property;

namespace {

// Steps one pitch after another through atBatState, with atBatTimer restarted at each change of
// state. State 1 clears the last pitch's values and chooses a new one; state 2 runs the swing
// judge and the marker-driven count-down side by side. A hit goes through flight (3) and running
// (4) to the result (5), a strike goes from 2 straight to 5, and 5 leads back to 1. hitKind, from
// 0 for no hit to 4 for a home run, steers the fielders, the runners, the points and the messages
// along the way.
constexpr int32_t kGuitarOpenNotes[6] = {40, 45, 50, 55, 59, 64};
// MIDI notes of the open strings from the lowest up; each bass entry is 12 below the guitar's.
constexpr int32_t kBassOpenNotes[6] = {28, 33, 38, 43, 47, 52};
// The ball's trail follows this node of the ball's scene.
constexpr const char* kBallTrailNode = "Ball";
// A swing is judged once this long after the correct note, while the pitch
// is still at most this long past its expected moment.
constexpr float kJudgeDelay = 0.33f;
// How long the count-down waits for a marker before it says so.
constexpr float kMarkerSilenceSeconds = 10.0f;

const char* FormatInt(char (&text)[16], int64_t value) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
}

}  // namespace

// The string is clamped to the tables, the fret is added as it is. Guitar string 1 at fret 3 gives
// 45 + 3 = 48.
int32_t TQMinigame_Baseball::MidiNoteOf(int32_t string, int32_t fret) const {
    const int32_t s = std::clamp(string, 0, 5);
    return (IsBass() ? kBassOpenNotes[s] : kGuitarOpenNotes[s]) + fret;
}

// Answers -1 when there is nothing to play: outside state 2, before the ball's release has set
// expectedTime, or once a swing or a wrong note was made. secondsToGo turns negative when the
// moment has passed, and bend is filled in even when the answer is -1.
int32_t TQMinigame_Baseball::GetPlayHint(float& secondsToGo, int32_t& bend) const {
    secondsToGo = 0.0f;
    bend = curveBall ? bendLevel : 0;
    if (atBatState != 2 || expectedTime <= 0.0f || swingTime > 0.0f || wrongInput) return -1;
    secondsToGo = expectedTime - atBatTimer;
    return MidiNoteOf(pitchString, pitchFret);
}

// Counts the runners on a base without asking which base each one holds; three of them fill the
// bases.
bool TQMinigame_Baseball::AreBasesLoaded() const {
    int32_t onBase = 0;
    for (const TQBaseballRunner& runner : m_runners) onBase += runner.base > 0 ? 1 : 0;
    return onBase >= 3;
}

// Takes the first runner in array order whose state is 0. With none free, currentBatter stays as
// it was.
void TQMinigame_Baseball::NextBatter() {
    for (int32_t i = 0; i < kRunners; ++i) {
        if (m_runners[size_t(i)].state == 0) {
            currentBatter = i;
            m_runners[size_t(i)].EnterBatterBox();
            return;
        }
    }
}

void TQMinigame_Baseball::UpdateRunners(float dt) {
    for (TQBaseballRunner& runner : m_runners) {
        const int32_t reached = runner.StepRun(dt);
        // Zero or less means that this runner reached no base in this frame.
        if (reached <= 0) continue;
        ScoreBaseReached(reached);
        PlayMakeScoreBoard(reached);
        Post("Play_Baseball_score");
        // Base 4 is home, which gets a second sound.
        if (reached == 4) Post("Play_Baseball_bark");
    }
}

void TQMinigame_Baseball::ReleaseBall() {
    // A ball already released is left alone, so a second call cannot restart its flight.
    if (!ballInHand) return;
    ITQMinigameServices& s = Services();
    TQBaseballPoint hand = m_ball.Position();
    // The node depends on the pitcher's hand. If it is not found, the pitch starts from the ball's
    // present position.
    if (s.GetNodeWorldPosition(m_pitcher, m_handed ? "Bone_Ball" : "Bone_Ball_R", hand.x, hand.y,
                               hand.z)) {
        m_ball.extra = 0;
        m_ball.MoveTo(hand);
    }
    ballInHand = false;
    m_trailFrames = 0;
    MinigameTrailCall restart{MinigameTrailCall::kRestart};
    s.TrailNode(m_ball.ball, kBallTrailNode, restart);
    MinigameTrailCall colour{MinigameTrailCall::kColour};
    const float* c = kBaseballMarkerColours[std::clamp(pitchString, 0, 5)];
    colour.r = c[0];
    colour.g = c[1];
    colour.b = c[2];
    s.TrailNode(m_ball.ball, kBallTrailNode, colour);
    // The pitch lasts kJudgeDelay longer than the player's moment, which UpdateAtBat sets to beat
    // period plus input delay. With a beat of 0.5 s and a delay of 0.1 s the note is due 0.6 s
    // after the release and the pitch takes 0.93 s.
    const float time =
        BaseballBeatPeriod(tempoLevel) + kJudgeDelay + m_config.InputDelayFor(curveBall);
    m_ball.StartPitch(m_runners[size_t(currentBatter)].GetHitPoint(), time, curveBall, m_handed);
}

// ---- Pitch choice.

void TQMinigame_Baseball::ChoosePitch() {
    // Cleared with each new pitch, so a pitch that is not hit ends as kind 0, a strike.
    hitKind = 0;
    m_fielders.Reset();
    const TQBaseballNoteRange& range = m_config.FindNoteRange(level);
    // Reading keeps only ranges with a fret of 1 or more on their strings,
    // so the draw ends; past 1,000 tries the first such fret is taken.
    bool found = false;
    for (int32_t attempt = 0; attempt < 1000 && range.stringCount > 0 && range.maxFretCount > 0;
         ++attempt) {
        // String and fret slot are drawn independently over the full width of the table, so the
        // slot may hold no fret on that string; values below 1 are drawn again.
        const int32_t s = tov::CRand() % range.stringCount;
        const int32_t i = tov::CRand() % range.maxFretCount;
        if (range.frets[size_t(s)][size_t(i)] >= 1) {
            pitchString = s;
            pitchFret = range.frets[size_t(s)][size_t(i)];
            found = true;
            break;
        }
    }
    for (int32_t s = 0; !found && s < range.stringCount; ++s) {
        for (int32_t i = 0; !found && i < range.fretCounts[s]; ++i) {
            if (range.frets[size_t(s)][size_t(i)] < 1) continue;
            pitchString = s;
            pitchFret = range.frets[size_t(s)][size_t(i)];
            found = true;
        }
    }
    // A range without a usable fret still gives a playable pitch: string 0, fret 1.
    if (!found) {
        pitchString = 0;
        pitchFret = 1;
    }
    curveBall = ((tov::CRand() % 100) + 1) < range.curveBallPercent;
    bendLevel = range.PickBendLevel();
    // A curve ball needs a bend: without one it is pitched as a fast ball.
    if (curveBall && bendLevel == 0) curveBall = false;
    if (curveBall) {
        SetupBendTarget(pitchString, pitchFret, bendLevel);
    } else {
        // A fast ball has no bend, so the slot the last curve ball may have left with the matcher
        // is given back.
        ReleaseBendTarget();
    }
}

// The previous slot goes in with the request and the slot in the answer replaces it. A negative
// slot stands for no expected bend, which is what the other bend methods test.
void TQMinigame_Baseball::SetupBendTarget(int32_t string, int32_t fret, int32_t bend) {
    bendRecord.string = string;
    bendRecord.fret = fret;
    bendRecord.level = bend;
    bendRecord.slot = Services().ExpectBend(PlayerInputChannel(), bendRecord.slot,
                                            MidiNoteOf(string, fret), bend, 10.0f);
}

void TQMinigame_Baseball::ReleaseBendTarget() {
    // The services are checked here because Services() gives a reference. The record is cleared
    // below even when there is nobody to tell.
    if (bendRecord.slot >= 0 && GetMinigameServices() != nullptr)
        Services().ReleaseExpectedNote(PlayerInputChannel(), bendRecord.slot);
    bendRecord = BendRecord{};
}

// A bend counts as played from 90 % completion on; without a slot the answer is false.
bool TQMinigame_Baseball::IsBendPlayed() {
    return bendRecord.slot >= 0 &&
           Services().GetBendCompletion(PlayerInputChannel(), bendRecord.slot) >= 0.9f;
}

// A completion of 0 or more means the matcher is tracking, so at 0.5 the answer is false whatever
// was heard. With a negative completion or no slot, any note heard is wrong.
bool TQMinigame_Baseball::IsWrongInput() {
    // While the matcher tracks the bend, the notes it passes are no wrong
    // notes: they are read and let go, so that none counts once the bend
    // has faded.
    const int32_t heard = FindRecentNote(m_lastFrameId);
    if (bendRecord.slot >= 0 &&
        Services().GetBendCompletion(PlayerInputChannel(), bendRecord.slot) >= 0.0f)
        return false;
    return heard >= 0;
}

// ---- Input.

bool TQMinigame_Baseball::JudgeSwing() {
    TQBaseballRunner& batter = m_runners[size_t(currentBatter)];
    // The outcome is left in swingTime or wrongInput, and either one stops state 2 from judging
    // again. The return value is true for a wrong input only; a correct one answers false, like no
    // input.
    bool correct = false;
    bool wrong = false;
    if (IsAttractPlay()) {
        // The demo player waits for the count-down to reach 0, by which time the ball is released
        // and expectedTime is set.
        if (countDown > 0) return false;
        // Drawn each frame from 0 to 100: up to 90 does nothing, 91 to 94 swings correctly, 95 to
        // 100 plays a wrong note.
        const int32_t r = tov::CRand() % 101;
        if (r <= 90) return false;
        correct = r <= 94;
        wrong = !correct;
    } else {
        correct = IsCheatInputActive(5, 57);
        if (curveBall) {
            // The matcher follows the bend; another note is wrong only
            // while it is not tracking it.
            if (!correct) correct = IsBendPlayed();
            if (!correct) wrong = IsWrongInput();
        } else {
            // One reading of the detector's newest note serves both tests:
            // the pitched note is correct, any other note wrong.
            const int32_t heard = FindRecentNote(m_lastFrameId);
            if (!correct && heard >= 0) {
                correct = heard == MidiNoteOf(pitchString, pitchFret);
                wrong = !correct;
            }
        }
    }
    if (correct) {
        // A time above zero also serves as the mark that a swing was made. The hit itself is
        // judged later, in state 2.
        swingTime = atBatTimer;
        TOV_LOG(tov::kLogLvl1, "baseball: the %s came %.3f s before its moment",
                curveBall ? "curve ball's bend" : "pitch's note", double(expectedTime - swingTime));
        swingAnimTime = batter.PlaySwing(false);
        return false;
    }
    if (!wrong) return false;
    wrongInput = true;
    swingAnimTime = batter.PlaySwing(true);
    Post("Play_Baseball_wronginput");
    return true;
}

// Sorts the timing error into bands, the smallest errors giving the best hits; an error equal to a
// cap falls into the weaker band. With caps of 0.05, 0.10, 0.15 and 0.20 s from home run to
// single, 0.12 is a double and 0.20 is no hit. A home run also raises homeRuns and sets
// basesLoaded, so this is not a pure query.
int32_t TQMinigame_Baseball::ClassifyHit(float e) {
    const float r = tempoRatio;
    if (m_config.DoubleCap(r, curveBall) <= e && e < m_config.SingleCap(r, curveBall)) return 1;
    if (m_config.TripleCap(r, curveBall) <= e && e < m_config.DoubleCap(r, curveBall)) return 2;
    if (m_config.HomeRunCap(r, curveBall) <= e && e < m_config.TripleCap(r, curveBall)) return 3;
    if (e < m_config.HomeRunCap(r, curveBall)) {
        ++homeRuns;
        // Read now, while the runners still stand on their bases; state 3 sends them off later.
        basesLoaded = AreBasesLoaded();
        return 4;
    }
    return 0;
}

// ---- The count-down.

void TQMinigame_Baseball::ShowFretCountDown(int32_t step) {
    char fret[16], string[16];
    std::snprintf(fret, sizeof fret, "%d", pitchFret);
    // Strings count from 0 inside and from 1 on the HUD, so string 0 is shown as "1".
    std::snprintf(string, sizeof string, "%d", pitchString + 1);
    switch (step) {
        case 0:
            // The first step gives away the fret only; the string follows one beat later.
            HudList("playFretCountDown", {"count1", fret, ""});
            break;
        case 1:
            HudList("playFretCountDown", {"count2", fret, string});
            break;
        case 2:
            HudList("playFretCountDown", {"count3", fret, string});
            break;
        default:
            HudList("playFretCountDown", {"swing", "", string});
            break;
    }
}

// One beat of the count-down, v running from 4 to 0: the panel appears, then the fret, then the
// string's target; at 1 the ball leaves the hand, and 0 is the call to swing.
void TQMinigame_Baseball::StepCountDown(int32_t v) {
    if (v == 2) PlayPitcher("BaseBall_Pitcher_Pitch_Throw_01", "BaseBall_Pitcher_Pitch_Throw_01_L");
    if (v == 3) PlayPitcher("BaseBall_Pitcher_Pitch_Start_01", "BaseBall_Pitcher_Pitch_Start_01_L");
    if (v == 4) PlayPitcher("BaseBall_Pitcher_Idle_01To02", "BaseBall_Pitcher_Idle_01To02_L");
    if (v >= 1 && v <= 3) {
        // Counts semitones above the open lowest string, so guitar and bass share the same sounds:
        // string 2 at fret 5 is 55 - 40 = 15 on a guitar and 43 - 28 = 15 on a bass. On the last
        // of these beats a curve ball sounds bent, so a bend level of 2 makes it 17.
        const int32_t n = MidiNoteOf(pitchString, pitchFret) - MidiNoteOf(0, 0) +
                          (v == 1 && curveBall ? bendLevel : 0);
        char event[40];
        std::snprintf(event, sizeof event, "Play_Bassball_note_%d", n);
        Post(event);
    }
    if (v < 4) PlayOn(m_stringPanel, "BaseBall_Frame", true);
    switch (v) {
        case 4:
            Show(m_stringPanel, true);
            break;
        case 3:
            ShowStringLanes(true);
            ShowFretCountDown(0);
            SwitchSpotlight(0, true);
            break;
        case 2:
            ShowStringTarget();
            AdvanceSpotlights(1);
            ShowFretCountDown(1);
            Post("Play_BB_tone");
            break;
        case 1:
            // Only this step releases the ball; right after it UpdateAtBat sets expectedTime from
            // the same moment.
            ReleaseBall();
            AdvanceSpotlights(2);
            ShowFretCountDown(2);
            break;
        default:
            AdvanceSpotlights(3);
            ShowFretCountDown(3);
            break;
    }
}

// ---- Scoring and the HUD's feedback.

void TQMinigame_Baseball::ScoreBaseReached(int32_t base) {
    // The kind of hit is the multiplier, a home run counting 5, and full bases double it. At level
    // 3 and streak 2 a double gives 50 * 3 * 2 * 2 = 600 points for each base a runner reaches.
    int64_t m = hitKind == 4 ? 5 : hitKind;
    if (basesLoaded) m *= 2;
    // Level and streak grow without bound over a long game: the product is
    // taken in 64 bits and held to the score cap.
    const int64_t points = std::min<int64_t>(int64_t(50) * level * streak * m, int64_t(kScoreCap));
    atBatPoints = int32_t(std::min<int64_t>(int64_t(atBatPoints) + points, kScoreCap));
    // The demo's points are still added up; only the display on the HUD is left out.
    if (IsAttractPlay()) return;
    const TQBaseballPoint at = TQBaseballRunner::BasePosition(base);
    float x = 0.0f, y = 0.0f;
    MinigameEntityId camera = kNoMinigameEntity;
    if (GetCamera() != nullptr) camera = GetCamera()->GetEntity();
    // Projects a point 500 units above the base, so the number floats over it.
    Services().ProjectToScreen(camera, at.x, at.y, at.z + 500.0f, x, y);
    char sx[32], sy[32];
    std::snprintf(sx, sizeof sx, "%f", double(x));
    // The vertical screen position is turned over for the HUD: 0.25 is sent as 0.75.
    std::snprintf(sy, sizeof sy, "%f", double(1.0f - y));
    HudList("setDynamicInfo", {FormatScore(int32_t(points)), sx, sy, "0.4"});
    Hud("setCenterScoreVisible", "true");
    HudList("setCenterScore", {"true", FormatScore(atBatPoints)});
}

void TQMinigame_Baseball::BankAtBatScore() {
    if (atBatPoints >= 0) {
        // Added in 64 bits and held to kScoreCap, so the total cannot overflow.
        totalScore = int32_t(std::min<int64_t>(int64_t(totalScore) + atBatPoints, kScoreCap));
    }
    Hud("setScore", FormatScore(totalScore).c_str());
    SetScore(totalScore);
    // Without this the same points would be banked again with the next hit.
    atBatPoints = 0;
    Hud("setCenterScore", "false");
}

void TQMinigame_Baseball::ShowResultMessage(int32_t kind) {
    char variant[16];
    FormatInt(variant, strikeVariant);
    switch (kind) {
        case 0:
            // The third strike skips the plain strike message, as the strikeout message below
            // takes its place.
            if (!struckOut) {
                HudList("playGameMsg", {"strike", variant});
                Post("PE_VO_13019");
            }
            break;
        case 1:
            Hud("playGameMsg", "single");
            Post("PE_VO_13014");
            Post("Play_Baseball_cel_onestrike");
            break;
        case 2:
            Hud("playGameMsg", "double");
            Post("PE_VO_13015");
            Post("Play_Baseball_cel_twostrike");
            break;
        case 3:
            Hud("playGameMsg", "triple");
            Post("PE_VO_13016");
            Post("Play_Baseball_cel_threestrike");
            break;
        default:
            Hud("playGameMsg", basesLoaded ? "grand" : "homerun");
            Post(basesLoaded ? "PE_VO_13018" : "PE_VO_13017");
            Post(basesLoaded ? "Play_Baseball_cel_grandslam" : "Play_Baseball_cel_homerun");
            break;
    }
    if (!struckOut) return;
    // Outs are counted here and not where the strike is found, so this method must run just once
    // per pitch.
    ++outs;
    HudList("playGameMsg", {"strikeout", variant});
    Post("PE_VO_13021");
}

void TQMinigame_Baseball::UpdateCountLights() {
    char text[16];
    const int32_t strikes = m_runners[size_t(currentBatter)].strikes;
    // Zero has to switch both lights off, because the other branch only switches on the light of
    // the present number. At 2 strikes light 1 is still on from the strike before.
    if (strikes == 0) {
        HudList("setStrike", {"off", "2"});
        HudList("setStrike", {"off", "1"});
    } else {
        HudList("setStrike", {"on", FormatInt(text, strikes)});
    }
    if (outs == 0) {
        HudList("setOut", {"off", "2"});
        HudList("setOut", {"off", "1"});
    } else {
        HudList("setOut", {"on", FormatInt(text, outs)});
    }
}

void TQMinigame_Baseball::ToggleGrandSlamCheat() {
    if (!IsCheatInputActive(7, 80)) return;
    MinigameWorldText text;
    // Chosen from the old value, before the flip, so the text names the state the switch is going
    // to.
    text.text = grandSlamCheat ? "Disable GS Cheat" : "Enable GS Cheat";
    grandSlamCheat = !grandSlamCheat;
    if (GetCamera() != nullptr) {
        const TQVector3& p = GetCamera()->GetPosition();
        text.position = {p.x - 300.0f, p.y, p.z - 800.0f};
    }
    text.scale = 100.0f;
    for (auto& colour : text.colours) colour = {0, 120, 180, 255};
    text.life = 2.0f;
    Services().AddWorldText(text);
}

// ---- The per-frame step.

bool TQMinigame_Baseball::UpdateAtBat(float dt) {
    ITQMinigameServices& s = Services();
    atBatTimer += dt;
    // Runs down to just below zero and stops there; state 2 waits for that before it calls a
    // strike.
    if (swingAnimTime >= 0.0f) swingAnimTime -= dt;
    // The trail starts on the ball's third frame out of the hand, once two
    // of its positions are known.
    if (ballInHand) {
        m_trailFrames = 0;
    } else if (m_trailFrames < 2) {
        ++m_trailFrames;
    } else {
        MinigameTrailCall step{MinigameTrailCall::kStep};
        step.frameTime = dt;
        s.TrailNode(m_ball.ball, kBallTrailNode, step);
    }
    TQBaseballRunner& batter = m_runners[size_t(currentBatter)];
    // Counts down a batter's timed animation and goes back to idle once, in the frame where the
    // time runs out.
    if (batter.sequenceTime > 0.0f) {
        batter.sequenceTime -= dt;
        if (batter.sequenceTime <= 0.0f) batter.PlayIdle();
    }

    switch (atBatState) {
        case 0:
            // The opening wait of 3 s. The later pitches start from state 1.
            if (atBatTimer >= 3.0f) {
                atBatTimer = 0.0f;
                Post("PE_VO_13025");
                atBatState = 1;
            }
            break;
        case 1:
            MoveCameraToView(bp::kPitchView);
            PlayOn(m_stringMarker, "BaseBall_String", true);
            if (atBatTimer >= 0.5f) Post("UnMute_BB_music");
            if (atBatTimer >= 1.0f) {
                atBatTimer = 0.0f;
                // Beat timer and marker are both cleared, so a marker that arrived before this
                // pitch cannot trigger its first count-down step.
                baseball_markers::SetBeatTimer(0.0f);
                baseball_markers::Disarm();
                basesLoaded = false;
                swingTime = 0.0f;
                countDown = 4;
                expectedTime = 0.0f;
                struckOut = false;
                timingError = 0.0f;
                wrongInput = false;
                swingDelay = 0.0f;
                ballInHand = true;
                strikeVariant = 0;
                crowdDelay = 1.0f;
                markerWait = 0.0f;
                tempoRatio = BaseballTempoRatio(tempoLevel);
                // The choice clears hitKind and sets up or releases the bend, so it comes before
                // state 2 can judge anything.
                ChoosePitch();
                atBatState = 2;
            }
            break;
        case 2: {
            // Swings count once the string has been shown, that is with countDown at 1 or lower,
            // and only the first one is taken.
            if (swingTime <= 0.0f && !wrongInput && countDown < 2) JudgeSwing();
            if (wrongInput) strikeVariant = 3 + tov::CRand() % 2;
            if (swingTime > 0.0f && !wrongInput) {
                swingDelay += dt;
                // Waits out the delay and then needs the pitch to be still in its window. With
                // expectedTime 2.00, a swing at 1.95 is judged at 2.28, within the limit of 2.33,
                // with an error of 0.05. A swing at 2.10 would be due at 2.43 and is not judged.
                if (swingDelay >= kJudgeDelay && atBatTimer <= expectedTime + kJudgeDelay) {
                    timingError = std::fabs(swingTime - expectedTime);
                    hitKind = ClassifyHit(timingError);
                    if (grandSlamCheat) {
                        // Worked out again here, because ClassifyHit sets basesLoaded only for a
                        // home run.
                        basesLoaded = AreBasesLoaded();
                        hitKind = basesLoaded ? 4 : 1;
                    } else if (IsCheatInputActive(8, 2)) {
                        hitKind = 1;
                    } else if (IsCheatInputActive(9, 3)) {
                        hitKind = 2;
                    } else if (IsCheatInputActive(10, 4)) {
                        hitKind = 3;
                    } else if (IsCheatInputActive(11, 5)) {
                        hitKind = 4;
                    }
                    // Variants tell the strikes apart: 0 no swing, 1 a swing that was not judged,
                    // 2 a judged swing with too large an error, 3 or 4 a wrong note.
                    if (hitKind == 0) strikeVariant = 2;
                    if (hitKind > 0) {
                        static constexpr const char* kHits[4] = {"single", "double", "triple",
                                                                 "home run"};
                        TOV_LOG(tov::kLogLvl1, "baseball: a %s ball hit for a %s",
                                curveBall ? "curve" : "fast", kHits[hitKind - 1]);
                        Post("PE_VO_13024");
                        Post("Play_Baseball_hit");
                        Post("Mute_BB_music");
                        FlashHitPoint();
                        Post("Stop_BB_tone");
                        batter.strikes = 0;
                        UpdateCountLights();
                        // State 3 measures the ball's flight from here.
                        atBatTimer = 0.0f;
                        flyTime = m_config.FlyTime(hitKind);
                        // The fielders pick the landing point first, as the ball's flight needs
                        // it.
                        const TQBaseballPoint landing = m_fielders.ChooseTarget(hitKind);
                        if (m_ball.StartHit(landing, flyTime, hitKind)) {
                            s.TrailNode(m_ball.ball, kBallTrailNode,
                                        MinigameTrailCall{MinigameTrailCall::kStop});
                        }
                        static constexpr const char* kFly[4] = {
                            "Play_Baseball_fly_strike1", "Play_Baseball_fly_strike2",
                            "Play_Baseball_fly_strike3", "Play_Baseball_fly_homerun"};
                        Post(kFly[hitKind - 1]);
                        HidePitchDisplay();
                        --beatHintCounter;
                        // Raised before the runners score in state 4. The first hit after a strike
                        // thus counts with streak 1; a streak of 0 would make its points 0.
                        ++streak;
                        ++level;
                        Hud("playFretCountDown", "stop");
                        atBatState = 3;
                        // Leaves the whole case, so neither the count-down nor the strike test
                        // below runs on a pitch that was hit.
                        break;
                    }
                }
            }
            if (countDown >= 0) {
                const float timer = baseball_markers::GetBeatTimer() - dt;
                baseball_markers::SetBeatTimer(timer);
                // A step needs both: the timer has run out and a music marker has arrived.
                // Disarming afterwards uses the marker up, so one marker gives one step.
                if (timer < 0.0f && baseball_markers::IsArmed()) {
                    StepCountDown(countDown);
                    baseball_markers::Disarm();
                    if (countDown == 1) {
                        // One beat plus the input delay after the release, on atBatTimer's clock.
                        // It has to be tested before countDown goes down.
                        expectedTime = m_config.InputDelayFor(curveBall) +
                                       BaseballBeatPeriod(tempoLevel) + atBatTimer;
                    }
                    --countDown;
                    // Set 0.2 s short of a beat, so a marker that comes slightly early is still
                    // accepted. With a beat of 0.6 s the next step may come after 0.4 s.
                    baseball_markers::SetBeatTimer(BaseballBeatPeriod(tempoLevel) - 0.2f);
                    markerWait = 0.0f;
                } else if (timer < 0.0f) {
                    // Without markers the pitch never comes; say so once.
                    markerWait += dt;
                    if (markerWait > kMarkerSilenceSeconds && !markerWaitLogged) {
                        markerWaitLogged = true;
                        TOV_LOG(tov::kLogErr2,
                                "baseball: no music marker for %g s, the pitch waits for one",
                                double(kMarkerSilenceSeconds));
                    }
                }
            }
            // No hit came: the count-down is over, the moment is a full second past and the swing
            // animation has ended.
            if (countDown < 0 && atBatTimer > expectedTime + 1.0f && swingAnimTime < 0.0f) {
                atBatTimer = 0.0f;
                // A strike ends the streak but leaves the level alone.
                streak = 0;
                ++batter.strikes;
                struckOut = batter.strikes == 3;
                UpdateCountLights();
                HidePitchDisplay();
                if (strikeVariant == 0 && swingTime > 0.0f) strikeVariant = 1;
                // hitKind is 0 here, since a hit has already left this state.
                ShowResultMessage(hitKind);
                Post("Stop_BB_tone");
                Hud("playFretCountDown", "stop");
                if (struckOut) {
                    batter.PlayOut();
                    Post("Play_Baseball_strikeout");
                }
                atBatState = 5;
            }
            break;
        }
        case 3:
            MoveCameraToView(bp::kFieldView);
            // crowdDelay starts at 1 s, so the crowd reacts about a second into the flight.
            if (crowdDelay < 0.0f && hitKind > 0)
                PlayCrowdAnimation(hitKind == 4 ? "Audience_Fast" : "Audience_Slow");
            crowdDelay -= dt;
            if (m_fielders.IsRunning()) m_fielders.Step(dt);
            // A home run lasts one fly time, other hits two: with a fly time of 1.5 s the runners
            // start after 1.5 s or 3 s.
            if (atBatTimer >= (hitKind == 4 ? 1.0f : 2.0f) * flyTime) {
                for (TQBaseballRunner& runner : m_runners) runner.Advance(hitKind);
                if (hitKind == 4) StartCelebration(basesLoaded ? 2 : 1);
                if (hitKind >= 3) m_ball.HideExtraBalls();
                Post("Play_Baseball_run");
                ShowResultMessage(hitKind);
                StartHitSignBlink();
                atBatTimer = 0.0f;
                atBatState = 4;
            }
            break;
        case 4: {
            if (hitKind > 0) UpdateRunners(dt);
            Hud("setScorebarVisible", "true");
            SetOverlayShown(true);
            // Reckons 1.5 s of running per base, so a double takes 3 s and this state lasts 3.5 s
            // at least.
            const float run = 1.5f * float(hitKind);
            if (atBatTimer >= run) Post("Stop_Baseball_run");
            bool allArrived = true;
            for (const TQBaseballRunner& runner : m_runners)
                allArrived = allArrived && runner.arrived;
            // Waiting for every runner matters: each base reached adds to atBatPoints, which the
            // next line banks and clears.
            if (atBatTimer >= run + 0.5f && allArrived) {
                BankAtBatScore();
                atBatTimer = 0.0f;
                atBatState = 5;
            }
            break;
        }
        default:
            if (atBatTimer > (struckOut ? 3.5f : 1.0f)) {
                // The struck-out batter is reset before NextBatter goes through the runners'
                // states.
                if (struckOut) batter.Reset();
                // After a first or second strike the same batter stays in the box.
                if (hitKind > 0 || struckOut) {
                    NextBatter();
                    int32_t onBase = 0;
                    for (const TQBaseballRunner& runner : m_runners) onBase += runner.base > 0;
                    char event[40];
                    // The sound follows the runners on base: none plays "_01", three play "_04".
                    std::snprintf(event, sizeof event, "Play_Baseball_stepup_0%d", onBase + 1);
                    Post(event);
                    UpdateCountLights();
                }
                PlayCrowdAnimation("Audience_Slow_02");
                StopCelebration();
                ResetSpotlights();
                // The level may have risen with a hit, so the tempo is picked anew; state 1 then
                // derives tempoRatio from it.
                tempoLevel = m_config.PickTempoLevel(level);
                Hud("setScorebarVisible", "false");
                SetOverlayShown(false);
                s.TrailNode(m_ball.ball, kBallTrailNode,
                            MinigameTrailCall{MinigameTrailCall::kStop});
                m_ball.Reset();
                // Back in the hand, the ball is no longer stepped below, and the next ReleaseBall
                // can act.
                ballInHand = true;
                atBatTimer = 0.0f;
                atBatState = 1;
            }
            break;
    }
    // Steps the ball after the state machine, so a ball released or hit in this frame already
    // moves in it. The flag tells the pitch of state 2 from the other states.
    if (!ballInHand) m_ball.Step(dt, atBatState != 2);
    return true;
}
