// The block slider's configuration reader and its level table.
#include "game/minigames/slider/SuperSliderConfig.h"

#include <algorithm>

#include "game/minigames/common/MinigameConfig.h"
#include "game/minigames/common/MinigameNumbers.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"
#include "tov/System/XmlText.h"

namespace {

// Turns the slider's XML into game settings, a level table and board tuning, and answers later
// questions about levels. The readers log what is wrong and return false when a file must be
// refused, while some missing parts are logged and passed over. Member-pointer tables tie XML
// names to fields, so a plain setting is added as a table row. After reading, the level table is
// consulted through Setting, which turns any index into a usable entry. With fixed colours on,
// random triples replace the strings that the level entries listed.
const char* TextOf(const TiXmlElement* parent, const char* name) {
    const TiXmlElement* element = parent != nullptr ? parent->FirstChildElement(name) : nullptr;
    return element != nullptr ? element->GetText() : nullptr;
}

// A present element whose text is empty reads as 0, as a missing digit does.
const char* ElementText(const TiXmlElement* parent, const char* name, bool& present) {
    // Unlike TextOf, this separates a missing element from an empty one, so callers can refuse the
    // first and still read the second.
    const TiXmlElement* element = parent != nullptr ? parent->FirstChildElement(name) : nullptr;
    present = element != nullptr;
    if (element == nullptr) return nullptr;
    const char* text = element->GetText();
    return text != nullptr ? text : "";
}

// Writes the slot after the whole text has proved finite, so a refused value leaves the old one in
// place. The key is there for the log line.
bool ReadReal(const char* text, const char* path, const char* key, float& slot) {
    float value = 0.0f;
    if (!minigames::ReadFiniteFloat(text, value)) {
        TOV_LOG(tov::kLogErr2, "%s: %s is not a finite number, the file is refused", path, key);
        return false;
    }
    slot = value;
    return true;
}

float Clamp01(float value) { return std::min(1.0f, std::max(0.0f, value)); }

// One row ties an XML name to one field. Exactly one of the two member pointers is set; the reader
// tests integer and otherwise uses real without a check, so a row with neither would write through
// a null member pointer.
struct SettingKey {
    const char* name;
    int32_t SuperSlider_GameConfig::*integer;
    float SuperSlider_GameConfig::*real;
};

// Each row is required: ReadGameSettings stops at the first name that the file lacks. Names must
// match the XML letter for letter, odd spellings included.
constexpr SettingKey kSettings[] = {
    {"ColumnNumber", &SuperSlider_GameConfig::columnNumber, nullptr},
    {"RowNumber", &SuperSlider_GameConfig::rowNumber, nullptr},
    {"PreRowNumber", &SuperSlider_GameConfig::preRowNumber, nullptr},
    {"GameTime", &SuperSlider_GameConfig::gameTime, nullptr},
    {"ExplodeNumber", &SuperSlider_GameConfig::explodeNumber, nullptr},
    {"CubeScale", nullptr, &SuperSlider_GameConfig::cubeScale},
    {"CubeDropSpeed", nullptr, &SuperSlider_GameConfig::cubeDropSpeed},
    {"CubeDropMaxSpeed", nullptr, &SuperSlider_GameConfig::cubeDropMaxSpeed},
    {"CubeGrowUpTime", nullptr, &SuperSlider_GameConfig::cubeGrowUpTime},
    {"TimeBeforeFalling", nullptr, &SuperSlider_GameConfig::timeBeforeFalling},
    {"TimeAfterFixed", nullptr, &SuperSlider_GameConfig::timeAfterFixed},
    {"TimeHesitate", nullptr, &SuperSlider_GameConfig::timeHesitate},
    {"TimeExploding", nullptr, &SuperSlider_GameConfig::timeExploding},
    {"LevelUpNeedExplosion", &SuperSlider_GameConfig::levelUpNeedExplosion, nullptr},
    {"MaxLevel", &SuperSlider_GameConfig::maxLevel, nullptr},
    {"GridInitWidth", &SuperSlider_GameConfig::gridInitWidth, nullptr},
    {"GridLevelUpNeed", &SuperSlider_GameConfig::gridLevelUpNeed, nullptr},
    {"GridLevelUpIncreasement", &SuperSlider_GameConfig::gridLevelUpIncreasement, nullptr},
    {"ComboLastTime", nullptr, &SuperSlider_GameConfig::comboLastTime},
};

// The nine required attributes of a "Level", in file order.
bool ReadLevel(const TiXmlElement* element, const char* path, int32_t stringCount,
               SuperSlider_LevelSetting& level) {
    // Same scheme as SettingKey, for attributes of a level instead of child elements: one pointer
    // set, the other null.
    struct Required {
        const char* name;
        int32_t SuperSlider_LevelSetting::*integer;
        float SuperSlider_LevelSetting::*real;
    };
    static constexpr Required kRequired[] = {
        {"level", &SuperSlider_LevelSetting::level, nullptr},
        {"speed", nullptr, &SuperSlider_LevelSetting::speed},
        {"position_start", &SuperSlider_LevelSetting::positionStart, nullptr},
        {"position_end", &SuperSlider_LevelSetting::positionEnd, nullptr},
        {"bottom_blocks_interval", nullptr, &SuperSlider_LevelSetting::bottomBlocksInterval},
        {"bottom_spawn", nullptr, &SuperSlider_LevelSetting::bottomSpawn},
        {"bottom_duplicate", nullptr, &SuperSlider_LevelSetting::bottomDuplicate},
        {"colorful_interval", nullptr, &SuperSlider_LevelSetting::colorfulInterval},
        {"score", &SuperSlider_LevelSetting::score, nullptr},
    };
    // Fields are written as the loop goes, so a false return leaves the level half filled. The
    // caller drops such a level instead of storing it.
    for (const Required& key : kRequired) {
        const char* text = element->Attribute(key.name);
        if (text == nullptr) {
            TOV_LOG(tov::kLogErr2, "%s: a Level has no %s, the level table ends there", path,
                    key.name);
            return false;
        }
        if (key.integer != nullptr) {
            level.*key.integer = minigames::ReadDecimalInt(text);
        } else if (!ReadReal(text, path, key.name, level.*key.real)) {
            return false;
        }
    }
    // Both values are compared with a random number from the unit range, so they are kept between
    // 0 and 1: a file value of 1.5 becomes 1.
    level.bottomSpawn = Clamp01(level.bottomSpawn);
    level.bottomDuplicate = Clamp01(level.bottomDuplicate);
    // From here on the attributes are optional, and a missing one leaves the field's default.
    if (const char* text = element->Attribute("available_string")) {
        for (int32_t string : superslider::ReadIntegerList(text)) {
            // A string the instrument does not have would deal a colour
            // no string can catch.
            if (string >= 1 && string <= stringCount) {
                // Strings stay numbered from 1 here; on an instrument with four strings, "1,4,6"
                // keeps 1 and 4.
                level.availableStrings.push_back(string);
            } else {
                TOV_LOG(tov::kLogErr2, "%s: available_string %d is not a string, dropped", path,
                        string);
            }
        }
    }
    if (const char* text = element->Attribute("bottom_available_position")) {
        const std::vector<int32_t> range = superslider::ReadIntegerList(text);
        if (!range.empty()) {
            level.bottomPositionFirst = range[0];
            // A single number stands for a range of one position: "3" gives 3 to 3 and "3,7" gives
            // 3 to 7. Further numbers are ignored.
            level.bottomPositionLast = range.size() > 1 ? range[1] : range[0];
        }
    }
    if (const char* text = element->Attribute("bottom_available_string")) {
        level.bottomAvailableStrings = superslider::ReadIntegerList(text);
    }
    return true;
}

// The "min_block_number" or "time" attributes of the list's children.
template <typename Value, typename Reader>
void ReadList(const TiXmlElement* root, const char* path, const char* list, const char* child,
              const char* attribute, std::vector<Value>& values, Reader read) {
    // A missing list is not a failure: the vector stays as the caller cleared it, and reading goes
    // on.
    const TiXmlElement* holder = root->FirstChildElement(list);
    if (holder == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: %s is missing, its list stays empty", path, list);
        return;
    }
    for (const TiXmlElement* element = holder->FirstChildElement(child); element != nullptr;
         element = element->NextSiblingElement(child)) {
        const char* text = element->Attribute(attribute);
        // A child without the attribute takes no place in the list, so later entries move up by
        // one index.
        if (text == nullptr) continue;
        // The size is tested before the next value is read, so a list of exactly kMaxEntries
        // passes without a log line.
        if (values.size() == SuperSlider_BoardTuning::kMaxEntries) {
            TOV_LOG(tov::kLogErr2, "%s: more than %u entries under %s, the rest ignored", path,
                    unsigned(SuperSlider_BoardTuning::kMaxEntries), list);
            return;
        }
        Value value{};
        // A rejected value is left out and the loop goes on. Nothing is returned, so a reader that
        // must refuse the file has to record that itself.
        if (read(text, value)) values.push_back(value);
    }
}

}  // namespace

// The ways to choose three of six strings, built on the first call and shared afterwards. Each
// triple is in ascending order.
const std::array<std::array<int32_t, 3>, 20>& SuperSliderGuitarTriples() {
    static const std::array<std::array<int32_t, 3>, 20> kTriples = [] {
        std::array<std::array<int32_t, 3>, 20> triples{};
        size_t at = 0;
        // Starting each inner loop one past the outer value rules out repeats and reorderings.
        // That yields exactly 20 triples, from {1, 2, 3} to {4, 5, 6}, which fills the array
        // without running past it.
        for (int32_t a = 1; a <= 6; ++a)
            for (int32_t b = a + 1; b <= 6; ++b)
                for (int32_t c = b + 1; c <= 6; ++c) triples[at++] = {a, b, c};
        return triples;
    }();
    return kTriples;
}

// The same for four strings, where leaving out one string at a time gives four triples.
const std::array<std::array<int32_t, 3>, 4>& SuperSliderBassTriples() {
    static const std::array<std::array<int32_t, 3>, 4> kTriples = {
        {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}}};
    return kTriples;
}

// Draws one triple at random; class 2 selects the bass table and other classes the guitar table.
std::vector<int32_t> SuperSliderDrawTriple(int32_t guitarClass) {
    const std::array<int32_t, 3>& triple =
        guitarClass == 2 ? SuperSliderBassTriples()[size_t(tov::CRand() & 3)]
                         : SuperSliderGuitarTriples()[size_t(tov::CRand() % 20)];
    return {triple.begin(), triple.end()};
}

// Rebuilds the level table from the file. On false the table may still hold the levels read before
// the faulty one, since clearing happens at the start and not on failure.
bool SuperSlider_LevelTable::Read(const TiXmlElement* root, const char* path,
                                  int32_t guitarClass, int32_t stringCount) {
    levels.clear();
    if (root == nullptr) return false;
    const TiXmlElement* generation = root->FirstChildElement("LevelGeneration");
    if (generation == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no LevelGeneration", path);
        return false;
    }
    for (const TiXmlElement* element = generation->FirstChildElement("Level"); element != nullptr;
         element = element->NextSiblingElement("Level")) {
        if (levels.size() == kMaxLevels) {
            TOV_LOG(tov::kLogErr2, "%s: more than %u levels, the rest ignored", path,
                    unsigned(kMaxLevels));
            // Leaving the loop instead of returning lets the fixed colour settings below still be
            // read.
            break;
        }
        SuperSlider_LevelSetting level;
        if (!ReadLevel(element, path, stringCount, level)) return false;
        levels.push_back(level);
    }
    const TiXmlElement* fixed = root->FirstChildElement("FixedColorNumberSystem");
    if (fixed == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no FixedColorNumberSystem, fixed colours stay off", path);
        // The section is optional: without it the levels keep the strings from the file and the
        // read succeeds.
        return true;
    }
    fixedColoursEnabled = minigames::ReadDecimalInt(TextOf(fixed, "Enabled")) != 0;
    fixedColoursBeginLevel = minigames::ReadDecimalInt(TextOf(fixed, "BeginLevel"));
    colourNumber = minigames::ReadDecimalInt(TextOf(fixed, "ColorNumber"));
    changeCubeToAvailableColour =
        minigames::ReadDecimalInt(TextOf(fixed, "ChangeCubeToAvailableColor")) != 0;
    if (fixedColoursEnabled) {
        for (size_t index = 0; index < levels.size(); ++index) {
            // BeginLevel counts from 1: a value of 3 skips indexes 0 and 1 and starts drawing at
            // index 2. The wide signed type keeps the comparison correct for a negative
            // BeginLevel, which then skips no level.
            if (int64_t(index) + 1 < fixedColoursBeginLevel) continue;
            // The first level has no level before it: its first draw stands.
            const std::vector<int32_t>* previous =
                index > 0 ? &levels[index - 1].availableStrings : nullptr;
            std::vector<int32_t> drawn = SuperSliderDrawTriple(guitarClass);
            // Redraws until neighbouring levels differ. Levels are handled in ascending order, so
            // the previous list is already final, whether drawn or read from the file. The
            // comparison depends on order: a file list of 3, 2, 1 does not equal the triple {1, 2,
            // 3}.
            while (previous != nullptr && drawn == *previous) {
                drawn = SuperSliderDrawTriple(guitarClass);
            }
            levels[index].availableStrings = drawn;
        }
    }
    return true;
}

// Returns a reference into the table, so SetLastAvailableStrings can change what a caller sees.
// Take a copy to keep the old list, as SetLevel does.
const std::vector<int32_t>& SuperSlider_LevelTable::GetAvailableStrings(int32_t index) const {
    return Setting(index).availableStrings;
}

// Accepts any index: -1 means the current level, other negative ones the first level, and those
// past the end the last. With five levels, 7 gives index 4 and -3 gives index 0. An empty table
// yields a shared default entry, so callers need no check.
const SuperSlider_LevelSetting& SuperSlider_LevelTable::Setting(int32_t index) const {
    static const SuperSlider_LevelSetting kNoLevel;
    if (levels.empty()) return kNoLevel;
    // This has to come before the negative test, which would otherwise turn -1 into the first
    // level.
    if (index == -1) index = currentLevel;
    if (index < 0) index = 0;
    return levels[std::min(size_t(index), levels.size() - 1)];
}

// Because Setting returns the last entry for higher indexes too, this changes the strings of all
// levels from there on. An empty table is left alone.
void SuperSlider_LevelTable::SetLastAvailableStrings(const std::vector<int32_t>& strings) {
    if (!levels.empty()) levels.back().availableStrings = strings;
}

// Reads the board's tuning values and its three lists. A missing value or list is logged and
// tolerated, while a number that is present but not finite refuses the file.
bool SuperSlider_BoardTuning::Read(const TiXmlElement* root, const char* path) {
    // The lists are emptied before the root is checked, so a failed read leaves no entries from an
    // earlier file.
    bubbleLevels.clear();
    distortionLevels.clear();
    growUpTimes.clear();
    if (root == nullptr) return false;
    const TiXmlElement* game = root->FirstChildElement("GameConfig");
    bool present = false;
    const char* text = ElementText(game, "SpawnMostColorCubePossibility", present);
    if (!present) {
        TOV_LOG(tov::kLogErr2, "%s: SpawnMostColorCubePossibility is missing, 0 used", path);
    } else if (!ReadReal(text, path, "SpawnMostColorCubePossibility",
                         spawnMostColourProbability)) {
        return false;
    }
    // MakeCube compares this with a random number from the unit range, so it is held between 0 and
    // 1.
    spawnMostColourProbability = Clamp01(spawnMostColourProbability);
    text = ElementText(game, "NewArrivalIdleTime", present);
    if (!present) {
        TOV_LOG(tov::kLogErr2, "%s: NewArrivalIdleTime is missing, 0 used", path);
    } else if (!ReadReal(text, path, "NewArrivalIdleTime", newArrivalIdleTime)) {
        return false;
    }
    // Reports success for any text, so the two integer lists cannot cause a refusal.
    auto readInteger = [](const char* value, int32_t& slot) {
        slot = minigames::ReadDecimalInt(value);
        return true;
    };
    // ReadList returns nothing, so the real reader notes a failure in this flag, which becomes the
    // result. Later entries are still read and logged.
    bool finite = true;
    auto readReal = [&](const char* value, float& slot) {
        if (minigames::ReadFiniteFloat(value, slot)) return true;
        TOV_LOG(tov::kLogErr2, "%s: a GrowUpTime is not a finite number, the file is refused",
                path);
        finite = false;
        return false;
    };
    ReadList(root, path, "BubbleLevel", "Level", "min_block_number", bubbleLevels, readInteger);
    ReadList(root, path, "DistortionLevel", "Level", "min_block_number", distortionLevels,
             readInteger);
    ReadList(root, path, "GrowUpTime", "Time", "time", growUpTimes, readReal);
    return finite;
}

namespace superslider {

// Fills the configuration from the GameConfig element and refuses the file at the first missing or
// unusable setting. Values are stored as they are read, so after false the configuration may be
// partly overwritten.
bool ReadGameSettings(const TiXmlElement* root, const char* path, SuperSlider_GameConfig& config,
                      float& centerScoreDisappearTime) {
    const TiXmlElement* game = root != nullptr ? root->FirstChildElement("GameConfig") : nullptr;
    if (game == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no SuperSlider/GameConfig", path);
        return false;
    }
    for (const SettingKey& key : kSettings) {
        bool present = false;
        const char* text = ElementText(game, key.name, present);
        if (!present) {
            TOV_LOG(tov::kLogErr2, "%s: %s is missing, the file is refused", path, key.name);
            return false;
        }
        if (key.integer != nullptr) {
            // The value is reduced before it is stored, so the limit checks further down see the
            // number the board would work with.
            config.*key.integer = minigames::Modulo16(minigames::ReadDecimalInt(text));
        } else if (!ReadReal(text, path, key.name, config.*key.real)) {
            return false;
        }
    }
    // Read apart from the table because it goes to a separate output, and the rows can point only
    // at members of the configuration.
    bool present = false;
    const char* text = ElementText(game, "CenterScoreDisappearTime", present);
    if (!present) {
        TOV_LOG(tov::kLogErr2, "%s: CenterScoreDisappearTime is missing, the file is refused",
                path);
        return false;
    }
    if (!ReadReal(text, path, "CenterScoreDisappearTime", centerScoreDisappearTime)) return false;
    // The grid has 30 columns, 20 rows and 10 bottom rows (one for the row
    // being pushed in): a larger board has no cells.
    const struct {
        const char* name;
        int32_t value;
        int32_t limit;
    } kLimits[] = {{"ColumnNumber", config.columnNumber, SuperSlider_GameConfig::kMaxColumns},
                   {"RowNumber", config.rowNumber, SuperSlider_GameConfig::kMaxRows},
                   {"PreRowNumber", config.preRowNumber, SuperSlider_GameConfig::kMaxPreRows}};
    // A value equal to its limit is accepted; one above it refuses the whole file instead of being
    // cut down.
    for (const auto& limit : kLimits) {
        if (limit.value > limit.limit) {
            TOV_LOG(tov::kLogErr2, "%s: %s %d is past the board's %d, the file is refused", path,
                    limit.name, limit.value, limit.limit);
            return false;
        }
    }
    return true;
}

// The flag changes the file name and not the folder.
tov::utf8string ConfigPath(bool bass) {
    return minigames::ConfigPath("TQAssets/TQ_ZazoDoror/SuperSlider/",
                                 bass ? "SuperSlider_BassConfig.xml" : "SuperSlider_Config.xml");
}

// Splits comma-separated text into integers. Null gives an empty list, while any other text gives
// at least one value, because the piece after the last comma is read even when it is empty. So
// "1,3" gives two values and "1,3," gives three.
std::vector<int32_t> ReadIntegerList(const char* text) {
    std::vector<int32_t> values;
    if (text == nullptr) return values;
    const std::string all(text);
    size_t start = 0;
    while (true) {
        const size_t comma = all.find(',', start);
        const std::string piece = all.substr(start, comma == std::string::npos ? std::string::npos
                                                                               : comma - start);
        // Checked before each push, so the log line appears when a further piece really exists
        // beyond the limit. The values read so far are kept.
        if (values.size() == SuperSlider_BoardTuning::kMaxEntries) {
            TOV_LOG(tov::kLogErr2, "a list of more than %u values, the rest ignored",
                    unsigned(SuperSlider_BoardTuning::kMaxEntries));
            break;
        }
        values.push_back(minigames::ReadDecimalInt(piece.c_str()));
        // No comma means this was the last piece. The test follows the push so that this piece is
        // kept too.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return values;
}

}  // namespace superslider
