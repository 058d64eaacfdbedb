// The message factory and its two table readers.
#include "game/minigames/framework/MessageFactory.h"

TQMinigame_MessageFactory::TQMinigame_MessageFactory(ITQMinigameServices& services)
    : m_services(services) {}

TQMinigame_MessageFactory::~TQMinigame_MessageFactory() {
    if (m_category != 0) m_services.Unsubscribe(this, m_category);
}

// The category is stored and subscribed before the request goes out, so an answer delivered during
// LocateAsset still finds its receiver. The path from an earlier registration stays in place until
// a new answer replaces it.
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

// Answers to a category that Register has since replaced are dropped here, and an empty answer
// keeps the path already held. Slashes become backslashes, so "a/b.xml" is stored as "a\b.xml".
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
    return TQConditionalMessages::LoadFromXml(m_services, m_filePath.c_str(), table);
}

int32_t TQMinigame_MessageFactory::ReadVoiceOverTable(TQMinigameMessageTable& table) {
    return TQConditionalMessages::LoadVOsFromXml(m_services, m_filePath.c_str(), table);
}
