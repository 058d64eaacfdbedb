// With "Headless.Command=<name>:<argument>": sends that game command to the
// current game once it runs, as the scripts would from a menu (the
// benchmarker's "BenchmarkSong:<benchmark>", for one). Several commands are
// separated by commas, and "@<seconds>" after one sends it that long after
// the game began to run ("FreezeSong@4,UnFreezeSong@6"); each is sent once,
// in the order given.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

class HeadlessCommandService : public tov::ISystemService {
    TOV_DECLARE_CLASS(HeadlessCommandService, 0x0100FFF4)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // After the headless flow (950), which starts the game.
    static constexpr int32_t kPriority = 940;

    struct Command {
        tov::utf8string name;
        tov::utf8string argument;  // empty without a ':'
        double seconds = 0.0;      // after the game began to run
    };

    // The setting's text, read by ParseCommands.
    explicit HeadlessCommandService(const tov::utf8string& commands);

    // The commands of the setting's text; false (with the reason) for an
    // empty command or a time that is no number of seconds from 0 to 1e6.
    static bool ParseCommands(const char* text, std::vector<Command>& commands,
                              tov::utf8string& error);

    // Fails the start when the setting does not read.
    int32_t OnInit() override;
    int32_t OnTick() override;
    const char* GetDisplayName() const override { return "HeadlessCommand"; }

private:
    tov::utf8string m_text;
    std::vector<Command> m_commands;
    size_t m_next = 0;         // the first command not sent
    double m_gameStart = -1.0;  // master time the game was first seen running
};
