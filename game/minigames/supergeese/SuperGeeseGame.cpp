// The super-geese minigame.
#include "game/minigames/supergeese/SuperGeeseGame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "game/minigames/supergeese/SuperGeeseRules.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

namespace sp = supergeese_property;

// Raised by OnMusicBeat and lowered by PulseBackground, which UpdateSong calls when it finds the
// flag up. OnMusicBeat receives no game object, hence a static flag, and being atomic it may be
// set from another thread than the one that updates the game. Several beats between two frames
// merge into one pulse.
std::atomic<bool> TQMinigame_SuperGeeseEXP::s_beat{false};
// Shared source of the small depth offsets given to world texts, so that texts put at one place
// need not lie in the same plane. It belongs to the class and runs on from one round to the next.
float TQMinigame_SuperGeeseEXP::s_depthCounter = 0.0f;

namespace {

// JudgeInput tests the wrong key first, so with both active the shot counts as wrong.
constexpr int32_t kCheatWrongKey = 0x50;
constexpr int32_t kCheatRightKey = 0x4F;
// Cover play's own shots: every 0.5 to 1.3 s, four in five right.
constexpr float kAutoPlayInterval = 0.5f;
constexpr float kAutoPlayExtra = 0.8f;
constexpr float kAutoPlayHitChance = 0.8f;
// The camera's two lens values, kept from the first title of the process.
float s_savedNear = -1.0f;
// A negative value in both means the lens has not been read yet. EnterGameOver overwrites the
// camera's near and far values and UpdateGameOver puts these back, so reading them again on a
// later title could save the game-over lens as the normal one.
float s_savedFar = -1.0f;

std::array<uint8_t, 4> SgColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return {r, g, b, a};
}

// The geese' colours by string.
constexpr uint8_t kStringColours[6][3] = {{223, 0, 35},  {249, 216, 0}, {0, 168, 235},
                                          {250, 130, 0}, {23, 232, 23}, {163, 0, 255}};

}  // namespace

TQMinigame_SuperGeeseEXP::TQMinigame_SuperGeeseEXP() {
    m_startMusicEvent = "Play_Supergeese";
    m_stopMusicEvent = "Stop_Supergeese";
    m_toneName = IsBassType() ? (m_guitarSimulated ? "Emulated_Bass" : "MiniGame_SuperGeese_Bass")
                              : "MiniGame_SuperGeese";
    m_configPath = TQSuperGeeseConfigFile::GetPath(m_guitarClass);
    m_defaultTable.columnNames[0] = "Score";
    m_defaultTable.columnNames[1] = "InARow";
    m_defaultTable.columnNames[2] = "Level";
    m_targetsEnabled = true;
    m_draw = &supergeese::FoundationDraw;
    // Gives the object one level before Init has loaded the configuration, so a lookup of level 0
    // has something to find.
    m_config.levels.push_back(SuperGeeseBuiltInLevel());
}

TQMinigame_SuperGeeseEXP::~TQMinigame_SuperGeeseEXP() = default;

const char* TQMinigame_SuperGeeseEXP::GetScoreKey() {
    // The bass and the guitar game keep their scores under different keys. For the guitar this
    // string differs from GetGameTypeName's by an underscore, so the two cannot stand in for each
    // other.
    return IsBassType() ? "MinigameBassSuperGeeseEXP" : "MinigameSuperGeeseEXP";
}

const char* TQMinigame_SuperGeeseEXP::GetGameTypeName() {
    return IsBassType() ? "MinigameBassSuperGeeseEXP" : "Minigame_SuperGeeseEXP";
}

// ---- Entities.

TQMinigame_SuperGeeseEXP::Point TQMinigame_SuperGeeseEXP::ReadPosition(MinigameEntityId entity) const {
    Point p;
    Services().GetPointProperty(entity, minigame_property::kPosition, p.x, p.y, p.z);
    return p;
}

void TQMinigame_SuperGeeseEXP::WritePosition(MinigameEntityId entity, const Point& p) {
    Services().SetPointProperty(entity, minigame_property::kPosition, p.x, p.y, p.z);
}

// Replays a pooled entity: the animation is reset before it is restarted, so an entity still busy
// with its last use begins again from the start. The "no entity" id is accepted, which lets the
// explosion methods pass on an empty pool's result unchecked.
void TQMinigame_SuperGeeseEXP::ShowPooled(MinigameEntityId entity, const Point& at) {
    if (entity == kNoMinigameEntity) return;
    Services().SetEntityVisible(entity, true);
    WritePosition(entity, at);
    Services().ResetAnimation(entity);
    Services().RestartAnimation(entity);
}

// Sorts the scene's entities into the fixed pools that play later cycles through, then loads
// messages and configuration. The base class's result is what is returned; the set-up below runs
// whatever that result is.
bool TQMinigame_SuperGeeseEXP::Init() {
    const bool ok = TQScoreAttackMinigame::Init();
    ITQMinigameServices& s = Services();
    const MinigameEntityId game = GameEntity();
    s.GetEntityRefProperty(game, sp::kScoreboard, m_scoreboard);
    m_fireworksCentre = ReadPosition(m_scoreboard);
    s.GetEntityRefProperty(game, sp::kFretboardView, m_fretboardView);
    m_highlight = kNoMinigameEntity;
    s.GetEntityRefProperty(game, sp::kMarker, m_highlight);
    std::vector<MinigameEntityId> list;
    m_boltCount = {};
    // Negative means that no bolt has given its scale yet. The first accepted bolt sets the length
    // for all the bolts, and HideBolts restores that value.
    m_boltInitialValue = -1.0f;
    if (s.GetEntityListProperty(game, sp::kBolts, list)) {
        for (MinigameEntityId entity : list) {
            int32_t string = -1;
            s.GetIntProperty(entity, sp::kString, string);
            if (string < 0 || string >= kStrings) {
                TOV_LOG(tov::kLogErr2, "super geese: bolt %llu on string %d is skipped",
                        static_cast<unsigned long long>(entity), string);
                continue;
            }
            int32_t& count = m_boltCount[size_t(string)];
            // Bolts beyond a string's capacity are left out, which keeps the index below within
            // the array.
            if (count == kBoltsPerString) continue;
            m_bolts[size_t(string)][size_t(count++)].entity = entity;
            if (m_boltInitialValue < 0.0f) {
                float value = 1.0f;
                s.GetFloatProperty(entity, sp::kScale, value);
                // A scale that is zero, negative or not finite is replaced by 1, because the next
                // step divides by it. With a scale of 0.5 the divisor is 4 and the cap 0.5: a bolt
                // 1 unit from fret 0 is drawn at 0.25 and from 2 units on at 0.5.
                m_boltInitialValue = std::isfinite(value) && value > 0.0f ? value : 1.0f;
                // The trail grows to the bolt's own length over two units.
                m_trailDivisor = 2.0f / m_boltInitialValue;
                m_trailCap = m_boltInitialValue;
            }
        }
    }
    if (m_boltInitialValue < 0.0f) m_boltInitialValue = 1.0f;
    // The geese: the first thirty, the others back to the scene.
    const std::vector<MinigameEntityId> geese = s.FindEntitiesByModel("TQGame_GooseEntity_Normal");
    for (size_t i = 0; i < geese.size(); ++i) {
        // The index of a goose here becomes its slot number for the rest of the game. The entity
        // stays hidden until UpdateGoose shows it.
        if (i < size_t(kSlots)) {
            m_geese[i].entity = geese[i];
            s.SetEntityVisible(geese[i], false);
        } else {
            s.ReleaseEntity(geese[i]);
        }
    }
    list.clear();
    m_markers = {};
    if (s.GetEntityListProperty(game, sp::kFretMarkers, list))
        for (size_t i = 0; i < list.size() && i < size_t(kMarkers); ++i) m_markers[i] = list[i];
    list.clear();
    m_shotCount = {};
    m_nextShot = {};
    if (s.GetEntityListProperty(game, sp::kShotEffects, list)) {
        for (MinigameEntityId entity : list) {
            int32_t string = -1;
            s.GetIntProperty(entity, sp::kString, string);
            // Shot effects share the bolts' limit per string, so both pools use the same array
            // size.
            if (string < 0 || string >= kStrings || m_shotCount[size_t(string)] == kBoltsPerString)
                continue;
            m_shotEffects[size_t(string)][size_t(m_shotCount[size_t(string)]++)] = entity;
        }
    }
    list.clear();
    m_appearEffects.clear();
    m_nextAppear = 0;
    if (s.GetEntityListProperty(game, sp::kAppearEffects, list)) {
        for (MinigameEntityId entity : list) {
            if (m_appearEffects.size() == size_t(kPoolSize)) break;
            m_appearEffects.push_back(entity);
            // The first effect with a usable length sets the appearing time for all geese. If none
            // has one, PlayAppearEffect starts its countdown from the value already there.
            if (m_appearDuration <= 0.0f) {
                const float length = s.GetSequenceLength(entity, 0);
                if (std::isfinite(length) && length > 0.0f) m_appearDuration = length;
            }
        }
    }
    list.clear();
    m_smallCount = m_bigCount = m_nextSmall = m_nextBig = {};
    m_ultra = {};
    if (s.GetEntityListProperty(game, sp::kExplosions, list)) {
        for (MinigameEntityId entity : list) {
            // Both start at -1, so an entity whose property read writes nothing is skipped. Kind 0
            // goes to the string's small pool, kind 1 to its big pool, and kind 2 is a single
            // entity per string, where a later one replaces an earlier one.
            int32_t kind = -1, string = -1;
            s.GetIntProperty(entity, sp::kKind, kind);
            s.GetIntProperty(entity, sp::kString, string);
            if (string < 0 || string >= kStrings || kind < 0 || kind > 2) continue;
            const size_t k = size_t(string);
            if (kind == 0 && m_smallCount[k] < kPoolSize) m_small[k][size_t(m_smallCount[k]++)] = entity;
            if (kind == 1 && m_bigCount[k] < kPoolSize) m_big[k][size_t(m_bigCount[k]++)] = entity;
            if (kind == 2) m_ultra[k] = entity;
        }
    }
    list.clear();
    m_fireworks.clear();
    if (s.GetEntityListProperty(game, sp::kFireworks, list))
        for (size_t i = 0; i < list.size() && i < size_t(kFireworks); ++i) m_fireworks.push_back(list[i]);
    s.SetIntProperty(game, minigame_property::kScoreTable, 0);
    tov::utf8string fontAsset;
    s.GetStringProperty(game, minigame_property::kWorldTextAsset, fontAsset);
    s.InitWorldTexts(fontAsset.c_str());
    m_messagesDocument = std::make_unique<TQMinigame_MessageFactory>(s);
    tov::utf8string messagesAsset;
    if (s.GetStringProperty(game, minigame_property::kMessagesAsset, messagesAsset))
        m_messagesDocument->Register(messagesAsset.c_str(), false, 0);
    m_newHighScore = false;
    SetMakeSomeNoiseCover(true);
    m_file.Load(s, m_guitarClass);
    m_config = m_file.GetConfig();
    // A configuration without levels gets the built-in one, since play looks up level 0 for its
    // speeds and divisors.
    if (m_config.levels.empty()) m_config.levels.push_back(SuperGeeseBuiltInLevel());
    m_spawnTable = m_file.GetSpawnTable();
    m_comboThreshold = m_config.MinimumChainDisplayed;
    s.GetFloatProperty(game, sp::kSpawnPeriod, m_spawnPeriod);
    return ok;
}

// Copies the highway's frets into a table of wires whose index 1 holds the first fret. If the
// highway gives no frets, the old table and the marker positions stay as they were. If it gives
// too few, the remaining entries keep their x and y and take the new string depth.
void TQMinigame_SuperGeeseEXP::CaptureFretTable() {
    std::vector<std::array<float, 3>> frets;
    float stringZ = 0.0f;
    if (!Services().GetHighwayFrets(frets, stringZ)) return;
    for (size_t k = 1; k < m_fretTable.size(); ++k) {
        if (k <= frets.size()) m_fretTable[k] = {frets[k - 1][0], frets[k - 1][1], frets[k - 1][2]};
        m_fretTable[k].z = stringZ;
    }
    // Wire 0 is not in the list, so it is extrapolated by mirroring wire 2 about wire 1. With y at
    // 10 for wire 1 and 14 for wire 2, wire 0 lands at 6.
    m_fretTable[0] = {2 * m_fretTable[1].x - m_fretTable[2].x, 2 * m_fretTable[1].y - m_fretTable[2].y,
                      stringZ};
    // Each marker spans its goose's lane in front of its fret.
    const float width = 1.1f * m_config.GooseKillDist;
    for (int32_t i = 1; i <= 20; ++i) {
        const MinigameEntityId marker = m_markers[size_t(i - 1)];
        Point at = GetFretPosition(i);
        // The marker is centred on its position, so it moves back by half its width. A kill
        // distance of 100 gives a width of 110 and a shift of 55 towards the side the geese come
        // from.
        at.x -= width * 0.5f;
        WritePosition(marker, at);
        // The height is the gap between the two wires around the fret, the same pair whose middle
        // GetFretPosition returns. For fret 20 this reads wire 21.
        m_markerScales[size_t(i - 1)] = {
            width, std::fabs(m_fretTable[size_t(i)].y - m_fretTable[size_t(i + 1)].y), 1.0f};
    }
}

TQMinigame_SuperGeeseEXP::Point TQMinigame_SuperGeeseEXP::GetFretPosition(int32_t fret) const {
    // The table holds wires 0..21: frets 0..20 lie between two of them.
    fret = std::clamp(fret, 0, 20);
    // Fret 5 gives the middle between wires 5 and 6. Because of the clamp a caller may pass a fret
    // out of range: 25 is answered as 20.
    const Point& a = m_fretTable[size_t(fret)];
    const Point& b = m_fretTable[size_t(fret + 1)];
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

// Aims the camera at the stretch between two frets, widened along y to at least m_minimumSpan. It
// also places m_textAnchor, so messages appear in the middle of whatever was framed last.
void TQMinigame_SuperGeeseEXP::FrameFrets(int32_t fretA, int32_t fretB) {
    Point p = GetFretPosition(fretA), q = GetFretPosition(fretB);
    if (p.y > q.y) std::swap(p, q);
    // A window that is too small grows about its centre and is then slid, not cut, back inside the
    // neck. With a minimum of 40, a lower end at 0 and frets at 10 and 20, it becomes -5 to 35 and
    // then 0 to 40.
    if (q.y - p.y < m_minimumSpan) {
        const float centre = (p.y + q.y) * 0.5f;
        p.y = centre - m_minimumSpan * 0.5f;
        q.y = centre + m_minimumSpan * 0.5f;
        float lower = GetFretPosition(0).y, upper = GetFretPosition(20).y + 10.0f;
        if (lower > upper) std::swap(lower, upper);
        if (p.y < lower) {
            q.y += lower - p.y;
            p.y = lower;
        } else if (q.y > upper) {
            p.y -= q.y - upper;
            q.y = upper;
        }
    }
    // Set before the camera is tested, so messages have a place even without one.
    m_textAnchor = {(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f};
    TQMinigameCamera* camera = GetCamera();
    if (camera == nullptr) return;
    const float z = camera->GetPosition().z;
    // A straight line through two camera heights: -90 at z 165 and -136 at z 170, so 167.5 gives
    // -113. Heights outside that stretch continue the same line.
    const float offset = ((z - 165.0f) * -136.0f - (170.0f - z) * 90.0f) / 5.0f;
    camera->FrameTwoPoints({p.x, p.y, p.z}, {q.x, q.y, q.z}, {0.0f, 0.0f, offset});
}

void TQMinigame_SuperGeeseEXP::SetFretMarkerVisible(bool visible, int32_t fret) {
    // Markers begin at fret 1, so a goose on an open string has none and the call does nothing.
    if (fret < 1 || fret > kMarkers) return;
    Services().SetBoolProperty(m_markers[size_t(fret - 1)], 0xA0B6B179, visible);
}

// ---- Notes.

TQSuperGeeseNote TQMinigame_SuperGeeseEXP::PickWaveNote(int32_t level, int32_t wave, int32_t n) {
    return supergeese::PickWaveNote(SuperGeeseNoteCache(), m_config, level, wave, n, m_draw);
}

// Two geese with one pitch on different strings would both answer to a single played note. When
// the note has such a twin, it is replaced by a random cell of the level's range and true is
// returned, meaning the new note must be tested as well. False means no clash, or no cell to
// change to. Notes count strings from 1, geese from 0.
bool TQMinigame_SuperGeeseEXP::ResolveNoteClash(TQSuperGeeseNote& note) {
    const bool bass = IsBass();
    const int32_t pitch = supergeese::PitchOf(bass, note.string, note.fret);
    for (const Goose& goose : m_geese) {
        if (goose.state == kFree) continue;
        // The same string and fret is no clash: those geese queue in one lane, and
        // UpdateLaserBolts picks the foremost.
        if (goose.string + 1 == note.string && goose.fret == note.fret) continue;
        if (supergeese::PitchOf(bass, goose.string + 1, goose.fret) != pitch) continue;
        const TQSuperGeeseNoteRange* range = m_config.RangeOf(m_config.LevelAt(m_level - 1));
        int32_t row = 0, column = 0;
        if (range == nullptr || !supergeese::RandomCell(*range, m_draw, row, column)) return false;
        note.string = row + 1;
        note.fret = range->frets[size_t(row)][size_t(column)];
        return true;
    }
    return false;
}

// The hint is the pitch of the goose with the greatest x, the one furthest along its flight,
// whether it still appears or already flies. Without such a goose it is -1.
int32_t TQMinigame_SuperGeeseEXP::GetPlayHint() const {
    const Goose* nearest = nullptr;
    for (const Goose& goose : m_geese) {
        if (goose.state != kFlying && goose.state != kAppearing) continue;
        if (nearest == nullptr || goose.position.x > nearest->position.x) nearest = &goose;
    }
    if (nearest == nullptr) return -1;
    return supergeese::PitchOf(IsBass(), nearest->string + 1, nearest->fret);
}

int32_t TQMinigame_SuperGeeseEXP::ActiveGeese() const {
    int32_t active = 0;
    // Appearing and escaping geese count too, so a slot is active until it is free again.
    for (const Goose& goose : m_geese) active += goose.state != kFree ? 1 : 0;
    return active;
}

// ---- Messages.

void TQMinigame_SuperGeeseEXP::SetMessageTables(TQMinigameMessageTable texts,
                                                TQMinigameMessageTable audio) {
    m_texts = std::move(texts);
    m_audio = std::move(audio);
}

bool TQMinigame_SuperGeeseEXP::LoadMessageTables() {
    if (m_messagesDocument == nullptr) return false;
    TQMinigameMessageTable texts, audio;
    // A read that yields no texts returns before anything is stored, so the previous tables remain
    // in use. The voice table may be empty without making the load fail.
    if (m_messagesDocument->ReadMessageTable(texts) == 0) return false;
    m_messagesDocument->ReadVoiceOverTable(audio);
    SetMessageTables(std::move(texts), std::move(audio));
    return true;
}

// Turns the kind into a condition name, draws one of that condition's texts and shows it. The
// result is the world text's slot, or -1 when nothing could be shown. The kind is recorded before
// the texts are looked up, so it is listed even when no text exists for it.
int32_t TQMinigame_SuperGeeseEXP::ShowMessage(int32_t kind, const Point& point) {
    const char* condition = minigames::GeeseMessageCondition(kind);
    if (condition == nullptr) return -1;
    m_shownKinds.push_back(kind);
    auto texts = m_texts.find(condition);
    // A condition without texts has nothing to show.
    if (texts == m_texts.end() || texts->second.empty()) return -1;
    const size_t index = size_t(tov::CRand()) % texts->second.size();
    MinigameWorldText text;
    text.text = texts->second[index].c_str();
    const char* sound = minigames::StyleGeeseMessage(
        kind, textStyle, {m_textAnchor.x, m_textAnchor.y, m_textAnchor.z}, {point.x, point.y, point.z},
        s_depthCounter, text);
    const int32_t slot = Services().AddWorldText(text);
    // The index drawn for the text also selects the voice, so the line heard belongs to the line
    // shown.
    if (const char* played = minigames::GeeseMessageSound(sound, m_audio, condition, index)) Post(played);
    return slot;
}

int32_t TQMinigame_SuperGeeseEXP::ShowFretNumber(int32_t fret) {
    Point at = GetFretPosition(fret);
    at.x -= 20.0f;
    at.z += 0.5f;
    MinigameWorldText text;
    text.text = minigames::FretNumberText(fret).c_str();
    text.position = {at.x, at.y, at.z};
    text.scale = fret >= 10 ? fretNumberScaleTwoDigits : fretNumberScale;
    text.colours = {SgColour(255, 255, 0, 200), SgColour(255, 255, 0, 200), SgColour(255, 255, 0, 200)};
    // The number has no end of its own. It stays until ClearFretNumbers or ClearPlayfield expires
    // its slot, which is why the slot is remembered below.
    text.life = std::numeric_limits<float>::max();
    const int32_t slot = Services().AddWorldText(text);
    if (slot >= 0) m_fretNumbers.push_back(slot);
    return slot;
}

void TQMinigame_SuperGeeseEXP::ClearFretNumbers() {
    for (int32_t slot : m_fretNumbers)
        if (slot >= 0 && slot < 64) Services().ExpireWorldText(slot);
    // Forgetting the slots matters: a slot may later hold another text, and a second call would
    // then expire that one.
    m_fretNumbers.clear();
}

void TQMinigame_SuperGeeseEXP::ShowLives() {
    for (int32_t i = 1; i <= kMaxLives; ++i) HudList("playLifeHeart", {"normal", std::to_string(i).c_str()});
}

// ---- Screens.

void TQMinigame_SuperGeeseEXP::EnterTitle() {
    TQScoreAttackMinigame::EnterTitle();
    if (s_savedNear < 0.0f && s_savedFar < 0.0f) {
        Services().GetFloatProperty(GetCameraEntity(), sp::kCameraNear, s_savedNear);
        Services().GetFloatProperty(GetCameraEntity(), sp::kCameraFar, s_savedFar);
    }
    Hud("showTitleScreen", "WIN32");
    Post("Stop_Supergeese_mid_1");
    Post("Play_Supergeese_title");
    Post("Stop_SD_bonus_pass");
    Hud("HideMakeSomeNoiseMeter");
    Hud("HideCountDownNumber");
    ShowFretboardView(false);
    // UpdateTitle frames frets 1 to 20 from this table on its first call, so it has to be filled
    // here.
    CaptureFretTable();
}

// Returns 1 while the title stays, 3 when it has waited longer than the tuned time and cover play
// takes over, and 0 when the player's noise starts a game.
uint16_t TQMinigame_SuperGeeseEXP::UpdateTitle(float frameTime) {
    TQScoreAttackMinigame::UpdateTitle(frameTime);
    FrameFrets(1, 20);
    if (m_coverTimer > GetTuningValue(kTitleTimeoutSlot)) {
        Hud("ShowMakeSomeNoise");
        m_coverTimer = 0.0f;
        SetMakeSomeNoiseCover(true);
        return 3;
    }
    m_coverTimer += frameTime;
    bool meterOn = false;
    // The noise meter is not advanced until the title movie reports that it is ready, so noise
    // made before that does not start a game.
    if (Services().GetBoolProperty(UiMovie(), minigame_property::kTitleReady, meterOn) && meterOn &&
        UpdateTitleNoiseMeter(frameTime, true)) {
        m_coverTimer = 0.0f;
        SetMakeSomeNoiseCover(false);
        Hud("HideMakeSomeNoise");
        return 0;
    }
    return 1;
}

void TQMinigame_SuperGeeseEXP::ExitTitle() {
    HideTitleScreen();
    Post("Stop_Supergeese_mid_1");
}

void TQMinigame_SuperGeeseEXP::EnterIntro() {
    TQScoreAttackMinigame::EnterIntro();
    LoadMessageTables();
    CaptureFretTable();
    ShowFretboardView(true);
    // UpdateIntro counts this down. It frames the whole neck during the first second, until 3 is
    // reached, and the first ten frets after that.
    m_introTimer = 4.0f;
    m_idleTime = 0.0f;
    EndCombo(nullptr, false);
    m_hitsSinceLevelUp = 0;
    s_beat.store(true);
    PulseBackground();
    ShowLives();
    Hud("HideComboNumber");
    if (IsAttractPlay()) {
        Hud("HideMakeSomeNoiseMeter");
        Hud("ShowMakeSomeNoise");
    }
    Hud("showLifeHeart", "true");
    FrameFrets(1, 20);
    Post("Play_Mini_camera_move");
    m_explosiveAvailable = true;
}

// The second must be 1, 2 or 3, since it indexes the voices. It is shown counting down: second 1
// reads "3" and second 3 reads "1". Both countdowns filter their values before they call.
void TQMinigame_SuperGeeseEXP::ShowCountdownSecond(int32_t second, const Point& at) {
    static constexpr const char* kVoices[3] = {"PE_VO_10004", "PE_VO_10005", "PE_VO_10006"};
    Post(kVoices[second - 1]);
    char digits[12];
    std::snprintf(digits, sizeof digits, "%d", 4 - second);
    MinigameWorldText text;
    text.text = digits;
    text.position = {at.x, at.y, at.z};
    text.scale = countdownTextScale;
    text.colours = {SgColour(0, 120, 180, 255), SgColour(0, 120, 180, 255), SgColour(0, 120, 180, 255)};
    text.life = 1.0f;
    Services().AddWorldText(text);
}

// Acts when the whole part of m_idleTime changes, for example from 0.98 to 1.01, and shows the
// digit for that second. A long frame from 1.5 to 3.2 shows the one for second 3 and skips second
// 2. True is returned at four seconds, with the time set back to zero.
bool TQMinigame_SuperGeeseEXP::StepStartCountdown(float frameTime) {
    const int32_t before = int32_t(m_idleTime);
    m_idleTime += frameTime;
    const int32_t second = int32_t(m_idleTime);
    if (second == before) return false;
    if (second >= 4) {
        m_idleTime = 0.0f;
        ShowMessage(0, m_textAnchor);
        return true;
    }
    if (second < 1) return false;
    Point at = GetFretPosition(5);
    at.x -= 20.0f;
    ShowCountdownSecond(second, at);
    return false;
}

uint16_t TQMinigame_SuperGeeseEXP::UpdateIntro(float frameTime) {
    TQScoreAttackMinigame::UpdateIntro(frameTime);
    FrameFrets(1, m_introTimer > 3.0f ? 20 : 10);
    m_introTimer -= frameTime;
    if (StepStartCountdown(frameTime)) {
        Services().SetIntProperty(GameEntity(), minigame_property::kScoreTable, 0);
        return 0;
    }
    if (IsAttractPlay() && m_introTimer < 0.0f) return 3;
    return 1;
}

// Brings every counter, timer and slot to its starting value for a new round. The fret table must
// be filled already, because the camera span, the start line and the fret numbers are all taken
// from it.
void TQMinigame_SuperGeeseEXP::EnterSong() {
    TQScoreAttackMinigame::EnterSong();
    ITQMinigameServices& s = Services();
    if (!IsAttractPlay() && !IsExiting()) s.UnlockAchievement(0, kPlayAchievement);
    ClearFretNumbers();
    for (int32_t fret : {3, 5, 7, 9, 12, 15, 17, 19}) ShowFretNumber(fret);
    // From now on the camera shows at least the stretch from fret 0 to fret 8, even when a level's
    // notes lie closer together.
    m_minimumSpan = std::fabs(GetFretPosition(8).y - GetFretPosition(0).y);
    const TQSuperGeeseLevel& first = m_config.LevelAt(0);
    // Geese keep level 1's speeds as their own in every level. Later levels act through
    // m_speedFactor and m_enterFactor, which ApplyLevelUp sets.
    m_gooseSpeed = first.noteSpeed;
    m_gooseEnterSpeed = first.noteEnterSpeed;
    m_escapeSpeed = m_config.GooseEscapeSpeed;
    m_timeLeft = m_config.GameTimeInit;
    float points = 0.0f;
    // A missing, negative or non-finite value leaves the earlier base points in force.
    if (s.GetFloatProperty(GameEntity(), sp::kBasePoints, points) && std::isfinite(points) &&
        points >= 0.0f)
        m_basePoints = points;
    // UpdateGoose subtracts this pitch from a goose's own to get the number in its sound event.
    m_baseNote = supergeese::PitchOf(IsBass(), 1, 0);
    // The marker stands where the world placed it only to give the geese
    // their heading; it is never shown in play.
    s.SetEntityVisible(m_highlight, false);
    // The line lies one kill distance before fret 0. Each goose starts the same distance before
    // its own fret, so a goose's distance from this line says how far it has flown, and reaching
    // the kill distance means reaching the frets.
    m_gooseLine = GetFretPosition(0);
    m_gooseLine.x -= m_config.GooseKillDist;
    Point rotation;
    m_hasGooseRotation =
        m_highlight != kNoMinigameEntity &&
        s.GetPointProperty(m_highlight, sp::kDirection, rotation.x, rotation.y, rotation.z) &&
        std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z);
    m_gooseRotation = m_hasGooseRotation ? rotation : Point{};
    m_sinceShot = 10000.0f;
    m_autoPlayTimer = 0.0f;
    m_coverTimer = 0.0f;
    m_newHighScore = false;
    // Starting from the current score keeps UpdateFrameHud from treating the first frame as a
    // score change.
    m_hudScore = GetScore();
    m_roundBest = GetBestScore();
    m_level = 1;
    EndCombo(nullptr, false);
    m_sinceHit = m_sinceExplosiveCheck = m_detonationTimer = 0.0f;
    m_hitsSinceLevelUp = m_wavesCleared = m_spawnedInWave = m_killsInWave = 0;
    m_fastStreak = m_explosiveCounter = 0;
    m_lives = kMaxLives;
    m_detonationString = -1;
    m_explosiveAvailable = true;
    m_explosiveWaiting = false;
    m_cameraHold = false;
    m_levelUpPending = false;
    m_sinceSpawn = 0.0f;
    HudInt("setLevelBarShowNumber", kMaxLives);
    ShowLives();
    // The music start also registers the beat callback that drives the background. Cover play does
    // not start this event, so it asks for no beats here.
    if (!IsAttractPlay()) s.PostSoundEventWithCallbacks(m_startMusicEvent.c_str(), kBeatNotification, &OnMusicBeat);
    UpdateMusicDynamics();
    // Level 1 gives 1.0 and three more levels add 1, so level 4 gives 2.0. The same formula is
    // used after a level-up and after a miss.
    s.SetRtpc("Supergeese_level", float(m_level - 1) / 3.0f + 1.0f);
    m_speedFactor = m_enterFactor = 1.0f;
    m_pointsMultiplier = 1.0;
    CallGameBehavior("OnSongStart");
    Hud("resetHUD");
    auto level = m_texts.find("LevelMsg");
    const std::string banner =
        level != m_texts.end() && !level->second.empty() ? level->second.front() + " 1" : "LEVEL 1";
    Hud("displayStaticLevel", banner.c_str());
    for (Goose& goose : m_geese) ResetGooseSlot(goose);
    // SpawnGoose looks from the slot after this one, so the first goose of a round takes slot 1 if
    // it is free.
    m_nextSlot = 0;
    for (auto& bolts : m_bolts) {
        for (Bolt& bolt : bolts) {
            // A starting value; JudgeInput sets the configured rocket speed when the bolt is
            // fired.
            bolt.speed = 700.0f;
            bolt.targetFret = 0;
            bolt.flying = false;
        }
    }
}

uint16_t TQMinigame_SuperGeeseEXP::UpdateSong(float frameTime) {
    TQScoreAttackMinigame::UpdateSong(frameTime);
    // From here on a bad frame time counts as no time passed, so it can neither run the timers
    // backwards nor spoil the positions.
    if (!std::isfinite(frameTime) || frameTime < 0.0f) frameTime = 0.0f;
    if (GetCamera() != nullptr) {
        for (const Goose& goose : m_geese)
            if (goose.state == kFlying || goose.state == kAppearing) SetFretMarkerVisible(true, goose.fret);
        const TQSuperGeeseNoteCache& cache = SuperGeeseNoteCache();
        // A negative limit means the note cache has no range; frets 0 to 8 are framed then.
        const int32_t low = cache.fretMin < 0 ? 0 : cache.fretMin;
        const int32_t high = cache.fretMax < 0 ? 8 : cache.fretMax;
        if (m_cameraHold) {
            // While a goose waits at the frets the camera is told to aim for where it already is,
            // so it stands still.
            GetCamera()->SetTarget(GetCamera()->GetPosition());
        } else {
            FrameFrets(low, high);
        }
        if (m_noteIdle >= 100.0f) {
            // The idle message depends on whether the player has scored yet: kind 2 for a score
            // below 1, else kind 1.
            ShowMessage(GetScore() < 1 ? 2 : 1, m_textAnchor);
            m_noteIdle = 0.0f;
        }
    }
    const float before = m_timeLeft;
    m_timeLeft -= frameTime;
    m_secondTick = m_timeLeft >= 0.0f && std::floor(m_timeLeft) != std::floor(before);
    UpdateMusicDynamics();
    if (s_beat.load()) PulseBackground();
    // Tested before the geese move, so a life lost in UpdateGeese ends the round on the following
    // update.
    if (m_lives <= 0) {
        ShowMessage(m_newHighScore ? 13 : 12, m_textAnchor);
        Post("play_geese_stop");
        Post("Play_Geese_timeup");
        return 0;
    }
    m_coolDown -= frameTime;
    m_sinceShot += frameTime;
    // The level's speed factor goes into this value, which moves the geese. Bolts, countdowns and
    // spawn intervals run on plain time.
    const float scaled = frameTime * m_speedFactor;
    // Spawning waits while the camera is held, so no new interval passes while the play stands
    // still for a waiting goose.
    if (!m_cameraHold) m_sinceSpawn += frameTime;
    m_sinceExplosiveCheck += frameTime;
    m_sinceHit += frameTime;
    // The order counts: bolts move and hit first, then the geese move and a new one may spawn,
    // then a pending detonation is carried out. Input comes last, so it is judged against the
    // geese as they now stand, and a bolt fired here first moves in the next update.
    UpdateLaserBolts(frameTime);
    UpdateGeese(frameTime, scaled);
    DetonateExplosiveGoose(frameTime);
    // Play is not held by the clock: it ends when the lives run out.
    m_timeLeft = 30.0f;
    JudgeInput(frameTime);
    CallGameBehavior("OnSongUpdate");
    if (IsAttractPlay()) {
        // Cover play: its boards after a while, a switch of their view on
        // request, the player's noise ends it, and the title comes back
        // after the boards' time.
        m_coverTimer += frameTime;
        const float boardsAt = GetTuningValue(20);
        if (m_coverTimer > boardsAt && !AreLeaderboardsShown()) ShowLeaderboards("Play_Supergeese_mid_1");
        int32_t request = 0;
        if (AreLeaderboardsShown() &&
            Services().GetIntProperty(GameEntity(), minigame_property::kViewSwitch, request) && request != 0) {
            SwitchLeaderboard("", true);
            Services().SetIntProperty(GameEntity(), minigame_property::kViewSwitch, 0);
            // Switching the view gives the boards their full time again. With 30 and 15 in the two
            // tuning slots, boards appear after 30 seconds and the title returns 15 seconds after
            // the last switch.
            m_coverTimer = boardsAt;
        }
        if (UpdateNoiseMeter(frameTime, true)) HideNoisePrompt();
        if (m_coverTimer > boardsAt + GetTuningValue(21)) {
            m_coverTimer = 0.0f;
            ResetScoreTable();
            ResetStringEffects();
            PlaySound(nullptr);
            Hud("HideMakeSomeNoiseMeter");
            Hud("HideComboNumber");
            return 3;
        }
    }
    return 1;
}

// The sounds are stopped only when the base class really had a prompt to hide, so a repeated call
// does not cut off sound that began later.
bool TQMinigame_SuperGeeseEXP::HideNoisePrompt() {
    const bool shown = TQScoreAttackMinigame::HideNoisePrompt();
    if (shown) {
        PlaySound(nullptr);
        Post("Stop_Supergeese_mid_1");
        Post("Stop_SD_bonus_pass");
    }
    return shown;
}

// Called with restart to zero the count, then once a frame. It returns true while it counts 3, 2,
// 1 itself, and past the third second it hands the call to the base class and returns that answer.
bool TQMinigame_SuperGeeseEXP::UpdateResumeCountDown(bool restart) {
    if (restart) {
        m_resumeCountdown = 0.0f;
        return true;
    }
    // The session is paused: the count follows the music service's own
    // frame time, held to 0..0.25 s.
    float frameTime = Services().GetFrameTime();
    frameTime = std::isfinite(frameTime) ? std::clamp(frameTime, 0.0f, 0.25f) : 0.0f;
    s_depthCounter += 0.031f;
    const int32_t before = int32_t(m_resumeCountdown);
    m_resumeCountdown += frameTime;
    const int32_t second = int32_t(m_resumeCountdown);
    if (second == before) return true;
    if (second > 3) {
        m_resumeCountdown = 0.0f;
        return TQScoreAttackMinigame::UpdateResumeCountDown(restart);
    }
    Point at = GetFretPosition(5);
    at.x -= 20.0f;
    // The remainder keeps the offset small however long the counter has run: 0.25 leaves 0.04, so
    // the text is lifted by 0.05.
    at.z += 0.01f + std::fmod(s_depthCounter, 0.21f);
    if (const TQMinigameCamera* camera = GetCamera()) at.y = camera->GetPosition().y;
    ShowCountdownSecond(second, at);
    return true;
}

void TQMinigame_SuperGeeseEXP::ExitSong() {
    TQScoreAttackMinigame::ExitSong();
    ClearPlayfield();
    if (IsAttractPlay()) Services().StopBackgroundBoardFades();
    Post("Stop_SD_bonus_pass");
}

void TQMinigame_SuperGeeseEXP::EnterGameOver() {
    TQScoreAttackMinigame::EnterGameOver();
    // Whether the music's beat reached the game: without it the board
    // never pulsed past the intro's one.
    TOV_LOG(tov::kLogLvl0, "super geese: the background pulsed %d times", m_pulses);
    MutePlayerInput();
    ITQMinigameServices& s = Services();
    // A special lens for the final score. UpdateGameOver restores the saved values when its timer
    // runs out.
    s.SetFloatProperty(GetCameraEntity(), sp::kCameraNear, 300.0f);
    s.SetFloatProperty(GetCameraEntity(), sp::kCameraFar, 400.0f);
    if (TQMinigameCamera* camera = GetCamera()) camera->SetTarget(camera->GetPosition());
    // Compared before the result is handed to the score tables below, so the round is not measured
    // against its own entry. A record noticed during play stays a record.
    m_newHighScore = m_newHighScore || GetScore() > GetBestScore();
    SetRoundResult(GetScore(), m_level, GetBestStreak());
    InsertLoadedScore(GetScore(), m_level, GetBestStreak());
    InsertLocalHighScore(GetScore(), m_level, GetBestStreak());
    m_endTimer = 9.6f;
    RecordScore();
    // One firework or none has no other to trade places with.
    const size_t count = m_fireworks.size();
    if (count >= 2) {
        // Shuffles by swapping the first firework with a random other one, twice as often as there
        // are fireworks. With five that is ten swaps, each with an index from 1 to 4.
        for (size_t i = 0; i < 2 * count; ++i)
            std::swap(m_fireworks[0], m_fireworks[1 + size_t(tov::CRand()) % (count - 1)]);
    }
}

void TQMinigame_SuperGeeseEXP::ShowFinalScore(int32_t score) {
    const std::string text = minigames::GeeseScoreTableText(FormatScore(score).c_str(), m_newHighScore);
    if (m_scoreboard != kNoMinigameEntity) {
        Point at = ReadPosition(m_scoreboard);
        // With a camera the scoreboard effect is placed 111 units along its view, so it is in
        // front of the player wherever the camera stopped. Without one it plays where the scene
        // put it. The score text goes to the HUD in either case, even if there is no scoreboard
        // entity.
        if (const TQMinigameCamera* camera = GetCamera()) {
            const TQVector3& p = camera->GetPosition();
            const TQVector3& f = camera->Forward();
            at = {p.x + 111.0f * f.x, p.y + 111.0f * f.y, p.z + 111.0f * f.z};
        }
        ShowPooled(m_scoreboard, at);
        Post("Play_supergeese_finalexplo");
    }
    Hud("showScoreTable", text.c_str());
}

void TQMinigame_SuperGeeseEXP::LaunchFireworks() {
    // A growing radius sets off the fireworks from the centre outwards: 0 with the timer at 8, 1
    // at 4 and 2 at 0. Directions have x and y within -1 to 1, a length of at most about 1.41, so
    // the furthest is due with some 2.3 seconds left.
    const float radius = (8.0f - m_endTimer) * 0.25f;
    const float span = (GetFretPosition(20).y - GetFretPosition(0).y) * 0.5f;
    static constexpr const char* kSounds[3] = {"Play_mini_game_explosion_sm",
                                               "Play_mini_game_explosion_med",
                                               "Play_mini_game_explosion_big"};
    for (size_t i = 0; i < m_fireworks.size() && i < m_fireworkDirections.size(); ++i) {
        Point& d = m_fireworkDirections[i];
        if (d.x == 10.0f || std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > radius) continue;
        ShowPooled(m_fireworks[i], {m_fireworksCentre.x + d.x * span, m_fireworksCentre.y + d.y * span,
                                    m_fireworksCentre.z + d.z * span});
        int32_t kind = -1;
        Services().GetIntProperty(m_fireworks[i], sp::kKind, kind);
        if (kind >= 0 && kind <= 2) Post(kSounds[kind]);
        // 10 lies outside the range that directions are drawn from, so it marks this firework as
        // launched and the test above passes it by.
        d.x = 10.0f;
    }
}

// Runs on the falling m_endTimer, which starts at 9.6: the boards fade at 9, the score shows at 8
// and the state ends below 0. Comparing the value before and after the step makes an event happen
// once, on the frame that crosses its mark.
uint16_t TQMinigame_SuperGeeseEXP::UpdateGameOver(float frameTime) {
    FrameFrets(1, 20);
    const float before = m_endTimer;
    m_endTimer -= frameTime;
    if (before > 9.0f && m_endTimer <= 9.0f) {
        PlaySound(nullptr);
        Services().FadeOutBackgroundBoards();
    } else if (before > 8.0f && m_endTimer <= 8.0f) {
        ShowFinalScore(GetScore());
        m_fireworkDirections.assign(m_fireworks.size(), Point{});
        for (size_t i = 0; i < m_fireworks.size(); ++i) {
            m_fireworkDirections[i] = {2.0f * tov::RandomUnit() - 1.0f, 2.0f * tov::RandomUnit() - 1.0f, 0.0f};
            Services().SetEntityVisible(m_fireworks[i], false);
            Services().ResetAnimation(m_fireworks[i]);
        }
        // Without a record there are no fireworks to wait for, so the score stays for 2 seconds
        // instead of 8.
        if (!m_newHighScore) m_endTimer = 2.0f;
    } else if (m_newHighScore && m_endTimer <= 8.0f) {
        LaunchFireworks();
    }
    if (m_endTimer >= 0.0f) return 1;
    Services().SetFloatProperty(GetCameraEntity(), sp::kCameraNear, s_savedNear);
    Services().SetFloatProperty(GetCameraEntity(), sp::kCameraFar, s_savedFar);
    ClearBoard();
    return 0;
}

void TQMinigame_SuperGeeseEXP::ExitGameOver() {
    Hud("hideScoreTable");
}

void TQMinigame_SuperGeeseEXP::EnterResults() {
    BeginResults();
    Services().SetIntProperty(GameEntity(), minigame_property::kScoreTable, 0);
    ResetScoreTable();
    m_idleTime = 0.0f;
}

// The first update that finds idle time shows the leaderboards and sets the time back to zero. The
// same timer then measures how long they stay, and 0 is returned when the tuned time is over.
uint16_t TQMinigame_SuperGeeseEXP::UpdateResults(float frameTime) {
    TQScoreAttackMinigame::UpdateResults(frameTime);
    if (m_idleTime > 0.0f && !AreLeaderboardsShown()) {
        Hud("hideScoreTable");
        ResetScoreTable();
        m_idleTime = 0.0f;
        ShowLeaderboards("Play_Supergeese_mid_1");
        return 1;
    }
    if (AreLeaderboardsShown() && m_idleTime > GetTuningValue(kBoardsTimeSlot)) {
        ResetScoreTable();
        return 0;
    }
    return 1;
}

void TQMinigame_SuperGeeseEXP::ExitResults() {
    Post("Stop_Supergeese_mid_1");
    DestroyEntities();
    m_idleTime = 0.0f;
}

void TQMinigame_SuperGeeseEXP::UpdateFrameHud() {
    if (GetScore() != m_hudScore) {
        m_hudScore = GetScore();
        // The best score follows the score once passed: each change at or
        // above it tells the HUD again until the new-record flag is up.
        if (GetState() == kMinigamePlay && m_hudScore > 0 && m_hudScore >= m_roundBest) {
            if (!m_newHighScore) {
                Hud("newHiScore", "0");
                ShowMessage(15, m_textAnchor);
            }
            m_roundBest = m_hudScore;
        }
    }
    RefreshScore();
    if (!IsAttractPlay() && !IsExiting() && GetState() == kMinigamePlay &&
        GetScore() >= GetAchievementScore()) {
        Services().UnlockAchievement(0, kScoreAchievement);
        Services().GrantRewardPreset(kRewardPreset, 0);
        // Raising the target to the largest integer keeps the achievement and the reward from
        // being granted again on the next frame.
        SetAchievementScore(std::numeric_limits<int32_t>::max());
    }
    if (m_secondTick) {
        m_secondTick = false;
        HudInt("scrollScore", GetColourStep());
    }
    if (GetState() != kMinigamePlay) return;
    bool passedBest = false;
    if (ShowTargetScores(passedBest) && passedBest) {
        m_newHighScore = true;
        auto texts = m_texts.find("NewHighScoreCondition1");
        // No texts: nothing to pop.
        if (texts != m_texts.end() && !texts->second.empty())
            Hud("PopMsg", texts->second[size_t(tov::CRand()) % texts->second.size()].c_str());
    }
}

void TQMinigame_SuperGeeseEXP::Pause() {
    TQScoreAttackMinigame::Pause();
    Post("Pause_Supergeese");
    Post("Stop_SD_bonus_pass");
    Services().SetWorldTextsPaused(true);
    Hud("PauseScoreBar");
}

void TQMinigame_SuperGeeseEXP::Resume() {
    TQScoreAttackMinigame::Resume();
    Services().SetWorldTextsPaused(false);
    // The texts are released even when the game is being left, but the music and the score bar are
    // then not started again.
    if (IsExiting()) return;
    Post("Resume_Supergeese");
    // Pause stopped this sound, so it has to be started again as long as an explosive goose is
    // still waiting to be shot.
    if (m_explosiveWaiting) Post("Play_SD_bonus_pass");
    Hud("ResumeScoreBar");
}

void TQMinigame_SuperGeeseEXP::PlayComboVoiceOver(int32_t combo) {
    TQScoreAttackMinigame::PlayComboVoiceOver(combo);
    const int32_t least = m_config.MinimumChainDisplayed;
    if (combo < least) return;
    char event[32];
    // The buffer holds the longest result: 14 characters of prefix, up to 11 for an integer and
    // the terminator make 26.
    std::snprintf(event, sizeof event, "Play_SD_combo_%d", supergeese::ComboSoundNumber(combo, least));
    Post(event);
}

void TQMinigame_SuperGeeseEXP::HideBolts() {
    for (auto& bolts : m_bolts) {
        for (Bolt& bolt : bolts) {
            bolt.flying = false;
            Services().SetEntityVisible(bolt.entity, false);
            // In flight the scale is rewritten from zero upwards, so it is set back to the full
            // length here.
            Services().SetFloatProperty(bolt.entity, sp::kScale, m_boltInitialValue);
        }
    }
}

// Hides what the round left on screen but keeps the geese's jetpacks and rings. ClearBoard is the
// one that gives those back to their pools.
void TQMinigame_SuperGeeseEXP::ClearPlayfield() {
    HideLeaderboards();
    for (int32_t slot = 0; slot < 64; ++slot) Services().ExpireWorldText(slot);
    HideBolts();
    for (Goose& goose : m_geese) {
        for (MinigameEntityId entity :
             {goose.entity, goose.jetPacks[0], goose.jetPacks[1], goose.bigJetPack, goose.ring})
            Services().SetEntityVisible(entity, false);
    }
    for (MinigameEntityId marker : m_markers) Services().SetBoolProperty(marker, 0xA0B6B179, false);
    // Their texts were expired with all 64 slots above, so the list can be dropped without
    // expiring them again.
    m_fretNumbers.clear();
    ResetStringEffects();
}

void TQMinigame_SuperGeeseEXP::ResetStringEffects() { Services().ResetStringEffects(); }

void TQMinigame_SuperGeeseEXP::ShowFretboardView(bool show) {
    Services().SetNodeCulled(m_fretboardView, "Sphere01", !show);
}

// Beyond hiding the geese this releases their jetpacks and rings, so the next goose in a slot has
// to be given new ones.
void TQMinigame_SuperGeeseEXP::ClearBoard() {
    for (Goose& goose : m_geese) {
        Services().SetEntityVisible(goose.entity, false);
        ReleaseGooseEntities(goose);
        goose.appearEffect = kNoMinigameEntity;
    }
    HideBolts();
    ClearFretNumbers();
}

void TQMinigame_SuperGeeseEXP::DestroyEntities() {
    TQScoreAttackMinigame::DestroyEntities();
    ClearBoard();
    m_level = 1;
    m_sinceSpawn = 0.0f;
    m_wavesCleared = m_spawnedInWave = m_killsInWave = 0;
    m_nextSlot = 0;
    HideLeaderboards();
    Hud("resetHUD");
    Hud("ResumeScoreBar");
}

void TQMinigame_SuperGeeseEXP::ResetPresentation() {
    TQScoreAttackMinigame::ResetPresentation();
    PlaySound(nullptr);
    Post("Stop_Supergeese_mid_1");
    Post("Stop_SD_bonus_pass");
    Hud("hideTitleScreen");
    Hud("hideScoreTable");
    Services().SetWorldTextsPaused(false);
    Services().StopBackgroundBoardFades();
}

// ---- Play helpers.

void TQMinigame_SuperGeeseEXP::OnMusicBeat(int32_t kind) {
    // Does no scene work itself; it leaves a flag for the next UpdateSong. Other notifications are
    // ignored.
    if (kind == kBeatNotification) s_beat.store(true);
}

void TQMinigame_SuperGeeseEXP::PulseBackground() {
    // Lowered before the pulse, so a beat that arrives while the boards are being pulsed is kept
    // for the next frame.
    s_beat.store(false);
    Services().PulseBackgroundBoards();
    ++m_pulses;
}

void TQMinigame_SuperGeeseEXP::PlayAppearEffect(Goose& goose, const Point& at) {
    // Set even when there is no effect to play, because UpdateGoose uses this countdown to turn
    // the appearing goose into a flying one.
    goose.appearCountdown = m_appearDuration;
    if (m_appearEffects.empty()) return;
    // Effects are taken in turn, so the one reused is the one started longest ago. The empty pool
    // has been dealt with above, which also keeps the modulo from dividing by zero.
    m_nextAppear = (m_nextAppear + 1) % int32_t(m_appearEffects.size());
    goose.appearEffect = m_appearEffects[size_t(m_nextAppear)];
    ShowPooled(goose.appearEffect, at);
}

void TQMinigame_SuperGeeseEXP::ResetGooseSlot(Goose& goose) {
    goose.fret = 1;
    // -1 means that the goose is not waiting at the frets. UpdateGoose compares with exactly this
    // value.
    goose.escapeCountdown = -1.0f;
    goose.appearCountdown = -1.0f;
    goose.position = goose.previous = Point{};
    // The jetpacks and the ring were spawned for the goose: back to their
    // pools, as the board's clearing does.
    ReleaseGooseEntities(goose);
    Services().SetEntityVisible(goose.appearEffect, false);
    goose.appearEffect = kNoMinigameEntity;
    goose.state = kFree;
    goose.explosive = false;
    goose.bigJetPackLit = false;
    goose.holdsCamera = false;
    goose.costsLife = true;
    goose.escapeDirection = Point{};
}

// Packs are detached from the goose before they are despawned, so its nodes hold nothing that is
// gone. Resetting the ids makes AttachJetPacks and ShowExplosiveRing place new entities the next
// time.
void TQMinigame_SuperGeeseEXP::ReleaseGooseEntities(Goose& goose) {
    static constexpr const char* kRockets[2] = {"Rocket_01", "Rocket_02"};
    for (int32_t i = 0; i < 2; ++i) {
        if (goose.jetPackAttached[i]) Services().DetachEntityFromNode(goose.entity, kRockets[i], goose.jetPacks[i]);
        goose.jetPackAttached[i] = false;
    }
    if (goose.bigJetPackAttached) Services().DetachEntityFromNode(goose.entity, kRockets[0], goose.bigJetPack);
    goose.bigJetPackAttached = false;
    for (MinigameEntityId* entity : {&goose.jetPacks[0], &goose.jetPacks[1], &goose.bigJetPack, &goose.ring}) {
        if (*entity != kNoMinigameEntity) Services().DespawnEntity(*entity);
        *entity = kNoMinigameEntity;
    }
}

// ---- Explosions, dynamics, shake.

void TQMinigame_SuperGeeseEXP::PlayExplosion(const Point& at, int32_t string) {
    if (string < 0 || string >= kStrings) return;
    const size_t s = size_t(string);
    MinigameEntityId entity = kNoMinigameEntity;
    if (m_smallCount[s] > 0) {
        m_nextSmall[s] = (m_nextSmall[s] + 1) % m_smallCount[s];
        entity = m_small[s][size_t(m_nextSmall[s])];
    }
    // A hit that completes a level shows the big explosion in place of the small one, or none at
    // all if the string has no big one.
    if (m_levelUpPending) entity = m_bigCount[s] > 0 ? m_big[s][size_t(m_nextBig[s])] : kNoMinigameEntity;
    ShowPooled(entity, at);
    // The sound parameter is the distance flown as a percentage of the kill distance: 50 units out
    // of 200 give 25. A kill distance of zero or less is read as 1 to keep the division valid.
    const float kill = m_config.GooseKillDist > 0.0f ? m_config.GooseKillDist : 1.0f;
    Services().SetRtpc("Supergeese_ExplosionDistance", std::fabs(at.x - m_gooseLine.x) / kill * 100.0f);
    Post(m_levelUpPending ? "Play_supdergeese_explosion_big" : "Play_supergeese_explosion_small");
}

void TQMinigame_SuperGeeseEXP::PlayUltraExplosion(const Point& at, int32_t string) {
    if (string >= 0 && string < kStrings) ShowPooled(m_ultra[size_t(string)], at);
    Post("Play_Supergeese_ultra_explo");
    Post("Stop_SD_bonus_pass");
}

void TQMinigame_SuperGeeseEXP::UpdateMusicDynamics() {
    Services().SetRtpc("Supergeese_Dynamics", supergeese::MusicDynamics(m_lives, GetCombo(), m_config));
}

void TQMinigame_SuperGeeseEXP::ShakeCamera() {
    if (GetCamera() != nullptr) Services().PlaySequence(GetCameraEntity(), "CameraShake_Rotation", 1.0f);
    MinigameEntityId overlay = kNoMinigameEntity;
    if (Services().GetEntityRefProperty(GameEntity(), minigame_property::kOverlay, overlay)) {
        Services().ResetAnimation(overlay);
        Services().RestartAnimation(overlay);
    }
    Post("Play_Supergoose_bump");
}

// Works out the points from how far the goose has flown, the fast streak and the level multiplier,
// and floats the number where the goose was. It reads the position, so it has to run while the
// slot still holds that goose's data.
void TQMinigame_SuperGeeseEXP::AwardKillPoints(const Goose& goose) {
    const float d = std::fabs(goose.position.x - m_gooseLine.x);
    const int32_t points = supergeese::KillPoints(d, m_basePoints, m_fastStreak, m_pointsMultiplier);
    MinigameWorldText text;
    text.text = FormatScore(points);
    const float lift = minigames::NextTextLift(s_depthCounter);
    text.position = {goose.position.x, goose.position.y, goose.position.z + lift};
    text.scale = pointsTextScale;
    text.colours = {SgColour(223, 0, 35, 255), SgColour(223, 0, 35, 255), SgColour(223, 0, 35, 0)};
    text.fadeOut = 1.5f;
    text.life = 2.0f;
    Services().AddWorldText(text);
    // A negative number is shown but takes nothing away.
    if (points >= 0) AddPoints(points);
    SetScore(GetScore());
}

// ---- Input.

void TQMinigame_SuperGeeseEXP::PlayShotEffect(const Point& at, int32_t string) {
    if (string < 0 || string >= kStrings) return;
    const size_t s = size_t(string);
    // An empty pool ends here, before the modulo below would divide by zero.
    if (m_shotCount[s] == 0) return;
    m_nextShot[s] = (m_nextShot[s] + 1) % m_shotCount[s];
    ShowPooled(m_shotEffects[s][size_t(m_nextShot[s])], at);
}

// Turns this frame's input into one shot or a penalty. "act" shoots the first goose found whatever
// was played, for the cheat key and cover play, and "wrong" is the miss. A hit returns from inside
// the loop, so the penalty at the end is reached only when no goose was shot.
void TQMinigame_SuperGeeseEXP::JudgeInput(float frameTime) {
    bool act = false, wrong = false;
    if (IsCheatInputActive(7, kCheatWrongKey)) {
        act = wrong = true;
    } else if (IsCheatInputActive(6, kCheatRightKey)) {
        act = true;
    }
    if (IsAttractPlay()) {
        m_autoPlayTimer -= frameTime;
        if (m_autoPlayTimer < 0.0f) {
            act = true;
            m_autoPlayTimer = kAutoPlayInterval + tov::RandomUnit() * kAutoPlayExtra;
            wrong = tov::RandomUnit() > kAutoPlayHitChance;
        }
    }
    const int32_t played = FindRecentNote(m_lastFrameId);
    const bool bass = IsBass();
    if (!wrong) {
        // A played note counts as wrong until a goose matches it. Silence, reported as -1, is no
        // mistake.
        wrong = played != -1;
        for (int32_t slot = 0; slot < kSlots; ++slot) {
            Goose& goose = m_geese[size_t(slot)];
            if (goose.state == kFree || goose.entity == kNoMinigameEntity) continue;
            // The played pitch is turned into the fret it would have on this goose's string and
            // compared with the goose's own. Silence gives -1, which cannot match, because geese
            // have frets 0 to 20.
            const int32_t fret = played == -1 ? -1 : supergeese::FretOfNote(bass, played, goose.string + 1);
            if (fret != goose.fret && !act) {
                // Added once for every goose passed over, so with four geese waiting the value
                // grows four times as fast as the clock.
                m_noteIdle += frameTime;
                continue;
            }
            Point at = GetFretPosition(goose.fret);
            at.z += m_boltLift;
            const size_t s = size_t(goose.string);
            if (m_boltCount[s] > 0) {
                m_nextBolt[s] = (m_nextBolt[s] + 1) % kBoltsPerString;
                Bolt& bolt = m_bolts[s][size_t(m_nextBolt[s])];
                bolt.targetFret = goose.fret;
                bolt.speed = m_config.RocketSpeed;
                bolt.flying = true;
                Services().SetEntityVisible(bolt.entity, true);
                WritePosition(bolt.entity, at);
                // The trail starts with no length; UpdateLaserBolts lets it grow with the distance
                // from fret 0.
                Services().SetFloatProperty(bolt.entity, sp::kScale, 0.0f);
            }
            PlayShotEffect(at, goose.string);
            Post("Play_supergoose_laser");
            // The goose's fret is the vibrato's switch and its fret; an open
            // string shakes as at fret 1.
            const int32_t vibratoFret = goose.fret == 0 ? 1 : goose.fret;
            Services().PlayStringVibrato(goose.string, vibratoFret, vibratoFret);
            m_sinceShot = 0.0f;
            m_noteIdle = 0.0f;
            // One shot a frame: geese in later slots are left for another note, and the combo is
            // untouched.
            return;
        }
    }
    if (act) {
        m_noteIdle = 0.0f;
        m_coolDown = m_config.RocketCoolDownTime;
    }
    if (wrong) {
        BreakCombo("Play_Geese_combo_break");
        Post("Play_supergeese_wronginput");
    }
}

// ---- Bolts, kills, levels.

void TQMinigame_SuperGeeseEXP::UpdateLaserBolts(float frameTime) {
    // Moves the flying bolts towards smaller x, against the geese, and settles what they hit. The
    // bolt stores no goose, just a string and a fret, and looks for its target afresh on each
    // update.
    const float fret0 = GetFretPosition(0).x;
    for (int32_t s = 0; s < kStrings; ++s) {
        for (int32_t b = 0; b < kBoltsPerString; ++b) {
            Bolt& bolt = m_bolts[size_t(s)][size_t(b)];
            if (!bolt.flying || bolt.entity == kNoMinigameEntity) continue;
            bool shown = false;
            if (Services().GetBoolProperty(bolt.entity, 0xA0B6B179, shown) && !shown) continue;
            Point p = ReadPosition(bolt.entity);
            p.x -= bolt.speed * frameTime;
            Services().SetFloatProperty(bolt.entity, sp::kScale,
                                        std::min(m_trailCap, std::fabs(fret0 - p.x) / m_trailDivisor));
            int32_t target = -1;
            for (int32_t k = 0; k < kSlots; ++k) {
                const Goose& g = m_geese[size_t(k)];
                if (g.state == kFree || g.fret != bolt.targetFret || g.string != s) continue;
                // Of several geese in one lane the one with the greatest x is the target, the
                // first that the bolt meets.
                if (target < 0 || g.position.x > m_geese[size_t(target)].position.x) target = k;
            }
            if (target < 0) {
                WritePosition(bolt.entity, p);
                continue;
            }
            // A bolt that is two kill distances beyond the geese's start line has missed and is
            // put away.
            if (p.x < m_gooseLine.x - 2.0f * m_config.GooseKillDist) {
                bolt.flying = false;
                Services().SetEntityVisible(bolt.entity, false);
                continue;
            }
            WritePosition(bolt.entity, p);
            Goose& goose = m_geese[size_t(target)];
            Services().SetEntityVisible(goose.entity, true);
            // Bolt and goose approach each other, so it is a hit once the bolt's x is no longer
            // greater than the goose's. An escaping goose cannot be hit any more.
            if (goose.position.x < p.x || (goose.state != kFlying && goose.state != kAppearing)) continue;
            ++m_hitsSinceLevelUp;
            SetFretMarkerVisible(false, goose.fret);
            // If the play stood still for this goose, shooting it sets everything moving again.
            if (goose.holdsCamera) {
                m_cameraHold = false;
                goose.holdsCamera = false;
            }
            Services().SetEntityVisible(goose.ring, false);
            // Hits closer together than the timeout build both the streak that AwardKillPoints
            // uses and the counter that earns an explosive goose. One slow hit clears both.
            if (m_sinceHit < m_config.FastShootingTimeOut) {
                ++m_fastStreak;
                ++m_explosiveCounter;
            } else {
                m_fastStreak = m_explosiveCounter = 0;
            }
            m_sinceHit = 0.0f;
            // Copied first, because OnGooseShot clears the explosive mark and frees the slot.
            const bool explosive = goose.explosive;
            const Point at = goose.position;
            const int32_t gooseString = goose.string;
            OnGooseShot(target);
            if (explosive) {
                // The other geese go off 0.3 seconds later, in DetonateExplosiveGoose, which takes
                // the explosions from this string's pool. From now on another explosive goose may
                // be spawned.
                m_detonationTimer = 0.3f;
                m_detonationString = s;
                m_explosiveAvailable = true;
                m_explosiveWaiting = false;
            }
            // ApplyLevelUp sets the hit count to zero, so the hit that completes a level cannot
            // also show the message below, whose number is at least 1.
            if (m_levelUpPending) ApplyLevelUp();
            // A new number from 1 to 5 is drawn on every hit, so a message can come up only during
            // the first five hits after a level-up, with a chance of about one in five each time.
            if (m_hitsSinceLevelUp == tov::CRand() % 5 + 1) {
                const int32_t kind = supergeese::HitMessageKind(m_level);
                if (kind >= 0) ShowMessage(kind, at);
            }
            for (Bolt& other : m_bolts[size_t(s)]) {
                other.flying = false;
                Services().SetEntityVisible(other.entity, false);
            }
            if (explosive) {
                PlayUltraExplosion(at, s);
            } else {
                PlayExplosion(at, gooseString);
            }
            // Lowered after PlayExplosion, which reads it to choose the big explosion.
            m_levelUpPending = false;
        }
    }
}

// Settles one shot goose: points, combo, progress of the wave and the level, then the slot is
// freed. Both UpdateLaserBolts and DetonateExplosiveGoose call it, and both go on using the
// goose's position or fret afterwards, so those two are left unchanged.
void TQMinigame_SuperGeeseEXP::OnGooseShot(int32_t slot) {
    Goose& goose = m_geese[size_t(slot)];
    AwardKillPoints(goose);
    ShowComboNumber();
    ++m_killsInWave;
    HudInt("updateExtend", m_killsInWave);
    const TQSuperGeeseLevel& level = m_config.LevelAt(m_level - 1);
    const float noteInterval = level.noteInterval;
    const int32_t waves = int32_t(level.waves.size());
    if (m_killsInWave >= kKillsPerWave) {
        m_timeLeft = std::min(m_timeLeft + m_config.ExtendedTimePerWave, m_config.GameTimeLimit);
        ++m_wavesCleared;
        m_spawnedInWave = 0;
        m_killsInWave = 0;
        HudInt("updateExtend", 0);
        // The next wave starts with one note interval already served. With a wave interval of 5
        // and a note interval of 2, 3 seconds remain, or no wait at all if the board is empty.
        m_sinceSpawn = noteInterval;
    }
    // In a level of three waves the third cleared wave raises the level and starts the wave count
    // again. The new speeds wait for ApplyLevelUp; what is set here is the flag for it.
    if (m_wavesCleared >= waves) {
        ++m_level;
        m_wavesCleared = 0;
        m_spawnedInWave = 0;
        auto texts = m_texts.find("LevelMsg");
        char banner[96];
        if (texts != m_texts.end() && !texts->second.empty()) {
            std::snprintf(banner, sizeof banner, "%s %d", texts->second.front().c_str(), m_level);
        } else {
            std::snprintf(banner, sizeof banner, "LEVEL %d", m_level);
        }
        Hud("displayLevel", banner);
        m_levelUpPending = true;
    }
    // Hidden, not despawned, so the next goose in this slot can use the same jetpacks.
    for (MinigameEntityId entity : {goose.jetPacks[0], goose.jetPacks[1], goose.bigJetPack, goose.entity})
        Services().SetEntityVisible(entity, false);
    goose.bigJetPackLit = false;
    goose.escapeCountdown = -1.0f;
    goose.escapeDirection = Point{};
    goose.state = kFree;
    goose.explosive = false;
}

void TQMinigame_SuperGeeseEXP::ApplyLevelUp() {
    const TQSuperGeeseLevel& level = m_config.LevelAt(m_level - 1);
    const TQSuperGeeseLevel& first = m_config.LevelAt(0);
    // Level 1's speeds are the divisors: below 1 they read 1.
    m_speedFactor = level.noteSpeed / std::max(1.0f, first.noteSpeed);
    m_enterFactor = level.noteEnterSpeed / std::max(1.0f, first.noteEnterSpeed);
    // The multiplier goes 1, 1.5, 2.25 and so on, and the limit stops it from growing without
    // bound in a long game.
    m_pointsMultiplier = std::min(m_pointsMultiplier * 1.5, 1.0e9);
    PlayVoiceOverById(m_level);
    const int32_t kind = supergeese::TimeExtendMessageKind(m_timeLeft);
    if (kind >= 0) ShowMessage(kind, m_textAnchor);
    Post("play_geese_time_extended");
    m_secondTick = true;
    m_hitsSinceLevelUp = 0;
    // The bonus life is given only below the maximum, and its heart is the one with the new count:
    // from 2 lives to 3, heart 3.
    if (m_lives < kMaxLives) {
        ++m_lives;
        HudList("playLifeHeart", {"gain", std::to_string(m_lives).c_str()});
        Hud("displayBonusLife", "+1");
    }
    Services().SetRtpc("Supergeese_level", float(m_level - 1) / 3.0f + 1.0f);
}

// Counts down the delay set by an explosive hit and, on the frame it runs out, shoots all geese
// that appear or fly. Escaping geese are left to finish their way.
void TQMinigame_SuperGeeseEXP::DetonateExplosiveGoose(float frameTime) {
    if (m_detonationTimer <= 0.0f) return;
    m_detonationTimer -= frameTime;
    if (m_detonationTimer > 0.0f) return;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        Goose& goose = m_geese[size_t(slot)];
        if (goose.state != kFlying && goose.state != kAppearing) continue;
        const Point at = goose.position;
        OnGooseShot(slot);
        SetFretMarkerVisible(false, goose.fret);
        PlayExplosion(at, m_detonationString);
    }
    m_detonationString = -1;
    m_cameraHold = false;
}

// ---- Geese.

void TQMinigame_SuperGeeseEXP::UpdateGeese(float frameTime, float scaledTime) {
    // The order counts occupied slots, so exactly one goose is number 0, the one that may play the
    // jet sound. Spawning after the loop gives a new goose its first update in the next frame.
    int32_t order = 0;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (m_geese[size_t(slot)].state == kFree) continue;
        UpdateGoose(slot, order++, frameTime, scaledTime);
    }
    SpawnGoose();
}

// Decides whether a goose is due, takes a free slot and fills it for an appearing goose. The goose
// itself stays hidden; PlayAppearEffect starts the countdown after which UpdateGoose shows it and
// lets it fly.
void TQMinigame_SuperGeeseEXP::SpawnGoose() {
    const TQSuperGeeseLevel& level = m_config.LevelAt(m_level - 1);
    if (m_wavesCleared >= int32_t(level.waves.size())) {
        m_sinceSpawn = 0.0f;
        return;
    }
    const TQSuperGeeseWave& wave = level.waves[size_t(m_wavesCleared)];
    const int32_t active = ActiveGeese();
    const int32_t n = m_spawnedInWave;
    // At least 1, because it is the divisor that tells a group's first goose from the others.
    const int32_t e = std::max(1, wave.noteCount);
    bool due;
    if (n % e != 0) {
        due = m_sinceSpawn >= level.noteInterval;
    } else {
        // A new group needs room as well as time. With 4 notes and a limit of 2, at most 4 geese
        // may still be there, since 4 + 4 is the full 8.
        due = e + active <= e * level.waveMaxLimit && m_sinceSpawn >= level.waveInterval;
    }
    // An empty board does not wait: the next goose comes at once, whatever the intervals say.
    if (active != 0 && !due) return;
    // A free slot after the last one used; none free: no goose this frame.
    int32_t slot = -1;
    // The steps run from 1 to the number of slots, so the slot used last is tried at the very end.
    // The other slots rest longest before they are used again.
    for (int32_t k = 1; k <= kSlots; ++k) {
        const int32_t candidate = (m_nextSlot + k) % kSlots;
        if (m_geese[size_t(candidate)].state == kFree) {
            slot = candidate;
            break;
        }
    }
    if (slot < 0) return;
    m_nextSlot = slot;
    TQSuperGeeseNote note = PickWaveNote(m_level - 1, m_wavesCleared, n % TQSuperGeeseWaveBuffer::kNotes);
    // Each re-pick is a fresh draw; a board too small to avoid the clash
    // keeps its note after a few.
    for (int32_t repick = 0; repick < kMaxRepicks && ResolveNoteClash(note); ++repick) {
    }
    Goose& goose = m_geese[size_t(slot)];
    // Notes count strings from 1 and geese from 0. The clamp keeps the string valid as an index
    // for the colours and pools, whatever the configuration holds.
    goose.string = std::clamp(note.string - 1, 0, kStrings - 1);
    goose.fret = std::clamp(note.fret, 0, 20);
    Point at = GetFretPosition(goose.fret);
    // All geese start one kill distance before their fret, which gives each the same way to fly.
    at.x -= m_config.GooseKillDist;
    at.z += m_gooseLift;
    AttachJetPacks(slot);
    Services().SetEntityVisible(goose.bigJetPack, false);
    Services().PlaySequence(goose.entity, "Idle", 1.0f);
    goose.teasing = false;
    SetFretMarkerVisible(true, goose.fret);
    goose.position = goose.previous = at;
    goose.speed = goose.baseSpeed = m_gooseSpeed;
    goose.enterSpeed = m_gooseEnterSpeed;
    WritePosition(goose.entity, at);
    if (m_hasGooseRotation)
        Services().SetPointProperty(goose.entity, sp::kDirection, m_gooseRotation.x,
                                    m_gooseRotation.y, m_gooseRotation.z);
    goose.state = kAppearing;
    goose.escapeDirection = Point{};
    goose.escapeCountdown = -1.0f;
    goose.costsLife = true;
    goose.bigJetPackLit = false;
    const uint8_t* c = kStringColours[goose.string];
    Services().ApplyNodeMaterial(goose.entity, "Goose01:1", "TQColorizeMaterial");
    Services().SetNodeColor(goose.entity, "Goose01:1", float(c[0]) / 255.0f, float(c[1]) / 255.0f,
                            float(c[2]) / 255.0f, 1.0f);
    goose.explosive = false;
    // Enough fast hits or enough time since the last check makes an explosive goose due. Both
    // counters start again even if one is still on the board, so the chance is then used up and
    // not saved for later.
    if (m_explosiveCounter >= m_config.ExplosiveGooseSpawnCount ||
        m_sinceExplosiveCheck >= m_config.ExplosiveGooseSpawnTime) {
        m_explosiveCounter = 0;
        m_sinceExplosiveCheck = 0.0f;
        if (m_explosiveAvailable) {
            goose.explosive = true;
            m_explosiveAvailable = false;
            m_explosiveWaiting = true;
            // The ring is placed from goose.position, so the position has to be set before this
            // call.
            ShowExplosiveRing(slot);
            Post("Play_SD_bonus_pass");
        }
    }
    PlayAppearEffect(goose, at);
    m_sinceSpawn = 0.0f;
    ++m_spawnedInWave;
}

// Takes one life per goose: costsLife is lowered on the first call, so passing the camera and
// leaving the board cannot both charge for the same goose.
void TQMinigame_SuperGeeseEXP::LoseLife(Goose& goose) {
    if (!goose.costsLife) return;
    --m_lives;
    static constexpr const char* kVoices[4] = {"PE_VO_11054", "PE_VO_11053", "PE_VO_11052",
                                               "PE_VO_11051"};
    // Indexed by the lives that remain; with more than three left no voice is heard.
    if (m_lives >= 0 && m_lives <= 3) Post(kVoices[m_lives]);
    goose.costsLife = false;
    // The heart to remove carries the old count: going from 3 lives to 2 loses heart 3.
    HudList("playLifeHeart", {"lost", std::to_string(m_lives + 1).c_str()});
    // An explosive goose that got away makes room for another one, and its waiting sound ends.
    if (goose.explosive) {
        m_explosiveAvailable = true;
        m_explosiveWaiting = false;
        Post("Stop_SD_bonus_pass");
    }
}

// Drives one goose from appearing to flying, to a wait at the frets, to escaping and back to a
// free slot. The distance d is what it has flown from the start line. While the camera is held,
// appearing and flying geese stand still, apart from those already waiting at the frets.
void TQMinigame_SuperGeeseEXP::UpdateGoose(int32_t slot, int32_t order, float frameTime,
                                           float scaledTime) {
    Goose& goose = m_geese[size_t(slot)];
    const float kill = m_config.GooseKillDist;
    const float d = std::fabs(goose.position.x - m_gooseLine.x);
    if (goose.state == kAppearing) {
        if (!m_cameraHold) {
            goose.appearCountdown -= frameTime;
            if (goose.appearCountdown <= 0.0f) {
                goose.state = kFlying;
                Services().SetEntityVisible(goose.appearEffect, false);
                char event[40];
                // The number is the goose's pitch counted from string 1 played open, so a goose
                // five semitones above that note plays number 5.
                std::snprintf(event, sizeof event, "Play_Superquack__%d",
                              supergeese::PitchOf(IsBass(), goose.string + 1, goose.fret) - m_baseNote);
                Post(event);
            }
            // The part of the appearing time that has passed: 0.3 seconds left of 1.2 give 0.75.
            // Without a duration it counts as complete, which also avoids a division by zero.
            const float share = m_appearDuration > 0.0f
                                    ? 1.0f - std::clamp(goose.appearCountdown / m_appearDuration, 0.0f, 1.0f)
                                    : 1.0f;
            if (share > m_config.GooseAppearCursorInSpawningFx || goose.state == kFlying) {
                Services().SetEntityVisible(goose.entity, true);
                if (goose.jetPacks[0] != kNoMinigameEntity && goose.jetPacks[1] != kNoMinigameEntity) {
                    Services().SetEntityVisible(goose.jetPacks[0], true);
                    Services().SetEntityVisible(goose.jetPacks[1], true);
                }
            }
        }
    } else if (goose.state == kFlying && d > kill) {
        Services().SetEntityVisible(goose.jetPacks[0], false);
        Services().SetEntityVisible(goose.jetPacks[1], false);
        if (goose.escapeCountdown == -1.0f) {
            // The wait gets shorter as levels get faster: 3 seconds at a factor of 1.5 become 2.
            // The lower bound keeps a factor of zero from dividing.
            goose.escapeCountdown = m_jetPackWait / std::max(m_speedFactor, 0.001f);
            m_cameraHold = true;
            goose.holdsCamera = true;
        } else {
            goose.escapeCountdown -= frameTime;
            // Reached on several frames in the last fifth of a second; FireBigJetPack itself
            // ignores all calls but the first.
            if (goose.escapeCountdown < 0.2f) FireBigJetPack(slot);
            if (goose.escapeCountdown < 0.0f) {
                goose.state = kEscaping;
                // Escaping is moved by scaled time, which contains the speed factor, so dividing
                // here cancels it. An escape speed of 300 at a factor of 1.5 is stored as 200 and
                // still covers 300 units a second.
                goose.speed = m_escapeSpeed / std::max(m_speedFactor, 0.001f);
                SetFretMarkerVisible(false, goose.fret);
                // Comes before BreakCombo, because the kind of message depends on the combo that
                // is about to be lost.
                ShowMessage(supergeese::MissMessageKind(m_level, GetCombo()), m_textAnchor);
                BreakCombo("Play_Geese_combo_break");
                Hud("HideComboNumber");
                Services().SetRtpc("Supergeese_level", float(m_level - 1) / 3.0f + 1.0f);
            }
        }
    } else if (goose.state == kFlying) {
        if (!m_cameraHold) {
            if (order == 0) Post("Play_Supergeese_jet");
            int32_t ahead = 0;
            for (int32_t k = 0; k < kSlots; ++k) {
                const Goose& other = m_geese[size_t(k)];
                if (k == slot || other.state != kFlying || other.fret != goose.fret) continue;
                const float d2 = std::fabs(other.position.x - m_gooseLine.x);
                // Counts geese in the same lane that have flown further but not yet left the
                // queue's stretch.
                if (d < d2 && d2 < m_config.GooseRotateStartLine + m_config.GooseQueueDistance) ++ahead;
            }
            // Each goose ahead shortens the stretch flown at entering speed. With a start line of
            // 40, a queue distance of 15 and two geese ahead, this one changes to its normal speed
            // at 10.
            const float limit = m_config.GooseRotateStartLine - float(ahead) * m_config.GooseQueueDistance;
            goose.previous = goose.position;
            if (d < limit) {
                goose.position.x += frameTime * goose.enterSpeed * m_enterFactor;
            } else {
                goose.position.x += scaledTime * goose.speed;
            }
            WritePosition(goose.entity, goose.position);
            if (goose.ring != kNoMinigameEntity)
                WritePosition(goose.ring, {goose.position.x, goose.position.y, goose.position.z + 2.0f});
            // The queue's pose, started once.
            if (d >= limit && !goose.teasing) {
                goose.teasing = true;
                Services().PlaySequence(goose.entity, "tease", 1.0f);
            }
        }
    } else if (goose.state == kEscaping) {
        // Without a camera the goose aims at a point beyond the frets; with one, at a point 3
        // units in front of the camera and 1.5 below its line of sight.
        Point target = m_gooseLine;
        target.x += kill + 36.0f;
        if (const TQMinigameCamera* camera = GetCamera()) {
            const TQVector3& p = camera->GetPosition();
            const TQVector3& f = camera->Forward();
            target = {p.x + 3.0f * f.x, p.y + 3.0f * f.y, p.z - 1.5f + 3.0f * f.z};
        }
        // The direction is chosen once, on the first escaping frame, and all zeros mean that it is
        // still open. It must therefore be cleared whenever a slot is reused. A goose already at
        // the target flies along x, so the length is never a divisor of zero.
        if (goose.escapeDirection.x == 0.0f && goose.escapeDirection.y == 0.0f &&
            goose.escapeDirection.z == 0.0f) {
            Point dir{target.x - goose.position.x, target.y - goose.position.y, target.z - goose.position.z};
            const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
            goose.escapeDirection = length > 0.0f ? Point{dir.x / length, dir.y / length, dir.z / length}
                                                  : Point{1.0f, 0.0f, 0.0f};
        }
        const Point& dir = goose.escapeDirection;
        const Point next{goose.position.x + dir.x * goose.speed * scaledTime,
                         goose.position.y + dir.y * goose.speed * scaledTime,
                         goose.position.z + dir.z * goose.speed * scaledTime};
        // The product of the offsets from the target before and after the step; it is negative
        // when the goose has passed the target in between. Along one axis, going from 8 to 11 past
        // a target at 10 gives 1 times -2.
        const float passed = (next.x - target.x) * (goose.position.x - target.x) +
                             (next.y - target.y) * (goose.position.y - target.y) +
                             (next.z - target.z) * (goose.position.z - target.z);
        if (passed < 0.0f) {
            ShakeCamera();
            LoseLife(goose);
        }
        goose.previous = goose.position;
        goose.position = next;
        WritePosition(goose.entity, goose.position);
        WritePosition(goose.ring, {next.x, next.y, next.z + 2.0f});
        if (!goose.bigJetPackAttached) WritePosition(goose.bigJetPack, next);
        if (std::fabs(next.x - m_gooseLine.x) > kill + 36.0f) {
            // Gone: a goose that never crossed the camera's point costs its
            // life now.
            LoseLife(goose);
            goose.state = kFree;
            Services().SetEntityVisible(goose.entity, false);
            Services().SetEntityVisible(goose.bigJetPack, false);
            Services().SetEntityVisible(goose.ring, false);
            // The slot's marks go back to their starting values, and releasing the camera lets the
            // other geese and the spawning continue.
            goose.escapeCountdown = -1.0f;
            goose.escapeDirection = Point{};
            goose.costsLife = true;
            goose.explosive = false;
            m_cameraHold = false;
            goose.holdsCamera = false;
        }
    }
    if (goose.appearEffect != kNoMinigameEntity && !m_cameraHold)
        WritePosition(goose.appearEffect, goose.position);
    // Jetpacks the goose's scene could not hold are moved with it.
    for (int32_t i = 0; i < 2; ++i)
        if (goose.jetPacks[i] != kNoMinigameEntity && !goose.jetPackAttached[i])
            WritePosition(goose.jetPacks[i], goose.position);
}

// Jetpacks stay with the slot from goose to goose, so just the missing ones are placed. They are
// hidden here and shown together with the goose. A pack whose attachment failed is moved by
// UpdateGoose instead.
void TQMinigame_SuperGeeseEXP::AttachJetPacks(int32_t slot) {
    Goose& goose = m_geese[size_t(slot)];
    if (goose.jetPacks[0] != kNoMinigameEntity && goose.jetPacks[1] != kNoMinigameEntity) return;
    static constexpr const char* kRockets[2] = {"Rocket_01", "Rocket_02"};
    for (int32_t i = 0; i < 2; ++i) {
        MinigameEntityId& pack = goose.jetPacks[i];
        if (pack != kNoMinigameEntity) continue;
        PlaceEntity(pack, "TQGame_JetPack", 0.0f, 0.0f, 0.0f);
        Services().SetEntityVisible(pack, false);
        goose.jetPackAttached[i] = Services().AttachEntityToNode(goose.entity, kRockets[i], pack);
        Services().PlaySequence(pack, "super_geese_fire_01", 1.0f);
    }
}

void TQMinigame_SuperGeeseEXP::FireBigJetPack(int32_t slot) {
    Goose& goose = m_geese[size_t(slot)];
    // One big jetpack a goose, lit once: the last fifth of a second of the
    // wait no longer spawns one a frame.
    if (goose.bigJetPackLit) return;
    goose.bigJetPackLit = true;
    Post("Play_supergoose_blast");
    // At the rocket node's origin when the goose's scene holds it; else where
    // the goose is, and moved with it.
    PlaceEntity(goose.bigJetPack, "TQGame_JetPackBig", 0.0f, 0.0f, 0.0f);
    // An existing attachment is kept, so a pack used again by a later goose in this slot is not
    // attached a second time.
    goose.bigJetPackAttached =
        goose.bigJetPackAttached || Services().AttachEntityToNode(goose.entity, "Rocket_01", goose.bigJetPack);
    if (!goose.bigJetPackAttached) WritePosition(goose.bigJetPack, goose.position);
    Services().SetEntityVisible(goose.bigJetPack, true);
    Services().PlaySequence(goose.bigJetPack, "super_geese_fire_big", 1.0f);
}

void TQMinigame_SuperGeeseEXP::ShowExplosiveRing(int32_t slot) {
    Goose& goose = m_geese[size_t(slot)];
    const Point at{goose.position.x, goose.position.y, goose.position.z + 2.0f};
    // The ring is placed once for a slot and then reused: later explosive geese only have it moved
    // 2 units above them and shown again.
    if (goose.ring == kNoMinigameEntity) {
        PlaceEntity(goose.ring, "TQGame_ExplosiveGooseRing", at.x, at.y, at.z);
        Services().PlaySequence(goose.ring, "specialexplode", 1.0f);
    }
    WritePosition(goose.ring, at);
    Services().SetEntityVisible(goose.ring, true);
}
