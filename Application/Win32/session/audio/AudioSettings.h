// The [Audio] keys of "Fretvault.ini" and what they change in the sound
// engine's start-up and the instrument's capture. Values are outside input:
// each is brought into its range where it is read.
//
// Main thread, at start-up.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

struct AuPlatformInitSettings;

struct TQAudioSettings {
    bool enableMicrophone = false;       // EnableMicrophone: a microphone may be a capture input
    uint16_t latencyBuffers = 4;         // LatencyBuffer: 256-frame buffers kept queued, 1..16
    bool exclusiveMode = true;           // ExclusiveMode: try the exclusive formats first
    bool forceWdm = false;               // ForceWDM: capture through the second host interface
    bool forceDirectXSink = false;       // ForceDirectXSink: the ring sink only
    bool dumpAudioLog = false;           // DumpAudioLog: write "audiodump.txt"
    uint32_t maxOutputBufferFrames = 0;  // MaxOutputBufferSize: 0 = no cap
    bool forceDefaultPlaybackDevice = false;  // ForceDefaultPlaybackDevice
    tov::utf8string instrumentDevice;         // InstrumentDevice: part of a capture device's name
    // LatencyOffsetMs: milliseconds the player's signal lags beyond what
    // the streams report (negative: less), -1000..1000; a value that is no
    // number or out of range is refused (latencyOffsetError says why).
    double latencyOffsetMs = 0.0;
    tov::utf8string latencyOffsetError;
};

inline constexpr double kMostLatencyOffsetMs = 1000.0;

// The settings of the file (an operating-system path); the defaults for a
// missing file or key.
TQAudioSettings ReadAudioSettings(const char* path);
// The settings of "Fretvault.ini" beside the executable.
TQAudioSettings ReadProgramAudioSettings();

// The output's part: queued buffers (capped by the output buffer's cap),
// exclusive formats, the ring sink, the system's default device.
void ApplyAudioSettings(const TQAudioSettings& audio, AuPlatformInitSettings& platform);
