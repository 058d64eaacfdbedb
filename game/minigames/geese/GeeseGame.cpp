// The geese minigame.
#include "game/minigames/geese/GeeseGame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "game/minigames/common/GeeseMessages.h"
#include "game/minigames/geese/GeeseRules.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

namespace gp = geese_property;

namespace {

constexpr float kFlight = geese::kFlightDistance;
constexpr int32_t kCheatWrongKey = 0x50;
constexpr int32_t kCheatRightKey = 0x4F;
// Cover play's own shots: an interval of 0.6 to 1.4 s, four in five right.
constexpr float kAutoFireInterval = 0.6f;
constexpr float kAutoFireExtra = 0.8f;
constexpr float kAutoFireHitChance = 0.8f;

}  // namespace

TQMinigame_Geese::TQMinigame_Geese() {
    m_startMusicEvent = "Play_Geese_Music";
    m_stopMusicEvent = "Stop_Geese_Die_01";
    m_toneName = IsBassType() ? (m_guitarSimulated ? "Emulated_Bass" : "MiniGame_Geese_Bass")
                              : "MiniGame_Geese";
    m_configFile = GeeseConfigPath();
    // The default high-score table's ranks are in the same file.
    m_configPath = m_configFile;
    m_defaultTable.columnNames[0] = "Score";
    m_defaultTable.columnNames[1] = "InARow";
    m_defaultTable.columnNames[2] = "Level";
    // The HUD follows the score up the ladder of target scores.
    m_targetsEnabled = true;
}

const char* TQMinigame_Geese::GetScoreKey() {
    return IsBassType() ? "MinigameBassGeese" : "MinigameGeese";
}

const char* TQMinigame_Geese::GetGameTypeName() {
    return IsBassType() ? "MinigameBassGeese" : "Minigame_Geese";
}

// ---- Entities.

TQMinigame_Geese::Point TQMinigame_Geese::ReadPosition(MinigameEntityId entity) const {
    Point p;
    Services().GetPointProperty(entity, minigame_property::kPosition, p.x, p.y, p.z);
    return p;
}

void TQMinigame_Geese::WritePosition(MinigameEntityId entity, const Point& p) {
    Services().SetPointProperty(entity, minigame_property::kPosition, p.x, p.y, p.z);
}

bool TQMinigame_Geese::Init() {
    // The base's result is handed back at the end; the setup below runs even when it is false.
    const bool ok = TQScoreAttackMinigame::Init();
    ITQMinigameServices& s = Services();
    s.GetEntityRefProperty(GameEntity(), gp::kMarker, m_marker);
    s.GetEntityRefProperty(GameEntity(), gp::kScoreboard, m_scoreboard);
    // LaunchFireworks places the score explosions around this point, so it is taken from the
    // scoreboard before any of them is moved.
    m_explosionCentre = ReadPosition(m_scoreboard);
    // The counts go back to zero so that a repeated Init fills the pools from their first slot
    // again instead of running into the limit.
    m_poolCount = {0, 0, 0};
    m_poolIndex = {0, 0, 0};
    std::vector<MinigameEntityId> list;
    if (s.GetEntityListProperty(GameEntity(), gp::kExplosions, list)) {
        for (MinigameEntityId entity : list) {
            int32_t size = -1;
            s.GetIntProperty(entity, gp::kExplosionSize, size);
            // The size starts at -1, so an entity whose property is not written is turned away
            // here. The range test has to stand before the pool count, which is indexed with the
            // size.
            if (size < 0 || size > 2 || m_poolCount[size_t(size)] == kPoolSize) {
                TOV_LOG(tov::kLogErr2, "geese: explosion %llu of size %d is not pooled",
                        static_cast<unsigned long long>(entity), size);
                continue;
            }
            m_pools[size_t(size)][size_t(m_poolCount[size_t(size)]++)] = entity;
        }
    }
    m_scoreExplosions.clear();
    list.clear();
    if (s.GetEntityListProperty(GameEntity(), gp::kScoreExplosions, list)) {
        for (MinigameEntityId entity : list)
            if (int32_t(m_scoreExplosions.size()) < kScoreExplosionCount)
                m_scoreExplosions.push_back(entity);
    }
    // Geese, then their reflections; further ones go back to the scene.
    std::vector<MinigameEntityId> geese = s.FindEntitiesByModel("TQGame_GooseEntity");
    // The marker is dropped from the list in case the model search returned it; otherwise it could
    // be flown as a goose or released while m_marker still refers to it.
    geese.erase(std::remove(geese.begin(), geese.end(), m_marker), geese.end());
    // The pairing rests on the order of the search: the first two entities are the geese, and
    // entities 2 and 3 are the reflections of geese 0 and 1.
    for (size_t i = 0; i < geese.size(); ++i) {
        if (i < 2) {
            m_geese[i].entity = geese[i];
        } else if (i < 4) {
            m_geese[i - 2].reflection = geese[i];
        } else {
            s.ReleaseEntity(geese[i]);
        }
    }
    // Paired like the geese: rocket i takes entity i and, as its reflection, entity i +
    // kRocketCount.
    const std::vector<MinigameEntityId> rockets = s.FindEntitiesByModel("TQGame_Rocket");
    for (size_t i = 0; i < rockets.size(); ++i) {
        if (i < size_t(kRocketCount)) {
            m_rockets[i].entity = rockets[i];
        } else if (i < size_t(2 * kRocketCount)) {
            m_rockets[i - kRocketCount].reflection = rockets[i];
        } else {
            s.ReleaseEntity(rockets[i]);
        }
    }
    m_currentGoose = 0;
    m_currentRocket = 0;
    // The fret numbers and every other text need the manager's font.
    tov::utf8string fontAsset;
    s.GetStringProperty(GameEntity(), minigame_property::kWorldTextAsset, fontAsset);
    s.InitWorldTexts(fontAsset.c_str());
    // The messages document is located now and read at the intro.
    m_messagesDocument = std::make_unique<TQMinigame_MessageFactory>(s);
    tov::utf8string messagesAsset;
    if (s.GetStringProperty(GameEntity(), minigame_property::kMessagesAsset, messagesAsset))
        m_messagesDocument->Register(messagesAsset.c_str(), false, 0);
    s.SetIntProperty(GameEntity(), minigame_property::kScoreTable, 0);
    SetMakeSomeNoiseCover(true);
    // ReadGeeseConfig keeps thresholds that the file does not name, so these zeros are what the
    // first song gets for them.
    m_config.dynamicTimes = {0.0f, 0.0f, 0.0f};
    m_config.highCombos = {0.0f, 0.0f, 0.0f};
    return ok;
}

// Fills the table that FretMidpoint averages. Entry k comes from frets[k - 1]; entries past the
// end of the list keep their x and y and take the string height alone. When the highway has no
// frets to give, the whole table stays as it was.
void TQMinigame_Geese::CaptureFretTable() {
    std::vector<std::array<float, 3>> frets;
    float stringZ = 0.0f;
    if (!Services().GetHighwayFrets(frets, stringZ)) return;
    for (size_t k = 1; k < m_fretTable.size(); ++k) {
        if (k <= frets.size()) m_fretTable[k] = {frets[k - 1][0], frets[k - 1][1], frets[k - 1][2]};
        m_fretTable[k].z = stringZ;
    }
    // Entry 0 has no source of its own and is extended from the next two, keeping their spacing:
    // with y at 10 and 14 in entries 1 and 2 it becomes 6. It needs both of them filled first.
    m_fretTable[0] = {2 * m_fretTable[1].x - m_fretTable[2].x,
                      2 * m_fretTable[1].y - m_fretTable[2].y,
                      2 * m_fretTable[1].z - m_fretTable[2].z};
}

// For the geese this changes visibility alone; EnterSong and ExitSong set their state to 0
// themselves. The rockets also lose their shown flag, which takes them out of StepRockets. The
// fret numbers go too.
void TQMinigame_Geese::HideAllActors() {
    ClearStaticTexts();
    for (Goose& goose : m_geese) {
        Services().SetEntityVisible(goose.entity, false);
        Services().SetEntityVisible(goose.reflection, false);
    }
    for (Rocket& rocket : m_rockets) ShowRocket(rocket, false);
}

void TQMinigame_Geese::ShowRocket(Rocket& rocket, bool shown) {
    // The flag is what marks a rocket as in flight: StepRockets moves, and JudgeShot considers,
    // just the rockets that have it set.
    rocket.shown = shown;
    Services().SetEntityVisible(rocket.entity, shown);
    Services().SetEntityVisible(rocket.reflection, shown);
}

TQMinigame_Geese::Point TQMinigame_Geese::FretMidpoint(int32_t fret) const {
    // The midpoint of fret n needs entries n and n + 1, so 20 is the last usable fret. Any other
    // number falls back to the wave's centre, clamped because it is used as an index as well.
    if (fret < 0 || fret > 20) fret = std::clamp(m_waveCentre, 0, 20);
    const Point& a = m_fretTable[size_t(fret)];
    const Point& b = m_fretTable[size_t(fret + 1)];
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

int32_t TQMinigame_Geese::GetPlayHint() const {
    const Goose& goose = m_geese[size_t(m_currentGoose)];
    // There is a hint only while the current goose is in flight. It uses the same open-string note
    // numbers as JudgeShot: a goose at fret 5 gives 45 on guitar and 33 on bass.
    if (goose.state != 1) return -1;
    return (IsBass() ? 28 : 40) + goose.fret;
}

void TQMinigame_Geese::ShowMessage(const char* condition) {
    ShowMessage(condition, m_textAnchor);
}

void TQMinigame_Geese::SetMessageTables(TQMinigameMessageTable texts,
                                        TQMinigameMessageTable audio) {
    m_texts = std::move(texts);
    m_audio = std::move(audio);
}

namespace {

std::array<uint8_t, 4> Colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return {r, g, b, a};
}

}  // namespace

int32_t TQMinigame_Geese::ShowMessage(const char* condition, const Point& point) {
    if (condition == nullptr) return -1;
    // Recorded before any lookup, so the list also holds conditions that turn out to have no kind
    // or no text.
    m_shownMessages.push_back(condition);
    const int32_t kind = minigames::GeeseMessageKindOf(condition);
    if (kind < 0) return -1;
    auto texts = m_texts.find(condition);
    // A condition without texts has nothing to show.
    if (texts == m_texts.end() || texts->second.empty()) return -1;
    // The early return above guarantees at least one text, which keeps the remainder from dividing
    // by zero. The same index goes to the sound lookup below, so that the voice can match the text
    // picked here.
    const size_t index = size_t(tov::CRand()) % texts->second.size();
    MinigameWorldText text;
    text.text = texts->second[index].c_str();
    minigames::GeeseTextStyle style;
    style.startScale = startTextScale;
    style.infoScale = infoTextScale;
    style.idleScale = idleTextScale;
    style.hitScale = hitTextScale;
    style.missScale = missTextScale;
    style.hitDrift = hitTextDrift;
    style.missDrift = missTextDrift;
    const char* sound = minigames::StyleGeeseMessage(
        kind, style, {m_textAnchor.x, m_textAnchor.y, m_textAnchor.z}, {point.x, point.y, point.z},
        m_depthCounter, text);
    const int32_t slot = Services().AddWorldText(text);
    if (const char* played = minigames::GeeseMessageSound(sound, m_audio, condition, index)) Post(played);
    return slot;
}

int32_t TQMinigame_Geese::ShowFretNumber(int32_t fret) {
    Point at = FretMidpoint(fret);
    at.x -= 20.0f;
    at.z += 0.5f;
    // Two-digit numbers are wider, so they are shifted along y and drawn at their own scale.
    if (fret >= 10) at.y -= 0.2f;
    MinigameWorldText text;
    text.text = minigames::FretNumberText(fret).c_str();
    text.position = {at.x, at.y, at.z};
    text.scale = fret >= 10 ? fretNumberScaleTwoDigits : fretNumberScale;
    // The game entity's colour, each float channel as a byte; yellow at
    // 200 without one.
    std::array<uint8_t, 4> colour = Colour(255, 255, 0, 200);
    float channels[4];
    if (Services().GetColorProperty(GameEntity(), gp::kFretNumberColour, channels[0], channels[1],
                                    channels[2], channels[3])) {
        for (int k = 0; k < 4; ++k) {
            // A channel that is not finite counts as 0, and the others are held to 0..1 before
            // rounding, so the byte cannot overflow: 0.5 gives 128 and 1.7 gives 255.
            const float c = std::isfinite(channels[k]) ? std::clamp(channels[k], 0.0f, 1.0f) : 0.0f;
            colour[size_t(k)] = uint8_t(std::lround(c * 255.0f));
        }
    }
    text.colours = {colour, colour, colour};
    // The number has no end of its own; it stays until ClearStaticTexts expires the slot
    // remembered below. A negative slot means nothing was added and is not remembered.
    text.life = std::numeric_limits<float>::max();
    const int32_t slot = Services().AddWorldText(text);
    if (slot >= 0) m_staticTexts.push_back(slot);
    return slot;
}

int32_t TQMinigame_Geese::ShowCountdownNumber(int32_t seconds) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", seconds);
    MinigameWorldText text;
    text.text = digits;
    // The scale runs in a straight line between the two tuned ends: 5 seconds gives a share of 1,
    // 2 seconds a share of 0.4, and anything above 5 is held at 1.
    const float share = std::clamp(float(seconds) / 5.0f, 0.0f, 1.0f);
    text.scale = countdownScaleAtZero + share * (countdownScaleAtFive - countdownScaleAtZero);
    // Texts that follow one another get different depths, so that they do not lie in one plane.
    // Starting from 0, the remainder climbs by 0.031 to 0.186 in six steps and wraps to 0.007 on
    // the seventh. ScoreHit advances the same counter.
    m_depthCounter += 0.031f;
    text.position = {m_textAnchor.x, m_textAnchor.y,
                     m_textAnchor.z + 0.5f + std::fmod(m_depthCounter, 0.21f) + 0.01f};
    text.colours = {Colour(150, 40, 55, 0), Colour(150, 40, 55, 192), Colour(150, 40, 55, 0)};
    text.fadeOut = 1.5f;
    text.life = 2.0f;
    text.drift = {countdownDrift, 0.0f, 0.0f};
    return Services().AddWorldText(text);
}

void TQMinigame_Geese::ShowScoreTable(int32_t score) {
    const std::string text = minigames::GeeseScoreTableText(FormatScore(score).c_str(), m_newHighScore);
    // The entity is needed for the animation and its sound alone; the HUD's table is shown with or
    // without it.
    if (m_scoreboard != kNoMinigameEntity) {
        Services().SetEntityVisible(m_scoreboard, true);
        Services().ResetAnimation(m_scoreboard);
        Services().RestartAnimation(m_scoreboard);
        Post("Play_Explosion_ScoreBoard");
    }
    Hud("showScoreTable", text.c_str());
}

void TQMinigame_Geese::ClearStaticTexts() {
    for (int32_t slot : m_staticTexts)
        if (slot >= 0 && slot < 64) Services().ExpireWorldText(slot);
    // Emptied so that a second call does not expire slots that were already given up.
    m_staticTexts.clear();
}

// ---- Screens.

bool TQMinigame_Geese::LoadMessageTables() {
    if (m_messagesDocument == nullptr) return false;
    TQMinigameMessageTable texts, audio;
    // Both tables are read into locals and swapped in together, since one index serves a text and
    // its sound. When no text is read, the earlier pair stays; an empty voice-over table is
    // accepted.
    if (m_messagesDocument->ReadMessageTable(texts) == 0) return false;
    m_messagesDocument->ReadVoiceOverTable(audio);
    SetMessageTables(std::move(texts), std::move(audio));
    return true;
}

void TQMinigame_Geese::EnterIntro() {
    TQScoreAttackMinigame::EnterIntro();
    LoadMessageTables();
    m_introTimer = 4.0f;
    m_idleTime = 0.0f;  // the start countdown's timer
    m_killsThisLevel = 0;
    Hud("HideComboNumber");
    Hud("cleanExtend");
    Hud("HideComboNumber");
    Hud("displayStaticLevel", "LEVEL 1");
    if (IsAttractPlay()) {
        Hud("HideMakeSomeNoiseMeter");
        Hud("ShowMakeSomeNoise");
    }
    FrameCamera(1, 20);
    Post("Play_Mini_camera_move");
}

bool TQMinigame_Geese::StepStartCountdown(float frameTime) {
    const int32_t before = int32_t(m_idleTime);
    m_idleTime += frameTime;
    const int32_t second = int32_t(m_idleTime);
    // Acts just on the frame in which the whole second changes: going from 0.98 to 1.01 shows the
    // first number, and the frames up to 2 do nothing.
    if (second == before) return false;
    if (second >= 4) {
        // Back to zero because UpdateResults measures its screen time with the same field.
        m_idleTime = 0.0f;
        ShowMessage("GameStart");
        return true;
    }
    // ShowCountdownSecond indexes its voices with second - 1, so nothing below 1 may reach it.
    if (second < 1) return false;
    Point at = FretMidpoint(5);
    at.x -= 20.0f;
    ShowCountdownSecond(second, at);
    return false;
}

// Needs a second from 1 to 3, which both callers see to. The number shown runs the other way:
// second 1 plays the first voice and shows 3, second 3 plays the last and shows 1.
void TQMinigame_Geese::ShowCountdownSecond(int32_t second, const Point& at) {
    static constexpr const char* kVoices[3] = {"PE_VO_10004", "PE_VO_10005", "PE_VO_10006"};
    Post(kVoices[second - 1]);
    char digits[12];
    std::snprintf(digits, sizeof digits, "%d", 4 - second);
    MinigameWorldText text;
    text.text = digits;
    text.position = {at.x, at.y, at.z};
    text.scale = countdownTextScale;
    text.colours = {Colour(0, 120, 180, 255), Colour(0, 120, 180, 255), Colour(0, 120, 180, 255)};
    text.life = 1.0f;
    Services().AddWorldText(text);
}

void TQMinigame_Geese::Pause() {
    TQScoreAttackMinigame::Pause();
    Post("Pause_Geese");
    Hud("PauseScoreBar");
}

void TQMinigame_Geese::Resume() {
    TQScoreAttackMinigame::Resume();
    // When the game is on its way out, the sound and the score bar are left paused.
    if (IsExiting()) return;
    Post("Resume_Geese");
    Hud("ResumeScoreBar");
}

bool TQMinigame_Geese::UpdateResumeCountDown(bool restart) {
    // The menu opened again: the count starts afresh once it closes.
    if (restart) {
        m_resumeCountdown = 0.0f;
        return true;
    }
    // The session is paused, so the count follows the music service's own
    // frame time; a frame time out of 0..0.25 s is held there.
    float frameTime = Services().GetFrameTime();
    frameTime = std::isfinite(frameTime) ? std::clamp(frameTime, 0.0f, 0.25f) : 0.0f;
    const int32_t before = int32_t(m_resumeCountdown);
    m_resumeCountdown += frameTime;
    const int32_t second = int32_t(m_resumeCountdown);
    if (second == before) return true;
    if (second > 3) {
        // Cleared before the base takes over, so that the next pause counts from the start. Until
        // then the method answers true, and the base decides the answer once the fourth second is
        // reached.
        m_resumeCountdown = 0.0f;
        return TQScoreAttackMinigame::UpdateResumeCountDown(restart);
    }
    Point at = FretMidpoint(5);
    at.x -= 20.0f;
    // The number is centred on the camera's present y, because the view may be anywhere along the
    // neck when the game was paused.
    if (const TQMinigameCamera* camera = GetCamera()) at.y = camera->GetPosition().y;
    ShowCountdownSecond(second, at);
    return true;
}

uint16_t TQMinigame_Geese::UpdateIntro(float frameTime) {
    TQScoreAttackMinigame::UpdateIntro(frameTime);
    // The timer starts at 4, so the whole neck is in view for the first second and frets 1 to 10
    // after that.
    FrameCamera(1, m_introTimer > 3.0f ? 20 : 10);
    const float before = m_introTimer;
    m_introTimer -= frameTime;
    if (before >= 0.0f && m_introTimer < 0.0f) {
        Services().SetIntProperty(GameEntity(), minigame_property::kScoreTable, 0);
        MinigameWorldText prompt;
        prompt.text = "MAKE\nSOME NOISE";
        prompt.position = {m_textAnchor.x - 10.0f, m_textAnchor.y, m_textAnchor.z + 0.5f};
        prompt.scale = 10.0f;
        prompt.colours = {Colour(255, 255, 0, 200), Colour(255, 255, 0, 200),
                          Colour(255, 255, 0, 200)};
        prompt.life = std::numeric_limits<float>::max();
        m_noisePromptSlot = Services().AddWorldText(prompt);
    }
    const auto removePrompt = [this] {
        if (m_noisePromptSlot >= 0) Services().ExpireWorldText(m_noisePromptSlot);
        // With the slot back at -1, further calls do nothing; the countdown calls this on frame
        // after frame.
        m_noisePromptSlot = -1;
    };
    if (m_introTimer < 4.0f) {
        removePrompt();
        if (StepStartCountdown(frameTime)) {
            Services().SetIntProperty(GameEntity(), minigame_property::kScoreTable, 0);
            return 0;
        }
    }
    if (IsAttractPlay() && m_introTimer < 0.0f) {
        removePrompt();
        return 3;
    }
    return 1;
}

uint16_t TQMinigame_Geese::UpdateTitle(float frameTime) {
    TQScoreAttackMinigame::UpdateTitle(frameTime);
    FrameCamera(1, 20);
    // Tested before this frame's time is added, so the timeout takes effect on the frame after the
    // limit is passed. The timer is cleared on both ways out, which gives the next title its full
    // time.
    if (m_coverTimer > GetTuningValue(kTitleTimeoutSlot)) {
        Hud("ShowMakeSomeNoise");
        Hud("HideCountDownNumber");
        SetMakeSomeNoiseCover(true);
        m_coverTimer = 0.0f;
        return 3;
    }
    m_coverTimer += frameTime;
    bool meterOn = false;
    // The order matters: the noise meter is stepped only once the movie reports that it is ready,
    // so noise made before that does not start the game.
    if (Services().GetBoolProperty(UiMovie(), minigame_property::kTitleReady, meterOn) && meterOn &&
        UpdateTitleNoiseMeter(frameTime, false)) {
        SetMakeSomeNoiseCover(false);
        m_coverTimer = 0.0f;
        Hud("HideMakeSomeNoise");
        return 0;
    }
    return 1;
}

void TQMinigame_Geese::EnterTitle() {
    TQScoreAttackMinigame::EnterTitle();
    Hud("showTitleScreen", "WIN32");
    Hud("displayLevel", "reset");
    Post("Stop_Level_1_mid");
    Post("Play_Level_1_mid");
    Hud("HideMakeSomeNoise");
    // EnterSong takes its start point, its smallest camera span and the places of the fret numbers
    // from this table.
    CaptureFretTable();
}

void TQMinigame_Geese::EnterSong() {
    TQScoreAttackMinigame::EnterSong();
    ITQMinigameServices& s = Services();
    const Point lowest = FretMidpoint(0), eighth = FretMidpoint(8);
    // The distance along y between the midpoints of frets 0 and 8; FrameCamera widens any narrower
    // view to it.
    m_minimumSpan = std::fabs(eighth.y - lowest.y);
    s.GetFloatProperty(GameEntity(), gp::kGooseSpeed, m_gooseSpeed);
    s.GetFloatProperty(GameEntity(), gp::kRocketSpeed, m_rocketSpeed);
    s.GetIntProperty(GameEntity(), gp::kKillsPerLevel, m_killsPerLevel);
    s.GetFloatProperty(GameEntity(), gp::kBasePoints, m_basePoints);
    s.GetFloatProperty(GameEntity(), gp::kTimeExtension, m_timeExtension);
    // Has to come before the combo threshold and the clock, which are copied from the
    // configuration. The result is not looked at: after a failed load the song runs with the
    // settings it already had.
    ReadGeeseConfig(s, m_configFile.c_str(), m_config);
    m_comboThreshold = m_config.minimumChainDisplayed;
    m_clock = m_config.gameTimeInit;
    s.SetEntityVisible(m_marker, false);
    // The reference point of the flight: StepGeese, ScoreHit and StepRockets measure distances
    // along x from here.
    m_start = FretMidpoint(0);
    s.GetPointProperty(m_marker, gp::kDirection, m_markerDirection.x, m_markerDirection.y,
                       m_markerDirection.z);
    // -1 means that no fret has been chosen ahead, and makes SpawnGoose pick one itself.
    m_nextFret = -1;
    m_autoFireTimer = 0.0f;
    m_level = 1;
    m_waveCentre = 1;
    m_lastGooseFret = 1;
    m_currentEntry = 0;
    m_killsThisLevel = 0;
    m_newHighScore = false;
    if (!IsAttractPlay() && !IsExiting()) Services().UnlockAchievement(0, kPlayAchievement);
    if (!IsAttractPlay()) PlayGameMusic();
    UpdateMusicDynamics();
    // Rises by a third for each level: 1 at level 1 and 2 at level 4. StepGeese and LevelUp repeat
    // the formula, so a change has to be made in all three places.
    s.SetRtpc("Geese_Level", float(m_level - 1) / 3.0f + 1.0f);
    m_speedScale = 1.0f;
    m_pointsMultiplier = 1.0;
    CallGameBehavior("OnSongStart");
    Hud("resetHUD");
    Hud("displayStaticLevel", "LEVEL 1");
    for (Goose& goose : m_geese) {
        // A negative countdown marks a goose that has not begun to wait at the end of its flight.
        // With both geese in state 0, the first StepGeese finds none flying and spawns one.
        goose.escapeCountdown = -1.0f;
        goose.fret = m_waveCentre;
        goose.state = 0;
    }
    // Must run before the fret numbers are added at the end, because it also expires the static
    // texts.
    HideAllActors();
    m_currentGoose = 0;
    m_currentRocket = 0;
    m_noteIdleTime = 0.0f;
    for (int32_t fret : {3, 5, 7, 9, 12, 15, 17, 19}) ShowFretNumber(fret);
}

uint16_t TQMinigame_Geese::UpdateSong(float frameTime) {
    TQScoreAttackMinigame::UpdateSong(frameTime);
    const Goose& current = m_geese[size_t(m_currentGoose)];
    // The view spans the current goose and the one to follow, so the player sees the next fret in
    // advance. Before a next fret is chosen, the current one stands in for it.
    const int32_t next = m_nextFret >= 0 ? m_nextFret : current.fret;
    FrameCamera(std::min(current.fret, next), std::max(current.fret, next));
    if (m_noteIdleTime >= 5.0f) {
        ShowMessage(GetScore() > 0 ? "IdleCondition1" : "IdleCondition2");
        m_noteIdleTime = 0.0f;
    }
    const float before = m_clock;
    m_clock -= frameTime;
    // True on the frame in which the clock passes a whole second: 11.00 to 10.99 ticks with 10
    // left. UpdateFrameHud uses the tick up. LevelUp can still raise it later in this frame, as it
    // runs after this line.
    if (m_clock >= 0.0f) m_secondTick = std::floor(m_clock) != std::floor(before);
    UpdateMusicDynamics();
    if (m_clock < 0.0f) {
        m_clock = 0.0f;
        // Decided here because EnterGameOver records the score, after which the old best could no
        // longer be compared. A tie is not a new high score.
        m_newHighScore = GetScore() > GetBestScore();
        ShowMessage(m_newHighScore ? "GameOverCondition2" : "GameOverCondition1");
        Post("play_geese_stop");
        Post("Play_Geese_timeup");
        return 0;
    }
    // Rockets go first, so a goose hit here is in state 0 when JudgeShot runs and is replaced by
    // StepGeese in the same frame. A rocket fired in JudgeShot starts to move on the next frame.
    StepRockets(frameTime * m_speedScale);
    // Set anew on each frame, so cover play does not run out of time.
    if (IsAttractPlay()) m_clock = 30.0f;
    JudgeShot(frameTime);
    // Movement follows the scaled time, but the wait before an escape is counted in plain seconds,
    // so both are passed.
    StepGeese(frameTime, frameTime * m_speedScale);
    CallGameBehavior("OnSongUpdate");
    return 1;
}

void TQMinigame_Geese::ExitSong() {
    TQScoreAttackMinigame::ExitSong();
    HideAllActors();
    for (Goose& goose : m_geese) goose.state = 0;
}

void TQMinigame_Geese::EnterGameOver() {
    TQScoreAttackMinigame::EnterGameOver();
    MutePlayerInput();
    SetRoundResult(GetScore(), m_level, GetBestStreak());
    InsertLoadedScore(GetScore(), m_level, GetBestStreak());
    InsertLocalHighScore(GetScore(), m_level, GetBestStreak());
    RecordScore();
    m_endTimer = 9.6f;
    // The fireworks in a new order; one or no entity has none other.
    const size_t count = m_scoreExplosions.size();
    // Each round swaps the first entity with a random other one. With a single entity the
    // remainder would divide by zero, hence the test.
    if (count >= 2) {
        for (size_t i = 0; i < 2 * count; ++i)
            std::swap(m_scoreExplosions[0], m_scoreExplosions[1 + size_t(tov::CRand()) % (count - 1)]);
    }
}

uint16_t TQMinigame_Geese::UpdateGameOver(float frameTime) {
    FrameCamera(1, 20);
    const float before = m_endTimer;
    m_endTimer -= frameTime;
    // Comparing the time before and after the step makes each event happen once, however long the
    // frame was: this one 0.6 s into the screen, the score table after 1.6 s.
    if (before > 9.0f && m_endTimer <= 9.0f) Post("Stop_Geese_Die");
    if (before > 8.0f && m_endTimer <= 8.0f) {
        ShowScoreTable(GetScore());
        m_fireworkDirections.assign(m_scoreExplosions.size(), Point{});
        m_fireworksFired.assign(m_scoreExplosions.size(), false);
        for (size_t i = 0; i < m_scoreExplosions.size(); ++i) {
            // Each component lies between -1 and 1 and z is 0, so the longest direction is about
            // 1.41. LaunchFireworks reaches that length some 5.7 s after this point, before the
            // screen ends.
            m_fireworkDirections[i] = {tov::RandomUnit() * 2.0f - 1.0f,
                                       tov::RandomUnit() * 2.0f - 1.0f, 0.0f};
            Services().SetEntityVisible(m_scoreExplosions[i], false);
            Services().ResetAnimation(m_scoreExplosions[i]);
        }
        // Without a new high score the screen closes 2 s after the table appears; with one, the
        // remaining 8 s are left for the fireworks.
        if (!m_newHighScore) m_endTimer = 2.0f;
    }
    if (m_newHighScore && m_endTimer <= 8.0f) LaunchFireworks();
    if (m_endTimer < 0.0f) {
        HideAllActors();
        return 0;
    }
    return 1;
}

void TQMinigame_Geese::ExitGameOver() {
    Hud("hideScoreTable");
}

void TQMinigame_Geese::EnterResults() {
    BeginResults();
    Services().SetIntProperty(GameEntity(), minigame_property::kScoreTable, 0);
    ResetScoreTable();
    m_idleTime = 0.0f;
}

uint16_t TQMinigame_Geese::UpdateResults(float frameTime) {
    // The base's step counts the screen's time and switches the boards.
    TQScoreAttackMinigame::UpdateResults(frameTime);
    // Depends on the base's step above having moved the time past zero. The first pass swaps the
    // score table for the leaderboards and restarts the time, which is then measured against the
    // boards' own limit below.
    if (m_idleTime > 0.0f && !AreLeaderboardsShown()) {
        Hud("hideScoreTable");
        Services().SetIntProperty(GameEntity(), minigame_property::kScoreTable, 0);
        ResetScoreTable();
        m_idleTime = 0.0f;
        ShowLeaderboards("Play_Level_1_mid");
        return 1;
    }
    if (AreLeaderboardsShown() && m_idleTime > GetTuningValue(kBoardsTimeSlot)) {
        Services().SetIntProperty(GameEntity(), minigame_property::kScoreTable, 0);
        ResetScoreTable();
        return 0;
    }
    return 1;
}

void TQMinigame_Geese::ExitResults() {
    Post("Stop_Level_1_mid");
    HideAllActors();
    HideLeaderboards();
    Hud("resetHUD");
    Hud("ResumeScoreBar");
    m_idleTime = 0.0f;
}

void TQMinigame_Geese::LaunchFireworks() {
    // A ring that widens by a quarter unit a second sets off each explosion
    // whose direction it reaches, spread over half the lake's length.
    const float radius = (8.0f - m_endTimer) * 0.25f;
    const float reach = 0.5f * std::fabs(FretMidpoint(20).y - FretMidpoint(0).y);
    static constexpr const char* kSounds[3] = {"Play_mini_game_explosion_sm",
                                               "Play_mini_game_explosion_med",
                                               "Play_mini_game_explosion_big"};
    for (size_t i = 0; i < m_fireworkDirections.size() && i < m_scoreExplosions.size(); ++i) {
        const Point& d = m_fireworkDirections[i];
        // The radius keeps growing, so without the fired flag an explosion would restart on each
        // later frame.
        if (m_fireworksFired[i] || std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > radius) continue;
        const MinigameEntityId entity = m_scoreExplosions[i];
        WritePosition(entity, {m_explosionCentre.x + d.x * reach, m_explosionCentre.y + d.y * reach,
                               m_explosionCentre.z + d.z * reach});
        Services().SetEntityVisible(entity, true);
        Services().RestartAnimation(entity);
        int32_t size = -1;
        Services().GetIntProperty(entity, gp::kExplosionSize, size);
        // The size indexes the sounds; an entity with any other size still explodes, without a
        // sound.
        if (size >= 0 && size <= 2) Post(kSounds[size]);
        m_fireworksFired[i] = true;
    }
}

void TQMinigame_Geese::UpdateFrameHud() {
    RefreshScore();
    // The game's unlock score, reached in a player's game, gives its
    // achievement and reward preset; the unlock score then moves out of
    // reach so that it happens once.
    if (!IsAttractPlay() && !IsExiting() && GetState() == kMinigamePlay &&
        GetScore() >= GetAchievementScore()) {
        Services().UnlockAchievement(0, kScoreAchievement);
        Services().GrantRewardPreset(kRewardPreset, 0);
        SetAchievementScore(std::numeric_limits<int32_t>::max());
    }
    if (m_secondTick) {
        // Used up here, so the voices and numbers below come once for each tick and not on each
        // frame.
        m_secondTick = false;
        const int32_t s = int32_t(m_clock);
        if (s == 10) Post("PE_VO_10001");
        if (s >= 0 && s <= 5) {
            char event[16];
            // The event numbers rise while the seconds fall: 5 gives PE_VO_10002 and 0 gives
            // PE_VO_10007.
            std::snprintf(event, sizeof event, "PE_VO_%d", 10007 - s);
            Post(event);
            ShowCountdownNumber(s);
            if (!IsAttractPlay()) HudInt("ShowCountDownNumber", s);
        }
        HudInt("scrollScore", GetColourStep());
    }
    // The target ladder moves only with the song's score.
    if (GetState() != kMinigamePlay) return;
    bool passedBest = false;
    ShowTargetScores(passedBest);
    if (passedBest) PopNewHighScore();
}

void TQMinigame_Geese::PopNewHighScore() {
    auto texts = m_texts.find("NewHighScoreCondition1");
    // No texts: nothing to pop.
    if (texts == m_texts.end() || texts->second.empty()) return;
    const size_t pick = size_t(tov::CRand()) % texts->second.size();
    Hud("PopMsg", texts->second[pick].c_str());
}

// ---- Play.

void TQMinigame_Geese::UpdateMusicDynamics() {
    Services().SetRtpc("Geese_Dynamics", geese::MusicDynamics(m_clock, GetCombo(), m_config));
}

void TQMinigame_Geese::FrameCamera(int32_t fretA, int32_t fretB) {
    TQMinigameCamera* camera = GetCamera();
    if (camera == nullptr) return;
    const Point a = FretMidpoint(fretA), b = FretMidpoint(fretB);
    float low = std::min(a.y, b.y), high = std::max(a.y, b.y);
    float span = high - low;
    // A narrow view is widened around its centre and then moved, not shrunk, to stay between frets
    // 1 and 20. With 10 to 14 and a minimum of 20 it becomes 2 to 22; if fret 1 lies at 6, it
    // moves to 6 to 26. This relies on y rising with the fret.
    if (m_minimumSpan > span) {
        span = m_minimumSpan;
        const float centre = (low + high) * 0.5f;
        low = centre - span * 0.5f;
        high = centre + span * 0.5f;
        const float lower = FretMidpoint(1).y, upper = FretMidpoint(20).y;
        if (low < lower) {
            low = lower;
            high = lower + span;
        }
        if (high > upper) {
            high = upper;
            low = upper - span;
        }
    }
    // Messages and countdown numbers are placed at this anchor, so they follow the view. It is
    // left alone when there is no camera.
    m_textAnchor = {(a.x + b.x) * 0.5f, (low + high) * 0.5f, (a.z + b.z) * 0.5f};
    // The offset grows in a straight line with the span, so that a wider view is taken from
    // further away: a span of 20 gives a z of about -1.939.
    camera->FrameTwoPoints({a.x, low, a.z}, {b.x, high, b.z}, {0, 0, -(0.0473f * span + 0.993f)});
}

int32_t TQMinigame_Geese::PickNextFret(int32_t previous) {
    return geese::NextFret(m_config.levels, m_level, m_currentEntry, previous);
}

void TQMinigame_Geese::SpawnGoose() {
    Goose& goose = m_geese[size_t(m_currentGoose)];
    // One fret is kept chosen ahead for the camera. On the first goose of a song or level none is
    // waiting, so two are picked here: this goose's and the next one's.
    if (m_nextFret == -1) m_nextFret = PickNextFret(m_lastGooseFret);
    goose.fret = m_nextFret;
    m_nextFret = PickNextFret(goose.fret);
    ++m_waveCounter;
    m_lastGooseFret = goose.fret;
    m_waveCentre = geese::WaveCentreFret(m_waveCounter);
    goose.state = 1;
    goose.position = FretMidpoint(goose.fret);
    goose.position.z += kLift;
    // The plain speed without the level's factor, which comes in through the scaled time. It also
    // undoes the increase that wrong shots gave the previous goose in this slot.
    goose.speed = m_gooseSpeed;
    ITQMinigameServices& s = Services();
    for (MinigameEntityId entity : {goose.entity, goose.reflection}) {
        s.SetPointProperty(entity, gp::kDirection, m_markerDirection.x, m_markerDirection.y,
                           m_markerDirection.z);
        s.SetEntityVisible(entity, true);
        WritePosition(entity, goose.position);
    }
    char event[48];
    // The sounds are numbered from 00, so fret 1 plays 00 and fret 20 plays 19; the clamp keeps
    // other frets within that row.
    std::snprintf(event, sizeof event, "Play_mini_game_goose_note_%02d",
                  std::clamp(goose.fret - 1, 0, 19));
    Post(event);
}

void TQMinigame_Geese::StepGeese(float frameTime, float scaledTime) {
    bool flying = false;
    for (int32_t index = 0; index < kGooseCount; ++index) {
        Goose& goose = m_geese[size_t(index)];
        if (goose.state == 0) continue;
        // The entity's own position is the one that counts; the stored copy serves when there is
        // no entity to ask.
        Point p = goose.entity != kNoMinigameEntity ? ReadPosition(goose.entity) : goose.position;
        const float w = std::fabs(p.x - m_start.x);
        if (goose.state == 2) {
            // An escaping goose climbs half a unit for each unit it flies past the flight
            // distance, while its reflection sinks by as much. It disappears after another half
            // flight; its miss was already dealt with when the escape began.
            const float beyond = w - kFlight;
            p.x -= goose.speed * scaledTime;
            p.z = m_start.z + beyond * 0.5f;
            goose.position = p;
            WritePosition(goose.entity, p);
            WritePosition(goose.reflection, {p.x, p.y, p.z - 2.0f * (kLift + beyond * 0.5f)});
            if (beyond > kFlight * 0.5f) {
                goose.state = 0;
                Services().SetEntityVisible(goose.entity, false);
                Services().SetEntityVisible(goose.reflection, false);
                goose.escapeCountdown = -1.0f;
            }
            continue;
        }
        // An escaping goose has left the loop body by now and does not count as flying, so a new
        // one can appear while it is still on its way out.
        flying = true;
        if (w <= kFlight) {
            p.x -= goose.speed * scaledTime;
            goose.position = p;
            WritePosition(goose.entity, p);
            WritePosition(goose.reflection, {p.x, p.y, p.z - 2.0f * kLift});
        } else if (goose.escapeCountdown < 0.0f) {
            // The goose hangs still while it waits. The wait shrinks as the game speeds up: 2 s at
            // a scale of 1.08 becomes about 1.85 s. The test keeps a scale of zero out of the
            // division.
            goose.escapeCountdown = m_speedScale > 0.0f ? m_config.gooseEscapeTime / m_speedScale
                                                        : m_config.gooseEscapeTime;
        } else {
            goose.escapeCountdown -= frameTime;
            if (goose.escapeCountdown < 0.0f) {
                goose.state = 2;
                goose.speed = m_config.gooseEscapeSpeed;
                // The other slot becomes current, so the goose spawned at the end of this call
                // does not take over the one that is escaping.
                m_currentGoose = 1 - index;
                // The message depends on the combo, so it is chosen before the combo is broken.
                // The level stays; just the kills towards the next one start over.
                ShowMessage(geese::MissCondition(m_level, GetCombo()));
                BreakCombo("Play_Geese_combo_break");
                m_killsThisLevel = 0;
                Services().SetRtpc("Geese_Level", float(m_level - 1) / 3.0f + 1.0f);
                HudInt("updateExtend", -1);
            }
        }
    }
    if (!flying) SpawnGoose();
}

void TQMinigame_Geese::Fire(int32_t fret) {
    Goose& goose = m_geese[size_t(m_currentGoose)];
    m_noteIdleTime = 0.0f;
    // Rockets are taken in turn, so after kRocketCount shots the oldest one is used again, even if
    // it is still in flight.
    m_currentRocket = (m_currentRocket + 1) % kRocketCount;
    Rocket& rocket = m_rockets[size_t(m_currentRocket)];
    rocket.fret = fret;
    rocket.speed = m_rocketSpeed;
    // An open string, fret 0, does not break the combo and launches nothing visible. The speed
    // penalty at the end applies to it like any other wrong fret.
    if (fret != 0 && fret != goose.fret) BreakCombo("Play_Geese_combo_break");
    m_lastPlayedFret = fret;
    if (fret != 0) {
        Point p = FretMidpoint(fret);
        p.z += kLift;
        WritePosition(rocket.entity, p);
        WritePosition(rocket.reflection, {p.x, p.y, p.z - 2.0f * kLift});
        ShowRocket(rocket, true);
        FireEffectAt(p.x, p.y, p.z);
        Post("Play_mini_game_fire");
    }
    // Wrong shots add up: two of them make the goose 2.25 times as fast. This lasts until the
    // goose escapes or the next one is spawned.
    if (rocket.fret != goose.fret) goose.speed *= 1.5f;
}

void TQMinigame_Geese::JudgeShot(float frameTime) {
    int32_t target = -1;
    const Goose& goose = m_geese[size_t(m_currentGoose)];
    bool right = false, shot = false;
    // The input for a wrong shot is tested first and wins when both are held.
    if (IsCheatInputHeld(7, kCheatWrongKey)) {
        shot = true;
    } else if (IsCheatInputHeld(6, kCheatRightKey)) {
        shot = right = true;
    }
    if (IsAttractPlay()) {
        m_autoFireTimer -= frameTime;
        if (m_autoFireTimer < 0.0f) {
            // The new interval is drawn when a shot falls due: a random 0.5 gives 1.0 s. EnterSong
            // sets the timer to 0, so the first shot comes at once.
            m_autoFireTimer = kAutoFireInterval + kAutoFireExtra * tov::RandomUnit();
            right = tov::RandomUnit() <= kAutoFireHitChance;
            shot = true;
        }
    }
    if (shot) target = right ? goose.fret : geese::WrongShotFret(goose.fret, tov::CRand() % 2 == 0);
    int32_t note = -1;
    // A made-up shot is turned into a note number, so it takes the same path as a played one: a
    // target at fret 7 becomes 47 on guitar and 35 on bass. In a player's game it replaces
    // whatever the detector heard.
    const int32_t open = IsBass() ? 28 : 40;
    if (!IsAttractPlay()) {
        note = FindRecentNote(m_lastFrameId);
        if (shot) note = open + target;
    } else if (shot) {
        note = open + target;
    }
    if (note < 0) {
        // UpdateSong shows an idle message once this reaches 5 s. Notes that are ignored below
        // count as idle time too; Fire sets it back to 0.
        m_noteIdleTime += frameTime;
        return;
    }
    const int32_t fret = geese::FretOfNote(note, IsBass());
    // A note is dropped when there is no goose to shoot at, or when a rocket on the same fret has
    // yet to reach the goose. Rockets fly towards smaller x, so one at or above the goose's x can
    // still hit. Without this, a note heard over several frames would launch a rocket in each.
    bool ignored = goose.state == 0;
    if (!ignored) {
        const float gooseX = ReadPosition(goose.entity).x;
        for (const Rocket& rocket : m_rockets)
            if (rocket.shown && rocket.fret == fret && ReadPosition(rocket.entity).x >= gooseX)
                ignored = true;
    }
    if (ignored) {
        m_noteIdleTime += frameTime;
        return;
    }
    Fire(fret);
}

void TQMinigame_Geese::Explode(int32_t size, const Point& at) {
    const size_t s = size_t(size);
    if (m_poolCount[s] == 0) return;  // no entity of that size: no explosion
    // The entities of a size take turns, so one explosion can finish while the next begins. With
    // three of them the order is 1, 2, 0; the return above keeps the remainder from dividing by
    // zero.
    m_poolIndex[s] = (m_poolIndex[s] + 1) % m_poolCount[s];
    const MinigameEntityId entity = m_pools[s][size_t(m_poolIndex[s])];
    Services().SetEntityVisible(entity, true);
    WritePosition(entity, at);
    Services().ResetAnimation(entity);
    Services().RestartAnimation(entity);
    Post(geese::ExplosionSound(size));
}

void TQMinigame_Geese::ScoreHit(Goose& goose) {
    // The points depend on how far the goose has come from the start, so its position is read at
    // the moment of the hit.
    const float d = std::fabs(ReadPosition(goose.entity).x - m_start.x);
    const int32_t points = geese::HitPoints(d, int32_t(m_basePoints), m_pointsMultiplier);
    const Point at = ReadPosition(goose.entity);
    MinigameWorldText text;
    text.text = FormatScore(points);
    m_depthCounter += 0.031f;
    text.position = {at.x, at.y, at.z + std::fmod(m_depthCounter, 0.21f) + 0.01f};
    text.scale = pointsTextScale;
    text.colours = {Colour(255, 255, 255, 128), Colour(255, 255, 255, 128), Colour(255, 255, 255, 0)};
    text.fadeOut = 1.5f;
    text.life = 2.0f;
    // The text drifts at the pace of a goose that no wrong shot has hurried, so it carries on in
    // the direction of the flight.
    text.drift = {-m_gooseSpeed * m_speedScale, 0.0f, 0.0f};
    Services().AddWorldText(text);
    AddPoints(points);
}

void TQMinigame_Geese::LevelUp() {
    ++m_level;
    // The fret chosen ahead came from the old level's list; dropping it makes SpawnGoose pick from
    // the new one.
    m_nextFret = -1;
    // Both factors build up from level to level: at level 3 the speed is about 1.17 times and the
    // points 2.25 times those of level 1.
    m_speedScale *= 1.08f;
    m_pointsMultiplier *= 1.5;
    char text[32];
    std::snprintf(text, sizeof text, "LEVEL %d", m_level);
    Hud("displayLevel", text);
    HudInt("updateExtend", 0);
    PlayVoiceOverById(m_level);
    // Chosen from the time that was left before the extension, so it has to come before the clock
    // is changed.
    ShowMessage(geese::TimeExtendCondition(m_clock));
    // The clock cannot pass the limit: 50 s left plus 20 s with a limit of 60 gives 60.
    m_clock = std::min(m_clock + m_timeExtension, m_config.gameTimeLimit);
    std::snprintf(text, sizeof text, "+%d", int32_t(m_timeExtension));
    Hud("displayBonusTime", text);
    Post("play_geese_time_extended");
    // Makes UpdateFrameHud take up the new time without waiting for the clock to pass its next
    // whole second.
    m_secondTick = true;
    m_killsThisLevel = 0;
    Post("Play_mini_game_6kills");
    Services().SetRtpc("Geese_Level", float(m_level - 1) / 3.0f + 1.0f);
}

void TQMinigame_Geese::StepRockets(float scaledTime) {
    Goose& goose = m_geese[size_t(m_currentGoose)];
    for (Rocket& rocket : m_rockets) {
        if (!rocket.shown || rocket.entity == kNoMinigameEntity) continue;
        Point p = ReadPosition(rocket.entity);
        const float oldX = p.x;
        const float newX = oldX - rocket.speed * scaledTime;
        // A rocket that misses is taken away once it is two flight distances past the start.
        if (newX < m_start.x - 2.0f * kFlight) {
            ShowRocket(rocket, false);
            continue;
        }
        const Point at = goose.entity != kNoMinigameEntity ? ReadPosition(goose.entity) : Point{};
        // The test covers the whole stretch flown in this step, so a fast rocket cannot jump over
        // the goose: moving from 10 to 7, it hits a goose at 8. The starting end is left out, as
        // the step before has already covered it.
        if (goose.entity != kNoMinigameEntity && goose.state != 0 && rocket.fret == goose.fret &&
            at.x >= newX && at.x < oldX) {
            ScoreHit(goose);
            ShowRocket(rocket, false);
            ShowComboNumber();
            ++m_killsThisLevel;
            HudInt("updateExtend", m_killsThisLevel);
            // LevelUp sets the kills back to zero, so the HUD is given the full count before it.
            // The lines below then see 0 after a level-up.
            if (m_killsThisLevel >= m_killsPerLevel) LevelUp();
            const int32_t praise = 1 + tov::CRand() % 5;
            // The draw is from 1 to 5, so each of the first five kills has about a one in five
            // chance of praise. After a level-up the count is 0 and cannot match, which leaves the
            // time extension message on its own.
            if (praise == m_killsThisLevel) ShowMessage(geese::HitCondition(m_level), at);
            Services().SetEntityVisible(goose.entity, false);
            Services().SetEntityVisible(goose.reflection, false);
            // Keeps a second rocket, handled later in this same loop, from scoring the goose
            // again.
            goose.state = 0;
            goose.escapeCountdown = -1.0f;
            Explode(geese::ExplosionSize(m_killsThisLevel), at);
            // Passed as a percentage of the flight distance: a goose hit halfway gives 50.
            Services().SetRtpc("Dukcs_ExplosionDistance",
                               std::fabs(at.x - m_start.x) / kFlight * 100.0f);
            continue;
        }
        p.x = newX;
        WritePosition(rocket.entity, p);
        // Rockets fly kLift above the string height, so the reflection lies twice that far below
        // them.
        WritePosition(rocket.reflection, {p.x, p.y, p.z - 2.0f * kLift});
    }
}
