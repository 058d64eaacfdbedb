// Starts the sound engine with the program and stops it at the end: its
// memory manager, its stream manager and the engine itself, on the game's
// default settings changed by the player's [Audio] settings of
// "Fretvault.ini", then registers the game's plug-ins. Each frame it closes
// the game thread's batch of commands and reports device problems that the
// audio thread left for the game.
#pragma once

#include <cstdint>

#include "tov/Services/ISystemService.h"

class SoundEngineService : public tov::ISystemService {
    TOV_DECLARE_CLASS(SoundEngineService, 0x0100FFF1)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Game objects of the instrument inputs 0-3, from this id up.
    static constexpr uint32_t kFirstInputObject = 0x100;

    SoundEngineService() = default;
    ~SoundEngineService() override;

    int32_t OnInit() override;
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "SoundEngineService"; }

private:
    void Stop();

    bool m_ownsMemoryManager = false;
    bool m_ownsStreamManager = false;
    bool m_started = false;
    bool m_ownsAudioLog = false;  // "DumpAudioLog" opened it
};

// The sound output follows the game window's focus: released when the window
// goes to the background, restored when it comes back.
void SoundFollowsWindowFocus(bool active);
