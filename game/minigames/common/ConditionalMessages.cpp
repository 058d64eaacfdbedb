// The readers of the minigames' condition tables.
#include "game/minigames/common/ConditionalMessages.h"

#include "game/minigames/framework/MinigameServices.h"
#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"

namespace TQConditionalMessages {
namespace {

// Texts of a condition beyond this many are dropped: a table is a handful
// of lines a condition, and a runaway file must not grow the game's tables.
constexpr size_t kMaxConditionTexts = 10000;
// Matched as an exact, case-sensitive run of 11 characters. It must not be empty: an empty pattern
// matches at every position, and the loop in ReplaceGamertag would not end.
const std::string kGamertag = "$(GAMERTAG)";

// Shared by both loaders, which differ only in element names and in whether texts are localized.
// The early returns come before the table is touched. The result counts sections read, not keys:
// two sections with the same condition count as 2 but leave one entry.
int32_t ReadTable(ITQMinigameServices& services, const char* path, TQMinigameMessageTable& table,
                  const char* section, const char* item, bool localize) {
    if (path == nullptr || path[0] == 0) return 0;
    tov::utf8string text;
    if (!services.ReadTextFile(path, text)) return 0;
    TiXmlDocument document;
    if (!tov::ParseXmlText(document, text.c_str(), path)) return 0;
    const TiXmlElement* root = document.FirstChildElement("root");
    if (root == nullptr) return 0;
    int32_t sections = 0;
    for (const TiXmlElement* element = root->FirstChildElement(section); element != nullptr;
         element = element->NextSiblingElement(section)) {
        const char* condition = element->Attribute("condition");
        std::vector<std::string> texts;
        bool dropped = false;
        for (const TiXmlElement* line = element->FirstChildElement(item); line != nullptr;
             line = line->NextSiblingElement(item)) {
            if (texts.size() >= kMaxConditionTexts) {
                dropped = true;
                break;
            }
            // An element without text is kept as an empty string, so the entries after it keep
            // their index; GeeseMessageSound finds a message's audio entry by that index.
            std::string value = line->GetText() != nullptr ? line->GetText() : "";
            if (localize) {
                // The placeholder is looked for in the file's own text, so one that appears only
                // in the localized result is left as it is.
                value = value.find(kGamertag) != std::string::npos
                            ? ReplaceGamertag(services, value)
                            : std::string(services.Localize(tov::utf8string(value.c_str())).c_str());
            }
            texts.push_back(std::move(value));
        }
        if (dropped) {
            TOV_LOG(tov::kLogErr2, "%s: condition %s has more than %zu texts, the rest dropped", path,
                    condition != nullptr ? condition : "", kMaxConditionTexts);
        }
        // Sections without a condition share the empty key, the last one winning. A section
        // without items stores an empty list, which also replaces an earlier full one.
        table[condition != nullptr ? condition : ""] = std::move(texts);
        ++sections;
    }
    return sections;
}

}  // namespace

int32_t LoadFromXml(ITQMinigameServices& services, const char* path, TQMinigameMessageTable& table) {
    return ReadTable(services, path, table, "messages", "message", true);
}

int32_t LoadVOsFromXml(ITQMinigameServices& services, const char* path,
                       TQMinigameMessageTable& table) {
    return ReadTable(services, path, table, "VOs", "VO", false);
}

// With the name "Al", "Hi $(GAMERTAG)!" matches at 3, becomes "Hi Al!" and the search resumes at
// 5.
std::string ReplaceGamertag(ITQMinigameServices& services, const std::string& text) {
    tov::utf8string player;
    if (!services.GetPlayerName(player)) player = "Nobody";
    const std::string name = player.c_str();
    std::string result = text;
    // Scanning on after each inserted name keeps a name that itself holds
    // the placeholder from being replaced again.
    for (size_t at = result.find(kGamertag); at != std::string::npos;
         at = result.find(kGamertag, at + name.size())) {
        result.replace(at, kGamertag.size(), name);
    }
    return result;
}

}  // namespace TQConditionalMessages
