// fv_notedetect: runs a WAV file (or live capture) through a note-detection
// host and prints one line per analysed block: time, loudest note, volume,
// onset, stable and sustain flags and the strongest peaks; --json prints the
// same as JSON lines.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/input/PortAudioCapture.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/input/WavFileCapture.h"
#include "game/notedetect/DetectionEnvironment.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMapping.h"
#include "tov/Services/RealTimeClock.h"

namespace {

struct Options {
    const char* wavPath = nullptr;
    bool capture = false;
    int32_t device = -1;
    double seconds = 10.0;
    bool realTime = false;
    bool json = false;
    bool bass = false;
    bool listDevices = false;
    float noiseFloor = -60.0f;
};

// The tool plays the part of the session: its game clock is the input.
class ToolEnvironment : public StandaloneDetectionEnvironment {
public:
    explicit ToolEnvironment(float noiseFloor) : m_noiseFloor(noiseFloor) {}
    float GetGameTime() override {
        TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(0);
        return host != nullptr ? float(host->GetInputTime()) : 0.0f;
    }
    int32_t GetInputId(int32_t hostIndex) override { return hostIndex == 0 ? 0 : 5; }
    bool GetGlobalRTPC(const char* name, float& value) override {
        if (std::strcmp(name, "P1_NoiseFloor") != 0) return false;
        value = m_noiseFloor;
        return true;
    }

private:
    float m_noiseFloor;
};

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: fv_notedetect [options] <file.wav>\n"
                 "       fv_notedetect [options] --capture [--device N] [--seconds S]\n"
                 "       fv_notedetect --list-devices\n"
                 "options:\n"
                 "  --bass              analyse as a bass (4096-sample window)\n"
                 "  --json              one JSON object per block\n"
                 "  --realtime          play the file at its own pace (default: as fast as\n"
                 "                      the analysis goes)\n"
                 "  --noise-floor DB    the calibrated noise floor (default -60)\n");
}

bool ParseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const char* text = nullptr;
        if (std::strcmp(arg, "--bass") == 0) {
            options.bass = true;
        } else if (std::strcmp(arg, "--json") == 0) {
            options.json = true;
        } else if (std::strcmp(arg, "--realtime") == 0) {
            options.realTime = true;
        } else if (std::strcmp(arg, "--capture") == 0) {
            options.capture = true;
        } else if (std::strcmp(arg, "--list-devices") == 0) {
            options.listDevices = true;
        } else if (std::strcmp(arg, "--device") == 0) {
            if (!value(text)) return false;
            options.device = std::atoi(text);
        } else if (std::strcmp(arg, "--seconds") == 0) {
            if (!value(text)) return false;
            options.seconds = std::atof(text);
        } else if (std::strcmp(arg, "--noise-floor") == 0) {
            if (!value(text)) return false;
            options.noiseFloor = float(std::atof(text));
        } else if (arg[0] == '-' || options.wavPath != nullptr) {
            return false;
        } else {
            options.wavPath = arg;
        }
    }
    return options.listDevices || options.capture || options.wavPath != nullptr;
}

const char* NoteName(int32_t note, char* buffer, size_t size) {
    static const char* const kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                           "F#", "G",  "G#", "A",  "A#", "B"};
    if (note < 0)
        std::snprintf(buffer, size, "-");
    else
        std::snprintf(buffer, size, "%s%d", kNames[note % 12], note / 12 - 1);
    return buffer;
}

void PrintFrame(const TQNoteFrame& f, double time, bool json) {
    char a[8], b[8];
    if (json) {
        std::printf(
            "{\"time\":%.4f,\"loudest\":%d,\"volume\":%.2f,\"onset\":%s,\"stable\":%d,"
            "\"longStable\":%d,\"sustaining\":%s,\"sustain\":%d,\"tuningPitch\":%.3f,"
            "\"peaks\":[",
            time, f.loudestNote, f.volume, f.onset ? "true" : "false", f.stableNote,
            f.longStableNote, f.isSustaining ? "true" : "false", f.sustainNote, f.tuningPitch);
        for (int32_t i = 0; i < f.peakCount; ++i)
            std::printf("%s[%d,%.3f]", i ? "," : "", f.peaks[i].note, f.peaks[i].level);
        std::printf("],\"chordPeaks\":[");
        for (int32_t i = 0; i < f.chordPeakCount; ++i)
            std::printf("%s[%d,%.3f]", i ? "," : "", f.chordPeaks[i].note, f.chordPeaks[i].level);
        std::printf("]}\n");
        return;
    }
    std::printf("%8.3f  %-4s %6.1f dB  %-5s  stable %-4s sustain %-4s  peaks", time,
                NoteName(f.loudestNote, a, sizeof(a)), f.volume, f.onset ? "onset" : "-",
                NoteName(f.stableNote, b, sizeof(b)),
                f.isSustaining ? NoteName(f.sustainNote, a, sizeof(a)) : "-");
    for (int32_t i = 0; i < f.peakCount && i < 4; ++i)
        std::printf(" %s:%.1f", NoteName(f.peaks[i].note, a, sizeof(a)), f.peaks[i].level);
    std::printf("  chord");
    for (int32_t i = 0; i < f.chordPeakCount && i < 6; ++i)
        std::printf(" %s", NoteName(f.chordPeaks[i].note, a, sizeof(a)));
    std::printf("\n");
}

// Prints every stored frame newer than the last one printed.
class FramePrinter {
public:
    FramePrinter(TQNoteDetector& detector, bool json) : m_detector(detector), m_json(json) {}
    void PrintNew() {
        TQNoteFrame frames[64];
        int32_t count = 0;
        {
            tov::ScopedLock guard(m_detector.GetFrameLock());
            for (int32_t k = 0; k < m_detector.GetHistoryCount() && count < 64; ++k) {
                const TQNoteFrame& frame = m_detector.GetHistoryFrame(k);
                if (frame.inputTime <= m_lastTime) break;
                frames[count++] = frame;
            }
        }
        for (int32_t i = count - 1; i >= 0; --i) PrintFrame(frames[i], frames[i].inputTime, m_json);
        if (count > 0) m_lastTime = frames[0].inputTime;
        std::fflush(stdout);
    }

private:
    TQNoteDetector& m_detector;
    bool m_json;
    double m_lastTime = -1.0;
};

void ListDevice(int32_t index, const char* name, int32_t channels, void*) {
    std::printf("%3d  %s (%d input channels)\n", index, name, channels);
}

void SleepMilliseconds(int32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        PrintUsage();
        return 2;
    }
    if (options.listDevices) {
        int32_t count = PortAudioCapture::ListCaptureDevices(&ListDevice, nullptr);
        if (count <= 0) std::printf("no audio capture device found\n");
        return count < 0 ? 1 : 0;
    }

    ToolEnvironment environment(options.noiseFloor);
    SetDetectionEnvironment(&environment);
    SoundInputMgr& input = SoundInputMgr::GetInstance();
    WavFileCapture* file = nullptr;
    if (options.capture) {
        auto* device = new PortAudioCapture();
        if (!device->Open(options.device)) {
            delete device;
            std::fprintf(stderr, "no instrument input: no usable audio capture device\n");
            return 1;
        }
        std::fprintf(stderr, "capturing from \"%s\"\n", device->GetDescription());
        input.SetSlotCapture(0, device);
    } else {
        file = new WavFileCapture();
        if (!file->Open(options.wavPath, options.realTime ? WavFileCapture::kRealTime
                                                          : WavFileCapture::kAsFastAsPossible)) {
            delete file;
            std::fprintf(stderr, "cannot play %s\n", options.wavPath);
            return 1;
        }
        input.SetSlotCapture(0, file);
    }

    TQCreateNoteDetectionHosts();
    TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(0);
    if (host == nullptr) {
        std::fprintf(stderr, "note detection cannot start\n");
        return 1;
    }
    host->Start(options.bass ? kInstrumentBass : kInstrumentGuitar);
    TQNoteDetector* detector = host->GetDetector();
    if (!host->HasThread() || detector == nullptr) {
        std::fprintf(stderr, "note detection cannot start\n");
        TQDestroyNoteDetectionHosts();
        return 1;
    }
    FramePrinter printer(*detector, options.json);
    SoundCapture* capture = input.GetSlotDevice(0);
    capture->Start();

    const int32_t hop = host->GetHop();
    if (file != nullptr && !options.realTime) {
        // One hop at a time, each analysed before the next goes in.
        size_t blocks = 0;
        while (file->Pump(size_t(hop)) == size_t(hop)) {
            ++blocks;
            const double due = double(blocks * size_t(hop)) / host->GetSampleRate();
            while (host->GetAnalysedTime() < due - 1e-9) SleepMilliseconds(1);
            printer.PrintNew();
        }
    } else {
        const double start = tov::RealTimeClock::GetPreciseTime();
        while (capture->IsRunning()) {
            if (file == nullptr && tov::RealTimeClock::GetPreciseTime() - start > options.seconds)
                break;
            SleepMilliseconds(5);
            printer.PrintNew();
        }
        SleepMilliseconds(100);
        printer.PrintNew();
    }
    host->Stop();
    TQDestroyNoteDetectionHosts();
    input.Shutdown();
    SetDetectionEnvironment(nullptr);
    return 0;
}
