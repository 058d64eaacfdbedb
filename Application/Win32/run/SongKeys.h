// The player's keys while a song plays, from the action map the highway kit
// writes (`actionmap::WriteSongKeysActionMap`): "PauseSong" pauses the song
// (its audio with it) and resumes it, "QuitSong" ends it as a quit, its
// results written, as the window's close does.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/tiv/input/InputService.h"

class SongKeys : public IInputEventObserver {
public:
    static constexpr const char* kPauseEvent = "PauseSong";
    static constexpr const char* kQuitEvent = "QuitSong";

    // Observes the service until Detach.
    explicit SongKeys(InputService* service);
    ~SongKeys() override;
    SongKeys(const SongKeys&) = delete;
    SongKeys& operator=(const SongKeys&) = delete;
    void Detach();

    void OnInputEvent(const tov::utf8string& name, int32_t appData, float value, float x, float y,
                      float z) override;

private:
    InputService* m_service;  // not counted: the manager holds it
};
