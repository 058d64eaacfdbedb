// The sound engine rendered on the main thread, in step with the game: in a
// headless run on the stepped clock ("Headless.Input") nothing else paces
// the engine, and its output may go to a WAV file ("Headless.Capture=<wav>",
// the whole mix: the song, the instrument through its tone, every effect).
//
// TQHeadlessRender is the part the tone run shares: the engine's sink
// swapped for one that grants buffers to the main thread alone, so what is
// heard depends only on what was posted and fed, and the output tap into the
// WAV file. It also gives the engine's play positions their clock: while a
// buffer renders, the time its first frame plays; between renders, the time
// rendered up to. A song's position then moves with the buffers, and between
// them with that clock, never with the wall clock. HeadlessMixService renders
// each frame up to the master clock's time since it started, before the
// instrument's feeder and the session read the song's play position.
//
// With a live instrument the mix goes on to the device as well: the engine
// keeps its sink and thread, and the WAV file only taps what it is given.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

class AuWavCapture;
namespace toolcli {
class Output;
}
namespace tov {
class ServiceManager;
}

// Says on standard error and in the log that the WAV file a setting named
// could not be written whole (and why, when the reason is known), and makes
// the run end as a failure.
void ReportCaptureFailure(const char* setting, const tov::utf8string& path,
                          const std::string& reason, tov::ServiceManager* manager);
// The same for a WAV file that could not even be opened: the start fails.
void ReportCaptureRefused(const char* setting, const tov::utf8string& path,
                          const std::string& reason);

class TQHeadlessRender {
public:
    static constexpr uint32_t kBufferFrames = 256;
    // A file's bytes: its header and sizes are 32-bit, and the file layer
    // counts its position in 31 bits.
    static constexpr uint64_t kMaxCaptureBytes = 0x7FF00000;

    TQHeadlessRender();
    ~TQHeadlessRender();

    // The main-thread sink, and the capture when a path is given; false
    // (with a log line) without an engine or when the file cannot be written,
    // with the reason in `reason` for the latter. The capture is written
    // under a temporary name and renamed once whole (StopCapture).
    // `startSeconds` is the time of the first frame rendered.
    bool Start(const tov::utf8string& capturePath, double startSeconds, std::string& reason);
    // The capture alone, on the engine's own sink and thread: the device
    // still plays what the file gets (a live run). False as for Start.
    bool StartOnDevice(const tov::utf8string& capturePath, std::string& reason);
    // Runs the commands queued so far and renders one buffer.
    void RenderBuffer();
    // Whole buffers until at least `frames` frames were rendered since Start;
    // the positions' clock then stands at `frames`.
    void RenderTo(uint64_t frames);
    // Ends the file whole before it outgrows a WAV file's sizes.
    void LimitCapture();
    uint64_t GetRenderedFrames() const { return m_rendered; }
    // Completes the WAV file; the frames written, 0 without a capture.
    // Again after the file ended: the same count.
    uint32_t StopCapture();
    // True once the capture's file could not be written whole (a full disk):
    // the run must not end as a success.
    bool CaptureFailed() const { return m_captureFailed; }
    // Why, when the system said; empty otherwise.
    const std::string& GetCaptureFailure() const { return m_captureFailure; }

private:
    // Sets the positions' clock to the time of that frame.
    void SetClock(uint64_t frame) const;

    std::unique_ptr<AuWavCapture> m_capture;
    std::unique_ptr<toolcli::Output> m_output;  // the capture's temporary name
    uint32_t m_captured = 0;  // frames the file held when it ended
    bool m_captureFailed = false;
    std::string m_captureFailure;
    uint64_t m_rendered = 0;
    double m_startSeconds = 0.0;
    bool m_ownsClock = false;
};

class HeadlessMixService : public tov::ISystemService {
    TOV_DECLARE_CLASS(HeadlessMixService, 0x0100FFF9)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr const char* kCaptureSetting = "Headless.Capture";
    // After the sound engine (2000), before the instrument's feeder (1050)
    // and the session (1000), which read the song's position.
    static constexpr int32_t kPriority = 1100;

    // An empty path renders without writing. `onDevice`: the engine keeps
    // its device and its own thread, and the file only listens (a live run,
    // whose player hears the same mix).
    explicit HeadlessMixService(tov::utf8string capturePath, bool onDevice = false);
    ~HeadlessMixService() override;

    int32_t OnInit() override;
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "HeadlessMix"; }

private:
    double Now() const;

    tov::utf8string m_capturePath;
    TQHeadlessRender m_render;
    double m_start = 0.0;  // master time of the first rendered frame
    bool m_onDevice = false;
};
