// The benchmarker game ("TQGame_Benchmarker" or "Benchmarker"): a game that
// plays nothing but measures note detection offline. On "BenchmarkSong" it
// runs a recorded take through the detection host of its input on a worker
// and shows the progress and report through its movie's main text.
//
// Main thread only; the job it owns says which of its parts the worker
// touches.
#pragma once

#include <cstdint>

#include "game/play/Benchmarker.h"
#include "game/play/Game.h"

class TQGame_Benchmarker : public TQGame {
public:
    TQGame_Benchmarker() = default;
    ~TQGame_Benchmarker() override;

    bool DoGameSupportInGameMenu() override { return true; }
    bool RefreshArrangement() override { return true; }
    bool PrepareSession() override { return false; }
    void OnPlayerProfileReloaded(int32_t) override {}
    bool Start() override;
    void Stop() override;
    void Pause() override {}
    void Resume() override {}
    // "BenchmarkSong" <name> and "GetFilesOfType" <type>.
    void HandleCommand(tov::DataStream* arguments, int32_t player) override;
    bool Init() override;
    void ReadPlaybackSettings() override {}
    void Restart() override {}
    int32_t ResetVisuals() override { return kGameStepDone; }
    bool Tick() override;
    void UpdateHud() override {}
    // The session destroys the detection hosts after the unload: the worker
    // stops and the host is given back here.
    int32_t UnloadSong() override;

    // "BenchmarkSong": runs one benchmark; false when it could not start.
    bool BenchmarkSong(const char* name);
    // "GetFilesOfType": for "BenchmarkSet" the lines of "BenchmarkSet.bset",
    // else the names (without extension) of the benchmark folder's files of
    // that extension; joined with "|", backslashes turned into "/". Empty
    // for a type that is not a plain name.
    tov::utf8string GetFilesOfType(const char* type) const;

    TQBenchmarker& GetJob() { return m_job; }

private:
    // Gives the host back to its input: the detection it ran before, and no
    // stand-in device.
    void ReleaseHost();
    void Show(const tov::utf8string& text);
    void ShowStatus();

    TQBenchmarker m_job;
    tun::EntityID m_movies[2] = {0, 0};  // from the game entity at Init
    int32_t m_shownStatus = -1;
    tov::utf8string m_shownText;
    TQNoteDetectionHost* m_host = nullptr;  // marked as benchmarking while started
    int32_t m_hostModeToRestart = 0;        // the mode it ran in before; 0: it did not run
    bool m_installedDevice = false;         // the host's slot got a stand-in device
    int32_t m_hostIndex = 0;                // of m_host, to find it again at release
    int32_t m_hostSlot = 0;                 // m_host's input slot
};
