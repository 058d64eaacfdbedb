// A capture source that plays a WAV file (or samples handed in) as if it were
// the instrument: paced by the master clock in real time, or as fast as its
// owner pumps it.
#pragma once

#include <atomic>

#include "audio/input/SoundCapture.h"
#include "audio/input/WavFile.h"

namespace tov {
class Thread;
}

class WavFileCapture : public SoundCapture {
public:
    enum Pace : uint8_t {
        // A thread of its own delivers pieces as the precise time advances.
        kRealTime = 0,
        // Nothing moves until the owner calls Pump.
        kAsFastAsPossible = 1,
    };

    WavFileCapture() = default;
    ~WavFileCapture() override;

    // Files must hold 48000 Hz audio: the capture path does not resample.
    bool Open(const char* path, Pace pace, size_t pieceSize = 256);
    bool OpenSamples(const float* samples, size_t count, Pace pace, size_t pieceSize = 256);

    bool Start() override;
    void Stop() override;
    bool IsRunning() const override { return m_running.load(std::memory_order_acquire); }
    const char* GetDescription() const override { return "WAV file"; }

    // As fast as possible: delivers up to maxSamples more, in pieces; answers
    // the number delivered (0 once the end is reached or when stopped).
    size_t Pump(size_t maxSamples);
    // As fast as possible, once started: the next Pump delivers from the
    // sample at `position`, before or after the current one (a player who
    // plays a part once more, or who starts in the middle of the file). A
    // capture that ran to its end runs again; one stopped or never started
    // answers false, changing nothing, as it does at the other pace or past
    // the end.
    bool Seek(size_t position);
    // As fast as possible, once started: the take stands at its end as if
    // pumped there, delivering nothing more (a song that moved past the end
    // of a shorter take hears none of its old samples late); Seek brings it
    // back. False, changing nothing, at the other pace, before the start or
    // once stopped.
    bool SeekToEnd();
    // As fast as possible: more samples after the last, for a take that
    // grows while it is played (a synthesised player). A capture that ran
    // to its end runs again; one stopped stays stopped. False, changing
    // nothing, at the other pace or when the memory is not there.
    bool Append(const float* samples, size_t count);

    bool IsFinished() const { return GetPosition() >= m_length; }
    // A file stands for an instrument unless told it is a microphone's.
    bool IsInstrument() const override { return m_instrument; }
    void SetInstrument(bool instrument) { m_instrument = instrument; }
    size_t GetPosition() const { return m_position.load(std::memory_order_acquire); }
    size_t GetLength() const { return m_length; }

private:
    class Runnable;
    friend class Runnable;

    bool Prepare(Pace pace, size_t pieceSize);
    void RunRealTime();
    size_t DeliverUpTo(size_t end);

    WavFile m_file;
    float* m_copy = nullptr;  // samples handed in through OpenSamples or Append
    size_t m_copyCapacity = 0;  // samples m_copy has room for
    const float* m_samples = nullptr;
    size_t m_length = 0;
    size_t m_pieceSize = 256;
    Pace m_pace = kAsFastAsPossible;
    double m_startTime = 0.0;  // written before the pacing thread starts
    // Advanced only by the delivering thread (the pacing thread or the pump).
    std::atomic<size_t> m_position{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    // Between Start and Stop: a capture at its end may still be sought back.
    bool m_started = false;
    Runnable* m_runnable = nullptr;
    tov::Thread* m_thread = nullptr;
    bool m_instrument = true;
};
