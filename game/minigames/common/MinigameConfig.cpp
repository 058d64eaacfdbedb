// The configuration readers of the minigames.
#include "game/minigames/common/MinigameConfig.h"

#include <cstdio>
#include <string>

#include "game/minigames/common/MinigameNumbers.h"
#include "game/minigames/framework/MinigameScoreTable.h"
#include "game/minigames/framework/MinigameServices.h"
#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"

namespace minigames {
namespace {

// Builds configuration paths, picks a player's file and tone, and reads game settings and default
// high scores from XML into storage the caller owns. Both readers load through LoadDocument, which
// answers false alike for a file that cannot be read and one that does not parse. Values are
// written as they are met, so a reading that stops early keeps what it has stored. Number texts go
// through the ReadDecimal functions, where text without a leading number gives 0 and not the
// default.
bool LoadDocument(ITQMinigameServices& services, const char* path, TiXmlDocument& document) {
    tov::utf8string text;
    if (!services.ReadTextFile(path, text)) return false;
    return tov::ParseXmlText(document, text.c_str(), path);
}

// Makes a missing element and an empty one read the same, as "". In ReadGameConfig a key that is
// present but empty therefore counts as read and stores 0.
const char* TextOf(const TiXmlElement* element) {
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

}  // namespace

tov::utf8string ConfigPath(const char* folder, const char* file) {
    // Nothing is put between folder and file, so the folder must end with its own separator:
    // "Games/A/" and "b.xml" give "Data\Games\A\b.xml".
    std::string path = std::string("Data\\") + folder + file;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return tov::utf8string(path.c_str());
}

ConfigChoice ChooseConfig(int32_t guitarClass, bool guitarSimulated, const char* gameName) {
    ConfigChoice choice;
    std::string tone = std::string("MiniGame_") + gameName;
    // Simulation matters only for bass, where it replaces the whole tone name. For "SuperSlider" a
    // real bass gets "MiniGame_SuperSlider_Bass", a simulated one "Emulated_Bass", and any other
    // class "MiniGame_SuperSlider".
    if (guitarClass == 2) {
        choice.bassFile = true;
        tone = guitarSimulated ? std::string("Emulated_Bass") : tone + "_Bass";
    }
    choice.toneName = tone.c_str();
    return choice;
}

int32_t ReadGameConfig(ITQMinigameServices& services, const char* path, const char* section,
                       const std::vector<ConfigKey>& keys) {
    const char* firstKey = keys.empty() ? "" : keys.front().name;
    TiXmlDocument document;
    if (!LoadDocument(services, path, document)) {
        TOV_LOG(tov::kLogErr2, "%s: no readable configuration, %s and later keep defaults", path,
                firstKey);
        return 0;
    }
    const TiXmlElement* game = document.FirstChildElement(section);
    const TiXmlElement* config = game != nullptr ? game->FirstChildElement("GameConfig") : nullptr;
    if (config == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no %s/GameConfig, %s and later keep defaults", path, section,
                firstKey);
        return 0;
    }
    int32_t read = 0;
    for (const ConfigKey& key : keys) {
        const TiXmlElement* element = config->FirstChildElement(key.name);
        if (element == nullptr) {
            TOV_LOG(tov::kLogErr2, "%s: no key %s, it and later keys keep defaults", path,
                    key.name);
            // Stopping here makes the result the length of the prefix that was read. With keys A,
            // B, C and no B in the file, the answer is 1 and C keeps its default even if the file
            // has it.
            break;
        }
        if (key.integer != nullptr) *key.integer = ReadDecimalInt(TextOf(element));
        if (key.real != nullptr) *key.real = ReadDecimalFloat(TextOf(element));
        ++read;
    }
    return read;
}

bool ReadDefaultLeaderboard(ITQMinigameServices& services, const char* path,
                            TQMinigameScoreTable& table, int32_t& achievementScore) {
    // Done before loading, so the table holds its placeholder rows even when the answer is false.
    table.ResetRows();
    TiXmlDocument document;
    if (!LoadDocument(services, path, document)) return false;
    const TiXmlElement* board = document.FirstChildElement("DefaultLeaderboard");
    if (board == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no DefaultLeaderboard, the default table stays", path);
        return false;
    }
    if (const char* achievement = board->Attribute("AchievementScore")) {
        achievementScore = ReadDecimalInt(achievement);
    }
    for (int32_t n = 10; n >= 1; --n) {
        char rank[16];
        std::snprintf(rank, sizeof rank, "Rank%d", n);
        const TiXmlElement* row = board->FirstChildElement(rank);
        // Unlike a missing game key, a missing rank does not end the reading; its row keeps the
        // placeholder values.
        if (row == nullptr) continue;
        const size_t index = size_t(10 - n);
        if (const char* name = row->Attribute("Name")) table.names[index] = name;
        for (int32_t c = 0; c < TQMinigameScoreTable::kColumns; ++c) {
            const tov::utf8string& column = table.columnNames[size_t(c)];
            // A column without a name has no attribute to look for, so its values stay as they
            // were.
            if (column.empty()) continue;
            if (const char* value = row->Attribute(column.c_str()))
                table.columns[size_t(c)][index] = ReadDecimalInt(value);
        }
    }
    return true;
}

}  // namespace minigames
