// The bomb defuser's configuration reader and its per-level bomb choice.
#include "game/minigames/bomb/BombDefuserConfig.h"

#include <algorithm>
#include <initializer_list>

#include "game/minigames/common/MinigameConfig.h"
#include "game/minigames/common/MinigameNumbers.h"
#include "game/minigames/framework/MinigameServices.h"
#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"

namespace {

// Turns an XML text into the tuning values of a bomb game and picks the bomb table row that fits a
// level. Read fetches and parses the text, then fills the fields through ReadValue, which gets
// root elements by way of TextOf and attributes by way of ReadBomb and ReadAttributes. Values go
// straight into the BombDefuser_Config, so what a field held before is the fallback for its key.
// SelectBombForLevel works on the table the last Read left behind, so it has to run after Read,
// and it copies its choice into currentBomb.
enum class Kind { kReal, kDuration };

// One value of the file, given as an element's text or an attribute's (null
// when absent). Absent: the value stays, one log line naming the key. Not a
// finite number, or a negative duration: refused the same way.
void ReadValue(const char* text, const char* path, const char* key, Kind kind, float& slot) {
    if (text == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: %s is missing, %g kept", path, key, double(slot));
        return;
    }
    // Parsing goes into a local, so a refused text cannot leave the slot half changed. The sign
    // test applies to kDuration alone: "-5" is refused for RedTime but passes for BombPosX.
    float value = 0.0f;
    if (!minigames::ReadFiniteFloat(text, value) || (kind == Kind::kDuration && value < 0.0f)) {
        TOV_LOG(tov::kLogErr2, "%s: %s is not a usable number, %g kept", path, key,
                double(slot));
        return;
    }
    slot = value;
}

// An element that is present but holds no text also gives null, so ReadValue logs it as missing.
const char* TextOf(const TiXmlElement* parent, const char* name) {
    const TiXmlElement* element = parent->FirstChildElement(name);
    return element != nullptr ? element->GetText() : nullptr;
}

void ReadBomb(const TiXmlElement* element, const char* path, BombDefuser_BombLevel& bomb) {
    if (const char* text = element->Attribute("MaxLevel")) {
        // Levels are matched from 1 up, so a row with a limit of 0 could never be the first match;
        // "0" is stored as 1.
        bomb.maxLevel = std::max(1, minigames::ReadDecimalInt(text));
    } else {
        TOV_LOG(tov::kLogErr2, "%s: Bomb MaxLevel is missing, %d kept", path, bomb.maxLevel);
    }
    ReadValue(element->Attribute("Time"), path, "Bomb Time", Kind::kDuration, bomb.time);
    // ReadValue knows no upper limit, so the cut comes after it: "120" is first accepted as 120
    // and then lowered to 99.99.
    if (bomb.time > BombDefuser_Config::kMaxTime) bomb.time = BombDefuser_Config::kMaxTime;
    ReadValue(element->Attribute("BallMoveInSpeed"), path, "Bomb BallMoveInSpeed",
              Kind::kDuration, bomb.ballMoveInSpeed);
    ReadValue(element->Attribute("BallMoveInTime"), path, "Bomb BallMoveInTime",
              Kind::kDuration, bomb.ballMoveInTime);
    ReadValue(element->Attribute("BallMoveOutSpeed"), path, "Bomb BallMoveOutSpeed",
              Kind::kDuration, bomb.ballMoveOutSpeed);
}

// One row of a key table. The slot is a pointer to member, so a table can be written down without
// an object, and ReadAttributes binds it to the config it is handed.
struct AttributeKey {
    const char* name;
    Kind kind;
    float BombDefuser_Config::*slot;
};

// An element's attributes in file order; a missing element logs once and
// keeps them all.
void ReadAttributes(const TiXmlElement* root, const char* element, const char* path,
                    std::initializer_list<AttributeKey> keys, BombDefuser_Config& config) {
    const TiXmlElement* holder = root->FirstChildElement(element);
    if (holder == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: %s is missing, its values kept", path, element);
        return;
    }
    for (const AttributeKey& key : keys) {
        ReadValue(holder->Attribute(key.name), path, key.name, key.kind, config.*key.slot);
    }
}

}  // namespace

tov::utf8string BombDefuserConfigPath(bool bass) {
    return minigames::ConfigPath("TQAssets/TQ_ZazoDoror/BombDefuser/",
                                 bass ? "BombDefuser_BassConfig.xml" : "BombDefuser_Config.xml");
}

bool BombDefuser_Config::Read(ITQMinigameServices& services, const char* path) {
    // Emptied before anything can fail, so rows of an earlier read do not outlive a failed one and
    // the selection falls back to the default bomb.
    bombs.clear();
    tov::utf8string text;
    TiXmlDocument document;
    if (!services.ReadTextFile(path, text) || !tov::ParseXmlText(document, text.c_str(), path)) {
        TOV_LOG(tov::kLogErr2, "%s: not read, the bomb settings stay", path);
        return false;
    }
    const TiXmlElement* root = document.FirstChildElement("root");
    if (root == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no root, the bomb settings stay", path);
        return false;
    }
    // From here on the fields are overwritten one at a time; the false returned later for a file
    // without bombs does not undo them.
    ReadValue(TextOf(root, "RedTime"), path, "RedTime", Kind::kDuration, redTime);
    ReadValue(TextOf(root, "PerfectBonus"), path, "PerfectBonus", Kind::kReal, perfectBonus);
    ReadValue(TextOf(root, "DelayToLevelUp"), path, "DelayToLevelUp", Kind::kDuration,
              delayToLevelUp);
    ReadValue(TextOf(root, "AutoPlayDelayMin"), path, "AutoPlayDelayMin", Kind::kDuration,
              autoPlayDelayMin);
    ReadValue(TextOf(root, "AutoPlayDelayMax"), path, "AutoPlayDelayMax", Kind::kDuration,
              autoPlayDelayMax);
    ReadValue(TextOf(root, "LightUpdateSpeed"), path, "LightUpdateSpeed", Kind::kDuration,
              lightUpdateRate);
    ReadValue(TextOf(root, "AcceptableNoiseVolume"), path, "AcceptableNoiseVolume", Kind::kReal,
              acceptableNoiseVolume);
    ReadValue(TextOf(root, "AcceptableNoisePeriod"), path, "AcceptableNoisePeriod",
              Kind::kDuration, acceptableNoisePeriod);
    if (const TiXmlElement* list = root->FirstChildElement("Bombs")) {
        for (const TiXmlElement* element = list->FirstChildElement("Bomb"); element != nullptr;
             element = element->NextSiblingElement("Bomb")) {
            // Tested before the row is read, so the 65th Bomb ends the loop and is logged once,
            // however many follow it.
            if (bombs.size() == kMaxBombs) {
                TOV_LOG(tov::kLogErr2, "%s: more than %u bombs, the rest dropped", path,
                        unsigned(kMaxBombs));
                break;
            }
            // A fresh row for each element: a missing Time gives the default 60 s, not the time of
            // the row before.
            BombDefuser_BombLevel bomb;
            ReadBomb(element, path, bomb);
            bombs.push_back(bomb);
        }
    }
    ReadAttributes(root, "CameraConfig", path,
                   {{"Speed", Kind::kDuration, &BombDefuser_Config::cameraSpeed},
                    {"Distance", Kind::kReal, &BombDefuser_Config::cameraDistance},
                    {"BombPosX", Kind::kReal, &BombDefuser_Config::bombPosX},
                    {"BombPosY", Kind::kReal, &BombDefuser_Config::bombPosY},
                    {"BombPosZ", Kind::kReal, &BombDefuser_Config::bombPosZ},
                    {"ZoomOffset_Z", Kind::kReal, &BombDefuser_Config::zoomOffsetZ}},
                   *this);
    ReadAttributes(
        root, "ScoreUIConfig", path,
        {{"CutWireScoreDelay", Kind::kDuration, &BombDefuser_Config::cutWireScoreDelay},
         {"LeftTimeScoreDelay", Kind::kDuration, &BombDefuser_Config::leftTimeScoreDelay},
         {"PerfectScoreDelay", Kind::kDuration, &BombDefuser_Config::perfectScoreDelay},
         {"CutWire_LeftTime_Interval", Kind::kDuration,
          &BombDefuser_Config::cutWireLeftTimeInterval},
         {"LeftTime_Perfect_Interval", Kind::kDuration,
          &BombDefuser_Config::leftTimePerfectInterval},
         {"ScoreAddDelay_BaseScore", Kind::kDuration,
          &BombDefuser_Config::scoreAddDelayBaseScore},
         {"ScoreAddDelay_TimeLeft", Kind::kDuration, &BombDefuser_Config::scoreAddDelayTimeLeft},
         {"ScoreAddDelay_PerfectBonus", Kind::kDuration,
          &BombDefuser_Config::scoreAddDelayPerfectBonus}},
        *this);
    // The selection needs a bomb: without one the read fails, and the game
    // plays the default bomb.
    if (bombs.empty()) {
        TOV_LOG(tov::kLogErr2, "%s: no Bomb under Bombs, a %g s bomb is used", path,
                double(BombDefuser_BombLevel{}.time));
        return false;
    }
    return true;
}

void BombDefuser_Config::SelectBombForLevel(int32_t level) {
    if (bombs.empty()) {
        // Without a table (the read said so) the game plays the default bomb.
        currentBomb = BombDefuser_BombLevel{};
        currentBomb.harmonicFret = kHarmonicFret;
        return;
    }
    const int32_t wanted = std::max(1, level);
    // The scan follows file order and takes the first row that reaches the level, so rows need
    // rising MaxLevel values to be reachable. With limits 3 and 6, level 4 takes the second row,
    // and level 7 matches none and keeps this first one.
    const BombDefuser_BombLevel* chosen = &bombs.front();
    for (const BombDefuser_BombLevel& bomb : bombs) {
        if (bomb.maxLevel >= wanted) {
            chosen = &bomb;
            break;
        }
    }
    // A copy, so currentBomb stays valid when the next Read clears the table. The fret is set
    // after it because a table row carries 0 there.
    currentBomb = *chosen;
    currentBomb.harmonicFret = kHarmonicFret;
}
