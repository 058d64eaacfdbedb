// With "Headless.Command=<name>:<argument>": sends that game command to the
// current game once it runs, as the scripts would from a menu (the
// benchmarker's "BenchmarkSong:<benchmark>", for one).
#pragma once

#include <cstdint>

#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

class HeadlessCommandService : public tov::ISystemService {
    TOV_DECLARE_CLASS(HeadlessCommandService, 0x0100FFF4)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // After the headless flow (950), which starts the game.
    static constexpr int32_t kPriority = 940;

    // The setting's text: the command's name, then ':' and its argument
    // (none without a ':').
    explicit HeadlessCommandService(const tov::utf8string& command);

    int32_t OnInit() override { return tov::kStepComplete; }
    int32_t OnTick() override;
    const char* GetDisplayName() const override { return "HeadlessCommand"; }

private:
    tov::utf8string m_name;
    tov::utf8string m_argument;
    bool m_sent = false;
};
