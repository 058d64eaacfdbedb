// Sends the configured game command once the game runs.
#include "Application/Win32/headless/HeadlessCommandService.h"

#include <string>

#include "Application/Win32/session/MusicService.h"
#include "game/play/Game.h"
#include "tov/Log/Log.h"
#include "tov/Streams/DataStream.h"

// Splits the configured text into a command name and argument once, then polls each tick until a
// game is running and sends it the command a single time.
TOV_IMPLEMENT_CLASS(HeadlessCommandService, tov::ISystemService)

HeadlessCommandService::HeadlessCommandService(const tov::utf8string& command) {
    m_priority = kPriority;
    const std::string text = command.c_str();
    // Only the first colon splits: "A:b:c" gives the name "A" and the argument "b:c". Without one,
    // substr takes the whole text as the name.
    const size_t colon = text.find(':');
    m_name = text.substr(0, colon).c_str();
    if (colon != std::string::npos) m_argument = text.substr(colon + 1).c_str();
}

int32_t HeadlessCommandService::OnTick() {
    if (m_sent) return tov::kStepPending;
    TQMusicService* session = TQMusicService::GetSession();
    TQGame* game = TQMusicService::GetCurrentGame();
    if (session == nullptr || game == nullptr || !session->IsGameRunning()) {
        return tov::kStepPending;
    }
    // Set before the command is handled, so a tick arriving during HandleCommand cannot send it
    // twice.
    m_sent = true;
    tov::DataStream arguments;
    arguments << m_name << m_argument;
    // Back to the start, so the game reads the name first, then the argument.
    arguments.Seek(0);
    TOV_LOG(tov::kLogLvl0, "headless: command %s(%s)", m_name.c_str(), m_argument.c_str());
    game->HandleCommand(&arguments, 0);
    return tov::kStepPending;
}
