// WAVE media played from memory by the PCM, ADPCM and Vorbis sources: any
// bytes are refused or played to their end without reading past them, and a
// source leaves nothing behind in the pools.
#include <cstdlib>
#include <cstring>

#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/PitchResampler.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/SourceDescriptor.h"
#include "audio/engine/objects/SrcBaseEx.h"
#include "audio/engine/objects/SrcCodecs.h"
#include "fuzz/FuzzSupport.h"

namespace {

void StartPoolsOnce() {
    static const bool started = [] {
        if (AU::MemoryMgr::Init() != AU_Success) std::abort();
        g_DefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x400000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        g_LEngineDefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x400000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        if (g_DefaultPoolId == AU_INVALID_POOL_ID || g_LEngineDefaultPoolId == AU_INVALID_POOL_ID ||
            CAuPitchResampler::SetOutputRate(48000) != AU_Success) {
            std::abort();
        }
        return true;
    }();
    (void)started;
}

uint32_t UsedBytes(AuMemPoolId pool) {
    AU::MemoryMgr::PoolMemInfo info;
    AU::MemoryMgr::GetPoolMemoryUsed(pool, info);
    return info.usedBytes;
}

// Loops of the media play twice; markers and positions are asked for, so
// every path of a buffer runs.
void PlayWith(const uint8_t* media, uint32_t size, AuPluginID codec) {
    CAuSourceDescriptor descriptor;
    descriptor.SetMediaNamed(codec, 1, 2, 0, size, AuSourceType_Memory << 2, media);
    AuInstanceCreateInfo info;
    info.playingID = 3;
    CAuPlaybackInstance instance(info);
    instance.SetSourceDescriptor(&descriptor);
    instance.SetCallbackFlags(0x4 | 0x10000);
    // Vorbis is made here: the fuzzer registers no codecs.
    CAuVPLSrcNode* node = codec == AU_CODEC_VORBIS
                              ? static_cast<CAuVPLSrcNode*>(AuCreateBankVorbisSource(&instance))
                              : CAuVPLSrcNode::Create(&instance);
    FUZZ_CHECK(node != nullptr);
    auto* source = static_cast<CAuSrcBaseEx*>(node);
    if (source->EnsureStarted() == AU_Success) {
        const uint32_t blockAlign = instance.SourceFormat().GetBlockAlign();
        FUZZ_CHECK(blockAlign > 0);
        for (int buffers = 0; buffers < 64; ++buffers) {
            AuMixBuffer buffer;
            buffer.maxFrames = 256;
            source->GetBuffer(buffer);
            FUZZ_CHECK(buffer.validFrames <= 256);
            if (buffer.validFrames > 0) {
                // Touch every byte handed out: a read past the media shows.
                const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data);
                uint32_t sum = 0;
                for (uint32_t i = 0; i < buffer.validFrames * blockAlign; ++i) sum += bytes[i];
                (void)sum;
            }
            buffer.FreeMarkers();
            source->ReleaseBuffer();
            if (buffer.state != AU_DataReady) break;
        }
    }
    source->StopStream();
    CAuVPLSrcNode::Destroy(node);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    StartPoolsOnce();
    if (size == 0 || size > 0x100000) return 0;
    auto* bytes = static_cast<uint8_t*>(std::malloc(size));
    std::memcpy(bytes, data, size);
    const uint32_t defaultBefore = UsedBytes(g_DefaultPoolId);
    const uint32_t lowerBefore = UsedBytes(g_LEngineDefaultPoolId);
    PlayWith(bytes, static_cast<uint32_t>(size), 0x10001);
    PlayWith(bytes, static_cast<uint32_t>(size), 0x20001);
    PlayWith(bytes, static_cast<uint32_t>(size), AU_CODEC_VORBIS);
    CAuLowerEngine::FreeCachedBuffers();
    FUZZ_CHECK(UsedBytes(g_DefaultPoolId) == defaultBefore);
    FUZZ_CHECK(UsedBytes(g_LEngineDefaultPoolId) == lowerBefore);
    std::free(bytes);
    return 0;
}
