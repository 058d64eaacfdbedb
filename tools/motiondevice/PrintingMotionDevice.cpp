/*
 * Implements a motion device that plays nothing: each buffer handed to it becomes one line of text
 * and is added to its player's totals. Registration stores the report function, clears the totals
 * and gives the engine the factory; Init then ties a device to a player, and both Mix calls run
 * into Received. The report function and the totals are globals of this file, shared by the
 * devices and PrintingMotionTotals without a lock.
 */
#include "tools/motiondevice/PrintingMotionDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "audio/engine/core/MotionMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/plugin/AuPlugin.h"

namespace fv_motion_tool {

namespace {

// What the devices of one player received since registration.
struct PlayerTotals {
    bool present = false;       // a device was made for the player
    uint32_t frames = 0;        // EndFrame calls
    uint32_t audioBuffers = 0;  // audio-derived buffers
    uint32_t audioFrames = 0;
    uint32_t motionBuffers = 0;  // motion-rate buffers
    uint32_t motionFrames = 0;
    float peak = 0.0f;  // largest magnitude of any sample
};

// Null until registration. Report then drops its lines, while the totals are still counted.
MotionReport g_report = nullptr;
PlayerTotals g_totals[CAuMotionMgr::kMaxPlayers];

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 255 characters is cut, since vsnprintf stays within the buffer and keeps one byte
// for the terminator.
std::string Format(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

void Report(const std::string& line) {
    if (g_report != nullptr) g_report(line);
}

class PrintingMotionDevice final : public AU::IAuMotionDevicePlugin {
public:
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override {
        // The device frees itself here, so nothing may touch its members after this line.
        AU::AuPluginDelete(allocator, this);
        return AU_Success;
    }
    AURESULT Reset() override { return AU_Success; }
    AURESULT GetPluginInfo(AU::AuPluginInfo& info) override {
        info = {AU::AuPluginTypeMotionDevice, false, false};
        return AU_Success;
    }
    AURESULT Init(AU::IAuPluginMemAlloc* /*allocator*/, void* /*deviceData*/, uint8_t player,
                  void* /*initData*/) override {
        // EndFrame and Received index g_totals with m_player and check nothing themselves, so a
        // number out of range has to be refused before it is stored.
        if (player >= CAuMotionMgr::kMaxPlayers) return AU_InvalidParameter;
        m_player = player;
        g_totals[player].present = true;
        Report(Format("motion device added for player %u", player));
        return AU_Success;
    }
    void MixAudioBuffer(const AuMixBuffer& buffer) override { Received(buffer, false); }
    void MixMotionBuffer(const AuMixBuffer& buffer) override { Received(buffer, true); }
    void EndFrame() override { ++g_totals[m_player].frames; }
    void Flush() override {}
    void Stop() override {}
    void SetPlayerVolume(float /*gain*/) override {}
    bool IsStarved() override { return false; }
    bool IsActive() override { return true; }
    // Two sides, as a pad's two motors.
    AuChannelMask GetFormat() override { return AuChannelMask{3}; }

private:
    void Received(const AuMixBuffer& buffer, bool motionRate) {
        PlayerTotals& totals = g_totals[m_player];
        const uint32_t channels = buffer.NumChannels();
        float peak = 0.0f;
        std::string first;
        for (uint32_t c = 0; c < channels; ++c) {
            const float* plane = buffer.Plane(c);
            // Magnitudes are compared, so samples of 0.5 and -0.8 give a peak of 0.8. Channels
            // share one peak.
            for (uint32_t f = 0; f < buffer.validFrames; ++f)
                peak = std::max(peak, std::fabs(plane[f]));
            // An empty buffer has no first sample to read. The text then stays empty and the line
            // ends in "first -"; two channels starting at 0.5 and -0.25 give "first 0.5000
            // -0.2500".
            if (buffer.validFrames != 0) first += Format(" %.4f", static_cast<double>(plane[0]));
        }
        totals.peak = std::max(totals.peak, peak);
        (motionRate ? totals.motionBuffers : totals.audioBuffers) += 1;
        (motionRate ? totals.motionFrames : totals.audioFrames) += buffer.validFrames;
        Report(Format("motion player %u: %s buffer of %u frames x %u channels, peak %.4f, first%s",
                      m_player, motionRate ? "motion-rate" : "audio-rate", buffer.validFrames,
                      channels, static_cast<double>(peak), first.empty() ? " -" : first.c_str()));
    }

    uint8_t m_player = 0;
};

AU::IAuMotionDevicePlugin* CreatePrintingMotionDevice(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<PrintingMotionDevice>(allocator);
}

}  // namespace

void RegisterPrintingMotionDevice(MotionReport report) {
    g_report = report;
    // This clears the present flag too, so a player is listed again only once a device's Init has
    // run for it.
    for (PlayerTotals& totals : g_totals) totals = PlayerTotals{};
    AU::MotionEngine::RegisterMotionDevice(kPrintingCompany, kPrintingDevice,
                                           CreatePrintingMotionDevice);
}

std::vector<std::string> PrintingMotionTotals() {
    std::vector<std::string> lines;
    for (uint32_t player = 0; player < CAuMotionMgr::kMaxPlayers; ++player) {
        const PlayerTotals& totals = g_totals[player];
        // Players without a device are left out, while one whose device got no buffers still has
        // its line, with zeros. Reading the totals does not reset them.
        if (!totals.present) continue;
        lines.push_back(
            Format("motion player %u: %u frames, %u motion-rate buffers (%u frames), %u audio-rate "
                   "buffers (%u frames), peak %.4f",
                   player, totals.frames, totals.motionBuffers, totals.motionFrames,
                   totals.audioBuffers, totals.audioFrames, static_cast<double>(totals.peak)));
    }
    return lines;
}

}  // namespace fv_motion_tool
