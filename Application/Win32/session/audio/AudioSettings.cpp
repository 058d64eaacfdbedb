// The [Audio] keys of the settings file.
#include "Application/Win32/session/audio/AudioSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Application/Win32/startup/SettingsFile.h"
#include "audio/engine/core/AuSettings.h"
#include "platform/profile/PrivateProfile.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Files/NativePath.h"
#include "tov/Math/ValueText.h"

namespace {

// Reads the settings file into a TQAudioSettings and carries its output part over to the engine's
// platform settings. ReadProgramAudioSettings builds the path beside the executable and hands it
// to ReadAudioSettings, which starts from the struct's defaults and bounds the numbers as it reads
// them. ApplyAudioSettings then works from the struct alone.
constexpr const char* kSection = "Audio";
constexpr int32_t kBufferFrames = 256;
// The PortAudio sink's ring holds no more.
constexpr int32_t kMostLatencyBuffers = 16;

// The default goes in as 1 or 0 and comes back for a missing key; a nonzero number means true.
bool ReadFlag(const char* key, bool fallback, const char* path) {
    return win32::GetPrivateProfileIntA(kSection, key, fallback ? 1 : 0, path) != 0;
}

}  // namespace

TQAudioSettings ReadAudioSettings(const char* path) {
    TQAudioSettings audio;
    if (path == nullptr) return audio;
    audio.enableMicrophone = ReadFlag("EnableMicrophone", audio.enableMicrophone, path);
    // Clamped as a 32-bit number before it is narrowed: 65537 becomes 16, while narrowing first
    // would make it 1.
    audio.latencyBuffers = uint16_t(std::clamp<int32_t>(
        win32::GetPrivateProfileIntA(kSection, "LatencyBuffer", audio.latencyBuffers, path), 1,
        kMostLatencyBuffers));
    audio.exclusiveMode = ReadFlag("ExclusiveMode", audio.exclusiveMode, path);
    audio.forceWdm = ReadFlag("ForceWDM", audio.forceWdm, path);
    audio.forceDirectXSink = ReadFlag("ForceDirectXSink", audio.forceDirectXSink, path);
    audio.dumpAudioLog = ReadFlag("DumpAudioLog", audio.dumpAudioLog, path);
    // A negative number becomes 0, which means no cap; cast directly, -1 would turn into
    // 4294967295.
    audio.maxOutputBufferFrames = uint32_t(
        std::max(0, win32::GetPrivateProfileIntA(kSection, "MaxOutputBufferSize", 0, path)));
    audio.forceDefaultPlaybackDevice =
        ReadFlag("ForceDefaultPlaybackDevice", audio.forceDefaultPlaybackDevice, path);
    char device[256] = {};
    win32::GetPrivateProfileStringA(kSection, "InstrumentDevice", "", device, sizeof device, path);
    audio.instrumentDevice = device;
    char offset[64] = {};
    win32::GetPrivateProfileStringA(kSection, "LatencyOffsetMs", "", offset, sizeof offset, path);
    double milliseconds = 0.0;
    // Empty text skips the check and keeps 0.0. The finite test is needed because a NaN would pass
    // the comparison with the limit.
    if (offset[0] != '\0' &&
        (!tov::ParseFloat64(offset, milliseconds) || !std::isfinite(milliseconds) ||
         std::fabs(milliseconds) > kMostLatencyOffsetMs)) {
        char reason[160];
        std::snprintf(reason, sizeof reason,
                      "[Audio] LatencyOffsetMs=%s is no number of milliseconds from -1000 to 1000",
                      offset);
        audio.latencyOffsetError = reason;
        milliseconds = 0.0;
    }
    audio.latencyOffsetMs = milliseconds;
    return audio;
}

TQAudioSettings ReadProgramAudioSettings() {
    char folder[tov::File::kMaxPath * 4];
    // Without the executable's folder there is no file to read, so the defaults apply.
    if (!tov::FilePath::GetExecutableDirectory(folder, sizeof(folder))) return TQAudioSettings();
    const tov::utf8string path =
        tov::ToNativePath((tov::utf8string(folder) + kSettingsFileName).c_str());
    return ReadAudioSettings(path.c_str());
}

void ApplyAudioSettings(const TQAudioSettings& audio, AuPlatformInitSettings& platform) {
    int32_t buffers = audio.latencyBuffers;
    // The cap counts frames; it never leaves the output without a buffer.
    if (audio.maxOutputBufferFrames > 0) {
        // The cap is turned into whole buffers and can only lower the count: with 4 buffers asked
        // for, a cap of 600 frames gives 600 / 256 = 2, and a cap of 100 gives 1. Limiting the cap
        // to 1u << 20 keeps it within int32_t.
        buffers = std::min<int32_t>(
            buffers,
            std::max<int32_t>(1, int32_t(std::min<uint32_t>(audio.maxOutputBufferFrames, 1u << 20) /
                                         kBufferFrames)));
    }
    // Clamped again, since the struct need not come from ReadAudioSettings.
    platform.refillBufferCount = uint16_t(std::clamp(buffers, 1, kMostLatencyBuffers));
    platform.exclusiveOutput = audio.exclusiveMode;
    platform.forceDirectSound = audio.forceDirectXSink;
    // The system's own default device answers to the name "default".
    if (audio.forceDefaultPlaybackDevice) {
        std::snprintf(platform.outputDeviceName, sizeof platform.outputDeviceName, "%s", "default");
    }
}
