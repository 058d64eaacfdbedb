// The message factory and its two table readers.
#include "game/minigames/framework/MessageFactory.h"

#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"

namespace {

// Texts of a section beyond this many are dropped: a table is a handful
// of lines a condition.
constexpr size_t kMaxConditionTexts = 10000;

}  // namespace

TQMinigame_MessageFactory::TQMinigame_MessageFactory(ITQMinigameServices& services)
    : m_services(services) {}

TQMinigame_MessageFactory::~TQMinigame_MessageFactory() {
    if (m_category != 0) m_services.Unsubscribe(this, m_category);
}

bool TQMinigame_MessageFactory::Register(const char* assetName, bool wait, int32_t value) {
    if (assetName == nullptr || assetName[0] == 0) return false;
    if (m_category != 0) m_services.Unsubscribe(this, m_category);
    m_assetName = assetName;
    m_wait = wait;
    m_value = value;
    m_category = m_services.MakeResponseCategory();
    m_services.Subscribe(this, m_category);
    m_services.LocateAsset(assetName, m_category, wait, value);
    return true;
}

void TQMinigame_MessageFactory::OnLocatedPaths(uint64_t category,
                                               const std::vector<tov::utf8string>& paths) {
    if (category != m_category || category == 0 || paths.empty()) return;
    std::string path = paths.front().c_str();
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    m_filePath = path.c_str();
}

int32_t TQMinigame_MessageFactory::ReadMessageTable(TQMinigameMessageTable& table) {
    return ReadTable(table, "messages", "message", true);
}

int32_t TQMinigame_MessageFactory::ReadVoiceOverTable(TQMinigameMessageTable& table) {
    return ReadTable(table, "VOs", "VO", false);
}

int32_t TQMinigame_MessageFactory::ReadTable(TQMinigameMessageTable& table, const char* section,
                                             const char* item, bool localize) {
    if (m_filePath.empty()) return 0;
    tov::utf8string text;
    if (!m_services.ReadTextFile(m_filePath.c_str(), text)) return 0;
    TiXmlDocument document;
    if (!tov::ParseXmlText(document, text.c_str(), m_filePath.c_str())) return 0;
    const TiXmlElement* root = document.FirstChildElement("root");
    if (root == nullptr) return 0;
    tov::utf8string player;
    if (!m_services.GetPlayerName(player)) player = "Nobody";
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
            std::string value = line->GetText() != nullptr ? line->GetText() : "";
            if (localize) {
                const std::string tag = "$(GAMERTAG)";
                if (value.find(tag) != std::string::npos) {
                    for (size_t at = value.find(tag); at != std::string::npos;
                         at = value.find(tag, at + std::string(player.c_str()).size())) {
                        value.replace(at, tag.size(), player.c_str());
                    }
                } else {
                    value = m_services.Localize(tov::utf8string(value.c_str())).c_str();
                }
            }
            texts.push_back(value);
        }
        if (dropped) {
            TOV_LOG(tov::kLogErr2, "%s: condition %s has more than %zu texts, the rest dropped",
                    m_filePath.c_str(), condition != nullptr ? condition : "", kMaxConditionTexts);
        }
        table[condition != nullptr ? condition : ""] = std::move(texts);
        ++sections;
    }
    return sections;
}
