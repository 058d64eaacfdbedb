// The tone renderer's processing loop and default signal.
#include "tools/tonerender/ToneRender.h"

#include <algorithm>

#include "audio/tone/ToneDesignerFX.h"
#include "audio/input/synth/Presets.h"
#include "tov/Memory/Memory.h"

namespace {

// The plug-in allocator of the renderer, over the foundation's heap.
class RenderAllocator : public AU::IAuPluginMemAlloc {
public:
    void* Malloc(size_t size) override { return tov::Malloc(size); }
    void Free(void* memory) override { tov::Free(memory); }
};

}  // namespace

// Sets up the parameters first, then the effect that uses them. Until the effect's Init has
// succeeded the signal is untouched, and each failure ends whatever was created so far.
bool RenderTone(const ToneDesignerFXParams& preset, int32_t sampleRate, Signal& signal,
                uint16_t bufferFrames) {
    if (bufferFrames == 0 || sampleRate <= 0) return false;
    RenderAllocator allocator;
    uint8_t block[ToneDesignerFXParams::kPackedBlockSize];
    preset.WritePackedBlock(block);
    AU::IAuPluginParam* params = CreateToneDesignerFXParams(&allocator);
    if (params == nullptr) return false;
    if (params->Init(&allocator, block, sizeof block) != AU_Success) {
        // The object exists even though its Init failed, so it still has to be ended through the
        // allocator that made it.
        params->Term(&allocator);
        return false;
    }
    auto* effect = static_cast<AU::IAuInPlaceEffectPlugin*>(CreateToneDesignerFX(&allocator));
    if (effect == nullptr) {
        params->Term(&allocator);
        return false;
    }
    AuAudioFormat format;
    AuSampleFormat(format, uint32_t(sampleRate), 0x4 /* centre: one channel */, 32, 4, AU_FLOAT,
                   AU_NONINTERLEAVED);
    const bool ready = effect->Init(&allocator, nullptr, params, format) == AU_Success;
    if (ready) {
        Signal piece(bufferFrames);
        // A signal of 1000 samples in buffers of 256 runs as 256, 256, 256 and 232 frames. An
        // empty signal skips the loop and still returns true.
        for (size_t first = 0; first < signal.size(); first += bufferFrames) {
            const size_t count = std::min<size_t>(bufferFrames, signal.size() - first);
            std::copy_n(signal.begin() + long(first), count, piece.begin());
            AuMixBuffer buffer;
            buffer.data = piece.data();
            buffer.channelMask = format.GetChannelMask();
            buffer.maxFrames = bufferFrames;
            // The cast cannot lose anything, as count never exceeds the 16-bit bufferFrames.
            buffer.validFrames = uint16_t(count);
            effect->Execute(&buffer);
            std::copy_n(piece.begin(), count, signal.begin() + long(first));
        }
    }
    // The effect goes first because it was given the parameters at Init. A failed Init arrives
    // here too.
    effect->Term(&allocator);
    params->Term(&allocator);
    return ready;
}

// Replaces whatever `out` held. The chord is laid in at 4.5 seconds with a ring of 2 seconds, so
// it ends at 6.5, where the hum begins.
void MakeDefaultPluck(Signal& out) {
    GuitarSynth synth(GuitarSynth::kDefaultRate);
    out.clear();
    RenderScore(synth, out, kRiffScore, kRiffScoreCount, false);
    const int32_t frets[6] = {0, 2, 2, 1, 0, 0};  // E major
    int32_t notes[6];
    GuitarSynth::GuitarChord(frets, notes);
    PluckOptions ring;
    ring.duration = 2.0f;
    synth.Strum(out, 4.5, notes, 6, true, 0.012f, ring);
    // Stretches the take to 7.5 seconds before the hum is added, which covers its one second from
    // 6.5 to the end.
    synth.EnsureLength(out, 7.5);
    // A faint hum in the tail, for the gate to close on.
    synth.AddNoise(out, 6.5, 1.0, 0.002f);
}
