// The session's recording of the player and its file "Recorder.wav".
#include "Application/Win32/session/songs/SessionRecording.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/engine/objects/Mixer.h"
#include "files/MemoryBuffer.h"
#include "tov/Log/Log.h"
#include "tov/Memory/Memory.h"

namespace {

// Keeps what one instrument input delivers during a song as 16-bit samples in memory and, at the
// song's end, turns them into a WAVE image for the installed publisher. Begin sets the slot and a
// frame limit, Hear appends up to that limit, and End takes the samples out and encodes them.
// Slot, samples, limit and dropped count are shared between threads under one lock, which is let
// go before the publisher is called. The publisher has to be installed before End, which fails
// without one.
constexpr int32_t kInstrumentSlots = 4;
// Room taken at the start, so the capture thread seldom grows the block.
constexpr size_t kFirstReserveFrames = size_t(60) * TQSessionRecorder::kSampleRate;
constexpr uint16_t kExtensibleTag = 0xFFFE;
constexpr uint32_t kCentreMask = 0x4;
// 00000001-0000-0010-8000-00AA00389B71 in file byte order.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr size_t kFormatBytes = 40;
// RIFF head 12, format chunk head 8 and body 40, data chunk head 8: 68 bytes before the first
// sample. The length that End logs rests on this sum too.
constexpr size_t kHeaderBytes = 12 + 8 + kFormatBytes + 8;

// Low byte first, as WAVE wants it whatever the host's byte order: 0xFFFE becomes FE FF.
void PutU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

TQSessionRecorder& TQSessionRecorder::Get() {
    static TQSessionRecorder recorder;
    return recorder;
}

void TQSessionRecorder::SetPublisher(Publisher publisher) {
    m_publisher = publisher;
}

bool TQSessionRecorder::Begin(int32_t slot, double songSeconds) {
    // Runs before the slot check, so a refused slot also ends the old recording, and before the
    // lock below, because Clear takes the same non-recursive mutex.
    Clear();
    if (slot < 0 || slot >= kInstrumentSlots) return false;
    const double song = std::isfinite(songSeconds) && songSeconds > 0.0 ? songSeconds : 0.0;
    const double seconds = std::min(song + kMarginSeconds, kMostSeconds);
    std::lock_guard<std::mutex> hold(m_lock);
    // A 200 s song gives 210 s, or 10,080,000 frames; a 1795 s song is held to 1800 s, or
    // 86,400,000 frames.
    m_capacity = size_t(seconds * kSampleRate);
    m_samples.reserve(std::min(m_capacity, kFirstReserveFrames));
    m_dropped = 0;
    m_slot = slot;
    return true;
}

void TQSessionRecorder::Hear(int32_t slot, const float* samples, size_t count) {
    if (samples == nullptr || count == 0) return;
    std::lock_guard<std::mutex> hold(m_lock);
    if (slot != m_slot) return;
    // With a capacity of 480,000 frames and 479,900 held, a block of 256 keeps 100 and counts 156
    // as dropped.
    const size_t kept = std::min(count, m_capacity - m_samples.size());
    const size_t at = m_samples.size();
    m_samples.resize(at + kept);
    // The address is taken after the resize, which may have moved the block.
    AuFloatToInt16(uint32_t(kept), m_samples.data() + at, samples);
    m_dropped += count - kept;
}

bool TQSessionRecorder::End() {
    // The samples leave the recorder: the file is all that is kept of them,
    // and the capture thread never waits for the encoding.
    std::vector<int16_t> samples;
    uint64_t dropped = 0;
    int32_t slot = -1;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_slot < 0) return false;
        slot = m_slot;
        m_slot = -1;
        samples.swap(m_samples);
        dropped = m_dropped;
    }
    std::vector<uint8_t> wave = EncodeWave(samples.data(), samples.size(), kSampleRate);
    // Swapping with an empty vector frees the storage at once, where clear() would keep it, so the
    // samples are gone before the wave bytes are copied below.
    std::vector<int16_t>().swap(samples);
    if (dropped > 0) {
        TOV_LOG(tov::kLogErr2, "recorder: the recording was full: %.1f s past its end dropped",
                double(dropped) / kSampleRate);
    }
    void* data = tov::Malloc(wave.size());
    if (data == nullptr) return false;
    std::memcpy(data, wave.data(), wave.size());
    // Ours until the file system holds it too.
    const MemoryBufferPtr buffer(MemoryBuffer::Create(data, uint32_t(wave.size()), 0,
                                                      &MemoryBuffer::FreeMallocedData, nullptr));
    if (m_publisher == nullptr || !m_publisher(kFilePath, buffer.Get())) {
        TOV_LOG(tov::kLogErr1, "recorder: %s could not be kept in memory", kFileName);
        return false;
    }
    TOV_LOG(tov::kLogLvl0, "recorder: %s holds %.2f s of input slot %d", kFileName,
            double(wave.size() - kHeaderBytes) / 2.0 / kSampleRate, slot);
    return true;
}

void TQSessionRecorder::Clear() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_slot = -1;
        std::vector<int16_t>().swap(m_samples);
        m_capacity = 0;
        m_dropped = 0;
    }
    if (m_publisher != nullptr) (void)m_publisher(kFilePath, nullptr);
}

bool TQSessionRecorder::IsRecording() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_slot >= 0;
}

size_t TQSessionRecorder::GetFrameCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_samples.size();
}

// End leaves the capacity and the dropped count as they were, so both can still be read after it;
// Clear resets them.
size_t TQSessionRecorder::GetCapacityFrames() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_capacity;
}

uint64_t TQSessionRecorder::GetDroppedFrames() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_dropped;
}

std::vector<uint8_t> TQSessionRecorder::EncodeWave(const int16_t* samples, size_t count,
                                                   int32_t sampleRate) {
    const uint32_t dataBytes = uint32_t(count * 2);
    std::vector<uint8_t> out;
    out.reserve(kHeaderBytes + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 48,000 samples are 96,000 data bytes,
    // giving 96,060 here and a file of 96,068 bytes.
    PutU32(out, uint32_t(kHeaderBytes - 8 + dataBytes));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, uint32_t(kFormatBytes));
    PutU16(out, kExtensibleTag);
    PutU16(out, 1);
    PutU32(out, uint32_t(sampleRate));
    PutU32(out, uint32_t(sampleRate) * 2);
    PutU16(out, 2);   // block align
    PutU16(out, 16);  // bits per sample
    PutU16(out, 22);  // extension size
    PutU16(out, 16);  // valid bits
    PutU32(out, kCentreMask);
    out.insert(out.end(), kPcmSubFormat, kPcmSubFormat + sizeof kPcmSubFormat);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (size_t i = 0; i < count; ++i) PutU16(out, uint16_t(samples[i]));
    return out;
}

void TQClearSessionRecording() {
    TQSessionRecorder::Get().Clear();
}
