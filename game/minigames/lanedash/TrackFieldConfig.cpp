// The lane dash's configuration readers and its obstacle pattern generator.
//
// Index: [Numbers] the four value rules with their checks; [Load] the plain
// settings, levels and hint message; [Sections] the other readers;
// [Patterns] the generator.
#include "game/minigames/lanedash/TrackFieldConfig.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "game/minigames/common/MinigameConfig.h"
#include "game/minigames/common/MinigameNumbers.h"
#include "game/minigames/framework/MinigameServices.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"
#include "tov/System/XmlText.h"

//===-- [Numbers] ---------------------------------------------------------===//
namespace {

// How a real may be: any finite value, or one that cannot be negative (a
// speed, a time, a length: a negative one reads 0), or a divisor (not
// above 0: refused).
enum class Real { kAny, kNonNegative, kPositive };

// The elements of one parent, read by name; a missing element (or one
// without text) keeps the slot's value.
struct Section {
    // May be null when the section is missing from the file: each lookup then finds nothing and
    // the slots keep their values, so readers need no check of their own.
    const TiXmlElement* parent;
    const char* path;

    const char* Text(const char* name) const {
        const TiXmlElement* element = parent != nullptr ? parent->FirstChildElement(name) : nullptr;
        return element != nullptr ? element->GetText() : nullptr;
    }
    bool Has(const char* name) const { return Text(name) != nullptr; }

    void ReadReal(const char* name, float& slot, Real rule = Real::kAny) const {
        ReadRealText(Text(name), name, slot, rule);
    }
    // Takes the text itself, so that attributes go through the same rules as child elements. The
    // slot is written only at the end: "-3" stores 0 under kNonNegative, but leaves the slot as it
    // was under kPositive.
    void ReadRealText(const char* text, const char* name, float& slot, Real rule) const {
        if (text == nullptr) return;
        float value = 0.0f;
        if (!minigames::ReadFiniteFloat(text, value)) {
            TOV_LOG(tov::kLogErr2, "%s: %s is not a finite number, %g kept", path, name, double(slot));
            return;
        }
        if (rule == Real::kNonNegative && value < 0.0f) value = 0.0f;
        if (rule == Real::kPositive && !(value > 0.0f)) {
            TOV_LOG(tov::kLogErr2, "%s: %s must be above 0, %g kept", path, name, double(slot));
            return;
        }
        slot = value;
    }
    // There is no range check here; a caller that needs one reads into a local first, as Load does
    // for GridsPerMeter.
    void ReadInt(const char* name, int32_t& slot) const {
        if (const char* text = Text(name)) slot = minigames::ReadDecimalInt(text);
    }
    // strtoul: decimal, or any base where the file allows it ("0x10" is 16
    // there, 0 as decimal); saturated at 32 bits. Above `most`: held there.
    void ReadUnsigned(const char* name, uint32_t& slot, bool anyBase,
                      uint32_t most = std::numeric_limits<uint32_t>::max()) const {
        const char* text = Text(name);
        if (text == nullptr) return;
        errno = 0;
        char* end = nullptr;
        // strtoull accepts a minus sign and negates in the unsigned type, so "-1" becomes the
        // largest value and ends up held at `most`.
        unsigned long long value = std::strtoull(text, &end, anyBase ? 0 : 10);
        // Text without any digits counts as 0 and is stored, unlike a missing element, which keeps
        // the slot.
        if (end == text) value = 0;
        // Cutting to 32 bits first means that a field without its own limit saturates without a
        // log line, since `value` can then no longer exceed `most`.
        if (value > std::numeric_limits<uint32_t>::max()) value = std::numeric_limits<uint32_t>::max();
        if (value > most) {
            TOV_LOG(tov::kLogErr2, "%s: %s of %llu is held to %u", path, name, value, unsigned(most));
            value = most;
        }
        slot = uint32_t(value);
    }
};

// A real truncated toward zero whose low 8 bits are kept (300 is 44, -1 is
// 255); a text that is not a finite number keeps the byte.
void ReadByte(const TiXmlElement* element, const char* name, const char* path, uint8_t& slot) {
    const char* text = element->Attribute(name);
    if (text == nullptr) return;
    float value = 0.0f;
    if (!minigames::ReadFiniteFloat(text, value)) {
        TOV_LOG(tov::kLogErr2, "%s: %s is not a finite number, %u kept", path, name, unsigned(slot));
        return;
    }
    // The remainder is taken in double because converting a real outside 0..255 straight to a byte
    // is undefined. fmod keeps the sign of its input, so -300 leaves -44 and the next line lifts
    // it to 212.
    double low = std::fmod(std::trunc(double(value)), 256.0);
    if (low < 0.0) low += 256.0;
    slot = uint8_t(low);
}

// `song` points into `document`, so the caller has to keep the document alive for as long as it
// reads elements. The readers call this before they write any setting, which is why a false answer
// leaves their settings as they were.
bool ReadSong(ITQMinigameServices& services, const char* path, TiXmlDocument& document,
              const TiXmlElement*& song, const char* what) {
    tov::utf8string text;
    if (!services.ReadTextFile(path, text) || !tov::ParseXmlText(document, text.c_str(), path)) {
        TOV_LOG(tov::kLogErr2, "%s: not read, the %s stay", path, what);
        return false;
    }
    song = document.FirstChildElement("song");
    if (song == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no song element, the %s stay", path, what);
        return false;
    }
    return true;
}

void ReadHandGroup(const Section& song, const char* name, TQTrackFieldHandGroup& group) {
    // Uses song.parent without a null check, so it may only be called with the root element that
    // ReadSong has found.
    const TiXmlElement* element = song.parent->FirstChildElement(name);
    if (element == nullptr) {
        TOV_LOG(tov::kLogLvl0, "%s: no %s, its turns and tilts stay at zero", song.path, name);
        return;
    }
    const Section hand{element, song.path};
    // The position of a name in these two tables is the index of its value in group.turn or
    // group.tilt, so reordering the names moves values to other slots.
    static constexpr const char* kTurn[4] = {"TurnLeftD", "TurnRightD", "TurnSpeed", "TurnKeepTime"};
    static constexpr const char* kTilt[7] = {"TiltLeftD",  "TiltLeftX",  "TiltLeftT",   "TiltRightD",
                                             "TiltRightX", "TiltRightT", "TiltKeepTime"};
    for (size_t i = 0; i < 4; ++i) hand.ReadReal(kTurn[i], group.turn[i]);
    for (size_t i = 0; i < 7; ++i) hand.ReadReal(kTilt[i], group.tilt[i]);
}

// "0/2" marks types 0 and 2; empty pieces are skipped; 4 or more is 3.
std::array<bool, 4> ReadObstacleTypes(const char* text) {
    // A null text, meaning no attribute, marks no type at all.
    std::array<bool, 4> types{};
    if (text == nullptr) return types;
    std::string piece;
    for (const char* c = text;; ++c) {
        // The terminator ends a piece just as a slash does, so the last one is stored too: in
        // "0/2" the slash stores type 0 and the end of the text stores type 2. The loop stops only
        // after that.
        if (*c != '/' && *c != '\0') {
            piece += *c;
            continue;
        }
        if (!piece.empty()) {
            const int32_t type = minigames::ReadDecimalInt(piece.c_str());
            // Negative numbers are dropped, while the upper bound folds high ones into the last
            // slot, which keeps the index within the four flags.
            if (type >= 0) types[size_t(std::min(type, 3))] = true;
        }
        piece.clear();
        if (*c == '\0') break;
    }
    return types;
}

}  // namespace

tov::utf8string TrackFieldConfigPath(bool bass) {
    return minigames::ConfigPath("TQAssets/TQ_ZazoDoror/TrackField/",
                                 bass ? "MST_BassConfig.xml" : "MST_Config.xml");
}

//===-- [Load] ------------------------------------------------------------===//

TQTrackFieldConfig::TQTrackFieldConfig() {
    // A configuration that was never loaded, or whose file could not be read, can still be played
    // because it starts with the built-in level.
    EnsureALevel();
}

void TQTrackFieldConfig::EnsureALevel() {
    // Does nothing when a level exists, so it can be called at any point where `levels` might be
    // empty.
    if (!levels.empty()) return;
    TQTrackFieldLevel level;
    // Rows to clear and metres between waves as a first level of the game's
    // own files has them: with none, rows spawned on the runner every frame
    // and each cleared one raised the level (thousands in one run).
    level.comboCount = kBuiltInComboCount;
    level.waveDistance = kBuiltInWaveDistance;
    TQTrackFieldPattern pattern;
    // Difficulty 2 with types 0 to 2 can be met at any lane count from 1 to 6, by one type 2 or,
    // from two lanes on, by two of type 1, so ObstacleWave finds a candidate for this pattern.
    pattern.difficulty = 2;
    pattern.obstacleTypes = {true, true, true, false};
    level.patterns.push_back(pattern);
    levels.push_back(level);
}

// Elements missing from the file keep the current value, so loading a second file lays it over the
// first. False comes back only when the file or its root cannot be read; a bad single value is
// logged or adjusted and the load goes on.
bool TQTrackFieldConfig::Load(ITQMinigameServices& services, const char* path) {
    TiXmlDocument document;
    const TiXmlElement* element = nullptr;
    if (!ReadSong(services, path, document, element, "lane dash settings")) return false;
    const Section song{element, path};
    song.ReadReal("GameTimeLimit", gameTimeLimit, Real::kNonNegative);
    song.ReadReal("ExtendedTime", extendedTime, Real::kNonNegative);
    song.ReadReal("MilepostExtTime", milepostExtTime, Real::kNonNegative);
    for (size_t lane = 0; lane < 6; ++lane) {
        const std::string name = "TremoloDifficulty" + std::to_string(lane);
        if (!song.Has(name.c_str()))
            TOV_LOG(tov::kLogLvl0, "%s: no %s, %g taken", path, name.c_str(),
                    double(tremoloDifficulty[lane]));
        song.ReadReal(name.c_str(), tremoloDifficulty[lane]);
    }
    song.ReadReal("PlayerInitialSpeed", playerInitialSpeed, Real::kNonNegative);
    song.ReadReal("PlayerAcceleration", playerAcceleration, Real::kNonNegative);
    song.ReadReal("PlayerAcceToZero", playerAcceToZero, Real::kNonNegative);
    song.ReadReal("PlayerMaxSpeed", playerMaxSpeed, Real::kNonNegative);
    song.ReadReal("PlayerVerticalSpeed", playerVerticalSpeed, Real::kNonNegative);
    song.ReadReal("PlayerJumpCoolDown", playerJumpCoolDown, Real::kNonNegative);
    // Read into a local so that a zero or negative value never reaches the field. When the element
    // is missing the local still holds the current value.
    int32_t grids = gridsPerMeter;
    song.ReadInt("GridsPerMeter", grids);
    if (grids > 0) {
        gridsPerMeter = grids;
    } else {
        TOV_LOG(tov::kLogErr2, "%s: GridsPerMeter must be above 0, %d kept", path, gridsPerMeter);
    }
    song.ReadReal("VisualLaneLength", visualLaneLength, Real::kNonNegative);
    song.ReadReal("ZoomOutLength", zoomOutLength, Real::kNonNegative);
    song.ReadReal("ZoomOutSpeed", zoomOutSpeed, Real::kNonNegative);
    song.ReadReal("ZoomOutTrigger", zoomOutTrigger, Real::kNonNegative);
    song.ReadReal("SphereLargeSpeed", sphereLargeSpeed, Real::kNonNegative);
    song.ReadReal("SphereSmallSpeed", sphereSmallSpeed, Real::kNonNegative);
    // The edges are positions and may be negative, so they are read without the kNonNegative rule
    // that the speeds have.
    song.ReadReal("SphereLargeLeftEdge", sphereLargeLeftEdge);
    song.ReadReal("SphereSmallLeftEdge", sphereSmallLeftEdge);
    song.ReadReal("SphereLargeRightEdge", sphereLargeRightEdge);
    song.ReadReal("SphereSmallRightEdge", sphereSmallRightEdge);
    ReadHandGroup(song, "TurnTiltLeftHand", leftHand);
    ReadHandGroup(song, "TurnTiltRightHand", rightHand);
    song.ReadReal("ReviewCameraSpeed", reviewCameraSpeed, Real::kNonNegative);
    song.ReadReal("TremoloIntroMeter", tremoloIntroMeter, Real::kNonNegative);
    song.ReadReal("TerrainWidth", terrainWidth, Real::kNonNegative);
    song.ReadReal("TerrainHeight", terrainHeight, Real::kNonNegative);
    song.ReadReal("WadeLimit", wadeLimit, Real::kNonNegative);
    song.ReadReal("ScoreFactor", scoreFactor);
    song.ReadReal("AngelTime", angelTime, Real::kNonNegative);
    song.ReadInt("AchieveScoreLimit", achieveScoreLimit);
    song.ReadReal("PolarLightDelay", polarLightDelay, Real::kNonNegative);
    song.ReadReal("PolarLightFade", polarLightFade, Real::kNonNegative);
    song.ReadReal("testMin", testMin, Real::kNonNegative);
    song.ReadReal("testMax", testMax, Real::kNonNegative);
    song.ReadReal("testMid", testMid, Real::kPositive);

    if (const TiXmlElement* list = element->FirstChildElement("Levels")) {
        // A Levels element replaces the whole list, including the built-in level. Without one, the
        // levels already held stay.
        levels.clear();
        size_t count = 0;
        for (const TiXmlElement* l = list->FirstChildElement("Level"); l != nullptr;
             l = l->NextSiblingElement("Level")) {
            // `count` includes levels that are dropped below, so the limit applies to the elements
            // in the file and, after the increment, `count` is the 1-based position that the log
            // lines give.
            if (count++ == kMaxLevels) {
                TOV_LOG(tov::kLogErr2, "%s: more than %u levels, the rest ignored", path,
                        unsigned(kMaxLevels));
                break;
            }
            TQTrackFieldLevel level;
            level.comboCount = minigames::ReadDecimalInt(l->Attribute("ComboCount"));
            // A negative distance is raised to 0 before it is stored.
            level.waveDistance =
                float(std::max(0, minigames::ReadDecimalInt(l->Attribute("WaveDistance"))));
            size_t patterns = 0;
            for (const TiXmlElement* p = l->FirstChildElement("Pattern"); p != nullptr;
                 p = p->NextSiblingElement("Pattern")) {
                if (patterns++ == kMaxPatterns) {
                    TOV_LOG(tov::kLogErr2, "%s: level %zu has more than %u patterns, the rest ignored",
                            path, count, unsigned(kMaxPatterns));
                    break;
                }
                TQTrackFieldPattern pattern;
                pattern.difficulty = minigames::ReadDecimalInt(p->Attribute("Difficulty"));
                pattern.obstacleTypes = ReadObstacleTypes(p->Attribute("ObstacleType"));
                level.patterns.push_back(pattern);
            }
            // A level without patterns has nothing to draw from.
            if (level.patterns.empty()) {
                TOV_LOG(tov::kLogErr2, "%s: level %zu has no pattern and is dropped", path, count);
                // ChoosePattern takes a remainder by the number of patterns, which would divide by
                // zero for an empty list. The levels after a dropped one move up: if the second of
                // three is dropped, the third plays as level 2.
                continue;
            }
            levels.push_back(std::move(level));
        }
        if (levels.empty())
            TOV_LOG(tov::kLogErr2, "%s: no level with a pattern, one built-in level plays", path);
        // Runs after the log line, which needs to see the list still empty.
        EnsureALevel();
    }

    if (const TiXmlElement* hint = element->FirstChildElement("HintMsgConfig")) {
        // When the element exists all its values start from 0, so an attribute left out means 0
        // here and not the earlier value.
        pauseTime = moveInSpeed = moveOutSpeed = msgHeight = msgSize = 0.0f;
        msgColour = 0;
        // Has no parent element because the values are attributes; it only lends its path and the
        // rules of ReadRealText.
        const Section attributes{nullptr, path};
        attributes.ReadRealText(hint->Attribute("PauseTime"), "PauseTime", pauseTime, Real::kNonNegative);
        attributes.ReadRealText(hint->Attribute("MoveInSpeed"), "MoveInSpeed", moveInSpeed,
                                Real::kNonNegative);
        attributes.ReadRealText(hint->Attribute("MoveOutSpeed"), "MoveOutSpeed", moveOutSpeed,
                                Real::kNonNegative);
        attributes.ReadRealText(hint->Attribute("MsgHeight"), "MsgHeight", msgHeight, Real::kAny);
        attributes.ReadRealText(hint->Attribute("MsgSize"), "MsgSize", msgSize, Real::kNonNegative);
        uint8_t bytes[4] = {0, 0, 0, 0};
        ReadByte(hint, "MsgColorR", path, bytes[0]);
        ReadByte(hint, "MsgColorG", path, bytes[1]);
        ReadByte(hint, "MsgColorB", path, bytes[2]);
        ReadByte(hint, "MsgColorA", path, bytes[3]);
        // Red goes in the lowest byte and alpha in the highest: 255, 128, 0, 255 packs to
        // 0xFF0080FF. The casts to 32 bits come before the shifts, since a byte would be promoted
        // to signed int and a high alpha would reach its sign bit.
        msgColour = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                    uint32_t(bytes[3]) << 24;
    }
    return true;
}

float TQTrackFieldConfig::GetWaveDistance(int32_t level) const {
    if (levels.empty()) return 0.0f;
    // Levels count from 1. A number outside the list gets the last level's value, so play can run
    // on past the configured levels.
    if (level < 1 || size_t(level) > levels.size()) return levels.back().waveDistance;
    return levels[size_t(level - 1)].waveDistance;
}

int32_t TQTrackFieldConfig::GetComboCount(int32_t level) const {
    if (levels.empty()) return 0;
    // Same lookup as GetWaveDistance, so both values come from the same level entry for a given
    // number.
    if (level < 1 || size_t(level) > levels.size()) return levels.back().comboCount;
    return levels[size_t(level - 1)].comboCount;
}

float TQTrackFieldConfig::GetTremoloDifficulty(int32_t lane) const {
    // Lanes outside 0..5 get a fixed 4 instead of an out-of-range read.
    return lane >= 0 && lane < 6 ? tremoloDifficulty[size_t(lane)] : 4.0f;
}

//===-- [Sections] --------------------------------------------------------===//

bool ReadMilepostDigitConfig(ITQMinigameServices& services, const char* path,
                             TQTrackFieldMilepostDigitConfig& config) {
    TiXmlDocument document;
    const TiXmlElement* song = nullptr;
    if (!ReadSong(services, path, document, song, "milepost digits")) return false;
    // If the file has no MilepostDigit element the section is empty, the three values keep their
    // defaults and the configuration still counts as loaded.
    const Section digits{song->FirstChildElement("MilepostDigit"), path};
    digits.ReadReal("Gap", config.gap, Real::kNonNegative);
    digits.ReadReal("Scale", config.scale, Real::kNonNegative);
    digits.ReadReal("Width", config.width, Real::kNonNegative);
    config.loaded = true;
    return true;
}

bool ReadMilepostSettings(ITQMinigameServices& services, const char* path,
                          TQTrackFieldMilepostSettings& settings) {
    TiXmlDocument document;
    const TiXmlElement* song = nullptr;
    if (!ReadSong(services, path, document, song, "mileposts")) return false;
    const Section post{song->FirstChildElement("Milepost"), path};
    // Only reports the gaps; the reads below leave the defaults in place by themselves.
    for (const char* name : {"InitPostCount", "PosX", "FirstPostOffset"})
        if (!post.Has(name)) TOV_LOG(tov::kLogLvl0, "%s: no Milepost %s, its default taken", path, name);
    post.ReadUnsigned("InitPostCount", settings.initPostCount, false,
                      TQTrackFieldMilepostSettings::kMaxPool);
    post.ReadReal("PosZ", settings.posZ);
    post.ReadReal("PosX", settings.posX);
    // A zero or negative interval is refused and the previous one kept, so the posts keep a
    // positive spacing.
    post.ReadReal("PostInterval", settings.postInterval, Real::kPositive);
    post.ReadUnsigned("PostPoolSize", settings.postPoolSize, false,
                      TQTrackFieldMilepostSettings::kMaxPool);
    post.ReadReal("LeftEdge", settings.leftEdge);
    post.ReadReal("RightEdge", settings.rightEdge);
    post.ReadReal("FirstPostOffset", settings.firstPostOffset);
    return true;
}

bool ReadWaterWaveSettings(ITQMinigameServices& services, const char* path,
                           TQTrackFieldWaterWaveSettings& settings) {
    TiXmlDocument document;
    const TiXmlElement* song = nullptr;
    if (!ReadSong(services, path, document, song, "water waves")) return false;
    const Section wave{song->FirstChildElement("WaterWave"), path};
    wave.ReadReal("SpeedFactor", settings.speedFactor, Real::kNonNegative);
    // The base follows the prefix here: "0x20" is 32, and a leading zero means octal, so "010" is
    // 8.
    wave.ReadUnsigned("PoolSize", settings.poolSize, true, TQTrackFieldMilepostSettings::kMaxPool);
    wave.ReadReal("WaveLifeTime", settings.waveLifeTime, Real::kNonNegative);
    wave.ReadReal("PosAdjustFactor", settings.posAdjustFactor);
    return true;
}

bool ReadMeteorSettings(ITQMinigameServices& services, const char* path,
                        TQTrackFieldMeteorSettings& settings) {
    TiXmlDocument document;
    const TiXmlElement* song = nullptr;
    if (!ReadSong(services, path, document, song, "meteors")) return false;
    const TiXmlElement* element = song->FirstChildElement("Meteor");
    if (element == nullptr) {
        TOV_LOG(tov::kLogLvl0, "%s: no Meteor section, no meteor flies", path);
        // A missing section is not a failure: the file was read, and the settings stay as the
        // caller passed them.
        return true;
    }
    const Section meteor{element, path};
    constexpr uint32_t kMost = TQTrackFieldMilepostSettings::kMaxPool;
    meteor.ReadUnsigned("InstanceCount", settings.instanceCount, false, kMost);
    meteor.ReadUnsigned("MaxCount", settings.maxCount, false, kMost);
    // The speed grows by up to MaxMul times itself: held to a thousand.
    meteor.ReadUnsigned("MaxMul", settings.maxMul, false, 1000);
    meteor.ReadReal("StartX", settings.startX);
    meteor.ReadReal("StartY", settings.startY);
    meteor.ReadReal("StartYL", settings.startYL);
    meteor.ReadReal("StartYR", settings.startYR);
    meteor.ReadReal("StartZ", settings.startZ);
    meteor.ReadReal("EndX", settings.endX);
    meteor.ReadReal("EndY", settings.endY);
    meteor.ReadReal("EndZ", settings.endZ);
    // Held to 1048576, while EndRange below has no limit but 32 bits.
    meteor.ReadUnsigned("StartRange", settings.startRange, true, 1u << 20);
    meteor.ReadUnsigned("EndRange", settings.endRange, true);
    meteor.ReadReal("LifeTime", settings.lifeTime, Real::kNonNegative);
    meteor.ReadReal("SpawnGap", settings.spawnGap, Real::kNonNegative);
    meteor.ReadReal("Speed", settings.speed, Real::kNonNegative);
    meteor.ReadUnsigned("Degree", settings.degree, true, 360);
    return true;
}

//===-- [Patterns] --------------------------------------------------------===//

void TQTrackFieldConfig::StartTremoloIntro(int32_t laneCount) {
    tremoloIntro = true;
    // ChoosePattern counts this down to -1. With 4 lanes it starts at 2 and the calls give last
    // lanes 0, 1, 2 and 3. The same lane count, within 1 to 6, has to be passed there, or the
    // first step does not start at lane 0 alone.
    tremoloCountdown = laneCount - 2;
}

void TQTrackFieldConfig::ChoosePattern(int32_t level, int32_t laneCount) {
    // The lane table has six slots, so the count is held to 1..6 before it is used for indexes.
    const int32_t n = std::clamp(laneCount, 1, 6);
    EnsureALevel();
    // Beyond the last level the patterns of the last one continue. EnsureALevel has to run first,
    // since the upper bound of this clamp would be 0 with an empty list.
    level = std::clamp(level, 1, int32_t(levels.size()));
    if (tremoloIntro) {
        // Lane 0 alone, then 0-1, and so on to every lane in n steps.
        const int32_t c = tremoloCountdown;
        // The flag falls on the step that shows all lanes, and that step is still delivered; the
        // next call draws a pattern. Only the kind and the lane range are set in the intro, while
        // `lanes` keeps the content of the wave before.
        if (c < 0) tremoloIntro = false;
        kind = kTrackFieldTremoloIntro;
        firstLane = 0;
        lastLane = n - c - 2;
        tremoloCountdown = c - 1;
        return;
    }
    const std::vector<TQTrackFieldPattern>& patterns = levels[size_t(level - 1)].patterns;
    // The remainder needs at least one pattern in the level, which Load and EnsureALevel both see
    // to.
    const TQTrackFieldPattern& pattern = patterns[size_t(tov::CRand()) % patterns.size()];
    // An obstacle wave reaches at most 2 points a lane, 12 for six lanes. Difficulties above 3 a
    // lane, from 19 on for six, select the gap wave.
    if (pattern.difficulty > 3 * n) {
        GapWave(pattern.difficulty, n);
    } else {
        ObstacleWave(pattern.difficulty, pattern.obstacleTypes, n);
    }
}

void TQTrackFieldConfig::GapWave(int32_t difficulty, int32_t n) {
    // `a` is the number of lanes left at 0. The caller's test makes it at least 1, and a
    // difficulty too high for the lane count falls back to 1 on the next line.
    int32_t a = difficulty - 3 * n;
    if (a > n) a = 1;
    // The run of n - a lanes can start at 0 to a and still fit. With difficulty 20 and 6 lanes, a
    // is 2; if s is 1, lanes 1 to 4 get 1 and lanes 0 and 5 get 0.
    const int32_t s = tov::CRand() % (a + 1);
    for (int32_t i = 0; i < 6; ++i) lanes[size_t(i)] = {i, (i >= s && i < s + n - a && i < n) ? 1 : 0};
    kind = kTrackFieldGapWave;
    firstLane = s;
    // Inclusive end of the run. When a equals n the run is empty and this is s - 1, one below
    // firstLane.
    lastLane = s + n - a - 1;
}

void TQTrackFieldConfig::ObstacleWave(int32_t difficulty, const std::array<bool, 4>& allowed,
                                      int32_t n) {
    // Type 1 costs a point of difficulty, type 2 two; type 0 is free.
    struct Counts {
        int32_t c[4];
    };
    std::vector<Counts> candidates;
    // Tries each split of the n lanes into types 0, 1 and 2 and keeps those that meet the
    // difficulty exactly. For 4 lanes and difficulty 3 with all three allowed, that leaves two: 2,
    // 1, 1 and 1, 3, 0.
    for (int32_t c1 = 0; c1 <= n; ++c1) {
        for (int32_t c2 = 0; c2 <= n - c1; ++c2) {
            const int32_t c0 = n - c1 - c2;
            if (c1 + 2 * c2 != difficulty) continue;
            // A type has to be allowed only if the split uses it. The count of type 3 is 0 in each
            // candidate, so its flag plays no part.
            if ((c0 > 0 && !allowed[0]) || (c1 > 0 && !allowed[1]) || (c2 > 0 && !allowed[2])) continue;
            candidates.push_back({{c0, c1, c2, 0}});
        }
    }
    // Used when no split fits, for example difficulty 9 on 4 lanes, where the highest total is 8.
    // Each lane then gets type 1, whether the pattern allows it or not.
    Counts counts{{0, n, 0, 0}};
    if (!candidates.empty()) counts = candidates[size_t(tov::CRand()) % candidates.size()];
    std::array<int32_t, 6> free{0, 1, 2, 3, 4, 5};
    // Lanes from n up are never drawn, so they keep -1.
    std::array<int32_t, 6> types{-1, -1, -1, -1, -1, -1};
    int32_t left = n;
    for (int32_t t = 0; t < 4; ++t) {
        for (int32_t k = 0; k < counts.c[t] && left > 0; ++k) {
            // The first `left` entries of `free` are the lanes still without a type, and the draw
            // covers just those, so no lane is given two.
            const int32_t r = tov::CRand() % left;
            types[size_t(free[size_t(r)])] = t;
            // The last open lane fills the gap of the one just used: with 3 lanes and a draw of 0,
            // lane 0 is taken, entry 0 becomes lane 2 and two lanes stay open.
            free[size_t(r)] = free[size_t(left - 1)];
            --left;
        }
    }
    for (int32_t i = 0; i < 6; ++i) lanes[size_t(i)] = {i, types[size_t(i)]};
    kind = kTrackFieldObstacleWave;
    // This kind describes its wave through `lanes`, so the range is set to 0 and none is left over
    // from an earlier gap wave or intro step.
    firstLane = 0;
    lastLane = 0;
}
