// The session's recording of the player's instrument during a song: what the
// player's input delivers (mono, 48 kHz) is kept in memory, and when the
// song ends it becomes the 16-bit WAVE "Recorder.wav" in the program's file
// system, where the sound engine opens it by that name (a replay plays it
// back through an external source).
//
// A recording never grows without bound: it holds the song's length plus
// kMarginSeconds, never more than kMostSeconds; what arrives past that is
// dropped, counted and said once at the end.
//
// Thread safety: Begin, End, Clear and SetPublisher run on the main thread,
// Hear on the capture thread; one lock stands between them and no call
// outside this class is made under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class MemoryBuffer;

class TQSessionRecorder {
public:
    static constexpr const char* kFileName = "Recorder.wav";
    // Where the file lies: the sound engine looks for its files below
    // "Data\Audio".
    static constexpr const char* kFilePath = "Data/Audio/Recorder.wav";
    static constexpr int32_t kSampleRate = 48000;
    static constexpr double kMarginSeconds = 10.0;
    static constexpr double kMostSeconds = 30.0 * 60.0;

    // Puts the buffer at the path of the program's file system, in place of
    // what it held; null removes the file. True when it was taken.
    using Publisher = bool (*)(const char* path, MemoryBuffer* buffer);

    static TQSessionRecorder& Get();

    // The program installs its file system's; without one nothing is
    // published (the recording is still kept until the next Begin or Clear).
    void SetPublisher(Publisher publisher);

    // A fresh recording of the input slot's sound; the last recording and its
    // file go. `songSeconds` that is not a positive finite number counts as
    // 0 (the margin alone). False, recording nothing, for a slot outside the
    // instrument inputs 0-3.
    bool Begin(int32_t slot, double songSeconds);
    // Capture thread: keeps the slot's samples while a recording of that
    // slot runs, up to its capacity.
    void Hear(int32_t slot, const float* samples, size_t count);
    // Ends the recording and publishes its file (the samples go with it);
    // false when none ran or the file system did not take it.
    bool End();
    // No recording and no file any more.
    void Clear();

    bool IsRecording() const;
    size_t GetFrameCount() const;
    size_t GetCapacityFrames() const;
    uint64_t GetDroppedFrames() const;

    // The WAVE file of the samples: 16-bit PCM in the extensible form, one
    // centre channel, as the sound engine's PCM codec plays it.
    static std::vector<uint8_t> EncodeWave(const int16_t* samples, size_t count,
                                           int32_t sampleRate);

private:
    TQSessionRecorder() = default;
    void Publish(MemoryBuffer* buffer);

    mutable std::mutex m_lock;
    std::vector<int16_t> m_samples;  // m_lock
    size_t m_capacity = 0;           // m_lock
    uint64_t m_dropped = 0;          // m_lock
    int32_t m_slot = -1;             // m_lock; -1 while none records
    Publisher m_publisher = nullptr;  // main thread
};

// Clears the session's in-memory recording "Recorder.wav".
void TQClearSessionRecording();
