// The geese game's configuration reader.
#include "game/minigames/geese/GeeseConfig.h"

#include <cstring>
#include <string>

#include "game/minigames/common/MinigameConfig.h"
#include "game/minigames/common/MinigameNumbers.h"
#include "game/minigames/framework/MinigameServices.h"
#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"

namespace {

// A time or speed of "root": kept as it was when the text is not a finite,
// non-negative number.
void ReadDuration(const TiXmlElement* root, const char* name, const char* path, float& slot) {
    // The reading goes into a local, so a failed or negative one leaves the slot untouched. Zero
    // passes the test and is stored.
    float value = 0.0f;
    if (!minigames::ReadFiniteFloat(root->Attribute(name), value) || value < 0.0f) {
        TOV_LOG(tov::kLogErr2, "%s: %s is not a finite time or speed, %g kept", path, name,
                double(slot));
        return;
    }
    slot = value;
}

// The ","-separated pieces (empty ones dropped) read as decimal integers,
// those in [least, most] kept, at most the configuration's limit.
std::vector<int32_t> ReadList(const char* text, int32_t least, int32_t most) {
    std::vector<int32_t> values;
    if (text == nullptr) return values;
    std::string piece;
    size_t pieces = 0;
    // The loop also visits the terminator, which closes the last piece just as a comma does; no
    // extra step is needed after the loop.
    for (const char* c = text;; ++c) {
        if (*c != ',' && *c != '\0') {
            piece += *c;
            continue;
        }
        // The emptiness test comes first, so an empty piece does not use up the limit, while a
        // piece that is later rejected for its range does. With 1 to 20 allowed, "0,5,,21" counts
        // three pieces and keeps 5.
        if (!piece.empty() && pieces++ < TQGeeseConfig::kMaxEntries) {
            const int32_t value = minigames::ReadDecimalInt(piece.c_str());
            if (value >= least && value <= most) values.push_back(value);
        }
        piece.clear();
        if (*c == '\0') break;
    }
    return values;
}

const char* TextOf(const TiXmlElement* element) {
    // A missing element and an element without text both become "", so callers can pass the result
    // on without a null test.
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

// At most three consecutive siblings of that name from the first one.
void ReadThresholds(const TiXmlElement* dynamic, const char* name, std::array<float, 3>& slots) {
    const TiXmlElement* element = dynamic->FirstChildElement(name);
    for (size_t i = 0; i < slots.size() && element != nullptr; ++i) {
        float value = 0.0f;
        // A slot belongs to the element's place in the row. When the second of three cannot be
        // read, slot 1 keeps its value and the third still lands in slot 2.
        if (minigames::ReadFiniteFloat(TextOf(element), value)) slots[i] = value;
        element = element->NextSiblingElement(name);
    }
}

}  // namespace

tov::utf8string GeeseConfigPath() {
    return minigames::ConfigPath("TQAssets/TQ_ZazoDoror/Geese/", "Geese_Config.xml");
}

bool ReadGeeseConfig(ITQMinigameServices& services, const char* path, TQGeeseConfig& config) {
    tov::utf8string text;
    TiXmlDocument document;
    if (!services.ReadTextFile(path, text) || !tov::ParseXmlText(document, text.c_str(), path)) {
        TOV_LOG(tov::kLogErr2, "%s: not read, the geese settings stay", path);
        return false;
    }
    const TiXmlElement* root = document.FirstChildElement("root");
    if (root == nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: no root, the geese settings stay", path);
        return false;
    }
    // Cleared once the root is known to exist: a failed load keeps the earlier levels, and a
    // repeated load replaces them instead of appending to them.
    config.levels.clear();
    ReadDuration(root, "GameTimeInit", path, config.gameTimeInit);
    ReadDuration(root, "GameTimeLimit", path, config.gameTimeLimit);
    ReadDuration(root, "GooseEscapeTime", path, config.gooseEscapeTime);
    ReadDuration(root, "GooseEscapeSpeed", path, config.gooseEscapeSpeed);
    // Written whatever the element holds, unlike the durations above, which can keep their earlier
    // value.
    config.minimumChainDisplayed =
        minigames::ReadDecimalInt(TextOf(root->FirstChildElement("MinimumChainDisplayed")));
    size_t entries = 0;
    for (const TiXmlElement* level = root->FirstChildElement("level"); level != nullptr;
         level = level->NextSiblingElement("level")) {
        // The count is compared before it is raised, so 64 entries are read and the 65th logs one
        // line and ends the loop.
        if (entries++ == TQGeeseConfig::kMaxEntries) {
            TOV_LOG(tov::kLogErr2, "%s: more than %u levels, the rest dropped", path,
                    unsigned(TQGeeseConfig::kMaxEntries));
            break;
        }
        TQGeeseLevelEntry entry;
        entry.musicLevel = minigames::ReadDecimalInt(level->Attribute("musicLevel"));
        entry.extendLevels = ReadList(level->Attribute("extendLevel"), 1, INT32_MAX);
        entry.availableFrets = ReadList(level->Attribute("availableFrets"), 1, 20);
        // The entry is stored even when both of its lists came out empty, so it keeps its place in
        // the order.
        config.levels.push_back(std::move(entry));
    }
    // Without this element both threshold arrays stay as they were.
    if (const TiXmlElement* dynamic = root->FirstChildElement("SongDynamic")) {
        ReadThresholds(dynamic, "DynamicTime", config.dynamicTimes);
        ReadThresholds(dynamic, "HighCombo", config.highCombos);
    }
    return true;
}
