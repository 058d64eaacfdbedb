// A WAV file as the instrument of a headless run ("Headless.Input=<wav>").
//
// The file sits in capture slot 0 of the sound-input manager as a device that
// reports an instrument, so the players' input table gives the slot code 0
// and a game's input 0 finds host 0. Nothing paces the file on its own: each
// frame the feeder service hands the slot's host the whole analysis hops of
// samples up to the song's play position (the file's time is the song's,
// and the hops lie on its grid), then waits until the host has analysed them. The program runs in
// frames of 16 ms on a stepped clock, so what is detected, and when, does not depend on the
// machine.
//
// Main thread only; the host's detection thread is met through its atomics.
#pragma once

#include <cstdint>

#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

class WavFileCapture;

// Loads the file and places it in capture slot 0, started and waiting for
// the feeder. A file that cannot be read, or that is not 48 kHz mono, leaves
// the slot as it was and answers false with the reason in `error`.
bool InstallHeadlessInput(const char* path, tov::utf8string& error);

class HeadlessInputService : public tov::ISystemService {
    TOV_DECLARE_CLASS(HeadlessInputService, 0x0100FFF5)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // After the audio service (1100) has moved the song on, before the
    // session (1000), whose game reads the song's position in its tick.
    static constexpr int32_t kPriority = 1050;
    // A frame lasts three of the sound engine's 256-frame buffers at 48 kHz:
    // a song posted in one frame starts exactly on the next frame's time,
    // and its play position moves on in whole frames, as on the clock.
    static constexpr uint32_t kFrameMs = 16;
    // How long a frame waits for the detection thread at most, wall clock:
    // only a stalled host ever reaches it.
    static constexpr double kAnalysisWaitSeconds = 5.0;

    // Switches the process to the stepped clock (precise time and the
    // multimedia timer); the destructor gives the system clocks back.
    HeadlessInputService();
    ~HeadlessInputService() override;

    int32_t OnInit() override { return tov::kStepComplete; }
    // Feeds and waits, then steps the clock by one frame.
    int32_t OnTick() override;
    // Empties the slot: the file's capture must go before the memory it was
    // made from.
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "HeadlessInput"; }

    // The samples of the file handed to slot 0 so far.
    uint64_t GetFedSamples() const { return m_fed; }

private:
    void Feed();
    void WaitForAnalysis();
    void StepClock();

    uint64_t m_fed = 0;
    uint64_t m_frames = 0;        // frames stepped since the clock was taken over
    uint32_t m_timerStart = 0;    // multimedia time when the clock was taken over
    bool m_waitExceeded = false;  // logged once
};
