// The chord shooter game.
#include "game/minigames/chordshooter/ChordTapperGame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "game/minigames/chordshooter/ChordTapperHud.h"
#include "game/minigames/framework/MinigameCamera.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

namespace cp = chordshooter_property;
using namespace chordshooter;

namespace {

// The format must hold exactly one int conversion, since one int is passed whatever the text says.
// A result of 64 characters or more is cut by snprintf, and the text is returned as a string of
// its own, so the local buffer may go.
std::string PrintInt(const char* format, int32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The tuning values of attract play's boards and stay.
constexpr int32_t kAttractBoardsSlot = 20;
constexpr int32_t kAttractStaySlot = 21;

}  // namespace

// The column names stand in the order in which EnterGameOver hands over its results: score, level,
// best streak. Changing one order without the other would put numbers under the wrong heading.
TQMinigame_ChordTapper::TQMinigame_ChordTapper() {
    m_startMusicEvent = "Play_Mus_zarororo";
    m_stopMusicEvent = "Stop_Mus_zarororo";
    m_toneName = "MiniGame_DawnOfTheZarororo";
    m_configPath = ChordTapperConfigPath();
    m_defaultTable.columnNames[0] = "Score";
    m_defaultTable.columnNames[1] = "Level";
    m_defaultTable.columnNames[2] = "InARow";
}

TQMinigame_ChordTapper::~TQMinigame_ChordTapper() = default;

// The waves, scenery, gun effects and 3D names are let go before the base class unloads. The
// background and the gun are null until Init has made them, hence the tests. Clearing
// m_chordNamesLoaded makes the next ExitPrepare load the names again.
int32_t TQMinigame_ChordTapper::UnloadSong() {
    for (auto& wave : m_waves) wave->ReleasePool();
    if (m_background != nullptr) m_background->ReleaseScenery();
    if (m_gun != nullptr) m_gun->ReleaseEffects();
    if (m_chordNamesLoaded) Services().ChordName3D({MinigameChordNameCall::kRelease});
    m_chordNamesLoaded = false;
    return TQScoreAttackMinigame::UnloadSong();
}

const char* TQMinigame_ChordTapper::GetScoreKey() {
    return IsBassType() ? "MinigameBassChordTapper" : "MinigameChordTapper";
}

// For guitar this differs from the score key by an underscore, while for bass the two are equal,
// so one cannot stand in for the other.
const char* TQMinigame_ChordTapper::GetGameTypeName() {
    return IsBassType() ? "MinigameBassChordTapper" : "Minigame_ChordTapper";
}

// The answer is the base class's alone; a configuration that does not read is logged and does not
// change it. The order below matters: the jump targets and the danger flash take their values from
// the configuration, so it is read before either is set up.
bool TQMinigame_ChordTapper::Init() {
    const bool ok = TQScoreAttackMinigame::Init();
    ITQMinigameServices& s = Services();
    for (size_t i = 0; i < 3; ++i) {
        s.GetEntityRefProperty(GameEntity(), cp::kLifeLamps[i], m_lamps[i]);
        s.SetEntityVisible(m_lamps[i], false);
        s.GetEntityRefProperty(GameEntity(), cp::kFollowers[i], m_followers[i]);
    }
    s.GetEntityRefProperty(GameEntity(), cp::kTitle, m_title);
    s.GetEntityRefProperty(GameEntity(), cp::kCameraShake, m_shake);
    s.GetEntityRefProperty(GameEntity(), cp::kEndShell, m_endShell);
    s.GetEntityRefProperty(GameEntity(), cp::kEndHoles, m_endHoles);
    s.SetEntityVisible(m_endShell, false);
    s.SetEntityVisible(m_endHoles, false);
    s.SetIntProperty(GameEntity(), minigame_property::kScoreTable, 0);
    tov::utf8string font;
    s.GetStringProperty(GameEntity(), cp::kTextFont, font);
    s.InitWorldTexts(font.c_str());
    m_messagesDocument = std::make_unique<TQMinigame_MessageFactory>(s);
    tov::utf8string messages;
    if (s.GetStringProperty(GameEntity(), cp::kMessages, messages))
        m_messagesDocument->Register(messages.c_str(), false, 0);
    m_background = std::make_unique<ChordTapper_Background>(s);
    m_config = std::make_unique<ChordTapper_Config>(ChordTapperConfigPath());
    // A file that does not read leaves the defaults; the game goes on.
    if (!m_config->Read(s))
        TOV_LOG(tov::kLogErr2, "chord shooter: %s did not read whole", m_config->Path().c_str());
    m_targets = std::make_unique<ChordTapper_JumpTargets>(*m_config);
    // Clearing first keeps the list at kWaveCount waves if Init runs again. The waves are bare
    // here; ExitPrepare fills their pools once the grid and the jump targets are there.
    m_waves.clear();
    for (int32_t i = 0; i < kWaveCount; ++i) m_waves.push_back(std::make_unique<ChordTapper_Wave>());
    MinigameEntityId gun = kNoMinigameEntity;
    s.GetEntityRefProperty(GameEntity(), cp::kGun, gun);
    m_gun = std::make_unique<ChordTapper_MachineGun>(s, gun);
    SetDangerFilter(false, 0.0f);
    m_life.flashPeriod = m_config->dangerFlashingTime;
    SetMakeSomeNoiseCover(true);
    return ok;
}

// ---- Small helpers.

void TQMinigame_ChordTapper::SetMusicLevel(float level) { Services().SetRtpc("Zarororo_level", level); }

// UpdateSong sets the music level anew in each of its frames, so the 1.0 set here lasts only once
// the song has stopped updating.
void TQMinigame_ChordTapper::StopAmbience() {
    Post("Stop_amb_zarororo");
    Post("Stop_Mus_zarororo");
    SetMusicLevel(1.0f);
}

// A call with exactly one argument goes out as a plain HUD call; any other number, none included,
// goes as a list.
void TQMinigame_ChordTapper::HudCalls(const std::vector<HudCall>& calls) {
    for (const HudCall& call : calls) {
        if (call.arguments.size() == 1) {
            Hud(call.function.c_str(), call.arguments[0].c_str());
        } else {
            std::vector<tov::utf8string> list;
            for (const std::string& argument : call.arguments) list.emplace_back(argument.c_str());
            HudList(call.function.c_str(), list);
        }
    }
}

void TQMinigame_ChordTapper::ShowChordMap() {
    if (GetCurrentChord() == nullptr) return;
    HudCalls(ChordMapCalls(*GetCurrentChord(), m_leftHanded, m_reversedFrets));
}

void TQMinigame_ChordTapper::ShowChordName() {
    if (GetCurrentChord() == nullptr) return;
    Hud("setChordName", ShownChordName(GetCurrentChord()->name).c_str());
}

// The argument is a wish: the map and name appear only in the play state and after the start
// count-down, and otherwise both are switched off. Callers may therefore pass true without knowing
// the phase. The HUD takes its booleans as text.
void TQMinigame_ChordTapper::ShowChordMapAndName(bool shown) {
    const bool on = shown && GetState() == kMinigamePlay && m_phase != kCountDown;
    Hud("setChordMapVisible", on ? "true" : "false");
    Hud("setChordNameVisible", on ? "true" : "false");
}

// The HUD counts life in percent, so a full bar is 100 whatever number of hit points the
// configuration gives. The lamps come last because they are drawn from the life record just reset.
void TQMinigame_ChordTapper::ResetLife() {
    m_life.Reset(m_config->playerHP);
    HudInt("resetLifeProgress", 100);
    Hud("setLifeWarning", "false");
    ShowLamps();
}

// Lamp() counts from 1 and the array from 0, so a value of 2 lights m_lamps[1] and puts out the
// other two. Without the warning the value is 0, which matches no lamp, and all three go dark.
void TQMinigame_ChordTapper::ShowLamps() {
    const int32_t lit = m_life.warning ? m_life.Lamp() : 0;
    for (int32_t i = 0; i < 3; ++i) Services().SetEntityVisible(m_lamps[size_t(i)], lit == i + 1);
}

void TQMinigame_ChordTapper::SetDangerFilter(bool on, float strength) {
    // The screen tint grows with the strength.
    Services().SetCameraFilter(on, 0.0f, 0.0f, 1.0f, std::clamp(strength, 0.0f, 1.0f));
}

// The chord is asked by m_progress.chordLevel and not by m_level: quick play raises the first on
// its own in OnChordCleared, so the chords can be harder than the level shown.
void TQMinigame_ChordTapper::RequestChord(bool advance, bool restart) {
    m_queue.Request(m_progress.chordLevel, *m_config, advance, m_alternativesOnly, restart);
}

// Needs a current chord, which it uses untested; both callers check for one first. The name stands
// at column 2.5 of the grid, in the row of the chord's hand position, raised by 60.
MinigameWorldText TQMinigame_ChordTapper::CentreNameText() const {
    MinigameWorldText text;
    text.text = tov::utf8string(ShownChordName(GetCurrentChord()->name).c_str());
    const GridVector at = m_background->Grid().GridPoint(2.5f, ChordHandPosition(*GetCurrentChord()));
    text.position = {at.x, at.y, at.z + 60.0f};
    text.scale = 2.0f;
    return text;
}

// One handle holds the centre text, so an earlier one is expired before it is overwritten and
// lost. The name is shown twice over, as a world text and as a 3D name that must be bound to the
// chord before it is shown. The life of 10 is an upper bound; flying or hiding normally ends the
// text earlier.
void TQMinigame_ChordTapper::ShowCentreName() {
    HideCentreName();
    if (GetCurrentChord() == nullptr) return;
    MinigameWorldText text = CentreNameText();
    text.colours = {{{255, 255, 255, 0}, {255, 255, 255, 255}, {255, 255, 255, 0}}};
    text.fadeIn = 0.1f;
    text.fadeOut = 0.2f;
    text.life = 10.0f;
    m_centreText = Services().AddWorldText(text);
    MinigameChordNameCall bind{MinigameChordNameCall::kBind};
    bind.name = GetCurrentChord()->name.c_str();
    Services().ChordName3D(bind);
    Services().ChordName3D({MinigameChordNameCall::kShow});
    TOV_LOG(tov::kLogLvl1, "[3DUI] Show chord %s.", text.text.c_str());
}

// Does nothing unless a centre name is up, a negative handle meaning none. The handle is cleared
// here, so the HideCentreName that follows when the box is shown finds nothing and leaves the
// flying text alone.
void TQMinigame_ChordTapper::FlyCentreName() {
    if (m_centreText < 0 || GetCurrentChord() == nullptr) return;
    Services().ExpireWorldText(m_centreText);
    m_centreText = -1;
    // The name leaves the centre and drifts into the chord box over the
    // car's side of the graveyard, fading as it arrives; its life ends the
    // flight, so nothing expires a slot another text may hold by then.
    MinigameWorldText text = CentreNameText();
    const GridVector box = NameBoxPoint();
    // Drift is a speed: the way to the box divided by the flight time. The text's life is that
    // same time, so it arrives just as it ends. With a flight of 2 seconds, a box 80 units away on
    // an axis would give a drift of 40 a second.
    text.drift = {(box.x - text.position[0]) / kNameFlightSeconds,
                  (box.y - text.position[1]) / kNameFlightSeconds,
                  (box.z - text.position[2]) / kNameFlightSeconds};
    text.colours = {{{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 0}}};
    text.fadeOut = 0.2f;
    text.life = kNameFlightSeconds;
    m_flyingText = Services().AddWorldText(text);
    m_flightLeft = kNameFlightSeconds;
    Services().ChordName3D({MinigameChordNameCall::kFlyAway});
    TOV_LOG(tov::kLogLvl1, "[3DUI] Flay away %s.", text.text.c_str());
}

// The same row and the same raise of 60 as the centre name, but column 6.5 instead of 2.5. Needs a
// current chord, like CentreNameText.
GridVector TQMinigame_ChordTapper::NameBoxPoint() const {
    GridVector box = m_background->Grid().GridPoint(6.5f, ChordHandPosition(*GetCurrentChord()));
    box.z += 60.0f;
    return box;
}

// The 3D names are stepped whenever they are loaded, flight or not. When the flight time runs out
// the handle is merely forgotten, because the text's own life has ended by then.
void TQMinigame_ChordTapper::StepNameFlight(float dt) {
    if (m_chordNamesLoaded) {
        MinigameChordNameCall step{MinigameChordNameCall::kStep};
        step.frameTime = dt;
        Services().ChordName3D(step);
    }
    if (m_flightLeft <= 0.0f) return;
    m_flightLeft -= dt;
    if (m_flightLeft <= 0.0f) m_flyingText = -1;
}

// May be called at any time and more than once, since the handle is set to -1 after the text is
// expired.
void TQMinigame_ChordTapper::HideCentreName() {
    if (m_centreText >= 0) Services().ExpireWorldText(m_centreText);
    m_centreText = -1;
}

// Unlike the normal end of a flight, this cuts it short, so the flying text must be expired by
// hand. That is done only while flight time is left; later its slot may belong to another text.
void TQMinigame_ChordTapper::HideChordNames() {
    HideCentreName();
    if (m_chordNamesLoaded) Services().ChordName3D({MinigameChordNameCall::kFinish});
    if (m_flyingText >= 0 && m_flightLeft > 0.0f) Services().ExpireWorldText(m_flyingText);
    m_flyingText = -1;
    m_flightLeft = 0.0f;
}

void TQMinigame_ChordTapper::ShowScoreTable() {
    Hud("showScoreTable", ScoreTableText(GetScore(), GetBestScore()).c_str());
}

// Moves the front wave to the back and brings the next one forward. Only the pointers move, so a
// wave whose zombies are still busy goes on being updated in its new place. The list must hold at
// least one wave.
void TQMinigame_ChordTapper::RotateWaves() {
    std::rotate(m_waves.begin(), m_waves.begin() + 1, m_waves.end());
}

// ---- Pause and resume.

void TQMinigame_ChordTapper::Pause() {
    TQScoreAttackMinigame::Pause();
    Post("Pause_amb_zarororo");
    Post("Pause_Mus_zarororo");
    ShowChordMapAndName(false);
}

// The chord map may come back even on the way out of the game, but the sounds are resumed only
// when the game is not exiting.
void TQMinigame_ChordTapper::Resume() {
    TQScoreAttackMinigame::Resume();
    if (GetState() == kMinigamePlay && m_phase != kCountDown) ShowChordMapAndName(true);
    if (IsExiting()) return;
    Post("Resume_amb_zarororo");
    Post("Resume_Mus_zarororo");
}

// Answers true while the count goes on. The counter starts at 0 and acts when it crosses a whole
// second: at 1 it posts PE_VO_10004 and shows start3, at 2 PE_VO_10005 and start2, at 3
// PE_VO_10006 and start1. At 4 it stops the display, goes back to 0 and hands over to the base
// class, whose answer is returned.
bool TQMinigame_ChordTapper::UpdateResumeCountDown(bool restart) {
    if (m_phase == kCountDown) {
        // The start count-down is itself a count: no second one before it.
        Services().SetBoolProperty(GameEntity(), minigame_property::kResumeRequest, false);
        Services().ResumeSession();
        HideMakeSomeNoise();
        return false;
    }
    if (restart) m_resumeCountDown = 0.0f;
    float frameTime = Services().GetFrameTime();
    // A frame time that is not finite counts as 0, because turning such a sum into an int is
    // undefined. The limit of 0.25 means one long frame cannot skip a whole second and with it a
    // number.
    frameTime = std::isfinite(frameTime) ? std::clamp(frameTime, 0.0f, 0.25f) : 0.0f;
    const int32_t before = int32_t(m_resumeCountDown);
    m_resumeCountDown += frameTime;
    const int32_t second = int32_t(m_resumeCountDown);
    if (second == before) return true;
    if (second > 3) {
        m_resumeCountDown = 0.0f;
        Hud("playGameCountDown", "stop");
        return TQScoreAttackMinigame::UpdateResumeCountDown(false);
    }
    Post(PrintInt("PE_VO_%d", 10003 + second).c_str());
    Hud("playGameCountDown", PrintInt("start%d", 4 - second).c_str());
    return true;
}

// Besides clearing the HUD this releases the chord queue, ends the combo and sets the level text
// to 0. EnterSong therefore calls it before it asks for the first chord and shows level 1; the
// other way round, both would be undone.
void TQMinigame_ChordTapper::ResetPlayVisuals() {
    HideLeaderboards();
    Hud("resetHUD");
    Hud("hideScoreTable");
    HudInt("setLevelText", 0);
    HideChordNames();
    m_queue.Release();
    EndCombo(nullptr, true);
}

// The visuals are reset on every call, but sounds are stopped and the gun lowered only when the
// base class says the cover was really hidden.
bool TQMinigame_ChordTapper::HideMakeSomeNoise() {
    ResetPlayVisuals();
    const bool hidden = TQScoreAttackMinigame::HideMakeSomeNoise();
    if (hidden) {
        StopAmbience();
        Post("Stop_VO");
        Post("Stop_Minigames");
        if (m_gun != nullptr) m_gun->LowerGun();
        PlaySound(nullptr);
    }
    return hidden;
}

// ---- World set-up and title.

void TQMinigame_ChordTapper::ExitPrepare() {
    TQScoreAttackMinigame::ExitPrepare();
    MinigameEntityId camera = kNoMinigameEntity;
    if (GetCamera() != nullptr) camera = GetCamera()->GetEntity();
    // The hand is the player's profile's; the profile has no reversed-frets
    // option, so that flag stays as set.
    m_leftHanded = Services().GetPlayerBoolOption(0, "LeftHandGuitar", m_leftHanded);
    m_background->BuildScenery(GameEntity(), camera, m_leftHanded, m_reversedFrets);
    GridVector cameraAt;
    Services().GetPointProperty(camera, minigame_property::kPosition, cameraAt.x, cameraAt.y,
                                cameraAt.z);
    const GridVector& view = m_background->ViewPoint();
    const float dx = cameraAt.x - view.x, dy = cameraAt.y - view.y, dz = cameraAt.z - view.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The rays through the screen points fan out from the camera towards
    // the view point; the screen's sides lie a half-width either way.
    m_targets->BuildJumpTargets(distance, [&](float x, float y) {
        // The depth axis is x, so the screen's width spreads over y and its height over z at three
        // quarters of the width. Point (0.5, 0.5) gives the ray straight to the view point; (0,
        // 0.5) moves it by -0.5 * distance in y, and (0.5, 0) raises it by 0.375 * distance. The
        // result has length 1, except that a zero ray is left as it is rather than divided by
        // zero.
        GridVector u = {view.x - cameraAt.x, view.y - cameraAt.y + (x - 0.5f) * distance,
                        view.z - cameraAt.z + (0.5f - y) * distance * 0.75f};
        const float length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        if (length > 0.0f) u = {u.x / length, u.y / length, u.z / length};
        return u;
    });
    Hud("setLefthandChordMap", m_leftHanded ? "true" : "false");
    Hud("hideAllChordMapElement", "true");
    // The 3D names of every chord the configuration may ask, ready and hidden.
    if (!m_chordNamesLoaded) {
        std::vector<tov::utf8string> names;
        for (const ChordTapper_ChordRef& chord : m_config->chords)
            if (chord != nullptr) names.push_back(chord->name);
        MinigameChordNameCall load{MinigameChordNameCall::kLoad};
        load.game = GameEntity();
        // The call gets a pointer to this local list, which is gone at the end of the block; the
        // names are valid for the length of the call.
        load.chords = &names;
        Services().ChordName3D(load);
        m_chordNamesLoaded = true;
    }
    for (auto& wave : m_waves) wave->BuildPool(Services(), *m_config, m_background->Grid(), *m_targets);
    m_timeLeft = m_config->gameTime;
    if (TQMinigameCamera* c = GetCamera()) {
        TQVector3 at = c->GetPosition();
        // Row 3 is a resting place until a chord is known; EnterSong then moves the camera to the
        // row of the first chord's hand position.
        at.y = m_background->Grid().GridPoint(0.0f, 3.0f).y;
        c->MoveTo(at);
    }
    m_background->ClearChord();
}

void TQMinigame_ChordTapper::EnterTitle() {
    TQScoreAttackMinigame::EnterTitle();
    Post("Play_Zarororo_title");
    Hud("showTitleScreen", "WIN32");
    m_titleSkipped = false;
    // A length of -1 means that no sequence is running. If there is no title entity it stays so,
    // and the title can then be left by key but not by the sequence's end.
    m_titleLength = -1.0f;
    m_titlePlayed = 0.0f;
    if (m_title != kNoMinigameEntity) {
        Services().SetEntityVisible(m_title, true);
        Services().ResetAnimation(m_title);
        m_titleLength = Services().PlaySequence(m_title, "ChordTapper_Title", 1.0f);
    }
    if (m_gun != nullptr) m_gun->LowerGun();
    Hud("HideMakeSomeNoise");
}

// Answers 1 while the title stays, 0 once enough noise was made and 3 when the idle time has run
// out. The idle time is tested first and runs through both stages, so skipping the title sequence
// does not extend it.
uint16_t TQMinigame_ChordTapper::UpdateTitle(float frameTime) {
    TQScoreAttackMinigame::UpdateTitle(frameTime);
    m_idleTime += frameTime;
    if (m_idleTime > GetTuningValue(kTitleTimeoutSlot)) {
        m_idleTime = 0.0f;
        SetMakeSomeNoiseCover(true);
        return 3;
    }
    // This property of the UI movie divides the title in two: until it reads true the title
    // sequence is on and keys can skip it, and after that the noise meter is watched. The early
    // return keeps noise from starting the game during the first stage.
    bool finished = false;
    Services().GetBoolProperty(UiMovie(), minigame_property::kTitleReady, finished);
    if (!finished) {
        // The title's sequence reaching its end counts as a key.
        m_titlePlayed += frameTime;
        const bool ended = m_titleLength > 0.0f && m_titlePlayed >= m_titleLength;
        if (ended || IsConfirmPressed() || IsSkipPressed()) {
            // With the length at -1 the played time can no longer end the sequence a second time,
            // should the property take some frames to read true.
            m_titleLength = -1.0f;
            Hud("skipTitleScreen");
            Hud("ShowTitleMakeNoise");
            Services().SetBoolProperty(UiMovie(), minigame_property::kTitleReady, true);
            Services().PlaySequence(m_title, "ChordTapper_Title_End", 1.0f);
        }
        return 1;
    }
    if (UpdateTitleNoiseMeter(frameTime, true)) {
        m_idleTime = 0.0f;
        SetMakeSomeNoiseCover(false);
        Hud("HideMakeSomeNoise");
        return 0;
    }
    return 1;
}

void TQMinigame_ChordTapper::ExitTitle() {
    TQScoreAttackMinigame::ExitTitle();
    Services().SetEntityVisible(m_title, false);
    Services().ResetAnimation(m_title);
    Post("Stop_Zarororo_title");
}

// The texts are replaced only when the document yields at least one message, so an empty read
// keeps the earlier ones.
void TQMinigame_ChordTapper::EnterIntro() {
    TQScoreAttackMinigame::EnterIntro();
    if (m_messagesDocument != nullptr) {
        TQMinigameMessageTable texts;
        if (m_messagesDocument->ReadMessageTable(texts) > 0) m_texts = std::move(texts);
    }
    // EnterSong does not zero the start count-down, so the intro has to come before a play for the
    // count to begin at its start.
    m_countDown = 0.0f;
    SetBestStreak(0);
    if (IsAttractPlay()) {
        Hud("HideMakeSomeNoiseMeter");
        Hud("ShowMakeSomeNoise");
    }
}

// Never answers 1, the value with which the other updates hold their state, so the ambience and
// music below are started once and not frame after frame. Attract play gets no music.
uint16_t TQMinigame_ChordTapper::UpdateIntro(float frameTime) {
    Services().SetIntProperty(GameEntity(), minigame_property::kScoreTable, 0);
    if (IsAttractPlay() && UpdateNoiseMeter(frameTime, true)) HideMakeSomeNoise();
    ResetScoreTable();
    if (!IsAttractPlay()) {
        Post("Play_amb_zarororo");
        Post("Play_Mus_zarororo");
        Post(m_startMusicEvent.c_str());
    }
    return 0;
}

// ---- Play.

void TQMinigame_ChordTapper::EnterSong() {
    TQScoreAttackMinigame::EnterSong();
    if (!IsAttractPlay()) Services().UnlockAchievement(0, kPlayAchievement);
    ResetPlayVisuals();
    m_timeLeft = m_config->gameTime;
    m_comboThreshold = 15;
    m_followActive = false;
    m_judge.Reset();
    m_gameOver = m_noMoreScoring = m_alternativesOnly = false;
    // Set directly, not through SetPlayPhase, which would do nothing if the phase already had this
    // value. What it does for kStart, switching the judging off, is the next line.
    m_phase = kStart;
    m_judging = false;
    Services().SetBoolProperty(UiMovie(), cp::kSongStarted, true);
    // The handles can simply be dropped, because ResetPlayVisuals above has already expired the
    // texts they stood for.
    m_centreText = m_flyingText = -1;
    m_flightLeft = 0.0f;
    m_timeFrozen = false;
    m_level = 1;
    m_progress.Reset();
    CallGameBehavior("OnSongStart");
    Hud("resetHUD");
    HudInt("setLevelText", 1);
    ResetLife();
    m_config->ResetChordCounts();
    m_alternativesOnly = false;
    RequestChord(true, true);
    // The camera jumps to the first chord's row at once; during play UpdateCameraFollow glides
    // there instead.
    if (TQMinigameCamera* camera = GetCamera(); camera != nullptr && GetCurrentChord() != nullptr) {
        TQVector3 at = camera->GetPosition();
        at.y = m_background->Grid().GridPoint(0.0f, ChordHandPosition(*GetCurrentChord())).y;
        camera->MoveTo(at);
    }
    m_life.warning = false;
    m_targetsEnabled = true;
}

// Answers 1 while the play goes on, 0 after the game is lost and 3 when attract play has run its
// time. The phase is stepped before the input is judged, so a judgement takes effect in the next
// frame's UpdatePlayPhase.
uint16_t TQMinigame_ChordTapper::UpdateSong(float frameTime) {
    const float dt = frameTime;
    TQScoreAttackMinigame::UpdateSong(dt);
    if (GetCamera() != nullptr) UpdateCameraFollow(dt);
    m_inPlay = true;
    if (!m_timeFrozen) m_timeLeft -= dt;
    SetMusicLevel(MusicLevel(m_level));
    // m_gameOver is set inside UpdatePlayPhase, so this branch is taken one frame after the loss.
    // It freezes the clock and the score and skips all further play.
    if (m_gameOver) {
        m_timeFrozen = true;
        m_noMoreScoring = true;
        return 0;
    }
    UpdatePlayPhase(dt);
    StepNameFlight(dt);
    if (m_judging) {
        // Attract play has no player to judge: once the random delay drawn for this chord is used
        // up, the chord counts as played right. The delay runs down only while the front wave
        // walks.
        if (IsAttractPlay()) {
            if (m_autoPlayTimer <= 0.0f) m_judge.result = kInputChord;
        } else {
            const std::array<int32_t, 6> expected =
                GetCurrentChord() != nullptr ? ExpectedNotes(*GetCurrentChord(), m_guitarClass, m_guitarSimulated)
                                             : std::array<int32_t, 6>{-1, -1, -1, -1, -1, -1};
            JudgeChordInput(Services(), PlayerInputChannel(), expected, m_judge);
            ApplyCheatInput();
        }
    }
    CallGameBehavior("OnSongUpdate");
    if (IsAttractPlay()) {
        m_idleTime += dt;
        if (m_idleTime > GetTuningValue(kAttractBoardsSlot) && !AreLeaderboardsShown())
            ShowLeaderboards("");
        if (UpdateNoiseMeter(dt, true)) HideMakeSomeNoise();
        // The second time is added to the first, not counted from the start. With values of 30 and
        // 15 the leaderboards would appear after 30 seconds and the play would end after 45.
        if (m_idleTime > GetTuningValue(kAttractBoardsSlot) + GetTuningValue(kAttractStaySlot)) {
            m_idleTime = 0.0f;
            ResetScoreTable();
            m_progress.chordsCleared = 0;
            StopAmbience();
            PlaySound(nullptr);
            Hud("HideMakeSomeNoiseMeter");
            return 3;
        }
    }
    return 1;
}

// The warning is cleared before ShowLamps, which lights a lamp only while it is on; in the other
// order a lamp would stay lit after the play.
void TQMinigame_ChordTapper::ExitSong() {
    m_targetsEnabled = false;
    StopAmbience();
    PlaySound(nullptr);
    Hud("hideAllChordMapElement", "true");
    HideChordNames();
    m_background->ClearChord();
    for (auto& wave : m_waves) wave->Reset();
    m_life.warning = false;
    ShowLamps();
    SetDangerFilter(false, 0.0f);
    TQScoreAttackMinigame::ExitSong();
}

// Does the work of entering a phase, once, as a call with the current phase returns at once.
// Entering kChord or kBetween can end in kLost within the same call, so a caller must not assume
// that the phase it asked for is the one now set.
void TQMinigame_ChordTapper::SetPlayPhase(int32_t phase) {
    if (phase == m_phase) return;
    m_phase = phase;
    switch (phase) {
        case kStart:
        case kIdle:
            m_judging = false;
            break;
        case kCountDown:
            m_judging = false;
            m_gun->RaiseGun();
            break;
        case kReady:
            for (auto& wave : m_waves) wave->level = m_level;
            m_judging = false;
            break;
        case kChord:
            m_judging = false;
            m_presentation.Start(*m_config);
            m_targets->RewindJumpTargets();
            // The wave is set up with the chord before its walking time is read for attract play.
            // The random share of that time decides when the chord is played: a share of 0.25 and
            // a walk of 4 seconds make it 1 second.
            FrontWave().Setup(GetCurrentChord());
            m_autoPlayTimer = tov::RandomUnit() * FrontWave().WalkingTime();
            Hud("hideAllChordMapElement", "true");
            ShowChordMap();
            break;
        case kBetween:
            m_judging = false;
            m_followActive = false;
            // Without this the hit that ended one chord would still stand when the next wave
            // starts to walk, and would shoot it in its first frame.
            m_judge.result = kInputNothing;
            m_nextChordTimer = m_config->chordsWaitingTime;
            // Cleared means that all zombies raised were hit: 6 of 6 counts, 5 of 6 does not. The
            // second test keeps a wave that raised none, 0 of 0, from counting. This reads the
            // front wave, so it must come before RotateWaves puts another in its place.
            if (FrontWave().HitCount() == FrontWave().Raised() && FrontWave().Raised() > 0) {
                OnChordCleared();
            } else {
                // The request does not advance, and it still carries m_alternativesOnly as the
                // wave left it, since the flag is cleared two lines on.
                RequestChord(false, false);
                EndCombo(nullptr, true);
                m_alternativesOnly = false;
            }
            m_background->ClearChord();
            RotateWaves();
            break;
        case kLost:
            m_judging = false;
            m_gun->StopFiring();
            Post("Play_Zarororo_fail");
            StopAmbience();
            break;
        default:
            break;
    }
    // A chord the file names but does not hold leaves none: the play ends.
    if ((phase == kChord || phase == kBetween) && GetCurrentChord() == nullptr && m_phase != kLost) {
        TOV_LOG(tov::kLogErr1, "chord shooter: no chord to ask; the game is lost");
        // The nested call enters with kLost, for which the test above fails, so this goes one
        // level deep and no further.
        m_life.committed = 0;
        SetPlayPhase(kLost);
    }
}

// One frame of play in a fixed order: the waves move, what they report is booked, the gun follows,
// and last the phase is stepped. A hit committed by a zombie in this frame is thus known when the
// phase decides between going on and losing.
void TQMinigame_ChordTapper::UpdatePlayPhase(float dt) {
    if (m_life.warning) SetDangerFilter(true, m_life.StepDangerFilter(dt));
    GridVector camera;
    if (TQMinigameCamera* c = GetCamera()) camera = {c->GetPosition().x, c->GetPosition().y, c->GetPosition().z};
    for (auto& wave : m_waves) {
        if (wave->State() != ChordTapper_Wave::kIdle) wave->Update(dt);
        wave->SetLandingPoints(camera);
    }
    // All waves are read, not just the front one, because a wave rotated to the back can still
    // score or do damage. The lists are emptied after use; otherwise the same events would count
    // again next frame.
    for (auto& wave : m_waves) {
        for (const ScoreEvent& event : wave->scoreEvents) AddZombieScore(event);
        wave->scoreEvents.clear();
        // Damage comes in two steps. Shown damage moves the life bar, lamps and warning; committed
        // damage lowers the life that decides whether the play is lost.
        for (int32_t amount : wave->shownDamage) ApplyDamage(amount);
        wave->shownDamage.clear();
        for (int32_t amount : wave->committedDamage) CommitDamage(amount);
        wave->committedDamage.clear();
    }
    const bool shooting = std::any_of(m_waves.begin(), m_waves.end(), [](const auto& wave) {
        return wave->State() == ChordTapper_Wave::kShot;
    });
    if (!shooting) {
        if (m_judge.result != kInputWrong && (m_gun->State() == 3 || m_gun->State() == 4))
            m_gun->SetGunState(2, 2);
    } else {
        const int32_t rating = FrontWave().Rating();
        // Ratings run from 0, excellent, downwards in quality, and the gun's argument runs the
        // other way: 0 becomes 2, 1 stays 1 and anything else becomes 0.
        m_gun->Fire(rating == 0 ? 2 : (rating == 1 ? 1 : 0));
    }
    // The phase is read once here, so a phase entered below has its own step in the next frame at
    // the earliest.
    switch (m_phase) {
        case kStart:
            SetPlayPhase(kCountDown);
            break;
        case kCountDown: {
            CountDownStep step = StepCountDown(m_countDown, dt);
            if (step.firstSecond) Post("PE_VO_16000");
            for (const std::string& call : step.calls) Hud("playGameCountDown", call.c_str());
            if (step.done) {
                // Does by hand what SetPlayPhase does on entering kReady; a change to that case
                // has to be made here as well.
                m_phase = kReady;
                for (auto& wave : m_waves) wave->level = m_level;
                m_judging = false;
            }
            break;
        }
        case kReady:
            SetPlayPhase(kChord);
            break;
        case kChord: {
            // The moments are tested one by one and not as alternatives, so a frame that reaches
            // several of them does them all, in this order. Flying must come before the box, as
            // the box hides any name still at the centre.
            const ChordPresentation::Step step = m_presentation.Advance(dt);
            if (step.showCentre) {
                m_followActive = true;
                ShowCentreName();
                if (GetCurrentChord() != nullptr) {
                    // The number of takes and the remainder by 5 below go together. A chord shown
                    // as Am with a remainder of 1 posts Play_VO_Am_EN_B.
                    static constexpr const char* kTakes[] = {"A", "B", "C", "D", "E"};
                    char event[96];
                    // The chord's name is its voice-over id.
                    std::snprintf(event, sizeof event, "Play_VO_%s_EN_%s",
                                  ShownChordName(GetCurrentChord()->name).c_str(),
                                  kTakes[tov::CRand() % 5]);
                    Post(event);
                }
            }
            if (step.fly) FlyCentreName();
            if (step.rise) {
                FrontWave().SetState(ChordTapper_Wave::kRise);
                m_background->ShowChord(GetCurrentChord());
            }
            if (step.showBox) {
                HideCentreName();
                ShowChordName();
            }
            ChordTapper_Wave& front = FrontWave();
            if (front.State() == ChordTapper_Wave::kShot || front.State() == ChordTapper_Wave::kFinish) {
                // The wave is over, shot or finished. Life left leads to the next chord even if
                // zombies got through; kBetween then decides whether this chord was cleared.
                if (m_life.committed > 0) {
                    SetPlayPhase(kBetween);
                } else if (m_phase != kLost) {
                    SetPlayPhase(kLost);
                }
            } else if (front.State() == ChordTapper_Wave::kWalk) {
                // Judging is switched on here alone, and entering a phase switches it off, so
                // input counts only from the moment the front wave walks.
                m_judging = true;
                m_autoPlayTimer -= dt;
                // The result is the one judged at the end of the frame before.
                switch (m_judge.result) {
                    case kInputChord:
                        if (GetCurrentChord() != nullptr && ChordHasAlternatives(*GetCurrentChord()) &&
                            m_queue.Advanced()) {
                            // The flag travels with the next request for a chord. It outlasts
                            // cleared chords and is dropped when a wave is not fully hit or a new
                            // play begins.
                            m_alternativesOnly = true;
                        }
                        front.Shoot();
                        break;
                    case kInputSingleShot:
                        front.ShootOne();
                        break;
                    case kInputWrong:
                        m_gun->FireMiss();
                        break;
                    default:
                        front.ReleaseFire();
                        m_gun->StopFiring();
                        break;
                }
            }
            break;
        }
        case kBetween:
            m_nextChordTimer -= dt;
            if (m_nextChordTimer <= 0.0f) SetPlayPhase(kChord);
            break;
        case kLost:
            // The loss waits until the front wave has come to rest. The flag set below also keeps
            // the voice from being posted again.
            if (FrontWave().State() == ChordTapper_Wave::kIdle && !m_gameOver) {
                Post("PE_VO_16005");
                m_gameOver = true;
            }
            break;
        default:
            break;
    }
}

// A chord cleared within the time limit counts as quick. With a level-up count of 3, the third
// quick chord raises the chord level and the count starts over; slower chords in between do not
// reset it. A count of 0 never raises it, thanks to the second test.
void TQMinigame_ChordTapper::OnChordCleared() {
    if (FrontWave().ActiveTime() <= m_config->hardCoreTimeForEachChord) {
        if (++m_progress.quickChords >= int32_t(m_config->hardCoreLevelUpCount) &&
            m_config->hardCoreLevelUpCount > 0.0f) {
            ++m_progress.chordLevel;
            m_progress.quickChords = 0;
        }
    }
    ++m_progress.chordsCleared;
    const int32_t required = m_config->WaveRequired(m_level);
    // Compared without sign, so a negative requirement becomes a huge number and is never reached,
    // while 0 is met by the first cleared chord. LevelUp goes before the request, which reads the
    // chord level it raises.
    if (uint32_t(m_progress.chordsCleared) >= uint32_t(required)) {
        LevelUp();
        RequestChord(true, true);
    } else {
        RequestChord(true, false);
    }
}

// Both levels rise by one, so a lead won by quick chords is kept: level 3 with chord level 5
// becomes 4 and 6. Nothing here stops at the last level record; the configuration's lookup limits
// the number itself.
void TQMinigame_ChordTapper::LevelUp() {
    if (m_noMoreScoring) return;
    ++m_level;
    ++m_progress.chordLevel;
    m_progress.chordsCleared = 0;
    m_progress.level = m_level;
    for (auto& wave : m_waves) wave->level = m_level;
    if (const std::string* text = RandomMessage(m_texts, "LevelUpCondition"))
        Hud("displayLevel", text->c_str());
    HudInt("setAndPlayLevel", m_level);
}

void TQMinigame_ChordTapper::ApplyDamage(int32_t amount) {
    if (m_shake != kNoMinigameEntity) Services().PlaySequence(m_shake, "CameraShake", 1.0f);
    const LifeChange change = m_life.ApplyDamage(amount);
    if (change.progress) {
        HudList("setLifeProgress", {tov::utf8string(PrintInt("%d", change.oldPercent).c_str()),
                                    tov::utf8string(PrintInt("%d", change.newPercent).c_str())});
    }
    // Acts on the switch of the warning, not on its state, so repeated hits do not restart it. The
    // filter begins at strength 0 and UpdatePlayPhase drives it from the next frame on.
    if (change.warningSwitched) {
        Hud("setLifeWarning", m_life.warning ? "true" : "false");
        SetDangerFilter(m_life.warning, 0.0f);
    }
    ShowLamps();
}

void TQMinigame_ChordTapper::CommitDamage(int32_t amount) { m_life.CommitDamage(amount); }

// The number floating on the screen is optional: with the leaderboards up, no camera or a failed
// projection it is left out, and the points are still added.
void TQMinigame_ChordTapper::AddZombieScore(const ScoreEvent& event) {
    if (m_noMoreScoring) return;
    const int32_t points = ZombiePoints(event.count, m_config->baseScore, m_level);
    TQMinigameCamera* camera = GetCamera();
    float sx = 0.0f, sy = 0.0f;
    if (!AreLeaderboardsShown() && camera != nullptr &&
        Services().ProjectToScreen(camera->GetEntity(), event.position.x, event.position.y,
                                   event.position.z + 25.0f, sx, sy)) {
        char text[4][32];
        std::snprintf(text[0], sizeof(text[0]), "%d", points);
        std::snprintf(text[1], sizeof(text[1]), "%f", sx);
        // The vertical share is turned over for the HUD: 0.25 from the projection is sent as 0.75.
        std::snprintf(text[2], sizeof(text[2]), "%f", 1.0f - sy);
        std::snprintf(text[3], sizeof(text[3]), "%f", event.kind == 1 ? 1.0f : 0.7f);
        HudList("setDynamicInfo", {text[0], text[1], text[2], text[3]});
    }
    ShowComboNumber();
    if (points > 0) AddPoints(points);
    // Cut back after the addition, so the score can pass the cap inside this method but not stay
    // above it.
    if (GetScore() > kScoreCap) SetScore(kScoreCap);
}

// Has to run after JudgeChordInput, because it overwrites the result the judge has just written.
void TQMinigame_ChordTapper::ApplyCheatInput() {
    // Later keys win; both tests answer false while developer play is off.
    int32_t& result = m_judge.result;
    if (IsCheatInputHeld(6, 0x79)) result = chordshooter::kInputChord;
    if (IsCheatInputActive(6, 0x79)) result = chordshooter::kInputNothing;
    if (IsCheatInputHeld(4, 0x7B)) result = chordshooter::kInputSingleShot;
    if (IsCheatInputActive(4, 0x7B)) result = chordshooter::kInputNothing;
    if (IsCheatInputActive(7, 0x7E)) result = chordshooter::kInputWrong;
}

// The first call notes where the camera stood and how far the third follower was from it in y,
// before any following has moved either. Later calls do nothing more until a chord is announced
// and m_followActive is set.
void TQMinigame_ChordTapper::UpdateCameraFollow(float dt) {
    TQMinigameCamera* camera = GetCamera();
    if (camera == nullptr) return;
    if (!m_cameraCaptured) {
        m_savedCamera = camera->GetPosition();
        float x = 0.0f, y = 0.0f, z = 0.0f;
        Services().GetPointProperty(m_followers[2], minigame_property::kPosition, x, y, z);
        m_thirdFollowerOffset = y - m_savedCamera.y;
        m_cameraCaptured = true;
    }
    if (!m_followActive) return;
    TQVector3 at = camera->GetPosition();
    TQVector3 target = at;
    if (GetCurrentChord() != nullptr)
        target.y = m_background->Grid().GridPoint(1.0f, ChordHandPosition(*GetCurrentChord())).y;
    // Each frame covers dt / (0.5 + dt) of the way left: with a dt of 0.1 that is 0.1 / 0.6, a
    // sixth. The share stays below 1, so even a long frame cannot overshoot, and a dt of 0 leaves
    // the camera still. Only y has a target of its own; x and z come out as they were.
    const float k = 0.5f + dt;
    at = {(at.x * 0.5f + target.x * dt) / k, (at.y * 0.5f + target.y * dt) / k,
          (at.z * 0.5f + target.z * dt) / k};
    camera->MoveTo(at);
    for (size_t i = 0; i < 3; ++i) {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        // The position is read first so that x and z can be written back unchanged; a follower
        // that gives no position is passed over.
        if (!Services().GetPointProperty(m_followers[i], minigame_property::kPosition, x, y, z)) continue;
        y = at.y + 50.0f + (i == 2 ? m_thirdFollowerOffset : 0.0f);
        Services().SetPointProperty(m_followers[i], minigame_property::kPosition, x, y, z);
    }
}

// An empty list means that there is nothing to play now. The tests follow the conditions under
// which UpdatePlayPhase acts on input, so no hint appears for a chord that is not being judged.
std::vector<int32_t> TQMinigame_ChordTapper::GetPlayHint() const {
    std::vector<int32_t> notes;
    if (m_phase != kChord || !m_judging || GetCurrentChord() == nullptr)
        return notes;
    if (m_waves.front()->State() != ChordTapper_Wave::kWalk) return notes;
    // What the judge asks: every string the instrument has, an unplayed one
    // open.
    for (int32_t note : ExpectedNotes(*GetCurrentChord(), m_guitarClass, m_guitarSimulated))
        if (note >= 0) notes.push_back(note);
    return notes;
}

// ---- Results and leaderboards.

void TQMinigame_ChordTapper::EnterGameOver() {
    TQScoreAttackMinigame::EnterGameOver();
    MutePlayerInput();
    m_resultsTimer = 12.0f;
    SetRoundResult(GetScore(), m_level, GetBestStreak());
    InsertLoadedScore(GetScore(), m_level, GetBestStreak());
    InsertLocalHighScore(GetScore(), m_level, GetBestStreak());
    m_filterFade = 0.5f;
    RecordScore();
}

// The timer starts at 12, so the score table comes after 1 second, the end sequence after 3, and
// the state ends after 7, when less than 5 is left. Comparing the values before and after the step
// fires each event once, even if a long frame jumps over the exact time.
uint16_t TQMinigame_ChordTapper::UpdateGameOver(float frameTime) {
    m_filterFade -= frameTime;
    // The strength falls from 1 to 0 in half a second: 0.1 seconds in, 0.4 / 0.5 gives 0.8. Below
    // zero the filter is no longer touched, and ExitGameOver switches it off.
    if (m_filterFade >= 0.0f) SetDangerFilter(true, m_filterFade / 0.5f);
    const float before = m_resultsTimer;
    m_resultsTimer -= frameTime;
    if (before > 11.0f && m_resultsTimer <= 11.0f) ShowScoreTable();
    if (before > 9.0f && m_resultsTimer <= 9.0f) {
        // Equalling the best score is enough, but a score of 0 never counts as one.
        const bool best = GetScore() > 0 && GetScore() >= GetBestScore();
        const MinigameEntityId end = best ? m_endHoles : m_endShell;
        Post(best ? "Play_Zarororo_end_holes" : "Play_Zarororo_end_shell");
        Services().ResetAnimation(end);
        Services().RestartAnimation(end);
        Services().SetEntityVisible(end, true);
        if (best) m_gun->SetGunState(3, 2);
    }
    return m_resultsTimer >= 5.0f ? 1 : 0;
}

void TQMinigame_ChordTapper::ExitGameOver() {
    SetDangerFilter(false, 0.0f);
    m_gun->StopFiring();
    m_gun->LowerGun();
    ResetPlayVisuals();
    Hud("hideScoreTable");
    // Which of the two was shown depended on the score, so both are hidden.
    Services().SetEntityVisible(m_endHoles, false);
    Services().SetEntityVisible(m_endShell, false);
}

void TQMinigame_ChordTapper::EnterResults() {
    BeginResults();
    Post("Play_Zarororo_title_mus");
    m_idleTime = 0.0f;
    Services().SetIntProperty(GameEntity(), minigame_property::kScoreTable, 0);
    m_life.warning = false;
    ShowLamps();
}

// In the first frame the idle time is 0 and neither branch is taken; in the second the
// leaderboards replace the score table and the time starts again from 0. From then on it measures
// how long the boards have been up, and 0 is returned when their time is over.
uint16_t TQMinigame_ChordTapper::UpdateResults(float frameTime) {
    TQScoreAttackMinigame::UpdateResults(frameTime);
    if (m_idleTime > 0.0f && !AreLeaderboardsShown()) {
        Hud("hideScoreTable");
        ResetScoreTable();
        m_idleTime = 0.0f;
        ShowLeaderboards("");
    } else if (AreLeaderboardsShown() && m_idleTime > GetTuningValue(kBoardsTimeSlot)) {
        ResetScoreTable();
        return 0;
    }
    m_idleTime += frameTime;
    return 1;
}

void TQMinigame_ChordTapper::ExitResults() {
    Post("Stop_Zarororo_title_mus");
    HideLeaderboards();
    Hud("resetHUD");
    // UpdateTitle measures its timeout with this same field, so time left over from the results
    // would shorten the title.
    m_idleTime = 0.0f;
}

// The score is refreshed before it is compared, and the achievement is tested in every state,
// while the target scores below are for play alone.
void TQMinigame_ChordTapper::UpdateFrameHud() {
    RefreshScore();
    if (!IsAttractPlay() && GetScore() >= GetAchievementScore()) {
        Services().UnlockAchievement(0, kScoreAchievement);
        Services().GrantRewardPreset(kRewardPreset, 0);
        // Raising the threshold to the largest int makes the test above fail from now on; without
        // it the reward would be granted again in each frame.
        SetAchievementScore(std::numeric_limits<int32_t>::max());
    }
    if (GetState() != kMinigamePlay) return;
    bool passedBest = false;
    ShowTargetScores(passedBest);
    if (passedBest) {
        if (const std::string* text = RandomMessage(m_texts, "NewHighScoreCondition1"))
            Hud("PopMsg", text->c_str());
    }
}
