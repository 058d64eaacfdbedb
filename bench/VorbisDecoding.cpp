// links: audioengine bankgen
// One Vorbis voice's source decoding ten seconds of stereo 44.1 kHz media
// (a chord and noise, about 12 kB a second, written by the bank writer) from
// its start to its end, beside libvorbisfile's ov_read_float on the same
// Ogg stream. Both sides read the stream's headers and set the decoder up
// once per run, as a voice's start does; items_per_second counts frames.
// The two run in 21 alternating rounds of 0.05 s with a paired ratio: run
// once each, one after the other, they meet the shared machine at
// different moments.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "RatioReporter.h"
#include "audio/engine/core/PitchResampler.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/SourceDescriptor.h"
#include "audio/engine/objects/SrcBankVorbis.h"
#include "audio/engine/objects/SrcCodecs.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrames = 10 * kRate;
constexpr uint16_t kAskedFrames = 1024;

struct VorbisMedia {
    std::vector<uint8_t> wave;
    size_t dataAt = 0;  // the Ogg stream's first byte in the wave
    size_t dataSize = 0;
};

const VorbisMedia& Media() {
    static const VorbisMedia media = [] {
        bankgen::WaveDescription wave;
        wave.encoding = bankgen::WaveEncoding::Vorbis;
        wave.sampleRate = kRate;
        wave.channels = 2;
        uint32_t noise = 1;
        for (uint32_t i = 0; i < kFrames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double chord = 0.2 * std::sin(2.0 * M_PI * 220.0 * t) +
                                 0.15 * std::sin(2.0 * M_PI * 277.2 * t) +
                                 0.1 * std::sin(2.0 * M_PI * 329.6 * t);
            for (int c = 0; c < 2; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double hiss = (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 0.05;
                wave.frames.push_back(static_cast<int16_t>((chord + hiss) * 32767.0));
            }
        }
        VorbisMedia out;
        out.wave = bankgen::WriteWave(wave);
        for (size_t at = 12; at + 8 <= out.wave.size();) {
            uint32_t size = 0;
            std::memcpy(&size, &out.wave[at + 4], 4);
            if (std::memcmp(&out.wave[at], "data", 4) == 0) {
                out.dataAt = at + 8;
                out.dataSize = size;
                break;
            }
            at += 8 + size + (size & 1);
        }
        return out;
    }();
    return media;
}

// The engine's pools while a run lasts.
class EnginePools {
public:
    EnginePools() {
        if (AU::MemoryMgr::Init() != AU_Success) return;
        g_DefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x100000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        g_LEngineDefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x100000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        m_ready = g_DefaultPoolId != AU_INVALID_POOL_ID &&
                  g_LEngineDefaultPoolId != AU_INVALID_POOL_ID &&
                  CAuPitchResampler::SetOutputRate(48000) == AU_Success;
    }
    ~EnginePools() {
        AU::MemoryMgr::Term();
        g_DefaultPoolId = AU_INVALID_POOL_ID;
        g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
    }
    bool Ready() const { return m_ready; }

private:
    bool m_ready = false;
};

void BM_VorbisVoice(benchmark::State& state) {
    const VorbisMedia& media = Media();
    const EnginePools pools;
    if (!pools.Ready()) {
        state.SkipWithError("no engine pools");
        return;
    }
    CAuSourceDescriptor descriptor;
    descriptor.SetMediaNamed(AU_CODEC_VORBIS, 77, 5, 0, static_cast<uint32_t>(media.wave.size()),
                             AuSourceType_Memory << CAuSourceDescriptor::kTypeShift,
                             media.wave.data());
    AuInstanceCreateInfo info;
    CAuPlaybackInstance instance(info);
    instance.SetSourceDescriptor(&descriptor);
    float checksum = 0.0f;
    for (auto _ : state) {
        auto* source = static_cast<CAuSrcBankVorbis*>(CAuSrcBankVorbis::Create(&instance));
        if (source == nullptr || source->StartStream() != AU_Success) {
            state.SkipWithError("the source did not start");
            break;
        }
        uint64_t frames = 0;
        for (;;) {
            AuMixBuffer buffer;
            buffer.maxFrames = kAskedFrames;
            source->GetBuffer(buffer);
            if (buffer.validFrames > 0) checksum += buffer.data[buffer.validFrames - 1];
            frames += buffer.validFrames;
            source->ReleaseBuffer();
            if (buffer.state != AU_DataReady) break;
        }
        CAuVPLSrcNode::Destroy(source);
        if (frames != kFrames) {
            state.SkipWithError("the source ended early");
            break;
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}

struct OvMemory {
    const uint8_t* data;
    size_t size;
    size_t at;
};

size_t OvRead(void* out, size_t size, size_t count, void* source) {
    auto* memory = static_cast<OvMemory*>(source);
    const size_t take = std::min(size * count, memory->size - memory->at);
    std::memcpy(out, memory->data + memory->at, take);
    memory->at += take;
    return size == 0 ? 0 : take / size;
}

void BM_OvReadFloat(benchmark::State& state) {
    const VorbisMedia& media = Media();
    const ov_callbacks callbacks{OvRead, nullptr, nullptr, nullptr};
    float checksum = 0.0f;
    for (auto _ : state) {
        OvMemory memory{media.wave.data() + media.dataAt, media.dataSize, 0};
        OggVorbis_File file;
        if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("libvorbisfile did not open the stream");
            break;
        }
        uint64_t frames = 0;
        for (;;) {
            float** pcm = nullptr;
            int section = 0;
            const long got = ov_read_float(&file, &pcm, kAskedFrames, &section);
            if (got <= 0) break;
            checksum += pcm[0][got - 1] + pcm[1][got - 1];
            frames += static_cast<uint64_t>(got);
        }
        ov_clear(&file);
        if (frames != kFrames) {
            state.SkipWithError("libvorbisfile ended early");
            break;
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}

}  // namespace

// Each round's least time a row (see the top).
constexpr double kRoundTime = 0.05;

int main(int argc, char** argv) {
    // The voice and libvorbisfile in alternating short rounds (see the top).
    return bench::RunWithRatios(
        argc, argv,
        {bench::PairedRounds({"BM_VorbisVoice", BM_VorbisVoice}, {"BM_OvReadFloat", BM_OvReadFloat},
                             0.9, 21, kRoundTime, benchmark::kMillisecond)});
}
