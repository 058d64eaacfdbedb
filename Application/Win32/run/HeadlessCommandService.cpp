// Sends the configured game commands once the game runs, each at its time.
#include "Application/Win32/run/HeadlessCommandService.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Application/Win32/session/music/MusicService.h"
#include "game/play/Game.h"
#include "tov/Log/Log.h"
#include "tov/Streams/DataStream.h"

// Turns a setting's text into a timed list of commands and plays that list into the current game.
// OnInit parses the text once and fails the start if it does not read. From then on OnTick walks
// the list with m_next, measuring time on the session's master clock from the first tick that saw
// the game running.
TOV_IMPLEMENT_CLASS(HeadlessCommandService, tov::ISystemService)

namespace {

constexpr double kMaxCommandSeconds = 1.0e6;

}  // namespace

HeadlessCommandService::HeadlessCommandService(const tov::utf8string& commands)
    : m_text(commands) {
    m_priority = kPriority;
}

// On false, commands still holds the items read before the bad one. Null or empty text is an error
// too, since it yields one item without a name.
bool HeadlessCommandService::ParseCommands(const char* text, std::vector<Command>& commands,
                                           tov::utf8string& error) {
    commands.clear();
    const std::string all = text != nullptr ? text : "";
    size_t begin = 0;
    for (;;) {
        // For "FreezeSong@4,UnFreezeSong@6" the first comma is at 12, so the first item is
        // "FreezeSong@4" and the next begins at 13.
        const size_t comma = all.find(',', begin);
        std::string item = all.substr(begin, comma == std::string::npos ? comma : comma - begin);
        Command command;
        // The last '@' starts the time, so an argument may hold one if a time follows: "A:b@c@2"
        // gives argument "b@c" at 2 seconds.
        const size_t at = item.rfind('@');
        if (at != std::string::npos) {
            const std::string time = item.substr(at + 1);
            char* end = nullptr;
            const double seconds = std::strtod(time.c_str(), &end);
            if (time.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0.0 ||
                seconds > kMaxCommandSeconds) {
                error = tov::utf8string(tov::utf8string::kFormatted,
                                        "\"%s\" is no time in seconds (0 to 1e6)", time.c_str());
                return false;
            }
            command.seconds = seconds;
            item.resize(at);
        }
        const size_t colon = item.find(':');
        command.name = item.substr(0, colon).c_str();
        if (colon != std::string::npos) command.argument = item.substr(colon + 1).c_str();
        if (command.name.empty()) {
            error = "a command has no name";
            return false;
        }
        commands.push_back(command);
        if (comma == std::string::npos) return true;
        begin = comma + 1;
    }
}

int32_t HeadlessCommandService::OnInit() {
    tov::utf8string error;
    if (ParseCommands(m_text.c_str(), m_commands, error)) return tov::kStepComplete;
    std::fprintf(stderr, "fretvault: Headless.Command: %s\n", error.c_str());
    TOV_LOG(tov::kLogErr0, "Headless.Command: %s", error.c_str());
    return tov::kStepFailed;
}

int32_t HeadlessCommandService::OnTick() {
    TQMusicService* session = TQMusicService::GetSession();
    TQGame* game = TQMusicService::GetCurrentGame();
    if (m_next >= m_commands.size() || session == nullptr || game == nullptr ||
        !session->IsGameRunning()) {
        return tov::kStepPending;
    }
    const double now = session->GetMasterTime();
    if (m_gameStart < 0.0) m_gameStart = now;
    // The list is not sorted: with "A@6,B@4", B waits behind A and goes out in the same tick, at 6
    // seconds.
    while (m_next < m_commands.size() && now - m_gameStart >= m_commands[m_next].seconds) {
        const Command& command = m_commands[m_next++];
        tov::DataStream arguments;
        arguments << command.name << command.argument;
        // Back to the start, so that the game reads the name first and then the argument.
        arguments.Seek(0);
        TOV_LOG(tov::kLogLvl0, "headless: command %s(%s)", command.name.c_str(),
                command.argument.c_str());
        game->HandleCommand(&arguments, 0);
    }
    return tov::kStepPending;
}
