// The message factory of the minigames: asks the asset locator for a
// game's messages file and keeps the first located path; the two readers
// fill a game's message table (condition → texts) and voice-over table
// (condition → sound events) from that file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/minigames/common/ConditionalMessages.h"
#include "game/minigames/framework/MinigameServices.h"
#include "tov/Strings/utf8string.h"

constexpr uint32_t kMinigameMessageFactoryClassId = 0x7011011;

class TQMinigame_MessageFactory : public ITQMinigameMessageReceiver {
public:
    explicit TQMinigame_MessageFactory(ITQMinigameServices& services);
    // Unsubscribes, so a factory that is gone hears nothing.
    ~TQMinigame_MessageFactory() override;
    TQMinigame_MessageFactory(const TQMinigame_MessageFactory&) = delete;
    TQMinigame_MessageFactory& operator=(const TQMinigame_MessageFactory&) = delete;

    // False for an empty name. A new registration drops the former one's
    // subscription first.
    bool Register(const char* assetName, bool wait, int32_t value);
    void OnLocatedPaths(uint64_t category, const std::vector<tov::utf8string>& paths) override;

    const tov::utf8string& GetFilePath() const { return m_filePath; }
    uint64_t GetResponseCategory() const { return m_category; }

    // The located file's condition tables (TQConditionalMessages); 0 and
    // the table unchanged before the file is located.
    int32_t ReadMessageTable(TQMinigameMessageTable& table);
    int32_t ReadVoiceOverTable(TQMinigameMessageTable& table);

private:

    ITQMinigameServices& m_services;
    tov::utf8string m_assetName;
    bool m_wait = false;
    int32_t m_value = 0;
    tov::utf8string m_filePath;
    uint64_t m_category = 0;
};
