// fv_notedetect: runs a WAV file (or live capture) through a note-detection
// host and prints one line per analysed block: time, loudest note, volume,
// onset, stable and sustain notes and the strongest peaks; --json prints the
// same as JSON lines. It can also ask the note and chord tests about every
// block, print the precision tuner's answers instead, or run an input
// calibration over the file's signal.
//
// [SECTION] Options
// [SECTION] The tool's environment
// [SECTION] Printing
// [SECTION] Runs: blocks, tuner, calibration
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/input/CaptureDevices.h"
#include "audio/input/PortAudioCapture.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/input/WavFile.h"
#include "audio/input/WavFileCapture.h"
#include "game/notedetect/ChordTests.h"
#include "game/notedetect/DetectionEnvironment.h"
#include "game/notedetect/InputCalibrator.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMapping.h"
#include "game/notedetect/NoteTests.h"
#include "game/notedetect/PrecisionTuner.h"
#include "tools/common/InputWav.h"
#include "tools/common/ToolCli.h"
#include "tov/Services/RealTimeClock.h"

namespace {

// ---------------------------------------------------------------------------
// [SECTION] Options

struct Options {
    const char* wavPath = nullptr;
    bool capture = false;
    // -1 leaves the choice to the system's default device; ParseArguments itself accepts only 0 to
    // 1023.
    int32_t device = -1;
    double seconds = 10.0;
    bool realTime = false;
    bool json = false;
    bool bass = false;
    bool listDevices = false;
    const char* instrumentDevice = "";  // what [Audio] InstrumentDevice holds
    float noiseFloor = -60.0f;
    bool tuner = false;
    // A negative value means that no note is asked about, which is why Ask and PrintFrame test for
    // zero or more.
    int32_t matchNote = -1;
    // One note per string from the lowest, -1 for a string not played. Only the first chordStrings
    // entries count.
    int32_t chord[6] = {-1, -1, -1, -1, -1, -1};
    int32_t chordStrings = 0;  // 0: no chord asked about
    bool calibrate = false;
};

// No resampling happens in this tool: main refuses a file at another rate.
constexpr int32_t kAnalysisRate = 48000;

constexpr toolcli::Tool kTool = {
    "fv_notedetect",
                 "usage: fv_notedetect [options] <file.wav>\n"
                 "       fv_notedetect [options] --capture [--device N] [--seconds S]\n"
                 "       fv_notedetect --list-devices [--instrument-device PART]\n"
                 "options:\n"
                 "  --bass              analyse as a bass (4096-sample window)\n"
                 "  --json              one JSON object per block\n"
                 "  --realtime          play the file at its own pace (default: as fast as\n"
                 "                      the analysis goes)\n"
                 "  --noise-floor DB    the calibrated noise floor (default -60)\n"
                 "  --tuner             feed the precision tuner instead: its note and cents\n"
                 "                      per 8192-sample block\n"
                 "  --match-note N      whether the note tests accept MIDI note N (attacked\n"
                 "                      in the block, sustaining)\n"
                 "  --match-chord N,... whether the chord tests accept the chord (one MIDI\n"
                 "                      note per string from the lowest, -1 not played)\n"
                 "  --calibrate         run an input calibration over the signal (50 s) and\n"
                 "                      print its steps and result\n"
                 "  --device N          the capture device (0 to 1023; default: the system's)\n"
                 "  --seconds S         how long to listen with --capture (0.1 to 86400; 10)\n"
                 "  --list-devices      list the capture devices, each marked with the\n"
                 "                      capture slot the game would give it and why\n"
                 "  --instrument-device PART  as [Audio] InstrumentDevice: the part of a\n"
                 "                      device's name that makes it the instrument\n"
                 "  --help, --version   this text, the tool's version\n"
                 "  (--noise-floor takes -120 to 0 dB; notes are MIDI numbers 0 to 127)\n"};

bool ParseNumber(const char* text, double least, double most, double& value) {
    return toolcli::ReadNumber(text, least, most, &value);
}

// Lets -1 through because a chord uses it for a string not played; --match-note turns it away
// itself. Fractions such as 40.5 are refused, and the note is left untouched on failure.
bool ParseNote(const char* text, int32_t& note) {
    double value = 0.0;
    if (!ParseNumber(text, -1.0, 127.0, value) || value != std::floor(value)) return false;
    note = int32_t(value);
    return true;
}

// Reads the pieces between the commas: "40,-1,52" gives three strings with the middle one not
// played. The count starts again from zero, so a repeated --match-chord replaces the earlier one.
bool ParseChord(const char* text, Options& options) {
    std::string list = text;
    size_t start = 0;
    options.chordStrings = 0;
    // The last piece ends at the end of the list, after which start is one past the size and the
    // loop stops. In "40,47" start goes 0, 3, 6 against a size of 5. With "<=", the piece after a
    // trailing comma is looked at as well.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        // A seventh piece is refused before it could be written past the six entries.
        if (options.chordStrings == 6) return false;
        if (!ParseNote(list.substr(start, comma - start).c_str(),
                       options.chord[options.chordStrings++]))
            return false;
        start = comma + 1;
    }
    return options.chordStrings > 0;
}

// 0 to go on; otherwise the usage error has been said and the answer is 2.
int ParseArguments(int argc, char** argv, Options& options) {
    // Options may come in any order and around the file name. Conditions between options are
    // checked only after the loop, when everything is known.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* text = nullptr;
        // Moves i onto the option's value, so that the loop does not take it for a word of its
        // own. When it answers false, text is still null and i has not moved.
        auto value = [&]() {
            // A negative number is a value; any other word led by '-' an option.
            if (i + 1 >= argc) return false;
            const char* next = argv[i + 1];
            if (toolcli::LooksLikeOption(next) && !(next[1] >= '0' && next[1] <= '9')) return false;
            text = argv[++i];
            return true;
        };
        auto bad = [&](const char* range) { return toolcli::BadValue(kTool, arg, text, range); };
        double number = 0.0;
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
        } else if (std::strcmp(arg, "--tuner") == 0) {
            options.tuner = true;
        } else if (std::strcmp(arg, "--calibrate") == 0) {
            options.calibrate = true;
        } else if (std::strcmp(arg, "--instrument-device") == 0) {
            // text is looked at only after value() has succeeded, since it is null until then. The
            // same order holds for the other options with values.
            if (!value() || text[0] == '\0') return bad("a part of a capture device's name");
            options.instrumentDevice = text;
        } else if (std::strcmp(arg, "--device") == 0) {
            int64_t device = 0;
            if (!value() || !toolcli::ReadInteger(text, 0, 1023, &device)) return bad("a device number from 0 to 1023");
            options.device = int32_t(device);
        } else if (std::strcmp(arg, "--seconds") == 0) {
            if (!value() || !ParseNumber(text, 0.1, 86400.0, options.seconds)) return bad("seconds from 0.1 to 86400");
        } else if (std::strcmp(arg, "--noise-floor") == 0) {
            // The number is read as a double and narrowed afterwards, because the option is kept
            // as a float.
            if (!value() || !ParseNumber(text, -120.0, 0.0, number)) return bad("decibels from -120 to 0");
            options.noiseFloor = float(number);
        } else if (std::strcmp(arg, "--match-note") == 0) {
            // ParseNote allows -1, which here would mean that no note is asked about, so it is
            // refused.
            if (!value() || !ParseNote(text, options.matchNote) || options.matchNote < 0) return bad("a MIDI note from 0 to 127");
        } else if (std::strcmp(arg, "--match-chord") == 0) {
            if (!value() || !ParseChord(text, options)) return bad("one to six MIDI notes or -1, by commas");
        } else if (toolcli::LooksLikeOption(arg)) {
            // Tested after all the known options, so whatever still looks like an option here is
            // unknown. What remains is the file's name, allowed once.
            return toolcli::UsageError(kTool, std::string("unknown option ") + arg);
        } else if (options.wavPath != nullptr) {
            return toolcli::UsageError(kTool, std::string("one file only (got ") + arg + ")");
        } else {
            options.wavPath = arg;
        }
    }
    // A calibration plays the file itself, through its own waits. Main also hands RunCalibration
    // the file capture by reference, and a capture run has none.
    if (options.calibrate && (options.capture || options.wavPath == nullptr || options.realTime))
        return toolcli::UsageError(kTool, "--calibrate runs over a file, as fast as it goes");
    if (options.tuner && options.calibrate)
        return toolcli::UsageError(kTool, "--tuner and --calibrate do not go together");
    if (options.listDevices || options.capture || options.wavPath != nullptr) return 0;
    return toolcli::UsageError(kTool, "name the WAV file, or --capture");
}

// ---------------------------------------------------------------------------
// [SECTION] The tool's environment

// The tool plays the part of the session: its game clock is the input. While
// a calibration runs, the master clock is the input too, and each wait of
// the calibration plays that much more of the file.
class ToolEnvironment : public StandaloneDetectionEnvironment {
public:
    explicit ToolEnvironment(float noiseFloor) : m_noiseFloor(noiseFloor) {}
    // The game's time is how far host 0 has come in its input, so it follows the signal and not
    // the wall clock.
    float GetGameTime() override { return float(InputTime()); }
    // With a calibration file set, the master clock moves only as the file is played; otherwise
    // the base class answers.
    double GetMasterTime() override {
        return m_calibrationFile != nullptr ? InputTime()
                                            : StandaloneDetectionEnvironment::GetMasterTime();
    }
    void Sleep(int32_t milliseconds) override;
    // Only host 0 gets input 0, the slot that main fills with the device or the file.
    int32_t GetInputId(int32_t hostIndex) override { return hostIndex == 0 ? 0 : 5; }
    // One parameter is known, the noise floor from the options. For other names the answer is
    // false and the value is left as it was.
    bool GetGlobalRTPC(const char* name, float& value) override {
        if (std::strcmp(name, "P1_NoiseFloor") != 0) return false;
        value = m_noiseFloor;
        return true;
    }
    // The file a calibration plays through its waits (null: real sleeps).
    void SetCalibrationFile(WavFileCapture* file) { m_calibrationFile.store(file); }

private:
    // The host is looked up at each call because the environment is set before the hosts are
    // created and outlives them. Without a host the time is 0.
    static double InputTime() {
        TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(0);
        return host != nullptr ? host->GetInputTime() : 0.0;
    }

    float m_noiseFloor;
    // Atomic, since the calibration's waits may read it on another thread than the one that sets
    // it.
    std::atomic<WavFileCapture*> m_calibrationFile{nullptr};
};

void SleepMilliseconds(int32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Waits until the host has analysed every whole hop delivered so far.
void WaitForAnalysis(TQNoteDetectionHost& host, size_t delivered) {
    // Rounds the delivered samples down to whole hops, because waiting for a part of a hop would
    // never end. With a hop of 512, say, 1300 samples count as 1024, due at about 0.0213 s for
    // 48000 Hz. The small tolerance in the loop absorbs rounding in the two times.
    const size_t hop = size_t(host.GetHop());
    const double due = double(delivered / hop * hop) / host.GetSampleRate();
    while (host.GetAnalysedTime() < due - 1e-9) SleepMilliseconds(1);
}

// Turns a wait of the calibration into that much of the file, so the calibration runs as fast as
// the analysis can follow. It returns only when the analysis has caught up, so the caller then
// finds results for the sound just played.
void ToolEnvironment::Sleep(int32_t milliseconds) {
    // Loaded once, so the pointer tested is the pointer used even if it is cleared meanwhile.
    WavFileCapture* file = m_calibrationFile.load();
    TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(0);
    // Without a file, without a host or at the file's end there is nothing to play, and the wait
    // is a real one. A calibration still running after the end therefore does not spin.
    if (file == nullptr || host == nullptr || file->IsFinished()) {
        StandaloneDetectionEnvironment::Sleep(milliseconds);
        return;
    }
    // 100 ms at 48000 Hz are 4800 samples. Multiplying before dividing keeps rates that are no
    // multiple of 1000 exact to the sample.
    file->Pump(size_t(milliseconds) * size_t(host->GetSampleRate()) / 1000);
    WaitForAnalysis(*host, file->GetPosition());
}

// ---------------------------------------------------------------------------
// [SECTION] Printing

const char* NoteName(int32_t note, char* buffer, size_t size) {
    // MIDI notes that are multiples of 12 are Cs, and note 60 is written C4, hence the - 1 on the
    // octave. Note 40 has remainder 4 and octave 3 - 1, so it is E2.
    static const char* const kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                           "F#", "G",  "G#", "A",  "A#", "B"};
    // Negative notes stand for none. They have to be caught here, as their remainder would index
    // before the table.
    if (note < 0)
        std::snprintf(buffer, size, "-");
    else
        std::snprintf(buffer, size, "%s%d", kNames[note % 12], note / 12 - 1);
    return buffer;
}

// The note and chord tests' answers about the current frame.
struct Answers {
    bool noteAttacked = false;
    bool noteSustaining = false;
    bool chordAccepted = false;
    // Eleven digits and a closing zero, which the initialisation provides, so it prints as a
    // string.
    char chordKinds[12] = {};  // one digit per kind 0 to 9, then 9000
};

// Questions that were not asked keep their false answers, and PrintFrame leaves them out by
// testing the same options.
Answers Ask(TQNoteDetector& detector, const Options& options) {
    Answers answers;
    if (options.matchNote >= 0) {
        answers.noteAttacked =
            TQNoteDetector::CheckNoteInWindow(options.matchNote, detector, 0, -1.0f, -1.0f);
        answers.noteSustaining = GetSustainNote(detector) == options.matchNote;
    }
    if (options.chordStrings > 0) {
        // The position in this list is the position in the printed digits, so the last digit
        // belongs to 9000.
        const int32_t kinds[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9000};
        for (int32_t i = 0; i < 11; ++i) {
            bool anyNote = false;
            // anyNote is an output the tool does not use; only the verdict for each kind is kept.
            const bool accepted = MatchChordIfLoud(detector, kinds[i], options.chord,
                                                   options.chordStrings, anyNote);
            answers.chordKinds[i] = accepted ? '1' : '0';
        }
        // The overall yes is the answer for kind 0 alone. "10000000001" is accepted, with kind
        // 9000 agreeing, while "01000000000" prints as no.
        answers.chordAccepted = answers.chordKinds[0] == '1';
    }
    return answers;
}

void PrintFrame(const TQNoteFrame& f, double time, const Options& options,
                const Answers& answers) {
    char a[16], b[16];
    // JSON gets every peak and raw note numbers, all on one line. The object is put together in
    // pieces and closed only after the optional match parts, so a new field has to go before the
    // closing brace.
    if (options.json) {
        std::printf(
            "{\"time\":%.4f,\"loudest\":%d,\"volume\":%.2f,\"onset\":%s,\"stable\":%d,"
            "\"longStable\":%d,\"sustaining\":%s,\"sustain\":%d,\"tuningPitch\":%.3f,"
            "\"peaks\":[",
            time, f.loudestNote, f.volume, f.onset ? "true" : "false", f.stableNote,
            f.longStableNote, f.isSustaining ? "true" : "false", f.sustainNote, f.tuningPitch);
        // The comma goes before each element but the first, so an empty list prints as a valid
        // empty array.
        for (int32_t i = 0; i < f.peakCount; ++i)
            std::printf("%s[%d,%.3f]", i ? "," : "", f.peaks[i].note, f.peaks[i].level);
        std::printf("],\"chordPeaks\":[");
        for (int32_t i = 0; i < f.chordPeakCount; ++i)
            std::printf("%s[%d,%.3f]", i ? "," : "", f.chordPeaks[i].note, f.chordPeaks[i].level);
        std::printf("]");
        if (options.matchNote >= 0)
            std::printf(",\"matchNote\":{\"note\":%d,\"attacked\":%s,\"sustaining\":%s}",
                        options.matchNote, answers.noteAttacked ? "true" : "false",
                        answers.noteSustaining ? "true" : "false");
        if (options.chordStrings > 0)
            std::printf(",\"matchChord\":{\"accepted\":%s,\"kinds\":\"%s\"}",
                        answers.chordAccepted ? "true" : "false", answers.chordKinds);
        std::printf("}\n");
        return;
    }
    std::printf("%8.3f  %-4s %6.1f dB  %-5s  stable %-4s sustain %-4s  peaks", time,
                NoteName(f.loudestNote, a, sizeof(a)), f.volume, f.onset ? "onset" : "-",
                NoteName(f.stableNote, b, sizeof(b)),
                f.isSustaining ? NoteName(f.sustainNote, a, sizeof(a)) : "-");
    // The text line shows at most four peaks and six chord peaks to stay readable; --json has them
    // all.
    for (int32_t i = 0; i < f.peakCount && i < 4; ++i)
        std::printf(" %s:%.1f", NoteName(f.peaks[i].note, a, sizeof(a)), f.peaks[i].level);
    std::printf("  chord");
    for (int32_t i = 0; i < f.chordPeakCount && i < 6; ++i)
        std::printf(" %s", NoteName(f.chordPeaks[i].note, a, sizeof(a)));
    if (options.matchNote >= 0)
        std::printf("  note %s: %s%s", NoteName(options.matchNote, a, sizeof(a)),
                    answers.noteAttacked ? "attacked" : "-",
                    answers.noteSustaining ? " sustaining" : "");
    if (options.chordStrings > 0)
        std::printf("  chord: %s (kinds %s)", answers.chordAccepted ? "yes" : "no",
                    answers.chordKinds);
    std::printf("\n");
}

// Prints every stored frame newer than the last one printed. The tests are
// asked about the current frame, which is the newest when the analysis is
// paced block by block (a file as fast as possible).
class FramePrinter {
public:
    // Keeps references only, so the detector and the options must outlive the printer.
    FramePrinter(TQNoteDetector& detector, const Options& options)
        : m_detector(detector), m_options(options) {}
    // Copies the new frames from newest to oldest, then prints them from oldest to newest. If 1.00
    // was printed last and the history holds 1.03, 1.02, 1.01 and 1.00, three are copied, printed
    // as 1.01, 1.02, 1.03, and 1.03 is remembered.
    void PrintNew() {
        TQNoteFrame frames[64];
        int32_t count = 0;
        {
            // The lock covers the copying only, so slow output does not hold up the thread that
            // stores frames.
            tov::ScopedLock guard(m_detector.GetFrameLock());
            // Index 0 is the newest frame. At most 64 are taken in one call, the size of the local
            // array.
            for (int32_t k = 0; k < m_detector.GetHistoryCount() && count < 64; ++k) {
                const TQNoteFrame& frame = m_detector.GetHistoryFrame(k);
                // The history runs back in time, so the first frame already printed ends the
                // search.
                if (frame.inputTime <= m_lastTime) break;
                frames[count++] = frame;
            }
        }
        if (count == 0) return;
        // Asked once per call, so several frames printed together carry the same answers.
        const Answers answers = Ask(m_detector, m_options);
        for (int32_t i = count - 1; i >= 0; --i)
            PrintFrame(frames[i], frames[i].inputTime, m_options, answers);
        // frames[0] is the newest of the batch. Remembering any other would print some of them
        // again.
        m_lastTime = frames[0].inputTime;
        // Flushed at each batch, so that a reader on a pipe sees the lines as they come.
        std::fflush(stdout);
    }

private:
    TQNoteDetector& m_detector;
    const Options& m_options;
    // Below any input time from zero up, so a first frame at time 0 still counts as new.
    double m_lastTime = -1.0;
};

// Callback for the device listing: context is the vector that main passes along with it. A null
// name becomes an empty one, and a long name is cut to the array with its closing zero kept.
void AddDevice(int32_t index, const char* name, int32_t channels, void* context) {
    CaptureDeviceInfo device;
    device.index = index;
    std::snprintf(device.name, sizeof device.name, "%s", name != nullptr ? name : "");
    device.channels = channels;
    static_cast<std::vector<CaptureDeviceInfo>*>(context)->push_back(device);
}

// The sound-input manager's instrument slots (0 to 3).
constexpr int32_t kInstrumentSlots = 4;

// Each device with the slot the game's first scan would give it (cables
// take the instrument slots in the list's order) and the reason.
void PrintDevices(const std::vector<CaptureDeviceInfo>& devices, const char* instrumentDevice) {
    // Advances only when a device is taken, so devices in between that are no cables use up no
    // slot. With five cables the first four get slots 0 to 3 and the fifth is told that every slot
    // is taken.
    int32_t nextSlot = 0;
    for (const CaptureDeviceInfo& device : devices) {
        const CableReason reason = ClassifyCaptureDevice(device, instrumentDevice);
        std::printf("%3d  %s (%d input channels)", device.index, device.name, device.channels);
        if (IsInstrumentCable(device, instrumentDevice) &&
            nextSlot < kInstrumentSlots) {
            std::printf("  <- the game takes it: instrument of capture slot %d (%s)\n", nextSlot++,
                        DescribeCableReason(reason));
        } else {
            // Two cases end here: a cable that came too late for a slot, and a device that is no
            // cable, which gets its own reason.
            std::printf("  -- not taken (%s)\n", IsInstrumentCable(device, instrumentDevice)
                                                    ? "every instrument slot is taken"
                                                    : DescribeCableReason(reason));
        }
    }
}

void PrintTuner(double time, float pitch, bool json) {
    char name[16];
    // The pitch is a MIDI note with a fraction. 40.37 is note 40 at +37 cents and 39.8 is note 40
    // at -20, so cents stay within 50 either way. A negative pitch means no answer and gives note
    // -1 with 0 cents.
    const int32_t nearest = pitch >= 0.0f ? int32_t(std::lround(pitch)) : -1;
    const double cents = pitch >= 0.0f ? (pitch - nearest) * 100.0 : 0.0;
    // JSON writes a line for a missing pitch as well, with the negative pitch as it came and note
    // -1, so every line has the same fields.
    if (json)
        std::printf("{\"time\":%.4f,\"tunerPitch\":%.3f,\"note\":%d,\"cents\":%.1f}\n", time,
                    pitch, nearest, cents);
    else if (pitch < 0.0f)
        std::printf("%8.3f  tuner -\n", time);
    else
        std::printf("%8.3f  tuner %-4s %+6.1f cents  (%.3f)\n", time,
                    NoteName(nearest, name, sizeof(name)), cents, pitch);
    std::fflush(stdout);
}

// One line of the calibration's status text.
void PrintStatus(const char* text) {
    // The status may span several lines; joining them with '|' keeps one output line per status.
    std::string line = text;
    for (char& c : line)
        if (c == '\n') c = '|';
    std::printf("calibration: %s\n", line.c_str());
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// [SECTION] Runs: blocks, tuner, calibration

void RunBlocks(TQNoteDetectionHost& host, SoundCapture& capture, WavFileCapture* file,
               const WavFile& wav, const Options& options) {
    FramePrinter printer(*host.GetDetector(), options);
    // The host decides the hop, and both the stepping and the clock below are derived from it.
    const int32_t hop = host.GetHop();
    if (file != nullptr && !options.realTime) {
        // One hop at a time, analysed on this thread as the detection thread
        // would: without its poll between a hop and its analysis, the run
        // takes only the analysis's own time. The samples are the ones the
        // file was read into once.
        host.Stop();
        // The detector starts afresh here, after the host has been stopped, because from now on
        // this thread feeds it.
        host.GetDetector()->ResetForStart();
        double inputTime = 0.0;
        // Only whole hops are analysed; samples left over at the end, fewer than a hop, are not.
        for (size_t offset = 0; offset + size_t(hop) <= wav.GetSampleCount();
             offset += size_t(hop)) {
            // Advanced before the block is processed, so the time set is that of the block's end:
            // with a hop of 480, say, the first block is at 0.01 s. It has to keep growing, since
            // PrintNew shows only frames newer than the last.
            inputTime += double(hop) / host.GetSampleRate();
            host.SetInputTime(inputTime);
            host.ProcessBlock(wav.GetSamples() + offset, hop);
            // Called after each block, so the note and chord answers belong to the block just
            // analysed.
            printer.PrintNew();
        }
        return;
    }
    // Only a live capture is limited by --seconds. A file played at its own pace ends when its
    // capture stops running.
    const double start = tov::RealTimeClock::GetPreciseTime();
    while (capture.IsRunning()) {
        if (file == nullptr && tov::RealTimeClock::GetPreciseTime() - start > options.seconds)
            break;
        // Looks for new frames every 5 ms. PrintNew takes all that have gathered since, so a poll
        // that comes late by a few blocks still prints them.
        SleepMilliseconds(5);
        printer.PrintNew();
    }
    // Gives the detection thread time for the last samples delivered, then prints what they
    // brought.
    SleepMilliseconds(100);
    printer.PrintNew();
}

void RunTuner(TQNoteDetectionHost& host, SoundCapture& capture, WavFileCapture* file,
              const Options& options) {
    // Switched on before the first block is pumped, since the loop below waits for one tuner
    // analysis per block.
    host.SetTunerFeed(true);
    TQPrecisionTuner& tuner = *host.GetTuner();
    const size_t size = size_t(TQPrecisionTuner::kFedSize);
    uint32_t printed = 0;
    // Pump tells how many samples it delivered. Less than a full block means the end of the file,
    // and that rest gets no line.
    if (file != nullptr && !options.realTime) {
        while (file->Pump(size) == size) {
            // Goes in step with the tuner: one block in, then a wait until the analysis count has
            // risen by one. The pitch read afterwards therefore belongs to this block. Pumping on
            // without the wait could pass over answers.
            const uint32_t wanted = printed + 1;
            while (tuner.GetAnalysisCount() < wanted) SleepMilliseconds(1);
            printed = wanted;
            // The position is the end of the block just fed, so with blocks of 8192 samples at
            // 48000 Hz the first line is at 0.171 s.
            PrintTuner(double(file->GetPosition()) / host.GetSampleRate(), tuner.GetPitch(),
                       options.json);
        }
        return;
    }
    const double start = tov::RealTimeClock::GetPreciseTime();
    while (capture.IsRunning()) {
        if (file == nullptr && tov::RealTimeClock::GetPreciseTime() - start > options.seconds)
            break;
        SleepMilliseconds(5);
        // An unchanged count means the pitch has been printed already. If several analyses ended
        // since the last look, only the latest is shown.
        if (tuner.GetAnalysisCount() == printed) continue;
        printed = tuner.GetAnalysisCount();
        PrintTuner(host.GetInputTime(), tuner.GetPitch(), options.json);
    }
}

// This thread only watches: it prints each new status and aborts the run if the file gives out,
// while the calibrator's waits play the file through ToolEnvironment::Sleep. The result is the
// program's exit code.
int RunCalibration(TQNoteDetectionHost& host, WavFileCapture& file, ToolEnvironment& environment) {
    TQInputCalibrator& calibrator = *host.GetCalibrator();
    // Set before the start, so that the calibration's very first wait already plays the file.
    environment.SetCalibrationFile(&file);
    if (!host.StartCalibration()) {
        std::fprintf(stderr, "the calibration cannot start\n");
        return 1;
    }
    // text is the status now and shown the one printed last. Equal sizes let the whole buffer be
    // copied.
    char text[TQInputCalibrator::kStatusCapacity] = {};
    char shown[TQInputCalibrator::kStatusCapacity] = {};
    bool ended = false;
    while (calibrator.IsRunning()) {
        calibrator.GetStatusText(text, sizeof(text));
        // The status is read about every millisecond, but a line appears only when it has changed.
        if (std::strcmp(text, shown) != 0) {
            std::memcpy(shown, text, sizeof(shown));
            PrintStatus(text);
        }
        // Without more signal the calibration cannot complete. The flag makes the abort happen
        // once and later explains the failure; the loop goes on until the calibrator itself
        // reports that it has stopped.
        if (file.IsFinished() && !ended) {
            ended = true;
            calibrator.Abort();
        }
        SleepMilliseconds(1);
    }
    // From here waits are real ones again and no longer touch the file.
    environment.SetCalibrationFile(nullptr);
    // The status may have changed between the last look and the end of the run, so it is compared
    // once more.
    calibrator.GetStatusText(text, sizeof(text));
    if (std::strcmp(text, shown) != 0) PrintStatus(text);
    const TQCalibrationValues values = calibrator.GetValues();
    // No longer running is not the same as done: an aborted run leaves the loop as well and is
    // reported below with exit code 1.
    if (calibrator.IsDone()) {
        std::printf(
            "calibration done: gain %d%%, quiet salience %.3f (deviation %.3f), low string "
            "peak %.3f, all strings peak %.3f\n",
            calibrator.GetGain(), values.quietMeanSalience, values.quietSalienceDeviation,
            values.lowStringPeakSalience, values.allStringsPeakSalience);
        return 0;
    }
    std::printf("calibration not completed%s\n",
                ended ? ": the file ended before it did (a calibration takes 50 s)" : "");
    return 1;
}

}  // namespace

// Sets things up in a fixed order: the environment, the capture in slot 0, the hosts, the host's
// start and only then the capture's. The end takes them down again with the environment last,
// since the hosts get their time from it.
int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    Options options;
    const int parsed = ParseArguments(argc, argv, options);
    if (parsed != 0) return parsed;
    // Listing needs no host and no environment, so it is answered before either exists.
    if (options.listDevices) {
        std::vector<CaptureDeviceInfo> devices;
        // The vector travels through the listing as the context that AddDevice casts back.
        int32_t count = PortAudioCapture::ListCaptureDevices(&AddDevice, &devices);
        if (count <= 0) std::printf("no audio capture device found\n");
        PrintDevices(devices, options.instrumentDevice);
        // A negative count is a failure of the listing itself. Finding no device at all is said in
        // words but still exits with 0.
        return count < 0 ? 1 : 0;
    }

    // Lives on main's stack while the rest of the program reaches it through a global setting, so
    // it must be unset before main returns from a full run.
    ToolEnvironment environment(options.noiseFloor);
    SetDetectionEnvironment(&environment);
    SoundInputMgr& input = SoundInputMgr::GetInstance();
    WavFileCapture* file = nullptr;
    // Declared here so that the samples last through the whole run: RunBlocks reads them in place.
    WavFile wav;
    if (options.capture) {
        auto* device = new PortAudioCapture();
        if (!device->Open(options.device)) {
            // main deletes a capture only when it failed to open. Once in the slot it is left to
            // the input manager.
            delete device;
            std::fprintf(stderr, "no instrument input: no usable audio capture device\n");
            return 1;
        }
        std::fprintf(stderr, "capturing from \"%s\"\n", device->GetDescription());
        input.SetSlotCapture(0, device);
    } else {
        // The file is read once: the capture plays a copy of its samples,
        // and a run as fast as it goes analyses them in place.
        std::string reason;
        if (!toolcli::LoadInputWav(options.wavPath, wav, &reason)) {
            SetDetectionEnvironment(nullptr);
            return toolcli::Failed(kTool, options.wavPath, reason);
        }
        // Checked before anything is created for the file, so only the environment has to be
        // unset.
        if (wav.GetSampleRate() != kAnalysisRate) {
            SetDetectionEnvironment(nullptr);
            return toolcli::Failed(kTool, options.wavPath,
                                   "is at " + std::to_string(wav.GetSampleRate()) +
                                       " Hz; the analysis needs 48000 Hz");
        }
        file = new WavFileCapture();
        if (!file->OpenSamples(wav.GetSamples(), wav.GetSampleCount(),
                               options.realTime ? WavFileCapture::kRealTime
                                                : WavFileCapture::kAsFastAsPossible)) {
            delete file;
            SetDetectionEnvironment(nullptr);
            return toolcli::Failed(kTool, options.wavPath, "cannot be played (out of memory)");
        }
        input.SetSlotCapture(0, file);
    }

    // Created after slot 0 has its capture and after the environment is in place.
    TQCreateNoteDetectionHosts();
    TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(0);
    if (host == nullptr) {
        std::fprintf(stderr, "note detection cannot start\n");
        return 1;
    }
    host->Start(options.bass ? kInstrumentBass : kInstrumentGuitar);
    // The runs dereference the detector and, but for the fast file run, rely on the detection
    // thread, so both are required before going on.
    if (!host->HasThread() || host->GetDetector() == nullptr) {
        std::fprintf(stderr, "note detection cannot start\n");
        TQDestroyNoteDetectionHosts();
        return 1;
    }
    SoundCapture* capture = input.GetSlotDevice(0);
    // Started after the host, so the detection is ready when the first samples arrive.
    capture->Start();

    // Only a calibration can change this; the tuner and block runs end with 0.
    int result = 0;
    if (options.calibrate)
        result = RunCalibration(*host, *file, environment);
    else if (options.tuner)
        RunTuner(*host, *capture, file, options);
    else
        RunBlocks(*host, *capture, file, wav, options);

    // In a fast file run RunBlocks has stopped the host already, so this is then the second stop.
    host->Stop();
    TQDestroyNoteDetectionHosts();
    // Comes after the hosts are gone, because they take their input from the slots.
    input.Shutdown();
    // Last, while the environment still exists: the local object is destroyed when main returns.
    SetDetectionEnvironment(nullptr);
    return result;
}
