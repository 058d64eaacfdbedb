// WAV files as the instruments of a headless run: "Headless.Input=<wav>" the
// first, "Headless.Input2=<wav>" a second one; "Headless.Mic=<wav>" a singer's
// microphone.
//
// Each file sits in a capture slot of the sound-input manager (0 for the
// first, 1 for the second) as a device that reports an instrument, so the
// players' input table gives the slots codes 0 and 2 and a game's inputs
// find hosts 0 and 1. Nothing paces the files on their own: each frame the
// feeder service hands each slot's host the whole analysis hops of samples
// up to the song's play position (the file's time is the song's, and the
// hops lie on its grid), or, in a game without a song (the tuner, the
// intro), up to the time the game has run; then it waits until the hosts
// have analysed them. The program runs in frames of 16 ms on a stepped
// clock, so what is detected, and when, does not depend on the machine.
//
// Main thread only; the host's detection thread is met through its atomics.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

class WavFileCapture;

// The capture slots of the files: the two instruments', then the
// microphone's ("Headless.Mic=<wav>", a device that is no instrument, so the
// players' input table gives it code 1).
constexpr int32_t kHeadlessInputSlots = 3;
constexpr int32_t kHeadlessInstrumentSlots = 2;
constexpr int32_t kHeadlessMicrophoneSlot = 2;

// Loads the file and places it in the capture slot (0 or 1), started and
// waiting for the feeder; `setting` names the file in messages. A file that
// cannot be read, or holds no samples at a rate between 8 and 384 kHz,
// leaves the slot as it was and answers false with the reason in `error`.
// A file of several channels is mixed to one and another rate resampled to
// 48 kHz; these and a clipped recording add a line each to `notices`.
bool InstallHeadlessInput(const char* setting, const char* path, int32_t slot,
                          tov::utf8string& error, std::vector<std::string>& notices);
// An instrument take that grows while the run plays (the synthesised
// minigame player, "Headless.Player"): an empty capture in the slot, fed as
// a file's is, to which AppendHeadlessInput adds the samples played.
bool InstallHeadlessPlayerInput(int32_t slot, tov::utf8string& error);
// False without a growing take in the slot.
bool AppendHeadlessInput(int32_t slot, const float* samples, size_t count);
// Samples recorded at `rate` as the input takes them (48 kHz), each read
// between its two neighbours.
std::vector<float> ResampleToInputRate(const float* samples, size_t count, int32_t rate);
// The length of the slot's take in seconds; -1 without one.
double GetHeadlessInputSeconds(int32_t slot = 0);
// True when the slot's take holds nothing louder than -60 dB: nothing the
// player did can be heard in it. False without one: a live input may have
// been played.
bool IsHeadlessInputSilent(int32_t slot = 0);

// At least `count` of the instrument slots hold a file.
bool HeadlessInputsInstalled(int32_t count);
// Every file in the slots has been handed out to its end; false without any.
bool HeadlessInputsFinished();
// Something of this frame loads on worker threads in wall-clock time (a
// song game's load, a minigame's block, or its noteway waiting for its
// models): the stepped clock's next step lasts at least its 16 ms of wall
// clock, as a display's frame would, so a load costs the game about the
// time it takes and not 16 ms for every quick frame spent waiting for it.
// Any thread; asked afresh every frame.
void HeadlessPaceWhileLoading();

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
    // Without `feeds` there is no take: the service only steps the clock,
    // for a run that does not wait for its display ("Headless.FrameRate=0"),
    // whose song then plays as fast as its frames are made.
    explicit HeadlessInputService(bool feeds = true);
    ~HeadlessInputService() override;

    int32_t OnInit() override { return tov::kStepComplete; }
    // Feeds and waits, then steps the clock by one frame.
    int32_t OnTick() override;
    // Empties the slots: a file's capture must go before the memory it was
    // made from.
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "HeadlessInput"; }

    // The samples of the slot's file handed to its host so far.
    bool Feeds() const { return m_feeds; }
    uint64_t GetFedSamples(int32_t slot = 0) const {
        return slot >= 0 && slot < kHeadlessInputSlots ? m_fed[slot] : 0;
    }

private:
    void Feed();
    // Hands the slot's file to its host up to the sample due.
    void FeedSlot(int32_t slot, uint64_t due);
    void WaitForAnalysis(int32_t slot);
    void WaitForCrowdLoad();
    void StepClock();

    bool m_feeds = true;  // the takes of the slots are fed
    uint64_t m_fed[kHeadlessInputSlots] = {0, 0, 0};
    uint64_t m_gameFrames = 0;    // frames a game without a song has run
    // A practice game: the milliseconds the player played on while the song
    // stood waiting, and the song position of the last frame.
    uint64_t m_heldMs = 0;
    int32_t m_lastPosition = 0;
    uint64_t m_frames = 0;        // frames stepped since the clock was taken over
    std::chrono::steady_clock::time_point m_lastStep{};  // wall clock of the last step
    uint32_t m_timerStart = 0;    // multimedia time when the clock was taken over
    bool m_waitExceeded = false;  // logged once
    // Per slot, what its host had analysed when a wait for it ran out
    // (none: the most a count can be).
    uint64_t m_stalledAt[kHeadlessInputSlots] = {UINT64_MAX, UINT64_MAX, UINT64_MAX};
};
